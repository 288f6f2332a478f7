// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sparse textures of the device. Mesa's llvmpipe has no sparse-texture extension, so the live device runs with the
// sparse entries of its table (tile size query, sparse flag, storage, tail level query, page commitment, sub-image
// upload) replaced by a scripted driver that records each call; binding and names stay real.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SparseTexturesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks the GL calls the device makes to create, fill, release and forget sparse textures by
// comparing them, as text, with expected lists. The fixture swaps entries of the device's function
// table for fakes that write into a script object and take their answers from it. A test adjusts
// the script or the table before creating the texture, clears the recorded calls where creation is
// not of interest, and then compares what follows. The real table is put back before the texture
// is deleted.
constexpr uint32_t kSparseFlag = 0x91A6;
constexpr uint32_t kNumSparseLevels = 0x91AA;

// The scripted sparse driver: tile size and tail level to answer, and the calls made.
struct SparseDriverScript
{
    int32_t tileWidth = 128;
    int32_t tileHeight = 128;
    // The tail starts at this level; the levels from here on are committed together at creation.
    int32_t firstTailLevel = 2;
    std::vector<std::string> calls;
    // The entry that was in the table before the fake replaced it, for parameters the fake passes
    // on.
    void (*realTexParameteri)(uint32_t, uint32_t, int32_t) = nullptr;
};
// The fakes are plain functions and carry no state, so they reach the running test's script
// through this pointer. It is set only between SetUp and TearDown, and the fakes use it unchecked.
SparseDriverScript* s_Script = nullptr;

// Text beyond 255 characters is cut off. The values go through C varargs, so strings have to be
// passed as char pointers, and a uint8_t arrives as an int, which suits %d.
std::string Format(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, values...);
    return text;
}

// Answers the tile width for 0x9195 and the tile height for any other name. One value is written
// whatever the count says.
void FakeGetInternalformativ(uint32_t target, uint32_t internalFormat, uint32_t name, int32_t count, int32_t* out)
{
    s_Script->calls.push_back(Format("glGetInternalformativ(%#x, %#x, %#x, %d)", target, internalFormat, name, count));
    *out = name == 0x9195 ? s_Script->tileWidth : s_Script->tileHeight;
}

void FakeTexParameteri(uint32_t target, uint32_t name, int32_t value)
{
    // Other parameters go to the real driver unrecorded, so ordinary texture setup still works and
    // does not turn up in the expected lists.
    if (name != kSparseFlag)
    {
        s_Script->realTexParameteri(target, name, value);
        return;
    }
    s_Script->calls.push_back(Format("glTexParameteri(%#x, %#x, %d)", target, name, value));
}

// Records the request without allocating, so the GL texture has no storage from this call; the
// upload is faked too and needs none.
void FakeTexStorage2D(uint32_t target, int32_t levels, uint32_t internalFormat, int32_t width, int32_t height)
{
    s_Script->calls.push_back(Format("glTexStorage2D(%#x, %d, %#x, %d, %d)", target, levels, internalFormat, width, height));
}

void FakeGetTexParameteriv(uint32_t target, uint32_t name, int32_t* out)
{
    s_Script->calls.push_back(Format("glGetTexParameteriv(%#x, %#x)", target, name));
    // Any other name leaves the output as the caller had it.
    if (name == kNumSparseLevels)
        *out = s_Script->firstTailLevel;
}

void FakeTexPageCommitment(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                           int32_t depth, uint8_t commit)
{
    s_Script->calls.push_back(
        Format("glTexPageCommitment(%#x, %d, %d, %d, %d, %d, %d, %d, %d)", target, level, x, y, z, width, height, depth, commit));
}

// Records the first byte of the data as two hex digits, enough to tell whose pixels were sent:
// 0xAB becomes "ab". The data pointer is read, so it must not be null.
void FakeTexSubImage2D(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                       uint32_t type, const void* data)
{
    s_Script->calls.push_back(Format("glTexSubImage2D(%#x, %d, %d, %d, %d, %d, %#x, %#x, %02x)", target, level, x, y, width,
                                     height, format, type, *static_cast<const uint8_t*>(data)));
}

class SparseTextureGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        ASSERT_NE(m_Device->Get(), nullptr);
        m_Saved = Api().gl;
        // Taken from the saved table, before the entry is replaced; otherwise the fake would
        // forward to itself without end.
        m_Script.realTexParameteri = m_Saved.glTexParameteri;
        s_Script = &m_Script;
        GLESFunctions& gl = Api().gl;
        gl.glGetInternalformativ = FakeGetInternalformativ;
        gl.glTexParameteri = FakeTexParameteri;
        gl.glTexStorage2D = FakeTexStorage2D;
        gl.glGetTexParameteriv = FakeGetTexParameteriv;
        gl.glTexPageCommitment = FakeTexPageCommitment;
        gl.glTexSubImage2D = FakeTexSubImage2D;
        m_Texture = Device().CreateTextureID();
    }
    void TearDown() override
    {
        // Without a device SetUp stops at its assertion, before the table is saved or the texture
        // id made, so there is nothing to restore or delete.
        if (m_Device->Get() != nullptr)
        {
            // Restored first, so that deleting the texture and shutting down the device use the
            // real functions.
            Api().gl = m_Saved;
            Device().DeleteTexture(m_Texture);
            Device().FreeTextureID(m_Texture);
        }
        s_Script = nullptr;
        m_Device.reset();
    }
    GfxDeviceGLES& Device() { return **m_Device; }
    GLESApi& Api() { return Device().GetApi(); }
    // A 512 x 256 RGBA8 texture of 4 levels on 128 x 128 tiles; levels 2 and 3 form the tail.
    SparseTextureTileSize CreateStandard()
    {
        const SparseTextureTileSize tile = Device().CreateSparseTexture(m_Texture, 512, 256, 8, 4);
        // Drops the calls made by creation, so that a test sees only what it does afterwards.
        m_Script.calls.clear();
        return tile;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    GLESFunctions m_Saved;
    SparseDriverScript m_Script;
    TextureID m_Texture;
};

TEST_F(SparseTextureGLESTest, CreationAllocatesSparseStorageAndCommitsTheTail)
{
    const SparseTextureTileSize tile = Device().CreateSparseTexture(m_Texture, 512, 256, 8, 4);
    EXPECT_EQ(tile.width, 128);
    EXPECT_EQ(tile.height, 128);
    // The tile size is queried before the storage is made, and the sparse flag is set before it as
    // GL requires. The tail is committed once, at its first level, with that level's size: 512 >>
    // 2 = 128 by 256 >> 2 = 64.
    const std::vector<std::string> expected = {
        "glGetInternalformativ(0xde1, 0x8058, 0x9195, 1)",
        "glGetInternalformativ(0xde1, 0x8058, 0x9196, 1)",
        "glTexParameteri(0xde1, 0x91a6, 1)",
        "glTexStorage2D(0xde1, 4, 0x8058, 512, 256)",
        "glGetTexParameteriv(0xde1, 0x91aa)",
        "glTexPageCommitment(0xde1, 2, 0, 0, 0, 128, 64, 1, 1)",
    };
    EXPECT_EQ(m_Script.calls, expected);
    const SparseTextureGLES* entry = FindSparseTextureGLES(m_Texture);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->firstTailLevel, 2);
    // The texture is bound on the first unit, where the page calls act.
    EXPECT_NE(Api().GetBoundTexture(0), 0u);
}

// Tile coordinates become texel offsets: tile 1 on a 128-wide tile starts at x 128. Level 3
// measures 512 >> 3 = 64 by 256 >> 3 = 32. Releasing a tail tile makes no call, as the tail stays
// committed.
TEST_F(SparseTextureGLESTest, TilesAreCommittedAndFilledOrReleased)
{
    CreateStandard();
    // Exactly one full RGBA8 tile, 65536 bytes.
    std::vector<uint8_t> pixels(128 * 128 * 4, 0xAB);
    struct Case
    {
        const char* what;
        int tileX, tileY, level;
        bool withData;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"fill a tile of level 0",
         1,
         0,
         0,
         true,
         {"glTexPageCommitment(0xde1, 0, 128, 0, 0, 128, 128, 1, 1)",
          "glTexSubImage2D(0xde1, 0, 128, 0, 128, 128, 0x1908, 0x1401, ab)"}},
        {"release a tile of level 1", 1, 1, 1, false, {"glTexPageCommitment(0xde1, 1, 128, 128, 0, 128, 128, 1, 0)"}},
        {"release a tile of the tail", 0, 0, 2, false, {}},
        // Tail levels are resident: only the upload, clipped to the 64 x 32 level.
        {"fill the tail", 0, 0, 3, true, {"glTexSubImage2D(0xde1, 3, 0, 0, 64, 32, 0x1908, 0x1401, ab)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Script.calls.clear();
        // Null data with size 0 asks for the tile to be released.
        Device().UploadSparseTextureTile(m_Texture, c.tileX, c.tileY, c.level, c.withData ? pixels.data() : nullptr,
                                         c.withData ? static_cast<int>(pixels.size()) : 0);
        EXPECT_EQ(m_Script.calls, c.expected);
    }
}

TEST_F(SparseTextureGLESTest, SizesThatAreNotWholeTilesAreRefused)
{
    struct Case
    {
        int32_t tileWidth, tileHeight;
        int width, height;
        bool accepted;
    };
    // 1000 is no multiple of 128 (remainder 104), in either direction. Any size is a multiple of
    // -1, so that driver answer lets 1000 x 3 through, while 0 is refused outright. The last case
    // has tiles that are not square: 384 = 3 x 128.
    const Case cases[] = {
        {128, 128, 1000, 1024, false}, {128, 128, 1024, 1000, false}, {128, 128, 1024, 1024, true},
        {-1, -1, 1000, 3, true},       {0, 0, 256, 256, false},       {256, 128, 256, 384, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tileWidth << "x" << c.tileHeight << " tiles, " << c.width << "x" << c.height);
        // Creation asks the driver for the tile size each time, so the script has to be set before
        // the call.
        m_Script.tileWidth = c.tileWidth;
        m_Script.tileHeight = c.tileHeight;
        m_Script.calls.clear();
        LogCapture log;
        const SparseTextureTileSize tile = Device().CreateSparseTexture(m_Texture, c.width, c.height, 8, 1);
        // All cases use the same texture id, so a refused size must also remove the entry an
        // accepted one left before it, as happens with the 0 x 0 tiles.
        EXPECT_EQ(FindSparseTextureGLES(m_Texture) != nullptr, c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(tile.width, c.tileWidth);
            EXPECT_EQ(tile.height, c.tileHeight);
            continue;
        }
        // A refused texture reports a 1 x 1 tile, not the size the driver answered.
        EXPECT_EQ(tile.width, 1);
        EXPECT_EQ(tile.height, 1);
        EXPECT_TRUE(log.Contains(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format "
                                        "is %dx%d; trying to create texture of size %dx%d",
                                        c.tileWidth, c.tileHeight, c.width, c.height)
                                     .c_str()))
            << log.Text();
        // No storage and no entry: a later tile upload does nothing.
        EXPECT_EQ(m_Script.calls.size(), 2u);
        m_Script.calls.clear();
        std::vector<uint8_t> pixels(static_cast<size_t>(128 * 128 * 4));
        Device().UploadSparseTextureTile(m_Texture, 0, 0, 0, pixels.data(), static_cast<int>(pixels.size()));
        EXPECT_TRUE(m_Script.calls.empty());
    }
}

// A null table entry stands for a driver lacking the extension. The device has to notice this
// before any sparse call, hence the empty list.
TEST_F(SparseTextureGLESTest, WithoutTheExtensionTheTileIsOneByOne)
{
    Api().gl.glTexPageCommitment = nullptr;
    LogCapture log;
    const SparseTextureTileSize tile = Device().CreateSparseTexture(m_Texture, 256, 256, 8, 1);
    EXPECT_EQ(tile.width, 1);
    EXPECT_EQ(tile.height, 1);
    EXPECT_TRUE(m_Script.calls.empty());
    EXPECT_EQ(FindSparseTextureGLES(m_Texture), nullptr);
    EXPECT_TRUE(log.Contains("Sparse textures are not supported")) << log.Text();
}

// A tile needs 128 * 128 * 4 = 65536 bytes and gets 100. The page is still committed, but no
// upload follows, as that would read past the end of the data.
TEST_F(SparseTextureGLESTest, ShortTileDataIsCommittedButNotRead)
{
    CreateStandard();
    std::vector<uint8_t> pixels(100, 0xAB);
    LogCapture log;
    Device().UploadSparseTextureTile(m_Texture, 0, 0, 0, pixels.data(), static_cast<int>(pixels.size()));
    EXPECT_EQ(m_Script.calls, (std::vector<std::string>{"glTexPageCommitment(0xde1, 0, 0, 0, 0, 128, 128, 1, 1)"}));
    EXPECT_TRUE(log.Contains("65536 needed")) << log.Text();
}

TEST_F(SparseTextureGLESTest, DeletingOrRemakingTheTextureForgetsItsEntry)
{
    CreateStandard();
    ASSERT_NE(FindSparseTextureGLES(m_Texture), nullptr);
    // Made again with a size that does not fit the tiles: the old entry is gone with the failed attempt.
    LogCapture log;
    // 100 is less than one 128 tile in both directions.
    Device().CreateSparseTexture(m_Texture, 100, 100, 8, 1);
    EXPECT_EQ(FindSparseTextureGLES(m_Texture), nullptr);

    // The id can be used again after the failed attempt. This call also empties the recorded list,
    // so the check at the end covers only what comes after it.
    CreateStandard();
    Device().DeleteTexture(m_Texture);
    EXPECT_EQ(FindSparseTextureGLES(m_Texture), nullptr);
    std::vector<uint8_t> pixels(128 * 128 * 4);
    Device().UploadSparseTextureTile(m_Texture, 0, 0, 0, pixels.data(), static_cast<int>(pixels.size()));
    EXPECT_TRUE(m_Script.calls.empty());
}
} // namespace

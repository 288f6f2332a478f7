// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture3D and Texture2DArray: creation limits and their messages, the initial fill, mips, SetPixels on a volume
// mip, stored layouts in both read kinds and damaged records refused before allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks volume textures, 2D arrays and cube arrays through their public calls: InitTexture with
// sizes and formats on both sides of a limit, then the pixel layout, then writing and reading
// back. The fixture fixes the device capabilities that the limits are derived from, so the
// expected messages don't depend on the machine, and restores them afterwards. Make hands out
// registered textures that the fixture deletes, including those whose InitTexture was refused.
// Refusals are judged by the captured log together with the state of the texture.
class VolumeTexturesTests : public TypeTreeReadTest
{
protected:
    void SetUp() override
    {
        TypeTreeReadTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        // TearDown restores these by index, so the order here and there must stay the same.
        m_Saved = {caps.npotSupport,       caps.maxTextureSize, caps.maxTextureArraySlices,
                   caps.has2DArrayTexture, caps.has3DTexture,   caps.hasCubeArrayTexture};
        caps.hasCubeArrayTexture = 1;
        caps.npotSupport = 2;
        caps.maxTextureSize = 4096;
        // Cube arrays count six slices to a cube, so 256 slices allow 42 cubes, the limit the
        // messages below quote.
        caps.maxTextureArraySlices = 256;
        caps.has2DArrayTexture = 1;
        caps.has3DTexture = 1;
    }
    void TearDown() override
    {
        // The textures go first, while the recording device, a member of the fixture, still
        // exists.
        for (Object* texture : m_Textures)
            DeleteObjectInstance(texture);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotSupport = m_Saved[0];
        caps.maxTextureSize = m_Saved[1];
        caps.maxTextureArraySlices = m_Saved[2];
        caps.has2DArrayTexture = static_cast<uint8_t>(m_Saved[3]);
        caps.has3DTexture = static_cast<uint8_t>(m_Saved[4]);
        caps.hasCubeArrayTexture = static_cast<uint8_t>(m_Saved[5]);
    }
    // Follows the steps of an object made by code: registered, reset, then awakened with mode 4.
    // It has no pixels until InitTexture succeeds.
    template <class T> T* Make()
    {
        T* texture = KORVA_NEW(T, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        texture->AwakeAfterLoad(4);
        m_Textures.push_back(texture);
        return texture;
    }
    ScopedTextureTestDevice m_Device;
    std::vector<Object*> m_Textures;
    std::vector<int> m_Saved;
};

TEST_F(VolumeTexturesTests, Texture3DLimits)
{
    LogCapture log;
    Texture3D* volume = Make<Texture3D>();
    // One past the limit in a single direction. The limit for volumes is 2048 although the fixture
    // sets maxTextureSize to 4096.
    EXPECT_FALSE(volume->InitTexture(2049, 1, 1, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)")) << log.Text();
    // 2048 x 2048 x 1 passes the size check (an Alpha8 volume keeps it at 4 MiB).
    EXPECT_TRUE(volume->InitTexture(2048, 2048, 1, kTexFormatAlpha8, false));

    // At this level a 3x4x4 volume is accepted without mips and refused with them. TearDown puts
    // the old value back.
    GetGraphicsCaps().npotSupport = 1;
    // Emptied so that the messages looked for next can't come from the calls above.
    log.Clear();
    EXPECT_TRUE(Make<Texture3D>()->InitTexture(3, 4, 4, kTexFormatRGBA32, false));
    EXPECT_FALSE(Make<Texture3D>()->InitTexture(3, 4, 4, kTexFormatRGBA32, true));
    EXPECT_TRUE(log.Contains("NPOT Texture3D is not supported (3x4x4)")) << log.Text();
    // All sides are powers of two, so the format is the sole reason for the refusal.
    EXPECT_FALSE(Make<Texture3D>()->InitTexture(4, 4, 4, kTexFormatDXT1, false));
    EXPECT_TRUE(log.Contains("Texture3D does not support compressed formats (format 10)"));
}

TEST_F(VolumeTexturesTests, Texture2DArrayLimits)
{
    LogCapture log;
    EXPECT_FALSE(Make<Texture2DArray>()->InitTexture(4, 4, 0, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("Texture2DArray has out of range depth (got 0 max supported 256)")) << log.Text();
    EXPECT_FALSE(Make<Texture2DArray>()->InitTexture(5000, 4, 1, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("Texture2DArray has out of range width (got 5000 max supported 4096)"));
    EXPECT_FALSE(Make<Texture2DArray>()->InitTexture(4, 4, 1, 37, false));
    EXPECT_TRUE(log.Contains("Invalid texture format (37) for Texture2DArray"));
    // Size and format are valid here, which leaves the missing capability as the reason.
    GetGraphicsCaps().has2DArrayTexture = 0;
    EXPECT_FALSE(Make<Texture2DArray>()->InitTexture(4, 4, 1, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("Texture2DArray is not supported on this platform/GPU"));
}

TEST_F(VolumeTexturesTests, NewPixelsMipsAndSetPixels)
{
    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 2, 3, kTexFormatAlpha8, true));
    // Mips of 4x2, 2x1 and 1x1 at one byte per texel. A slice stores its whole chain before the
    // next slice begins, so three slices take 33 bytes.
    EXPECT_EQ(array->GetSliceSize(), 8u + 2u + 1u);
    EXPECT_EQ(array->GetDataSize(), 33u);
    EXPECT_EQ(array->GetPixelData()[32], 0xFF);
    // Slice 1 starts at byte 11. After the rebuild its mip 1, at byte 11 + 8 = 19, must be 40 as
    // well, since averaging equal texels changes nothing; a rebuild that mixed slices would pull
    // in the 0xFF of its neighbours.
    std::memset(array->GetPixelData() + array->GetSliceSize(), 40, 8); // slice 1, mip 0
    array->RebuildMipMap();
    EXPECT_EQ(array->GetPixelData()[array->GetSliceSize() + 8], 40);
    EXPECT_EQ(array->GetDimension(), 5);
    EXPECT_EQ(array->GetImageCount(), 3);

    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    // A new volume is filled with 0xCD, unlike the array classes, which start at 0xFF.
    EXPECT_EQ(volume->GetPixelData()[0], 0xCD);
    EXPECT_EQ(volume->GetDataSize(), (512u + 64u + 8u + 1u) * 4u);
    // Mip 1 is 4 x 4 x 4: 64 colours laid out as a 4-wide image of 16 rows.
    std::vector<ColorRGBAf> colours(64, ColorRGBAf(0, 1, 0, 1));
    colours[63] = ColorRGBAf(1, 0, 0, 1);
    EXPECT_TRUE(volume->SetPixels(64, colours.data(), 1));
    // Skips the 512 texels of mip 0, four bytes each.
    const uint8_t* mip1 = volume->GetPixelData() + 512 * 4;
    EXPECT_EQ(mip1[1], 255);
    // Colour 63 is the last texel of the last slice. Finding red there and green in texel 0 shows
    // that all 64 colours landed in order.
    EXPECT_EQ(mip1[63 * 4], 255);
    EXPECT_EQ(mip1[63 * 4 + 1], 0);
    LogCapture log;
    // An 8x8x8 volume has mips 0 to 3, so 4 is the first invalid level.
    EXPECT_FALSE(volume->SetPixels(64, colours.data(), 4));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
}

TEST_F(VolumeTexturesTests, StoredLayoutsRoundTripAndDamagedRecordsAreRefused)
{
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 2, 2, kTexFormatRGBA32, true));
    // The volume holds 16 + 2 + 1 texels, 76 bytes, so each byte gets its own value and a shift by
    // even one byte would show.
    for (size_t i = 0; i < volume->GetDataSize(); ++i)
        volume->GetPixelData()[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*volume, kTransferFileReferences);
    Texture3D* binary = Make<Texture3D>();
    // Equality with the full size shows that the reader consumed the record to its end.
    EXPECT_EQ(ReadObjectBytes(*binary, bytes, kTransferFileReferences), bytes.size());
    TypeTree tree(kMemTypeTree);
    // The tree describes the layout of this class as it is written. The typed read below follows
    // that description, while the binary read relies on the field order in the code; both must
    // give the same volume.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, volume, static_cast<int32_t>(sizeof(Texture3D)));
    volume->TransferVirtual(build);
    Texture3D* typed = Make<Texture3D>();
    {
        StoredReader reader(tree.Root(), bytes, kTransferFileReferences);
        typed->TransferVirtual(*reader);
    }
    for (Texture3D* read : {binary, typed})
    {
        EXPECT_EQ(read->GetDepth(), 2);
        EXPECT_EQ(read->CountMipmaps(), 3);
        ASSERT_EQ(read->GetDataSize(), volume->GetDataSize());
        EXPECT_EQ(std::memcmp(read->GetPixelData(), volume->GetPixelData(), volume->GetDataSize()), 0);
    }

    Texture2DArray* array = Make<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    const std::vector<uint8_t> arrayBytes = WriteObjectBytes(*array, kTransferFileReferences);
    Texture2DArray* arrayRead = Make<Texture2DArray>();
    EXPECT_EQ(ReadObjectBytes(*arrayRead, arrayBytes, kTransferFileReferences), arrayBytes.size());
    EXPECT_EQ(arrayRead->GetSliceSize(), 16u);
    EXPECT_EQ(arrayRead->GetDataSize(), 32u);

    // A depth that the block does not hold: the fields after the texture part are width, height, depth.
    std::vector<uint8_t> damaged = arrayBytes;
    const size_t depthAt = 12 + 8; // empty name and fallback fields, then width and height
    // Overwrites the low byte of the depth, turning 2 into 200. At 16 bytes a slice that asks for
    // 3200 bytes while the block still holds 32, and the mismatch has to be found before pixels
    // are allocated.
    damaged[depthAt] = 200;
    Texture2DArray* refused = Make<Texture2DArray>();
    LogCapture log;
    ReadObjectBytes(*refused, damaged, kTransferFileReferences);
    EXPECT_EQ(refused->GetPixelData(), nullptr);
    EXPECT_TRUE(log.Contains("has corrupted image data (32 bytes stored, 3200 expected for 2x2x200 format 4 with 1 mips)"))
        << log.Text();
}
TEST_F(VolumeTexturesTests, CubemapArrayCreationFacesAndStoredLayout)
{
    LogCapture log;
    // 43 cubes would need 258 slices, two more than the device offers.
    EXPECT_FALSE(Make<CubemapArray>()->InitTexture(8, 8, 43, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("TextureCubeArray has out of range cubemap count (got 43 max supported 42)")) << log.Text();
    EXPECT_FALSE(Make<CubemapArray>()->InitTexture(0, 8, 1, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("TextureCubeArray has out of range width (got 0 max supported 4096)"));

    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(10, 10, 2, kTexFormatRGBA32, false));
    // 10 x 10 x 4 is 400 bytes a face, and two cubes have twelve faces. With npotSupport at 2 the
    // side of 10 is accepted.
    EXPECT_EQ(cubes->GetDataSize(), 4800u);
    EXPECT_EQ(cubes->GetFaceSize(), 400u);
    EXPECT_EQ(cubes->GetElementCount(), 12);
    EXPECT_EQ(cubes->GetDimension(), 6);
    EXPECT_EQ(cubes->GetPixelData()[4799], 0xFF);

    const std::vector<uint8_t> bytes = WriteObjectBytes(*cubes, kTransferFileReferences);
    CubemapArray* read = Make<CubemapArray>();
    EXPECT_EQ(ReadObjectBytes(*read, bytes, kTransferFileReferences), bytes.size());
    EXPECT_EQ(read->GetDataSize(), 4800u);
    EXPECT_EQ(read->GetFaceSize(), 400u);

    // m_DataSize (after the name, fallback fields, width, cube count, format and mip count) that the block does not
    // match: refused, no pixels, rather than a face size past the buffer.
    std::vector<uint8_t> damaged = bytes;
    // The texture part takes 12 bytes and four 4-byte fields follow, so m_DataSize starts at byte
    // 28; index 29 is its second lowest byte. The stored block keeps its 4800 bytes, so the two
    // sizes disagree.
    damaged[12 + 16 + 1] = 0x80; // 4800 (0x12C0) becomes 0x80C0
    CubemapArray* refused = Make<CubemapArray>();
    log.Clear();
    ReadObjectBytes(*refused, damaged, kTransferFileReferences);
    EXPECT_EQ(refused->GetPixelData(), nullptr);
    // The face size must be cleared along with the pixels; one worked out from the damaged size
    // would be 32960 / 12 = 2746 bytes instead of 400.
    EXPECT_EQ(refused->GetFaceSize(), 0u);
    EXPECT_TRUE(log.Contains("has corrupted image data (4800 bytes stored")) << log.Text();
}

TEST_F(VolumeTexturesTests, CubemapArrayRefusalsLeaveTheTextureAsItWas)
{
    struct Case
    {
        const char* name;
        bool supported;
        int width, height, cubes;
        TextureFormat format;
        const char* message;
    };
    // The first row is wrong in every respect, to show that the capability is checked before sizes
    // and format. In the last row one cube of that size is 2147483640 bytes, just under 2 GB, and
    // two stay 16 bytes below 4 GB: the total still fits an unsigned 32-bit value, so an overflow
    // check alone would let it through.
    const Case kCases[] = {
        {"no cube arrays: only that message", false, 0, 0, 0, 37, "TextureCubeArray is not supported on this platform/GPU"},
        {"unknown format", true, 8, 8, 1, 37, "Invalid texture format (37) for TextureCubeArray"},
        {"height too large", true, 8, 8193, 1, kTexFormatRGBA32,
         "TextureCubeArray has out of range height (got 8193 max supported 8192)"},
        {"no cubes", true, 8, 8, 0, kTexFormatRGBA32, "TextureCubeArray has out of range cubemap count (got 0 max supported 42)"},
        // Two 8192-wide RGBA32 cubes with mips are 4294967280 bytes: refused before anything is allocated.
        {"2 GB or more", true, 8192, 8192, 2, kTexFormatRGBA32, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    // Raised so that the 8192 wide row passes the size checks and reaches the check of the total.
    caps.maxTextureSize = 8192;
    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(64, 64, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(cubes->GetFaceSize(), 21844u);
    EXPECT_EQ(cubes->GetDataSize(), 262128u);
    // Kept to compare the address later: a refused InitTexture must leave the very same buffer in
    // place, not an equal copy.
    const uint8_t* pixels = cubes->GetPixelData();
    EXPECT_TRUE(std::all_of(pixels, pixels + 262128, [](uint8_t b) { return b == 0xFF; }));
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        caps.hasCubeArrayTexture = c.supported ? 1 : 0;
        LogCapture log;
        EXPECT_FALSE(cubes->InitTexture(c.width, c.height, c.cubes, c.format, true));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        const std::string text = log.Text();
        int messages = 0;
        // Each message names the class once, so counting the name counts the messages. A refusal
        // should report one reason and stop.
        for (size_t at = text.find("TextureCubeArray"); at != std::string::npos; at = text.find("TextureCubeArray", at + 1))
            ++messages;
        EXPECT_EQ(messages, 1) << text;
        EXPECT_EQ(cubes->GetPixelData(), pixels);
        EXPECT_EQ(cubes->GetDataSize(), 262128u);
        EXPECT_EQ(cubes->GetDataWidth(), 64);
    }
    // Keeps the rest of the test independent of what the last row set.
    caps.hasCubeArrayTexture = 1;

    // A non-readable cube array drops its pixels once uploaded; then it has nothing to show.
    cubes->SetIsReadable(false);
    // The upload is the point where the CPU copy is dropped, so the pointer saved in pixels is
    // dangling from here on.
    cubes->Apply(false);
    EXPECT_EQ(cubes->GetPixelData(), nullptr);
    EXPECT_EQ(cubes->GetOwnedMemorySize(), 0u);
    ImageReference image;
    EXPECT_FALSE(cubes->ExtractImage(image, 0, 0));

    CubemapArray* compressed = Make<CubemapArray>();
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, kTexFormatDXT1, true));
    LogCapture log;
    compressed->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed CubemapArray textures is not supported")) << log.Text();
    // The refused rebuild leaves the blocks as InitTexture filled them.
    EXPECT_EQ(compressed->GetPixelData()[0], 0xFF);
}
} // namespace

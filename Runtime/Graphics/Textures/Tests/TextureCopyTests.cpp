// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture copies: the order of the checks and their messages, CPU pixels copied along with the device copy, and
// regions at the edge of a mip.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCopy.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Textures made by the two helpers belong to the fixture: a test never deletes them itself, and
// they are destroyed in TearDown, which runs while m_Device is still alive.
class TextureCopyTests : public ::testing::Test
{
protected:
    // Runs after m_Device has been constructed and before the test body, so the value is in place
    // before the first InitTexture.
    void SetUp() override { GetGraphicsCaps().npotSupport = 2; }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
    }
    // Takes the cube by hand through construction, instance ID, Reset and AwakeAfterLoad before
    // InitTexture. It joins m_Textures before InitTexture, so a failed initialisation still gets
    // cleaned up.
    Cubemap* MakeCube(int edge, TextureFormat format)
    {
        Cubemap* cube = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(cube);
        cube->Reset();
        cube->AwakeAfterLoad(4);
        m_Textures.push_back(cube);
        EXPECT_TRUE(cube->InitTexture(edge, edge, format, kTextureCreateMipmaps, 6, -1));
        return cube;
    }
    // Without mips the texture has one level; with them a 4 x 4 one has three (4, 2, 1). The check
    // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    Texture2D* Make(int width, int height, TextureFormat format, bool mips = false)
    {
        Texture2D* texture = NewTestTexture();
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTextureCreateMipmaps : 0, 1, -1));
        return texture;
    }
    // Declared before m_Textures and so constructed first. Tests compare its copy counters with a
    // value read just before the call, not with absolute numbers.
    ScopedTextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TextureCopyTests, WholeTextureChecksInOrderAndCopiesThePixels)
{
    Texture2D* a = Make(4, 4, kTexFormatRGBA32);
    Texture2D* b = Make(4, 4, kTexFormatRGBA32);
    LogCapture log;
    EXPECT_FALSE(CopyTexture(nullptr, b));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with null source texture"));
    // Format and mip count agree here, so the size is the only difference that can cause the
    // refusal.
    EXPECT_FALSE(CopyTexture(a, Make(8, 4, kTexFormatRGBA32)));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching texture sizes (src 4x4x1 dst 8x4x1)")) << log.Text();
    EXPECT_FALSE(CopyTexture(a, Make(4, 4, kTexFormatRGBA32, true)));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching mip counts (src 1 dst 3)"));
    // Onto itself: refused with the identical-texture message, after the other checks passed.
    log.Clear();
    // A texture matches itself in size, mip count and byte size, which leaves only the identity
    // check to refuse it. The log had to be cleared first because the earlier refusals already
    // contain "mismatching".
    EXPECT_FALSE(CopyTexture(a, a));
    EXPECT_EQ(log.Messages().find("mismatching"), std::string::npos);
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."));
    // Same dimensions and mip count, but 4 * 4 * 4 = 64 bytes against 4 * 4 * 3 = 48.
    EXPECT_FALSE(CopyTexture(a, Make(4, 4, kTexFormatRGB24)));
    EXPECT_TRUE(log.Contains("mismatching texture data sizes, perhaps formats are incompatible? (srcsize=64 dstsize=48)"));

    // 64 bytes are the whole 4 x 4 RGBA32 image, so finding the 9 in byte 63 of b shows that the
    // CPU copy reached the end.
    std::memset(a->GetSharedTextureData()->GetData(), 9, 64);
    const int before = m_Device->wholeCopies;
    EXPECT_TRUE(CopyTexture(a, b));
    EXPECT_EQ(m_Device->wholeCopies, before + 1);
    EXPECT_EQ(b->GetSharedTextureData()->GetData()[63], 9);
}

TEST_F(TextureCopyTests, ElementAndMipChecks)
{
    Texture2D* a = Make(4, 4, kTexFormatRGBA32, true);
    Texture2D* b = Make(4, 4, kTexFormatRGBA32, true);
    LogCapture log;
    EXPECT_FALSE(CopyTexture(a, 1, b, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"));
    // Valid mips are 0 to 2, so 3 is the first index outside the range.
    EXPECT_FALSE(CopyTexture(a, 0, 3, b, 0, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with invalid source mip level (got 3, have 3 mips)"));
    // Mip 1 of a 4 x 4 texture is 2 x 2, so equally sized textures still mismatch when the two mip
    // indices differ.
    EXPECT_FALSE(CopyTexture(a, 0, 1, b, 0, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching sizes (src 2x2 dst 4x4)"));
    EXPECT_FALSE(CopyTexture(a, 0, 1, a, 0, 1));
    EXPECT_TRUE(log.Contains("identical source and destination element (srcElement 0, srcMip 1, dstElement 0, dstMip 1)."));

    uint8_t* pixels = a->GetSharedTextureData()->GetData();
    // Mip 0 fills the first 4 * 4 * 4 = 64 bytes, and mip 1 the next 2 * 2 * 4 = 16, bytes 64 to
    // 79. The last of these is read back from b below.
    std::memset(pixels + 64, 5, 16); // mip 1
    const int before = m_Device->elementCopies;
    // The overload without mip arguments copies the element's whole chain; the device sees it as
    // one element copy per mip.
    EXPECT_TRUE(CopyTexture(a, 0, b, 0));
    EXPECT_EQ(m_Device->elementCopies, before + 3); // every mip
    EXPECT_EQ(b->GetSharedTextureData()->GetData()[64 + 15], 5);
}

TEST_F(TextureCopyTests, RegionsAreCheckedAndBlittedWithConversion)
{
    Texture2D* a = Make(4, 4, kTexFormatRGBA32);
    Texture2D* b = Make(4, 4, kTexFormatARGB32);
    LogCapture log;
    // Arguments run source, element, mip, x, y, width, height, then destination, element, mip, x,
    // y. The destination has no size of its own; the source's is used for both.
    EXPECT_FALSE(CopyTexture(a, 0, 0, -1, 0, 1, 1, b, 0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with negative region coordinate or size (srcX -1"));
    // 3 + 2 = 5 passes the width of 4, though the start column itself is inside.
    EXPECT_FALSE(CopyTexture(a, 0, 0, 3, 0, 2, 1, b, 0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("region not fitting in source element (srcX 3, srcY 0, srcWidth 2, srcHeight 1, srcMip 0)"));
    EXPECT_FALSE(CopyTexture(a, 0, 0, 0, 0, 2, 1, b, 0, 0, 3, 0));
    EXPECT_TRUE(log.Contains("region not fitting in destination element (dstX 3, dstY 0, srcWidth 2, srcHeight 1, dstMip 0)"));

    // A zero-width region at the right edge passes and still reaches the device.
    int before = m_Device->regionCopies;
    // 4 + 0 = 4 does not exceed the width, so the bounds check must compare the region's end and
    // not reject a start equal to the width.
    EXPECT_TRUE(CopyTexture(a, 0, 0, 4, 0, 0, 1, b, 0, 0, 0, 0));
    EXPECT_EQ(m_Device->regionCopies, before + 1);

    uint8_t* source = a->GetSharedTextureData()->GetData();
    const uint8_t texel[4] = {10, 20, 30, 40}; // RGBA at (1, 2)
    std::memcpy(source + (2 * 4 + 1) * 4, texel, 4);
    before = m_Device->regionCopies;
    // Moves the texel from (1, 2), byte 36 of the source, to (3, 0), byte 12 of the destination.
    // Different positions on each side would expose swapped source and destination offsets.
    EXPECT_TRUE(CopyTexture(a, 0, 0, 1, 2, 1, 1, b, 0, 0, 3, 0));
    EXPECT_EQ(m_Device->regionCopies, before + 1);
    const uint8_t* target = b->GetSharedTextureData()->GetData() + 3 * 4;
    EXPECT_EQ((std::vector<uint8_t>(target, target + 4)), (std::vector<uint8_t>{40, 10, 20, 30})); // as ARGB
}

TEST_F(TextureCopyTests, OneMipOfACubeFaceCopiesExactlyThoseBytes)
{
    // 4 x 4 RGBA32 faces with mips: each face holds 64 + 16 + 4 bytes, mip 1 starts 64 bytes into it.
    Cubemap* a = MakeCube(4, kTexFormatRGBA32);
    Cubemap* b = MakeCube(4, kTexFormatRGBA32);
    const size_t faceBytes = a->GetSharedTextureData()->m_ImageSize;
    // Fatal on failure, because the offsets below are built on this face size.
    ASSERT_EQ(faceBytes, 84u);
    uint8_t* from = a->GetSharedTextureData()->GetData();
    for (size_t i = 0; i < 6 * faceBytes; ++i)
        from[i] = static_cast<uint8_t>(i);
    // The destination's starting bytes are saved instead of being assumed to be zero.
    const std::vector<uint8_t> before(b->GetSharedTextureData()->GetData(), b->GetSharedTextureData()->GetData() + 6 * faceBytes);

    // For a cube the element index is the face: face 2, mip 1 goes to face 3, mip 1.
    ASSERT_TRUE(CopyTexture(a, 2, 1, b, 3, 1));
    std::vector<uint8_t> expected = before;
    // The source range starts at 2 * 84 + 64 = 232 and the destination range at 3 * 84 + 64 = 316,
    // each 16 bytes long.
    std::memcpy(expected.data() + 3 * faceBytes + 64, from + 2 * faceBytes + 64, 16);
    const uint8_t* to = b->GetSharedTextureData()->GetData();
    // Comparing all 504 bytes also catches a write to a neighbouring mip or face.
    EXPECT_EQ(std::vector<uint8_t>(to, to + 6 * faceBytes), expected);
}

TEST_F(TextureCopyTests, CompressedRegionsCopyOnTheDeviceOnly)
{
    Texture2D* a = Make(8, 8, kTexFormatDXT1);
    Texture2D* b = Make(8, 8, kTexFormatDXT1);
    std::memset(a->GetSharedTextureData()->GetData(), 7, a->GetSharedTextureData()->m_ImageSize);
    const std::vector<uint8_t> before(b->GetSharedTextureData()->GetData(),
                                      b->GetSharedTextureData()->GetData() + b->GetSharedTextureData()->m_ImageSize);
    LogCapture log;
    const int copies = m_Device->regionCopies;
    // The region is block-aligned: it takes the top left 4 x 4 block to the bottom right one. The
    // call still succeeds, with a message that the CPU data stays behind.
    EXPECT_TRUE(CopyTexture(a, 0, 0, 0, 0, 4, 4, b, 0, 0, 4, 4));
    EXPECT_EQ(m_Device->regionCopies, copies + 1);
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats "
                             "(source texture format 10)"))
        << log.Text();
    const uint8_t* after = b->GetSharedTextureData()->GetData();
    EXPECT_EQ(std::vector<uint8_t>(after, after + before.size()), before);

    log.Clear();
    // Here only the destination is compressed, which is enough to skip the CPU copy, and the
    // message names that side instead.
    EXPECT_TRUE(CopyTexture(Make(8, 8, kTexFormatRGBA32), 0, 0, 0, 0, 4, 4, b, 0, 0, 4, 4));
    EXPECT_TRUE(log.Contains("(destination texture format 10)")) << log.Text();
}
} // namespace

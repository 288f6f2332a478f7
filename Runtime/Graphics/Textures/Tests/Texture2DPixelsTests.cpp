// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture2D's CPU pixel interface: access checks and their once-only messages, image and mip checks, the 32-bit
// writer, ReadPixels clipping and flipping.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// Counts matches by restarting the search one character after each hit, so overlapping matches
// count too: "aa" is found twice in "aaa".
int CountOf(const std::string& text, const char* needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Keeps each texture made through Make in a list and deletes them in TearDown. Members are
// destroyed after TearDown has run, so the test device outlives the textures.
class Texture2DPixelsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record of once-only messages outlives a single test. Without this reset, a message
        // already logged by an earlier test would be held back here and the log checks would fail.
        ClearLogMessagesOnce();
        // The caps are global and tests may change them, so each test sets the value it relies on.
        GetGraphicsCaps().npotSupport = 2;
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
    }
    // A width of 0 skips InitTexture and returns a texture without pixel data, for tests of the
    // "no data" paths. The format argument is then ignored.
    Texture2D* Make(int width, int height, TextureFormat format, uint32_t flags = 0)
    {
        Texture2D* texture = NewTestTexture();
        // Registered before InitTexture, so a texture whose set-up fails is still deleted.
        m_Textures.push_back(texture);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns a pointer.
        if (width > 0)
            EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1));
        return texture;
    }
    ScopedTextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DPixelsTests, NotReadableMessageIsLoggedOnce)
{
    Texture2D* texture = Make(0, 0, 0);
    texture->SetName("Locked");
    texture->SetIsReadable(false);
    LogCapture log;
    // Two refused writes to different texels must leave one message between them. The texture has
    // no data either, so this also shows that the readable check comes before the data check.
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
    texture->SetPixel(0, 1, 1, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(CountOf(log.Text(), "Texture 'Locked' is not readable, the texture memory can not be accessed from scripts."), 1);
    // With the readable flag back on, the first check passes and the missing data is what makes
    // CheckPixelAccess fail.
    texture->SetIsReadable(true);
    EXPECT_FALSE(texture->CheckPixelAccess());
    EXPECT_TRUE(log.Contains("Texture 'Locked' has no data"));
}

TEST_F(Texture2DPixelsTests, UndefinedImageGivesWhite)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    LogCapture log;
    // Image 1 is one past the end, as this texture has the single image 0. White is the fallback
    // colour and not a sampled one: nothing was written to the texture, and untouched pixels hold
    // 0xCD bytes.
    const ColorRGBAf color = texture->GetPixelBilinear(1, 0.5f, 0.5f);
    EXPECT_TRUE(log.Contains("GetPixelBilinear called on an undefined image (valid values are 0 - 0")) << log.Text();
    EXPECT_EQ(color, ColorRGBAf(1, 1, 1, 1));
}

TEST_F(Texture2DPixelsTests, SetPixelThenGetPixels)
{
    Texture2D* texture = Make(4, 2, kTexFormatARGB32);
    texture->SetPixel(0, 1, 1, ColorRGBAf(1, 0.5f, 0, 1));
    // 5 modulo the width 4 is 1, and -1 wraps to row 1 in a height of 2, so blue replaces the
    // colour of the first write.
    texture->SetPixel(0, 5, -1, ColorRGBAf(0, 0, 1, 1)); // repeat wrap: texel (1, 1) again
    ColorRGBA32 block[2];
    // The block starts at (0, 1) and is two texels wide, so block[1] is texel (1, 1).
    ASSERT_TRUE(texture->GetPixels32(0, 1, 2, 1, 0, block, 0));
    EXPECT_EQ(block[1], ColorRGBA32(0, 0, 255, 255));
    // The mode decides where the next write lands: under repeat, x = 9 would become 1 and the read
    // of texel (3, 0) would miss it.
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetPixel(0, 9, 0, ColorRGBAf(0, 1, 0, 1)); // clamped to texel (3, 0)
    ColorRGBAf floats[1];
    ASSERT_TRUE(texture->GetPixels(3, 0, 1, 1, 0, floats, 0));
    EXPECT_EQ(floats[0], ColorRGBAf(0, 1, 0, 1));
}

TEST_F(Texture2DPixelsTests, SetPixelOnCompressedDataIsRefused)
{
    Texture2D* texture = Make(4, 4, kTexFormatDXT1);
    const uint32_t updates = texture->GetUpdateCount();
    LogCapture log;
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(log.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    EXPECT_GT(texture->GetUpdateCount(), updates); // a change is counted all the same
}

TEST_F(Texture2DPixelsTests, GetPixelsOfEtcDataDecodesTheBlocks)
{
    Texture2D* texture = Make(4, 4, kTexFormatETC2_RGB);
    // One individual-mode block: left half grey 8 x 17, right half grey 4 x 17, codeword 0, every index 0 (+2).
    const uint8_t block[8] = {0x84, 0x84, 0x84, 0, 0, 0, 0, 0};
    std::memcpy(texture->GetSharedTextureData()->GetData(), block, sizeof(block));
    ColorRGBA32 pixels[2];
    // Texels x = 1 and x = 2 lie on either side of the border between the halves, so one read
    // covers both base colours: 8 x 17 + 2 = 138 and 4 x 17 + 2 = 70. The format stores no alpha,
    // which therefore reads as 255.
    ASSERT_TRUE(texture->GetPixels32(1, 3, 2, 1, 0, pixels, 0));
    EXPECT_EQ(pixels[0].r, 138);
    EXPECT_EQ(pixels[1].r, 70);
    EXPECT_EQ(pixels[1].a, 255);
    LogCapture log;
    Texture2D* dxt = Make(4, 4, kTexFormatDXT1);
    // Being compressed is not what decides: the ETC2 data above is decoded for reading, while DXT1
    // is refused with a message.
    EXPECT_FALSE(dxt->GetPixels32(0, 0, 1, 1, 0, pixels, 0));
    EXPECT_TRUE(log.Contains("Cannot access pixel data of compressed texture formats"));
}

TEST_F(Texture2DPixelsTests, SetPixels32NeedsAByteFormatAndTheExactCount)
{
    Texture2D* bgra = Make(2, 2, kTexFormatBGRA32);
    LogCapture log;
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    bgra->SetPixels32(0, colors, 4);
    EXPECT_TRUE(
        log.Contains("SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(14)"));

    Texture2D* argb = Make(2, 2, kTexFormatARGB32);
    // A copy of all 2 x 2 x 4 = 16 bytes, taken before the refused call, to prove that it writes
    // nothing at all, not even the three texels it was given.
    const std::vector<uint8_t> before(argb->GetSharedTextureData()->GetData(), argb->GetSharedTextureData()->GetData() + 16);
    const uint32_t updates = argb->GetUpdateCount();
    log.Clear();
    argb->SetPixels32(0, colors, 3);
    EXPECT_TRUE(log.Contains("SetPixels32 called with invalid number of pixels in the array"));
    EXPECT_EQ(std::vector<uint8_t>(argb->GetSharedTextureData()->GetData(), argb->GetSharedTextureData()->GetData() + 16),
              before);
    // A wrong count returns before the change is counted, unlike SetPixel on compressed data,
    // which raises the count although it stores nothing.
    EXPECT_EQ(argb->GetUpdateCount(), updates);

    argb->SetPixels32(0, colors, 4);
    const uint8_t* pixels = argb->GetSharedTextureData()->GetData();
    EXPECT_EQ(pixels[0], 4); // A, R, G, B
    EXPECT_EQ(pixels[1], 1);
    // The last byte is the blue of the fourth colour {13, 14, 15, 16}, since ARGB order puts blue
    // at the end of a texel.
    EXPECT_EQ(pixels[15], 15);
}

TEST_F(Texture2DPixelsTests, BlockChecksAndMipLevels)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, kTextureCreateMipmaps);
    ColorRGBAf out[4];
    // A marker value no read would produce, to show that the empty rectangle below leaves the
    // output alone.
    out[0] = ColorRGBAf(9, 9, 9, 9);
    // A width of 0 is a valid request that succeeds without copying, not an error.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 3, 0, out, 0));
    EXPECT_EQ(out[0], ColorRGBAf(9, 9, 9, 9));
    LogCapture log;
    // A 4x4 texture has levels 4x4, 2x2 and 1x1, numbered 0 to 2, so 3 is the first invalid one.
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 3, out, 0));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, out, 2));
    EXPECT_TRUE(log.Contains("GetPixels called on an undefined image (valid values are 0 - 0"));
    const ColorRGBAf red[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    texture->SetPixels(0, 0, 2, 2, 4, red, 1, 0); // the whole of mip 1
    ASSERT_TRUE(texture->GetPixels(1, 1, 1, 1, 1, out, 0));
    EXPECT_EQ(out[0], ColorRGBAf(1, 0, 0, 1));
    log.Clear();
    texture->SetPixels(0, 0, 2, 2, 4, red, 0, 1);
    EXPECT_TRUE(log.Contains("SetPixels called on an undefined image (valid values are 0 - 0"));
}

TEST_F(Texture2DPixelsTests, ReadPixelsClipsANegativeSource)
{
    Texture2D* texture = Make(128, 4, kTexFormatRGBA32);
    // Opened first because a read outside a frame logs a warning, as a later test checks.
    m_Device->BeginFrame();
    // Ten of the 100 columns lie left of the source edge, which leaves 90 read from column 0. They
    // are stored from destination x = 0, not x = 10.
    texture->ReadPixels(0, -10, 0, 100, 2, 0, 0, 0);
    EXPECT_EQ(m_Device->readbackWidth, 90);
    EXPECT_EQ(m_Device->readbackLeft, 0);
    ColorRGBA32 texel[1];
    // The device's pixels carry their source column in red and row in green, so (89, 1) shows that
    // the last column read arrived unshifted.
    ASSERT_TRUE(texture->GetPixels32(89, 1, 1, 1, 0, texel, 0));
    EXPECT_EQ(texel[0], ColorRGBA32(89, 1, 0, 255));
    // The first column after the clipped width still has the fill of fresh pixel data, so nothing
    // was written past the 90 columns.
    ASSERT_TRUE(texture->GetPixels32(90, 0, 1, 1, 0, texel, 0));
    EXPECT_EQ(texel[0], ColorRGBA32(0xCD, 0xCD, 0xCD, 0xCD));
}

TEST_F(Texture2DPixelsTests, ReadPixelsFlipsAndChecksItsArguments)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    m_Device->BeginFrame();
    texture->ReadPixels(0, 0, 0, 1, 2, 1, 1, 1);
    ColorRGBA32 column[2];
    ASSERT_TRUE(texture->GetPixels32(1, 1, 1, 2, 0, column, 0));
    EXPECT_EQ(column[0].g, 1); // source row 1 now on top of the destination rectangle's first row
    EXPECT_EQ(column[1].g, 0);

    // Each case spoils one argument of a call that is otherwise valid, so its message can come
    // from that argument's check alone.
    struct Case
    {
        int image, width, destX;
        TextureFormat format;
        const char* message;
    };
    const Case cases[] = {
        {0, 1, 4, kTexFormatRGBA32, "Trying to read pixels out of bounds"},
        {0, -1, 0, kTexFormatRGBA32, "Negative read pixels rectangle width|height"},
        {1, 1, 0, kTexFormatRGBA32, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {0, 1, 0, kTexFormatAlpha8,
         "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        Texture2D* target = Make(4, 4, c.format);
        // A marker the device would overwrite on a readback. If it is still -1 afterwards, the
        // arguments were refused before the device was asked.
        m_Device->readbackWidth = -1;
        LogCapture log;
        target->ReadPixels(c.image, 0, 0, c.width, 1, c.destX, 0, 0);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(m_Device->readbackWidth, -1);
    }
}

TEST_F(Texture2DPixelsTests, ReadPixelsOutsideAFrameWarnsAndStillReads)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    // BeginFrame is left out on purpose: this state together with the missing frame brings the
    // warning, and the recorded width of 2 shows that the read goes ahead.
    m_Device->renderingToBackBuffer = true;
    LogCapture log;
    texture->ReadPixels(0, 0, 0, 2, 2, 0, 0, 0);
    EXPECT_TRUE(log.Contains("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."));
    EXPECT_EQ(m_Device->readbackWidth, 2);
}

TEST_F(Texture2DPixelsTests, ExtractImageScalesTheClosestMip)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, kTextureCreateMipmaps);
    std::vector<ColorRGBAf> fill(16, ColorRGBAf(0, 1, 0, 1));
    texture->SetPixels(0, 0, 4, 4, 16, fill.data(), 0, 0);
    // Fills the smaller levels from level 0. Without it the 2x2 level that matches the target
    // would still hold the 0xCD fill, and green would not be 255.
    texture->RebuildMipMap();
    uint8_t pixels[4 * 4 * 4] = {};
    // The stride of 8 bytes is two RGBA32 texels, so the image covers the first 16 bytes of the
    // buffer.
    ImageReference target(2, 2, 8, kTexFormatRGBA32, pixels);
    EXPECT_TRUE(texture->ExtractImage(target, 2, 0));
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[0], 0);

    Texture2D* empty = Make(0, 0, 0);
    LogCapture log;
    EXPECT_FALSE(empty->ExtractImage(target, 0, 0));
    EXPECT_TRUE(log.Contains("Texture is not accessible."));
}
TEST_F(Texture2DPixelsTests, ExtractImageDecodesBlockData)
{
    Texture2D* texture = Make(4, 4, kTexFormatETC_RGB4);
    uint8_t* blocks = texture->GetSharedTextureData()->GetData();
    const uint8_t block[8] = {0x81, 0x42, 0x23, 0x10, 0xF0, 0x0F, 0x5A, 0xA5};
    std::memcpy(blocks, block, sizeof(block));
    uint8_t expected[4 * 4 * 4] = {};
    // The expected pixels come from the decoder itself, so the test checks that ExtractImage
    // passes the block through it unchanged, not that the decoded colours are right. The target
    // has the texture's own size, so no scaling blurs the comparison.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, kTexFormatRGBA32, 4, 4, block, sizeof(block), 4, 4, expected));
    uint8_t pixels[4 * 4 * 4] = {};
    ImageReference target(4, 4, 16, kTexFormatRGBA32, pixels);
    ASSERT_TRUE(texture->ExtractImage(target, 0, 0));
    EXPECT_EQ(0, std::memcmp(pixels, expected, sizeof(pixels)));
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks how a source is fitted into a target and which pixels the blit leaves there. The pixel
// tests clear a target to red, point m_Blit at its texture with PrepareFinalBlit, blit, and read
// the target back. Preparation has to come first, because the blit calls are given no target and
// draw into the one m_Blit holds. Red that survives therefore means nothing was drawn, black marks
// the bars beside a fitted picture, and green over blue shows that the rows kept their order.
constexpr uint32_t kBlitTop = MetalTestPixel(0, 255, 0, 255);
constexpr uint32_t kBlitBottom = MetalTestPixel(0, 0, 255, 255);
constexpr uint32_t kBlitBlack = MetalTestPixel(0, 0, 0, 255);
constexpr uint32_t kBlitRed = MetalTestPixel(255, 0, 0, 255);

TEST(MetalFinalBlitRectTests, FitsTheSourceAspectCentred)
{
    struct Case
    {
        const char* name;
        int sourceWidth, sourceHeight, targetWidth, targetHeight;
        RectInt expected;
    };
    // The first row works out as width 36 * 8 / 6 = 48, leaving 16 columns, 8 on either side. In
    // the fourth, the height 7 * 3 / 100 truncates to 0 and the top is (7 - 0) / 2 = 3, so a very
    // flat source gives an empty rectangle that is still centred, unlike an empty source.
    const Case cases[] = {
        {"4:3 into 16:9: full height, 48 wide, 8 from the left", 8, 6, 64, 36, {8, 0, 48, 36}},
        {"16:9 into 4:3: full width, 36 high, 6 from the top", 64, 36, 64, 48, {0, 6, 64, 36}},
        {"same aspect: the whole target", 4, 3, 64, 48, {0, 0, 64, 48}},
        {"integer division: 100 x 3 into 7 x 7 is 7 x 0", 100, 3, 7, 7, {0, 3, 7, 0}},
        {"empty source: empty at the origin", 0, 6, 64, 36, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MetalFinalBlitRect(c.sourceWidth, c.sourceHeight, c.targetWidth, c.targetHeight), c.expected);
    }
}

class MetalFinalBlitTests : public MetalDeviceTest
{
protected:
    /// An 8 x 6 RGBA32 texture: rows 0-2 green, rows 3-5 blue.
    TextureID UploadSource()
    {
        std::vector<uint32_t> texels(8 * 6, kBlitTop);
        // Texel 8 * 3 = 24 is the first of row 3, so the colour changes exactly halfway down.
        for (size_t i = 8 * 3; i < texels.size(); ++i)
            texels[i] = kBlitBottom;
        TextureID id;
        id.m_ID = 7;
        m_Device->UploadTexture2D(id, 2, reinterpret_cast<const uint8_t*>(texels.data()), static_cast<int>(texels.size() * 4), 8,
                                  6, GetGraphicsFormat(4, 0), 1, 0, 0);
        return id;
    }
    /// A target of `width` x `height` cleared to red through the device.
    RenderSurfaceMetal* MakeRedTarget(int width, int height)
    {
        RenderSurfaceMetal* target = MakeColorTarget(width, height);
        SetColorTarget(target);
        // In Metal a clear is the load action of a pass. Opening the encoder right after it gives
        // the clear a pass to run in, so the target turns red even in tests where the blit draws
        // nothing.
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->EnsureRenderEncoder();
        return target;
    }

    // GoogleTest builds a new fixture for each test, so no pipeline or target carries over from
    // one test to the next.
    MetalFinalBlit m_Blit;
};

TEST_F(MetalFinalBlitTests, AFittedFourByThreeBlitIntoSixteenByNineClearsToBlackAndFillsACentredViewport)
{
    RenderSurfaceMetal* target = MakeRedTarget(64, 36);
    ASSERT_TRUE(PrepareFinalBlit(m_Blit, m_Device->GetMTLDevice(), target->texture.Get()));
    BlitTextureId(m_Blit, *m_Device, UploadSource(), true);
    // MakeRedTarget left an encoder open. The blit must end that pass as well as its own, so later
    // drawing has to open a new one.
    EXPECT_FALSE(m_Device->GetRenderContext().encoderOpen);
    const std::vector<uint32_t> pixels = ReadPixels(target);
    // The 48 x 36 rectangle at x 8; source rows are 6 pixels high, blended within 3 pixels of the colour change
    // at y 18.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // A source row covers 36 / 6 = 6 pixels, so row 2 has its centre at y 15 and row 3 at
            // y 21. Linear filtering mixes green and blue between those centres. The bars are
            // still checked in these rows.
            if (y >= 15 && y < 21 && x >= 8 && x < 56)
                continue;
            const uint32_t expected = x < 8 || x >= 56 ? kBlitBlack : y < 15 ? kBlitTop : kBlitBottom;
            ASSERT_EQ(pixels[y * 64 + x], expected) << "pixel " << x << ", " << y;
        }
}

TEST_F(MetalFinalBlitTests, AnUnfittedBlitFillsTheWholeTargetAndAnotherTargetOfTheFormatKeepsThePipeline)
{
    RenderSurfaceMetal* first = MakeRedTarget(64, 36);
    ASSERT_TRUE(PrepareFinalBlit(m_Blit, m_Device->GetMTLDevice(), first->texture.Get()));
    // Compared by address below: a pipeline state depends on the attachment's pixel format and not
    // on its size, so preparing for the 16 x 12 target must not build another.
    const metal::RenderPipelineState* pipeline = m_Blit.pipeline.Get();
    ASSERT_NE(pipeline, nullptr);
    RenderSurfaceMetal* second = MakeRedTarget(16, 12);
    ASSERT_TRUE(PrepareFinalBlit(m_Blit, m_Device->GetMTLDevice(), second->texture.Get()));
    EXPECT_EQ(m_Blit.pipeline.Get(), pipeline);
    EXPECT_EQ(m_Blit.target.Get(), second->texture.Get());
    BlitTextureId(m_Blit, *m_Device, UploadSource(), false);
    const std::vector<uint32_t> pixels = ReadPixels(second);
    // Each source texel covers 2 x 2 pixels here, which puts the colour change at y 6. The four
    // corners lie well away from the blended rows, so they can be compared exactly.
    EXPECT_EQ(pixels[0], kBlitTop);
    EXPECT_EQ(pixels[15], kBlitTop);
    EXPECT_EQ(pixels[11 * 16], kBlitBottom);
    EXPECT_EQ(pixels[11 * 16 + 15], kBlitBottom);
    EXPECT_EQ(ReadPixels(first)[0], kBlitRed) << "the first target is not drawn into";
}

TEST_F(MetalFinalBlitTests, AnUnknownTextureIdDrawsNothing)
{
    RenderSurfaceMetal* target = MakeRedTarget(16, 12);
    ASSERT_TRUE(PrepareFinalBlit(m_Blit, m_Device->GetMTLDevice(), target->texture.Get()));
    LogCapture log;
    TextureID outOfRange;
    // 0x100000 is 1048576, one past the largest ID the lookup accepts, so it is refused with a
    // message. The ID 99 below is in range but has no texture registered.
    outOfRange.m_ID = 0x100000;
    BlitTextureId(m_Blit, *m_Device, outOfRange, true);
    EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)")) << log.Text();
    TextureID unknown;
    unknown.m_ID = 99;
    BlitTextureId(m_Blit, *m_Device, unknown, true);
    // A fitted blit starts by clearing to black, so red here shows that neither call got as far as
    // the clear.
    EXPECT_EQ(ReadPixels(target)[0], kBlitRed);
}

TEST_F(MetalFinalBlitTests, ASliceOfAnArrayOrCubeIsReadThroughAViewOfIt)
{
    // The target has the size of the sources, so every pixel samples a texel centre and the
    // colours can be compared without blending.
    RenderSurfaceMetal* target = MakeRedTarget(4, 4);
    ASSERT_TRUE(PrepareFinalBlit(m_Blit, m_Device->GetMTLDevice(), target->texture.Get()));
    struct Case
    {
        const char* name;
        metal::TextureType type;
        uint32_t arrayLength;
        int slice;
    };
    const Case cases[] = {{"slice 2 of an array", metal::TextureType::Type2DArray, 3, 2},
                          {"face 4 of a cube", metal::TextureType::TypeCube, 1, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        metal::TextureDescriptor descriptor;
        descriptor.textureType = c.type;
        descriptor.width = descriptor.height = 4;
        descriptor.arrayLength = c.arrayLength;
        metal::Ref<metal::Texture> source = m_Device->GetMTLDevice().NewTexture(descriptor);
        ASSERT_TRUE(source);
        // SliceCount is used rather than arrayLength because a cube of array length 1 still has
        // six faces to fill.
        for (uint32_t slice = 0; slice < descriptor.SliceCount(); ++slice)
        {
            // The requested slice alone is blue, so reading any other slice would turn the target
            // green.
            const std::vector<uint32_t> texels(16, static_cast<int>(slice) == c.slice ? kBlitBottom : kBlitTop);
            source->ReplaceRegion({0, 0, 4, 4}, 0, slice, texels.data(), 16);
        }
        LogCapture log;
        BlitTexture(m_Blit, *m_Device, source.Get(), c.slice, 0, 0, 0, false);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(ReadPixels(target), std::vector<uint32_t>(16, kBlitBottom));
    }
}

class MetalFinalBlitWithoutViewsTests : public MetalFinalBlitTests
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        // Without this selector the device cannot make a view of a chosen level or slice, which
        // the blit needs for anything but the first level.
        profile.methodsWithout = {"newTextureViewWithPixelFormat:textureType:levels:slices:"};
        return profile;
    }
};

TEST_F(MetalFinalBlitWithoutViewsTests, ALevelOtherThanTheFirstIsSkippedWithTheMessage)
{
    RenderSurfaceMetal* target = MakeRedTarget(16, 12);
    ASSERT_TRUE(PrepareFinalBlit(m_Blit, m_Device->GetMTLDevice(), target->texture.Get()));
    const TextureID source = UploadSource();
    LogCapture log;
    BlitTexture(m_Blit, *m_Device, m_Device->GetTextures().Find(source)->texture.Get(), 0, 1, 0, 0, false);
    // The whole log is compared, so the skipped blit must report this once and nothing else.
    EXPECT_EQ(log.Text(), "Metal: device doesn't support creating texture view with specific slice and level, skipping blit\n");
    EXPECT_EQ(ReadPixels(target)[0], kBlitRed);
}
} // namespace

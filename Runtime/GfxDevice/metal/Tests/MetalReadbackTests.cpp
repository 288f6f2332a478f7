// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
constexpr TextureFormat kReadbackTestRGBA32 = 4;
constexpr TextureFormat kReadbackTestRGBAHalf = 17;
constexpr GraphicsFormat kReadbackTestRGBA16FSurface = 48;

class MetalReadbackTests : public MetalDeviceTest
{
protected:
    /// A colour surface; with a texture ID its texture is registered under it.
    RenderSurfaceMetal* MakeTarget(int width, int height, GraphicsFormat format, uint32_t textureID = 0)
    {
        auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
        surface->textureID.m_ID = textureID;
        surface->width = width;
        surface->height = height;
        surface->depth = 1;
        surface->dimension = 2;
        m_Device->CreateColorRenderSurfacePlatform(surface, format);
        m_Surfaces.push_back(surface);
        return surface;
    }

    /// Fills an 8-bit target: texture row r (top first) holds (10 r + x, 100 + r, 7, 255) in column x.
    void FillRows(RenderSurfaceMetal* surface)
    {
        const int width = surface->width;
        const int height = surface->height;
        std::vector<uint32_t> texels;
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                texels.push_back(MetalTestPixel(static_cast<uint8_t>(10 * row + x), static_cast<uint8_t>(100 + row), 7, 255));
        MetalTestSwapForTexture(surface->texture->Descriptor().format, texels);
        surface->texture->ReplaceRegion({0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, 0, 0, texels.data(),
                                        static_cast<size_t>(width) * 4);
    }

    /// A 4 x 4 grab destination whose every texel is kGrabUntouched, to show a refused grab wrote nothing.
    RenderSurfaceMetal* MakeGrabDestination()
    {
        RenderSurfaceMetal* surface = MakeColorTarget(4, 4);
        std::vector<uint32_t> texels(16, kGrabUntouched);
        MetalTestSwapForTexture(surface->texture->Descriptor().format, texels);
        surface->texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, texels.data(), 16);
        return surface;
    }

    static constexpr uint32_t kGrabUntouched = MetalTestPixel(1, 2, 3, 4);
};

// Targets of the packed, 16-bit, integer and one- and two-channel sRGB formats are read in rows of their own texel
// size: the 8-bit ones convert (the sRGB codes as they are), the others are refused with a message, and nothing is
// read past a row.
TEST_F(MetalReadbackTests, ReadbackImageOfTheOtherColourFormatsReadsOnlyTheirOwnRows)
{
    struct Case
    {
        GraphicsFormat format;
        ColorRGBAf colour;
        bool converted;
        uint32_t pixel; // the converted RGBA8 pixel
    };
    const Case cases[] = {
        {1, {1.0f, 0.0f, 0.0f, 0.0f}, true, MetalTestPixel(255, 0, 0, 255)}, // R8 sRGB
        {2, {0.0f, 1.0f, 0.0f, 0.0f}, true, MetalTestPixel(0, 255, 0, 255)}, // RG8 sRGB
        {71, {1.0f, 0.0f, 0.0f, 1.0f}, false, 0},                            // A1BGR5
        {75, {1.0f, 0.0f, 0.0f, 1.0f}, false, 0},                            // RGB10A2
        {24, {1.0f, 0.0f, 0.0f, 1.0f}, false, 0},                            // RGBA16 unorm
        {44, {1.0f, 2.0f, 3.0f, 4.0f}, false, 0},                            // RGBA32 uint
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "graphics format " << c.format);
        RenderSurfaceMetal* target = MakeTarget(3, 3, c.format);
        ASSERT_TRUE(target->texture);
        SetColorTarget(target);
        m_Device->Clear(1, c.colour, 1.0f, 0);
        std::vector<uint8_t> pixels(3 * 3 * 4, 0xEE);
        ImageReference image(3, 3, 12, kReadbackTestRGBA32, pixels.data());
        LogCapture log;
        EXPECT_EQ(m_Device->ReadbackImage(image, 0, 0, 3, 3, 0, 0), c.converted);
        if (c.converted)
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4),
                      (std::vector<uint8_t>{static_cast<uint8_t>(c.pixel), static_cast<uint8_t>(c.pixel >> 8),
                                            static_cast<uint8_t>(c.pixel >> 16), static_cast<uint8_t>(c.pixel >> 24)}));
        else
            EXPECT_TRUE(log.Contains("Metal: cannot convert pixels of format")) << log.Text();
    }
}

TEST_F(MetalReadbackTests, ReadbackImageChecksTheTargetAndWritesAtTheDestinationOffset)
{
    RenderSurfaceMetal* target = MakeColorTarget(16, 16);
    FillRows(target);
    SetColorTarget(target);
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xEE);
    ImageReference image(64, 64, 256, kReadbackTestRGBA32, pixels.data());
    struct Case
    {
        int left;
        int bottom;
        int destX;
        int destY;
        bool succeeds;
    };
    const Case cases[] = {{0, 0, 0, 0, true}, {1, 0, 0, 0, false}, {0, 0, 2, 3, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "at (" << c.left << ", " << c.bottom << ") into (" << c.destX << ", " << c.destY
                                          << ")");
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        LogCapture log;
        EXPECT_EQ(m_Device->ReadbackImage(image, c.left, c.bottom, 16, 16, c.destX, c.destY), c.succeeds);
        if (!c.succeeds)
        {
            EXPECT_TRUE(log.Contains("Reading pixels out of bounds of the current active render texture")) << log.Text();
            EXPECT_EQ(pixels[0], 0xEE);
            continue;
        }
        // Image row 0 is the bottom row: texture row 15.
        const size_t start = static_cast<size_t>(c.destY) * 256 + static_cast<size_t>(c.destX) * 4;
        if (start > 0)
        {
            EXPECT_EQ(pixels[start - 1], 0xEE) << "nothing before the destination";
        }
        EXPECT_EQ(pixels[start], 150);
        EXPECT_EQ(pixels[start + 1], 115);
        const size_t topRow = start + 15 * 256;
        EXPECT_EQ(pixels[topRow + 4], 1) << "the image's top row is the texture's row 0, column 1";
        EXPECT_EQ(pixels[topRow + 5], 100);
    }
}

// A cube target rendered face by face is read from the face its targets name: each face keeps its own clear.
TEST_F(MetalReadbackTests, ACubeTargetIsReadFromTheActiveFace)
{
    auto* cube = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
    m_Surfaces.push_back(cube);
    cube->width = cube->height = 4;
    cube->depth = 1;
    cube->dimension = 4;
    ASSERT_TRUE(m_Device->CreateColorRenderSurfacePlatform(cube, 8));
    const auto setFace = [this, cube](int face)
    {
        RenderTargetSetup setup{};
        setup.color[0] = cube;
        setup.colorCount = 1;
        setup.cubeFace = face;
        setup.depthSlice = -1;
        m_Device->SetRenderTargets(setup);
    };
    const ColorRGBAf colours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    for (int face = 0; face < 6; ++face)
    {
        setFace(face);
        m_Device->Clear(1, colours[face], 1.0f, 0);
    }
    for (const int face : {3, 0, 5})
    {
        SCOPED_TRACE(::testing::Message() << "face " << face);
        setFace(face);
        std::vector<uint8_t> pixels(4 * 4 * 4, 0);
        ImageReference image(4, 4, 16, kReadbackTestRGBA32, pixels.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
        const ColorRGBAf& c = colours[face];
        EXPECT_EQ(pixels[0], c.r * 255);
        EXPECT_EQ(pixels[1], c.g * 255);
        EXPECT_EQ(pixels[2], c.b * 255);
        EXPECT_EQ(pixels[63], 255);
    }
}

// The staging of a read is sized by the texture's own bytes per pixel: an 8-byte RGBA16F target reads in full and
// converts into the image's format.
TEST_F(MetalReadbackTests, AnEightBytePerPixelTargetReadsBackConverted)
{
    RenderSurfaceMetal* target = MakeTarget(4, 4, kReadbackTestRGBA16FSurface);
    ASSERT_TRUE(target->texture);
    // Half floats 1.0 (0x3C00), 0.5 (0x3800), 0.25 (0x3400), 1.0.
    std::vector<uint16_t> halves;
    for (int i = 0; i < 16; ++i)
        halves.insert(halves.end(), {0x3C00, 0x3800, 0x3400, 0x3C00});
    target->texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, halves.data(), 32);
    SetColorTarget(target);
    std::vector<uint8_t> bytes(4 * 4 * 4, 0);
    ImageReference image(4, 4, 16, kReadbackTestRGBA32, bytes.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_EQ(bytes[i * 4], 255) << i;
        ASSERT_EQ(bytes[i * 4 + 1], 128) << i;
        ASSERT_EQ(bytes[i * 4 + 2], 64) << i;
        ASSERT_EQ(bytes[i * 4 + 3], 255) << i;
    }
}

// A grab copies the rectangle measured from the bottom; into another format it is converted into the destination's
// own format (RGBA16F here), not written as rows of another size.
TEST_F(MetalReadbackTests, GrabsCopyFromTheBottomAndConvertIntoTheDestinationFormat)
{
    RenderSurfaceMetal* source = MakeColorTarget(4, 4);
    FillRows(source);
    RenderSurfaceMetal* same = MakeColorTarget(4, 2);
    RenderSurfaceMetal* half = MakeTarget(4, 2, kReadbackTestRGBA16FSurface);
    SetColorTarget(source);
    m_Device->GrabIntoRenderTexture(same, nullptr, 0, 0, 4, 2);
    m_Device->GrabIntoRenderTexture(half, nullptr, 0, 0, 4, 2);
    const std::vector<uint32_t> copied = ReadPixels(same);
    // Bottom 0, height 2: texture rows 2 and 3.
    EXPECT_EQ(copied[0], MetalTestPixel(20, 102, 7, 255));
    EXPECT_EQ(copied[7], MetalTestPixel(33, 103, 7, 255));

    m_Device->CommitCommandBuffer(2);
    std::vector<uint8_t> halfBytes(4 * 2 * 8);
    ImageReference halfImage(4, 2, 32, kReadbackTestRGBAHalf, halfBytes.data());
    SetColorTarget(half);
    ASSERT_TRUE(m_Device->ReadbackImage(halfImage, 0, 0, 4, 2, 0, 0));
    std::vector<uint8_t> back(4 * 2 * 4);
    ASSERT_TRUE(MetalConvertPixelRows(kReadbackTestRGBAHalf, halfBytes.data(), 32, kReadbackTestRGBA32, back.data(), 16, 4, 2));
    // Image row 0 is the half texture's bottom row: the source's texture row 3.
    EXPECT_EQ(back[0], 30);
    EXPECT_EQ(back[1], 103);
    EXPECT_EQ(back[2], 7);
    EXPECT_EQ(back[3], 255);
    EXPECT_EQ(back[16 + 4 * 3], 23) << "top row, column 3: texture row 2";
}

class MetalDeferredStoreReadbackTests : public MetalReadbackTests
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.featureSets = {5, 1, 4, 7}; // store actions decided at the end of the pass
        return profile;
    }
};

// A multisampled pass's depth is not stored when its pass ends, but a grab ends the pass in the middle of the
// camera's drawing: the depth is stored then, so that the pass going on after the grab loads it.
TEST_F(MetalDeferredStoreReadbackTests, AGrabInAMultisampledPassStoresItsDepth)
{
    ASSERT_EQ(GetMetalCaps().hasDeferredStoreActions, 1);
    for (const bool grab : {false, true})
    {
        SCOPED_TRACE(grab ? "grabbed" : "ended");
        const auto makeSurface = [this](bool colour)
        {
            auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(colour));
            m_Surfaces.push_back(surface);
            surface->width = surface->height = 4;
            surface->depth = 1;
            surface->dimension = 2;
            surface->samples = 4;
            if (colour)
                m_Device->CreateColorRenderSurfacePlatform(surface, 8);
            else
                m_Device->CreateDepthRenderSurfacePlatform(surface, 1);
            return surface;
        };
        RenderSurfaceMetal* colour = makeSurface(true);
        RenderSurfaceMetal* depth = makeSurface(false);
        RenderSurfaceMetal* destination = MakeColorTarget(4, 4);
        RenderTargetSetup setup{};
        setup.color[0] = colour;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        m_Device->SetRenderTargets(setup);
        m_Device->Clear(3, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.5f, 0);
        const metal::Ref<metal::RenderCommandEncoder> encoder = m_Device->GetRenderContext().renderEncoder;
        ASSERT_TRUE(encoder);
        if (grab)
            m_Device->GrabIntoRenderTexture(destination, nullptr, 0, 0, 4, 4);
        else
            m_Device->EndCurrentRenderPass(true);
        EXPECT_EQ(encoder->Descriptor().depthAttachment.storeAction,
                  grab ? metal::StoreAction::Store : metal::StoreAction::DontCare);
        EXPECT_EQ(depth->loadAction, 0) << "the next pass loads the depth";
    }
}

// A grab from a half-float target into an RGBA8 texture takes the converted path as well: four bytes a texel in the
// destination's format, from the rows measured from the bottom.
TEST_F(MetalReadbackTests, AGrabFromAHalfFloatTargetIntoRGBA8ConvertsEachTexel)
{
    RenderSurfaceMetal* source = MakeTarget(4, 4, kReadbackTestRGBA16FSurface);
    ASSERT_TRUE(source->texture);
    // Texture rows 0 and 1 hold red 0.25 (0x3400), rows 2 and 3 red 1.0 (0x3C00); green 0.5, blue 0.25, alpha 1.
    std::vector<uint16_t> halves;
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x)
            halves.insert(halves.end(), {static_cast<uint16_t>(row < 2 ? 0x3400 : 0x3C00), 0x3800, 0x3400, 0x3C00});
    source->texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, halves.data(), 32);
    RenderSurfaceMetal* bytes = MakeColorTarget(4, 2);
    SetColorTarget(source);
    m_Device->GrabIntoRenderTexture(bytes, nullptr, 0, 0, 4, 2);
    const std::vector<uint32_t> grabbed = ReadPixels(bytes);
    ASSERT_EQ(grabbed.size(), 8u);
    for (size_t i = 0; i < grabbed.size(); ++i)
        EXPECT_EQ(grabbed[i], MetalTestPixel(255, 128, 64, 255)) << "texel " << i;
}

// A grab of the whole source into a whole renderable texture of another format is the texture copy's draw, in the
// frame's command buffer: nothing is read back or waited for.
TEST_F(MetalReadbackTests, AWholeGrabIntoAnotherRenderableFormatIsDrawnByTheTextureCopy)
{
    constexpr GraphicsFormat kRGBA8Surface = 8;
    RenderSurfaceMetal* source = MakeTarget(4, 4, kRGBA8Surface, 60);
    FillRows(source);
    RenderSurfaceMetal* half = MakeTarget(4, 4, kReadbackTestRGBA16FSurface, 61);
    SetColorTarget(source);
    m_Device->EnsureCommandBuffer();
    const metal::Ref<metal::CommandBuffer> frame = metal::Ref<metal::CommandBuffer>::Share(KorvaCurrentMTLCommandBuffer());
    ASSERT_TRUE(frame);
    m_Device->GrabIntoRenderTexture(half, nullptr, 0, 0, 4, 4);
    EXPECT_EQ(KorvaCurrentMTLCommandBuffer(), frame.Get()) << "the command buffer was neither committed nor waited for";

    SetColorTarget(half);
    std::vector<uint8_t> bytes(4 * 4 * 4, 0);
    ImageReference image(4, 4, 16, kReadbackTestRGBA32, bytes.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    // Image row 0 is texture row 3 of both: the copy keeps the rows where they are.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{30, 103, 7, 255}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 52, bytes.begin() + 56), (std::vector<uint8_t>{1, 100, 7, 255}));
}

TEST_F(MetalReadbackTests, ScreenshotsReadTheBackBufferBottomRowFirst)
{
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 2, 2, std::vector<uint8_t>(16).data())) << "the headless shell has no screen";
    RenderSurfaceMetal* screen = MakeColorTarget(4, 4);
    FillRows(screen);
    m_Device->SetBackBufferColorDepthSurface(screen, nullptr);
    std::vector<uint8_t> rgba(2 * 2 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(1, 0, 2, 2, rgba.data()));
    EXPECT_EQ(rgba[0], 31) << "bottom row first: texture row 3, column 1";
    EXPECT_EQ(rgba[8], 21) << "then texture row 2";
    EXPECT_NE(KorvaCurrentMTLCommandBuffer(), nullptr);
}

// A drawable of a framebuffer-only layer cannot be read through the device: screenshots, image reads and grabs are
// refused with the restricted-buffer messages and leave their destinations alone, while the layer still reads the
// presented drawable for the screen (what the frame saver uses). A layer that is not framebuffer-only reads through.
// A memoryless target holds nothing to read: ReadbackImage refuses it silently, a grab with its message, and neither
// writes anything.
TEST_F(MetalReadbackTests, AMemorylessTargetIsNeitherReadNorGrabbed)
{
    RenderSurfaceMetal* target = MakeColorTarget(4, 4);
    FillRows(target);
    target->flags |= kSurfaceMemoryless;
    SetColorTarget(target);
    std::vector<uint8_t> rgba(4 * 4 * 4, 0xEE);
    ImageReference image(4, 4, 16, kReadbackTestRGBA32, rgba.data());
    LogCapture log;
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(rgba, std::vector<uint8_t>(rgba.size(), 0xEE));

    RenderSurfaceMetal* grabbed = MakeGrabDestination();
    SetColorTarget(target);
    m_Device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 4, 4);
    EXPECT_TRUE(log.Contains(
        "Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture."))
        << log.Text();
    EXPECT_EQ(ReadPixels(grabbed)[0], kGrabUntouched);
}

TEST_F(MetalReadbackTests, FramebufferOnlyDrawablesAreReadThroughTheLayerOnly)
{
    for (const bool framebufferOnly : {true, false})
    {
        SCOPED_TRACE(framebufferOnly ? "framebuffer-only" : "readable");
        metal::Ref<metal::Layer> layer = metal::Layer::Make();
        layer->SetDevice(&m_Device->GetMTLDevice());
        layer->SetPixelFormat(metal::PixelFormat::RGBA8Unorm);
        layer->SetDrawableSize(4, 4);
        layer->SetFramebufferOnly(framebufferOnly);
        metal::Ref<metal::Drawable> drawable = layer->NextDrawable();
        ASSERT_TRUE(drawable);
        RenderSurfaceMetal* screen = MakeColorTarget(4, 4);
        screen->texture = metal::Ref<metal::Texture>::Share(drawable->GetTexture());
        FillRows(screen);
        m_Device->SetBackBufferColorDepthSurface(screen, nullptr);

        LogCapture log;
        std::vector<uint8_t> rgba(4 * 4 * 4, 0xEE);
        EXPECT_EQ(m_Device->CaptureScreenshot(0, 0, 4, 4, rgba.data()), !framebufferOnly);
        EXPECT_EQ(rgba[0], framebufferOnly ? 0xEE : 30) << "bottom row first: texture row 3";
        SetColorTarget(screen);
        ImageReference image(4, 4, 16, kReadbackTestRGBA32, rgba.data());
        std::fill(rgba.begin(), rgba.end(), 0xEE);
        EXPECT_EQ(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0), !framebufferOnly);
        EXPECT_EQ(rgba[4], framebufferOnly ? 0xEE : 31);
        const bool readRefused =
            log.Contains("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in "
                         "PlayerSettings.");
        EXPECT_EQ(readRefused, framebufferOnly) << log.Text();

        RenderSurfaceMetal* grabbed = MakeGrabDestination();
        SetColorTarget(screen);
        m_Device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 4, 4);
        const bool grabRefused = log.Contains(
            "Metal: Cannot grab pixels into RenderTexture from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in "
            "PlayerSettings.");
        EXPECT_EQ(grabRefused, framebufferOnly) << log.Text();
        EXPECT_EQ(ReadPixels(grabbed)[0], framebufferOnly ? kGrabUntouched : MetalTestPixel(0, 100, 7, 255));

        // The screen's read of the presented drawable, top row first, whatever the setting.
        metal::Ref<metal::CommandBuffer> present = m_Device->GetMTLDevice().NewCommandQueue()->MakeCommandBuffer();
        metal::PresentDrawable(*present, *drawable);
        present->Commit();
        present->WaitUntilCompleted();
        std::vector<uint32_t> rows(16, 0);
        ASSERT_TRUE(layer->ReadScreen(rows.data(), 16));
        EXPECT_EQ(rows[1], MetalTestPixel(1, 100, 7, 255));
        EXPECT_EQ(rows[12], MetalTestPixel(30, 103, 7, 255));
    }
}
} // namespace

namespace
{
class MetalAsyncReadbackTests : public MetalDeviceTest
{
protected:
    void TearDown() override
    {
        for (GfxAsyncReadbackData* data : m_Data)
            m_Device->DeleteAsyncReadbackData(data);
        MetalDeviceTest::TearDown();
    }
    GfxAsyncReadbackData* NewData()
    {
        m_Data.push_back(m_Device->CreateAsyncReadbackData());
        return m_Data.back();
    }
    /// Submits `request` on new data and waits until it has its result.
    GfxAsyncReadbackData* SubmitAndWait(const GfxAsyncReadbackRequestDesc& request)
    {
        GfxAsyncReadbackData* data = NewData();
        m_Device->SubmitAsyncReadback(data, request);
        m_Device->UpdateAsyncReadbackData(data, true);
        return data;
    }
    std::vector<GfxAsyncReadbackData*> m_Data;
};

// The data objects are blocks of the device's "AsyncDataPool": a deleted one's block is the next one's, and the
// pool grows a bubble of 256 blocks at a time.
TEST_F(MetalAsyncReadbackTests, DataObjectsAreBlocksOfTheAsyncDataPool)
{
    const MemoryPool& pool = m_Device->GetAsyncDataPool();
    EXPECT_EQ(pool.GetBlockSize(), 16);
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    GfxAsyncReadbackData* first = m_Device->CreateAsyncReadbackData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->status, 0x7FFFFFFF);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    const void* block = first;
    m_Device->DeleteAsyncReadbackData(first);
    EXPECT_EQ(static_cast<const void*>(NewData()), block);
    for (int i = 1; i < pool.GetBlocksPerBubble(); ++i)
        NewData();
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    NewData();
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
}

TEST_F(MetalAsyncReadbackTests, BufferReadsDeliverTheDataAfterTheCounterAndRefuseRangesPastTheEnd)
{
    GfxBufferDesc desc;
    desc.size = 20;
    desc.target = 0x20;
    desc.computeBufferID = 11;
    GfxBuffer* buffer = m_Device->CreateBuffer(desc);
    m_Device->InitializeBuffer(buffer, nullptr, 0);
    std::vector<uint8_t> values(20);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint8_t>(i + 1);
    m_Device->SetComputeBufferData(ComputeBufferID{11}, values.data(), 20, 0);

    std::vector<uint8_t> out(16, 0);
    GfxAsyncReadbackRequestDesc request;
    request.source = 11;
    request.destination = out.data();
    request.x = 4;
    request.width = 12;
    request.height = request.depth = 1;
    GfxAsyncReadbackData* data = NewData();
    EXPECT_EQ(data->status, 0x7FFFFFFF);
    metal::SetCompletionsHeld(true);
    m_Device->SubmitAsyncReadback(data, request);
    m_Device->UpdateAsyncReadbackData(data, false);
    EXPECT_EQ(data->status, 1) << "without waiting the request stays pending";
    metal::SetCompletionsHeld(false);
    m_Device->UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(data->status, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), std::vector<uint8_t>(values.begin() + 4, values.begin() + 16));

    // 16 bytes at offset 8 of a 20-byte buffer: refused.
    GfxAsyncReadbackData* refused = NewData();
    request.x = 8;
    request.width = 16;
    LogCapture log;
    m_Device->SubmitAsyncReadback(refused, request);
    EXPECT_EQ(refused->status, 0x7FFFFFFF);
    EXPECT_TRUE(log.Contains("Metal: a readback of 16 bytes at offset 8 does not fit compute buffer")) << log.Text();
    m_Device->DeleteBuffer(buffer);
}

// Extended-range surfaces (4 and 8 bytes per texel) read back asynchronously into RGBA8: rows sized by their own
// texels and each texel decoded, here a clear to (0.5, 1, 0, 1).
TEST_F(MetalAsyncReadbackTests, ExtendedRangeTexturesReadBackDecodedIntoTheRequestFormat)
{
    for (const GraphicsFormat format : {GraphicsFormat{84}, GraphicsFormat{86}})
    {
        SCOPED_TRACE(::testing::Message() << "graphics format " << format);
        auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
        m_Surfaces.push_back(surface);
        surface->width = 2;
        surface->height = 2;
        surface->depth = 1;
        surface->dimension = 2;
        surface->textureID.m_ID = 50 + format;
        m_Device->CreateColorRenderSurfacePlatform(surface, format);
        ASSERT_TRUE(surface->texture);
        ASSERT_TRUE(metal::IsExtendedRangeFormat(surface->texture->Descriptor().format));
        SetColorTarget(surface);
        m_Device->Clear(1, ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->EndCurrentRenderPass(true);
        std::vector<uint8_t> out(2 * 2 * 4); // exactly the request: AddressSanitizer sees a write past it
        GfxAsyncReadbackRequestDesc request;
        request.source = surface->textureID.m_ID;
        request.destination = out.data();
        request.format = GetGraphicsFormat(kReadbackTestRGBA32, 0);
        request.kind = 1;
        request.width = 2;
        request.height = 2;
        request.depth = 1;
        GfxAsyncReadbackData* data = SubmitAndWait(request);
        ASSERT_EQ(data->status, 0);
        for (size_t texel = 0; texel < 4; ++texel)
            EXPECT_EQ(std::vector<uint8_t>(out.begin() + texel * 4, out.begin() + texel * 4 + 4),
                      (std::vector<uint8_t>{128, 255, 0, 255}))
                << "texel " << texel;
    }
}

TEST_F(MetalAsyncReadbackTests, TextureReadsConvertIntoTheRequestFormatAndRefuseRegionsPastTheLevel)
{
    std::vector<uint8_t> chain;
    for (int level = 0; level < 3; ++level)
    {
        const int edge = 64 >> level;
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x)
                chain.insert(chain.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(level), 255});
    }
    TextureID id;
    id.m_ID = 40;
    m_Device->UploadTexture2D(id, 2, chain.data(), static_cast<int>(chain.size()), 64, 64,
                              GetGraphicsFormat(kReadbackTestRGBA32, 0), 3, 0, 0);
    std::vector<uint8_t> out(4 * 2 * 8, 0);
    GfxAsyncReadbackRequestDesc request;
    request.source = 40;
    request.destination = out.data();
    request.format = GetGraphicsFormat(kReadbackTestRGBAHalf, 0);
    request.kind = 1;
    request.x = 2;
    request.y = 3;
    request.width = 4;
    request.height = 2;
    request.depth = 1;
    request.mipIndex = 1;
    GfxAsyncReadbackData* data = SubmitAndWait(request);
    ASSERT_EQ(data->status, 0);
    std::vector<uint8_t> bytes(4 * 2 * 4);
    ASSERT_TRUE(MetalConvertPixelRows(kReadbackTestRGBAHalf, out.data(), 32, kReadbackTestRGBA32, bytes.data(), 16, 4, 2));
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 1) << "level 1";
    EXPECT_EQ(bytes[16 + 12], 5) << "second row, last texel: x 5";
    EXPECT_EQ(bytes[16 + 13], 4);

    // Width 17 at level 2 of a 64 x 64 texture (16 wide): refused.
    GfxAsyncReadbackData* refused = NewData();
    request.x = 0;
    request.y = 0;
    request.width = 17;
    request.height = 1;
    request.mipIndex = 2;
    LogCapture log;
    m_Device->SubmitAsyncReadback(refused, request);
    EXPECT_EQ(refused->status, 0x7FFFFFFF);
    EXPECT_TRUE(log.Contains("does not fit texture 40")) << log.Text();
}

TEST_F(MetalAsyncReadbackTests, AVolumeReadTakesItsBoxOfPlanes)
{
    // 4 x 4 x 3, one level: texel (x, y) of plane p holds (x, y, 10 p).
    std::vector<uint8_t> planes;
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                planes.insert(planes.end(),
                              {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(10 * plane), 255});
    TextureID id;
    id.m_ID = 41;
    m_Device->UploadTexture3D(id, planes.data(), static_cast<int>(planes.size()), 4, 4, 3,
                              GetGraphicsFormat(kReadbackTestRGBA32, 0), 1, 0);
    std::vector<uint8_t> out(4 * 2 * 2 * 2, 0);
    GfxAsyncReadbackRequestDesc request;
    request.source = 41;
    request.destination = out.data();
    request.format = GetGraphicsFormat(kReadbackTestRGBA32, 0);
    request.kind = 2;
    request.x = 1;
    request.y = 2;
    request.z = 1;
    request.width = 2;
    request.height = 2;
    request.depth = 2;
    GfxAsyncReadbackData* data = SubmitAndWait(request);
    ASSERT_EQ(data->status, 0);
    // Planes 1 and 2, each the 2 x 2 box at (1, 2), one after the other.
    const std::vector<uint8_t> expected = {1, 2, 10, 255, 2, 2, 10, 255, 1, 3, 10, 255, 2, 3, 10, 255,
                                           1, 2, 20, 255, 2, 2, 20, 255, 1, 3, 20, 255, 2, 3, 20, 255};
    EXPECT_EQ(out, expected);

    // A box past the last plane: refused.
    GfxAsyncReadbackData* refused = NewData();
    request.z = 2;
    LogCapture log;
    m_Device->SubmitAsyncReadback(refused, request);
    EXPECT_EQ(refused->status, 0x7FFFFFFF);
    EXPECT_TRUE(log.Contains("does not fit texture 41")) << log.Text();
}
} // namespace

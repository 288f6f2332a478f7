// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
constexpr TextureFormat kCopyTestRGBA32 = 4;
constexpr TextureFormat kCopyTestRGBAHalf = 17;

TextureID CopyTestID(uint32_t id)
{
    TextureID texture;
    texture.m_ID = id;
    return texture;
}

class MetalTextureCopyTests : public MetalDeviceTest
{
protected:
    /// An RGBA8 chain whose level l holds (l * 40 + x, y, 200, 255) at texel (x, y); `size` at level 0.
    void UploadChain(uint32_t id, int size, int levels)
    {
        std::vector<uint8_t> bytes;
        for (int level = 0; level < levels; ++level)
        {
            const int edge = std::max(size >> level, 1);
            for (int y = 0; y < edge; ++y)
                for (int x = 0; x < edge; ++x)
                    bytes.insert(bytes.end(), {static_cast<uint8_t>(level * 40 + x), static_cast<uint8_t>(y), 200, 255});
        }
        m_Device->UploadTexture2D(CopyTestID(id), 2, bytes.data(), static_cast<int>(bytes.size()), size, size,
                                  GetGraphicsFormat(kCopyTestRGBA32, 0), levels, 0, 0);
    }

    /// The bytes of level `level` (its slice `slice`) of the ID's square texture as stored, rows top first.
    std::vector<uint8_t> ReadLevelBytes(uint32_t id, int level, uint32_t slice = 0)
    {
        m_Device->CommitCommandBuffer(2);
        metal::Texture* texture = m_Device->GetTextures().Find(CopyTestID(id))->texture.Get();
        const uint32_t edge = std::max(texture->Descriptor().width >> level, 1u);
        const size_t pixelBytes = metal::BytesPerPixel(texture->Descriptor().format);
        metal::Ref<metal::Buffer> staging =
            m_Device->GetMTLDevice().NewBuffer(edge * edge * pixelBytes, metal::StorageMode::Shared);
        metal::Ref<metal::CommandQueue> queue = m_Device->GetMTLDevice().NewCommandQueue();
        metal::Ref<metal::CommandBuffer> buffer = queue->MakeCommandBuffer();
        metal::Ref<metal::BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(texture, slice, static_cast<uint32_t>(level), staging.Get(), 0, edge * pixelBytes);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        const auto* contents = static_cast<const uint8_t*>(staging->Contents());
        return std::vector<uint8_t>(contents, contents + edge * edge * pixelBytes);
    }

    /// Level `level` (its slice `slice`) of the ID's RGBA8 or RGBA16F texture, converted to RGBA8 words, rows top
    /// first.
    std::vector<uint32_t> ReadLevel(uint32_t id, int level, uint32_t slice = 0)
    {
        const std::vector<uint8_t> bytes = ReadLevelBytes(id, level, slice);
        const metal::TextureDescriptor& descriptor = m_Device->GetTextures().Find(CopyTestID(id))->texture->Descriptor();
        const bool half = descriptor.format == metal::PixelFormat::RGBA16Float;
        const int pixelBytes = half ? 8 : 4;
        const int edge = std::max(static_cast<int>(descriptor.width) >> level, 1);
        std::vector<uint32_t> pixels(static_cast<size_t>(edge * edge));
        EXPECT_TRUE(MetalConvertPixelRows(
            half ? kCopyTestRGBAHalf : kCopyTestRGBA32, bytes.data(), static_cast<ptrdiff_t>(edge * pixelBytes), kCopyTestRGBA32,
            reinterpret_cast<uint8_t*>(pixels.data()), static_cast<ptrdiff_t>(edge * 4), edge, edge));
        return pixels;
    }
};

TEST_F(MetalTextureCopyTests, AWholeCopyTakesTheLevelsBothTexturesHave)
{
    UploadChain(1, 512, 10);
    UploadChain(2, 512, 6);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(1))->texture->Descriptor().mipmapLevelCount, 10u);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(2))->texture->Descriptor().mipmapLevelCount, 6u);
    // The destination's levels first hold other texels.
    std::vector<uint8_t> zeros(16 * 16 * 4, 0);
    m_Device->GetTextures().Find(CopyTestID(2))->texture->ReplaceRegion({0, 0, 16, 16}, 5, 0, zeros.data(), 64);
    m_Device->CopyTexture(CopyTestID(1), CopyTestID(2));
    EXPECT_EQ(m_Device->GetLastCopyLevelCount(), 6);
    const std::vector<uint32_t> level5 = ReadLevel(2, 5);
    EXPECT_EQ(level5[3 * 16 + 2], MetalTestPixel(5 * 40 + 2, 3, 200, 255));
}

TEST_F(MetalTextureCopyTests, AWholeCopyOfAVolumeTakesEveryPlaneOfEachLevel)
{
    // 2 x 2 x 2 volumes of 2 levels: texel i of level 0, plane p is (10 p + i, ...); level 1's one texel (90, ...).
    std::vector<uint8_t> bytes;
    for (uint8_t plane = 0; plane < 2; ++plane)
        for (uint8_t i = 0; i < 4; ++i)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(10 * plane + i), 1, 2, 255});
    bytes.insert(bytes.end(), {90, 1, 2, 255});
    const std::vector<uint8_t> zeros(bytes.size(), 0);
    m_Device->UploadTexture3D(CopyTestID(1), bytes.data(), static_cast<int>(bytes.size()), 2, 2, 2,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->UploadTexture3D(CopyTestID(2), zeros.data(), static_cast<int>(zeros.size()), 2, 2, 2,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->CopyTexture(CopyTestID(1), CopyTestID(2));
    for (uint32_t plane = 0; plane < 2; ++plane)
        EXPECT_EQ(ReadLevel(2, 0, plane)[3], MetalTestPixel(static_cast<uint8_t>(10 * plane + 3), 1, 2, 255)) << plane;
    EXPECT_EQ(ReadLevel(2, 1), (std::vector<uint32_t>{MetalTestPixel(90, 1, 2, 255)}));
}

// An element copy of a volume takes the whole box of the level it names: every plane of it, and no other level.
TEST_F(MetalTextureCopyTests, AnElementCopyOfAVolumeTakesEveryPlaneOfItsLevel)
{
    std::vector<uint8_t> bytes;
    for (uint8_t plane = 0; plane < 2; ++plane)
        for (uint8_t i = 0; i < 4; ++i)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(10 * plane + i), 1, 2, 255});
    bytes.insert(bytes.end(), {90, 1, 2, 255});
    const std::vector<uint8_t> zeros(bytes.size(), 0);
    m_Device->UploadTexture3D(CopyTestID(1), bytes.data(), static_cast<int>(bytes.size()), 2, 2, 2,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->UploadTexture3D(CopyTestID(2), zeros.data(), static_cast<int>(zeros.size()), 2, 2, 2,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->CopyTextureElement(CopyTestID(1), 0, 0, 2, CopyTestID(2), 0, 0, 2);
    for (uint32_t plane = 0; plane < 2; ++plane)
        EXPECT_EQ(ReadLevel(2, 0, plane)[3], MetalTestPixel(static_cast<uint8_t>(10 * plane + 3), 1, 2, 255)) << plane;
    EXPECT_EQ(ReadLevel(2, 1), (std::vector<uint32_t>{0u})) << "level 1 is not copied";
}

TEST_F(MetalTextureCopyTests, ACopyIntoAnotherRenderableFormatDrawsEachLevel)
{
    UploadChain(3, 4, 3);
    const std::vector<uint8_t> halves(4 * 4 * 8 + 2 * 2 * 8 + 8, 0);
    m_Device->UploadTexture2D(CopyTestID(4), 2, halves.data(), static_cast<int>(halves.size()), 4, 4,
                              GetGraphicsFormat(kCopyTestRGBAHalf, 0), 3, 0, 0);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(4))->texture->Descriptor().format, metal::PixelFormat::RGBA16Float);
    m_Device->CopyTexture(CopyTestID(3), CopyTestID(4));
    for (int level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        const int edge = 4 >> level;
        const std::vector<uint32_t> pixels = ReadLevel(4, level);
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x)
                ASSERT_EQ(pixels[y * edge + x],
                          MetalTestPixel(static_cast<uint8_t>(level * 40 + x), static_cast<uint8_t>(y), 200, 255))
                    << x << ", " << y;
    }
}

// RGB9e5 and RGBA4444 are renderable formats the driver cannot render into: the copy's draws (one a level) go
// through the layer's stand-in and arrive as the formats' packed bits, rounded to nearest. The caps claim both for
// sampling, not as render textures (the device makes no render surfaces of them).
TEST_F(MetalTextureCopyTests, ACopyIntoAPackedFormatDrawsTheTexelsInItsBits)
{
    constexpr TextureFormat kRGBA4444 = 13;
    constexpr TextureFormat kRGB9e5 = 22;
    // Level 0: 2 x 2 texels (255, 64, 0, 255), (128, 128, 128, 0), (60, 30, 0, 136), (0, 0, 255, 25); level 1 the
    // last of them again.
    const uint8_t source[] = {255, 64, 0, 255, 128, 128, 128, 0, 60, 30, 0, 136, 0, 0, 255, 25, 0, 0, 255, 25};
    const auto rgb9e5 = [](uint32_t r, uint32_t g, uint32_t b, uint32_t exponent)
    { return r | g << 9 | b << 18 | exponent << 27; };
    const auto abgr4 = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r << 12 | g << 8 | b << 4 | a; };
    struct Case
    {
        TextureFormat format;
        metal::PixelFormat pixelFormat;
        std::vector<uint32_t> texels;
    };
    const Case cases[] = {
        // Mantissas of n / 255 at the largest channel's exponent (1.0 and 0.502 take 16 and 15, 0.235 takes 13).
        {kRGB9e5,
         metal::PixelFormat::RGB9E5Float,
         {rgb9e5(256, 64, 0, 16), rgb9e5(257, 257, 257, 15), rgb9e5(482, 241, 0, 13), rgb9e5(0, 0, 256, 16)}},
        // n / 17 rounded: 64 -> 3.76 -> 4, 128 -> 7.53 -> 8, 60 -> 3.53 -> 4, 30 -> 1.76 -> 2, 25 -> 1.47 -> 1.
        {kRGBA4444,
         metal::PixelFormat::ABGR4Unorm,
         {abgr4(15, 4, 0, 15), abgr4(8, 8, 8, 0), abgr4(4, 2, 0, 8), abgr4(0, 0, 15, 1)}},
    };
    m_Device->UploadTexture2D(CopyTestID(40), 2, source, sizeof(source), 2, 2, GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0, 0);
    uint32_t id = 41;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format);
        const GraphicsFormat format = GetGraphicsFormat(c.format, 0);
        EXPECT_TRUE(GetGraphicsCaps().IsFormatSupported(format, 0, 0));
        EXPECT_FALSE(GetGraphicsCaps().IsFormatSupported(format, 3, 0));
        const size_t pixelBytes = static_cast<size_t>(GetBytesFromTextureFormat(c.format));
        const std::vector<uint8_t> zeros(5 * pixelBytes, 0);
        m_Device->UploadTexture2D(CopyTestID(id), 2, zeros.data(), static_cast<int>(zeros.size()), 2, 2, format, 2, 0, 0);
        ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(id))->texture->Descriptor().format, c.pixelFormat);
        LogCapture log;
        m_Device->CopyTexture(CopyTestID(40), CopyTestID(id));
        std::vector<uint32_t> texels(5, 0);
        for (int level = 0; level < 2; ++level)
        {
            const std::vector<uint8_t> bytes = ReadLevelBytes(id, level);
            for (size_t i = 0; i < bytes.size() / pixelBytes; ++i)
                std::memcpy(&texels[level * 4 + i], bytes.data() + i * pixelBytes, pixelBytes);
        }
        std::vector<uint32_t> expected = c.texels;
        expected.push_back(c.texels[3]);
        EXPECT_EQ(texels, expected);
        EXPECT_EQ(log.Text(), "");
        ++id;
    }
}

TEST_F(MetalTextureCopyTests, ARegionLandsAtItsDestinationAndMissingTexturesCopyNothing)
{
    UploadChain(5, 8, 1);
    std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    m_Device->UploadTexture2D(CopyTestID(6), 2, zeros.data(), static_cast<int>(zeros.size()), 8, 8,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 1, 0, 0);
    m_Device->CopyTextureRegion(CopyTestID(5), 0, 0, 1, 1, 1, 2, 2, CopyTestID(6), 0, 0, 1, 4, 5);
    m_Device->CopyTexture(CopyTestID(5), CopyTestID(99));
    m_Device->CopyTexture(CopyTestID(98), CopyTestID(6));
    const std::vector<uint32_t> pixels = ReadLevel(6, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool copied = x >= 4 && x < 6 && y >= 5 && y < 7;
            ASSERT_EQ(pixels[y * 8 + x],
                      copied ? MetalTestPixel(static_cast<uint8_t>(x - 3), static_cast<uint8_t>(y - 4), 200, 255) : 0u)
                << x << ", " << y;
        }
}
// PVRTC textures are copied whole levels only: a whole copy and a copy of a whole level go through, a rectangle
// inside a level is refused with the console message and copies nothing.
TEST_F(MetalTextureCopyTests, APVRTCTextureIsCopiedWholeLevelsOnly)
{
    // PVRTC RGBA 4 bits per pixel, 16 x 16 with 5 levels asked: 2 (16 and 8), of 128 and 32 bytes.
    const GraphicsFormat pvrtc = GetGraphicsFormat(33, 0);
    const std::vector<uint8_t> blocks(128 + 32 + 32 + 32 + 32, 0x5A);
    for (uint32_t id : {7u, 8u})
        m_Device->UploadTexture2D(CopyTestID(id), 2, blocks.data(), static_cast<int>(blocks.size()), 16, 16, pvrtc, 5, 0, 0);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(7))->texture->Descriptor().mipmapLevelCount, 2u);
    struct Case
    {
        const char* name;
        int kind;   // 0 whole, 1 element, 2 region
        int levels; // the copy's level count, 0 when refused (the last copy's count stays)
    };
    const Case cases[] = {
        {"the whole texture", 0, 2},
        {"element 0, level 1: the whole level", 1, 1},
        {"an 8 x 8 rectangle at (8, 8) of level 0", 2, 0},
    };
    const std::string message = "Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int before = m_Device->GetLastCopyLevelCount();
        LogCapture log;
        if (c.kind == 0)
            m_Device->CopyTexture(CopyTestID(7), CopyTestID(8));
        else if (c.kind == 1)
            m_Device->CopyTextureElement(CopyTestID(7), 0, 1, 2, CopyTestID(8), 0, 1, 2);
        else
            m_Device->CopyTextureRegion(CopyTestID(7), 0, 0, 2, 8, 8, 8, 8, CopyTestID(8), 0, 0, 2, 8, 8);
        EXPECT_EQ(m_Device->GetLastCopyLevelCount(), c.levels == 0 ? before : c.levels);
        EXPECT_EQ(log.Text(), c.levels == 0 ? message : std::string());
    }
}

// Between two formats a copy is drawn only into a renderable destination, and never for a rectangle; otherwise the
// blit encoder copies into the destination viewed in the source's format: the bits arrive unchanged (a draw into
// BGRA8 would exchange red and blue). Formats of another texel size have no such view: nothing is copied.
TEST_F(MetalTextureCopyTests, CopiesBetweenFormatsThatAreNotDrawnGoThroughAViewOfTheDestination)
{
    constexpr TextureFormat kAlpha8 = 1;
    constexpr TextureFormat kR8 = 63;
    constexpr TextureFormat kBGRA32 = 14;
    struct Case
    {
        const char* name;
        TextureFormat source;
        TextureFormat destination;
        bool region;
        bool copied;
    };
    const Case cases[] = {
        {"R8 into A8, which is not renderable", kR8, kAlpha8, false, true},
        {"an RGBA8 rectangle into BGRA8, which is renderable", kCopyTestRGBA32, kBGRA32, true, true},
        {"RGBA8 into A8: another texel size", kCopyTestRGBA32, kAlpha8, false, false},
    };
    uint32_t id = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t source = id++;
        const uint32_t destination = id++;
        std::vector<uint8_t> bytes(16 * static_cast<size_t>(GetBytesFromTextureFormat(c.source)));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        const std::vector<uint8_t> zeros(16 * static_cast<size_t>(GetBytesFromTextureFormat(c.destination)), 0);
        m_Device->UploadTexture2D(CopyTestID(source), 2, bytes.data(), static_cast<int>(bytes.size()), 4, 4,
                                  GetGraphicsFormat(c.source, 0), 1, 0, 0);
        m_Device->UploadTexture2D(CopyTestID(destination), 2, zeros.data(), static_cast<int>(zeros.size()), 4, 4,
                                  GetGraphicsFormat(c.destination, 0), 1, 0, 0);
        m_Device->GetTextures().Find(CopyTestID(destination))->texture->SetLabel("Destination");
        LogCapture log;
        if (c.region)
            m_Device->CopyTextureRegion(CopyTestID(source), 0, 0, 1, 0, 0, 4, 4, CopyTestID(destination), 0, 0, 1, 0, 0);
        else
            m_Device->CopyTexture(CopyTestID(source), CopyTestID(destination));
        EXPECT_EQ(ReadLevelBytes(destination, 0), c.copied ? bytes : zeros);
        EXPECT_EQ(log.Text().empty(), c.copied) << log.Text();
        if (!c.copied)
        {
            EXPECT_TRUE(log.Contains("Metal: CopyTexture cannot view 'Destination' in the pixel format of")) << log.Text();
        }
    }
}

// Integer render textures (no texture format makes them) are never drawn into or sampled by the copy's draw: copies
// from and into them move the bits through a view, as between other formats of one texel size.
TEST_F(MetalTextureCopyTests, CopiesFromAndIntoIntegerTexturesMoveTheirBits)
{
    constexpr TextureFormat kRFloat = 18;
    constexpr GraphicsFormat kR32UintSurface = 41; // render texture format 19
    auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
    m_Surfaces.push_back(surface);
    surface->textureID = CopyTestID(40);
    surface->width = surface->height = 4;
    surface->depth = 1;
    surface->dimension = 2;
    m_Device->CreateColorRenderSurfacePlatform(surface, kR32UintSurface);
    ASSERT_TRUE(surface->texture);
    ASSERT_EQ(surface->texture->Descriptor().format, metal::PixelFormat::R32Uint);
    std::vector<uint8_t> bytes(16 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 5 + 1);
    const std::vector<uint8_t> zeros(bytes.size(), 0);
    m_Device->UploadTexture2D(CopyTestID(41), 2, bytes.data(), static_cast<int>(bytes.size()), 4, 4,
                              GetGraphicsFormat(kRFloat, 0), 1, 0, 0);
    m_Device->UploadTexture2D(CopyTestID(42), 2, zeros.data(), static_cast<int>(zeros.size()), 4, 4,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 1, 0, 0);
    LogCapture log;
    m_Device->CopyTexture(CopyTestID(41), CopyTestID(40));
    EXPECT_EQ(ReadLevelBytes(40, 0), bytes);
    m_Device->CopyTexture(CopyTestID(40), CopyTestID(42));
    EXPECT_EQ(ReadLevelBytes(42, 0), bytes);
    EXPECT_EQ(log.Text(), "");
}

// A whole copy of a cube map copies its six faces at each level.
TEST_F(MetalTextureCopyTests, AWholeCubeCopyTakesSixSlicesPerLevel)
{
    // Face f, level l: every texel (10 f + l, 1, 2, 255); levels of 2 x 2 and 1 x 1, face after face.
    std::vector<uint8_t> bytes;
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 2; ++level)
            for (int texel = 0; texel < (level == 0 ? 4 : 1); ++texel)
                bytes.insert(bytes.end(), {static_cast<uint8_t>(10 * face + level), 1, 2, 255});
    const std::vector<uint8_t> zeros(bytes.size(), 0);
    const int faceBytes = static_cast<int>(bytes.size() / 6);
    m_Device->UploadTextureCube(CopyTestID(30), bytes.data(), static_cast<int>(bytes.size()), faceBytes, 2,
                                GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->UploadTextureCube(CopyTestID(31), zeros.data(), static_cast<int>(zeros.size()), faceBytes, 2,
                                GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->CopyTexture(CopyTestID(30), CopyTestID(31));
    EXPECT_EQ(m_Device->GetLastCopyLevelCount(), 2);
    for (uint32_t face = 0; face < 6; ++face)
        for (int level = 0; level < 2; ++level)
            EXPECT_EQ(
                ReadLevel(31, level, face),
                std::vector<uint32_t>(level == 0 ? 4 : 1, MetalTestPixel(static_cast<uint8_t>(10 * face + level), 1, 2, 255)))
                << "face " << face << ", level " << level;
}

// An ASTC 8 x 8 level smaller than its block is copied as a whole block, which the layer clamps to the level: level
// 5 of a 64 x 64 texture (2 x 2) copies without a complaint.
TEST_F(MetalTextureCopyTests, AnASTCLevelBelowTheBlockIsCopiedAsAWholeBlock)
{
    constexpr TextureFormat kASTC8x8 = 51;
    // Void-extent blocks (one colour each): 64 blocks at level 0, 16, 4, then one for each smaller level.
    constexpr uint8_t kBlock[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0x80, 0x80, 0x40, 0x40, 0xFF, 0xFF};
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 64 + 16 + 4 + 1 + 1 + 1 + 1; ++i)
        blocks.insert(blocks.end(), kBlock, kBlock + 16);
    for (uint32_t id : {40u, 41u})
        m_Device->UploadTexture2D(CopyTestID(id), 2, blocks.data(), static_cast<int>(blocks.size()), 64, 64,
                                  GetGraphicsFormat(kASTC8x8, 0), 7, 0, 0);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(40))->texture->Descriptor().mipmapLevelCount, 7u);
    LogCapture log;
    m_Device->CopyTextureElement(CopyTestID(40), 0, 5, 7, CopyTestID(41), 0, 5, 7);
    m_Device->CommitCommandBuffer(2);
    EXPECT_EQ(m_Device->GetLastCopyLevelCount(), 1);
    EXPECT_EQ(m_Device->GetLastCopyRegion().width, 8u) << "the 2 x 2 level raised to the block width";
    EXPECT_EQ(m_Device->GetLastCopyRegion().height, 8u);
    EXPECT_EQ(log.Text(), "");
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <astcenc.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalRenderPipeline.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using MetalTexturesTests = MetalDeviceTest;

constexpr TextureFormat kTexturesTestRGB24 = 3;
constexpr TextureFormat kTexturesTestRGBA32 = 4;

TextureID TexturesTestID(uint32_t id)
{
    TextureID texture;
    texture.m_ID = id;
    return texture;
}

// Reads one slice and level of `texture` through the layer, as RGBA8 words, rows top first.
std::vector<uint32_t> ReadTextureLevel(metal::Device& device, metal::Texture* texture, uint32_t level, uint32_t slice = 0)
{
    const uint32_t width = std::max(texture->Descriptor().width >> level, 1u);
    const uint32_t height = std::max(texture->Descriptor().height >> level, 1u);
    metal::Ref<metal::CommandQueue> queue = device.NewCommandQueue();
    metal::Ref<metal::Buffer> readback = device.NewBuffer(width * height * 4, metal::StorageMode::Shared);
    metal::Ref<metal::CommandBuffer> buffer = queue->MakeCommandBuffer();
    metal::Ref<metal::BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromTexture(texture, slice, level, readback.Get(), 0, width * 4);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    std::vector<uint32_t> pixels(width * height);
    std::memcpy(pixels.data(), readback->Contents(), pixels.size() * 4);
    return pixels;
}

// Reads the bytes of level 0, slice 0 of `texture` through the layer, rows tightly packed.
std::vector<uint8_t> ReadTextureBytes(metal::Device& device, metal::Texture* texture)
{
    const metal::TextureDescriptor& descriptor = texture->Descriptor();
    const size_t rowBytes = descriptor.width * metal::BytesPerPixel(descriptor.format);
    metal::Ref<metal::CommandQueue> queue = device.NewCommandQueue();
    metal::Ref<metal::Buffer> readback = device.NewBuffer(rowBytes * descriptor.height, metal::StorageMode::Shared);
    metal::Ref<metal::CommandBuffer> buffer = queue->MakeCommandBuffer();
    metal::Ref<metal::BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromTexture(texture, 0, 0, readback.Get(), 0, rowBytes);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    const auto* bytes = static_cast<const uint8_t*>(readback->Contents());
    return std::vector<uint8_t>(bytes, bytes + rowBytes * descriptor.height);
}

// Each RGB24 texel distinct: (16 x + level, 16 y + 1, 7).
std::vector<uint8_t> TexturesTestRGBImage(int width, int height, int level)
{
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(16 * x + level), static_cast<uint8_t>(16 * y + 1), 7});
    return bytes;
}

TEST(MetalTextureLevelTests, LevelsBelowTheBlockAreDroppedAndTheChainIsCapped)
{
    struct Case
    {
        TextureFormat format;
        int width;
        int height;
        int requested;
        int levels;
    };
    const Case cases[] = {
        {30, 256, 256, 9, 5}, // PVRTC 2 bits per pixel: blocks of 16
        {kTexturesTestRGBA32, 2, 2, 5, 2},
        {kTexturesTestRGBA32, 256, 16, 9, 9},
        {kTexturesTestRGBA32, 4, 4, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetalTextureLevelCount(c.format, c.width, c.height, 1, c.requested, false), c.levels)
            << "format " << c.format << ", " << c.width << " x " << c.height << " with " << c.requested;
}

TEST_F(MetalTexturesTests, UploadsConvertAndKeepTheirTexelsLevelByLevel)
{
    // RGBA32 2 x 2 with 5 levels: 2 levels (the full chain), each read back as uploaded.
    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 90, 91, 92, 93};
    m_Device->UploadTexture2D(TexturesTestID(5), 2, rgba, sizeof(rgba), 2, 2, GetGraphicsFormat(kTexturesTestRGBA32, 0), 5, 0, 0);
    MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(5));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture->Descriptor().mipmapLevelCount, 2u);
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 0),
              (std::vector<uint32_t>{MetalTestPixel(1, 2, 3, 4), MetalTestPixel(5, 6, 7, 8), MetalTestPixel(9, 10, 11, 12),
                                     MetalTestPixel(13, 14, 15, 16)}));
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 1),
              (std::vector<uint32_t>{MetalTestPixel(90, 91, 92, 93)}));

    // RGB24 4 x 4 becomes RGBA32 with opaque alpha (16-byte rows).
    const std::vector<uint8_t> rgb = TexturesTestRGBImage(4, 4, 0);
    m_Device->UploadTexture2D(TexturesTestID(6), 2, rgb.data(), static_cast<int>(rgb.size()), 4, 4,
                              GetGraphicsFormat(kTexturesTestRGB24, 0), 1, 0, 0);
    entry = m_Device->GetTextures().Find(TexturesTestID(6));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture->Descriptor().format, metal::PixelFormat::RGBA8Unorm);
    const std::vector<uint32_t> pixels = ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(pixels[y * 4 + x], MetalTestPixel(static_cast<uint8_t>(16 * x), static_cast<uint8_t>(16 * y + 1), 7, 255))
                << x << ", " << y;
}

TEST_F(MetalTexturesTests, EveryUncompressedFormatTheCapsClaimIsCreatedAndReadBackAndTheRestAreRefused)
{
    // Byte i of a source image is 11 i + 1; a converted format names, per stored byte of a texel, the source byte
    // it comes from (-1: 255). A graphics format of its own: the sRGB form, stored in an sRGB pixel format.
    struct Case
    {
        TextureFormat format;
        bool supported;
        std::vector<int> storedFrom; // empty: stored as uploaded
        GraphicsFormat graphicsFormat = 0;
    };
    const Case cases[] = {
        {1, true, {}},                                                     // Alpha8
        {2, true, {}},                                                     // ARGB4444: checked below
        {3, true, {0, 1, 2, -1}},                                          // RGB24 -> RGBA32
        {4, true, {}},                                                     // RGBA32
        {5, true, {1, 2, 3, 0}},                                           // ARGB32 -> RGBA32
        {6, true, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3}}, // ARGB float -> RGBA float
        {7, true, {}},                                                     // RGB565
        {8, true, {2, 1, 0, -1}},                                          // BGR24 -> RGBA32
        {9, true, {}},                                                     // R16
        {13, true, {}},                                                    // RGBA4444
        {14, true, {}},                                                    // BGRA32
        {15, true, {}},                                                    // R half
        {16, true, {}},                                                    // RG half
        {17, true, {}},                                                    // RGBA half
        {18, true, {}},                                                    // R float
        {19, true, {}},                                                    // RG float
        {20, true, {}},                                                    // RGBA float
        {22, true, {}},                                                    // RGB9e5
        {23, false, {}},                                                   // RGB float: no table entry
        {62, true, {}},                                                    // RG16
        {62, true, {}, 2},                                                 // RG16 sRGB
        {63, true, {}},                                                    // R8
        {63, true, {}, 1},                                                 // R8 sRGB
    };
    uint32_t id = 40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << ", graphics format " << c.graphicsFormat);
        const GraphicsFormat format = c.graphicsFormat != 0 ? c.graphicsFormat : GetGraphicsFormat(c.format, 0);
        ASSERT_EQ(GetGraphicsCaps().IsFormatSupported(format, 0, 0), c.supported);
        std::vector<uint8_t> source(2 * 2 * 16);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(11 * i + 1);
        if (c.format == 2)
        {
            // ARGB4444 texels 0xF123, 0xE456, 0xD789, 0xCABC: alpha moves into the low four bits.
            const uint16_t texels[] = {0xF123, 0xE456, 0xD789, 0xCABC};
            std::memcpy(source.data(), texels, sizeof(texels));
        }
        LogCapture log;
        const TextureID texture = TexturesTestID(++id);
        m_Device->UploadTexture2D(texture, 2, source.data(), static_cast<int>(source.size()), 2, 2, format, 1, 0, 0);
        MetalTextureEntry* entry = m_Device->GetTextures().Find(texture);
        if (!c.supported)
        {
            EXPECT_EQ(entry, nullptr);
            EXPECT_TRUE(log.Contains(("Metal: the stand-in cannot sample graphics format " + std::to_string(format)).c_str()))
                << log.Text();
            continue;
        }
        ASSERT_NE(entry, nullptr) << log.Text();
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(metal::IsSRGBPixelFormat(entry->texture->Descriptor().format), c.graphicsFormat != 0);
        const std::vector<uint8_t> stored = ReadTextureBytes(m_Device->GetMTLDevice(), entry->texture.Get());
        std::vector<uint8_t> expected;
        if (c.format == 2)
        {
            const uint16_t texels[] = {0x123F, 0x456E, 0x789D, 0xABCC};
            expected.resize(sizeof(texels));
            std::memcpy(expected.data(), texels, sizeof(texels));
        }
        else if (c.storedFrom.empty())
            expected.assign(source.begin(), source.begin() + ComputeImageSize(2, 2, format));
        else
        {
            const int sourceTexel = GetBytesFromTextureFormat(c.format);
            for (int texel = 0; texel < 4; ++texel)
                for (int from : c.storedFrom)
                    expected.push_back(from < 0 ? 255 : source[static_cast<size_t>(texel * sourceTexel + from)]);
        }
        EXPECT_EQ(stored, expected);
    }
}

// YUY2 (21) is the layer's GBGR422: 2-texel blocks of green, blue, green, red, decoded on upload. Rows of odd width
// end half a block short (2 bytes a texel): that texel's block has no red. Drawn into an RGBA8 texture by a copy.
TEST_F(MetalTexturesTests, AYUY2TextureDecodesItsBlocksLevelByLevel)
{
    EXPECT_TRUE(GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(21, 0), 0, 0));
    // Level 0, 3 x 2: rows {G0 B G1 R, G2 B'}; level 1, 1 x 1: {G, B}.
    const uint8_t yuy2[] = {10, 20, 11, 30, 12, 21, 40, 50, 41, 60, 42, 51, 70, 80};
    m_Device->UploadTexture2D(TexturesTestID(30), 2, yuy2, sizeof(yuy2), 3, 2, GetGraphicsFormat(21, 0), 2, 0, 0);
    MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(30));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture->Descriptor().format, metal::PixelFormat::GBGR422);
    EXPECT_EQ(entry->texture->Descriptor().mipmapLevelCount, 2u);
    const std::vector<uint8_t> blank(3 * 2 * 4 + 4, 0);
    m_Device->UploadTexture2D(TexturesTestID(31), 2, blank.data(), static_cast<int>(blank.size()), 3, 2,
                              GetGraphicsFormat(kTexturesTestRGBA32, 0), 2, 0, 0);
    m_Device->CopyTexture(TexturesTestID(30), TexturesTestID(31));
    m_Device->CommitCommandBuffer(2);
    MetalTextureEntry* copy = m_Device->GetTextures().Find(TexturesTestID(31));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), copy->texture.Get(), 0),
              (std::vector<uint32_t>{MetalTestPixel(30, 10, 20, 255), MetalTestPixel(30, 11, 20, 255),
                                     MetalTestPixel(0, 12, 21, 255), MetalTestPixel(60, 40, 50, 255),
                                     MetalTestPixel(60, 41, 50, 255), MetalTestPixel(0, 42, 51, 255)}));
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), copy->texture.Get(), 1),
              (std::vector<uint32_t>{MetalTestPixel(0, 70, 80, 255)}));
}

TEST_F(MetalTexturesTests, ACubeTakesSixFacesPerLevelFromBytesPerFaceApart)
{
    // Each face's chain (2 x 2, then 1 x 1) follows the previous face's; texel (x, y) of face f, level l holds
    // (10 f + l, x, y, 255).
    std::vector<uint8_t> bytes;
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 2; ++level)
            for (int y = 0; y < (2 >> level); ++y)
                for (int x = 0; x < (2 >> level); ++x)
                    bytes.insert(bytes.end(), {static_cast<uint8_t>(10 * face + level), static_cast<uint8_t>(x),
                                               static_cast<uint8_t>(y), 255});
    const int faceBytes = static_cast<int>(bytes.size() / 6);
    m_Device->UploadTextureCube(TexturesTestID(20), bytes.data(), static_cast<int>(bytes.size()), faceBytes, 2,
                                GetGraphicsFormat(kTexturesTestRGBA32, 0), 2, 0);
    MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(20));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture->Descriptor().textureType, metal::TextureType::TypeCube);
    EXPECT_EQ(entry->texture->Descriptor().SliceCount(), 6u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(::testing::Message() << "face " << face);
        EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 0, face)[3],
                  MetalTestPixel(static_cast<uint8_t>(10 * face), 1, 1, 255));
        EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 1, face)[0],
                  MetalTestPixel(static_cast<uint8_t>(10 * face + 1), 0, 0, 255));
    }
}

TEST_F(MetalTexturesTests, AVolumeTakesEachPlaneOfEachLevelInTurnConvertedAndLinear)
{
    // RGB24 2 x 2 x 2 with 2 levels: level 0's two planes, then level 1's one, each plane's texels distinct.
    std::vector<uint8_t> bytes;
    for (int plane = 0; plane < 2; ++plane)
    {
        const std::vector<uint8_t> image = TexturesTestRGBImage(2, 2, 10 * plane);
        bytes.insert(bytes.end(), image.begin(), image.end());
    }
    bytes.insert(bytes.end(), {200, 201, 202});
    const GraphicsFormat sRGB24 = GetGraphicsFormat(kTexturesTestRGB24, 1);
    m_Device->UploadTexture3D(TexturesTestID(9), bytes.data(), static_cast<int>(bytes.size()), 2, 2, 2, sRGB24, 5, 0);
    MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(9));
    ASSERT_NE(entry, nullptr);
    const metal::TextureDescriptor& descriptor = entry->texture->Descriptor();
    EXPECT_EQ(descriptor.textureType, metal::TextureType::Type3D);
    EXPECT_EQ(descriptor.depth, 2u);
    EXPECT_EQ(descriptor.mipmapLevelCount, 2u) << "the full chain of 2 x 2 x 2";
    EXPECT_EQ(descriptor.format, metal::PixelFormat::RGBA8Unorm) << "volumes take the linear format";
    for (uint32_t plane = 0; plane < 2; ++plane)
    {
        const std::vector<uint32_t> pixels = ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 0, plane);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixels[i], MetalTestPixel(static_cast<uint8_t>(16 * (i % 2) + 10 * plane),
                                                static_cast<uint8_t>(16 * (i / 2) + 1), 7, 255))
                << "plane " << plane << ", texel " << i;
    }
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 1, 0),
              (std::vector<uint32_t>{MetalTestPixel(200, 201, 202, 255)}));

    // One byte short of level 1: reported, nothing read past the end.
    LogCapture log;
    m_Device->UploadTexture3D(TexturesTestID(10), bytes.data(), static_cast<int>(bytes.size()) - 1, 2, 2, 2, sRGB24, 2, 0);
    EXPECT_TRUE(log.Contains("Metal: texture 10 has 26 bytes, too few for level 1 of slice 0")) << log.Text();
}

TEST_F(MetalTexturesTests, GeneratedMipsFilterEachLevelFromTheOneAbove)
{
    // 4 x 4 with 3 levels: level 0 half black, half white columns; the lower levels start zeroed.
    std::vector<uint8_t> bytes((16 + 4 + 1) * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            std::fill_n(bytes.begin() + (y * 4 + x) * 4, 4, uint8_t{200});
    m_Device->UploadTexture2D(TexturesTestID(30), 2, bytes.data(), static_cast<int>(bytes.size()), 4, 4,
                              GetGraphicsFormat(kTexturesTestRGBA32, 0), 3, 0, 0);
    m_Device->GenerateMips(TexturesTestID(30));
    m_Device->CommitCommandBuffer(2);
    metal::Texture* texture = m_Device->GetTextures().Find(TexturesTestID(30))->texture.Get();
    const std::vector<uint32_t> level1 = ReadTextureLevel(m_Device->GetMTLDevice(), texture, 1);
    EXPECT_EQ(level1, (std::vector<uint32_t>{0, MetalTestPixel(200, 200, 200, 200), 0, MetalTestPixel(200, 200, 200, 200)}));
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), texture, 2)[0], MetalTestPixel(100, 100, 100, 100));
}

// A rectangle upload writes the level it names, converted as a full upload is (it used to write level 0 and skip
// the conversion of RGB24).
TEST_F(MetalTexturesTests, ARectangleUploadWritesItsLevelConverted)
{
    std::vector<uint8_t> chain;
    for (int level = 0; level < 4; ++level)
    {
        const std::vector<uint8_t> image = TexturesTestRGBImage(8 >> level, 8 >> level, level);
        chain.insert(chain.end(), image.begin(), image.end());
    }
    const GraphicsFormat rgb24 = GetGraphicsFormat(kTexturesTestRGB24, 0);
    m_Device->UploadTexture2D(TexturesTestID(9), 2, chain.data(), static_cast<int>(chain.size()), 8, 8, rgb24, 4, 0, 0);
    const uint8_t patch[] = {200, 201, 202, 210, 211, 212, 220, 221, 222, 230, 231, 232};
    m_Device->UploadTextureSubData2D(TexturesTestID(9), patch, sizeof(patch), 1, 1, 2, 2, 2, rgb24, 0);
    MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(9));
    ASSERT_NE(entry, nullptr);
    const std::vector<uint32_t> level1 = ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool patched = x >= 1 && x < 3 && y >= 2;
            const int i = ((y - 2) * 2 + (x - 1)) * 3;
            const uint32_t expected =
                patched ? MetalTestPixel(patch[i], patch[i + 1], patch[i + 2], 255)
                        : MetalTestPixel(static_cast<uint8_t>(16 * x + 1), static_cast<uint8_t>(16 * y + 1), 7, 255);
            ASSERT_EQ(level1[y * 4 + x], expected) << x << ", " << y;
        }
    const std::vector<uint32_t> level0 = ReadTextureLevel(m_Device->GetMTLDevice(), entry->texture.Get(), 0);
    EXPECT_EQ(level0[2 * 8 + 1], MetalTestPixel(16, 33, 7, 255)) << "level 0 keeps its texels";
}

TEST_F(MetalTexturesTests, UnknownOutOfRangeAndUnsupportedTexturesChangeNothing)
{
    const uint8_t rgba[16] = {};
    const GraphicsFormat rgba32 = GetGraphicsFormat(kTexturesTestRGBA32, 0);
    const GraphicsFormat rgbFloat = GetGraphicsFormat(TextureFormat{23}, 0);
    struct Case
    {
        const char* name;
        uint32_t id;
        GraphicsFormat format;
        std::string message; // empty: nothing logged
    };
    const Case cases[] = {
        {"delete of an unknown ID", 12, rgba32, ""},
        {"ID above the maximum", 0x100000, rgba32, "Resource ID out of range in GetResource: 1048576 (max is 1048575)"},
        // The error names the graphics format the caller gave, not the texture format it maps to.
        {"format the stand-in cannot sample", 13, rgbFloat,
         "Metal: the stand-in cannot sample graphics format " + std::to_string(rgbFloat)},
        {"graphics format the engine does not know", 15, 9999, "Metal: the stand-in cannot sample graphics format 9999"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        if (c.message.empty())
            m_Device->DeleteTexture(TexturesTestID(c.id));
        else
            m_Device->UploadTexture2D(TexturesTestID(c.id), 2, rgba, sizeof(rgba), 2, 2, c.format, 1, 0, 0);
        EXPECT_EQ(m_Device->GetTextures().Count(), 0u);
        if (c.message.empty())
            EXPECT_EQ(log.Text(), "");
        else
            EXPECT_TRUE(log.Contains(c.message.c_str())) << log.Text();
    }
    // Too few bytes for the level: reported, nothing read past the end.
    LogCapture log;
    m_Device->UploadTexture2D(TexturesTestID(14), 2, rgba, 8, 2, 2, GetGraphicsFormat(kTexturesTestRGBA32, 0), 1, 0, 0);
    EXPECT_TRUE(log.Contains("Metal: texture 14 has 8 bytes, too few for level 0 of slice 0")) << log.Text();
}

// Sizes the device cannot make are refused by name before the layer sees them: none is left registered.
TEST_F(MetalTexturesTests, TexturesOfNoPixelsOrBeyondTheDevicesLimitAreRefusedByName)
{
    const int limit = GetGraphicsCaps().maxTextureSize;
    const struct
    {
        int width;
        int height;
    } kSizes[] = {{0, 4}, {4, 0}, {-1, 4}, {limit + 1, 1}, {1, limit + 1}};
    const std::vector<uint8_t> bytes(64, 0);
    for (const auto& size : kSizes)
    {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        LogCapture log;
        m_Device->UploadTexture2D(TexturesTestID(20), 2, bytes.data(), static_cast<int>(bytes.size()), size.width, size.height,
                                  GetGraphicsFormat(kTexturesTestRGBA32, 0), 1, 0, 0);
        EXPECT_EQ(m_Device->GetTextures().Find(TexturesTestID(20)), nullptr);
        EXPECT_EQ(log.Text(), "Metal: cannot create a texture of " + std::to_string(size.width) + "x" +
                                  std::to_string(size.height) + ": each side must be from 1 to the device's limit of " +
                                  std::to_string(limit) + "\n");
    }
}

TEST(MetalTextureEntryPoolTests, BlocksOf255FillInTurnAndTakeFreedEntriesBackLastFreedFirst)
{
    MetalTextureEntryPool pool;
    std::vector<MetalTextureEntry*> entries;
    for (int i = 0; i < 258; ++i)
        entries.push_back(pool.Allocate());
    EXPECT_EQ(pool.FindBlock(entries[254]), 0);
    EXPECT_EQ(pool.FindBlock(entries[255]), 1) << "the 256th entry opens the second block";
    entries[7]->filter = 2;
    pool.Free(entries[7]);
    pool.Free(entries[256]);
    pool.Free(entries[257]);
    struct Step
    {
        const char* name;
        MetalTextureEntry* expected; // null: any entry of `block`
        int block;
    };
    // The first block has room again, but allocation stays with the block used last while it has some.
    const Step steps[] = {
        {"last freed of the second block", entries[257], 1},
        {"then the one freed before it", entries[256], 1},
        {"then a never-used entry of the second block", nullptr, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        MetalTextureEntry* entry = pool.Allocate();
        if (step.expected != nullptr)
            EXPECT_EQ(entry, step.expected);
        EXPECT_EQ(pool.FindBlock(entry), step.block);
    }
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.FreeCount(0), 1);
    EXPECT_EQ(pool.FreeCount(1), 251);
    for (int i = 0; i < 251; ++i)
        pool.Allocate();
    // The block used last is full: the first block with a free entry gives it, cleared.
    MetalTextureEntry* reused = pool.Allocate();
    EXPECT_EQ(reused, entries[7]);
    EXPECT_EQ(reused->filter, 0);
    EXPECT_EQ(pool.FreeCount(0), 0);
    EXPECT_EQ(pool.FindBlock(pool.Allocate()), 2) << "both full: a third block";
    EXPECT_EQ(pool.BlockCount(), 3);
}

class MetalTextureBindingsTests : public MetalDeviceTest
{
protected:
    void Upload(uint32_t id, int filter, int wrap, int aniso)
    {
        const uint8_t rgba[16] = {};
        m_Device->UploadTexture2D(TexturesTestID(id), 2, rgba, sizeof(rgba), 2, 2, GetGraphicsFormat(kTexturesTestRGBA32, 0), 1,
                                  0, 0);
        m_Device->SetTextureParams(TexturesTestID(id), 2, filter, wrap, wrap, wrap, aniso, 0.0f, 2);
    }
    MetalTextureBindings& Bindings() { return m_Device->GetTextureBindings(); }
    MetalTextureMap& Textures() { return m_Device->GetTextures(); }
};

// A shadow map's depth comparison reaches its sampler: "less or equal" in the usual depth is "greater or equal" in the
// device's reversed depth; mode 2 keeps the comparison the texture had and mode 1 drops it.
TEST_F(MetalTextureBindingsTests, ShadowSamplingModeMakesAComparisonSampler)
{
    struct ModeCase
    {
        int mode;
        metal::CompareFunction compare;
        const char* label;
    };
    const ModeCase cases[] = {{0, metal::CompareFunction::GreaterEqual, "Sampler_flt1_wrap111_compare"},
                              {2, metal::CompareFunction::GreaterEqual, "Sampler_flt1_wrap111_compare"},
                              {1, metal::CompareFunction::Never, "Sampler_flt1_wrap111"}};
    Upload(300, 1, 1, 0);
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        m_Device->SetTextureParams(TexturesTestID(300), 2, 1, 1, 1, 1, 0, 0.0f, c.mode);
        ASSERT_TRUE(Bindings().SetTexture(Textures(), 1, 0, 0, TexturesTestID(300)));
        const metal::SamplerDescriptor& descriptor = Bindings().SamplerAt(1, 0)->Descriptor();
        EXPECT_EQ(descriptor.compareFunction, c.compare);
        EXPECT_EQ(descriptor.minFilter, metal::SamplerMinMagFilter::Linear);
        EXPECT_EQ(descriptor.label, c.label);
    }
}

TEST_F(MetalTextureBindingsTests, BindingsFollowTheSamplerSettingsAndSendChangedRanges)
{
    // ID 0 binds nothing.
    EXPECT_FALSE(Bindings().SetTexture(Textures(), 2, 0, 0, TexturesTestID(0)));
    EXPECT_EQ(Bindings().TextureAt(2, 0), nullptr);
    // An unregistered ID binds the default texture with a point-filtered, clamped sampler.
    EXPECT_TRUE(Bindings().SetTexture(Textures(), 2, 0, 0, TexturesTestID(77)));
    ASSERT_NE(Bindings().TextureAt(2, 0), nullptr);
    EXPECT_EQ(Bindings().TextureAt(2, 0)->Label(), "Default texture");
    const metal::SamplerDescriptor& point = Bindings().SamplerAt(2, 0)->Descriptor();
    EXPECT_EQ(point.minFilter, metal::SamplerMinMagFilter::Nearest);
    EXPECT_EQ(point.sAddressMode, metal::SamplerAddressMode::ClampToEdge);
    EXPECT_EQ(point.label, "Sampler_flt0_wrap111");

    struct SamplerCase
    {
        int filter;
        int wrap;
        int aniso;
        metal::SamplerAddressMode address;
        uint32_t maxAnisotropy;
        metal::SamplerMipFilter mip;
    };
    const SamplerCase samplerCases[] = {
        {1, 0, 32, metal::SamplerAddressMode::Repeat, 16, metal::SamplerMipFilter::Nearest},
        {2, 2, 0, metal::SamplerAddressMode::MirrorRepeat, 1, metal::SamplerMipFilter::Linear},
        {0, 3, 4, metal::SamplerAddressMode::MirrorRepeat, 4, metal::SamplerMipFilter::Nearest}, // mirror once
    };
    uint32_t id = 100;
    for (const SamplerCase& c : samplerCases)
    {
        SCOPED_TRACE(::testing::Message() << "filter " << c.filter << ", wrap " << c.wrap << ", anisotropy " << c.aniso);
        Upload(++id, c.filter, c.wrap, c.aniso);
        ASSERT_TRUE(Bindings().SetTexture(Textures(), 1, 0, 0, TexturesTestID(id)));
        const metal::SamplerDescriptor& descriptor = Bindings().SamplerAt(1, 0)->Descriptor();
        EXPECT_EQ(descriptor.sAddressMode, c.address);
        EXPECT_EQ(descriptor.rAddressMode, c.address);
        EXPECT_EQ(descriptor.maxAnisotropy, c.maxAnisotropy);
        EXPECT_EQ(descriptor.mipFilter, c.mip);
    }

    // Same settings share a sampler; only the mip flag apart: two samplers.
    Upload(200, 1, 1, 0);
    Upload(201, 1, 1, 0);
    Bindings().SetTexture(Textures(), 2, 1, 1, TexturesTestID(200));
    Bindings().SetTexture(Textures(), 2, 2, 2, TexturesTestID(201));
    EXPECT_EQ(Bindings().SamplerAt(2, 1), Bindings().SamplerAt(2, 2));
    const size_t samplers = Bindings().SamplerCount();
    Textures().Find(TexturesTestID(201))->samplerFlags = 1;
    Bindings().SetTexture(Textures(), 2, 2, 2, TexturesTestID(201));
    EXPECT_NE(Bindings().SamplerAt(2, 1), Bindings().SamplerAt(2, 2));
    EXPECT_EQ(Bindings().SamplerCount(), samplers + 1);
}

TEST_F(MetalTextureBindingsTests, ChangedSlotsGoOutAsOneRangeAndResetBindingsSendNothing)
{
    Upload(300, 0, 0, 0);
    Upload(301, 1, 0, 0);
    Bindings().ResetBindings(0, 2);
    Bindings().SetTexture(Textures(), 2, 3, 3, TexturesTestID(300));
    Bindings().SetTexture(Textures(), 2, 7, 6, TexturesTestID(301));
    Bindings().ApplyStage(2, 2, nullptr, false, false);
    ASSERT_EQ(Bindings().LastCalls().size(), 2u);
    const MetalBindingCall& textures = Bindings().LastCalls()[0];
    EXPECT_FALSE(textures.sampler);
    EXPECT_EQ(textures.first, 3);
    EXPECT_EQ(textures.count, 5);
    EXPECT_TRUE(textures.range);
    EXPECT_TRUE(Bindings().LastCalls()[1].range) << "samplers 3..6 in one call";

    // The incremental ranges are empty after the apply; on a device that needs single calls a range of 4
    // samplers goes out as four calls.
    Bindings().ApplyStage(2, 2, nullptr, false, false);
    EXPECT_TRUE(Bindings().LastCalls().empty());
    Bindings().ApplyStage(2, 2, nullptr, true, true);
    ASSERT_EQ(Bindings().LastCalls().size(), 5u);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_FALSE(Bindings().LastCalls()[i].range);

    Bindings().ResetBindings(0, 2);
    Bindings().ApplyAllStages(nullptr, false);
    EXPECT_TRUE(Bindings().LastCalls().empty());
}
} // namespace

namespace
{
using MetalNativeTextureTests = MetalDeviceTest;

void UploadSolid(GfxDeviceMetal& device, uint32_t id, int size, uint8_t value)
{
    const std::vector<uint8_t> bytes(static_cast<size_t>(size * size * 4), value);
    device.UploadTexture2D(TexturesTestID(id), 2, bytes.data(), static_cast<int>(bytes.size()), size, size,
                           GetGraphicsFormat(kTexturesTestRGBA32, 0), 1, 0, 0);
}

TEST_F(MetalNativeTextureTests, AHandedOutTextureKeepsItsIdentityAndGetsSameShapeUploads)
{
    UploadSolid(*m_Device, 50, 2, 10);
    void* first = m_Device->GetNativeTexturePointer(TexturesTestID(50));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(50)), first);
    UploadSolid(*m_Device, 50, 2, 77);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(50)), first) << "same shape: the same texture";
    // The copy runs after the next render encoder.
    RenderSurfaceMetal* target = MakeColorTarget(2, 2);
    SetColorTarget(target);
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->EndCurrentRenderPass(true);
    m_Device->CommitCommandBuffer(2);
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), static_cast<metal::Texture*>(first), 0)[0],
              MetalTestPixel(77, 77, 77, 77));

    // Another shape: the message once, and the next pointer is the new texture.
    LogCapture log;
    UploadSolid(*m_Device, 50, 4, 5);
    UploadSolid(*m_Device, 50, 8, 6);
    const std::string message = "You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\n";
    const std::string text = log.Text();
    ASSERT_NE(text.find(message), std::string::npos) << text;
    EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "logged once";
    void* next = m_Device->GetNativeTexturePointer(TexturesTestID(50));
    EXPECT_NE(next, first);
    EXPECT_EQ(static_cast<metal::Texture*>(next)->Descriptor().width, 8u);
    // Tracked again: a same-shape upload keeps the new texture without the message.
    LogCapture again;
    UploadSolid(*m_Device, 50, 8, 7);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(50)), next);
    EXPECT_EQ(again.Text().find(message), std::string::npos) << again.Text();
    EXPECT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(51)), nullptr) << "no texture, no pointer";

    // An outside texture registered under an ID is the ID's texture until unregistered.
    m_Device->RegisterNativeTexture(TexturesTestID(52), next);
    EXPECT_EQ(m_Device->GetTextures().Find(TexturesTestID(52))->texture.Get(), next);
    m_Device->UnregisterNativeTexture(TexturesTestID(52));
    EXPECT_EQ(m_Device->GetTextures().Find(TexturesTestID(52)), nullptr);
}

// A handed-out volume re-uploaded in its shape gets the new contents of every depth plane of each level.
TEST_F(MetalNativeTextureTests, AHandedOutVolumeGetsEveryPlaneOfASameShapeUpload)
{
    const auto upload = [this](uint8_t base)
    {
        // 2 x 2 x 2, two levels: plane p of level 0 holds base + p in every byte; level 1's texel base + 9.
        std::vector<uint8_t> bytes;
        for (uint8_t plane = 0; plane < 2; ++plane)
            bytes.insert(bytes.end(), 16, static_cast<uint8_t>(base + plane));
        bytes.insert(bytes.end(), 4, static_cast<uint8_t>(base + 9));
        m_Device->UploadTexture3D(TexturesTestID(53), bytes.data(), static_cast<int>(bytes.size()), 2, 2, 2,
                                  GetGraphicsFormat(4, 0), 2, 0);
    };
    upload(10);
    auto* handedOut = static_cast<metal::Texture*>(m_Device->GetNativeTexturePointer(TexturesTestID(53)));
    ASSERT_NE(handedOut, nullptr);
    upload(40);
    ASSERT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(53)), handedOut);
    RenderSurfaceMetal* target = MakeColorTarget(2, 2);
    SetColorTarget(target);
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->EndCurrentRenderPass(true);
    m_Device->CommitCommandBuffer(2);
    for (uint32_t plane = 0; plane < 2; ++plane)
        EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), handedOut, 0, plane)[3],
                  MetalTestPixel(40 + plane, 40 + plane, 40 + plane, 40 + plane))
            << "plane " << plane;
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), handedOut, 1)[0], MetalTestPixel(49, 49, 49, 49));
}

std::vector<int> s_PluginUpdateEvents;
std::vector<uint8_t> s_PluginUpdatePixels;

TEST_F(MetalNativeTextureTests, APluginUpdateReportsTheTextureAndWritesOnlyPixelsItGives)
{
    UploadSolid(*m_Device, 60, 2, 9);
    s_PluginUpdateEvents.clear();
    const auto leaveNull = [](int event, void* data)
    {
        s_PluginUpdateEvents.push_back(event);
        const auto* params = static_cast<GfxPluginTextureUpdateParams*>(data);
        EXPECT_EQ(params->width, 2u);
        EXPECT_EQ(params->bytesPerPixel, 4u);
        EXPECT_EQ(params->format, kTexturesTestRGBA32);
    };
    m_Device->IssuePluginTextureUpdate(leaveNull, TexturesTestID(60), 0);
    EXPECT_EQ(s_PluginUpdateEvents, (std::vector<int>{7, 8}));
    metal::Texture* texture = m_Device->GetTextures().Find(TexturesTestID(60))->texture.Get();
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), texture, 0)[3], MetalTestPixel(9, 9, 9, 9)) << "unchanged";

    s_PluginUpdatePixels.assign(16, 200);
    const auto givePixels = [](int event, void* data)
    {
        if (event == 7)
            static_cast<GfxPluginTextureUpdateParams*>(data)->data = s_PluginUpdatePixels.data();
    };
    m_Device->IssuePluginTextureUpdate(givePixels, TexturesTestID(60), 0);
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), texture, 0)[3], MetalTestPixel(200, 200, 200, 200));
    s_PluginUpdateEvents.clear();
    m_Device->IssuePluginTextureUpdate(leaveNull, TexturesTestID(61), 0);
    EXPECT_TRUE(s_PluginUpdateEvents.empty()) << "no texture, no callback";
}

TEST_F(MetalNativeTextureTests, EntriesAreThePoolsInTheSharedTableAndAnIDAboveTheMaximumIsNeverRegistered)
{
    UploadSolid(*m_Device, 90, 2, 1);
    const MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(90));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetResourceIDTable().GetResource(90), entry);
    EXPECT_GE(GetMetalTextureEntryPool().FindBlock(entry), 0);
    metal::Texture* texture = entry->texture.Get();
    const size_t registered = m_Device->GetTextures().Count();
    struct Case
    {
        uint32_t id;
        bool registers;
    };
    const Case cases[] = {{0xFFFFF, true}, {0x100000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        LogCapture log;
        m_Device->RegisterNativeTexture(TexturesTestID(c.id), texture);
        EXPECT_EQ(m_Device->GetTextures().Count(), registered + (c.registers ? 1 : 0));
        EXPECT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(c.id)), c.registers ? texture : nullptr);
        EXPECT_EQ(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)"), !c.registers) << log.Text();
        m_Device->UnregisterNativeTexture(TexturesTestID(c.id));
        EXPECT_EQ(m_Device->GetTextures().Count(), registered);
    }
}

TEST_F(MetalNativeTextureTests, TheNativeMapHoldsItsTexturesAndKeepsAReplacedTableUntilTheEndOfTheNextFrame)
{
    TriggerEndOfFrameCallbacks(); // tables other tests replaced
    TriggerEndOfFrameCallbacks();
    MetalNativeTextureMap& map = GetMetalNativeTextureMap();
    UploadSolid(*m_Device, 100, 1, 3);
    metal::Texture* first = static_cast<metal::Texture*>(m_Device->GetNativeTexturePointer(TexturesTestID(100)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->RefCount(), 2) << "the entry's reference and the map's";
    const MetalNativeTextureMap::Table* old = map.GetCurrentTable();
    const int tablesBefore = GfxDoubleCacheDetail::LiveTableCount().load();
    // Hand out textures until the table is replaced (its size depends on what earlier tests left in it).
    for (uint32_t id = 101; id < 200 && map.GetCurrentTable() == old; ++id)
    {
        UploadSolid(*m_Device, id, 1, 3);
        ASSERT_NE(m_Device->GetNativeTexturePointer(TexturesTestID(id)), nullptr);
    }
    ASSERT_NE(map.GetCurrentTable(), old);
    EXPECT_EQ(GfxDoubleCacheDetail::LiveTableCount().load(), tablesBefore + 1) << "the old table waits for the next frame";
    EXPECT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(100)), first);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(MetalNativeTextureMap::LookupInTable(*old, TexturesTestID(100)), first) << "readable to the end of this frame";
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(GfxDoubleCacheDetail::LiveTableCount().load(), tablesBefore);

    // Deleting the ID takes it out of the map and drops the map's reference.
    metal::Ref<metal::Texture> kept = metal::Ref<metal::Texture>::Share(first);
    m_Device->DeleteTexture(TexturesTestID(100));
    EXPECT_EQ(map.TryGetLockFree(TexturesTestID(100)), nullptr);
    EXPECT_EQ(first->RefCount(), 1);
}

// Block textures: each family as the layer keeps it, read back through a shader that fetches texel (x, y) into pixel
// (x, y), against the engine's own decoders (installed as the texture code installs them).
const char* const kTexelFetchSource = R"(
#pragma korva_function vertex vert
void main()
{
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#pragma korva_function fragment frag
layout(set = 4, binding = 0) uniform texture2D image;
layout(set = 4, binding = 32) uniform sampler imageSampler;
layout(location = 0) out vec4 result;
void main() { result = texelFetch(sampler2D(image, imageSampler), ivec2(gl_FragCoord.xy), 0); }
)";

class MetalBlockTexturesTests : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        // Before the device: its capabilities report what the installed decoders decode.
        InstallTextureImageConversion();
        ASSERT_NO_FATAL_FAILURE(MetalDeviceTest::SetUp());
    }
    void TearDown() override
    {
        MetalDeviceTest::TearDown();
        RemoveTextureImageConversion();
    }

    /// Level 0 of `texture` drawn texel for texel into an RGBA8 target of its size: RGBA8 words, rows top first.
    std::vector<uint32_t> FetchTexels(metal::Texture* texture)
    {
        metal::Device& device = m_Device->GetMTLDevice();
        std::string error;
        metal::Ref<metal::Library> library =
            metal::NewLibraryWithSource(device, kTexelFetchSource, metal::CompileOptions(), &error);
        EXPECT_TRUE(library) << error;
        if (!library)
            return {};
        metal::RenderPipelineDescriptor pipelineDescriptor;
        pipelineDescriptor.vertexFunction = library->NewFunctionWithName("vert");
        pipelineDescriptor.fragmentFunction = library->NewFunctionWithName("frag");
        pipelineDescriptor.colorAttachments[0].pixelFormat = metal::PixelFormat::RGBA8Unorm;
        metal::Ref<metal::RenderPipelineState> pipeline = metal::NewRenderPipelineState(device, pipelineDescriptor, &error);
        EXPECT_TRUE(pipeline) << error;
        metal::TextureDescriptor targetDescriptor;
        targetDescriptor.width = texture->Descriptor().width;
        targetDescriptor.height = texture->Descriptor().height;
        metal::Ref<metal::Texture> target = device.NewTexture(targetDescriptor);
        metal::Ref<metal::SamplerState> sampler = device.NewSamplerState(metal::SamplerDescriptor());
        metal::Ref<metal::CommandQueue> queue = device.NewCommandQueue();
        metal::Ref<metal::CommandBuffer> buffer = queue->MakeCommandBuffer();
        metal::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = metal::LoadAction::Clear;
        metal::Ref<metal::RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        render->SetRenderPipelineState(pipeline.Get());
        render->SetFragmentTexture(texture, 0);
        render->SetFragmentSamplerState(sampler.Get(), 0);
        render->DrawPrimitives(metal::PrimitiveType::Triangle, 0, 3, 1);
        render->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        return ReadTextureLevel(device, target.Get(), 0);
    }
};

// An 8 x 8 ASTC block of a gradient (red across, green down, blue 60, opaque), made by the codec.
std::vector<uint8_t> ASTCGradientBlock()
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texels.insert(texels.end(), {static_cast<uint8_t>(x * 32), static_cast<uint8_t>(y * 32), 60, 255});
    astcenc_config config;
    astcenc_context* context = nullptr;
    std::vector<uint8_t> block(16);
    if (astcenc_config_init(ASTCENC_PRF_LDR, 8, 8, 1, ASTCENC_PRE_FASTEST, 0, &config) != ASTCENC_SUCCESS ||
        astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return {};
    void* slices[1] = {texels.data()};
    astcenc_image image{8, 8, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error result = astcenc_compress_image(context, &image, &identity, block.data(), block.size(), 0);
    astcenc_context_free(context);
    return result == ASTCENC_SUCCESS ? block : std::vector<uint8_t>{};
}

TEST_F(MetalBlockTexturesTests, PVRTCETC2AndASTCTexturesSampleAsTheEngineDecodesThem)
{
    std::mt19937 rng(81);
    const auto noise = [&rng](size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& byte : bytes)
            byte = static_cast<uint8_t>(rng());
        return bytes;
    };
    struct Case
    {
        const char* name;
        TextureFormat format;
        std::vector<uint8_t> blocks; // one 8 x 8 level
    };
    const Case cases[] = {
        {"PVRTC RGBA 4 bits per pixel: any bits are some colour", 33, noise(32)},
        {"ETC2 RGB: four blocks of any bits (every mode)", 45, noise(32)},
        {"ASTC 8 x 8: a gradient the codec encoded", 51, ASTCGradientBlock()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.blocks.empty());
        const GraphicsFormat format = GetGraphicsFormat(c.format, 0);
        EXPECT_TRUE(GetGraphicsCaps().IsFormatSupported(format, 0, 0)) << "the device takes the blocks as they are";
        LogCapture log;
        m_Device->UploadTexture2D(TexturesTestID(90), 2, c.blocks.data(), static_cast<int>(c.blocks.size()), 8, 8, format, 1, 0,
                                  0);
        EXPECT_EQ(log.Text(), "");
        const MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(90));
        ASSERT_TRUE(entry != nullptr && entry->texture);
        EXPECT_EQ(entry->texture->Descriptor().format, MetalCompressedPixelFormat(c.format, false)) << "the platform's format";
        std::vector<uint32_t> expected(64);
        ASSERT_TRUE(DecompressNativeTextureFormat(c.format, 4, 8, 8, c.blocks.data(), c.blocks.size(), 8, 8,
                                                  reinterpret_cast<uint8_t*>(expected.data())));
        const std::vector<uint32_t> pixels = FetchTexels(entry->texture.Get());
        ASSERT_EQ(pixels.size(), expected.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            EXPECT_EQ(pixels[i], expected[i]) << "texel " << i % 8 << ", " << i / 8;
    }
}

TEST_F(MetalBlockTexturesTests, BlockUploadsKeepTheLevelRuleAndTheirRowSizes)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        int size;
        int requestedLevels;
        uint32_t levels;
        MetalUploadSizes lastLevel; // the sizes the last level was written with
    };
    const Case cases[] = {
        {"PVRTC 2 bpp 256 x 256 with 9 levels: 5 (down to 16), rows and images given as 0", 30, 256, 9, 5, {0, 0}},
        {"PVRTC 4 bpp 8 x 8: 0 and 0 as well", 32, 8, 1, 1, {0, 0}},
        {"ETC2 16 x 16 with 5 levels: 3 (down to 4); the 4 x 4 level is one block row of 8 bytes", 45, 16, 5, 3, {8, 8}},
        {"ASTC 8 x 8 at 16 x 16: two blocks of 16 bytes a row", 51, 16, 1, 1, {32, 64}},
        {"BC1 (DXT1) 8 x 8, stored by the driver: two blocks a row", 10, 8, 1, 1, {16, 32}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GraphicsFormat format = GetGraphicsFormat(c.format, 0);
        size_t dataSize = 0;
        for (int level = 0; level < c.requestedLevels; ++level)
            dataSize += ComputeImageSize(std::max(c.size >> level, 1), std::max(c.size >> level, 1), format);
        const std::vector<uint8_t> data(dataSize, 0x33);
        LogCapture log;
        m_Device->UploadTexture2D(TexturesTestID(91), 2, data.data(), static_cast<int>(data.size()), c.size, c.size, format,
                                  c.requestedLevels, 0, 0);
        EXPECT_EQ(log.Text(), "");
        const MetalTextureEntry* entry = m_Device->GetTextures().Find(TexturesTestID(91));
        ASSERT_TRUE(entry != nullptr && entry->texture);
        EXPECT_EQ(entry->texture->Descriptor().mipmapLevelCount, c.levels);
        EXPECT_EQ(m_Device->GetTextures().LastUploadSizes().bytesPerRow, c.lastLevel.bytesPerRow);
        EXPECT_EQ(m_Device->GetTextures().LastUploadSizes().bytesPerImage, c.lastLevel.bytesPerImage);
    }
}

TEST_F(MetalBlockTexturesTests, CapabilitiesReportWhatTheLayerStoresOrDecodesAndNothingMore)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        bool supported;
    };
    const Case cases[] = {
        {"DXT1: BC1, which lavapipe samples", 10, true},
        {"BC7", 25, true},
        {"PVRTC: decoded by the engine's decoder", 30, true},
        {"ETC (ETC1)", 34, true},
        {"EAC R", 41, true},
        {"signed EAC R: no decoder anywhere", 42, false},
        {"signed EAC RG", 44, false},
        {"ETC2 RGBA8", 47, true},
        {"ASTC 12 x 12 (feature set 1): the codec", 59, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(c.format, 0), 0, 0), c.supported) << c.name;
}

TEST_F(MetalTexturesTests, AMultisampledTextureAndItsResolveTextureAreNamedAfterTheName)
{
    metal::Device& device = m_Device->GetMTLDevice();
    metal::TextureDescriptor descriptor;
    descriptor.width = descriptor.height = 8;
    descriptor.textureType = metal::TextureType::Type2DMultisample;
    descriptor.sampleCount = 4;
    metal::Ref<metal::Texture> samples = device.NewTexture(descriptor);
    descriptor.textureType = metal::TextureType::Type2D;
    descriptor.sampleCount = 1;
    metal::Ref<metal::Texture> resolved = device.NewTexture(descriptor);
    metal::Ref<metal::Texture> plain = device.NewTexture(descriptor);
    ASSERT_TRUE(samples && resolved && plain);
    // Registered the way a 4-sample render surface registers its texture and its resolve texture.
    m_Device->GetTextures().Register(TexturesTestID(70), samples);
    m_Device->GetTextures().SetResolvedTexture(TexturesTestID(70), resolved);
    m_Device->GetTextures().Register(TexturesTestID(71), plain);
    m_Device->SetTextureName(TexturesTestID(70), "Foo");
    m_Device->SetTextureName(TexturesTestID(71), "Bar");
    EXPECT_EQ(samples->Label(), "Foo MSAA");
    EXPECT_EQ(resolved->Label(), "Foo MSAA resolved");
    EXPECT_EQ(plain->Label(), "Bar") << "one sample: no suffix";
}

TEST_F(MetalNativeTextureTests, ANativeSurfaceGetsTheDescriptionAndASampleCountTheDeviceHas)
{
    // lavapipe offers 1 and 4 samples.
    struct Case
    {
        int asked;
        int samples;
    };
    const Case cases[] = {{3, 4}, {0, 1}, {1, 1}, {2, 4}, {4, 4}, {8, 4}, {-2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(MetalFitNativeSampleCount(m_Device->GetMTLDevice(), c.asked), c.samples) << c.asked << " samples asked";

    MetalNativeSurfaceDesc description;
    description.width = 64;
    description.height = 32;
    description.depth = 1;
    description.samples = 3;
    description.backBuffer = 1;
    RenderSurfaceBase* surface = m_Device->SetupNativeRenderSurface(nullptr, true, 2, TexturesTestID(80), description);
    ASSERT_NE(surface, nullptr);
    m_Surfaces.push_back(surface); // freed by the fixture
    EXPECT_EQ(surface->textureID.m_ID, 80u);
    EXPECT_EQ(surface->isColor, 1);
    EXPECT_EQ(surface->flags, 0u);
    EXPECT_EQ(surface->dimension, 2);
    EXPECT_EQ(surface->width, 64);
    EXPECT_EQ(surface->height, 32);
    EXPECT_EQ(surface->isBackBuffer, 1);
    EXPECT_EQ(surface->samples, 4);
    // A given surface is set up in place.
    description.samples = 0;
    description.backBuffer = 0;
    EXPECT_EQ(m_Device->SetupNativeRenderSurface(surface, true, 2, TexturesTestID(81), description), surface);
    EXPECT_EQ(surface->samples, 1);
    EXPECT_EQ(surface->textureID.m_ID, 81u);
    EXPECT_EQ(surface->isBackBuffer, 0);
}

class MetalNativeSurfaceProfileTests : public MetalDeviceTest
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.sampleCounts = {1, 2, 4};
        return profile;
    }
};

TEST_F(MetalNativeSurfaceProfileTests, ACountTheProfileOffersIsKept)
{
    EXPECT_EQ(MetalFitNativeSampleCount(m_Device->GetMTLDevice(), 2), 2);
    EXPECT_EQ(MetalFitNativeSampleCount(m_Device->GetMTLDevice(), 3), 4);
}
} // namespace

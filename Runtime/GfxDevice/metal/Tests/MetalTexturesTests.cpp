// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Math/Color.h"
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
    struct Case
    {
        const char* name;
        uint32_t id;
        TextureFormat format;
        const char* message; // null: nothing logged
    };
    const Case cases[] = {
        {"delete of an unknown ID", 12, kTexturesTestRGBA32, nullptr},
        {"ID above the maximum", 0x100000, kTexturesTestRGBA32,
         "Resource ID out of range in GetResource: 1048576 (max is 1048575)"},
        {"format the stand-in cannot sample", 13, 10, "Metal: the stand-in cannot sample texture format 10"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        if (c.message == nullptr)
            m_Device->DeleteTexture(TexturesTestID(c.id));
        else
            m_Device->UploadTexture2D(TexturesTestID(c.id), 2, rgba, sizeof(rgba), 2, 2, GetGraphicsFormat(c.format, 0), 1, 0, 0);
        EXPECT_EQ(m_Device->GetTextures().Count(), 0u);
        if (c.message == nullptr)
            EXPECT_EQ(log.Text(), "");
        else
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    // Too few bytes for the level: reported, nothing read past the end.
    LogCapture log;
    m_Device->UploadTexture2D(TexturesTestID(14), 2, rgba, 8, 2, 2, GetGraphicsFormat(kTexturesTestRGBA32, 0), 1, 0, 0);
    EXPECT_TRUE(log.Contains("Metal: texture 14 has 8 bytes, too few for level 0 of slice 0")) << log.Text();
}

class MetalTextureBindingsTests : public MetalDeviceTest
{
protected:
    void Upload(uint32_t id, int filter, int wrap, int aniso)
    {
        const uint8_t rgba[16] = {};
        m_Device->UploadTexture2D(TexturesTestID(id), 2, rgba, sizeof(rgba), 2, 2, GetGraphicsFormat(kTexturesTestRGBA32, 0), 1,
                                  0, 0);
        m_Device->SetTextureParams(TexturesTestID(id), 2, filter, wrap, wrap, wrap, aniso, 0.0f);
    }
    MetalTextureBindings& Bindings() { return m_Device->GetTextureBindings(); }
    MetalTextureMap& Textures() { return m_Device->GetTextures(); }
};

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
    EXPECT_EQ(m_Device->GetNativeTexturePointer(TexturesTestID(51)), nullptr) << "no texture, no pointer";

    // An outside texture registered under an ID is the ID's texture until unregistered.
    m_Device->RegisterNativeTexture(TexturesTestID(52), next);
    EXPECT_EQ(m_Device->GetTextures().Find(TexturesTestID(52))->texture.Get(), next);
    m_Device->UnregisterNativeTexture(TexturesTestID(52));
    EXPECT_EQ(m_Device->GetTextures().Find(TexturesTestID(52)), nullptr);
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
    m_Device->IssuePluginTextureUpdate(leaveNull, TexturesTestID(60));
    EXPECT_EQ(s_PluginUpdateEvents, (std::vector<int>{7, 8}));
    metal::Texture* texture = m_Device->GetTextures().Find(TexturesTestID(60))->texture.Get();
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), texture, 0)[3], MetalTestPixel(9, 9, 9, 9)) << "unchanged";

    s_PluginUpdatePixels.assign(16, 200);
    const auto givePixels = [](int event, void* data)
    {
        if (event == 7)
            static_cast<GfxPluginTextureUpdateParams*>(data)->data = s_PluginUpdatePixels.data();
    };
    m_Device->IssuePluginTextureUpdate(givePixels, TexturesTestID(60));
    EXPECT_EQ(ReadTextureLevel(m_Device->GetMTLDevice(), texture, 0)[3], MetalTestPixel(200, 200, 200, 200));
    s_PluginUpdateEvents.clear();
    m_Device->IssuePluginTextureUpdate(leaveNull, TexturesTestID(61));
    EXPECT_TRUE(s_PluginUpdateEvents.empty()) << "no texture, no callback";
}
} // namespace

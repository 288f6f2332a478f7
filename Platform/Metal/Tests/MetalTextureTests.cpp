// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
using namespace metal;

// A full-screen triangle whose fragments read fragment texture 2 through fragment sampler 1 at their own texel.
const char* const kTextureTestSource = R"(
#pragma korva_function vertex vert
void main()
{
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#pragma korva_function fragment frag
layout(set = 4, binding = 2) uniform texture2D image;
layout(set = 4, binding = 33) uniform sampler imageSampler;
layout(location = 0) out vec4 result;
void main() { result = texture(sampler2D(image, imageSampler), gl_FragCoord.xy / 4.0); }
)";

class MetalTextureTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kTextureTestSource));
        std::string error;
        m_Pipeline = NewRenderPipelineState(*m_Device, PipelineDescriptor("vert", "frag"), &error);
        ASSERT_TRUE(m_Pipeline) << error;
    }

    /// Draws `texture` through `sampler` into a 4 x 4 target and reads it back (RGBA8 words, rows top first).
    std::vector<uint32_t> DrawSampled(Texture* texture, SamplerState* sampler)
    {
        TextureDescriptor targetDescriptor;
        targetDescriptor.width = 4;
        targetDescriptor.height = 4;
        Ref<Texture> target = m_Device->NewTexture(targetDescriptor);
        Ref<Buffer> readback = m_Device->NewBuffer(4 * 4 * 4, StorageMode::Shared);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        render->SetRenderPipelineState(m_Pipeline.Get());
        render->SetFragmentTexture(texture, 2);
        render->SetFragmentSamplerState(sampler, 1);
        render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
        render->EndEncoding();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(target.Get(), 0, 0, readback.Get(), 0, 16);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        std::vector<uint32_t> pixels(16);
        std::memcpy(pixels.data(), readback->Contents(), 64);
        return pixels;
    }

    Ref<Texture> MakeTexture(PixelFormat format, uint32_t width, uint32_t height, uint32_t levels = 1)
    {
        TextureDescriptor descriptor;
        descriptor.format = format;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.mipmapLevelCount = levels;
        return m_Device->NewTexture(descriptor);
    }

    Ref<RenderPipelineState> m_Pipeline;
};

constexpr uint32_t TexturePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

TEST_F(MetalTextureTests, UploadedTexelsAreSampledWhereTheyLieForEachFormat)
{
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    ASSERT_TRUE(sampler);
    // Each texel of a 4 x 4 texture distinct: first value 16 x + 1, second 16 y + 2. Channels a format lacks read
    // as 0, alpha as 1; an alpha-only format reads its value as alpha.
    const auto first = [](uint32_t x) { return static_cast<uint8_t>(16 * x + 1); };
    const auto second = [](uint32_t y) { return static_cast<uint8_t>(16 * y + 2); };
    struct Case
    {
        PixelFormat format;
        size_t bytes;
    };
    const Case cases[] = {{PixelFormat::RGBA8Unorm, 4}, {PixelFormat::BGRA8Unorm, 4}, {PixelFormat::RG8Unorm, 2},
                          {PixelFormat::R8Unorm, 1},    {PixelFormat::A8Unorm, 1},    {PixelFormat::R16Unorm, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(c.format));
        std::vector<uint8_t> texels(4 * 4 * c.bytes, 0);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                uint8_t* texel = &texels[(y * 4 + x) * c.bytes];
                switch (c.format)
                {
                case PixelFormat::BGRA8Unorm:
                    texel[2] = first(x);
                    texel[1] = second(y);
                    texel[3] = 255;
                    break;
                case PixelFormat::R16Unorm:
                {
                    const uint16_t value = static_cast<uint16_t>(first(x) * 257); // exactly first(x) / 255
                    std::memcpy(texel, &value, 2);
                    break;
                }
                default:
                    texel[0] = first(x);
                    if (c.bytes > 1)
                        texel[1] = second(y);
                    if (c.bytes > 2)
                        texel[3] = 255;
                    break;
                }
            }
        Ref<Texture> texture = MakeTexture(c.format, 4, 4);
        ASSERT_TRUE(texture);
        texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, texels.data(), 4 * c.bytes);
        const std::vector<uint32_t> pixels = DrawSampled(texture.Get(), sampler.Get());
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                uint32_t expected =
                    TexturePixel(first(x), c.bytes > 1 && c.format != PixelFormat::R16Unorm ? second(y) : 0, 0, 255);
                if (c.format == PixelFormat::A8Unorm)
                    expected = TexturePixel(0, 0, 0, first(x));
                ASSERT_EQ(pixels[y * 4 + x], expected) << x << ", " << y;
            }
    }
}

// Texels of the extended-range formats from 10-bit codes (blue, green, red, alpha); a code n means (n - 384) / 510.
std::vector<uint8_t> ExtendedRangeTexels(PixelFormat format, const std::vector<std::array<uint32_t, 4>>& codes)
{
    const bool wide = format == PixelFormat::BGRA10_XR || format == PixelFormat::BGRA10_XR_sRGB;
    std::vector<uint8_t> texels;
    for (const std::array<uint32_t, 4>& texel : codes)
    {
        if (wide)
            for (uint32_t code : texel)
            {
                const auto channel = static_cast<uint16_t>(code << 6);
                texels.push_back(static_cast<uint8_t>(channel));
                texels.push_back(static_cast<uint8_t>(channel >> 8));
            }
        else
        {
            const uint32_t packed = texel[0] | texel[1] << 10 | texel[2] << 20;
            for (int i = 0; i < 4; ++i)
                texels.push_back(static_cast<uint8_t>(packed >> (8 * i)));
        }
    }
    return texels;
}

TEST_F(MetalTextureTests, ExtendedRangeFormatsKeepTheirTexelsThroughUploadSamplingRenderingAndReadback)
{
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    ASSERT_TRUE(sampler);
    // Texel 0: blue 0, green 64 / 255, red 1, alpha 1; texel 1: the range's ends and -0.5 (read as 0 by an RGBA8
    // target), alpha 128 / 255.
    const std::vector<std::array<uint32_t, 4>> uploaded = {{384, 512, 894, 894}, {0, 1023, 129, 640}};
    struct Case
    {
        PixelFormat format;
        size_t bytes;
        uint32_t sampled[2];             // as an RGBA8 target stores them
        std::array<uint32_t, 4> cleared; // codes after a clear to linear (red 0.5, green 1, blue 0, alpha 1)
    };
    const Case cases[] = {
        {PixelFormat::BGRA10_XR, 8, {TexturePixel(255, 64, 0, 255), TexturePixel(0, 255, 0, 128)}, {384, 894, 639, 894}},
        // Sampling decodes sRGB: 64 / 255 reads as 0.0513, 13 of 255. The clear's red 0.5 is stored as 0.7354.
        {PixelFormat::BGRA10_XR_sRGB, 8, {TexturePixel(255, 13, 0, 255), TexturePixel(0, 255, 0, 128)}, {384, 894, 759, 894}},
        {PixelFormat::BGR10_XR, 4, {TexturePixel(255, 64, 0, 255), TexturePixel(0, 255, 0, 255)}, {384, 894, 639, 894}},
        {PixelFormat::BGR10_XR_sRGB, 4, {TexturePixel(255, 13, 0, 255), TexturePixel(0, 255, 0, 255)}, {384, 894, 759, 894}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(c.format));
        ASSERT_EQ(BytesPerPixel(c.format), c.bytes);
        Ref<Texture> texture = MakeTexture(c.format, 2, 1);
        ASSERT_TRUE(texture);
        const std::vector<uint8_t> texels = ExtendedRangeTexels(c.format, uploaded);
        texture->ReplaceRegion({0, 0, 2, 1}, 0, 0, texels.data(), 2 * c.bytes);

        // Read back: the same bytes, behind 8 bytes the copy leaves alone.
        Ref<Buffer> readback = m_Device->NewBuffer(8 + texels.size(), StorageMode::Shared);
        std::memset(readback->Contents(), 0xEE, readback->Length());
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(texture.Get(), 0, 0, readback.Get(), 8, 2 * c.bytes);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        const auto* read = static_cast<const uint8_t*>(readback->Contents());
        EXPECT_EQ(read[7], 0xEE);
        EXPECT_EQ(std::vector<uint8_t>(read + 8, read + 8 + texels.size()), texels);

        const std::vector<uint32_t> pixels = DrawSampled(texture.Get(), sampler.Get());
        EXPECT_EQ(pixels[0], c.sampled[0]);
        EXPECT_EQ(pixels[3], c.sampled[1]);

        // Rendered into: a clear, read back as the format's codes.
        buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.colorAttachments[0].clearColor = {0.5, 1.0, 0.0, 1.0};
        buffer->MakeRenderCommandEncoder(pass)->EndEncoding();
        blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(texture.Get(), 0, 0, readback.Get(), 8, 2 * c.bytes);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        EXPECT_EQ(std::vector<uint8_t>(read + 8, read + 8 + texels.size()),
                  ExtendedRangeTexels(c.format, {c.cleared, c.cleared}));
    }
    // Their stored half floats are not copied into another layout's texture, and reach only CPU-visible buffers.
    Ref<Texture> wide = MakeTexture(PixelFormat::BGRA10_XR, 2, 1);
    Ref<Texture> half = MakeTexture(PixelFormat::RGBA16Float, 2, 1);
    Ref<Buffer> gpuOnly = m_Device->NewBuffer(64, StorageMode::Private);
    LogCapture log;
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyTextureToTexture(wide.Get(), 0, 0, {0, 0, 2, 1}, half.Get(), 0, 0, 0, 0);
    wide->SetLabel("wide");
    blit->CopyFromTexture(wide.Get(), 0, 0, gpuOnly.Get(), 0, 16);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_TRUE(log.Contains("differ in texel size or storage")) << log.Text();
    EXPECT_TRUE(log.Contains("CopyFromTexture: 'wide' has an extended-range format and is read only into shared buffers"))
        << log.Text();
}

TEST_F(MetalTextureTests, ARegionUploadWritesOnlyItsTexelsOfTheLevel)
{
    Ref<Texture> texture = MakeTexture(PixelFormat::RGBA8Unorm, 8, 8, 2);
    ASSERT_TRUE(texture);
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    texture->ReplaceRegion({0, 0, 4, 4}, 1, 0, white.data(), 16);
    // Rows 3 bytes wider than the region's: the source stride is honoured.
    const uint32_t blue[] = {TexturePixel(0, 0, 255, 255), TexturePixel(0, 0, 255, 255), 0, TexturePixel(0, 0, 255, 255),
                             TexturePixel(0, 0, 255, 255)};
    texture->ReplaceRegion({1, 2, 2, 2}, 1, 0, blue, 12);
    Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromTexture(texture.Get(), 0, 1, readback.Get(), 0, 16);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    const auto* pixels = static_cast<const uint32_t*>(readback->Contents());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            const bool inRegion = x >= 1 && x < 3 && y >= 2;
            EXPECT_EQ(pixels[y * 4 + x], inRegion ? TexturePixel(0, 0, 255, 255) : 0xFFFFFFFFu) << x << ", " << y;
        }
}

TEST_F(MetalTextureTests, UploadsOutsideTheTextureAndBadSamplersAreRefused)
{
    Ref<Texture> texture = MakeTexture(PixelFormat::RGBA8Unorm, 4, 4, 2);
    texture->SetLabel("Target");
    const std::vector<uint32_t> texels(32, 0);
    struct Case
    {
        Region region;
        uint32_t level;
        uint32_t slice;
        size_t bytesPerRow;
        const char* message;
    };
    const Case cases[] = {
        {{0, 0, 3, 3}, 1, 0, 16, "ReplaceRegion: region (0, 0, 3 x 3) outside level 1 of 'Target' (2 x 2)"},
        {{3, 0, 2, 1}, 0, 0, 16, "ReplaceRegion: region (3, 0, 2 x 1) outside level 0 of 'Target' (4 x 4)"},
        {{0, 0, 1, 1}, 2, 0, 16, "ReplaceRegion: level 2, slice 0 outside 'Target'"},
        {{0, 0, 1, 1}, 0, 1, 16, "ReplaceRegion: level 0, slice 1 outside 'Target'"},
        {{0, 0, 4, 1}, 0, 0, 12, "ReplaceRegion: 12 bytes per row for 4 pixels of 4 bytes"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        texture->ReplaceRegion(c.region, c.level, c.slice, texels.data(), c.bytesPerRow);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    LogCapture log;
    SamplerDescriptor descriptor;
    descriptor.maxAnisotropy = 17;
    EXPECT_FALSE(m_Device->NewSamplerState(descriptor));
    EXPECT_TRUE(log.Contains("NewSamplerState: anisotropy 17 outside 1..16")) << log.Text();
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalVulkan.h"
#include "Platform/Metal/Tests/MetalLayerTest.h"
#include "Platform/Metal/Tests/MetalTexelBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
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
#pragma korva_function fragment fragColour
layout(set = 1, binding = 0) readonly buffer Fill { vec4 colour; } fill;
layout(location = 0) out vec4 result;
void main() { result = fill.colour; }
#pragma korva_function fragment frag3D
layout(set = 4, binding = 2) uniform texture3D volume;
layout(set = 4, binding = 33) uniform sampler volumeSampler;
layout(location = 0) out vec4 result;
// The left half of the target reads the first of two depth planes, the right half the second.
void main()
{
    vec2 uv = gl_FragCoord.xy / 4.0;
    result = texture(sampler3D(volume, volumeSampler), vec3(uv, uv.x < 0.5 ? 0.25 : 0.75));
}
)";

// Fixture for the 2D, volume and format tests. GoogleTest builds a new fixture object for each
// test, so the pipeline and every texture made by the helpers belong to one test. The helpers work
// through m_Device and m_Queue, which the base class provides, so they can be called only after
// SetUp has succeeded.
class MetalTextureTests : public MetalLayerTest
{
protected:
    // Builds the default sampling pipeline. A fatal assertion leaves only the function it stands
    // in, so both calls are wrapped: without ASSERT_NO_FATAL_FAILURE a failed base set-up or
    // shader compile would fall through to the pipeline call below and use a device or library
    // that is not there.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kTextureTestSource));
        std::string error;
        m_Pipeline = NewRenderPipelineState(*m_Device, PipelineDescriptor("vert", "frag"), &error);
        ASSERT_TRUE(m_Pipeline) << error;
    }

    /// Draws `texture` through `sampler` into a 4 x 4 target and reads it back (RGBA8 words, rows top first).
    std::vector<uint32_t> DrawSampled(Texture* texture, SamplerState* sampler, RenderPipelineState* pipeline = nullptr)
    {
        // The target's format is left at the descriptor's default. Callers compare the result with
        // RGBA8 words, and the default pipeline is built without naming a format either, so the
        // two defaults have to stay the same 4-byte format.
        TextureDescriptor targetDescriptor;
        targetDescriptor.width = 4;
        targetDescriptor.height = 4;
        Ref<Texture> target = m_Device->NewTexture(targetDescriptor);
        // 16 texels of 4 bytes make 64 bytes, in shared storage so that the CPU can read
        // Contents() once the GPU is done.
        Ref<Buffer> readback = m_Device->NewBuffer(4 * 4 * 4, StorageMode::Shared);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        // A null pipeline means the fixture's own 2D one; a volume has to bring a pipeline whose
        // fragment function declares a texture3D.
        render->SetRenderPipelineState(pipeline != nullptr ? pipeline : m_Pipeline.Get());
        // Index 2 here and sampler index 1 below must match the shaders, which declare the texture
        // at binding 2 and the sampler at binding 33 of set 4.
        render->SetFragmentTexture(texture, 2);
        render->SetFragmentSamplerState(sampler, 1);
        // No vertex buffer is bound: indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and
        // (-1, 3), a triangle that covers the whole target. Fragment centres divided by 4 fall on
        // texel centres of a 4-wide texture, for example 0.5 / 4 = 0.125 for texel 0, so pixel (x,
        // y) reads texel (x, y) without mixing neighbours.
        render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
        // The render encoder is ended before the blit encoder is opened on the same command
        // buffer, and the copy is encoded after the draw so that it reads the finished target.
        render->EndEncoding();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(target.Get(), 0, 0, readback.Get(), 0, 16);
        blit->EndEncoding();
        buffer->Commit();
        // Contents() holds the copied texels only after the GPU has finished; reading before this
        // wait would race with the copy.
        buffer->WaitUntilCompleted();
        std::vector<uint32_t> pixels(16);
        std::memcpy(pixels.data(), readback->Contents(), 64);
        return pixels;
    }

    // Makes a 2D texture with the given number of levels. The result is null when the device
    // refuses the descriptor, for instance a block format without a decoder, so callers check it
    // before use or test for that refusal.
    Ref<Texture> MakeTexture(PixelFormat format, uint32_t width, uint32_t height, uint32_t levels = 1)
    {
        TextureDescriptor descriptor;
        descriptor.format = format;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.mipmapLevelCount = levels;
        return m_Device->NewTexture(descriptor);
    }

    /// A 4 x 4 texture of `format` holding `texel` everywhere (of the format's size, which it must sample or decode).
    Ref<Texture> MakeUniformTexture(PixelFormat format, const std::vector<uint8_t>& texel)
    {
        // These are EXPECT checks because ASSERT macros return without a value and cannot be used
        // in a function that returns one. A block format fails the size check, since its
        // BytesPerPixel is 0.
        EXPECT_EQ(texel.size(), BytesPerPixel(format));
        EXPECT_TRUE(m_Device->SupportsTextureFormat(format));
        Ref<Texture> texture = MakeTexture(format, 4, 4);
        // A refused texture skips the upload and goes back as null, for the caller's ASSERT_TRUE
        // to stop on. The temporary vector of 16 texels lives until the end of the call, which is
        // as long as its pointer is needed; the row stride is four texels, for example 8 bytes for
        // a 2-byte format.
        if (texture)
            texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, MetalRepeatedTexel(texel, 16).data(), 4 * texel.size());
        return texture;
    }

    /// A 3D RGBA8 texture of `edge` x `edge` x 2 with two levels.
    Ref<Texture> MakeVolume(uint32_t edge)
    {
        // Both depth and edge halve at level 1: an edge of 4 gives 4 x 4 x 2 and then 2 x 2 x 1.
        // Plane 1 therefore exists at level 0 and not at level 1, which the refusal tests depend
        // on.
        TextureDescriptor descriptor;
        descriptor.textureType = TextureType::Type3D;
        descriptor.width = edge;
        descriptor.height = edge;
        descriptor.depth = 2;
        descriptor.mipmapLevelCount = 2;
        return m_Device->NewTexture(descriptor);
    }

    // Vertex function "vert" with fragment function "frag", made anew in SetUp; DrawSampled falls
    // back to it when no pipeline is passed.
    Ref<RenderPipelineState> m_Pipeline;
};

// Packs a colour as an RGBA8 texel reads when loaded as a 32-bit word on a little-endian machine:
// red in the lowest byte, alpha in the highest. Opaque blue (0, 0, 255, 255) becomes 0xFFFF0000.
constexpr uint32_t TexturePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Each channel is widened to uint32_t before its shift; a uint8_t would be promoted to a
    // signed int, which 255 << 24 does not fit.
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// Uploads a texture with a different value in each texel, draws it one to one and compares each
// pixel, so that swapped channels, swapped axes or a wrong row stride show up as a wrong value at
// a known place.
TEST_F(MetalTextureTests, UploadedTexelsAreSampledWhereTheyLieForEachFormat)
{
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    ASSERT_TRUE(sampler);
    // Each texel of a 4 x 4 texture distinct: first value 16 x + 1, second 16 y + 2. Channels a format lacks read
    // as 0, alpha as 1; an alpha-only format reads its value as alpha.
    const auto first = [](uint32_t x) { return static_cast<uint8_t>(16 * x + 1); };
    // The columns give 1, 17, 33, 49 and the rows 2, 18, 34, 50. The two sets share no value, so a
    // red and green mix-up cannot pass by chance, and none comes near the 8-bit limit.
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
                // In memory this format is blue, green, red, alpha, so red goes to byte 2. Byte 0
                // keeps the zero it was filled with, and the shader must still see red first.
                case PixelFormat::BGRA8Unorm:
                    texel[2] = first(x);
                    texel[1] = second(y);
                    texel[3] = 255;
                    break;
                case PixelFormat::R16Unorm:
                {
                    // For x = 1 the value is 17 * 257 = 4369, and 4369 / 65535 equals 17 / 255, so
                    // the 8-bit target stores 17 again without a rounding error.
                    const uint16_t value = static_cast<uint16_t>(first(x) * 257); // exactly first(x) / 255
                    std::memcpy(texel, &value, 2);
                    break;
                }
                // Covers RGBA8, RG8, R8 and A8 by their size: byte 0 holds the first value, green
                // exists from two bytes on, and alpha is set only for the 4-byte format. Blue
                // stays 0.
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
                // The byte count alone does not tell whether there is a green channel: R16Unorm
                // has two bytes but a single channel, so it is excluded by name and expects 0.
                uint32_t expected =
                    TexturePixel(first(x), c.bytes > 1 && c.format != PixelFormat::R16Unorm ? second(y) : 0, 0, 255);
                if (c.format == PixelFormat::A8Unorm)
                    expected = TexturePixel(0, 0, 0, first(x));
                // The first wrong pixel ends the whole test, later formats included, so one wrong
                // layout does not print a failure per pixel.
                ASSERT_EQ(pixels[y * 4 + x], expected) << x << ", " << y;
            }
    }
}

// Fills a whole texture with one known texel per format and checks all 16 drawn pixels. Position
// is not tested here; what matters is how the bits are split into channels and how the values
// round to 8 bits.
TEST_F(MetalTextureTests, FloatAndPackedFormatsSampleTheirChannelsInTheirOrder)
{
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    ASSERT_TRUE(sampler);
    // One texel value over the whole texture; values chosen to land off the halfway points of the 8-bit target.
    const auto half = [](uint16_t bits) {
        // Stores the low byte first, as the half float lies in memory: 0x3400 becomes the bytes
        // 0x00, 0x34.
        return std::vector<uint8_t>{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)};
    };
    // Copies a value's bytes in the width of its type. The packed 16-bit cases cast to uint16_t
    // for this reason: a plain int expression would give four bytes and fail the size check in
    // MakeUniformTexture.
    const auto word = [](auto value)
    {
        std::vector<uint8_t> bytes(sizeof(value));
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes;
    };
    const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        PixelFormat format;
        std::vector<uint8_t> texel;
        uint32_t expected;
    };
    // Expected values are the channel times 255, rounded: 0.25 gives 63.75 and so 64, 0.75 gives
    // 191.25 and so 191, and 10 of 31 gives 82.26 and so 82. For RGB9E5 a channel is mantissa /
    // 512 * 2^(exponent - 15), so 192 at exponent 16 is 0.375 * 2 = 0.75.
    const Case cases[] = {
        {PixelFormat::R16Float, half(0x3400), TexturePixel(64, 0, 0, 255)},                        // 0.25
        {PixelFormat::RG16Float, join(half(0x3400), half(0x3A00)), TexturePixel(64, 191, 0, 255)}, // 0.25, 0.75
        {PixelFormat::R32Float, word(0.25f), TexturePixel(64, 0, 0, 255)},
        {PixelFormat::RG32Float, join(word(0.25f), word(0.75f)), TexturePixel(64, 191, 0, 255)},
        // Red 31 of 31, green 21 of 63, blue 10 of 31.
        {PixelFormat::B5G6R5Unorm, word(static_cast<uint16_t>(31 << 11 | 21 << 5 | 10)), TexturePixel(255, 85, 82, 255)},
        // Red 15, green 5, blue 0, alpha 10 (of 15).
        {PixelFormat::ABGR4Unorm, word(static_cast<uint16_t>(0xF50A)), TexturePixel(255, 85, 0, 170)},
        // Mantissas 256, 192, 64 at exponent 16: 1.0, 0.75, 0.25.
        {PixelFormat::RGB9E5Float, word(256u | 192u << 9 | 64u << 18 | 16u << 27), TexturePixel(255, 191, 64, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(c.format));
        Ref<Texture> texture = MakeUniformTexture(c.format, c.texel);
        ASSERT_TRUE(texture);
        EXPECT_EQ(DrawSampled(texture.Get(), sampler.Get()), std::vector<uint32_t>(16, c.expected));
    }
}

// Each format keeps the bits uploaded into it (read back through a blit copy in the platform's layout, widened storage
// narrowed again), samples its channels in their order, and clears to a colour it holds exactly. Integer formats are
// read back only: shaders read them as integers.
TEST_F(MetalTextureTests, PackedSixteenBitIntegerAndSrgbFormatsKeepTheirBitsAndChannels)
{
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    ASSERT_TRUE(sampler);
    // The width of each argument decides how many bytes it adds: a literal with the suffix u adds
    // four, a uint16_t two and a uint8_t one. Dropping such a type changes the texel's size.
    const auto bytes = [](auto... values) { return MetalTexelBytes(values...); };
    struct Case
    {
        PixelFormat format;
        std::vector<uint8_t> texel;
        // False for the integer formats, whose cases leave `expected` at an unused 0: the test's
        // fragment shader declares a floating-point texture and cannot read them.
        bool sampled;
        uint32_t expected; // the sampled texel in the RGBA8 target
        ClearColor clear;
        std::vector<uint8_t> cleared; // the texel bits after the clear
    };
    // Values are picked to survive rounding. 341 of 1023 is exactly a third and reads as 85; 0.2
    // and 0.6 of 65535 are exactly 13107 and 39321. The clear to 4000000000 lies above the largest
    // signed 32-bit integer, so a conversion through a signed type would show.
    const Case cases[] = {
        // Red 31, green 10, blue 5 (of 31), alpha 0; cleared to red 1, green 0, blue 1, alpha 1.
        {PixelFormat::A1BGR5Unorm,
         bytes(static_cast<uint16_t>(31 << 11 | 10 << 6 | 5 << 1 | 0)),
         true,
         TexturePixel(255, 82, 41, 0),
         {1.0, 0.0, 1.0, 1.0},
         bytes(static_cast<uint16_t>(31 << 11 | 31 << 1 | 1))},
        // Red 1023, green 341, blue 682 (of 1023), alpha 1 (of 3); cleared to 1, 0, 2/3, 1/3.
        {PixelFormat::RGB10A2Unorm,
         bytes(1023u | 341u << 10 | 682u << 20 | 1u << 30),
         true,
         TexturePixel(255, 85, 170, 85),
         {1.0, 0.0, 682.0 / 1023.0, 1.0 / 3.0},
         bytes(1023u | 682u << 20 | 1u << 30)},
        // Red 1.0 (exponent 15), green 0.75 (exponent 14, mantissa 32 of 64), blue 0.25 (exponent 13); no alpha.
        {PixelFormat::RG11B10Float,
         bytes(15u << 6 | (14u << 6 | 32u) << 11 | 13u << 5 << 22),
         true,
         TexturePixel(255, 191, 64, 255),
         {0.25, 1.0, 0.75, 0.0},
         bytes(13u << 6 | 15u << 6 << 11 | (14u << 5 | 16u) << 22)},
        {PixelFormat::RGBA16Unorm,
         bytes(uint16_t{65535}, uint16_t{21845}, uint16_t{43690}, uint16_t{0}),
         true,
         TexturePixel(255, 85, 170, 0),
         {0.0, 1.0, 0.2, 1.0},
         bytes(uint16_t{0}, uint16_t{65535}, uint16_t{13107}, uint16_t{65535})},
        {PixelFormat::RG16Unorm,
         bytes(uint16_t{13107}, uint16_t{65535}),
         true,
         TexturePixel(51, 255, 0, 255),
         {0.6, 0.0, 0.0, 0.0},
         bytes(uint16_t{39321}, uint16_t{0})},
        {PixelFormat::R32Uint, bytes(0xDEADBEEFu), false, 0, {4000000000.0, 0.0, 0.0, 0.0}, bytes(4000000000u)},
        {PixelFormat::RG32Uint, bytes(7u, 0xFFFFFFFFu), false, 0, {1.0, 2.0, 0.0, 0.0}, bytes(1u, 2u)},
        {PixelFormat::RGBA32Uint, bytes(1u, 2u, 3u, 0x80000000u), false, 0, {5.0, 6.0, 7.0, 8.0}, bytes(5u, 6u, 7u, 8u)},
        // Clear values beyond 16 bits clamp to 65535.
        {PixelFormat::RGBA16Uint,
         bytes(uint16_t{1}, uint16_t{65535}, uint16_t{256}, uint16_t{9}),
         false,
         0,
         {3.0, 70000.0, 0.0, 65535.0},
         bytes(uint16_t{3}, uint16_t{65535}, uint16_t{0}, uint16_t{65535})},
        // sRGB 225 and 109 are linear 192.0 and 39.0 of 255; the missing channels read 0, alpha 1.
        {PixelFormat::R8Unorm_sRGB,
         bytes(uint8_t{225}),
         true,
         TexturePixel(192, 0, 0, 255),
         {1.0, 0.0, 0.0, 0.0},
         bytes(uint8_t{255})},
        {PixelFormat::RG8Unorm_sRGB,
         bytes(uint8_t{225}, uint8_t{109}),
         true,
         TexturePixel(192, 39, 0, 255),
         {0.0, 1.0, 0.0, 0.0},
         bytes(uint8_t{0}, uint8_t{255})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(c.format));
        Ref<Texture> texture = MakeUniformTexture(c.format, c.texel);
        ASSERT_TRUE(texture);
        const std::vector<uint8_t> texels = MetalRepeatedTexel(c.texel, 16);
        // Copies level 0 into a fresh shared buffer and returns its bytes. It submits its own
        // command buffer and waits, so it can be called again after the clear to see the new
        // contents. The bytes are copied into a vector because the buffer is released when the
        // lambda returns.
        const auto readBack = [&]
        {
            Ref<Buffer> readback = m_Device->NewBuffer(texels.size(), StorageMode::Shared);
            Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
            Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
            // Rows are packed tight, four texels each, so the buffer can be compared directly with
            // the repeated texel.
            blit->CopyFromTexture(texture.Get(), 0, 0, readback.Get(), 0, 4 * c.texel.size());
            blit->EndEncoding();
            buffer->Commit();
            buffer->WaitUntilCompleted();
            const auto* first = static_cast<const uint8_t*>(readback->Contents());
            return std::vector<uint8_t>(first, first + texels.size());
        };
        // Checked before any pass writes to the texture, so a difference here comes from the
        // upload or the copy and not from rendering.
        EXPECT_EQ(readBack(), texels);
        if (c.sampled)
            EXPECT_EQ(DrawSampled(texture.Get(), sampler.Get()), std::vector<uint32_t>(16, c.expected));
        // The clear comes last because it overwrites the uploaded texels that the two checks above
        // need. The pass holds no draw: its load action alone writes the texture once the encoder
        // is ended and the buffer committed.
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.colorAttachments[0].clearColor = c.clear;
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        ASSERT_TRUE(render);
        render->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        EXPECT_EQ(readBack(), MetalRepeatedTexel(c.cleared, 16));
    }
}

// GBGR422 blocks hold two texels sharing red and blue: decoded on upload, a level of odd width ending in a whole block.
// Regions start on blocks; the blocks are not read back.
TEST_F(MetalTextureTests, GBGR422BlocksAreDecodedIntoTexelsSharingRedAndBlue)
{
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    ASSERT_TRUE(sampler);
    ASSERT_TRUE(m_Device->SupportsTextureFormat(PixelFormat::GBGR422));
    EXPECT_TRUE(IsCompressedFormat(PixelFormat::GBGR422));
    // A texel has no byte size of its own in a block format, hence 0. The level size below counts
    // blocks: a width of 3 needs two blocks of 4 bytes, and two such rows make 16.
    EXPECT_EQ(BytesPerPixel(PixelFormat::GBGR422), 0u);
    EXPECT_EQ(LevelByteSize(PixelFormat::GBGR422, 3, 2), 16u);
    // Row y, block b: greens 10 y + 4 b + 1 and + 2, blue 100 + b, red 200 + y.
    std::vector<uint8_t> blocks;
    // Each block is four bytes in the order first green, blue, second green, red. For y = 1 and b
    // = 1 they are 15, 101, 16, 201.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t b = 0; b < 2; ++b)
            blocks.insert(blocks.end(), {static_cast<uint8_t>(10 * y + 4 * b + 1), static_cast<uint8_t>(100 + b),
                                         static_cast<uint8_t>(10 * y + 4 * b + 2), static_cast<uint8_t>(200 + y)});
    Ref<Texture> texture = MakeTexture(PixelFormat::GBGR422, 4, 4, 2);
    ASSERT_TRUE(texture);
    // The stride counts block bytes and not texels: two blocks of 4 bytes cover a row of four
    // texels.
    texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, blocks.data(), 8);
    std::vector<uint32_t> expected;
    // Texels 2 k and 2 k + 1 come from block k and differ in green only. For x = 3 and y = 1: red
    // 201, green 10 + 4 + 1 + 1 = 16, blue 101, which is the second green of block 1.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            expected.push_back(TexturePixel(static_cast<uint8_t>(200 + y), static_cast<uint8_t>(10 * y + 4 * (x / 2) + 1 + x % 2),
                                            static_cast<uint8_t>(100 + x / 2), 255));
    EXPECT_EQ(DrawSampled(texture.Get(), sampler.Get()), expected);
    // A 3-texel region of level 1 (2 x 2) is refused off the block; level 1 takes its one block a row.
    {
        // Blocks are two texels wide, so a region starting at x = 1 begins inside one and is
        // refused with a message. The braces end this capture before the next one starts.
        LogCapture log;
        texture->ReplaceRegion({1, 0, 1, 2}, 1, 0, blocks.data(), 4);
        EXPECT_TRUE(log.Contains("is not on 2 x 1 block boundaries")) << log.Text();
    }
    Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    LogCapture log;
    // The copy is refused while it is being encoded, so the message can be checked before the
    // commit. The command buffer is still ended, committed and waited for, to show that it
    // completes without the copy.
    blit->CopyFromTexture(texture.Get(), 0, 0, readback.Get(), 0, 8);
    EXPECT_TRUE(log.Contains("is block-compressed")) << log.Text();
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
}

// The driver renders into neither format: passes render into a stand-in holding the values and pack it into the
// texture's bits when they store. Three passes over a 4 x 4 texture: a clear; a load and a draw into the left half;
// a load and an additive draw over the whole. Each leaves the packed bits the format's rounding gives.
TEST_F(MetalTextureTests, PassesIntoFormatsTheDriverCannotRenderLeaveThePackedBits)
{
    // Packs the shared-exponent word: red in the lowest 9 bits, then green, blue and the 5-bit
    // exponent on top. A channel's value is its mantissa * 2^(exponent - 24), so 256 at exponent
    // 16 is 1.0.
    const auto rgb9e5 = [](uint32_t r, uint32_t g, uint32_t b, uint32_t exponent)
    { return r | g << 9 | b << 18 | exponent << 27; };
    // Packs four 4-bit steps with red in the highest bits and alpha in the lowest, so abgr4(5, 9,
    // 15, 1) is 0x59F1.
    const auto abgr4 = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r << 12 | g << 8 | b << 4 | a; };
    struct Case
    {
        PixelFormat format;
        ClearColor clear;
        std::array<float, 4> drawn;
        std::array<float, 4> added;
        uint32_t cleared;   // every texel after the clear
        uint32_t drawnLeft; // the left half after the draw (the right half keeps `cleared`)
        uint32_t addedLeft; // after the additive draw
        uint32_t addedRight;
    };
    // After the additive pass the left half of the first case holds 0.25, 3.5, 0.25, which is 32,
    // 448, 32 at 1 / 128 per step; the right half holds 1.25, 1.0, 0.375, or 320, 256, 96 at 1 /
    // 256. In the second case green stays at 15 on the left, since 1.0 + 0.2 is clamped to 1.
    const Case cases[] = {
        // (1, 0.5, 0.25): mantissas 256, 128, 64 at exponent 16; the draw (0, 3, 0.125) takes exponent 17. Clear alpha
        // is ignored: the format has none.
        {PixelFormat::RGB9E5Float,
         {1.0, 0.5, 0.25, 0.0},
         {0.0f, 3.0f, 0.125f, 1.0f},
         {0.25f, 0.5f, 0.125f, 0.0f},
         rgb9e5(256, 128, 64, 16),
         rgb9e5(0, 384, 16, 17),
         rgb9e5(32, 448, 32, 17),
         rgb9e5(320, 256, 96, 16)},
        // 4-bit channels round to nearest: 0.35, 0.62, 0.97, 0.04 are 5.25, 9.3, 14.55, 0.6 steps of 15.
        {PixelFormat::ABGR4Unorm,
         {0.35, 0.62, 0.97, 0.04},
         {0.0f, 1.0f, 0.2f, 0.8f},
         {0.2f, 0.2f, 0.0f, 0.2f},
         abgr4(5, 9, 15, 1),
         abgr4(0, 15, 3, 12),
         abgr4(3, 15, 3, 15),
         abgr4(8, 12, 15, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(c.format));
        Ref<Texture> target = MakeTexture(c.format, 4, 4);
        ASSERT_TRUE(target);
        std::string error;
        // The pipeline's colour format is set to the texture's own format, as it has to match the
        // attachment it draws into, even though the driver cannot render into that format. The
        // additive descriptor is copied after this, so both share it.
        RenderPipelineDescriptor opaque = PipelineDescriptor("vert", "fragColour");
        opaque.colorAttachments[0].pixelFormat = c.format;
        RenderPipelineDescriptor additive = opaque;
        // Only the destination factors are set. The sums expected below also rest on the default
        // source factor being One and the default blend operation being an addition.
        additive.colorAttachments[0].blendingEnabled = true;
        additive.colorAttachments[0].destinationRGBBlendFactor = BlendFactor::One;
        additive.colorAttachments[0].destinationAlphaBlendFactor = BlendFactor::One;
        Ref<RenderPipelineState> opaquePipeline = NewRenderPipelineState(*m_Device, opaque, &error);
        ASSERT_TRUE(opaquePipeline) << error;
        Ref<RenderPipelineState> additivePipeline = NewRenderPipelineState(*m_Device, additive, &error);
        ASSERT_TRUE(additivePipeline) << error;
        // One pass of `load`, drawing `colour` with `pipeline` (none: no draw) into the scissored columns.
        const auto pass =
            [&](LoadAction load, RenderPipelineState* pipeline, const std::array<float, 4>& colour, uint32_t columns)
        {
            // The colour's four floats are the 16 bytes of the shader's Fill block. The buffer is
            // a local of the lambda, so it stays alive until the texels have been read back. A
            // pass without a draw gets a zero colour that nothing reads.
            Ref<Buffer> fill = m_Device->NewBufferWithBytes(colour.data(), sizeof(colour), StorageMode::Shared);
            Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
            RenderPassDescriptor descriptor;
            descriptor.colorAttachments[0].texture = target;
            descriptor.colorAttachments[0].loadAction = load;
            descriptor.colorAttachments[0].clearColor = c.clear;
            Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(descriptor);
            EXPECT_TRUE(render);
            // A lambda that returns a value cannot use ASSERT, so a refused encoder returns an
            // empty vector, which then fails the caller's comparison with 16 texels.
            if (!render)
                return std::vector<uint32_t>();
            if (pipeline != nullptr)
            {
                render->SetRenderPipelineState(pipeline);
                render->SetFragmentBuffer(fill.Get(), 0, 0, 0);
                // The scissor limits the draw and not the load action: with two columns the right
                // half keeps what was loaded, which shows that the pass really brought the old
                // texels in.
                render->SetScissorRect({0, 0, columns, 4});
                render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
            }
            render->EndEncoding();
            std::vector<uint32_t> texels;
            // This format has 2-byte texels, so they are read as 16-bit values and widened, which
            // lets both formats be compared as 32-bit words. The command buffer goes to ReadBack
            // with its encoder ended but not yet committed.
            if (c.format == PixelFormat::ABGR4Unorm)
                for (const uint16_t texel : ReadBack<uint16_t>(*buffer, target.Get()))
                    texels.push_back(texel);
            else
                texels = ReadBack<uint32_t>(*buffer, target.Get());
            return texels;
        };
        // Builds the 16 texels row by row, with columns 0 and 1 holding `left` and columns 2 and 3
        // holding `right`.
        const auto halves = [](uint32_t left, uint32_t right)
        {
            std::vector<uint32_t> texels;
            for (int y = 0; y < 4; ++y)
                texels.insert(texels.end(), {left, left, right, right});
            return texels;
        };
        // The three calls depend on their order: each Load pass starts from the packed bits the
        // one before it stored. A failure in the first line therefore usually brings failures in
        // the next two.
        EXPECT_EQ(pass(LoadAction::Clear, nullptr, {}, 0), std::vector<uint32_t>(16, c.cleared));
        EXPECT_EQ(pass(LoadAction::Load, opaquePipeline.Get(), c.drawn, 2), halves(c.drawnLeft, c.cleared));
        EXPECT_EQ(pass(LoadAction::Load, additivePipeline.Get(), c.added, 4), halves(c.addedLeft, c.addedRight));
    }
}

// What neither the driver nor a stand-in renders is refused with a reason: multisampled textures of the packed
// formats, and passes into formats without a stand-in.
TEST_F(MetalTextureTests, PassesAndTexturesThatNoStandInServesAreRefused)
{
    TextureDescriptor multisampled;
    multisampled.textureType = TextureType::Type2DMultisample;
    multisampled.format = PixelFormat::RGB9E5Float;
    multisampled.width = multisampled.height = 4;
    multisampled.sampleCount = 4;
    {
        LogCapture log;
        EXPECT_FALSE(m_Device->NewTexture(multisampled));
        EXPECT_TRUE(log.Contains("NewTexture: pixel format")) << log.Text();
        EXPECT_TRUE(log.Contains("cannot be multisampled: the driver cannot render into it")) << log.Text();
    }
    // Making the texture succeeds, since the device can sample this format; the refusal comes
    // later, when a pass names it as an attachment. The label set below is what the message
    // quotes.
    Ref<Texture> blocks = MakeTexture(PixelFormat::BC1_RGBA, 4, 4);
    ASSERT_TRUE(blocks);
    blocks->SetLabel("Blocks");
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor descriptor;
    descriptor.colorAttachments[0].texture = blocks;
    LogCapture log;
    EXPECT_FALSE(buffer->MakeRenderCommandEncoder(descriptor));
    EXPECT_TRUE(log.Contains("MakeRenderCommandEncoder: attachment 0: the driver cannot render into 'Blocks'")) << log.Text();
}

// The driver's own limits bound every texture: one side past them is refused by name, not handed to the driver.
TEST_F(MetalTextureTests, TexturesLargerThanTheDriversLimitsAreRefused)
{
    // The limits are read from the running device, so that one past the limit is correct on each
    // driver the tests run on.
    const VulkanContext& context = *GetVulkanContext();
    const auto descriptorOf = [](TextureType type, uint32_t width, uint32_t height, uint32_t depth, uint32_t slices)
    {
        TextureDescriptor descriptor;
        descriptor.textureType = type;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.depth = depth;
        descriptor.arrayLength = slices;
        return descriptor;
    };
    // Each case exceeds one kind of limit by a single step and keeps the other sizes at 1, so the
    // refusal can come from that limit alone. The cube grows in width and height together because
    // its faces are square.
    const struct
    {
        const char* name;
        TextureDescriptor descriptor;
    } kRefused[] = {
        {"2D too wide", descriptorOf(TextureType::Type2D, context.maxImageDimension2D + 1, 1, 1, 1)},
        {"2D too high", descriptorOf(TextureType::Type2D, 1, context.maxImageDimension2D + 1, 1, 1)},
        {"cube too large",
         descriptorOf(TextureType::TypeCube, context.maxImageDimensionCube + 1, context.maxImageDimensionCube + 1, 1, 1)},
        {"volume too deep", descriptorOf(TextureType::Type3D, 1, 1, context.maxImageDimension3D + 1, 1)},
        {"array of too many slices", descriptorOf(TextureType::Type2DArray, 1, 1, 1, context.maxImageArrayLayers + 1)},
    };
    for (const auto& c : kRefused)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(m_Device->NewTexture(c.descriptor));
        EXPECT_TRUE(log.Contains("is larger than the device's limits")) << log.Text();
    }
    // The boundary itself must pass: a width equal to the limit is accepted, which would catch a
    // check that refuses one size too early.
    LogCapture log;
    EXPECT_TRUE(m_Device->NewTexture(descriptorOf(TextureType::Type2D, context.maxImageDimension2D, 1, 1, 1)))
        << "a side at the limit is made: " << log.Text();
}

// Fills both planes of level 0 and the single plane of level 1 through separate uploads, then
// reads them in two ways: drawn through a 3D sampler and copied into a buffer.
TEST_F(MetalTextureTests, AVolumeTakesEachPlaneOfEachLevelAndIsSampledAndCopiedBack)
{
    std::string error;
    Ref<RenderPipelineState> pipeline = NewRenderPipelineState(*m_Device, PipelineDescriptor("vert", "frag3D"), &error);
    ASSERT_TRUE(pipeline) << error;
    Ref<Texture> volume = MakeVolume(4);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->Descriptor().SlicesOfLevel(0), 2u);
    EXPECT_EQ(volume->Descriptor().SlicesOfLevel(1), 1u);
    // Level 0, plane p, texel (x, y): (16 x + 1, 16 y + 2, 100 p + 5); level 1 (2 x 2 x 1) all (7, 8, 9, 10).
    const auto texel = [](uint32_t x, uint32_t y, uint32_t plane)
    {
        // The blue channel names the plane, 5 or 105, so a mixed-up plane is seen at once. Texel
        // (3, 2) of plane 1 is (49, 34, 105, 255).
        return TexturePixel(static_cast<uint8_t>(16 * x + 1), static_cast<uint8_t>(16 * y + 2),
                            static_cast<uint8_t>(100 * plane + 5), 255);
    };
    for (uint32_t plane = 0; plane < 2; ++plane)
    {
        std::vector<uint32_t> texels;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                texels.push_back(texel(x, y, plane));
        // For a volume the slice argument selects the depth plane; each call writes one plane of 4
        // x 4 texels with 16 bytes per row.
        volume->ReplaceRegion({0, 0, 4, 4}, 0, plane, texels.data(), 16);
    }
    const std::vector<uint32_t> small(4, TexturePixel(7, 8, 9, 10));
    volume->ReplaceRegion({0, 0, 2, 2}, 1, 0, small.data(), 8);

    Ref<SamplerState> sampler = m_Device->NewSamplerState(SamplerDescriptor());
    const std::vector<uint32_t> sampled = DrawSampled(volume.Get(), sampler.Get(), pipeline.Get());
    // Pixels 0 and 1 have uv.x 0.125 and 0.375 and sample depth 0.25, the centre of plane 0.
    // Pixels 2 and 3 sample 0.75, the centre of plane 1, so no filtering between planes can blur
    // the result.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            ASSERT_EQ(sampled[y * 4 + x], texel(x, y, x < 2 ? 0 : 1)) << x << ", " << y;

    Ref<Buffer> readback = m_Device->NewBuffer(2 * 64 + 16, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    // CopyFromTexture takes the slice before the level, while ReplaceRegion takes the level before
    // the slice. Both are plain integers, so swapping them compiles. The three copies fill bytes 0
    // to 63, 64 to 127 and 128 to 143.
    blit->CopyFromTexture(volume.Get(), 0, 0, readback.Get(), 0, 16);
    blit->CopyFromTexture(volume.Get(), 1, 0, readback.Get(), 64, 16);
    blit->CopyFromTexture(volume.Get(), 0, 1, readback.Get(), 128, 8);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    // 144 bytes as 32-bit words: words 0 to 15 are plane 0, 16 to 31 plane 1, and 32 to 35 level
    // 1.
    std::vector<uint32_t> copied(36);
    std::memcpy(copied.data(), readback->Contents(), copied.size() * 4);
    for (uint32_t plane = 0; plane < 2; ++plane)
        for (uint32_t i = 0; i < 16; ++i)
            ASSERT_EQ(copied[plane * 16 + i], texel(i % 4, i / 4, plane)) << "plane " << plane << ", texel " << i;
    EXPECT_EQ(std::vector<uint32_t>(copied.begin() + 32, copied.end()), small);
}

// A pass renders into one plane of one level of a volume: that plane takes the pass's clear, the others keep their
// texels.
TEST_F(MetalTextureTests, APassRendersIntoOnePlaneOfAVolume)
{
    Ref<Texture> volume = MakeVolume(4);
    ASSERT_TRUE(volume);
    const std::vector<uint32_t> kept(16, TexturePixel(1, 2, 3, 4));
    for (uint32_t plane = 0; plane < 2; ++plane)
        volume->ReplaceRegion({0, 0, 4, 4}, 0, plane, kept.data(), 16);
    const std::vector<uint32_t> keptSmall(4, TexturePixel(5, 6, 7, 8));
    volume->ReplaceRegion({0, 0, 2, 2}, 1, 0, keptSmall.data(), 8);
    // Plane comes before level in the initialisers below: the first target is plane 1 of level 0,
    // the second is plane 0 of level 1, which leaves plane 0 of level 0 untouched.
    struct Target
    {
        uint32_t plane, level;
        ClearColor clear;
    };
    // Both passes and the copies are recorded in one command buffer, so the copies must see the
    // clears through the order of encoding alone, without a wait on the CPU in between.
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    for (const Target& target : {Target{1, 0, {1.0, 0.0, 0.0, 1.0}}, Target{0, 1, {0.0, 1.0, 0.0, 1.0}}})
    {
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = volume;
        pass.colorAttachments[0].slice = target.plane;
        pass.colorAttachments[0].level = target.level;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.colorAttachments[0].clearColor = target.clear;
        Ref<RenderCommandEncoder> encoder = buffer->MakeRenderCommandEncoder(pass);
        ASSERT_TRUE(encoder);
        encoder->EndEncoding();
    }
    Ref<Buffer> readback = m_Device->NewBuffer(2 * 64 + 16, StorageMode::Shared);
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromTexture(volume.Get(), 0, 0, readback.Get(), 0, 16);
    blit->CopyFromTexture(volume.Get(), 1, 0, readback.Get(), 64, 16);
    blit->CopyFromTexture(volume.Get(), 0, 1, readback.Get(), 128, 8);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    std::vector<uint32_t> texels(36);
    std::memcpy(texels.data(), readback->Contents(), texels.size() * 4);
    EXPECT_EQ(std::vector<uint32_t>(texels.begin(), texels.begin() + 16), kept) << "plane 0 of level 0 is not rendered into";
    EXPECT_EQ(std::vector<uint32_t>(texels.begin() + 16, texels.begin() + 32),
              std::vector<uint32_t>(16, TexturePixel(255, 0, 0, 255)));
    EXPECT_EQ(std::vector<uint32_t>(texels.begin() + 32, texels.end()), std::vector<uint32_t>(4, TexturePixel(0, 255, 0, 255)));
}

// A volume's mip chain is filtered in all three directions: level 1 of a 4 x 4 x 2 volume whose planes hold 0 and
// 200 holds their mean.
TEST_F(MetalTextureTests, AVolumesMipmapsFilterItsPlanesToo)
{
    Ref<Texture> volume = MakeVolume(4);
    ASSERT_TRUE(volume);
    for (uint32_t plane = 0; plane < 2; ++plane)
    {
        // Each plane is uniform, so filtering within a plane changes nothing: the result is 0 or
        // 200 if a single plane is used, and (0 + 200) / 2 = 100 only if both planes are averaged.
        const uint8_t value = plane == 0 ? 0 : 200;
        const std::vector<uint32_t> texels(16, TexturePixel(value, value, value, 255));
        volume->ReplaceRegion({0, 0, 4, 4}, 0, plane, texels.data(), 16);
    }
    Ref<Buffer> readback = m_Device->NewBuffer(16, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    // The mipmaps are generated before the copy in the same encoder; level 1 has not been
    // uploaded, so its contents come from this step alone.
    blit->GenerateMipmaps(volume.Get());
    blit->CopyFromTexture(volume.Get(), 0, 1, readback.Get(), 0, 8);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    std::vector<uint32_t> level1(4);
    std::memcpy(level1.data(), readback->Contents(), 16);
    EXPECT_EQ(level1, std::vector<uint32_t>(4, TexturePixel(100, 100, 100, 255)));
}

// Level 1 of this volume is 1 x 1 x 1. Slice 1 is valid at level 0 and one too many at level 1, so
// each entry point has to check the slice against the depth of the level and not of the whole
// texture.
TEST_F(MetalTextureTests, AVolumeRefusesPlanesBeyondItsLevel)
{
    Ref<Texture> volume = MakeVolume(2);
    ASSERT_TRUE(volume);
    volume->SetLabel("Volume");
    Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);
    const uint32_t texel = 0;
    struct Case
    {
        const char* message;
        // The call is stored and run later, inside the loop, so that each one happens under its
        // own LogCapture and cannot pass on a message left by another case.
        std::function<void()> run;
    };
    const Case cases[] = {
        {"ReplaceRegion: level 1, slice 1 outside 'Volume'",
         [&] {
             volume->ReplaceRegion({0, 0, 1, 1}, 1, 1, &texel, 4);
         }},
        {"CopyFromTexture: slice 1, level 1 outside 'Volume'",
         [&]
         {
             Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
             Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
             // The refusal is logged while encoding, so this command buffer is dropped without
             // being committed.
             blit->CopyFromTexture(volume.Get(), 1, 1, readback.Get(), 0, 4);
             blit->EndEncoding();
         }},
        {"MakeRenderCommandEncoder: attachment 0: slice 1, level 1 outside 'Volume'",
         [&]
         {
             RenderPassDescriptor pass;
             pass.colorAttachments[0].texture = volume;
             pass.colorAttachments[0].slice = 1;
             pass.colorAttachments[0].level = 1;
             EXPECT_FALSE(m_Queue->MakeCommandBuffer()->MakeRenderCommandEncoder(pass));
         }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.run();
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    // Starts from the descriptor of a volume that was accepted and changes one field, so the
    // refusal can only come from the second array slice.
    TextureDescriptor descriptor = volume->Descriptor();
    descriptor.arrayLength = 2;
    LogCapture log;
    EXPECT_FALSE(m_Device->NewTexture(descriptor));
    EXPECT_TRUE(log.Contains("NewTexture: a 3D texture has one slice, one sample, at least one plane and a colour format"))
        << log.Text();
}

// Texels of the extended-range formats from 10-bit codes (blue, green, red, alpha); a code n means (n - 384) / 510.
std::vector<uint8_t> ExtendedRangeTexels(PixelFormat format, const std::vector<std::array<uint32_t, 4>>& codes)
{
    // The wide layouts hold four 16-bit channels, 8 bytes a texel; the other two pack three
    // channels into 4 bytes.
    const bool wide = format == PixelFormat::BGRA10_XR || format == PixelFormat::BGRA10_XR_sRGB;
    std::vector<uint8_t> texels;
    for (const std::array<uint32_t, 4>& texel : codes)
    {
        if (wide)
            for (uint32_t code : texel)
            {
                // The 10-bit code sits in the upper bits of its 16-bit channel, with the lowest 6
                // bits zero. Code 894 becomes 0xDF80 and is stored as the bytes 0x80, 0xDF.
                const auto channel = static_cast<uint16_t>(code << 6);
                texels.push_back(static_cast<uint8_t>(channel));
                texels.push_back(static_cast<uint8_t>(channel >> 8));
            }
        else
        {
            // Blue takes the lowest 10 bits, then green and red. The top two bits stay 0 and the
            // alpha code is dropped, which is why the expected results of these formats have an
            // alpha of 255.
            const uint32_t packed = texel[0] | texel[1] << 10 | texel[2] << 20;
            for (int i = 0; i < 4; ++i)
                texels.push_back(static_cast<uint8_t>(packed >> (8 * i)));
        }
    }
    return texels;
}

// Takes each format through upload, readback, sampling, a clear and a second readback, comparing
// bytes each time, and then checks two copies that must be refused.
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
    // The cleared codes follow from value * 510 + 384: red 0.5 gives 639, and the sRGB-encoded
    // 0.7354 gives 759. Green 1 and blue 0 give 894 and 384 in both, since sRGB leaves the two
    // ends unchanged.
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
        // The marker fills the whole buffer, so bytes written outside the copy's range, or a copy
        // that wrote nothing, can be told from real texels.
        std::memset(readback->Contents(), 0xEE, readback->Length());
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(texture.Get(), 0, 0, readback.Get(), 8, 2 * c.bytes);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        // This pointer is used again after the clear: it refers to the shared buffer's memory,
        // which the second copy overwrites while the buffer stays alive for the whole iteration.
        const auto* read = static_cast<const uint8_t*>(readback->Contents());
        EXPECT_EQ(read[7], 0xEE);
        EXPECT_EQ(std::vector<uint8_t>(read + 8, read + 8 + texels.size()), texels);

        // The 4-wide target stretches a 2-wide texture, so pixel 0 samples at u = 0.125 inside
        // texel 0 and pixel 3 at 0.875 inside texel 1. The two middle pixels are not compared.
        const std::vector<uint32_t> pixels = DrawSampled(texture.Get(), sampler.Get());
        EXPECT_EQ(pixels[0], c.sampled[0]);
        EXPECT_EQ(pixels[3], c.sampled[1]);

        // Rendered into: a clear, read back as the format's codes.
        buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        // The clear colour is linear, so the sRGB formats must encode it before storing: the same
        // 0.5 gives two different red codes in the cases above.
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
    // This texture also has 8-byte texels, so equal size alone must not let the copy through.
    Ref<Texture> half = MakeTexture(PixelFormat::RGBA16Float, 2, 1);
    Ref<Buffer> gpuOnly = m_Device->NewBuffer(64, StorageMode::Private);
    // Both refusals are logged into this one capture while the blit is encoded. The label is set
    // between the two calls because only the second expected message quotes it.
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

// Paints level 1 white, overwrites a 2 x 2 corner of it, and checks all 16 texels, both those that
// must change and those that must not.
TEST_F(MetalTextureTests, ARegionUploadWritesOnlyItsTexelsOfTheLevel)
{
    Ref<Texture> texture = MakeTexture(PixelFormat::RGBA8Unorm, 8, 8, 2);
    ASSERT_TRUE(texture);
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    texture->ReplaceRegion({0, 0, 4, 4}, 1, 0, white.data(), 16);
    // Rows 3 bytes wider than the region's: the source stride is honoured.
    const uint32_t blue[] = {TexturePixel(0, 0, 255, 255), TexturePixel(0, 0, 255, 255), 0, TexturePixel(0, 0, 255, 255),
                             TexturePixel(0, 0, 255, 255)};
    // The stride of 12 bytes is longer than the 8 bytes of a two-texel row: words 0 and 1 are the
    // first row, word 2 is skipped, and words 3 and 4 are the second. If the stride were ignored,
    // the 0 in word 2 would land in the texture as a wrong texel.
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
            // The region starts at (1, 2) and is 2 x 2, so it covers columns 1 and 2 of rows 2 and
            // 3; the lower edge needs no test, as the level ends there.
            const bool inRegion = x >= 1 && x < 3 && y >= 2;
            EXPECT_EQ(pixels[y * 4 + x], inRegion ? TexturePixel(0, 0, 255, 255) : 0xFFFFFFFFu) << x << ", " << y;
        }
}

// Each upload breaks one rule while its other arguments are valid, so the message identifies the
// check that refused it. The full text is compared, numbers and label included.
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
    // The second region starts inside the level but ends at 3 + 2 = 5, past the width of 4. In the
    // last case four texels of 4 bytes need 16 bytes a row, and 12 are given.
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

// A BC1 block: colour 0 red (565 0xF800), colour 1 blue (0x001F), four-colour mode (colour 0 above colour 1); row 0
// of indices 1 (blue), rows 1 to 3 index 0 (red).
constexpr uint8_t kBC1RedBlueBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x00, 0x00, 0x00};
// An ASTC void-extent block (bits 0..8 0x1FC, LDR, no extent): one colour of 16-bit channels R 0xFFFF, G 0x8080,
// B 0x4040, A 0xFFFF, which the codec gives as 8-bit (255, 128, 64, 255).
constexpr uint8_t kASTCConstantBlock[16] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0x80, 0x80, 0x40, 0x40, 0xFF, 0xFF};

// A stand-in for the engine's decoders: records its call and paints texel (x, y) as (format, x * 16, y * 16, 255).
struct DecoderCall
{
    PixelFormat format = PixelFormat::Invalid;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t size = 0;
    int calls = 0;
};
// Shared between RecordingDecoder and the tests, since the decoder is a plain function that cannot
// carry state of its own. Tests that count calls reset it first, and the block fixture clears it
// in TearDown.
DecoderCall s_DecoderCall;

// Ignores the block data, so a test can upload arbitrary bytes and still know each decoded texel.
// It fills width * height * 4 bytes with tightly packed rows and returns true to report success.
bool RecordingDecoder(PixelFormat format, uint32_t width, uint32_t height, const void* blocks, size_t size, void* rgba8)
{
    (void)blocks;
    // The new record is built before it is assigned, so calls + 1 still reads the old count while
    // the other fields are replaced by those of this call.
    s_DecoderCall = {format, width, height, size, s_DecoderCall.calls + 1};
    auto* texels = static_cast<uint8_t*>(rgba8);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* texel = texels + (y * width + x) * 4;
            // The format's value is cut to one byte, and the test casts it the same way when
            // comparing. The coordinates stay distinct up to an edge of 16, where 15 * 16 = 240.
            texel[0] = static_cast<uint8_t>(format);
            texel[1] = static_cast<uint8_t>(x * 16);
            texel[2] = static_cast<uint8_t>(y * 16);
            texel[3] = 255;
        }
    return true;
}

// Adds clean-up for the tests that install a block decoder, on top of the helpers and pipeline of
// the texture fixture.
class MetalBlockTextureTests : public MetalTextureTests
{
protected:
    void TearDown() override
    {
        // The decoder is installed through a free function and not on the device, so without this
        // it would still be set for the next test, and the check that PVRTC is refused without a
        // decoder would depend on the order of the tests.
        SetTextureBlockDecoder(nullptr);
        s_DecoderCall = {};
        MetalTextureTests::TearDown();
    }
};

// Uses plain TEST, since block shapes and level sizes are computed from the format alone and need
// no device.
TEST(MetalPixelFormatTests, BlocksAndLevelSizesFollowEachFamily)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        PixelFormatBlock block;
        uint32_t width;
        uint32_t height;
        size_t levelBytes;
    };
    // A level's size is its width and height rounded up to whole blocks, times the bytes per
    // block. ASTC 8 x 8 at 9 x 8 takes 2 x 1 blocks, 32 bytes; PVRTC 4 bpp at 16 x 16 takes 4 x 4
    // blocks of 8, 128 bytes; the uncompressed case is 3 * 2 * 8 = 48.
    const Case cases[] = {
        {"BC1: 4 x 4 blocks of 8 bytes, a 6 x 6 level in 2 x 2 blocks", PixelFormat::BC1_RGBA, {4, 4, 8}, 6, 6, 32},
        {"BC7: 16-byte blocks", PixelFormat::BC7_RGBAUnorm_sRGB, {4, 4, 16}, 4, 4, 16},
        {"PVRTC 2 bpp: 8 x 4 blocks, a level of at least 16 x 8", PixelFormat::PVRTC_RGB_2BPP, {8, 4, 8}, 1, 1, 32},
        {"PVRTC 4 bpp: 4 x 4 blocks, at least 8 x 8", PixelFormat::PVRTC_RGBA_4BPP_sRGB, {4, 4, 8}, 16, 16, 128},
        {"ETC2 RGB: 8-byte blocks, a 2 x 2 level is one block", PixelFormat::ETC2_RGB8, {4, 4, 8}, 2, 2, 8},
        {"EAC RG11: 16-byte blocks", PixelFormat::EAC_RG11Unorm, {4, 4, 16}, 8, 4, 32},
        {"ASTC 8 x 8: 16 bytes per block", PixelFormat::ASTC_8x8_sRGB, {8, 8, 16}, 9, 8, 32},
        {"ASTC 12 x 12", PixelFormat::ASTC_12x12_LDR, {12, 12, 16}, 12, 12, 16},
        {"uncompressed: one texel", PixelFormat::RGBA16Float, {1, 1, 8}, 3, 2, 48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PixelFormatBlock block = BlockOf(c.format);
        EXPECT_EQ(block.width, c.block.width);
        EXPECT_EQ(block.height, c.block.height);
        EXPECT_EQ(block.bytes, c.block.bytes);
        EXPECT_EQ(LevelByteSize(c.format, c.width, c.height), c.levelBytes);
        EXPECT_EQ(BytesPerPixel(c.format), IsCompressedFormat(c.format) ? 0u : c.block.bytes);
    }
}

// The block is uploaded as it is and decoded by the driver's sampler. Row 0 differs from the other
// rows, so a block read upside down would be noticed.
TEST_F(MetalBlockTextureTests, BCBlocksAreStoredAndSampledByTheDriver)
{
    ASSERT_TRUE(m_Device->SupportsTextureFormat(PixelFormat::BC1_RGBA)) << "lavapipe samples BC";
    Ref<Texture> texture = MakeTexture(PixelFormat::BC1_RGBA, 4, 4);
    ASSERT_TRUE(texture);
    // A stride of 0 is accepted for blocks that lie end to end; the single 8-byte block covers the
    // whole 4 x 4 level.
    texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, kBC1RedBlueBlock, 0);
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    const std::vector<uint32_t> pixels = DrawSampled(texture.Get(), sampler.Get());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[y * 4 + x], y == 0 ? TexturePixel(0, 0, 255, 255) : TexturePixel(255, 0, 0, 255)) << x << ", " << y;
}

TEST_F(MetalBlockTextureTests, ASTCBlocksAreDecodedByTheCodecOnUpload)
{
    // Supported without any decoder installed: the layer has the codec.
    ASSERT_TRUE(m_Device->SupportsTextureFormat(PixelFormat::ASTC_4x4_LDR));
    Ref<Texture> texture = MakeTexture(PixelFormat::ASTC_4x4_LDR, 4, 4);
    ASSERT_TRUE(texture);
    texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, kASTCConstantBlock, 0);
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    // The block holds one colour, so the pixels need no coordinates. Green and blue may be off by
    // one step, which leaves room for rounding in the codec; red and alpha are at full scale and
    // must be exact.
    for (uint32_t pixel : DrawSampled(texture.Get(), sampler.Get()))
    {
        EXPECT_EQ(pixel & 0xFF, 255u);
        EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 128, 1);
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 64, 1);
        EXPECT_EQ(pixel >> 24, 255u);
    }
}

// A copy of an ASTC level smaller than its block names the whole block; the region is clamped to the level's edge
// on both sides. A region past the edge by a block or more is still refused.
TEST_F(MetalBlockTextureTests, ASTCCopiesOfLevelsBelowTheBlockAreClampedToTheLevel)
{
    // 16 x 16 with 5 levels: 2 x 2 blocks at level 0, one block for each of the 8, 4, 2 and 1 levels.
    Ref<Texture> source = MakeTexture(PixelFormat::ASTC_8x8_LDR, 16, 16, 5);
    Ref<Texture> destination = MakeTexture(PixelFormat::ASTC_8x8_LDR, 16, 16, 5);
    ASSERT_TRUE(source && destination);
    uint8_t red32[16];
    std::memcpy(red32, kASTCConstantBlock, 16);
    red32[8] = red32[9] = 0x20; // red 0x2020: 32 as 8 bits
    // Fills each level of the source with red 255 and of the destination with red 32, so that red
    // later tells which texture a level's texels came from. The same vector is refilled between
    // the two uploads, which relies on ReplaceRegion having read the bytes by the time it returns.
    for (uint32_t level = 0; level < 5; ++level)
    {
        const uint32_t edge = 16 >> level;
        // Level 0 has 2 x 2 blocks of 16 bytes, 64 in all; the smaller levels fit into one block.
        // The upload regions name the level's real edge, down to 1 x 1.
        std::vector<uint8_t> blocks(level == 0 ? 64 : 16);
        for (size_t i = 0; i < blocks.size(); i += 16)
            std::memcpy(&blocks[i], kASTCConstantBlock, 16);
        source->ReplaceRegion({0, 0, edge, edge}, level, 0, blocks.data(), 0);
        for (size_t i = 0; i < blocks.size(); i += 16)
            std::memcpy(&blocks[i], red32, 16);
        destination->ReplaceRegion({0, 0, edge, edge}, level, 0, blocks.data(), 0);
    }
    LogCapture log;
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyTextureToTexture(source.Get(), 0, 3, {0, 0, 8, 8}, destination.Get(), 0, 3, 0, 0);
    EXPECT_EQ(log.Text(), "") << "level 3 is 2 x 2: the 8 x 8 block is clamped to it";
    // Level 2 is 4 x 4, and its one block reaches to 8. A region of 16 goes a full block past
    // that, so it is refused and not clamped.
    blit->CopyTextureToTexture(source.Get(), 0, 2, {0, 0, 16, 16}, destination.Get(), 0, 2, 0, 0);
    EXPECT_TRUE(log.Contains("CopyTextureToTexture: a 16 x 16 region does not fit")) << log.Text();
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();

    for (const uint32_t level : {2u, 3u})
    {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        SamplerDescriptor samplerDescriptor;
        // Equal minimum and maximum LOD clamps pin sampling to one level. The mip filter has to be
        // set as well, because a Metal sampler without one reads the base level only.
        samplerDescriptor.mipFilter = SamplerMipFilter::Nearest;
        samplerDescriptor.lodMinClamp = samplerDescriptor.lodMaxClamp = static_cast<float>(level);
        Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
        const int red = level == 3 ? 255 : 32; // copied at level 3; level 2 kept its own
        for (uint32_t pixel : DrawSampled(destination.Get(), sampler.Get()))
        {
            EXPECT_NEAR(static_cast<int>(pixel & 0xFF), red, 1);
            EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 128, 1);
        }
    }
}

// The first part must run before a decoder is installed: PVRTC is then neither reported as
// supported nor accepted by NewTexture. Installing the decoder changes both answers on the same
// device.
TEST_F(MetalBlockTextureTests, PVRTCAndETCGoThroughTheInstalledDecoderWholeLevelsAtATime)
{
    LogCapture log;
    EXPECT_FALSE(m_Device->SupportsTextureFormat(PixelFormat::PVRTC_RGBA_4BPP));
    EXPECT_FALSE(MakeTexture(PixelFormat::PVRTC_RGBA_4BPP, 4, 4));
    EXPECT_TRUE(log.Contains("NewTexture: the device cannot store or decode pixel format")) << log.Text();

    SetTextureBlockDecoder(&RecordingDecoder);
    struct Case
    {
        const char* name;
        PixelFormat format;
        size_t size; // the blocks the decoder is handed for the 4 x 4 level
    };
    const Case cases[] = {
        {"PVRTC 4 bpp: a 4 x 4 level is padded to the format's 8 x 8", PixelFormat::PVRTC_RGBA_4BPP, 32},
        {"ETC2 RGB: one block", PixelFormat::ETC2_RGB8, 8},
        {"EAC RGBA8: one 16-byte block", PixelFormat::EAC_RGBA8, 16},
    };
    SamplerDescriptor samplerDescriptor;
    Ref<SamplerState> sampler = m_Device->NewSamplerState(samplerDescriptor);
    // 32 bytes are enough for the largest case. The content does not matter, since
    // RecordingDecoder does not look at it.
    const std::vector<uint8_t> blocks(32, 0x5A);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(m_Device->SupportsTextureFormat(c.format));
        Ref<Texture> texture = MakeTexture(c.format, 4, 4);
        ASSERT_TRUE(texture);
        // Reset for each format, so that a count of 1 proves a single call for the whole level and
        // not a leftover from the case before.
        s_DecoderCall = {};
        texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, blocks.data(), 0);
        EXPECT_EQ(s_DecoderCall.calls, 1);
        EXPECT_EQ(s_DecoderCall.format, c.format);
        EXPECT_EQ(s_DecoderCall.width, 4u);
        EXPECT_EQ(s_DecoderCall.height, 4u);
        EXPECT_EQ(s_DecoderCall.size, c.size);
        // Drawing the texture shows that the decoder's output is what gets stored: each pixel must
        // carry the format and the coordinates that RecordingDecoder wrote.
        const std::vector<uint32_t> pixels = DrawSampled(texture.Get(), sampler.Get());
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(pixels[y * 4 + x], TexturePixel(static_cast<uint8_t>(c.format), static_cast<uint8_t>(x * 16),
                                                          static_cast<uint8_t>(y * 16), 255))
                    << x << ", " << y;
    }
    // The engine has no decoder of signed EAC: never offered.
    EXPECT_FALSE(m_Device->SupportsTextureFormat(PixelFormat::EAC_R11Snorm));
}

// Tries uploads that break the block rules and then two that look unaligned or partial but are
// allowed. The decoder is installed first because a PVRTC texture cannot be made without one.
TEST_F(MetalBlockTextureTests, BlockUploadsOffTheirBlocksAndPartialPVRTCLevelsAreRefused)
{
    SetTextureBlockDecoder(&RecordingDecoder);
    Ref<Texture> bc = MakeTexture(PixelFormat::BC1_RGBA, 8, 8);
    bc->SetLabel("BC");
    Ref<Texture> pvrtc = MakeTexture(PixelFormat::PVRTC_RGB_4BPP, 8, 8);
    pvrtc->SetLabel("PVRTC");
    ASSERT_TRUE(bc && pvrtc);
    const std::vector<uint8_t> blocks(64, 0);
    struct Case
    {
        Texture* texture;
        Region region;
        size_t bytesPerRow;
        const char* message;
    };
    // For the third case, a width of 8 is two blocks of 8 bytes, so a row needs 16 bytes and 12
    // are refused. The PVRTC region does lie on block boundaries and is refused all the same,
    // because it covers only part of the level.
    const Case cases[] = {
        {bc.Get(), {2, 0, 4, 4}, 0, "ReplaceRegion: region (2, 0, 4 x 4) of 'BC' is not on 4 x 4 block boundaries"},
        {bc.Get(), {0, 0, 3, 4}, 0, "ReplaceRegion: region (0, 0, 3 x 4) of 'BC' is not on 4 x 4 block boundaries"},
        {bc.Get(), {0, 0, 8, 4}, 12, "ReplaceRegion: 12 bytes per row for 2 blocks of 8 bytes"},
        {pvrtc.Get(), {0, 0, 4, 4}, 0, "ReplaceRegion: 'PVRTC' is PVRTC and takes whole levels, not (0, 0, 4 x 4) of level 0"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.texture->ReplaceRegion(c.region, 0, 0, blocks.data(), c.bytesPerRow);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    // A refused PVRTC upload must stop before decoding, so the decoder has not been called at all.
    EXPECT_EQ(s_DecoderCall.calls, 0);
    // A block-aligned region reaching the level's edge is accepted: no message.
    LogCapture log;
    bc->ReplaceRegion({4, 4, 4, 4}, 0, 0, blocks.data(), 0);
    Ref<Texture> odd = MakeTexture(PixelFormat::BC1_RGBA, 6, 6);
    // The region is 2 texels wide, less than a block, but it ends at the level's edge of 6, as
    // does its height. It therefore covers whole blocks of the level: one column of two, 16 bytes.
    odd->ReplaceRegion({4, 0, 2, 6}, 0, 0, blocks.data(), 0);
    EXPECT_EQ(log.Text(), "");
}
} // namespace

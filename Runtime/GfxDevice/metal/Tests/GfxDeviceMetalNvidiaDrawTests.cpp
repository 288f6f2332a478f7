// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/GfxDeviceMetalDrawTests.h"

#include "Runtime/GfxDevice/metal/MetalCaps.h"

namespace
{
// A device whose name says NVIDIA sends sampler ranges as single calls.
class GfxDeviceMetalNvidiaDrawTests : public GfxDeviceMetalDrawTests
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.name = "Korva stand-in NVIDIA GPU";
        return profile;
    }
};

// Four textures with their samplers bound in one go reach the draw as one texture range and four single sampler
// calls, and each slot samples with its own sampler: repeating at u = 1.25 reads texel 0, which the layer's
// clamping stand-in for an unbound sampler would not.
TEST_F(GfxDeviceMetalNvidiaDrawTests, SamplerRangesAreSentAsSingleCallsAndEachSamplerIsBound)
{
    ASSERT_EQ(GetMetalCaps().isNVIDIA, 1);
    const char* source = "#pragma korva_function fragment frag\n"
                         "layout(set = 4, binding = 0) uniform texture2D t0;\n"
                         "layout(set = 4, binding = 1) uniform texture2D t1;\n"
                         "layout(set = 4, binding = 2) uniform texture2D t2;\n"
                         "layout(set = 4, binding = 3) uniform texture2D t3;\n"
                         "layout(set = 4, binding = 32) uniform sampler s0;\n"
                         "layout(set = 4, binding = 33) uniform sampler s1;\n"
                         "layout(set = 4, binding = 34) uniform sampler s2;\n"
                         "layout(set = 4, binding = 35) uniform sampler s3;\n"
                         "layout(location = 0) out vec4 result;\n"
                         "void main() {\n"
                         "    const vec2 uv = vec2(1.25, 0.5);\n"
                         "    result = texture(sampler2D(t0, s0), uv) + texture(sampler2D(t1, s1), uv) +\n"
                         "             texture(sampler2D(t2, s2), uv) + texture(sampler2D(t3, s3), uv);\n"
                         "}\n";
    GpuProgramMetal* fragment = MakeProgram(24, "frag", source);
    ASSERT_FALSE(fragment->IsFailed());
    constexpr TextureFormat kRGBA32 = 4;
    // Texture i: 2 x 1, texel 0 holds its share of the colour, texel 1 nothing; point-sampled, repeating.
    const uint8_t shares[4][4] = {{64, 0, 0, 0}, {0, 64, 0, 0}, {0, 0, 64, 0}, {0, 0, 0, 255}};
    GpuProgramParameters parameters;
    std::vector<uint32_t> values = {0x0000FFFFu, 4u};
    for (int i = 0; i < 4; ++i)
    {
        TextureID texture;
        texture.m_ID = 50 + i;
        std::vector<uint8_t> texels(shares[i], shares[i] + 4);
        texels.insert(texels.end(), 4, 0);
        m_Device->UploadTexture2D(texture, 2, texels.data(), 8, 2, 1, GetGraphicsFormat(kRGBA32, 0), 1, 0, 0);
        const std::string name = "_T" + std::to_string(i);
        parameters.AddTextureParam(name.c_str(), i, i, false, 2, nullptr);
        AppendTextureBinding(values, i, i, texture);
    }
    parameters.ComputeValuesBufferSize();
    values.insert(values.end(), {0xFFFFFFFFu, 0u});

    SetColorTarget(m_Target);
    m_Device->EnsureRenderEncoder();
    BindFragmentWithValues(fragment, parameters, values);
    DrawFullScreenTriangle();
    const std::vector<MetalBindingCall>& calls = m_Device->GetTextureBindings().LastCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_FALSE(calls[0].sampler);
    EXPECT_TRUE(calls[0].range);
    EXPECT_EQ(calls[0].first, 0);
    EXPECT_EQ(calls[0].count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(calls[1 + i].sampler) << i;
        EXPECT_FALSE(calls[1 + i].range) << i;
        EXPECT_EQ(calls[1 + i].first, i);
        EXPECT_EQ(calls[1 + i].count, 1) << i;
    }
    EXPECT_EQ(ReadPixels(m_Target)[32 * 64 + 32], MetalTestPixel(64, 64, 64, 255));
}
} // namespace

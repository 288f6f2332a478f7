// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compute-level effect shaders as the data builder writes them (the depth of field's bokeh scatter, the camera
// motion blur's compute-level filter), compiled on a live OpenGL ES 3.1 context (Mesa llvmpipe).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Tools/DataBuilder/EffectShaders.h"

namespace
{
// The number of the shader's passes whose program the device built.
int BuildComputeLevelPasses(GfxDeviceGLES& device, const char* shader)
{
    int built = 0;
    for (const std::string& source : GetEffectShaderPassSources(shader))
    {
        GpuProgramCreateInfo info;
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.assign(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<const uint8_t*>(source.data()) + source.size());
        GpuProgram* program = device.CreateGpuProgram(4, code, info);
        if (program != nullptr)
        {
            ++built;
            device.DestroyGpuProgram(program);
        }
    }
    return built;
}
} // namespace

TEST(ComputeLevelEffectShadersGLES, EveryPassBuildsAtOpenGLES31)
{
    struct Case
    {
        const char* shader;
        size_t passes;
    };
    const Case cases[] = {{kDepthOfFieldScatterShaderName, 3}, {kCameraMotionBlurComputeLevelShaderName, 3}};
    ScopedLiveGLESDevice device(ScopedLiveGLESDevice::kES31);
    ASSERT_NE(device.Get(), nullptr);
    RegisterGfxDeviceGLES(); // the GLSL program factory
    for (const Case& c : cases)
    {
        ASSERT_EQ(GetEffectShaderPassSources(c.shader).size(), c.passes) << c.shader;
        EXPECT_EQ(BuildComputeLevelPasses(*device, c.shader), static_cast<int>(c.passes)) << c.shader;
    }
}

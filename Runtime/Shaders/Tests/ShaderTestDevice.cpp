// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Records what the shader runtime asks of a graphics device so that tests can read it back. The
// scope object resets the caps, installs the program factory and makes one device both the current
// and the real one. The state overrides then keep or log an argument and pass the call on to the
// recording base class. Draws reach the device's lists through the dynamic VBO it creates, which
// points back to it. The factory checks the code size before comparing three bytes, so the
// two-byte code "ok" is not read past its end.
GpuProgram* TestGlslFactory(int, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo&)
{
    GpuProgram* program = new GpuProgram();
    if (code.size() >= 3 && std::memcmp(code.data(), "bad", 3) == 0)
        program->m_NotSupported = 1;
    return program;
}

class TestDynamicVBO : public DynamicVBORecording
{
public:
    explicit TestDynamicVBO(ShaderTestDevice* device) : m_Device(device) {}
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) override
    {
        DynamicVBORecording::DrawChunk(chunk, declaration, drawParams);
        // The parameters are read as an array of 32-bit integers and element 1 is kept; -1 marks a
        // draw without parameters, which keeps it distinct from a recorded 0.
        m_Device->drawInstanceCounts.push_back(drawParams != nullptr ? static_cast<const int32_t*>(drawParams)[1] : -1);
        m_Device->drawDeclarations.push_back(declaration);
    }

private:
    ShaderTestDevice* m_Device;
};
} // namespace

void ShaderTestDevice::SetShadersThreadable(GpuProgram* const* programs, const void* const*, const uint8_t* const*)
{
    int bound = 0;
    for (int s = 0; s < 6; ++s)
    {
        // All six flags are rewritten on each call, so a stage that gets null here stops being
        // active. A pass with only vertex and fragment programs is logged as
        // SetShadersThreadable(2).
        m_BoundStages[s] = programs[s] != nullptr;
        bound += programs[s] != nullptr ? 1 : 0;
    }
    Record("SetShadersThreadable(%d)", bound);
}

void ShaderTestDevice::BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount)
{
    GfxDeviceRecording::BindConstantBuffers(oldIDs, newIDs, count, instanceCount);
    boundInstanceCounts.push_back(instanceCount);
}

bool ShaderTestDevice::IsShaderActive(ShaderType shaderType) const
{
    // The range check comes first because the value is used as an array index.
    return shaderType >= 0 && shaderType < 6 && m_BoundStages[shaderType];
}

void ShaderTestDevice::SetStencilReference(int stencilRef)
{
    GfxDeviceRecording::SetStencilReference(stencilRef);
    Record("SetStencilRef(%d)", stencilRef);
}

void ShaderTestDevice::SetBlendState(const DeviceBlendState* state)
{
    // Only the pointer is kept, so it can be compared or read only while the state object exists.
    lastBlendState = state;
    GfxDeviceRecording::SetBlendState(state);
}

void ShaderTestDevice::SetRasterState(const DeviceRasterState* state)
{
    lastRasterState = state;
    GfxDeviceRecording::SetRasterState(state);
}

void ShaderTestDevice::SetDepthState(const DeviceDepthState* state)
{
    lastDepthState = state;
    GfxDeviceRecording::SetDepthState(state);
}

void ShaderTestDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    lastStencilState = state;
    GfxDeviceRecording::SetStencilState(state, stencilRef);
}

DeviceBlendState* ShaderTestDevice::CreateBlendState(const GfxBlendState& state)
{
    // The description is copied on every request, so a repeated one appears again, in request
    // order.
    blendStates.push_back(state);
    return GfxDeviceRecording::CreateBlendState(state);
}

DeviceDepthState* ShaderTestDevice::CreateDepthState(const GfxDepthState& state)
{
    depthStates.push_back(state);
    return GfxDeviceRecording::CreateDepthState(state);
}

DeviceStencilState* ShaderTestDevice::CreateStencilState(const GfxStencilState& state)
{
    stencilStates.push_back(state);
    return GfxDeviceRecording::CreateStencilState(state);
}

DeviceRasterState* ShaderTestDevice::CreateRasterState(const GfxRasterState& state)
{
    rasterStates.push_back(state);
    return GfxDeviceRecording::CreateRasterState(state);
}

DynamicVBO* ShaderTestDevice::CreateDynamicVBO()
{
    return new TestDynamicVBO(this);
}

ScopedShaderTestDevice::ScopedShaderTestDevice(GfxDeviceRenderer renderer)
{
    // The reset has to come before the two caps settings below, or it would undo them.
    ResetGraphicsCaps();
    GetGraphicsCaps().AddSupportedProgramType(kTestProgramType);
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    SetGpuProgramFactories(&TestGlslFactory, nullptr);
    m_Device = KORVA_NEW(ShaderTestDevice, kMemGfxDevice)(renderer);
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

ScopedShaderTestDevice::~ScopedShaderTestDevice()
{
    // Both global pointers are cleared before the device is deleted, so neither is left dangling.
    // They become null rather than the previous device, so two scopes must not overlap.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(m_Device, kMemGfxDevice);
    SetGpuProgramFactories(nullptr, nullptr);
    ResetGraphicsCaps();
}

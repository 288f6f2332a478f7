// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A recording device for the shader runtime tests (renderer kind 11 unless told otherwise) that also logs program
// binding and stencil references, keeps the state descriptions it is asked for, the states last set and the
// instance counts of warm-up draws and constant-buffer binds; GLSL programs come from a test factory (code starting with "bad"
// makes an unsupported program).
#pragma once

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"

inline constexpr int kTestProgramType = 5; // a GLSL program type of renderer kind 11

class ShaderTestDevice : public GfxDeviceRecording
{
public:
    explicit ShaderTestDevice(GfxDeviceRenderer renderer) : GfxDeviceRecording(renderer) {}
    void SetShadersThreadable(GpuProgram* const* programs, const void* const* parameters,
                              const uint8_t* const* preparedValues) override;
    /// True for the stages the last SetShadersThreadable bound a program to.
    bool IsShaderActive(ShaderType shaderType) const override;
    void SetStencilReference(int stencilRef) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    DynamicVBO* CreateDynamicVBO() override;
    void BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount) override;

    std::vector<GfxBlendState> blendStates;
    std::vector<GfxDepthState> depthStates;
    std::vector<GfxStencilState> stencilStates;
    std::vector<GfxRasterState> rasterStates;
    std::vector<int> drawInstanceCounts;  // one per warm-up draw
    std::vector<int> boundInstanceCounts; // one per BindConstantBuffers
    // The states last set on the device.
    const DeviceBlendState* lastBlendState = nullptr;
    const DeviceRasterState* lastRasterState = nullptr;
    const DeviceDepthState* lastDepthState = nullptr;
    const DeviceStencilState* lastStencilState = nullptr;
    int createdPrograms = 0;
    std::vector<VertexDeclaration*> drawDeclarations; // one per warm-up draw

private:
    bool m_BoundStages[6] = {};
};

// Installs a ShaderTestDevice as the device (with the test program factory and type 5 supported) for a scope.
class ScopedShaderTestDevice
{
public:
    explicit ScopedShaderTestDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLES3x);
    ~ScopedShaderTestDevice();
    ScopedShaderTestDevice(const ScopedShaderTestDevice&) = delete;
    ScopedShaderTestDevice& operator=(const ScopedShaderTestDevice&) = delete;
    ShaderTestDevice* operator->() { return m_Device; }
    ShaderTestDevice& operator*() { return *m_Device; }

private:
    ShaderTestDevice* m_Device;
};

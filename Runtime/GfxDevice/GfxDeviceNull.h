// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A back end of our own for headless runs and tests: a threadable device whose GPU operations do nothing
// (buffers keep their bytes in memory so callers can read them back), with a settable renderer kind.
// GfxDeviceRecording is the same device logging each back-end call as one line of text.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class GfxBufferNull : public GfxBuffer
{
public:
    explicit GfxBufferNull(const GfxBufferDesc& desc);
    std::vector<uint8_t> m_Data;
};

class GfxDeviceNull : public GfxThreadableDevice
{
public:
    explicit GfxDeviceNull(GfxDeviceRenderer renderer = kGfxRendererNull);
    ~GfxDeviceNull() override;

    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetGlobalInvertCulling(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetObjectInvertCulling(bool enable) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings) override;
    void SetSamplers(ShaderType shaderType, int count, const SamplerBinding* samplers) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                          float mipBias, int shadowSamplingMode) override;
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(void* subProgram) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    size_t GetRenderSurfaceStructSize(bool color) const override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                int height, GraphicsFormat format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    bool IsReadyToPresent() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    void BeforeDrawCall() override;
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void InsertGPUFence(GPUFence* fence, int stage) override;
    void WaitOnGPUFence(GPUFence* fence, int stage) override;
    bool HasGPUFencePassed(uint64_t deviceFence) override;
    void ReleaseGPUFenceHandle(uint64_t deviceFence) override;
    // Random-write targets as the shipped devices keep them: eight slots, an index above 7 is refused.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteTargetActive; }
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    /// Recorded with the size, the offset and the first (up to four) 32-bit words of the data.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset) override;
    /// Recorded with the index stride, the stream count and the arguments.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                             const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset) override;
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData) override;
    /// Recorded with the item count, each item's flags and range count, the first range's index count, the bind masks
    /// and the first word of the per-item data; the items are freed as the base does.
    void DrawBatch(const ::DrawBatch& batch) override;

    /// Platform creation of surfaces answers this (tests of the creation-failed flag).
    void SetPlatformSurfaceCreationResult(bool succeeds) { m_PlatformSurfaceCreationSucceeds = succeeds; }
    /// Device fences at or below this value count as passed; all pass by default.
    void SetPassedFenceLimit(uint64_t limit) { m_PassedFenceLimit = limit; }
    int GetLiveBufferCount() const { return m_LiveBuffers; }

protected:
    /// Appends one line to the log of the recording variant; nothing in the plain null device.
    virtual void Record(const char* format, ...) __attribute__((format(printf, 2, 3))) { (void)format; }

private:
    RenderSurfaceBase* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 0;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_PlatformSurfaceCreationSucceeds = true;
    uint64_t m_PassedFenceLimit = ~uint64_t{0};
    std::atomic<int> m_LiveBuffers{0}; // CreateBuffer runs on the main thread while the worker deletes
    bool m_RandomWriteTargetActive = false;
};

/// Makes the null device the back end of the null renderer (headless runs that draw nothing). Main thread.
void RegisterGfxDeviceNull();

class GfxDeviceRecording : public GfxDeviceNull
{
public:
    using GfxDeviceNull::GfxDeviceNull;
    const std::vector<std::string>& GetLog() const { return m_Log; }
    void ClearLog() { m_Log.clear(); }
    /// Lines that start with `prefix`.
    int CountCalls(const char* prefix) const;

protected:
    void Record(const char* format, ...) override __attribute__((format(printf, 2, 3)));

private:
    std::mutex m_LogMutex; // CreateBuffer is forwarded on the main thread while the worker records
    std::vector<std::string> m_Log;
};

// The dynamic vertex buffer of the null device: chunks live in memory, every call is logged into a text log.
class DynamicVBORecording : public DynamicVBO
{
public:
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) override;
    void NewFrame(uint32_t frame) override;

    std::vector<std::string> m_Log;
    uint32_t m_Frame = 0;

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;
    uint32_t m_NextID = 1;
};

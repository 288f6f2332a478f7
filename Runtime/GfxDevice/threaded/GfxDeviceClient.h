// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device the engine talks to when start-up chose a client: every call is either recorded as a command for
// the worker, which replays it on the real device (threaded client), or forwarded to the real device at once
// (non-threaded client, or while the main thread owns the device). Setters run on the client's own base state
// first, so the getters answer on the main thread without waiting for the worker.
// Main thread only. The client owns the worker, the queue and its state-object proxies; the real device is
// handed over by the creator and destroyed by the client after the worker has quit.
//
// Recorded: clears, state resets, texture and sampler bindings and parameters, program bindings with their values,
// constant buffers, frame statistics, set-pass counts, state objects, render states, matrices, projection
// inversion, the stereo eye, mode, matrices, viewports, scissors and saved constants, viewport and scissor, render
// targets, render surfaces (render passes run on the client and record their targets and clears), buffers, texture
// uploads, copies and deletion, names, the asynchronous upload manager's steps, asynchronous readback records,
// screenshots and image readback (waiting for the worker), grabs, GPU skinning, compute, plug-in events, draws, the
// frame, present pacing, FinishRendering, CPU and GPU fences, and the release of shared mesh and texture data and
// command arguments. Compute constant
// buffers, compute uniforms and resources and the skin pose buffer's initialisation reach the real device on the
// main thread while the worker is parked through an ownership hand-over, so they are safe but synchronous.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

class GfxDeviceWorker;

constexpr uint32_t kGfxClientRingSize = 8u << 20;

// Orders descriptions as unsigned words starting with the last one (the depth state as one 16-bit value).
template <typename Desc, typename Word> struct GfxStateKeyLess
{
    static_assert(sizeof(Desc) % sizeof(Word) == 0);
    bool operator()(const Desc& a, const Desc& b) const
    {
        for (size_t i = sizeof(Desc) / sizeof(Word); i-- > 0;)
        {
            Word wa, wb;
            std::memcpy(&wa, reinterpret_cast<const uint8_t*>(&a) + i * sizeof(Word), sizeof(Word));
            std::memcpy(&wb, reinterpret_cast<const uint8_t*>(&b) + i * sizeof(Word), sizeof(Word));
            if (wa != wb)
                return wa < wb;
        }
        return false;
    }
};

// A client-side stand-in for a device state object: the description, then the real object once created.
template <typename Desc, typename Real> struct GfxClientStateProxy
{
    Desc desc;
    const Real* real = nullptr;
};
using GfxClientBlendState = GfxClientStateProxy<GfxBlendState, DeviceBlendState>;
using GfxClientDepthState = GfxClientStateProxy<GfxDepthState, DeviceDepthState>;
using GfxClientStencilState = GfxClientStateProxy<GfxStencilState, DeviceStencilState>;
using GfxClientRasterState = GfxClientStateProxy<GfxRasterState, DeviceRasterState>;

// What the client hands out as a compute program: the back end's program, filled by the worker when it has made it.
struct GfxClientComputeProgram
{
    ComputeProgram* real = nullptr;
};

class GfxDeviceClient : public GfxDevice
{
public:
    /// `realDevice` passes to the client; `threaded` starts the worker thread. Main thread.
    GfxDeviceClient(GfxDevice* realDevice, bool threaded);
    /// Threaded: sends quit as the last command and joins the worker. Then destroys the real device here.
    ~GfxDeviceClient() override;

    bool IsThreaded() const { return m_Threaded; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker.get(); }
    /// True while calls are recorded for the worker; false while they go straight to the real device.
    bool IsSerializing() const { return m_Serialize; }
    /// The writer of the main queue, for the client's own objects that write commands (dynamic vertex buffer).
    GfxCommandWriter& GetCommandWriter() { return m_Writer; }

    void InvalidateState() override;
    void UpdateViewProjectionMatrix() override;
    void FlushCommands() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void UpdateConstantBuffer(int name, int size, const void* data) override;
    void BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                             const uint32_t* strides, int vertexBufferCount, VertexDeclaration* declaration,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, ComputeBufferID args, uint32_t offset) override;
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                 int baseVertex) override;
    void DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID args, uint32_t offset) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    GfxBuffer* CreateGPUSkinPoseBuffer() override;
    void InitGPUSkinPoseBuffer(GfxBuffer* buffer) override;
    void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) override;
    /// Threaded: the bone matrices and the job's stream arrays are copied into the stream.
    void UpdateSkinPoseBuffer(GfxBuffer* buffer, const void* poseData) override;
    void SkinOnGPU(const void* skinData) override;
    /// Recorded: the record stays the caller's until DeallocRenderSurface, which the worker carries out after the
    /// commands naming it; a recorded platform creation answers true, a failure sets the record's failed flag.
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    /// Recorded: the description is copied at once, the back end's part by the worker.
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int depth,
                              GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                GraphicsFormat format, int mipCount, uint32_t uploadFlags) override;
    void GenerateMips(TextureID texture) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination, int dstElement,
                            int dstMip, int dstMipCount) override;
    void CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY, int width,
                           int height, TextureID destination, int dstElement, int dstMip, int dstMipCount, int dstX,
                           int dstY) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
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
    void SetInvertProjectionMatrix(bool enable) override;
    void SetStereoActiveEye(StereoscopicEye eye) override;
    void SetSinglePassStereo(int mode) override;
    /// Mirrored, then recorded; a kind or eye the stereo block does not take is only recorded, so that the device
    /// that draws reports it once.
    void SetStereoMatrix(StereoscopicEye eye, StereoMatrixType type, const Matrix4x4f& matrix) override;
    /// Answered from the mirror; the real device recomputes (and stores) the same eye's view-projection.
    void GetStereoViewProjectionMatrix(StereoscopicEye eye, Matrix4x4f& out) const override;
    void SetStereoViewport(StereoscopicEye eye, const RectInt& rect) override;
    void SetStereoScissorRects(const RectInt rects[2]) override;
    void SaveStereoConstants() override;
    void RestoreStereoConstants() override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void SetObjectInvertCulling(bool enable) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectInt GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings) override;
    void SetSamplers(ShaderType shaderType, int count, const SamplerBinding* samplers) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                          float mipBias, int shadowSamplingMode) override;
    /// Nothing for an empty sheet; recorded with a copy of the sheet that the worker applies and frees.
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override;
    /// Recorded with the values prepared from the sheets (while a display list is recorded, the values taken from
    /// the sheets or the built-in state become its patches); forwarded as SetShadersThreadable.
    void SetShadersMainThread(GpuProgram* const* programs, const void* const* parameters,
                              const ShaderPropertySheet* localProperties, const ShaderPropertySheet* globalProperties) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(void* subProgram) override;
    /// Threaded: made by the worker while the caller waits (any recording is left alone). Direct when not
    /// threaded or when the caller owns the device.
    GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& createInfo) override;
    /// Direct when not threaded or when the caller owns the device, except while a display list is recorded: then it
    /// goes into the recording (after the recorded uses of the program), which therefore runs once.
    void DestroyGpuProgram(GpuProgram* program) override;
    /// A handle the worker fills with the back end's program; every compute call takes the handle.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size) override;
    /// Nothing for null; clears the caller's pointer (the worker frees the handle after the queued commands).
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelResources& kernel,
                                        std::vector<ComputeShaderCB>& constantBuffers,
                                        std::vector<ComputeShaderParam>& valueParams, bool updateOnly) override;
    void SetComputeProgram(ComputeProgram* program) override;
    void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, ComputeBufferID args, uint32_t offset) override;
    void SetComputeUniform(ComputeProgram* program, const void* parameter, size_t size, const void* data) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) override;
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data, size_t dataSize,
                                      const uint32_t* offsets, const uint32_t* sizes, const void* bindings) override;
    void UpdateComputeResources(const void* resources) override;
    void DestroyComputeConstantBuffers(int count, uint32_t* ids) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    /// From the mirror of the calls above, on a device that has random-write targets at all.
    bool HasActiveRandomWriteTarget() const override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    /// Recorded as the record itself; its arrays are read when the worker draws it (DrawBatch.h).
    void DrawBatch(const ::DrawBatch& batch) override;
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                     int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_ActiveDepthSurface; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    /// Colour target 0's size, scaled (rounded up) by the scalable buffer manager when the target scales.
    int GetActiveRenderTargetWidth() const override { return ActiveTargetExtent(true); }
    int GetActiveRenderTargetHeight() const override { return ActiveTargetExtent(false); }
    /// The base copy; the target mirror then starts empty and the sRGB flag is the other device's. Nothing when
    /// copying from the client itself.
    void CopyBuiltinParamsFrom(const GfxDevice& other) override;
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
    /// Commands queued before may read the object's memory by reference (pixels, vertices, command arguments):
    /// threaded, the worker drops the caller's reference after running them.
    void ReleaseSharedMeshData(GfxRefCountedData* data) override;
    void ReleaseSharedTextureData(GfxRefCountedData* data) override;
    void ReleaseAsyncCommandArg(GfxRefCountedData* data) override;
    bool IsReadyToPresent() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void PresentFrame() override;
    void PresentFrameEx(int value) override;
    void FinishRendering() override;
    /// Threaded: recorded, so that the worker asks the real device about its fences on its own thread; otherwise
    /// forwarded. Main thread.
    void FinishFrameFillJobsAndFences() override;
    /// Recorded with a reference to the fence record, which the worker drops after the call (a recording that holds
    /// one runs once: a second replay would drop a reference nobody added).
    void InsertGPUFence(GPUFence* fence, int stage) override;
    void WaitOnGPUFence(GPUFence* fence, int stage) override;
    /// The upload manager steps on the thread that owns the real device, handing its uploads to that device.
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB) override;
    /// Synchronous: the request has finished when the call returns (its owner reads the request's state next).
    void SyncAsyncResourceUpload(int bufferSizeMB, AsyncUploadRequest* request, uint32_t version) override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    /// Synchronous: the worker reads back into the caller's memory while the caller waits.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    /// The real device's native objects, asked while the main thread holds the device (a null buffer has none).
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    void BeforeDrawCall() override {}
    /// No effect on the client: the real device's callback brackets run where the callback runs.
    void BeforePluginCallback() override {}
    void AfterPluginCallback() override {}
    void IssuePluginEvent(GfxPluginRenderEventFunction callback, int eventID) override;
    /// The callback receives the caller's pointer, so the caller keeps the data alive until the worker has run it.
    void IssuePluginEventAndData(GfxPluginRenderEventAndDataFunction callback, int eventID, void* data) override;
    void IssuePluginCallback(GfxPluginCallbackFunction callback, void* userData) override;
    /// Threaded: a copy of the record travels to the worker as a plug-in callback and is freed once it ran.
    void IssuePluginCustomBlit(GfxPluginCustomBlitFunction callback, const GfxPluginCustomBlitParams& params) override;
    /// Threaded: the plug-ins' render events and texture fills run on the worker, where the real device is.
    void IssueRenderEventToPlugins(int eventID) override;
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData) override;
    void RecordSetPassCall() override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveDrawStats() override;
    void RestoreDrawStats() override;
    /// Threaded: takes the statistics the worker copied at the previous synchronisation, then asks it for a new
    /// copy. Not threaded: copies the real device's statistics.
    void SyncDrawStats() override;
    DynamicVBO* CreateDynamicVBO() override;
    /// Readback records are ThreadedAsyncReadbackData: the status is mirrored from the worker's real record and
    /// an update costs no stream traffic unless the latest request is still in progress. Delete hands the record
    /// to the worker, which frees it after its queued commands (the caller must not touch it afterwards).
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc& desc) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    using GfxDevice::SubmitAsyncReadback;
    using GfxDevice::UpdateAsyncReadbackData;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    /// Starts recording calls into a private stream for a display list; a second call while recording is refused
    /// (logged) and leaves the running recording intact.
    void BeginRecording() override;
    /// Ends the recording, runs it once with `values` and hands out the list (the caller's reference) in
    /// `outList`. False and null when nothing was recorded, or when the recording uploaded data or destroyed a
    /// program: such a list is executed once and dropped.
    bool EndRecording(ThreadedDisplayList** outList, const ShaderPropertySheet& values);
    bool IsRecording() const { return m_RecordingQueue != nullptr; }
    /// Notes that the value of property kind `kind` at `patch.place` of the recorded bytes is fetched per call.
    void AddRecordingPatch(int kind, const GfxDisplayListPatch& patch);
    /// Bytes recorded so far (the place of the next field); while recording.
    uint32_t GetRecordedSize() const { return m_RecordingQueue->GetCurrentSize(); }
    /// The first recorded byte (GetRecordedSize of them); while recording.
    const uint8_t* GetRecordedBytes() const { return m_RecordingQueue->GetReadBuffer(); }
    /// The recording runs once and yields no list (it holds something a second replay cannot repeat); while recording.
    void MarkRecordingNotReusable() { m_RecordingNotReusable = true; }
    /// After a list with shader state ran: IsShaderActive answers the list's stages.
    void SetStageActiveFromDisplayList(const bool stageActive[6]);

    /// The back end's program behind a compute program handle of the client (null for null).
    static ComputeProgram* RealComputeProgramOf(ComputeProgram* handle)
    {
        return handle != nullptr ? reinterpret_cast<GfxClientComputeProgram*>(handle)->real : nullptr;
    }

    /// The last CPU fence handed out (tests set it to exercise the wrap).
    void SetLastCPUFenceForTesting(uint32_t fence) { m_CPUFence = fence; }

private:
    // A write staged by BeginBufferWrite until EndBufferWrite or DeleteBuffer.
    struct BufferStaging
    {
        uint8_t* data = nullptr;
        size_t offset = 0;
        size_t size = 0;
    };

    void AssertMainThread() const;
    /// Ends a recorded command: publishes when its table entry says so, waits for the worker when synchronous.
    void EndCommand(GfxCommand command);
    /// Records a command without payload (after the client's own bookkeeping) or forwards the call.
    void RecordOrForward(GfxCommand command, void (GfxDevice::*operation)());
    /// While alive, the main thread owns the real device and the worker waits (for the operations not recorded);
    /// nests.
    class ScopedOwnership
    {
    public:
        explicit ScopedOwnership(GfxDeviceClient& client) : m_Client(client) { m_Client.AcquireThreadOwnership(); }
        ~ScopedOwnership() { m_Client.ReleaseThreadOwnership(); }
        ScopedOwnership(const ScopedOwnership&) = delete;
        ScopedOwnership& operator=(const ScopedOwnership&) = delete;

    private:
        GfxDeviceClient& m_Client;
    };
    static ComputeProgram* RealComputeProgram(ComputeProgram* program) { return RealComputeProgramOf(program); }
    void FreeStaging(GfxBuffer* buffer);
    int ActiveTargetExtent(bool width) const;
    void WriteVertexStreams(GfxBuffer* const* vertexBuffers, const uint32_t* strides, int count);
    /// A command naming one render surface record.
    void RecordSurfaceCommand(GfxCommand command, RenderSurfaceBase* surface);
    /// A command naming two surface records, in the order the command reads them.
    void RecordSurfacePair(GfxCommand command, const RenderSurfaceBase* first, const RenderSurfaceBase* second);
    /// A command naming an object (a surface record, a buffer, a program) and its new name.
    void RecordNamedObject(GfxCommand command, const void* object, const char* name);
    /// A GPU fence command, or the real device's `operation` at once.
    void RecordGPUFence(GfxCommand command, GPUFence* fence, int stage, void (GfxDevice::*operation)(GPUFence*, int));
    /// Queues the caller's reference for the worker to drop (`release` on the real device), or drops it now.
    void ReleaseToWorker(GfxCommand command, GfxRefCountedData* data, void (GfxDevice::*release)(GfxRefCountedData*));
    /// Texture pixels: by reference when bit 0 of the upload flags is set, else copied.
    void WriteTextureData(const uint8_t* data, uint64_t size, uint32_t uploadFlags);
    /// Notes the patches of values prepared while recording, placed at `valuesPlace` of the recorded bytes.
    void AddPreparedValuePatches(const PreparedValuePatches& patches, uint64_t valuesPlace);
    /// The upload or buffer flags to record: without the by-reference bit while a display list is recorded.
    uint32_t CopyDataWhileRecording(uint32_t flags) const;

    GfxDevice* m_RealDevice;
    bool m_Threaded;
    bool m_Serialize;
    int m_OwnershipDepth = 0;
    std::unique_ptr<ThreadedStreamBuffer> m_MainQueue;
    GfxCommandWriter m_Writer{nullptr};
    std::unique_ptr<GfxDeviceWorker> m_Worker;

    std::map<GfxBlendState, std::unique_ptr<GfxClientBlendState>, GfxStateKeyLess<GfxBlendState, uint32_t>> m_BlendStates;
    std::map<GfxDepthState, std::unique_ptr<GfxClientDepthState>, GfxStateKeyLess<GfxDepthState, uint16_t>> m_DepthStates;
    std::map<GfxStencilState, std::unique_ptr<GfxClientStencilState>, GfxStateKeyLess<GfxStencilState, uint32_t>> m_StencilStates;
    std::map<GfxRasterState, std::unique_ptr<GfxClientRasterState>, GfxStateKeyLess<GfxRasterState, uint64_t>> m_RasterStates;
    std::unordered_map<GfxBuffer*, BufferStaging> m_Staging;

    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int m_ScissorEnabled = -1;
    RenderSurfaceBase* m_ActiveColorSurfaces[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepthSurface = nullptr;
    int m_ActiveColorCount = 1;
    uint32_t m_CPUFence = 0;
    uint32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_RandomWriteTargetActive = false;
    bool m_SRGBWrite = false;
    bool m_MirroringMatrix = false; // the base matrix setters update the stereo mirror through SetStereoMatrix

    // Display-list recording.
    std::unique_ptr<ThreadedStreamBuffer> m_RecordingQueue;
    GfxDisplayListPatches m_RecordingPatches;
    bool m_RecordingNotReusable = false;
    bool m_SerializeBeforeRecording = false;
    bool m_ShadersSetWhileRecording = false;
    bool m_StageActive[kShaderTypeCount] = {}; // what IsShaderActive answers
    bool m_StageActiveBeforeRecording[kShaderTypeCount] = {};
};

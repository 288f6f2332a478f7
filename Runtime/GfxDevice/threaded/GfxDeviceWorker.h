// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render worker: reads the command stream the device client writes and replays every command on the real
// device, on its own thread "KorvaGfxDeviceWorker" when the client is threaded. The worker owns neither the queue
// (the client's) nor the real device (destroyed by the client after the worker has quit).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxBuffer;
class GfxDevice;
struct GPUFence;
class GpuProgram;
struct GpuProgramCreateInfo;
struct GpuProgramCreationRequest;
class ThreadedDisplayList;

constexpr uint32_t kGfxWorkerStackSize = 256 * 1024;
constexpr int kGfxWorkerPriority = 5;
constexpr int kGfxWorkerReleaseBatch = 64; // commands between two publications of the read position

class GfxDeviceWorker
{
public:
    using Handler = void (GfxDeviceWorker::*)();
    /// The handler of every id 10001..10208; ids without one go to the fatal path.
    static constexpr std::array<Handler, kGfxCommandCount> BuildDispatchTable();

    /// Reads `queue` and drives `realDevice`; both outlive the worker. Main thread.
    GfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* queue);
    /// Joins the thread when one runs (the client has sent the quit command before).
    ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    /// Starts the worker thread and returns once it has taken over the real device. Main thread, once.
    void Start();
    bool IsStarted() const { return m_Started; }
    const Thread& GetThread() const { return m_Thread; }

    /// Replays commands until the quit command. Worker thread.
    void Run();
    /// Replays one command; false after the quit command. An unknown id is fatal: the stream cannot be
    /// re-synchronised once a payload of unknown length follows.
    bool RunCommand();

    /// Patches nothing: runs the list's recorded bytes on the calling thread until its end command, then returns.
    /// The thread that owns the real device.
    void RunDisplayList(const ThreadedDisplayList& list);

    /// Signalled after every synchronous command; the client waits on it.
    void WaitForReply() { m_ReplySemaphore.WaitForSignal(); }
    /// Signalled after a present whose signal byte was set.
    void WaitForPresent() { m_PresentSemaphore.WaitForSignal(); }
    /// The last CPU fence executed (wraps, skipping 0) and the semaphore signalled after each one.
    uint32_t GetCPUFence() const { return m_CPUFence.load(std::memory_order_acquire); }
    void WaitForCPUFenceSignal() { m_CPUFenceSemaphore.WaitForSignal(); }
    /// Copies the statistics of the last SyncFrameStats command into `out`; main thread.
    void GetFrameStats(GfxDeviceStats* out);
    uint32_t GetPresentCount() const { return m_PresentCount.load(std::memory_order_acquire); }

    /// Queues the creation of a program for the next program creation command; `result` receives it. Any thread.
    GpuProgramCreationRequest* EnqueueProgramCreationRequest(int programType, const dynamic_array<uint8_t>& code,
                                                             GpuProgramCreateInfo* createInfo, GpuProgram** result);
    /// Waits until the worker has made the request's program, then frees the request. The requesting thread.
    void WaitForProgram(GpuProgramCreationRequest* request);

private:
    static void* ThreadEntry(void* worker);

    /// Wakes the client waiting on a synchronous command.
    void Reply();
    void Unhandled();
    void Quit();
    void Clear();
    void CreateBlendState();
    void CreateDepthState();
    void CreateStencilState();
    void CreateRasterState();
    void SetBlendState();
    void SetDepthState();
    void SetStencilState();
    void SetRasterState();
    void SetSRGBWrite();
    void SetGlobalInvertCulling();
    void SetForceCullMode();
    void SetObjectInvertCulling();
    void SetWireframe();
    void SetInvertProjectionMatrix();
    void SetStereoActiveEye();
    void SetSinglePassStereo();
    void SetStereoMatrix();
    void RecomputeStereoViewProjection();
    void SetStereoViewport();
    void SetStereoScissorRects();
    void SaveStereoConstants();
    void RestoreStereoConstants();
    void FinishFrameFillJobsAndFences();
    void InsertGPUFence();
    void WaitOnGPUFence();
    /// Drops the reference the client added to a fence record it recorded.
    void ReleaseRecordedGPUFence(GPUFence* fence);
    void AsyncResourceUpload();
    void SyncAsyncResourceUpload();
    void SetWorldMatrix();
    void SetViewMatrix();
    void SetProjectionMatrix();
    void SetViewport();
    void SetScissorRect();
    void DisableScissor();
    void SetRenderTargets();
    void SetTextures();
    void SetShaders();
    void CopyRenderSurfaceDesc();
    void CaptureScreenshot();
    void ReadbackImage();
    void GrabIntoRenderTexture();
    void IssuePluginEvent();
    void IssuePluginEventAndData();
    void IssuePluginCallback();
    void SendRenderEventToPlugins();
    void IssuePluginTextureUpdate();
    void ApplyShaderPropertiesCopy();
    void DeleteGPUSkinPoseBuffer();
    void UpdateSkinPoseBuffer();
    void SkinOnGPU();
    void DrainProgramRequests();
    void DestroyGpuProgram();
    void DestroySubProgram();
    void CreateComputeProgram();
    void DestroyComputeProgram();
    void ResolveComputeProgramResources();
    void SetActiveComputeProgram();
    void DispatchComputeProgram();
    void DispatchComputeProgramIndirect();
    void DestroyComputeConstantBuffers();
    void SetComputeBufferData();
    void GetComputeBufferData();
    void SetComputeBufferCounterValue();
    void CopyComputeBufferCount();
    void SetRandomWriteTargetTexture();
    void SetRandomWriteTargetBuffer();
    void ClearRandomWriteTargets();
    void InvalidateState();
    void UpdateViewProjectionMatrix();
    void FlushCommands();
    void SetGlobalDepthBias();
    void UpdateConstantBuffer();
    void BindConstantBuffers();
    void DrawBuffersIndirect();
    void DrawNullGeometry();
    void DrawNullGeometryIndirect();
    void DrawIndexedNullGeometry();
    void DrawIndexedNullGeometryIndirect();
    void CreateColorRenderSurfacePlatform();
    void CreateDepthRenderSurfacePlatform();
    void DestroyRenderSurfacePlatform();
    void DeallocRenderSurface();
    void DiscardContents();
    void ResolveColorSurface();
    void ResolveDepthIntoTexture();
    void ScaleRenderSurface();
    void SetRenderSurfaceName();
    void UploadTextureSubData2D();
    void UploadTextureCube();
    void UploadTexture3D();
    void UploadTexture2DArray();
    void UploadTextureCubeArray();
    void GenerateMips();
    void CopyTexture();
    void CopyTextureElement();
    void CopyTextureRegion();
    void RegisterNativeTexture();
    void UnregisterNativeTexture();
    void SetTextureName();
    void SetBufferName();
    void SetGpuProgramName();
    void ReadVertexStreams(GfxBuffer** buffers, uint32_t* strides, uint32_t count);
    void SetSamplers();
    void SetTextureParams();
    void InitializeBuffer();
    void UpdateBuffer();
    void EndBufferWrite();
    void DeleteBuffer();
    void DrawBatch();
    void DrawBuffers();
    void UploadTexture2D();
    void DeleteTexture();
    void ReleaseSharedMeshData();
    void ReleaseSharedTextureData();
    void ReleaseAsyncCommandArg();
    void BeginFrame();
    void EndFrame();
    void PresentFrame();
    void FinishRendering();
    void InsertCPUFence();
    void RecordSetPassCall();
    void ResetFrameStats();
    void BeginFrameStats();
    void EndFrameStats();
    void SaveDrawStats();
    void RestoreDrawStats();
    void SyncFrameStats();
    void CallDisplayList();
    void EndDisplayList();
    void DynamicVBOReleaseChunk();
    void DynamicVBODrawChunk();
    void AdvanceDynamicVBOFrame();
    void CreateAsyncReadbackData();
    void DeleteAsyncReadbackData();
    void SubmitAsyncReadback();
    void UpdateAsyncReadbackData();
    void HandOwnershipToMain();
    void TakeOwnershipBack();

    GfxDevice* m_RealDevice;
    GfxCommandReader m_Reader;
    ThreadedStreamBuffer* m_Queue;
    Thread m_Thread;
    bool m_Started = false;
    Semaphore m_ReplySemaphore;
    Semaphore m_PresentSemaphore;
    Semaphore m_CPUFenceSemaphore;
    std::atomic<uint32_t> m_CPUFence{0};
    Mutex m_StatsMutex;
    GfxDeviceStats m_Stats; // the real device's statistics at the last SyncFrameStats, under m_StatsMutex
    std::atomic<uint32_t> m_PresentCount{0};
    uint32_t m_CurrentCommand = 0;
    uint32_t m_LastCommand = 0;
    int m_CommandsSinceRelease = 0;
    int m_DisplayListDepth = 0; // nested replays: no read-position publishing inside
    bool m_DisplayListEnded = false;
    // The real chunk filled for each chunk id the client's dynamic buffer streamed, until the next frame.
    std::unordered_map<uint32_t, DynamicVBOChunkHandle> m_DynamicChunks;
    AtomicQueue m_ProgramRequests{MemLabelId(kMemThread)}; // filled by the client, drained by 10198
};

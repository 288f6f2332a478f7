// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <array>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxThreadWaitTime.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadbackData.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Profiler/TimeHelper.h"

// One handler per id 10001..10208; ids without one are fatal (Unhandled).
constexpr std::array<GfxDeviceWorker::Handler, kGfxCommandCount> GfxDeviceWorker::BuildDispatchTable()
{
    // The empty braces matter: a constexpr function has to start from an initialised array, and
    // each slot is overwritten just below.
    std::array<Handler, kGfxCommandCount> table{};
    // Filling the table first means an id left out of the list below reaches Unhandled instead of
    // calling through a null member pointer.
    for (Handler& handler : table)
        handler = &GfxDeviceWorker::Unhandled;
    // The slot is the id's distance from the first id: with ids starting at 10001, 10001 goes to
    // slot 0 and 10208 to slot 207. Setting the same id twice keeps the later handler. An id
    // outside the range stops the build, because the table is evaluated as a constant.
    auto set = [&table](GfxCommand command, Handler handler) { table[command - kGfxCommandFirst] = handler; };
    set(kGfxCmd_Quit, &GfxDeviceWorker::Quit);
    set(kGfxCmd_Clear, &GfxDeviceWorker::Clear);
    set(kGfxCmd_CreateBlendState, &GfxDeviceWorker::CreateBlendState);
    set(kGfxCmd_CreateDepthState, &GfxDeviceWorker::CreateDepthState);
    set(kGfxCmd_CreateStencilState, &GfxDeviceWorker::CreateStencilState);
    set(kGfxCmd_CreateRasterState, &GfxDeviceWorker::CreateRasterState);
    set(kGfxCmd_SetBlendState, &GfxDeviceWorker::SetBlendState);
    set(kGfxCmd_SetDepthState, &GfxDeviceWorker::SetDepthState);
    set(kGfxCmd_SetStencilState, &GfxDeviceWorker::SetStencilState);
    set(kGfxCmd_SetRasterState, &GfxDeviceWorker::SetRasterState);
    set(kGfxCmd_SetSRGBWrite, &GfxDeviceWorker::SetSRGBWrite);
    set(kGfxCmd_SetGlobalInvertCulling, &GfxDeviceWorker::SetGlobalInvertCulling);
    set(kGfxCmd_SetForceCullMode, &GfxDeviceWorker::SetForceCullMode);
    set(kGfxCmd_SetObjectInvertCulling, &GfxDeviceWorker::SetObjectInvertCulling);
    set(kGfxCmd_SetWireframe, &GfxDeviceWorker::SetWireframe);
    set(kGfxCmd_SetInvertProjectionMatrix, &GfxDeviceWorker::SetInvertProjectionMatrix);
    set(kGfxCmd_SetStereoActiveEye, &GfxDeviceWorker::SetStereoActiveEye);
    set(kGfxCmd_SetSinglePassStereo, &GfxDeviceWorker::SetSinglePassStereo);
    set(kGfxCmd_SetStereoMatrix, &GfxDeviceWorker::SetStereoMatrix);
    set(kGfxCmd_RecomputeStereoViewProjection, &GfxDeviceWorker::RecomputeStereoViewProjection);
    set(kGfxCmd_SetStereoViewport, &GfxDeviceWorker::SetStereoViewport);
    set(kGfxCmd_SetStereoScissorRects, &GfxDeviceWorker::SetStereoScissorRects);
    set(kGfxCmd_SaveStereoConstants, &GfxDeviceWorker::SaveStereoConstants);
    set(kGfxCmd_RestoreStereoConstants, &GfxDeviceWorker::RestoreStereoConstants);
    set(kGfxCmd_FinishFrameFillJobsAndFences, &GfxDeviceWorker::FinishFrameFillJobsAndFences);
    set(kGfxCmd_InsertGPUFence, &GfxDeviceWorker::InsertGPUFence);
    set(kGfxCmd_WaitOnGPUFence, &GfxDeviceWorker::WaitOnGPUFence);
    set(kGfxCmd_AsyncResourceUploadUpdate, &GfxDeviceWorker::AsyncResourceUpload);
    set(kGfxCmd_SyncAsyncResourceUpload, &GfxDeviceWorker::SyncAsyncResourceUpload);
    set(kGfxCmd_SetWorldMatrix, &GfxDeviceWorker::SetWorldMatrix);
    set(kGfxCmd_SetViewMatrix, &GfxDeviceWorker::SetViewMatrix);
    set(kGfxCmd_SetProjectionMatrix, &GfxDeviceWorker::SetProjectionMatrix);
    set(kGfxCmd_SetViewport, &GfxDeviceWorker::SetViewport);
    set(kGfxCmd_SetScissorRect, &GfxDeviceWorker::SetScissorRect);
    set(kGfxCmd_DisableScissor, &GfxDeviceWorker::DisableScissor);
    set(kGfxCmd_SetRenderTargets, &GfxDeviceWorker::SetRenderTargets);
    set(kGfxCmd_SetTextures, &GfxDeviceWorker::SetTextures);
    set(kGfxCmd_SetShaders, &GfxDeviceWorker::SetShaders);
    set(kGfxCmd_CopyRenderSurfaceDesc, &GfxDeviceWorker::CopyRenderSurfaceDesc);
    set(kGfxCmd_CaptureScreenshot, &GfxDeviceWorker::CaptureScreenshot);
    set(kGfxCmd_ReadbackImage, &GfxDeviceWorker::ReadbackImage);
    set(kGfxCmd_GrabIntoRenderTexture, &GfxDeviceWorker::GrabIntoRenderTexture);
    set(kGfxCmd_IssuePluginEvent, &GfxDeviceWorker::IssuePluginEvent);
    set(kGfxCmd_IssuePluginEventAndData, &GfxDeviceWorker::IssuePluginEventAndData);
    set(kGfxCmd_IssuePluginCallback, &GfxDeviceWorker::IssuePluginCallback);
    set(kGfxCmd_SendRenderEventToPlugins, &GfxDeviceWorker::SendRenderEventToPlugins);
    set(kGfxCmd_IssuePluginTextureUpdate, &GfxDeviceWorker::IssuePluginTextureUpdate);
    set(kGfxCmd_ApplyShaderPropertiesCopy, &GfxDeviceWorker::ApplyShaderPropertiesCopy);
    set(kGfxCmd_DeleteGPUSkinPoseBuffer, &GfxDeviceWorker::DeleteGPUSkinPoseBuffer);
    set(kGfxCmd_UpdateSkinPoseBuffer, &GfxDeviceWorker::UpdateSkinPoseBuffer);
    set(kGfxCmd_SkinOnGPU, &GfxDeviceWorker::SkinOnGPU);
    set(kGfxCmd_CreateGpuProgram, &GfxDeviceWorker::DrainProgramRequests);
    set(kGfxCmd_DestroyGpuProgram, &GfxDeviceWorker::DestroyGpuProgram);
    set(kGfxCmd_DestroySubProgram, &GfxDeviceWorker::DestroySubProgram);
    set(kGfxCmd_CreateComputeProgram, &GfxDeviceWorker::CreateComputeProgram);
    set(kGfxCmd_DestroyComputeProgram, &GfxDeviceWorker::DestroyComputeProgram);
    set(kGfxCmd_ResolveComputeProgramResources, &GfxDeviceWorker::ResolveComputeProgramResources);
    set(kGfxCmd_SetActiveComputeProgram, &GfxDeviceWorker::SetActiveComputeProgram);
    set(kGfxCmd_DispatchComputeProgram, &GfxDeviceWorker::DispatchComputeProgram);
    set(kGfxCmd_DispatchComputeProgramIndirect, &GfxDeviceWorker::DispatchComputeProgramIndirect);
    set(kGfxCmd_DestroyComputeConstantBuffers, &GfxDeviceWorker::DestroyComputeConstantBuffers);
    set(kGfxCmd_SetComputeBufferData, &GfxDeviceWorker::SetComputeBufferData);
    set(kGfxCmd_GetComputeBufferData, &GfxDeviceWorker::GetComputeBufferData);
    set(kGfxCmd_SetComputeBufferCounterValue, &GfxDeviceWorker::SetComputeBufferCounterValue);
    set(kGfxCmd_CopyComputeBufferCount, &GfxDeviceWorker::CopyComputeBufferCount);
    set(kGfxCmd_SetRandomWriteTargetTexture, &GfxDeviceWorker::SetRandomWriteTargetTexture);
    set(kGfxCmd_SetRandomWriteTargetBuffer, &GfxDeviceWorker::SetRandomWriteTargetBuffer);
    set(kGfxCmd_ClearRandomWriteTargets, &GfxDeviceWorker::ClearRandomWriteTargets);
    set(kGfxCmd_InvalidateState, &GfxDeviceWorker::InvalidateState);
    set(kGfxCmd_UpdateViewProjectionMatrix, &GfxDeviceWorker::UpdateViewProjectionMatrix);
    set(kGfxCmd_FlushCommands, &GfxDeviceWorker::FlushCommands);
    set(kGfxCmd_SetGlobalDepthBias, &GfxDeviceWorker::SetGlobalDepthBias);
    set(kGfxCmd_UpdateConstantBuffer, &GfxDeviceWorker::UpdateConstantBuffer);
    set(kGfxCmd_BindConstantBuffers, &GfxDeviceWorker::BindConstantBuffers);
    set(kGfxCmd_DrawBuffersIndirect, &GfxDeviceWorker::DrawBuffersIndirect);
    set(kGfxCmd_DrawNullGeometry, &GfxDeviceWorker::DrawNullGeometry);
    set(kGfxCmd_DrawNullGeometryIndirect, &GfxDeviceWorker::DrawNullGeometryIndirect);
    set(kGfxCmd_DrawIndexedNullGeometry, &GfxDeviceWorker::DrawIndexedNullGeometry);
    set(kGfxCmd_DrawIndexedNullGeometryIndirect, &GfxDeviceWorker::DrawIndexedNullGeometryIndirect);
    set(kGfxCmd_CreateColorRenderSurfacePlatform, &GfxDeviceWorker::CreateColorRenderSurfacePlatform);
    set(kGfxCmd_CreateDepthRenderSurfacePlatform, &GfxDeviceWorker::CreateDepthRenderSurfacePlatform);
    set(kGfxCmd_DestroyRenderSurfacePlatform, &GfxDeviceWorker::DestroyRenderSurfacePlatform);
    set(kGfxCmd_DeallocRenderSurface, &GfxDeviceWorker::DeallocRenderSurface);
    set(kGfxCmd_DiscardContents, &GfxDeviceWorker::DiscardContents);
    set(kGfxCmd_ResolveColorSurface, &GfxDeviceWorker::ResolveColorSurface);
    set(kGfxCmd_ResolveDepthIntoTexture, &GfxDeviceWorker::ResolveDepthIntoTexture);
    set(kGfxCmd_ScaleRenderSurface, &GfxDeviceWorker::ScaleRenderSurface);
    set(kGfxCmd_SetRenderSurfaceName, &GfxDeviceWorker::SetRenderSurfaceName);
    set(kGfxCmd_UploadTextureSubData2D, &GfxDeviceWorker::UploadTextureSubData2D);
    set(kGfxCmd_UploadTextureCube, &GfxDeviceWorker::UploadTextureCube);
    set(kGfxCmd_UploadTexture3D, &GfxDeviceWorker::UploadTexture3D);
    set(kGfxCmd_UploadTexture2DArray, &GfxDeviceWorker::UploadTexture2DArray);
    set(kGfxCmd_UploadTextureCubeArray, &GfxDeviceWorker::UploadTextureCubeArray);
    set(kGfxCmd_GenerateMips, &GfxDeviceWorker::GenerateMips);
    set(kGfxCmd_CopyTexture, &GfxDeviceWorker::CopyTexture);
    set(kGfxCmd_CopyTextureElement, &GfxDeviceWorker::CopyTextureElement);
    set(kGfxCmd_CopyTextureRegion, &GfxDeviceWorker::CopyTextureRegion);
    set(kGfxCmd_RegisterNativeTexture, &GfxDeviceWorker::RegisterNativeTexture);
    set(kGfxCmd_UnregisterNativeTexture, &GfxDeviceWorker::UnregisterNativeTexture);
    set(kGfxCmd_SetTextureName, &GfxDeviceWorker::SetTextureName);
    set(kGfxCmd_SetBufferName, &GfxDeviceWorker::SetBufferName);
    set(kGfxCmd_SetGpuProgramName, &GfxDeviceWorker::SetGpuProgramName);
    set(kGfxCmd_SetSamplers, &GfxDeviceWorker::SetSamplers);
    set(kGfxCmd_SetTextureParams, &GfxDeviceWorker::SetTextureParams);
    set(kGfxCmd_InitializeBuffer, &GfxDeviceWorker::InitializeBuffer);
    set(kGfxCmd_UpdateBuffer, &GfxDeviceWorker::UpdateBuffer);
    set(kGfxCmd_EndBufferWrite, &GfxDeviceWorker::EndBufferWrite);
    set(kGfxCmd_DeleteBuffer, &GfxDeviceWorker::DeleteBuffer);
    set(kGfxCmd_DrawBatch, &GfxDeviceWorker::DrawBatch);
    set(kGfxCmd_DrawBuffers, &GfxDeviceWorker::DrawBuffers);
    set(kGfxCmd_UploadTexture2D, &GfxDeviceWorker::UploadTexture2D);
    set(kGfxCmd_DeleteTexture, &GfxDeviceWorker::DeleteTexture);
    set(kGfxCmd_ReleaseSharedMeshData, &GfxDeviceWorker::ReleaseSharedMeshData);
    set(kGfxCmd_ReleaseSharedTextureData, &GfxDeviceWorker::ReleaseSharedTextureData);
    set(kGfxCmd_ReleaseAsyncCommandArg, &GfxDeviceWorker::ReleaseAsyncCommandArg);
    set(kGfxCmd_BeginFrame, &GfxDeviceWorker::BeginFrame);
    set(kGfxCmd_EndFrame, &GfxDeviceWorker::EndFrame);
    set(kGfxCmd_PresentFrame, &GfxDeviceWorker::PresentFrame);
    set(kGfxCmd_FinishRendering, &GfxDeviceWorker::FinishRendering);
    set(kGfxCmd_InsertCPUFence, &GfxDeviceWorker::InsertCPUFence);
    set(kGfxCmd_RecordSetPassCall, &GfxDeviceWorker::RecordSetPassCall);
    set(kGfxCmd_ResetFrameStats, &GfxDeviceWorker::ResetFrameStats);
    set(kGfxCmd_BeginFrameStats, &GfxDeviceWorker::BeginFrameStats);
    set(kGfxCmd_EndFrameStats, &GfxDeviceWorker::EndFrameStats);
    set(kGfxCmd_SaveDrawStats, &GfxDeviceWorker::SaveDrawStats);
    set(kGfxCmd_RestoreDrawStats, &GfxDeviceWorker::RestoreDrawStats);
    set(kGfxCmd_SyncFrameStats, &GfxDeviceWorker::SyncFrameStats);
    set(kGfxCmd_CallDisplayList, &GfxDeviceWorker::CallDisplayList);
    set(kGfxCmd_EndDisplayList, &GfxDeviceWorker::EndDisplayList);
    set(kGfxCmd_DynamicVBOReleaseChunk, &GfxDeviceWorker::DynamicVBOReleaseChunk);
    set(kGfxCmd_DynamicVBODrawChunk, &GfxDeviceWorker::DynamicVBODrawChunk);
    set(kGfxCmd_AdvanceDynamicVBOFrame, &GfxDeviceWorker::AdvanceDynamicVBOFrame);
    set(kGfxCmd_CreateAsyncReadbackData, &GfxDeviceWorker::CreateAsyncReadbackData);
    set(kGfxCmd_DeleteAsyncReadbackData, &GfxDeviceWorker::DeleteAsyncReadbackData);
    set(kGfxCmd_SubmitAsyncReadback, &GfxDeviceWorker::SubmitAsyncReadback);
    set(kGfxCmd_UpdateAsyncReadbackData, &GfxDeviceWorker::UpdateAsyncReadbackData);
    // Ownership hand-over: the worker stops touching the device until the main thread gives it back.
    set(kGfxCmd_AcquireThreadOwnership, &GfxDeviceWorker::HandOwnershipToMain);
    set(kGfxCmd_ReleaseThreadOwnership, &GfxDeviceWorker::TakeOwnershipBack);
    return table;
}

namespace
{
// Built at compile time, so it is ready before any worker thread starts and needs no lock.
// BuildDispatchTable has to stay defined above this line, since a constant initialiser can only
// call a function whose body the compiler has already seen.
constexpr std::array<void (GfxDeviceWorker::*)(), kGfxCommandCount> kGfxWorkerHandlers = GfxDeviceWorker::BuildDispatchTable();
// This checks the number of slots, not that each id has a handler; a gap shows up at run time
// through Unhandled.
static_assert(kGfxWorkerHandlers.size() == 208, "one handler slot per command id 10001..10208");
} // namespace

namespace
{
// The reader found nothing to read: give the space consumed so far back before sleeping, so that a writer
// waiting for room in the ring is not left waiting on commands the reader has already run.
void GfxWorkerReleaseWhileWaiting(ThreadedStreamBuffer* stream)
{
    stream->ReadReleaseData();
}
} // namespace

// Both members start on the same queue but part ways later: RunDisplayList points m_Reader at
// recorded bytes for a while, whereas m_Queue stays on the main queue. No thread runs until Start
// is called.
GfxDeviceWorker::GfxDeviceWorker(GfxDevice* realDevice, ThreadedStreamBuffer* queue)
    : m_RealDevice(realDevice), m_Reader(queue), m_Queue(queue)
{
    m_Thread.SetName("KorvaGfxDeviceWorker");
}

// Run ends on a Quit command or an unknown id, so Quit has to be queued before destruction or the
// join waits without end. A worker that was never started has nothing to join.
GfxDeviceWorker::~GfxDeviceWorker()
{
    // Joined even when it has already left its loop: a finished thread still needs its join.
    if (m_Started)
        m_Thread.WaitForExit(false);
}

// Launches the thread and blocks until ThreadEntry signals. That handshake uses up one signal of
// m_ReplySemaphore, so the semaphore is back at zero before the first synchronous command relies
// on it.
void GfxDeviceWorker::Start()
{
    KORVA_ASSERT(m_Queue != nullptr, "a threaded worker needs the client's main queue");
    // Installed before the thread runs, so the hook is already in place at the worker's first
    // read.
    m_Queue->SetReaderTickHook(&GfxWorkerReleaseWhileWaiting);
    m_Started = true;
    m_Thread.Run(&GfxDeviceWorker::ThreadEntry, this, kGfxWorkerStackSize);
    m_Thread.SetPriority(kGfxWorkerPriority);
    // Until the worker has taken the device the main thread would still count as its owner and could call it
    // directly (program creation) while the worker starts on it.
    m_ReplySemaphore.WaitForSignal();
}

// Thread body. The order is the contract with Start: the thread first registers itself as the
// device thread, then signals, and only then reads commands.
void* GfxDeviceWorker::ThreadEntry(void* worker)
{
    auto* self = static_cast<GfxDeviceWorker*>(worker);
    SetRealGfxDeviceThread();
    // The time spent waiting for commands is added up here and later read by EndFrameStats, which
    // passes it on with the render thread's timing. It is set before the first read so that the
    // first wait is counted too.
    self->m_Queue->SetReaderWaitNotification(AccumulateRenderThreadWaitTime);
    self->m_ReplySemaphore.Signal();
    self->Run();
    return nullptr;
}

// RunCommand does the work and decides when to stop; it returns false after Quit or an id outside
// the known range.
void GfxDeviceWorker::Run()
{
    while (RunCommand())
    {
    }
}

// Reads one id, runs its handler and says whether the loop may go on. Both Run and RunDisplayList
// use it, so it reads from whatever queue m_Reader points at. Each handler must consume exactly
// the arguments written for its command, otherwise the next read takes argument bytes for an id.
bool GfxDeviceWorker::RunCommand()
{
    // Kept for the message in Unhandled: when the stream has gone out of step, the command before
    // the bad id is usually the one that read too much or too little.
    m_LastCommand = m_CurrentCommand;
    m_CurrentCommand = m_Reader.ReadCommand();
    // The range check has to come before the table lookup, because the id is used as an index
    // without any further test.
    if (!IsKnownGfxCommand(m_CurrentCommand))
    {
        Unhandled();
        return false;
    }
    (this->*kGfxWorkerHandlers[m_CurrentCommand - kGfxCommandFirst])();
    // m_CurrentCommand is a member, so a replayed list overwrites it: after CallDisplayList it
    // normally holds the list's EndDisplayList. A Quit met inside a list would therefore end the
    // outer loop as well.
    if (m_CurrentCommand == kGfxCmd_Quit)
        return false;
    // Space is given back in batches rather than after each command. Commands inside a list are
    // not counted, since m_Reader then stands on the list's bytes and not on the main queue; the
    // whole list counts as one command once the depth is back at 0.
    if (m_DisplayListDepth == 0 && ++m_CommandsSinceRelease >= kGfxWorkerReleaseBatch)
    {
        m_CommandsSinceRelease = 0;
        m_Reader.ReleaseData();
    }
    return true;
}

// Reached in two ways: from RunCommand for an id outside the range, and from the table for a known
// id without a handler. Either way the length of the command's arguments is unknown, so the reader
// cannot skip to the next command.
void GfxDeviceWorker::Unhandled()
{
    KORVA_ERROR("Gfx command not handled: %d (Last command: %d)", static_cast<int>(m_CurrentCommand),
                static_cast<int>(m_LastCommand));
    KORVA_FATAL("Gfx command not handled: %d (Last command: %d); the command stream cannot be read further",
                static_cast<int>(m_CurrentCommand), static_cast<int>(m_LastCommand));
}

// Gives the consumed space back before replying, so the thread that waits for the reply finds the
// queue already released. The loop itself ends in RunCommand, after this handler returns, which is
// why the destructor still has to join.
void GfxDeviceWorker::Quit()
{
    m_Reader.ReleaseData();
    Reply();
}

// The values go into locals first because C++ does not fix the order in which call arguments are
// evaluated; reading them inside the call could take them from the stream in the wrong order.
void GfxDeviceWorker::Clear()
{
    const uint32_t flags = m_Reader.ReadU32();
    const ColorRGBAf color = m_Reader.ReadRecord<ColorRGBAf>();
    const float depth = m_Reader.ReadF32();
    const uint32_t stencil = m_Reader.ReadU32();
    m_RealDevice->Clear(flags, color, depth, stencil);
}

// The client hands over a proxy holding the description, and the worker fills in its real state.
// Commands run in stream order, so a later SetBlendState finds the real pointer set. The proxy
// must stay alive until the commands that name it have run. The three creators below work the same
// way.
void GfxDeviceWorker::CreateBlendState()
{
    auto* proxy = m_Reader.ReadPointer<GfxClientBlendState>();
    proxy->real = m_RealDevice->CreateBlendState(proxy->desc);
}

void GfxDeviceWorker::CreateDepthState()
{
    auto* proxy = m_Reader.ReadPointer<GfxClientDepthState>();
    proxy->real = m_RealDevice->CreateDepthState(proxy->desc);
}

void GfxDeviceWorker::CreateStencilState()
{
    auto* proxy = m_Reader.ReadPointer<GfxClientStencilState>();
    proxy->real = m_RealDevice->CreateStencilState(proxy->desc);
}

void GfxDeviceWorker::CreateRasterState()
{
    auto* proxy = m_Reader.ReadPointer<GfxClientRasterState>();
    proxy->real = m_RealDevice->CreateRasterState(proxy->desc);
}

// The real state is looked up here, when the command runs, so a state created earlier in the same
// stream can be bound without the main thread ever waiting for it. A null proxy is passed on as a
// null state.
void GfxDeviceWorker::SetBlendState()
{
    const auto* proxy = m_Reader.ReadPointer<const GfxClientBlendState>();
    m_RealDevice->SetBlendState(proxy != nullptr ? proxy->real : nullptr);
}

void GfxDeviceWorker::SetDepthState()
{
    const auto* proxy = m_Reader.ReadPointer<const GfxClientDepthState>();
    m_RealDevice->SetDepthState(proxy != nullptr ? proxy->real : nullptr);
}

// The reference is read even when the proxy is null, because it is part of the command in both
// cases.
void GfxDeviceWorker::SetStencilState()
{
    const auto* proxy = m_Reader.ReadPointer<const GfxClientStencilState>();
    const int reference = m_Reader.ReadI32();
    m_RealDevice->SetStencilState(proxy != nullptr ? proxy->real : nullptr, reference);
}

void GfxDeviceWorker::SetRasterState()
{
    const auto* proxy = m_Reader.ReadPointer<const GfxClientRasterState>();
    m_RealDevice->SetRasterState(proxy != nullptr ? proxy->real : nullptr);
}

void GfxDeviceWorker::SetSRGBWrite()
{
    m_RealDevice->SetSRGBWrite(m_Reader.ReadBool());
}
void GfxDeviceWorker::SetGlobalInvertCulling()
{
    m_RealDevice->SetGlobalInvertCulling(m_Reader.ReadBool());
}
void GfxDeviceWorker::SetForceCullMode()
{
    m_RealDevice->SetForceCullMode(m_Reader.ReadI32());
}
void GfxDeviceWorker::SetObjectInvertCulling()
{
    m_RealDevice->SetObjectInvertCulling(m_Reader.ReadBool());
}
void GfxDeviceWorker::SetWireframe()
{
    m_RealDevice->SetWireframe(m_Reader.ReadBool());
}
void GfxDeviceWorker::SetInvertProjectionMatrix()
{
    m_RealDevice->SetInvertProjectionMatrix(m_Reader.ReadBool());
}
// The eye travels as a plain 32-bit integer and is turned back into the enum without a range
// check, so the value has to be valid when it is written.
void GfxDeviceWorker::SetStereoActiveEye()
{
    m_RealDevice->SetStereoActiveEye(static_cast<StereoscopicEye>(m_Reader.ReadI32()));
}
void GfxDeviceWorker::SetSinglePassStereo()
{
    m_RealDevice->SetSinglePassStereo(static_cast<int>(m_Reader.ReadU32()));
}
void GfxDeviceWorker::SetWorldMatrix()
{
    m_RealDevice->SetWorldMatrix(m_Reader.ReadRecord<Matrix4x4f>());
}
void GfxDeviceWorker::SetViewMatrix()
{
    m_RealDevice->SetViewMatrix(m_Reader.ReadRecord<Matrix4x4f>());
}
void GfxDeviceWorker::SetProjectionMatrix()
{
    m_RealDevice->SetProjectionMatrix(m_Reader.ReadRecord<Matrix4x4f>());
}
void GfxDeviceWorker::SetViewport()
{
    m_RealDevice->SetViewport(m_Reader.ReadRecord<RectInt>());
}
void GfxDeviceWorker::SetScissorRect()
{
    m_RealDevice->SetScissorRect(m_Reader.ReadRecord<RectInt>());
}
void GfxDeviceWorker::DisableScissor()
{
    m_RealDevice->DisableScissor();
}
void GfxDeviceWorker::SetRenderTargets()
{
    m_RealDevice->SetRenderTargets(m_Reader.ReadRecord<RenderTargetSetup>());
}

// The count comes first because it gives the size of the block that follows: a count of 3 reads
// three bindings in one piece. The pointer is borrowed from the reader and used only during this
// call; nothing here copies or frees it.
void GfxDeviceWorker::SetTextures()
{
    const ShaderType shaderType = static_cast<ShaderType>(m_Reader.ReadI32());
    const int count = m_Reader.ReadI32();
    const auto* bindings = static_cast<const GfxTextureBinding*>(
        m_Reader.ReadRecord(static_cast<uint32_t>(sizeof(GfxTextureBinding) * count), false));
    m_RealDevice->SetTextures(shaderType, count, bindings);
}

// The sheet has to be applied before Release, which may free it. Nothing may use the pointer after
// that.
void GfxDeviceWorker::ApplyShaderPropertiesCopy()
{
    const auto* copy = m_Reader.ReadPointer<const ShaderPropertySheet>();
    m_RealDevice->ApplyShaderProperties(*copy);
    copy->Release(); // the command's reference
}

// Mirrors the client's writing loop: the payload, then a size and a block of bytes for each stage
// that has a program. With programs in stages 0 and 1 alone, the stream holds payload, size 0,
// bytes 0, size 1, bytes 1. Programs and parameters travel as pointers, so they must outlive the
// command.
void GfxDeviceWorker::SetShaders()
{
    const auto payload = m_Reader.ReadRecord<GfxSetShadersPayload>();
    const uint8_t* values[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        // This must be the same test as on the writing side. A stage without a program wrote
        // neither size nor bytes, and its entry in values stays null.
        if (payload.programs[stage] == nullptr)
            continue;
        const uint32_t size = m_Reader.ReadU32();
        values[stage] = static_cast<const uint8_t*>(m_Reader.ReadRecord(size, false));
    }
    // Every back end behind a client binds programs threadably; the stream has been read either way.
    auto* threadable = dynamic_cast<GfxThreadableDevice*>(m_RealDevice);
    KORVA_ASSERT(threadable != nullptr, "the device behind a client binds programs threadably");
    // The cast can give null, and in that case nothing is bound.
    if (threadable != nullptr)
        threadable->SetShadersThreadable(payload.programs, payload.parameters, values);
}

// Same layout as SetTextures: stage, count, then count entries in one block that is borrowed for
// the length of the call.
void GfxDeviceWorker::SetSamplers()
{
    const ShaderType shaderType = static_cast<ShaderType>(m_Reader.ReadI32());
    const int count = m_Reader.ReadI32();
    const auto* samplers =
        static_cast<const SamplerBinding*>(m_Reader.ReadRecord(static_cast<uint32_t>(sizeof(SamplerBinding) * count), false));
    m_RealDevice->SetSamplers(shaderType, count, samplers);
}

// Nine values in a fixed order: the texture, six integers, the mip bias and the shadow sampling
// mode. The loop keeps the six integers in stream order, which reading them as call arguments
// would not guarantee.
void GfxDeviceWorker::SetTextureParams()
{
    const TextureID texture{m_Reader.ReadU32()};
    int values[6];
    for (int& value : values)
        value = m_Reader.ReadI32();
    const float mipBias = m_Reader.ReadF32();
    const int shadowSamplingMode = m_Reader.ReadI32();
    m_RealDevice->SetTextureParams(texture, values[0], values[1], values[2], values[3], values[4], values[5], mipBias,
                                   shadowSamplingMode);
}

// The data's length is not in the command; it is taken from the buffer's description, which
// therefore has to be the same now as when the data was written. Without data the device gets a
// null pointer.
void GfxDeviceWorker::InitializeBuffer()
{
    auto* buffer = m_Reader.ReadPointer<GfxBuffer>();
    const bool hasData = m_Reader.ReadBool();
    const uint32_t flags = m_Reader.ReadU32();
    const void* data = hasData ? m_Reader.ReadData(buffer->GetDesc().size, (flags & 1u) != 0) : nullptr;
    m_RealDevice->InitializeBuffer(buffer, data, flags);
    // Comes after the device call because the data may still lie in the queue's memory. Releasing
    // at once frees a possibly large block without waiting for the batch in RunCommand.
    m_Reader.ReleaseData();
}

// Close to InitializeBuffer, but the flags come before the data mark here, and the mark is a
// 32-bit word instead of a bool. The two readers are not interchangeable.
void GfxDeviceWorker::UpdateBuffer()
{
    auto* buffer = m_Reader.ReadPointer<GfxBuffer>();
    const uint32_t flags = m_Reader.ReadU32();
    const bool hasData = m_Reader.ReadU32() != 0;
    const void* data = hasData ? m_Reader.ReadData(buffer->GetDesc().size, (flags & 1u) != 0) : nullptr;
    m_RealDevice->UpdateBuffer(buffer, data, flags);
    m_Reader.ReleaseData();
}

// The main thread's written bytes arrive with the command and are copied into the real buffer
// here, between the real device's begin and end calls.
void GfxDeviceWorker::EndBufferWrite()
{
    auto* buffer = m_Reader.ReadPointer<GfxBuffer>();
    const uint64_t offset = m_Reader.ReadU64();
    const uint64_t size = m_Reader.ReadU64();
    // Read before the bounds are checked, so that a rejected write still consumes its bytes and
    // the stream stays in step.
    const void* data = m_Reader.ReadData(size, false);
    // Each bound alone first, so that a huge offset cannot wrap the sum back into range.
    const uint64_t bufferSize = buffer->GetDesc().size;
    // With a buffer of 256 bytes, offset 200 and size 100 give 300 and are refused, while offset
    // 200 and size 56 just fit. An offset 16 below the 64-bit limit with size 32 would wrap to a
    // sum of 16, but its offset alone already fails the first test.
    if (offset > bufferSize || size > bufferSize || offset + size > bufferSize)
    {
        KORVA_ERROR("Illegal offset/size in BeginBufferWrite()");
    }
    else if (void* target = m_RealDevice->BeginBufferWrite(buffer, offset, size))
    {
        // Reached only when the device returned memory to write to. On a null pointer the bytes
        // are dropped without a message and EndBufferWrite is not called.
        std::memcpy(target, data, size);
        m_RealDevice->EndBufferWrite(buffer, size);
    }
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::DeleteBuffer()
{
    m_RealDevice->DeleteBuffer(m_Reader.ReadPointer<GfxBuffer>());
}

// The leading colons are needed: inside this class the plain name means the method, which hides
// the type of the same name.
void GfxDeviceWorker::DrawBatch()
{
    m_RealDevice->DrawBatch(m_Reader.ReadRecord<::DrawBatch>());
}

// The stream holds five header values, then one buffer and stride pair per vertex stream, then the
// ranges as a single block. The pairs are interleaved in the stream but the device wants two
// arrays, so the loop splits them.
void GfxDeviceWorker::DrawBuffers()
{
    constexpr int kMaxStreams = 8;
    auto* indexBuffer = m_Reader.ReadPointer<GfxBuffer>();
    const uint32_t indexStride = m_Reader.ReadU32();
    const uint32_t streamCount = m_Reader.ReadU32();
    const uint32_t rangeCount = m_Reader.ReadU32();
    auto* declaration = m_Reader.ReadPointer<VertexDeclaration>();
    KORVA_ASSERT(streamCount <= kMaxStreams, "%u vertex streams in one draw", streamCount);
    // Entries past streamCount stay null and 0.
    GfxBuffer* buffers[kMaxStreams] = {};
    uint32_t strides[kMaxStreams] = {};
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        buffers[i] = m_Reader.ReadPointer<GfxBuffer>();
        strides[i] = m_Reader.ReadU32();
    }
    const auto* ranges = static_cast<const DrawBuffersRange*>(
        m_Reader.ReadRecord(static_cast<uint32_t>(sizeof(DrawBuffersRange) * rangeCount), false));
    m_RealDevice->DrawBuffers(indexBuffer, indexStride, buffers, strides, static_cast<int>(streamCount), ranges,
                              static_cast<int>(rangeCount), declaration);
}

// The nine header words are read in one loop and picked by position, so the order in which the
// client writes them is part of the format. words[1] serves twice: as the number of bytes to read
// and as the size given to the device.
void GfxDeviceWorker::UploadTexture2D()
{
    uint32_t words[9];
    for (uint32_t& word : words)
        word = m_Reader.ReadU32();
    const uint32_t uploadFlags = words[7];
    const auto* data = static_cast<const uint8_t*>(m_Reader.ReadData(words[1], (uploadFlags & 1u) != 0));
    m_RealDevice->UploadTexture2D(TextureID{words[0]}, static_cast<int>(words[2]), data, static_cast<int>(words[1]),
                                  static_cast<int>(words[3]), static_cast<int>(words[4]), static_cast<GraphicsFormat>(words[5]),
                                  static_cast<int>(words[6]), uploadFlags, static_cast<int>(words[8]));
    m_Reader.ReleaseData();
}

void GfxDeviceWorker::DeleteTexture()
{
    m_RealDevice->DeleteTexture(TextureID{m_Reader.ReadU32()});
}
// Going through the queue is what makes the release late enough: commands queued earlier that
// still use the data have run by the time this one does. The two releases below depend on the same
// order.
void GfxDeviceWorker::ReleaseSharedMeshData()
{
    m_RealDevice->ReleaseSharedMeshData(m_Reader.ReadPointer<GfxRefCountedData>());
}
void GfxDeviceWorker::ReleaseSharedTextureData()
{
    m_RealDevice->ReleaseSharedTextureData(m_Reader.ReadPointer<GfxRefCountedData>());
}
void GfxDeviceWorker::ReleaseAsyncCommandArg()
{
    m_RealDevice->ReleaseAsyncCommandArg(m_Reader.ReadPointer<GfxRefCountedData>());
}
void GfxDeviceWorker::BeginFrame()
{
    m_RealDevice->BeginFrame();
}
void GfxDeviceWorker::EndFrame()
{
    m_RealDevice->EndFrame();
}

// A value of -1 selects the plain present; any other value goes to PresentFrameEx. Only the low
// byte of the first word decides whether to signal, so the upper bits have no effect.
void GfxDeviceWorker::PresentFrame()
{
    const bool signal = (m_Reader.ReadU32() & 0xFFu) != 0;
    const int value = m_Reader.ReadI32();
    const uint32_t count = m_Reader.ReadU32();
    if (value == -1)
        m_RealDevice->PresentFrame();
    else
        m_RealDevice->PresentFrameEx(value);
    // Stored before the signal, so that a thread woken by the semaphore already sees this frame's
    // count. The count is updated even when no signal was asked for.
    m_PresentCount.store(count, std::memory_order_release);
    if (signal)
        m_PresentSemaphore.Signal();
}

// The reply comes last: the waiting thread may go on only once the device has finished and the
// queue space has been given back.
void GfxDeviceWorker::FinishRendering()
{
    m_RealDevice->FinishRendering();
    m_Reader.ReleaseData();
    Reply();
}

// An unclaimed signal would stay in the semaphore and let the next synchronous call return before
// its command has run. Replies carry no id, so a waiter is matched to its command purely by order.
void GfxDeviceWorker::Reply()
{
    // Inside a display list nobody waits: the synchronous call was recorded, not made.
    if (m_DisplayListDepth == 0)
        m_ReplySemaphore.Signal();
}

// Replays recorded bytes through the same RunCommand and handlers as live commands by pointing
// m_Reader at them. The previous queue is kept in a local, so a list may call another list and
// each level returns to its own stream.
void GfxDeviceWorker::RunDisplayList(const ThreadedDisplayList& list)
{
    ThreadedStreamBuffer bytes(list.GetBytes(), list.GetSize());
    ThreadedStreamBuffer* previous = m_Reader.GetQueue();
    m_Reader.SetQueue(&bytes);
    ++m_DisplayListDepth;
    m_DisplayListEnded = false;
    while (!m_DisplayListEnded && RunCommand())
    {
    }
    // Cleared again for nested lists: the inner list's end sets the flag to true, and if it stayed
    // set the outer loop would stop right after the inner call instead of running its remaining
    // commands.
    m_DisplayListEnded = false;
    --m_DisplayListDepth;
    // Must happen before returning, because the stream that m_Reader points at is a local of this
    // method.
    m_Reader.SetQueue(previous);
}

// The order of the three steps matters. CopyValueBlocks is given the reader while it still stands
// on the calling stream, the replay then switches the reader to the list's bytes, and the
// reference is dropped once nothing needs those bytes any more.
void GfxDeviceWorker::CallDisplayList()
{
    auto* list = m_Reader.ReadPointer<ThreadedDisplayList>();
    // Only this thread writes the recorded bytes, right before replaying them, so queued calls never overlap.
    list->CopyValueBlocks(m_Reader);
    RunDisplayList(*list);
    list->Release(); // the call's reference; may be the last one
}

// Sets a flag and leaves the rest to RunDisplayList, whose loop tests it before the next read, so
// nothing behind this command is read from the list.
void GfxDeviceWorker::EndDisplayList()
{
    m_DisplayListEnded = true;
}

// Moves a chunk filled by the client into a chunk of the real device and remembers the pair under
// the client's id for DynamicVBODrawChunk. The vertex bytes come first, then the index bytes; 100
// vertices of 32 bytes make 3200 bytes to read.
void GfxDeviceWorker::DynamicVBOReleaseChunk()
{
    const uint32_t vertexStride = m_Reader.ReadU32();
    const uint32_t indexStride = m_Reader.ReadU32();
    const uint32_t vertexCount = m_Reader.ReadU32();
    const uint32_t indexCount = m_Reader.ReadU32();
    const int32_t topology = m_Reader.ReadI32();
    const auto clientChunk = m_Reader.ReadRecord<DynamicVBOChunkHandle>();
    // A lost device, or a real chunk that cannot be had: the bytes are read and dropped so the stream stays in step.
    DynamicVBOChunkHandle chunk{};
    // The validity test comes before the vertex buffer object is fetched, and the null pointer
    // then keeps the next line from asking it for a chunk.
    DynamicVBO* vbo = m_RealDevice->IsValidState() ? &m_RealDevice->GetDynamicVBO() : nullptr;
    const bool filled = vbo != nullptr && vbo->GetChunk(vertexStride, vertexCount, indexStride, indexCount, topology, &chunk);
    m_Queue->ReadStreamingData(filled ? chunk.vertexData : nullptr, vertexCount * vertexStride, 4, kGfxStreamChunkSize);
    // With no indices there is no second block in the stream, so nothing may be read for it.
    if (indexCount != 0)
        m_Queue->ReadStreamingData(filled ? chunk.indexData : nullptr, indexCount * indexStride, 4, kGfxStreamChunkSize);
    // Leaving without an entry in the map is what makes later draws of this chunk do nothing.
    if (!filled)
        return;
    vbo->ReleaseChunk(chunk, vertexCount, indexCount);
    // An entry already stored under the same id is replaced.
    m_DynamicChunks[clientChunk.id] = chunk;
}

// Both arguments are read before the device is checked, so an early return leaves the stream at
// the next command. An id without an entry, for example because the real chunk could not be had,
// draws nothing.
void GfxDeviceWorker::DynamicVBODrawChunk()
{
    auto* declaration = m_Reader.ReadPointer<VertexDeclaration>();
    const auto clientChunk = m_Reader.ReadRecord<DynamicVBOChunkHandle>();
    if (!m_RealDevice->IsValidState())
        return;
    const auto found = m_DynamicChunks.find(clientChunk.id);
    if (found != m_DynamicChunks.end())
        m_RealDevice->GetDynamicVBO().DrawChunk(found->second, declaration, nullptr);
}

// The map is emptied together with the step to the new frame, so a chunk has to be drawn before
// this command; a later draw with an old id finds no entry.
void GfxDeviceWorker::AdvanceDynamicVBOFrame()
{
    const uint32_t frame = m_Reader.ReadU32();
    m_DynamicChunks.clear();
    m_RealDevice->GetDynamicVBO().NewFrame(frame);
}

// Like the state proxies: the client already holds the proxy, and the worker fills in the real
// object before later commands in the stream use it.
void GfxDeviceWorker::CreateAsyncReadbackData()
{
    auto* proxy = m_Reader.ReadPointer<ThreadedAsyncReadbackData>();
    proxy->real = m_RealDevice->CreateAsyncReadbackData();
}

// The real object goes first, since the proxy holds the pointer to it. The worker frees the proxy,
// so the main thread must not touch it once this command is queued.
void GfxDeviceWorker::DeleteAsyncReadbackData()
{
    auto* proxy = m_Reader.ReadPointer<ThreadedAsyncReadbackData>();
    m_RealDevice->DeleteAsyncReadbackData(proxy->real);
    KORVA_DELETE(proxy, kMemGfxThread);
}

// Mirror runs after the device has taken the request, so the proxy is updated from the state that
// follows the submission.
void GfxDeviceWorker::SubmitAsyncReadback()
{
    auto* proxy = m_Reader.ReadPointer<ThreadedAsyncReadbackData>();
    const auto desc = m_Reader.ReadRecord<GfxAsyncReadbackRequestDesc>();
    const int32_t request = m_Reader.ReadI32();
    m_RealDevice->SubmitAsyncReadback(proxy->real, desc);
    proxy->Mirror(request);
}

// Without wait the proxy is brought up to date and nobody is signalled. With wait the caller is
// blocked on the reply, so Mirror has to come before it for the caller to find the new state.
void GfxDeviceWorker::UpdateAsyncReadbackData()
{
    auto* proxy = m_Reader.ReadPointer<ThreadedAsyncReadbackData>();
    const bool wait = m_Reader.ReadBool();
    const int32_t request = m_Reader.ReadI32();
    m_RealDevice->UpdateAsyncReadbackData(proxy->real, wait);
    proxy->Mirror(request);
    if (wait)
    {
        m_Reader.ReleaseData();
        Reply();
    }
}

// The command is named from the main thread's side: it acquires, so the worker lets go. The device
// is released before the reply, or the main thread could take it too early. The worker does not
// stop here but goes on reading, so the next command that touches the device must come after
// TakeOwnershipBack.
void GfxDeviceWorker::HandOwnershipToMain()
{
    m_RealDevice->ReleaseThreadOwnership();
    m_Reader.ReleaseData();
    Reply();
}

// The reverse hand-over. The thread registers itself as the device thread again, as in
// ThreadEntry, and takes the device before replying, so the main thread goes on only when the
// worker owns it.
void GfxDeviceWorker::TakeOwnershipBack()
{
    SetRealGfxDeviceThread();
    m_RealDevice->AcquireThreadOwnership();
    m_Reader.ReleaseData();
    Reply();
}

// Raises the fence counter and wakes a waiter. Zero is skipped when the counter wraps: after
// 4294967295 comes 1. Load and store are two separate steps, which is correct as long as the
// worker is the counter's only writer.
void GfxDeviceWorker::InsertCPUFence()
{
    const uint32_t next = m_CPUFence.load(std::memory_order_relaxed) + 1;
    // The store precedes the signal, so a thread woken by the semaphore sees the new value, along
    // with what the worker wrote before it.
    m_CPUFence.store(next == 0 ? 1 : next, std::memory_order_release);
    m_CPUFenceSemaphore.Signal();
}

// The statistics commands travel in the stream like draws do, so each one takes effect exactly
// between the draws it was queued between.
void GfxDeviceWorker::RecordSetPassCall()
{
    m_RealDevice->RecordSetPassCall();
}
void GfxDeviceWorker::ResetFrameStats()
{
    m_RealDevice->ResetFrameStats();
}
// The wait counter starts from zero together with the timing, so that EndFrameStats sees only the
// waiting that happened in between.
void GfxDeviceWorker::BeginFrameStats()
{
    m_RealDevice->GetFrameStats().BeginRenderThreadTiming();
    ResetRenderThreadWaitTicks();
}
void GfxDeviceWorker::EndFrameStats()
{
    // Ticks become nanoseconds and then seconds: 2500000 nanoseconds give 0.0025.
    const double waitSeconds = static_cast<double>(TicksToNanoseconds(GetRenderThreadWaitTicks())) * 1e-9;
    m_RealDevice->GetFrameStats().EndRenderThreadTiming(waitSeconds);
}
void GfxDeviceWorker::SaveDrawStats()
{
    m_RealDevice->SaveDrawStats();
}
void GfxDeviceWorker::RestoreDrawStats()
{
    m_RealDevice->RestoreDrawStats();
}

// Copies the device's statistics into m_Stats at this point of the stream, so the main thread can
// read them without touching the real device. The lock keeps GetFrameStats from seeing a
// half-written copy.
void GfxDeviceWorker::SyncFrameStats()
{
    Mutex::ScopedLock lock(m_StatsMutex);
    m_Stats = m_RealDevice->GetFrameStats();
}

// Returns the copy made by the latest SyncFrameStats, not live numbers: draws that ran since then
// are not in it. The out pointer must not be null.
void GfxDeviceWorker::GetFrameStats(GfxDeviceStats* out)
{
    Mutex::ScopedLock lock(m_StatsMutex);
    *out = m_Stats;
}

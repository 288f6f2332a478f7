// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxThreadWaitTime.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Threads/Thread.h"

// Presents the GfxDevice interface to the main thread and either calls the real device directly or
// writes the call into a command stream that a worker thread replays. m_Serialize picks the route:
// it is true while the worker owns the real device, and false without a worker or between
// AcquireThreadOwnership and ReleaseThreadOwnership. A recorded call is a command code followed by
// its arguments in a fixed order; many calls finish with EndCommand, which publishes or waits as
// the command's flags ask. Viewport, targets, frame flags and fence numbers are mirrored here,
// because the worker may lag behind the main thread.
GfxDeviceClient::GfxDeviceClient(GfxDevice* realDevice, bool threaded)
    : GfxDevice(kMemGfxDevice), m_RealDevice(realDevice), m_Threaded(threaded), m_Serialize(threaded)
{
    SetRenderer(realDevice->GetRenderer());
    if (m_Threaded)
    {
        m_MainQueue =
            std::make_unique<ThreadedStreamBuffer>(ThreadedStreamBuffer::kModeThreaded, kGfxClientRingSize, kMemGfxDevice);
        // Time the writer spends blocked on the ring is added up here, and EndFrameStats later
        // takes it off the main thread's time.
        m_MainQueue->SetWriterWaitNotification(AccumulateMainThreadWaitTime);
        m_Writer.SetQueue(m_MainQueue.get());
    }
    // Built after the queue, whose pointer it takes. Without threading that pointer is null and
    // the worker is never started.
    m_Worker = std::make_unique<GfxDeviceWorker>(m_RealDevice, m_MainQueue.get());
    if (m_Threaded)
        m_Worker->Start();
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Threaded)
    {
        m_Writer.SetQueue(m_MainQueue.get()); // a recording left open is dropped
        // Written and published by hand, since nothing after this would push it out. The reply
        // then shows that the worker has got through the commands queued before it.
        m_Writer.WriteCommand(kGfxCmd_Quit);
        m_Writer.Publish();
        m_Worker->WaitForReply();
    }
    m_Worker.reset(); // joins the thread
    // Blocks still in the map belong to buffer writes that were begun but never ended;
    // EndBufferWrite and DeleteBuffer free their own.
    for (auto& [buffer, staging] : m_Staging)
        std::free(staging.data);
    // The real device goes on the main thread, after its last command ran.
    SetRealGfxDeviceThread();
    // The client owns the device passed to its constructor. The worker was built with the same
    // pointer, so the worker has to be gone first.
    KORVA_DELETE(m_RealDevice, kMemGfxDevice);
}

void GfxDeviceClient::AssertMainThread() const
{
    // Nothing in the client takes a lock: the writer, the mirrored state and the staging map rely
    // on being used from one thread.
    KORVA_ASSERT(Thread::CurrentThreadIsMainThread(), "the device client may only be called from the main thread");
}

// Finishes a recorded command by looking up its flags: it may publish the stream, and may then
// block until the worker replies. The publish has to come first, or the worker could be waited on
// for a command it cannot see yet.
void GfxDeviceClient::EndCommand(GfxCommand command)
{
    const uint8_t flags = GetGfxCommandFlags(command);
    if (IsRecording())
    {
        // Replayed later from the list: nothing to publish or wait for now. Some commands may run only once.
        if (flags & kGfxCmdNR)
            m_RecordingNotReusable = true;
        return;
    }
    if (flags & kGfxCmdP)
        m_Writer.Publish();
    // Compared with the whole mask, so a command that carries just part of the kGfxCmdSync bits
    // does not block.
    if ((flags & kGfxCmdSync) == kGfxCmdSync)
        m_Worker->WaitForReply();
}

// Clears bit 0, the flag for passing data by reference, while a display list is open: flags 5
// become 4. Outside a recording the flags pass through unchanged, and the caller must then keep
// the memory alive until the worker has read it.
uint32_t GfxDeviceClient::CopyDataWhileRecording(uint32_t flags) const
{
    // A recorded command runs later (a non-reusable list's single call may still be queued when the caller frees
    // its memory): data passed by reference is copied into the recording instead.
    return IsRecording() ? flags & ~1u : flags;
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    AssertMainThread();
    // The depth counts nested acquires, so the hand-over happens at the outermost pair alone:
    // acquire, acquire, release, release counts 1, 2, 1, 0 and acts on the first and the last.
    // Without a worker the test stops before the increment and the depth stays 0.
    if (!m_Threaded || m_OwnershipDepth++ != 0)
        return;
    // Straight into the main queue even while a display list is recorded: the hand-over happens now.
    GfxCommandWriter main(m_MainQueue.get());
    main.WriteCommand(kGfxCmd_AcquireThreadOwnership);
    main.Publish();
    // The device may be taken here after the reply and not before; until then the worker can still
    // be running earlier commands on it.
    m_Worker->WaitForReply();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    // From now until the matching release, calls that test m_Serialize go straight to the real
    // device and take effect before they return.
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    AssertMainThread();
    if (!m_Threaded || --m_OwnershipDepth != 0)
        return;
    // This thread lets go before the command is queued, so that the worker does not take the
    // device while it is still held here.
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    GfxCommandWriter main(m_MainQueue.get());
    main.WriteCommand(kGfxCmd_ReleaseThreadOwnership);
    main.Publish();
    // Waiting means that the worker has the device back by the time the caller goes on.
    m_Worker->WaitForReply();
}

// Shows the pattern of the recorded calls: check the thread, call the real device if m_Serialize
// is off, otherwise write the code and the arguments. The stream holds no names, so the order and
// width of the writes here must match the reads in the worker, and both must change together.
void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->Clear(clearFlags, color, depth, stencil);
    m_Writer.WriteCommand(kGfxCmd_Clear);
    m_Writer.WriteU32(clearFlags);
    m_Writer.WriteRecord(color);
    m_Writer.WriteF32(depth);
    m_Writer.WriteU32(stencil);
    EndCommand(kGfxCmd_Clear);
}

namespace
{
// Looks `desc` up; a new proxy is created by the real device at once or by the worker through `command`.
template <typename Map, typename Proxy, typename Create>
Proxy* GfxClientFindOrCreateState(Map& map, const decltype(Proxy::desc)& desc, bool serialize, GfxCommandWriter& writer,
                                  GfxCommand command, Create createNow)
{
    auto found = map.find(desc);
    // Equal descriptions share one proxy, so asking twice returns the same pointer and creates
    // nothing the second time.
    if (found != map.end())
        return found->second.get();
    auto proxy = std::make_unique<Proxy>();
    proxy->desc = desc;
    // Taken before the move empties the unique_ptr. The map owns the proxy on the heap, so this
    // address stays good when the map grows.
    Proxy* result = proxy.get();
    map.emplace(desc, std::move(proxy));
    if (serialize)
    {
        writer.WriteCommand(command);
        // The worker gets the address and fills in the proxy's real state later. The caller may
        // use the proxy at once, because a command that names it comes after this one in the
        // stream.
        writer.WritePointer(result);
        writer.Publish();
    }
    else
    {
        // On this route the real state exists before the proxy is returned, so a direct Set call
        // can read it immediately.
        result->real = createNow(desc);
    }
    return result;
}
} // namespace

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    AssertMainThread();
    auto* proxy = GfxClientFindOrCreateState<decltype(m_BlendStates), GfxClientBlendState>(
        m_BlendStates, state, m_Serialize, m_Writer, kGfxCmd_CreateBlendState,
        [this](const GfxBlendState& d) { return m_RealDevice->CreateBlendState(d); });
    // The handle given out is the proxy in disguise and not a real device state. It is good for
    // this client's SetBlendState, which casts it back, and must not be handed to the real device.
    return reinterpret_cast<DeviceBlendState*>(proxy);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    AssertMainThread();
    auto* proxy = GfxClientFindOrCreateState<decltype(m_DepthStates), GfxClientDepthState>(
        m_DepthStates, state, m_Serialize, m_Writer, kGfxCmd_CreateDepthState,
        [this](const GfxDepthState& d) { return m_RealDevice->CreateDepthState(d); });
    return reinterpret_cast<DeviceDepthState*>(proxy);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    AssertMainThread();
    auto* proxy = GfxClientFindOrCreateState<decltype(m_StencilStates), GfxClientStencilState>(
        m_StencilStates, state, m_Serialize, m_Writer, kGfxCmd_CreateStencilState,
        [this](const GfxStencilState& d) { return m_RealDevice->CreateStencilState(d); });
    return reinterpret_cast<DeviceStencilState*>(proxy);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    AssertMainThread();
    auto* proxy = GfxClientFindOrCreateState<decltype(m_RasterStates), GfxClientRasterState>(
        m_RasterStates, state, m_Serialize, m_Writer, kGfxCmd_CreateRasterState,
        [this](const GfxRasterState& d) { return m_RealDevice->CreateRasterState(d); });
    return reinterpret_cast<DeviceRasterState*>(proxy);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    AssertMainThread();
    const auto* proxy = reinterpret_cast<const GfxClientBlendState*>(state);
    // The direct route unwraps the proxy, and a null state stays null. Reading proxy->real here
    // depends on the creation command having run, which the wait in AcquireThreadOwnership ensures
    // for commands already in the main queue.
    if (!m_Serialize)
        return m_RealDevice->SetBlendState(proxy != nullptr ? proxy->real : nullptr);
    m_Writer.WriteCommand(kGfxCmd_SetBlendState);
    // The proxy itself is recorded, since its real state may not be filled in yet on this thread.
    // There is no EndCommand, so the record stays in the stream until something later publishes
    // it.
    m_Writer.WritePointer(proxy);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    AssertMainThread();
    const auto* proxy = reinterpret_cast<const GfxClientDepthState*>(state);
    if (!m_Serialize)
        return m_RealDevice->SetDepthState(proxy != nullptr ? proxy->real : nullptr);
    m_Writer.WriteCommand(kGfxCmd_SetDepthState);
    m_Writer.WritePointer(proxy);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    AssertMainThread();
    const auto* proxy = reinterpret_cast<const GfxClientStencilState*>(state);
    if (!m_Serialize)
        return m_RealDevice->SetStencilState(proxy != nullptr ? proxy->real : nullptr, stencilRef);
    m_Writer.WriteCommand(kGfxCmd_SetStencilState);
    m_Writer.WritePointer(proxy);
    // The reference value travels beside the proxy because it is not part of the description used
    // as the cache key: one stencil state serves many reference values.
    m_Writer.WriteI32(stencilRef);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    AssertMainThread();
    const auto* proxy = reinterpret_cast<const GfxClientRasterState*>(state);
    if (!m_Serialize)
        return m_RealDevice->SetRasterState(proxy != nullptr ? proxy->real : nullptr);
    m_Writer.WriteCommand(kGfxCmd_SetRasterState);
    m_Writer.WritePointer(proxy);
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    AssertMainThread();
    // Stored before the routes split, so the client's copy is right whether the call is recorded
    // or forwarded.
    m_SRGBWrite = enable;
    if (!m_Serialize)
        return m_RealDevice->SetSRGBWrite(enable);
    m_Writer.WriteCommand(kGfxCmd_SetSRGBWrite);
    m_Writer.WriteBool(enable);
}

void GfxDeviceClient::SetGlobalInvertCulling(bool enable)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetGlobalInvertCulling(enable);
    m_Writer.WriteCommand(kGfxCmd_SetGlobalInvertCulling);
    m_Writer.WriteBool(enable);
}

void GfxDeviceClient::SetForceCullMode(int mode)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetForceCullMode(mode);
    m_Writer.WriteCommand(kGfxCmd_SetForceCullMode);
    m_Writer.WriteI32(mode);
}

void GfxDeviceClient::SetWireframe(bool enable)
{
    AssertMainThread();
    m_Wireframe = enable;
    if (!m_Serialize)
        return m_RealDevice->SetWireframe(enable);
    m_Writer.WriteCommand(kGfxCmd_SetWireframe);
    m_Writer.WriteBool(enable);
}

void GfxDeviceClient::SetObjectInvertCulling(bool enable)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetObjectInvertCulling(enable);
    m_Writer.WriteCommand(kGfxCmd_SetObjectInvertCulling);
    m_Writer.WriteBool(enable);
}

void GfxDeviceClient::SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetTextures(shaderType, count, bindings);
    m_Writer.WriteCommand(kGfxCmd_SetTextures);
    m_Writer.WriteI32(shaderType);
    // The count goes ahead of the array because the byte length of what follows is worked out from
    // it.
    m_Writer.WriteI32(count);
    m_Writer.WriteRecord(bindings, static_cast<uint32_t>(sizeof(GfxTextureBinding) * count), false);
}

void GfxDeviceClient::SetSamplers(ShaderType shaderType, int count, const SamplerBinding* samplers)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SetSamplers(shaderType, count, samplers);
    m_Writer.WriteCommand(kGfxCmd_SetSamplers);
    m_Writer.WriteI32(shaderType);
    m_Writer.WriteI32(count);
    m_Writer.WriteRecord(samplers, static_cast<uint32_t>(sizeof(SamplerBinding) * count), false);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW,
                                       int anisoLevel, float mipBias, int shadowSamplingMode)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->SetTextureParams(texture, dimension, filter, wrapU, wrapV, wrapW, anisoLevel, mipBias,
                                              shadowSamplingMode);
    m_Writer.WriteCommand(kGfxCmd_SetTextureParams);
    m_Writer.WriteU32(texture.m_ID);
    // The order of this list is the order in the stream. Adding or moving an entry shifts the
    // values behind it for the reader.
    for (int value : {dimension, filter, wrapU, wrapV, wrapW, anisoLevel})
        m_Writer.WriteI32(value);
    m_Writer.WriteF32(mipBias);
    m_Writer.WriteI32(shadowSamplingMode);
    EndCommand(kGfxCmd_SetTextureParams);
}

// The three setters below record nothing when the value is already current.
void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    AssertMainThread();
    // Compared with the client's own flags, which follow the calls made on this thread; the real
    // device may still be behind the queue. The base call below comes after the test so that the
    // old value is what gets compared.
    if ((GetDeviceFlags().invertProjectionMatrix != 0) == enable)
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Serialize)
        return m_RealDevice->SetInvertProjectionMatrix(enable);
    m_Writer.WriteCommand(kGfxCmd_SetInvertProjectionMatrix);
    m_Writer.WriteBool(enable);
}

void GfxDeviceClient::SetStereoActiveEye(StereoscopicEye eye)
{
    AssertMainThread();
    if (GetDeviceFlags().stereoActiveEye == eye)
        return;
    GfxDevice::SetStereoActiveEye(eye);
    if (!m_Serialize)
        return m_RealDevice->SetStereoActiveEye(eye);
    m_Writer.WriteCommand(kGfxCmd_SetStereoActiveEye);
    m_Writer.WriteI32(eye);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    AssertMainThread();
    if (GetDeviceFlags().singlePassStereo == mode)
        return;
    GfxDevice::SetSinglePassStereo(mode);
    if (!m_Serialize)
        return m_RealDevice->SetSinglePassStereo(mode);
    m_Writer.WriteCommand(kGfxCmd_SetSinglePassStereo);
    m_Writer.WriteU32(static_cast<uint32_t>(mode));
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    AssertMainThread();
    // The base class keeps the client's own copy, so the matrix can be read back here without
    // waiting for the worker.
    GfxDevice::SetWorldMatrix(matrix);
    if (!m_Serialize)
        return m_RealDevice->SetWorldMatrix(matrix);
    m_Writer.WriteCommand(kGfxCmd_SetWorldMatrix);
    m_Writer.WriteRecord(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    AssertMainThread();
    // The flag is up for the base call alone, so code reached from it can tell that a matrix is
    // being mirrored. It has to be down again before the matrix is forwarded or recorded.
    m_MirroringMatrix = true;
    GfxDevice::SetViewMatrix(matrix);
    m_MirroringMatrix = false;
    if (!m_Serialize)
        return m_RealDevice->SetViewMatrix(matrix);
    m_Writer.WriteCommand(kGfxCmd_SetViewMatrix);
    m_Writer.WriteRecord(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    AssertMainThread();
    m_MirroringMatrix = true;
    GfxDevice::SetProjectionMatrix(matrix);
    m_MirroringMatrix = false;
    if (!m_Serialize)
        return m_RealDevice->SetProjectionMatrix(matrix);
    m_Writer.WriteCommand(kGfxCmd_SetProjectionMatrix);
    m_Writer.WriteRecord(matrix);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    AssertMainThread();
    m_Viewport = rect;
    if (!m_Serialize)
        return m_RealDevice->SetViewport(rect);
    m_Writer.WriteCommand(kGfxCmd_SetViewport);
    m_Writer.WriteRecord(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    AssertMainThread();
    m_ScissorRect = rect;
    // Setting a rectangle also turns the scissor on; there is no separate enable call here.
    m_ScissorEnabled = 1;
    if (!m_Serialize)
        return m_RealDevice->SetScissorRect(rect);
    m_Writer.WriteCommand(kGfxCmd_SetScissorRect);
    m_Writer.WriteRecord(rect);
}

void GfxDeviceClient::DisableScissor()
{
    AssertMainThread();
    // Just the enabled flag changes; the last rectangle stays in m_ScissorRect.
    m_ScissorEnabled = 0;
    if (!m_Serialize)
        return m_RealDevice->DisableScissor();
    m_Writer.WriteCommand(kGfxCmd_DisableScissor);
}

// Gives the width or height of colour target 0, or 0 when no colour target is set, even if a depth
// surface is bound. A dynamically scalable surface is multiplied by the current scale and rounded
// up: 1001 at a factor of 0.5 gives 500.5 and so 501.
int GfxDeviceClient::ActiveTargetExtent(bool width) const
{
    const RenderSurfaceBase* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    const int extent = width ? surface->width : surface->height;
    if ((surface->flags & kSurfaceDynamicallyScalable) == 0)
        return extent;
    const ScalableBufferManager& scaling = GetScalableBufferManager();
    return static_cast<int>(
        std::ceil(static_cast<float>(extent) * (width ? scaling.GetWidthScaleFactor() : scaling.GetHeightScaleFactor())));
}

void GfxDeviceClient::CopyBuiltinParamsFrom(const GfxDevice& other)
{
    AssertMainThread();
    // Copying from itself has to stop here, or the lines below would wipe the client's own record
    // of its render targets.
    if (&other == this)
        return;
    GfxDevice::CopyBuiltinParamsFrom(other);
    // The targets are the other device's business: the mirror starts empty.
    std::fill(std::begin(m_ActiveColorSurfaces), std::end(m_ActiveColorSurfaces), nullptr);
    m_ActiveDepthSurface = nullptr;
    m_ActiveColorCount = 0;
    m_SRGBWrite = const_cast<GfxDevice&>(other).GetSRGBWrite();
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    // An index out of range gives null, the same answer as an empty slot, so a caller can walk the
    // slots without knowing the count.
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColorSurfaces[index] : nullptr;
}

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    AssertMainThread();
    // Slots past the count are cleared as well: with two colours, slots 0 and 1 are set and the
    // rest become null, so no surface from an earlier setup lingers.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < setup.colorCount ? setup.color[i] : nullptr;
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = setup.colorCount;
    const RenderSurfaceBase* color = setup.colorCount > 0 ? setup.color[0] : nullptr;
    // A size mismatch is logged and nothing more; the setup still goes to the device. The test
    // looks at colour 0 alone, and skips back buffers and setups without depth.
    if (color != nullptr && !color->isBackBuffer && setup.depth != nullptr &&
        (color->width != setup.depth->width || color->height != setup.depth->height))
        KORVA_ERROR("Dimensions of color surface does not match dimensions of depth surface");
    if (!m_Serialize)
        return m_RealDevice->SetRenderTargets(setup);
    m_Writer.WriteCommand(kGfxCmd_SetRenderTargets);
    m_Writer.WriteRecord(setup);
    EndCommand(kGfxCmd_SetRenderTargets);
}

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc)
{
    // Forwarded even when threaded: the back end makes creation safe against the worker.
    AssertMainThread();
    return m_RealDevice->CreateBuffer(desc);
}

void GfxDeviceClient::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->InitializeBuffer(buffer, data, flags);
    // Done before the flags are written, so that the flags in the stream agree with how the data
    // itself was stored.
    flags = CopyDataWhileRecording(flags);
    m_Writer.WriteCommand(kGfxCmd_InitializeBuffer);
    m_Writer.WritePointer(buffer);
    // Tells the reader whether a payload follows, since null data writes none. Here this marker
    // comes before the flags, while UpdateBuffer writes it after them and as a 32-bit value, so
    // the two layouts are not interchangeable.
    m_Writer.WriteBool(data != nullptr);
    m_Writer.WriteU32(flags);
    if (data != nullptr)
        m_Writer.WriteData(data, buffer->GetDesc().size, (flags & 1u) != 0);
    EndCommand(kGfxCmd_InitializeBuffer);
}

// Replaces the contents of the whole buffer: the length comes from the buffer's description, so
// data must hold at least that many bytes.
void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->UpdateBuffer(buffer, data, flags);
    flags = CopyDataWhileRecording(flags);
    m_Writer.WriteCommand(kGfxCmd_UpdateBuffer);
    m_Writer.WritePointer(buffer);
    m_Writer.WriteU32(flags);
    m_Writer.WriteU32(data != nullptr ? 1u : 0u);
    if (data != nullptr)
        m_Writer.WriteData(data, buffer->GetDesc().size, (flags & 1u) != 0);
    EndCommand(kGfxCmd_UpdateBuffer);
}

// On the recorded route the caller gets a block of plain memory in place of the buffer, and
// EndBufferWrite sends it on. The block starts out uninitialised and does not show the buffer's
// present contents, so the caller must fill each byte it later reports as written.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(buffer, offset, size);
    // Zero for both means the whole buffer.
    if (size == 0 && offset == 0)
        size = buffer->GetDesc().size;
    // A second begin without an end drops the first block, which would leak once its entry is
    // overwritten. The pointer returned earlier is dead from here on.
    FreeStaging(buffer);
    BufferStaging& staging = m_Staging[buffer];
    // aligned_alloc is given a size that is a multiple of the alignment: 100 bytes become 128, and
    // 64 stay 64. The entry keeps the size asked for, so the padding does not count as data.
    staging.data = static_cast<uint8_t*>(std::aligned_alloc(32, (size + 31) & ~size_t{31}));
    staging.offset = offset;
    staging.size = size;
    return staging.data;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->EndBufferWrite(buffer, bytesWritten);
    auto found = m_Staging.find(buffer);
    KORVA_FAIL_COND(found == m_Staging.end(), "EndBufferWrite without BeginBufferWrite");
    // Only the staged bytes exist: a larger count would copy memory past the staging block into the stream.
    bytesWritten = std::min(bytesWritten, found->second.size);
    // When nothing was written, no command is queued and the block is simply freed.
    if (bytesWritten != 0)
    {
        m_Writer.WriteCommand(kGfxCmd_EndBufferWrite);
        m_Writer.WritePointer(buffer);
        m_Writer.WriteU64(found->second.offset);
        m_Writer.WriteU64(bytesWritten);
        // Stored by value whatever the circumstances, because the block is freed just below,
        // perhaps long before the worker reaches the command.
        m_Writer.WriteData(found->second.data, bytesWritten, false);
        EndCommand(kGfxCmd_EndBufferWrite);
    }
    FreeStaging(buffer);
}

void GfxDeviceClient::FreeStaging(GfxBuffer* buffer)
{
    auto found = m_Staging.find(buffer);
    // A buffer without a block is fine, so callers need not check first.
    if (found == m_Staging.end())
        return;
    std::free(found->second.data);
    m_Staging.erase(found);
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    AssertMainThread();
    // The map is keyed by address, so an entry left behind could be taken for that of a later
    // buffer created at the same place. Data from a write not yet ended is lost.
    FreeStaging(buffer);
    if (!m_Serialize)
        return m_RealDevice->DeleteBuffer(buffer);
    m_Writer.WriteCommand(kGfxCmd_DeleteBuffer);
    m_Writer.WritePointer(buffer);
    EndCommand(kGfxCmd_DeleteBuffer);
}

void GfxDeviceClient::DrawBatch(const ::DrawBatch& batch)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DrawBatch(batch);
    m_Writer.WriteCommand(kGfxCmd_DrawBatch);
    m_Writer.WriteRecord(batch);
    EndCommand(kGfxCmd_DrawBatch);
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                                  const uint32_t* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                  VertexDeclaration* declaration)
{
    AssertMainThread();
    if (!m_Threaded)
        return m_RealDevice->DrawBuffers(indexBuffer, indexStride, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount,
                                         declaration);
    // The fixed part comes first and carries both counts, which the reader needs to find its way
    // through the rest: one pointer and stride pair per vertex buffer, then the ranges as one
    // block.
    m_Writer.WriteCommand(kGfxCmd_DrawBuffers);
    m_Writer.WritePointer(indexBuffer);
    m_Writer.WriteU32(indexStride);
    m_Writer.WriteU32(static_cast<uint32_t>(vertexBufferCount));
    m_Writer.WriteU32(static_cast<uint32_t>(rangeCount));
    m_Writer.WritePointer(declaration);
    for (int i = 0; i < vertexBufferCount; ++i)
    {
        m_Writer.WritePointer(vertexBuffers[i]);
        m_Writer.WriteU32(strides[i]);
    }
    m_Writer.WriteRecord(ranges, static_cast<uint32_t>(sizeof(DrawBuffersRange) * rangeCount), false);
    EndCommand(kGfxCmd_DrawBuffers);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                                      GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    AssertMainThread();
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                             colorSpace);
    uploadFlags = CopyDataWhileRecording(uploadFlags);
    m_Writer.WriteCommand(kGfxCmd_UploadTexture2D);
    // The stream order differs from the parameter order: the data size comes second, ahead of the
    // dimension. The reader has to follow this list, not the signature.
    for (uint32_t word : {texture.m_ID, static_cast<uint32_t>(dataSize), static_cast<uint32_t>(dimension),
                          static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(format),
                          static_cast<uint32_t>(mipCount), uploadFlags, static_cast<uint32_t>(colorSpace)})
        m_Writer.WriteU32(word);
    m_Writer.WriteData(data, static_cast<uint32_t>(dataSize), (uploadFlags & 1u) != 0);
    EndCommand(kGfxCmd_UploadTexture2D);
}

// Shared body of the three release calls. The caller gives up its reference, so it must not use
// the object afterwards unless it holds another one.
void GfxDeviceClient::ReleaseToWorker(GfxCommand command, GfxRefCountedData* data, void (GfxDevice::*release)(GfxRefCountedData*))
{
    AssertMainThread();
    // Commands queued before may read the object's memory by reference: the worker drops the reference after them.
    // The release goes into the main queue even while a display list is recorded (the recording copies its data,
    // but uploads queued before it began may still wait for the worker). Without a worker nothing is queued.
    if (data == nullptr || !m_Threaded)
        return (m_RealDevice->*release)(data);
    GfxCommandWriter main(m_MainQueue.get());
    main.WriteCommand(command);
    main.WritePointer(data);
}

void GfxDeviceClient::ReleaseSharedMeshData(GfxRefCountedData* data)
{
    ReleaseToWorker(kGfxCmd_ReleaseSharedMeshData, data, &GfxDevice::ReleaseSharedMeshData);
}

void GfxDeviceClient::ReleaseSharedTextureData(GfxRefCountedData* data)
{
    ReleaseToWorker(kGfxCmd_ReleaseSharedTextureData, data, &GfxDevice::ReleaseSharedTextureData);
}

void GfxDeviceClient::ReleaseAsyncCommandArg(GfxRefCountedData* data)
{
    ReleaseToWorker(kGfxCmd_ReleaseAsyncCommandArg, data, &GfxDevice::ReleaseAsyncCommandArg);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->DeleteTexture(texture);
    // Being queued, the deletion runs after the commands recorded before it that still use the
    // texture.
    m_Writer.WriteCommand(kGfxCmd_DeleteTexture);
    m_Writer.WriteU32(texture.m_ID);
    EndCommand(kGfxCmd_DeleteTexture);
}

void GfxDeviceClient::BeginFrame()
{
    AssertMainThread();
    // The frame flags live on the client too: callers ask them on the main thread before beginning or ending a
    // frame of their own, and must not see a frame the worker is still running as closed.
    m_Flags.insideFrame = 1;
    m_Flags.stateDirty = 1;
    if (!m_Serialize)
        return m_RealDevice->BeginFrame();
    // The previous present must have run before the next frame is prepared on top of it.
    if (m_PresentPending)
    {
        // This wait keeps the main thread from queuing frame upon frame ahead of the worker. The
        // flag is cleared afterwards so that the next present asks for a signal again.
        m_Worker->WaitForPresent();
        m_PresentPending = false;
    }
    m_Writer.WriteCommand(kGfxCmd_BeginFrame);
}

void GfxDeviceClient::EndFrame()
{
    AssertMainThread();
    // Ending a frame that is not open does nothing, so no unmatched end reaches the worker.
    if (m_Flags.insideFrame == 0)
        return;
    m_Flags.insideFrame = 0;
    m_Flags.stateDirty = 1;
    if (!m_Serialize)
        return m_RealDevice->EndFrame();
    m_Writer.WriteCommand(kGfxCmd_EndFrame);
}

bool GfxDeviceClient::IsValidState()
{
    // Asked of the real device directly, without going through the queue and without the
    // main-thread check; having no device counts as valid.
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    AssertMainThread();
    if (IsValidState())
        return true;
    FinishAllBufferFillJobs();
    const bool wasInsideFrame = m_Flags.insideFrame != 0;
    // An open frame is closed before the hand-over, so its end is queued and run ahead of the
    // recovery. It is reopened afterwards only if the recovery worked; otherwise the caller is
    // left outside a frame.
    if (wasInsideFrame)
        EndFrame();
    // The real device recovers on this thread while the worker, every earlier command run, holds still.
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (!wasInsideFrame || !recovered)
        return recovered;
    BeginFrame();
    return true;
}

void GfxDeviceClient::PresentFrame()
{
    PresentFrameEx(-1);
}

void GfxDeviceClient::PresentFrameEx(int value)
{
    AssertMainThread();
    if (!m_Serialize)
        return value == -1 ? m_RealDevice->PresentFrame() : m_RealDevice->PresentFrameEx(value);
    // One signal is asked for per wait. With two presents and no BeginFrame between them, the
    // first writes 1 and the second 0, and the next BeginFrame waits once.
    const bool signal = !m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    m_Writer.WriteCommand(kGfxCmd_PresentFrame);
    m_Writer.WriteU32(signal ? 1u : 0u);
    m_Writer.WriteI32(value);
    m_Writer.WriteU32(m_PresentCount);
    EndCommand(kGfxCmd_PresentFrame);
}

void GfxDeviceClient::FinishRendering()
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->FinishRendering();
    m_Writer.WriteCommand(kGfxCmd_FinishRendering);
    EndCommand(kGfxCmd_FinishRendering);
}

void GfxDeviceClient::RecordGPUFence(GfxCommand command, GPUFence* fence, int stage, void (GfxDevice::*operation)(GPUFence*, int))
{
    AssertMainThread();
    if (!m_Serialize)
        return (m_RealDevice->*operation)(fence, stage);
    // The record must not return to its pool before the worker has run the call.
    if (fence != nullptr)
        fence->refCount.fetch_add(1, std::memory_order_relaxed);
    // The extra reference is taken before this point, as the worker may run the command as soon as
    // it is published. Relaxed order is enough for the increment, because the caller already holds
    // a reference.
    m_Writer.WriteCommand(command);
    m_Writer.WritePointer(fence);
    m_Writer.WriteI32(stage);
    EndCommand(command);
}

void GfxDeviceClient::FinishFrameFillJobsAndFences()
{
    // The real device answers which fences have passed only on the thread that owns it.
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->FinishFrameFillJobsAndFences();
    // Checked on this route alone, because the direct one above may be taken on whichever thread
    // owns the real device.
    AssertMainThread();
    m_Writer.WriteCommand(kGfxCmd_FinishFrameFillJobsAndFences);
    EndCommand(kGfxCmd_FinishFrameFillJobsAndFences);
}

void GfxDeviceClient::InsertGPUFence(GPUFence* fence, int stage)
{
    RecordGPUFence(kGfxCmd_InsertGPUFence, fence, stage, &GfxDevice::InsertGPUFence);
}

void GfxDeviceClient::WaitOnGPUFence(GPUFence* fence, int stage)
{
    RecordGPUFence(kGfxCmd_WaitOnGPUFence, fence, stage, &GfxDevice::WaitOnGPUFence);
}

void GfxDeviceClient::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->AsyncResourceUpload(timeSliceMs, bufferSizeMB);
    m_Writer.WriteCommand(kGfxCmd_AsyncResourceUploadUpdate);
    m_Writer.WriteI32(timeSliceMs);
    m_Writer.WriteI32(bufferSizeMB);
    EndCommand(kGfxCmd_AsyncResourceUploadUpdate);
}

void GfxDeviceClient::SyncAsyncResourceUpload(int bufferSizeMB, AsyncUploadRequest* request, uint32_t version)
{
    AssertMainThread();
    if (!m_Serialize)
        return m_RealDevice->SyncAsyncResourceUpload(bufferSizeMB, request, version);
    m_Writer.WriteCommand(kGfxCmd_SyncAsyncResourceUpload);
    m_Writer.WritePointer(request);
    // Widened through a signed type, so a negative size keeps its value: -1 is written as 64 one
    // bits. The reader must take 64 bits here, while AsyncResourceUpload writes its size as 32.
    m_Writer.WriteU64(static_cast<uint64_t>(static_cast<int64_t>(bufferSizeMB)));
    m_Writer.WriteU32(version);
    EndCommand(kGfxCmd_SyncAsyncResourceUpload);
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    AssertMainThread();
    if (!m_Threaded)
        return 0;
    m_Writer.WriteCommand(kGfxCmd_InsertCPUFence);
    EndCommand(kGfxCmd_InsertCPUFence);
    // The command carries no number, so this count has to keep in step with the worker's. Zero is
    // skipped on overflow, 0xFFFFFFFF being followed by 1, which leaves 0 as the answer without a
    // worker.
    m_CPUFence = m_CPUFence + 1 == 0 ? 1 : m_CPUFence + 1;
    return m_CPUFence;
}

// Tells the number the next InsertCPUFence will return, without inserting anything. The wrap rule
// must stay the same in both.
uint32_t GfxDeviceClient::GetNextCPUFence()
{
    if (!m_Threaded)
        return 0;
    return m_CPUFence + 1 == 0 ? 1 : m_CPUFence + 1;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    AssertMainThread();
    if (!m_Threaded)
        return;
    // The signed difference orders fences across the wrap. With 5 as the last fence inserted,
    // waiting for 7 gives 2 and is refused, as the loop below could otherwise wait for a fence
    // that nobody has queued.
    if (static_cast<int32_t>(fence - m_CPUFence) > 0)
    {
        KORVA_ERROR("CPU fence is invalid or very old!");
        return;
    }
    // Looped because a signal may stand for an earlier fence: waiting for 5 with the worker at 3
    // gives 2 and blocks, and at 5 gives 0 and ends. A fence passed long ago gives a negative
    // number and returns at once.
    while (static_cast<int32_t>(fence - m_Worker->GetCPUFence()) > 0)
        m_Worker->WaitForCPUFenceSignal();
}

void GfxDeviceClient::RecordOrForward(GfxCommand command, void (GfxDevice::*operation)())
{
    AssertMainThread();
    // A call through a member pointer still dispatches virtually where the method is virtual, so
    // the real device's own version runs even though callers name the GfxDevice one.
    if (!m_Serialize)
        return (m_RealDevice->*operation)();
    m_Writer.WriteCommand(command);
    EndCommand(command);
}

void GfxDeviceClient::RecordSetPassCall()
{
    // Counted on the device that draws; the client's copy arrives with SyncDrawStats.
    AssertMainThread();
    if (!m_Threaded)
        return m_RealDevice->RecordSetPassCall();
    m_Writer.WriteCommand(kGfxCmd_RecordSetPassCall);
}

void GfxDeviceClient::ResetFrameStats()
{
    // Client and real device each hold their own statistics, so the client's are handled at once
    // and the same step is recorded for the device. The other statistics calls work alike, which
    // keeps saves and restores paired on both sides.
    GfxDevice::ResetFrameStats();
    RecordOrForward(kGfxCmd_ResetFrameStats, &GfxDevice::ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    // The count starts afresh with the frame, so that EndFrameStats subtracts the waits of this
    // frame alone.
    if (m_Serialize)
        ResetMainThreadWaitTicks();
    RecordOrForward(kGfxCmd_BeginFrameStats, &GfxDevice::BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (m_Serialize) // time blocked on a full ring is not main-thread work
        GetFrameStats().AddMainThreadTime(-1e-9 * static_cast<double>(TicksToNanoseconds(GetMainThreadWaitTicks())));
    // Sent after the client's own figures are closed and corrected; the real device ends its
    // statistics when the worker gets here.
    RecordOrForward(kGfxCmd_EndFrameStats, &GfxDevice::EndFrameStats);
}

void GfxDeviceClient::SaveDrawStats()
{
    GfxDevice::SaveDrawStats();
    RecordOrForward(kGfxCmd_SaveDrawStats, &GfxDevice::SaveDrawStats);
}

void GfxDeviceClient::RestoreDrawStats()
{
    GfxDevice::RestoreDrawStats();
    RecordOrForward(kGfxCmd_RestoreDrawStats, &GfxDevice::RestoreDrawStats);
}

void GfxDeviceClient::SyncDrawStats()
{
    AssertMainThread();
    if (!m_Threaded)
    {
        GetFrameStats() = m_RealDevice->GetFrameStats();
        return;
    }
    // The worker's latest figures are fetched first and a new set is asked for afterwards, so the
    // client sees the result of an earlier request and does not wait for this one.
    m_Worker->GetFrameStats(&GetFrameStats());
    m_Writer.WriteCommand(kGfxCmd_SyncFrameStats);
}

size_t GfxDeviceClient::GetRenderSurfaceStructSize(bool color) const
{
    // Read straight from the real device in both modes, since the caller needs the number now and
    // a queued command could not return it.
    return m_RealDevice->GetRenderSurfaceStructSize(color);
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // Released by the device base with plain delete, as every device's dynamic buffer.
    return new ThreadedDynamicVBO(*this);
}

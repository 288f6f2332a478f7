// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalInternalClear.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Drives Metal rendering by recording targets and state first and opening encoders only when
// something is drawn or cleared. Changing targets ends the open pass; the next Clear or
// EnsureRenderEncoder turns the recorded targets and their load and store codes into a pass
// descriptor. The command buffers, encoders, targets and bound state all live in m_Context, so
// steps that end encoders or commit must keep it consistent. The base class holds this pass,
// surface and texture logic, while GfxDeviceMetal adds the frame loop, pools and shared caches.
// PresentFrame commits one frame and prepares the next.
GfxDeviceMetal* s_MetalDevice = nullptr;
// The command queue the main command buffer comes from (process-wide, as the shell's queues are).
metal::Ref<metal::CommandQueue> s_MetalCurrentQueue;

// The texture code's bind-multisampled flag: the caller samples the multisampled texture itself, nothing resolves.
constexpr uint32_t kMetalSurfaceNoAutoResolve = 0x4000;
// A surface with a mip chain, and (together with it) one whose chain is generated after each pass into it.
constexpr uint32_t kMetalSurfaceMipMaps = 0x02;
constexpr uint32_t kMetalSurfaceAutoMips = 0x80;

constexpr int kMetalScratchMinimumSize = 4 * 1024 * 1024;
constexpr uint64_t kMetalTessellationHeapSize = 64ull * 1024 * 1024;

/// The colour store action of a store code (0 store, 1 resolve, 2 store and resolve, 3 don't care) for a surface
/// with `surfaceFlags` whose attachment does or does not resolve. A memoryless texture is never stored: only its
/// resolve keeps anything.
metal::StoreAction MetalColorStoreAction(uint8_t storeCode, uint32_t surfaceFlags, bool resolves, bool memoryless)
{
    const MetalCaps& caps = GetMetalCaps();
    metal::StoreAction action = metal::StoreAction::DontCare;
    // In this case the pass draws straight into the single-sample texture, so there is nothing to
    // resolve and the result is stored whatever the store code says, even for code 3.
    if ((surfaceFlags & 4) != 0 && caps.hasStoreAndResolve == 0)
        action = metal::StoreAction::Store;
    else if (resolves)
        action = (storeCode == 0 || storeCode == 2) && caps.hasStoreAndResolve != 0
                     ? metal::StoreAction::StoreAndMultisampleResolve
                     : metal::StoreAction::MultisampleResolve;
    else if (storeCode <= 2)
        action = metal::StoreAction::Store;
    if (memoryless && action == metal::StoreAction::Store)
        return metal::StoreAction::DontCare;
    // Example: store code 0 with a resolve gives StoreAndMultisampleResolve on a device that has
    // it; a memoryless source keeps only the MultisampleResolve half.
    if (memoryless && action == metal::StoreAction::StoreAndMultisampleResolve)
        return metal::StoreAction::MultisampleResolve;
    return action;
}

/// The load action of a load code (1 clear, 2 don't care, otherwise load); a memoryless texture has nothing to load.
metal::LoadAction MetalLoadAction(uint8_t loadCode, const metal::Texture& texture)
{
    // Tested before the storage mode, since a memoryless texture can be cleared even though it can
    // never be loaded.
    if (loadCode == 1)
        return metal::LoadAction::Clear;
    if (loadCode == 2 || texture.Descriptor().storage == metal::StorageMode::Memoryless)
        return metal::LoadAction::DontCare;
    return metal::LoadAction::Load;
}

/// Store for depth and stencil attachments unless the code is 3 (don't care) or the texture is memoryless.
metal::StoreAction MetalDepthStoreAction(uint8_t storeCode, const metal::Texture& texture)
{
    return storeCode == 3 || texture.Descriptor().storage == metal::StorageMode::Memoryless ? metal::StoreAction::DontCare
                                                                                            : metal::StoreAction::Store;
}

bool MetalIsMemoryless(const metal::Texture* texture)
{
    return texture != nullptr && texture->Descriptor().storage == metal::StorageMode::Memoryless;
}

bool MetalSameTargets(const MetalTargetSurfaceSet& a, const MetalTargetSurfaceSet& b)
{
    // Surfaces are compared by address and over the whole colour array, not just up to colorCount.
    // Load and store codes are left out, which is what lets SetRenderTargetsImpl ignore a change
    // in those alone.
    return std::equal(std::begin(a.color), std::end(a.color), std::begin(b.color)) && a.depth == b.depth &&
           a.colorCount == b.colorCount && a.mipLevel == b.mipLevel && a.cubeFace == b.cubeFace && a.depthSlice == b.depthSlice;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction.

GfxDeviceMetalBase::GfxDeviceMetalBase(metal::Device& device)
    : GfxThreadableDevice(kMemGfxDevice), m_Device(device), m_TextureBindings(std::make_unique<MetalTextureBindings>(device))
{
    // Balanced by the Release at the end of the destructor, so the Metal device outlives the
    // bindings and textures made from it.
    m_Device.Retain();
    InvalidateState();
    ResetFrameStats();
    SetRenderer(kGfxRendererMetal);
    m_Flags.globalDepthBias = 0.0f;
    m_Flags.globalSlopeDepthBias = 0.0f;
    m_BackendFlag = 1;
    m_Flags.stateDirty = 1;
    m_Stereo.Initialize(this, this);
    // Both placeholders are single-sampled 2D back-buffer records, and only this one is marked as
    // colour. ToMetalSurface tells them apart from other back-buffer records by address and
    // chooses between them by that colour mark.
    m_PlaceholderColor.samples = 1;
    m_PlaceholderColor.dimension = 2;
    m_PlaceholderColor.isColor = 1;
    m_PlaceholderColor.isBackBuffer = 1;
    m_PlaceholderDepth.samples = 1;
    m_PlaceholderDepth.dimension = 2;
    m_PlaceholderDepth.isBackBuffer = 1;
    // The base's own records come back before it frees them.
    m_BaseBackBufferColor = m_BackBufferColor;
    m_BaseBackBufferDepth = m_BackBufferDepth;
    m_BackBufferColor = &m_PlaceholderColor;
    m_BackBufferDepth = &m_PlaceholderDepth;
    // Gives the active targets valid records from the start, so code that reads them before the
    // first target change finds the placeholders instead of null.
    ResetTargetsToPlaceholders();
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    // For a GfxDeviceMetal the derived destructor has already ended and committed the open work.
    // Here only leftover references are dropped, encoders before the command buffers they record
    // into.
    m_Context.renderEncoder = nullptr;
    m_Context.computeEncoder = nullptr;
    m_Context.commandBuffer = nullptr;
    m_Context.secondaryCommandBuffer = nullptr;
    m_BackBufferColor = m_BaseBackBufferColor;
    m_BackBufferDepth = m_BaseBackBufferDepth;
    m_TextureBindings.reset();
    m_Textures.Clear();
    // Comes last because the texture bindings and the texture table released above hold objects
    // made by this device.
    m_Device.Release();
}

// ---------------------------------------------------------------------------------------------------------------
// Command buffers and encoders.

metal::CommandQueue* GfxDeviceMetalBase::GetCurrentCommandQueue()
{
    return s_MetalCurrentQueue.Get();
}

void GfxDeviceMetalBase::EnsureCommandBuffer()
{
    const MetalShellHooks& shell = GetMetalShellHooks();
    // A VR device that presents on a queue of its own gets the screen's passes on the display's second queue.
    const IVRDevice* vr = GetVRDevice();
    const int queueIndex = vr != nullptr && vr->PresentsOnOwnCommandQueue() && m_Context.backBuffer ? 1 : 0;
    metal::CommandQueue* queue = shell.getCommandQueue != nullptr ? shell.getCommandQueue(queueIndex) : nullptr;
    KORVA_FAIL_COND(queue == nullptr, "Metal: the display has no command queue");
    if (s_MetalCurrentQueue && m_Context.commandBuffer && s_MetalCurrentQueue.Get() != queue)
    {
        // Pending work goes to the queue it was recorded for.
        InvalidateState();
        CommitCommandBuffer(0);
    }
    s_MetalCurrentQueue = metal::Ref<metal::CommandQueue>::Share(queue);
    // The pointer is null on first use, after each commit, and when the queue change above has
    // just committed the old buffer. Otherwise the current buffer goes on being filled.
    if (!m_Context.commandBuffer)
        m_Context.commandBuffer = queue->MakeCommandBuffer();
}

void GfxDeviceMetalBase::CommitCommandBuffer(int mode)
{
    // Testing the main buffer covers the secondary one too, because GetComputeEncoder calls
    // EnsureCommandBuffer before it makes the secondary.
    if (!m_Context.commandBuffer)
        return;
    // Metal does not accept a commit while an encoder is still open on the buffer, so both kinds
    // are closed first. Ending the render encoder can itself add blit work to the main buffer,
    // which is why this precedes the commit.
    if (m_Context.encoderOpen)
        EndRenderEncoder();
    EndComputeEncoder();
    // Mode 1 blocks until the buffer is scheduled and mode 2 until the GPU has finished it. With
    // any other value, such as the usual 0, the call returns right after the commit.
    const auto wait = [mode](metal::CommandBuffer& buffer)
    {
        if (mode == 1)
            buffer.WaitUntilScheduled();
        else if (mode == 2)
            buffer.WaitUntilCompleted();
    };
    if (m_Context.secondaryCommandBuffer)
    {
        // The secondary buffer took its place in the queue when it was made, whereas the main one
        // is enqueued only below. Its compute work therefore runs before the rendering of the same
        // commit.
        m_Context.secondaryCommandBuffer->Commit();
        wait(*m_Context.secondaryCommandBuffer);
    }
    m_Context.commandBuffer->Enqueue();
    m_Context.commandBuffer->Commit();
    wait(*m_Context.commandBuffer);
    // Both pointers are cleared so that the next EnsureCommandBuffer starts a new buffer; a
    // committed one can take no more commands.
    m_Context.commandBuffer = nullptr;
    m_Context.secondaryCommandBuffer = nullptr;
    // Data already written stays in place for the committed work; the next writes take new memory.
    m_Context.constantBuffers.EndOfCommit();
}

void GfxDeviceMetalBase::BeginRenderEncoder(const metal::RenderPassDescriptor& descriptor, bool parallel)
{
    // The copy keeps the attachments' textures referenced while the pass is open, and
    // hasDescriptor tells EndRenderEncoder that store actions may still have to be filled in.
    m_Context.descriptor = descriptor;
    m_Context.hasDescriptor = true;
    const metal::Texture* first = descriptor.colorAttachments[0].texture.Get();
    // Set before EnsureCommandBuffer, which reads it to pick the queue. The null test matters for
    // a depth-only pass: without it, a missing first attachment would equal a placeholder that has
    // no texture yet.
    m_Context.backBuffer = first != nullptr && first == m_PlaceholderColor.texture.Get();
    EnsureCommandBuffer();
    if (!m_Context.commandBuffer)
        return;
    // A parallel pass's first sub-encoder takes the device's own draws; further sub-encoders follow it.
    if (parallel)
    {
        m_Context.parallelEncoder = m_Context.commandBuffer->MakeParallelRenderCommandEncoder(descriptor);
        if (m_Context.parallelEncoder)
            m_Context.renderEncoder = m_Context.parallelEncoder->MakeRenderCommandEncoder();
    }
    else
        m_Context.renderEncoder = m_Context.commandBuffer->MakeRenderCommandEncoder(descriptor);
    // Stays false when the parallel encoder could not be made, so the flag describes what is open
    // and not what was asked for.
    m_Context.parallel = parallel && static_cast<bool>(m_Context.parallelEncoder);
    m_Context.encoderOpen = static_cast<bool>(m_Context.renderEncoder);
    const metal::RenderPassStencilAttachment& stencil = descriptor.stencilAttachment;
    // Holds only when the pass itself clears its stencil to 0. A pass that loads its stencil, or
    // clears it to 5, leaves this false, and Clear then keeps the stencil bit for its quad.
    m_Context.stencilKnownZero =
        m_Context.encoderOpen && stencil.texture && stencil.loadAction == metal::LoadAction::Clear && stencil.clearStencil == 0;
    if (m_Context.encoderOpen)
    {
        ++m_RenderEncoderCount;
        // A new Metal encoder starts without any textures or samplers, so what earlier encoders
        // had bound is applied again here.
        m_TextureBindings->ApplyAllStages(m_Context.renderEncoder.Get(), GetMetalCaps().isNVIDIA != 0);
    }
}

void GfxDeviceMetalBase::EndRenderEncoder()
{
    if (!m_Context.renderEncoder)
        return;
    // With deferred store actions OpenRenderEncoder leaves every store action Unknown, and Metal
    // needs them set before the encoder ends. This block must therefore stay ahead of EndEncoding.
    if (GetMetalCaps().hasDeferredStoreActions && m_Context.hasDescriptor)
    {
        // The store codes current now decide (a discard after the pass opened still turns a store into don't care).
        const metal::RenderPassDescriptor& recorded = m_Context.renderEncoder->Descriptor();
        // A parallel pass takes them on the parallel encoder, which stores after its last sub-encoder.
        metal::RenderCommandEncoder* plain = m_Context.parallelEncoder ? nullptr : m_Context.renderEncoder.Get();
        metal::ParallelRenderCommandEncoder* parallel = m_Context.parallelEncoder.Get();
        const auto setColor = [plain, parallel](metal::StoreAction action, int index)
        { plain != nullptr ? plain->SetColorStoreAction(action, index) : parallel->SetColorStoreAction(action, index); };
        const auto setDepth = [plain, parallel](metal::StoreAction action)
        { plain != nullptr ? plain->SetDepthStoreAction(action) : parallel->SetDepthStoreAction(action); };
        const auto setStencil = [plain, parallel](metal::StoreAction action)
        { plain != nullptr ? plain->SetStencilStoreAction(action) : parallel->SetStencilStoreAction(action); };
        const MetalTargetSurfaceSet& targets = m_Context.targets;
        for (int i = 0; i < metal::kMaxColorAttachments; ++i)
        {
            const metal::RenderPassColorAttachment& color = recorded.colorAttachments[i];
            // An action that is already known was fixed when the pass opened and is not touched
            // again.
            if (!color.texture || color.storeAction != metal::StoreAction::Unknown)
                continue;
            // An attachment without a matching active target counts as having no surface flags, so
            // only its store code and resolve texture decide.
            const uint32_t surfaceFlags =
                i < targets.colorCount && targets.color[i] != nullptr ? targets.color[i]->surfaceFlags : 0;
            setColor(MetalColorStoreAction(targets.colorStore[i], surfaceFlags, static_cast<bool>(color.resolveTexture),
                                           MetalIsMemoryless(color.texture.Get())),
                     i);
        }
        const metal::RenderPassDepthAttachment& depth = recorded.depthAttachment;
        // A depth resolve texture decides alone: the samples are resolved whatever the depth store
        // code says. Only without one does the code choose between store and don't care.
        if (depth.texture && depth.storeAction == metal::StoreAction::Unknown)
            setDepth(depth.resolveTexture ? metal::StoreAction::MultisampleResolve
                                          : MetalDepthStoreAction(targets.depthStore, *depth.texture));
        const metal::RenderPassStencilAttachment& stencil = recorded.stencilAttachment;
        // There is no stencil store code of its own, so stencil follows the depth code.
        if (stencil.texture && stencil.storeAction == metal::StoreAction::Unknown)
            setStencil(MetalDepthStoreAction(targets.depthStore, *stencil.texture));
    }
    m_Context.hasDescriptor = false;
    // The sub-encoder is ended before the parallel encoder that made it, as Metal requires of
    // every sub-encoder.
    m_Context.renderEncoder->EndEncoding();
    m_Context.renderEncoder = nullptr;
    if (m_Context.parallelEncoder)
    {
        m_Context.parallelEncoder->EndEncoding();
        m_Context.parallelEncoder = nullptr;
    }
    m_Context.encoderOpen = false;
    m_Context.parallel = false;
    // This may open a blit encoder on the same command buffer, which is possible only now that the
    // render encoder has ended and encoderOpen is false.
    CopyToHandedOutTextures();
    // The callback runs last, when no encoder of this pass is open any more and the handed-out
    // copies have been recorded.
    if (m_Context.endOfRenderEncoding != nullptr)
        m_Context.endOfRenderEncoding(m_Context.endOfRenderEncodingArgument);
}

void GfxDeviceMetalBase::EndComputeEncoder()
{
    if (!m_Context.computeEncoder)
        return;
    m_Context.computeEncoder->EndEncoding();
    m_Context.computeEncoder = nullptr;
}

// Records into the main command buffer, whereas GetComputeEncoder uses the secondary one. Both
// share m_Context.computeEncoder, so whichever opens first is returned by the two of them until
// EndComputeEncoder. A render encoder is not closed here; callers must have ended the pass, as the
// main buffer takes one encoder at a time.
metal::ComputeCommandEncoder* GfxDeviceMetalBase::EnsureComputeEncoder()
{
    if (!m_Context.computeEncoder)
    {
        EnsureCommandBuffer();
        if (m_Context.commandBuffer)
            m_Context.computeEncoder = m_Context.commandBuffer->MakeComputeCommandEncoder();
    }
    return m_Context.computeEncoder.Get();
}

metal::ComputeCommandEncoder* GfxDeviceMetalBase::GetComputeEncoder()
{
    if (!m_Context.computeEncoder)
    {
        if (!m_Context.secondaryCommandBuffer)
        {
            EnsureCommandBuffer();
            KORVA_FAIL_COND_V(!s_MetalCurrentQueue, nullptr, "Metal: no command queue for compute work");
            m_Context.secondaryCommandBuffer = s_MetalCurrentQueue->MakeCommandBuffer();
            // Enqueued at once to reserve its place ahead of the main buffer. Because it is a
            // separate buffer, compute work can be recorded while a render pass stays open.
            m_Context.secondaryCommandBuffer->Enqueue();
        }
        m_Context.computeEncoder = m_Context.secondaryCommandBuffer->MakeComputeCommandEncoder();
    }
    return m_Context.computeEncoder.Get();
}

// Makes a new encoder on every call and hands it to the caller, who must end it before anything
// else is encoded. A render or compute encoder open on the main buffer has to be closed
// beforehand. The result is null when no command buffer could be had.
metal::Ref<metal::BlitCommandEncoder> GfxDeviceMetalBase::GetBlitEncoder()
{
    EnsureCommandBuffer();
    if (!m_Context.commandBuffer)
        return nullptr;
    return m_Context.commandBuffer->MakeBlitCommandEncoder();
}

void GfxDeviceMetalBase::EnsureRenderEncoder()
{
    // Clear flags of 0 leave each surface's own load code in charge; the colour, depth and stencil
    // passed here are then not used, as the values stored for the pass apply.
    if (!m_Context.encoderOpen)
        OpenRenderEncoder(0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0);
}

void GfxDeviceMetalBase::EndCurrentRenderPass(bool keepTargets)
{
    // With no encoder open nothing changes: the targets stay even if keepTargets is false, and the
    // viewport and scissor are left alone.
    if (!m_Context.encoderOpen)
        return;
    EndRenderEncoder();
    // Needs the encoder closed, since it blits, and the targets still in place, since it reads
    // them. It therefore stands between the two neighbouring steps.
    GenerateTargetMips();
    if (!keepTargets)
        ResetTargetsToPlaceholders();
    // The viewport and scissor return to the full target even when the targets are kept, so a
    // caller that continues with a smaller viewport sets it again.
    SetFullTargetViewport();
}

void GfxDeviceMetalBase::GenerateTargetMips()
{
    metal::Ref<metal::BlitCommandEncoder> blit;
    const MetalTargetSurfaceSet& targets = m_Context.targets;
    for (int i = 0; i < targets.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        const RenderSurfaceMetal* surface = targets.color[i];
        if (surface == nullptr || !surface->texture || (surface->flags & kMetalSurfaceMipMaps) == 0 ||
            (surface->flags & kMetalSurfaceAutoMips) == 0 || surface->texture->Descriptor().mipmapLevelCount < 2)
            continue;
        // The blit encoder is made for the first surface that needs it and shared by the rest, so
        // a pass without automatic mips adds no encoder.
        if (!blit)
            blit = GetBlitEncoder();
        if (!blit)
            return;
        blit->GenerateMipmaps(surface->texture.Get());
    }
    if (blit)
        blit->EndEncoding();
}

// ---------------------------------------------------------------------------------------------------------------
// Targets and passes.

void GfxDeviceMetalBase::ResetTargetsToPlaceholders()
{
    // cubeFace and depthSlice may keep old values, because the placeholders have dimension 2 and
    // PlaceAttachment gives that dimension slice 0.
    m_Context.targets.color[0] = &m_PlaceholderColor;
    m_Context.targets.depth = &m_PlaceholderDepth;
    m_Context.targets.colorCount = 1;
    m_Context.targets.mipLevel = 0;
}

void GfxDeviceMetalBase::SetFullTargetViewport()
{
    const RenderSurfaceMetal* first = m_Context.targets.color[0];
    // A negative level counts as the top one. A 1024x512 target at level 3 gets a 128x64
    // rectangle, and a missing first colour target gives an empty one.
    const int mip = std::max(m_Context.targets.mipLevel, 0);
    const RectInt full{0, 0, first != nullptr ? first->width >> mip : 0, first != nullptr ? first->height >> mip : 0};
    m_Context.viewport = m_Context.requestedViewport = full;
    m_Context.scissor = m_Context.requestedScissor = full;
}

void GfxDeviceMetalBase::PlaceAttachment(const RenderSurfaceMetal& surface, const metal::Texture& texture, uint32_t& level,
                                         uint32_t& slice) const
{
    // The active targets' mip level within the texture's levels; a cube's face, an array's slice.
    const MetalTargetSurfaceSet& targets = m_Context.targets;
    // Level 5 on a texture with 3 levels becomes 2, and -1 becomes 0. In the same way a cube face
    // or array slice of -1 ends up as slice 0.
    level = static_cast<uint32_t>(std::clamp(targets.mipLevel, 0, static_cast<int>(texture.Descriptor().mipmapLevelCount) - 1));
    // A volume's slices are the planes of the level.
    slice = surface.dimension == 4                             ? static_cast<uint32_t>(std::clamp(targets.cubeFace, 0, 5))
            : surface.dimension == 5 || surface.dimension == 3 ? static_cast<uint32_t>(std::max(targets.depthSlice, 0))
                                                               : 0u;
}

// Builds the pass descriptor from the active targets and opens the encoder with it. Flag bits 1, 2
// and 4 clear colour, depth and stencil to the arguments; without its bit an attachment follows
// its surface's load code and the clear values stored for the pass. The load codes are used up
// here. encoderOpen stays false when no target has a texture to render into, so callers must test
// it.
void GfxDeviceMetalBase::OpenRenderEncoder(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const MetalCaps& caps = GetMetalCaps();
    const bool deferredStore = caps.hasDeferredStoreActions != 0;
    // Surface flag 4 without store-and-resolve: the surface renders into its single-sample texture directly.
    const auto singleSampled = [&caps](const RenderSurfaceMetal& surface)
    { return (surface.surfaceFlags & 4) != 0 && caps.hasStoreAndResolve == 0; };
    MetalTargetSurfaceSet& targets = m_Context.targets;
    metal::RenderPassDescriptor descriptor;
    bool any = false;
    for (int i = 0; i < targets.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = targets.color[i];
        // Display surfaces get the shell's current drawable at each opening. It goes into the
        // resolve texture when the surface has one, so the multisampled texture stays and resolves
        // into the drawable; otherwise it replaces the texture itself. When the shell returns
        // null, the previous texture is kept.
        if (surface != nullptr && surface->displaySurface != nullptr && GetMetalShellHooks().acquireDrawableTexture != nullptr)
            if (metal::Texture* drawable = GetMetalShellHooks().acquireDrawableTexture(surface->displaySurface))
                (surface->resolveTexture ? surface->resolveTexture : surface->texture) =
                    metal::Ref<metal::Texture>::Share(drawable);
        if (surface == nullptr || !surface->texture)
            continue;
        metal::RenderPassColorAttachment& attachment = descriptor.colorAttachments[i];
        attachment.texture = surface->texture;
        if (surface->texture->Descriptor().sampleCount > 1)
        {
            // An explicitly requested resolve surface: the texture its ID samples, or (a surface the shell owns,
            // without an ID) its own.
            const auto* requested = static_cast<const RenderSurfaceMetal*>(surface->resolveSurface);
            const MetalTextureEntry* entry =
                requested != nullptr && requested->textureID.IsValid() ? m_Textures.Find(requested->textureID) : nullptr;
            if (requested != nullptr)
                attachment.resolveTexture = entry != nullptr ? entry->texture : requested->texture;
            else if ((surface->flags & kMetalSurfaceNoAutoResolve) == 0)
                attachment.resolveTexture = surface->resolveTexture;
        }
        // The resolve texture takes the attachment's place, so the level, slice and load action
        // below are worked out for the texture that is really drawn into.
        if (singleSampled(*surface) && attachment.resolveTexture)
            attachment.texture = std::move(attachment.resolveTexture);
        PlaceAttachment(*surface, *attachment.texture, attachment.level, attachment.slice);
        if ((clearFlags & 1) != 0)
        {
            // A clear flag applies one colour to every attachment and overrides load codes,
            // whereas the other branch uses the colour stored for this slot by
            // BeginRenderPassImpl.
            attachment.loadAction = metal::LoadAction::Clear;
            attachment.clearColor = {color.r, color.g, color.b, color.a};
        }
        else
        {
            const float* clear = m_Context.passClearColors[i];
            attachment.clearColor = {clear[0], clear[1], clear[2], clear[3]};
            attachment.loadAction = MetalLoadAction(surface->loadAction, *attachment.texture);
        }
        // Unknown postpones the choice to EndRenderEncoder, so a DiscardContents during the pass
        // still counts. Without deferred store actions the codes current at this moment are final.
        attachment.storeAction = deferredStore ? metal::StoreAction::Unknown
                                               : MetalColorStoreAction(targets.colorStore[i], surface->surfaceFlags,
                                                                       static_cast<bool>(attachment.resolveTexture),
                                                                       MetalIsMemoryless(attachment.texture.Get()));
        // A later pass of this frame continues from what this one stores.
        surface->loadAction = 0;
        any = true;
    }
    RenderSurfaceMetal* depthSurface = targets.depth;
    if (depthSurface != nullptr && depthSurface->texture && metal::IsDepthFormat(depthSurface->texture->Descriptor().format))
    {
        if (depthSurface->texture->Descriptor().sampleCount > 1)
        {
            // Surface flag 4 can be set after the surface was created, in which case its
            // single-sample textures do not exist yet and are made at the first pass that needs
            // them.
            if (singleSampled(*depthSurface) && !depthSurface->resolveTexture)
                CreateSingleSampleDepthTextures(*depthSurface);
            // Multisampled depth is never stored: only a depth resolve keeps it.
            depthSurface->storeAction = 3;
            targets.depthStore = 3;
        }
        const bool secondTextures = singleSampled(*depthSurface);
        // Depth resolves in the pass's store action where the device can, but not together with a colour
        // store-and-resolve.
        const bool resolvesDepth = depthSurface->resolveTexture && (depthSurface->surfaceFlags & 4) == 0 &&
                                   caps.hasDepthResolve != 0 && caps.hasStoreAndResolve == 0;
        metal::RenderPassDepthAttachment& attachment = descriptor.depthAttachment;
        attachment.texture =
            secondTextures && depthSurface->resolveTexture ? depthSurface->resolveTexture : depthSurface->texture;
        PlaceAttachment(*depthSurface, *attachment.texture, attachment.level, attachment.slice);
        // The reversed depth buffer clears to 1 - depth.
        const float reversed = GetGraphicsCaps().usesReverseZ != 0 ? 1.0f - depth : depth;
        if ((clearFlags & 2) != 0)
        {
            attachment.loadAction = metal::LoadAction::Clear;
            // A clear depth of 1 is written as 0 when the depth buffer is reversed.
            attachment.clearDepth = reversed;
        }
        else
        {
            // Not reversed again: BeginRenderPassImpl has already stored the value as it goes into
            // the depth buffer.
            attachment.clearDepth = m_Context.passClearDepth;
            attachment.loadAction = MetalLoadAction(depthSurface->loadAction, *attachment.texture);
        }
        attachment.storeAction = MetalDepthStoreAction(targets.depthStore, *attachment.texture);
        if (resolvesDepth)
        {
            attachment.storeAction = metal::StoreAction::MultisampleResolve;
            attachment.resolveTexture = depthSurface->resolveTexture;
        }
        // Comes last so that it replaces both the plain store and the resolve action. The resolve
        // is not lost, because EndRenderEncoder recognises it by the resolve texture set above.
        if (deferredStore)
            attachment.storeAction = metal::StoreAction::Unknown;
        if (depthSurface->stencilTexture)
        {
            metal::RenderPassStencilAttachment& stencilAttachment = descriptor.stencilAttachment;
            stencilAttachment.texture = secondTextures && depthSurface->resolveStencilTexture
                                            ? depthSurface->resolveStencilTexture
                                            : depthSurface->stencilTexture;
            PlaceAttachment(*depthSurface, *stencilAttachment.texture, stencilAttachment.level, stencilAttachment.slice);
            if ((clearFlags & 4) != 0)
            {
                stencilAttachment.loadAction = metal::LoadAction::Clear;
                stencilAttachment.clearStencil = stencil;
            }
            else
            {
                stencilAttachment.clearStencil = m_Context.passClearStencil;
                // Depth and stencil share the surface's single load code. That is also why the
                // code is reset to 0 only after this block.
                stencilAttachment.loadAction = MetalLoadAction(depthSurface->loadAction, *stencilAttachment.texture);
            }
            stencilAttachment.storeAction = deferredStore ? metal::StoreAction::Unknown
                                                          : MetalDepthStoreAction(targets.depthStore, *stencilAttachment.texture);
            // When the stencil twin is drawn into on a device with depth resolve, it starts
            // cleared whatever the load code was. The clear value has already been set by one of
            // the branches above.
            if (depthSurface->resolveStencilTexture && secondTextures && caps.hasDepthResolve != 0)
                stencilAttachment.loadAction = metal::LoadAction::Clear;
        }
        depthSurface->loadAction = 0;
        any = true;
    }
    if (!any)
        return; // nothing the stand-in can render into
    // A compute encoder from EnsureComputeEncoder sits on the same command buffer, and Metal would
    // not allow a render encoder beside it.
    EndComputeEncoder();
    BeginRenderEncoder(descriptor, false);
    if (!m_Context.encoderOpen)
        return;
    // The new encoder has no pipeline, depth-stencil state or buffers set, so everything
    // remembered from the previous one must count as stale.
    InvalidateState();
    MetalRenderTargetFormatKey formatKey{};
    for (int i = 0; i < metal::kMaxColorAttachments; ++i)
        if (descriptor.colorAttachments[i].texture)
        {
            // Formats are kept by slot and the count is the highest used slot plus one:
            // attachments in slots 0 and 2 give a count of 3 with slot 1 left at zero.
            formatKey.colorFormats[i] = static_cast<uint16_t>(descriptor.colorAttachments[i].texture->Descriptor().format);
            formatKey.colorCount = static_cast<uint8_t>(i + 1);
        }
    // The key takes fixed formats for depth and stencil, the same ones the surface creation below
    // uses, and does not ask the texture. Supporting another depth format would mean changing both
    // places.
    if (descriptor.depthAttachment.texture)
        formatKey.depthFormat = static_cast<uint16_t>(metal::PixelFormat::Depth32Float);
    if (descriptor.stencilAttachment.texture)
        formatKey.stencilFormat = static_cast<uint16_t>(metal::PixelFormat::Stencil8);
    formatKey.sampleCount = 1;
    // The last colour attachment decides and depth, if present, overrides it. Metal wants the
    // attachments of a pass to agree on their sample count, so any of them can supply it.
    for (const metal::RenderPassColorAttachment& attachment : descriptor.colorAttachments)
        if (attachment.texture)
            formatKey.sampleCount = static_cast<uint8_t>(attachment.texture->Descriptor().sampleCount);
    if (descriptor.depthAttachment.texture)
        formatKey.sampleCount = static_cast<uint8_t>(descriptor.depthAttachment.texture->Descriptor().sampleCount);
    if (GfxDeviceMetal* device = GetMetalDevice())
        m_Context.formatKeyIndex = static_cast<uint16_t>(device->GetRenderTargetFormatRegistry().Register(formatKey));
    const RectInt& viewport = m_Context.viewport;
    // SetViewport only records its rectangle while no encoder is open, so the recorded one is
    // handed over here.
    m_Context.renderEncoder->SetViewport({static_cast<double>(viewport.x), static_cast<double>(viewport.y),
                                          static_cast<double>(viewport.width), static_cast<double>(viewport.height), 0.0, 1.0});
    // The values become unsigned, so a negative one has to be raised to 0 first: -5 would turn
    // into 4294967291.
    if (m_Context.scissorEnabled)
        m_Context.renderEncoder->SetScissorRect({static_cast<uint32_t>(std::max(m_Context.scissor.x, 0)),
                                                 static_cast<uint32_t>(std::max(m_Context.scissor.y, 0)),
                                                 static_cast<uint32_t>(std::max(m_Context.scissor.width, 0)),
                                                 static_cast<uint32_t>(std::max(m_Context.scissor.height, 0))});
}

// The exchange has to precede the cast, because a generic back-buffer record is not a
// RenderSurfaceMetal and reading Metal fields from it would run past its end. Null passes through
// as null.
RenderSurfaceMetal* GfxDeviceMetalBase::ToMetalSurface(RenderSurfaceBase* surface)
{
    // Back-buffer records made elsewhere (the device client's own, of the generic size) stand for the placeholders.
    if (surface != nullptr && surface->isBackBuffer != 0 && surface != &m_PlaceholderColor && surface != &m_PlaceholderDepth)
        return surface->isColor != 0 ? &m_PlaceholderColor : &m_PlaceholderDepth;
    return static_cast<RenderSurfaceMetal*>(surface);
}

void GfxDeviceMetalBase::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    MetalTargetSurfaceSet incoming{};
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        // Slots past colorCount are set to null, whatever the setup holds there, so leftover
        // pointers cannot make two equal sets look different in the comparison below.
        incoming.color[i] = ToMetalSurface(i < setup.colorCount ? setup.color[i] : nullptr);
        incoming.colorLoad[i] = setup.colorLoadAction[i];
        incoming.colorStore[i] = setup.colorStoreAction[i];
    }
    incoming.depth = ToMetalSurface(setup.depth);
    incoming.colorCount = setup.colorCount;
    incoming.mipLevel = setup.mipLevel;
    incoming.cubeFace = setup.cubeFace;
    incoming.depthSlice = setup.depthSlice;
    incoming.depthLoad = setup.depthLoadAction;
    incoming.depthStore = setup.depthStoreAction;
    // A pass always installs its targets, even the active ones, so that its clear values apply; it counts itself.
    if (!m_InstallingPass)
    {
        if (MetalSameTargets(incoming, m_Context.targets))
            return; // other load or store actions alone change nothing
        ++m_Stats.m_Frame.renderTargetChanges;
    }
    // Without store-and-resolve and depth resolve, surface flag 4 holds only while its surface stays a target.
    const MetalCaps& caps = GetMetalCaps();
    if (caps.hasStoreAndResolve == 0 && caps.hasDepthResolve == 0)
    {
        MetalTargetSurfaceSet& active = m_Context.targets;
        // The comparison goes slot by slot and by texture ID, so a surface that merely moves to
        // another slot is treated as leaving. All of its surface flags are reset, not only flag 4.
        for (int i = 0; i < active.colorCount && i < kMaxColorRenderTargets; ++i)
            if (active.color[i] != nullptr && active.color[i]->samples > 1 &&
                (incoming.color[i] == nullptr || incoming.color[i]->textureID != active.color[i]->textureID))
                active.color[i]->surfaceFlags = 0;
        if (active.depth != nullptr && active.depth->samples > 1 &&
            (incoming.depth == nullptr || incoming.depth->textureID != active.depth->textureID))
            active.depth->surfaceFlags = 0;
    }
    // Must run before the new targets are installed: ending the pass still reads the old targets'
    // store codes and generates their mips.
    EndCurrentRenderPass(false);
    m_Context.targets = incoming;
    // Clear values of an earlier pass must not reach these targets. BeginRenderPassImpl relies on
    // this order and writes its own values after this function has returned.
    std::memset(m_Context.passClearColors, 0, sizeof(m_Context.passClearColors));
    m_Context.passClearDepth = 0.0f;
    m_Context.passClearStencil = 0;
    SetFullTargetViewport();
}

void GfxDeviceMetalBase::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    RenderTargetSetup targets{};
    float clearColors[kMaxColorRenderTargets][4] = {};
    float clearDepth = 0.0f;
    uint32_t clearStencil = 0;
    for (int i = 0; i < setup.attachmentCount; ++i)
    {
        const RenderPassAttachment& attachment = setup.attachments[i];
        // The pass opening reads each surface's load code.
        attachment.surface->loadAction = static_cast<uint8_t>(attachment.loadAction);
        if (i == setup.depthAttachment)
        {
            targets.depth = attachment.surface;
            targets.depthLoadAction = static_cast<uint8_t>(attachment.loadAction);
            targets.depthStoreAction = static_cast<uint8_t>(attachment.storeAction);
            clearDepth = attachment.clearColor[0];
            // The depth attachment reuses its clear colour: the first float is the depth and the
            // bits of the second are the stencil. Copying the bytes keeps an integer that a float
            // conversion would change.
            std::memcpy(&clearStencil, &attachment.clearColor[1], sizeof(clearStencil));
            continue;
        }
        // Colour attachments beyond the slots are left out of the targets, although their
        // surface's load code has been set by then.
        if (targets.colorCount >= kMaxColorRenderTargets)
            continue;
        // Colour slots close the gap left by depth: with attachments colour, depth, colour the
        // third one becomes slot 1. NextSubPassImpl repeats this mapping with slotOf, so the two
        // have to stay in step.
        const int slot = targets.colorCount++;
        targets.color[slot] = attachment.surface;
        targets.colorLoadAction[slot] = static_cast<uint8_t>(attachment.loadAction);
        targets.colorStoreAction[slot] = static_cast<uint8_t>(attachment.storeAction);
        std::memcpy(clearColors[slot], attachment.clearColor, sizeof(clearColors[slot]));
    }
    // Attachment 0's packed word: cube face in bits 28..31, mip level in 20..27, depth slice in 0..19, each signed,
    // so that an all-ones field reads as -1 (no face, no slice).
    const int32_t packed = static_cast<int32_t>(setup.attachments[0].target);
    // Shifting left as unsigned drops the higher fields, and the signed shift right extends the
    // sign. 0x20300005 gives face 2, level 3 and slice 5; 0xF00FFFFF gives face -1, level 0 and
    // slice -1. The setup must hold at least one attachment, as the word is read from the first.
    targets.cubeFace = packed >> 28;
    targets.mipLevel = static_cast<int32_t>(static_cast<uint32_t>(packed) << 4) >> 24;
    targets.depthSlice = static_cast<int32_t>(static_cast<uint32_t>(packed) << 12) >> 12;
    ++m_Stats.m_Frame.renderTargetChanges;
    // Set only around this call, so that the early return for unchanged targets is skipped and the
    // change is not counted twice.
    m_InstallingPass = true;
    SetRenderTargetsImpl(targets);
    m_InstallingPass = false;
    // Has to follow SetRenderTargetsImpl, which zeroes the stored clear values.
    std::memcpy(m_Context.passClearColors, clearColors, sizeof(clearColors));
    // Kept as written into the depth buffer: the reversed depth buffer clears to 1 - depth (0, the far plane, by
    // default).
    m_Context.passClearDepth = GetGraphicsCaps().usesReverseZ != 0 ? 1.0f - clearDepth : clearDepth;
    m_Context.passClearStencil = clearStencil;
    // Prepares the remap key of the current sub-pass. No encoder is opened here; the load codes
    // and clear values wait for the first draw or clear.
    NextSubPassImpl();
}

void GfxDeviceMetalBase::NextSubPassImpl()
{
    const int subPassIndex = GetCurrentSubPass();
    // An index outside the list leaves the previous key in place.
    if (subPassIndex < 0 || static_cast<size_t>(subPassIndex) >= m_PassSubPasses.size())
        return;
    const RenderPassSubPass& subPass = m_PassSubPasses[static_cast<size_t>(subPassIndex)];
    const int depth = m_PassDepthAttachment;
    // Attachment indices count the depth attachment; the shader's slots do not.
    const auto slotOf = [depth](int attachment) { return depth >= 0 && attachment > depth ? attachment - 1 : attachment; };
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    // Each of the eight slots takes 4 bits, lowest slot first, and unused slots map to themselves.
    // With depth as attachment 1 and colour attachments 2 and 0, the outputs come to 0x76543201.
    for (int j = 0; j < 8; ++j)
    {
        const int output = j < subPass.colorCount ? slotOf(subPass.colorAttachments[j]) : j;
        int input = j;
        // An input that reads the depth attachment is given index 7, which slotOf lowers to 6
        // whenever the depth attachment's own index is below 7.
        if (j < subPass.inputCount)
            input = slotOf(subPass.inputAttachments[j] == depth ? 7 : subPass.inputAttachments[j]);
        outputs |= static_cast<uint32_t>(output & 0xF) << (4 * j);
        inputs |= static_cast<uint32_t>(input & 0xF) << (4 * j);
    }
    m_RemapKey = static_cast<uint64_t>(outputs) << 32 | inputs;
}

void GfxDeviceMetalBase::EndRenderPassImpl()
{
    m_RemapKey = 0x0123456701234567ull;
}

RenderSurfaceBase* GfxDeviceMetalBase::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_Context.targets.color[index] : nullptr;
}

void GfxDeviceMetalBase::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (!m_Context.encoderOpen)
    {
        // The clear costs nothing beyond the pass's load actions.
        OpenRenderEncoder(clearFlags, color, depth, stencil);
        return;
    }
    // Inside an open pass the clear has to be drawn. Its stencil becomes 0, so a stencil that is 0 throughout (or
    // absent) needs no clearing, and a clear left with nothing to clear draws nothing.
    if (m_Context.stencilKnownZero || !m_Context.renderEncoder->Descriptor().stencilAttachment.texture)
        clearFlags &= ~4u;
    // Flags of 7 on a pass without stencil have become 3 and go on to the quad, while a request
    // for stencil alone has become 0 and ends here.
    if ((clearFlags & 7) == 0)
        return;
    DrawClearQuad(clearFlags, color);
}

void GfxDeviceMetalBase::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Code 2 keeps the next pass from loading the old pixels. Store code 3 below lets the current
    // targets drop theirs: for a pass already open this takes effect only with deferred store
    // actions, otherwise from the next opening on.
    surface->loadAction = 2;
    for (int i = 0; i < m_Context.targets.colorCount && i < kMaxColorRenderTargets; ++i)
        if (m_Context.targets.color[i] == surface)
            m_Context.targets.colorStore[i] = 3;
    if (m_Context.targets.depth == surface)
        m_Context.targets.depthStore = 3;
}

namespace
{
void MetalAdoptBackBufferSurface(RenderSurfaceMetal& placeholder, const RenderSurfaceMetal& surface)
{
    // Only the textures, sizes and display links are taken over. The placeholder keeps its own
    // load code and surface flags, and its address stays the same, so active targets that point at
    // it remain valid.
    placeholder.texture = surface.texture;
    placeholder.width = surface.width;
    placeholder.height = surface.height;
    placeholder.samples = surface.samples;
    placeholder.resolveSurface = surface.resolveSurface;
    placeholder.displaySurface = surface.displaySurface;
    // A shell's depth buffer with stencil gives the screen's passes their stencil.
    placeholder.stencilTexture = surface.stencilTexture;
    placeholder.resolveStencilTexture = surface.resolveStencilTexture;
}
} // namespace

void GfxDeviceMetalBase::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    GfxThreadableDevice::SetBackBufferColorDepthSurface(color, depth);
    // The placeholders take the shell's textures and sizes: passes and full viewports of the back buffer use them.
    if (color != nullptr)
        MetalAdoptBackBufferSurface(m_PlaceholderColor, *static_cast<const RenderSurfaceMetal*>(color));
    if (depth != nullptr)
        MetalAdoptBackBufferSurface(m_PlaceholderDepth, *static_cast<const RenderSurfaceMetal*>(depth));
    // An open pass still draws into the previous textures, which its descriptor keeps referenced.
    // Ending it makes the next opening use the ones just adopted.
    EndCurrentRenderPass(false);
}

// ---------------------------------------------------------------------------------------------------------------
// Render surfaces.

RenderSurfaceBase* GfxDeviceMetalBase::AllocRenderSurface(bool color)
{
    void* memory = KORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceMetal), 16);
    // The record holds texture references and so needs real construction in the raw memory.
    // DeallocRenderSurface matches it with an explicit destructor call and KORVA_FREE, so neither
    // side may switch to new or delete alone.
    auto* surface = new (memory) RenderSurfaceMetal{};
    surface->samples = 1;
    surface->isColor = color ? 1 : 0;
    surface->newRecord = 1;
    return surface;
}

void GfxDeviceMetalBase::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The end of the pass reads its targets' records (mip generation, store actions): a freed one is forgotten.
    MetalTargetSurfaceSet& targets = m_Context.targets;
    // All slots are searched, not just those up to colorCount. Slot 0 falls back to the
    // placeholder, since viewport and scissor code reads its size; the others become null.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        if (targets.color[i] == surface)
            targets.color[i] = i == 0 ? &m_PlaceholderColor : nullptr;
    if (targets.depth == surface)
        targets.depth = &m_PlaceholderDepth;
    // Releases the record's texture references; freeing the memory alone would leave them held.
    static_cast<RenderSurfaceMetal*>(surface)->~RenderSurfaceMetal();
    KORVA_FREE(kMemGfxDevice, surface);
}

void GfxDeviceMetalBase::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    auto* target = static_cast<RenderSurfaceMetal*>(destination);
    const auto* from = static_cast<const RenderSurfaceMetal*>(source);
    // Worked out before the assignment below overwrites the destination's ID and size. When all
    // three match, the destination keeps its own surface flags and, for depth, its own depth
    // format; otherwise it takes the source's.
    const bool sameSurface = destination->textureID == source->textureID && destination->width == source->width &&
                             destination->height == source->height;
    const uint32_t ownFlags = target->surfaceFlags;
    const int32_t ownDepthFormat = target->depthFormat;
    static_cast<RenderSurfaceBase&>(*target) = static_cast<const RenderSurfaceBase&>(*from);
    // The textures are shared and not duplicated: afterwards both records refer to the same Metal
    // textures. SetSurfaceFlags allows for this by comparing textures instead of records.
    target->texture = from->texture;
    target->resolveTexture = from->resolveTexture;
    target->stencilTexture = from->stencilTexture;
    target->resolveStencilTexture = from->resolveStencilTexture;
    target->surfaceFlags = sameSurface ? ownFlags : from->surfaceFlags;
    if (from->isColor != 0)
        target->displaySurface = from->displaySurface;
    else
        target->depthFormat = sameSurface ? ownDepthFormat : from->depthFormat;
}

namespace
{
/// A render surface's texture descriptor: its shape (cube, volume and array surfaces as such, every other one 2D), its
/// sample count (1 under surface flag 4; 1..4, or 4 for a count the device lacks; only 2D textures are
/// multisampled) and memoryless storage for memoryless surfaces where the system has it.
metal::TextureDescriptor MetalSurfaceDescriptor(const metal::Device& device, const RenderSurfaceMetal& surface,
                                                metal::PixelFormat format, int dimension)
{
    metal::TextureDescriptor descriptor;
    descriptor.format = format;
    descriptor.width = static_cast<uint32_t>(std::max(surface.width, 1));
    descriptor.height = static_cast<uint32_t>(std::max(surface.height, 1));
    // A cube surface is a cube texture (its six faces are slices 0..5), so that shaders sample it as a cube; a volume
    // surface is a volume of its depth, rendered into plane by plane.
    if (dimension == 4)
        descriptor.textureType = metal::TextureType::TypeCube;
    else if (dimension == 3)
    {
        descriptor.textureType = metal::TextureType::Type3D;
        descriptor.depth = static_cast<uint32_t>(std::max(surface.depth, 1));
    }
    else if (dimension == 5)
    {
        descriptor.textureType = metal::TextureType::Type2DArray;
        descriptor.arrayLength = static_cast<uint32_t>(std::max(surface.depth, 1));
    }
    // A request for 8 samples is cut to 4, and 0 becomes 1. A count of 3 survives the clamp and
    // becomes 4 if the device refuses it.
    int samples = (surface.surfaceFlags & 4) != 0 ? 1 : std::clamp(surface.samples, 1, 4);
    if (!device.SupportsTextureSampleCount(samples))
        samples = 4;
    // Cube, array and volume surfaces stay at one sample whatever they ask for. Later code
    // therefore tests the texture's sample count to learn whether it has to resolve.
    if (samples > 1 && descriptor.textureType == metal::TextureType::Type2D)
    {
        descriptor.textureType = metal::TextureType::Type2DMultisample;
        descriptor.sampleCount = static_cast<uint32_t>(samples);
    }
    // The full chain of the surface's size; multisampled textures (and so their twins) have one level.
    if ((surface.flags & kMetalSurfaceMipMaps) != 0 && descriptor.sampleCount == 1)
        descriptor.mipmapLevelCount =
            static_cast<uint32_t>(std::bit_width(std::max({descriptor.width, descriptor.height, descriptor.depth})));
    descriptor.storage = (surface.flags & kSurfaceMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTargets != 0
                             ? metal::StorageMode::Memoryless
                             : metal::StorageMode::Private;
    return descriptor;
}

/// Whether a surface's size is one the device makes: each side from 1 to the device's render texture limit.
bool MetalSurfaceSizeAllowed(const RenderSurfaceBase& surface)
{
    const int limit = GetGraphicsCaps().maxRenderTextureSize;
    if (surface.width >= 1 && surface.height >= 1 && surface.width <= limit && surface.height <= limit)
        return true;
    KORVA_ERROR("Metal: cannot create a render surface of %dx%d: each side must be from 1 to the device's limit of %d",
                surface.width, surface.height, limit);
    return false;
}

/// The single-sample twin of a multisampled surface texture: what its samples resolve into, kept in private memory.
metal::Ref<metal::Texture> MetalResolveTwin(metal::Device& device, const metal::Texture& texture)
{
    // Starting from the texture's own descriptor keeps format and size equal, which a resolve
    // needs. Storage is changed to private even for a memoryless original, because the resolved
    // pixels have to outlive the pass.
    metal::TextureDescriptor descriptor = texture.Descriptor();
    descriptor.textureType = metal::TextureType::Type2D;
    descriptor.sampleCount = 1;
    descriptor.storage = metal::StorageMode::Private;
    metal::Ref<metal::Texture> twin = device.NewTexture(descriptor);
    if (twin)
        twin->SetLabel(texture.Label() + " resolved");
    return twin;
}
} // namespace

bool GfxDeviceMetalBase::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    // True means that nothing is left to do and false that creation failed. A surface already
    // marked as failed returns true, so its failure is not reported again.
    if (surface == nullptr || (surface->flags & kSurfaceCreateFailed) != 0)
        return true;
    auto* metalSurface = static_cast<RenderSurfaceMetal*>(surface);
    const metal::PixelFormat pixelFormat = MetalRenderTargetPixelFormat(format);
    if (pixelFormat == metal::PixelFormat::Invalid)
    {
        PrintConsole("Metal: the stand-in cannot render into graphics format %u\n", format);
        return false;
    }
    if (!MetalSurfaceSizeAllowed(*surface))
        return false;
    // A texture the surface already has is kept and only its resolve twin is made anew.
    if (!metalSurface->texture)
    {
        metalSurface->texture =
            m_Device.NewTexture(MetalSurfaceDescriptor(m_Device, *metalSurface, pixelFormat, surface->dimension));
        // The layer said why; the surface is marked failed rather than drawn into as if it existed.
        if (!metalSurface->texture)
            return false;
        // Shaders sample the surface through its texture ID.
        if (surface->textureID.IsValid())
            m_Textures.Register(surface->textureID, metalSurface->texture);
    }
    if (metalSurface->texture && metalSurface->texture->Descriptor().sampleCount > 1)
    {
        // The twin is made even for a surface whose flags rule out automatic resolving;
        // OpenRenderEncoder decides per pass whether it is used. A twin that cannot be made does
        // not fail the surface.
        metalSurface->resolveTexture = MetalResolveTwin(m_Device, *metalSurface->texture);
        if (surface->textureID.IsValid())
            m_Textures.SetResolvedTexture(surface->textureID, metalSurface->resolveTexture);
    }
    return true;
}

bool GfxDeviceMetalBase::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    // Any depth format is a Depth32Float texture; format 2 (depth with stencil) adds a Stencil8 texture beside it,
    // and format 0 has neither.
    if (surface == nullptr || (surface->flags & kSurfaceCreateFailed) != 0 || depthFormat == 0)
        return true;
    auto* metalSurface = static_cast<RenderSurfaceMetal*>(surface);
    // Twins of an earlier creation could have another size, so they are dropped before the new
    // depth texture is made.
    metalSurface->resolveTexture = nullptr;
    metalSurface->resolveStencilTexture = nullptr;
    // Stored before the textures are made, because CreateSingleSampleDepthTextures reads it to
    // decide whether a stencil texture is needed.
    metalSurface->depthFormat = depthFormat;
    // Depth has no volumes: a volume target's depth is one plane. Cube and array targets have depth of their shape.
    if (surface->dimension == 3)
        surface->dimension = 2;
    if (!MetalSurfaceSizeAllowed(*surface))
        return false;
    const metal::TextureDescriptor descriptor =
        MetalSurfaceDescriptor(m_Device, *metalSurface, metal::PixelFormat::Depth32Float, surface->dimension);
    metalSurface->texture = m_Device.NewTexture(descriptor);
    if (!metalSurface->texture)
        return false;
    // Depth textures (shadow maps, the camera's depth texture) are sampled through their texture ID as well.
    if (surface->textureID.IsValid())
        m_Textures.Register(surface->textureID, metalSurface->texture);
    if (depthFormat == 2)
    {
        // Copying the depth descriptor gives the stencil the same size, sample count, shape and
        // storage, so the two can be attached to one pass.
        metal::TextureDescriptor stencil = descriptor;
        stencil.format = metal::PixelFormat::Stencil8;
        metalSurface->stencilTexture = m_Device.NewTexture(stencil);
    }
    const bool autoResolve = (surface->flags & kMetalSurfaceNoAutoResolve) == 0;
    // Multisampled depth gets resolve twins only where the device can resolve depth. Surface flag
    // 4 makes the descriptor single-sampled, so such a surface skips this branch and gets its
    // second textures from CreateSingleSampleDepthTextures below. A surface that forbids automatic
    // resolving gets neither.
    if (descriptor.sampleCount > 1 && autoResolve && GetMetalCaps().hasDepthResolve != 0)
    {
        metalSurface->resolveTexture = MetalResolveTwin(m_Device, *metalSurface->texture);
        if (metalSurface->stencilTexture)
            metalSurface->resolveStencilTexture = MetalResolveTwin(m_Device, *metalSurface->stencilTexture);
    }
    else if (autoResolve && (metalSurface->surfaceFlags & 4) != 0)
        CreateSingleSampleDepthTextures(*metalSurface);
    return true;
}

void GfxDeviceMetalBase::CreateSingleSampleDepthTextures(RenderSurfaceMetal& surface)
{
    // Built again by the surface rules: single-sampled, as surface flag 4 is set.
    const metal::TextureDescriptor descriptor =
        MetalSurfaceDescriptor(m_Device, surface, metal::PixelFormat::Depth32Float, surface.dimension);
    surface.resolveTexture = m_Device.NewTexture(descriptor);
    if (surface.resolveTexture && surface.texture)
        surface.resolveTexture->SetLabel(surface.texture->Label());
    // Only depth format 2 comes with a stencil texture. The depth half above has been made by
    // then.
    if (surface.depthFormat != 2)
        return;
    metal::TextureDescriptor stencil = descriptor;
    stencil.format = metal::PixelFormat::Stencil8;
    surface.resolveStencilTexture = m_Device.NewTexture(stencil);
    if (surface.resolveStencilTexture && surface.stencilTexture)
        surface.resolveStencilTexture->SetLabel(surface.stencilTexture->Label());
}

void GfxDeviceMetalBase::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    auto* metalSurface = static_cast<RenderSurfaceMetal*>(surface);
    const MetalTextureEntry* entry = m_Textures.Find(surface->textureID);
    // The entry goes only while it still refers to this surface's texture. The ID may have been
    // registered for another texture since, and that one must survive. The lookup comes before the
    // references below are dropped, because it needs the texture to compare.
    if (metalSurface->texture && entry != nullptr && entry->texture.Get() == metalSurface->texture.Get())
        m_Textures.Delete(surface->textureID);
    metalSurface->texture = nullptr;
    metalSurface->resolveTexture = nullptr;
    metalSurface->stencilTexture = nullptr;
    metalSurface->resolveStencilTexture = nullptr;
}

void GfxDeviceMetalBase::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    const auto* from = static_cast<const RenderSurfaceMetal*>(source);
    auto* target = static_cast<RenderSurfaceMetal*>(destination);
    // Nothing is copied: the destination takes over the source's resolve texture, or its only
    // texture when there is no resolve. Later rendering into that texture therefore shows in the
    // destination as well.
    const metal::Ref<metal::Texture>& resolved = from->resolveTexture ? from->resolveTexture : from->texture;
    if (!resolved)
        return;
    target->texture = resolved;
    if (destination->textureID.IsValid())
        m_Textures.Register(destination->textureID, resolved);
}

void GfxDeviceMetalBase::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // The depth comes from the active depth target; `source` only names the colour target it goes with.
    (void)source;
    const RenderSurfaceMetal* depth = m_Context.targets.depth;
    const auto* target = static_cast<const RenderSurfaceMetal*>(destination);
    if (depth == nullptr || !depth->texture || target == nullptr || !target->texture)
        return;
    // The pass ends here with its targets and without mip generation; reopened, it keeps what it drew.
    KeepTargetContents();
    // The render encoder has to end before the blit can be recorded. Unlike EndCurrentRenderPass
    // this leaves the viewport and scissor alone, so the reopened pass continues with the same
    // ones.
    EndRenderEncoder();
    metal::Ref<metal::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    const metal::Region region{0, 0, static_cast<uint32_t>(std::max(depth->width, 0)),
                               static_cast<uint32_t>(std::max(depth->height, 0))};
    // Copies level 0 of slice 0 over the full depth size. Metal does not scale or convert in such
    // a copy, so the destination must be at least as large and of the same format.
    blit->CopyTextureToTexture(depth->texture.Get(), 0, 0, region, target->texture.Get(), 0, 0, 0, 0);
    blit->EndEncoding();
}

void GfxDeviceMetalBase::SetSurfaceTextureID(RenderSurfaceBase* surface, TextureID oldID)
{
    (void)oldID;
    const auto* metalSurface = static_cast<const RenderSurfaceMetal*>(surface);
    // Only the new ID is registered; an entry under the old one is not removed here.
    if (metalSurface != nullptr && metalSurface->textureID.IsValid() && metalSurface->texture)
        m_Textures.Register(metalSurface->textureID, metalSurface->texture);
}

void GfxDeviceMetalBase::SetSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags)
{
    if (surface == nullptr)
        return;
    auto* metalSurface = static_cast<RenderSurfaceMetal*>(surface);
    // Without store-and-resolve, surface flag 4 changes the attachment a pass renders into: a surface whose texture
    // an active target renders into keeps its way until its pass has ended.
    if ((flags & 4) != 0 && GetMetalCaps().hasStoreAndResolve == 0 && metalSurface->texture)
    {
        const MetalTargetSurfaceSet& targets = m_Context.targets;
        // Textures are compared and not records, because two surface records can share one texture
        // after CopyRenderSurfaceDesc.
        bool active = targets.depth != nullptr && targets.depth->texture.Get() == metalSurface->texture.Get();
        for (int i = 0; i < targets.colorCount && i < kMaxColorRenderTargets; ++i)
            active |= targets.color[i] != nullptr && targets.color[i]->texture.Get() == metalSurface->texture.Get();
        // Only bit 4 is held back and the other flags still apply. The request is not remembered,
        // so a caller that wants it sets the flags again once the pass has ended.
        if (active)
            flags &= ~4u;
    }
    metalSurface->surfaceFlags = flags;
}

// ---------------------------------------------------------------------------------------------------------------
// State.

void GfxDeviceMetalBase::InvalidateState()
{
    // A reference of -1 differs from any ordinary one, so the next SetStencilState is not skipped
    // as unchanged even when the same state is set again.
    m_Context.stencilReference = -1;
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_CurrentPipeline = nullptr;
    for (MetalBufferBindings& bindings : m_Context.bufferBindings)
        bindings.Clear();
    // Constant data stays where it is and only has to be bound again, unlike at the start of a
    // frame, where ResetForFrame is called.
    m_Context.constantBuffers.MarkForRebind();
}

void GfxDeviceMetalBase::UpdateConstantBuffer(int name, int size, const void* data)
{
    MetalConstantBufferManager& constants = m_Context.constantBuffers;
    // Name and size together form the key, so an update with a different size does not find the
    // buffer. For a name in m_PerDrawSizedBuffers the buffer is then resized to the new size
    // first, and Update finds it under this key.
    const uint64_t key = MakeConstantBufferKey(name, size);
    // The engine names an instancing buffer without its per-draw size: the update's size is that size.
    if (data != nullptr && constants.FindConstantBuffer(key) < 0 &&
        std::find(m_PerDrawSizedBuffers.begin(), m_PerDrawSizedBuffers.end(), name) != m_PerDrawSizedBuffers.end())
        constants.ResizeNamed(name, size);
    constants.Update(key, data, size);
}

void GfxDeviceMetalBase::BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount)
{
    (void)oldIDs; // the same names: only the sizes change
    if (newIDs == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const auto found = std::find(m_PerDrawSizedBuffers.begin(), m_PerDrawSizedBuffers.end(), newIDs[i]);
        // A positive instance count puts the name on the list once; its size follows with the next
        // UpdateConstantBuffer. Otherwise the name is taken off the list and ResizeNamed is called
        // with -1 in place of a size.
        if (instanceCount > 0)
        {
            if (found == m_PerDrawSizedBuffers.end())
                m_PerDrawSizedBuffers.push_back(newIDs[i]);
            continue;
        }
        if (found != m_PerDrawSizedBuffers.end())
            m_PerDrawSizedBuffers.erase(found);
        m_Context.constantBuffers.ResizeNamed(newIDs[i], -1);
    }
}

// The handle is the address of the description inside the device's cache, cast to an opaque type,
// and the caller must neither change nor free it. The Set functions cast it back and compare
// addresses. The other three Create functions work the same way, and all return null when no
// device exists.
DeviceBlendState* GfxDeviceMetalBase::CreateBlendState(const GfxBlendState& state)
{
    GfxDeviceMetal* device = GetMetalDevice();
    KORVA_FAIL_COND_V(device == nullptr, nullptr, "Metal: no device for the state caches");
    return reinterpret_cast<DeviceBlendState*>(const_cast<GfxBlendState*>(device->GetStateDescriptions().blend.Get(state)));
}

DeviceDepthState* GfxDeviceMetalBase::CreateDepthState(const GfxDepthState& state)
{
    GfxDeviceMetal* device = GetMetalDevice();
    KORVA_FAIL_COND_V(device == nullptr, nullptr, "Metal: no device for the state caches");
    return reinterpret_cast<DeviceDepthState*>(const_cast<GfxDepthState*>(device->GetStateDescriptions().depth.Get(state)));
}

DeviceStencilState* GfxDeviceMetalBase::CreateStencilState(const GfxStencilState& state)
{
    GfxDeviceMetal* device = GetMetalDevice();
    KORVA_FAIL_COND_V(device == nullptr, nullptr, "Metal: no device for the state caches");
    return reinterpret_cast<DeviceStencilState*>(const_cast<GfxStencilState*>(device->GetStateDescriptions().stencil.Get(state)));
}

DeviceRasterState* GfxDeviceMetalBase::CreateRasterState(const GfxRasterState& state)
{
    GfxDeviceMetal* device = GetMetalDevice();
    KORVA_FAIL_COND_V(device == nullptr, nullptr, "Metal: no device for the state caches");
    return reinterpret_cast<DeviceRasterState*>(const_cast<GfxRasterState*>(device->GetStateDescriptions().raster.Get(state)));
}

void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state)
{
    // Stored without a comparison or a dirty flag, unlike the raster, depth and stencil states
    // below.
    m_Context.blend = reinterpret_cast<const GfxBlendState*>(state);
}

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    const auto* raster = reinterpret_cast<const GfxRasterState*>(state);
    // Comparing addresses is enough to skip a repeated state, since the handles point at cached
    // descriptions.
    if (raster == m_Context.raster)
        return;
    m_Context.raster = raster;
    m_RasterDirty = true;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    const auto* depth = reinterpret_cast<const GfxDepthState*>(state);
    if (depth == m_Context.depth)
        return;
    m_Context.depth = depth;
    // Depth and stencil share one dirty flag because Metal combines them in a single depth-stencil
    // state object. A change to either means that object has to be chosen again.
    m_DepthStencilDirty = true;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const auto* stencil = reinterpret_cast<const GfxStencilState*>(state);
    // The reference takes part in the comparison, so the same state with another reference still
    // counts as a change.
    if (stencil == m_Context.stencil && stencilRef == m_Context.stencilReference)
        return;
    m_Context.stencil = stencil;
    m_Context.stencilReference = stencilRef;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    // The rectangle is kept as the caller gave it, because the converted one depends on the first
    // colour target. In stereo mode 1 nothing but this request is recorded.
    m_Context.requestedViewport = rect;
    if (m_Stereo.GetMode() == 1)
        return;
    const RectInt converted = FlipRectForSurface(m_Context.targets.color[0], rect);
    m_Context.viewport = converted;
    // An open encoder gets the change at once; with none open, OpenRenderEncoder applies the
    // stored rectangle later.
    if (m_Context.encoderOpen)
        m_Context.renderEncoder->SetViewport({static_cast<double>(converted.x), static_cast<double>(converted.y),
                                              static_cast<double>(converted.width), static_cast<double>(converted.height), 0.0,
                                              1.0});
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    m_Context.requestedScissor = rect;
    // Setting a rectangle also turns scissoring on; there is no separate call for that.
    m_Context.scissorEnabled = true;
    const RectInt converted = FlipRectForSurface(m_Context.targets.color[0], rect);
    m_Context.scissor = converted;
    if (m_Context.encoderOpen)
        m_Context.renderEncoder->SetScissorRect(
            {static_cast<uint32_t>(std::max(converted.x, 0)), static_cast<uint32_t>(std::max(converted.y, 0)),
             static_cast<uint32_t>(std::max(converted.width, 0)), static_cast<uint32_t>(std::max(converted.height, 0))});
}

void GfxDeviceMetalBase::DisableScissor()
{
    const RenderSurfaceMetal* first = m_Context.targets.color[0];
    if (first != nullptr)
    {
        // The open encoder gets the full target before scissoring goes off, so later draws are not clipped.
        SetScissorRect(RectInt{0, 0, first->width, first->height});
    }
    // Must come after SetScissorRect, which turns the flag on. Passes opened later then set no
    // scissor, and Metal starts an encoder with the whole target.
    m_Context.scissorEnabled = false;
}

void GfxDeviceMetalBase::SetTextures(ShaderType shaderType, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
        m_TextureBindings->SetTexture(m_Textures, shaderType, bindings[i].index, bindings[i].samplerIndex, bindings[i].texture);
}

void GfxDeviceMetalBase::SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW,
                                          int anisoLevel, float mipBias, int shadowSamplingMode)
{
    // The mip bias is not used on Metal; a texture with more than one level counts as mipmapped.
    (void)dimension;
    (void)mipBias;
    const MetalTextureEntry* entry = m_Textures.Find(texture);
    const bool hasMips = entry != nullptr && entry->texture && entry->texture->Descriptor().mipmapLevelCount > 1;
    m_Textures.SetParams(texture, filter, wrapU, wrapV, wrapW, anisoLevel, hasMips, shadowSamplingMode);
}

void GfxDeviceMetalBase::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                         int height, GraphicsFormat format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    (void)dimension;
    (void)uploadFlags;
    (void)colorSpace;
    // A negative size counts as 0; converted directly it would become a huge unsigned number.
    const size_t size = static_cast<size_t>(std::max(dataSize, 0));
    // A 2D texture is a single slice, so the same size serves as the total and as the size of one
    // slice, and the depth is 1.
    m_Textures.Create(m_Device, texture, 2, data, size, size, width, height, 1, mipCount, format);
}

void GfxDeviceMetalBase::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                                int width, int height, GraphicsFormat format, int colorSpace)
{
    (void)colorSpace;
    m_Textures.UploadSubData(texture, data, static_cast<size_t>(std::max(dataSize, 0)), mipLevel, x, y, width, height, format);
}

void GfxDeviceMetalBase::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height,
                                              int depth, GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    // The total is the slice size times the slice count, so 6 slices of 1000 bytes give 6000. A
    // negative depth counts as 0 and makes the total 0.
    m_Textures.Create(m_Device, texture, 5, data, elementSize * static_cast<size_t>(std::max(depth, 0)), elementSize, width,
                      height, depth, mipCount, format);
}

void GfxDeviceMetalBase::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                           GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    // A cube has equal sides, so the one size is used for width and height. The face size is
    // passed separately to tell where each face begins in the data.
    m_Textures.Create(m_Device, texture, 4, data, static_cast<size_t>(std::max(dataSize, 0)),
                      static_cast<size_t>(std::max(faceDataSize, 0)), size, size, 1, mipCount, format);
}

void GfxDeviceMetalBase::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                         GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    // A volume without planes is skipped altogether, so whatever the ID held before stays.
    if (depth <= 0)
        return;
    m_Textures.Create(m_Device, texture, 3, data, static_cast<size_t>(std::max(dataSize, 0)), 0, width, height, depth, mipCount,
                      format);
}

void GfxDeviceMetalBase::CopyToHandedOutTextures()
{
    // Tested first so that the usual case makes neither a command buffer nor an encoder. Past this
    // point no other encoder may be open on the main buffer.
    if (!m_Textures.HasDeferredCopies())
        return;
    metal::Ref<metal::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    m_Textures.CopyToHandedOutTextures(*blit);
    blit->EndEncoding();
}

void GfxDeviceMetalBase::IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData)
{
    const MetalTextureEntry* entry = m_Textures.Find(texture);
    if (callback == nullptr || entry == nullptr || !entry->texture)
        return;
    // An own reference keeps the texture alive even if the callback deletes or replaces the entry.
    // The descriptor below refers into the texture and depends on this too.
    metal::Ref<metal::Texture> target = entry->texture;
    const metal::TextureDescriptor& descriptor = target->Descriptor();
    GfxPluginTextureUpdateParams params;
    params.userData = userData;
    params.textureID = texture.m_ID;
    params.format = MetalReadbackTextureFormat(descriptor.format);
    params.width = descriptor.width;
    params.height = descriptor.height;
    params.bytesPerPixel = static_cast<uint32_t>(metal::BytesPerPixel(descriptor.format));
    // Event 7 lets the plug-in supply the pixels through params.data, and event 8 follows once
    // they have been copied, so the data must stay valid between the two. Event 8 is sent even
    // when no data was given.
    callback(7, &params);
    // Only the top level is replaced, with rows packed tightly: 256 pixels of 4 bytes make a row
    // of 1024 bytes. The byte count is read after the callback, so a change the plug-in made to it
    // applies.
    if (params.data != nullptr)
        target->ReplaceRegion({0, 0, descriptor.width, descriptor.height}, 0, 0, params.data,
                              static_cast<size_t>(descriptor.width) * params.bytesPerPixel);
    callback(8, &params);
}

void GfxDeviceMetalBase::GenerateMips(TextureID texture)
{
    const MetalTextureEntry* entry = m_Textures.Find(texture);
    // A texture with a single level returns before the render encoder is touched, so the open pass
    // is not broken up for nothing.
    if (entry == nullptr || !entry->texture || entry->texture->Descriptor().mipmapLevelCount < 2)
        return;
    // The blit needs the encoder closed. The targets, viewport and scissor are kept, and the
    // targets' own mips are not generated here as they would be in EndCurrentRenderPass.
    EndRenderEncoder();
    metal::Ref<metal::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    blit->GenerateMipmaps(entry->texture.Get());
    blit->EndEncoding();
}

void GfxDeviceMetalBase::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    // A null texture removes the entry. Any other pointer must be a metal::Texture, to which the
    // table then holds a reference of its own.
    if (nativeTexture == nullptr)
        m_Textures.Delete(texture);
    else
        m_Textures.Register(texture, metal::Ref<metal::Texture>::Share(static_cast<metal::Texture*>(nativeTexture)));
}

void GfxDeviceMetalBase::DeleteTexture(TextureID texture)
{
    m_Textures.Delete(texture);
}

void GfxDeviceMetalBase::SetTextureName(TextureID texture, const char* name)
{
    m_Textures.SetName(texture, name);
}

void GfxDeviceMetalBase::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || (surface->flags & kSurfaceCreateFailed) != 0)
        return;
    auto* metalSurface = static_cast<RenderSurfaceMetal*>(surface);
    const std::string label = std::string(name) + (surface->samples > 1 ? " MSAA" : "");
    const auto labelTwin = [](metal::Texture* twin, const metal::Texture* original)
    {
        if (twin != nullptr && original != nullptr)
            twin->SetLabel(original->Label() + " resolved");
    };
    if (metalSurface->texture)
        metalSurface->texture->SetLabel(label);
    if (metalSurface->stencilTexture)
        metalSurface->stencilTexture->SetLabel(label);
    // Comes after the originals are labelled, because a twin takes its label from them: a
    // multisampled surface named Shadow gets Shadow MSAA and its twin Shadow MSAA resolved.
    labelTwin(metalSurface->resolveTexture.Get(), metalSurface->texture.Get());
    labelTwin(metalSurface->resolveStencilTexture.Get(), metalSurface->stencilTexture.Get());
}

void GfxDeviceMetalBase::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // Only the device's own programs have a kind; the empty vertex program keeps the base's -1.
    if (program == nullptr || name == nullptr || program->m_ProgramKind == -1)
        return;
    auto* metalProgram = static_cast<GpuProgramMetal*>(program);
    metalProgram->SetLabel(name);
    // The patch kernel is optional and is labelled only where the device has function labels.
    if (metal::Function* kernel = metalProgram->GetPatchKernel(); kernel != nullptr && GetMetalCaps().hasFunctionLabels != 0)
        kernel->SetLabel(name);
}

// Buffers are made by the device itself; the base refuses them, as graphics jobs may not make any.
GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc& desc)
{
    (void)desc;
    KORVA_ERROR("Can't allocate buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)buffer;
    (void)data;
    (void)flags;
    KORVA_ERROR("Can't initialize buffers from graphics jobs");
}

// This and the two write functions below do nothing and report nothing, unlike the create,
// initialize and delete calls. A caller sees the refusal only as the null address from
// BeginBufferWrite.
void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)buffer;
    (void)data;
    (void)flags;
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    (void)buffer;
    (void)offset;
    (void)size;
    return nullptr;
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    (void)buffer;
    (void)bytesWritten;
}

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer* buffer)
{
    (void)buffer;
    KORVA_ERROR("Can't delete buffers from graphics jobs");
}

VertexDeclaration* GfxDeviceMetalBase::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    // Declarations are kept by the one full device, and objects that have only the base class ask
    // it for them. Before that device exists the result is null.
    GfxDeviceMetal* device = GetMetalDevice();
    return device != nullptr ? device->GetVertexDeclaration(channels) : nullptr;
}

DynamicVBO* GfxDeviceMetalBase::CreateDynamicVBO()
{
    GfxDeviceMetal* device = GetMetalDevice();
    return device != nullptr ? device->CreateDynamicVBO() : nullptr;
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // Its vertex data comes from the device's general scratch pool, so it must be released before
    // that pool, as the destructor does.
    return new MetalDynamicVBO(*this, *m_ScratchBuffer);
}

void GfxDeviceMetalBase::BeginFrame()
{
    m_Flags.insideFrame = 1;
    m_Flags.stateDirty = 1;
}

void GfxDeviceMetalBase::EndFrame()
{
    m_Flags.insideFrame = 0;
    m_Flags.stateDirty = 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The device.

GfxDeviceMetal::GfxDeviceMetal(metal::Device& device)
    : GfxDeviceMetalBase(device), m_StateDescriptions(std::make_unique<MetalStateDescriptions>())
{
    // Set first, because base-class methods reach the full device only through GetMetalDevice and
    // may be called by the set-up below.
    s_MetalDevice = this;
    // The semaphore starts with one permit per buffered frame, so that many frames can be
    // committed before CommitFrame first has to wait for the GPU.
    m_FrameSemaphore.Signal(kBufferedFrames);
    m_ScratchBuffer = std::make_unique<MetalScratchBuffer>(device, m_FrameCounters, m_RetiredScratchRecords,
                                                           MetalScratchBuffer::kGeneral, kMetalScratchMinimumSize, 16, 4);
    m_TessellationScratchBuffer = std::make_unique<MetalScratchBuffer>(
        device, m_FrameCounters, m_RetiredScratchRecords, MetalScratchBuffer::kTessellation, kMetalScratchMinimumSize, 1, 4);
    m_TessellationScratchBuffer->SetHeapSize(kMetalTessellationHeapSize);
    // Resolved now, never queued: a queued name is written back through its address when the registry starts, and
    // these are only read here (a device made before the registry keys them as -1, as the names read then).
    m_Context.constantBuffers.SetSpecialKeys(MakeConstantBufferKey(ResolveFastPropertyNameNow("KorvaDrawCallInfo"), 16),
                                             MakeConstantBufferKey(ResolveFastPropertyNameNow("KorvaStereoGlobals"), 1088),
                                             MakeConstantBufferKey(ResolveFastPropertyNameNow("KorvaStereoEyeIndex"), 16));
    // The constant buffers take their memory from this pool, so it is set before they are reset
    // for the first frame. The destructor replaces the manager before it frees the pool.
    m_Context.constantBuffers.SetScratchBuffer(m_ScratchBuffer.get());
    m_Context.constantBuffers.ResetForFrame();
    CreateDefaultVertexBuffers();
    // Plug-ins hear of the device only after its pools and default buffers exist. The destructor
    // mirrors this by telling them first, while everything still works.
    SendGfxDeviceEventToPlugins(&device, kGfxRendererMetal, 0);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    SendGfxDeviceEventToPlugins(nullptr, kGfxRendererMetal, 1);
    // Outstanding frames finish before the memory their handlers and commands use goes away.
    EndCurrentRenderPass(false);
    CommitCommandBuffer(2);
    ReleaseDynamicVBO();
    ReleaseDeviceResources();
    m_VertexDeclarations.Clear();
    m_Context.constantBuffers = MetalConstantBufferManager();
    m_DepthStencilCache.ReleaseAll();
    m_StateDescriptions->ReleaseAll();
    m_ScratchBuffer.reset();
    m_TessellationScratchBuffer.reset();
    // Follows the two pools, since a pool that goes away can hand records still in use to this
    // list. The argument is true here and false in the frame loop.
    m_RetiredScratchRecords.FreeCompleted(m_FrameCounters, true);
    // Another device may have registered itself since; its pointer must not be cleared.
    if (s_MetalDevice == this)
        s_MetalDevice = nullptr;
    s_MetalCurrentQueue = nullptr;
    // The completion thread releases each buffer after its handlers ran, which can be after the waits above
    // returned; the memory those releases free must go back before the engine's allocators shut down.
    metal::WaitForCompletionsToFinish();
}

void GfxDeviceMetal::PresentFrame()
{
    // The pass has to be closed before the shell presents, so that its store actions and mip
    // generation are in the command buffer.
    EndCurrentRenderPass(false);
    const MetalShellHooks& shell = GetMetalShellHooks();
    // Runs before CommitFrame, while the frame's command buffer is still open for whatever the
    // shell adds to it.
    if (shell.present != nullptr)
        shell.present(GetFrameStats());
    CommitFrame();
    if (shell.endFrameRendering != nullptr)
        shell.endFrameRendering();
    if (shell.startFrameRendering != nullptr)
        shell.startFrameRendering();
    // Stands after the shell's own frame hooks because it asks the shell for the back-buffer
    // surfaces of the new frame.
    StartNextFrame();
}

void GfxDeviceMetal::CommitFrame()
{
    // Takes one permit per frame and blocks when all buffered frames are still with the GPU, which
    // keeps the CPU from running further ahead.
    m_FrameSemaphore.WaitForSignal();
    if (m_Context.commandBuffer)
    {
        // The index is captured by value, because the counter will have moved on when the handler
        // runs.
        const int32_t frame = m_FrameCounters.frameIndex.load(std::memory_order_acquire);
        MetalFrameCounters* counters = &m_FrameCounters;
        CappedSemaphore* semaphore = &m_FrameSemaphore;
        // Handlers have to be added before the commit. This one holds plain pointers to members of
        // the device, so the destructor must not return before the completions have finished.
        m_Context.commandBuffer->AddCompletedHandler(
            [counters, semaphore, frame](metal::CommandBuffer&)
            {
                // The release store pairs with the acquire load in BufferMetal::BeginWrite. It
                // comes before the signal, so a thread woken by the permit already sees the frame
                // as completed.
                counters->lastCompletedFrameIndex.store(frame, std::memory_order_release);
                semaphore->Signal(1);
            });
    }
    else
        m_FrameSemaphore.Signal(1);
    // Mode 0 does not wait; limiting the pace is left to the semaphore. Without a command buffer
    // no handler would return the permit, so it was given back just above and this call does
    // nothing.
    CommitCommandBuffer(0);
}

void GfxDeviceMetal::StartNextFrame()
{
    // fetch_add returns the old value, so adding 1 gives the index of the frame that begins now.
    // The pools are updated further down, after the index has advanced.
    const int32_t frame = m_FrameCounters.frameIndex.fetch_add(1, std::memory_order_acq_rel) + 1;
    EnsureCommandBuffer();
    const MetalShellHooks& shell = GetMetalShellHooks();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (shell.getBackBufferSurfaces != nullptr)
        shell.getBackBufferSurfaces(&color, &depth);
    if (color != nullptr || depth != nullptr)
        SetBackBufferColorDepthSurface(color, depth);
    // Load code 1 makes the first pass into the back buffer clear it. OpenRenderEncoder then sets
    // the code to 0, so later passes of the frame continue from what was stored.
    m_PlaceholderColor.loadAction = 1;
    m_PlaceholderDepth.loadAction = 1;
    if (GetMetalCaps().hasDepthResolve)
        m_PlaceholderColor.surfaceFlags = m_PlaceholderDepth.surfaceFlags = 0;
    RenderTargetSetup setup{};
    setup.color[0] = &m_PlaceholderColor;
    setup.depth = &m_PlaceholderDepth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    // -1 stands for no cube face and no slice, as in the packed word that BeginRenderPassImpl
    // reads.
    setup.cubeFace = -1;
    setup.depthSlice = -1;
    SetRenderTargets(setup);
    m_Context.constantBuffers.ResetForFrame();
    m_ScratchBuffer->FrameUpdate();
    m_TessellationScratchBuffer->FrameUpdate();
    // Every tenth frame the retired records are offered for freeing; in between they simply wait
    // on the list.
    if (frame % 10 == 0)
        m_RetiredScratchRecords.FreeCompleted(m_FrameCounters, false);
}

void GfxDeviceMetal::FlushCommands()
{
    // The targets are kept, so drawing can go on afterwards in a new pass. The call does not wait
    // for the GPU, and m_Context holds no command buffer when it returns.
    EndCurrentRenderPass(true);
    CommitCommandBuffer(0);
}

void GfxDeviceMetal::FinishRendering()
{
    FlushCommands();
    // The difference from FlushCommands is this new command buffer: code that asks for the current
    // one right afterwards does not get null. Despite the name, the GPU may still be working.
    EnsureCommandBuffer();
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarations.GetVertexDeclaration(channels);
}

BufferMetal* GfxDeviceMetal::FindComputeBuffer(ComputeBufferID id) const
{
    const auto found = m_ComputeBuffers.find(id.m_ID);
    // An unknown ID gives null, which the compute-buffer functions treat as nothing to do.
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Creation.

GfxDeviceMetal* CreateGfxDeviceMetal()
{
    // The headless shell is installed only when no shell has set its hooks, so a real one has to
    // be in place before the device is created.
    if (GetMetalShellHooks().initRendering == nullptr)
        InstallHeadlessMetalShell();
    const MetalShellHooks& shell = GetMetalShellHooks();
    metal::Device* device = shell.initRendering();
    if (device == nullptr)
        return nullptr;
    const int osVersion = shell.getOperatingSystemVersion != nullptr ? shell.getOperatingSystemVersion() : 120000;
    // The capabilities are filled before the device is constructed, because construction and the
    // first frame below already read them.
    InitMetalGraphicsCaps(GetGraphicsCaps(), *device, osVersion);
    GfxDeviceMetal* gfxDevice = KORVA_NEW(GfxDeviceMetal, kMemGfxDevice)(*device);
    // Runs once before the device is handed out, so the caller finds a command buffer, back-buffer
    // targets and pools ready for the first frame.
    gfxDevice->StartNextFrame();
    return gfxDevice;
}

GfxDeviceMetal* GetMetalDevice()
{
    return s_MetalDevice;
}

metal::CommandBuffer* KorvaCurrentMTLCommandBuffer()
{
    // Null without a device and also between a commit and the next EnsureCommandBuffer. The
    // pointer is borrowed, and after a commit it no longer names the current buffer, so it should
    // be fetched anew each time.
    return s_MetalDevice != nullptr ? s_MetalDevice->GetRenderContext().commandBuffer.Get() : nullptr;
}

void RegisterGfxDeviceMetal()
{
    RegisterMetalPluginInterface();
    SetMetalGpuProgramFactory(CreateGpuProgramMetal);
    // Only registers the factory; the shell is asked for a device when the factory is called.
    RegisterRealGfxDeviceFactory(kGfxRendererMetal, [](GfxDeviceRenderer) -> GfxDevice* { return CreateGfxDeviceMetal(); });
}

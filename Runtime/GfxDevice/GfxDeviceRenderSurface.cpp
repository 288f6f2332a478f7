// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Render surfaces, render targets and render passes of the device base: the checks run on every device,
// whatever back end is underneath.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/FastPropertyName.h"

// Creates, aliases and destroys render surface records, checks render target setups and runs
// render passes on top of the back end's platform calls. A new surface is allocated, given its
// common fields, handed to the platform and, if scalable, registered with the scalable buffer
// manager; destruction undoes this in reverse. BeginRenderPass validates a pass and copies it into
// members, BeginRenderPassImpl works out load and store actions for each subpass, and
// NextSubPassImpl binds the current one through SetRenderTargets. m_CurrentSubPass ties these
// calls together: at -1 no pass is open, and NextSubPass and EndRenderPass refuse to run.
void SetGlobalTextureProperty(int32_t name, TextureID texture);

namespace
{
// Larger than any realistic subpass index, so std::min replaces it at the first write found.
constexpr int32_t kNeverWritten = 0x7FFFFFF;

bool IsScalable(const RenderSurfaceBase* surface)
{
    // A surface whose creation failed never counts as scalable. kSurfaceDepthNotScalable matters
    // only for depth surfaces; a colour surface with that bit still qualifies. Creation and
    // destruction both ask this function, so changing these flags in between would unbalance
    // registering and unregistering.
    return (surface->flags & kSurfaceDynamicallyScalable) != 0 && (surface->flags & kSurfaceCreateFailed) == 0 &&
           (surface->isColor != 0 || (surface->flags & kSurfaceDepthNotScalable) == 0);
}
} // namespace

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    // A back end can report a larger struct to keep its own fields behind the base ones; the
    // maximum guarantees room for at least the base. The whole block is zeroed, so those extra
    // fields start at zero too.
    const size_t size = std::max(GetRenderSurfaceStructSize(color), sizeof(RenderSurfaceBase));
    auto* surface = static_cast<RenderSurfaceBase*>(KORVA_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->isColor = color ? 1 : 0;
    surface->newRecord = 1;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    KORVA_FREE(kMemGfxDevice, surface);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // The size follows the source's kind, so the destination must have been allocated for the same
    // kind. The copy is bytewise: back-end fields come along, and pointers such as resolveSurface
    // end up shared.
    const size_t size = std::max(GetRenderSurfaceStructSize(source->isColor != 0), sizeof(RenderSurfaceBase));
    std::memcpy(static_cast<void*>(destination), source, size);
}

static RenderSurfaceBase* CreateSurfaceCommon(GfxDevice& device, bool color, TextureID textureID, int width, int height,
                                              int samples, int depth, int dimension, uint32_t flags)
{
    RenderSurfaceBase* surface = device.AllocRenderSurface(color);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = flags;
    surface->dimension = dimension;
    surface->isBackBuffer = 0;
    // Without the capability the flag changes nothing here, and both actions keep the zero from
    // allocation. The two create methods set the load action to don't-care afterwards for every
    // surface, so the store action is what sets a memoryless one apart.
    if ((flags & kSurfaceMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTargets != 0)
    {
        surface->loadAction = kSurfaceDontCareLoad;
        surface->storeAction = kSurfaceDontCareStore;
    }
    return surface;
}

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                       int dimension, GraphicsFormat format, uint32_t flags)
{
    RenderSurfaceBase* surface = CreateSurfaceCommon(*this, true, textureID, width, height, samples, depth, dimension, flags);
    // A platform failure doesn't give a null result: the caller gets a record marked
    // kSurfaceCreateFailed and still has to destroy it. The mark must be set before IsScalable is
    // asked, which then keeps the record out of the scalable buffer manager.
    if (!CreateColorRenderSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateFailed;
    if (IsScalable(surface))
        GetScalableBufferManager().RegisterSurface(surface);
    surface->loadAction = kSurfaceDontCareLoad;
    return surface;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples, int depth,
                                                       int dimension, int depthFormat, uint32_t flags)
{
    RenderSurfaceBase* surface = CreateSurfaceCommon(*this, false, textureID, width, height, samples, depth, dimension, flags);
    // Failure is handled as for colour surfaces: the record is returned with the failed mark and
    // is not registered.
    if (!CreateDepthRenderSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateFailed;
    if (IsScalable(surface))
        GetScalableBufferManager().RegisterSurface(surface);
    surface->loadAction = kSurfaceDontCareLoad;
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    // Back buffer records belong to the device, so the call leaves them, and the caller's pointer,
    // untouched.
    if (surface == nullptr || surface->isBackBuffer != 0)
        return;
    // Render-loop jobs may still draw into it.
    WaitForAsyncCommandsOnDevice();
    // Has to come before the record is freed, or the manager would be left with a surface that no
    // longer exists.
    if (IsScalable(surface))
        GetScalableBufferManager().UnregisterSurface(surface, false);
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    // Clears only the variable passed in; other copies of the pointer, such as another surface's
    // resolveSurface, are not updated.
    surface = nullptr;
}

RenderSurfaceBase* GfxDevice::AliasRenderSurface(TextureID textureID, const RenderSurfaceBase* source)
{
    // Allocating by the source's kind gives the alias the size that CopyRenderSurfaceDesc is about
    // to write.
    RenderSurfaceBase* alias = AllocRenderSurface(source->isColor != 0);
    CopyRenderSurfaceDesc(alias, source);
    // After the copy the alias still carries the source's ID. The new one is put in the field
    // first and the old one handed to SetSurfaceTextureID, so that call has both at hand.
    const TextureID oldID = alias->textureID;
    alias->textureID = textureID;
    SetSurfaceTextureID(alias, oldID);
    // The flags were copied too, so an alias of a scalable surface is scalable itself and needs
    // its own registration, which DestroyRenderSurface later removes.
    if (IsScalable(alias))
        GetScalableBufferManager().RegisterSurface(alias);
    return alias;
}

void GfxDevice::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    // Copies just the base struct, unlike CopyRenderSurfaceDesc, so back-end fields behind it in
    // the device's records keep their values. A null argument keeps the previous description.
    if (color != nullptr)
        std::memcpy(static_cast<void*>(m_BackBufferColor), color, sizeof(RenderSurfaceBase));
    if (depth != nullptr)
        std::memcpy(static_cast<void*>(m_BackBufferDepth), depth, sizeof(RenderSurfaceBase));
    // Set again after the copies, which may have brought in a 0 from the source.
    // DestroyRenderSurface relies on this mark to spare these records.
    m_BackBufferColor->isBackBuffer = 1;
    m_BackBufferDepth->isBackBuffer = 1;
}

int GfxDevice::GetActiveRenderSurfaces(RenderSurfaceBase** outColors, RenderSurfaceBase** outDepth) const
{
    // The caller's array must hold this many pointers, as outColors is written without a check;
    // only outDepth may be null.
    const int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count; ++i)
        outColors[i] = GetActiveRenderColorSurface(i);
    if (outDepth != nullptr)
        *outDepth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderTargetWidth() const
{
    // Only colour slot 0 is consulted, so the result is 0 when that slot is null, even if a depth
    // surface is bound.
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsRenderingToBackBuffer() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->isBackBuffer != 0;
}

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Null colour entries are accepted. Both checks finish before anything is changed, so a
    // refused setup leaves the earlier targets and active face, mip and slice in place.
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (setup.color[i] != nullptr && setup.color[i]->isColor == 0)
        {
            KORVA_ERROR("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth != nullptr && setup.depth->isColor != 0)
    {
        KORVA_ERROR("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    m_Flags.activeCubeFace = setup.cubeFace;
    m_Flags.activeMipLevel = setup.mipLevel;
    m_Flags.activeDepthSlice = setup.depthSlice;
    m_Flags.stateDirty = 1;
    SetRenderTargetsImpl(setup);
}

void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    // Every failed check returns before a member is touched. After a refused begin outside a pass,
    // m_CurrentSubPass is still -1, and NextSubPass and EndRenderPass will report errors as well.
    if (setup.attachmentCount <= 0)
    {
        KORVA_ERROR("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subPassCount <= 0)
    {
        KORVA_ERROR("BeginRenderPass: No subpasses specified");
        return;
    }
    int refWidth = 0, refHeight = 0, refSamples = 0;
    for (int i = 0; i < setup.attachmentCount; ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface;
        if (surface == nullptr)
        {
            KORVA_ERROR("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        // The reference is the first attachment with a non-zero size. With 0x0, then 1920x1080 at
        // 4 samples, the second replaces the first as reference, and a third at 1920x1080 with 1
        // sample is rejected. A zero-sized surface after the reference skips both the size and the
        // sample comparison.
        if (i == 0 || refWidth == 0 || refHeight == 0)
        {
            refWidth = surface->width;
            refHeight = surface->height;
            refSamples = surface->samples;
            continue;
        }
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != refWidth || surface->height != refHeight)
        {
            KORVA_ERROR("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", refWidth,
                        refHeight, surface->width, surface->height, i);
            return;
        }
        if (surface->samples != refSamples)
        {
            KORVA_ERROR("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }
    // The range test protects the array access. An index outside the range isn't reported here but
    // by the index check further down; -1 means the pass has no depth.
    if (setup.depthAttachment != -1 && setup.depthAttachment >= 0 && setup.depthAttachment < setup.attachmentCount &&
        setup.attachments[setup.depthAttachment].surface->isColor != 0)
    {
        KORVA_ERROR("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (int s = 0; s < setup.subPassCount; ++s)
    {
        const RenderPassSubPass& subPass = setup.subPasses[s];
        for (int c = 0; c < subPass.colorCount; ++c)
        {
            const int a = subPass.colorAttachments[c];
            if (a >= 0 && a < setup.attachmentCount && setup.attachments[a].surface->isColor == 0)
            {
                KORVA_ERROR("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }
        }
    }
    // Indices are checked after the checks above: a bad index would read outside the attachments.
    bool indicesValid =
        setup.depthAttachment == -1 || (setup.depthAttachment >= 0 && setup.depthAttachment < setup.attachmentCount);
    for (int s = 0; s < setup.subPassCount && indicesValid; ++s)
    {
        const RenderPassSubPass& subPass = setup.subPasses[s];
        // Eight is also the most inputs NextSubPassImpl binds. Unlike the depth index, colour and
        // input indices may not be -1.
        if (subPass.colorCount < 0 || subPass.colorCount > kMaxColorRenderTargets || subPass.inputCount < 0 ||
            subPass.inputCount > 8)
            indicesValid = false;
        for (int c = 0; c < subPass.colorCount && indicesValid; ++c)
            indicesValid = subPass.colorAttachments[c] >= 0 && subPass.colorAttachments[c] < setup.attachmentCount;
        for (int c = 0; c < subPass.inputCount && indicesValid; ++c)
            indicesValid = subPass.inputAttachments[c] >= 0 && subPass.inputAttachments[c] < setup.attachmentCount;
    }
    if (!indicesValid)
    {
        KORVA_ERROR("BeginRenderPass: Attachment index out of range");
        return;
    }

    // The pass outlives this call, so attachments, subpasses and their index lists are all copied;
    // later subpasses never read the caller's arrays.
    m_PassAttachments.assign(setup.attachments, setup.attachments + setup.attachmentCount);
    m_PassSubPassIndices.clear();
    for (int s = 0; s < setup.subPassCount; ++s)
    {
        const RenderPassSubPass& subPass = setup.subPasses[s];
        m_PassSubPassIndices.insert(m_PassSubPassIndices.end(), subPass.inputAttachments,
                                    subPass.inputAttachments + subPass.inputCount);
        m_PassSubPassIndices.insert(m_PassSubPassIndices.end(), subPass.colorAttachments,
                                    subPass.colorAttachments + subPass.colorCount);
    }
    m_PassSubPasses.assign(setup.subPasses, setup.subPasses + setup.subPassCount);
    size_t cursor = 0;
    // Pointers are set only now that the index array has stopped growing, since an insert could
    // have moved it. The cursor follows the order of filling, inputs before colours. With 1 input
    // and 2 colours, then 2 inputs and 1 colour, the lists start at 0, 1, 3 and 5.
    for (RenderPassSubPass& subPass : m_PassSubPasses)
    {
        subPass.inputAttachments = m_PassSubPassIndices.data() + cursor;
        cursor += static_cast<size_t>(subPass.inputCount);
        subPass.colorAttachments = m_PassSubPassIndices.data() + cursor;
        cursor += static_cast<size_t>(subPass.colorCount);
    }
    m_PassDepthAttachment = setup.depthAttachment;
    // Must be set before BeginRenderPassImpl, which ends by binding the subpass this index names.
    m_CurrentSubPass = 0;
    RenderPassSetup copy = setup;
    copy.attachments = m_PassAttachments.data();
    copy.subPasses = m_PassSubPasses.data();
    BeginRenderPassImpl(copy);
}

static uint8_t DeriveLoadAction(int requested, int32_t firstWrite, int subPass)
{
    // The requested clear or don't-care applies only until the first write; after that the
    // contents must be loaded or earlier results are lost. A cleared colour attachment written in
    // subpasses 1 and 3 has firstWrite 1: subpass 1 clears it, subpass 3 loads it.
    if ((requested == kSurfaceClear || requested == kSurfaceDontCareLoad) && firstWrite >= subPass)
        return static_cast<uint8_t>(requested);
    return kSurfaceLoad;
}

static uint8_t DeriveStoreAction(int requested, int32_t firstWrite, bool readAsInput, int subPass)
{
    // An attachment that any subpass reads as input is always stored, because its contents are
    // sampled. Resolve requests also become a plain store, which keeps the multisampled contents
    // for EndRenderPassImpl.
    if (requested == kSurfaceDontCareStore && firstWrite >= subPass && !readAsInput)
        return kSurfaceDontCareStore;
    return kSurfaceStore; // resolves happen in EndRenderPass
}

void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    const int attachmentCount = setup.attachmentCount;
    dynamic_array<int32_t> firstWrite(kMemTempAlloc);
    dynamic_array<uint8_t> readAsInput(kMemTempAlloc);
    firstWrite.resize_initialized(static_cast<size_t>(attachmentCount), kNeverWritten);
    readAsInput.resize_initialized(static_cast<size_t>(attachmentCount), 0);
    // The indices are used unchecked here; BeginRenderPass has already validated them. Actions
    // can't be derived in this same loop, as an input read in a later subpass affects the store
    // action of an earlier one.
    for (int s = 0; s < setup.subPassCount; ++s)
    {
        const RenderPassSubPass& subPass = setup.subPasses[s];
        for (int c = 0; c < subPass.colorCount; ++c)
            firstWrite[subPass.colorAttachments[c]] = std::min(firstWrite[subPass.colorAttachments[c]], s);
        for (int c = 0; c < subPass.inputCount; ++c)
            readAsInput[subPass.inputAttachments[c]] = 1;
    }
    // Depth is bound in every subpass, so it counts as written from subpass 0, even where it is
    // read-only. A requested depth clear therefore happens once, in subpass 0, and later subpasses
    // load.
    if (setup.depthAttachment >= 0)
        firstWrite[setup.depthAttachment] = 0;

    m_PassActions.resize_initialized(static_cast<size_t>(setup.subPassCount), RenderPassActions{});
    for (int s = 0; s < setup.subPassCount; ++s)
    {
        const RenderPassSubPass& subPass = setup.subPasses[s];
        RenderPassActions& actions = m_PassActions[static_cast<size_t>(s)];
        // Leaves zero in colour slots past colorCount, and in the depth actions when the pass has
        // no depth attachment.
        std::memset(&actions, 0, sizeof(actions));
        for (int c = 0; c < subPass.colorCount; ++c)
        {
            const int a = subPass.colorAttachments[c];
            actions.colorLoad[c] = DeriveLoadAction(setup.attachments[a].loadAction, firstWrite[a], s);
            actions.colorStore[c] = DeriveStoreAction(setup.attachments[a].storeAction, firstWrite[a], readAsInput[a] != 0, s);
        }
        if (setup.depthAttachment >= 0)
        {
            const int a = setup.depthAttachment;
            actions.depthLoad = DeriveLoadAction(setup.attachments[a].loadAction, firstWrite[a], s);
            actions.depthStore = DeriveStoreAction(setup.attachments[a].storeAction, firstWrite[a], readAsInput[a] != 0, s);
        }
    }
    // Binds subpass 0, so callers use NextSubPass only from the second one on. The actions above
    // must be complete by now, since this reads them.
    NextSubPassImpl();
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        KORVA_ERROR("NextSubPass: Not inside a renderpass");
        return;
    }
    // A call past the last subpass reports an error and binds nothing, but the pass stays open and
    // EndRenderPass is still needed.
    ++m_CurrentSubPass;
    if (static_cast<size_t>(m_CurrentSubPass) < m_PassSubPasses.size())
        NextSubPassImpl();
    else
        KORVA_ERROR("NextSubPass: Already at the last subpass");
}

void GfxDevice::NextSubPassImpl()
{
    const int s = m_CurrentSubPass;
    const RenderPassSubPass& subPass = m_PassSubPasses[static_cast<size_t>(s)];
    const RenderPassActions& actions = m_PassActions[static_cast<size_t>(s)];
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.flags = 0x20;
    setup.colorCount = subPass.colorCount;
    uint32_t clearFlags = 0;
    float clearColor[4] = {0, 0, 0, 0};
    float clearDepth = 1.0f;
    uint32_t clearStencil = 0;
    for (int c = 0; c < subPass.colorCount; ++c)
    {
        const RenderPassAttachment& attachment = m_PassAttachments[static_cast<size_t>(subPass.colorAttachments[c])];
        setup.color[c] = attachment.surface;
        setup.colorLoadAction[c] = actions.colorLoad[c];
        setup.colorStoreAction[c] = actions.colorStore[c];
        if (actions.colorLoad[c] == kSurfaceClear)
        {
            std::memcpy(clearColor, attachment.clearColor, sizeof(clearColor));
            clearFlags |= kGfxClearColor;
        }
    }
    if (subPass.colorCount > 0)
    {
        // The packed target holds the slice in the low 20 bits, the mip in the next 8 and the cube
        // face in the top 4: 0x20300005 gives slice 5, mip 3, face 2. The first colour attachment
        // decides for the whole subpass; without colours all three stay 0.
        const uint32_t target = m_PassAttachments[static_cast<size_t>(subPass.colorAttachments[0])].target;
        setup.depthSlice = static_cast<int32_t>(target & 0xFFFFF);
        setup.mipLevel = static_cast<int32_t>((target >> 20) & 0xFF);
        setup.cubeFace = static_cast<int32_t>(target >> 28);
    }
    if (m_PassDepthAttachment != -1)
    {
        const RenderPassAttachment& depth = m_PassAttachments[static_cast<size_t>(m_PassDepthAttachment)];
        setup.depth = depth.surface;
        setup.depthLoadAction = actions.depthLoad;
        setup.depthStoreAction = actions.depthStore;
        if (subPass.readOnlyDepth != 0)
            setup.flags |= 0x40;
        if (actions.depthLoad == kSurfaceClear)
        {
            clearFlags |= kGfxClearDepth | kGfxClearStencil;
            clearDepth = depth.clearColor[0];
            // For depth attachments clearColor[0] is the depth value and clearColor[1] carries the
            // raw bits of the stencil value. They must be copied, not converted: stencil 1 is
            // stored as a tiny float that a numeric cast would turn into 0.
            std::memcpy(&clearStencil, &depth.clearColor[1], sizeof(clearStencil));
        }
    }
    // Comes before Clear, which acts on the bound targets. Using the checked entry point also
    // records the active face, mip and slice and marks the state dirty.
    SetRenderTargets(setup);
    if (clearFlags != 0)
    {
        const ColorRGBAf color{clearColor[0], clearColor[1], clearColor[2], clearColor[3]};
        Clear(clearFlags, color, clearDepth, clearStencil);
    }
    // The slot is the position in the subpass's input list, not the attachment index: with inputs
    // {3, 1}, slot 0 gets the texture of attachment 3.
    for (int i = 0; i < subPass.inputCount && i < 8; ++i)
    {
        const RenderSurfaceBase* surface = m_PassAttachments[static_cast<size_t>(subPass.inputAttachments[i])].surface;
        SetGlobalTextureProperty(GetFrameBufferInputName(i), surface->textureID);
    }
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        KORVA_ERROR("EndRenderPass: Not inside a renderpass");
        return;
    }
    // Runs while the pass still counts as open; the index is reset afterwards. Nothing requires
    // that all subpasses were visited.
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

void GfxDevice::EndRenderPassImpl()
{
    for (const RenderPassAttachment& attachment : m_PassAttachments)
    {
        // Looks at the action requested for the attachment, because the derived ones in
        // m_PassActions no longer tell a resolve from a store.
        if (attachment.storeAction != kSurfaceResolve && attachment.storeAction != kSurfaceStoreAndResolve)
            continue;
        RenderSurfaceBase* surface = attachment.surface;
        // An attachment that can't be resolved is reported and the loop goes on, so the others
        // still get their resolve.
        if (surface == nullptr || surface->resolveSurface == nullptr)
            KORVA_ERROR("Error: Attempting to resolve render surface with no resolve target specified.");
        else if (surface->samples <= 1)
            KORVA_ERROR("Error: Attempting to resolve a render surface that isn't antialiased.");
        else if (surface->isColor != 0)
            ResolveColorSurface(surface, surface->resolveSurface);
        else
            ResolveDepthIntoTexture(surface, surface->resolveSurface);
    }
}

int32_t GfxDevice::GetFrameBufferInputName(int index) const
{
    // The index isn't checked; NextSubPassImpl keeps it below 8.
    return m_FrameBufferInputNames[index]->index;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The back buffer counts as having stencil whatever its format says. Format 0 and a null surface
// count as having none.
bool SurfaceHasStencil(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    if (surface->isBackBuffer != 0)
        return true;
    const GraphicsFormat format = AsGLES(surface)->format;
    return format != 0 && IsStencilFormat(format);
}

// Compares pointers, not texture ids. A null surface matches a setup without depth, so callers
// pass a real surface.
bool SetupRefersTo(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    for (int i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        if (setup.color[i] == surface)
            return true;
    return setup.depth == surface;
}
} // namespace

// Compares raw bytes, padding included, so both keys must come from MakeFramebufferKey, which
// zeroes the whole struct first. The resulting order has no meaning beyond being consistent for
// lookups.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) < 0;
}
bool FramebufferKeyGLES::operator==(const FramebufferKeyGLES& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

// Reduces a setup to what decides its attachments: texture ids, renderbuffers, mip level, slice
// and face. Load and store actions are left out, so setups that differ only in those share one
// framebuffer.
FramebufferKeyGLES MakeFramebufferKey(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    // Clears the padding and unused colour slots as well, which the bytewise comparison depends
    // on.
    std::memset(&key, 0, sizeof(key));
    int count = std::min<int>(setup.colorCount, kMaxColorRenderTargets);
    // A lone colour target without storage is treated as no colour at all, giving a depth-only
    // framebuffer. With two or more targets the count stays, and GetOrCreate skips the one without
    // storage.
    if (count == 1 && setup.color[0] != nullptr && (setup.color[0]->flags & kSurfaceNoStorage) != 0)
        count = 0;
    key.colorCount = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i)
        if (const RenderSurfaceBase* surface = setup.color[i])
        {
            key.colorTextures[i] = surface->textureID.m_ID;
            key.colorRenderBuffers[i] = AsGLES(surface)->renderBuffer;
        }
    if (setup.depth != nullptr)
    {
        key.depthTexture = setup.depth->textureID.m_ID;
        key.depthRenderBuffer = AsGLES(setup.depth)->renderBuffer;
        key.stencilRenderBuffer = AsGLES(setup.depth)->stencilRenderBuffer;
        // Depth without storage still leaves its ids in the key, but hasDepth 0 makes the searches
        // for destroyed surfaces ignore them.
        key.hasDepth = (setup.depth->flags & kSurfaceNoStorage) == 0 ? 1 : 0;
    }
    key.mipLevel = setup.mipLevel;
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubeFace;
    return key;
}

void InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = color != nullptr ? 1 : 0;
    // -1 means no face was chosen; AttachTexture clamps it to face 0 if the surface is a cube. The
    // zeroed depthSlice selects layer 0, whereas -1 would ask for all layers.
    setup.cubeFace = -1;
}

FrameBufferGLES::FrameBufferGLES(GfxDeviceGLES& device, GLESApi& api) : m_Device(device), m_Api(api)
{
    std::memset(static_cast<void*>(&m_BackBufferColor), 0, sizeof(m_BackBufferColor));
    std::memset(static_cast<void*>(&m_BackBufferDepth), 0, sizeof(m_BackBufferDepth));
    m_BackBufferColor.samples = m_BackBufferDepth.samples = 1;
    m_BackBufferColor.dimension = m_BackBufferDepth.dimension = 2;
    m_BackBufferColor.isBackBuffer = m_BackBufferDepth.isBackBuffer = 1;
    m_BackBufferColor.isColor = 1;
    m_BackBufferColor.format = 8;
    m_BackBufferDepth.format = 92;
    // The setup stores the addresses of the two member surfaces, so it must be built before it is
    // copied below, and those pointers are good only while this object stays where it is.
    RebuildBackBufferSetup();
    m_Current = m_BackBufferSetup;
    m_Pending = m_BackBufferSetup;
    std::memset(m_LoadActions, 0, sizeof(m_LoadActions));
    std::memset(m_StoreActions, 0, sizeof(m_StoreActions));
}

FrameBufferGLES::~FrameBufferGLES()
{
    m_Blit.Release();
}

BlitProgramGLES& FrameBufferGLES::GetBlitResources()
{
    ForgetClearedStencil(); // its draws may run with any stencil state
    m_Blit.Prepare(true, false);
    return m_Blit;
}

void FrameBufferGLES::RebuildBackBufferSetup()
{
    InitRenderTargetSetup(m_BackBufferSetup, &m_BackBufferColor, &m_BackBufferDepth);
}

// Attaches one mip level of a texture, choosing the GL call by the surface's dimension. It works
// on the framebuffer bound to `target`, so GetOrCreate binds the new one first.
void FrameBufferGLES::AttachTexture(uint32_t target, uint32_t attachment, RenderSurfaceBase* surface, uint32_t name,
                                    uint32_t textureTarget, int mipCount, const RenderTargetSetup& setup)
{
    int level = setup.mipLevel;
    if (level != 0 && !GetGLESCaps().hasRenderToMipmap)
    {
        KORVA_WARNING("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    // Keeps the level inside the mip chain: with 5 mips a request for 7 becomes 4. A mip count of
    // 0 gives level 0.
    level = std::min(level, std::max(mipCount - 1, 0));
    switch (surface->dimension)
    {
    case 4: // cube
        // Slice -1 attaches the whole cube as a layered target, if the entry point exists.
        // Otherwise one face is attached; the six face enums are consecutive, so adding the face
        // index selects it.
        if (setup.depthSlice == -1 && m_Api.gl.glFramebufferTexture != nullptr)
            m_Api.gl.glFramebufferTexture(target, attachment, name, level);
        else
        {
            const int face = std::clamp(setup.cubeFace, 0, 5);
            m_Api.gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<uint32_t>(face),
                                            name, level);
        }
        break;
    case 3:
    case 5:
    case 6:
        // Without glFramebufferTexture a request for all layers falls back to layer 0, because -1
        // is raised to 0.
        if (setup.depthSlice == -1 && m_Api.gl.glFramebufferTexture != nullptr)
            m_Api.gl.glFramebufferTexture(target, attachment, name, level);
        else
            m_Api.gl.glFramebufferTextureLayer(target, attachment, name, level, std::max(setup.depthSlice, 0));
        break;
    default:
        // A multisampled texture is attached as one (it has a single level).
        m_Api.gl.glFramebufferTexture2D(target, attachment,
                                        textureTarget == GL_TEXTURE_2D_MULTISAMPLE ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D,
                                        name, level);
        break;
    }
}

// Returns the cached framebuffer for the setup or builds one, leaving the previous binding in
// place. The back buffer is found only because RegisterFramebuffer entered it, so SetBackBuffer or
// RegisterExternalFramebuffer has to run before the back buffer is looked up here.
GLContextObject FrameBufferGLES::GetOrCreate(const RenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = MakeFramebufferKey(setup);
    auto found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->second;
    const GLESCaps& caps = GetGLESCaps();
    const uint32_t target = caps.drawFramebufferTarget != 0 ? caps.drawFramebufferTarget : GL_FRAMEBUFFER;
    GLContextObject framebuffer = m_Api.CreateFramebuffer();
    const GLContextObject previous = m_Api.GetFramebufferBinding(0);
    m_Api.BindFramebuffer(0, framebuffer);
    // Takes the count from the key, not the setup, so that a lone colour target without storage
    // gives zero attachments here too.
    const int count = static_cast<int>(key.colorCount);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = setup.color[i];
        if (surface == nullptr || (surface->flags & kSurfaceNoStorage) != 0)
            continue;
        const TextureGLES* texture = surface->textureID.m_ID != 0 ? FindTextureRecord(surface->textureID) : nullptr;
        // A surface with no usable texture record, or with format 0, is attached through its
        // renderbuffer instead.
        if (texture != nullptr && texture->name != 0 && AsGLES(surface)->format != 0)
            AttachTexture(target, GL_COLOR_ATTACHMENT0 + static_cast<uint32_t>(i), surface, texture->name, texture->target,
                          texture->mipCount, setup);
        else
            m_Api.gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + static_cast<uint32_t>(i), GL_RENDERBUFFER,
                                               AsGLES(surface)->renderBuffer);
    }
    if (RenderSurfaceBase* depth = setup.depth; depth != nullptr && (depth->flags & kSurfaceNoStorage) == 0)
    {
        const RenderSurfaceGLES* gles = AsGLES(depth);
        const bool stencil = SurfaceHasStencil(depth);
        const TextureGLES* texture = depth->textureID.m_ID != 0 ? FindTextureRecord(depth->textureID) : nullptr;
        if (texture != nullptr && texture->name != 0)
        {
            AttachTexture(target, GL_DEPTH_ATTACHMENT, depth, texture->name, texture->target, texture->mipCount, setup);
            // Attaching texture 0 detaches stencil. Otherwise a separate stencil renderbuffer is
            // preferred, and without one the depth texture itself is attached a second time as
            // stencil.
            if (!stencil || caps.noDepthCubemap)
                m_Api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            else if (gles->stencilRenderBuffer != 0)
                m_Api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, gles->stencilRenderBuffer);
            else
                AttachTexture(target, GL_STENCIL_ATTACHMENT, depth, texture->name, texture->target, texture->mipCount, setup);
        }
        else
        {
            m_Api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gles->renderBuffer);
            // Without a separate stencil buffer the depth renderbuffer serves both attachments.
            // Name 0 leaves stencil detached.
            const uint32_t stencilBuffer = !stencil                         ? 0u
                                           : gles->stencilRenderBuffer != 0 ? gles->stencilRenderBuffer
                                                                            : gles->renderBuffer;
            m_Api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilBuffer);
        }
    }
    if (count > 0 && caps.hasDrawBuffers)
    {
        uint32_t buffers[kMaxColorRenderTargets];
        // GL ES requires entry i to be either attachment i or GL_NONE, so gaps are kept: targets
        // A, null, C give attachment 0, none, attachment 2.
        for (int i = 0; i < count; ++i)
            buffers[i] = (setup.color[i] == nullptr || (setup.color[i]->flags & kSurfaceNoStorage) != 0)
                             ? GL_NONE
                             : GL_COLOR_ATTACHMENT0 + static_cast<uint32_t>(i);
        m_Api.DrawBuffers(count, buffers);
    }
    else if (count == 0 && caps.noES2CompatibilityWorkaround)
    {
        // A new framebuffer object draws to colour attachment 0 by default. With no colour
        // attached, the workaround names GL_NONE instead.
        const uint32_t none = GL_NONE;
        m_Api.DrawBuffers(1, &none);
    }
    // Creation can happen while another target is in use, so the binding saved above is put back.
    m_Api.BindFramebuffer(0, previous);
    m_Cache.emplace(key, framebuffer);
    return framebuffer;
}

GLContextObject FrameBufferGLES::GetOrCreateForSurface(RenderSurfaceBase* color, int mipLevel)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    setup.mipLevel = mipLevel;
    return GetOrCreate(setup);
}

GLContextObject FrameBufferGLES::GetOrCreateForDepth(RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, nullptr, depth);
    return GetOrCreate(setup);
}

// Records the next target without binding it; Prepare or Revalidate does the switch. The viewport
// and scissor are reset to the full target, so callers set their own rectangles after this call.
void FrameBufferGLES::SetPendingTarget(const RenderTargetSetup& setup)
{
    // Must run first, while the old framebuffer is still bound and m_Current and m_StoreActions
    // still describe it.
    DiscardStoresOfCurrent();
    m_Pending = setup;
    m_PendingChanged = true;
    m_PendingValid = true;
    // The first colour target decides the size, or depth when there is no colour. If that surface
    // is null the wanted rectangles stay as they were.
    if (const RenderSurfaceBase* first = setup.colorCount > 0 ? setup.color[0] : setup.depth)
        m_WantedViewport = m_WantedScissor = RectInt{0, 0, first->width, first->height};
    m_PendingFramebuffer = GetOrCreate(m_Pending);
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_LoadActions[i] = setup.colorLoadAction[i];
    // The slot after the colour targets holds the depth action, in both the load and the store
    // array.
    m_LoadActions[kMaxColorRenderTargets] = setup.depthLoadAction;
}

// Binds the pending target or the default framebuffer and makes it current. m_PendingChanged is
// left alone, so Prepare still handles load actions after a switch made by Revalidate.
void FrameBufferGLES::MakeCurrent(bool backBuffer)
{
    if (backBuffer)
    {
        m_Current = m_BackBufferSetup;
        m_CurrentFramebuffer = m_DefaultFramebuffer;
    }
    else
    {
        m_Current = m_Pending;
        m_CurrentFramebuffer = m_PendingFramebuffer;
    }
    m_CurrentValid = true;
    m_Api.BindFramebuffer(0, m_CurrentFramebuffer);
    // Rectangles set while the switch was pending were only recorded; they reach GL here, once the
    // new framebuffer is bound.
    ApplyViewportAndScissor();
}

void FrameBufferGLES::ApplyViewportAndScissor()
{
    // The last values sent to GL are remembered and equal ones are not sent again. Invalidate
    // resets them when they can no longer be relied on.
    if (!(m_WantedViewport == m_GLViewport))
    {
        m_GLViewport = m_WantedViewport;
        m_Api.gl.glViewport(m_GLViewport.x, m_GLViewport.y, m_GLViewport.width, m_GLViewport.height);
    }
    if (!(m_WantedScissor == m_GLScissor))
    {
        m_GLScissor = m_WantedScissor;
        m_Api.gl.glScissor(m_GLScissor.x, m_GLScissor.y, m_GLScissor.width, m_GLScissor.height);
    }
}

// While a target change is pending the rectangle is only stored, since the old framebuffer is
// still bound; MakeCurrent sends it later. SetScissor works the same way.
void FrameBufferGLES::SetViewport(const RectInt& rect)
{
    m_WantedViewport = rect;
    if (!m_PendingChanged && !(m_WantedViewport == m_GLViewport))
    {
        m_GLViewport = rect;
        m_Api.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
    }
}

void FrameBufferGLES::SetScissor(const RectInt& rect)
{
    m_WantedScissor = rect;
    if (!m_PendingChanged && !(m_WantedScissor == m_GLScissor))
    {
        m_GLScissor = rect;
        m_Api.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
    }
}

// Carries out a recorded target change: it binds the target, takes over its store actions,
// generates mips for the earlier targets and applies don't-care loads. It returns at once when
// nothing is pending. `covered` says that the caller's own clear is about to overwrite everything,
// which makes the substitute clear below unnecessary.
void FrameBufferGLES::Prepare(bool covered)
{
    if (!m_PendingChanged)
        return;
    bool dontCare[kMaxColorRenderTargets] = {};
    int dontCareCount = 0;
    const int colorCount = std::min<int>(m_Pending.colorCount, kMaxColorRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        if (m_LoadActions[i] == kSurfaceDontCareLoad)
        {
            dontCare[i] = true;
            ++dontCareCount;
        }
    const bool depthDontCare = m_LoadActions[kMaxColorRenderTargets] == kSurfaceDontCareLoad;
    MakeCurrent(false);
    // Store actions are taken over only now, because until the switch DiscardStoresOfCurrent needs
    // those of the previous target.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_StoreActions[i] = m_Current.colorStoreAction[i];
    m_StoreActions[kMaxColorRenderTargets] = m_Current.depthStoreAction;
    // The queue still holds the previous targets, which are finished now that another framebuffer
    // is bound. The new target's surfaces are queued afterwards, so their mips wait for the next
    // switch, when they have been drawn.
    GeneratePendingMips();
    // Both bits of 0x82 must be set; a surface with only 0x80 or only 0x02 is not queued.
    for (int i = 0; i < std::min<int>(m_Current.colorCount, kMaxColorRenderTargets); ++i)
        if (RenderSurfaceBase* surface = m_Current.color[i]; surface != nullptr && (surface->flags & 0x82) == 0x82)
            m_MipQueue.push_back(surface);
    const GLESCaps& caps = GetGLESCaps();
    if (caps.hasInvalidateFramebuffer)
        InvalidateAttachments(dontCare, depthDontCare, caps.separateStencilInvalidate);
    else if (caps.invalidateDisabled && !covered)
    {
        // True when every colour target is don't care, and also when there are none (0 == 0),
        // which lets a depth-only target be cleared. A mixed set cannot use this path, because a
        // colour clear would also wipe the targets to be kept.
        if (dontCareCount == colorCount)
        {
            // Invalidation is off on this platform: a target whose contents are all don't care is cleared fully.
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            // The counts match here, so the first target's flag stands for all of them.
            const bool clearColor = colorCount > 0 && dontCare[0];
            if (clearColor || depthDontCare)
                LowLevelClear(clearColor && m_Current.color[0] != nullptr && (m_Current.color[0]->flags & kSurfaceNoStorage) == 0,
                              depthDontCare && m_Current.depth != nullptr && (m_Current.depth->flags & kSurfaceNoStorage) == 0,
                              depthDontCare && SurfaceHasStencil(m_Current.depth) &&
                                  (m_Current.depth->flags & kSurfaceNoStorage) == 0,
                              black, 1.0f, 0);
        }
        else
            InvalidateAttachments(dontCare, depthDontCare, caps.separateStencilInvalidate);
    }
    m_PendingChanged = false;
}

// Tells GL that the chosen attachments of the bound framebuffer may lose their contents. The names
// come from m_Current and m_CurrentFramebuffer, so these must match the binding. A null colour
// mask selects no colours.
void FrameBufferGLES::InvalidateAttachments(const bool colorMask[kMaxColorRenderTargets], bool depth, bool separateStencil)
{
    const GLESCaps& caps = GetGLESCaps();
    if (!caps.hasDiscardOrInvalidate || m_Api.gl.glInvalidateFramebuffer == nullptr)
        return;
    // Two entries beyond the colour targets leave room for depth and stencil.
    uint32_t list[kMaxColorRenderTargets + 2];
    int count = 0;
    // GL names the buffers of framebuffer 0 GL_COLOR, GL_DEPTH and GL_STENCIL, and those of other
    // framebuffers by attachment point. A registered back buffer with a nonzero name therefore
    // uses attachment names.
    const bool defaultFramebuffer = m_CurrentFramebuffer.name == 0;
    const int colorCount = std::min<int>(m_Current.colorCount, kMaxColorRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        if (colorMask != nullptr && colorMask[i])
            list[count++] = defaultFramebuffer ? GL_COLOR : GL_COLOR_ATTACHMENT0 + static_cast<uint32_t>(i);
    const bool invalidateDepth = defaultFramebuffer ? (m_Current.depth != nullptr && depth) : depth;
    if (invalidateDepth)
    {
        // Stencil is invalidated together with depth, so an earlier stencil clear can no longer be
        // assumed to hold.
        ForgetClearedStencil();
        list[count++] = defaultFramebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        const uint32_t stencil = defaultFramebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
        // When asked for, stencil goes out in a call of its own and the shared list then carries
        // only colours and depth.
        if (separateStencil)
            m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencil);
        else
            list[count++] = stencil;
    }
    if (count > 0)
        m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

// Applies don't-care store actions to the target being left. Null surfaces are skipped, and if
// nothing qualifies GL is not called.
void FrameBufferGLES::DiscardStoresOfCurrent()
{
    bool mask[kMaxColorRenderTargets] = {};
    bool any = false;
    const int colorCount = std::min<int>(m_Current.colorCount, kMaxColorRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        if (m_Current.color[i] != nullptr && m_StoreActions[i] == kSurfaceDontCareStore)
            any = mask[i] = true;
    const bool depth = m_Current.depth != nullptr && m_StoreActions[kMaxColorRenderTargets] == kSurfaceDontCareStore;
    if (!any && !depth)
        return;
    InvalidateAttachments(mask, depth, GetGLESCaps().separateStencilInvalidate);
}

void FrameBufferGLES::BeginFrame()
{
    SetPendingTarget(m_BackBufferSetup);
    // Must follow SetPendingTarget, which has just copied the setup's own load actions. The loop
    // runs one past the colour targets to include depth, so the frame starts without loading old
    // contents.
    for (int i = 0; i <= kMaxColorRenderTargets; ++i)
        m_LoadActions[i] = kSurfaceDontCareLoad;
}

void FrameBufferGLES::EndOfFrameDiscard(bool separateStencil)
{
    if (!GetGLESCaps().hasDiscardOrInvalidate)
        return;
    const GLContextObject& bound = m_Api.GetFramebufferBinding(0);
    // Continues only when the default framebuffer is bound. Two objects with name 0 are accepted
    // as a match even if they otherwise compare unequal.
    if (!(bound == m_DefaultFramebuffer) && !(bound.name == 0 && m_DefaultFramebuffer.name == 0))
        return;
    // The null mask keeps colour, which holds the finished image; only depth and stencil are
    // dropped.
    InvalidateAttachments(nullptr, true, separateStencil);
}

// Makes the next Prepare apply the target again after GL state may have changed outside this
// class. Load actions become load, so rebinding the target does not discard what was already drawn
// to it.
void FrameBufferGLES::Invalidate()
{
    ForgetClearedStencil();
    m_PendingChanged = true;
    const int colorCount = std::min<int>(m_Pending.colorCount, kMaxColorRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        m_LoadActions[i] = kSurfaceLoad;
    if (m_Pending.depth != nullptr)
        m_LoadActions[kMaxColorRenderTargets] = kSurfaceLoad;
    m_CurrentFramebuffer = m_Api.GetFramebufferBinding(0);
    // Resetting the remembered rectangles makes a differing wanted rectangle go to GL again.
    m_GLViewport = RectInt{};
    m_GLScissor = RectInt{};
}

void FrameBufferGLES::RegisterFramebuffer(const RenderTargetSetup& setup, uint32_t framebuffer, void* context)
{
    // An existing entry for the same key is replaced; the framebuffer it named is not deleted
    // here.
    m_Cache[MakeFramebufferKey(setup)] = GLContextObject{framebuffer, context};
}

void FrameBufferGLES::RegisterExternalFramebuffer(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth,
                                                  uint32_t framebuffer, void* context)
{
    ForgetClearedStencil();
    std::memcpy(static_cast<void*>(&m_BackBufferColor), &color, sizeof(RenderSurfaceGLES));
    std::memcpy(static_cast<void*>(&m_BackBufferDepth), &depth, sizeof(RenderSurfaceGLES));
    // The copied surfaces carry the caller's own flags, so the back-buffer and colour marks are
    // set again after the copy.
    m_BackBufferColor.isBackBuffer = m_BackBufferDepth.isBackBuffer = 1;
    m_BackBufferColor.isColor = 1;
    m_BackBufferDepth.isColor = 0;
    RebuildBackBufferSetup();
    m_DefaultFramebuffer = GLContextObject{framebuffer, context};
    // The key is derived from the rebuilt setup, so the surfaces must be copied first. Later
    // lookups of the back buffer then find this framebuffer instead of creating one.
    RegisterFramebuffer(m_BackBufferSetup, framebuffer, context);
    m_Pending = m_BackBufferSetup;
    m_PendingFramebuffer = m_DefaultFramebuffer;
    m_WantedViewport = m_WantedScissor = RectInt{0, 0, color.width, color.height};
    // Nothing is bound here; the next Prepare makes the switch.
    m_PendingChanged = true;
    m_PendingValid = true;
}

namespace
{
// Closes the gap that a removed colour target leaves: A, B, C without B becomes A, C with count 2,
// and the third slot is nulled. Returns whether the surface was found as colour or depth.
bool RemoveFromSetup(RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    bool removed = false;
    int32_t kept = 0;
    for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (setup.color[i] == surface)
        {
            removed = true;
            continue;
        }
        setup.color[kept++] = setup.color[i];
    }
    for (int32_t i = kept; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        setup.color[i] = nullptr;
    setup.colorCount = kept;
    if (setup.depth == surface)
    {
        setup.depth = nullptr;
        removed = true;
    }
    return removed;
}

bool Contains(const std::vector<uint32_t>& names, uint32_t name)
{
    // Name 0 means no object, so it never matches.
    return name != 0 && std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

// Handles a destroyed surface without any GL call, unlike OnSurfaceDestroyed. It takes the surface
// out of both setups and the mip queue, and remembers its names so that SetBackBuffer can delete
// the framebuffers that use it.
void FrameBufferGLES::ForgetSurface(RenderSurfaceBase* surface)
{
    ForgetClearedStencil();
    if (surface == nullptr)
        return;
    if (RemoveFromSetup(m_Pending, surface))
        m_PendingValid = false;
    if (RemoveFromSetup(m_Current, surface))
        m_CurrentValid = false;
    m_MipQueue.erase(std::remove(m_MipQueue.begin(), m_MipQueue.end(), surface), m_MipQueue.end());
    // Ids are kept instead of the pointer, since the surface may be gone by the time SetBackBuffer
    // compares them with the cache keys.
    if (surface->textureID.m_ID != 0)
        m_ForgottenTextures.push_back(surface->textureID.m_ID);
    const RenderSurfaceGLES* gles = AsGLES(surface);
    if (gles->renderBuffer != 0)
        m_ForgottenRenderBuffers.push_back(gles->renderBuffer);
    if (gles->stencilRenderBuffer != 0)
        m_ForgottenRenderBuffers.push_back(gles->stencilRenderBuffer);
}

// Makes the default framebuffer the pending target, after first removing the framebuffers left
// over from ForgetSurface. The returned surfaces are members of this object and live only as long
// as it does.
void FrameBufferGLES::SetBackBuffer(RenderSurfaceBase** outColor, RenderSurfaceBase** outDepth)
{
    ForgetClearedStencil();
    // Framebuffers of surfaces destroyed while another context was current are deleted now that this one is.
    if (!m_ForgottenTextures.empty() || !m_ForgottenRenderBuffers.empty())
    {
        for (auto entry = m_Cache.begin(); entry != m_Cache.end();)
        {
            const FramebufferKeyGLES& key = entry->first;
            bool refers = false;
            for (uint32_t i = 0; i < key.colorCount; ++i)
                refers = refers || Contains(m_ForgottenTextures, key.colorTextures[i]) ||
                         Contains(m_ForgottenRenderBuffers, key.colorRenderBuffers[i]);
            refers = refers || (key.hasDepth != 0 && (Contains(m_ForgottenTextures, key.depthTexture) ||
                                                      Contains(m_ForgottenRenderBuffers, key.depthRenderBuffer) ||
                                                      Contains(m_ForgottenRenderBuffers, key.stencilRenderBuffer)));
            // The default framebuffer is kept even if its key matches a forgotten name.
            if (!refers || entry->second == m_DefaultFramebuffer)
            {
                ++entry;
                continue;
            }
            GLContextObject framebuffer = entry->second;
            m_Api.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
            // Erasing ends the life of the key reference, so the framebuffer was copied out first;
            // the loop goes on from the iterator that erase returns.
            entry = m_Cache.erase(entry);
        }
        // GL can hand out a deleted renderbuffer name again, so a stale entry could later match a
        // framebuffer of a new surface.
        m_ForgottenTextures.clear();
        m_ForgottenRenderBuffers.clear();
    }
    RebuildBackBufferSetup();
    RegisterFramebuffer(m_BackBufferSetup, m_DefaultFramebuffer.name, m_DefaultFramebuffer.context);
    m_Pending = m_BackBufferSetup;
    m_PendingFramebuffer = m_DefaultFramebuffer;
    m_PendingValid = true;
    // Invalidate comes first because Revalidate may bind at once, and the viewport and scissor are
    // then compared with the reset values.
    Invalidate();
    Revalidate();
    if (outColor != nullptr)
        *outColor = &m_BackBufferColor;
    if (outDepth != nullptr)
        *outDepth = &m_BackBufferDepth;
}

// Deletes every cached framebuffer that uses the surface straight away, so the owning context must
// be current. The surface must not be null, as its ids are read here.
void FrameBufferGLES::OnSurfaceDestroyed(RenderSurfaceBase* surface)
{
    ForgetClearedStencil();
    if (m_ResolveFramebuffer.name != 0xFFFFFFFFu)
        m_Api.DeleteFramebuffer(m_ResolveFramebuffer, m_DefaultFramebuffer);
    m_MipQueue.erase(std::remove(m_MipQueue.begin(), m_MipQueue.end(), surface), m_MipQueue.end());
    // A copy of the binding is taken before the loop, since deleting framebuffers may change what
    // is bound.
    const GLContextObject bound = m_Api.GetFramebufferBinding(0);
    bool boundDeleted = false;
    const uint32_t id = surface->textureID.m_ID;
    const RenderSurfaceGLES* gles = AsGLES(surface);
    for (auto entry = m_Cache.begin(); entry != m_Cache.end();)
    {
        const FramebufferKeyGLES& key = entry->first;
        bool refers = false;
        // Ids of 0 are excluded on purpose: a surface without a texture would otherwise match each
        // key whose texture slot is empty.
        for (uint32_t i = 0; i < key.colorCount; ++i)
            refers = refers || (id != 0 && key.colorTextures[i] == id) ||
                     (gles->renderBuffer != 0 && key.colorRenderBuffers[i] == gles->renderBuffer);
        refers = refers || (key.hasDepth != 0 &&
                            ((id != 0 && key.depthTexture == id) ||
                             (gles->renderBuffer != 0 && key.depthRenderBuffer == gles->renderBuffer) ||
                             (gles->stencilRenderBuffer != 0 && key.stencilRenderBuffer == gles->stencilRenderBuffer)));
        if (!refers || entry->second == m_DefaultFramebuffer)
        {
            ++entry;
            continue;
        }
        GLContextObject framebuffer = entry->second;
        if (framebuffer == bound)
            boundDeleted = true;
        m_Api.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
        entry = m_Cache.erase(entry);
    }
    // The earlier binding is restored only if it survived. Otherwise the binding that
    // DeleteFramebuffer left is kept and read back below.
    if (!boundDeleted)
        m_Api.BindFramebuffer(0, bound);
    m_CurrentFramebuffer = m_Api.GetFramebufferBinding(0);
    // The setups still hold the raw pointer, so any that mention the surface are marked invalid
    // and Revalidate replaces them before they are used again.
    m_PendingValid = !SetupRefersTo(m_Pending, surface);
    m_CurrentValid = !SetupRefersTo(m_Current, surface);
    if (!m_PendingValid)
        KORVA_ERROR("RenderTexture warning: Destroying active render texture. Switching to main context.");
    Revalidate();
}

// Uses the stored surface pointers directly, which is why both destruction paths remove a surface
// from the queue.
void FrameBufferGLES::GeneratePendingMips()
{
    for (RenderSurfaceBase* surface : m_MipQueue)
        m_Device.GenerateMips(surface->textureID);
    m_MipQueue.clear();
}

// Replaces setups that lost a surface. If only the current one is invalid, the pending target is
// bound at once; if both are, the back buffer becomes current and pending. If only the pending one
// is invalid, the back buffer becomes pending and the bind waits for Prepare.
void FrameBufferGLES::Revalidate()
{
    if (!m_CurrentValid)
    {
        if (m_PendingValid)
            MakeCurrent(false);
        else
        {
            MakeCurrent(true);
            m_Pending = m_BackBufferSetup;
            m_PendingFramebuffer = m_DefaultFramebuffer;
            m_PendingValid = true;
        }
    }
    else if (!m_PendingValid)
    {
        m_Pending = m_BackBufferSetup;
        m_PendingFramebuffer = m_DefaultFramebuffer;
        m_PendingValid = true;
        m_PendingChanged = true;
    }
}

void FrameBufferGLES::ClearCache()
{
    ForgetClearedStencil();
    // Drops the entries without deleting any framebuffer in GL. The default framebuffer's entry
    // goes too, so it has to be registered again before the back buffer is looked up.
    m_Cache.clear();
    m_Blit.Release();
}

void FrameBufferGLES::LowLevelClear(bool color, bool depth, bool stencil, const float colorValue[4], float depthValue,
                                    int stencilValue)
{
    uint32_t mask = 0;
    if (stencil)
        ForgetClearedStencil();
    // glClear obeys the current GL state, such as the write masks, so the clear states are bound
    // before it runs.
    m_Device.BindClearStates(color, depth, stencil);
    if (color)
        mask |= GL_COLOR_BUFFER_BIT;
    if (depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (stencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    m_Api.Clear(mask, colorValue, false, stencilValue, depthValue);
}

// Clears the wanted parts of the target, first carrying out any pending switch. Parts without a
// surface or without storage are dropped from the request.
void FrameBufferGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    bool covered = false;
    // Worked out before Prepare, which resets m_PendingChanged. It finds out whether this clear
    // replaces the one Prepare would otherwise make, so that the target is not cleared twice.
    if (GetGLESCaps().invalidateDisabled && m_PendingChanged)
    {
        const RenderSurfaceBase* first = m_Pending.colorCount > 0 ? m_Pending.color[0] : nullptr;
        // The viewport must match the first colour target exactly: 960x1080 on a 1920x1080 target
        // does not count. Without a colour target the result is false, so Prepare makes its own
        // decision.
        const bool fullViewport = first != nullptr && m_WantedViewport == (RectInt{0, 0, first->width, first->height});
        const bool colorSide = (flags & kGfxClearColor) != 0 || (first != nullptr && (first->flags & kSurfaceNoStorage) != 0);
        const RenderSurfaceBase* depthSurface = m_Pending.depth;
        bool depthSide = true;
        // Depth with stencil is covered only when both are cleared. A missing depth surface, or
        // one without storage, needs nothing.
        if (depthSurface != nullptr && (depthSurface->flags & kSurfaceNoStorage) == 0)
            depthSide = (flags & kGfxClearDepth) != 0 && (!SurfaceHasStencil(depthSurface) || (flags & kGfxClearStencil) != 0);
        covered = fullViewport && colorSide && depthSide;
    }
    Prepare(covered);
    // Read again from m_Current, because Prepare may just have switched targets.
    const RenderSurfaceBase* first = m_Current.colorCount > 0 ? m_Current.color[0] : nullptr;
    const RenderSurfaceBase* depthSurface = m_Current.depth;
    const bool clearColor = (flags & kGfxClearColor) != 0 && first != nullptr && (first->flags & kSurfaceNoStorage) == 0;
    const bool clearDepth =
        (flags & kGfxClearDepth) != 0 && depthSurface != nullptr && (depthSurface->flags & kSurfaceNoStorage) == 0;
    bool clearStencil = (flags & kGfxClearStencil) != 0 && depthSurface != nullptr &&
                        (depthSurface->flags & kSurfaceNoStorage) == 0 && SurfaceHasStencil(depthSurface);
    // Only the low 8 bits are compared and remembered, so 261 and 5 count as the same value.
    const int stencilValue = stencil & 0xFF;
    // The same surface already holds this stencil value from an earlier full clear, so the repeat
    // is skipped. This depends on ForgetClearedStencil being called wherever the stencil contents
    // may change.
    if (clearStencil && depthSurface == m_ClearedStencilSurface && stencilValue == m_ClearedStencilValue)
        clearStencil = false;
    LowLevelClear(clearColor, clearDepth, clearStencil, color, depth, stencil);
    // A clear under an enabled scissor may reach only part of the surface, so it is not
    // remembered. Recording comes after LowLevelClear, which forgets the earlier record when it
    // clears stencil.
    if (clearStencil && !m_Device.IsScissorEnabled())
    {
        m_ClearedStencilSurface = depthSurface;
        m_ClearedStencilValue = stencilValue;
    }
}

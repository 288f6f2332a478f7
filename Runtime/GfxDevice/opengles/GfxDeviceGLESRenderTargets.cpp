// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: clears, render targets, render surfaces and their storage, and resolves.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

// ---------------------------------------------------------------------------------------------------------------
// Render surfaces and targets.

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    const float values[4] = {color.r, color.g, color.b, color.a};
    GetFrameBuffer().Clear(clearFlags, values, depth, static_cast<int>(stencil));
}

// Records the targets as pending instead of binding them here. A setup whose framebuffer key
// equals the pending one is dropped and not counted as a change, unless bit 0x10 of its flags is
// set, which also runs Prepare at once.
void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    if (MakeFramebufferKey(setup) == MakeFramebufferKey(frameBuffer.GetPendingSetup()) && (setup.flags & 0x10) == 0)
        return;
    ++m_Stats.m_Frame.renderTargetChanges;
    frameBuffer.SetPendingTarget(setup);
    if ((setup.flags & 0x10) != 0)
        frameBuffer.Prepare(false);
}

// Marks the contents as not worth loading or storing. The load action sits on the surface itself,
// while the store actions belong to the framebuffer, so they are touched just for slots where this
// surface is bound.
void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kSurfaceDontCareLoad;
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    // With a target change pending, the current setup is about to be replaced, so its store
    // actions are left alone.
    if (frameBuffer.IsPendingChanged())
        return;
    const RenderTargetSetup& current = frameBuffer.GetCurrentSetup();
    // A surface bound in several colour slots gets each of them marked. The second test keeps the
    // index inside the colour array whatever colorCount says.
    for (int i = 0; i < current.colorCount && i < kMaxColorRenderTargets; ++i)
        if (surface->isColor != 0 && current.color[i] == surface)
            frameBuffer.GetStoreActions()[i] = kSurfaceDontCareStore;
    // The store action for depth sits right behind the colour slots, at index
    // kMaxColorRenderTargets.
    if (surface->isColor == 0 && frameBuffer.GetPendingSetup().depth == surface)
        frameBuffer.GetStoreActions()[kMaxColorRenderTargets] = kSurfaceDontCareStore;
}

// Reads the pending setup, so a target that was just set is returned even before it is bound in
// GL. An index outside 0 to kMaxColorRenderTargets - 1 gives null; the index is not compared with
// colorCount.
RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetup& pending = m_ContextManager->GetCurrentFrameBuffer().GetPendingSetup();
    return index >= 0 && index < kMaxColorRenderTargets ? pending.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return m_ContextManager->GetCurrentFrameBuffer().GetPendingSetup().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return m_ContextManager->GetCurrentFrameBuffer().GetPendingSetup().colorCount;
}

size_t GfxDeviceGLES::GetRenderSurfaceStructSize(bool color) const
{
    (void)color;
    // Colour and depth surfaces share one struct, hence the ignored argument. It must be the size
    // of the GLES type, not of the base, because creation and destruction reach the GLES members
    // through AsGLES.
    return sizeof(RenderSurfaceGLES);
}

namespace
{
// A surface of no pixels is refused by name rather than made 1x1 behind its owner's back.
bool IsRenderSurfaceSizeGLES(const RenderSurfaceBase& surface)
{
    if (surface.width >= 1 && surface.height >= 1)
        return true;
    KORVA_ERROR("OpenGL ES: cannot create a render surface of %dx%d: each side must be at least 1", surface.width,
                surface.height);
    return false;
}
} // namespace

namespace
{
// Surface flag of a multisampled surface that shaders sample as a multisampled texture (no resolve).
constexpr uint32_t kSurfaceMultisampledTexture = 0x4000;
} // namespace

// Storage takes one of three forms: a multisampled texture, a plain texture, or a render buffer
// when the surface has no TextureID. A return of true does not prove that storage exists, since a
// surface flagged kSurfaceCreateFailed succeeds without it.
bool GfxDeviceGLES::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    // The render texture has already resolved its format (and its sRGB form) to a graphics format.
    RenderSurfaceGLES* gles = AsGLES(surface);
    gles->format = format;
    // The colour surface of a depth-only render texture stands in for the missing target: no storage, so a pass
    // into it writes depth alone.
    if ((surface->flags & kSurfaceCreateFailed) != 0)
        return true;
    const GLFormatGLES gl = GetGLFormatGLES(format);
    // An internal format of 0 means GL cannot store this graphics format here, so creation stops
    // before a GL object is made.
    if (gl.internalFormat == 0)
    {
        KORVA_ERROR("OpenGL ES: cannot create a render surface of graphics format %u: the device has no GL format for it",
                    format);
        return false;
    }
    if (!IsRenderSurfaceSizeGLES(*surface))
        return false;
    const int width = surface->width;
    const int height = surface->height;
    if (surface->textureID.m_ID != 0)
    {
        // The record is looked up by TextureID, so sampling through that ID and rendering into the
        // surface reach the same GL texture.
        TextureGLES* texture = FindOrAddTextureRecord(surface->textureID);
        if (texture == nullptr)
            return false;
        // Tested before the plain path because multisampled storage needs another GL target and
        // another allocation call, and has a single mip level.
        if (IsMultisampledTextureSurface(*surface))
            return CreateMultisampledTextureStorage(*texture, *surface, gl.internalFormat, format);
        texture->target = GetGLTextureTarget(surface->dimension);
        // Bit 0x2 of the flags asks for a full mip chain, counted from width and height; without
        // it there is one level.
        const int mips = (surface->flags & 0x2) != 0 ? CalculateMipMapCount(width, height) : 1;
        // Null data of size 0 asks for storage with no pixels to upload. A surface depth of 0
        // counts as one slice.
        return UploadTextureFullGLES(*texture, nullptr, 0, width, height, std::max(surface->depth, 1), format, mips, 0);
    }
    return CreateRenderBufferStorage(*gles, gl.internalFormat, width, height, surface->samples);
}

// Takes the same path as colour surfaces, except that depthFormat is first mapped to a graphics
// format, a plain depth texture gets one slice and one mip, and a mapped format of 0 succeeds
// without storage.
bool GfxDeviceGLES::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    GetFrameBuffer().ForgetClearedStencil(); // new storage, perhaps at a surface address that held a cleared one
    RenderSurfaceGLES* gles = AsGLES(surface);
    const GraphicsFormat format = GetDepthStencilFormat(depthFormat);
    gles->format = format;
    if (format == 0)
        return true; // no depth buffer asked for
    const GLFormatGLES gl = GetGLFormatGLES(format);
    if (gl.internalFormat == 0)
    {
        KORVA_ERROR("OpenGL ES: cannot create a depth surface of depth format %d: the device has no GL format for it",
                    depthFormat);
        return false;
    }
    if (!IsRenderSurfaceSizeGLES(*surface))
        return false;
    const int width = surface->width;
    const int height = surface->height;
    if (surface->textureID.m_ID != 0)
    {
        TextureGLES* texture = FindOrAddTextureRecord(surface->textureID);
        if (texture == nullptr)
            return false;
        if (IsMultisampledTextureSurface(*surface))
            return CreateMultisampledTextureStorage(*texture, *surface, gl.internalFormat, format);
        texture->target = GetGLTextureTarget(surface->dimension);
        return UploadTextureFullGLES(*texture, nullptr, 0, width, height, 1, format, 1, 0);
    }
    return CreateRenderBufferStorage(*gles, gl.internalFormat, width, height, surface->samples);
}

// All of these must hold, or the surface gets an ordinary texture instead. With samples at 1, for
// example, the flag alone changes nothing. The entry point is tested too, because
// CreateMultisampledTextureStorage calls it directly.
bool GfxDeviceGLES::IsMultisampledTextureSurface(const RenderSurfaceBase& surface) const
{
    return (surface.flags & kSurfaceMultisampledTexture) != 0 && surface.samples > 1 && surface.dimension == 2 &&
           GetGLESCaps().hasMultisampleTextures && m_Api.gl.glTexStorage2DMultisample != nullptr;
}

bool GfxDeviceGLES::CreateMultisampledTextureStorage(TextureGLES& texture, const RenderSurfaceBase& surface,
                                                     uint32_t internalFormat, GraphicsFormat format)
{
    const int limit = GetGraphicsCaps().maxRenderBufferSize;
    // The size is tested before the old texture is deleted, so a refused size leaves the record as
    // it was.
    if (surface.width > limit || surface.height > limit)
    {
        KORVA_ERROR("OpenGL ES: cannot create a render surface of %dx%d: larger than the device's maximum size (limit %d)",
                    surface.width, surface.height, limit);
        return false;
    }
    // GL keeps an error until it is read. Reporting older ones first stops the check after the
    // allocation from blaming this surface for them.
    ReportEarlierGLErrorsGLES();
    if (texture.name != 0 && texture.name != 0xFFFFFFFFu)
        m_Api.DeleteTexture(texture.name); // immutable storage: a new surface takes a new texture
    texture.name = m_Api.CreateTexture();
    texture.target = GL_TEXTURE_2D_MULTISAMPLE;
    // A request above the device limit is lowered without a message: 8 samples with a limit of 4
    // give 4.
    const int samples = std::min(surface.samples, GetGLESCaps().maxSamples);
    m_Api.BindTexture(0, texture.name, texture.target);
    // GL_TRUE asks for fixed sample locations. A framebuffer that mixes multisampled textures with
    // render buffers is complete only with this setting.
    m_Api.gl.glTexStorage2DMultisample(texture.target, samples, internalFormat, surface.width, surface.height, GL_TRUE);
    if (const uint32_t error = TakeGLErrorGLES())
    {
        KORVA_ERROR("OpenGL ES: storage of a render surface of %dx%d, %d samples failed (GL error 0x%04X)", surface.width,
                    surface.height, samples, error);
        m_Api.DeleteTexture(texture.name);
        // The whole record is reset so that the deleted name and old sizes do not linger. The
        // reset wipes the target too, so it is set again for the right kind of binding.
        texture = TextureGLES{};
        texture.target = GL_TEXTURE_2D_MULTISAMPLE;
        texture.createFailed = true; // samples as an empty texture
        return false;
    }
    texture.format = format;
    texture.width = surface.width;
    texture.height = surface.height;
    texture.depth = 1;
    texture.mipCount = 1;
    texture.createFailed = false;
    return true;
}

// Storage for a surface without a TextureID. On success the surface holds the render buffer name;
// when storage fails, the name is deleted and zeroed again.
bool GfxDeviceGLES::CreateRenderBufferStorage(RenderSurfaceGLES& surface, uint32_t internalFormat, int width, int height,
                                              int samples)
{
    const int limit = GetGraphicsCaps().maxRenderBufferSize;
    if (width > limit || height > limit)
    {
        KORVA_ERROR("OpenGL ES: cannot create a render surface of %dx%d: larger than the device's maximum size (limit %d)", width,
                    height, limit);
        return false;
    }
    ReportEarlierGLErrorsGLES();
    m_Api.gl.glGenRenderbuffers(1, &surface.renderBuffer);
    m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, surface.renderBuffer);
    // On a device without multisampled render buffers, a surface of several samples still
    // succeeds, with single-sampled storage.
    if (samples > 1 && GetGLESCaps().hasMultisampledRenderBuffer)
        m_Api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, std::min(samples, GetGLESCaps().maxSamples), internalFormat,
                                                  width, height);
    else
        m_Api.gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const uint32_t error = TakeGLErrorGLES();
    if (error == GL_NO_ERROR)
        return true;
    KORVA_ERROR("OpenGL ES: storage of a render surface of %dx%d, %d samples failed (GL error 0x%04X)", width, height, samples,
                error);
    m_Api.gl.glDeleteRenderbuffers(1, &surface.renderBuffer);
    // Zeroed along with the deletion, so DestroyRenderSurfacePlatform cannot later delete a name
    // that GL has since given to another render buffer.
    surface.renderBuffer = 0;
    return false;
}

namespace
{
// What identifies the GL objects a surface renders into: its texture's GL name, else its render buffer; 0 for none.
uint64_t SharedObjectsKey(const RenderSurfaceGLES& surface)
{
    // GL numbers textures and render buffers separately, so the upper half of the key tells them
    // apart: texture 5 gives 0x100000005 and render buffer 5 gives 0x200000005. A texture record
    // without a GL name falls through to the render buffer.
    if (surface.textureID.m_ID != 0)
    {
        const TextureGLES* texture = FindTextureRecord(surface.textureID);
        if (texture != nullptr && texture->name != 0)
            return (uint64_t{1} << 32) | texture->name;
    }
    return surface.renderBuffer != 0 ? (uint64_t{2} << 32) | surface.renderBuffer : 0;
}
} // namespace

void GfxDeviceGLES::SetSurfaceTextureID(RenderSurfaceBase* surface, TextureID oldID)
{
    // An alias: a copy of another surface's record under a new TextureID. It samples the same GL texture through a
    // record of its own and counts as one more user of the GL objects.
    if (surface == nullptr || surface->isBackBuffer != 0)
        return;
    const TextureGLES* source = oldID.m_ID != 0 ? FindTextureRecord(oldID) : nullptr;
    if (source != nullptr && surface->textureID.m_ID != 0 && surface->textureID.m_ID != oldID.m_ID)
    {
        // Copied by value first, because FindOrAddTextureRecord may add a record and the source
        // pointer should not be relied on across that.
        const TextureGLES shared = *source;
        if (TextureGLES* copy = FindOrAddTextureRecord(surface->textureID))
            *copy = shared;
    }
    // The key is taken after the copy, since an alias finds its GL name through its own new
    // record.
    const uint64_t key = SharedObjectsKey(*AsGLES(surface));
    // Counts the users beyond the first one. An original with one alias stands at 1, and an object
    // without an entry has a single user.
    if (key != 0)
        ++m_SurfaceAliases[key];
}

// Deletes the GL objects when the last surface using them goes, in whatever order the original and
// its aliases are destroyed. Back buffer surfaces are skipped.
void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->isBackBuffer != 0)
        return;
    // Both calls come before the deletion, while the surface and its GL names still exist for
    // lookups by surface.
    if (m_ContextManager != nullptr)
        m_ContextManager->ForgetSurface(surface);
    GetFrameBuffer().OnSurfaceDestroyed(surface);
    RenderSurfaceGLES* gles = AsGLES(surface);
    // While other surfaces share the GL objects, only this surface's record of them goes.
    const auto alias = m_SurfaceAliases.find(SharedObjectsKey(*gles));
    if (alias != m_SurfaceAliases.end())
    {
        // With one alias, the first of the two surfaces destroyed takes the count from 1 to 0 and
        // erases the entry. The second then finds none and deletes the GL objects below.
        if (--alias->second == 0)
            m_SurfaceAliases.erase(alias);
        if (surface->textureID.m_ID != 0)
            RemoveTextureRecord(surface->textureID);
        // Zeroed without deletion, because another surface still renders into these buffers.
        gles->renderBuffer = gles->stencilRenderBuffer = 0;
        return;
    }
    if (gles->renderBuffer != 0)
        m_Api.gl.glDeleteRenderbuffers(1, &gles->renderBuffer);
    if (gles->stencilRenderBuffer != 0)
        m_Api.gl.glDeleteRenderbuffers(1, &gles->stencilRenderBuffer);
    gles->renderBuffer = gles->stencilRenderBuffer = 0;
    if (surface->textureID.m_ID != 0)
        DeleteTexture(surface->textureID);
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

// Copies colour from source to destination by a framebuffer blit, which also averages the samples
// of a multisampled source. Both surfaces must be colour, and the destination needs a texture that
// already has a GL name.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || source->isColor == 0 || destination->isColor == 0)
    {
        KORVA_WARNING("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureGLES* texture = FindTextureRecord(destination->textureID);
    if (texture == nullptr || texture->name == 0)
    {
        KORVA_WARNING("RenderTexture: Resolving NULL buffers.");
        return;
    }
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    // Brings GL up to date with the pending targets before the bindings are changed for the blit.
    frameBuffer.Prepare(false);
    if (!GetGLESCaps().hasBlitFramebuffer)
        return;
    const GLContextObject target = frameBuffer.GetOrCreateForSurface(destination);
    const GLContextObject sourceFramebuffer = frameBuffer.GetOrCreateForSurface(source);
    const GLContextObject draw = m_Api.GetFramebufferBinding(0);
    // The draw binding may bind both targets: bind it first, then the source for reading.
    m_Api.BindFramebuffer(0, target);
    m_Api.BindFramebuffer(1, sourceFramebuffer);
    GetFrameBuffer().ForgetClearedStencil();
    m_Api.gl.glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, destination->width, destination->height,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_Api.BindFramebuffer(0, draw);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // The depth comes from the current target; `source` only names it for devices that need it.
    (void)source;
    if (!GetGLESCaps().hasBlitFramebuffer)
        return;
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.Prepare(false);
    if (destination == nullptr || destination->isColor != 0)
    {
        KORVA_ERROR("ResolveDepthIntoTexture: the destination is not a depth surface");
        return;
    }
    // Read after Prepare, so that it names the framebuffer of the targets set last rather than of
    // the ones before.
    const GLContextObject current = frameBuffer.GetCurrentFramebuffer();
    const GLContextObject target = frameBuffer.GetOrCreateForDepth(destination);
    // Both bindings are saved, as the blit needs its own framebuffer on each, and both are put
    // back afterwards.
    const GLContextObject draw = m_Api.GetFramebufferBinding(0);
    const GLContextObject read = m_Api.GetFramebufferBinding(1);
    m_Api.BindFramebuffer(0, target);
    m_Api.BindFramebuffer(1, current);
    GetFrameBuffer().ForgetClearedStencil();
    // Source and destination rectangles both take the destination's size, so nothing is scaled: a
    // 512x512 destination receives the 512x512 corner at the origin of the current depth. GL
    // accepts no filter but GL_NEAREST for depth.
    m_Api.gl.glBlitFramebuffer(0, 0, destination->width, destination->height, 0, 0, destination->width, destination->height,
                               GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    m_Api.BindFramebuffer(0, draw);
    m_Api.BindFramebuffer(1, read);
}

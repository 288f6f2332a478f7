// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: reading pixels back (screenshots, images), grabs into render textures and the blits they use.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Channels of a format and bytes per channel; depth and stencil formats have none.
struct ChannelShape
{
    // Number of color and alpha channels together; 0 marks a format that CanCopyFramebufferInto
    // rejects unless both formats are equal.
    uint32_t count;
    // Whole bytes per channel, rounded down: a 2-byte pixel with 3 channels gives 0.
    uint32_t size;
};

ChannelShape GetChannelShape(GraphicsFormat format)
{
    if (IsDepthFormat(format) || IsStencilFormat(format))
        return {0, 0};
    const uint32_t count = GetColorComponentCount(format) + GetAlphaComponentCount(format);
    // The check on the count avoids a division by zero for formats without channels.
    return {count, count != 0 ? GetBlockSize(format) / count : 0};
}

// Whether a framebuffer of format `from` can be copied into a texture of format `to` (glCopyTexSubImage2D): the same
// format, or a fixed-point source that has every channel of the destination at least as large.
bool CanCopyFramebufferInto(GraphicsFormat from, GraphicsFormat to)
{
    if (from == to)
        return true;
    // Equal formats have already passed above, so this turns away only conversions from or to
    // integer formats and from float formats.
    if (IsIntegerFormat(from) || IsIntegerFormat(to) || IsFloatFormat(from))
        return false;
    const ChannelShape source = GetChannelShape(from);
    const ChannelShape destination = GetChannelShape(to);
    // Four 1-byte channels can go into three, but three cannot fill four, because the copy has no
    // source for the missing channel.
    return source.count != 0 && destination.count != 0 && source.count >= destination.count && source.size >= destination.size;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Readback and grabs.

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Rejected before an image is built around the pointer. The caller's buffer must hold width *
    // height * 4 bytes, as the rows are packed without gaps.
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    ImageReference image(width, height, width * 4, GetRGBA32TextureFormat(), rgba32);
    return ReadbackImage(image, left, bottom, width, height, 0, 0);
}

// Reads a rectangle of the current framebuffer into the image at (destX, destY), converting if the
// formats or the row layout differ. The previous read binding is restored, and false is returned
// for a rectangle that does not fit, an unsupported format or a failed conversion.
bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight())
    {
        KORVA_ERROR("ReadbackImage: a %dx%d rectangle at (%d, %d) does not fit into the %dx%d image", width, height, destX, destY,
                    image.GetWidth(), image.GetHeight());
        return false;
    }
    const GraphicsFormat imageFormat = GetImageGraphicsFormat(image.GetFormat());
    if (imageFormat == 0)
    {
        KORVA_ERROR("ReadbackImage: unsupported image format %u", image.GetFormat());
        return false;
    }
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    // Must run before the bindings are saved and the current framebuffer is queried, since
    // preparing may change them.
    frameBuffer.Prepare(false);
    const GLContextObject savedRead = m_Api.GetFramebufferBinding(1);
    m_Api.BindFramebuffer(1, frameBuffer.GetCurrentFramebuffer());
    const RenderSurfaceBase* surface =
        frameBuffer.GetCurrentSetup().colorCount > 0 ? frameBuffer.GetCurrentSetup().color[0] : nullptr;
    // Format 8 stands in when there is no color surface or the surface carries no format.
    GraphicsFormat surfaceFormat = surface != nullptr ? AsGLES(surface)->format : 8;
    if (surfaceFormat == 0)
        surfaceFormat = 8;
    // A multisampled source cannot be read directly: resolve it into a temporary single-sample copy first.
    ResolvedCopyGLES resolved;
    // MakeResolvedCopy leaves the copy bound for reading, so the reads below use it with unchanged
    // coordinates. Without a surface the copy reaches from the origin to the far corner of the
    // rectangle: left 10 and width 100 need 110 columns.
    if (NeedsResolve(surface))
        resolved = MakeResolvedCopy(surfaceFormat, surface != nullptr ? surface->width : left + width,
                                    surface != nullptr ? surface->height : bottom + height);
    const size_t pixelBytes = GetGraphicsFormatDesc(imageFormat).blockSize;
    // Address of the first destination pixel. With 400 bytes per row and 4 per pixel, (3, 2)
    // starts at byte 812.
    uint8_t* destination = image.GetImageData() + static_cast<size_t>(image.GetRowBytes()) * static_cast<size_t>(destY) +
                           static_cast<size_t>(destX) * pixelBytes;
    const bool surfaceFloat = IsFloatFormat(surfaceFormat);
    const bool imageFloat = IsFloatFormat(imageFormat);
    const bool fourChannels = GetColorComponentCount(imageFormat) + GetAlphaComponentCount(imageFormat) == 4;
    bool ok = true;
    // Reading straight into the image needs a matching four-channel layout and rows without
    // padding. A rectangle 100 pixels wide in a 128-pixel image with 4 bytes per pixel has
    // 512-byte rows instead of 400, so it takes the other path, where a direct read would put the
    // rows in the wrong places.
    if (fourChannels && (imageFormat == surfaceFormat || (imageFloat && surfaceFloat && imageFormat == 52)) &&
        image.GetRowBytes() == static_cast<int>(pixelBytes) * width)
    {
        const bool readFloats = imageFormat == 52;
        m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, readFloats ? GL_FLOAT : GL_UNSIGNED_BYTE, destination);
    }
    else
    {
        const bool readFloats = surfaceFloat;
        const TextureFormat readFormat = readFloats ? GetRGBAFloatTextureFormat() : GetRGBA32TextureFormat();
        const size_t readPixel = readFloats ? 16 : 4;
        // Always four channels, as floats or bytes: 100 by 50 pixels take 80000 bytes as floats
        // and 20000 as bytes.
        std::vector<uint8_t> temporary(readPixel * static_cast<size_t>(width) * static_cast<size_t>(height));
        m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, readFloats ? GL_FLOAT : GL_UNSIGNED_BYTE, temporary.data());
        ImageReference source(width, height, static_cast<int>(readPixel) * width, readFormat, temporary.data());
        // Describes just the target rectangle but keeps the image's full row length, so each
        // converted row lands below the previous one.
        ImageReference target(width, height, image.GetRowBytes(), image.GetFormat(), destination);
        ok = ConvertImage(source, target);
    }
    // The read binding is restored first, so the temporary framebuffer is no longer bound for
    // reading when it is deleted.
    m_Api.BindFramebuffer(1, savedRead);
    FinishResolvedCopy(resolved);
    return ok;
}

// Resolves the current framebuffer's color into a new single-sample renderbuffer, from the origin
// up to the given size. The draw binding is restored, but the copy stays bound for reading. The
// caller must save the read binding beforehand and hand the result to FinishResolvedCopy.
GfxDeviceGLES::ResolvedCopyGLES GfxDeviceGLES::MakeResolvedCopy(GraphicsFormat format, int width, int height)
{
    ResolvedCopyGLES copy;
    const GLFormatGLES gl = GetGLFormatGLES(format);
    m_Api.gl.glGenRenderbuffers(1, &copy.renderBuffer);
    m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, copy.renderBuffer);
    // Formats without a known GL internal format are stored as GL_RGBA8.
    m_Api.gl.glRenderbufferStorage(GL_RENDERBUFFER, gl.internalFormat != 0 ? gl.internalFormat : GL_RGBA8, width, height);
    m_Api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    copy.framebuffer = m_Api.CreateFramebuffer();
    const GLContextObject savedDraw = m_Api.GetFramebufferBinding(0);
    // The draw binding may bind both targets: bind it first, then the source for reading.
    m_Api.BindFramebuffer(0, copy.framebuffer);
    m_Api.gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, copy.renderBuffer);
    m_Api.BindFramebuffer(1, GetFrameBuffer().GetCurrentFramebuffer());
    // Source and destination rectangles are identical because GLES cannot move or scale while it
    // resolves samples.
    m_Api.gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_Api.BindFramebuffer(0, savedDraw);
    m_Api.BindFramebuffer(1, copy.framebuffer);
    return copy;
}

void GfxDeviceGLES::FinishResolvedCopy(ResolvedCopyGLES& copy)
{
    // GL never hands out the name 0, so this means no copy was made. Callers can therefore finish
    // unconditionally, and the reset at the end makes a second call harmless.
    if (copy.renderBuffer == 0)
        return;
    m_Api.DeleteFramebuffer(copy.framebuffer, GetFrameBuffer().GetDefaultFramebuffer());
    m_Api.gl.glDeleteRenderbuffers(1, &copy.renderBuffer);
    copy = ResolvedCopyGLES{};
}

bool GfxDeviceGLES::NeedsResolve(const RenderSurfaceBase* source)
{
    const GLESCaps& caps = GetGLESCaps();
    // No explicit resolve where the device lacks multisampled renderbuffers, renders multisampled
    // straight into textures, or cannot blit framebuffers.
    if (!caps.hasMultisampledRenderBuffer || caps.hasMultisampledRenderToTexture || !caps.hasBlitFramebuffer)
        return false;
    // A back buffer's sample count is asked from GL. GL_SAMPLES describes the bound draw
    // framebuffer, so both callers run Prepare first.
    if (source == nullptr || source->isBackBuffer != 0)
        return m_Api.GetInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

// Copies a rectangle of the current color target into the texture of `color`, at its origin.
// Depending on the source it resolves directly, draws a textured rectangle, copies, blits or goes
// through the CPU. The depth surface is ignored, and a back buffer cannot be the destination.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    (void)depth;
    if (color == nullptr || color->isBackBuffer != 0)
        return;
    const TextureGLES* texture = FindTextureRecord(color->textureID);
    if (texture == nullptr || texture->name == 0)
    {
        KORVA_ERROR("GrabIntoRenderTexture: the destination surface has no texture");
        return;
    }
    FrameBufferGLES& frameBuffer = GetFrameBuffer();
    frameBuffer.Prepare(false);
    const GLContextObject savedRead = m_Api.GetFramebufferBinding(1);
    const GLContextObject savedDraw = m_Api.GetFramebufferBinding(0);
    m_Api.BindFramebuffer(1, frameBuffer.GetCurrentFramebuffer());
    // glCopyTexSubImage2D and glTexSubImage2D below write to the texture bound to the active unit,
    // so the destination is bound in advance.
    BindTextureToUnit(texture->name, texture->target, 0, -1);
    const RenderSurfaceBase* source =
        frameBuffer.GetCurrentSetup().colorCount > 0 ? frameBuffer.GetCurrentSetup().color[0] : nullptr;
    const GraphicsFormat from = source != nullptr && AsGLES(source)->format != 0 ? AsGLES(source)->format : 8;
    const GraphicsFormat to = texture->format;
    const TextureGLES* sourceTexture =
        source != nullptr && source->textureID.m_ID != 0 ? FindTextureRecord(source->textureID) : nullptr;
    ++m_Stats.m_Frame.grabs;

    // GL copies nothing out of a multisampled framebuffer: resolve it first, straight into the destination when the
    // grab takes the whole source in the same format (a resolve cannot convert), else into a temporary copy.
    ResolvedCopyGLES resolved;
    if (NeedsResolve(source))
    {
        const int sourceWidth = source != nullptr ? source->width : x + width;
        const int sourceHeight = source != nullptr ? source->height : y + height;
        if (x == 0 && y == 0 && width == sourceWidth && height == sourceHeight && from == to)
        {
            // The destination is attached for drawing and the source for reading, so a single blit
            // does both the resolve and the grab. No temporary copy exists on this path, so
            // returning early leaves nothing to delete.
            m_Api.BindFramebuffer(0, frameBuffer.GetOrCreateForSurface(color));
            m_Api.BindFramebuffer(1, frameBuffer.GetCurrentFramebuffer());
            m_Api.gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            m_Api.BindFramebuffer(0, savedDraw);
            m_Api.BindFramebuffer(1, savedRead);
            return;
        }
        resolved = MakeResolvedCopy(from, sourceWidth, sourceHeight);
        // The pixels to grab are now in the temporary renderbuffer, so the path that samples the
        // source texture must not be taken.
        sourceTexture = nullptr;
    }

    // Integer sources skip the drawn blit and go on to the copy, blit or CPU paths below.
    if (sourceTexture != nullptr && sourceTexture->name != 0 && !IsIntegerFormat(from))
    {
        // A textured source: draw its rectangle into the destination with the context's blit program.
        m_Api.BindFramebuffer(0, frameBuffer.GetOrCreateForSurface(color));
        m_Api.gl.glViewport(0, 0, width, height);
        BlitProgramGLES& blit = frameBuffer.GetBlitResources();
        const RectInt viewport = m_Viewport;
        BlitTextureRect(blit, source->width, source->height, source->textureID, x, y, width, height,
                        RectInt{0, 0, width, height});
        m_Viewport = viewport;
        m_Api.BindFramebuffer(0, savedDraw);
        frameBuffer.Invalidate(); // viewport and scissor are applied again at the next draw
    }
    else if (CanCopyFramebufferInto(from, to))
        m_Api.gl.glCopyTexSubImage2D(texture->target, 0, 0, 0, x, y, width, height);
    else if (GetGLESCaps().hasBlitFramebuffer && IsIntegerFormat(from) == IsIntegerFormat(to))
    {
        // A blit converts between formats the copy cannot (float into UNorm, fewer channels into more). The draw
        // binding may bind both targets: bind it first, then the source for reading again.
        const GLContextObject read = m_Api.GetFramebufferBinding(1);
        m_Api.BindFramebuffer(0, frameBuffer.GetOrCreateForSurface(color));
        m_Api.BindFramebuffer(1, read);
        // Both rectangles have the same size, so nothing is scaled: x 20 and width 50 read columns
        // 20 to 69 and write 0 to 49.
        m_Api.gl.glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        m_Api.BindFramebuffer(0, savedDraw);
    }
    else
    {
        // Last resort through CPU memory, for example when framebuffer blits are missing. The
        // pixels are read as four bytes each, and only destinations of format 8 or 4 receive them.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const GLFormatGLES gl = GetGLFormatGLES(8);
        if (to == 8 || to == 4)
            m_Api.gl.glTexSubImage2D(texture->target, 0, 0, 0, width, height, gl.format, gl.type, pixels.data());
    }
    m_Api.BindFramebuffer(1, savedRead);
    FinishResolvedCopy(resolved);
}

// ---------------------------------------------------------------------------------------------------------------
// Blits.

void GfxDeviceGLES::BlitTexture(BlitProgramGLES& blit, TextureID texture, const float offsetAndScale[4])
{
    // Both values mark a blit program that cannot be used; nothing is drawn and no state changes.
    if (blit.program == 0 || blit.program == 0xFFFFFFFFu)
        return;
    const TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr || record->name == 0)
        return;
    // Must come before the glUniform calls below, which write to the current program. UseProgram
    // also marks the world matrices dirty for the engine's next program.
    UseProgram(blit.program, false, 0, 0);
    m_ActiveProgram = nullptr; // the engine's program is bound again by its next pass
    m_ActiveParameters = nullptr;
    // One array of four components per vertex, 16 bytes apart, at location 0.
    m_Api.SetVertexAttrib(0, blit.vertexBuffer, 0, 4, 16, 0);
    const int attributes = std::min(GetGLESCaps().maxVertexAttribs, static_cast<int>(GLESApi::kMaxVertexAttributes));
    // Arrays left enabled by an earlier draw would still be fetched, possibly from buffers too
    // small for this one. Location 0 is left out because it was just set.
    for (int location = 1; location < attributes; ++location)
        if ((m_Api.GetEnabledVertexArrays() & (1u << location)) != 0)
            m_Api.DisableVertexAttrib(location);
    m_Api.BindElementArrayBuffer(blit.indexBuffer);
    BindTextureToUnit(record->name, record->target, 0, -1);
    m_Api.BindSampler(0, 0);
    m_Api.gl.glUniform1i(blit.textureLocation, 0);
    m_Api.gl.glUniform4fv(blit.uvOffsetAndScaleLocation, 1, offsetAndScale);
    // These four states are not put back afterwards, so they stay set when the method returns.
    SetBlendState(reinterpret_cast<const DeviceBlendState*>(blit.blendState));
    SetDepthState(reinterpret_cast<const DeviceDepthState*>(blit.depthState));
    SetStencilState(reinterpret_cast<const DeviceStencilState*>(blit.stencilState), 0);
    SetRasterState(reinterpret_cast<const DeviceRasterState*>(blit.rasterState));
    // Three 16-bit indices: the blit is a single triangle, with the viewport deciding where it
    // lands.
    m_Api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    m_Api.BindElementArrayBuffer(0);
}

void GfxDeviceGLES::BlitTextureRect(BlitProgramGLES& blit, int sourceWidth, int sourceHeight, TextureID texture, int x, int y,
                                    int width, int height, const RectInt& destination)
{
    // The sizes are divisors below, so an empty source ends here.
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const RectInt viewport = m_Viewport;
    const bool scissor = m_ScissorEnabled;
    const RectInt scissorRect = m_Scissor;
    // The destination rectangle becomes the viewport. The scissor test is switched off because an
    // old scissor rectangle could cut away part of the blit.
    SetViewport(destination);
    DisableScissor();
    // Converts the pixel rectangle to fractions of the source: in a 512 by 256 texture, a 256 by
    // 128 rectangle at (128, 64) gives offset (0.25, 0.25) and scale (0.5, 0.5).
    const float offsetAndScale[4] = {static_cast<float>(x) / static_cast<float>(sourceWidth),
                                     static_cast<float>(y) / static_cast<float>(sourceHeight),
                                     static_cast<float>(width) / static_cast<float>(sourceWidth),
                                     static_cast<float>(height) / static_cast<float>(sourceHeight)};
    BlitTexture(blit, texture, offsetAndScale);
    SetViewport(viewport);
    // The saved rectangle is applied again only if scissoring was on before; otherwise the test
    // stays off.
    if (scissor)
        SetScissorRect(scissorRect);
}

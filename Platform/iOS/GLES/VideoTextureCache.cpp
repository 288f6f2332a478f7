// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GLES/VideoTextureCache.h"

#include <GLES3/gl32.h>

#include <cstdio>
#include <vector>

#include "Platform/iOS/GLES/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"

// Turns BGRA video frames in memory into OpenGL ES textures, with at most one texture alive for
// each sampling state. InitVideoSampling makes the cache and needs a current context;
// SampleVideoFrame then swaps the old frame's texture for a new one, and ReleaseVideoSampling
// gives everything back. The cache holds no textures: each belongs to whoever received it from
// TextureFromCVImage and ends in ReleaseCacheTexture. Uploads go through the global GL table and
// restore the caller's 2D binding, and a shared counter follows the textures alive.
struct VideoTextureCache
{
    void* context = nullptr;
};

namespace
{
// Counts texture objects rather than GL names, so it also falls when an object is released after
// the GL table is gone.
int s_LiveVideoCacheTextures = 0;
// The cache's result codes of the platform, printed with the failures.
constexpr int kVideoCacheInvalidArgument = -6661;
// Printed for every refusal with a valid cache, including a frame whose sizes or bytes do not fit.
constexpr int kVideoCacheAllocationFailed = -6662;
} // namespace

// Null without a current context or GL table; otherwise the caller owns the result and ends it
// with ReleaseCVTextureCache.
VideoTextureCache* NewCVTextureCache()
{
    void* context = GetCurrentContextGLES();
    if (context == nullptr || gGL == nullptr)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", kVideoCacheInvalidArgument);
        return nullptr;
    }
    VideoTextureCache* cache = new VideoTextureCache();
    cache->context = context;
    return cache;
}

// Null is accepted. Textures made through the cache stay alive and must be released on their own.
void ReleaseCVTextureCache(VideoTextureCache* cache)
{
    delete cache;
}

// Does nothing, since the cache keeps no textures that could be flushed.
void FlushTextureCache(VideoTextureCache* cache)
{
    (void)cache;
}

// The caller owns the returned texture; null, with a line printed, when the frame cannot be
// uploaded.
VideoCacheTexture* TextureFromCVImage(VideoTextureCache* cache, const media::PixelBuffer& image, uint32_t width, uint32_t height)
{
    // Guards the copy below against reading past the frame's data: a 4 by 2 frame needs at least
    // 16 bytes a row and two full rows, 32 bytes if unpadded.
    const bool fits = cache != nullptr && gGL != nullptr && width > 0 && height > 0 && image.width == width &&
                      image.height == height && image.bytesPerRow >= width * 4 &&
                      image.data.size() >= static_cast<size_t>(image.bytesPerRow) * height;
    if (!fits)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n",
                    cache == nullptr ? kVideoCacheInvalidArgument : kVideoCacheAllocationFailed);
        return nullptr;
    }
    // BGRA rows to RGBA: OpenGL ES takes RGBA without an extension.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
    {
        // Source rows advance by bytesPerRow and target rows by width * 4, which drops padding: at
        // width 4 with 64 bytes a row, row 1 is read at 64 and written at 16.
        const uint8_t* source = image.data.data() + static_cast<size_t>(y) * image.bytesPerRow;
        uint8_t* target = rgba.data() + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x)
        {
            // Bytes 0 and 2 trade places: 10, 20, 30, 255 becomes 30, 20, 10, 255.
            target[x * 4 + 0] = source[x * 4 + 2];
            target[x * 4 + 1] = source[x * 4 + 1];
            target[x * 4 + 2] = source[x * 4 + 0];
            target[x * 4 + 3] = source[x * 4 + 3];
        }
    }
    GLESApi& api = *gGL;
    GLint previous = 0;
    api.gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    auto* texture = new VideoCacheTexture();
    texture->width = width;
    texture->height = height;
    api.gl.glGenTextures(1, &texture->name);
    api.gl.glBindTexture(GL_TEXTURE_2D, texture->name);
    // Rows are a multiple of four bytes, as GL's default unpack alignment expects. Only level 0 is
    // filled, so the texture cannot be sampled with GL's default mipmap filter until
    // SampleVideoFrame sets a linear one.
    api.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba.data());
    api.gl.glBindTexture(GL_TEXTURE_2D, static_cast<uint32_t>(previous));
    ++s_LiveVideoCacheTextures;
    return texture;
}

// The object is freed even when GL is gone; the pointer is dead afterwards, so callers clear their
// copy.
void ReleaseCacheTexture(VideoCacheTexture* texture)
{
    if (texture == nullptr)
        return;
    if (gGL != nullptr && texture->name != 0)
        gGL->gl.glDeleteTextures(1, &texture->name);
    --s_LiveVideoCacheTextures;
    delete texture;
}

uint32_t GetGLTextureFromCVTextureCache(const VideoCacheTexture* texture)
{
    // Tested before the pointer, so under this API even a null texture prints the assertion.
    // Execution goes on and the caller gets 0.
    if (GetRenderingAPI() == 4)
    {
        std::fprintf(stderr, "Assertion failed: KorvaSelectedRenderingAPI() != apiMetal\n");
        return 0;
    }
    return texture != nullptr ? texture->name : 0;
}

uintptr_t TextureHandleFromCVTexture(const VideoCacheTexture* texture)
{
    // Null is answered here without calling the getter, so an empty sampling state prints no
    // assertion whichever API is selected.
    return texture != nullptr ? GetGLTextureFromCVTextureCache(texture) : 0;
}

int GetLiveVideoCacheTextureCount()
{
    return s_LiveVideoCacheTextures;
}

// Overwrites the state without releasing anything, so a state in use must go through
// ReleaseVideoSampling first. Without a context the cache stays null, and sampling a frame then
// prints -6661 and gives 0.
void InitVideoSampling(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
    sampling->cvTextureCache = NewCVTextureCache();
}

// Clears each pointer after releasing it, so a second call finds only nulls and does nothing.
void ReleaseVideoSampling(CMVideoSampling* sampling)
{
    sampling->cvImageBuffer.reset();
    ReleaseCacheTexture(sampling->cvTextureCacheTexture);
    sampling->cvTextureCacheTexture = nullptr;
    ReleaseCVTextureCache(sampling->cvTextureCache);
    sampling->cvTextureCache = nullptr;
}

// Handles returned by earlier calls die here, because the old texture is deleted before the new
// one is made, even if the new upload fails. A null frame therefore just empties the state and
// reports 0 by 0.
uintptr_t SampleVideoFrame(CMVideoSampling* sampling, const media::PixelBufferRef& frame, uint64_t* outWidth, uint64_t* outHeight)
{
    sampling->cvImageBuffer = frame;
    const uint32_t width = frame != nullptr ? frame->width : 0;
    const uint32_t height = frame != nullptr ? frame->height : 0;
    *outWidth = width;
    *outHeight = height;
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        ReleaseCacheTexture(sampling->cvTextureCacheTexture);
        sampling->cvTextureCacheTexture = nullptr;
        FlushTextureCache(sampling->cvTextureCache);
    }
    if (frame == nullptr)
        return 0;
    // Width and height come from the frame itself, so a refusal means a zero size, short rows,
    // missing bytes, or no cache or GL table.
    sampling->cvTextureCacheTexture = TextureFromCVImage(sampling->cvTextureCache, *frame, width, height);
    const uintptr_t handle = TextureHandleFromCVTexture(sampling->cvTextureCacheTexture);
    // The handle is 0 after a failed upload and also when the getter refuses the API; there is
    // then no name to set up.
    if (handle == 0 || gGL == nullptr)
        return handle;
    // Sampling settings of the new texture; the caller's 2D binding is left as it was.
    GLESApi& api = *gGL;
    GLint previous = 0;
    api.gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    api.gl.glBindTexture(GL_TEXTURE_2D, static_cast<uint32_t>(handle));
    api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Linear without mipmaps, which makes the single-level texture complete.
    api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering at one edge from blending in texels of the opposite edge.
    api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    api.gl.glBindTexture(GL_TEXTURE_2D, static_cast<uint32_t>(previous));
    return handle;
}

// Holds until the next SampleVideoFrame or ReleaseVideoSampling; 0 while no texture is held.
uintptr_t CurrentSampledTexture(const CMVideoSampling* sampling)
{
    return TextureHandleFromCVTexture(sampling->cvTextureCacheTexture);
}

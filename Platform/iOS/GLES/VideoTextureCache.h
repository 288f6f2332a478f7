// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The video texture cache of the OpenGL ES shell: BGRA frames of the media layer become 2D textures of the
// current context, and CMVideoSampling keeps the one texture of a video player's latest frame. The platform's cache
// shares the frame's memory with the texture; ours uploads it (turned to RGBA), which gives the same texture. The
// Metal branch belongs to the Metal layer: with Metal selected the OpenGL ES getter reports the misuse. Textures
// and caches are owned by the caller. Thread of the OpenGL ES work (the main thread here).
#pragma once

#include <cstdint>

#include "Platform/iOS/Media/MediaPlayer.h"

struct VideoTextureCache;

/// A texture made by a cache from one image.
struct VideoCacheTexture
{
    uint32_t name = 0; // the GL texture
    uint32_t width = 0;
    uint32_t height = 0;
};

/// A cache for the current context; null, with "Error at CVOpenGLESTextureCacheCreate: %d" printed, without one.
VideoTextureCache* NewCVTextureCache();
void ReleaseCVTextureCache(VideoTextureCache* cache);
/// Nothing to do for textures that were uploaded; kept for the callers' order of calls.
void FlushTextureCache(VideoTextureCache* cache);
/// A texture of `image` (32-bit BGRA) sized w × h; null, with "Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d"
/// printed, when the image does not hold w × h pixels. The previously bound 2D texture stays bound.
VideoCacheTexture* TextureFromCVImage(VideoTextureCache* cache, const media::PixelBuffer& image, uint32_t width, uint32_t height);
void ReleaseCacheTexture(VideoCacheTexture* texture);
/// The GL texture name; with Metal selected the misuse is reported and 0 returned.
uint32_t GetGLTextureFromCVTextureCache(const VideoCacheTexture* texture);
/// The texture handle of the selected API (the GL name here); 0 for null.
uintptr_t TextureHandleFromCVTexture(const VideoCacheTexture* texture);
/// Cache textures alive in the process (made and not released).
int GetLiveVideoCacheTextureCount();

/// One video player's sampling state.
struct CMVideoSampling
{
    VideoTextureCache* cvTextureCache = nullptr;
    VideoCacheTexture* cvTextureCacheTexture = nullptr;
    media::PixelBufferRef cvImageBuffer;
};

void InitVideoSampling(CMVideoSampling* sampling);
void ReleaseVideoSampling(CMVideoSampling* sampling);
/// The texture of `frame`, replacing the previous one (at most one alive per sampling); 0 when it cannot be made
/// (the frame is kept). The frame's size goes to `outWidth` and `outHeight`.
uintptr_t SampleVideoFrame(CMVideoSampling* sampling, const media::PixelBufferRef& frame, uint64_t* outWidth,
                           uint64_t* outHeight);
uintptr_t CurrentSampledTexture(const CMVideoSampling* sampling);

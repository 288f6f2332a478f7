// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture records of the OpenGL ES device (kept in the ResourceIDTable under each TextureID), the GL forms of
// the graphics formats the device creates, and the texture upload routines. Render thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct TextureGLES
{
    uint32_t name = 0;   // GL texture name; 0 until created
    uint32_t target = 0; // GL target
    GraphicsFormat format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t mipCount = 1;
    uint32_t viewName = 0;   // linear view of an sRGB texture for image access; 0 = none
    uint32_t viewSource = 0; // the GL name the view was made of (a re-uploaded texture needs a new view)
    uint64_t writeStamp = 0;
    // The last creation was refused or failed in GL: the texture has no GL name and samples as an empty texture
    // until an upload succeeds.
    bool createFailed = false;
};

// The GL form of a graphics format; internalFormat 0 when the device has none.
struct GLFormatGLES
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    bool compressed;
    bool storage; // allocated with immutable storage (glTexStorage*)
};
/// The GL form of a graphics format under the current capabilities (context level, texture storage, sRGB, RG,
/// swizzle and depth support).
GLFormatGLES GetGLFormatGLES(GraphicsFormat format);
/// The graphics format of a GL internal format, for textures made outside the engine; unknown values answer 8.
GraphicsFormat GLFormatFromInternalFormat(uint32_t internalFormat);

/// The record of a TextureID, or null; an id above 0xFFFFF logs the range error.
TextureGLES* FindTextureRecord(TextureID id);
/// The record, created and registered when missing (null only for an out-of-range id).
TextureGLES* FindOrAddTextureRecord(TextureID id);
/// Removes the record from the table and frees it; the GL texture is not deleted.
void RemoveTextureRecord(TextureID id);
/// The GL target of an engine texture dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array).
uint32_t GetGLTextureTarget(int dimension);

// Uploads (the record holds name and target). `sliceStride` is the byte distance between faces or slices.
/// Allocates the whole mip chain once (immutable storage) and uploads every level of every slice or face. Sizes
/// below 1 or above the device's maximum for the target and more levels than the size has are refused before GL
/// is called; a GL error of the allocation deletes the new texture. Either failure logs one error, leaves the record
/// without a GL name (an empty texture), sets `createFailed` and returns false.
bool UploadTextureFullGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                           GraphicsFormat format, int mipCount, size_t sliceStride);
/// One rectangle of one level of a 2D texture; compressed formats pass the region's size in that format. A level the
/// texture lacks or a rectangle outside the level is refused with an error before GL is called; false then, and
/// when GL reports an error for the upload.
bool UploadTextureRegion2DGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                               int height, GraphicsFormat format);
// GL errors around creation calls. Render thread.
/// Reports the errors GL still holds from earlier calls as they are, so that a check after the next call sees only
/// that call's.
void ReportEarlierGLErrorsGLES();
/// The first GL error since the last check (later ones are drained), 0 without one.
uint32_t TakeGLErrorGLES();
/// Bytes of one level of a format (block-aligned for compressed formats).
size_t GetLevelSizeGLES(GraphicsFormat format, int width, int height);

// Texture views. GL needs immutable storage on the viewed texture; ES reaches views through the OES or EXT entry.
/// Makes a view of `levels` levels and `layers` layers of a texture in another format of its class; 0 when the
/// device has no texture views.
uint32_t CreateTextureViewGLES(uint32_t texture, uint32_t target, uint32_t viewFormat, int levels, int layers);
/// The number of layers a view of the whole texture covers: 6 for a cube map, the slice count for arrays, else 1.
int GetTextureViewLayerCount(uint32_t target, int depth);
/// The GL name and format to bind a texture under as an image. sRGB textures (GL_SRGB8, GL_SRGB8_ALPHA8) cannot be
/// image formats: they go through a linear GL_RGB8 / GL_RGBA8 view, made once and kept in the record (made again
/// after the texture got a new name). Answers 0 when an sRGB texture has no view (no texture views on the device).
uint32_t GetImageAccessNameGLES(TextureGLES& texture, uint32_t* outFormat);

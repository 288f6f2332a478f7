// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sparse 2D textures of the OpenGL ES device: the table of textures made sparse (size, tile size, first level of
// the mip tail, format) that tile uploads read. The device operations live in SparseTexturesGLES.cpp; the GL side
// (tile size query, allocation, page commitment) in GLESApi. Render thread only; no locks.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct SparseTextureGLES
{
    int32_t width;
    int32_t height;
    int32_t tileWidth;
    int32_t tileHeight;
    int32_t firstTailLevel; // levels from here on form the mip tail, committed whole at creation
    GraphicsFormat format;
};

/// The entry of a texture made sparse, or null.
const SparseTextureGLES* FindSparseTextureGLES(TextureID texture);
/// Records (or replaces) the entry of a texture.
void AddSparseTextureGLES(TextureID texture, const SparseTextureGLES& entry);
/// Drops the entry of a texture that is deleted or made again; nothing when it has none.
void ForgetSparseTextureGLES(TextureID texture);

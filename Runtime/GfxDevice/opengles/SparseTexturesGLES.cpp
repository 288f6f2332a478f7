// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/SparseTexturesGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <map>

#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Names of the sparse-texture extensions (the same values in the ARB and EXT forms).
constexpr uint32_t kGLVirtualPageSizeX = 0x9195;
constexpr uint32_t kGLVirtualPageSizeY = 0x9196;
constexpr uint32_t kGLTextureSparse = 0x91A6;
constexpr uint32_t kGLNumSparseLevels = 0x91AA;

// Keyed by TextureID; only the render thread touches it, so the lazily made map needs no lock of its own.
std::map<uint32_t, SparseTextureGLES>& SparseTextures()
{
    static std::map<uint32_t, SparseTextureGLES> s_Textures;
    return s_Textures;
}

// A tile size of -1 takes any size; 0 takes only size 0.
bool IsWholeTiles(int size, int tile)
{
    if (tile == -1)
        return true;
    if (tile == 0)
        return size == 0;
    return size % tile == 0;
}
} // namespace

const SparseTextureGLES* FindSparseTextureGLES(TextureID texture)
{
    const auto found = SparseTextures().find(texture.m_ID);
    return found != SparseTextures().end() ? &found->second : nullptr;
}

void AddSparseTextureGLES(TextureID texture, const SparseTextureGLES& entry)
{
    SparseTextures()[texture.m_ID] = entry;
}

void ForgetSparseTextureGLES(TextureID texture)
{
    SparseTextures().erase(texture.m_ID);
}

bool GLESApi::AllocateSparseTexture(uint32_t target, int levelCount, uint32_t format, int width, int height, int* outTileWidth,
                                    int* outTileHeight, int* outFirstTailLevel)
{
    if (gl.glTexPageCommitment == nullptr || gl.glGetInternalformativ == nullptr || gl.glTexStorage2D == nullptr)
    {
        // Without the extension there is nothing to commit pages with; the caller reports a 1 x 1 tile.
        KORVA_ERROR("Sparse textures are not supported by this OpenGL device");
        return false;
    }
    const uint32_t internalFormat = GetGLFormatGLES(format).internalFormat;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    gl.glGetInternalformativ(target, internalFormat, kGLVirtualPageSizeX, 1, &tileWidth);
    gl.glGetInternalformativ(target, internalFormat, kGLVirtualPageSizeY, 1, &tileHeight);
    *outTileWidth = tileWidth;
    *outTileHeight = tileHeight;
    if (!IsWholeTiles(width, tileWidth) || !IsWholeTiles(height, tileHeight))
    {
        KORVA_ERROR("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to "
                    "create texture of size %ix%i",
                    tileWidth, tileHeight, width, height);
        return false;
    }
    gl.glTexParameteri(target, kGLTextureSparse, GL_TRUE);
    gl.glTexStorage2D(target, levelCount, internalFormat, width, height);
    int32_t firstTail = levelCount;
    if (gl.glGetTexParameteriv != nullptr)
        gl.glGetTexParameteriv(target, kGLNumSparseLevels, &firstTail);
    *outFirstTailLevel = firstTail;
    // The mip tail cannot be committed tile by tile: it is resident from the start.
    if (firstTail < levelCount)
        gl.glTexPageCommitment(target, firstTail, 0, 0, 0, std::max(width >> firstTail, 1), std::max(height >> firstTail, 1), 1,
                               GL_TRUE);
    return true;
}

void GLESApi::CommitSparsePage(uint32_t target, int level, int x, int y, int z, int width, int height, int depth, bool commit)
{
    if (gl.glTexPageCommitment != nullptr)
        gl.glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

SparseTextureTileSize GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                                         int mipCount)
{
    ForgetSparseTextureGLES(texture);
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return {};
    // Sparse storage is immutable, so a texture that had storage before gets a new GL name; the units that held the
    // old name forget it, or a new name of the same value would not be bound again.
    if (record->name != 0 && record->name != 0xFFFFFFFFu)
    {
        for (TextureUnitRecord& unit : m_Units)
            if (unit.name == record->name)
                unit = TextureUnitRecord{0xFFFFFFFFu, -1, 0};
        m_Api.DeleteTexture(record->name);
        if (record->viewName != 0)
            m_Api.DeleteTexture(record->viewName);
        record->viewName = 0;
    }
    record->name = m_Api.CreateTexture();
    record->target = GL_TEXTURE_2D;
    record->format = format;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->mipCount = std::max(mipCount, 1);
    GfxTextureBinding binding{};
    binding.texture = texture;
    SetTextures(kShaderFragment, 1, &binding);
    m_Api.ActivateTextureUnit(0); // the page calls act on the active unit's texture

    int tileWidth = 1;
    int tileHeight = 1;
    int firstTailLevel = record->mipCount;
    if (!m_Api.AllocateSparseTexture(GL_TEXTURE_2D, record->mipCount, format, width, height, &tileWidth, &tileHeight,
                                     &firstTailLevel))
        return {};
    AddSparseTextureGLES(texture, SparseTextureGLES{width, height, tileWidth, tileHeight, firstTailLevel, format});
    return SparseTextureTileSize{tileWidth, tileHeight};
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize)
{
    const SparseTextureGLES* entry = FindSparseTextureGLES(texture);
    if (entry == nullptr)
        return;
    GfxTextureBinding binding{};
    binding.texture = texture;
    SetTextures(kShaderFragment, 1, &binding);
    TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    m_Api.ActivateTextureUnit(0);
    const int x = tileX * entry->tileWidth;
    const int y = tileY * entry->tileHeight;
    if (mip < entry->firstTailLevel)
        m_Api.CommitSparsePage(GL_TEXTURE_2D, mip, x, y, 0, entry->tileWidth, entry->tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    const int levelWidth = std::max(entry->width >> mip, 1);
    const int levelHeight = std::max(entry->height >> mip, 1);
    UploadTextureRegion2DGLES(*record, data, static_cast<size_t>(std::max(dataSize, 0)), mip, x, y,
                              std::min(entry->tileWidth, levelWidth), std::min(entry->tileHeight, levelHeight), entry->format);
}

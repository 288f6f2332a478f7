// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <GLES3/gl32.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kMaxTextureID = 0xFFFFF;

bool CheckRange(TextureID id)
{
    if (id.m_ID > kMaxTextureID)
    {
        KORVA_ERROR("Resource ID out of range in %s: %u (max is %u)", "GetResource", id.m_ID, kMaxTextureID);
        return false;
    }
    return true;
}
} // namespace

GLFormatGLES GetGLFormatGLES(GraphicsFormat format)
{
    switch (format)
    {
    case 3:
        return {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, false};
    case 4:
        return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false};
    case 5:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false};
    case 6:
        return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false};
    case 7:
        return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, false};
    case 8:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false};
    case 45:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT, false};
    case 46:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT, false};
    case 47:
        return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, false};
    case 48:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false};
    case 49:
        return {GL_R32F, GL_RED, GL_FLOAT, false};
    case 50:
        return {GL_RG32F, GL_RG, GL_FLOAT, false};
    case 51:
        return {GL_RGB32F, GL_RGB, GL_FLOAT, false};
    case 52:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
    case 66:
        return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false};
    case 68:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
    case 70:
        return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false};
    case 90:
        return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false};
    case 91:
        return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false};
    case 92:
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false};
    case 93:
        return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false};
    case 94:
        return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, false};
    case 95:
        return {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, false};
    case 118:
        return {GL_ETC1_RGB8_OES, GL_RGB, GL_UNSIGNED_BYTE, true};
    case 119:
        return {GL_COMPRESSED_SRGB8_ETC2, GL_RGB, GL_UNSIGNED_BYTE, true};
    case 120:
        return {GL_COMPRESSED_RGB8_ETC2, GL_RGB, GL_UNSIGNED_BYTE, true};
    case 123:
        return {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_RGBA, GL_UNSIGNED_BYTE, true};
    case 124:
        return {GL_COMPRESSED_RGBA8_ETC2_EAC, GL_RGBA, GL_UNSIGNED_BYTE, true};
    default:
        return {0, 0, 0, false};
    }
}

TextureGLES* FindTextureRecord(TextureID id)
{
    if (!CheckRange(id))
        return nullptr;
    return static_cast<TextureGLES*>(GetResourceIDTable().GetResource(id.m_ID));
}

TextureGLES* FindOrAddTextureRecord(TextureID id)
{
    if (!CheckRange(id))
        return nullptr;
    TextureGLES* record = static_cast<TextureGLES*>(GetResourceIDTable().GetResource(id.m_ID));
    if (record == nullptr)
    {
        record = KORVA_NEW(TextureGLES, kMemGfxDevice)();
        GetResourceIDTable().UpdateResource(id.m_ID, record);
    }
    return record;
}

void RemoveTextureRecord(TextureID id)
{
    if (!CheckRange(id))
        return;
    TextureGLES* record = static_cast<TextureGLES*>(GetResourceIDTable().GetResource(id.m_ID));
    if (record == nullptr)
        return;
    GetResourceIDTable().UpdateResource(id.m_ID, nullptr);
    KORVA_DELETE(record, kMemGfxDevice);
}

uint32_t GetGLTextureTarget(int dimension)
{
    switch (dimension)
    {
    case 3:
        return GL_TEXTURE_3D;
    case 4:
        return GL_TEXTURE_CUBE_MAP;
    case 5:
        return GL_TEXTURE_2D_ARRAY;
    case 6:
        return GL_TEXTURE_CUBE_MAP_ARRAY;
    default:
        return GL_TEXTURE_2D;
    }
}

size_t GetLevelSizeGLES(GraphicsFormat format, int width, int height)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const int blockWidth = desc.blockWidth > 0 ? desc.blockWidth : 1;
    const int blockHeight = desc.blockHeight > 0 ? desc.blockHeight : 1;
    const size_t blocksX = static_cast<size_t>((width + blockWidth - 1) / blockWidth);
    const size_t blocksY = static_cast<size_t>((height + blockHeight - 1) / blockHeight);
    return blocksX * blocksY * desc.blockSize;
}

void UploadTextureFullGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                           GraphicsFormat format, int mipCount, size_t sliceStride)
{
    const GLFormatGLES gl = GetGLFormatGLES(format);
    if (gl.internalFormat == 0)
    {
        KORVA_ERROR("OpenGL ES: texture format %u is not supported by this device", format);
        return;
    }
    GLESApi& api = *gGL;
    if (texture.name == 0 || texture.name == 0xFFFFFFFFu)
        texture.name = api.CreateTexture();
    api.BindTexture(0, texture.name, texture.target);
    mipCount = std::max(mipCount, 1);
    const bool cube = texture.target == GL_TEXTURE_CUBE_MAP;
    const bool layered =
        texture.target == GL_TEXTURE_2D_ARRAY || texture.target == GL_TEXTURE_3D || texture.target == GL_TEXTURE_CUBE_MAP_ARRAY;
    // One allocation of the whole chain.
    if (layered)
        api.gl.glTexStorage3D(texture.target, mipCount, gl.internalFormat, width, height, depth);
    else
        api.gl.glTexStorage2D(texture.target, mipCount, gl.internalFormat, width, height);
    texture.format = format;
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    texture.mipCount = mipCount;
    if (data == nullptr)
        return;
    const int slices = cube ? 6 : (layered ? depth : 1);
    // Data layout: slice by slice (faces of a cube likewise), each slice holding its whole mip chain.
    for (int slice = 0; slice < slices; ++slice)
    {
        size_t offset = static_cast<size_t>(slice) * sliceStride;
        for (int level = 0; level < mipCount; ++level)
        {
            const int levelWidth = std::max(width >> level, 1);
            const int levelHeight = std::max(height >> level, 1);
            const size_t levelSize = GetLevelSizeGLES(format, levelWidth, levelHeight);
            if (offset + levelSize > dataSize)
            {
                KORVA_ERROR("OpenGL ES: texture data ends before level %d of slice %d", level, slice);
                return;
            }
            const uint8_t* levelData = data + offset;
            if (cube)
            {
                const uint32_t face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<uint32_t>(slice);
                if (gl.compressed)
                    api.gl.glCompressedTexSubImage2D(face, level, 0, 0, levelWidth, levelHeight, gl.internalFormat,
                                                     static_cast<int32_t>(levelSize), levelData);
                else
                    api.gl.glTexSubImage2D(face, level, 0, 0, levelWidth, levelHeight, gl.format, gl.type, levelData);
            }
            else if (layered)
            {
                if (gl.compressed)
                    api.gl.glCompressedTexSubImage3D(texture.target, level, 0, 0, slice, levelWidth, levelHeight, 1,
                                                     gl.internalFormat, static_cast<int32_t>(levelSize), levelData);
                else
                    api.gl.glTexSubImage3D(texture.target, level, 0, 0, slice, levelWidth, levelHeight, 1, gl.format, gl.type,
                                           levelData);
            }
            else if (gl.compressed)
                api.gl.glCompressedTexSubImage2D(texture.target, level, 0, 0, levelWidth, levelHeight, gl.internalFormat,
                                                 static_cast<int32_t>(levelSize), levelData);
            else
                api.gl.glTexSubImage2D(texture.target, level, 0, 0, levelWidth, levelHeight, gl.format, gl.type, levelData);
            offset += levelSize;
        }
    }
}

void UploadTextureRegion2DGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                               int height, GraphicsFormat format)
{
    const GLFormatGLES gl = GetGLFormatGLES(format);
    if (gl.internalFormat == 0 || texture.name == 0 || texture.name == 0xFFFFFFFFu)
        return;
    const size_t regionSize = GetLevelSizeGLES(format, width, height);
    if (data == nullptr || dataSize < regionSize)
    {
        KORVA_ERROR("OpenGL ES: texture region data holds %zu bytes, %zu needed", dataSize, regionSize);
        return;
    }
    gGL->BindTexture(0, texture.name, texture.target);
    if (gl.compressed)
        // The region's own size in its format: GL refuses the upload with an image size of 0.
        gGL->gl.glCompressedTexSubImage2D(texture.target, mipLevel, x, y, width, height, gl.internalFormat,
                                          static_cast<int32_t>(regionSize), data);
    else
        gGL->gl.glTexSubImage2D(texture.target, mipLevel, x, y, width, height, gl.format, gl.type, data);
}

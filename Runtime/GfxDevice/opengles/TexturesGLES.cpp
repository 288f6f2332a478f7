// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <GLES3/gl32.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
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

namespace
{
// Names the installed headers spell differently or only define for desktop GL.
constexpr uint32_t kGLR16 = 0x822A, kGLRG16 = 0x822C, kGLRGB16 = 0x8054, kGLRGBA16 = 0x805B;
constexpr uint32_t kGLR16Snorm = 0x8F98, kGLRG16Snorm = 0x8F99, kGLRGB16Snorm = 0x8F9A, kGLRGBA16Snorm = 0x8F9B;
constexpr uint32_t kGLRedRGTC1 = 0x8DBB, kGLSignedRedRGTC1 = 0x8DBC, kGLRGRGTC2 = 0x8DBD, kGLSignedRGRGTC2 = 0x8DBE;
constexpr uint32_t kGLAlpha8 = 0x803C, kGLAlpha16 = 0x803E;
constexpr uint32_t kGLHalfFloatOES = 0x8D61;

GLFormatGLES Plain(uint32_t internalFormat, uint32_t format, uint32_t type, bool storage)
{
    return {internalFormat, format, type, false, storage};
}
} // namespace

GLFormatGLES GetGLFormatGLES(GraphicsFormat format)
{
    const GLESCaps& caps = GetGLESCaps();
    const int level = caps.contextLevel;
    const bool storage = caps.hasTextureStorage;
    // ES 2.0 without texture storage takes unsized internal formats.
    const bool sized = level != 1 || caps.hasTextureStorage;
    const bool desktop = level > 4;
    const uint32_t half = level == 1 ? kGLHalfFloatOES : GL_HALF_FLOAT;
    constexpr uint32_t kChannelFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    constexpr uint32_t kIntegerFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    const auto srgb3 = [&]()
    {
        return Plain(sized ? GL_SRGB8 : GL_SRGB_EXT, sized || !caps.hasSRGBTextures ? GL_RGB : GL_SRGB_EXT, GL_UNSIGNED_BYTE,
                     storage);
    };
    const auto srgb4 = [&]()
    {
        return Plain(sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT, sized || !caps.hasSRGBTextures ? GL_RGBA : GL_SRGB_ALPHA_EXT,
                     GL_UNSIGNED_BYTE, storage);
    };
    const auto depth16 = [&]()
    {
        return Plain(caps.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, storage);
    };
    const auto depth24 = [&]()
    { return caps.hasDepth24 ? Plain(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, storage) : depth16(); };
    const auto compressed = [&](uint32_t internalFormat, bool withStorage) {
        return GLFormatGLES{internalFormat, 0, 0, true, withStorage};
    };

    if (format >= 9 && format <= 12)
    {
        constexpr uint32_t kSnorm[4] = {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM};
        return Plain(kSnorm[format - 9], kChannelFormats[format - 9], GL_BYTE, storage);
    }
    if (format >= 13 && format <= 20)
    {
        constexpr uint32_t kInternal[8] = {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI, GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I};
        const int i = static_cast<int>(format) - 13;
        return Plain(kInternal[i], kIntegerFormats[i % 4], i < 4 ? GL_UNSIGNED_BYTE : GL_BYTE, storage);
    }
    if (format >= 21 && format <= 28)
    {
        constexpr uint32_t kInternal[8] = {kGLR16,      kGLRG16,      kGLRGB16,      kGLRGBA16,
                                           kGLR16Snorm, kGLRG16Snorm, kGLRGB16Snorm, kGLRGBA16Snorm};
        const int i = static_cast<int>(format) - 21;
        return Plain(kInternal[i], kChannelFormats[i % 4], i < 4 ? GL_UNSIGNED_SHORT : GL_SHORT, storage);
    }
    if (format >= 29 && format <= 36)
    {
        constexpr uint32_t kInternal[8] = {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI,
                                           GL_R16I,  GL_RG16I,  GL_RGB16I,  GL_RGBA16I};
        const int i = static_cast<int>(format) - 29;
        return Plain(kInternal[i], kIntegerFormats[i % 4], i < 4 ? GL_UNSIGNED_SHORT : GL_SHORT, storage);
    }
    if (format >= 37 && format <= 44)
    {
        constexpr uint32_t kInternal[8] = {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI,
                                           GL_R32I,  GL_RG32I,  GL_RGB32I,  GL_RGBA32I};
        const int i = static_cast<int>(format) - 37;
        return Plain(kInternal[i], kIntegerFormats[i % 4], i < 4 ? GL_UNSIGNED_INT : GL_INT, storage);
    }
    if (format >= 45 && format <= 48)
    {
        constexpr uint32_t kInternal[4] = {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F};
        return Plain(kInternal[format - 45], kChannelFormats[format - 45], half, storage);
    }
    if (format >= 49 && format <= 52)
    {
        constexpr uint32_t kInternal[4] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
        return Plain(kInternal[format - 49], kChannelFormats[format - 49], GL_FLOAT, storage);
    }
    if (format >= 96 && format <= 101)
    {
        constexpr uint32_t kInternal[6] = {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT,       GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                           GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_ANGLE,
                                           GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_ANGLE};
        return compressed(kInternal[format - 96], storage && !caps.isVivanteWorkaround);
    }
    if (format >= 102 && format <= 105)
    {
        constexpr uint32_t kInternal[4] = {kGLRedRGTC1, kGLSignedRedRGTC1, kGLRGRGTC2, kGLSignedRGRGTC2};
        return compressed(kInternal[format - 102], storage);
    }
    if (format >= 106 && format <= 109)
    {
        constexpr uint32_t kInternal[4] = {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT,
                                           GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT};
        return compressed(kInternal[format - 106], storage);
    }
    if (format >= 110 && format <= 117)
    {
        constexpr uint32_t kInternal[8] = {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT,       GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
                                           GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT,       GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,
                                           GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
                                           GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG};
        return compressed(kInternal[format - 110], storage);
    }
    if (format >= 119 && format <= 128)
    {
        constexpr uint32_t kInternal[10] = {GL_COMPRESSED_SRGB8_ETC2,
                                            GL_COMPRESSED_RGB8_ETC2,
                                            GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                                            GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                                            GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC,
                                            GL_COMPRESSED_RGBA8_ETC2_EAC,
                                            GL_COMPRESSED_R11_EAC,
                                            GL_COMPRESSED_SIGNED_R11_EAC,
                                            GL_COMPRESSED_RG11_EAC,
                                            GL_COMPRESSED_SIGNED_RG11_EAC};
        return compressed(kInternal[format - 119], storage);
    }
    if (format >= 129 && format <= 140)
    {
        // sRGB and linear alternate, block sides 4, 5, 6, 8, 10, 12.
        constexpr uint32_t kInternal[12] = {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,   GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
                                            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,   GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                                            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,   GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
                                            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,   GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                                            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
                                            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
        return compressed(kInternal[format - 129], storage);
    }
    if (format >= 142 && format <= 145)
        return Plain(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, storage);

    switch (format)
    {
    case 1:
        return Plain(GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, storage);
    case 2:
        return Plain(GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE, storage);
    case 3:
    case 56:
        return srgb3();
    case 4:
        return srgb4();
    case 5:
        return caps.hasTextureRG ? Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, storage)
                                 : Plain(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, storage);
    case 6:
        return Plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, storage);
    case 7:
    case 58:
        return Plain(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, storage);
    case 8:
    case 88:
        return Plain(sized ? GL_RGBA8 : GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, storage);
    case 53:
        return Plain(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, storage && caps.hasTextureSwizzle);
    case 54:
        return caps.hasTextureSwizzle ? Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, storage)
                                      : Plain(GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, false);
    case 55:
        return Plain(kGLR16, GL_RED, GL_UNSIGNED_SHORT, storage);
    case 57:
    {
        GLFormatGLES result = srgb4();
        result.format = caps.hasTextureSwizzle ? GL_RGBA : GL_BGRA_EXT;
        return result;
    }
    case 59:
    {
        uint32_t internalFormat = GL_RGBA8;
        if (caps.hasTextureSwizzle)
            internalFormat = sized ? GL_RGBA8 : GL_RGBA;
        else if (!desktop)
            internalFormat = storage ? GL_BGRA8_EXT : GL_BGRA_EXT;
        return Plain(internalFormat, caps.hasTextureSwizzle ? GL_RGBA : GL_BGRA_EXT, GL_UNSIGNED_BYTE, storage);
    }
    case 60:
        return Plain(GL_RGB8_SNORM, GL_RGB, GL_BYTE, storage);
    case 61:
        return Plain(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, storage);
    case 62:
        return Plain(GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, storage);
    case 63:
        return Plain(GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, storage);
    case 64:
        return Plain(GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, storage);
    case 65:
        return Plain(GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, storage);
    case 66:
    case 67:
        return Plain(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, storage);
    case 68:
    case 69:
        return Plain(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, storage);
    case 70:
    case 71:
        return Plain(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, storage);
    case 72:
        return Plain(GL_RGB5_A1, GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1, storage);
    case 73:
        return Plain(GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, storage);
    case 74:
        return Plain(GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, storage);
    case 75:
    case 78:
        return Plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, storage);
    case 76:
    case 79:
        // An unsigned-integer texture takes integer pixel data: plain GL_RGBA is refused by GL.
        return Plain(GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, storage);
    case 87:
    {
        GLFormatGLES result = srgb3();
        result.format = GL_RGBA;
        return result;
    }
    case 89:
        return Plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, storage);
    case 90:
        return depth16();
    case 91:
        return depth24();
    case 92:
        return caps.hasPackedDepthStencil ? Plain(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, storage)
                                          : depth24();
    case 93:
        return Plain(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, storage);
    case 94:
        return Plain(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, storage);
    case 95:
        return Plain(GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, storage);
    case 118:
        return compressed(level == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2, storage);
    default:
        // 0, 77, 80 to 86, 141, 146 and anything past the table have no GL form.
        return {0, 0, 0, false, false};
    }
}

GraphicsFormat GLFormatFromInternalFormat(uint32_t internalFormat)
{
    switch (internalFormat)
    {
    case GL_SRGB8:
        return 3;
    case GL_SRGB_ALPHA_EXT:
    case GL_SRGB8_ALPHA8:
        return 4;
    case GL_R8:
        return 5;
    case GL_RG8:
        return 6;
    case GL_RGB8:
        return 7;
    case kGLR16:
        return 21;
    case kGLRG16:
        return 22;
    case kGLRGB16:
        return 23;
    case kGLRGBA16:
        return 24;
    case GL_R16F:
        return 45;
    case GL_RG16F:
        return 46;
    case GL_RGB16F:
        return 47;
    case GL_RGBA16F:
        return 48;
    case GL_R32F:
        return 49;
    case GL_RG32F:
        return 50;
    case GL_RGB32F:
        return 51;
    case GL_RGBA32F:
        return 52;
    case GL_ALPHA:
    case kGLAlpha8:
        return 54;
    case kGLAlpha16:
        return 55;
    case GL_RGBA4:
        return 66;
    case GL_RGB565:
        return 68;
    case GL_RGB5_A1:
        return 70;
    case GL_R11F_G11F_B10F:
        return 74;
    case GL_RGB9_E5:
        return 73;
    case GL_RGB10_A2:
        return 75;
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT16_NONLINEAR_NV:
        return 90;
    case GL_DEPTH_COMPONENT24:
        return 91;
    case GL_DEPTH24_STENCIL8:
        return 92;
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        return 97;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_ANGLE:
        return 99;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_ANGLE:
        return 101;
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT:
        return 96;
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT:
        return 98;
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT:
        return 100;
    case kGLRedRGTC1:
        return 102;
    case kGLRGRGTC2:
        return 104;
    case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT:
        return 106;
    case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT:
        return 107;
    case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT:
        return 108;
    case GL_COMPRESSED_RGBA_BPTC_UNORM_EXT:
        return 109;
    case GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT:
        return 110;
    case GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT:
        return 112;
    case GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT:
        return 114;
    case GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT:
        return 116;
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
        return 113;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
        return 111;
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
        return 117;
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
        return 115;
    case GL_ETC1_RGB8_OES:
    case GL_COMPRESSED_RGB8_ETC2:
        return 120;
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
        return 122;
    case GL_COMPRESSED_RGBA8_ETC2_EAC:
        return 124;
    case GL_COMPRESSED_R11_EAC:
        return 125;
    case GL_COMPRESSED_SIGNED_R11_EAC:
        return 126;
    case GL_COMPRESSED_RG11_EAC:
        return 127;
    case GL_COMPRESSED_SIGNED_RG11_EAC:
        return 128;
    case GL_BGRA8_EXT:
        return 59;
    default:
        break;
    }
    // ASTC: linear and sRGB codes of the six square block sizes (4, 5, 6, 8, 10, 12).
    constexpr uint32_t kAstcLinear[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR,   GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                                         GL_COMPRESSED_RGBA_ASTC_6x6_KHR,   GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                                         GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
    constexpr uint32_t kAstcSRGB[6] = {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
                                       GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,
                                       GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR};
    for (int i = 0; i < 6; ++i)
    {
        if (internalFormat == kAstcLinear[i])
            return static_cast<GraphicsFormat>(130 + 2 * i);
        if (internalFormat == kAstcSRGB[i])
            return static_cast<GraphicsFormat>(129 + 2 * i);
    }
    return 8;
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

namespace
{
// Formats without immutable storage (unsized ES 2.0 forms, luminance and alpha without swizzle, some compressed
// formats on drivers that mishandle them) get every level allocated on its own; ES 2.0 wants the unsized format as
// the internal format.
void AllocateLevelsMutable(uint32_t target, const GLFormatGLES& gl, GraphicsFormat format, int width, int height, int depth,
                           int mipCount)
{
    GLESApi& api = *gGL;
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    const bool volume = target == GL_TEXTURE_3D;
    const bool layered = volume || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const uint32_t internalFormat = GetGLESCaps().contextLevel == 1 && !gl.compressed ? gl.format : gl.internalFormat;
    api.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    for (int level = 0; level < mipCount; ++level)
    {
        const int levelWidth = std::max(width >> level, 1);
        const int levelHeight = std::max(height >> level, 1);
        const int levelDepth = volume ? std::max(depth >> level, 1) : depth;
        const size_t sliceSize = GetLevelSizeGLES(format, levelWidth, levelHeight);
        if (layered)
        {
            if (gl.compressed)
                api.gl.glCompressedTexImage3D(target, level, internalFormat, levelWidth, levelHeight, levelDepth, 0,
                                              static_cast<int32_t>(sliceSize * static_cast<size_t>(levelDepth)), nullptr);
            else
                api.gl.glTexImage3D(target, level, static_cast<int32_t>(internalFormat), levelWidth, levelHeight, levelDepth, 0,
                                    gl.format, gl.type, nullptr);
            continue;
        }
        for (int face = 0; face < (cube ? 6 : 1); ++face)
        {
            const uint32_t faceTarget = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<uint32_t>(face) : target;
            if (gl.compressed)
                api.gl.glCompressedTexImage2D(faceTarget, level, internalFormat, levelWidth, levelHeight, 0,
                                              static_cast<int32_t>(sliceSize), nullptr);
            else
                api.gl.glTexImage2D(faceTarget, level, static_cast<int32_t>(internalFormat), levelWidth, levelHeight, 0,
                                    gl.format, gl.type, nullptr);
        }
    }
}
} // namespace

namespace
{
// The format a texture of `format` is made in: the first format of its fallback chain the device can sample. A
// format without any supported fallback stays itself (it may still have a GL form the caps do not list), and so
// does one GL can take while the texture code has installed no converter for it.
GraphicsFormat UploadFormatOf(GraphicsFormat format)
{
    const GraphicsFormat supported = GetGraphicsCaps().FindSupportedFallback(format, 0);
    if (supported == kFormatNone || supported == format)
        return format;
    if (!CanConvertImage(format) && GetGLFormatGLES(format).internalFormat != 0)
        return format;
    return supported;
}

// The levels a texture of `format` keeps of `mipCount`: formats whose levels cannot be smaller than one block lose
// the levels below the block size (a 4x4-block format drops its 2x2 and 1x1 levels).
int GetStoredLevelCount(GraphicsFormat format, int mipCount)
{
    if (mipCount < 2)
        return mipCount;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    int block = 1;
    if ((desc.flags & kFormatPropertyBlockSizedMinimumBit) != 0)
        block = std::max(
            {static_cast<int>(desc.blockWidth), static_cast<int>(desc.blockHeight), static_cast<int>(desc.blockDepth), 1});
    const int blockLevels = CalculateMipMapCount(block, block, block);
    return blockLevels > mipCount ? 1 : mipCount + 1 - blockLevels;
}

// A format's channel swizzle on the bound texture (channels 0 to 3 read R, G, B, A; 4 is zero, 5 one). The
// 2-byte packed formats keep GL's own order; an identity swizzle needs no call.
void ApplyFormatSwizzle(uint32_t target, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (desc.blockSize == 2 && (desc.flags & kFormatPropertyPackedBit) != 0)
        return;
    if (desc.swizzle[0] == 0 && desc.swizzle[1] == 1 && desc.swizzle[2] == 2 && desc.swizzle[3] == 3)
        return;
    constexpr int32_t kChannels[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
    constexpr uint32_t kParameters[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int channel = 0; channel < 4; ++channel)
        gGL->gl.glTexParameteri(target, kParameters[channel], kChannels[std::min<uint32_t>(desc.swizzle[channel], 5)]);
}

// One level (all of its depth for a 3D texture) or one layer of a level into the bound texture.
void UploadLevel(uint32_t target, const GLFormatGLES& gl, int face, int layer, int level, int width, int height, int depth,
                 size_t size, const void* data)
{
    GLESApi& api = *gGL;
    if (target == GL_TEXTURE_CUBE_MAP)
    {
        const uint32_t faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<uint32_t>(face);
        if (gl.compressed)
            api.gl.glCompressedTexSubImage2D(faceTarget, level, 0, 0, width, height, gl.internalFormat,
                                             static_cast<int32_t>(size), data);
        else
            api.gl.glTexSubImage2D(faceTarget, level, 0, 0, width, height, gl.format, gl.type, data);
    }
    else if (target == GL_TEXTURE_3D)
    {
        if (gl.compressed)
            api.gl.glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, gl.internalFormat,
                                             static_cast<int32_t>(size), data);
        else
            api.gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, gl.format, gl.type, data);
    }
    else if (target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY)
    {
        if (gl.compressed)
            api.gl.glCompressedTexSubImage3D(target, level, 0, 0, layer, width, height, 1, gl.internalFormat,
                                             static_cast<int32_t>(size), data);
        else
            api.gl.glTexSubImage3D(target, level, 0, 0, layer, width, height, 1, gl.format, gl.type, data);
    }
    else if (gl.compressed)
        api.gl.glCompressedTexSubImage2D(target, level, 0, 0, width, height, gl.internalFormat, static_cast<int32_t>(size), data);
    else
        api.gl.glTexSubImage2D(target, level, 0, 0, width, height, gl.format, gl.type, data);
}
} // namespace

void ReportEarlierGLErrorsGLES()
{
    gGL->CheckErrors("OpenGL ES: error of an earlier call", __FILE__, __LINE__);
}

uint32_t TakeGLErrorGLES()
{
    uint32_t first = GL_NO_ERROR;
    for (uint32_t error = gGL->gl.glGetError(); error != GL_NO_ERROR; error = gGL->gl.glGetError())
        if (first == GL_NO_ERROR)
            first = error;
    return first;
}

namespace
{
const char* TextureTargetName(uint32_t target)
{
    switch (target)
    {
    case GL_TEXTURE_CUBE_MAP:
        return "cube map";
    case GL_TEXTURE_3D:
        return "3D texture";
    case GL_TEXTURE_2D_ARRAY:
        return "2D array texture";
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        return "cube array texture";
    default:
        return "2D texture";
    }
}

// Why GL would refuse storage of this size and level count for the target, or null when it would not.
const char* CheckTextureSizeGLES(uint32_t target, int width, int height, int depth, int mipCount, int* outLimit)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool cube = target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const bool volume = target == GL_TEXTURE_3D;
    const bool layered = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if (width < 1 || height < 1 || depth < 1 || mipCount < 1)
        return "sizes and level count must be at least 1";
    *outLimit = cube ? caps.maxCubeMapSize : (volume ? gGL->GetInteger(GL_MAX_3D_TEXTURE_SIZE) : caps.maxTextureSize);
    if (width > *outLimit || height > *outLimit || (volume && depth > *outLimit))
        return "larger than the device's maximum size";
    if (cube && width != height)
        return "cube faces must be square";
    if (layered)
    {
        *outLimit = caps.maxTextureArraySlices;
        if (depth > *outLimit)
            return "more layers than the device's maximum";
    }
    *outLimit = CalculateMipMapCount(width, height, volume ? depth : 1);
    if (mipCount > *outLimit)
        return "more mip levels than the size has";
    return nullptr;
}

// Leaves the record as an empty texture after a refused or failed creation.
void MarkTextureCreateFailed(TextureGLES& texture)
{
    if (texture.name != 0 && texture.name != 0xFFFFFFFFu)
        gGL->DeleteTexture(texture.name);
    texture.name = 0;
    texture.width = texture.height = 0;
    texture.depth = 1;
    texture.mipCount = 1;
    texture.createFailed = true;
}
} // namespace

bool UploadTextureFullGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                           GraphicsFormat format, int mipCount, size_t sliceStride)
{
    const GraphicsFormat uploadFormat = UploadFormatOf(format);
    const GLFormatGLES gl = GetGLFormatGLES(uploadFormat);
    if (gl.internalFormat == 0)
    {
        KORVA_ERROR("OpenGL ES: texture format %u is not supported by this device", format);
        MarkTextureCreateFailed(texture);
        return false;
    }
    int limit = 0;
    if (const char* refused = CheckTextureSizeGLES(texture.target, width, height, depth, std::max(mipCount, 1), &limit))
    {
        KORVA_ERROR("OpenGL ES: cannot create a %s of %dx%dx%d with %d mip levels: %s (limit %d); it stays empty",
                    TextureTargetName(texture.target), width, height, depth, mipCount, refused, limit);
        MarkTextureCreateFailed(texture);
        return false;
    }
    GLESApi& api = *gGL;
    ReportEarlierGLErrorsGLES();
    texture.createFailed = false;
    if (texture.name == 0 || texture.name == 0xFFFFFFFFu)
        texture.name = api.CreateTexture();
    api.BindTexture(0, texture.name, texture.target);
    const bool converted = uploadFormat != format;
    if (!converted && GetGLESCaps().hasTextureSwizzle)
        ApplyFormatSwizzle(texture.target, format);
    if (converted && (GetGraphicsFormatDesc(format).flags & kFormatPropertyCompressedBit) != 0)
        PrintDecompressionWarning(format);
    const int requestedLevels = std::max(mipCount, 1);
    mipCount = GetStoredLevelCount(uploadFormat, requestedLevels);
    // With a settable top level the whole requested chain is allocated and sampling stops at the last stored level.
    const bool maxLevel = GetGLESCaps().hasTextureMaxLevel;
    const int allocatedLevels = maxLevel ? requestedLevels : mipCount;
    const bool cube = texture.target == GL_TEXTURE_CUBE_MAP;
    const bool volume = texture.target == GL_TEXTURE_3D;
    const bool layered = texture.target == GL_TEXTURE_2D_ARRAY || volume || texture.target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if (gl.storage)
    {
        // One allocation of the whole chain.
        if (layered)
            api.gl.glTexStorage3D(texture.target, allocatedLevels, gl.internalFormat, width, height, depth);
        else
            api.gl.glTexStorage2D(texture.target, allocatedLevels, gl.internalFormat, width, height);
    }
    else
        AllocateLevelsMutable(texture.target, gl, uploadFormat, width, height, depth, allocatedLevels);
    if (const uint32_t error = TakeGLErrorGLES())
    {
        KORVA_ERROR("OpenGL ES: storage of a %s of %dx%dx%d, format %u, %d mip levels failed (GL error 0x%04X); it stays "
                    "empty",
                    TextureTargetName(texture.target), width, height, depth, uploadFormat, allocatedLevels, error);
        MarkTextureCreateFailed(texture);
        return false;
    }
    if (maxLevel && allocatedLevels != mipCount)
        api.gl.glTexParameteri(texture.target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    texture.format = uploadFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = cube ? 6 : depth; // a cube map counts its faces as slices
    texture.mipCount = mipCount;
    if (data == nullptr)
        return true;
    // Data layout: slice by slice (faces of a cube likewise; a volume is one slice), each slice holding its whole
    // mip chain, tightly packed in the source format; slices start at multiples of the stride.
    const int slices = cube ? 6 : (volume ? 1 : (layered ? depth : 1));
    std::vector<uint8_t> convertedLevel;
    for (int slice = 0; slice < slices; ++slice)
    {
        size_t offset = static_cast<size_t>(slice) * sliceStride;
        for (int level = 0; level < mipCount; ++level)
        {
            const int levelWidth = std::max(width >> level, 1);
            const int levelHeight = std::max(height >> level, 1);
            const int levelDepth = volume ? std::max(depth >> level, 1) : 1;
            const size_t levelSize = GetLevelSizeGLES(format, levelWidth, levelHeight) * static_cast<size_t>(levelDepth);
            if (offset + levelSize > dataSize)
            {
                KORVA_ERROR("OpenGL ES: texture data ends before level %d of slice %d", level, slice);
                return true; // the storage stands; the levels not reached keep undefined contents
            }
            const uint8_t* levelData = data + offset;
            size_t uploadSize = levelSize;
            if (converted)
            {
                uploadSize = GetLevelSizeGLES(uploadFormat, levelWidth, levelHeight) * static_cast<size_t>(levelDepth);
                convertedLevel.assign(uploadSize, 0);
                if (!ConvertImage(format, levelData, uploadFormat, convertedLevel.data(), levelWidth, levelHeight, levelDepth))
                    return true; // the converter logged why; the storage stands
                levelData = convertedLevel.data();
            }
            UploadLevel(texture.target, gl, slice, slice, level, levelWidth, levelHeight, levelDepth, uploadSize, levelData);
            offset += levelSize;
        }
    }
    if (const uint32_t error = TakeGLErrorGLES())
        KORVA_ERROR("OpenGL ES: uploading the levels of a %s of %dx%dx%d, format %u failed (GL error 0x%04X)",
                    TextureTargetName(texture.target), width, height, depth, uploadFormat, error);
    return true;
}

bool UploadTextureRegion2DGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                               int height, GraphicsFormat format)
{
    const GraphicsFormat uploadFormat = UploadFormatOf(format);
    const GLFormatGLES gl = GetGLFormatGLES(uploadFormat);
    if (gl.internalFormat == 0 || texture.name == 0 || texture.name == 0xFFFFFFFFu)
        return false;
    const int levelWidth = mipLevel >= 0 && mipLevel < 31 ? std::max(texture.width >> mipLevel, 1) : 0;
    const int levelHeight = mipLevel >= 0 && mipLevel < 31 ? std::max(texture.height >> mipLevel, 1) : 0;
    if (mipLevel < 0 || mipLevel >= texture.mipCount || x < 0 || y < 0 || width < 1 || height < 1 || width > levelWidth - x ||
        height > levelHeight - y)
    {
        KORVA_ERROR("OpenGL ES: texture region (%d, %d) %dx%d of mip level %d lies outside the texture (%dx%d, %d mip "
                    "levels); nothing uploaded",
                    x, y, width, height, mipLevel, texture.width, texture.height, texture.mipCount);
        return false;
    }
    const size_t regionSize = GetLevelSizeGLES(format, width, height);
    if (data == nullptr || dataSize < regionSize)
    {
        KORVA_ERROR("OpenGL ES: texture region data holds %zu bytes, %zu needed", dataSize, regionSize);
        return false;
    }
    std::vector<uint8_t> converted;
    size_t uploadSize = regionSize;
    if (uploadFormat != format)
    {
        // The region goes up in the format the texture was made in.
        uploadSize = GetLevelSizeGLES(uploadFormat, width, height);
        converted.assign(uploadSize, 0);
        if (!ConvertImage(format, data, uploadFormat, converted.data(), width, height, 1))
            return false;
        data = converted.data();
    }
    ReportEarlierGLErrorsGLES();
    gGL->BindTexture(0, texture.name, texture.target);
    if (gl.compressed)
        // The region's own size in its format: GL refuses the upload with an image size of 0.
        gGL->gl.glCompressedTexSubImage2D(texture.target, mipLevel, x, y, width, height, gl.internalFormat,
                                          static_cast<int32_t>(uploadSize), data);
    else
        gGL->gl.glTexSubImage2D(texture.target, mipLevel, x, y, width, height, gl.format, gl.type, data);
    if (const uint32_t error = TakeGLErrorGLES())
    {
        KORVA_ERROR("OpenGL ES: uploading texture region (%d, %d) %dx%d of mip level %d failed (GL error 0x%04X)", x, y, width,
                    height, mipLevel, error);
        return false;
    }
    return true;
}

int GetTextureViewLayerCount(uint32_t target, int depth)
{
    switch (target)
    {
    case GL_TEXTURE_CUBE_MAP:
        return 6;
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        return std::max(depth, 1);
    default:
        return 1;
    }
}

uint32_t CreateTextureViewGLES(uint32_t texture, uint32_t target, uint32_t viewFormat, int levels, int layers)
{
    if (gGL == nullptr || gGL->gl.glTextureView == nullptr || !GetGLESCaps().hasTextureView || texture == 0)
        return 0;
    const uint32_t view = gGL->CreateTexture();
    gGL->gl.glTextureView(view, target, texture, viewFormat, 0, static_cast<uint32_t>(std::max(levels, 1)), 0,
                          static_cast<uint32_t>(std::max(layers, 1)));
    return view;
}

uint32_t GetImageAccessNameGLES(TextureGLES& texture, uint32_t* outFormat)
{
    const uint32_t internalFormat = GetGLFormatGLES(texture.format).internalFormat;
    *outFormat = internalFormat;
    if (internalFormat != GL_SRGB8 && internalFormat != GL_SRGB8_ALPHA8)
        return texture.name;
    *outFormat = internalFormat == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
    if (texture.viewName != 0 && texture.viewSource != texture.name)
    {
        // The texture was made again under a new name: the old view shows the old storage.
        gGL->DeleteTexture(texture.viewName);
        texture.viewName = 0;
    }
    if (texture.viewName == 0)
    {
        texture.viewName = CreateTextureViewGLES(texture.name, texture.target, *outFormat, texture.mipCount,
                                                 GetTextureViewLayerCount(texture.target, texture.depth));
        texture.viewSource = texture.viewName != 0 ? texture.name : 0;
    }
    return texture.viewName;
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceDataSize, int width, int cubeCount,
                                           GraphicsFormat format, int mipCount, uint32_t uploadFlags)
{
    (void)uploadFlags;
    TextureGLES* record = FindOrAddTextureRecord(texture);
    if (record == nullptr)
        return;
    // Immutable storage: a new upload takes a new texture.
    if (record->name != 0)
        m_Api.DeleteTexture(record->name);
    record->name = 0;
    record->target = GL_TEXTURE_CUBE_MAP_ARRAY;
    const int faces = 6 * std::max(cubeCount, 0);
    UploadTextureFullGLES(*record, data, faceDataSize * static_cast<size_t>(faces), width, width, faces, format, mipCount,
                          faceDataSize);
}

void GfxDeviceGLES::IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture)
{
    TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr || callback == nullptr)
        return;
    GfxPluginTextureUpdateParams params;
    params.textureID = texture.m_ID;
    params.format = record->format;
    params.width = static_cast<uint32_t>(record->width);
    params.height = static_cast<uint32_t>(record->height);
    params.bytesPerPixel = static_cast<uint32_t>(GetRowBytesFromWidthAndFormat(1, GetTextureFormat(record->format)));
    params.data = nullptr;
    callback(7, &params);
    // The plug-in's pixels are level 0, tightly packed in the texture's format.
    if (params.data != nullptr && record->name != 0)
        UploadTextureRegion2DGLES(*record, static_cast<const uint8_t*>(params.data),
                                  GetLevelSizeGLES(record->format, record->width, record->height), 0, 0, 0, record->width,
                                  record->height, record->format);
    callback(8, &params);
}

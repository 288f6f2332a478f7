// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <GLES3/gl32.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <iterator>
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
// Largest resource number the texture entry points accept, 1048575. CheckRange compares with a
// strict greater-than, so this value itself still passes.
constexpr uint32_t kMaxTextureID = 0xFFFFF;

// Gate that the record functions below call before they touch the resource table. A failed check
// is logged here, so callers just return null or do nothing, and the number never reaches the
// table as an index.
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
// 16-bit signed normalized codes. They serve rows 25 to 28 of the table; the reverse lookup has no
// case for them.
constexpr uint32_t kGLR16Snorm = 0x8F98, kGLRG16Snorm = 0x8F99, kGLRGB16Snorm = 0x8F9A, kGLRGBA16Snorm = 0x8F9B;
// Block-compressed one- and two-channel codes. The unsigned pair is also known to the reverse
// lookup, the signed pair only to the table.
constexpr uint32_t kGLRedRGTC1 = 0x8DBB, kGLSignedRedRGTC1 = 0x8DBC, kGLRGRGTC2 = 0x8DBD, kGLSignedRGRGTC2 = 0x8DBE;
// Alpha codes that no table row produces. Only GLFormatFromInternalFormat uses them, to recognise
// textures whose internal format is a sized alpha one.
constexpr uint32_t kGLAlpha8 = 0x803C, kGLAlpha16 = 0x803E;
// The half-float extension of ES 2.0 has its own type code, different in value from the
// GL_HALF_FLOAT of ES 3.0, so the two cannot be swapped. GetGLFormatGLES picks between them by
// context level.
constexpr uint32_t kGLHalfFloatOES = 0x8D61;

// Builds an uncompressed form; the fourth member, the compressed flag, is fixed to false here.
// Compressed forms are written out as brace lists in GetGLFormatGLES, with format and type 0.
GLFormatGLES Plain(uint32_t internalFormat, uint32_t format, uint32_t type, bool storage)
{
    return {internalFormat, format, type, false, storage};
}

// How a format's GL form follows the capabilities. A row holds the form of a device with texture storage and every
// optional feature; the rule says what changes without them.
enum class GLFormatRule : uint8_t
{
    kNone,            // no GL form
    kPlain,           // the row as it is
    kHalfFloat,       // the row, with the OES half-float type on ES 2.0
    kCompressed,      // the row's compressed internal format
    kCompressedS3TC,  // compressed, without immutable storage on the Vivante path
    kETC1OnES20,      // the ETC2 RGB format, or ETC1 on ES 2.0
    kSRGB,            // sRGB RGB, unsized without sized formats
    kSRGBAsRGBA,      // kSRGB taking RGBA pixel data
    kSRGBAlpha,       // sRGB RGBA, unsized without sized formats
    kSRGBAlphaBGRA,   // kSRGBAlpha taking BGRA pixel data unless the device swizzles
    kRGBA8,           // RGBA8, unsized without sized formats
    kR8OrLuminance,   // R8 with RG textures, else luminance
    kLuminance,       // luminance, with immutable storage only when the device swizzles
    kR8OrAlpha,       // R8 when the device swizzles, else alpha without immutable storage
    kBGRA8,           // RGBA8 when the device swizzles, else the BGRA extension format
    kDepth16,         // 16-bit depth, non-linear where the device has it
    kDepth24,         // 24-bit depth, else 16-bit
    kDepth24Stencil8, // packed depth and stencil, else 24-bit depth
};

// One table entry: the GL triple for a fully capable device plus the rule that adapts it.
// GetGLFormatGLES reads it and never returns a row to callers directly.
struct GLFormatRow
{
    // 0 stands for "no GL form"; the upload functions test the resolved value against 0 before
    // doing any GL work.
    uint32_t internalFormat;
    // Pixel data layout for the upload calls. It is 0 in compressed rows, where the compressed
    // upload calls take the internal format and a byte size instead.
    uint32_t format;
    uint32_t type;
    // Selects the branch in GetGLFormatGLES. Some branches ignore the triple and build their own,
    // so editing a row's codes has no effect for rules such as kSRGB, kRGBA8, kBGRA8 or kDepth16.
    GLFormatRule rule;
};

// Indexed by GraphicsFormat.
constexpr GLFormatRow kGLFormatRows[] = {
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 0
    {GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                                      // 1
    {GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                                      // 2
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, GLFormatRule::kSRGB},                                         // 3
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GLFormatRule::kSRGBAlpha},                            // 4
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, GLFormatRule::kR8OrLuminance},                                   // 5
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                                           // 6
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                                         // 7
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GLFormatRule::kRGBA8},                                       // 8
    {GL_R8_SNORM, GL_RED, GL_BYTE, GLFormatRule::kPlain},                                              // 9
    {GL_RG8_SNORM, GL_RG, GL_BYTE, GLFormatRule::kPlain},                                              // 10
    {GL_RGB8_SNORM, GL_RGB, GL_BYTE, GLFormatRule::kPlain},                                            // 11
    {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, GLFormatRule::kPlain},                                          // 12
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                                 // 13
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                                 // 14
    {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                               // 15
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                             // 16
    {GL_R8I, GL_RED_INTEGER, GL_BYTE, GLFormatRule::kPlain},                                           // 17
    {GL_RG8I, GL_RG_INTEGER, GL_BYTE, GLFormatRule::kPlain},                                           // 18
    {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, GLFormatRule::kPlain},                                         // 19
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, GLFormatRule::kPlain},                                       // 20
    {kGLR16, GL_RED, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                                         // 21
    {kGLRG16, GL_RG, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                                         // 22
    {kGLRGB16, GL_RGB, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                                       // 23
    {kGLRGBA16, GL_RGBA, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                                     // 24
    {kGLR16Snorm, GL_RED, GL_SHORT, GLFormatRule::kPlain},                                             // 25
    {kGLRG16Snorm, GL_RG, GL_SHORT, GLFormatRule::kPlain},                                             // 26
    {kGLRGB16Snorm, GL_RGB, GL_SHORT, GLFormatRule::kPlain},                                           // 27
    {kGLRGBA16Snorm, GL_RGBA, GL_SHORT, GLFormatRule::kPlain},                                         // 28
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                               // 29
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                               // 30
    {GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                             // 31
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                           // 32
    {GL_R16I, GL_RED_INTEGER, GL_SHORT, GLFormatRule::kPlain},                                         // 33
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT, GLFormatRule::kPlain},                                         // 34
    {GL_RGB16I, GL_RGB_INTEGER, GL_SHORT, GLFormatRule::kPlain},                                       // 35
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, GLFormatRule::kPlain},                                     // 36
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, GLFormatRule::kPlain},                                 // 37
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, GLFormatRule::kPlain},                                 // 38
    {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, GLFormatRule::kPlain},                               // 39
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, GLFormatRule::kPlain},                             // 40
    {GL_R32I, GL_RED_INTEGER, GL_INT, GLFormatRule::kPlain},                                           // 41
    {GL_RG32I, GL_RG_INTEGER, GL_INT, GLFormatRule::kPlain},                                           // 42
    {GL_RGB32I, GL_RGB_INTEGER, GL_INT, GLFormatRule::kPlain},                                         // 43
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, GLFormatRule::kPlain},                                       // 44
    {GL_R16F, GL_RED, GL_HALF_FLOAT, GLFormatRule::kHalfFloat},                                        // 45
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, GLFormatRule::kHalfFloat},                                        // 46
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, GLFormatRule::kHalfFloat},                                      // 47
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GLFormatRule::kHalfFloat},                                    // 48
    {GL_R32F, GL_RED, GL_FLOAT, GLFormatRule::kPlain},                                                 // 49
    {GL_RG32F, GL_RG, GL_FLOAT, GLFormatRule::kPlain},                                                 // 50
    {GL_RGB32F, GL_RGB, GL_FLOAT, GLFormatRule::kPlain},                                               // 51
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, GLFormatRule::kPlain},                                             // 52
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GLFormatRule::kLuminance},                          // 53
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, GLFormatRule::kR8OrAlpha},                                       // 54
    {kGLR16, GL_RED, GL_UNSIGNED_SHORT, GLFormatRule::kPlain},                                         // 55
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, GLFormatRule::kSRGB},                                         // 56
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GLFormatRule::kSRGBAlphaBGRA},                        // 57
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                                         // 58
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GLFormatRule::kBGRA8},                                       // 59
    {GL_RGB8_SNORM, GL_RGB, GL_BYTE, GLFormatRule::kPlain},                                            // 60
    {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, GLFormatRule::kPlain},                                          // 61
    {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                               // 62
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                             // 63
    {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, GLFormatRule::kPlain},                                         // 64
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, GLFormatRule::kPlain},                                       // 65
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GLFormatRule::kPlain},                              // 66
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GLFormatRule::kPlain},                              // 67
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GLFormatRule::kPlain},                                // 68
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GLFormatRule::kPlain},                                // 69
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GLFormatRule::kPlain},                            // 70
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GLFormatRule::kPlain},                            // 71
    {GL_RGB5_A1, GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1, GLFormatRule::kPlain},                        // 72
    {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, GLFormatRule::kPlain},                           // 73
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, GLFormatRule::kPlain},                // 74
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, GLFormatRule::kPlain},                      // 75
    {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, GLFormatRule::kPlain},            // 76
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 77
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, GLFormatRule::kPlain},                      // 78
    {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, GLFormatRule::kPlain},            // 79
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 80
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 81
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 82
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 83
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 84
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 85
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 86
    {GL_SRGB8, GL_RGBA, GL_UNSIGNED_BYTE, GLFormatRule::kSRGBAsRGBA},                                  // 87
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GLFormatRule::kRGBA8},                                       // 88
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, GLFormatRule::kPlain},                                             // 89
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GLFormatRule::kDepth16},             // 90
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GLFormatRule::kDepth24},               // 91
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GLFormatRule::kDepth24Stencil8},     // 92
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GLFormatRule::kPlain},                       // 93
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, GLFormatRule::kPlain}, // 94
    {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, GLFormatRule::kPlain},                     // 95
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0, GLFormatRule::kCompressedS3TC},                           // 96
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, GLFormatRule::kCompressedS3TC},                            // 97
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, GLFormatRule::kCompressedS3TC},                     // 98
    {GL_COMPRESSED_RGBA_S3TC_DXT3_ANGLE, 0, 0, GLFormatRule::kCompressedS3TC},                         // 99
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, GLFormatRule::kCompressedS3TC},                     // 100
    {GL_COMPRESSED_RGBA_S3TC_DXT5_ANGLE, 0, 0, GLFormatRule::kCompressedS3TC},                         // 101
    {kGLRedRGTC1, 0, 0, GLFormatRule::kCompressed},                                                    // 102
    {kGLSignedRedRGTC1, 0, 0, GLFormatRule::kCompressed},                                              // 103
    {kGLRGRGTC2, 0, 0, GLFormatRule::kCompressed},                                                     // 104
    {kGLSignedRGRGTC2, 0, 0, GLFormatRule::kCompressed},                                               // 105
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, 0, 0, GLFormatRule::kCompressed},                      // 106
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, 0, 0, GLFormatRule::kCompressed},                        // 107
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, 0, 0, GLFormatRule::kCompressed},                        // 108
    {GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 0, 0, GLFormatRule::kCompressed},                              // 109
    {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 0, 0, GLFormatRule::kCompressed},                            // 110
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, GLFormatRule::kCompressed},                             // 111
    {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 0, 0, GLFormatRule::kCompressed},                            // 112
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, GLFormatRule::kCompressed},                             // 113
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 0, 0, GLFormatRule::kCompressed},                      // 114
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, GLFormatRule::kCompressed},                            // 115
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 0, 0, GLFormatRule::kCompressed},                      // 116
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, GLFormatRule::kCompressed},                            // 117
    {GL_COMPRESSED_RGB8_ETC2, 0, 0, GLFormatRule::kETC1OnES20},                                        // 118
    {GL_COMPRESSED_SRGB8_ETC2, 0, 0, GLFormatRule::kCompressed},                                       // 119
    {GL_COMPRESSED_RGB8_ETC2, 0, 0, GLFormatRule::kCompressed},                                        // 120
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, GLFormatRule::kCompressed},                   // 121
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, GLFormatRule::kCompressed},                    // 122
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, GLFormatRule::kCompressed},                            // 123
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, GLFormatRule::kCompressed},                                   // 124
    {GL_COMPRESSED_R11_EAC, 0, 0, GLFormatRule::kCompressed},                                          // 125
    {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, GLFormatRule::kCompressed},                                   // 126
    {GL_COMPRESSED_RG11_EAC, 0, 0, GLFormatRule::kCompressed},                                         // 127
    {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, GLFormatRule::kCompressed},                                  // 128
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, GLFormatRule::kCompressed},                        // 129
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, GLFormatRule::kCompressed},                                // 130
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, GLFormatRule::kCompressed},                        // 131
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, GLFormatRule::kCompressed},                                // 132
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, GLFormatRule::kCompressed},                        // 133
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, GLFormatRule::kCompressed},                                // 134
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, GLFormatRule::kCompressed},                        // 135
    {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, GLFormatRule::kCompressed},                                // 136
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, GLFormatRule::kCompressed},                      // 137
    {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, GLFormatRule::kCompressed},                              // 138
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, GLFormatRule::kCompressed},                      // 139
    {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, GLFormatRule::kCompressed},                              // 140
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 141
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GLFormatRule::kPlain},                              // 142
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GLFormatRule::kPlain},                              // 143
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GLFormatRule::kPlain},                              // 144
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GLFormatRule::kPlain},                              // 145
    {0, 0, 0, GLFormatRule::kNone},                                                                    // 146
};
// The table is indexed directly by format number, so a missing or extra row would shift every
// later format or read past the end. A new graphics format needs its row in the same change.
static_assert(std::size(kGLFormatRows) == kGraphicsFormatCount, "one row per graphics format");
// The count alone would not notice one row added and another dropped. These checks pin rows at the
// borders of the groups (0, 8, 9, 52, 90, 95, 96, 140, 146), so a shift across one of them stops
// the build.
static_assert(kGLFormatRows[0].rule == GLFormatRule::kNone && kGLFormatRows[146].rule == GLFormatRule::kNone);
static_assert(kGLFormatRows[8].internalFormat == GL_RGBA8 && kGLFormatRows[8].rule == GLFormatRule::kRGBA8);
static_assert(kGLFormatRows[9].internalFormat == GL_R8_SNORM && kGLFormatRows[52].internalFormat == GL_RGBA32F);
static_assert(kGLFormatRows[90].rule == GLFormatRule::kDepth16 && kGLFormatRows[95].internalFormat == GL_STENCIL_INDEX8);
static_assert(kGLFormatRows[96].internalFormat == GL_COMPRESSED_SRGB_S3TC_DXT1_EXT &&
              kGLFormatRows[140].internalFormat == GL_COMPRESSED_RGBA_ASTC_12x12_KHR);

// Three outcomes. With sized formats it is GL_SRGB8 fed with GL_RGB. Unsized with the sRGB
// extension, the format is GL_SRGB_EXT too, because ES 2.0 wants format and internal format to
// match. Unsized without the extension, the format is plain GL_RGB, and AllocateLevelsMutable then
// uses that as the internal format, so the texture is sampled without sRGB decoding.
GLFormatGLES SRGBForm(const GLESCaps& caps, bool sized, bool storage)
{
    return Plain(sized ? GL_SRGB8 : GL_SRGB_EXT, sized || !caps.hasSRGBTextures ? GL_RGB : GL_SRGB_EXT, GL_UNSIGNED_BYTE,
                 storage);
}

// Same three cases as SRGBForm, with alpha: the format turns into GL_SRGB_ALPHA_EXT only when
// sizes are not used and the device has sRGB textures.
GLFormatGLES SRGBAlphaForm(const GLESCaps& caps, bool sized, bool storage)
{
    return Plain(sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT, sized || !caps.hasSRGBTextures ? GL_RGBA : GL_SRGB_ALPHA_EXT,
                 GL_UNSIGNED_BYTE, storage);
}

// Last step of the depth fallbacks: Depth24Form and, through it, the packed depth-stencil rule end
// here. Pixel format and type stay the same for the linear and the non-linear variant, so only the
// storage differs.
GLFormatGLES Depth16Form(const GLESCaps& caps, bool storage)
{
    return Plain(caps.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, storage);
}

// Without 24-bit depth the whole form changes, including the type from 32-bit to 16-bit integers,
// so callers must take format and type from the result and not from the table row.
GLFormatGLES Depth24Form(const GLESCaps& caps, bool storage)
{
    return caps.hasDepth24 ? Plain(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, storage)
                           : Depth16Form(caps, storage);
}
} // namespace

// Turns a graphics format into the GL codes for the current device: the table row gives the best
// case and the rule lowers it by the capabilities. Nothing is cached, so the answer follows
// GetGLESCaps at the time of the call. An internal format of 0 means that GL cannot hold the
// format; callers have to check it.
GLFormatGLES GetGLFormatGLES(GraphicsFormat format)
{
    // Anything past the table has no GL form.
    if (!IsValidGraphicsFormat(format))
        return {0, 0, 0, false, false};
    // Safe as an index only after the validity check above, since the table has exactly
    // kGraphicsFormatCount rows.
    const GLFormatRow& row = kGLFormatRows[format];
    const GLESCaps& caps = GetGLESCaps();
    // Level 1 is the ES 2.0 context; levels above 4 are treated as desktop GL below.
    const int level = caps.contextLevel;
    // The storage flag in the result decides between one glTexStorage call and level-by-level
    // allocation in UploadTextureFullGLES. Several rules switch it off even when the device has
    // texture storage.
    const bool storage = caps.hasTextureStorage;
    // ES 2.0 without texture storage takes unsized internal formats.
    const bool sized = level != 1 || caps.hasTextureStorage;
    // Only the kBGRA8 rule looks at this: desktop GL keeps GL_RGBA8 as the internal format and
    // takes BGRA merely as the layout of the pixel data.
    const bool desktop = level > 4;
    // The unchanged row, built up front because several rules return it when the device has the
    // feature they ask about.
    const GLFormatGLES plain = Plain(row.internalFormat, row.format, row.type, storage);
    switch (row.rule)
    {
    case GLFormatRule::kNone:
        break;
    case GLFormatRule::kPlain:
        return plain;
    case GLFormatRule::kHalfFloat:
        // Only the type depends on the context. The sized internal format stays in the result even
        // on ES 2.0; AllocateLevelsMutable replaces it with the unsized format there.
        return Plain(row.internalFormat, row.format, level == 1 ? kGLHalfFloatOES : GL_HALF_FLOAT, storage);
    case GLFormatRule::kCompressed:
        // Format and type are 0 because compressed uploads don't take them; the true flag sends
        // every later step to the glCompressed calls.
        return {row.internalFormat, 0, 0, true, storage};
    case GLFormatRule::kCompressedS3TC:
        // Clearing the storage flag is enough to change the path: UploadTextureFullGLES then
        // allocates each level on its own, with the same compressed internal format.
        return {row.internalFormat, 0, 0, true, storage && !caps.isVivanteWorkaround};
    case GLFormatRule::kETC1OnES20:
        // ETC2 decoders also read ETC1 data, so from ES 3.0 on the ETC2 code can serve for it. ES
        // 2.0 has no ETC2 and needs the extension's own code.
        return {level == 1 ? static_cast<uint32_t>(GL_ETC1_RGB8_OES) : row.internalFormat, 0, 0, true, storage};
    case GLFormatRule::kSRGB:
        return SRGBForm(caps, sized, storage);
    case GLFormatRule::kSRGBAsRGBA:
    {
        // Take the sRGB form first and then replace only the data layout: the source has four
        // bytes per pixel, while the texture keeps three channels.
        GLFormatGLES result = SRGBForm(caps, sized, storage);
        result.format = GL_RGBA;
        return result;
    }
    case GLFormatRule::kSRGBAlpha:
        return SRGBAlphaForm(caps, sized, storage);
    case GLFormatRule::kSRGBAlphaBGRA:
    {
        GLFormatGLES result = SRGBAlphaForm(caps, sized, storage);
        // With swizzling, the bytes go up as if they were RGBA and ApplyFormatSwizzle puts the
        // channels right when sampling. Without it, GL has to reorder them during the upload,
        // hence the BGRA layout.
        result.format = caps.hasTextureSwizzle ? GL_RGBA : GL_BGRA_EXT;
        return result;
    }
    case GLFormatRule::kRGBA8:
        return Plain(sized ? GL_RGBA8 : GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, storage);
    case GLFormatRule::kR8OrLuminance:
        return caps.hasTextureRG ? plain : Plain(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, storage);
    case GLFormatRule::kLuminance:
        // Without the swizzle the flag goes to false and the levels are allocated one by one,
        // because glTexStorage does not take the unsized GL_LUMINANCE of this row in core ES 3.0.
        return Plain(row.internalFormat, row.format, row.type, storage && caps.hasTextureSwizzle);
    case GLFormatRule::kR8OrAlpha:
        // R8 delivers its value in red, so it can replace an alpha texture only where a swizzle
        // can move the channel. GL_ALPHA is an unsized code, so it is never paired with immutable
        // storage.
        return caps.hasTextureSwizzle ? plain : Plain(GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, false);
    case GLFormatRule::kBGRA8:
    {
        // The start value is the answer for desktop GL without swizzling. On ES without swizzling,
        // the BGRA extension needs a matching internal format: the sized GL_BGRA8_EXT for
        // glTexStorage, the unsized GL_BGRA_EXT for glTexImage.
        uint32_t internalFormat = GL_RGBA8;
        if (caps.hasTextureSwizzle)
            internalFormat = sized ? GL_RGBA8 : GL_RGBA;
        else if (!desktop)
            internalFormat = storage ? GL_BGRA8_EXT : GL_BGRA_EXT;
        return Plain(internalFormat, caps.hasTextureSwizzle ? GL_RGBA : GL_BGRA_EXT, GL_UNSIGNED_BYTE, storage);
    }
    case GLFormatRule::kDepth16:
        return Depth16Form(caps, storage);
    case GLFormatRule::kDepth24:
        return Depth24Form(caps, storage);
    case GLFormatRule::kDepth24Stencil8:
        // Without packed depth-stencil the result is a pure depth format and has no stencil bits.
        // On a device that also lacks 24-bit depth it drops to 16-bit depth.
        return caps.hasPackedDepthStencil ? plain : Depth24Form(caps, storage);
    }
    // Reached for kNone rows, such as 0, 77 or 146. It is the same empty form that an invalid
    // format number gets.
    return {0, 0, 0, false, false};
}

// Reverse lookup from a GL internal format to a graphics format number. It is not an exact inverse
// of the table: where several rows share one code, a single number is chosen. GL_RGBA4 stands in
// rows 66, 67 and 142 to 145 and comes back as 66; GL_RGB10_A2 stands in rows 75 and 78 and comes
// back as 75.
GraphicsFormat GLFormatFromInternalFormat(uint32_t internalFormat)
{
    switch (internalFormat)
    {
    // The numbers returned here are row indices of kGLFormatRows. If rows are renumbered, this
    // switch and the ASTC arithmetic below have to follow; the static checks on the table do not
    // cover them.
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
    // Row 55 uses this code too, but the answer is the red format 21. Number 55 comes back only
    // for the 16-bit alpha code.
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
    // The unsized code is what GetGLFormatGLES gives format 54 on devices without swizzling. On
    // devices with swizzling format 54 is stored as GL_R8 and comes back as 5 instead.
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
    // Both codes come from the same format number: Depth16Form chooses between them by capability,
    // so the lookup joins them again.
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
    // ETC1 and ETC2 RGB meet in 120. Format 118 can produce either code in the forward direction,
    // yet it is never returned here.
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
    // The forward direction gives this code for format 59 only with texture storage and without
    // swizzling, outside desktop GL. In its GL_RGBA8 form, format 59 comes back as 8.
    case GL_BGRA8_EXT:
        return 59;
    default:
        break;
    }
    // ASTC: linear and sRGB codes of the six square block sizes (4, 5, 6, 8, 10, 12).
    constexpr uint32_t kAstcLinear[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR,   GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                                         GL_COMPRESSED_RGBA_ASTC_6x6_KHR,   GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                                         GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
    // Must list the block sizes in the same order as the linear array, since one index serves
    // both.
    constexpr uint32_t kAstcSRGB[6] = {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
                                       GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,   GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,
                                       GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR};
    // In the table, sRGB and linear rows alternate from 129 on, so block size i sits at 129 + 2i
    // for sRGB and 130 + 2i for linear. For 8x8 blocks i is 3, which gives 135 and 136.
    for (int i = 0; i < 6; ++i)
    {
        if (internalFormat == kAstcLinear[i])
            return static_cast<GraphicsFormat>(130 + 2 * i);
        if (internalFormat == kAstcSRGB[i])
            return static_cast<GraphicsFormat>(129 + 2 * i);
    }
    // GL_RGBA8 has no case of its own and gets its number here, together with every code the
    // lookup doesn't know. A result of 8 therefore does not prove that the code was recognised.
    return 8;
}

// Lookup without side effects on the table. Null means either an id out of range, which has been
// logged, or an id without a record, which has not.
TextureGLES* FindTextureRecord(TextureID id)
{
    if (!CheckRange(id))
        return nullptr;
    return static_cast<TextureGLES*>(GetResourceIDTable().GetResource(id.m_ID));
}

// Returns the existing record or makes an empty one, so null can only come from an id out of range
// or from the allocation itself. The table holds the pointer; RemoveTextureRecord is the
// counterpart that frees it.
TextureGLES* FindOrAddTextureRecord(TextureID id)
{
    if (!CheckRange(id))
        return nullptr;
    TextureGLES* record = static_cast<TextureGLES*>(GetResourceIDTable().GetResource(id.m_ID));
    if (record == nullptr)
    {
        record = KORVA_NEW(TextureGLES, kMemGfxDevice)();
        // Register the record at once, so that a second call with the same id finds it and doesn't
        // allocate another.
        GetResourceIDTable().UpdateResource(id.m_ID, record);
    }
    return record;
}

// Calling this for an id without a record does nothing, so a repeated removal is harmless.
void RemoveTextureRecord(TextureID id)
{
    if (!CheckRange(id))
        return;
    TextureGLES* record = static_cast<TextureGLES*>(GetResourceIDTable().GetResource(id.m_ID));
    if (record == nullptr)
        return;
    // Clear the slot before freeing the record; the table then never holds a pointer to freed
    // memory. The allocator label has to match the one used in FindOrAddTextureRecord.
    GetResourceIDTable().UpdateResource(id.m_ID, nullptr);
    KORVA_DELETE(record, kMemGfxDevice);
}

// Maps an engine dimension number to the target a texture is bound to. Values without a case get
// the 2D target, so the caller receives a bindable target in any event.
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

// Byte size of one slice of a level, counted in whole blocks. With 4x4 blocks of 16 bytes, a 10x6
// level has (10+3)/4 = 3 by (6+3)/4 = 2 blocks, which makes 96 bytes. Uncompressed formats run
// through the same formula with 1x1 blocks. Depth is left out: callers multiply by the number of
// slices.
size_t GetLevelSizeGLES(GraphicsFormat format, int width, int height)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // A block size of 0 in the description counts as 1, which keeps the divisions below from
    // dividing by zero.
    const int blockWidth = desc.blockWidth > 0 ? desc.blockWidth : 1;
    const int blockHeight = desc.blockHeight > 0 ? desc.blockHeight : 1;
    // Round up, because a partly covered block is still stored whole: a 2x2 level of a 4x4-block
    // format takes one full block.
    const size_t blocksX = static_cast<size_t>((width + blockWidth - 1) / blockWidth);
    const size_t blocksY = static_cast<size_t>((height + blockHeight - 1) / blockHeight);
    // The block counts are already size_t, so the product is not limited to the range of int.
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
    // On ES 2.0 glTexImage requires the internal format to equal the pixel format, so a sized code
    // such as GL_RGBA16F gives way to GL_RGBA and the type alone carries the precision. Compressed
    // textures keep their code, since they have no pixel format.
    const uint32_t internalFormat = GetGLESCaps().contextLevel == 1 && !gl.compressed ? gl.format : gl.internalFormat;
    api.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    for (int level = 0; level < mipCount; ++level)
    {
        // Each side is halved per level and stops at 1: a 16x4 texture has levels 16x4, 8x2, 4x1,
        // 2x1 and 1x1.
        const int levelWidth = std::max(width >> level, 1);
        const int levelHeight = std::max(height >> level, 1);
        // Only a 3D texture shrinks in depth. For arrays the depth is the layer count, which is
        // the same at every level.
        const int levelDepth = volume ? std::max(depth >> level, 1) : depth;
        // Only the compressed calls need this size. They must be told the exact byte count even
        // when the data pointer is null.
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
        // A cube map has no single image per level; each of its six faces is allocated through its
        // own target. Other targets run the loop once with the target itself.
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
    // The full upload and the region upload both go through this function. They have to get the
    // same answer for the same format, otherwise a region would be sent in a layout that doesn't
    // match the storage.
    const GraphicsFormat supported = GetGraphicsCaps().FindSupportedFallback(format, 0);
    if (supported == kFormatNone || supported == format)
        return format;
    // Without a converter the fallback's storage could not be filled from the source data, so the
    // original format is tried as long as it has a GL form. If the driver refuses it, the error
    // check after the allocation catches that.
    if (!CanConvertImage(format) && GetGLFormatGLES(format).internalFormat != 0)
        return format;
    return supported;
}

// The levels a texture of `format` keeps of `mipCount`: formats whose levels cannot be smaller than one block lose
// the levels below the block size (a 4x4-block format drops its 2x2 and 1x1 levels).
int GetStoredLevelCount(GraphicsFormat format, int mipCount)
{
    // One level is always kept, however small the texture is. A count of 0 or less is passed
    // through unchanged.
    if (mipCount < 2)
        return mipCount;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // A format without the flag keeps block at 1, which gives one block level and leaves the count
    // as it was.
    int block = 1;
    if ((desc.flags & kFormatPropertyBlockSizedMinimumBit) != 0)
        block = std::max(
            {static_cast<int>(desc.blockWidth), static_cast<int>(desc.blockHeight), static_cast<int>(desc.blockDepth), 1});
    // Number of levels in the chain of one block: 3 for a block of 4 (4, 2, 1). The last of them,
    // the full block, is still allowed, so one less than this is dropped: 9 levels become 9 + 1 -
    // 3 = 7. A chain shorter than the block's own chain keeps only its top level.
    const int blockLevels = CalculateMipMapCount(block, block, block);
    return blockLevels > mipCount ? 1 : mipCount + 1 - blockLevels;
}

// A format's channel swizzle on the bound texture (channels 0 to 3 read R, G, B, A; 4 is zero, 5 one). The
// 2-byte packed formats keep GL's own order; an identity swizzle needs no call.
void ApplyFormatSwizzle(uint32_t target, GraphicsFormat format)
{
    // Acts on whatever texture is bound to the target, so the caller has to bind first.
    // UploadTextureFullGLES calls it only for textures made in their own format and on devices
    // with swizzling.
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (desc.blockSize == 2 && (desc.flags & kFormatPropertyPackedBit) != 0)
        return;
    if (desc.swizzle[0] == 0 && desc.swizzle[1] == 1 && desc.swizzle[2] == 2 && desc.swizzle[3] == 3)
        return;
    constexpr int32_t kChannels[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
    constexpr uint32_t kParameters[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    // Channel by channel: a description of 2, 1, 0, 3 makes red read blue and blue read red.
    // Selector values above 5 are clamped to 5, which reads as one and keeps the index inside the
    // array.
    for (int channel = 0; channel < 4; ++channel)
        gGL->gl.glTexParameteri(target, kParameters[channel], kChannels[std::min<uint32_t>(desc.swizzle[channel], 5)]);
}

// One level (all of its depth for a 3D texture) or one layer of a level into the bound texture.
void UploadLevel(uint32_t target, const GLFormatGLES& gl, int face, int layer, int level, int width, int height, int depth,
                 size_t size, const void* data)
{
    // Expects the texture to be bound and its level allocated, since the Sub calls only fill
    // existing storage. The face counts only for cube maps, the layer only for arrays and the
    // depth only for 3D textures; the caller can pass a slice number for both face and layer.
    GLESApi& api = *gGL;
    if (target == GL_TEXTURE_CUBE_MAP)
    {
        // The six face targets have consecutive codes in the order +X, -X, +Y, -Y, +Z, -Z, so the
        // face number is simply added.
        const uint32_t faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<uint32_t>(face);
        if (gl.compressed)
            api.gl.glCompressedTexSubImage2D(faceTarget, level, 0, 0, width, height, gl.internalFormat,
                                             static_cast<int32_t>(size), data);
        else
            api.gl.glTexSubImage2D(faceTarget, level, 0, 0, width, height, gl.format, gl.type, data);
    }
    else if (target == GL_TEXTURE_3D)
    {
        // A volume level is sent in one call with all of its depth slices, so the size must cover
        // the whole level and not one slice.
        if (gl.compressed)
            api.gl.glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, gl.internalFormat,
                                             static_cast<int32_t>(size), data);
        else
            api.gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, gl.format, gl.type, data);
    }
    else if (target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY)
    {
        // One layer at a time: the layer is the z offset and the depth is 1. In a cube array z
        // counts faces, so face 2 of the second cube is layer 8.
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

// Called right before a sequence whose errors are to be checked. Errors still pending from other
// code are reported under their own message here, so that TakeGLErrorGLES does not blame them on
// the texture calls.
void ReportEarlierGLErrorsGLES()
{
    gGL->CheckErrors("OpenGL ES: error of an earlier call", __FILE__, __LINE__);
}

// Returns the first pending error and discards the rest, or GL_NO_ERROR when there is none. That
// value is 0, so callers can test the result directly in an if.
uint32_t TakeGLErrorGLES()
{
    uint32_t first = GL_NO_ERROR;
    // GL can hold more than one error flag, and each glGetError clears just one. Reading until
    // none is left keeps a remaining flag from showing up in the next check.
    for (uint32_t error = gGL->gl.glGetError(); error != GL_NO_ERROR; error = gGL->gl.glGetError())
        if (first == GL_NO_ERROR)
            first = error;
    return first;
}

namespace
{
// Wording for the log messages only. An unknown target reads as a 2D texture, in line with the
// default of GetGLTextureTarget.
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
    // These tests run before any GL call, so the log can name the reason and the limit, where GL
    // would only give an error code. The limit written last belongs to the returned message; the
    // function reuses the same output for size, layers and levels in turn.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool cube = target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const bool volume = target == GL_TEXTURE_3D;
    const bool layered = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    // Returns before the limit is written, so the caller's start value of 0 is what gets logged.
    if (width < 1 || height < 1 || depth < 1 || mipCount < 1)
        return "sizes and level count must be at least 1";
    *outLimit = cube ? caps.maxCubeMapSize : (volume ? gGL->GetInteger(GL_MAX_3D_TEXTURE_SIZE) : caps.maxTextureSize);
    // Depth is held against the size limit for 3D textures alone; for arrays it is a layer count
    // with its own limit below.
    if (width > *outLimit || height > *outLimit || (volume && depth > *outLimit))
        return "larger than the device's maximum size";
    if (cube && width != height)
        return "cube faces must be square";
    // A cube array passes its faces as depth, so the limit counts faces: 10 cubes need 60 layers.
    if (layered)
    {
        *outLimit = caps.maxTextureArraySlices;
        if (depth > *outLimit)
            return "more layers than the device's maximum";
    }
    *outLimit = CalculateMipMapCount(width, height, volume ? depth : 1);
    // A 256x256 texture has 9 levels at most, and a request for 10 is refused. Array layers do not
    // lengthen the chain, which is why only a volume passes its depth to the count.
    if (mipCount > *outLimit)
        return "more mip levels than the size has";
    return nullptr;
}

// Leaves the record as an empty texture after a refused or failed creation.
void MarkTextureCreateFailed(TextureGLES& texture)
{
    // Both 0 and 0xFFFFFFFF mean "no GL texture" in the record, so neither is handed to the delete
    // call.
    if (texture.name != 0 && texture.name != 0xFFFFFFFFu)
        gGL->DeleteTexture(texture.name);
    texture.name = 0;
    // A size of 0 together with name 0 makes the record read as empty, and
    // UploadTextureRegion2DGLES turns such a record down. Target and format are left as they are.
    texture.width = texture.height = 0;
    texture.depth = 1;
    texture.mipCount = 1;
    texture.createFailed = true;
}
} // namespace

bool UploadTextureFullGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                           GraphicsFormat format, int mipCount, size_t sliceStride)
{
    // Creates the storage for a texture and, if there is data, fills it. The order is fixed:
    // checks, name, bind, swizzle, allocation, error check, record fields, data. The caller sets
    // the target beforehand. False means that no texture was made and the record is empty; true
    // means that the storage exists, even if the data was short, could not be converted or failed
    // to upload.
    const GraphicsFormat uploadFormat = UploadFormatOf(format);
    const GLFormatGLES gl = GetGLFormatGLES(uploadFormat);
    if (gl.internalFormat == 0)
    {
        KORVA_ERROR("OpenGL ES: texture format %u is not supported by this device", format);
        MarkTextureCreateFailed(texture);
        return false;
    }
    int limit = 0;
    // A level count below 1 is treated as a single level, here and in the allocation below.
    if (const char* refused = CheckTextureSizeGLES(texture.target, width, height, depth, std::max(mipCount, 1), &limit))
    {
        KORVA_ERROR("OpenGL ES: cannot create a %s of %dx%dx%d with %d mip levels: %s (limit %d); it stays empty",
                    TextureTargetName(texture.target), width, height, depth, mipCount, refused, limit);
        // An older texture in the record is given up as well, so after a refused upload the record
        // doesn't go on showing stale contents.
        MarkTextureCreateFailed(texture);
        return false;
    }
    GLESApi& api = *gGL;
    // Has to come before the first GL call of this upload, because the check after the allocation
    // takes every error it finds as a failure of this texture.
    ReportEarlierGLErrorsGLES();
    texture.createFailed = false;
    // An existing name is used again. That works only for storage that can be respecified:
    // glTexStorage fails on a texture that is already immutable, so callers that replace such a
    // texture delete it and clear the name first, as UploadTextureCubeArray does.
    if (texture.name == 0 || texture.name == 0xFFFFFFFFu)
        texture.name = api.CreateTexture();
    // All parameter, allocation and upload calls below act on the bound texture, so nothing may
    // bind another one in between.
    api.BindTexture(0, texture.name, texture.target);
    const bool converted = uploadFormat != format;
    // The swizzle describes the byte order of the source format. After a conversion the data is in
    // another format, so it would not apply.
    if (!converted && GetGLESCaps().hasTextureSwizzle)
        ApplyFormatSwizzle(texture.target, format);
    if (converted && (GetGraphicsFormatDesc(format).flags & kFormatPropertyCompressedBit) != 0)
        PrintDecompressionWarning(format);
    const int requestedLevels = std::max(mipCount, 1);
    // From here on mipCount is the number of levels that are filled and recorded. For 256x256 with
    // 9 requested levels and a format whose 4x4 blocks set the minimum, it becomes 7 and the
    // smallest stored level is 4x4.
    mipCount = GetStoredLevelCount(uploadFormat, requestedLevels);
    // With a settable top level the whole requested chain is allocated and sampling stops at the last stored level.
    const bool maxLevel = GetGLESCaps().hasTextureMaxLevel;
    // In the example above this is 9 with a settable top level and 7 without, where the chain has
    // to end at the last stored level.
    const int allocatedLevels = maxLevel ? requestedLevels : mipCount;
    const bool cube = texture.target == GL_TEXTURE_CUBE_MAP;
    const bool volume = texture.target == GL_TEXTURE_3D;
    const bool layered = texture.target == GL_TEXTURE_2D_ARRAY || volume || texture.target == GL_TEXTURE_CUBE_MAP_ARRAY;
    // Immutable storage fixes size, format and level count in one call. Volumes, arrays and cube
    // arrays use the 3D variant; a plain cube map uses the 2D one, which allocates all six faces.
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
    // This is where a lack of memory or a format the driver doesn't take becomes visible. The
    // record fields have not been touched yet, so the failure path leaves nothing half set.
    if (const uint32_t error = TakeGLErrorGLES())
    {
        KORVA_ERROR("OpenGL ES: storage of a %s of %dx%dx%d, format %u, %d mip levels failed (GL error 0x%04X); it stays "
                    "empty",
                    TextureTargetName(texture.target), width, height, depth, uploadFormat, allocatedLevels, error);
        MarkTextureCreateFailed(texture);
        return false;
    }
    // Keeps sampling away from the levels that are allocated but never filled: 9 allocated and 7
    // stored levels give a top level of 6. It has to follow the allocation, since
    // AllocateLevelsMutable sets the same parameter from the allocated count.
    if (maxLevel && allocatedLevels != mipCount)
        api.gl.glTexParameteri(texture.target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    // The format recorded is the one the storage was made in, which can differ from the one
    // requested. Later readers, such as the image access and the plug-in update, depend on that.
    texture.format = uploadFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = cube ? 6 : depth; // a cube map counts its faces as slices
    texture.mipCount = mipCount;
    // Without data the levels are left undefined. This is a success, meant for textures that are
    // filled later.
    if (data == nullptr)
        return true;
    // Data layout: slice by slice (faces of a cube likewise; a volume is one slice), each slice holding its whole
    // mip chain, tightly packed in the source format; slices start at multiples of the stride.
    const int slices = cube ? 6 : (volume ? 1 : (layered ? depth : 1));
    // Declared outside the loops so that its memory is reused; the first level is the largest, and
    // later ones fit into it.
    std::vector<uint8_t> convertedLevel;
    for (int slice = 0; slice < slices; ++slice)
    {
        // Starting from the stride and not from the end of the previous slice matters when levels
        // were dropped: the source still holds the small levels, and the stride jumps over them.
        size_t offset = static_cast<size_t>(slice) * sliceStride;
        for (int level = 0; level < mipCount; ++level)
        {
            const int levelWidth = std::max(width >> level, 1);
            const int levelHeight = std::max(height >> level, 1);
            const int levelDepth = volume ? std::max(depth >> level, 1) : 1;
            // Measured in the source format, because it is used to walk through the caller's data.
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
                // The converted level has a size of its own. A 4x4 block of 16 bytes turned into
                // RGBA8 takes 4 * 4 * 4 = 64 bytes.
                uploadSize = GetLevelSizeGLES(uploadFormat, levelWidth, levelHeight) * static_cast<size_t>(levelDepth);
                convertedLevel.assign(uploadSize, 0);
                if (!ConvertImage(format, levelData, uploadFormat, convertedLevel.data(), levelWidth, levelHeight, levelDepth))
                    return true; // the converter logged why; the storage stands
                levelData = convertedLevel.data();
            }
            // The slice is passed as both face and layer, and UploadLevel picks the one that fits
            // the target. For a volume it is always 0.
            UploadLevel(texture.target, gl, slice, slice, level, levelWidth, levelHeight, levelDepth, uploadSize, levelData);
            // Advance by the source size, not by the uploaded size; after a conversion the two
            // differ and the next level would be read from the wrong place.
            offset += levelSize;
        }
    }
    // Checked once after all levels, so the message names the texture and not the level. The
    // result stays true because the storage is valid.
    if (const uint32_t error = TakeGLErrorGLES())
        KORVA_ERROR("OpenGL ES: uploading the levels of a %s of %dx%dx%d, format %u failed (GL error 0x%04X)",
                    TextureTargetName(texture.target), width, height, depth, uploadFormat, error);
    return true;
}

bool UploadTextureRegion2DGLES(TextureGLES& texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width,
                               int height, GraphicsFormat format)
{
    // Replaces a rectangle in one level of an existing texture. The data is tightly packed in the
    // given format and is converted on the way if the device needs another one. False means that
    // the upload did not succeed; the storage and the record stay as they were.
    const GraphicsFormat uploadFormat = UploadFormatOf(format);
    const GLFormatGLES gl = GetGLFormatGLES(uploadFormat);
    // Returns without a log entry: an empty record, for example after a failed creation, has
    // nothing to update.
    if (gl.internalFormat == 0 || texture.name == 0 || texture.name == 0xFFFFFFFFu)
        return false;
    // The sizes are worked out before the level is validated, so the shift is guarded here:
    // shifting an int by 32 or more is undefined. A level outside 0 to 30 gives size 0 and is
    // refused by the check below.
    const int levelWidth = mipLevel >= 0 && mipLevel < 31 ? std::max(texture.width >> mipLevel, 1) : 0;
    const int levelHeight = mipLevel >= 0 && mipLevel < 31 ? std::max(texture.height >> mipLevel, 1) : 0;
    // Comparing the width with levelWidth - x avoids the sum x + width, which could overflow. On
    // level 2 of a 64-wide texture, 16 texels wide, x = 12 allows a width of at most 4.
    if (mipLevel < 0 || mipLevel >= texture.mipCount || x < 0 || y < 0 || width < 1 || height < 1 || width > levelWidth - x ||
        height > levelHeight - y)
    {
        KORVA_ERROR("OpenGL ES: texture region (%d, %d) %dx%d of mip level %d lies outside the texture (%dx%d, %d mip "
                    "levels); nothing uploaded",
                    x, y, width, height, mipLevel, texture.width, texture.height, texture.mipCount);
        return false;
    }
    // Size in the caller's format, before any conversion. More data than this is accepted and the
    // rest is ignored.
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
        // Conversion comes before any GL call, so a failure here leaves the texture unchanged.
        if (!ConvertImage(format, data, uploadFormat, converted.data(), width, height, 1))
            return false;
        // From now on data points into the local vector, which has to live until the upload call
        // has returned.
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

// Number of layers a view must span to cover the whole texture. A cube array already records its
// depth in faces, so it needs no factor of 6; a 3D texture counts as one layer, as GL demands for
// views of it.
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

// Makes a second texture name that shares the storage of the first but reads it in another format,
// from level 0 and layer 0 on. The caller owns the name and has to delete it. 0 means that views
// are not available or that there is no source texture.
uint32_t CreateTextureViewGLES(uint32_t texture, uint32_t target, uint32_t viewFormat, int levels, int layers)
{
    if (gGL == nullptr || gGL->gl.glTextureView == nullptr || !GetGLESCaps().hasTextureView || texture == 0)
        return 0;
    const uint32_t view = gGL->CreateTexture();
    // GL asks for a source with immutable storage and for a view name that has never been bound,
    // so the new name goes straight into this call without a bind. Counts below 1 are raised to 1.
    gGL->gl.glTextureView(view, target, texture, viewFormat, 0, static_cast<uint32_t>(std::max(levels, 1)), 0,
                          static_cast<uint32_t>(std::max(layers, 1)));
    return view;
}

// Gives the texture name and format to bind for image access in shaders. Image units don't take
// sRGB formats, so for these a view with the linear format of the same layout is made once and
// kept in the record; other formats use the texture itself. For an sRGB texture the result is 0
// when no view can be made.
uint32_t GetImageAccessNameGLES(TextureGLES& texture, uint32_t* outFormat)
{
    const uint32_t internalFormat = GetGLFormatGLES(texture.format).internalFormat;
    *outFormat = internalFormat;
    if (internalFormat != GL_SRGB8 && internalFormat != GL_SRGB8_ALPHA8)
        return texture.name;
    *outFormat = internalFormat == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
    // The view remembers which texture it was made from. A view keeps the shared storage alive on
    // its own, so dropping it also frees the memory of the replaced texture.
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
        // After a failed attempt the source goes back to 0 along with the view, and the next call
        // tries again.
        texture.viewSource = texture.viewName != 0 ? texture.name : 0;
    }
    return texture.viewName;
}

// Makes or replaces a cube array. faceDataSize is the size of one face with its whole mip chain
// and serves as the slice stride: 2 cubes give 12 faces, 12 * faceDataSize bytes in total, and
// face n starts at n * faceDataSize.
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
    // Clearing the name makes UploadTextureFullGLES create a new one; otherwise it would bind the
    // deleted name.
    record->name = 0;
    record->target = GL_TEXTURE_CUBE_MAP_ARRAY;
    // A cube count of 0 or less gives 0 faces. The size check in UploadTextureFullGLES then
    // refuses the texture and marks the record as failed.
    const int faces = 6 * std::max(cubeCount, 0);
    UploadTextureFullGLES(*record, data, faceDataSize * static_cast<size_t>(faces), width, width, faces, format, mipCount,
                          faceDataSize);
}

// Lets a plug-in supply new pixels for a texture. The callback runs twice with the same parameter
// block: first to obtain the pixels, then after the upload. Neither call is made when the texture
// has no record.
void GfxDeviceGLES::IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData)
{
    TextureGLES* record = FindTextureRecord(texture);
    if (record == nullptr || callback == nullptr)
        return;
    GfxPluginTextureUpdateParams params;
    params.userData = userData;
    params.textureID = texture.m_ID;
    // The format of the storage, which can differ from the one first asked for. The plug-in has to
    // deliver its pixels in this one.
    params.format = record->format;
    params.width = static_cast<uint32_t>(record->width);
    params.height = static_cast<uint32_t>(record->height);
    // Taken as the row size of a one-pixel-wide image.
    params.bytesPerPixel = static_cast<uint32_t>(GetRowBytesFromWidthAndFormat(1, GetTextureFormat(record->format)));
    // Stays null unless the callback sets it, which is how the code below knows whether there is
    // anything to upload.
    params.data = nullptr;
    callback(7, &params);
    // The plug-in's pixels are level 0, tightly packed in the texture's format.
    if (params.data != nullptr && record->name != 0)
        UploadTextureRegion2DGLES(*record, static_cast<const uint8_t*>(params.data),
                                  GetLevelSizeGLES(record->format, record->width, record->height), 0, 0, 0, record->width,
                                  record->height, record->format);
    // Made even when nothing was uploaded, so a plug-in can count on the pair. The pixels are read
    // between the two calls, so the memory behind the pointer must stay valid until this one.
    callback(8, &params);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/GLESCaps.h"

#include <GLES3/gl32.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESShell.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Works out what the current GL context can do and records it twice, in the GL-level caps kept
// here and in the engine's GraphicsCaps. DetectCapsGLES runs a detector through a fixed list of
// steps: it settles the context level, reads the driver strings, then fills switches, limits, the
// feature mask and the per-format usage table. Constant tables answer what a level has in its
// core, and extension queries fill in the rest unless the context is clamped. Later steps read
// what earlier ones stored, so their order matters. The caps and the shell hooks are single static
// objects with no locking.
GLESCaps s_GLESCaps;
GLESShellHooks s_ShellHooks;

// Indexed directly by context level: the GL version, then the feature mask a level starts from.
// Level 9, for example, is 4.2. Levels 3 and 4 have equal rows, so what sets the extension pack
// apart is added during detection. Row 0 doubles as the answer for a level out of range.
constexpr GLContextLevelInfo kLevelTable[13] = {
    {0, 0, 0},      {2, 0, 0xe3},     {3, 0, 0xeeb},    {3, 1, 0x10ceeb}, {3, 1, 0x10ceeb}, {3, 2, 0x1eff},   {3, 3, 0x1eff},
    {4, 0, 0x1eff}, {4, 1, 0x133eff}, {4, 2, 0x133eff}, {4, 3, 0x13feff}, {4, 4, 0x13feff}, {4, 5, 0x13feff},
};
static_assert(sizeof(kLevelTable) / sizeof(kLevelTable[0]) == 13);

// A case-sensitive substring test that treats a null text as not containing anything; `part` must
// not be null.
bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// Besides guarding against odd driver answers, this keeps reported limits within the fixed shadow
// arrays of GLESApi, which are indexed by binding, unit or attribute. A driver reporting 96
// texture units, clamped to 0..32, yields 32.
int Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Context levels: 1 OpenGL ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack, 5 and 6 desktop OpenGL 3.2
// and 3.3, 7 to 12 OpenGL 4.0 to 4.5. A set of levels is a mask with bit n for level n.
enum GLESCapsContextLevel : int
{
    // These values repeat the level numbers of GLContextLevel in GLESApi.h, because levels travel
    // as plain ints between the two. Ranges below also rely on the desktop levels following
    // directly after the ES ones.
    kCapsLevelES20 = 1,
    kCapsLevelES30 = 2,
    kCapsLevelES31 = 3,
    kCapsLevelES31AEP = 4,
    kCapsLevelGL32 = 5,
    kCapsLevelGL33 = 6,
    kCapsLevelGL40 = 7,
    kCapsLevelGL41 = 8,
    kCapsLevelGL42 = 9,
    kCapsLevelGL43 = 10,
    kCapsLevelGL44 = 11,
    kCapsLevelGL45 = 12,
};

// Both ends are included: CapsLevels(2, 4) sets bits 2, 3 and 4, which is 0x1C. A first level
// above the last gives the empty set. Being constexpr, it lets the tables below be built and
// checked at compile time.
constexpr uint16_t CapsLevels(int first, int last)
{
    uint16_t levels = 0;
    for (int level = first; level <= last; ++level)
        levels = static_cast<uint16_t>(levels | (1u << level));
    return levels;
}
// Levels 2 to 4, so ES 3.1 and the extension pack are in the set as well as ES 3.0.
constexpr uint16_t kCapsLevelsES3 = CapsLevels(kCapsLevelES30, kCapsLevelES31AEP);
constexpr uint16_t kCapsLevelsES31 = CapsLevels(kCapsLevelES31, kCapsLevelES31AEP);

// What a context level brings by itself, without asking for extensions: one row per capability with the levels
// whose core has it. Rows named "...Extension" are the levels on which detection honours an extension for it.
enum class GLESCoreCap
{
    // The enumerator values are row indices into kCoreCapRows, so a new capability needs its row
    // at the same position in that table.
    InvalidateFramebuffer,
    TextureStorage,
    DrawBuffers,
    UniformBuffers,
    TextureView,
    TextureSwizzle,
    TextureBuffer,
    TextureBufferExtension,
    ESContext,
    DirectStateAccess,
    SamplerObjects,
    MapBufferRange,
    CopyBuffer,
    VertexArrayObjects,
    DrawIndirect,
    PackedDepthStencil,
    SyncObjects,
    MultiviewExtension,
    Level31Features,
    MultisampleTextures,
    ClearDepthf,
    ES2Compatibility,
    InternalFormatQuery,
    TransformFeedbackBuffers,
    MultisampledRenderBuffer,
    BlitFramebuffer,
    Compute,
    CubeMapArrays,
    CubeMapArraysExtension,
    Instancing,
    Tessellation,
    ExtensionPack,
    Index32,
    MirrorOnce,
    CopyImage,
    MultisampledTextureArrays,
    HalfFloatFiltering,
    HalfFloatColorBuffersExtension,
    Norm16TexturesExtension,
    PackedFloatTextures,
    PackedFloatColorBuffers,
    PackedFloatColorBuffersExtension,
    BPTCTextures,
    ETC2Textures,
    // Has to stay last: the size check and the order check of the table both use it as the number
    // of rows.
    Count
};

struct GLESCoreCapRow
{
    GLESCoreCap capability;
    uint16_t levels;
};

// A range from an ES level to GL 4.5 covers ES and desktop together; where desktop gained a
// feature later, two ranges are joined. TextureStorage is levels 2 to 4 plus 9 to 12, or 0x1E1C,
// so GL 4.1 (level 8) is missing from it and has to list an extension instead.
constexpr GLESCoreCapRow kCoreCapRows[] = {
    {GLESCoreCap::InvalidateFramebuffer, kCapsLevelsES3 | CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::TextureStorage, kCapsLevelsES3 | CapsLevels(kCapsLevelGL42, kCapsLevelGL45)},
    {GLESCoreCap::DrawBuffers, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::UniformBuffers, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::TextureView, CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::TextureSwizzle, kCapsLevelsES3 | CapsLevels(kCapsLevelGL33, kCapsLevelGL45)},
    {GLESCoreCap::TextureBuffer, CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::TextureBufferExtension, kCapsLevelsES31},
    // Level 0 (no level chosen) counts as an ES context.
    {GLESCoreCap::ESContext, CapsLevels(0, kCapsLevelES31AEP)},
    {GLESCoreCap::DirectStateAccess, CapsLevels(kCapsLevelGL45, kCapsLevelGL45)},
    {GLESCoreCap::SamplerObjects, kCapsLevelsES3 | CapsLevels(kCapsLevelGL33, kCapsLevelGL45)},
    {GLESCoreCap::MapBufferRange, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::CopyBuffer, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::VertexArrayObjects, CapsLevels(kCapsLevelES31, kCapsLevelGL45)},
    {GLESCoreCap::DrawIndirect, kCapsLevelsES31 | CapsLevels(kCapsLevelGL40, kCapsLevelGL45)},
    {GLESCoreCap::PackedDepthStencil, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::SyncObjects, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::MultiviewExtension, kCapsLevelsES3},
    {GLESCoreCap::Level31Features, CapsLevels(kCapsLevelES31, kCapsLevelGL45)},
    {GLESCoreCap::MultisampleTextures, kCapsLevelsES31 | CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::ClearDepthf, CapsLevels(kCapsLevelES20, kCapsLevelES31AEP) | CapsLevels(kCapsLevelGL41, kCapsLevelGL45)},
    {GLESCoreCap::ES2Compatibility, CapsLevels(kCapsLevelGL41, kCapsLevelGL45)},
    {GLESCoreCap::InternalFormatQuery, CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::TransformFeedbackBuffers, CapsLevels(kCapsLevelGL40, kCapsLevelGL45)},
    {GLESCoreCap::MultisampledRenderBuffer, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::BlitFramebuffer, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::Compute, kCapsLevelsES31 | CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::CubeMapArrays, CapsLevels(kCapsLevelGL40, kCapsLevelGL45)},
    {GLESCoreCap::CubeMapArraysExtension, CapsLevels(kCapsLevelGL32, kCapsLevelGL33)},
    {GLESCoreCap::Instancing, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::Tessellation, CapsLevels(kCapsLevelGL40, kCapsLevelGL45)},
    // The extension pack's extensions count even on a clamped context.
    {GLESCoreCap::ExtensionPack, CapsLevels(kCapsLevelES31AEP, kCapsLevelES31AEP)},
    {GLESCoreCap::Index32, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::MirrorOnce, CapsLevels(kCapsLevelGL44, kCapsLevelGL45)},
    {GLESCoreCap::CopyImage, CapsLevels(kCapsLevelES31AEP, kCapsLevelES31AEP) | CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::MultisampledTextureArrays,
     CapsLevels(kCapsLevelES31AEP, kCapsLevelES31AEP) | CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {GLESCoreCap::HalfFloatFiltering, CapsLevels(kCapsLevelES30, kCapsLevelGL45)},
    {GLESCoreCap::HalfFloatColorBuffersExtension, kCapsLevelsES3},
    {GLESCoreCap::Norm16TexturesExtension, kCapsLevelsES3},
    {GLESCoreCap::PackedFloatTextures, kCapsLevelsES3},
    {GLESCoreCap::PackedFloatColorBuffers, CapsLevels(kCapsLevelES31AEP, kCapsLevelGL45)},
    {GLESCoreCap::PackedFloatColorBuffersExtension, CapsLevels(kCapsLevelES30, kCapsLevelES31)},
    {GLESCoreCap::BPTCTextures, CapsLevels(kCapsLevelGL42, kCapsLevelGL45)},
    {GLESCoreCap::ETC2Textures, kCapsLevelsES3 | CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
};

// Compares each row's capability with its index at compile time. Without this, a row inserted in
// the wrong place would silently give the capabilities after it their neighbour's levels.
constexpr bool CoreCapRowsInOrder()
{
    for (int i = 0; i < static_cast<int>(GLESCoreCap::Count); ++i)
        if (static_cast<int>(kCoreCapRows[i].capability) != i)
            return false;
    return true;
}
// Catches an enumerator added without a row, or a row without an enumerator, before the order
// check walks the table.
static_assert(sizeof(kCoreCapRows) / sizeof(kCoreCapRows[0]) == static_cast<size_t>(GLESCoreCap::Count));
static_assert(CoreCapRowsInOrder(), "one row per capability, in the order of GLESCoreCap");

// Whether `level` is in the set; levels outside 0..12 are in none.
bool CapsLevelsHave(uint16_t levels, int level)
{
    // The range test comes before the shift because shifting by a negative count is undefined. It
    // also keeps bit 15, which has a special meaning in the switch rows, from matching here.
    return level >= 0 && level <= kCapsLevelGL45 && (levels & (1u << level)) != 0;
}

// Whether the core of `level` has the capability.
bool CoreHas(GLESCoreCap capability, int level)
{
    // No search is needed: the two static asserts guarantee that the enumerator is the row's
    // index.
    return CapsLevelsHave(kCoreCapRows[static_cast<int>(capability)].levels, level);
}

// The levels whose core has the capability, for the tables below.
constexpr uint16_t CoreLevels(GLESCoreCap capability)
{
    // Hands out the whole set rather than testing one level, and is constexpr so that kSwitchRows
    // can reuse the rows above instead of repeating their ranges.
    return kCoreCapRows[static_cast<int>(capability)].levels;
}
// In the switch rows, bit 15 of a set stands for every level outside 0..12.
constexpr int kCapsLevelOutsideBit = 15;
// Includes bit 15, so a row with this set also applies to a level outside 0..12.
constexpr uint16_t kCapsLevelsAll = 0xFFFF;
// All bits but bit 1, or 0xFFFD. Level 0 and levels outside 0..12 therefore count as having the
// feature too, not just the levels numerically above ES 2.0.
constexpr uint16_t kCapsLevelsAboveES20 = kCapsLevelsAll & ~(1u << kCapsLevelES20);
constexpr uint16_t kCapsLevelsDesktop = CapsLevels(kCapsLevelGL32, kCapsLevelGL45);
constexpr uint16_t kCapsLevelsES20Only = CapsLevels(kCapsLevelES20, kCapsLevelES20);

// A switch of the GL caps that the core of some levels turns on, and otherwise the first of its extensions the
// driver lists (in row order): extensions count only on `extensionLevels`, and on a clamped context only when
// `evenClamped`.
struct GLESSwitchRow
{
    // A pointer to the bool inside GLESCaps, which lets one loop in DetectLimitsAndSwitches fill
    // all these switches.
    bool GLESCaps::*member;
    // Levels that turn the switch on without asking the driver; 0 means that an extension is
    // always needed.
    uint16_t coreLevels;
    // Levels on which the extension names are looked at; 0 makes the switch depend on the core
    // level alone.
    uint16_t extensionLevels;
    // When true, the extensions still count on a clamped context.
    bool evenClamped;
    // Unused places are null and are skipped. Five is the length of the longest row, the one for
    // depth textures; a longer list needs a larger array.
    const char* extensions[5];
};

// Rows don't depend on each other, since each is decided from the level, the clamp and the
// extension list. As an example, a clamped ES 2.0 context listing both GL_OES_depth24 and
// GL_APPLE_texture_max_level gets hasDepth24, whose row is marked as counting when clamped, but
// not hasTextureMaxLevel.
constexpr GLESSwitchRow kSwitchRows[] = {
    {&GLESCaps::hasUniformBuffers,
     CoreLevels(GLESCoreCap::UniformBuffers),
     kCapsLevelsES20Only,
     false,
     {"GL_ARB_uniform_buffer_object"}},
    {&GLESCaps::hasSRGBDecode, 0, kCapsLevelsAll, false, {"GL_EXT_texture_sRGB_decode"}},
    {&GLESCaps::hasTextureView,
     CoreLevels(GLESCoreCap::TextureView),
     kCapsLevelsAll,
     false,
     {"GL_ARB_texture_view", "GL_OES_texture_view", "GL_EXT_texture_view"}},
    {&GLESCaps::hasDebugLabel, 0, kCapsLevelsAll, true, {"GL_EXT_debug_label"}},
    {&GLESCaps::hasTextureBuffer,
     CoreLevels(GLESCoreCap::TextureBuffer),
     CoreLevels(GLESCoreCap::TextureBufferExtension),
     false,
     {"GL_EXT_texture_buffer"}},
    {&GLESCaps::hasDirectStateAccess,
     CoreLevels(GLESCoreCap::DirectStateAccess),
     kCapsLevelsAll,
     false,
     {"GL_EXT_direct_state_access", "GL_ARB_direct_state_access"}},
    {&GLESCaps::hasSamplerObjects, CoreLevels(GLESCoreCap::SamplerObjects), kCapsLevelsAll, false, {"GL_ARB_sampler_objects"}},
    {&GLESCaps::hasMapBuffer, kCapsLevelsDesktop, kCapsLevelsAll, false, {"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"}},
    {&GLESCaps::hasMapBufferRange,
     CoreLevels(GLESCoreCap::MapBufferRange),
     kCapsLevelsES20Only,
     false,
     {"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"}},
    {&GLESCaps::hasCopyBuffer, CoreLevels(GLESCoreCap::CopyBuffer), kCapsLevelsES20Only, false, {"GL_ARB_copy_buffer"}},
    {&GLESCaps::useVertexArrayObjects, CoreLevels(GLESCoreCap::VertexArrayObjects), 0, false, {}},
    {&GLESCaps::hasDrawIndirect, CoreLevels(GLESCoreCap::DrawIndirect), kCapsLevelsAll, false, {"GL_ARB_draw_indirect"}},
    {&GLESCaps::hasBaseVertex,
     kCapsLevelsDesktop,
     kCapsLevelsAll,
     false,
     {"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex", "GL_ARB_draw_elements_base_vertex"}},
    {&GLESCaps::hasPackedDepthStencil,
     CoreLevels(GLESCoreCap::PackedDepthStencil),
     kCapsLevelsES20Only,
     true,
     {"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"}},
    {&GLESCaps::hasSyncObjects, CoreLevels(GLESCoreCap::SyncObjects), 0, false, {}},
    {&GLESCaps::hasProgramPointSize, kCapsLevelsDesktop, 0, false, {}},
    {&GLESCaps::hasMultiview, 0, CoreLevels(GLESCoreCap::MultiviewExtension), false, {"GL_OVR_multiview"}},
    {&GLESCaps::hasClipDistance, kCapsLevelsDesktop, kCapsLevelsAll, false, {"GL_EXT_clip_cull_distance"}},
    {&GLESCaps::hasDepthClamp, kCapsLevelsDesktop, kCapsLevelsAll, false, {"GL_ARB_depth_clamp"}},
    {&GLESCaps::hasLevel31Features, CoreLevels(GLESCoreCap::Level31Features), 0, false, {}},
    {&GLESCaps::hasMultisampleTextures, CoreLevels(GLESCoreCap::MultisampleTextures), 0, false, {}},
    {&GLESCaps::hasPolygonMode, kCapsLevelsDesktop, 0, false, {}},
    {&GLESCaps::hasClearDepthf, CoreLevels(GLESCoreCap::ClearDepthf), kCapsLevelsAll, false, {"GL_ARB_ES2_compatibility"}},
    {&GLESCaps::hasInternalFormatQuery,
     CoreLevels(GLESCoreCap::InternalFormatQuery),
     kCapsLevelsAll,
     false,
     {"GL_ARB_internalformat_query2"}},
    {&GLESCaps::hasDepthNonlinear, 0, kCapsLevelsAll, false, {"GL_NV_depth_nonlinear"}},
    {&GLESCaps::hasCoverageSample, 0, kCapsLevelsAll, false, {"GL_NV_coverage_sample"}},
    {&GLESCaps::hasBlitScaled, 0, kCapsLevelsAll, false, {"GL_EXT_framebuffer_multisample_blit_scaled"}},
    {&GLESCaps::hasDepth24, kCapsLevelsAboveES20, kCapsLevelsES20Only, true, {"GL_OES_depth24"}},
    {&GLESCaps::hasTextureBaseLevel, kCapsLevelsAboveES20, 0, false, {}},
    {&GLESCaps::hasShaderTextureLod, kCapsLevelsAboveES20, kCapsLevelsES20Only, true, {"GL_EXT_shader_texture_lod"}},
    {&GLESCaps::hasTextureMaxLevel, kCapsLevelsAboveES20, kCapsLevelsES20Only, false, {"GL_APPLE_texture_max_level"}},
    {&GLESCaps::hasRenderToMipmap, kCapsLevelsAboveES20, kCapsLevelsES20Only, true, {"GL_OES_fbo_render_mipmap"}},
    {&GLESCaps::hasBlendMinMax, kCapsLevelsAboveES20, kCapsLevelsES20Only, true, {"GL_EXT_blend_minmax"}},
    {&GLESCaps::hasAdvancedBlendCoherent,
     0,
     kCapsLevelsAll,
     false,
     {"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"}},
    {&GLESCaps::hasDepthTextures,
     kCapsLevelsAboveES20,
     kCapsLevelsES20Only,
     true,
     {"GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture", "GL_WEBGL_depth_texture",
      "GL_ARB_depth_texture"}},
};

// Whether `level` is in a switch row's set (levels outside 0..12 are bit 15).
bool SwitchLevelsHave(uint16_t levels, int level)
{
    // Folds an unknown level into one bit: -1 and 13 both test bit 15, so the shift stays in range
    // and the rows can still say what such a level gets.
    const int bit = level >= 0 && level <= kCapsLevelGL45 ? level : kCapsLevelOutsideBit;
    return (levels & (1u << bit)) != 0;
}

// The row's switch at `level`: on when the level's core has it, else when an extension counts and is listed.
bool DetectSwitch(const GLESApi& api, const GLESSwitchRow& row, int level, bool clamped)
{
    // The core test comes first, so clamping can take away what extensions add but not what the
    // level itself has.
    if (SwitchLevelsHave(row.coreLevels, level))
        return true;
    // The driver is not asked at all when the level ignores extensions for this switch, as it does
    // for the rows whose extension set is 0.
    if (!SwitchLevelsHave(row.extensionLevels, level) || (clamped && !row.evenClamped))
        return false;
    for (const char* extension : row.extensions)
        if (extension != nullptr && api.QueryExtension(extension))
            return true;
    return false;
}

// The program types each level compiles, in the order they are listed.
struct GLESProgramTypeRow
{
    // Goes unchanged into both caps' lists of program types.
    int programType;
    uint16_t levels;
};
// The row order becomes the order of the resulting list. Level 4 yields 4, 3, 2; level 12 yields
// 6, 7, 8; level 1 yields just 5.
constexpr GLESProgramTypeRow kProgramTypeRows[] = {
    {6, CapsLevels(kCapsLevelGL32, kCapsLevelGL45)},
    {7, CapsLevels(kCapsLevelGL41, kCapsLevelGL45)},
    {8, CapsLevels(kCapsLevelGL43, kCapsLevelGL45)},
    {5, CapsLevels(kCapsLevelES20, kCapsLevelES20)},
    {4, kCapsLevelsES3},
    {3, kCapsLevelsES31},
    {2, CapsLevels(kCapsLevelES31AEP, kCapsLevelES31AEP)},
};

// Usage bits of the per-format table.
constexpr uint32_t kUsageSample = 1, kUsageLinear = 2, kUsageRender = 8, kUsageBlend = 16, kUsageMSAA = 0x1E00;
} // namespace

// Points at the same object GetGLESCaps returns, and DetectCapsGLES sets it again on each run.
GLESCaps* gGLESCaps = &s_GLESCaps;
GLESCaps& GetGLESCaps()
{
    return s_GLESCaps;
}
// Assigns a fresh value in place, so gGLESCaps and references from GetGLESCaps stay valid. The
// shell hooks are left alone. Detection writes some limits only when their feature is present, and
// after a reset those hold the defaults of GLESCaps.
void ResetGLESCaps()
{
    s_GLESCaps = GLESCaps{};
}

// Keeps a copy of the hooks. Detection asks them for the device generation, so they have to be set
// before DetectCapsGLES for that answer to count.
void SetGLESShellHooks(const GLESShellHooks& hooks)
{
    s_ShellHooks = hooks;
}
const GLESShellHooks& GetGLESShellHooks()
{
    return s_ShellHooks;
}

// Accepts any number: a level outside 0..12 gets row 0, with version 0.0 and an empty feature
// mask, instead of reading past the table.
GLContextLevelInfo GetContextLevelInfo(int level)
{
    if (level < 0 || level > 12)
        return kLevelTable[0];
    return kLevelTable[level];
}

// Tells whether the driver offers framebuffer invalidation or the older discard extension. It
// doesn't say whether the device uses it: DetectLimitsAndSwitches stores this answer in
// hasDiscardOrInvalidate and decides on use separately.
bool HasInvalidateFramebuffer(const GLESApi& api, int level, bool clamped)
{
    if (CoreHas(GLESCoreCap::InvalidateFramebuffer, level))
        return true;
    if (clamped)
        return false;
    return api.QueryExtension("GL_ARB_invalidate_subdata") || api.QueryExtension("GL_EXT_discard_framebuffer");
}

// No context level brings this in its core, so a clamped context never has it. Either of the two
// extension names is enough.
bool HasMultisampledRenderToTexture(const GLESApi& api, bool clamped)
{
    if (clamped)
        return false;
    return api.QueryExtension("GL_EXT_multisampled_render_to_texture") ||
           api.QueryExtension("GL_IMG_multisampled_render_to_texture");
}

// Besides the level and the extensions, this reads glesVersionMajor from the global caps, so on ES
// 2.0 its answer is complete only after ReadDriverStrings has run.
bool HasTextureStorage(const GLESApi& api, int level, bool clamped)
{
    if (CoreHas(GLESCoreCap::TextureStorage, level))
        return true;
    if (clamped)
        return false;
    if (api.QueryExtension("GL_ARB_texture_storage"))
        return true;
    if (!api.QueryExtension("GL_EXT_texture_storage"))
        return false;
    // Above ES 2.0 the EXT extension is enough by itself; ES 2.0 has one more condition.
    if (level != kCapsLevelES20)
        return true;
    // The level can be 1 although the driver is newer, because ES 2.0 was requested. With a
    // version string of "OpenGL ES 3.2" the parsed major is 3 and the answer is true even without
    // the max-level extension.
    return api.QueryExtension("GL_APPLE_texture_max_level") || GetGLESCaps().glesVersionMajor > 2;
}

// Takes no clamp flag, so on ES 2.0 these extensions count on a clamped context too. Levels 2 to
// 12 have draw buffers in their core; level 0 and unknown levels get false.
bool HasDrawBuffers(const GLESApi& api, int level)
{
    if (CoreHas(GLESCoreCap::DrawBuffers, level))
        return true;
    // The NV route needs both extensions, one for choosing the draw buffers and one for the extra
    // colour attachments.
    if (level == kCapsLevelES20)
        return api.QueryExtension("WEBGL_draw_buffers") ||
               (api.QueryExtension("GL_NV_draw_buffers") && api.QueryExtension("GL_NV_fbo_color_attachments"));
    return false;
}

// Reads the GPU family flags from the global caps, so it gives a meaningful answer only after
// DetectGpuFamily. On the three families tested first, the query counts as absent even when the
// driver lists it.
bool HasDisjointTimerQuery(const GLESApi& api, bool clamped)
{
    const GLESCaps& caps = GetGLESCaps();
    if (caps.isAdreno || caps.isTegra || caps.isNvidia || clamped)
        return false;
    return api.QueryExtension("GL_EXT_disjoint_timer_query");
}

namespace
{
// One detection: the device, the caps it fills and what the earlier steps found. Each step reads the context level,
// the clamp, the renderer string and the extensions, and fills its part of the caps, in the order below.
struct GLESCapsDetector
{
    GLESApi& api;
    GraphicsCaps& caps;
    // DetectCapsGLES binds this to the same static object that HasTextureStorage and
    // HasDisjointTimerQuery read through GetGLESCaps. Binding it to another object would hide the
    // detector's results from them.
    GLESCaps& gles;
    bool clamped = false;
    // Always the opposite of `clamped`; DetectCapsGLES sets the two together.
    bool unclamped = false;
    int level = 0;
    // Levels 5 to 12. At level 0 both this and `es` are false, even though CoreHas counts level 0
    // as an ES context.
    bool desktop = false;
    bool es = false;
    // ES 2.0 has in its core little of what the later levels have; much of it comes from extensions.
    bool es20 = false;
    // This and the renderer name are borrowed pointers from GetDriverString, kept for the
    // substring tests of later steps.
    const char* vendor = nullptr;
    const char* renderer = nullptr;
    // Built up by DetectFeatureMask and DetectColorAttachments, and copied to the caps at the end
    // of the latter.
    uint32_t features = 0;
    // Found by DetectFeatureMask and read again by the format steps, which add the compute usage
    // bit from it.
    bool compute = false;
    // Set in DetectFlags, then read for native shadow maps and for the usage of format 145.
    bool shadowSamplers = false;
    // Set in DetectIntegerFormatUsage and read in DetectSwizzledAndPackedFormatUsage, which
    // therefore has to run after it.
    bool norm16 = false; // 16-bit normalised textures

    // Asks the driver whatever the clamp says. Choosing between this and uext at a call decides
    // whether a clamped context may use the extension.
    bool ext(const char* name) const { return api.QueryExtension(name); }
    // Extensions a clamped context ignores.
    bool uext(const char* name) const { return unclamped && api.QueryExtension(name); }

    void DetectContextLevel(int requested);
    void ReadDriverStrings();
    void DetectGpuFamily();
    void DetectLimitsAndSwitches();
    void DetectProgramTypes();
    void DetectMultisampling();
    void DetectFeatureMask();
    void DetectDeviceMemory();
    void DetectTextureLimits();
    void DetectColorAttachments();
    void DetectFlags();
    void DetectRenderTextureCaps();
    void DetectFormatUsage();
    void DetectFloatAndDepthFormatUsage();
    void DetectIntegerFormatUsage();
    void DetectSwizzledAndPackedFormatUsage();
    void DetectCompressedFormatUsage();
    void PickDefaultFormats();
};

// What the driver offers, never above the request.
void GLESCapsDetector::DetectContextLevel(int requested)
{
    level = requested;
    // GL_MAJOR_VERSION and GL_MINOR_VERSION came with ES 3.0 and desktop GL 3.0, and an ES 2.0
    // context answers them with an error, so the version is filled in by hand.
    if (requested == kCapsLevelES20)
    {
        gles.majorVersion = 2;
        gles.minorVersion = 0;
    }
    else
    {
        gles.majorVersion = static_cast<uint32_t>(api.GetInteger(GL_MAJOR_VERSION));
        gles.minorVersion = api.GetInteger(GL_MINOR_VERSION);
        // The highest level the reported version allows, where 12 means no ceiling. An ES request
        // for level 4 on a 3.0 context gives 2, while on 3.1 or 3.2 it gives 12 and the request
        // stands. A desktop request for level 12 on a 4.1 context gives 7 + 1 = 8.
        int offered;
        if (requested <= 4)
            offered = gles.majorVersion == 2 ? 1 : (gles.majorVersion == 3 && gles.minorVersion == 0) ? 2 : 12;
        else if (gles.majorVersion == 4)
            offered = 7 + gles.minorVersion;
        else if (gles.majorVersion == 3)
            offered = gles.minorVersion <= 2 ? 5 : 6;
        else
            offered = 12;
        // Takes the smaller of the two, so a newer driver never raises the level: a 4.6 context
        // gives 13, and a request of 12 stays 12.
        level = offered < requested ? offered : requested;
    }
    gles.contextLevel = level;
    desktop = IsDesktopGLLevel(level);
    es = level >= kCapsLevelES20 && level <= kCapsLevelES31AEP;
    es20 = level == kCapsLevelES20;
    caps.gles.contextLevel = level;
    caps.gles.majorVersion = static_cast<int32_t>(gles.majorVersion);
    caps.gles.minorVersion = gles.minorVersion;
}

// The renderer, vendor and version strings, printed with the extensions.
void GLESCapsDetector::ReadDriverStrings()
{
    // GetDriverString is documented to answer an empty string instead of null, which the tokeniser
    // below relies on when it dereferences the version.
    vendor = api.GetDriverString(0);
    renderer = api.GetDriverString(1);
    const char* version = api.GetDriverString(2);
    caps.rendererString = renderer;
    caps.vendorString = vendor;
    caps.driverVersionString = "n/a";
    {
        // Splits the version at spaces into at most four parts, the fourth taking the whole rest.
        // "OpenGL ES 3.2 build 7 x" becomes "OpenGL", "ES", "3.2" and "build 7 x", which gives
        // major version 3 and driver version "build 7 x".
        core::string parts[4];
        int count = 0;
        const char* cursor = version;
        while (*cursor != '\0' && count < 4)
        {
            while (*cursor == ' ')
                ++cursor;
            // Reached when the string ends in spaces; without the test an empty part would be
            // added.
            if (*cursor == '\0')
                break;
            // The last part is taken unsplit, because the driver's own version text may contain
            // spaces.
            if (count == 3)
            {
                parts[count++] = cursor;
                break;
            }
            const char* end = std::strchr(cursor, ' ');
            const size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
            parts[count++] = core::string(cursor, length);
            // Leaves the cursor on the space or on the terminator, so the loop either skips on to
            // the next part or ends.
            cursor += length;
        }
        // Stays 0 for a string that doesn't start with "OpenGL ES", as on desktop, so the test for
        // a major version above 2 in HasTextureStorage fails there.
        gles.glesVersionMajor = 0;
        if (count >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
        {
            // atoi stops at the dot, so "3.2" gives 3.
            gles.glesVersionMajor = std::atoi(parts[2].c_str());
            if (count == 4)
                caps.driverVersionString = parts[3];
        }
        // Desktop version strings begin with the number, so a prefix is added to give both kinds
        // the same form: "4.5 build" becomes "OpenGL 4.5 build", while an ES string is kept as it
        // is.
        caps.versionString =
            (count > 0 && parts[0] == "OpenGL") ? core::string(version) : core::FormatString("OpenGL %s", version);
        caps.apiVersionString = caps.versionString;
    }
    PrintConsole("Renderer: %s\n", renderer);
    PrintConsole("Vendor:   %s\n", vendor);
    PrintConsole("Version:  %s\n", version);
    PrintConsole("GLES:     %d\n", gles.glesVersionMajor);
    const core::string extensions = api.GetExtensionsString();
    if (extensions.empty())
        PrintConsole("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintConsoleLines(extensions.c_str());
}

// GPU families; this platform always takes the PowerVR path.
void GLESCapsDetector::DetectGpuFamily()
{
    // The families are recognised by substrings of the renderer name, apart from Vivante, which is
    // looked up in the vendor string.
    gles.isVideoCore = Contains(renderer, "VideoCore");
    gles.isPowerVR = Contains(renderer, "PowerVR");
    gles.isMali = Contains(renderer, "Mali");
    gles.isAdreno = Contains(renderer, "Adreno");
    gles.isTegra = Contains(renderer, "Tegra");
    gles.isIntel = Contains(renderer, "Intel");
    gles.isNvidia = Contains(renderer, "NVIDIA");
    gles.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gles.isVivante = Contains(vendor, "Vivante");
    // Has to stay after the renderer test above, whose result it replaces. Later choices that ask
    // for this family, such as the one on framebuffer invalidation, take its branch whatever the
    // GPU is called.
    gles.isPowerVR = true;
    gles.isES2OnlyGpu = false;
    // Looked at only when the context runs at ES 2.0. The entries are substrings, so "Adreno (TM)
    // 2" covers a name such as "Adreno (TM) 225".
    if (es20)
        for (const char* name : {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2",
                                 "Tegra 3", "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV", "Bluestacks"})
            if (Contains(renderer, name))
            {
                gles.isES2OnlyGpu = true;
                break;
            }
}

// Limits and feature switches.
void GLESCapsDetector::DetectLimitsAndSwitches()
{
    // Runs before the rest of the step because later code reads these switches, for instance
    // hasUniformBuffers before asking for uniform-buffer limits.
    for (const GLESSwitchRow& row : kSwitchRows)
        gles.*row.member = DetectSwitch(api, row, level, clamped);
    // 15 is kMaxVertexAttributes, the size of the attribute shadow in GLESApi.
    gles.maxVertexAttribs = Clamp(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 0, 15);
    gles.hasVertexTextures = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0 ? 1 : 0;
    gles.invalidateDisabled = gles.isPowerVR ? true : gles.isMali;
    gles.hasDiscardOrInvalidate = HasInvalidateFramebuffer(api, level, clamped);
    // With isPowerVR forced on, this comes out false even when the driver offers invalidation;
    // hasDiscardOrInvalidate keeps the driver's real answer.
    gles.hasInvalidateFramebuffer = (gles.isPowerVR || gles.invalidateDisabled) ? false : gles.hasDiscardOrInvalidate;
    gles.hasSRGBWriteControl = false;
    gles.hasES3Compatibility = desktop && ext("GL_ARB_ES3_compatibility");
    gles.hasES31Compatibility = desktop && ext("GL_ARB_ES3_1_compatibility");
    gles.programCreationWorkaround = false;
    gles.useProgramBinary = false;
    gles.hasDebugKHR = false;
    gles.hasDrawBuffers = HasDrawBuffers(api, level);
    gles.noES2CompatibilityWorkaround = desktop && (!ext("GL_ARB_ES2_compatibility") || gles.isIntel || gles.isAMD);
    // Matches whole series by prefix, so "Radeon HD 4" covers "Radeon HD 4850". These get no
    // swizzle even when the core level has it, which in turn makes several alpha, luminance and
    // BGRA formats unsampleable further down.
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        gles.hasTextureSwizzle = false;
    else
        gles.hasTextureSwizzle = CoreHas(GLESCoreCap::TextureSwizzle, level) ||
                                 (unclamped && (ext("GL_ARB_texture_swizzle") || ext("GL_EXT_texture_swizzle")));
    gles.hasTextureStorage = HasTextureStorage(api, level, clamped);
    gles.isESContext = CoreHas(GLESCoreCap::ESContext, level);
    // A clamped context loses two-channel textures even at levels above ES 2.0, and with them the
    // sampling bits of formats 45, 46, 49 and 50.
    gles.hasTextureRG = clamped ? false : es20 ? ext("GL_EXT_texture_rg") : true;
    gles.enableSeamlessCubemaps = desktop || (es && api.m_ForceDesktopContext);
    // Equals hasTextureStorage when the context runs at ES 2.0 and is false at any other level.
    gles.hasES2TextureStorage = es20 && HasTextureStorage(api, kCapsLevelES20, clamped);
    if (es20)
    {
        // Starts from zeros, and GL also answers zeros for an unsupported precision. A missing
        // entry point and a fragment stage without high precision thus give the same result: no
        // highp.
        int32_t range[2] = {0, 0};
        int32_t precision = 0;
        if (api.gl.glGetShaderPrecisionFormat != nullptr)
            api.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        gles.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    else
        gles.hasHighpFragment = true;
    gles.isVivanteWorkaround = gles.isVivante;
    gles.noDepthCubemap = es20 && gles.isAdreno && !ext("GL_OES_depth_texture_cube_map");
    gles.separateStencilInvalidate = false;
    gles.useOwnBufferTargets = gles.isMali;
    gles.hasDisjointTimerQuery = HasDisjointTimerQuery(api, clamped);
    gles.hasES2Compatibility =
        es || ((CoreHas(GLESCoreCap::ES2Compatibility, level) || uext("GL_ARB_ES2_compatibility")) && !gles.isIntel);
    // The numbers are GLESBufferTarget values: 2 is the copy-write binding, used where copy
    // buffers exist, and 1 is the array binding.
    gles.genericBufferTarget = (CoreHas(GLESCoreCap::CopyBuffer, level) || uext("GL_ARB_copy_buffer")) ? 2u : 1u;
    // ES 2.0 has no transform feedback. Elsewhere the driver is asked only at GL 4.0 and up or
    // with the ARB extension; otherwise one buffer is assumed. The cap of 4 matches
    // kMaxTransformFeedbackBindings.
    if (es20)
        gles.maxTransformFeedbackBuffers = 0;
    else if (CoreHas(GLESCoreCap::TransformFeedbackBuffers, level))
        gles.maxTransformFeedbackBuffers = Clamp(api.GetInteger(0x8E70 /* GL_MAX_TRANSFORM_FEEDBACK_BUFFERS */), 0, 4);
    else
        gles.maxTransformFeedbackBuffers =
            uext("GL_ARB_transform_feedback3") ? Clamp(api.GetInteger(0x8E70 /* GL_MAX_TRANSFORM_FEEDBACK_BUFFERS */), 0, 4) : 1;
    caps.hasGPUSkinning = gles.maxTransformFeedbackBuffers > 0 ? 1 : 0;
    // ES 2.0 reports vectors of four components, so the count is multiplied: 128 vectors become
    // 512 components.
    gles.maxVertexUniformComponents =
        es20 ? api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    gles.minBufferSize = 64;
    // Without uniform buffers these names are not valid queries, so the limits are left untouched.
    // The cap of 64 is the size of the uniform-binding shadow in GLESApi.
    if (gles.hasUniformBuffers)
    {
        gles.maxUniformBufferBindings = Clamp(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 0, 64);
        gles.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
}

// The program types of the context level.
void GLESCapsDetector::DetectProgramTypes()
{
    // Both counts restart at zero, so running detection again replaces the lists instead of adding
    // to them.
    gles.programTypeCount = 0;
    for (const GLESProgramTypeRow& row : kProgramTypeRows)
        if (CapsLevelsHave(row.levels, level))
            gles.programTypes[gles.programTypeCount++] = row.programType;
    caps.supportedProgramTypeCount = 0;
    for (int i = 0; i < gles.programTypeCount; ++i)
        caps.AddSupportedProgramType(gles.programTypes[i]);
}

// Multisampled render buffers and textures, and framebuffer blits.
void GLESCapsDetector::DetectMultisampling()
{
    gles.hasMultisampledRenderToTexture = HasMultisampledRenderToTexture(api, clamped);
    // Tried in order of strength: the core level, then the clamp, then extensions. The NV
    // multisample extension counts only together with the NV blit extension, as the multisampled
    // surface has to be resolved by a blit.
    if (CoreHas(GLESCoreCap::MultisampledRenderBuffer, level))
        gles.hasMultisampledRenderBuffer = true;
    else if (clamped)
        gles.hasMultisampledRenderBuffer = false;
    else if (gles.hasMultisampledRenderToTexture)
        gles.hasMultisampledRenderBuffer = true;
    else if (ext("GL_ARB_framebuffer_object") || ext("GL_APPLE_framebuffer_multisample"))
        gles.hasMultisampledRenderBuffer = true;
    else if (ext("GL_NV_framebuffer_multisample"))
        gles.hasMultisampledRenderBuffer = ext("GL_NV_framebuffer_blit");
    else
        gles.hasMultisampledRenderBuffer = false;
    if (!gles.hasMultisampledRenderToTexture && !gles.hasMultisampledRenderBuffer)
        gles.maxSamples = 1;
    else
    {
        // The IMG extension has its own query name for the limit, so the general one is used only
        // when that extension is not listed.
        gles.maxSamples = ext("GL_IMG_multisampled_render_to_texture") ? api.GetInteger(0x9135 /* GL_MAX_SAMPLES_IMG */)
                                                                       : api.GetInteger(GL_MAX_SAMPLES);
        // A driver may list support yet report 0 samples. Both switches are then turned off and
        // the count set to 1, so later tests for more than one sample and for the
        // render-to-texture switch agree.
        if (gles.maxSamples == 0)
        {
            gles.hasMultisampledRenderToTexture = false;
            gles.hasMultisampledRenderBuffer = false;
            gles.maxSamples = 1;
        }
    }
    if (CoreHas(GLESCoreCap::BlitFramebuffer, level))
        gles.hasBlitFramebuffer = gles.hasReadDrawFramebuffers = true;
    else if (clamped)
    {
        // The APPLE extension separates the read and draw bindings without offering a general
        // blit, which is why the two switches can differ here and in the last branch.
        gles.hasBlitFramebuffer = false;
        gles.hasReadDrawFramebuffers = ext("GL_APPLE_framebuffer_multisample");
    }
    else if (ext("GL_NV_framebuffer_blit") && ext("GL_NV_read_buffer"))
        gles.hasBlitFramebuffer = gles.hasReadDrawFramebuffers = true;
    else
    {
        gles.hasBlitFramebuffer = ext("GL_ARB_framebuffer_blit");
        gles.hasReadDrawFramebuffers = gles.hasBlitFramebuffer || ext("GL_APPLE_framebuffer_multisample");
    }
    // GL_FRAMEBUFFER binds draw and read together; the separate draw target is chosen only for
    // Vivante, and only when the context has it.
    gles.drawFramebufferTarget = (gles.hasReadDrawFramebuffers && gles.isVivante) ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// The feature mask of the level, with compute, arrays, instancing, geometry and tessellation.
void GLESCapsDetector::DetectFeatureMask()
{
    // Starts from the level's row and then mostly adds to it; the instancing bit is the one that
    // can also be removed.
    features = GetContextLevelInfo(level).featureMask;
    // Below the core levels all three ARB extensions are needed together, since compute shaders
    // here also write to images and storage buffers.
    compute = CoreHas(GLESCoreCap::Compute, level) ||
              (unclamped && ext("GL_ARB_compute_shader") && ext("GL_ARB_shader_image_load_store") &&
               ext("GL_ARB_shader_storage_buffer_object"));
    if (compute)
    {
        features |= kGLESFeatureCompute;
        // The caps of 24 and 8 are the sizes of the storage and atomic-counter shadows in GLESApi.
        gles.maxShaderStorageBindings = Clamp(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 0, 24);
        gles.maxAtomicCounterBindings = Clamp(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 0, 8);
        const int images = api.GetInteger(GL_MAX_IMAGE_UNITS);
        // A random-write target may need a storage binding or an image unit, so the scarcer one
        // decides: 24 bindings and 8 image units give 8. With 0 the random-write feature isn't
        // added.
        caps.maxRandomWriteTargets = gles.maxShaderStorageBindings < images ? gles.maxShaderStorageBindings : images;
        if (caps.maxRandomWriteTargets >= 1)
            features |= kGLESFeatureRandomWrite;
    }
    if (!es20 && !gles.isVivante)
        features |= kGLESFeatureTextureArrays;
    // GL 4.0 and up have cube-map arrays in the core. The extension names are consulted only at GL
    // 3.2 and 3.3, so listing one on an ES context adds nothing here.
    if (CoreHas(GLESCoreCap::CubeMapArrays, level) ||
        (unclamped && CoreHas(GLESCoreCap::CubeMapArraysExtension, level) &&
         (ext("GL_ARB_texture_cube_map_array") || ext("GL_OES_texture_cube_map_array") || ext("GL_EXT_texture_cube_map_array"))))
        features |= kGLESFeatureCubeArrays;
    // Instancing needs uniform buffers as well, so the bit is cleared when either is missing, even
    // if the level's table row had set it.
    const bool instancing =
        CoreHas(GLESCoreCap::Instancing, level) || (unclamped && (ext("GL_NV_draw_instanced") || ext("GL_EXT_draw_instanced") ||
                                                                  ext("GL_ARB_draw_instanced") || ext("ANGLE_instanced_arrays")));
    if (gles.hasUniformBuffers && instancing)
        features |= kGLESFeatureInstancing;
    else
        features &= ~kGLESFeatureInstancing;
    // At level 4 the extension counts on a clamped context too, because the pack is part of that
    // level. Other ES levels need to be unclamped.
    if (desktop || ((CoreHas(GLESCoreCap::ExtensionPack, level) || unclamped) &&
                    (ext("GL_ARB_geometry_shader4") || ext("GL_OES_geometry_shader") || ext("GL_EXT_geometry_shader"))))
        features |= kGLESFeatureGeometryShaders;
    // Unlike geometry shaders, tessellation isn't taken for granted on all desktop levels: GL 3.2
    // and 3.3 need the extension and an unclamped context.
    if (CoreHas(GLESCoreCap::Tessellation, level) ||
        ((CoreHas(GLESCoreCap::ExtensionPack, level) || unclamped) &&
         (ext("GL_ARB_tessellation_shader") || ext("GL_OES_tessellation_shader") || ext("GL_EXT_tessellation_shader"))))
        features |= kGLESFeatureTessellation;
    if (CoreHas(GLESCoreCap::Level31Features, level))
        features |= kGLESFeatureLevel31;
}

// Device generation and memory.
void GLESCapsDetector::DetectDeviceMemory()
{
    // Without a hook the generation is 0, which leaves the large-memory flag off; 18 is the first
    // generation that sets it.
    const int generation = GetGLESShellHooks().getDeviceGeneration != nullptr ? GetGLESShellHooks().getDeviceGeneration() : 0;
    caps.largeMemoryFlag = generation > 17 ? 1 : 0;
    caps.videoMemoryMB = EstimateVideoMemoryMB(QueryPhysicalMemoryMB());
}

// Texture units and sizes.
void GLESCapsDetector::DetectTextureLimits()
{
    // 32 is kMaxTextureUnits, the size of the texture and sampler shadows; ActivateTextureUnit
    // refuses units beyond the count found here.
    gles.maxTextureUnits = Clamp(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 0, 32);
    caps.maxTexUnits = gles.maxTextureUnits;
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderBufferSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // Render textures are limited by the render-buffer size and not by the texture size, even
    // where the latter is larger.
    caps.maxRenderTextureSize = caps.maxRenderBufferSize;
    // The layer limit is queried only once DetectFeatureMask has found texture arrays; a context
    // without them reports a single slice.
    caps.maxTextureArraySlices = (features & kGLESFeatureTextureArrays) != 0 ? api.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // Goes through uext, so a clamped context reports 1 even when the driver can filter
    // anisotropically.
    if (uext("GL_EXT_texture_filter_anisotropic") || uext("WEBKIT_EXT_texture_filter_anisotropic"))
        caps.maxAnisoLevel = api.GetInteger(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */);
    else
        caps.maxAnisoLevel = 1;
    caps.maxConstantBufferSize = gles.maxUniformBlockSize;
}

// Colour attachments; the feature mask is final after them.
void GLESCapsDetector::DetectColorAttachments()
{
    if (gles.hasDrawBuffers)
    {
        // Limited to 1..8. A driver with 4 attachments sets only the four-target feature, while
        // one with 8 or more sets both.
        caps.maxMRTs = Clamp(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8);
        if (caps.maxMRTs >= 4)
            features |= kGLESFeatureMRT4;
        if (caps.maxMRTs >= 8)
            features |= kGLESFeatureMRT8;
    }
    else
        caps.maxMRTs = 1;
    // The mask is published here, so a bit added to `features` by a later step would not reach
    // either caps structure.
    gles.featureMask = features;
    caps.shaderFeatures = features; // the shader system checks program requirements and compute against it
    caps.hasInstancing = (features & kGLESFeatureInstancing) != 0 ? 1 : 0;
}

// Index, texture and copy flags.
void GLESCapsDetector::DetectFlags()
{
    // A clamped context keeps advanced blending from level 4 upwards: clamped at level 3 it is
    // off, clamped at level 4 an extension turns it on.
    gles.hasAdvancedBlend = (ext("GL_KHR_blend_equation_advanced") || ext("GL_NV_blend_equation_advanced")) &&
                            !(clamped && level < kCapsLevelES31AEP);
    // The blending a shader pass may ask for: its support test reads these, so a pass with min/max or advanced
    // blending runs wherever the device's blend states can set them.
    caps.hasSeparateMRTBlend = (level >= kCapsLevelGL40 || (desktop && ext("GL_ARB_draw_buffers_blend"))) ? 1 : 0;
    caps.hasBlendMinMax = gles.hasBlendMinMax ? 1 : 0;
    caps.hasBlendAdvanced = gles.hasAdvancedBlend ? 1 : 0;
    // Levels 2 to 12 have 32-bit indices in the core. ES 2.0 draws with 8-bit and 16-bit ones
    // unless the extension is there.
    caps.has32BitIndexBuffer = (CoreHas(GLESCoreCap::Index32, level) || (es20 && uext("GL_OES_element_index_uint"))) ? 1 : 0;
    caps.hasMirrorOnce =
        (CoreHas(GLESCoreCap::MirrorOnce, level) || uext("GL_EXT_texture_mirror_clamp_to_edge") ||
         uext("GL_ARB_texture_mirror_clamp_to_edge") || uext("GL_EXT_texture_mirror_clamp") || uext("GL_ATI_texture_mirror_once"))
            ? 1
            : 0;
    caps.usesOpenGLConventions = 1;
    caps.has3DTexture = (es20 ? ext("GL_OES_texture_3D") : true) ? 1 : 0;
    // VideoCore gets the lower value even when it lists the extension. Levels above ES 2.0 are not
    // asked.
    if (es20)
        caps.npotSupport = (ext("GL_OES_texture_npot") && !gles.isVideoCore) ? 2 : 1;
    else
        caps.npotSupport = 2;
    caps.npotRenderTextureSupport = caps.npotSupport;
    // ES 2.0 needs both extensions, so a driver that lists GL_EXT_sRGB alone counts as having no
    // sRGB textures, and formats 3 and 4 drop to usage 2.
    gles.hasSRGBTextures = !es20 || (ext("GL_EXT_sRGB") && ext("GL_EXT_pvrtc_sRGB"));
    caps.hasSRGBReadWrite = gles.hasSRGBTextures ? 1 : 0;
    shadowSamplers = !es20 || ext("GL_EXT_shadow_samplers");
    caps.hasShadowSamplers[0] = caps.hasShadowSamplers[1] = shadowSamplers ? 1 : 0;
    caps.hasRenderToMipLevels = gles.hasRenderToMipmap ? 1 : 0;
    caps.hasTextureViews = gles.hasTextureView ? 1 : 0;
    caps.copyTextureSupport = (CoreHas(GLESCoreCap::CopyImage, level) || uext("GL_ARB_copy_image") || uext("GL_OES_copy_image") ||
                               uext("GL_EXT_copy_image"))
                                  ? 31u
                                  : 0u;
}

// Asks the driver nothing: the answers are derived from the switches, sample count and feature
// mask found before, so it has to follow the multisampling, feature-mask and flag steps.
void GLESCapsDetector::DetectRenderTextureCaps()
{
    // What render textures can be: every GL level renders into cube faces; depth cube maps need depth textures
    // (and the cube extension on the Adreno path at ES 2.0); array and cube-array targets follow the feature mask;
    // 3D targets need 3D textures with layer attachment (texture arrays); mips need rendering into mip levels.
    caps.hasRenderToCubemap = 1;
    caps.hasRenderToDepthCubemap = (gles.hasDepthTextures && !gles.noDepthCubemap) ? 1 : 0;
    caps.has2DArrayTexture = (features & kGLESFeatureTextureArrays) != 0 ? 1 : 0;
    caps.hasCubeArrayTexture = (features & kGLESFeatureCubeArrays) != 0 ? 1 : 0;
    caps.hasRenderTo3DTexture = (caps.has3DTexture != 0 && (features & kGLESFeatureTextureArrays) != 0) ? 1 : 0;
    caps.hasNativeDepthTexture = gles.hasDepthTextures ? 1 : 0;
    caps.hasNativeShadowMap = (gles.hasDepthTextures && shadowSamplers) ? 1 : 0;
    caps.hasMipMappedRenderTextures = gles.hasRenderToMipmap ? 1 : 0;
    // Multisampled surfaces: render buffers resolved by blits, or the render-to-texture extension.
    caps.hasMultisampledRenderTextures =
        (gles.maxSamples > 1 && (gles.hasMultisampledRenderBuffer || gles.hasMultisampledRenderToTexture)) ? 1 : 0;
    // This and the next flag each build on the one before. With four samples, level 2 gets
    // multisampled render textures only, level 3 can also sample them, and level 4 adds arrays of
    // them.
    caps.hasMultisampledTextureSampling = (caps.hasMultisampledRenderTextures != 0 && gles.hasMultisampleTextures) ? 1 : 0;
    caps.hasMultisampled2DArrayTextures =
        (caps.hasMultisampledTextureSampling != 0 && CoreHas(GLESCoreCap::MultisampledTextureArrays, level)) ? 1 : 0;
    // Implicit resolve on tile memory: the multisampled samples are never stored.
    caps.hasMemorylessMultisampling = gles.hasMultisampledRenderToTexture ? 1 : 0;
    caps.hasDepthSampledWithColor = gles.hasDepthTextures ? 1 : 0;
    // GL texture origin is the bottom row, as rendering produces it: render textures need no flip.
    caps.noRenderTextureFlip = 1;
}

// Per-format usage (bits: 0 sample, 1 linear filtering, 3 render, 4 blend, 9 to 12 multisampled render).
void GLESCapsDetector::DetectFormatUsage()
{
    // Runs first because it resets the whole table before writing its own entries; after any of
    // the other three it would wipe their results.
    DetectFloatAndDepthFormatUsage();
    DetectIntegerFormatUsage();
    DetectSwizzledAndPackedFormatUsage();
    DetectCompressedFormatUsage();
    uint32_t* u = caps.formatUsage;
    // Adds the multisample bits last, when the render bits of all formats are final. A usage of 27
    // becomes 0x1E1B, while a format with usage 2 is left as it is.
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        if ((u[format] & kUsageRender) != 0)
            u[format] |= kUsageMSAA;
    (void)kUsageBlend;
}

// 8-bit, half and float colour formats and the depth formats.
void GLESCapsDetector::DetectFloatAndDepthFormatUsage()
{
    const bool halfTextures = es20 ? uext("GL_OES_texture_half_float") : true;
    const bool floatTextures = es20 ? uext("GL_OES_texture_float") : true;
    const bool halfFilter = CoreHas(GLESCoreCap::HalfFloatFiltering, level) || (es20 && ext("GL_OES_texture_half_float_linear"));
    const bool floatFilter = desktop || (es && ext("GL_OES_texture_float_linear"));
    const bool halfRender = desktop || uext("GL_EXT_color_buffer_float") || uext("GL_EXT_color_buffer_half_float");
    // Stricter than halfRender, which serves format 48: here Adreno 3xx is left out when
    // GL_EXT_color_buffer_float is listed, and ES 2.0 with the half-float extension also needs
    // two-channel and half-float textures.
    bool halfColorBuffers;
    if (desktop)
        halfColorBuffers = true;
    else if (uext("GL_EXT_color_buffer_float"))
        halfColorBuffers = !(gles.isAdreno && es && Contains(renderer, "Adreno (TM) 3"));
    else if (uext("GL_EXT_color_buffer_half_float"))
        halfColorBuffers = CoreHas(GLESCoreCap::HalfFloatColorBuffersExtension, level) ||
                           (es20 && ext("GL_EXT_texture_rg") && ext("GL_OES_texture_half_float"));
    else
        halfColorBuffers = false;
    const bool floatColorBuffers = desktop || uext("GL_EXT_color_buffer_float");
    const bool float4ColorBuffers = desktop || uext("WEBGL_color_buffer_float") || uext("GL_EXT_color_buffer_float");
    // Rendering to 32-bit float and blending into it are separate abilities on ES, so the blend
    // bit has its own extension.
    const bool floatBlend = desktop || ext("GL_EXT_float_blend");
    // Bit 8 goes to formats usable by compute. C grants it on any context with compute, CD on
    // desktop ones only.
    const uint32_t C = compute ? 256u : 0u;
    const uint32_t CD = (compute && desktop) ? 256u : 0u;
    // The starting value for each format is linear filtering without sampling. A format that no
    // step assigns keeps 2 and so stays unusable as a texture.
    for (uint32_t& usage : caps.formatUsage)
        usage = kUsageLinear;
    uint32_t* u = caps.formatUsage;
    u[0] = 2;
    // 27 is sample 1, linear 2, render 8 and blend 16.
    u[3] = u[4] = gles.hasSRGBTextures ? 27u : 2u;
    u[5] = (gles.hasTextureRG ? 1u + 2u + 8u + 16u : 2u) + (es ? 1u : 0u) + CD;
    u[6] = (gles.hasTextureRG ? 1u + 2u + 8u + 16u : 2u) + CD;
    u[7] = 27;
    u[8] = 27 + C;
    // Each term owns its own bits, so adding them works like a bitwise or. On an unclamped ES 3.0
    // context with GL_EXT_color_buffer_float and without float compute, half-float filtering being
    // in the core, this gives 1 + 2 + 24 = 27.
    u[45] = u[46] = ((gles.hasTextureRG && halfTextures) ? kUsageSample : 0u) + (halfFilter ? kUsageLinear : 0u) +
                    (halfColorBuffers ? 24u : 0u) + CD;
    u[47] = (halfTextures ? 1u : 0u) + (halfFilter ? 2u : 0u) + (desktop ? 24u : 0u);
    u[48] = (halfTextures ? 1u : 0u) + (halfFilter ? 2u : 0u) + (halfRender ? 24u : 0u) + C;
    // Render and blend are added separately: with colour buffers but without float blending the
    // result has 8 and lacks 16.
    u[49] = ((gles.hasTextureRG && floatTextures) ? 1u : 0u) + (floatFilter ? 2u : 0u) + (floatColorBuffers ? 8u : 0u) +
            ((floatColorBuffers && floatBlend) ? 16u : 0u) + C;
    u[50] = ((gles.hasTextureRG && floatTextures) ? 1u : 0u) + (floatFilter ? 2u : 0u) + (floatColorBuffers ? 8u : 0u) +
            ((floatColorBuffers && floatBlend) ? 16u : 0u) + CD;
    u[51] = (floatTextures ? 1u : 0u) + (floatFilter ? 2u : 0u) + (desktop ? 24u : 0u);
    u[52] = (floatTextures ? 1u : 0u) + (floatFilter ? 2u : 0u) + (float4ColorBuffers ? 8u : 0u) +
            ((float4ColorBuffers && floatBlend) ? 16u : 0u) + C;
    u[66] = 10 + (desktop ? 1u : 0u);
    u[68] = 10 + (desktop ? 1u : 0u);
    u[67] = 10;
    u[69] = u[71] = 11;
    u[70] = 10 + (es ? 1u : 0u);
    u[90] = 25 + (desktop ? 2u : 0u);
    // Without 24-bit depth an ES context gets 0 here, which removes even the linear bit set at the
    // start.
    u[91] = (desktop ? 2u : 0u) + (gles.hasDepth24 ? 25u : 0u);
    u[92] = 8 + (desktop ? 2u : 0u) + (gles.hasPackedDepthStencil ? 17u : 0u);
    u[93] = u[94] = (desktop ? 2u : 0u) + (!es20 ? 25u : 0u);
    u[95] = es20 ? 2u : 27u;
}

// Integer, SNorm and 16-bit normalised formats.
void GLESCapsDetector::DetectIntegerFormatUsage()
{
    const uint32_t C = compute ? 256u : 0u;
    const uint32_t CD = (compute && desktop) ? 256u : 0u;
    uint32_t* u = caps.formatUsage;
    const bool snormRender = desktop || ext("GL_EXT_render_snorm");
    // Kept in the detector because the next format step needs it. On ES the extension counts for
    // sampling from level 2 up.
    norm16 = desktop || (CoreHas(GLESCoreCap::Norm16TexturesExtension, level) && ext("GL_EXT_texture_norm16"));
    const bool norm16Render = desktop || ext("GL_EXT_texture_norm16");
    u[1] = ext("GL_EXT_texture_sRGB_R8") ? 3u : 2u;
    u[2] = ext("GL_EXT_texture_sRGB_RG8") ? 3u : 2u;
    // 26 is linear, render and blend. From ES 3.0 up the formats are always sampleable, giving 3
    // without signed-normalised rendering and 27 with it.
    u[9] = u[10] = (es20 ? 0u : 1u) + (snormRender ? 26u : 2u) + CD;
    u[11] = 2u + (es20 ? 0u : 1u) + (desktop ? 24u : 0u);
    u[12] = (es20 ? 0u : 1u) + (snormRender ? 26u : 2u) + C;
    // This list and the two after it get the same base, 27 above ES 2.0 and 2 on it, and differ in
    // the compute bit: desktop only here, none in the second, any compute context in the third. On
    // ES 3.1 format 13 gets 27 and format 16 gets 2 + 256 + 25 = 283.
    for (int format : {13, 14, 17, 18, 29, 30, 33, 34, 38, 42})
        u[format] = 2u + CD + (es20 ? 0u : 25u);
    for (int format : {15, 19, 31, 35, 39, 43})
        u[format] = es20 ? 2u : 27u;
    for (int format : {16, 20, 32, 36, 37, 40, 41, 44})
        u[format] = 2u + C + (es20 ? 0u : 25u);
    for (int format : {21, 22, 24})
        u[format] = 2u + CD + (norm16 ? 1u : 0u) + (norm16Render ? 24u : 0u);
    for (int format : {23, 27})
        u[format] = (norm16 ? 1u : 0u) + (desktop ? 26u : 2u);
    // Sampling follows the 16-bit textures, but rendering follows signed-normalised support, so
    // either can be present without the other.
    for (int format : {25, 26, 28})
        u[format] = 2u + CD + (norm16 ? 1u : 0u) + (snormRender ? 24u : 0u);
}

// Alpha, luminance and BGRA formats, packed float and 10-bit formats.
void GLESCapsDetector::DetectSwizzledAndPackedFormatUsage()
{
    const uint32_t CD = (compute && desktop) ? 256u : 0u;
    uint32_t* u = caps.formatUsage;
    u[53] = es20 ? 3u : 2u;
    // ES 2.0 samples this format directly. Later levels have to imitate it with a two-channel
    // texture and a swizzle, so both are required.
    u[54] = (es20 || (gles.hasTextureRG && gles.hasTextureSwizzle)) ? 3u : 2u;
    u[55] = (gles.hasTextureSwizzle && norm16) ? 3u : 2u;
    u[56] = u[58] = gles.hasTextureSwizzle ? 3u : 2u;
    const bool bgra = desktop || gles.hasTextureSwizzle || ext("GL_APPLE_texture_format_BGRA8888") ||
                      ext("GL_EXT_texture_format_BGRA8888") || ext("GL_IMG_texture_format_BGRA8888");
    u[57] = u[59] = bgra ? 3u : 2u;
    for (int format : {60, 61, 62, 63, 64, 65, 78, 79})
        u[format] = es20 ? 2u : 3u;
    u[72] = desktop ? 11u : 2u;
    const bool packedFloatTextures = es20 ? (uext("GL_APPLE_texture_packed_float") || uext("GL_NV_packed_float")) : true;
    // Levels 4 to 12 render to packed float in the core. Levels 2 and 3 need one of two
    // extensions, and ES 2.0 needs the APPLE texture and colour-buffer pair or the NV extension.
    bool packedFloatBuffers = CoreHas(GLESCoreCap::PackedFloatColorBuffers, level);
    if (!packedFloatBuffers && unclamped)
    {
        if (CoreHas(GLESCoreCap::PackedFloatColorBuffersExtension, level))
            packedFloatBuffers = ext("GL_EXT_color_buffer_float") || ext("GL_APPLE_color_buffer_packed_float");
        else if (es20)
            packedFloatBuffers =
                (ext("GL_APPLE_texture_packed_float") && ext("GL_APPLE_color_buffer_packed_float")) || ext("GL_NV_packed_float");
    }
    u[73] = 2u + (packedFloatTextures ? 1u : 0u) +
            ((unclamped && ext("GL_APPLE_color_buffer_packed_float") &&
              (CoreHas(GLESCoreCap::PackedFloatTextures, level) || ext("GL_APPLE_texture_packed_float")))
                 ? 24u
                 : 0u);
    u[74] = 2u + (packedFloatTextures ? 1u : 0u) + (packedFloatBuffers ? 24u : 0u) + CD;
    const bool tenBit = es20 ? ext("GL_EXT_texture_type_2_10_10_10_REV") : true;
    u[75] = u[76] = 2u + CD + (tenBit ? 25u : 0u);
}

// Compressed formats: sampleable when the driver decodes them.
void GLESCapsDetector::DetectCompressedFormatUsage()
{
    uint32_t* u = caps.formatUsage;
    const bool s3tc = desktop || uext("GL_EXT_texture_compression_s3tc") || uext("WEBGL_compressed_texture_s3tc") ||
                      uext("WEBKIT_WEBGL_compressed_texture_s3tc");
    const bool s3tcSRGB = desktop || uext("GL_EXT_sRGB") || uext("GL_NV_sRGB_formats") || (unclamped && gles.isIntel) ||
                          uext("WEBGL_compressed_texture_s3tc_srgb");
    // In 96 to 101 the even numbers follow the sRGB test and the odd ones the plain test, since a
    // driver may offer one without the other. The result is 3 when supported and 2 when not.
    for (int format : {96, 98, 100})
        u[format] = 2u + (s3tcSRGB ? 1u : 0u);
    for (int format : {97, 99, 101})
        u[format] = 2u + (s3tc ? 1u : 0u);
    const bool rgtc = desktop || uext("GL_ARB_texture_compression_rgtc") || uext("GL_EXT_texture_compression_rgtc");
    for (int format = 102; format <= 105; ++format)
        u[format] = 2u + (rgtc ? 1u : 0u);
    const bool bptc = CoreHas(GLESCoreCap::BPTCTextures, level) || uext("GL_ARB_texture_compression_bptc");
    for (int format = 106; format <= 109; ++format)
        u[format] = 2u + (bptc ? 1u : 0u);
    const bool pvrtcSRGB = uext("GL_EXT_pvrtc_sRGB");
    const bool pvrtc = uext("GL_IMG_texture_compression_pvrtc") || uext("WEBGL_compressed_texture_pvrtc");
    for (int format : {110, 112, 114, 116})
        u[format] = 2u + (pvrtcSRGB ? 1u : 0u);
    for (int format : {111, 113, 115, 117})
        u[format] = 2u + (pvrtc ? 1u : 0u);
    // AMD is left out even when the core level includes ETC2, and the formats 118 to 128 then
    // depend on the remaining ETC1 test alone or stay at 2.
    const bool etc2 = !gles.isAMD && (CoreHas(GLESCoreCap::ETC2Textures, level) || uext("GL_ARB_ES3_compatibility") ||
                                      uext("WEBGL_compressed_texture_es3"));
    // An ETC2 decoder also reads ETC1 data, so ETC2 support is enough here; this is why etc2 has
    // to be worked out first.
    const bool etc1 = uext("GL_OES_compressed_ETC1_RGB8_texture") || uext("WEBGL_compressed_texture_etc1") || etc2;
    u[118] = 2u + (etc1 ? 1u : 0u);
    for (int format = 119; format <= 128; ++format)
        u[format] = 2u + (etc2 ? 1u : 0u);
    // On a clamped context the extension counts at level 4 only, as part of the extension pack.
    const bool astc = (unclamped || CoreHas(GLESCoreCap::ExtensionPack, level)) &&
                      (ext("GL_KHR_texture_compression_astc_ldr") || ext("WEBGL_compressed_texture_astc_ldr"));
    for (int format = 129; format <= 140; ++format)
        u[format] = 2u + (astc ? 1u : 0u);
    u[142] = u[143] = 26;
    u[144] = gles.hasDepthTextures ? 10u : 2u;
    u[145] = shadowSamplers ? 10u : 2u;
}

// Default formats: linear colour space takes the sRGB RGBA8 format.
void GLESCapsDetector::PickDefaultFormats()
{
    const bool linear = GetShaderActiveColorSpace() == 1;
    caps.defaultFormats[0] = linear ? 4 : 8;
    caps.defaultFormats[1] = 8;
    // Falls back to the first default, which must therefore be chosen before it. The check comes
    // after the usage table has been filled for this context.
    caps.defaultFormats[2] = caps.IsFormatSupported(48, 3, 0) ? 48 : caps.defaultFormats[0];
    caps.defaultFormats[3] = 92;
    caps.defaultFormats[4] = 90;
    caps.defaultFormats[5] = 141;
    (void)kUsageSample;
}
} // namespace

// Needs a current context with its core entry points loaded, and m_ForceClamped already decided.
// `level` goes in as the requested level and comes back as the one found, which is never higher.
void DetectCapsGLES(GLESApi& api, GraphicsCaps& caps, int& level)
{
    gGLESCaps = &s_GLESCaps;
    // The members not listed here take their initialisers, so each run starts with an empty
    // feature mask and no findings from the run before.
    GLESCapsDetector detector{api, caps, s_GLESCaps};
    detector.clamped = api.m_ForceClamped;
    detector.unclamped = !detector.clamped;
    s_GLESCaps.forceClamped = detector.clamped;
    detector.DetectContextLevel(level);
    // Handed back right after the first step; the steps below use the detector's own copy.
    level = detector.level;
    detector.ReadDriverStrings();
    // Has to precede the switches, which test the GPU family flags, just as the driver strings
    // have to precede this.
    detector.DetectGpuFamily();
    detector.DetectLimitsAndSwitches();
    detector.DetectProgramTypes();
    detector.DetectMultisampling();
    detector.DetectFeatureMask();
    detector.DetectDeviceMemory();
    detector.DetectTextureLimits();
    // Completes the feature mask, so it follows DetectFeatureMask; the flag and render-texture
    // steps come after it.
    detector.DetectColorAttachments();
    detector.DetectFlags();
    detector.DetectRenderTextureCaps();
    detector.DetectFormatUsage();
    detector.PickDefaultFormats();
}

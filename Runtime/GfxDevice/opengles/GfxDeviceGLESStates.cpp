// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: blend, depth, stencil and raster state objects (translated to GL once and shared by value),
// applying them, culling, sRGB writes, viewport, scissor and the states a clear needs.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"

namespace
{

// Indexed by the blend factor number of the state description: 5 for source and 10 for destination
// give the usual alpha blend, GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA.
constexpr uint16_t kBlendFactors[11] = {GL_ZERO,
                                        GL_ONE,
                                        GL_DST_COLOR,
                                        GL_SRC_COLOR,
                                        GL_ONE_MINUS_DST_COLOR,
                                        GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_COLOR,
                                        GL_DST_ALPHA,
                                        GL_ONE_MINUS_DST_ALPHA,
                                        GL_SRC_ALPHA_SATURATE,
                                        GL_ONE_MINUS_SRC_ALPHA};
constexpr uint16_t kBlendOps[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
// Indexed by the blend operation minus 21, so operation 21 takes the first entry and 35 the
// fifteenth and last. The order must match the operation numbers.
constexpr uint16_t kAdvancedOps[15] = {0x9294, 0x9295, 0x9296, 0x9297, 0x9298, 0x9299, 0x929A, 0x929B,
                                       0x929C, 0x929E, 0x92A0, 0x92AD, 0x92AE, 0x92AF, 0x92B0};
// Indexes 0 and 8 both give GL_ALWAYS. Callers clamp to 8, so an out-of-range value such as 200
// also passes every test instead of reading beyond the table.
constexpr uint16_t kCompareFunctions[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Callers mask the index with 7 instead of clamping it, so a value of 9 wraps to 1, GL_ZERO.
constexpr uint16_t kStencilOps[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

uint16_t BlendFactor(uint8_t value)
{
    // An unknown factor becomes GL_ONE, which keeps the table read in range.
    return value < 11 ? kBlendFactors[value] : GL_ONE;
}
uint16_t BlendOp(uint8_t value)
{
    if (value < 5)
        return kBlendOps[value];
    if (value >= 21 && value <= 35)
        return kAdvancedOps[value - 21];
    return GL_FUNC_ADD; // logic operations have no blend equation on OpenGL ES
}

template <typename T> std::vector<uint8_t> KeyBytes(const T& value)
{
    // The key is the raw bytes of the value, padding included. Two states share a cache entry when
    // every byte matches, so a state should be zeroed before its fields are filled.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Translations.

GLBlendStateGLES TranslateBlendState(const GfxBlendState& description)
{
    GLBlendStateGLES state{};
    state.description = description;
    // Separate blending per target counts as needing blending even when each target has plain
    // factors. ApplyBlendState depends on this: its branch without blending sends one colour mask
    // for all targets.
    bool needed = description.separateMRTBlend != 0;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        const GfxBlendTargetState& target = description.renderTarget[i];
        uint16_t* gl = state.gl[i];
        gl[0] = BlendFactor(target.srcBlend);
        gl[1] = BlendFactor(target.dstBlend);
        gl[2] = BlendFactor(target.srcBlendAlpha);
        gl[3] = BlendFactor(target.dstBlendAlpha);
        gl[4] = BlendOp(target.blendOp);
        gl[5] = BlendOp(target.blendOpAlpha);
        // Collects what the device must support for this target's equations: bit 1 for min or max,
        // bit 2 for an advanced operation. ApplyBlendState checks the bits against the caps before
        // it sends an equation.
        uint16_t needs = 0;
        for (uint8_t op : {target.blendOp, target.blendOpAlpha})
        {
            if (op == 3 || op == 4)
                needs |= 1;
            if (op >= 21 && op <= 35)
                needs |= 2;
        }
        gl[6] = needs;
        // Factors one and zero with addition give source * 1 + destination * 0, the source
        // unchanged, so GL blending can stay off. A difference in a single target is enough to
        // turn it on.
        if (gl[0] != GL_ONE || gl[1] != GL_ZERO || gl[2] != GL_ONE || gl[3] != GL_ZERO || gl[4] != GL_FUNC_ADD ||
            gl[5] != GL_FUNC_ADD)
            needed = true;
    }
    state.blendingNeeded = needed ? 1 : 0;
    return state;
}

GLStencilStateGLES TranslateStencilState(const GfxStencilState& description)
{
    GLStencilStateGLES state;
    // The description is kept as raw bytes, which BindClearStates copies back out to build a
    // variant of the state.
    std::memcpy(state.description, &description, sizeof(state.description));
    // Entries 0 to 3 hold the front face and 4 to 7 the back, each as function, pass, stencil
    // fail, depth fail. glStencilOpSeparate takes its operations in another order (stencil fail,
    // depth fail, pass), so code that reads the array must reorder them.
    state.gl[0] = kCompareFunctions[std::min<uint8_t>(description.stencilFuncFront, 8)];
    state.gl[1] = kStencilOps[description.stencilPassOpFront & 7];
    state.gl[2] = kStencilOps[description.stencilFailOpFront & 7];
    state.gl[3] = kStencilOps[description.stencilZFailOpFront & 7];
    state.gl[4] = kCompareFunctions[std::min<uint8_t>(description.stencilFuncBack, 8)];
    state.gl[5] = kStencilOps[description.stencilPassOpBack & 7];
    state.gl[6] = kStencilOps[description.stencilFailOpBack & 7];
    state.gl[7] = kStencilOps[description.stencilZFailOpBack & 7];
    return state;
}

// ---------------------------------------------------------------------------------------------------------------
// States.

const GLBlendStateGLES* GfxDeviceGLES::FindOrInsertBlend(const GLBlendStateGLES& state)
{
    // Equal states end up as one cached object, which lets the apply methods compare pointers
    // instead of contents. The cache owns the object through a unique_ptr, so its address stays
    // put when the container grows.
    std::vector<uint8_t> key = KeyBytes(state);
    auto found = m_BlendCache.find(key);
    if (found == m_BlendCache.end())
        found = m_BlendCache.emplace(std::move(key), std::make_unique<GLBlendStateGLES>(state)).first;
    return found->second.get();
}

const GLDepthStateGLES* GfxDeviceGLES::FindOrInsertDepth(const GfxDepthState& description)
{
    // Zeroed before it is filled, because all its bytes go into the key.
    GLDepthStateGLES state{};
    state.description = description;
    state.glFunc = kCompareFunctions[std::min<uint8_t>(description.depthFunc, 8)];
    std::vector<uint8_t> key = KeyBytes(state);
    auto found = m_DepthCache.find(key);
    if (found == m_DepthCache.end())
        found = m_DepthCache.emplace(std::move(key), std::make_unique<GLDepthStateGLES>(state)).first;
    return found->second.get();
}

const GLStencilStateGLES* GfxDeviceGLES::FindOrInsertStencil(const GfxStencilState& description)
{
    const GLStencilStateGLES state = TranslateStencilState(description);
    std::vector<uint8_t> key = KeyBytes(state);
    auto found = m_StencilCache.find(key);
    if (found == m_StencilCache.end())
        found = m_StencilCache.emplace(std::move(key), std::make_unique<GLStencilStateGLES>(state)).first;
    return found->second.get();
}

const GfxRasterState* GfxDeviceGLES::FindOrInsertRaster(const GfxRasterState& description)
{
    // Raster descriptions are cached as they are, with no GL translation beside them;
    // ApplyRasterState converts the values when it sends them.
    std::vector<uint8_t> key = KeyBytes(description);
    auto found = m_RasterCache.find(key);
    if (found == m_RasterCache.end())
        found = m_RasterCache.emplace(std::move(key), std::make_unique<GfxRasterState>(description)).first;
    return found->second.get();
}

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    // The handle is the address of the cached object, so two calls with the same description may
    // return the same handle and callers must not free it. The const_cast only fits the opaque
    // type: SetBlendState casts back to const.
    return reinterpret_cast<DeviceBlendState*>(const_cast<GLBlendStateGLES*>(FindOrInsertBlend(TranslateBlendState(state))));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<GLDepthStateGLES*>(FindOrInsertDepth(state)));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<GLStencilStateGLES*>(FindOrInsertStencil(state)));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<GfxRasterState*>(FindOrInsertRaster(state)));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* handle)
{
    const GLBlendStateGLES* state = reinterpret_cast<const GLBlendStateGLES*>(handle);
    // A null handle leaves the bound state as it is.
    if (state == nullptr)
        return;
    const RenderTargetSetup& pending = GetFrameBuffer().GetPendingSetup();
    // A colour surface without storage has nothing to write to, so the state is replaced by a copy
    // with all write masks at 0. The copy goes through the cache, so repeated calls find the same
    // object and ApplyBlendState can return early.
    if (pending.colorCount > 0 && pending.color[0] != nullptr && (pending.color[0]->flags & kSurfaceNoStorage) != 0)
    {
        bool allZero = true;
        for (const GfxBlendTargetState& target : state->description.renderTarget)
            allZero = allZero && target.writeMask == 0;
        if (!allZero)
        {
            GfxBlendState masked = state->description;
            for (GfxBlendTargetState& target : masked.renderTarget)
                target.writeMask = 0;
            state = FindOrInsertBlend(TranslateBlendState(masked));
        }
    }
    else if (state->description.renderTarget[0].writeMask == 0)
        state = m_NoColorBlendState;
    ApplyBlendState(state, GetActiveRenderTargetCount());
}

// Sends the difference between the bound state and the next one to GL. m_BoundBlend must mirror
// what GL holds, so code that changes blending or colour masks by another route would make these
// comparisons wrong.
void GfxDeviceGLES::ApplyBlendState(const GLBlendStateGLES* next, int targetCount)
{
    const GLBlendStateGLES* bound = m_BoundBlend;
    if (next == bound)
        return;
    m_BoundBlend = next;
    const bool boundBlending = bound != nullptr && bound->blendingNeeded != 0;
    const bool perTargetChanged = bound == nullptr || bound->description.separateMRTBlend != next->description.separateMRTBlend;
    // While blending is off, factors and equations are not sent, so GL may still hold those of an
    // older state. Coming from such a state, or switching between shared and per-target blending,
    // everything is sent again instead of compared.
    const bool full = !boundBlending || perTargetChanged;
    const GLESCaps& caps = GetGLESCaps();
    // Bit 3 of the mask is red, 2 green, 1 blue and 0 alpha, the reverse of the argument order of
    // glColorMask. Mask 8 gives (1, 0, 0, 0), red alone, and 15 gives all four.
    auto colorMask = [](uint8_t mask)
    {
        return std::array<uint8_t, 4>{static_cast<uint8_t>((mask >> 3) & 1), static_cast<uint8_t>((mask >> 2) & 1),
                                      static_cast<uint8_t>((mask >> 1) & 1), static_cast<uint8_t>(mask & 1)};
    };
    // Picks how the equation is sent: 0 as one equation for colour and alpha, 1 as a separate
    // pair, 2 not at all because the device lacks it. Advanced operations take way 0 since GL
    // refuses them in the separate calls.
    auto equationMode = [&](uint16_t needs)
    {
        if ((needs & 1) != 0 && !caps.hasBlendMinMax)
            return 2;
        if ((needs & 2) != 0)
            return caps.hasAdvancedBlend ? 0 : 2;
        return 1;
    };
    if (next->blendingNeeded != 0)
    {
        if (!boundBlending)
            m_Api.Enable(kGLCapBlend);
        const bool perTarget = next->description.separateMRTBlend != 0;
        // Without separate blending, the calls that take no index set all targets at once, so
        // target 0 speaks for the rest.
        const int targets = perTarget ? targetCount : (targetCount > 0 ? 1 : 0);
        for (int i = 0; i < targets; ++i)
        {
            const uint8_t mask = next->description.renderTarget[i].writeMask;
            const uint16_t* gl = next->gl[i];
            const uint16_t* old = bound != nullptr ? bound->gl[i] : nullptr;
            if (perTargetChanged || bound == nullptr || bound->description.renderTarget[i].writeMask != mask)
            {
                const auto m = colorMask(mask);
                if (perTarget)
                    m_Api.gl.glColorMaski(static_cast<uint32_t>(i), m[0], m[1], m[2], m[3]);
                else
                    m_Api.gl.glColorMask(m[0], m[1], m[2], m[3]);
            }
            // Compares the four factors alone; the two equations behind them in the array are
            // checked on their own below.
            if (full || old == nullptr || std::memcmp(gl, old, 4 * sizeof(uint16_t)) != 0)
            {
                if (perTarget)
                    m_Api.gl.glBlendFuncSeparatei(static_cast<uint32_t>(i), gl[0], gl[1], gl[2], gl[3]);
                else
                    m_Api.gl.glBlendFuncSeparate(gl[0], gl[1], gl[2], gl[3]);
            }
            if (full || old == nullptr || gl[4] != old[4] || gl[5] != old[5])
            {
                const int mode = equationMode(gl[6]);
                if (mode == 0)
                    perTarget ? m_Api.gl.glBlendEquationi(static_cast<uint32_t>(i), gl[4]) : m_Api.gl.glBlendEquation(gl[4]);
                else if (mode == 1)
                    perTarget ? m_Api.gl.glBlendEquationSeparatei(static_cast<uint32_t>(i), gl[4], gl[5])
                              : m_Api.gl.glBlendEquationSeparate(gl[4], gl[5]);
            }
        }
    }
    else
    {
        // Turning blending off leaves factors and equations in GL untouched, which is why the next
        // state that blends sends them in full.
        if (boundBlending)
            m_Api.Disable(kGLCapBlend);
        // A state that needs no blending has separateMRTBlend at 0, so the mask of target 0 holds
        // for all targets.
        const uint8_t mask = next->description.renderTarget[0].writeMask;
        if (bound == nullptr || perTargetChanged || bound->description.renderTarget[0].writeMask != mask)
        {
            const auto m = colorMask(mask);
            m_Api.gl.glColorMask(m[0], m[1], m[2], m[3]);
        }
    }
    if (next->description.alphaToMask != 0)
        m_Api.Enable(kGLCapSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLCapSampleAlphaToCoverage);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* handle)
{
    const GLDepthStateGLES* state = reinterpret_cast<const GLDepthStateGLES*>(handle);
    if (state == nullptr)
        return;
    // A depth surface without storage cannot be tested or written, so m_NoDepthState takes the
    // place of whatever was asked for.
    const RenderTargetSetup& pending = GetFrameBuffer().GetPendingSetup();
    if (pending.depth != nullptr && (pending.depth->flags & kSurfaceNoStorage) != 0)
        state = m_NoDepthState;
    if (state == m_BoundDepth)
        return;
    const GLDepthStateGLES* bound = m_BoundDepth;
    m_BoundDepth = state;
    // Function and write mask are compared apart, so a state that differs in one of them costs one
    // GL call.
    if (bound == nullptr || bound->description.depthFunc != state->description.depthFunc)
        m_Api.gl.glDepthFunc(state->glFunc);
    if (bound == nullptr || bound->description.depthWrite != state->description.depthWrite)
        m_Api.gl.glDepthMask(state->description.depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* handle, int stencilRef)
{
    const GLStencilStateGLES* state = reinterpret_cast<const GLStencilStateGLES*>(handle);
    // The reference value is not part of the cached state, so both must match for the call to be
    // skipped. The same state with reference 2 instead of 1 is sent again.
    if (state == m_BoundStencil && stencilRef == m_BoundStencilRef)
        return;
    m_BoundStencil = state;
    m_BoundStencilRef = stencilRef;
    m_StencilReference = stencilRef;
    m_Api.SetStencilState(state, stencilRef);
}

// Null means "apply the last state again", which SetForceCullMode uses after changing the
// override. m_EngineRaster keeps the state as it was passed in, without global bias or forced
// culling, so those are never added twice.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* handle)
{
    const GfxRasterState* state = reinterpret_cast<const GfxRasterState*>(handle);
    if (state == nullptr)
        state = m_EngineRaster;
    else
        m_EngineRaster = state;
    if (state == nullptr)
        return;
    ApplyRasterState(state);
}

void GfxDeviceGLES::ApplyRasterState(const GfxRasterState* state)
{
    GfxRasterState derived = *state;
    bool changed = false;
    if (m_Flags.globalDepthBias != 0.0f || m_Flags.globalSlopeDepthBias != 0.0f)
    {
        // The sum is cut to a whole number: a global bias of 0.5 on a state bias of 1 gives 1.5
        // and is stored as 1. The slope bias keeps its fraction.
        derived.depthBias = static_cast<int32_t>(m_Flags.globalDepthBias + static_cast<float>(state->depthBias));
        derived.slopeScaledDepthBias = m_Flags.globalSlopeDepthBias + state->slopeScaledDepthBias;
        changed = true;
    }
    // -1 stands for no override; other values replace the cull mode of the state.
    if (m_ForceCullMode != -1)
    {
        derived.cullMode = m_ForceCullMode;
        changed = true;
    }
    // A derived state also goes through the cache, so the same state under the same overrides
    // gives the same pointer and the test below can skip it.
    const GfxRasterState* next = changed ? FindOrInsertRaster(derived) : state;
    if (next == m_BoundRaster)
        return;
    const GfxRasterState* bound = m_BoundRaster;
    m_BoundRaster = next;
    if (bound == nullptr || bound->cullMode != next->cullMode)
        m_Api.SetCullMode(next->cullMode);
    // GL has the switch the other way round: clipping on means depth clamp off. Without the cap,
    // depthClip has no effect here.
    if (GetGLESCaps().hasDepthClamp && (bound == nullptr || bound->depthClip != next->depthClip))
    {
        if (next->depthClip != 0)
            m_Api.Disable(kGLCapDepthClamp);
        else
            m_Api.Enable(kGLCapDepthClamp);
    }
    if (bound == nullptr || bound->depthBias != next->depthBias || bound->slopeScaledDepthBias != next->slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second. The offset is switched
        // off when both are zero.
        m_Api.gl.glPolygonOffset(next->slopeScaledDepthBias, static_cast<float>(next->depthBias));
        if (next->depthBias != 0 || next->slopeScaledDepthBias != 0.0f)
            m_Api.Enable(kGLCapPolygonOffsetFill);
        else
            m_Api.Disable(kGLCapPolygonOffsetFill);
    }
}

// Applies the engine's raster state again, so a new bias counts at once and not from the next
// SetRasterState. Before a first state is set there is nothing to apply.
void GfxDeviceGLES::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (m_EngineRaster != nullptr)
        ApplyRasterState(m_EngineRaster);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // Two inversions cancel out: with both flags equal, on or off, the front face is clockwise,
    // and with just one of them on it is counter-clockwise.
    m_Api.gl.glFrontFace(m_ObjectInvertCulling == m_GlobalInvertCulling ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetGlobalInvertCulling(bool enable)
{
    if (enable == m_GlobalInvertCulling)
        return;
    m_GlobalInvertCulling = enable;
    m_Flags.stateDirty = 1;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetObjectInvertCulling(bool enable)
{
    if (enable == m_ObjectInvertCulling)
        return;
    m_ObjectInvertCulling = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    m_ForceCullMode = mode;
    m_Flags.stateDirty = 1;
    // Null brings back the engine's own state, and the new override is worked into it on the way.
    SetRasterState(nullptr);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // The request is kept apart from what GL holds, so GetSRGBWrite answers from the request and
    // the caps without asking GL.
    m_RequestedSRGBWrite = enable;
    EvaluateSRGBWrite();
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return m_RequestedSRGBWrite && GetGraphicsCaps().hasSRGBReadWrite != 0 && GetGLESCaps().hasSRGBWriteControl;
}

// Brings GL in line with the request, and skips the call when m_SRGBWriteInGL already matches.
void GfxDeviceGLES::EvaluateSRGBWrite()
{
    if (GetGraphicsCaps().hasSRGBReadWrite == 0)
        return;
    const int effective = m_RequestedSRGBWrite ? 1 : 0;
    if (effective == m_SRGBWriteInGL)
        return;
    if (GetGLESCaps().hasSRGBWriteControl)
    {
        if (effective != 0)
            m_Api.Enable(kGLCapFramebufferSRGB);
        else
            m_Api.Disable(kGLCapFramebufferSRGB);
    }
    // Stored even when the device has no switch for sRGB writes, so the next call with the same
    // request returns early.
    m_SRGBWriteInGL = effective;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // The rectangle is remembered in each case, but is not passed to the framebuffer while
    // singlePassStereo is 1.
    m_Viewport = rect;
    if (m_Flags.singlePassStereo != 1)
        GetFrameBuffer().SetViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // Setting a rectangle also turns the scissor test on. The flag spares the GL call when it is
    // on already.
    if (!m_ScissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    GetFrameBuffer().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    // m_Scissor keeps its last rectangle; a later SetScissorRect replaces it as it turns the test
    // back on.
    m_ScissorEnabled = false;
}

// GL clears obey the colour, depth and stencil write masks, so a mask left closed by the last draw
// would block the clear. Each requested part gets a variant of its bound state with writing open.
// The variant becomes the bound state, so the next draw's own state differs by pointer and is sent
// again.
void GfxDeviceGLES::BindClearStates(bool color, bool depth, bool stencil)
{
    if (color && m_BoundBlend != nullptr)
    {
        GfxBlendState all = m_BoundBlend->description;
        for (GfxBlendTargetState& target : all.renderTarget)
            target.writeMask = 0x0F;
        // Going through ApplyBlendState keeps m_BoundBlend in step with the masks now in GL.
        ApplyBlendState(FindOrInsertBlend(TranslateBlendState(all)), 1);
    }
    if (depth && m_BoundDepth != nullptr)
    {
        GfxDepthState write = m_BoundDepth->description;
        write.depthWrite = 1;
        const GLDepthStateGLES* state = FindOrInsertDepth(write);
        // A state that already writes depth comes back from the cache as the same pointer, and
        // nothing is sent.
        if (state != m_BoundDepth)
        {
            const GLDepthStateGLES* bound = m_BoundDepth;
            m_BoundDepth = state;
            if (bound->description.depthFunc != state->description.depthFunc)
                m_Api.gl.glDepthFunc(state->glFunc);
            m_Api.gl.glDepthMask(GL_TRUE);
        }
    }
    if (stencil && m_BoundStencil != nullptr)
    {
        GfxStencilState write;
        std::memcpy(&write, m_BoundStencil->description, sizeof(write));
        write.writeMask = 255;
        // A negative reference is replaced by 0, so -1 becomes 0 while 3 stays 3. SetStencilState
        // then records state and reference as bound.
        SetStencilState(reinterpret_cast<const DeviceStencilState*>(FindOrInsertStencil(write)),
                        m_BoundStencilRef < 0 ? 0 : m_BoundStencilRef);
    }
}

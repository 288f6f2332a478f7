// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/PassApplication.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <xxhash.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

// Puts a shader pass onto the graphics device: it picks a program variant per stage, turns state
// words into device states and binds both. A state word is a constant or a property name, looked
// up with the material sheet, the global sheet and the device's built-in values.
// ResolveDeviceStates can store created states under a key ahead of time, and ApplyPass looks them
// up there or creates them on the spot. Grab passes instead fill a texture through services that
// must be set first, and all of them share one process-wide set of textures. With a GrabPassCache,
// PrepareGrabTexture has to run before Apply.
GraphicsFormat GetGraphicsCapsDefaultRenderFormat();

namespace
{
constexpr uint32_t kHashSeed = 0x8F37154Bu;
constexpr float kPi = 3.1415927f;

// Without a device the lookups still need a table to refer to, so one default-constructed instance
// stands in. It is created once and never deleted, which keeps the returned reference valid.
const BuiltinShaderParamValues& GetBuiltins()
{
    static const BuiltinShaderParamValues* empty = new BuiltinShaderParamValues();
    return IsGfxDevice() ? GetGfxDevice().GetBuiltinParamValues() : *empty;
}

// A word whose name is -1 carries its value itself. Any other name is looked up, and a property
// found nowhere counts as 0.
float ResolveFloat(StateValue value, const ShaderPropertySheet* materialSheet, const ShaderPropertySheet* globalSheet)
{
    const int32_t name = GetStateValueName(value);
    if (name == -1)
        return GetStateValueConstant(value);
    const PropertyValueResult found = FindFloatValue(materialSheet, globalSheet, GetBuiltins(), name);
    float result = 0.0f;
    if (found.data != nullptr)
        std::memcpy(&result, found.data, sizeof(result));
    return result;
}

// Fractions are cut off toward zero before the range applies: with 0 to 8, 2.9 gives 2, -0.5 gives
// 0 and 9.7 gives 8. The upper float limit is the largest float below 2^31, as 2^31 itself would
// not fit an int.
int ResolveClamped(StateValue value, const ShaderPropertySheet* materialSheet, const ShaderPropertySheet* globalSheet, int low,
                   int high)
{
    const float resolved = ResolveFloat(value, materialSheet, globalSheet);
    // Truncation first, then the clamp; out-of-range floats saturate before the int conversion.
    const float limited = std::max(-2147483648.0f, std::min(resolved, 2147483520.0f));
    const int truncated = std::isnan(limited) ? 0 : static_cast<int>(limited);
    return std::clamp(truncated, low, high);
}

// With the full int range the clamp changes nothing, so only truncation and saturation remain.
int ResolveInt(StateValue value, const ShaderPropertySheet* materialSheet, const ShaderPropertySheet* globalSheet)
{
    return ResolveClamped(value, materialSheet, globalSheet, INT32_MIN, INT32_MAX);
}

// Compares the words, not the resolved values. A group that reads a property is therefore never
// the default, even if that property currently yields 8 or 0.
bool IsDefaultStencilGroup(const StateValue group[4])
{
    return group[Glimstack::kStencilComp] == MakeStateValue(-1, 8.0f) &&
           group[Glimstack::kStencilPass] == MakeStateValue(-1, 0.0f) &&
           group[Glimstack::kStencilFail] == MakeStateValue(-1, 0.0f) &&
           group[Glimstack::kStencilZFail] == MakeStateValue(-1, 0.0f);
}

void ApplyStencilGroup(const StateValue group[4], const ShaderPropertySheet* materialSheet,
                       const ShaderPropertySheet* globalSheet, uint8_t* comp, uint8_t* pass, uint8_t* fail, uint8_t* zFail,
                       GfxStencilState* stencil)
{
    // A default group leaves the outputs and the enabled flag as the caller set them up. One
    // non-default group, front or back, is enough to switch stencil on.
    if (IsDefaultStencilGroup(group))
        return;
    *comp = static_cast<uint8_t>(ResolveClamped(group[Glimstack::kStencilComp], materialSheet, globalSheet, 0, 8));
    *pass = static_cast<uint8_t>(ResolveClamped(group[Glimstack::kStencilPass], materialSheet, globalSheet, 0, 7));
    *fail = static_cast<uint8_t>(ResolveClamped(group[Glimstack::kStencilFail], materialSheet, globalSheet, 0, 7));
    *zFail = static_cast<uint8_t>(ResolveClamped(group[Glimstack::kStencilZFail], materialSheet, globalSheet, 0, 7));
    stencil->enabled = 1;
}

// Creates all four state objects for the current property values. The caller decides whether the
// entry is stored in the shader state or used once. outBlend hands back the blend description,
// which cannot be read from the created object here.
void CreateDeviceStates(const Glimstack::ShaderState& state, int32_t stateKey, const ShaderPropertySheet* materialSheet,
                        const ShaderPropertySheet* globalSheet, Glimstack::DeviceStateEntry* out,
                        GfxBlendState* outBlend = nullptr)
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    BuildDeviceStateDescriptions(state, materialSheet, globalSheet, &blend, &depth, &raster, &stencil);
    if (outBlend != nullptr)
        *outBlend = blend;
    GfxDevice& device = GetGfxDevice();
    out->stateKey = stateKey;
    out->blend = device.CreateBlendState(blend);
    out->depth = device.CreateDepthState(depth);
    out->raster = device.CreateRasterState(raster);
    out->stencil = device.CreateStencilState(stencil);
}

// Grab textures of the immediate form: the unnamed one and the named ones of this camera.
struct GrabTextures
{
    GrabPassServices* services = nullptr;
    Texture* unnamed = nullptr;
    std::map<int32_t, Texture*> named;
};

GrabTextures& GetGrabTextures()
{
    // Allocated once and never deleted, so no destructor runs at exit for textures whose services
    // may already be gone.
    static GrabTextures* textures = new GrabTextures();
    return *textures;
}

int32_t GrabTextureName(const Glimstack::Pass& pass)
{
    // Passes without a name of their own publish their texture as "_GrabTexture". The name is
    // interned once, on first use.
    static const int32_t defaultName = InternPropertyName("_GrabTexture");
    return pass.m_GrabTextureName != -1 ? pass.m_GrabTextureName : defaultName;
}

// Unnamed: a new texture each time (the previous goes back); named: one texture per name until released.
Texture* AcquireGrabTexture(const Glimstack::Pass& pass, bool* outReused)
{
    GrabTextures& textures = GetGrabTextures();
    *outReused = false;
    // Without services there is nothing to describe or allocate a texture with, so callers must be
    // ready for null.
    if (textures.services == nullptr)
        return nullptr;
    const bool unnamed = pass.m_GrabTextureName == -1;
    if (!unnamed)
    {
        // A hit skips the request entirely: the texture keeps the size and format it was first
        // created with until the set is released or forgotten.
        const auto found = textures.named.find(pass.m_GrabTextureName);
        if (found != textures.named.end())
        {
            *outReused = true;
            return found->second;
        }
    }
    GrabTextureRequest request = textures.services->DescribeGrabTexture();
    const GraphicsFormat defaultFormat = GetGraphicsCapsDefaultRenderFormat();
    request.flags = ComputeGrabTextureFlags(request.sRGB, request.format != defaultFormat);
    if (unnamed && textures.unnamed != nullptr)
    {
        // The previous unnamed texture goes back before the new one is requested. Clearing the
        // pointer at once matters because the request can fail, and a stale pointer would be
        // released a second time later.
        textures.services->ReleaseTemporaryTexture(textures.unnamed);
        textures.unnamed = nullptr;
    }
    Texture* texture = textures.services->GetTemporaryTexture(request);
    // A failed request is not recorded, so the next pass with this name tries again.
    if (texture == nullptr)
        return nullptr;
    if (unnamed)
        textures.unnamed = texture;
    else
        textures.named[pass.m_GrabTextureName] = texture;
    return texture;
}

const float kDefaultScale[2] = {1.0f, 1.0f};
const float kDefaultOffset[2] = {0.0f, 0.0f};
} // namespace

// Returns true only when new states were added. A key already present or a missing device gives
// false, so repeated calls with one key create nothing more.
bool ResolveDeviceStates(Glimstack::ShaderState& state, int32_t stateKey, const ShaderPropertySheet* materialSheet,
                         const ShaderPropertySheet* globalSheet)
{
    if (state.HasDeviceStates(stateKey) || !IsGfxDevice())
        return false;
    Glimstack::DeviceStateEntry entry;
    GfxBlendState blend;
    CreateDeviceStates(state, stateKey, materialSheet, globalSheet, &entry, &blend);
    // firstBlend keeps the blend description of the first key only, so the count must be read
    // before the new entry is added.
    if (state.GetDeviceStateCount() == 0)
        state.firstBlend = blend;
    state.AddDeviceStates(entry);
    return true;
}

void BuildDeviceStateDescriptions(const Glimstack::ShaderState& state, const ShaderPropertySheet* materialSheet,
                                  const ShaderPropertySheet* globalSheet, GfxBlendState* blend, GfxDepthState* depth,
                                  GfxRasterState* raster, GfxStencilState* stencil)
{
    *blend = GfxBlendState();
    // Without separate blending only target 0 is filled, and the others keep the defaults of
    // GfxBlendState.
    const int targets = state.separateBlend ? kMaxColorRenderTargets : 1;
    for (int t = 0; t < targets; ++t)
    {
        GfxBlendTargetState& target = blend->renderTarget[t];
        const StateValue* words = state.blend[t];
        // Each word is clamped to its field's range before the narrowing cast. A property value of
        // 300 becomes 10 here, whereas a bare cast to uint8_t would wrap it to 44.
        target.srcBlend = static_cast<uint8_t>(ResolveClamped(words[0], materialSheet, globalSheet, 0, 10));
        target.dstBlend = static_cast<uint8_t>(ResolveClamped(words[1], materialSheet, globalSheet, 0, 10));
        target.srcBlendAlpha = static_cast<uint8_t>(ResolveClamped(words[2], materialSheet, globalSheet, 0, 10));
        target.dstBlendAlpha = static_cast<uint8_t>(ResolveClamped(words[3], materialSheet, globalSheet, 0, 10));
        target.blendOp = static_cast<uint8_t>(ResolveClamped(words[4], materialSheet, globalSheet, 0, 35));
        target.blendOpAlpha = static_cast<uint8_t>(ResolveClamped(words[5], materialSheet, globalSheet, 0, 35));
        target.writeMask = static_cast<uint8_t>(ResolveClamped(words[6], materialSheet, globalSheet, 0, 15));
    }
    blend->separateMRTBlend = state.separateBlend;
    blend->alphaToMask = ResolveFloat(state.alphaToMask, materialSheet, globalSheet) != 0.0f ? 1 : 0;

    *depth = GfxDepthState();
    depth->depthWrite = ResolveFloat(state.zWrite, materialSheet, globalSheet) != 0.0f ? 1 : 0;
    depth->depthFunc = static_cast<int8_t>(ResolveClamped(state.zTest, materialSheet, globalSheet, 0, 8));

    *raster = GfxRasterState();
    const int cull = ResolveClamped(state.cull, materialSheet, globalSheet, 0, 2);
    raster->cullMode = cull;
    // The units are cut to a whole number while the slope factor below stays a float: 1.5 gives a
    // bias of 1 here but 1.5 there.
    raster->depthBias = ResolveInt(state.offsetUnits, materialSheet, globalSheet);
    raster->slopeScaledDepthBias = ResolveFloat(state.offsetFactor, materialSheet, globalSheet);
    raster->depthClip = static_cast<uint8_t>(ResolveClamped(state.zClip, materialSheet, globalSheet, 0, 1));

    *stencil = GfxStencilState();
    // Masks keep their low eight bits instead of being clamped, so -1 gives 255 and 256 gives 0.
    stencil->readMask = static_cast<uint8_t>(ResolveInt(state.stencilReadMask, materialSheet, globalSheet) & 0xFF);
    stencil->writeMask = static_cast<uint8_t>(ResolveInt(state.stencilWriteMask, materialSheet, globalSheet) & 0xFF);
    // The two-sided group counts only if it differs from the default, and then the cull mode
    // decides which faces it replaces: both for 0, back only for 1, front only for 2. A face it
    // does not replace keeps its own group.
    const bool twoSided = !IsDefaultStencilGroup(state.stencil[Glimstack::kStencilTwoSided]);
    const StateValue* front = state.stencil[Glimstack::kStencilFront];
    const StateValue* back = state.stencil[Glimstack::kStencilBack];
    if (twoSided)
    {
        if (cull != 1)
            front = state.stencil[Glimstack::kStencilTwoSided];
        if (cull == 0 || cull == 1)
            back = state.stencil[Glimstack::kStencilTwoSided];
    }
    ApplyStencilGroup(front, materialSheet, globalSheet, &stencil->stencilFuncFront, &stencil->stencilPassOpFront,
                      &stencil->stencilFailOpFront, &stencil->stencilZFailOpFront, stencil);
    ApplyStencilGroup(back, materialSheet, globalSheet, &stencil->stencilFuncBack, &stencil->stencilPassOpBack,
                      &stencil->stencilFailOpBack, &stencil->stencilZFailOpBack, stencil);
}

// Hashes the raw bits of the listed float properties, in list order, so the same ids must be
// passed in the same order to get the same key. An empty list gives 0, the key for states that
// depend on no property.
int32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* materialSheet,
                        const ShaderPropertySheet* globalSheet)
{
    if (ids.empty())
        return 0;
    const size_t bytes = ids.size() * 4;
    uint32_t stackValues[499];
    uint32_t* values = stackValues;
    // Up to 499 ids fit the stack array: 4 * 499 + 3 is 1999, while 500 ids give 2003 and go to
    // the heap. The limit and the array size must change together.
    const bool onStack = 4 * ids.size() + 3 < 2000;
    if (!onStack)
        values = static_cast<uint32_t*>(KORVA_MALLOC(kMemTempAlloc, bytes));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const PropertyValueResult found = FindFloatValue(materialSheet, globalSheet, GetBuiltins(), ids[i]);
        // A property found nowhere hashes as 0, just as ResolveFloat reads it.
        uint32_t word = 0;
        if (found.data != nullptr)
            std::memcpy(&word, found.data, 4);
        values[i] = word;
    }
    const uint32_t hash = XXH32(values, bytes, kHashSeed);
    if (!onStack)
        KORVA_FREE(kMemTempAlloc, values);
    return static_cast<int32_t>(hash);
}

int32_t ComputePassVariantHash(Glimstack::Pass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet* materialSheet)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The address of the pass is part of the hash, which separates passes with equal keywords and
    // values. The result therefore means something only within this run and while the pass stays
    // where it is.
    const Glimstack::Pass* address = &pass;
    // The bytes are uninitialised after the resize. The two copies below fill them exactly,
    // address first and then the keyword words.
    buffer.resize_uninitialized(sizeof(address) + sizeof(keywords.words));
    std::memcpy(buffer.data(), &address, sizeof(address));
    std::memcpy(buffer.data() + sizeof(address), keywords.words, sizeof(keywords.words));
    for (Glimstack::Program* program : pass.m_State.programs)
    {
        if (program == nullptr)
            continue;
        bool unsupported = false;
        ShaderKeywordSet failed;
        // The unsupported result is ignored here; marking variants and retrying is left to
        // ChooseSubPrograms. Only the material sheet feeds the hash, so a change in a global
        // property does not alter it.
        Glimstack::SubProgram* variant = program->FindSubProgram(keywords, &unsupported, &failed);
        if (variant != nullptr && materialSheet != nullptr)
            variant->GetParameters().PrepareValues(*materialSheet, buffer);
    }
    return static_cast<int32_t>(XXH32(buffer.data(), buffer.size(), kHashSeed));
}

// Returns true when outVariants holds the pass's own variants. On false it holds those of the
// error shader, or nulls if there is none, so the array can be used either way.
bool ChooseSubPrograms(Glimstack::Pass& pass, Shader* shader, Glimstack::SubProgram* outVariants[6],
                       const ShaderKeywordSet& requested)
{
    using namespace Glimstack;
    ShaderState& state = pass.m_State;
    int retries = 0;
    bool failed = false;
    bool removedVariants = false;
    for (;;)
    {
        int stage = 0;
        while (stage < kShaderTypeCount)
        {
            Program* program = state.programs[stage];
            outVariants[stage] = nullptr;
            if (program != nullptr)
            {
                bool unsupported = false;
                ShaderKeywordSet failedSet;
                outVariants[stage] = program->FindSubProgram(requested, &unsupported, &failedSet);
                if (unsupported && retries < kMaxVariantRetries)
                {
                    // All stages are marked, not just the failing one, because the stages have to
                    // agree on a variant. Both the requested keywords and the set that failed are
                    // ruled out.
                    for (Program* other : state.programs)
                    {
                        if (other != nullptr)
                        {
                            other->MarkUnsupported(requested);
                            other->MarkUnsupported(failedSet);
                        }
                    }
                    // Choices made for earlier stages rest on the variant just ruled out, so they
                    // are dropped before selection starts over.
                    for (int s = 0; s < kShaderTypeCount; ++s)
                        outVariants[s] = nullptr;
                    ++retries;
                    if (retries < kMaxVariantRetries)
                    {
                        // The continue skips the increment below, so the search restarts at stage
                        // 0. Once the retries are used up, the loop instead runs on through the
                        // remaining stages with the failure noted.
                        stage = 0;
                        continue;
                    }
                    failed = true;
                }
                else if (unsupported)
                {
                    failed = true;
                }
            }
            ++stage;
        }
        // Nothing was unsupported, which is the usual case, and the pass needs no clean-up.
        if (retries == 0)
            break;
        pass.MergeUnsupportedSets();
        // Removing variants can invalidate the pointers just chosen, so a successful removal leads
        // either to a new selection or to failure, which clears them. The retry count carries over
        // into the new round, so the limit covers the whole call.
        if (pass.RemoveUnsupportedVariants())
        {
            removedVariants = true;
            if (retries < kMaxVariantRetries && !state.unsupported)
                continue;
        }
        if (state.unsupported || retries >= kMaxVariantRetries)
            failed = true;
        break;
    }
    // A missing vertex stage is accepted in general, but not together with a fragment program of
    // this kind.
    if (!failed && outVariants[kShaderVertex] == nullptr && outVariants[kShaderFragment] != nullptr)
    {
        const GpuProgram* gpu = outVariants[kShaderFragment]->GetGpuProgram();
        if (gpu != nullptr && gpu->m_ProgramKind == 6)
            failed = true;
    }
    if (!failed)
        return true;

    // The error shader's first pass, first variant of each stage.
    for (int s = 0; s < kShaderTypeCount; ++s)
        outVariants[s] = nullptr;
    // Each step down to the first pass is checked, since the error shader may be absent or have no
    // passes. The outputs then stay null.
    RuntimeShader* errorRuntime = Shader::GetErrorRuntime();
    if (errorRuntime != nullptr && errorRuntime->GetSubShaderCount() > 0 && errorRuntime->GetActiveSubShader().GetPassCount() > 0)
    {
        Pass* errorPass = errorRuntime->GetActiveSubShader().GetPass(0);
        for (int s = 0; s < kShaderTypeCount; ++s)
        {
            Program* program = errorPass->m_State.programs[s];
            if (program == nullptr || !program->HasSubPrograms())
                continue;
            SubProgram* variant = program->GetSubProgram(0);
            variant->EnsureGpuProgram();
            outVariants[s] = variant;
        }
    }
    if (shader != nullptr)
    {
        // The shader is rechecked if the pass lost variants during this call, and switched
        // otherwise. Both are only scheduled, so the pass in use is not replaced in the middle of
        // this call.
        if (removedVariants)
            ScheduleShaderRecheck(shader);
        else
            ScheduleShaderSwitch(shader);
    }
    return false;
}

// Returns the vertex variant's input mask, or -1 without a device, for a pass that is not normal,
// or when no vertex variant was chosen. Without a device outVariants is left untouched.
int Glimstack::Pass::ApplyPass(int32_t stateKey, const ShaderPropertySheet* materialSheet, ShaderGlobalContext& context,
                               Shader* shader, int passIndex, GrabPassCache* grabCache, SubProgram** outVariants,
                               const RenderStateOverride* renderOverride)
{
    (void)passIndex;
    if (!IsGfxDevice())
        return -1;
    GfxDevice& device = GetGfxDevice();
    device.RecordSetPassCall();
    if (m_Kind != kPassNormal)
    {
        if (m_Kind == kPassGrab)
        {
            // With a cache, the texture must have been prepared earlier. Without one, GrabForPass
            // acquires and fills it right away.
            if (grabCache != nullptr)
                grabCache->Apply(*this, context.properties);
            else
                GrabForPass(*this, context.properties);
        }
        // Nothing is bound for such a pass, so the caller's array is cleared rather than left with
        // old variants.
        if (outVariants != nullptr)
            std::fill(outVariants, outVariants + kShaderTypeCount, nullptr);
        return -1;
    }

    SubProgram* variants[kShaderTypeCount] = {};
    // The result can be ignored because the error shader's variants have then been filled in. They
    // are drawn with this pass's own blend, depth, raster and stencil states.
    ChooseSubPrograms(*this, shader, variants, context.keywords);
    if (outVariants != nullptr)
        std::copy(variants, variants + kShaderTypeCount, outVariants);

    GpuProgram* programs[kShaderTypeCount] = {};
    const void* parameters[kShaderTypeCount] = {};
    // These buffers own the bytes that preparedValues points to, so they have to live until the
    // device has been given the shaders.
    dynamic_array<uint8_t> prepared[kShaderTypeCount];
    const uint8_t* preparedValues[kShaderTypeCount] = {};
    for (int s = 0; s < kShaderTypeCount; ++s)
    {
        if (variants[s] == nullptr)
            continue;
        programs[s] = variants[s]->GetGpuProgram();
        parameters[s] = &variants[s]->GetParameters();
        PrepareValuesContext prepareContext;
        prepareContext.localSheet = materialSheet;
        prepareContext.globalSheet = &context.properties;
        variants[s]->GetParameters().PrepareValuesForBinding(prepareContext, prepared[s]);
        preparedValues[s] = prepared[s].data();
    }
    // A threadable device gets the values prepared above. Any other device gets the two sheets and
    // reads the properties from them itself.
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
        threadable->SetShadersThreadable(programs, parameters, preparedValues);
    else
        device.SetShadersMainThread(programs, parameters, materialSheet, &context.properties);

    DeviceStateEntry entry{stateKey, nullptr, nullptr, nullptr, nullptr};
    // States that must follow live properties are built on every call. A key that was not found is
    // also built here, but the entry is not added to the state's list, so it is built again next
    // time unless ResolveDeviceStates stores it.
    if (m_State.needsLiveState || !m_State.FindDeviceStates(stateKey, &entry))
        CreateDeviceStates(m_State, stateKey, materialSheet, &context.properties, &entry);

    // The reference value is resolved on every call and is not part of the stored entry, so it can
    // change without a new state object.
    int stencilRef = ResolveInt(m_State.stencilRef, materialSheet, &context.properties);
    if (renderOverride != nullptr)
    {
        // Each mask bit replaces one state as a whole: 1 blend, 2 raster, 4 depth, 8 stencil
        // together with its reference. The order matters, since the override has to come after the
        // pass's own values.
        if (renderOverride->mask & 1)
            entry.blend = renderOverride->blend;
        if (renderOverride->mask & 2)
            entry.raster = renderOverride->raster;
        if (renderOverride->mask & 4)
            entry.depth = renderOverride->depth;
        if (renderOverride->mask & 8)
        {
            entry.stencil = renderOverride->stencil;
            stencilRef = renderOverride->stencilRef;
        }
    }
    device.SetBlendState(entry.blend);
    device.SetDepthState(entry.depth);
    device.SetRasterState(entry.raster);
    // Without the context's stencil flag only the reference reaches the device, and the stencil
    // state, overridden or not, is not set.
    if (context.stencilFlag)
        device.SetStencilState(entry.stencil, stencilRef);
    else
        device.SetStencilReference(stencilRef);
    return variants[kShaderVertex] != nullptr ? variants[kShaderVertex]->m_VertexInputMask : -1;
}

void CheckMultisampleBinding(const TexEnvValue& texture, int index, int sampler, bool samplerMultisampled, GfxTextureBinding* out)
{
    *out = GfxTextureBinding{};
    out->index = index;
    out->samplerIndex = sampler;
    const bool textureMultisampled = texture.multisampled != 0;
    if (textureMultisampled != samplerMultisampled)
    {
        if (!textureMultisampled)
            KORVA_ERROR("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined "
                        "behavior. Please enable the bindMS flag on the texture.");
        else
            KORVA_ERROR("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined "
                        "behavior. Please use Texture2DMS in the shader.");
        // On a mismatch the default texture of the same dimension is bound in place of the given
        // one, so the slot still gets a texture of the expected shape.
        out->texture.m_ID = GetDefaultTexEnv(texture.dimension)->textureID;
        out->multisampled = textureMultisampled ? 1 : 0;
        return;
    }
    // A zero id means no texture was assigned, and the default for the dimension fills the slot.
    out->texture.m_ID = texture.textureID != 0 ? texture.textureID : GetDefaultTexEnv(texture.dimension)->textureID;
    out->multisampled = samplerMultisampled ? 1 : 0;
}

void SetShaderTimeValues(float t)
{
    TimeManager* timeManager = GetTimeManagerPtr();
    // A negative time asks for the time manager's current time, or 0 if there is no manager.
    if (t < 0.0f)
        t = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime()) : 0.0f;
    if (!IsGfxDevice())
        return;
    float dt = timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f;
    float sdt = timeManager != nullptr ? timeManager->GetSmoothDeltaTime() : 0.0f;
    // Taken before the clamp, so it uses the true step: t = 10 with a step of 0.5 gives 9.5, while
    // the delta published below is limited to 0.2.
    const float lastTime = t - dt;
    // The lower bound also protects the divisions below: a step of 0 becomes 0.005, whose
    // reciprocal is 200.
    dt = std::clamp(dt, 0.005f, 0.2f);
    sdt = std::clamp(sdt, 0.005f, 0.2f);
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    auto set = [&builtins](const char* name, float x, float y, float z, float w)
    {
        int index = -1;
        // A name that is not a built-in vector is passed over silently.
        if (!FindBuiltinVector(name, &index))
            return;
        float* vector = builtins.vectors[index];
        vector[0] = x, vector[1] = y, vector[2] = z, vector[3] = w;
    };
    set("_Time", t / 20.0f, t, 2.0f * t, 3.0f * t);
    set("_LastTime", lastTime / 20.0f, lastTime, 2.0f * lastTime, 3.0f * lastTime);
    set("_SinTime", std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    set("_CosTime", std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    set("_PiTime", std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi), std::fmod(4.0f * t, kPi));
    set("korva_DeltaTime", dt, 1.0f / dt, sdt, 1.0f / sdt);
    // Set after all vectors are written, to mark the built-in values as changed.
    builtins.dirty = 1;
}

// ---- Grab passes

GraphicsFormat GetGraphicsCapsDefaultRenderFormat()
{
    return GetGraphicsCaps().defaultFormats[1];
}

void SetGrabPassServices(GrabPassServices* services)
{
    GetGrabTextures().services = services;
}

// The optional bits are added to a fixed base: 130 alone, 1154 with sRGB, 134 with a non-default
// format and 1158 with both.
uint32_t ComputeGrabTextureFlags(bool sRGB, bool nonDefaultFormat)
{
    uint32_t flags = 130;
    if (sRGB)
        flags |= 1024;
    if (nonDefaultFormat)
        flags |= 4;
    return flags;
}

// The immediate form, which acquires, fills and binds in one call. If no camera is current or no
// texture can be had, the global sheet keeps its earlier binding.
void GrabForPass(const Glimstack::Pass& pass, ShaderPropertySheet& globalSheet)
{
    GrabTextures& textures = GetGrabTextures();
    if (textures.services == nullptr || !textures.services->HasCurrentCamera())
        return;
    bool reused = false;
    Texture* texture = AcquireGrabTexture(pass, &reused);
    if (texture == nullptr)
        return;
    // A named texture is filled only by the pass that created it. Later passes with that name
    // share those pixels, while an unnamed pass gets a new texture and grabs every time.
    if (!reused)
        textures.services->GrabPixels(texture);
    globalSheet.SetTextureWithScaleOffset(TexturePropertyName(GrabTextureName(pass)), texture, kDefaultScale, kDefaultOffset);
}

// Textures go back through the services set at this moment, so release them before changing or
// removing the services. Without services the pointers are only dropped.
void ReleaseGrabTextures()
{
    GrabTextures& textures = GetGrabTextures();
    if (textures.services != nullptr)
    {
        if (textures.unnamed != nullptr)
            textures.services->ReleaseTemporaryTexture(textures.unnamed);
        for (const auto& entry : textures.named)
            textures.services->ReleaseTemporaryTexture(entry.second);
    }
    textures.unnamed = nullptr;
    textures.named.clear();
}

// Drops the pointers without handing the textures back, for when their owner has already disposed
// of them.
void ForgetGrabTextures()
{
    GrabTextures& textures = GetGrabTextures();
    textures.unnamed = nullptr;
    textures.named.clear();
}

// Reserves and binds the texture but grabs no pixels; that is left to Apply, when the pass is
// reached. False means no record was made, and Apply will then do nothing for this name.
bool GrabPassCache::PrepareGrabTexture(const Glimstack::Pass& pass, ShaderPropertySheet& mainGlobalSheet)
{
    const int32_t name = GrabTextureName(pass);
    if (m_Records.count(name) != 0)
        return true;
    GrabTextures& textures = GetGrabTextures();
    if (textures.services == nullptr || !textures.services->HasCurrentCamera())
        return false;
    bool reused = false;
    Texture* texture = AcquireGrabTexture(pass, &reused);
    if (texture == nullptr)
        return false;
    Record record;
    record.texture = texture;
    // Bit 1 marks an unnamed texture and bit 2 one that needs no first grab. A new named texture
    // starts at 0, a reused one at 2 and an unnamed one at 1.
    record.state = static_cast<uint8_t>((pass.m_GrabTextureName == -1 ? 1 : 0) | (reused ? 2 : 0));
    m_Records[name] = record;
    mainGlobalSheet.SetTextureWithScaleOffset(TexturePropertyName(name), texture, kDefaultScale, kDefaultOffset);
    return true;
}

void GrabPassCache::Apply(const Glimstack::Pass& pass, ShaderPropertySheet& globalSheet)
{
    const int32_t name = GrabTextureName(pass);
    const auto found = m_Records.find(name);
    if (found == m_Records.end())
        return;
    Record& record = found->second;
    GrabTextures& textures = GetGrabTextures();
    // Only the exact value 2 skips the grab. A named record goes from 0 to 2 and is grabbed once,
    // while an unnamed one goes from 1 to 3 and is grabbed on every call.
    if (record.state != 2 && textures.services != nullptr)
    {
        textures.services->GrabPixels(record.texture);
        record.state |= 2;
    }
    // Bound again even when no pixels were grabbed, because the sheet passed here may not be the
    // one used while preparing.
    globalSheet.SetTextureWithScaleOffset(TexturePropertyName(name), record.texture, kDefaultScale, kDefaultOffset);
}

// Gives null for a name that was never prepared. The record remains owned by the cache.
const GrabPassCache::Record* GrabPassCache::Find(int32_t name) const
{
    const auto found = m_Records.find(name);
    return found != m_Records.end() ? &found->second : nullptr;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/RuntimeShaderBuild.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PassApplication.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
using namespace Glimstack;

// Bits of a serialized property's flags, read only by AddDefaultProperties, where they decide
// whether a default value carries the gamma flag.
constexpr uint32_t kPropertyFlagHDR = 16;
constexpr uint32_t kPropertyFlagGamma = 32;
// Highest valid index into SubProgram::m_ChannelMap, which has 14 entries. Sources from the data
// are checked against it before they index the map or shift a mask bit.
constexpr int kMaxVertexChannelSource = 13;

// Inputs shared by the helpers during one CreateRuntimeShader call. It holds references to the
// caller's parsed data and dependency list, so it must not outlive that call.
struct BuildContext
{
    const SerializedShader& parsed;
    std::vector<PPtr<Shader>>& dependencies;
    // When false, the dependency list is emptied before the first lookup; when true, the lookups
    // start from the list as the caller passed it.
    bool baked;
    Shader* shader;
    const char* name; // for messages
};

const char* MessageName(const Shader* shader)
{
    if (shader == nullptr)
        return "<unknown shader>";
    return shader->GetName();
}

// Folds only a to z, so bytes outside ASCII must match exactly and the result does not depend on
// the locale. "ShadowCaster" equals "SHADOWCASTER"; strings of different length never match.
bool EqualsIgnoringASCIICase(const core::string& a, const core::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Shader references of all three kinds (reused passes, the fallback and named dependencies) go
// through here, so they share one dependency list and one baked setting.
Shader* FindReferencedShader(BuildContext& context, const core::string& name)
{
    return FindShaderReference(name, context.dependencies, context.baked);
}

// Merges into the destination: a key already there takes the source's value, and keys the source
// lacks stay as they were.
void CopyTags(const ShaderTagMap& source, ShaderTagMap& destination)
{
    for (const auto& tag : source)
        destination[tag.first] = tag.second;
}

int GetRendererKind()
{
    return GetShaderBlobRendererKind();
}

// Keeps either the property name or the constant, not both: MakeStateValue stores the float bits
// only when the name is -1, so a named value drops its serialized constant.
StateValue Convert(const SerializedShaderFloatValue& value)
{
    return MakeStateValue(value.name, value.val);
}

void ConvertStencilOp(const SerializedStencilOp& op, StateValue group[4])
{
    group[kStencilComp] = Convert(op.comp);
    group[kStencilPass] = Convert(op.pass);
    group[kStencilFail] = Convert(op.fail);
    group[kStencilZFail] = Convert(op.zFail);
}

// Translates the serialized state word by word into the pass. Property names stay unresolved here;
// CollectStateProperties gathers them later and ResolveDeviceStates makes the device objects.
void ConvertRenderState(const SerializedShaderState& source, Pass& pass)
{
    ShaderState& state = pass.m_State;
    state.zClip = Convert(source.zClip);
    state.zTest = Convert(source.zTest);
    state.zWrite = Convert(source.zWrite);
    state.cull = Convert(source.culling);
    state.offsetFactor = Convert(source.offsetFactor);
    state.offsetUnits = Convert(source.offsetUnits);
    state.alphaToMask = Convert(source.alphaToMask);
    // A shadow caster whose two offsets are both the constant 1 gets offsets of 0 instead. Offsets
    // of 1 and 2, or an offset read from a property, are kept. The light mode comes from the
    // serialized tags because the pass has not received its own yet.
    const bool constantOffsetsOfOne = source.offsetUnits.name == -1 && source.offsetFactor.name == -1 &&
                                      source.offsetUnits.val == 1.0f && source.offsetFactor.val == 1.0f;
    if (constantOffsetsOfOne && GetLightModeFromTags(kShaderLightModeAlways, source.m_Tags.tags) == kShaderLightModeShadowCaster)
    {
        state.offsetUnits = MakeStateValue(-1, 0.0f);
        state.offsetFactor = MakeStateValue(-1, 0.0f);
    }
    state.separateBlend = source.rtSeparateBlend ? 1 : 0;
    // Without separate blending only target 0 is converted, so readers of state.blend must check
    // separateBlend before they look at targets 1 to 7.
    const int targets = source.rtSeparateBlend ? SerializedShaderState::kRenderTargetCount : 1;
    for (int t = 0; t < targets; ++t)
    {
        const SerializedShaderRTBlendState& blend = source.rtBlend[t];
        state.blend[t][0] = Convert(blend.srcBlend);
        state.blend[t][1] = Convert(blend.destBlend);
        state.blend[t][2] = Convert(blend.srcBlendAlpha);
        state.blend[t][3] = Convert(blend.destBlendAlpha);
        state.blend[t][4] = Convert(blend.blendOp);
        state.blend[t][5] = Convert(blend.blendOpAlpha);
        state.blend[t][6] = Convert(blend.colMask);
    }
    state.stencilRef = Convert(source.stencilRef);
    // CollectStateProperties leaves the stencil reference out, so its property is recorded here
    // among the pass's used properties rather than among the state's property ids.
    if (IsInternedPropertyName(source.stencilRef.name))
        pass.m_UsedProperties.push_back(source.stencilRef.name);
    state.stencilReadMask = Convert(source.stencilReadMask);
    state.stencilWriteMask = Convert(source.stencilWriteMask);
    ConvertStencilOp(source.stencilOp, state.stencil[kStencilTwoSided]);
    ConvertStencilOp(source.stencilOpFront, state.stencil[kStencilFront]);
    ConvertStencilOp(source.stencilOpBack, state.stencil[kStencilBack]);
}

// Looks the buffer up by name in the variant's binding list. The first match wins, and -1 means
// the buffer has no binding there.
int32_t ConstantBufferBindPoint(const SerializedSubProgram& source, const core::string& name)
{
    for (const BufferBinding& binding : source.m_ConstantBufferBindings)
    {
        if (binding.m_Name == name)
            return binding.m_Index;
    }
    return -1;
}

// Classifies a constant buffer: 1 for the instancing prefix on any renderer, 2 for a stereo buffer
// of the expected size on three renderer kinds, otherwise 0. The size compared is the serialized
// one, before it is rounded up.
int32_t ConstantBufferKind(const core::string& name, int32_t size, int rendererKind, const char* shaderName)
{
    // Compares the first 15 characters, the full length of the prefix, so any suffix after it
    // still matches.
    if (std::strncmp(name.c_str(), "KorvaInstancing", 15) == 0)
        return 1;
    if (rendererKind != 2 && rendererKind != 13 && rendererKind != 16)
        return 0;
    static const char* const kStereoBuffers[] = {"KorvaStereoGlobals", "KorvaStereoEyeIndex", "KorvaStereoEyeIndices",
                                                 "KorvaDrawCallInfo"};
    for (const char* stereo : kStereoBuffers)
    {
        if (name != stereo)
            continue;
        // A stereo buffer whose size differs from the expected one is not rejected. It is warned
        // about and treated as an ordinary buffer of kind 0.
        const int expected = GetStereoConstantBufferSize(InternPropertyName(stereo));
        if (expected == size)
            return 2;
        KORVA_WARNING("Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.",
                      stereo, expected, size, shaderName);
        return 0;
    }
    return 0;
}

// Fills the variant's parameters; false (with the one-time warning) when the device has too few units.
bool FillParameters(const SerializedSubProgram& source, SubProgram& variant, int rendererKind, const char* shaderName)
{
    // The two trailing -1 arguments mean that the parameter lies in no constant buffer and in no
    // struct.
    for (const VectorParameter& vector : source.m_VectorParams)
        variant.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_Dim, -1, -1);
    for (const MatrixParameter& matrix : source.m_MatrixParams)
        variant.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type, matrix.m_RowCount, -1,
                               -1);
    // The count has to be set first, because the loop below fills the buffers by index.
    variant.SetConstantBufferCount(source.m_ConstantBuffers.size());
    for (size_t i = 0; i < source.m_ConstantBuffers.size(); ++i)
    {
        const SerializedConstantBuffer& buffer = source.m_ConstantBuffers[i];
        const int32_t name = InternPropertyName(buffer.m_Name.c_str());
        // Rounds up to a multiple of 16 bytes: 20 becomes 35 and then 32, while 32 stays 32.
        const uint32_t size = static_cast<uint32_t>((buffer.m_Size + 15) & ~15);
        variant.SetConstantBuffer(i, name, size, ConstantBufferBindPoint(source, buffer.m_Name),
                                  ConstantBufferKind(buffer.m_Name, buffer.m_Size, rendererKind, shaderName));
        // Building can run without a graphics device; the buffer is announced to the device, with
        // no data, only when there is one.
        if (IsGfxDevice())
            GetGfxDevice().UpdateConstantBuffer(name, static_cast<int>(size), nullptr);
        const int cb = static_cast<int>(i);
        for (const VectorParameter& vector : buffer.m_VectorParams)
            variant.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_Dim, cb,
                                   -1);
        for (const MatrixParameter& matrix : buffer.m_MatrixParams)
            variant.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type, matrix.m_RowCount,
                                   cb, -1);
        for (const SerializedStructParameter& structure : buffer.m_StructParams)
        {
            // The struct is added before its members because they are attached through the index
            // returned here, together with the buffer index.
            const int structIndex = variant.AddStructParam(i, InternPropertyName(structure.m_Name.c_str()), structure.m_Index,
                                                           structure.m_ArraySize, structure.m_StructSize);
            for (const VectorParameter& vector : structure.m_VectorMembers)
                variant.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_Dim, cb,
                                       structIndex);
            for (const MatrixParameter& matrix : structure.m_MatrixMembers)
                variant.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type,
                                       matrix.m_RowCount, cb, structIndex);
        }
    }
    for (const SerializedTextureParameter& texture : source.m_TextureParams)
        variant.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_MultiSampled,
                                texture.m_Dim);
    for (const BufferBinding& buffer : source.m_BufferParams)
        variant.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int textureCount = static_cast<int>(source.m_TextureParams.size());
    // The limit checks come after parameters have already been added, so a false result leaves the
    // variant half filled. The caller must delete it and not use it. A count equal to the limit
    // passes.
    if (textureCount > caps.maxTexUnits)
    {
        LogMessageOnce(core::FormatString(
                           "Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
                           shaderName, textureCount, caps.maxTexUnits),
                       kLogModeWarning, 0);
        return false;
    }
    const int randomWriteCount = static_cast<int>(source.m_UAVParams.size());
    if (randomWriteCount > caps.maxRandomWriteTargets)
    {
        LogMessageOnce(
            core::FormatString(
                "Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
                shaderName, randomWriteCount, caps.maxRandomWriteTargets),
            kLogModeWarning, 0);
        return false;
    }
    for (const SamplerParameter& sampler : source.m_Samplers)
        variant.AddSampler(sampler.bindPoint, sampler.sampler);
    for (const SerializedUAVParameter& uav : source.m_UAVParams)
        variant.AddUAVParam(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex);
    // Reached only when both limit checks pass and every parameter has been added.
    variant.FinishParameters();
    return true;
}

// Builds one variant, or returns null when the device cannot take it; the caller then skips it. A
// variant stored in the shader's binary data is read into a temporary entry and built by a second
// call of this function.
SubProgram* CreateSubProgram(BuildContext& context, const SerializedSubProgram& source, Pass& pass)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Tiers above 2 fit every device, while tiers up to 2 must equal the device's own. On a device
    // of tier 1, variants of tier 1 and 3 pass and one of tier 2 is skipped.
    if (!(source.m_ShaderHardwareTier > 2 || source.m_ShaderHardwareTier == caps.shaderTier))
        return nullptr;
    // Every required feature bit must be present on the device. Requirements 6 against features 2
    // leave bit 4 over, so the variant is skipped.
    if ((static_cast<uint32_t>(source.m_ShaderRequirements) & ~caps.shaderFeatures) != 0)
        return nullptr;
    const int rendererKind = GetRendererKind();
    if (source.m_BlobIndex != kShaderBlobNoEntry)
    {
        // A type of 0 in the header data is let through here, since the binary entry may name the
        // real type, which is tested below before the entry is parsed.
        if (source.m_GpuProgramType != 0 && !CheckProgramType(source.m_GpuProgramType, context.shader))
            return nullptr;
        const uint8_t* start = nullptr;
        uint32_t length = 0;
        if (context.shader != nullptr && context.shader->GetBlobEntry(source.m_BlobIndex, &start, &length))
        {
            const uint32_t type = GetBlobEntryProgramType(start, start + length);
            if (type != 0 && !CheckProgramType(static_cast<int>(type), context.shader))
                return nullptr;
            uint32_t codeOffset = 0;
            std::unique_ptr<SerializedSubProgram> entry = ReadSubProgramBlobEntry(start, start + length, &codeOffset);
            if (entry != nullptr)
            {
                // The tier and requirements come from the outer record so that the second call
                // applies the same device tests. The code, keywords, channels and parameters come
                // from the entry.
                entry->m_ShaderHardwareTier = source.m_ShaderHardwareTier;
                entry->m_ShaderRequirements = source.m_ShaderRequirements;
                // Marks the entry as having no binary data of its own, which keeps the second call
                // out of this branch and ends the recursion.
                entry->m_BlobIndex = kShaderBlobNoEntry;
                return CreateSubProgram(context, *entry, pass);
            }
            KORVA_WARNING("Failed to load GpuProgram from binary shader data in '%s'.", context.name);
        }
        else if (rendererKind != kGfxRendererNull)
        {
            // With the null renderer the missing data is expected and stays silent. After a failed
            // lookup or a failed read, control goes on below with the fields of the source record
            // itself.
            KORVA_WARNING("Failed to find expected binary shader data in '%s'.", context.name);
        }
    }
    if (!CheckProgramType(source.m_GpuProgramType, context.shader))
        return nullptr;
    // The variant is handed a pointer to the pass's used-property list, so the pass must stay at
    // its address. Passes are heap objects that cannot be copied.
    SubProgram* variant =
        new SubProgram(context.name, source.m_GpuProgramType, source.m_Code, source.m_KeywordSet, &pass.m_UsedProperties);
    // On this renderer kind the GPU program is created during the build and an unsupported variant
    // is dropped at once. On others, support is not tested here.
    if (rendererKind == 13)
    {
        variant->EnsureGpuProgram();
        if (!variant->IsGpuProgramSupported())
        {
            delete variant;
            return nullptr;
        }
    }
    // Channel sources index the 14 vertex channels; anything else from the data is skipped.
    for (const ShaderBindChannel& channel : source.m_Channels.m_Channels)
    {
        if (channel.source < 0 || channel.source > kMaxVertexChannelSource)
            continue;
        // Targets 13 to 28 are stored as 0 to 15, so target 15 is stored as 2. Other targets leave
        // the map entry unchanged. If two channels name the same source, the later one wins.
        if (channel.target >= 13 && channel.target <= 28)
            variant->m_ChannelMap[channel.source] = static_cast<int8_t>(channel.target - 13);
    }
    // The field starts at -1, meaning not known yet. A mask that has already been set by this
    // point is kept.
    if (variant->m_VertexInputMask == -1)
    {
        // These renderer kinds derive the mask from the channel list, one bit per source that has
        // a target: sources 0 and 3 give 1 | 8 = 9. Other kinds take the serialized source map
        // unchanged.
        if (rendererKind == 2 || rendererKind == 14 || rendererKind == 18 || rendererKind == 23)
        {
            int32_t mask = 0;
            for (const ShaderBindChannel& channel : source.m_Channels.m_Channels)
            {
                if (channel.target != -1 && channel.source >= 0 && channel.source <= kMaxVertexChannelSource)
                    mask |= 1 << channel.source;
            }
            variant->m_VertexInputMask = mask;
        }
        else
        {
            variant->m_VertexInputMask = static_cast<int32_t>(source.m_Channels.m_SourceMap);
        }
    }
    if (!FillParameters(source, *variant, rendererKind, context.name))
    {
        delete variant;
        return nullptr;
    }
    return variant;
}

// Collects the variants of one stage that the device accepts. The result may hold none; the caller
// must check HasSubPrograms and release an empty program.
Program* CreateProgram(BuildContext& context, const SerializedProgram& source, int stage, int programID, Pass& pass)
{
    Program* program = KORVA_NEW(Program, kMemShader)(stage, programID);
    bool first = true;
    for (const SerializedSubProgram& serialized : source.m_SubPrograms)
    {
        SubProgram* variant = CreateSubProgram(context, serialized, pass);
        if (variant == nullptr)
            continue;
        // Only the first accepted variant gets its GPU program here; the rest can wait for
        // EnsureGpuProgram on first use. Skipped variants do not use up this turn.
        if (first)
        {
            variant->EnsureGpuProgram();
            first = false;
        }
        program->AddSubProgram(variant);
    }
    return program;
}

// Every property id the render state reads (not the stencil reference).
void CollectStateProperties(Pass& pass, const ShaderPropertySheet* defaults, RuntimeShader& runtime)
{
    ShaderState& state = pass.m_State;
    // Records a property once per state. A property without a float default in the shader raises
    // needsLiveState; the flag is never lowered here, so one such property is enough.
    auto add = [&](StateValue value)
    {
        const int32_t name = GetStateValueName(value);
        if (!IsInternedPropertyName(name))
            return;
        if (std::find(state.propertyIDs.begin(), state.propertyIDs.end(), name) == state.propertyIDs.end())
            state.propertyIDs.push_back(name);
        if (defaults == nullptr || defaults->FindFloatPropertyOffset(name) < 0)
            state.needsLiveState = 1;
    };
    // Must follow the same rule as ConvertRenderState: without separate blending only target 0
    // holds converted words.
    const int targets = state.separateBlend ? 8 : 1;
    for (int t = 0; t < targets; ++t)
    {
        for (StateValue word : state.blend[t])
            add(word);
    }
    add(state.alphaToMask);
    for (StateValue word : {state.zWrite, state.zTest, state.cull, state.offsetUnits, state.offsetFactor, state.zClip})
        add(word);
    add(state.stencilReadMask);
    add(state.stencilWriteMask);
    for (const auto& group : state.stencil)
    {
        for (StateValue word : group)
            add(word);
    }
    // Adds the pass's ids to the shader-wide list without duplicates, so passes that share a
    // property contribute it once.
    for (int32_t name : state.propertyIDs)
    {
        if (std::find(runtime.m_RenderStatePropertyIDs.begin(), runtime.m_RenderStatePropertyIDs.end(), name) ==
            runtime.m_RenderStatePropertyIDs.end())
            runtime.m_RenderStatePropertyIDs.push_back(name);
    }
}

// Returns null for a deferred pass when the device lacks the multi-target flag. The caller then
// leaves out this pass but keeps the subshader.
Pass* CreatePass(BuildContext& context, const SerializedPass& source)
{
    const SerializedShaderState& serializedState = source.m_State;
    if (!GetGraphicsCaps().largeMemoryMultiTargetFlag &&
        GetLightModeFromTags(kShaderLightModeAlways, serializedState.m_Tags.tags) == kShaderLightModeDeferred)
        return nullptr;
    Pass* pass = new Pass(kPassNormal);
    ConvertRenderState(serializedState, *pass);
    CopyTags(serializedState.m_Tags.tags, pass->m_Tags);
    // A pass with lighting on and no LightMode tag is treated as "Vertex". This must happen before
    // UpdateLightModeAndFlags, which reads the tags.
    if (serializedState.lighting && pass->m_Tags.count(kShaderTagLightMode) == 0)
        pass->m_Tags[kShaderTagLightMode] = ShaderTagID::Init("Vertex");
    pass->m_HasInstancingVariant = source.m_HasInstancingVariant ? 1 : 0;
    pass->m_HasProceduralInstancingVariant = source.m_HasProceduralInstancingVariant ? 1 : 0;
    pass->m_Name = serializedState.m_Name;
    pass->UpdateLightModeAndFlags();
    for (int stage = 0; stage < SerializedPass::kStageCount; ++stage)
    {
        // One bit per stage: a mask of 3 builds stages 0 and 1 and leaves the other program
        // pointers null.
        if ((source.m_ProgramMask & (1u << stage)) == 0)
            continue;
        Program* program = CreateProgram(context, source.m_Programs[stage], stage, serializedState.gpuProgramID, *pass);
        if (program->HasSubPrograms())
        {
            program->ComputeShadowVariants();
            pass->m_State.programs[stage] = program; // takes the creation reference
        }
        else
        {
            // A stage that the pass declares but that has no usable variant makes the whole pass
            // unsupported. A stage absent from the mask does not. The empty program is not stored,
            // so its creation reference is released here.
            pass->m_State.unsupported = 1;
            program->Release();
        }
    }
    // The order matters: merging gathers the stages' unsupported sets into the state's list, and
    // the removal then works from that list.
    pass->MergeUnsupportedSets();
    pass->RemoveUnsupportedVariants();
    // Prepares a first entry under key 0, without a material. Global properties are used only if
    // the global context already exists.
    ResolveDeviceStates(pass->m_State, 0, nullptr,
                        GetShaderGlobalContext() != nullptr ? &GetShaderGlobalContext()->properties : nullptr);
    return pass;
}

// A grab pass has no programs and no render state to convert, only a name, tags and a target
// texture. An empty texture name becomes -1, which selects the default grab texture.
Pass* CreateGrabPass(const SerializedPass& source)
{
    Pass* pass = new Pass(kPassGrab);
    pass->m_Name = source.m_Name;
    CopyTags(source.m_Tags.tags, pass->m_Tags);
    pass->m_GrabTextureName = source.m_TextureName.empty() ? -1 : InternPropertyName(source.m_TextureName.c_str());
    pass->UpdateLightModeAndFlags();
    return pass;
}

// Builds the passes in serialized order. A pass that CreatePass declines is skipped, but a reused
// pass that cannot be found discards the whole subshader and returns null.
SubShader* CreateSubShader(BuildContext& context, const SerializedSubShader& source)
{
    SubShader* subShader = new SubShader();
    subShader->m_Passes.reserve(source.m_Passes.size());
    for (const SerializedPass& serialized : source.m_Passes)
    {
        if (serialized.m_Type == kSerializedPassNormal)
        {
            if (Pass* pass = CreatePass(context, serialized))
                subShader->AddPass(pass);
        }
        else if (serialized.m_Type == kSerializedPassGrab)
        {
            subShader->AddPass(CreateGrabPass(serialized));
        }
        else if (serialized.m_Type == kSerializedPassUse)
        {
            const core::string& useName = serialized.m_UseName;
            const char* text = useName.c_str();
            // The last slash separates shader from pass, since shader names may contain slashes
            // themselves. "Custom/Glow/BASE" splits at index 11 into "Custom/Glow" and "BASE".
            // Text without a slash, or with its only slash in front, finds nothing.
            const char* last = std::strrchr(text, '/');
            const size_t slash = last != nullptr ? static_cast<size_t>(last - text) : 0;
            int appended = 0;
            if (last != nullptr && slash > 0)
            {
                // At most 255 characters of the shader name take part in the lookup; the pass name
                // is not shortened.
                const core::string shaderName = useName.substr(0, std::min<size_t>(slash, 255));
                const core::string passName = useName.substr(slash + 1);
                Shader* other = FindReferencedShader(context, shaderName);
                RuntimeShader* runtime = other != nullptr ? other->GetGlimstackShader() : nullptr;
                if (runtime != nullptr && runtime->GetSubShaderCount() > 0)
                {
                    // Only the other shader's first subshader is searched. All of its passes with
                    // a matching name are appended, not just the first.
                    const SubShader& first = runtime->GetSubShader(0);
                    for (int i = 0; i < first.GetPassCount(); ++i)
                    {
                        Pass* pass = first.GetPass(i);
                        if (!EqualsIgnoringASCIICase(pass->m_Name, passName))
                            continue;
                        // The pass is shared, not copied, and AddPass takes over a reference, so
                        // one is raised for this subshader first. Changes to the pass are seen by
                        // both shaders.
                        pass->AddRef();
                        subShader->AddPass(pass);
                        ++appended;
                    }
                }
            }
            if (appended == 0)
            {
                delete subShader;
                return nullptr;
            }
        }
    }
    CopyTags(source.m_Tags.tags, subShader->m_Tags);
    subShader->m_LOD = source.m_LOD;
    // Runs after the loop, when the pass list is complete.
    subShader->BuildLightModePassTable();
    return subShader;
}

// Fills the sheet with each property's serialized default. CollectStateProperties later looks up
// floats in it to decide whether a state needs live values.
void AddDefaultProperties(const SerializedShader& parsed, ShaderPropertySheet& sheet)
{
    for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
    {
        const int32_t name = InternPropertyName(property.m_Name.c_str());
        const bool gammaBit = (property.m_Flags & kPropertyFlagGamma) != 0;
        switch (property.m_Type)
        {
        case kSerializedPropColor:
        {
            // Colours are gamma values unless marked HDR, and the gamma bit overrides HDR: flags 0
            // and 48 give the gamma flag, 16 alone does not. Vectors and floats need the gamma bit
            // itself.
            const bool gamma = (property.m_Flags & kPropertyFlagHDR) == 0 || gammaBit;
            sheet.SetVector(name, property.m_DefValue, gamma ? uint32_t{kShaderPropFlagGamma} : 0u);
            break;
        }
        case kSerializedPropVector:
            sheet.SetVector(name, property.m_DefValue, gammaBit ? uint32_t{kShaderPropFlagGamma} : 0u);
            break;
        case kSerializedPropFloat:
        case kSerializedPropRange:
            // Floats and ranges keep their default in the first component of the four-component
            // value.
            sheet.SetFloat(name, property.m_DefValue[0], gammaBit ? uint32_t{kShaderPropFlagGamma} : 0u);
            break;
        case kSerializedPropTexture:
            sheet.AddTextureEntry(TexturePropertyName(name), property.m_DefTexture.m_DefaultName.c_str(),
                                  property.m_DefTexture.m_TexDim);
            break;
        default:
            break;
        }
    }
}
} // namespace

// The answer depends on the program type alone; the shader argument has no influence.
bool CheckProgramType(int programType, const Shader* shader)
{
    (void)shader;
    return IsProgramTypeAccepted(programType);
}

// Own subshaders come first, then those of the fallback, so the shader's own are preferred. The
// result belongs to the caller and may have no subshaders; BuildRuntimeShader turns that case into
// null.
Glimstack::RuntimeShader* CreateRuntimeShader(const SerializedShader& parsed, std::vector<PPtr<Shader>>& dependencies, bool baked,
                                              Shader* shader)
{
    BuildContext context{parsed, dependencies, baked, shader, MessageName(shader)};
    // Must come before the first lookup, which already happens while subshaders with reused passes
    // are built.
    if (!baked)
        dependencies.clear();
    RuntimeShader* runtime = new RuntimeShader();
    // A shader that names itself as fallback is left with an empty fallback name, which skips the
    // fallback step below.
    if (parsed.m_FallbackName != parsed.m_Name)
        runtime->m_FallbackName = parsed.m_FallbackName;
    runtime->m_Name = parsed.m_Name;
    runtime->m_CustomEditorName = parsed.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : parsed.m_Dependencies)
        runtime->m_Dependencies.emplace_back(dependency.from, dependency.to);

    runtime->m_DefaultProperties = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    AddDefaultProperties(parsed, *runtime->m_DefaultProperties);

    for (const SerializedSubShader& serialized : parsed.m_SubShaders)
    {
        // A subshader that could not be built is left out, so indices here may differ from those
        // in the parsed data.
        if (SubShader* subShader = CreateSubShader(context, serialized))
            runtime->m_SubShaders.push_back(subShader);
    }

    if (!runtime->m_FallbackName.empty())
    {
        Shader* fallback = FindReferencedShader(context, runtime->m_FallbackName);
        RuntimeShader* fallbackRuntime = fallback != nullptr ? fallback->GetGlimstackShader() : nullptr;
        if (fallbackRuntime != nullptr && fallbackRuntime != runtime)
        {
            // Each clone shares its passes with the fallback shader and holds its own references
            // to them.
            for (int i = 0; i < fallbackRuntime->GetSubShaderCount(); ++i)
                runtime->m_SubShaders.push_back(fallbackRuntime->GetSubShader(i).Clone());
        }
        else if (fallback != nullptr)
        {
            // The fallback was found but has no runtime form to take subshaders from. As with a
            // fallback that is not found, the build goes on with the shader's own subshaders.
            PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", parsed.m_Name.c_str(),
                         runtime->m_FallbackName.c_str());
        }
        else
        {
            PrintConsole("Shader '%s': fallback shader '%s' not found\n", parsed.m_Name.c_str(), runtime->m_FallbackName.c_str());
        }
    }

    // A dependency that cannot be found is only reported; it does not make the build fail.
    for (const auto& dependency : runtime->m_Dependencies)
    {
        if (FindReferencedShader(context, dependency.second) == nullptr)
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", parsed.m_Name.c_str(), dependency.first.c_str(),
                         dependency.second.c_str());
    }

    runtime->PurgeRemovedSubShaders(context.name);

    // Runs last so that it covers exactly the subshaders that remain, including fallback clones.
    // Their passes are checked against this shader's defaults, not those of the fallback.
    for (SubShader* subShader : runtime->m_SubShaders)
    {
        for (Pass* pass : subShader->m_Passes)
            CollectStateProperties(*pass, runtime->m_DefaultProperties, *runtime);
    }
    return runtime;
}

// Returns a shader with at least one subshader, owned by the caller, or null. The dependency list
// may have been changed even when the result is null.
Glimstack::RuntimeShader* BuildRuntimeShader(const SerializedShader& parsed, std::vector<PPtr<Shader>>& dependencies, bool baked,
                                             Shader* shader)
{
    RuntimeShader* runtime = CreateRuntimeShader(parsed, dependencies, baked, shader);
    if (runtime->GetSubShaderCount() > 0)
        return runtime;
    // The flag silences the message only; the result is null either way.
    if (!parsed.m_DisableNoSubshadersMessage)
        PrintConsole("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)\n");
    delete runtime;
    return nullptr;
}

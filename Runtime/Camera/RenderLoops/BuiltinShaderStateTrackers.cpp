// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

namespace
{
// Writes the built-in shader values that change from object to object, and for most kinds skips a
// write that would change nothing. An Init function puts a known value on the device or in its
// state and stores the batcher pointer, which the Apply functions use without a null test, so Init
// has to run first. A changed value goes through a flush of the waiting draws to the device and
// the per-draw sheet; a kind the pass holds per instance goes to the device alone, with no flush.
// The Direct functions bypass batcher and state, so a tracker does not notice what they wrote.
struct TrackerSlots
{
    int lightmapST = BuiltinVectorSlot("korva_LightmapST");
    int dynamicLightmapST = BuiltinVectorSlot("korva_DynamicLightmapST");
    int lodFade = BuiltinVectorSlot("korva_LODFade");
    // SetSHDirect and SetSHBatched add 0 to 6 to this slot, so the seven vectors must have
    // neighbouring slots in the order of SHVectors.
    int shFirst = BuiltinVectorSlot("korva_SHAr");
    int lightColor0 = BuiltinVectorSlot("_LightColor0");
    int lightmapMatrix = BuiltinMatrixSlotIndex("korva_LightmapMatrix");
    int specCubeFirst = BuiltinVectorSlot("korva_SpecCube0_HDR"); // then BoxMax, BoxMin, ProbePosition, slot 1 alike
};
// The texture-environment slots of korva_SpecCube0 and korva_SpecCube1.
constexpr int kReflectionProbeTexEnvSlots[2] = {20, 21};
constexpr int kReflectionProbeCubeDimension = 4;
// The texture-environment slots of korva_Lightmap, korva_LightmapInd, korva_DynamicLightmap and
// korva_DynamicDirectionality.
constexpr int kLightmapTexEnvSlot = 10;
constexpr int kLightmapIndTexEnvSlot = 11;
constexpr int kDynamicLightmapTexEnvSlot = 13;
constexpr int kDynamicDirectionalityTexEnvSlot = 14;
constexpr int kLightmapTextureDimension = 2;
constexpr int kLightmapsDirectionalOff = 2; // the shared data's first word: directional lightmaps turned off
const TrackerSlots& Slots()
{
    // The names are looked up once, on the first call from any function here, and the slots are
    // then reused for every write.
    static const TrackerSlots s_Slots;
    return s_Slots;
}

// Changes the device value alone: waiting draws are not flushed and the per-draw sheet keeps its
// old entry. Code that batches draws needs BatchedWrite unless the pass holds the value per
// instance.
void DeviceWrite(GfxDevice& device, int slot, const Vector4f& v)
{
    SetBuiltinVector(device, slot, v.x, v.y, v.z, v.w);
}

// Flush what was meant for the old value, store the new one on the device and in the per-draw sheet.
void BatchedWrite(DrawBatcher& batcher, int slot, const Vector4f& v)
{
    // The flush has to come before the device write, or the waiting draws would be submitted with
    // the new value.
    if (batcher.HasPendingDraws())
        batcher.Flush();
    DeviceWrite(batcher.GetDevice(), slot, v);
    const float values[4] = {v.x, v.y, v.z, v.w};
    // The sheet knows a built-in vector by its slot number combined with kBuiltinVectorIDBit.
    // ApplyNodeLightProbes builds the same key to find SH vectors in a custom sheet.
    batcher.GetDrawProperties().SetVector(static_cast<int32_t>(kBuiltinVectorIDBit | static_cast<uint32_t>(slot)), values);
}

bool HasLightmap(const RenderNode& node)
{
    // 0xFFFE and 0xFFFF both mean no lightmap, so 0xFFFD is the highest usable index. The number
    // of existing sets is not looked at here, unlike in NodeBakedLightmapIndex.
    return node.renderData.lightmapIndex < 0xFFFE || node.renderData.lightmapIndexDynamic < 0xFFFE;
}

Vector4f LODFadeValue(float fade)
{
    const float magnitude = std::fabs(fade);
    // The second component is the fade rounded down to sixteenths: 0.53 gives floor(8.48) / 16 =
    // 0.5. A fade of 1 would give 16 / 16, so the step is capped at 15 and the result is 0.9375.
    // The sign is lost here, which is why ApplyLODFade remembers the raw fade.
    return Vector4f(magnitude, std::min(std::floor(16.0f * magnitude), 15.0f) / 16.0f, 0.0f, 0.0f);
}

bool SameLODFade(float a, float b)
{
    if (a == 0.0f && b == 0.0f)
        return true;
    // Positive fades count as equal within one sixteenth: 0.50 and 0.55 both floor to 8, while
    // 0.57 gives 9. The exact magnitude in the first component may therefore trail the real fade
    // by less than 1/16.
    if (a > 0.0f && b > 0.0f)
        return std::floor(16.0f * a) == std::floor(16.0f * b);
    if (a < 0.0f && b < 0.0f)
        return std::fabs(a - b) <= 1e-6f;
    // A change of sign, or from or to zero, is a difference even where LODFadeValue would give the
    // same vector, as for 0.5 and -0.5.
    return false;
}

void SetKeyword(ShaderKeywordSet& keywords, int index, bool on)
{
    if (on)
        keywords.Enable(index);
    else
        keywords.Disable(index);
}
} // namespace

const SHVectors& GetNeutralSHVectors()
{
    // Built by the lambda on the first call. All callers share this one object, so ApplySH can
    // hold a reference to it instead of a copy.
    static const SHVectors s_Neutral = []
    {
        SHVectors sh;
        for (Vector4f& v : sh.v)
            v = Vector4f(0, 0, 0, 0);
        sh.v[6] = Vector4f(0, 0, 0, 1);
        return sh;
    }();
    return s_Neutral;
}

void InitLightmapSTState(LightmapSTState& state, DrawBatcher& batcher)
{
    // The flag must agree with the two device writes below, because ApplyNodeLightmapST skips its
    // default write while it is 1. Nothing is flushed, so this belongs before the first waiting
    // draw.
    state.defaultSet = 1;
    state.batcher = &batcher;
    DeviceWrite(batcher.GetDevice(), Slots().lightmapST, Vector4f(1, 1, 0, 0));
    DeviceWrite(batcher.GetDevice(), Slots().dynamicLightmapST, Vector4f(1, 1, 0, 0));
}

void SetLightmapST(LightmapSTState& state, const Vector4f& st, const Vector4f& realtimeST)
{
    // Either of the two flag bits is enough for this path. Without a flush, nodes with different
    // scale-offsets can stay in one batch.
    if ((state.batcher->GetInstancedBuiltinFlags() & kInstancedLightmapST) != 0)
    {
        DeviceWrite(state.batcher->GetDevice(), Slots().lightmapST, st);
        DeviceWrite(state.batcher->GetDevice(), Slots().dynamicLightmapST, realtimeST);
        return;
    }
    BatchedWrite(*state.batcher, Slots().lightmapST, st);
    BatchedWrite(*state.batcher, Slots().dynamicLightmapST, realtimeST);
}

void ApplyNodeLightmapST(LightmapSTState& state, const RenderNode& node)
{
    // One usable index, baked or realtime, is enough to write both scale-offsets. They are written
    // without a comparison, so consecutive lightmapped nodes each cause a write even when their
    // values match.
    if (HasLightmap(node) && node.renderData.subMeshCount == 0)
    {
        state.defaultSet = 0;
        SetLightmapST(state, node.renderData.lightmapST, node.renderData.lightmapSTDynamic);
        return;
    }
    // After a lightmapped node the first plain node writes the default once; the plain nodes after
    // it return here without breaking the batch.
    if (state.defaultSet != 0)
        return;
    state.defaultSet = 1;
    SetLightmapST(state, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0));
}

void SetLightmapMatrix(GfxDevice& device, const RenderNode& node)
{
    Vector4f st(1, 1, 0, 0);
    // Only the baked index counts for this matrix. A node with just a realtime lightmap, or with a
    // subMeshCount other than 0, gets the plain identity.
    if (node.renderData.lightmapIndex <= 0xFFFD && node.renderData.subMeshCount == 0)
        st = node.renderData.lightmapST;
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Elements 0 and 5 scale and elements 12 and 13 translate. With st (0.5, 0.25, 0.1, 0.2) the
    // coordinate (1, 1) becomes (0.6, 0.45).
    matrix.m_Data[0] = st.x;
    matrix.m_Data[5] = st.y;
    matrix.m_Data[12] = st.z;
    matrix.m_Data[13] = st.w;
    SetBuiltinMatrix(device, Slots().lightmapMatrix, matrix);
}

namespace
{
uint16_t LightmapIndexInSets(uint16_t index, size_t setCount)
{
    // With three sets, index 2 is kept and index 3 becomes kLightmapIndexNone. A count of 0, which
    // the callers pass for null settings, rejects every index.
    return index <= 0xFFFD && index < setCount ? index : kLightmapIndexNone;
}

void SetLightmapTexEnv(GfxDevice& device, int slot, TextureID texture)
{
    const int32_t name = static_cast<int32_t>(kBuiltinTexEnvIDBits | static_cast<uint32_t>(slot));
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Neither flushes nor touches a per-draw sheet, so a caller that batches has to separate draws
    // with different lightmaps itself.
    values.texEnvs[slot].Set(texture.m_ID, kLightmapTextureDimension, 0, false, name);
    values.dirty = 1;
}
} // namespace

uint16_t NodeBakedLightmapIndex(const RenderNode& node, const SharedLightmapSettingsData* lightmaps)
{
    return LightmapIndexInSets(node.renderData.lightmapIndex, lightmaps != nullptr ? lightmaps->lightmapTextureIDs.size() : 0);
}

uint16_t NodeRealtimeLightmapIndex(const RenderNode& node, const SharedLightmapSettingsData* lightmaps)
{
    return LightmapIndexInSets(node.renderData.lightmapIndexDynamic,
                               lightmaps != nullptr ? lightmaps->realtimeLightmapTextureIDs.size() : 0);
}

void SetLightmapTextures(GfxDevice& device, const SharedLightmapSettingsData* lightmaps, const RenderNode& node,
                         ShaderKeywordSet& keywords)
{
    const uint16_t baked = NodeBakedLightmapIndex(node, lightmaps);
    const uint16_t realtime = NodeRealtimeLightmapIndex(node, lightmaps);
    // Also the null guard for `lightmaps`: with null settings both indices are none, so this is
    // false and the && below stops before the pointer is read.
    const bool any = baked != kLightmapIndexNone || realtime != kLightmapIndexNone;
    SetKeyword(keywords, kShaderKeywordDirLightmapCombined,
               any && lightmaps->m_LightmapsMode == kLightmapsModeCombinedDirectional &&
                   lightmaps->autoBakeMode != kLightmapsDirectionalOff);
    // Each keyword is set to on or off for every node, so the state of the node before cannot
    // carry over. Without a baked set the old textures stay in their slots, but the keyword is
    // off.
    SetKeyword(keywords, kShaderKeywordLightmapOn, baked != kLightmapIndexNone);
    if (baked != kLightmapIndexNone)
    {
        const LightmapTextureIDs& set = lightmaps->lightmapTextureIDs[baked];
        SetLightmapTexEnv(device, kLightmapTexEnvSlot, set.lightmap);
        SetLightmapTexEnv(device, kLightmapIndTexEnvSlot, set.dirLightmap);
    }
    SetKeyword(keywords, kShaderKeywordDynamicLightmapOn, realtime != kLightmapIndexNone);
    if (realtime != kLightmapIndexNone)
    {
        const LightmapTextureIDs& set = lightmaps->realtimeLightmapTextureIDs[realtime];
        SetLightmapTexEnv(device, kDynamicLightmapTexEnvSlot, set.lightmap);
        // In non-directional mode the directionality slot keeps whatever it held. The baked path
        // above differs: it binds its dirLightmap in every mode.
        if (lightmaps->m_LightmapsMode != kLightmapsModeNonDirectional)
            SetLightmapTexEnv(device, kDynamicDirectionalityTexEnvSlot, set.dirLightmap);
    }
}

void SetLightmapDecodeValues(const Vector4f& lightmapDecode, const Vector4f& realtimeDecode, ShaderGlobalContext& context)
{
    // Both names are interned once, on the first call, and the ids serve all later calls.
    static const int32_t s_LightmapHDR = InternPropertyName("korva_Lightmap_HDR");
    static const int32_t s_DynamicLightmapHDR = InternPropertyName("korva_DynamicLightmap_HDR");
    const float baked[4] = {lightmapDecode.x, lightmapDecode.y, lightmapDecode.z, lightmapDecode.w};
    const float realtime[4] = {realtimeDecode.x, realtimeDecode.y, realtimeDecode.z, realtimeDecode.w};
    context.properties.SetVector(s_LightmapHDR, baked);
    context.properties.SetVector(s_DynamicLightmapHDR, realtime);
}

void InitLODFadeState(LODFadeState& state, DrawBatcher& batcher)
{
    state.batcher = &batcher;
    // Matches the zero vector written below, so a first ApplyLODFade with fade 0 has nothing to
    // do.
    state.lastFade = 0.0f;
    DeviceWrite(batcher.GetDevice(), Slots().lodFade, Vector4f(0, 0, 0, 0));
}

void ApplyLODFade(LODFadeState& state, float fade)
{
    const Vector4f value = LODFadeValue(fade);
    if ((state.batcher->GetInstancedBuiltinFlags() & kInstancedLODFade) != 0)
        DeviceWrite(state.batcher->GetDevice(), Slots().lodFade, value);
    else
    {
        // Compared with the last written fade, not the last requested one, because the skip
        // returns before lastFade is stored. Small negative steps therefore add up: after -0.5, a
        // fade of -0.5000006 is skipped, but -0.5000012 is written.
        if (SameLODFade(state.lastFade, fade))
            return;
        BatchedWrite(*state.batcher, Slots().lodFade, value);
    }
    state.lastFade = fade;
}

void SetLODFadeKeyword(ShaderKeywordSet& keywords, bool on)
{
    SetKeyword(keywords, kShaderKeywordLODFadeCrossfade, on);
}

void SetLODFadeDirect(GfxDevice& device, ShaderKeywordSet& keywords, float fade)
{
    DeviceWrite(device, Slots().lodFade, LODFadeValue(fade));
    // A negative fade still has its magnitude written, but with the keyword off.
    SetLODFadeKeyword(keywords, fade > 0.0f);
}

void SetSHDirect(GfxDevice& device, ShaderKeywordSet& keywords, const SHVectors& vectors, bool keywordOn)
{
    SetKeyword(keywords, kShaderKeywordLightProbeSH, keywordOn);
    for (int i = 0; i < 7; ++i)
        DeviceWrite(device, Slots().shFirst + i, vectors.v[i]);
}

void SetSHBatched(DrawBatcher& batcher, ShaderKeywordSet& keywords, const SHVectors& vectors, bool keywordOn)
{
    // Does not flush, although it changes both the keyword and the vectors. The caller has to
    // flush the waiting draws first, as ApplySH does.
    SetKeyword(keywords, kShaderKeywordLightProbeSH, keywordOn);
    for (int i = 0; i < 7; ++i)
    {
        DeviceWrite(batcher.GetDevice(), Slots().shFirst + i, vectors.v[i]);
        const float values[4] = {vectors.v[i].x, vectors.v[i].y, vectors.v[i].z, vectors.v[i].w};
        batcher.GetDrawProperties().SetVector(
            static_cast<int32_t>(kBuiltinVectorIDBit | static_cast<uint32_t>(Slots().shFirst + i)), values);
    }
}

void InitLightProbeSHState(LightProbeSHState& state, DrawBatcher& batcher, ShaderKeywordSet& keywords)
{
    // State and device start out equal, neutral with the keyword off, so a first ApplySH with
    // keywordOn false can be skipped. The state keeps pointers to the batcher and keyword set, and
    // both must outlive it.
    state.sh = GetNeutralSHVectors();
    state.neutralApplied = 1;
    state.batcher = &batcher;
    state.keywords = &keywords;
    SetSHDirect(batcher.GetDevice(), keywords, state.sh, false);
}

void ApplySH(LightProbeSHState& state, const SHVectors& vectors, bool keywordOn)
{
    const bool perInstance = (state.batcher->GetInstancedBuiltinFlags() & kInstancedSHMask) != 0;
    // With the keyword off the caller's vectors are ignored and the neutral ones are written and
    // remembered.
    const SHVectors& written = keywordOn ? vectors : GetNeutralSHVectors();
    // The flag is compared as well as the vectors, because neutral vectors with the keyword on are
    // a different state from neutral vectors with it off. The comparison is bytewise, so 0 against
    // -0 counts as a change and costs one extra write.
    if (!perInstance && state.neutralApplied == (keywordOn ? 0 : 1) && std::memcmp(&state.sh, &written, sizeof(SHVectors)) == 0)
        return;
    if (perInstance)
        SetSHDirect(state.batcher->GetDevice(), *state.keywords, written, keywordOn);
    else
    {
        state.batcher->Flush();
        SetSHBatched(*state.batcher, *state.keywords, written, keywordOn);
    }
    state.sh = written;
    state.neutralApplied = keywordOn ? 0 : 1;
}

const ShaderPropertySheet* CustomPropertiesOf(const RenderNode& node, const RenderObjectData& object)
{
    uint32_t hash = 0;
    // The function wants a place for the hash, but this caller has no use for the value and drops
    // it.
    return GetNodeCustomProperties(node, object.subMeshIndex, &hash);
}

LightProbeMode NodeLightProbeSH(const SceneLightingSnapshot& lighting, const RenderNode& node, SphericalHarmonicsL2& sh,
                                LightProbeSample* sampleOut)
{
    // Zeroed before anything can return, so `sh` is defined for modes without interpolation and
    // also when no weights are found for the point.
    sh.SetZero();
    const LightProbeMode mode = GetRendererLightProbeMode(lighting, node, false);
    // A range test: the modes from kLightProbeModeBaked to kLightProbeModeBakedRealtime have to
    // stay consecutive in the enum. For other modes `sampleOut` is left untouched.
    if (mode < kLightProbeModeBaked || mode > kLightProbeModeBakedRealtime)
        return mode;
    LightProbeSample sample;
    const Vector3f point = node.lightProbeAnchored != 0 ? node.lightProbeAnchorPosition : node.worldBounds.GetCenter();
    if (LightProbes::GetInterpolationWeights(lighting, point, node.lightProbeTetrahedron, sample))
        LightProbes::InterpolateSH(lighting, sample, mode, sh);
    if (sampleOut != nullptr)
        *sampleOut = sample;
    return mode;
}

void ApplyNodeLightProbes(LightProbeSHState& state, const SceneLightingSnapshot& snapshot, LightProbeMode mode,
                          const RenderNode& node, const ShaderPropertySheet* customProperties)
{
    SHVectors vectors = GetNeutralSHVectors();
    bool keywordOn = true;
    if (mode >= kLightProbeModeBaked && mode <= kLightProbeModeBakedRealtime)
    {
        SphericalHarmonicsL2 sh;
        // NodeLightProbeSH works out the mode again from the node and the snapshot; the `mode`
        // passed in here just picks the branch.
        NodeLightProbeSH(snapshot, node, sh);
        SHShaderConstants constants;
        sh.GetShaderConstants(constants);
        for (int i = 0; i < SHShaderConstants::kCount; ++i)
            vectors.v[i] = constants.vectors[i];
    }
    else if (mode == kLightProbeModeCustom)
    {
        // A null sheet ends the loop at once and leaves the neutral vectors. A sheet holding just
        // korva_SHAr replaces the first vector, and korva_SHC stays (0, 0, 0, 1). `vectors` has
        // seven entries, so kCount must not be larger.
        for (int i = 0; customProperties != nullptr && i < SHShaderConstants::kCount; ++i)
        {
            const int index = customProperties->FindVectorPropertyIndex(
                static_cast<int32_t>(kBuiltinVectorIDBit | static_cast<uint32_t>(Slots().shFirst + i)));
            if (index >= 0)
            {
                float value[4];
                customProperties->GetVector(index, value);
                vectors.v[i] = Vector4f(value[0], value[1], value[2], value[3]);
            }
        }
    }
    else if (mode == kLightProbeModeAmbient)
    {
        for (int i = 0; i < SHShaderConstants::kCount; ++i)
            vectors.v[i] = snapshot.ambientVectors.vectors[i];
    }
    else
        keywordOn = false;
    ApplySH(state, vectors, keywordOn);
}

void InitMainLightColorState(MainLightColorState& state, DrawBatcher& batcher)
{
    state.batcher = &batcher;
    // Nothing is written to the device here. Until a fade other than 0 arrives, _LightColor0 keeps
    // the value it already has.
    state.fade = 0.0f;
}

void SetMainLightFade(MainLightColorState& state, bool hasMainLight, const Vector4f& mainLightColor, float fade)
{
    // The fade alone is compared. A new colour or hasMainLight with an unchanged fade is not
    // written, so one state serves one main light and needs a new Init for another.
    if (std::fabs(state.fade - fade) <= 1e-6f)
        return;
    state.fade = fade;
    // Alpha is scaled too: colour (2, 1, 0.5, 1) at fade 0.5 gives (1, 0.5, 0.25, 0.5).
    const Vector4f color = hasMainLight ? Vector4f(mainLightColor.x * fade, mainLightColor.y * fade, mainLightColor.z * fade,
                                                   mainLightColor.w * fade)
                                        : Vector4f(0, 0, 0, 0);
    BatchedWrite(*state.batcher, Slots().lightColor0, color);
}

namespace
{
// The eight vectors of a blend in slot order: per probe HDR, box max, box min, probe position.
void ReflectionProbeVectors(const ReflectionBlendData& blend, Vector4f out[8])
{
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionBlendSlot& slot = blend.slots[i];
        // Centre (0, 1, 0) with extents (5, 2, 5) gives the corners (-5, -1, -5) and (5, 3, 5).
        // The maximum is stored before the minimum, since the callers add the array index straight
        // to the first slot.
        const Vector3f lo = slot.boxCenter - slot.boxExtents, hi = slot.boxCenter + slot.boxExtents;
        out[i * 4 + 0] = Vector4f(slot.hdrDecode[0], slot.hdrDecode[1], slot.hdrDecode[2], slot.hdrDecode[3]);
        out[i * 4 + 1] = Vector4f(hi.x, hi.y, hi.z, 1.0f);
        out[i * 4 + 2] = Vector4f(lo.x, lo.y, lo.z, i == 0 ? blend.blendFactor : 1.0f);
        out[i * 4 + 3] = Vector4f(slot.probePosition.x, slot.probePosition.y, slot.probePosition.z, slot.boxProjection);
    }
}

void SetReflectionProbeTexture(GfxDevice& device, int index, uint32_t textureID)
{
    const int slot = kReflectionProbeTexEnvSlots[index];
    const int32_t name = static_cast<int32_t>(kBuiltinTexEnvIDBits | static_cast<uint32_t>(slot));
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.texEnvs[slot].Set(textureID, kReflectionProbeCubeDimension, 0, false, name);
    values.dirty = 1;
}
} // namespace

void InitReflectionProbeState(ReflectionProbeState& state, DrawBatcher& batcher)
{
    state.batcher = &batcher;
    // Clears any padding as well, which matters because ApplyNodeReflectionProbes compares raw
    // bytes. The zero blend still gives box max a w of 1, and box min a w of 0 for the first probe
    // but 1 for the second.
    std::memset(static_cast<void*>(&state.blend), 0, sizeof(state.blend));
    Vector4f vectors[8];
    ReflectionProbeVectors(state.blend, vectors);
    for (int i = 0; i < 8; ++i)
        DeviceWrite(batcher.GetDevice(), Slots().specCubeFirst + i, vectors[i]);
    SetReflectionProbeTexture(batcher.GetDevice(), 0, 0);
    SetReflectionProbeTexture(batcher.GetDevice(), 1, 0);
}

void ApplyNodeReflectionProbes(ReflectionProbeState& state, const ReflectionBlendData& blend)
{
    // Equal bytes mean equal values, so no needed write is missed. Bytes that differ without a
    // real change, such as -0 against 0, merely cost a flush.
    if (std::memcmp(&state.blend, &blend, sizeof(blend)) == 0)
        return;
    state.blend = blend;
    SetReflectionProbesBatched(*state.batcher, blend);
}

// Leaves every ReflectionProbeState as it was, so a tracker used afterwards still compares against
// its own last blend.
void SetReflectionProbesDirect(GfxDevice& device, const ReflectionBlendData& blend)
{
    Vector4f vectors[8];
    ReflectionProbeVectors(blend, vectors);
    for (int i = 0; i < 8; ++i)
        DeviceWrite(device, Slots().specCubeFirst + i, vectors[i]);
    for (int i = 0; i < 2; ++i)
        SetReflectionProbeTexture(device, i, static_cast<uint32_t>(blend.slots[i].textureID));
}

void SetReflectionProbesBatched(DrawBatcher& batcher, const ReflectionBlendData& blend)
{
    // SetReflectionProbeTexture does not flush by itself, so the draws waiting for the old cube
    // maps must have gone out by the time it runs.
    if (batcher.HasPendingDraws())
        batcher.Flush();
    Vector4f vectors[8];
    ReflectionProbeVectors(blend, vectors);
    for (int i = 0; i < 8; ++i)
        BatchedWrite(batcher, Slots().specCubeFirst + i, vectors[i]);
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t textureID = static_cast<uint32_t>(blend.slots[i].textureID);
        SetReflectionProbeTexture(batcher.GetDevice(), i, textureID);
        // The textures go into the sheet too, under the same texture-environment key as on the
        // device, so that a draw's sheet carries the complete probe set.
        batcher.GetDrawProperties().SetTextureWithID(
            static_cast<int32_t>(kBuiltinTexEnvIDBits | static_cast<uint32_t>(kReflectionProbeTexEnvSlots[i])), textureID,
            kReflectionProbeCubeDimension);
    }
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"

namespace
{
struct TrackerSlots
{
    int lightmapST = BuiltinVectorSlot("korva_LightmapST");
    int dynamicLightmapST = BuiltinVectorSlot("korva_DynamicLightmapST");
    int lodFade = BuiltinVectorSlot("korva_LODFade");
    int shFirst = BuiltinVectorSlot("korva_SHAr");
    int lightColor0 = BuiltinVectorSlot("_LightColor0");
    int lightmapMatrix = BuiltinMatrixSlotIndex("korva_LightmapMatrix");
};
const TrackerSlots& Slots()
{
    static const TrackerSlots s_Slots;
    return s_Slots;
}

void DeviceWrite(GfxDevice& device, int slot, const Vector4f& v)
{
    SetBuiltinVector(device, slot, v.x, v.y, v.z, v.w);
}

// Flush what was meant for the old value, store the new one on the device and in the per-draw sheet.
void BatchedWrite(DrawBatcher& batcher, int slot, const Vector4f& v)
{
    if (batcher.HasPendingDraws())
        batcher.Flush();
    DeviceWrite(batcher.GetDevice(), slot, v);
    const float values[4] = {v.x, v.y, v.z, v.w};
    batcher.GetDrawProperties().SetVector(static_cast<int32_t>(kBuiltinVectorIDBit | static_cast<uint32_t>(slot)), values);
}

bool HasLightmap(const RenderNode& node)
{
    return node.renderData.lightmapIndex < 0xFFFE || node.renderData.lightmapIndexDynamic < 0xFFFE;
}

Vector4f LODFadeValue(float fade)
{
    const float magnitude = std::fabs(fade);
    return Vector4f(magnitude, std::min(std::floor(16.0f * magnitude), 15.0f) / 16.0f, 0.0f, 0.0f);
}

bool SameLODFade(float a, float b)
{
    if (a == 0.0f && b == 0.0f)
        return true;
    if (a > 0.0f && b > 0.0f)
        return std::floor(16.0f * a) == std::floor(16.0f * b);
    if (a < 0.0f && b < 0.0f)
        return std::fabs(a - b) <= 1e-6f;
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
    state.defaultSet = 1;
    state.batcher = &batcher;
    DeviceWrite(batcher.GetDevice(), Slots().lightmapST, Vector4f(1, 1, 0, 0));
    DeviceWrite(batcher.GetDevice(), Slots().dynamicLightmapST, Vector4f(1, 1, 0, 0));
}

void SetLightmapST(LightmapSTState& state, const Vector4f& st, const Vector4f& realtimeST)
{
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
    if (HasLightmap(node) && node.renderData.subMeshCount == 0)
    {
        state.defaultSet = 0;
        SetLightmapST(state, node.renderData.lightmapST, node.renderData.lightmapSTDynamic);
        return;
    }
    if (state.defaultSet != 0)
        return;
    state.defaultSet = 1;
    SetLightmapST(state, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0));
}

void SetLightmapMatrix(GfxDevice& device, const RenderNode& node)
{
    Vector4f st(1, 1, 0, 0);
    if (node.renderData.lightmapIndex <= 0xFFFD && node.renderData.subMeshCount == 0)
        st = node.renderData.lightmapST;
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[0] = st.x;
    matrix.m_Data[5] = st.y;
    matrix.m_Data[12] = st.z;
    matrix.m_Data[13] = st.w;
    SetBuiltinMatrix(device, Slots().lightmapMatrix, matrix);
}

void SetLightmapKeywords(const RenderNode& node, ShaderKeywordSet& keywords)
{
    SetKeyword(keywords, kShaderKeywordDirLightmapCombined, false);
    SetKeyword(keywords, kShaderKeywordLightmapOn, node.renderData.lightmapIndex <= 0xFFFD);
    SetKeyword(keywords, kShaderKeywordDynamicLightmapOn, node.renderData.lightmapIndexDynamic <= 0xFFFD);
}

void InitLODFadeState(LODFadeState& state, DrawBatcher& batcher)
{
    state.batcher = &batcher;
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
    state.sh = GetNeutralSHVectors();
    state.neutralApplied = 1;
    state.batcher = &batcher;
    state.keywords = &keywords;
    SetSHDirect(batcher.GetDevice(), keywords, state.sh, false);
}

void ApplySH(LightProbeSHState& state, const SHVectors& vectors, bool keywordOn)
{
    const bool perInstance = (state.batcher->GetInstancedBuiltinFlags() & kInstancedSHMask) != 0;
    const SHVectors& written = keywordOn ? vectors : GetNeutralSHVectors();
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

void InitMainLightColorState(MainLightColorState& state, DrawBatcher& batcher)
{
    state.batcher = &batcher;
    state.fade = 0.0f;
}

void SetMainLightFade(MainLightColorState& state, bool hasMainLight, const Vector4f& mainLightColor, float fade)
{
    if (std::fabs(state.fade - fade) <= 1e-6f)
        return;
    state.fade = fade;
    const Vector4f color = hasMainLight ? Vector4f(mainLightColor.x * fade, mainLightColor.y * fade, mainLightColor.z * fade,
                                                   mainLightColor.w * fade)
                                        : Vector4f(0, 0, 0, 0);
    BatchedWrite(*state.batcher, Slots().lightColor0, color);
}

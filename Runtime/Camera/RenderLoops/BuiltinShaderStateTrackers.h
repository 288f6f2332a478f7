// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Per-object built-in shader values between the draws of one applied pass. Each kind of value has a small tracker
// that lives next to a loop's DrawBatcher, remembers what it wrote last and skips unchanged values. A write stores
// the value in the device's built-in values; when the pass does not hold it per instance it is also added to the
// batcher's per-draw sheet (after the batcher's pending draws, which were meant for the old value).
// Only the kinds whose producers exist are here: lightmap scale-offset and textures, LOD fade, light-probe SH
// (neutral, the light set's or the node's own probes), reflection probes and the main light colour. Probe
// occlusion, proxy volumes and the shadow-mask texture come with shadowmask baking and the proxy volume component.
#pragma once

#include <cstdint>

#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Math/Vector4.h"

class DrawBatcher;
class GfxDevice;
class ShaderPropertySheet;
class SphericalHarmonicsL2;
struct SceneLightingSnapshot;
struct LightProbeSample;
enum LightProbeMode : int32_t;
struct ShaderKeywordSet;
class SharedLightmapSettingsData;
struct RenderNode;
struct RenderObjectData;
struct ShaderGlobalContext;

// Built-in keyword indices written here.
inline constexpr int kShaderKeywordLightmapOn = 11;
inline constexpr int kShaderKeywordDirLightmapCombined = 12;
inline constexpr int kShaderKeywordDynamicLightmapOn = 13;
inline constexpr int kShaderKeywordLightProbeSH = 16;
inline constexpr int kShaderKeywordHDROn = 23;
inline constexpr int kShaderKeywordLODFadeCrossfade = 24;

// Built-in value kinds an instanced pass may hold per instance (the batcher's instancing-layout flags).
enum InstancedBuiltinFlags : uint32_t
{
    kInstancedLODFade = 1u << 0,
    kInstancedSHMask = 0x7Fu << 3,
    kInstancedProbeOcclusion = 1u << 10,
    kInstancedLightmapST = 3u << 11,
};

struct SHVectors
{
    Vector4f v[7]; // korva_SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC
};
/// All zero except korva_SHC = (0, 0, 0, 1).
const SHVectors& GetNeutralSHVectors();

struct LightmapSTState
{
    uint8_t defaultSet = 1;
    DrawBatcher* batcher = nullptr;
};
/// defaultSet = 1; (1, 1, 0, 0) to korva_LightmapST and korva_DynamicLightmapST on the device.
void InitLightmapSTState(LightmapSTState& state, DrawBatcher& batcher);
/// The node's scale-offsets when it has a lightmap and is not statically batched, else (1, 1, 0, 0) once.
void ApplyNodeLightmapST(LightmapSTState& state, const RenderNode& node);
void SetLightmapST(LightmapSTState& state, const Vector4f& st, const Vector4f& realtimeST);
/// korva_LightmapMatrix for vertex-lit lightmapped passes: identity with the node's scale and offset.
void SetLightmapMatrix(GfxDevice& device, const RenderNode& node);

/// The baked / realtime lightmap index a node draws with: its own while it names one of the sets of `lightmaps`
/// (null: no sets), else 0xFFFF. An index past the sets (damaged data, a scene's sets merged away) draws the node
/// unlightmapped instead of sampling textures nobody bound.
uint16_t NodeBakedLightmapIndex(const RenderNode& node, const SharedLightmapSettingsData* lightmaps);
uint16_t NodeRealtimeLightmapIndex(const RenderNode& node, const SharedLightmapSettingsData* lightmaps);
/// The lightmap keywords and textures of a node (indices from the two functions above). "LIGHTMAP_ON" with
/// korva_Lightmap and korva_LightmapInd from the node's baked set; "DYNAMICLIGHTMAP_ON" with korva_DynamicLightmap
/// and, unless the mode is non-directional, korva_DynamicDirectionality from its realtime set; the textures go to the
/// device's built-in values. "DIRLIGHTMAP_COMBINED" while either index is in use, the mode is combined directional
/// and directional lightmaps are not turned off (first word 2). Any thread; `lightmaps` is held by the caller.
void SetLightmapTextures(GfxDevice& device, const SharedLightmapSettingsData* lightmaps, const RenderNode& node,
                         ShaderKeywordSet& keywords);
/// "korva_Lightmap_HDR" and "korva_DynamicLightmap_HDR" on the context's sheet: how shaders expand the baked and
/// realtime lightmaps' texels.
void SetLightmapDecodeValues(const Vector4f& lightmapDecode, const Vector4f& realtimeDecode, ShaderGlobalContext& context);

struct LODFadeState
{
    DrawBatcher* batcher = nullptr;
    float lastFade = 0.0f;
};
void InitLODFadeState(LODFadeState& state, DrawBatcher& batcher);
/// (|fade|, min(floor(16 |fade|), 15) / 16, 0, 0), skipped while the fade stays in its sixteenth (positive),
/// within 1e-6 (negative) or zero.
void ApplyLODFade(LODFadeState& state, float fade);
void SetLODFadeKeyword(ShaderKeywordSet& keywords, bool on);
/// The value and keyword straight onto the device (no tracker, no batcher).
void SetLODFadeDirect(GfxDevice& device, ShaderKeywordSet& keywords, float fade);

struct LightProbeSHState
{
    SHVectors sh;
    uint8_t neutralApplied = 1;
    DrawBatcher* batcher = nullptr;
    ShaderKeywordSet* keywords = nullptr;
};
/// Neutral vectors with "LIGHTPROBE_SH" off, on the device.
void InitLightProbeSHState(LightProbeSHState& state, DrawBatcher& batcher, ShaderKeywordSet& keywords);
/// Writes `vectors` with the keyword unless they and the keyword equal the last written (per-instance SH is always
/// written, straight to the device).
void ApplySH(LightProbeSHState& state, const SHVectors& vectors, bool keywordOn);
/// The SH a node's light probe mode gives, with "LIGHTPROBE_SH" on: its probes' interpolated SH (baked, realtime or
/// both), the scene's ambient vectors, or for custom probes the neutral vectors with the korva_SHAr .. korva_SHC the
/// node's `customProperties` hold (may be null); any other mode the neutral vectors with the keyword off. Written
/// through ApplySH.
void ApplyNodeLightProbes(LightProbeSHState& state, const SceneLightingSnapshot& snapshot, LightProbeMode mode,
                          const RenderNode& node, const ShaderPropertySheet* customProperties);
/// The custom property sheet of the object's node for the object's submesh, or null.
const ShaderPropertySheet* CustomPropertiesOf(const RenderNode& node, const RenderObjectData& object);
/// The node's light probe mode and, for the interpolated modes, its probes' SH at its probe anchor or else the
/// centre of its bounds, walked
/// from the cell its renderer found (zero otherwise); the interpolation found goes to `sample` when given.
LightProbeMode NodeLightProbeSH(const SceneLightingSnapshot& lighting, const RenderNode& node, SphericalHarmonicsL2& sh,
                                LightProbeSample* sample = nullptr);
void SetSHBatched(DrawBatcher& batcher, ShaderKeywordSet& keywords, const SHVectors& vectors, bool keywordOn);
void SetSHDirect(GfxDevice& device, ShaderKeywordSet& keywords, const SHVectors& vectors, bool keywordOn);

struct MainLightColorState
{
    DrawBatcher* batcher = nullptr;
    float fade = 0.0f;
};
void InitMainLightColorState(MainLightColorState& state, DrawBatcher& batcher);
/// "_LightColor0" = colour x fade when the fade changed by more than 1e-6 (zero without a main light).
void SetMainLightFade(MainLightColorState& state, bool hasMainLight, const Vector4f& mainLightColor, float fade);

struct ReflectionProbeState
{
    ReflectionBlendData blend;
    DrawBatcher* batcher = nullptr;
};
/// blend all zero; its eight vectors and empty cube textures korva_SpecCube0 and korva_SpecCube1 on the device.
void InitReflectionProbeState(ReflectionProbeState& state, DrawBatcher& batcher);
/// Writes the node's blend data unless it equals the last written byte for byte.
void ApplyNodeReflectionProbes(ReflectionProbeState& state, const ReflectionBlendData& blend);
/// korva_SpecCube0/1_HDR, _BoxMin (w: the blend factor for slot 0, else 1), _BoxMax (w 1) and _ProbePosition (w: box
/// projection), then the two cube textures, on the device and the per-draw sheet (after the pending draws).
void SetReflectionProbesBatched(DrawBatcher& batcher, const ReflectionBlendData& blend);
/// The same values written straight into the device's built-ins (passes drawn outside a batcher).
void SetReflectionProbesDirect(GfxDevice& device, const ReflectionBlendData& blend);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How the forward path lights one object: the object's ranked light list (every active light that reaches it,
// most important first), its light set (one main directional light, per-pixel lights drawn in additive passes, up
// to four per-vertex lights and the rest folded into the object's spherical-harmonics ambient, with cross-fades
// that hide a light switching roles), and the built-in shader values and keywords of the base and additive
// passes. Pure functions over the culling results; the render loop's main thread builds the sets, its drawing
// job writes the values.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Utilities/DynamicArray.h"

class AABB;
class ActiveLights;
class GfxDevice;
struct RectInt;
struct ShaderKeywordSet;
class ShaderPropertySheet;
class SharedLightData;
class Texture;
struct VertexLightRecord;
struct ActiveLight;
struct RenderNode;
struct LightProbeSample;
struct SceneLightingSnapshot;

// Built-in keyword indices of the light types (after "SPOT" and "DIRECTIONAL") and of vertex lighting.
inline constexpr int kShaderKeywordDirectionalCookie = 2;
inline constexpr int kShaderKeywordPoint = 3;
inline constexpr int kShaderKeywordPointCookie = 4;
inline constexpr int kShaderKeywordVertexLightOn = 21;

struct LightImportance
{
    int32_t lightIndex; // into the active lights
    float importance;
};

// Bits of the lighting flags of BuildForwardLightSet.
enum ForwardLightingFlags : uint32_t
{
    kForwardLightingLightmapped = 1u << 0,
    kForwardLightingVertexLit = 1u << 1,
    kForwardLightingSHModeShift = 2, // bits 2..4: the renderer's light probe mode
    kForwardLightingNoAddPass = 1u << 5,
    kForwardLightingMainLightOnly = 1u << 6,
};

inline constexpr int kMaxForwardVertexLights = 4;
inline constexpr int kMaxVertexLitLights = 8;

// One object's lights.
struct ForwardLightSet
{
    SHShaderConstants sh;
    int32_t shMode = 0;
    const ActiveLight* mainLight = nullptr;
    float mainLightFade = 1.0f;
    int32_t pixelLightCount = 0;
    int32_t vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;      // f0
    float lastVertexLightFade = 1.0f;     // f1
    bool firstVertexLightFadesIn = false; // the first vertex light is the faded pixel light, at weight 1 - f0
    dynamic_array<const ActiveLight*> lights{kMemTempJobAlloc};        // pixel lights, then vertex lights
    dynamic_array<float> occlusionFades{MemLabelId(kMemTempJobAlloc)}; // one per light, same order
};

/// 0 for render mode 0 and 3, +1000 for 1 (always per pixel), -1000 for 2 (never per pixel).
float GetLightRenderModeImportanceBonus(int renderMode);
/// The object's ranked list: directional lights in its layer, spot lights whose box overlaps its own, point lights
/// whose sphere reaches its box; lightmapped objects (index 0xFFFD or below) leave baked lights out. Importance
/// = brightness x (16 for shadowed directional lights; the distance attenuation for local ones) + the render-mode
/// bonus, highest first.
void BuildObjectLightList(const RenderNode& node, const ActiveLights& lights, dynamic_array<LightImportance>& out);
// What an object's light set takes beyond its ranked list: its light probes and its renderer's own values.
struct ForwardLightProbeInputs
{
    const SphericalHarmonicsL2* probeSH = nullptr;         // the interpolated probes, added for SH modes 2, 3 and 4
    const ShaderPropertySheet* customProperties = nullptr; // SH mode 5's seven SH vectors and "korva_ProbesOcclusion"
    const SceneLightingSnapshot* lighting = nullptr;       // with `sample`: the baked lights' probe occlusion
    const LightProbeSample* sample = nullptr;
    float occlusionOffset = 0.0f; // added to each occlusion before the clamp; 1 for proxy-volume users
};

/// The object's light set from its ranked list (see ForwardLightingFlags), with at most `pixelLightLimit`
/// automatic pixel lights, the scene's ambient probe for SH modes 0 and 1, the object's interpolated light
/// probes for SH modes 2, 3 and 4, its renderer's SH for mode 5, and each light's occlusion fade.
void BuildForwardLightSet(const LightImportance* list, int count, const ActiveLights& lights, const RenderNode& node,
                          uint32_t flags, int pixelLightLimit, const SphericalHarmonicsL2& ambient, ForwardLightSet& out,
                          const ForwardLightProbeInputs& probes = {});
/// Adds the light to `sh` as a directional light seen from the bounds' centre, attenuated by distance for local
/// lights, times `weight`.
void AddLightToSH(const AABB& bounds, const ActiveLight& light, SphericalHarmonicsL2& sh, float weight);

/// Clears the light-type keywords and sets the light's: "SPOT", "DIRECTIONAL"/"DIRECTIONAL_COOKIE",
/// "POINT"/"POINT_COOKIE"; none for area lights.
void SetLightTypeKeyword(const SharedLightData& light, ShaderKeywordSet& keywords);
// Where a lit pass's light texture goes and what it may be: "_LightTexture0" on `properties` (null: nothing is
// bound), the default spot texture (the render settings' spot cookie) and the built-in attenuation texture.
struct ForwardLightTextures
{
    ShaderPropertySheet* properties = nullptr;
    Texture* defaultSpot = nullptr;
    Texture* attenuation = nullptr;
};
/// Binds the light's texture as "_LightTexture0": its cookie when it has one; else the default spot texture for a
/// spot light and the attenuation texture for a point light; a directional light without a cookie and an area light
/// leave the binding as it was, and so does a texture that is missing.
void SetLightTexture(const SharedLightData& light, const ForwardLightTextures& textures);
/// The base pass: main light (position, world-to-light matrix, keyword, colour, texture) and up to four vertex lights
/// with their cross-fade weights; without a main light its colour and direction are zero.
void SetupForwardBaseLights(GfxDevice& device, const ForwardLightSet& set, ShaderKeywordSet& keywords,
                            const ForwardLightTextures& textures = {});
/// Up to eight vertex lights for vertex-lit passes, in view space: colour, position (direction for directional
/// lights), spot direction and attenuation terms; the rest black at (0, 0, 1, 0); "korva_VertexLightParams" =
/// (count, 0, 1, 0); the light-type keywords: "SPOT" when any is a spot light, else "POINT" when any is local.
/// Count 0 clears them.
void UploadVertexLights(GfxDevice& device, int count, const VertexLightRecord* records, ShaderKeywordSet& keywords);
/// The set's first eight lights, each colour (alpha 1) times its fade and occlusion, through UploadVertexLights.
void SetupVertexLitLights(GfxDevice& device, const ForwardLightSet& set, ShaderKeywordSet& keywords);
/// Scissors the device to a local light's normalized screen rectangle over `viewport` (pixels; its offset added).
void SetLightScissorRect(GfxDevice& device, const Rectf& lightRect, const Rectf& viewport);
/// Puts back the scissor state saved before SetLightScissorRect.
void RestoreScissorState(GfxDevice& device, bool wasEnabled, const RectInt& previous);
/// One additive pass's pixel light: position (direction for directional lights), world-to-light matrix, keyword,
/// colour x fade and texture.
void SetupForwardAddLight(GfxDevice& device, const ActiveLight& light, float fade, ShaderKeywordSet& keywords,
                          const ForwardLightTextures& textures = {});

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The per-camera shadow culling context (shadow range sphere or plane, planes, layer shadow distances) filled from the
// camera's culling parameters before the caster culling runs, and the shadow fade values the render loops give to
// shaders. Pure functions; any thread.
#pragma once

#include "Runtime/Camera/Lighting/ShadowCasterCulling.h"
#include "Runtime/Math/Vector4.h"

struct CameraCullingParameters;
struct ShaderKeywordSet;
class SharedLightData;

/// Fills `out` from the camera's culling parameters with shadow distance `shadowDistance` (the smaller of the camera's
/// far plane and the quality level's distance; NaN or negative: 0). A non-zero `shadowProjection` (stable fit) uses a
/// range sphere pushed forward along the view, otherwise the camera's shadow range plane limits shadows.
void SetupShadowCullingContext(const CameraCullingParameters& camera, int shadowProjection, float shadowDistance,
                               ShadowCullingContext& out);
/// x: 1 - strength; y: far plane / distance; z, w: scale and offset that fade shadows out over the last 20 % of `fade`
/// (no fade when `fade` is not above 0: y infinite, z 0, w 1).
Vector4f CalculateShadowFadeParams(float cameraFar, float strength, float distance, float fade);

struct ShadowFadeCenterAndType
{
    float shadowDistance;
    float fadeRadius; // the range sphere's radius, else the shadow distance
    Vector4f center;  // (sphere centre, 1) with a range sphere, else (centre, 0)
};
ShadowFadeCenterAndType GetShadowFadeCenterAndType(const ShadowCullingContext& context);

/// The shadow keywords of a pass lit by a shadowing light: exactly one of "SHADOWS_SCREEN" (screen-space shadows),
/// "SHADOWS_CUBE" (point lights) or "SHADOWS_DEPTH" (others); "SHADOWS_SOFT" for soft shadows (type 2) where they are
/// allowed; "SHADOWS_SPLIT_SPHERES" for a shadowing directional light with split spheres.
void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool splitSpheres, bool screenSpace,
                       bool softAllowed);
/// Clears every shadow keyword: "SHADOWS_DEPTH" to "SHADOWS_SINGLE_CASCADE".
void ClearShadowKeywords(ShaderKeywordSet& keywords);
/// "SHADOWS_SINGLE_CASCADE" on for a map of fewer than two cascades, off otherwise.
void SetSingleCascadeKeyword(ShaderKeywordSet& keywords, int cascadeCount);

/// The light's caster culling parameters: the camera's scene culling parameters with the light's caster planes, built
/// from the context's first six planes and the light's forward direction (directional) or position (others), near
/// factor 1 and far factor the shadow distance ratio. `clipToWorld` inverts the camera's culling matrix.
void SetupLightShadowCullingParameters(const SceneCullingParameters& camera, const Matrix4x4f& clipToWorld,
                                       const ShadowCullingContext& context, const SharedLightData& light,
                                       SceneCullingParameters& out);
/// The casters of nodes [first, end) for one light, written from position 0 of `output`: the plane kernel with the
/// light's parameters, then the caster test of the light's type (light sphere for point lights, spot frustum for spot
/// lights, the candidate test for others), with the layers of the pass and the light's culling mask.
void CullShadowCasterRange(CullingVisibleList& output, const SceneCullingParameters& lightParameters,
                           const ShadowCullingContext& context, const SharedLightData& light, bool defaultExcludeLightmapped,
                           const RendererSceneNode* nodes, const AABB* bounds, int first, int end);

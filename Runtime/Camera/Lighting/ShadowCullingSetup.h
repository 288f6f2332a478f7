// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The per-camera shadow culling context (shadow range sphere or plane, planes, layer shadow distances) filled from the
// camera's culling parameters before the caster culling runs, and the shadow fade values the render loops give to
// shaders. Pure functions; any thread.
#pragma once

#include "Runtime/Camera/Lighting/ShadowCasterCulling.h"
#include "Runtime/Math/Vector4.h"

struct CameraCullingParameters;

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

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraCullingParameters.h"

void SetupShadowCullingContext(const CameraCullingParameters& camera, int shadowProjection, float shadowDistance,
                               ShadowCullingContext& out)
{
    const SceneCullingParameters& base = camera.base;
    const float distance = std::isfinite(shadowDistance) ? std::max(shadowDistance, 0.0f) : 0.0f;
    out.cameraPosition = base.position;
    out.orthographic = base.lodParameters.isOrthographic != 0;
    out.fieldOfView = base.lodParameters.fieldOfView;
    out.cameraNear = camera.cameraNear;
    out.cameraFar = camera.farClip;
    out.shadowDistance = distance;
    out.shadowDistanceRatio = camera.farClip > 0.0f ? distance / camera.farClip : 0.0f;

    // The camera's culling far plane carries the planar layer offset on top of the far clip distance.
    out.planarLayerOffset = base.cullingPlanes[5].distance - camera.farClip;
    for (int i = 0; i < 12; ++i)
        out.cullingPlanes[i] = camera.shadowCullingPlanes[(i + 6) % 12];
    out.cullingPlanes[5].distance = out.planarLayerOffset + camera.farClip;

    if (shadowProjection != 0)
    {
        const float f = out.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - out.fieldOfView / 180.0f, 0.0f, 1.0f);
        const Vector3f backward(camera.inverseView.Get(0, 2), camera.inverseView.Get(1, 2), camera.inverseView.Get(2, 2));
        out.rangeSphereCenter = out.cameraPosition - backward * (f * distance);
        out.rangeSphereRadius = (1.0f - f) * distance;
        out.rangeSphereRadiusSquared = out.rangeSphereRadius * out.rangeSphereRadius;
        out.rangeSphereEnabled = true;
    }
    else
    {
        out.rangeSphereCenter = Vector3f(0, 0, 0);
        out.rangeSphereRadius = 1e15f;
        out.rangeSphereRadiusSquared = 1e30f;
        out.rangeSphereEnabled = false;
    }
    std::copy(camera.layerCullDistances, camera.layerCullDistances + 32, out.layerCullDistances);
    out.sphericalLayerCulling = camera.layerCullSpherical;
}

Vector4f CalculateShadowFadeParams(float cameraFar, float strength, float distance, float fade)
{
    Vector4f params(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    if (fade > 0.0f)
    {
        params.y = cameraFar / distance;
        const float start = fade - 0.2f * distance;
        params.z = 1.0f / (fade - start);
        params.w = -start * params.z;
    }
    return params;
}

ShadowFadeCenterAndType GetShadowFadeCenterAndType(const ShadowCullingContext& context)
{
    const Vector3f& c = context.rangeSphereCenter;
    return {context.shadowDistance, context.rangeSphereEnabled ? context.rangeSphereRadius : context.shadowDistance,
            Vector4f(c.x, c.y, c.z, context.rangeSphereEnabled ? 1.0f : 0.0f)};
}

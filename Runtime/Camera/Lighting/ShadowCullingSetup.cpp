// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneNodeCulling.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"

// Turns a camera's culling parameters into a shadow context, then uses that context to cull each
// light's casters and to derive the fade values for shaders. SetupShadowCullingContext has to run
// first, because the caster planes, the caster tests and the fade centre all read what it stores.
// For each light, SetupLightShadowCullingParameters then builds the parameters that
// CullShadowCasterRange expects as `lightParameters`. The keyword functions stand apart from this
// path and change only the keyword set they are given.
void SetupShadowCullingContext(const CameraCullingParameters& camera, int shadowProjection, float shadowDistance,
                               ShadowCullingContext& out)
{
    const SceneCullingParameters& base = camera.base;
    // An infinite distance also becomes 0, so the products and ratios below stay finite.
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
    // Swaps the two halves of the twelve planes: entries 0 to 5 come from the camera's 6 to 11,
    // and entries 6 to 11 from its 0 to 5.
    for (int i = 0; i < 12; ++i)
        out.cullingPlanes[i] = camera.shadowCullingPlanes[(i + 6) % 12];
    // Has to follow the loop, which would otherwise overwrite this distance with that of the
    // camera's plane 11.
    out.cullingPlanes[5].distance = out.planarLayerOffset + camera.farClip;

    if (shadowProjection != 0)
    {
        // The fraction of the distance by which the sphere moves forward. With a 60 degree view
        // and distance 150, f is about 0.267: the centre lies 40 ahead, the radius is 110, and the
        // sphere ends exactly at 150. The clamp keeps f within 0 to 0.4 for odd angles.
        const float f = out.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - out.fieldOfView / 180.0f, 0.0f, 1.0f);
        const Vector3f backward(camera.inverseView.Get(0, 2), camera.inverseView.Get(1, 2), camera.inverseView.Get(2, 2));
        out.rangeSphereCenter = out.cameraPosition - backward * (f * distance);
        out.rangeSphereRadius = (1.0f - f) * distance;
        out.rangeSphereRadiusSquared = out.rangeSphereRadius * out.rangeSphereRadius;
        out.rangeSphereEnabled = true;
    }
    else
    {
        // Without a sphere the radius is huge but its square still fits a float, so a distance
        // compared with it passes.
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
        // `distance` must not be 0 when `fade` is positive. The pair from
        // GetShadowFadeCenterAndType keeps this, as its radius is a share of its distance.
        params.y = cameraFar / distance;
        // The ramp is a fifth of `distance` wide and ends at `fade`. With distance 150 and fade
        // 110 it starts at 80, so z is 1/30 and w is -80/30: d * z + w gives 0 at 80 and 1 at 110.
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

namespace
{
// The built-in shadow keywords, in their index order.
enum ShadowKeywordIndex
{
    // The values must stay contiguous, since ClearShadowKeywords loops from the first to the last.
    kShadowKeywordDepth = 5,
    kShadowKeywordScreen = 6,
    kShadowKeywordCube = 7,
    kShadowKeywordSoft = 8,
    kShadowKeywordSplitSpheres = 9,
    kShadowKeywordSingleCascade = 10,
};

// Writes the off state too, so a keyword left on by an earlier light does not leak into the next
// pass.
void SetShadowKeyword(ShaderKeywordSet& keywords, int index, bool on)
{
    if (on)
        keywords.Enable(index);
    else
        keywords.Disable(index);
}
} // namespace

void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool splitSpheres, bool screenSpace,
                       bool softAllowed)
{
    SetShadowKeyword(keywords, kShadowKeywordSoft, shadowType == kShadowsSoft && softAllowed);
    SetShadowKeyword(keywords, kShadowKeywordSplitSpheres,
                     splitSpheres && shadowType != kShadowsNone && lightType == kLightDirectional);
    // Screen space wins over the light type, so a point light drawn that way gets the screen
    // keyword, not the cube one.
    const int kind = screenSpace ? kShadowKeywordScreen : lightType == kLightPoint ? kShadowKeywordCube : kShadowKeywordDepth;
    for (int index : {kShadowKeywordDepth, kShadowKeywordScreen, kShadowKeywordCube})
        SetShadowKeyword(keywords, index, index == kind);
}

void ClearShadowKeywords(ShaderKeywordSet& keywords)
{
    for (int index = kShadowKeywordDepth; index <= kShadowKeywordSingleCascade; ++index)
        keywords.Disable(index);
}

void SetSingleCascadeKeyword(ShaderKeywordSet& keywords, int cascadeCount)
{
    SetShadowKeyword(keywords, kShadowKeywordSingleCascade, cascadeCount < 2);
}

void SetupLightShadowCullingParameters(const SceneCullingParameters& camera, const Matrix4x4f& clipToWorld,
                                       const ShadowCullingContext& context, const SharedLightData& light,
                                       SceneCullingParameters& out)
{
    const Matrix4x4f& m = light.localToWorld;
    const bool directional = light.settings.m_Type == kLightDirectional;
    // Column 2 of the light's matrix is its forward axis, column 3 its position.
    const Vector3f lightVector =
        directional ? Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)) : Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    Plane planes[kMaxShadowCasterCullingPlanes];
    const int count = CalculateShadowCasterCullingPlanes(context.orthographic, context.cullingPlanes, clipToWorld,
                                                         context.cameraPosition, light.settings.m_Type, lightVector, planes,
                                                         nullptr, 1.0f, context.shadowDistanceRatio);
    out = camera;
    const uint64_t sceneMask = camera.sceneCullMask;
    const int32_t layerMode = camera.layerCullMode;
    out.SetCullingPlanes(camera.lodParameters, camera.cullingMask, planes, count);
    // Restored after SetCullingPlanes so that both fields hold the camera's values whatever that
    // call writes.
    out.sceneCullMask = sceneMask;
    out.layerCullMode = layerMode;
}

void CullShadowCasterRange(CullingVisibleList& output, const SceneCullingParameters& lightParameters,
                           const ShadowCullingContext& context, const SharedLightData& light, bool defaultExcludeLightmapped,
                           const RendererSceneNode* nodes, const AABB* bounds, int first, int end)
{
    output.count = 0;
    // Runs before the tests by light type: they receive no node range, only the list this call
    // leaves in `output`.
    CullNodeRangeByPlanes(output, lightParameters, nodes, bounds, first, end);
    ShadowCasterCullRequest request;
    request.context = &context;
    request.layerDistances = context.layerCullDistances;
    // A layer must be in both masks: 0110 and 0011 leave only 0010.
    request.layerMask = lightParameters.cullingMask & light.settings.m_CullingMask;
    request.excludeLightmapped = light.HasShadowsFromNonLightmappedOnly(defaultExcludeLightmapped);
    const Matrix4x4f& m = light.localToWorld;
    const float range = light.settings.m_Type == kLightArea ? light.areaRange : light.settings.m_Range;
    switch (light.settings.m_Type)
    {
    case kLightPoint:
        request.lightSphereCenter = Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
        request.lightSphereRadius = range;
        CullShadowCastersBySphere(output, nodes, bounds, request);
        break;
    case kLightSpot:
    {
        // The spot's projection looks down -z of its own space, the light down +z: flip z before projecting.
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.cotanHalfSpotAngle, 0.0001f, range);
        Matrix4x4f flipZ = Matrix4x4f::identity;
        flipZ.Get(2, 2) = -1.0f;
        // The product applies right to left: world to light space, then the flip, then the
        // projection. A point 5 units ahead of the light has z = 5, becomes -5 and so lands in
        // front of the projection.
        Matrix4x4f worldToClip = projection;
        worldToClip.MultiplyBy(flipZ);
        worldToClip.MultiplyBy(light.worldToLocal);
        ExtractProjectionPlanes(worldToClip, request.spotFrustumPlanes);
        CullShadowCastersBySpotFrustum(output, nodes, bounds, request);
        break;
    }
    default:
        CullShadowCasterList(output, nodes, bounds, request);
        break;
    }
}

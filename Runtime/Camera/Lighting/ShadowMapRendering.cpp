// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ShadowCasterCulling.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowCasterDrawing.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Billboard/BillboardParameters.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kShadowMapKeywordShadowsDepth = 5;
constexpr int kShadowMapKeywordShadowsCube = 7;
constexpr int kShadowMapFormat = 3;   // comparison-sampled depth
constexpr int kShadowDepthFormat = 1; // plain depth, where comparison sampling is missing

// The depth buffer of a shadow map: 24 bits where the graphics tier prefers precise shadow maps, else 16.
int ShadowMapDepthBits()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int tier = GetGraphicsCaps().shaderTier;
    const bool precise =
        graphics != nullptr && tier >= 0 && tier < kGraphicsTierCount && graphics->GetTierSettings(tier).prefer32BitShadowMaps;
    return precise ? 24 : 16;
}

Vector3f ShadowMapColumn(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// The corner of the camera's clip cube through `inverse` (perspective divided; a point at infinity becomes zero).
Vector3f ShadowMapFrustumCorner(const Matrix4x4f& inverse, float x, float y, float z)
{
    const float in[4] = {x, y, z, 1.0f};
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = inverse.Get(r, 0) * in[0] + inverse.Get(r, 1) * in[1] + inverse.Get(r, 2) * in[2] + inverse.Get(r, 3) * in[3];
    if (std::fabs(out[3]) <= 1e-7f)
        return Vector3f(0, 0, 0);
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

// Fits cascade `e` around the bounding sphere of its slice of the view-space frustum (stable fit: the sphere, and
// so the map's scale, depends on the camera's lens only, not on where it looks), or, for close fit, around the box
// of the slice's corners along the light's axes (a tighter map that changes with the view).
void SetupShadowCascade(const DirectionalShadowInput& input, const Matrix4x4f& inverseProjection, float coveredFraction, int e,
                        ShadowCascadeInfo& cascade)
{
    const float nearPlane = input.cameraNear, farPlane = input.cameraFar;
    const float f0 = coveredFraction * input.splits.fractions[e];
    const float f1 = coveredFraction * input.splits.fractions[e + 1];
    cascade.splitNear = nearPlane + (farPlane - nearPlane) * f0;
    cascade.splitFar = nearPlane + (farPlane - nearPlane) * f1;

    // The four frustum edges cut at the slice's two distances (view-space z runs linearly along each edge).
    Vector3f points[8];
    int n = 0;
    for (float y : {-1.0f, 1.0f})
        for (float x : {-1.0f, 1.0f})
        {
            const Vector3f a = ShadowMapFrustumCorner(inverseProjection, x, y, -1.0f);
            const Vector3f b = ShadowMapFrustumCorner(inverseProjection, x, y, 1.0f);
            for (float fraction : {f0, f1})
                points[n++] = a + (b - a) * fraction;
        }
    const Vector3f x = ShadowMapColumn(input.lightToWorld, 0);
    const Vector3f y = ShadowMapColumn(input.lightToWorld, 1);
    const Vector3f z = ShadowMapColumn(input.lightToWorld, 2);
    Vector3f boxCenter;
    float w, h, d;
    if (input.stableFit)
    {
        Vector3f center(0, 0, 0);
        for (const Vector3f& p : points)
            center += p;
        center *= 1.0f / 8.0f;
        float radius = 0.0f;
        for (const Vector3f& p : points)
            radius = std::max(radius, Magnitude(p - center));
        cascade.splitFar = std::min(input.shadowDistance, radius + std::fabs(center.z));
        cascade.sphereCenter = input.cameraToWorld.MultiplyPoint3(center);
        cascade.sphereRadius = radius;
        boxCenter = cascade.sphereCenter;
        w = h = d = 2.0f * radius;
    }
    else
    {
        // Close fit: the box of the slice's world-space corners along the light's axes.
        Vector3f low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
        Vector3f high = -low;
        for (const Vector3f& p : points)
        {
            const Vector3f world = input.cameraToWorld.MultiplyPoint3(p);
            const Vector3f light(Dot(world, x), Dot(world, y), Dot(world, z));
            low = Vector3f(std::min(low.x, light.x), std::min(low.y, light.y), std::min(low.z, light.z));
            high = Vector3f(std::max(high.x, light.x), std::max(high.y, light.y), std::max(high.z, light.z));
        }
        const Vector3f middle = (low + high) * 0.5f;
        boxCenter = x * middle.x + y * middle.y + z * middle.z;
        w = high.x - low.x;
        h = high.y - low.y;
        d = high.z - low.z;
    }

    const ShadowMapLayout& layout = input.layout;
    if (input.splits.cascadeCount > 1)
    {
        // A ten-texel border keeps filtering inside the tile.
        w += 10.0f * w / static_cast<float>(layout.tileWidth);
        h += 10.0f * h / static_cast<float>(layout.tileHeight);
    }
    cascade.texelSizeX = w / static_cast<float>(layout.tileWidth);
    cascade.texelSizeY = h / static_cast<float>(layout.tileHeight);

    // Snap the light camera to whole texels of its own plane.
    const Vector3f& c = boxCenter;
    const float dx = static_cast<float>(std::fmod(static_cast<double>(Dot(c, x)), static_cast<double>(cascade.texelSizeX)));
    const float dy = static_cast<float>(std::fmod(static_cast<double>(Dot(c, y)), static_cast<double>(cascade.texelSizeY)));
    const Vector3f origin = c - x * dx - y * dy - z * (d * 0.5f * 1.2f);
    cascade.lightView.SetPositionAndOrthoNormalBasis(origin, x, y, z);

    const float projectionNear = 0.05f * d - 10.0f * std::max(input.nearPlaneOffset, 0.0f);
    const float projectionFar = 1.15f * d;
    cascade.projection.SetOrtho(-0.5f * w, 0.5f * w, -0.5f * h, 0.5f * h, projectionNear, projectionFar);
    // The view looks down -z: the light's direction becomes the view's -z axis.
    Matrix4x4f lookingDown = cascade.lightView;
    for (int i = 8; i < 11; ++i)
        lookingDown.m_Data[i] = -lookingDown.m_Data[i];
    Matrix4x4f::InvertFull(lookingDown, cascade.worldToView);
    Matrix4x4f viewProjection;
    CopyMatrixFlipDepth(input.reversedDepth, cascade.projection, viewProjection);
    viewProjection.MultiplyBy(cascade.worldToView);
    cascade.worldToShadowTexture = MakeShadowTextureScaleBias();
    cascade.worldToShadowTexture.MultiplyBy(viewProjection);
    cascade.valid = true;
}
} // namespace

void ResetShadowCascades(bool reversedDepth, int cascadeCount, DirectionalShadowCascades& out)
{
    out.cascadeCount = cascadeCount;
    for (int c = 0; c < kMaxShadowCascades; ++c)
    {
        out.cascades[c] = ShadowCascadeInfo();
        out.worldToShadow[c] = MakeFarPlaneShadowMatrix(reversedDepth);
        out.splitSpheres[c] = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
    }
}

void SetupDirectionalShadowCascades(const DirectionalShadowInput& input, DirectionalShadowCascades& out)
{
    const ShadowMapLayout& layout = input.layout;
    const int count = std::clamp(input.splits.cascadeCount, 1, kMaxShadowCascades);
    ResetShadowCascades(input.reversedDepth, count, out);
    if (layout.tileWidth <= 0 || layout.tileHeight <= 0)
        return;

    // The share of the camera's depth range that lies in the shadowed range, widened so that the stable sphere of
    // the last slice still reaches the shadow distance.
    Matrix4x4f inverseProjection;
    Matrix4x4f::InvertFull(input.cameraProjection, inverseProjection);
    const Vector3f corner = ShadowMapFrustumCorner(inverseProjection, 1.0f, 1.0f, 1.0f);
    float a = 1.0f;
    const float farPlane = input.cameraFar;
    if (input.stableFit && Magnitude(corner) > 0.0f && farPlane > 0.0f)
    {
        const float length = Magnitude(corner) / farPlane;
        const float l = length * length;
        const float m = input.orthographic ? 0.4f : 0.4f * std::clamp(1.0f - input.fieldOfView / 180.0f, 0.0f, 1.0f);
        a = (m + std::sqrt(m * m + l * (1.0f - 2.0f * m))) / l;
    }
    const float depthRange = farPlane - input.cameraNear;
    const float covered = depthRange > 0.0f ? (input.shadowDistance * a - input.cameraNear) / depthRange : 0.0f;

    for (int row = 0; row < layout.rows; ++row)
        for (int column = 0; column < layout.columns; ++column)
        {
            const int e = row * layout.columns + column;
            if (e >= count)
                continue;
            ShadowCascadeInfo& cascade = out.cascades[e];
            if (std::isfinite(covered) && covered > 1e-5f)
                SetupShadowCascade(input, inverseProjection, std::min(covered, 1.0f), e, cascade);
            out.splitSpheres[e] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                                           cascade.sphereRadius * cascade.sphereRadius);
            if (!cascade.valid)
                continue;
            // The cascade's tile of the map.
            Matrix4x4f tile = Matrix4x4f::identity;
            tile.Get(0, 0) = 1.0f / static_cast<float>(layout.columns);
            tile.Get(1, 1) = 1.0f / static_cast<float>(layout.rows);
            tile.Get(0, 3) = static_cast<float>(column) / static_cast<float>(layout.columns);
            tile.Get(1, 3) = static_cast<float>(row) / static_cast<float>(layout.rows);
            out.worldToShadow[e] = tile;
            out.worldToShadow[e].MultiplyBy(cascade.worldToShadowTexture);
        }
}

float CalculateShadowCasterReach(const ShadowCullingContext& context, const Vector3f& center, float radius,
                                 const Vector3f& lightDirection)
{
    constexpr int kFrustumPlaneCount = 6;
    float exit = std::numeric_limits<float>::infinity();
    float exitDistance = 0.0f;
    for (int p = 0; p < kFrustumPlaneCount; ++p)
    {
        const Plane& plane = context.cullingPlanes[p];
        const float along = Dot(plane.normal, lightDirection);
        if (along >= 0.0f)
            continue; // the ray does not leave through this plane
        const float distance = plane.GetDistanceToPoint(center);
        const float t = distance / -along;
        if (t >= 0.0f && t < exit)
        {
            exit = t;
            exitDistance = std::fabs(distance);
        }
    }
    if (!std::isfinite(exit))
        return 0.0f;
    const float s = std::min(exitDistance / (exit + 0.0001f), 0.9999f);
    return exit + radius / (s / std::sqrt(1.0f - s * s) + 0.0001f);
}

namespace
{
// The caster planes of one cascade of several: the camera frustum cut to the cascade's split distances and
// extruded towards the light; the side planes stay out (the cascade's sphere or box already bounds the sides), so
// do the near plane of the first cascade and the far plane of the last.
int CascadeCasterCullingPlanes(const ShadowCullingContext& context, const Matrix4x4f& clipToWorld, const Vector3f& lightDirection,
                               const ShadowCascadeInfo& cascade, bool first, bool last,
                               Plane outPlanes[kMaxShadowCasterCullingPlanes])
{
    constexpr int kNearPlane = 4;
    constexpr int kFarPlane = 5;
    Plane planes[6];
    for (int p = 0; p < 6; ++p)
        planes[p] = context.cullingPlanes[p];
    planes[kNearPlane].distance += cascade.splitNear - context.cameraNear;
    planes[kFarPlane].distance += cascade.splitFar - context.shadowDistance;
    const uint8_t mask[6] = {1, 1, 1, 1, static_cast<uint8_t>(first ? 1 : 0), static_cast<uint8_t>(last ? 1 : 0)};
    const float nearFactor = context.cameraNear > 0.0f ? cascade.splitNear / context.cameraNear : 1.0f;
    const float farFactor = context.cameraFar > 0.0f ? cascade.splitFar / context.cameraFar : 1.0f;
    return CalculateShadowCasterCullingPlanes(context.orthographic, planes, clipToWorld, context.cameraPosition,
                                              kLightDirectional, lightDirection, outPlanes, mask, nearFactor, farFactor);
}
} // namespace

void ComputeCasterCascadeMasks(const DirectionalShadowCascades& cascades, const Matrix4x4f& lightToWorld,
                               const ShadowCullingContext& context, const Matrix4x4f& clipToWorld, bool sphereTest,
                               const AABB* boxes, int count, uint32_t* masks)
{
    if (cascades.cascadeCount <= 1 && !sphereTest)
        return;
    const Vector3f axisX = ShadowMapColumn(lightToWorld, 0);
    const Vector3f axisY = ShadowMapColumn(lightToWorld, 1);
    const Vector3f direction = ShadowMapColumn(lightToWorld, 2);
    Vector3f lightCenters[kMaxShadowCascades];
    uint32_t all = 0;
    for (int c = 0; c < cascades.cascadeCount; ++c)
    {
        const ShadowCascadeInfo& cascade = cascades.cascades[c];
        if (!cascade.valid)
            continue;
        all |= 1u << c;
        lightCenters[c] =
            Vector3f(Dot(axisX, cascade.sphereCenter), Dot(axisY, cascade.sphereCenter), Dot(direction, cascade.sphereCenter));
    }
    for (int i = 0; i < count; ++i)
    {
        if (!sphereTest)
        {
            masks[i] = all;
            continue;
        }
        const Vector3f center = boxes[i].GetCenter();
        const float r = Magnitude(boxes[i].GetExtent());
        const Vector3f lightCenter(Dot(axisX, center), Dot(axisY, center), Dot(direction, center));
        const Vector3f shadowEnd = center + direction * CalculateShadowCasterReach(context, center, r, direction);
        uint32_t mask = 0;
        for (int c = 0; c < cascades.cascadeCount; ++c)
        {
            if ((all & (1u << c)) == 0)
                continue;
            const Vector3f& sphere = lightCenters[c];
            const float radius = cascades.cascades[c].sphereRadius;
            const float dx = lightCenter.x - sphere.x;
            const float dy = lightCenter.y - sphere.y;
            const float reach2 = (r + radius) * (r + radius);
            const float side2 = dx * dx + dy * dy;
            if (side2 <= reach2 && lightCenter.z <= sphere.z + std::sqrt(reach2 - side2))
                mask |= 1u << c;
            // A cascade that holds the caster and the whole of its shadow leaves nothing for the larger ones.
            const Vector3f& world = cascades.cascades[c].sphereCenter;
            const float radius2 = radius * radius;
            if (radius2 > r * r + SqrMagnitude(world - center) && radius2 > r * r + SqrMagnitude(world - shadowEnd))
                break;
        }
        masks[i] = mask;
    }
    if (cascades.cascadeCount <= 1)
        return;
    // A caster the planes of a cascade reject throws no shadow into that cascade's slice.
    Plane planes[kMaxShadowCascades][kMaxShadowCasterCullingPlanes];
    int planeCounts[kMaxShadowCascades] = {};
    for (int c = 0; c < cascades.cascadeCount; ++c)
        if ((all & (1u << c)) != 0)
            planeCounts[c] = CascadeCasterCullingPlanes(context, clipToWorld, direction, cascades.cascades[c], c == 0,
                                                        c == cascades.cascadeCount - 1, planes[c]);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < cascades.cascadeCount; ++c)
            if ((masks[i] & (1u << c)) != 0 && !IntersectAABBFrustum(boxes[i], planes[c], planeCounts[c]))
                masks[i] &= ~(1u << c);
}

namespace
{
// The light's visible casters as render nodes.
void PrepareShadowCasterNodes(const CullResults& results, const LightShadowCasters& light, RenderNodeQueue& queue)
{
    RenderNodeVisibleParts parts;
    for (int part = 0; part < kCullingScenePartCount; ++part)
    {
        parts.nodes[part] = results.parameters.renderers[part].nodes;
        parts.indices[part] = light.casters[part].indices;
        parts.counts[part] = light.casters[part].count;
    }
    parts.lodMasks = results.parameters.lodMasks;
    parts.lodFades = results.parameters.lodFades;
    parts.lodGroupCount = results.parameters.lodGroupCount;
    PrepareSceneRenderNodes(queue, parts);
}

int ShadowResolutionShift(const SharedLightData& light, const QualitySettings& quality)
{
    const int level = light.settings.m_Shadows.m_Resolution >= 0 ? light.settings.m_Shadows.m_Resolution
                                                                 : quality.GetCurrent().shadowResolution;
    return 3 - std::clamp(level, 0, 3);
}

DirectionalShadowInput MakeDirectionalShadowInput(const Camera& camera, const ShadowCullingContext& context,
                                                  const SharedLightData& light, const QualitySettings& quality)
{
    const QualitySetting& level = quality.GetCurrent();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int tier = GetGraphicsCaps().shaderTier;
    DirectionalShadowInput input;
    input.lightToWorld = light.localToWorld;
    input.cameraProjection = camera.GetProjectionMatrix();
    input.cameraToWorld = camera.GetCameraToWorldMatrix();
    input.cameraNear = camera.GetNear();
    input.cameraFar = camera.GetFar();
    input.shadowDistance = context.shadowDistance;
    input.fieldOfView = context.fieldOfView;
    input.orthographic = context.orthographic;
    input.nearPlaneOffset = level.shadowNearPlaneOffset;
    input.reversedDepth = GetGraphicsCaps().usesReverseZ != 0;
    input.stableFit = level.shadowProjection != 0;

    ShadowCascadeSplitInput splits;
    splits.lightType = kLightDirectional;
    splits.orthographic = context.orthographic;
    splits.useCascadedShadowMaps =
        graphics != nullptr && tier >= 0 && tier < 3 && graphics->GetTierSettings(tier).useCascadedShadowMaps;
    splits.qualityCascades = level.shadowCascades;
    splits.cascade2Split = level.shadowCascade2Split;
    splits.cascade4Split = level.shadowCascade4Split;
    splits.shadowDistance = context.shadowDistance;
    input.splits = CalculateShadowCascadeSplits(splits);

    const Rectf viewport = camera.GetScreenViewportRect();
    const int size = ChooseShadowMapSize(GetShadowMapSizeLimits(), viewport.width, viewport.height, kLightDirectional, 0.0f, 0.0f,
                                         ShadowResolutionShift(light, quality), light.settings.m_Shadows.m_CustomResolution);
    input.layout = CalculateShadowMapLayout(kLightDirectional, input.splits.cascadeCount, size);
    return input;
}

// A comparison-sampled shadow map is filtered bilinearly where a lookup may blend texels: the light's soft shadows,
// or a tier whose cascades are collected in screen space; otherwise each lookup takes the nearest texel.
int ShadowMapFilterMode(const SharedLightData& light, int format)
{
    if (format != kShadowMapFormat)
        return 0;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int tier = GetGraphicsCaps().shaderTier;
    const bool cascades =
        graphics != nullptr && tier >= 0 && tier < kGraphicsTierCount && graphics->GetTierSettings(tier).useCascadedShadowMaps;
    return cascades || light.settings.m_Shadows.m_Type == kShadowsSoft ? 1 : 0;
}

// Makes the map's surfaces before it is drawn into: a map the device refused would leave the screen active, so the
// light's casters would land there. A refused map goes back to the pool (the device has logged why).
bool CreateShadowMapSurfaces(RenderTexture& map)
{
    if (map.IsCreated() || map.Create())
        return true;
    GetRenderBufferManager().ReleaseTempBuffer(&map);
    return false;
}

// A new cleared shadow map of the pool, active for drawing, and the caster keyword switched on; null when the pool
// has no texture for it. `EndShadowMap` switches the state off again.
RenderTexture* BeginShadowMap(const SharedLightData& light, int width, int height, ShaderGlobalContext& context)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int format = caps.hasNativeShadowMap != 0 ? kShadowMapFormat : kShadowDepthFormat;
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* map = pool.GetTempBufferWithVolumeDepth(width, height, 1, ShadowMapDepthBits(), format, 1, 0, 1, 0);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    map->SetFilterMode(ShadowMapFilterMode(light, format));
    if (!CreateShadowMapSurfaces(*map))
        return nullptr;
    RenderTexture::SetActive(map, 0, -1, 0, 0);
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    context.keywords.Enable(kShadowMapKeywordShadowsDepth);
    return map;
}

void EndShadowMap(ShaderGlobalContext& context)
{
    GfxDevice& device = GetGfxDevice();
    device.DisableScissor();
    context.keywords.Disable(kShadowMapKeywordShadowsDepth);
}

// Draws the casters of pass `passIndex` through one light camera (its projection already set on the device) into
// `tile` of the active map, with the render jobs of the caster drawing; with `cascadeBit` only the casters whose
// cascade mask holds it. A map with a single view leaves its outermost texel ring clear: lookups clamped to the
// edge, or beyond a spot light's cone, read "lit".
// The light's command buffers of events 4 and 5 run around the pass, those whose mask holds `passMask`.
// Billboards face the light camera while its casters draw: its plane (`faceViewer` clear) or, for a point light's
// faces, its position; the camera's billboard values come back after the pass.
void DrawShadowMapView(const SharedLightData& light, int32_t passMask, const Matrix4x4f& worldToView, const RectInt& tile,
                       bool insetBorder, const ShadowCasterDrawSet& casters, int passIndex, uint32_t cascadeBit, bool faceViewer,
                       const Vector3f& viewerPosition, ShaderGlobalContext& context)
{
    GfxDevice& device = GetGfxDevice();
    BillboardParameterScope billboards(context.keywords, device.GetBuiltinParamValues());
    billboards.Apply(faceViewer, worldToView, viewerPosition);
    device.SetViewMatrix(worldToView);
    device.SetViewport(tile);
    if (insetBorder)
        device.SetScissorRect(RectInt{tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2});
    light.ExecuteCommandBuffers(kLightEventBeforeShadowMapPass, passMask, context);
    ExecuteShadowCasterJobs(device, casters, passIndex, cascadeBit, context);
    light.ExecuteCommandBuffers(kLightEventAfterShadowMapPass, passMask, context);
}

// Soft shadows filter over several texels, so a soft directional light's casters are pushed further along their
// normals: where the device, the graphics tier (cascades) and the quality level (all shadows over a distance) draw
// them soft.
bool ScalesSoftShadowNormalBias(const SharedLightData& light)
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int tier = GetGraphicsCaps().shaderTier;
    return light.settings.m_Shadows.m_Type == kShadowsSoft && DeviceFiltersSoftShadows() && graphics != nullptr && tier >= 0 &&
           tier < kGraphicsTierCount && graphics->GetTierSettings(tier).useCascadedShadowMaps && QualityAllowsSoftShadows();
}

int ShadowMapBiasSlot()
{
    static const int s_BiasSlot = BuiltinVectorSlot("korva_LightShadowBias");
    return s_BiasSlot;
}

// Renders one light's cascades into a new map, each cascade with the casters its mask names; null when the pool has
// no texture for it.
RenderTexture* RenderDirectionalShadowMap(const SharedLightData& light, const DirectionalShadowCascades& cascades,
                                          const ShadowMapLayout& layout, const ShadowCasterDrawSet& casters,
                                          ShaderGlobalContext& context)
{
    RenderTexture* map = BeginShadowMap(light, layout.width, layout.height, context);
    if (map == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    light.ExecuteCommandBuffers(kLightEventBeforeShadowMap, kShadowPassDirectionalCascades, context);
    const Vector3f direction = ShadowMapColumn(light.localToWorld, 2);
    SetBuiltinVector(device, BuiltinVectorSlot("_WorldSpaceLightPos0"), direction.x, direction.y, direction.z, 0.0f);
    const float normalBias = light.settings.m_Shadows.m_NormalBias * (ScalesSoftShadowNormalBias(light) ? 3.65f : 1.0f);
    for (int row = 0; row < layout.rows; ++row)
        for (int column = 0; column < layout.columns; ++column)
        {
            const int e = row * layout.columns + column;
            if (e >= cascades.cascadeCount || !cascades.cascades[e].valid)
                continue;
            const ShadowCascadeInfo& cascade = cascades.cascades[e];
            device.SetProjectionMatrix(cascade.projection);
            // The depth scale of the projection as the device applies it: its range and, with reversed depth, its
            // direction, so that -bias pushes casters away from the light on every device.
            const float bias = light.settings.m_Shadows.m_Bias * device.GetDeviceProjectionMatrix().m_Data[10];
            SetBuiltinVector(device, ShadowMapBiasSlot(), -bias, 1.0f,
                             normalBias * std::max(cascade.texelSizeX, cascade.texelSizeY), 0.0f);
            const RectInt tile{column * layout.tileWidth, row * layout.tileHeight, layout.tileWidth, layout.tileHeight};
            DrawShadowMapView(light, kShadowPassDirectionalCascade0 << e, cascade.worldToView, tile, cascades.cascadeCount == 1,
                              casters, e, 1u << e, false, ShadowMapColumn(cascade.lightView, 3), context);
        }
    EndShadowMap(context);
    light.ExecuteCommandBuffers(kLightEventAfterShadowMap, kShadowPassDirectionalCascades, context);
    return map;
}

// Renders a spot light's cone into a new square map; null when the pool has no texture for it. Spot casters take
// the depth bias only (in clip units, doubled where clip depth runs from -1 to 1).
RenderTexture* RenderSpotShadowMap(const SharedLightData& light, const SpotShadowMatrices& spot, int size,
                                   const ShadowCasterDrawSet& casters, ShaderGlobalContext& context)
{
    RenderTexture* map = BeginShadowMap(light, size, size, context);
    if (map == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    light.ExecuteCommandBuffers(kLightEventBeforeShadowMap, kShadowPassSpot, context);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const Vector3f position = ShadowMapColumn(light.localToWorld, 3);
    SetBuiltinVector(device, BuiltinVectorSlot("_WorldSpaceLightPos0"), position.x, position.y, position.z, 1.0f);
    const float bias = light.settings.m_Shadows.m_Bias * (caps.usesOpenGLConventions != 0 ? 2.0f : 1.0f) *
                       (caps.usesReverseZ != 0 ? -1.0f : 1.0f);
    SetBuiltinVector(device, ShadowMapBiasSlot(), bias, 0.0f, 0.0f, 0.0f);
    device.SetProjectionMatrix(spot.projection);
    DrawShadowMapView(light, kShadowPassSpot, spot.view, RectInt{0, 0, size, size}, true, casters, 0, 0, false, position,
                      context);
    EndShadowMap(context);
    light.ExecuteCommandBuffers(kLightEventAfterShadowMap, kShadowPassSpot, context);
    return map;
}

// A point light's cube map holds each texel's distance to the light over its range packed into the four 8-bit
// channels of the plain colour format (0), which every device renders into (the float formats need colour-buffer
// float support). -1 when the device cannot render into the format.
int PointShadowMapFormat()
{
    constexpr uint32_t kFormatUsageRender = 3;
    constexpr RenderTextureFormat kPackedDistanceFormat = 0;
    return GetGraphicsCaps().IsFormatSupported(GetGraphicsFormatForRenderTexture(kPackedDistanceFormat, 0), kFormatUsageRender, 0)
               ? static_cast<int>(kPackedDistanceFormat)
               : -1;
}

// Renders a point light's six cube faces into a new cube map; null when the device has no format for it or the
// pool no texture. Every face is cleared to the far distance (1) even without casters. The faces' bases mirror the
// world, so culling is inverted while they draw; "SHADOWS_CUBE" makes the caster passes write distance, not depth.
RenderTexture* RenderPointShadowMap(const SharedLightData& light, const PointShadowFaces& faces, int size,
                                    const ShadowCasterDrawSet& casters, ShaderGlobalContext& context)
{
    const int format = PointShadowMapFormat();
    if (format < 0 || !GetGraphicsCaps().hasRenderToCubemap)
        return nullptr;
    RenderTexture* map = GetRenderBufferManager().GetTempBufferWithVolumeDepth(size, size, 1, ShadowMapDepthBits(), format, 1,
                                                                               kTempBufferCube, 1, 0);
    if (map == nullptr)
        return nullptr;
    map->SetName("Shadowmap");
    map->SetFilterMode(0);
    if (!CreateShadowMapSurfaces(*map))
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const Vector3f position = ShadowMapColumn(light.localToWorld, 3);
    const float bias = light.settings.m_Shadows.m_Bias;
    SetBuiltinVector(device, BuiltinVectorSlot("_WorldSpaceLightPos0"), position.x, position.y, position.z, 1.0f);
    SetPointShadowParameters(device, light);
    SetBuiltinVector(device, ShadowMapBiasSlot(), bias * (caps.usesOpenGLConventions != 0 ? 2.0f : 1.0f), 0.0f, 0.0f, 0.0f);
    context.keywords.Enable(kShadowMapKeywordShadowsCube);
    device.DisableScissor();
    device.SetGlobalInvertCulling(true);
    for (int face = 0; face < kShadowCubeFaceCount; ++face)
    {
        // Depth slice 0, not -1: a cube with slice -1 is attached layered (all six faces), and draws reach face 0 only.
        RenderTexture::SetActive(map, 0, face, 0, 0);
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        if (face == 0)
            light.ExecuteCommandBuffers(kLightEventBeforeShadowMap, kShadowPassPointFaces, context);
        device.SetProjectionMatrix(faces.projection);
        DrawShadowMapView(light, 1 << face, faces.view[face], RectInt{0, 0, size, size}, false, casters, face, 0, true, position,
                          context);
    }
    device.SetGlobalInvertCulling(false);
    context.keywords.Disable(kShadowMapKeywordShadowsCube);
    light.ExecuteCommandBuffers(kLightEventAfterShadowMap, kShadowPassPointFaces, context);
    return map;
}

// Switches the device's single-pass stereo mode off, with the mode's keyword, for the life of the object.
class ShadowMapStereoPause
{
public:
    ShadowMapStereoPause(GfxDevice& device, ShaderGlobalContext& context)
        : m_Device(device), m_Context(context), m_Mode(device.GetDeviceFlags().singlePassStereo)
    {
        if (m_Mode == 0)
            return;
        m_Device.SetSinglePassStereo(0);
        m_Context.keywords.Disable(Keyword());
    }
    ~ShadowMapStereoPause()
    {
        if (m_Mode == 0)
            return;
        m_Device.SetSinglePassStereo(m_Mode);
        m_Context.keywords.Enable(Keyword());
    }
    ShadowMapStereoPause(const ShadowMapStereoPause&) = delete;
    ShadowMapStereoPause& operator=(const ShadowMapStereoPause&) = delete;

private:
    // Side by side, instanced or multi-view.
    int Keyword() const
    {
        return m_Mode == 1   ? kShaderKeywordSinglePassStereo
               : m_Mode == 2 ? kShaderKeywordStereoInstancingOn
                             : kShaderKeywordStereoMultiviewOn;
    }

    GfxDevice& m_Device;
    ShaderGlobalContext& m_Context;
    int m_Mode;
};

// A spot or point light's map size from the extent of its screen rectangle (the larger of both eyes' for stereo).
int LocalShadowMapSize(const Camera& camera, const ActiveLight& active, const SharedLightData& light,
                       const QualitySettings& quality)
{
    float extentX = active.screenRects[0].width, extentY = active.screenRects[0].height;
    if (active.extraScreenRectCount != 0)
    {
        extentX = std::max(extentX, active.screenRects[1].width);
        extentY = std::max(extentY, active.screenRects[1].height);
    }
    const Rectf viewport = camera.GetScreenViewportRect();
    return ChooseShadowMapSize(GetShadowMapSizeLimits(), viewport.width, viewport.height, light.settings.m_Type, extentX, extentY,
                               ShadowResolutionShift(light, quality), light.settings.m_Shadows.m_CustomResolution);
}

// The map of one shadow-casting light of the results into `entry` (its texture null when the light has no casters or
// is not a directional, spot or point light).
void RenderShadowMapOfCasters(const Camera& camera, CullResults& results, const LightShadowCasters& light,
                              const QualitySettings& quality, bool dynamicBatching, ShaderGlobalContext& context,
                              CameraShadowMap& entry)
{
    const ShadowCasterCullingResults& shadows = results.GetShadowCasters();
    const ActiveLight& active = results.activeLights.lights[static_cast<size_t>(light.activeLightIndex)];
    const SharedLightData& data = *active.lightData;
    const int type = data.settings.m_Type;
    entry = CameraShadowMap();
    entry.light = &data;
    if (type != kLightDirectional && type != kLightSpot && type != kLightPoint)
        return;
    RenderNodeQueue casters(kMemTempJobAlloc);
    PrepareShadowCasterNodes(results, light, casters);
    if (casters.GetNodeCount() == 0)
        return;
    const bool reversedDepth = GetGraphicsCaps().usesReverseZ != 0;
    ShadowCasterDrawSet set(casters.GetNodes().data(), casters.GetNodeCount());
    GatherShadowCasterRanges(set);
    set.cameraWorldToClip = results.parameters.cullingMatrix;
    set.dynamicBatching = dynamicBatching;
    if (type == kLightDirectional)
    {
        const DirectionalShadowInput input = MakeDirectionalShadowInput(camera, shadows.context, data, quality);
        SetupDirectionalShadowCascades(input, entry.cascades);
        std::vector<uint32_t> masks(set.ranges.size(), 1u);
        std::vector<AABB> boxes;
        boxes.reserve(masks.size());
        for (const ShadowCasterRange& range : set.ranges)
            boxes.push_back(*range.bounds);
        Matrix4x4f clipToWorld;
        Matrix4x4f::InvertFull(results.parameters.cullingMatrix, clipToWorld);
        ComputeCasterCascadeMasks(entry.cascades, data.localToWorld, shadows.context, clipToWorld, input.stableFit, boxes.data(),
                                  static_cast<int>(boxes.size()), masks.data());
        for (size_t r = 0; r < masks.size(); ++r)
            set.ranges[r].cascadeMask = masks[r];
        entry.texture = RenderDirectionalShadowMap(data, entry.cascades, input.layout, set, context);
    }
    else if (type == kLightPoint)
    {
        const PointShadowFaces faces = SetupPointShadowFaces(ShadowMapColumn(data.localToWorld, 3), data.settings.m_Range,
                                                             data.settings.m_Shadows.m_NearPlane);
        set.pointFaces = true;
        for (int face = 0; face < kShadowCubeFaceCount; ++face)
            set.faceWorldToClip[face] = Matrix4x4f(faces.projection).MultiplyBy(faces.view[face]);
        ResetShadowCascades(reversedDepth, 1, entry.cascades);
        entry.texture = RenderPointShadowMap(data, faces, LocalShadowMapSize(camera, active, data, quality), set, context);
    }
    else
    {
        const SpotShadowMatrices spot = SetupSpotShadowMatrices(data.worldToLocal, data.cotanHalfSpotAngle, data.settings.m_Range,
                                                                data.settings.m_Shadows.m_NearPlane, reversedDepth);
        ResetShadowCascades(reversedDepth, 1, entry.cascades);
        entry.cascades.worldToShadow[0] = spot.worldToShadow;
        entry.texture = RenderSpotShadowMap(data, spot, LocalShadowMapSize(camera, active, data, quality), set, context);
    }
}

bool IsDynamicBatchingOn()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->IsDynamicBatchingEnabled();
}
} // namespace

bool HasShadowReceivers(const CullResults& results, const RenderNodeQueue& nodes, const SharedLightData& light)
{
    const bool local = light.settings.m_Type == kLightSpot || light.settings.m_Type == kLightPoint;
    const Sphere reach(light.localToWorld.GetPosition(), light.settings.m_Range);
    for (int i = 0; i < nodes.GetNodeCount(); ++i)
    {
        const RenderNode& node = nodes.GetNode(i);
        if (ReceivesForwardShadow(results, node.renderData.rendererFlags, node.worldBounds) &&
            (!local || IntersectAABBSphere(node.worldBounds, reach)))
            return true;
    }
    return false;
}

bool RenderCameraShadowMaps(const Camera& camera, CullResults& results, ShaderGlobalContext& context,
                            const RenderNodeQueue* receivers)
{
    ShadowCasterCullingResults& shadows = results.GetShadowCasters();
    shadows.Sync();
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetLevels().empty())
        return true;
    // A shadow map is one view: single-pass stereo is off while the maps draw, and back on afterwards.
    ShadowMapStereoPause stereoPause(GetGfxDevice(), context);
    const bool dynamicBatching = IsDynamicBatchingOn();
    size_t withoutReceivers = 0;
    for (const LightShadowCasters& light : shadows.lights)
    {
        const SharedLightData& data = *results.activeLights.lights[static_cast<size_t>(light.activeLightIndex)].lightData;
        if (shadows.FindShadowMap(&data) != nullptr)
            continue;
        // A map that no visible object samples is not drawn.
        if (receivers != nullptr && !HasShadowReceivers(results, *receivers, data))
        {
            ++withoutReceivers;
            continue;
        }
        CameraShadowMap entry;
        RenderShadowMapOfCasters(camera, results, light, *quality, dynamicBatching, context, entry);
        if (entry.texture != nullptr && !shadows.GetMaps().Insert(entry, data.ownerID))
            GetRenderBufferManager().ReleaseTempBuffer(entry.texture); // another light record under the same ID
    }
    return withoutReceivers < shadows.lights.size();
}

bool RenderLightShadowMap(const Camera& camera, CullResults& results, const SharedLightData& light, ShaderGlobalContext& context,
                          CameraShadowMap& out)
{
    out = CameraShadowMap();
    out.light = &light;
    ShadowCasterCullingResults& shadows = results.GetShadowCasters();
    shadows.Sync();
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetLevels().empty())
        return false;
    for (const LightShadowCasters& casters : shadows.lights)
    {
        if (results.activeLights.lights[static_cast<size_t>(casters.activeLightIndex)].lightData != &light)
            continue;
        ShadowMapStereoPause stereoPause(GetGfxDevice(), context);
        RenderShadowMapOfCasters(camera, results, casters, *quality, IsDynamicBatchingOn(), context, out);
        return out.texture != nullptr;
    }
    return false;
}

void SetPointShadowParameters(GfxDevice& device, const SharedLightData& light)
{
    const Vector3f position = ShadowMapColumn(light.localToWorld, 3);
    const float range = light.settings.m_Range;
    SetBuiltinVector(device, BuiltinVectorSlot("_LightPositionRange"), position.x, position.y, position.z,
                     range > 0.0f ? 1.0f / range : 0.0f);
    const float farPlane = range * 1.01f;
    const float nearPlane = std::max(light.settings.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
    const float span = nearPlane - farPlane;
    SetBuiltinVector(device, BuiltinVectorSlot("_LightProjectionParams"), span != 0.0f ? farPlane / span : 0.0f,
                     span != 0.0f ? farPlane * nearPlane / span : 0.0f, light.settings.m_Shadows.m_Bias, 0.97f);
}

void SetCascadeShadowParameters(GfxDevice& device, const DirectionalShadowCascades& cascades, ShaderKeywordSet& keywords)
{
    const char* matrixNames[kMaxShadowCascades] = {"korva_WorldToShadow0", "korva_WorldToShadow1", "korva_WorldToShadow2",
                                                   "korva_WorldToShadow3"};
    const char* sphereNames[kMaxShadowCascades] = {"korva_ShadowSplitSpheres0", "korva_ShadowSplitSpheres1",
                                                   "korva_ShadowSplitSpheres2", "korva_ShadowSplitSpheres3"};
    float squaredRadii[kMaxShadowCascades];
    float splitsNear[kMaxShadowCascades];
    float splitsFar[kMaxShadowCascades];
    for (int c = 0; c < kMaxShadowCascades; ++c)
    {
        SetBuiltinMatrix(device, BuiltinMatrixSlotIndex(matrixNames[c]), cascades.worldToShadow[c]);
        Vector4f sphere = cascades.splitSpheres[c];
        const bool used = c < cascades.cascadeCount;
        // Cascades beyond the count hold no sphere (-infinity): nothing may select them, and a shader compares no
        // infinities.
        if (!used || !std::isfinite(sphere.w))
            sphere.w = -1.0f;
        SetBuiltinVector(device, BuiltinVectorSlot(sphereNames[c]), sphere.x, sphere.y, sphere.z, sphere.w);
        squaredRadii[c] = sphere.w;
        const ShadowCascadeInfo& cascade = cascades.cascades[c];
        splitsNear[c] = used && cascade.valid ? cascade.splitNear : std::numeric_limits<float>::max();
        splitsFar[c] = used && cascade.valid ? cascade.splitFar : std::numeric_limits<float>::max();
    }
    SetBuiltinVector(device, BuiltinVectorSlot("korva_ShadowSplitSqRadii"), squaredRadii[0], squaredRadii[1], squaredRadii[2],
                     squaredRadii[3]);
    SetBuiltinVector(device, BuiltinVectorSlot("_LightSplitsNear"), splitsNear[0], splitsNear[1], splitsNear[2], splitsNear[3]);
    SetBuiltinVector(device, BuiltinVectorSlot("_LightSplitsFar"), splitsFar[0], splitsFar[1], splitsFar[2], splitsFar[3]);
    // The size of each cascade's texels over that of cascade 0's (from their matrices' scale along x), so that the
    // shaders can size a filter alike in every cascade.
    float texelScales[kMaxShadowCascades];
    for (int c = 0; c < kMaxShadowCascades; ++c)
        texelScales[c] = Magnitude(ShadowMapColumn(cascades.worldToShadow[c], 0)) + 1e-6f;
    SetBuiltinVector(device, BuiltinVectorSlot("korva_ShadowCascadeScales"), 1.0f, texelScales[0] / texelScales[1],
                     texelScales[0] / texelScales[2], texelScales[0] / texelScales[3]);
    SetSingleCascadeKeyword(keywords, cascades.cascadeCount);
}

bool SetForwardLightShadowParameters(GfxDevice& device, const CullResults& results, const SharedLightData* light,
                                     ShaderGlobalContext& context)
{
    const ShadowCasterCullingResults* shadows = results.FindShadowCasters();
    const CameraShadowMap* map = shadows != nullptr && light != nullptr ? shadows->FindShadowMap(light) : nullptr;
    if (map == nullptr || map->texture == nullptr)
        return false;
    static const TexturePropertyName s_MapName{InternPropertyName("_ShadowMapTexture")};
    context.properties.SetTexture(s_MapName, map->texture);
    SetCascadeShadowParameters(device, map->cascades, context.keywords);
    if (light->settings.m_Type == kLightPoint)
        SetPointShadowParameters(device, *light);
    // Shadows fade out over the last fifth of the shadow range: the distance from the range sphere's centre, or the
    // view depth without a sphere.
    const ShadowFadeCenterAndType range = GetShadowFadeCenterAndType(shadows->context);
    const Vector4f fade = CalculateShadowFadeParams(shadows->context.cameraFar, light->settings.m_Shadows.m_Strength,
                                                    range.shadowDistance, range.fadeRadius);
    SetBuiltinVector(device, BuiltinVectorSlot("_LightShadowData"), fade.x, fade.y, fade.z, fade.w);
    SetBuiltinVector(device, BuiltinVectorSlot("korva_ShadowFadeCenterAndType"), range.center.x, range.center.y, range.center.z,
                     range.center.w);
    const float u = 0.5f / static_cast<float>(std::max(map->texture->GetGPUWidth(), 1));
    const float v = 0.5f / static_cast<float>(std::max(map->texture->GetGPUHeight(), 1));
    const char* offsetNames[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
    const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const int slot = BuiltinVectorSlot(offsetNames[i]);
        SetBuiltinVector(device, slot, signs[i][0] * u, signs[i][1] * v, 0.0f, device.GetBuiltinParamValues().vectors[slot][3]);
    }
    return true;
}

const SharedLightData* SetupForwardMainLightShadow(const CullResults& results, ShaderGlobalContext& context)
{
    if (results.activeLights.hasMainLight == 0 || results.activeLights.lights.empty())
        return nullptr;
    const SharedLightData* light = results.activeLights.lights[0].lightData;
    return SetForwardLightShadowParameters(GetGfxDevice(), results, light, context) ? light : nullptr;
}

bool DeviceDrawsSoftShadows()
{
    return GetGraphicsCaps().softShadowsUnavailable == 0;
}

bool DeviceFiltersSoftShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return DeviceDrawsSoftShadows() && (caps.shaderFeatures & kShaderFeatureSoftShadowFilter) != 0;
}

bool QualityAllowsSoftShadows()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetLevels().empty())
        return false;
    const QualitySetting& level = quality->GetCurrent();
    return level.shadows >= 2 && level.shadowDistance > 0.0f;
}

bool AreSoftShadowsEnabled()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && (!build->HasShadows() || !build->HasSoftShadows()))
        return false;
    return DeviceDrawsSoftShadows() && QualityAllowsSoftShadows();
}

bool ReceivesForwardShadow(const CullResults& results, uint32_t rendererFlags, const AABB& worldBounds)
{
    const ShadowCasterCullingResults* shadows = results.FindShadowCasters();
    return shadows != nullptr && ((rendererFlags >> kRendererFlagReceiveShadowsShift) & 1u) != 0 &&
           IsWithinShadowRange(shadows->context, worldBounds);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shadow maps of directional, spot and point lights: the cascade set-up (each cascade's light camera fitted around the bounding
// sphere of its slice of the camera frustum, snapped to whole texels so that the map does not swim while the camera
// moves, and its world-to-shadow matrix with the cascade's tile of the map folded in), a spot light's one perspective
// view of its cone, a point light's six cube faces (each texel its distance to the light over the range, packed
// into the four 8-bit channels of a colour cube map), and the drawing of a light's shadow casters with their materials'
// "ShadowCaster" passes into a temporary depth texture. The maps made during one camera render are kept in the camera's culling
// results and released when the render ends. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Camera/Lighting/ShadowMapSetup.h"
#include "Runtime/Math/Vector4.h"

class AABB;
class Camera;
class RenderNodeQueue;
struct ShadowCullingContext;
class CullResults;
class GfxDevice;
class RenderTexture;
class SharedLightData;
struct ShaderGlobalContext;
struct ShaderKeywordSet;

struct ShadowCascadeInfo
{
    bool valid = false;
    Matrix4x4f lightView = Matrix4x4f::identity; // axes and origin of the cascade's light camera
    Matrix4x4f worldToView = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f worldToShadowTexture = Matrix4x4f::identity; // before the cascade's tile is folded in
    Vector3f sphereCenter = Vector3f(0, 0, 0);
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
};

// What the cascade set-up of a directional light reads.
struct DirectionalShadowInput
{
    Matrix4x4f lightToWorld = Matrix4x4f::identity; // columns: the light's axes, the third its direction
    Matrix4x4f cameraProjection = Matrix4x4f::identity;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    float cameraNear = 0.3f;
    float cameraFar = 1000.0f;
    float shadowDistance = 0.0f;
    float fieldOfView = 60.0f;
    bool orthographic = false;
    float nearPlaneOffset = 3.0f;
    bool reversedDepth = false;
    bool stableFit = true; // the quality level's shadow projection 1; 0 is close fit
    ShadowCascadeSplits splits;
    ShadowMapLayout layout;
};

struct DirectionalShadowCascades
{
    int cascadeCount = 0;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    Matrix4x4f worldToShadow[kMaxShadowCascades]; // the shaders' matrices: texture coordinates and depth in 0..1
    Vector4f splitSpheres[kMaxShadowCascades];    // centre and squared radius of each cascade's sphere
};

/// Every cascade invalid with the far-plane matrix and no split sphere; `cascadeCount` cascades in use.
void ResetShadowCascades(bool reversedDepth, int cascadeCount, DirectionalShadowCascades& out);
/// Fits the cascades of `input.layout` (row-major tiles) around the slices of the camera frustum the splits name:
/// their bounding spheres (stable fit, with the shadowed share widened so that the last sphere reaches the shadow
/// distance) or the boxes of their corners along the light's axes (close fit, no sphere: squared radius 1e18).
/// A cascade that covers no distance (shadow distance at or inside the near plane) stays invalid and keeps the
/// far-plane matrix, so that nothing reads as shadowed through it.
void SetupDirectionalShadowCascades(const DirectionalShadowInput& input, DirectionalShadowCascades& out);

/// How far a caster's shadow reaches along the light from its box centre `center` (radius `radius`, the length of
/// its extents) before it leaves the camera's frustum (the context's first six planes): the distance t to the plane
/// the ray leaves through, lengthened by radius / tan of the ray's angle with that plane; 0 when the ray leaves
/// through no plane.
float CalculateShadowCasterReach(const ShadowCullingContext& context, const Vector3f& center, float radius,
                                 const Vector3f& lightDirection);
/// Per caster box, the cascades it can cast into (bit c = cascade c), so that each cascade draws only its own
/// casters. With the sphere test (stable fit) a box is drawn into a cascade when, seen along the light, it overlaps
/// the cascade's sphere and does not lie beyond it; testing stops at the first cascade that holds the box and its
/// shadow's reach entirely. Without it every caster goes into every valid cascade; with one cascade and no sphere
/// test `masks` stays as given. With several cascades a cascade's bit is then cleared when the caster's box lies
/// outside the cascade's caster planes (the camera frustum between its split distances, extruded towards the light;
/// `clipToWorld` inverts the camera's culling matrix).
void ComputeCasterCascadeMasks(const DirectionalShadowCascades& cascades, const Matrix4x4f& lightToWorld,
                               const ShadowCullingContext& context, const Matrix4x4f& clipToWorld, bool sphereTest,
                               const AABB* boxes, int count, uint32_t* masks);

// One light's map of one camera render; the texture belongs to the temporary render-texture pool.
struct CameraShadowMap
{
    const SharedLightData* light = nullptr; // kept alive by the culling results' active lights
    RenderTexture* texture = nullptr;       // the map, or its screen-space mask once collected
    RenderTexture* keptShadowMap = nullptr; // while `texture` is one stereo eye's mask: the map, kept for the next eye
    bool screenSpace = false;               // `texture` is the screen-space mask of a directional light's cascades
    DirectionalShadowCascades cascades;     // a spot light: one cascade, its shader matrix in worldToShadow[0]
};

/// Renders the map of every directional and spot light with shadows among the results' shadow-casting lights (after
/// waiting for their caster culling) and keeps them in the results' shadow casters. Lights without casters get no
/// map; with `receivers` (the render's visible nodes) neither do lights that no visible node receives shadows from
/// (HasShadowReceivers). Leaves the shadow map active; the caller activates the camera's target again. False when
/// every light was left out for want of receivers (nothing was bound). Main thread.
bool RenderCameraShadowMaps(const Camera& camera, CullResults& results, ShaderGlobalContext& context,
                            const RenderNodeQueue* receivers = nullptr);
/// Whether one of the nodes receives the light's shadow: its renderer receives shadows, its box lies in the camera's
/// shadow range and, for a spot or point light, reaches into the light's range.
bool HasShadowReceivers(const CullResults& results, const RenderNodeQueue& nodes, const SharedLightData& light);
/// One light's map of this camera render, for a pass that renders it when it first needs it: the map of the light's
/// casters (after waiting for their culling) into `out`, which the caller inserts into the results' cache or gives
/// back to the pool. False, with no texture in `out`, when the light casts no shadows for this camera, is not a
/// directional, spot or point light, has no casters or no quality level exists. Single-pass stereo is paused while
/// it draws; leaves the shadow map active. Main thread.
bool RenderLightShadowMap(const Camera& camera, CullResults& results, const SharedLightData& light, ShaderGlobalContext& context,
                          CameraShadowMap& out);

/// The cascade values of a light's map for the shaders: "korva_WorldToShadow0..3" (the far-plane matrix for cascades
/// that draw nothing), "korva_ShadowSplitSpheres0..3" with "korva_ShadowSplitSqRadii" (squared radius -1 for cascades
/// beyond the count) and the view depths where each cascade starts and ends, "_LightSplitsNear" and "_LightSplitsFar"
/// (the largest float for cascades that draw nothing). A spot light's single view writes its matrix as cascade 0.
/// "SHADOWS_SINGLE_CASCADE" goes on in `keywords` for fewer than two cascades, off otherwise.
void SetCascadeShadowParameters(GfxDevice& device, const DirectionalShadowCascades& cascades, ShaderKeywordSet& keywords);

/// A point light's cube-map values: "_LightPositionRange" (position, 1 / range) and "_LightProjectionParams" from
/// the faces' near plane n = max(shadow near plane, min(0.01 x range, 0.1)) and far plane f = 1.01 x range:
/// (f / (n - f), f n / (n - f), shadow bias, 0.97).
void SetPointShadowParameters(GfxDevice& device, const SharedLightData& light);

/// The shadow of the camera's main light for the forward base pass: when the results hold a map for it, binds the
/// map as "_ShadowMapTexture" on `context`, writes "korva_WorldToShadow0", "_LightShadowData" (x: 1 - strength) and
/// "_ShadowOffsets0..3" and returns the light's data, whose base passes then draw with "SHADOWS_DEPTH"; null (and
/// nothing written) without a map. Main thread, before the drawing jobs.
const SharedLightData* SetupForwardMainLightShadow(const CullResults& results, ShaderGlobalContext& context);
/// The shadow parameters of one light for the passes it lights: when the results hold a map for `light`, binds it as
/// "_ShadowMapTexture" on `context` and writes "korva_WorldToShadow0", "_LightShadowData" (x: 1 - strength; z, w: the
/// fade over the last fifth of the shadow range), "korva_ShadowFadeCenterAndType" (the range sphere's centre and 1,
/// or 0 where the view depth fades) and "_ShadowOffsets0..3" on `device`; false (nothing written) without a map. The
/// thread that owns `device`.
bool SetForwardLightShadowParameters(GfxDevice& device, const CullResults& results, const SharedLightData* light,
                                     ShaderGlobalContext& context);
/// The shader feature bit (GraphicsCaps::shaderFeatures) of the soft-shadow filter the screen-space collector and
/// the soft caster bias need.
inline constexpr uint32_t kShaderFeatureSoftShadowFilter = 1u << 7;
/// Whether soft shadows are drawn soft ("SHADOWS_SOFT"): the build settings keep shadows and soft shadows (or no build
/// settings exist), the device does not report soft shadows unavailable and the current quality level allows them
/// (QualityAllowsSoftShadows). Main thread.
bool AreSoftShadowsEnabled();
/// The device does not report soft shadows unavailable (GraphicsCaps::softShadowsUnavailable).
bool DeviceDrawsSoftShadows();
/// DeviceDrawsSoftShadows and the shader feature kShaderFeatureSoftShadowFilter.
bool DeviceFiltersSoftShadows();
/// The current quality level allows all shadows (2) over a positive shadow distance.
bool QualityAllowsSoftShadows();
/// Whether a node's base pass takes the main light's shadow: the renderer receives shadows and its box lies in the
/// camera's shadow range.
bool ReceivesForwardShadow(const CullResults& results, uint32_t rendererFlags, const AABB& worldBounds);

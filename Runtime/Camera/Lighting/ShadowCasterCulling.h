// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shadow caster culling: which renderers may throw a shadow into a light's shadow map (casting mode, lightmap
// exclusion, layers, per-layer shadow distance, the light's volume), the light's caster culling planes built from
// the camera frustum and the light (kept planes plus silhouette planes, at most ten), and whether a renderer lies
// within the camera's shadow range. Pure functions over borrowed data; any thread (the caster culling jobs call
// them once per node range and write only the list they are given).
#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

struct RendererSceneNode;

inline constexpr int kMaxShadowCasterCullingPlanes = 10;
inline constexpr uint16_t kNoLightmapIndex = 0xFFFF;

// One per camera and culling pass, filled before the caster jobs run.
struct ShadowCullingContext
{
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    bool orthographic = false;
    float fieldOfView = 0.0f;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float shadowDistance = 0.0f;
    float shadowDistanceRatio = 0.0f; // shadow distance / far plane: the far factor of the caster planes
    float planarLayerOffset = 0.0f;
    Plane cullingPlanes[12] = {}; // index 11 is the shadow range plane, the far limit without a range sphere
    Vector3f rangeSphereCenter = Vector3f(0, 0, 0);
    float rangeSphereRadius = 1e15f;
    float rangeSphereRadiusSquared = 1e30f;
    bool rangeSphereEnabled = false;
    float layerCullDistances[32] = {}; // per-layer shadow cull distance, 0 = no limit
    bool sphericalLayerCulling = false;
};

// One per light and culling job.
struct ShadowCasterCullRequest
{
    const ShadowCullingContext* context = nullptr;
    const float* layerDistances = nullptr; // 32 entries: the context's, or merged with the light's own
    uint32_t layerMask = 0;                // the pass's layers AND the light's culling mask
    bool excludeLightmapped = false;
    Vector3f lightSphereCenter = Vector3f(0, 0, 0); // point lights: position and range
    float lightSphereRadius = 0.0f;
    Plane spotFrustumPlanes[6] = {};
};

/// Casting mode not 0, not lightmapped when excluded (only 0xFFFF means no lightmap), on a requested layer and within
/// the layer's shadow distance (0 = no limit). Nodes without a renderer are rejected.
bool IsShadowCasterCandidate(const ShadowCasterCullRequest& request, const RendererSceneNode& node, const AABB& bounds);
/// Keeps the candidates, compacting the list in place.
void CullShadowCasterList(CullingVisibleList& list, const RendererSceneNode* nodes, const AABB* bounds,
                          const ShadowCasterCullRequest& request);
/// Keeps the candidates whose boxes reach into the light sphere (strictly).
void CullShadowCastersBySphere(CullingVisibleList& list, const RendererSceneNode* nodes, const AABB* bounds,
                               const ShadowCasterCullRequest& request);
/// Keeps the candidates whose world boxes and then oriented boxes (world matrix and local bounds) pass the six spot
/// frustum planes.
void CullShadowCastersBySpotFrustum(CullingVisibleList& list, const RendererSceneNode* nodes, const AABB* bounds,
                                    const ShadowCasterCullRequest& request);
/// Whether a shadow receiver's world box lies within the camera's shadow range (sphere or range plane).
bool IsWithinShadowRange(const ShadowCullingContext& context, const AABB& bounds);

/// The caster culling planes of a light from the camera's six planes (left, right, bottom, top, near, far; normals
/// inward): the planes facing the light, then silhouette planes along frustum edges between a face toward and a face
/// away from the light. `lightVector` is the light's forward direction for directional lights (type 1), else its
/// position. Planes whose mask byte is set are left out (null mask: none). Returns the count, at most ten.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld,
                                       const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector,
                                       Plane outPlanes[kMaxShadowCasterCullingPlanes], const uint8_t planeMask[6],
                                       float nearFactor, float farFactor);
/// Per layer the smaller of the two non-zero distances; a 0 on one side sets no limit from that side.
void MergeLayerShadowCullDistances(const float cameraDistances[32], const float lightDistances[32], float outDistances[32]);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ShadowCasterCulling.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneNodeCulling.h"

namespace
{
// Decides which renderers can throw a shadow into a light's map, and builds the planes that a
// light's casters are culled against. The three list functions share one candidate test and differ
// only in the volume test that follows it, so the layer and distance rejects come first. The plane
// builder works in two passes: it sorts the camera planes by the side the light is on, then uses
// that record to add a plane through each edge where the side changes. Nothing is kept between
// calls.
constexpr int kShadowCasterSideCycle[4] = {0, 2, 1, 3}; // each side plane is next to the following one
// Unit steps from the centre of the clip cube to each face, in the order of the camera planes.
// Adding two gives the middle of their shared edge: left plus bottom is (-1, -1, 0).
constexpr float kShadowCasterFaceDirections[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// The renderer's oriented box (world matrix, local bounds) is outside a plane.
bool IsOrientedBoxOutsidePlane(const Plane& plane, const Matrix4x4f& world, const AABB& local)
{
    const Vector3f center = world.MultiplyPoint3(local.m_Center);
    // The matrix columns carry rotation and scale, so each axis is a world-space half edge of the
    // box.
    const Vector3f axis0 = Vector3f(world.Get(0, 0), world.Get(1, 0), world.Get(2, 0)) * local.m_Extent.x;
    const Vector3f axis1 = Vector3f(world.Get(0, 1), world.Get(1, 1), world.Get(2, 1)) * local.m_Extent.y;
    const Vector3f axis2 = Vector3f(world.Get(0, 2), world.Get(1, 2), world.Get(2, 2)) * local.m_Extent.z;
    // The reach of the box along the plane normal. A unit-extent box turned 45 degrees about z
    // reaches 0.71 + 0.71 = 1.41 along x, so with its centre 1.5 behind an x plane it is outside,
    // and at 1.3 it is not.
    const float radius =
        std::fabs(Dot(plane.normal, axis0)) + std::fabs(Dot(plane.normal, axis1)) + std::fabs(Dot(plane.normal, axis2));
    return plane.GetDistanceToPoint(center) < -radius;
}

Vector3f ShadowCasterFaceDirection(int face)
{
    return Vector3f(kShadowCasterFaceDirections[face][0], kShadowCasterFaceDirections[face][1],
                    kShadowCasterFaceDirections[face][2]);
}

struct ShadowCasterPlaneInput
{
    bool orthographic;
    const Plane* cameraPlanes;
    const Matrix4x4f* clipToWorld;
    Vector3f cameraPosition;
    bool directional;
    // A direction when `directional` is set, otherwise a world position.
    Vector3f lightVector;
    float nearFactor;
    float farFactor;
};

// A clip-space point taken to the world (with perspective division) and, for perspective cameras, pulled toward the
// camera by the near or far factor.
Vector3f ShadowCasterEdgePoint(const ShadowCasterPlaneInput& input, const Vector3f& clip)
{
    const Matrix4x4f& m = *input.clipToWorld;
    Vector3f point;
    float w = m.Get(3, 3);
    for (int row = 0; row < 3; ++row)
        point[row] = m.Get(row, 0) * clip.x + m.Get(row, 1) * clip.y + m.Get(row, 2) * clip.z + m.Get(row, 3);
    w += m.Get(3, 0) * clip.x + m.Get(3, 1) * clip.y + m.Get(3, 2) * clip.z;
    // A w this close to zero cannot be divided by, so the point falls back to the world origin.
    point = std::fabs(w) > 1e-7f ? point / w : Vector3f(0, 0, 0);
    if (input.orthographic)
        return point;
    // The edge ends passed in have z of -1 (near) or 1 (far). With a far factor of 0.1, a far
    // corner at depth 500 moves to depth 50 on the same ray through the camera, so side edges keep
    // their line and only the far edges come closer.
    const float factor = clip.z < 0.0f ? input.nearFactor : input.farFactor;
    return input.cameraPosition + (point - input.cameraPosition) * factor;
}

// The plane through the frustum edge between faces a and b (closed by face c) that contains the light direction or
// the light position, facing the inside of the frustum. False when the edge and light give no plane.
bool ShadowCasterEdgePlane(const ShadowCasterPlaneInput& input, int a, int b, int c, Plane* outPlane)
{
    const Vector3f base = ShadowCasterFaceDirection(a) + ShadowCasterFaceDirection(b);
    // The two ends of the edge. For a = left, b = bottom, c = far they are (-1, -1, -1) and (-1,
    // -1, 1) in clip space.
    const Vector3f p1 = ShadowCasterEdgePoint(input, base - ShadowCasterFaceDirection(c));
    const Vector3f p2 = ShadowCasterEdgePoint(input, base + ShadowCasterFaceDirection(c));
    Vector3f normal;
    if (input.directional)
    {
        const Vector3f edge = p2 - p1;
        const float length = Magnitude(edge);
        const Vector3f direction = length > 0.00001f ? edge / length : Vector3f(0, 0, 0);
        // The edge is normalized first, so the length test below measures the angle to the light
        // and not the edge's size. An edge almost parallel to the light spans no plane with it.
        normal = Cross(direction, input.lightVector);
        if (Magnitude(normal) < 0.001f)
            return false;
    }
    else
    {
        // The cross product vanishes when the light lies in line with the edge or the edge has no
        // length.
        normal = Cross(p2 - p1, input.lightVector - p1);
        if (Magnitude(normal) < 0.00001f)
            return false;
    }
    normal = Normalize(normal);
    float distance = -Dot(normal, p1);
    // Both camera normals point inward, so their sum does too. Flipping normal and distance
    // together turns the plane around without moving it.
    if (Dot(normal, input.cameraPlanes[a].normal + input.cameraPlanes[b].normal) < 0.0f)
    {
        normal = -normal;
        distance = -distance;
    }
    *outPlane = Plane(normal, distance);
    return true;
}
} // namespace

bool IsShadowCasterCandidate(const ShadowCasterCullRequest& request, const RendererSceneNode& node, const AABB& bounds)
{
    if (node.GetCastShadows() == 0 || node.renderer == nullptr)
        return false;
    if (request.excludeLightmapped && node.renderer->GetRenderData().lightmapIndex != kNoLightmapIndex)
        return false;
    // The unsigned cast also rejects negative layers, which keeps the shift and the index into
    // `layerDistances` within 0..31.
    if (static_cast<uint32_t>(node.layer) >= 32u || ((request.layerMask >> node.layer) & 1u) == 0)
        return false;
    const float distance = request.layerDistances[node.layer];
    if (distance == 0.0f)
        return true;
    const ShadowCullingContext& context = *request.context;
    // Only the box centre counts here, whatever the box's size, and a centre exactly at the limit
    // passes.
    if (context.sphericalLayerCulling)
        return SqrMagnitude(bounds.m_Center - context.cameraPosition) <= distance * distance;
    // Range plane 11 gives the direction and the layer's distance sets how far out the plane lies.
    // A box that is partly inside passes.
    return !IsBoxOutsidePlane(Plane(context.cullingPlanes[11].normal, distance + context.planarLayerOffset), bounds);
}

void CullShadowCasterList(CullingVisibleList& list, const RendererSceneNode* nodes, const AABB* bounds,
                          const ShadowCasterCullRequest& request)
{
    KeepListedNodes(list, [&](int32_t index) { return IsShadowCasterCandidate(request, nodes[index], bounds[index]); });
}

void CullShadowCastersBySphere(CullingVisibleList& list, const RendererSceneNode* nodes, const AABB* bounds,
                               const ShadowCasterCullRequest& request)
{
    const float radiusSquared = request.lightSphereRadius * request.lightSphereRadius;
    KeepListedNodes(list,
                    [&](int32_t index)
                    {
                        // A box that contains the centre has distance 0 and passes for a radius
                        // above 0; a radius of 0 keeps nothing.
                        return IsShadowCasterCandidate(request, nodes[index], bounds[index]) &&
                               radiusSquared > CalculateSqrDistance(request.lightSphereCenter, bounds[index]);
                    });
}

void CullShadowCastersBySpotFrustum(CullingVisibleList& list, const RendererSceneNode* nodes, const AABB* bounds,
                                    const ShadowCasterCullRequest& request)
{
    CullingPlaneBlock block;
    // Built once before the loop, since the planes are the same for every node.
    BuildCullingPlaneBlock(request.spotFrustumPlanes, 6, block);
    KeepListedNodes(list,
                    [&](int32_t index)
                    {
                        // This must stay first: it rejects nodes without a renderer, and the code
                        // below dereferences the renderer.
                        if (!IsShadowCasterCandidate(request, nodes[index], bounds[index]) ||
                            !CullingPlaneBlockPassesBox(block, bounds[index]))
                            return false;
                        // The world box can touch the frustum while the rotated renderer itself stays outside it.
                        const BaseRenderer& renderer = *nodes[index].renderer;
                        for (const Plane& plane : request.spotFrustumPlanes)
                            if (IsOrientedBoxOutsidePlane(plane, renderer.GetWorldMatrixRaw(), renderer.GetLocalBoundsRaw()))
                                return false;
                        return true;
                    });
}

bool IsWithinShadowRange(const ShadowCullingContext& context, const AABB& bounds)
{
    if (!context.rangeSphereEnabled)
        return !IsBoxOutsidePlane(context.cullingPlanes[11], bounds);
    // A centre inside the sphere settles the question without the distance to the box.
    if (SqrMagnitude(bounds.m_Center - context.rangeSphereCenter) < context.rangeSphereRadiusSquared)
        return true;
    return context.rangeSphereRadiusSquared > CalculateSqrDistance(context.rangeSphereCenter, bounds);
}

int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& clipToWorld,
                                       const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector,
                                       Plane outPlanes[kMaxShadowCasterCullingPlanes], const uint8_t planeMask[6],
                                       float nearFactor, float farFactor)
{
    const bool directional = lightType == 1;
    auto masked = [&](int i) { return planeMask != nullptr && planeMask[i] != 0; };
    bool facing[6];
    bool valid[6];
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = cameraPlanes[i];
        bool keep;
        valid[i] = true;
        if (directional)
        {
            // True for planes the light leaves the frustum through. For light going down (0, -1,
            // 0), the bottom plane with normal (0, 1, 0) gives -1 and is kept; the top plane gives
            // 1 and is dropped, so casters above the frustum survive.
            facing[i] = Dot(plane.normal, lightVector) < 0.0f;
            keep = facing[i];
        }
        else
        {
            // For a positioned light, a plane is kept when the light is on its inner side, with a
            // tolerance of 0.01.
            const float o = plane.GetDistanceToPoint(lightVector);
            keep = o > -0.01f;
            facing[i] = keep;
            // A light (almost) on the plane keeps it but gives no silhouette edge along it.
            if (keep)
                valid[i] = o >= 0.01f;
            // Moves the plane out to pass through the light: at o = -0.005 its distance grows by
            // 0.005.
            if (keep && o < 0.0f)
                plane.distance -= o;
        }
        // A mask drops only the output plane. Its facing is still recorded, because neighbouring
        // faces may form an edge with it.
        if (keep && !masked(i) && count < kMaxShadowCasterCullingPlanes)
            outPlanes[count++] = plane;
    }

    const ShadowCasterPlaneInput input{orthographic, cameraPlanes, &clipToWorld, cameraPosition,
                                       directional,  lightVector,  nearFactor,   farFactor};
    auto addEdge = [&](int a, int b, int c)
    {
        // The room check comes before the address of the next slot is taken. `count` moves on only
        // on success, so a failed edge leaves its slot for the next one.
        if (count < kMaxShadowCasterCullingPlanes && facing[a] != facing[b] && valid[a] && valid[b] &&
            ShadowCasterEdgePlane(input, a, b, c, &outPlanes[count]))
            ++count;
    };
    // The cycle pairs 0-2, 2-1, 1-3 and 3-0, so opposite sides never meet. Face 5 closes these
    // edges, which run from near to far.
    for (int k = 0; k < 4; ++k)
        if (!masked(kShadowCasterSideCycle[k]))
            addEdge(kShadowCasterSideCycle[k], kShadowCasterSideCycle[(k + 1) % 4], 5);
    for (int a = 4; a <= 5; ++a)
    {
        if (masked(a))
            continue;
        // Near and far each share an edge with all four sides. The next side in the cycle is
        // perpendicular to both faces and so gives the edge its two ends.
        for (int k = 0; k < 4; ++k)
            addEdge(a, kShadowCasterSideCycle[k], kShadowCasterSideCycle[(k + 1) % 4]);
    }
    return count;
}

void MergeLayerShadowCullDistances(const float cameraDistances[32], const float lightDistances[32], float outDistances[32])
{
    for (int layer = 0; layer < 32; ++layer)
    {
        const float camera = cameraDistances[layer];
        const float light = lightDistances[layer];
        // Distances 100 and 40 give 40, 0 and 40 give 40, and two zeros stay 0, meaning no limit.
        outDistances[layer] = camera == 0.0f ? light : (light == 0.0f ? camera : std::min(camera, light));
    }
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/ShadowCasterCulling.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"

namespace
{
// Checks which objects survive shadow caster culling and which planes the culling is built from.
// The fixture makes renderers, wraps them in scene nodes, runs one cull function over a full index
// list and hands back the surviving indices for comparison. A test fills a request that points at
// a shadow culling context, so later changes to that context reach the cull call without
// rebuilding the request. The tests after the fixture cases call the range, plane and layer
// distance functions directly, with a small perspective frustum as input where planes are derived.
class ShadowCasterCullingFixture : public testing::Test
{
protected:
    // Runs after each fixture test, also after one that ends early on a failed ASSERT, so
    // renderers made by a test do not leak into the next.
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        m_Objects.clear();
    }
    // Records the renderer's game object for TearDown. The returned pointer is therefore borrowed
    // and must not be destroyed by the test or used after it.
    BaseRenderer* MakeRenderer(uint16_t lightmapIndex = kNoLightmapIndex)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject("caster");
        m_Objects.push_back(renderer->GetGameObjectPtr());
        renderer->GetRenderDataForWriting().lightmapIndex = lightmapIndex;
        return renderer;
    }
    static RendererSceneNode Node(BaseRenderer* renderer, int castMode, int layer = 0)
    {
        RendererSceneNode node;
        node.renderer = renderer;
        node.layer = layer;
        node.SetCastShadows(static_cast<uint32_t>(castMode));
        return node;
    }
    // Starts with every index visible and lets the cull function shrink the list in place, so the
    // result is the first list.count entries. bounds must run parallel to nodes, because one index
    // addresses both arrays.
    static std::vector<int32_t>
    Filter(void (*cull)(CullingVisibleList&, const RendererSceneNode*, const AABB*, const ShadowCasterCullRequest&),
           const std::vector<RendererSceneNode>& nodes, const std::vector<AABB>& bounds, const ShadowCasterCullRequest& request)
    {
        std::vector<int32_t> indices(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            indices[i] = static_cast<int32_t>(i);
        // The list writes straight into the vector's storage, so the vector must not be resized
        // before the survivors are copied out.
        CullingVisibleList list{indices.data(), static_cast<int32_t>(indices.size()), static_cast<int32_t>(indices.size())};
        cull(list, nodes.data(), bounds.data(), request);
        return std::vector<int32_t>(indices.begin(), indices.begin() + list.count);
    }

    // Layer 0 only, no layer distances, no lightmap exclusion.
    ShadowCasterCullRequest LayerZeroRequest()
    {
        ShadowCasterCullRequest request;
        // The request keeps pointers to the fixture's context and distance table, so it must not
        // outlive the fixture.
        request.context = &m_Context;
        request.layerDistances = m_NoLayerDistances;
        request.layerMask = 1;
        return request;
    }

    std::vector<GameObject*> m_Objects;
    ShadowCullingContext m_Context;
    // One entry per layer. Zero means that the layer has no distance limit, not that it is culled
    // at distance zero.
    float m_NoLayerDistances[32] = {};
};

// A camera at the origin looking down -z, 60 degrees, square, near 1, far 10.
struct ShadowCasterTestFrustum
{
    // The projection has to be set first, as both the planes and the inverse come from it. No view
    // matrix is involved: with the camera at the origin looking down -z, view space and world
    // space coincide.
    ShadowCasterTestFrustum()
    {
        projection.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
        ExtractProjectionPlanes(projection, planes);
        Matrix4x4f::InvertFull(projection, clipToWorld);
    }
    // Takes the eight corners of the clip cube back to world space, with clip z -1 on the near
    // plane and +1 on the far plane. Clip corner (1, 1, 1) ends up at about (5.77, 5.77, -10).
    std::vector<Vector3f> Corners() const
    {
        std::vector<Vector3f> corners;
        for (float x : {-1.0f, 1.0f})
            for (float y : {-1.0f, 1.0f})
                for (float z : {-1.0f, 1.0f})
                {
                    // MultiplyPoint3 leaves the result undivided, so w is worked out by hand from
                    // the bottom row. It is 1 on the near plane and 0.1 on the far plane, where
                    // the division scales the corner up tenfold.
                    const float w =
                        clipToWorld.Get(3, 0) * x + clipToWorld.Get(3, 1) * y + clipToWorld.Get(3, 2) * z + clipToWorld.Get(3, 3);
                    corners.push_back(clipToWorld.MultiplyPoint3(Vector3f(x, y, z)) / w);
                }
        return corners;
    }
    Matrix4x4f projection;
    Matrix4x4f clipToWorld;
    // Ordered left, right, bottom, top, near, far. The tests rely on index 0 being the left plane
    // and index 5 the far plane.
    Plane planes[6];
};

TEST_F(ShadowCasterCullingFixture, CandidatesFollowCastingModeLightmapLayersAndLayerDistance)
{
    ShadowCullingContext context;
    context.cameraPosition = Vector3f(0, 0, 0);
    float distances[32] = {};
    // Only layer 1 gets a limit, so the distance cases use layer 1 and the others cannot fail
    // because of distance.
    distances[1] = 5.0f;
    ShadowCasterCullRequest request;
    request.context = &context;
    request.layerDistances = distances;
    // Bits 0, 1 and 31. The top bit is included to show that the mask is handled as unsigned up to
    // the last layer.
    request.layerMask = 0x80000003u;
    request.excludeLightmapped = true;
    BaseRenderer* plain = MakeRenderer();
    BaseRenderer* lightmapped = MakeRenderer(0xFFFE);
    const AABB near(Vector3f(0, 0, 4), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB far(Vector3f(0, 0, 1000), Vector3f(0.5f, 0.5f, 0.5f));
    struct Case
    {
        const char* name;
        RendererSceneNode node;
        AABB bounds;
        bool spherical;
        bool candidate;
    };
    const Case cases[] = {
        {"mode 0 casts nothing", Node(plain, 0), near, true, false},
        {"mode 1 casts", Node(plain, 1), near, true, true},
        {"mode 3 (shadows only) casts", Node(plain, 3), near, true, true},
        {"lightmap 0xFFFE is a lightmap", Node(lightmapped, 1), near, true, false},
        {"layer 31 in the mask", Node(plain, 1, 31), near, true, true},
        {"layer 2 not in the mask", Node(plain, 1, 2), near, true, false},
        {"layer distance 0: any distance", Node(plain, 1, 0), far, true, true},
        {"spherical: within 5", Node(plain, 1, 1), near, true, true},
        {"spherical: beyond 5", Node(plain, 1, 1), far, true, false},
        // Planar: range plane facing -z with constant 5 + offset 1 keeps boxes up to z = 6.5.
        {"planar: inside the layer plane", Node(plain, 1, 1), AABB(Vector3f(0, 0, 6.4f), Vector3f(0.5f, 0.5f, 0.5f)), false,
         true},
        {"planar: beyond the layer plane", Node(plain, 1, 1), AABB(Vector3f(0, 0, 6.6f), Vector3f(0.5f, 0.5f, 0.5f)), false,
         false},
    };
    // Set after the cases are built but before the loop, which works because the request points at
    // this context. A layer with a limit takes only the direction of plane 11: its own constant of
    // 100 would keep both planar boxes. With constant 6, the box at z = 6.4 gives -6.4 + 6 + 0.5 =
    // 0.1 and stays, while 6.6 gives -0.1 and goes.
    context.planarLayerOffset = 1.0f;
    context.cullingPlanes[11] = Plane(Vector3f(0, 0, -1), 100.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        context.sphericalLayerCulling = c.spherical;
        EXPECT_EQ(IsShadowCasterCandidate(request, c.node, c.bounds), c.candidate);
    }
    // The same node was rejected above with the flag on, so the flag alone decides here.
    request.excludeLightmapped = false;
    EXPECT_TRUE(IsShadowCasterCandidate(request, Node(lightmapped, 1), near)) << "without exclusion lightmaps cast";
}

TEST_F(ShadowCasterCullingFixture, SphereKeepsBoxesReachingStrictlyIntoTheLight)
{
    ShadowCasterCullRequest request = LayerZeroRequest();
    request.lightSphereCenter = Vector3f(0, 0, 0);
    request.lightSphereRadius = 1.0f;
    BaseRenderer* renderer = MakeRenderer();
    const std::vector<RendererSceneNode> nodes(4, Node(renderer, 1));
    // Inside; touching exactly (excess 1 = radius); reaching in by 0.1 along a diagonal; no caster (mode 0 below).
    std::vector<AABB> bounds = {AABB(Vector3f(0.5f, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)),
                                AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(1.5f, 1.5f, 0), Vector3f(1, 1, 1)),
                                AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))};
    std::vector<RendererSceneNode> withSilent = nodes;
    // Box 3 surrounds the light's centre and would pass any sphere test, so only the cast mode can
    // remove it.
    withSilent[3].SetCastShadows(0);
    EXPECT_EQ(Filter(&CullShadowCastersBySphere, withSilent, bounds, request), (std::vector<int32_t>{0, 2}));
    // The plain list test does not look at the light sphere. Index 1, which merely touches the
    // sphere, therefore comes back, while the silent node stays out.
    EXPECT_EQ(Filter(&CullShadowCasterList, withSilent, bounds, request), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ShadowCasterCullingFixture, SpotFrustumRejectsARotatedRendererWhoseWorldBoxStillTouches)
{
    ShadowCasterCullRequest request = LayerZeroRequest();
    // One diagonal plane does the work; the other five are far away.
    const float h = std::sqrt(0.5f);
    // The inner side is where x is greater than y. The signed distance of a point is h * (x - y).
    request.spotFrustumPlanes[0] = Plane(Vector3f(h, -h, 0), 0.0f);
    request.spotFrustumPlanes[1] = Plane(Vector3f(1, 0, 0), 100.0f);
    request.spotFrustumPlanes[2] = Plane(Vector3f(-1, 0, 0), 100.0f);
    request.spotFrustumPlanes[3] = Plane(Vector3f(0, 1, 0), 100.0f);
    request.spotFrustumPlanes[4] = Plane(Vector3f(0, 0, 1), 100.0f);
    request.spotFrustumPlanes[5] = Plane(Vector3f(0, 0, -1), 100.0f);

    // A long thin box rotated 45 degrees about z, lying along the plane one unit behind it: its world box reaches
    // 2.1 units across the plane, its own extent across the plane is 0.1.
    const AABB local(Vector3f(0, 0, 0), Vector3f(2, 0.1f, 0.1f));
    // Makes a renderer at the given position and returns its node with its world box. The matrix
    // is addressed as row, column, so the rotation turns the box's long local x axis to (h, h),
    // which runs along the diagonal plane.
    auto place = [&](const Vector3f& position, bool rotated)
    {
        BaseRenderer* renderer = MakeRenderer();
        Matrix4x4f world = Matrix4x4f::identity;
        if (rotated)
        {
            world.Get(0, 0) = h, world.Get(1, 0) = h, world.Get(0, 1) = -h, world.Get(1, 1) = h;
        }
        world.Get(0, 3) = position.x, world.Get(1, 3) = position.y, world.Get(2, 3) = position.z;
        // The world extent is the absolute matrix times the local extent: rotated, x and y are
        // both h * 2 + h * 0.1, about 1.48. The factors 2 and 0.1 repeat the extent of the local
        // box above and must change with it.
        const Vector3f extent(std::fabs(world.Get(0, 0)) * 2 + std::fabs(world.Get(0, 1)) * 0.1f,
                              std::fabs(world.Get(1, 0)) * 2 + std::fabs(world.Get(1, 1)) * 0.1f, 0.1f);
        const AABB worldBounds(position, extent);
        // The renderer needs the local box and its matrix as well as the world box, since the spot
        // test can only reject the rotated caster by its own oriented box.
        renderer->SetTransformInfo(world, world, 0, local, worldBounds);
        return std::make_pair(Node(renderer, 1), worldBounds);
    };
    // At distance -1 the world box reaches 2.1 towards the plane and crosses it, but the oriented
    // box reaches 0.1 and ends at -0.9. The second caster mirrors this at +1. The third sits at -3
    // with a reach of about 1.48, so even its world box lies wholly behind.
    const auto behind = place(Vector3f(-h, h, 0), true);
    const auto inFront = place(Vector3f(h, -h, 0), true);
    const auto unrotatedBehind = place(Vector3f(-3 * h, 3 * h, 0), false);
    const std::vector<RendererSceneNode> nodes = {behind.first, inFront.first, unrotatedBehind.first};
    const std::vector<AABB> bounds = {behind.second, inFront.second, unrotatedBehind.second};
    EXPECT_EQ(Filter(&CullShadowCastersBySpotFrustum, nodes, bounds, request), (std::vector<int32_t>{1}));
    EXPECT_EQ(Filter(&CullShadowCasterList, nodes, bounds, request), (std::vector<int32_t>{0, 1, 2})) << "world boxes alone";
}

TEST(ShadowCasterCulling, ShadowRangeBySphereOrPlane)
{
    ShadowCullingContext context;
    context.rangeSphereEnabled = true;
    context.rangeSphereCenter = Vector3f(0, 0, 0);
    context.rangeSphereRadius = 2.0f;
    // The squared radius is a separate field that has to be kept in step with the radius by
    // whoever fills the context.
    context.rangeSphereRadiusSquared = 4.0f;
    // A centre exactly on the surface goes on to the box test: a point box does not reach in, a real one does.
    EXPECT_FALSE(IsWithinShadowRange(context, AABB(Vector3f(2, 0, 0), Vector3f(0, 0, 0))));
    EXPECT_TRUE(IsWithinShadowRange(context, AABB(Vector3f(2, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));
    // A centre inside the sphere is enough by itself, even for a box without any size.
    EXPECT_TRUE(IsWithinShadowRange(context, AABB(Vector3f(1.9f, 0, 0), Vector3f(0, 0, 0))));
    EXPECT_FALSE(IsWithinShadowRange(context, AABB(Vector3f(3, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))));

    // With the sphere off, range is decided by plane 11 and the sphere values still stored above
    // no longer matter. At z = 20.4 the box reaches 0.1 inside the plane, at 20.6 it misses by
    // 0.1.
    context.rangeSphereEnabled = false;
    context.cullingPlanes[11] = Plane(Vector3f(0, 0, -1), 20.0f); // shadows up to z = 20
    EXPECT_TRUE(IsWithinShadowRange(context, AABB(Vector3f(0, 0, 20.4f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(IsWithinShadowRange(context, AABB(Vector3f(0, 0, 20.6f), Vector3f(0.5f, 0.5f, 0.5f))));
}

TEST(ShadowCasterCulling, DirectionalLightKeepsFacingPlanesAndAddsSilhouettesThatHoldTheFrustum)
{
    const ShadowCasterTestFrustum frustum;
    Plane planes[kMaxShadowCasterCullingPlanes];
    const Vector3f forward(0, 0, -1);
    // Type 1 takes a light direction in this argument, type 2 a light position. A plane is kept
    // when its inward normal points against the light: the far plane gives -1 with forward, the
    // side planes 0.5 and the near plane 1.
    const int count = CalculateShadowCasterCullingPlanes(false, frustum.planes, frustum.clipToWorld, Vector3f(0, 0, 0), 1,
                                                         forward, planes, nullptr, 1.0f, 1.0f);
    // Light along the view: only the far plane faces it; the four far edges are its silhouette.
    ASSERT_EQ(count, 5);
    EXPECT_EQ(planes[0].normal, frustum.planes[5].normal);
    // Kept frustum planes come first in the output, so the silhouettes start at index 1.
    for (int i = 1; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Dot(planes[i].normal, forward), 0.0f, 1e-4f) << "a silhouette plane contains the light direction";
        // Every silhouette must hold all eight corners. One facing the wrong way would cut off
        // part of the view and lose casters that shade it. The small negative bound allows for
        // rounding.
        for (const Vector3f& corner : frustum.Corners())
            EXPECT_GE(planes[i].GetDistanceToPoint(corner), -1e-3f);
    }

    // Six planes that all face the light agree everywhere: they are all kept and no silhouette is added.
    Plane allFacing[6];
    for (int i = 0; i < 6; ++i)
        allFacing[i] = Plane(Normalize(Vector3f(0.1f * static_cast<float>(i) - 0.25f, -1, 0.2f)), static_cast<float>(i));
    EXPECT_EQ(CalculateShadowCasterCullingPlanes(false, allFacing, frustum.clipToWorld, Vector3f(0, 0, 0), 1, Vector3f(0, 1, 0),
                                                 planes, nullptr, 1.0f, 1.0f),
              6);
    // Each plane's distance doubles as its label, so this also shows that kept planes are copied
    // in their input order.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(planes[i].distance, static_cast<float>(i));
}

TEST(ShadowCasterCulling, PointLightOnACameraPlaneKeepsItButGivesNoSilhouetteAlongIt)
{
    const ShadowCasterTestFrustum frustum;
    // A point behind the camera on the extension of the left plane.
    const Plane& left = frustum.planes[0];
    // Subtracting the normal times the signed distance drops the point onto the plane. (0, 0, 2)
    // lies 1 outside the left plane and lands at about (0.87, 0, 1.5).
    const Vector3f onLeft = Vector3f(0, 0, 2) - left.normal * left.GetDistanceToPoint(Vector3f(0, 0, 2));
    ASSERT_NEAR(left.GetDistanceToPoint(onLeft), 0.0f, 1e-5f);
    Plane planes[kMaxShadowCasterCullingPlanes];
    const int onCount = CalculateShadowCasterCullingPlanes(false, frustum.planes, frustum.clipToWorld, Vector3f(0, 0, 0), 2,
                                                           onLeft, planes, nullptr, 1.0f, 1.0f);
    EXPECT_EQ(planes[0].normal, left.normal) << "the left plane is kept";
    // The light itself must lie within every plane, as a caster may stand anywhere between it and
    // the view.
    for (int i = 0; i < onCount; ++i)
        EXPECT_GE(planes[i].GetDistanceToPoint(onLeft), -1e-3f) << i;

    const Vector3f inside = onLeft + left.normal * 0.5f;
    const int insideCount = CalculateShadowCasterCullingPlanes(false, frustum.planes, frustum.clipToWorld, Vector3f(0, 0, 0), 2,
                                                               inside, planes, nullptr, 1.0f, 1.0f);
    // Off the plane the left face's edges with the bottom, top and near faces turn into silhouette planes.
    EXPECT_EQ(insideCount, onCount + 3);
}

TEST(ShadowCasterCulling, NeverMoreThanTenPlanes)
{
    const ShadowCasterTestFrustum frustum;
    Plane planes[kMaxShadowCasterCullingPlanes];
    for (int x = -3; x <= 3; ++x)
        for (int y = -3; y <= 3; ++y)
            for (int z = -3; z <= 3; ++z)
                for (int type : {1, 2})
                {
                    // The offsets keep the vector from ever being zero, which Normalize needs, and
                    // off the frustum's symmetry axes. Positions run from about -21 to 21 on each
                    // axis, so they fall both inside and outside the frustum.
                    const Vector3f v(x * 7.0f + 0.3f, y * 7.0f - 0.2f, z * 7.0f + 0.1f);
                    ASSERT_LE(CalculateShadowCasterCullingPlanes(false, frustum.planes, frustum.clipToWorld, Vector3f(0, 0, 0),
                                                                 type, type == 1 ? Normalize(v) : v, planes, nullptr, 1.0f, 1.0f),
                              kMaxShadowCasterCullingPlanes);
                }

    // Faces alternating toward and away from the light: 3 kept planes and 8 silhouette edges, cut at ten.
    const Vector3f light = Normalize(Vector3f(0.3f, 0.9f, 0.2f));
    // Left and right each differ from bottom, top and far, which makes six edges, and near differs
    // from bottom and top, which makes two more. Near and far share no edge. The full result would
    // be 3 + 8 = 11 planes, one more than the output array holds.
    const bool facing[6] = {true, true, false, false, true, false}; // left, right, bottom, top, near, far
    Plane alternating[6];
    for (int i = 0; i < 6; ++i)
        alternating[i] = Plane(facing[i] ? -light : light, 0.0f);
    EXPECT_EQ(CalculateShadowCasterCullingPlanes(false, alternating, frustum.clipToWorld, Vector3f(0, 0, 0), 1, light, planes,
                                                 nullptr, 1.0f, 1.0f),
              kMaxShadowCasterCullingPlanes);
}

TEST(ShadowCasterCulling, LayerDistancesMergeToTheSmallerNonZero)
{
    float camera[32] = {};
    float light[32] = {};
    float merged[32];
    camera[0] = 10, light[0] = 20; // both: smaller
    camera[1] = 0, light[1] = 20;  // camera sets no limit
    camera[2] = 10, light[2] = 0;  // light sets no limit
    // A plain minimum would give 0 for layers 1 and 2 and so drop the one limit that was set.
    // merged starts uninitialised, so the function has to write the unlimited layers too.
    MergeLayerShadowCullDistances(camera, light, merged);
    EXPECT_EQ(merged[0], 10.0f);
    EXPECT_EQ(merged[1], 20.0f);
    EXPECT_EQ(merged[2], 10.0f);
    EXPECT_EQ(merged[3], 0.0f) << "0 on both sides means none";
}
} // namespace

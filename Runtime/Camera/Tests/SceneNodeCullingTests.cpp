// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneNodeCulling.h"

namespace
{
// Kernels read the renderer pointer only to tell empty slots; any non-null address does.
BaseRenderer* const kSceneNodeCullingRenderer = reinterpret_cast<BaseRenderer*>(alignof(std::max_align_t));

// The low bits of flags hold the LOD group index, so flags 1 puts the node in group 1 and 0 in no
// group. Fields not set here keep the defaults of RendererSceneNode.
RendererSceneNode MakeCullingNode(int layer, uint32_t flags = 0)
{
    RendererSceneNode node;
    node.renderer = kSceneNodeCullingRenderer;
    node.layer = layer;
    node.flags = flags;
    return node;
}

// The extent is half the size, so each edge is 1 long: a box at x = 10.4 reaches from 9.9 to 10.9.
AABB CullingUnitBoxAt(float x, float y, float z)
{
    return AABB(Vector3f(x, y, z), Vector3f(0.5f, 0.5f, 0.5f));
}

// Six planes of the box -10..10 on every axis, normals inward; plane 5 faces back from +z like a far plane.
SceneCullingParameters CullingBoxParameters()
{
    SceneCullingParameters parameters;
    // A point is inside when its distance to each plane is not negative. The first plane gives x +
    // 10 >= 0, so x >= -10, and the second gives 10 - x >= 0, so x <= 10.
    const Plane planes[6] = {Plane(Vector3f(1, 0, 0), 10),  Plane(Vector3f(-1, 0, 0), 10), Plane(Vector3f(0, 1, 0), 10),
                             Plane(Vector3f(0, -1, 0), 10), Plane(Vector3f(0, 0, 1), 10),  Plane(Vector3f(0, 0, -1), 10)};
    // The full mask lets all 32 layers through, so tests using these parameters cull by layer only
    // after they change the mask.
    parameters.SetCullingPlanes(LODParameters(), 0xFFFFFFFFu, planes, 6);
    return parameters;
}

// A list with room for `capacity` indices, optionally starting with `initial`.
struct CullingTestIndexList
{
    explicit CullingTestIndexList(int capacity, std::vector<int32_t> initial = {}) : storage(initial)
    {
        // Sized before its address is taken below, since growing the vector later could move the
        // entries. Capacity 3 with no initial indices gives three slots and a count of 0.
        storage.resize(std::max<size_t>(capacity, initial.size()));
        // The list is a view into this object's own storage. A copy of the object would still
        // point into the source's storage, so the tests construct each one in place.
        list = {storage.data(), static_cast<int32_t>(initial.size()), static_cast<int32_t>(storage.size())};
    }
    // Copies only the first count entries, so what a kernel leaves behind them after compacting
    // does not matter.
    std::vector<int32_t> Indices() const { return std::vector<int32_t>(list.indices, list.indices + list.count); }

    std::vector<int32_t> storage;
    CullingVisibleList list;
};

TEST(SceneNodeCulling, NodeVisibilityFollowsMasksRendererDisabledBitAndLOD)
{
    // Indexed by LOD group, one bit per level. Entry 0 is a filler, because group index 0 means
    // the node has no group.
    const uint8_t activeLevels[3] = {0, 0x02, 0x00}; // group 1 shows level 1; group 2 shows nothing this pass
    // The parameters point to this table and the table to the bytes above, so both must live as
    // long as the parameters are used.
    const CullingLODTable table{activeLevels};
    SceneCullingParameters parameters = CullingBoxParameters();
    // Bits 0 and 31 only: both ends of the layer range pass and layer 30 does not.
    parameters.cullingMask = 0x80000001u;
    parameters.lodTables = &table;

    RendererSceneNode noRenderer = MakeCullingNode(0);
    noRenderer.renderer = nullptr;
    RendererSceneNode otherScene = MakeCullingNode(0);
    otherScene.sceneCullMask = 1;
    // Group 1 has active byte 0x02. A lodMask of 0x02 shares that bit and shows the node, while
    // 0x01 gives 0x01 & 0x02 = 0 and hides it.
    RendererSceneNode lodShown = MakeCullingNode(0, 1);
    lodShown.lodMask = 0x02;
    RendererSceneNode lodHidden = MakeCullingNode(0, 1);
    lodHidden.lodMask = 0x01;
    RendererSceneNode inactiveGroup = MakeCullingNode(0, 2);
    // Every level is set, yet 0xFF & 0x00 is still 0, so a group with no active level hides all
    // its nodes.
    inactiveGroup.lodMask = 0xFF;
    RendererSceneNode noGroup = MakeCullingNode(0, 0);
    // A mask of 0 could never match an active level, so this node is visible only if the LOD test
    // is skipped for group 0.
    noGroup.lodMask = 0;
    struct Case
    {
        const char* name;
        RendererSceneNode node;
        bool visible;
    };
    const Case cases[] = {
        {"layer 0 is bit 0", MakeCullingNode(0), true},
        {"layer 31 is bit 31", MakeCullingNode(31), true},
        {"layer 30 is not in the mask", MakeCullingNode(30), false},
        {"scene masks share no bit", otherScene, false},
        {"empty slot", noRenderer, false},
        {"disabled node (bit 29)", MakeCullingNode(0, kSceneNodeRemovalPending), false},
        {"LOD level active in its group", lodShown, true},
        {"LOD level not active in its group", lodHidden, false},
        {"group whose active byte is 0", inactiveGroup, false},
        {"LOD group index 0 skips the LOD test", noGroup, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsNodeVisible(c.node, parameters), c.visible);
    }
}

TEST(SceneNodeCulling, ShadowsOnlyNodesAreLeftOutOfCameraListsButSurviveTheRangeKernel)
{
    const SceneCullingParameters parameters = CullingBoxParameters();
    RendererSceneNode shadowsOnly = MakeCullingNode(0);
    // 3 is shadows-only and 2, set on the next node, still draws in the camera. Testing both shows
    // that only the value 3 is left out, not every value other than the default.
    shadowsOnly.SetCastShadows(3);
    RendererSceneNode casting = MakeCullingNode(0);
    casting.SetCastShadows(2);
    const RendererSceneNode nodes[3] = {MakeCullingNode(0), shadowsOnly, casting};
    const AABB bounds[3] = {CullingUnitBoxAt(0, 0, 0), CullingUnitBoxAt(1, 0, 0), CullingUnitBoxAt(2, 0, 0)};

    CullingTestIndexList gathered(3);
    // Fills an empty list from a node range, whereas the two filters below compact a list they are
    // given.
    GatherVisibleNodes(parameters, nodes, 0, 3, gathered.list);
    EXPECT_EQ(gathered.Indices(), (std::vector<int32_t>{0, 2}));

    CullingTestIndexList forCamera(3, {0, 1, 2});
    FilterNodesForCamera(parameters, nodes, bounds, forCamera.list);
    EXPECT_EQ(forCamera.Indices(), (std::vector<int32_t>{0, 2}));

    CullingTestIndexList visible(3, {0, 1, 2});
    FilterVisibleNodes(parameters, nodes, bounds, visible.list);
    EXPECT_EQ(visible.Indices(), (std::vector<int32_t>{0, 1, 2}));

    CullingTestIndexList ranged(3);
    // The range kernel keeps node 1, so a list meant for a camera needs the shadows-only nodes
    // dropped in a separate step.
    CullNodeRangeByPlanes(ranged.list, parameters, nodes, bounds, 0, 3);
    EXPECT_EQ(ranged.Indices(), (std::vector<int32_t>{0, 1, 2}));
}

TEST(SceneNodeCulling, PlaneTestsKeepBoxesTouchingTheInsideInInputOrder)
{
    SceneCullingParameters parameters = CullingBoxParameters();
    const RendererSceneNode nodes[5] = {MakeCullingNode(0), MakeCullingNode(0), MakeCullingNode(0), MakeCullingNode(0),
                                        MakeCullingNode(0)};
    // Inside; straddling +x; just outside -y; far outside +z; corner straddling three planes.
    const AABB bounds[5] = {CullingUnitBoxAt(0, 0, 0), CullingUnitBoxAt(10.4f, 0, 0), CullingUnitBoxAt(0, -10.6f, 0),
                            CullingUnitBoxAt(0, 0, 50), CullingUnitBoxAt(10.2f, 10.2f, 10.2f)};
    // For these axis planes a box stays while its centre is at most 0.5 outside. Node 1 gives 10 -
    // 10.4 = -0.4 and stays, node 2 gives -10.6 + 10 = -0.6 and goes, node 3 gives -40 and goes,
    // and node 4 gives -0.2 on three planes and stays.
    const std::vector<int32_t> expected = {0, 1, 4};
    // Every plane count from 1 to 10 must agree with the scalar rule (the last group repeats its last plane).
    for (int planeCount = 1; planeCount <= kMaxCullingPlaneCount; ++planeCount)
    {
        SCOPED_TRACE(planeCount);
        Plane planes[kMaxCullingPlaneCount];
        // The first six planes are the box. Planes 6 to 9 face like plane 5 but lie at z = 16 to
        // 19, so they change the plane count without culling anything more.
        for (int i = 0; i < planeCount; ++i)
            planes[i] = i < 6 ? CullingBoxParameters().cullingPlanes[i] : Plane(Vector3f(0, 0, -1), 10.0f + i);
        parameters.SetCullingPlanes(LODParameters(), 0xFFFFFFFFu, planes, planeCount);
        std::vector<int32_t> scalar;
        for (int n = 0; n < 5; ++n)
        {
            bool inside = true;
            for (int p = 0; p < planeCount; ++p)
            {
                const Vector3f& normal = planes[p].normal;
                const Vector3f& e = bounds[n].m_Extent;
                // The box's half size along the plane normal. The box is wholly outside only when
                // its centre lies further than this behind the plane, and equality keeps it.
                const float radius = std::fabs(normal.x) * e.x + std::fabs(normal.y) * e.y + std::fabs(normal.z) * e.z;
                inside = inside && planes[p].GetDistanceToPoint(bounds[n].m_Center) >= -radius;
            }
            if (inside)
                scalar.push_back(n);
        }
        // With fewer planes the box is open and more nodes survive: plane 0 alone keeps all five.
        // The fixed list therefore holds only from six planes on.
        if (planeCount >= 6)
        {
            EXPECT_EQ(scalar, expected);
        }

        CullingTestIndexList filtered(5, {0, 1, 2, 3, 4});
        // Both kernels must give the scalar result in the same order, one by compacting a list in
        // place and the other by filling an empty list from a range.
        CullNodesByPlanes(parameters, bounds, filtered.list);
        EXPECT_EQ(filtered.Indices(), scalar);
        CullingTestIndexList ranged(5);
        CullNodeRangeByPlanes(ranged.list, parameters, nodes, bounds, 0, 5);
        EXPECT_EQ(ranged.Indices(), scalar);
    }
}

TEST(SceneNodeCulling, LayerDistancesBySphereAndPlane)
{
    SceneCullingParameters parameters = CullingBoxParameters();
    parameters.position = Vector3f(0, 0, 0);
    // Layer 1 is limited to 5. The 0 for layer 2 means no limit in spherical mode but is an
    // ordinary plane constant in planar mode.
    parameters.layerFarDistances[1] = 5.0f;
    parameters.layerFarDistances[2] = 0.0f;
    const RendererSceneNode nodes[4] = {MakeCullingNode(1), MakeCullingNode(1), MakeCullingNode(2), MakeCullingNode(1)};
    // Exactly at 5, beyond 5, far on an unlimited layer, centre beyond 5 but box reaching back inside it.
    const AABB bounds[4] = {CullingUnitBoxAt(0, 3, 4), CullingUnitBoxAt(0, 0, 5.01f), CullingUnitBoxAt(0, 0, 9),
                            CullingUnitBoxAt(0, 0, 5.3f)};

    parameters.layerCullMode = kLayerCullSpherical;
    CullingTestIndexList spherical(4, {0, 1, 2, 3});
    // Spherical mode tests the centre alone. Node 0 has 9 + 16 = 25, not above 25, and stays; node
    // 1 has about 25.1 and goes; node 3 has 28.09 and goes although its box reaches back to 4.8.
    CullNodesByLayerDistance(parameters, nodes, bounds, spherical.list);
    EXPECT_EQ(spherical.Indices(), (std::vector<int32_t>{0, 2})) << "only a squared distance above D squared culls";
    CullingTestIndexList sphericalRange(4);
    // The range kernel applies the planes and the layer distance in one pass. All four boxes lie
    // inside the planes, so only the distance decides here.
    CullNodeRangeByPlanes(sphericalRange.list, parameters, nodes, bounds, 0, 4);
    EXPECT_EQ(sphericalRange.Indices(), (std::vector<int32_t>{0, 2}));
    EXPECT_FALSE(IsOutsideSphericalLayerDistance(2, Vector3f(1e6f, 0, 0), parameters));
    EXPECT_TRUE(IsOutsideSphericalLayerDistance(1, Vector3f(0, 0, 5.01f), parameters));

    // Planar: the entry is the constant of a plane facing like plane 5 (normal -z), and 0 is a plane at z = 0.
    parameters.layerCullMode = kLayerCullPlanar;
    CullingTestIndexList planar(4, {0, 1, 2, 3});
    // Planar mode allows for the box size. Node 1 gives 5 - 5.01 = -0.01 and node 3 gives -0.3,
    // both above -0.5, so they stay. Node 2 gives 0 - 9 = -9 and goes.
    CullNodesByLayerDistance(parameters, nodes, bounds, planar.list);
    EXPECT_EQ(planar.Indices(), (std::vector<int32_t>{0, 1, 3}));
    CullingTestIndexList planarRange(4);
    CullNodeRangeByPlanes(planarRange.list, parameters, nodes, bounds, 0, 4);
    EXPECT_EQ(planarRange.Indices(), (std::vector<int32_t>{0, 1, 3}));

    // The limits are still set, so keeping all four nodes shows that this mode ignores them.
    parameters.layerCullMode = kLayerCullNone;
    CullingTestIndexList none(4, {0, 1, 2, 3});
    CullNodesByLayerDistance(parameters, nodes, bounds, none.list);
    EXPECT_EQ(none.Indices(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(SceneNodeCulling, RangeKernelWithoutPlanesOrWithAnUnknownModeLeavesTheOutputAlone)
{
    SceneCullingParameters parameters = CullingBoxParameters();
    const RendererSceneNode nodes[1] = {MakeCullingNode(0)};
    const AABB bounds[1] = {CullingUnitBoxAt(0, 0, 0)};
    parameters.layerCullMode = 7;
    // The node lies inside the box and would pass every plane. The list is already full with a
    // marker that is no node index, so neither an append nor a reset could go unnoticed.
    CullingTestIndexList unknownMode(1, {42});
    CullNodeRangeByPlanes(unknownMode.list, parameters, nodes, bounds, 0, 1);
    EXPECT_EQ(unknownMode.Indices(), (std::vector<int32_t>{42}));

    // Back to a known mode, so that the missing planes are the only reason left for writing
    // nothing.
    parameters.layerCullMode = kLayerCullNone;
    // No planes means no output, not "everything is inside". A caller that wants all nodes cannot
    // get them this way.
    parameters.cullingPlaneCount = 0;
    CullingTestIndexList noPlanes(1, {42});
    CullNodeRangeByPlanes(noPlanes.list, parameters, nodes, bounds, 0, 1);
    EXPECT_EQ(noPlanes.Indices(), (std::vector<int32_t>{42}));
}

TEST(SceneNodeCulling, SplitByOcclusionIndexAppendsTheUnknownNodesInOrder)
{
    RendererSceneNode nodes[5];
    // Even nodes get a static index and odd ones -1, the value of a node that occlusion data does
    // not know.
    for (int i = 0; i < 5; ++i)
        nodes[i].staticIndex = (i % 2 == 0) ? i : -1;
    CullingTestIndexList list(5, {0, 1, 2, 3, 4});
    // Starts with an entry to show that the rejected nodes are added behind what is there. The
    // list needs room for both: here 1 + 2 of 5 slots.
    CullingTestIndexList rejected(5, {9});
    SplitNodesByOcclusionIndex(nodes, list.list, rejected.list);
    EXPECT_EQ(list.Indices(), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(rejected.Indices(), (std::vector<int32_t>{9, 1, 3}));
}

TEST(SceneNodeCulling, ListBoundsCoverTheListedBoxesAndAnEmptyListIsInverted)
{
    const AABB bounds[3] = {CullingUnitBoxAt(0, 0, 0), CullingUnitBoxAt(100, 100, 100),
                            AABB(Vector3f(-2, 1, 3), Vector3f(1, 2, 0.5f))};
    Vector3f low, high;
    CullingTestIndexList list(3, {0, 2});
    // Box 2 spans x -3 to -1, y -1 to 3 and z 2.5 to 3.5, and joining it with box 0 gives the
    // corners below. Box 1 is not listed; counting it would raise every high value to 100.5.
    ComputeNodeListBounds(bounds, list.list, &low, &high);
    EXPECT_EQ(low, Vector3f(-3, -1, -0.5f));
    EXPECT_EQ(high, Vector3f(0.5f, 3, 3.5f));

    CullingTestIndexList empty(0);
    // An inverted box is the neutral start for joining, since any real box replaces both corners.
    // It encloses nothing, so test for an empty list before using the result as a volume.
    ComputeNodeListBounds(bounds, empty.list, &low, &high);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(low, Vector3f(inf, inf, inf));
    EXPECT_EQ(high, Vector3f(-inf, -inf, -inf));
}
TEST(SceneNodeCulling, CullSceneJoinsTheRangesOfEachPartInOrderAndLeavesEmptyPartsEmpty)
{
    // More nodes than the loop runs alone (256); every third is shadows-only, every fifth outside.
    constexpr int kNodeCount = 1000;
    std::vector<RendererSceneNode> nodes(kNodeCount, MakeCullingNode(0));
    std::vector<AABB> bounds(kNodeCount, CullingUnitBoxAt(0, 0, 0));
    std::vector<int32_t> expected;
    // The two reasons overlap at multiples of 15, so 1000 - 334 - 200 + 67 = 533 nodes survive,
    // beginning 1, 2, 4, 7, 8.
    for (int i = 0; i < kNodeCount; ++i)
    {
        if (i % 3 == 0)
            nodes[i].SetCastShadows(3);
        if (i % 5 == 0)
            bounds[i] = CullingUnitBoxAt(0, 0, 50);
        if (i % 3 != 0 && i % 5 != 0)
            expected.push_back(i);
    }
    CullResults results;
    results.parameters = CullingBoxParameters();
    // Part 3 (a camera's own renderers) so the renderer scene's visibility callback reads none of these nodes.
    results.parameters.renderers[3] = {bounds.data(), nodes.data(), kNodeCount};
    // Every part needs a list with room for all its nodes before CullScene runs, since any number
    // of them may survive.
    for (int part = 0; part < kCullingScenePartCount; ++part)
        results.AllocateVisibleList(part, results.parameters.renderers[part].count);
    results.AllocateVisibleList(2, 4);
    results.visible[2].count = 3; // left over from an earlier pass: an empty part ends with an empty list

    CullScene(results.parameters, results);
    // Compares order as well as content: ranges culled separately must be joined by node index,
    // not by which one finished first.
    EXPECT_EQ(std::vector<int32_t>(results.visible[3].indices, results.visible[3].indices + results.visible[3].count), expected);
    for (int part : {0, 1, 2, 4})
        EXPECT_EQ(results.GetVisibleCount(part), 0) << part;
}
} // namespace

// The loop runs a part alone below its first 256 nodes and in chunks of a few microseconds' work far above: the
// survivors come out in node order either way.
TEST(SceneNodeCulling, CullSceneKeepsNodeOrderWithinOneChunkAndAcrossMany)
{
    // One size below the 256-node limit, one just above it and one large enough for many chunks.
    for (const int nodeCount : {100, 257, 100000})
    {
        SCOPED_TRACE(nodeCount);
        std::vector<RendererSceneNode> nodes(nodeCount, MakeCullingNode(0));
        std::vector<AABB> bounds(nodeCount, CullingUnitBoxAt(0, 0, 0));
        std::vector<int32_t> expected;
        for (int i = 0; i < nodeCount; ++i)
        {
            // Every seventh node is outside +x, starting with node 0, so each chunk has gaps to
            // close: of 100 nodes 15 go and 85 stay.
            if (i % 7 == 0)
                bounds[i] = CullingUnitBoxAt(50, 0, 0);
            else
                expected.push_back(i);
        }
        CullResults results;
        results.parameters = CullingBoxParameters();
        results.parameters.renderers[3] = {bounds.data(), nodes.data(), nodeCount};
        // Only part 3 has nodes in this test, so it is the only one given a list.
        results.AllocateVisibleList(3, nodeCount);

        CullScene(results.parameters, results);
        EXPECT_EQ(std::vector<int32_t>(results.visible[3].indices, results.visible[3].indices + results.visible[3].count),
                  expected);
    }
}

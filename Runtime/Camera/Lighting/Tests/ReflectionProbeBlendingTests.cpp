// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lighting/ReflectionProbeBlending.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/Plane.h"

namespace
{
// Builds a probe that already counts as visible, without any component behind it. The extents are
// half sizes, so a box of extents (1, 1, 1) is 2 wide along each axis. The transform stays
// identity wherever the box is, so probes made here differ in place by their box alone.
VisibleProbeRecord MakeVisibleProbe(const Vector3f& center, const Vector3f& extents, int32_t importance, int64_t tableIndex,
                                    int32_t textureID, bool boxProjection = false)
{
    VisibleProbeRecord probe;
    probe.record = ProbeRecord();
    probe.record.importance = importance;
    probe.record.textureID = textureID;
    probe.record.boxProjection = boxProjection;
    probe.record.localToWorld = Matrix4x4f::identity;
    probe.box = AABB(center, extents);
    // This is the number an anchored node names in its anchorProbeIndex; it need not equal the
    // probe's position in the vector.
    probe.tableIndex = tableIndex;
    probe.visible = true;
    return probe;
}

// Makes a node with just the fields these cases need. An anchor index of -1 names no anchor, which
// leaves the choice of probes to the box overlap.
RenderNode MakeReflectionNode(uint32_t usage, const AABB& bounds, int16_t anchorIndex = -1, int16_t anchorImportance = -1)
{
    RenderNode node;
    // The clearing has to come before the assignments below, which it would otherwise erase. The
    // cast to void* keeps compilers from warning about a raw write over a class type.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.renderData.rendererFlags = usage << kRendererFlagReflectionProbeUsageShift;
    node.probeSampleBounds = bounds;
    node.anchorProbeIndex = anchorIndex;
    node.anchorProbeImportance = anchorImportance;
    return node;
}

// The fallback blend the cases pass in. Texture 99 belongs to none of their probes, so a slot that
// shows 99 was filled from here.
ReflectionBlendData MakeDefaultBlend()
{
    ReflectionBlendData data;
    const float infinity = std::numeric_limits<float>::infinity();
    for (ReflectionBlendSlot& slot : data.slots)
    {
        slot.boxCenter = Vector3f(0, 0, 0);
        slot.boxExtents = Vector3f(infinity, infinity, infinity);
        slot.textureID = 99;
        for (float& d : slot.hdrDecode)
            d = 1.0f;
        slot.probePosition = Vector3f(0, 0, 0);
        slot.boxProjection = 0.0f;
    }
    data.blendFactor = 0.0f;
    return data;
}

// The blend of `node` over every probe its list gives.
ReflectionBlendData BlendOver(const std::vector<VisibleProbeRecord>& probes, const RenderNode& node)
{
    ObjectReflectionProbeLists lists;
    BuildObjectReflectionProbeLists(&node, 1, probes.data(), static_cast<int>(probes.size()), lists);
    ReflectionBlendData out;
    // The 0 is the node's position in the array given to the list builder and selects its range in
    // the lists; it must stay 0 while the lists are built from one node.
    GetRendererReflectionBlend(MakeDefaultBlend(), probes.data(), lists, node, 0, out);
    return out;
}
} // namespace

TEST(ReflectionProbeBlendingTest, IntersectionVolumes)
{
    // Spans -1 to 1 on each axis, so its volume is 2 * 2 * 2 = 8.
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The second box spans 0 to 2 in x, so the shared part is 1 * 2 * 2 = 4.
    EXPECT_EQ(ProbeIntersectionVolume(unit, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1))), 4.0f);
    // Both boxes end at x = 1, so the true volume is 0. The result is a tiny positive number
    // instead, which keeps contact apart from the -1 that a gap gives.
    EXPECT_EQ(ProbeIntersectionVolume(unit, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1))), 0.00001f); // touching faces
    EXPECT_EQ(ProbeIntersectionVolume(unit, AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1))), -1.0f);
}

TEST(ReflectionProbeBlendingTest, HalfInsideTheOnlyProbeWithDefaultBlendingGivesHalfAndTheDefaultSecondSlot)
{
    // The box reaches from x = -10 to 0 and the renderer from -1 to 1, so they share 1 * 2 * 2 = 4
    // of the renderer's volume of 8.
    const std::vector<VisibleProbeRecord> probes = {MakeVisibleProbe(Vector3f(-5, 0, 0), Vector3f(5, 5, 5), 1, 0, 7)};
    const ReflectionBlendData out = BlendOver(probes, MakeReflectionNode(2, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
    // The factor is the first slot's weight, 4 / 8; the default reflection in the second slot
    // takes the other half.
    EXPECT_FLOAT_EQ(out.blendFactor, 0.5f);
    EXPECT_EQ(out.slots[0].textureID, 7);
    EXPECT_EQ(out.slots[1].textureID, 99);
    EXPECT_EQ(out.slots[1].boxExtents.x, std::numeric_limits<float>::infinity());

    // Blend probes without the default: a lone probe gets the whole weight.
    EXPECT_EQ(BlendOver(probes, MakeReflectionNode(1, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))).blendFactor, 1.0f);
    // No probe usage: the default data.
    EXPECT_EQ(BlendOver(probes, MakeReflectionNode(0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))).slots[0].textureID, 99);
}

TEST(ReflectionProbeBlendingTest, NestedBoxesOfEqualImportanceGiveTheInnerProbesShare)
{
    // The renderer (volume 8) lies a quarter in the inner box and wholly in the outer one: the outer overlap is
    // larger, so the outer probe sorts first and keeps what the inner probe's share (2 / 8) leaves.
    const std::vector<VisibleProbeRecord> probes = {
        MakeVisibleProbe(Vector3f(0, 0, 0), Vector3f(10, 10, 10), 1, 0, 1),
        MakeVisibleProbe(Vector3f(-2.5f, 0, 0), Vector3f(2, 2, 2), 1, 1, 2),
    };
    // The inner box spans x from -4.5 to -0.5 and the renderer starts at -1, so they share 0.5 * 2
    // * 2 = 2. The outer box shares all 8.
    const ReflectionBlendData out = BlendOver(probes, MakeReflectionNode(1, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_EQ(out.slots[0].textureID, 1);
    EXPECT_EQ(out.slots[1].textureID, 2);
    EXPECT_FLOAT_EQ(out.blendFactor, 1.0f - 2.0f / 8.0f);

    // Wholly inside both, the inner box's centre nearer: the inner probe goes first with its share, all of it.
    const std::vector<VisibleProbeRecord> nested = {
        MakeVisibleProbe(Vector3f(3, 0, 0), Vector3f(10, 10, 10), 1, 0, 1),
        MakeVisibleProbe(Vector3f(0.5f, 0, 0), Vector3f(2, 2, 2), 1, 1, 2),
    };
    // Both boxes now hold the whole renderer and share 8 with it, so the weights tie and the
    // distance decides: 0.5 to the inner centre against 3 to the outer one.
    const ReflectionBlendData inner = BlendOver(nested, MakeReflectionNode(1, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_EQ(inner.slots[0].textureID, 2);
    EXPECT_FLOAT_EQ(inner.blendFactor, 1.0f);

    // A higher importance goes first whatever the weights.
    std::vector<VisibleProbeRecord> important = probes;
    // The change is made on a copy, with the boxes and so the overlaps of the first case
    // unchanged.
    important[1].record.importance = 3;
    const ReflectionBlendData first = BlendOver(important, MakeReflectionNode(1, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_EQ(first.slots[0].textureID, 2);
    // The inner probe leads with its own share of 2 / 8, where the first case gave the leading
    // outer probe the remaining 6 / 8.
    EXPECT_FLOAT_EQ(first.blendFactor, 2.0f / 8.0f);
}

TEST(ReflectionProbeBlendingTest, WeightsWithinTheThresholdAreOrderedByTheNearerCentre)
{
    // Overlaps 1.0 and 1.003 (squared difference 9e-6): the farther box is heavier but the nearer one goes first.
    const std::vector<VisibleProbeRecord> probes = {
        MakeVisibleProbe(Vector3f(1.5015f, 0, 0), Vector3f(1.0015f, 0.5f, 0.5f), 1, 0, 1),
        MakeVisibleProbe(Vector3f(-1.0f, 0, 0), Vector3f(1.0f, 0.5f, 0.5f), 1, 1, 2),
    };
    const Vector3f center(0, 0, 0);
    // The weights are written in by hand; the probes supply the centres, 1.5015 and 1.0 away from
    // the origin.
    const ReflectionProbeCandidate far{0, 1.003f, 1}, near{1, 1.0f, 1};
    EXPECT_TRUE(ReflectionProbeCandidateLess(center, probes.data(), near, far));
    // Swapping the arguments must turn the answer round, as a strict ordering requires.
    EXPECT_FALSE(ReflectionProbeCandidateLess(center, probes.data(), far, near));
    // Here the weights differ by 0.01, squared 1e-4, against 9e-6 above. That is beyond the
    // threshold, so the heavier candidate wins although it is farther away.
    const ReflectionProbeCandidate heavy{0, 1.01f, 1};
    EXPECT_TRUE(ReflectionProbeCandidateLess(center, probes.data(), heavy, near));
}

TEST(ReflectionProbeBlendingTest, AnObjectTouchingOnlyABoxFaceGetsTheProbe)
{
    // The box starts at x = 1, exactly where the renderer's bounds end.
    const std::vector<VisibleProbeRecord> probes = {MakeVisibleProbe(Vector3f(2, 0, 0), Vector3f(1, 1, 1), 1, 0, 5)};
    const RenderNode node = MakeReflectionNode(1, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    ObjectReflectionProbeLists lists;
    BuildObjectReflectionProbeLists(&node, 1, probes.data(), 1, lists);
    // The offsets hold one entry more than there are nodes: node i owns the indices from
    // offsets[i] up to, but not including, offsets[i + 1]. Here node 0 owns one.
    EXPECT_EQ(std::vector<int32_t>(lists.offsets.begin(), lists.offsets.end()), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(BlendOver(probes, node).slots[0].textureID, 5);
}

TEST(ReflectionProbeBlendingTest, AnAnchorProbeIsUsedAloneAndAMissingOneFallsBackToTheOverlapTest)
{
    // Table indices 4 and 9 differ from the positions 0 and 1, so a lookup that mixed the two up
    // would fail.
    const std::vector<VisibleProbeRecord> probes = {
        MakeVisibleProbe(Vector3f(0, 0, 0), Vector3f(5, 5, 5), 1, 4, 1),
        MakeVisibleProbe(Vector3f(50, 0, 0), Vector3f(1, 1, 1), 0, 9, 2),
    };
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Anchor 9 names the probe 50 units away, which the renderer does not touch. The overlap test
    // would have chosen texture 1.
    const ReflectionBlendData anchored = BlendOver(probes, MakeReflectionNode(2, bounds, 9, 0));
    EXPECT_EQ(anchored.slots[0].textureID, 2);
    // The anchor takes the full weight even with usage 2, which otherwise leaves a share to the
    // default.
    EXPECT_EQ(anchored.blendFactor, 1.0f);
    EXPECT_EQ(anchored.slots[1].textureID, 99);

    // The anchor names a probe the camera does not list: the boxes decide.
    const ReflectionBlendData fallback = BlendOver(probes, MakeReflectionNode(2, bounds, 7, 0));
    EXPECT_EQ(fallback.slots[0].textureID, 1);
    // The renderer lies wholly inside the first probe's box, so 8 / 8 leaves nothing for the
    // default.
    EXPECT_FLOAT_EQ(fallback.blendFactor, 1.0f);
}

TEST(ReflectionProbeBlendingTest, ABoxProjectedProbeGrowsToContainTheObject)
{
    const std::vector<VisibleProbeRecord> probes = {MakeVisibleProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1, 0, 3, true)};
    // The renderer reaches from x = 0.5 to 2.5, past the probe's box, which ends at 1.
    const ReflectionBlendData out = BlendOver(probes, MakeReflectionNode(1, AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_EQ(out.slots[0].boxProjection, 1.0f);
    // The union in x runs from -1 to 2.5: centre 0.75, half size 1.75. In y and z the box already
    // holds the renderer and does not change.
    EXPECT_EQ(out.slots[0].boxCenter, Vector3f(0.75f, 0, 0));
    EXPECT_EQ(out.slots[0].boxExtents, Vector3f(1.75f, 1, 1));
}

TEST(ReflectionProbeBlendingTest, ObjectsWithoutProbeUsageKeepAnEmptyRange)
{
    const std::vector<VisibleProbeRecord> probes = {MakeVisibleProbe(Vector3f(0, 0, 0), Vector3f(5, 5, 5), 1, 0, 1)};
    const RenderNode nodes[3] = {MakeReflectionNode(1, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))),
                                 MakeReflectionNode(0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))),
                                 MakeReflectionNode(3, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))};
    ObjectReflectionProbeLists lists;
    BuildObjectReflectionProbeLists(nodes, 3, probes.data(), 1, lists);
    // Node 1 has usage 0, so its range starts and ends at 1. The empty range keeps the offsets of
    // the nodes after it in step.
    EXPECT_EQ(std::vector<int32_t>(lists.offsets.begin(), lists.offsets.end()), (std::vector<int32_t>{0, 1, 1, 2}));
    EXPECT_EQ(std::vector<int32_t>(lists.indices.begin(), lists.indices.end()), (std::vector<int32_t>{0, 0}));
}

TEST(ReflectionProbeBlendingTest, FrustumTestOfProbeBoxes)
{
    const Plane planes[1] = {Plane(Vector3f(1, 0, 0), 0.0f)}; // x >= 0 is inside
    ProbeRecord record;
    record.localToWorld = Matrix4x4f::identity;
    struct Case
    {
        Vector3f center;
        bool visible;
    };
    // With half size 1 the boxes span 4 to 6, -6 to -4, -1.5 to 0.5 and -2 to 0 in x. Being partly
    // inside, or just reaching the plane, is enough to be visible.
    const Case cases[] = {{Vector3f(5, 0, 0), true},
                          {Vector3f(-5, 0, 0), false},
                          {Vector3f(-0.5f, 0, 0), true},
                          {Vector3f(-1.0f, 0, 0), true}}; // touching the plane
    for (const Case& c : cases)
    {
        // Adds the centre's x to any failure message, since the cases share one expectation.
        SCOPED_TRACE(c.center.x);
        EXPECT_EQ(IsReflectionProbeBoxVisible(planes, 1, record, AABB(c.center, Vector3f(1, 1, 1))), c.visible);
    }
    // No planes: everything passes.
    EXPECT_TRUE(IsReflectionProbeBoxVisible(planes, 0, record, AABB(Vector3f(-5, 0, 0), Vector3f(1, 1, 1))));
}

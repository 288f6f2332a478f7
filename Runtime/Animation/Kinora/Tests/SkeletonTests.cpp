// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// A chain root <- 1 <- 2 (each node's parent is the previous one).
struct SkeletonChain
{
    // Counts allocations and frees so that the destructor can compare them. It has to outlive the
    // skeleton and both poses, which were taken from it.
    CountingAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    // The index is made signed before 1 is subtracted, so node 0 gets -1, meaning no parent,
    // instead of a huge unsigned number. Every parent comes before its child, as in the chain for
    // three nodes: -1, 0, 1.
    explicit SkeletonChain(uint32_t nodeCount)
    {
        skeleton = AllocSkeleton(nodeCount, 0, allocator);
        for (uint32_t i = 0; i < nodeCount; ++i)
            skeleton->m_Node[i].m_ParentId = static_cast<int32_t>(i) - 1;
        local = AllocSkeletonPose(*skeleton, allocator);
        global = AllocSkeletonPose(*skeleton, allocator);
    }
    // Every test that uses the chain also checks here that each allocation made through its
    // allocator was freed.
    ~SkeletonChain()
    {
        FreeSkeletonPose(global, allocator);
        FreeSkeletonPose(local, allocator);
        FreeSkeleton(skeleton, allocator);
        EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);
    }
};

TEST(Skeleton, AllocatorsWriteTheDocumentedDefaults)
{
    CountingAllocator allocator;
    // With no nodes and no axes the three arrays stay null instead of becoming zero-length
    // allocations, so code that reads them has to look at the count first.
    Skeleton* empty = AllocSkeleton(0, 0, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(allocator.m_Allocations, 1); // the record only
    EXPECT_TRUE(empty->m_Node.IsNull());
    EXPECT_TRUE(empty->m_ID.IsNull());
    EXPECT_TRUE(empty->m_AxesArray.IsNull());
    FreeSkeleton(empty, allocator);

    Skeleton* skeleton = AllocSkeleton(2, 1, allocator);
    // A parent or axes index of -1 means none. Zero would wrongly point to the first node or the
    // first axes record.
    EXPECT_EQ(skeleton->m_Node[1].m_ParentId, -1);
    EXPECT_EQ(skeleton->m_Node[1].m_AxesId, -1);
    EXPECT_EQ(skeleton->m_ID[1], 0u);
    const Axes& axes = skeleton->m_AxesArray[0];
    EXPECT_EQ(axes.m_Type, 3u);
    EXPECT_EQ(axes.m_Length, 1.0f);
    // The default minimum lies above the default maximum, so these limits differ from any ordinary
    // range and from a zeroed record.
    EXPECT_EQ(axes.m_Limit.m_Min, float4(1, 1, 1, 1));
    EXPECT_EQ(axes.m_Limit.m_Max, float4(-1, -1, -1, -1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&axes) % 16, 0u);
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
    EXPECT_EQ(pose->m_X[1], xform());
    FreeSkeletonPose(pose, allocator);
    FreeSkeleton(skeleton, allocator);
    // Freeing a null pose is allowed, and the balance check after it shows that no extra free is
    // counted.
    FreeSkeletonPose(nullptr, allocator);
    EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);

    RefusingAllocator refusing;
    // When memory is refused the caller gets null, so the result needs a test before use.
    EXPECT_EQ(AllocSkeleton(3, 1, refusing), nullptr);
}

TEST(Skeleton, ASingleNodeGoesToGlobalUnchanged)
{
    // The only node has no parent to multiply with, so its transform is copied and the comparison
    // can be exact.
    SkeletonChain chain(1);
    chain.local->m_X[0] = {float4(1, 2, 3, 0), YawRotation(0.5f), float4(2, 2, 2, 1)};
    SkeletonPoseToGlobal(*chain.skeleton, *chain.local, *chain.global);
    EXPECT_EQ(chain.global->m_X[0], chain.local->m_X[0]);
}

TEST(Skeleton, GlobalAndLocalChainsInvertEachOther)
{
    SkeletonChain chain(3);
    chain.local->m_X[0] = {float4(1, 0, 0, 0), YawRotation(1.0f), float4(1, 1, 1, 1)};
    // The x scale of 2 sits on a node that has a child, so node 2's position depends on scaling by
    // the parent as well as on rotation.
    chain.local->m_X[1] = {float4(0, 2, 0, 0), YawRotation(-0.25f), float4(2, 1, 1, 1)};
    chain.local->m_X[2] = {float4(0, 0, 3, 0), YawRotation(0.5f), float4(1, 1, 1, 1)};
    SkeletonPoseToGlobal(*chain.skeleton, *chain.local, *chain.global);
    // Node 2's global: parent's global * local, the parent's translation scaled and rotated.
    const xform expected = XformMul(XformMul(chain.local->m_X[0], chain.local->m_X[1]), chain.local->m_X[2]);
    EXPECT_TRUE(Near(chain.global->m_X[2], expected));

    CountingAllocator allocator;
    SkeletonPose* back = AllocSkeletonPose(*chain.skeleton, allocator);
    // The last two arguments are the deepest node and the topmost one, so this call converts nodes
    // 2, 1 and 0. Writing to a separate pose keeps the original local pose for the comparison,
    // which is looser because both directions round.
    SkeletonPoseToLocalChain(*chain.skeleton, *chain.global, *back, 2, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(back->m_X[i], chain.local->m_X[i], 1e-4f)) << i;
    FreeSkeletonPose(back, allocator);
}

TEST(Skeleton, AZeroParentScaleGivesZeroNotInfinityInTheLocalChain)
{
    SkeletonChain chain(2);
    // Going to local divides by the parent's scale, and 1 / 0 in x would be infinite. The
    // reciprocal is taken as 0 there, so 5 and 3 in x become 0, while y and z are divided by 1 and
    // stay.
    chain.global->m_X[0].s = float4(0, 1, 1, 1);
    chain.global->m_X[1].t = float4(5, 6, 7, 0);
    chain.global->m_X[1].s = float4(3, 3, 3, 1);
    // Start and end are both node 1, so only the child is converted and the root's local transform
    // is not written.
    SkeletonPoseToLocalChain(*chain.skeleton, *chain.global, *chain.local, 1, 1);
    EXPECT_EQ(chain.local->m_X[1].t, float4(0, 6, 7, 0));
    EXPECT_EQ(chain.local->m_X[1].s, float4(0, 3, 3, 1));
}

TEST(Skeleton, MirroredParentScaleFlipsTheChildRotationBeforeTheProduct)
{
    SkeletonChain chain(2);
    const float4 parentQ = YawRotation(0.3f);
    // The child turns about all three axes, so a wrong sign on any one component changes the
    // product.
    const float4 childQ = NormalizeQuat(float4(0.1f, 0.2f, 0.3f, 0.9f));
    chain.local->m_X[0].q = parentQ;
    chain.local->m_X[1].q = childQ;
    // With the parent's default scale there is no mirroring, and the result is the plain product
    // of parent and child.
    EXPECT_TRUE(Near(GlobalRotationWithMirroring(*chain.skeleton, *chain.local, 1), QuatMul(parentQ, childQ)));
    chain.local->m_X[0].s = float4(-1, 1, 1, 1);
    // Mirroring along x keeps a turn about x and reverses turns about y and z. In the quaternion
    // that means y and z change sign while x and w stay, and this happens before the parent's
    // rotation is applied.
    const float4 flipped(childQ.x, -childQ.y, -childQ.z, childQ.w);
    EXPECT_TRUE(Near(GlobalRotationWithMirroring(*chain.skeleton, *chain.local, 1), QuatMul(parentQ, flipped)));
}

TEST(Skeleton, RotationChainsTouchOnlyRotations)
{
    SkeletonChain chain(2);
    chain.local->m_X[0].q = YawRotation(0.4f);
    // Translation 9 and scale 4 are marks: if the rotation functions copied whole transforms, the
    // 9 would show up in the global pose.
    chain.local->m_X[1] = {float4(9, 9, 9, 0), YawRotation(0.2f), float4(4, 4, 4, 4)};
    RotationsToGlobalChain(*chain.skeleton, *chain.local, *chain.global, 1, 0);
    // Both turns are about the same axis, so the angles add: 0.4 + 0.2 = 0.6. The way back takes
    // the parent's 0.4 off again.
    EXPECT_TRUE(Near(chain.global->m_X[1].q, YawRotation(0.6f)));
    EXPECT_EQ(chain.global->m_X[1].t, float4());
    RotationsToLocalChain(*chain.skeleton, *chain.global, *chain.local, 1, 1);
    EXPECT_TRUE(Near(chain.local->m_X[1].q, YawRotation(0.2f)));
}

TEST(Skeleton, NodeMapsFindPathHashesAndInvertWithHolesAndLaterWins)
{
    CountingAllocator allocator;
    Skeleton* from = AllocSkeleton(3, 0, allocator);
    Skeleton* to = AllocSkeleton(4, 0, allocator);
    const uint32_t fromIds[] = {10, 20, 30};
    const uint32_t toIds[] = {30, 99, 10, 20};
    for (int i = 0; i < 3; ++i)
        from->m_ID[i] = fromIds[i];
    for (int i = 0; i < 4; ++i)
        to->m_ID[i] = toIds[i];
    // One entry for each node of the source skeleton, holding the index in the target skeleton
    // that has the same id. Id 10 is at target index 2, 20 at 3 and 30 at 0, while 99 belongs to
    // no source node.
    int32_t map[3];
    BuildNodeMapByPathHash(map, *from, *to);
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1], 3);
    EXPECT_EQ(map[2], 0);
    EXPECT_EQ(NodeIndexOfPathHash(*to, 77), -1);

    // Source nodes 0 and 1 both claim target 2, and source node 2 has no target. The inverse has
    // one entry per target node, so the three targets that nobody claims must be filled with -1.
    const int32_t duplicates[] = {2, 2, -1};
    int32_t inverse[4];
    InvertNodeMap(inverse, duplicates, *from, *to);
    EXPECT_EQ(inverse[0], -1);
    EXPECT_EQ(inverse[1], -1);
    EXPECT_EQ(inverse[2], 1); // node 1 came later than node 0
    EXPECT_EQ(inverse[3], -1);
    FreeSkeleton(to, allocator);
    FreeSkeleton(from, allocator);
}

TEST(Skeleton, PosePrefixCopyAndScatter)
{
    CountingAllocator allocator;
    Skeleton* three = AllocSkeleton(3, 0, allocator);
    Skeleton* five = AllocSkeleton(5, 0, allocator);
    SkeletonPose* small = AllocSkeletonPose(*three, allocator);
    SkeletonPose* large = AllocSkeletonPose(*five, allocator);
    for (int i = 0; i < 3; ++i)
        small->m_X[i].t = float4(static_cast<float>(i + 1), 0, 0, 0);
    // The smaller pose fills the first three nodes of the larger one, and nodes 3 and 4 keep what
    // they held, here the default transform.
    CopySkeletonPosePrefix(*small, *large);
    EXPECT_EQ(large->m_X[2].t.x, 3.0f);
    EXPECT_EQ(large->m_X[3], xform());

    // Entry i says where source node i goes, and -1 skips it. Node 0, with x = 1, goes to 4 and
    // node 2, with x = 3, goes to 3, so this also overwrites a node the prefix copy had left
    // alone.
    const int32_t map[] = {4, -1, 3};
    ScatterSkeletonPose(*small, *large, 3, map);
    EXPECT_EQ(large->m_X[4].t.x, 1.0f);
    EXPECT_EQ(large->m_X[3].t.x, 3.0f);
    FreeSkeletonPose(large, allocator);
    FreeSkeletonPose(small, allocator);
    FreeSkeleton(five, allocator);
    FreeSkeleton(three, allocator);
}

TEST(Skeleton, AffinePosesMatchTheTransformProduct)
{
    SkeletonChain chain(2);
    CountingAllocator allocator;
    AffinePose* local = AllocAffinePose(*chain.skeleton, allocator);
    AffinePose* global = AllocAffinePose(*chain.skeleton, allocator);
    EXPECT_EQ(local->m_X[1].m_Columns[3], float4());
    chain.local->m_X[0] = {float4(1, 2, 3, 0), YawRotation(0.7f), float4(2, 2, 2, 1)};
    chain.local->m_X[1] = {float4(0, 1, 0, 0), YawRotation(0.1f), float4(1, 1, 1, 1)};
    SkeletonPoseToAffine(*chain.local, *local);
    AffinePoseToGlobal(*chain.skeleton, *local, *global);
    SkeletonPoseToGlobal(*chain.skeleton, *chain.local, *chain.global);
    // The last column holds the translation, so matrices and transforms must agree on where node 1
    // ends up. Its offset (0, 1, 0) is doubled by the parent's scale and unchanged by a yaw, then
    // added to (1, 2, 3), which gives (1, 4, 3).
    EXPECT_TRUE(Near(global->m_X[1].m_Columns[3], chain.global->m_X[1].t));
    FreeAffinePose(global, allocator);
    FreeAffinePose(local, allocator);
}
} // namespace
} // namespace KinoraTests

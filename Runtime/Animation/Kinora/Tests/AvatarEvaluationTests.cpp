// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace
{
using namespace kinora;

// Exercises the evaluation side of an avatar: building its constant, allocating the result,
// scratch and frame records sized from it, and moving poses and root motion through value arrays.
// A built constant refers to the skeletons, poses and human passed in without owning them. Tests
// therefore free the records first, then the constant, and the inputs last, with the fixture's
// skeletons left to TearDown. The heap allocator needs each object to be released explicitly.
class AvatarEvaluationTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Runs after the test body, when the constants that refer to these skeletons have been
        // freed. A test that made neither skeleton passes null here.
        FreeSkeleton(m_Skeleton, m_Allocator);
        FreeSkeleton(m_HumanSkeleton, m_Allocator);
    }
    /// Three nodes with IDs 10, 20, 30.
    Skeleton* AvatarSkeleton()
    {
        // Call this once in a test: the member holds a single skeleton, and TearDown frees just
        // the one it finds there.
        m_Skeleton = AllocSkeleton(3, 0, m_Allocator);
        for (uint32_t i = 0; i < 3; ++i)
            m_Skeleton->m_ID[i] = 10 * (i + 1);
        return m_Skeleton;
    }

    memory::HeapAllocator m_Allocator{kMemAnimation};
    Skeleton* m_Skeleton = nullptr;
    Skeleton* m_HumanSkeleton = nullptr;
};

// With all inputs null the constant is still allocated, and so are the result, scratch and frame
// records, but without any poses. Callers can therefore handle an animator without an avatar in
// the same way and test single pointers.
TEST_F(AvatarEvaluationTest, AGenericAnimatorsConstantHasNothingButItsRecord)
{
    AvatarConstant* constant = BuildAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), m_Allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_TRUE(constant->m_AvatarSkeleton.IsNull());
    EXPECT_TRUE(constant->m_AvatarSkeletonPose.IsNull());
    EXPECT_TRUE(constant->m_Human.IsNull());
    EXPECT_TRUE(constant->m_RootMotionSkeleton.IsNull());
    EXPECT_EQ(constant->m_RootMotionBoneIndex, -1);
    EXPECT_EQ(constant->m_HumanSkeletonIndexCount, 0u);
    EXPECT_EQ(constant->m_HumanSkeletonReverseIndexCount, 0u);
    EXPECT_EQ(constant->m_RootMotionSkeletonIndexCount, 0u);

    AvatarResult* result = AllocAvatarResult(*constant, true, m_Allocator);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->m_LocalPose, nullptr);
    EXPECT_EQ(result->m_HumanPoses[0], nullptr);
    AvatarScratch* scratch = AllocAvatarScratch(*constant, m_Allocator);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->m_HumanPoses[0], nullptr);
    AvatarFrameParams* params = AllocAvatarFrameParams(*constant, m_Allocator);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->m_AnimatorInteger, -1);
    EXPECT_EQ(params->m_PivotCorrectionScale, 1.0f);
    // The frame parameters are one plain block, so the allocator releases them directly. The
    // scratch and the result may hold poses and have their own free functions.
    m_Allocator.Deallocate(params);
    FreeAvatarScratch(scratch, m_Allocator);
    FreeAvatarResult(result, m_Allocator);
    FreeBuiltAvatarConstant(constant, m_Allocator);
}

// The forward array has one entry for each human node and the reverse array one for each avatar
// node. Both are found by comparing IDs, not positions.
TEST_F(AvatarEvaluationTest, TheHumanIndexArraysMatchNodesByID)
{
    Skeleton* skeleton = AvatarSkeleton();
    m_HumanSkeleton = AllocSkeleton(2, 0, m_Allocator);
    // ID 30 belongs to avatar node 2, so human node 0 maps to 2 and, in reverse, avatar node 2
    // maps to 0. ID 99 occurs nowhere in the avatar and gives -1.
    m_HumanSkeleton->m_ID[0] = 30;
    m_HumanSkeleton->m_ID[1] = 99;
    Human human;
    human.m_Skeleton.Set(m_HumanSkeleton);
    AvatarConstant* constant = BuildAvatarConstant(skeleton, nullptr, nullptr, &human, nullptr, -1, XformIdentity(), m_Allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_HumanSkeletonIndexCount, 2u);
    EXPECT_EQ(constant->m_HumanSkeletonIndexArray[0], 2);
    EXPECT_EQ(constant->m_HumanSkeletonIndexArray[1], -1);
    ASSERT_EQ(constant->m_HumanSkeletonReverseIndexCount, 3u);
    EXPECT_EQ(constant->m_HumanSkeletonReverseIndexArray[0], -1);
    EXPECT_EQ(constant->m_HumanSkeletonReverseIndexArray[2], 0);

    // Without the local-pose-only flag a skeleton gets both poses; a human gets its three human poses.
    AvatarResult* result = AllocAvatarResult(*constant, false, m_Allocator);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result->m_LocalPose, nullptr);
    EXPECT_NE(result->m_GlobalPose, nullptr);
    EXPECT_NE(result->m_HumanPoses[2], nullptr);
    // Binding adds the root-motion output to an existing result. Unbinding releases it and resets
    // the pointer, and is done before the result itself is freed.
    ASSERT_TRUE(BindAvatarResult(*result, nullptr, true, m_Allocator));
    EXPECT_NE(result->m_RootMotion, nullptr);
    UnbindAvatarResult(*result, m_Allocator);
    EXPECT_EQ(result->m_RootMotion, nullptr);
    FreeAvatarResult(result, m_Allocator);
    FreeBuiltAvatarConstant(constant, m_Allocator);
}

// Covers the choice of poses from the second argument and the presence of a human. With true, a
// humanoid keeps a local pose and a generic avatar none; with false, a skeleton gets both a local
// and a global pose.
TEST_F(AvatarEvaluationTest, AnAnimatorWritingItsTransformsKeepsALocalPoseForAHumanOnly)
{
    Skeleton* skeleton = AvatarSkeleton();
    m_HumanSkeleton = AllocSkeleton(2, 0, m_Allocator);
    // The human lives on the stack and the constant points to it, so it must outlive the humanoid
    // constant.
    Human human;
    human.m_Skeleton.Set(m_HumanSkeleton);
    AvatarConstant* humanoid = BuildAvatarConstant(skeleton, nullptr, nullptr, &human, nullptr, -1, XformIdentity(), m_Allocator);
    AvatarConstant* generic = BuildAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), m_Allocator);
    ASSERT_NE(humanoid, nullptr);
    ASSERT_NE(generic, nullptr);

    AvatarResult* local = AllocAvatarResult(*humanoid, true, m_Allocator);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->m_LocalPose, nullptr);
    EXPECT_EQ(local->m_GlobalPose, nullptr);
    EXPECT_NE(local->m_HumanPoses[0], nullptr);
    AvatarResult* none = AllocAvatarResult(*generic, true, m_Allocator);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_LocalPose, nullptr);
    EXPECT_EQ(none->m_HumanPoses[0], nullptr);
    // Without the flag a generic skeleton has both poses, the global one at the identity.
    AvatarResult* both = AllocAvatarResult(*generic, false, m_Allocator);
    ASSERT_NE(both, nullptr);
    ASSERT_NE(both->m_GlobalPose, nullptr);
    ASSERT_EQ(both->m_GlobalPose->m_Count, 3u);
    const AffineX& last = both->m_GlobalPose->m_X[2];
    // Three unit axes and a zero translation: a freshly allocated global pose starts at the
    // identity.
    EXPECT_EQ(last.m_Columns[0], float4(1, 0, 0, 0));
    EXPECT_EQ(last.m_Columns[1], float4(0, 1, 0, 0));
    EXPECT_EQ(last.m_Columns[2], float4(0, 0, 1, 0));
    EXPECT_EQ(last.m_Columns[3].x, 0.0f);
    EXPECT_EQ(both->m_HumanPoses[2], nullptr);

    // The scratch poses: only for a human with skeleton nodes.
    AvatarScratch* humanScratch = AllocAvatarScratch(*humanoid, m_Allocator);
    AvatarScratch* genericScratch = AllocAvatarScratch(*generic, m_Allocator);
    ASSERT_NE(humanScratch, nullptr);
    ASSERT_NE(genericScratch, nullptr);
    EXPECT_NE(humanScratch->m_HumanPoses[2], nullptr);
    // Scratch poses follow the human skeleton with its 2 nodes, not the avatar with its 3.
    EXPECT_EQ(humanScratch->m_HumanPoses[2]->m_Count, 2u);
    EXPECT_EQ(genericScratch->m_HumanPoses[0], nullptr);
    EXPECT_FALSE(humanScratch->m_SolvePose || humanScratch->m_ComputeHints || humanScratch->m_WritePose);

    FreeAvatarScratch(humanScratch, m_Allocator);
    FreeAvatarScratch(genericScratch, m_Allocator);
    for (AvatarResult* result : {local, none, both})
        FreeAvatarResult(result, m_Allocator);
    FreeBuiltAvatarConstant(humanoid, m_Allocator);
    FreeBuiltAvatarConstant(generic, m_Allocator);
}

// A chain root -> "Pelvis" (rest: up 1, turned 90 degrees about z) -> the root-motion bone; the clip animates both
// positions. The bone's global transform, re-expressed against the motion at x = 3 and the pelvis at rest, becomes its
// local values; the pelvis takes its rest values.
TEST_F(AvatarEvaluationTest, TheRootMotionBoneIsExpressedAgainstTheMotionAndTheChainAtRest)
{
    Skeleton* skeleton = AvatarSkeleton();
    // Parents -1, 0 and 1 form the chain. The second skeleton below repeats the IDs and parents,
    // because the constant takes the root-motion chain as a skeleton of its own.
    for (uint32_t i = 0; i < 3; ++i)
        skeleton->m_Node[i] = {static_cast<int32_t>(i) - 1, -1};
    Skeleton* chain = AllocSkeleton(3, 0, m_Allocator);
    for (uint32_t i = 0; i < 3; ++i)
    {
        chain->m_ID[i] = skeleton->m_ID[i];
        chain->m_Node[i] = skeleton->m_Node[i];
    }
    SkeletonPose* rest = AllocSkeletonPose(*skeleton, m_Allocator);
    // The sine and cosine of 45 degrees, half of the 90-degree turn. This rotation takes (1, 0, 0)
    // to (0, 1, 0).
    const float half = 0.70710678f;
    rest->m_X[1].t = float4(0, 1, 0, 0);
    rest->m_X[1].q = float4(0, 0, half, half);
    // The bone's own rest position must not reach the result: its local z is expected to be 0 at
    // the end, not 5.
    rest->m_X[2].t = float4(0, 0, 5, 0);
    AvatarConstant* constant = BuildAvatarConstant(skeleton, rest, nullptr, nullptr, chain, 2, XformIdentity(), m_Allocator);
    ASSERT_NE(constant, nullptr);
    ValueArrayConstant* layout = AllocValueConstantOfType(kKindPosition, 2, m_Allocator);
    ValueArray* values = AllocValueArray(layout, m_Allocator);
    // The first number of each binding is the position index, and -1 means unbound. The root has
    // no values, the pelvis uses position 0 and the bone position 1. Rotations are unbound, so the
    // pelvis keeps its resting turn.
    const SkeletonNodeBinding bindings[3] = {{-1, -1, -1}, {0, -1, -1}, {1, -1, -1}};
    values->m_PositionValues[0] = float4(0, 2, 0, 0);
    values->m_PositionValues[1] = float4(1, 0, 0, 0);
    xform motion = XformIdentity();
    motion.t = float4(3, 0, 0, 0);

    // The bone lies at pelvis (0, 2, 0) + turn(1, 0, 0) = (0, 3, 0); the resting pelvis under the motion at (3, 1, 0)
    // with the same turn, so the bone's local position is unturn(-3, 2, 0) = (2, 3, 0).
    EvaluateRootMotionChain(*constant, bindings, motion, *values, m_Allocator);
    // The pelvis value goes from the animated 2 back to its resting 1. The bone value is computed
    // to make up for this, so the bone keeps its global place.
    EXPECT_NEAR(values->m_PositionValues[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(values->m_PositionValues[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(values->m_PositionValues[1].x, 2.0f, 1e-6f);
    EXPECT_NEAR(values->m_PositionValues[1].y, 3.0f, 1e-6f);
    EXPECT_NEAR(values->m_PositionValues[1].z, 0.0f, 1e-6f);

    // Without bindings nothing is read or written.
    values->m_PositionValues[1] = float4(9, 9, 9, 0);
    EvaluateRootMotionChain(*constant, nullptr, motion, *values, m_Allocator);
    EXPECT_EQ(values->m_PositionValues[1].x, 9.0f);

    FreeValueArray(values, m_Allocator);
    FreeValueConstantArray(layout, m_Allocator);
    // The constant goes before the rest pose and the chain, which it still points to.
    FreeBuiltAvatarConstant(constant, m_Allocator);
    FreeSkeletonPose(rest, m_Allocator);
    FreeSkeleton(chain, m_Allocator);
}

// The two directions differ at the root: reading values into a pose can start from a later node,
// while writing a pose back begins at node 0.
TEST_F(AvatarEvaluationTest, PosesGoToValuesAndBackThroughTheNodeBindings)
{
    Skeleton* skeleton = AvatarSkeleton();
    ValueArrayConstant* layout = AllocValueConstantOfType(kKindPosition, 2, m_Allocator);
    ValueArray* values = AllocValueArray(layout, m_Allocator);
    SkeletonPose* defaults = AllocSkeletonPose(*skeleton, m_Allocator);
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, m_Allocator);
    // Defaults of 100, 101 and 102 cannot be confused with the animated values 1 and 2, so each
    // result shows which source it came from.
    for (uint32_t i = 0; i < 3; ++i)
        defaults->m_X[i].t = float4(100.0f + i, 0, 0, 0);
    const SkeletonNodeBinding bindings[3] = {{0, -1, -1}, {1, -1, -1}, {-1, -1, -1}};
    values->m_PositionValues[0] = float4(1, 0, 0, 0);
    values->m_PositionValues[1] = float4(2, 0, 0, 0);

    // The last argument is the first node to fill. With 1, the root keeps the 0 it was allocated
    // with and takes neither the value 1 nor the default 100. Node 1 reads value 2, and unbound
    // node 2 falls back to 102.
    PoseFromValues(*skeleton, *defaults, *values, bindings, *pose, nullptr, 1);
    EXPECT_EQ(pose->m_X[0].t.x, 0.0f) << "the root is skipped";
    EXPECT_EQ(pose->m_X[1].t.x, 2.0f);
    EXPECT_EQ(pose->m_X[2].t.x, 102.0f) << "an unbound part keeps the default pose";
    // An entry of 0 or more marks an avatar node that a human node drives. Node 1 is marked, so
    // the 7 set below must survive; without the reverse array it would become 2 again.
    const int32_t reverse[3] = {-1, 0, -1};
    pose->m_X[1].t = float4(7, 0, 0, 0);
    PoseFromValues(*skeleton, *defaults, *values, bindings, *pose, reverse, 1);
    EXPECT_EQ(pose->m_X[1].t.x, 7.0f) << "a human bone is left to the human pose";

    pose->m_X[0].t = float4(5, 0, 0, 0);
    // All three nodes are visited: the root writes 5 over 1, node 1 writes 7 over 2, and unbound
    // node 2 writes nothing.
    PoseToValues(3, *pose, bindings, *values);
    EXPECT_EQ(values->m_PositionValues[0].x, 5.0f);
    EXPECT_EQ(values->m_PositionValues[1].x, 7.0f);

    FreeSkeletonPose(pose, m_Allocator);
    FreeSkeletonPose(defaults, m_Allocator);
    FreeValueArray(values, m_Allocator);
    FreeValueConstantArray(layout, m_Allocator);
}

// The step is velocity times the motion's own delta time: 4 * 0.5 = 2 along z, added to the stored
// transform, so the x of 1 is kept.
TEST_F(AvatarEvaluationTest, RootMotionIsCommittedToTheAvatarTransform)
{
    AvatarConstant* constant = BuildAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), m_Allocator);
    AvatarMemory memory;
    memory.m_AvatarX.t = float4(1, 0, 0, 0);
    MotionOutput motion;
    // Clearing comes first, so the velocity and delta time set afterwards are the only motion in
    // the record.
    MotionOutputClear(motion);
    motion.m_DeltaTime = 0.5f;
    motion.m_Velocity = float4(0, 0, 4, 0);
    ApplyRootMotion(*constant, motion, memory);
    EXPECT_FLOAT_EQ(memory.m_AvatarX.t.x, 1.0f);
    EXPECT_FLOAT_EQ(memory.m_AvatarX.t.z, 2.0f);
    FreeBuiltAvatarConstant(constant, m_Allocator);
}
} // namespace

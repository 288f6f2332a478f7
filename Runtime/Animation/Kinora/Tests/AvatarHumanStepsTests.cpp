// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/AvatarHumanSteps.h"
#include "Runtime/Animation/Kinora/HumanIK.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/Tests/TestHumanoid.h"

namespace KinoraTests
{
namespace
{
using kinora::float4;
using kinora::xform;

// The test humanoid as its own avatar, with a result's human poses, an avatar memory and a scratch record.
class AvatarHumanStepsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Constant = kinora::BuildAvatarConstant(m_Body.m_Skeleton, m_Body.m_Reference, m_Body.m_Reference, &m_Body.m_Human,
                                                 nullptr, -1, kinora::XformIdentity(), m_Body.m_Allocator);
        ASSERT_NE(m_Constant, nullptr);
        for (auto& pose : m_Poses)
            pose = std::make_unique<kinora::HumanPose>();
        for (int i = 0; i < 3; ++i)
            m_Result.m_HumanPoses[i] = m_Poses[i].get();
        kinora::MotionOutputClear(m_Motion);
        m_Params.m_TimeStep = 0.1f;
        m_Params.m_LimitFootSpeed = true;
        m_Memory.m_FirstEval = false;
    }
    void TearDown() override
    {
        for (kinora::SkeletonPose* pose : m_Scratch.m_HumanPoses)
            kinora::FreeSkeletonPose(pose, m_Body.m_Allocator);
        kinora::FreeSkeletonPose(m_Result.m_LocalPose, m_Body.m_Allocator);
        kinora::FreeBuiltAvatarConstant(m_Constant, m_Body.m_Allocator);
    }
    /// The scratch record's three human skeleton poses (the first a copy of the reference pose) and the result's
    /// local avatar pose, for the solve and the write-back.
    void GiveSkeletonPoses()
    {
        for (kinora::SkeletonPose*& pose : m_Scratch.m_HumanPoses)
            pose = kinora::AllocSkeletonPose(*m_Body.m_Skeleton, m_Body.m_Allocator);
        kinora::CopySkeletonPosePrefix(*m_Body.m_Reference, *m_Scratch.m_HumanPoses[0]);
        m_Result.m_LocalPose = kinora::AllocSkeletonPose(*m_Body.m_Skeleton, m_Body.m_Allocator);
        m_Scratch.m_SolvePose = true;
    }
    kinora::xform& HumanLocal(uint32_t node) { return m_Scratch.m_HumanPoses[0]->m_X.Get()[node]; }

    kinora::HumanGoal& Goal(int goal) { return m_Poses[2]->m_GoalArray[goal]; }
    void Stabilize(int goal) { kinora::StabilizeFootGoal(*m_Constant, m_Params, m_Result, m_Memory, m_Scratch, &m_Motion, goal); }

    TestHumanoid m_Body;
    kinora::AvatarConstant* m_Constant = nullptr;
    std::unique_ptr<kinora::HumanPose> m_Poses[3];
    kinora::AvatarResult m_Result;
    kinora::AvatarMemory m_Memory;
    kinora::AvatarScratch m_Scratch;
    kinora::AvatarFrameParams m_Params;
    kinora::MotionOutput m_Motion;
};
} // namespace

TEST_F(AvatarHumanStepsTest, StillFeetPutThePivotMidwayAndBlendZeroKeepsItThere)
{
    m_Motion.m_DeltaTime = 0.1f;
    m_Motion.m_GravityWeight = 1.0f;
    m_Motion.m_LeftFootX.t = {-0.2f, 0.0f, 0.4f, 0.0f};
    m_Motion.m_RightFootX.t = {0.2f, 0.0f, 0.0f, 0.0f};
    m_Memory.m_FirstEval = true;
    kinora::EvaluateRootMotionPivot(*m_Constant, m_Params, m_Motion, m_Memory, m_Scratch);
    EXPECT_EQ(m_Memory.m_PivotWeight, 0.5f);
    EXPECT_TRUE(Near(m_Memory.m_Pivot, {0.0f, 0.0f, 0.2f, 0.0f}));

    // The left foot moving alone would put the pivot on it; a blend of 0 keeps the middle.
    m_Motion.m_LeftFootDeltaX.t = {0.05f, 0.0f, 0.0f, 0.0f};
    m_Motion.m_GravityWeight = 0.0f;
    kinora::EvaluateRootMotionPivot(*m_Constant, m_Params, m_Motion, m_Memory, m_Scratch);
    EXPECT_EQ(m_Memory.m_PivotWeight, 0.5f);
    m_Motion.m_GravityWeight = 1.0f;
    kinora::EvaluateRootMotionPivot(*m_Constant, m_Params, m_Motion, m_Memory, m_Scratch);
    EXPECT_EQ(m_Memory.m_PivotWeight, 1.0f);
}

TEST_F(AvatarHumanStepsTest, FootGoalsMoveOnlyAsFastAsTheRootAndFootAllow)
{
    // The root at rest and no foot speed: the goal stays on the stored foot.
    m_Memory.m_LeftFootX.t = {0.0f, 0.0f, 0.0f, 0.0f};
    Goal(kinora::kLeftFootGoal).m_X.t = {0.3f, 0.0f, 0.0f, 0.0f};
    Stabilize(kinora::kLeftFootGoal);
    EXPECT_TRUE(Near(Goal(kinora::kLeftFootGoal).m_X.t, {0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Goal(kinora::kLeftFootGoal).m_WeightT, 1.0f);

    // A foot speed of 1.5 units a second allows twice that: 0.3 in a step of 0.1 s.
    m_Motion.m_LeftFootSpeed = 1.5f;
    Goal(kinora::kLeftFootGoal).m_X.t = {1.0f, 0.0f, 0.0f, 0.0f};
    Stabilize(kinora::kLeftFootGoal);
    EXPECT_TRUE(Near(Goal(kinora::kLeftFootGoal).m_X.t, {0.3f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(m_Memory.m_LeftFootX.t, {0.3f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(AvatarHumanStepsTest, PausedFrameLeavesFootGoalsFinite)
{
    m_Params.m_TimeStep = 0.0f;
    Goal(kinora::kRightFootGoal).m_X.t = {0.4f, 0.0f, 0.1f, 0.0f};
    Goal(kinora::kRightFootGoal).m_X.q = YawRotation(0.5f);
    Stabilize(kinora::kRightFootGoal);
    const xform& x = Goal(kinora::kRightFootGoal).m_X;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(std::isfinite(x.t[i]) && std::isfinite(x.q[i])) << i;
        EXPECT_TRUE(std::isfinite(m_Memory.m_RightFootX.t[i])) << i;
    }
    EXPECT_TRUE(Near(x.t, {0.4f, 0.0f, 0.1f, 0.0f}));
}

TEST_F(AvatarHumanStepsTest, FeetSpacingPushesTheFeetApartAlongTheirX)
{
    m_Params.m_LimitFootSpeed = false;
    m_Body.m_Human.m_FeetSpacing = 0.1f;
    m_Body.m_Human.m_Scale = 2.0f;
    Stabilize(kinora::kLeftFootGoal);
    Stabilize(kinora::kRightFootGoal);
    EXPECT_TRUE(Near(Goal(kinora::kLeftFootGoal).m_X.t, {-0.2f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(Goal(kinora::kRightFootGoal).m_X.t, {0.2f, 0.0f, 0.0f, 0.0f}));
}
TEST_F(AvatarHumanStepsTest, PreparedGoalsStartWithoutIKWeightsAndTheFootPassPinsTheFeet)
{
    GiveSkeletonPoses();
    // The evaluated pose asks for every goal and the look-at: the prepared goals ask for none.
    m_Poses[1]->m_DoFArray[3] = 0.25f;
    for (kinora::HumanGoal& goal : m_Poses[1]->m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
    m_Poses[1]->m_LookAtWeight = {1.0f, 1.0f, 1.0f, 1.0f};
    kinora::PrepareHumanGoals(*m_Constant, m_Params, m_Result, m_Memory, m_Scratch, &m_Motion, true);
    EXPECT_EQ(m_Poses[0]->m_DoFArray[3], 0.25f) << "the retarget copy takes the second pose";
    for (int goal = 0; goal < kinora::kHumanGoalCount; ++goal)
    {
        EXPECT_EQ(Goal(goal).m_WeightT, 0.0f) << goal;
        EXPECT_EQ(Goal(goal).m_HintWeightT, 0.0f) << goal;
    }
    EXPECT_TRUE(Near(m_Poses[2]->m_LookAtWeight, {0.0f, 0.0f, 0.0f, 0.0f}));

    m_Params.m_FootGoalPass = true;
    kinora::PrepareHumanGoals(*m_Constant, m_Params, m_Result, m_Memory, m_Scratch, &m_Motion, false);
    for (int goal : {kinora::kLeftFootGoal, kinora::kRightFootGoal})
    {
        EXPECT_EQ(Goal(goal).m_WeightT, 1.0f) << goal;
        EXPECT_EQ(Goal(goal).m_WeightR, 1.0f) << goal;
    }
    EXPECT_EQ(Goal(kinora::kLeftHandGoal).m_WeightT, 0.0f);
}

TEST_F(AvatarHumanStepsTest, TheSolveKeepsTheFeetForTheNextFrameAndClearsTheWeights)
{
    GiveSkeletonPoses();
    kinora::HumanPose& pose = *m_Poses[2];
    pose.m_RootX.t = {0.0f, 0.5f, 0.0f, 0.0f};
    Goal(kinora::kLeftFootGoal).m_X.t = {-0.1f, 0.0f, 0.2f, 0.0f};
    Goal(kinora::kRightFootGoal).m_X.t = {0.1f, 0.0f, -0.2f, 0.0f};

    // Without the solve flag nothing is read or written.
    m_Scratch.m_SolvePose = false;
    kinora::SolveHumanPose(*m_Constant, m_Result, m_Memory, m_Scratch);
    EXPECT_TRUE(Near(HumanLocal(0).t, {0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(m_Memory.m_LeftFootX.t, {0.0f, 0.0f, 0.0f, 0.0f}));

    // No weight asks for IK: the root is taken, the bones stay, the feet are kept; hints only when asked.
    m_Scratch.m_SolvePose = true;
    m_Scratch.m_ComputeHints = true;
    const xform spine = HumanLocal(kinora::kSpine + 1);
    kinora::SolveHumanPose(*m_Constant, m_Result, m_Memory, m_Scratch);
    EXPECT_TRUE(Near(HumanLocal(0).t, {0.0f, 0.5f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(HumanLocal(kinora::kSpine + 1), spine));
    EXPECT_TRUE(Near(m_Memory.m_LeftFootX.t, {-0.1f, 0.0f, 0.2f, 0.0f}));
    EXPECT_TRUE(Near(m_Memory.m_RightFootX.t, {0.1f, 0.0f, -0.2f, 0.0f}));
    const kinora::float4 hint = kinora::DefaultHintPosition(m_Body.m_Human, *m_Scratch.m_HumanPoses[1], kinora::kLeftHandGoal);
    EXPECT_TRUE(Near(Goal(kinora::kLeftHandGoal).m_HintT, hint));
    EXPECT_GT(std::fabs(hint.x) + std::fabs(hint.y) + std::fabs(hint.z), 0.0f);

    // A hand goal with weight moves the arm, and the weights are cleared after the solve.
    const xform lowerArm = HumanLocal(kinora::kLeftLowerArm + 1);
    Goal(kinora::kLeftHandGoal).m_X.t = {-0.3f, 1.6f, 0.3f, 0.0f};
    Goal(kinora::kLeftHandGoal).m_WeightT = 1.0f;
    kinora::SolveHumanPose(*m_Constant, m_Result, m_Memory, m_Scratch);
    EXPECT_FALSE(Near(HumanLocal(kinora::kLeftLowerArm + 1).q, lowerArm.q, 1e-3f));
    for (int goal = 0; goal < kinora::kHumanGoalCount; ++goal)
    {
        EXPECT_EQ(Goal(goal).m_WeightT, 0.0f) << goal;
        EXPECT_EQ(Goal(goal).m_WeightR, 0.0f) << goal;
        EXPECT_EQ(Goal(goal).m_HintWeightT, 0.0f) << goal;
    }
}

TEST_F(AvatarHumanStepsTest, TheSolvedHumanSkeletonIsWrittenOverTheAvatarPose)
{
    GiveSkeletonPoses();
    // The jaw's human node maps to no avatar node: its avatar node keeps the avatar's own pose.
    const uint32_t jaw = kinora::kJaw + 1;
    m_Constant->m_HumanSkeletonIndexArray.Get()[jaw] = -1;
    HumanLocal(kinora::kSpine + 1).q = YawRotation(0.4f);
    HumanLocal(jaw).q = YawRotation(0.7f);
    HumanLocal(0).t = {0.5f, 0.0f, 0.25f, 0.0f};
    m_Memory.m_AvatarX.t = {3.0f, 0.0f, 0.0f, 0.0f};

    m_Scratch.m_SolvePose = false;
    kinora::HumanPoseToSkeletonPose(*m_Constant, m_Result, m_Memory, m_Scratch);
    EXPECT_TRUE(Near(m_Result.m_LocalPose->m_X.Get()[kinora::kSpine + 1], xform()));

    m_Scratch.m_SolvePose = true;
    kinora::HumanPoseToSkeletonPose(*m_Constant, m_Result, m_Memory, m_Scratch);
    const xform* local = m_Result.m_LocalPose->m_X.Get();
    EXPECT_TRUE(Near(local[kinora::kSpine + 1].q, YawRotation(0.4f)));
    EXPECT_TRUE(Near(local[kinora::kSpine + 1].t, m_Body.m_Reference->m_X.Get()[kinora::kSpine + 1].t));
    EXPECT_TRUE(Near(local[jaw], m_Body.m_Reference->m_X.Get()[jaw]));
    // Human node 0 is the avatar's root node here: it takes the human root.
    EXPECT_TRUE(Near(local[0].t, {0.5f, 0.0f, 0.25f, 0.0f}));
}
} // namespace KinoraTests

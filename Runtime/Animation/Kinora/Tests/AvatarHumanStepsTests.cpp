// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/AvatarHumanSteps.h"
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
    void TearDown() override { kinora::FreeBuiltAvatarConstant(m_Constant, m_Body.m_Allocator); }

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
} // namespace KinoraTests

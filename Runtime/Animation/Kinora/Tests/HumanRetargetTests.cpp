// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/HumanRetarget.h"
#include "Runtime/Animation/Kinora/JointMuscles.h"
#include "Runtime/Animation/Kinora/Tests/TestHumanoid.h"

namespace KinoraTests
{
namespace
{
using kinora::float4;
using kinora::xform;

constexpr int kLeftForearmStretch = 42;

class HumanRetargetTest : public testing::Test
{
protected:
    void Write(const kinora::HumanPose* second = nullptr, const xform& avatar = kinora::XformIdentity())
    {
        kinora::WriteHumanPoseToSkeleton(m_Body.m_Human, m_Pose, second, avatar, *m_Scratch, *m_Body.m_Local, *m_Body.m_Global);
    }
    float4 RestRotation(int bone) const
    {
        const kinora::Axes& axes = m_Body.AxesOf(bone);
        return kinora::NormalizeQuat(kinora::QuatMul(axes.m_PreQ, kinora::Conjugate(axes.m_PostQ)));
    }
    static ::testing::AssertionResult SameRotation(const float4& a, const float4& b)
    {
        return Near(kinora::Dot(a, b) < 0.0f ? -b : b, a);
    }

    TestHumanoid m_Body;
    kinora::HumanPose m_Pose;
    std::unique_ptr<kinora::HumanPose> m_Scratch = std::make_unique<kinora::HumanPose>();
};
} // namespace

TEST_F(HumanRetargetTest, ZeroMusclesPutEveryBoneAtRestWithReferenceTranslations)
{
    m_Pose.m_RootX.t = {0.5f, 0.9f, -0.2f, 0.0f};
    m_Pose.m_RootX.q = YawRotation(0.7f);
    xform avatar;
    avatar.t = {1.0f, 0.0f, 2.0f, 0.0f};
    avatar.q = YawRotation(-0.3f);
    Write(nullptr, avatar);
    for (int bone = 1; bone < kinora::kHumanBoneCount; ++bone)
    {
        EXPECT_TRUE(SameRotation(m_Body.Local(bone).q, RestRotation(bone))) << bone;
        EXPECT_TRUE(Near(m_Body.Local(bone).t, m_Body.m_Reference->m_X.Get()[bone + 1].t)) << bone;
        EXPECT_TRUE(Near(m_Body.Local(bone).s, {1.0f, 1.0f, 1.0f, 1.0f})) << bone;
    }
    EXPECT_TRUE(Near(m_Body.m_Local->m_X.Get()[0], kinora::XformMul(avatar, m_Pose.m_RootX)));
    EXPECT_TRUE(Near(m_Scratch->m_RootX, kinora::XformMul(avatar, m_Pose.m_RootX)));
}

TEST_F(HumanRetargetTest, HipsPutTheCentreOfMassOnTheRoot)
{
    m_Pose.m_DoFArray[kLeftForearmStretch] = 0.8f;
    m_Pose.m_DoFArray[21] = -0.5f;
    Write();
    // Node 0 holds the root (identity here): the skeleton's centre of mass is at the origin.
    kinora::SkeletonPoseToGlobal(*m_Body.m_Skeleton, *m_Body.m_Local, *m_Body.m_Global);
    const xform body = kinora::BodyFrameFromSkeleton(m_Body.m_Human, *m_Body.m_Global);
    EXPECT_TRUE(Near(body.t, {0.0f, 0.0f, 0.0f, 0.0f}, 1e-5f));
}

// Wherever the root stands and however it is turned, the posed skeleton's centre of mass lands on the root's
// position and, for a body whose hips and shoulders are square, its body orientation on the root's rotation.
TEST_F(HumanRetargetTest, TheBodyFrameOfThePosedSkeletonIsTheRoot)
{
    // Plain joint frames stand the test body upright with level hips and shoulders.
    for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
    {
        kinora::Axes& axes = m_Body.m_Skeleton->m_AxesArray.Get()[bone];
        axes.m_PreQ = axes.m_PostQ = kinora::QuaternionIdentity();
    }
    m_Pose.m_RootX.t = {0.3f, 0.9f, -0.2f, 0.0f};
    m_Pose.m_RootX.q = YawRotation(0.6f);
    Write();
    kinora::SkeletonPoseToGlobal(*m_Body.m_Skeleton, *m_Body.m_Local, *m_Body.m_Global);
    const xform body = kinora::BodyFrameFromSkeleton(m_Body.m_Human, *m_Body.m_Global);
    EXPECT_TRUE(Near(body.t, m_Pose.m_RootX.t, 1e-5f));
    EXPECT_TRUE(SameRotation(body.q, m_Pose.m_RootX.q));
}

// With a second pose the goals come from it, while the root still comes from the first.
TEST_F(HumanRetargetTest, ASecondPoseGivesTheGoalsAndTheFirstTheRoot)
{
    m_Pose.m_RootX.t = {0.1f, 0.0f, 0.0f, 0.0f};
    m_Pose.m_GoalArray[kinora::kRightHandGoal].m_X.t = {1.0f, 1.0f, 1.0f, 0.0f};
    auto second = std::make_unique<kinora::HumanPose>(m_Pose);
    second->m_RootX.t = {0.7f, 0.0f, 0.0f, 0.0f};
    second->m_GoalArray[kinora::kRightHandGoal].m_X.t = {-2.0f, 0.5f, 0.0f, 0.0f};
    Write(second.get());
    EXPECT_TRUE(Near(m_Scratch->m_GoalArray[kinora::kRightHandGoal].m_X.t, {-2.0f, 0.5f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(m_Scratch->m_RootX.t, {0.1f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(m_Body.m_Local->m_X.Get()[0].t, {0.1f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(HumanRetargetTest, ScaleDoublesRootAndGoals)
{
    m_Body.m_Human.m_Scale = 2.0f;
    m_Pose.m_RootX.t = {0.1f, 0.2f, 0.3f, 0.0f};
    m_Pose.m_GoalArray[kinora::kLeftHandGoal].m_X.t = {0.4f, 0.5f, 0.6f, 0.0f};
    m_Pose.m_GoalArray[kinora::kLeftFootGoal].m_X.t = {0.0f, 0.0f, 0.0f, 0.0f};
    Write();
    EXPECT_TRUE(Near(m_Scratch->m_RootX.t, {0.2f, 0.4f, 0.6f, 0.0f}));
    EXPECT_TRUE(Near(m_Scratch->m_GoalArray[kinora::kLeftHandGoal].m_X.t, {0.8f, 1.0f, 1.2f, 0.0f}));
    // Foot goals are pulled back along their own x by the foot's length (0.1).
    EXPECT_TRUE(Near(m_Scratch->m_GoalArray[kinora::kLeftFootGoal].m_X.t, {-0.1f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(HumanRetargetTest, SecondPoseMovesTheLimbsNotTheHips)
{
    Write();
    const xform hips = m_Body.Local(kinora::kHips);
    auto second = std::make_unique<kinora::HumanPose>(m_Pose);
    second->m_DoFArray[kLeftForearmStretch] = 1.0f;
    second->m_DoFArray[39] = 0.5f;
    Write(second.get());
    EXPECT_TRUE(Near(m_Body.Local(kinora::kHips), hips));
    EXPECT_FALSE(SameRotation(m_Body.Local(kinora::kLeftLowerArm).q, RestRotation(kinora::kLeftLowerArm)));
    // The forearm's stretch turns its joint frame about z by the axis limit (1 radian).
    const float4 muscles = kinora::RotationToMuscles(m_Body.AxesOf(kinora::kLeftLowerArm), m_Body.Local(kinora::kLeftLowerArm).q);
    EXPECT_NEAR(muscles.z, 1.0f, 1e-5f);
}

TEST_F(HumanRetargetTest, TranslationOffsetsApplyOnlyWithTheFlag)
{
    // Offset 15 moves the left lower arm in the left upper arm's joint frame.
    m_Pose.m_TDoFArray[15] = {0.01f, 0.02f, -0.03f, 0.0f};
    m_Body.m_Human.m_Scale = 1.5f;
    Write();
    const float4 reference = m_Body.m_Reference->m_X.Get()[kinora::kLeftLowerArm + 1].t;
    EXPECT_TRUE(Near(m_Body.Local(kinora::kLeftLowerArm).t, reference));

    m_Body.m_Human.m_HasTDoF = 1;
    Write();
    const float4 expected =
        reference + kinora::Rotate(m_Body.AxesOf(kinora::kLeftUpperArm).m_PostQ, m_Pose.m_TDoFArray[15] * 1.5f);
    EXPECT_TRUE(Near(m_Body.Local(kinora::kLeftLowerArm).t, expected));
}

TEST_F(HumanRetargetTest, MissingUpperChestFoldsHalfItsMusclesIntoTheChest)
{
    m_Body.m_Human.m_HumanBoneIndex[kinora::kUpperChest] = -1;
    m_Pose.m_DoFArray[3] = 0.2f; // chest front-back
    m_Pose.m_DoFArray[6] = 0.4f; // upper chest front-back
    Write();
    const float4 muscles = kinora::RotationToMuscles(m_Body.AxesOf(kinora::kChest), m_Body.Local(kinora::kChest).q);
    EXPECT_NEAR(muscles.z, 0.4f, 1e-5f);
    EXPECT_NEAR(m_Pose.m_DoFArray[6], 0.4f, 0.0f); // the caller's pose is not changed
}

TEST(HandPoses, DisplayNamesAndFingerRotations)
{
    EXPECT_EQ(kinora::HandMuscleDisplayName(true, 0), "Left Thumb 1 Stretched");
    EXPECT_EQ(kinora::HandBoneDisplayName(false, 5), "Right Index Distal");
    EXPECT_EQ(kinora::HandMuscleDisplayName(false, 20), "Right ");
    EXPECT_EQ(kinora::HandBoneDisplayName(true, 15), "Left ");

    TestHumanoid body;
    kinora::Hand hand;
    kinora::HandPose pose;
    kinora::ResetHandPose(pose);
    for (float& value : pose.m_DoFArray)
        value = 0.5f;
    // All bones unmapped: nothing changes.
    const xform before = body.m_Local->m_X.Get()[3];
    kinora::ApplyHandPoseToFingers(hand, *body.m_Skeleton, pose, *body.m_Local);
    EXPECT_TRUE(Near(body.m_Local->m_X.Get()[3], before));
    // Index proximal (bone 3) and distal (bone 5) on nodes with axes: spread only on the proximal phalanx.
    hand.m_HandBoneIndex[3] = 3;
    hand.m_HandBoneIndex[5] = 4;
    pose.m_DoFArray[5] = 0.25f; // index spread
    kinora::ApplyHandPoseToFingers(hand, *body.m_Skeleton, pose, *body.m_Local);
    const float4 proximal = kinora::RotationToMuscles(body.m_Skeleton->m_AxesArray.Get()[2], body.m_Local->m_X.Get()[3].q);
    const float4 distal = kinora::RotationToMuscles(body.m_Skeleton->m_AxesArray.Get()[3], body.m_Local->m_X.Get()[4].q);
    EXPECT_TRUE(Near(proximal, {0.0f, 0.25f, 0.5f, 0.0f}));
    EXPECT_TRUE(Near(distal, {0.0f, 0.0f, 0.5f, 0.0f}));
    kinora::ResetHandBones(hand);
    EXPECT_EQ(hand.m_HandBoneIndex[3], -1);
}
} // namespace KinoraTests

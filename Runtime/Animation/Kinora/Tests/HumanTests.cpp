// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/Human.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// A human whose 25 bones map to nodes 0..24 of a global pose the test fills.
struct HumanBody
{
    // Both the skeleton and the pose come from this allocator, so it has to outlive the destructor
    // body, which a member does.
    CountingAllocator allocator;
    Human human;
    Skeleton* skeleton;
    SkeletonPose* global;

    HumanBody()
    {
        // The second count is 0 because these tests only read bone positions and the mapping; no
        // node gets joint axes.
        skeleton = AllocSkeleton(kHumanBoneCount, 0, allocator);
        global = AllocSkeletonPose(*skeleton, allocator);
        // Bone i sits on node i, so a bone constant can be used directly as an index into the
        // pose.
        for (int i = 0; i < kHumanBoneCount; ++i)
            human.m_HumanBoneIndex[i] = i;
    }
    // Gives memory back in reverse order of allocation, through the allocator that supplied it.
    ~HumanBody()
    {
        FreeSkeletonPose(global, allocator);
        FreeSkeleton(skeleton, allocator);
    }
    // Writes the node directly and does not look at m_HumanBoneIndex, so an unmapped bone's node
    // can still be moved. Only the translation changes; rotation and scale keep what the
    // allocation gave them.
    void Place(int bone, const float4& position) { global->m_X[bone].t = position; }
};

TEST(Human, DefaultsMapNoBoneAndNormaliseTheMasses)
{
    const Human human;
    float massSum = 0.0f;
    for (int i = 0; i < kHumanBoneCount; ++i)
    {
        EXPECT_EQ(human.m_HumanBoneIndex[i], -1);
        massSum += human.m_HumanBoneMass[i];
    }
    // The stored masses are fractions of the whole body: the hips' 12 of 82.5 become about 0.1455,
    // and all 25 add up to 1.
    EXPECT_NEAR(massSum, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kHips], 12.0f / 82.5f);
    EXPECT_EQ(human.m_Scale, 1.0f);
    EXPECT_EQ(human.m_ArmTwist, 0.5f);
    EXPECT_EQ(human.m_ForeArmTwist, 0.5f);
    EXPECT_EQ(human.m_UpperLegTwist, 0.5f);
    EXPECT_EQ(human.m_LegTwist, 0.5f);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);
    EXPECT_EQ(human.m_LegStretch, 0.05f);
    EXPECT_EQ(human.m_HasTDoF, 0);
    EXPECT_TRUE(human.m_Skeleton.IsNull());
    const Hand hand;
    for (int32_t bone : hand.m_HandBoneIndex)
        EXPECT_EQ(bone, -1);
}

TEST(Human, SubtreeMassesAddTheChildren)
{
    // One call on the hips fills the entries of the whole subtree, so the leg and arm sums below
    // need no call of their own. These are raw masses with a total of 82.5, not the fractions kept
    // in m_HumanBoneMass.
    float masses[55] = {};
    EXPECT_FLOAT_EQ(SubtreeBoneMass(kHips, masses), 82.5f);
    EXPECT_FLOAT_EQ(masses[kHips], 82.5f);
    EXPECT_FLOAT_EQ(masses[kLeftUpperLeg], 15.0f); // 10 + 4 + 0.8 + 0.2
    EXPECT_FLOAT_EQ(masses[kLeftUpperArm], 4.0f);  // 2 + 1.5 + 0.5
}

TEST(Human, TablesAnswerTheirIndicesAndNothingOutside)
{
    // The lookups are tried at their last valid index and one past it: 54 has a name and 55 gives
    // null, 20 has a bone and 21 gives -1.
    EXPECT_STREQ(HumanBoneName(kUpperChest), "UpperChest");
    EXPECT_STREQ(MuscleName(54), "Right Hand In-Out");
    EXPECT_EQ(MuscleName(55), nullptr);
    EXPECT_EQ(TranslationDoFBone(0), kSpine);
    EXPECT_EQ(TranslationDoFBone(20), kRightHand);
    EXPECT_EQ(TranslationDoFBone(21), -1);
    EXPECT_EQ(TranslationDoFBone(-1), -1);
    // Compared with ==, not with a tolerance. The literal is one float step above the nearest
    // float to the square root of one half, so a value computed afresh could fail here.
    EXPECT_EQ(GoalAxesRotation(kLeftHandGoal), float4(0.70710683f, 0, 0.70710683f, 0));
    EXPECT_STREQ(GetFingerName(4), "Little");
    EXPECT_STREQ(GetPhalanxName(2), "Distal");
    EXPECT_STREQ(GetFingerDoFName(1), "Spread");
}

TEST(Human, CentreOfMassSkipsUnmappedBones)
{
    HumanBody body;
    // With all bones at one point the weighted mean is that point whatever the masses are,
    // provided the weights are divided by their sum.
    for (int i = 0; i < kHumanBoneCount; ++i)
        body.Place(i, float4(1, 2, 3, 0));
    EXPECT_TRUE(Near(HumanCenterOfMass(body.human, *body.global), float4(1, 2, 3, 0)));

    // An unmapped head far away contributes neither mass nor point.
    body.human.m_HumanBoneIndex[kHead] = -1;
    // Once these bones are gone the sum has to be divided by the mass that is still mapped;
    // dividing by the full mass would pull the result from (1, 2, 3) towards the origin.
    body.human.m_HumanBoneIndex[kNeck] = -1;
    body.human.m_HumanBoneIndex[kJaw] = -1;
    body.human.m_HumanBoneIndex[kLeftEye] = -1;
    body.human.m_HumanBoneIndex[kRightEye] = -1;
    body.Place(kHead, float4(100, 100, 100, 0));
    EXPECT_TRUE(Near(HumanCenterOfMass(body.human, *body.global), float4(1, 2, 3, 0)));
}

// Each bone's mass acts at its segment's middle, the trunk's where its neighbours allow: bone i stands at x = i.
TEST(Human, MassPointsTakeTheSegmentsMiddleAndFallBackWhereTheTrunkLacksBones)
{
    struct Case
    {
        int bone;
        // Bones set to -1 before the query. Their nodes keep their positions, so reading one by
        // mistake would shift the result.
        std::vector<int> unmapped;
        float x;
    };
    // Since x equals the bone number, each expected value shows which bones were averaged. The
    // hips give (1 + 2 + 7) / 3 = 3.33, the two upper legs and the spine without the hips' own 0.
    // Without the upper chest, the chest averages itself with neck 10 and shoulders 12 and 13; if
    // one of those is missing too, the upper arms 14 and 15 replace them all.
    const Case cases[] = {
        {kHips, {}, (1.0f + 2.0f + 7.0f) / 3.0f},
        {kLeftUpperLeg, {}, 2.0f},                // with the lower leg
        {kRightLowerArm, {}, 18.0f},              // with the hand
        {kNeck, {}, 10.5f},                       // with the head
        {kLeftFoot, {}, 5.0f},                    // its own place
        {kSpine, {}, 7.5f},                       // with the chest
        {kSpine, {kChest}, 0.7f + 0.45f * 29.0f}, // a tenth of itself and most of the upper arms
        {kChest, {}, 8.5f},                       // with the upper chest
        {kChest, {kUpperChest}, (8.0f + 10.0f + 12.0f + 13.0f) / 4.0f},
        {kChest, {kUpperChest, kNeck}, (8.0f + 14.0f + 15.0f) / 3.0f},
        {kUpperChest, {}, (9.0f + 10.0f + 12.0f + 13.0f) / 4.0f},
        {kUpperChest, {kRightShoulder}, (9.0f + 14.0f + 15.0f) / 3.0f},
    };
    for (const Case& c : cases)
    {
        // A new body for each case, so that bones unmapped by one case are mapped again in the
        // next.
        HumanBody body;
        for (int i = 0; i < kHumanBoneCount; ++i)
            body.Place(i, float4(static_cast<float>(i), 0, 0, 0));
        for (int bone : c.unmapped)
            body.human.m_HumanBoneIndex[bone] = -1;
        EXPECT_NEAR(BoneMassPoint(body.human, *body.global, c.bone).x, c.x, 1e-5f)
            << HumanBoneName(c.bone) << " without " << c.unmapped.size() << " bones";
    }
}

TEST(Human, RightAlongXAndUpAlongYIsTheIdentityFrame)
{
    HumanBody body;
    // Right runs from the left joints to the right ones, here +X. Up runs from the middle of the
    // legs (0, 0, 0) to the middle of the arms (0, 2, 0), here +Y.
    body.Place(kLeftUpperLeg, float4(-1, 0, 0, 0));
    body.Place(kRightUpperLeg, float4(1, 0, 0, 0));
    body.Place(kLeftUpperArm, float4(-1, 2, 0, 0));
    body.Place(kRightUpperArm, float4(1, 2, 0, 0));
    EXPECT_TRUE(Near(BodyRotationFromSkeleton(body.human, *body.global), QuaternionIdentity()));
    // The measured frame is still the identity, so what remains in the result is the inverse of
    // the root rotation.
    body.human.m_RootX.q = YawRotation(0.5f);
    EXPECT_TRUE(Near(BodyRotationFromSkeleton(body.human, *body.global), Conjugate(YawRotation(0.5f))));

    // Turned a quarter about the vertical axis: right points along -Z.
    body.human.m_RootX.q = QuaternionIdentity();
    // A turn of +pi/2 about Y carries +X to -Z. The middles of both pairs stay where they were, so
    // up is unchanged and only the yaw differs.
    body.Place(kLeftUpperLeg, float4(0, 0, 1, 0));
    body.Place(kRightUpperLeg, float4(0, 0, -1, 0));
    body.Place(kLeftUpperArm, float4(0, 2, 1, 0));
    body.Place(kRightUpperArm, float4(0, 2, -1, 0));
    EXPECT_TRUE(Near(BodyRotationFromSkeleton(body.human, *body.global), YawRotation(1.5707964f)));
}

TEST(Human, MissingNeckAndChestsFoldTheirMusclesDownwards)
{
    Human human;
    for (int i = 0; i < kHumanBoneCount; ++i)
        human.m_HumanBoneIndex[i] = i;
    human.m_HumanBoneIndex[kNeck] = human.m_HumanBoneIndex[kUpperChest] = human.m_HumanBoneIndex[kChest] = -1;
    HumanPose pose;
    // With each muscle at 1, a result after folding is simply the sum of the weights that flowed
    // into it.
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = 1.0f;
    FoldMissingBoneMuscles(human, pose);
    // The nine slots 3 to 11 belong to the three unmapped bones and must be emptied once their
    // values have moved on, or a second fold would add them again.
    for (int i = 3; i <= 11; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(pose.m_DoFArray[12], 2.0f); // head + neck
    EXPECT_FLOAT_EQ(pose.m_DoFArray[0], 2.5f);  // spine + chest (1 + 0.5 of the upper chest)
    EXPECT_FLOAT_EQ(pose.m_DoFArray[39], 1.0f); // shoulders mapped: arms untouched

    // The second fold runs on the already folded pose. Slots 3 to 11 are 0 by now, so only the
    // newly missing shoulder moves: slots 39 and 40 rise from 1 by 0.15 and 0.28125, and slot 37
    // is emptied.
    human.m_HumanBoneIndex[kLeftShoulder] = -1;
    FoldMissingBoneMuscles(human, pose);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[39], 1.15f);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[40], 1.28125f);
    EXPECT_EQ(pose.m_DoFArray[37], 0.0f);
}
} // namespace
} // namespace KinoraTests

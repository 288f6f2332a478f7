// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Animation/Kinora/HumanIK.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/JointMuscles.h"
#include "Runtime/Animation/Kinora/Tests/TestHumanoid.h"

namespace KinoraTests
{
namespace
{
using kinora::float4;
using kinora::xform;

// The test humanoid in its reference pose with the left elbow bent, globals valid.
class HumanIKTest : public testing::Test
{
protected:
    // The order matters: the reference pose is copied first, then the elbow is bent in the local
    // pose, and only then are the globals computed from it. The bend gives the arm a plane to work
    // in, which a straight limb does not define.
    void SetUp() override
    {
        m_Scratch = kinora::AllocSkeletonPose(*m_Body.m_Skeleton, m_Body.m_Allocator);
        kinora::CopySkeletonPosePrefix(*m_Body.m_Reference, *m_Body.m_Local);
        kinora::MusclesToJointRotation(*m_Body.m_Skeleton, *m_Body.m_Local, {0.0f, 0.0f, 0.5f, 0.0f},
                                       Node(kinora::kLeftLowerArm));
        Globals();
    }
    // The scratch pose comes from the allocator inside m_Body. TearDown runs before the members
    // are destroyed, so that allocator is still there.
    void TearDown() override { kinora::FreeSkeletonPose(m_Scratch, m_Body.m_Allocator); }

    // Bone b sits at skeleton node b + 1, so node 0 is no human bone. Node arrays need this
    // conversion, whereas the tests index m_AxesArray and m_HumanBoneIndex by the bone itself.
    static int32_t Node(int bone) { return bone + 1; }
    // Solve is given both the local and the global pose, so this has to run after a direct write
    // to the local pose and before the next Solve.
    void Globals() { kinora::SkeletonPoseToGlobal(*m_Body.m_Skeleton, *m_Body.m_Local, *m_Body.m_Global); }
    float4 Position(int bone) { return m_Body.Global(bone).t; }
    void Solve() { kinora::SolveHumanIK(m_Body.m_Human, *m_Pose, *m_Body.m_Local, *m_Body.m_Global, *m_Scratch); }
    // Returns a copy, which stays as it is when the solver changes the pose. Tests use it both to
    // compare and to put the start pose back.
    std::vector<xform> LocalPose() const
    {
        return std::vector<xform>(m_Body.m_Local->m_X.Get(), m_Body.m_Local->m_X.Get() + TestHumanoid::kNodeCount);
    }
    // Walks the length of a, so b must not be shorter; snapshots from LocalPose all have
    // kNodeCount nodes. It stops at the first node that differs and names it.
    static ::testing::AssertionResult SamePose(const std::vector<xform>& a, const std::vector<xform>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = Near(a[i], b[i]); !r)
                return r << " at node " << i;
        return ::testing::AssertionSuccess();
    }

    TestHumanoid m_Body;
    kinora::SkeletonPose* m_Scratch = nullptr;
    std::unique_ptr<kinora::HumanPose> m_Pose = std::make_unique<kinora::HumanPose>();
};
} // namespace

// In the look-at weight, x is the switch for the whole and the other components weight the parts.
// Full parts with x at 0 must do nothing, and so must x at 1 with all parts at 0.
TEST_F(HumanIKTest, LookAtNeedsItsSwitchAndAWeight)
{
    const std::vector<xform> before = LocalPose();
    m_Pose->m_LookAtPosition = {1.0f, 2.0f, 3.0f, 0.0f};
    m_Pose->m_LookAtWeight = {0.0f, 1.0f, 1.0f, 1.0f};
    Solve();
    EXPECT_TRUE(SamePose(LocalPose(), before));
    m_Pose->m_LookAtWeight = {1.0f, 0.0f, 0.0f, 0.0f};
    Solve();
    EXPECT_TRUE(SamePose(LocalPose(), before));
}

TEST_F(HumanIKTest, HeadWeightGivesTheNeckHalfAndTheHeadItsSquareThreeTimes)
{
    const float4 target{0.5f, 2.5f, 1.0f, 0.0f};
    m_Pose->m_LookAtPosition = target;
    m_Pose->m_LookAtWeight = {1.0f, 0.0f, 0.6f, 0.0f};
    // The same steps by hand: the neck with 0.3, then the head three times with 0.36.
    kinora::SkeletonPose* expected = kinora::AllocSkeletonPose(*m_Body.m_Skeleton, m_Body.m_Allocator);
    kinora::SkeletonPose* expectedGlobal = kinora::AllocSkeletonPose(*m_Body.m_Skeleton, m_Body.m_Allocator);
    // The expected pose is worked out on copies taken before Solve, so both calculations start
    // from the same pose.
    kinora::CopySkeletonPosePrefix(*m_Body.m_Local, *expected);
    kinora::SkeletonPoseToGlobal(*m_Body.m_Skeleton, *expected, *expectedGlobal);
    const int32_t head = Node(kinora::kHead);
    // Turns one node so that the head's line of sight, and not the node's own, nears the target.
    // That is why the head's position and frame are used even when the neck turns.
    auto step = [&](int32_t node, float weight)
    {
        xform* g = expectedGlobal->m_X.Get();
        const kinora::Axes& axes = m_Body.AxesOf(kinora::kHead);
        // The frame is read anew in each step, because the step before has already turned the
        // head.
        const float4 frame = kinora::NormalizeQuat(kinora::QuatMul(g[head].q, axes.m_PostQ));
        const float4 q = kinora::LookAtRotation(g[node].t, g[head].t, frame, {0.0f, 1.0f, 0.0f, 0.0f}, target, weight);
        // The look-at rotation is in global space, so it is multiplied from the left onto the
        // node's global rotation.
        g[node].q = kinora::NormalizeQuat(kinora::QuatMul(q, g[node].q));
        // The new global rotation is first written back to the local pose, then the globals from
        // this node to the head are rebuilt from it. In the other order the rebuild would undo the
        // turn.
        kinora::RotationsToLocalChain(*m_Body.m_Skeleton, *expectedGlobal, *expected, node, node);
        kinora::SkeletonPoseToGlobalChain(*m_Body.m_Skeleton, *expected, *expectedGlobal, head, node);
    };
    step(Node(kinora::kNeck), 0.3f);
    // Each pass starts from the result of the last, so three passes of 0.36 are not the same as
    // one of 1.08.
    for (int i = 0; i < 3; ++i)
        step(head, 0.36f);
    Solve();
    for (int bone : {kinora::kNeck, kinora::kHead})
        EXPECT_TRUE(Near(m_Body.Local(bone).q, expected->m_X.Get()[Node(bone)].q)) << bone;
    kinora::FreeSkeletonPose(expectedGlobal, m_Body.m_Allocator);
    kinora::FreeSkeletonPose(expected, m_Body.m_Allocator);
}

// The body weight is shared down the trunk: spine and chest half each and the upper chest all of it; without an
// upper chest the chest takes all of it, and without a chest the spine does.
TEST_F(HumanIKTest, TheBodyLookAtSharesItsWeightAlongTheTrunkBonesTheCharacterHas)
{
    struct Case
    {
        int unmapped; // -1: every bone mapped
        std::vector<std::pair<int, float>> steps;
    };
    const float b = 0.8f;
    // With b = 0.8 the full trunk gets 0.4, 0.4 and 0.8, and without the upper chest it gets 0.4
    // and 0.8. In the last case only the chest is unmapped; the upper chest is still there but is
    // expected not to turn.
    const Case cases[] = {
        {-1, {{kinora::kSpine, b * 0.5f}, {kinora::kChest, b * 0.5f}, {kinora::kUpperChest, b}}},
        {kinora::kUpperChest, {{kinora::kSpine, b * 0.5f}, {kinora::kChest, b}}},
        {kinora::kChest, {{kinora::kSpine, b}}},
    };
    const float4 target{1.5f, 2.0f, 2.0f, 0.0f};
    const std::vector<xform> start = LocalPose();
    for (const Case& c : cases)
    {
        // The same steps by hand, each turning its bone so that the head's line of sight nears the target.
        kinora::SkeletonPose* expected = kinora::AllocSkeletonPose(*m_Body.m_Skeleton, m_Body.m_Allocator);
        kinora::SkeletonPose* expectedGlobal = kinora::AllocSkeletonPose(*m_Body.m_Skeleton, m_Body.m_Allocator);
        // Each case starts from the same saved pose, as the Solve of the case before has changed
        // the fixture's pose.
        std::copy(start.begin(), start.end(), expected->m_X.Get());
        kinora::SkeletonPoseToGlobal(*m_Body.m_Skeleton, *expected, *expectedGlobal);
        const int32_t head = Node(kinora::kHead);
        // The steps go from the spine upwards, so each bone sees the head where the bones below
        // have left it.
        for (const auto& [bone, weight] : c.steps)
        {
            xform* g = expectedGlobal->m_X.Get();
            const float4 frame = kinora::NormalizeQuat(kinora::QuatMul(g[head].q, m_Body.AxesOf(kinora::kHead).m_PostQ));
            const int32_t node = Node(bone);
            const float4 q = kinora::LookAtRotation(g[node].t, g[head].t, frame, {0.0f, 1.0f, 0.0f, 0.0f}, target, weight);
            g[node].q = kinora::NormalizeQuat(kinora::QuatMul(q, g[node].q));
            kinora::RotationsToLocalChain(*m_Body.m_Skeleton, *expectedGlobal, *expected, node, node);
            kinora::SkeletonPoseToGlobalChain(*m_Body.m_Skeleton, *expected, *expectedGlobal, head, node);
        }

        std::copy(start.begin(), start.end(), m_Body.m_Local->m_X.Get());
        Globals();
        if (c.unmapped >= 0)
            m_Body.m_Human.m_HumanBoneIndex[c.unmapped] = -1;
        m_Pose->m_LookAtPosition = target;
        // The switch is on and only the body has a weight, so turns of the neck and head do not
        // mix into the result.
        m_Pose->m_LookAtWeight = {1.0f, b, 0.0f, 0.0f};
        Solve();
        // The mapping is restored for the next case, which unmaps a different bone.
        if (c.unmapped >= 0)
            m_Body.m_Human.m_HumanBoneIndex[c.unmapped] = Node(c.unmapped);
        // All three bones are compared, also those without a step, which must have kept their
        // start rotation.
        for (int bone : {kinora::kSpine, kinora::kChest, kinora::kUpperChest})
            EXPECT_TRUE(Near(m_Body.Local(bone).q, expected->m_X.Get()[Node(bone)].q))
                << "bone " << bone << " without " << c.unmapped;
        kinora::FreeSkeletonPose(expectedGlobal, m_Body.m_Allocator);
        kinora::FreeSkeletonPose(expected, m_Body.m_Allocator);
    }
}

TEST_F(HumanIKTest, ReachableGoalIsReachedAndWeightsAboveOneActAsOne)
{
    const float4 shoulder = Position(kinora::kLeftUpperArm);
    // The offset is about 0.37 long, the root of 0.09 + 0.04 + 0.01, and the arm has to reach that
    // far for the goal to be met exactly.
    const float4 goal = shoulder + float4{-0.3f, -0.2f, 0.1f, 0.0f};
    kinora::HumanGoal& hand = m_Pose->m_GoalArray[kinora::kLeftHandGoal];
    hand.m_X.t = goal;
    hand.m_WeightT = 1.0f;
    const std::vector<xform> start = LocalPose();
    Solve();
    EXPECT_TRUE(Near(Position(kinora::kLeftHand), goal, 1e-4f));
    const std::vector<xform> atOne = LocalPose();

    // Both solves have to start from the same pose. Starting at the solved pose, the second would
    // already be at its goal and would show nothing about the weight.
    std::copy(start.begin(), start.end(), m_Body.m_Local->m_X.Get());
    Globals();
    hand.m_WeightT = 1.5f;
    Solve();
    EXPECT_TRUE(SamePose(LocalPose(), atOne));
}

TEST_F(HumanIKTest, LimbsStretchFromTheirStretchThreshold)
{
    const int32_t top = Node(kinora::kLeftUpperArm), mid = Node(kinora::kLeftLowerArm), end = Node(kinora::kLeftHand);
    const float4 shoulder = Position(kinora::kLeftUpperArm);
    // The limb's full length is the sum of its two bones, not the distance from shoulder to hand,
    // which is shorter while the elbow is bent.
    const float length = kinora::Length3(Position(kinora::kLeftLowerArm) - shoulder) +
                         kinora::Length3(Position(kinora::kLeftHand) - Position(kinora::kLeftLowerArm));
    const float4 midT = m_Body.Local(kinora::kLeftLowerArm).t;
    const float4 endT = m_Body.Local(kinora::kLeftHand).t;
    struct Case
    {
        float reach;
        float factor;
    };
    // Stretching begins at a reach of 1 - 0.05 = 0.95 and grows smoothly. The three factors fit 1
    // + (reach - 0.95)^2 / 0.2: at 1.05 that is 1 + 0.01 / 0.2 = 1.05, at 1.0 it is 1 + 0.0025 /
    // 0.2 = 1.0125, and at 0.95 it is 1.
    for (const Case& c : {Case{1.05f, 1.05f}, Case{1.0f, 1.0125f}, Case{0.95f, 1.0f}})
    {
        // StretchLimb scales the translations in place, so each round has to begin with the saved
        // ones or the factors would multiply up.
        m_Body.Local(kinora::kLeftLowerArm).t = midT;
        m_Body.Local(kinora::kLeftHand).t = endT;
        Globals();
        kinora::StretchLimb(top, mid, end, shoulder + float4{0.0f, -length * c.reach, 0.0f, 0.0f}, 0.05f, *m_Body.m_Local,
                            *m_Body.m_Global);
        EXPECT_TRUE(Near(m_Body.Local(kinora::kLeftLowerArm).t, midT * c.factor)) << c.reach;
        EXPECT_TRUE(Near(m_Body.Local(kinora::kLeftHand).t, endT * c.factor)) << c.reach;
    }
}

// A hint on the line from shoulder to hand gives no side to bend towards. The solve with it must
// therefore match the one without it, even at full hint weight.
TEST_F(HumanIKTest, HintOnTheLimbLineChangesNothing)
{
    kinora::HumanGoal& hand = m_Pose->m_GoalArray[kinora::kLeftHandGoal];
    hand.m_X.t = Position(kinora::kLeftHand);
    hand.m_WeightT = 1.0f;
    const std::vector<xform> start = LocalPose();
    Solve();
    const std::vector<xform> solved = LocalPose();
    std::copy(start.begin(), start.end(), m_Body.m_Local->m_X.Get());
    Globals();
    // The hint is measured after the start pose is back, so it lies on the line that the solver
    // will see.
    hand.m_HintT = Position(kinora::kLeftUpperArm) + (Position(kinora::kLeftHand) - Position(kinora::kLeftUpperArm)) * 0.5f;
    hand.m_HintWeightT = 1.0f;
    Solve();
    EXPECT_TRUE(SamePose(LocalPose(), solved));
}

TEST_F(HumanIKTest, EndTwistBelowTheToleranceIsLeftAlone)
{
    // Forearm and hand with plain joint frames: the hand's twist axis is the forearm's bone axis.
    for (int bone : {kinora::kLeftLowerArm, kinora::kLeftHand})
    {
        // The axes are changed through a reference into the skeleton itself. The change does not
        // outlive the test, since each test gets a new fixture.
        kinora::Axes& axes = m_Body.m_Skeleton->m_AxesArray.Get()[bone];
        axes.m_PreQ = kinora::QuaternionIdentity();
        axes.m_PostQ = kinora::QuaternionIdentity();
    }
    // With identity joint frames an identity rotation has no twist at all, which is below the
    // tolerance of 0.05.
    m_Body.Local(kinora::kLeftHand).q = kinora::QuaternionIdentity();
    const std::vector<xform> before = LocalPose();
    kinora::TransferEndTwist(m_Body.m_Human, *m_Body.m_Local, *m_Scratch, kinora::kLeftLowerArm, kinora::kLeftHand, 0.05f);
    EXPECT_TRUE(SamePose(LocalPose(), before));

    // A hand twisted by 30 degrees hands its twist to the forearm and keeps its global rotation.
    kinora::MusclesToJointRotation(*m_Body.m_Skeleton, *m_Body.m_Local, {0.5236f, 0.0f, 0.0f, 0.0f}, Node(kinora::kLeftHand));
    // The hand's rotation is taken after the twist is applied and before it is handed over. The
    // 0.5236 radians are well above the tolerance, so this time the transfer takes place.
    const float4 handGlobal = m_Body.Global(kinora::kLeftHand).q;
    kinora::TransferEndTwist(m_Body.m_Human, *m_Body.m_Local, *m_Scratch, kinora::kLeftLowerArm, kinora::kLeftHand, 0.05f);
    const float4 after = m_Body.Global(kinora::kLeftHand).q;
    // A quaternion and its negative are the same rotation, so the sign is matched before the
    // components are compared.
    EXPECT_TRUE(Near(kinora::Dot(after, handGlobal) < 0.0f ? -after : after, handGlobal, 1e-4f));
    // The x muscle is the twist, which must have left the hand.
    EXPECT_NEAR(kinora::JointRotationToMuscles(*m_Body.m_Skeleton, *m_Body.m_Local, Node(kinora::kLeftHand)).x, 0.0f, 1e-3f);
}

// A rotation goal of full weight turns the hand's joint frame onto the goal rotation (either sign); half the weight
// stops half way between the current frame and the goal. The hand's position does not move.
TEST_F(HumanIKTest, ARotationGoalTurnsTheEndBonesJointFrameByItsWeight)
{
    // The joint frame is the bone's global rotation times its m_PostQ, and this is the frame that
    // a rotation goal refers to. The globals are rebuilt first, so it reflects the current local
    // pose.
    const auto handFrame = [this]
    {
        Globals();
        return kinora::NormalizeQuat(
            kinora::QuatMul(m_Body.Global(kinora::kLeftHand).q, m_Body.AxesOf(kinora::kLeftHand).m_PostQ));
    };
    const std::vector<xform> start = LocalPose();
    const float4 before = handFrame();
    const float4 hand = Position(kinora::kLeftHand);
    const float s = std::sin(0.4f), c = std::cos(0.4f);
    // Multiplying from the right turns about the frame's own y axis. A quaternion holds half the
    // angle, so the sine and cosine of 0.4 make a turn of 0.8 radians.
    const float4 goalRotation = kinora::NormalizeQuat(kinora::QuatMul(before, {0.0f, s, 0.0f, c}));
    kinora::HumanGoal& goal = m_Pose->m_GoalArray[kinora::kLeftHandGoal];
    goal.m_X.q = -goalRotation; // the sign of the goal does not matter
    goal.m_WeightR = 1.0f;
    Solve();
    const float4 full = handFrame();
    EXPECT_TRUE(Near(kinora::Dot(full, goalRotation) < 0.0f ? -full : full, goalRotation, 1e-4f));
    // Only the rotation weight is set, so the goal's position, which was never filled in, must not
    // pull on the hand.
    EXPECT_TRUE(Near(Position(kinora::kLeftHand), hand, 1e-5f));

    std::copy(start.begin(), start.end(), m_Body.m_Local->m_X.Get());
    Globals();
    goal.m_WeightR = 0.5f;
    Solve();
    const float4 half = handFrame();
    // Half way means the normalised mean of the two quaternions. Their dot product is cos 0.4,
    // which is positive, so this is the short way round, although the goal was stored with the
    // opposite sign.
    const float4 expected = kinora::NormalizeQuat(before + (goalRotation - before) * 0.5f);
    EXPECT_TRUE(Near(kinora::Dot(half, expected) < 0.0f ? -half : half, expected, 1e-4f));
}

TEST_F(HumanIKTest, DefaultHintsSitAtTheElbowAndInFrontOfTheKnee)
{
    EXPECT_TRUE(Near(kinora::DefaultHintPosition(m_Body.m_Human, *m_Body.m_Global, kinora::kLeftHandGoal),
                     Position(kinora::kLeftLowerArm)));
    const xform foot = m_Body.Global(kinora::kLeftFoot);
    // This is the y axis of the foot's joint frame in global space. The default knee hint lies
    // 0.25 from the knee against this axis, while the hand's hint is simply the elbow's position.
    const float4 footY =
        kinora::Rotate(kinora::QuatMul(foot.q, m_Body.AxesOf(kinora::kLeftFoot).m_PostQ), {0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Near(kinora::DefaultHintPosition(m_Body.m_Human, *m_Body.m_Global, kinora::kLeftFootGoal),
                     Position(kinora::kLeftLowerLeg) - footY * 0.25f));
}
} // namespace KinoraTests

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/JointMuscles.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"
#include "Runtime/Animation/Kinora/Tests/TestHumanoid.h"

namespace KinoraTests
{
namespace
{
using kinora::Axes;
using kinora::float4;

// Checks the conversion between joint rotations and muscle values, and the passing of twist from a
// limb bone to its child. The conversion tests build axes by hand and go one way, or there and
// back, through RotationToMuscles and MusclesToRotation. The twist tests change a local pose in
// place and then recompute global rotations from it, since sharing twist may alter local rotations
// but not the orientation of the last bone. Rotations are mostly compared up to sign, because q
// and -q turn a vector the same way. Angles are in radians.
float4 AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

// Limits are symmetric, so muscle 1 is an angle of limit and -1 is -limit on each axis. The signs
// keep their defaults.
Axes LimitedAxes(uint32_t type, float limit = 1.0f)
{
    Axes axes;
    // The two frame rotations differ in axis and angle, so leaving one out or swapping them
    // changes the result.
    axes.m_PreQ = AxisAngle(0.0f, 0.0f, 1.0f, 0.3f);
    axes.m_PostQ = AxisAngle(1.0f, 0.0f, 0.0f, -0.2f);
    axes.m_Limit.m_Min = {-limit, -limit, -limit, 0.0f};
    axes.m_Limit.m_Max = {limit, limit, limit, 0.0f};
    axes.m_Type = type;
    return axes;
}

// Same rotation up to the sign of the quaternion.
::testing::AssertionResult SameRotation(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    return Near(kinora::Dot(a, b) < 0.0f ? -b : b, a, tolerance);
}
} // namespace

TEST(JointMuscles, RestRotationIsZeroMusclesBothWays)
{
    for (uint32_t type : {0u, 1u, 2u})
    {
        const Axes axes = LimitedAxes(type);
        // The pre-rotation times the conjugated post-rotation is the joint at rest: taking both
        // off again leaves the identity, hence zero on each axis whichever type splits the
        // rotation.
        const float4 rest = kinora::NormalizeQuat(kinora::QuatMul(axes.m_PreQ, kinora::Conjugate(axes.m_PostQ)));
        EXPECT_TRUE(Near(kinora::RotationToMuscles(axes, rest), {0.0f, 0.0f, 0.0f, 0.0f})) << type;
        EXPECT_TRUE(SameRotation(kinora::MusclesToRotation(axes, {0.0f, 0.0f, 0.0f, 0.0f}), rest)) << type;
    }
}

TEST(JointMuscles, UnitLimitsGiveThePerAxisAnglesOfTheJointFrameRotation)
{
    // Pre- and post-rotation are left at their defaults, so q itself is the joint-frame rotation.
    Axes axes;
    axes.m_Limit.m_Min = {-1.0f, -1.0f, -1.0f, 0.0f};
    axes.m_Limit.m_Max = {1.0f, 1.0f, 1.0f, 0.0f};
    axes.m_Type = 0;
    // Only the ratios to w matter, so normalising does not change the angles: x gives 2 atan(0.1 /
    // 0.9) = 0.221, y -0.437 and z 0.644. With limits of 1 these are the muscles as well.
    const float4 q = kinora::NormalizeQuat({0.1f, -0.2f, 0.3f, 0.9f});
    const float4 m = kinora::RotationToMuscles(axes, q);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m[i], 2.0f * std::atan(q[i] / q.w), 1e-6f) << i;

    // A minimum of 0 locks the negative side: negative angles and muscles both give 0.
    axes.m_Limit.m_Min.y = 0.0f;
    // The angle about Y is -0.437, so this takes the locked minimum side, where dividing by the
    // limit would be a division by zero.
    EXPECT_EQ(kinora::RotationToMuscles(axes, q).y, 0.0f);
    EXPECT_TRUE(SameRotation(kinora::MusclesToRotation(axes, {0.0f, -0.7f, 0.0f, 0.0f}), kinora::QuaternionIdentity()));
}

// A positive minimum or a negative maximum switches the normalisation off on that side: the muscle is the angle,
// both ways.
TEST(JointMuscles, AnOpenSideOfTheLimitsTakesTheAngleAsTheMuscle)
{
    Axes axes;
    // Only X has open sides, its minimum being positive and its maximum negative. Y and Z keep
    // ordinary limits of 2 for comparison.
    axes.m_Limit.m_Min = {0.5f, -2.0f, -2.0f, 0.0f};
    axes.m_Limit.m_Max = {-0.5f, 2.0f, 2.0f, 0.0f};
    axes.m_Type = 0;
    // One angle for each side of zero: -0.6 is judged by the minimum and 0.8 by the maximum.
    for (float angle : {-0.6f, 0.8f})
    {
        const float4 q = AxisAngle(1.0f, 0.0f, 0.0f, angle);
        EXPECT_NEAR(kinora::RotationToMuscles(axes, q).x, angle, 1e-5f) << angle;
        EXPECT_TRUE(SameRotation(kinora::MusclesToRotation(axes, {angle, 0.0f, 0.0f, 0.0f}), q)) << angle;
    }
    // The normalised axes divide by their limit: 0.8 rad about Y is muscle 0.4 with a limit of 2.
    EXPECT_NEAR(kinora::RotationToMuscles(axes, AxisAngle(0.0f, 1.0f, 0.0f, 0.8f)).y, 0.4f, 1e-5f);
}

TEST(JointMuscles, LargeAnglesWrapAndHalfAnglesClamp)
{
    Axes axes;
    // On X and Y a muscle of 1 is a half turn, so 1.5 asks for more than that. The limit of 10 on
    // Z lets a muscle well below 1 come close to a half turn.
    axes.m_Limit.m_Min = {-3.14159265f, -3.14159265f, -10.0f, 0.0f};
    axes.m_Limit.m_Max = {3.14159265f, 3.14159265f, 10.0f, 0.0f};
    axes.m_Type = 0;
    // 1.5 x pi = 4.712 rad wraps to -1.5708: the rotation of a quarter turn the other way.
    EXPECT_TRUE(
        SameRotation(kinora::MusclesToRotation(axes, {1.5f, 0.0f, 0.0f, 0.0f}), AxisAngle(1.0f, 0.0f, 0.0f, -1.5707964f)));
    // 0.318 x 10 = 3.18 rad: past the clamp of the half angle, finite and close to a half turn.
    const float4 clamped = kinora::MusclesToRotation(axes, {0.0f, 0.0f, 0.3141f, 0.0f});
    // The tangent of the half angle grows without bound towards a half turn, so an infinity or NaN
    // would show in these lanes first.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(clamped[i]));
    // Near a half turn about Z almost the whole quaternion lies in z; its sign is left open
    // because both signs are the same rotation.
    EXPECT_NEAR(std::fabs(clamped.z), 1.0f, 1e-5f);
    // A joint-frame rotation with w = 0 goes through the small substitute, not a division by zero.
    const float4 m = kinora::RotationToMuscles(axes, {1.0f, 0.0f, 0.0f, 0.0f});
    // With w replaced by 1e-6 the angle is 2 atan(1e6), a hair under pi, so the muscle comes out
    // just below 1.
    EXPECT_TRUE(std::isfinite(m.x));
    EXPECT_NEAR(m.x, 2.0f * std::atan(1.0f / 1e-6f) / 3.14159265f, 1e-5f);
}

TEST(JointMuscles, TypesRoundTripInsideTheirLimits)
{
    // All values lie within -1 to 1 with mixed signs, so both sides of the limits are used.
    const float4 muscles[] = {{0.3f, -0.4f, 0.5f, 0.0f}, {-0.8f, 0.1f, -0.2f, 0.0f}, {0.0f, 0.9f, 0.6f, 0.0f}};
    for (uint32_t type : {0u, 1u, 2u})
        for (const float4& m : muscles)
        {
            // With a limit of 1.2, muscle 0.3 becomes 0.36 rad and is divided back to 0.3. The
            // largest angle is 0.9 x 1.2 = 1.08 rad, far from the wrap at a half turn.
            const Axes axes = LimitedAxes(type, 1.2f);
            const float4 back = kinora::RotationToMuscles(axes, kinora::MusclesToRotation(axes, m));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back[i], m[i], 1e-5f) << "type " << type << " axis " << i;
        }
    // Type 3 is an Euler path without limits (the default axes): both ways invert.
    Axes euler;
    euler.m_PreQ = AxisAngle(0.0f, 1.0f, 0.0f, 0.4f);
    // These are angles in radians, not fractions of a limit. Each is well below a quarter turn,
    // beyond which Euler angles may come back as a different but equal triple.
    const float4 angles{0.2f, -0.5f, 0.3f, 0.0f};
    const float4 back = kinora::RotationToMuscles(euler, kinora::MusclesToRotation(euler, angles));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], angles[i], 1e-5f) << i;
}

TEST(JointMuscles, NegativeSignsReverseTheirAxes)
{
    Axes plain = LimitedAxes(0);
    Axes flipped = plain;
    // Only Y is reversed. Its limits are symmetric, so the reversed angle is divided by the same
    // size of limit and the muscle changes sign but not magnitude.
    flipped.m_Sgn = {1.0f, -1.0f, 1.0f, 1.0f};
    // One rotation, built with the plain axes, is read through both sets, so any difference comes
    // from the signs alone.
    const float4 q = kinora::MusclesToRotation(plain, {0.2f, 0.3f, -0.1f, 0.0f});
    const float4 a = kinora::RotationToMuscles(plain, q);
    const float4 b = kinora::RotationToMuscles(flipped, q);
    EXPECT_NEAR(b.x, a.x, 1e-6f);
    EXPECT_NEAR(b.y, -a.y, 1e-6f);
    EXPECT_NEAR(b.z, a.z, 1e-6f);
}

namespace
{
// A chain root - e - f - g with axes on e and f (bones along X), mapped as a human's left lower arm and hand.
class TwistShareTest : public testing::Test
{
protected:
    // Builds the skeleton first, because both poses are allocated from it, then the mapping and
    // the starting local rotations.
    void SetUp() override
    {
        m_Skeleton = kinora::AllocSkeleton(4, 2, m_Allocator);
        kinora::Node* nodes = m_Skeleton->m_Node.Get();
        // Each node's parent is the one before it, which gives node 0 the parent -1 and makes it
        // the root. The second -1 means no axes until e and f get theirs below.
        for (int32_t i = 0; i < 4; ++i)
            nodes[i] = {i - 1, -1};
        nodes[1].m_AxesId = 0;
        nodes[2].m_AxesId = 1;
        for (uint32_t i = 0; i < 2; ++i)
        {
            Axes& axes = m_Skeleton->m_AxesArray.Get()[i];
            axes = LimitedAxes(1, 2.0f); // twist applied first: the twist muscle is the whole twist
            // Identity frames replace the tilted ones of LimitedAxes, so twist is a turn about the
            // node's own X axis, the direction in which the bone points.
            axes.m_PreQ = kinora::QuaternionIdentity();
            axes.m_PostQ = kinora::QuaternionIdentity();
        }
        m_Local = kinora::AllocSkeletonPose(*m_Skeleton, m_Allocator);
        m_Global = kinora::AllocSkeletonPose(*m_Skeleton, m_Allocator);
        m_Human.m_Skeleton.Set(m_Skeleton);
        // The bone numbers differ from the node numbers here, so using a bone as a node index
        // without the mapping would hit the wrong node.
        m_Human.m_HumanBoneIndex[kinora::kLeftLowerArm] = 1;
        m_Human.m_HumanBoneIndex[kinora::kLeftHand] = 2;
        kinora::xform* local = m_Local->m_X.Get();
        // A turned root keeps e's local and global rotations apart; mixing them up would go
        // unnoticed with an identity root.
        local[0].q = AxisAngle(0.0f, 1.0f, 0.0f, 0.5f);
        // e twists about its bone and bends; f bends.
        local[1].q = kinora::QuatMul(AxisAngle(0.0f, 0.0f, 1.0f, 0.4f), AxisAngle(1.0f, 0.0f, 0.0f, 0.8f));
        local[2].q = AxisAngle(0.0f, 1.0f, 0.0f, 0.3f);
    }
    // Poses go before the skeleton they were allocated from. The final count covers the scratch
    // poses of GlobalRotation too.
    void TearDown() override
    {
        kinora::FreeSkeletonPose(m_Global, m_Allocator);
        kinora::FreeSkeletonPose(m_Local, m_Allocator);
        kinora::FreeSkeleton(m_Skeleton, m_Allocator);
        EXPECT_EQ(m_Allocator.m_Allocations, m_Allocator.m_Frees);
    }
    // Computes the rotation from the current m_Local on each call, so calls before and after
    // sharing can be compared. The scratch pose leaves m_Global alone, and the result is copied
    // out before that pose is freed.
    float4 GlobalRotation(int32_t node)
    {
        kinora::SkeletonPose* scratch = kinora::AllocSkeletonPose(*m_Skeleton, m_Allocator);
        kinora::SkeletonPoseToGlobal(*m_Skeleton, *m_Local, *scratch);
        const float4 q = scratch->m_X.Get()[node].q;
        kinora::FreeSkeletonPose(scratch, m_Allocator);
        return q;
    }

    CountingAllocator m_Allocator;
    kinora::Skeleton* m_Skeleton = nullptr;
    kinora::SkeletonPose* m_Local = nullptr;
    // Handed to ShareTwistWithChild as its global pose; the checks do not read it.
    kinora::SkeletonPose* m_Global = nullptr;
    kinora::Human m_Human;
};
} // namespace

TEST_F(TwistShareTest, FullWeightKeepsBothRotations)
{
    // Copies, not references: the call below may write to both nodes. The weight is the part of
    // the twist the bone keeps, so 1 moves nothing.
    const float4 e = m_Local->m_X.Get()[1].q;
    const float4 f = m_Local->m_X.Get()[2].q;
    kinora::ShareTwistWithChild(m_Human, *m_Local, *m_Global, kinora::kLeftLowerArm, kinora::kLeftHand, 1.0f);
    EXPECT_TRUE(SameRotation(m_Local->m_X.Get()[1].q, e));
    EXPECT_TRUE(SameRotation(m_Local->m_X.Get()[2].q, f));
}

TEST_F(TwistShareTest, ZeroWeightMovesTheWholeTwistToTheChild)
{
    // Taken before the call, since the local pose is overwritten in place.
    const float4 childGlobal = GlobalRotation(2);
    const float4 along{1.0f, 0.0f, 0.0f, 0.0f};
    const float4 boneDirection = kinora::Rotate(GlobalRotation(1), along);
    kinora::ShareTwistWithChild(m_Human, *m_Local, *m_Global, kinora::kLeftLowerArm, kinora::kLeftHand, 0.0f);
    // SetUp gave e a twist of 0.8 rad, which is muscle 0.4 at a limit of 2. Weight 0 leaves none
    // of it on e.
    EXPECT_NEAR(kinora::JointRotationToMuscles(*m_Skeleton, *m_Local, 1).x, 0.0f, 1e-5f);
    // Taking off a turn about the bone's own axis cannot swing the bone, so the lower arm still
    // points the same way.
    EXPECT_TRUE(Near(kinora::Rotate(GlobalRotation(1), along), boneDirection));
    // The child's local rotation takes up the removed twist, so its global orientation stays as it
    // was.
    EXPECT_TRUE(SameRotation(GlobalRotation(2), childGlobal));
}

// The limbs share their twists distal pair first, each pair with its own setting: the same eight steps by hand give
// the same pose, and the hands and feet keep their orientation.
TEST(JointMuscles, LimbTwistsAreSharedDistalPairFirstWithEachPairsSetting)
{
    TestHumanoid body;
    kinora::Human& human = body.m_Human;
    // Four different settings, so a pair that used another pair's value would give a different
    // pose.
    human.m_ArmTwist = 0.25f;
    human.m_ForeArmTwist = 0.75f;
    human.m_UpperLegTwist = 0.4f;
    human.m_LegTwist = 0.6f;
    kinora::CopySkeletonPosePrefix(*body.m_Reference, *body.m_Local);
    const int limbBones[] = {kinora::kLeftUpperArm, kinora::kLeftLowerArm, kinora::kRightUpperArm, kinora::kRightLowerArm,
                             kinora::kLeftUpperLeg, kinora::kLeftLowerLeg, kinora::kRightUpperLeg, kinora::kRightLowerLeg};
    // The twist muscle runs from 0.2 to 0.9 over the eight bones, so no two limbs share the same
    // values and a left-right mix-up shows.
    for (int i = 0; i < 8; ++i)
        kinora::MusclesToJointRotation(*body.m_Skeleton, *body.m_Local, {0.2f + 0.1f * static_cast<float>(i), 0.3f, -0.2f, 0.0f},
                                       limbBones[i] + 1);
    const auto poseOf = [&body]
    { return std::vector<kinora::xform>(body.m_Local->m_X.Get(), body.m_Local->m_X.Get() + TestHumanoid::kNodeCount); };
    // Kept so that the second run can begin from exactly the same local pose as the first.
    const std::vector<kinora::xform> start = poseOf();
    const int ends[] = {kinora::kLeftHand, kinora::kRightHand, kinora::kLeftFoot, kinora::kRightFoot};
    std::vector<float4> endsBefore;
    for (int end : ends)
        endsBefore.push_back(body.Global(end).q);

    struct Step
    {
        int bone, child;
        // The part of the twist that stays on bone; the rest goes to child.
        float weight;
    };
    // Order matters within a limb. The upper arm's step adds twist to the lower arm, so if it came
    // first, the lower arm would pass part of that on to the hand and the pose would differ.
    const Step steps[] = {
        {kinora::kLeftLowerArm, kinora::kLeftHand, 0.75f},   {kinora::kLeftUpperArm, kinora::kLeftLowerArm, 0.25f},
        {kinora::kRightLowerArm, kinora::kRightHand, 0.75f}, {kinora::kRightUpperArm, kinora::kRightLowerArm, 0.25f},
        {kinora::kLeftLowerLeg, kinora::kLeftFoot, 0.6f},    {kinora::kLeftUpperLeg, kinora::kLeftLowerLeg, 0.4f},
        {kinora::kRightLowerLeg, kinora::kRightFoot, 0.6f},  {kinora::kRightUpperLeg, kinora::kRightLowerLeg, 0.4f}};
    for (const Step& step : steps)
        kinora::ShareTwistWithChild(human, *body.m_Local, *body.m_Global, step.bone, step.child, step.weight);
    const std::vector<kinora::xform> expected = poseOf();

    // Undoes the steps made by hand; without this the twists would be shared a second time.
    std::copy(start.begin(), start.end(), body.m_Local->m_X.Get());
    kinora::DistributeLimbTwists(human, *body.m_Local, *body.m_Global);
    const std::vector<kinora::xform> result = poseOf();
    for (size_t node = 0; node < result.size(); ++node)
        EXPECT_TRUE(SameRotation(result[node].q, expected[node].q)) << "node " << node;
    // A global orientation is a product of rotations down the chain, so rounding adds up and the
    // tolerance is wider than for single nodes.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(SameRotation(body.Global(ends[i]).q, endsBefore[i], 1e-4f)) << ends[i];
}

TEST(JointMuscles, FromToRotationOfOppositeDirectionsIsAHalfTurn)
{
    const float4 a{1.0f, 0.0f, 0.0f, 0.0f};
    // Opposite vectors have a zero cross product and so give no axis. Any perpendicular axis is
    // right, which is why only the effect on a is checked and not the quaternion.
    const float4 q = kinora::FromToRotation(a, -a);
    EXPECT_TRUE(Near(kinora::Rotate(q, a), -a));
    // Lengths 2 and 3 must not matter: the result has to be a pure rotation that takes unit Y to
    // unit Z.
    const float4 up{0.0f, 2.0f, 0.0f, 0.0f};
    EXPECT_TRUE(Near(kinora::Rotate(kinora::FromToRotation(up, {0.0f, 0.0f, 3.0f, 0.0f}), {0.0f, 1.0f, 0.0f, 0.0f}),
                     {0.0f, 0.0f, 1.0f, 0.0f}));
}
} // namespace KinoraTests

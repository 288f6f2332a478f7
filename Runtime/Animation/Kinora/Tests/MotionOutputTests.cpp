// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/MotionOutput.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

// Every foot, root and speed value set here differs from the others, so a test that mixes up two
// fields fails. The velocities divide cleanly: a quarter of (4, 0, 8) is (1, 0, 2).
MotionOutput MovingOutput()
{
    MotionOutput output;
    output.m_DeltaTime = 0.5f;
    output.m_Velocity = float4(4, 0, 8, 0);
    output.m_AngularVelocity = float4(0, 2, 0, 0);
    output.m_RootX.q = YawRotation(0.6f);
    output.m_MotionX.q = YawRotation(-0.4f);
    output.m_TargetX.q = YawRotation(0.2f);
    output.m_LeftFootX.q = YawRotation(1.0f);
    output.m_LeftFootSpeed = 3.0f;
    output.m_RightFootAngularSpeed = 2.0f;
    output.m_GravityWeight = 1.0f;
    output.m_PlanarWeight = 1.0f;
    return output;
}

// Goal bits follow one another from kMaskGoalFirstBit, so a goal's number is added to it to find
// its bit. The foot speeds and foot transforms checked below rely on these two bits being set.
HumanPoseMask RootAndFeet()
{
    HumanPoseMask mask;
    mask.Set(kMaskRootBit);
    mask.Set(kMaskGoalFirstBit + kLeftFootGoal);
    mask.Set(kMaskGoalFirstBit + kRightFootGoal);
    return mask;
}

TEST(MotionOutput, OneQuarterSourceNormalisedLeansTowardsIdentity)
{
    const MotionOutput source = MovingOutput();
    MotionOutput sum;
    sum.m_DeltaTime = 9.0f;
    // Clearing for a sum writes zero quaternions, not identity ones, because an identity already
    // in the sum would count as an extra source. The delta time is left alone, so 9.0 must survive
    // the whole sequence.
    MotionOutputClearForSum(sum);
    EXPECT_EQ(sum.m_DeltaTime, 9.0f);
    EXPECT_EQ(sum.m_RootX.q, float4());
    MotionOutputAdd(sum, source, true, true, RootAndFeet(), 0.25f);
    MotionOutputNormalize(sum, true, true, RootAndFeet(), 0.25f);
    // The weights add up to 0.25, and the missing 0.75 is filled with the identity rotation, whose
    // only non-zero part is w. Normalising the total then gives a rotation between identity and
    // the source.
    const float4 lean(0, 0, 0, 0.75f);
    EXPECT_TRUE(Near(sum.m_RootX.q, NormalizeQuat(source.m_RootX.q * 0.25f + lean)));
    EXPECT_TRUE(Near(sum.m_MotionX.q, NormalizeQuat(source.m_MotionX.q * 0.25f + lean)));
    EXPECT_TRUE(Near(sum.m_LeftFootX.q, NormalizeQuat(source.m_LeftFootX.q * 0.25f + lean)));
    // Velocities stay scaled by the weight and are not divided by its sum: 4 * 0.25 = 1 and 8 *
    // 0.25 = 2. The gravity weight below is divided, so 0.25 / 0.25 gives back 1.
    EXPECT_TRUE(Near(sum.m_Velocity, float4(1, 0, 2, 0)));
    EXPECT_TRUE(Near(sum.m_AngularVelocity, float4(0, 0.5f, 0, 0)));
    EXPECT_EQ(sum.m_LeftFootSpeed, 3.0f); // the source's, not a quarter
    EXPECT_EQ(sum.m_RightFootAngularSpeed, 2.0f);
    EXPECT_FLOAT_EQ(sum.m_GravityWeight, 1.0f); // divided by W
    EXPECT_EQ(sum.m_DeltaTime, 9.0f);
}

TEST(MotionOutput, BlendAtOneCopiesAndLeavesTheDeltaTime)
{
    const MotionOutput source = MovingOutput();
    MotionOutput destination;
    destination.m_DeltaTime = 0.125f;
    MotionOutputBlend(destination, source, true, true, RootAndFeet(), 1.0f);
    EXPECT_EQ(destination.m_DeltaTime, 0.125f);
    // The comparison is exact, not Near: at weight one the result has to equal the source without
    // rounding from an interpolation.
    EXPECT_EQ(destination.m_RootX, source.m_RootX);
    EXPECT_EQ(destination.m_LeftFootX, source.m_LeftFootX);
    EXPECT_EQ(destination.m_Velocity, source.m_Velocity);
}

TEST(MotionOutput, PlanarWeightMovesOnlyWithHuman)
{
    const MotionOutput source = MovingOutput();
    MotionOutput destination;
    // A start value of 0.5 differs from the source's 1.0, so a copy or blend that touched this
    // field without the human flag would show.
    destination.m_PlanarWeight = 0.5f;
    MotionOutputCopy(destination, source, true, false, RootAndFeet());
    EXPECT_EQ(destination.m_PlanarWeight, 0.5f);
    MotionOutputBlend(destination, source, true, false, RootAndFeet(), 0.5f);
    EXPECT_EQ(destination.m_PlanarWeight, 0.5f);
    EXPECT_EQ(destination.m_LeftFootSpeed, 0.0f); // feet need human
    MotionOutputBlend(destination, source, true, true, RootAndFeet(), 0.5f);
    // Halfway from 0.5 to the source's 1.0 is 0.75. The foot speed is not interpolated: it becomes
    // the source's full 3.0 even at weight 0.5.
    EXPECT_EQ(destination.m_PlanarWeight, 0.75f);
    EXPECT_EQ(destination.m_LeftFootSpeed, 3.0f);
    // With both flags off the copy has nothing to transfer, whatever the mask says.
    MotionOutput untouched;
    MotionOutputCopy(untouched, source, false, false, RootAndFeet());
    EXPECT_EQ(untouched.m_Velocity, float4());
}

TEST(MotionOutput, OppositeRotationsAddInOneHemisphere)
{
    MotionOutput a = MovingOutput();
    MotionOutput b = MovingOutput();
    // A quaternion and its negative stand for the same rotation. Added as they are, 0.5 * q and
    // 0.5 * -q would cancel to zero and leave nothing to normalise, so the add has to bring the
    // second one to the sign of the sum.
    b.m_RootX.q = -a.m_RootX.q;
    MotionOutput sum;
    MotionOutputClearForSum(sum);
    MotionOutputAdd(sum, a, true, false, HumanPoseMask(), 0.5f);
    MotionOutputAdd(sum, b, true, false, HumanPoseMask(), 0.5f);
    MotionOutputNormalize(sum, true, false, HumanPoseMask(), 1.0f);
    EXPECT_TRUE(Near(sum.m_RootX.q, a.m_RootX.q));
}

TEST(MotionOutput, AngularVelocityIgnoresTheSignOfW)
{
    MotionOutput output;
    output.m_DeltaTime = 0.5f;
    const float4 q = YawRotation(0.5f);
    MotionOutputSetAngularVelocity(output, q);
    // A yaw of 0.5 over 0.5 seconds is 1.0 per second about y.
    EXPECT_TRUE(Near(output.m_AngularVelocity, float4(0, 1.0f, 0, 0)));
    // Only w changes sign while x, y and z stay, and the velocity has to come out the same.
    MotionOutputSetAngularVelocity(output, float4(q.x, q.y, q.z, -q.w));
    EXPECT_TRUE(Near(output.m_AngularVelocity, float4(0, 1.0f, 0, 0)));
    // The way back multiplies by the delta time, 1.0 * 0.5 = 0.5, and so restores the first
    // rotation.
    EXPECT_TRUE(Near(MotionOutputDeltaRotation(output), q));
    // A division by this delta time would give no finite number. Both velocities must be written
    // as zero instead, which also replaces the 1.0 left by the calls above.
    output.m_DeltaTime = 0.0f;
    MotionOutputSetVelocities(output, xform());
    EXPECT_EQ(output.m_AngularVelocity, float4());
    EXPECT_EQ(output.m_Velocity, float4());
}
TEST(MotionOutput, ClearKeepMotionKeepsRootMotionAndWeights)
{
    MotionOutput output = MovingOutput();
    const MotionOutput before = output;
    MotionOutputClearKeepMotion(output);
    EXPECT_EQ(output.m_RootX, before.m_RootX);
    EXPECT_EQ(output.m_MotionX, before.m_MotionX);
    EXPECT_EQ(output.m_GravityWeight, 1.0f);
    EXPECT_EQ(output.m_PlanarWeight, 1.0f);
    // Unlike the clear for a sum, this one resets the delta time too, here from 0.5 to 0.
    EXPECT_EQ(output.m_DeltaTime, 0.0f);
    EXPECT_EQ(output.m_Velocity, float4());
    EXPECT_EQ(output.m_LeftFootX, xform());
    EXPECT_EQ(output.m_TargetX, xform());
    EXPECT_EQ(output.m_LeftFootSpeed, 0.0f);
    // The full clear also drops what the previous call kept, and sets the root to the default
    // transform rather than to a zero quaternion.
    MotionOutputClear(output);
    EXPECT_EQ(output.m_RootX, xform());
    EXPECT_EQ(output.m_GravityWeight, 0.0f);
}
} // namespace
} // namespace KinoraTests

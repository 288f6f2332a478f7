// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ClipMotion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// A clip whose seven curves of one transform (motion at base 0 or root at base 7) are values 0..6.
struct MotionClip
{
    // Wraps the array in a struct so that At can return it by value; callers pass `v` on as the
    // sample pointer.
    struct Values
    {
        float v[7];
    };
    /// t.x, t.y, t.z, q.x, q.y, q.z, q.w of a transform, as its seven curves hold them.
    static Values At(const xform& x) { return {{x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w}}; }

    ClipMuscleConstant constant;
    // The constant points into this member, so a MotionClip must stay where it was built. A copy
    // would keep referring to the deltas of the other object.
    ValueDelta deltas[7];

    // Curve base + i reads sample i, and its delta runs from component i of `start` to that of
    // `stop`. The base alone decides whether the clip moves by its motion curves or by its root
    // curves.
    MotionClip(int base, const xform& start, const xform& stop)
    {
        constant.m_KeepOriginalPositionY = false;
        for (int i = 0; i < 7; ++i)
            constant.m_IndexArray[base + i] = i;
        const Values s = At(start);
        const Values e = At(stop);
        for (int i = 0; i < 7; ++i)
            deltas[i] = {s.v[i], e.v[i]};
        constant.m_ValueArrayCount = 7;
        constant.m_ValueArrayDelta.Set(deltas);
        // The stored poses agree with the ends of the curves here. A test that needs them to
        // differ overwrites m_StopX afterwards.
        constant.m_StartX = start;
        constant.m_StopX = stop;
    }
};

xform Translation(float x, float y = 0.0f, float z = 0.0f)
{
    xform result;
    result.t = float4(x, y, z, 0.0f);
    return result;
}

// `angle` is in radians, about the vertical axis.
xform Turned(float angle, float x = 0.0f)
{
    xform result = Translation(x);
    result.q = YawRotation(angle);
    return result;
}

TEST(ClipMotion, NoMotionAndNoRootCurvesLeavesTheOutputClearedAndTheReferenceAtIdentity)
{
    // No index is set in this constant, so the evaluation finds neither motion nor root curves to
    // read.
    ClipMuscleConstant constant;
    MotionOutput output;
    // Output and reference are filled with other values first; otherwise the test could not tell
    // clearing from leaving alone.
    output.m_Velocity = float4(1, 2, 3, 4);
    output.m_PlanarWeight = 0.5f;
    ClipMotionReference reference;
    reference.m_StartX = Translation(5.0f);
    const float values[1] = {0.0f};
    ClipMuscleInput input;
    input.m_Time = 0.5f;
    EvaluateClipMotion(constant, input, values, values, output, false, &reference);
    EXPECT_EQ(output.m_Velocity, float4());
    EXPECT_EQ(output.m_PlanarWeight, 0.0f);
    EXPECT_EQ(output.m_RootX, xform());
    EXPECT_EQ(reference.m_StartX, xform());
    EXPECT_EQ(reference.m_MotionX, xform());
}

TEST(ClipMotion, LoopingStepsCountWholeCyclesAndNonLoopingStepsTakeTheRawDifference)
{
    // Motion along x from 0 at the start to 1 at the stop, one second long.
    struct Case
    {
        const char* name;
        bool loop;
        float previousTime, currentTime;
        float previousX, currentX;
        // From 0.9 to 1.1 the curve value falls from 0.9 to 0.1, a raw step of -0.8. Looping adds
        // the full cycle of length 1 in between, giving 0.2. From -0.1 to 0.1 no cycle is added
        // and -0.8 remains.
        float deltaX; // of the step
    };
    const Case cases[] = {
        {"looping 0.9 -> 1.1 holds one full cycle", true, 0.9f, 1.1f, 0.9f, 0.1f, 0.2f},
        {"non-looping 0.9 -> 1.1: raw backward difference", false, 0.9f, 1.1f, 0.9f, 0.1f, -0.8f},
        {"looping -0.1 -> 0.1 counts no cycle", true, -0.1f, 0.1f, 0.9f, 0.1f, -0.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MotionClip clip(kMotionCurveBase, xform(), Translation(1.0f));
        clip.constant.m_LoopTime = c.loop;
        ClipMuscleInput input;
        input.m_PrevTime = c.previousTime;
        input.m_Time = c.currentTime;
        const MotionClip::Values previous = MotionClip::At(Translation(c.previousX));
        const MotionClip::Values current = MotionClip::At(Translation(c.currentX));
        MotionOutput output;
        EvaluateClipMotion(clip.constant, input, previous.v, current.v, output, false, nullptr);
        // The clip is one second long, so the normalized step 1.1 - 0.9 is also 0.2 seconds,
        // whether the clip loops or not.
        EXPECT_FLOAT_EQ(output.m_DeltaTime, 0.2f);
        // The velocity is the step divided by the delta time; multiplying again gives back the
        // distance.
        EXPECT_NEAR(output.m_Velocity.x * output.m_DeltaTime, c.deltaX, 1e-5f);
        EXPECT_EQ(output.m_PlanarWeight, 0.0f); // motion curves leave it 0
    }
}

TEST(ClipMotion, RootPathHoldsAndOffsets)
{
    // Root curves: the clip turns a quarter about the vertical axis and walks 2 along x.
    const xform start = Translation(1.0f, 0.5f, 3.0f);
    // x goes from 1 to 3, while y and z are set to the start's values below so that the clip walks
    // along x only.
    xform stop = Turned(1.5707964f, 3.0f);
    stop.t.y = 0.5f;
    stop.t.z = 3.0f;
    // Half a radian before `current`, and the two times are 0.25 s apart, so the plain turning
    // speed is 0.5 / 0.25 = 2 radians per second.
    xform previous = Turned(0.5f, 1.5f);
    xform current = Turned(1.0f, 2.0f);
    previous.t.y = current.t.y = 0.5f;
    ClipMuscleInput input;
    input.m_PrevTime = 0.25f;
    input.m_Time = 0.5f;
    const MotionClip::Values previousValues = MotionClip::At(previous);
    const MotionClip::Values currentValues = MotionClip::At(current);
    // Builds a new clip for each call and applies `setUp` after the constructor, so no option
    // carries over from one block to the next.
    const auto evaluate =
        [&](const std::function<void(ClipMuscleConstant&)>& setUp, MotionOutput& output, ClipMotionReference& reference)
    {
        MotionClip clip(kRootCurveBase, start, stop);
        setUp(clip.constant);
        EvaluateClipMotion(clip.constant, input, previousValues.v, currentValues.v, output, false, &reference);
    };

    // Evaluated without options; the blocks for the orientation offset and for mirroring compare
    // with this result.
    MotionOutput plain;
    ClipMotionReference plainReference;
    evaluate([](ClipMuscleConstant&) {}, plain, plainReference);
    // Root curves give the planar weight 1, where motion curves leave it 0.
    EXPECT_EQ(plain.m_PlanarWeight, 1.0f);
    EXPECT_NEAR(plain.m_AngularVelocity.y, 0.5f / 0.25f, 1e-4f);

    MotionOutput held;
    ClipMotionReference heldReference;
    // Holding the orientation takes the turn out of the motion: no angular velocity, and the
    // motion and stop rotations equal the start rotation.
    evaluate([](ClipMuscleConstant& c) { c.m_LoopBlendOrientation = true; }, held, heldReference);
    EXPECT_TRUE(Near(held.m_AngularVelocity, float4()));
    EXPECT_TRUE(Near(heldReference.m_MotionX.q, heldReference.m_StartX.q));
    EXPECT_TRUE(Near(heldReference.m_StopX.q, heldReference.m_StartX.q));

    MotionOutput planar;
    ClipMotionReference planarReference;
    // Holding the XZ position clears the planar velocity exactly, so it is compared without a
    // tolerance.
    evaluate([](ClipMuscleConstant& c) { c.m_LoopBlendPositionXZ = true; }, planar, planarReference);
    EXPECT_EQ(planar.m_PlanarWeight, 0.0f);
    EXPECT_EQ(planar.m_Velocity.x, 0.0f);
    EXPECT_EQ(planar.m_Velocity.z, 0.0f);

    MotionOutput kept;
    ClipMotionReference keptReference;
    evaluate(
        [](ClipMuscleConstant& c)
        {
            c.m_KeepOriginalPositionXZ = true;
            c.m_KeepOriginalPositionY = true;
            c.m_KeepOriginalOrientation = true;
            c.m_Level = 0.25f;
            c.m_OrientationOffsetY = 90.0f;
        },
        kept, keptReference);
    // The start moves from x = 1, z = 3 to the origin, the level supplies the height 0.25, and the
    // offset of 90 degrees becomes a yaw of 1.5707964 radians.
    EXPECT_TRUE(Near(keptReference.m_StartX.t, float4(0.0f, 0.25f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(keptReference.m_StartX.q, YawRotation(1.5707964f)));

    MotionOutput turned;
    ClipMotionReference turnedReference;
    evaluate([](ClipMuscleConstant& c) { c.m_OrientationOffsetY = 90.0f; }, turned, turnedReference);
    // The offset is multiplied from the left, and it turns the rotation only: the translations
    // equal those of the plain run.
    EXPECT_TRUE(Near(turnedReference.m_MotionX.q, QuatMul(YawRotation(1.5707964f), plainReference.m_MotionX.q)));
    EXPECT_TRUE(Near(turnedReference.m_MotionX.t, plainReference.m_MotionX.t));
    EXPECT_TRUE(Near(turnedReference.m_StartX.t, plainReference.m_StartX.t));

    MotionOutput mirrored;
    ClipMotionReference mirroredReference;
    // The clip's own mirror flag changes nothing here, as the human argument passed by `evaluate`
    // is false.
    evaluate([](ClipMuscleConstant& c) { c.m_Mirror = true; }, mirrored, mirroredReference);
    EXPECT_TRUE(Near(mirrored.m_Velocity, plain.m_Velocity));
    EXPECT_TRUE(Near(mirrored.m_AngularVelocity, plain.m_AngularVelocity));
    EXPECT_TRUE(Near(mirrored.m_MotionX, plain.m_MotionX));
}

TEST(ClipMotion, BackwardPlaybackGivesANegativeDeltaTime)
{
    MotionClip clip(kMotionCurveBase, xform(), Translation(1.0f));
    // Makes the clip two seconds long, so a normalized step of 0.5 - 0.75 = -0.25 lasts -0.5
    // seconds.
    clip.constant.m_StopTime = 2.0f;
    ClipMuscleInput input;
    input.m_Speed = -1.0f;
    input.m_PrevTime = 0.75f;
    input.m_Time = 0.5f;
    const MotionClip::Values previous = MotionClip::At(Translation(0.75f));
    const MotionClip::Values current = MotionClip::At(Translation(0.5f));
    MotionOutput output;
    EvaluateClipMotion(clip.constant, input, previous.v, current.v, output, false, nullptr);
    EXPECT_FLOAT_EQ(output.m_DeltaTime, -0.5f);

    float position, cycles, length;
    // Played backward, 0.25 becomes position 1 - 0.25 = 0.75, and 0.75 of the length 2 is the time
    // 1.5.
    EXPECT_FLOAT_EQ(ComputeClipTime(false, &position, &cycles, false, 0.25f, 0.0f, 2.0f, 0.0f, -1.0f, &length), 1.5f);
    EXPECT_FLOAT_EQ(position, 0.75f); // the speed's sign bit gives 1 - p
    EXPECT_FLOAT_EQ(length, 2.0f);
    // Looping wraps the position up into the cycle, from -1.25 to 0.75, but the cycle count is cut
    // toward zero to -1. Position plus cycles therefore does not give back a negative input time.
    EXPECT_FLOAT_EQ(ComputeClipTime(true, &position, &cycles, true, -1.25f, 0.0f, 1.0f, 0.0f, 1.0f, &length), 0.75f);
    EXPECT_FLOAT_EQ(cycles, -1.0f);
}

TEST(ClipMotion, LoopCyclesAndPowers)
{
    const xform step = Translation(1.0f);
    EXPECT_EQ(XformPower(step, 0), xform());
    EXPECT_TRUE(Near(XformPower(step, 3), Translation(3.0f)));
    // A cycle spans from 0 to 2, so two cycles add 4 to 0.5 and one negative cycle takes 2 away.
    EXPECT_TRUE(Near(AddLoopCycles(Translation(0.5f), xform(), Translation(2.0f), 2, 1.0f), Translation(4.5f)));
    EXPECT_TRUE(Near(AddLoopCycles(Translation(0.5f), xform(), Translation(2.0f), -1, 1.0f), Translation(-1.5f)));
    // With no cycles the pose comes back unchanged, hence the exact comparison.
    EXPECT_EQ(AddLoopCycles(Translation(0.5f), xform(), Translation(2.0f), 0, 1.0f), Translation(0.5f));
}
TEST(ClipMotion, AJumpOverMoreCyclesThanAnIntHoldsSaturatesAtTwoToTheThirty)
{
    // One cycle moves 1 along x; a script may set a normalized time of 1e10 (or -1e10) in one step.
    struct Case
    {
        float currentTime;
        // 1073741824 is two to the thirtieth. A cycle moves 1, so the distance equals the number
        // of cycles counted.
        float deltaX;
    };
    for (const Case& c : {Case{1e10f, 1073741824.0f}, Case{-1e10f, -1073741824.0f}})
    {
        SCOPED_TRACE(c.currentTime);
        MotionClip clip(kMotionCurveBase, xform(), Translation(1.0f));
        clip.constant.m_LoopTime = true;
        ClipMuscleInput input;
        input.m_Time = c.currentTime;
        // Makes the motion transform carry the whole cycles too, so it shows the same saturated
        // distance as the velocity.
        input.m_IncludeCycles = true;
        // Both samples are the same pose, so the entire step must come from the counted cycles.
        const MotionClip::Values values = MotionClip::At(xform());
        MotionOutput output;
        EvaluateClipMotion(clip.constant, input, values.v, values.v, output, false, nullptr);
        EXPECT_FLOAT_EQ(output.m_Velocity.x * output.m_DeltaTime, c.deltaX);
        EXPECT_FLOAT_EQ(output.m_MotionX.t.x, c.deltaX);
    }
}

TEST(ClipMotion, LoopBlendCorrectionGrowsLinearlyFromZeroAtTheCycleStart)
{
    // The root's motion ends at x = 2 but its stored stop pose at 2.5: the correction L is -0.5 along x.
    struct Case
    {
        float time;
        // The correction times the position in the cycle: 0.75 * -0.5 = -0.375.
        float rootX;
    };
    for (const Case& c : {Case{0.0f, 0.0f}, Case{0.5f, -0.25f}, Case{0.75f, -0.375f}})
    {
        SCOPED_TRACE(c.time);
        MotionClip clip(kRootCurveBase, xform(), Translation(2.0f));
        // Only the stored pose changes; the deltas set by the constructor still end at 2, which
        // creates the gap of 2 - 2.5 = -0.5.
        clip.constant.m_StopX = Translation(2.5f);
        clip.constant.m_LoopTime = true;
        clip.constant.m_LoopBlend = true;
        ClipMuscleInput input;
        // Equal times give no step, so the case looks at the pose alone.
        input.m_PrevTime = input.m_Time = c.time;
        // The curve value at this time on the way from 0 to 2. It does not show up in m_RootX,
        // which holds just the correction.
        const MotionClip::Values values = MotionClip::At(Translation(2.0f * c.time));
        MotionOutput output;
        EvaluateClipMotion(clip.constant, input, values.v, values.v, output, false, nullptr);
        EXPECT_TRUE(Near(output.m_RootX, Translation(c.rootX))) << output.m_RootX.t.x;
    }
}

TEST(ClipMotion, HumanEvaluationMirrorsVelocitiesAndPoses)
{
    // Root curves at values 0..6, "Spine Left-Right" (curve 43) at value 7.
    MotionClip clip(kRootCurveBase, xform(), Translation(2.0f));
    // The root curves use samples 0 to 6, so the muscle reads the eighth, and both sample arrays
    // need eight entries.
    clip.constant.m_IndexArray[43] = 7;
    ClipMuscleInput input;
    input.m_PrevTime = 0.25f;
    input.m_Time = 0.5f;
    const MotionClip::Values previousRoot = MotionClip::At(Translation(0.5f));
    // Also moves along z, so the mirrored run can show that this direction keeps its sign.
    const MotionClip::Values currentRoot = MotionClip::At(Translation(1.0f, 0.0f, 0.25f));
    float previous[8], current[8];
    // Copies the seven root values only; the muscle sample behind them is set separately.
    std::memcpy(previous, previousRoot.v, sizeof(previousRoot.v));
    std::memcpy(current, currentRoot.v, sizeof(currentRoot.v));
    previous[7] = current[7] = 0.3f;

    MotionOutput plain;
    EvaluateClipMotion(clip.constant, input, previous, current, plain, true, nullptr);
    EXPECT_NEAR(plain.m_Velocity.x, 2.0f, 1e-4f); // 0.5 along x in 0.25 s
    HumanPose pose;
    // Needs the output of EvaluateClipMotion for the same samples, because the pose takes its root
    // transform from there.
    EvaluateClipHumanPose(clip.constant, input, current, plain, pose);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[1], 0.3f);
    EXPECT_EQ(pose.m_RootX, plain.m_RootX);

    // Set in the input and not in the clip, so the same clip gives both the plain and the mirrored
    // result.
    input.m_Mirror = true;
    MotionOutput mirrored;
    EvaluateClipMotion(clip.constant, input, previous, current, mirrored, true, nullptr);
    // Mirroring flips the sideways x axis: the velocity 2 becomes -2, while z stays the same.
    EXPECT_NEAR(mirrored.m_Velocity.x, -plain.m_Velocity.x, 1e-5f);
    EXPECT_NEAR(mirrored.m_Velocity.z, plain.m_Velocity.z, 1e-5f);
    HumanPose mirroredPose;
    // Given the mirrored output, so that root and muscles come from the same mirrored evaluation.
    EvaluateClipHumanPose(clip.constant, input, current, mirrored, mirroredPose);
    EXPECT_FLOAT_EQ(mirroredPose.m_DoFArray[1], -0.3f); // a sideways muscle changes sign
}
} // namespace
} // namespace KinoraTests

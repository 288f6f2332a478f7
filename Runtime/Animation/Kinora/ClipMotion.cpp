// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ClipMotion.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"

namespace kinora
{
namespace
{
// The four bases index m_IndexArray, and the blocks lie back to back: 97 - 42 leaves 55 slots
// before the left hand, and each hand has 20 slots before the next base. Moving one base shifts
// which curves the pose reader picks up.
constexpr int kClipMotionMuscleBase = 42;
constexpr int kClipMotionLeftHandBase = 97;
constexpr int kClipMotionRightHandBase = 117;
constexpr int kClipMotionTranslationBase = 137;
constexpr float kClipMotionDegreesToRadians = 0.017453292f;
// Just below pi / 2, so the cosine of a clamped half angle stays above zero and the offset
// quaternion never gets a negative w.
constexpr float kClipMotionMaxHalfAngle = 1.5707954f;
constexpr float kClipMotionPi = 3.14159265f;

/// Reads human curve `curve` through the index table, or `fallback` when the clip has no such curve.
template <class Source> float ClipMotionCurve(const ClipMuscleConstant& constant, Source source, int curve, float fallback)
{
    // The index goes straight into the source without a bounds check. The source is not called for
    // a negative index, so a clip without the curve needs no sample for it.
    const int32_t index = constant.m_IndexArray[curve];
    return index < 0 ? fallback : source(index);
}

// Seven consecutive curves make one transform: translation x, y, z, then quaternion x, y, z, w.
// Only w falls back to 1, so a clip without rotation curves yields the identity instead of a zero
// quaternion. Separately sampled components need not have unit length, hence the normalization.
// Scale keeps the default of xform.
template <class Source> xform ClipMotionReadX(const ClipMuscleConstant& constant, Source source, int base)
{
    xform x;
    x.t = float4(ClipMotionCurve(constant, source, base, 0.0f), ClipMotionCurve(constant, source, base + 1, 0.0f),
                 ClipMotionCurve(constant, source, base + 2, 0.0f), 0.0f);
    x.q = NormalizeQuat(
        float4(ClipMotionCurve(constant, source, base + 3, 0.0f), ClipMotionCurve(constant, source, base + 4, 0.0f),
               ClipMotionCurve(constant, source, base + 5, 0.0f), ClipMotionCurve(constant, source, base + 6, 1.0f)));
    return x;
}

template <class Source> void ClipMotionReadPose(const ClipMuscleConstant& constant, Source source, HumanPose& pose)
{
    pose.m_RootX = ClipMotionReadX(constant, source, kRootCurveBase);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        // Goals are read seven curves apart in the order of m_GoalArray. Only translation and
        // rotation are copied, so the goal keeps whatever scale the caller's pose already had.
        const xform goal = ClipMotionReadX(constant, source, kLeftFootCurveBase + 7 * g);
        pose.m_GoalArray[g].m_X.t = goal.t;
        pose.m_GoalArray[g].m_X.q = goal.q;
    }
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = ClipMotionCurve(constant, source, kClipMotionMuscleBase + i, 0.0f);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = ClipMotionCurve(constant, source, kClipMotionLeftHandBase + i, 0.0f);
        pose.m_RightHandPose.m_DoFArray[i] = ClipMotionCurve(constant, source, kClipMotionRightHandBase + i, 0.0f);
    }
    for (int m = 0; m < kHumanTranslationCount; ++m)
    {
        const int base = kClipMotionTranslationBase + 3 * m;
        pose.m_TDoFArray[m] =
            float4(ClipMotionCurve(constant, source, base, 0.0f), ClipMotionCurve(constant, source, base + 1, 0.0f),
                   ClipMotionCurve(constant, source, base + 2, 0.0f), 0.0f);
    }
}

// Both bounds are inclusive, and one bound curve in the range is enough.
bool ClipMotionAnyCurve(const ClipMuscleConstant& constant, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (constant.m_IndexArray[i] >= 0)
            return true;
    return false;
}

} // namespace

// Keeps the turn about the y axis by dropping x and z and rescaling: (0.5, 0.5, 0.5, 0.5) becomes
// about (0, 0.707, 0, 0.707), a 90 degree heading. When y and w both vanish, as in a half turn
// about a horizontal axis, no heading can be derived and the identity is returned.
float4 ClipMotionHeading(const float4& q)
{
    const float4 yaw(0.0f, q.y, 0.0f, q.w);
    const float lengthSquared = Dot(yaw, yaw);
    return lengthSquared > 1e-30f ? yaw * (1.0f / std::sqrt(lengthSquared)) : QuaternionIdentity();
}

namespace
{
// Keeps divisions by w finite. A tiny negative w also becomes +1e-6, so its sign is lost.
float ClipMotionGuardedW(float w)
{
    return std::fabs(w) < 1e-6f ? 1e-6f : w;
}

// Dividing by w before normalizing picks, of q and -q, the one with positive w, which is the same
// rotation taken the short way: (0, 0.6, 0, -0.8) becomes (0, -0.6, 0, 0.8).
float4 ClipMotionPositiveW(const float4& q)
{
    const float w = ClipMotionGuardedW(q.w);
    return NormalizeQuat(float4(q.x / w, q.y / w, q.z / w, 1.0f));
}
} // namespace

// Wraps the angle into half a turn either side of zero before halving it. For 270 degrees, |a| +
// pi is 7.854, less one full turn 1.571, less pi -1.571, so the result is a turn of -90 degrees
// with y = -0.707 and w = 0.707. The wrap works on the magnitude and the sign is put back
// afterwards, so -270 gives +90.
float4 ClipMotionOrientationOffset(float degrees)
{
    const float a = degrees * kClipMotionDegreesToRadians;
    const float twoPi = 2.0f * kClipMotionPi;
    const float shifted = std::fabs(a) + kClipMotionPi;
    const float wrapped = (a < 0.0f ? -1.0f : 1.0f) * ((shifted - std::trunc(shifted / twoPi) * twoPi) - kClipMotionPi);
    const float half = std::clamp(wrapped * 0.5f, -kClipMotionMaxHalfAngle, kClipMotionMaxHalfAngle);
    return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

namespace
{
/// Cycle position p and count k of normalized time T; `negative` is whether the current time is below 0.
void ClipMotionCycle(bool loop, float normalizedTime, float cycleOffset, bool negative, float speed, float& p, float& k)
{
    if (loop)
    {
        // Truncation goes toward zero, so a time below zero leaves a negative fraction that the
        // added 1 brings back into the cycle: -1.25 gives k = -1 and p = 0.75, while 2.25 gives k
        // = 2 and p = 0.25.
        const float v = normalizedTime + cycleOffset;
        k = std::trunc(v);
        p = v - k;
        if (negative)
            p += 1.0f;
    }
    else
    {
        // A clip that does not loop ignores the cycle offset and holds its first or last position
        // outside 0..1.
        p = std::clamp(normalizedTime, 0.0f, 1.0f);
        k = 0.0f;
    }
    // Reversed playback reads the cycle from its end, so p = 0.25 becomes 0.75. signbit also
    // counts a speed of -0.0 as reversed.
    if (std::signbit(speed))
        p = 1.0f - p;
}

/// Whole cycles as an int: a time far beyond the int range (a script can set one) saturates at 2^30 cycles,
/// where a float holds no fraction any more, and a NaN time counts none.
int ClipMotionWholeCycles(float cycles)
{
    constexpr float kLimit = 1073741824.0f;
    if (std::isnan(cycles))
        return 0;
    // The clamp must come before the cast, because converting a float outside the int range is
    // undefined behaviour.
    return static_cast<int>(std::trunc(std::clamp(cycles, -kLimit, kLimit)));
}

xform ClipMotionTranslationOnly(const float4& t)
{
    xform x;
    x.t = t;
    return x;
}

// Works on a copy, so the caller's transform keeps its scale. Used where a product or inverse must
// not carry scale along.
xform ClipMotionUnitScale(xform x)
{
    x.s = float4(1, 1, 1, 1);
    return x;
}

// The foot is given relative to the root, so it goes through the root's full transform; a tilted
// root changes the height too.
float ClipMotionFootHeight(const xform& root, const float4& footTranslation)
{
    return XformMul(root, ClipMotionTranslationOnly(footTranslation)).t.y;
}

// The quaternion (0, 1, 0, 0) is a half turn about y. Multiplied on the right, it acts in the
// foot's own frame after the mirroring and leaves the translation alone.
xform ClipMotionMirrorFoot(const xform& foot)
{
    xform x = MirrorXform(foot);
    x.q = QuatMul(x.q, float4(0, 1, 0, 0));
    return x;
}
} // namespace

ClipMuscleConstant::ClipMuscleConstant()
{
    // Zero is a valid sample index, so an unset slot has to hold -1 or it would read sample 0.
    std::fill(std::begin(m_IndexArray), std::end(m_IndexArray), -1);
}

// This reader and the two delta readers below differ only in where a sample comes from, so missing
// curves and normalization are treated alike for current, start and stop transforms.
xform GetXFromValues(const ClipMuscleConstant& constant, const float* values, int base)
{
    return ClipMotionReadX(
        constant, [values](int32_t i) { return values[i]; }, base);
}

xform GetStartXFromDeltas(const ClipMuscleConstant& constant, const ValueDelta* deltas, int base)
{
    return ClipMotionReadX(
        constant, [deltas](int32_t i) { return deltas[i].m_Start; }, base);
}

xform GetStopXFromDeltas(const ClipMuscleConstant& constant, const ValueDelta* deltas, int base)
{
    return ClipMotionReadX(
        constant, [deltas](int32_t i) { return deltas[i].m_Stop; }, base);
}

// Gives the raw sampled pose with goals relative to the root; loop blending and mirroring are
// added by EvaluateClipHumanPose.
void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    ClipMotionReadPose(
        constant, [values](int32_t i) { return values[i]; }, pose);
}

void GetHumanPoseFromStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    ClipMotionReadPose(
        constant, [deltas](int32_t i) { return deltas[i].m_Start; }, pose);
}

// Slots 0 to 6. When one of them is bound, EvaluateClipMotion takes the motion from these curves
// instead of deriving it from the root curves in slots 7 to 13.
bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return ClipMotionAnyCurve(constant, 0, 6);
}
bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return ClipMotionAnyCurve(constant, 7, 13);
}
bool HasHumanCurves(const ClipMuscleConstant& constant)
{
    return ClipMotionAnyCurve(constant, 14, kHumanCurveCount - 1);
}

// For n = 5 (binary 101) the result takes d, then d^4, for d^5 in total. Zero or a negative n
// returns the default transform, so callers pass a magnitude and choose the direction through d.
// Scale is set to 1 first, as it would otherwise compound with each product.
xform XformPower(const xform& d, int n)
{
    // By squaring: a jump over many loop cycles costs log2(n) products, not n.
    xform base = ClipMotionUnitScale(d);
    xform result;
    while (n > 0)
    {
        if ((n & 1) != 0)
            result = XformMul(result, base);
        n >>= 1;
        if (n > 0)
            base = XformMul(base, base);
    }
    return result;
}

// Moves x by whole cycles of the clip's start-to-stop motion, multiplied on the left so that it
// applies outside x. With start z = 0, stop z = 2 and 3 cycles at positive speed, z = 0.5 becomes
// 6.5. The step runs forward when cycles and speed have the same sign: at negative speed, time
// -1.25 has k = -1 and a flipped p of 0.25, so position again grows with the distance from time
// zero.
xform AddLoopCycles(const xform& x, const xform& start, const xform& stop, int cycles, float speed)
{
    if (cycles == 0)
        return x;
    const xform d = (cycles < 0) == (speed < 0.0f) ? XformMul(stop, XformInverse(start)) : XformMul(start, XformInverse(stop));
    // The bound of -INT_MAX is there because std::abs of the smallest int overflows.
    return XformMul(XformPower(d, std::abs(std::max(cycles, -std::numeric_limits<int>::max()))), x);
}

// The translation offset is added as is and is not turned by offsetRotation. The holds come last,
// so a held channel takes the reference's value whatever the offsets did.
void ApplyMotionOffset(xform& x, const float4& offsetTranslation, const float4& offsetRotation, const xform& reference,
                       bool holdOrientation, bool holdY, bool holdXZ)
{
    x.t += offsetTranslation;
    x.q = NormalizeQuat(QuatMul(offsetRotation, x.q));
    if (holdOrientation)
        x.q = reference.q;
    if (holdY)
        x.t.y = reference.t.y;
    if (holdXZ)
    {
        x.t.x = reference.t.x;
        x.t.z = reference.t.z;
    }
}

// Maps a normalized time to clip time. From 1 to 3 with a looped time of 2.25, p is 0.25 and the
// result 1.5; a negative speed flips p to 0.75 and gives 2.5. The three output pointers are
// written unconditionally and must not be null.
float ComputeClipTime(bool loop, float* outCyclePosition, float* outCycleCount, bool negative, float normalizedTime,
                      float startTime, float stopTime, float cycleOffset, float speed, float* outLength)
{
    float p, k;
    ClipMotionCycle(loop, normalizedTime, cycleOffset, negative, speed, p, k);
    *outCyclePosition = p;
    *outCycleCount = k;
    *outLength = stopTime - startTime;
    return startTime + (stopTime - startTime) * p;
}

// Splits the sampled root into a motion transform, which moves the character, and a remainder
// relative to it, then derives the step delta, velocities and feet. The order matters: offsets
// need the raw start, the delta needs transforms without accumulated cycles, and mirroring comes
// after both so that all inputs are still in the clip's own handedness.
void EvaluateClipMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues,
                        const float* currentValues, MotionOutput& output, bool human, ClipMotionReference* reference)
{
    const bool motion = HasMotionCurves(constant);
    const bool hasRootCurves = HasRootCurves(constant);
    // Output and reference are reset before the early return, so a clip with nothing to contribute
    // does not leave the values of an earlier evaluation behind.
    MotionOutputClear(output);
    if (reference != nullptr)
        *reference = ClipMotionReference();
    if (!motion && !hasRootCurves && !human)
        return;

    const float cycleOffset = constant.m_CycleOffset + input.m_CycleOffset;
    const bool negative = input.m_Time < 0.0f;
    float pCurrent, kCurrent, pPrevious, kPrevious;
    ClipMotionCycle(constant.m_LoopTime, input.m_Time, cycleOffset, negative, input.m_Speed, pCurrent, kCurrent);
    ClipMotionCycle(constant.m_LoopTime, input.m_PrevTime, cycleOffset, negative, input.m_Speed, pPrevious, kPrevious);
    // Two mirror requests cancel out, so a clip flagged as mirrored and played mirrored comes out
    // as sampled.
    const bool mirror = human && constant.m_Mirror != input.m_Mirror;

    const xform rootCurrent = hasRootCurves ? GetXFromValues(constant, currentValues, kRootCurveBase) : xform();
    const xform rootPrevious = hasRootCurves ? GetXFromValues(constant, previousValues, kRootCurveBase) : xform();
    xform leftCurrent, leftPrevious, rightCurrent, rightPrevious;
    if (human)
    {
        leftCurrent = GetXFromValues(constant, currentValues, kLeftFootCurveBase);
        leftPrevious = GetXFromValues(constant, previousValues, kLeftFootCurveBase);
        rightCurrent = GetXFromValues(constant, currentValues, kRightFootCurveBase);
        rightPrevious = GetXFromValues(constant, previousValues, kRightFootCurveBase);
    }

    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    xform start, stop, previous, current;
    if (motion)
    {
        start = GetStartXFromDeltas(constant, deltas, kMotionCurveBase);
        stop = GetStopXFromDeltas(constant, deltas, kMotionCurveBase);
        previous = GetXFromValues(constant, previousValues, kMotionCurveBase);
        current = GetXFromValues(constant, currentValues, kMotionCurveBase);
    }
    else
    {
        start = GetStartXFromDeltas(constant, deltas, kRootCurveBase);
        stop = GetStopXFromDeltas(constant, deltas, kRootCurveBase);
        previous = rootPrevious;
        current = rootCurrent;
        // Only the heading goes into the motion. The tilt stays in the root's transform relative
        // to it, computed below.
        for (xform* x : {&start, &stop, &previous, &current})
            x->q = ClipMotionHeading(x->q);

        if (human && constant.m_HeightFromFeet)
        {
            // The foot at the stop time is worked back from its start: the delta goal is what
            // takes the stop foot to the start foot, so start times its inverse gives the stop.
            // The loop blend below uses the same goals in the forward direction.
            const xform leftStop =
                XformMul(constant.m_LeftFootStartX,
                         XformInverse(ClipMotionUnitScale(constant.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X)));
            const xform rightStop =
                XformMul(constant.m_RightFootStartX,
                         XformInverse(ClipMotionUnitScale(constant.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X)));
            // Takes the lowest of the current height and both feet: a root at 1.0 with feet at
            // 0.05 and 0.1 gives 0.05. The same rule has to be applied to all four transforms, or
            // the differences between them would contain false vertical motion.
            const auto lower = [](xform& x, const xform& root, const float4& left, const float4& right) {
                x.t.y = std::min({x.t.y, ClipMotionFootHeight(root, left), ClipMotionFootHeight(root, right)});
            };
            lower(start, constant.m_StartX, constant.m_LeftFootStartX.t, constant.m_RightFootStartX.t);
            lower(stop, constant.m_StopX, leftStop.t, rightStop.t);
            lower(previous, rootPrevious, leftPrevious.t, rightPrevious.t);
            lower(current, rootCurrent, leftCurrent.t, rightCurrent.t);
        }

        float4 offsetTranslation(0.0f, constant.m_Level, 0.0f, 0.0f);
        float4 offsetRotation = ClipMotionOrientationOffset(constant.m_OrientationOffsetY);
        // With this flag the start lands at m_Level: level 0.1 and start height 0.9 give an offset
        // of -0.8. The XZ flag likewise brings the start to zero, and the orientation flag leaves
        // the start with just the offset heading. All three read start before it is offset.
        if (constant.m_KeepOriginalPositionY)
            offsetTranslation.y = constant.m_Level - start.t.y;
        if (constant.m_KeepOriginalPositionXZ)
        {
            offsetTranslation.x = -start.t.x;
            offsetTranslation.z = -start.t.z;
        }
        if (constant.m_KeepOriginalOrientation)
            offsetRotation = NormalizeQuat(QuatMul(offsetRotation, Conjugate(start.q)));

        // Start goes first and without holds, because the other three take their held channels
        // from the offset start.
        ApplyMotionOffset(start, offsetTranslation, offsetRotation, xform(), false, false, false);
        for (xform* x : {&stop, &current, &previous})
            ApplyMotionOffset(*x, offsetTranslation, offsetRotation, start, constant.m_LoopBlendOrientation,
                              constant.m_LoopBlendPositionY, constant.m_LoopBlendPositionXZ);
        output.m_PlanarWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // The root as seen from the motion transform, so motion times this gives the root back.
    xform relativeCurrent = XformInvMul(current, rootCurrent);
    xform relativePrevious = XformInvMul(previous, rootPrevious);

    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        // What takes the relative root at the stop to the one at the start. Weighted by the cycle
        // position, the correction grows through the cycle, so the end of one cycle meets the
        // beginning of the next without a jump.
        const xform loop = XformInvMul(XformInvMul(stop, constant.m_StopX), XformInvMul(start, constant.m_StartX));
        relativeCurrent = XformMul(relativeCurrent, WeightXform(loop, pCurrent));
        relativePrevious = XformMul(relativePrevious, WeightXform(loop, pPrevious));
        if (human)
        {
            const xform& leftGoal = constant.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X;
            const xform& rightGoal = constant.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X;
            leftCurrent = XformMul(leftCurrent, WeightXform(leftGoal, pCurrent));
            leftPrevious = XformMul(leftPrevious, WeightXform(leftGoal, pPrevious));
            rightCurrent = XformMul(rightCurrent, WeightXform(rightGoal, pCurrent));
            rightPrevious = XformMul(rightPrevious, WeightXform(rightGoal, pPrevious));
        }
    }

    // Stays at the default when a clip that does not loop has not advanced.
    xform delta;
    if (constant.m_LoopTime)
    {
        // Without the added cycles, a step across the loop point would jump back. With a clip
        // moving 2 along z, a step from 0.9 to 1.1 goes from 1.8 to 0.2; one added cycle makes
        // that 2.2 and the delta 0.4 instead of -1.6.
        const xform cycled = AddLoopCycles(current, start, stop, ClipMotionWholeCycles(kCurrent - kPrevious), input.m_Speed);
        delta = XformInvMul(previous, cycled);
    }
    else if (input.m_Time != input.m_PrevTime)
        delta = XformInvMul(previous, current);
    if (!motion)
    {
        // The root path keeps only the turn about the vertical axis.
        delta.q.x = 0.0f;
        delta.q.z = 0.0f;
        // Held channels contribute no motion, so they are cleared in the delta as well; across a
        // loop, the cycle step could otherwise bring some in.
        if (constant.m_LoopBlendOrientation)
            delta.q = QuaternionIdentity();
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
    }
    // Also restores unit length after x and z were cleared above.
    delta.q = ClipMotionPositiveW(delta.q);

    // Taken before cycles are accumulated and before mirroring, so the reference describes a
    // single cycle in the clip's own handedness.
    if (reference != nullptr)
    {
        reference->m_MotionX = current;
        reference->m_StopX = stop;
        reference->m_StartX = start;
    }
    // Speed 0 leaves the direction to the sign of the count alone. The delta is already computed
    // and is not affected by the accumulated cycles.
    if (constant.m_LoopTime && input.m_IncludeCycles)
        current = AddLoopCycles(current, start, stop, ClipMotionWholeCycles(kCurrent), 0.0f);

    if (mirror)
    {
        for (xform* x : {&current, &start, &stop, &relativePrevious, &relativeCurrent, &delta})
            *x = MirrorXform(*x);
        // Mirroring also swaps sides. The new left feet are held in temporaries because the right
        // ones they come from are overwritten next.
        const xform mirroredLeftCurrent = ClipMotionMirrorFoot(rightCurrent);
        const xform mirroredLeftPrevious = ClipMotionMirrorFoot(rightPrevious);
        rightCurrent = ClipMotionMirrorFoot(leftCurrent);
        rightPrevious = ClipMotionMirrorFoot(leftPrevious);
        leftCurrent = mirroredLeftCurrent;
        leftPrevious = mirroredLeftPrevious;
    }

    const float speedMagnitude = std::fabs(input.m_Speed);
    // Normalized time back to seconds: a step of 0.1 in a clip of 2 seconds at speed 2 took 0.1
    // seconds. It is negative when time runs backwards, and zero speed gives 0 instead of a
    // division by zero.
    output.m_DeltaTime = speedMagnitude == 0.0f
                             ? 0.0f
                             : (input.m_Time - input.m_PrevTime) * (constant.m_StopTime - constant.m_StartTime) / speedMagnitude;
    MotionOutputSetVelocities(output, delta);

    output.m_RootX = relativeCurrent;
    // Sampled feet are relative to the root, so they are carried through it into the space of the
    // motion transform.
    output.m_LeftFootX = XformMul(relativeCurrent, leftCurrent);
    output.m_RightFootX = XformMul(relativeCurrent, rightCurrent);
    output.m_MotionX = input.m_RelativeToStart ? XformInvMul(start, current) : current;

    // Foot speeds divide by the step's duration; without one, the foot deltas and speeds keep
    // their cleared values.
    if (human && output.m_DeltaTime != 0.0f)
    {
        const auto foot =
            [&](const xform& footPrevious, const xform& footCurrent, xform& outDelta, float& outSpeed, float& outAngular)
        {
            // Both feet are compared in the previous motion frame, which is why the current one
            // goes through delta. A planted foot cancels out: the body moves 0.1 forward, the foot
            // 0.1 back relative to it, and the speed is 0.
            const xform previousFoot = XformMul(relativePrevious, footPrevious);
            const xform currentFoot = XformMul(delta, XformMul(relativeCurrent, footCurrent));
            outDelta = XformInvMul(previousFoot, currentFoot);
            outSpeed = Length3(currentFoot.t - previousFoot.t) / output.m_DeltaTime;
            // Each axis angle is twice the arctangent of its component over w. A 90 degree turn
            // about y has y / w = 1, giving 1.571 radians, or 15.7 per second over a step of 0.1
            // seconds.
            const float w = ClipMotionGuardedW(outDelta.q.w);
            const float4 angles(2.0f * std::atan(outDelta.q.x / w), 2.0f * std::atan(outDelta.q.y / w),
                                2.0f * std::atan(outDelta.q.z / w), 0.0f);
            outAngular = Length3(angles) / output.m_DeltaTime;
        };
        foot(leftPrevious, leftCurrent, output.m_LeftFootDeltaX, output.m_LeftFootSpeed, output.m_LeftFootAngularSpeed);
        foot(rightPrevious, rightCurrent, output.m_RightFootDeltaX, output.m_RightFootSpeed, output.m_RightFootAngularSpeed);
    }
}

// Expects `motion` to be filled by EvaluateClipMotion for the same clip and input, since its root
// already contains the loop blend and mirroring applied there.
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* currentValues,
                           const MotionOutput& motion, HumanPose& pose)
{
    float p, k;
    ClipMotionCycle(constant.m_LoopTime, input.m_Time, constant.m_CycleOffset + input.m_CycleOffset, input.m_Time < 0.0f,
                    input.m_Speed, p, k);
    const bool mirror = constant.m_Mirror != input.m_Mirror;
    GetHumanPoseFromValues(constant, currentValues, pose);
    // The blend has to precede the mirroring because m_DeltaPose is stored unmirrored.
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        HumanPose scaled;
        ScaleHumanPose(scaled, constant.m_DeltaPose, p);
        AddHumanPose(pose, pose, scaled);
    }
    if (mirror)
        MirrorHumanPose(pose);
    // Replaces the sampled root after mirroring, so the mirror is not applied to it twice. The
    // goals are then moved from root space into the space of that root, which requires the new
    // root to be set first.
    pose.m_RootX = motion.m_RootX;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XformMul(pose.m_RootX, goal.m_X);
}
} // namespace kinora

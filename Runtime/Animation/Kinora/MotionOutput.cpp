// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/MotionOutput.h"

#include <algorithm>
#include <cmath>

namespace kinora
{
namespace
{
// Combines root motion records in two ways and converts between velocities and the movement of one
// step. A weighted sum runs MotionOutputClearForSum, then MotionOutputAdd for each input, then
// MotionOutputNormalize with the total weight; the sum starts from zero quaternions, so its
// rotations are not usable before the last step. MotionOutputBlend instead moves a finished record
// towards another. Copy, add, normalize and blend all choose their parts through
// MotionForSelectedParts and leave the rest of the destination as it was. The conversions read
// m_DeltaTime, which must therefore be set first.
void MotionClearForSumX(xform& x)
{
    x.t = float4();
    x.q = float4();
    x.s = float4(1, 1, 1, 1);
}

void MotionAddX(xform& destination, const xform& source, float w)
{
    // Scale is left out of the sum and keeps the 1 set by the clear.
    destination.t += source.t * w;
    // q and -q are the same rotation but would cancel in a sum, so each source is flipped to the
    // side of the running total. Against the zero start the dot product is 0, and the first source
    // goes in unflipped.
    destination.q += SignAligned(destination.q, source.q) * w;
}

void MotionBlendX(xform& destination, const xform& source, float w)
{
    destination.t += (source.t - destination.t) * w;
    destination.s += (source.s - destination.s) * w;
    // A normalised linear blend, not a constant-speed one; the sign alignment makes it take the
    // shorter way round.
    destination.q = NormalizeQuat(destination.q + (SignAligned(destination.q, source.q) - destination.q) * w);
}

void MotionLeanX(xform& x, float residual)
{
    // Adds the identity with the weight that the inputs left unused, then normalises. If nothing
    // was added, the sum is zero and the residual 1, which gives exactly the identity.
    x.q = NormalizeQuat(x.q + float4(0, 0, 0, residual));
}

/// The parts of a record, each with its copy, add, normalize and blend.
struct MotionFootPart
{
    // Member pointers let one foot operation serve both sides.
    xform MotionOutput::*x;
    xform MotionOutput::*deltaX;
    float MotionOutput::*speed;
    float MotionOutput::*angularSpeed;
};
constexpr MotionFootPart kMotionLeftFoot{&MotionOutput::m_LeftFootX, &MotionOutput::m_LeftFootDeltaX,
                                         &MotionOutput::m_LeftFootSpeed, &MotionOutput::m_LeftFootAngularSpeed};
constexpr MotionFootPart kMotionRightFoot{&MotionOutput::m_RightFootX, &MotionOutput::m_RightFootDeltaX,
                                          &MotionOutput::m_RightFootSpeed, &MotionOutput::m_RightFootAngularSpeed};

/// Runs the root part, then with human the selected feet and the planar weight; nothing when neither flag is set.
template <class RootOp, class FootOp, class PlanarOp>
void MotionForSelectedParts(bool root, bool human, const HumanPoseMask& mask, RootOp rootOp, FootOp footOp, PlanarOp planarOp)
{
    if (!root && !human)
        return;
    // Past the early return, a clear root flag implies human, so the mask's root bit counts only
    // for human records. The root flag alone runs the root part whatever the mask says.
    if (root || mask.Test(kMaskRootBit))
        rootOp();
    if (!human)
        return;
    if (MaskHasLeftFootGoal(mask))
        footOp(kMotionLeftFoot);
    if (MaskHasRightFootGoal(mask))
        footOp(kMotionRightFoot);
    // The planar weight follows the human flag alone; no mask bit guards it.
    planarOp();
}
} // namespace

void MotionOutputClear(MotionOutput& output)
{
    output = MotionOutput();
}

void MotionOutputClearKeepMotion(MotionOutput& output)
{
    output.m_DeltaTime = 0.0f;
    output.m_Velocity = float4();
    output.m_AngularVelocity = float4();
    output.m_LeftFootSpeed = output.m_LeftFootAngularSpeed = output.m_RightFootSpeed = output.m_RightFootAngularSpeed = 0.0f;
    output.m_LeftFootX = output.m_RightFootX = output.m_LeftFootDeltaX = output.m_RightFootDeltaX = output.m_TargetX = xform();
}

void MotionOutputClearForSum(MotionOutput& output)
{
    output.m_Velocity = float4();
    output.m_AngularVelocity = float4();
    for (xform* x : {&output.m_RootX, &output.m_MotionX, &output.m_LeftFootX, &output.m_RightFootX, &output.m_LeftFootDeltaX,
                     &output.m_RightFootDeltaX, &output.m_TargetX})
        MotionClearForSumX(*x);
    output.m_LeftFootSpeed = output.m_LeftFootAngularSpeed = output.m_RightFootSpeed = output.m_RightFootAngularSpeed = 0.0f;
    output.m_GravityWeight = output.m_PlanarWeight = 0.0f;
}

void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool root, bool human, const HumanPoseMask& mask)
{
    MotionForSelectedParts(
        root, human, mask,
        [&]
        {
            destination.m_Velocity = source.m_Velocity;
            destination.m_AngularVelocity = source.m_AngularVelocity;
            destination.m_GravityWeight = source.m_GravityWeight;
            destination.m_RootX = source.m_RootX;
            destination.m_MotionX = source.m_MotionX;
            destination.m_TargetX = source.m_TargetX;
        },
        [&](const MotionFootPart& foot)
        {
            destination.*foot.x = source.*foot.x;
            destination.*foot.deltaX = source.*foot.deltaX;
            destination.*foot.speed = source.*foot.speed;
            destination.*foot.angularSpeed = source.*foot.angularSpeed;
        },
        [&] { destination.m_PlanarWeight = source.m_PlanarWeight; });
}

void MotionOutputAdd(MotionOutput& destination, const MotionOutput& source, bool root, bool human, const HumanPoseMask& mask,
                     float weight)
{
    MotionForSelectedParts(
        root, human, mask,
        [&]
        {
            destination.m_Velocity += source.m_Velocity * weight;
            destination.m_AngularVelocity += source.m_AngularVelocity * weight;
            destination.m_GravityWeight += source.m_GravityWeight * weight;
            MotionAddX(destination.m_RootX, source.m_RootX, weight);
            MotionAddX(destination.m_MotionX, source.m_MotionX, weight);
            MotionAddX(destination.m_TargetX, source.m_TargetX, weight);
        },
        [&](const MotionFootPart& foot)
        {
            MotionAddX(destination.*foot.x, source.*foot.x, weight);
            MotionAddX(destination.*foot.deltaX, source.*foot.deltaX, weight);
            // Speeds take the fastest contribution, never a weighted sum.
            destination.*foot.speed = std::max(destination.*foot.speed, source.*foot.speed);
            destination.*foot.angularSpeed = std::max(destination.*foot.angularSpeed, source.*foot.angularSpeed);
        },
        [&] { destination.m_PlanarWeight += source.m_PlanarWeight * weight; });
}

void MotionOutputNormalize(MotionOutput& destination, bool root, bool human, const HumanPoseMask& mask, float weightSum)
{
    // Same condition as the root part below. Weights 0.5 and 0.25 on gravity weights 1 and 0 sum
    // to 0.5, and dividing by 0.75 gives about 0.667. Velocities and translations are not divided,
    // so a total below 1 leaves them scaled down.
    if ((root || (human && mask.Test(kMaskRootBit))) && weightSum > 0.0f)
        destination.m_GravityWeight /= weightSum;
    // The share left for the identity: a total of 0.75 leaves 0.25, and a total of 1.2 leaves 0,
    // not a negative weight.
    const float residual = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    MotionForSelectedParts(
        root, human, mask,
        [&]
        {
            MotionLeanX(destination.m_RootX, residual);
            MotionLeanX(destination.m_MotionX, residual);
            MotionLeanX(destination.m_TargetX, residual);
        },
        [&](const MotionFootPart& foot)
        {
            MotionLeanX(destination.*foot.x, residual);
            MotionLeanX(destination.*foot.deltaX, residual);
        },
        [&]
        {
            if (weightSum > 0.0f)
                destination.m_PlanarWeight /= weightSum;
        });
}

void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, bool root, bool human, const HumanPoseMask& mask,
                       float weight)
{
    // Full weight replaces the selected parts exactly, foot speeds included, whereas the path
    // below can only raise those speeds.
    if (weight >= 1.0f)
    {
        MotionOutputCopy(destination, source, root, human, mask);
        return;
    }
    const auto lerp = [weight](auto& d, const auto& s) { d = d + (s - d) * weight; };
    MotionForSelectedParts(
        root, human, mask,
        [&]
        {
            lerp(destination.m_Velocity, source.m_Velocity);
            lerp(destination.m_AngularVelocity, source.m_AngularVelocity);
            lerp(destination.m_GravityWeight, source.m_GravityWeight);
            MotionBlendX(destination.m_RootX, source.m_RootX, weight);
            MotionBlendX(destination.m_MotionX, source.m_MotionX, weight);
            MotionBlendX(destination.m_TargetX, source.m_TargetX, weight);
        },
        [&](const MotionFootPart& foot)
        {
            MotionBlendX(destination.*foot.x, source.*foot.x, weight);
            MotionBlendX(destination.*foot.deltaX, source.*foot.deltaX, weight);
            // Takes the larger speed whatever the weight: 1.0 blended with 3.0 at weight 0.1 gives
            // 3.0, and even weight 0 has this effect.
            destination.*foot.speed = std::max(destination.*foot.speed, source.*foot.speed);
            destination.*foot.angularSpeed = std::max(destination.*foot.angularSpeed, source.*foot.angularSpeed);
        },
        [&] { lerp(destination.m_PlanarWeight, source.m_PlanarWeight); });
}

float4 MotionOutputDeltaTranslation(const MotionOutput& output)
{
    return output.m_Velocity * output.m_DeltaTime;
}

float4 MotionOutputDeltaRotation(const MotionOutput& output)
{
    const float4 v = output.m_AngularVelocity * output.m_DeltaTime;
    const float angle = Length3(v);
    // Without this exit, no rotation would divide 0 by 0 below.
    if (angle == 0.0f)
        return QuaternionIdentity();
    // Dividing by the angle turns v into a unit axis within the same factor. An angular velocity
    // of (0, 0, pi) over 0.5 s is an angle of pi/2 and gives about (0, 0, 0.707, 0.707).
    const float s = std::sin(angle * 0.5f) / angle;
    return {v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f)};
}

xform MotionOutputDeltaX(const MotionOutput& output)
{
    // Scale stays at its default of 1, since a step carries no scale change.
    xform x;
    x.t = MotionOutputDeltaTranslation(output);
    x.q = MotionOutputDeltaRotation(output);
    return x;
}

void MotionOutputSetVelocity(MotionOutput& output, const float4& translation)
{
    output.m_Velocity = output.m_DeltaTime != 0.0f ? translation * (1.0f / output.m_DeltaTime) : float4();
}

void MotionOutputSetAngularVelocity(MotionOutput& output, const float4& rotation)
{
    const float4 q = NormalizeQuat(rotation);
    const float length = Length3(q);
    if (length == 0.0f || output.m_DeltaTime == 0.0f)
    {
        output.m_AngularVelocity = float4();
        return;
    }
    // Rounding can leave the length slightly above 1, where asin would return NaN. The resulting
    // angle lies between 0 and pi.
    const float angle = 2.0f * std::asin(std::min(length, 1.0f));
    // Divides by the length to get a unit axis and by the delta time to get a rate. The quarter
    // turn about Z over 0.5 s comes back as a z of about pi, matching MotionOutputDeltaRotation.
    const float scale = angle / (length * output.m_DeltaTime);
    output.m_AngularVelocity = float4(q.x * scale, q.y * scale, q.z * scale, 0.0f);
}

void MotionOutputSetVelocities(MotionOutput& output, const xform& step)
{
    // Both setters divide by the record's own m_DeltaTime and give zero velocities when it is 0;
    // the scale of the step is not used.
    MotionOutputSetVelocity(output, step.t);
    MotionOutputSetAngularVelocity(output, step.q);
}
} // namespace kinora

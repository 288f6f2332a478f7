// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The root motion of one evaluation step and the vocabulary that combines such records in the blending
// playables: clear, copy, weighted add, normalise, blend, and the delta/velocity conversions. Which parts take
// part is chosen by a root flag, a human flag and a HumanPoseMask (bit 0 root, 56 left foot, 57 right foot).
// m_DeltaTime is set by evaluation only and is never copied or blended. No allocation; any thread.
#pragma once

#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/KinoraMath.h"

namespace kinora
{
struct alignas(16) MotionOutput
{
    float m_DeltaTime = 0.0f;
    float4 m_Velocity;
    float4 m_AngularVelocity; // axis times angle per second; w carries nothing
    xform m_RootX;            // root relative to the motion transform
    xform m_MotionX;          // motion transform at the end of the step
    xform m_LeftFootX;
    xform m_RightFootX;
    xform m_LeftFootDeltaX;
    xform m_RightFootDeltaX;
    float m_LeftFootSpeed = 0.0f;
    float m_LeftFootAngularSpeed = 0.0f;
    float m_RightFootSpeed = 0.0f;
    float m_RightFootAngularSpeed = 0.0f;
    float m_GravityWeight = 0.0f;
    float m_PlanarWeight = 0.0f;
    xform m_TargetX;
};

/// Delta time, velocities and scalars 0; every transform identity.
void MotionOutputClear(MotionOutput& output);
/// Like Clear but keeps m_RootX, m_MotionX, m_GravityWeight and m_PlanarWeight.
void MotionOutputClearKeepMotion(MotionOutput& output);
/// Accumulator state: transforms t 0, q (0, 0, 0, 0), s 1; velocities and scalars 0; m_DeltaTime untouched.
void MotionOutputClearForSum(MotionOutput& output);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool root, bool human, const HumanPoseMask& mask);
void MotionOutputAdd(MotionOutput& destination, const MotionOutput& source, bool root, bool human, const HumanPoseMask& mask,
                     float weight);
void MotionOutputNormalize(MotionOutput& destination, bool root, bool human, const HumanPoseMask& mask, float weightSum);
void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, bool root, bool human, const HumanPoseMask& mask,
                       float weight);

float4 MotionOutputDeltaTranslation(const MotionOutput& output);
float4 MotionOutputDeltaRotation(const MotionOutput& output);
xform MotionOutputDeltaX(const MotionOutput& output);
/// m_Velocity = t / m_DeltaTime, 0 when the delta time is 0.
void MotionOutputSetVelocity(MotionOutput& output, const float4& translation);
/// From the vector part of normalize(q); the sign of w is ignored.
void MotionOutputSetAngularVelocity(MotionOutput& output, const float4& rotation);
void MotionOutputSetVelocities(MotionOutput& output, const xform& step);
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Root motion of a clip between two sampled times: the motion and root transforms read through the human curve
// index table, loop cycles, loop blend, orientation and level offsets, mirroring and foot speeds, into a
// MotionOutput; and the human pose at the current time. Pure functions over their arguments: nothing
// allocates; one clip per call on the animation jobs; the constant is read-only and shared.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

namespace kinora
{
struct ClipMuscleConstant;
struct HumanPose;
struct MotionOutput;
struct ValueDelta;

/// Per evaluation: normalized times (clip time / length), playback speed (sign = direction) and options.
struct ClipMuscleInput
{
    float m_Time = 0.0f;
    float m_PrevTime = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_IncludeCycles = false;
    bool m_RelativeToStart = false;
};

/// Motion transforms at the current time, the clip's stop and its start, before mirroring.
struct ClipMotionReference
{
    xform m_MotionX;
    xform m_StopX;
    xform m_StartX;
};

/// Human curve bases of the seven-curve transform readers.
enum HumanCurveBase
{
    kMotionCurveBase = 0,
    kRootCurveBase = 7,
    kLeftFootCurveBase = 14,
    kRightFootCurveBase = 21,
};

void EvaluateClipMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues,
                        const float* currentValues, MotionOutput& output, bool human, ClipMotionReference* reference);
/// Needs the motion output filled by EvaluateClipMotion for the same frame.
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* currentValues,
                           const MotionOutput& motion, HumanPose& pose);
/// The clip time of a normalized time; stores the cycle position and count; *outLength = stop - start.
float ComputeClipTime(bool loop, float* outCyclePosition, float* outCycleCount, bool negative, float normalizedTime,
                      float startTime, float stopTime, float cycleOffset, float speed, float* outLength);

void GetHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void GetHumanPoseFromStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
xform GetXFromValues(const ClipMuscleConstant& constant, const float* values, int base);
xform GetStartXFromDeltas(const ClipMuscleConstant& constant, const ValueDelta* deltas, int base);
xform GetStopXFromDeltas(const ClipMuscleConstant& constant, const ValueDelta* deltas, int base);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
bool HasHumanCurves(const ClipMuscleConstant& constant);
/// The twist of q about the vertical axis; identity when q has none.
float4 ClipMotionHeading(const float4& q);
/// Rotation about the vertical axis by `degrees`, wrapped to [-pi, pi] and half angle clamped.
float4 ClipMotionOrientationOffset(float degrees);

/// D composed with itself n times (unit scales); identity for n <= 0.
xform XformPower(const xform& d, int n);
xform AddLoopCycles(const xform& x, const xform& start, const xform& stop, int cycles, float speed);
void ApplyMotionOffset(xform& x, const float4& offsetTranslation, const float4& offsetRotation, const xform& reference,
                       bool holdOrientation, bool holdY, bool holdXZ);
} // namespace kinora

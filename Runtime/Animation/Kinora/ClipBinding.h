// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// From clip samples to value arrays: the per-clip binding that names, for every value of an animator's value
// array, the curve samples that animate it (16-bit sample indices, -1 for none); the fill of current values
// and of start, stop and reference values from a clip's value deltas; the clip set of an animator; and the
// result record the animation playables pass to one another. Fills allocate nothing; the clip set and the
// bindings are read-only while evaluations run.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

class AnimationClip;
class RuntimeBaseAllocator;

namespace kinora
{
struct ClipMuscleConstant;
struct HumanPose;
struct HumanPoseMask;
struct MotionOutput;
struct ValueArray;
struct ValueArrayConstant;
struct ValueMask;

/// A clip's object-reference table: 32-bit entries addressed by byte offset. Reads stay inside m_ByteSize.
struct ClipReferenceTable
{
    const uint8_t* m_Data = nullptr;
    uint32_t m_ByteSize = 0;
};

/// Per value position of the animator's value array, the sample index that animates it (-1 for none).
struct ClipBinding
{
    int16_t* m_PositionIndex = nullptr;   // 3 samples
    int16_t* m_QuaternionIndex = nullptr; // 4 samples
    int16_t* m_EulerIndex = nullptr;      // 3 samples in degrees, used when the quaternion index is -1
    int16_t* m_EulerOrder = nullptr;      // 0..5
    int16_t* m_ScaleIndex = nullptr;      // 3 samples
    int16_t* m_FloatIndex = nullptr;
    int16_t* m_IntIndex = nullptr;
    int16_t* m_IntIsReference = nullptr;
    const ClipReferenceTable* m_ReferenceTable = nullptr; // not owned
};

struct AnimatorClipSetEntry
{
    const AnimationClip* m_Clip = nullptr; // not owned
    uint64_t m_BuilderData = 0;            // filled by the animator's clip set builder
    ClipBinding m_Binding;                 // its eight index arrays are owned
};

struct AnimatorClipSet
{
    uint32_t m_ClipCount = 0;
    AnimatorClipSetEntry* m_Clips = nullptr;
    ValueArrayConstant* m_ValueConstant = nullptr; // owned
    int32_t m_FirstIndex = -1;
    int32_t m_SecondIndex = -1;
    uint8_t m_Flags = 0;
};

/// What an animation playable produces.
struct PlayableAnimationResult
{
    ValueArray* m_Values = nullptr;
    ValueMask* m_ValueMask = nullptr;
    MotionOutput* m_RootMotion = nullptr; // with root motion or a human pose
    uint32_t m_MotionFlag = 0;
    HumanPose* m_HumanPose = nullptr;       // with a human pose
    HumanPose* m_SecondHumanPose = nullptr; // with a human pose unless skipped
    uint32_t m_HumanPoseFlag = 0;
};

/// Euler angles in degrees to a quaternion for rotation order 0..5 (other orders give the identity).
float4 EulerDegreesToQuaternion(const float4& degrees, int order);

/// Fills values from samples through the binding (position, rotation, scale, integer, float); a value without
/// samples takes the default and gets `defaultFlag`. writeMask may be null (integers are always visited).
void SampleToValueArray(const ValueArray& defaults, const float* samples, const ClipBinding& binding, uint32_t referenceStride,
                        ValueArray& values, ValueMask& mask, bool defaultFlag, const ValueMask* writeMask);
void SampleToFloatValues(const ValueArray& defaults, const float* samples, const ClipBinding& binding, uint32_t referenceStride,
                         ValueArray& values, ValueMask& mask, bool defaultFlag, const ValueMask* writeMask);
void SampleRootTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults,
                         const float* samples, const ClipBinding& binding, ValueArray& values, ValueMask& mask, bool defaultFlag);

/// Start, stop and reference values of every marked value from the clip's value deltas (reference = start
/// without a reference pose).
void ClipDeltaToValueArrays(const ClipMuscleConstant& constant, const ClipBinding& binding, const ValueMask& mask,
                            ValueArray& start, ValueArray& stop, ValueArray& reference);
void ClipDeltaToFloatValues(const ClipMuscleConstant& constant, const ClipBinding& binding, const ValueMask& mask,
                            ValueArray& start, ValueArray& stop, ValueArray& reference);
void ClipDeltaRootTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& constant,
                            const ClipBinding& binding, const ValueMask& mask, xform& start, xform& stop, xform& reference);

/// Zeroed set of `clipCount` entries; null when the allocator fails.
AnimatorClipSet* AllocAnimatorClipSet(uint32_t clipCount, RuntimeBaseAllocator& allocator);
/// Frees the entries' index arrays, the entries, the value description and the set; null is ignored.
void FreeAnimatorClipSet(AnimatorClipSet* set, RuntimeBaseAllocator& allocator);

/// Null when the allocator fails (what was allocated is given back).
PlayableAnimationResult* AllocPlayableAnimationResult(const ValueArrayConstant* constant, bool rootMotion, bool human,
                                                      bool skipSecondPose, RuntimeBaseAllocator& allocator);
void FreePlayableAnimationResult(PlayableAnimationResult* result, RuntimeBaseAllocator& allocator);
/// Values, mask, the root-motion parts that the flags and the avatar's body mask select, and with `human` the
/// poses (the second only when the destination has one).
void CopyPlayableAnimationResult(const PlayableAnimationResult& source, PlayableAnimationResult& destination, bool rootMotion,
                                 bool human, const HumanPoseMask& bodyMask);
void CopyResultRootMotion(const PlayableAnimationResult& source, PlayableAnimationResult& destination, bool rootMotion,
                          bool human, const HumanPoseMask& bodyMask);
void CopyHumanPoses(const PlayableAnimationResult& source, PlayableAnimationResult& destination);
void ResetResultRootMotion(PlayableAnimationResult& result);
void ResetHumanPoses(PlayableAnimationResult& result);
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Operations of the animation playables on value arrays and their masks: mask arithmetic, masked copies, the
// weighted accumulation and completion of mixers, the per-layer blend of the layer mixer (override and additive),
// reference-pose removal and weighted pose differences, and the same restricted to the three root slots
// (position, rotation and scale index, each -1 to skip). Arrays passed together come from one
// ValueArrayConstant; loops run over the counts of the array being written. Bools are never touched here.
// Nothing allocates, nothing is reported; any thread, one evaluation per call.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

namespace kinora
{
struct ValueArray;
struct ValueMask;
struct ValueWeights;

/// q scaled to unit length by a reciprocal square root estimate refined by two Newton steps; a zero
/// quaternion answers the identity.
float4 BlendNormalize(const float4& q);
/// normalize(t q.x, t q.y, t q.z, q.w): q weakened by t.
float4 ScaleRotation(const float4& q, float t);

void FillMask(ValueMask& mask, bool value);
void ResetMask(ValueMask& mask);
void FillFloatMask(ValueMask& mask, bool value);
void ResetFloatMask(ValueMask& mask);
void CopyMaskBits(const ValueMask& source, ValueMask& destination);
void CopyFloatMaskBits(const ValueMask& source, ValueMask& destination);
/// destination |= source.
void UniteMasks(const ValueMask& source, ValueMask& destination);
void UniteFloatMasks(const ValueMask& source, ValueMask& destination);
/// destination &= source.
void IntersectMasks(const ValueMask& source, ValueMask& destination);
void FlipMask(ValueMask& mask);

/// destination[i] = source[i] where mask[i], for positions, rotations, scales, floats and integers.
void CopyMaskedValues(const ValueArray& source, ValueArray& destination, const ValueMask& mask);
void CopyMaskedFloats(const ValueArray& source, ValueArray& destination, const ValueMask& mask);

/// Adds w times each source value marked in sourceMask into the destination (see the mixer rules).
void AccumulateWeighted(const ValueArray& source, const ValueMask& sourceMask, ValueArray& destination,
                        ValueMask& destinationMask, ValueWeights& weights, float weight);
void AccumulateWeightedFloats(const ValueArray& source, const ValueMask& sourceMask, ValueArray& destination,
                              ValueMask& destinationMask, ValueWeights& weights, float weight);
/// Fills the missing weight of each marked value from the defaults (may be null) and normalises rotations.
void FinishWithDefaults(const ValueArray* defaults, const ValueMask& mask, const ValueWeights& weights, ValueArray& values);
/// Does nothing when defaults is null.
void FinishFloatsWithDefaults(const ValueArray* defaults, const ValueMask& mask, const ValueWeights& weights, ValueArray& values);

/// Blends the layer's marked values over the output (its own value where marked, else the default).
void ApplyLayer(const ValueArray& defaults, const ValueArray& layerValues, const ValueMask& layerMask, bool additive,
                ValueArray& output, ValueMask& outputMask, float weight);
void ApplyFloatLayer(const ValueArray& defaults, const ValueArray& layerValues, const ValueMask& layerMask, bool additive,
                     ValueArray& output, ValueMask& outputMask, float weight);

/// Marked values minus the reference (rotations: conj(reference) x value, normalised).
void RemoveReferencePose(const ValueArray& reference, const ValueMask& mask, ValueArray& values);
void RemoveFloatReference(const ValueArray& reference, const ValueMask& mask, ValueArray& values);
/// Marked values plus w (a - b) (rotations: value x scaleRotation(conj(b) x a, w), normalised).
void AddPoseDifference(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& values, float weight);
void AddFloatDifference(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& values, float weight);

/// The root-slot variants: the rules above for one position, rotation and scale index (-1 skips).
void CopyRootSlots(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source,
                   ValueArray& destination);
void FillRootMask(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueMask& mask, bool value);
void ResetRootMask(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueMask& mask);
void CopyRootMaskBits(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueMask& source,
                      ValueMask& destination);
void AccumulateWeightedRoot(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source,
                            const ValueMask& sourceMask, ValueArray& destination, ValueMask& destinationMask,
                            ValueWeights& weights, float weight);
void FinishRootWithDefaults(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray* defaults,
                            const ValueMask& mask, const ValueWeights& weights, ValueArray& values);
void ApplyRootLayer(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults,
                    const ValueArray& layerValues, const ValueMask& layerMask, bool additive, ValueArray& output, float weight,
                    ValueMask& outputMask);
/// Subtracts the translation and scale of referenceX and pre-multiplies by the conjugate of its rotation.
void RemoveRootReference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& referenceX,
                         ValueArray& values);
void AddRootDifference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& aX, const xform& bX,
                       ValueArray& values, float weight);
} // namespace kinora

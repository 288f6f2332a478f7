// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ClipBinding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace kinora
{
namespace
{
/// The two sign vectors of each rotation order in
/// q = (Ax sx cy cz + Bx cx sy sz, Ay sx cy sz + By cx sy cz, Az cx cy sz + Bz sx sy cz, Aw cx cy cz + Bw sx sy sz).
struct EulerSigns
{
    // a signs the first product of each component and b the second, lane by lane. Row 0 gives x =
    // sx cy cz - cx sy sz and y = sx cy sz + cx sy cz. The rotation order is the row index, so the
    // rows must not be rearranged.
    float4 a, b;
};

// Built once at start-up (a constant table).
constexpr std::array<EulerSigns, 6> kClipBindingEulerSigns = {{
    {{1, 1, 1, 1}, {-1, 1, -1, 1}},
    {{1, 1, 1, 1}, {1, 1, -1, -1}},
    {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}},
    {{1, -1, 1, 1}, {1, 1, -1, 1}},
    {{1, -1, 1, 1}, {1, 1, 1, -1}},
}};

/// sin(2 pi v) for v in [-0.25, 0.25].
float ClipBindingSinTurns(float v)
{
    // An odd polynomial in Horner form over v squared, so the sign of v carries through. It is
    // fitted to the quarter turn on either side of zero: v = 0.25 gives 0.25 * 4.0 = 1. Callers
    // must fold the angle into that range first.
    const float v2 = v * v;
    return v * (6.283185f + v2 * (-41.34166f + v2 * (81.60182f + v2 * (-76.56862f + v2 * 39.657032f))));
}

// Works in turns. Subtracting the nearest whole turn leaves a distance of 0 to 0.5, and 0.25 minus
// that distance lands in the range ClipBindingSinTurns accepts. The sine is the cosine of an angle
// a quarter turn back. A halfAngle of pi/2 gives u = 0.25, so the cosine argument is 0 (result 0)
// and the sine argument is 0.25 (result 1).
void ClipBindingSinCos(float halfAngle, float& sine, float& cosine)
{
    const float u = halfAngle / 6.2831853f;
    cosine = ClipBindingSinTurns(0.25f - std::fabs(u - std::round(u)));
    sine = ClipBindingSinTurns(0.25f - std::fabs(u - 0.25f - std::round(u - 0.25f)));
}

// The index names the first of three consecutive curves. Callers must have ruled out -1 before
// coming here.
float4 ClipBindingTriple(const float* s, int16_t index)
{
    return {s[index], s[index + 1], s[index + 2], 0.0f};
}

float4 ClipBindingQuaternionSample(const float* s, int16_t index)
{
    const float4 q(s[index], s[index + 1], s[index + 2], s[index + 3]);
    const float lengthSquared = Dot(q, q);
    // The four curves are sampled as separate numbers, so their length can drift from 1 and is
    // restored here. A length near zero cannot be divided by, and a NaN fails the comparison too;
    // both give the identity.
    return lengthSquared > 1e-30f ? q * (1.0f / std::sqrt(lengthSquared)) : QuaternionIdentity();
}

/// The integer of a sample, read through the reference table when the binding says so. Outside input picks
/// the offset, so only entries wholly inside the table are read; false leaves the value to the default.
bool ClipBindingIntSample(const float* samples, const ClipBinding& binding, uint32_t i, uint32_t referenceStride, int32_t& out)
{
    // Callers check m_IntIndex[i] against -1 first, since it is used as an offset without a test
    // here.
    const float sample = samples[binding.m_IntIndex[i]];
    if (binding.m_IntIsReference == nullptr || binding.m_IntIsReference[i] == 0)
    {
        // Converting a float outside the int range is undefined in C++, so such samples and
        // non-finite ones become 0. The limit is the largest float below 2^31. Other samples
        // truncate toward zero, so 2.9 gives 2. The answer is still true: the sample counts as
        // written, even when it became 0.
        out = std::isfinite(sample) && std::fabs(sample) < 2147483520.0f ? static_cast<int32_t>(sample) : 0;
        return true;
    }
    const ClipReferenceTable* table = binding.m_ReferenceTable;
    // The negated comparisons also reject NaN, which a plain "sample < 0" would let through. The
    // upper bound is 2^32, so the cast to uint32_t below is defined.
    if (table == nullptr || !(sample >= 0.0f) || !(sample < 4294967296.0f))
        return false;
    // The sample is an entry number and referenceStride the bytes per entry. The product is taken
    // in 64 bits so that a large entry number cannot wrap around to a small offset.
    const uint64_t offset = static_cast<uint64_t>(static_cast<uint32_t>(sample)) * referenceStride;
    // The size is tested first because the subtraction is unsigned and would wrap for a table
    // under four bytes. With a stride of 4 and a 16-byte table, entry 3 starts at 12 and passes,
    // while entry 4 starts at 16 and is refused.
    if (table->m_ByteSize < sizeof(int32_t) || offset > table->m_ByteSize - sizeof(int32_t))
        return false;
    // Copied bytewise because the stride need not keep the offset aligned for an int32_t.
    std::memcpy(&out, table->m_Data + offset, sizeof(int32_t));
    return true;
}

// A null write mask selects everything. The section is a member pointer, so one test serves the
// different value kinds.
bool ClipBindingVisit(const ValueMask* writeMask, OffsetPtr<uint8_t> ValueMask::*section, uint32_t i)
{
    return writeMask == nullptr || (writeMask->*section)[i] != 0;
}

// Writes the value and its mask flag together: a bound curve sets the flag to 1, while a default
// value carries defaultFlag. The caller thus decides whether values the clip does not animate
// count as written.
void ClipBindingPosition(const ValueArray& defaults, const float* samples, const ClipBinding& binding, uint32_t i,
                         ValueArray& values, ValueMask& mask, bool defaultFlag)
{
    const int16_t index = binding.m_PositionIndex[i];
    values.m_PositionValues[i] = index == -1 ? defaults.m_PositionValues[i] : ClipBindingTriple(samples, index);
    mask.m_PositionValues[i] = index == -1 ? defaultFlag : 1;
}

void ClipBindingRotation(const ValueArray& defaults, const float* samples, const ClipBinding& binding, uint32_t i,
                         ValueArray& values, ValueMask& mask, bool defaultFlag)
{
    const int16_t quaternion = binding.m_QuaternionIndex[i];
    // The Euler index array is optional and null counts as unbound. m_EulerOrder is read only
    // after an Euler index was found, so the two arrays must be supplied together.
    const int16_t euler = binding.m_EulerIndex != nullptr ? binding.m_EulerIndex[i] : int16_t{-1};
    // Quaternion curves win when a rotation has both kinds bound.
    if (quaternion != -1)
        values.m_QuaternionValues[i] = ClipBindingQuaternionSample(samples, quaternion);
    else if (euler != -1)
        values.m_QuaternionValues[i] = EulerDegreesToQuaternion(ClipBindingTriple(samples, euler), binding.m_EulerOrder[i]);
    else
        values.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
    mask.m_QuaternionValues[i] = quaternion == -1 && euler == -1 ? defaultFlag : 1;
}

void ClipBindingScale(const ValueArray& defaults, const float* samples, const ClipBinding& binding, uint32_t i,
                      ValueArray& values, ValueMask& mask, bool defaultFlag)
{
    const int16_t index = binding.m_ScaleIndex[i];
    values.m_ScaleValues[i] = index == -1 ? defaults.m_ScaleValues[i] : ClipBindingTriple(samples, index);
    mask.m_ScaleValues[i] = index == -1 ? defaultFlag : 1;
}

void ClipBindingFloats(const ValueArray& defaults, const float* samples, const ClipBinding& binding, ValueArray& values,
                       ValueMask& mask, bool defaultFlag, const ValueMask* writeMask)
{
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
    {
        // A skipped entry keeps both its old value and its old mask flag; it does not fall back to
        // the default.
        if (!ClipBindingVisit(writeMask, &ValueMask::m_FloatValues, i))
            continue;
        const int16_t index = binding.m_FloatIndex[i];
        values.m_FloatValues[i] = index == -1 ? defaults.m_FloatValues[i] : samples[index];
        mask.m_FloatValues[i] = index == -1 ? defaultFlag : 1;
    }
}

/// Start, stop and reference of curves [index, index + count) of the value deltas.
void ClipBindingDeltaLanes(const ClipMuscleConstant& constant, int16_t index, int count, float4& start, float4& stop,
                           float4& reference)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    const float* referencePose =
        constant.m_ValueArrayReferencePoseCount != 0 ? constant.m_ValueArrayReferencePose.Get() : nullptr;
    start = stop = reference = float4();
    for (int k = 0; k < count; ++k)
    {
        start[k] = deltas[index + k].m_Start;
        stop[k] = deltas[index + k].m_Stop;
        // Without a stored reference pose the clip's own start value serves as the reference.
        reference[k] = referencePose != nullptr ? referencePose[index + k] : start[k];
    }
}

// When neither kind of curve is bound, the three outputs are left as the caller set them.
void ClipBindingDeltaRotation(const ClipMuscleConstant& constant, const ClipBinding& binding, uint32_t i, float4& start,
                              float4& stop, float4& reference)
{
    const int16_t quaternion = binding.m_QuaternionIndex[i];
    if (quaternion != -1)
    {
        ClipBindingDeltaLanes(constant, quaternion, 4, start, stop, reference);
        return;
    }
    const int16_t euler = binding.m_EulerIndex != nullptr ? binding.m_EulerIndex[i] : int16_t{-1};
    if (euler == -1)
        return;
    // The angles are gathered as whole triples first, because the conversion mixes all three axes
    // and cannot be done curve by curve.
    ClipBindingDeltaLanes(constant, euler, 3, start, stop, reference);
    const int order = binding.m_EulerOrder[i];
    start = EulerDegreesToQuaternion(start, order);
    stop = EulerDegreesToQuaternion(stop, order);
    reference = EulerDegreesToQuaternion(reference, order);
}

// The index arrays belong to the binding, but m_ReferenceTable does not: the reset drops that
// pointer without freeing the table. Resetting also leaves no pointer to released memory behind.
void ClipBindingFreeIndices(ClipBinding& binding, RuntimeBaseAllocator& allocator)
{
    for (int16_t* indices : {binding.m_PositionIndex, binding.m_QuaternionIndex, binding.m_EulerIndex, binding.m_EulerOrder,
                             binding.m_ScaleIndex, binding.m_FloatIndex, binding.m_IntIndex, binding.m_IntIsReference})
        allocator.Deallocate(indices);
    binding = ClipBinding();
}

// The object is built in place with its defaults. The caller picks the alignment, which must suit
// T.
template <class T> T* ClipBindingNew(RuntimeBaseAllocator& allocator, size_t alignment)
{
    void* memory = allocator.Allocate(sizeof(T), alignment);
    return memory == nullptr ? nullptr : new (memory) T();
}
} // namespace

float4 EulerDegreesToQuaternion(const float4& degrees, int order)
{
    // The order comes from the binding's data, so a value outside the table gives no rotation
    // instead of reading past it.
    if (order < 0 || order >= static_cast<int>(kClipBindingEulerSigns.size()))
        return QuaternionIdentity();
    // Degrees to radians is pi/180, and the quaternion needs half the angle, hence 360. For (90,
    // 0, 0), sx and cx are both about 0.7071 and the result is (0.7071, 0, 0, 0.7071).
    constexpr float kHalfAngleFactor = 3.14159265f / 360.0f;
    float sx, cx, sy, cy, sz, cz;
    ClipBindingSinCos(degrees.x * kHalfAngleFactor, sx, cx);
    ClipBindingSinCos(degrees.y * kHalfAngleFactor, sy, cy);
    ClipBindingSinCos(degrees.z * kHalfAngleFactor, sz, cz);
    const EulerSigns& signs = kClipBindingEulerSigns[order];
    return {signs.a.x * sx * cy * cz + signs.b.x * cx * sy * sz, signs.a.y * sx * cy * sz + signs.b.y * cx * sy * cz,
            signs.a.z * cx * cy * sz + signs.b.z * sx * sy * cz, signs.a.w * cx * cy * cz + signs.b.w * sx * sy * sz};
}

// The counts of values drive the loops, so defaults, mask and the binding's index arrays must
// cover at least as many entries of each kind.
void SampleToValueArray(const ValueArray& defaults, const float* samples, const ClipBinding& binding, uint32_t referenceStride,
                        ValueArray& values, ValueMask& mask, bool defaultFlag, const ValueMask* writeMask)
{
    for (uint32_t i = 0; i < values.m_PositionCount; ++i)
        if (ClipBindingVisit(writeMask, &ValueMask::m_PositionValues, i))
            ClipBindingPosition(defaults, samples, binding, i, values, mask, defaultFlag);
    for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        if (ClipBindingVisit(writeMask, &ValueMask::m_QuaternionValues, i))
            ClipBindingRotation(defaults, samples, binding, i, values, mask, defaultFlag);
    for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
        if (ClipBindingVisit(writeMask, &ValueMask::m_ScaleValues, i))
            ClipBindingScale(defaults, samples, binding, i, values, mask, defaultFlag);
    for (uint32_t i = 0; i < values.m_IntCount; ++i)
    {
        int32_t value = 0;
        // A failed table lookup ends up in the same branch as an unbound int, so it takes the
        // default and defaultFlag.
        if (binding.m_IntIndex[i] != -1 && ClipBindingIntSample(samples, binding, i, referenceStride, value))
        {
            values.m_IntValues[i] = value;
            mask.m_IntValues[i] = 1;
        }
        else
        {
            values.m_IntValues[i] = defaults.m_IntValues[i];
            mask.m_IntValues[i] = defaultFlag;
        }
    }
    ClipBindingFloats(defaults, samples, binding, values, mask, defaultFlag, writeMask);
}

// The unnamed stride keeps the parameter list equal to that of SampleToValueArray; float curves
// have no reference table to use it on.
void SampleToFloatValues(const ValueArray& defaults, const float* samples, const ClipBinding& binding, uint32_t,
                         ValueArray& values, ValueMask& mask, bool defaultFlag, const ValueMask* writeMask)
{
    ClipBindingFloats(defaults, samples, binding, values, mask, defaultFlag, writeMask);
}

// These indices are positions in the value arrays, not curve numbers; the binding maps them to
// curves. An index of -1 means the controller has no such value, and that part is skipped.
void SampleRootTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults,
                         const float* samples, const ClipBinding& binding, ValueArray& values, ValueMask& mask, bool defaultFlag)
{
    if (positionIndex != -1)
        ClipBindingPosition(defaults, samples, binding, static_cast<uint32_t>(positionIndex), values, mask, defaultFlag);
    if (rotationIndex != -1)
        ClipBindingRotation(defaults, samples, binding, static_cast<uint32_t>(rotationIndex), values, mask, defaultFlag);
    if (scaleIndex != -1)
        ClipBindingScale(defaults, samples, binding, static_cast<uint32_t>(scaleIndex), values, mask, defaultFlag);
}

void ClipDeltaToValueArrays(const ClipMuscleConstant& constant, const ClipBinding& binding, const ValueMask& mask,
                            ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    // The mask alone is not enough: sampling with defaultFlag set also marks unbound values, and
    // their index of -1 would read before the deltas. Entries that fail either test keep what the
    // three arrays already held.
    for (uint32_t i = 0; i < start.m_PositionCount; ++i)
        if (mask.m_PositionValues[i] && binding.m_PositionIndex[i] != -1)
            ClipBindingDeltaLanes(constant, binding.m_PositionIndex[i], 3, start.m_PositionValues[i], stop.m_PositionValues[i],
                                  reference.m_PositionValues[i]);
    // The binding test is left to ClipBindingDeltaRotation, since a rotation may be bound through
    // either of two index arrays.
    for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
        if (mask.m_QuaternionValues[i])
            ClipBindingDeltaRotation(constant, binding, i, start.m_QuaternionValues[i], stop.m_QuaternionValues[i],
                                     reference.m_QuaternionValues[i]);
    for (uint32_t i = 0; i < start.m_ScaleCount; ++i)
        if (mask.m_ScaleValues[i] && binding.m_ScaleIndex[i] != -1)
            ClipBindingDeltaLanes(constant, binding.m_ScaleIndex[i], 3, start.m_ScaleValues[i], stop.m_ScaleValues[i],
                                  reference.m_ScaleValues[i]);
    ClipDeltaToFloatValues(constant, binding, mask, start, stop, reference);
}

void ClipDeltaToFloatValues(const ClipMuscleConstant& constant, const ClipBinding& binding, const ValueMask& mask,
                            ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
    {
        if (!mask.m_FloatValues[i] || binding.m_FloatIndex[i] == -1)
            continue;
        // The shared helper fills four-lane values, so a float goes through temporaries and only
        // the x lane is kept.
        float4 s, e, r;
        ClipBindingDeltaLanes(constant, binding.m_FloatIndex[i], 1, s, e, r);
        start.m_FloatValues[i] = s.x;
        stop.m_FloatValues[i] = e.x;
        reference.m_FloatValues[i] = r.x;
    }
}

void ClipDeltaRootTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& constant,
                            const ClipBinding& binding, const ValueMask& mask, xform& start, xform& stop, xform& reference)
{
    // Parts that are absent, masked out or unbound keep these xform defaults, so the outputs never
    // hold values from an earlier call.
    start = stop = reference = xform();
    if (positionIndex != -1 && mask.m_PositionValues[positionIndex] && binding.m_PositionIndex[positionIndex] != -1)
        ClipBindingDeltaLanes(constant, binding.m_PositionIndex[positionIndex], 3, start.t, stop.t, reference.t);
    if (rotationIndex != -1 && mask.m_QuaternionValues[rotationIndex])
        ClipBindingDeltaRotation(constant, binding, static_cast<uint32_t>(rotationIndex), start.q, stop.q, reference.q);
    if (scaleIndex != -1 && mask.m_ScaleValues[scaleIndex] && binding.m_ScaleIndex[scaleIndex] != -1)
        ClipBindingDeltaLanes(constant, binding.m_ScaleIndex[scaleIndex], 3, start.s, stop.s, reference.s);
}

AnimatorClipSet* AllocAnimatorClipSet(uint32_t clipCount, RuntimeBaseAllocator& allocator)
{
    AnimatorClipSet* set = ClipBindingNew<AnimatorClipSet>(allocator, 8);
    // Zero clips is a valid set with a null clip array, distinct from the null returned when
    // memory runs out.
    if (set == nullptr || clipCount == 0)
        return set;
    set->m_Clips = static_cast<AnimatorClipSetEntry*>(allocator.Allocate(sizeof(AnimatorClipSetEntry) * clipCount, 8));
    if (set->m_Clips == nullptr)
    {
        allocator.Deallocate(set);
        return nullptr;
    }
    for (uint32_t i = 0; i < clipCount; ++i)
        new (&set->m_Clips[i]) AnimatorClipSetEntry();
    // Set only after the entries are constructed, because FreeAnimatorClipSet trusts this count
    // when it walks them.
    set->m_ClipCount = clipCount;
    return set;
}

void FreeAnimatorClipSet(AnimatorClipSet* set, RuntimeBaseAllocator& allocator)
{
    if (set == nullptr)
        return;
    // The index arrays hang off the entries, so they must go before the entry block, and the block
    // before the set that points to it.
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
        ClipBindingFreeIndices(set->m_Clips[i].m_Binding, allocator);
    allocator.Deallocate(set->m_Clips);
    FreeValueConstantArray(set->m_ValueConstant, allocator);
    allocator.Deallocate(set);
}

// Yields either a result with all requested buffers or null. With human set and skipSecondPose
// set, it holds a MotionOutput and one HumanPose even if rootMotion is false, and the second pose
// stays null.
PlayableAnimationResult* AllocPlayableAnimationResult(const ValueArrayConstant* constant, bool rootMotion, bool human,
                                                      bool skipSecondPose, RuntimeBaseAllocator& allocator)
{
    PlayableAnimationResult* result = ClipBindingNew<PlayableAnimationResult>(allocator, 8);
    if (result == nullptr)
        return nullptr;
    result->m_Values = AllocValueArray(constant, allocator);
    result->m_ValueMask = AllocValueMask(constant, allocator);
    bool complete = result->m_Values != nullptr && result->m_ValueMask != nullptr;
    // The allocation stands left of "&& complete", so it is attempted even after an earlier
    // failure, and a later success cannot turn complete back to true.
    if (rootMotion || human)
        complete = (result->m_RootMotion = ClipBindingNew<MotionOutput>(allocator, 16)) != nullptr && complete;
    if (human)
    {
        complete = (result->m_HumanPose = ClipBindingNew<HumanPose>(allocator, 16)) != nullptr && complete;
        if (!skipSecondPose)
            complete = (result->m_SecondHumanPose = ClipBindingNew<HumanPose>(allocator, 16)) != nullptr && complete;
    }
    if (!complete)
    {
        // The members not obtained are still null at this point, so the free function has to cope
        // with a half-built result.
        FreePlayableAnimationResult(result, allocator);
        return nullptr;
    }
    return result;
}

void FreePlayableAnimationResult(PlayableAnimationResult* result, RuntimeBaseAllocator& allocator)
{
    if (result == nullptr)
        return;
    FreeValueArray(result->m_Values, allocator);
    FreeValueMask(result->m_ValueMask, allocator);
    // Memory is returned without running destructors, so MotionOutput and HumanPose must not come
    // to own anything that needs one.
    allocator.Deallocate(result->m_RootMotion);
    allocator.Deallocate(result->m_HumanPose);
    allocator.Deallocate(result->m_SecondHumanPose);
    allocator.Deallocate(result);
}

void CopyResultRootMotion(const PlayableAnimationResult& source, PlayableAnimationResult& destination, bool rootMotion,
                          bool human, const HumanPoseMask& bodyMask)
{
    // Either result may have been allocated without root motion; the copy then does nothing.
    if (source.m_RootMotion != nullptr && destination.m_RootMotion != nullptr)
        MotionOutputCopy(*destination.m_RootMotion, *source.m_RootMotion, rootMotion, human, bodyMask);
}

void CopyHumanPoses(const PlayableAnimationResult& source, PlayableAnimationResult& destination)
{
    // Each pose is copied only when both sides have it, so a destination made with skipSecondPose
    // simply goes without the second.
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        CopyHumanPose(*destination.m_HumanPose, *source.m_HumanPose, false);
    if (source.m_SecondHumanPose != nullptr && destination.m_SecondHumanPose != nullptr)
        CopyHumanPose(*destination.m_SecondHumanPose, *source.m_SecondHumanPose, false);
}

void CopyPlayableAnimationResult(const PlayableAnimationResult& source, PlayableAnimationResult& destination, bool rootMotion,
                                 bool human, const HumanPoseMask& bodyMask)
{
    // The values and masks of both results are dereferenced unchecked, so both must come from a
    // successful allocation.
    CopyAllValues(*source.m_Values, *destination.m_Values);
    const ValueMask& from = *source.m_ValueMask;
    ValueMask& to = *destination.m_ValueMask;
    // Pairs of member pointers let one loop body handle the five value kinds, each with its own
    // count and flag array.
    for (auto [count, flags] : {std::pair{&ValueMask::m_PositionCount, &ValueMask::m_PositionValues},
                                std::pair{&ValueMask::m_QuaternionCount, &ValueMask::m_QuaternionValues},
                                std::pair{&ValueMask::m_ScaleCount, &ValueMask::m_ScaleValues},
                                std::pair{&ValueMask::m_FloatCount, &ValueMask::m_FloatValues},
                                std::pair{&ValueMask::m_IntCount, &ValueMask::m_IntValues}})
    {
        // The two masks may differ in size and the smaller count wins: 10 source flags into 8
        // copies 8. Flags are one byte each, so the count is also the byte count. Destination
        // flags past it stay unchanged.
        const uint32_t n = std::min(from.*count, to.*count);
        if (n != 0)
            std::memcpy((to.*flags).Get(), (from.*flags).Get(), n);
    }
    CopyResultRootMotion(source, destination, rootMotion, human, bodyMask);
    if (human)
        CopyHumanPoses(source, destination);
}

void ResetResultRootMotion(PlayableAnimationResult& result)
{
    if (result.m_RootMotion != nullptr)
        MotionOutputClear(*result.m_RootMotion);
    // Cleared even when there is no root motion buffer, so the flag cannot outlive the motion it
    // goes with.
    result.m_MotionFlag = 0;
}

void ResetHumanPoses(PlayableAnimationResult& result)
{
    // The poses are overwritten with defaults in place; their buffers stay allocated for the next
    // evaluation.
    if (result.m_HumanPose != nullptr)
        *result.m_HumanPose = HumanPose();
    if (result.m_SecondHumanPose != nullptr)
        *result.m_SecondHumanPose = HumanPose();
    result.m_HumanPoseFlag = 0;
}
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"

#include <xmmintrin.h>

#include <algorithm>

#include "Runtime/Animation/Kinora/ValueArray.h"

namespace kinora
{
namespace
{
// How a kind of value blends: positions and scales linearly, rotations as quaternions, floats linearly.
enum class BlendRule
{
    kLinear,
    // q and -q are the same rotation, so this rule matches signs before adding and brings the
    // result back to unit length.
    kRotation,
};

// ---- one slot of one kind; V is float4 or float ------------------------------------------------------------

template <BlendRule Rule, class V>
void BlendAccumulateSlot(const V& source, V& destination, uint8_t& destinationFlag, float& weight, float w)
{
    // The first input to reach a slot clears what an earlier evaluation left there. Clearing the
    // destination mask is therefore enough to start a new mix; values and weights need no reset.
    // Inputs 2.0 at 0.25 and 6.0 at 0.5 give 0.5, then 3.5, with a weight of 0.75.
    if (!destinationFlag)
    {
        weight = 0.0f;
        destination = V{};
        destinationFlag = 1;
    }
    // The sum is kept so that BlendFinishSlot can tell how much of the value is still missing.
    weight += w;
    // Each rotation is flipped to the side of the running sum first; otherwise two nearly equal
    // rotations with opposite signs would cancel out.
    if constexpr (Rule == BlendRule::kRotation)
        destination += SignAligned(destination, source) * w;
    else
        destination += source * w;
}

// Integers cannot be averaged, so the input with the largest weight wins, and `weight` holds that
// largest weight instead of a sum.
void BlendAccumulateIntSlot(int32_t source, int32_t& destination, uint8_t& destinationFlag, float& weight, float w)
{
    if (!destinationFlag)
    {
        // Below any ordinary weight, so even an input of weight 0 is taken when it comes first.
        // Inputs 7 at 0, 4 at 0.3 and 9 at 0.3 end with 4.
        weight = -1.0f;
        destination = 0;
        destinationFlag = 1;
    }
    // Strictly larger: of equal weights the earlier input wins.
    if (w > weight)
    {
        destination = source;
        weight = w;
    }
}

// Fills the missing part of the weight with the default: a sum of 3.5 at weight 0.75 and a default
// of 4.0 give 3.5 + 4.0 * 0.25 = 4.5. A weight of 1 or more adds nothing, and linear values are
// not divided by it.
template <BlendRule Rule, class V> void BlendFinishSlot(const V* defaultValue, float weight, V& value)
{
    if constexpr (Rule == BlendRule::kRotation)
    {
        if (defaultValue != nullptr && weight < 1.0f)
            value += SignAligned(value, *defaultValue) * (1.0f - weight);
        // Runs with or without defaults, because a weighted sum of quaternions does not in general
        // have unit length.
        value = BlendNormalize(value);
    }
    else if (defaultValue != nullptr && weight < 1.0f)
        value += *defaultValue * (1.0f - weight);
}

// Puts one layer over the result so far. With a base of 1, a layer value of 3 and w = 0.25,
// overriding gives 0.75 + 0.75 = 1.5 and adding gives 0.75 + 1 = 1.75.
template <BlendRule Rule, class V>
void BlendLayerSlot(const V& defaultValue, const V& layer, bool additive, V& output, uint8_t& outputFlag, float w)
{
    // The first layer to touch a slot starts from the default, later ones from the output. The
    // base is a copy, because `output` is overwritten below.
    const V base = outputFlag ? output : defaultValue;
    if constexpr (Rule == BlendRule::kRotation)
    {
        // An additive rotation is scaled towards the identity and multiplied on the right of the
        // base. An override below full weight interpolates and normalizes; at full weight the
        // layer is taken exactly as it is.
        if (additive)
            output = QuatMul(base, ScaleRotation(layer, w));
        else if (w < 1.0f)
            output = BlendNormalize(base + (SignAligned(base, layer) - base) * w);
        else
            output = layer;
    }
    else
    {
        // At full weight an override copies the layer, so no rounding from the base gets into the
        // value.
        if (additive)
            output = layer * w + base;
        else if (w < 1.0f)
            output = layer * w + base * (1.0f - w);
        else
            output = layer;
    }
    // Marks the slot as written, so that the next layer builds on this result and not on the
    // default.
    outputFlag = 1;
}

void BlendLayerIntSlot(int32_t defaultValue, int32_t layer, int32_t& output, uint8_t& outputFlag, float w)
{
    const int32_t base = outputFlag ? output : defaultValue;
    // Integers switch instead of mixing: the layer has to weigh more than one half, and at exactly
    // 0.5 the base stays.
    if (w > 0.5f)
    {
        output = layer;
        outputFlag = 1;
    }
    else
    {
        output = base;
        outputFlag = 0;
    }
}

// Turns a value into its offset from the reference: 5 against 3 becomes 2. For rotations the
// conjugate stands in for the inverse, which holds for unit quaternions only. It is multiplied on
// the left, so that reference times result gives the old value back, the order in which additive
// layers are applied.
template <BlendRule Rule, class V> void BlendRemoveReferenceSlot(const V& reference, V& value)
{
    if constexpr (Rule == BlendRule::kRotation)
        value = BlendNormalize(QuatMul(Conjugate(reference), value));
    else
        value -= reference;
}

// Adds the weighted step from b to a: value 10, a = 7, b = 5 and w = 0.5 give 11. For rotations
// the step is conjugate(b) times a, scaled and then multiplied on the right of the value.
template <BlendRule Rule, class V> void BlendAddDifferenceSlot(const V& a, const V& b, V& value, float w)
{
    if constexpr (Rule == BlendRule::kRotation)
        value = BlendNormalize(QuatMul(value, ScaleRotation(QuatMul(Conjugate(b), a), w)));
    else
        value += (a - b) * w;
}

// ---- whole sections ----------------------------------------------------------------------------------------

/// The sections of one kind in every record an operation touches.
template <class V> struct BlendSection
{
    // Pointers to members let one loop serve every kind. The count is taken from the ValueArray,
    // so the mask and weights used with it must have been laid out for the same constant.
    OffsetPtr<V> ValueArray::*values;
    uint32_t ValueArray::*count;
    OffsetPtr<uint8_t> ValueMask::*mask;
    OffsetPtr<float> ValueWeights::*weights;
};

constexpr BlendSection<float4> kBlendPositions{&ValueArray::m_PositionValues, &ValueArray::m_PositionCount,
                                               &ValueMask::m_PositionValues, &ValueWeights::m_PositionValues};
constexpr BlendSection<float4> kBlendRotations{&ValueArray::m_QuaternionValues, &ValueArray::m_QuaternionCount,
                                               &ValueMask::m_QuaternionValues, &ValueWeights::m_QuaternionValues};
constexpr BlendSection<float4> kBlendScales{&ValueArray::m_ScaleValues, &ValueArray::m_ScaleCount, &ValueMask::m_ScaleValues,
                                            &ValueWeights::m_ScaleValues};
// Floats share the linear rule with positions and scales; V = float merely makes each slot one
// number.
constexpr BlendSection<float> kBlendFloats{&ValueArray::m_FloatValues, &ValueArray::m_FloatCount, &ValueMask::m_FloatValues,
                                           &ValueWeights::m_FloatValues};
// Used for masked copies. Mixing and layering treat integers in loops of their own, as they follow
// neither blend rule.
constexpr BlendSection<int32_t> kBlendInts{&ValueArray::m_IntValues, &ValueArray::m_IntCount, &ValueMask::m_IntValues,
                                           &ValueWeights::m_IntValues};

// The destination's count drives the loop, so the source, both masks and the weights need at least
// that many slots of this kind. Slots the source did not write are passed over and add no weight.
template <BlendRule Rule, class V>
void BlendAccumulateSection(const BlendSection<V>& section, const ValueArray& source, const ValueMask& sourceMask,
                            ValueArray& destination, ValueMask& destinationMask, ValueWeights& weights, float w)
{
    const uint32_t count = destination.*section.count;
    for (uint32_t i = 0; i < count; ++i)
        if ((sourceMask.*section.mask)[i])
            BlendAccumulateSlot<Rule>((source.*section.values)[i], (destination.*section.values)[i],
                                      (destinationMask.*section.mask)[i], (weights.*section.weights)[i], w);
}

// Slots that no input wrote are left as they are; they are not set to the default here.
template <BlendRule Rule, class V>
void BlendFinishSection(const BlendSection<V>& section, const ValueArray* defaults, const ValueMask& mask,
                        const ValueWeights& weights, ValueArray& values)
{
    const uint32_t count = values.*section.count;
    // A null `defaults` is passed on per slot instead of ending the loop, because rotations still
    // have to be normalized.
    for (uint32_t i = 0; i < count; ++i)
        if ((mask.*section.mask)[i])
            BlendFinishSlot<Rule>(defaults != nullptr ? &(defaults->*section.values)[i] : nullptr, (weights.*section.weights)[i],
                                  (values.*section.values)[i]);
}

// Where the layer's flag is 0, both the output value and its flag stay untouched, so lower layers
// show through.
template <BlendRule Rule, class V>
void BlendLayerSection(const BlendSection<V>& section, const ValueArray& defaults, const ValueArray& layer,
                       const ValueMask& layerMask, bool additive, ValueArray& output, ValueMask& outputMask, float w)
{
    const uint32_t count = output.*section.count;
    for (uint32_t i = 0; i < count; ++i)
        if ((layerMask.*section.mask)[i])
            BlendLayerSlot<Rule>((defaults.*section.values)[i], (layer.*section.values)[i], additive, (output.*section.values)[i],
                                 (outputMask.*section.mask)[i], w);
}

// The mask picks the slots to convert; the others keep their full value, not an offset.
template <BlendRule Rule, class V>
void BlendRemoveReferenceSection(const BlendSection<V>& section, const ValueArray& reference, const ValueMask& mask,
                                 ValueArray& values)
{
    const uint32_t count = values.*section.count;
    for (uint32_t i = 0; i < count; ++i)
        if ((mask.*section.mask)[i])
            BlendRemoveReferenceSlot<Rule>((reference.*section.values)[i], (values.*section.values)[i]);
}

// Both poses are read at the same slot as the value, so a, b and the values need matching layouts.
template <BlendRule Rule, class V>
void BlendAddDifferenceSection(const BlendSection<V>& section, const ValueArray& a, const ValueArray& b, const ValueMask& mask,
                               ValueArray& values, float w)
{
    const uint32_t count = values.*section.count;
    for (uint32_t i = 0; i < count; ++i)
        if ((mask.*section.mask)[i])
            BlendAddDifferenceSlot<Rule>((a.*section.values)[i], (b.*section.values)[i], (values.*section.values)[i], w);
}

/// The three root entries of values or of mask flags (the records name their sections alike); -1 skips.
template <class Record>
void BlendCopyRootEntries(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const Record& source,
                          Record& destination)
{
    // The same index is used on both sides, so source and destination must share one layout. An
    // index of -1 means the root has no such value.
    if (positionIndex != -1)
        destination.m_PositionValues[positionIndex] = source.m_PositionValues[positionIndex];
    if (rotationIndex != -1)
        destination.m_QuaternionValues[rotationIndex] = source.m_QuaternionValues[rotationIndex];
    if (scaleIndex != -1)
        destination.m_ScaleValues[scaleIndex] = source.m_ScaleValues[scaleIndex];
}

// Slots with a cleared flag keep the destination's old value.
template <class V>
void BlendCopyMaskedSection(const BlendSection<V>& section, const ValueArray& source, ValueArray& destination,
                            const ValueMask& mask)
{
    const uint32_t count = destination.*section.count;
    for (uint32_t i = 0; i < count; ++i)
        if ((mask.*section.mask)[i])
            (destination.*section.values)[i] = (source.*section.values)[i];
}

// Mask sections, by pointer to member, in mask order.
struct BlendMaskSection
{
    // Unlike BlendSection this describes the mask alone, so flag operations need no value array at
    // hand.
    uint32_t ValueMask::*count;
    OffsetPtr<uint8_t> ValueMask::*flags;
};
constexpr BlendMaskSection kBlendMaskSections[] = {
    {&ValueMask::m_PositionCount, &ValueMask::m_PositionValues}, {&ValueMask::m_QuaternionCount, &ValueMask::m_QuaternionValues},
    {&ValueMask::m_ScaleCount, &ValueMask::m_ScaleValues},       {&ValueMask::m_FloatCount, &ValueMask::m_FloatValues},
    {&ValueMask::m_IntCount, &ValueMask::m_IntValues},
};
// Picks the float section by position: it is the fourth element above, so reordering that table
// would silently send the float functions to another kind.
constexpr BlendMaskSection kBlendFloatMaskSection = kBlendMaskSections[3];

// Calls the operation with each flag by reference and its slot number. The count comes from the
// mask being changed; a second mask read inside the operation must be at least as long.
template <class Operation> void BlendEachFlag(const BlendMaskSection& section, ValueMask& mask, Operation operation)
{
    for (uint32_t i = 0; i < mask.*section.count; ++i)
        operation((mask.*section.flags)[i], i);
}
} // namespace

// Scales to unit length by way of a fast reciprocal square root, refined until it is close to
// float precision.
float4 BlendNormalize(const float4& q)
{
    const float lengthSquared = Dot(q, q);
    // Written as a negated comparison so that NaN is caught together with zero; both return the
    // identity instead of spreading through the pose.
    if (!(lengthSquared > 0.0f))
        return QuaternionIdentity();
    // The instruction gives only about 12 correct bits. Each Newton step below roughly squares the
    // relative error: for a squared length of 4 and a guess of 0.49, the steps give about 0.4997
    // and then 0.5.
    float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(lengthSquared)));
    r = r * (1.5f - 0.5f * lengthSquared * r * r);
    r = r * (1.5f - 0.5f * lengthSquared * r * r);
    return q * r;
}

// Scales the vector part and normalizes, which scales the tangent of the half angle and not the
// angle itself. A turn of 90 degrees with t = 0.5 becomes about 53 degrees, not 45. The ends are
// exact up to rounding: t = 0 gives no rotation and t = 1 gives q at unit length.
float4 ScaleRotation(const float4& q, float t)
{
    return BlendNormalize(float4(t * q.x, t * q.y, t * q.z, q.w));
}

// The bool is stored as 1 or 0 in every section of the mask.
void FillMask(ValueMask& mask, bool value)
{
    for (const BlendMaskSection& section : kBlendMaskSections)
        BlendEachFlag(section, mask, [value](uint8_t& flag, uint32_t) { flag = value; });
}
// Called on a destination mask, this starts a new mix: the next accumulation finds cleared flags
// and restarts each slot from zero.
void ResetMask(ValueMask& mask)
{
    FillMask(mask, false);
}
// The other sections keep their flags, so a pass over floats does not disturb the state of the
// pose.
void FillFloatMask(ValueMask& mask, bool value)
{
    BlendEachFlag(kBlendFloatMaskSection, mask, [value](uint8_t& flag, uint32_t) { flag = value; });
}
void ResetFloatMask(ValueMask& mask)
{
    FillFloatMask(mask, false);
}
// Covers the slots of the destination; the source must have at least as many in each section.
void CopyMaskBits(const ValueMask& source, ValueMask& destination)
{
    for (const BlendMaskSection& section : kBlendMaskSections)
        BlendEachFlag(section, destination, [&](uint8_t& flag, uint32_t i) { flag = (source.*section.flags)[i]; });
}
void CopyFloatMaskBits(const ValueMask& source, ValueMask& destination)
{
    BlendEachFlag(kBlendFloatMaskSection, destination, [&](uint8_t& flag, uint32_t i) { flag = source.m_FloatValues[i]; });
}
// A slot ends up set if either mask had it. The logical operator also stores the result as 0 or 1,
// whatever non-zero byte was there.
void UniteMasks(const ValueMask& source, ValueMask& destination)
{
    for (const BlendMaskSection& section : kBlendMaskSections)
        BlendEachFlag(section, destination, [&](uint8_t& flag, uint32_t i) { flag = flag || (source.*section.flags)[i]; });
}
void UniteFloatMasks(const ValueMask& source, ValueMask& destination)
{
    BlendEachFlag(kBlendFloatMaskSection, destination,
                  [&](uint8_t& flag, uint32_t i) { flag = flag || source.m_FloatValues[i]; });
}
// Clears the flags that the source lacks and sets no new ones.
void IntersectMasks(const ValueMask& source, ValueMask& destination)
{
    for (const BlendMaskSection& section : kBlendMaskSections)
        BlendEachFlag(section, destination, [&](uint8_t& flag, uint32_t i) { flag = flag && (source.*section.flags)[i]; });
}
// Any non-zero flag becomes 0 and a zero becomes 1, so flipping twice gives the same selection
// again.
void FlipMask(ValueMask& mask)
{
    for (const BlendMaskSection& section : kBlendMaskSections)
        BlendEachFlag(section, mask, [](uint8_t& flag, uint32_t) { flag = !flag; });
}

// Bools are not copied, since a mask has no section to select them; CopyAllValues covers those.
void CopyMaskedValues(const ValueArray& source, ValueArray& destination, const ValueMask& mask)
{
    BlendCopyMaskedSection(kBlendPositions, source, destination, mask);
    BlendCopyMaskedSection(kBlendRotations, source, destination, mask);
    BlendCopyMaskedSection(kBlendScales, source, destination, mask);
    BlendCopyMaskedSection(kBlendFloats, source, destination, mask);
    BlendCopyMaskedSection(kBlendInts, source, destination, mask);
}

void CopyMaskedFloats(const ValueArray& source, ValueArray& destination, const ValueMask& mask)
{
    BlendCopyMaskedSection(kBlendFloats, source, destination, mask);
}

// Adds one input to a mix. Clear the destination mask, call this once per input, then call
// FinishWithDefaults once. For sums the input order matters little, but between integers of equal
// weight the first input is kept.
void AccumulateWeighted(const ValueArray& source, const ValueMask& sourceMask, ValueArray& destination,
                        ValueMask& destinationMask, ValueWeights& weights, float weight)
{
    BlendAccumulateSection<BlendRule::kLinear>(kBlendPositions, source, sourceMask, destination, destinationMask, weights,
                                               weight);
    BlendAccumulateSection<BlendRule::kRotation>(kBlendRotations, source, sourceMask, destination, destinationMask, weights,
                                                 weight);
    BlendAccumulateSection<BlendRule::kLinear>(kBlendScales, source, sourceMask, destination, destinationMask, weights, weight);
    BlendAccumulateSection<BlendRule::kLinear>(kBlendFloats, source, sourceMask, destination, destinationMask, weights, weight);
    // Kept apart from the sections above because the largest weight decides here, not a sum.
    for (uint32_t i = 0; i < destination.m_IntCount; ++i)
        if (sourceMask.m_IntValues[i])
            BlendAccumulateIntSlot(source.m_IntValues[i], destination.m_IntValues[i], destinationMask.m_IntValues[i],
                                   weights.m_IntValues[i], weight);
}

// Uses the same float slots, flags and weights as the full version, so FinishFloatsWithDefaults
// can complete the result.
void AccumulateWeightedFloats(const ValueArray& source, const ValueMask& sourceMask, ValueArray& destination,
                              ValueMask& destinationMask, ValueWeights& weights, float weight)
{
    BlendAccumulateSection<BlendRule::kLinear>(kBlendFloats, source, sourceMask, destination, destinationMask, weights, weight);
}

// Call it once, after the last input: the weights are not changed, so a second call would add the
// missing share of the defaults again. Integers are left out, because the winning input is already
// a complete value.
void FinishWithDefaults(const ValueArray* defaults, const ValueMask& mask, const ValueWeights& weights, ValueArray& values)
{
    BlendFinishSection<BlendRule::kLinear>(kBlendPositions, defaults, mask, weights, values);
    BlendFinishSection<BlendRule::kRotation>(kBlendRotations, defaults, mask, weights, values);
    BlendFinishSection<BlendRule::kLinear>(kBlendScales, defaults, mask, weights, values);
    BlendFinishSection<BlendRule::kLinear>(kBlendFloats, defaults, mask, weights, values);
}

void FinishFloatsWithDefaults(const ValueArray* defaults, const ValueMask& mask, const ValueWeights& weights, ValueArray& values)
{
    // Without defaults a float has nothing to add and needs no normalizing, so the loop can be
    // skipped; the full version cannot do this because of its rotations.
    if (defaults != nullptr)
        BlendFinishSection<BlendRule::kLinear>(kBlendFloats, defaults, mask, weights, values);
}

// Call it from the lowest layer to the highest, because each layer works on the output of the ones
// before. The output mask carries that state: with its flags cleared, the first layer starts from
// the defaults.
void ApplyLayer(const ValueArray& defaults, const ValueArray& layerValues, const ValueMask& layerMask, bool additive,
                ValueArray& output, ValueMask& outputMask, float weight)
{
    BlendLayerSection<BlendRule::kLinear>(kBlendPositions, defaults, layerValues, layerMask, additive, output, outputMask,
                                          weight);
    BlendLayerSection<BlendRule::kRotation>(kBlendRotations, defaults, layerValues, layerMask, additive, output, outputMask,
                                            weight);
    BlendLayerSection<BlendRule::kLinear>(kBlendScales, defaults, layerValues, layerMask, additive, output, outputMask, weight);
    BlendLayerSection<BlendRule::kLinear>(kBlendFloats, defaults, layerValues, layerMask, additive, output, outputMask, weight);
    // `additive` has no effect on integers; they switch on the weight alone.
    for (uint32_t i = 0; i < output.m_IntCount; ++i)
        if (layerMask.m_IntValues[i])
            BlendLayerIntSlot(defaults.m_IntValues[i], layerValues.m_IntValues[i], output.m_IntValues[i],
                              outputMask.m_IntValues[i], weight);
}

// Same slot rule as ApplyLayer, limited to floats; the other values and flags of the output stay
// untouched.
void ApplyFloatLayer(const ValueArray& defaults, const ValueArray& layerValues, const ValueMask& layerMask, bool additive,
                     ValueArray& output, ValueMask& outputMask, float weight)
{
    BlendLayerSection<BlendRule::kLinear>(kBlendFloats, defaults, layerValues, layerMask, additive, output, outputMask, weight);
}

// Prepares a pose for use as an additive layer. Integers keep their value, as a difference of
// integers is not used in layering. The reference rotations must have unit length.
void RemoveReferencePose(const ValueArray& reference, const ValueMask& mask, ValueArray& values)
{
    BlendRemoveReferenceSection<BlendRule::kLinear>(kBlendPositions, reference, mask, values);
    BlendRemoveReferenceSection<BlendRule::kRotation>(kBlendRotations, reference, mask, values);
    BlendRemoveReferenceSection<BlendRule::kLinear>(kBlendScales, reference, mask, values);
    BlendRemoveReferenceSection<BlendRule::kLinear>(kBlendFloats, reference, mask, values);
}

void RemoveFloatReference(const ValueArray& reference, const ValueMask& mask, ValueArray& values)
{
    BlendRemoveReferenceSection<BlendRule::kLinear>(kBlendFloats, reference, mask, values);
}

// The order of the two poses counts: for linear values, swapping a and b subtracts the step
// instead of adding it. A weight of 0 leaves linear values unchanged.
void AddPoseDifference(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& values, float weight)
{
    BlendAddDifferenceSection<BlendRule::kLinear>(kBlendPositions, a, b, mask, values, weight);
    BlendAddDifferenceSection<BlendRule::kRotation>(kBlendRotations, a, b, mask, values, weight);
    BlendAddDifferenceSection<BlendRule::kLinear>(kBlendScales, a, b, mask, values, weight);
    BlendAddDifferenceSection<BlendRule::kLinear>(kBlendFloats, a, b, mask, values, weight);
}

void AddFloatDifference(const ValueArray& a, const ValueArray& b, const ValueMask& mask, ValueArray& values, float weight)
{
    BlendAddDifferenceSection<BlendRule::kLinear>(kBlendFloats, a, b, mask, values, weight);
}

// Copies values without asking or changing a mask; CopyRootMaskBits moves the matching flags.
void CopyRootSlots(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source,
                   ValueArray& destination)
{
    BlendCopyRootEntries(positionIndex, rotationIndex, scaleIndex, source, destination);
}

// Each index is tested by itself, so a root with a position but no scale still gets its position
// flag.
void FillRootMask(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueMask& mask, bool value)
{
    if (positionIndex != -1)
        mask.m_PositionValues[positionIndex] = value;
    if (rotationIndex != -1)
        mask.m_QuaternionValues[rotationIndex] = value;
    if (scaleIndex != -1)
        mask.m_ScaleValues[scaleIndex] = value;
}

void ResetRootMask(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueMask& mask)
{
    FillRootMask(positionIndex, rotationIndex, scaleIndex, mask, false);
}

// Works through the same helper as CopyRootSlots, as masks and values name their three sections
// alike.
void CopyRootMaskBits(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueMask& source,
                      ValueMask& destination)
{
    BlendCopyRootEntries(positionIndex, rotationIndex, scaleIndex, source, destination);
}

// Runs the slot rules of AccumulateWeighted on at most three slots, so the root comes out as it
// would in a full pass. The index is tested before the mask, because -1 must not be used to read a
// flag.
void AccumulateWeightedRoot(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source,
                            const ValueMask& sourceMask, ValueArray& destination, ValueMask& destinationMask,
                            ValueWeights& weights, float weight)
{
    if (positionIndex != -1 && sourceMask.m_PositionValues[positionIndex])
        BlendAccumulateSlot<BlendRule::kLinear>(
            source.m_PositionValues[positionIndex], destination.m_PositionValues[positionIndex],
            destinationMask.m_PositionValues[positionIndex], weights.m_PositionValues[positionIndex], weight);
    if (rotationIndex != -1 && sourceMask.m_QuaternionValues[rotationIndex])
        BlendAccumulateSlot<BlendRule::kRotation>(
            source.m_QuaternionValues[rotationIndex], destination.m_QuaternionValues[rotationIndex],
            destinationMask.m_QuaternionValues[rotationIndex], weights.m_QuaternionValues[rotationIndex], weight);
    if (scaleIndex != -1 && sourceMask.m_ScaleValues[scaleIndex])
        BlendAccumulateSlot<BlendRule::kLinear>(source.m_ScaleValues[scaleIndex], destination.m_ScaleValues[scaleIndex],
                                                destinationMask.m_ScaleValues[scaleIndex], weights.m_ScaleValues[scaleIndex],
                                                weight);
}

// As in the full version, a written root rotation is normalized even when `defaults` is null.
void FinishRootWithDefaults(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray* defaults,
                            const ValueMask& mask, const ValueWeights& weights, ValueArray& values)
{
    if (positionIndex != -1 && mask.m_PositionValues[positionIndex])
        BlendFinishSlot<BlendRule::kLinear>(defaults != nullptr ? &defaults->m_PositionValues[positionIndex] : nullptr,
                                            weights.m_PositionValues[positionIndex], values.m_PositionValues[positionIndex]);
    if (rotationIndex != -1 && mask.m_QuaternionValues[rotationIndex])
        BlendFinishSlot<BlendRule::kRotation>(defaults != nullptr ? &defaults->m_QuaternionValues[rotationIndex] : nullptr,
                                              weights.m_QuaternionValues[rotationIndex],
                                              values.m_QuaternionValues[rotationIndex]);
    if (scaleIndex != -1 && mask.m_ScaleValues[scaleIndex])
        BlendFinishSlot<BlendRule::kLinear>(defaults != nullptr ? &defaults->m_ScaleValues[scaleIndex] : nullptr,
                                            weights.m_ScaleValues[scaleIndex], values.m_ScaleValues[scaleIndex]);
}

// Follows ApplyLayer for the root slots, but takes the weight before the output mask; mind the
// order of the last two arguments.
void ApplyRootLayer(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults,
                    const ValueArray& layerValues, const ValueMask& layerMask, bool additive, ValueArray& output, float weight,
                    ValueMask& outputMask)
{
    if (positionIndex != -1 && layerMask.m_PositionValues[positionIndex])
        BlendLayerSlot<BlendRule::kLinear>(defaults.m_PositionValues[positionIndex], layerValues.m_PositionValues[positionIndex],
                                           additive, output.m_PositionValues[positionIndex],
                                           outputMask.m_PositionValues[positionIndex], weight);
    if (rotationIndex != -1 && layerMask.m_QuaternionValues[rotationIndex])
        BlendLayerSlot<BlendRule::kRotation>(
            defaults.m_QuaternionValues[rotationIndex], layerValues.m_QuaternionValues[rotationIndex], additive,
            output.m_QuaternionValues[rotationIndex], outputMask.m_QuaternionValues[rotationIndex], weight);
    if (scaleIndex != -1 && layerMask.m_ScaleValues[scaleIndex])
        BlendLayerSlot<BlendRule::kLinear>(defaults.m_ScaleValues[scaleIndex], layerValues.m_ScaleValues[scaleIndex], additive,
                                           output.m_ScaleValues[scaleIndex], outputMask.m_ScaleValues[scaleIndex], weight);
}

// The reference is one transform instead of an array. There is no mask here: every root value with
// an index other than -1 is converted, written or not.
void RemoveRootReference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& referenceX,
                         ValueArray& values)
{
    if (positionIndex != -1)
        BlendRemoveReferenceSlot<BlendRule::kLinear>(referenceX.t, values.m_PositionValues[positionIndex]);
    if (rotationIndex != -1)
        BlendRemoveReferenceSlot<BlendRule::kRotation>(referenceX.q, values.m_QuaternionValues[rotationIndex]);
    if (scaleIndex != -1)
        BlendRemoveReferenceSlot<BlendRule::kLinear>(referenceX.s, values.m_ScaleValues[scaleIndex]);
}

// Adds the weighted step from bX to aX, again without a mask. Scale is handled as a plain
// difference, like position, and not as a ratio.
void AddRootDifference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& aX, const xform& bX,
                       ValueArray& values, float weight)
{
    if (positionIndex != -1)
        BlendAddDifferenceSlot<BlendRule::kLinear>(aX.t, bX.t, values.m_PositionValues[positionIndex], weight);
    if (rotationIndex != -1)
        BlendAddDifferenceSlot<BlendRule::kRotation>(aX.q, bX.q, values.m_QuaternionValues[rotationIndex], weight);
    if (scaleIndex != -1)
        BlendAddDifferenceSlot<BlendRule::kLinear>(aX.s, bX.s, values.m_ScaleValues[scaleIndex], weight);
}
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// One value of each blended kind: position, rotation, scale, float, integer.
struct BlendWorld : ValueArrayWorld
{
    // With one value of each kind, slot 0 is the valid index in each of the arrays the tests
    // touch.
    BlendWorld() : ValueArrayWorld({kKindPosition, kKindRotation, kKindScale, kKindFloat, kKindInt}) {}

    // The position also fills the scale slot, so a test that passes (2, 0, 0, 0) expects that same
    // value back as the scale.
    ValueArray* Make(const float4& position, const float4& rotation, float value, int32_t integer)
    {
        ValueArray* values = Values();
        values->m_PositionValues[0] = position;
        values->m_QuaternionValues[0] = rotation;
        values->m_ScaleValues[0] = position;
        values->m_FloatValues[0] = value;
        values->m_IntValues[0] = integer;
        return values;
    }
    // Selects each value, unlike a plain Mask(), whose flags start at 0 and are set by the
    // operations under test.
    ValueMask* Full()
    {
        ValueMask* mask = Mask();
        FillMask(*mask, true);
        return mask;
    }
};

// The inputs weigh 0.5 together, so the defaults supply the other half: the float is 0.25 x 4 +
// 0.25 x 8 + 0.5 x 2 = 4. Without defaults the sum stays 3 and is not divided by the weight, while
// the rotation is normalised in both cases.
TEST(ValueArrayBlend, TwoQuarterInputsWithAndWithoutDefaults)
{
    BlendWorld world;
    const float4 qa = YawRotation(0.4f), qb = YawRotation(-0.2f), qd = YawRotation(1.0f);
    ValueArray* a = world.Make(float4(4, 0, 0, 0), qa, 4.0f, 1);
    ValueArray* b = world.Make(float4(0, 8, 0, 0), qb, 8.0f, 2);
    ValueArray* defaults = world.Make(float4(0, 0, 2, 0), qd, 2.0f, 3);
    ValueMask* inputMask = world.Full();

    struct Case
    {
        const char* name;
        bool withDefaults;
        float4 position; // 0.25 a + 0.25 b (+ 0.5 default)
        float value;
        float4 rotation;
    };
    const Case cases[] = {
        {"with defaults", true, float4(1, 2, 1, 0), 4.0f, BlendNormalize(qa * 0.25f + qb * 0.25f + qd * 0.5f)},
        {"without defaults", false, float4(1, 2, 0, 0), 3.0f, BlendNormalize(qa * 0.25f + qb * 0.25f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Output, mask and weights build up over the calls, so each case needs new ones; reusing
        // them would add the second case to the first.
        ValueArray* output = world.Values();
        ValueMask* outputMask = world.Mask();
        ValueWeights* weights = world.Weights();
        AccumulateWeighted(*a, *inputMask, *output, *outputMask, *weights, 0.25f);
        AccumulateWeighted(*b, *inputMask, *output, *outputMask, *weights, 0.25f);
        // Must follow the last accumulation, since the defaults' share depends on the summed
        // weights. A null pointer means no defaults, yet the call is still needed to normalise the
        // rotation.
        FinishWithDefaults(c.withDefaults ? defaults : nullptr, *outputMask, *weights, *output);
        EXPECT_TRUE(Near(output->m_PositionValues[0], c.position));
        EXPECT_FLOAT_EQ(output->m_FloatValues[0], c.value);
        EXPECT_TRUE(Near(output->m_QuaternionValues[0], c.rotation));
        EXPECT_NEAR(Dot(output->m_QuaternionValues[0], output->m_QuaternionValues[0]), 1.0f, 1e-5f);
        EXPECT_EQ(output->m_IntValues[0], 1); // equal weights: the first input stays
        EXPECT_EQ(outputMask->m_IntValues[0], 1);
    }
}

// q and -q are the same rotation, but summed as they stand at 0.5 each they would cancel to zero.
// Turning the second to the first one's side gives 0.5 q + 0.5 q = q, already of unit length, so
// no finishing step is needed.
TEST(ValueArrayBlend, OppositeQuaternionsAccumulateInOneHemisphereAndLargerIntegerWeightsWin)
{
    BlendWorld world;
    const float4 q = YawRotation(0.8f);
    ValueArray* a = world.Make(float4(), q, 0.0f, 5);
    ValueArray* b = world.Make(float4(), -q, 0.0f, 6);
    ValueMask* mask = world.Full();
    ValueArray* output = world.Values();
    ValueMask* outputMask = world.Mask();
    ValueWeights* weights = world.Weights();
    AccumulateWeighted(*a, *mask, *output, *outputMask, *weights, 0.5f);
    AccumulateWeighted(*b, *mask, *output, *outputMask, *weights, 0.5f);
    EXPECT_TRUE(Near(output->m_QuaternionValues[0], q));
    EXPECT_EQ(output->m_IntValues[0], 5);
    // An integer can't be averaged, so the input with the largest weight supplies it: b tied at
    // 0.5 and lost, but 0.75 beats the 0.5 held by a.
    AccumulateWeighted(*b, *mask, *output, *outputMask, *weights, 0.75f);
    EXPECT_EQ(output->m_IntValues[0], 6);
}

// The rotation has length of about 2.83, which tells the two paths apart: a copy at weight 1 keeps
// that length, while interpolation brings it to 1.
TEST(ValueArrayBlend, OverrideLayerCopiesAtOneAndInterpolatesBelow)
{
    BlendWorld world;
    const float4 unnormalised(0.0f, 2.0f, 0.0f, 2.0f);
    ValueArray* layer = world.Make(float4(10, 0, 0, 0), unnormalised, 10.0f, 7);
    ValueArray* defaults = world.Make(float4(), QuaternionIdentity(), 0.0f, 1);
    ValueMask* layerMask = world.Full();

    ValueArray* output = world.Make(float4(), QuaternionIdentity(), 0.0f, 1);
    ValueMask* outputMask = world.Full();
    ApplyLayer(*defaults, *layer, *layerMask, false, *output, *outputMask, 1.0f);
    EXPECT_EQ(output->m_QuaternionValues[0], unnormalised);
    EXPECT_EQ(output->m_PositionValues[0], float4(10, 0, 0, 0));

    ValueArray* blended = world.Make(float4(), QuaternionIdentity(), 0.0f, 1);
    // Just below 1 the blend is 0.001 x base + 0.999 x layer: the position is 0.999 x 10 = 9.99,
    // and the rotation (0, 1.998, 0, 1.999) before it is normalised.
    ApplyLayer(*defaults, *layer, *layerMask, false, *blended, *outputMask, 0.999f);
    EXPECT_TRUE(Near(blended->m_PositionValues[0], float4(9.99f, 0, 0, 0), 1e-4f));
    EXPECT_TRUE(Near(blended->m_QuaternionValues[0], BlendNormalize(float4(0, 1.998f, 0, 0.001f + 0.999f * 2.0f))));
    EXPECT_NEAR(Dot(blended->m_QuaternionValues[0], blended->m_QuaternionValues[0]), 1.0f, 1e-5f);
}

// The three calls share output and outputMask, and each builds on what the one before left, so
// their order matters. The flag decides the base: the output's own value while it is set, the
// default once it is cleared.
TEST(ValueArrayBlend, IntegerLayersTakeOverOnlyAboveOneHalf)
{
    BlendWorld world;
    ValueArray* layer = world.Make(float4(), QuaternionIdentity(), 0.0f, 42);
    ValueArray* defaults = world.Make(float4(), QuaternionIdentity(), 0.0f, 9);
    ValueMask* layerMask = world.Full();
    ValueArray* output = world.Make(float4(), QuaternionIdentity(), 0.0f, 3);
    ValueMask* outputMask = world.Full();
    ApplyLayer(*defaults, *layer, *layerMask, false, *output, *outputMask, 0.5f);
    EXPECT_EQ(output->m_IntValues[0], 3);     // the base (the output's own value)
    EXPECT_EQ(outputMask->m_IntValues[0], 0); // and its flag cleared
    ApplyLayer(*defaults, *layer, *layerMask, false, *output, *outputMask, 0.5f);
    EXPECT_EQ(output->m_IntValues[0], 9); // unmarked now: the default is the base
    // Above one half the layer's integer is taken whatever the base was, and the flag is set
    // again.
    ApplyLayer(*defaults, *layer, *layerMask, false, *output, *outputMask, 0.51f);
    EXPECT_EQ(output->m_IntValues[0], 42);
    EXPECT_EQ(outputMask->m_IntValues[0], 1);
}

// The layer holds differences to be added to the output. The call at weight 0 must change nothing,
// because the call at weight 1 starts from the same output.
TEST(ValueArrayBlend, AdditiveLayersComposeRotationsAndLeaveTheBaseAtZeroWeight)
{
    BlendWorld world;
    ValueArray* layer = world.Make(float4(1, 1, 1, 0), YawRotation(0.6f), 5.0f, 0);
    ValueArray* defaults = world.Make(float4(), QuaternionIdentity(), 0.0f, 0);
    ValueMask* mask = world.Full();
    ValueArray* output = world.Make(float4(2, 0, 0, 0), YawRotation(0.2f), 1.0f, 0);
    ValueMask* outputMask = world.Full();
    ApplyLayer(*defaults, *layer, *mask, true, *output, *outputMask, 0.0f);
    EXPECT_EQ(output->m_PositionValues[0], float4(2, 0, 0, 0));
    EXPECT_EQ(output->m_ScaleValues[0], float4(2, 0, 0, 0));
    EXPECT_EQ(output->m_FloatValues[0], 1.0f);
    // At full weight the yaw angles add up, 0.2 + 0.6 = 0.8, and so do the floats, 1 + 5 = 6.
    ApplyLayer(*defaults, *layer, *mask, true, *output, *outputMask, 1.0f);
    EXPECT_TRUE(Near(output->m_QuaternionValues[0], YawRotation(0.8f)));
    EXPECT_EQ(output->m_FloatValues[0], 6.0f);
}

// Removal works in place and turns the values into differences from the reference: 5 - 1 = 4 in
// position, 1.0 - 0.25 = 0.75 in yaw, 3 - 1 = 2 in the float.
TEST(ValueArrayBlend, ReferenceRemovalAndPoseDifference)
{
    BlendWorld world;
    ValueArray* values = world.Make(float4(5, 0, 0, 0), YawRotation(1.0f), 3.0f, 0);
    ValueArray* reference = world.Make(float4(1, 0, 0, 0), YawRotation(0.25f), 1.0f, 0);
    ValueMask* mask = world.Full();
    RemoveReferencePose(*reference, *mask, *values);
    EXPECT_EQ(values->m_PositionValues[0], float4(4, 0, 0, 0));
    EXPECT_TRUE(Near(values->m_QuaternionValues[0], YawRotation(0.75f)));
    EXPECT_EQ(values->m_FloatValues[0], 2.0f);
    // Adds the first pose minus the second. The second is neutral here, so the whole reference
    // goes back on and undoes the removal: 4 + 1 = 5, and yaw 0.75 + 0.25 = 1.0.
    AddPoseDifference(*reference, *world.Make(float4(), YawRotation(0.0f), 0.0f, 0), *mask, *values, 1.0f);
    EXPECT_EQ(values->m_PositionValues[0], float4(5, 0, 0, 0));
    EXPECT_TRUE(Near(values->m_QuaternionValues[0], YawRotation(1.0f)));
}

// The three leading arguments are the position, rotation and scale slots, in that order, and -1
// leaves that component out.
TEST(ValueArrayBlend, RootVariantsLeaveMinusOneComponentsAlone)
{
    BlendWorld world;
    ValueArray* source = world.Make(float4(1, 2, 3, 0), YawRotation(0.5f), 0.0f, 0);
    ValueArray* destination = world.Make(float4(), QuaternionIdentity(), 0.0f, 0);
    CopyRootSlots(0, -1, -1, *source, *destination);
    EXPECT_EQ(destination->m_PositionValues[0], float4(1, 2, 3, 0));
    EXPECT_EQ(destination->m_QuaternionValues[0], QuaternionIdentity());
    EXPECT_EQ(destination->m_ScaleValues[0], float4());

    ValueMask* mask = world.Mask();
    FillRootMask(-1, 0, -1, *mask, true);
    EXPECT_EQ(mask->m_PositionValues[0], 0);
    EXPECT_EQ(mask->m_QuaternionValues[0], 1);

    xform reference;
    reference.t = float4(1, 0, 0, 0);
    // Works on the position copied above: (1, 2, 3) less the reference's (1, 0, 0) is (0, 2, 3).
    // The rotation slot is -1, so the reference's rotation plays no part.
    RemoveRootReference(0, -1, -1, reference, *destination);
    EXPECT_EQ(destination->m_PositionValues[0], float4(0, 2, 3, 0));
    EXPECT_EQ(destination->m_QuaternionValues[0], QuaternionIdentity());
}

// Both paths run the same steps with the same weights, and the results are compared for exact
// equality, so a change to the arithmetic of one variant has to be made in the other too. After
// finishing, the position is (1, 2, 1, 0) on both sides.
TEST(ValueArrayBlend, RootVariantsActOnTheirSlotAsTheFullOperationsDo)
{
    BlendWorld world;
    ValueArray* a = world.Make(float4(4, 0, 0, 0), YawRotation(0.4f), 0.0f, 0);
    ValueArray* b = world.Make(float4(0, 8, 0, 0), YawRotation(-0.2f), 0.0f, 0);
    ValueArray* defaults = world.Make(float4(0, 0, 2, 0), YawRotation(1.0f), 0.0f, 0);
    ValueMask* inputMask = world.Full();

    // The full operations on every slot, and the root variants on slot 0 alone.
    ValueArray* full = world.Values();
    ValueMask* fullMask = world.Mask();
    ValueWeights* fullWeights = world.Weights();
    AccumulateWeighted(*a, *inputMask, *full, *fullMask, *fullWeights, 0.25f);
    AccumulateWeighted(*b, *inputMask, *full, *fullMask, *fullWeights, 0.25f);
    FinishWithDefaults(defaults, *fullMask, *fullWeights, *full);
    ApplyLayer(*defaults, *a, *inputMask, false, *full, *fullMask, 0.5f);

    ValueArray* root = world.Values();
    ValueMask* rootMask = world.Mask();
    ValueWeights* rootWeights = world.Weights();
    AccumulateWeightedRoot(0, 0, 0, *a, *inputMask, *root, *rootMask, *rootWeights, 0.25f);
    AccumulateWeightedRoot(0, 0, 0, *b, *inputMask, *root, *rootMask, *rootWeights, 0.25f);
    FinishRootWithDefaults(0, 0, 0, defaults, *rootMask, *rootWeights, *root);
    // The weight comes before the output mask here, the reverse of ApplyLayer's order.
    ApplyRootLayer(0, 0, 0, *defaults, *a, *inputMask, false, *root, 0.5f, *rootMask);
    EXPECT_EQ(root->m_PositionValues[0], full->m_PositionValues[0]);
    EXPECT_EQ(root->m_QuaternionValues[0], full->m_QuaternionValues[0]);
    EXPECT_EQ(root->m_ScaleValues[0], full->m_ScaleValues[0]);
    EXPECT_EQ(root->m_FloatValues[0], 0.0f); // not a root slot: untouched

    xform aX, bX;
    aX.t = float4(3, 0, 0, 0);
    aX.q = YawRotation(0.5f);
    // Comes after the equality checks because it changes root while full stays as the starting
    // point. bX keeps its default value and adds nothing, so the whole of aX is applied; the scale
    // slot is left out.
    AddRootDifference(0, 0, -1, aX, bX, *root, 1.0f);
    EXPECT_TRUE(Near(root->m_PositionValues[0], full->m_PositionValues[0] + float4(3, 0, 0, 0)));
    EXPECT_TRUE(Near(root->m_QuaternionValues[0], BlendNormalize(QuatMul(full->m_QuaternionValues[0], YawRotation(0.5f)))));
}

// The second mask is both operand and result, and the steps build on one another. Uniting gives b
// the float flag beside its own integer flag.
TEST(ValueArrayBlend, MaskArithmetic)
{
    BlendWorld world;
    ValueMask* a = world.Mask();
    ValueMask* b = world.Mask();
    a->m_FloatValues[0] = 1;
    b->m_IntValues[0] = 1;
    UniteMasks(*a, *b);
    EXPECT_EQ(b->m_FloatValues[0], 1);
    // Only flags set in both masks survive: a has no integer flag, so b loses its own and keeps
    // the float, which the flip then clears while setting the position.
    IntersectMasks(*a, *b);
    EXPECT_EQ(b->m_IntValues[0], 0);
    FlipMask(*b);
    EXPECT_EQ(b->m_FloatValues[0], 0);
    EXPECT_EQ(b->m_PositionValues[0], 1);
    ResetFloatMask(*a);
    EXPECT_EQ(a->m_FloatValues[0], 0);
}

// A zero quaternion has no direction, and dividing by its length would give NaN, so the identity
// stands in. The second input has length 5: 3 / 5 = 0.6 and 4 / 5 = 0.8.
TEST(ValueArrayBlend, NormalisingAZeroRotationAnswersTheIdentity)
{
    EXPECT_EQ(BlendNormalize(float4()), QuaternionIdentity());
    EXPECT_TRUE(Near(BlendNormalize(float4(0, 0, 3, 4)), float4(0, 0, 0.6f, 0.8f), 1e-6f));
}
} // namespace
} // namespace KinoraTests

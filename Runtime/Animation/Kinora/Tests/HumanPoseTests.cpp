// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/HumanPose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// A pose with every field set from a fixed seed: unit rotations, unit scales.
HumanPose RandomHumanPose(uint32_t seed)
{
    // The same seed gives the same pose again within one build. Distribution output and the order
    // in which call arguments are evaluated can differ between toolchains, so the tests compare
    // poses with each other and never with literal random values.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const auto randomX = [&]
    {
        xform x;
        x.t = float4(value(rng), value(rng), value(rng), 0.0f);
        // The drawn w may be negative, so rotations land in either hemisphere. Checks on blended
        // or scaled rotations have to allow for that sign.
        x.q = NormalizeQuat(float4(value(rng), value(rng), value(rng), value(rng)));
        return x;
    };
    HumanPose pose;
    pose.m_RootX = randomX();
    pose.m_LookAtPosition = float4(value(rng), value(rng), value(rng), 0.0f);
    pose.m_LookAtWeight = float4(1.0f, 0.5f, 0.25f, 0.125f);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = randomX();
        goal.m_WeightT = value(rng);
        goal.m_WeightR = value(rng);
        goal.m_HintT = float4(value(rng), value(rng), value(rng), 0.0f);
        goal.m_HintWeightT = value(rng);
    }
    for (float& muscle : pose.m_DoFArray)
        muscle = value(rng);
    for (float& muscle : pose.m_LeftHandPose.m_DoFArray)
        muscle = value(rng);
    for (float& muscle : pose.m_RightHandPose.m_DoFArray)
        muscle = value(rng);
    // A grab value other than the default lets the reset test tell a kept value from a cleared
    // one.
    pose.m_LeftHandPose.m_Grab = value(rng);
    for (float4& offset : pose.m_TDoFArray)
        offset = float4(value(rng), value(rng), value(rng), 0.0f);
    return pose;
}

// Compares the root, goal transforms, body and hand muscles and translation offsets. Look-at, goal
// weights, hints and hand grabs are not compared, so a test that cares about those must check them
// itself.
void ExpectPosesNear(const HumanPose& a, const HumanPose& b, float tolerance = 1e-5f)
{
    EXPECT_TRUE(Near(a.m_RootX, b.m_RootX, tolerance));
    for (int g = 0; g < kHumanGoalCount; ++g)
        EXPECT_TRUE(Near(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, tolerance)) << "goal " << g;
    for (int i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << "muscle " << i;
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance);
        EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance);
    }
    for (int i = 0; i < kHumanTranslationCount; ++i)
        EXPECT_TRUE(Near(a.m_TDoFArray[i], b.m_TDoFArray[i], tolerance)) << "offset " << i;
}

TEST(HumanPose, RecordsHaveTheirFixedSizes)
{
    EXPECT_EQ(sizeof(HumanGoal), 96u);
    EXPECT_EQ(sizeof(HandPose), 144u);
    // The fields add up to 80 bytes for root and look-at, 384 for four goals, 288 for two hands,
    // 220 for 55 muscles and 336 for 21 offsets. That is 1308, rounded up to 1312 by 16-byte
    // alignment.
    EXPECT_EQ(sizeof(HumanPose), 1312u);
    const HumanPose pose;
    EXPECT_EQ(pose.m_GoalArray[3].m_X, xform());
    EXPECT_EQ(pose.m_RightHandPose.m_GrabX, xform());
    const HumanPoseMask full = FullHumanPoseMask();
    // One bit each for the root, 55 muscles, four goals, two hands and 21 offsets makes 83, so 82
    // is the last valid bit. Look-at has no bit of its own.
    EXPECT_TRUE(full.Test(82));
    EXPECT_FALSE(full.Test(83));
}

TEST(HumanPose, HandResetAndMuscleCopyTouchTheirFieldsOnly)
{
    HumanPose source = RandomHumanPose(1);
    HandPose destination;
    // Both values differ from the defaults, so a copy that touched the grab fields would show, and
    // so would a reset that skipped them.
    destination.m_Grab = 7.0f;
    destination.m_GrabX.t = float4(1, 1, 1, 0);
    CopyHandMuscles(source.m_LeftHandPose, destination);
    EXPECT_EQ(std::memcmp(destination.m_DoFArray, source.m_LeftHandPose.m_DoFArray, sizeof(destination.m_DoFArray)), 0);
    EXPECT_EQ(destination.m_Grab, 7.0f);
    EXPECT_EQ(destination.m_GrabX.t, float4(1, 1, 1, 0));
    ResetHandPose(destination);
    EXPECT_EQ(destination.m_GrabX, xform());
    EXPECT_EQ(destination.m_Grab, 0.0f);
    // Index 19 is the last of the twenty hand muscles, so a reset loop that ends early fails here.
    EXPECT_EQ(destination.m_DoFArray[19], 0.0f);
}

TEST(HumanPose, MirroringTwiceRestoresThePose)
{
    const HumanPose original = RandomHumanPose(2);
    HumanPose pose = original;
    MirrorHumanPose(pose);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[21], original.m_DoFArray[29]); // legs exchanged
    EXPECT_FLOAT_EQ(pose.m_DoFArray[1], -original.m_DoFArray[1]);  // sideways spine muscle
    EXPECT_FLOAT_EQ(pose.m_DoFArray[0], original.m_DoFArray[0]);   // front-back stays
    MirrorHumanPose(pose);
    // Goals come back with their sign intact. The second mirror turns the first half turn h into
    // its conjugate, and the half turn applied after it cancels that. The tolerance covers the
    // rounding of these products.
    ExpectPosesNear(pose, original);
}

TEST(HumanPose, OneMirrorExchangesTheSidesAndFlipsTheSidewaysParts)
{
    const HumanPose original = RandomHumanPose(20);
    HumanPose pose = original;
    MirrorHumanPose(pose);
    // The body's own muscles: sideways ones change sign; the eyes stay with their eye.
    const float signs[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    // Indices 0 to 14 are five triples that keep the first muscle and negate the other two; 15 to
    // 20 are three pairs that keep the first and negate the second. Equality is exact because a
    // sign change does not round.
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], signs[i] * original.m_DoFArray[i]) << "muscle " << i;
    // Limb muscles change sides without a sign change: 21 to 28 with 29 to 36 here, 37 to 45 with
    // 46 to 54 below. Checking both directions against the original catches a swap that overwrites
    // one side before reading it.
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(pose.m_DoFArray[21 + k], original.m_DoFArray[29 + k]) << "leg " << k;
        EXPECT_EQ(pose.m_DoFArray[29 + k], original.m_DoFArray[21 + k]) << "leg " << k;
    }
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_EQ(pose.m_DoFArray[37 + k], original.m_DoFArray[46 + k]) << "arm " << k;
        EXPECT_EQ(pose.m_DoFArray[46 + k], original.m_DoFArray[37 + k]) << "arm " << k;
    }
    EXPECT_EQ(std::memcmp(pose.m_LeftHandPose.m_DoFArray, original.m_RightHandPose.m_DoFArray, sizeof(float) * kHandMuscleCount),
              0);
    EXPECT_EQ(std::memcmp(pose.m_RightHandPose.m_DoFArray, original.m_LeftHandPose.m_DoFArray, sizeof(float) * kHandMuscleCount),
              0);

    // Root and goals mirrored across YZ; the goals change sides with a half turn; weights and hints stay.
    const auto mirrored = [](const xform& x)
    {
        xform m = x;
        m.t = float4(-x.t.x, x.t.y, x.t.z, 0.0f);
        // A rotation axis does not reflect like a position: its x stays while y and z change sign.
        // A yaw (0, s, 0, c) becomes (0, -s, 0, c), the opposite turn.
        m.q = float4(x.q.x, -x.q.y, -x.q.z, x.q.w);
        return m;
    };
    EXPECT_TRUE(Near(pose.m_RootX, mirrored(original.m_RootX)));
    const int other[kHumanGoalCount] = {kRightFootGoal, kLeftFootGoal, kRightHandGoal, kLeftHandGoal};
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        xform expected = mirrored(original.m_GoalArray[other[g]].m_X);
        // Feet turn about y and hands about z. Multiplying on the right applies the half turn in
        // the goal's own frame, after the mirrored rotation.
        const float4 halfTurn = g < 2 ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0);
        expected.q = NormalizeQuat(QuatMul(expected.q, halfTurn));
        EXPECT_TRUE(Near(pose.m_GoalArray[g].m_X, expected)) << "goal " << g;
        // The weight is compared with the same slot g, not with other[g]: the transform changes
        // sides but the weight does not travel with it.
        EXPECT_EQ(pose.m_GoalArray[g].m_WeightT, original.m_GoalArray[g].m_WeightT) << "goal " << g;
        EXPECT_EQ(pose.m_GoalArray[g].m_HintT, original.m_GoalArray[g].m_HintT) << "goal " << g;
    }

    // Offsets: x flipped, left shoulder-to-hand with right, left leg with right.
    const auto flipped = [](const float4& t) { return float4(-t.x, t.y, t.z, 0.0f); };
    // Slot 0 has no partner and flips in place. The other four checks take the ends of the swapped
    // blocks: 5 to 8 with 9 to 12, and 13 to 16 with 17 to 20.
    EXPECT_TRUE(Near(pose.m_TDoFArray[0], flipped(original.m_TDoFArray[0])));
    EXPECT_TRUE(Near(pose.m_TDoFArray[5], flipped(original.m_TDoFArray[9])));
    EXPECT_TRUE(Near(pose.m_TDoFArray[12], flipped(original.m_TDoFArray[8])));
    EXPECT_TRUE(Near(pose.m_TDoFArray[13], flipped(original.m_TDoFArray[17])));
    EXPECT_TRUE(Near(pose.m_TDoFArray[20], flipped(original.m_TDoFArray[16])));
    EXPECT_EQ(pose.m_LookAtPosition, original.m_LookAtPosition);
}

TEST(HumanPose, PartialWeightsBlendRotationsInTheBasesHemisphere)
{
    HumanPose base = RandomHumanPose(21);
    HumanPose layer = RandomHumanPose(22);
    // The layer's root rotation in the other hemisphere: it is negated before the blend.
    if (Dot(base.m_RootX.q, layer.m_RootX.q) > 0.0f)
        layer.m_RootX.q = -layer.m_RootX.q;
    HumanPoseMask mask;
    // Only the root is selected, so the same two blends also show that muscles and goals outside
    // the mask keep the base's exact values.
    mask.Set(kMaskRootBit);
    HumanPose pose = base;
    BlendHumanPoseOverride(pose, layer, mask, 0.25f);
    // This is a normalised linear blend, not a slerp. Without the negation the blend would go the
    // long way round, and for nearly opposite quaternions the sum could come close to zero.
    EXPECT_TRUE(Near(pose.m_RootX.q, NormalizeQuat(base.m_RootX.q + (-layer.m_RootX.q - base.m_RootX.q) * 0.25f)));
    EXPECT_TRUE(Near(pose.m_RootX.t, base.m_RootX.t * 0.75f + layer.m_RootX.t * 0.25f));
    EXPECT_EQ(pose.m_DoFArray[0], base.m_DoFArray[0]) << "unmasked";
    EXPECT_EQ(pose.m_GoalArray[0].m_X, base.m_GoalArray[0].m_X) << "unmasked";

    // The additive layer's rotation at a partial weight: its vector part scaled, then normalised.
    pose = base;
    BlendHumanPoseAdditive(pose, layer, mask, 0.5f);
    const float4 q = layer.m_RootX.q;
    // The angle is not scaled exactly. A 60 degree turn has a vector part of 0.5 and w 0.866;
    // halving the vector part and normalising gives about 32.2 degrees, not 30.
    EXPECT_TRUE(Near(pose.m_RootX.q, QuatMul(base.m_RootX.q, NormalizeQuat(float4(0.5f * q.x, 0.5f * q.y, 0.5f * q.z, q.w)))));
    // The weighted layer translation is scaled and rotated by the base root before it is added, as
    // in composing two transforms, so it moves along the base's axes and not the world's.
    EXPECT_TRUE(Near(pose.m_RootX.t, base.m_RootX.t + Rotate(base.m_RootX.q, layer.m_RootX.t * 0.5f * base.m_RootX.s)));
    EXPECT_EQ(pose.m_DoFArray[3], base.m_DoFArray[3]) << "unmasked";

    HumanPoseMask feet;
    EXPECT_FALSE(MaskHasLeftFootGoal(feet));
    // Goal bits start at 56, after the root and the 55 muscles. Setting the right foot first shows
    // that the left foot query does not answer for its neighbour.
    feet.Set(57);
    EXPECT_FALSE(MaskHasLeftFootGoal(feet));
    EXPECT_TRUE(MaskHasRightFootGoal(feet));
    feet.Set(56);
    EXPECT_TRUE(MaskHasLeftFootGoal(feet));
}

TEST(HumanPose, SubtractingAPoseFromItselfGivesIdentityAndZeros)
{
    const HumanPose a = RandomHumanPose(3);
    // The result starts out random, so a field that the subtraction failed to write would not pass
    // as identity or zero.
    HumanPose result = RandomHumanPose(4);
    SubtractHumanPose(result, a, a);
    EXPECT_TRUE(Near(result.m_RootX, xform()));
    for (const HumanGoal& goal : result.m_GoalArray)
        EXPECT_TRUE(Near(goal.m_X, xform()));
    for (float muscle : result.m_DoFArray)
        EXPECT_EQ(muscle, 0.0f);

    // Adding the difference back gives the pose for unit scales.
    const HumanPose b = RandomHumanPose(5);
    HumanPose difference;
    // The base goes last here and first in AddHumanPose. For a muscle at 0.6 over a base of -0.2
    // the difference is 0.8, and adding it to -0.2 returns 0.6.
    SubtractHumanPose(difference, a, b);
    AddHumanPose(result, b, difference);
    ExpectPosesNear(result, a);
}

TEST(HumanPose, OverrideBlendCopiesAtOneAndDoesNothingAtZeroOrBelow)
{
    const HumanPose layer = RandomHumanPose(6);
    const HumanPose base = RandomHumanPose(7);
    const HumanPoseMask full = FullHumanPoseMask();
    for (float w : {0.0f, -0.5f})
    {
        HumanPose pose = base;
        BlendHumanPoseOverride(pose, layer, full, w);
        // A byte comparison also covers look-at, goal weights, hints and grabs, which
        // ExpectPosesNear leaves out.
        EXPECT_EQ(std::memcmp(&pose, &base, sizeof(pose)), 0) << w;
    }
    HumanPose pose = base;
    BlendHumanPoseOverride(pose, layer, full, 1.0f);
    // Zero tolerance demands a real copy at weight one. Interpolating could round differently, and
    // a layer rotation in the other hemisphere would come out negated.
    ExpectPosesNear(pose, layer, 0.0f);
    EXPECT_EQ(pose.m_GoalArray[0].m_WeightT, base.m_GoalArray[0].m_WeightT); // weights are not blended
}

TEST(HumanPose, AMaskOfTheLeftHandBitBlendsOnlyItsTwentyMuscles)
{
    const HumanPose layer = RandomHumanPose(8);
    const HumanPose base = RandomHumanPose(9);
    HumanPoseMask mask;
    mask.Set(kMaskLeftHandBit);
    HumanPose pose = base;
    BlendHumanPoseOverride(pose, layer, mask, 0.5f);
    for (int i = 0; i < kHandMuscleCount; ++i)
        EXPECT_FLOAT_EQ(pose.m_LeftHandPose.m_DoFArray[i],
                        0.5f * (base.m_LeftHandPose.m_DoFArray[i] + layer.m_LeftHandPose.m_DoFArray[i]));
    // The expected pose is the base with only the blended left-hand muscles put in, so the byte
    // comparison proves that the root, the right hand, the grabs and everything else stayed as
    // they were.
    HumanPose expected = base;
    std::memcpy(expected.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray, sizeof(expected.m_LeftHandPose.m_DoFArray));
    EXPECT_EQ(std::memcmp(&pose, &expected, sizeof(pose)), 0);
}

TEST(HumanPose, AccumulationLeansAMissingWeightTowardsIdentity)
{
    const HumanPose source = RandomHumanPose(10);
    HumanPose sum;
    ClearHumanPoseForAccumulation(sum);
    // Accumulation starts from an all-zero quaternion, not from identity, which would otherwise
    // count as an extra contribution to the sum.
    EXPECT_EQ(sum.m_RootX.q, float4());
    AccumulateHumanPose(sum, source, 0.25f);
    // The second argument is the total weight accumulated. The missing 0.75 goes to the identity
    // rotation (0, 0, 0, 1) before normalising, while muscles just stay at a quarter of their
    // value, which leans them towards zero.
    FinishHumanPoseAccumulation(sum, 0.25f);
    EXPECT_TRUE(Near(sum.m_RootX.q, NormalizeQuat(source.m_RootX.q * 0.25f + float4(0, 0, 0, 0.75f))));
    EXPECT_TRUE(Near(sum.m_GoalArray[2].m_X.q, NormalizeQuat(source.m_GoalArray[2].m_X.q * 0.25f + float4(0, 0, 0, 0.75f))));
    EXPECT_FLOAT_EQ(sum.m_DoFArray[5], 0.25f * source.m_DoFArray[5]);

    // Opposite signs of one rotation accumulate in one hemisphere.
    HumanPose negated = source;
    negated.m_RootX.q = -source.m_RootX.q;
    ClearHumanPoseForAccumulation(sum);
    AccumulateHumanPose(sum, source, 0.5f);
    // Without the sign correction the two halves would cancel, 0.5q - 0.5q, leaving a zero
    // quaternion that has no direction to normalise.
    AccumulateHumanPose(sum, negated, 0.5f);
    FinishHumanPoseAccumulation(sum, 1.0f);
    EXPECT_TRUE(Near(sum.m_RootX.q, source.m_RootX.q));
}

TEST(HumanPose, MaskedCopyResetsUnmaskedPartsAndLeavesLookAt)
{
    const HumanPose source = RandomHumanPose(11);
    HumanPose destination = RandomHumanPose(12);
    // Saved because a partial mask must leave look-at alone, while the unselected root, goals and
    // muscles are reset instead of keeping their old values.
    const float4 lookAt = destination.m_LookAtPosition;
    HumanPoseMask mask;
    mask.Set(kMaskMuscleFirstBit + 3);
    mask.Set(kMaskGoalFirstBit + kRightFootGoal);
    CopyHumanPoseMasked(destination, source, mask);
    EXPECT_EQ(destination.m_DoFArray[3], source.m_DoFArray[3]);
    EXPECT_EQ(destination.m_DoFArray[4], 0.0f);
    EXPECT_EQ(destination.m_RootX, xform());
    EXPECT_EQ(destination.m_GoalArray[kRightFootGoal].m_X, source.m_GoalArray[kRightFootGoal].m_X);
    EXPECT_EQ(destination.m_GoalArray[kLeftFootGoal].m_X, xform());
    EXPECT_EQ(destination.m_LookAtPosition, lookAt);

    // The full mask is the case that does copy look-at, and the goal weights come along with the
    // goals.
    CopyHumanPoseMasked(destination, source, FullHumanPoseMask());
    EXPECT_EQ(destination.m_LookAtPosition, source.m_LookAtPosition);
    EXPECT_EQ(destination.m_GoalArray[1].m_WeightR, source.m_GoalArray[1].m_WeightR);
}

TEST(HumanPose, AdditiveLayerAtWeightOneComposesRootAndAddsMuscles)
{
    HumanPose pose = RandomHumanPose(13);
    const HumanPose before = pose;
    const HumanPose layer = RandomHumanPose(14);
    BlendHumanPoseAdditive(pose, layer, FullHumanPoseMask(), 1.0f);
    EXPECT_TRUE(Near(pose.m_RootX.q, QuatMul(before.m_RootX.q, layer.m_RootX.q)));
    // Body muscles add without a clamp in this check: two values drawn from -1 to 1 may sum to
    // anything between -2 and 2.
    EXPECT_FLOAT_EQ(pose.m_DoFArray[9], before.m_DoFArray[9] + layer.m_DoFArray[9]);
    HumanPose unchanged = before;
    BlendHumanPoseAdditive(unchanged, layer, FullHumanPoseMask(), 0.0f);
    EXPECT_EQ(std::memcmp(&unchanged, &before, sizeof(before)), 0);
}
TEST(HumanPose, ResetsKeepWhatTheyDoNotOwn)
{
    HumanPose pose = RandomHumanPose(15);
    const HumanPose before = pose;
    ResetHumanPoseTransforms(pose);
    EXPECT_EQ(pose.m_RootX, xform());
    EXPECT_EQ(pose.m_GoalArray[1].m_X, xform());
    EXPECT_EQ(pose.m_GoalArray[1].m_WeightT, before.m_GoalArray[1].m_WeightT); // weights and hints stay
    EXPECT_EQ(pose.m_GoalArray[1].m_HintT, before.m_GoalArray[1].m_HintT);
    EXPECT_EQ(pose.m_LeftHandPose.m_Grab, before.m_LeftHandPose.m_Grab); // hand grab values stay
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[3], 0.0f);
    EXPECT_EQ(pose.m_LookAtWeight, float4());
    // The last offset slot, so a loop that stops short is caught.
    EXPECT_EQ(pose.m_TDoFArray[20], float4());

    HumanPose cleared = before;
    HumanPoseMask mask;
    mask.Set(kMaskMuscleFirstBit + 7);
    mask.Set(kMaskRightHandBit);
    // Here a set bit means keep. Unselected muscles, hands and transforms return to their
    // defaults, but goal weights survive even though no goal bit is set.
    ClearUnmaskedHumanPose(cleared, mask);
    EXPECT_EQ(cleared.m_DoFArray[7], before.m_DoFArray[7]);
    EXPECT_EQ(cleared.m_DoFArray[8], 0.0f);
    EXPECT_EQ(cleared.m_RightHandPose.m_DoFArray[0], before.m_RightHandPose.m_DoFArray[0]);
    EXPECT_EQ(cleared.m_LeftHandPose.m_DoFArray[0], 0.0f);
    EXPECT_EQ(cleared.m_RootX, xform());
    EXPECT_EQ(cleared.m_GoalArray[0].m_WeightR, before.m_GoalArray[0].m_WeightR);
}

TEST(HumanPose, ScalingByZeroGivesIdentityAndByOneKeepsTheRotation)
{
    HumanPose source = RandomHumanPose(16);
    // A scale other than one shows that ScaleHumanPose writes unit scale at both weights instead
    // of passing the source's scale on.
    source.m_RootX.s = float4(2, 2, 2, 2);
    HumanPose result;
    ScaleHumanPose(result, source, 0.0f);
    // The identity rotation, with the sign of the source's w.
    EXPECT_TRUE(Near(result.m_RootX.q, float4(0, 0, 0, source.m_RootX.q.w < 0.0f ? -1.0f : 1.0f)));
    EXPECT_EQ(result.m_RootX.t, float4());
    EXPECT_EQ(result.m_RootX.s, float4(1, 1, 1, 1));
    EXPECT_EQ(result.m_DoFArray[30], 0.0f);
    ScaleHumanPose(result, source, 1.0f);
    // The rotation is normalised again even at weight one, hence the tolerance, while the muscle
    // below must match exactly because multiplying by one does not round.
    EXPECT_TRUE(Near(result.m_RootX.q, source.m_RootX.q));
    EXPECT_EQ(result.m_RootX.s, float4(1, 1, 1, 1));
    EXPECT_EQ(result.m_DoFArray[30], source.m_DoFArray[30]);
}
} // namespace
} // namespace KinoraTests

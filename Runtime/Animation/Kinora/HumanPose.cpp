// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/HumanPose.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kinora
{
namespace
{
// Sideways muscles (left-right, tilt, turn, twist, in-out) change sign in a mirror; front-back, nod, down-up and
// close do not. Muscles 0..20: spine, chest, upper chest, neck, head, eyes, jaw.
constexpr float kHumanPoseMirrorSigns[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
// The limb muscles follow the 21 central ones in blocks: left leg 21..28, right leg 29..36, left
// arm 37..45, right arm 46..54, which ends exactly at kHumanMuscleCount. MirrorHumanPose pairs
// muscle first + i of one side with first + i of the other, so both sides must keep the same order
// inside their blocks.
constexpr int kHumanPoseLegMuscleFirst = 21, kHumanPoseLegMuscleCount = 8, kHumanPoseRightLegMuscleFirst = 29;
constexpr int kHumanPoseArmMuscleFirst = 37, kHumanPoseArmMuscleCount = 9, kHumanPoseRightArmMuscleFirst = 46;

// Side 0 is the left hand and any other value the right, the same order as the mask bits, so
// kMaskLeftHandBit + side tests the hand returned here.
HandPose& HumanPoseHand(HumanPose& pose, int side)
{
    return side == 0 ? pose.m_LeftHandPose : pose.m_RightHandPose;
}
const HandPose& HumanPoseHand(const HumanPose& pose, int side)
{
    return side == 0 ? pose.m_LeftHandPose : pose.m_RightHandPose;
}

xform HumanPoseSubtractX(const xform& a, const xform& b)
{
    xform result;
    result.t = Rotate(Conjugate(b.q), a.t - b.t);
    result.q = QuatMul(Conjugate(b.q), a.q);
    return result;
}

// Linear blend of all three parts, the rotation renormalised afterwards. q and -q are the same
// rotation, so the layer's sign is aligned with x first; otherwise the blend could go the long way
// round or pass close to zero length.
void HumanPoseBlendX(xform& x, const xform& layer, float w)
{
    x.t = x.t + (layer.t - x.t) * w;
    x.s = x.s + (layer.s - x.s) * w;
    x.q = NormalizeQuat(x.q + (SignAligned(x.q, layer.q) - x.q) * w);
}

void HumanPoseAddLayerX(xform& x, const xform& layer, float w)
{
    // The translation must be added before the rotation changes, because the layer's offset is
    // given in the frame x has without the layer, and is stretched by x's scale.
    x.t = x.t + Rotate(x.q, layer.t * w * x.s);
    // Scaling only the vector part weights the half angle's tangent, not the angle. A layer of 90
    // degrees at w = 0.5 becomes (0.354, 0.707) before normalising, about 53 degrees rather than
    // 45. Weights 0 and 1 give no turn and the full turn.
    x.q = QuatMul(x.q, NormalizeQuat(float4(w * layer.q.x, w * layer.q.y, w * layer.q.z, layer.q.w)));
}

// Adds without normalising, so sum.q is no unit quaternion until FinishHumanPoseAccumulation has
// run. Scale is not summed.
void HumanPoseAccumulateX(xform& sum, const xform& x, float w)
{
    sum.t += x.t * w;
    sum.q += SignAligned(sum.q, x.q) * w;
}

// The rotation starts at zero, not identity, since an identity start would count as an extra pose
// of weight 1. Scale starts at 1 because HumanPoseAccumulateX leaves it as it is.
void HumanPoseClearForSumX(xform& x)
{
    x.t = float4();
    x.q = float4();
    x.s = float4(1, 1, 1, 1);
}
} // namespace

// Bits 0..82 are 32 + 32 + 19 bits, hence the 19 low bits in the last word. Bits 83..95 have to
// stay clear: CopyHumanPoseMasked compares whole words, and a mask with a spare bit set would not
// count as full.
HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    mask.m_Words[0] = 0xFFFFFFFFu;
    mask.m_Words[1] = 0xFFFFFFFFu;
    mask.m_Words[2] = 0x0007FFFFu;
    return mask;
}

// Unlike ResetHumanPoseTransforms, which clears just the finger muscles of a hand, this replaces
// the whole record.
void ResetHandPose(HandPose& pose)
{
    pose = HandPose();
}

void CopyHandMuscles(const HandPose& source, HandPose& destination)
{
    std::copy(std::begin(source.m_DoFArray), std::end(source.m_DoFArray), destination.m_DoFArray);
}

void ResetHumanPoseTransforms(HumanPose& pose)
{
    pose.m_RootX = xform();
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xform();
    pose.m_LookAtPosition = float4();
    pose.m_LookAtWeight = float4();
    std::fill(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_LeftHandPose.m_DoFArray), std::end(pose.m_LeftHandPose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_RightHandPose.m_DoFArray), std::end(pose.m_RightHandPose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_TDoFArray), std::end(pose.m_TDoFArray), float4());
}

// The look-at has no mask bit, so it is left as it was whatever the mask says. The same holds for
// each hand's grab transform and trailing values; clearing a hand bit zeroes its 20 muscles only.
void ClearUnmaskedHumanPose(HumanPose& pose, const HumanPoseMask& mask)
{
    if (!mask.Test(kMaskRootBit))
        pose.m_RootX = xform();
    for (int g = 0; g < kHumanGoalCount; ++g)
        if (!mask.Test(kMaskGoalFirstBit + g))
            pose.m_GoalArray[g].m_X = xform();
    for (int i = 0; i < kHumanMuscleCount; ++i)
        if (!mask.Test(kMaskMuscleFirstBit + i))
            pose.m_DoFArray[i] = 0.0f;
    for (int side = 0; side < 2; ++side)
        if (!mask.Test(kMaskLeftHandBit + side))
            std::fill(std::begin(HumanPoseHand(pose, side).m_DoFArray), std::end(HumanPoseHand(pose, side).m_DoFArray), 0.0f);
    for (int i = 0; i < kHumanTranslationCount; ++i)
        if (!mask.Test(kMaskTranslationFirstBit + i))
            pose.m_TDoFArray[i] = float4();
}

void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    // With musclesOnly the destination keeps its own root, look-at and goals.
    // WriteHumanPoseToSkeleton depends on that to swap in a second pose's muscles after the root
    // and goals were converted to avatar space.
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        destination.m_LookAtPosition = source.m_LookAtPosition;
        destination.m_LookAtWeight = source.m_LookAtWeight;
        std::copy(std::begin(source.m_GoalArray), std::end(source.m_GoalArray), destination.m_GoalArray);
    }
    std::copy(std::begin(source.m_DoFArray), std::end(source.m_DoFArray), destination.m_DoFArray);
    CopyHandMuscles(source.m_LeftHandPose, destination.m_LeftHandPose);
    CopyHandMuscles(source.m_RightHandPose, destination.m_RightHandPose);
    std::copy(std::begin(source.m_TDoFArray), std::end(source.m_TDoFArray), destination.m_TDoFArray);
}

void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // The full mask is more than a shortcut: this path also copies the look-at and the goals'
    // weights and hints, which the masked path below leaves untouched in the destination. Clearing
    // a single bit therefore changes what happens to those too.
    if (mask == FullHumanPoseMask())
    {
        CopyHumanPose(destination, source, false);
        return;
    }
    for (int i = 0; i < kHumanMuscleCount; ++i)
        destination.m_DoFArray[i] = mask.Test(kMaskMuscleFirstBit + i) ? source.m_DoFArray[i] : 0.0f;
    for (int side = 0; side < 2; ++side)
    {
        HandPose& hand = HumanPoseHand(destination, side);
        if (mask.Test(kMaskLeftHandBit + side))
            CopyHandMuscles(HumanPoseHand(source, side), hand);
        else
            std::fill(std::begin(hand.m_DoFArray), std::end(hand.m_DoFArray), 0.0f);
    }
    for (int g = 0; g < kHumanGoalCount; ++g)
        destination.m_GoalArray[g].m_X = mask.Test(kMaskGoalFirstBit + g) ? source.m_GoalArray[g].m_X : xform();
    destination.m_RootX = mask.Test(kMaskRootBit) ? source.m_RootX : xform();
    for (int i = 0; i < kHumanTranslationCount; ++i)
        destination.m_TDoFArray[i] = mask.Test(kMaskTranslationFirstBit + i) ? source.m_TDoFArray[i] : float4();
}

// Transforms are composed and plain values summed. Rotations do not commute, so the order of a and
// b matters for the root and goals. Look-at, goal weights, hints and the hands' other values are
// not written, so result keeps whatever it held.
void AddHumanPose(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    result.m_RootX = XformMul(a.m_RootX, b.m_RootX);
    for (int g = 0; g < kHumanGoalCount; ++g)
        result.m_GoalArray[g].m_X = XformMul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        result.m_DoFArray[i] = a.m_DoFArray[i] + b.m_DoFArray[i];
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kHandMuscleCount; ++i)
            HumanPoseHand(result, side).m_DoFArray[i] =
                HumanPoseHand(a, side).m_DoFArray[i] + HumanPoseHand(b, side).m_DoFArray[i];
    for (int i = 0; i < kHumanTranslationCount; ++i)
        result.m_TDoFArray[i] = a.m_TDoFArray[i] + b.m_TDoFArray[i];
}

// Each transform is built in a local value before it is stored and each number is read before its
// slot is written, so result may be a or b. The output is a difference pose, the kind of layer
// BlendHumanPoseAdditive applies: a muscle at 0.7 in a and 0.5 in b gives 0.2.
void SubtractHumanPose(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    result.m_RootX = HumanPoseSubtractX(a.m_RootX, b.m_RootX);
    for (int g = 0; g < kHumanGoalCount; ++g)
        result.m_GoalArray[g].m_X = HumanPoseSubtractX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        result.m_DoFArray[i] = a.m_DoFArray[i] - b.m_DoFArray[i];
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kHandMuscleCount; ++i)
            HumanPoseHand(result, side).m_DoFArray[i] =
                HumanPoseHand(a, side).m_DoFArray[i] - HumanPoseHand(b, side).m_DoFArray[i];
    for (int i = 0; i < kHumanTranslationCount; ++i)
        result.m_TDoFArray[i] = a.m_TDoFArray[i] - b.m_TDoFArray[i];
}

// Same tangent weighting of the rotation as in HumanPoseAddLayerX. The input's scale is dropped,
// since result starts from the default transform and only t and q are set.
xform WeightXform(const xform& x, float w)
{
    xform result;
    result.t = x.t * w;
    result.q = NormalizeQuat(float4(w * x.q.x, w * x.q.y, w * x.q.z, x.q.w));
    return result;
}

// Reflection across the YZ plane: a position flips along x, while a rotation keeps its turn about
// x and reverses those about y and z. Applying it twice returns the input.
xform MirrorXform(const xform& x)
{
    xform result = x;
    result.t.x = -x.t.x;
    result.q.y = -x.q.y;
    result.q.z = -x.q.z;
    return result;
}

// Fades a pose towards neutral: at w = 0 muscles and translations are 0 and the rotations make no
// turn. That suits difference poses, whose neutral is also identity and zero.
void ScaleHumanPose(HumanPose& result, const HumanPose& a, float w)
{
    result.m_RootX = WeightXform(a.m_RootX, w);
    for (int g = 0; g < kHumanGoalCount; ++g)
        result.m_GoalArray[g].m_X = WeightXform(a.m_GoalArray[g].m_X, w);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        result.m_DoFArray[i] = a.m_DoFArray[i] * w;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kHandMuscleCount; ++i)
            HumanPoseHand(result, side).m_DoFArray[i] = HumanPoseHand(a, side).m_DoFArray[i] * w;
    for (int i = 0; i < kHumanTranslationCount; ++i)
        result.m_TDoFArray[i] = a.m_TDoFArray[i] * w;
}

// First of three steps: clear, then AccumulateHumanPose once per pose, then
// FinishHumanPoseAccumulation. A pose from ResetHumanPoseTransforms is no substitute, because its
// identity rotations would be blended into the sum.
void ClearHumanPoseForAccumulation(HumanPose& pose)
{
    HumanPoseClearForSumX(pose.m_RootX);
    for (HumanGoal& goal : pose.m_GoalArray)
        HumanPoseClearForSumX(goal.m_X);
    std::fill(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_LeftHandPose.m_DoFArray), std::end(pose.m_LeftHandPose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_RightHandPose.m_DoFArray), std::end(pose.m_RightHandPose.m_DoFArray), 0.0f);
    std::fill(std::begin(pose.m_TDoFArray), std::end(pose.m_TDoFArray), float4());
}

// Weights are used as given and not divided by their total, so poses meant to average out need
// weights that add up to 1.
void AccumulateHumanPose(HumanPose& sum, const HumanPose& pose, float w)
{
    HumanPoseAccumulateX(sum.m_RootX, pose.m_RootX, w);
    for (int g = 0; g < kHumanGoalCount; ++g)
        HumanPoseAccumulateX(sum.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X, w);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        sum.m_DoFArray[i] += w * pose.m_DoFArray[i];
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kHandMuscleCount; ++i)
            HumanPoseHand(sum, side).m_DoFArray[i] += w * HumanPoseHand(pose, side).m_DoFArray[i];
    for (int i = 0; i < kHumanTranslationCount; ++i)
        sum.m_TDoFArray[i] += pose.m_TDoFArray[i] * w;
}

void FinishHumanPoseAccumulation(HumanPose& sum, float totalWeight)
{
    // Weights adding up to 0.6 leave a residual of 0.4, which goes into q.w as an identity
    // rotation of that weight. Muscles and translations need no such step: the missing weight
    // already leaves them nearer to 0. With a total above 1 the residual is 0 and the rotations
    // are only normalised, while the other sums stay as large as they are.
    const float residual = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    const float4 lean(0.0f, 0.0f, 0.0f, residual);
    sum.m_RootX.q = NormalizeQuat(sum.m_RootX.q + lean);
    for (HumanGoal& goal : sum.m_GoalArray)
        goal.m_X.q = NormalizeQuat(goal.m_X.q + lean);
}

void BlendHumanPoseOverride(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float w)
{
    if (w <= 0.0f)
        return;
    // From weight 1 up the layer is copied exactly, free of rounding and renormalising, so the
    // weight is in effect capped at 1.
    const bool copy = w >= 1.0f;
    if (mask.Test(kMaskRootBit))
    {
        if (copy)
            pose.m_RootX = layer.m_RootX;
        else
            HumanPoseBlendX(pose.m_RootX, layer.m_RootX, w);
    }
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        if (!mask.Test(kMaskGoalFirstBit + g))
            continue;
        if (copy)
            pose.m_GoalArray[g].m_X = layer.m_GoalArray[g].m_X;
        else
            HumanPoseBlendX(pose.m_GoalArray[g].m_X, layer.m_GoalArray[g].m_X, w);
    }
    // At w = 0.25 a value of 0.2 with target 1.0 becomes 0.75 * 0.2 + 0.25 * 1.0 = 0.4.
    const auto blend = [copy, w](float& value, float target) { value = copy ? target : (1.0f - w) * value + w * target; };
    for (int i = 0; i < kHumanMuscleCount; ++i)
        if (mask.Test(kMaskMuscleFirstBit + i))
            blend(pose.m_DoFArray[i], layer.m_DoFArray[i]);
    for (int side = 0; side < 2; ++side)
        if (mask.Test(kMaskLeftHandBit + side))
            for (int i = 0; i < kHandMuscleCount; ++i)
                blend(HumanPoseHand(pose, side).m_DoFArray[i], HumanPoseHand(layer, side).m_DoFArray[i]);
    for (int i = 0; i < kHumanTranslationCount; ++i)
        if (mask.Test(kMaskTranslationFirstBit + i))
            pose.m_TDoFArray[i] = copy ? layer.m_TDoFArray[i] : pose.m_TDoFArray[i] * (1.0f - w) + layer.m_TDoFArray[i] * w;
}

// The layer must be a difference from some reference pose, not an ordinary pose, since its values
// are added on top of what is there. Unlike the override blend, weights above 1 are not capped: w
// = 2 adds a muscle's difference twice.
void BlendHumanPoseAdditive(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float w)
{
    if (w <= 0.0f)
        return;
    if (mask.Test(kMaskRootBit))
        HumanPoseAddLayerX(pose.m_RootX, layer.m_RootX, w);
    for (int g = 0; g < kHumanGoalCount; ++g)
        if (mask.Test(kMaskGoalFirstBit + g))
            HumanPoseAddLayerX(pose.m_GoalArray[g].m_X, layer.m_GoalArray[g].m_X, w);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        if (mask.Test(kMaskMuscleFirstBit + i))
            pose.m_DoFArray[i] += w * layer.m_DoFArray[i];
    for (int side = 0; side < 2; ++side)
        if (mask.Test(kMaskLeftHandBit + side))
            for (int i = 0; i < kHandMuscleCount; ++i)
                HumanPoseHand(pose, side).m_DoFArray[i] += w * HumanPoseHand(layer, side).m_DoFArray[i];
    for (int i = 0; i < kHumanTranslationCount; ++i)
        if (mask.Test(kMaskTranslationFirstBit + i))
            pose.m_TDoFArray[i] += layer.m_TDoFArray[i] * w;
}

void MirrorHumanPose(HumanPose& pose)
{
    for (int i = 0; i < 21; ++i)
        pose.m_DoFArray[i] *= kHumanPoseMirrorSigns[i];
    // Limb muscles change sides but keep their sign, whereas the central muscles above stay in
    // place and change sign where the table says -1.
    for (int i = 0; i < kHumanPoseLegMuscleCount; ++i)
        std::swap(pose.m_DoFArray[kHumanPoseLegMuscleFirst + i], pose.m_DoFArray[kHumanPoseRightLegMuscleFirst + i]);
    for (int i = 0; i < kHumanPoseArmMuscleCount; ++i)
        std::swap(pose.m_DoFArray[kHumanPoseArmMuscleFirst + i], pose.m_DoFArray[kHumanPoseRightArmMuscleFirst + i]);

    // Only the transforms change sides. Goal weights and hints stay with their index.
    std::swap(pose.m_GoalArray[kLeftFootGoal].m_X, pose.m_GoalArray[kRightFootGoal].m_X);
    std::swap(pose.m_GoalArray[kLeftHandGoal].m_X, pose.m_GoalArray[kRightHandGoal].m_X);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        x.t = float4(-x.t.x, x.t.y, x.t.z, 0.0f);
        // The mirrored half turn cancels itself when the pose is mirrored again.
        const float4 halfTurn = g < kLeftHandGoal ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0);
        // For a foot with identity rotation the first mirror gives (0, 1, 0, 0). The second
        // negates y and multiplies by the half turn again: (0, -1, 0, 0) * (0, 1, 0, 0) = (0, 0,
        // 0, 1), the start value.
        x.q = NormalizeQuat(QuatMul(float4(x.q.x, -x.q.y, -x.q.z, x.q.w), halfTurn));
    }
    pose.m_RootX.t = float4(-pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z, 0.0f);
    pose.m_RootX.q = float4(pose.m_RootX.q.x, -pose.m_RootX.q.y, -pose.m_RootX.q.z, pose.m_RootX.q.w);

    // Exchanges the 20 finger values element by element and without sign changes. Grab transforms
    // and trailing values stay with their hand.
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);

    for (float4& offset : pose.m_TDoFArray)
        offset = offset * float4(-1, 1, 1, 0);
    for (int i = 0; i < 4; ++i)
    {
        // Offsets 13..16 pair with 17..20 and 5..8 with 9..12; 0..4 are central and only have x
        // negated. The sign loop has already covered all 21, so the swaps need none of their own.
        std::swap(pose.m_TDoFArray[13 + i], pose.m_TDoFArray[17 + i]);
        std::swap(pose.m_TDoFArray[5 + i], pose.m_TDoFArray[9 + i]);
    }
}
} // namespace kinora

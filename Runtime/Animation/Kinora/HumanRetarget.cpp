// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/HumanRetarget.h"

#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/JointMuscles.h"
#include "Runtime/Animation/Kinora/Skeleton.h"

namespace kinora
{
namespace
{
// Finger bones are indexed finger * 3 + phalanx and finger muscles finger * 4 + value, giving 15
// bones and 20 muscles for five fingers. The display-name functions undo the same layout with
// division and remainder.
constexpr int kRetargetPhalanxCount = 3;
constexpr int kRetargetFingerDoFCount = 4;
constexpr int kRetargetSpreadDoF = 1;
// The stretch value of phalanx 0, 1 and 2 among a finger's four values.
constexpr int kRetargetStretchDoF[kRetargetPhalanxCount] = {0, 2, 3};

// The avatar-space form of a transform given in the pose's space: t scaled by the human's size first.
xform RetargetToAvatar(const xform& avatarX, xform x, float scale)
{
    // x is passed by value, so the caller's pose stays in its own units. Only the translation
    // takes the human's size: with scale 0.9 a height of 1.0 becomes 0.9 before the avatar
    // transform is applied.
    x.t = x.t * scale;
    return XformMul(avatarX, x);
}

// Returns 0 for an unmapped foot or one without valid joint axes, which leaves the foot's goal
// where it is.
float RetargetFootLength(const Human& human, int bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    if (node < 0)
        return 0.0f;
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    return axes >= 0 && static_cast<uint32_t>(axes) < skeleton.m_AxesCount ? skeleton.m_AxesArray.Get()[axes].m_Length : 0.0f;
}

// Muscles, then translation offsets when the human has them.
void RetargetMuscleStep(const Human& human, HumanPose& scratchPose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    // Folding has to come first, because ApplyBoneMuscles skips bones without a node and their
    // muscles would have no effect. It works on the scratch pose, so the caller's pose is not
    // changed.
    FoldMissingBoneMuscles(human, scratchPose);
    ApplyMusclesToSkeleton(human, scratchPose, localPose);
    if (human.m_HasTDoF != 0)
        ApplyTranslationDoF(human, scratchPose, *human.m_SkeletonPose.Get(), localPose, globalPose);
}

core::string RetargetSide(bool left)
{
    return core::string(left ? "Left " : "Right ");
}
} // namespace

// Finger 1, phalanx 2 is hand bone 5; its values start at muscle 4 and its stretch is value 3 of
// those, muscle 7. Fingers without a node keep the local rotation already in localPose.
void ApplyHandPoseToFingers(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& localPose)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
        for (int phalanx = 0; phalanx < kRetargetPhalanxCount; ++phalanx)
        {
            const int32_t node = hand.m_HandBoneIndex[finger * kRetargetPhalanxCount + phalanx];
            if (node < 0)
                continue;
            const float* values = handPose.m_DoFArray + finger * kRetargetFingerDoFCount;
            const float spread = phalanx == 0 ? values[kRetargetSpreadDoF] : 0.0f;
            MusclesToJointRotation(skeleton, localPose, {0.0f, spread, values[kRetargetStretchDoF[phalanx]], 0.0f}, node);
        }
}

void ResetHandBones(Hand& hand)
{
    for (int32_t& index : hand.m_HandBoneIndex)
        index = -1;
}

// Muscle 7 splits into finger 1 and value 3. For a number out of range the returned side name
// still ends in its space.
core::string HandMuscleDisplayName(bool left, int muscle)
{
    core::string name = RetargetSide(left);
    if (muscle >= 0 && muscle < kHandMuscleCount)
    {
        name += GetFingerName(muscle / kRetargetFingerDoFCount);
        name += " ";
        name += GetFingerDoFName(muscle % kRetargetFingerDoFCount);
    }
    return name;
}

core::string HandBoneDisplayName(bool left, int bone)
{
    core::string name = RetargetSide(left);
    if (bone >= 0 && bone < kHandBoneCount)
    {
        name += GetFingerName(bone / kRetargetPhalanxCount);
        name += " ";
        name += GetPhalanxName(bone % kRetargetPhalanxCount);
    }
    return name;
}

void ApplyBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    if (node < 0)
        return;
    float4 muscles{0.0f, 0.0f, 0.0f, 0.0f};
    // An axis with no muscle reports a negative index and stays at 0, so the joint gets no muscle
    // input about that axis.
    for (int axis = 0; axis < 3; ++axis)
        if (const int32_t muscle = HumanBoneMuscle(bone, axis); muscle >= 0)
            muscles[axis] = pose.m_DoFArray[muscle];
    MusclesToJointRotation(*human.m_Skeleton.Get(), localPose, muscles, node);
}

void ApplyMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& localPose)
{
    // Bone 0 gets no rotation from muscles, so the loop starts at 1. Unmapped bones are passed
    // over inside ApplyBoneMuscles.
    for (int bone = 1; bone < kHumanBoneCount; ++bone)
        ApplyBoneMuscles(human, pose, localPose, bone);
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    if (human.m_HasLeftHand != 0 && human.m_LeftHand.Get() != nullptr)
        ApplyHandPoseToFingers(*human.m_LeftHand.Get(), skeleton, pose.m_LeftHandPose, localPose);
    if (human.m_HasRightHand != 0 && human.m_RightHand.Get() != nullptr)
        ApplyHandPoseToFingers(*human.m_RightHand.Get(), skeleton, pose.m_RightHandPose, localPose);
}

// Needs the muscle rotations already in localPose, since the parent's joint frame is computed from
// them. Entries of globalPose are overwritten on the way, so it has to be rebuilt before it is
// read as a full pose.
void ApplyTranslationDoF(const Human& human, const HumanPose& pose, const SkeletonPose& referencePose, SkeletonPose& localPose,
                         SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    xform* local = localPose.m_X.Get();
    xform* global = globalPose.m_X.Get();
    for (int i = 0; i < kHumanTranslationCount; ++i)
    {
        const int32_t bone = TranslationDoFBone(i);
        const int32_t parentBone = HumanBoneParent(bone);
        const int32_t nb = bone >= 0 ? human.m_HumanBoneIndex[bone] : -1;
        const int32_t np = parentBone >= 0 ? human.m_HumanBoneIndex[parentBone] : -1;
        if (nb < 0 || np < 0)
            continue;
        // Globals relative to the parent bone's skeleton parent.
        const int32_t above = skeleton.m_Node.Get()[np].m_ParentId;
        // With identity above the parent bone, the chain can be computed without valid globals
        // further up. The choice of origin cancels out when the bone is turned back to local
        // space.
        if (above >= 0)
            global[above] = XformIdentity();
        // Starting again from the reference translation keeps offsets from piling up when the step
        // runs a second time for secondPose.
        local[nb].t = referencePose.m_X.Get()[nb].t;
        SkeletonPoseToGlobalChain(skeleton, localPose, globalPose, nb, np);
        const int32_t axesId = skeleton.m_Node.Get()[np].m_AxesId;
        const float4 postQ = axesId >= 0 && static_cast<uint32_t>(axesId) < skeleton.m_AxesCount
                                 ? skeleton.m_AxesArray.Get()[axesId].m_PostQ
                                 : QuaternionIdentity();
        const float4 frame = NormalizeQuat(QuatMul(global[np].q, postQ));
        // An offset of 0.1 on a human of scale 0.9 with an unscaled parent moves the bone by 0.09
        // along the parent's joint axis.
        const float4 offset = global[np].s * pose.m_TDoFArray[i] * human.m_Scale;
        global[nb].t += Rotate(frame, offset);
        // Only this bone is converted back; its children keep their local transforms and so move
        // along with it.
        SkeletonPoseToLocalChain(skeleton, globalPose, localPose, nb, nb);
    }
}

// On return globalPose does not match localPose, because the hips and node 0 are changed after it
// was computed. It must be recomputed before a step such as SolveHumanIK that needs valid globals.
void WriteHumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* secondPose, const xform& avatarX,
                              HumanPose& scratchPose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const float scale = human.m_Scale;
    scratchPose = pose;
    scratchPose.m_RootX = RetargetToAvatar(avatarX, pose.m_RootX, scale);
    // The goals come from secondPose when there is one, the root from pose in either case.
    const HumanPose& goalSource = secondPose != nullptr ? *secondPose : pose;
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        scratchPose.m_GoalArray[goal] = goalSource.m_GoalArray[goal];
        xform& x = scratchPose.m_GoalArray[goal].m_X;
        x = RetargetToAvatar(avatarX, x, scale);
        if (goal == kLeftFootGoal || goal == kRightFootGoal)
        {
            // Foot goals are pulled back along their own x axis by the foot bone's length.
            const float length = RetargetFootLength(human, goal == kLeftFootGoal ? kLeftFoot : kRightFoot);
            x.t += Rotate(x.q, {-length * avatarX.s.x * x.s.x, 0.0f, 0.0f, 0.0f});
        }
    }

    // Starting from the human's own pose gives bones that no muscle drives a defined transform
    // instead of leftovers from an earlier call.
    CopySkeletonPosePrefix(*human.m_SkeletonPose.Get(), localPose);
    RetargetMuscleStep(human, scratchPose, localPose, globalPose);
    // The body frame below reads globals, and the translation step may have overwritten some of
    // them, so the whole pose is computed afresh.
    SkeletonPoseToGlobal(skeleton, localPose, globalPose);

    // The hips below node 0 so that the skeleton's centre of mass and body orientation are the root's.
    const xform body = BodyFrameFromSkeleton(human, globalPose);
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    const xform& hipsGlobal = globalPose.m_X.Get()[hips];
    xform& hipsLocal = localPose.m_X.Get()[hips];
    const float4 inverseBody = Conjugate(body.q);
    // Storing the hips relative to the body frame, then putting the root in node 0, makes the body
    // frame coincide with the root. With an unrotated body at height 1.0 and hips at 0.95, the
    // hips' local height is -0.05.
    hipsLocal.t = Rotate(inverseBody, hipsGlobal.t - body.t);
    hipsLocal.q = QuatMul(inverseBody, hipsGlobal.q);
    hipsLocal.s = hipsGlobal.s;

    if (secondPose != nullptr)
    {
        // Runs after the body was placed, so the limbs of secondPose do not shift the body.
        // Copying muscles only keeps the root and goals that scratchPose already holds in avatar
        // space.
        CopyHumanPose(scratchPose, *secondPose, true);
        RetargetMuscleStep(human, scratchPose, localPose, globalPose);
    }
    // Written last because the body frame had to be measured with node 0 still as the human's own
    // pose has it.
    localPose.m_X.Get()[0] = scratchPose.m_RootX;
}
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The human steps of the Animator's second pass: the evaluated human pose retargeted onto the avatar's human
// skeleton, the IK of each layer pass whose goals the scripts set in "OnAnimatorIK", and the solved skeleton as the
// local avatar pose that the write jobs put into the bound Transforms.
#include <algorithm>

#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/AvatarHumanSteps.h"
#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Logging/LogAssert.h"

// Compares counts first: 2 controllers against 3 outputs give false before any layer count is
// read. With neither controllers nor outputs the loop has nothing to do and the answer is true. A
// controller without layers passes as well, since just a count above 1 fails.
bool Animator::UsesSimpleRetarget() const
{
    if (m_ControllerPlayables.size() != m_Outputs.size())
        return false;
    for (const AnimatorControllerPlayable* controller : m_ControllerPlayables)
        if (controller->GetLayerCount() > 1)
            return false;
    return true;
}

// Leaves the result untouched unless the avatar data is ready and both a human result and an
// evaluated human pose exist. `simple` reaches the goal preparation twice, as the parameter
// block's copy flag and as an argument, so both must come from the same value.
void Animator::RetargetHumanJob(bool simple)
{
    AnimatorAvatarData& data = *m_AvatarData;
    AnimatorHumanData& human = data.human;
    if (!data.ready || human.result == nullptr || data.pose == nullptr || data.pose->m_HumanPose == nullptr)
        return;
    // Poses 0 and 1 are both overwritten on each run. Without a second evaluated pose the first
    // fills both, so pose 1 cannot keep the content of an earlier evaluation.
    kinora::AvatarResult& result = *human.result;
    *result.m_HumanPoses[0] = *data.pose->m_HumanPose;
    *result.m_HumanPoses[1] = data.pose->m_SecondHumanPose != nullptr ? *data.pose->m_SecondHumanPose : *data.pose->m_HumanPose;
    // The memory and the parameters are filled before the call below, which reads its inputs
    // through these references.
    human.memory->m_AvatarX = data.avatarX;
    human.params->m_TimeStep = data.input.deltaTime;
    human.params->m_FootGoalPass = data.input.footIK;
    human.params->m_RetargetCopy = simple;
    kinora::PrepareHumanGoals(*data.avatarConstant, *human.params, result, *human.memory, *human.scratch, data.pose->m_RootMotion,
                              simple);
}

void Animator::ApplyHumanPoseJob()
{
    AnimatorAvatarData& data = *m_AvatarData;
    AnimatorHumanData& human = data.human;
    if (!data.ready || human.result == nullptr)
        return;
    // Stored before the `applyNow` test, so the memory follows the avatar's current transform even
    // when the solve is skipped.
    human.memory->m_AvatarX = data.avatarX;
    if (!human.applyNow)
        return;
    kinora::AvatarScratch& scratch = *human.scratch;
    // The scratch flags are inputs of the solve and must be set first. The solve in turn comes
    // before the conversion to the skeleton pose, as both work on the same result, memory and
    // scratch.
    scratch.m_SolvePose = true;
    scratch.m_ComputeHints = human.firstRetarget;
    kinora::SolveHumanPose(*data.avatarConstant, *human.result, *human.memory, scratch);
    kinora::HumanPoseToSkeletonPose(*data.avatarConstant, *human.result, *human.memory, scratch);
}

// Accepted only while SendAnimatorIK holds its flag; outside that window, or for a bad goal, it
// warns, returns false and changes nothing. The weight is stored as given, without clamping.
bool Animator::SetIKGoalPosition(int32_t goal, const Vector3f& position, float weight)
{
    AnimatorAvatarData& data = *m_AvatarData;
    if ((m_EvaluationFlags & kEvaluationSendingIK) == 0)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Setting an IK goal is only possible from OnAnimatorIK");
        return false;
    }
    // The range test comes before the goal is used as an array index; the array itself has no
    // check.
    if (data.human.result == nullptr || goal < kinora::kLeftFootGoal || goal > kinora::kRightHandGoal)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "IK goal %d needs a human Animator and a goal from 0 to 3", goal);
        return false;
    }
    kinora::HumanGoal& target = data.human.result->m_HumanPoses[2]->m_GoalArray[goal];
    target.m_X.t = kinora::float4(position.x, position.y, position.z, 0.0f);
    target.m_WeightT = weight;
    return true;
}

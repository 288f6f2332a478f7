// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator's two evaluation passes, run by the director as the stage callbacks of the Animators' outputs: the
// first evaluates root motion, the second evaluates the pose and writes it into the Animators' scenes. The
// evaluation runs as one job per Animator, the Transform writes as one job per Transform hierarchy (so no two jobs
// write one hierarchy); everything that calls into objects runs on the main thread between the jobs.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Runtime/Animation/AnimatedValueWriters.h"
#include "Runtime/Animation/AnimationEventDispatch.h"
#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/AnimatorBoundObjects.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/AvatarHumanSteps.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/StateMachine.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RootMotionMessages.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility/DisallowedCallsScope.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// One Animator in a pass.
struct AnimatorJob
{
    Animator* animator = nullptr;
    TransformAccess access{nullptr, 0};
    uint64_t changeSystems = 0;
    float deltaTime = 0.0f; // the frame delta this Animator advances by
    dynamic_array<AnimatorPassOutput> outputs{kMemTempAlloc};
    dynamic_array<AnimationClipEventRange> events{kMemTempJobAlloc}; // collected in the first pass's job
};

// What the jobs of one pass share.
struct AnimatorPassData
{
    dynamic_array<AnimatorJob>* jobs;
    dynamic_array<uint32_t>* members;     // the jobs a step works on, as indices into `jobs`
    dynamic_array<uint32_t>* groupStarts; // write groups: members [groupStarts[i], groupStarts[i + 1])
};

Transform* AnimatorPassTransformOf(const Animator& animator)
{
    const GameObject* gameObject = animator.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// The frame delta the output's own graph recorded: outputs of game-time and unscaled graphs share a pass, and an
// Animator advances by its own graph's clock (an Animator on unscaled time by the unscaled delta).
float AnimatorPassDelta(const PlayableOutput& output)
{
    const PlayableGraph* graph = output.m_Graph;
    return graph != nullptr ? static_cast<float>(graph->m_LastDeltaTime) : 0.0f;
}

// Releases and reallocates the evaluation memory of a playable tree whose memory is dirty or missing.
void AnimatorPassReallocate(AnimationPlayable& playable, const AnimatorEvaluationContext& context)
{
    playable.DeallocatePlayableMemory();
    playable.AllocatePlayableMemory(context);
    for (int i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = playable.GetAnimationInput(i))
            AnimatorPassReallocate(*input, context);
    playable.m_DescendantDirty = false;
}

void AnimatorPassPrepare(AnimationPlayable& playable, const AnimatorEvaluationContext& context, AnimationPoseBuffer* pose)
{
    if (playable.m_MemoryDirty || !playable.m_MemoryAllocated || playable.m_DescendantDirty)
        AnimatorPassReallocate(playable, context);
    if (playable.m_PoseCapturePending)
    {
        playable.m_PoseCapturePending = false;
        playable.CapturePose(context, pose);
    }
}

void AnimatorPassRun(AnimationPlayable& playable, bool animationPass, const AnimatorEvaluationContext& context,
                     const AnimationPassState& state, AnimationPoseTarget& target)
{
    if (animationPass)
        playable.ProcessAnimation(context, state, target);
    else
        playable.ProcessRootMotion(context, state, target);
}

void AnimatorPassEvaluateJob(void* userData, unsigned index)
{
    auto* pass = static_cast<AnimatorPassData*>(userData);
    AnimatorJob& job = (*pass->jobs)[index];
    job.animator->EvaluateJob(job.outputs.data(), job.outputs.size(), job.deltaTime);
}

void AnimatorPassRootMotionJob(void* userData, unsigned index)
{
    auto* pass = static_cast<AnimatorPassData*>(userData);
    AnimatorJob& job = (*pass->jobs)[index];
    job.animator->RootMotionJob(job.outputs.data(), job.outputs.size(), job.deltaTime);
    job.animator->CollectEventRanges(job.outputs.data(), job.outputs.size(), job.events);
}

void AnimatorPassWriteGroupJob(void* userData, unsigned index)
{
    auto* pass = static_cast<AnimatorPassData*>(userData);
    const uint32_t begin = (*pass->groupStarts)[index];
    const uint32_t end = (*pass->groupStarts)[index + 1];
    for (uint32_t i = begin; i < end; ++i)
    {
        AnimatorJob& job = (*pass->jobs)[(*pass->members)[i]];
        job.animator->WriteSkeleton(job.changeSystems);
    }
}

// The simple-retarget choice of each human job, taken on the main thread before the job runs.
void AnimatorPassRetargetJob(void* userData, unsigned index)
{
    auto* pass = static_cast<AnimatorPassData*>(userData);
    const uint32_t member = (*pass->members)[index];
    (*pass->jobs)[member & 0x7FFFFFFFu].animator->RetargetHumanJob((member & 0x80000000u) != 0);
}

void AnimatorPassApplyHumanJob(void* userData, unsigned index)
{
    auto* pass = static_cast<AnimatorPassData*>(userData);
    (*pass->jobs)[(*pass->members)[index]].animator->ApplyHumanPoseJob();
}

// Each node's pose composed down its parent chain (parents come before their children).
void AnimatorComposeGlobalPose(const kinora::Skeleton& skeleton, const kinora::SkeletonPose& local, kinora::SkeletonPose& global)
{
    const kinora::Node* nodes = skeleton.m_Node.Get();
    const kinora::xform* x = local.m_X.Get();
    kinora::xform* g = global.m_X.Get();
    for (uint32_t i = 0; i < local.m_Count && i < global.m_Count; ++i)
        g[i] = nodes[i].m_ParentId >= 0 ? kinora::XformMul(g[nodes[i].m_ParentId], x[i]) : x[i];
}

// Runs `function` once per item on the worker threads and waits.
void AnimatorPassRunJobs(JobForEachFunc* function, AnimatorPassData& data, size_t count)
{
    if (count == 0)
        return;
    JobFence fence;
    ScheduleJobForEach(&fence, function, &data, static_cast<int>(count));
    SyncFence(fence);
}

// Writes the members' hierarchies, one job per group of members sharing a hierarchy (the jobs are sorted by it).
void AnimatorPassWriteGroups(AnimatorPassData& data, dynamic_array<uint32_t>& members)
{
    dynamic_array<uint32_t> groupStarts(kMemTempAlloc);
    const dynamic_array<AnimatorJob>& jobs = *data.jobs;
    for (uint32_t i = 0; i < members.size(); ++i)
        if (i == 0 || jobs[members[i]].access.hierarchy != jobs[members[i - 1]].access.hierarchy)
            groupStarts.push_back(i);
    groupStarts.push_back(static_cast<uint32_t>(members.size()));
    data.members = &members;
    data.groupStarts = &groupStarts;
    AnimatorPassRunJobs(&AnimatorPassWriteGroupJob, data, groupStarts.size() - 1);
    data.groupStarts = nullptr;
}
} // namespace

int32_t Animator::GetFirstPassStage() const
{
    return m_UpdateMode == kAnimatorUpdateAnimatePhysics ? kDirectorStageFixedUpdate : kDirectorStageAnimationBegin;
}

int32_t Animator::GetSecondPassStage() const
{
    return m_UpdateMode == kAnimatorUpdateAnimatePhysics ? kDirectorStageFixedUpdatePostPhysics : kDirectorStageAnimationEnd;
}

uint64_t Animator::GetWriteChangeSystems() const
{
    if (m_UpdateMode != kAnimatorUpdateAnimatePhysics)
        return 0;
    return GetTransformChangeDispatch().GetSystemsInterestedIn(kTransformChangeAnimated);
}

void Animator::StateAndRootMotionPass(dynamic_array<PlayableOutput*>* outputs)
{
    UpdateAnimators(*outputs, true, false, false);
}

void Animator::AnimationAndWritePass(dynamic_array<PlayableOutput*>* outputs)
{
    UpdateAnimators(*outputs, false, true, false);
}

void Animator::UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool runFirst, bool runSecond, bool force)
{
    if (runFirst)
    {
        // An output without source still makes its Animator bind.
        for (PlayableOutput* output : outputs)
        {
            auto* animation = static_cast<AnimationPlayableOutput*>(output);
            if (animation->GetTarget() != nullptr && animation->GetSourcePlayable() == nullptr)
                animation->GetTarget()->IsInitialized();
        }
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool first = pass == 0;
        if ((first && !runFirst) || (!first && !runSecond))
            continue;
        dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
        for (PlayableOutput* output : outputs)
        {
            auto* animation = static_cast<AnimationPlayableOutput*>(output);
            Animator* animator = animation->GetTarget();
            if (animator == nullptr || animation->GetSourcePlayable() == nullptr)
                continue;
            if (!force && !animator->GetEnabled())
                continue;
            if (!animator->IsInitialized())
                continue;
            // Culled: mode 2 skips both passes (the first still runs until the first evaluation), the others the
            // second.
            if (!animator->m_Visible &&
                (!first || (animator->m_CullingMode == kAnimatorCullCompletely && !animator->m_AvatarData->firstEval)))
                continue;
            AnimationPlayable* playable = nullptr;
            for (const AnimatorOutputEntry& entry : animator->GetOutputEntries())
                if (entry.output == animation->GetHandle())
                    playable = ResolveOutputPlayable(entry);
            if (playable == nullptr)
                continue;
            auto found =
                std::find_if(jobs.begin(), jobs.end(), [animator](const AnimatorJob& job) { return job.animator == animator; });
            if (found == jobs.end())
            {
                jobs.push_back(AnimatorJob());
                found = jobs.end() - 1;
                found->animator = animator;
                animator->m_BoundObjects->RefreshTransformAccess();
                if (Transform* transform = AnimatorPassTransformOf(*animator))
                    found->access = transform->GetTransformAccess();
                found->changeSystems = animator->GetWriteChangeSystems();
                found->deltaTime = AnimatorPassDelta(*animation);
            }
            const AnimatorPassOutput entry{animation->GetWeight(), playable};
            // The Animator's own controller playable comes first.
            if (playable == animator->m_ControllerPlayable)
                found->outputs.insert(found->outputs.begin(), entry);
            else
                found->outputs.push_back(entry);
        }
        AnimatorPassData data{&jobs, nullptr, nullptr};
        if (first)
        {
            for (AnimatorJob& job : jobs)
            {
                AnimatorAvatarData& avatar = *job.animator->m_AvatarData;
                avatar.input.deltaTime = job.deltaTime;
                avatar.input.keepVelocities = job.animator->m_LinearVelocityBlending;
                job.animator->m_BoundObjects->ReadSceneProperties();
                SyncFence(avatar.fence);
                avatar.skeletonPoseOutputReady = false;
                job.animator->ReadAvatarRoot();
            }
            AnimatorPassRunJobs(&AnimatorPassRootMotionJob, data, jobs.size());
            {
                // Scripts called by the events may not destroy objects the pass still walks.
                DisallowedCallsScope restrictions(kCallbackRestrictImmediateDestruction);
                for (AnimatorJob& job : jobs)
                {
                    job.animator->FireEventRanges(job.events);
                    if (job.animator->m_AvatarData->ready)
                        job.animator->SendStateMachineMessages(kinora::kStateEnter | kinora::kStateExit | kinora::kStateUpdate);
                }
            }
            for (AnimatorJob& job : jobs)
            {
                for (AnimatorControllerPlayable* controller : job.animator->m_ControllerPlayables)
                    controller->EndFirstEvaluation();
                if (job.animator->m_AvatarData->ready)
                    job.animator->ApplyRootMotion();
                // An invisible Animator gets no second pass to end its first evaluation.
                if (!job.animator->m_Visible && job.deltaTime != 0.0f)
                    job.animator->m_AvatarData->firstEval = false;
            }
            continue;
        }

        // Second pass: one evaluation job per Animator, then one write job per Transform hierarchy.
        std::stable_sort(jobs.begin(), jobs.end(),
                         [](const AnimatorJob& a, const AnimatorJob& b) { return a.access.hierarchy < b.access.hierarchy; });
        for (AnimatorJob& job : jobs)
            job.animator->ReadAvatarRoot();
        AnimatorPassRunJobs(&AnimatorPassEvaluateJob, data, jobs.size());
        // The IK layer passes: the largest controller layer count over the Animators; every write is pending.
        int32_t ikPasses = 0;
        dynamic_array<uint32_t> all(kMemTempAlloc);
        dynamic_array<uint32_t> humans(kMemTempAlloc);
        for (uint32_t i = 0; i < jobs.size(); ++i)
        {
            Animator& animator = *jobs[i].animator;
            ikPasses = std::max(ikPasses, animator.GetIKPassCount());
            animator.m_AvatarData->writePending = true;
            all.push_back(i);
            if (animator.m_Context->isHuman != 0 && animator.m_AvatarData->human.result != nullptr)
                humans.push_back(i);
        }
        if (!humans.empty())
        {
            // Retarget, solve and write each human Animator; then per IK layer pass the scripts set goals, and the
            // Animators that asked for the pass are solved and written again.
            dynamic_array<uint32_t> retarget(kMemTempAlloc);
            for (uint32_t i : humans)
            {
                AnimatorHumanData& human = jobs[i].animator->m_AvatarData->human;
                human.firstRetarget = human.applyNow = true;
                retarget.push_back(i | (jobs[i].animator->UsesSimpleRetarget() ? 0x80000000u : 0u));
            }
            data.members = &retarget;
            AnimatorPassRunJobs(&AnimatorPassRetargetJob, data, humans.size());
            data.members = &humans;
            AnimatorPassRunJobs(&AnimatorPassApplyHumanJob, data, humans.size());
            AnimatorPassWriteGroups(data, humans);
            for (int32_t layer = 0; layer < ikPasses; ++layer)
            {
                for (uint32_t i : humans)
                {
                    Animator& animator = *jobs[i].animator;
                    const bool needsIK = animator.NeedsIKPass(layer);
                    if (needsIK)
                        animator.SendAnimatorIK(layer);
                    AnimatorAvatarData& avatar = *animator.m_AvatarData;
                    if (avatar.ready)
                    {
                        avatar.human.firstRetarget = false;
                        avatar.human.applyNow = needsIK;
                        avatar.writePending = needsIK;
                    }
                }
                data.members = &humans;
                AnimatorPassRunJobs(&AnimatorPassApplyHumanJob, data, humans.size());
                AnimatorPassWriteGroups(data, humans);
            }
        }
        AnimatorPassWriteGroups(data, all);
        // Written values reach scripts (an animated active flag or enabled flag): they may not destroy objects the
        // pass still walks.
        DisallowedCallsScope restrictions(kCallbackRestrictImmediateDestruction);
        for (AnimatorJob& job : jobs)
            job.animator->FinishFrame(job.deltaTime);
    }
}

void Animator::EvaluateOutputs(const AnimatorPassOutput* outputs, size_t count, bool animationPass)
{
    AnimatorAvatarData& data = *m_AvatarData;
    const AnimatorEvaluationContext& context = *m_Context;
    AnimationPoseBuffer& pose = *data.pose;
    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    AnimationPassState state;
    state.avatarInput = &data.input;
    kinora::ValueMask* needed = nullptr;
    if (!animationPass)
    {
        // The root-motion pass evaluates only the root values.
        needed = kinora::AllocValueMask(context.valueConstant, temporary);
        if (needed != nullptr)
            kinora::FillRootMask(context.rootPositionIndex, context.rootRotationIndex, context.rootScaleIndex, *needed, true);
        state.neededMask = needed;
    }
    for (size_t i = 0; i < count; ++i)
        AnimatorPassPrepare(*outputs[i].playable, context, data.pose);

    AnimationPoseTarget target{&pose, false, false};
    if (count == 1 && outputs[0].weight == 1.0f)
        AnimatorPassRun(*outputs[0].playable, animationPass, context, state, target);
    else
    {
        // Each output into a buffer of its own, blended into the pose by the output weights.
        kinora::ValueWeights* weights = kinora::AllocValueWeights(context.valueConstant, temporary);
        AnimationPoseBuffer* scratch = kinora::AllocPlayableAnimationResult(context.valueConstant, context.hasRootMotion != 0,
                                                                            context.isHuman != 0, true, temporary);
        if (weights != nullptr && scratch != nullptr)
        {
            kinora::ResetMask(*pose.m_ValueMask);
            if (pose.m_RootMotion != nullptr)
                kinora::MotionOutputClearForSum(*pose.m_RootMotion);
            for (size_t i = 0; i < count; ++i)
            {
                if (outputs[i].weight <= 0.0f)
                    continue;
                AnimationPoseTarget scratchTarget{scratch, false, false};
                kinora::ResetMask(*scratch->m_ValueMask);
                AnimatorPassRun(*outputs[i].playable, animationPass, context, state, scratchTarget);
                kinora::AccumulateWeighted(*scratch->m_Values, *scratch->m_ValueMask, *pose.m_Values, *pose.m_ValueMask, *weights,
                                           outputs[i].weight);
                if (pose.m_RootMotion != nullptr && scratch->m_RootMotion != nullptr)
                    kinora::MotionOutputAdd(*pose.m_RootMotion, *scratch->m_RootMotion, context.hasRootMotion != 0,
                                            context.isHuman != 0, kinora::FullHumanPoseMask(), outputs[i].weight);
                pose.m_MotionFlag |= scratch->m_MotionFlag;
                target.footIK |= scratchTarget.footIK;
                target.secondIK |= scratchTarget.secondIK;
            }
            kinora::FinishWithDefaults(context.defaultValues, *pose.m_ValueMask, *weights, *pose.m_Values);
        }
        kinora::FreePlayableAnimationResult(scratch, temporary);
        kinora::FreeValueWeights(weights, temporary);
    }
    if (animationPass && context.defaultValues != nullptr)
    {
        // What no playable wrote keeps the scene's value.
        kinora::FlipMask(*pose.m_ValueMask);
        kinora::CopyMaskedValues(*context.defaultValues, *pose.m_Values, *pose.m_ValueMask);
        kinora::FlipMask(*pose.m_ValueMask);
    }
    data.input.footIK = target.footIK;
    data.input.secondIK = target.secondIK;
    kinora::FreeValueMask(needed, temporary);
}

void Animator::RootMotionJob(const AnimatorPassOutput* outputs, size_t count, float deltaTime)
{
    AnimatorAvatarData& data = *m_AvatarData;
    if (!data.ready || data.controllerBindings == nullptr || data.pose == nullptr)
        return;
    data.rootMotion = AnimatorRootMotion();
    bool anyAsks = false, allAsk = true;
    for (size_t i = 0; i < count; ++i)
    {
        if (outputs[i].weight <= 0.0f)
            continue;
        const bool asks = outputs[i].playable->QueryPassFlag();
        anyAsks |= asks;
        allAsk &= asks;
    }
    data.rootMotionRequested = anyAsks;
    EvaluateOutputs(outputs, count, false);
    data.rootMotionRequested = allAsk;
    kinora::MotionOutput* motion = data.pose->m_RootMotion;
    AnimatorHumanData& human = data.human;
    const bool isHuman = m_Context->isHuman != 0 && human.memory != nullptr;
    if ((m_Context->hasRootMotion == 0 && !isHuman) || motion == nullptr)
        return;
    // The clips leave their velocities multiplied by the delta (unless asked to keep them per second).
    motion->m_DeltaTime = deltaTime;
    if (!m_LinearVelocityBlending)
    {
        const float inverse = deltaTime != 0.0f ? 1.0f / deltaTime : 0.0f;
        motion->m_Velocity = motion->m_Velocity * inverse;
        motion->m_AngularVelocity = motion->m_AngularVelocity * inverse;
    }
    // A human's motion keeps the pivot between its feet; its translation is in units of the human's scale.
    float scale = 1.0f;
    if (isHuman)
    {
        human.memory->m_AvatarX = data.avatarX;
        human.params->m_TimeStep = deltaTime;
        kinora::EvaluateRootMotionPivot(*data.avatarConstant, *human.params, *motion, *human.memory, *human.scratch);
        scale = data.avatarConstant->m_Human.Get()->m_Scale;
    }
    // World root motion from the avatar's root: rotation applied to the scaled local motion.
    const kinora::xform& root = data.avatarX;
    const kinora::float4 translation = kinora::MotionOutputDeltaTranslation(*motion) * scale;
    data.rootMotion.deltaPosition = kinora::Rotate(root.q, translation * root.s);
    kinora::float4 rotation = kinora::MotionOutputDeltaRotation(*motion);
    const float length = kinora::Dot(rotation, rotation);
    data.rootMotion.deltaRotation = length > 1e-30f ? rotation * (1.0f / std::sqrt(length)) : kinora::float4(0, 0, 0, 1);
    const float inverseDelta = deltaTime != 0.0f ? 1.0f / deltaTime : 0.0f;
    data.rootMotion.velocity = data.rootMotion.deltaPosition * inverseDelta;
    data.rootMotion.angularVelocity = kinora::Rotate(root.q, motion->m_AngularVelocity) * inverseDelta;
    // The human's root advanced by the motion, for the root write on the main thread.
    if (isHuman)
        kinora::ApplyRootMotion(*data.avatarConstant, *motion, *human.memory);
}

int32_t Animator::GetIKPassCount() const
{
    if (m_ControllerPlayables.empty())
        return m_AvatarData->input.secondIK ? 1 : 0;
    uint32_t count = 0;
    for (const AnimatorControllerPlayable* controller : m_ControllerPlayables)
        if (const kinora::ControllerConstant* constant = controller->GetControllerConstant())
            count = std::max(count, constant->m_LayerCount);
    return static_cast<int32_t>(count);
}

bool Animator::NeedsIKPass(int32_t layer) const
{
    if (layer == 0 && m_AvatarData->input.secondIK)
        return true;
    for (const AnimatorControllerPlayable* controller : m_ControllerPlayables)
    {
        const kinora::ControllerConstant* constant = controller->GetControllerConstant();
        if (controller->IsValid() && constant != nullptr && static_cast<uint32_t>(layer) < constant->m_LayerCount &&
            constant->m_LayerArray.Get()[layer].Get()->m_IKPass)
            return true;
    }
    return false;
}

void Animator::CollectEventRanges(const AnimatorPassOutput* outputs, size_t count, dynamic_array<AnimationClipEventRange>& ranges)
{
    const AnimatorAvatarData& data = *m_AvatarData;
    if (!data.ready || data.controllerBindings == nullptr || (m_EvaluationFlags & kEvaluationFiringEvents) != 0)
        return;
    for (size_t i = 0; i < count; ++i)
        outputs[i].playable->CollectAnimationEvents(ranges, 1.0f);
}

void Animator::FireEventRanges(const dynamic_array<AnimationClipEventRange>& ranges)
{
    if (!m_FireEvents || ranges.empty())
        return;
    m_EvaluationFlags |= kEvaluationFiringEvents;
    for (const AnimationClipEventRange& range : ranges)
    {
        // A script may have changed the controller or avatar (destruction is deferred while the events fire).
        if (!m_AvatarData->ready)
            break;
        // The state info fields of the range are laid out as the managed state info.
        static_assert(offsetof(AnimationClipEventRange, stateLoop) - offsetof(AnimationClipEventRange, stateNameHash) +
                          sizeof(int32_t) ==
                      kAnimationEventStateInfoSize);
        const bool clipExists = FindObjectInInstanceIDMap(range.clipInstanceID) == range.clip;
        const AnimationEventClipInfo clipInfo{clipExists ? range.clipInstanceID : 0, range.weight};
        AnimationEventSender sender;
        sender.stateInfo = &range.stateNameHash;
        sender.clipInfo = &clipInfo;
        ClipEventRecord record;
        record.clip = range.clip;
        record.time = range.currentTime;
        record.previousTime = range.previousTime;
        record.direction = range.effectiveSpeed;
        record.fireEventsAtLoopEnd = range.includeEnd != 0;
        ScriptAnimationEventReceiver receiver(*this, sender);
        FireAnimationEvents(record, receiver);
    }
    m_EvaluationFlags &= ~kEvaluationFiringEvents;
}

void Animator::ApplyRootMotion()
{
    AnimatorAvatarData& data = *m_AvatarData;
    GameObject* gameObject = GetGameObjectPtr();
    if (data.controllerBindings == nullptr || data.pose == nullptr || gameObject == nullptr)
        return;
    m_EvaluationFlags |= kEvaluationApplyingRootMotion;
    // A script that receives "OnAnimatorMove" moves the object itself.
    bool handled = false;
    if (gameObject->WillHandleMessage(kOnAnimatorMove))
    {
        MessageData none;
        gameObject->SendMessageToComponents(kOnAnimatorMove, none);
        handled = true;
    }
    {
        // A state behaviour that receives "OnStateMove" moves the object itself too.
        DisallowedCallsScope restrictions(kCallbackRestrictImmediateDestruction);
        handled = SendStateMachineMessages(kinora::kStateMove) || handled;
    }
    // The script may have changed the Animator's controller or avatar.
    const bool bound = data.ready && data.controllerBindings != nullptr && data.pose != nullptr;
    if (bound && !handled)
    {
        // A human's motion is offered like any other, so that a physics body can take it over.
        const bool human = m_Context->isHuman != 0 && data.human.memory != nullptr;
        if (m_ApplyRootMotion && (m_Context->hasRootMotion != 0 || human))
            ApplyBuiltinRootMotion();
        Transform* transform = AnimatorPassTransformOf(*this);
        if (transform != nullptr && HasRootTransformBindings(*data.controllerBindings, false))
            WriteRootTransformValues(*data.controllerBindings, *data.pose->m_Values, *transform, m_ApplyRootMotion,
                                     GetWriteChangeSystems());
    }
    m_EvaluationFlags &= ~kEvaluationApplyingRootMotion;
}

void Animator::ApplyBuiltinRootMotion()
{
    AnimatorAvatarData& data = *m_AvatarData;
    const AnimatorRootMotion& motion = data.rootMotion;
    // The root the motion leads to: the frame's root advanced by the motion's delta.
    const kinora::float4 rotation = kinora::QuatMul(data.avatarX.q, motion.deltaRotation);
    const float length = kinora::Dot(rotation, rotation);
    const kinora::float4 target = length > 1e-30f ? rotation * (1.0f / std::sqrt(length)) : kinora::QuaternionIdentity();
    RootMotionRecord record;
    record.deltaPosition = Vector3f(motion.deltaPosition.x, motion.deltaPosition.y, motion.deltaPosition.z);
    record.targetRotation = Quaternionf(target.x, target.y, target.z, target.w);
    record.gravityWeight = data.pose->m_RootMotion != nullptr ? data.pose->m_RootMotion->m_GravityWeight : 0.0f;
    MessageData message(TypeOf<NonObjectType::RootMotionData>(), &record);
    GetGameObject().SendMessageToComponents(kOnAnimatorMoveBuiltin, message);
    // A receiver that moved the object (a physics body) has handled it; no motion moves nothing.
    if (record.handled)
        return;
    const kinora::float4& v = motion.velocity;
    const kinora::float4& w = motion.angularVelocity;
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && w.x == 0.0f && w.y == 0.0f && w.z == 0.0f)
        return;
    if (Transform* transform = AnimatorPassTransformOf(*this))
    {
        const Vector3f position(data.avatarX.t.x + record.deltaPosition.x, data.avatarX.t.y + record.deltaPosition.y,
                                data.avatarX.t.z + record.deltaPosition.z);
        transform->SetPositionAndRotation(position, record.targetRotation);
    }
}

void Animator::EvaluateJob(const AnimatorPassOutput* outputs, size_t count, float /*deltaTime*/)
{
    AnimatorAvatarData& data = *m_AvatarData;
    if (!data.ready || data.controllerBindings == nullptr || data.pose == nullptr)
        return;
    EvaluateOutputs(outputs, count, true);
}

void Animator::WriteSkeleton(uint64_t extraSystems)
{
    AnimatorAvatarData& data = *m_AvatarData;
    if (!data.writePending)
        return;
    data.writePending = false;
    const ControllerBindings* bindings = data.controllerBindings;
    if (bindings == nullptr || data.pose == nullptr)
        return;
    const kinora::ValueArray& values = *data.pose->m_Values;
    const kinora::SkeletonPose* humanPose = data.human.result != nullptr ? data.human.result->m_LocalPose : nullptr;
    if (m_HasTransformHierarchy)
    {
        // The solved human skeleton below the avatar root, then the generic curves.
        if (humanPose != nullptr && data.skeletonBindings != nullptr)
            WriteSkeletonPoseToTransforms(*data.skeletonBindings, *humanPose, 1, extraSystems);
        const Transform* excluded = m_ApplyRootMotion ? AnimatorPassTransformOf(*this) : nullptr;
        WriteTransformCurveValues(*bindings, values, excluded, extraSystems);
        return;
    }
    // Optimized hierarchy: the local pose from the values and the default pose, the root node at the avatar root,
    // each exposed Transform takes its node's pose relative to the root.
    const kinora::AvatarConstant* avatar = data.avatarConstant;
    const kinora::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const kinora::SkeletonPose* defaults = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    if (skeleton == nullptr || defaults == nullptr || data.localPose == nullptr || bindings->values->nodeIndices == nullptr)
        return;
    kinora::SkeletonPose& local = *data.localPose;
    const int32_t* reverse = avatar->m_HumanSkeletonReverseIndexArray.Get();
    kinora::PoseFromValues(*skeleton, *defaults, values, bindings->values->nodeIndices, local, reverse, 0);
    kinora::xform* x = local.m_X.Get();
    // The human bones come from the solved human skeleton (its nodes below the root are relative to their parents).
    for (uint32_t node = 1; humanPose != nullptr && reverse != nullptr && node < local.m_Count && node < humanPose->m_Count;
         ++node)
        if (reverse[node] != -1)
            x[node] = humanPose->m_X.Get()[node];
    if (local.m_Count > 0)
        x[0] = kinora::XformIdentity();
    if (data.globalPose == nullptr)
        return;
    kinora::SkeletonPose* global = data.globalPose;
    AnimatorComposeGlobalPose(*skeleton, local, *global);
    const kinora::xform* g = global->m_X.Get();
    const SkeletonTransformBindings* exposed = data.skeletonBindings;
    for (uint32_t i = 0; exposed != nullptr && i < exposed->exposedCount; ++i)
    {
        const ExposedTransform& item = exposed->exposed[i];
        if (item.transform == nullptr || item.drivingNode < 0 || static_cast<uint32_t>(item.drivingNode) >= global->m_Count)
            continue;
        const kinora::xform& node = g[item.drivingNode];
        const TransformAccess access = item.transform->GetTransformAccessUnsynced();
        access.hierarchy->SetLocalPosition(access.nodeIndex, Vector3f(node.t.x, node.t.y, node.t.z), extraSystems, 0);
        access.hierarchy->SetLocalRotation(access.nodeIndex, Quaternionf(node.q.x, node.q.y, node.q.z, node.q.w), extraSystems);
        if (i < bindings->exposedScaleCount && bindings->exposedScale[i] != 0)
            access.hierarchy->SetLocalScale(access.nodeIndex, Vector3f(node.s.x, node.s.y, node.s.z), extraSystems);
    }
    data.skeletonPoseOutputReady = true;
}

void Animator::FinishFrame(float deltaTime)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    AnimatorAvatarData& data = *m_AvatarData;
    m_EvaluationFlags |= kEvaluationWriting;
    if (const ControllerBindings* bindings = data.controllerBindings; bindings != nullptr && data.pose != nullptr)
    {
        WriteFloatCurveValues(*bindings, *data.pose->m_Values);
        WriteObjectReferenceCurveValues(*bindings, *data.pose->m_Values);
        WriteIntCurveValues(*bindings, *data.pose->m_Values);
    }
    if (data.ready)
    {
        m_BoundObjects->WriteSceneProperties();
        if (Transform* transform = AnimatorPassTransformOf(*this))
            transform->QueueChanges();
    }
    m_EvaluationFlags &= ~kEvaluationWriting;
    if (deltaTime != 0.0f)
    {
        data.firstEval = false;
        if (data.human.memory != nullptr)
            data.human.memory->m_FirstEval = false;
    }
}

bool Animator::GetGlobalSkeletonPose(int32_t node, RuntimeBaseAllocator& temporary, kinora::AffinePose*& outPose,
                                     kinora::float4& outNodeRotation)
{
    outPose = nullptr;
    AnimatorAvatarData& data = *m_AvatarData;
    const kinora::AvatarConstant* avatar = data.avatarConstant;
    const kinora::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (!data.ready || skeleton == nullptr || skeleton->m_NodeCount == 0)
        return false;
    const kinora::SkeletonPose* global = data.skeletonPoseOutputReady ? data.globalPose : nullptr;
    kinora::SkeletonPose* built = nullptr;
    if (global == nullptr)
    {
        // Not evaluated yet: the avatar's default pose under the Animator's current root.
        const kinora::SkeletonPose* defaults = avatar->m_AvatarSkeletonPose.Get();
        kinora::SkeletonPose* local = kinora::AllocSkeletonPose(*skeleton, temporary);
        built = kinora::AllocSkeletonPose(*skeleton, temporary);
        if (local != nullptr && built != nullptr && defaults != nullptr)
        {
            kinora::CopySkeletonPosePrefix(*defaults, *local);
            local->m_X.Get()[0] = data.avatarX;
            AnimatorComposeGlobalPose(*skeleton, *local, *built);
            global = built;
        }
        kinora::FreeSkeletonPose(local, temporary);
    }
    if (global != nullptr && node >= 0 && static_cast<uint32_t>(node) < global->m_Count)
    {
        outNodeRotation = global->m_X.Get()[node].q;
        outPose = kinora::AllocAffinePose(*skeleton, temporary);
        if (outPose != nullptr)
            kinora::SkeletonPoseToAffine(*global, *outPose);
    }
    kinora::FreeSkeletonPose(built, temporary);
    return outPose != nullptr;
}

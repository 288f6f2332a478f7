// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachinePlayables.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/ControllerWorkspace.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"
#include "Runtime/Director/Core/PlayableFrameData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Every playable of the subtree is made through this helper, so all of them carry the flag that
// marks them as internal to the controller.
template <typename T> T* ControllerCreatePlayable(PlayableGraph& graph, const PlayableExtensionKind* kind)
{
    T* playable = CreateAnimationPlayable<T>(graph, kind);
    playable->m_CreatorFlags = kControllerInternalPlayableCreatorFlags;
    return playable;
}

// The controller whose state machines and behaviours a controller asset runs: itself, or an override's base.
AnimatorController* ControllerBehaviourSource(RuntimeAnimatorController* controller)
{
    // An override whose base is null or is not an AnimatorController yields null, as does a null
    // controller. Callers have to check for that.
    if (auto* overriding = dynamic_cast<AnimatorOverrideController*>(controller))
        return dynamic_cast<AnimatorController*>(overriding->GetController());
    return dynamic_cast<AnimatorController*>(controller);
}

// Copies made for one playable are its own; a behaviour shared between Animators (or an entry that is no script
// object with a class) is the controller's.
bool ControllerOwnsBehaviourCopy(const ScriptBehaviour* behaviour)
{
    // Null gives false, so DestroyStateMachineBehaviours can pass the result of a failed lookup
    // straight in.
    return behaviour != nullptr && behaviour->GetClass() != nullptr && behaviour->GetCache() != nullptr &&
           !behaviour->GetCache()->IsSharedBetweenAnimators();
}

// Hide flags of a behaviour copy: not saved, not shown, not unloaded with unused assets.
constexpr uint32_t kControllerBehaviourCopyHideFlags = 61;
} // namespace

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    ReleaseMemory();
}

Object* AnimatorControllerPlayable::GetAnimationAsset() const
{
    return m_Controller;
}

void AnimatorControllerPlayable::AllocatePlayableMemory(const AnimatorEvaluationContext& context)
{
    // Set ahead of the early return, so the dispatcher gets the current Animator even when the
    // memory is already allocated.
    m_Dispatcher.animator = context.animator;
    if (m_MemoryAllocated || m_Controller == nullptr || !IsValid())
        return;
    AllocateParameterCurves(context);
    if (m_LayerMixer != nullptr)
    {
        // Layer i of the controller is input i of the layer mixer, an order BuildSubtree sets up
        // by connecting the layers in sequence.
        for (uint32_t layer = 0; layer < m_Constant->m_LayerCount; ++layer)
        {
            const kinora::LayerConstant& layerConstant = *m_Constant->m_LayerArray[layer];
            m_LayerMixer->SetLayerMasks(static_cast<int>(layer), layerConstant.m_BodyMask, layerConstant.m_SkeletonMask.Get());
        }
    }
    AnimationPlayable::AllocatePlayableMemory(context);
}

void AnimatorControllerPlayable::DeallocatePlayableMemory()
{
    FreeParameterCurves();
    AnimationPlayable::DeallocatePlayableMemory();
}

// Finds out which parameters are driven by animation curves. m_ParameterCurveMap has one entry per
// parameter, holding the index of its float curve or -1. With three parameters and curve 5 driving
// the second, it reads -1, 5, -1. An empty map means that nothing is driven, and both evaluation
// passes and FindParameter rely on that.
void AnimatorControllerPlayable::AllocateParameterCurves(const AnimatorEvaluationContext& context)
{
    FreeParameterCurves();
    const auto* set = static_cast<const AnimationSetBindings*>(context.evaluationSet);
    const kinora::ValueArrayConstant* parameters = m_Constant->m_Values.Get();
    if (set == nullptr || parameters == nullptr || context.valueConstant == nullptr || context.defaultValues == nullptr)
        return;
    // A float curve on the Animator itself (empty path, no muscle or other custom binding) drives the parameter of
    // its attribute's name; the first such curve wins.
    bool driven = false;
    m_ParameterCurveMap.resize_initialized(parameters->m_Count, -1);
    for (uint64_t i = 0; i < set->floatCurveCount; ++i)
    {
        const GenericBinding& binding = set->floatCurves[i];
        // In a binding a path of 0 stands for the Animator's own object, so curves on child
        // objects never drive a parameter.
        if (binding.path != 0 || binding.typeID != kAnimatorClassID || binding.customType != 0)
            continue;
        const int32_t parameter = kinora::LookupValueId(parameters, binding.attribute);
        if (parameter >= 0 && m_ParameterCurveMap[parameter] == -1)
        {
            m_ParameterCurveMap[parameter] = static_cast<int32_t>(i);
            driven = true;
        }
    }
    m_ParameterCurveValues = driven ? kinora::AllocValueArray(context.valueConstant, m_Allocator) : nullptr;
    m_ParameterCurveMask = driven ? kinora::AllocValueMask(context.valueConstant, m_Allocator) : nullptr;
    // Reached both when no curve drives a parameter and when an allocation failed. Freeing also
    // empties the map, so the rest of the class sees either a complete set of map, values and mask
    // or none of them.
    if (m_ParameterCurveValues == nullptr || m_ParameterCurveMask == nullptr)
    {
        FreeParameterCurves();
        return;
    }
    kinora::CopyAllValues(*context.defaultValues, *m_ParameterCurveValues);
    for (uint32_t p = 0; p < parameters->m_Count; ++p)
    {
        const kinora::ValueConstant& parameter = parameters->m_ValueArray[p];
        const int32_t slot = m_ParameterCurveMap[p];
        // Two numberings meet here: slot counts the float curves of the animation set, while
        // m_Index counts the floats among the controller's parameters. A parameter with m_Index 0
        // driven by curve 5 copies its current float 0 into slot 5.
        if (slot >= 0 && parameter.m_Type == kinora::kKindFloat &&
            static_cast<uint32_t>(slot) < m_ParameterCurveValues->m_FloatCount)
            m_ParameterCurveValues->m_FloatValues[slot] = m_Memory->m_Values->m_FloatValues[parameter.m_Index];
    }
}

// Clears the pointers as well as the memory, since AllocateParameterCurves,
// DeallocatePlayableMemory and ReleaseMemory all call this, often one after another.
void AnimatorControllerPlayable::FreeParameterCurves()
{
    m_ParameterCurveMap.clear();
    kinora::FreeValueArray(m_ParameterCurveValues, m_Allocator);
    kinora::FreeValueMask(m_ParameterCurveMask, m_Allocator);
    m_ParameterCurveValues = nullptr;
    m_ParameterCurveMask = nullptr;
}

// Builds the pass state handed to the subtree: the caller's mask, or everything when there is
// none, with the driven slots forced on or off. The root motion pass asks for them and the
// animation pass leaves them out, so the driven floats are evaluated in the first pass only. The
// returned state points at the member mask, so the next call overwrites what an earlier result
// refers to.
AnimationPassState AnimatorControllerPlayable::ParameterCurvePassState(const AnimationPassState& state, bool needed)
{
    kinora::ValueMask& mask = *m_ParameterCurveMask;
    if (state.neededMask != nullptr)
        kinora::CopyMaskBits(*state.neededMask, mask);
    else
        kinora::FillMask(mask, true);
    for (int32_t slot : m_ParameterCurveMap)
        if (slot >= 0 && static_cast<uint32_t>(slot) < mask.m_FloatCount)
            mask.m_FloatValues[slot] = needed ? 1 : 0;
    AnimationPassState forwarded = state;
    forwarded.neededMask = &mask;
    forwarded.evaluateGenericValues = true;
    forwarded.baseValues = m_ParameterCurveValues;
    return forwarded;
}

void AnimatorControllerPlayable::ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                                   AnimationPoseTarget& target)
{
    // Without driven parameters, or without a value buffer to evaluate into, the plain pass runs.
    // The match target still has to be checked afterwards, as on the main path.
    if (m_ParameterCurveMap.empty() || !IsValid() || target.buffer == nullptr || target.buffer->m_Values == nullptr)
    {
        AnimationPlayable::ProcessRootMotion(context, state, target);
        EndFinishedMatchTarget(state);
        return;
    }
    // The driven floats start from the parameters' defaults, the curves evaluate over them, and the parameters
    // take the result.
    const kinora::ValueArrayConstant& parameters = *m_Constant->m_Values;
    const kinora::ValueArray& defaults = *m_Constant->m_DefaultValues;
    kinora::ValueArray& values = *target.buffer->m_Values;
    // Visits the driven float parameters, passing the parameter's own index and a reference to its
    // slot in the target buffer. Used once before the pass to seed the slots and once after it to
    // read them back; sharing the filter guarantees that both loops touch the same slots.
    auto forEachDrivenFloat = [&](auto&& visit)
    {
        for (uint32_t p = 0; p < parameters.m_Count && p < m_ParameterCurveMap.size(); ++p)
        {
            const kinora::ValueConstant& parameter = parameters.m_ValueArray[p];
            const int32_t slot = m_ParameterCurveMap[p];
            if (slot >= 0 && parameter.m_Type == kinora::kKindFloat && static_cast<uint32_t>(slot) < values.m_FloatCount)
                visit(parameter.m_Index, values.m_FloatValues[slot]);
        }
    };
    forEachDrivenFloat([&](uint32_t index, float& value) { value = defaults.m_FloatValues[index]; });
    AnimationPlayable::ProcessRootMotion(context, ParameterCurvePassState(state, true), target);
    EndFinishedMatchTarget(state);
    // From here on the state machines see the curve's result as the parameter's value, because
    // their params point at these same m_Memory values.
    forEachDrivenFloat([&](uint32_t index, float& value) { m_Memory->m_Values->m_FloatValues[index] = value; });
}

// Only state machine 0 is consulted, hence the test for a count of zero before indexing it. Must
// run after the parameter pass, on both paths of ProcessRootMotion.
void AnimatorControllerPlayable::EndFinishedMatchTarget(const AnimationPassState& state)
{
    // The first state machine left the state the match target was asked in: no goal from the next frame on.
    if (!IsValid() || state.avatarInput == nullptr || m_Memory->m_StateMachineCount == 0)
        return;
    if (m_Memory->m_StateMachineMemory.Get()[0]->m_EndMatchTarget)
        state.avatarInput->targetGoal = -1;
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                                  AnimationPoseTarget& target)
{
    if (m_ParameterCurveMap.empty() || !IsValid())
    {
        AnimationPlayable::ProcessAnimation(context, state, target);
        return;
    }
    // The driven slots are masked out here since ProcessRootMotion has already evaluated them and
    // stored the results in the parameters.
    AnimationPlayable::ProcessAnimation(context, ParameterCurvePassState(state, false), target);
}

// Returns null for a null controller and for any type other than the two tested. BindController
// takes that null as an invalid controller. The pointer belongs to the controller asset and is
// never freed by the playable.
const kinora::ControllerConstant* GetRuntimeControllerConstant(RuntimeAnimatorController* controller)
{
    if (auto* plain = dynamic_cast<AnimatorController*>(controller))
        return plain->GetControllerConstant();
    if (auto* overriding = dynamic_cast<AnimatorOverrideController*>(controller))
        return overriding->GetControllerConstant();
    return nullptr;
}

bool IsRuntimeControllerMultiThreaded(RuntimeAnimatorController* controller)
{
    if (auto* plain = dynamic_cast<AnimatorController*>(controller))
        return plain->IsMultiThreadedStateMachine();
    if (auto* overriding = dynamic_cast<AnimatorOverrideController*>(controller))
        return overriding->IsMultiThreadedStateMachine();
    return false;
}

const AnimationSetBindings* GetRuntimeControllerClipBindingSet(RuntimeAnimatorController* controller)
{
    if (auto* plain = dynamic_cast<AnimatorController*>(controller))
        return plain->GetClipBindingSet();
    if (auto* overriding = dynamic_cast<AnimatorOverrideController*>(controller))
        return overriding->GetClipBindingSet();
    return nullptr;
}

// Missing clips are added as null and not skipped. The position in the list is the clip's index,
// so leaving one out would shift all the later ones.
void CollectRuntimeControllerClips(RuntimeAnimatorController& controller, dynamic_array<AnimationClip*>& clips)
{
    if (auto* plain = dynamic_cast<AnimatorController*>(&controller))
    {
        for (const PPtr<AnimationClip>& reference : plain->GetAnimationClips())
            clips.push_back(reference);
    }
    else if (auto* overriding = dynamic_cast<AnimatorOverrideController*>(&controller))
    {
        for (InstanceID id : overriding->GetAnimationClips())
            clips.push_back(dynamic_cast<AnimationClip*>(FindObjectInInstanceIDMap(id)));
    }
}

// Tears everything down, then builds it up in dependency order: BindController provides the
// constant and memory that BuildSubtree needs, and the behaviours come last. A null controller
// passes through the same steps and ends up with no subtree. Setting the same pointer again does
// nothing; Rebuild is the call that renews the runtime for an unchanged controller.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    // The earlier controller's records and subtree go first: nothing may outlive the controller they describe.
    DestroyStateMachineBehaviours();
    DestroySubtree();
    ReleaseMemory();
    m_Controller = controller;
    BindController();
    BuildSubtree();
    CreateStateMachineBehaviours();
    SetDirty();
    const bool threadSafe = IsRuntimeControllerMultiThreaded(controller);
    // The graph is asked for an update only when the answer changes, so swapping one controller
    // for another of the same threading kind costs nothing here.
    if (threadSafe != m_ThreadSafe)
    {
        m_ThreadSafe = threadSafe;
        if (m_Graph != nullptr)
            m_Graph->RequestThreadSafetyUpdate();
    }
}

// Same teardown and build-up as SetController, with m_Controller kept. All parameter values and
// state positions start afresh, because the controller memory is freed and allocated again.
void AnimatorControllerPlayable::Rebuild()
{
    DestroyStateMachineBehaviours();
    DestroySubtree();
    ReleaseMemory();
    BindController();
    BuildSubtree();
    CreateStateMachineBehaviours();
}

// Either binds completely or leaves nothing: a failed allocation goes through ReleaseMemory, which
// also clears m_Constant, so BuildSubtree then returns early. The clip lists are appended to, so
// callers must have called ReleaseMemory beforehand.
void AnimatorControllerPlayable::BindController()
{
    if (m_Controller == nullptr)
        return;
    m_Constant = GetRuntimeControllerConstant(m_Controller);
    if (m_Constant == nullptr)
    {
        KORVA_WARNING_OBJECT(m_Controller->GetInstanceID(),
                             "The Animator Controller (%s) you have used is not valid. Animations will not play",
                             m_Controller->GetName());
        return;
    }
    m_FrameParams = kinora::AllocControllerFrameParams(*m_Constant, m_Allocator);
    m_Memory = kinora::AllocControllerMemory(*m_Constant, m_Allocator);
    m_Scratch = kinora::AllocControllerScratch(*m_Constant, m_Allocator);
    if (m_FrameParams == nullptr || m_Memory == nullptr || m_Scratch == nullptr)
    {
        KORVA_ERROR_OBJECT(m_Controller->GetInstanceID(), "No memory for the runtime of Animator Controller %s",
                           m_Controller->GetName());
        ReleaseMemory();
        return;
    }
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    CollectRuntimeControllerClips(*m_Controller, clips);
    for (AnimationClip* clip : clips)
    {
        const kinora::ClipMuscleConstant* constant = clip != nullptr ? clip->GetUsableMuscleClip() : nullptr;
        m_Clips.push_back(clip);
        // Both lists grow together, with a length of 0 for a missing or unusable clip, so one
        // index fits both. A clip running from 0.5 to 2.0 gets the length 1.5.
        m_ClipLengths.push_back(constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f);
    }
}

void AnimatorControllerPlayable::ReleaseMemory()
{
    FreeParameterCurves();
    kinora::FreeControllerFrameParams(m_FrameParams, m_Allocator);
    kinora::FreeControllerMemory(m_Memory, m_Allocator);
    kinora::FreeControllerScratch(m_Scratch, m_Allocator);
    m_FrameParams = nullptr;
    m_Memory = nullptr;
    m_Scratch = nullptr;
    // The constant is borrowed from the controller asset, so only the pointer is dropped.
    m_Constant = nullptr;
    m_Clips.clear();
    m_ClipLengths.clear();
}

// Removing the layer mixer's subgraph takes the layers' mixers, blend trees and poses with it.
// m_Mixers holds plain pointers to those mixers and must be emptied at the same time.
void AnimatorControllerPlayable::DestroySubtree()
{
    if (m_LayerMixer != nullptr && m_Graph != nullptr)
        m_Graph->DestroySubgraph(m_LayerMixer->GetHandle());
    m_LayerMixer = nullptr;
    m_Mixers.clear();
    m_MixerStart.clear();
}

void AnimatorControllerPlayable::Destroy()
{
    DestroySubtree();
    DestroyStateMachineBehaviours();
    ReleaseMemory();
    AnimationPlayable::Destroy();
}

// Gathers the input of one state machine step. The motion table, the values and the timing weights
// point into this playable's own storage, and the timing buffer is shared by all state machines.
// The result is therefore valid for one step only and has to be made anew for the next.
kinora::StateMachineParams AnimatorControllerPlayable::MakeStateMachineParams(uint32_t stateMachine, float deltaTime)
{
    kinora::StateMachineParams params;
    params.m_DeltaTime = deltaTime;
    params.m_MotionTable = {m_ClipLengths.data(), static_cast<uint32_t>(m_ClipLengths.size())};
    params.m_PlaybackSpeed = m_FrameParams->m_PlaybackSpeed;
    params.m_Values = m_Memory->m_Values.Get();
    params.m_FirstEval = m_Memory->m_FirstEval;
    params.m_MessageSink = this;
    // Timing weights per synchronized layer: the owning layer fully, a synchronized layer by its weight when it
    // affects timing.
    float* timing = m_Scratch->m_TimingWeights;
    const kinora::StateMachineConstant& constant = *m_Constant->m_StateMachineArray[stateMachine];
    // The buffer still holds the weights of the state machine handled before, so the entries this
    // one uses are zeroed first.
    if (timing != nullptr)
        std::fill_n(timing, constant.m_SynchronizedLayerCount, 0.0f);
    for (uint32_t layer = 0; layer < m_Constant->m_LayerCount; ++layer)
    {
        const kinora::LayerConstant& layerConstant = *m_Constant->m_LayerArray[layer];
        if (layerConstant.m_StateMachineIndex != stateMachine)
            continue;
        const uint32_t sync = layerConstant.m_StateMachineSynchronizedLayerIndex;
        // Index 0 marks the layer that owns the state machine. Its number and its request are the
        // ones passed on; layers synchronized to it contribute only a timing weight.
        if (sync == 0)
        {
            params.m_LayerIndex = static_cast<int32_t>(layer);
            params.m_Request = m_FrameParams->m_LayerRequests != nullptr ? &m_FrameParams->m_LayerRequests[layer] : nullptr;
        }
        // For example, with an owning layer and two synchronized layers of weight 0.4, of which
        // only the first affects timing, the array becomes 1.0, 0.4, 0.0.
        if (timing != nullptr && sync < constant.m_SynchronizedLayerCount)
            timing[sync] = sync == 0 ? 1.0f : (layerConstant.m_SyncedLayerAffectsTiming ? m_Memory->m_LayerWeights[layer] : 0.0f);
    }
    params.m_TimingWeights = timing;
    return params;
}

// Links the scratch and result records to the data they need before a step. All state machines get
// the same trigger flags, which is why a single reset after the loop in UpdateStateMachines covers
// them all.
kinora::StateMachineMemory& AnimatorControllerPlayable::PrepareStateMachine(uint32_t stateMachine)
{
    kinora::StateMachineScratch& scratch = *m_Scratch->m_StateMachineScratch[stateMachine];
    scratch.m_ValuesConstant = m_Constant->m_Values.Get();
    scratch.m_TriggerFlags = m_Scratch->m_TriggerFlags;
    scratch.m_TriggerFlagCount = m_Scratch->m_TriggerFlagCount;
    // m_Mixers is one flat array, cut into a run for each state machine. With 2 and 3 synchronized
    // layers the runs start at 0 and 2, so the second machine gets a pointer to element 2.
    m_Scratch->m_StateMachineResults[stateMachine]->m_LayerPlayables =
        stateMachine < m_MixerStart.size() ? m_Mixers.data() + m_MixerStart[stateMachine] : nullptr;
    return *m_Memory->m_StateMachineMemory[stateMachine];
}

// Builds the playables below this one. The layer mixer has one state mixer per layer, and each
// state mixer has two blend trees and a pose. Each tree has its clip inputs followed by a pose of
// its own. Afterwards every state machine is primed, so that the subtree has a state to show
// before the first frame.
void AnimatorControllerPlayable::BuildSubtree()
{
    DestroySubtree();
    if (m_Constant == nullptr || m_Memory == nullptr || m_Graph == nullptr)
        return;
    PlayableGraph& graph = *m_Graph;
    m_LayerMixer = ControllerCreatePlayable<AnimationLayerMixerPlayable>(graph, m_ExtensionKind);
    // An input that already exists is used again; -1 adds a new one. PrepareFrame expects the
    // subtree at input 0.
    ConnectAnimationPlayables(m_LayerMixer, this, 0, GetInputCount() > 0 ? 0 : -1);

    uint32_t mixerCount = 0;
    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount; ++i)
    {
        m_MixerStart.push_back(mixerCount);
        mixerCount += m_Constant->m_StateMachineArray[i]->m_SynchronizedLayerCount;
    }
    // Every slot starts as null, and a slot stays null if no layer refers to it.
    m_Mixers.resize_initialized(mixerCount, nullptr);

    for (uint32_t layer = 0; layer < m_Constant->m_LayerCount; ++layer)
    {
        const kinora::LayerConstant& layerConstant = *m_Constant->m_LayerArray[layer];
        const uint32_t stateMachine = layerConstant.m_StateMachineIndex;
        auto* mixer = ControllerCreatePlayable<AnimationStateMachineMixerPlayable>(graph, m_ExtensionKind);
        ConnectAnimationPlayables(mixer, m_LayerMixer, 0, -1);
        m_LayerMixer->SetInputWeight(static_cast<int>(layer), layer == 0 ? 1.0f : m_Memory->m_LayerWeights[layer]);
        // The capacity sizes the tree once, so that a state change needs no new clip inputs.
        const uint32_t leafCapacity =
            stateMachine < m_Scratch->m_StateMachineCount ? m_Scratch->m_StateMachineScratch[stateMachine]->m_LeafCapacity : 0;
        for (int side = 0; side < 2; ++side)
        {
            auto* tree = ControllerCreatePlayable<AnimationBlendTreePlayable>(graph, m_ExtensionKind);
            ConnectAnimationPlayables(tree, mixer, 0, -1);
            tree->AddClipInputs(graph, static_cast<int>(leafCapacity));
            tree->SetClipList(m_Clips.data(), static_cast<uint32_t>(m_Clips.size()));
            ConnectAnimationPlayables(ControllerCreatePlayable<AnimationPosePlayable>(graph, m_ExtensionKind), tree, 0, -1);
            // The pose was connected last, so it is the last input: with a capacity of 4 the clips
            // take 0 to 3 and the pose takes 4. CollectAnimationEvents depends on this when it
            // stops one short of the input count.
            tree->SetInputWeight(tree->GetInputCount() - 1, 0.0f);
        }
        ConnectAnimationPlayables(ControllerCreatePlayable<AnimationPosePlayable>(graph, m_ExtensionKind), mixer, 0, -1);
        // The two trees occupy inputs 0 and 1, which leaves 2 for the pose. At the start the first
        // tree has the full weight, and the second tree and the pose have none.
        mixer->SetPoseInputIndex(2);
        mixer->SetInputWeights(1.0f, 0.0f);
        mixer->SetInputWeight(2, 0.0f);
        if (stateMachine < m_MixerStart.size() && layerConstant.m_StateMachineSynchronizedLayerIndex <
                                                      m_Constant->m_StateMachineArray[stateMachine]->m_SynchronizedLayerCount)
            m_Mixers[m_MixerStart[stateMachine] + layerConstant.m_StateMachineSynchronizedLayerIndex] = mixer;
    }

    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount; ++i)
    {
        // Cleared for each machine, and ResetConsumedTriggers is not called here, so flags raised
        // while priming reset no parameter.
        kinora::ClearTriggerFlags(*m_Scratch);
        kinora::StateMachineMemory& memory = PrepareStateMachine(i);
        // A time step of 0 primes the machine without moving time on. SetController and Rebuild
        // have removed the behaviours by now, so HasHandlers answers false during this step.
        const kinora::StateMachineParams params = MakeStateMachineParams(i, 0.0f);
        kinora::PrimeStateMachine(*m_Constant->m_StateMachineArray[i], params, *m_Scratch->m_StateMachineResults[i], memory,
                                  *m_Scratch->m_StateMachineScratch[i]);
    }
    // Has to follow the priming, since it reads the automatic weights kept in the state machine
    // memory. It replaces the provisional input weights set while connecting the layers.
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    if (m_LayerMixer == nullptr || m_Constant == nullptr || m_Memory == nullptr)
        return;
    for (uint32_t layer = 0; layer < m_Constant->m_LayerCount; ++layer)
    {
        const kinora::LayerConstant& layerConstant = *m_Constant->m_LayerArray[layer];
        const int index = static_cast<int>(layer);
        // The base layer has full weight whatever the layer weight array holds for it.
        if (layer == 0)
        {
            m_LayerMixer->SetInputWeight(0, 1.0f);
            m_LayerMixer->SetLayerWeight(0, 1.0f);
        }
        else
        {
            const kinora::StateMachineMemory& memory = *m_Memory->m_StateMachineMemory[layerConstant.m_StateMachineIndex];
            const uint32_t sync = layerConstant.m_StateMachineSynchronizedLayerIndex;
            const float autoWeight =
                sync < memory.m_SynchronizedLayerCount ? memory.m_SynchronizedLayerAutoWeightArray[sync] : 0.0f;
            // The mixer gets two numbers: the input weight includes the state machine's automatic
            // weight, the layer weight does not. A layer weight of 0.5 and an automatic weight of
            // 0.8 give an input weight of 0.4 and a layer weight of 0.5.
            m_LayerMixer->SetInputWeight(index, m_Memory->m_LayerWeights[layer] * autoWeight);
            m_LayerMixer->SetLayerWeight(index, m_Memory->m_LayerWeights[layer]);
        }
        m_LayerMixer->SetLayerAdditive(index, layerConstant.m_LayerBlendingMode == 1);
    }
}

// Steps every state machine by the same time, then resets the triggers and passes on the layer
// weights. The pending capture flag is worked out afresh each time, so one left from an earlier
// update does not persist.
void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    m_PoseCapturePending = false;
    if (!IsValid())
        return;
    kinora::ClearTriggerFlags(*m_Scratch);
    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount; ++i)
    {
        kinora::StateMachineMemory& memory = PrepareStateMachine(i);
        const kinora::StateMachineParams params = MakeStateMachineParams(i, deltaTime);
        kinora::StateMachineResult& result = *m_Scratch->m_StateMachineResults[i];
        kinora::UpdateStateMachine(*m_Constant->m_StateMachineArray[i], params, result, memory,
                                   *m_Scratch->m_StateMachineScratch[i]);
        m_PoseCapturePending = m_PoseCapturePending || memory.m_InInterruptedTransition || result.m_FallbackActive;
        if (!IsAlive())
            return;
    }
    // Triggers are reset only after the loop. Resetting them after each machine would take a
    // trigger away from the machines that follow.
    kinora::ResetConsumedTriggers(*m_Scratch, *m_Memory->m_Values);
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableTraversalContext& context)
{
    if (!IsValid() || GetInputCount() == 0 || GetInput(0).m_Source == nullptr)
        return;
    // In playback the state machines are not stepped, but the flags below are still passed up to
    // the root.
    if (!m_Memory->m_InPlayback)
    {
        const float deltaTime = static_cast<float>(context.m_FrameData->m_DeltaTime);
        // m_FirstEval moves from 0 to 1 on the first frame with a nonzero time step, and
        // EndFirstEvaluation moves it on to 2. It is set before the update because
        // MakeStateMachineParams copies it.
        if (deltaTime != 0.0f && m_Memory->m_FirstEval == 0)
            m_Memory->m_FirstEval = 1;
        UpdateStateMachines(deltaTime);
    }
    if (AnimationPlayable* root = FindAnimationRoot(kAnimationPlayableTypeId))
    {
        // The root is told of anything that needs its attention: memory to allocate or renew below
        // it, or a pose to capture. The flags are only ever raised here, so a request from another
        // playable under the same root is kept.
        if (m_MemoryDirty || !m_MemoryAllocated || m_DescendantDirty)
            root->m_DescendantDirty = true;
        if (m_PoseCapturePending)
            root->m_PoseCapturePending = true;
    }
}

// Each layer captures into its own layer buffer, not into the pose handed down.
void AnimatorControllerPlayable::CapturePose(const AnimatorEvaluationContext& context, AnimationPoseBuffer*)
{
    if (IsValid() && m_LayerMixer != nullptr)
    {
        for (int i = 0; i < m_LayerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* mixer = m_LayerMixer->GetAnimationInput(i))
                mixer->CapturePose(context, m_LayerMixer->GetLayerBuffer(i));
    }
    // Cleared even if nothing was captured, so an invalid controller does not keep asking.
    m_PoseCapturePending = false;
}

// Walks layer, side and clip, multiplying the weights on the way down. With a weight of 1, a layer
// weight of 0.5, a side weight of 0.4 and a clip weight of 0.5, the clip collects its events with
// 0.1. The layer weight used is the one without the automatic weight.
void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    if (!IsValid() || m_LayerMixer == nullptr)
        return;
    for (int layer = 0; layer < m_LayerMixer->GetLayerCount(); ++layer)
    {
        const float layerWeight = m_LayerMixer->GetLayerWeight(layer);
        auto* mixer = dynamic_cast<AnimationStateMachineMixerPlayable*>(m_LayerMixer->GetAnimationInput(layer));
        if (layerWeight == 0.0f || mixer == nullptr)
            continue;
        // Sides 0 and 1 are the blend trees. If the mixer reports its pose at input 0, that side
        // holds no tree and the walk starts at 1.
        for (int side = mixer->GetPoseInputIndex() == 0 ? 1 : 0; side < 2; ++side)
        {
            auto* tree = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetAnimationInput(side));
            // A tree with a single input has only its pose and no clips.
            if (tree == nullptr || tree->GetInputCount() <= 1)
                continue;
            const float stateWeight = weight * layerWeight * mixer->GetInputWeight(side);
            for (int k = 0; k < tree->GetInputCount() - 1; ++k)
            {
                AnimationClipPlayable* clip = tree->GetClipInput(k);
                const float clipWeight = tree->GetInputWeight(k);
                if (clip == nullptr)
                    continue;
                // A clip without weight in an active state collects no events, but the state's
                // weight is still recorded on it.
                if (clipWeight == 0.0f && stateWeight > 0.0f)
                    clip->SetLastEventWeight(stateWeight);
                else if (clipWeight != 0.0f && stateWeight * clipWeight != 0.0f)
                    clip->CollectAnimationEvents(ranges, stateWeight * clipWeight);
            }
        }
    }
}

// Missing clips are left out here, so positions in the result do not match m_Clips. A clip used
// twice by the controller is added twice.
void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid())
        return;
    for (AnimationClip* clip : m_Clips)
        if (clip != nullptr)
            clips.push_back(clip);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers)
{
    controllers.push_back(this);
}

int AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() ? static_cast<int>(m_Constant->m_LayerCount) : 0;
}

// An invalid controller fails silently; only a wrong index on a valid one logs a warning. Every
// query that goes through GetStateMachineMemory shares this check.
bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    if (!IsValid())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    KORVA_WARNING_OBJECT(m_Controller->GetInstanceID(), "Invalid Layer Index '%d'", layer);
    return false;
}

// Synchronized layers share the state machine of their owning layer, so asking for either returns
// the same memory.
const kinora::StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int layer) const
{
    if (!ValidateLayerIndex(layer))
        return nullptr;
    return m_Memory->m_StateMachineMemory[m_Constant->m_LayerArray[layer]->m_StateMachineIndex].Get();
}

// Fills m_Behaviours with one ID per entry of the controller's list, at the same position.
// Behaviours that can be owned are cloned, the others are entered by their own ID. Also returns
// true when there is nothing to do because the controller is invalid or the list is already
// filled; a controller without behaviours gives false.
bool AnimatorControllerPlayable::CreateStateMachineBehaviours()
{
    if (!IsValid() || !m_Behaviours.empty())
        return true;
    AnimatorController* controller = ControllerBehaviourSource(m_Controller);
    if (controller == nullptr)
        return false;
    const dynamic_array<PPtr<Object>>& list = controller->GetBehaviours();
    m_Behaviours.reserve(list.size());
    m_Dispatcher.playable = this;
    m_Dispatcher.sender = this;
    core::string lastClass;
    // A copy's awake may reset the Animator and with it empty the controller's list: its size is read each time.
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Taken by value, because the list it comes from can be emptied while a copy is being
        // made.
        const PPtr<Object> entry = list[i];
        auto* behaviour = dynamic_cast<ScriptBehaviour*>(static_cast<Object*>(entry));
        if (behaviour == nullptr || behaviour->GetClass() == nullptr)
        {
            m_Behaviours.push_back(entry.GetInstanceID());
            continue;
        }
        lastClass = behaviour->GetScriptClassName();
        if (!ControllerOwnsBehaviourCopy(behaviour))
        {
            m_Behaviours.push_back(entry.GetInstanceID());
            continue;
        }
        Object* copy = CloneObject(*behaviour);
        auto* script = dynamic_cast<ScriptBehaviour*>(copy);
        // A copy without a script instance is entered as 0, which keeps the later entries at their
        // positions.
        m_Behaviours.push_back(script != nullptr && script->GetInstance() != nullptr ? script->GetInstanceID() : 0);
        if (copy != nullptr)
            copy->SetHideFlags(kControllerBehaviourCopyHideFlags);
    }
    // Entries were added although the source list is now empty, so it was emptied during the loop.
    // A list that was empty from the start leaves m_Behaviours empty as well and does not come
    // here.
    if (list.empty() && !m_Behaviours.empty())
    {
        m_Behaviours.clear();
        ReleaseMemory();
        KORVA_ERROR("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", lastClass.c_str());
    }
    return !m_Behaviours.empty();
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    // The list is taken first: destroying a copy runs its scripts, which must find no half-destroyed list.
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    behaviours.swap(m_Behaviours);
    for (int32_t id : behaviours)
    {
        auto* behaviour = dynamic_cast<ScriptBehaviour*>(FindObjectInInstanceIDMap(id));
        // Shared behaviours are in the list under their own IDs and must survive, as the
        // controller owns them. IDs of objects that are already gone look up as null and are
        // passed over.
        if (ControllerOwnsBehaviourCopy(behaviour))
            DestroyObjectWithRules(behaviour, false);
    }
}

// For an override controller this is the base controller's description, matching the source from
// which CreateStateMachineBehaviours took its list.
const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourVectorDescription() const
{
    const AnimatorController* controller = ControllerBehaviourSource(m_Controller);
    return controller != nullptr ? &controller->GetBehaviourVectorDescription() : nullptr;
}

bool AnimatorControllerPlayable::HasHandlers() const
{
    // Scripts run on the main thread only; a state machine updated elsewhere sends nothing.
    return !m_Behaviours.empty() && Thread::CurrentThreadIsMainThread();
}

// The leading :: selects the free function; without it the name would find this member again. The
// second argument is not passed on.
void AnimatorControllerPlayable::SendStateMachineMessage(uint32_t fullPathID, bool, int32_t layerIndex, uint32_t message)
{
    ::SendStateMachineMessage(m_Dispatcher, fullPathID, layerIndex, message);
}

bool AnimatorControllerPlayable::GetPendingStateMessages(int layer, PendingStateMessages (&pending)[3]) const
{
    if (GetStateMachineMemory(layer) == nullptr)
        return false;
    const kinora::StateMachineResult& result =
        *m_Scratch->m_StateMachineResults[m_Constant->m_LayerArray[layer]->m_StateMachineIndex];
    // A transition that ended moved the current state to the exit slot and the next state to the current one.
    const bool ended = result.m_TransitionEnded;
    // The second number is the selector GetStateInfo takes: 0 current, 1 next, 2 exit, 3
    // interrupted. While a transition runs, the next state's messages go with 1; once it has ended
    // they go with 0, and those of the former current state with 2.
    pending[0] = {result.m_CurrentStateMessages, ended ? 2 : 0};
    pending[1] = {result.m_NextStateMessages, ended ? 0 : 1};
    pending[2] = {result.m_InterruptedStateMessages, 3};
    return true;
}

int32_t AnimatorControllerPlayable::GetFirstEvalState() const
{
    return m_Memory != nullptr ? m_Memory->m_FirstEval : 0;
}

void AnimatorControllerPlayable::EndFirstEvaluation()
{
    // Only the step from 1 to 2 happens here, so a call before any frame with a nonzero time step
    // leaves the value at 0.
    if (m_Memory != nullptr && m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    const kinora::StateMachineMemory* memory = GetStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

// Combines two sources: time, duration and speed multiplier come from the running memory, while
// hashes, speed and loop come from the state's constant. On a false return info is left untouched.
bool AnimatorControllerPlayable::GetStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    const kinora::StateMachineMemory* memory = GetStateMachineMemory(layer);
    if (memory == nullptr)
        return false;
    const kinora::StateMachineConstant& stateMachine =
        *m_Constant->m_StateMachineArray[m_Constant->m_LayerArray[layer]->m_StateMachineIndex];
    uint32_t state = 0;
    float time = 0.0f;
    float duration = 0.0f;
    float speedMultiplier = 0.0f;
    switch (which)
    {
    case 0:
        state = memory->m_CurrentStateIndex;
        time = memory->m_CurrentStatePreviousTime;
        duration = memory->m_CurrentStateDuration;
        speedMultiplier = memory->m_CurrentStateSpeedModifier;
        break;
    case 1:
        // The next state is reported only during a transition. The exit and interrupted states
        // have no such test and rely on the index check below.
        if (!memory->m_InTransition)
            return false;
        state = memory->m_NextStateIndex;
        time = memory->m_NextStatePreviousTime;
        duration = memory->m_NextStateDuration;
        speedMultiplier = memory->m_NextStateSpeedModifier;
        break;
    case 2:
        state = memory->m_ExitStateIndex;
        time = memory->m_ExitStatePreviousTime;
        duration = memory->m_ExitStateDuration;
        speedMultiplier = memory->m_ExitStateSpeedModifier;
        break;
    case 3:
        state = memory->m_InterruptedStateIndex;
        time = memory->m_InterruptedStatePreviousTime;
        duration = memory->m_InterruptedStateDuration;
        speedMultiplier = memory->m_InterruptedStateSpeedModifier;
        break;
    default:
        return false;
    }
    if (state >= stateMachine.m_StateConstantCount)
        return false;
    const kinora::StateConstant& constant = *stateMachine.m_StateConstantArray[state];
    info.nameHash = static_cast<int32_t>(constant.m_NameID);
    info.pathHash = static_cast<int32_t>(constant.m_PathID);
    info.fullPathHash = static_cast<int32_t>(constant.m_FullPathID);
    info.normalizedTime = time;
    info.length = duration;
    info.speed = constant.m_Speed;
    info.speedMultiplier = speedMultiplier;
    info.tagHash = static_cast<int32_t>(constant.m_TagID);
    info.loop = constant.m_Loop;
    return true;
}

// The shared lookup behind the getters and setters. parameter is non-null only on success, so
// callers test the pointer and hand the code back unchanged. Callers that accept a single type
// pass it twice.
int AnimatorControllerPlayable::FindParameter(uint32_t id, uint32_t type1, uint32_t type2,
                                              const kinora::ValueConstant*& parameter, bool setter) const
{
    parameter = nullptr;
    if (!IsValid())
        return kParameterControllerInvalid;
    const int32_t index = kinora::LookupValueId(m_Constant->m_Values.Get(), id);
    if (index < 0)
        return kParameterDoesNotExist;
    // Setters are refused on a curve-driven parameter, since ProcessRootMotion would overwrite the
    // value. Getters may still read it. This test comes before the type check, so a driven
    // parameter reports the curve even if the type is wrong too.
    if (setter && static_cast<size_t>(index) < m_ParameterCurveMap.size() && m_ParameterCurveMap[index] >= 0)
        return kParameterIsCurveDriven;
    const kinora::ValueConstant& value = m_Constant->m_Values->m_ValueArray[index];
    if (value.m_Type != type1 && value.m_Type != type2)
        return kParameterTypeMismatch;
    parameter = &value;
    return kParameterSucceeded;
}

int AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    const kinora::ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kinora::kKindFloat, kinora::kKindFloat, parameter);
    // Every failure yields 0, so value is defined even when the caller ignores the result. m_Index
    // counts within the floats, not among all the parameters.
    value = parameter != nullptr ? m_Memory->m_Values->m_FloatValues[parameter->m_Index] : 0.0f;
    return result;
}

int AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    const kinora::ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kinora::kKindFloat, kinora::kKindFloat, parameter, true);
    if (parameter != nullptr)
        m_Memory->m_Values->m_FloatValues[parameter->m_Index] = value;
    return result;
}

int AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    const kinora::ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kinora::kKindInt, kinora::kKindInt, parameter);
    value = parameter != nullptr ? m_Memory->m_Values->m_IntValues[parameter->m_Index] : 0;
    return result;
}

int AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    const kinora::ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kinora::kKindInt, kinora::kKindInt, parameter, true);
    if (parameter != nullptr)
        m_Memory->m_Values->m_IntValues[parameter->m_Index] = value;
    return result;
}

int AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    const kinora::ValueConstant* parameter = nullptr;
    // Triggers are stored with the bools, so both types are accepted here and in SetBool. A
    // trigger reads as true from the time it is set until ResetConsumedTriggers or a setter clears
    // it.
    const int result = FindParameter(id, kinora::kKindBool, kinora::kKindTrigger, parameter);
    value = parameter != nullptr && m_Memory->m_Values->m_BoolValues[parameter->m_Index] != 0;
    return result;
}

int AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    const kinora::ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kinora::kKindBool, kinora::kKindTrigger, parameter, true);
    if (parameter != nullptr)
        m_Memory->m_Values->m_BoolValues[parameter->m_Index] = value ? 1 : 0;
    return result;
}

ScriptingClassPtr AnimatorControllerPlayable::GetPlayableType() const
{
    return GetAnimationPlayableScriptingClass(&AnimationScriptingClasses::animatorControllerPlayable);
}

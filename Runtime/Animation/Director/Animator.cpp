// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/Animator.h"

#include "Runtime/Animation/Kinora/HumanCurveNames.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Director/AnimationModule.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/AnimatorBoundObjects.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// The graph's time update modes and update stages the Animator uses.
constexpr int32_t kAnimatorGraphGameTime = 1;
// Graph time modes and Animator update modes number differently: normal is 0 as an update mode but
// game time is 1 here. CreateGraph and SetUpdateMode therefore choose the value by a test and
// never pass m_UpdateMode through.
constexpr int32_t kAnimatorGraphUnscaledTime = 2;
constexpr int32_t kAnimatorStageFixedUpdate = 0;
constexpr int32_t kAnimatorStageAnimationBegin = 3;

// A by-name call reports its result and drops the report: no log entry is written and the call returns normally,
// so a script may set a parameter that only some of its controllers have, every frame, without filling the log.
void AnimatorReportParameterResult(const char* name, int result)
{
    if (result != kParameterSucceeded)
        static_cast<void>(AnimatorParameterResultText(name, result));
}
// "OnDidModifyAvatar" from the avatar's user list: the Animator binds again at its next evaluation.
void AnimatorAvatarModified(Component* receiver, int, MessageData&)
{
    // The cast holds because InitializeClass registers this handler for the Animator type.
    static_cast<Animator*>(receiver)->ClearBindings();
}
// "OnDidAddComponent": a new Renderer takes part in the culling.
void AnimatorComponentAdded(Component* receiver, int, MessageData& data)
{
    // The payload type has to match the Component type named when InitializeClass registers this
    // handler.
    auto* added = data.GetData<Component*>();
    if (added != nullptr && added->Is<Renderer>())
        static_cast<Animator*>(receiver)->SetupCulling();
}
// "OnDidModifyAnimatorController" from the controller's user list.
void AnimatorControllerModified(Component* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->OnControllerModified();
}
} // namespace

uint32_t AnimatorParameterID(const char* name)
{
    // Returns before strlen, which must not be given a null pointer.
    if (name == nullptr || name[0] == '\0')
        return 0;
    // The bytes are hashed as they stand, without the terminator and without case folding, so
    // "Speed" and "speed" are different ids.
    return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
}

core::string AnimatorParameterResultText(const char* name, int result)
{
    switch (result)
    {
    case kParameterIsCurveDriven:
        return Format("Parameter '%s' is controlled by a curve.", name);
    case kParameterDoesNotExist:
        return Format("Parameter '%s' does not exist.", name);
    case kParameterTypeMismatch:
        return Format("Parameter type '%s' does not match.", name);
    default:
        return core::string();
    }
}

// The three helper records live on the heap because the header only forward-declares their types.
// The Animator owns them, and the context merely borrows the pointers to the Animator and to the
// bound objects.
Animator::Animator(MemLabelId label)
    : Behaviour(label), m_AvatarData(KORVA_NEW(AnimatorAvatarData, kMemAnimation)()),
      m_Context(KORVA_NEW(AnimatorEvaluationContext, kMemAnimation)()),
      m_BoundObjects(KORVA_NEW(AnimatorBoundObjects, kMemAnimation)())
{
    m_BoundObjects->Init();
    m_Context->animator = this;
    m_Context->boundObjects = m_BoundObjects;
}

// Frees with the same memory label the constructor allocated with. The bound objects go first,
// while the context still holds their address, so a destructor of the context must not follow that
// pointer. Bindings and graph are already gone by then, through CleanupBeforeDestroy.
Animator::~Animator()
{
    KORVA_DELETE(m_BoundObjects, kMemAnimation);
    KORVA_DELETE(m_Context, kMemAnimation);
    KORVA_DELETE(m_AvatarData, kMemAnimation);
}

// These values repeat the member initialisers in the header, so a changed default has to be
// changed in both places.
void Animator::Reset()
{
    Behaviour::Reset();
    m_CullingMode = kAnimatorAlwaysAnimate;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

void Animator::CleanupBeforeDestroy()
{
    // The flags are cleared first because ClearBindings refuses to work while the Animator is
    // marked as writing its values, and the bindings must not outlive this call.
    m_EvaluationFlags = 0;
    ClearBindings();
    ClearCulling();
    m_BoundObjects->Destroy();
    DestroyGraph();
    // Outputs of other graphs drop this Animator as their target (on a copy: each removes its entry).
    dynamic_array<AnimatorOutputEntry> outputs(m_Outputs, kMemTempAlloc);
    for (const AnimatorOutputEntry& entry : outputs)
        if (PlayableOutput* output = entry.output.Resolve())
            output->OnReferenceObjectDestroyed(this);
    Behaviour::CleanupBeforeDestroy();
}

// Runs on every enable, so each step first checks what is left from before. The graph survives a
// disable, and with m_KeepAnimatorControllerStateOnDisable so does the controller playable. In
// that case nothing is created and the state machines go on from where they stopped.
void Animator::RegisterWithManagers()
{
    if (!m_Graph.IsValid())
        CreateGraph();
    if (m_ControllerPlayable == nullptr)
        CreateControllerPlayable();
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->Play();
    SetupCulling();
}

void Animator::UnregisterFromManagers()
{
    ReleaseRendererMaterials();
    ClearBindings();
    ClearCulling();
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph == nullptr)
        return;
    graph->Stop();
    // A re-enabled Animator restarts its state machines from the defaults unless it keeps their state.
    if (!m_KeepAnimatorControllerStateOnDisable)
        ReleaseControllerPlayable();
}

void Animator::CreateGraph()
{
    const GameObject* gameObject = GetGameObjectPtr();
    core::string name = gameObject != nullptr ? gameObject->GetName() : "";
    // A GameObject called "Door" gives "Door.Animator"; without a GameObject the name is just
    // ".Animator".
    name += ".Animator";
    PlayableGraph* graph = GetDirectorManager().CreateGraph(name.c_str());
    m_Graph = graph->GetHandle();
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "AnimatorOuput");
    m_Output = output->GetHandle();
    output->SetTarget(this);
    if (m_ControllerPlayable != nullptr)
        output->SetSourcePlayable(m_ControllerPlayable);
    // Update mode 0 gives time mode 1 and stage 3, mode 1 gives time mode 1 and stage 0, and mode
    // 2 gives time mode 2 and stage 3. The stage has to be set here, before RegisterWithManagers
    // plays the graph, because ApplyUpdateModeToGraph does nothing on a playing graph.
    graph->SetTimeUpdateMode(m_UpdateMode == kAnimatorUpdateUnscaledTime ? kAnimatorGraphUnscaledTime : kAnimatorGraphGameTime);
    ApplyUpdateModeToGraph();
}

void Animator::ApplyUpdateModeToGraph()
{
    PlayableGraph* graph = m_Graph.Resolve();
    if (graph == nullptr || graph->IsPlaying())
        return;
    graph->SetUpdateStage(m_UpdateMode == kAnimatorUpdateAnimatePhysics ? kAnimatorStageFixedUpdate
                                                                        : kAnimatorStageAnimationBegin);
}

void Animator::SetUpdateMode(int32_t mode)
{
    m_UpdateMode = mode;
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->SetTimeUpdateMode(mode == kAnimatorUpdateUnscaledTime ? kAnimatorGraphUnscaledTime : kAnimatorGraphGameTime);
    ApplyUpdateModeToGraph();
}

// Call this only while m_ControllerPlayable is null: the pointer is overwritten without destroying
// what it named. The callers here either test for null or release the old playable first.
void Animator::CreateControllerPlayable()
{
    PlayableGraph* graph = m_Graph.Resolve();
    // A controller or an override controller runs here; another kind of RuntimeAnimatorController is treated as none.
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // Leaves m_ControllerPlayable null, so code that runs after this call must still test the
    // pointer.
    if (graph == nullptr || GetRuntimeControllerConstant(controller) == nullptr)
        return;
    m_ControllerPlayable = CreateAnimationPlayable<AnimatorControllerPlayable>(*graph, nullptr);
    m_ControllerPlayable->SetController(controller);
    // The mark belongs to the whole graph, so one playable that is not thread safe is enough to
    // set it.
    if (!m_ControllerPlayable->IsThreadSafe())
        graph->MarkNotThreadSafe();
    // The playable is attached only after it has its controller, so the output is not given one
    // that is still empty.
    if (AnimationPlayableOutput* output = GetOutput())
        output->SetSourcePlayable(m_ControllerPlayable);
    // This link is what brings the controller's change message to OnControllerModified.
    // ReleaseControllerPlayable cuts it again.
    controller->GetUsers().AddUser(m_ControllerUsers);
}

void Animator::OnControllerModified()
{
    ClearBindings();
    ReleaseControllerPlayable();
}

void Animator::RestoreControllerPlayable()
{
    // A disabled Animator is left without a playable here. If its own was released on disable, a
    // parameter set meanwhile does not reach it and is not kept for the next enable.
    if (m_ControllerPlayable == nullptr && IsRegistered())
        CreateControllerPlayable();
}

// The order matters. The output lets go of the playable first, then the member is cleared, and
// only then is the playable destroyed, so neither still names it at that point. The user link is
// cut even when there is no playable.
void Animator::ReleaseControllerPlayable()
{
    m_ControllerUsers.Clear();
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    if (playable == nullptr)
        return;
    if (AnimationPlayableOutput* output = GetOutput())
        output->SetSourcePlayable(nullptr);
    m_ControllerPlayable = nullptr;
    // The raw pointer is followed only while the graph resolves, because the graph owns the
    // playable and may already have taken it along.
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->DestroyPlayable(playable->GetHandle());
    // The collected list holds raw pointers, so it is rebuilt at once to drop the destroyed
    // playable before the next parameter call walks it.
    CollectControllerPlayables();
}

AnimationPlayableOutput* Animator::GetOutput() const
{
    return static_cast<AnimationPlayableOutput*>(m_Output.Resolve());
}

void Animator::AddOutput(AnimationPlayableOutput& output)
{
    const HPlayableOutput handle = output.GetHandle();
    // An output has at most one entry, which is why RemoveOutput can stop at its first match.
    for (const AnimatorOutputEntry& entry : m_Outputs)
        if (entry.output == handle)
            return;
    Playable* source = output.GetSourcePlayable();
    AnimatorOutputEntry added;
    added.output = handle;
    added.source = source->GetHandle();
    added.sourcePort = output.m_ReferenceValue < 0 ? 0 : output.m_ReferenceValue;
    // The bound clips are those of the outputs: they are bound again at the next evaluation.
    ReleaseClipBindings();
    // The position decides what parameter reads see: CollectControllerPlayables keeps the order of
    // the outputs and GetBoolID asks only the first playable, so the Animator's own controller is
    // put ahead of the others.
    if (m_ControllerPlayable != nullptr && source == m_ControllerPlayable)
        m_Outputs.insert(m_Outputs.begin(), added);
    else
        m_Outputs.push_back(added);
    CollectControllerPlayables();
}

void Animator::RemoveOutput(AnimationPlayableOutput& output)
{
    ReleaseClipBindings();
    const HPlayableOutput handle = output.GetHandle();
    for (size_t i = 0; i < m_Outputs.size(); ++i)
    {
        if (!(m_Outputs[i].output == handle))
            continue;
        // The pointer is only forgotten here; the playable itself is not destroyed.
        if (m_ControllerPlayable != nullptr && m_Outputs[i].source == m_ControllerPlayable->GetHandle())
            m_ControllerPlayable = nullptr;
        m_Outputs.erase(m_Outputs.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    CollectControllerPlayables();
}

void Animator::OnOutputSourceChanged(AnimationPlayableOutput& output)
{
    const HPlayableOutput handle = output.GetHandle();
    Playable* source = output.GetSourcePlayable();
    const GameObject* gameObject = GetGameObjectPtr();
    for (AnimatorOutputEntry& entry : m_Outputs)
    {
        if (!(entry.output == handle))
            continue;
        entry.source = source != nullptr ? source->GetHandle() : HPlayable::Null();
        // A negative reference value counts as port 0, so -1 gives 0 while 2 stays 2.
        // CollectControllerPlayables relies on this and checks the port only against the upper
        // bound.
        entry.sourcePort = output.m_ReferenceValue < 0 ? 0 : output.m_ReferenceValue;
        // A tree whose inputs changed may play other clips: the scene gets its values back and the clips are
        // bound again. A controller's own rewiring of its states is no such change.
        AnimationPlayable* playable = ResolveOutputPlayable(entry);
        // An Animator without controller bindings is skipped, since it has no bound clips to
        // replace.
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && playable != nullptr && playable->HasInputsChanged() &&
            GetControllerBindings() != nullptr)
        {
            // This has to come before BindClips, which reads the scene's current values as the new
            // defaults. Otherwise the last animated pose would be taken for the default one.
            RestoreDefaultValues();
            BindClips();
            // The context is refreshed after the binding and before PreparePlayables, which
            // prepares the outputs' playables for that context.
            UpdateEvaluationContext();
            PreparePlayables();
        }
    }
    CollectControllerPlayables();
}

// Rebuilds the list from nothing on each call. Any change to an output, its source or the
// controller playable must end here, as the parameter calls trust the list without looking at the
// outputs' trees again.
void Animator::CollectControllerPlayables()
{
    m_ControllerPlayables.clear();
    for (const AnimatorOutputEntry& entry : m_Outputs)
    {
        // Sources of other playable types are followed through their input at the entry's port.
        Playable* source = entry.source.Resolve();
        auto* animation = dynamic_cast<AnimationPlayable*>(source);
        if (animation == nullptr && source != nullptr && entry.sourcePort < source->GetInputCount())
            animation = dynamic_cast<AnimationPlayable*>(source->GetInput(entry.sourcePort).m_Source);
        if (animation != nullptr)
            animation->CollectControllerPlayables(m_ControllerPlayables);
    }
    // Two outputs over one tree name its controller playables once: each parameter write reaches them once.
    dynamic_array<AnimatorControllerPlayable*> unique(kMemTempAlloc);
    // Keeps the first occurrence and the order, so A, B, A becomes A, B. Sorting to find
    // duplicates would change which playable GetBoolID reads.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (std::find(unique.begin(), unique.end(), playable) == unique.end())
            unique.push_back(playable);
    m_ControllerPlayables.assign(unique.begin(), unique.end());
}

void Animator::DestroyGraph()
{
    // The playable is released while m_Output and m_Graph still resolve, because the release needs
    // both handles.
    ReleaseControllerPlayable();
    if (AnimationPlayableOutput* output = GetOutput())
        output->SetTarget(nullptr);
    m_Output = HPlayableOutput::Null();
    if (!m_Graph.IsValid())
        return;
    // The manager may already be gone, for which the pointer form is used. The graph is queued for
    // destruction, and this Animator drops its handle right away.
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->QueueDestroy(m_Graph);
    m_Graph = HPlayableGraph::Null();
}

bool Animator::IsActiveWithController() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetRuntimeAnimatorController() != nullptr &&
           m_ControllerPlayable != nullptr;
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again returns early, so the running state machines are not
    // restarted.
    if (m_Controller == PPtr<RuntimeAnimatorController>(controller))
        return;
    ClearBindings();
    ReleaseControllerPlayable();
    // The member is set before CreateControllerPlayable, which reads the controller from it. An
    // unregistered Animator only stores the reference, and RegisterWithManagers creates the
    // playable later.
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    if (IsRegistered())
        CreateControllerPlayable();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

// Unlike the controller setter there is no test for an equal value, so setting the same avatar
// also drops the bindings. The controller playable is not touched.
void Animator::SetAvatar(Avatar* avatar)
{
    ClearBindings();
    m_Avatar = PPtr<Avatar>(avatar);
}

template <class Operation> int Animator::ForEachControllerPlayable(Operation operation)
{
    if (m_Outputs.empty())
        return kParameterNoOutputs;
    int result = 0;
    // A failure does not stop the loop, so each collected playable gets the operation. Equal
    // results merge, while different ones add up: 4 and 4 give 4, 2 and 4 give 6.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        result |= operation(*playable);
    return result;
}

int Animator::SetBoolID(uint32_t id, bool value)
{
    // Must run before the list is walked: after a controller change the list lacks the Animator's
    // own playable, and the value would miss it.
    RestoreControllerPlayable();
    return ForEachControllerPlayable([id, value](AnimatorControllerPlayable& playable) { return playable.SetBool(id, value); });
}

int Animator::GetBoolID(uint32_t id, bool& value)
{
    RestoreControllerPlayable();
    // Written before the early return, so the caller reads false and not a leftover value when
    // there is nothing to ask.
    value = false;
    if (m_Outputs.empty() || m_ControllerPlayables.empty())
        return kParameterNoOutputs;
    return m_ControllerPlayables[0]->GetBool(id, value);
}

void Animator::SetBoolString(const char* name, bool value)
{
    AnimatorReportParameterResult(name, SetBoolID(AnimatorParameterID(name), value));
}

bool Animator::GetBoolString(const char* name)
{
    bool value = false;
    const int result = GetBoolID(AnimatorParameterID(name), value);
    AnimatorReportParameterResult(name, result);
    // A failed read and a parameter that is false both answer false here; GetBoolID's result tells
    // them apart.
    return result == kParameterSucceeded && value;
}

void Animator::SetTriggerString(const char* name)
{
    // A trigger takes the same path as a bool: setting it writes true and resetting it writes
    // false, through SetBoolID.
    AnimatorReportParameterResult(name, SetTriggerID(AnimatorParameterID(name)));
}

void Animator::ResetTriggerString(const char* name)
{
    AnimatorReportParameterResult(name, ResetTriggerID(AnimatorParameterID(name)));
}

// Transfer calls this last, after m_UpdateMode was transferred under its present name, so the
// older field wins where it exists. Version 2 data with m_AnimatePhysics true ends as mode 1, and
// version 3 data returns at once.
void Animator::ReadFormerUpdateMode(TypeTreeReadTransfer& transfer)
{
    if (!transfer.IsVersionAtMost(2))
        return;
    bool animatePhysics = false;
    transfer.Transfer(animatePhysics, "m_AnimatePhysics");
    // Without this test, data lacking the field would have its update mode set to normal by the
    // local default.
    if (transfer.DidReadLastField())
        m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
}

// This and the next two overloads share the Transfer template, so a field added there is visited
// in the same order by writing, reading and remapping.
void Animator::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Animator::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Animator::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void Animator::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Animator::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Animator::InitializeClass()
{
    GetMessageDispatchTable().RegisterCallback(TypeOf<Animator>(), kDidModifyAnimatorController, &AnimatorControllerModified,
                                               nullptr);
    GetMessageDispatchTable().RegisterCallback(TypeOf<Animator>(), kDidModifyAvatar, &AnimatorAvatarModified, nullptr);
    GetMessageDispatchTable().RegisterCallback(TypeOf<Animator>(), kOnDidAddComponent, &AnimatorComponentAdded,
                                               TypeOf<Component>());
    RegisterAnimatorScriptMessageSlots();
    // CleanupClass has to pass the same function to Unregister, so change both together.
    EngineCallbacks::Get().animatorsNeedRebind.Register(&Animator::RebindAll);
    // Muscle curves of clips are recognised by name from here on.
    kinora::InitHumanCurveNames();
}

void Animator::CleanupClass()
{
    EngineCallbacks::Get().animatorsNeedRebind.Unregister(&Animator::RebindAll);
    kinora::CleanupHumanCurveNames();
}

void Animator::RebindAll()
{
    // The Animators are gathered into a temporary array first, so rebinding does not run in the
    // middle of the search.
    dynamic_array<Object*> animators(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Animator>(), animators, false);
    for (Object* object : animators)
    {
        auto* animator = static_cast<Animator*>(object);
        animator->m_EvaluationFlags |= kEvaluationEngineRebind;
        animator->Rebind();
        animator->SetupCulling();
        // Clears only this bit and leaves other flags as they were: 0x50 goes back to 0x10.
        animator->m_EvaluationFlags &= ~kEvaluationEngineRebind;
    }
}

void RegisterAnimatorClass()
{
    TypeRegistrationRecord animator =
        MakeTypeRegistrationRecord<Animator, Behaviour>(kAnimatorClassID, "Animator", "", "Animation", kTypeConcrete);
    // Both hooks are filled in before RegisterType receives the record.
    animator.initializeClass = &Animator::InitializeClass;
    animator.cleanupClass = &Animator::CleanupClass;
    GetTypeRegistry().RegisterType(animator);
    RegisterAnimationModule();
}

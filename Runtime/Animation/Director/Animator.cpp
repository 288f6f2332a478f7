// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/Animator.h"

#include <cstring>

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// The graph's time update modes and update stages the Animator uses.
constexpr int32_t kAnimatorGraphGameTime = 1;
constexpr int32_t kAnimatorGraphUnscaledTime = 2;
constexpr int32_t kAnimatorStageFixedUpdate = 0;
constexpr int32_t kAnimatorStageAnimationBegin = 3;

// Logs one warning per failure bit of a parameter operation, naming the parameter. A misspelt parameter would
// otherwise fail without a trace, also when several controller playables answered differently.
void AnimatorReportParameterResult(const Animator& animator, const char* name, int result)
{
    if (result == kParameterSucceeded)
        return;
    const int id = animator.GetInstanceID();
    if ((result & kParameterIsCurveDriven) != 0)
        KORVA_WARNING_OBJECT(id, "Parameter '%s' is controlled by a curve.", name);
    if ((result & kParameterDoesNotExist) != 0)
        KORVA_WARNING_OBJECT(id, "Parameter '%s' does not exist.", name);
    if ((result & kParameterTypeMismatch) != 0)
        KORVA_WARNING_OBJECT(id, "Parameter type '%s' does not match.", name);
}
} // namespace

uint32_t AnimatorParameterID(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
}

Animator::Animator(MemLabelId label) : Behaviour(label)
{
}

Animator::~Animator() = default;

void Animator::Reset()
{
    Behaviour::Reset();
    m_CullingMode = kAnimatorAlwaysAnimate;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

void Animator::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
}

void Animator::CleanupBeforeDestroy()
{
    DestroyGraph();
    Behaviour::CleanupBeforeDestroy();
}

void Animator::RegisterWithManagers()
{
    if (!m_Graph.IsValid())
        CreateGraph();
    if (m_ControllerPlayable == nullptr)
        CreateControllerPlayable();
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->Play();
}

void Animator::UnregisterFromManagers()
{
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
    name += ".Animator";
    PlayableGraph* graph = GetDirectorManager().CreateGraph(name.c_str());
    m_Graph = graph->GetHandle();
    graph->SetTimeUpdateMode(m_UpdateMode == kAnimatorUpdateUnscaledTime ? kAnimatorGraphUnscaledTime
                                                                           : kAnimatorGraphGameTime);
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

void Animator::CreateControllerPlayable()
{
    PlayableGraph* graph = m_Graph.Resolve();
    // Only the controller asset runs here; another kind of RuntimeAnimatorController is treated as none.
    auto* controller = dynamic_cast<AnimatorController*>(GetRuntimeAnimatorController());
    if (graph == nullptr || controller == nullptr)
        return;
    m_ControllerPlayable = CreateAnimationPlayable<AnimatorControllerPlayable>(*graph, nullptr);
    m_ControllerPlayable->SetController(controller);
    if (!m_ControllerPlayable->IsThreadSafe())
        graph->MarkNotThreadSafe();
}

void Animator::ReleaseControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    if (PlayableGraph* graph = m_Graph.Resolve())
        graph->DestroyPlayable(m_ControllerPlayable->GetHandle());
    m_ControllerPlayable = nullptr;
}

void Animator::DestroyGraph()
{
    ReleaseControllerPlayable();
    if (!m_Graph.IsValid())
        return;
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
    if (m_Controller == PPtr<RuntimeAnimatorController>(controller))
        return;
    ReleaseControllerPlayable();
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    if (IsRegistered())
        CreateControllerPlayable();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar = PPtr<Avatar>(avatar);
}

int Animator::SetBoolID(uint32_t id, bool value)
{
    if (m_ControllerPlayable == nullptr)
        return kParameterNoOutputs;
    return m_ControllerPlayable->SetBool(id, value);
}

int Animator::GetBoolID(uint32_t id, bool& value) const
{
    value = false;
    if (m_ControllerPlayable == nullptr)
        return kParameterNoOutputs;
    return m_ControllerPlayable->GetBool(id, value);
}

void Animator::SetBoolString(const char* name, bool value)
{
    AnimatorReportParameterResult(*this, name, SetBoolID(AnimatorParameterID(name), value));
}

bool Animator::GetBoolString(const char* name) const
{
    bool value = false;
    const int result = GetBoolID(AnimatorParameterID(name), value);
    AnimatorReportParameterResult(*this, name, result);
    return result == kParameterSucceeded && value;
}

void Animator::SetTriggerString(const char* name)
{
    AnimatorReportParameterResult(*this, name, SetTriggerID(AnimatorParameterID(name)));
}

void Animator::ResetTriggerString(const char* name)
{
    AnimatorReportParameterResult(*this, name, ResetTriggerID(AnimatorParameterID(name)));
}

void Animator::ReadFormerUpdateMode(TypeTreeReadTransfer& transfer)
{
    if (!transfer.IsVersionAtMost(2))
        return;
    bool animatePhysics = false;
    transfer.Transfer(animatePhysics, "m_AnimatePhysics");
    if (transfer.DidReadLastField())
        m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
}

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

void RegisterAnimatorClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<Animator, Behaviour>(kAnimatorClassID, "Animator", "", "Animation", kTypeConcrete));
}

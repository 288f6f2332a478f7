// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/IMGUIScriptGUI.h"

#include "Platform/Velmir/VelmirException.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// The scripts' entry points, built on first use once their assembly is loaded (a quiet probe first, so a world
// without the GUI's assembly reports nothing missing and runs OnGUI without the frame hooks).
IMGUIScriptingClasses* IMGUIScriptClasses()
{
    if (IMGUIScriptingClasses* classes = GetIMGUIScriptingClassesPtr())
        return classes;
    // A failed probe is not remembered, so each later call tries again and the hooks start working
    // once the assembly is loaded.
    if (GetScriptingClass(GetIMGUIScriptingClassesInfo().assemblyFileName, "KorvaEngine", "Event") == nullptr)
        return nullptr;
    return &GetIMGUIScriptingClasses();
}
} // namespace

void MakeScriptMasterEventCurrent(int displayIndex)
{
    // The check also builds the table on first use, which has to happen before the static hook is
    // called.
    if (IMGUIScriptClasses() != nullptr)
        IMGUIScriptingClasses::Internal_MakeMasterEventCurrent(displayIndex);
}

void NotifyScriptsTheGUIUsedAnEvent()
{
    IMGUIScriptingClasses* classes = IMGUIScriptClasses();
    if (classes == nullptr || classes->guiUtilityTakeCapture == nullptr)
        return;
    // Logging stays at the call's default here, unlike in the other calls of this file, because
    // nothing afterwards looks at the exception.
    ScriptingCall call(classes->guiUtilityTakeCapture);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

uint32_t GetOnGUIDisplayMask(ScriptingClassPtr klass)
{
    IMGUIScriptingClasses* classes = IMGUIScriptClasses();
    if (klass == nullptr || classes == nullptr || classes->guiTargetAttributeGetGUITargetAttrValue == nullptr)
        return 1;
    ScriptingCall call(classes->guiTargetAttributeGetGUITargetAttrValue);
    call.AddObject(ScriptingClassGetSystemType(klass));
    call.AddString("OnGUI");
    // A query that raises is an accepted case that ends in the default mask, so it is kept out of
    // the log.
    call.SetLogExceptions(false);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    if (exception != nullptr || result == nullptr)
        return 1;
    const int32_t mask = *static_cast<const int32_t*>(ScriptingObjectUnbox(result));
    // Cast directly, -1 would become 0xFFFFFFFF with all 32 display bits set, so it is mapped to
    // display 0 alone. Other values keep their bits: 4 stays 4, which is display 2.
    return mask == -1 ? 1u : static_cast<uint32_t>(mask);
}

// Keeps the instance ID, not the address, so a destroyed behaviour shows up as a failed lookup in
// GetBehaviour and not as a dangling pointer.
IMGUIScriptParticipant::IMGUIScriptParticipant(ScriptBehaviour& behaviour)
    : m_InstanceID(behaviour.GetInstanceID()), m_DisplayMask(GetOnGUIDisplayMask(behaviour.GetClass()))
{
}

ScriptBehaviour* IMGUIScriptParticipant::GetBehaviour() const
{
    Object* object = FindObjectInInstanceIDMap(m_InstanceID);
    return object != nullptr && object->Is<ScriptBehaviour>() ? static_cast<ScriptBehaviour*>(object) : nullptr;
}

bool IMGUIScriptParticipant::UsesGUILayout() const
{
    const ScriptBehaviour* behaviour = GetBehaviour();
    return behaviour != nullptr && behaviour->GetUseGUILayout();
}

// Stricter than Exists: a disabled behaviour is not alive and is not run, yet its participant and
// display mask are kept for when it is enabled again.
bool IMGUIScriptParticipant::IsAlive() const
{
    const ScriptBehaviour* behaviour = GetBehaviour();
    return behaviour != nullptr && behaviour->IsRegistered() && !behaviour->IsDestroying() && behaviour->GetInstance() != nullptr;
}

bool IMGUIScriptParticipant::RunOnGUI(GUIState& state, bool layout)
{
    (void)state;
    ScriptBehaviour* behaviour = GetBehaviour();
    ScriptingMethodPtr method = behaviour != nullptr ? behaviour->GetMethod(kSlotOnGUI) : nullptr;
    // Leaves before any hook has run, so there is no begin to balance.
    if (method == nullptr || !IsAlive())
        return false;
    // Start runs before the first OnGUI, and may disable or destroy the behaviour.
    if (!behaviour->DidStart())
        behaviour->CallStart();
    // Looks the ID up afresh, since the pointer fetched above may be stale after Start. The
    // pointer is used again only once this passes.
    if (!IsAlive())
        return false;
    const int32_t layoutType = layout ? 1 : 0;
    // The scripts' hooks run when the scripting set-up built their table; the behaviours' entry passes skin mode 0.
    const bool hooks = IMGUIScriptClasses() != nullptr;
    // Placed after the last early exit, so each begin is followed by either EndGUI or
    // EndGUIFromException.
    if (hooks)
        IMGUIScriptingClasses::BeginGUI(0, m_InstanceID, layoutType);
    ScriptingCall call(behaviour->GetInstance(), method);
    // EndGUIFromException must first tell whether this is the GUI's exit signal; logging at once
    // would report normal exits as errors.
    call.SetLogExceptions(false);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception != nullptr)
    {
        // The GUI's own exit signal ends the pass quietly; anything else is the behaviour's fault.
        if (!hooks || !IMGUIScriptingClasses::EndGUIFromException(static_cast<ScriptingObjectPtr>(exception)))
            LogScriptingException(exception, m_InstanceID, nullptr, true);
        // EndGUI is skipped on this path, as EndGUIFromException was called in its place.
        return false;
    }
    if (hooks)
        IMGUIScriptingClasses::EndGUI(layoutType);
    return true;
}

IMGUIScriptModule::IMGUIScriptModule(GUIManager& manager) : m_Manager(manager)
{
    m_Manager.SetDisplayHook(&MakeScriptMasterEventCurrent);
    m_Manager.SetEventUsedHook(&NotifyScriptsTheGUIUsedAnEvent);
}

IMGUIScriptModule::~IMGUIScriptModule()
{
    m_Manager.SetDisplayHook(nullptr);
    m_Manager.SetEventUsedHook(nullptr);
    // The manager refers to participants that the map owns. They are taken out here because the
    // map frees them right after this body.
    for (auto& [id, participant] : m_Participants)
        m_Manager.RemoveParticipant(*participant);
}

IMGUIScriptParticipant& IMGUIScriptModule::ParticipantFor(ScriptBehaviour& behaviour)
{
    // Indexing inserts an empty slot for a new ID, which is filled below. The participant lives on
    // the heap, so the reference given to the manager stays valid until PruneParticipants erases
    // the entry.
    std::unique_ptr<IMGUIScriptParticipant>& slot = m_Participants[behaviour.GetInstanceID()];
    if (slot == nullptr)
        slot = std::make_unique<IMGUIScriptParticipant>(behaviour);
    return *slot;
}

bool IMGUIScriptModule::ExecuteOnGUI(ScriptBehaviour& behaviour, int layoutMode, int skinMode, int displayIndex)
{
    (void)skinMode;
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return false;
    // Any nonzero layout mode counts as a layout pass.
    return m_Manager.ExecuteOnGUI(ParticipantFor(behaviour), m_Manager.GetGUIState(displayIndex), layoutMode != 0);
}

void IMGUIScriptModule::AddParticipant(ScriptBehaviour& behaviour)
{
    m_Manager.AddParticipant(ParticipantFor(behaviour));
}

ScriptingClassPtr IMGUIScriptModule::GetGUIStyleClass()
{
    IMGUIScriptingClasses* classes = IMGUIScriptClasses();
    // Null until the scripts' assembly is loaded, so callers must allow for a missing class.
    return classes != nullptr ? classes->guiStyle : nullptr;
}

void IMGUIScriptModule::PruneParticipants()
{
    for (auto it = m_Participants.begin(); it != m_Participants.end();)
    {
        // Asks Exists, not IsAlive, so that merely disabled behaviours are not dropped.
        if (it->second->Exists())
        {
            ++it;
            continue;
        }
        // The manager must let go first, because the erase below frees the participant.
        m_Manager.RemoveParticipant(*it->second);
        // Erasing invalidates the current iterator, so the loop continues from the one returned
        // and has no increment in its header.
        it = m_Participants.erase(it);
    }
}

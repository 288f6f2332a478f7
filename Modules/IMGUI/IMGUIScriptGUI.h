// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script side of the immediate-mode GUI: the module object the engine reaches through IIMGUI, and one GUI
// participant per script behaviour with an OnGUI method. A participant runs the behaviour's OnGUI between the
// scripts' begin and end hooks (missing hooks are skipped), reads its display mask once from the scripts' target
// attribute query and counts as gone while its behaviour is disabled or destroyed. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Modules/IMGUI/GUIManager.h"
#include "Runtime/Modules/IMGUIInterface.h"

class IMGUIScriptParticipant final : public GUIParticipant
{
public:
    explicit IMGUIScriptParticipant(ScriptBehaviour& behaviour);

    uint32_t GetDisplayMask() const override { return m_DisplayMask; }
    bool UsesGUILayout() const override;
    bool IsAlive() const override;
    /// Begin hook, OnGUI, then the end hook; an exception goes to the scripts' exception hook and, when that does
    /// not take it as the GUI's own exit, is logged with the behaviour as context. False on an exception.
    bool RunOnGUI(GUIState& state, bool layout) override;
    /// The behaviour; null once it is destroyed.
    ScriptBehaviour* GetBehaviour() const;
    /// False once the behaviour's object is gone for good.
    bool Exists() const { return GetBehaviour() != nullptr; }

private:
    int32_t m_InstanceID;
    uint32_t m_DisplayMask;
};

/// The scripts' per-display hook: makes their master event current for the display (when their table is built).
void MakeScriptMasterEventCurrent(int displayIndex);

/// The scripts' event-used hook: the GUI took the input, so their take-capture notification runs (when their table
/// is built); an exception it raises is logged.
void NotifyScriptsTheGUIUsedAnEvent();

/// The display mask of a script class's OnGUI: the scripts' answer for the method, or 1 (display 0) when the
/// query is missing, raises or answers -1.
uint32_t GetOnGUIDisplayMask(ScriptingClassPtr klass);

class IMGUIScriptModule final : public IIMGUI
{
public:
    /// Installs the scripts' per-display and event-used hooks in the manager.
    explicit IMGUIScriptModule(GUIManager& manager);
    ~IMGUIScriptModule();

    /// Runs the behaviour's OnGUI on the display's state with the current event; false when the display is
    /// outside 0..7, the GUI is suppressed or the run failed, else whether the event was used.
    bool ExecuteOnGUI(ScriptBehaviour& behaviour, int layoutMode, int skinMode, int displayIndex) override;
    /// The behaviour's participant goes to the end of the manager's list (made on first use).
    void AddParticipant(ScriptBehaviour& behaviour) override;
    ScriptingClassPtr GetGUIStyleClass() override;

    /// Drops the participants of destroyed behaviours; once per frame before the queued events.
    void PruneParticipants();
    int GetParticipantCount() const { return static_cast<int>(m_Participants.size()); }

private:
    IMGUIScriptParticipant& ParticipantFor(ScriptBehaviour& behaviour);

    GUIManager& m_Manager;
    std::map<int32_t, std::unique_ptr<IMGUIScriptParticipant>> m_Participants;
};

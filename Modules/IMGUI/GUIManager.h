// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The immediate-mode GUI manager: the behaviours that take part in the GUI, one GUI state per display, the
// dispatch of each GUI event to them (a layout pass, then input in ascending depth or repaint in descending
// depth), keyboard-focus cycling with Tab and the per-frame processing of queued events. Participants are
// reached through GUIParticipant, so the script layer plugs its OnGUI runner in and tests use their own.
// Created by the module's start-up; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Modules/IMGUI/GUIClipStack.h"
#include "Runtime/Input/GUIEventData.h"
#include "Runtime/Math/Color.h"

class GUIEventManager;

inline constexpr int kGUIDisplayCount = 8;
/// The mouse position an event gets while the cursor is locked.
inline constexpr float kGUILockedMousePosition = -10000.0f;

/// What one participant's last GUI pass recorded about keyboard controls (IDs −1 when none).
struct BehaviourGUIState
{
    int firstKeyControl = -1;
    int lastKeyControl = -1;
    int previousKeyControl = -1; // the control before the focused one
    int nextKeyControl = -1;     // the control after the focused one
    bool hasKeyFocus = false;

    void Reset() { *this = BehaviourGUIState(); }
};

/// Shared by all displays.
struct GUISharedState
{
    int mouseUsable = 1;
    int hotControl = 0;
    bool hoverAllowed = true;
    bool guiSuppressed = false; // set while the scripting domain reloads
};

/// The GUI state of one display.
struct GUIState
{
    int keyboardControl = 0;
    // The three GUI colours: all drawing, backgrounds, contents. White at the start of every OnGUI run.
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool enabled = true;
    bool changed = false;
    int depth = 1;
    int windowFocus = 1; // the display's window-focus flag, swapped in for each dispatch
    BehaviourGUIState* objectState = nullptr;
    GUIClipStack clipState;
    bool eventUsedThisFrame = false;
    GUISharedState* shared = nullptr;
    /// The display's own record, the current event until scripts make one of theirs current (then null).
    std::unique_ptr<GUIEventData> ownedEvent = std::make_unique<GUIEventData>();
    /// Never null: the owned record or one the scripts own (their master event).
    GUIEventData* currentEvent = ownedEvent.get();
    int displayIndex = 0;
    int onGUIDepth = 0;
    float pixelsPerPoint = 1.0f;

    /// The type scripts read: mouse down and up (and 9, 10, 16) outside the clip read as ignore; with the GUI
    /// disabled only repaint, layout and used read as themselves.
    int GetEventType(const GUIEventData& event) const;
    /// Makes `event` (owned by the scripts) current; the display's own record is freed when it was current.
    void SetScriptEvent(GUIEventData& event);
    /// A script record is being freed: when it is current, the display gets a fresh record of its own.
    void ForgetScriptEvent(const GUIEventData& event);
};

/// A behaviour taking part in the GUI. RunOnGUI runs its OnGUI once with the state's current event, the
/// manager having begun the clip stack; it answers false when the run failed.
class GUIParticipant
{
public:
    /// Bit d set: OnGUI runs for display d.
    virtual uint32_t GetDisplayMask() const = 0;
    virtual bool UsesGUILayout() const = 0;
    /// False once the behaviour is gone (it is then skipped).
    virtual bool IsAlive() const = 0;
    virtual bool RunOnGUI(GUIState& state, bool layout) = 0;
    BehaviourGUIState& GetGUIState() { return m_GUIState; }

protected:
    ~GUIParticipant() = default;

private:
    BehaviourGUIState m_GUIState;
};

/// What a display keeps of keyboard focus between dispatches: swapped into its GUI state for each dispatch and
/// back at its end, so that only the GUI passes change it.
struct GUIFocusState
{
    int keyboardControl = 0; // -1 reads as 0 when swapped in
    int windowFocus = 1;
};

/// Runs at the start of every dispatch with the event's display, before anything else sees the event (the
/// scripts make their master event current there).
using GUIDisplayHook = void (*)(int displayIndex);
/// Runs at the end of each dispatch that leaves the event-was-used flag set: tells the scripts the GUI took the input.
using GUIEventUsedHook = void (*)();

class GUIManager
{
public:
    GUIManager();

    /// Appends a participant (moved to the end when already present); RemoveParticipant drops it.
    void AddParticipant(GUIParticipant& participant);
    void RemoveParticipant(GUIParticipant& participant);

    /// Dispatches one event to the participants of its display; the event ends with the state's final type.
    /// Events of a display outside 0..7 are ignored (logged once).
    void DispatchEvent(GUIEventData& event, bool fromQueue);
    /// Runs one participant's OnGUI on its display's state; true when the event was used. False without a
    /// call while the GUI is suppressed.
    bool ExecuteOnGUI(GUIParticipant& participant, GUIState& state, bool layout);
    /// The frame's queued events: stores each display's latest event, dispatches the queue (mouse moves
    /// skipped) and removes the used events, last index first.
    void SendQueuedEvents(GUIEventManager& queue, float time);
    /// Repaints one display with a copy of its latest event.
    void Repaint(int displayIndex);

    GUIState& GetGUIState(int displayIndex) { return m_States[displayIndex]; }
    /// The state of the display being dispatched (the innermost one while dispatches nest); display 0's outside.
    GUIState& GetCurrentGUIState() { return m_States[m_DisplayStack.empty() ? 0 : m_DisplayStack.back()]; }
    float GetPixelsPerPoint() { return GetCurrentGUIState().pixelsPerPoint; }
    GUIFocusState& GetFocusState(int displayIndex) { return m_FocusStates[displayIndex]; }
    GUISharedState& GetSharedState() { return m_Shared; }
    bool GetEventWasUsed() const { return m_EventWasUsed; }
    float GetLastInputTime(int displayIndex) const { return m_LastInputTime[displayIndex]; }
    /// Installs the per-display hook (null removes it).
    void SetDisplayHook(GUIDisplayHook hook) { m_DisplayHook = hook; }
    /// Installs the event-used hook (null removes it).
    void SetEventUsedHook(GUIEventUsedHook hook) { m_EventUsedHook = hook; }
    /// The cursor lock mode the dispatch reads (the screen manager's by default).
    void SetCursorLockModeForTests(int mode) { m_CursorLockOverride = mode; }

private:
    struct DepthNode
    {
        int depth;
        GUIParticipant* participant;
    };

    void DispatchToParticipants(GUIState& state, GUIEventData& event, bool fromQueue);
    int CycleKeyboardFocus(const std::vector<GUIParticipant*>& candidates, int direction) const;
    int GetCursorLockMode() const;

    std::vector<GUIParticipant*> m_Participants;
    std::vector<DepthNode> m_DepthOrder;
    GUIEventData m_DisplayEvents[kGUIDisplayCount];
    float m_LastInputTime[kGUIDisplayCount] = {};
    GUIState m_States[kGUIDisplayCount];
    GUIFocusState m_FocusStates[kGUIDisplayCount];
    std::vector<int> m_DisplayStack;
    GUISharedState m_Shared;
    bool m_EventWasUsed = false;
    bool m_LoggedBadDisplay = false;
    int m_CursorLockOverride = -1;
    GUIDisplayHook m_DisplayHook = nullptr;
    GUIEventUsedHook m_EventUsedHook = nullptr;
};

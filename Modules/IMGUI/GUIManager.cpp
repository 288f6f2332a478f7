// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/GUIManager.h"

#include <algorithm>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kGUIManagerKeyTab = 9;
constexpr int kGUIManagerKeyBackTab = 25;
constexpr int kGUIManagerShiftBit = 1;

bool GUIManagerIsInputType(int type)
{
    return type == kGUIEventMouseDown || type == kGUIEventMouseUp || type == kGUIEventKeyDown;
}
} // namespace

// Gives the event type as this state's GUI code should see it; the event itself is not changed. A
// disabled GUI still gets repaint, layout and used events, so it draws and lays out but takes no
// input. An enabled one has mouse events hidden while the mouse is outside the clip.
int GUIState::GetEventType(const GUIEventData& event) const
{
    const int type = event.type;
    if (!enabled)
        return type == kGUIEventRepaint || type == kGUIEventLayout || type == kGUIEventUsed ? type : kGUIEventIgnore;
    const bool mouseType = type == kGUIEventMouseDown || type == kGUIEventMouseUp || type == 9 || type == 10 || type == 16;
    if (mouseType && !clipState.IsMouseInsideClip())
        return kGUIEventIgnore;
    return type;
}

// Makes the state work on an event the caller owns and frees the state's own. The event must
// outlive its use here; ForgetScriptEvent detaches it.
void GUIState::SetScriptEvent(GUIEventData& event)
{
    ownedEvent.reset();
    currentEvent = &event;
}

// Does nothing unless this very event is the current one. If it is, a fresh event owned by the
// state takes its place, so currentEvent neither dangles nor turns null.
void GUIState::ForgetScriptEvent(const GUIEventData& event)
{
    if (currentEvent != &event)
        return;
    ownedEvent = std::make_unique<GUIEventData>(displayIndex);
    currentEvent = ownedEvent.get();
}

GUIManager::GUIManager()
{
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        m_States[d].displayIndex = d;
        m_States[d].shared = &m_Shared;
        *m_States[d].currentEvent = GUIEventData(d);
        m_DisplayEvents[d] = GUIEventData(d);
    }
}

void GUIManager::AddParticipant(GUIParticipant& participant)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Removing first keeps one entry per participant: adding it again moves it to the end of the
    // list instead of running it twice.
    RemoveParticipant(participant);
    m_Participants.push_back(&participant);
}

void GUIManager::RemoveParticipant(GUIParticipant& participant)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_Participants.erase(std::remove(m_Participants.begin(), m_Participants.end(), &participant), m_Participants.end());
    m_DepthOrder.erase(std::remove_if(m_DepthOrder.begin(), m_DepthOrder.end(),
                                      [&](const DepthNode& node) { return node.participant == &participant; }),
                       m_DepthOrder.end());
}

int GUIManager::GetCursorLockMode() const
{
    if (m_CursorLockOverride >= 0)
        return m_CursorLockOverride;
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetCursorLockMode() : 0;
}

// Runs one participant's GUI for the state's current event and tells whether the event ended up
// used. Begin and End bracket the run, and the drawing settings are reset first so that they do
// not carry over from the participant before. A failed run returns false even if it used the
// event.
bool GUIManager::ExecuteOnGUI(GUIParticipant& participant, GUIState& state, bool layout)
{
    if (m_Shared.guiSuppressed)
        return false;
    state.clipState.Begin(*state.currentEvent);
    state.color = state.backgroundColor = state.contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    state.enabled = true;
    state.changed = false;
    state.depth = 1;
    BehaviourGUIState* const previousObjectState = state.objectState;
    state.objectState = &participant.GetGUIState();
    state.objectState->Reset();
    ++state.onGUIDepth;

    const bool completed = participant.RunOnGUI(state, layout);

    state.objectState = previousObjectState;
    --state.onGUIDepth;
    if (!completed)
    {
        // A failed run may have left clips: drop them without the unbalanced-push error.
        state.clipState.Release();
        return false;
    }
    state.clipState.End(*state.currentEvent);
    return state.currentEvent->type == kGUIEventUsed;
}

// Copies the event into the display's state, loads that display's focus, lets the participants run
// and stores the focus again for the next event. Of the changes made to the copy, only the type
// goes back into `event`.
void GUIManager::DispatchEvent(GUIEventData& event, bool fromQueue)
{
    KORVA_ASSERT_MAIN_THREAD();
    const int d = event.displayIndex;
    // Scripts can set an event's display: anything outside the eight displays has no state to run on.
    if (d < 0 || d >= kGUIDisplayCount)
    {
        if (!m_LoggedBadDisplay)
            KORVA_ERROR("Ignoring a GUI event for display %d: displays are 0 to %d", d, kGUIDisplayCount - 1);
        m_LoggedBadDisplay = true;
        return;
    }
    GUIState& state = m_States[d];
    state.pixelsPerPoint = 1.0f;
    if (m_DisplayHook != nullptr)
        m_DisplayHook(d);
    *state.currentEvent = event;
    m_DisplayStack.push_back(d);
    GUIFocusState& focus = m_FocusStates[d];
    state.keyboardControl = focus.keyboardControl == -1 ? 0 : focus.keyboardControl;
    state.windowFocus = focus.windowFocus;

    DispatchToParticipants(state, event, fromQueue);

    focus.keyboardControl = state.keyboardControl;
    focus.windowFocus = state.windowFocus;
    m_DisplayStack.pop_back();
}

void GUIManager::DispatchToParticipants(GUIState& state, GUIEventData& event, bool fromQueue)
{
    const int d = state.displayIndex;
    if (m_Participants.empty())
    {
        m_EventWasUsed = false;
        return;
    }
    if (GetCursorLockMode() == 1)
        state.currentEvent->mousePosition = Vector2f(kGUILockedMousePosition, kGUILockedMousePosition);

    const int originalType = state.currentEvent->type;
    int tabDirection = 0;
    if (originalType == kGUIEventKeyDown &&
        (state.currentEvent->keyCode == kGUIManagerKeyTab || state.currentEvent->keyCode == kGUIManagerKeyBackTab))
        tabDirection = (state.currentEvent->modifiers & kGUIManagerShiftBit) != 0 ? -1 : 1;

    const uint32_t displayBit = 1u << d;
    std::vector<GUIParticipant*> layoutParticipants;
    bool usedDirectly = false;
    // Participants without layout run here in list order until one uses the event; the others are
    // collected for a layout round followed by the event itself. The mask holds one bit per
    // display: display 2 tests the value 4.
    for (GUIParticipant* participant : std::vector<GUIParticipant*>(m_Participants))
    {
        // A participant whose behaviour is disabled or gone stays listed until it is dropped: skip it.
        if (!participant->IsAlive() || (participant->GetDisplayMask() & displayBit) == 0)
            continue;
        if (participant->UsesGUILayout())
            layoutParticipants.push_back(participant);
        else if (!usedDirectly)
            usedDirectly = ExecuteOnGUI(*participant, state, false);
    }

    m_DepthOrder.clear();
    if (!layoutParticipants.empty())
    {
        // The layout round also yields the depths: ExecuteOnGUI resets state.depth to 1, the
        // participant's code may change it, and the value left after the run is what gets sorted.
        // The real type is put back afterwards.
        state.currentEvent->type = kGUIEventLayout;
        for (GUIParticipant* participant : layoutParticipants)
        {
            if (!participant->IsAlive())
                continue;
            ExecuteOnGUI(*participant, state, true);
            m_DepthOrder.push_back(DepthNode{state.depth, participant});
        }
        // Stable, so equal depths keep their list order. Depths A = 1, B = 0, C = 1 sort to B, A,
        // C: a queued event is offered to B first, while a repaint draws C, then A, then B on top.
        std::stable_sort(m_DepthOrder.begin(), m_DepthOrder.end(),
                         [](const DepthNode& a, const DepthNode& b) { return a.depth < b.depth; });
        state.currentEvent->type = originalType;
    }

    // Participants may leave during their OnGUI: run over a copy and skip the ones that are gone.
    const std::vector<DepthNode> order(m_DepthOrder);
    if (fromQueue)
    {
        // Starts from the last dispatch's result, so a click used by one queued event keeps the
        // flag set through the following ones; a dispatch from outside the queue clears it.
        state.eventUsedThisFrame = m_EventWasUsed;
        for (const DepthNode& node : order)
        {
            if (state.currentEvent->type == kGUIEventUsed)
                break;
            if (node.participant->IsAlive())
                ExecuteOnGUI(*node.participant, state, true);
        }
        const bool used = state.currentEvent->type == kGUIEventUsed;
        // A click that nobody used takes the keyboard focus away.
        if (originalType == kGUIEventMouseDown && !used)
            state.keyboardControl = 0;
        if ((originalType == kGUIEventMouseDown || originalType == kGUIEventMouseUp) && used)
            state.eventUsedThisFrame = true;
    }
    else
    {
        m_EventWasUsed = false;
        state.eventUsedThisFrame = false;
        // Lower depths draw last, over the higher ones.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if (it->participant->IsAlive())
                ExecuteOnGUI(*it->participant, state, true);
    }

    if (tabDirection != 0 && state.currentEvent->type != kGUIEventUsed)
    {
        const int control = CycleKeyboardFocus(m_Participants, tabDirection);
        state.keyboardControl = control == -1 ? 0 : control;
    }
    m_EventWasUsed = state.eventUsedThisFrame;
    if (m_EventWasUsed && m_EventUsedHook != nullptr)
        m_EventUsedHook();
    // This is how the caller learns that the event was used; SendQueuedEvents erases it from the
    // queue on that.
    event.type = state.currentEvent->type;
}

// Picks the control that Tab moves to. The focused participant is asked for its own next or
// previous control first; failing that, the list is searched with wrap-around for a first control
// (forwards) or a last one (backwards). The result is 0 when none is found, also for an empty
// list.
int GUIManager::CycleKeyboardFocus(const std::vector<GUIParticipant*>& candidates, int direction) const
{
    const int count = static_cast<int>(candidates.size());
    int focused = -1;
    for (int i = 0; i < count && focused < 0; ++i)
        if (candidates[i]->GetGUIState().hasKeyFocus)
            focused = i;
    if (direction > 0)
    {
        if (focused >= 0 && candidates[focused]->GetGUIState().nextKeyControl != -1)
            return candidates[focused]->GetGUIState().nextKeyControl;
        const int start = focused >= 0 ? focused + 1 : 0;
        // With 3 candidates and the focus at 2, start is 3 and the search visits 0, 1, 2, so the
        // focused one comes last.
        for (int i = 0; i < count; ++i)
        {
            const int first = candidates[(start + i) % count]->GetGUIState().firstKeyControl;
            if (first != -1)
                return first;
        }
        return 0;
    }
    if (focused >= 0 && candidates[focused]->GetGUIState().previousKeyControl != -1)
        return candidates[focused]->GetGUIState().previousKeyControl;
    // Adding count keeps the index from going below zero: with 3 candidates and the focus at 0,
    // start is 2 and the search visits 2, 1, 0.
    const int start = focused >= 0 ? focused - 1 + count : count - 1;
    for (int i = 0; i < count; ++i)
    {
        const int last = candidates[(start - i + count) % count]->GetGUIState().lastKeyControl;
        if (last != -1)
            return last;
    }
    return 0;
}

void GUIManager::SendQueuedEvents(GUIEventManager& queue, float time)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Taken before the dispatch, which changes types and leads to erased events. Repaint builds
    // its event from these copies, so mouse moves matter here although they are not dispatched
    // below.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        if (const GUIEventData* latest = queue.FindLastForDisplay(d))
            m_DisplayEvents[d] = *latest;

    std::vector<size_t> used;
    for (size_t j = 0; j < queue.GetCount(); ++j)
    {
        GUIEventData event = queue.GetAt(j);
        if (event.type == kGUIEventMouseMove)
            continue;
        if (GUIManagerIsInputType(event.type) && event.displayIndex >= 0 && event.displayIndex < kGUIDisplayCount)
            m_LastInputTime[event.displayIndex] = time;
        DispatchEvent(event, true);
        queue.GetAt(j).type = event.type;
        if (event.type == kGUIEventUsed)
            used.push_back(j);
    }
    // Back to front, so that the indices still to come stay right: with 1 and 3 used, erasing 1
    // first would move 3 to 2.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        queue.EraseAt(*it);
}

void GUIManager::Repaint(int displayIndex)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    GUIEventData event = m_DisplayEvents[displayIndex];
    event.type = kGUIEventRepaint;
    event.displayIndex = displayIndex;

    // The repaint draws into the active target: a render texture, else the display's back buffer.
    GUIRepaintTarget target;
    if (IsGfxDevice())
        target.size = Vector2f(static_cast<float>(GetGfxDevice().GetActiveRenderTargetWidth()),
                               static_cast<float>(GetGfxDevice().GetActiveRenderTargetHeight()));
    else if (ScreenManager* screen = GetScreenManagerPtr())
        target.size = Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
    target.pixelsPerPoint = m_States[displayIndex].pixelsPerPoint;
    // Must be set before the dispatch, since the clip stack needs the target for its repaint
    // state. Passing false for `fromQueue` then selects the drawing order, highest depth first,
    // and clears the used flag.
    m_States[displayIndex].clipState.SetRepaintTarget(target);
    DispatchEvent(event, false);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"

#include <cstdio>
#include <iterator>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The queued platform events, delivered in this order by DeliverIosPlatformEvents.
enum QueuedPlatformEvent : int
{
    kPlatformEventDisplayListChanged = 0,
    kPlatformEventSpare = 1, // nothing raises it in this program
    kPlatformEventPausePending = 2,
    kPlatformEventResumePending = 3,
    kPlatformEventCount = 4,
};

// Holds a PlayerPauseState number. SetPlayerPause changes it together with audio, director, time
// and cursor; WritePlayerPauseState and the reset change only the number.
int s_PauseState = kPlayerRunning;
bool s_Focus = false;
// One flag per event, not a counter: raising an event twice before DeliverIosPlatformEvents runs
// still gives scripts one message.
bool s_PlatformEvents[kPlatformEventCount] = {};
static_assert(std::size(s_PlatformEvents) == kPlatformEventCount);
// Set when a pause or resume message was queued, so that the next KorvaPause does not send it again.
bool s_PauseMessageQueued = false;

PlayerScriptCall s_LowMemoryScriptCall = nullptr;
PlayerScriptCall s_DisplayListScriptCall = nullptr;

void WarnUnlessMainThread()
{
    // A warning on standard output, not in the log; the call still runs.
    if (!Thread::CurrentThreadIsMainThread())
        std::puts("Warning: Calling KorvaPause functions should be done on the main thread!");
}

void SendBoolToAllActiveGameObjects(const MessageDescriptor& message, bool value)
{
    MessageData data(TypeOf<NonObjectType::Bool>(), value);
    SendMessageToAllActiveGameObjects(message, data);
}
} // namespace

// The message goes out before SetPlayerPause, so a script that handles it still reads the old
// pause state. It does not depend on a state change either: SetPlayerPause returns early for an
// unchanged state, but the message has been sent by then.
void KorvaPause(int paused)
{
    WarnUnlessMainThread();
    if (!s_PauseMessageQueued)
        SendBoolToAllActiveGameObjects(kOnApplicationPause, paused == 1);
    // The flag covers one call only. Delivery of the queued event leaves it set, so a KorvaPause
    // that comes after the delivery still skips its own message; the call after that sends
    // directly again.
    s_PauseMessageQueued = false;
    SetPlayerPause(paused != 0 ? kPlayerPaused : kPlayerRunning, true);
    PlayerPrefsSync();
}

bool KorvaIsPaused()
{
    return s_PauseState == kPlayerPaused;
}

void PlayerWillResignActive()
{
    WarnUnlessMainThread();
    // Leaving here keeps s_PauseMessageQueued as it was. If a resume is still queued and the flag
    // is clear, the following KorvaPause therefore sends the pause message itself.
    if (s_PauseState == kPlayerPaused || s_PlatformEvents[kPlatformEventResumePending])
        return;
    s_PauseMessageQueued = true;
    RaisePausePending();
}

void PlayerDidBecomeActive()
{
    WarnUnlessMainThread();
    if (s_PauseState != kPlayerPaused || s_PlatformEvents[kPlatformEventPausePending])
        return;
    s_PauseMessageQueued = true;
    RaiseResumePending();
}

void PlayerFocusChanged(bool focused)
{
    SetPlayerFocus(focused);
}

void PlayerLowMemory()
{
    NotifyLowMemory();
}

void SetPlayerPause(int state, bool notify)
{
    // Checked against the stored number: with 2 stored, a request for 1 or 2 is ignored and 0 is
    // accepted; with 1 stored, both 0 and 2 are accepted.
    if (state == s_PauseState || (state == kPlayerPausing && s_PauseState == kPlayerPaused) || GetBuildSettingsPtr() == nullptr)
        return;
    // Audio pauses in every state but running (pausing included).
    if (IAudio* audio = GetAudioModule())
        audio->SetPlayerPaused(state != kPlayerRunning);
    // Playables hear the pause like audio does; resuming restarts the director's DSP-clock tracking.
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->SetPaused(state != kPlayerRunning);
    // Time spent paused must never reach game time.
    TimeManager* time = GetTimeManagerPtr();
    // Runs on each accepted change, on the way into a pause as well as out of it.
    if (time != nullptr)
        time->ResyncAfterPause();
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
    {
        // kPlayerPausing matches neither branch, so the cursor stays as it is until the pause
        // completes or is withdrawn. Pause and focus pass different lock reasons,
        // kCursorLockPaused here and kCursorLockUnfocused in SetPlayerFocus.
        if (state == kPlayerPaused)
        {
            screen->SetCursorInsideWindow(false);
            screen->SetCursorLockEnabled(false, kCursorLockPaused);
        }
        else if (state == kPlayerRunning)
            screen->SetCursorLockEnabled(true, kCursorLockPaused);
    }
    // Stored after the subsystems were told and before the event fires, so listeners that ask
    // GetPlayerPause get the new state.
    s_PauseState = state;
    // Going 0, 1, 2 with notify set fires the event once, with true, at the last step.
    if (notify && state != kPlayerPausing)
        EngineCallbacks::Get().playerPauseChanged.Invoke(state == kPlayerPaused);
}

int GetPlayerPause()
{
    return s_PauseState;
}

// Later SetPlayerPause calls compare with the number written here: after kPlayerPaused is written,
// SetPlayerPause(kPlayerPaused, true) returns without firing the event.
void WritePlayerPauseState(int state)
{
    s_PauseState = state;
}

void SetPlayerFocus(bool focused)
{
    // Comes before the early return, so the cursor lock follows each call, even one that repeats
    // the current focus.
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
        screen->SetCursorLockEnabled(focused, kCursorLockUnfocused);
    // A change that arrives before the build settings is not stored, so the same value counts as a
    // change when it is reported again later.
    if (GetBuildSettingsPtr() == nullptr || focused == s_Focus)
        return;
    s_Focus = focused;
    SendBoolToAllActiveGameObjects(kOnApplicationFocus, focused);
}

bool GetPlayerFocus()
{
    return s_Focus;
}

void NotifyLowMemory()
{
    EngineCallbacks::Get().lowMemory.Invoke();
    if (s_LowMemoryScriptCall != nullptr)
        s_LowMemoryScriptCall();
}

// With both messages waiting, scripts get pause (true) first and then resume (false). Because a
// flag is cleared only after its handler returns, IsPausePending still answers true inside the
// pause handler, and raising an event from its own handler adds no second delivery.
void DeliverIosPlatformEvents()
{
    if (s_PlatformEvents[kPlatformEventDisplayListChanged])
    {
        if (s_DisplayListScriptCall != nullptr)
            s_DisplayListScriptCall();
        // Cleared even when no script call is installed; the change is not kept for a call
        // installed later.
        s_PlatformEvents[kPlatformEventDisplayListChanged] = false;
    }
    if (s_PlatformEvents[kPlatformEventPausePending])
    {
        SendBoolToAllActiveGameObjects(kOnApplicationPause, true);
        s_PlatformEvents[kPlatformEventPausePending] = false;
    }
    if (s_PlatformEvents[kPlatformEventResumePending])
    {
        SendBoolToAllActiveGameObjects(kOnApplicationPause, false);
        s_PlatformEvents[kPlatformEventResumePending] = false;
    }
}

bool IsDisplayListChangedPending()
{
    return s_PlatformEvents[kPlatformEventDisplayListChanged];
}

void RaiseDisplayListChanged()
{
    s_PlatformEvents[kPlatformEventDisplayListChanged] = true;
}

void RaisePausePending()
{
    s_PlatformEvents[kPlatformEventPausePending] = true;
}

void RaiseResumePending()
{
    s_PlatformEvents[kPlatformEventResumePending] = true;
}

bool IsPausePending()
{
    return s_PlatformEvents[kPlatformEventPausePending];
}

bool IsResumePending()
{
    return s_PlatformEvents[kPlatformEventResumePending];
}

void SetLowMemoryScriptCall(PlayerScriptCall call)
{
    s_LowMemoryScriptCall = call;
}

void SetDisplayListScriptCall(PlayerScriptCall call)
{
    s_DisplayListScriptCall = call;
}

void ResetPlayerPauseState()
{
    // Written directly, so audio, time and cursor are not resumed and no event or message goes
    // out.
    s_PauseState = kPlayerRunning;
    s_Focus = false;
    for (bool& event : s_PlatformEvents)
        event = false;
    s_PauseMessageQueued = false;
    s_LowMemoryScriptCall = nullptr;
    s_DisplayListScriptCall = nullptr;
}

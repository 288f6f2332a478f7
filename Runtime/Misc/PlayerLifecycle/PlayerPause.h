// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's pause, focus and memory warnings as the application shell reports them, and the platform events
// that the "EarlyUpdate/DeliverIosPlatformEvents" step hands to scripts in the next frame.
//
// A pause message reaches scripts exactly once: queued by PlayerWillResignActive / PlayerDidBecomeActive and
// delivered in the next frame, or sent directly by KorvaPause when the opposite message is still waiting.
// Main thread only; the pause entry points print a warning when called from another thread and go on.
#pragma once

enum PlayerPauseState : int
{
    kPlayerRunning = 0,
    kPlayerPausing = 1, // paused by request; never replaces kPlayerPaused
    kPlayerPaused = 2,
};

// Called by the shell.
/// 0 resumes, anything else pauses; sends "OnApplicationPause" unless a queued one is waiting, writes the
/// player preferences.
void KorvaPause(int paused);
/// True when the pause state is kPlayerPaused.
bool KorvaIsPaused();
/// Before the shell pauses for the background: queues the pause message (not while paused or while a resume
/// is still queued).
void PlayerWillResignActive();
/// When the shell comes back while paused: queues the resume message (not while a pause is still queued).
void PlayerDidBecomeActive();
/// Forwards to SetPlayerFocus.
void PlayerFocusChanged(bool focused);
/// Forwards to NotifyLowMemory.
void PlayerLowMemory();

// Engine side.
/// Sets the pause state (see PlayerPauseState), resynchronising time and the cursor lock; with `notify`,
/// kPlayerRunning and kPlayerPaused fire the pause-changed event. Nothing when unchanged, when kPlayerPausing
/// would replace kPlayerPaused, or before the build settings are loaded.
void SetPlayerPause(int state, bool notify);
int GetPlayerPause();
/// Stores the pause state as it is, without the time, cursor or event work of SetPlayerPause: the quit path
/// (PlayerCleanup) holds the player paused while scripts decide whether to quit.
void WritePlayerPauseState(int state);
/// Applies the cursor lock for focus; when the focus changed (and the build settings are loaded) sends
/// "OnApplicationFocus".
void SetPlayerFocus(bool focused);
/// The focus last sent to scripts; false until the first focus gain.
bool GetPlayerFocus();
/// Fires the low-memory event, then the scripts' low-memory call when one is installed.
void NotifyLowMemory();
/// The "EarlyUpdate/DeliverIosPlatformEvents" step: the display list, then the queued pause and resume
/// messages, each event cleared after it is delivered.
void DeliverIosPlatformEvents();
void RaiseDisplayListChanged();
void RaisePausePending();
void RaiseResumePending();
bool IsPausePending();
bool IsDisplayListChangedPending();
bool IsResumePending();

/// Work done on the script side; installed by the scripting layer (null removes it).
using PlayerScriptCall = void (*)();
/// The managed "KorvaEngine.Application.CallLowMemory"; installed while the scripting manager exists.
void SetLowMemoryScriptCall(PlayerScriptCall call);
/// Sends the display list to scripts and calls the managed "KorvaEngine.Display.FireDisplaysUpdated".
void SetDisplayListScriptCall(PlayerScriptCall call);

/// Back to the launch state (running, unfocused, nothing queued, no script calls); for tests.
void ResetPlayerPauseState();

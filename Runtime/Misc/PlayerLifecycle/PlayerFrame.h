// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One engine frame as the application shell runs it around every display refresh: the first-scene hand-off
// behind the splash screen, the player loop, and the quit requests acted on after the frame that saw them.
// Main thread only.
#pragma once

class AsyncOperation;

/// The shell's repaint: RunPlayerFrame(false).
void RunPlayerFrameWithRendering();
/// One engine frame; then, when the input manager's exit request is raised, the player's shutdown and the
/// shell's quit, else, when its stop request is raised, the shutdown and the end of the display link.
void RunPlayerFrame(bool batchMode);

/// The first scene loading behind the splash screen: the frame takes over the caller's reference to
/// `operation`, lets the scene activate once the splash screen has passed its first stage, releases it when
/// done, and runs the player loop only once the splash screen has finished.
void SetFirstSceneLoadingAsynchronously(AsyncOperation* operation);
bool IsFirstSceneLoadingAsynchronously();
/// The held first-scene operation; null once released.
AsyncOperation* GetFirstSceneOperation();

// The splash screen as the frame drives it, installed by the module that draws it (null removes it). Without
// one no splash screen shows: it counts as past its first stage and finished.
struct PlayerSplashScreen
{
    bool (*hasPassedFirstStage)(); // its state is above 1
    bool (*isFinished)();
    void (*beginFadeOut)();
    void (*setTimerPaused)(bool paused);
    void (*renderFrame)();   // draws the splash screen and renders and presents the frame
    void (*renderOverlay)(); // the end-of-frame step of every frame the player loop renders (may be null)
};
void SetPlayerSplashScreen(const PlayerSplashScreen* splashScreen);
/// The installed splash screen's end-of-frame step; nothing without one. Main thread, inside the frame.
void RenderPlayerSplashScreenOverlay();

/// The frame's own steps ("EarlyUpdate/DeliverIosPlatformEvents", "PostLateUpdate/UpdateResolution") into
/// their PlayerLoopCallbacks slots; engine start-up.
void RegisterPlayerFrameCallbacks();

/// Back to the launch state (no first-scene operation, no splash screen); for tests.
void ResetPlayerFrameState();

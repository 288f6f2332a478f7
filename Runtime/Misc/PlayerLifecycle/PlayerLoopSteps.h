// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's own player-loop steps: time, main-thread jobs, the script passes and delayed calls, the frame
// hooks, end-of-frame callbacks and memory maintenance; plus the decision whether a drawn frame is presented.
#pragma once

// The device's present mode: when a drawn frame goes to the screen.
enum FramePresentMode : int
{
    kFramePresentBeforeNextUpdate = 0, // early in the next frame, before its update
    kFramePresentAfterDraw = 1,        // right after the frame is drawn
};

/// Stores the player's step functions in their PlayerLoopCallbacks slots. Engine start-up without graphics,
/// after the classes' start-up hooks (the behaviour managers exist then); main thread.
void RegisterPlayerLoopCallbacks();

/// The loop condition of the FixedUpdate phase: true while the time manager owes a fixed step, advancing fixed
/// time by one step; false (dynamic time active again) once none is owed. Main thread.
bool FixedUpdateCondition();

/// Canvas hooks 1 then 2, each when set; main thread.
void RenderCanvasesHooks();
/// Canvas geometry hooks 4 then 3, each when set; main thread.
void EmitCanvasGeometryHooks();

/// Decides whether the drawn frame is presented now: always with kFramePresentAfterDraw, with
/// kFramePresentBeforeNextUpdate only on the first decision of the process, never with another mode. Every
/// call uses up the first-decision flag. The caller presents when the answer is true; main thread.
bool ExecutePresentDecision(int mode);
/// Makes the next decision the first one again, as at process start (tests that run the loop in one process).
void ResetPresentDecision();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's graphics: the device made at graphics start-up from the shell's rendering API, the frame render
// (the render manager's camera passes), the renderer steps, the present steps of the player loop and the device's
// destruction at shutdown. Without a rendering API set by the shell the player runs without a device and these
// steps do nothing. Main thread.
#pragma once

// What the shell adds around the device: its display (the system framebuffer of the screen size) once the device
// exists, and the display's shutdown before the device goes. Either may be null.
struct PlayerGraphicsShellHooks
{
    bool (*deviceCreated)() = nullptr;
    void (*shutdownDisplays)() = nullptr;
    void (*deviceDestroyed)() = nullptr;
};
void SetPlayerGraphicsShellHooks(const PlayerGraphicsShellHooks& hooks);

/// The rendering API code the shell picked from SelectRenderingAPI (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal); 0
/// (the default) runs the player without a graphics device.
void SetPlayerRenderingAPI(int api);
int GetPlayerRenderingAPI();

/// Creates the device for the shell's API; false when an API is set and no device results.
bool PlayerCreateGraphicsDevice();
/// Empty when the GPU can run the player (or there is no device), else why not.
const char* PlayerCheckGraphicsRequirements();
/// Sets the device's sRGB write from the active colour space; nothing without a device.
void PlayerApplyGraphicsColorSpace();
/// Shuts the shell's displays and destroys the device (shutdown).
void PlayerDestroyGraphicsDevice();

/// One frame render: device state check, sRGB write, frame begin, the off-screen then on-screen camera passes,
/// buffer fill jobs and the end-of-frame sync, the back buffer made active, and with presentNow the frame's end
/// and present.
void RenderPlayerFrame(bool presentNow);
/// When a drawn frame goes to the screen: 1, right after it is drawn (every back end of this system).
int GetFramePresentMode();
/// The frame-rendered flag of the present-before-update step: set when a frame was rendered, cleared when the
/// present steps present it.
bool HasPlayerRenderedFrame();

/// Installs "EarlyUpdate/PresentBeforeUpdate", "PostLateUpdate/FinishFrameRendering",
/// "PostLateUpdate/PresentAfterDraw" (a present turns the projection flip off), the frame counter resets
/// "EarlyUpdate/ResetFrameStatsAfterPresent" and "PostLateUpdate/ProfilerEndFrame" (each for its present mode) and
/// the renderer steps "EarlyUpdate/RendererNotifyInvisible", "PostLateUpdate/UpdateAllRenderers",
/// "PostLateUpdate/BatchModeUpdate" and "PostLateUpdate/ClearImmediateRenderers".
void RegisterPlayerGraphicsSteps();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The application controller's engine calls bound to the player: start-up without and with graphics, the
// headless main display, the display list, the first scene and the repaint frame. Main thread.
#pragma once

#include "Classes/KorvaAppController.h"

struct PlayerAppSettings
{
    bool noGraphics = false;                // no rendering API or device; frames are batch frames
    const char* saveFramesFolder = nullptr; // where presented frames are saved; null: not saved
    int renderingAPI = 0;                   // a ShellRenderingAPI; 0: the first one the build settings list
    bool decodeCompressedTextures = false;  // the device's caps offer no block-compressed format for sampling
};

/// The engine table of korva-player; `settings` is copied. A first scene that fails to load shuts the player down
/// and ends the application loop with exit code 1.
KorvaAppEngine MakePlayerAppEngine(const PlayerAppSettings& settings);
/// One player frame as the display link runs it: drawn when `draw` is set and the player has graphics, else a batch
/// frame that runs the game without rendering.
void RunPlayerAppFrame(bool draw);
/// From now on the shell runs frames of its own (the frames that lay the content out after a surface rebuild).
/// Before the application loop's first tick the graphics start runs none, so that saved frames and traces count
/// ticks from the first one.
void StartPlayerAppShellFrames();
/// How many frames the controller ran itself (the repaint that delivers the pause message).
long GetPlayerAppRepaintCount();

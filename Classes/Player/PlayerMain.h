// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player program that korva-player's process entry runs (main.cpp), and the services it offers to what a
// player build installs before it runs (the check runs' player, Tests/CheckScenes).
#pragma once

/// What a program that measures the player's frames from inside its process installs before PlayerMain (bench/):
/// called on the main thread after each frame of the display link with the frame's number, it returns whether the
/// next frame is drawn (a frame not drawn runs as a batch frame, as --draw-saved-frames-only runs one).
using PlayerFrameObserver = bool (*)(long frame);
/// Installs `observer` (null: none); with one installed the first frame runs as a batch frame. Main thread, before
/// PlayerMain.
void SetPlayerFrameObserver(PlayerFrameObserver observer);

/// Runs the player on its command line (`korva-player --help` lists it) and returns the process's exit code. Main
/// thread, once per process.
int PlayerMain(int argc, char** argv);

/// Starts a full-screen movie of the clip at `path` over the game, ended by a touch with `cancelOnTouch`; a movie
/// still playing stops first. While it plays the player runs no frame. Main thread, while the player runs.
void StartPlayerFullScreenMovie(const char* path, bool cancelOnTouch);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The desktop's game controllers (SDL's game-controller mapping) as the game-controller framework's controllers
// (GameController.h): a controller that SDL opens connects an extended gamepad with its name as the vendor, its
// buttons, triggers, shoulders, d-pad and sticks set the profile's elements, the start button presses pause, and a
// controller removed disconnects. Main thread.
#pragma once

union SDL_Event;

/// Applies one SDL controller event (device added or removed, button, axis); other events are ignored.
void HandleDesktopGameControllerEvent(const SDL_Event& event);
/// Disconnects and closes every controller opened here.
void CloseDesktopGameControllers();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's scenes beside level 0: the main menu (build index 0) and levels 1 to 7 (build indices 2 to 8). Both
// are made by code from level 0's description, whose shared parts (the sound players, the save data, the event
// system, the level manager's field table and its HUD) they reuse, so that every scene of the game is described
// once. Main thread, before building.
#pragma once

#include <string>

/// The characters' colours (r, g, b): the one thing in which their jumpers differ, and the colour of each one's
/// figure on the menu's characters page.
inline constexpr float kCharacterColours[][3] = {
    {0.9f, 0.35f, 0.15f}, {0.2f, 0.45f, 0.9f}, {0.95f, 0.8f, 0.2f},  {0.7f, 0.25f, 0.8f}, {0.15f, 0.75f, 0.75f},
    {0.9f, 0.9f, 0.9f},   {0.85f, 0.2f, 0.3f}, {0.35f, 0.35f, 0.4f}, {0.95f, 0.5f, 0.7f},
};

/// The menu scene's description: `MainMenu` with every reference of its field table, the save data loader, the
/// sound players and the event system, taken from `levelZero` (level 0's expanded description). False with the
/// reason when level 0 lacks a part the menu takes from it.
bool MakeMenuSceneDescription(const std::string& levelZero, std::string& out, std::string& error);

/// Level `level`'s description (1 to 7): level 0's with the level's own layout (start points, pivot starts,
/// reference yaws) and its platforms, bars and zone markers. False with the reason when `level` is out of range or
/// level 0 lacks a part the level replaces.
bool MakeLevelSceneDescription(int level, const std::string& levelZero, std::string& out, std::string& error);

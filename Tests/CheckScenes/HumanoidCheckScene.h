// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The humanoid check bundle ("korva-build-data --humanoid-check DIR"): the game's data with level0 replaced by a
// humanoid of the 25 human bones, each drawn as a small black cube, whose Animator plays a controller over two
// muscle clips: all muscles 0, and "Left Forearm Stretch" 1; its bool "Bend" switches at once from the first to the
// second. The check script of "KorvaHumanoidCheck.dll" on the humanoid sets "Bend" on a tap and logs the left
// forearm's turn every frame; a marker cube's LookAtConstraint, whose source the marker's script adds (the head),
// keeps its forward axis on the head, which that script logs. Main thread, runtime started.
#pragma once

class Avatar;

/// The scene description of the check's level0: a camera at (0, 0, -3) looking along +z over a white clear colour,
/// the humanoid "Humanoid" at the origin (its bones named after the human bones: "Hips", "LeftUpperLeg", ...) and
/// the marker "Marker" at (0.8, 0.6, -0.6).
const char* GetHumanoidCheckSceneDescription();

/// The check's avatar "HumanoidAvatar" (the builder makes it by code): the humanoid's skeleton below the Animator's
/// object with its reference pose, every human bone mapped, joint frames of the identity with limits of one radian.
/// False when the avatar's allocator fails.
bool BuildHumanoidCheckAvatar(Avatar& avatar);

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on the
/// first failure.
bool BuildHumanoidCheckData(const char* bundleFolder);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shadow check bundle ("korva-build-data --shadow-check DIR"): the game's data with level0 replaced by a capsule
// hanging over lit ground, for a run with --save-frames whose frame a checker compares with the capsule's shadow
// computed without the engine. Main thread, runtime started.
#pragma once

/// The scene description of the check's level0: the camera at (0, 6, -8) turned 30 degrees down about x (field of
/// view 60); the sun of the game's first level (white, intensity 1, shining along (-0.3, -1, 0.4), hard shadows) over
/// its flat ambient light of 0.2; the ground, a 20 x 1 x 20 box in the game's ground colour whose top face is the
/// plane y = 0; the builder's capsule (radius 0.5, height 2, upright) centred at (0, 2, 0).
const char* GetShadowCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on the
/// first failure.
bool BuildShadowCheckData(const char* bundleFolder);

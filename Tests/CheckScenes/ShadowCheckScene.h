// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shadow check bundles ("korva-build-data --shadow-check DIR" and "--point-shadow-check DIR"): the game's data
// with level0 replaced by a capsule hanging over lit ground, for a run with --save-frames whose frame a checker
// compares with the capsule's shadow computed without the engine. Main thread, runtime started.
#pragma once

// The light that casts the capsule's shadow.
enum class ShadowCheckLight
{
    kSun,   // the game's first level's sun: white, intensity 1, shining along (-0.3, -1, 0.4), hard shadows
    kPoint, // a white point light of intensity 1 and range 10 at (1, 5, 1), hard shadows, no sun
    kSpot,  // a white spot light of intensity 1, range 10 and angle 70 at (1, 5, 1) shining down, hard shadows, no sun
};

/// The scene description of the check's level0: the camera at (0, 6, -8) turned 30 degrees down about x (field of
/// view 60); flat ambient light of 0.2; the ground, a 20 x 1 x 20 box in the game's ground colour whose top face is
/// the plane y = 0; the builder's capsule (radius 0.5, height 2, upright) centred at (0, 2, 0); and `light`.
const char* GetShadowCheckSceneDescription(ShadowCheckLight light);

/// Writes the player data into `bundleFolder` with the check scene of `light` as level0. False, with the reason
/// logged, on the first failure.
bool BuildShadowCheckData(const char* bundleFolder, ShadowCheckLight light);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The lightmap check bundles: scenes whose lighting the builder's lightmap bake (Tools/DataBuilder/LightmapBake.h)
// writes, for runs with --save-frames whose frames korva-check-lit-frame compares with the bake computed without
// the engine. Main thread, runtime started.
#pragma once

#include <string>

/// The lightmap check bundle ("korva-build-data --lightmap-check DIR"): the game's data with level0 replaced by
/// the shadow check's stage (camera at (0, 6, -8) turned 30 degrees down, field of view 60, flat ambient 0.2, the
/// ground's top the plane y = 0 over x and z from -10 to 10, the capsule of radius 0.5 and height 2 centred at
/// (0, 2, 0)) with a wall (x -4..4, y 0..3, z 4.5..5.5, colour (0.8, 0.8, 0.75)) and the game's sun baked: the
/// ground and the wall are lightmapped, the capsule casts its baked shadow; the script
/// "Korva.LightingCheck.LoadAdditively" loads build scene 1 additively in frame 1. Scene 1 (the file "level1") is
/// the additive scene: a block (x 1.5..3.5, y 0..1, z 0..2, colour 0.9) lightmapped by its own baked sun (colour
/// (1, 0.6, 0.2), intensity 1, straight down) without ambient light. False, with the reason logged, on the first
/// failure.
const char* GetLightmapCheckSceneDescription();
const char* GetLightmapCheckAdditiveSceneDescription();
bool BuildLightmapCheckData(const char* bundleFolder);

/// The first level's lighting check bundle ("korva-build-data --first-level-lightmap-check DIR"): the game's data
/// with level0 made of the first level's ground, bars, landing zones, sun (baked) and ambient light, its camera where
/// the level manager puts it for the first jump (the rig at the jumper's body + (-1.889, 3.49, -2.69)), and
/// character 0's jumper at the first jump's start point turned to its yaw, in the pose it is built in, with neither
/// its scripts nor its Animator; the level's scripts, sounds, reflection probe and canvases are left out. The bake
/// lights the ground, bars and zones with the sun and the jumper's shadow. Empty when the level names no start.
std::string GetFirstLevelLightmapCheckSceneDescription();
bool BuildFirstLevelLightmapCheckData(const char* bundleFolder);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The ETC2 check bundle ("korva-build-data --etc2-check DIR"): the game's data with level0 replaced by a quad drawn
// with the unlit texture shader over a black clear colour, its texture the 16 x 16 ETC2 RGBA8 blocks of
// Etc2CheckBlocks.h (no mips, point filtering, clamped). The camera at (0, 0, -4) looks along +z with a vertical
// field of view of 60 degrees; the quad spans -0.75 to 0.75 in x and y at z = 0, texture row 0 at its bottom.
// Whether the device samples the blocks or the engine decodes them first, the frame shows the same texels.
// Main thread, runtime started.
#pragma once

#include <string>

class Texture2D;

/// The check texture's asset name in the scene.
inline constexpr const char kEtc2CheckTextureName[] = "Etc2 Pattern";

/// Fills `texture` with the check blocks; false for any other name than kEtc2CheckTextureName.
bool BuildEtc2CheckTexture(Texture2D& texture, const std::string& name);

/// The scene description of the check's level0.
const char* GetEtc2CheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on the
/// first failure.
bool BuildEtc2CheckData(const char* bundleFolder);

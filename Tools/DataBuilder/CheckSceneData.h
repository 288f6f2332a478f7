// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A check scene's bundle: the game's data with level0 replaced by the scene a check describes, whose scripting
// manager lists the assemblies the scene's scripts name after the game's. The check scenes (Tests/CheckScenes) and
// the bakes' checks (LightmapBake.h, LightProbeBake.h) write theirs through it. Main thread, runtime started.
#pragma once

#include <string>
#include <vector>

/// Writes the player data into `bundleFolder` as BuildPlayerData does, then level0 (and its sounds) as the check
/// scene described by `sceneText`. False, with the reason logged, on the first failure.
bool BuildCheckSceneData(const char* bundleFolder, const char* sceneText);

/// While a check scene's data is built: appends the assemblies its scripts name, so that the scripting manager of
/// the bundle lists them after the game's. Nothing otherwise.
void AppendCheckSceneScriptAssemblies(std::vector<std::string>& assemblies);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The lighting check's script assembly "KorvaLightingCheck.dll" that the lightmap check bundle's level0 carries a
// component of ("korva-build-data --lightmap-check"): "Korva.LightingCheck.LoadAdditively" loads the build scene 1
// (the bundle's second lightmapped scene) additively in frame 1 and logs it, so that a headless run's saved frames
// show the first scene alone before the load and both scenes' lightmaps after it.
#pragma once

inline constexpr char kLightingCheckAssembly[] = "KorvaLightingCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterLightingCheckScripts();

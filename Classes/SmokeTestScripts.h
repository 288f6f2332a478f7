// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The smoke-test script assembly "KorvaSmokeTest.dll" that the built level0 carries a component of: the class
// "Korva.SmokeTest.SmokeTestBehaviour" prints its Awake (with the serialized fields the level gave it), Start, first
// three Updates and OnApplicationQuit, so a run of the player shows that scenes load scripts with their fields and
// that the quit sequence reaches them. At Start it counts
// the runs in the player preferences ("SmokeTest@Runs"), which the next run reads back.
#pragma once

inline constexpr char kSmokeTestAssembly[] = "KorvaSmokeTest.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterSmokeTestScripts();

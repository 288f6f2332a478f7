// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script assemblies of the check runs: the game's (Classes/ScriptAssemblies/ScriptAssemblies.h) and the check scenes'
// scripts, the smoke test's among them. The check runs' player and the data builder install this list at start-up
// (SetScriptAssemblyRegistration), so that the check scenes' scripts run and their classes' fields are described.
#pragma once

/// Registers every assembly above the engine modules with the scripting runtime. Main thread, before the root
/// domain starts; once per process.
void RegisterGameAndCheckScriptAssemblies();

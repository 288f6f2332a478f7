// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script assemblies above the engine's modules that the game's data names: the game, the widget library, the
// image effects and the player benchmark's probe. The player registers them to run them; the data builder registers
// the same set to describe their classes' fields, so one list serves both. The check runs' player and the data
// builder's check options install a list of their own, which adds the check scenes' scripts (Tests/CheckScenes).
#pragma once

using ScriptAssemblyRegistration = void (*)();

/// Registers the installed list of assemblies, the game's by default. Main thread, before the root domain starts;
/// once per process.
void RegisterScriptAssemblies();

/// Installs the list RegisterScriptAssemblies registers instead of the game's (null: the game's again). Main thread,
/// before RegisterScriptAssemblies.
void SetScriptAssemblyRegistration(ScriptAssemblyRegistration registration);

/// The game's list: the player benchmark's probe, the game, the widget library and the image effects.
void RegisterGameScriptAssemblies();

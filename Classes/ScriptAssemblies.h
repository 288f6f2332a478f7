// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script assemblies above the engine's modules: the game, the widget library, the image effects and the check
// scenes' scripts. The player registers them to run them; the data builder registers the same set to describe
// their classes' fields, so one list serves both.
#pragma once

/// Registers every assembly above the engine modules with the scripting runtime. Main thread, before the root
/// domain starts; once per process.
void RegisterGameAndCheckScriptAssemblies();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Start-up and shutdown of the scripting runtime as the engine drives it. The root domain's start (bindings
// first, then this) belongs to the scripting manager; this is the runtime half of it.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

/// Starts the runtime in its fixed order: unhandled-exception policy 0; the command-line arguments (no base
/// folder); the configuration and data folders; empty debugger-agent options; the root domain
/// "VELMIR Root Domain"; the application configuration "unused_application_configuration". Then installs the
/// runtime's handle calls for ScriptingObjectHandle. Returns the root domain, null when the runtime refused
/// (it logged why); main thread, once per run, after every binding was registered.
ScriptingDomainPtr ScriptingRuntimeInitialize(const char* configurationFolder, const char* dataFolder, int argumentCount,
                                              const char* const* arguments);
/// Removes the handle calls and shuts the runtime down; the runtime's last call; main thread.
void ScriptingRuntimeShutdown();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Start and stop of the scripting runtime's root domain, as the player drives them: every binding is
// registered first, then the runtime is configured and initialised; at clean-up the log's managed stack-trace
// provider goes before the runtime shuts down. Main thread.
#pragma once

/// Registers all bindings, then starts the runtime with both folders (the "Managed" folder of the player's
/// data) and the arguments. False when the runtime refused to start (it logged why). Once per run, before the
/// engine is initialised.
bool StartScriptingRootDomain(const char* configurationFolder, const char* dataFolder, int argumentCount,
                              const char* const* arguments);
/// Removes the log's stack-trace provider and shuts the runtime down; the runtime's last call.
void ShutdownScriptingRuntime();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scripting layer's answers to the component rules and game-object queries (IGameObjectScripting): class
// queries, script assets of classes and their checks, attribute queries and wrappers. The scripting manager
// installs them when it has loaded its assemblies and removes them when it is destroyed.
#pragma once

/// Installs the scripting layer's implementation with SetGameObjectScripting. Main thread, scripting start-up.
void InstallGameObjectScripting();
/// Removes it again when it is the installed one. Main thread, scripting shutdown.
void RemoveGameObjectScripting();

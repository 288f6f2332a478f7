// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small managed assemblies for the scripting manager's tests, registered with the runtime the way script code
// registers itself, and a fixture that makes a scripting manager over an assembly list.
//
//   "KorvaEngine.dll"             the engine API's first assembly: holds nothing of its own
//   "KorvaEngine.CoreModule.dll"  KorvaEngine.Object, Component, Transform, TextAsset and the core helpers
//   "KorvaEngine.TestModule.dll"  KorvaEngine.TestOnlyClass (not searched by the fallback), StartupBase and
//                                 StartupHooks (static start-up methods)
//   "Game.dll"                    Game.Player, a script class
//   "GameScripts.dll"             script classes with message methods (Game.Mover, Walker, Runner, Sitter,
//                                 Broken, AbstractScript, Settings, Unrelated, Pool`1, Outer/Inner)
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/ScriptingTypes.h"

#include <cstdint>
#include <vector>

#include "Runtime/Serialize/Transfer/TransferFlags.h"

class Object;
class ScriptAssemblyManager;

namespace ScriptingManagerTests
{
// What the managed helpers of the core assembly saw.
struct ManagedCalls
{
    int initializeSynchronizationContext = 0;
    int registerUECatcher = 0;
    int executeTasks = 0;
    std::string projectFolder;
    bool wantsToQuitAnswer = true;
    std::vector<std::string> startupMethods; // "KorvaEngine.StartupHooks" methods, by name, as they ran
};
ManagedCalls& GetManagedCalls();

/// Reads `bytes`, written by `source`'s binary write entry, into `target` through the type-tree reader guided
/// by `source`'s type tree (as a file with a stored layout is read). Returns the bytes consumed.
uint64_t ReadObjectBytesWithTypeTree(Object& source, Object& target, const std::vector<uint8_t>& bytes, TransferFlags flags);

/// The assembly list of a player build: facade (0), core module (2), test module (0), game (1).
void UseStandardAssemblyList(ScriptAssemblyManager& manager);
/// The standard list plus "GameScripts.dll" (1).
void UseScriptAssemblyList(ScriptAssemblyManager& manager);

// A scripting manager in the manager table, with the root domain running.
class ScriptingManagerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptAssemblyManager* m_Manager = nullptr;
};
} // namespace ScriptingManagerTests

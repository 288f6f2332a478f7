// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object model, scripting and physics classes registered and started once per test executable, for test worlds
// that run script components over real physics (the physics scripting tests and the game's tests).
#pragma once

/// Registers and initialises the classes, the message table and the physics module, then the physics module's
/// script assembly. `registerMoreClasses`, when given, registers further classes of the world (after the physics
/// classes, before the type registry initialises). Call once, before the scripting root domain starts.
void StartPhysicsScriptingClasses(void (*registerMoreClasses)() = nullptr);
/// Shuts the scripting runtime down, then the physics module and the classes.
void StopPhysicsScriptingWorld();

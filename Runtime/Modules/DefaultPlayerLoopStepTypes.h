// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed step types of the default player loop: 112 class handles in loop order, seven phases.
#pragma once

// A managed class of the scripting runtime; opaque here.
struct VelmirClass;
using ScriptingClassPtr = VelmirClass*;

inline constexpr int kDefaultPlayerLoopStepTypeCount = 112;

enum PlayerLoopPhase : int
{
    kPlayerLoopInitialization,
    kPlayerLoopEarlyUpdate,
    kPlayerLoopFixedUpdate,
    kPlayerLoopPreUpdate,
    kPlayerLoopUpdate,
    kPlayerLoopPreLateUpdate,
    kPlayerLoopPostLateUpdate,
    kPlayerLoopPhaseCount
};

// Where one phase's steps lie in the step-type array.
struct PlayerLoopPhaseRange
{
    const char* name; // the phase's managed class name, e.g. "EarlyUpdate"
    int firstIndex;
    int stepCount;
};

/// Answers the managed class of one step, named "Phase/Step" (e.g. "EarlyUpdate/ClearLines"), or null when
/// the managed assembly has none. Installed by the scripting layer from its core class table.
using PlayerLoopStepClassLookup = ScriptingClassPtr (*)(const char* phaseAndStepName);

/// Installs the lookup the fill reads from (null removes it: every entry then fills as null); main thread.
void SetPlayerLoopStepClassLookup(PlayerLoopStepClassLookup lookup);

/// The phase's index range; the phase must be below kPlayerLoopPhaseCount.
const PlayerLoopPhaseRange& GetDefaultPlayerLoopPhase(PlayerLoopPhase phase);

/// The lookup name ("Phase/Step") of step type `index`; null outside [0, 112).
const char* GetDefaultPlayerLoopStepName(int index);

/// The process-wide array of 112 step types: zero until first filled, overwritten by every fill.
ScriptingClassPtr* GetDefaultPlayerLoopStepTypes();

/// Overwrites all 112 entries of `array` in loop order, each from the installed lookup (null where it has
/// no class, or when no lookup is installed); main thread.
void FillDefaultPlayerLoopStepTypes(ScriptingClassPtr* array);

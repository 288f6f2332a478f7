// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player loop: a tree of entries stored flat in one array (a root, seven phases, the steps of each phase),
// run once per frame. The default loop points each step at its slot in PlayerLoopCallbacks; scripts may hand
// over a replacement of the same shape, which is adopted at the start of the next pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/BasicString.h"

struct VelmirMethod;                            // a managed method of the scripting runtime; opaque here
using ScriptingMethodPtr = const VelmirMethod*; // as Runtime/Utilities/ScriptingTypes.h declares it

/// Answers whether the phase runs (again); main thread.
using PlayerLoopCondition = bool (*)();

// Root 0, then each phase followed by its steps: 1 + 7 + 112 entries.
inline constexpr int kDefaultPlayerLoopEntryCount = 1 + kPlayerLoopPhaseCount + kPlayerLoopStepCount;

// One node of a loop. Its subtree is the m_DescendantCount entries that follow it in the array.
struct PlayerLoopEntry
{
    PlayerLoopEntry() = default;
    /// Takes over the target handle; the source keeps none.
    PlayerLoopEntry(PlayerLoopEntry&& other) noexcept;
    /// Takes a handle of its own on the source's target object.
    PlayerLoopEntry(const PlayerLoopEntry& other);
    PlayerLoopEntry& operator=(const PlayerLoopEntry&) = delete;
    PlayerLoopEntry& operator=(PlayerLoopEntry&&) = delete;
    /// Releases the target handle.
    ~PlayerLoopEntry();

    core::string m_Name;                                    // empty in the default loop
    uint64_t m_DescendantCount = 0;                         // every entry below this one, not only the children
    ScriptingClassPtr m_ManagedType = nullptr;              // the managed class of the phase or step
    ScriptingObjectHandle m_Target;                         // target of m_UpdateMethod; kind 2 caches the object
    ScriptingMethodPtr m_UpdateMethod = nullptr;            // managed work of a step, when it has no native slot
    PlayerLoopStepFunction* m_NativeFunctionSlot = nullptr; // the slot a native step calls through; null in phases
    PlayerLoopCondition m_LoopCondition = nullptr;          // a phase with one runs while it answers true
};

/// Calls a managed update method on its target (null for a static method); installed by the scripting layer,
/// which logs a managed exception and returns. Main thread.
using PlayerLoopMethodInvoker = void (*)(ScriptingMethodPtr method, ScriptingObjectPtr target);

/// Installs the invoker (null removes it: managed steps are then skipped); main thread.
void SetPlayerLoopMethodInvoker(PlayerLoopMethodInvoker invoker);

/// One pass over the current loop: adopts a pending replacement, builds the default loop on first use, samples
/// whether the world plays. A call from inside a pass logs an error and does nothing. Main thread.
void PlayerLoop();

/// Runs the children of `entry` (repeatedly while its loop condition answers true); main thread.
void RunPlayerLoopSystems(const PlayerLoopEntry& entry);

/// The game world runs this pass (sampled at the start of each pass); the gate of steps that only run in play.
bool IsWorldPlayingThisFrame();
/// Overrides the sample until the next pass takes a new one (passes run through RunPlayerLoopSystems directly).
void SetWorldPlayingThisFrame(bool playing);
/// The frame is rendered this pass (initially true); the gate of rendering steps.
bool IsRenderingThisFrame();
/// Set by the frame driver before each pass; main thread.
void SetRenderingThisFrame(bool rendering);

/// Empties the replacement buffer that the buffer index selects, gives it `entryCount` new entries and returns
/// the first; the scripting layer builds a replacement there and passes its root to SetPendingPlayerLoop. The
/// entries live until that buffer is reused after the next adoption or the loops are freed. Main thread.
PlayerLoopEntry* GetCustomPlayerLoopBuffer(size_t entryCount);
/// Makes `root` the loop that the next pass adopts; main thread.
void SetPendingPlayerLoop(PlayerLoopEntry* root);
/// Frees both replacement buffers and makes the default loop pending, so that scripts' loops never outlive
/// their domain; registered with the before-domain-unload event when the default loop is built. Main thread.
void ResetPlayerLoopOnDomainUnload();
/// Frees the default loop and both buffers and forgets the current and pending loops; runtime clean-up.
void FreePlayerLoops();

/// The root of the default loop (kDefaultPlayerLoopEntryCount entries); null until the first pass builds it.
const PlayerLoopEntry* GetDefaultPlayerLoop();
/// The root of the loop the passes run; null before the first pass.
const PlayerLoopEntry* GetCurrentPlayerLoop();

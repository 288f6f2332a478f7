// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Hooks for jobs compiled ahead of time by the Tolvar job compiler: a table of the native functions they call by
// name, and the abort path through which such a job reports an exception.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/HashMap.h"

// A native function as the compiled jobs call it; callers cast it back to its real type.
using TolvarFunction = void (*)();

struct TolvarNameHash
{
    uint32_t operator()(const core::string& name) const;
};

// Created by the runtime initialisation list or on first use (area "Managers", label Manager); destroyed at the
// runtime clean-up. Written during start-up only; read from any thread afterwards.
class TolvarCompilerService
{
public:
    /// An empty table holding only "tolvar_abort".
    TolvarCompilerService();
    TolvarCompilerService(const TolvarCompilerService&) = delete;
    TolvarCompilerService& operator=(const TolvarCompilerService&) = delete;

    /// Enters `function` under `name`; a later registration of the same name replaces it. Main thread, start-up.
    void RegisterFunction(const core::string& name, TolvarFunction function);
    /// The function registered under `name`, or null.
    TolvarFunction FindFunction(const core::string& name) const;
    size_t GetFunctionCount() const { return m_Functions.size(); }

private:
    core::hash_map<core::string, TolvarFunction, TolvarNameHash> m_Functions;
};

/// The service, created on first use; any thread once start-up is over.
TolvarCompilerService& GetTolvarCompilerService();

/// Reports "<first>: <second>" as an exception thrown by a compiled job, then resumes the calling thread at the jump
/// point of its abort slot with value 1. A thread without a slot has nowhere to resume: the process aborts.
[[noreturn]] void TolvarAbort(const char* first, const char* second);

// Abort slots, used by the runtime of compiled jobs: a thread takes a slot, records its jump point in the slot's
// buffer and stores the slot number (1-based) in its thread-local slot; TolvarAbort jumps there.
constexpr int kTolvarAbortSlotCount = 128;
/// A free slot number (1..128), or -1 when every slot is taken; any thread.
int AcquireTolvarAbortSlot();
/// Returns a slot to the free list; any thread.
void ReleaseTolvarAbortSlot(int slot);
/// The jump buffer of a slot number.
jmp_buf& GetTolvarAbortJumpBuffer(int slot);
/// The calling thread's slot number (0 = none).
void SetCurrentThreadTolvarAbortSlot(int slot);
int GetCurrentThreadTolvarAbortSlot();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The machinery one module table shares with the others: its record pointer, its lock, the accessor, the
// builder and the destroyer. Internal to ModuleScriptingClasses.cpp and its tests.
#pragma once

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Threads/Mutex.h"

/// The lookup of one slot in the table's assembly; required ones report what is missing.
void* LookUpModuleScriptingSlot(const char* assemblyFileName, const ModuleScriptingSlot& slot);

template <typename Record, const ModuleScriptingTableInfo& Info> class ModuleScriptingTable
{
public:
    /// The built record; the first call builds it and registers builder and destroyer with the class tables.
    static Record& Get()
    {
        if (Record* record = s_Record.load(std::memory_order_acquire))
            return *record;
        Mutex::ScopedLock lock(Lock());
        if (s_Record.load(std::memory_order_relaxed) == nullptr)
        {
            BuildLocked();
            RegisterScriptingClassTable(&Build, &Destroy);
        }
        return *s_Record.load(std::memory_order_relaxed);
    }
    static Record* GetPtr() { return s_Record.load(std::memory_order_acquire); }
    static void Build()
    {
        Mutex::ScopedLock lock(Lock());
        BuildLocked();
    }
    static void Destroy()
    {
        Mutex::ScopedLock lock(Lock());
        Record* record = s_Record.exchange(nullptr, std::memory_order_acq_rel);
        if (record != nullptr)
            KORVA_FREE(kMemScriptManager, record);
    }

private:
    static Mutex& Lock()
    {
        static Mutex s_Lock;
        return s_Lock;
    }
    // Allocates and publishes the record before any lookup, then fills every slot in order.
    static void BuildLocked()
    {
        if (Record* old = s_Record.exchange(nullptr, std::memory_order_acq_rel))
            KORVA_FREE(kMemScriptManager, old);
        void* memory = KORVA_MALLOC_ALIGNED(kMemScriptManager, sizeof(Record), 16);
        std::memset(memory, 0, sizeof(Record));
        s_Record.store(static_cast<Record*>(memory), std::memory_order_release);
        void** slots = static_cast<void**>(memory);
        for (size_t i = 0; i < Info.slotCount; ++i)
            slots[i] = LookUpModuleScriptingSlot(Info.assemblyFileName, Info.slots[i]);
    }

    static inline std::atomic<Record*> s_Record{nullptr};
};

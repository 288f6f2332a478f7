// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Jobs/TolvarCompilerService.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <pthread.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Log mode of the abort report: an exception, printed with its (empty) file and line as it is, without stack trace.
constexpr int kTolvarAbortLogMode = kLogModeRecordAsIs | kLogModeNoStackTrace | kLogModeException | kLogModeFileLine;
// Keeps the table in which compiled jobs find native functions by name, and a fixed pool of jump
// buffers through which a failing job leaves its code. A thread acquires a slot, records a jump
// point in the slot's buffer and stores the slot number for itself; TolvarAbort then logs the
// exception and jumps there. Slot numbers start at 1 and array indices at 0, so that 0 can mean a
// thread without a slot. The mutex guards the free list only: a buffer belongs to whoever holds
// its slot, and the function table takes no lock.
static_assert(kTolvarAbortLogMode == 0x460100);

RuntimeStatic<TolvarCompilerService> s_TolvarCompilerService(kMemManager, "Managers", "TolvarCompilerService");

// The free list of abort slots: each entry holds the index of the next free slot, the last -1; the head is 0.
constexpr std::array<int, kTolvarAbortSlotCount> MakeFreeList()
{
    std::array<int, kTolvarAbortSlotCount> next{};
    for (int i = 0; i < kTolvarAbortSlotCount; ++i)
        next[i] = i + 1 < kTolvarAbortSlotCount ? i + 1 : -1;
    return next;
}

std::array<int, kTolvarAbortSlotCount> s_NextFreeSlot = MakeFreeList();
int s_FreeSlotHead = 0;
jmp_buf s_JumpBuffers[kTolvarAbortSlotCount];

// A function-local static is built on first use, so the mutex is ready whatever the order of
// static initialisation.
Mutex& SlotMutex()
{
    static Mutex mutex;
    return mutex;
}

pthread_key_t CreateSlotKey()
{
    pthread_key_t key;
    pthread_key_create(&key, nullptr);
    return key;
}

// Returns a reference because the clean-up replaces the key in place.
pthread_key_t& SlotKey()
{
    static pthread_key_t key = CreateSlotKey();
    return key;
}

// At the runtime clean-up every thread forgets its slot.
void RecreateSlotKey(void*)
{
    // Deleting a key calls no destructors, and the values are plain numbers that own nothing. A
    // new key reads as null on every thread, which is slot 0.
    pthread_key_delete(SlotKey());
    SlotKey() = CreateSlotKey();
}

RuntimeInitCleanupRegistration s_SlotKeyCleanup(nullptr, &RecreateSlotKey, -1000000);
} // namespace

uint32_t TolvarNameHash::operator()(const core::string& name) const
{
    uint64_t hash = CityHash64(name.c_str(), name.size());
    // Folds the upper half into the lower, so that both affect the result: 0x0000000100000002
    // gives 1 ^ 2 = 3.
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

TolvarCompilerService::TolvarCompilerService() : m_Functions(kMemManager)
{
    RegisterFunction(core::string("tolvar_abort", kMemManager), reinterpret_cast<TolvarFunction>(&TolvarAbort));
}

void TolvarCompilerService::RegisterFunction(const core::string& name, TolvarFunction function)
{
    auto inserted = m_Functions.insert(name, function);
    // The insert may have found an entry already under this name; the assignment is what makes the
    // last registration win.
    inserted.first->second = function;
}

TolvarFunction TolvarCompilerService::FindFunction(const core::string& name) const
{
    auto found = m_Functions.find(name);
    return found != m_Functions.end() ? found->second : nullptr;
}

TolvarCompilerService& GetTolvarCompilerService()
{
    return *s_TolvarCompilerService.EnsureCreated();
}

void TolvarAbort(const char* first, const char* second)
{
    core::string message = core::FormatString(
        "%s: %s\nThis Exception was thrown from a job compiled with Tolvar, which has limited exception support. Turn off tolvar "
        "(Jobs -> Enable Tolvar Compiler) to inspect full exceptions & stacktraces.",
        first, second);
    LogMessageRecord record;
    record.message = message.c_str();
    record.file = "";
    record.line = -1;
    record.mode = kTolvarAbortLogMode;
    ReportLogMessage(record);
    // longjmp runs no destructors, so the string is emptied by hand before the jump.
    message = core::string();

    int slot = GetCurrentThreadTolvarAbortSlot();
    if (slot < 1 || slot > kTolvarAbortSlotCount)
    {
        // No compiled-job runtime recorded a jump point on this thread: there is nowhere to resume.
        KORVA_FATAL("TolvarAbort on a thread without an abort slot");
    }
    // Slot 1 uses buffer 0. The function that called setjmp must not have returned yet.
    longjmp(s_JumpBuffers[slot - 1], 1);
}

int AcquireTolvarAbortSlot()
{
    Mutex::ScopedLock lock(SlotMutex());
    if (s_FreeSlotHead < 0)
        return -1;
    int index = s_FreeSlotHead;
    // The first call takes index 0, moves the head to 1 and returns slot 1. Taking the last entry
    // makes the head -1, which the next call reports as full.
    s_FreeSlotHead = s_NextFreeSlot[index];
    return index + 1;
}

void ReleaseTolvarAbortSlot(int slot)
{
    KORVA_FAIL_COND(slot < 1 || slot > kTolvarAbortSlotCount, "Abort slot %d does not exist", slot);
    Mutex::ScopedLock lock(SlotMutex());
    // Pushes the slot to the front: releasing 17 links entry 16 to the old head and makes 16 the
    // head. Release a slot once per acquire, since the list does not record which slots are taken.
    s_NextFreeSlot[slot - 1] = s_FreeSlotHead;
    s_FreeSlotHead = slot - 1;
}

jmp_buf& GetTolvarAbortJumpBuffer(int slot)
{
    KORVA_ASSERT(slot >= 1 && slot <= kTolvarAbortSlotCount, "abort slot %d does not exist", slot);
    return s_JumpBuffers[slot - 1];
}

void SetCurrentThreadTolvarAbortSlot(int slot)
{
    // The number itself is stored as the pointer value, so nothing is allocated, and a thread that
    // never set one reads null, that is 0.
    pthread_setspecific(SlotKey(), reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
}

int GetCurrentThreadTolvarAbortSlot()
{
    return static_cast<int>(reinterpret_cast<intptr_t>(pthread_getspecific(SlotKey())));
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/LogMessageOnce.h"

#include <set>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Set nodes are allocated under the Utility label.
template <typename T> struct LogOnceAllocator
{
    using value_type = T;

    LogOnceAllocator() = default;
    template <typename U> LogOnceAllocator(const LogOnceAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemUtility, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemUtility, pointer); }

    template <typename U> bool operator==(const LogOnceAllocator<U>&) const { return true; }
};

struct LogOnceKey
{
    core::string message;
    int mode;
    int instanceID;
};

// Ordered by instance ID, then mode, then message.
struct LogOnceKeyLess
{
    bool operator()(const LogOnceKey& a, const LogOnceKey& b) const
    {
        if (a.instanceID != b.instanceID)
            return a.instanceID < b.instanceID;
        if (a.mode != b.mode)
            return a.mode < b.mode;
        return a.message < b.message;
    }
};

} // namespace

struct LogOnceState
{
    // Rendering and graphics-device threads log through here too, so the set needs its own lock.
    Mutex mutex;
    std::set<LogOnceKey, LogOnceKeyLess, LogOnceAllocator<LogOnceKey>> messages;
};

namespace
{
// Created by the runtime initialisation (or on first use), destroyed with the runtime clean-up.
RuntimeStatic<LogOnceState> s_LogMessages(kMemUtility, "Log System", "LogMessages");

LogOnceState& GetLogOnceState()
{
    return *s_LogMessages.EnsureCreated();
}
} // namespace

RuntimeStatic<LogOnceState>& GetLogMessagesOnceStatic()
{
    return s_LogMessages;
}

void LogMessageOnce(const core::string& message, int mode, int instanceID)
{
    LogOnceState& state = GetLogOnceState();
    {
        Mutex::ScopedLock lock(state.mutex);
        if (!state.messages.insert(LogOnceKey{core::string(message, kMemUtility), mode, instanceID}).second)
            return;
    }

    // Reported outside the lock: log callbacks may log again.
    LogMessageRecord record;
    record.message = message.c_str();
    record.strippedStackTrace = "";
    record.stackTrace = "";
    record.errorNumber = 0;
    record.file = "";
    record.line = 0;
    record.mode = mode;
    record.instanceID = instanceID;
    record.identifier = 0;
    record.notify = true;
    ReportLogMessage(record);
}

void ClearLogMessagesOnce()
{
    LogOnceState& state = GetLogOnceState();
    Mutex::ScopedLock lock(state.mutex);
    state.messages.clear();
}

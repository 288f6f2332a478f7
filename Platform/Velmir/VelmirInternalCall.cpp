// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirInternalCall.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
struct InternalCallTable
{
    Mutex mutex;
    std::unordered_map<std::string, const void*> functions;
};

InternalCallTable& InternalCalls()
{
    static InternalCallTable table;
    return table;
}

// The table's nodes come from the engine's memory manager: they are freed by the runtime clean-up, while the
// manager still takes them back, not by the exit-time destructor that runs after it is gone.
void ReleaseInternalCallsAtCleanup(void*)
{
    VelmirReleaseInternalCalls();
}

RuntimeInitCleanupRegistration s_InternalCallCleanup(nullptr, &ReleaseInternalCallsAtCleanup);
} // namespace

void VelmirReleaseInternalCalls()
{
    InternalCallTable& table = InternalCalls();
    Mutex::ScopedLock lock(table.mutex);
    std::unordered_map<std::string, const void*>().swap(table.functions);
}

void VelmirAddInternalCall(const char* name, const void* function)
{
    KORVA_FAIL_COND(name == nullptr || *name == '\0' || function == nullptr,
                    "Cannot register an internal call without name or function");
    InternalCallTable& table = InternalCalls();
    Mutex::ScopedLock lock(table.mutex);
    table.functions[name] = function;
}

void* VelmirLookupInternalCall(const char* fullName)
{
    if (fullName == nullptr)
        return nullptr;
    InternalCallTable& table = InternalCalls();
    Mutex::ScopedLock lock(table.mutex);
    auto found = table.functions.find(fullName);
    if (found != table.functions.end())
        return const_cast<void*>(found->second);
    const char* parenthesis = std::strchr(fullName, '(');
    if (parenthesis == nullptr)
        return nullptr;
    found = table.functions.find(std::string(fullName, parenthesis));
    return found != table.functions.end() ? const_cast<void*>(found->second) : nullptr;
}

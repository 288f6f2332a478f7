// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirInternalCall.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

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
} // namespace

void VelmirAddInternalCall(const char* name, const void* function)
{
    KORVA_FAIL_COND(name == nullptr || *name == '\0' || function == nullptr,
                    "Cannot register an internal call without name or function");
    InternalCallTable& table = InternalCalls();
    Mutex::ScopedLock lock(table.mutex);
    table.functions[name] = function;
}

const void* VelmirLookupInternalCall(const char* fullName)
{
    if (fullName == nullptr)
        return nullptr;
    InternalCallTable& table = InternalCalls();
    Mutex::ScopedLock lock(table.mutex);
    auto found = table.functions.find(fullName);
    if (found != table.functions.end())
        return found->second;
    const char* parenthesis = std::strchr(fullName, '(');
    if (parenthesis == nullptr)
        return nullptr;
    found = table.functions.find(std::string(fullName, parenthesis));
    return found != table.functions.end() ? found->second : nullptr;
}

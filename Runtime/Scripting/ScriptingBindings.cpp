// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingBindings.h"

#include <string>
#include <unordered_map>

#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/Jobs/TolvarCompilerService.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// From program load until the run-time clean-up frees them.
dynamic_array<ScriptingBindingHook> s_BindingHooks(kMemDynamicArray);
// Every name registered through RegisterBinding with its function, so that a second implementation of a name
// is caught instead of silently replacing the first.
std::unordered_map<std::string, const void*> s_RegisteredBindings;

void FreeBindingHooks(void*)
{
    s_BindingHooks.clear_dealloc();
    std::unordered_map<std::string, const void*>().swap(s_RegisteredBindings);
}

RuntimeInitCleanupRegistration s_BindingHooksCleanup(nullptr, &FreeBindingHooks, 1);
} // namespace

void AddBindingHook(ScriptingBindingHook hook)
{
    KORVA_ASSERT_MAIN_THREAD();
    s_BindingHooks.push_back(hook);
}

bool RegisterBinding(const char* name, const void* function)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (name == nullptr || *name == '\0' || function == nullptr)
    {
        KORVA_ERROR("A binding cannot be registered without name or function.");
        return false;
    }
    const auto [entry, added] = s_RegisteredBindings.emplace(name, function);
    if (!added && entry->second != function)
    {
        KORVA_ERROR("The binding '%s' is registered twice with different functions; the first one is kept.", name);
        return false;
    }
    for (ScriptingBindingHook hook : s_BindingHooks)
        hook(name, function);
    // Jobs compiled ahead of time call the engine's native functions by their binding names.
    GetTolvarCompilerService().RegisterFunction(core::string(name, kMemManager),
                                                reinterpret_cast<TolvarFunction>(const_cast<void*>(function)));
    VelmirAddInternalCall(name, function);
    return true;
}

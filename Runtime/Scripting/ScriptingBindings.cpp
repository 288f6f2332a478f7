// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingBindings.h"

#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// From program load until the run-time clean-up frees it.
dynamic_array<ScriptingBindingHook> s_BindingHooks(kMemDynamicArray);

void FreeBindingHooks(void*)
{
    s_BindingHooks.clear_dealloc();
}

RuntimeInitCleanupRegistration s_BindingHooksCleanup(nullptr, &FreeBindingHooks, 1);
} // namespace

void AddBindingHook(ScriptingBindingHook hook)
{
    s_BindingHooks.push_back(hook);
}

void RegisterBinding(const char* name, const void* function)
{
    for (ScriptingBindingHook hook : s_BindingHooks)
        hook(name, function);
    VelmirAddInternalCall(name, function);
}

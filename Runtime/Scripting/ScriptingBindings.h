// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the native functions script code calls by binding name: "<namespace>.<class>::<method>",
// without a parameter list (for example "KorvaEngine.Transform::get_position_Injected"). Every registration
// passes through the binding hooks first, so other engine services see each pair, is entered in the job compiler's
// name table, and then goes to the scripting runtime, which accepts registrations before its initialisation.
#pragma once

#include <cstddef>

/// Receives every (binding name, native function) pair registered after the hook was added.
using ScriptingBindingHook = void (*)(const char* name, const void* function);

/// Appends a hook; hooks are never removed. Add hooks before RegisterAllBindings runs to see every binding.
/// Main thread, start-up.
void AddBindingHook(ScriptingBindingHook hook);
/// Calls every hook in the order they were added, then registers the pair with the scripting runtime. A hook
/// cannot refuse a registration. A name already registered here with another function is an error: logged,
/// false, and the first function stays (registering the same pair again, as a restarted runtime does, is
/// accepted). Main thread, start-up.
bool RegisterBinding(const char* name, const void* function);

/// One row of a binding family's table: the binding name and its native function.
struct ScriptingBinding
{
    const char* name;
    const void* function;
};

/// Registers every row of `bindings` with RegisterBinding, in order. Main thread, start-up.
template <size_t N> void RegisterBindings(const ScriptingBinding (&bindings)[N])
{
    for (const ScriptingBinding& binding : bindings)
        RegisterBinding(binding.name, binding.function);
}
/// Registers the bindings of every binding family of this build, once each; the first step of starting the
/// root domain. Main thread, once per process.
void RegisterAllBindings();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Binding wrappers: how managed engine code reaches a native function registered under a binding name.
//
//   static Binding<VelmirString*(Object*)> s_GetName("KorvaEngine.Object::GetName(KorvaEngine.Object)");
//   return s_GetName(this);
//
// The wrapper asks for the full name with its parameter list; the runtime's lookup tries that text, then the
// text before the first "(", which is how the engine registers its bindings. The function found is cached in
// the wrapper's slot until ForgetResolvedBindings (a runtime started afresh, as tests do, may register other
// functions under the same names). When nothing is registered, the call raises
// System.MissingMethodException with the full name as its message and the slot stays empty, so the next call
// looks again.
//
// Native signatures, as every binding implementation declares them:
//   - instance bindings take the managed self first, then the declared arguments;
//   - managed references (engine objects, strings, arrays, types) cross as the Velmir mirror pointer;
//   - enumerations as their 32-bit value, booleans as the one-byte bool, other numbers as themselves;
//   - "_Injected" and "INTERNAL_" forms take each value-type argument as a pointer to a copy, and write a
//     value-type result through a pointer to a zeroed local passed last; out parameters likewise.
// Exceptions raised by the native function (a C++ throw of VelmirRaisedException) pass through unchanged.
#pragma once

#include <atomic>
#include <cstdint>

namespace KorvaEngine
{

/// The native function registered for `fullName`, cached in `slot` with the resolution generation it was found
/// in (`generation`). Raises System.MissingMethodException with `fullName` as its message when none is registered
/// (never returns null); threads attached to the runtime.
void* ResolveBindingFunction(std::atomic<void*>& slot, std::atomic<uint32_t>& generation, const char* fullName);

/// Starts a new resolution generation: every wrapper looks its name up again at its next call. For a runtime shut
/// down and started again; no binding call may run meanwhile. Main thread.
void ForgetResolvedBindings();

template <typename Signature> class Binding;

template <typename R, typename... A> class Binding<R(A...)>
{
public:
    // constexpr so that a function-local static wrapper is constant-initialised: no guard, no registration order.
    explicit constexpr Binding(const char* fullName) : m_FullName(fullName) {}
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    /// Calls the native function with the arguments unchanged and returns its result unchanged.
    R operator()(A... arguments)
    {
        using Function = R (*)(A...);
        Function function = reinterpret_cast<Function>(ResolveBindingFunction(m_Slot, m_Generation, m_FullName));
        return function(arguments...);
    }

    const char* GetFullName() const { return m_FullName; }
    /// True once a call has found the native function.
    bool IsResolved() const { return m_Slot.load(std::memory_order_acquire) != nullptr; }

private:
    const char* m_FullName;
    // No lock: two first calls may both look the name up and store the same pointer.
    std::atomic<void*> m_Slot{nullptr};
    std::atomic<uint32_t> m_Generation{0};
};
} // namespace KorvaEngine

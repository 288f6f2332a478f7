// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Generated invokers: turn the runtime's `void**` argument array into a call of an ordinary C++ function
// and its result into a managed reference. Included by VelmirRegistration.h; script code does not use it
// directly.
//
// How C++ parameter types map to what the runtime passes in each argument slot:
//   T* where T derives from VelmirObject  a managed reference; the slot is the reference itself
//   T& (any T)                            a by-reference (ref/out) parameter; the slot is the variable's address
//   other T* (void*, float*, ...)         a native pointer value (IntPtr); the slot holds the pointer
//   other T (numbers, enums, structs)     a value; the slot holds the value
// An instance method is a member function: `this` is the object, or the value data for value types.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirMethod;

/// Runs a registered method: `self` is the object (value data for value-type methods; ignored for static
/// ones), `arguments` the argument slots. Returns the result as a managed reference (boxed for values, null
/// for void). A managed exception leaves it as a C++ throw of VelmirRaisedException.
using VelmirMethodInvoker = VelmirObject* (*)(const VelmirMethod* method, void* self, void** arguments);

enum VelmirNativeKind : uint8_t
{
    kVelmirNativeVoid,
    kVelmirNativeValue,
    kVelmirNativePointer,
    kVelmirNativeObject,
    kVelmirNativeByRefValue,
    kVelmirNativeByRefObject,
};

// One parameter or the result as the C++ signature declares it; checked against the managed types at
// registration. `size` is the byte size of the value (or of the referenced value for by-reference slots).
struct VelmirNativeSlot
{
    VelmirNativeKind kind;
    uint32_t size;
};

struct VelmirNativeSignature
{
    VelmirNativeSlot result;
    const VelmirNativeSlot* parameters;
    int parameterCount;
    bool instance;
    uint32_t selfSize; // sizeof the C++ class of `this` for instance methods
};

/// Boxes a value result of `method` into its return class; null when boxing fails.
VelmirObject* VelmirBoxMethodResult(const VelmirMethod* method, const void* value);

template <typename T>
inline constexpr bool kVelmirIsObjectPointer =
    std::is_pointer_v<T>&& std::is_base_of_v<VelmirObject, std::remove_cv_t<std::remove_pointer_t<T>>>;

template <typename T> struct VelmirNativeArgument
{
    static_assert(!std::is_rvalue_reference_v<T>, "managed parameters cannot be rvalue references");
    using Referenced = std::remove_reference_t<T>;

    static constexpr VelmirNativeSlot kSlot = []
    {
        if constexpr (std::is_lvalue_reference_v<T>)
            return VelmirNativeSlot{kVelmirIsObjectPointer<std::remove_cv_t<Referenced>> ? kVelmirNativeByRefObject
                                                                                         : kVelmirNativeByRefValue,
                                    static_cast<uint32_t>(sizeof(Referenced))};
        else if constexpr (kVelmirIsObjectPointer<T>)
            return VelmirNativeSlot{kVelmirNativeObject, kVelmirReferenceSize};
        else if constexpr (std::is_pointer_v<T>)
            return VelmirNativeSlot{kVelmirNativePointer, static_cast<uint32_t>(sizeof(T))};
        else
            return VelmirNativeSlot{kVelmirNativeValue, static_cast<uint32_t>(sizeof(T))};
    }();

    static T Read(void* slot)
    {
        if constexpr (std::is_lvalue_reference_v<T>)
            return *static_cast<Referenced*>(slot);
        else if constexpr (kVelmirIsObjectPointer<T>)
            return static_cast<T>(slot);
        else
        {
            static_assert(std::is_trivially_copyable_v<T>, "managed values cross as trivially copyable C++ values");
            // The slot may be any address the caller chose (struct data inside an object), so copy bytewise.
            alignas(T) unsigned char storage[sizeof(T)];
            std::memcpy(storage, slot, sizeof(T));
            return *std::launder(reinterpret_cast<T*>(storage));
        }
    }
};

template <typename R>
inline constexpr VelmirNativeSlot kVelmirNativeResultSlot = []
{
    static_assert(!std::is_reference_v<R>, "managed methods return values or references, not C++ references");
    if constexpr (std::is_void_v<R>)
        return VelmirNativeSlot{kVelmirNativeVoid, 0};
    else if constexpr (kVelmirIsObjectPointer<R>)
        return VelmirNativeSlot{kVelmirNativeObject, kVelmirReferenceSize};
    else if constexpr (std::is_pointer_v<R>)
        return VelmirNativeSlot{kVelmirNativePointer, static_cast<uint32_t>(sizeof(R))};
    else
        return VelmirNativeSlot{kVelmirNativeValue, static_cast<uint32_t>(sizeof(R))};
}();

template <typename R> VelmirObject* VelmirNativeResult(const VelmirMethod* method, const R& value)
{
    if constexpr (kVelmirIsObjectPointer<R>)
        return const_cast<VelmirObject*>(static_cast<const VelmirObject*>(value));
    else
    {
        static_assert(std::is_trivially_copyable_v<R>, "managed values cross as trivially copyable C++ values");
        return VelmirBoxMethodResult(method, &value);
    }
}

template <typename R, typename... A> struct VelmirStaticFunctionTraits
{
    static constexpr bool kInstance = false;
    static constexpr uint32_t kSelfSize = 0;
    static constexpr VelmirNativeSlot kResult = kVelmirNativeResultSlot<R>;
    static constexpr VelmirNativeSlot kParameters[sizeof...(A) + 1] = {VelmirNativeArgument<A>::kSlot..., {kVelmirNativeVoid, 0}};
    static constexpr int kParameterCount = static_cast<int>(sizeof...(A));

    template <auto Function, size_t... I>
    static VelmirObject* Call(const VelmirMethod* method, void*, void** arguments, std::index_sequence<I...>)
    {
        (void)arguments;
        if constexpr (std::is_void_v<R>)
        {
            Function(VelmirNativeArgument<A>::Read(arguments[I])...);
            return nullptr;
        }
        else
            return VelmirNativeResult<R>(method, Function(VelmirNativeArgument<A>::Read(arguments[I])...));
    }
};

template <typename R, typename C, typename... A> struct VelmirMemberFunctionTraits
{
    static constexpr bool kInstance = true;
    static constexpr uint32_t kSelfSize = static_cast<uint32_t>(sizeof(C));
    static constexpr VelmirNativeSlot kResult = kVelmirNativeResultSlot<R>;
    static constexpr VelmirNativeSlot kParameters[sizeof...(A) + 1] = {VelmirNativeArgument<A>::kSlot..., {kVelmirNativeVoid, 0}};
    static constexpr int kParameterCount = static_cast<int>(sizeof...(A));

    template <auto Function, size_t... I>
    static VelmirObject* Call(const VelmirMethod* method, void* self, void** arguments, std::index_sequence<I...>)
    {
        (void)arguments;
        C* target = static_cast<C*>(self);
        if constexpr (std::is_void_v<R>)
        {
            (target->*Function)(VelmirNativeArgument<A>::Read(arguments[I])...);
            return nullptr;
        }
        else
            return VelmirNativeResult<R>(method, (target->*Function)(VelmirNativeArgument<A>::Read(arguments[I])...));
    }
};

template <typename F> struct VelmirFunctionTraits;
template <typename R, typename... A> struct VelmirFunctionTraits<R (*)(A...)> : VelmirStaticFunctionTraits<R, A...>
{
    using Sequence = std::index_sequence_for<A...>;
};
template <typename R, typename... A> struct VelmirFunctionTraits<R (*)(A...) noexcept> : VelmirStaticFunctionTraits<R, A...>
{
    using Sequence = std::index_sequence_for<A...>;
};
template <typename R, typename C, typename... A>
struct VelmirFunctionTraits<R (C::*)(A...)> : VelmirMemberFunctionTraits<R, C, A...>
{
    using Sequence = std::index_sequence_for<A...>;
};
template <typename R, typename C, typename... A>
struct VelmirFunctionTraits<R (C::*)(A...) const> : VelmirMemberFunctionTraits<R, const C, A...>
{
    using Sequence = std::index_sequence_for<A...>;
};
template <typename R, typename C, typename... A>
struct VelmirFunctionTraits<R (C::*)(A...) noexcept> : VelmirMemberFunctionTraits<R, C, A...>
{
    using Sequence = std::index_sequence_for<A...>;
};
template <typename R, typename C, typename... A>
struct VelmirFunctionTraits<R (C::*)(A...) const noexcept> : VelmirMemberFunctionTraits<R, const C, A...>
{
    using Sequence = std::index_sequence_for<A...>;
};

// The invoker and signature generated for one C++ function.
template <auto Function> struct VelmirThunk
{
    using Traits = VelmirFunctionTraits<decltype(Function)>;

    static VelmirObject* Invoke(const VelmirMethod* method, void* self, void** arguments)
    {
        return Traits::template Call<Function>(method, self, arguments, typename Traits::Sequence{});
    }

    static constexpr VelmirNativeSignature kSignature = {Traits::kResult, Traits::kParameters, Traits::kParameterCount,
                                                         Traits::kInstance, Traits::kSelfSize};
};

/// The method registered for a C++ function (the last registration wins); null before registration and after
/// shutdown. The shadow call stack macro reads it.
template <auto Function> inline const VelmirMethod* VelmirMethodOf = nullptr;

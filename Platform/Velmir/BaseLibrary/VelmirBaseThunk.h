// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Instance methods written as free functions: the first parameter is the receiver (an object pointer, or
// a pointer to the value data for methods of value types). Used where the receiver's C++ type cannot be a
// mirror struct (strings, primitives, generic instances whose layout depends on the type arguments).
#pragma once

#include <utility>

#include "Platform/Velmir/VelmirRegistration.h"

template <auto Function> struct VelmirSelfThunk;

template <typename R, typename S, typename... A, R (*Function)(S, A...)> struct VelmirSelfThunk<Function>
{
    template <size_t... I>
    static VelmirObject* Call(const VelmirMethod* method, void* self, void** arguments, std::index_sequence<I...>)
    {
        (void)arguments;
        if constexpr (std::is_void_v<R>)
        {
            Function(static_cast<S>(self), VelmirNativeArgument<A>::Read(arguments[I])...);
            return nullptr;
        }
        else
            return VelmirNativeResult<R>(method, Function(static_cast<S>(self), VelmirNativeArgument<A>::Read(arguments[I])...));
    }

    static VelmirObject* Invoke(const VelmirMethod* method, void* self, void** arguments)
    {
        return Call(method, self, arguments, std::index_sequence_for<A...>{});
    }
};

/// Adds an instance method implemented by a free function whose first parameter is the receiver.
template <auto Function>
VelmirClassBuilder& VelmirSelfMethod(VelmirClassBuilder& builder, const char* name, const VelmirType* returnType,
                                     std::initializer_list<VelmirParameterDefinition> parameters,
                                     uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig)
{
    return builder.RawMethod(name, returnType, parameters, &VelmirSelfThunk<Function>::Invoke,
                             flags & ~kVelmirMethodAttributeStatic);
}

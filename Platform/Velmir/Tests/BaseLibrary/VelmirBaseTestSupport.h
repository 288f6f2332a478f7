// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Helpers of the base library tests: calling managed methods by name and reading results.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace VelmirTests
{
/// The method of that name and parameter count in the class or its bases; null when none.
inline const VelmirMethod* FindInHierarchy(const VelmirClass* klass, const char* name, int parameterCount)
{
    for (const VelmirClass* current = klass; current != nullptr; current = VelmirClassGetParent(current))
    {
        if (const VelmirMethod* method = FindMethod(current, name, parameterCount))
            return method;
    }
    return nullptr;
}

// The result of a call: the returned object and the exception, if any.
struct CallResult
{
    VelmirObject* value = nullptr;
    ::VelmirException* exception = nullptr;

    template <typename T> T As() const
    {
        T result{};
        if (value != nullptr)
            std::memcpy(&result, VelmirObjectUnbox(value), sizeof(T));
        return result;
    }
    std::string ExceptionClass() const { return exception != nullptr ? VelmirClassGetName(VelmirObjectGetClass(exception)) : ""; }
};

/// Calls the instance method `name` (with as many parameters as slots) on the receiver.
inline CallResult Call(void* receiver, const VelmirClass* klass, const char* name, std::vector<void*> slots = {})
{
    const VelmirMethod* method = FindInHierarchy(klass, name, static_cast<int>(slots.size()));
    EXPECT_NE(method, nullptr) << name;
    CallResult result;
    if (method != nullptr)
        result.value = VelmirRuntimeInvoke(method, receiver, slots.empty() ? nullptr : slots.data(), &result.exception);
    return result;
}

/// The overload of `name` with exactly these parameter types in the class or its bases.
inline const VelmirMethod* FindOverload(const VelmirClass* klass, const char* name, const std::vector<const VelmirType*>& types)
{
    for (const VelmirClass* current = klass; current != nullptr; current = VelmirClassGetParent(current))
    {
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(current, &iterator))
        {
            if (std::strcmp(VelmirMethodGetName(method), name) != 0 ||
                VelmirMethodGetParamCount(method) != static_cast<int>(types.size()))
                continue;
            bool same = true;
            for (size_t i = 0; i < types.size() && same; ++i)
                same = VelmirTypeEquals(VelmirMethodGetParam(method, static_cast<int>(i)), types[i]);
            if (same)
                return method;
        }
    }
    return nullptr;
}

/// Calls the overload with these parameter types.
inline CallResult CallOverload(void* receiver, const VelmirClass* klass, const char* name,
                               const std::vector<const VelmirType*>& types, std::vector<void*> slots)
{
    const VelmirMethod* method = FindOverload(klass, name, types);
    EXPECT_NE(method, nullptr) << name;
    CallResult result;
    if (method != nullptr)
        result.value = VelmirRuntimeInvoke(method, receiver, slots.empty() ? nullptr : slots.data(), &result.exception);
    return result;
}

inline CallResult Call(VelmirObject* receiver, const char* name, std::vector<void*> slots = {})
{
    return Call(receiver, VelmirObjectGetClass(receiver), name, std::move(slots));
}

/// New object of the class with the constructor of that many parameters run.
inline VelmirObject* New(VelmirClass* klass, std::vector<void*> slots = {})
{
    VelmirObject* object = VelmirObjectNew(klass);
    const VelmirMethod* constructor = FindMethod(klass, ".ctor", static_cast<int>(slots.size()));
    EXPECT_NE(constructor, nullptr);
    ::VelmirException* exception = nullptr;
    if (constructor != nullptr)
        VelmirRuntimeInvoke(constructor, object, slots.empty() ? nullptr : slots.data(), &exception);
    EXPECT_EQ(exception, nullptr);
    return object;
}

inline const VelmirType* CorlibType(VelmirCorlibClass id)
{
    return VelmirCorlibType(id);
}
} // namespace VelmirTests

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small helpers of the game components: required references, managed arrays and strings, typed component
// lookups and the game's trace lines. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

struct VelmirClass;
struct VelmirString;

namespace KorvaEngine
{
struct Component;
struct GameObject;
} // namespace KorvaEngine

namespace KorvaGame
{
[[noreturn]] void RaiseIndexOutOfRange();

/// The engine object, or the runtime's null-reference error when it is missing or destroyed.
template <class T> T* Need(T* object)
{
    if constexpr (std::is_base_of_v<KorvaEngine::Object, T>)
    {
        if (!KorvaEngine::Object::op_Implicit(object))
            VelmirRaiseNullReferenceException();
    }
    else if (object == nullptr)
        VelmirRaiseNullReferenceException();
    return object;
}

/// Element `index` of a managed array of references; the runtime's errors for a null array or a bad index.
template <class T> T* ArrayItem(VelmirArray* array, uintptr_t index)
{
    if (array == nullptr)
        VelmirRaiseNullReferenceException();
    if (index >= VelmirArrayGetLength(array))
        RaiseIndexOutOfRange();
    return *static_cast<T**>(VelmirArrayAddressAt(array, sizeof(void*), index));
}

/// Element `index` of a managed array of values.
template <class T> T& ArrayValue(VelmirArray* array, uintptr_t index)
{
    if (array == nullptr)
        VelmirRaiseNullReferenceException();
    if (index >= VelmirArrayGetLength(array))
        RaiseIndexOutOfRange();
    return *static_cast<T*>(VelmirArrayAddressAt(array, sizeof(T), index));
}

inline uintptr_t ArrayLength(VelmirArray* array)
{
    if (array == nullptr)
        VelmirRaiseNullReferenceException();
    return VelmirArrayGetLength(array);
}

/// Whether the managed string holds `text` (a null string equals nothing).
bool TextEquals(VelmirString* string, const char* text);
VelmirString* NewText(const char* text);
VelmirString* NewText(const std::string& text);

/// The component of the script or engine class on the game object (GetComponent with the class's type).
KorvaEngine::Component* ComponentOf(KorvaEngine::GameObject* gameObject, VelmirClass* klass);

/// Writes one line of the game's trace to the engine log ("Korva.Game: " + text).
void Trace(const std::string& text);
} // namespace KorvaGame

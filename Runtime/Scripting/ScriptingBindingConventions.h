// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The conventions every native binding implementation follows: how it unwraps its managed self and its
// arguments, how strings and arrays cross, and how errors become managed exceptions.
//
// - Self of an engine object (a KorvaEngine.Object subclass): the wrapper's cached native pointer; a null self
//   or a destroyed object raises System.NullReferenceException with an empty message. Engine objects passed
//   as arguments unwrap the same way, and raise the same where the binding requires them.
// - Self of a class that owns a plain native pointer in the same field (AnimationCurve, Gradient, RectOffset,
//   GUIStyle, ...): a null self or pointer raises System.ArgumentNullException naming "_korva_self".
// - Other arguments that must not be null raise System.ArgumentNullException with the parameter's name.
// - Strings in through ScriptingStringArgument (converted on first use; null reads as ""); strings out through
//   ScriptingStringNew or ScriptingStringNewWithLength.
// - Objects out as their wrappers (GetOrCreateScriptingWrapper); null stays null. bool crosses as one byte,
//   enumerations as 32-bit values, other value types by reference in the "_Injected" and "INTERNAL_" forms.
// - Errors: the binding raises after its temporaries are released. Raising unwinds through the binding's C++
//   frames, so temporaries held by RAII objects (engine strings, dynamic arrays, argument records) are released
//   on the way; never hold one in a raw allocation across a call that may raise.
//
// Bindings run on the thread that calls them: the main thread unless a binding family says otherwise.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;

// A managed string argument of a binding: converted to the engine string on first use only.
class ScriptingStringArgument
{
public:
    explicit ScriptingStringArgument(ScriptingStringPtr string) : m_Managed(string) {}

    /// The UTF-8 text; "" for a null string.
    const core::string& ToCoreString();
    ScriptingStringPtr GetManagedString() const { return m_Managed; }
    bool IsNull() const { return m_Managed == nullptr; }

private:
    core::string m_String{kMemString};
    ScriptingStringPtr m_Managed;
    bool m_Converted = false;
};

/// The native object behind an engine-object self; raises NullReferenceException for a null self or a
/// destroyed object.
Object& ScriptingGetSelfObject(ScriptingObjectPtr self);
template <typename T> T& ScriptingGetSelf(ScriptingObjectPtr self)
{
    return static_cast<T&>(ScriptingGetSelfObject(self));
}
/// The native object behind an engine-object argument; null for a null or destroyed one.
Object* ScriptingGetObjectArgument(ScriptingObjectPtr argument);
/// The same where the binding requires the object: a null or destroyed one raises NullReferenceException.
Object& ScriptingGetRequiredObjectArgument(ScriptingObjectPtr argument);
/// The plain native pointer of a self whose class owns one; raises ArgumentNullException "_korva_self" for a
/// null self or pointer.
void* ScriptingGetNativePointerSelf(ScriptingObjectPtr self);
template <typename T> T& ScriptingGetNativeSelf(ScriptingObjectPtr self)
{
    return *static_cast<T*>(ScriptingGetNativePointerSelf(self));
}
/// Raises ArgumentNullException naming the parameter when the argument is null.
void ScriptingCheckArgumentNotNull(ScriptingObjectPtr argument, const char* parameterName);

/// Appends the elements of a managed array of values whose layout matches T on both sides; a null array adds
/// nothing.
template <typename T> void ScriptingArrayToDynamicArray(ScriptingArrayPtr array, dynamic_array<T>& out)
{
    const uint32_t length = ScriptingArrayLength(array);
    if (length == 0)
        return;
    const size_t first = out.size();
    out.resize_uninitialized(first + length);
    std::memcpy(out.data() + first, ScriptingArrayElementAddress(array, 0, sizeof(T)), sizeof(T) * length);
}
/// A new managed array of the element class (looked up as a required class) holding a copy of `count` values
/// of `elementSize` bytes. A missing class raises System.ArgumentException
/// "Cannot unmarshal. No scripting class type for element!".
ScriptingArrayPtr ScriptingArrayFromValues(const char* assemblyFileName, const char* nameSpace, const char* className,
                                           const void* values, uint32_t count, size_t elementSize);
/// A new managed array of the element class filled with the objects' wrappers (null stays null); a missing
/// class raises as ScriptingArrayFromValues.
ScriptingArrayPtr ScriptingArrayFromObjects(const char* assemblyFileName, const char* nameSpace, const char* className,
                                            Object* const* objects, uint32_t count);

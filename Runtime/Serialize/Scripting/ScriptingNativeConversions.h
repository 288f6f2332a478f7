// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Conversions between managed objects that wrap a native record (AnimationCurve, Gradient, RectOffset,
// GUIStyle: the record pointer is the first field after the object header) and native values, shared by the
// handler tables of every transfer kind. Reading kinds copy a native value into the field's object (made with
// its default constructor when the field is null) and store the object; writing kinds copy the value out of the
// field's object, or out of a temporary default object when the field is null, leaving the field null.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"

/// A new object of the class with its parameterless constructor run (a managed exception is logged); null when
/// the class cannot be instantiated.
ScriptingObjectPtr NewScriptingObjectWithConstructor(ScriptingClassPtr klass);
/// Calls "InternalOnAfterDeserialize" (found on the object's class or a base) on a non-null object; an exception
/// is logged.
void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr object);
/// The managed GUIStyle class of the immediate-mode GUI module; null without the module.
ScriptingClassPtr GetGUIStyleScriptingClass();

namespace ScriptingNative
{
inline ScriptingObjectPtr LoadReference(const uint8_t* address)
{
    ScriptingObjectPtr object;
    std::memcpy(&object, address, sizeof(object));
    return object;
}

inline void StoreReference(uint8_t* address, ScriptingObjectPtr object)
{
    std::memcpy(address, &object, sizeof(object));
}

/// A default value for temporaries (curves take the temporary label).
template <class Native> Native MakeDefault()
{
    if constexpr (std::is_constructible_v<Native, MemLabelId>)
        return Native(kMemTempAlloc);
    else
        return Native{};
}

template <class Native> std::vector<Native> MakeDefaults(size_t count)
{
    std::vector<Native> values;
    values.reserve(count);
    for (size_t i = 0; i < count; ++i)
        values.push_back(MakeDefault<Native>());
    return values;
}

/// The record a wrapper points to; null for a null object or one without a record.
template <class Native> Native* WrappedRecord(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    void* record;
    std::memcpy(&record, reinterpret_cast<const uint8_t*>(object) + kManagedObjectHeaderSize, sizeof(record));
    return static_cast<Native*>(record);
}

/// Copies `value` into the object in the field (made when null) and stores the object into the field; returns
/// the object. Nothing without data.
template <class Native>
ScriptingObjectPtr StoreIntoField(const ScriptingCommand& command, const CommandExecutionContext& context, const Native& value)
{
    if (context.data == nullptr)
        return nullptr;
    uint8_t* address = GetFieldAddress(context, command.offset);
    ScriptingObjectPtr object = LoadReference(address);
    if (object == nullptr)
        object = NewScriptingObjectWithConstructor(command.valueClass);
    if (Native* record = WrappedRecord<Native>(object))
        *record = value;
    StoreReference(address, object);
    return object;
}

/// The value behind the field's object, or behind a temporary default object when the field is null (the
/// field stays null); a default value without data or record.
template <class Native> Native CopyFromField(const ScriptingCommand& command, const CommandExecutionContext& context)
{
    Native value = MakeDefault<Native>();
    ScriptingObjectPtr object = context.data != nullptr ? LoadReference(GetFieldAddress(context, command.offset)) : nullptr;
    if (object == nullptr)
        object = NewScriptingObjectWithConstructor(command.valueClass);
    if (const Native* record = WrappedRecord<Native>(object))
        value = *record;
    return value;
}

/// The values behind the slot's elements; a null element gives the default value.
template <class Native> std::vector<Native> CopyFromArray(const ManagedArraySlot& slot)
{
    const uint32_t length = slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
    std::vector<Native> values = MakeDefaults<Native>(length);
    for (uint32_t i = 0; i < length; ++i)
    {
        const uint8_t* address = reinterpret_cast<const uint8_t*>(slot.array) + kManagedArrayHeaderSize + i * sizeof(void*);
        if (const Native* record = WrappedRecord<Native>(LoadReference(address)))
            values[i] = *record;
    }
    return values;
}

/// Keeps the slot's array when its length is the count, else puts a new one there; then copies every value
/// into its element's object (made when null). With `afterDeserialize` the GUIStyle hook runs on each element.
template <class Native>
void StoreIntoArray(ManagedArraySlot& slot, ScriptingClassPtr elementClass, const std::vector<Native>& values,
                    bool afterDeserialize)
{
    const uint32_t count = static_cast<uint32_t>(values.size());
    if (slot.array == nullptr || slot.length != count)
    {
        slot.array = ScriptingArrayNew(elementClass, sizeof(void*), count);
        slot.length = slot.array != nullptr ? count : ~0u;
    }
    if (slot.array == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t* address = reinterpret_cast<uint8_t*>(slot.array) + kManagedArrayHeaderSize + i * sizeof(void*);
        ScriptingObjectPtr object = LoadReference(address);
        if (object == nullptr)
        {
            object = NewScriptingObjectWithConstructor(elementClass);
            ScriptingArraySetElement(slot.array, i, object);
        }
        if (Native* record = WrappedRecord<Native>(object))
            *record = values[i];
    }
    if (afterDeserialize)
        for (uint32_t i = 0; i < count; ++i)
            InvokeInternalOnAfterDeserialize(
                LoadReference(reinterpret_cast<uint8_t*>(slot.array) + kManagedArrayHeaderSize + i * sizeof(void*)));
}
} // namespace ScriptingNative

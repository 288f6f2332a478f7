// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The kind-5 table: reads a managed object's fields from data stored under another layout (fields added,
// removed, reordered or retyped, or the other byte order), finding each field by name in the stored type tree.
// Primitives, strings and the int members of the integer types convert when stored under another type; structs,
// nested objects and arrays accept any stored type name and read member by member. A field that is not stored
// keeps its value (arrays included).
#include "Runtime/Serialize/Scripting/ScriptingTypeTreeHandlers.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingBaseClassNames.h"
#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingBuiltinTypeRows.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeIntTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Unchecked cast: these handlers may run only while context.transfer points at a
// TypeTreeReadTransfer.
TypeTreeReadTransfer& ScriptingTypeTreeReadHandlersReader(CommandCallContext& context)
{
    return *static_cast<TypeTreeReadTransfer*>(context.transfer);
}

// Returns null when there is no object to fill. Callers then read into a local value or leave out
// the store, so the transfer goes through the same steps either way.
uint8_t* ScriptingTypeTreeReadHandlersValueAddress(const ScriptingCommand& command, const CommandCallContext& context)
{
    return context.data != nullptr ? GetFieldAddress(context, command.offset) : nullptr;
}

// The elements follow the array header directly. The array must not be null, because the offset is
// added without a test.
uint8_t* ScriptingTypeTreeReadHandlersArrayElements(ScriptingArrayPtr array)
{
    return reinterpret_cast<uint8_t*>(array) + kManagedArrayHeaderSize;
}

// Keeps the slot's array when its length is the count, else puts a new array of that count there.
void ScriptingTypeTreeReadHandlersPrepareSlot(ManagedArraySlot& slot, ScriptingClassPtr elementClass, uint32_t count)
{
    // With a slot of length 3, a stored count of 3 keeps the array and its current elements, while
    // a count of 5 replaces it. Old elements are not carried over to the new array.
    if (slot.array != nullptr && slot.length == count)
        return;
    slot.array = ScriptingArrayNew(elementClass, elementClass != nullptr ? ScriptingClassGetValueSize(elementClass) : 0, count);
    // A failed allocation leaves null and the length ~0u, so callers have to test slot.array
    // before they write elements.
    slot.length = slot.array != nullptr ? count : ~0u;
}

// A primitive: found under its own type name and read directly (swapped under the byte-order flag), or under
// another type name and converted when a conversion exists.
template <class T> void ReadPrimitive(TypeTreeReadTransfer& transfer, const char* name, uint8_t* address)
{
    // Receives the function that turns the stored type into T, for example when a float field
    // finds an int under its name. It stays null when there is no such conversion.
    ConversionFunction conversion = nullptr;
    const int result = transfer.BeginTransfer(name, SerializeTraits<T>::GetTypeString(), &conversion, kReadOptionNone);
    // An absent result means that no field was opened, so there is nothing to close. In the other
    // cases EndTransfer must follow.
    if (result == kStoredFieldAbsent)
        return;
    // The current field value is loaded first. If the stored type differs and no conversion
    // exists, the same bytes are written back and the field keeps its value.
    T value{};
    if (address != nullptr)
        std::memcpy(&value, address, sizeof(T));
    if (result == kStoredFieldConvert)
    {
        if (conversion != nullptr)
            conversion(&value, transfer);
    }
    else
        transfer.ReadCurrentFieldValue(value);
    if (address != nullptr)
        std::memcpy(address, &value, sizeof(T));
    transfer.EndTransfer();
}

template <class T> void ReadPrimitiveField(const ScriptingCommand& command, CommandCallContext& context)
{
    ReadPrimitive<T>(ScriptingTypeTreeReadHandlersReader(context), command.fieldName,
                     ScriptingTypeTreeReadHandlersValueAddress(command, context));
}

// A struct in place (the managed value has T's layout); any stored type name.
template <class T> void ReadStructField(const ScriptingCommand& command, CommandCallContext& context)
{
    // The field's bytes are used as a T without a copy, which is valid only for a trivially
    // copyable type with the managed layout.
    static_assert(std::is_trivially_copyable_v<T>);
    // Receives the value when there is no object, so that the read still takes place and its
    // result is dropped.
    T scratch{};
    uint8_t* address = ScriptingTypeTreeReadHandlersValueAddress(command, context);
    T* value = address != nullptr ? reinterpret_cast<T*>(address) : &scratch;
    ScriptingTypeTreeReadHandlersReader(context).TransferAnyStoredType(*value, command.fieldName);
}

// Reads the open array's elements (its count already read into values.size()) with any stored type name: by
// position when the stored elements have a fixed size, else element by element.
template <class T> void ReadElementsAnyType(TypeTreeReadTransfer& transfer, std::vector<T>& values)
{
    // With no elements there is no "data" to open, so the probe below must not run.
    if (values.empty())
        return;
    const char* typeName = SerializeTraits<T>::GetTypeString();
    // Opens the first element only to learn how the elements are stored. The result chooses
    // between stepping by position and looking up each element by name.
    const int result = transfer.BeginTransfer("data", typeName, nullptr, kReadOptionAnyStoredType);
    // Opening the probe must not count as reading an element; after the reset, the loops below
    // start at the first one.
    transfer.ResetArrayElementIndex();
    if (result == kStoredFieldFixedSize)
    {
        const uint64_t first = transfer.GetCurrentFieldPosition();
        const int64_t stride = transfer.GetCurrentStoredByteSize();
        for (size_t i = 0; i < values.size(); ++i)
        {
            // Element i lies at first + stride * i: with first = 100 and a stored size of 12, the
            // elements are read at 100, 112 and 124. The stride is the stored size, which may
            // differ from sizeof(T).
            transfer.MoveToNextFixedSizeElement(first + static_cast<uint64_t>(stride * static_cast<int64_t>(i)));
            SerializeTraits<T>::Transfer(values[i], transfer);
        }
        // The probe stays open during the whole positional loop and is closed once, after the last
        // element.
        transfer.EndTransfer();
        return;
    }
    // The loop below opens "data" again for each element, so the probe has to be closed first or
    // the elements would be looked up inside it.
    if (result != kStoredFieldAbsent)
        transfer.EndTransfer();
    for (T& value : values)
        transfer.TransferAnyStoredType(value, "data");
}

// "vector" of T under the field's name into `values`; false when the field is not stored.
template <class T> bool ReadVector(TypeTreeReadTransfer& transfer, const char* name, std::vector<T>& values)
{
    // False is returned before anything is opened, and callers use it to leave the managed array
    // alone. A stored field without an "Array" child still returns true and leaves `values` as it
    // was passed in.
    if (transfer.BeginTransfer(name, "vector", nullptr, kReadOptionAnyStoredType) == kStoredFieldAbsent)
        return false;
    int32_t count = 0;
    if (transfer.BeginArrayTransfer("Array", "Array", count) != kStoredFieldAbsent)
    {
        // Basic types and strings go through Transfer, which checks the stored type of each
        // element. Other types accept any stored type name and are matched member by member.
        if constexpr (SerializeTraits<T>::kIsBasicType || std::is_same_v<T, core::string>)
        {
            values.assign(static_cast<size_t>(count), T{});
            if (count > 0)
            {
                // Basic elements convert when stored under another type.
                const int probe = transfer.BeginTransfer("data", SerializeTraits<T>::GetTypeString(), nullptr, kReadOptionNone);
                // The probe is closed again at once and the index reset, so the loop below begins
                // at the first element.
                transfer.ResetArrayElementIndex();
                if (probe != kStoredFieldAbsent)
                    transfer.EndTransfer();
                for (T& value : values)
                    transfer.Transfer(value, "data");
            }
        }
        else
        {
            // Elements start as native defaults, so a member missing from the stored data keeps
            // its default instead of being zero or undefined.
            values = ScriptingNative::MakeDefaults<T>(static_cast<size_t>(count));
            ReadElementsAnyType(transfer, values);
        }
        // Closes the array only in the branch that opened it; the field itself is closed in both
        // cases.
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
    return true;
}

template <class T> void ScriptingTypeTreeReadHandlersReadValueArray(const ScriptingCommand& command, CommandCallContext& context)
{
    using Stored = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;
    // std::vector<bool> packs its elements into bits and offers no pointer to them, so bools are
    // read as uint8_t. The copy below then moves one byte per element.
    std::vector<Stored> values;
    if (!ReadVector(ScriptingTypeTreeReadHandlersReader(context), command.fieldName, values))
        return;
    ManagedArraySlot& slot = *context.slot;
    ScriptingTypeTreeReadHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(values.size()));
    // The elements are copied as raw bytes, so five 4-byte values move 20 bytes. This requires
    // that Stored and the managed element have the same size and layout.
    if (slot.array != nullptr && !values.empty())
        std::memcpy(ScriptingTypeTreeReadHandlersArrayElements(slot.array), values.data(), values.size() * sizeof(Stored));
}

// A fixed buffer takes at most its capacity; elements beyond the stored count keep their values.
template <class T> void ScriptingTypeTreeReadHandlersReadFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
{
    // The result of ReadVector can be ignored: when the field is not stored the vector stays
    // empty, nothing is copied and the buffer keeps its contents.
    std::vector<T> values;
    ReadVector(ScriptingTypeTreeReadHandlersReader(context), command.fieldName, values);
    // The capacity comes from the size of the buffer's class: 32 bytes of 4-byte values give 8.
    // Ten stored elements are then cut to 8, and three stored elements overwrite the first 3 and
    // leave the other 5. Without a field class the capacity is 0.
    const uint32_t capacity = command.fieldClass != nullptr ? ScriptingClassGetValueSize(command.fieldClass) / sizeof(T) : 0u;
    const size_t copied = values.size() < capacity ? values.size() : capacity;
    if (uint8_t* address = ScriptingTypeTreeReadHandlersValueAddress(command, context); address != nullptr && copied > 0)
        std::memcpy(address, values.data(), copied * sizeof(T));
}

void ScriptingTypeTreeReadHandlersReadString(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeReadTransfer& transfer = ScriptingTypeTreeReadHandlersReader(context);
    const int result =
        transfer.BeginTransfer(command.fieldName, SerializeTraits<core::string>::GetTypeString(), nullptr, kReadOptionNone);
    if (result == kStoredFieldAbsent)
        return;
    // No stored type converts to a string: a field stored under another type keeps its value.
    if (result == kStoredFieldConvert)
    {
        transfer.EndTransfer();
        return;
    }
    // The text is read in full before the address is looked at, so a missing object only skips
    // creating and storing the managed string.
    core::string text(kMemString);
    SerializeTraits<core::string>::Transfer(text, transfer);
    transfer.EndTransfer();
    if (uint8_t* address = ScriptingTypeTreeReadHandlersValueAddress(command, context))
        ScriptingNative::StoreReference(
            address, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewWithLength(text.c_str(), text.size())));
}

void ScriptingTypeTreeReadHandlersReadStringArray(const ScriptingCommand& command, CommandCallContext& context)
{
    // Strings are first gathered natively, because the managed array can be sized only once the
    // stored count is known.
    std::vector<core::string> texts;
    if (!ReadVector(ScriptingTypeTreeReadHandlersReader(context), command.fieldName, texts))
        return;
    ManagedArraySlot& slot = *context.slot;
    ScriptingTypeTreeReadHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(texts.size()));
    if (slot.array == nullptr)
        return;
    // Array elements are managed references, so they are set one at a time through the runtime and
    // not copied as bytes.
    for (size_t i = 0; i < texts.size(); ++i)
        ScriptingArraySetElement(
            slot.array, static_cast<uint32_t>(i),
            reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewWithLength(texts[i].c_str(), texts[i].size())));
}

template <class Native> constexpr bool kScriptingTypeTreeReadHandlersIsStyle = std::is_same_v<Native, GUIStyle>;

template <class Native>
void ScriptingTypeTreeReadHandlersReadNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeReadTransfer& transfer = ScriptingTypeTreeReadHandlersReader(context);
    // Reading starts from a native default and not from the field's current value, so members
    // missing from the stored record end up with their defaults.
    Native value = ScriptingNative::MakeDefault<Native>();
    transfer.TransferAnyStoredType(value, command.fieldName);
    // Asks about the field transferred just before, so no other transfer may come in between.
    // Without this test a field that is not stored would be overwritten with the default record.
    if (!transfer.DidReadLastField())
        return;
    // Styles get their internal after-deserialize call once the record has been stored, so that it
    // sees the loaded values.
    ScriptingObjectPtr object = ScriptingNative::StoreIntoField(command, context, value);
    if constexpr (kScriptingTypeTreeReadHandlersIsStyle<Native>)
        InvokeInternalOnAfterDeserialize(object);
}

template <class Native>
void ScriptingTypeTreeReadHandlersReadNativeArray(const ScriptingCommand& command, CommandCallContext& context)
{
    // An unstored field returns before the slot is touched. For styles the last argument of
    // StoreIntoArray is true, for other records false.
    std::vector<Native> values;
    if (!ReadVector(ScriptingTypeTreeReadHandlersReader(context), command.fieldName, values))
        return;
    ScriptingNative::StoreIntoArray(*context.slot, command.valueClass, values, kScriptingTypeTreeReadHandlersIsStyle<Native>);
}

void ScriptingTypeTreeReadHandlersReadObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeReadTransfer& transfer = ScriptingTypeTreeReadHandlersReader(context);
    // The reference is read as an ID record and resolved to an object only when it is stored. An
    // unstored field returns first, so its present object is not replaced by null.
    GUIStyleObjectReference reference;
    transfer.TransferAnyStoredType(reference, command.fieldName);
    if (!transfer.DidReadLastField())
        return;
    if (uint8_t* address = ScriptingTypeTreeReadHandlersValueAddress(command, context))
        ScriptingNative::StoreReference(
            address, InstanceIDToScriptingObject(reference.instanceID, command.valueClass, transfer.GetFlags()));
}

void ScriptingTypeTreeReadHandlersReadObjectReferenceArray(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeReadTransfer& transfer = ScriptingTypeTreeReadHandlersReader(context);
    std::vector<GUIStyleObjectReference> references;
    if (!ReadVector(transfer, command.fieldName, references))
        return;
    ManagedArraySlot& slot = *context.slot;
    ScriptingTypeTreeReadHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(references.size()));
    if (slot.array == nullptr)
        return;
    // Each ID is resolved to an object of the element class, and the elements of a reused array
    // are overwritten as well.
    for (size_t i = 0; i < references.size(); ++i)
        ScriptingArraySetElement(slot.array, static_cast<uint32_t>(i),
                                 InstanceIDToScriptingObject(references[i].instanceID, command.valueClass, transfer.GetFlags()));
}

void ScriptingTypeTreeReadHandlersReadCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    // Reading never runs a before-serialize method. Other callback commands run unless the
    // transfer asks for script callbacks to be skipped.
    if (command.isBeforeSerialize ||
        (ScriptingTypeTreeReadHandlersReader(context).GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCommandMethod(command, context);
}

// The sub-commands are taken before the field is looked up, whether or not it is stored. When it
// is absent they do not run, so the nested fields keep their values.
void ReadNested(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    const CommandExecutionContext nested = GetNestedObjectContext(command, context);
    TypeTreeReadTransfer& transfer = ScriptingTypeTreeReadHandlersReader(context);
    if (transfer.BeginTransfer(command.fieldName, command.typeName, nullptr, kReadOptionAnyStoredType) == kStoredFieldAbsent)
        return;
    // Stays a local for the whole nested read, because the transfer is handed what Get() returns
    // and uses it while the sub-commands run. The names are set after BeginTransfer since they
    // belong to the field that is current.
    const ScriptingBaseClassNames baseClasses(command.fieldClass);
    transfer.SetCurrentBaseTypeNames(baseClasses.Get());
    ExecuteCommandRangeWith(sub, context.transfer, nested);
    transfer.EndTransfer();
}

// The caller must set cursor.index first; Select then prepares the commands and the context for
// that element.
void RunElement(ArrayElementCursor& cursor, void* transfer)
{
    cursor.Select();
    ExecuteCommandRangeWith(cursor.commands, transfer, cursor.elementContext);
}

void ScriptingTypeTreeReadHandlersReadNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    TypeTreeReadTransfer& transfer = ScriptingTypeTreeReadHandlersReader(context);
    const char* elementName = command.valueClass != nullptr ? ScriptingClassGetName(command.valueClass) : "Generic Type";
    if (transfer.BeginTransfer(command.fieldName, command.elementClassName != nullptr ? command.elementClassName : elementName,
                               nullptr, kReadOptionAnyStoredType) == kStoredFieldAbsent)
        return;
    ManagedArraySlot& slot = *context.slot;
    // Begins as the current length of the managed array and is replaced by the stored count when
    // the array is found.
    int32_t count = slot.array != nullptr && slot.length != ~0u ? static_cast<int32_t>(slot.length) : 0;
    if (transfer.BeginArrayTransfer("Array", "Array", count) == kStoredFieldAbsent)
    {
        // Only the outer field is open here, so it alone is closed. The managed array is left as
        // it was.
        transfer.EndTransfer();
        return;
    }
    // Without an object the slot is not resized; elements are then read only if it already holds
    // an array.
    if (context.data != nullptr)
        ScriptingTypeTreeReadHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    if (count > 0 && slot.array != nullptr)
    {
        ArrayElementCursor cursor;
        // Set up after the slot has been prepared, so that the cursor works on the array that will
        // receive the elements and not on one that was just replaced.
        cursor.Init(&slot, command.valueClass, sub.begin, static_cast<uint32_t>(sub.total));
        const ScriptingBaseClassNames baseClasses(command.valueClass);
        // The same probe as in ReadElementsAnyType: fixed-size elements are reached by position,
        // others are opened by name one at a time.
        const int result = transfer.BeginTransfer("data", elementName, nullptr, kReadOptionAnyStoredType);
        transfer.ResetArrayElementIndex();
        if (result == kStoredFieldFixedSize)
        {
            const uint64_t first = transfer.GetCurrentFieldPosition();
            const int64_t stride = transfer.GetCurrentStoredByteSize();
            for (cursor.index = 0; cursor.index < static_cast<uint32_t>(count); ++cursor.index)
            {
                transfer.MoveToNextFixedSizeElement(first + static_cast<uint64_t>(stride * static_cast<int64_t>(cursor.index)));
                // The base class names are set again for each element, after the move and before
                // its fields are read.
                transfer.SetCurrentBaseTypeNames(baseClasses.Get());
                RunElement(cursor, context.transfer);
            }
            transfer.EndTransfer();
        }
        else
        {
            // The probe must be closed before the loop opens "data" for the first element.
            if (result != kStoredFieldAbsent)
                transfer.EndTransfer();
            for (cursor.index = 0; cursor.index < static_cast<uint32_t>(count); ++cursor.index)
            {
                // An element that cannot be opened is skipped without EndTransfer; it keeps what
                // the array holds at that index, and the loop goes on.
                if (transfer.BeginTransfer("data", elementName, nullptr, kReadOptionAnyStoredType) == kStoredFieldAbsent)
                    continue;
                transfer.SetCurrentBaseTypeNames(baseClasses.Get());
                RunElement(cursor, context.transfer);
                transfer.EndTransfer();
            }
        }
    }
    // Reached with zero elements or a failed allocation too, so the array and then the field are
    // closed on each path that opened both.
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// The guided read of each shape of built-in row.
struct TypeTreeReadRows
{
    template <class T> static BuiltinTypeHandlers Primitive()
    {
        return {&ReadPrimitiveField<T>, &ScriptingTypeTreeReadHandlersReadValueArray<T>,
                &ScriptingTypeTreeReadHandlersReadFixedBuffer<T>};
    }
    static BuiltinTypeHandlers String()
    {
        return {&ScriptingTypeTreeReadHandlersReadString, &ScriptingTypeTreeReadHandlersReadStringArray, nullptr};
    }
    template <class T> static BuiltinTypeHandlers Value()
    {
        // Arrays of structs share the byte copy used for primitive arrays, which works because
        // these structs have the managed layout.
        return {&ReadStructField<T>, &ScriptingTypeTreeReadHandlersReadValueArray<T>, nullptr};
    }
    template <class T> static BuiltinTypeHandlers Native()
    {
        // Native records cannot be filled in place; they are read into native values first and
        // then stored through the ScriptingNative conversions.
        return {&ScriptingTypeTreeReadHandlersReadNativeField<T>, &ScriptingTypeTreeReadHandlersReadNativeArray<T>, nullptr};
    }
};
} // namespace

// Array fields go through ReadScriptingArrayField, which needs the array functions registered here
// to work on context.slot and not on the field itself. Nested objects run their sub-commands
// through the same transfer, so lookups by name happen inside the field that is open at that
// moment.
void RegisterTypeTreeReadHandlers(BuiltinHandlerTable& table)
{
    AddBuiltinTypeRows<TypeTreeReadRows>(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    table.callbackFn = &ScriptingTypeTreeReadHandlersReadCallback;
    table.arrayFieldFn = &ReadScriptingArrayField;
    table.nestedHandler = {nullptr, &ReadNested, &ScriptingTypeTreeReadHandlersReadNestedArray, nullptr, 0, false};
    table.objectHandler = {core != nullptr ? core->object : nullptr,
                           &ScriptingTypeTreeReadHandlersReadObjectReference,
                           &ScriptingTypeTreeReadHandlersReadObjectReferenceArray,
                           nullptr,
                           0,
                           true};
}

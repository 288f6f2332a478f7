// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Scripting/ScriptingJsonHandlers.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Json/JsonReadTransfer.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingBuiltinTypeRows.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeIntTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Moves the fields of managed script objects to and from JSON, with one handler per shape of field
// for reading and one for writing. The handlers are collected in one table per kind, created when
// the scripting domain is ready, and TransferScriptingObject then runs a class's command list of
// that kind over an instance. A handler takes the field's name, flags and offset from its command,
// and the transfer, data and array slot from the call context. The transfer travels as an untyped
// pointer, so its real type must match the kind. Nested objects and arrays run their sub-commands
// from inside a transfer callback.
template <class TTransfer> TTransfer& Transfer(CommandCallContext& context)
{
    return *static_cast<TTransfer*>(context.transfer);
}

// Gives null when the context has no data. Callers must handle that: writers then emit default
// values, and readers still consume the member but store nothing.
uint8_t* ScriptingJsonHandlersValueAddress(const ScriptingCommand& command, const CommandCallContext& context)
{
    return context.data != nullptr ? GetFieldAddress(context, command.offset) : nullptr;
}

uint8_t* ScriptingJsonHandlersArrayElements(ScriptingArrayPtr array)
{
    return reinterpret_cast<uint8_t*>(array) + kManagedArrayHeaderSize;
}

// A slot holds no elements either when its array is null or when its length is the marker ~0u.
// Without the marker test, ~0u would be taken as a length of 4294967295.
uint32_t SlotLength(const ManagedArraySlot& slot)
{
    return slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
}

// Makes the slot hold an array of exactly `count` elements. An array of the right length is kept
// along with its contents, so element objects can be reused; otherwise a new one replaces it and
// nothing is carried over. With a slot of length 3, a count of 3 keeps the array and a count of 5
// allocates. A null array with count 0 also allocates, so an empty JSON array gives an empty
// managed array rather than null.
void ScriptingJsonHandlersPrepareSlot(ManagedArraySlot& slot, ScriptingClassPtr elementClass, uint32_t count)
{
    if (slot.array != nullptr && slot.length == count)
        return;
    slot.array = ScriptingArrayNew(elementClass, elementClass != nullptr ? ScriptingClassGetValueSize(elementClass) : 0, count);
    // On a failed allocation the length becomes ~0u, which SlotLength reads as 0, so later steps
    // see an empty slot instead of a count with no array behind it.
    slot.length = slot.array != nullptr ? count : ~0u;
}

// A null managed string becomes an empty one, so JSON does not tell the two apart. Text is also
// cut at its first NUL character: five characters "ab", NUL, "cd" have a C length of 2 and are
// resized to "ab".
core::string ScriptingJsonHandlersToNativeString(ScriptingStringPtr managed)
{
    core::string text = managed != nullptr ? ScriptingStringToCoreString(managed) : core::string();
    const size_t end = std::strlen(text.c_str());
    if (end < text.size())
        text.resize(end);
    return text;
}

// The length is measured up to the first NUL, the same cut that
// ScriptingJsonHandlersToNativeString makes when writing.
ScriptingObjectPtr NewString(const core::string& text)
{
    return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewWithLength(text.c_str(), std::strlen(text.c_str())));
}

// A vector of native records that constructs its elements the way the records need (curves take a label), for
// the JSON kinds' array steps.
template <class Native> class NativeVector
{
public:
    using value_type = Native;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(*this, kNoMetaFlags);
    }

    size_t size() const { return m_Values.size(); }
    // Grows and shrinks one element at a time, because std::vector::resize would need a default
    // constructor and would not pass the memory label that MakeDefault supplies. Elements already
    // present are kept, so going from 2 to 4 appends two defaults.
    void resize(size_t count)
    {
        while (m_Values.size() > count)
            m_Values.pop_back();
        while (m_Values.size() < count)
            m_Values.push_back(ScriptingNative::MakeDefault<Native>());
    }
    Native& operator[](size_t index) { return m_Values[index]; }
    typename std::vector<Native>::iterator begin() { return m_Values.begin(); }
    typename std::vector<Native>::iterator end() { return m_Values.end(); }
    // Gives the plain vector that the ScriptingNative array copies take and return.
    std::vector<Native>& Values() { return m_Values; }

private:
    std::vector<Native> m_Values;
};

// The sub-commands of a nested object run as the body of one JSON field.
struct NestedObject
{
    // Points at the caller's iterator and does not own it, so the iterator must stay in scope
    // until the transfer call has returned.
    CommandIterator* commands;
    CommandExecutionContext context;

    static const char* GetTypeString() { return "Generic Type"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The transfer goes on as an untyped pointer and is cast back in the sub-commands'
        // handlers, so TransferFunction must be the same class that those handlers name.
        ExecuteCommandRangeWith(*commands, &transfer, context);
    }
};

// Declared early because the element points to its view while the view uses the element as its
// value type.
class NestedArrayView;
// One element of an array of nested objects: its sub-commands run over the element.
struct NestedElement
{
    NestedArrayView* view;
    uint32_t index;

    static const char* GetTypeString() { return "Generic Type"; }
    // Only declared here: the body calls into the view, whose class must be complete first.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The slot's managed array as a container of nested elements: resizing replaces the array when the count
// differs, and each element's sub-commands run again from their start.
class NestedArrayView
{
public:
    using value_type = NestedElement;
    // Keeps a reference to the slot, so an array replaced by resize is visible to the caller
    // through the same slot. The command iterator is copied, which preserves the start position
    // for later elements.
    NestedArrayView(ManagedArraySlot& slot, ScriptingClassPtr elementClass, const CommandIterator& commands)
        : m_Slot(slot), m_ElementClass(elementClass), m_Commands(commands)
    {
    }
    static const char* GetTypeString() { return "Array"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(*this, kNoMetaFlags);
    }

    size_t size() const { return SlotLength(m_Slot); }
    void resize(size_t count) { ScriptingJsonHandlersPrepareSlot(m_Slot, m_ElementClass, static_cast<uint32_t>(count)); }
    // Returns a reference to one shared element that the next call overwrites. After taking [0]
    // and then [1], both references describe index 1, so an element must be finished with before
    // another is requested.
    NestedElement& operator[](size_t index)
    {
        m_Element = {this, static_cast<uint32_t>(index)};
        return m_Element;
    }

    // Walks by index and compares nothing but the index, so both iterators must come from the same
    // view. The end is fixed when end() is called and does not follow a later resize.
    struct Iterator
    {
        NestedArrayView* view;
        size_t index;
        NestedElement& operator*() { return (*view)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index != other.index; }
    };
    Iterator begin() { return {this, 0}; }
    Iterator end() { return {this, size()}; }

    // Runs the sub-commands over one element. A null array or an index past the length does
    // nothing, which covers a slot whose allocation failed.
    void Run(uint32_t index, void* transfer)
    {
        if (m_Slot.array == nullptr || index >= SlotLength(m_Slot))
            return;
        ArrayElementCursor cursor;
        // A fresh cursor is set up per element from the saved start of the sub-commands, since
        // execution works on the cursor's own iterator and leaves m_Commands unchanged. The index
        // has to be set before Select, and elementContext is used only after it.
        cursor.Init(&m_Slot, m_ElementClass, m_Commands.begin, static_cast<uint32_t>(m_Commands.total));
        cursor.index = index;
        cursor.Select();
        ExecuteCommandRangeWith(cursor.commands, transfer, cursor.elementContext);
    }

private:
    ManagedArraySlot& m_Slot;
    ScriptingClassPtr m_ElementClass;
    CommandIterator m_Commands;
    NestedElement m_Element{};
};

template <class TransferFunction> void NestedElement::Transfer(TransferFunction& transfer)
{
    view->Run(index, &transfer);
}

// ---- writing (kind 8) ----

// A value whose managed layout is T's: written in place (zeros without data).
template <class T> void WriteValue(const ScriptingCommand& command, CommandCallContext& context)
{
    // Without data the member is still written from this scratch value, so the JSON has the same
    // members with or without an instance.
    T scratch{};
    uint8_t* address = ScriptingJsonHandlersValueAddress(command, context);
    T* value = address != nullptr ? reinterpret_cast<T*>(address) : &scratch;
    Transfer<JsonWriteTransfer>(context).Transfer(*value, command.fieldName, command.metaFlags);
}

// A view over `count` elements at `first` written as one array member.
template <class T> void WriteView(JsonWriteTransfer& transfer, const ScriptingCommand& command, uint8_t* first, uint32_t count)
{
    // The view borrows the elements through assign_external instead of copying them, so the memory
    // must remain valid until TransferArray returns. With no elements it stays empty, and the
    // member is transferred all the same.
    dynamic_array<T> view(kMemTempAlloc);
    if (first != nullptr && count > 0)
        view.assign_external(reinterpret_cast<T*>(first), reinterpret_cast<T*>(first) + count);
    transfer.TransferArray(view, command.fieldName, command.metaFlags);
}

template <class T> void WriteValueArray(const ScriptingCommand& command, CommandCallContext& context)
{
    const ManagedArraySlot& slot = *context.slot;
    // Null and empty arrays both have length 0 here, so they are written alike.
    const uint32_t length = SlotLength(slot);
    WriteView<T>(Transfer<JsonWriteTransfer>(context), command,
                 length > 0 ? ScriptingJsonHandlersArrayElements(slot.array) : nullptr, length);
}

template <class T> void WriteFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
{
    // The element count comes from the size of the buffer's class: 16 bytes of a 4-byte T give 4
    // elements. Without a class the count is 0.
    const uint32_t count = command.fieldClass != nullptr ? ScriptingClassGetValueSize(command.fieldClass) / sizeof(T) : 0u;
    uint8_t* address = ScriptingJsonHandlersValueAddress(command, context);
    // Declared outside the branch so that the zeros outlive it; `address` may point into this
    // vector until WriteView is done.
    std::vector<T> zeros;
    if (address == nullptr)
    {
        zeros.assign(count, T{});
        address = reinterpret_cast<uint8_t*>(zeros.data());
    }
    WriteView<T>(Transfer<JsonWriteTransfer>(context), command, address, count);
}

void ScriptingJsonHandlersWriteString(const ScriptingCommand& command, CommandCallContext& context)
{
    ScriptingStringPtr managed = nullptr;
    if (const uint8_t* address = ScriptingJsonHandlersValueAddress(command, context))
        std::memcpy(&managed, address, sizeof(managed));
    core::string text = ScriptingJsonHandlersToNativeString(managed);
    Transfer<JsonWriteTransfer>(context).Transfer(text, command.fieldName, command.metaFlags);
}

void ScriptingJsonHandlersWriteStringArray(const ScriptingCommand& command, CommandCallContext& context)
{
    const ManagedArraySlot& slot = *context.slot;
    const uint32_t length = SlotLength(slot);
    std::vector<core::string> texts(length);
    // Elements are references, so they lie one pointer apart: with 8-byte pointers element 2
    // starts 16 bytes into the data. A null array has length 0 and is not touched.
    for (uint32_t i = 0; i < length; ++i)
        texts[i] = ScriptingJsonHandlersToNativeString(reinterpret_cast<ScriptingStringPtr>(
            ScriptingNative::LoadReference(ScriptingJsonHandlersArrayElements(slot.array) + i * sizeof(void*))));
    Transfer<JsonWriteTransfer>(context).TransferArray(texts, command.fieldName, command.metaFlags);
}

template <class Native> void ScriptingJsonHandlersWriteNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
    // The transfer works on a native copy, not on the record owned by the live object. A null
    // field is written with the values of a default object.
    Native value = ScriptingNative::CopyFromField<Native>(command, context);
    Transfer<JsonWriteTransfer>(context).Transfer(value, command.fieldName, command.metaFlags);
}

template <class Native> void ScriptingJsonHandlersWriteNativeArray(const ScriptingCommand& command, CommandCallContext& context)
{
    NativeVector<Native> values;
    values.Values() = ScriptingNative::CopyFromArray<Native>(*context.slot);
    Transfer<JsonWriteTransfer>(context).TransferArray(values, command.fieldName, command.metaFlags);
}

void ScriptingJsonHandlersWriteObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    // Without data the reference keeps its default instance ID, and the member is still written.
    ScriptObjectReference reference;
    if (const uint8_t* address = ScriptingJsonHandlersValueAddress(command, context))
        reference.instanceID = GetInstanceIDFromScriptingWrapper(ScriptingNative::LoadReference(address));
    Transfer<JsonWriteTransfer>(context).Transfer(reference, command.fieldName, command.metaFlags);
}

void ScriptingJsonHandlersWriteObjectReferenceArray(const ScriptingCommand& command, CommandCallContext& context)
{
    const ManagedArraySlot& slot = *context.slot;
    const uint32_t length = SlotLength(slot);
    std::vector<ScriptObjectReference> references(length);
    for (uint32_t i = 0; i < length; ++i)
        references[i].instanceID = GetInstanceIDFromScriptingWrapper(
            ScriptingNative::LoadReference(ScriptingJsonHandlersArrayElements(slot.array) + i * sizeof(void*)));
    Transfer<JsonWriteTransfer>(context).TransferArray(references, command.fieldName, command.metaFlags);
}

// When writing, after-deserialize commands are passed over; ScriptingJsonHandlersReadCallback does
// the reverse. The skip flag on the transfer turns off the callbacks in both directions.
void ScriptingJsonHandlersWriteCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    if (command.isAfterDeserialize || (Transfer<JsonWriteTransfer>(context).GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCommandMethod(command, context);
}

// ---- reading (kind 9) ----

template <class T> void ReadValue(const ScriptingCommand& command, CommandCallContext& context)
{
    // Lets the member be read and dropped when there is no data. With data the transfer fills the
    // field in place, so unlike the array and reference readers there is no later store that needs
    // a DidReadLastField check.
    T scratch{};
    uint8_t* address = ScriptingJsonHandlersValueAddress(command, context);
    T* value = address != nullptr ? reinterpret_cast<T*>(address) : &scratch;
    Transfer<JsonReadTransfer>(context).Transfer(*value, command.fieldName, command.metaFlags);
}

template <class T> void ReadValueArray(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    dynamic_array<T> values(kMemTempAlloc);
    transfer.TransferArray(values, command.fieldName, command.metaFlags);
    // Must be asked straight after the transfer, as it reports on the last field only. Without it,
    // a member missing from the JSON would replace the existing array with an empty one.
    if (!transfer.DidReadLastField())
        return;
    ManagedArraySlot& slot = *context.slot;
    ScriptingJsonHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(values.size()));
    // A byte copy is enough because T has the managed element's layout; arrays of references go
    // through ScriptingArraySetElement instead.
    if (slot.array != nullptr && !values.empty())
        std::memcpy(ScriptingJsonHandlersArrayElements(slot.array), values.data(), values.size() * sizeof(T));
}

template <class T> void ReadFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
{
    dynamic_array<T> values(kMemTempAlloc);
    Transfer<JsonReadTransfer>(context).TransferArray(values, command.fieldName, command.metaFlags);
    const uint32_t capacity = command.fieldClass != nullptr ? ScriptingClassGetValueSize(command.fieldClass) / sizeof(T) : 0u;
    // Copies no more than the buffer holds and leaves the rest alone. With a capacity of 4, six
    // JSON values store the first 4, while two values overwrite two elements and the other two
    // keep their contents. An empty result copies nothing.
    const size_t copied = values.size() < capacity ? values.size() : capacity;
    if (uint8_t* address = ScriptingJsonHandlersValueAddress(command, context); address != nullptr && copied > 0)
        std::memcpy(address, values.data(), copied * sizeof(T));
}

void ScriptingJsonHandlersReadString(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    core::string text;
    transfer.Transfer(text, command.fieldName, command.metaFlags);
    // Without this check a missing member would overwrite the field with an empty string.
    if (!transfer.DidReadLastField())
        return;
    if (uint8_t* address = ScriptingJsonHandlersValueAddress(command, context))
        ScriptingNative::StoreReference(address, NewString(text));
}

void ScriptingJsonHandlersReadStringArray(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    std::vector<core::string> texts;
    transfer.TransferArray(texts, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    ManagedArraySlot& slot = *context.slot;
    ScriptingJsonHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(texts.size()));
    // The array is null here only when its allocation failed; an empty JSON array still gets an
    // array of length 0.
    if (slot.array == nullptr)
        return;
    for (size_t i = 0; i < texts.size(); ++i)
        ScriptingArraySetElement(slot.array, static_cast<uint32_t>(i), NewString(texts[i]));
}

// Picks out the one native type whose managed object needs its InternalOnAfterDeserialize hook
// run. As a compile-time constant it leaves the call out for the others.
template <class Native> constexpr bool kScriptingJsonHandlersIsStyle = std::is_same_v<Native, GUIStyle>;

template <class Native> void ScriptingJsonHandlersReadNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    // Reading starts from a default value, not from the field's current one, so parts of the
    // record that the transfer does not set end up as defaults once the value is stored.
    Native value = ScriptingNative::MakeDefault<Native>();
    transfer.Transfer(value, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    // Reuses the object already in the field, or makes one when it is null. The GUIStyle hook has
    // to come after this, when the record holds the values that were read.
    ScriptingObjectPtr object = ScriptingNative::StoreIntoField(command, context, value);
    if constexpr (kScriptingJsonHandlersIsStyle<Native>)
        InvokeInternalOnAfterDeserialize(object);
}

template <class Native> void ScriptingJsonHandlersReadNativeArray(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    NativeVector<Native> values;
    transfer.TransferArray(values, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    // With a matching length the existing element objects are kept and only their records are
    // overwritten. For styles the hooks start after the whole array has been filled.
    ScriptingNative::StoreIntoArray(*context.slot, command.valueClass, values.Values(), kScriptingJsonHandlersIsStyle<Native>);
}

void ScriptingJsonHandlersReadObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    ScriptObjectReference reference;
    transfer.Transfer(reference, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    // The object is looked up by instance ID, with the field's class and the transfer's flags. The
    // lookup happens only when there is a field to store into, and its result replaces the old
    // reference.
    if (uint8_t* address = ScriptingJsonHandlersValueAddress(command, context))
        ScriptingNative::StoreReference(
            address, InstanceIDToScriptingObject(reference.instanceID, command.valueClass, transfer.GetFlags()));
}

void ScriptingJsonHandlersReadObjectReferenceArray(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    std::vector<ScriptObjectReference> references;
    transfer.TransferArray(references, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    ManagedArraySlot& slot = *context.slot;
    ScriptingJsonHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(references.size()));
    if (slot.array == nullptr)
        return;
    for (size_t i = 0; i < references.size(); ++i)
        ScriptingArraySetElement(slot.array, static_cast<uint32_t>(i),
                                 InstanceIDToScriptingObject(references[i].instanceID, command.valueClass, transfer.GetFlags()));
}

// Passes over before-serialize commands, which belong to the writing direction.
void ScriptingJsonHandlersReadCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    if (command.isBeforeSerialize || (Transfer<JsonReadTransfer>(context).GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCommandMethod(command, context);
}

// ---- shared by both kinds ----

template <class TTransfer> void TransferNested(const ScriptingCommand& command, CommandCallContext& context)
{
    const CommandExecutionContext nested = GetNestedObjectContext(command, context);
    // The sub-commands are taken before the transfer is called, so this does not depend on whether
    // the transfer goes on to run the nested body.
    CommandIterator sub = TakeSubCommands(command, context);
    NestedObject object{&sub, nested};
    Transfer<TTransfer>(context).Transfer(object, command.fieldName, command.metaFlags);
}

template <class TTransfer> void TransferNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    // The view works on the caller's slot, so a resize during reading puts the new array where the
    // array field function finds it. The slot changes only through that resize, so no
    // DidReadLastField check is needed here.
    NestedArrayView view(*context.slot, command.valueClass, sub);
    Transfer<TTransfer>(context).Transfer(view, command.fieldName, command.metaFlags);
}

// The JSON read (or write) of each shape of built-in row; primitives also in fixed buffers.
template <bool Reading> struct JsonRows
{
    // The handlers are listed as single field, array, fixed buffer. Shapes without a fixed-buffer
    // form leave the third null.
    template <class T> static BuiltinTypeHandlers Primitive()
    {
        if constexpr (Reading)
            return {&ReadValue<T>, &ReadValueArray<T>, &ReadFixedBuffer<T>};
        else
            return {&WriteValue<T>, &WriteValueArray<T>, &WriteFixedBuffer<T>};
    }
    static BuiltinTypeHandlers String()
    {
        if constexpr (Reading)
            return {&ScriptingJsonHandlersReadString, &ScriptingJsonHandlersReadStringArray, nullptr};
        else
            return {&ScriptingJsonHandlersWriteString, &ScriptingJsonHandlersWriteStringArray, nullptr};
    }
    template <class T> static BuiltinTypeHandlers Value()
    {
        if constexpr (Reading)
            return {&ReadValue<T>, &ReadValueArray<T>, nullptr};
        else
            return {&WriteValue<T>, &WriteValueArray<T>, nullptr};
    }
    template <class T> static BuiltinTypeHandlers Native()
    {
        if constexpr (Reading)
            return {&ScriptingJsonHandlersReadNativeField<T>, &ScriptingJsonHandlersReadNativeArray<T>, nullptr};
        else
            return {&ScriptingJsonHandlersWriteNativeField<T>, &ScriptingJsonHandlersWriteNativeArray<T>, nullptr};
    }
};

// Fills the built-in rows first, then the handlers for callbacks, array fields, nested objects and
// object references. One template serves both kinds, so a new shape of field needs its reader and
// its writer added together.
template <bool Reading> void ScriptingJsonHandlersFillTable(BuiltinHandlerTable& table)
{
    AddBuiltinTypeRows<JsonRows<Reading>>(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    // Stays null when the core classes are not available, instead of reading through a null
    // pointer.
    ScriptingClassPtr object = core != nullptr ? core->object : nullptr;
    using TTransfer = std::conditional_t<Reading, JsonReadTransfer, JsonWriteTransfer>;
    table.callbackFn = Reading ? &ScriptingJsonHandlersReadCallback : &ScriptingJsonHandlersWriteCallback;
    table.arrayFieldFn = Reading ? &ReadScriptingArrayField : &WriteScriptingArrayField;
    // No class is named here; TTransfer alone sets the direction, and it must be the type that the
    // rest of this table casts to.
    table.nestedHandler = {nullptr, &TransferNested<TTransfer>, &TransferNestedArray<TTransfer>, nullptr, 0, false};
    if constexpr (Reading)
        table.objectHandler = {
            object, &ScriptingJsonHandlersReadObjectReference, &ScriptingJsonHandlersReadObjectReferenceArray, nullptr, 0, true};
    else
        table.objectHandler = {
            object, &ScriptingJsonHandlersWriteObjectReference, &ScriptingJsonHandlersWriteObjectReferenceArray, nullptr, 0,
            true};
}

// Builds the read list, then the write list. Both share the cache and the error flag, so a flag
// set during the first build is already set for the second.
void BuildJsonCommandLists(ScriptingClassPtr klass, ScriptingCommandCache& cache, bool& depthErrorReported)
{
    BuildCommandListForKey(kCommandKindJsonRead, klass, cache, depthErrorReported);
    BuildCommandListForKey(kCommandKindJsonWrite, klass, cache, depthErrorReported);
}

void DoNothing() {}
} // namespace

void RegisterJsonReadHandlers(BuiltinHandlerTable& table)
{
    ScriptingJsonHandlersFillTable<true>(table);
}

void RegisterJsonWriteHandlers(BuiltinHandlerTable& table)
{
    ScriptingJsonHandlersFillTable<false>(table);
}

// The overload ties the transfer's type to its command kind. The pointer loses its type in this
// call, so a wrong kind would make the handlers cast it to the wrong class.
void TransferScriptingObject(JsonReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache)
{
    TransferScriptingObjectWith(&transfer, kCommandKindJsonRead, instance, klass, scriptCache);
}

void TransferScriptingObject(JsonWriteTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache)
{
    TransferScriptingObjectWith(&transfer, kCommandKindJsonWrite, instance, klass, scriptCache);
}

void ScriptingObjectToJson(ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptAssetCache* scriptCache,
                           TransferFlags flags, uint32_t options, core::string& output)
{
    JsonWriteTransfer transfer(flags);
    TransferScriptingObject(transfer, instance, klass, scriptCache);
    // The text is produced only after the whole command list has run and the members have been
    // collected in the transfer.
    transfer.OutputToString(output, options);
}

void ScriptingObjectFromJson(const char* text, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache, TransferFlags flags)
{
    JsonReadTransfer transfer(text, flags, kMemTempAlloc);
    TransferScriptingObject(transfer, instance, klass, scriptCache);
}

// Can run repeatedly: each run replaces both tables, because they hold class pointers looked up
// while they are filled.
void CreateJsonHandlerTables()
{
    static const uint8_t kKinds[] = {kCommandKindJsonRead, kCommandKindJsonWrite};
    for (uint8_t kind : kKinds)
    {
        BuiltinHandlerTable* old = GetBuiltinHandlerTable(kind);
        // Until RegisterBuiltinHandlerTable is called below, the registry has not been given the
        // new table, so nothing may use this kind in between. The memory label must match the one
        // the table was allocated with.
        KORVA_DELETE(old, kMemSerialization);
        BuiltinHandlerTable* table = KORVA_NEW(BuiltinHandlerTable, kMemSerialization)();
        if (kind == kCommandKindJsonRead)
            RegisterJsonReadHandlers(*table);
        else
            RegisterJsonWriteHandlers(*table);
        RegisterBuiltinHandlerTable(kind, table);
    }
}

// Creates no tables itself, as filling them needs the scripting classes; it only arranges for that
// to happen when the domain is ready.
void StartJsonSerializationModule()
{
    EngineCallbacks::Get().scriptingDomainReady.Register(&CreateJsonHandlerTables);
    RegisterCommandListBuilder(&BuildJsonCommandLists);
}

// Must pass the same two functions that StartJsonSerializationModule registered, since they
// identify the entries to remove.
void CleanupJsonSerializationModule()
{
    EngineCallbacks::Get().scriptingDomainReady.Unregister(&CreateJsonHandlerTables);
    UnregisterCommandListBuilder(&BuildJsonCommandLists);
}

// Only fills in the module's record; no callback or list builder is registered until the module's
// initialize function is called.
void InstallJsonSerializationModule()
{
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleJSONSerialize);
    module.descriptor = {nullptr, 0};
    module.reserved = &DoNothing;
    module.initialize = &StartJsonSerializationModule;
    module.cleanup = &CleanupJsonSerializationModule;
}

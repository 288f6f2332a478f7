// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
BinaryReadTransfer& Reader(CommandCallContext& context)
{
    return *static_cast<BinaryReadTransfer*>(context.transfer);
}
BinaryWriteTransfer& Writer(CommandCallContext& context)
{
    return *static_cast<BinaryWriteTransfer*>(context.transfer);
}

// Where a field's value lies; null when the context has no instance (creation failed): readers then consume
// into scratch and writers write zeros of the same widths.
uint8_t* ValueAddress(const ScriptingCommand& command, const CommandCallContext& context)
{
    return context.data != nullptr ? GetFieldAddress(context, command.offset) : nullptr;
}

uint32_t ValueSize(ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingClassGetValueSize(klass) : 0u;
}

uint8_t* ArrayElements(ScriptingArrayPtr array)
{
    return reinterpret_cast<uint8_t*>(array) + kManagedArrayHeaderSize;
}

// Reads a stored element count; a negative one or one whose elements cannot fit in the bytes left is corrupt:
// nothing after it lies where the layout says, so the object's read stops there (naming `field`) and the caller
// leaves the field unchanged. False too once the read has stopped.
bool ReadStoredCount(BinaryReadTransfer& transfer, uint64_t elementBytes, int32_t& count, const char* field)
{
    CacheStreamReader& stream = transfer.GetStream();
    if (stream.IsStopped())
        return false;
    stream.Read(count);
    if (count >= 0 && static_cast<uint64_t>(count) * elementBytes <= stream.GetBytesLeft())
        return true;
    const core::string source = stream.GetProvider() != nullptr ? stream.GetProvider()->GetSourceName() : core::string();
    stream.StopObject(Format("The file '%s' is corrupted! Remove it and launch korva again!\n[Element count %d at position "
                             "%llu out of bounds!]",
                             source.c_str(), count,
                             static_cast<unsigned long long>(stream.GetPosition() - sizeof(count)))
                          .c_str(),
                      field);
    return false;
}

// Keeps the slot's array when its length is the stored count, else puts a new array of that count there.
void PrepareSlot(ManagedArraySlot& slot, ScriptingClassPtr elementClass, uint32_t count)
{
    if (slot.array != nullptr && slot.length == count)
        return;
    slot.array = ScriptingArrayNew(elementClass, ValueSize(elementClass), count);
    slot.length = slot.array != nullptr ? count : ~0u;
}

void InvokeCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    InvokeCommandMethod(command, context);
}

void RunNestedRange(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    ExecuteCommandRangeWith(sub, context.transfer, GetNestedObjectContext(command, context));
}

// Runs the element commands once per element (count elements); without an array they run over no data so
// that the stored bytes stay in step.
void RunElements(const ScriptingCommand& command, CommandCallContext& context, CommandIterator& sub, ManagedArraySlot& slot,
                 uint32_t count)
{
    if (slot.array == nullptr)
    {
        const CommandExecutionContext none{true, nullptr, command.valueClass, -1};
        for (uint32_t i = 0; i < count; ++i)
        {
            CommandIterator again{sub.begin, sub.begin, sub.end, sub.total, sub.total};
            ExecuteCommandRangeWith(again, context.transfer, none);
        }
        return;
    }
    ArrayElementCursor cursor;
    cursor.Init(&slot, command.valueClass, sub.begin, static_cast<uint32_t>(sub.total));
    for (cursor.index = 0; cursor.index < count; ++cursor.index)
    {
        cursor.Select();
        ExecuteCommandRangeWith(cursor.commands, context.transfer, cursor.elementContext);
    }
}

// ---- reading (kind 1) ----

template <uint32_t Size, bool Pad> void ReadValue(const ScriptingCommand& command, CommandCallContext& context)
{
    uint8_t scratch[Size];
    uint8_t* address = ValueAddress(command, context);
    Reader(context).GetStream().ReadRaw(address != nullptr ? address : scratch, Size);
    if (Pad)
        Reader(context).Align();
}

// Matrix4x4: stored row by row, held column by column: float n goes to memory position (n mod 4) x 4 + n div 4.
void ReadMatrixInto(BinaryReadTransfer& transfer, uint8_t* address)
{
    for (int n = 0; n < 16; ++n)
    {
        float value = 0.0f;
        transfer.GetStream().Read(value);
        if (address != nullptr)
            std::memcpy(address + ((n % 4) * 4 + n / 4) * sizeof(float), &value, sizeof(value));
    }
}

void ReadMatrix(const ScriptingCommand& command, CommandCallContext& context)
{
    ReadMatrixInto(Reader(context), ValueAddress(command, context));
}

template <uint32_t ElementSize, bool AlignAgain, bool Matrix = false, bool PadEach = false>
void ReadValueArray(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryReadTransfer& transfer = Reader(context);
    int32_t count = 0;
    if (!ReadStoredCount(transfer, ElementSize, count, command.fieldName))
        return;
    std::vector<uint8_t> temporary(static_cast<size_t>(count) * ElementSize);
    for (int32_t i = 0; Matrix && i < count; ++i)
        ReadMatrixInto(transfer, temporary.data() + static_cast<size_t>(i) * ElementSize);
    for (int32_t i = 0; PadEach && i < count; ++i)
    {
        transfer.GetStream().ReadRaw(temporary.data() + static_cast<size_t>(i) * ElementSize, ElementSize);
        transfer.Align();
    }
    if (!Matrix && !PadEach && !temporary.empty())
        transfer.GetStream().ReadRaw(temporary.data(), temporary.size());
    transfer.Align();
    ManagedArraySlot& slot = *context.slot;
    PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    if (slot.array != nullptr && count > 0)
        std::memcpy(ArrayElements(slot.array), temporary.data(), temporary.size());
    if (AlignAgain)
        transfer.Align();
}

template <uint32_t ElementSize, bool AlignAgain> void ReadFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryReadTransfer& transfer = Reader(context);
    int32_t count = 0;
    if (!ReadStoredCount(transfer, ElementSize, count, command.fieldName))
        return;
    std::vector<uint8_t> temporary(static_cast<size_t>(count) * ElementSize);
    if (!temporary.empty())
        transfer.GetStream().ReadRaw(temporary.data(), temporary.size());
    transfer.Align();
    const uint32_t capacity = ValueSize(command.fieldClass) / ElementSize;
    const uint32_t copied = static_cast<uint32_t>(count) < capacity ? static_cast<uint32_t>(count) : capacity;
    if (uint8_t* address = ValueAddress(command, context); address != nullptr && copied > 0)
        std::memcpy(address, temporary.data(), static_cast<size_t>(copied) * ElementSize);
    if (AlignAgain)
        transfer.Align();
}

// A stored string: int32 byte count, the UTF-8 bytes, align. False (field left unchanged) for a corrupt count.
bool ReadStoredString(BinaryReadTransfer& transfer, core::string& text, const char* field)
{
    int32_t length = 0;
    if (!ReadStoredCount(transfer, 1, length, field))
        return false;
    text.resize(static_cast<size_t>(length));
    if (length > 0)
        transfer.GetStream().ReadRaw(&text[0], static_cast<uint64_t>(length));
    transfer.Align();
    return true;
}

void ReadString(const ScriptingCommand& command, CommandCallContext& context)
{
    core::string text;
    if (!ReadStoredString(Reader(context), text, command.fieldName))
        return;
    if (uint8_t* address = ValueAddress(command, context))
    {
        ScriptingStringPtr managed = ScriptingStringNewWithLength(text.c_str(), text.size());
        std::memcpy(address, &managed, sizeof(managed));
    }
}

void ReadStringArray(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryReadTransfer& transfer = Reader(context);
    int32_t count = 0;
    if (!ReadStoredCount(transfer, 4, count, command.fieldName))
        return;
    std::vector<core::string> texts(static_cast<size_t>(count));
    for (core::string& text : texts)
        ReadStoredString(transfer, text, command.fieldName);
    transfer.Align();
    ManagedArraySlot& slot = *context.slot;
    PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    if (slot.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetElement(slot.array, static_cast<uint32_t>(i),
                                 reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewWithLength(texts[i].c_str(), texts[i].size())));
}

void ReadArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    ScriptingArrayFieldAccessor accessor;
    ManagedArraySlot slot;
    if (context.data != nullptr)
    {
        accessor.Init(context, command);
        slot = accessor.GetArray();
    }
    CommandCallContext elementContext = context;
    elementContext.slot = &slot;
    command.elementFn(command, elementContext);
    if (context.data != nullptr && slot.length != ~0u)
        accessor.SetArray(slot);
}

void ReadNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    BinaryReadTransfer& transfer = Reader(context);
    int32_t count = 0;
    if (!ReadStoredCount(transfer, 0, count, command.fieldName))
        return;
    ManagedArraySlot& slot = *context.slot;
    if (context.data != nullptr)
        PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    else
        slot = ManagedArraySlot{};
    RunElements(command, context, sub, slot, static_cast<uint32_t>(count));
}

void ReadCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    if (command.isBeforeSerialize || (Reader(context).GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCallback(command, context);
}

void StoreReference(uint8_t* address, ScriptingObjectPtr object)
{
    std::memcpy(address, &object, sizeof(object));
}

void ReadObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryReadTransfer& transfer = Reader(context);
    InstanceID id = kInstanceIDNone;
    TransferReferencePair(id, transfer, kNoMetaFlags);
    if (uint8_t* address = ValueAddress(command, context))
        StoreReference(address, InstanceIDToScriptingObject(id, command.valueClass, transfer.GetFlags()));
}

void ReadObjectReferenceArray(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryReadTransfer& transfer = Reader(context);
    int32_t count = 0;
    if (!ReadStoredCount(transfer, 12, count, command.fieldName))
        return;
    std::vector<InstanceID> ids(static_cast<size_t>(count));
    for (InstanceID& id : ids)
        TransferReferencePair(id, transfer, kNoMetaFlags);
    transfer.Align();
    ManagedArraySlot& slot = *context.slot;
    PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    if (slot.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetElement(slot.array, static_cast<uint32_t>(i), InstanceIDToScriptingObject(ids[i], command.valueClass, transfer.GetFlags()));
}

// ---- writing (kind 3) ----

template <uint32_t Size, bool Pad> void WriteValue(const ScriptingCommand& command, CommandCallContext& context)
{
    uint8_t zeros[Size] = {};
    const uint8_t* address = ValueAddress(command, context);
    Writer(context).GetStream().Write(address != nullptr ? address : zeros, Size);
    if (Pad)
        Writer(context).Align();
}

void WriteMatrixFrom(BinaryWriteTransfer& transfer, const uint8_t* address)
{
    for (int n = 0; n < 16; ++n)
    {
        float value = 0.0f;
        if (address != nullptr)
            std::memcpy(&value, address + ((n % 4) * 4 + n / 4) * sizeof(float), sizeof(value));
        transfer.GetStream().Write(value);
    }
}

void WriteMatrix(const ScriptingCommand& command, CommandCallContext& context)
{
    WriteMatrixFrom(Writer(context), ValueAddress(command, context));
}

template <uint32_t ElementSize, bool Matrix = false, bool PadEach = false>
void WriteValueArray(const ScriptingCommand&, CommandCallContext& context)
{
    BinaryWriteTransfer& transfer = Writer(context);
    const ManagedArraySlot& slot = *context.slot;
    const uint32_t length = slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
    transfer.GetStream().Write(static_cast<int32_t>(length));
    const uint8_t* elements = length > 0 ? ArrayElements(slot.array) : nullptr;
    if (Matrix)
        for (uint32_t i = 0; i < length; ++i)
            WriteMatrixFrom(transfer, elements + static_cast<size_t>(i) * ElementSize);
    else if (PadEach)
        for (uint32_t i = 0; i < length; ++i)
        {
            transfer.GetStream().Write(elements + static_cast<size_t>(i) * ElementSize, ElementSize);
            transfer.Align();
        }
    else if (length > 0)
        transfer.GetStream().Write(elements, static_cast<uint64_t>(length) * ElementSize);
    transfer.Align();
}

template <uint32_t ElementSize> void WriteFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryWriteTransfer& transfer = Writer(context);
    const uint32_t count = ValueSize(command.fieldClass) / ElementSize;
    transfer.GetStream().Write(static_cast<int32_t>(count));
    const uint8_t* address = ValueAddress(command, context);
    if (address != nullptr)
        transfer.GetStream().Write(address, static_cast<uint64_t>(count) * ElementSize);
    else
        for (uint32_t i = 0; i < count * ElementSize; ++i)
            transfer.GetStream().Write(static_cast<uint8_t>(0));
    transfer.Align();
}

// Managed string to UTF-8 up to the first NUL character; null gives the empty string.
core::string ToNativeString(ScriptingStringPtr managed)
{
    core::string text = managed != nullptr ? ScriptingStringToCoreString(managed) : core::string();
    const size_t end = std::strlen(text.c_str());
    if (end < text.size())
        text.resize(end);
    return text;
}

void WriteStoredString(BinaryWriteTransfer& transfer, const core::string& text)
{
    transfer.GetStream().Write(static_cast<int32_t>(text.size()));
    if (!text.empty())
        transfer.GetStream().Write(text.c_str(), text.size());
    transfer.Align();
}

void WriteString(const ScriptingCommand& command, CommandCallContext& context)
{
    ScriptingStringPtr managed = nullptr;
    if (const uint8_t* address = ValueAddress(command, context))
        std::memcpy(&managed, address, sizeof(managed));
    WriteStoredString(Writer(context), ToNativeString(managed));
}

void WriteStringArray(const ScriptingCommand&, CommandCallContext& context)
{
    BinaryWriteTransfer& transfer = Writer(context);
    const ManagedArraySlot& slot = *context.slot;
    const uint32_t length = slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
    std::vector<core::string> texts(length);
    for (uint32_t i = 0; i < length; ++i)
    {
        ScriptingStringPtr managed;
        std::memcpy(&managed, ArrayElements(slot.array) + static_cast<size_t>(i) * sizeof(managed), sizeof(managed));
        texts[i] = ToNativeString(managed);
    }
    transfer.GetStream().Write(static_cast<int32_t>(texts.size()));
    for (const core::string& text : texts)
        WriteStoredString(transfer, text);
    transfer.Align();
}

void WriteArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    ManagedArraySlot slot;
    ScriptingClassPtr elementClass = command.valueClass;
    if (context.data != nullptr)
    {
        ScriptingArrayFieldAccessor accessor;
        accessor.Init(context, command);
        slot = accessor.GetArray();
        if (accessor.GetElementClass() != nullptr)
            elementClass = accessor.GetElementClass();
    }
    if (slot.array == nullptr || slot.length == ~0u)
    {
        slot.array = ScriptingArrayNew(elementClass, ValueSize(elementClass), 0);
        slot.length = 0;
    }
    CommandCallContext elementContext = context;
    elementContext.slot = &slot;
    command.elementFn(command, elementContext);
}

void WriteNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    ManagedArraySlot& slot = *context.slot;
    const uint32_t length = slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
    Writer(context).GetStream().Write(static_cast<int32_t>(length));
    RunElements(command, context, sub, slot, length);
}

void WriteObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    ScriptingObjectPtr wrapper = nullptr;
    if (const uint8_t* address = ValueAddress(command, context))
        std::memcpy(&wrapper, address, sizeof(wrapper));
    InstanceID id = GetInstanceIDFromScriptingWrapper(wrapper);
    TransferReferencePair(id, Writer(context), kNoMetaFlags);
}

void WriteObjectReferenceArray(const ScriptingCommand&, CommandCallContext& context)
{
    BinaryWriteTransfer& transfer = Writer(context);
    const ManagedArraySlot& slot = *context.slot;
    const uint32_t length = slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
    std::vector<InstanceID> ids(length);
    for (uint32_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr wrapper;
        std::memcpy(&wrapper, ArrayElements(slot.array) + static_cast<size_t>(i) * sizeof(wrapper), sizeof(wrapper));
        ids[i] = GetInstanceIDFromScriptingWrapper(wrapper);
    }
    transfer.GetStream().Write(static_cast<int32_t>(length));
    for (InstanceID& id : ids)
        TransferReferencePair(id, transfer, kNoMetaFlags);
    transfer.Align();
}

void WriteCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    if (command.isAfterDeserialize || (Writer(context).GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCallback(command, context);
}

// ---- engine types with a native record (AnimationCurve, Gradient, RectOffset, GUIStyle) ----

template <class Native> constexpr bool kIsStyle = std::is_same_v<Native, GUIStyle>;

template <class Native> void ReadNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
    Native value = ScriptingNative::MakeDefault<Native>();
    SerializeTraits<Native>::Transfer(value, Reader(context));
    ScriptingObjectPtr object = ScriptingNative::StoreIntoField(command, context, value);
    if constexpr (kIsStyle<Native>)
        InvokeInternalOnAfterDeserialize(object);
}

template <class Native> void ReadNativeArray(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryReadTransfer& transfer = Reader(context);
    int32_t count = 0;
    if (!ReadStoredCount(transfer, 4, count, command.fieldName))
        return;
    std::vector<Native> values = ScriptingNative::MakeDefaults<Native>(static_cast<size_t>(count));
    for (Native& value : values)
        SerializeTraits<Native>::Transfer(value, transfer);
    transfer.Align();
    ScriptingNative::StoreIntoArray(*context.slot, command.valueClass, values, kIsStyle<Native>);
}

template <class Native> void WriteNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
    Native value = ScriptingNative::CopyFromField<Native>(command, context);
    SerializeTraits<Native>::Transfer(value, Writer(context));
}

template <class Native> void WriteNativeArray(const ScriptingCommand&, CommandCallContext& context)
{
    BinaryWriteTransfer& transfer = Writer(context);
    std::vector<Native> values = ScriptingNative::CopyFromArray<Native>(*context.slot);
    transfer.GetStream().Write(static_cast<int32_t>(values.size()));
    for (Native& value : values)
        SerializeTraits<Native>::Transfer(value, transfer);
    transfer.Align();
}

// ---- the shared record list ----

struct RecordFunctions
{
    ScriptingCommandFn field;
    ScriptingCommandFn array;
    ScriptingCommandFn fixed;
};

ScriptingClassPtr CorlibClass(VelmirCorlibClass id)
{
    return VelmirClassFromType(VelmirCorlibType(id));
}

template <bool Reading> RecordFunctions Plain4()
{
    if constexpr (Reading)
        return {&ReadValue<4, false>, &ReadValueArray<4, false>, &ReadFixedBuffer<4, false>};
    else
        return {&WriteValue<4, false>, &WriteValueArray<4>, &WriteFixedBuffer<4>};
}
template <bool Reading> RecordFunctions Plain8()
{
    if constexpr (Reading)
        return {&ReadValue<8, false>, &ReadValueArray<8, false>, &ReadFixedBuffer<8, false>};
    else
        return {&WriteValue<8, false>, &WriteValueArray<8>, &WriteFixedBuffer<8>};
}
template <bool Reading> RecordFunctions Small1()
{
    if constexpr (Reading)
        return {&ReadValue<1, true>, &ReadValueArray<1, true>, &ReadFixedBuffer<1, true>};
    else
        return {&WriteValue<1, true>, &WriteValueArray<1>, &WriteFixedBuffer<1>};
}
template <bool Reading> RecordFunctions Small2()
{
    if constexpr (Reading)
        return {&ReadValue<2, true>, &ReadValueArray<2, true>, &ReadFixedBuffer<2, true>};
    else
        return {&WriteValue<2, true>, &WriteValueArray<2>, &WriteFixedBuffer<2>};
}
template <bool Reading, uint32_t Size> RecordFunctions Struct()
{
    if constexpr (Reading)
        return {&ReadValue<Size, false>, &ReadValueArray<Size, false>, nullptr};
    else
        return {&WriteValue<Size, false>, &WriteValueArray<Size>, nullptr};
}

template <bool Reading, class Native> RecordFunctions NativeRecord()
{
    if constexpr (Reading)
        return {&ReadNativeField<Native>, &ReadNativeArray<Native>, nullptr};
    else
        return {&WriteNativeField<Native>, &WriteNativeArray<Native>, nullptr};
}

template <bool Reading> void FillTable(BuiltinHandlerTable& table)
{
    ClearBuiltinTypeHandlers(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    auto add = [&](ScriptingClassPtr klass, RecordFunctions functions, uint32_t metaFlags = 0) {
        AddBuiltinTypeHandler(table, {klass, functions.field, functions.array, functions.fixed, metaFlags, false});
    };
    auto engine = [&](ScriptingClassPtr CoreScriptingClasses::*slot) { return core != nullptr ? core->*slot : nullptr; };
    RecordFunctions matrix = Reading ? RecordFunctions{&ReadMatrix, &ReadValueArray<64, false, true>, nullptr}
                                     : RecordFunctions{&WriteMatrix, &WriteValueArray<64, true>, nullptr};
    RecordFunctions propertyName = Reading ? RecordFunctions{&ReadValue<4, true>, &ReadValueArray<4, false, false, true>, nullptr}
                                           : RecordFunctions{&WriteValue<4, true>, &WriteValueArray<4, false, true>, nullptr};
    RecordFunctions string = Reading ? RecordFunctions{&ReadString, &ReadStringArray, nullptr}
                                     : RecordFunctions{&WriteString, &WriteStringArray, nullptr};

    add(CorlibClass(kVelmirCorlibInt32), Plain4<Reading>());                 // 1
    add(CorlibClass(kVelmirCorlibBoolean), Small1<Reading>(), 0x100);        // 2
    add(CorlibClass(kVelmirCorlibSingle), Plain4<Reading>());                // 3
    add(CorlibClass(kVelmirCorlibString), string);                           // 4
    add(engine(&CoreScriptingClasses::vector3), Struct<Reading, 12>());      // 5
    add(engine(&CoreScriptingClasses::vector3Int), Struct<Reading, 12>());   // 6
    add(engine(&CoreScriptingClasses::vector2), Struct<Reading, 8>());       // 7
    add(engine(&CoreScriptingClasses::vector2Int), Struct<Reading, 8>());    // 8
    add(engine(&CoreScriptingClasses::quaternion), Struct<Reading, 16>());   // 9
    add(engine(&CoreScriptingClasses::color), Struct<Reading, 16>());        // 10
    add(engine(&CoreScriptingClasses::bounds), Struct<Reading, 24>());       // 11
    add(engine(&CoreScriptingClasses::boundsInt), Struct<Reading, 24>());    // 12
    add(CorlibClass(kVelmirCorlibByte), Small1<Reading>());                  // 13
    add(CorlibClass(kVelmirCorlibInt16), Small2<Reading>());                 // 14
    add(CorlibClass(kVelmirCorlibInt64), Plain8<Reading>());                 // 15
    add(CorlibClass(kVelmirCorlibChar), Small2<Reading>(), 0x2000000);       // 16
    add(engine(&CoreScriptingClasses::vector4), Struct<Reading, 16>());      // 17
    add(engine(&CoreScriptingClasses::rect), Struct<Reading, 16>());         // 18
    add(engine(&CoreScriptingClasses::rectInt), Struct<Reading, 16>());      // 19
    add(engine(&CoreScriptingClasses::matrix4x4), matrix);                   // 20
    add(engine(&CoreScriptingClasses::color32), Struct<Reading, 4>());       // 21
    add(engine(&CoreScriptingClasses::layerMask), Struct<Reading, 4>());     // 22
    add(engine(&CoreScriptingClasses::propertyName), propertyName);          // 23
    add(engine(&CoreScriptingClasses::animationCurve), NativeRecord<Reading, AnimationCurve>()); // 24
    add(engine(&CoreScriptingClasses::gradient), NativeRecord<Reading, Gradient>());             // 25
    add(engine(&CoreScriptingClasses::rectOffset), NativeRecord<Reading, RectOffset>());         // 26
    add(CorlibClass(kVelmirCorlibSByte), Small1<Reading>());                 // 27
    add(CorlibClass(kVelmirCorlibUInt16), Small2<Reading>());                // 28
    add(CorlibClass(kVelmirCorlibUInt32), Plain4<Reading>());                // 29
    add(CorlibClass(kVelmirCorlibUInt64), Plain8<Reading>());                // 30
    add(CorlibClass(kVelmirCorlibDouble), Plain8<Reading>());                // 31
    if (ScriptingClassPtr style = GetGUIStyleScriptingClass())                // 32, with the GUI module only
    {
        RecordFunctions functions = NativeRecord<Reading, GUIStyle>();
        AddBuiltinTypeHandler(table, {style, functions.field, functions.array, nullptr, 0, true});
    }

    if constexpr (Reading)
    {
        table.callbackFn = &ReadCallback;
        table.arrayFieldFn = &ReadArrayField;
        table.nestedHandler = {nullptr, &RunNestedRange, &ReadNestedArray, nullptr, 0, false};
    }
    else
    {
        table.callbackFn = &WriteCallback;
        table.arrayFieldFn = &WriteArrayField;
        table.nestedHandler = {nullptr, &RunNestedRange, &WriteNestedArray, nullptr, 0, false};
    }
    if constexpr (Reading)
        table.objectHandler = {engine(&CoreScriptingClasses::object), &ReadObjectReference, &ReadObjectReferenceArray, nullptr, 0, true};
    else
        table.objectHandler = {engine(&CoreScriptingClasses::object), &WriteObjectReference, &WriteObjectReferenceArray, nullptr, 0, true};
}
} // namespace

namespace
{
ScriptingObjectPtr WrapperOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectHandle::GetTarget(object->GetScriptWrapperHandle());
    return wrapper != nullptr ? wrapper : GetOrCreateScriptingWrapper(object);
}
} // namespace

ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID instanceID, ScriptingClassPtr klass, TransferFlags flags)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    ScriptingObjectPtr wrapper = nullptr;
    if ((flags & kTransferOnLoadingThread) == 0)
        wrapper = WrapperOf(InstanceIDToObject(instanceID));
    else
    {
        LockObjectRegistry();
        Object* found = FindObjectInInstanceIDMap(instanceID);
        if (found != nullptr)
            wrapper = WrapperOf(found);
        UnlockObjectRegistry();
        if (found == nullptr)
            wrapper = WrapperOf(ResolveInstanceID(instanceID, true));
    }
    if (wrapper != nullptr && klass != nullptr && ScriptingObjectGetClass(wrapper) != klass &&
        !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
    {
        KORVA_WARNING("The object %d is a '%s' and cannot be stored in a field of class '%s'", instanceID,
                      ScriptingClassGetName(ScriptingObjectGetClass(wrapper)), ScriptingClassGetName(klass));
        return nullptr;
    }
    return wrapper;
}

void RegisterBinaryReadHandlers(BuiltinHandlerTable& table)
{
    FillTable<true>(table);
}

void RegisterBinaryWriteHandlers(BuiltinHandlerTable& table)
{
    FillTable<false>(table);
}

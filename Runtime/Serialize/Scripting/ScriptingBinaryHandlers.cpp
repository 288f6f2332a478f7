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
#include "Runtime/Serialize/Scripting/ScriptingBuiltinTypeRows.h"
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
// The cast is unchecked: context.transfer must really be a BinaryReadTransfer. That holds because
// FillTable<true> puts only handlers that read, or that pass the transfer on untouched, into the
// read table.
BinaryReadTransfer& Reader(CommandCallContext& context)
{
    return *static_cast<BinaryReadTransfer*>(context.transfer);
}
// The same contract as Reader, for the table filled by FillTable<false>: a read handler placed
// there would reinterpret a writer as a reader.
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

// A null class gives size 0, so the fixed buffer handlers then work with a capacity of 0 elements
// instead of dereferencing the class.
uint32_t ValueSize(ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingClassGetValueSize(klass) : 0u;
}

// The elements start right behind the array header. The array must not be null; callers test the
// slot, or a length above 0, first.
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
    // The product is formed in 64 bits so that a large count cannot wrap around and pass. With 10
    // bytes left and 4-byte elements, a count of 2 (8 bytes) is accepted and a count of 3 (12
    // bytes) stops the object.
    if (count >= 0 && static_cast<uint64_t>(count) * elementBytes <= stream.GetBytesLeft())
        return true;
    const core::string source = stream.GetProvider() != nullptr ? stream.GetProvider()->GetSourceName() : core::string();
    // The count has already been consumed here, so its own size is subtracted to report the
    // position where it starts.
    stream.StopObject(Format("The file '%s' is corrupted! Remove it and launch korva again!\n[Element count %d at position "
                             "%llu out of bounds!]",
                             source.c_str(), count, static_cast<unsigned long long>(stream.GetPosition() - sizeof(count)))
                          .c_str(),
                      field);
    return false;
}

// Keeps the slot's array when its length is the stored count, else puts a new array of that count there.
void PrepareSlot(ManagedArraySlot& slot, ScriptingClassPtr elementClass, uint32_t count)
{
    // A kept array is filled in place, so other managed references to the same array see the new
    // elements too. A different length needs a new array, because managed arrays cannot be
    // resized.
    if (slot.array != nullptr && slot.length == count)
        return;
    slot.array = ScriptingArrayNew(elementClass, ValueSize(elementClass), count);
    // The length ~0u marks a slot without an array. It cannot be mistaken for a stored count,
    // which is a non-negative int32, and the write handlers test for it before they use the
    // length.
    slot.length = slot.array != nullptr ? count : ~0u;
}

void InvokeCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    InvokeCommandMethod(command, context);
}

// Serves both tables, because it hands context.transfer on without looking at its type. The nested
// object is part of its parent's byte sequence: no count or marker is written or read around it.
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
    // Reached with a count above 0 only while reading: the write side passes length 0 for a
    // missing array, so nothing is written for it.
    if (slot.array == nullptr)
    {
        const CommandExecutionContext none{true, nullptr, command.valueClass, -1};
        for (uint32_t i = 0; i < count; ++i)
        {
            // Each element needs a fresh iterator that starts at the first sub-command and has the
            // full total; going on with a used one would not replay the commands for the next
            // element.
            CommandIterator again{sub.begin, sub.begin, sub.end, sub.total, sub.total};
            ExecuteCommandRangeWith(again, context.transfer, none);
        }
        return;
    }
    ArrayElementCursor cursor;
    cursor.Init(&slot, command.valueClass, sub.begin, static_cast<uint32_t>(sub.total));
    for (cursor.index = 0; cursor.index < count; ++cursor.index)
    {
        // Select follows the change of index and comes before the execution, since the commands
        // and the element context passed below are taken from the cursor.
        cursor.Select();
        ExecuteCommandRangeWith(cursor.commands, context.transfer, cursor.elementContext);
    }
}

// ---- reading (kind 1) ----

template <uint32_t Size, bool Pad> void ReadValue(const ScriptingCommand& command, CommandCallContext& context)
{
    // Without an instance the value still has to leave the stream, or every later field would be
    // read from the wrong position. With Pad, a 1-byte value takes 1 byte plus 3 of padding, so
    // the next field starts on a 4-byte boundary.
    uint8_t scratch[Size];
    uint8_t* address = ValueAddress(command, context);
    Reader(context).GetStream().ReadRaw(address != nullptr ? address : scratch, Size);
    if (Pad)
        Reader(context).Align();
}

// Matrix4x4: stored row by row, held column by column: float n goes to memory position (n mod 4) x 4 + n div 4.
void ReadMatrixInto(BinaryReadTransfer& transfer, uint8_t* address)
{
    // For example, stored float 1 goes to position 4, float 4 to position 1 and float 6 to
    // position 2 x 4 + 1 = 9. All 16 floats are consumed even when there is no address to store
    // them at.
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

// Reads the count, then the elements in one of three ways: matrix by matrix, one by one with an
// Align after each, or as a single block. The elements go to a temporary buffer first and into the
// slot's managed array last. Matrix and PadEach are not meant to be combined, as each has its own
// loop over the stored elements.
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
    // Padding follows the array as a whole, not each small element: five 2-byte values take 4
    // bytes of count and 10 of data, and 2 bytes of padding bring the total to 16.
    transfer.Align();
    ManagedArraySlot& slot = *context.slot;
    // A count of 0 still prepares the slot, so an empty stored array becomes an array of length 0
    // and not null. This handler changes only the slot; it does not write to the field's own
    // address.
    PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    if (slot.array != nullptr && count > 0)
        std::memcpy(ArrayElements(slot.array), temporary.data(), temporary.size());
    if (AlignAgain)
        transfer.Align();
}

// The target is storage inside the object itself, so its capacity is fixed by the field's class
// and nothing is allocated. Stored data of another length is accepted.
template <uint32_t ElementSize, bool AlignAgain>
void ReadFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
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
    // The smaller count wins, after all stored bytes have been consumed. With six stored 4-byte
    // elements and a 16-byte field, capacity is 4, so four are copied and two dropped. With two
    // stored elements, the last two in the field keep their previous values.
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
    // Each string is padded on its own: 5 bytes of text after the 4-byte count make 9, and 3 bytes
    // of padding make 12.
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
        // What is copied into the field is the reference to the new managed string, not its
        // characters.
        std::memcpy(address, &managed, sizeof(managed));
    }
}

void ReadStringArray(const ScriptingCommand& command, CommandCallContext& context)
{
    BinaryReadTransfer& transfer = Reader(context);
    int32_t count = 0;
    // Every string begins with a 4-byte count of its own, so 4 bytes is the least an element can
    // take, even when it is empty.
    if (!ReadStoredCount(transfer, 4, count, command.fieldName))
        return;
    std::vector<core::string> texts(static_cast<size_t>(count));
    // The result is not needed to end the loop: once the stream has stopped, each further call
    // returns at once and leaves its text empty.
    for (core::string& text : texts)
        ReadStoredString(transfer, text, command.fieldName);
    transfer.Align();
    ManagedArraySlot& slot = *context.slot;
    PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    if (slot.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetElement(
            slot.array, static_cast<uint32_t>(i),
            reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewWithLength(texts[i].c_str(), texts[i].size())));
}

void ReadNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    // Taken ahead of the count check, so that the sub-commands have been claimed from the context
    // on the early return as well.
    CommandIterator sub = TakeSubCommands(command, context);
    BinaryReadTransfer& transfer = Reader(context);
    // Each element counts as at least one stored byte, as in the guided read: the elements of a class without
    // stored fields take none, and nothing else would bound a damaged count of them (each element is a new
    // object).
    constexpr uint64_t kElementMinimumBytes = 1;
    int32_t count = 0;
    if (!ReadStoredCount(transfer, kElementMinimumBytes, count, command.fieldName))
        return;
    ManagedArraySlot& slot = *context.slot;
    // Without an instance the slot is cleared, which sends RunElements down its no-array path: the
    // element commands run over no data and only consume the stored bytes.
    if (context.data != nullptr)
        PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    else
        slot = ManagedArraySlot{};
    RunElements(command, context, sub, slot, static_cast<uint32_t>(count));
}

// The table has a single callback entry for both kinds of callback, so the filter sits here: a
// read passes over the before-serialize command, and the transfer flag suppresses the callback
// altogether.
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

// The pair is read before the address is tested, which keeps the stream in step without an
// instance. The ID is turned into an object only when there is a field to hold it, and an object
// of an unsuitable class is stored as null.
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
    // All IDs leave the stream before the first one is resolved, so the lookups and the creation
    // of wrappers below do not interleave with reading this array.
    std::vector<InstanceID> ids(static_cast<size_t>(count));
    for (InstanceID& id : ids)
        TransferReferencePair(id, transfer, kNoMetaFlags);
    transfer.Align();
    ManagedArraySlot& slot = *context.slot;
    PrepareSlot(slot, command.valueClass, static_cast<uint32_t>(count));
    if (slot.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetElement(slot.array, static_cast<uint32_t>(i),
                                 InstanceIDToScriptingObject(ids[i], command.valueClass, transfer.GetFlags()));
}

// ---- writing (kind 3) ----

template <uint32_t Size, bool Pad> void WriteValue(const ScriptingCommand& command, CommandCallContext& context)
{
    // A missing instance writes zeros of the same width, because the reader has no marker for an
    // absent value and relies on the fixed layout.
    uint8_t zeros[Size] = {};
    const uint8_t* address = ValueAddress(command, context);
    Writer(context).GetStream().Write(address != nullptr ? address : zeros, Size);
    if (Pad)
        Writer(context).Align();
}

// Uses the same index formula as ReadMatrixInto, with memory as the source: stored float 1 comes
// from position 4. The two must be changed together, or matrices would come back transposed.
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

// The counterpart of ReadValueArray, with the same three element forms and one closing Align. The
// forms chosen for a type in BinaryRows must agree on both sides.
template <uint32_t ElementSize, bool Matrix = false, bool PadEach = false>
void WriteValueArray(const ScriptingCommand&, CommandCallContext& context)
{
    BinaryWriteTransfer& transfer = Writer(context);
    const ManagedArraySlot& slot = *context.slot;
    // A null array is stored as count 0, exactly like an empty one, so the difference is lost and
    // a later read produces an empty array.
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

// The count written is always the full capacity of the field, whatever it holds. A 16-byte field
// of 4-byte elements gives the count 4 and 16 bytes of data, and without an instance the same
// count is followed by 16 zero bytes.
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
    // strlen stops at the first NUL, while size covers the whole text: "ab", a NUL and "cd" have
    // size 5 but length 2, so the text is cut to "ab". Without an inner NUL both are equal and
    // nothing changes.
    const size_t end = std::strlen(text.c_str());
    if (end < text.size())
        text.resize(end);
    return text;
}

// The count is in UTF-8 bytes, not characters, which is what ReadStoredString expects: a single
// two-byte character is stored with the count 2.
void WriteStoredString(BinaryWriteTransfer& transfer, const core::string& text)
{
    transfer.GetStream().Write(static_cast<int32_t>(text.size()));
    if (!text.empty())
        transfer.GetStream().Write(text.c_str(), text.size());
    transfer.Align();
}

// A null string and a missing instance both end up as the empty string, so null is not preserved
// by a write and a read.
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
        // The array holds references, so the step between elements is the size of a pointer and
        // each reference is copied out before its text is converted.
        std::memcpy(&managed, ArrayElements(slot.array) + static_cast<size_t>(i) * sizeof(managed), sizeof(managed));
        texts[i] = ToNativeString(managed);
    }
    transfer.GetStream().Write(static_cast<int32_t>(texts.size()));
    for (const core::string& text : texts)
        WriteStoredString(transfer, text);
    transfer.Align();
}

void WriteNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    ManagedArraySlot& slot = *context.slot;
    const uint32_t length = slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
    Writer(context).GetStream().Write(static_cast<int32_t>(length));
    // Neither this handler nor ReadNestedArray aligns after the last element. The two must stay
    // alike, or the field after the array would be looked for at the wrong position.
    RunElements(command, context, sub, slot, length);
}

// A pair is written whether the field is null or the instance is missing, so the width in the
// stream does not depend on the value.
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
    // The count goes out first and the pairs follow in array order, the order in which
    // ReadObjectReferenceArray collects its IDs.
    transfer.GetStream().Write(static_cast<int32_t>(length));
    for (InstanceID& id : ids)
        TransferReferencePair(id, transfer, kNoMetaFlags);
    transfer.Align();
}

// Mirrors ReadCallback: here the after-deserialize command is passed over, and the same transfer
// flag suppresses the callback.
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
    // Starting from the defaults matters for record members that are not serialized: the two
    // unserialized floats of a GUIStyle keep the value MakeDefault gives them.
    Native value = ScriptingNative::MakeDefault<Native>();
    SerializeTraits<Native>::Transfer(value, Reader(context));
    ScriptingObjectPtr object = ScriptingNative::StoreIntoField(command, context, value);
    // Runs after StoreIntoField, because it works on the managed object which that call returns
    // and whose record should already hold the values read.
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
    // The last argument is true just for GUIStyle, the same type for which ReadNativeField makes
    // its extra call after storing.
    ScriptingNative::StoreIntoArray(*context.slot, command.valueClass, values, kIsStyle<Native>);
}

template <class Native> void WriteNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
    // Transfer takes a modifiable value, so it is given a local copy rather than the record that
    // belongs to the managed object.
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

// The binary read (or write) of each shape of built-in row, by the stored size: 1- and 2-byte values are padded
// to 4 bytes; primitives also in fixed buffers; value structs are copied in place, except that a matrix and a
// property name have forms of their own.
template <bool Reading> struct BinaryRows
{
    // The handlers are listed as field, array, fixed buffer. A 1-byte type gets ReadValue<1, true>
    // and so is padded as a single field, while a float gets ReadValue<4, false>. The write side
    // uses the same sizes, which keeps both layouts equal.
    template <class T> static BuiltinTypeHandlers Primitive()
    {
        constexpr uint32_t size = sizeof(T);
        constexpr bool small = size <= 2;
        if constexpr (Reading)
            return {&ReadValue<size, small>, &ReadValueArray<size, small>, &ReadFixedBuffer<size, small>};
        else
            return {&WriteValue<size, small>, &WriteValueArray<size>, &WriteFixedBuffer<size>};
    }
    static BuiltinTypeHandlers String()
    {
        if constexpr (Reading)
            return {&ReadString, &ReadStringArray, nullptr};
        else
            return {&WriteString, &WriteStringArray, nullptr};
    }
    template <class T> static BuiltinTypeHandlers Value()
    {
        // A matrix has 16 x 4 = 64 bytes like any plain struct of that size, but a block copy
        // would store it in memory order, column by column, instead of row by row.
        if constexpr (std::is_same_v<T, Matrix4x4f>)
        {
            if constexpr (Reading)
                return {&ReadMatrix, &ReadValueArray<64, false, true>, nullptr};
            else
                return {&WriteMatrix, &WriteValueArray<64, true>, nullptr};
        }
        else if constexpr (std::is_same_v<T, PropertyNameStorage>)
        {
            if constexpr (Reading)
                return {&ReadValue<4, true>, &ReadValueArray<4, false, false, true>, nullptr};
            else
                return {&WriteValue<4, true>, &WriteValueArray<4, false, true>, nullptr};
        }
        else
        {
            // The C++ size serves as the stored width, the step between array elements and the
            // number of bytes copied into the managed value, so all three must be the same for a
            // type that lands here.
            constexpr uint32_t size = sizeof(T);
            if constexpr (Reading)
                return {&ReadValue<size, false>, &ReadValueArray<size, false>, nullptr};
            else
                return {&WriteValue<size, false>, &WriteValueArray<size>, nullptr};
        }
    }
    template <class T> static BuiltinTypeHandlers Native()
    {
        if constexpr (Reading)
            return {&ReadNativeField<T>, &ReadNativeArray<T>, nullptr};
        else
            return {&WriteNativeField<T>, &WriteNativeArray<T>, nullptr};
    }
};

// Fills one table for one direction. The built-in rows and the callback, array, nested and object
// entries must all come from the same direction, since the handlers cast the transfer without a
// check.
template <bool Reading> void FillTable(BuiltinHandlerTable& table)
{
    AddBuiltinTypeRows<BinaryRows<Reading>>(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    // If the core classes are not available, the object handler is still installed, with a null
    // class.
    ScriptingClassPtr object = core != nullptr ? core->object : nullptr;
    if constexpr (Reading)
    {
        table.callbackFn = &ReadCallback;
        table.arrayFieldFn = &ReadScriptingArrayField;
        // The class is null here, unlike in the object handler. The field entry is the same
        // function in both directions; only the array entry differs, because the count has to be
        // read or written.
        table.nestedHandler = {nullptr, &RunNestedRange, &ReadNestedArray, nullptr, 0, false};
    }
    else
    {
        table.callbackFn = &WriteCallback;
        table.arrayFieldFn = &WriteScriptingArrayField;
        table.nestedHandler = {nullptr, &RunNestedRange, &WriteNestedArray, nullptr, 0, false};
    }
    if constexpr (Reading)
        table.objectHandler = {object, &ReadObjectReference, &ReadObjectReferenceArray, nullptr, 0, true};
    else
        table.objectHandler = {object, &WriteObjectReference, &WriteObjectReferenceArray, nullptr, 0, true};
}
} // namespace

namespace
{
ScriptingObjectPtr WrapperOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // The existing wrapper is preferred, so that several fields referring to one object receive
    // the same managed reference. A new one is made only when the handle has no target.
    ScriptingObjectPtr wrapper = ScriptingObjectHandle::GetTarget(object->GetScriptWrapperHandle());
    return wrapper != nullptr ? wrapper : GetOrCreateScriptingWrapper(object);
}
} // namespace

// Turns an ID into a managed reference that is valid for a field of class klass, or null. The
// flags choose the lookup: the loading thread searches the registry under its lock, other callers
// use InstanceIDToObject. A null klass accepts an object of any class.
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
        // The wrapper is obtained while the lock is still held, because the object found belongs
        // to the registry that the lock guards.
        if (found != nullptr)
            wrapper = WrapperOf(found);
        UnlockObjectRegistry();
        // An object that is not in the map is resolved only after the unlock, so this function
        // does not hold the registry lock during that call.
        if (found == nullptr)
            wrapper = WrapperOf(ResolveInstanceID(instanceID, true));
    }
    // Equality is tested first, then derivation. An object of an unrelated class is dropped with a
    // warning, since managed code relies on a field holding its declared type: the ID of a Font in
    // a Texture2D field gives null.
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
// The stored sizes of the value structs copied in place (BinaryRows::Value): the managed layouts of these sizes.
static_assert(sizeof(Vector3f) == 12 && sizeof(Int3Storage) == 12 && sizeof(Vector2f) == 8 && sizeof(Int2Storage) == 8);
// A changed size would alter both the stored width and the step of the block copies, so it has to
// fail at compile time. Five Quaternionf, for example, take 80 bytes in the stream and 80 in the
// managed array.
static_assert(sizeof(Quaternionf) == 16 && sizeof(ColorRGBAf) == 16 && sizeof(AABB) == 24 && sizeof(BoundsIntStorage) == 24);
static_assert(sizeof(Vector4f) == 16 && sizeof(Rectf) == 16 && sizeof(RectIntStorage) == 16 && sizeof(Color32Storage) == 4);
static_assert(sizeof(LayerMaskStorage) == 4);

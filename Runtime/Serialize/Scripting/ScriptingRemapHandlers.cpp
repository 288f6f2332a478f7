// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The kind-7 table: visits every engine-object reference a managed object holds and passes its instance ID
// through the transfer's functor. Its lists are always built with the references-only key, so plain records
// never receive a command; they exist so that the table has the shape of every other kind.
#include "Runtime/Serialize/Scripting/ScriptingTypeTreeHandlers.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingBuiltinTypeRows.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

namespace
{
// The cast is unchecked, so the handlers of this table may run only with a PPtrRemapTransfer
// behind context.transfer; under another transfer kind the memory would be read as the wrong type.
PPtrRemapTransfer& Remapper(CommandCallContext& context)
{
    return *static_cast<PPtrRemapTransfer*>(context.transfer);
}

// Pushes non-zero meta flags for the lifetime of the scope.
class MetaFlagScope
{
public:
    // Remembers in m_Pushed whether a push took place, so that the destructor pops exactly when
    // the constructor pushed. With kNoMetaFlags the transfer's flag stack is not touched at all.
    MetaFlagScope(PPtrRemapTransfer& transfer, TransferMetaFlags flags) : m_Transfer(transfer), m_Pushed(flags != kNoMetaFlags)
    {
        if (m_Pushed)
            m_Transfer.PushMetaFlag(flags);
    }
    ~MetaFlagScope()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlag();
    }
    // A copied scope would pop a second time for a single push and unbalance the transfer's flag
    // stack.
    MetaFlagScope(const MetaFlagScope&) = delete;
    MetaFlagScope& operator=(const MetaFlagScope&) = delete;

private:
    PPtrRemapTransfer& m_Transfer;
    bool m_Pushed;
};

// Stands in for rows without references, so that their entries hold a callable function instead of
// null.
void Nothing(const ScriptingCommand&, CommandCallContext&) {}

InstanceID IDOfReference(const uint8_t* address)
{
    return GetInstanceIDFromScriptingWrapper(ScriptingNative::LoadReference(address));
}

// Turns the wrapper in the field into an instance ID, lets the functor change that ID in the local
// variable, then resolves the result back to an object of the command's class. Without object data
// the transfer still sees one reference, kInstanceIDNone, and nothing is stored.
void RemapObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    PPtrRemapTransfer& transfer = Remapper(context);
    uint8_t* address = context.data != nullptr ? GetFieldAddress(context, command.offset) : nullptr;
    InstanceID id = address != nullptr ? IDOfReference(address) : kInstanceIDNone;
    {
        // The inner block ends before the store, so the field's meta flags cover the functor call
        // and nothing else.
        MetaFlagScope scope(transfer, command.metaFlags);
        transfer.RemapReference(id);
    }
    // Stored even without write-back: a reference whose object is gone becomes null.
    if (address != nullptr)
        ScriptingNative::StoreReference(address, InstanceIDToScriptingObject(id, command.valueClass, transfer.GetFlags()));
}

// Works in three passes over a native ID list: load all IDs, remap them, then write objects back.
// The managed elements are not changed until the last ID has gone through the functor.
void RemapObjectReferenceArray(const ScriptingCommand& command, CommandCallContext& context)
{
    PPtrRemapTransfer& transfer = Remapper(context);
    ManagedArraySlot& slot = *context.slot;
    // A length of ~0u marks a slot without a usable array. It counts as 0 here, so a missing array
    // makes no RemapReference call.
    const uint32_t length = slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
    std::vector<InstanceID> ids(length);
    for (uint32_t i = 0; i < length; ++i)
        ids[i] = IDOfReference(reinterpret_cast<const uint8_t*>(slot.array) + kManagedArrayHeaderSize + i * sizeof(void*));
    {
        MetaFlagScope scope(transfer, command.metaFlags);
        for (InstanceID& id : ids)
            transfer.RemapReference(id);
    }
    // An array with a valid length is kept and its elements are overwritten in place. A null array
    // has length 0 here and gets a new array of no elements in the slot; whether that reaches the
    // field is decided by RemapArrayField, which passes the write-back state.
    if (slot.array == nullptr || slot.length != length)
    {
        slot.array = ScriptingArrayNew(command.valueClass, sizeof(void*), length);
        slot.length = slot.array != nullptr ? length : ~0u;
    }
    // The allocation can fail. The slot then holds null with length ~0u, the same marking that the
    // length test above understands.
    if (slot.array == nullptr)
        return;
    for (uint32_t i = 0; i < length; ++i)
        ScriptingArraySetElement(slot.array, i, InstanceIDToScriptingObject(ids[i], command.valueClass, transfer.GetFlags()));
}

// The lambda takes each ID by reference, so replacements land in the style passed in. That style
// is a native copy, and the callers must store it back for the change to reach the managed object.
void RemapStyleReferences(PPtrRemapTransfer& transfer, GUIStyle& style)
{
    style.ForEachReference([&](InstanceID& id) { transfer.RemapReference(id); });
}

void RemapStyleField(const ScriptingCommand& command, CommandCallContext& context)
{
    PPtrRemapTransfer& transfer = Remapper(context);
    GUIStyle style = ScriptingNative::CopyFromField<GUIStyle>(command, context);
    {
        MetaFlagScope scope(transfer, command.metaFlags);
        RemapStyleReferences(transfer, style);
    }
    // A null field receives a default style, with or without write-back.
    ScriptingNative::StoreIntoField(command, context, style);
}

// Copies the whole array to native styles, remaps them under one push of the field's flags, and
// puts the results back into the slot.
void RemapStyleArray(const ScriptingCommand& command, CommandCallContext& context)
{
    PPtrRemapTransfer& transfer = Remapper(context);
    std::vector<GUIStyle> styles = ScriptingNative::CopyFromArray<GUIStyle>(*context.slot);
    {
        MetaFlagScope scope(transfer, command.metaFlags);
        for (GUIStyle& style : styles)
            RemapStyleReferences(transfer, style);
    }
    ScriptingNative::StoreIntoArray(*context.slot, command.valueClass, styles, false);
}

// The two tests are independent. An after-deserialize method runs only when the remap writes back,
// and the skip flag does not hold it back; a before-serialize method runs in both modes unless
// kTransferSkipScriptCallbacks is set.
void RemapCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    PPtrRemapTransfer& transfer = Remapper(context);
    if (command.isAfterDeserialize && !transfer.IsWritingBack())
        return;
    if (command.isBeforeSerialize && (transfer.GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCommandMethod(command, context);
}

// A missing array is remapped as an empty one; the array is stored back only when the remap writes back.
void RemapArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    RunScriptingArrayField(command, context, true, Remapper(context).IsWritingBack());
}

void RemapNested(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    const CommandExecutionContext nested = GetNestedObjectContext(command, context);
    // The scope lives until the function returns, so the flags of the nested field also apply to
    // the references found by its sub-commands.
    MetaFlagScope scope(Remapper(context), command.metaFlags);
    ExecuteCommandRangeWith(sub, context.transfer, nested);
}

// Runs the same sub-command range once per element. The range is taken before the early return,
// whether or not there is an array to visit. Unlike RemapObjectReferenceArray, a missing array
// stays missing.
void RemapNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    ManagedArraySlot& slot = *context.slot;
    if (slot.array == nullptr || slot.length == ~0u)
        return;
    ArrayElementCursor cursor;
    cursor.Init(&slot, command.valueClass, sub.begin, static_cast<uint32_t>(sub.total));
    MetaFlagScope scope(Remapper(context), command.metaFlags);
    for (cursor.index = 0; cursor.index < slot.length; ++cursor.index)
    {
        // Select must follow each change of the index: the commands and element context used on
        // the next line come from the cursor and belong to the element it has selected.
        cursor.Select();
        ExecuteCommandRangeWith(cursor.commands, context.transfer, cursor.elementContext);
    }
}

// Only references are remapped: every built-in row does nothing, except the style, which holds references.
struct ReferenceRemapRows
{
    // The three entries serve a single field, an array and a fixed buffer, in that order. Only
    // primitives can form fixed buffers, so the other shapes leave the third entry null.
    template <class T> static BuiltinTypeHandlers Primitive() { return {&Nothing, &Nothing, &Nothing}; }
    static BuiltinTypeHandlers String() { return {&Nothing, &Nothing, nullptr}; }
    template <class T> static BuiltinTypeHandlers Value() { return {&Nothing, &Nothing, nullptr}; }
    template <class T> static BuiltinTypeHandlers Native()
    {
        // Decided at compile time for each native type, so a new native record that holds
        // references would need its own branch here; otherwise its references would silently go
        // unvisited.
        if constexpr (std::is_same_v<T, GUIStyle>)
            return {&RemapStyleField, &RemapStyleArray, nullptr};
        else
            return {&Nothing, &Nothing, nullptr};
    }
};
} // namespace

// The built-in rows come from ReferenceRemapRows; callbacks, array fields, nested objects and
// engine references get their functions directly. The object handler's class is null when the core
// classes are not available.
void RegisterReferenceRemapHandlers(BuiltinHandlerTable& table)
{
    AddBuiltinTypeRows<ReferenceRemapRows>(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    table.callbackFn = &RemapCallback;
    table.arrayFieldFn = &RemapArrayField;
    table.nestedHandler = {nullptr, &RemapNested, &RemapNestedArray, nullptr, 0, false};
    table.objectHandler = {
        core != nullptr ? core->object : nullptr, &RemapObjectReference, &RemapObjectReferenceArray, nullptr, 0, true};
}

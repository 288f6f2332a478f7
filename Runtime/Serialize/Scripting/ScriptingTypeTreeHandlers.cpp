// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Scripting/ScriptingTypeTreeHandlers.h"

#include <cstring>
#include <type_traits>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingBuiltinTypeRows.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeIntTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Unchecked cast: these handlers may run only while context.transfer points at a
// TypeTreeBuildTransfer.
TypeTreeBuildTransfer& Builder(CommandCallContext& context)
{
    return *static_cast<TypeTreeBuildTransfer*>(context.transfer);
}

// Describes one value of T under `name`. In place (the managed value has T's layout): the node records the
// value's address; otherwise a temporary stands for it.
template <class T, bool InPlace>
void Describe(TypeTreeBuildTransfer& transfer, const char* name, void* address, TransferMetaFlags metaFlags)
{
    if constexpr (InPlace)
    {
        // The managed bytes are viewed directly as a T through the pointer cast below, which makes
        // sense only for types that are plain bytes.
        static_assert(std::is_trivially_copyable_v<T>);
        T temporary{};
        T* value = address != nullptr ? static_cast<T*>(address) : &temporary;
        transfer.Transfer(*value, name, metaFlags);
    }
    else
    {
        T temporary = ScriptingNative::MakeDefault<T>();
        transfer.Transfer(temporary, name, metaFlags);
    }
}

// Only the in-place form looks at the object. Without object data, or for strings and native
// records, the address stays null and the description comes from a temporary, so a class can be
// described without an instance.
template <class T, bool InPlace, bool Pad> void DescribeField(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeBuildTransfer& transfer = Builder(context);
    void* address = InPlace && context.data != nullptr ? GetFieldAddress(context, command.offset) : nullptr;
    Describe<T, InPlace>(transfer, command.fieldName, address, command.metaFlags);
    if (Pad)
        transfer.Align();
}

// "vector" -> "Array" -> {size, data}, a pad after "Array"; 1- and 2-byte elements add a pad after the field.
template <class T, bool InPlace, bool SmallElement>
void DescribeArray(const ScriptingCommand& command, CommandCallContext& context)
{
    // The element is described once with a count of 0, whatever the real length of the array,
    // because the tree needs the shape of an element and not its values. For uint16_t this gives
    // one "data" child, a pad while "vector" is still open, and a second pad after it is closed.
    TypeTreeBuildTransfer& transfer = Builder(context);
    transfer.BeginTransfer(command.fieldName, "vector", nullptr, command.metaFlags);
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoMetaFlags);
    Describe<T, InPlace>(transfer, "data", nullptr, kNoMetaFlags);
    transfer.EndArrayTransfer();
    transfer.Align();
    transfer.EndTransfer();
    if (SmallElement)
        transfer.Align();
}

// Script methods hold no data, so a callback adds no node and is not invoked while a tree is being
// built.
void DescribeCallback(const ScriptingCommand&, CommandCallContext&) {}

// The sub-commands run between BeginTransfer and EndTransfer, which makes their nodes children of
// the nested field's node.
void DescribeNested(const ScriptingCommand& command, CommandCallContext& context)
{
    const CommandExecutionContext nested = GetNestedObjectContext(command, context);
    CommandIterator sub = TakeSubCommands(command, context);
    TypeTreeBuildTransfer& transfer = Builder(context);
    transfer.BeginTransfer(command.fieldName, command.typeName, nullptr, command.metaFlags);
    ExecuteCommandRangeWith(sub, context.transfer, nested);
    transfer.EndTransfer();
}

// The outer node prefers elementClassName and falls back to the name of the value class, while the
// "data" node takes the value class name in both cases. Without a value class that name is
// "Generic Type".
void DescribeNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    TypeTreeBuildTransfer& transfer = Builder(context);
    const char* elementName = command.valueClass != nullptr ? ScriptingClassGetName(command.valueClass) : "Generic Type";
    transfer.BeginTransfer(command.fieldName, command.elementClassName != nullptr ? command.elementClassName : elementName,
                           nullptr, command.metaFlags);
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoMetaFlags);
    transfer.BeginTransfer("data", elementName, nullptr, kNoMetaFlags);
    // The context carries no element, only its class, so the sub-commands run once and describe
    // the fields without reading the array.
    const CommandExecutionContext element{false, nullptr, command.valueClass, -1};
    ExecuteCommandRangeWith(sub, context.transfer, element);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// "PPtr<$" + class name + ">", any length.
core::string ReferenceTypeName(ScriptingClassPtr klass)
{
    // A class named Camera gives "PPtr<$Camera>"; a null class gives "PPtr<$>" instead of failing.
    core::string name("PPtr<$");
    name += klass != nullptr ? ScriptingClassGetName(klass) : "";
    name += ">";
    return name;
}

// Shared by the single reference and the array element, so both get the same members. The null ID
// is only a placeholder for the pair being described.
void DescribeReferenceBody(TypeTreeBuildTransfer& transfer)
{
    InstanceID id = kInstanceIDNone;
    TransferReferencePair(id, transfer, kReferenceFieldMetaFlags);
}

void DescribeObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeBuildTransfer& transfer = Builder(context);
    // The string is a named local because BeginTransfer receives a pointer into it; this keeps the
    // characters alive until the node has been closed.
    const core::string typeName = ReferenceTypeName(command.valueClass);
    transfer.BeginTransfer(command.fieldName, typeName.c_str(), nullptr, command.metaFlags);
    DescribeReferenceBody(transfer);
    transfer.EndTransfer();
}

// Nests "vector", "Array" and one "data" node of the reference type. The three End calls must run
// in the reverse order of the Begin calls, or later nodes would land under the wrong parent.
void DescribeObjectReferenceArray(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeBuildTransfer& transfer = Builder(context);
    transfer.BeginTransfer(command.fieldName, "vector", nullptr, command.metaFlags);
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoMetaFlags);
    const core::string typeName = ReferenceTypeName(command.valueClass);
    transfer.BeginTransfer("data", typeName.c_str(), nullptr, kNoMetaFlags);
    DescribeReferenceBody(transfer);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// The type-tree description of each shape of built-in row: primitives and value structs are described in place
// (fixed buffers of primitives like arrays); strings and native records through a temporary.
struct TypeTreeBuildRows
{
    template <class T> static BuiltinTypeHandlers Primitive()
    {
        // True for 1- and 2-byte types such as bool or int16_t, false for int32_t or double. The
        // one value selects both the pad after a single field and the extra pad after an array.
        constexpr bool small = sizeof(T) <= 2;
        return {&DescribeField<T, true, small>, &DescribeArray<T, true, small>, &DescribeArray<T, true, small>};
    }
    static BuiltinTypeHandlers String()
    {
        return {&DescribeField<core::string, false, false>, &DescribeArray<core::string, false, false>, nullptr};
    }
    template <class T> static BuiltinTypeHandlers Value()
    {
        // Structs are described without a trailing pad whatever their size, since the size test is
        // made for primitives only.
        return {&DescribeField<T, true, false>, &DescribeArray<T, true, false>, nullptr};
    }
    template <class T> static BuiltinTypeHandlers Native()
    {
        // InPlace is false because the managed object behind a native record does not have the
        // record's layout; the description therefore uses a default record.
        return {&DescribeField<T, false, false>, &DescribeArray<T, false, false>, nullptr};
    }
};
} // namespace

// Fills the table with functions that add nodes to a TypeTreeBuildTransfer. Nested objects and
// arrays call back into the same table through their sub-commands, so the nesting of the tree
// follows the nesting of the command list.
void RegisterTypeTreeBuildHandlers(BuiltinHandlerTable& table)
{
    AddBuiltinTypeRows<TypeTreeBuildRows>(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    table.callbackFn = &DescribeCallback;
    table.arrayFieldFn = &DescribeScriptingArrayField;
    table.nestedHandler = {nullptr, &DescribeNested, &DescribeNestedArray, nullptr, 0, false};
    table.objectHandler = {
        core != nullptr ? core->object : nullptr, &DescribeObjectReference, &DescribeObjectReferenceArray, nullptr, 0, true};
}

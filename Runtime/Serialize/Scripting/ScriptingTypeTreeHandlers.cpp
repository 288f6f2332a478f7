// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Scripting/ScriptingTypeTreeHandlers.h"

#include <cstring>
#include <type_traits>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeIntTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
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

template <class T, bool InPlace, bool Pad> void DescribeField(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeBuildTransfer& transfer = Builder(context);
    void* address = InPlace && context.data != nullptr ? GetFieldAddress(context, command.offset) : nullptr;
    Describe<T, InPlace>(transfer, command.fieldName, address, command.metaFlags);
    if (Pad)
        transfer.Align();
}

// "vector" -> "Array" -> {size, data}, a pad after "Array"; 1- and 2-byte elements add a pad after the field.
template <class T, bool InPlace, bool SmallElement> void DescribeArray(const ScriptingCommand& command, CommandCallContext& context)
{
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

void DescribeCallback(const ScriptingCommand&, CommandCallContext&) {}

void DescribeArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    ManagedArraySlot slot;
    if (context.data != nullptr)
    {
        ScriptingArrayFieldAccessor accessor;
        accessor.Init(context, command);
        slot = accessor.GetArray();
    }
    CommandCallContext elementContext = context;
    elementContext.slot = &slot;
    command.elementFn(command, elementContext);
}

void DescribeNested(const ScriptingCommand& command, CommandCallContext& context)
{
    const CommandExecutionContext nested = GetNestedObjectContext(command, context);
    CommandIterator sub = TakeSubCommands(command, context);
    TypeTreeBuildTransfer& transfer = Builder(context);
    transfer.BeginTransfer(command.fieldName, command.typeName, nullptr, command.metaFlags);
    ExecuteCommandRangeWith(sub, context.transfer, nested);
    transfer.EndTransfer();
}

void DescribeNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    TypeTreeBuildTransfer& transfer = Builder(context);
    const char* elementName = command.valueClass != nullptr ? ScriptingClassGetName(command.valueClass) : "Generic Type";
    transfer.BeginTransfer(command.fieldName, command.elementClassName != nullptr ? command.elementClassName : elementName, nullptr,
                           command.metaFlags);
    int32_t count = 0;
    transfer.BeginArrayTransfer("Array", "Array", count, kNoMetaFlags);
    transfer.BeginTransfer("data", elementName, nullptr, kNoMetaFlags);
    const CommandExecutionContext element{false, nullptr, command.valueClass, -1};
    ExecuteCommandRangeWith(sub, context.transfer, element);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// "PPtr<$" + class name + ">", any length.
core::string ReferenceTypeName(ScriptingClassPtr klass)
{
    core::string name("PPtr<$");
    name += klass != nullptr ? ScriptingClassGetName(klass) : "";
    name += ">";
    return name;
}

void DescribeReferenceBody(TypeTreeBuildTransfer& transfer)
{
    InstanceID id = kInstanceIDNone;
    TransferReferencePair(id, transfer, kReferenceFieldMetaFlags);
}

void DescribeObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    TypeTreeBuildTransfer& transfer = Builder(context);
    const core::string typeName = ReferenceTypeName(command.valueClass);
    transfer.BeginTransfer(command.fieldName, typeName.c_str(), nullptr, command.metaFlags);
    DescribeReferenceBody(transfer);
    transfer.EndTransfer();
}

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

ScriptingClassPtr ScriptingTypeTreeHandlersCorlibClass(VelmirCorlibClass id)
{
    return VelmirClassFromType(VelmirCorlibType(id));
}

struct ScriptingTypeTreeHandlersRecord
{
    ScriptingCommandFn field;
    ScriptingCommandFn array;
    ScriptingCommandFn fixed;
};

// A primitive: described in place, fixed buffers like arrays.
template <class T> ScriptingTypeTreeHandlersRecord Primitive()
{
    constexpr bool small = sizeof(T) <= 2;
    return {&DescribeField<T, true, small>, &DescribeArray<T, true, small>, &DescribeArray<T, true, small>};
}
template <class T> ScriptingTypeTreeHandlersRecord InPlaceValue()
{
    return {&DescribeField<T, true, false>, &DescribeArray<T, true, false>, nullptr};
}
template <class T> ScriptingTypeTreeHandlersRecord Temporary()
{
    return {&DescribeField<T, false, false>, &DescribeArray<T, false, false>, nullptr};
}
} // namespace

void RegisterTypeTreeBuildHandlers(BuiltinHandlerTable& table)
{
    ClearBuiltinTypeHandlers(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    auto engine = [&](ScriptingClassPtr CoreScriptingClasses::*slot) { return core != nullptr ? core->*slot : nullptr; };
    auto add = [&](ScriptingClassPtr klass, ScriptingTypeTreeHandlersRecord record, uint32_t metaFlags = 0, bool referencesOnly = false) {
        AddBuiltinTypeHandler(table, {klass, record.field, record.array, record.fixed, metaFlags, referencesOnly});
    };
    // Strings: the string description, never in place (the field holds a managed reference).
    const ScriptingTypeTreeHandlersRecord string{&DescribeField<core::string, false, false>, &DescribeArray<core::string, false, false>, nullptr};

    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibInt32), Primitive<int32_t>());                     // 1
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibBoolean), Primitive<uint8_t>(), 0x100);            // 2
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibSingle), Primitive<float>());                      // 3
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibString), string);                                  // 4
    add(engine(&CoreScriptingClasses::vector3), InPlaceValue<Vector3f>());          // 5
    add(engine(&CoreScriptingClasses::vector3Int), InPlaceValue<Int3Storage>());    // 6
    add(engine(&CoreScriptingClasses::vector2), InPlaceValue<Vector2f>());          // 7
    add(engine(&CoreScriptingClasses::vector2Int), InPlaceValue<Int2Storage>());    // 8
    add(engine(&CoreScriptingClasses::quaternion), InPlaceValue<Quaternionf>());    // 9
    add(engine(&CoreScriptingClasses::color), InPlaceValue<ColorRGBAf>());          // 10
    add(engine(&CoreScriptingClasses::bounds), InPlaceValue<AABB>());               // 11
    add(engine(&CoreScriptingClasses::boundsInt), InPlaceValue<BoundsIntStorage>()); // 12
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibByte), Primitive<uint8_t>());                      // 13
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibInt16), Primitive<int16_t>());                     // 14
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibInt64), Primitive<int64_t>());                     // 15
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibChar), Primitive<uint16_t>(), 0x2000000);          // 16
    add(engine(&CoreScriptingClasses::vector4), InPlaceValue<Vector4f>());          // 17
    add(engine(&CoreScriptingClasses::rect), InPlaceValue<Rectf>());                // 18
    add(engine(&CoreScriptingClasses::rectInt), InPlaceValue<RectIntStorage>());    // 19
    add(engine(&CoreScriptingClasses::matrix4x4), InPlaceValue<Matrix4x4f>());      // 20
    add(engine(&CoreScriptingClasses::color32), InPlaceValue<Color32Storage>());    // 21
    add(engine(&CoreScriptingClasses::layerMask), InPlaceValue<LayerMaskStorage>()); // 22
    add(engine(&CoreScriptingClasses::propertyName), InPlaceValue<PropertyNameStorage>()); // 23
    add(engine(&CoreScriptingClasses::animationCurve), Temporary<AnimationCurve>()); // 24
    add(engine(&CoreScriptingClasses::gradient), Temporary<Gradient>());            // 25
    add(engine(&CoreScriptingClasses::rectOffset), Temporary<RectOffset>());        // 26
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibSByte), Primitive<int8_t>());                      // 27
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibUInt16), Primitive<uint16_t>());                   // 28
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibUInt32), Primitive<uint32_t>());                   // 29
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibUInt64), Primitive<uint64_t>());                   // 30
    add(ScriptingTypeTreeHandlersCorlibClass(kVelmirCorlibDouble), Primitive<double>());                     // 31
    if (ScriptingClassPtr style = GetGUIStyleScriptingClass())                       // 32
        add(style, Temporary<GUIStyle>(), 0, true);

    table.callbackFn = &DescribeCallback;
    table.arrayFieldFn = &DescribeArrayField;
    table.nestedHandler = {nullptr, &DescribeNested, &DescribeNestedArray, nullptr, 0, false};
    table.objectHandler = {engine(&CoreScriptingClasses::object), &DescribeObjectReference, &DescribeObjectReferenceArray, nullptr, 0, true};
}

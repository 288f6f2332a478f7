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
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeIntTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
template <class TTransfer> TTransfer& Transfer(CommandCallContext& context)
{
    return *static_cast<TTransfer*>(context.transfer);
}

uint8_t* ScriptingJsonHandlersValueAddress(const ScriptingCommand& command, const CommandCallContext& context)
{
    return context.data != nullptr ? GetFieldAddress(context, command.offset) : nullptr;
}

uint8_t* ScriptingJsonHandlersArrayElements(ScriptingArrayPtr array)
{
    return reinterpret_cast<uint8_t*>(array) + kManagedArrayHeaderSize;
}

uint32_t SlotLength(const ManagedArraySlot& slot)
{
    return slot.array != nullptr && slot.length != ~0u ? slot.length : 0u;
}

void ScriptingJsonHandlersPrepareSlot(ManagedArraySlot& slot, ScriptingClassPtr elementClass, uint32_t count)
{
    if (slot.array != nullptr && slot.length == count)
        return;
    slot.array = ScriptingArrayNew(elementClass, elementClass != nullptr ? ScriptingClassGetValueSize(elementClass) : 0, count);
    slot.length = slot.array != nullptr ? count : ~0u;
}

core::string ScriptingJsonHandlersToNativeString(ScriptingStringPtr managed)
{
    core::string text = managed != nullptr ? ScriptingStringToCoreString(managed) : core::string();
    const size_t end = std::strlen(text.c_str());
    if (end < text.size())
        text.resize(end);
    return text;
}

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
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(*this, kNoMetaFlags); }

    size_t size() const { return m_Values.size(); }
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
    std::vector<Native>& Values() { return m_Values; }

private:
    std::vector<Native> m_Values;
};

// The sub-commands of a nested object run as the body of one JSON field.
struct NestedObject
{
    CommandIterator* commands;
    CommandExecutionContext context;

    static const char* GetTypeString() { return "Generic Type"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { ExecuteCommandRangeWith(*commands, &transfer, context); }
};

class NestedArrayView;
// One element of an array of nested objects: its sub-commands run over the element.
struct NestedElement
{
    NestedArrayView* view;
    uint32_t index;

    static const char* GetTypeString() { return "Generic Type"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The slot's managed array as a container of nested elements: resizing replaces the array when the count
// differs, and each element's sub-commands run again from their start.
class NestedArrayView
{
public:
    using value_type = NestedElement;
    NestedArrayView(ManagedArraySlot& slot, ScriptingClassPtr elementClass, const CommandIterator& commands)
        : m_Slot(slot), m_ElementClass(elementClass), m_Commands(commands)
    {
    }
    static const char* GetTypeString() { return "Array"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(*this, kNoMetaFlags); }

    size_t size() const { return SlotLength(m_Slot); }
    void resize(size_t count) { ScriptingJsonHandlersPrepareSlot(m_Slot, m_ElementClass, static_cast<uint32_t>(count)); }
    NestedElement& operator[](size_t index)
    {
        m_Element = {this, static_cast<uint32_t>(index)};
        return m_Element;
    }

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

    void Run(uint32_t index, void* transfer)
    {
        if (m_Slot.array == nullptr || index >= SlotLength(m_Slot))
            return;
        ArrayElementCursor cursor;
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
    T scratch{};
    uint8_t* address = ScriptingJsonHandlersValueAddress(command, context);
    T* value = address != nullptr ? reinterpret_cast<T*>(address) : &scratch;
    Transfer<JsonWriteTransfer>(context).Transfer(*value, command.fieldName, command.metaFlags);
}

// A view over `count` elements at `first` written as one array member.
template <class T> void WriteView(JsonWriteTransfer& transfer, const ScriptingCommand& command, uint8_t* first, uint32_t count)
{
    dynamic_array<T> view(kMemTempAlloc);
    if (first != nullptr && count > 0)
        view.assign_external(reinterpret_cast<T*>(first), reinterpret_cast<T*>(first) + count);
    transfer.TransferArray(view, command.fieldName, command.metaFlags);
}

template <class T> void WriteValueArray(const ScriptingCommand& command, CommandCallContext& context)
{
    const ManagedArraySlot& slot = *context.slot;
    const uint32_t length = SlotLength(slot);
    WriteView<T>(Transfer<JsonWriteTransfer>(context), command, length > 0 ? ScriptingJsonHandlersArrayElements(slot.array) : nullptr, length);
}

template <class T> void WriteFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
{
    const uint32_t count = command.fieldClass != nullptr ? ScriptingClassGetValueSize(command.fieldClass) / sizeof(T) : 0u;
    uint8_t* address = ScriptingJsonHandlersValueAddress(command, context);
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
    for (uint32_t i = 0; i < length; ++i)
        texts[i] = ScriptingJsonHandlersToNativeString(reinterpret_cast<ScriptingStringPtr>(ScriptingNative::LoadReference(ScriptingJsonHandlersArrayElements(slot.array) + i * sizeof(void*))));
    Transfer<JsonWriteTransfer>(context).TransferArray(texts, command.fieldName, command.metaFlags);
}

template <class Native> void ScriptingJsonHandlersWriteNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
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
        references[i].instanceID = GetInstanceIDFromScriptingWrapper(ScriptingNative::LoadReference(ScriptingJsonHandlersArrayElements(slot.array) + i * sizeof(void*)));
    Transfer<JsonWriteTransfer>(context).TransferArray(references, command.fieldName, command.metaFlags);
}

void ScriptingJsonHandlersWriteCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    if (command.isAfterDeserialize || (Transfer<JsonWriteTransfer>(context).GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCommandMethod(command, context);
}

void ScriptingJsonHandlersWriteArrayField(const ScriptingCommand& command, CommandCallContext& context)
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
        slot.array = ScriptingArrayNew(elementClass, ScriptingClassGetValueSize(elementClass), 0);
        slot.length = slot.array != nullptr ? 0u : ~0u;
    }
    CommandCallContext elementContext = context;
    elementContext.slot = &slot;
    command.elementFn(command, elementContext);
}

// ---- reading (kind 9) ----

template <class T> void ReadValue(const ScriptingCommand& command, CommandCallContext& context)
{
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
    if (!transfer.DidReadLastField())
        return;
    ManagedArraySlot& slot = *context.slot;
    ScriptingJsonHandlersPrepareSlot(slot, command.valueClass, static_cast<uint32_t>(values.size()));
    if (slot.array != nullptr && !values.empty())
        std::memcpy(ScriptingJsonHandlersArrayElements(slot.array), values.data(), values.size() * sizeof(T));
}

template <class T> void ReadFixedBuffer(const ScriptingCommand& command, CommandCallContext& context)
{
    dynamic_array<T> values(kMemTempAlloc);
    Transfer<JsonReadTransfer>(context).TransferArray(values, command.fieldName, command.metaFlags);
    const uint32_t capacity = command.fieldClass != nullptr ? ScriptingClassGetValueSize(command.fieldClass) / sizeof(T) : 0u;
    const size_t copied = values.size() < capacity ? values.size() : capacity;
    if (uint8_t* address = ScriptingJsonHandlersValueAddress(command, context); address != nullptr && copied > 0)
        std::memcpy(address, values.data(), copied * sizeof(T));
}

void ScriptingJsonHandlersReadString(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    core::string text;
    transfer.Transfer(text, command.fieldName, command.metaFlags);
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
    if (slot.array == nullptr)
        return;
    for (size_t i = 0; i < texts.size(); ++i)
        ScriptingArraySetElement(slot.array, static_cast<uint32_t>(i), NewString(texts[i]));
}

template <class Native> constexpr bool kScriptingJsonHandlersIsStyle = std::is_same_v<Native, GUIStyle>;

template <class Native> void ScriptingJsonHandlersReadNativeField(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    Native value = ScriptingNative::MakeDefault<Native>();
    transfer.Transfer(value, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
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
    ScriptingNative::StoreIntoArray(*context.slot, command.valueClass, values.Values(), kScriptingJsonHandlersIsStyle<Native>);
}

void ScriptingJsonHandlersReadObjectReference(const ScriptingCommand& command, CommandCallContext& context)
{
    JsonReadTransfer& transfer = Transfer<JsonReadTransfer>(context);
    ScriptObjectReference reference;
    transfer.Transfer(reference, command.fieldName, command.metaFlags);
    if (!transfer.DidReadLastField())
        return;
    if (uint8_t* address = ScriptingJsonHandlersValueAddress(command, context))
        ScriptingNative::StoreReference(address, InstanceIDToScriptingObject(reference.instanceID, command.valueClass, transfer.GetFlags()));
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

void ScriptingJsonHandlersReadCallback(const ScriptingCommand& command, CommandCallContext& context)
{
    if (command.isBeforeSerialize || (Transfer<JsonReadTransfer>(context).GetFlags() & kTransferSkipScriptCallbacks) != 0)
        return;
    InvokeCommandMethod(command, context);
}

void ScriptingJsonHandlersReadArrayField(const ScriptingCommand& command, CommandCallContext& context)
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

// ---- shared by both kinds ----

template <class TTransfer> void TransferNested(const ScriptingCommand& command, CommandCallContext& context)
{
    const CommandExecutionContext nested = GetNestedObjectContext(command, context);
    CommandIterator sub = TakeSubCommands(command, context);
    NestedObject object{&sub, nested};
    Transfer<TTransfer>(context).Transfer(object, command.fieldName, command.metaFlags);
}

template <class TTransfer> void TransferNestedArray(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator sub = TakeSubCommands(command, context);
    NestedArrayView view(*context.slot, command.valueClass, sub);
    Transfer<TTransfer>(context).Transfer(view, command.fieldName, command.metaFlags);
}

ScriptingClassPtr ScriptingJsonHandlersCorlibClass(VelmirCorlibClass id)
{
    return VelmirClassFromType(VelmirCorlibType(id));
}

struct Record
{
    ScriptingCommandFn field;
    ScriptingCommandFn array;
    ScriptingCommandFn fixed;
};

template <bool Reading, class T> Record Primitive()
{
    if constexpr (Reading)
        return {&ReadValue<T>, &ReadValueArray<T>, &ReadFixedBuffer<T>};
    else
        return {&WriteValue<T>, &WriteValueArray<T>, &WriteFixedBuffer<T>};
}
template <bool Reading, class T> Record Value()
{
    if constexpr (Reading)
        return {&ReadValue<T>, &ReadValueArray<T>, nullptr};
    else
        return {&WriteValue<T>, &WriteValueArray<T>, nullptr};
}
template <bool Reading, class Native> Record ScriptingJsonHandlersNativeRecord()
{
    if constexpr (Reading)
        return {&ScriptingJsonHandlersReadNativeField<Native>, &ScriptingJsonHandlersReadNativeArray<Native>, nullptr};
    else
        return {&ScriptingJsonHandlersWriteNativeField<Native>, &ScriptingJsonHandlersWriteNativeArray<Native>, nullptr};
}

template <bool Reading> void ScriptingJsonHandlersFillTable(BuiltinHandlerTable& table)
{
    ClearBuiltinTypeHandlers(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    auto engine = [&](ScriptingClassPtr CoreScriptingClasses::*slot) { return core != nullptr ? core->*slot : nullptr; };
    auto add = [&](ScriptingClassPtr klass, Record record, uint32_t metaFlags = 0, bool referencesOnly = false) {
        AddBuiltinTypeHandler(table, {klass, record.field, record.array, record.fixed, metaFlags, referencesOnly});
    };
    const Record string = Reading ? Record{&ScriptingJsonHandlersReadString, &ScriptingJsonHandlersReadStringArray, nullptr} : Record{&ScriptingJsonHandlersWriteString, &ScriptingJsonHandlersWriteStringArray, nullptr};

    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibInt32), Primitive<Reading, int32_t>());                 // 1
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibBoolean), Primitive<Reading, uint8_t>(), 0x100);        // 2
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibSingle), Primitive<Reading, float>());                  // 3
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibString), string);                                       // 4
    add(engine(&CoreScriptingClasses::vector3), Value<Reading, Vector3f>());             // 5
    add(engine(&CoreScriptingClasses::vector3Int), Value<Reading, Int3Storage>());       // 6
    add(engine(&CoreScriptingClasses::vector2), Value<Reading, Vector2f>());             // 7
    add(engine(&CoreScriptingClasses::vector2Int), Value<Reading, Int2Storage>());       // 8
    add(engine(&CoreScriptingClasses::quaternion), Value<Reading, Quaternionf>());       // 9
    add(engine(&CoreScriptingClasses::color), Value<Reading, ColorRGBAf>());             // 10
    add(engine(&CoreScriptingClasses::bounds), Value<Reading, AABB>());                  // 11
    add(engine(&CoreScriptingClasses::boundsInt), Value<Reading, BoundsIntStorage>());   // 12
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibByte), Primitive<Reading, uint8_t>());                  // 13
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibInt16), Primitive<Reading, int16_t>());                 // 14
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibInt64), Primitive<Reading, int64_t>());                 // 15
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibChar), Primitive<Reading, uint16_t>(), 0x2000000);      // 16
    add(engine(&CoreScriptingClasses::vector4), Value<Reading, Vector4f>());             // 17
    add(engine(&CoreScriptingClasses::rect), Value<Reading, Rectf>());                   // 18
    add(engine(&CoreScriptingClasses::rectInt), Value<Reading, RectIntStorage>());       // 19
    add(engine(&CoreScriptingClasses::matrix4x4), Value<Reading, Matrix4x4f>());         // 20
    add(engine(&CoreScriptingClasses::color32), Value<Reading, Color32Storage>());       // 21
    add(engine(&CoreScriptingClasses::layerMask), Value<Reading, LayerMaskStorage>());   // 22
    add(engine(&CoreScriptingClasses::propertyName), Value<Reading, PropertyNameStorage>()); // 23
    add(engine(&CoreScriptingClasses::animationCurve), ScriptingJsonHandlersNativeRecord<Reading, AnimationCurve>()); // 24
    add(engine(&CoreScriptingClasses::gradient), ScriptingJsonHandlersNativeRecord<Reading, Gradient>());     // 25
    add(engine(&CoreScriptingClasses::rectOffset), ScriptingJsonHandlersNativeRecord<Reading, RectOffset>()); // 26
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibSByte), Primitive<Reading, int8_t>());                  // 27
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibUInt16), Primitive<Reading, uint16_t>());               // 28
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibUInt32), Primitive<Reading, uint32_t>());               // 29
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibUInt64), Primitive<Reading, uint64_t>());               // 30
    add(ScriptingJsonHandlersCorlibClass(kVelmirCorlibDouble), Primitive<Reading, double>());                 // 31
    if (ScriptingClassPtr style = GetGUIStyleScriptingClass())                            // 32
        add(style, ScriptingJsonHandlersNativeRecord<Reading, GUIStyle>(), 0, true);

    using TTransfer = std::conditional_t<Reading, JsonReadTransfer, JsonWriteTransfer>;
    table.callbackFn = Reading ? &ScriptingJsonHandlersReadCallback : &ScriptingJsonHandlersWriteCallback;
    table.arrayFieldFn = Reading ? &ScriptingJsonHandlersReadArrayField : &ScriptingJsonHandlersWriteArrayField;
    table.nestedHandler = {nullptr, &TransferNested<TTransfer>, &TransferNestedArray<TTransfer>, nullptr, 0, false};
    if constexpr (Reading)
        table.objectHandler = {engine(&CoreScriptingClasses::object), &ScriptingJsonHandlersReadObjectReference, &ScriptingJsonHandlersReadObjectReferenceArray, nullptr, 0, true};
    else
        table.objectHandler = {engine(&CoreScriptingClasses::object), &ScriptingJsonHandlersWriteObjectReference, &ScriptingJsonHandlersWriteObjectReferenceArray, nullptr, 0, true};
}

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

void TransferScriptingObject(JsonReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptAssetCache* scriptCache)
{
    TransferScriptingObjectWith(&transfer, kCommandKindJsonRead, instance, klass, scriptCache);
}

void TransferScriptingObject(JsonWriteTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptAssetCache* scriptCache)
{
    TransferScriptingObjectWith(&transfer, kCommandKindJsonWrite, instance, klass, scriptCache);
}

void ScriptingObjectToJson(ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptAssetCache* scriptCache, TransferFlags flags,
                           uint32_t options, core::string& output)
{
    JsonWriteTransfer transfer(flags);
    TransferScriptingObject(transfer, instance, klass, scriptCache);
    transfer.OutputToString(output, options);
}

void ScriptingObjectFromJson(const char* text, ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptAssetCache* scriptCache,
                             TransferFlags flags)
{
    JsonReadTransfer transfer(text, flags, kMemTempAlloc);
    TransferScriptingObject(transfer, instance, klass, scriptCache);
}

void CreateJsonHandlerTables()
{
    static const uint8_t kKinds[] = {kCommandKindJsonRead, kCommandKindJsonWrite};
    for (uint8_t kind : kKinds)
    {
        BuiltinHandlerTable* old = GetBuiltinHandlerTable(kind);
        KORVA_DELETE(old, kMemSerialization);
        BuiltinHandlerTable* table = KORVA_NEW(BuiltinHandlerTable, kMemSerialization)();
        if (kind == kCommandKindJsonRead)
            RegisterJsonReadHandlers(*table);
        else
            RegisterJsonWriteHandlers(*table);
        RegisterBuiltinHandlerTable(kind, table);
    }
}

void StartJsonSerializationModule()
{
    EngineCallbacks::Get().scriptingDomainReady.Register(&CreateJsonHandlerTables);
    RegisterCommandListBuilder(&BuildJsonCommandLists);
}

void CleanupJsonSerializationModule()
{
    EngineCallbacks::Get().scriptingDomainReady.Unregister(&CreateJsonHandlerTables);
    UnregisterCommandListBuilder(&BuildJsonCommandLists);
}

void InstallJsonSerializationModule()
{
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleJSONSerialize);
    module.descriptor = {nullptr, 0};
    module.reserved = &DoNothing;
    module.initialize = &StartJsonSerializationModule;
    module.cleanup = &CleanupJsonSerializationModule;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"

#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingJsonHandlers.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Scripting/ScriptingTypeTreeHandlers.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/IMGUIInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Turns a managed class into flat lists of commands, one list per transfer kind, and runs them
// against an object and a transfer. A kind's handler table supplies the functions;
// BuildCommandList walks the class hierarchy and copies them into commands, so a nested class
// becomes a head command followed by its own commands. The lists of a class are built on first
// use, published through an atomic slot and then shared by later transfers. Running a list passes
// one iterator through the commands, and a group's function takes its sub-commands from it. The
// handler tables must be filled before the first list is built, because a kind without a table
// yields an empty list that is cached like the others.
BuiltinHandlerTable::BuiltinHandlerTable() : builtins(kMemSerialization) {}

namespace
{
// Tables indexed by the kind byte of a key; slots no kind registered are null.
dynamic_array<BuiltinHandlerTable*>* g_HandlerTables = nullptr;
// Indexed by the kind itself, so the position of an entry is its meaning: binary reading sits at 1
// and binary writing at 3. Kinds 0, 2 and 4 start without a function.
BuiltinHandlerRegistrationFn g_HandlerRegistrations[8] = {nullptr,
                                                          &RegisterBinaryReadHandlers,
                                                          nullptr,
                                                          &RegisterBinaryWriteHandlers,
                                                          nullptr,
                                                          &RegisterTypeTreeReadHandlers,
                                                          &RegisterTypeTreeBuildHandlers,
                                                          &RegisterReferenceRemapHandlers};

// The extra list builders, in registration order; created once.
std::vector<CommandListBuilderFn>* g_ExtraBuilders = nullptr;
// A builder may be registered before the start-up callback below has run, so both paths go through
// this flag and whichever comes first creates the set.
std::once_flag g_ExtraBuildersOnce;

// Held by value. Its members are tested for null before use, so the code also runs with no
// services installed.
ScriptingSerializationServices g_Services;

// The JSON serialization module joins the engine at static initialisation (it fills its module record before the
// engine registers the modules of the build).
const bool g_JsonModuleInstalled = (InstallJsonSerializationModule(), true);

// The base-library classes: the installed table, else the scripting manager's, else an empty one.
const CommonScriptingClasses& Common()
{
    // With the empty table the class comparisons in BuildCommandList and IsSerializableField have
    // nothing to match, which is why they test for null or compare against a class that is known
    // to be non-null.
    static const CommonScriptingClasses kNone{};
    if (g_Services.commonClasses != nullptr)
        return *g_Services.commonClasses;
    if (GetScriptAssemblyManagerPtr() != nullptr)
        return GetCommonScriptingClasses();
    return kNone;
}

void CreateExtraBuilderSet()
{
    std::call_once(g_ExtraBuildersOnce, [] { g_ExtraBuilders = new std::vector<CommandListBuilderFn>(); });
}

RuntimeInitCleanupRegistration g_ExtraBuildersInit([](void*) { CreateExtraBuilderSet(); },
                                                   [](void*)
                                                   {
                                                       // The set is emptied but kept. The once flag would
                                                       // not create it a second time, so deleting it here
                                                       // would leave later registrations with a null
                                                       // pointer.
                                                       if (g_ExtraBuilders != nullptr)
                                                           g_ExtraBuilders->clear();
                                                   });
RuntimeInitCleanupRegistration g_HandlerTablesInit(
    [](void*)
    {
        // RegisterBuiltinHandlerTable may already have created the array, and its tables must then
        // be kept.
        if (g_HandlerTables == nullptr)
            g_HandlerTables = KORVA_NEW(dynamic_array<BuiltinHandlerTable*>, kMemSerialization)(kMemSerialization);
    },
    [](void*) { DestroyBuiltinHandlerTables(); });

uint32_t TypeCodeOf(ScriptingTypePtr type)
{
    return type != nullptr ? static_cast<uint32_t>(ScriptingTypeGetTypeCode(type)) : 0u;
}

uint32_t ClassTypeCode(ScriptingClassPtr klass)
{
    // A null class gives 0, so callers can ask for the code of an element class before checking
    // that there is one.
    return klass != nullptr ? TypeCodeOf(ScriptingClassGetType(klass)) : 0u;
}

// Runs the default constructor of a new object; a managed exception is logged and the object used as it is.
void RunDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    // The exception is caught here instead of passing into the transfer, so one failing
    // constructor does not stop the remaining commands.
    VelmirRuntimeObjectInit(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}

ScriptingObjectPtr NewObjectWithConstructor(ScriptingClassPtr klass)
{
    // Instantiating only allocates the object. The constructor is a separate step, which
    // ResolveCallbackMethod leaves out because it needs no more than an object of the right class.
    ScriptingObjectPtr object = ScriptingInstantiateObject(klass);
    RunDefaultConstructor(object);
    return object;
}

ScriptingObjectPtr LoadReference(const uint8_t* address)
{
    ScriptingObjectPtr object;
    // The address is a raw byte position inside an object, a struct or an array, so the reference
    // is copied out as bytes rather than read through a cast pointer.
    std::memcpy(&object, address, sizeof(object));
    return object;
}

void StoreReference(uint8_t* address, const void* object)
{
    // Copies the pointer value, not what it points to: the source is the address of the parameter
    // and the size is that of a pointer.
    std::memcpy(address, &object, sizeof(object));
}

// Resolves the class's implementation of a serialization callback on an instance made without a constructor.
ScriptingMethodPtr ResolveCallbackMethod(ScriptingClassPtr klass, const CoreScriptingClasses* core, bool before)
{
    if (core == nullptr || core->iSerializationCallbackReceiver == nullptr ||
        !ScriptingClassIsSubclassOf(klass, core->iSerializationCallbackReceiver))
        return nullptr;
    // The two callbacks share this code, and `before` selects the interface method. A class that
    // does not implement the interface has already returned null.
    ScriptingMethodPtr interfaceMethod =
        before ? core->iSerializationCallbackReceiverOnBeforeSerialize : core->iSerializationCallbackReceiverOnAfterDeserialize;
    if (interfaceMethod == nullptr)
        return nullptr;
    // The virtual lookup goes by the class of an object, so a throwaway instance is needed to find
    // the override that `klass` really uses.
    ScriptingObjectPtr instance = ScriptingInstantiateObject(klass);
    if (instance == nullptr)
        return nullptr;
    return ScriptingObjectGetVirtualMethod(instance, interfaceMethod);
}

void EmitCallbackCommand(ScriptingCommandList& output, const CommandListBuildContext& context, bool before)
{
    // A kind opts out of callbacks by leaving this function null; its lists then hold field
    // commands only.
    if (context.table->callbackFn == nullptr)
        return;
    ScriptingMethodPtr method = ResolveCallbackMethod(context.klass, context.coreClasses, before);
    if (method == nullptr)
        return;
    ScriptingCommand& command = output.emplace_back();
    command.fn = context.table->callbackFn;
    command.method = method;
    command.isBeforeSerialize = before;
    command.isAfterDeserialize = !before;
}

void FillFieldDescriptor(ScriptingCommand& command, const ScriptingFieldInfo& info)
{
    // Fills only what describes the field. The caller still has to set the function, the value
    // class and its type code, and may add the handler's metadata flags to the field's own.
    command.field = info.field;
    command.fieldName = info.name;
    command.typeName = info.fieldClass != nullptr ? ScriptingClassGetName(info.fieldClass) : "";
    command.fieldClass = info.fieldClass;
    command.typeCode = info.typeCode;
    // This offset counts from the start of an object, header included, even for a field of a
    // struct. GetNestedObjectContext corrects for that when structs are nested.
    command.offset = static_cast<uint32_t>(ScriptingFieldGetOffset(info.field));
    command.isValueType = info.fieldClass != nullptr && ScriptingClassIsValueType(info.fieldClass);
    command.metaFlags = info.metaFlags;
}

// Builds a nested class's commands into a separate list and appends them behind `head` unless a
// references-only list would keep nothing.
void EmitNestedGroup(ScriptingCommandList& output, ScriptingCommand head, const CommandListBuildContext& context,
                     ScriptingClassPtr nestedClass, int32_t depth, const ScriptingFieldInfo& parent, bool& depthErrorReported)
{
    // The head command must carry the number of commands behind it, which is known only once the
    // nested class is built, hence the separate list.
    ScriptingCommandList nested(kMemDynamicArray);
    CommandListBuildContext nestedContext = context;
    nestedContext.klass = nestedClass;
    nestedContext.depth = depth;
    // Starts from the caller's flag, so a depth error already reported is not reported again
    // further down.
    bool nestedDepthError = depthErrorReported;
    BuildCommandList(nestedContext, nested, nestedDepthError, false, &parent);
    depthErrorReported = depthErrorReported || nestedDepthError;
    // Other keys keep an empty group: its head is appended with a count of 0.
    if (IsReferencesOnlyKey(context.key) && nested.empty())
        return;
    // The count covers all deeper levels. A class with two ints and a struct holding one float has
    // 2 + 1 + 1 = 4 sub-commands: the ints, the struct's head and the float, while the struct's
    // own head counts 1.
    head.subCommandCount = static_cast<uint32_t>(nested.size());
    output.push_back(head);
    for (const ScriptingCommand& command : nested)
        output.push_back(command);
}

ScriptingClassPtr ListElementClass(ScriptingClassPtr listClass, uint32_t& elementCode)
{
    // The element type is read from the list's backing array field, not from generic arguments. If
    // that field is not found, `elementCode` keeps the value it came in with.
    ScriptingFieldPtr items = ScriptingListItemsField(listClass);
    if (items == nullptr)
        return nullptr;
    ScriptingClassPtr arrayClass = ScriptingClassFromType(ScriptingFieldGetType(items));
    ScriptingClassPtr element = arrayClass != nullptr ? VelmirClassGetElementClass(arrayClass) : nullptr;
    elementCode = ClassTypeCode(element);
    return element;
}

void EmitFieldCommands(ScriptingCommandList& output, const CommandListBuildContext& context, const ScriptingFieldInfo& info,
                       bool& depthErrorReported)
{
    const BuiltinHandlerTable& table = *context.table;
    const bool referencesOnly = IsReferencesOnlyKey(context.key);
    const bool isList = info.fieldClass != nullptr && ScriptingClassIsList(info.fieldClass);

    // Arrays and lists share one path and end in the same kind of command;
    // ScriptingArrayFieldAccessor tells them apart again when the command runs.
    if (info.typeCode == kVelmirTypeSZArray || isList)
    {
        if (table.arrayFieldFn == nullptr)
            return;
        // A copy of the field that also describes its element. It becomes the parent of a nested
        // element class's fields, so the array appears once in a depth report while its elements
        // count one level deeper.
        ScriptingFieldInfo element = info;
        element.depth = info.depth + 1;
        if (isList)
            element.elementClass = ListElementClass(info.fieldClass, element.elementTypeCode);
        else
        {
            element.elementClass = VelmirClassGetElementClass(info.fieldClass);
            element.elementTypeCode = ClassTypeCode(element.elementClass);
        }
        if (element.elementClass == nullptr)
            return;
        ScriptingCommand command;
        command.fn = table.arrayFieldFn;
        FillFieldDescriptor(command, info);
        command.valueClass = element.elementClass;
        command.valueTypeCode = element.elementTypeCode;
        // Three outcomes follow: a built-in or reference handler emits one command, a serializable
        // class or struct emits a group, and anything else emits nothing. An array of arrays falls
        // in the last case, since its element is neither a value type nor a class by type code.
        const BuiltinTypeHandler* handler = FindBuiltinTypeHandler(table, element.elementClass, info.field, context.coreClasses);
        // Comparing addresses works because FindBuiltinTypeHandler returns a pointer into the
        // table. Without this exit, an engine object class could go on to be treated as a nested
        // class and be stored by content.
        if (handler == &table.objectHandler && handler->arrayFn == nullptr)
            return; // a kind without reference functions leaves reference arrays out
        if (handler != nullptr && handler->arrayFn != nullptr)
        {
            command.metaFlags |= handler->metaFlags;
            command.elementFn = handler->arrayFn;
            // A references-only list drops plain values here, unless the row says that its type
            // holds references.
            if (!referencesOnly || handler->referencesOnly)
                output.push_back(command);
            return;
        }
        if ((element.elementTypeCode == kVelmirTypeValueType || element.elementTypeCode == kVelmirTypeClass) &&
            IsSerializableClass(element.elementClass) && table.nestedHandler.arrayFn != nullptr)
        {
            // `fn` stays the array function, which finds the array; `elementFn` is called by it
            // and handles the elements using the sub-commands of the group.
            command.elementFn = table.nestedHandler.arrayFn;
            command.elementClassName = ScriptingClassGetName(element.elementClass);
            EmitNestedGroup(output, command, context, element.elementClass, element.depth, element, depthErrorReported);
        }
        return;
    }

    // The parent test limits this branch to fields inside a nested class. Fields of the outermost
    // class and fields inherited from a base class have no parent recorded, so they continue
    // below.
    if (info.typeCode == kVelmirTypeValueType && info.parent != nullptr && Common().fixedBufferAttribute != nullptr &&
        ScriptingFieldHasAttribute(info.field, Common().fixedBufferAttribute))
    {
        // The struct type behind a fixed buffer has a field of this name, and the type of that
        // field is the element type of the buffer.
        ScriptingFieldPtr elementField = ScriptingClassGetFieldFromName(info.fieldClass, "FixedElementField");
        ScriptingClassPtr elementClass =
            elementField != nullptr ? ScriptingClassFromType(ScriptingFieldGetType(elementField)) : nullptr;
        // The rows are searched directly instead of through FindBuiltinTypeHandler, so neither
        // enum conversion nor the engine object fallback applies. An element type without a row
        // yields no command.
        for (const BuiltinTypeHandler& handler : table.builtins)
        {
            if (handler.klass != elementClass || elementClass == nullptr)
                continue;
            if (handler.fixedBufferFn == nullptr)
                return;
            ScriptingCommand command;
            command.fn = handler.fixedBufferFn;
            FillFieldDescriptor(command, info);
            // Three sources are merged: the field's own flags, those of the element type's row,
            // and the mark that tells a fixed buffer from a single value.
            command.metaFlags = info.metaFlags | handler.metaFlags | kFixedBufferMetaFlag;
            command.valueClass = elementClass;
            command.valueTypeCode = ClassTypeCode(elementClass);
            output.push_back(command);
            return;
        }
        return;
    }

    ScriptingCommand command;
    FillFieldDescriptor(command, info);
    command.valueClass = info.fieldClass;
    command.valueTypeCode = info.typeCode;
    // For an enum this is the handler of the underlying integer, while the command keeps the enum
    // as its field class.
    const BuiltinTypeHandler* handler = FindBuiltinTypeHandler(table, info.fieldClass, info.field, context.coreClasses);
    if (handler == &table.objectHandler && handler->fieldFn == nullptr)
        return; // a kind without reference functions leaves references out
    if (handler != nullptr && handler->fieldFn != nullptr)
    {
        command.metaFlags |= handler->metaFlags;
        command.fn = handler->fieldFn;
        if (!referencesOnly || handler->referencesOnly)
            output.push_back(command);
        return;
    }
    bool nestedShape = info.typeCode == kVelmirTypeValueType || info.typeCode == kVelmirTypeClass;
    if (info.typeCode == kVelmirTypeGenericInstance)
    {
        ScriptingClassPtr exposed = context.coreClasses != nullptr ? context.coreClasses->exposedReference : nullptr;
        // Each instantiation of a generic type is a class of its own, so a pointer comparison with
        // the exposed class would not match; the names are compared instead. Other generic
        // instances are left out.
        nestedShape =
            exposed != nullptr && std::strcmp(ScriptingClassGetName(exposed), ScriptingClassGetName(info.fieldClass)) == 0;
    }
    // A table without a nested-class function (a kind not filled yet) leaves nested classes out.
    if (!nestedShape || table.nestedHandler.fieldFn == nullptr || !IsSerializableClass(info.fieldClass))
        return;
    command.fn = table.nestedHandler.fieldFn;
    // The nested fields are one level deeper, and `info` becomes their parent. It lives on this
    // stack frame, which is enough because the chain is followed only while the build is running.
    EmitNestedGroup(output, command, context, info.fieldClass, info.depth + 1, info, depthErrorReported);
}

void ReportDepthLimit(const ScriptingFieldInfo& field)
{
    core::string hierarchy;
    // Numbering starts at the limit for the offending field and falls by one per enclosing field.
    // The chain ends early when it reaches a field of a base class, as such fields carry no
    // parent.
    int line = kSerializationDepthLimit;
    for (const ScriptingFieldInfo* level = &field; level != nullptr; level = level->parent, --line)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%i: ", line);
        hierarchy += buffer;
        hierarchy += GetSerializedFieldDisplayName(*level).c_str();
        hierarchy += "\n";
    }
    // The context object makes the warning point at the script asset. The lookup is limited to the
    // main thread; elsewhere the warning goes out with 0.
    int32_t contextID = 0;
    if (g_Services.findScriptAssetInstanceID != nullptr && Thread::CurrentThreadIsMainThread())
        contextID = g_Services.findScriptAssetInstanceID(ScriptingFieldGetParent(field.field));
    const core::string name = GetSerializedFieldDisplayName(field);
    KORVA_WARNING_OBJECT(
        contextID,
        "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of "
        "your serialized classes.\n\nSerialization hierarchy:\n%s",
        kSerializationDepthLimit - 1, name.c_str(), hierarchy.c_str());
}

ScriptingCommandList* BuildListForKey(CommandListKey key, ScriptingClassPtr klass, bool& depthErrorReported)
{
    // The caller owns the list. It is returned empty rather than null when the kind has no table,
    // so callers can run it without a check.
    ScriptingCommandList* list = KORVA_NEW(ScriptingCommandList, kMemDynamicArray)(kMemDynamicArray);
    const BuiltinHandlerTable* table = GetBuiltinHandlerTable(key);
    if (table == nullptr)
        return list;
    CommandListBuildContext context;
    context.klass = klass;
    context.coreClasses = GetSerializationCoreClasses();
    context.depth = 0;
    context.key = key;
    context.table = table;
    BuildCommandList(context, *list, depthErrorReported, false, nullptr);
    return list;
}
} // namespace

ScriptingObjectPtr NewScriptingObjectWithConstructor(ScriptingClassPtr klass)
{
    // Unlike the internal helper this accepts a null class and returns null for it.
    return klass != nullptr ? NewObjectWithConstructor(klass) : nullptr;
}

void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    // The method is looked up by name on the object's own class, and an object without it is left
    // alone. An exception it throws is logged and does not reach the caller.
    ScriptingMethodPtr method = ScriptingFindMethodByName(ScriptingObjectGetClass(object), "InternalOnAfterDeserialize");
    if (method == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    VelmirRuntimeInvoke(method, object, nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}

ScriptingClassPtr GetGUIStyleScriptingClass()
{
    IIMGUI* imgui = GetIMGUIModule();
    // A null result makes AddBuiltinTypeRows leave out the GUI style row, so the tables work
    // without that module.
    return imgui != nullptr ? imgui->GetGUIStyleClass() : nullptr;
}

void RegisterBuiltinHandlerTable(uint8_t kind, BuiltinHandlerTable* table)
{
    if (g_HandlerTables == nullptr)
        g_HandlerTables = KORVA_NEW(dynamic_array<BuiltinHandlerTable*>, kMemSerialization)(kMemSerialization);
    // Grows the array with null entries until the kind has an index: registering kind 7 first
    // gives 8 slots, of which 0 to 6 are null. The table passed in is owned from here on and is
    // deleted by DestroyBuiltinHandlerTables. A table already in the slot is not deleted, so
    // CreateBuiltinHandlerTables does that beforehand.
    while (g_HandlerTables->size() < static_cast<size_t>(kind) + 1)
        g_HandlerTables->push_back(nullptr);
    (*g_HandlerTables)[kind] = table;
}

BuiltinHandlerTable* GetBuiltinHandlerTable(CommandListKey key)
{
    // Only the kind part of the key selects the table, so keys of one kind that differ in other
    // bits share its handlers and yet have separate cached lists.
    const uint8_t kind = GetCommandKind(key);
    if (g_HandlerTables == nullptr || kind >= g_HandlerTables->size())
        return nullptr;
    return (*g_HandlerTables)[kind];
}

void AddBuiltinTypeHandler(BuiltinHandlerTable& table, const BuiltinTypeHandler& handler)
{
    // Lookups return the first row with a matching class, so a second row for the same class would
    // have no effect.
    table.builtins.push_back(handler);
}

void ClearBuiltinTypeHandlers(BuiltinHandlerTable& table)
{
    table.builtins.clear_dealloc();
}

void SetBuiltinHandlerRegistration(uint8_t kind, BuiltinHandlerRegistrationFn fn)
{
    // The function is only recorded and takes effect at the next CreateBuiltinHandlerTables. Kinds
    // of 8 and above are ignored.
    if (kind < 8)
        g_HandlerRegistrations[kind] = fn;
}

void CreateBuiltinHandlerTables()
{
    // These are the five kinds for which CreateScriptingCommandCache builds lists. Another kind
    // gets a table only through RegisterBuiltinHandlerTable.
    static const uint8_t kKinds[] = {kCommandKindBinaryRead, kCommandKindBinaryWrite, kCommandKindTypeTreeBuild,
                                     kCommandKindRemap, kCommandKindTypeTreeRead};
    for (uint8_t kind : kKinds)
    {
        // Calling this again replaces the tables. Lists built earlier keep their old functions,
        // because commands hold copies of the function pointers and not pointers into the table.
        BuiltinHandlerTable* old = GetBuiltinHandlerTable(kind);
        KORVA_DELETE(old, kMemSerialization);
        BuiltinHandlerTable* table = KORVA_NEW(BuiltinHandlerTable, kMemSerialization)();
        // The new table is passed as an argument since it enters its slot only afterwards. A kind
        // without a registration still gets a table, whose lists then contain no field commands.
        if (g_HandlerRegistrations[kind] != nullptr)
            g_HandlerRegistrations[kind](*table);
        RegisterBuiltinHandlerTable(kind, table);
    }
}

void DestroyBuiltinHandlerTables()
{
    if (g_HandlerTables == nullptr)
        return;
    for (BuiltinHandlerTable* table : *g_HandlerTables)
    {
        if (table != nullptr)
            ClearBuiltinTypeHandlers(*table);
        KORVA_DELETE(table, kMemSerialization);
    }
    KORVA_DELETE(g_HandlerTables, kMemSerialization);
    // Lookups now return null, and a later registration creates the array afresh.
    g_HandlerTables = nullptr;
}

void RegisterCommandListBuilder(CommandListBuilderFn fn)
{
    CreateExtraBuilderSet();
    // Registering the same builder twice has no effect. Otherwise it would build its lists twice
    // in every new cache and use up the limited slots.
    for (CommandListBuilderFn existing : *g_ExtraBuilders)
        if (existing == fn)
            return;
    g_ExtraBuilders->push_back(fn);
}

void UnregisterCommandListBuilder(CommandListBuilderFn fn)
{
    CreateExtraBuilderSet();
    for (auto it = g_ExtraBuilders->begin(); it != g_ExtraBuilders->end(); ++it)
    {
        // Registration admits no duplicates, so one removal is enough. Leaving at once also
        // matters because erasing invalidates the iterator. Caches built earlier keep the lists
        // this builder added.
        if (*it == fn)
        {
            g_ExtraBuilders->erase(it);
            return;
        }
    }
}

void BuildCommandListForKey(CommandListKey key, ScriptingClassPtr klass, ScriptingCommandCache& cache, bool& depthErrorReported)
{
    // A list beyond the limit is dropped with an error. Transfers still work for that key: the
    // lookup finds nothing and TransferScriptingObjectWith builds a temporary list on each call.
    if (cache.count >= ScriptingCommandCache::kMaxLists)
    {
        KORVA_ERROR("A script class's command cache holds at most %u lists", ScriptingCommandCache::kMaxLists);
        return;
    }
    cache.slots[cache.count].key = key;
    cache.slots[cache.count].list = BuildListForKey(key, klass, depthErrorReported);
    // Raised only after the slot is filled, since lookup and destruction read exactly the first
    // `count` slots.
    ++cache.count;
}

const CoreScriptingClasses* GetSerializationCoreClasses()
{
    // Installed classes take precedence over the engine's own. The result may be null, which
    // callers check.
    return g_Services.coreClasses != nullptr ? g_Services.coreClasses : GetCoreScriptingClassesPtr();
}

void SetScriptingSerializationServices(const ScriptingSerializationServices* services)
{
    // The structure is copied, so the caller's one may go away, but the class tables it points to
    // must stay alive. Null returns everything to the defaults.
    g_Services = services != nullptr ? *services : ScriptingSerializationServices{};
}

core::string GetSerializedFieldDisplayName(const ScriptingFieldInfo& field)
{
    // Uses the class that declares the field, so an inherited field is shown under its base class.
    // A field `health` declared in class `Enemy` of namespace `Game` gives `Game::Enemy.health`,
    // or `Enemy.health` without a namespace.
    ScriptingClassPtr declaring = ScriptingFieldGetParent(field.field);
    const char* nameSpace = declaring != nullptr ? ScriptingClassGetNamespace(declaring) : "";
    const char* className = declaring != nullptr ? ScriptingClassGetName(declaring) : "";
    core::string result;
    if (nameSpace != nullptr && nameSpace[0] != '\0')
    {
        result += nameSpace;
        result += "::";
    }
    result += className;
    result += ".";
    result += field.name;
    return result;
}

bool IsSerializableClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return false;
    // The class must carry the serializable flag and be possible to instantiate, which rules out
    // abstract classes and interfaces.
    const uint32_t flags = ScriptingClassGetFlags(klass);
    if ((flags & kVelmirTypeAttributeSerializable) == 0 || (flags & kVelmirTypeAttributeAbstract) != 0 ||
        (flags & kVelmirTypeAttributeInterface) != 0)
        return false;
    const uint32_t code = ClassTypeCode(klass);
    if (code == 19 || code == 30)
        return false;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    // Many base-library classes are marked serializable, so the flag alone would let them in. The
    // ones that are supported have rows of their own in the handler tables.
    if (image == ScriptingGetCorlibImage())
        return false;
    // What remains is limited to script assemblies. With no such service installed, no class
    // counts as serializable and nested groups are not built.
    return g_Services.isScriptAssemblyImage != nullptr && g_Services.isScriptAssemblyImage(image);
}

const BuiltinTypeHandler* FindBuiltinTypeHandler(const BuiltinHandlerTable& table, ScriptingClassPtr klass,
                                                 ScriptingFieldPtr field, const CoreScriptingClasses* coreClasses)
{
    if (klass == nullptr)
        return nullptr;
    // An enum is stored as its underlying integer, so an enum over a byte uses the byte row.
    // 64-bit enums are refused with an error even though the 64-bit integers have rows. `field`
    // serves only to name the culprit in that message.
    if (ScriptingClassIsEnum(klass))
    {
        ScriptingTypePtr underlying = VelmirClassEnumBaseType(klass);
        const uint32_t code = TypeCodeOf(underlying);
        if (code == kVelmirTypeInt64 || code == kVelmirTypeUInt64)
        {
            ScriptingClassPtr declaring = ScriptingFieldGetParent(field);
            KORVA_ERROR("Unsupported enum type '%s' used for field '%s' in class '%s'",
                        ScriptingClassGetName(ScriptingClassFromType(underlying)), ScriptingFieldGetName(field),
                        declaring != nullptr ? ScriptingClassGetName(declaring) : "");
            return nullptr;
        }
        klass = ScriptingClassFromType(underlying);
    }
    for (const BuiltinTypeHandler& handler : table.builtins)
        if (handler.klass == klass)
            return &handler;
    // Checked after the rows, so a class with its own row keeps it. The reference handler is
    // returned even if its functions are null; the caller recognises it by address and leaves the
    // field out.
    if (ClassTypeCode(klass) == kVelmirTypeClass && coreClasses != nullptr && coreClasses->object != nullptr &&
        ScriptingClassIsSubclassOf(klass, coreClasses->object))
        return &table.objectHandler;
    return nullptr;
}

bool IsSerializableField(ScriptingCommandList&, ScriptingClassPtr collectedClass, int32_t depth, const ScriptingFieldInfo& field,
                         const CoreScriptingClasses* coreClasses, bool& depthErrorReported)
{
    // Static, read-only and explicitly excluded fields are rejected before the visibility tests,
    // so an attribute that requests serialization cannot bring them back.
    if ((field.attributes & (kVelmirFieldAttributeStatic | kVelmirFieldAttributeInitOnly | kVelmirFieldAttributeNotSerialized)) !=
        0)
        return false;
    if (field.fieldClass != nullptr && ScriptingClassIsDictionary(field.fieldClass))
        return false;
    if (field.typeCode == kVelmirTypeClass)
    {
        // Delegates are classes too and would otherwise reach the nested class checks.
        ScriptingClassPtr multicast = Common().multicastDelegate;
        if (multicast != nullptr && ScriptingClassIsSubclassOf(field.fieldClass, multicast))
            return false;
        // A field of its own declaring class, such as `Node next` in class `Node`, would nest
        // without end. An engine object is allowed because it is stored as a reference. Longer
        // cycles, such as A holding B holding A, are stopped by the depth limit.
        if (field.fieldClass == ScriptingFieldGetParent(field.field))
        {
            const bool isEngineObject = coreClasses != nullptr && coreClasses->object != nullptr &&
                                        ScriptingClassIsSubclassOf(field.fieldClass, coreClasses->object);
            if (!isEngineObject)
                return false;
        }
    }
    const bool isList = field.fieldClass != nullptr && ScriptingClassIsList(field.fieldClass);
    // Only types that can lead back to themselves are cut off here: classes, arrays and lists. A
    // struct cannot contain itself directly, so numbers and structs still pass at the limit.
    if (depth >= kSerializationDepthLimit &&
        (field.typeCode == kVelmirTypeClass || field.typeCode == kVelmirTypeSZArray || isList))
    {
        // The flag is shared by all lists of one cache, so a cyclic class warns once and not once
        // per transfer kind.
        if (!depthErrorReported)
        {
            ReportDepthLimit(field);
            depthErrorReported = true;
        }
        return false;
    }
    if (std::strchr(field.name, '.') != nullptr)
        return false;
    // The access level is a number within the masked bits and not a single flag, so it has to be
    // compared as a whole.
    if ((field.attributes & kVelmirFieldAttributeAccessMask) == kVelmirFieldAttributePublic)
        return true;
    if (coreClasses == nullptr)
        return false;
    // The attribute is looked up on the class whose fields are being collected. During the walk
    // through base classes that is the base class, so marking a derived class does not expose the
    // private fields of its base.
    if (coreClasses->serializePrivateVariables != nullptr &&
        ScriptingClassHasAttribute(collectedClass, coreClasses->serializePrivateVariables))
        return true;
    return coreClasses->serializeField != nullptr && ScriptingFieldHasAttribute(field.field, coreClasses->serializeField);
}

void BuildCommandList(const CommandListBuildContext& context, ScriptingCommandList& output, bool& depthErrorReported,
                      bool isBaseClass, const ScriptingFieldInfo* parentField)
{
    if (context.klass == nullptr || context.table == nullptr)
        return;
    // Callbacks frame the whole object and are emitted once, by the outermost call. Base class
    // passes skip them because the virtual lookup on the derived class has already found the right
    // method.
    if (!isBaseClass)
        EmitCallbackCommand(output, context, true);

    ScriptingClassPtr parent = ScriptingClassGetParent(context.klass);
    const CoreScriptingClasses* core = context.coreClasses;
    // The walk ends below the engine's base classes, System.Object and the value type base, whose
    // fields are not script data.
    if (parent != nullptr && !ScriptingClassIsDictionary(parent) &&
        !(core != nullptr && (parent == core->scriptBehaviour || parent == core->scriptableObject || parent == core->object)) &&
        parent != Common().systemObject && parent != Common().valueType)
    {
        CommandListBuildContext baseContext = context;
        baseContext.klass = parent;
        // Base classes come first, so for B derived from A the order is the callback before, A's
        // fields, B's fields, the callback after. This order is also the order of the transferred
        // data, so changing it changes the layout.
        BuildCommandList(baseContext, output, depthErrorReported, true, nullptr);
    }

    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(context.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        ScriptingFieldInfo info;
        info.field = field;
        info.type = ScriptingFieldGetType(field);
        info.fieldClass = ScriptingClassFromType(info.type);
        info.typeCode = TypeCodeOf(info.type);
        info.attributes = ScriptingFieldGetFlags(field);
        info.name = ScriptingFieldGetName(field);
        info.key = context.key;
        info.depth = context.depth;
        info.coreClasses = core;
        // Links the field to the one that encloses it, for the depth report and the fixed buffer
        // test.
        info.parent = isBaseClass ? nullptr : parentField;
        if (!IsSerializableField(output, context.klass, context.depth, info, core, depthErrorReported))
            continue;
        EmitFieldCommands(output, context, info, depthErrorReported);
    }

    // Stands last so that the method runs when all fields, inherited and nested ones included,
    // have been transferred.
    if (!isBaseClass)
        EmitCallbackCommand(output, context, false);
}

ScriptingCommandCache* CreateScriptingCommandCache(ScriptingClassPtr klass)
{
    ScriptingCommandCache* cache = KORVA_NEW(ScriptingCommandCache, kMemManagedRuntime)();
    bool depthErrorReported = false;
    // The remap entry is a full key and not just a kind, since a lookup compares whole keys.
    static const CommandListKey kKeys[] = {kCommandKindBinaryRead, kCommandKindBinaryWrite, kCommandKindTypeTreeBuild,
                                           kCommandKeyRemap, kCommandKindTypeTreeRead};
    for (CommandListKey key : kKeys)
        BuildCommandListForKey(key, klass, *cache, depthErrorReported);
    CreateExtraBuilderSet();
    // Extra builders run last and share the remaining slots. One registered after a class's cache
    // was created does not affect that cache.
    for (CommandListBuilderFn builder : *g_ExtraBuilders)
        builder(klass, *cache, depthErrorReported);
    return cache;
}

void DestroyScriptingCommandCache(ScriptingCommandCache* cache)
{
    if (cache == nullptr)
        return;
    // The cache owns its lists, so none of them may be in use when this runs.
    for (uint32_t i = 0; i < cache->count; ++i)
        KORVA_DELETE(cache->slots[i].list, kMemDynamicArray);
    KORVA_DELETE(cache, kMemManagedRuntime);
}

const ScriptingCommandList* GetCachedCommandList(ScriptAssetCache* scriptCache, CommandListKey key)
{
    // Null means that nothing is cached for this object; the caller then builds a list of its own.
    if (scriptCache == nullptr)
        return nullptr;
    return GetCachedCommandList(scriptCache->GetCommandCacheSlot(), scriptCache->GetClass(), key);
}

const ScriptingCommandList* GetCachedCommandList(std::atomic<ScriptingCommandCache*>& slot, ScriptingClassPtr klass,
                                                 CommandListKey key)
{
    ScriptingCommandCache* cache = slot.load(std::memory_order_acquire);
    if (cache == nullptr)
    {
        // Built without a lock, so two threads may both do the work for a new class. Until the
        // exchange below the cache is visible to this thread alone.
        ScriptingCommandCache* created = CreateScriptingCommandCache(klass);
        ScriptingCommandCache* expected = nullptr;
        // Only the first thread's exchange succeeds. The release makes the finished lists visible
        // to threads that load the slot with acquire. On failure `expected` receives the winner's
        // cache, and the copy made here is discarded.
        if (slot.compare_exchange_strong(expected, created, std::memory_order_acq_rel, std::memory_order_acquire))
            cache = created;
        else
        {
            DestroyScriptingCommandCache(created);
            cache = expected;
        }
    }
    // A plain search over the few slots. The whole key must match, and null is returned for a key
    // that no builder supplied.
    for (uint32_t i = 0; i < cache->count; ++i)
        if (cache->slots[i].key == key)
            return cache->slots[i].list;
    return nullptr;
}

CommandExecutionContext GetOrCreateFieldObject(ScriptingFieldPtr field, const CommandExecutionContext& context, bool store)
{
    ScriptingClassPtr klass = ScriptingClassFromType(ScriptingFieldGetType(field));
    uint8_t* address = GetFieldAddress(context, static_cast<uint32_t>(ScriptingFieldGetOffset(field)));
    ScriptingObjectPtr object = LoadReference(address);
    if (object == nullptr)
    {
        object = NewObjectWithConstructor(klass);
        // Without `store` the managed field stays null and the new object is known only through
        // the returned context.
        if (store)
            StoreReference(address, object);
    }
    CommandExecutionContext result;
    result.isObject = true;
    result.data = reinterpret_cast<uint8_t*>(object);
    result.klass = klass;
    // -1 goes with `isObject`: the data pointer is the object itself, and field offsets apply to
    // it unchanged.
    result.offset = -1;
    return result;
}

void ScriptingArrayFieldAccessor::Init(const CommandExecutionContext& context, const ScriptingCommand& command)
{
    isList = command.fieldClass != nullptr && ScriptingClassIsList(command.fieldClass);
    if (!isList)
    {
        arrayField = command.field;
        // For a plain array the field belongs to the object or struct being transferred. For a
        // list, below, the context is switched to the list object, whose backing array field then
        // plays the same part.
        arrayContext = context;
        elementClass = VelmirClassGetElementClass(command.fieldClass);
        return;
    }
    listField = command.field;
    listContext = context;
    ScriptingObjectPtr list = LoadReference(GetFieldAddress(context, command.offset));
    // The new list is not yet stored in its field. Only SetArray does that, so a pass that does
    // not store back leaves a null list null.
    if (list == nullptr)
        list = NewObjectWithConstructor(command.fieldClass);
    arrayField = ScriptingListItemsField(command.fieldClass);
    arrayContext.isObject = true;
    arrayContext.data = reinterpret_cast<uint8_t*>(list);
    arrayContext.klass = command.fieldClass;
    arrayContext.offset = -1;
    ScriptingClassPtr arrayClass = arrayField != nullptr ? ScriptingClassFromType(ScriptingFieldGetType(arrayField)) : nullptr;
    elementClass = arrayClass != nullptr ? VelmirClassGetElementClass(arrayClass) : nullptr;
}

ManagedArraySlot ScriptingArrayFieldAccessor::GetArray() const
{
    ManagedArraySlot slot;
    if (arrayField == nullptr || arrayContext.data == nullptr)
        return slot;
    const uint32_t offset = static_cast<uint32_t>(ScriptingFieldGetOffset(arrayField));
    ScriptingObjectPtr array = LoadReference(GetFieldAddress(arrayContext, offset));
    if (array == nullptr)
        return slot;
    slot.array = reinterpret_cast<ScriptingArrayPtr>(array);
    if (isList)
    {
        int32_t count;
        // The element count is read from directly behind the reference to the backing array. The
        // array's own length would be the capacity: a list with room for 4 and 3 elements must
        // report 3.
        std::memcpy(&count, arrayContext.data + offset + sizeof(void*), sizeof(count));
        slot.length = static_cast<uint32_t>(count);
    }
    else
        slot.length = ScriptingArrayLength(slot.array);
    return slot;
}

void ScriptingArrayFieldAccessor::SetArray(const ManagedArraySlot& slot)
{
    if (arrayField == nullptr || arrayContext.data == nullptr)
        return;
    const uint32_t offset = static_cast<uint32_t>(ScriptingFieldGetOffset(arrayField));
    StoreReference(GetFieldAddress(arrayContext, offset), slot.array);
    if (!isList)
        return;
    // Both a missing array and the length ~0u, which stands for no array, give a list count of 0.
    const int32_t count = slot.array == nullptr || slot.length == ~0u ? 0 : static_cast<int32_t>(slot.length);
    std::memcpy(arrayContext.data + offset + sizeof(void*), &count, sizeof(count));
    // Attaches the list to its owner. This matters when Init created it; for an existing list it
    // stores the same reference again.
    StoreReference(GetFieldAddress(listContext, static_cast<uint32_t>(ScriptingFieldGetOffset(listField))), arrayContext.data);
}

void RunScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context, bool emptyWhenNone, bool storeBack)
{
    ScriptingArrayFieldAccessor accessor;
    ManagedArraySlot slot;
    ScriptingClassPtr elementClass = command.valueClass;
    // Without an instance there is no field to look at, so the element class recorded in the
    // command is used and the slot stays as constructed.
    if (context.data != nullptr)
    {
        accessor.Init(context, command);
        slot = accessor.GetArray();
        if (accessor.GetElementClass() != nullptr)
            elementClass = accessor.GetElementClass();
    }
    // For kinds that need something to iterate, a missing array is replaced by a new one of length
    // 0. Whether it also reaches the managed field depends on `storeBack`.
    if (emptyWhenNone && (slot.array == nullptr || slot.length == ~0u))
    {
        const uint32_t elementSize = elementClass != nullptr ? ScriptingClassGetValueSize(elementClass) : 0u;
        slot.array = ScriptingArrayNew(elementClass, elementSize, 0);
        slot.length = slot.array != nullptr ? 0u : ~0u;
    }
    // The copy still points to the same iterator, so sub-commands taken by the element function
    // are also consumed for the caller.
    CommandCallContext elementContext = context;
    elementContext.slot = &slot;
    command.elementFn(command, elementContext);
    // The element function may have replaced the array through the slot, so the result is stored
    // only now. A length of ~0u leaves the field untouched.
    if (storeBack && context.data != nullptr && slot.length != ~0u)
        accessor.SetArray(slot);
}

void ReadScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    // A null array is passed on as it is, and whatever the element function leaves in the slot is
    // stored back.
    RunScriptingArrayField(command, context, false, true);
}

void WriteScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    // A null array is written as an empty one, while the managed field itself keeps its null
    // because nothing is stored back.
    RunScriptingArrayField(command, context, true, false);
}

void DescribeScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context)
{
    RunScriptingArrayField(command, context, false, false);
}

void ArrayElementCursor::Init(ManagedArraySlot* arraySlot, ScriptingClassPtr klass, const ScriptingCommand* first, uint32_t count)
{
    slot = arraySlot;
    elementClass = klass;
    elementIsValueType = klass != nullptr && ScriptingClassIsValueType(klass);
    index = 0;
    elementSize = 0;
    // The element size comes from the actual array, so it stays 0 without one. Select must not be
    // called in that case, since it uses the array unchecked.
    if (slot != nullptr && slot->array != nullptr)
        elementSize =
            ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(slot->array)));
    // The range covers the sub-commands of one element, which are run again for each element.
    commands = {first, first, first + count, static_cast<int32_t>(count), static_cast<int32_t>(count)};
    iterator = &commands;
}

void ArrayElementCursor::Select()
{
    // Running the previous element moved the range to its end, so it is rewound first.
    commands.current = commands.begin;
    commands.remaining = commands.total;
    elementContext.klass = elementClass;
    uint8_t* arrayBytes = reinterpret_cast<uint8_t*>(slot->array);
    if (elementIsValueType)
    {
        elementContext.isObject = false;
        elementContext.data = arrayBytes;
        // A struct element is addressed within the array: index 3 with 12-byte elements lies 36
        // bytes behind the array header. No object is created for it.
        elementContext.offset = kManagedArrayHeaderSize + static_cast<int32_t>(index * elementSize);
        return;
    }
    uint8_t* address = arrayBytes + kManagedArrayHeaderSize + static_cast<size_t>(index) * elementSize;
    ScriptingObjectPtr element = LoadReference(address);
    if (element == nullptr)
    {
        element = NewObjectWithConstructor(elementClass);
        // A null element is replaced in the array itself, so that its nested fields have somewhere
        // to live.
        ScriptingArraySetElement(slot->array, index, element);
    }
    elementContext.isObject = true;
    elementContext.data = reinterpret_cast<uint8_t*>(element);
    elementContext.offset = -1;
}

void ExecuteCommandRangeWith(CommandIterator& iterator, void* transfer, const CommandExecutionContext& context)
{
    CommandCallContext call;
    // Copies only the part that says where the data is; the iterator and transfer are set
    // separately.
    static_cast<CommandExecutionContext&>(call) = context;
    call.iterator = &iterator;
    call.transfer = transfer;
    while (iterator.current != iterator.end)
    {
        const ScriptingCommand* command = iterator.current;
        // Must move on before the call: a group's function takes its sub-commands from the current
        // position and moves it past them. Advancing afterwards would hand the group its own head
        // and then skip a command.
        ++iterator.current;
        iterator.remaining = static_cast<int32_t>(iterator.end - iterator.current);
        command->fn(*command, call);
    }
}

void ExecuteCommandListWith(const ScriptingCommandList& list, void* transfer, const CommandExecutionContext& context)
{
    if (list.empty())
        return;
    const int32_t count = static_cast<int32_t>(list.size());
    CommandIterator iterator{list.data(), list.data(), list.data() + list.size(), count, count};
    ExecuteCommandRangeWith(iterator, transfer, context);
}

void TransferScriptingObjectWith(void* transfer, CommandListKey key, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                 ScriptAssetCache* scriptCache)
{
    // The cached list is used even if `klass` differs from the class of the cache; `klass` then
    // only describes the instance in the context.
    const ScriptingCommandList* list = GetCachedCommandList(scriptCache, key);
    ScriptingCommandList* temporary = nullptr;
    if (list == nullptr)
    {
        bool depthErrorReported = false;
        temporary = BuildListForKey(key, klass, depthErrorReported);
        list = temporary;
    }
    CommandExecutionContext context;
    context.isObject = true;
    context.data = reinterpret_cast<uint8_t*>(instance);
    context.klass = klass;
    context.offset = -1;
    ExecuteCommandListWith(*list, transfer, context);
    // Only a list built in this call is deleted, since a cached one belongs to its cache.
    KORVA_DELETE(temporary, kMemDynamicArray);
}

CommandExecutionContext GetNestedObjectContext(const ScriptingCommand& command, const CommandExecutionContext& context)
{
    CommandExecutionContext result;
    result.klass = command.fieldClass;
    if (context.data == nullptr)
    {
        result.isObject = true;
        // Without an instance, as when only the layout is wanted, a struct gets a fresh object to
        // stand on while a class gets a null pointer.
        result.data = command.isValueType ? reinterpret_cast<uint8_t*>(ScriptingInstantiateObject(command.fieldClass)) : nullptr;
        result.offset = -1;
        return result;
    }
    // A class field is a reference, so the nested object is created and stored if it is null. A
    // struct lies inside its owner and only needs an offset.
    if (!command.isValueType)
        return GetOrCreateFieldObject(command.field, context, true);
    result.isObject = false;
    result.data = context.data;
    // Offsets of struct fields include an object header that an embedded struct does not have.
    // With a 16-byte header, a struct at offset 24 whose inner struct has offset 20 gives 24 + 20
    // - 16 = 28. Directly inside an object the offset is used as it is.
    result.offset = context.isObject ? static_cast<int32_t>(command.offset)
                                     : context.offset + static_cast<int32_t>(command.offset) - kManagedObjectHeaderSize;
    return result;
}

void InvokeCommandMethod(const ScriptingCommand& command, const CommandExecutionContext& context)
{
    if (context.data == nullptr || command.method == nullptr)
        return;
    // A method of an embedded struct receives the address of the struct's data, so its changes
    // land in the owner and not in a copy.
    void* target = context.isObject ? static_cast<void*>(context.data) : static_cast<void*>(context.data + context.offset);
    ScriptingExceptionPtr exception = nullptr;
    VelmirRuntimeInvoke(command.method, target, nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}

CommandIterator TakeSubCommands(const ScriptingCommand& command, CommandCallContext& context)
{
    CommandIterator& parent = *context.iterator;
    const int32_t count = static_cast<int32_t>(command.subCommandCount);
    CommandIterator sub{parent.current, parent.current, parent.current + count, count, count};
    // The parent skips the whole group, deeper levels included. The function of a group has to
    // call this even if it ignores the commands; otherwise the parent loop would run them against
    // the enclosing object.
    parent.current += count;
    parent.remaining = static_cast<int32_t>(parent.end - parent.current);
    return sub;
}

void TransferScriptingObject(BinaryReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache)
{
    // The transfer travels as an untyped pointer from here on, so its type and the key must be
    // paired as in these overloads: the key alone decides which functions receive it.
    TransferScriptingObjectWith(&transfer, kCommandKindBinaryRead, instance, klass, scriptCache);
}
void TransferScriptingObject(BinaryWriteTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache)
{
    TransferScriptingObjectWith(&transfer, kCommandKindBinaryWrite, instance, klass, scriptCache);
}
void TransferScriptingObject(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache)
{
    TransferScriptingObjectWith(&transfer, kCommandKindTypeTreeBuild, instance, klass, scriptCache);
}
void TransferScriptingObject(TypeTreeReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache)
{
    TransferScriptingObjectWith(&transfer, kCommandKindTypeTreeRead, instance, klass, scriptCache);
}
void TransferScriptingObject(PPtrRemapTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache)
{
    // The key is asked for at each call instead of being fixed. If it is not among the cached
    // keys, a temporary list is built for this transfer.
    TransferScriptingObjectWith(&transfer, GetRemapCommandKey(), instance, klass, scriptCache);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed script objects (the managed side of script components and scriptable objects, and the serializable
// classes and structs they hold) are serialized by a flat list of commands built once per managed class and
// per transfer kind from the runtime's field metadata. Each kind registers a table of handlers; the builder
// picks from it. A command with N sub-commands is followed by the N commands of its nested class.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/ScriptingTypes.h"
#include "Runtime/Utilities/StringFwd.h"

struct CommonScriptingClasses;
struct CoreScriptingClasses;
class ScriptAssetCache;
struct ScriptingCommand;
class BinaryReadTransfer;
class BinaryWriteTransfer;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;
class PPtrRemapTransfer;

// Low byte: transfer kind; high byte: options (1 = references only).
using CommandListKey = uint16_t;
enum : uint16_t
{
    kCommandKindBinaryRead = 1,
    kCommandKindBinaryWrite = 3,
    kCommandKindTypeTreeRead = 5,
    kCommandKindTypeTreeBuild = 6,
    kCommandKindRemap = 7,
    kCommandKindJsonWrite = 8,
    kCommandKindJsonRead = 9,
    kCommandListReferencesOnly = 0x100,
    kCommandKeyRemap = kCommandKindRemap | kCommandListReferencesOnly, // 263: kind 7 always uses references only
};
inline constexpr uint8_t GetCommandKind(CommandListKey key)
{
    return static_cast<uint8_t>(key & 0xFF);
}
inline constexpr bool IsReferencesOnlyKey(CommandListKey key)
{
    return (key & kCommandListReferencesOnly) != 0;
}
inline constexpr CommandListKey GetRemapCommandKey()
{
    return kCommandKeyRemap;
}

// Meta flag every fixed-size buffer command carries.
inline constexpr uint32_t kFixedBufferMetaFlag = 0x8000000;
// Managed array header: elements start at +32.
inline constexpr int32_t kManagedArrayHeaderSize = 32;
// Managed object header counted in field offsets.
inline constexpr int32_t kManagedObjectHeaderSize = 16;
// Deepest nesting level whose class, array and list fields are still serialized.
inline constexpr int32_t kSerializationDepthLimit = 8;

// The data a list runs over. isObject: data is a managed object; otherwise data holds a value-type instance
// embedded at `offset` (field offsets count the 16-byte object header).
struct CommandExecutionContext
{
    bool isObject = true;
    uint8_t* data = nullptr;
    ScriptingClassPtr klass = nullptr;
    int32_t offset = -1;
};

/// Address of a field of offset `fieldOffset` in the context's instance.
inline uint8_t* GetFieldAddress(const CommandExecutionContext& context, uint32_t fieldOffset)
{
    if (context.isObject)
        return context.data + fieldOffset;
    return context.data + context.offset + static_cast<int32_t>(fieldOffset) - kManagedObjectHeaderSize;
}

// A managed array and its length (all ones: no array yet).
struct ManagedArraySlot
{
    ScriptingArrayPtr array = nullptr;
    uint32_t length = ~0u;
};

// Walks one range of commands; lives in the frame of the loop that runs it.
struct CommandIterator
{
    const ScriptingCommand* begin = nullptr;
    const ScriptingCommand* current = nullptr;
    const ScriptingCommand* end = nullptr;
    int32_t remaining = 0; // commands after the one being called
    int32_t total = 0;     // commands in the range
};

// What a command function receives: the context, the running iterator, the transfer and (for element
// functions of array commands) the array slot.
struct CommandCallContext : CommandExecutionContext
{
    CommandIterator* iterator = nullptr;
    void* transfer = nullptr;
    ManagedArraySlot* slot = nullptr;
};

using ScriptingCommandFn = void (*)(const ScriptingCommand& command, CommandCallContext& context);

struct BuiltinTypeHandler
{
    ScriptingClassPtr klass = nullptr;
    ScriptingCommandFn fieldFn = nullptr;
    ScriptingCommandFn arrayFn = nullptr;
    ScriptingCommandFn fixedBufferFn = nullptr;
    uint32_t metaFlags = 0;
    bool referencesOnly = false;
};

struct BuiltinHandlerTable
{
    BuiltinHandlerTable();
    dynamic_array<BuiltinTypeHandler> builtins;
    ScriptingCommandFn callbackFn = nullptr;
    ScriptingCommandFn arrayFieldFn = nullptr;
    BuiltinTypeHandler nestedHandler;
    BuiltinTypeHandler objectHandler;
};

struct ScriptingCommand
{
    ScriptingCommandFn fn = nullptr;
    ScriptingFieldPtr field = nullptr;
    const char* fieldName = nullptr;
    const char* typeName = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    uint32_t typeCode = 0;
    uint32_t offset = 0;
    uint32_t metaFlags = 0;
    ScriptingClassPtr valueClass = nullptr;
    uint32_t valueTypeCode = 0;
    const char* elementClassName = nullptr;
    ScriptingCommandFn elementFn = nullptr;
    uint32_t subCommandCount = 0;
    bool isValueType = false;
    ScriptingMethodPtr method = nullptr;
    bool isBeforeSerialize = false;
    bool isAfterDeserialize = false;
};

using ScriptingCommandList = dynamic_array<ScriptingCommand>;

struct ScriptingCommandCache
{
    static constexpr uint32_t kMaxLists = 9;
    struct Slot
    {
        CommandListKey key = 0;
        ScriptingCommandList* list = nullptr;
    };
    uint32_t count = 0;
    Slot slots[kMaxLists];
};

struct ScriptingFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    ScriptingTypePtr type = nullptr;
    uint32_t typeCode = 0;
    uint32_t attributes = 0;
    const char* name = nullptr;
    CommandListKey key = 0;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CoreScriptingClasses* coreClasses = nullptr;
    const ScriptingFieldInfo* parent = nullptr;
    ScriptingClassPtr elementClass = nullptr;
    uint32_t elementTypeCode = 0;
};

struct CommandListBuildContext
{
    ScriptingClassPtr klass = nullptr;
    const CoreScriptingClasses* coreClasses = nullptr;
    int32_t depth = 0;
    CommandListKey key = 0;
    const BuiltinHandlerTable* table = nullptr;
};

// --- handler tables (filled at start-up, read-only afterwards) ---
void RegisterBuiltinHandlerTable(uint8_t kind, BuiltinHandlerTable* table);
BuiltinHandlerTable* GetBuiltinHandlerTable(CommandListKey key);
void AddBuiltinTypeHandler(BuiltinHandlerTable& table, const BuiltinTypeHandler& handler);
void ClearBuiltinTypeHandlers(BuiltinHandlerTable& table);
// Fills one kind's table.
using BuiltinHandlerRegistrationFn = void (*)(BuiltinHandlerTable& table);
/// Sets the filling function of a kind (1, 3, 6, 7 or 5) that CreateBuiltinHandlerTables calls.
void SetBuiltinHandlerRegistration(uint8_t kind, BuiltinHandlerRegistrationFn fn);
/// For kinds 1, 3, 6, 7 and 5 in this order: a new table, filled by the kind's function, registered.
void CreateBuiltinHandlerTables();
/// Frees every registered table and the registry (runtime clean-up).
void DestroyBuiltinHandlerTables();

// --- extra list builders (the JSON module's) ---
using CommandListBuilderFn = void (*)(ScriptingClassPtr klass, ScriptingCommandCache& cache, bool& depthErrorReported);
void RegisterCommandListBuilder(CommandListBuilderFn fn);
void UnregisterCommandListBuilder(CommandListBuilderFn fn);
void BuildCommandListForKey(CommandListKey key, ScriptingClassPtr klass, ScriptingCommandCache& cache, bool& depthErrorReported);

// --- what the builder needs from the scripting manager ---
struct ScriptingSerializationServices
{
    // True when the image belongs to an assembly registered with the script assembly manager.
    bool (*isScriptAssemblyImage)(ScriptingImagePtr image) = nullptr;
    // Instance ID of the first loaded script asset of the class (0: none); asked on the main thread only.
    int32_t (*findScriptAssetInstanceID)(ScriptingClassPtr klass) = nullptr;
    // The class table lists are built with; null: the scripting manager's (GetCoreScriptingClassesPtr).
    const CoreScriptingClasses* coreClasses = nullptr;
    // The base-library class table; null: the scripting manager's.
    const CommonScriptingClasses* commonClasses = nullptr;
};
/// The class table the lists are built with (the installed one, else the scripting manager's).
const CoreScriptingClasses* GetSerializationCoreClasses();
/// Installs the services (null removes them); main thread.
void SetScriptingSerializationServices(const ScriptingSerializationServices* services);

// --- building ---
void BuildCommandList(const CommandListBuildContext& context, ScriptingCommandList& output, bool& depthErrorReported,
                      bool isBaseClass, const ScriptingFieldInfo* parentField);
bool IsSerializableField(ScriptingCommandList& output, ScriptingClassPtr collectedClass, int32_t depth,
                         const ScriptingFieldInfo& field, const CoreScriptingClasses* coreClasses, bool& depthErrorReported);
bool IsSerializableClass(ScriptingClassPtr klass);
const BuiltinTypeHandler* FindBuiltinTypeHandler(const BuiltinHandlerTable& table, ScriptingClassPtr klass,
                                                 ScriptingFieldPtr field, const CoreScriptingClasses* coreClasses);
core::string GetSerializedFieldDisplayName(const ScriptingFieldInfo& field);

// --- per-class cache ---
/// The cached list of the key; null without a script cache or when no list has that key. Creates the class's
/// cache on first use (lock-free: a thread that loses the race frees its own). Any attached thread.
const ScriptingCommandList* GetCachedCommandList(ScriptAssetCache* scriptCache, CommandListKey key);
/// The same over a bare cache pointer and its class.
const ScriptingCommandList* GetCachedCommandList(std::atomic<ScriptingCommandCache*>& slot, ScriptingClassPtr klass,
                                                 CommandListKey key);
/// Builds a whole cache for a class: keys 1, 3, 6, 263, 5, then the extra builders.
ScriptingCommandCache* CreateScriptingCommandCache(ScriptingClassPtr klass);
void DestroyScriptingCommandCache(ScriptingCommandCache* cache);

// --- run-time operations shared by all kinds ---
/// The object a reference-typed field holds; a null field gets a new object (default constructor run), stored
/// into the field when `store` is set.
CommandExecutionContext GetOrCreateFieldObject(ScriptingFieldPtr field, const CommandExecutionContext& context, bool store);

struct ScriptingArrayFieldAccessor
{
    ScriptingFieldPtr arrayField = nullptr;
    CommandExecutionContext arrayContext;
    ScriptingClassPtr elementClass = nullptr;
    bool isList = false;
    ScriptingFieldPtr listField = nullptr;
    CommandExecutionContext listContext;

    void Init(const CommandExecutionContext& context, const ScriptingCommand& command);
    ManagedArraySlot GetArray() const;
    void SetArray(const ManagedArraySlot& slot);
    ScriptingClassPtr GetElementClass() const { return elementClass; }
};

/// The array-field handlers the tables share: each runs the command's element handler over the field's array (a
/// managed array or a corlib list; a context without data gives an empty slot). Readers store the slot back into the
/// field unless the element handler left it unset (length ~0); writers hand a missing array to the element handler
/// as a new empty one of the field's element class; the type-tree describer only runs the element handler.
void ReadScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context);
void WriteScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context);
void DescribeScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context);
/// Their common form: `emptyWhenNone` makes a missing array an empty one, `storeBack` stores the slot into the field.
void RunScriptingArrayField(const ScriptingCommand& command, CommandCallContext& context, bool emptyWhenNone, bool storeBack);

struct ArrayElementCursor
{
    ManagedArraySlot* slot = nullptr;
    bool elementIsValueType = false;
    uint32_t elementSize = 0;
    uint32_t index = 0;
    ScriptingClassPtr elementClass = nullptr;
    CommandIterator* iterator = nullptr;
    CommandExecutionContext elementContext;
    CommandIterator commands;

    /// Over the `count` commands at `first`.
    void Init(ManagedArraySlot* arraySlot, ScriptingClassPtr klass, const ScriptingCommand* first, uint32_t count);
    /// Rewinds the commands and sets the element context of the current index.
    void Select();
};

// --- execution ---
void ExecuteCommandListWith(const ScriptingCommandList& list, void* transfer, const CommandExecutionContext& context);
void ExecuteCommandRangeWith(CommandIterator& iterator, void* transfer, const CommandExecutionContext& context);
void TransferScriptingObjectWith(void* transfer, CommandListKey key, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                 ScriptAssetCache* scriptCache);
/// Calls the command's method (a serialization callback) without arguments on the context's object, or on the
/// value in place for a value type; nothing without data. A managed exception is logged.
void InvokeCommandMethod(const ScriptingCommand& command, const CommandExecutionContext& context);
/// Context of the object a nested-class field designates (a null reference field gets a new object).
CommandExecutionContext GetNestedObjectContext(const ScriptingCommand& command, const CommandExecutionContext& context);
/// Takes over the `command.subCommandCount` commands behind the running one: the parent iterator moves past them
/// and the returned iterator covers them.
CommandIterator TakeSubCommands(const ScriptingCommand& command, CommandCallContext& context);

template <class TTransfer>
void ExecuteCommandList(const ScriptingCommandList& list, TTransfer& transfer, const CommandExecutionContext& context)
{
    ExecuteCommandListWith(list, &transfer, context);
}
template <class TTransfer>
void ExecuteCommandRange(CommandIterator& iterator, TTransfer& transfer, const CommandExecutionContext& context)
{
    ExecuteCommandRangeWith(iterator, &transfer, context);
}

// Runs the class's list of the transfer's kind over a managed instance (cached list, else a temporary one).
// `klass` is the script's class, `scriptCache` the script's cache or null.
void TransferScriptingObject(BinaryReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache);
void TransferScriptingObject(BinaryWriteTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache);
void TransferScriptingObject(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache);
void TransferScriptingObject(TypeTreeReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache);
void TransferScriptingObject(PPtrRemapTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache);

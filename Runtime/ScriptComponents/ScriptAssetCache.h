// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The message method cache of one script class: built once per managed class, shared by every script asset and
// script behaviour of that class, and holding per message slot the method that answers it (or null). Message
// delivery is then an array index instead of a lookup by name.
//
// Slots: the 27 built-in ones of MessageSlot, then one per engine message of the global message list (27 + its
// index), filled only for messages delivered to scripts.
//
// The scripting manager's cache map holds one reference of every cache; the last user's release drops that
// one too. A cache is built with that reference and hands it to the map at its first retain; when there is no
// map then (no scripting manager) or the map already holds another cache of the class, the reference is dropped
// there, so that the cache goes with its last user and a later map never takes a cache it holds no reference of.
// Reference counts change atomically; building and the map run on the main thread, and on the loading thread
// when a script asset awakes there (ScriptAsset::AwakeAfterLoadThreaded).
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/ScriptingTypes.h"
#include "Runtime/Utilities/StringFwd.h"

struct ScriptingCommandCache;

class Object;

// What a cache's class is as a script. Kinds 0, 1 and 2 count as valid; only 0 and 1 are produced.
enum ScriptType : int32_t
{
    kScriptTypeBehaviour = 0,        // derives from KorvaEngine.ScriptBehaviour
    kScriptTypeScriptableObject = 1, // derives from KorvaEngine.ScriptableObject
    kScriptTypeNotInitialized = -1,  // not yet decided
    kScriptTypeNotDerived = -2,      // derives from neither
    kScriptTypeClassNotFound = -3,   // the class does not exist
    kScriptTypeAbstract = -4,        // abstract class or interface (interfaces carry the abstract bit)
    kScriptTypeInterface = -5,       // interface
    kScriptTypeGeneric = -6,         // generic definition or generic instance
    kScriptTypeMissing = -7,         // no class at all (missing script)
};

/// True for the kinds 0, 1 and 2.
inline bool IsValidScriptType(int32_t type)
{
    return type >= 0 && type <= 2;
}

/// The error text of a kind with `fullClassName` ("Unknown" when empty); empty for the valid kinds and unknown
/// values. Any thread.
core::string GetScriptTypeErrorText(int32_t type, const char* fullClassName);

// The built-in message slots. Slots 5/6 and 11/12 carry the same names: the first pair stays empty for a
// coroutine (it marks a plain Start/Main), the second pair is the one that is called either way.
enum MessageSlot : int32_t
{
    kSlotUpdate = 0,
    kSlotLateUpdate,
    kSlotFixedUpdate,
    kSlotAwake,
    kSlotInternalAwake,
    kSlotStart,
    kSlotMain,
    kSlotOnRenderObject,
    kSlotOnEnable,
    kSlotOnDisable,
    kSlotOnDisableInternal,
    kSlotCoroutineStart,
    kSlotCoroutineMain,
    kSlotOnRenderImage,
    kSlotOnDrawGizmos,
    kSlotOnGUI,
    kSlotOnValidate,
    kSlotOnDestroy,
    kSlotOnAudioFilterRead,
    kSlotOnDidApplyAnimationProperties,
    kSlotOnStateEnter,
    kSlotOnStateExit,
    kSlotOnStateUpdate,
    kSlotOnStateMove,
    kSlotOnStateIK,
    kSlotOnStateMachineEnter,
    kSlotOnStateMachineExit,
    kMessageSlotCount, // 27: the first engine message slot
};
static_assert(kMessageSlotCount == 27);

/// Decides what a slot stores for the method found under the slot's name: that method, another overload of
/// the class, or null (rejected; the validator logs why). `owner` is the log context, may be null.
using ScriptMessageValidator = ScriptingMethodPtr (*)(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner);

class ScriptAssetCache
{
public:
    /// Atomic +1. At a new cache's first retain, enters it in the scripting manager's map under its class key;
    /// when there is no manager or the key is taken, drops the reference the map would have held. Null does
    /// nothing.
    static void Retain(ScriptAssetCache* cache);
    /// Atomic -1; at 0 the cache is freed. Otherwise, when the map's entry of the class key is held by the map
    /// alone (count below 2), the entry is erased and released once more. Null does nothing.
    static void Release(ScriptAssetCache* cache);

    /// Null for a missing script.
    ScriptingClassPtr GetClass() const { return m_Class; }
    ScriptType GetScriptType() const { return m_ScriptType; }
    /// The bitwise complement of the class pointer: the key of the scripting manager's map.
    uint64_t GetClassKey() const { return m_ClassKey; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    /// Number of slots: 0 until the kind is accepted, else 27 plus the engine messages.
    size_t GetMethodCount() const { return m_Methods.size(); }
    /// The method of a slot; null for an empty slot or an index outside the table.
    ScriptingMethodPtr GetMethod(int slot) const
    {
        return slot >= 0 && static_cast<size_t>(slot) < m_Methods.size() ? m_Methods[slot] : nullptr;
    }
    /// The method of an engine message (its index in the global message list); null when none.
    ScriptingMethodPtr GetMessageMethod(int messageIndex) const { return GetMethod(kMessageSlotCount + messageIndex); }
    /// Stores a slot's method; for the animation module's cache-created callback. Ignored outside the table.
    void SetMethod(int slot, ScriptingMethodPtr method);

    // Relaxed: the loading thread may give an entered cache a new order (GetOrCreateScriptAssetCache) while the
    // main thread reads it; the order is a value on its own, nothing else is published with it.
    int32_t GetExecutionOrder() const { return m_ExecutionOrder.load(std::memory_order_relaxed); }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder.store(order, std::memory_order_relaxed); }

    // Set by the animation module when a cache is created.
    bool IsStateMachineBehaviour() const { return m_IsStateMachineBehaviour != 0; }
    void SetIsStateMachineBehaviour(bool value) { m_IsStateMachineBehaviour = value ? 1 : 0; }
    bool IsSharedBetweenAnimators() const { return m_SharedBetweenAnimators != 0; }
    void SetIsSharedBetweenAnimators(bool value) { m_SharedBetweenAnimators = value ? 1 : 0; }

    /// The class's serialization command lists: null until a transfer first asks for one, then published once
    /// (compare-and-swap) and freed with this cache.
    std::atomic<ScriptingCommandCache*>& GetCommandCacheSlot() { return m_CommandCache; }

    ~ScriptAssetCache();

private:
    friend class ScriptingManager; // retains the entry it finds under the map's lock
    friend ScriptAssetCache* BuildScriptAssetCache(ScriptingClassPtr klass, int32_t executionOrder);

    ScriptAssetCache(ScriptingClassPtr klass, int32_t executionOrder);

    std::atomic<int32_t> m_RefCount;
    ScriptingClassPtr m_Class;
    dynamic_array<ScriptingMethodPtr> m_Methods; // kMessageSlotCount built-in slots, then one per engine message
    ScriptType m_ScriptType;
    uint64_t m_ClassKey;
    uint8_t m_IsStateMachineBehaviour;
    uint8_t m_SharedBetweenAnimators;
    std::atomic<int32_t> m_ExecutionOrder; // 0: the class's default, asked once when the cache is built
    // Built with the map's reference, not yet handed to the map or dropped; only the building thread touches it.
    bool m_HoldsMapReference;
    std::atomic<ScriptingCommandCache*> m_CommandCache{nullptr};
};

/// The key of a class in the scripting manager's map: the bitwise complement of the class pointer.
uint64_t GetScriptClassKey(ScriptingClassPtr klass);

/// A new cache with one reference (the one the map will hold): decides the kind, resolves every slot (logging
/// rejected methods), asks the class's default execution order when `executionOrder` is 0, then calls the
/// engine's cache-created callbacks. Main thread, or the loading thread through ScriptAsset::RebuildCache.
ScriptAssetCache* BuildScriptAssetCache(ScriptingClassPtr klass, int32_t executionOrder);
/// The map's cache of the class (its order overwritten when `executionOrder` is not 0), else a new one entered in
/// the map. Either way retained for the caller, who releases it: the find retains under the map's lock, so no
/// release on another thread can free the cache between the find and the caller's reference. Main thread, or the
/// loading thread through ScriptAsset::RebuildCache.
ScriptAssetCache* GetOrCreateScriptAssetCache(ScriptingClassPtr klass, int32_t executionOrder);

/// Stores the name and validator of a built-in slot (the animation module registers slots 20 to 26 at
/// start-up). Indices outside 0..26 are refused with an error. Main thread, before caches are built.
void RegisterScriptMessageSlot(int slot, ScriptMessageValidator validator, const char* name);
/// The name of a built-in slot; empty outside 0..26 and for slots nobody named.
const char* GetScriptMessageSlotName(int slot);

/// True when the method has exactly `count` parameters and each expected class is its parameter's class or
/// derives from it (a System.Object parameter accepts anything). Otherwise logs why, with the owner's instance
/// ID as context, and returns false.
bool ValidateMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expectedClasses,
                              int count, Object* owner);
/// True when the method's return class is System.Collections.IEnumerator.
bool MethodReturnsEnumerator(ScriptingMethodPtr method);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The root of every engine object that can be created, loaded, referenced by instance ID and destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;

// Event codes other than kObjectDestroyedEvent belong to their senders (renderers send 0 and 1, the animator 3).
enum ObjectEventCode : int32_t
{
    kObjectDestroyedEvent = 2,
};

using ObjectEventCallback = void (*)(void* userData, Object* object, int eventCode);

// One pool block of an object's listener list. The count lets a notification walk survive listeners that
// remove themselves or others: the walk holds a reference on every node while it runs.
struct ObjectEventListener
{
    void* userData;
    ObjectEventListener* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> refCount;
};
static_assert(sizeof(ObjectEventListener) == 32);

// Bits of the global callback-restriction word.
enum CallbackRestrictionBits : uint32_t
{
    kCallbackRestrictNone = 0,
    kCallbackRestrictImmediateDestruction = 1 << 0,
    kCallbackRestrictSendMessage = 1 << 2,
};

class Object
{
public:
    // Object word layout:
    //   bits  0..11  memory label the object was allocated under (and is freed with)
    //   bit  12      damaged: the object's stored data did not read as stored (never serialized)
    //   bits 13..19  hide flags
    //   bit  20      persistent: belongs to a serialized file known to the persistent manager
    //   bits 21..31  runtime type index; all ones (2047) until registered
    static constexpr uint32_t kMemLabelMask = 0xFFF;
    static constexpr int kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7F;
    static constexpr uint32_t kDamagedBit = 1u << 12;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr int kTypeIndexShift = 21;
    static constexpr uint32_t kTypeIndexMask = 0x7FF;
    static constexpr uint32_t kUnregisteredTypeIndex = kTypeIndexMask;

    explicit Object(MemLabelId label);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The virtual operations, in their fixed order; subclasses append theirs after the last.
    virtual ~Object();
    /// Called by Unregister after the object left the registry and before the destructor.
    virtual void CleanupBeforeDestroy() {}
    /// Called after creation or loading; `awakeMode` tells how the object came to life.
    virtual void AwakeAfterLoad(int32_t awakeMode) { (void)awakeMode; }
    /// The part of the after-load work that may run on the loading thread.
    virtual void AwakeAfterLoadThreaded() {}
    /// Repairs broken references after loading.
    virtual void CheckConsistency() {}
    /// Restores default field values.
    virtual void Reset() {}
    /// Runs after Reset when a component is added from code.
    virtual void PostReset() {}
    /// True when the scripting layer must not make a wrapper on demand.
    virtual bool SkipsAutomaticScriptWrapper() const { return false; }
    virtual const Type* GetType() const { return TypeOf<Object>(); }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    /// True for objects whose references dependency tracking need not follow (assets without references to
    /// other objects, and the managers that merely list other objects).
    virtual bool SkipsDependencyTracking() const { return false; }
    virtual void SetHideFlags(uint32_t flags);
    /// Bytes the object owns beyond its own size.
    virtual size_t GetOwnedMemorySize() const { return 0; }
    /// Binds the managed wrapper (a strong handle) or, with null, unbinds and releases it.
    virtual void SetScriptWrapper(ScriptingObjectPtr wrapper);
    /// True only for script behaviours.
    virtual bool IsScriptBehaviour() const { return false; }
    // Per-kind serialization entry points; a class override transfers its base first, then its own fields.
    virtual void TransferVirtual(BinaryWriteTransfer& transfer) { (void)transfer; }
    virtual void TransferVirtual(BinaryReadTransfer& transfer) { (void)transfer; }
    virtual void TransferVirtual(PPtrRemapTransfer& transfer) { (void)transfer; }
    virtual void TransferVirtual(TypeTreeBuildTransfer& transfer) { (void)transfer; }
    virtual void TransferVirtual(TypeTreeReadTransfer& transfer) { (void)transfer; }

    /// Object contributes no serialized fields.
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { (void)transfer; }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    MemLabelId GetMemoryLabel() const { return MemLabelId(static_cast<int32_t>(m_Bits & kMemLabelMask)); }
    uint32_t GetHideFlags() const { return (m_Bits >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    /// Writes the persistent bit; used by the persistent manager.
    void SetIsPersistent(bool persistent);
    /// Set by the file reader when the object's data could not be read as stored (a refused count or length, or
    /// data past the object's range): its later fields kept their defaults. A damaged object is repaired but never
    /// awakened; a damaged component makes its game object damaged, which stays inactive (AwakeAfterLoadQueue).
    bool IsDamaged() const { return (m_Bits & kDamagedBit) != 0; }
    void SetDamaged(bool damaged) { m_Bits = damaged ? (m_Bits | kDamagedBit) : (m_Bits & ~kDamagedBit); }
    RuntimeTypeIndex GetRuntimeTypeIndex() const { return m_Bits >> kTypeIndexShift; }
    /// True when the object's class is `type` or derives from it (by the registered type index).
    bool Is(const Type* type) const { return GetRuntimeTypeIndex() - type->runtimeTypeIndex < type->descendantCount; }
    template <typename T> bool Is() const { return Is(TypeOf<T>()); }
    const ScriptingObjectHandle& GetScriptWrapperHandle() const { return m_ScriptWrapper; }

    /// Creates an object of `typeToCreate` through its factory and registers it as `mode` says, with `id` or a
    /// new run-time ID when `id` is 0. Null when the type has no factory, the factory fails, or the object
    /// does not derive from `requestedType` (it is then destroyed again). Any thread for mode 1, else main.
    static Object* CreateByType(const Type* requestedType, const Type* typeToCreate, InstanceID id, MemLabelId label,
                                ObjectCreationMode mode);
    /// Gives a directly constructed object a new run-time ID and registers it; takes the registry mutex.
    static void AllocateAndRegisterInstanceID(Object* object);
    /// As AllocateAndRegisterInstanceID; the caller holds the registry mutex.
    static void AllocateAndRegisterInstanceIDNoLock(Object* object);
    /// Enters the object in the instance-ID map and its type's set; the caller holds the registry mutex.
    static void RegisterInstance(Object* object);
    /// RegisterInstance under the registry mutex.
    static void RegisterInstanceLocked(Object* object);
    /// Stores the type index from GetType, then RegisterInstance; the caller holds the registry mutex.
    static void RegisterInstanceWithType(Object* object);
    /// Notifies listeners (code 2), leaves the registry, runs CleanupBeforeDestroy, zeroes the ID and unbinds
    /// the managed wrapper. The caller holds the registry mutex.
    static void Unregister(Object* object);

    /// Stores the instance ID; for the persistent manager, which registers the object itself later.
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }
    /// Stores the type index of GetType in the object word.
    void SetRuntimeTypeIndexFromType();

    // Event listeners (main thread). Duplicates are allowed; removal takes the first match.
    void AddEventListener(ObjectEventCallback callback, void* userData);
    void RemoveEventListener(ObjectEventCallback callback, void* userData);
    bool HasEventListener(ObjectEventCallback callback, void* userData) const;
    /// Calls every listener with `eventCode`; listeners may remove themselves or others meanwhile.
    void NotifyEventListeners(int eventCode);

protected:
    /// Stores flags & 0x7F in the hide-flag bits; for subclasses that extend SetHideFlags.
    void SetHideFlagBits(uint32_t flags);

private:
    void ReleaseAllEventListeners();

    InstanceID m_InstanceID;
    uint32_t m_Bits;
    ObjectEventListener* m_EventListeners;
    ScriptingObjectHandle m_ScriptWrapper;
};
static_assert(sizeof(Object) == 48);

/// The type-tree entries of a class: its Transfer inside the root field "Base", whose type name is the object's
/// class name.
template <typename T, class TransferFunction> void TransferObjectAsRoot(T& object, TransferFunction& transfer)
{
    transfer.TransferWithTypeString(object, "Base", object.GetType()->className, kNoMetaFlags);
}

/// The next run-time instance ID: a process-wide counter stepping by -2 from -10 (first ID -12); any thread.
InstanceID NextRuntimeInstanceID();

/// Takes the object-registry mutex (recursive); it guards the instance-ID map and the per-type sets.
void LockObjectRegistry();
void UnlockObjectRegistry();

/// The live object of `id`, else the object loaded from its serialized file; null for 0, unknown negative IDs
/// and IDs no file provides. Any thread: the map is read under the registry mutex.
Object* InstanceIDToObject(InstanceID id);
/// The object the instance-ID map holds for `id`, or null; nothing is loaded. Any thread (takes the registry mutex).
Object* FindObjectInInstanceIDMap(InstanceID id);
/// With `threaded` false as InstanceIDToObject; with it, the map under the mutex, else the object the loading
/// thread is creating; nothing is loaded.
Object* InstanceIDToObjectThreadSafe(InstanceID id, bool threaded);
/// Reference resolution for readers: with `threaded` the persistent manager's threaded find-or-load, else
/// InstanceIDToObject.
Object* ResolveInstanceID(InstanceID id, bool threaded);
/// True when the map holds the object, else whether a serialized file can provide it.
bool IsObjectAvailable(InstanceID id);
/// Sets to 0 every ID of `ids` whose object is in memory.
void ClearLoadedInstanceIDs(InstanceID* ids, size_t count);
/// Appends the live objects of `type` and its subclasses; with `sorted` by ascending instance ID.
void FindAllObjectsOfType(const Type* type, dynamic_array<Object*>& out, bool sorted);
/// As FindAllObjectsOfType, with instance IDs.
void FindAllObjectIDsOfType(const Type* type, dynamic_array<InstanceID>& out, bool sorted);

/// How many objects have left the registry since start-up. Code that runs callbacks (which may destroy
/// anything) compares it before and after, and looks its objects up again by instance ID only when it changed.
uint64_t GetUnregisteredObjectCount();
/// The number of objects in the instance-ID map; any thread (takes the registry mutex).
size_t GetLoadedObjectCount();

/// Destroys a registered object: forgets its file first when persistent, then under the mutex unregisters,
/// destroys and frees it under its label. Null does nothing. Main thread.
void DeleteObjectInstance(Object* object);
/// DeleteObjectInstance without telling the persistent manager.
void DeleteObjectInstanceNoUnpersist(Object* object);
/// Unregister, destroy and free; the caller holds the registry mutex.
void DeleteObjectInstanceNoLock(Object* object);
/// Destroy and free an object that was never registered.
void DeleteUnregisteredObject(Object* object);

/// The callback-restriction word (bit 0: no immediate destruction, bit 2: no messages); main thread.
uint32_t GetCallbackRestrictions();
/// Replaces the word and returns the previous one, which the caller restores when its scope ends.
uint32_t SetCallbackRestrictions(uint32_t restrictions);

/// Always true in the player.
bool IsApplicationPlaying();

/// Object-model start-up: the type registry with Object's type, the instance-ID map and the type sets.
/// Runs from the runtime initialisation list (order 0).
void InitializeObjectModel();
/// The reverse of InitializeObjectModel.
void CleanupObjectModel();

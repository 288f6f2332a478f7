// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Collects the Type records at start-up, indexes them by class ID and name, and numbers the class tree
// depth-first so that "derives from" is one subtraction and one unsigned comparison.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

// FNV-1a over the bytes of a class name.
struct TypeNameHash
{
    uint32_t operator()(const char* name) const;
};
struct TypeNameEqual
{
    bool operator()(const char* a, const char* b) const;
};

class TypeRegistry
{
public:
    /// An empty registry numbering into `runtimeTypes` (whose count it sets to 0).
    explicit TypeRegistry(RuntimeTypeArray& runtimeTypes);
    /// Frees every placeholder; sets the array's count to 0.
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    /// Copies the record's type into its destination and indexes it. A class ID already taken logs the
    /// conflict and the new type replaces the old in the ID index. Main thread, before Initialize.
    void RegisterType(const TypeRegistrationRecord& record);
    /// Registers a value type without base or factory (module "undefined", size 0). Main thread, start-up.
    void RegisterNonObjectType(PersistentTypeID id, Type* destination, const char* name, const char* classNamespace);

    /// Numbers every registered, not excluded type and fills the runtime type array and the attribute sets.
    /// Runs once, on the main thread, after all registration; the indexes are read-only afterwards.
    void Initialize();

    /// Null when no class has the ID; any thread after Initialize.
    const Type* FindTypeByPersistentID(PersistentTypeID id) const;
    /// Exact name lookup, or an ASCII case-insensitive walk (first match in bucket order); null when absent.
    const Type* FindTypeByName(const char* name, bool caseInsensitive = false) const;
    /// The placeholder of an unknown class ID ("[UNREGISTERED]"), created once per ID; never null; any thread.
    const Type* GetOrCreateUnregisteredType(PersistentTypeID id);
    /// Appends `type` and its descendants in runtime-index order, skipping abstract ones when asked.
    void FindAllDerivedTypes(const Type* type, dynamic_array<const Type*>& out, bool onlyNonAbstract) const;

    /// Class hooks in ascending class-ID order (initialise, post-initialise) or descending (clean-up).
    void CallInitializeClass();
    void CallPostInitializeClass();
    void CallCleanupClass();

    /// Reserves a class ID for the conflict check (a class registering it is reported).
    void ReserveTypeID(PersistentTypeID id, const char* name);

private:
    struct ClassCallbacks
    {
        PersistentTypeID id;
        TypeCallback initializeClass;
        TypeCallback postInitializeClass;
        TypeCallback cleanupClass;
    };

    RuntimeTypeArray* m_RuntimeTypes;
    dynamic_array<ClassCallbacks> m_Callbacks; // sorted by class ID
    core::hash_map<const char*, Type*, TypeNameHash, TypeNameEqual> m_TypesByName;
    core::hash_map<PersistentTypeID, Type*> m_TypesByID;
    core::hash_map<PersistentTypeID, const char*> m_ReservedIDs;
    ReadWriteLock m_PlaceholderLock;
    core::hash_map<PersistentTypeID, Type*> m_Placeholders;
};

/// The registry made by CreateTypeRegistry; valid between CreateTypeRegistry and DestroyTypeRegistry.
TypeRegistry& GetTypeRegistry();
/// Creates the process-wide registry over the global runtime type array (label BaseObject).
void CreateTypeRegistry();
/// Destroys it: placeholders freed, the array's count reset, the maps destroyed.
void DestroyTypeRegistry();

/// Registers the twelve value types that messages name as parameter types (IDs 100000 to 100011) in the
/// global registry.
void RegisterNonObjectTypes();

// Keys of the value types' Type storage: TypeOf<NonObjectType::Collision>() and so on.
namespace NonObjectType
{
struct Int;
struct Bool;
struct Float;
struct ManagedObject;
struct Collision;
struct Vector3f;
struct RootMotionData;
struct Collision2D;
struct AudioMixerLiveUpdateFloat;
struct AudioMixerLiveUpdateBool;
struct Polygon2D;
struct Void;
} // namespace NonObjectType

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The run-time description of one class: persistent class ID, name, factory and its place in the class
// tree. Every class keeps one static `Type` storage whose address is valid before registration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"

class Object;

using PersistentTypeID = int32_t;
using RuntimeTypeIndex = uint32_t;

inline constexpr PersistentTypeID kUndefinedPersistentTypeID = -1;
inline constexpr RuntimeTypeIndex kUndefinedRuntimeTypeIndex = 0x80000000u;
// Runtime type indices live in the object's 11-bit type field (2047 meaning "not registered"), and the
// per-type object sets are a fixed array: at most 1024 classes receive an index.
inline constexpr uint32_t kMaxRuntimeTypeCount = 1024;

// How `Object::CreateByType` registers the new object.
enum ObjectCreationMode : int32_t
{
    kCreateObjectDefault = 0,           // registered under the registry mutex
    kCreateObjectFromLoadingThread = 1, // gets its ID and type index; the loader registers it later
    kCreateObjectNoLock = 2,            // registered without the mutex: the caller holds it
};

/// Returns a new, constructed but unregistered object allocated under `label`, or null.
using ObjectFactory = Object* (*)(MemLabelId label, ObjectCreationMode mode);
using TypeCallback = void (*)();

// One attribute of a class: the kind's key and a value whose meaning the kind defines.
struct TypeAttribute
{
    uint64_t kindKey;
    uint64_t value;
};

struct Type
{
    const Type* base; // null for roots
    ObjectFactory factory;
    const char* className;
    const char* classNamespace;
    const char* module;
    PersistentTypeID persistentTypeID;
    int32_t size; // bytes of an instance; -1 when unknown
    RuntimeTypeIndex runtimeTypeIndex;
    uint32_t descendantCount; // classes in the subtree rooted here, this one included
    uint8_t isAbstract;
    uint8_t isFinal; // stored, never consulted
    uint8_t reserved;
    uint8_t isExcluded; // no name entry, no runtime index
    const TypeAttribute* attributes;
    uint64_t attributeCount;

    /// True when this class is `baseType` or derives from it. One subtraction and one unsigned compare:
    /// a class's subtree occupies [index, index + descendantCount) of the runtime numbering.
    bool IsDerivedFrom(const Type* baseType) const
    {
        return runtimeTypeIndex - baseType->runtimeTypeIndex < baseType->descendantCount;
    }
    /// True when this class is `baseType` or one of its bases.
    bool IsBaseOf(const Type* derived) const { return derived->IsDerivedFrom(this); }
};

// The contents of every class's storage until registration fills it.
inline constexpr Type kUnregisteredType = {
    nullptr, nullptr, "[UNREGISTERED]", "", "undefined", kUndefinedPersistentTypeID, -1, kUndefinedRuntimeTypeIndex, 0, 0, 0,
    0,       0,       nullptr,          0,
};

// The static storage of class T's type, constant-initialised so that its address and defaults exist before
// any constructor runs.
template <typename T> struct TypeStorage
{
    static inline Type s_Type = kUnregisteredType;
};

/// The type of class T; valid to compare by address at any time, its contents valid after registration.
template <typename T> const Type* TypeOf()
{
    return &TypeStorage<T>::s_Type;
}

// What a class's registrar hands to `TypeRegistry::RegisterType`.
struct TypeRegistrationRecord
{
    Type type;
    Type* destination; // the class's static storage; receives `type`
    TypeCallback initializeClass;
    TypeCallback postInitializeClass;
    TypeCallback cleanupClass;
};

/// Creates a T under `label`; the factory of every concrete class.
template <typename T> Object* ProduceObject(MemLabelId label, ObjectCreationMode)
{
    return KORVA_NEW(T, label)(label);
}

enum TypeRegistrationFlags : uint32_t
{
    kTypeConcrete = 0,
    kTypeAbstract = 1 << 0,
    kTypeFinal = 1 << 1,
    kTypeExcluded = 1 << 2,
};

/// Builds the record of class T deriving from `Base` (void for a root). Abstract classes get no factory.
template <typename T, typename Base>
TypeRegistrationRecord MakeTypeRegistrationRecord(PersistentTypeID id, const char* className, const char* classNamespace,
                                                  const char* module, uint32_t flags)
{
    TypeRegistrationRecord record = {kUnregisteredType, &TypeStorage<T>::s_Type, nullptr, nullptr, nullptr};
    Type& type = record.type;
    if constexpr (!std::is_void_v<Base>)
        type.base = TypeOf<Base>();
    if constexpr (!std::is_abstract_v<T>)
        type.factory = (flags & kTypeAbstract) != 0 ? nullptr : &ProduceObject<T>;
    type.className = className;
    type.classNamespace = classNamespace;
    type.module = module != nullptr ? module : "undefined";
    type.persistentTypeID = id;
    type.size = static_cast<int32_t>(sizeof(T));
    type.isAbstract = (flags & kTypeAbstract) != 0;
    type.isFinal = (flags & kTypeFinal) != 0;
    type.isExcluded = (flags & kTypeExcluded) != 0;
    return record;
}

// A global count followed by 1024 slots: slot i holds the type whose runtime index is i.
struct RuntimeTypeArray
{
    uint32_t count;
    const Type* types[kMaxRuntimeTypeCount];
};

/// The process-wide array filled by `TypeRegistry::Initialize`; read-only afterwards, any thread.
RuntimeTypeArray& GetRuntimeTypeArray();

// A kind of class attribute with the set of runtime type indices whose class carries it. The code that owns
// a kind adds it once; the registry fills the sets at initialisation.
struct TypeAttributeKind
{
    uint64_t bits[kMaxRuntimeTypeCount / 64];
    uint64_t kindKey;
    TypeAttributeKind* next;

    bool HasType(const Type* type) const
    {
        const RuntimeTypeIndex index = type->runtimeTypeIndex;
        return index < kMaxRuntimeTypeCount && (bits[index / 64] >> (index % 64) & 1) != 0;
    }
};
static_assert(sizeof(TypeAttributeKind::bits) * 8 == kMaxRuntimeTypeCount);

/// Links `kind` into the global list (once per kind: its owner guards the call); main thread, start-up.
void AddTypeAttributeKind(TypeAttributeKind* kind);
/// Head of the global kind list, null when empty.
TypeAttributeKind* GetTypeAttributeKinds();

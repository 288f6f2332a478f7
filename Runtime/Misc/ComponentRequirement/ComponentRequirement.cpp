// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/ComponentRequirement/ComponentRequirement.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>

#include "Runtime/BaseClasses/Type.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Map nodes live under the Resource label with the rest of the tables.
template <typename T> struct ResourceAllocator
{
    using value_type = T;

    ResourceAllocator() = default;
    // std::map rebinds the allocator from its pair type to its own node type, which needs this
    // conversion. There is no state to copy.
    template <typename U> ResourceAllocator(const ResourceAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemResource, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemResource, pointer); }

    // Memory from one instance can be freed through another, because allocate and deallocate use
    // just the fixed label. Containers rely on this equality when they move or swap nodes.
    template <typename U> bool operator==(const ResourceAllocator<U>&) const { return true; }
};

using TypeArray = dynamic_array<const Type*>;
using RelationMap =
    std::map<const Type*, TypeArray, std::less<const Type*>, ResourceAllocator<std::pair<const Type* const, TypeArray>>>;

// The result of one build, shared by the queries. Both maps are keyed by the exact class:
// inheritance is already expanded into them, so a query needs no walk up the base classes.
struct ComponentRelationTables
{
    RelationMap required;
    RelationMap conflicting;
    TypeArray multiple{kMemResource}; // sorted by address
    // Set by BuildTables; from then on SetComponentRelationLists refuses other lists.
    bool built = false;
};

RuntimeStatic<ComponentRelationTables> s_Tables(kMemResource, "ComponentRequirement", "ComponentRelationTables");

// A class this build does not contain. The lists keep such entries in their places so that adding the class
// later means filling in its name; a pair naming one is skipped.
constexpr const char* kAbsent = nullptr;

// Each pair reads: the first class requires the second.
constexpr ComponentClassNamePair kCoreRequiredPairs[] = {
    {kAbsent, "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Light", "Transform"},
    {"FlareLayer", "Camera"},
    {kAbsent, "Transform"},
    {kAbsent, "Transform"},
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {kAbsent, "Transform"},
    {"SkinnedMeshRenderer", "Transform"},
    {"MeshRenderer", "Transform"},
    {"GUIElement", "Transform"},
    {kAbsent, "Transform"},
    {"GUILayer", "Camera"},
    {kAbsent, "Transform"},
    {kAbsent, "Transform"},
    {kAbsent, "Transform"},
};
// Repeated pairs, such as the two for Light, do no harm, because InsertSorted drops the second.
static_assert(std::size(kCoreRequiredPairs) == 18);

// Every conflict of this list involves a class the build does not contain, so the conflict table stays empty.
constexpr const char* kX1 = kAbsent;
constexpr const char* kX2 = kAbsent;
constexpr const char* kX3 = kAbsent;
constexpr const char* kX4 = kAbsent;
constexpr const char* kY1 = kAbsent;
constexpr const char* kY2 = kAbsent;
constexpr const char* kY3 = kAbsent;
constexpr const char* kZ1 = kAbsent;
constexpr const char* kZ2 = kAbsent;

// A pair works in one direction: AddRelation gives the second class to the first. A mutual
// conflict therefore takes two entries, one in each order.
constexpr ComponentClassNamePair kConflictPairs[] = {
    {"MeshFilter", kX1},
    {kX1, "MeshFilter"},
    {"MeshFilter", kX2},
    {kX2, "MeshFilter"},
    {"MeshRenderer", kX2},
    {kX2, "MeshRenderer"},
    {"Rigidbody", kY1},
    {"Rigidbody", kY2},
    {"Rigidbody", kY3},
    {"Collider", kY1},
    {"Collider", kY2},
    {"Collider", kY3},
    {"Joint", kY1},
    {"Joint", kY2},
    {"Joint", kY3},
    {kX3, kY1},
    {kX3, kY2},
    {kX3, kY3},
    {kY1, "Rigidbody"},
    {kY1, "Collider"},
    {kY1, "Joint"},
    {kY1, kX3},
    {kY2, "Rigidbody"},
    {kY2, "Collider"},
    {kY2, "Joint"},
    {kY2, kX3},
    {kY3, "Rigidbody"},
    {kY3, "Collider"},
    {kY3, "Joint"},
    {kY3, kX3},
    {kZ1, "Rigidbody"},
    {kZ1, "Collider"},
    {kZ1, "Joint"},
    {kZ2, "Rigidbody"},
    {kZ2, "Collider"},
    {kZ2, kZ2},
    {"MeshFilter", kX4},
    {kX4, "MeshFilter"},
    {"MeshRenderer", kX4},
    {kX4, "MeshRenderer"},
    {kX2, kX4},
    {kX4, kX2},
};
static_assert(std::size(kConflictPairs) == 42);

constexpr const char* kMultipleInstanceClasses[] = {
    "CharacterJoint", "AudioSource", "ScriptBehaviour", "BoxCollider", "SphereCollider", "CapsuleCollider", kAbsent, kAbsent,
    kAbsent,          kAbsent,       kAbsent,           kAbsent,       kAbsent,          kAbsent,           kAbsent, kAbsent,
    kAbsent,          kAbsent,       kAbsent,           kAbsent,       kAbsent,          kAbsent,           kAbsent, kAbsent,
    kAbsent,          kAbsent,       kAbsent,           kAbsent,       kAbsent,          kAbsent,
};
static_assert(std::size(kMultipleInstanceClasses) == 30);

const ComponentRelationLists kBuiltinLists = {
    kCoreRequiredPairs,        std::size(kCoreRequiredPairs), kConflictPairs,
    std::size(kConflictPairs), kMultipleInstanceClasses,      std::size(kMultipleInstanceClasses),
};
// Read when the tables are built. The lists are not copied, so replacement lists must stay alive
// until then.
const ComponentRelationLists* s_Lists = &kBuiltinLists;

// Rejects null, which FindClass gives for an absent or unknown name, and types without a runtime
// index.
bool HasRuntimeIndex(const Type* type)
{
    return type != nullptr && type->runtimeTypeIndex != kUndefinedRuntimeTypeIndex;
}

const Type* FindClass(const char* name)
{
    return name != nullptr ? GetTypeRegistry().FindTypeByName(name) : nullptr;
}

// Keeps the array sorted by address and free of duplicates.
void InsertSorted(TypeArray& array, const Type* type)
{
    // lower_bound gives the first element not below the type, which is either the type itself or
    // the place where it belongs. std::less is used because it orders unrelated pointers, which
    // the plain operator does not promise.
    const Type** position = std::lower_bound(array.begin(), array.end(), type, std::less<const Type*>());
    if (position != array.end() && *position == type)
        return;
    array.insert(position, type);
}

TypeArray& EntryOf(RelationMap& map, const Type* type)
{
    // The array is constructed with its memory label when the key is new; otherwise the present
    // one is returned. Map nodes do not move, so a reference handed out stays good when other keys
    // are added.
    return map.try_emplace(type, kMemResource).first->second;
}

// Gives `other` to `type` and to every class derived from it, as the registry knows them now.
void AddRelation(RelationMap& map, const Type* type, const Type* other)
{
    if (!HasRuntimeIndex(type) || !HasRuntimeIndex(other))
        return;
    // Subclasses get their own copy of the entry. If B derives from A and A requires C, both A and
    // B end up with C in their arrays.
    TypeArray derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(type, derived, false);
    for (const Type* each : derived)
        InsertSorted(EntryOf(map, each), other);
    // The class itself is added apart from its subclasses; should the derived list contain it too,
    // InsertSorted keeps one entry.
    InsertSorted(EntryOf(map, type), other);
}

void BuildTables(ComponentRelationTables& tables, const ComponentRelationLists& lists)
{
    tables.built = true;
    tables.required.clear();
    tables.conflicting.clear();
    tables.multiple.clear();

    for (size_t i = 0; i < lists.requiredPairCount; ++i)
        AddRelation(tables.required, FindClass(lists.requiredPairs[i].type), FindClass(lists.requiredPairs[i].other));
    // Module pairs carry type pointers instead of names, so they need no lookup. They go into the
    // same table as the fixed pairs, and a requirement found in both is stored once.
    for (const RuntimeModuleDescriptor* module : GetRuntimeModuleRegistry().GetModules())
        for (size_t i = 0; module != nullptr && i < module->typePairCount; ++i)
            AddRelation(tables.required, module->typePairs[i].type, module->typePairs[i].requiredType);

    for (size_t i = 0; i < lists.conflictPairCount; ++i)
        AddRelation(tables.conflicting, FindClass(lists.conflictPairs[i].type), FindClass(lists.conflictPairs[i].other));

    // Unlike the two relations, this permission is not passed on to subclasses: a derived class
    // must be listed by its own name.
    for (size_t i = 0; i < lists.multipleInstanceClassCount; ++i)
        if (const Type* type = FindClass(lists.multipleInstanceClasses[i]))
            InsertSorted(tables.multiple, type);
}

ComponentRelationTables& GetTables()
{
    // The first query creates and fills the tables, so classes and modules must be registered
    // before it.
    ComponentRelationTables& tables = *s_Tables.EnsureCreated();
    if (!tables.built)
        BuildTables(tables, *s_Lists);
    return tables;
}
} // namespace

const ComponentRelationLists& GetBuiltinComponentRelationLists()
{
    return kBuiltinLists;
}

void SetComponentRelationLists(const ComponentRelationLists* lists)
{
    // Get is used instead of EnsureCreated, so the check does not create the tables.
    const ComponentRelationTables* tables = s_Tables.Get();
    KORVA_FAIL_COND(tables != nullptr && tables->built, "The component relation tables are already built");
    s_Lists = lists != nullptr ? lists : &kBuiltinLists;
}

const dynamic_array<const Type*>& FindRequiredComponentTypes(const Type* type)
{
    return EntryOf(GetTables().required, type);
}

const dynamic_array<const Type*>& FindConflictingComponentTypes(const Type* type)
{
    return EntryOf(GetTables().conflicting, type);
}

bool AllowsMultipleComponentInstances(const Type* type)
{
    const TypeArray& multiple = GetTables().multiple;
    // The search must use the same ordering as InsertSorted, or it could miss entries that are
    // present.
    return std::binary_search(multiple.begin(), multiple.end(), type, std::less<const Type*>());
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/TypeRegistry.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/StringComparison.h"

namespace
{
RuntimeTypeArray s_RuntimeTypeArray = {};
// Kinds are chained through their own next pointer, so adding one needs neither an allocation nor
// a registry. Initialize walks this list once; a kind added after that gets no bits from it.
TypeAttributeKind* s_TypeAttributeKinds = nullptr;
TypeRegistry* s_TypeRegistry = nullptr;

// A node of the temporary class forest that Initialize numbers.
struct TypeNode
{
    // The links are indices into the node array, with -1 for none, so they stay valid when the
    // array grows.
    Type* type;
    int32_t firstChild;
    int32_t nextSibling;
};

bool IsUnassigned(const Type* type)
{
    // The answer depends on the phase of Initialize: first it means "has no node yet", and after
    // the indices are reset it means "not numbered yet".
    return type->runtimeTypeIndex == kUndefinedRuntimeTypeIndex;
}

// Adds the type's node after its base's (adding the base first when it has none yet). While the forest is
// built, a type's runtimeTypeIndex holds its node index. Children stay sorted by ascending strcmp of name.
// A base that was never registered cannot be numbered: its subclass becomes a root of its own.
int32_t AddTypeNode(dynamic_array<TypeNode>& nodes, const core::hash_map<PersistentTypeID, Type*>& typesByID, Type* type)
{
    int32_t parent = -1;
    if (type->base != nullptr)
    {
        Type* base = const_cast<Type*>(type->base);
        // The lookup by ID alone is not enough: another class may have taken over the base's ID,
        // so the address must match too. A base that was never registered still carries the
        // undefined ID.
        auto registered = typesByID.find(base->persistentTypeID);
        if (registered == typesByID.end() || registered->second != base)
            KORVA_ERROR("Class %s derives from %s, which is not registered", type->className, base->className);
        else
            parent = IsUnassigned(base) ? AddTypeNode(nodes, typesByID, base) : static_cast<int32_t>(base->runtimeTypeIndex);
    }
    // The index is taken after the recursion above, so a base's node comes before those of its
    // subclasses. Initialize relies on this when it scans the array for roots.
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.push_back(TypeNode{type, -1, -1});
    type->runtimeTypeIndex = static_cast<RuntimeTypeIndex>(index);
    if (parent < 0)
        return index;

    // This pointer reaches into the array's storage, so it is taken after push_back, which may
    // move that storage. Nothing is added while it is in use.
    int32_t* link = &nodes[parent].firstChild;
    // Adding "Halo" under a parent with children "Camera" and "Light" stops at the link to
    // "Light": Halo then points to Light, and Camera to Halo. A name equal to an existing one goes
    // in front of it.
    while (*link >= 0 && std::strcmp(nodes[*link].type->className, type->className) < 0)
        link = &nodes[*link].nextSibling;
    nodes[index].nextSibling = *link;
    *link = index;
    return index;
}

// Depth-first pre-order numbering from `next`; returns the subtree's class count. Excluded classes are left
// out with their subtrees; their non-excluded descendants are numbered later as roots of their own.
uint32_t NumberSubtree(dynamic_array<TypeNode>& nodes, int32_t nodeIndex, uint32_t next)
{
    Type* type = nodes[nodeIndex].type;
    // With next = 5, a first child whose subtree holds two classes and a second child without
    // subclasses, this class gets 5, the children's subtrees get 6 to 7 and 8, and the count is 4.
    // The range [5, 9) is what Type::IsDerivedFrom tests.
    type->runtimeTypeIndex = next;
    uint32_t count = 1;
    for (int32_t child = nodes[nodeIndex].firstChild; child >= 0; child = nodes[child].nextSibling)
    {
        Type* childType = nodes[child].type;
        if (childType->isExcluded || !IsUnassigned(childType))
            continue;
        count += NumberSubtree(nodes, child, next + count);
    }
    type->descendantCount = count;
    return count;
}
} // namespace

uint32_t TypeNameHash::operator()(const char* name) const
{
    uint32_t hash = 0x811C9DC5u;
    // Bytes are read as unsigned so that a character above 127 hashes the same whether or not
    // plain char is signed.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash;
}

bool TypeNameEqual::operator()(const char* a, const char* b) const
{
    return a == b || std::strcmp(a, b) == 0;
}

RuntimeTypeArray& GetRuntimeTypeArray()
{
    return s_RuntimeTypeArray;
}

void AddTypeAttributeKind(TypeAttributeKind* kind)
{
    KORVA_ASSERT_MAIN_THREAD();
    // A kind must be linked once: adding the head again would make it its own successor, and a
    // walk over the list would not end.
    kind->next = s_TypeAttributeKinds;
    s_TypeAttributeKinds = kind;
}

TypeAttributeKind* GetTypeAttributeKinds()
{
    return s_TypeAttributeKinds;
}

TypeRegistry::TypeRegistry(RuntimeTypeArray& runtimeTypes)
    : m_RuntimeTypes(&runtimeTypes), m_Callbacks(kMemBaseObject), m_TypesByName(kMemHashMap), m_TypesByID(kMemHashMap),
      m_ReservedIDs(kMemHashMap), m_Placeholders(kMemHashMap)
{
    m_RuntimeTypes->count = 0;
}

TypeRegistry::~TypeRegistry()
{
    // Placeholders are the only Type records the registry owns. Those in the other maps live in
    // static storage supplied by the registering classes.
    for (auto& entry : m_Placeholders)
        KORVA_FREE(kMemBaseObject, entry.second);
    m_RuntimeTypes->count = 0;
}

void TypeRegistry::RegisterType(const TypeRegistrationRecord& record)
{
    KORVA_ASSERT_MAIN_THREAD();
    const PersistentTypeID id = record.type.persistentTypeID;
    auto registered = m_TypesByID.find(id);
    // Neither conflict check returns early; registration carries on after the report.
    if (registered != m_TypesByID.end())
        KORVA_ERROR("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.", id,
                    record.type.className, registered->second->className);
    auto reserved = m_ReservedIDs.find(id);
    if (reserved != m_ReservedIDs.end())
        KORVA_ERROR("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.", id,
                    record.type.className, reserved->second);

    // The whole storage is overwritten. Records start from kUnregisteredType, so this also leaves
    // the runtime index undefined, which Initialize takes as "not placed yet".
    Type* destination = record.destination;
    *destination = record.type;
    m_TypesByID[id] = destination;

    if (record.initializeClass != nullptr || record.postInitializeClass != nullptr || record.cleanupClass != nullptr)
    {
        const ClassCallbacks callbacks = {id, record.initializeClass, record.postInitializeClass, record.cleanupClass};
        // Inserting at the lower bound keeps the array sorted without a later sort: with IDs 1, 4
        // and 114 present, 20 goes in before 114. An equal ID is overwritten, so an ID has a
        // single entry.
        ClassCallbacks* position =
            std::lower_bound(m_Callbacks.begin(), m_Callbacks.end(), id,
                             [](const ClassCallbacks& entry, PersistentTypeID key) { return entry.id < key; });
        if (position != m_Callbacks.end() && position->id == id)
            *position = callbacks;
        else
            m_Callbacks.insert(position, callbacks);
    }

    // The map keeps the name's pointer, not a copy, so the string must outlive the registry. A
    // later class of the same name takes over the entry.
    if (!destination->isExcluded)
        m_TypesByName[destination->className] = destination;
}

void TypeRegistry::RegisterNonObjectType(PersistentTypeID id, Type* destination, const char* name, const char* classNamespace)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Without a base the type becomes a root with a subtree of one, so it derives from nothing but
    // itself.
    TypeRegistrationRecord record = {kUnregisteredType, destination, nullptr, nullptr, nullptr};
    record.type.className = name;
    record.type.classNamespace = classNamespace;
    record.type.persistentTypeID = id;
    record.type.size = 0;
    RegisterType(record);
}

void TypeRegistry::ReserveTypeID(PersistentTypeID id, const char* name)
{
    // Reservations are looked up in RegisterType, so an ID reserved after its class has registered
    // goes unreported.
    m_ReservedIDs[id] = name;
}

void TypeRegistry::Initialize()
{
    KORVA_ASSERT_MAIN_THREAD();
    dynamic_array<TypeNode> nodes(kMemTempAlloc);
    // Nodes are made for registered types alone, so the size of the ID index is enough room.
    nodes.reserve(m_TypesByID.size());

    // Object (class ID 0) roots the main tree and is numbered first; the other roots follow in the ID index's
    // iteration order.
    auto objectEntry = m_TypesByID.find(0);
    if (objectEntry != m_TypesByID.end() && !objectEntry->second->isExcluded && IsUnassigned(objectEntry->second))
        AddTypeNode(nodes, m_TypesByID, objectEntry->second);
    // Types already pulled in as the base of an earlier one have their node index by now and are
    // skipped.
    for (auto& entry : m_TypesByID)
        if (!entry.second->isExcluded && IsUnassigned(entry.second))
            AddTypeNode(nodes, m_TypesByID, entry.second);

    // The field has held node indices up to here. Unless it is reset, the loop below would take
    // the nodes as already numbered and number nothing.
    for (auto& entry : m_TypesByID)
        entry.second->runtimeTypeIndex = kUndefinedRuntimeTypeIndex;

    uint32_t total = 0;
    // total is also the next free index, so trees lie back to back: if the first holds 300
    // classes, it takes 0 to 299 and the next root gets 300. Bases come first in the array, so a
    // class under an excluded base is still unassigned when reached and starts its own range.
    for (int32_t i = 0; i < static_cast<int32_t>(nodes.size()); ++i)
    {
        const Type* type = nodes[i].type;
        if (type->isExcluded || !IsUnassigned(type))
            continue;
        total += NumberSubtree(nodes, i, total);
    }
    if (total > kMaxRuntimeTypeCount)
        KORVA_FATAL("%u classes registered; at most %u fit the object's type field", total, kMaxRuntimeTypeCount);

    m_RuntimeTypes->count = total;
    for (auto& entry : m_TypesByID)
    {
        const Type* type = entry.second;
        // Excluded types still have the undefined index, which is far beyond the array.
        if (!type->isExcluded && type->runtimeTypeIndex < kMaxRuntimeTypeCount)
            m_RuntimeTypes->types[type->runtimeTypeIndex] = type;
    }

    for (auto& entry : m_TypesByID)
    {
        const Type* type = entry.second;
        if (type->isExcluded || type->runtimeTypeIndex >= kMaxRuntimeTypeCount)
            continue;
        const RuntimeTypeIndex index = type->runtimeTypeIndex;
        for (uint64_t a = 0; a < type->attributeCount; ++a)
            for (TypeAttributeKind* kind = s_TypeAttributeKinds; kind != nullptr; kind = kind->next)
                if (kind->kindKey == type->attributes[a].kindKey)
                    kind->bits[index / 64] |= uint64_t(1) << (index % 64);
    }
}

const Type* TypeRegistry::FindTypeByPersistentID(PersistentTypeID id) const
{
    // Placeholders are kept in a separate map, so an unknown ID gives null here even after
    // GetOrCreateUnregisteredType has made one for it.
    auto found = m_TypesByID.find(id);
    return found != m_TypesByID.end() ? found->second : nullptr;
}

const Type* TypeRegistry::FindTypeByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        auto found = m_TypesByName.find(name);
        return found != m_TypesByName.end() ? found->second : nullptr;
    }
    for (const auto& entry : m_TypesByName)
        if (StrICmp(entry.first, name) == 0)
            return entry.second;
    return nullptr;
}

const Type* TypeRegistry::GetOrCreateUnregisteredType(PersistentTypeID id)
{
    {
        // The inner block releases the read lock before the write lock is requested below; a
        // writer waiting for its own read lock would never proceed.
        ReadWriteLock::AutoReadLock lock(m_PlaceholderLock);
        auto found = m_Placeholders.find(id);
        if (found != m_Placeholders.end())
            return found->second;
    }

    // Allocation happens outside the lock, at the cost of a wasted block when two threads race.
    // The record keeps descendantCount 0 and an undefined index, so IsDerivedFrom is false in both
    // directions against numbered types.
    Type* placeholder = static_cast<Type*>(KORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Type), 16));
    *placeholder = kUnregisteredType;
    placeholder->persistentTypeID = id;

    ReadWriteLock::AutoWriteLock lock(m_PlaceholderLock);
    auto inserted = m_Placeholders.insert(id, placeholder);
    if (!inserted.second)
        KORVA_FREE(kMemBaseObject, placeholder); // another thread inserted the same ID meanwhile
    // Returns the stored record, which after a lost race is the other thread's. The write lock is
    // held until the return, so the iterator cannot be disturbed, and the record lives as long as
    // the registry.
    return inserted.first->second;
}

void TypeRegistry::FindAllDerivedTypes(const Type* type, dynamic_array<const Type*>& out, bool onlyNonAbstract) const
{
    out.reserve(out.size() + type->descendantCount);
    // A subtree is one contiguous run, so no tree walk is needed: index 5 with count 4 reads slots
    // 5 to 8, the type itself first. An unnumbered type has count 0, so its undefined index is
    // never used as a slot.
    const RuntimeTypeIndex first = type->runtimeTypeIndex;
    for (uint32_t i = 0; i < type->descendantCount; ++i)
    {
        const Type* derived = m_RuntimeTypes->types[first + i];
        if (onlyNonAbstract && derived->isAbstract)
            continue;
        out.push_back(derived);
    }
}

void TypeRegistry::CallInitializeClass()
{
    // Hooks run while the array is being iterated, so they must not register a class that has
    // hooks of its own: the insertion could move the entries.
    for (const ClassCallbacks& callbacks : m_Callbacks)
        if (callbacks.initializeClass != nullptr)
            callbacks.initializeClass();
}

void TypeRegistry::CallPostInitializeClass()
{
    for (const ClassCallbacks& callbacks : m_Callbacks)
        if (callbacks.postInitializeClass != nullptr)
            callbacks.postInitializeClass();
}

void TypeRegistry::CallCleanupClass()
{
    // The decrement inside the condition lets an unsigned index count down to 0: three entries run
    // as 2, 1, 0, and an empty array runs none.
    for (size_t i = m_Callbacks.size(); i-- > 0;)
        if (m_Callbacks[i].cleanupClass != nullptr)
            m_Callbacks[i].cleanupClass();
}

TypeRegistry& GetTypeRegistry()
{
    KORVA_ASSERT(s_TypeRegistry != nullptr, "The type registry is used before the object model was initialised");
    return *s_TypeRegistry;
}

void CreateTypeRegistry()
{
    KORVA_ASSERT(s_TypeRegistry == nullptr, "The type registry is created twice");
    // The memory comes from the same label that DestroyTypeRegistry passes to KORVA_DELETE; the
    // two must stay in step.
    s_TypeRegistry = new (KORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(TypeRegistry), 16)) TypeRegistry(s_RuntimeTypeArray);
}

void DestroyTypeRegistry()
{
    KORVA_DELETE(s_TypeRegistry, kMemBaseObject);
    s_TypeRegistry = nullptr;
}

void RegisterNonObjectTypes()
{
    // The registry must exist by now, and Initialize must still be ahead, or these types would get
    // no runtime index. The tag structs are merely declared, which is enough for TypeStorage,
    // whereas MakeTypeRegistrationRecord would need their size.
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterNonObjectType(100000, &TypeStorage<NonObjectType::Int>::s_Type, "int", "");
    registry.RegisterNonObjectType(100001, &TypeStorage<NonObjectType::Bool>::s_Type, "bool", "");
    registry.RegisterNonObjectType(100002, &TypeStorage<NonObjectType::Float>::s_Type, "float", "");
    registry.RegisterNonObjectType(100011, &TypeStorage<NonObjectType::Void>::s_Type, "void", "");
    registry.RegisterNonObjectType(100010, &TypeStorage<NonObjectType::Polygon2D>::s_Type, "Polygon2D", "");
    registry.RegisterNonObjectType(100005, &TypeStorage<NonObjectType::Vector3f>::s_Type, "Vector3f", "");
    registry.RegisterNonObjectType(100009, &TypeStorage<NonObjectType::AudioMixerLiveUpdateBool>::s_Type,
                                   "AudioMixerLiveUpdateBool", "");
    registry.RegisterNonObjectType(100008, &TypeStorage<NonObjectType::AudioMixerLiveUpdateFloat>::s_Type,
                                   "AudioMixerLiveUpdateFloat", "");
    registry.RegisterNonObjectType(100004, &TypeStorage<NonObjectType::Collision>::s_Type, "Collision", "");
    registry.RegisterNonObjectType(100007, &TypeStorage<NonObjectType::Collision2D>::s_Type, "Collision2D", "");
    registry.RegisterNonObjectType(100003, &TypeStorage<NonObjectType::ManagedObject>::s_Type, "ManagedObject", "");
    registry.RegisterNonObjectType(100006, &TypeStorage<NonObjectType::RootMotionData>::s_Type, "RootMotionData", "");
}

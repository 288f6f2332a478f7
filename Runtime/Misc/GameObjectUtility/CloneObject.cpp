// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/CloneObject.h"

#include <algorithm>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectScripting.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Copies an object in stages that share one table of source and copy IDs. Empty copies are
// produced and recorded first; then each source is written to memory, read back into its copy, and
// the copy's references are remapped through the table; the copies are renamed and woken last. The
// table has to be sorted between production and the first lookup, since lookups are binary
// searches. Transforms take a shorter path: a subtree's nodes are copied from storage to storage,
// and plain Transforms never go through the stream.
constexpr size_t kReservedPairs = 64;
// Written without the hierarchy links (a component's game object, a transform's father and children).
constexpr TransferFlags kCloneWriteFlags = kTransferSkipHierarchyLinks;
static_assert(kCloneWriteFlags == 0x4000);
// The hierarchy links are skipped on reading because they were skipped on writing: both sides have
// to visit the same fields, or the reader would take one field's bytes for another's.
constexpr TransferFlags kCloneReadFlags = kTransferDuplicateRead | kTransferSkipHierarchyLinks | kTransferSkipScriptCallbacks;
static_assert(kCloneReadFlags == 0x10004080);
constexpr TransferFlags kCloneRemapFlags = kTransferSkipHierarchyLinks | kTransferSkipScriptCallbacks;
static_assert(kCloneRemapFlags == 0x4080);

// Stack buffers of the subtree copy stay below 2000 bytes.
constexpr size_t kStackTransforms = 249;
// 499 indices of 4 bytes take 1996 bytes, and 249 pointers of 8 bytes take 1992.
constexpr size_t kStackNodeIndices = 499;

// The remapping functor over the table.
class RemapFunctorTempRemapTable final : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const CloneRemapTable& table) : m_Table(table) {}
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override { return m_Table.Remap(id); }

private:
    // Held by reference, so the table must outlive the functor and be sorted before the first
    // remap.
    const CloneRemapTable& m_Table;
};

// Registry lock for the production of the copies; released before the table is sorted.
class ObjectRegistryLock
{
public:
    ObjectRegistryLock() { LockObjectRegistry(); }
    ~ObjectRegistryLock() { UnlockObjectRegistry(); }
    // Not copyable: a second destructor would unlock the registry twice.
    ObjectRegistryLock(const ObjectRegistryLock&) = delete;
    ObjectRegistryLock& operator=(const ObjectRegistryLock&) = delete;
};

// A buffer on the stack while `count` elements fit, else in temporary memory.
template <typename T, size_t kStackCount> class SmallBuffer
{
public:
    // The elements start uninitialized on either path, so callers fill them before reading. m_Data
    // may point into this very object, so a buffer has to stay where it was constructed.
    explicit SmallBuffer(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count <= kStackCount)
            m_Data = m_Stack;
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    T& operator[](size_t index) { return m_Data[index]; }
    T* data() { return m_Data; }

private:
    T m_Stack[kStackCount];
    dynamic_array<T> m_Heap;
    T* m_Data;
};

Transform* TransformOf(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
}

Object* FindCopy(const CloneRemapTable& table, InstanceID source)
{
    const InstanceID copy = table.Remap(source);
    // Remap hands back the ID it was given when the table lacks it, so an equal ID means that no
    // copy was made. The lookup can still yield null if the copy has since been destroyed.
    return copy != source ? FindObjectInInstanceIDMap(copy) : nullptr;
}
} // namespace

CloneRemapTable::CloneRemapTable() : m_Pairs(kMemTempAlloc)
{
    m_Pairs.reserve(kReservedPairs);
}

void CloneRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(),
              [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.source < b.source; });
}

InstanceID CloneRemapTable::Remap(InstanceID id) const
{
    // Finds the first pair whose source is not less than id, which may be a different source. With
    // sources 10, 20 and 30, looking up 20 yields its copy, while 25 stops at 30, does not match
    // and comes back as 25.
    const auto found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), id,
                                        [](const CloneRemapPair& pair, InstanceID value) { return pair.source < value; });
    return found != m_Pairs.end() && found->source == id ? found->clone : id;
}

Object* ProduceClone(Object& source)
{
    // The caller holds the registry lock: the copy is registered without taking it again.
    Object* clone = Object::CreateByType(source.GetType(), source.GetType(), 0, kMemBaseObject, kCreateObjectNoLock);
    KORVA_FAIL_COND_V(clone == nullptr, nullptr, "Cannot clone '%s': its class %s cannot be created", source.GetName(),
                      source.GetType()->className);
    // A script component gets its script first, so that its serialized fields match when the data arrives.
    IGameObjectScripting* scripting = GetGameObjectScripting();
    // When no script class is found the copy is still returned, only without a script attached.
    if (scripting != nullptr && IsScriptComponent(source))
        if (ScriptingClassPtr klass = scripting->GetComponentScriptClass(static_cast<Component&>(source)))
            scripting->AttachScript(static_cast<Component&>(*clone), scripting->FindScriptAssetForClass(klass), klass);
    return clone;
}

namespace
{
// The subtree to be copied agrees with its storage: every node has a transform on a game object, and every
// node's child list holds exactly the nodes of the subtree whose parent it is. Damaged data (a prefab read from a
// damaged file) can break either; the copy's links are taken from the child lists, so it is refused instead.
bool CloneSubtreeIsSound(const TransformHierarchy& source, uint32_t firstNode, uint32_t count, const int32_t* nodeRemap)
{
    // Counts the child links met on the walk. A tree of count nodes has count - 1 of them, as
    // every node but the root is the child of one parent.
    uint32_t children = 0;
    int32_t sourceNode = static_cast<int32_t>(firstNode);
    for (uint32_t node = 0; node < count; ++node, sourceNode = source.nextNode[sourceNode])
    {
        // Checked before the node is used and before the loop reads its nextNode, so a chain that
        // ends early or leaves the storage is refused here.
        if (sourceNode < 0 || static_cast<uint32_t>(sourceNode) >= source.capacity)
            return false;
        Transform* transform = source.nodeTransform[sourceNode];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            return false;
        for (const Transform* child : transform->GetChildrenInternal())
        {
            if (child == nullptr || child->GetTransformAccess().hierarchy != &source)
                return false;
            const uint32_t childNode = child->GetTransformAccess().nodeIndex;
            // A remap value of -1 means the child lies outside the subtree, and 0 means it is the
            // subtree's root, which cannot be a child within it; the one test rejects both.
            if (childNode >= source.capacity || nodeRemap[childNode] <= 0 || source.parentIndex[childNode] != sourceNode)
                return false;
            ++children;
        }
    }
    // A root with two children and one grandchild gives 3 links, and 3 + 1 matches the 4 nodes.
    // With one child missing from its parent's list the sum is 3 and the subtree is refused.
    return children + 1 == count;
}
} // namespace

bool CloneTransformHierarchy(Transform& root, CloneRemapTable& table)
{
    const TransformAccess access = root.GetTransformAccess();
    if (access.hierarchy == nullptr)
    {
        KORVA_ERROR_OBJECT(root.GetInstanceID(), "Cannot clone '%s': its transform hierarchy is damaged", root.GetName());
        return false;
    }
    const TransformHierarchy& source = *access.hierarchy;
    const uint32_t count = source.subtreeSize[access.nodeIndex];

    // Indexed by source node, so it needs the capacity of the whole source storage, not just the
    // subtree's count.
    SmallBuffer<int32_t, kStackNodeIndices> nodeRemap(source.capacity);
    std::fill(nodeRemap.data(), nodeRemap.data() + source.capacity, -1);
    {
        int32_t node = static_cast<int32_t>(access.nodeIndex);
        // The chain has not been checked yet, hence the bounds in the condition. If the subtree's
        // chain runs 5, 8, 6, then entries 5, 8 and 6 become 0, 1 and 2, and the others stay -1.
        for (uint32_t i = 0; i < count && node >= 0 && static_cast<uint32_t>(node) < source.capacity;
             ++i, node = source.nextNode[node])
            nodeRemap[static_cast<size_t>(node)] = static_cast<int32_t>(i);
    }
    // Has to come before the new storage and the first copy are created, so that a refusal leaves
    // nothing to undo.
    if (!CloneSubtreeIsSound(source, access.nodeIndex, count, nodeRemap.data()))
    {
        KORVA_ERROR_OBJECT(root.GetInstanceID(), "Cannot clone '%s': its transform hierarchy is damaged", root.GetName());
        return false;
    }

    // The subtree's nodes, in depth-first order, at indices 0..count-1 of a fresh storage. Every system sees
    // every node as changed.
    TransformHierarchy* hierarchy = CreateTransformHierarchy(count, root.GetMemoryLabel());
    hierarchy->CopyTreeInto(source, access.nodeIndex, 0, ~uint64_t(0), 0, false);

    SmallBuffer<Transform*, kStackTransforms> sourceByNode(count);
    int32_t sourceNode = static_cast<int32_t>(access.nodeIndex);
    for (uint32_t node = 0; node < count; ++node, sourceNode = source.nextNode[sourceNode])
    {
        // The storage copy brought over the source's Transform pointers, so the new node still
        // names the source here. It is saved in sourceByNode for the linking step before the copy
        // replaces it below.
        Transform* sourceTransform = hierarchy->nodeTransform[node];
        sourceByNode[node] = sourceTransform;
        nodeRemap[static_cast<size_t>(sourceNode)] = static_cast<int32_t>(node);

        GameObject& sourceObject = sourceTransform->GetGameObject();
        GameObject* gameObject = static_cast<GameObject*>(ProduceClone(sourceObject));
        table.Add(sourceObject.GetInstanceID(), gameObject->GetInstanceID());
        gameObject->CopyBasicProperties(sourceObject);

        Transform* transformCopy = nullptr;
        for (int c = 0; c < sourceObject.GetComponentCount(); ++c)
        {
            Component* component = sourceObject.GetComponentAtIndex(c);
            if (component == nullptr)
                continue;
            Component* copy = static_cast<Component*>(ProduceClone(*component));
            // A component whose class cannot be created is left out and the rest goes on. It gets
            // no pair in the table, so references to it keep naming the original.
            if (copy == nullptr)
                continue;
            // Added without waking: its fields are still empty until CloneObjectImpl fills them,
            // and waking waits until every copy is complete.
            gameObject->AddComponentNoAwake(copy);
            table.Add(component->GetInstanceID(), copy->GetInstanceID());
            // Compared by address, not by type, so that the node gets the copy of exactly the
            // Transform that occupied it in the source.
            if (component == sourceTransform)
                transformCopy = static_cast<Transform*>(copy);
        }
        hierarchy->nodeTransform[node] = transformCopy;
    }

    // The copied root starts without a parent, even when the source root has one.
    hierarchy->parentIndex[0] = -1;
    sourceNode = source.nextNode[access.nodeIndex];
    // Translates the parent from source to new indices. In the chain 5, 8, 6, if node 6 has parent
    // 5, new node 2 gets nodeRemap[5], which is 0.
    for (uint32_t node = 1; node < count; ++node, sourceNode = source.nextNode[sourceNode])
        hierarchy->parentIndex[node] = nodeRemap[static_cast<size_t>(source.parentIndex[sourceNode])];

    // Needs the parent indices and the copied Transforms in place, so it follows both loops.
    Transform::LinkClonedNodes(hierarchy, sourceByNode.data(), nodeRemap.data(), 0);
    // CloneObjectImpl skips plain Transforms, so their state has to be complete when this function
    // returns.
    for (uint32_t node = 0; node < count; ++node)
        hierarchy->nodeTransform[node]->SyncSerializedFromHierarchy();
    GetTransformChangeDispatch().QueueHierarchy(hierarchy);
    return true;
}

bool CollectAndProduceClonedIsland(Object& source, CloneRemapTable& table)
{
    {
        // The inner block ends the lock before the sort, and the early return for a damaged
        // hierarchy releases it as well.
        ObjectRegistryLock lock;
        // For a component this is the Transform of its own game object, so the copied subtree
        // starts there and not at the topmost parent.
        Transform* root = nullptr;
        if (source.Is<GameObject>())
            root = TransformOf(static_cast<GameObject&>(source));
        else if (source.Is<Component>() && static_cast<Component&>(source).GetGameObjectPtr() != nullptr)
            root = TransformOf(static_cast<Component&>(source).GetGameObject());

        if (root != nullptr)
        {
            if (!CloneTransformHierarchy(*root, table))
                return false;
        }
        else if (source.Is<GameObject>() || source.Is<Component>())
        {
            // A game object without a transform, or a component without a game object: copied alone.
            if (Object* clone = ProduceClone(source))
            {
                table.Add(source.GetInstanceID(), clone->GetInstanceID());
                if (source.Is<GameObject>())
                {
                    GameObject& sourceObject = static_cast<GameObject&>(source);
                    GameObject& copy = static_cast<GameObject&>(*clone);
                    copy.CopyBasicProperties(sourceObject);
                    for (int c = 0; c < sourceObject.GetComponentCount(); ++c)
                        if (Component* component = sourceObject.GetComponentAtIndex(c))
                            if (Component* componentCopy = static_cast<Component*>(ProduceClone(*component)))
                            {
                                copy.AddComponentNoAwake(componentCopy);
                                table.Add(component->GetInstanceID(), componentCopy->GetInstanceID());
                            }
                }
            }
        }
        else if (Object* clone = ProduceClone(source))
            table.Add(source.GetInstanceID(), clone->GetInstanceID());
    }
    // Pairs were added in the order of production, so no lookup is valid before this point. True
    // is returned even if a lone object could not be created; the table then has no pair for it,
    // and CloneObjectImpl returns null.
    table.Sort();
    return true;
}

Object* CloneObjectImpl(Object& source, CloneRemapTable& table)
{
    if (!CollectAndProduceClonedIsland(source, table))
        return nullptr;

    BlockMemoryCacheWriter memory(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapTransfer remap(kCloneRemapFlags, true);
    remap.SetGenerateIDFunctor(&functor);

    // Runs in order of source ID, not of hierarchy. That is enough because every copy already
    // exists, so a reference can be remapped to a copy that has not been filled yet.
    for (const CloneRemapPair& pair : table.GetPairs())
    {
        Object* original = FindObjectInInstanceIDMap(pair.source);
        Object* copy = FindObjectInInstanceIDMap(pair.clone);
        if (original == nullptr || copy == nullptr)
            continue;
        // Game objects and plain transforms got their state from the subtree copy; a RectTransform's own
        // values still come through the stream.
        if (copy->GetType() == TypeOf<GameObject>() || copy->GetType() == TypeOf<Transform>())
            continue;

        BinaryWriteTransfer writer(kCloneWriteFlags, kMemTempAlloc);
        writer.GetStream().Init(memory);
        original->TransferVirtual(writer);
        // Finished before the blocks and the length are taken below, since those describe the
        // completed output.
        writer.GetStream().Finish();

        MemoryCacherReadBlocks blocks(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
        BinaryReadTransfer reader(kCloneReadFlags, copy->GetMemoryLabel());
        reader.GetStream().Init(blocks, 0, memory.GetLength());
        copy->TransferVirtual(reader);
        reader.GetStream().End();

        // After the read the copy still holds the source's references. If the table maps 10 to 50,
        // a field holding 10 becomes 50, while a field holding 77, which is not in the table,
        // keeps it.
        copy->TransferVirtual(remap);
    }

    return FindCopy(table, source.GetInstanceID());
}

Object* AwakeAndActivateClonedObjects(Object* root, const CloneRemapTable& table)
{
    // Remembered as an ID because waking can destroy the root's copy, after which the pointer must
    // not be used.
    const InstanceID rootID = root != nullptr ? root->GetInstanceID() : kInstanceIDNone;
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.GetPairs().size());
    for (const CloneRemapPair& pair : table.GetPairs())
        if (Object* copy = FindObjectInInstanceIDMap(pair.clone))
        {
            // Cleared on every copy before the first one wakes, so code run on waking does not see
            // the source's flags.
            copy->SetHideFlags(0);
            queue.Add(copy);
        }
    queue.AwakeInScriptOrder(kAwakeModeCreatedOrCloned);

    Object* result = FindObjectInInstanceIDMap(rootID);
    if (result == nullptr)
        return nullptr;
    // The game object is asked again for its Transform, as it may hold a different one after
    // waking. A Transform without a game object is returned as it is.
    if (result->Is<Transform>())
        if (GameObject* gameObject = static_cast<Transform*>(result)->GetGameObjectPtr())
            return TransformOf(*gameObject);
    return result;
}

Object* CloneObject(Object& source)
{
    CloneRemapTable table;
    Object* copy = CloneObjectImpl(source, table);
    if (copy == nullptr)
        return nullptr;
    Object* named = copy;
    if (copy->Is<Component>() && static_cast<Component*>(copy)->GetGameObjectPtr() != nullptr)
        named = static_cast<Component*>(copy)->GetGameObjectPtr();
    // "Crate" becomes "Crate(Clone)", and cloning that copy gives "Crate(Clone)(Clone)".
    core::string name(named->GetName(), kMemTempAlloc);
    name += "(Clone)";
    named->SetName(name.c_str());
    // Comes after the renaming, so code that runs on waking already sees the new name.
    return AwakeAndActivateClonedObjects(copy, table);
}

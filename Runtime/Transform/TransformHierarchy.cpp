// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Storage creation and destruction, the node chain and free list, subtree copies, per-node values and change
// marks. The world-space computations and the setters are in TransformHierarchyPose.cpp.
#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/MultiArrayAllocation.h"

namespace
{
// Tolerance of the scale classification.
constexpr float kScaleClassEpsilon = 1e-4f;

// One node's data copied between storages; the chain, parent index and Transform links are not part of it.
void CopyNodeData(const TransformHierarchy& source, uint32_t from, TransformHierarchy& target, uint32_t to, uint64_t keepSystems,
                  uint64_t addChanged, uint32_t keepHierarchySystems, bool filter)
{
    target.nodeTRS[to] = source.nodeTRS[from];
    target.scaleClass[to] = source.scaleClass[from];
    target.subtreeSize[to] = source.subtreeSize[from];
    target.nodeTransform[to] = source.nodeTransform[from];
    const uint64_t interest = filter ? source.interestedSystems[from] & keepSystems : source.interestedSystems[from];
    const uint64_t changed = interest & (addChanged | source.changedSystems[from]);
    target.interestedSystems[to] = interest;
    target.changedSystems[to] = changed;
    target.hierarchySystems[to] = filter ? source.hierarchySystems[from] & keepHierarchySystems : source.hierarchySystems[from];
    target.interestedSystemsUnion |= interest;
    target.changedSystemsUnion |= changed;
}
} // namespace

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    TransformHierarchy header = {};
    TransformHierarchy* block = nullptr;

    MultiArrayAllocation layout;
    layout.Add(&block, 1, sizeof(TransformHierarchy), 16);
    layout.Add(&header.nodeTRS, capacity, sizeof(TransformTRS), 16);
    layout.Add(header.parentIndex, capacity);
    layout.Add(header.subtreeSize, capacity);
    layout.Add(header.nodeTransform, capacity);
    layout.Add(header.scaleClass, capacity);
    layout.Add(header.changedSystems, capacity);
    layout.Add(header.interestedSystems, capacity);
    layout.Add(header.hierarchySystems, capacity);
    layout.Add(header.nextNode, capacity);
    layout.Add(header.prevNode, capacity);
    void* memory = layout.Commit(label);
    if (memory == nullptr)
        return nullptr;
    // Every per-node value starts at zero; the header is written over it below.
    std::memset(memory, 0, layout.GetTotalSize());

    header.fence.Clear();
    header.capacity = capacity;
    header.freeListHead = capacity > 0 ? 0 : -1;
    header.dispatchQueueSlot = -1;
    header.changedSystemsUnion = 0;
    header.interestedSystemsUnion = 0;
    header.memoryLabel = static_cast<uint32_t>(label.identifier);
    const TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    header.localSelfSystems = dispatch.GetSystemsInterestedIn(kTransformChangeLocalSelf);
    header.positionSystems = dispatch.GetSystemsInterestedIn(kTransformChangePosition);
    header.rotationSystems = dispatch.GetSystemsInterestedIn(kTransformChangeRotation);
    header.scaleSystems = dispatch.GetSystemsInterestedIn(kTransformChangeScale);
    for (uint32_t i = 0; i < capacity; ++i)
    {
        header.nextNode[i] = i + 1 < capacity ? static_cast<int32_t>(i + 1) : -1;
        header.prevNode[i] = static_cast<int32_t>(i) - 1;
    }
    return new (block) TransformHierarchy(header);
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    SyncFence(hierarchy->fence);
    if (hierarchy->dispatchQueueSlot >= 0)
        GetTransformChangeDispatch().RemoveFromQueue(hierarchy);
    const MemLabelId label(static_cast<int32_t>(hierarchy->memoryLabel));
    hierarchy->~TransformHierarchy();
    FreeMemory(hierarchy, label);
}

uint32_t CalculateScaleClass(const Vector3f& scale)
{
    const int negativeCount = std::signbit(scale.x) + std::signbit(scale.y) + std::signbit(scale.z);
    if ((negativeCount & 1) != 0)
        return kOddNegativeScaleClass | kNonUniformScaleClass;
    const bool nonUniform = std::fabs(scale.x - scale.y) > kScaleClassEpsilon ||
                            std::fabs(scale.y - scale.z) > kScaleClassEpsilon ||
                            std::fabs(scale.z - scale.x) > kScaleClassEpsilon;
    if (nonUniform)
        return kNonUniformScaleClass;
    const bool scaled = std::fabs(scale.x - 1.0f) > kScaleClassEpsilon && std::fabs(scale.y - 1.0f) > kScaleClassEpsilon &&
                        std::fabs(scale.z - 1.0f) > kScaleClassEpsilon;
    return scaled ? kUniformScaleClass : kNoScaleClass;
}

void TransformHierarchy::LinkRunAfter(int32_t after, int32_t first, int32_t last)
{
    const int32_t next = nextNode[after];
    nextNode[after] = first;
    prevNode[first] = after;
    nextNode[last] = next;
    if (next != -1)
        prevNode[next] = last;
}

void TransformHierarchy::UnlinkRun(int32_t first, int32_t last)
{
    const int32_t before = prevNode[first];
    const int32_t after = nextNode[last];
    if (before != -1)
        nextNode[before] = after;
    if (after != -1)
        prevNode[after] = before;
    prevNode[first] = -1;
    nextNode[last] = -1;
}

void TransformHierarchy::FreeRun(int32_t first, int32_t last)
{
    nextNode[last] = freeListHead;
    if (freeListHead != -1)
        prevNode[freeListHead] = last;
    prevNode[first] = -1;
    freeListHead = first;
}

void TransformHierarchy::AddToSubtreeSizes(int32_t node, int32_t delta)
{
    for (; node != -1; node = parentIndex[node])
        subtreeSize[node] = static_cast<uint32_t>(static_cast<int32_t>(subtreeSize[node]) + delta);
}

void TransformHierarchy::ReserveRun(uint32_t count)
{
    KORVA_ASSERT(freeListHead == 0 && count <= capacity, "ReserveRun needs an empty storage of at least %u nodes", count);
    if (count == 0)
        return;
    nextNode[count - 1] = -1;
    if (count < capacity)
    {
        prevNode[count] = -1;
        freeListHead = static_cast<int32_t>(count);
    }
    else
        freeListHead = -1;
}

void TransformHierarchy::CopySubtreeInto(const TransformHierarchy& source, uint32_t sourceNode, int32_t* outFirst,
                                         int32_t* outLast, uint64_t keepSystems, uint64_t addChanged,
                                         uint32_t keepHierarchySystems, bool filter)
{
    const uint32_t count = source.subtreeSize[sourceNode];
    int32_t from = static_cast<int32_t>(sourceNode);
    int32_t to = freeListHead;
    int32_t last = -1;
    *outFirst = to;
    for (uint32_t i = 0; i < count; ++i)
    {
        KORVA_ASSERT(to != -1, "CopySubtreeInto: the target storage has too few free nodes");
        CopyNodeData(source, static_cast<uint32_t>(from), *this, static_cast<uint32_t>(to), keepSystems, addChanged,
                     keepHierarchySystems, filter);
        last = to;
        from = source.nextNode[from];
        to = nextNode[to];
    }
    // The taken nodes keep their free-list links to each other; the rest of the list starts after the last.
    freeListHead = to;
    if (to != -1)
        prevNode[to] = -1;
    nextNode[last] = -1;
    *outLast = last;
}

void TransformHierarchy::CopyTreeInto(const TransformHierarchy& source, uint32_t sourceNode, uint64_t keepSystems,
                                      uint64_t addChanged, uint32_t keepHierarchySystems, bool filter)
{
    const uint32_t count = source.subtreeSize[sourceNode];
    ReserveRun(count);
    int32_t from = static_cast<int32_t>(sourceNode);
    for (uint32_t k = 0; k < count; ++k)
    {
        CopyNodeData(source, static_cast<uint32_t>(from), *this, k, keepSystems, addChanged, keepHierarchySystems, filter);
        from = source.nextNode[from];
    }
}

void TransformHierarchy::SetLocalTRS(uint32_t node, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& trs = nodeTRS[node];
    trs.localPosition = position;
    trs.localRotation = rotation;
    trs.localScale = scale;
    UpdateScaleClass(node);
}

void TransformHierarchy::UpdateScaleClass(uint32_t node)
{
    scaleClass[node] = CalculateScaleClass(nodeTRS[node].localScale);
}

uint32_t TransformHierarchy::GetWorldScaleClass(uint32_t node) const
{
    uint32_t result = scaleClass[node];
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
    {
        const uint32_t other = scaleClass[ancestor];
        result =
            ((result ^ other) & kOddNegativeScaleClass) | ((result | other) & ~static_cast<uint32_t>(kOddNegativeScaleClass));
    }
    if ((result & kNonUniformScaleClass) != 0)
        result &= ~static_cast<uint32_t>(kUniformScaleClass);
    return result;
}

bool TransformHierarchy::IsSystemInterested(uint32_t node, int32_t system) const
{
    return (interestedSystems[node] >> system & 1) != 0;
}

void TransformHierarchy::SetHierarchySystemInterested(uint32_t node, int32_t system, bool interested)
{
    const uint32_t bit = 1u << system;
    if (interested)
        hierarchySystems[node] |= bit;
    else
        hierarchySystems[node] &= ~bit;
}

bool TransformHierarchy::IsHierarchySystemInterested(uint32_t node, int32_t system) const
{
    return (hierarchySystems[node] >> system & 1) != 0;
}

void TransformHierarchy::MarkChanged(uint32_t node, uint64_t selfSystems, uint64_t descendantSystems)
{
    uint64_t marked = selfSystems & interestedSystems[node];
    changedSystems[node] |= marked;
    if (descendantSystems != 0)
    {
        int32_t descendant = nextNode[node];
        for (uint32_t i = 1; i < subtreeSize[node]; ++i)
        {
            const uint64_t bits = descendantSystems & interestedSystems[descendant];
            changedSystems[descendant] |= bits;
            marked |= bits;
            descendant = nextNode[descendant];
        }
    }
    changedSystemsUnion |= marked;
}

uint32_t TransformHierarchy::GetLastDescendant(uint32_t node) const
{
    int32_t last = static_cast<int32_t>(node);
    for (uint32_t i = 1; i < subtreeSize[node]; ++i)
        last = nextNode[last];
    return static_cast<uint32_t>(last);
}

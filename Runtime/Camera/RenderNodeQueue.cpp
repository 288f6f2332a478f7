// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderNodeQueue.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/ParallelFor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

// A block of node side data: header, then the bytes handed out in 8-byte steps.
struct RenderNodeSideAllocator::Block
{
    Block* next;
    size_t capacity;
    size_t used;
};

namespace
{
constexpr int kMinimumEntriesPerJob = 128;
// The renderers of the main-thread list lie apart in memory and, with many of them, outside the caches: each is
// fetched this many entries before its node is written, so that its load overlaps the nodes written meanwhile.
constexpr size_t kMainThreadPrefetchDistance = 8;
// Nodes are fetched this many ahead of the one whose references Reset drops.
constexpr int kResetPrefetchDistance = 4;
// The jobs' nodes are read only by their clean-up callbacks (one line each, out of every cache at 100k nodes):
// fetched this many release entries ahead.
constexpr int kJobReleasePrefetchDistance = 16;

// The renderer's base part (type, matrices, bounds, render data), which every node write reads.
void PrefetchRenderer(const BaseRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    const char* bytes = reinterpret_cast<const char*>(renderer);
    for (size_t offset = 0; offset < sizeof(BaseRenderer); offset += 64)
        __builtin_prefetch(bytes + offset);
}

struct RenderNodeTypeFunctions
{
    RenderNodeMainThreadAdd mainThreadAdd = nullptr;
    RenderNodeJobAdd jobAdd = nullptr;
};
RenderNodeTypeFunctions s_TypeFunctions[16];

int DefaultMainThreadAdd(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    return renderer.AddAsRenderNode(queue, parameters);
}

// Writes no node: every renderer whose scene node is not pending removal goes to the main thread.
void DefaultJobAdd(RenderNodeJobOutput& output, const RendererSceneNode* const* nodes, int count)
{
    for (int i = 0; i < count; ++i)
        if ((nodes[i]->flags & kSceneNodeRemovalPending) == 0)
            output.mainThreadList->push_back(nodes[i]);
}

RenderNodeMainThreadAdd MainThreadAddOf(uint32_t type)
{
    RenderNodeMainThreadAdd add = type < 16 ? s_TypeFunctions[type].mainThreadAdd : nullptr;
    return add != nullptr ? add : &DefaultMainThreadAdd;
}

RenderNodeJobAdd JobAddOf(uint32_t type)
{
    RenderNodeJobAdd add = type < 16 ? s_TypeFunctions[type].jobAdd : nullptr;
    return add != nullptr ? add : &DefaultJobAdd;
}

// Whether Reset has anything to do for the node: the fields ReleaseNode acts on.
bool HoldsSomethingToRelease(const RenderNode& node)
{
    return node.cleanupCallback != nullptr || node.customProperties != nullptr ||
           (node.materials != nullptr && node.materialCount > 0);
}

void ReleaseSheet(ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->Release();
}
} // namespace

int AddRendererRenderNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    return MainThreadAddOf(renderer.GetRendererType())(queue, renderer, parameters);
}

ShaderPropertySheet* RenderNode::GetCustomPropertiesForSlot(int index) const
{
    if ((customPropertiesWord & 1u) == 0)
        return static_cast<ShaderPropertySheet*>(customProperties);
    if (index < 0 || index >= materialCount)
        return nullptr;
    return static_cast<RenderNodeSheetEntry*>(customProperties)[index].sheet;
}

void RenderNode::InitCommonPart(const BaseRenderer& renderer, RenderNode& node, float lodFade)
{
    std::memset(static_cast<void*>(&node), 0, sizeof(RenderNode));
    node.lightProbeProxyVolumeIndex = 0xFFFF;
    node.anchorProbeIndex = -1;
    node.anchorProbeImportance = -1;
    node.lightProbeTetrahedron = -1;
    node.worldMatrix = renderer.GetWorldMatrixRaw();
    node.previousWorldMatrix = renderer.GetPreviousWorldMatrixRaw();
    node.worldBounds = renderer.GetWorldBoundsRaw();
    node.localBounds = renderer.GetLocalBoundsRaw();
    node.transformType = static_cast<uint32_t>(renderer.GetTransformTypeRaw());
    node.renderData = renderer.GetRenderData();
    node.nodeType = 0;
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    node.renderer = const_cast<BaseRenderer*>(&renderer);
}

void RenderNode::SetCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeQueue& queue, RenderNode& node)
{
    SetCustomProperties(sheets, count, queue.GetSideData(), node);
}

void RenderNode::SetCustomProperties(ShaderPropertySheet* const* sheets, int count, RenderNodeSideAllocator& sideData,
                                     RenderNode& node)
{
    if (count <= 0)
        return;
    if (count == 1)
    {
        ShaderPropertySheet* sheet = sheets[0];
        if (sheet != nullptr)
            sheet->AddRef();
        node.customProperties = sheet;
        node.customPropertiesWord = sheet != nullptr ? (sheet->GetValueHash() << 1) : 0;
        node.customPropertiesWord2 = sheet != nullptr ? sheet->GetLayoutHash() : 0;
        return;
    }
    auto* entries = static_cast<RenderNodeSheetEntry*>(sideData.Allocate(sizeof(RenderNodeSheetEntry) * count));
    for (int i = 0; i < count; ++i)
    {
        ShaderPropertySheet* sheet = sheets[i];
        if (sheet != nullptr)
            sheet->AddRef();
        entries[i] = {sheet, sheet != nullptr ? sheet->GetValueHash() : 0u, sheet != nullptr ? sheet->GetLayoutHash() : 0u};
    }
    node.customProperties = entries;
    node.customPropertiesWord = 1u;
    node.customPropertiesWord2 = 0;
}

void RenderNode::SetMaterials(const BaseRenderer& renderer, RenderNodeQueue& queue, RenderNode& node)
{
    const int count = std::max(renderer.GetMaterialCount(), 0);
    node.materialCount = count;
    node.materials =
        count > 0 ? static_cast<RenderNodeMaterial*>(queue.AllocateSideData(sizeof(RenderNodeMaterial) * count)) : nullptr;
    for (int i = 0; i < count; ++i)
    {
        Object* object = InstanceIDToObject(renderer.GetMaterialID(i));
        Material* material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
        int32_t renderQueue = -1;
        if (material != nullptr)
            renderQueue = material->GetCustomRenderQueue();
        else
            material = Material::GetDefaultMaterial();
        node.materials[i] = {material != nullptr ? material->AcquireSharedMaterialData() : nullptr, renderQueue};
    }
}

bool RenderNode::TrySetMaterials(const BaseRenderer& renderer, RenderNodeSideAllocator& sideData, RenderNode& node,
                                 RenderNodeMaterialLookup& lookup)
{
    const int count = std::max(renderer.GetMaterialCount(), 0);
    if (count == 0)
    {
        node.materialCount = 0;
        node.materials = nullptr;
        return true;
    }
    auto* materials = static_cast<RenderNodeMaterial*>(sideData.Allocate(sizeof(RenderNodeMaterial) * count));
    // Neighbouring renderers mostly share their materials: one map look-up (under the registry's mutex) per run.
    for (int i = 0; i < count; ++i)
    {
        const InstanceID id = renderer.GetMaterialID(i);
        SharedMaterialData* data = nullptr;
        if (id != lookup.id || lookup.material == nullptr)
        {
            lookup.CountReferences();
            Object* object = FindObjectInInstanceIDMap(id);
            lookup.material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
            lookup.id = id;
            // The first reference is counted at once; the material's state cannot change while the jobs run, so
            // the answer holds for every later node of this job with the same material.
            data = lookup.material != nullptr ? lookup.material->TryAcquireSharedMaterialData() : nullptr;
            lookup.data = data;
        }
        else if (lookup.data != nullptr)
        {
            data = lookup.data;
            ++lookup.uncountedReferences;
        }
        Material* material = lookup.material;
        if (data == nullptr)
        {
            // The slot is empty, unloaded or not built: the main thread writes the whole node.
            for (int m = 0; m < i; ++m)
                materials[m].sharedMaterialData->Release();
            return false;
        }
        materials[i] = {data, material->GetCustomRenderQueue()};
    }
    node.materialCount = count;
    node.materials = materials;
    return true;
}

void RenderNodeMaterialLookup::CountReferences()
{
    if (uncountedReferences != 0)
        data->AddRef(uncountedReferences);
    uncountedReferences = 0;
}

void RenderNode::ClearLightProbeData(RenderNode& node)
{
    node.renderData.rendererFlags &= ~(0x1Fu << kRendererFlagReflectionProbeUsageShift);
    node.lightProbeProxyVolumeIndex = 0xFFFF;
    node.sortPriority = -1;
    node.anchorProbeIndex = -1;
    node.anchorProbeImportance = -1;
}

void* RenderNodeSideAllocator::Allocate(size_t bytes)
{
    bytes = (bytes + 7u) & ~size_t{7};
    if (m_Used == nullptr || m_Used->capacity - m_Used->used < bytes)
    {
        Block* block = nullptr;
        if (m_Spare != nullptr && m_Spare->capacity >= bytes)
        {
            block = m_Spare;
            m_Spare = block->next;
        }
        else
        {
            const size_t capacity = std::max(bytes, kMinimumBlockBytes);
            block = static_cast<Block*>(KORVA_MALLOC(m_Label, sizeof(Block) + capacity));
            block->capacity = capacity;
        }
        block->used = 0;
        block->next = m_Used;
        m_Used = block;
    }
    void* memory = reinterpret_cast<uint8_t*>(m_Used + 1) + m_Used->used;
    m_Used->used += bytes;
    return memory;
}

void RenderNodeSideAllocator::Rewind()
{
    while (m_Used != nullptr)
    {
        Block* next = m_Used->next;
        m_Used->next = m_Spare;
        m_Spare = m_Used;
        m_Used = next;
    }
}

void RenderNodeSideAllocator::FreeBlocks()
{
    Rewind();
    while (m_Spare != nullptr)
    {
        Block* next = m_Spare->next;
        KORVA_FREE(m_Label, m_Spare);
        m_Spare = next;
    }
}

namespace
{
// Puts the chain `chain` in front of `*list`.
template <class Block> void PrependChain(Block*& list, Block* chain)
{
    if (chain == nullptr)
        return;
    Block* last = chain;
    while (last->next != nullptr)
        last = last->next;
    last->next = list;
    list = chain;
}
} // namespace

void RenderNodeSideAllocator::TakeBlocks(RenderNodeSideAllocator& other)
{
    // Behind this allocator's current block, so that its free room is still used first.
    if (m_Used != nullptr)
        PrependChain(m_Used->next, other.m_Used);
    else
        m_Used = other.m_Used;
    PrependChain(m_Spare, other.m_Spare);
    other.m_Used = nullptr;
    other.m_Spare = nullptr;
}

bool RenderNodeSideAllocator::MoveSpareBlock(RenderNodeSideAllocator& target)
{
    Block* block = m_Spare;
    if (block == nullptr)
        return false;
    m_Spare = block->next;
    block->next = target.m_Spare;
    target.m_Spare = block;
    return true;
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label), m_SideData(label), m_Label(label), m_Fences(kMemTempJobAlloc), m_JobReleases(label),
      m_JobReleaseRanges(label)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    Reset(false);
}

void RenderNodeQueue::Reset(bool keepMemory)
{
    SyncFences();
    const int count = GetNodeCount();
    const int jobCount = std::min(m_JobWrittenCount, count);
    for (const JobReleaseRange& range : m_JobReleaseRanges)
    {
        const NodeRelease* releases = m_JobReleases.data() + range.first;
        for (int k = 0; k < range.count; ++k)
        {
            if (k + kJobReleasePrefetchDistance < range.count)
            {
                const NodeRelease& ahead = releases[k + kJobReleasePrefetchDistance];
                if (ahead.cleanupCallback != nullptr)
                    __builtin_prefetch(&m_Nodes[range.nodeBase + static_cast<int>(ahead.nodeOffset)].customData);
                __builtin_prefetch(ahead.materials);
            }
            const int index = range.nodeBase + static_cast<int>(releases[k].nodeOffset);
            if (index < jobCount)
                Release(index, releases[k]);
        }
    }
    // The fields ReleaseNode reads lie on three cache lines of a node; with many nodes they are no longer cached.
    for (int i = jobCount; i < count; ++i)
    {
        if (i + kResetPrefetchDistance < count)
        {
            const RenderNode& ahead = m_Nodes[i + kResetPrefetchDistance];
            __builtin_prefetch(&ahead.materialCount);
            __builtin_prefetch(&ahead.customProperties);
            __builtin_prefetch(&ahead.cleanupCallback);
        }
        ReleaseNode(i);
    }
    m_WrittenCount = 0;
    m_JobWrittenCount = 0;
    m_JobReleaseRanges.resize_uninitialized(0);
    if (keepMemory)
    {
        m_Nodes.resize_uninitialized(0);
        m_JobReleases.resize_uninitialized(0);
        m_SideData.Rewind();
        return;
    }
    m_Nodes = dynamic_array<RenderNode>(m_Label);
    m_JobReleases = dynamic_array<NodeRelease>(m_Label);
    m_JobReleaseRanges = dynamic_array<JobReleaseRange>(m_Label);
    m_SideData.FreeBlocks();
}

RenderNodeQueue::NodeRelease RenderNodeQueue::NoteRelease(const RenderNode& node, int nodeOffset)
{
    NodeRelease release;
    release.cleanupCallback = node.cleanupCallback;
    release.customProperties = node.customProperties;
    release.materials = node.materials;
    release.materialCount = node.materialCount;
    release.nodeOffset = static_cast<uint32_t>(nodeOffset);
    release.sheetArray = node.customPropertiesWord & 1u;
    return release;
}

void RenderNodeQueue::Release(int index, const NodeRelease& release)
{
    if (release.cleanupCallback != nullptr)
        release.cleanupCallback(*this, index);
    if (release.sheetArray != 0)
    {
        auto* entries = static_cast<RenderNodeSheetEntry*>(release.customProperties);
        for (int m = 0; m < release.materialCount; ++m)
            ReleaseSheet(entries[m].sheet);
    }
    else
        ReleaseSheet(static_cast<ShaderPropertySheet*>(release.customProperties));
    for (int m = 0; release.materials != nullptr && m < release.materialCount; ++m)
        if (release.materials[m].sharedMaterialData != nullptr)
            release.materials[m].sharedMaterialData->Release();
}

void RenderNodeQueue::ReleaseNode(int index)
{
    Release(index, NoteRelease(m_Nodes[index], 0));
    m_Nodes[index].customProperties = nullptr;
    m_Nodes[index].materials = nullptr;
}

void RenderNodeQueue::SyncFences()
{
    if (!m_Fences.empty())
        ::SyncFences(m_Fences.data(), static_cast<int>(m_Fences.size()));
    m_Fences.clear();
}

void ApplyObjectToWorldMatrix(GfxDevice& device, const Matrix4x4f& matrix, uint32_t transformType)
{
    device.SetWorldMatrixAndType(matrix, static_cast<int>(transformType));
}

void RegisterRenderNodeTypeFunctions(uint32_t type, RenderNodeMainThreadAdd mainThreadAdd, RenderNodeJobAdd jobAdd)
{
    if (type >= 16)
        return;
    s_TypeFunctions[type].mainThreadAdd = mainThreadAdd;
    s_TypeFunctions[type].jobAdd = jobAdd;
}

// One call of the preparation loop: its entries of the five parts taken as one sequence, the nodes it wrote from
// its first entry's slot on and the entries it deferred.
struct RenderNodeRangeBlock
{
    int start = 0;
    int count = 0;
    int written = 0;
    int releaseCount = 0; // release entries noted from the queue's entry `start` on
    dynamic_array<const RendererSceneNode*> mainThreadList{kMemTempJobAlloc};
};

// The side data of the loop: a call takes a free allocator for its run and gives it back at its end, so there is
// one allocator for each call that can run at once (one per thread of the loop), not one per call.
struct RenderNodeSideSlot
{
    std::optional<RenderNodeSideAllocator> allocator; // made with the queue's label
    std::atomic<bool> taken{false};
};

struct PrepareRenderNodesContext
{
    RenderNodeQueue* queue = nullptr;
    RenderNodeVisibleParts parts;
    int reserved = 0;
    bool lightProbeCells = false;
    // One per call, in the order the calls started until the loop ends, sorted by start after it.
    std::unique_ptr<RenderNodeRangeBlock[]> ranges;
    std::atomic<int> rangeCount{0};
    std::unique_ptr<RenderNodeSideSlot[]> sideSlots;
    int sideSlotCount = 0;

    // Entry `index` of the five parts taken in order.
    const RendererSceneNode* Entry(int index) const
    {
        for (int p = 0; p < RenderNodeVisibleParts::kPartCount; ++p)
        {
            if (index < parts.counts[p])
                return &parts.nodes[p][parts.indices[p][index]];
            index -= parts.counts[p];
        }
        return nullptr;
    }

    RenderNodeSideSlot& TakeSideSlot()
    {
        // Never more calls at once than slots: one of them is free.
        for (int s = 0;; s = (s + 1) % sideSlotCount)
        {
            bool expected = false;
            if (!sideSlots[s].taken.load(std::memory_order_relaxed) &&
                sideSlots[s].taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
                return sideSlots[s];
        }
    }

    static void RunItems(void* userData, int64_t begin, int64_t end)
    {
        auto* context = static_cast<PrepareRenderNodesContext*>(userData);
        RenderNodeRangeBlock& range = context->ranges[context->rangeCount.fetch_add(1, std::memory_order_relaxed)];
        range.start = static_cast<int>(begin);
        range.count = static_cast<int>(end - begin);
        RenderNodeSideSlot& side = context->TakeSideSlot();
        RenderNodeJobOutput output{context->queue,  range.start,      &range.mainThreadList,
                                   &context->parts, &*side.allocator, context->lightProbeCells};
        const RendererSceneNode* run[kMinimumEntriesPerJob];
        int runCount = 0;
        uint32_t runType = 0;
        RenderNode* nodes = context->queue->GetNodes().data();
        // A call writes at most one node per entry, so its release entries fit in its share of the array.
        RenderNodeQueue::NodeRelease* releases = context->queue->m_JobReleases.data() + range.start;
        auto flush = [&]()
        {
            if (runCount == 0)
                return;
            const int first = output.writeIndex;
            JobAddOf(runType)(output, run, runCount);
            runCount = 0;
            // The run's nodes are still in this thread's cache: note what Reset has to release of them.
            for (int n = first; n < output.writeIndex; ++n)
                if (HoldsSomethingToRelease(nodes[n]))
                    releases[range.releaseCount++] = RenderNodeQueue::NoteRelease(nodes[n], n - range.start);
        };
        for (int i = 0; i < range.count; ++i)
        {
            // The renderer's type decides the run; its word is fetched ahead like the main thread's renderers.
            if (i + static_cast<int>(kMainThreadPrefetchDistance) < range.count)
                if (const RendererSceneNode* ahead =
                        context->Entry(range.start + i + static_cast<int>(kMainThreadPrefetchDistance));
                    ahead != nullptr && ahead->renderer != nullptr)
                    __builtin_prefetch(&ahead->renderer->GetRenderData().rendererFlags);
            const RendererSceneNode* node = context->Entry(range.start + i);
            if (node == nullptr || node->renderer == nullptr)
                continue;
            const uint32_t type = node->renderer->GetRendererType();
            if (runCount > 0 && (type != runType || runCount == kMinimumEntriesPerJob))
                flush();
            runType = type;
            run[runCount++] = node;
        }
        flush();
        output.lastMaterial.CountReferences();
        range.written = output.writeIndex - range.start;
        side.taken.store(false, std::memory_order_release);
    }

    // The calls wrote at their own start indices: put them in entry order and move their nodes down into one
    // sequence.
    void Combine()
    {
        const int rangeTotal = rangeCount.load(std::memory_order_relaxed);
        std::sort(ranges.get(), ranges.get() + rangeTotal,
                  [](const RenderNodeRangeBlock& a, const RenderNodeRangeBlock& b) { return a.start < b.start; });
        RenderNode* nodes = queue->GetNodes().data();
        int target = 0;
        for (int r = 0; r < rangeTotal; ++r)
        {
            const RenderNodeRangeBlock& range = ranges[r];
            if (target != range.start && range.written > 0)
                std::memmove(static_cast<void*>(nodes + target), nodes + range.start, sizeof(RenderNode) * range.written);
            target += range.written;
        }
        queue->m_WrittenCount = target;
    }
};

PrepareRenderNodesContext* PrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeVisibleParts& parts)
{
    int64_t visible = 0;
    for (int p = 0; p < RenderNodeVisibleParts::kPartCount; ++p)
        visible += std::max(parts.counts[p], 0);
    if (visible == 0)
        return nullptr;

    // The calls write from node 0 on: nodes still in the queue would be overwritten with their references held.
    KORVA_ASSERT(queue.GetNodeCount() == 0, "render nodes are prepared into an empty queue (Reset it first)");
    // Without room for a node and a release entry per visible renderer (the memory manager has reported it) nothing
    // is prepared: the calls would write past the arrays' ends.
    if (visible > INT_MAX || !queue.GetNodes().reserve(static_cast<size_t>(visible)) ||
        !queue.m_JobReleases.reserve(static_cast<size_t>(visible)))
    {
        KORVA_ERROR("Out of memory for %lld render nodes: the visible renderers are not drawn", static_cast<long long>(visible));
        return nullptr;
    }
    const int total = static_cast<int>(visible);
    auto* context = KORVA_NEW(PrepareRenderNodesContext, kMemTempJobAlloc)();
    context->queue = &queue;
    context->parts = parts;
    context->reserved = total;
    const LightProbes* probes = GetActiveLightProbes();
    context->lightProbeCells =
        probes != nullptr && probes->GetData().GetNumProbes() > 0 && probes->GetData().GetNumTetrahedra() > 0;
    // Every slot a call reaches is written whole (InitCommonPart clears it first); slots left over are cut off in
    // FinishPrepareRenderNodes, so no constructor runs over the nodes here.
    queue.GetNodes().resize_for_overwrite(total);
    queue.m_JobReleases.resize_for_overwrite(total);

    context->ranges =
        std::make_unique<RenderNodeRangeBlock[]>(static_cast<size_t>(GetParallelForMaxCalls(total, kMinimumEntriesPerJob)));
    // The caller and every worker may run a call at once.
    context->sideSlotCount = (IsJobQueueCreated() ? GetJobQueueWorkerCount() : 0) + 1;
    context->sideSlots = std::make_unique<RenderNodeSideSlot[]>(static_cast<size_t>(context->sideSlotCount));
    for (int s = 0; s < context->sideSlotCount; ++s)
        context->sideSlots[s].allocator.emplace(queue.m_Label);
    // The blocks the queue kept from earlier frames, dealt out in turn: the calls write without allocating.
    int dealTo = 0;
    while (queue.m_SideData.MoveSpareBlock(*context->sideSlots[dealTo].allocator))
        dealTo = (dealTo + 1) % context->sideSlotCount;
    RunParallelFor(&PrepareRenderNodesContext::RunItems, context, total, kMinimumEntriesPerJob);
    context->Combine();
    return context;
}

bool FinishPrepareRenderNodes(PrepareRenderNodesContext* context)
{
    if (context == nullptr)
        return false;
    RenderNodeQueue& queue = *context->queue;
    // The nodes written by the calls point into the loop's side data, which the queue owns from now on.
    for (int s = 0; s < context->sideSlotCount; ++s)
        queue.m_SideData.TakeBlocks(*context->sideSlots[s].allocator);
    // The calls' release entries stay where they were written; their nodes moved down in the compaction.
    const int rangeCount = context->rangeCount.load(std::memory_order_relaxed);
    queue.m_JobReleaseRanges.resize_uninitialized(rangeCount);
    int target = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        const RenderNodeRangeBlock& range = context->ranges[r];
        queue.m_JobReleaseRanges[r] = {range.start, range.releaseCount, target};
        target += range.written;
    }
    queue.m_JobWrittenCount = queue.m_WrittenCount;
    int written = queue.m_WrittenCount;
    for (int r = 0; r < rangeCount; ++r)
    {
        const dynamic_array<const RendererSceneNode*>& list = context->ranges[r].mainThreadList;
        const size_t listSize = list.size();
        for (size_t i = 0; i < listSize; ++i)
        {
            const RendererSceneNode* entry = list[i];
            if (i + kMainThreadPrefetchDistance < listSize)
                PrefetchRenderer(list[i + kMainThreadPrefetchDistance]->renderer);
            // Main-thread additions may write past the reserved count when a renderer kind writes several nodes.
            if (written >= queue.GetNodeCount())
            {
                queue.GetNodes().resize_uninitialized(written + 1);
                if (written >= queue.GetNodeCount())
                {
                    KORVA_ERROR("Out of memory for render node %d: its renderer is not drawn", written);
                    continue;
                }
            }
            RenderNodeParameters parameters;
            parameters.nodeIndex = written;
            const RenderNodeVisibleParts& parts = context->parts;
            parameters.lodFade = GetNodeLODFade(parts.lodMasks, parts.lodFades, parts.lodGroupCount, *entry);
            written = MainThreadAddOf(entry->renderer->GetRendererType())(queue, *entry->renderer, parameters);
        }
    }
    queue.GetNodes().resize_uninitialized(written);
    queue.m_WrittenCount = written;
    const bool differs = written != context->reserved;
    KORVA_DELETE(context, kMemTempJobAlloc);
    return differs;
}

bool PrepareSceneRenderNodes(RenderNodeQueue& queue, const RenderNodeVisibleParts& parts)
{
    return FinishPrepareRenderNodes(PrepareRenderNodes(queue, parts));
}

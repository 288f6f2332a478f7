// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <atomic>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Collects which transforms changed and hands them to the systems that ask, with one bit of a
// 64-bit mask per system. Interest masks on the nodes say which systems want to hear of them;
// marked storages wait in a queue, each at most once, and remember their own position in it. A
// pass splits the queue into runs for jobs, clears the requested bits node by node and gives the
// nodes to a callback in batches. Marks of systems not asked for stay on the nodes.
static_assert(sizeof(TransformChangeDispatch) == 2720);

namespace
{
TransformChangeDispatch* s_TransformChangeDispatch = nullptr;

// A pass gives each job at least this many hierarchies: visiting one costs far less than waking a worker for it,
// so small queues (a ragdoll, a level of a few dozen objects) are one job, run on the calling thread.
constexpr int kChangeDispatchHierarchiesPerJob = 64;

void CreateTransformChangeDispatch(void*)
{
    s_TransformChangeDispatch = KORVA_NEW(TransformChangeDispatch, kMemDefault)();
}

void DestroyTransformChangeDispatch(void*)
{
    KORVA_DELETE(s_TransformChangeDispatch, kMemDefault);
    s_TransformChangeDispatch = nullptr;
}

// Created before any class initialisation registers a system.
RuntimeInitCleanupRegistration s_TransformChangeDispatchInit(&CreateTransformChangeDispatch, &DestroyTransformChangeDispatch, -2);

struct AppendState
{
    std::atomic<uint32_t> count{0};
    TransformAccess* accesses;
    uint64_t* masks; // null when the masks are not wanted
};

void AppendChanged(void* userData, int32_t, const TransformAccess* accesses, const uint64_t* changedMasks, uint32_t count)
{
    AppendState& state = *static_cast<AppendState*>(userData);
    // Reserves a slice of the output, so jobs can append at the same time: with the count at 10, a
    // batch of 4 fills 10 to 13 and the next starts at 14. Relaxed order is enough, because slices
    // never overlap and the total is read after the jobs were waited for. The arrays must already
    // be large enough.
    const uint32_t at = state.count.fetch_add(count, std::memory_order_relaxed);
    std::memcpy(state.accesses + at, accesses, count * sizeof(TransformAccess));
    if (state.masks != nullptr)
        std::memcpy(state.masks + at, changedMasks, count * sizeof(uint64_t));
}

void CountBatches(void* userData, int32_t, const TransformAccess*, const uint64_t*, uint32_t)
{
    // Counts batches, not nodes; a batch is never empty, so a non-zero count means something
    // changed.
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}
} // namespace

TransformChangeDispatch& GetTransformChangeDispatch()
{
    KORVA_ASSERT(s_TransformChangeDispatch != nullptr, "the transform change dispatch does not exist");
    return *s_TransformChangeDispatch;
}

// A run of the queue that one job owns during a pass; survivors are moved to the start of the run.
struct TransformChangeDispatch::PassData
{
    struct Range
    {
        uint32_t start;
        uint32_t count;
        uint32_t survivors;
    };

    uint64_t systems;
    TransformHierarchy** queue;
    Range* ranges;
    uint32_t jobCount;
    void* userData;
    BatchCallback callback;
    uint64_t unqueuedSystems;
};

struct TransformChangeDispatch::JobContext
{
    PassData* pass;
    int32_t jobIndex;
};

TransformChangeDispatch::TransformChangeDispatch() : m_Queue(kMemDefault), m_TypeSystems(kMemHashMap) {}

TransformChangeDispatch::~TransformChangeDispatch() = default;

// Gives the lowest free bit: with handles 0, 1 and 3 taken the new system gets 2, so handles are
// reused after UnregisterSystem. Returns -1 when all 64 bits are taken; that check also guarantees
// that the search below ends.
int32_t TransformChangeDispatch::RegisterSystem(const char* name, uint32_t kinds)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (m_RegisteredSystems == ~uint64_t(0))
    {
        KORVA_ERROR("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
        return -1;
    }
    int32_t handle = 0;
    while ((m_RegisteredSystems >> handle & 1) != 0)
        ++handle;
    const uint64_t bit = uint64_t(1) << handle;
    m_SystemNames[handle] = name;
    m_RegisteredSystems |= bit;
    for (int kind = 0; kind < kTransformChangeKindCount; ++kind)
        if ((kinds >> kind & 1) != 0)
            m_KindSystems[kind] |= bit;
    return handle;
}

// Inheritance is resolved here, once: each type found gets the bit in its own map entry, so later
// lookups need just the exact type. Existing nodes do not gain the bit until AddComponentInterest
// or RecomputeInterest runs for them.
int32_t TransformChangeDispatch::RegisterSystemForType(const char* name, const Type* type, uint32_t kinds)
{
    const int32_t handle = RegisterSystem(name, kinds);
    if (handle == -1)
        return -1;
    const uint64_t bit = uint64_t(1) << handle;
    m_TypeBoundSystems |= bit;
    dynamic_array<const Type*> types(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(type, types, true);
    for (const Type* derived : types)
        m_TypeSystems[static_cast<int32_t>(derived->runtimeTypeIndex)] |= bit;
    return handle;
}

void TransformChangeDispatch::UnregisterSystem(int32_t& handle)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (handle == -1)
        return;
    const uint64_t bit = uint64_t(1) << handle;
    m_SystemNames[handle].clear();
    m_RegisteredSystems &= ~bit;
    m_PendingSystems &= ~bit;
    // A later system that receives this handle must not inherit its queueing exemption.
    m_UnqueuedSystems &= ~bit;
    if ((m_TypeBoundSystems & bit) != 0)
    {
        for (auto& entry : m_TypeSystems)
            entry.second &= ~bit;
        m_TypeBoundSystems &= ~bit;
    }
    for (uint64_t& systems : m_KindSystems)
        systems &= ~bit;
    handle = -1;
}

uint64_t TransformChangeDispatch::GetSystemsInterestedIn(uint32_t kinds) const
{
    uint64_t systems = 0;
    for (int kind = 0; kind < kTransformChangeKindCount; ++kind)
        if ((kinds >> kind & 1) != 0)
            systems |= m_KindSystems[kind];
    return systems;
}

uint64_t TransformChangeDispatch::GetSystemsForType(const Type* type) const
{
    auto found = m_TypeSystems.find(static_cast<int32_t>(type->runtimeTypeIndex));
    return found != m_TypeSystems.end() ? found->second : 0;
}

const char* TransformChangeDispatch::GetSystemName(int32_t system) const
{
    if (system < 0 || system >= kMaxSystems)
        return "";
    return m_SystemNames[system].c_str();
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy* hierarchy)
{
    // Done before the early returns: a storage that is already queued may have gained marks for
    // further systems, and a pass whose systems are all missing from this mask returns at once.
    m_PendingSystems |= hierarchy->changedSystemsUnion;
    // -1 means not queued, 0 and up is the position in the queue, and -2 marks a storage that a
    // running pass keeps.
    if (hierarchy->dispatchQueueSlot != -1)
        return;
    if ((hierarchy->changedSystemsUnion & ~m_UnqueuedSystems) == 0)
        return;
    hierarchy->dispatchQueueSlot = static_cast<int32_t>(m_Queue.size());
    m_Queue.push_back(hierarchy);
}

// Fills the gap with the last entry, so removal takes constant time but changes the order: [A, B,
// C, D] without B becomes [A, D, C], and D gets slot 1.
void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy* hierarchy)
{
    const int32_t slot = hierarchy->dispatchQueueSlot;
    KORVA_ASSERT(slot >= 0 && static_cast<size_t>(slot) < m_Queue.size() && m_Queue[static_cast<size_t>(slot)] == hierarchy,
                 "the transform storage is not in the dispatch queue");
    TransformHierarchy* last = m_Queue.back();
    m_Queue[static_cast<size_t>(slot)] = last;
    last->dispatchQueueSlot = slot;
    m_Queue.pop_back();
    // Must come after the write to `last`: when the storage is itself the last entry, that write
    // has just put its old position back.
    hierarchy->dispatchQueueSlot = -1;
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy* hierarchy, uint32_t node, int32_t system, bool interested)
{
    // The storage holds its own copy of the kind masks; refreshing it here takes in systems
    // registered since the copy was made.
    hierarchy->localSelfSystems = GetSystemsInterestedIn(kTransformChangeLocalSelf);
    hierarchy->positionSystems = GetSystemsInterestedIn(kTransformChangePosition);
    hierarchy->rotationSystems = GetSystemsInterestedIn(kTransformChangeRotation);
    hierarchy->scaleSystems = GetSystemsInterestedIn(kTransformChangeScale);
    const uint64_t bit = uint64_t(1) << system;
    if (interested)
    {
        hierarchy->interestedSystems[node] |= bit;
        hierarchy->interestedSystemsUnion |= bit;
    }
    else
    {
        // The mark goes with the interest, so a change recorded earlier is no longer delivered.
        // The storage's unions keep the bit, since other nodes may still need it.
        hierarchy->changedSystems[node] &= ~bit;
        hierarchy->interestedSystems[node] &= ~bit;
    }
}

void TransformChangeDispatch::AddComponentInterest(TransformHierarchy* hierarchy, uint32_t node, const Type* componentType)
{
    auto found = m_TypeSystems.find(static_cast<int32_t>(componentType->runtimeTypeIndex));
    if (found == m_TypeSystems.end())
        return;
    hierarchy->interestedSystems[node] |= found->second;
    hierarchy->interestedSystemsUnion |= found->second;
}

void TransformChangeDispatch::RemoveComponentInterest(TransformHierarchy* hierarchy, uint32_t node, const Type* componentType)
{
    // The component's bits cannot simply be cleared, because another component on the same game
    // object may need the same system.
    if (m_TypeSystems.contains(static_cast<int32_t>(componentType->runtimeTypeIndex)))
        RecomputeInterest(hierarchy, node);
}

// Keeps the bits that are not type-bound and rebuilds the others from the transform and its
// components. With systems 1 and 2 type-bound and only 1 still needed, interest 0b100110 becomes
// 0b100000 | 0b10 = 0b100010. A component still in the game object's list counts, so its bits go
// only after it has left.
void TransformChangeDispatch::RecomputeInterest(TransformHierarchy* hierarchy, uint32_t node)
{
    const Transform* transform = hierarchy->nodeTransform[node];
    uint64_t interest = (hierarchy->interestedSystems[node] & ~m_TypeBoundSystems) | GetSystemsForType(transform->GetType());
    if (const GameObject* gameObject = transform->GetGameObjectPtr())
    {
        const RuntimeTypeArray& types = GetRuntimeTypeArray();
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            const RuntimeTypeIndex typeIndex = gameObject->GetComponentTypeIndexAtIndex(i);
            if (typeIndex >= types.count || types.types[typeIndex]->IsDerivedFrom(TypeOf<Transform>()))
                continue;
            interest |= GetSystemsForType(types.types[typeIndex]);
        }
    }
    hierarchy->interestedSystems[node] = interest;
    hierarchy->changedSystems[node] &= interest;
    hierarchy->interestedSystemsUnion |= interest;
}

// An upper bound, not the exact number: a storage with a matching mark counts with its whole tree,
// so two storages of 100 and 30 nodes with one changed node each give 130.
uint64_t TransformChangeDispatch::CountChangedNodes(uint64_t systems)
{
    if ((systems & m_PendingSystems) == 0 || m_Queue.empty())
        return 0;
    uint64_t count = 0;
    for (TransformHierarchy* hierarchy : m_Queue)
    {
        if ((hierarchy->interestedSystemsUnion & systems) == 0)
            continue;
        // Jobs may still be marking nodes; without the wait the union could be read too early and
        // the bound come out too small.
        SyncFence(hierarchy->fence);
        if ((hierarchy->changedSystemsUnion & systems) != 0)
            count += hierarchy->subtreeSize[0];
    }
    return count;
}

void TransformChangeDispatch::ProcessRangeJob(void* userData)
{
    const JobContext& context = *static_cast<JobContext*>(userData);
    const PassData& pass = *context.pass;
    PassData::Range& range = pass.ranges[context.jobIndex];
    const uint64_t systems = pass.systems;

    TransformAccess accesses[kBatchSize];
    uint64_t masks[kBatchSize];
    uint32_t batchCount = 0;
    uint32_t survivors = 0;
    for (uint32_t i = 0; i < range.count; ++i)
    {
        TransformHierarchy* hierarchy = pass.queue[range.start + i];
        uint64_t remaining = hierarchy->changedSystemsUnion & ~pass.unqueuedSystems;
        if ((remaining & systems) != 0)
        {
            for (int32_t node = 0; node != -1; node = hierarchy->nextNode[node])
            {
                const uint64_t consumed = hierarchy->changedSystems[node] & systems;
                if (consumed == 0)
                    continue;
                // Only the requested bits are cleared: a node marked 0b0110 in a pass for 0b0011
                // reports 0b0010 and keeps 0b0100.
                hierarchy->changedSystems[node] &= ~consumed;
                accesses[batchCount] = TransformAccess{hierarchy, static_cast<uint32_t>(node)};
                masks[batchCount] = consumed;
                if (++batchCount == kBatchSize)
                {
                    pass.callback(pass.userData, context.jobIndex, accesses, masks, batchCount);
                    batchCount = 0;
                }
            }
            remaining &= ~systems;
            hierarchy->changedSystemsUnion = remaining;
        }
        if (remaining != 0)
        {
            // The final slot is not known until the runs of all jobs are joined; -2 still differs
            // from -1, so QueueHierarchy would not add the storage a second time.
            hierarchy->dispatchQueueSlot = -2;
            // `survivors` never passes `i`, so no entry is overwritten before it was read. In a
            // run starting at 64 with A, B and C, where B is done, A and C end up at 64 and 65.
            pass.queue[range.start + survivors++] = hierarchy;
        }
        else
            hierarchy->dispatchQueueSlot = -1;
    }
    // Without this call the nodes after the last full batch would lose their marks without being
    // reported.
    if (batchCount != 0)
        pass.callback(pass.userData, context.jobIndex, accesses, masks, batchCount);
    range.survivors = survivors;
}

// All callbacks have run when this returns. With several jobs the callback can run on several
// threads at once; the job index tells the runs apart. It must not queue or remove storages,
// because the pass works on the queue's memory directly.
void TransformChangeDispatch::ProcessChanges(uint64_t systems, BatchCallback callback, void* userData)
{
    KORVA_ASSERT_MAIN_THREAD();
    if ((systems & m_PendingSystems) == 0 || m_Queue.empty())
        return;

    // At least one storage per job; each job owns its run of the queue for the whole pass.
    dynamic_array<JobRange> jobRanges(kMemTempJobAlloc);
    const int queueSize = static_cast<int>(m_Queue.size());
    jobRanges.resize_uninitialized(static_cast<size_t>(ComputeJobCount(queueSize, kChangeDispatchHierarchiesPerJob)));
    const uint32_t jobCount =
        static_cast<uint32_t>(BuildJobRanges(jobRanges.data(), queueSize, kChangeDispatchHierarchiesPerJob));

    dynamic_array<PassData::Range> ranges(kMemTempJobAlloc);
    dynamic_array<JobContext> contexts(kMemTempJobAlloc);
    dynamic_array<JobFence> jobFences(kMemTempJobAlloc);
    dynamic_array<JobFence> storageFences(kMemTempJobAlloc);
    ranges.resize_uninitialized(jobCount);
    contexts.resize_uninitialized(jobCount);
    jobFences.resize_initialized(jobCount, JobFence());
    PassData pass = {systems, m_Queue.data(), ranges.data(), jobCount, userData, callback, m_UnqueuedSystems};

    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNoJobLimit);
    for (uint32_t job = 0; job < jobCount; ++job)
    {
        const uint32_t start = static_cast<uint32_t>(jobRanges[job].m_Start);
        ranges[job] = PassData::Range{start, static_cast<uint32_t>(jobRanges[job].m_Count), 0};
        contexts[job] = JobContext{&pass, static_cast<int32_t>(job)};

        // The job must not run beside other work on its storages: it depends on their fences.
        storageFences.clear();
        for (uint32_t i = start; i < start + ranges[job].count; ++i)
        {
            JobFence& fence = m_Queue[i]->fence;
            if (fence.HasGroup() && (storageFences.empty() || !(storageFences.back() == fence)))
                storageFences.push_back(fence);
            // The fence can go because this pass now waits for its work, and the pass itself is
            // over before the function returns.
            fence.Clear();
        }
        if (jobCount == 1)
        {
            // The whole queue in one run: here, once the work on its storages is done.
            for (JobFence& fence : storageFences)
                SyncFence(fence);
            ProcessRangeJob(&contexts[job]);
            continue;
        }
        JobFence dependency;
        dispatcher.ScheduleDependencies(&dependency, storageFences.data(), static_cast<int>(storageFences.size()));
        dispatcher.ScheduleJobDepends(&jobFences[job], &ProcessRangeJob, &contexts[job], dependency);
    }
    dispatcher.KickJobs();
    m_PendingSystems &= ~systems;
    // The jobs use `pass`, `ranges` and `contexts`, which are locals of this function, so neither
    // the code below nor the return may come before this wait.
    for (JobFence& fence : jobFences)
        SyncFence(fence);

    // Close the gaps that leaving storages left: survivors keep their order and get their new slots.
    uint32_t write = 0;
    for (const PassData::Range& range : ranges)
    {
        for (uint32_t i = 0; i < range.survivors; ++i)
        {
            TransformHierarchy* hierarchy = m_Queue[range.start + i];
            hierarchy->dispatchQueueSlot = static_cast<int32_t>(write);
            // Runs are taken in order and `write` never passes the read position, so this works in
            // place: 2 survivors at 0 and 1 and 3 more at 64 to 66 end up at 0 to 4.
            m_Queue[write++] = hierarchy;
        }
    }
    m_Queue.resize_uninitialized(write);
}

// `system` must be a real handle, as the -1 of a failed registration cannot be a shift count. The
// array is first sized to the upper bound, because the jobs write into its raw memory and cannot
// grow it, and then cut to the number appended. With several jobs the order of the nodes is not
// fixed.
int32_t TransformChangeDispatch::GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out)
{
    const uint64_t mask = uint64_t(1) << system;
    const uint64_t bound = CountChangedNodes(mask);
    out.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    AppendState state;
    state.accesses = out.data();
    state.masks = nullptr;
    ProcessChanges(mask, &AppendChanged, &state);
    const uint32_t count = state.count.load(std::memory_order_relaxed);
    out.resize_uninitialized(count);
    return static_cast<int32_t>(count);
}

// Element i of `masksOut` holds the requested systems for which node i of `out` was marked; a node
// marked for several systems appears once, with all their bits.
int32_t TransformChangeDispatch::GetAndClearChangedTransformsWithMasks(uint64_t systems, dynamic_array<TransformAccess>& out,
                                                                       dynamic_array<uint64_t>& masksOut)
{
    const uint64_t bound = CountChangedNodes(systems);
    out.resize_uninitialized(bound);
    masksOut.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    AppendState state;
    state.accesses = out.data();
    state.masks = masksOut.data();
    ProcessChanges(systems, &AppendChanged, &state);
    const uint32_t count = state.count.load(std::memory_order_relaxed);
    out.resize_uninitialized(count);
    masksOut.resize_uninitialized(count);
    return static_cast<int32_t>(count);
}

bool TransformChangeDispatch::ClearChangesAndReportAny(uint64_t systems)
{
    std::atomic<uint32_t> batches{0};
    ProcessChanges(systems, &CountBatches, &batches);
    return batches.load(std::memory_order_relaxed) != 0;
}

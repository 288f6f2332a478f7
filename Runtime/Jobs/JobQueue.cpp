// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <pthread.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr int kMaxWorkerCount = 128;
constexpr int kWorkerSpinCount = 10;
// Pauses a thread that may sleep spends waiting for a running group before it sleeps.
constexpr int kWaitSpinCount = 2000;
// How long an idle worker looks for work before it sleeps, and the pauses between its reads of the clock. It only
// pauses, never yields: a yield is a system call, and on a machine with more threads than processors it hands the
// processor to another thread for a whole time slice, which made the spin a tenth of an idle game's processor time.
constexpr std::chrono::microseconds kIdleSpinTime{5};
constexpr unsigned kIdleSpinClockInterval = 16;
// Idle workers that spin at a time; the others sleep at once. Every spinning worker polls the queue's containers
// and races for each group that arrives, so more of them only move the containers' cache lines between processors:
// with two, a single job scheduled and synced cost about twice as much as with one. None would cost a wake-up (a
// system call) for nearly every group.
constexpr int kMaxSpinningWorkers = 1;
// How long a spinning worker leaves a group it sees arrive in the group queue to the thread that scheduled it. A
// thread that schedules a job and waits for it at once (the usual pattern) starts the group itself and takes its
// node out of the queue within a few hundred nanoseconds; a worker that raced it for the group only moved the
// group's and the queue's cache lines between processors, and ran the job where the waiting thread had to wait for
// it. A group still there after this long is taken.
constexpr std::chrono::nanoseconds kQueuedGroupSettleTime{1000};

// Groups and records are never freed before the pools are destroyed: a thread may still read the link of a node
// that another thread has just popped, and the tagged compare-and-swap only makes that read harmless while the
// memory stays allocated.
AtomicStack* s_GroupPool = nullptr;
AtomicStack* s_JobPool = nullptr;
// Counts the pools' creations: a thread's free lists belong to the pools of one creation.
std::atomic<uint32_t> s_PoolGeneration{0};

// The jobs of a dependencies group only wait for their fence.
void DependencySlotJob(void*, unsigned) {}

void FreeDependencies(JobGroup* group)
{
    if (group->m_Dependencies != nullptr)
        KORVA_FREE(kMemTempJobAlloc, group->m_Dependencies);
    group->m_Dependencies = nullptr;
    group->m_DependencyCount = 0;
}

void DeleteGroupNode(AtomicNode* node)
{
    AtomicQueueNode* groupNode = static_cast<AtomicQueueNode*>(node);
    JobGroup* group = JobGroup::FromNode(groupNode);
    FreeDependencies(group);
    KORVA_DELETE(group, kMemThread);
    KORVA_FREE(kMemThread, groupNode);
}

void DeleteJobNode(AtomicNode* node)
{
    KORVA_DELETE(static_cast<JobInfo*>(node), kMemThread);
}

// Numbers the threads that take groups and records, from 1: a group or record keeps the number of the thread that
// took it from the pools.
std::atomic<uint32_t> s_NextTakerId{1};
thread_local uint32_t t_TakerId = 0;

uint32_t CurrentTakerId()
{
    if (t_TakerId == 0)
        t_TakerId = s_NextTakerId.fetch_add(1, std::memory_order_relaxed);
    return t_TakerId;
}

// A thread's own free lists of group nodes and job records, in front of the shared pools: a thread that schedules
// and completes its own work (a job run inline in its sync, above all) takes back what it gave without touching the
// shared pools' cache lines. What another thread took goes back to the shared pool, where its taker finds it again,
// in chains of kReturnBatch (one push each): a worker that completes the main thread's groups would otherwise keep
// them in its own list while the main thread allocated new ones, and every worker's list would fill before any came
// back. Full lists pass half of their entries on to the shared pool. The lists go back to the pools when the thread ends; lists
// of an earlier creation of the pools are deleted (nothing else refers to them).
struct JobRecordFreeLists
{
    static constexpr int kCapacity = 32;
    static constexpr int kReturnBatch = 8;

    struct List
    {
        AtomicNode* nodes[kCapacity];
        int count = 0;
        // Entries other threads took, linked through their nodes, on their way back to the shared pool.
        AtomicNode* returnFirst = nullptr;
        AtomicNode* returnLast = nullptr;
        int returnCount = 0;
    };

    List groups;
    List jobs;
    uint32_t generation = 0;

    ~JobRecordFreeLists() { Release(); }

    // Makes the lists those of the pools' current creation.
    void Adopt()
    {
        const uint32_t current = s_PoolGeneration.load(std::memory_order_relaxed);
        if (generation == current)
            return;
        Discard(groups, &DeleteGroupNode);
        Discard(jobs, &DeleteJobNode);
        generation = current;
    }

    // Into the shared pools while they exist (of this creation), else deleted.
    void Release()
    {
        const bool poolsLive = s_GroupPool != nullptr && generation == s_PoolGeneration.load(std::memory_order_relaxed);
        if (!poolsLive)
        {
            Discard(groups, &DeleteGroupNode);
            Discard(jobs, &DeleteJobNode);
            return;
        }
        while (groups.count != 0)
            s_GroupPool->Push(groups.nodes[--groups.count]);
        while (jobs.count != 0)
            s_JobPool->Push(jobs.nodes[--jobs.count]);
        ReturnAll(groups, s_GroupPool);
        ReturnAll(jobs, s_JobPool);
    }

    static void Discard(List& list, void (*deleteNode)(AtomicNode*))
    {
        while (list.count != 0)
            deleteNode(list.nodes[--list.count]);
        while (AtomicNode* node = TakeReturned(list))
            deleteNode(node);
    }

    static AtomicNode* TakeReturned(List& list)
    {
        AtomicNode* node = list.returnFirst;
        if (node == nullptr)
            return nullptr;
        list.returnFirst = node->Next();
        if (--list.returnCount == 0)
            list.returnLast = nullptr;
        return node;
    }

    static void ReturnAll(List& list, AtomicStack* pool)
    {
        if (list.returnFirst != nullptr)
            pool->PushAll(list.returnFirst, list.returnLast);
        list.returnFirst = list.returnLast = nullptr;
        list.returnCount = 0;
    }

    static AtomicNode* Take(List& list, AtomicStack* pool)
    {
        if (list.count != 0)
            return list.nodes[--list.count];
        if (AtomicNode* node = TakeReturned(list))
            return node;
        return pool->Pop();
    }

    static void Give(List& list, AtomicStack* pool, AtomicNode* node, uint32_t takerId)
    {
        if (takerId != CurrentTakerId())
        {
            node->SetNext(list.returnFirst);
            list.returnFirst = node;
            if (list.returnLast == nullptr)
                list.returnLast = node;
            if (++list.returnCount == kReturnBatch)
                ReturnAll(list, pool);
            return;
        }
        if (list.count == kCapacity)
        {
            while (list.count > kCapacity / 2)
                pool->Push(list.nodes[--list.count]);
        }
        list.nodes[list.count++] = node;
    }
};

thread_local JobRecordFreeLists t_FreeLists;

JobRecordFreeLists& CurrentFreeLists()
{
    JobRecordFreeLists& lists = t_FreeLists;
    lists.Adopt();
    return lists;
}

JobInfo* AllocateJobInfo()
{
    AtomicNode* node = JobRecordFreeLists::Take(CurrentFreeLists().jobs, s_JobPool);
    JobInfo* record = node != nullptr ? static_cast<JobInfo*>(node) : KORVA_NEW(JobInfo, kMemThread)();
    record->m_TakerId = CurrentTakerId();
    return record;
}

void FreeJobInfo(JobInfo* record)
{
    JobRecordFreeLists::Give(CurrentFreeLists().jobs, s_JobPool, record, record->m_TakerId);
}

void RecycleGroup(JobGroup* group)
{
    FreeDependencies(group);
    JobRecordFreeLists::Give(CurrentFreeLists().groups, s_GroupPool, group->m_Node, group->m_TakerId);
}

bool IsRealDependency(const JobFence& fence)
{
    return fence.m_Group != nullptr && !fence.m_Group->m_IsRoot.load(std::memory_order_relaxed);
}

bool IsGroupNotStarted(uint64_t tag, uint32_t version)
{
    return static_cast<uint32_t>(tag) == version - 2;
}

bool IsGroupRunning(uint64_t tag, uint32_t version)
{
    return static_cast<uint32_t>(tag) == version - 1;
}

JobQueue* QueueOf(const JobGroup* group)
{
    return group->m_Queue.load(std::memory_order_relaxed);
}

// The semaphore the main thread sleeps on while it waits for a fence, kept in a thread-local slot. A thread that
// ends gives its semaphore back.
pthread_key_t CreateWaitSemaphoreKey()
{
    pthread_key_t key;
    pthread_key_create(&key, [](void* semaphore) { KORVA_DELETE(static_cast<Semaphore*>(semaphore), kMemThread); });
    return key;
}

pthread_key_t& WaitSemaphoreKey()
{
    static pthread_key_t key = CreateWaitSemaphoreKey();
    return key;
}

// At the runtime clean-up every thread forgets its semaphore.
void RecreateWaitSemaphoreKey(void*)
{
    pthread_key_delete(WaitSemaphoreKey());
    WaitSemaphoreKey() = CreateWaitSemaphoreKey();
}

RuntimeInitCleanupRegistration s_WaitSemaphoreKeyCleanup(nullptr, &RecreateWaitSemaphoreKey, -1000000);

Semaphore* GetCurrentThreadWaitSemaphore()
{
    pthread_key_t key = WaitSemaphoreKey();
    Semaphore* semaphore = static_cast<Semaphore*>(pthread_getspecific(key));
    if (semaphore == nullptr)
    {
        semaphore = KORVA_NEW(Semaphore, kMemThread)();
        pthread_setspecific(key, semaphore);
    }
    return semaphore;
}
} // namespace

int ComputeJobWorkerCount(int requested, int processorCount)
{
    int count = requested == -1 ? processorCount - 1 : requested;
    count = std::clamp(count, 0, kMaxWorkerCount);
    return std::max(count, 1);
}

void JobQueue::CreateJobPools()
{
    KORVA_ASSERT(s_GroupPool == nullptr && s_JobPool == nullptr, "job pools created twice");
    s_GroupPool = CreateAtomicStack();
    s_JobPool = CreateAtomicStack();
    s_PoolGeneration.fetch_add(1, std::memory_order_relaxed);
}

void JobQueue::DestroyJobPools()
{
    // The calling thread's lists go with the pools; other threads' lists were given back when they ended (the
    // workers), or are deleted when their thread next uses or ends them.
    t_FreeLists.Release();
    if (s_GroupPool != nullptr)
    {
        while (AtomicNode* node = s_GroupPool->Pop())
            DeleteGroupNode(node);
        DestroyAtomicStack(s_GroupPool);
        s_GroupPool = nullptr;
    }
    if (s_JobPool != nullptr)
    {
        while (AtomicNode* node = s_JobPool->Pop())
            DeleteJobNode(node);
        DestroyAtomicStack(s_JobPool);
        s_JobPool = nullptr;
    }
}

// Puts a chain of records of one group on the ready stack of that group's queue.
void JobQueue::PushReadyChain(JobInfo* first, JobInfo* last)
{
    QueueOf(first->m_Group)->m_ReadyStack->PushAll(first, last);
}

// Attaches a chain of ready-to-run records to the group of `dependency`, walking down the dependency chain: a
// dependency that has not started yet gives its own jobs up (it is marked running) and they in turn are attached to
// its dependency. Whatever finds no running group to wait for goes to the ready stack.
void JobQueue::AttachToDependency(JobInfo* first, JobInfo* last, const JobFence& dependency)
{
    JobGroup* group = dependency.m_Group;
    uint32_t version = dependency.m_Version;
    while (group != nullptr && !group->m_IsRoot.load(std::memory_order_relaxed))
    {
        uint64_t tag;
        JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
        if (IsGroupRunning(tag, version))
        {
            // Fails only when the group completed meanwhile: then nothing holds the chain back.
            if (!group->m_Jobs.Add(first, last, tag))
                PushReadyChain(first, last);
            return;
        }
        if (!IsGroupNotStarted(tag, version))
            break; // complete
        if (group->m_Jobs.Clear(head, tag) == nullptr)
        {
            // Someone else started it: it is running now, or already complete.
            if (!group->m_Jobs.Add(first, last, tag + 1))
                PushReadyChain(first, last);
            return;
        }
        // The group's own jobs are ours now and it counts as running: wait in its list, and place its jobs instead.
        if (!group->m_Jobs.Add(first, last, tag + 1))
            PushReadyChain(first, last);
        first = head;
        last = group->m_LastJob;
        JobFence next = group->m_Dependency;
        group = next.m_Group;
        version = next.m_Version;
    }
    PushReadyChain(first, last);
}

JobQueue::JobQueue(int workerCount, int tempAllocatorSize, int processorBase, const char* groupName, const char* threadName)
    : m_WorkerCount(workerCount), m_GroupName(groupName), m_ThreadName(threadName), m_WakeSemaphore(workerCount)
{
    KORVA_ASSERT(s_GroupPool != nullptr, "the job pools must exist before a job queue");
    m_ReadyStack = CreateAtomicStack();
    m_GroupQueue = CreateAtomicQueue(kMemThread);
    m_RootGroup = CreateJobGroup(0, JobFence());
    m_RootGroup->m_IsRoot.store(true, std::memory_order_relaxed);
    m_RootFence = JobFence{m_RootGroup, static_cast<uint32_t>(m_RootGroup->m_Jobs.Tag() + 2)};

    m_Workers = nullptr;
    if (workerCount > 0)
    {
        m_Workers = static_cast<Thread*>(KORVA_MALLOC_ALIGNED(kMemNewDelete, sizeof(Thread) * workerCount, alignof(Thread)));
        for (int i = 0; i < workerCount; ++i)
            new (&m_Workers[i]) Thread();
    }
    for (int i = 0; i < workerCount; ++i)
    {
        m_Workers[i].SetTempAllocatorSize(tempAllocatorSize);
        m_Workers[i].SetName(threadName);
        // The processor hint is a bit mask; it is stored only, so hints past the mask's width are dropped.
        int bit = processorBase + i;
        int processor = processorBase < 0 || bit >= 31 ? -1 : 1 << bit;
        m_Workers[i].Run(&JobQueue::WorkerLoop, this, 0, processor);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitImmediately);
}

Thread& JobQueue::GetWorkerThread(int index)
{
    KORVA_ASSERT(index >= 0 && index < m_WorkerCount, "worker %d of %d", index, m_WorkerCount);
    return m_Workers[index];
}

void JobQueue::Shutdown(int quitMode)
{
    int expected = kQuitNone;
    if (!m_QuitMode.compare_exchange_strong(expected, quitMode, std::memory_order_seq_cst))
        return;
    m_WakeSemaphore.Signal(m_WorkerCount);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].~Thread();
    KORVA_FREE(kMemNewDelete, m_Workers);
    m_Workers = nullptr;

    // Released jobs left on the ready stack run here: their fences would otherwise never read complete, and a
    // wait on them would touch the containers freed below. Running one may release the jobs that waited on it.
    while (AtomicNode* node = m_ReadyStack->Pop())
    {
        JobInfo* record = static_cast<JobInfo*>(node);
        ExecuteJob(record, record->m_Group->m_Jobs.Tag() + 1, 1);
    }

    // Groups still in the group queue go back to the pool instead of being lost with it: the queue gives up its
    // reference on groups that were started elsewhere, and a group nobody started is dropped (it reads complete).
    while (AtomicQueueNode* node = m_GroupQueue->Dequeue())
    {
        JobGroup* group = JobGroup::FromNode(node);
        group->m_Node = node;
        uint64_t tag;
        JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
        if (head != nullptr && (tag & 1) == 0 && group->m_Jobs.Clear(head, tag) != nullptr)
        {
            while (head != nullptr)
            {
                JobInfo* next = static_cast<JobInfo*>(head->Next());
                FreeJobInfo(head);
                head = next;
            }
            m_PendingJobs.fetch_sub(group->JobCount(), std::memory_order_relaxed);
            group->m_Jobs.Touch(tag + 2);
            RecycleGroup(group);
        }
        else
        {
            ReleaseQueueReference(group);
        }
    }

    RecycleGroup(m_RootGroup);
    m_RootGroup = nullptr;
    DestroyAtomicQueue(m_GroupQueue, kMemThread);
    m_GroupQueue = nullptr;
    DestroyAtomicStack(m_ReadyStack);
    m_ReadyStack = nullptr;
    m_Stopped.store(true, std::memory_order_release);
}

bool JobQueue::RefuseWhenStopped(const char* what) const
{
    if (!m_Stopped.load(std::memory_order_acquire))
        return false;
    KORVA_ERROR("%s on the job queue '%s' after its shutdown: refused", what, m_GroupName);
    return true;
}

// Gives an unscheduled group's records and the group itself back to the pools.
void JobQueue::DiscardUnscheduledGroup(JobGroup* group)
{
    JobInfo* record = static_cast<JobInfo*>(group->m_Jobs.Peek());
    while (record != nullptr)
    {
        JobInfo* next = static_cast<JobInfo*>(record->Next());
        FreeJobInfo(record);
        record = next;
    }
    group->m_Jobs.Reset(nullptr, group->m_Jobs.Tag());
    RecycleGroup(group);
}

void JobQueue::WakeWorkers(int count)
{
    // Workers spinning for work take it without a wake-up (a system call each). The fence pairs with the one a
    // worker passes after leaving the spinning set and before its last look for work, so either this call sees
    // the worker still spinning or the worker sees the work.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    count = std::min(count - m_SpinningWorkers.load(std::memory_order_relaxed), m_WorkerCount);
    if (count > 0)
        m_WakeSemaphore.Signal(count);
}

JobGroup* JobQueue::CreateForEachJobGroup(JobForEachFunc* function, void* userData, int iterationCount, JobFunc* combine,
                                          const JobFence& dependency)
{
    JobGroup* group = CreateJobGroup(iterationCount, dependency);
    unsigned index = 0;
    for (JobInfo* record = static_cast<JobInfo*>(group->m_Jobs.Peek()); record != nullptr;
         record = static_cast<JobInfo*>(record->Next()), ++index)
    {
        record->m_ForEachFunction = function;
        record->m_UserData = userData;
        record->m_Flags = index | kJobFlagsForEach;
    }
    if (combine != nullptr)
    {
        group->m_CombineFunction = combine;
        group->m_CombineUserData = userData;
        group->m_RemainingCount.fetch_add(1, std::memory_order_relaxed);
    }
    return group;
}

JobGroup* JobQueue::CreateJobGroup(int jobCount, const JobFence& dependency)
{
    AtomicQueueNode* node = static_cast<AtomicQueueNode*>(JobRecordFreeLists::Take(CurrentFreeLists().groups, s_GroupPool));
    JobGroup* group;
    if (node != nullptr)
    {
        group = JobGroup::FromNode(node);
    }
    else
    {
        node = static_cast<AtomicQueueNode*>(KORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueueNode), 16));
        group = KORVA_NEW(JobGroup, kMemThread)();
        node->SetData(0, group);
        node->SetData(1, nullptr);
        node->SetData(2, nullptr);
        group->m_Node = node;
        group->m_Jobs.Init();
        group->m_Dependencies = nullptr;
    }
    node->SetNext(nullptr);
    group->m_TakerId = CurrentTakerId();

    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* record = AllocateJobInfo();
        record->m_Group = group;
        if (last != nullptr)
            last->SetNext(record);
        else
            first = record;
        last = record;
    }
    if (last != nullptr)
        last->SetNext(nullptr);
    group->m_LastJob = last;
    group->m_RemainingCount.store(static_cast<uint32_t>(jobCount), std::memory_order_relaxed);
    group->m_Jobs.Reset(first, group->m_Jobs.Tag());

    group->m_CombineFunction = nullptr;
    group->m_CombineUserData = nullptr;
    group->m_Dependency = dependency;
    group->m_ScheduleMode = kScheduleQueued;
    FreeDependencies(group);
    group->m_IsRoot.store(false, std::memory_order_relaxed);
    group->m_Queue.store(this, std::memory_order_relaxed);
    return group;
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int mode)
{
    if (RefuseWhenStopped("Scheduling a group"))
    {
        DiscardUnscheduledGroup(group);
        return JobFence();
    }
    uint64_t tag;
    JobInfo* first = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
    if (first == nullptr)
    {
        // Nothing to run: the group goes straight back to the pool instead of being lost.
        RecycleGroup(group);
        return JobFence();
    }

    JobFence fence{group, static_cast<uint32_t>(tag + 2)};
    int jobs = group->JobCount();
    m_PendingJobs.fetch_add(jobs, std::memory_order_relaxed);
    group->m_ScheduleMode = static_cast<uint8_t>(mode);

    if (mode == kScheduleRelease)
    {
        JobInfo* last = group->m_LastJob;
        JobFence dependency = group->m_Dependency;
        group->m_Jobs.Reset(nullptr, tag + 1);
        // From here on the group may run to completion and be recycled: only the copies above are used.
        if (IsRealDependency(dependency))
            AttachToDependency(first, last, dependency);
        else
            m_ReadyStack->PushAll(first, last);
    }
    else
    {
        AtomicQueueNode* node = group->m_Node;
        group->m_RemainingCount.fetch_or(JobGroup::kQueueReference, std::memory_order_acq_rel);
        m_GroupQueue->Enqueue(node);
    }
    WakeWorkers(jobs);
    return fence;
}

JobFence JobQueue::ScheduleDependenciesGroup(JobFunc* combine, void* userData, const JobFence* fences, int count)
{
    if (count <= 0 || RefuseWhenStopped("Scheduling a dependencies group"))
        return JobFence();

    JobGroup* group = CreateJobGroup(count, JobFence());
    if (combine != nullptr)
    {
        group->m_CombineFunction = combine;
        group->m_CombineUserData = userData;
        group->m_RemainingCount.fetch_add(1, std::memory_order_relaxed);
    }
    group->m_DependencyCount = count;
    group->m_Dependencies =
        static_cast<JobFence*>(KORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(JobFence) * static_cast<size_t>(count), 16));
    std::copy(fences, fences + count, group->m_Dependencies);

    uint64_t tag;
    JobInfo* first = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
    unsigned index = 0;
    for (JobInfo* record = first; record != nullptr; record = static_cast<JobInfo*>(record->Next()), ++index)
    {
        record->m_ForEachFunction = &DependencySlotJob;
        record->m_UserData = group;
        record->m_Flags = index | kJobFlagsDependencySlot;
    }

    m_PendingJobs.fetch_add(count, std::memory_order_relaxed);
    group->m_Jobs.Reset(nullptr, tag + 1);
    JobFence result{group, static_cast<uint32_t>(tag + 2)};

    // Once the last record is out the group may complete and be recycled: read each link before placing its record.
    JobInfo* record = first;
    for (int i = 0; i < count; ++i)
    {
        JobInfo* next = static_cast<JobInfo*>(record->Next());
        if (IsRealDependency(fences[i]))
            AttachToDependency(record, record, fences[i]);
        else
            m_ReadyStack->Push(record);
        record = next;
    }
    WakeWorkers(count);
    return result;
}

JobFence JobQueue::ResolveDependency(const JobFence& dependency, int flags) const
{
    if (dependency.HasGroup())
        return dependency;
    return (flags & kScheduleNoDefaultDependency) != 0 ? JobFence() : m_RootFence;
}

void JobQueue::ScheduleJob(JobFence* fence, JobFunc* function, void* userData, int flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void JobQueue::ScheduleJobDepends(JobFence* fence, JobFunc* function, void* userData, const JobFence& dependency, int flags)
{
    if (RefuseWhenStopped("ScheduleJob"))
    {
        fence->Clear();
        return;
    }
    JobFence resolved = ResolveDependency(dependency, flags);
    SyncFence(*fence);
    JobGroup* group = CreateJobGroup(1, resolved);
    JobInfo* record = static_cast<JobInfo*>(group->m_Jobs.Peek());
    record->m_Function = function;
    record->m_UserData = userData;
    record->m_Flags = 0;
    *fence = ScheduleGroup(group, flags & ~kScheduleNoDefaultDependency);
}

void JobQueue::PrepareForEachGroup(JobFence* fence, const JobFence& dependency, JobForEachFunc* function, void* userData,
                                   int iterationCount, JobFunc* combine, int flags)
{
    if (RefuseWhenStopped("ScheduleJobForEach"))
    {
        fence->Clear();
        return;
    }
    JobFence resolved = ResolveDependency(dependency, flags);
    SyncFence(*fence);
    const int mode = flags & ~kScheduleNoDefaultDependency;
    if (iterationCount <= 0)
    {
        // A combine function still runs once, after the dependency, as the group's only job.
        if (combine == nullptr)
            return;
        JobGroup* group = CreateJobGroup(1, resolved);
        JobInfo* record = static_cast<JobInfo*>(group->m_Jobs.Peek());
        record->m_Function = combine;
        record->m_UserData = userData;
        record->m_Flags = 0;
        *fence = ScheduleGroup(group, mode);
        return;
    }
    KORVA_ASSERT(static_cast<uint32_t>(iterationCount) <= kJobIndexMask, "%d iterations exceed the job index range",
                 iterationCount);

    JobGroup* group = CreateForEachJobGroup(function, userData, iterationCount, combine, resolved);
    *fence = ScheduleGroup(group, mode);
}

void JobQueue::ScheduleJobForEach(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount, JobFunc* combine,
                                  int flags)
{
    PrepareForEachGroup(fence, JobFence(), function, userData, iterationCount, combine, flags);
}

void JobQueue::ScheduleJobForEachDepends(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount,
                                         const JobFence& dependency, JobFunc* combine, int flags)
{
    PrepareForEachGroup(fence, dependency, function, userData, iterationCount, combine, flags);
}

void JobQueue::ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, const JobFence& dependency, int flags)
{
    if (count <= 0)
        return;
    if (RefuseWhenStopped("ScheduleMultipleJobs"))
    {
        fence->Clear();
        return;
    }
    JobFence resolved = ResolveDependency(dependency, flags);
    SyncFence(*fence);
    JobGroup* group = CreateJobGroup(count, resolved);
    int i = 0;
    for (JobInfo* record = static_cast<JobInfo*>(group->m_Jobs.Peek()); record != nullptr;
         record = static_cast<JobInfo*>(record->Next()), ++i)
    {
        record->m_Function = jobs[i].m_Function;
        record->m_UserData = jobs[i].m_UserData;
        record->m_Flags = kJobFlagMultipleJobs;
    }
    *fence = ScheduleGroup(group, flags & ~kScheduleNoDefaultDependency);
}

void JobQueue::ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, int flags)
{
    ScheduleMultipleJobs(fence, jobs, count, JobFence(), flags);
}

bool JobQueue::ExecuteJob(JobInfo* record, uint64_t completionTag, uint32_t countStep)
{
    JobGroup* group = record->m_Group;
    m_PendingJobs.fetch_sub(1, std::memory_order_relaxed);

    const uint32_t flags = record->m_Flags;
    const JobFence& dependency =
        (flags & kJobFlagDependencySlot) != 0 ? group->m_Dependencies[flags & kJobIndexMask] : group->m_Dependency;
    if (IsRealDependency(dependency) && !IsFenceDone(dependency))
        WaitForFence(dependency, false);

    if ((flags & kJobFlagIndexed) != 0)
        record->m_ForEachFunction(record->m_UserData, flags & kJobIndexMask);
    else
        record->m_Function(record->m_UserData);

    // Read before counting this job as done: afterwards another thread may complete and recycle the group.
    JobFunc* combine = group->m_CombineFunction;
    uint32_t remaining = group->m_RemainingCount.fetch_sub(countStep, std::memory_order_acq_rel) - countStep;
    if (combine != nullptr && (remaining & ~JobGroup::kQueueReference) == 1)
    {
        combine(group->m_CombineUserData);
        remaining = group->m_RemainingCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    else if ((remaining & ~JobGroup::kQueueReference) != 0)
    {
        FreeJobInfo(record);
        return false;
    }

    // The group is complete: take everything that was attached to it while it ran.
    JobInfo* attached = static_cast<JobInfo*>(group->m_Jobs.Touch(completionTag));
    JobInfo* readyFirst = nullptr;
    JobInfo* readyLast = nullptr;
    int readyCount = 0;
    JobInfo* waiters = nullptr;
    while (attached != nullptr)
    {
        JobInfo* next = static_cast<JobInfo*>(attached->Next());
        if (attached->m_Group == nullptr)
        {
            static_cast<Semaphore*>(attached->m_UserData)->Signal();
            attached->SetNext(waiters);
            waiters = attached;
        }
        else if (QueueOf(attached->m_Group) != this)
        {
            // A group of another queue waited on this one: its jobs go to their own queue.
            JobQueue* owner = QueueOf(attached->m_Group);
            owner->m_ReadyStack->Push(attached);
            owner->WakeWorkers(1);
        }
        else
        {
            if (readyLast == nullptr)
                readyFirst = attached;
            else
                readyLast->SetNext(attached);
            readyLast = attached;
            ++readyCount;
        }
        attached = next;
    }
    if (readyFirst != nullptr)
    {
        m_ReadyStack->PushAll(readyFirst, readyLast);
        WakeWorkers(readyCount);
    }
    while (waiters != nullptr)
    {
        JobInfo* next = static_cast<JobInfo*>(waiters->Next());
        FreeJobInfo(waiters);
        waiters = next;
    }

    // Without a group-queue reference left nobody else will look at the group again.
    if (remaining == 0)
        RecycleGroup(group);
    FreeJobInfo(record);
    return true;
}

// Gives up the group-queue reference; the last one out recycles the group once its completion is published.
void JobQueue::ReleaseQueueReference(JobGroup* group)
{
    uint32_t remaining =
        group->m_RemainingCount.fetch_add(JobGroup::kQueueReference, std::memory_order_acq_rel) + JobGroup::kQueueReference;
    if (remaining != 0)
        return;
    while ((group->m_Jobs.Tag() & 1) != 0)
        CurrentThreadSleep(0);
    RecycleGroup(group);
}

int JobQueue::TryStartGroup(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t countStep, bool runHere)
{
    if (head != nullptr && group->m_Jobs.Clear(head, tag) != nullptr)
    {
        JobInfo* last = group->m_LastJob;
        JobFence dependency = group->m_Dependency;
        if (IsRealDependency(dependency))
        {
            AttachToDependency(head, last, dependency);
        }
        else if (!runHere)
        {
            m_ReadyStack->PushAll(head, last);
            return -1;
        }
        else if (head == last)
        {
            ExecuteJob(head, tag + 2, countStep);
            return 1;
        }
        else
        {
            m_ReadyStack->PushAll(static_cast<JobInfo*>(head->Next()), last);
            ExecuteJob(head, tag + 2, countStep);
            return -1;
        }
    }
    if ((countStep & JobGroup::kQueueReference) != 0)
        ReleaseQueueReference(group);
    return 0;
}

bool JobQueue::ProcessDequeuedGroup(AtomicQueueNode* node)
{
    // The queue hands back another node than the one enqueued: it becomes the group's node from now on.
    JobGroup* group = JobGroup::FromNode(node);
    group->m_Node = node;
    uint64_t tag;
    JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
    if (head != nullptr && (tag & 1) == 0)
        return TryStartGroup(group, head, tag, JobGroup::kQueueReference | 1, true) != 0;
    ReleaseQueueReference(group);
    return false;
}

// A group started by a waiting thread usually still has its node at the front of the group queue. Dequeuing it
// here gives up the queue's reference on this thread: a group that is complete then goes back to this thread's free
// list, instead of being recycled by the worker that dequeues it next and travelling back through the shared pool,
// and that worker is spared a dequeue that finds nothing to run.
void JobQueue::TakeStartedGroupNode(const JobGroup* group)
{
    if (AtomicQueueNode* node = m_GroupQueue->DequeueIfFront(group))
        ProcessDequeuedGroup(node);
}

bool JobQueue::ExecuteOneJob()
{
    return RunOneJob() != FoundWork::kNothing;
}

JobQueue::FoundWork JobQueue::RunOneJob()
{
    if (m_Stopped.load(std::memory_order_acquire))
        return FoundWork::kNothing;
    if (AtomicNode* node = m_ReadyStack->Pop())
    {
        JobInfo* record = static_cast<JobInfo*>(node);
        ExecuteJob(record, record->m_Group->m_Jobs.Tag() + 1, 1);
        return FoundWork::kRanJob;
    }
    if (AtomicQueueNode* node = m_GroupQueue->Dequeue())
        return ProcessDequeuedGroup(node) ? FoundWork::kRanJob : FoundWork::kStartedElsewhere;
    return FoundWork::kNothing;
}

void* JobQueue::WorkerLoop(void* argument)
{
    JobQueue* queue = static_cast<JobQueue*>(argument);
    queue->m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
    int spinCount = 0;
    while (queue->m_QuitMode.load(std::memory_order_acquire) != kQuitImmediately)
    {
        if (queue->ExecuteOneJob())
        {
            spinCount = 0;
            continue;
        }
        if (queue->m_QuitMode.load(std::memory_order_acquire) == kQuitWhenDrained)
            break;
        if (spinCount != kWorkerSpinCount &&
            queue->m_PendingJobs.load(std::memory_order_relaxed) >= queue->m_ActiveWorkers.load(std::memory_order_relaxed))
        {
            CurrentThreadSleep(0);
            ++spinCount;
            continue;
        }
        // Stay awake a little first: work often follows work, and a sleeping worker costs the scheduling thread a
        // wake-up.
        if (queue->m_SpinningWorkers.load(std::memory_order_relaxed) < kMaxSpinningWorkers && queue->SpinForWork())
        {
            spinCount = 0;
            continue;
        }
        queue->m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);
        queue->m_WakeSemaphore.WaitForSignal();
        queue->m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
        spinCount = 0;
    }
    queue->m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
}

// Runs work that arrives while the worker spins in the spinning set; false when none came (or the queue quits).
bool JobQueue::SpinForWork()
{
    using Clock = std::chrono::steady_clock;
    m_SpinningWorkers.fetch_add(1, std::memory_order_seq_cst);
    bool ran = false;
    auto spinEnd = Clock::now() + kIdleSpinTime;
    // When the group queue was first seen holding a group; none while it is seen empty.
    std::optional<Clock::time_point> queuedSince;
    for (unsigned i = 1; !ran && m_QuitMode.load(std::memory_order_acquire) == kQuitNone; ++i)
    {
        CurrentThreadPause();
        if (i % kIdleSpinClockInterval == 0 && Clock::now() >= spinEnd)
            break;
        // Reading before taking keeps spinning workers off the containers' cache lines while they are empty.
        if (m_ReadyStack->IsEmpty())
        {
            if (m_GroupQueue->IsEmpty())
            {
                // A group that came and went was taken back by its scheduler: more are likely to follow.
                if (queuedSince.has_value())
                    spinEnd = Clock::now() + kIdleSpinTime;
                queuedSince.reset();
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (!queuedSince.has_value())
                queuedSince = now;
            if (now - *queuedSince < kQueuedGroupSettleTime)
                continue;
        }
        queuedSince.reset();
        const FoundWork found = RunOneJob();
        ran = found == FoundWork::kRanJob;
        // A group whose caller already ran it inline (a job scheduled and synced at once) only gave up the queue's
        // reference here: the worker stays in the spinning set instead of leaving it for the next such group, whose
        // scheduler would otherwise find no worker spinning and wake a sleeping one.
        if (found == FoundWork::kStartedElsewhere)
            spinEnd = std::chrono::steady_clock::now() + kIdleSpinTime;
    }
    m_SpinningWorkers.fetch_sub(1, std::memory_order_seq_cst);
    if (ran)
        return true;
    // Pairs with the fence in WakeWorkers: work scheduled by a thread that still saw this worker spinning is
    // found here.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return m_QuitMode.load(std::memory_order_acquire) == kQuitNone && ExecuteOneJob();
}

// Puts a waiter record for `semaphore` in the running group's list. False when there is nothing to wait for.
bool JobQueue::AddWaiter(JobGroup* group, uint32_t version, Semaphore* semaphore)
{
    uint64_t tag;
    JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
    if (IsGroupNotStarted(tag, version))
    {
        QueueOf(group)->TryStartGroup(group, head, tag, 1, false);
        head = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
    }
    if (!IsGroupRunning(tag, version))
        return false;
    JobInfo* waiter = AllocateJobInfo();
    waiter->m_Function = nullptr;
    waiter->m_UserData = semaphore;
    waiter->m_Flags = 0;
    waiter->m_Group = nullptr;
    if (group->m_Jobs.Add(waiter, waiter, tag))
        return true;
    FreeJobInfo(waiter);
    return false;
}

void JobQueue::WaitForFence(const JobFence& fence, bool mayBlock)
{
    JobGroup* group = fence.m_Group;
    if (group == nullptr || group->m_IsRoot.load(std::memory_order_relaxed))
        return;
    const uint32_t version = fence.m_Version;
    uint64_t tag;
    JobInfo* head = static_cast<JobInfo*>(group->m_Jobs.Load(&tag));
    if ((IsGroupNotStarted(tag, version) || IsGroupRunning(tag, version)) &&
        QueueOf(group)->RefuseWhenStopped("Waiting for a fence"))
        return;
    if (IsGroupNotStarted(tag, version))
    {
        // Nobody has started the group: its first job runs right here.
        JobQueue* queue = QueueOf(group);
        const int started = queue->TryStartGroup(group, head, tag, 1, true);
        if (started != 0)
            queue->TakeStartedGroupNode(group);
        if (started > 0)
            return;
        tag = group->m_Jobs.Tag();
    }
    int spins = 0;
    while (IsGroupRunning(tag, version))
    {
        JobQueue* queue = QueueOf(group);
        if (AtomicNode* node = queue->m_ReadyStack->Pop())
        {
            JobInfo* record = static_cast<JobInfo*>(node);
            JobGroup* owner = record->m_Group;
            if (QueueOf(owner)->ExecuteJob(record, owner->m_Jobs.Tag() + 1, 1) && owner == group)
                return;
            spins = 0;
        }
        else if (mayBlock && spins < kWaitSpinCount)
        {
            // The last jobs of a group are usually about to finish on a worker: a short spin is far cheaper than
            // sleeping on the semaphore and being woken.
            CurrentThreadPause();
            ++spins;
        }
        else if (mayBlock)
        {
            Semaphore* semaphore = GetCurrentThreadWaitSemaphore();
            if (AddWaiter(group, version, semaphore))
                semaphore->WaitForSignal();
        }
        else
        {
            CurrentThreadPause();
        }
        tag = group->m_Jobs.Tag();
    }
}

void SyncFence(JobFence& fence)
{
    SyncFenceNoClear(fence);
    fence.Clear();
}

void SyncFenceNoClear(const JobFence& fence)
{
    JobQueue::WaitForFence(fence, Thread::CurrentThreadIsMainThread());
}

bool IsFenceDone(const JobFence& fence)
{
    if (fence.m_Group == nullptr || fence.m_Group->m_IsRoot.load(std::memory_order_relaxed))
        return true;
    uint64_t tag = fence.m_Group->m_Jobs.Tag();
    return !IsGroupNotStarted(tag, fence.m_Version) && !IsGroupRunning(tag, fence.m_Version);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Job groups and job records: the internals shared by the job queue and the batch dispatcher.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/AtomicList.h"

class JobQueue;

// Flags of a job record.
enum JobInfoFlags : uint32_t
{
    kJobIndexMask = 0x1FFFFFFF,          // bits 0..28: the index passed to a for-each function
    kJobFlagIndexed = 0x20000000,        // the function takes (user data, index)
    kJobFlagMultipleJobs = 0x40000000,   // the record belongs to a group of different jobs
    kJobFlagDependencySlot = 0x80000000, // the dependency is entry `index` of the group's dependency array
    kJobFlagsForEach = kJobFlagIndexed | kJobFlagMultipleJobs,
    kJobFlagsDependencySlot = kJobFlagDependencySlot | kJobFlagMultipleJobs | kJobFlagIndexed,
};

// One job; recycled through the global job-record pool. A waiter record (no function, user data a Semaphore, no
// group) is put in a running group's list by a thread that sleeps until the group completes.
struct alignas(16) JobInfo : AtomicNode
{
    union
    {
        JobFunc* m_Function;
        JobForEachFunc* m_ForEachFunction; // when kJobFlagIndexed is set
    };
    void* m_UserData;
    uint32_t m_Flags;
    uint32_t m_TakerId; // the thread that took the record from the pools, which keeps it when it frees it
    JobGroup* m_Group;
};

// A group of jobs with a versioned fence. Allocated once and recycled through the global group pool.
//
// The list's tag is the group's version counter: even while the group is idle, odd while its jobs are handed out.
// A fence made when the group is scheduled carries version = tag + 2, so with t the current tag:
//   t == version - 2  scheduled (queued, or waiting for its dependency) but not started;
//   t == version - 1  running: its own jobs are out, the list collects dependents and waiters;
//   anything else     complete (the group may already serve other work: its tag moved on).
struct alignas(16) JobGroup
{
    // Bit 31 of the remaining count: the group also sits in a group queue, which holds a reference on it.
    static constexpr uint32_t kQueueReference = 0x80000000u;

    AtomicList m_Jobs;                      // {first record not yet handed out, tag}
    std::atomic<uint32_t> m_RemainingCount; // unfinished jobs, +1 with a combine function, | kQueueReference
    uint32_t m_TakerId;                     // the thread that took the group from the pools, which keeps it when freed
    JobInfo* m_LastJob;                     // last record of the group's own chain
    JobFunc* m_CombineFunction;             // called once after every job, may be null
    void* m_CombineUserData;
    AtomicQueueNode* m_Node;  // queue and pool node; its first payload word points back here
    JobFence* m_Dependencies; // several-fences form: count entries under TempJobAlloc
    JobFence m_Dependency;    // starts only after this completes; null or a root group = none
    int m_DependencyCount;
    uint8_t m_ScheduleMode;
    std::atomic<bool> m_IsRoot;     // a queue's root group: a dependency on it is no dependency
    std::atomic<JobQueue*> m_Queue; // the queue whose ready stack receives the group's jobs

    static JobGroup* FromNode(const AtomicQueueNode* node) { return static_cast<JobGroup*>(node->GetData(0)); }
    /// Jobs not yet finished, without the combine function and the queue reference.
    int JobCount() const
    {
        int count = static_cast<int>(m_RemainingCount.load(std::memory_order_acquire) & ~kQueueReference);
        count -= m_CombineFunction != nullptr ? 1 : 0;
        return count > 0 ? count : 0;
    }
};

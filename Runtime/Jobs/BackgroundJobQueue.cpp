// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const char kBackgroundWorkerName[] = "BackgroundWorker";

// The queue hands back a different node from the one enqueued, so the pair lives in its own block,
// reached through the node's first payload word. A block may move between nodes, but each pooled
// node carries one.
struct alignas(16) MainThreadCallback
{
    JobFunc* m_Function;
    void* m_UserData;
};

BackgroundJobQueue* s_BackgroundJobQueue = nullptr;

MainThreadCallback* CallbackOf(const AtomicQueueNode* node)
{
    return static_cast<MainThreadCallback*>(node->GetData(0));
}
} // namespace

BackgroundJobQueue::BackgroundJobQueue() : m_Label(kMemThread)
{
    m_Queue =
        KORVA_NEW(JobQueue, kMemJobScheduler)(kWorkerCount, kTempAllocatorSize, -1, kBackgroundWorkerName, kBackgroundWorkerName);
    // Lowest level: the policy's minimum scheduling priority, so that these threads never compete with the main and
    // graphics threads.
    for (int i = 0; i < kWorkerCount; ++i)
        m_Queue->GetWorkerThread(i).SetPriority(Thread::kPriorityLow);
    m_MainThreadJobs = CreateAtomicQueue(m_Label);
    m_NodePool = CreateAtomicStack();
}

// The last jobs may still call ScheduleMainThreadJob, so the workers are joined before the
// callback queue and the pool go. Leftover callbacks are not called, and their user data is not
// freed.
BackgroundJobQueue::~BackgroundJobQueue()
{
    Shutdown();
    KORVA_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;

    while (AtomicQueueNode* node = m_MainThreadJobs->Dequeue())
        m_NodePool->Push(node);
    while (AtomicNode* node = m_NodePool->Pop())
    {
        AtomicQueueNode* callbackNode = static_cast<AtomicQueueNode*>(node);
        KORVA_FREE(m_Label, CallbackOf(callbackNode));
        KORVA_FREE(m_Label, callbackNode);
    }
    DestroyAtomicQueue(m_MainThreadJobs, m_Label);
    DestroyAtomicStack(m_NodePool);
}

void BackgroundJobQueue::Shutdown()
{
    // The first quit mode wins, so the immediate quit in the JobQueue destructor does nothing
    // after this one.
    m_Queue->Shutdown(JobQueue::kQuitWhenDrained);
}

JobFence BackgroundJobQueue::ScheduleJob(JobFunc* function, void* userData, const JobFence& dependency, int mode)
{
    JobGroup* group = m_Queue->CreateJobGroup(1, dependency);
    JobInfo* record = static_cast<JobInfo*>(group->m_Jobs.Peek());
    record->m_Function = function;
    record->m_UserData = userData;
    // Records are recycled: a leftover indexed flag would make ExecuteJob pass an index to the
    // function.
    record->m_Flags = 0;
    // After Shutdown this discards the group and returns an empty fence, which reads as complete
    // although the function never ran.
    return m_Queue->ScheduleGroup(group, mode);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunc* function, void* userData)
{
    AtomicQueueNode* node = static_cast<AtomicQueueNode*>(m_NodePool->Pop());
    if (node == nullptr)
    {
        node = static_cast<AtomicQueueNode*>(KORVA_MALLOC_ALIGNED(m_Label, sizeof(AtomicQueueNode), 16));
        node->SetData(0, KORVA_MALLOC_ALIGNED(m_Label, sizeof(MainThreadCallback), 16));
        node->SetData(1, nullptr);
        node->SetData(2, nullptr);
    }
    MainThreadCallback* callback = CallbackOf(node);
    callback->m_Function = function;
    callback->m_UserData = userData;
    m_MainThreadJobs->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    KORVA_ASSERT_MAIN_THREAD();
    while (AtomicQueueNode* node = m_MainThreadJobs->Dequeue())
    {
        MainThreadCallback* callback = CallbackOf(node);
        JobFunc* function = callback->m_Function;
        void* userData = callback->m_UserData;
        // Both fields are copied first because, once pushed, the node can be taken by another
        // thread that overwrites its block. Pushing before the call lets a callback that schedules
        // another one reuse the node.
        m_NodePool->Push(node);
        function(userData);
    }
}

void CreateBackgroundJobQueue()
{
    KORVA_FAIL_COND(s_BackgroundJobQueue != nullptr, "The background job queue already exists");
    s_BackgroundJobQueue = KORVA_NEW(BackgroundJobQueue, kMemThread)();
}

void DestroyBackgroundJobQueue()
{
    // The pointer stays set while the destructor drains the queue, so jobs finishing then can
    // still reach it through GetBackgroundJobQueue.
    KORVA_DELETE(s_BackgroundJobQueue, kMemThread);
    s_BackgroundJobQueue = nullptr;
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return s_BackgroundJobQueue;
}

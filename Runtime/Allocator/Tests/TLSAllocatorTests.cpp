// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Semaphore.h"

// Checks the allocator that gives each initialized thread a stack of its own for temporary memory.
// A thread gets its stack from ThreadInitialize and gives it up in ThreadCleanup; without one,
// allocation yields null. Totals add up the stacks of all threads, so the tests hold worker
// threads still with semaphores while they read them. A block may also be freed from another
// thread, and its space then returns to the stack it came from.
TEST(TLSAllocator, SecondInstanceIsReported)
{
    LogCapture log;
    // The memory manager already owns an instance, so constructing this one is what triggers the
    // message.
    TLSAllocator second("second", GetMemoryManager());
    EXPECT_TRUE(log.Contains("Only one instance of the TLS allocator is allowed because of TLS implementation"));
}

TEST(TLSAllocator, ThreadWithoutAStackHasNothingToServe)
{
    TLSAllocator* tls = GetMemoryManager().GetTLSAllocator();
    int local = 0;
    // The three results start with the opposite of what is expected, so a value the worker failed
    // to write would fail the test.
    bool active = true;
    void* block = &local;
    bool freed = true;
    std::thread worker(
        [&]
        {
            active = tls->IsActive();
            block = tls->Allocate(64, 16);
            freed = tls->TryDeallocate(&local);
        });
    // Joining first makes the worker's writes visible to the checks below.
    worker.join();
    EXPECT_FALSE(active);
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(freed);
}

TEST(TLSAllocator, TotalsCoverEveryThreadsStack)
{
    TLSAllocator* tls = GetMemoryManager().GetTLSAllocator();
    size_t mainOnly = tls->GetReservedMemorySize();
    size_t allocatedBefore = tls->GetAllocatedMemorySize();
    // ready tells the main thread that the block exists; done keeps the worker and its stack alive
    // until the totals have been read.
    Semaphore ready;
    Semaphore done;
    std::thread worker(
        [&]
        {
            GetMemoryManager().ThreadInitialize(32768);
            void* block = tls->Allocate(500, 16);
            ready.Signal();
            done.WaitForSignal();
            // The block is freed on its own thread before ThreadCleanup takes the stack away.
            tls->Deallocate(block);
            GetMemoryManager().ThreadCleanup();
        });
    ready.WaitForSignal();
    EXPECT_EQ(tls->GetReservedMemorySize(), mainOnly + 32768);
    EXPECT_EQ(tls->GetAllocatedMemorySize(), allocatedBefore + 500);
    EXPECT_EQ(tls->GetBookkeepingMemorySize() % StackAllocator::kHeaderSize, 0u);
    done.Signal();
    worker.join();
    EXPECT_EQ(tls->GetReservedMemorySize(), mainOnly);
}

// A temporary block freed by a thread other than its owner goes back to the owner's stack: the owner's next block
// takes its place and the totals drop it. Freed from a thread with a stack of its own and from one without.
TEST(TLSAllocator, BlockFreedOnAnotherThreadReturnsToItsOwnersStack)
{
    for (const bool freeingThreadHasStack : {true, false})
    {
        SCOPED_TRACE(freeingThreadHasStack ? "freed by a thread with a stack" : "freed by a thread without one");
        TLSAllocator* tls = GetMemoryManager().GetTLSAllocator();
        // The semaphores fix the order: the owner allocates, the other thread frees, the owner
        // allocates again. They also order the accesses to the plain variables shared below.
        Semaphore allocated;
        Semaphore freed;
        Semaphore finished;
        void* block = nullptr;
        void* next = nullptr;
        size_t allocatedWhileHeld = 0;
        size_t allocatedAfterFree = 0;
        std::thread owner(
            [&]
            {
                GetMemoryManager().ThreadInitialize(32768);
                block = KORVA_MALLOC(kMemTempAlloc, 256);
                // GetThreadAllocator gives the calling thread's stack, so this has to be read on
                // the owner.
                allocatedWhileHeld = tls->GetThreadAllocator()->GetAllocatedMemorySize();
                allocated.Signal();
                freed.WaitForSignal();
                next = KORVA_MALLOC(kMemTempAlloc, 256);
                // Read while next is live, so it should match the first reading; a freed block
                // still counted would add another 256 bytes.
                allocatedAfterFree = tls->GetThreadAllocator()->GetAllocatedMemorySize();
                KORVA_FREE(kMemTempAlloc, next);
                finished.Signal();
                GetMemoryManager().ThreadCleanup();
            });
        allocated.WaitForSignal();
        std::thread freer(
            [&]
            {
                // With a stack of its own, the freeing thread must still send the block to the
                // owner's stack and not to its own.
                if (freeingThreadHasStack)
                    GetMemoryManager().ThreadInitialize(32768);
                KORVA_FREE(kMemTempAlloc, block);
                if (freeingThreadHasStack)
                    GetMemoryManager().ThreadCleanup();
            });
        // The free has to be complete before the owner is woken, or its next allocation could land
        // above the old block.
        freer.join();
        freed.Signal();
        finished.WaitForSignal();
        owner.join();
        EXPECT_NE(block, nullptr);
        EXPECT_EQ(next, block) << "the owner's top moved down past the block freed elsewhere";
        EXPECT_EQ(allocatedAfterFree, allocatedWhileHeld) << "the freed block left the owner's totals";
    }
}

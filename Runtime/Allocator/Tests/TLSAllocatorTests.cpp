// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Semaphore.h"

TEST(TLSAllocator, SecondInstanceIsReported)
{
    LogCapture log;
    TLSAllocator second("second", GetMemoryManager());
    EXPECT_TRUE(log.Contains("Only one instance of the TLS allocator is allowed because of TLS implementation"));
}

TEST(TLSAllocator, ThreadWithoutAStackHasNothingToServe)
{
    TLSAllocator* tls = GetMemoryManager().GetTLSAllocator();
    int local = 0;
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
    Semaphore ready;
    Semaphore done;
    std::thread worker(
        [&]
        {
            GetMemoryManager().ThreadInitialize(32768);
            void* block = tls->Allocate(500, 16);
            ready.Signal();
            done.WaitForSignal();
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

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"

// Exercises the life of pooled GPU fence records. Acquire hands out a record with one reference,
// and ProcessCompleted raises the generation of a record the device has passed and drops the
// pool's reference. The last reference to go returns the record for reuse with its generation
// kept. The tests take this path with an extra holder, with fences still pending, with many
// records, across threads, and through the device's own wait.
TEST(GPUFencePool, HeldFenceSurvivesCompletion)
{
    ScopedTestGfxDevice device;
    GPUFencePool pool;
    GPUFence* fence = pool.Acquire();
    EXPECT_EQ(fence->generation.load(), 1u);
    EXPECT_EQ(fence->refCount.load(), 1);
    fence->refCount.fetch_add(1); // a command buffer holds it
    fence->deviceFence = 5;
    // Completion drops one reference of two, so the count goes from 2 to 1 and handle 5 stays with
    // the record until Release brings the count to 0.
    pool.ProcessCompleted(*device);
    EXPECT_EQ(fence->generation.load(), 2u);
    EXPECT_EQ(fence->refCount.load(), 1);
    EXPECT_EQ(device->CountCalls("ReleaseGPUFenceHandle"), 0);
    EXPECT_EQ(fence->deviceFence, 5u); // not recycled
    pool.Release(fence, *device);
    EXPECT_EQ(device->CountCalls("ReleaseGPUFenceHandle(5)"), 1);
    EXPECT_EQ(fence->deviceFence, 0u);
}

TEST(GPUFencePool, PendingFencesWaitForTheDevice)
{
    ScopedTestGfxDevice device;
    GPUFencePool pool;
    // The limit of 10 lies between fences 3 and 20, so the first pass completes one record and
    // leaves the other at generation 1.
    device->SetPassedFenceLimit(10);
    GPUFence* early = pool.Acquire();
    early->deviceFence = 3;
    GPUFence* late = pool.Acquire();
    late->deviceFence = 20;
    pool.ProcessCompleted(*device);
    EXPECT_EQ(early->generation.load(), 2u);
    EXPECT_EQ(late->generation.load(), 1u);
    device->SetPassedFenceLimit(~uint64_t{0});
    pool.ProcessCompleted(*device);
    EXPECT_EQ(late->generation.load(), 2u);
}

TEST(GPUFencePool, DeviceWithoutFencesPassesAllAndRecordsKeepTheirGeneration)
{
    ScopedTestGfxDevice device;
    GPUFencePool pool;
    std::vector<GPUFence*> fences;
    for (int i = 0; i < 40; ++i)
        fences.push_back(pool.Acquire());
    EXPECT_EQ(pool.GetAllocatedRecordCount(), 40);
    pool.ProcessCompleted(*device);
    for (GPUFence* fence : fences)
    {
        EXPECT_EQ(fence->generation.load(), 2u);
        EXPECT_EQ(fence->refCount.load(), 0);
    }
    GPUFence* reused = pool.Acquire();
    EXPECT_EQ(pool.GetAllocatedRecordCount(), 40);
    EXPECT_EQ(reused->generation.load(), 2u); // counts on from its old value
    pool.ProcessCompleted(*device);
    EXPECT_EQ(reused->generation.load(), 3u);
}

TEST(GPUFencePool, ConcurrentAcquireAndProcess)
{
    ScopedTestGfxDevice device;
    GPUFencePool pool;
    std::atomic<bool> done{false};
    std::vector<std::thread> acquirers;
    for (int t = 0; t < 3; ++t)
    {
        acquirers.emplace_back(
            [&pool]
            {
                for (int i = 0; i < 2000; ++i)
                    pool.Acquire();
            });
    }
    std::thread processor(
        [&pool, &device, &done]
        {
            while (!done.load())
                pool.ProcessCompleted(*device);
        });
    for (std::thread& thread : acquirers)
        thread.join();
    // Set after the acquirers are joined, so processing overlaps the whole run of acquires.
    done.store(true);
    processor.join();
    // These passes run with the other threads joined, so no acquire can add a pending fence before
    // the count is read.
    pool.ProcessCompleted(*device);
    pool.ProcessCompleted(*device);
    // Every fence went back to the free stack: acquiring as many again allocates nothing new.
    const int allocated = pool.GetAllocatedRecordCount();
    std::vector<GPUFence*> again;
    for (int i = 0; i < allocated; ++i)
        again.push_back(pool.Acquire());
    EXPECT_EQ(pool.GetAllocatedRecordCount(), allocated);
}

TEST(GPUFencePool, ProcessThroughTheDeviceWait)
{
    ScopedTestGfxDevice device;
    CreateGPUFencePool();
    GPUFence* fence = AcquireGPUFence();
    ASSERT_NE(fence, nullptr);
    // No direct ProcessCompleted call is made here; the wait itself has to process the global
    // pool.
    device->WaitForAsyncCommands();
    EXPECT_EQ(fence->generation.load(), 2u);
    DestroyGPUFencePool();
    EXPECT_EQ(AcquireGPUFence(), nullptr);
}

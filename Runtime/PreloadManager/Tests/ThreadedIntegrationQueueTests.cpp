// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/ThreadedIntegrationQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/InstanceID.h"

// Checks the chunked queue from a single thread first, where order and chunk sizes can be counted
// exactly, then with a writer and a reader running at once. Front only peeks, so each element is
// read through it and then consumed with Pop.
TEST(ThreadedIntegrationQueue, ElementsComeOutInOrderAcrossChunksThatDoubleInSize)
{
    ThreadedIntegrationQueue<InstanceID> queue(kMemSerialization);
    EXPECT_EQ(queue.Front(), nullptr);
    EXPECT_EQ(queue.GetWriteChunkCapacity(), 1024u);

    // 1024 + 2048 fill two chunks; one more opens a third of 4096.
    const int count = 1024 + 2048 + 1;
    for (int i = 0; i < count; ++i)
    {
        queue.Push(i);
        // Push 1024 fills the first chunk exactly; the next chunk is linked only by the push that
        // finds no room.
        if (i == 1023)
        {
            EXPECT_EQ(queue.GetWriteChunkCapacity(), 1024u);
        }
    }
    EXPECT_EQ(queue.GetWriteChunkCapacity(), 4096u);

    for (int i = 0; i < count; ++i)
    {
        const InstanceID* front = queue.Front();
        ASSERT_NE(front, nullptr);
        ASSERT_EQ(*front, i);
        queue.Pop();
    }
    EXPECT_EQ(queue.Front(), nullptr);
    queue.Push(7); // the reader's chunk is the writer's again
    ASSERT_NE(queue.Front(), nullptr);
    EXPECT_EQ(*queue.Front(), 7);
}

TEST(ThreadedIntegrationQueue, AReaderOnAnotherThreadSeesEveryElementOnceInOrder)
{
    ThreadedIntegrationQueue<InstanceID> queue(kMemSerialization);
    // Spans five chunks, as the first four hold 15360 elements, so reading crosses several chunk
    // borders.
    const int count = 20000;
    std::thread writer(
        [&queue]
        {
            for (int i = 0; i < count; ++i)
                queue.Push(i);
        });
    int expected = 0;
    while (expected < count)
    {
        if (const InstanceID* front = queue.Front())
        {
            ASSERT_EQ(*front, expected);
            queue.Pop();
            ++expected;
        }
        else
        {
            // Null means only that nothing new is published yet, so the reader tries again.
            CurrentThreadPause();
        }
    }
    writer.join();
    EXPECT_EQ(queue.Front(), nullptr);
}

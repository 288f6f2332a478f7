// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicQueue.h"

namespace
{
// The three slots get consecutive values, so a test can tell them apart: payload 100 is stored as
// 100, 101, 102. The node is allocated under kMemTest, and the tests free what they dequeue under
// the same label.
AtomicQueueNode* NewNode(uintptr_t payload)
{
    AtomicQueueNode* node = static_cast<AtomicQueueNode*>(KORVA_MALLOC_ALIGNED(kMemTest, sizeof(AtomicQueueNode), 16));
    node->SetNext(nullptr);
    node->SetData(0, reinterpret_cast<void*>(payload));
    node->SetData(1, reinterpret_cast<void*>(payload + 1));
    node->SetData(2, reinterpret_cast<void*>(payload + 2));
    return node;
}

uintptr_t PayloadOf(const AtomicQueueNode* node)
{
    return reinterpret_cast<uintptr_t>(node->GetData(0));
}
} // namespace

TEST(AtomicQueue, DequeueOnAnEmptyQueueReturnsNull)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemTest);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);
    DestroyAtomicQueue(queue, kMemTest);
    // Destroying a null queue must be accepted as a no-op.
    DestroyAtomicQueue(nullptr, kMemTest);
}

TEST(AtomicQueue, DequeueYieldsPayloadsInOrderInThePreviousDummies)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemTest);
    AtomicQueueNode* a = NewNode(100);
    AtomicQueueNode* b = NewNode(200);
    queue->Enqueue(a);
    queue->Enqueue(b);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicQueueNode* first = queue->Dequeue();
    AtomicQueueNode* second = queue->Dequeue();
    // Two payloads went in, so the third call finds nothing, although the queue still keeps one
    // node as its dummy.
    EXPECT_EQ(queue->Dequeue(), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PayloadOf(first), 100u);
    // Slot 2 is checked too, since the whole payload has to move into the node handed back, not
    // just slot 0.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first->GetData(2)), 102u);
    EXPECT_EQ(PayloadOf(second), 200u);
    // The first node handed back is the queue's original dummy, the second is A; B stays in as the new dummy.
    EXPECT_NE(first, a);
    EXPECT_NE(first, b);
    EXPECT_EQ(second, a);

    KORVA_FREE(kMemTest, first);
    KORVA_FREE(kMemTest, second);
    DestroyAtomicQueue(queue, kMemTest); // frees B
}

TEST(AtomicQueue, EnqueueAllKeepsTheChainOrder)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemTest);
    AtomicQueueNode* nodes[3] = {NewNode(1), NewNode(2), NewNode(3)};
    // The caller links the chain itself; the last node keeps the null link from NewNode. Queued
    // behind the single payload 0, the chain must come out as 1, 2, 3.
    nodes[0]->SetNext(nodes[1]);
    nodes[1]->SetNext(nodes[2]);
    queue->Enqueue(NewNode(0));
    queue->EnqueueAll(nodes[0], nodes[2]);
    for (uintptr_t expected = 0; expected < 4; ++expected)
    {
        AtomicQueueNode* node = queue->Dequeue();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(PayloadOf(node), expected);
        // Freeing at once is fine here because no other thread uses the queue.
        KORVA_FREE(kMemTest, node);
    }
    EXPECT_TRUE(queue->IsEmpty());
    DestroyAtomicQueue(queue, kMemTest);
}

TEST(AtomicQueue, DequeueIfFrontTakesOnlyTheOldestPayloadWhenItIsTheNamedOne)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemTest);
    EXPECT_EQ(queue->DequeueIfFront(reinterpret_cast<void*>(uintptr_t{10})), nullptr); // empty
    queue->Enqueue(NewNode(10));
    queue->Enqueue(NewNode(20));

    EXPECT_EQ(queue->DequeueIfFront(reinterpret_cast<void*>(uintptr_t{20})), nullptr); // not the oldest
    // A null name must not match while payload 10 is at the front.
    EXPECT_EQ(queue->DequeueIfFront(nullptr), nullptr);
    // Succeeds only if the refused calls before it left the queue unchanged.
    AtomicQueueNode* first = queue->DequeueIfFront(reinterpret_cast<void*>(uintptr_t{10}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PayloadOf(first), 10u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first->GetData(1)), 11u);
    AtomicQueueNode* second = queue->Dequeue();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PayloadOf(second), 20u);
    EXPECT_TRUE(queue->IsEmpty());

    KORVA_FREE(kMemTest, first);
    KORVA_FREE(kMemTest, second);
    DestroyAtomicQueue(queue, kMemTest);
}

// Producers enqueue numbered payloads; consumers keep the nodes they get back until every thread is done (another
// consumer may still read a node just handed back). Every payload arrives exactly once and each consumer sees each
// producer's payloads in increasing order.
TEST(AtomicQueue, ManyProducersAndConsumersKeepFifoOrderPerProducer)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kPerProducer = 20000;
    AtomicQueue* queue = CreateAtomicQueue(kMemTest);
    std::atomic<int> consumed{0};
    std::atomic<int> orderViolations{0};
    // One counter for each of the 60000 payloads, starting at zero. They are atomic because a
    // payload delivered twice could reach two consumers at the same time.
    std::vector<std::atomic<int>> received(kProducers * kPerProducer);
    // Each consumer appends only to its own vector, so no lock is needed.
    std::vector<std::vector<AtomicQueueNode*>> returned(kConsumers);

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back(
            [&, p]
            {
                // The producer goes in the upper half and the index in the lower, so producer 2
                // with index 5 gives 0x200000005. This needs a 64-bit uintptr_t.
                for (int i = 0; i < kPerProducer; ++i)
                    queue->Enqueue(NewNode(static_cast<uintptr_t>(p) << 32 | static_cast<uintptr_t>(i)));
            });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back(
            [&, c]
            {
                // Last index seen from each producer, local to this consumer. It starts at -1 so
                // that index 0 counts as increasing.
                int last[kProducers];
                for (int& value : last)
                    value = -1;
                // The shared total ends the loop, not a null result: an empty queue may only mean
                // that the producers are behind.
                while (consumed.load() < kProducers * kPerProducer)
                {
                    AtomicQueueNode* node = queue->Dequeue();
                    if (node == nullptr)
                        continue;
                    uintptr_t payload = PayloadOf(node);
                    int producer = static_cast<int>(payload >> 32);
                    int index = static_cast<int>(payload & 0xFFFFFFFFu);
                    // Gaps are expected, as other consumers take the indices between. Seeing 4 and
                    // then 9 is fine; 9 and then 7, or 9 twice, is a violation.
                    if (index <= last[producer])
                        orderViolations.fetch_add(1);
                    last[producer] = index;
                    received[producer * kPerProducer + index].fetch_add(1);
                    returned[c].push_back(node);
                    consumed.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(orderViolations.load(), 0);
    int wrong = 0;
    // A count of 0 is a lost payload and 2 or more a duplicated one; both add one to wrong.
    for (std::atomic<int>& count : received)
        wrong += count.load() != 1 ? 1 : 0;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(queue->IsEmpty());
    // These 60000 nodes include the queue's original dummy. The enqueued node that took over as
    // dummy is still inside and goes with DestroyAtomicQueue.
    for (std::vector<AtomicQueueNode*>& nodes : returned)
        for (AtomicQueueNode* node : nodes)
            KORVA_FREE(kMemTest, node);
    DestroyAtomicQueue(queue, kMemTest);
}

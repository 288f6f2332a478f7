// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What remains of the low-level network manager and the downloaded-bundle cache in this program: no code creates
// either, so their clean-ups at runtime shutdown find nothing. Present: the single-producer single-consumer queue
// the network worker exchanges packets through, the connection identifier generator, the millisecond clock,
// and the pause notice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A single-producer single-consumer queue of pointers: a linked list with a dummy head. Popped nodes are not
// freed; the producer recycles them (the nodes between the first recycled node and the consumer's position)
// before allocating new ones. One producer thread and one consumer thread.
template <class T> class SpscQueue
{
public:
    SpscQueue()
    {
        Node* dummy = new Node{nullptr, nullptr};
        ++m_AllocatedNodes;
        m_Head.store(dummy, std::memory_order_relaxed);
        m_Tail = dummy;
        m_FirstRecycled = dummy;
        m_CachedHead = dummy;
    }
    ~SpscQueue()
    {
        Node* node = m_FirstRecycled;
        while (node != nullptr)
        {
            Node* next = node->next.load(std::memory_order_relaxed);
            delete node;
            node = next;
        }
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    /// Producer side.
    void Push(T* value)
    {
        Node* node = TakeRecycledNode();
        if (node == nullptr)
        {
            node = new Node{nullptr, nullptr};
            ++m_AllocatedNodes;
        }
        node->next.store(nullptr, std::memory_order_relaxed);
        node->value = value;
        m_Count.fetch_add(1, std::memory_order_relaxed);
        m_Tail->next.store(node, std::memory_order_release);
        m_Tail = node;
    }
    /// Consumer side: false when empty.
    bool Pop(T*& outValue)
    {
        Node* head = m_Head.load(std::memory_order_relaxed);
        Node* next = head->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return false;
        outValue = next->value;
        m_Head.store(next, std::memory_order_release);
        m_Count.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }
    size_t GetCount() const { return m_Count.load(std::memory_order_relaxed); }
    /// Nodes allocated so far (the dummy included); producer side.
    size_t GetAllocatedNodeCount() const { return m_AllocatedNodes; }

private:
    struct Node
    {
        std::atomic<Node*> next;
        T* value;
    };

    Node* TakeRecycledNode()
    {
        if (m_FirstRecycled == m_CachedHead)
        {
            m_CachedHead = m_Head.load(std::memory_order_acquire);
            if (m_FirstRecycled == m_CachedHead)
                return nullptr;
        }
        Node* node = m_FirstRecycled;
        m_FirstRecycled = node->next.load(std::memory_order_relaxed);
        return node;
    }

    std::atomic<Node*> m_Head; // consumer position (the dummy)
    Node* m_CachedHead;        // producer's view of the consumer position
    Node* m_FirstRecycled;     // producer side
    Node* m_Tail;              // producer side
    std::atomic<size_t> m_Count{0};
    size_t m_AllocatedNodes = 0;
};

/// The next value of a xorshift128 generator seeded once, on first use, from the calendar time. Any thread.
uint32_t GenerateConnectionId();
/// The realtime since start-up in milliseconds, truncated to 32 bits.
uint32_t GetTimeMilliseconds();
/// True when the network manager exists; never in this program.
bool HasLowLevelNetworkManager();
/// Runtime clean-up: with no manager, nothing changes.
void ShutdownLowLevelNetworkManager();
/// The pause notice: logs "Network layer will still work after application suspends" when pausing with an active
/// manager; nothing otherwise.
void LowLevelNetworkOnPlayerPause(bool paused);
/// Exit clean-up of the downloaded-bundle caching manager: with none created, nothing is freed.
bool HasCachingManager();
void CleanupCachingManager();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The queue through which a load operation hands objects from the loading thread to the main thread: one writer,
// one reader, no locks. A linked list of chunks, each with atomic counts of written and read elements:
//
//   head (reader) ─► [1024: all read] ─► [2048: partly read] ─► [4096: being written] ◄─ tail (writer)
//
// The writer links a chunk twice the size of the last when that one is full; the reader frees a chunk it has
// emptied once a next one exists (only then can the writer no longer add to it).
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Allocator/MemoryMacros.h"

template <typename T> class ThreadedIntegrationQueue
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied into raw chunk memory");

public:
    static constexpr uint32_t kFirstChunkCapacity = 1024;

    /// Chunks are allocated under `label` (Serialization for the load operations' queues).
    explicit ThreadedIntegrationQueue(MemLabelId label) : m_Label(label) { m_Head = m_Tail = NewChunk(kFirstChunkCapacity); }
    /// Frees every chunk; neither side may use the queue any more.
    ~ThreadedIntegrationQueue()
    {
        while (m_Head != nullptr)
        {
            Chunk* next = m_Head->next.load(std::memory_order_relaxed);
            KORVA_FREE(m_Label, m_Head);
            m_Head = next;
        }
    }
    ThreadedIntegrationQueue(const ThreadedIntegrationQueue&) = delete;
    ThreadedIntegrationQueue& operator=(const ThreadedIntegrationQueue&) = delete;

    /// Appends an element and publishes it to the reader. The writer's thread only.
    void Push(const T& value)
    {
        uint32_t written = m_Tail->written.load(std::memory_order_relaxed);
        if (written == m_Tail->capacity)
        {
            Chunk* chunk = NewChunk(m_Tail->capacity * 2);
            m_Tail->next.store(chunk, std::memory_order_release);
            m_Tail = chunk;
            written = 0;
        }
        m_Tail->Elements()[written] = value;
        m_Tail->written.fetch_add(1, std::memory_order_release);
    }

    /// The oldest element not yet consumed, or null when the writer has published none. The reader's thread only.
    const T* Front()
    {
        for (;;)
        {
            const uint32_t read = m_Head->read.load(std::memory_order_relaxed);
            if (read < m_Head->written.load(std::memory_order_acquire))
                return &m_Head->Elements()[read];
            Chunk* next = m_Head->next.load(std::memory_order_acquire);
            if (next == nullptr)
                return nullptr;
            // A next chunk exists, so this one is full; the writer may have filled it after the count was read
            // above, and linking the next chunk (acquired here) published those last elements too.
            if (read < m_Head->capacity)
                return &m_Head->Elements()[read];
            // Full and every element read: empty for good.
            KORVA_FREE(m_Label, m_Head);
            m_Head = next;
        }
    }

    /// Consumes the element Front returned. The reader's thread only.
    void Pop() { m_Head->read.fetch_add(1, std::memory_order_relaxed); }

    /// Capacity of the chunk the writer fills; the writer's thread only.
    uint32_t GetWriteChunkCapacity() const { return m_Tail->capacity; }

private:
    struct Chunk
    {
        std::atomic<uint32_t> written{0};
        std::atomic<uint32_t> read{0};
        uint32_t capacity;
        std::atomic<Chunk*> next{nullptr};

        T* Elements() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kElementsOffset); }
    };
    static constexpr size_t kElementsOffset = (sizeof(Chunk) + alignof(T) - 1) / alignof(T) * alignof(T);

    Chunk* NewChunk(uint32_t capacity)
    {
        void* memory = KORVA_MALLOC_ALIGNED(m_Label, kElementsOffset + capacity * sizeof(T),
                                            alignof(Chunk) > alignof(T) ? alignof(Chunk) : alignof(T));
        Chunk* chunk = new (memory) Chunk();
        chunk->capacity = capacity;
        return chunk;
    }

    MemLabelId m_Label;
    Chunk* m_Head; // reader's side
    Chunk* m_Tail; // writer's side
};

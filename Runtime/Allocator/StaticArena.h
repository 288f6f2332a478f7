// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Bump storage for the memory manager and the allocator objects it creates: the manager must not
// take memory from the heap it manages. Nothing placed here is ever released.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

class StaticArena
{
public:
    constexpr StaticArena(unsigned char* buffer, size_t size) : m_Buffer(buffer), m_Size(size) {}
    StaticArena(const StaticArena&) = delete;
    StaticArena& operator=(const StaticArena&) = delete;

    /// Constructs a T in the next free bytes; traps when the arena is exhausted.
    template <typename T, typename... Args> T* New(Args&&... args)
    {
        return new (Take(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    /// The next `size` bytes aligned to `alignment`; traps when they would pass the end. Not thread-safe:
    /// used while the manager is built and set up.
    void* Take(size_t size, size_t alignment)
    {
        size_t offset = (m_Used + alignment - 1) & ~(alignment - 1);
        if (offset > m_Size || size > m_Size - offset)
            __builtin_trap(); // nothing could allocate yet to report it: stop at once
        m_Used = offset + size;
        return m_Buffer + offset;
    }

    size_t GetUsed() const { return m_Used; }
    size_t GetSize() const { return m_Size; }

private:
    unsigned char* m_Buffer;
    size_t m_Size;
    size_t m_Used = 0;
};

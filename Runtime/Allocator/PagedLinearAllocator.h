// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Bump allocation over pages of a PageAllocator; nothing is freed individually, everything goes
// when the page allocator is released.
#pragma once

#include <cstddef>
#include <cstdint>

class PageAllocator;

class PagedLinearAllocator
{
public:
    /// Takes a first page of 32768 bytes from `pages`, which must outlive this allocator.
    explicit PagedLinearAllocator(PageAllocator& pages);

    /// `size` bytes rounded up to a multiple of 8, 8-byte aligned; null when no page can be had.
    /// One thread at a time.
    void* Allocate(size_t size);
    /// Starts a page of `size` bytes; false when none can be had.
    bool NewPage(size_t size);

    size_t GetUsed() const { return m_Used; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    uint8_t* m_Page = nullptr;
    uint32_t m_Used = 0;
    uint32_t m_Capacity = 0;
    PageAllocator* m_Pages;
};

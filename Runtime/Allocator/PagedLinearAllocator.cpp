// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/PagedLinearAllocator.h"

#include "Runtime/Allocator/PageAllocator.h"

// Serves requests by moving an offset through the current page, and takes another page when the
// rest is too small.
PagedLinearAllocator::PagedLinearAllocator(PageAllocator& pages) : m_Pages(&pages)
{
    NewPage(PageAllocator::kPageSize);
}

// The unused rest of the old page is given up. On failure the capacity is 0, so the next Allocate
// tries for a page again.
bool PagedLinearAllocator::NewPage(size_t size)
{
    m_Page = static_cast<uint8_t*>(m_Pages->AllocatePage(size));
    m_Used = 0;
    m_Capacity = m_Page != nullptr ? static_cast<uint32_t>(size) : 0;
    return m_Page != nullptr;
}

void* PagedLinearAllocator::Allocate(size_t size)
{
    // Rounds up to a multiple of 8: 13 becomes 16.
    size = (size + 7) & ~size_t(7);
    // Pages hold at most 4 GB: the used and capacity counts are 32-bit.
    if (size > UINT32_MAX)
        return nullptr;
    if (m_Page == nullptr || m_Used + size > m_Capacity)
    {
        // A request of 40000 bytes gets a page of exactly that size.
        if (!NewPage(size > PageAllocator::kPageSize ? size : PageAllocator::kPageSize))
            return nullptr;
    }
    void* pointer = m_Page + m_Used;
    m_Used += static_cast<uint32_t>(size);
    return pointer;
}

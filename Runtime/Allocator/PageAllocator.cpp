// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/PageAllocator.h"

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/TextUtilities.h"

// Hands out pages through a fixed table of slots and frees them together in Release, which the
// destructor also runs. An atomic counter assigns the slots, and Release sets it back to 0 so that
// the table can be filled again.
PageAllocator::PageAllocator(const char* name, MemLabelId label) : m_Name(name), m_Label(label) {}

PageAllocator::~PageAllocator()
{
    Release();
}

void* PageAllocator::AllocatePage(size_t size)
{
    // One atomic step takes a slot, so jobs on several threads may add pages at once.
    int slot = m_PageCount.fetch_add(1, std::memory_order_relaxed);
    if (slot >= kMaxPages)
    {
        core::string maximum = FormatBytes(static_cast<int64_t>(kMaxPages * kPageSize));
        KORVA_ERROR("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, maximum.c_str());
        return nullptr;
    }
    void* page = AllocateMemory(size, kPageAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    // A failed allocation stores null and still uses up its slot.
    m_Pages[slot] = page;
    return page;
}

void PageAllocator::Release()
{
    int count = GetPageCount();
    for (int i = 0; i < count; ++i)
    {
        FreeMemory(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_relaxed);
}

int PageAllocator::GetPageCount() const
{
    int count = m_PageCount.load(std::memory_order_relaxed);
    // Refused calls raise the counter too, so it is capped here: after 8193 calls it holds 8193,
    // but Release may only walk slots 0 to 8191.
    return count < kMaxPages ? count : kMaxPages;
}

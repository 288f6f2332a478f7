// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/PagedLinearAllocator.h"

// Checks how PagedLinearAllocator carves blocks out of pages borrowed from a PageAllocator. Sizes
// are rounded up to multiples of 8 and bumped along the current page, and a request that does not
// fit opens another page. Capacity and used bytes describe the current page, while the page count
// comes from the PageAllocator, which is declared first and so outlives the allocator using it.
TEST(PagedLinearAllocator, BumpsRoundedSizesWithinAPage)
{
    auto pages = std::make_unique<PageAllocator>("test pages", kMemTempJobAlloc);
    PagedLinearAllocator allocator(*pages);
    EXPECT_EQ(pages->GetPageCount(), 1);
    EXPECT_EQ(allocator.GetCapacity(), 32768u);
    auto* first = static_cast<uint8_t*>(allocator.Allocate(5));
    auto* second = static_cast<uint8_t*>(allocator.Allocate(16));
    // 5 bytes take 8, so the second block starts at offset 8 and use ends at 8 + 16 = 24.
    EXPECT_EQ(second - first, 8);
    EXPECT_EQ(allocator.GetUsed(), 24u);
    EXPECT_EQ(pages->GetPageCount(), 1);
}

TEST(PagedLinearAllocator, RequestBeyondThePageOpensAPageOfItsOwnSize)
{
    struct PageCase
    {
        size_t size;
        size_t capacity;
    };
    // 40000 is already a multiple of 8; 40001 rounds up to 40008.
    const PageCase kCases[] = {{40000, 40000}, {40001, 40008}};
    for (const PageCase& c : kCases)
    {
        SCOPED_TRACE(c.size);
        auto pages = std::make_unique<PageAllocator>("test pages", kMemTempJobAlloc);
        PagedLinearAllocator allocator(*pages);
        void* block = allocator.Allocate(c.size);
        ASSERT_NE(block, nullptr);
        // One page was opened by the constructor, the other by the large request.
        EXPECT_EQ(pages->GetPageCount(), 2);
        EXPECT_EQ(allocator.GetCapacity(), c.capacity);
        EXPECT_EQ(allocator.GetUsed(), c.capacity);
    }
}

TEST(PagedLinearAllocator, FullPageIsFollowedByAStandardPage)
{
    auto pages = std::make_unique<PageAllocator>("test pages", kMemTempJobAlloc);
    PagedLinearAllocator allocator(*pages);
    allocator.Allocate(30000);
    // 30000 + 3000 = 33000 exceeds 32768, so the remaining 2768 bytes are passed over.
    allocator.Allocate(3000);
    EXPECT_EQ(pages->GetPageCount(), 2);
    EXPECT_EQ(allocator.GetCapacity(), 32768u);
    EXPECT_EQ(allocator.GetUsed(), 3000u);
}

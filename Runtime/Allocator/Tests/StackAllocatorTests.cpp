// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"

namespace
{
// Exercises a StackAllocator over a small 4096-byte block, with a fresh stack for each fixture
// test. Blocks are pushed upwards, and a block freed below the top leaves the totals at once, but
// its space is reused only when everything above it is gone. Requests too big for the block go to
// the fallback label yet are still freed through the stack. The last test builds its own larger
// stack and asks the system which pages are resident, to show that discarding returns unused
// memory without touching live blocks.
class StackAllocatorFixture : public testing::Test
{
protected:
    StackAllocator m_Stack{4096, kMemTempJobAlloc, "test stack", GetMemoryManager()};
};
using StackAllocatorTest = StackAllocatorFixture;
} // namespace

TEST_F(StackAllocatorTest, OutOfOrderFreesReleaseOnceEverythingAboveIsGone)
{
    // Every order of freeing three blocks empties the stack, and the space is reused from the bottom.
    std::array<int, 3> order = {0, 1, 2};
    // The array starts sorted, so next_permutation visits all six orders and returns false when it
    // wraps round to 0, 1, 2.
    do
    {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        void* blocks[3];
        for (void*& block : blocks)
            block = m_Stack.Allocate(100, 16);
        for (int index : order)
            m_Stack.Deallocate(blocks[index]);
        EXPECT_TRUE(m_Stack.IsEmpty());
        EXPECT_EQ(m_Stack.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(m_Stack.GetNumberOfAllocations(), 0);
        void* again = m_Stack.Allocate(100, 16);
        EXPECT_EQ(again, blocks[0]);
        // The stack has to be empty again before the next order, or blocks[0] would not be the
        // bottom block.
        m_Stack.Deallocate(again);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(StackAllocatorTest, FreeingTheMiddleThenTheTopMovesTheTopBelowBoth)
{
    void* a = m_Stack.Allocate(100, 16);
    void* b = m_Stack.Allocate(100, 16);
    void* c = m_Stack.Allocate(100, 16);
    m_Stack.Deallocate(b);
    EXPECT_TRUE(m_Stack.Contains(c));
    // The freed middle block is out of the total, 300 - 100 = 200, though c still pins its space.
    EXPECT_EQ(m_Stack.GetAllocatedMemorySize(), 200u);
    m_Stack.Deallocate(c);
    EXPECT_EQ(m_Stack.Allocate(100, 16), b) << "the next block starts where the freed middle one did";
    // Two headers remain, those of a and of the block just placed at b.
    EXPECT_EQ(m_Stack.GetBookkeepingMemorySize(), 2 * StackAllocator::kHeaderSize);
    // The address in b is live again because the last allocation reused it, so this is not a
    // second free of the old block.
    m_Stack.Deallocate(b);
    m_Stack.Deallocate(a);
    EXPECT_TRUE(m_Stack.IsEmpty());
}

TEST_F(StackAllocatorTest, TopBlockGrowsInPlaceAndOthersMove)
{
    auto* below = static_cast<uint8_t*>(m_Stack.Allocate(64, 16));
    auto* top = static_cast<uint8_t*>(m_Stack.Allocate(64, 16));
    std::memset(below, 0x11, 64);
    EXPECT_EQ(m_Stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(m_Stack.GetPtrSize(top), 1000u);
    // This block is not on top, but a smaller size needs no room above it.
    EXPECT_EQ(m_Stack.Reallocate(below, 32, 16), below) << "shrinking stays in place";

    // Growing from 32 to 200 bytes would run into the block above, so the contents are copied to a
    // new place over the top.
    auto* moved = static_cast<uint8_t*>(m_Stack.Reallocate(below, 200, 16));
    EXPECT_NE(moved, below);
    // The earlier shrink left 32 bytes in the block, so no more than those have to survive the
    // move.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(moved[i], 0x11);
    // The old place was freed by the move; otherwise three blocks would count.
    EXPECT_EQ(m_Stack.GetNumberOfAllocations(), 2);
    m_Stack.Deallocate(moved);
    m_Stack.Deallocate(top);
    EXPECT_TRUE(m_Stack.IsEmpty());
}

TEST_F(StackAllocatorTest, LargerAlignmentsEnlargeTheHeaderArea)
{
    const size_t kAlignments[] = {16, 32, 64, 128};
    for (size_t alignment : kAlignments)
    {
        SCOPED_TRACE(alignment);
        void* block = m_Stack.Allocate(24, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_TRUE(m_Stack.Contains(block));
        // Freeing in each round brings the top back to the bottom, so every alignment is tried
        // from the same start.
        m_Stack.Deallocate(block);
    }
}

TEST_F(StackAllocatorTest, RequestLargerThanTheBlockGoesToTheFallbackLabel)
{
    BaseAllocator* fallback = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
    int before = fallback->GetNumberOfAllocations();
    void* inside = m_Stack.Allocate(64, 16);
    auto* outside = static_cast<uint8_t*>(m_Stack.Allocate(8000, 16));
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(GetMemoryManager().GetAllocatorContainingPtr(outside), fallback);
    // Contains also answers true for blocks held by the fallback, so it does not prove that a
    // pointer lies inside the 4096 bytes.
    EXPECT_TRUE(m_Stack.Contains(outside));
    EXPECT_EQ(m_Stack.GetPtrSize(outside), 8000u);
    std::memset(outside, 0x7E, 8000);
    m_Stack.Deallocate(outside);
    EXPECT_EQ(fallback->GetNumberOfAllocations(), before);
    m_Stack.Deallocate(inside);
    EXPECT_TRUE(m_Stack.IsEmpty());
}

TEST(StackAllocatorPages, DiscardingGivesBackThePagesAboveTheTopAndKeepsLiveBlocks)
{
    constexpr size_t kBlockSize = 256 * 1024;
    StackAllocator stack(kBlockSize, kMemTempJobAlloc, "test stack", GetMemoryManager());
    const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto residentPagesIn = [&](const void* start, size_t size)
    {
        // mincore needs a page-aligned start, and pages shared with neighbouring blocks would blur
        // the count, so the start rounds up and the end rounds down to whole pages.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + pageSize - 1) & ~(pageSize - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(pageSize - 1);
        std::vector<unsigned char> pages((end - first) / pageSize);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(first), end - first, pages.data()), 0);
        // Bit 0 of each byte says whether that page is resident.
        return std::count_if(pages.begin(), pages.end(), [](unsigned char page) { return (page & 1) != 0; });
    };

    uint8_t* kept = static_cast<uint8_t*>(stack.Allocate(8192, 16));
    std::memset(kept, 0x5A, 8192);
    const size_t burstSize = 200 * 1024;
    uint8_t* burst = static_cast<uint8_t*>(stack.Allocate(burstSize, 16));
    // Residency measured on a fallback block would say nothing about the stack's own pages.
    ASSERT_TRUE(stack.InBlock(burst));
    std::memset(burst, 0xC3, burstSize);
    stack.Deallocate(burst);
    // Freeing alone keeps the pages resident. With 4096-byte pages the 204800 bytes cover 49 or 50
    // whole pages, above the 40 asked for.
    ASSERT_GT(residentPagesIn(burst, burstSize), 40);

    stack.DiscardUnusedPages();
    EXPECT_EQ(residentPagesIn(burst, burstSize), 0) << "the burst's pages left resident memory";
    EXPECT_TRUE(std::all_of(kept, kept + 8192, [](uint8_t byte) { return byte == 0x5A; })) << "a live block keeps its bytes";
    uint8_t* again = static_cast<uint8_t*>(stack.Allocate(burstSize, 16));
    EXPECT_EQ(again, burst) << "the stack goes on from the same place";
    // The discarded range has to stay writable, since the stack hands it out again.
    std::memset(again, 1, burstSize);
    stack.Deallocate(again);
    stack.Deallocate(kept);
}

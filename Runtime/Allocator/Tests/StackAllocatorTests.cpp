// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"

namespace
{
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
    EXPECT_EQ(m_Stack.GetAllocatedMemorySize(), 200u);
    m_Stack.Deallocate(c);
    EXPECT_EQ(m_Stack.Allocate(100, 16), b) << "the next block starts where the freed middle one did";
    EXPECT_EQ(m_Stack.GetBookkeepingMemorySize(), 2 * StackAllocator::kHeaderSize);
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
    EXPECT_EQ(m_Stack.Reallocate(below, 32, 16), below) << "shrinking stays in place";

    auto* moved = static_cast<uint8_t*>(m_Stack.Reallocate(below, 200, 16));
    EXPECT_NE(moved, below);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(moved[i], 0x11);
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
    EXPECT_TRUE(m_Stack.Contains(outside));
    EXPECT_EQ(m_Stack.GetPtrSize(outside), 8000u);
    std::memset(outside, 0x7E, 8000);
    m_Stack.Deallocate(outside);
    EXPECT_EQ(fallback->GetNumberOfAllocations(), before);
    m_Stack.Deallocate(inside);
    EXPECT_TRUE(m_Stack.IsEmpty());
}

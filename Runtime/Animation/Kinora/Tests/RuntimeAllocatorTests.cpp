// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Testing/LogCapture.h"

namespace KinoraTests
{
namespace
{
using kinora::memory::ChainedAllocator;
using kinora::memory::InPlaceAllocator;

// Follows the next links from the first block until null, so an empty chain counts as 0. The tests
// use it to see whether a request was served from an existing block or opened another one.
int ChainLength(const ChainedAllocator& allocator)
{
    int length = 0;
    for (const ChainedAllocator::Block* block = allocator.GetFirstBlock(); block != nullptr; block = block->next)
        ++length;
    return length;
}

// The end test allows equality, so a piece that uses the block's last byte still counts as inside.
// Capacity is measured from dataStart, not from the block record.
bool InsideBlock(const ChainedAllocator::Block* block, const void* pointer, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return p >= block->dataStart && p + size <= block->dataStart + block->capacity;
}

TEST(ChainedAllocator, TwoSmallRequestsShareTheFirstBlockAtTheNextAlignedAddress)
{
    ChainedAllocator allocator(kMemAnimation, 4096);
    void* first = allocator.Allocate(100, 16);
    void* second = allocator.Allocate(100, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(ChainLength(allocator), 1);
    // The request needs 100 bytes, but a new block is never smaller than the block size here,
    // which leaves room for the second request.
    EXPECT_EQ(allocator.GetFirstBlock()->capacity, 4096u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // 100 bytes end at +100; the next 16-byte boundary is +112.
    EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(first) + 112);
    EXPECT_TRUE(InsideBlock(allocator.GetFirstBlock(), second, 100));
}

TEST(ChainedAllocator, ALargeRequestGetsABlockOfItsSizeAndTheNextABlockOfTheBlockSize)
{
    ChainedAllocator allocator(kMemAnimation, 4096);
    void* large = allocator.Allocate(10000, 16);
    ASSERT_NE(large, nullptr);
    // A request above the block size gets a block with just its own 10000 bytes, so nothing is
    // left over. The 8 bytes that follow must open a second block, which goes back to the usual
    // 4096.
    EXPECT_EQ(allocator.GetFirstBlock()->capacity, 10000u);
    void* small = allocator.Allocate(8, 8);
    ASSERT_EQ(ChainLength(allocator), 2);
    EXPECT_EQ(allocator.GetLastBlock()->capacity, 4096u);
    EXPECT_TRUE(InsideBlock(allocator.GetLastBlock(), small, 8));
}

TEST(ChainedAllocator, ABlockForARequestAlignedBeyondSixteenHoldsItsWholeCapacity)
{
    // Small blocks land at varied 16-byte addresses; raising the data start to 64 must stay inside the block's memory.
    std::vector<std::unique_ptr<ChainedAllocator>> allocators;
    for (int i = 0; i < 64; ++i)
    {
        SCOPED_TRACE(i);
        // Each allocator stays alive in the vector, so its block keeps its address and the next
        // one has to land elsewhere. That is what varies the addresses from round to round.
        allocators.push_back(std::make_unique<ChainedAllocator>(kMemAnimation, 64));
        void* piece = allocators.back()->Allocate(64, 64);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % 64, 0u);
        const ChainedAllocator::Block* block = allocators.back()->GetFirstBlock();
        // The allocation header knows the real size of the memory that begins at the block record.
        // Comparing against it checks the block's claimed capacity independently of the
        // allocator's own arithmetic.
        const auto* memoryEnd = reinterpret_cast<const uint8_t*>(block) + AllocationHeader::GetSize(block);
        EXPECT_LE(block->dataStart + block->capacity, memoryEnd);
    }
}

TEST(ChainedAllocator, DeallocateChangesNothingAndResetEmptiesTheChain)
{
    ChainedAllocator allocator(kMemAnimation, 512);
    allocator.Reset(); // empty: nothing to do
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    void* p = allocator.Allocate(64, 16);
    const uint8_t* cursor = allocator.GetCursor();
    // Giving back a piece does not move the cursor, even for the latest piece. The bytes are
    // released with the whole chain in Reset.
    allocator.Deallocate(p);
    EXPECT_EQ(allocator.GetCursor(), cursor);
    EXPECT_EQ(ChainLength(allocator), 1);

    allocator.Reset();
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    EXPECT_EQ(allocator.GetLastBlock(), nullptr);
    EXPECT_EQ(allocator.GetCursor(), nullptr);
    // Reset keeps the configured block size, so the allocator can be used again: the next 16 bytes
    // open a fresh block of 512.
    EXPECT_EQ(allocator.GetBlockSize(), 512u);
    ASSERT_NE(allocator.Allocate(16, 16), nullptr);
    EXPECT_EQ(ChainLength(allocator), 1);
    EXPECT_EQ(allocator.GetFirstBlock()->capacity, 512u);
}

TEST(ChainedAllocator, ReserveMakesOneBlockOfTheExactSizeThatServesItsBytes)
{
    ChainedAllocator allocator(kMemAnimation, 4096);
    // Reserving nothing answers null and adds no empty block to the chain.
    EXPECT_EQ(allocator.Reserve(0), nullptr);
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);

    const ChainedAllocator::Block* block = allocator.Reserve(5000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->capacity, 5000u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->dataStart) % 16, 0u);
    // 4 x 1000 at alignment 16 (1000 pads to 1008) plus 976 at alignment 8 (from 4024): exactly 5000 bytes, padding included.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(InsideBlock(block, allocator.Allocate(1000, 16), 1000));
    EXPECT_TRUE(InsideBlock(block, allocator.Allocate(976, 8), 976));
    EXPECT_EQ(ChainLength(allocator), 1);
    // The block is full to the last byte, so even one byte at alignment 1 needs a new block.
    allocator.Allocate(1, 1);
    EXPECT_EQ(ChainLength(allocator), 2);
}

TEST(ChainedAllocator, AFailingBlockAllocationAnswersNullAndLeavesTheChain)
{
    ChainedAllocator allocator(kMemAnimation, 256);
    // A first successful request gives the chain a last block and a cursor, so there is state that
    // a failure could damage.
    ASSERT_NE(allocator.Allocate(200, 16), nullptr);
    const ChainedAllocator::Block* last = allocator.GetLastBlock();
    const uint8_t* cursor = allocator.GetCursor();
    // The memory manager refuses a request this close to the address space's size.
    LogCapture log;
    // Pointer sums wrap at this size: the cursor plus SIZE_MAX - 64 equals the cursor minus 65,
    // which would look like a piece that fits in the current block. The fit test must not be
    // fooled by that.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 64, 16), nullptr);
    EXPECT_EQ(allocator.Reserve(SIZE_MAX - 96), nullptr);
    EXPECT_TRUE(log.Contains("Overflow in memory allocator.")) << log.Text();
    // After both failures the chain is as before, so small requests can still use the rest of the
    // current block.
    EXPECT_EQ(allocator.GetLastBlock(), last);
    EXPECT_EQ(allocator.GetCursor(), cursor);
    EXPECT_EQ(ChainLength(allocator), 1);
}

TEST(HeapAllocator, ForwardsAlignedRequestsToTheLabelledHeap)
{
    kinora::memory::HeapAllocator allocator(kMemTempJobAlloc);
    void* block = allocator.Allocate(100, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    allocator.Deallocate(block);
    // Null is accepted and ignored, as with free.
    allocator.Deallocate(nullptr);
}

TEST(InPlaceAllocator, CarvesAlignedPiecesAndAnswersNullPastItsEnd)
{
    // The buffer starts on a 64-byte boundary, so aligned addresses and aligned offsets agree and
    // the expected positions below can be written as plain offsets.
    alignas(64) uint8_t buffer[64];
    InPlaceAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(10, 1), buffer);
    // The first 10 bytes end at offset 10, and alignment 16 rounds that up to 16. The piece then
    // ends at 32.
    EXPECT_EQ(allocator.Allocate(16, 16), buffer + 16);
    EXPECT_EQ(allocator.Allocate(33, 1), nullptr); // 32 + 33 passes 64
    // The refused request did not move the position from 32, so the remaining 32 bytes fit
    // exactly.
    EXPECT_EQ(allocator.Allocate(32, 1), buffer + 32);
    // Used bytes include the padding: 10 + 6 + 16 + 32 = 64.
    EXPECT_EQ(allocator.GetUsed(), 64u);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
}
} // namespace
} // namespace KinoraTests

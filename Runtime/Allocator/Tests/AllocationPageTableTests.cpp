// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Allocator/AllocationPageTable.h"

namespace
{
// Addresses are only looked up, never dereferenced, so any value will do.
const void* Address(uint64_t value)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}
} // namespace

TEST(AllocationPageTable, EntersBlocksFromMoreUpperAddressHalvesThanItsFirstRegions)
{
    AllocationPageTable table;
    std::vector<uint64_t> addresses = {0x10000, 0xFFFFFFF0};
    for (uint64_t upper = 1; upper <= 12; ++upper)
        addresses.push_back((upper << 32) | 0x12345670);
    for (uint64_t address : addresses)
        ASSERT_TRUE(table.Insert(Address(address))) << std::hex << address;

    EXPECT_EQ(table.GetUsedRegionCount(), 13);
    EXPECT_GT(table.GetUsedRegionCount(), AllocationPageTable::kInitialRegionCount);
    for (uint64_t address : addresses)
    {
        EXPECT_TRUE(table.Contains(Address(address))) << std::hex << address;
        EXPECT_FALSE(table.Contains(Address(address + 16))) << "neighbouring block of " << std::hex << address;
    }
    EXPECT_FALSE(table.Contains(Address((13ull << 32) | 0x12345670)));

    for (uint64_t address : addresses)
        table.Remove(Address(address));
    for (uint64_t address : addresses)
        EXPECT_FALSE(table.Contains(Address(address)));
    EXPECT_EQ(table.GetUsedRegionCount(), 0);
}

TEST(AllocationPageTable, FreesEveryTableWhenItsLastBlockLeaves)
{
    AllocationPageTable table;
    size_t empty = table.GetBookkeepingBytes();
    const uint64_t kAddresses[] = {0x7F0000001000, 0x7F0000001010, 0x7F0000201000, 0x7F00F0000000};
    for (uint64_t address : kAddresses)
        ASSERT_TRUE(table.Insert(Address(address)));
    EXPECT_GT(table.GetBookkeepingBytes(), empty);
    for (uint64_t address : kAddresses)
        table.Remove(Address(address));
    EXPECT_EQ(table.GetBookkeepingBytes(), empty);
}

// The memory statistics count each table at its full size: two upper levels of 1032 bytes, a third of 264 and
// a leaf of 72.
TEST(AllocationPageTable, BookkeepingCountsTheTablesOfOnePath)
{
    AllocationPageTable table;
    ASSERT_TRUE(table.Insert(Address(0x7F0000001000)));
    EXPECT_EQ(table.GetBookkeepingBytes(), 1032u + 1032u + 264u + 72u);
    ASSERT_TRUE(table.Insert(Address(0x7F0000003000))); // another leaf under the same third level
    EXPECT_EQ(table.GetBookkeepingBytes(), 1032u + 1032u + 264u + 2 * 72u);
    table.Remove(Address(0x7F0000001000));
    table.Remove(Address(0x7F0000003000));
    EXPECT_EQ(table.GetBookkeepingBytes(), 0u);
}

// Every 16-byte position of a leaf's 8 KiB has a bit of its own, the last of each 64-bit word and the first of the
// next included: a block entered there is found, by the walk and by its leaf, and its neighbours are not.
TEST(AllocationPageTable, EveryPositionOfALeafHasItsOwnBit)
{
    const uintptr_t kLeafStart = 0x7F0000004000;
    const uintptr_t kOffsets[] = {0x0, 0x10, 0x3F0, 0x400, 0x7F0, 0x800, 0x1C00, 0x1FF0};
    for (uintptr_t offset : kOffsets)
    {
        SCOPED_TRACE(offset);
        AllocationPageTable table;
        ASSERT_TRUE(table.Insert(Address(kLeafStart + offset)));
        EXPECT_TRUE(table.Contains(Address(kLeafStart + offset)));
        const void* leaf = table.FindLeaf(Address(kLeafStart + offset));
        ASSERT_NE(leaf, nullptr);
        EXPECT_TRUE(AllocationPageTable::LeafContains(leaf, Address(kLeafStart + offset)));
        if (offset != 0)
            EXPECT_FALSE(AllocationPageTable::LeafContains(leaf, Address(kLeafStart + offset - 16)));
        if (offset != 0x1FF0)
            EXPECT_FALSE(AllocationPageTable::LeafContains(leaf, Address(kLeafStart + offset + 16)));
        EXPECT_FALSE(table.Contains(Address(kLeafStart + (offset ^ 0x1000))));
        EXPECT_TRUE(table.Remove(Address(kLeafStart + offset)));
        EXPECT_FALSE(table.Contains(Address(kLeafStart + offset)));
    }
}

TEST(AllocationPageTable, RepeatedInsertKeepsOneEntryAndUnknownRemovalIsIgnored)
{
    AllocationPageTable table;
    const void* block = Address(0x55550000A0);
    ASSERT_TRUE(table.Insert(block));
    ASSERT_TRUE(table.Insert(block));
    table.Remove(Address(0x55550000B0));
    table.Remove(Address(0x66660000A0));
    EXPECT_TRUE(table.Contains(block));
    table.Remove(block);
    EXPECT_FALSE(table.Contains(block));
    EXPECT_EQ(table.GetBookkeepingBytes(), 0u);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/MultiArrayAllocation.h"

TEST(MultiArrayAllocation, PlacesArraysByAlignmentInOneBlock)
{
    float* floats = nullptr;
    void** pointers = nullptr;
    uint8_t* bytes = nullptr;
    MultiArrayAllocation layout;
    EXPECT_EQ(layout.Add(floats, 10), 0);
    EXPECT_EQ(layout.Add(pointers, 3), 1);
    EXPECT_EQ(layout.Add(bytes, 5), 2);
    EXPECT_EQ(layout.GetOffset(1), 40u);
    EXPECT_EQ(layout.GetOffset(2), 64u);
    EXPECT_EQ(layout.GetTotalSize(), 69u);
    EXPECT_EQ(layout.GetAlignment(), 8u);

    void* block = layout.Commit(kMemTest);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(floats), block);
    EXPECT_EQ(reinterpret_cast<char*>(pointers), static_cast<char*>(block) + 40);
    EXPECT_EQ(reinterpret_cast<char*>(bytes), static_cast<char*>(block) + 64);
    floats[9] = 1.0f;
    pointers[2] = block;
    bytes[4] = 7;
    FreeMemory(block, kMemTest);
}

TEST(MultiArrayAllocation, OwnedPointerInsideTheFirstArrayReceivesItsAddress)
{
    struct Header
    {
        int count;
        int* values;
    };
    Header* headers = nullptr;
    MultiArrayAllocation layout;
    const int owner = layout.Add(headers, 2);
    const int values = layout.AddOwned(owner, sizeof(Header) + offsetof(Header, values), 6, sizeof(int), alignof(int));
    void* block = layout.Commit(kMemTest);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(headers[1].values), static_cast<char*>(block) + layout.GetOffset(values));
    headers[1].values[5] = 3;
    FreeMemory(block, kMemTest);
}

TEST(MultiArrayAllocation, CopiesRequestedBytesAndAlignsCacheLines)
{
    int source[4] = {1, 2, 3, 4};
    int* ints = source;
    char* padding = nullptr;
    float* lines = nullptr;
    MultiArrayAllocation layout;
    const int copied = layout.Add(ints, 4);
    layout.SetBytesToCopy(copied, 3 * sizeof(int));
    layout.Add(padding, 3);
    const int line = layout.AddCacheLineAligned(&lines, 16, sizeof(float));
    EXPECT_EQ(layout.GetOffset(line), 64u);
    EXPECT_EQ(layout.GetAlignment(), 64u);
    void* block = layout.Commit(kMemTest);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(ints, source);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[2], 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    FreeMemory(block, kMemTest);
}

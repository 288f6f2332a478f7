// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CommandBuffer/CommandByteBuffer.h"

namespace
{
bool IsAligned(const void* pointer, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

// A stream under the renderer's label holding `size` bytes of a pattern in a block of `capacity`.
void FillStream(CommandByteBuffer& stream, uint64_t capacity, uint64_t size)
{
    stream.m_Data = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(stream.m_Label, capacity, 64));
    stream.m_Capacity = capacity;
    stream.m_Size = size;
    for (uint64_t i = 0; i < size; ++i)
        stream.m_Data[i] = static_cast<uint8_t>(i * 7 + 3);
}
} // namespace

TEST(CommandByteBuffer, CopyGetsItsOwnAlignedBlockWithTheWrittenBytes)
{
    CommandByteBuffer source(kMemRenderer);
    FillStream(source, 4096, 100);
    source.m_UserData = 0x1122334455667788ull;

    CommandByteBuffer copy(source);

    ASSERT_NE(copy.m_Data, nullptr);
    EXPECT_NE(copy.m_Data, source.m_Data);
    EXPECT_TRUE(IsAligned(copy.m_Data, 64));
    EXPECT_EQ(copy.m_Label, MemLabelId(kMemRenderer));
    EXPECT_EQ(copy.m_Capacity, 4096u);
    EXPECT_EQ(copy.m_Size, 100u);
    EXPECT_EQ(copy.m_UserData, 0x1122334455667788ull);
    EXPECT_EQ(std::memcmp(copy.m_Data, source.m_Data, 100), 0);
    // The block is as large as the capacity: the last byte is writable.
    copy.m_Data[4095] = 0xAB;
    EXPECT_EQ(copy.m_Data[4095], 0xAB);

    // The copy owns its block: changing the source leaves it alone.
    source.m_Data[0] ^= 0xFF;
    EXPECT_NE(copy.m_Data[0], source.m_Data[0]);
}

TEST(CommandByteBuffer, CopyOfAStreamWithoutBlockStillGetsABlock)
{
    CommandByteBuffer empty(kMemRenderer);
    ASSERT_EQ(empty.m_Data, nullptr);

    CommandByteBuffer copy(empty);

    ASSERT_NE(copy.m_Data, nullptr);
    EXPECT_TRUE(IsAligned(copy.m_Data, 64));
    EXPECT_EQ(copy.m_Capacity, 0u);
    EXPECT_EQ(copy.m_Size, 0u);
    // `empty` is destroyed at scope end without a block: its destructor has nothing to free.
}

TEST(CommandByteBuffer, ClearedStreamCopiesNoCommands)
{
    CommandByteBuffer source(kMemRenderer);
    FillStream(source, 256, 64);
    source.m_Size = 0; // the command buffer was cleared

    CommandByteBuffer copy(source);

    EXPECT_EQ(copy.m_Size, 0u);
    EXPECT_EQ(copy.m_Capacity, 256u);
    EXPECT_NE(copy.m_Data, nullptr);
}

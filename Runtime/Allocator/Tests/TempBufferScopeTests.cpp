// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/TempBufferScope.h"

namespace
{
size_t TempAllocated()
{
    return GetMemoryManager().GetTLSAllocator()->GetThreadAllocator()->GetAllocatedMemorySize();
}
} // namespace

TEST(TempBufferScope, SmallRequestsUseTheStackAndLargeOnesTempAlloc)
{
    struct BufferCase
    {
        size_t size;
        bool onHeap;
    };
    const BufferCase kCases[] = {{1, false}, {1999, false}, {2000, true}, {50000, true}};
    for (const BufferCase& c : kCases)
    {
        SCOPED_TRACE(c.size);
        size_t before = TempAllocated();
        {
            TempBufferScope scope;
            void* buffer = KORVA_ALLOC_TEMP_BUFFER(scope, c.size, 16);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
            std::memset(buffer, 0x5F, c.size);
            EXPECT_EQ(scope.GetPointer() != nullptr, c.onHeap);
            EXPECT_EQ(scope.GetLabel(), MemLabelId(c.onHeap ? kMemTempAlloc : kMemDefault));
            EXPECT_EQ(TempAllocated(), before + (c.onHeap ? c.size : 0));
        }
        EXPECT_EQ(TempAllocated(), before);
    }
}

TEST(TempBufferScope, ZeroBytesGiveNoBuffer)
{
    size_t before = TempAllocated();
    TempBufferScope scope;
    void* buffer = KORVA_ALLOC_TEMP_BUFFER(scope, 0, 16);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(scope.GetPointer(), nullptr);
    EXPECT_EQ(TempAllocated(), before);
}

TEST(TempBufferScope, ElementCountsUseTheSameLimit)
{
    TempBufferScope small;
    double* few = KORVA_ALLOC_TEMP_ARRAY(small, double, 249); // 1992 bytes
    ASSERT_NE(few, nullptr);
    EXPECT_EQ(small.GetPointer(), nullptr);

    TempBufferScope large;
    double* many = KORVA_ALLOC_TEMP_ARRAY(large, double, 250); // 2000 bytes
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(large.GetPointer(), many);
    many[249] = 1.5;
    EXPECT_EQ(TempBufferScope::ArrayBytes(SIZE_MAX / 4, 8), SIZE_MAX);
}

TEST(TempBufferScope, LeavingThroughAnExceptionFreesTheBuffer)
{
    size_t before = TempAllocated();
    bool caught = false;
    try
    {
        TempBufferScope scope;
        void* buffer = KORVA_ALLOC_TEMP_BUFFER(scope, 4096, 16);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(TempAllocated(), before + 4096);
        throw std::runtime_error("unwind");
    }
    catch (const std::runtime_error&)
    {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(TempAllocated(), before);
}

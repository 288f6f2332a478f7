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
// Checks that TempBufferScope picks stack memory for small buffers and kMemTempAlloc for large
// ones, and frees the latter when the scope ends, also during exception unwinding. TempAllocated
// reads the bytes in use on the calling thread's temporary allocator, and the tests compare it
// before, during and after a scope. Because stack buffers do not show up there, an unchanged total
// together with a null scope pointer marks the stack path. Further tests cover element counts,
// overflow and wide alignments.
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
        // True means kMemTempAlloc serves the buffer, so its bytes appear in TempAllocated.
        bool onHeap;
    };
    // The limit falls between 1999 and 2000 bytes; 2000 itself already leaves the stack.
    const BufferCase kCases[] = {{1, false}, {1999, false}, {2000, true}, {50000, true}};
    for (const BufferCase& c : kCases)
    {
        SCOPED_TRACE(c.size);
        size_t before = TempAllocated();
        {
            // The inner braces end the scope before the total is checked again.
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
    // A null scope pointer alone would also fit the stack path, so the buffer itself is checked
    // too.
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
    // The product does not fit in size_t. It is pinned to SIZE_MAX, since a wrapped value could
    // pass for a valid size.
    EXPECT_EQ(TempBufferScope::ArrayBytes(SIZE_MAX / 4, 8), SIZE_MAX);
}

namespace
{
// Size and alignment are both 512, so one aligned element means the whole array is aligned.
struct alignas(512) WideElement
{
    unsigned char bytes[512];
};

// Takes a stack array of wide elements at a stack depth shifted by `shift` bytes, fills it and reports whether
// it was aligned; the fill is read back after the macro's statement, where the buffer must still be live.
bool WideElementsAreAligned(int shift)
{
    volatile unsigned char padding[128];
    // Shifts go up to 11 * 16 = 176, so the index is wrapped to stay inside the array: 176 % 128 =
    // 48.
    padding[shift % 128] = 1;
    TempBufferScope scope;
    WideElement* elements = KORVA_ALLOC_TEMP_ARRAY(scope, WideElement, 3); // 1536 bytes: the stack path
    if (elements == nullptr || scope.GetPointer() != nullptr)
        return false;
    std::memset(elements, 0x3C, sizeof(WideElement) * 3);
    const bool aligned = reinterpret_cast<uintptr_t>(elements) % alignof(WideElement) == 0;
    // Element 2, byte 511 is the last of the 1536 bytes; the padding check shows that the fill did
    // not spill into it.
    return aligned && elements[2].bytes[511] == 0x3C && padding[shift % 128] == 1;
}

// Recurses to put more frames below the buffer before testing it. Reading frame[0] after the inner
// call returns keeps each frame in use until then.
bool AlignedAtDepth(int depth, int shift)
{
    volatile unsigned char frame[40];
    frame[0] = static_cast<unsigned char>(depth);
    return depth == 0 ? WideElementsAreAligned(shift) : AlignedAtDepth(depth - 1, shift) && frame[0] == depth;
}
} // namespace

// The stack path honours element alignments above 16 at any stack depth.
TEST(TempBufferScope, StackBuffersKeepTheElementAlignment)
{
    for (int depth = 0; depth < 12; ++depth)
        EXPECT_TRUE(AlignedAtDepth(depth, depth * 16)) << depth;
    EXPECT_EQ(TempBufferScope::StackBytesAligned(100, 8), 112u);
    // 100 rounds up to 112, and 48 more lets a start aligned to 16 move up to a multiple of 64:
    // 112 + 48 = 160.
    EXPECT_EQ(TempBufferScope::StackBytesAligned(100, 64), 160u);
}

TEST(TempBufferScope, LeavingThroughAnExceptionFreesTheBuffer)
{
    size_t before = TempAllocated();
    bool caught = false;
    try
    {
        TempBufferScope scope;
        // 4096 bytes is over the stack limit, so there is an allocation that unwinding has to
        // free.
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

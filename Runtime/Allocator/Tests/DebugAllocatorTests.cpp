// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Tests/FreshMemoryManager.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// Writes through a volatile pointer so the compiler cannot drop the access.
void WriteByte(void* pointer, size_t offset)
{
    static_cast<volatile unsigned char*>(pointer)[offset] = 0x42;
}

unsigned char ReadByte(const void* pointer, size_t offset)
{
    // Volatile for the same reason as in WriteByte: the death test discards the value, so a plain
    // read could be dropped and nothing would fault.
    return static_cast<const volatile unsigned char*>(pointer)[offset];
}

// Sets a fresh manager up with the command-line switch and writes one byte past a block; exits
// normally only when the guard page failed to stop the write.
void OverrunBlockOfFreshDebugManager()
{
    FreshMemoryManager fresh;
    const char* const argv[] = {"korva_core_tests", "-debugallocator"};
    // The arguments go in before ThreadInitialize, after which the debug allocator is expected to
    // be on.
    SetupArgv(2, argv);
    fresh.Get().ThreadInitialize(65536);
    // A multiple of the alignment, so the block ends exactly at the guard page.
    void* block = fresh.Get().Allocate(48, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    // Without a block or without debug mode nothing is written and the process exits with 0, which
    // fails the death test. A crash on a null block would otherwise pass for a guard-page fault.
    if (block != nullptr && fresh.Get().IsDebugAllocatorOn())
        WriteByte(block, 48);
    // Leaves at once, without running static destructors or exit handlers that could crash and
    // look like the expected death.
    std::_Exit(0);
}
} // namespace

TEST(DebugAllocator, BlockEndsAgainstItsGuardPageAndCarriesItsHeader)
{
    DebugAllocator allocator("test debug");
    const size_t kPage = static_cast<size_t>(getpagesize());
    const size_t kSizes[] = {16, 100, 4096, 5000};
    for (size_t size : kSizes)
    {
        SCOPED_TRACE(size);
        void* block = allocator.Allocate(size, 16);
        ASSERT_NE(block, nullptr);
        uintptr_t end = reinterpret_cast<uintptr_t>(block) + size;
        // The outer remainder turns a full page into 0 for a block that ends exactly on the
        // boundary. For size 100 the start is a multiple of 16, so the end lies 12 bytes before
        // the guard page; for 5000 it lies 8 bytes before.
        EXPECT_LT((kPage - end % kPage) % kPage, 16u) << "the block ends within one alignment step of the guard page";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_TRUE(allocator.Contains(block));
        EXPECT_EQ(allocator.GetPtrSize(block), size);
        DebugAllocator::Header header;
        // The header sits directly in front of the user pointer. It is copied out, so the read
        // does not depend on the header's own alignment.
        std::memcpy(&header, static_cast<unsigned char*>(block) - sizeof(header), sizeof(header));
        EXPECT_EQ(header.magic, DebugAllocator::kMagic);
        std::memset(block, 0x11, size);
        allocator.Deallocate(block);
    }
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
}

// Large alignments put the block far into its mapping: freeing must still unmap all of it.
TEST(DebugAllocator, LargeAlignmentsFreeTheWholeMapping)
{
    const uintptr_t kPage = static_cast<uintptr_t>(getpagesize());
    // With 4096-byte pages, all but the first alignment exceed a page, so the block cannot simply
    // start in the mapping's first page behind its header.
    const size_t kAlignments[] = {16, 65536, 131072, size_t(1) << 20};
    for (size_t alignment : kAlignments)
    {
        SCOPED_TRACE(alignment);
        DebugAllocator allocator("test debug");
        const size_t size = 3000;
        void* block = allocator.Allocate(size, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        std::memset(block, 0x22, size);
        EXPECT_GT(allocator.GetReservedMemorySize(), size);
        // The range runs from the page holding the header to the page holding the block's last
        // byte. Both ends are computed from addresses alone, and the loop below never reads the
        // freed memory.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(block) - sizeof(DebugAllocator::Header)) & ~(kPage - 1);
        const uintptr_t last = (reinterpret_cast<uintptr_t>(block) + size - 1) & ~(kPage - 1);
        allocator.Deallocate(block);
        EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
        for (uintptr_t page = first; page <= last; page += kPage)
        {
            // msync answers ENOMEM for memory that is not mapped.
            EXPECT_NE(msync(reinterpret_cast<void*>(page), kPage, MS_ASYNC), 0) << "page still mapped at " << page;
        }
    }
}

TEST(DebugAllocator, ForeignPointersAreNotContained)
{
    DebugAllocator allocator("test debug");
    int local = 0;
    void* heap = std::malloc(32);
    EXPECT_FALSE(allocator.Contains(&local));
    EXPECT_FALSE(allocator.Contains(heap));
    EXPECT_FALSE(allocator.Contains(nullptr));
    std::free(heap);
}

TEST(DebugAllocator, ReallocateCopiesIntoAFreshMapping)
{
    DebugAllocator allocator("test debug");
    auto* block = static_cast<unsigned char*>(allocator.Allocate(32, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 32; ++i)
        block[i] = static_cast<unsigned char>(i);
    auto* grown = static_cast<unsigned char*>(allocator.Reallocate(block, 64, 16));
    ASSERT_NE(grown, nullptr);
    // The old address is only compared, not read: its mapping is gone, as the allocation count of
    // 1 below confirms.
    EXPECT_NE(grown, block);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(grown[i], i);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);
    allocator.Deallocate(grown);
}

TEST(DebugAllocator, WritingPastTheEndFaultsUnlessTheGuardIsOpen)
{
    struct GuardCase
    {
        int mode;
        bool writeFaults;
    };
    // In each mode the 64-byte block is a multiple of its alignment, so offset 64 is the first
    // byte of the guard page.
    const GuardCase kCases[] = {{DebugAllocator::kProtectionNoAccess, true},
                                {DebugAllocator::kProtectionReadOnly, true},
                                {DebugAllocator::kProtectionNone, false}};
    for (const GuardCase& c : kCases)
    {
        SCOPED_TRACE(c.mode);
        DebugAllocator allocator("test debug");
        allocator.SetProtectionMode(c.mode);
        void* block = allocator.Allocate(64, 16);
        ASSERT_NE(block, nullptr);
        if (c.writeFaults)
        {
            // The death test performs the write in a child process, so the parent's guard page
            // stays untouched and the test can go on to read and free the block.
            EXPECT_DEATH(WriteByte(block, 64), "");
        }
        else
        {
            WriteByte(block, 64);
        }
        if (c.mode != DebugAllocator::kProtectionNoAccess)
        {
            // The no-access guard cannot even be read and is skipped. A read-only guard still
            // shows 0, since the failed write happened in the child; the open guard shows the 0x42
            // written by this process.
            EXPECT_EQ(ReadByte(block, 64), c.writeFaults ? 0 : 0x42);
        }
        allocator.Deallocate(block);
    }
}

TEST(DebugAllocator, ReadingAFreedBlockFaults)
{
    DebugAllocator allocator("test debug");
    void* block = allocator.Allocate(64, 16);
    ASSERT_NE(block, nullptr);
    allocator.Deallocate(block);
    // Freeing unmaps the pages, so even a read of the first byte has to fault.
    EXPECT_DEATH(ReadByte(block, 0), "");
}

TEST(DebugAllocator, CommandLineSwitchSelectsTheProtectionMode)
{
    struct SwitchCase
    {
        const char* value; // null: no value after the switch
        int mode;
    };
    // A missing value, an out-of-range digit and a non-digit all give mode 2. "12" gives 1, so the
    // first character decides and the rest is ignored.
    const SwitchCase kCases[] = {{nullptr, 2}, {"0", 0}, {"1", 1}, {"12", 1}, {"7", 2}, {"-x", 2}};
    for (const SwitchCase& c : kCases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(none)");
        EXPECT_WITH_FRESH_MEMORY_MANAGER(
            [&c](MemoryManager& manager)
            {
                const char* const argv[] = {"korva_core_tests", "-debugallocator", c.value};
                // The count leaves out the null third entry when the case has no value.
                SetupArgv(c.value != nullptr ? 3 : 2, argv);
                manager.ThreadInitialize(65536);
                ASSERT_TRUE(manager.IsDebugAllocatorOn());
                // The cast is valid only in debug mode, which is why the line above asserts it
                // instead of merely expecting it.
                EXPECT_EQ(static_cast<DebugAllocator*>(manager.GetAllocatorAt(0))->GetProtectionMode(), c.mode);
            });
    }
}

TEST(DebugAllocator, OverrunOfAManagedBlockInDebugModeFaultsAtOnce)
{
    // The whole helper runs in the child process, so neither its arguments nor its manager reach
    // the other tests.
    EXPECT_DEATH(OverrunBlockOfFreshDebugManager(), "");
}

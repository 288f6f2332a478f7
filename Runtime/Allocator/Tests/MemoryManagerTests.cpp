// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/StaticArena.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/Tests/FreshMemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// More than any system can give, so the request fails at once without touching memory.
constexpr size_t kImpossibleSize = size_t(1) << 50;

// Gives the name of the allocator that the manager finds for the pointer. A pointer without an
// owner gives "none", so a failed comparison prints readable text instead of reading through null.
std::string OwnerName(const void* pointer)
{
    BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(pointer);
    return owner != nullptr ? owner->GetName() : "none";
}

// Counts matches by searching again one character after the last hit, so overlapping matches count
// too: "aa" is found twice in "aaa". Callers use it to tell a report written once from one written
// twice.
size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

// Each label is checked from two sides: the allocator the manager names for it, and the allocator
// that really owns a block made under it. The second check catches a request that was quietly
// served from somewhere else.
TEST(MemoryManager, RoutesEachLabelToItsAllocator)
{
    struct RouteCase
    {
        MemLabelIdentifier label;
        const char* allocator; // GetAllocator's answer
        const char* owner;     // who owns a block allocated under the label
    };
    // The kMemTempAlloc row holds only on a thread that has a temporary stack. On a thread without
    // one the block comes from ALLOC_DEFAULT, as
    // TempAllocWithoutAThreadStackIsServedUnderTempOverflow shows.
    const RouteCase kCases[] = {
        {kMemTempLabels, "ALLOC_DEFAULT", "ALLOC_DEFAULT"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD", "ALLOC_TEMP_THREAD"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB", "ALLOC_TEMP_JOB"},
        {kMemTempOverflow, "ALLOC_DEFAULT", "ALLOC_DEFAULT"},
        {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB", "ALLOC_TEMP_BACKGROUND_JOB"},
        {kMemDefault, "ALLOC_DEFAULT", "ALLOC_DEFAULT"},
        {kMemNewDelete, "IOS new_delete", "IOS new_delete"},
        {kMemString, "ALLOC_DEFAULT", "ALLOC_DEFAULT"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT", "ALLOC_GAMEOBJECT"},
        {kMemDynamicGeometry, "ALLOC_GFX", "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX", "ALLOC_GFX"},
        {kMemImmediateGeometry, "ALLOC_GFX", "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX", "ALLOC_GFX"},
        {kMemBatchedGeometry, "ALLOC_GFX", "ALLOC_GFX"},
        {kMemTexture, "ALLOC_GFX", "ALLOC_GFX"},
        {kMemParticles, "ALLOC_DEFAULT", "ALLOC_DEFAULT"},
        {kMemProfiler, "ALLOC_PROFILER", "ALLOC_PROFILER"},
        {kMemMemoryProfiler, "ALLOC_PROFILER", "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER", "ALLOC_PROFILER"},
        {kMemBootstrap, "ALLOC_FALLBACK", "ALLOC_FALLBACK"},
        {kMemCachingManager, "ALLOC_DEFAULT", "ALLOC_DEFAULT"},
    };
    MemoryManager& manager = GetMemoryManager();
    for (const RouteCase& c : kCases)
    {
        SCOPED_TRACE(GetMemLabelName(c.label));
        EXPECT_STREQ(manager.GetAllocator(c.label)->GetName(), c.allocator);
        void* block = AllocateMemory(48, 16, c.label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(OwnerName(block), c.owner);
        FreeMemory(block, c.label);
    }
}

TEST(MemoryManager, ListsAllocatorsInCreationOrder)
{
    // The position in this table is the index given to GetAllocatorAt, so a new allocator or a
    // changed set-up order needs a matching change here. The out-of-memory report lists its lines
    // in the same order.
    const char* const kNames[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB",   "ALLOC_TEMP_BACKGROUND_JOB",
                                  "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX",
                                  "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    MemoryManager& manager = GetMemoryManager();
    // This has to stop the test on a mismatch: the loop below runs to the manager's count, and a
    // larger count would read past the end of kNames.
    ASSERT_EQ(manager.GetAllocatorCount(), static_cast<int>(std::size(kNames)));
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        EXPECT_STREQ(manager.GetAllocatorAt(i)->GetName(), kNames[i]);
    // The fallback is reached through its own getter and is not among the listed allocators, so it
    // does not add to the count.
    EXPECT_STREQ(manager.GetFallbackAllocator()->GetName(), "ALLOC_FALLBACK");
}

TEST(MemoryManager, RaisesSmallAlignmentsTo16AndHonoursLargerOnes)
{
    struct AlignmentCase
    {
        size_t requested;
        // The larger of the requested alignment and 16: a request for 4 must give an address
        // divisible by 16, a request for 64 one divisible by 64.
        size_t guaranteed;
    };
    const AlignmentCase kAlignments[] = {{1, 16}, {4, 16}, {8, 16}, {16, 16}, {32, 32}, {64, 64}};
    // These labels lead to five different allocators: the default one, the thread's stack, the job
    // allocator, new/delete and the fallback. The minimum of 16 must hold in each of them.
    const MemLabelIdentifier kLabels[] = {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete, kMemBootstrap};
    for (MemLabelIdentifier label : kLabels)
    {
        for (const AlignmentCase& c : kAlignments)
        {
            SCOPED_TRACE(std::string(GetMemLabelName(label)) + " alignment " + std::to_string(c.requested));
            void* block = AllocateMemory(40, c.requested, label, kAllocateOptionNone, __FILE__, __LINE__);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.guaranteed, 0u);
            FreeMemory(block, label);
        }
    }
}

TEST(MemoryManager, SizeZeroGivesDistinctValidPointers)
{
    void* first = AllocateMemory(0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    void* second = AllocateMemory(0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both blocks are alive at this point, so equal addresses would mean that one piece of memory
    // was handed out twice.
    EXPECT_NE(first, second);
    // A request for zero bytes is recorded as one byte, which is what gives each such block an
    // address of its own.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDefault)->GetPtrSize(first), 1u);
    FreeMemory(first, kMemDefault);
    FreeMemory(second, kMemDefault);

    // The global operator new asks four bytes for an empty object.
    void* object = ::operator new(0);
    void* other = ::operator new(0);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object, other);
    EXPECT_EQ(OwnerName(object), "IOS new_delete");
    // A lower bound, not an exact size: the new/delete allocator may report more than was asked
    // for, unlike the default allocator, which reports the requested size.
    EXPECT_GE(GetMemoryManager().GetAllocator(kMemNewDelete)->GetPtrSize(object), 4u);
    ::operator delete(object);
    ::operator delete(other);
}

TEST(MemoryManager, GlobalNewAndDeleteFormsGoThroughTheNewDeleteAllocator)
{
    // An alignment of 64 is above what plain operator new guarantees on common platforms, so new
    // and delete of this type pick the overloads that take std::align_val_t.
    struct alignas(64) Wide
    {
        unsigned char bytes[64];
    };
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    EXPECT_EQ(OwnerName(wide), "IOS new_delete");
    delete wide;

    Wide* wides = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wides) % 64, 0u);
    delete[] wides;

    // Memory from the nothrow form is released by the ordinary delete below, so both forms must
    // use the same allocator.
    int* value = new (std::nothrow) int(7);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(OwnerName(value), "IOS new_delete");
    delete value;
}

// The compiler assumes a throwing operator new never answers null: a failed one reports and stops the process.
// The nothrow forms answer null after the report.
TEST(MemoryManagerDeathTest, FailedThrowingNewReportsOutOfMemoryAndStops)
{
    // Being volatile, the size is unknown to the optimiser, which could otherwise warn about such
    // a large constant or reason about the call. The volatile result pointers keep the returned
    // value in use for the same reason.
    volatile size_t impossible = kImpossibleSize;
    // The statement runs in a child process, and the pattern is matched against what the child
    // writes to stderr. The byte count is left open as [0-9]+, so the pattern pins the wording and
    // not the number.
    EXPECT_DEATH(
        {
            void* volatile block = ::operator new(impossible);
            (void)block;
        },
        "Overloaded New of [0-9]+ bytes failed: out of memory");
    EXPECT_DEATH(
        {
            void* volatile block = ::operator new[](impossible);
            (void)block;
        },
        "Overloaded New\\[\\] of [0-9]+ bytes failed: out of memory");
    EXPECT_DEATH(
        {
            void* volatile block = ::operator new(impossible, std::align_val_t(64));
            (void)block;
        },
        "Overloaded New of [0-9]+ bytes failed: out of memory");

    // The capture starts after the death checks and covers the nothrow calls, which run in this
    // process and must come back with null.
    LogCapture log;
    EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](impossible, std::align_val_t(64), std::nothrow), nullptr);
    EXPECT_TRUE(log.Contains("Could not allocate memory"));
}

TEST(MemoryManager, SizeOverflowIsReportedAndReturnsNull)
{
    // The overflow report is expected with both options. kAllocateOptionReturnNullOnFailure
    // silences a request the system cannot fulfil, but not a size that cannot be represented.
    const int kOptions[] = {kAllocateOptionNone, kAllocateOptionReturnNullOnFailure};
    for (int options : kOptions)
    {
        SCOPED_TRACE(options);
        LogCapture log;
        // The size itself still fits in size_t, being 1000 below its maximum. It must be refused
        // before anything added to it can wrap round to a small number and yield a block that is
        // far too short.
        EXPECT_EQ(AllocateMemory(SIZE_MAX - 1000, 16, kMemDefault, options, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(CountOccurrences(log.Text(), "Overflow in memory allocator."), 1u);
        // An overflowing request ends at the overflow check and must not go on to the
        // out-of-memory report.
        EXPECT_FALSE(log.Contains("Could not allocate memory"));
    }
}

TEST(MemoryManager, OutOfMemoryReportListsEveryAllocatorInCreationOrder)
{
    MemoryManager& manager = GetMemoryManager();
    LogCapture log;
    // Alignment 8 is asked for, yet the report below says 16, because it prints the alignment
    // after it was raised to the minimum. The made-up file and line keep the expected text
    // independent of where this test stands.
    EXPECT_EQ(AllocateMemory(kImpossibleSize, 8, kMemTexture, kAllocateOptionNone, "Gfx/Upload.cpp", 42), nullptr);

    // The size is printed as plain decimal bytes: 2^50 appears as "1125899906842624B".
    std::string expected =
        "Could not allocate memory: System out of memory!\nTrying to allocate: " + std::to_string(kImpossibleSize) +
        "B with 16 alignment. MemoryLabel: Texture\nAllocation happened at: Line:42 in Gfx/Upload.cpp\n"
        "Memory overview\n\n";
    const std::string& text = log.Text();
    // The report must be the very first thing captured. Stopping here also protects the substr
    // call below, which throws if the text is shorter than the expected beginning.
    ASSERT_EQ(text.compare(0, expected.size(), expected), 0) << text;
    // Printed to the console once and logged once.
    EXPECT_EQ(CountOccurrences(text, "Could not allocate memory: System out of memory!"), 2u);

    std::string overview = text.substr(expected.size());
    size_t at = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        // Walks the overview one line at a time. "at" is where the next line must begin, so
        // finding the name further on means that something stands in between. Each line ends in a
        // space and a newline, and adding 2 steps over both to the next line's start.
        std::string start = std::string("[ ") + manager.GetAllocatorAt(i)->GetName() + " ] used: ";
        size_t found = overview.find(start, at);
        ASSERT_NE(found, std::string::npos) << start;
        EXPECT_EQ(found, at) << "lines follow each other in creation order";
        at = overview.find(" \n", found) + 2;
    }
    EXPECT_NE(overview.find("[ ALLOC_TEMP_THREAD ] used: "), std::string::npos);
    // Only the labels of the figures are checked, since the amounts depend on what the process has
    // allocated so far.
    EXPECT_NE(overview.find("B | peak: "), std::string::npos);
    EXPECT_NE(overview.find("B | reserved: "), std::string::npos);
}

TEST(MemoryManager, OutOfMemoryReportPrintsPercentSignsOfTheFileNameLiterally)
{
    LogCapture log;
    EXPECT_EQ(AllocateMemory(kImpossibleSize, 16, kMemDefault, kAllocateOptionNone, "odd%s%n%d.cpp", 3), nullptr);
    // If the name were used as a format string, %s and %d would read arguments that do not exist
    // and %n would write to memory. The count of 2 requires the name to be intact in the console
    // copy and in the logged copy.
    EXPECT_EQ(CountOccurrences(log.Text(), "Allocation happened at: Line:3 in odd%s%n%d.cpp\n"), 2u);
}

// 512 GiB: small enough for the direct path of a label's own allocator, too large for the system.
TEST(MemoryManager, AFailedRequestOnTheDirectPathIsReportedOnceOrQuietly)
{
    constexpr size_t kDirectButImpossible = size_t(1) << 39;
    {
        // The inner scope ends this capture before the next one starts, so the quiet request
        // further down is checked against an empty text.
        LogCapture log;
        EXPECT_EQ(AllocateMemory(kDirectButImpossible, 16, kMemTexture, kAllocateOptionNone, "Gfx/Upload.cpp", 7), nullptr);
        const std::string expected = "Trying to allocate: " + std::to_string(kDirectButImpossible) +
                                     "B with 16 alignment. MemoryLabel: Texture\nAllocation happened at: Line:7 in "
                                     "Gfx/Upload.cpp\n";
        EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
        // Two copies make one report: one for the console and one for the log. Four would mean
        // that both the direct path and the general path had reported the same failure.
        EXPECT_EQ(CountOccurrences(log.Text(), "Could not allocate memory: System out of memory!"), 2u);
    }
    LogCapture log;
    EXPECT_EQ(AllocateMemory(kDirectButImpossible, 8, kMemDefault, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__),
              nullptr);
    EXPECT_EQ(log.Text(), "");
}

TEST(MemoryManager, ReturnNullOnFailureFailsQuietly)
{
    LogCapture log;
    EXPECT_EQ(AllocateMemory(kImpossibleSize, 16, kMemDefault, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(log.Text(), "");
}

TEST(MemoryManager, ReallocateWithNullAllocatesAndWithSizeZeroFrees)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemDefault);
    // Other code in the process may hold blocks of this allocator, so the test compares against
    // the count at the start and not against zero.
    int before = allocator->GetNumberOfAllocations();
    void* block = ReallocateMemory(nullptr, 64, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator->GetNumberOfAllocations(), before + 1);
    // Null means here that the block was freed, not that the call failed. This differs from
    // AllocateMemory, where size zero gives a valid pointer.
    EXPECT_EQ(ReallocateMemory(block, 0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(allocator->GetNumberOfAllocations(), before);
}

TEST(MemoryManager, ReallocateMovesABlockIntoTheLabelsAllocator)
{
    struct MoveCase
    {
        size_t newSize;
        // The smaller of the old size, 100, and the new size: growing to 200 keeps 100 bytes,
        // shrinking to 40 keeps 40.
        size_t keptBytes;
    };
    const MoveCase kCases[] = {{200, 100}, {40, 40}};
    for (const MoveCase& c : kCases)
    {
        SCOPED_TRACE(c.newSize);
        auto* block = static_cast<unsigned char*>(AllocateMemory(100, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
        ASSERT_NE(block, nullptr);
        // The bytes run from 1 to 100 and are never zero, so memory that was merely cleared cannot
        // pass for copied data.
        for (int i = 0; i < 100; ++i)
            block[i] = static_cast<unsigned char>(i + 1);
        // The label differs from the one the block was made under. The manager has to find the old
        // owner from the pointer, copy the data to the new label's allocator and release the old
        // block.
        auto* moved = static_cast<unsigned char*>(
            ReallocateMemory(block, c.newSize, 16, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(OwnerName(moved), "ALLOC_GAMEOBJECT");
        for (size_t i = 0; i < c.keptBytes; ++i)
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i + 1));
        FreeMemory(moved, kMemBaseObject);
    }
}

TEST(MemoryManager, FailedReallocationOfATemporaryBlockKeepsTheOldBlock)
{
    const MemLabelIdentifier kLabels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemTempBackgroundJobAlloc, kMemTempOverflow};
    for (MemLabelIdentifier label : kLabels)
    {
        SCOPED_TRACE(GetMemLabelName(label));
        auto* block = static_cast<unsigned char*>(AllocateMemory(64, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, 64);
        std::string owner = OwnerName(block);
        {
            LogCapture log; // inner fallbacks may report the failure
            // After a null result the caller still owns the old block: its owner and all 64 bytes
            // must be unchanged, and it is freed below as usual.
            EXPECT_EQ(ReallocateMemory(block, kImpossibleSize, 16, label, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__),
                      nullptr);
        }
        EXPECT_EQ(OwnerName(block), owner);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(block[i], 0x5A);
        FreeMemory(block, label);
    }
}

TEST(MemoryManager, TempAllocWithoutAThreadStackIsServedUnderTempOverflow)
{
    std::string owner;
    // Starts at a value that fails the check, so a worker that never gets to the end cannot look
    // like a balanced count.
    int freedBack = -1;
    std::thread worker(
        [&]
        {
            EXPECT_FALSE(GetMemoryManager().GetTLSAllocator()->IsActive());
            BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
            int before = overflow->GetNumberOfAllocations();
            void* block = AllocateMemory(128, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
            owner = OwnerName(block);
            // The block is freed under the label it was requested with, although ALLOC_DEFAULT
            // served it. Freeing must therefore go by the real owner, or the count taken below
            // would not return to its start.
            FreeMemory(block, kMemTempAlloc);
            freedBack = overflow->GetNumberOfAllocations() - before;
        });
    // The worker writes owner and freedBack through references, so they may be read only after the
    // join.
    worker.join();
    EXPECT_EQ(owner, "ALLOC_DEFAULT");
    EXPECT_EQ(freedBack, 0);
}

TEST(MemoryManager, ThreadStacksFallBackToTempJobAllocOnTheMainThreadAndTempOverflowElsewhere)
{
    TLSAllocator* tls = GetMemoryManager().GetTLSAllocator();
    StackAllocator* mainStack = tls->GetThreadAllocator();
    ASSERT_NE(mainStack, nullptr);
    EXPECT_EQ(mainStack->GetFallbackLabel(), MemLabelId(kMemTempJobAlloc));
    EXPECT_EQ(mainStack->GetReservedMemorySize(), 1048576u);

    // The three starting values are all wrong answers, so each check below passes only if the
    // worker has stored its result.
    MemLabelId workerFallback(-1);
    size_t workerReserved = 0;
    bool activeAfterCleanup = true;
    std::thread worker(
        [&]
        {
            GetMemoryManager().ThreadInitialize(65536);
            // GetThreadAllocator answers for the calling thread, so the stack is looked up on the
            // worker, and its values are copied out before ThreadCleanup takes the stack away.
            StackAllocator* stack = GetMemoryManager().GetTLSAllocator()->GetThreadAllocator();
            workerFallback = stack->GetFallbackLabel();
            workerReserved = stack->GetReservedMemorySize();
            GetMemoryManager().ThreadCleanup();
            activeAfterCleanup = GetMemoryManager().GetTLSAllocator()->IsActive();
        });
    worker.join();
    EXPECT_EQ(workerFallback, MemLabelId(kMemTempOverflow));
    EXPECT_EQ(workerReserved, 65536u);
    EXPECT_FALSE(activeAfterCleanup);
    EXPECT_TRUE(GetMemoryManager().IsInitialized()) << "only the main thread tears the manager down";
}

TEST(MemoryManager, ObjectDataLabelOfTempAllocIsTempJobAlloc)
{
    struct DataLabelCase
    {
        int label;
        int expected;
    };
    // Of these labels only kMemTempAlloc is replaced. The others come back as they were, including
    // the bare number 200.
    const DataLabelCase kCases[] = {{kMemTempAlloc, kMemTempJobAlloc},
                                    {kMemTempJobAlloc, kMemTempJobAlloc},
                                    {kMemDefault, kMemDefault},
                                    {kMemBaseObject, kMemBaseObject},
                                    {200, 200}};
    for (const DataLabelCase& c : kCases)
        EXPECT_EQ(GetMemoryManager().GetObjectDataLabel(MemLabelId(c.label)).identifier, c.expected) << c.label;
}

TEST(MemoryManager, CallocCheckedRefusesOverflowingProducts)
{
    LogCapture log;
    // The product does not fit in size_t. With 64 bits it would wrap to 2^63 - 3, so the factors
    // must be checked before the product is used as a size.
    EXPECT_EQ(CallocChecked(SIZE_MAX / 2, 3), nullptr);
    EXPECT_TRUE(log.Contains("Overflow in memory allocator."));
    auto* zeroed = static_cast<unsigned char*>(CallocChecked(4, 8));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(zeroed[i], 0);
    // The memory comes from the system heap and not from the manager, so it goes back through
    // std::free and not through FreeMemory.
    std::free(zeroed);
}

TEST(MemoryManager, ArenaHoldsTheManagerAndEveryAllocatorItCreates)
{
    EXPECT_WITH_FRESH_MEMORY_MANAGER(
        [](MemoryManager& manager)
        {
            manager.ThreadInitialize(65536);
            // Seven allocators plus the thread allocator, as in the list of the process's own
            // manager. All of them have to fit in the arena of kMemoryManagerArenaSize bytes that
            // also holds the manager.
            EXPECT_EQ(manager.GetAllocatorCount(), 8);
        });
}

TEST(MemoryManager, BlockMadeBeforeSetUpIsFreedByTheFallbackAfterSetUp)
{
    EXPECT_WITH_FRESH_MEMORY_MANAGER(
        [](MemoryManager& manager)
        {
            BaseAllocator* fallback = manager.GetFallbackAllocator();
            EXPECT_FALSE(manager.IsInitialized());
            void* early = manager.Allocate(100, 16, kMemString, kAllocateOptionNone, __FILE__, __LINE__);
            // Inside the scenario a failed ASSERT only leaves the lambda. ExitWithChildResult
            // still runs, prints the failure and ends the child with code 1, which fails the test
            // in the parent.
            ASSERT_NE(early, nullptr);
            EXPECT_TRUE(fallback->Contains(early));
            int fallbackCount = fallback->GetNumberOfAllocations();

            manager.ThreadInitialize(65536);
            ASSERT_TRUE(manager.IsInitialized());
            EXPECT_EQ(manager.GetAllocatorContainingPtr(early), fallback);
            BaseAllocator* regular = manager.GetAllocator(kMemString);
            int regularCount = regular->GetNumberOfAllocations();
            // By now kMemString leads to a regular allocator that never saw this block. The two
            // counts below show that the fallback was charged for the free and the regular
            // allocator was not.
            manager.Deallocate(early, kMemString);
            EXPECT_EQ(fallback->GetNumberOfAllocations(), fallbackCount - 1);
            EXPECT_FALSE(fallback->Contains(early));
            EXPECT_EQ(regular->GetNumberOfAllocations(), regularCount);
            manager.ThreadCleanup();
        });
}

TEST(MemoryManager, AfterTeardownTheFallbackServesAndFreesOfDestroyedAllocatorsAreDropped)
{
    EXPECT_WITH_FRESH_MEMORY_MANAGER(
        [](MemoryManager& manager)
        {
            manager.ThreadInitialize(65536);
            void* late = manager.Allocate(64, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
            ASSERT_NE(late, nullptr);

            manager.ThreadCleanup();
            EXPECT_FALSE(manager.IsInitialized());
            EXPECT_EQ(manager.GetAllocatorCount(), 0);
            // The thread allocator is gone after teardown, so code that can run this late must
            // expect null from this getter.
            EXPECT_EQ(manager.GetTLSAllocator(), nullptr);
            EXPECT_EQ(manager.GetAllocator(kMemDefault), manager.GetFallbackAllocator());

            // Even a temporary label is served by the fallback now, since no thread stack is left
            // to take the request.
            void* after = manager.Allocate(64, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
            ASSERT_NE(after, nullptr);
            EXPECT_TRUE(manager.GetFallbackAllocator()->Contains(after));
            manager.Deallocate(after, kMemTempAlloc);
            EXPECT_FALSE(manager.GetFallbackAllocator()->Contains(after));
            manager.Deallocate(late, kMemDefault); // dropped: its allocator is gone

            // Set-up runs once per manager.
            manager.ThreadInitialize(65536);
            // The second ThreadInitialize call has no effect: a manager that was torn down stays
            // down and keeps serving from its fallback.
            EXPECT_FALSE(manager.IsInitialized());
        });
}

TEST(MemoryManager, NewDeleteBlocksFreedAfterTeardownGoBackToTheSystem)
{
    EXPECT_WITH_FRESH_MEMORY_MANAGER(
        [](MemoryManager& manager)
        {
            manager.ThreadInitialize(65536);
            // The pointer is fetched before teardown and used again after it. The new/delete
            // allocator must therefore outlive ThreadCleanup, unlike the default allocator, whose
            // late frees are dropped.
            BaseAllocator* newDelete = manager.GetAllocator(kMemNewDelete);
            void* block = manager.Allocate(200, 16, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(newDelete->Contains(block));

            // A static destructor or the test framework frees its block after the engine shut down.
            manager.ThreadCleanup();
            ASSERT_FALSE(manager.IsInitialized());
            manager.Deallocate(block, kMemNewDelete);
            EXPECT_FALSE(newDelete->Contains(block)) << "the block left the allocator's table and went to the system";
        });
}

TEST(MemoryManager, DebugSwitchLeavesOnlyTheDebugAndTLSAllocators)
{
    EXPECT_WITH_FRESH_MEMORY_MANAGER(
        [](MemoryManager& manager)
        {
            const char* const argv[] = {"korva_core_tests", "-DebugAllocator"};
            // The arguments must be in place before ThreadInitialize, which chooses the set of
            // allocators. They are set in the child process, so the other tests do not see the
            // switch.
            SetupArgv(2, argv);
            manager.ThreadInitialize(65536);
            EXPECT_TRUE(manager.IsDebugAllocatorOn());
            // Stops on a mismatch, because the lines below use the allocators at index 0 and 1.
            ASSERT_EQ(manager.GetAllocatorCount(), 2);
            EXPECT_STREQ(manager.GetAllocatorAt(0)->GetName(), "ALLOC_DEBUG");
            EXPECT_STREQ(manager.GetAllocatorAt(1)->GetName(), "ALLOC_TEMP_THREAD");
            EXPECT_FALSE(manager.GetTLSAllocator()->IsActive()) << "no thread gets a temporary stack";

            // The temporary labels, new/delete and even kMemBootstrap, which otherwise goes to the
            // fallback, must all end up in the debug allocator.
            const MemLabelIdentifier kLabels[] = {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemBootstrap};
            for (MemLabelIdentifier label : kLabels)
            {
                void* block = manager.Allocate(24, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(manager.GetAllocatorContainingPtr(block), manager.GetAllocatorAt(0)) << GetMemLabelName(label);
                manager.Deallocate(block, label);
            }
            EXPECT_EQ(manager.GetAllocatorAt(0)->GetNumberOfAllocations(), 0);
        });
}

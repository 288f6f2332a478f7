// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Runs a scenario on a memory manager of its own, from construction through set-up and teardown.
// The process has one manager and one thread-local temporary allocator, so the scenario runs in a
// child process (a death test) that first tears the process's manager down.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StaticArena.h"

class FreshMemoryManager
{
public:
    FreshMemoryManager()
        : m_Buffer(static_cast<unsigned char*>(std::aligned_alloc(64, (kMemoryManagerArenaSize + 63) & ~size_t(63)))),
          m_Arena(m_Buffer, kMemoryManagerArenaSize)
    {
        // From here on the process's own manager only has its fallback allocator.
        GetMemoryManager().ThreadCleanup();
        m_Manager = m_Arena.New<MemoryManager>(m_Arena);
    }
    FreshMemoryManager(const FreshMemoryManager&) = delete;
    FreshMemoryManager& operator=(const FreshMemoryManager&) = delete;

    MemoryManager& Get() { return *m_Manager; }
    const StaticArena& GetArena() const { return m_Arena; }

private:
    unsigned char* m_Buffer; // never freed: the child process ends with the scenario
    StaticArena m_Arena;
    MemoryManager* m_Manager = nullptr;
};

// The child's failures do not reach the parent's report: print them where the death test shows them.
inline void ExitWithChildResult()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i)
    {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "", part.line_number(),
                         part.message());
    }
    std::fflush(stderr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Runs the scenario (a callable taking the MemoryManager&) in a child process and expects it to finish with every check held.
#define EXPECT_WITH_FRESH_MEMORY_MANAGER(...)                                                                                    \
    EXPECT_EXIT(                                                                                                                 \
        {                                                                                                                        \
            FreshMemoryManager fresh;                                                                                            \
            (__VA_ARGS__)(fresh.Get());                                                                                          \
            ExitWithChildResult();                                                                                               \
        },                                                                                                                       \
        ::testing::ExitedWithCode(0), "")

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Testing/LogCapture.h"

// Checks that PageAllocator caps the number of pages it hands out, reports the request that goes
// over, and returns its pages to the memory label it was built with. Release and destruction both
// give pages back, and the page count restarts at zero after Release.
TEST(PageAllocator, HandsOutPagesUpToTheLimitThenReports)
{
    auto pages = std::make_unique<PageAllocator>("RenderNodeQueue", kMemTempJobAlloc);
    // Small pages keep the test light; the limit is on the number of pages.
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
    {
        void* page = pages->AllocatePage(16);
        ASSERT_NE(page, nullptr) << i;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(page) % PageAllocator::kPageAlignment, 0u);
    }
    // Capture starts after the loop, so the text checked comes from the refused request. The 256.0
    // MB is the allowed maximum; the pages taken here are 16 bytes each.
    LogCapture log;
    EXPECT_EQ(pages->AllocatePage(16), nullptr);
    EXPECT_TRUE(log.Contains("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB")) << log.Text();
    EXPECT_EQ(pages->GetPageCount(), PageAllocator::kMaxPages);

    pages->Release();
    EXPECT_EQ(pages->GetPageCount(), 0);
    EXPECT_NE(pages->AllocatePage(16), nullptr) << "released pages make room again";
}

TEST(PageAllocator, ReleaseFreesEveryPageUnderItsLabel)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemRenderer);
    // Other code may hold memory under this label, so the checks compare against a baseline.
    int before = allocator->GetNumberOfAllocations();
    {
        auto pages = std::make_unique<PageAllocator>("ScriptableRenderContext", kMemRenderer);
        for (int i = 0; i < 5; ++i)
            pages->AllocatePage(PageAllocator::kPageSize);
        EXPECT_EQ(allocator->GetNumberOfAllocations(), before + 5);
        pages->Release();
        EXPECT_EQ(allocator->GetNumberOfAllocations(), before);
        // This page is left unreleased on purpose, to give the destructor something to free.
        pages->AllocatePage(100);
    }
    EXPECT_EQ(allocator->GetNumberOfAllocations(), before) << "the destructor releases too";
}

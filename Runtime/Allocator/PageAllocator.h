// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Pages for per-frame data: taken one by one, possibly by several jobs at once, and all released
// together once the frame's data is no longer needed.
#pragma once

#include <atomic>
#include <cstddef>

#include "Runtime/Allocator/MemoryLabels.h"

class PageAllocator
{
public:
    /// `name` must outlive the allocator (a string literal); pages are allocated under `label`.
    PageAllocator(const char* name, MemLabelId label);
    /// Releases every page.
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    /// A 64-byte aligned page of `size` bytes owned by this allocator; null (reported) once
    /// kMaxPages pages are out, or when the memory cannot be had; any thread.
    void* AllocatePage(size_t size);
    /// Frees every page; no other thread may use the pages or allocate meanwhile.
    void Release();

    int GetPageCount() const;

    static constexpr int kMaxPages = 8192;
    static constexpr size_t kPageSize = 32768;
    static constexpr size_t kPageAlignment = 64;

private:
    const char* m_Name;
    MemLabelId m_Label;
    std::atomic<int> m_PageCount{0};
    void* m_Pages[kMaxPages] = {};
};

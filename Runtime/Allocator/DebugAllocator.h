// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Finds overruns and use after free: every block gets a mapping of its own that ends against a
// guard page, and freed mappings are never handed out again.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/AllocationPageTable.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    // What happens to the guard page after each block.
    enum ProtectionMode : int
    {
        kProtectionNone = 0,     // left accessible
        kProtectionReadOnly = 1, // writes fault
        kProtectionNoAccess = 2, // reads and writes fault
    };

    explicit DebugAllocator(const char* name);

    void SetProtectionMode(int mode) { m_ProtectionMode = mode; }
    int GetProtectionMode() const { return m_ProtectionMode; }

    /// Null after 33 refused placements; any thread.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    /// Unmaps the whole mapping, so later access to the block faults.
    void Deallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;

    // Header in the 32 bytes before each user pointer. The offset and the slack grow with the alignment (beyond
    // 64 KiB for alignments of 64 KiB and more), so they take full 64-bit fields.
    struct Header
    {
        uint64_t size;
        uint64_t offsetFromMapping;
        uint64_t slack; // mapping length - size
        uint32_t magic;
        uint32_t reserved;
    };
    static constexpr uint32_t kMagic = 0xD09F00D;

private:
    size_t m_PageSize;
    size_t m_Granularity;
    int m_ProtectionMode = kProtectionNoAccess;
    AllocationPageTable m_PageTable;
    mutable Mutex m_Mutex;
    std::atomic<uintptr_t> m_NextAddress{0};
};

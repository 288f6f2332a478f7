// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// 32-bit handles made of a 24-bit index and an 8-bit version (index | version << 24), so that a
// handle kept after its slot was freed and reused can be recognised as stale. Not synchronised.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class VersionedIndexFreeList
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFFu;
    static constexpr int kVersionShift = 24;

    /// Index 0 is reserved and never handed out.
    explicit VersionedIndexFreeList(MemLabelId label);
    ~VersionedIndexFreeList();
    VersionedIndexFreeList(const VersionedIndexFreeList&) = delete;
    VersionedIndexFreeList& operator=(const VersionedIndexFreeList&) = delete;

    /// A new handle; its version is one more (wrapping at 256) than the slot's last one.
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    /// Trusts its argument: only IsValid protects against stale handles.
    void Free(uint32_t handle) { FreeIndex(handle & kIndexMask); }
    void FreeIndex(uint32_t index);
    /// True when the handle is the one last given out for its slot and not freed since.
    bool IsValid(uint32_t handle) const;
    /// Frees every slot in use; versions are kept, so all outstanding handles turn stale.
    void FreeAll();

private:
    // An entry in use holds its own index and the version last given out; a free entry's index
    // field links to the next free entry.
    dynamic_array<uint32_t> m_Entries;
    int m_FreeHead;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lays out several arrays of different types and alignments in one allocation.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

// Usage: Add each array (an owner before the arrays whose pointers live inside it), then Commit once;
// every registered pointer then points at its array inside the block. The caller frees the whole set
// with one FreeMemory of the returned block under the same label. Not thread-safe.
class MultiArrayAllocation
{
public:
    MultiArrayAllocation() { Init(); }

    /// Forgets every entry: total 0, block alignment 4.
    void Init();

    /// Reserves `count` elements at the next multiple of `alignment` (a power of two); at Commit the
    /// pointer variable at `pointerLocation` receives the array's address. Returns the entry index.
    int Add(void* pointerLocation, size_t count, size_t elementSize, size_t alignment);
    /// The same for a pointer that lives inside the array of entry `owner`, `offsetInOwner` bytes from its start.
    int AddOwned(int owner, size_t offsetInOwner, size_t count, size_t elementSize, size_t alignment);
    /// Starts the array on a 64-byte cache line; the block is then at least 64-byte aligned.
    int AddCacheLineAligned(void* pointerLocation, size_t count, size_t elementSize);
    template <typename T> int Add(T*& pointer, size_t count) { return Add(&pointer, count, sizeof(T), alignof(T)); }
    /// At Commit, copies `bytes` from the array the entry's pointer points at before into its new place.
    void SetBytesToCopy(int entry, size_t bytes) { m_Entries[static_cast<size_t>(entry)].bytesToCopy = bytes; }

    /// One allocation of the total size under `label`, then the pointers are set in entry order.
    /// Returns the block; null only when the allocator failed (after its report).
    void* Commit(MemLabelId label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetAlignment() const { return m_Alignment; }
    size_t GetOffset(int entry) const { return m_Entries[static_cast<size_t>(entry)].offset; }

private:
    struct Entry
    {
        void* location;     // the pointer variable, when the owner is -1
        size_t ownerOffset; // the pointer's offset inside the owner's array otherwise
        int owner;
        size_t offset; // of the array in the block
        size_t bytesToCopy;
    };

    int AddEntry(void* location, size_t ownerOffset, int owner, size_t count, size_t elementSize, size_t alignment);

    size_t m_TotalSize = 0;
    size_t m_Alignment = 4;
    dynamic_array<Entry> m_Entries{kMemTempAlloc};
};

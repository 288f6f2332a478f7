// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/MultiArrayAllocation.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
// Packs several arrays into one block in two phases: adding entries only assigns offsets and grows
// the total, then Commit allocates once and writes the addresses into the registered pointers.
// Entries are handled in the order they were added, which matters for pointers stored inside
// another entry's array.
constexpr size_t kCacheLineSize = 64;

size_t AlignUp(size_t value, size_t alignment)
{
    // Works for powers of two only, as the mask clears the low bits: 13 aligned to 8 gives 20 & ~7
    // = 16.
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

void MultiArrayAllocation::Init()
{
    m_TotalSize = 0;
    m_Alignment = 4;
    m_Entries.clear();
}

int MultiArrayAllocation::AddEntry(void* location, size_t ownerOffset, int owner, size_t count, size_t elementSize,
                                   size_t alignment)
{
    const size_t offset = AlignUp(m_TotalSize, alignment);
    m_TotalSize = offset + count * elementSize;
    // The block takes the largest alignment of its entries, so that an aligned offset is also an
    // aligned address.
    if (alignment > m_Alignment)
        m_Alignment = alignment;
    m_Entries.push_back(Entry{location, ownerOffset, owner, offset, 0});
    return static_cast<int>(m_Entries.size() - 1);
}

int MultiArrayAllocation::Add(void* pointerLocation, size_t count, size_t elementSize, size_t alignment)
{
    return AddEntry(pointerLocation, 0, -1, count, elementSize, alignment);
}

int MultiArrayAllocation::AddOwned(int owner, size_t offsetInOwner, size_t count, size_t elementSize, size_t alignment)
{
    return AddEntry(nullptr, offsetInOwner, owner, count, elementSize, alignment);
}

int MultiArrayAllocation::AddCacheLineAligned(void* pointerLocation, size_t count, size_t elementSize)
{
    return AddEntry(pointerLocation, 0, -1, count, elementSize, kCacheLineSize);
}

void* MultiArrayAllocation::Commit(MemLabelId label)
{
    char* block = static_cast<char*>(AllocateMemory(m_TotalSize, m_Alignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    for (const Entry& entry : m_Entries)
    {
        // An owned pointer lies in the new block. Its owner must come earlier, or copying the
        // owner's old contents would overwrite the address stored here.
        void* location =
            entry.owner < 0 ? entry.location : block + m_Entries[static_cast<size_t>(entry.owner)].offset + entry.ownerOffset;
        char* array = block + entry.offset;
        // Pointer variables of any type are read and written as raw addresses.
        if (entry.bytesToCopy != 0)
        {
            // The old address has to be read before the pointer is redirected below; the old array
            // itself is not freed.
            const void* current = nullptr;
            std::memcpy(&current, location, sizeof(current));
            std::memcpy(array, current, entry.bytesToCopy);
        }
        std::memcpy(location, &array, sizeof(array));
    }
    return block;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/VersionedIndexFreeList.h"

// Hands out versioned handles from one array whose free slots are linked through the entries
// themselves, last freed first. A head equal to the array size means no free slot is left.
VersionedIndexFreeList::VersionedIndexFreeList(MemLabelId label) : m_Entries(label), m_FreeHead(1)
{
    m_Entries.push_back(kIndexMask);
}

VersionedIndexFreeList::~VersionedIndexFreeList()
{
    m_Entries.clear_dealloc();
    m_FreeHead = -1;
}

uint32_t VersionedIndexFreeList::Allocate()
{
    const uint32_t head = uint32_t(m_FreeHead);
    // The new entry links to the index after it, and its version 0 becomes 1 below: the first
    // handle is 0x01000001.
    if (head == m_Entries.size())
        m_Entries.push_back((head + 1) & kIndexMask);

    uint32_t& entry = m_Entries[head];
    m_FreeHead = int(entry & kIndexMask);
    const uint32_t version = ((entry >> kVersionShift) + 1) & 0xFFu;
    entry = head | version << kVersionShift;
    return entry;
}

void VersionedIndexFreeList::FreeIndex(uint32_t index)
{
    uint32_t& entry = m_Entries[index];
    entry = (entry & ~kIndexMask) | (uint32_t(m_FreeHead) & kIndexMask);
    m_FreeHead = int(index);
}

bool VersionedIndexFreeList::IsValid(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index < m_Entries.size() && m_Entries[index] == handle;
}

void VersionedIndexFreeList::FreeAll()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
    {
        // An entry holding its own index is in use; freeing an already free one would corrupt the
        // links.
        if ((m_Entries[index] & kIndexMask) == index)
            FreeIndex(index);
    }
}

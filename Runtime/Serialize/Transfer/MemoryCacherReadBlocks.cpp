// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/BasicString.h"

// Presents a borrowed list of memory blocks as one continuous source of `length` bytes. LockBlock
// hands out pointers straight into those blocks, so locking copies nothing and unlocking has
// nothing to release. ReadDirect goes through LockBlock too, which gives both the same handling of
// the end.
MemoryCacherReadBlocks::MemoryCacherReadBlocks(const uint8_t* const* blocks, int32_t length, uint64_t blockSize)
    : m_Blocks(blocks), m_Length(static_cast<uint64_t>(static_cast<int64_t>(length))), m_BlockSize(blockSize)
{
    SetResidentBlocks(blocks);
}

core::string MemoryCacherReadBlocks::GetSourceName() const
{
    return core::string("none");
}

void MemoryCacherReadBlocks::LockBlock(int32_t index, const uint8_t** outBegin, const uint8_t** outEnd)
{
    const uint64_t start = static_cast<uint64_t>(index) * m_BlockSize;
    if (start >= m_Length)
    {
        // The block list need not hold an entry for a block past the end; hand out an empty one.
        static const uint8_t kEmpty = 0;
        *outBegin = *outEnd = &kEmpty;
        return;
    }
    *outBegin = m_Blocks[index];
    *outEnd = m_Blocks[index] + std::min(m_BlockSize, m_Length - start);
}

void MemoryCacherReadBlocks::ReadDirect(void* destination, uint64_t position, uint64_t size)
{
    // With size 0 at position 0, the computation of `last` would wrap below zero.
    if (size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t last = (position + size - 1) / m_BlockSize;
    for (uint64_t index = position / m_BlockSize; index <= last; ++index)
    {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        LockBlock(static_cast<int32_t>(index), &begin, &end);
        const uint64_t blockStart = index * m_BlockSize;
        // Clips the request to this block. With 16-byte blocks, 12 bytes at position 10 become 10
        // to 16 from block 0 and 16 to 22 from block 1, written at output offsets 0 and 6.
        const uint64_t from = std::max(position, blockStart);
        const uint64_t to = std::min(position + size, blockStart + static_cast<uint64_t>(end - begin));
        // Past the end the range is empty, so those destination bytes keep their old contents.
        if (from < to)
            std::memcpy(out + (from - position), begin + (from - blockStart), to - from);
        UnlockBlock(static_cast<int32_t>(index));
    }
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/MultiBlocksMemoryFileData.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Stores a file's bytes in separately allocated blocks of equal size, found through a list of
// pointers. Public calls take the mutex and then use the helpers, which expect it to be held
// already; LockData keeps it until UnlockData. Reads and writes cut their range into pieces that
// each lie in one block. Bytes past the length in an allocated block are kept zero by Write and
// SetLength, so the file can grow without clearing anything.
constexpr size_t kReservedBlockPointers = 64;
constexpr size_t kBlockAlignment = 16;
} // namespace

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockLabel(label), m_BlockSize(blockSize), m_Blocks(label), m_Length(0)
{
    KORVA_ASSERT(blockSize > 0, "memory file blocks need a size");
    m_Blocks.reserve(kReservedBlockPointers);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    ResizeBlockList(0);
}

// Callers hold the mutex, except the destructor and Clone, which work on an object no other thread
// uses.
void MultiBlocksMemoryFileData::ResizeBlockList(size_t count)
{
    // The blocks must be freed before the list shrinks, because the list holds their only
    // pointers. When the list grows, this loop does not run.
    for (size_t i = count; i < m_Blocks.size(); ++i)
        KORVA_FREE(m_BlockLabel, m_Blocks[i]);
    m_Blocks.resize_initialized(count, nullptr);
}

bool MultiBlocksMemoryFileData::LockData(void*& outData)
{
    // The mutex stays held after the return, even when the result is false, so UnlockData has to
    // follow in either case. Until then no other thread can free or resize what outData points to.
    m_Mutex.Lock();
    if (m_Length == 0)
        outData = nullptr;
    else if (m_Length <= m_BlockSize)
    {
        // A file never written at its start has no first block yet; it reads as zeros.
        if (m_Blocks[0] == nullptr)
        {
            // The block gets its full size even for a shorter file, since later writes treat any
            // non-null block as complete.
            m_Blocks[0] = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(m_BlockLabel, m_BlockSize, kBlockAlignment));
            std::memset(m_Blocks[0], 0, m_BlockSize);
        }
        outData = m_Blocks[0];
    }
    else
    {
        outData = KORVA_MALLOC_ALIGNED(m_BlockLabel, m_Length, kBlockAlignment);
        ReadLocked(0, m_Length, outData);
    }
    return outData != nullptr;
}

void MultiBlocksMemoryFileData::UnlockData(void* data)
{
    // The pointer alone tells the two cases apart: the first block still belongs to the file,
    // while any other non-null pointer is the joined copy made by LockData.
    if (data != nullptr && (m_Blocks.empty() || data != m_Blocks[0]))
        KORVA_FREE(m_BlockLabel, data);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::ReadLocked(uint64_t position, uint64_t size, void* destination)
{
    if (position >= m_Length)
        return 0;
    // Comparing with the remaining length avoids computing position + size, which could overflow.
    if (size > m_Length - position)
        size = m_Length - position;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // With blocks of 8192 bytes, reading 500 bytes at 8000 visits block 0 at offset 8000 for 192
    // bytes, then block 1 at offset 0 for 308.
    ForEachBlockSpan(position, size,
                     [&](size_t block, uint64_t offset, uint64_t count, uint64_t done)
                     {
                         if (block < m_Blocks.size() && m_Blocks[block] != nullptr)
                             std::memcpy(out + done, m_Blocks[block] + offset, size_t(count));
                         else
                             std::memset(out + done, 0, size_t(count));
                     });
    return size;
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::ScopedLock lock(m_Mutex);
    return ReadLocked(position, size, destination);
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::ScopedLock lock(m_Mutex);
    const uint64_t end = position + size;
    if (end < position)
        return 0;
    // The list only grows here: a write inside the file must not drop the blocks after it.
    const size_t needed = size_t(end / m_BlockSize) + 1;
    if (needed > m_Blocks.size())
        ResizeBlockList(needed);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    ForEachBlockSpan(position, size,
                     [&](size_t block, uint64_t offset, uint64_t count, uint64_t done)
                     {
                         if (m_Blocks[block] == nullptr)
                         {
                             m_Blocks[block] =
                                 static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(m_BlockLabel, m_BlockSize, kBlockAlignment));
                             // Bytes of a new block around the written range read as zeros, as they did while it was null.
                             std::memset(m_Blocks[block], 0, m_BlockSize);
                         }
                         std::memcpy(m_Blocks[block] + offset, in + done, size_t(count));
                     });
    // A write past the old end leaves a gap that reads as zeros, because skipped blocks stay null
    // and new ones are cleared. Writes inside the file leave the length alone.
    if (end > m_Length)
        m_Length = end;
    return size;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    Mutex::ScopedLock lock(m_Mutex);
    // The list has one entry more than the full blocks, so lastBlock is a valid index even on a
    // block boundary: 16384 bytes in blocks of 8192 give index 2 and three entries.
    const size_t lastBlock = size_t(length / m_BlockSize);
    ResizeBlockList(lastBlock + 1);
    // Shrinking keeps the last block: clear its bytes past the new end, so that growing the file
    // again shows zeros there and not the cut-off bytes.
    if (length < m_Length && m_Blocks[lastBlock] != nullptr)
    {
        const uint64_t offset = length % m_BlockSize;
        std::memset(m_Blocks[lastBlock] + offset, 0, size_t(m_BlockSize - offset));
    }
    m_Length = length;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    Mutex::ScopedLock lock(m_Mutex);
    return m_Length;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::ScopedLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = KORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, m_BlockSize);
    // Starts with null entries, so blocks never written stay unallocated in the copy too.
    copy->ResizeBlockList(m_Blocks.size());
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        // The label must match the one given to the copy's constructor, since the copy frees its
        // blocks under that label.
        copy->m_Blocks[i] = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemFile, m_BlockSize, kBlockAlignment));
        std::memcpy(copy->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
    }
    copy->m_Length = m_Length;
    return copy;
}

size_t MultiBlocksMemoryFileData::GetBlockCount()
{
    Mutex::ScopedLock lock(m_Mutex);
    return m_Blocks.size();
}

bool MultiBlocksMemoryFileData::IsBlockAllocated(size_t index)
{
    Mutex::ScopedLock lock(m_Mutex);
    return index < m_Blocks.size() && m_Blocks[index] != nullptr;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label) : m_Label(label), m_Blocks(label) {}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    KORVA_ASSERT(m_LockCount == 0, "a block of the memory writer is still locked");
    // A count of 0 frees every block and allocates none.
    SetBlockCount(0);
}

void BlockMemoryCacheWriter::SetBlockCount(size_t count)
{
    // Surplus blocks are freed before the resize drops their addresses; when the list grows, this
    // loop does not run.
    for (size_t i = count; i < m_Blocks.size(); ++i)
        KORVA_FREE(m_Label, m_Blocks[i]);
    const size_t oldCount = m_Blocks.size();
    m_Blocks.resize_initialized(count, nullptr);
    for (size_t i = oldCount; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(KORVA_MALLOC(m_Label, kBlockSize));
}

bool BlockMemoryCacheWriter::FinishWriting(uint64_t length)
{
    m_Length = length;
    // Trims or grows the list to fit: length 255 keeps 1 block, 256 keeps 2, and 0 still keeps 1.
    SetBlockCount(static_cast<size_t>(length / kBlockSize + 1));
    return true;
}

void BlockMemoryCacheWriter::LockBlock(int32_t index, uint8_t** outBegin, uint8_t** outEnd)
{
    const size_t needed = static_cast<size_t>(index) + 1;
    // Only ever grows here, so locking a lower index frees nothing; blocks handed out earlier keep
    // their addresses, though the list holding them may move.
    if (m_Blocks.size() < needed)
        SetBlockCount(needed);
    ++m_LockCount;
    *outBegin = m_Blocks[index];
    *outEnd = m_Blocks[index] + kBlockSize;
}

void BlockMemoryCacheWriter::UnlockBlock(int32_t)
{
    --m_LockCount;
}

core::string BlockMemoryCacheWriter::GetSourceName() const
{
    return core::string("MemoryStream");
}

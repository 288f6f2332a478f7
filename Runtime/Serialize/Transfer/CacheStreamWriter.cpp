// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/CacheStreamWriter.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"

// Turns a linear run of writes into block-sized pieces, with the cursor kept as a raw pointer into
// the one locked block and the position derived from it. Init must come first; Finish resets the
// index to -1, which lets Init run again. Both Write forms copy directly while more room remains
// than they need. Otherwise WriteAcrossBlocks splits the bytes and SetPosition swaps the lock.
void CacheStreamWriter::Init(CacheWriterBase& provider)
{
    KORVA_ASSERT(m_BlockIndex == -1, "the stream is already open");
    m_Provider = &provider;
    LockBlock(0);
    m_Cursor = m_BlockBegin;
}

bool CacheStreamWriter::Finish()
{
    // Taken first, because the position depends on the block index and pointers cleared below.
    const uint64_t length = GetPosition();
    m_Provider->UnlockBlock(m_BlockIndex);
    m_BlockIndex = -1;
    m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
    return m_Provider->FinishWriting(length);
}

void CacheStreamWriter::LockBlock(int32_t index)
{
    m_BlockIndex = index;
    m_Provider->LockBlock(index, &m_BlockBegin, &m_BlockEnd);
}

uint64_t CacheStreamWriter::GetPosition() const
{
    return static_cast<uint64_t>(m_Cursor - m_BlockBegin) + static_cast<uint64_t>(m_BlockIndex) * m_Provider->GetBlockSize();
}

void CacheStreamWriter::SetPosition(uint64_t position)
{
    const uint64_t blockSize = m_Provider->GetBlockSize();
    const int32_t index = static_cast<int32_t>(position / blockSize);
    if (index != m_BlockIndex)
    {
        m_Provider->UnlockBlock(m_BlockIndex);
        LockBlock(index);
    }
    m_Cursor = m_BlockBegin + (position - static_cast<uint64_t>(index) * blockSize);
}

void CacheStreamWriter::Write(const void* source, uint64_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (static_cast<uint64_t>(m_BlockEnd - m_Cursor) > size)
    {
        std::memcpy(m_Cursor, in, size);
        m_Cursor += size;
        return;
    }
    const uint64_t blockSize = m_Provider->GetBlockSize();
    while (size != 0)
    {
        // A piece is at most one block long, so WriteAcrossBlocks crosses at most one boundary.
        const uint64_t piece = std::min(size, blockSize);
        if (static_cast<uint64_t>(m_BlockEnd - m_Cursor) > piece)
        {
            std::memcpy(m_Cursor, in, piece);
            m_Cursor += piece;
        }
        else
        {
            WriteAcrossBlocks(in, piece);
        }
        in += piece;
        size -= piece;
    }
}

void CacheStreamWriter::WriteAcrossBlocks(const void* source, uint64_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint64_t position = GetPosition();
    // With 16-byte blocks, 4 bytes at offset 14 split into 2 and 2, leaving the cursor at offset 2
    // of block 1. At offset 12 all 4 fit, and the cursor still moves to block 1.
    const uint64_t fits = std::min(length, static_cast<uint64_t>(m_BlockEnd - m_Cursor));
    std::memcpy(m_Cursor, in, fits);
    // Lands on position + length in the next block; the remainder goes to that block's start.
    SetPosition(position + length);
    std::memcpy(m_BlockBegin, in + fits, length - fits);
}

void CacheStreamWriter::Align()
{
    // The outer modulo turns 4 into 0 when already aligned: offset 6 gives 2, offset 8 gives 0.
    const uint64_t padding = (4 - static_cast<uint64_t>(m_Cursor - m_BlockBegin) % 4) % 4;
    const uint8_t zero = 0;
    for (uint64_t i = 0; i < padding; ++i)
        Write(zero);
}

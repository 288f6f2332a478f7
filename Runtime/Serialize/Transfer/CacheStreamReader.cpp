// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/CacheStreamReader.h"

#include <algorithm>
#include <bit>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

void CacheStreamReader::Init(CacheReaderBase& provider, uint64_t position, uint64_t size)
{
    m_Provider = &provider;
    m_BlockSize = provider.GetBlockSize();
    // Block sizes are powers of two in practice: their index is then a shift, not a division.
    m_BlockShift = std::has_single_bit(m_BlockSize) ? std::countr_zero(m_BlockSize) : -1;
    m_ProviderLength = provider.GetLength();
    m_ResidentBlocks = provider.GetResidentBlocks();
    m_LastBlockIndex = -1;
    m_LastBlockBegin = nullptr;
    m_LastBlockStart = 0;
    m_LastBlockBytes = 0;
    ReopenLocking(position, size);
}

void CacheStreamReader::ReopenLocking(uint64_t position, uint64_t size)
{
    KORVA_ASSERT(m_BlockIndex == -1, "the stream is already open");
    KORVA_ASSERT(m_Provider != nullptr, "the stream was never opened");
    m_FirstPosition = position;
    m_EndPosition = position + size;
    m_RangeLimit = std::min(m_EndPosition, m_ProviderLength);
    m_OutOfRange = false;
    m_Stopped = false;
    LockBlock(BlockIndexOf(position));
    SetPosition(position);
}

void CacheStreamReader::ValidateEnd(uint64_t position)
{
    ValidateRange(position, 0);
}

void CacheStreamReader::SetResourceImages(ResourceImage* const images[kResourceImageSlotCount])
{
    for (int i = 0; i < kResourceImageSlotCount; ++i)
        m_ResourceImages[i] = images[i];
}

void CacheStreamReader::UnlockBlock()
{
    if (m_ResidentBlocks == nullptr)
        m_Provider->UnlockBlock(m_BlockIndex);
}

void CacheStreamReader::LockBlock(int32_t index)
{
    m_BlockIndex = index;
    m_BlockStart = static_cast<uint64_t>(static_cast<int64_t>(index) * static_cast<int64_t>(m_BlockSize));
    if (m_ResidentBlocks != nullptr)
    {
        // Blocks in memory for the provider's life: found here, as the provider would hand them out.
        static const uint8_t kEmptyBlock = 0;
        if (m_BlockStart >= m_ProviderLength)
        {
            m_BlockBegin = m_BlockEnd = &kEmptyBlock;
        }
        else
        {
            m_BlockBegin = m_ResidentBlocks[index];
            m_BlockEnd = m_BlockBegin + std::min(m_BlockSize, m_ProviderLength - m_BlockStart);
        }
        // Kept for Reopen, which takes a range inside these valid bytes up again without a lock.
        m_LastBlockIndex = index;
        m_LastBlockBegin = m_BlockBegin;
        m_LastBlockStart = m_BlockStart;
        m_LastBlockBytes = static_cast<uint64_t>(m_BlockEnd - m_BlockBegin);
    }
    else
    {
        m_Provider->LockBlock(index, &m_BlockBegin, &m_BlockEnd);
    }
    // The fast path never reads past the range end, whichever block holds it.
    const uint64_t blockStart = m_BlockStart;
    const uint64_t validBytes = static_cast<uint64_t>(m_BlockEnd - m_BlockBegin);
    if (m_EndPosition >= blockStart && m_EndPosition < blockStart + validBytes)
        m_BlockEnd = m_BlockBegin + (m_EndPosition - blockStart);
    else if (m_EndPosition < blockStart)
        m_BlockEnd = m_BlockBegin;
}

void CacheStreamReader::StopObject(const char* refusal, const char* field)
{
    if (m_Stopped)
        return;
    const char* fieldName = field != nullptr && field[0] != '\0' ? field : "?";
    if (m_HasObjectPathID)
        KORVA_ERROR("%s (object %lld, field '%s'); the rest of the object is not read", refusal,
                    static_cast<long long>(m_ObjectPathID), fieldName);
    else
        KORVA_ERROR("%s (field '%s'); the rest of the object is not read", refusal, fieldName);
    m_Stopped = true;
    // An empty locked block sends every read to the slow path, which does nothing from now on.
    m_BlockEnd = m_BlockBegin;
}

uint64_t CacheStreamReader::GetBytesLeft() const
{
    if (m_Provider == nullptr || m_OutOfRange || m_Stopped)
        return 0;
    const uint64_t end = std::min(m_EndPosition, m_ProviderLength);
    const uint64_t position = GetPosition();
    return position < end && position >= m_FirstPosition ? end - position : 0;
}

void CacheStreamReader::SetPosition(uint64_t position)
{
    if (m_Stopped)
        return;
    ValidateRange(position, 0);
    if (!m_OutOfRange)
    {
        const int32_t index = BlockIndexOf(position);
        if (index != m_BlockIndex)
        {
            UnlockBlock();
            LockBlock(index);
        }
        m_Cursor = m_BlockBegin + (position - m_BlockStart);
        return;
    }
    // Outside the range the cursor only moves within the locked block, so no position a damaged file
    // produces turns into an address elsewhere.
    const uint64_t blockStart = m_BlockStart;
    if (position >= blockStart && position - blockStart <= m_BlockSize)
        m_Cursor = m_BlockBegin + (position - blockStart);
}

void CacheStreamReader::RefuseRead(void* destination, uint64_t position, uint64_t length)
{
    if (m_Stopped)
        return;
    ValidateRange(position, length);
    std::memset(destination, 0, length);
}

void CacheStreamReader::Skip(uint64_t count)
{
    if (CursorInBlock() && static_cast<uint64_t>(m_BlockEnd - m_Cursor) >= count)
        m_Cursor += count;
    else
        SetPosition(GetPosition() + count);
}

void CacheStreamReader::Align()
{
    const int64_t offset = m_Cursor - m_BlockBegin;
    m_Cursor = m_BlockBegin + ((offset + 3) & ~int64_t(3));
}

void CacheStreamReader::ValidateRange(uint64_t position, uint64_t length)
{
    if (m_OutOfRange || m_Stopped)
        return;
    // Each test reports on its own, so one request can log up to three lines. The sums are written so that
    // a huge position or length cannot wrap around.
    const uint64_t providerLength = m_ProviderLength;
    const bool failed[] = {length > providerLength || position > providerLength - length,
                           length > m_EndPosition || position > m_EndPosition - length, position < m_FirstPosition};
    for (bool fail : failed)
    {
        if (!fail)
            continue;
        m_OutOfRange = true;
        KORVA_ERROR("The file '%s' is corrupted! Remove it and launch korva again!\n[Position out of bounds!]",
                    m_Provider->GetSourceName().c_str());
    }
}

void CacheStreamReader::CopyFromLockedBlock(uint8_t* destination, uint64_t position, uint64_t length) const
{
    // The part of [position, position + length) that lies in the locked block's valid bytes.
    const uint64_t blockStart = m_BlockStart;
    const uint64_t blockEnd = blockStart + static_cast<uint64_t>(m_BlockEnd - m_BlockBegin);
    const uint64_t from = std::max(position, blockStart);
    const uint64_t to = std::min(position + length, blockEnd);
    if (from < to)
        std::memcpy(destination + (from - position), m_BlockBegin + (from - blockStart), to - from);
}

void CacheStreamReader::ReadAcrossBlocks(void* destination, uint64_t length)
{
    if (m_Stopped)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t position = GetPosition();
    ValidateRange(position, length);
    if (m_OutOfRange)
    {
        std::memset(out, 0, length);
        return;
    }
    SetPosition(position);
    CopyFromLockedBlock(out, position, length);
    if (m_BlockEnd - m_Cursor >= static_cast<ptrdiff_t>(length))
    {
        m_Cursor += length;
        return;
    }
    // The request ends in the next block: lock it (the cursor lands on position + length) and copy the rest.
    SetPosition(position + length);
    CopyFromLockedBlock(out, position, length);
}

void CacheStreamReader::ReadRawAcrossBlocks(void* destination, uint64_t size)
{
    if (m_Stopped)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t position = GetPosition();
    ValidateRange(position, size);
    if (m_OutOfRange)
    {
        std::memset(out, 0, size);
        return;
    }

    // Up to the next block border through the blocks.
    if (position % m_BlockSize != 0)
    {
        const uint64_t head = std::min(m_BlockSize - position % m_BlockSize, size);
        ReadAcrossBlocks(out, head);
        out += head;
        position += head;
        size -= head;
    }

    // Whole blocks straight into the destination; the range test above keeps them within the provider.
    const uint64_t available = std::min(size, m_ProviderLength - std::min(position, m_ProviderLength));
    const uint64_t direct = available / m_BlockSize * m_BlockSize;
    if (direct != 0)
    {
        m_Provider->ReadDirect(out, position, direct);
        m_Cursor += direct;
        out += direct;
        size -= direct;
    }

    while (size != 0)
    {
        const uint64_t piece = std::min(size, m_BlockSize);
        ReadAcrossBlocks(out, piece);
        out += piece;
        size -= piece;
    }
}

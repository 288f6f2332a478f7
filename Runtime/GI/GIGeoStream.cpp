// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIGeoStream.h"

#include <algorithm>
#include <cstring>

#include "Runtime/File/FileAccessor.h"

// Moves bytes between the caller and an open file through one page buffer that reading and writing
// share. Read serves a request from the page when it can, refills the page at an aligned offset
// when the request fits one, and otherwise goes straight to the file. Write gathers small pieces
// in the same page, and Flush empties it once a piece no longer fits. Each transfer advances the
// one stream position, while Seek moves only that position and leaves the page alone.
size_t KorvaGeoStream::Read(void* destination, size_t size, size_t count)
{
    const uint64_t total64 = static_cast<uint64_t>(size) * count;
    if (total64 == 0)
        return 0;
    if (count != 0 && total64 / count != size)
    {
        m_Ok = false;
        return 0;
    }
    const auto total = static_cast<int64_t>(total64);
    if (!InPage(total))
    {
        const int64_t aligned = m_Position >= 0 ? m_Position / kPageSize * kPageSize : -1;
        // At position 5000 a 100-byte read has aligned = 4096 and ends at 5100, within 8192, so
        // the page is refilled. A 10-byte read at 8190 would end at 8200 and goes to the direct
        // loop instead.
        if (aligned >= 0 && m_Position + total <= aligned + kPageSize)
        {
            uint64_t read = 0;
            if (!m_File->ReadAt(static_cast<uint64_t>(aligned), kPageSize, m_Page, read))
            {
                m_PageLength = 0;
                m_Ok = false;
                return 0;
            }
            m_PageStart = aligned;
            m_PageLength = static_cast<int64_t>(read);
        }
    }
    // Tested again because the file may have returned less than a full page. A request past those
    // bytes falls through to the direct loop, which fails once no more bytes arrive.
    if (InPage(total))
    {
        std::memcpy(destination, m_Page + (m_Position - m_PageStart), static_cast<size_t>(total));
        m_Position += total;
        return count;
    }
    if (m_Position < 0)
    {
        m_Ok = false;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < total64)
    {
        const uint64_t chunk = std::min<uint64_t>(total64 - done, kMaxChunk);
        uint64_t read = 0;
        // A chunk that moves nothing fails even when the file reports success, so the loop always ends.
        m_File->ReadAt(static_cast<uint64_t>(m_Position), chunk, out + done, read);
        if (read == 0)
        {
            m_Ok = false;
            return 0;
        }
        done += read;
        m_Position += static_cast<int64_t>(read);
    }
    m_AtEnd = true;
    return count;
}

bool KorvaGeoStream::Seek(int64_t position)
{
    m_Position = position;
    return true;
}

size_t KorvaGeoStream::Write(const void* source, size_t size, size_t count)
{
    const uint64_t total64 = static_cast<uint64_t>(size) * count;
    if (total64 == 0)
        return 0;
    const auto total = static_cast<int64_t>(total64);
    auto fitsPage = [&]
    {
        // The last condition forbids a gap: with m_PageStart 100 and m_PageLength 20, a write at
        // 110 overlaps and one at 120 appends, but one at 130 would leave ten undefined bytes to
        // be flushed.
        return m_Position >= m_PageStart && m_Position + total <= m_PageStart + kPageSize &&
               m_Position <= m_PageStart + m_PageLength;
    };
    auto buffer = [&]
    {
        std::memcpy(m_Page + (m_Position - m_PageStart), source, static_cast<size_t>(total));
        m_PageLength = std::max(m_PageLength, m_Position + total - m_PageStart);
        m_Position += total;
        return count;
    };
    if (fitsPage())
        return buffer();
    if (!Flush())
        return 0;
    // While writing, the page starts wherever the write does, without alignment. Flush has just
    // set m_PageLength to 0, so nothing pending is lost by moving the start.
    m_PageStart = m_Position;
    if (total <= kPageSize)
        return buffer();
    const auto* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < total64)
    {
        const uint64_t chunk = std::min<uint64_t>(total64 - done, kMaxChunk);
        uint64_t written = 0;
        // A chunk that moves nothing fails even when the file reports success, so the loop always ends.
        m_File->WriteAt(static_cast<uint64_t>(m_Position), chunk, in + done, written);
        if (written == 0)
        {
            m_Ok = false;
            return 0;
        }
        done += written;
        m_Position += static_cast<int64_t>(written);
    }
    return count;
}

bool KorvaGeoStream::Flush()
{
    if (m_PageLength == 0)
        return true;
    uint64_t written = 0;
    if (!m_File->WriteAt(static_cast<uint64_t>(m_PageStart), static_cast<uint64_t>(m_PageLength), m_Page, written) ||
        written != static_cast<uint64_t>(m_PageLength))
    {
        // m_PageLength is kept on failure, so the buffered bytes stay pending and a later Flush
        // tries them again.
        m_Ok = false;
        return false;
    }
    m_PageLength = 0;
    return true;
}

uint64_t KorvaGeoStream::GetRemainingBytes() const
{
    const uint64_t size = m_File->Size();
    return m_Position >= 0 && static_cast<uint64_t>(m_Position) < size ? size - static_cast<uint64_t>(m_Position) : 0;
}

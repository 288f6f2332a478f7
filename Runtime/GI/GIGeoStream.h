// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stream the GI data readers parse files through: reads at the stream position over an open FileAccessor,
// small ones served from one 4096-byte page read at a page-aligned offset, large ones (or ones crossing a page
// boundary) read straight from the file in chunks of at most 512 MiB. Once a read or write fails, IsOk stays
// false. Holds no heap memory and does not own the file; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

class FileAccessor;

class KorvaGeoStream
{
public:
    static constexpr int64_t kPageSize = 4096;
    static constexpr uint64_t kMaxChunk = 0x20000000;

    explicit KorvaGeoStream(FileAccessor& file) : m_File(&file) {}
    /// Buffered writes are not flushed here: call Flush before discarding a written stream.
    virtual ~KorvaGeoStream() = default;
    KorvaGeoStream(const KorvaGeoStream&) = delete;
    KorvaGeoStream& operator=(const KorvaGeoStream&) = delete;

    /// Reads `count` elements of `size` bytes; returns count, or 0 on failure (ok cleared) and for an empty
    /// request (nothing touched).
    virtual size_t Read(void* destination, size_t size, size_t count);
    virtual int64_t Tell() const { return m_Position; }
    /// Always true; a bad position shows at the next read. The page is kept.
    virtual bool Seek(int64_t position);
    /// Set after a read served from the file; reads that reach the end of the file fail instead.
    virtual bool IsEof() const { return m_AtEnd; }
    virtual bool IsOk() const { return m_Ok; }
    /// Writes `count` elements of `size` bytes, buffering small writes in the page; returns count or 0.
    virtual size_t Write(const void* source, size_t size, size_t count);
    /// Writes the buffered bytes; false (ok cleared) when not all were written.
    bool Flush();

    /// Bytes of the file after the position (0 at or past the end): bounds every length a reader allocates for.
    uint64_t GetRemainingBytes() const;
    int64_t GetPageStart() const { return m_PageStart; }
    int64_t GetPageLength() const { return m_PageLength; }

private:
    bool InPage(int64_t total) const { return m_Position >= m_PageStart && m_Position + total <= m_PageStart + m_PageLength; }

    FileAccessor* m_File;
    bool m_Ok = true;
    bool m_AtEnd = false;
    int64_t m_Position = 0;
    int64_t m_PageStart = 0;
    int64_t m_PageLength = 0; // reading: valid bytes; writing: buffered bytes not yet written
    uint8_t m_Page[kPageSize];
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFieldReader.h"

#include <cstring>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Strings are read in chunks of this many bytes, then the position goes back to just after the NUL.
constexpr size_t kStringChunkSize = 64;

// Builds the value most significant byte first, so the result depends neither on the host's byte
// order nor on the alignment of the bytes. For uint16_t, 0x12 0x34 goes from 0x12 to 0x1234.
template <typename T> T FromBigEndian(const uint8_t* bytes)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}
} // namespace

ArchiveFieldReader::ArchiveFieldReader(FileAccessor& file) : m_File(&file), m_Data(nullptr), m_Size(0), m_Position(0) {}

ArchiveFieldReader::ArchiveFieldReader(const void* data, size_t size)
    : m_File(nullptr), m_Data(static_cast<const uint8_t*>(data)), m_Size(size), m_Position(0)
{
}

bool ArchiveFieldReader::Seek(uint64_t position)
{
    if (m_File != nullptr)
        return m_File->Seek(position, kFileSeekBegin);
    // A memory source takes a position past its end; ReadSome then finds zero bytes there.
    m_Position = position;
    return true;
}

uint64_t ArchiveFieldReader::Position()
{
    return m_File != nullptr ? m_File->Position() : m_Position;
}

bool ArchiveFieldReader::ReadSome(void* buffer, size_t size, size_t* outCount)
{
    if (m_File != nullptr)
    {
        uint64_t count = 0;
        bool read = m_File->Read(size, buffer, count);
        *outCount = static_cast<size_t>(count);
        return read;
    }
    // The comparison keeps the unsigned subtraction from wrapping: size 10 with position 12 gives
    // 0 available bytes.
    uint64_t available = m_Position < m_Size ? m_Size - m_Position : 0;
    size_t count = available < size ? static_cast<size_t>(available) : size;
    if (count != 0)
        std::memcpy(buffer, m_Data + m_Position, count);
    m_Position += count;
    *outCount = count;
    // A short or empty read from memory still returns true, so callers have to look at the count,
    // as ReadBytes does.
    return true;
}

bool ArchiveFieldReader::ReadBytes(void* buffer, size_t size)
{
    size_t count = 0;
    return ReadSome(buffer, size, &count) && count == size;
}

bool ArchiveFieldReader::ReadU16(uint16_t* outValue)
{
    uint8_t bytes[2];
    if (!ReadBytes(bytes, sizeof(bytes)))
        return false;
    *outValue = FromBigEndian<uint16_t>(bytes);
    return true;
}

bool ArchiveFieldReader::ReadU32(uint32_t* outValue)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, sizeof(bytes)))
        return false;
    *outValue = FromBigEndian<uint32_t>(bytes);
    return true;
}

bool ArchiveFieldReader::ReadU64(uint64_t* outValue)
{
    uint8_t bytes[8];
    if (!ReadBytes(bytes, sizeof(bytes)))
        return false;
    *outValue = FromBigEndian<uint64_t>(bytes);
    return true;
}

bool ArchiveFieldReader::ReadString(core::string* outText)
{
    outText->clear();
    outText->reserve(kStringChunkSize);
    char chunk[kStringChunkSize];
    for (;;)
    {
        // Taken before the read, because the chunk usually runs past the string. With a start of
        // 100 and "abc" plus its NUL, length is 3 and the final Seek goes to 104.
        uint64_t chunkStart = Position();
        size_t count = 0;
        bool read = ReadSome(chunk, sizeof(chunk), &count);
        // Only the bytes that arrived are searched; the rest of the chunk is uninitialised.
        const void* nul = count != 0 ? std::memchr(chunk, 0, count) : nullptr;
        if (nul != nullptr)
        {
            size_t length = static_cast<size_t>(static_cast<const char*>(nul) - chunk);
            outText->append(chunk, length);
            // A lone NUL ends here with an empty text and still succeeds, unlike the empty text at
            // the end of the data.
            return Seek(chunkStart + length + 1);
        }
        outText->append(chunk, count);
        // A short chunk without a NUL does not end the loop by itself; the next pass has to
        // deliver nothing or fail.
        if (!read || count == 0)
            return !outText->empty();
    }
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveReadFile.h"

#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

// Presents one archive entry as a read-only file by adding the entry's offset to each position and
// reading through the shared reader. Construction takes a reader reference and opens the archive
// file; Close gives both back once, and a null reader then marks the file as closed. Read
// continues from m_Position, which ReadAt and Seek also move without a lock.
ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    m_Reader->AddRef();
    m_Reader->OpenFile();
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::IsOpen()
{
    return m_Reader != nullptr;
}

bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        // Must come before Release, which may destroy the reader.
        m_Reader->CloseFileIfUnused();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& outCount)
{
    outCount = 0;
    if (m_Reader == nullptr || position > m_Node.m_Size)
        return false;
    // The check above keeps the subtraction from wrapping, and no sum of position and size can
    // overflow. At position 90 of 100, a request for 20 becomes 10.
    if (size > m_Node.m_Size - position)
        size = m_Node.m_Size - position;
    // Nothing to read (at the entry's end): answered here for every entry alike, also for the last one, whose
    // end is the end of the archive's data, where no block starts.
    if (size == 0)
    {
        m_Position = position;
        return true;
    }
    uint64_t count = 0;
    bool read = m_Reader->Read(m_Node.m_Offset + position, size, buffer, &count);
    if (!read)
        count = 0;
    // A failed read also moves the position, to the requested start, because its count was reset
    // to zero.
    m_Position = position + count;
    outCount = count;
    return read;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t& outCount)
{
    return ReadAt(m_Position, size, buffer, outCount);
}

bool ArchiveReadFile::WriteAt(uint64_t, uint64_t, const void*, uint64_t& outCount)
{
    outCount = 0;
    return false;
}

bool ArchiveReadFile::Write(uint64_t, const void*, uint64_t& outCount)
{
    outCount = 0;
    return false;
}

bool ArchiveReadFile::Seek(uint64_t offset, int origin)
{
    uint64_t target = 0;
    switch (origin)
    {
    case kFileSeekBegin:
        target = offset;
        break;
    case kFileSeekCurrent:
        // Unsigned wrap-around permits moving back: position 10 plus the 64-bit form of -4 gives
        // 6.
        target = m_Position + offset;
        break;
    case kFileSeekEnd:
        // The offset counts backwards from the end: size 100 and offset 10 give 90. An offset
        // above the size wraps to a value the check below refuses.
        target = m_Node.m_Size - offset;
        break;
    default:
        return false;
    }
    // The end itself is refused and is reached only by reading, so every seek in an empty entry
    // fails. A refused seek leaves the position alone.
    if (target >= m_Node.m_Size)
        return false;
    m_Position = target;
    return true;
}

uint64_t ArchiveReadFile::Position()
{
    return m_Position;
}

bool ArchiveReadFile::SetLength(uint64_t)
{
    return false;
}

uint64_t ArchiveReadFile::Size()
{
    return m_Node.m_Size;
}

bool ArchiveReadFile::Reserved12()
{
    return true;
}

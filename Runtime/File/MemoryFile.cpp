// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/MemoryFile.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/File/IFileAdapter.h"
#include "Runtime/File/MultiBlocksMemoryFileData.h"
#include "Runtime/File/SingleBlockMemoryFileData.h"

// Keeps a position and an open mode over reference-counted storage, so several files can share
// bytes while each keeps its own place. Sequential calls go through the positioned ones, which
// leave the position just behind the last byte handled. After Close, reads, writes, seeks and
// resizes fail. The position has no lock here, so threads must not share one file object
// unguarded.
MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, int mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = KORVA_NEW(MultiBlocksMemoryFileData, label)(label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::IsOpen()
{
    return m_Data != nullptr;
}

bool MemoryFile::Close()
{
    // The check makes a second Close harmless, as when the destructor runs after an explicit one.
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& outCount)
{
    outCount = 0;
    if (m_Data == nullptr || m_Mode == kFileModeWrite || m_Mode == kFileModeAppend)
        return false;
    outCount = m_Data->Read(position, size, buffer);
    if (outCount == 0 && position > m_Data->Size())
        return false;
    m_Position = position + outCount;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t& outCount)
{
    return ReadAt(m_Position, size, buffer, outCount);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& outCount)
{
    outCount = 0;
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    outCount = m_Data->Write(position, size, data);
    // A short write still answers true, so callers must compare outCount with the size they asked
    // for.
    m_Position = position + outCount;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t& outCount)
{
    return WriteAt(m_Position, size, data, outCount);
}

bool MemoryFile::Seek(uint64_t offset, int origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t length = m_Data->Size();
    uint64_t target;
    switch (origin)
    {
    case kFileSeekBegin:
        target = offset;
        break;
    case kFileSeekCurrent:
        // At position 10, an offset of 2^64 - 4 gives 6; going back past the start gives a huge
        // target, which the check below refuses.
        target = m_Position + offset; // wraps for offsets meant as negative
        break;
    case kFileSeekEnd:
        if (offset > length)
            return false;
        target = length - offset;
        break;
    default:
        return false;
    }
    if (target > length)
        return false;
    m_Position = target;
    return true;
}

uint64_t MemoryFile::Position()
{
    return m_Position;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    // The position stays put: after shrinking below it, Read fails until a Seek or a write grows
    // the file again.
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::Size()
{
    return m_Data != nullptr ? m_Data->Size() : 0;
}

bool MemoryFile::Reserved12()
{
    return true;
}

FilePathEntry MakeMemoryFileEntry(MemLabelId label, int mode, void* buffer, uint64_t length, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = KORVA_NEW(SingleBlockMemoryFileData, label)(label, buffer, length, takeOwnership);
    MemoryFile* file = KORVA_NEW(MemoryFile, label)(label, data, mode);
    // The file took its own reference, so dropping the creator's makes the file the only holder.
    data->Release();
    return MakeIFileEntry(label, file, true);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Video/VideoDataProvider.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Utilities/File.h"

// Presents a byte range of a file as if it were a whole file. Init opens the file and fits the
// range to its length; the read and seek calls then add m_Offset to the caller's position and stop
// at m_Size. The current position is not kept here: Seek moves the File's own position and
// GetPosition works it out from there, which is where Read starts.
VideoDataFileProvider::VideoDataFileProvider() : m_File(nullptr), m_Path(kMemVideo), m_Size(0), m_Offset(0) {}

VideoDataFileProvider::~VideoDataFileProvider()
{
    CloseFile();
}

void VideoDataFileProvider::CloseFile()
{
    if (m_File == nullptr)
        return;
    m_File->Close(); // a failed close is logged by the file ("Closing file " and the path)
    KORVA_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoDataFileProvider::Init(const core::string& path, uint64_t offset, uint64_t size)
{
    // Dropping the old file and range first means a failed open leaves an empty provider, not the
    // previous clip.
    CloseFile();
    m_Size = 0;
    m_Offset = 0;
    File* file = KORVA_NEW(File, kMemVideo)();
    if (!file->Open(path, kFileModeRead, File::kOpenFlagNone))
    {
        KORVA_DELETE(file, kMemVideo);
        return false;
    }
    m_File = file;
    const uint64_t length = m_File->GetFileLength();
    m_Offset = std::min(offset, length);
    const uint64_t left = length - m_Offset;
    // With offset 100 and size 50 in a 120-byte file, 20 bytes are left, so the range is 20 bytes.
    // Comparing with the rest avoids adding offset and size, which could overflow.
    m_Size = size >= 1 && size <= left ? size : left;
    m_Path.assign(path.c_str(), path.size());
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t count, void* buffer)
{
    if (m_File == nullptr || position >= m_Size)
        return 0;
    return m_File->Read(m_Offset + position, buffer, std::min(m_Size - position, count));
}

uint64_t VideoDataFileProvider::Read(uint64_t count, void* buffer)
{
    if (m_File == nullptr)
        return 0;
    const uint64_t position = GetPosition();
    if (position >= m_Size)
        return 0;
    // Read at the tracked position: the accessor's own offset does not follow a read of 0 bytes (Seek).
    return m_File->Read(m_Offset + position, buffer, std::min(m_Size - position, count));
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (m_File == nullptr)
        return false;
    position = std::min(position, m_Size);
    char none;
    // Reading zero bytes only moves the file's position; the buffer just has to be a valid
    // address.
    m_File->Read(m_Offset + position, &none, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    if (m_File == nullptr)
        return 0;
    const uint64_t position = m_File->GetPosition();
    // A file position before the range counts as 0, since the unsigned subtraction would wrap.
    return position > m_Offset ? position - m_Offset : 0;
}

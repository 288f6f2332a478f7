// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/File.h"

#include <time.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// Opens, reads and closes one file through a path entry and an accessor that are allocated and
// freed as a pair. Open drops the previous pair, builds a new one and lets the accessor try once
// or several times; if every try fails, both pointers end up null again. The Read overloads return
// 0 on a closed file and otherwise update the stored position from the bytes delivered.
constexpr int kRetryAttempts = 5;
constexpr long kRetryDelayNanoseconds = 200000000; // 0.2 s

void SleepBeforeRetry()
{
    timespec delay = {0, kRetryDelayNanoseconds};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in delay, so the
    // loop sleeps only the rest.
    while (nanosleep(&delay, &delay) != 0)
    {
    }
}
} // namespace

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_Path(kMemString) {}

File::~File()
{
    Close();
}

bool File::Open(const core::string& path, int mode, int flags)
{
    // Set before the attempt, so it also names a file that failed to open; the entry overload
    // leaves it unchanged.
    m_Path = path;
    FilePathEntry entry(MakeAbsolutePath(path).c_str());
    return Open(entry, mode, flags);
}

bool File::Open(const FilePathEntry& entry, int mode, int flags)
{
    Release();
    m_Position = 0;
    m_Entry = KORVA_NEW(FilePathEntry, kMemResource)(entry);
    m_Accessor = KORVA_NEW(FileAccessor, kMemResource)();

    // Five attempts have four pauses between them, so a retried open that fails takes at least 0.8
    // s.
    const int attempts = (flags & kOpenFlagRetry) ? kRetryAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            SleepBeforeRetry();
        if (m_Accessor->Open(*m_Entry, mode, 0))
            return true;
    }
    Close();
    return false;
}

bool File::Close()
{
    bool closed = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        // Logged before Release, which frees the entry that supplies the path.
        KORVA_ERROR("Closing file %s", m_Entry != nullptr ? m_Entry->GetPath() : "");
        closed = false;
    }
    Release();
    return closed;
}

void File::Release()
{
    // The accessor is destroyed first: it closes whatever it still has open.
    KORVA_DELETE(m_Accessor, kMemResource);
    KORVA_DELETE(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    m_Accessor->ReadAt(position, size, buffer, read);
    // A read of 50 bytes at 100 that delivers 20 leaves the position at 120.
    m_Position = position + read;
    return read;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    m_Accessor->Read(size, buffer, read);
    m_Position += read;
    return read;
}

uint64_t File::GetFileLength()
{
    return m_Entry != nullptr ? m_Entry->Size() : 0;
}

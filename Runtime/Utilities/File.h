// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A simple synchronous file: a path entry and an accessor of the virtual file system plus the
// position of the next sequential read. Used by one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

class FileAccessor;
class FilePathEntry;

class File
{
public:
    enum OpenFlags : int
    {
        kOpenFlagNone = 0,
        kOpenFlagRetry = 2, // try five times, 0.2 seconds apart, before failing
    };

    File();
    /// Closes the file.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    /// Makes the path absolute and opens it (FileOpenMode). Reports nothing; false leaves the file closed.
    bool Open(const core::string& path, int mode, int flags);
    bool Open(const FilePathEntry& entry, int mode, int flags);
    /// Frees everything; false (logged as an error) only when the accessor's close failed.
    bool Close();

    /// Reads up to `size` bytes at `position`; the position becomes position + bytes read. Returns the count.
    uint64_t Read(uint64_t position, void* buffer, uint64_t size);
    /// Reads at the accessor's current offset; the position grows by the bytes read. Returns the count.
    uint64_t Read(void* buffer, uint64_t size);
    /// Size of the open file's entry; 0 when closed.
    uint64_t GetFileLength();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    const core::string& GetPath() const { return m_Path; }

private:
    void Release();

    FilePathEntry* m_Entry;   // owned, label Resource
    FileAccessor* m_Accessor; // owned, label Resource
    uint64_t m_Position;
    core::string m_Path; // the path last opened by text, for the owner's use
};

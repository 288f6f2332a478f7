// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An open file as a client sees it: its own copy of the entry it opened, forwarding every call to
// the entry's serving handler. One thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/File/FilePathEntry.h"

class FileAccessor
{
public:
    FileAccessor();
    /// Closes the file when an open was attempted and a serving handler is present.
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    /// Copies the entry and opens it (FileOpenMode). False on failure; the accessor may still be closed. A file
    /// still open from an earlier call (or the state a failed one left) is closed first.
    bool Open(const FilePathEntry& entry, int mode, int flags);
    /// The same for a new entry of `path`.
    bool OpenPath(const char* path, int mode, int flags);
    /// True when no open was attempted; otherwise the handler's close (false without a serving handler).
    bool Close();

    bool Read(uint64_t size, void* buffer, uint64_t& outRead);
    bool Write(uint64_t size, const void* data, uint64_t& outWritten);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& outRead);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& outWritten);
    bool Seek(uint64_t offset, int origin);
    uint64_t Position();
    uint64_t Size();

    FilePathEntry& GetEntry() { return m_Entry; }
    const FilePathEntry& GetEntry() const { return m_Entry; }

    /// Becomes a copy of `entry` and takes over its open state (used by FilePathEntry::Lock).
    void AdoptOpenEntry(FilePathEntry& entry);

private:
    FilePathEntry m_Entry;
    bool m_IsOpen; // set by every open attempt, cleared only at construction
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The entry operations of handlers whose open entries hold an IFile in m_OpenState (the memory and archive
// file systems, the adapter over a caller's IFile): each forwards to that file, and fails on an entry that is
// not open.
#pragma once

#include <cstdint>

#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/IFile.h"

template <class Base> class OpenFileForwardingHandler : public Base
{
public:
    bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& outRead) override
    {
        outRead = 0;
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->ReadAt(position, size, buffer, outRead);
    }
    bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead) override
    {
        outRead = 0;
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->Read(size, buffer, outRead);
    }
    bool WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& outWritten) override
    {
        outWritten = 0;
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->WriteAt(position, size, data, outWritten);
    }
    bool Write(FilePathEntry& entry, uint64_t size, const void* data, uint64_t& outWritten) override
    {
        outWritten = 0;
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->Write(size, data, outWritten);
    }
    bool Seek(FilePathEntry& entry, uint64_t offset, int origin) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->Seek(offset, origin);
    }
    uint64_t Position(FilePathEntry& entry) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr ? file->Position() : 0;
    }
    bool Truncate(FilePathEntry& entry, uint64_t size) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr && file->SetLength(size);
    }
    uint64_t Size(FilePathEntry& entry) override
    {
        IFile* file = OpenFileOf(entry);
        return file != nullptr ? file->Size() : 0;
    }

protected:
    /// The open file of the entry, or null when it is not open.
    static IFile* OpenFileOf(FilePathEntry& entry) { return static_cast<IFile*>(entry.m_OpenState); }
};

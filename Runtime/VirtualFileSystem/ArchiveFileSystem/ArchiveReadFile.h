// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An open entry of a mounted archive: a position over the entry's byte range of the archive's
// uncompressed data, read through the archive's reader and its block cache. Holds a reference to the
// reader and one use of its file while open, so it outlives an unmounted or destroyed handler. One
// thread at a time per object; several objects of one archive may read at once.
#pragma once

#include <cstdint>

#include "Runtime/File/IFile.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFormat.h"

class ArchiveStorageReader;

class ArchiveReadFile : public IFile
{
public:
    /// Takes a reference to `reader` and opens its file (ArchiveStorageReader::OpenFile; when that
    /// fails the reason is logged and reads fail). Position 0.
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node);
    /// Closes.
    ~ArchiveReadFile() override;

    bool IsOpen() override;
    /// Gives back the file use and the reader reference; true.
    bool Close() override;
    /// False with count 0 beyond the entry's size; the size is cut to what remains of the entry.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& outCount) override;
    bool Read(uint64_t size, void* buffer, uint64_t& outCount) override;
    /// Archives are read-only: false.
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& outCount) override;
    bool Write(uint64_t size, const void* data, uint64_t& outCount) override;
    /// Origin 3 counts `offset` back from the end. False, the position unchanged, for an unknown origin
    /// or a target at or beyond the entry's size.
    bool Seek(uint64_t offset, int origin) override;
    uint64_t Position() override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool Reserved12() override;

private:
    ArchiveStorageReader* m_Reader; // one reference while open; null once closed
    ArchiveNode m_Node;
    uint64_t m_Position;
};

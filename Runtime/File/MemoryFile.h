// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An open memory file: a position over shared memory-file storage, in one open mode. Served to
// clients by the memory file system or, for a single buffer, through an IFileAdapter entry.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/IFile.h"

class MemoryFileData;

class MemoryFile : public IFile
{
public:
    /// Takes a reference to `data`; with null, new empty block storage of its own (under `label`).
    /// `mode` is a FileOpenMode: reads need mode 0 or 2, writes and SetLength need 1, 2 or 3.
    MemoryFile(MemLabelId label, MemoryFileData* data, int mode);
    /// Drops the storage reference when still open.
    ~MemoryFile() override;

    /// The file still has its storage.
    /// The FileOpenMode the file was opened in.
    int GetMode() const { return m_Mode; }
    bool IsOpen() override;
    /// Drops the storage reference; true.
    bool Close() override;
    /// A read that copies nothing succeeds exactly when it starts at or before the end.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& outCount) override;
    bool Read(uint64_t size, void* buffer, uint64_t& outCount) override;
    /// Writes extend the file (block storage) or stop at the end of a foreign buffer; see outCount.
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& outCount) override;
    bool Write(uint64_t size, const void* data, uint64_t& outCount) override;
    /// Origin 1 from the start, 2 from the position, 3 counts `offset` back from the end; false for
    /// any other origin or a target beyond the end.
    bool Seek(uint64_t offset, int origin) override;
    uint64_t Position() override;
    bool SetLength(uint64_t length) override;
    /// 0 without storage.
    uint64_t Size() override;
    bool Reserved12() override;

private:
    MemoryFileData* m_Data; // one reference; null after Close
    int m_Mode;
    MemLabelId m_Label;
    uint64_t m_Position;
};

/// An entry that serves `length` bytes at `buffer` (not copied) as a memory file in `mode` (the mode
/// given to FileAccessor::Open is not used). With `takeOwnership` the buffer was allocated under
/// `label` and is freed with the last reference to it. Any thread.
FilePathEntry MakeMemoryFileEntry(MemLabelId label, int mode, void* buffer, uint64_t length, bool takeOwnership);

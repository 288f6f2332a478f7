// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An open file object (memory files, files inside archives), served to clients through IFileAdapter.
#pragma once

#include <cstdint>

class IFile
{
public:
    IFile() = default;
    virtual ~IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;

    /// The object has its data.
    virtual bool IsOpen() = 0;
    /// Drops the data; true.
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& outCount) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t& outCount) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& outCount) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t& outCount) = 0;
    /// `origin` is a FileSeekOrigin.
    virtual bool Seek(uint64_t offset, int origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool Reserved12() = 0;
};

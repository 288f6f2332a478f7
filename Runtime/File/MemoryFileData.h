// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reference-counted bytes of a memory file. Several open files and several entries of the memory
// file system may share one storage object; it is destroyed with its last reference. Every single
// read, write, resize and size query is atomic (each implementation has its own mutex).
#pragma once

#include <cstdint>

#include "Runtime/Threads/SharedObject.h"

class MemoryFileData : public ThreadSharedObject<MemoryFileData>
{
public:
    /// `label` is the one the object itself was allocated with; the first reference is the creator's.
    explicit MemoryFileData(MemLabelId label) : ThreadSharedObject<MemoryFileData>(label) {}

    /// Locks the storage and gives the whole content in one piece (null when empty); true when a
    /// pointer was given. The storage stays locked until UnlockData, which must follow in every case.
    virtual bool LockData(void*& outData) = 0;
    /// Releases what LockData gave and unlocks.
    virtual void UnlockData(void* data) = 0;
    /// Copies up to `size` bytes at `position`; returns the count (0 at or beyond the end).
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    /// Stores the bytes at `position`, growing the storage when it can; returns the count stored.
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    /// New length; bytes that come into the file by growing it read as zeros.
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    /// New storage (one reference, label File) with its own copy of the bytes.
    virtual MemoryFileData* Clone() = 0;
};

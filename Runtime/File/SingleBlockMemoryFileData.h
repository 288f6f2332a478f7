// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Memory file bytes in one growable block. It may wrap a caller's buffer without copying it: an
// owned buffer is freed with its label and grows like any other; a buffer it does not own never
// grows, so writes and lengths stop at its end.
#pragma once

#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Threads/Mutex.h"

class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    /// Empty owned storage; the object and the bytes both use `label`.
    explicit SingleBlockMemoryFileData(MemLabelId label);
    /// Wraps `length` bytes at `buffer` (not copied). With `takeOwnership` the buffer must have been
    /// allocated under `label` and is freed with it.
    SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t length, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockData(void*& outData) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    /// Over a buffer it does not own the write is cut at the buffer's end (0 beyond it).
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    /// Over a buffer it does not own the length stops at the buffer's end.
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    // Makes room for `length` bytes (capacity max(2 x capacity, length)) and zeroes the bytes between
    // the old and the new length; over a foreign buffer `length` is cut to the buffer. Returns it.
    uint64_t GrowLocked(uint64_t length);

    uint8_t* m_Data;
    uint64_t m_Length;
    uint64_t m_Capacity;
    MemLabelId m_DataLabel;
    bool m_OwnsData;
    Mutex m_Mutex;
};

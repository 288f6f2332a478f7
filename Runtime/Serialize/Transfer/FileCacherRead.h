// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Block provider over a file, read through the asynchronous read service by path. Two block slots: without
// read-ahead every block is read into the second slot, so one block of the file stays cached; with
// read-ahead, locking block i queues block i + 1 into the other slot on the read thread.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/Transfer/CacheReaderBase.h"
#include "Runtime/Utilities/BasicString.h"

struct AsyncReadCommand;

class FileCacherRead : public CacheReaderBase
{
public:
    /// Resolves the absolute path and takes the file's length once (0 when it cannot be found). Allocates
    /// both block buffers of `blockSize` bytes under `label`. Needs the asynchronous read service.
    FileCacherRead(MemLabelId label, const core::string& path, uint64_t blockSize, bool readAhead);
    /// Waits for both slot reads, frees the buffers and closes the read service's handle of the path.
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    /// Logs an error when the range passes the file's end; bytes that cannot be read come back as zeros.
    void ReadDirect(void* destination, uint64_t position, uint64_t size) override;
    /// The range stays valid until UnlockBlock. A block that cannot be read comes back as zeros, after an error.
    void LockBlock(int32_t index, const uint8_t** outBegin, const uint8_t** outEnd) override;
    void UnlockBlock(int32_t index) override;
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetSourceName() const override { return m_Path; }
    uint64_t GetLength() const override { return m_FileLength; }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr; // m_BlockSize bytes, 16-byte aligned
        int32_t blockIndex = -1;   // -1: empty
        int32_t locked = 0;
        AsyncReadCommand* request = nullptr;
    };
    static constexpr int kSlotCount = 2;

    int FindSlot(int32_t index);
    void DescribeBlockRead(Slot& slot, int32_t index);
    void ZeroFailedRead(AsyncReadCommand& request);

    MemLabelId m_Label;
    uint64_t m_BlockSize;
    uint64_t m_FileLength;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[kSlotCount];
    AsyncReadCommand* m_DirectRequest;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Memory file bytes in fixed-size blocks. Growth adds blocks and only reallocates the small
// pointer list, so written bytes never move; a block never written is a null pointer, takes no
// memory and reads as zeros.
#pragma once

#include "Runtime/File/MemoryFileData.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"

class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;

    /// The object is allocated under `label`, and the blocks take it too. `blockSize` > 0.
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    /// Gives the first block when the content fits in it, else a copy the unlock frees.
    bool LockData(void*& outData) override;
    void UnlockData(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    /// Always stores every byte (0 only when position + size overflows); the length becomes at
    /// least position + size.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    /// Frees the blocks past the new end.
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }
    /// Entries of the block list (null entries included); for inspection.
    size_t GetBlockCount();
    /// Whether block `index` holds memory; for inspection.
    bool IsBlockAllocated(size_t index);

private:
    uint64_t ReadLocked(uint64_t position, uint64_t size, void* destination);
    /// Calls visit(block, offset in block, byte count, bytes done before) for each block piece of the range.
    template <typename Visit> void ForEachBlockSpan(uint64_t position, uint64_t size, Visit visit) const
    {
        for (uint64_t done = 0; done < size;)
        {
            const uint64_t at = position + done;
            const uint64_t offset = at % m_BlockSize;
            const uint64_t count = m_BlockSize - offset < size - done ? m_BlockSize - offset : size - done;
            visit(size_t(at / m_BlockSize), offset, count, done);
            done += count;
        }
    }
    // Sets the block list to `count` entries: new entries are null, dropped blocks are freed.
    void ResizeBlockList(size_t count);

    MemLabelId m_BlockLabel;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;
    Mutex m_Mutex;
};

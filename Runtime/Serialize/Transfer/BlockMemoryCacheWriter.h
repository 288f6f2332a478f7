// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Write provider that collects the written bytes in 256-byte memory blocks, grown on demand. Object
// duplication writes into it and reads the result back through a MemoryCacherReadBlocks over GetBlocks().
#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/CacheWriterBase.h"
#include "Runtime/Utilities/DynamicArray.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    /// Blocks and the block list are allocated under `label`.
    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    /// Records the length and keeps length / 256 + 1 blocks, so the block holding the end always exists.
    bool FinishWriting(uint64_t length) override;
    /// Grows the block list to at least index + 1 blocks; returns the whole 256-byte block.
    void LockBlock(int32_t index, uint8_t** outBegin, uint8_t** outEnd) override;
    void UnlockBlock(int32_t index) override;
    uint64_t GetBlockSize() const override { return kBlockSize; }
    core::string GetSourceName() const override;
    uint64_t GetLength() const override { return m_Length; }

    /// The block addresses, in order; valid until the next LockBlock or FinishWriting.
    const uint8_t* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    void SetBlockCount(size_t count);

    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length = 0;
    int m_LockCount = 0;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Block provider over blocks already in memory, such as those a BlockMemoryCacheWriter filled: object
// duplication writes an object into memory blocks and reads it back through this provider.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    /// `blocks` holds the address of every block that covers `length` bytes; borrowed for the provider's life.
    MemoryCacherReadBlocks(const uint8_t* const* blocks, int32_t length, uint64_t blockSize);

    void ReadDirect(void* destination, uint64_t position, uint64_t size) override;
    /// The last block may be short; a block at or past the end is empty.
    void LockBlock(int32_t index, const uint8_t** outBegin, const uint8_t** outEnd) override;
    void UnlockBlock(int32_t) override {}
    uint64_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetSourceName() const override;
    uint64_t GetLength() const override { return m_Length; }
    /// The first block's address.
    const uint8_t* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    const uint8_t* const* m_Blocks;
    uint64_t m_Length;
    uint64_t m_BlockSize;
};

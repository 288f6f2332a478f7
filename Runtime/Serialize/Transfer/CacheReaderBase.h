// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The block provider behind a CacheStreamReader: it presents its source as equal-sized blocks and hands
// out one block at a time. A provider and its stream belong to one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;

    /// Copies `size` bytes starting at the absolute `position` into `destination`, bypassing the blocks.
    virtual void ReadDirect(void* destination, uint64_t position, uint64_t size) = 0;
    /// Makes block `index` available: its first byte and the address just past its last valid byte. A block
    /// at or beyond the end of the source is empty (begin equals end). The range stays valid until unlocked.
    virtual void LockBlock(int32_t index, const uint8_t** outBegin, const uint8_t** outEnd) = 0;
    virtual void UnlockBlock(int32_t index) = 0;
    virtual uint64_t GetBlockSize() const = 0;
    /// The name the corrupted-file message shows.
    virtual core::string GetSourceName() const = 0;
    /// Total length of the source in bytes; fixed for the provider's life (streams take it once when they open).
    virtual uint64_t GetLength() const = 0;
    /// Contiguous memory holding the whole source; this base version logs an error and returns null.
    virtual const uint8_t* GetAddressOfMemory();

    /// The address of every block when all of them lie in memory for the provider's whole life and need no
    /// locking (a stream then finds a block without calling LockBlock or UnlockBlock); null otherwise.
    const uint8_t* const* GetResidentBlocks() const { return m_ResidentBlocks; }

protected:
    void SetResidentBlocks(const uint8_t* const* blocks) { m_ResidentBlocks = blocks; }

private:
    const uint8_t* const* m_ResidentBlocks = nullptr;
};

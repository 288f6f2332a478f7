// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The block provider behind a CacheStreamWriter: it hands out one writable block at a time and learns the
// final length when the stream finishes. A provider and its stream belong to one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;

    /// Receives the final length of the written data; answers true.
    virtual bool FinishWriting(uint64_t length);
    /// Makes block `index` writable: its first byte and the address just past its last byte. The range stays
    /// valid until unlocked.
    virtual void LockBlock(int32_t index, uint8_t** outBegin, uint8_t** outEnd) = 0;
    virtual void UnlockBlock(int32_t index) = 0;
    virtual uint64_t GetBlockSize() const = 0;
    virtual core::string GetSourceName() const = 0;
    /// Contiguous memory holding everything written; this base version logs an error and returns null.
    virtual uint8_t* GetAddressOfMemory();
    virtual uint64_t GetLength() const = 0;
};

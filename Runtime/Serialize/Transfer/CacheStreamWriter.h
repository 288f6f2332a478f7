// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The write cursor of all binary serialization: one locked block of its provider at a time, from Init to
// Finish. A write that would reach the block end moves on to the next block, so the cursor always lies
// strictly inside the locked block: after exactly one block of bytes the writer already holds block 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/Transfer/CacheWriterBase.h"

class CacheStreamWriter
{
public:
    CacheStreamWriter() = default;
    CacheStreamWriter(const CacheStreamWriter&) = delete;
    CacheStreamWriter& operator=(const CacheStreamWriter&) = delete;

    /// Locks block 0 of `provider` (borrowed until Finish) and starts at position 0.
    void Init(CacheWriterBase& provider);
    /// Unlocks the block and hands the current position to the provider as the final length; returns the
    /// provider's answer.
    bool Finish();

    /// Writes one value of 1, 2, 4 or 8 bytes at the cursor.
    template <class T> void Write(const T& value)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_BlockEnd - m_Cursor > static_cast<ptrdiff_t>(sizeof(T)))
        {
            std::memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            WriteAcrossBlocks(&value, sizeof(T));
        }
    }
    /// Writes `size` bytes, block by block.
    void Write(const void* source, uint64_t size);
    /// Writes zero bytes up to the next multiple of 4 of the position.
    void Align();

    uint64_t GetPosition() const;
    void SetPosition(uint64_t position);
    CacheWriterBase* GetProvider() const { return m_Provider; }

private:
    void LockBlock(int32_t index);
    void WriteAcrossBlocks(const void* source, uint64_t length);

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_BlockIndex = -1; // -1 while no block is locked
    CacheWriterBase* m_Provider = nullptr;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One record of an archive reader's block cache: a window of a block's decoded bytes, and for a
// streamed block the decoder state and stored bytes needed to continue it. Records are owned by the
// ArchiveStorageReader and change hands only under its cache mutex; the reference count and busy flag
// are changed atomically so that a record can be waited for with that mutex released.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

struct CachedBlock
{
    static constexpr uint32_t kNoBlock = 0xFFFFFFFF;

    explicit CachedBlock(MemLabelId label) : m_Decoded(label), m_Input(label) {}
    CachedBlock(const CachedBlock&) = delete;
    CachedBlock& operator=(const CachedBlock&) = delete;

    /// Sets the busy flag when it was clear; true when this call set it.
    bool TryMarkBusy()
    {
        int32_t expected = 0;
        return m_Busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    }
    void ClearBusy() { m_Busy.store(0, std::memory_order_release); }
    bool IsBusy() const { return m_Busy.load(std::memory_order_acquire) != 0; }

    uint32_t m_BlockIndex = kNoBlock;
    uint32_t m_WindowStart = 0; // position inside the block's uncompressed bytes of m_Decoded[0]
    // The window; a temporary record for a whole-block read makes it a view of the caller's buffer.
    dynamic_array<uint8_t> m_Decoded;
    std::atomic<int32_t> m_RefCount{0}; // readers currently copying from the record
    std::atomic<int32_t> m_Busy{0};     // being decoded; for a streamed block, in use by one reader
    uint32_t m_Stamp = 0;               // reader's stamp counter at the last find, acquire or bind
    void* m_StreamState = nullptr;      // made by the decoder of the bound block's code; streamed blocks only
    dynamic_array<uint8_t> m_Input;     // stored bytes read and not yet all decoded
    uint32_t m_InputPosition = 0;       // bytes of m_Input already consumed
    uint32_t m_CompressedRead = 0;      // stored bytes of the block read so far
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The byte stream a rendering command buffer records its commands into.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

// Layout (40 bytes):
//
//   +0  label     memory label of the block
//   +8  data      the block, 64-byte aligned; null when there is none
//   +16 capacity  bytes in the block
//   +24 size      bytes of commands written (size <= capacity); the command buffer clears it to 0
//   +32 user      a word the command buffer keeps here; copied unchanged
//
// The command buffer that owns the stream writes and reads the fields directly; this class owns only the
// block's copy and its release. Main thread, like the command buffer that owns it.
class CommandByteBuffer
{
public:
    static constexpr uint64_t kAlignment = 64; // cache-line alignment of the block

    /// An empty stream under `label`: no block, capacity and size 0.
    explicit CommandByteBuffer(MemLabelId label) : m_Label(label) {}
    /// Allocates a block of the source's capacity under the source's label and copies its first `size`
    /// bytes; the rest of the new block is uninitialised. A capacity of 0 still gets a block.
    CommandByteBuffer(const CommandByteBuffer& other);
    CommandByteBuffer& operator=(const CommandByteBuffer&) = delete;
    /// Frees the block under the label; nothing when there is none.
    ~CommandByteBuffer();

    MemLabelId m_Label;
    uint8_t* m_Data = nullptr;
    uint64_t m_Capacity = 0;
    uint64_t m_Size = 0;
    uint64_t m_UserData = 0;
};
static_assert(sizeof(CommandByteBuffer) == 40);

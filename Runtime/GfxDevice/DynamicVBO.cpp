// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/Threads/Thread.h"

namespace
{
// Numbers dynamic geometry chunks and stamps each with a frame tag, so a handle kept past
// AdvanceChunkFrame no longer passes IsCurrentChunk.
constexpr uint32_t kFrameTagBit = 0x80000000u;
}

DynamicVBO::DynamicVBO() : m_FrameTaggedHandles(!Thread::CurrentThreadIsMainThread()) {}

int32_t DynamicVBO::CurrentFrameTag() const
{
    // Masking keeps the frame value out of the tag bit: frame 5 becomes 5 untagged, or 0x80000005
    // (negative as int32_t) tagged.
    const uint32_t frame = m_ChunkFrame & ~kFrameTagBit;
    return static_cast<int32_t>(m_FrameTaggedHandles ? frame | kFrameTagBit : frame);
}

DynamicVBOChunkHandle DynamicVBO::NewChunkHandle()
{
    DynamicVBOChunkHandle chunk;
    // fetch_add returns the old value, so ids start at 1 and 0 stays free for a default handle,
    // which IsCurrentChunk rejects.
    chunk.id = m_ChunkCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    chunk.frame = CurrentFrameTag();
    return chunk;
}

bool DynamicVBO::IsCurrentChunk(const DynamicVBOChunkHandle& chunk) const
{
    return chunk.id != 0 && chunk.frame == CurrentFrameTag();
}

void DynamicVBO::AdvanceChunkFrame(uint32_t frame)
{
    m_ChunkCounter.store(0, std::memory_order_relaxed);
    m_ChunkFrame = frame + 1;
}

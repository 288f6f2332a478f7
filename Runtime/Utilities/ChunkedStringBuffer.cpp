// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/ChunkedStringBuffer.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

// Collects text in separately allocated chunks, so bytes already stored never move while more are
// appended. The number methods format into a local buffer and go through Append, which fills the
// last chunk and calls AddChunk when that one is full. m_FullChunksLength and the last chunk's
// `used` together give ToString its size in advance. A chunk size of 0 is raised to 1, because a
// chunk without capacity would keep Append looping forever.
ChunkedStringBuffer::ChunkedStringBuffer(size_t chunkSize, MemLabelId label)
    : m_ChunkSize(chunkSize > 0 ? chunkSize : 1), m_Chunks(label)
{
}

ChunkedStringBuffer::~ChunkedStringBuffer()
{
    for (const Chunk& chunk : m_Chunks)
        FreeMemory(chunk.start, m_Chunks.get_memory_label());
}

bool ChunkedStringBuffer::AddChunk()
{
    char* start =
        static_cast<char*>(AllocateMemory(m_ChunkSize, 16, m_Chunks.get_memory_label(), kAllocateOptionNone, __FILE__, __LINE__));
    if (start == nullptr)
        return false; // reported by the memory manager; the text appended so far stays as it is
    // The chunk that was last is full by now; its length must be added before push_back makes
    // back() the new chunk.
    if (!m_Chunks.empty())
        m_FullChunksLength += m_Chunks.back().used;
    m_Chunks.push_back(Chunk{start, 0, m_ChunkSize});
    return true;
}

void ChunkedStringBuffer::Append(const char* text)
{
    Append(text, std::strlen(text));
}

void ChunkedStringBuffer::Append(const char* bytes, size_t length)
{
    while (length != 0)
    {
        if ((m_Chunks.empty() || m_Chunks.back().used == m_Chunks.back().capacity) && !AddChunk())
            return;
        Chunk& chunk = m_Chunks.back();
        const size_t room = chunk.capacity - chunk.used;
        // With 8-byte chunks, 20 bytes appended to an empty buffer go in as 8, 8 and 4.
        const size_t part = length < room ? length : room;
        std::memcpy(chunk.start + chunk.used, bytes, part);
        chunk.used += part;
        bytes += part;
        length -= part;
    }
}

void ChunkedStringBuffer::AppendInteger(int value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%i", value);
    Append(text, static_cast<size_t>(length));
}

void ChunkedStringBuffer::AppendUnsignedInteger(unsigned int value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%u", value);
    Append(text, static_cast<size_t>(length));
}

core::string ChunkedStringBuffer::ToString() const
{
    core::string result(m_Chunks.get_memory_label());
    // back() below needs at least one chunk.
    if (m_Chunks.empty())
        return result;
    result.resize(m_FullChunksLength + m_Chunks.back().used);
    char* out = result.begin();
    for (const Chunk& chunk : m_Chunks)
    {
        std::memcpy(out, chunk.start, chunk.used);
        out += chunk.used;
    }
    return result;
}

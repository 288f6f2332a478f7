// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Append-only text builder made of fixed-size chunks, joined into one string at the end.
#pragma once

#include <cstddef>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

// Chunks are allocated 16-byte aligned under the buffer's label. Not thread-safe.
class ChunkedStringBuffer
{
public:
    ChunkedStringBuffer(size_t chunkSize, MemLabelId label);
    ~ChunkedStringBuffer();
    ChunkedStringBuffer(const ChunkedStringBuffer&) = delete;
    ChunkedStringBuffer& operator=(const ChunkedStringBuffer&) = delete;

    /// Without memory for a new chunk the rest of the text is dropped (the memory manager reports it).
    void Append(const char* text);
    void Append(const char* bytes, size_t length);
    /// Appends the decimal text of the number.
    void AppendInteger(int value);
    void AppendUnsignedInteger(unsigned int value);

    /// All text appended so far, in one new string under the buffer's label.
    core::string ToString() const;

private:
    struct Chunk
    {
        char* start;
        size_t used;
        size_t capacity;
    };

    // False, with nothing added, when the memory manager cannot give the chunk.
    bool AddChunk();

    size_t m_FullChunksLength = 0; // total length of every chunk before the last
    size_t m_ChunkSize;
    dynamic_array<Chunk> m_Chunks;
};

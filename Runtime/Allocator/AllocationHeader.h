// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Header of blocks carved from one system block (default allocator blocks, large blocks of the
// dynamic heap). The system block is requested with size + alignment + 7 bytes:
//
//   system block                                 user pointer (multiple of the alignment)
//   |<---------------- gap p ---------------->|           |
//   [ 0xAB ... 0xAB ][ int32 p ][ uint64 header ][ user data ... ]
//                                ^ bit 0: gap present, bits 1..63: requested size
//
// Without a gap (p == 0) the header sits at the start of the system block and nothing precedes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace AllocationHeader
{
inline constexpr size_t kHeaderSize = 8;
inline constexpr uint8_t kGapFill = 0xAB;

/// Extra bytes to request from the system beyond the user size.
constexpr size_t GetSlack(size_t alignment)
{
    return alignment + kHeaderSize - 1;
}

/// Smallest gap that puts systemBlock + gap + 8 on a multiple of the alignment (a power of two).
inline size_t GetGap(const void* systemBlock, size_t alignment)
{
    uintptr_t headerEnd = reinterpret_cast<uintptr_t>(systemBlock) + kHeaderSize;
    return (alignment - (headerEnd & (alignment - 1))) & (alignment - 1);
}

/// Writes fill, gap and header into a system block of at least size + GetSlack(alignment) bytes;
/// returns the user pointer.
inline void* Write(void* systemBlock, size_t size, size_t alignment)
{
    size_t gap = GetGap(systemBlock, alignment);
    uint8_t* header = static_cast<uint8_t*>(systemBlock) + gap;
    if (gap != 0)
    {
        int32_t gapValue = static_cast<int32_t>(gap);
        std::memset(systemBlock, kGapFill, gap - sizeof(int32_t));
        std::memcpy(header - sizeof(int32_t), &gapValue, sizeof(gapValue));
    }
    uint64_t word = (static_cast<uint64_t>(size) << 1) | (gap != 0 ? 1u : 0u);
    std::memcpy(header, &word, sizeof(word));
    return header + kHeaderSize;
}

inline uint64_t ReadWord(const void* userPointer)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(userPointer) - kHeaderSize, sizeof(word));
    return word;
}

/// Requested size stored in the header.
inline size_t GetSize(const void* userPointer)
{
    return static_cast<size_t>(ReadWord(userPointer) >> 1);
}

inline size_t GetGapOf(const void* userPointer)
{
    if ((ReadWord(userPointer) & 1u) == 0)
        return 0;
    int32_t gap;
    std::memcpy(&gap, static_cast<const uint8_t*>(userPointer) - kHeaderSize - sizeof(int32_t), sizeof(gap));
    return static_cast<size_t>(gap);
}

/// The system block a user pointer was carved from.
inline void* GetSystemBlock(void* userPointer)
{
    return static_cast<uint8_t*>(userPointer) - kHeaderSize - GetGapOf(userPointer);
}
} // namespace AllocationHeader

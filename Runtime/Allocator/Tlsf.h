// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Two-level segregated fit pools: constant-time allocation and free inside one memory area that
// holds both the control structure and the blocks.
#pragma once

#include <cstddef>

// Parameters: 32 second-level classes per first-level class, 25 first-level classes, blocks below
// 256 bytes in 32 linear classes of 8 bytes, block sizes multiples of 8, minimum payload 24 bytes.
// Each block has an 8-byte header (size with two flag bits: bit 0 this block free, bit 1 previous
// block free) preceded by a link to the previous physical block that is valid only while that
// previous block is free, so it lives in the last 8 bytes of the previous block's payload.
class Tlsf
{
public:
    /// Builds the control structure at the start of `memory` and one pool in the rest. `memory` must
    /// be 8-byte aligned. Returns null for areas below GetMinimumPoolSize() (printing why).
    static Tlsf* Create(void* memory, size_t bytes);

    /// Smallest area Create accepts: control structure, pool overhead and one minimum block.
    static size_t GetMinimumPoolSize();

    /// Null when no free block fits. `alignment` is a power of two.
    void* Memalign(size_t alignment, size_t size);
    /// Null is ignored.
    void Free(void* pointer);
    /// Grows or shrinks the block in place; false (block unchanged) when the neighbour has no room.
    bool ResizeInPlace(void* pointer, size_t size);
    /// Payload size of a block.
    static size_t GetBlockSize(const void* pointer);

    /// Number of inconsistencies found in the free lists and bitmaps (0 when sound).
    int Check() const;
    /// Calls `walker` for every block of the pool in address order; null prints each block.
    using Walker = void (*)(void* pointer, size_t size, bool used, void* user);
    void WalkPool(Walker walker, void* user) const;

private:
    Tlsf() = default;
    struct Impl;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Word-level bit arrays: bit i lives in 32-bit word i / 32 at bit position i % 32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

/// Number of 32-bit words that hold `bits` bits.
inline size_t GetWordCount(size_t bits)
{
    return (bits + 31) / 32;
}

inline bool IsBitSet(const uint32_t* words, size_t index)
{
    return (words[index / 32] >> (index % 32)) & 1u;
}

inline void SetBit(uint32_t* words, size_t index)
{
    words[index / 32] |= 1u << (index % 32);
}

inline void ClearBit(uint32_t* words, size_t index)
{
    words[index / 32] &= ~(1u << (index % 32));
}

/// Zeroes every word that holds the first `bits` bits.
void ClearBits(uint32_t* words, size_t bits);
/// Copies the words that hold the first `bits` bits.
void CopyBits(const uint32_t* source, size_t bits, uint32_t* destination);
/// Clears in `words` every bit that is set in `mask`.
void ClearBitsSetIn(const uint32_t* mask, size_t bits, uint32_t* words);

// A bit array that owns its words, allocated (zeroed) under its own label.
class BitArray
{
public:
    /// Allocates the words for `bits` bits under `label`, all clear.
    BitArray(MemLabelId label, size_t bits);
    /// Frees the words under the array's label.
    ~BitArray();
    BitArray(const BitArray&) = delete;
    BitArray& operator=(const BitArray&) = delete;

    size_t GetBitCount() const { return m_BitCount; }
    uint32_t* GetWords() { return m_Words; }
    const uint32_t* GetWords() const { return m_Words; }
    bool IsSet(size_t index) const { return IsBitSet(m_Words, index); }
    void Set(size_t index) { SetBit(m_Words, index); }
    void Clear(size_t index) { ClearBit(m_Words, index); }

private:
    uint32_t* m_Words;
    size_t m_BitCount;
    MemLabelId m_Label;
};

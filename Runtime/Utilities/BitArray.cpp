// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/BitArray.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

// Whole-word operations behind the bit arrays: lengths come in bits and are rounded up to 32-bit
// words, so spare bits in the last word are cleared, copied or masked along with the rest.
void ClearBits(uint32_t* words, size_t bits)
{
    std::memset(words, 0, GetWordCount(bits) * sizeof(uint32_t));
}

void CopyBits(const uint32_t* source, size_t bits, uint32_t* destination)
{
    // 40 bits copy 2 words, that is 64 bits; the two ranges must not overlap.
    std::memcpy(destination, source, GetWordCount(bits) * sizeof(uint32_t));
}

void ClearBitsSetIn(const uint32_t* mask, size_t bits, uint32_t* words)
{
    size_t count = GetWordCount(bits);
    for (size_t i = 0; i < count; ++i)
        words[i] &= ~mask[i];
}

BitArray::BitArray(MemLabelId label, size_t bits) : m_Words(nullptr), m_BitCount(bits), m_Label(label)
{
    size_t wordCount = GetWordCount(bits);
    if (wordCount == 0)
        return;
    m_Words = static_cast<uint32_t*>(KORVA_MALLOC(label, wordCount * sizeof(uint32_t)));
    ClearBits(m_Words, bits);
}

BitArray::~BitArray()
{
    KORVA_FREE(m_Label, m_Words);
}

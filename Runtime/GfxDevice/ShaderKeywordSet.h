// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A set of up to 256 shader keywords, one bit per keyword index, as four 64-bit words.
#pragma once

#include <cstdint>

struct ShaderKeywordSet
{
    static constexpr int kMaxKeywords = 256;

    uint64_t words[4] = {0, 0, 0, 0};

    // Indices outside 0..255 (the answer for a keyword the full registry refused) are ignored: enabling
    // and disabling change nothing and the test answers false.
    void Enable(int index)
    {
        if (IsValidIndex(index))
            words[index >> 6] |= uint64_t{1} << (index & 63);
    }
    void Disable(int index)
    {
        if (IsValidIndex(index))
            words[index >> 6] &= ~(uint64_t{1} << (index & 63));
    }
    bool IsEnabled(int index) const { return IsValidIndex(index) && (words[index >> 6] >> (index & 63) & 1) != 0; }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    void Clear() { Reset(); }
    void Union(const ShaderKeywordSet& other)
    {
        for (int i = 0; i < 4; ++i)
            words[i] |= other.words[i];
    }
    /// Number of keywords in the set.
    int Count() const
    {
        return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]) + __builtin_popcountll(words[2]) +
               __builtin_popcountll(words[3]);
    }
    static bool IsValidIndex(int index) { return static_cast<unsigned>(index) < static_cast<unsigned>(kMaxKeywords); }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    /// True when the two sets share a keyword.
    bool Intersects(const ShaderKeywordSet& other) const
    {
        return ((words[0] & other.words[0]) | (words[1] & other.words[1]) | (words[2] & other.words[2]) |
                (words[3] & other.words[3])) != 0;
    }
    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
};
static_assert(sizeof(ShaderKeywordSet) == 32);

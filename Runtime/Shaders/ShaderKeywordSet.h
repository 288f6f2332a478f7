// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A set of up to 256 shader keywords, one bit per keyword index, as four 64-bit words.
#pragma once

#include <cstdint>

struct ShaderKeywordSet
{
    static constexpr int kMaxKeywords = 256;

    uint64_t words[4] = {0, 0, 0, 0};

    void Enable(int index) { words[(index >> 6) & 3] |= uint64_t{1} << (index & 63); }
    void Disable(int index) { words[(index >> 6) & 3] &= ~(uint64_t{1} << (index & 63)); }
    bool IsEnabled(int index) const { return (words[(index >> 6) & 3] >> (index & 63) & 1) != 0; }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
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

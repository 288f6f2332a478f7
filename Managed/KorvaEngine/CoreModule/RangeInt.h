// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.RangeInt: an integer range, start then length.
#pragma once

#include <cstdint>

namespace KorvaEngine
{
struct RangeInt
{
    int32_t start;
    int32_t length;

    RangeInt() = default;
    constexpr RangeInt(int32_t inStart, int32_t inLength) : start(inStart), length(inLength) {}

    /// The constructor's body (value types construct in place).
    void Construct(int32_t inStart, int32_t inLength)
    {
        start = inStart;
        length = inLength;
    }
    int32_t get_end() const { return start + length; }
};
static_assert(sizeof(RangeInt) == 8);
} // namespace KorvaEngine

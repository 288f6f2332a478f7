// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Byte order of serialized file fields: the header is big-endian, the rest is in the file's own order.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

/// `value` with its bytes reversed; for integers of 1, 2, 4 and 8 bytes.
template <class T> T SwapBytes(T value)
{
    static_assert(std::is_integral_v<T>);
    using Unsigned = std::make_unsigned_t<T>;
    Unsigned bits = static_cast<Unsigned>(value);
    if constexpr (sizeof(T) == 2)
        bits = __builtin_bswap16(bits);
    else if constexpr (sizeof(T) == 4)
        bits = __builtin_bswap32(bits);
    else if constexpr (sizeof(T) == 8)
        bits = __builtin_bswap64(bits);
    return static_cast<T>(bits);
}

/// The little-endian value at `bytes`, swapped when `swap` is set (the value is then big-endian).
template <class T> T LoadValue(const uint8_t* bytes, bool swap)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return swap ? SwapBytes(value) : value;
}

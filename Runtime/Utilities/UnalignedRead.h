// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reading little-endian machine words from byte buffers at any alignment (hash inputs, file data).
#pragma once

#include <cstdint>
#include <cstring>

template <typename T> inline T ReadUnaligned(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

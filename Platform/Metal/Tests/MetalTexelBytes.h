// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texel bytes for the texture tests of the layer and the Metal device: values laid end to end as they lie in memory,
// and images of one texel repeated.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace metal
{
/// The bytes of `values`, one after another (each in its own width).
template <typename... Values> std::vector<uint8_t> MetalTexelBytes(Values... values)
{
    std::vector<uint8_t> bytes;
    const auto append = [&bytes](const auto value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(value));
        std::memcpy(bytes.data() + at, &value, sizeof(value));
    };
    (append(values), ...);
    return bytes;
}

/// `count` copies of `texel`.
inline std::vector<uint8_t> MetalRepeatedTexel(const std::vector<uint8_t>& texel, size_t count)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), texel.begin(), texel.end());
    return bytes;
}
} // namespace metal

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// 128-bit content hash: the identity of shader variants, lighting data, renderer state and analytics
// payloads. Chunks are chained: each Append uses the two current words as the SpookyHash seeds, so
// hashing chunks one by one differs from hashing their concatenation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Utilities/StringFwd.h"

struct Hash128
{
    // Word 0 then word 1; as bytes (memory order, little-endian words) bytes 0..7 are word 0.
    uint64_t u64[2] = {0, 0};

    /// Mixes `size` bytes into the hash (the current words act as seeds). Any thread.
    void Append(const void* data, size_t size);

    /// Mixes the bytes of a plain value into the hash. Any thread.
    template <typename T> void Append(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain values can be hashed by their bytes");
        Append(&value, sizeof(value));
    }

    /// Byte i of the hash in memory order, i = 0..15.
    uint8_t GetByte(int index) const { return static_cast<uint8_t>(u64[index / 8] >> (8 * (index % 8))); }

    /// False for the zero hash.
    bool IsValid() const { return u64[0] != 0 || u64[1] != 0; }

    bool operator==(const Hash128& other) const = default;
};
static_assert(sizeof(Hash128) == 16);

/// The hash of one block of bytes, starting from the zero hash. Any thread.
Hash128 ComputeHash128(const void* data, size_t size);

/// 32 lowercase hexadecimal digits, byte 0 first, each byte high nibble first. Any thread.
core::string Hash128ToString(const Hash128& hash);

/// XOR of the four 32-bit words: the bucket hash of maps keyed by Hash128. Any thread.
uint32_t Hash128Fold32(const Hash128& hash);

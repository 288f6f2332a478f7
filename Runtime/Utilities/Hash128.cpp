// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/Hash128.h"

#include <cstdio>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/SpookyHash.h"

// Hashes bytes into two 64-bit words with SpookyHash, and turns them into hex text or a 32-bit
// value.
void Hash128::Append(const void* data, size_t size)
{
    SpookyHash::Hash128(data, size, &u64[0], &u64[1]);
}

Hash128 ComputeHash128(const void* data, size_t size)
{
    Hash128 hash;
    hash.Append(data, size);
    return hash;
}

core::string Hash128ToString(const Hash128& hash)
{
    char text[33];
    // Each pass also writes a terminator that the next overwrites; the last lands in text[32].
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02hhx", hash.GetByte(i));
    return core::string(text, 32);
}

uint32_t Hash128Fold32(const Hash128& hash)
{
    // Words 0x0000000300000005 and 0 fold to 5 ^ 3 = 6.
    return static_cast<uint32_t>(hash.u64[0]) ^ static_cast<uint32_t>(hash.u64[0] >> 32) ^ static_cast<uint32_t>(hash.u64[1]) ^
           static_cast<uint32_t>(hash.u64[1] >> 32);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/CityHash.h"

#include "Runtime/Utilities/UnalignedRead.h"

#include <bit>
#include <utility>

// Hashes a byte range to 64 bits, without cryptographic strength, on one of four paths chosen by
// length: up to 16, up to 32, up to 64 bytes, or a loop over 64-byte blocks. The short paths read
// words from both ends that may overlap, so every byte counts without a separate tail loop. The
// long path carries x, y, z and the pairs v and w from block to block and folds them into one
// value at the end. All arithmetic wraps modulo 2^64. Constants, shifts and the order of steps all
// shape the result, so changing one changes the hashes.
static_assert(std::endian::native == std::endian::little, "CityHash reads words in little-endian order");

namespace
{
constexpr uint64_t kCityK0 = 0xC3A5C85C97CB3127ull;
constexpr uint64_t kCityK1 = 0xB492B66FBE98F273ull;
constexpr uint64_t kCityK2 = 0x9AE16A3B2F90404Full;
constexpr uint64_t kCityMul = 0x9DDFEA08EB382D69ull;

// CityHash rotates right.
inline uint64_t CityRotate(uint64_t value, int shift)
{
    return std::rotr(value, shift);
}

inline uint64_t CityShiftMix(uint64_t value)
{
    return value ^ (value >> 47);
}

inline uint64_t CityHashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    // A product carries low bits upwards only, so each shift by 47 brings high bits back down
    // before the next multiplication.
    uint64_t a = (u ^ v) * mul;
    a ^= a >> 47;
    uint64_t b = (v ^ a) * mul;
    b ^= b >> 47;
    return b * mul;
}

inline uint64_t CityHashLen16(uint64_t u, uint64_t v)
{
    return CityHashLen16(u, v, kCityMul);
}

uint64_t CityHashLen0to16(const uint8_t* s, size_t len)
{
    if (len >= 8)
    {
        uint64_t mul = kCityK2 + len * 2;
        uint64_t a = ReadUnaligned<uint64_t>(s) + kCityK2;
        // Ends at the last byte: for 11 bytes the two reads cover bytes 0-7 and 3-10.
        uint64_t b = ReadUnaligned<uint64_t>(s + len - 8);
        uint64_t c = CityRotate(b, 37) * mul + a;
        uint64_t d = (CityRotate(a, 25) + b) * mul;
        return CityHashLen16(c, d, mul);
    }
    if (len >= 4)
    {
        uint64_t mul = kCityK2 + len * 2;
        uint64_t a = ReadUnaligned<uint32_t>(s);
        // The shift leaves three low bits free, just enough for a length of 4 to 7, so the sum
        // keeps both values intact.
        return CityHashLen16(len + (a << 3), ReadUnaligned<uint32_t>(s + len - 4), mul);
    }
    if (len > 0)
    {
        uint32_t a = s[0];
        // Length 3 reads each byte once, length 2 reads the second byte twice, and length 1 reads
        // the same byte three times.
        uint32_t b = s[len >> 1];
        uint32_t c = s[len - 1];
        uint32_t y = a + (b << 8);
        uint32_t z = static_cast<uint32_t>(len) + (c << 2);
        return CityShiftMix(y * kCityK2 ^ z * kCityK0) * kCityK2;
    }
    // Empty input gives this constant and never reads through the pointer.
    return kCityK2;
}

uint64_t CityHashLen17to32(const uint8_t* s, size_t len)
{
    // Reads the first 16 and the last 16 bytes; for 20 bytes these are 0-15 and 4-19.
    uint64_t mul = kCityK2 + len * 2;
    uint64_t a = ReadUnaligned<uint64_t>(s) * kCityK1;
    uint64_t b = ReadUnaligned<uint64_t>(s + 8);
    uint64_t c = ReadUnaligned<uint64_t>(s + len - 8) * mul;
    uint64_t d = ReadUnaligned<uint64_t>(s + len - 16) * kCityK2;
    return CityHashLen16(CityRotate(a + b, 43) + CityRotate(c, 30) + d, a + CityRotate(b + kCityK2, 18) + c, mul);
}

uint64_t CityHashLen33to64(const uint8_t* s, size_t len)
{
    // Reads the first 32 and the last 32 bytes, which meet exactly at length 64. The byte swaps
    // below move the well-mixed high bytes of a product to the low end.
    uint64_t mul = kCityK2 + len * 2;
    uint64_t a = ReadUnaligned<uint64_t>(s) * kCityK2;
    uint64_t b = ReadUnaligned<uint64_t>(s + 8);
    uint64_t c = ReadUnaligned<uint64_t>(s + len - 24);
    uint64_t d = ReadUnaligned<uint64_t>(s + len - 32);
    uint64_t e = ReadUnaligned<uint64_t>(s + 16) * kCityK2;
    uint64_t f = ReadUnaligned<uint64_t>(s + 24) * 9;
    uint64_t g = ReadUnaligned<uint64_t>(s + len - 8);
    uint64_t h = ReadUnaligned<uint64_t>(s + len - 16) * mul;
    uint64_t u = CityRotate(a + g, 43) + (CityRotate(b, 30) + c) * 9;
    uint64_t v = ((a + g) ^ d) + f + 1;
    uint64_t w = __builtin_bswap64((u + v) * mul) + h;
    uint64_t x = CityRotate(e + f, 42) + c;
    uint64_t y = (__builtin_bswap64((v + w) * mul) + g) * mul;
    uint64_t z = e + f + c;
    a = __builtin_bswap64((x + z) * mul + y) + b;
    b = CityShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

// Mixes 32 bytes into a pair of seeds; a weak but fast step of the 64-byte block loop.
std::pair<uint64_t, uint64_t> CityWeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
{
    uint64_t w = ReadUnaligned<uint64_t>(s);
    uint64_t x = ReadUnaligned<uint64_t>(s + 8);
    uint64_t y = ReadUnaligned<uint64_t>(s + 16);
    uint64_t z = ReadUnaligned<uint64_t>(s + 24);
    a += w;
    b = CityRotate(b + a + z, 21);
    uint64_t c = a;
    a += x;
    a += y;
    b += CityRotate(a, 44);
    return {a + z, b + c};
}
} // namespace

uint64_t CityHash64(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    size_t len = length;
    if (len <= 16)
        return CityHashLen0to16(s, len);
    if (len <= 32)
        return CityHashLen17to32(s, len);
    if (len <= 64)
        return CityHashLen33to64(s, len);

    // Longer inputs: the state is seeded from the last 64 bytes, then every 64-byte block from the
    // start is mixed in (the last, partial block overlaps the one before it).
    uint64_t x = ReadUnaligned<uint64_t>(s + len - 40);
    uint64_t y = ReadUnaligned<uint64_t>(s + len - 16) + ReadUnaligned<uint64_t>(s + len - 56);
    uint64_t z = CityHashLen16(ReadUnaligned<uint64_t>(s + len - 48) + len, ReadUnaligned<uint64_t>(s + len - 24));
    std::pair<uint64_t, uint64_t> v = CityWeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = CityWeakHashLen32WithSeeds(s + len - 32, y + kCityK1, x);
    x = x * kCityK1 + ReadUnaligned<uint64_t>(s);

    // Rounds down to whole blocks, counting from len - 1: 65 and 128 both give 64 (one pass), 129
    // gives 128 (two). The bytes left over are among the last 64 that seeded the state. As len is
    // above 64 here, the result is never 0 and the loop can test at its end.
    len = (len - 1) & ~static_cast<size_t>(63);
    do
    {
        // Until they are reassigned below, v and w still hold the values from the previous block,
        // or the seeds on the first pass.
        x = CityRotate(x + y + v.first + ReadUnaligned<uint64_t>(s + 8), 37) * kCityK1;
        y = CityRotate(y + v.second + ReadUnaligned<uint64_t>(s + 48), 42) * kCityK1;
        x ^= w.second;
        y += v.first + ReadUnaligned<uint64_t>(s + 40);
        z = CityRotate(z + w.first, 33) * kCityK1;
        v = CityWeakHashLen32WithSeeds(s, v.second * kCityK1, x + w.first);
        w = CityWeakHashLen32WithSeeds(s + 32, z + w.second, y + ReadUnaligned<uint64_t>(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return CityHashLen16(CityHashLen16(v.first, w.first) + CityShiftMix(y) * kCityK1 + z, CityHashLen16(v.second, w.second) + x);
}

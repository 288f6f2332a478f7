// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/SpookyHash.h"

#include "Runtime/Utilities/UnalignedRead.h"

#include <bit>
#include <cstring>

// The algorithm reads the input as little-endian 64- and 32-bit words.
static_assert(std::endian::native == std::endian::little, "SpookyHash reads words in little-endian order");

namespace
{
inline uint64_t SpookyRotate(uint64_t value, int shift)
{
    return std::rotl(value, shift);
}

} // namespace

// One 96-byte block into the twelve state words. Each line adds a data word, then xors, rotates and
// adds neighbouring state words; the rotation amounts are part of the algorithm.
void SpookyHash::Mix(const uint64_t* data, uint64_t* s)
{
    static constexpr int kRotations[kStateWords] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    for (size_t i = 0; i < kStateWords; ++i)
    {
        s[i] += data[i];
        s[(i + 2) % kStateWords] ^= s[(i + 10) % kStateWords];
        s[(i + 11) % kStateWords] ^= s[i];
        s[i] = SpookyRotate(s[i], kRotations[i]);
        s[(i + 11) % kStateWords] += s[(i + 1) % kStateWords];
    }
}

void SpookyHash::EndPartial(uint64_t* h)
{
    static constexpr int kRotations[kStateWords] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (size_t i = 0; i < kStateWords; ++i)
    {
        h[(i + 11) % kStateWords] += h[(i + 1) % kStateWords];
        h[(i + 2) % kStateWords] ^= h[(i + 11) % kStateWords];
        h[(i + 1) % kStateWords] = SpookyRotate(h[(i + 1) % kStateWords], kRotations[i]);
    }
}

void SpookyHash::End(const uint64_t* data, uint64_t* h)
{
    for (size_t i = 0; i < kStateWords; ++i)
        h[i] += data[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

// Four-word mix of the short form: word (i + 2) is rotated, then gets the next word added and is xored into
// the one after that.
void SpookyHash::ShortMix(uint64_t* h)
{
    static constexpr int kRotations[12] = {50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36};
    for (size_t i = 0; i < 12; ++i)
    {
        uint64_t& a = h[(i + 2) % 4];
        a = SpookyRotate(a, kRotations[i]);
        a += h[(i + 3) % 4];
        h[i % 4] ^= a;
    }
}

void SpookyHash::ShortEnd(uint64_t* h)
{
    static constexpr int kRotations[11] = {15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63};
    for (size_t i = 0; i < 11; ++i)
    {
        uint64_t& target = h[(i + 3) % 4];
        uint64_t& source = h[(i + 2) % 4];
        target ^= source;
        source = SpookyRotate(source, kRotations[i]);
        target += source;
    }
}

void SpookyHash::Short(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t remainder = length % 32;
    // h[0..3] are the words a, b, c, d of the published description.
    uint64_t h[4] = {*hash1, *hash2, kConstant, kConstant};
    uint64_t& c = h[2];
    uint64_t& d = h[3];

    if (length > 15)
    {
        // Whole 32-byte groups, then one 16-byte group if at least 16 bytes remain.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += ReadUnaligned<uint64_t>(p);
            d += ReadUnaligned<uint64_t>(p + 8);
            ShortMix(h);
            h[0] += ReadUnaligned<uint64_t>(p + 16);
            h[1] += ReadUnaligned<uint64_t>(p + 24);
        }
        if (remainder >= 16)
        {
            c += ReadUnaligned<uint64_t>(p);
            d += ReadUnaligned<uint64_t>(p + 8);
            ShortMix(h);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0..15 bytes: bytes 0..7 go to c and 8..14 to d, little-endian; the length sits in d's top byte.
    d += static_cast<uint64_t>(length) << 56;
    if (remainder == 0)
    {
        c += kConstant;
        d += kConstant;
    }
    else if (remainder >= 12)
    {
        c += ReadUnaligned<uint64_t>(p);
        d += ReadUnaligned<uint32_t>(p + 8);
        for (size_t i = 12; i < remainder; ++i)
            d += static_cast<uint64_t>(p[i]) << (8 * (i - 8));
    }
    else if (remainder >= 8)
    {
        c += ReadUnaligned<uint64_t>(p);
        for (size_t i = 8; i < remainder; ++i)
            d += static_cast<uint64_t>(p[i]) << (8 * (i - 8));
    }
    else if (remainder >= 4)
    {
        c += ReadUnaligned<uint32_t>(p);
        for (size_t i = 4; i < remainder; ++i)
            c += static_cast<uint64_t>(p[i]) << (8 * i);
    }
    else
    {
        for (size_t i = 0; i < remainder; ++i)
            c += static_cast<uint64_t>(p[i]) << (8 * i);
    }

    ShortEnd(h);
    *hash1 = h[0];
    *hash2 = h[1];
}

void SpookyHash::Hash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (length < kShortLimit)
    {
        Short(data, length, hash1, hash2);
        return;
    }

    uint64_t h[kStateWords];
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = kConstant;

    // Whole blocks, copied into aligned words so unaligned input is read safely.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    uint64_t block[kStateWords];
    for (; p < end; p += kBlockSize)
    {
        std::memcpy(block, p, kBlockSize);
        Mix(block, h);
    }

    // The tail is zero-padded to a block whose last byte holds the tail length (0..95).
    size_t remainder = length - (end - static_cast<const uint8_t*>(data));
    uint8_t last[kBlockSize] = {};
    std::memcpy(last, end, remainder);
    last[kBlockSize - 1] = static_cast<uint8_t>(remainder);
    std::memcpy(block, last, kBlockSize);
    End(block, h);

    *hash1 = h[0];
    *hash2 = h[1];
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/CRC32.h"

#include <array>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
constexpr uint32_t kCRCPolynomial = 0x04C11DB7u;

constexpr uint32_t ReverseBits32(uint32_t value)
{
    uint32_t result = 0;
    for (int i = 0; i < 32; ++i)
    {
        result = (result << 1) | (value & 1u);
        value >>= 1;
    }
    return result;
}

constexpr uint32_t ReverseBits8(uint32_t value)
{
    return ReverseBits32(value) >> 24;
}

// The table of the reflected CRC from the plain (most significant bit first) remainders: the remainder
// of v in the top byte, bit-reversed, belongs at the bit-reversed index of v. Built by the compiler, so
// it exists before any code runs.
constexpr std::array<uint32_t, 256> BuildCRCTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t v = 0; v < 256; ++v)
    {
        uint32_t remainder = v << 24;
        for (int bit = 0; bit < 8; ++bit)
            remainder = (remainder & 0x80000000u) ? (remainder << 1) ^ kCRCPolynomial : remainder << 1;
        table[ReverseBits8(v)] = ReverseBits32(remainder);
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCRCTable = BuildCRCTable();
static_assert(kCRCTable.size() == 256);
static_assert(kCRCTable[1] == 0x77073096u);
static_assert(kCRCTable[128] == 0xEDB88320u);
} // namespace

const uint32_t* GetCRCTable()
{
    return kCRCTable.data();
}

uint32_t CRCFeed(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kCRCTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

int PropertyNameHashFromString(const uint16_t* units, int length)
{
    if (units == nullptr)
        return 0;

    uint32_t crc = CRCBegin();
    if (IsASCII(units, length))
    {
        for (int i = 0; i < length; ++i)
        {
            uint8_t byte = static_cast<uint8_t>(units[i]);
            crc = CRCFeed(crc, &byte, 1);
        }
    }
    else
    {
        // At most four UTF-8 bytes per unit; property names are short, so the stack usually suffices.
        constexpr int kStackUnits = 128;
        char stackBytes[kStackUnits * 4];
        char* bytes =
            length <= kStackUnits ? stackBytes : static_cast<char*>(KORVA_MALLOC(kMemTempAlloc, static_cast<size_t>(length) * 4));
        int byteCount = 0;
        ConvertUTF16toUTF8(units, length, bytes, &byteCount);
        crc = CRCFeed(crc, bytes, static_cast<size_t>(byteCount));
        if (bytes != stackBytes)
            KORVA_FREE(kMemTempAlloc, bytes);
    }
    return static_cast<int>(CRCDone(crc));
}

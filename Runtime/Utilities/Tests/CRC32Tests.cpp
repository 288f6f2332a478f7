// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Checks the CRC-32 routines against known values, table entries and a split feed, then checks the
// property name hash against the CRC of the same text in UTF-8. The helper runs begin, feed and
// done over a C string and serves as the reference side in several tests. Its length comes from
// strlen, so the terminator is not hashed.
uint32_t CRC32Of(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}
} // namespace

TEST(CRC32, MatchesTheStandardCheckValues)
{
    struct CRCCase
    {
        const char* text;
        uint32_t expected;
    };
    const CRCCase cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const CRCCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CRC32Of(c.text), c.expected);
    }
}

TEST(CRC32, TableIsTheReflectedTable)
{
    const uint32_t* table = GetCRCTable();
    EXPECT_EQ(table[0], 0x00000000u);
    EXPECT_EQ(table[1], 0x77073096u);
    // Index 128 has only its top bit set: seven shifts bring it to bit 0, and the eighth step
    // leaves the bare reflected polynomial.
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}

TEST(CRC32, FeedingInChunksEqualsFeedingAtOnce)
{
    uint32_t crc = CRCBegin();
    // Each feed continues from the value the last one returned, and CRCDone runs once, after the
    // final chunk.
    crc = CRCFeed(crc, "1234", 4);
    crc = CRCFeed(crc, "56789", 5);
    EXPECT_EQ(CRCDone(crc), 0xCBF43926u);
}

TEST(CRC32, PropertyNameHashOfAsciiEqualsCRCOfItsBytes)
{
    const uint16_t units[] = {'_', 'M', 'a', 'i', 'n', 'T', 'e', 'x'};
    EXPECT_EQ(PropertyNameHashFromString(units, 8), static_cast<int>(CRC32Of("_MainTex")));
}

TEST(CRC32, PropertyNameHashOfNonAsciiHashesItsUTF8Bytes)
{
    // "é" (U+00E9) then "x": UTF-8 bytes C3 A9 78.
    const uint16_t units[] = {0x00E9, 'x'};
    // The escape \xA9 ends before the x only because x is not a hex digit.
    EXPECT_EQ(PropertyNameHashFromString(units, 2), static_cast<int>(CRC32Of("\xC3\xA9x")));

    // Longer than the stack buffer: every unit becomes three UTF-8 bytes.
    uint16_t longName[300];
    char longUTF8[900];
    for (int i = 0; i < 300; ++i)
    {
        longName[i] = 0x20AC; // euro sign: E2 82 AC
        std::memcpy(longUTF8 + 3 * i, "\xE2\x82\xAC", 3);
    }
    // longUTF8 has no terminator, so its length, 300 * 3 = 900, is passed directly instead of
    // using CRC32Of.
    EXPECT_EQ(PropertyNameHashFromString(longName, 300), static_cast<int>(CRCDone(CRCFeed(CRCBegin(), longUTF8, 900))));
}

TEST(CRC32, PropertyNameHashOfNullIsZero)
{
    EXPECT_EQ(PropertyNameHashFromString(nullptr, 0), 0);
}

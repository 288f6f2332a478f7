// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/GUID.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Utilities/BasicString.h"

// Checks that GUIDToString writes each 32-bit word from its lowest nibble up, and that Generate
// gives valid, differing identifiers.
TEST(GUID, TextPutsEachWordsLeastSignificantNibbleFirst)
{
    GUID guid;
    guid.data[0] = 0x12345678u;
    EXPECT_STREQ(GUIDToString(guid).c_str(), "87654321000000000000000000000000");

    guid.data[1] = 0xABCDEF01u;
    guid.data[3] = 0x0000000Fu;
    EXPECT_STREQ(GUIDToString(guid).c_str(), "8765432110fedcba00000000f0000000");
}

TEST(GUID, GenerateMakesDistinctVersion4Identifiers)
{
    GUID a;
    GUID b;
    a.Generate();
    b.Generate();
    EXPECT_TRUE(a.IsValid());
    EXPECT_FALSE(a == b);

    uint8_t bytes[16];
    // Version and variant sit in bytes 6 and 8, so the words are viewed as bytes in memory order.
    std::memcpy(bytes, a.data, sizeof(bytes));
    EXPECT_EQ(bytes[6] & 0xF0, 0x40); // version 4
    EXPECT_EQ(bytes[8] & 0xC0, 0x80); // variant 10
}

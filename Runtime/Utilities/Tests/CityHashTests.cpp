// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/CityHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// The pseudo-random test data of the published CityHash test program.
std::vector<uint8_t> MakeCityTestData(size_t size)
{
    std::vector<uint8_t> data(size);
    uint64_t a = 9;
    uint64_t b = 777;
    for (size_t i = 0; i < size; ++i)
    {
        // The order matters: b adds the a that was just updated. The sums and products rely on
        // unsigned wrapping modulo 2^64, and any change here alters the bytes behind the reference
        // values.
        a += b;
        b += a;
        a = (a ^ (a >> 41)) * 0xC3A5C85C97CB3127ull;
        b = (b ^ (b >> 41)) * 0xC3A5C85C97CB3127ull + i;
        data[i] = static_cast<uint8_t>(b >> 37);
    }
    return data;
}
} // namespace

TEST(CityHash, EmptyInputGivesK2)
{
    // With length 0 a null pointer is valid input and must hash the same as an empty string.
    EXPECT_EQ(CityHash64(nullptr, 0), 0x9AE16A3B2F90404Full);
    EXPECT_EQ(CityHash64("", 0), 0x9AE16A3B2F90404Full);
}

TEST(CityHash, MatchesReferenceValuesUpTo32Bytes)
{
    // Input: `length` bytes at offset length * length of the test data, as the published test does.
    struct CityReference
    {
        size_t length;
        uint64_t expected;
    };
    // The lengths include both ends of 1 to 3, 4 to 7, 8 to 16 and 17 to 32 bytes, so a slip at a
    // size boundary shows up.
    const CityReference references[] = {
        {1, 0x541150e87f415e96ull},  {2, 0x0f3786a4b25827c1ull},  {3, 0xef923a7a1af78eabull},  {4, 0x11df592596f41d88ull},
        {5, 0x831f448bdc5600b3ull},  {7, 0x1b5a063fb4c7f9f1ull},  {8, 0xa0f10149a0e538d6ull},  {9, 0xfb8d9c70660b910bull},
        {12, 0xe3f6828b6017086dull}, {15, 0x44473e03be306c88ull}, {16, 0x03ead5f21d344056ull}, {17, 0x6abbfde37ee03b5bull},
        {20, 0x4182832b52d63735ull}, {24, 0x36a097aa49519d97ull}, {31, 0x55bdb0e71e3edebdull}, {32, 0x0782fa1b08b475e7ull},
    };
    // The furthest read ends at 32 * 32 + 32 = 1056, well inside the 2048 bytes.
    std::vector<uint8_t> data = MakeCityTestData(2048);
    for (const CityReference& reference : references)
    {
        SCOPED_TRACE(reference.length);
        EXPECT_EQ(CityHash64(data.data() + reference.length * reference.length, reference.length), reference.expected);
    }
}

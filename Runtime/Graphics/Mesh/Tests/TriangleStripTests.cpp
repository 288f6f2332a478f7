// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Mesh/TriangleStrip.h"

namespace
{
// Checks that a triangle strip turns into a plain triangle list with the same facing. The first
// test sends each strip through counting, converting into a raw buffer and appending to an array,
// and all three must agree; counting runs on 16-bit and 32-bit indices. This helper copies the
// engine array into a std::vector so that gtest can compare and print it.
std::vector<uint32_t> Triangles(const dynamic_array<uint32_t>& array)
{
    return std::vector<uint32_t>(array.begin(), array.end());
}

TEST(TriangleStrip, DegenerateTrianglesGoAndOddOnesKeepTheWinding)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint32_t> triangles;
    };
    // In {5, 6, 7, 7, 8, 9} the windows 6,7,7 and 7,7,8 repeat an index and vanish. The window
    // 7,8,9 starts at position 3, which is odd, so its first two corners swap and give 8,7,9.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 1, 2}, {}},
        {{5, 6, 7, 7, 8, 9}, {5, 6, 7, 8, 7, 9}},
        {{4, 5}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.strip));
        const uint32_t count = static_cast<uint32_t>(c.strip.size());
        EXPECT_EQ(CountTrianglesInStrip(c.strip.data(), count), c.triangles.size() / 3);
        const std::vector<uint32_t> wide(c.strip.begin(), c.strip.end());
        EXPECT_EQ(CountTrianglesInStrip(wide.data(), count), c.triangles.size() / 3);
        // The spare last element holds 99, which must survive the conversion.
        std::vector<uint32_t> converted(c.triangles.size() + 1, 99);
        ConvertStripToTriangles(c.strip.data(), count, converted.data());
        EXPECT_EQ(std::vector<uint32_t>(converted.begin(), converted.end() - 1), c.triangles);
        EXPECT_EQ(converted.back(), 99u) << "wrote past the triangles";
        dynamic_array<uint32_t> appended(kMemTempAlloc);
        AppendStripAsTriangles(wide.data(), count, appended);
        EXPECT_EQ(Triangles(appended), c.triangles);
    }
}

TEST(TriangleStrip, AppendingKeepsWhatTheArrayHeld)
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    for (uint32_t i = 0; i < 6; ++i)
        triangles.push_back(100 + i);
    const uint16_t strip[4] = {0, 1, 2, 3};
    AppendStripAsTriangles(strip, 4, triangles);
    EXPECT_EQ(Triangles(triangles), (std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 0, 1, 2, 2, 1, 3}));
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Profiler/ProfilerCategory.h"

// Checks the category table through its getters: sampled rows must agree on name, packed colour
// and byte colour, and a scan of the full category range checks alpha.
TEST(ProfilerCategory, RowsGiveNameAndColourInBothForms)
{
    struct Row
    {
        uint16_t category;
        const char* name;
        uint32_t rgba;
    };
    const Row kRows[] = {
        {0, "Render", 0x7B9E05FF},    {3, "Tolvar Jobs", 0x3488A7FF}, {15, "GC", 0x72680CFF},
        {22, "Internal", 0x646464BF}, {24, "UI Layout", 0x614985FF},  {26, "Build Interface", 0x4EC9B0FF},
    };
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(GetProfilerCategoryName(row.category), row.name);
        EXPECT_EQ(GetProfilerCategoryColorValue(row.category), row.rgba);
        const uint8_t* bytes = GetProfilerCategoryColor(row.category);
        // The packed value keeps the first byte on top, so shifting, not a memory copy, makes the
        // check independent of host byte order: 0x3488A7FF must match the bytes 0x34, 0x88, 0xA7,
        // 0xFF.
        EXPECT_EQ(bytes[0], uint8_t(row.rgba >> 24));
        EXPECT_EQ(bytes[1], uint8_t(row.rgba >> 16));
        EXPECT_EQ(bytes[2], uint8_t(row.rgba >> 8));
        EXPECT_EQ(bytes[3], uint8_t(row.rgba));
    }
}

TEST(ProfilerCategory, InternalIsTheOnlyTranslucentCategory)
{
    const uint8_t kInternal[4] = {0x64, 0x64, 0x64, 0xBF};
    EXPECT_EQ(std::memcmp(GetProfilerCategoryColor(kProfilerCategoryInternal), kInternal, 4), 0);
    for (uint16_t category = 0; category < kProfilerCategoryCount; ++category)
    {
        // Internal has an alpha of 0xBF, compared above, and would fail the opaque check.
        if (category == kProfilerCategoryInternal)
            continue;
        EXPECT_EQ(GetProfilerCategoryColor(category)[3], 0xFF) << GetProfilerCategoryName(category);
    }
}

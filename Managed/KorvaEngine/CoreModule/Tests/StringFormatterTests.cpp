// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"

#include <gtest/gtest.h>

namespace
{
using KorvaEngine::StringFormatter;

// Checks FormatText from both sides: items that match an argument are replaced by its text, and
// items that cannot be resolved stay in the output unchanged.
TEST(StringFormatter, FormatsItemsByIndexWithFixedDecimals)
{
    const std::string text = "inner";
    struct Case
    {
        std::string produced;
        const char* expected;
    };
    // The uint8_t 200 must print as a number and not as a character, -2.75 with one decimal rounds
    // to -2.8, and doubled braces give one literal brace around the item.
    const Case cases[] = {
        {StringFormatter::FormatText("({0:F1}, {1:F1})", {1.0f, -2.75f}), "(1.0, -2.8)"},
        {StringFormatter::FormatText("{1} then {0}", {int32_t(3), uint8_t(200)}), "200 then 3"},
        {StringFormatter::FormatText("[{0}]", {text}), "[inner]"},
        {StringFormatter::FormatText("{{{0}}}", {int32_t(5)}), "{5}"},
        {StringFormatter::FormatText("{0:F3}", {0.5f}), "0.500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.produced, c.expected);
}

TEST(StringFormatter, ItemsThatCannotBeFormattedStayAsWritten)
{
    // Index 2 lies beyond the single argument, and "x" is no index.
    EXPECT_EQ(StringFormatter::FormatText("{2} and {x}", {int32_t(1)}), "{2} and {x}");
    EXPECT_EQ(StringFormatter::FormatText("open {0", {int32_t(1)}), "open {0");
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// The keyword registry is shared by the whole process, so names registered by one test may still
// be there in the next. Tests on this fixture compare counts with a value taken at their start
// instead of a fixed number.
struct KeywordRegistry : testing::Test
{
    void SetUp() override { ShaderKeywordMap::Initialize(); }
};
} // namespace

TEST_F(KeywordRegistry, BuiltinIndices)
{
    struct Case
    {
        const char* name;
        int index;
    };
    // Create acts as a lookup for built-in names and returns their fixed index.
    const Case kCases[] = {
        {"SPOT", 0}, {"FOG_EXP", 18}, {"INSTANCING_ON", 25}, {"PROCEDURAL_INSTANCING_ON", 26}, {"EDITOR_VISUALIZATION", 32}};
    for (const Case& c : kCases)
        EXPECT_EQ(ShaderKeywordMap::Create(c.name), c.index) << c.name;
    EXPECT_STREQ(ShaderKeywordMap::GetKeywordName(25), "INSTANCING_ON");
    // 300 lies beyond the 256 keywords the registry can hold. Out-of-range indices on either side
    // give an empty string, not null.
    EXPECT_STREQ(ShaderKeywordMap::GetKeywordName(300), "");
    EXPECT_STREQ(ShaderKeywordMap::GetKeywordName(-1), "");
}

TEST_F(KeywordRegistry, ParseAndTextualForm)
{
    const int before = ShaderKeywordMap::GetKeywordCount();
    ShaderKeywordSet set;
    // Parsing replaces the set instead of adding to it: keyword 7 must be gone afterwards, which
    // is why the count below is 2 and not 3.
    set.Enable(7);
    // Leading, trailing and doubled spaces produce no empty keywords, and unknown names are
    // registered along the way.
    ParseKeywordString(core::string("  KW_PARSE_A  KW_PARSE_B "), set);
    EXPECT_EQ(ShaderKeywordMap::GetKeywordCount(), before + 2);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.IsEnabled(ShaderKeywordMap::Create("KW_PARSE_A")));
    EXPECT_TRUE(set.IsEnabled(ShaderKeywordMap::Create("KW_PARSE_B")));
    EXPECT_EQ(ShaderKeywordMap::GetKeywordCount(), before + 2); // known names are not registered again
    ParseKeywordString(core::string(""), set);
    EXPECT_TRUE(set.IsEmpty());

    ShaderKeywordSet lights;
    lights.Enable(kShaderKeywordSpot);
    lights.Enable(kShaderKeywordFogExp);
    // FOG_EXP has index 18 and SPOT index 0, so the text does not follow ascending index order.
    EXPECT_EQ(KeywordSetToString(lights), core::string("FOG_EXP SPOT"));
    EXPECT_EQ(KeywordSetToString(ShaderKeywordSet()), core::string(""));

    // A name longer than the stack scratch goes through the temporary allocator.
    const std::string longName(2500, 'L');
    ParseKeywordString(core::string(("X " + longName).c_str()), set);
    EXPECT_EQ(set.Count(), 2);

    ShaderKeywordSet other;
    other.Enable(3);
    // Union changes lights in place: 0 and 18 are joined by 3.
    lights.Union(other);
    EXPECT_EQ(lights.Count(), 3);
    lights.Clear();
    EXPECT_TRUE(lights.IsEmpty());
}

// Runs in a child process: it fills the registry, which later tests could not undo.
TEST(ShaderKeywordsDeathTest, OverflowAnswersAnIgnoredIndex)
{
    // Expectations made in the child would not reach the parent's results, so each outcome is
    // gathered in ok and returned as the exit code. ClearLogMessagesOnce comes before the overflow
    // because the warning is logged once per message; the second attempt must give the same
    // invalid index with an empty log. Parsing the refused name together with SPOT leaves only
    // SPOT enabled.
    EXPECT_EXIT(
        {
            ShaderKeywordMap::Initialize();
            for (int i = ShaderKeywordMap::GetKeywordCount(); i < 256; ++i)
                ShaderKeywordMap::Create(core::FormatString("KW_FILL_%d", i).c_str());
            bool ok = ShaderKeywordMap::GetKeywordCount() == 256;
            ClearLogMessagesOnce();
            LogCapture log;
            const int overflow = ShaderKeywordMap::Create("KW_ONE_TOO_MANY");
            ok = ok && overflow == kInvalidShaderKeyword;
            ok = ok && log.Contains("Maximum number (256) of shader keywords exceeded, keyword KW_ONE_TOO_MANY will be ignored.");
            ok = ok && log.Contains("Keywords used in project now: DIRECTIONAL");
            log.Clear();
            ok = ok && ShaderKeywordMap::Create("KW_ONE_TOO_MANY") == kInvalidShaderKeyword && log.Text().empty();
            // The ignored index neither enables nor aliases the 256th keyword.
            ShaderKeywordSet set;
            set.Enable(overflow);
            ok = ok && set.IsEmpty() && !set.IsEnabled(overflow) && !set.IsEnabled(255);
            ParseKeywordString(core::string("KW_ONE_TOO_MANY SPOT"), set);
            ok = ok && set.Count() == 1 && set.IsEnabled(0);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

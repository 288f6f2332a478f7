// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/StringComparison.h"

#include <gtest/gtest.h>

namespace
{
// Reduces a result to -1, 0 or 1, so the table can give a direction without fixing the size of a
// difference. For -7 it is 0 - 1 = -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}
} // namespace

TEST(StringComparison, ThreeWayComparisonsFoldOnlyAsciiLetters)
{
    struct CompareCase
    {
        const char* a;
        const char* b;
        int plainSign;
        int foldedSign;
    };
    // In the second row 'a' is 97 and 'B' is 66, so the plain result is positive; folded, a comes
    // before b and the sign turns round. The letters with the high bit set differ only in that bit
    // pattern, and stay different when folded.
    const CompareCase cases[] = {
        {"HELLO", "hello", -1, 0},
        {"a", "B", 1, -1}, // folded, small a sorts before capital B
        {"abc", "abcd", -1, -1},
        {"abcd", "abc", 1, 1},
        {"\xC9", "\xE9", -1, -1}, // bytes above 127 compare unfolded
        {"z", "\xE9", -1, -1},    // and unsigned
        {"", "", 0, 0},
    };
    for (const CompareCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(Sign(StrCmp(c.a, c.b)), c.plainSign);
        EXPECT_EQ(Sign(StrICmp(c.a, c.b)), c.foldedSign);
    }
    // The exact value counts here: the difference of the first unequal bytes, 98 - 100 = -2.
    EXPECT_EQ(StrCmp("ab", "ad"), 'b' - 'd');
}

TEST(StringComparison, StrNICmpStopsAfterCountOrAtTheEndOfA)
{
    EXPECT_EQ(StrNICmp("Force-GFX-ST", "force-gfx-st", 12), 0);
    // Only "foo" and "FOO" are compared; what follows the third character has no effect.
    EXPECT_EQ(StrNICmp("foobar", "FOOxyz", 3), 0);
    // The first text ends after three characters, and its terminator sorts before 'b', so the
    // result is negative although the count of 6 isn't used up.
    EXPECT_LT(StrNICmp("foo", "foobar", 6), 0);
    EXPECT_EQ(StrNICmp("abc", "xyz", 0), 0);
}

TEST(StringComparison, PrefixAndSuffixTests)
{
    EXPECT_TRUE(StrBeginsWith("Assets/x.png", "Assets/"));
    EXPECT_FALSE(StrBeginsWith("assets/x.png", "Assets/"));
    EXPECT_TRUE(StrBeginsWithCaseInsensitive("assets/x.png", "ASSETS/"));
    EXPECT_FALSE(StrBeginsWith("As", "Assets"));

    EXPECT_TRUE(StrEndsWith("file.PNG", 8, ".PNG", 4));
    EXPECT_FALSE(StrEndsWith("file.PNG", 8, ".png", 4));
    EXPECT_TRUE(StrEndsWithCaseInsensitive("file.PNG", 8, ".png", 4));
    // The suffix is longer than the text, 4 against 3, so it can't match; a comparison starting at
    // 3 - 4 would lie before the text.
    EXPECT_FALSE(StrEndsWith("png", 3, ".png", 4));
    EXPECT_FALSE(StrEndsWithCaseInsensitive("png", 3, ".png", 4));
}

TEST(StringComparison, StrNStrSearchesOnlyTheGivenLength)
{
    const char* text = "abcabcd";
    // The "bc" at index 1 is followed by 'a', so the search has to go on after a partial match.
    // The real one covers indices 4 to 6 and just fits the length of 7.
    EXPECT_EQ(StrNStr(text, "bcd", 7), text + 4);
    EXPECT_EQ(StrNStr(text, "bcd", 6), nullptr); // would end past the given length
    EXPECT_EQ(StrNStr(text, "", 7), text);
    EXPECT_EQ(StrNStr(text, "abcabcdx", 7), nullptr);
    EXPECT_EQ(StrNStr(text, "ca", 7), text + 2);

    // No terminator follows the last letter, so the length of 5 is the only bound on the search.
    const char withNul[] = {'a', 'b', '\0', 'c', 'd'};
    EXPECT_EQ(StrNStr(withNul, "b\0c", 5), withNul + 1); // pattern stops at its own NUL: "b"
    EXPECT_EQ(StrNStr(withNul, "bc", 5), nullptr);       // no match across the NUL
}

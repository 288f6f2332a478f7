// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/TextUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Utilities/DynamicArray.h"

// Small text helpers are checked mostly with tables: each row pairs an input with its exact
// result, and a trace names the row that failed. The parsers take what they can from the front and
// answer 0 for text without a number, so a caller can't tell "0" from rubbish by the value. The
// printers and formatters return new strings, whose memory label is part of the contract: numbers
// and Format use the general string label, while joining keeps the label of a core::string given
// on the left. The other helpers fill a buffer or array owned by the caller.
TEST(TextUtilities, StringToIntTable)
{
    struct IntCase
    {
        std::string_view text;
        int expected;
    };
    // Parsing skips white space, takes one sign and stops at the first character that isn't a
    // digit, so " \t-42abc" gives -42. Overflow keeps the low 32 bits: 4294967296 is 2 to the
    // power 32, which leaves 0. The last row is a view of three characters, so the digits after it
    // must not be read.
    const IntCase cases[] = {
        {" \t-42abc", -42},
        {"+", 0},
        {"-", 0},
        {"", 0},
        {" \n\v\f\r ", 0},
        {"+17", 17},
        {"12 34", 12},
        {"x12", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1}, // wraps
        {"4294967296", 0},               // wraps
        {std::string_view("123456", 3), 123},
    };
    for (const IntCase& c : cases)
    {
        // Copied into a string because a view need not end with a NUL.
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(StringToInt(c.text), c.expected);
    }
}

TEST(TextUtilities, SixtyFourBitParsing)
{
    // The magnitude of this number is one more than the largest int64_t, so it can't be built as a
    // positive signed value first and negated afterwards.
    EXPECT_EQ(StringToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StringToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StringToInt64("  -5"), -5);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(StringToUInt64("18446744073709551616"), 0u); // wraps
    // The unsigned parser takes a plus sign but not a minus: it stops there and answers 0, not a
    // value wrapped round from -12.
    EXPECT_EQ(StringToUInt64(" -12"), 0u);
    EXPECT_EQ(StringToUInt64("+12"), 12u);
    EXPECT_EQ(StringToUInt64("+"), 0u);
}

TEST(TextUtilities, SimpleStringToFloatTable)
{
    struct FloatCase
    {
        const char* text;
        float expected;
        // Counts every character used, sign and point included: "3." gives 2, and a lone "-" gives
        // 1 although its value is 0. "12e3" stops at the 'e' with 2, as exponents aren't read.
        int consumed;
    };
    const FloatCase cases[] = {
        {"-1.5x", -1.5f, 4}, {"3.", 3.0f, 2},    {"+0.25", 0.25f, 5}, {".5", 0.5f, 2},
        {"abc", 0.0f, 0},    {"12e3", 12.0f, 2}, {"-", 0.0f, 1},      {"1.125000", 1.125f, 8},
    };
    for (const FloatCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts at a value no row expects, so a call that failed to write the count would show
        // even where 0 is right.
        int consumed = -1;
        EXPECT_NEAR(SimpleStringToFloat(c.text, &consumed), c.expected, 1e-6f);
        EXPECT_EQ(consumed, c.consumed);
    }
    // The count is optional; null means that the caller doesn't want it.
    EXPECT_NEAR(SimpleStringToFloat("7.75", nullptr), 7.75f, 1e-6f);
}

TEST(TextUtilities, NumberPrinters)
{
    // Written as a subtraction because 2147483648 doesn't fit an int. Its digits can't be had by
    // negating the value as an int either.
    EXPECT_STREQ(IntToString(-2147483647 - 1).c_str(), "-2147483648");
    EXPECT_STREQ(UnsignedIntToString(4294967295u).c_str(), "4294967295");
    EXPECT_STREQ(Int64ToString(INT64_MIN).c_str(), "-9223372036854775808");
    EXPECT_STREQ(UInt64ToString(UINT64_MAX).c_str(), "18446744073709551615");
    EXPECT_STREQ(DoubleToString(1.5).c_str(), "1.500000");
    // The number has 301 digits before the point, followed by the point and six decimals, so the
    // printer has to cope with 308 characters.
    EXPECT_EQ(DoubleToString(1e300).size(), 301u + 7u);
    EXPECT_EQ(IntToString(5).get_memory_label(), MemLabelId(kMemString));
}

TEST(TextUtilities, FormatCutsAt10239Characters)
{
    std::string longText(12000, 'x');
    core::string formatted = Format("%s", longText.c_str());
    // The cut is silent: 1761 of the 12000 characters are lost, and only the size tells.
    EXPECT_EQ(formatted.size(), 10239u);
    EXPECT_STREQ(Format("%d-%s", 7, "ok").c_str(), "7-ok");
    EXPECT_EQ(formatted.get_memory_label(), MemLabelId(kMemString));
}

TEST(TextUtilities, FormatToBufferAlwaysTerminates)
{
    char buffer[8];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%s", "abc"), 3);
    EXPECT_STREQ(buffer, "abc");
    // Eleven characters don't fit: seven are kept with a terminator, and the result is the buffer
    // size 8, not the 11 that snprintf would report. A result equal to the size therefore means
    // cut text and must not be used as its length.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%s", "abcdefghijk"), 8);
    EXPECT_STREQ(buffer, "abcdefg");
}

TEST(TextUtilities, FormatPlaceholdersTable)
{
    struct PlaceholderCase
    {
        const char* name;
        // Computed while the table is being built, so a crash in a call would come before any
        // trace names its row.
        core::string result;
        const char* expected;
    };
    // The nullptr at the end of each call closes the argument list, which carries no count. One
    // digit selects the argument, counted from zero: "{9}" is the tenth, and "{12}" takes the 1
    // and ignores the 2, giving "one". A number beyond the list leaves the placeholder in the
    // text, while one without a digit vanishes.
    const PlaceholderCase cases[] = {
        {"doubled braces", FormatPlaceholders("{0}{{}}{1}", "a", "b", nullptr), "a{}b"},
        {"missing argument stays", FormatPlaceholders("x{5}y", "a", "b", nullptr), "x{5}y"},
        {"letter placeholder disappears", FormatPlaceholders("x{n}y", "a", nullptr), "xy"},
        {"only the first digit counts", FormatPlaceholders("{12}", "zero", "one", nullptr), "one"},
        {"lone closing brace is copied", FormatPlaceholders("a}b{0}", "c", nullptr), "a}bc"},
        {"unclosed placeholder ends the scan", FormatPlaceholders("a{0", "c", nullptr), "ac"},
        {"unclosed missing argument is kept", FormatPlaceholders("a{7", "c", nullptr), "a{7"},
        {"no arguments: plain copy", FormatPlaceholders("{0}{{", nullptr), "{0}{{"},
        {"arguments repeat", FormatPlaceholders("{1}-{0}-{1}", "p", "q", nullptr), "q-p-q"},
        {"tenth argument", FormatPlaceholders("{9}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", nullptr), "9"},
    };
    for (const PlaceholderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.result.c_str(), c.expected);
    }
}

TEST(TextUtilities, FormatPlaceholdersBeyondTheStackBuffer)
{
    std::string argument(3000, 'z');
    core::string result = FormatPlaceholders("<{0}>", argument.c_str(), nullptr);
    // The 3000 characters of the argument plus the two angle brackets.
    EXPECT_EQ(result.size(), 3002u);
    EXPECT_EQ(std::string(result.c_str()), "<" + argument + ">");
}

TEST(TextUtilities, FormatBytesTable)
{
    struct BytesCase
    {
        int64_t count;
        const char* expected;
    };
    // Each unit takes over at half its size: 512 bytes already print as 0.5 KB, and 524288, which
    // is 512 times 1024, as 0.5 MB. One byte less is 511.999 KB and rounds to "512.0 KB".
    // Gigabytes get two decimals, the smaller units one, and a negative count means unknown.
    const BytesCase cases[] = {
        {-1, "Unknown"},         {0, "0 B"},         {511, "511 B"},      {512, "0.5 KB"},         {1536, "1.5 KB"},
        {524287, "512.0 KB"},    {524288, "0.5 MB"}, {1572863, "1.5 MB"}, {536870911, "512.0 MB"}, {536870912, "0.50 GB"},
        {1610612735, "1.50 GB"},
    };
    for (const BytesCase& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_STREQ(FormatBytes(c.count).c_str(), c.expected);
    }
}

TEST(TextUtilities, HexRoundTrip)
{
    const uint8_t bytes[] = {0x00, 0x7F, 0xA5, 0xFF};
    // Room for exactly two digits per byte and no terminator, which is why the check below builds
    // its string with a length of 8.
    char text[8];
    BytesToHexString(bytes, 4, text);
    EXPECT_EQ(std::string(text, 8), "007fa5ff");

    uint8_t back[4] = {};
    // The count is in bytes, not characters: 4 reads eight digits. Upper and lower case may be
    // mixed.
    HexStringToBytes("007FA5ff", 4, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(bytes, bytes + 4));
}

TEST(TextUtilities, Trim)
{
    EXPECT_STREQ(Trim("  ", " ").c_str(), "");
    EXPECT_STREQ(Trim("", " ").c_str(), "");
    // Only the ends are trimmed; the spaces around "=" stay although they are in the set.
    EXPECT_STREQ(Trim(" \tkey = v\t ", " \t").c_str(), "key = v");
    // An empty set of characters removes nothing.
    EXPECT_STREQ(Trim("abc", "").c_str(), "abc");
}

TEST(TextUtilities, SplitTable)
{
    struct SplitCase
    {
        const char* text;
        int maxParts;
        std::vector<std::string> expected;
    };
    // Empty parts are dropped, so ",a,,b," gives two parts and ",,," none. With a limit, the last
    // part takes the rest with its separators: a limit of 2 gives "one" and "two,three". Zero or a
    // negative limit means no limit.
    const SplitCase cases[] = {
        {"one,,two", 0, {"one", "two"}},
        {"one,two,three", 2, {"one", "two,three"}},
        {"one,two,three", 1, {"one,two,three"}},
        {"one,two,three", 3, {"one", "two", "three"}},
        {",a,,b,", 0, {"a", "b"}},
        {",,,", 0, {}},
        {"", 0, {}},
        {"a,b,c,d", -1, {"a", "b", "c", "d"}},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " max " << c.maxParts);
        dynamic_array<core::string> parts(kMemTest);
        Split(c.text, ',', parts, c.maxParts);
        std::vector<std::string> actual;
        // Copied into standard strings so that the whole list can be compared, and printed on
        // failure, in one step.
        for (const core::string& part : parts)
            actual.emplace_back(part.c_str());
        EXPECT_EQ(actual, c.expected);
    }
}

TEST(TextUtilities, SmallHelpers)
{
    EXPECT_TRUE(IsUrlWithScheme("https://example.invalid/x"));
    EXPECT_TRUE(IsUrlWithScheme("file:///tmp"));
    EXPECT_FALSE(IsUrlWithScheme("://x"));
    EXPECT_FALSE(IsUrlWithScheme("res:x"));
    // The part before "://" may hold letters only, so a digit rules it out. The two lines above
    // fail for an empty scheme and for a missing "//".
    EXPECT_FALSE(IsUrlWithScheme("h2://x"));

    // Filled without a terminator, so the comparisons below hold only if the copy writes its own.
    char destination[4] = {'#', '#', '#', '#'};
    // Four bytes take three characters and the terminator, although six were offered.
    CopyStringTruncated(destination, "abcdef", sizeof(destination), 6);
    EXPECT_STREQ(destination, "abc");
    // Here the character count is the tighter bound, not the buffer size.
    CopyStringTruncated(destination, "abcdef", sizeof(destination), 1);
    EXPECT_STREQ(destination, "a");

    core::string tagged("a", kMemTest);
    EXPECT_STREQ(AppendWithSeparator(tagged, ", ", "b").c_str(), "a, b");
    // The separator goes in only between two texts that both have content, so an empty side leaves
    // no stray ", ".
    EXPECT_STREQ(AppendWithSeparator("", ", ", "b").c_str(), "b");
    EXPECT_STREQ(AppendWithSeparator("a", ", ", "").c_str(), "a");
    EXPECT_EQ(AppendWithSeparator(tagged, "/", "b").get_memory_label(), MemLabelId(kMemTest));

    EXPECT_STREQ(ConcatCStrings("Data/", "boot.config").c_str(), "Data/boot.config");
    core::string folder("Data", kMemTest);
    // The left side is a core::string here, so the result takes over its label instead of a
    // default one.
    core::string joined = ConcatCStrings(folder, "/Managed");
    EXPECT_STREQ(joined.c_str(), "Data/Managed");
    EXPECT_EQ(joined.get_memory_label(), MemLabelId(kMemTest));
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/UTF16String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Outcome of one conversion: the converter's answer, and just the units it reported as written.
struct Converted
{
    bool ok;
    std::vector<uint16_t> units;
};

// Converts into a buffer of one unit per byte, which is enough because no UTF-8 sequence yields
// more units than it has bytes. The converter must set the count on failure too: if it stayed at
// -1, the cast would make it huge and resize would throw.
Converted ToUTF16(const char* utf8, int length)
{
    // The extra unit keeps the buffer from being empty for a length of 0, and the filler makes
    // units that were never written stand out.
    std::vector<uint16_t> target(static_cast<size_t>(length) + 1, 0xAAAA);
    int written = -1;
    bool ok = ConvertUTF8toUTF16(utf8, length, target.data(), &written);
    target.resize(static_cast<size_t>(written));
    return {ok, target};
}
} // namespace

TEST(UTF16String, UTF8ToUTF16Table)
{
    struct UTF8Case
    {
        const char* name;
        const char* bytes;
        bool ok;
        // A failed call reports no units at all, even if valid text came before the fault: "a\x80"
        // doesn't keep its 'a'.
        std::vector<uint16_t> units;
    };
    // A traced row: E2 82 AC carries the bits 2, 02 and 2C, which join to 0x2000 + 0x80 + 0x2C =
    // 0x20AC. A legal four-byte sequence gives a single U+FFFD, not a surrogate pair. The literal
    // is split before "a" because that letter would otherwise be read as part of the hex escape.
    const UTF8Case cases[] = {
        {"ascii", "Hi!", true, {'H', 'i', '!'}},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", true, {0x00E9, 0x20AC}},
        {"outside the BMP becomes U+FFFD",
         "\xF0\x9F\x98\x80"
         "a",
         true,
         {0xFFFD, 'a'}},
        {"encoded surrogate is illegal", "\xED\xA0\x80", false, {}},
        {"overlong 0xC0 0x80 fails", "\xC0\x80", false, {}},
        {"0xC0 cut by the end converts up to the cut", "a\xC0", true, {'a'}},
        {"lone continuation byte fails", "a\x80", false, {}},
        {"lead above 0xF4 fails", "\xF5\x80\x80\x80", false, {}},
        {"beyond U+10FFFF fails", "\xF4\x90\x80\x80", false, {}},
        {"overlong three bytes fail", "\xE0\x80\x80", false, {}},
        {"bad continuation fails", "\xC3\x28", false, {}},
        {"cut inside a sequence converts up to the cut", "ab\xE2\x82", true, {'a', 'b'}},
        {"cut four-byte sequence", "\xF0\x9F\x98", true, {}},
    };
    for (const UTF8Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Converted result = ToUTF16(c.bytes, static_cast<int>(std::strlen(c.bytes)));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.units, c.units);
    }
}

// Malformed input: every sequence below is illegal and fails the whole call, unless the end of the text cuts it
// first (the end is tested before legality, an illegal lead included).
TEST(UTF16String, MalformedUTF8Table)
{
    struct MalformedCase
    {
        const char* name;
        // A string with its own length, since some rows hold a NUL in the middle where strlen
        // would stop.
        std::string bytes;
        bool ok;
        std::vector<uint16_t> units;
    };
    using namespace std::string_literals;
    // ED 9F BF is 0xD000 + 0x7C0 + 0x3F = 0xD7FF, the last value before the surrogates, so a
    // higher second byte after ED is illegal. The end of the text wins over legality: F5 with one
    // byte after it counts as cut and succeeds, while F5 with all three of its trailing bytes
    // fails.
    const MalformedCase cases[] = {
        {"0xED then ASCII", "\xED\x41\x80"s, false, {}},
        {"0xED then NUL", "\xED\x00\x80"s, false, {}},
        {"0xED then slash", "\xED/\x80"s, false, {}},
        {"0xF4 then ASCII", "\xF4\x41\x80\x80"s, false, {}},
        {"0xF4 then NUL", "\xF4\x00\x80\x80"s, false, {}},
        {"0xE1 then ASCII", "\xE1\x41\x80"s, false, {}},
        {"last allowed after 0xED", "\xED\x9F\xBF"s, true, {0xD7FF}},
        {"low surrogate encoded", "\xED\xBF\xBF"s, false, {}},
        {"overlong two bytes C1", "\xC1\xBF"s, false, {}},
        {"overlong slash", "\xC0\xAF"s, false, {}},
        {"overlong three bytes", "\xE0\x9F\xBF"s, false, {}},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF"s, false, {}},
        {"third byte not a continuation", "\xE2\x82\x41"s, false, {}},
        {"fourth byte not a continuation", "\xF0\x9F\x98\x41"s, false, {}},
        {"lead F5", "\xF5\x80\x80\x80"s, false, {}},
        {"lead F8 five bytes", "\xF8\x88\x80\x80\x80"s, false, {}},
        {"lead FE", "\xFE"s, true, {}}, // announces five trailing bytes: cut by the end
        {"lead FF then more", "\xFF\x80\x80\x80\x80\x80"s, false, {}},
        {"lead F5 cut by the end", "a\xF5\x80"s, true, {'a'}},
        {"truncated three bytes then text", "\xE2\x82"s + "a", false, {}},
        {"lone continuation at the end", "a\xBF"s, false, {}},
    };
    for (const MalformedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Converted result = ToUTF16(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.units, c.units);
    }
}

TEST(UTF16String, UTF16ToUTF8Table)
{
    struct UTF16Case
    {
        const char* name;
        std::vector<uint16_t> units;
        const char* bytes;
    };
    // Each row succeeds: a surrogate without its partner is written as three bytes of its own, not
    // refused, so the output isn't always valid UTF-8. A pair is joined first: D83D and DE00 give
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
    const UTF16Case cases[] = {
        {"ascii", {'o', 'k'}, "ok"},
        {"two and three bytes", {0x00E9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair combines", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone low surrogate",
         {0xDC00, 'a'},
         "\xED\xB0\x80"
         "a"},
        {"high surrogate without its pair",
         {0xD83D, 'a'},
         "\xED\xA0\xBD"
         "a"},
        {"high surrogate as the last unit", {'a', 0xD83D}, "a\xED\xA0\xBD"},
    };
    for (const UTF16Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // More than enough: a single unit needs at most three bytes, and a pair needs four for two
        // units.
        std::vector<char> target(c.units.size() * 4);
        int written = -1;
        EXPECT_TRUE(ConvertUTF16toUTF8(c.units.data(), static_cast<int>(c.units.size()), target.data(), &written));
        EXPECT_EQ(std::string(target.data(), static_cast<size_t>(written)), std::string(c.bytes));
    }
}

TEST(UTF16String, ConstructionConvertsAndOwnsItsBuffer)
{
    // Three bytes become two units, so the length counts UTF-16 units and not the bytes given.
    UTF16String text("h\xC3\xA9", kMemUTF16String);
    ASSERT_EQ(text.GetLength(), 2);
    EXPECT_TRUE(text.OwnsData());
    EXPECT_EQ(text.GetData()[0], 'h');
    EXPECT_EQ(text.GetData()[1], 0x00E9);
    EXPECT_EQ(text.GetMemoryLabel(), MemLabelId(kMemUTF16String));

    UTF16String copy(text);
    ASSERT_EQ(copy.GetLength(), 2);
    // The copy has to have a buffer of its own, since each string owns and releases what it holds.
    EXPECT_NE(copy.GetData(), text.GetData());
    EXPECT_EQ(copy.GetData()[1], 0x00E9);
    EXPECT_EQ(copy.GetMemoryLabel(), text.GetMemoryLabel());
}

TEST(UTF16String, EmptyAndIllegalInput)
{
    UTF16String empty("", kMemUTF16String);
    // Empty text needs no buffer, so the data pointer is null and there is nothing to own.
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_FALSE(empty.OwnsData());

    UTF16String illegal("a\xC0\x80", kMemUTF16String);
    // Illegal text also ends with length 0, losing the valid 'a', but this string does own a
    // buffer. Test the length, not the pointer or the ownership, to find out whether there is
    // text.
    EXPECT_EQ(illegal.GetLength(), 0);
    EXPECT_TRUE(illegal.OwnsData());

    // Copying goes by length, so the copy of a string without units has no buffer even though its
    // source owns one.
    UTF16String copyOfEmpty(illegal);
    EXPECT_EQ(copyOfEmpty.GetData(), nullptr);
    EXPECT_FALSE(copyOfEmpty.OwnsData());
}

TEST(UTF16String, IsASCII)
{
    // 0x7F is the last ASCII value and 0x80 the first one beyond it.
    const uint16_t ascii[] = {'a', 0x7F};
    const uint16_t latin[] = {'a', 0x80};
    EXPECT_TRUE(IsASCII(ascii, 2));
    EXPECT_FALSE(IsASCII(latin, 2));
    // With a count of 0 no unit is looked at, so the answer is true whatever the array holds.
    EXPECT_TRUE(IsASCII(latin, 0));
}

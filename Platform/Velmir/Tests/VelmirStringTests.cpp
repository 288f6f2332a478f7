// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// These tests cover managed strings: decoding UTF-8 to UTF-16 and back, the raw memory layout,
// explicit lengths, and null or invalid arguments. The fixture class hides the runtime's string
// type of the same name, so the code below writes ::VelmirString for the type. Most checks go
// through Units, which copies a string's characters out for comparison.
class VelmirString : public VelmirRuntimeTest
{
};

// Takes the length from the string instead of looking for a terminator, so embedded nulls survive:
// "a\0b" gives three units.
std::u16string Units(const ::VelmirString* string)
{
    return std::u16string(VelmirStringGetChars(string), static_cast<size_t>(VelmirStringGetLength(string)));
}

TEST_F(VelmirString, DecodesUTF8IntoUTF16Units)
{
    struct Case
    {
        const char* label;
        std::string utf8;
        std::u16string units;
        // Differs from utf8 where the input is malformed, because the replacement character U+FFFD
        // is encoded as EF BF BD.
        std::string roundTrip;
    };
    // Malformed input gives one U+FFFD for each rejected byte: the truncated E2 82 becomes two,
    // the encoded surrogate ED A0 80 three. The four-byte case is U+1F600, which needs the
    // surrogate pair D83D DE00. Literals are split before a '5' or 'b' because a hex escape would
    // swallow it as another digit.
    const Case cases[] = {
        {"empty", "", u"", ""},
        {"ascii", "Korva", u"Korva", "Korva"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
        {"three bytes",
         "\xE2\x82\xAC"
         "5",
         u"\u20AC"
         "5",
         "\xE2\x82\xAC"
         "5"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"stray byte",
         "a\xFF"
         "b",
         u"a\xFFFD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"truncated", "a\xE2\x82", u"a\xFFFD\xFFFD", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", u"\xFFFD\xFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ::VelmirString* string = VelmirStringNewLength(c.utf8.data(), c.utf8.size());
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(Units(string), c.units);
        // The unit just past the end is a terminator that the length does not count.
        EXPECT_EQ(VelmirStringGetChars(string)[VelmirStringGetLength(string)], u'\0');
        EXPECT_EQ(VelmirStringToUTF8(string), c.roundTrip);
    }
}

TEST_F(VelmirString, LayoutMatchesWhatTheEngineReads)
{
    ::VelmirString* string = VelmirStringNew("abc");
    const char* bytes = reinterpret_cast<const char*>(string);
    int32_t length;
    // The length takes 4 bytes at offset 16, so the characters begin at 20 and the 'b' of "abc"
    // lies at 22.
    std::memcpy(&length, bytes + 16, sizeof(length));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(reinterpret_cast<const char16_t*>(bytes + 20)[1], u'b');
    EXPECT_EQ(VelmirObjectGetClass(string), VelmirGetCorlibClass(kVelmirCorlibString));
}

TEST_F(VelmirString, LengthCountsBytesNotTerminators)
{
    // This array has no terminator, so the length of 3 must come from the argument alone.
    const char text[] = {'a', '\0', 'b'};
    ::VelmirString* string = VelmirStringNewLength(text, sizeof(text));
    EXPECT_EQ(Units(string), std::u16string(u"a\0b", 3));
    EXPECT_EQ(Units(VelmirStringNewLength("abcdef", 2)), u"ab");
}

TEST_F(VelmirString, MadeFromUTF16Units)
{
    // 0xD800 is a high surrogate without its partner. It is stored unchanged and only replaced
    // when the string is converted to UTF-8.
    const char16_t units[] = {u'h', 0xD800, u'i'};
    ::VelmirString* string = VelmirStringNewUTF16(units, 3);
    EXPECT_EQ(Units(string), std::u16string(units, 3));
    EXPECT_EQ(VelmirStringToUTF8(string), "h\xEF\xBF\xBDi"); // the unpaired surrogate
    EXPECT_EQ(VelmirStringGetLength(VelmirStringNewUTF16(nullptr, 0)), 0);
}

TEST_F(VelmirString, NullAndInvalidInput)
{
    EXPECT_EQ(VelmirStringNew(nullptr), nullptr);
    EXPECT_EQ(VelmirStringNewLength(nullptr, 4), nullptr);
    EXPECT_EQ(VelmirStringGetLength(nullptr), 0);
    EXPECT_EQ(VelmirStringGetChars(nullptr), nullptr);
    EXPECT_EQ(VelmirStringToUTF8(nullptr), "");
    LogCapture log;
    // The getters above accept null quietly, while a negative count is refused with a logged
    // error.
    EXPECT_EQ(VelmirStringNewUTF16(nullptr, -1), nullptr);
    EXPECT_TRUE(log.Contains("Cannot create a string of -1 characters"));
}
} // namespace
} // namespace VelmirTests

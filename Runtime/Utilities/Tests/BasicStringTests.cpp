// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Tells inline from separate storage by address: characters kept inline lie within the bytes of
// the string object itself.
bool IsInline(const core::string& text)
{
    const char* chars = text.data();
    const char* object = reinterpret_cast<const char*>(&text);
    return chars >= object && chars < object + sizeof(text);
}
} // namespace

// Pins the object's size, so that a change to the members or the inline buffer is noticed at
// compile time.
static_assert(sizeof(core::string) == 40);

TEST(BasicString, FifteenCharactersStayInlineAndSixteenAllocateExactly)
{
    // Fifteen characters and the terminator fill 16 bytes; the sixteenth character is the first
    // that needs the heap.
    core::string fifteen("123456789012345");
    EXPECT_TRUE(IsInline(fifteen));
    EXPECT_FALSE(fifteen.owns_data());
    EXPECT_EQ(fifteen.capacity(), 15u);

    core::string sixteen("1234567890123456");
    EXPECT_TRUE(sixteen.owns_data());
    EXPECT_EQ(sixteen.capacity(), 16u); // a buffer of 17 bytes with the terminator
    EXPECT_STREQ(sixteen.c_str(), "1234567890123456");
    EXPECT_EQ(sixteen.get_memory_label(), MemLabelId(kMemString));
}

TEST(BasicString, CopyOfExternalStringSharesTheBuffer)
{
    // The array is static because the strings only point at it and it must outlive them.
    static const char kText[] = "a static text longer than fifteen";
    core::string external(kMemTest);
    external.assign_external(kText);
    EXPECT_TRUE(external.is_external());
    EXPECT_EQ(external.data(), kText);
    // An external string reports no spare room: its capacity is just its length.
    EXPECT_EQ(external.capacity(), external.size());

    // Copy construction and assignment both take over the pointer, not the characters, so the
    // caller's buffer must outlive the copies too.
    core::string copy(external);
    EXPECT_EQ(copy.data(), kText);
    core::string assigned;
    assigned = external;
    EXPECT_EQ(assigned.data(), kText);
}

TEST(BasicString, ExternalStringIsCopiedOnFirstWriteAndItsBufferNeverTouched)
{
    struct WriteCase
    {
        const char* name;
        std::function<void(core::string&)> write;
        const char* expected;
    };
    // Each row writes by another route. Erasing and shrinking need no more room, yet they must
    // also copy first, since even the new terminator would otherwise land in the caller's buffer.
    const WriteCase cases[] = {
        {"begin", [](core::string& s) { *s.begin() = 'X'; }, "Xhis text belongs to the caller"},
        {"erase", [](core::string& s) { s.erase(0, 5); }, "text belongs to the caller"},
        {"resize", [](core::string& s) { s.resize(4); }, "this"},
        {"append", [](core::string& s) { s.append("!"); }, "this text belongs to the caller!"},
        {"index", [](core::string& s) { s[1] = 'H'; }, "tHis text belongs to the caller"},
    };
    for (const WriteCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        char source[] = "this text belongs to the caller";
        const std::string before(source);
        {
            // The inner scope destroys the string before the source is compared, so the check
            // covers the destructor as well.
            core::string text(kMemTest);
            text.assign_external(source, std::strlen(source));
            c.write(text);
            EXPECT_FALSE(text.is_external());
            EXPECT_NE(text.data(), source);
            EXPECT_STREQ(text.c_str(), c.expected);
        }
        // Destroying the copy freed nothing of the caller's (a stack array) and wrote nothing into it.
        EXPECT_EQ(before, source);
    }
}

TEST(BasicString, ExternalStringAssignedItsOwnSubRangeCopiesWithoutWritingTheSource)
{
    char source[] = "0123456789abcdefghij";
    core::string text;
    text.assign_external(source, 20);
    // The argument points into the string's own external buffer. Moving the ten characters to the
    // front in place would overwrite the caller's "0123456789", so they have to go to a new
    // buffer.
    text.assign(text.data() + 10, 10);
    EXPECT_STREQ(text.c_str(), "abcdefghij");
    EXPECT_STREQ(source, "0123456789abcdefghij");
}

TEST(BasicString, AssigningOwnSecondHalfMovesInPlaceWithoutAllocating)
{
    // Thirty characters, so the text is on the heap. Characters 15 to 29 move to 0 to 14, and the
    // terminator then lands on index 15, where the source began; it must be written after the
    // move.
    core::string text("0123456789abcdefghijklmnopqrst");
    const char* buffer = text.data();
    const size_t capacity = text.capacity();
    text.assign(text.data() + 15, 15);
    EXPECT_EQ(text, core::string("fghijklmnopqrst"));
    EXPECT_EQ(text.data(), buffer);
    EXPECT_EQ(text.capacity(), capacity);

    // The same self-assignment for text that lives in the inline buffer: characters 3 to 5 move to
    // the front.
    core::string small("abcdef");
    small = small.substr(3);
    EXPECT_EQ(small, "def");
}

TEST(BasicString, AppendingToItselfDoublesTheText)
{
    // The three starts take different paths: 3 characters double to 6 and stay inline, 10 become
    // 20 and move from inline to heap, and the last already owns a heap buffer that has to be
    // replaced. The source must be read before the old buffer is given up.
    for (const char* start : {"abc", "0123456789", "a text that already lives on the heap"})
    {
        SCOPED_TRACE(start);
        core::string text(start);
        text.append(text);
        EXPECT_EQ(text, (std::string(start) + start).c_str());
        // Appends the characters at 1 and 2 of the string itself, so the last but one of the
        // result is start[1].
        text.append(text.data() + 1, 2);
        EXPECT_EQ(text.size(), 2 * std::strlen(start) + 2);
        EXPECT_EQ(text[text.size() - 2], start[1]);
    }
}

TEST(BasicString, AppendGrowsGeometricallyWhileReserveAndAssignAreExact)
{
    // The inline capacity of 15 is full. One more character doubles it to 30; then 16 + 20 = 36
    // exceeds 30 and doubles it to 60.
    core::string text("123456789012345");
    text.append("6");
    EXPECT_EQ(text.capacity(), 30u);
    text.append(20, 'x');
    EXPECT_EQ(text.capacity(), 60u);
    text.reserve(100);
    EXPECT_EQ(text.capacity(), 100u);
    // A plain resize allocates exactly 120, while passing true asks for geometric growth, so 121
    // gives 2 x 120 = 240.
    text.resize(120);
    EXPECT_EQ(text.capacity(), 120u);
    text.resize(121, true);
    EXPECT_EQ(text.capacity(), 240u);
    // Shorter text keeps the large buffer; only clear_dealloc gives it up and returns to the
    // inline one.
    text.assign("short");
    EXPECT_EQ(text.capacity(), 240u);
    text.clear_dealloc();
    EXPECT_TRUE(IsInline(text));
    EXPECT_TRUE(text.empty());
}

TEST(BasicString, ReallocatingSmallHeapStringMovesItBackInline)
{
    core::string text("a string on the heap for now");
    // Cuts everything from index 5 on. Five characters would fit inline, but erasing doesn't move
    // the text off the heap.
    text.erase(5);
    EXPECT_TRUE(text.owns_data());
    // The copy is sized by the length of 5, not by the source's capacity, and so ends up inline,
    // under the label passed in.
    core::string copy(text, kMemTest);
    EXPECT_TRUE(IsInline(copy));
    EXPECT_EQ(copy.get_memory_label(), MemLabelId(kMemTest));
    EXPECT_EQ(copy, "a str");
}

TEST(BasicString, CompareFollowsBytesAndModes)
{
    struct CompareCase
    {
        const char* left;
        const char* right;
        int mode;
        int sign;
    };
    // Mode 1 ignores letter case, mode 0 does not. "\xE9" (233) must sort after "z" (122), which
    // holds only if bytes compare as unsigned.
    const CompareCase cases[] = {
        {"ABC", "abc", 1, 0}, {"ABC", "abc", 0, -1}, {"abc", "abcd", 0, -1}, {"abcd", "abc", 0, 1},
        {"\xE9", "z", 0, 1},  {"abc", "abd", 1, -1}, {"", "", 0, 0},         {"a", "", 0, 1},
    };
    // Reduces results to -1, 0 or 1, so the table fixes only the sign and not the size of the
    // difference.
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const CompareCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        core::string left(c.left);
        EXPECT_EQ(sign(left.compare(core::string(c.right), c.mode)), c.sign);
        EXPECT_EQ(sign(left.compare(c.right, c.mode)), c.sign);
    }
    EXPECT_TRUE(core::string("abc") < core::string("abcd"));
    EXPECT_FALSE(core::string("b") < core::string("abcd"));
}

TEST(BasicString, CompareWithCStringReportsEmbeddedNulAndLongerText)
{
    // The explicit length is needed to get the NUL and the 'c' into the string; as a C string the
    // literal would end after "ab".
    core::string embedded("ab\0c", 4);
    EXPECT_EQ(embedded.compare("ab"), 1);
    EXPECT_FALSE(embedded == "ab");
    // With the string used up, the result is its end, counted as 0, minus the next byte of the C
    // string: 0 - 99.
    EXPECT_EQ(core::string("ab").compare("abc"), -'c');
}

TEST(BasicString, FindLocatesNeedlesAndHandlesEdges)
{
    core::string text("hello world, hello");
    EXPECT_EQ(text.find("hello"), 0u);
    EXPECT_EQ(text.find("hello", 1), 13u);
    EXPECT_EQ(text.find("world!"), core::string::npos);
    // An empty needle matches at the start position itself, even at 40 in a text of 18 characters.
    EXPECT_EQ(text.find("", 40), 40u);
    // The last "lo" starts at 16; from 17 only one character is left.
    EXPECT_EQ(text.find("lo", 17), core::string::npos);
    EXPECT_EQ(text.find('w'), 6u);
}

TEST(BasicString, CharacterSetSearchesClampAndReportMisses)
{
    // Sixteen characters: blanks at 0, 1, 14 and 15, slashes at 6 and 9. Searches from the back
    // take their position as the last index to look at, so 8 skips the slash at 9, and 500 is
    // clamped to the end.
    core::string text("  path/to/file  ");
    EXPECT_EQ(text.find_first_not_of(" "), 2u);
    EXPECT_EQ(text.find_first_not_of(" ", 16), core::string::npos);
    EXPECT_EQ(text.find_last_not_of(" "), 13u);
    EXPECT_EQ(text.find_last_of("/"), 9u);
    EXPECT_EQ(text.find_last_of("/", 8), 6u);
    EXPECT_EQ(text.find_last_of("/", 500), 9u);
    // With size 0 there is no last index; size - 1 would wrap round, so the empty string has to be
    // handled apart.
    EXPECT_EQ(core::string().find_last_of("/"), core::string::npos);
    EXPECT_EQ(core::string("   ").find_last_not_of(" "), core::string::npos);
}

TEST(BasicString, FormatStringCutsAt10240Characters)
{
    const std::string longText(12000, 'q');
    core::string cut = core::FormatString("%s", longText.c_str());
    EXPECT_EQ(cut.size(), 10240u);
    EXPECT_EQ(std::string(cut.c_str()), longText.substr(0, 10240));
    // The label depends on the result: formatted text carries the temporary label, while an empty
    // result, below, has the default string label.
    EXPECT_EQ(cut.get_memory_label(), MemLabelId(kMemTempAlloc));

    core::string formatted = core::FormatString("%d-%s", 42, "x");
    EXPECT_EQ(formatted, "42-x");

    core::string nothing = core::FormatString("%s", "");
    EXPECT_TRUE(nothing.empty());
    EXPECT_EQ(nothing.get_memory_label(), MemLabelId(kMemString));
}

TEST(BasicString, ConcatenationTakesTheStringOperandsLabel)
{
    // Different labels on the operands show whose is used: the left one's for two strings, and the
    // only string's when the other side is a literal.
    core::string left("left ", kMemTest);
    core::string right("right", kMemFile);
    EXPECT_EQ(left + right, "left right");
    EXPECT_EQ((left + right).get_memory_label(), MemLabelId(kMemTest));
    EXPECT_EQ((left + "c").get_memory_label(), MemLabelId(kMemTest));
    EXPECT_EQ(("c" + right).get_memory_label(), MemLabelId(kMemFile));
    EXPECT_EQ("c" + right, "cright");
    EXPECT_EQ(left + '!', "left !");
}

TEST(BasicString, ToLowerChangesOnlyAsciiCapitals)
{
    // 0xC9 is a capital letter in some single-byte character sets, so it shows that only 'A' to
    // 'Z' are changed.
    core::string lowered = core::ToLower(core::string("MiXeD \xC9 Text 42"));
    EXPECT_EQ(lowered, "mixed \xC9 text 42");
}

TEST(BasicString, MoveTakesTheBufferAndLeavesSourceEmpty)
{
    // The text must be too long for the inline buffer, because only a heap buffer can change owner
    // and keep its address.
    core::string source("a long heap string for moving", kMemTest);
    const char* buffer = source.data();
    core::string target(std::move(source));
    EXPECT_EQ(target.data(), buffer);
    EXPECT_EQ(target.get_memory_label(), MemLabelId(kMemTest));
    EXPECT_TRUE(source.empty());

    // Swaps an inline string with a heap string whose label differs; the heap buffer still changes
    // hands without a copy.
    core::string other("short");
    other.swap(target);
    EXPECT_EQ(other.data(), buffer);
    EXPECT_EQ(target, "short");
}

TEST(BasicString, ConstructsFromStandardString)
{
    const std::string standard("from the standard library");
    core::string text(standard, kMemTest);
    EXPECT_EQ(text, standard.c_str());
    EXPECT_EQ(text.get_memory_label(), MemLabelId(kMemTest));
    text.append(standard.begin(), standard.begin() + 4);
    EXPECT_EQ(text, "from the standard libraryfrom");
}

TEST(BasicString, GrowthWithoutMemoryLeavesTheStringAsItWas)
{
    // A size no allocator can serve: reported by the memory manager, never written through null.
    LogCapture log;
    core::string text("some text longer than the inline buffer holds");
    // An independent copy, so the comparison doesn't rest on the buffer under test.
    const std::string before(text.c_str());
    text.resize(SIZE_MAX - 8);
    EXPECT_EQ(std::string(text.c_str()), before);
    // The new length overflows: 45 + (SIZE_MAX - 8) wraps round to 36, which would seem to fit the
    // present buffer. The sum must be checked before it is compared with the capacity.
    text.append(SIZE_MAX - 8, 'x');
    EXPECT_EQ(std::string(text.c_str()), before);
    core::string shortText("abc");
    shortText.resize(SIZE_MAX - 8);
    EXPECT_EQ(std::string(shortText.c_str()), "abc");
    // The count is far larger than the source, so the refusal must come before any character is
    // read. Here 3 + (SIZE_MAX - 1) would wrap to 1.
    shortText.append(text.c_str(), SIZE_MAX - 1);
    EXPECT_EQ(std::string(shortText.c_str()), "abc");
    EXPECT_TRUE(log.Contains("Overflow in memory allocator."));
}

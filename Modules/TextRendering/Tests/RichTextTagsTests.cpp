// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rich-text markup parsing: which tags a string holds, what they cover and what values they carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/TextRendering/TextGenerator/RichTextTags.h"

using namespace TextRendering;

namespace
{
// Runs short markup strings through ParseRichTextTags and compares the records it returns, where
// an opening and its closing are separate entries. Parse widens each char to one 16-bit unit,
// which is right for the ASCII used here and makes offsets in the literals equal offsets in the
// parsed text. The tests check positions and flags first, then the colours, numbers and quad
// attributes stored in the opening record.
dynamic_array<RichTextTag> Parse(const std::string& text)
{
    std::vector<uint16_t> units(text.begin(), text.end());
    dynamic_array<RichTextTag> tags(kMemTempAlloc);
    ParseRichTextTags(units.data(), static_cast<int>(units.size()), tags);
    return tags;
}

// Positions count 16-bit units and include the angle brackets: in "a<b>c</b>d" the opening tag
// starts at 1 with length 3, the closing one at 5 with length 4.
struct ExpectedTag
{
    int start;
    int length;
    int flags;
};

struct TagCase
{
    const char* text;
    std::vector<ExpectedTag> tags; // empty: laid out literally
};
} // namespace

TEST(RichTextTags, TagsAndWhatTheyCover)
{
    const TagCase cases[] = {
        {"a<b>c</b>d", {{1, 3, kTagBold}, {5, 4, kTagBold | kTagClosing}}},
        {"<B>x</B>", {{0, 3, kTagBold}, {4, 4, kTagBold | kTagClosing}}},
        {"<i><b>x</b></i>",
         {{0, 3, kTagItalic}, {3, 3, kTagBold}, {7, 4, kTagBold | kTagClosing}, {11, 4, kTagItalic | kTagClosing}}},
        {"<size=20>x</size>", {{0, 9, kTagSize}, {10, 7, kTagSize | kTagClosing}}},
        {"<color=red>x</color>", {{0, 11, kTagColor}, {12, 8, kTagColor | kTagClosing}}},
        {"<material=2>x</material>", {{0, 12, kTagMaterial}, {13, 11, kTagMaterial | kTagClosing}}},
        {"a<quad size=20 width=2 height=1>b", {{1, 31, kTagQuad | kTagSize}, {1, 0, kTagQuad | kTagSize | kTagClosing}}},
        {"<bold>x", {}},  // not a tag name: plain text
        {"x<b", {}},      // the name runs to the end
        {"<b>x", {}},     // unclosed
        {"x</b>", {}},    // closing without opening
        {"<b>x</i>", {}}, // mismatched
        {"<x=1>a", {}},   // an attribute name as a tag
        {"<width=1>a", {}},
        {"a < b > c", {}},
    };
    for (const TagCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const dynamic_array<RichTextTag> tags = Parse(c.text);
        // Fatal, because the loop below indexes both lists by the same i.
        ASSERT_EQ(tags.size(), c.tags.size());
        for (size_t i = 0; i < tags.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(tags[i].start, c.tags[i].start);
            EXPECT_EQ(tags[i].length, c.tags[i].length);
            EXPECT_EQ(tags[i].flags, c.tags[i].flags);
        }
    }
}

// Three hex digits are doubled and eight carry alpha, so 80 becomes 128. Names work in either case
// and within quotes. A wrong digit count or an unknown name still makes a tag, with opaque white
// as its colour.
TEST(RichTextTags, ColourValues)
{
    const struct
    {
        const char* text;
        ColorRGBA32 expected;
    } cases[] = {
        {"<color=#F00>x</color>", {255, 0, 0, 255}},         {"<color=#00ff0080>x</color>", {0, 255, 0, 128}},
        {"<color=red>x</color>", {255, 0, 0, 255}},          {"<color=\"red\">x</color>", {255, 0, 0, 255}},
        {"<color='RED'>x</color>", {255, 0, 0, 255}},        {"<color=#12345>x</color>", {255, 255, 255, 255}},
        {"<color=nonsense>x</color>", {255, 255, 255, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const dynamic_array<RichTextTag> tags = Parse(c.text);
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].color, c.expected);
    }
}

TEST(RichTextTags, NumbersAndQuadAttributes)
{
    // Number parsing skips a leading space, accepts a minus sign and stops at the first other
    // character, so " -7px" gives -7. An empty value gives 0, as does an attribute that the tag
    // does not have.
    const struct
    {
        const char* text;
        int size;
        int material;
    } cases[] = {{"<size=20>x</size>", 20, 0},
                 {"<size= -7px>x</size>", -7, 0},
                 {"<size=>x</size>", 0, 0},
                 {"<material=3>x</material>", 0, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const dynamic_array<RichTextTag> tags = Parse(c.text);
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].size, c.size);
        EXPECT_EQ(tags[0].material, c.material);
    }
    const dynamic_array<RichTextTag> quad = Parse("<quad material=1 size=24 x=0.25 y=0.5 width=0.125 height=0.25>");
    ASSERT_EQ(quad.size(), 2u);
    // Only material and size add flags; x, y, width and height just fill their fields.
    EXPECT_EQ(quad[0].flags, kTagQuad | kTagMaterial | kTagSize);
    EXPECT_EQ(quad[0].material, 1);
    EXPECT_EQ(quad[0].size, 24);
    EXPECT_FLOAT_EQ(quad[0].quadX, 0.25f);
    EXPECT_FLOAT_EQ(quad[0].quadY, 0.5f);
    EXPECT_FLOAT_EQ(quad[0].quadWidth, 0.125f);
    EXPECT_FLOAT_EQ(quad[0].quadHeight, 0.25f);
    // A quad has no closing markup, yet it gets a closing record of length 0, so openings and
    // closings still pair up.
    EXPECT_EQ(quad[1].length, 0);
}

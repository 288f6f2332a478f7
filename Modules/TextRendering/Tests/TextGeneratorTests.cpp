// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The UI text generator: placement by anchor and pivot in UI space (y up), reported extents, best fit, errors.
// The static test font: size 10, ascent 8, descent -2, line spacing 12, advance 6.
#include <gtest/gtest.h>

#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/TextGenerator/TextGenerator.h"
#include "Runtime/Testing/LogCapture.h"

#include <cmath>
#include <limits>

using namespace TextRendering;

namespace
{
// Drives TextGenerator::Populate with short texts over one static font and compares what the
// getters report with numbers worked out by hand. A test takes base settings from the fixture,
// changes the few fields it is about, populates a generator and reads characters, lines, vertices,
// extents or the size used. The getters describe the latest Populate, so the order of calls
// matters where one generator is populated twice. Problems come back by three routes, which the
// tests keep apart: the return value, the error bits and the log.
class TextGeneratorTest : public testing::Test
{
protected:
    // Fields not set here keep the defaults of TextGenerationSettings, so a test states only what
    // it varies. With the default extents and a pivot of (0.5, 0.5) the box runs from -50 to 50
    // across and from -25 to 25 up.
    TextGenerationSettings Settings(const char* text, int anchor, Vector2f pivot, Vector2f extents = Vector2f(100, 50))
    {
        TextGenerationSettings settings;
        settings.text = text;
        settings.font = m_Font.get();
        settings.anchor = anchor;
        settings.pivot = pivot;
        settings.extents = extents;
        return settings;
    }

    // GoogleTest builds a new fixture for each test, so a change to the font stays within one
    // test. The settings carry a bare pointer to it, so the font has to outlive the Populate
    // calls.
    ScopedTestFont m_Font{NewStaticTestFont()};
};
} // namespace

TEST_F(TextGeneratorTest, AnchorAndPivotPlaceTheTextBlock)
{
    // The pivot places the 100 x 50 box around the origin and the anchor places the 12 x 10 block
    // of "AB" within it. Lower right at pivot (1, 0): the box spans -100..0 and 0..50, so the
    // block starts at 0 - 12 = -12 and its top lies at 0 + 10 = 10.
    const struct
    {
        const char* name;
        int anchor;
        Vector2f pivot;
        Vector2f firstCursor; // top-left of the first character
        float lineTop;
    } cases[] = {
        {"upper left at a top-left pivot", 0, {0, 1}, {0, 0}, 0},
        {"middle centre at a centred pivot", 4, {0.5f, 0.5f}, {-6, 5}, 5},
        {"lower right at a bottom-right pivot", 8, {1, 0}, {-12, 10}, 10},
        {"upper left at a centred pivot", 0, {0.5f, 0.5f}, {-50, 25}, 25},
        {"anchor beyond 8 places nothing but the pivot", 11, {0, 0}, {0, 50}, 50},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextGenerator generator;
        // Starts at 99 so that the 0 expected below proves Populate writes the error on success
        // too.
        uint32_t error = 99;
        ASSERT_TRUE(generator.Populate(Settings("AB", c.anchor, c.pivot), &error));
        EXPECT_EQ(error, 0u);
        // The position after the last letter counts as a character, which also explains 4 x 3 = 12
        // vertices.
        ASSERT_EQ(generator.GetCharacterCount(), 3);
        EXPECT_FLOAT_EQ(generator.GetCharacters()[0].cursorPosition.x, c.firstCursor.x);
        EXPECT_FLOAT_EQ(generator.GetCharacters()[0].cursorPosition.y, c.firstCursor.y);
        EXPECT_FLOAT_EQ(generator.GetCharacters()[0].charWidth, 6.0f);
        ASSERT_EQ(generator.GetLineCount(), 1);
        EXPECT_FLOAT_EQ(generator.GetLines()[0].lineTop, c.lineTop);
        EXPECT_EQ(generator.GetVertexCount(), 12);
        EXPECT_EQ(generator.GetVertices().size(), 12u);
        // Flipped: the glyph's top edge lies above its bottom edge.
        EXPECT_GT(generator.GetVertices()[0].position.y, generator.GetVertices()[3].position.y);
    }
}

TEST_F(TextGeneratorTest, ExtentsAreReportedOrMeasured)
{
    TextGenerationSettings settings = Settings("AB", 0, {0, 1});
    TextGenerator generator;
    generator.Populate(settings, nullptr);
    // Without measuring, the box comes back 0.0001 larger than requested. EXPECT_FLOAT_EQ allows
    // only four float steps, about 0.00003 at 100, so a plain 100 would fail.
    EXPECT_FLOAT_EQ(generator.GetRectExtentsWidth(), 100.0001f);
    EXPECT_FLOAT_EQ(generator.GetRectExtentsHeight(), 50.0001f);

    settings.updateBounds = true;
    // The width is measured once this axis may overflow: two advances of 6 make 12. The height
    // still comes from the box, as vertical overflow is off.
    settings.horizontalOverflow = 1;
    generator.Populate(settings, nullptr);
    EXPECT_FLOAT_EQ(generator.GetRectExtentsWidth(), 12.0f);
    EXPECT_FLOAT_EQ(generator.GetRectExtentsHeight(), 50.0001f);

    settings.verticalOverflow = 1;
    settings.text = "A\nB";
    generator.Populate(settings, nullptr);
    // One line spacing of 12 plus the last line's ascent and descent, 8 + 2.
    EXPECT_FLOAT_EQ(generator.GetRectExtentsHeight(), 22.0f);
}

TEST_F(TextGeneratorTest, ScaleFactorWidensTheWrappingWidth)
{
    TextGenerationSettings settings = Settings("AA AA", 0, {0, 1}, Vector2f(10, 100));
    TextGenerator generator;
    generator.Populate(settings, nullptr);
    EXPECT_EQ(generator.GetLineCount(), 4); // "A", "A ", "A", "A": each word broken
    // The scale applies to the box and not to the static font's glyphs: "AA AA" stays 4 x 6 + 4 =
    // 28 wide.
    settings.scaleFactor = 3.0f;            // 30 pixels wide: both words fit
    generator.Populate(settings, nullptr);
    EXPECT_EQ(generator.GetLineCount(), 1);
}

TEST_F(TextGeneratorTest, BestFitFindsTheLargestSizeThatFits)
{
    // Line metrics scale with the size: three lines fill 3.4 × size pixels (snapped), so 14 fits 50 and 15 not.
    const struct
    {
        const char* name;
        int fontSize;
        int minSize;
        int maxSize;
        int verticalOverflow;
        int horizontalOverflow;
        // The search may go above the requested size, as 12 becomes 14. Size 14 needs 47.6 pixels,
        // 15 needs 51 and the minimum of 16 needs 54.4, yet a minimum is used even when it does
        // not fit. With both overflows on, the best-fit range is ignored, so 30 passes the maximum
        // of 40 untested and 600 meets only the cap of 500.
        int expected;
    } cases[] = {
        {"search", 30, 1, 40, 0, 0, 14},
        {"requested size already fits", 12, 1, 40, 0, 0, 14},
        {"minimum above the maximum", 30, 20, 10, 0, 0, 20},
        {"nothing fits: the minimum", 30, 16, 40, 0, 0, 16},
        {"no search with both overflows", 30, 1, 40, 1, 1, 30},
        {"600 is capped at 500", 600, 1, 40, 1, 1, 500},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextGenerationSettings settings = Settings("A\nB\nC", 0, {0, 1}, Vector2f(100, 50));
        settings.bestFit = true;
        settings.fontSize = c.fontSize;
        settings.bestFitMinSize = c.minSize;
        settings.bestFitMaxSize = c.maxSize;
        settings.verticalOverflow = c.verticalOverflow;
        settings.horizontalOverflow = c.horizontalOverflow;
        TextGenerator generator;
        uint32_t error = 0;
        ASSERT_TRUE(generator.Populate(settings, &error));
        EXPECT_EQ(generator.GetFontSizeUsed(), c.expected);
        // Asking a static font for a size sets this bit without making Populate fail. The mask
        // lets other error bits be set as well.
        EXPECT_EQ(error & kTextGenerationSizeOnStaticFont, kTextGenerationSizeOnStaticFont);
    }
}

TEST_F(TextGeneratorTest, TextCutByTheHeightHasFewerCharactersAndLines)
{
    TextGenerator generator;
    generator.Populate(Settings("A\nB\nC", 0, {0, 1}, Vector2f(100, 25)), nullptr);
    // The lines end at 10, 22 and 34, so a height of 25 keeps two. The four characters are A, B
    // and their line breaks; cut text gets no extra end position.
    EXPECT_EQ(generator.GetCharacterCount(), 4); // of 5 characters + 1
    EXPECT_EQ(generator.GetLineCount(), 2);
    EXPECT_EQ(generator.GetVertexCount(), 16);
}

TEST_F(TextGeneratorTest, NoFontIsErrorFourAndHidesOldResults)
{
    TextGenerator generator;
    // Gives the generator results first, so that the zero counts below show old ones being hidden
    // and not merely absent.
    ASSERT_TRUE(generator.Populate(Settings("AB", 0, {0, 1}), nullptr));
    EXPECT_EQ(generator.GetCharacterCount(), 3);
    TextGenerationSettings settings = Settings("AB", 0, {0, 1});
    settings.font = nullptr;
    uint32_t error = 0;
    EXPECT_FALSE(generator.Populate(settings, &error));
    EXPECT_EQ(error, kTextGenerationNoFont);
    EXPECT_FALSE(generator.IsPopulated());
    EXPECT_EQ(generator.GetCharacterCount(), 0);
    EXPECT_EQ(generator.GetLineCount(), 0);
}

TEST_F(TextGeneratorTest, ColourAndUtf8TextReachTheVertices)
{
    // The literal is split because a hex escape takes in as many hex digits as follow, and A is
    // one: joined, \xA9A would be a single escape.
    TextGenerationSettings settings = Settings("\xC3\xA9"
                                               "A",
                                               0, {0, 1});
    settings.color = ColorRGBAf(1.0f, 0.5f, 0.0f, 2.0f);
    TextGenerator generator;
    ASSERT_TRUE(generator.Populate(settings, nullptr));
    EXPECT_EQ(generator.GetCharacterCount(), 3); // two characters from three bytes
    // Four vertices per character make index 4 the first corner of the second character. The half
    // channel rounds from 127.5 to 128 and the alpha of 2 is clamped to 255.
    EXPECT_EQ(generator.GetVertices()[4].color, ColorRGBA32(255, 128, 0, 255));
}

TEST_F(TextGeneratorTest, ANonFiniteScaleFactorGeneratesNothingAndSaysSo)
{
    for (const float scale : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(scale);
        TextGenerator generator;
        ASSERT_TRUE(generator.Populate(Settings("AB", 0, {0, 1}), nullptr));
        TextGenerationSettings settings = Settings("AB", 0, {0, 1});
        settings.scaleFactor = scale;
        // Created after the good Populate, so the message found below comes from the call with the
        // bad scale.
        LogCapture log;
        uint32_t error = 99;
        EXPECT_FALSE(generator.Populate(settings, &error));
        // No error bit stands for this case: the caller learns of it from the false return and the
        // log.
        EXPECT_EQ(error, 0u);
        EXPECT_FALSE(generator.IsPopulated());
        EXPECT_EQ(generator.GetCharacterCount(), 0);
        // The vertex array is not hidden as the counts are, so what it still holds must be finite.
        for (const UIVertex& vertex : generator.GetVertices())
            ASSERT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y)) << "the earlier text's stay";
        EXPECT_TRUE(log.Contains("Text generation needs a finite scale factor")) << log.Text();
    }
}

TEST_F(TextGeneratorTest, AnIllegalByteBecomesOneReplacementCharacterAndIsReported)
{
    TextGenerator generator;
    LogCapture log;
    // Byte 0x80 is a UTF-8 continuation byte with no lead byte before it. Unlike a bad scale, it
    // does not make Populate fail. The literal is split since B is a hex digit too.
    ASSERT_TRUE(generator.Populate(Settings("A\x80"
                                            "B",
                                            0, {0, 1}),
                                   nullptr));
    EXPECT_TRUE(log.Contains("not valid UTF-8")) << log.Text();
    ASSERT_EQ(generator.GetCharacterCount(), 4) << "A, the replacement, B and the end";
    EXPECT_FLOAT_EQ(generator.GetCharacters()[0].cursorPosition.x, 0.0f);
    // The test font has no glyph for U+FFFD: it takes no room, and B follows A.
    EXPECT_FLOAT_EQ(generator.GetCharacters()[2].cursorPosition.x, 6.0f);
    EXPECT_FLOAT_EQ(generator.GetCharacters()[2].charWidth, 6.0f);
}

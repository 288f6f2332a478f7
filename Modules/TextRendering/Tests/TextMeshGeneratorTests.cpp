// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Text layout over a static font with simple metrics (size 10, ascent 8, descent -2, line spacing 12; glyphs at
// x + 1 .. x + 5 and 7 above to 2 below the baseline, advance 6, space 4): positions, lines, wrapping, tags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/TextGenerator/TextMeshGenerator.h"
#include "Runtime/Testing/LogCapture.h"

using namespace TextRendering;

namespace
{
// Lays out UTF-16 text with TextMeshGenerator and checks the raw geometry, in coordinates where y
// grows downwards from the top of the first line. LayoutRun owns the vertex buffer the generator
// fills, runs Setup and then Layout at construction, and keeps the verdict and error bits for
// later reading. Most expectations sit in one table of texts, settings, line starts and
// rectangles; the other tests cover spacing, cutting, kerning, tags, materials and the length
// limit. Characters are addressed by their index in the source text, tags included, because hidden
// characters keep their vertices.
class LayoutRun
{
public:
    // Does the whole layout at once because a literal passed as text is a temporary string, gone
    // when the constructor returns. The accessors may therefore read results only, not the text.
    LayoutRun(Font& font, const std::u16string& text, const TextMeshSettings& settings) : m_Output(kMemTempAlloc)
    {
        // Four vertices per UTF-16 unit and four more for the end position, the most a layout
        // without cutting reports.
        m_Output.resize_initialized(4 * text.size() + 4, UIVertex());
        m_Generator = std::make_unique<TextMeshGenerator>(reinterpret_cast<const uint16_t*>(text.data()),
                                                          static_cast<int>(text.size()), font, settings, m_Output);
        m_Generator->Setup();
        // False means the text did not fit the box; the geometry is still there to be checked.
        m_Fits = m_Generator->Layout(&m_Error);
    }

    const TextMeshGenerator& operator*() const { return *m_Generator; }
    const TextMeshGenerator* operator->() const { return m_Generator.get(); }
    bool Fits() const { return m_Fits; }
    uint32_t Error() const { return m_Error; }
    // Corners go clockwise on screen from the top left: 0 top left, 1 top right, 2 bottom right, 3
    // bottom left.
    const UIVertex& Vertex(int character, int corner) const { return m_Output[4 * character + corner]; }
    std::vector<int> LineStarts() const
    {
        std::vector<int> starts;
        for (const UILineInfo& line : m_Generator->GetLines())
            starts.push_back(line.firstCharacter);
        return starts;
    }

private:
    // Declared before the generator, which writes into it, so that it is built first and destroyed
    // last.
    dynamic_array<UIVertex> m_Output;
    std::unique_ptr<TextMeshGenerator> m_Generator;
    bool m_Fits = false;
    uint32_t m_Error = 0;
};

// Alignment 0 is left, 1 centre and 2 right. A maximum width of 0 turns wrapping off, and a height
// of 1000 is ample for the short texts used here.
TextMeshSettings Settings(int alignment = 0, float maxWidth = 0.0f, float maxHeight = 1000.0f)
{
    TextMeshSettings settings;
    settings.alignment = alignment;
    settings.extents = Vector2f(maxWidth, maxHeight);
    return settings;
}

class TextMeshGeneratorTest : public testing::Test
{
protected:
    ScopedTestFont m_Font{NewStaticTestFont()};
};

struct LayoutCase
{
    const char* name;
    std::u16string text;
    TextMeshSettings settings;
    bool fits;
    std::vector<int> lineStarts;
    // In x, y, width, height. Its x follows the alignment: 0 for left, minus half the width for
    // centre, minus the width for right.
    Rectf rect;
    int character; // whose top-left corner (vertex 0) is checked
    // A glyph's left edge is 1 right of its cursor and its top 1 below the line's top (baseline 8
    // less 7), so a glyph starting the second line has its corner at (1, 12 + 1).
    Vector2f corner;
};

// Worked rows: "AA AA" is 28 wide and breaks at 20; the space stays on the first line, so the
// rectangle is 6 + 6 + 4 = 16 wide. Centred, that line starts at -8, while the 12 wide second line
// starts at -6 and its glyph at -5. Tab stops lie 16 apart: after A at 6 a tab goes to 16, and
// from a stop it goes on to the next, 32. Breaking inside a word counts as not fitting; wrapping
// at a space does not.
const LayoutCase kLayoutCases[] = {
    {"left", u"AB", Settings(0), true, {0}, Rectf(0, 0, 12, 10), 1, Vector2f(7, 1)},
    {"centre", u"AB", Settings(1), true, {0}, Rectf(-6, 0, 12, 10), 0, Vector2f(-5, 1)},
    {"right", u"AB", Settings(2), true, {0}, Rectf(-12, 0, 12, 10), 1, Vector2f(-5, 1)},
    {"other alignment leaves lines", u"AB", Settings(5), true, {0}, Rectf(0, 0, 0, 10), 1, Vector2f(7, 1)},
    {"line break", u"A\nB", Settings(0), true, {0, 2}, Rectf(0, 0, 6, 22), 2, Vector2f(1, 13)},
    {"wide glyph", u"WA", Settings(0), true, {0}, Rectf(0, 0, 16, 10), 1, Vector2f(11, 1)},
    {"wrap at the last space", u"AA AA", Settings(0, 20.0f), true, {0, 3}, Rectf(0, 0, 16, 22), 3, Vector2f(1, 13)},
    {"a word wider than the box breaks", u"AAAA", Settings(0, 15.0f), false, {0, 2}, Rectf(0, 0, 12, 22), 2, Vector2f(1, 13)},
    {"no wrapping without a width", u"AAAA AAAA", Settings(0, 0.0f), true, {0}, Rectf(0, 0, 52, 10), 5, Vector2f(29, 1)},
    {"centred second line", u"AA AA", Settings(1, 20.0f), true, {0, 3}, Rectf(-8, 0, 16, 22), 3, Vector2f(-5, 13)},
    {"tab to the first stop", u"\tA", Settings(0), true, {0}, Rectf(0, 0, 22, 10), 1, Vector2f(17, 1)},
    {"tab on a stop goes a full width", u"\t\tA", Settings(0), true, {0}, Rectf(0, 0, 38, 10), 2, Vector2f(33, 1)},
    {"tab after a glyph", u"A\tB", Settings(0), true, {0}, Rectf(0, 0, 22, 10), 2, Vector2f(17, 1)},
};
} // namespace

TEST_F(TextMeshGeneratorTest, LayoutTable)
{
    for (const LayoutCase& c : kLayoutCases)
    {
        SCOPED_TRACE(c.name);
        LayoutRun run(*m_Font, c.text, c.settings);
        EXPECT_EQ(run.Fits(), c.fits);
        EXPECT_EQ(run.LineStarts(), c.lineStarts);
        EXPECT_EQ(run->GetTextRect(), c.rect);
        EXPECT_FLOAT_EQ(run.Vertex(c.character, 0).position.x, c.corner.x);
        EXPECT_FLOAT_EQ(run.Vertex(c.character, 0).position.y, c.corner.y);
        // Line breaks, spaces and tabs take four vertices like a glyph, which keeps the index of a
        // character valid for its quad.
        EXPECT_EQ(run->GetVertexCount(), 4 * static_cast<int>(c.text.size()) + 4);
        EXPECT_EQ(run->GetCursors().size(), c.text.size() + 1);
    }
}

TEST_F(TextMeshGeneratorTest, GlyphQuadsCarryTheFontsRectanglesAndColour)
{
    TextMeshSettings settings = Settings(0);
    settings.color = ColorRGBA32(10, 20, 30, 40);
    LayoutRun run(*m_Font, u"A", settings);
    // Left 1, right 5, 7 above and 2 below the baseline at 8.
    const Vector2f corners[] = {{1, 1}, {5, 1}, {5, 10}, {1, 10}};
    // The expected column comes from the character code: A is 65, in a row of 128 columns.
    const float u = 65.0f / 128.0f;
    const float du = 1.0f / 128.0f;
    // The v coordinate runs against y: 1 at the glyph's top edge, 0 at its bottom.
    const Vector2f uvs[] = {{u, 1}, {u + du, 1}, {u + du, 0}, {u, 0}};
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(run.Vertex(0, k).position.x, corners[k].x);
        EXPECT_FLOAT_EQ(run.Vertex(0, k).position.y, corners[k].y);
        EXPECT_FLOAT_EQ(run.Vertex(0, k).uv0.x, uvs[k].x);
        EXPECT_FLOAT_EQ(run.Vertex(0, k).uv0.y, uvs[k].y);
        EXPECT_EQ(run.Vertex(0, k).color, ColorRGBA32(10, 20, 30, 40));
    }
    // Two triangles for the one glyph. The quad of the end position has vertices but no indices,
    // so it is not drawn.
    const std::vector<uint16_t> indices(run->GetIndexList(0).begin(), run->GetIndexList(0).end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{1, 2, 0, 2, 3, 0}));
    ASSERT_EQ(run->GetLines().size(), 1u);
    EXPECT_EQ(run->GetLines()[0].lineHeight, 12);
    EXPECT_FLOAT_EQ(run->GetLines()[0].lineTop, 0.0f);
    // What the line spacing adds beyond ascent and descent: 12 - (8 + 2).
    EXPECT_FLOAT_EQ(run->GetLines()[0].leading, 2.0f);
}

TEST_F(TextMeshGeneratorTest, LineSpacingMultipliesTheDistanceBetweenLines)
{
    const struct
    {
        float lineSpacing;
        // The factor scales the full 12 and the glyph's top adds 1: 12 x 2 + 1 = 25. At 0.5 the
        // second line starts at 6, inside the first.
        float secondTop;
    } cases[] = {{1.0f, 13.0f}, {2.0f, 25.0f}, {0.5f, 7.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lineSpacing);
        TextMeshSettings settings = Settings(0);
        settings.lineSpacing = c.lineSpacing;
        LayoutRun run(*m_Font, u"A\nB", settings);
        EXPECT_FLOAT_EQ(run.Vertex(2, 0).position.y, c.secondTop);
    }
}

TEST_F(TextMeshGeneratorTest, LinesBelowTheHeightAreCutUnlessKept)
{
    // The lines end at 10, 22 and 34, so the third passes 25.
    LayoutRun cut(*m_Font, u"A\nB\nC", Settings(0, 0.0f, 25.0f));
    EXPECT_FALSE(cut.Fits());
    EXPECT_EQ(cut->GetVertexCount(), 16); // up to the third line's first character
    EXPECT_EQ(cut->GetCursors().size(), 4u);
    EXPECT_EQ(cut.LineStarts(), (std::vector<int>{0, 2}));

    TextMeshSettings keep = Settings(0, 0.0f, 25.0f);
    // Keeping the lines restores the geometry, end quad included, but the layout still reports
    // that it does not fit.
    keep.keepOverflowingLines = true;
    LayoutRun kept(*m_Font, u"A\nB\nC", keep);
    EXPECT_FALSE(kept.Fits());
    EXPECT_EQ(kept->GetVertexCount(), 24);
    EXPECT_EQ(kept.LineStarts(), (std::vector<int>{0, 2, 4}));

    // The single line needs 10 and has 5. The measured width survives even though nothing is laid
    // out.
    LayoutRun none(*m_Font, u"A", Settings(0, 0.0f, 5.0f));
    EXPECT_FALSE(none.Fits());
    EXPECT_EQ(none->GetVertexCount(), 0);
    EXPECT_EQ(none->GetTextRect(), Rectf(0, 0, 6, 0)); // no line: no height
}

TEST_F(TextMeshGeneratorTest, EmptyTextSpacesAndUnknownCharacters)
{
    LayoutRun empty(*m_Font, u"", Settings(0));
    EXPECT_TRUE(empty.Fits());
    // Only the end quad; an empty text still has one line and one cursor, so a caret has a place.
    EXPECT_EQ(empty->GetVertexCount(), 4);
    EXPECT_EQ(empty.LineStarts(), (std::vector<int>{0}));
    EXPECT_EQ(empty->GetCursors().size(), 1u);

    LayoutRun spaces(*m_Font, u"   ", Settings(0));
    EXPECT_EQ(spaces.LineStarts(), (std::vector<int>{0}));
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(spaces->GetCharWidths()[i], kTestSpaceAdvance);
        EXPECT_FLOAT_EQ(spaces.Vertex(i, 0).position.y, spaces.Vertex(i, 3).position.y); // no height
        EXPECT_FLOAT_EQ(spaces.Vertex(i, 1).position.x - spaces.Vertex(i, 0).position.x, kTestSpaceAdvance);
    }

    // A character the font lacks gets a quad of no area and no advance; the next glyph follows at once.
    LayoutRun unknown(*m_Font, u"A\u2603B", Settings(0));
    EXPECT_FLOAT_EQ(unknown->GetCharWidths()[1], 0.0f);
    EXPECT_FLOAT_EQ(unknown.Vertex(1, 0).position.x, unknown.Vertex(1, 2).position.x);
    EXPECT_FLOAT_EQ(unknown.Vertex(1, 0).position.y, unknown.Vertex(1, 2).position.y);
    EXPECT_FLOAT_EQ(unknown.Vertex(2, 0).position.x, 7.0f);
}

TEST_F(TextMeshGeneratorTest, KerningPairsMoveTheFollowingGlyph)
{
    // The key is an ordered pair, left character first. The change stays in this test's own font.
    m_Font->GetKerningValues()[{'A', 'V'}] = -2.0f;
    LayoutRun kerned(*m_Font, u"AVA", Settings(0));
    EXPECT_FLOAT_EQ(kerned.Vertex(1, 0).position.x, 5.0f);  // 6 - 2 + 1
    EXPECT_FLOAT_EQ(kerned.Vertex(2, 0).position.x, 11.0f); // (V, A) is not a pair
    // Three advances of 6 less the kerning of 2.
    EXPECT_EQ(kerned->GetTextRect().width, 16.0f);
}

TEST_F(TextMeshGeneratorTest, RichTextTagsCollapseAndChangeTheFormat)
{
    TextMeshSettings settings = Settings(0);
    settings.richText = true;
    LayoutRun run(*m_Font, u"A<b>B</b>C", settings);
    EXPECT_EQ(run->GetVertexCount(), 44);
    // Indices 1 to 3 are the opening tag and 5 to 8 the closing one; 0, 4 and 9 are A, B and C.
    for (int i : {1, 2, 3, 5, 6, 7, 8})
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(run->GetCharWidths()[i], 0.0f);
        EXPECT_FLOAT_EQ(run.Vertex(i, 0).position.x, run.Vertex(i, 2).position.x);
    }
    EXPECT_FLOAT_EQ(run.Vertex(4, 0).position.x, 7.0f);
    EXPECT_FLOAT_EQ(run.Vertex(9, 0).position.x, 13.0f);
    EXPECT_EQ(run.Error(), kFontErrorStyleDropped); // bold asked of a static font

    TextMeshSettings colour = Settings(0);
    colour.richText = true;
    LayoutRun coloured(*m_Font, u"A<color=#0000FF>B</color>", colour);
    EXPECT_EQ(coloured.Vertex(0, 0).color, ColorRGBA32(255, 255, 255, 255));
    // The colour tag fills indices 1 to 15, so B is character 16. Six hex digits give no alpha,
    // which comes out as 255.
    EXPECT_EQ(coloured.Vertex(16, 0).color, ColorRGBA32(0, 0, 255, 255));

    settings.richText = false;
    LayoutRun literal(*m_Font, u"A<b>B", settings);
    EXPECT_FLOAT_EQ(literal->GetCharWidths()[1], kTestGlyphAdvance);
    // With rich text off the tag is plain text: B follows four advances, 4 x 6 + 1 = 25.
    EXPECT_FLOAT_EQ(literal.Vertex(4, 0).position.x, 25.0f);
}

TEST_F(TextMeshGeneratorTest, QuadTagDrawsAnInlineQuad)
{
    TextMeshSettings settings = Settings(0);
    settings.richText = true;
    m_Font->GetKerningValues()[{0, 'A'}] = -3.0f; // the quad leaves 0 as the previous character
    LayoutRun run(*m_Font, u"<quad size=20 width=2 height=1>A", settings);
    // The quad takes the place of the tag's first character. Its width is size times width, 20 x
    // 2, and its height 20 x 1.
    EXPECT_FLOAT_EQ(run.Vertex(0, 1).position.x - run.Vertex(0, 0).position.x, 40.0f);
    EXPECT_FLOAT_EQ(run.Vertex(0, 2).position.y - run.Vertex(0, 1).position.y, 20.0f);
    EXPECT_FLOAT_EQ(run->GetCharWidths()[0], 40.0f);
    EXPECT_FLOAT_EQ(run.Vertex(1, 0).position.x, run.Vertex(1, 2).position.x); // rest of the tag collapsed
    // The tag is 31 characters long, so A has index 31.
    EXPECT_FLOAT_EQ(run.Vertex(31, 0).position.x, 40.0f - 3.0f + 1.0f);
}

TEST_F(TextMeshGeneratorTest, MaterialsAboveSevenFallBackToTheFirst)
{
    TextMeshSettings settings = Settings(0);
    settings.richText = true;
    LogCapture log;
    LayoutRun high(*m_Font, u"<material=9>A</material>", settings);
    EXPECT_TRUE(log.Contains("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(high->GetMaterialCount(), 1);
    // Without clearing, the first message would satisfy the check for the negative index.
    log.Clear();
    LayoutRun negative(*m_Font, u"<material=-1>A</material>", settings);
    EXPECT_TRUE(log.Contains("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(negative->GetMaterialCount(), 1);
    // Just the six indices of A: the collapsed tag characters have vertices but are not drawn.
    EXPECT_EQ(negative->GetIndexList(0).size(), 6u);
    LayoutRun two(*m_Font, u"<material=2>A</material>B", settings);
    // The count is the highest material used plus one, so material 1 is counted although no text
    // asks for it. B returns to material 0 after the closing tag.
    EXPECT_EQ(two->GetMaterialCount(), 3);
    EXPECT_EQ(two->GetIndexList(2).size(), 6u);
    EXPECT_EQ(two->GetIndexList(0).size(), 6u);
}

TEST_F(TextMeshGeneratorTest, TooLongStringsAreCut)
{
    // One character over the limit, the smallest text that has to be cut.
    const std::u16string text(kMaxTextMeshCharacters + 1, u'A');
    LogCapture log;
    LayoutRun run(*m_Font, text, Settings(0));
    EXPECT_TRUE(log.Contains("String too long for TextMeshGenerator. Cutting off characters."));
    // A text cut for its length still gets its end quad and final cursor, unlike one cut by the
    // height.
    EXPECT_EQ(run->GetVertexCount(), 4 * kMaxTextMeshCharacters + 4);
    EXPECT_EQ(run->GetCursors().size(), static_cast<size_t>(kMaxTextMeshCharacters) + 1);
}

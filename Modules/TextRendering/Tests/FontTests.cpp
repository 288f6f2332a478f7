// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The font object: defaults, character indices, the glyph lookup and its keys, the stored layout and old data.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

using TextRendering::Font;

namespace
{
// Every glyph gets the same rectangle, so the tests tell entries apart by their advance. The
// height is negative because y runs upwards from the baseline: top 1 and height -3 put the bottom
// edge at -2.
CharacterInfo MakeGlyph(uint32_t index, int size, int style, float advance)
{
    CharacterInfo glyph;
    glyph.index = index;
    glyph.size = size;
    glyph.style = style;
    glyph.advance = advance;
    glyph.vert = Rectf(0, 1, 2, -3);
    return glyph;
}

// Older stored layouts of the font record, with only the fields the tests look at.
struct OldFontRecord
{
    int version = 1;
    core::string name = "Old";
    float lineSpacing = 12.0f;
    // A float in this layout, while Font::GetFontSize() is compared with whole numbers; reading
    // 10.0 has to give 10.
    float fontSize = 10.0f;
    int asciiStartOffset = 0;
    float ascent = 9.0f;
    float descent = 5.0f;
    bool gridFont = false;
    int columns = 0;
    int rows = 0;
    std::vector<std::pair<int, float>> perCharacterKerning;

    static const char* GetTypeString() { return "Font"; }
    // The key strings are what ties these values to the fields of the real font record, so they
    // must match its names exactly. The version goes first, as it decides how the reader treats
    // the values after it.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(ascent, "m_Ascent");
        transfer.Transfer(descent, "m_Descent");
        // Grid fields exist only up to version 3; a record written as version 4 or 5 lacks them
        // altogether instead of holding zeros.
        if (version <= 3)
        {
            transfer.Transfer(gridFont, "m_GridFont");
            transfer.Transfer(columns, "m_FontCountX");
            transfer.Transfer(rows, "m_FontCountY");
            transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
        }
    }
};
} // namespace

TEST(Font, ResetAndConstructionGiveTheDefaults)
{
    ScopedTestFont font(NewTestFont());
    EXPECT_FLOAT_EQ(font->GetTracking(), 1.0f);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(), 0.1f);
    EXPECT_EQ(font->GetAsciiStartOffset(), 0);
    EXPECT_EQ(font->GetConvertCase(), 0);
    EXPECT_EQ(font->GetFontSize(), 0);
    // The padding goes on each side of a glyph: with 1, a bitmap of 10 × 12 takes 12 × 14 texels
    // in the font texture.
    EXPECT_EQ(font->GetCharacterPadding(), 1);
    EXPECT_EQ(font->GetCharacterSpacing(), 0);
    EXPECT_FLOAT_EQ(font->GetPixelScale(), 0.1f);
    EXPECT_TRUE(font->GetShouldRoundAdvanceValue());
    EXPECT_FALSE(font->GetUseLegacyBoundsCalculation());
    EXPECT_EQ(font->GetTextureID(), 0);
    EXPECT_EQ(font->GetMaterialID(), 0);
    EXPECT_FALSE(font->IsDynamic());
}

// Case conversion comes first and the start offset is subtracted afterwards: mode 2 with offset 10
// turns 'Z' (90) into 'z' (122) and then 112. Modes 1 and 2 keep only the low byte, read as a
// signed char, so 0x141 becomes the letter 0x41 and 0xE9 (233) becomes -23. The modes -2 and 7
// convert nothing and keep the whole code.
TEST(Font, CharacterIndexFollowsCaseConversionAndStartOffset)
{
    const struct
    {
        int convertCase;
        int startOffset;
        int code;
        int expected;
    } cases[] = {
        {0, 0, 'a', 'a'},  {0, 32, 'a', 'a' - 32}, {2, 0, 'A', 'a'},     {2, 0, 'a', 'a'},
        {1, 0, 'a', 'A'},  {1, 0, 'A', 'A'},       {2, 0, 0x141, 'a'},   {1, 0, 0x141, 'A'},
        {2, 0, 0xE9, -23}, {-2, 0, 0x141, 0x141},  {7, 0, 0x141, 0x141}, {2, 10, 'Z', 'z' - 10},
    };
    ScopedTestFont font(NewTestFont());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << c.convertCase << " code " << c.code);
        font->SetConvertCase(c.convertCase);
        font->SetAsciiStartOffset(c.startOffset);
        EXPECT_EQ(font->CharacterIndex(c.code), c.expected);
    }
}

// A static font has one size and no styles, so a differing request is reported through the bits
// instead of failing. The two bits are independent: size 30 in italic sets both.
TEST(Font, StaticFontsReportSizeAndStyleOverrides)
{
    ScopedTestFont font(NewStaticTestFont());
    const struct
    {
        const char* name;
        int size;
        int style;
        uint32_t expectedBits;
    } cases[] = {
        {"own size", 10, 0, 0},
        {"size 0 means the own size", 0, 0, 0},
        {"another size", 12, 0, kFontErrorSizeDropped},
        {"bold", 10, kFontStyleBold, kFontErrorStyleDropped},
        {"both", 30, kFontStyleItalic, kFontErrorSizeDropped | kFontErrorStyleDropped},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a bit left by an earlier request cannot satisfy a later one.
        uint32_t bits = 0;
        const GlyphRects glyph = font->FindGlyph('A', c.size, c.style, &bits, 1.0f);
        EXPECT_EQ(bits, c.expectedBits);
        // The glyph is still answered at the font's own size.
        EXPECT_EQ(glyph.vert, Rectf(1, 7, 4, -9));
        // The error bits are optional; null is passed when the caller does not want them.
        EXPECT_FLOAT_EQ(font->GlyphAdvance('A', c.size, c.style, nullptr, 1.0f), kTestGlyphAdvance);
    }
    EXPECT_TRUE(font->HasCharacter('A'));
    EXPECT_FALSE(font->HasCharacter(0x2603));
}

// Code, size, style and scale together pick the glyph, after the size has been normalised: 0
// becomes the font's 16, and 600 is cut to 500, which finds the entry with advance 300. The three
// 'A' entries have different advances, so the number returned shows which one was hit.
TEST(Font, LookupKeysOfDynamicFontsUseSizeStyleAndScale)
{
    ScopedTestFont font(NewTestFont());
    font->SetConvertCase(kFontConvertDynamic);
    font->SetFontSize(16);
    font->AddGlyph(MakeGlyph('A', 16, 0, 9.0f));
    font->AddGlyph(MakeGlyph('A', 16, kFontStyleBold, 10.0f));
    font->AddGlyph(MakeGlyph('A', 500, 0, 300.0f));
    font->AddGlyph(MakeGlyph('B', 16, 0, 8.0f));
    const struct
    {
        const char* name;
        int code;
        int size;
        int style;
        float scale;
        float expected;
    } cases[] = {
        {"size 0 is the font's size", 'A', 0, 0, 1.0f, 9.0f},
        {"bold", 'A', 16, kFontStyleBold, 1.0f, 10.0f},
        {"italic is another glyph", 'A', 16, kFontStyleItalic, 1.0f, 0.0f},
        {"sizes above 500 are 500", 'A', 600, 0, 1.0f, 300.0f},
        {"another scale is another glyph", 'A', 16, 0, 2.0f, 0.0f},
        {"other character", 'B', 16, 0, 1.0f, 8.0f},
        {"missing character", 'C', 16, 0, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t bits = 0;
        EXPECT_FLOAT_EQ(font->GlyphAdvance(c.code, c.size, c.style, &bits, c.scale), c.expected);
        // Unlike a static font, a dynamic one sets no bit for another size or style, and a miss
        // sets none either: the caller only sees an advance of 0.
        EXPECT_EQ(bits, 0u);
    }
    const GlyphRects miss = font->FindGlyph('C', 16, 0, nullptr, 1.0f);
    EXPECT_EQ(miss.vert, Rectf(0, 0, 0, 0));
    EXPECT_FALSE(miss.flipped);
}

TEST(Font, FirstOfEqualStoredRectanglesWinsAndUnassignedIndicesTakeTheirPosition)
{
    ScopedTestFont font(NewTestFont());
    font->SetFontSize(12);
    // A reference to the font's own table, so the values that BuildGlyphLookup fills in can be
    // read back through it below.
    dynamic_array<CharacterInfo>& rects = font->GetCharacterRects();
    rects.push_back(MakeGlyph(0xFFFFFFFFu, 0, 0, 1.0f)); // becomes index 0
    rects.push_back(MakeGlyph('x', 0, 0, 2.0f));
    rects.push_back(MakeGlyph('x', 0, 0, 3.0f));
    font->BuildGlyphLookup();
    // Three stored rectangles give two entries: the unassigned one takes its position 0 as index,
    // and the second 'x' is dropped in favour of the first, whose advance is 2.
    EXPECT_EQ(font->GetGlyphLookup().size(), 2u);
    EXPECT_FLOAT_EQ(font->GlyphAdvance('x', 0, 0, nullptr, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(font->GlyphAdvance(0, 0, 0, nullptr, 1.0f), 1.0f);
    EXPECT_EQ(rects[1].size, 12); // stored size 0 means the font's size
}

TEST(Font, StoredFieldsSurviveWritingAndReading)
{
    ScopedTestFont source(NewStaticTestFont());
    source->SetName("Stored");
    source->GetKerningValues()[{'A', 'V'}] = -1.5f;
    source->GetKerningValues()[{'T', 'o'}] = -2.0f;
    source->GetFontNames().emplace_back("Korva Sans");
    source->SetFontRenderingMode(2);
    source->SetUseLegacyBoundsCalculation(true);
    ScopedTestFont target(NewTestFont());
    ReadFromStoredLayout(*source, *target);
    // The tests here call this between reading a font and looking up its glyphs; reading alone
    // only brings back the stored fields.
    target->AwakeAfterLoad(1);
    EXPECT_STREQ(target->GetName(), "Stored");
    EXPECT_EQ(target->GetFontSize(), 10);
    EXPECT_FLOAT_EQ(target->GetLineSpacing(), 12.0f);
    EXPECT_FLOAT_EQ(target->GetAscent(), 8.0f);
    // Read back unchanged. The rule for old records, ascent minus line spacing, would have made it
    // 8 - 12 = -4, so this also shows that the current version is not adjusted.
    EXPECT_FLOAT_EQ(target->GetDescent(), -2.0f);
    EXPECT_EQ(target->GetKerningValues(), source->GetKerningValues());
    EXPECT_EQ(target->GetCharacterRects().size(), source->GetCharacterRects().size());
    EXPECT_EQ(target->GetFontNames().size(), 1u);
    EXPECT_EQ(target->GetFontRenderingMode(), 2);
    EXPECT_TRUE(target->GetUseLegacyBoundsCalculation());
    const GlyphRects glyph = target->FindGlyph('Q', 0, 0, nullptr, 1.0f);
    EXPECT_EQ(glyph.vert, Rectf(1, 7, 4, -9));
    // 'Q' is code 81, and each character is one column of a 128-wide texture. Fractions of 128 are
    // exact in binary, so the rectangles can be compared without a tolerance.
    EXPECT_EQ(glyph.uv, Rectf(81.0f / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f));
}

TEST(Font, DynamicFontsStoreNoGlyphTable)
{
    ScopedTestFont source(NewTestFont());
    source->SetConvertCase(kFontConvertDynamic);
    source->GetFontNames().emplace_back("Korva Sans");
    // Gives the source a glyph, so the empty table on the other side is not merely an empty source
    // copied.
    source->AddGlyph(MakeGlyph('A', 16, 0, 9.0f));
    // Any three bytes will do, as only their number is compared and the test does not call
    // AwakeAfterLoad.
    const std::string_view data = "abc";
    source->GetFontData().assign(data.begin(), data.end());
    ScopedTestFont target(NewTestFont());
    ReadFromStoredLayout(*source, *target);
    EXPECT_TRUE(target->IsDynamic());
    EXPECT_TRUE(target->GetCharacterRects().empty());
    EXPECT_EQ(target->GetFontData().size(), 3u);
}

// Version 1 turns the line spacing 12 into 13 and then derives the descent from the new value, 9 -
// 13 = -4; taken from the old spacing it would be -3. Version 4 keeps the spacing but still
// replaces the stored descent, 9 - 12 = -3. Version 5 keeps both, including the positive 5.
TEST(Font, OldVersionsAdjustLineSpacingAndDescent)
{
    const struct
    {
        int version;
        float lineSpacing;
        float descent;
    } cases[] = {{1, 13.0f, 9.0f - 13.0f}, {4, 12.0f, 9.0f - 12.0f}, {5, 12.0f, 5.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        OldFontRecord stored;
        stored.version = c.version;
        ScopedTestFont font(NewTestFont());
        ReadFromStoredLayout(stored, *font);
        EXPECT_FLOAT_EQ(font->GetLineSpacing(), c.lineSpacing);
        EXPECT_FLOAT_EQ(font->GetDescent(), c.descent);
        EXPECT_EQ(font->GetFontSize(), 10);
    }
}

TEST(Font, LegacyGridFontsBecomeOneCharacterPerCell)
{
    OldFontRecord stored;
    stored.version = 3;
    stored.gridFont = true;
    stored.columns = 16;
    stored.rows = 16;
    stored.asciiStartOffset = 32;
    // In a grid font these values end up as the advances of their characters; a cell without an
    // entry advances by its full width of 1.
    stored.perCharacterKerning = {{'A', 0.5f}, {'B', 0.75f}};
    ScopedTestFont font(NewTestFont());
    ReadFromStoredLayout(stored, *font);
    // Negative only between reading and AwakeAfterLoad, which replaces it with the final scale.
    EXPECT_FLOAT_EQ(font->GetPixelScale(), -16.0f);
    ASSERT_EQ(font->GetCharacterRects().size(), 256u);
    // The table starts at the first character of the grid, so 'A' (65) is cell 33: row 2, column 1
    // of 16. Rows count from the top while v runs upwards, so the lower edge of row 2 is at 1 -
    // 3/16.
    const CharacterInfo& cell = font->GetCharacterRects()['A' - 32];
    EXPECT_EQ(cell.uv, Rectf(1.0f / 16.0f, 1.0f - 3.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f));
    font->AwakeAfterLoad(0);
    // Without a texture the scale becomes 1: cells are 1 × 1 and keep their advances.
    EXPECT_FLOAT_EQ(font->GetPixelScale(), 1.0f);
    for (const auto& [code, advance] : {std::pair<int, float>{'A', 0.5f}, {'B', 0.75f}, {'C', 1.0f}, {'!', 1.0f}})
    {
        SCOPED_TRACE(code);
        // Lookups take the plain character code; the start offset of 32 is applied inside the
        // font.
        EXPECT_FLOAT_EQ(font->GlyphAdvance(code, 0, 0, nullptr, 1.0f), advance);
        EXPECT_EQ(font->FindGlyph(code, 0, 0, nullptr, 1.0f).vert, Rectf(0, 0, 1, -1));
    }
}

// 100000 × 100000 is 10,000,000,000 cells, which does not fit in 32 bits. The record must leave an
// empty table and a message, not a huge allocation or a table sized by a wrapped product.
TEST(Font, DamagedGridSizesAreRefused)
{
    OldFontRecord stored;
    stored.version = 3;
    stored.gridFont = true;
    stored.columns = 100000;
    stored.rows = 100000;
    ScopedTestFont font(NewTestFont());
    // Created before the read, since the message is logged while the record is being read.
    LogCapture log;
    ReadFromStoredLayout(stored, *font);
    EXPECT_TRUE(font->GetCharacterRects().empty());
    EXPECT_TRUE(log.Contains("is not supported"));
}

TEST(Font, DynamicFontWithoutNamesUsesArial)
{
    ScopedTestFont font(NewTestFont());
    font->SetConvertCase(kFontConvertDynamic);
    LogCapture log;
    // The replacement name is put in here, not when the font is constructed, so a dynamic font can
    // be without names until it has been awakened.
    font->AwakeAfterLoad(1);
    EXPECT_TRUE(log.Contains("Font does not contain font names!"));
    ASSERT_EQ(font->GetFontNames().size(), 1u);
    EXPECT_EQ(font->GetFontNames()[0], core::string("Arial"));
}

// Covers the references a font holds to other objects, which must all be visited when ids change;
// one left out would keep pointing at the old id. The expected order is the order in which the
// font transfers them.
TEST(Font, RemappingVisitsTheMaterialTextureAndFallbackFonts)
{
    struct Recorder : GenerateIDFunctor
    {
        std::vector<InstanceID> seen;
        InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override
        {
            seen.push_back(id);
            // 0 stands for no object and has to stay 0. Other ids move by 100, so 2004 becomes
            // 1904 and a changed reference can be told from an untouched one.
            return id == 0 ? 0 : id - 100;
        }
    } recorder;
    // Neither a material nor a texture is assigned, hence the two leading zeros in the recorded
    // list.
    ScopedTestFont font(NewTestFont());
    font->GetFallbackFonts().push_back(PPtr<Font>(InstanceID(2004)));
    font->GetFallbackFonts().push_back(PPtr<Font>(InstanceID(2006)));
    PPtrRemapTransfer remap(kNoTransferFlags, true);
    remap.SetGenerateIDFunctor(&recorder);
    font->TransferVirtual(remap);
    EXPECT_EQ(recorder.seen, (std::vector<InstanceID>{0, 0, 2004, 2006})); // material, texture, fallbacks
    // The new ids are written back into the font's own list, so remapping changes the object in
    // place.
    EXPECT_EQ(font->GetFallbackFonts()[0].GetInstanceID(), 1904);
    EXPECT_EQ(font->GetFallbackFonts()[1].GetInstanceID(), 1906);
}

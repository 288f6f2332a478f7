// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Faces of dynamic fonts: their own file, fallback fonts, installed fonts and the glyphs rasterised from them.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "Modules/TextRendering/Public/FreeTypeFaces.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using TextRendering::Font;

namespace
{
// Copies only the visible width of each row and leaves out the bytes between width and pitch, so
// two bitmaps with different row strides still compare equal. A glyph without pixels gives an
// empty vector.
std::vector<uint8_t> Pixels(const GlyphBitmap& glyph)
{
    std::vector<uint8_t> pixels;
    // With width 10 and pitch 12, row 2 starts at byte 24 and contributes bytes 24 to 33. The null
    // test stands in the loop condition, so no pointer arithmetic happens on a missing bitmap.
    for (int y = 0; y < glyph.rows && glyph.pixels != nullptr; ++y)
        pixels.insert(pixels.end(), glyph.pixels + static_cast<size_t>(y) * glyph.pitch,
                      glyph.pixels + static_cast<size_t>(y) * glyph.pitch + glyph.width);
    return pixels;
}
} // namespace

TEST(FontFaces, OwnFaceGivesFamilyNameMetricsAndGlyphs)
{
    ScopedTestFont font(NewDynamicTestFont(kDejaVuSansPath, 16));
    ASSERT_NE(font.get(), nullptr);
    ASSERT_EQ(font->GetFontNames().size(), 1u);
    EXPECT_EQ(font->GetFontNames()[0], core::string("DejaVu Sans"));
    FT_FaceRec_* face = font->GetCachedFace("DejaVu Sans", 0);
    ASSERT_NE(face, nullptr);

    float ascent = 0.0f;
    float lineSpacing = 0.0f;
    // Measured on the face itself at the font's size 16, as an independent value to hold against
    // what the font stored when it loaded.
    ASSERT_TRUE(GetFaceMetrics(face, 16, &ascent, &lineSpacing));
    EXPECT_FLOAT_EQ(font->GetAscent(), ascent);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(), lineSpacing);
    // Without this bound, two metrics that were both left at 0 would pass the comparisons above.
    EXPECT_GT(ascent, 10.0f);

    EXPECT_EQ(font->FindFaceForCharacter('A', 0), face);
    GlyphBitmap glyph;
    ASSERT_TRUE(font->RasterizeGlyph('A', 0, 0, 1.0f, &glyph)); // size 0: the font's 16
    // Copied out before the second rasterisation, so the comparison does not rely on the first
    // bitmap's memory staying unchanged.
    const std::vector<uint8_t> fromFont = Pixels(glyph);
    const Rectf vert = glyph.vert;
    GlyphBitmap direct;
    ASSERT_TRUE(RasterizeFaceGlyph(face, 'A', 16, 0, 1.0f, 0, &direct));
    EXPECT_EQ(fromFont, Pixels(direct));
    EXPECT_EQ(vert, direct.vert);
}

// The names are filled in before the load because the load looks at them: a first name equal to
// the family read from the data must neither be replaced nor push the second one out.
TEST(FontFaces, FirstNameAlreadyTheFamilyLeavesTheNamesAlone)
{
    const std::vector<char> bytes = ReadTestFile(kDejaVuSansPath);
    ASSERT_FALSE(bytes.empty());
    ScopedTestFont font(NewTestFont());
    font->SetConvertCase(kFontConvertDynamic);
    font->GetFontNames().emplace_back("DejaVu Sans");
    font->GetFontNames().emplace_back("Korva Second Name");
    font->GetFontData().assign(bytes.data(), bytes.data() + bytes.size());
    font->LoadFacesFromData();
    ASSERT_EQ(font->GetFontNames().size(), 2u);
    EXPECT_EQ(font->GetFontNames()[1], core::string("Korva Second Name"));
}

TEST(FontFaces, BoldFaceIsAlsoCachedForThePlainStyle)
{
    ScopedTestFont font(NewDynamicTestFont(kDejaVuSansBoldPath, 16));
    ASSERT_NE(font.get(), nullptr);
    FT_FaceRec_* bold = font->GetCachedFace("DejaVu Sans", kFontStyleBold);
    FT_FaceRec_* plain = font->GetCachedFace("DejaVu Sans", 0);
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(bold, plain); // a second face of the same bytes
    // The face under style 0 still reports bold. The style passed to GetCachedFace is therefore
    // the style that was asked for, and a caller who needs the real one has to ask the face.
    EXPECT_EQ(GetFaceStyle(plain), kFontStyleBold);
}

TEST(FontFaces, DamagedFontDataIsRefusedWithTheLoadMessage)
{
    ScopedTestFont font(NewTestFont());
    font->SetConvertCase(kFontConvertDynamic);
    font->SetFontSize(16);
    // A made-up family, so a face found under this name at the end could only have come from the
    // damaged bytes.
    font->GetFontNames().emplace_back("Korva No Such Family");
    // A TrueType header whose table directory points past the end.
    const char damaged[] = "\x00\x01\x00\x00\x00\x09\x00\x80\x00\x03\x00\x10"
                           "headXXXX\x7f\xff\xff\xf0\x00\x00\x00\x36";
    // sizeof is needed because the data begins with a zero byte, where strlen would give 0; the 1
    // taken off is the terminator the compiler adds to the literal.
    font->GetFontData().assign(damaged, damaged + sizeof(damaged) - 1);
    LogCapture log;
    font->LoadFacesFromData();
    EXPECT_TRUE(log.Contains("Failed to load font from memory"));
    // A refused load leaves the name list as it was.
    EXPECT_EQ(font->GetFontNames().size(), 1u);
    EXPECT_EQ(font->GetCachedFace("Korva No Such Family", 0), nullptr);
}

TEST(FontFaces, CharacterThatNoFaceHasRasterisesNothing)
{
    ScopedTestFont font(NewDynamicTestFont(kDejaVuSansPath, 16));
    ASSERT_NE(font.get(), nullptr);
    GlyphBitmap glyph;
    // U+10FFFD is a private-use code point, to which Unicode assigns no character.
    EXPECT_FALSE(font->RasterizeGlyph(0x10FFFD, 16, 0, 1.0f, &glyph));
    EXPECT_EQ(glyph.pixels, nullptr);
    EXPECT_EQ(glyph.advance, 0.0f);
    EXPECT_EQ(glyph.vert, Rectf(0, 0, 0, 0));
}

// Needs DejaVu Serif with its bold italic face installed on the machine that runs the tests.
TEST(FontFaces, StyleSuffixesOfANameAreRetriedAsTraitsOfTheFamily)
{
    // No font data: the name is found among the installed fonts as "DejaVu Serif" bold and italic.
    ScopedTestFont font(NewTestFont());
    font->SetConvertCase(kFontConvertDynamic);
    font->SetFontSize(16);
    font->GetFontNames().emplace_back("DejaVu Serif Bold Italic");
    // Style 0 is requested, yet a bold italic face comes back: the traits are taken from the name,
    // not from the argument.
    FT_FaceRec_* face = font->FindFaceForCharacter('A', 0);
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(GetFaceFamilyName(face), "DejaVu Serif");
    EXPECT_EQ(GetFaceStyle(face), kFontStyleBold | kFontStyleItalic);
    // The cache entry is filed under the shortened family name plus the traits, not under the full
    // name in the font's list.
    EXPECT_EQ(font->GetCachedFace("DejaVu Serif", kFontStyleBold | kFontStyleItalic), face);
}

TEST(FontFaces, FallbackFontsShareTheirFaces)
{
    // Declared before the font that refers to it: locals are destroyed in reverse order, so the
    // owner outlives its user.
    ScopedTestFont owner(NewDynamicTestFont(kDejaVuSansPath, 16));
    ASSERT_NE(owner.get(), nullptr);
    ScopedTestFont font(NewTestFont());
    font->SetConvertCase(kFontConvertDynamic);
    font->GetFontNames().emplace_back("DejaVu Sans");
    font->GetFallbackFonts().push_back(PPtr<Font>(owner.get()));
    EXPECT_EQ(font->FindFaceForCharacter('B', 0), owner->GetCachedFace("DejaVu Sans", 0));
    EXPECT_EQ(font->GetCachedFace("DejaVu Sans", 0), nullptr); // shared, not copied
}

// With neither names nor data the font has nothing to rasterise from, so a true answer here does
// not promise a glyph. In these cases the answer follows the low byte of the code: printable gives
// true, a control code false.
TEST(FontFaces, DynamicFontsAnswerHasCharacterWithoutFaces)
{
    ScopedTestFont font(NewTestFont());
    font->SetConvertCase(kFontConvertDynamic);
    EXPECT_TRUE(font->HasCharacter('A'));
    EXPECT_TRUE(font->HasCharacter(0x141)); // low byte 0x41
    EXPECT_FALSE(font->HasCharacter('\t'));
    EXPECT_FALSE(font->HasCharacter(0x109)); // low byte 9
}

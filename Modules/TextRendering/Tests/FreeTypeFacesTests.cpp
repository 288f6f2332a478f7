// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Glyph rasterisation against FreeType's own answers for the same face, computed here with direct calls.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cstring>
#include <string>
#include <vector>

#include "Modules/TextRendering/Public/FreeTypeFaces.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Rasterises glyphs through RasterizeFaceGlyph and again through direct FreeType calls on the same
// face, then compares coverage, placement and advance. RenderReference builds the expected glyph
// and CopyPixels packs the tested one, so both end as tightly packed rows of 8-bit values that
// compare as plain vectors. Both paths work on one FT_Face and its single glyph slot, so the tests
// copy a glyph's pixels before they use the face again. The later tests cover input that must give
// no glyph, the face queries, the load flags and damaged font data.
struct ReferenceGlyph
{
    std::vector<uint8_t> pixels; // rows × width, 0..255
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    float advance = 0.0f; // pixels
};

// Copies a FreeType bitmap into 8-bit coverage; monochrome bits become 0 or 255.
void CopyCoverage(const FT_Bitmap& bitmap, ReferenceGlyph* out)
{
    out->width = static_cast<int>(bitmap.width);
    out->rows = static_cast<int>(bitmap.rows);
    out->pixels.assign(static_cast<size_t>(out->width) * out->rows, 0);
    for (int y = 0; y < out->rows; ++y)
    {
        // Rows are stepped by pitch, not width: FreeType may pad a row, and a monochrome row packs
        // eight pixels into a byte.
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < out->width; ++x)
        {
            uint8_t value = 0;
            // The leftmost pixel is the highest bit. For x = 10 this reads byte 1 with the mask
            // 0x80 >> 2 = 0x20.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
            else
                value = row[x];
            out->pixels[static_cast<size_t>(y) * out->width + x] = value;
        }
    }
}

// Renders one glyph with FreeType alone. The emboldening is applied to a copy of the bitmap, so
// left, top and advance are those of the glyph before it was thickened; the caller adds the rise
// of the top edge itself.
ReferenceGlyph RenderReference(FT_Face face, uint32_t code, float pixelSize, FT_Int32 loadFlags, bool shear, FT_Pos embolden)
{
    ReferenceGlyph result;
    // The matrix is in 16.16 fixed point: 0x10000 is 1 and 0x4000 is 0.25. The shear moves x by a
    // quarter of y, so a point 20 pixels above the baseline shifts 5 pixels to the right.
    FT_Matrix matrix = {0x10000, shear ? 0x4000 : 0, 0, 0x10000};
    // FreeType keeps the transform on the face and applies it when a glyph is loaded. It is
    // therefore set before the load on every call, identity included, so that no earlier slant
    // carries over.
    FT_Set_Transform(face, &matrix, nullptr);
    // Sizes are in 26.6 points, and at 72 dpi a point is a pixel: 32 pixels become 2048. The width
    // of 0 means the same as the height.
    EXPECT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixelSize * 64.0f), 72, 72), 0);
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, code), loadFlags), 0);
    // Load flags carry the render mode in bits 16 to 19. FT_LOAD_TARGET_MONO yields
    // FT_RENDER_MODE_MONO here, while the default and unhinted flags yield 0, the normal grey
    // mode.
    EXPECT_EQ(FT_Render_Glyph(face->glyph, static_cast<FT_Render_Mode>((loadFlags >> 16) & 15)), 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    // The slot's bitmap belongs to the face, so the emboldening works on a copy, which
    // FT_Bitmap_Done releases below.
    FT_Bitmap_Copy(GetFreeTypeLibrary(), &face->glyph->bitmap, &bitmap);
    if (embolden != 0)
    {
        // The strength is in 26.6 pixels: 64 makes the bitmap one pixel wider and one pixel
        // taller, 128 two.
        EXPECT_EQ(FT_Bitmap_Embolden(GetFreeTypeLibrary(), &bitmap, embolden, embolden), 0);
    }
    CopyCoverage(bitmap, &result);
    FT_Bitmap_Done(GetFreeTypeLibrary(), &bitmap);
    result.left = face->glyph->bitmap_left;
    result.top = face->glyph->bitmap_top;
    result.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
    return result;
}

// Drops the padding between pitch and width so that the result can be compared with
// ReferenceGlyph::pixels. A glyph without pixels gives zeroes for its extents, or an empty vector
// when those are zero too.
std::vector<uint8_t> CopyPixels(const GlyphBitmap& glyph)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(glyph.width) * glyph.rows, 0);
    for (int y = 0; y < glyph.rows && glyph.pixels != nullptr; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * glyph.width, glyph.pixels + static_cast<size_t>(y) * glyph.pitch,
                    static_cast<size_t>(glyph.width));
    return pixels;
}

// Opens the regular DejaVu Sans face afresh for each test. The file's bytes are a member because
// FreeType does not copy the buffer of a memory face; they must outlive m_Face, which TearDown
// closes before the members are destroyed.
class FreeTypeFaces : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bytes = ReadTestFile(kDejaVuSansPath);
        // A fatal failure in SetUp keeps the test body from running, so a missing font shows up as
        // this message and not as a crash later on.
        ASSERT_FALSE(m_Bytes.empty()) << "the tests read " << kDejaVuSansPath << " (fonts-dejavu-core)";
        m_Face = OpenMemoryFace(reinterpret_cast<const uint8_t*>(m_Bytes.data()), m_Bytes.size(), 0);
        ASSERT_NE(m_Face, nullptr);
    }
    void TearDown() override { CloseFontFace(m_Face); }

    std::vector<char> m_Bytes;
    FT_FaceRec_* m_Face = nullptr;
};

// One call of RasterizeFaceGlyph and what it must amount to in FreeType terms. The fields up to
// style are the input; those from loadFlags on steer RenderReference and the expected top edge.
struct RasterCase
{
    const char* name;
    uint32_t code;
    int size;
    float scale;
    int mode;
    int style;
    FT_Int32 loadFlags; // what the mode must select
    bool shear;
    FT_Pos embolden; // 26.6
    // How far emboldening lifts the top edge. It equals embolden / 64 in the table and is kept
    // apart because the reference's top does not include it.
    float boldRaise; // pixels
};

// The bold rows pin the strength at three sizes: 128 at size 110, 64 at size 55, and still 64 at
// size 20, so small text is thickened by a whole pixel as well. Mode 3 expects the same flags as
// mode 0.
const RasterCase kRasterCases[] = {
    {"A at 16, no hinting", 'A', 16, 1.0f, 0, 0, FT_LOAD_NO_HINTING, false, 0, 0.0f},
    {"g at 16, hinted", 'g', 16, 1.0f, 1, 0, FT_LOAD_DEFAULT, false, 0, 0.0f},
    {"W at 24, mode 3", 'W', 24, 1.0f, 3, 0, FT_LOAD_NO_HINTING, false, 0, 0.0f},
    {"A at 16 scale 2 rasterises at 32", 'A', 16, 2.0f, 0, 0, FT_LOAD_NO_HINTING, false, 0, 0.0f},
    {"Q monochrome", 'Q', 30, 1.0f, 2, 0, FT_LOAD_TARGET_MONO, false, 0, 0.0f},
    {"e with synthetic italic", 'e', 20, 1.0f, 0, kFontStyleItalic, FT_LOAD_NO_HINTING, true, 0, 0.0f},
    {"H bold at 55: one pixel", 'H', 55, 1.0f, 0, kFontStyleBold, FT_LOAD_NO_HINTING, false, 64, 1.0f},
    {"H bold at 110: two pixels", 'H', 110, 1.0f, 0, kFontStyleBold, FT_LOAD_NO_HINTING, false, 128, 2.0f},
    {"H bold at 20: at least one pixel", 'H', 20, 1.0f, 0, kFontStyleBold, FT_LOAD_NO_HINTING, false, 64, 1.0f},
};
} // namespace

TEST_F(FreeTypeFaces, RasterisedGlyphsMatchFreeTypesOwnRendering)
{
    for (const RasterCase& c : kRasterCases)
    {
        SCOPED_TRACE(c.name);
        GlyphBitmap glyph;
        ASSERT_TRUE(RasterizeFaceGlyph(m_Face, c.code, c.size, c.style, c.scale, c.mode, &glyph));
        // Taken before RenderReference loads the same glyph into the face's slot, so the
        // comparison does not depend on how long glyph.pixels stays valid.
        const std::vector<uint8_t> pixels = CopyPixels(glyph);
        // The reference is drawn at the scaled size: 16 at scale 2 is rendered at 32 pixels. The
        // checks below divide by the scale again, because vert and advance are in unscaled units.
        const ReferenceGlyph reference =
            RenderReference(m_Face, c.code, static_cast<float>(c.size) * c.scale, c.loadFlags, c.shear, c.embolden);
        // The extents are fatal checks: with different dimensions a comparison of the packed
        // pixels would say nothing useful.
        ASSERT_EQ(glyph.width, reference.width);
        ASSERT_EQ(glyph.rows, reference.rows);
        EXPECT_EQ(pixels, reference.pixels);
        EXPECT_FLOAT_EQ(glyph.vert.x, static_cast<float>(reference.left) / c.scale);
        // For 'H' at 55 bold, the top must lie one pixel above the one FreeType reports for the
        // plain glyph.
        EXPECT_FLOAT_EQ(glyph.vert.y, (static_cast<float>(reference.top) + c.boldRaise) / c.scale);
        EXPECT_FLOAT_EQ(glyph.vert.width, static_cast<float>(reference.width) / c.scale);
        // The height is negative because y points up and vert.y is the top edge; the quad extends
        // downwards from there.
        EXPECT_FLOAT_EQ(glyph.vert.height, -static_cast<float>(reference.rows) / c.scale);
        // The reference advance comes from the glyph before emboldening, so bold text must keep
        // the plain spacing.
        EXPECT_FLOAT_EQ(glyph.advance, reference.advance / c.scale);
        EXPECT_NE(glyph.pixels, nullptr);
    }
}

TEST_F(FreeTypeFaces, MonochromeGlyphsBecomeFullOrEmptyCoverage)
{
    GlyphBitmap glyph;
    ASSERT_TRUE(RasterizeFaceGlyph(m_Face, 'R', 24, 0, 1.0f, 2, &glyph));
    int full = 0;
    for (uint8_t value : CopyPixels(glyph))
    {
        EXPECT_TRUE(value == 0 || value == 255) << int(value);
        full += value == 255 ? 1 : 0;
    }
    // Without this count an entirely empty bitmap would pass the loop above.
    EXPECT_GT(full, 0);
}

// A face that is already bold or oblique must not be thickened or slanted a second time. Asking
// for the style it has must give the same pixels and quad as asking for no style.
TEST_F(FreeTypeFaces, StyledFacesGetNoSyntheticStyle)
{
    const struct
    {
        const char* path;
        int style;
    } cases[] = {{kDejaVuSansBoldPath, kFontStyleBold}, {kDejaVuSansObliquePath, kFontStyleItalic}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::vector<char> bytes = ReadTestFile(c.path);
        ASSERT_FALSE(bytes.empty());
        FT_FaceRec_* face = OpenMemoryFace(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
        ASSERT_NE(face, nullptr);
        // Confirms the premise first: the face itself reports the style that is requested below.
        EXPECT_EQ(GetFaceStyle(face), c.style);
        GlyphBitmap styled;
        ASSERT_TRUE(RasterizeFaceGlyph(face, 'k', 40, c.style, 1.0f, 0, &styled));
        const std::vector<uint8_t> styledPixels = CopyPixels(styled);
        const Rectf styledVert = styled.vert;
        GlyphBitmap plain;
        ASSERT_TRUE(RasterizeFaceGlyph(face, 'k', 40, 0, 1.0f, 0, &plain));
        EXPECT_EQ(styledPixels, CopyPixels(plain));
        EXPECT_EQ(styledVert, plain.vert);
        // Closed inside the loop, while the bytes it was opened from are still in scope.
        CloseFontFace(face);
    }
}

TEST_F(FreeTypeFaces, MissingGlyphsAndBadSizesGiveAnEmptyResult)
{
    const struct
    {
        const char* name;
        uint32_t code;
        int size;
        float scale;
    } cases[] = {{"unmapped code", 0x10FFFD, 16, 1.0f},
                 {"size 0", 'A', 0, 1.0f},
                 {"scale 0", 'A', 16, 0.0f},
                 {"negative scale", 'A', 16, -1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GlyphBitmap glyph;
        // A stale value, so that the check for 0 below proves that a failed call clears the result
        // and does not merely leave it untouched.
        glyph.width = 7;
        EXPECT_FALSE(RasterizeFaceGlyph(m_Face, c.code, c.size, 0, c.scale, 0, &glyph));
        EXPECT_EQ(glyph.pixels, nullptr);
        EXPECT_EQ(glyph.width, 0);
        EXPECT_EQ(glyph.rows, 0);
        EXPECT_EQ(glyph.advance, 0.0f);
    }
}

// Blank glyphs count as success, unlike the missing ones above: the caller gets true and an
// advance to move by, with null pixels telling it that there is nothing to draw.
TEST_F(FreeTypeFaces, SpaceHasAnAdvanceButNoPixels)
{
    GlyphBitmap glyph;
    ASSERT_TRUE(RasterizeFaceGlyph(m_Face, ' ', 16, 0, 1.0f, 0, &glyph));
    EXPECT_EQ(glyph.pixels, nullptr);
    EXPECT_GT(glyph.advance, 0.0f);
}

TEST_F(FreeTypeFaces, MetricsFollowTheFacesDesignUnits)
{
    float ascent = 0.0f;
    float lineSpacing = 0.0f;
    ASSERT_TRUE(GetFaceMetrics(m_Face, 32, &ascent, &lineSpacing));
    // Metrics scale straight from design units without rounding to whole pixels: in a face with
    // 2048 units per em, an ascender of 1024 would give 16 at size 32.
    EXPECT_FLOAT_EQ(ascent, static_cast<float>(m_Face->ascender) * 32.0f / static_cast<float>(m_Face->units_per_EM));
    EXPECT_FLOAT_EQ(lineSpacing, static_cast<float>(m_Face->height) * 32.0f / static_cast<float>(m_Face->units_per_EM));
    EXPECT_STREQ(GetFaceFamilyName(m_Face), "DejaVu Sans");
    EXPECT_TRUE(FaceHasGlyph(m_Face, 'A'));
    EXPECT_FALSE(FaceHasGlyph(m_Face, 0x10FFFD));
}

TEST(FreeTypeFacesLoading, DamagedFontDataOpensNoFace)
{
    std::vector<uint8_t> bytes = {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x80, 'g', 'l', 'y', 'f'};
    bytes.resize(200, 0xEE);
    EXPECT_EQ(OpenMemoryFace(bytes.data(), bytes.size(), 0), nullptr);
    // The pointer is valid here and only the length is 0, so the length alone must lead to the
    // refusal.
    EXPECT_EQ(OpenMemoryFace(bytes.data(), 0, 0), nullptr);
    EXPECT_EQ(OpenFileFace("/nonexistent/korva.ttf", 0), nullptr);
}

TEST(FreeTypeFacesLoading, RenderingModesSelectTheirLoadFlags)
{
    EXPECT_EQ(FontRenderingModeLoadFlags(0), FT_LOAD_NO_HINTING);
    EXPECT_EQ(FontRenderingModeLoadFlags(1), FT_LOAD_DEFAULT);
    EXPECT_EQ(FontRenderingModeLoadFlags(2), FT_LOAD_TARGET_MONO);
    EXPECT_EQ(FontRenderingModeLoadFlags(3), FT_LOAD_NO_HINTING);
    // Created after the known modes were queried, so the message found below can only come from
    // mode 7, which falls back to the flags of mode 0.
    LogCapture log;
    EXPECT_EQ(FontRenderingModeLoadFlags(7), FT_LOAD_NO_HINTING);
    EXPECT_TRUE(log.Contains("Unknown font rendering mode."));
}

namespace
{
// The tiny TrueType font the font fuzzer starts from (one glyph, 'A', four points, 1000 units per em), and the
// position of its third point's x step in the glyph data.
constexpr const char* kTinyFontHex =
    "000100000009008000030010636d6170000000000000009c0000002c676c796600000000000000c8000000246865616400000000000000ec"
    "0000003668686561000000000000012400000024686d74780000000000000148000000086c6f63610000000000000150000000086d617870"
    "0000000000000158000000206e616d65000000000000017800000028706f737400000000000001a00000002000000001000300010000000c"
    "00040020000000040004000100000041ffff00000041ffffffc000010000000000010064000001f402bc0003000001010101006400000190"
    "0000000002bc0000fd4400000001000000010000000000005f0f3cf5000b03e80000000000000000000000000000000000000000025802bc"
    "000000080002000000000000000100000320ff380000025800000000025800010000000000000000000000000000000201f4000002580064"
    "0000000000120000000100000002000400010000000000020000000000000000000000000000000000000001001200030001040900010014"
    "0000004b006f0072007600610020005300650065006400000003000000000000ff9c00320000000000000000000000000000000000000000";
// An offset into the decoded bytes, not into the hex text. The step is a big-endian 16-bit value,
// so it also takes up the byte after this one.
constexpr size_t kTinyFontThirdXStep = 222;

// Turns two hex digits at a time into one byte, so "7f" becomes 0x7F. A fresh vector is returned,
// which the test may patch.
std::vector<uint8_t> TinyFont()
{
    std::vector<uint8_t> bytes;
    const std::string hex(kTinyFontHex);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
} // namespace

TEST(FreeTypeFacesLoading, AGlyphSpanningFarMoreThanItsSizeIsRefusedBeforeItIsDrawn)
{
    // A damaged point 32767 units out: at 64 pixels the glyph would be over 2000 pixels wide. Rasterising such
    // glyphs at large sizes, emboldened, took seconds per glyph; it is refused before any pixel is made.
    std::vector<uint8_t> font = TinyFont();
    FT_FaceRec_* intact = OpenMemoryFace(font.data(), font.size(), 0);
    ASSERT_NE(intact, nullptr);
    GlyphBitmap glyph;
    // The undamaged font must draw first; otherwise the refusals below could have some cause other
    // than the patched point.
    EXPECT_TRUE(RasterizeFaceGlyph(intact, 'A', 64, kFontStyleBold, 1.0f, 0, &glyph));
    EXPECT_GT(glyph.width, 20);
    // Closed before the bytes are changed, since FreeType reads a memory face from the caller's
    // buffer.
    CloseFontFace(intact);

    font[kTinyFontThirdXStep] = 0x7F;
    font[kTinyFontThirdXStep + 1] = 0xFF;
    FT_FaceRec_* damaged = OpenMemoryFace(font.data(), font.size(), 0);
    // Opening still succeeds because the damage lies in one glyph's outline; it has to be caught
    // when that glyph is rasterised.
    ASSERT_NE(damaged, nullptr);
    // At 1000 units per em the step of 32767 spans about 524 pixels at size 16, 2097 at 64 and
    // 65534 at 2000. The refusal at 16 shows that the span is judged against the size as well.
    for (const int size : {16, 64, 2000})
    {
        SCOPED_TRACE(size);
        LogCapture log;
        // On the first pass glyph still holds the result of the intact font, so null pixels
        // afterwards show that a refusal resets it.
        EXPECT_FALSE(RasterizeFaceGlyph(damaged, 'A', size, kFontStyleBold | kFontStyleItalic, 1.0f, 0, &glyph));
        EXPECT_EQ(glyph.pixels, nullptr);
        EXPECT_TRUE(log.Contains("The glyph of character 65 spans")) << log.Text();
        EXPECT_TRUE(log.Contains("the font data is damaged; it is not drawn"));
    }
    CloseFontFace(damaged);
}

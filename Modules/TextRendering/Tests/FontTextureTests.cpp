// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dynamic font texture: first rebuild, growth, transposed wide glyphs, padding and the packer's placement,
// cells, the size limit (and no packing past it until a rebuild succeeds), the rebuild notification, the device's
// re-creation callback, real DejaVu glyphs, and damaged requests. Glyph pixels go through the CPU image here so
// the tests can read them back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Modules/TextRendering/Public/FreeTypeFaces.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Testing/LogCapture.h"

using namespace TextRendering;

namespace
{
// Synthetic glyphs: code -> (width, rows); pixel (x, y) holds (x + 3y + 1) & 0xFF. Unlisted codes have no pixels.
std::map<int, std::pair<int, int>> s_SyntheticSizes;
std::vector<uint8_t> s_SyntheticPixels;
int s_SyntheticCalls = 0;

uint8_t SyntheticPixel(int x, int y)
{
    return static_cast<uint8_t>((x + 3 * y + 1) & 0xFF);
}

bool SyntheticGlyph(Font&, int code, int, int, float, GlyphBitmap* out)
{
    ++s_SyntheticCalls;
    *out = GlyphBitmap();
    const auto found = s_SyntheticSizes.find(code);
    if (found == s_SyntheticSizes.end())
        return false;
    const auto [width, rows] = found->second;
    s_SyntheticPixels.assign(static_cast<size_t>(width) * rows, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            s_SyntheticPixels[static_cast<size_t>(y) * width + x] = SyntheticPixel(x, y);
    out->pixels = s_SyntheticPixels.data();
    out->width = width;
    out->rows = rows;
    out->pitch = width;
    out->vert = Rectf(0, static_cast<float>(rows), static_cast<float>(width), -static_cast<float>(rows));
    out->advance = static_cast<float>(width) + 1.0f;
    return true;
}

// A device that keeps the sub-image uploads it receives.
struct FontUpload
{
    int x, y, width, height, format;
    std::vector<uint8_t> bytes;
};
class FontUploadDevice : public GfxDeviceNull
{
public:
    using GfxDeviceNull::GfxDeviceNull;
    void UploadTextureSubData2D(TextureID, const uint8_t* data, int dataSize, int, int x, int y, int width, int height,
                                GraphicsFormat format, int) override
    {
        uploads.push_back({x, y, width, height, static_cast<int>(format), std::vector<uint8_t>(data, data + dataSize)});
    }
    std::vector<FontUpload> uploads;
};

int s_RebuiltNotifications = 0;
void CountRebuilt(Font&)
{
    ++s_RebuiltNotifications;
}

class FontTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps().maxTextureSize = 8192;
        GetGraphicsCaps().usesCpuFontTexture = 1;
        s_SyntheticSizes.clear();
        s_SyntheticCalls = 0;
        s_RebuiltNotifications = 0;
        SetFontTextureRebuiltHook(&CountRebuilt);
    }
    void TearDown() override
    {
        SetFontGlyphSource(nullptr);
        SetFontTextureRebuiltHook(nullptr);
        ClearTextMeshCache();
        for (Font* font : m_Fonts)
            DestroyTestFont(font);
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
        ResetGraphicsCaps();
    }

    // A dynamic DejaVu font of `size` with its own Texture2D.
    Font* MakeFont(int size = 16)
    {
        Font* font = NewDynamicTestFont(kDejaVuSansPath, size);
        EXPECT_NE(font, nullptr);
        if (font == nullptr)
            return nullptr;
        m_Fonts.push_back(font);
        Texture2D* texture = CreateTexture2D(kMemBaseObject, 0);
        m_Textures.push_back(texture);
        font->SetTexture(texture);
        return font;
    }
    Font* MakeSyntheticFont(int size = 16)
    {
        SetFontGlyphSource(&SyntheticGlyph);
        return MakeFont(size);
    }

    static bool Cache(Font& font, const std::u16string& text, int size = 0, float scale = 1.0f)
    {
        return font.CacheCharacters(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), size, 0,
                                    nullptr, scale);
    }
    // The texel the texture holds at (x, y) of its CPU image.
    static uint8_t Texel(Font& font, int x, int y)
    {
        ImageReference image;
        EXPECT_TRUE(font.GetTexture2D()->GetImageReference(&image, 0, 0));
        return image.GetRowPtr(y)[x];
    }
    // The glyph's pixel rectangle in the texture (x, y, width, height), from its uv.
    static void PixelRect(Font& font, int code, int size, int* x, int* y, int* w, int* h)
    {
        const GlyphRects rects = font.FindGlyph(code, size, 0, nullptr, 1.0f);
        const float tw = static_cast<float>(font.GetTextureWidth());
        const float th = static_cast<float>(font.GetTextureHeight());
        *x = static_cast<int>(std::lround(rects.uv.x * tw));
        *w = static_cast<int>(std::lround(rects.uv.width * tw));
        *h = static_cast<int>(std::lround(-rects.uv.height * th));
        *y = static_cast<int>(std::lround(rects.uv.y * th)) - *h;
    }

    // A packed glyph's uv (negative height) lies inside 0..1 on both axes.
    static void ExpectInsideTheTexture(const Rectf& uv)
    {
        EXPECT_GE(uv.x, 0.0f);
        EXPECT_LE(uv.x + uv.width, 1.0f);
        EXPECT_LE(uv.y, 1.0f);
        EXPECT_GE(uv.y + uv.height, 0.0f);
    }

    std::vector<Font*> m_Fonts;
    std::vector<Texture2D*> m_Textures;
};
} // namespace

TEST_F(FontTextureTest, FirstRebuildMakesA256TextureWithCellsOfEightTimesTheFontSize)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->RebuildTexture());
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    EXPECT_EQ(font->GetTextureHeight(), 256u);
    EXPECT_EQ(font->GetCellSize(), 128u);
    Texture2D* texture = font->GetTexture2D();
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetDataHeight(), 256);
    EXPECT_EQ(texture->GetTextureFormat(), static_cast<TextureFormat>(kTexFormatAlpha8));
    EXPECT_TRUE(texture->IsReadable());
}

TEST_F(FontTextureTest, GrowthAlternatesBetweenHeightAndWidth)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    const std::pair<unsigned, unsigned> expected[] = {{256, 512}, {512, 512}, {512, 1024}};
    for (const auto& [width, height] : expected)
    {
        font->GrowTexture(1);
        EXPECT_EQ(font->GetTextureWidth(), width);
        EXPECT_EQ(font->GetTextureHeight(), height);
    }
}

TEST_F(FontTextureTest, WideGlyphIsStoredTransposedAndFlipped)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    s_SyntheticSizes['A'] = {20, 10};
    ASSERT_TRUE(Cache(*font, u"A"));
    const GlyphRects rects = font->FindGlyph('A', 0, 0, nullptr, 1.0f);
    EXPECT_TRUE(rects.flipped);
    int x = 0, y = 0, w = 0, h = 0;
    PixelRect(*font, 'A', 16, &x, &y, &w, &h);
    EXPECT_EQ(w, 10 + 2); // padding 1 on each side
    EXPECT_EQ(h, 20 + 2);
    // Bitmap pixel (bx, by) lands at (rows - 1 - by, width - 1 - bx) of the stored image.
    for (const auto& [bx, by] : {std::pair{0, 0}, std::pair{19, 0}, std::pair{5, 9}, std::pair{19, 9}})
        EXPECT_EQ(Texel(*font, x + 1 + (10 - 1 - by), y + 1 + (20 - 1 - bx)), SyntheticPixel(bx, by)) << bx << "," << by;
    // The vertex rectangle grows by the padding.
    EXPECT_EQ(rects.vert, Rectf(-1, 11, 22, -12));
}

TEST_F(FontTextureTest, PaddedGlyphsArePlacedSideBySideFromTheCellCorner)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    s_SyntheticSizes['A'] = {10, 12};
    s_SyntheticSizes['B'] = {10, 12};
    ASSERT_TRUE(Cache(*font, u"AB"));
    int x = 0, y = 0, w = 0, h = 0;
    PixelRect(*font, 'A', 16, &x, &y, &w, &h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 12, 14}));
    PixelRect(*font, 'B', 16, &x, &y, &w, &h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({12, 0, 12, 14}));
    EXPECT_FALSE(font->FindGlyph('B', 16, 0, nullptr, 1.0f).flipped);
    // The pixels sit inside the padding; the padding stays clear.
    EXPECT_EQ(Texel(*font, 13, 1), SyntheticPixel(0, 0));
    EXPECT_EQ(Texel(*font, 12, 0), 0);
}

TEST_F(FontTextureTest, AFullCellOpensTheNextOneRowByRow)
{
    // Font size 2: cells of 16 pixels hold one 12 × 14 rectangle each; 16 cells per row of a 256 texture.
    Font* font = MakeSyntheticFont(2);
    ASSERT_NE(font, nullptr);
    std::u16string text;
    for (int i = 0; i < 17; ++i)
    {
        s_SyntheticSizes['A' + i] = {10, 12};
        text.push_back(static_cast<char16_t>('A' + i));
    }
    ASSERT_TRUE(Cache(*font, text));
    EXPECT_EQ(font->GetCellSize(), 16u);
    EXPECT_EQ(font->GetCellIndex(), 16u);
    int x = 0, y = 0, w = 0, h = 0;
    PixelRect(*font, 'B', 2, &x, &y, &w, &h);
    EXPECT_EQ(std::pair(x, y), std::pair(16, 0));
    PixelRect(*font, 'A' + 16, 2, &x, &y, &w, &h);
    EXPECT_EQ(std::pair(x, y), std::pair(0, 16));
}

TEST_F(FontTextureTest, CodesBelowSpaceAreNeverPacked)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    s_SyntheticSizes['A'] = {4, 4};
    ASSERT_TRUE(Cache(*font, u"\u0001\t\nA"));
    EXPECT_EQ(s_SyntheticCalls, 1);
    EXPECT_EQ(font->GetGlyphLookup().size(), 1u);
}

TEST_F(FontTextureTest, AFullTextureGrowsRebuildsEmptiesTheCacheAndNotifiesOnce)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    for (int i = 0; i < 6; ++i)
        s_SyntheticSizes['A' + i] = {100, 100};
    ASSERT_TRUE(Cache(*font, u"ABCD"));   // one glyph per 128 cell: the 256 texture is full
    EXPECT_EQ(s_RebuiltNotifications, 1); // the first rebuild, made by this call
    s_RebuiltNotifications = 0;

    ScopedTestFont staticFont(NewStaticTestFont());
    TextRenderingModule module;
    const uint16_t hello[] = {'H', 'i'};
    ASSERT_NE(
        module.GetTextMesh(hello, 2, staticFont.get(), 0, 3, false, true, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1, 5),
        nullptr);
    ASSERT_EQ(GetTextMeshCacheSize(), 1u);

    ASSERT_TRUE(Cache(*font, u"EF"));
    EXPECT_EQ(font->GetTextureWidth(), 256u);
    EXPECT_EQ(font->GetTextureHeight(), 512u);
    EXPECT_EQ(font->GetTexture2D()->GetDataHeight(), 512);
    EXPECT_EQ(s_RebuiltNotifications, 1);
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    // The glyphs of this frame were packed again with the new ones.
    EXPECT_EQ(font->GetGlyphLookup().size(), 6u);
}

TEST_F(FontTextureTest, BeyondTheMaximumSizeTheRequestFailsWithTheMessage)
{
    GetGraphicsCaps().maxTextureSize = 64;
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    s_SyntheticSizes['A'] = {10, 12};
    s_SyntheticSizes['B'] = {10, 12};
    {
        LogCapture log;
        EXPECT_FALSE(Cache(*font, u"A"));
        const std::string message = "Failed to update dynamic font (" + std::string(font->GetName()) +
                                    ") texture; all the needed characters do not fit onto a single texture (max size 64). "
                                    "Try using less text or a smaller font size.";
        EXPECT_TRUE(log.Contains(message.c_str())) << log.Text();
    }
    EXPECT_EQ(font->GetTextureWidth(), 64u);
    EXPECT_EQ(font->GetTextureHeight(), 64u);
    EXPECT_TRUE(font->GetGlyphLookup().empty());

    // The next request rebuilds at the maximum first; then every glyph lies inside the real texture.
    ASSERT_TRUE(Cache(*font, u"AB"));
    Texture2D* texture = font->GetTexture2D();
    EXPECT_EQ(texture->GetDataWidth(), 64);
    EXPECT_EQ(texture->GetDataHeight(), 64);
    for (const CharacterInfo& glyph : font->GetGlyphLookup())
        ExpectInsideTheTexture(glyph.uv);
}

TEST_F(FontTextureTest, AfterAFailedRebuildNoGlyphIsPlacedAgainstTheClampedSize)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    s_SyntheticSizes['A'] = {10, 12};
    s_SyntheticSizes['B'] = {10, 12};
    ASSERT_TRUE(Cache(*font, u"A"));
    GetGraphicsCaps().maxTextureSize = 64;
    font->GrowTexture(1);
    {
        LogCapture log;
        EXPECT_FALSE(font->RebuildTexture());
        EXPECT_TRUE(log.Contains("(max size 64)")) << log.Text();
    }
    EXPECT_EQ(font->GetTextureWidth(), 64u);
    // The texture object kept its 256 size while the fields say 64: packing now would put glyphs where the
    // texture does not have them.
    EXPECT_EQ(font->GetTexture2D()->GetDataWidth(), 256);
    EXPECT_FALSE(font->PackGlyph('B', 16, 0, 1.0f));

    // A rebuild at the maximum makes the fields and the texture agree again; packing resumes.
    ASSERT_TRUE(font->RebuildTexture());
    EXPECT_EQ(font->GetTexture2D()->GetDataWidth(), 64);
    EXPECT_TRUE(font->PackGlyph('B', 16, 0, 1.0f));
}

TEST_F(FontTextureTest, AFontWithoutATexture2DRefusesTheRequest)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    font->SetTexture(nullptr);
    s_SyntheticSizes['A'] = {4, 4};
    EXPECT_FALSE(Cache(*font, u"A"));
    EXPECT_FALSE(font->RebuildTexture());
    EXPECT_TRUE(font->GetGlyphLookup().empty());
}

TEST_F(FontTextureTest, TheDeviceRecreationCallbackRebuildsEveryFontAndEmptiesTheCache)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    s_SyntheticSizes['A'] = {4, 4};
    ASSERT_TRUE(Cache(*font, u"A"));
    font->GrowTexture(1);
    StartTextRenderingModule();
    ScopedTestFont staticFont(NewStaticTestFont());
    const uint16_t hello[] = {'H', 'i'};
    GetTextRenderingModule()->GetTextMesh(hello, 2, staticFont.get(), 0, 3, false, true, ColorRGBA32(255, 255, 255, 255), 0, 0, 4,
                                          1, 1, 5);
    ASSERT_EQ(GetTextMeshCacheSize(), 1u);
    GetGfxDeviceRecreateCallbacks().Invoke();
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    EXPECT_TRUE(font->GetGlyphLookup().empty());
    EXPECT_EQ(font->GetTexture2D()->GetDataHeight(), 512);
    CleanupTextRenderingModule();
    EXPECT_EQ(GetGfxDeviceRecreateCallbacks().GetNumRegistered(), 0u);
}

TEST_F(FontTextureTest, DejaVuGlyphsArePackedOnceWithCoverageInsideTheTexture)
{
    Font* font = MakeFont(16);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(Cache(*font, u"Hello"));
    EXPECT_EQ(font->GetGlyphLookup().size(), 4u); // H, e, l, o
    ASSERT_TRUE(Cache(*font, u"Hello"));
    EXPECT_EQ(font->GetGlyphLookup().size(), 4u);
    for (char16_t code : std::u16string(u"Helo"))
    {
        const GlyphRects rects = font->FindGlyph(code, 0, 0, nullptr, 1.0f);
        EXPECT_GT(rects.vert.width, 0.0f) << static_cast<char>(code);
        ExpectInsideTheTexture(rects.uv);
        EXPECT_GT(font->GlyphAdvance(code, 0, 0, nullptr, 1.0f), 0.0f);
    }

    ASSERT_TRUE(Cache(*font, u"H", 32));
    int x = 0, y = 0, w = 0, h = 0;
    PixelRect(*font, 'H', 32, &x, &y, &w, &h);
    int fullTexels = 0;
    for (int ty = y; ty < y + h; ++ty)
        for (int tx = x; tx < x + w; ++tx)
            fullTexels += Texel(*font, tx, ty) == 255 ? 1 : 0;
    EXPECT_GT(fullTexels, 0);
}

TEST_F(FontTextureTest, DamagedRequestsNeverCrash)
{
    Font* font = MakeFont(16);
    ASSERT_NE(font, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(Cache(*font, u""));
    EXPECT_TRUE(font->CacheCharacters(nullptr, 5, 0, 0, nullptr, 1.0f));
    EXPECT_TRUE(Cache(*font, u"Ab", 100000)); // capped at 500 pixels
    EXPECT_TRUE(font->FindGlyph('A', 500, 0, nullptr, 1.0f).vert.width > 0.0f);
    Cache(*font, u"Ab", -40);
    Cache(*font, u"Ab", 0, nan);
    Cache(*font, u"Ab", 0, inf);
    Cache(*font, u"Ab", 0, 0.0f);
    const uint16_t odd[] = {0xFFFF, 0xD800, 0xDFFF};
    font->CacheCharacters(odd, 3, 0, 0, nullptr, 1.0f);
    // The texture still answers ordinary requests afterwards.
    EXPECT_TRUE(Cache(*font, u"Hello"));
    EXPECT_GT(font->FindGlyph('H', 0, 0, nullptr, 1.0f).vert.width, 0.0f);
}

TEST_F(FontTextureTest, OnADeviceGlyphsGoUpAsOneByteSubImagesInsideTheirPadding)
{
    GetGraphicsCaps().usesCpuFontTexture = 0;
    FontUploadDevice device(kGfxRendererOpenGLES3x);
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    s_SyntheticSizes['A'] = {10, 12};
    s_SyntheticSizes['B'] = {10, 12};
    const bool cached = Cache(*font, u"AB");
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    ASSERT_TRUE(cached);
    EXPECT_FALSE(font->GetTexture2D()->IsReadable()); // the device keeps the pixels
    ASSERT_EQ(device.uploads.size(), 3u);
    // The rebuild clears the whole texture, then each glyph goes up at its place inside the padding.
    const FontUpload& clear = device.uploads[0];
    EXPECT_EQ(std::vector<int>({clear.x, clear.y, clear.width, clear.height, clear.format}),
              std::vector<int>({0, 0, 256, 256, 54}));
    EXPECT_EQ(clear.bytes, std::vector<uint8_t>(256 * 256, 0));
    const FontUpload& a = device.uploads[1];
    EXPECT_EQ(std::vector<int>({a.x, a.y, a.width, a.height, a.format}), std::vector<int>({1, 1, 10, 12, 54}));
    ASSERT_EQ(a.bytes.size(), 120u);
    EXPECT_EQ(a.bytes[3 * 10 + 4], SyntheticPixel(4, 3));
    const FontUpload& b = device.uploads[2];
    EXPECT_EQ(std::pair(b.x, b.y), std::pair(13, 1));
}

TEST_F(FontTextureTest, ACallThatRebuildsTwiceEmptiesTheCacheAndNotifiesOnce)
{
    Font* font = MakeSyntheticFont(16);
    ASSERT_NE(font, nullptr);
    for (int i = 0; i < 10; ++i)
        s_SyntheticSizes['A' + i] = {100, 100};
    ASSERT_TRUE(Cache(*font, u"ABCD")); // the four 128-pixel cells of the 256 texture are full
    s_RebuiltNotifications = 0;
    ScopedTestFont staticFont(NewStaticTestFont());
    TextRenderingModule module;
    const uint16_t hello[] = {'H', 'i'};
    ASSERT_NE(
        module.GetTextMesh(hello, 2, staticFont.get(), 0, 3, false, true, ColorRGBA32(255, 255, 255, 255), 0, 0, 4, 1, 1, 5),
        nullptr);

    // Six small-size glyphs with big bitmaps: the area estimate (from sizes) grows the texture to 256 x 512 only,
    // whose eight cells cannot take them with this frame's four; the second failure grows it again.
    ASSERT_TRUE(Cache(*font, u"EFGHIJ", 8));
    EXPECT_EQ(font->GetTextureWidth(), 512u);
    EXPECT_EQ(font->GetTextureHeight(), 512u);
    EXPECT_EQ(font->GetGlyphLookup().size(), 10u);
    EXPECT_EQ(s_RebuiltNotifications, 1);
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
}

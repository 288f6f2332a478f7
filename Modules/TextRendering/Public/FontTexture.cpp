// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The glyph texture of a dynamic font: glyphs are rasterised on demand and packed into square cells of the font's
// one-byte-per-pixel Texture2D; a full texture grows and is rebuilt with only the glyphs still in use. Pixels go
// to the device as sub-image uploads, or through the texture's CPU image where the device asks for that.
#include <algorithm>
#include <cmath>
#include <set>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/TextGenerator/RichTextTags.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

using TextRendering::Font;

namespace
{
// The largest font texture side whatever the device allows.
constexpr unsigned kFontTextureMaxSize = 4096;
// The device format of the one-byte coverage the sub-image uploads carry.
constexpr GraphicsFormat kFontTextureUploadFormat = 54;

// When set, PackGlyph takes its bitmaps from this function in place of Font::RasterizeGlyph.
FontGlyphSource s_FontTextureGlyphSource = nullptr;
FontTextureRebuiltHook s_FontTextureRebuiltHook = nullptr;

// Without a time manager the frame is 0, so all glyphs recorded in that state count as used in the
// same frame.
int FontTextureCurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Gives 1 for 0 and 1, and 128 for 100. It stops at 2^31, so the result fits the unsigned return
// type however large the value is.
unsigned FontTextureNextPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value && result < (1ull << 31))
        result <<= 1;
    return static_cast<unsigned>(result);
}

// floor(pixels × scale + 0.5), 0 for a scale that is not a finite number, at most 2^20.
int FontTextureGlyphPixels(int pixels, float scale)
{
    // Converting NaN or an out-of-range double to int is undefined, so the finiteness check and
    // the clamp both come before the cast.
    const double value = std::floor(static_cast<double>(pixels) * scale + 0.5);
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, 0.0, 1048576.0)) : 0;
}

bool FontTextureUsesCpuImage()
{
    return GetGraphicsCaps().usesCpuFontTexture != 0;
}

// Edges that merely touch do not overlap: a rectangle at x = 0 with width 10 and another starting
// at x = 10 can sit side by side.
bool FontTextureOverlaps(const FontPackRect& a, int x, int y, int w, int h)
{
    return x < a.x + a.width && a.x < x + w && y < a.y + a.height && a.y < y + h;
}

} // namespace

void SetFontGlyphSource(FontGlyphSource source)
{
    s_FontTextureGlyphSource = source;
}

void SetFontTextureRebuiltHook(FontTextureRebuiltHook hook)
{
    s_FontTextureRebuiltHook = hook;
}

Texture2D* Font::GetTexture2D() const
{
    Texture* texture = GetTexture();
    return texture != nullptr && texture->Is<Texture2D>() ? static_cast<Texture2D*>(texture) : nullptr;
}

unsigned Font::GetTextureWidth() const
{
    return m_Impl->m_TextureWidth;
}
unsigned Font::GetTextureHeight() const
{
    return m_Impl->m_TextureHeight;
}
unsigned Font::GetCellSize() const
{
    return m_Impl->m_CellSize;
}
unsigned Font::GetCellIndex() const
{
    return m_Impl->m_CellIndex;
}

namespace
{
// Starts an empty cell with its corner as the sole free position. The search position must be
// taken again here, because clearing the set invalidates the old iterator.
void FontTextureResetPacker(FontImpl& impl)
{
    impl.m_FreePositions.clear();
    impl.m_FreePositions.insert(FontPackPoint{0, 0});
    impl.m_UsedRects.clear();
    impl.m_SearchPosition = impl.m_FreePositions.begin();
}

bool FontTextureFits(const FontImpl& impl, int x, int y, int w, int h)
{
    // The sums are done in 64 bits so that a large rectangle cannot overflow int and appear to
    // fit.
    const int64_t cell = impl.m_CellSize;
    if (x < 0 || y < 0 || static_cast<int64_t>(x) + w > cell || static_cast<int64_t>(y) + h > cell)
        return false;
    for (const FontPackRect& used : impl.m_UsedRects)
    {
        if (FontTextureOverlaps(used, x, y, w, h))
            return false;
    }
    return true;
}

// The first free position from `from` to the end where a w × h rectangle fits.
FontPackPositions::iterator FontTextureSearch(FontImpl& impl, FontPackPositions::iterator from, int w, int h)
{
    // Free positions are only candidates. Rectangles placed later may cover them, so each one is
    // tested against all used rectangles.
    for (auto it = from; it != impl.m_FreePositions.end(); ++it)
    {
        if (FontTextureFits(impl, it->x, it->y, w, h))
            return it;
    }
    return impl.m_FreePositions.end();
}

// Writes a tightly packed w × h coverage image at (x, y) of the texture: straight to the device, or into the CPU
// image (applied later by the caller). Writes outside the texture's real size are refused.
void FontTextureWritePixels(Texture2D& texture, const uint8_t* pixels, int x, int y, int w, int h)
{
    // The check uses the texture's actual size, not the size fields in FontImpl, which can differ
    // from it until a rebuild succeeds.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > texture.GetDataWidth() || y + h > texture.GetDataHeight())
        return;
    if (FontTextureUsesCpuImage())
    {
        ImageReference target;
        if (!texture.GetWritableImage(&target, 0, 0))
            return;
        const ImageReference source(w, h, w, kTexFormatAlpha8, const_cast<uint8_t*>(pixels));
        target.BlitImage(x, y, source);
        return;
    }
    if (IsGfxDevice())
        GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels, w * h, 0, x, y, w, h, kFontTextureUploadFormat, 0);
}
} // namespace

// Places one glyph and records it with AddGlyph. False means there is no usable texture or no room
// left, and CacheCharacters answers that by rebuilding. A glyph that cannot be rasterised still
// returns true, as an entry without pixels.
bool Font::PackGlyph(int code, int size, int style, float scale)
{
    FontImpl& impl = *m_Impl;
    if (!impl.m_TextureReady)
        return false;
    Texture2D* texture = GetTexture2D();
    if (texture == nullptr)
        return false;

    GlyphBitmap bitmap;
    // The default style affects only the rasterised image. The record below keeps the style the
    // caller asked for, so that it matches the caller's key.
    const int rasterStyle = style | static_cast<int>(impl.m_DefaultStyle);
    const bool rasterised = s_FontTextureGlyphSource != nullptr
                                ? s_FontTextureGlyphSource(*this, code, size, rasterStyle, scale, &bitmap)
                                : RasterizeGlyph(code, size, rasterStyle, scale, &bitmap);
    if (!rasterised || bitmap.pixels == nullptr || bitmap.width <= 0 || bitmap.rows <= 0)
    {
        // Recorded without pixels, so the missing glyph is not asked for again until the next rebuild.
        const float advance = rasterised ? bitmap.advance : 0.0f;
        bitmap = GlyphBitmap();
        bitmap.advance = advance;
    }
    // Rounds to the nearest whole number, halves upwards: 6.4 becomes 6 and 6.5 becomes 7.
    if (impl.m_ShouldRoundAdvanceValue)
        bitmap.advance = std::floor(bitmap.advance + 0.5f);

    // Wide glyphs are stored transposed so that cells fill with tall, narrow images.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    int W = 0;
    int H = 0;
    bool flipped = false;
    const uint8_t* pixels = nullptr;
    if (bitmap.pixels != nullptr)
    {
        const int width = bitmap.width;
        const int rows = bitmap.rows;
        stored.resize_uninitialized(static_cast<size_t>(width) * rows);
        if (width > rows)
        {
            for (int y = 0; y < rows; ++y)
            {
                // Source pixel (x, y) goes to column rows - 1 - y of row width - 1 - x. In an
                // image 3 wide and 2 high, pixel (0, 0) lands at index 2 * 2 + 1 = 5, the last
                // one, and pixel (2, 1) at index 0.
                for (int x = 0; x < width; ++x)
                    stored[static_cast<size_t>(width - 1 - x) * rows + (rows - 1 - y)] =
                        bitmap.pixels[static_cast<ptrdiff_t>(y) * bitmap.pitch + x];
            }
            W = rows;
            H = width;
            flipped = true;
        }
        else
        {
            // Rows are copied one at a time because the bitmap's pitch can differ from its width,
            // while the upload expects tightly packed rows.
            for (int y = 0; y < rows; ++y)
                std::copy_n(bitmap.pixels + static_cast<ptrdiff_t>(y) * bitmap.pitch, width,
                            stored.data() + static_cast<size_t>(y) * width);
            W = width;
            H = rows;
        }
        pixels = stored.data();
    }

    const int padding = impl.m_CharacterPadding;
    // Padding is in texture pixels and the quad is in unscaled units, hence the division. With
    // padding 1 and scale 2 the quad grows by 0.5 on each side. The height shrinks by 2p because
    // it runs in the negative direction.
    const float p = static_cast<float>(padding) / scale;
    Rectf vert = bitmap.vert;
    vert = Rectf(vert.x - p, vert.y + p, vert.width + 2.0f * p, vert.height - 2.0f * p);
    // Padding counts on both sides, spacing once, on the right and bottom. A 10 pixel wide image
    // with padding 1 and spacing 0 reserves 12.
    const int w = W + impl.m_CharacterSpacing + 2 * padding;
    const int h = H + impl.m_CharacterSpacing + 2 * padding;

    FontPackPositions::iterator found;
    for (;;)
    {
        // The search resumes where the last one stopped and wraps to the beginning once. If that
        // finds nothing, the cell is given up for the next one, and its remaining gaps stay unused
        // until a rebuild.
        const FontPackPositions::iterator start = impl.m_SearchPosition;
        found = FontTextureSearch(impl, start, w, h);
        if (found == impl.m_FreePositions.end() && start != impl.m_FreePositions.begin())
            found = FontTextureSearch(impl, impl.m_FreePositions.begin(), w, h);
        if (found != impl.m_FreePositions.end())
            break;
        const uint64_t cells =
            static_cast<uint64_t>(impl.m_TextureHeight / impl.m_CellSize) * (impl.m_TextureWidth / impl.m_CellSize);
        // This was the last cell. A 256 x 512 texture with cells of 64 has 4 * 8 = 32 cells, so
        // index 31 is the final one. A glyph larger than a cell also ends here, after passing
        // through the remaining cells.
        if (impl.m_CellIndex + 1ull >= cells)
            return false;
        ++impl.m_CellIndex;
        FontTextureResetPacker(impl);
    }

    int x = found->x;
    int y = found->y;
    // The rectangle slides left and then up as far as it fits, closing gaps that the free
    // positions leave beside smaller neighbours.
    while (FontTextureFits(impl, x - 1, y, w, h))
        --x;
    while (FontTextureFits(impl, x, y - 1, w, h))
        --y;
    impl.m_UsedRects.push_back(FontPackRect{x, y, w, h});
    // The next position must be taken before the erase, which invalidates the found iterator.
    impl.m_SearchPosition = std::next(found);
    impl.m_FreePositions.erase(found);
    // The new candidates are the top right and bottom left corners, left out if they lie on the
    // cell's edge. After a 12 x 14 rectangle at (0, 0) in a cell of 64 they are (12, 0) and (0,
    // 14), tried in that order because 12 is less than 14.
    if (static_cast<int64_t>(x) + w < impl.m_CellSize)
        impl.m_FreePositions.insert(FontPackPoint{x + w, y});
    if (static_cast<int64_t>(y) + h < impl.m_CellSize)
        impl.m_FreePositions.insert(FontPackPoint{x, y + h});

    // Turns the cell index into a row and column. With cells of 64, a width of 256 and index 5, k
    // is 320, so the cell starts at x = 320 % 256 = 64 and y = 64 * (320 / 256) = 64.
    const uint64_t k = static_cast<uint64_t>(impl.m_CellSize) * impl.m_CellIndex;
    const int X = x + static_cast<int>(k % impl.m_TextureWidth);
    const int Y = y + static_cast<int>(impl.m_CellSize * (k / impl.m_TextureWidth));
    if (pixels != nullptr)
        FontTextureWritePixels(*texture, pixels, X + padding, Y + padding, W, H);

    const float textureWidth = static_cast<float>(impl.m_TextureWidth);
    const float textureHeight = static_cast<float>(impl.m_TextureHeight);
    CharacterInfo glyph;
    glyph.index = static_cast<uint32_t>(code - impl.m_AsciiStartOffset);
    // Covers the image and its padding but not the spacing. The height is negative, so v starts at
    // the far edge: a 10 x 14 image at (0, 0) with padding 1 in a 256 x 256 texture gives v = 16 /
    // 256 = 0.0625 and height -0.0625.
    glyph.uv = Rectf(static_cast<float>(X) / textureWidth, static_cast<float>(Y + H + 2 * padding) / textureHeight,
                     static_cast<float>(W + 2 * padding) / textureWidth, -static_cast<float>(H + 2 * padding) / textureHeight);
    glyph.vert = vert;
    glyph.advance = bitmap.advance;
    glyph.size = size != 0 ? size : m_FontSize;
    glyph.style = style;
    glyph.scale = scale;
    glyph.lastUsedFrame = FontTextureCurrentFrame();
    glyph.flipped = flipped;
    AddGlyph(glyph);
    return true;
}

// Changes only the size fields; the texture itself follows in RebuildTexture, which also refuses
// sizes over the limit. The smaller side doubles, height first on a tie: 256 x 256, 256 x 512, 512
// x 512.
void Font::GrowTexture(int glyphPixels)
{
    FontImpl& impl = *m_Impl;
    if (impl.m_TextureWidth < impl.m_TextureHeight)
        impl.m_TextureWidth *= 2;
    else
        impl.m_TextureHeight *= 2;
    // Cells should hold about four of the largest glyphs per side: 50 pixels give 200, rounded up
    // to 256. The cell size does not shrink here unless the texture width caps it.
    const uint64_t wanted = FontTextureNextPowerOfTwo(4ull * static_cast<uint64_t>(std::max(glyphPixels, 0)));
    impl.m_CellSize = static_cast<unsigned>(std::min<uint64_t>(impl.m_TextureWidth, std::max<uint64_t>(impl.m_CellSize, wanted)));
}

// Empties the glyph tables, the texture and the packer together, since the recorded coordinates
// mean nothing once the pixels are gone. Callers must cache the characters they need again. A font
// that is not dynamic has nothing to rebuild and reports success.
bool Font::RebuildTexture()
{
    if (!IsDynamic())
        return true;
    FontImpl& impl = *m_Impl;
    const unsigned deviceMax = static_cast<unsigned>(std::max(GetGraphicsCaps().maxTextureSize, 1));
    const unsigned maxSize = std::min(deviceMax, kFontTextureMaxSize);
    // Tested before the tables are cleared, so a refused size leaves the recorded glyphs in place.
    // The size fields drop to the limit, which is what the next attempt will use.
    if (impl.m_TextureWidth > maxSize || impl.m_TextureHeight > maxSize)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single "
                           "texture (max size %i). Try using less text or a smaller font size.",
                           GetName(), static_cast<int>(maxSize));
        impl.m_TextureWidth = maxSize;
        impl.m_TextureHeight = maxSize;
        impl.m_TextureReady = false;
        return false;
    }

    impl.m_CharacterRects.clear_dealloc();
    impl.m_GlyphLookup.clear_dealloc();

    Texture2D* texture = GetTexture2D();
    if (texture == nullptr)
    {
        impl.m_TextureReady = false;
        return false;
    }
    const bool cpuImage = FontTextureUsesCpuImage();
    texture->SetIsReadable(cpuImage);

    const int width = static_cast<int>(impl.m_TextureWidth);
    const int height = static_cast<int>(impl.m_TextureHeight);
    const GfxDeviceRenderer renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    // On these renderers the texture is created anew on each rebuild. Elsewhere it is kept if it
    // already has the right size and has been uploaded.
    const bool alwaysInitialise = renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLES20 ||
                                  renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    if (alwaysInitialise || texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded())
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1, 1))
        {
            impl.m_TextureReady = false;
            return false;
        }
        texture->Apply(false, false);
    }

    // A texture that was kept still holds the old glyphs, so it is overwritten with zeros. This
    // has to follow InitTexture, because the write is checked against the texture's actual size.
    dynamic_array<uint8_t> zeros(kMemTempAlloc);
    zeros.resize_initialized(static_cast<size_t>(width) * height, 0);
    FontTextureWritePixels(*texture, zeros.data(), 0, 0, width, height);
    if (cpuImage)
        texture->Apply(false, false);

    FontTextureResetPacker(impl);
    impl.m_CellIndex = 0;
    // The starting cell is eight font sizes wide, rounded up: size 16 gives 128, while size 50
    // gives 512, which a 256 wide texture cuts to 256.
    const unsigned wanted = FontTextureNextPowerOfTwo(8ull * static_cast<uint64_t>(std::max(m_FontSize, 0)));
    impl.m_CellSize = std::min(impl.m_TextureWidth, std::max(impl.m_CellSize, wanted));
    impl.m_TextureReady = true;
    return true;
}

void Font::RefreshTextMeshes()
{
    TextRendering::ClearTextMeshCache();
}

void Font::NotifyTextureRebuilt()
{
    if (s_FontTextureRebuiltHook != nullptr)
        s_FontTextureRebuiltHook(*this);
}

// Collects the distinct glyphs the text needs, then packs the missing ones, growing and rebuilding
// the texture whenever one does not fit. True means that each wanted glyph from code 32 upwards
// has an entry, possibly one without pixels. False means that no texture could take them.
bool Font::CacheCharacters(const uint16_t* codes, int count, int size, int style,
                           const dynamic_array<TextRendering::RichTextTag>* tags, float scale)
{
    if (!IsDynamic())
        return true;
    FontImpl& impl = *m_Impl;
    if (GetTexture() == nullptr && !RebuildTexture())
        return false;
    // The pixel writes need a Texture2D; any other texture cannot take glyphs.
    if (GetTexture2D() == nullptr)
        return false;

    // The wanted glyphs, with the sizes and styles the tags give them.
    // The wanted glyphs as keys (index, size, style, scale), ordered like the glyph lookup.
    std::set<CharacterInfo, FontGlyphKeyOrder> wanted;
    int maxPixels = 0;
    double areaSum = 0.0;
    auto want = [&](uint32_t index, int keySize, int keyStyle, float keyScale)
    {
        CharacterInfo key;
        key.index = index;
        key.size = keySize;
        key.style = keyStyle;
        key.scale = keyScale;
        // Repeated characters count once, so the area sum measures distinct glyphs and not the
        // length of the text.
        if (wanted.insert(key).second)
        {
            maxPixels = std::max(maxPixels, keySize);
            areaSum += static_cast<double>(keySize) * keySize;
        }
    };
    dynamic_array<TextRendering::TextFormat> formats(kMemTempAlloc);
    TextRendering::TextFormat base;
    base.style = style;
    base.size = size;
    formats.push_back(base);
    size_t nextTag = 0;
    for (int i = 0; codes != nullptr && i < count; ++i)
    {
        bool skipped = false;
        // The tags must be sorted by start, since each is consumed once as the text position
        // reaches it.
        while (tags != nullptr && nextTag < tags->size() && (*tags)[nextTag].start <= i)
        {
            const TextRendering::RichTextTag& tag = (*tags)[nextTag++];
            if ((tag.flags & TextRendering::kTagClosing) != 0)
            {
                // The base format stays on the stack, so surplus closing tags do no harm and
                // back() has an element to return.
                if (formats.size() > 1)
                    formats.pop_back();
            }
            else
            {
                // A tag starts from the enclosing format, so italic inside bold yields both
                // styles.
                TextRendering::TextFormat format = formats.back();
                if ((tag.flags & TextRendering::kTagBold) != 0)
                    format.style |= kFontStyleBold;
                if ((tag.flags & TextRendering::kTagItalic) != 0)
                    format.style |= kFontStyleItalic;
                if ((tag.flags & TextRendering::kTagSize) != 0)
                    format.size = tag.size;
                formats.push_back(format);
            }
            if (tag.length > 0 && i < tag.start + tag.length)
            {
                // Jumps to the last character of the markup, and the loop's increment then moves
                // past it. For "<b>" at 0 with length 3, i becomes 2 and the next character read
                // is at 3.
                i = tag.start + tag.length - 1;
                skipped = true;
            }
        }
        if (skipped)
            continue;
        const TextRendering::TextFormat& top = formats.back();
        const int keySize = std::min(top.size != 0 ? top.size : m_FontSize, kMaxFontSize);
        want(static_cast<uint32_t>(CharacterIndex(codes[i])), keySize, top.style, scale);
    }

    bool packed = false;
    bool rebuilt = false;
    bool grownOnce = false;
    auto it = wanted.begin();
    while (it != wanted.end())
    {
        const CharacterInfo key = *it;
        // Undoes the offset that PackGlyph subtracts. With offset 100, code 65 is stored as -35
        // wrapped to unsigned, and adding 100 wraps back to 65.
        const int code = static_cast<int>((key.index + static_cast<uint32_t>(impl.m_AsciiStartOffset)) % 65536u);
        if (code < 32 || HasGlyph(code, key.size, key.style, nullptr, key.scale))
        {
            ++it;
            continue;
        }
        if (PackGlyph(code, key.size, key.style, key.scale))
        {
            packed = true;
            ++it;
            continue;
        }
        const int glyphPixels = FontTextureGlyphPixels(maxPixels, scale);
        if (!grownOnce)
        {
            // Size the texture from the area the wanted glyphs and this frame's glyphs need, at the density the
            // texture reached so far, so that one rebuild usually suffices.
            grownOnce = true;
            double usedArea = 0.0;
            const int frame = FontTextureCurrentFrame();
            for (const CharacterInfo& glyph : impl.m_GlyphLookup)
            {
                usedArea += static_cast<double>(glyph.size) * glyph.size;
                // Glyphs already used in this frame join the wanted set, because the rebuild drops
                // the whole table while text drawn this frame may still need them.
                if (glyph.lastUsedFrame == frame)
                    want(glyph.index, glyph.size, glyph.style, glyph.scale);
            }
            const double density =
                usedArea != 0.0 ? usedArea / (static_cast<double>(impl.m_TextureWidth) * impl.m_TextureHeight) : 2.0;
            // Example: glyph areas of 32768 in a 256 x 256 texture give density 0.5. A wanted area
            // of 50000 then needs 50000 / 0.5 * 1.1 = 110000, more than 65536, so one step to 256
            // x 512 is enough. The loop may also run zero times, as a rebuild at the same size
            // already frees the glyphs no longer in use.
            const double needed = std::round(areaSum / density * 1.1);
            while (needed > static_cast<double>(impl.m_TextureWidth) * impl.m_TextureHeight &&
                   impl.m_TextureWidth <= kFontTextureMaxSize && impl.m_TextureHeight <= kFontTextureMaxSize)
                GrowTexture(glyphPixels);
        }
        else
            GrowTexture(glyphPixels);
        if (!RebuildTexture())
            return false;
        rebuilt = true;
        // The rebuild removed the glyphs packed so far, so packing starts over from the first
        // wanted one.
        it = wanted.begin();
    }

    Texture2D* texture = GetTexture2D();
    // Pixels written to the CPU image reach the device with one Apply for the whole batch; direct
    // uploads need none.
    if (packed && texture != nullptr && FontTextureUsesCpuImage())
        texture->Apply(false, false);
    if (rebuilt)
    {
        // The counter covers calls that come back here while the meshes are refreshed. Only the
        // outermost one runs the hook, after the cached meshes with old coordinates are gone.
        ++impl.m_RebuildNesting;
        RefreshTextMeshes();
        --impl.m_RebuildNesting;
        if (impl.m_RebuildNesting == 0)
            NotifyTextureRebuilt();
    }
    return true;
}

void RebuildAllFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Font>(), fonts, false);
    for (Object* object : fonts)
        static_cast<Font*>(object)->RebuildTexture();
    // Cached meshes refer to glyph positions that the rebuilds have discarded, so they are cleared
    // once after the last font.
    TextRendering::ClearTextMeshCache();
}

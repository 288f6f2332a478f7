// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/TextGenerator/TextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator/TextMeshGenerator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF16String.h"

namespace TextRendering
{
namespace
{
// floor(points × scale) in pixels, capped at the largest font size.
int PixelSize(int points, float scaleFactor)
{
    const float pixels = std::floor(static_cast<float>(points) * scaleFactor);
    // The negated comparison also catches NaN, which becomes 0; every other value that gets here
    // is capped.
    if (!(pixels < static_cast<float>(kMaxFontSize)))
        return pixels != pixels ? 0 : kMaxFontSize;
    // Casting a float outside the range of int is undefined, so the low end is clamped before the
    // cast.
    return pixels <= -2147483648.0f ? INT32_MIN : static_cast<int>(pixels);
}

constexpr uint16_t kReplacementUnit = 0xFFFD;

// The converter refuses a whole text for one illegal sequence. This converts each sequence on its own, so that only
// the illegal lead bytes become U+FFFD; one unit per byte at most, as the converter. A sequence cut by the end stops
// the conversion, as it does there.
int ConvertUTF8Leniently(const char* source, int length, uint16_t* target)
{
    int written = 0;
    for (int i = 0; i < length;)
    {
        const auto lead = static_cast<uint8_t>(source[i]);
        // The lead byte gives the length of the sequence. Stray continuation bytes (0x80 to 0xBF)
        // and bytes from 0xF8 up count as one byte, which leaves the verdict to the converter.
        const int size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
        if (size > length - i)
            break;
        int units = 0;
        // Only a result of exactly one unit is accepted. Otherwise `written` has not moved, so
        // U+FFFD overwrites whatever was put there, and the bytes after the lead are tried again
        // as leads.
        if (ConvertUTF8toUTF16(source + i, size, target + written, &units) && units == 1)
        {
            ++written;
            i += size;
            continue;
        }
        target[written++] = kReplacementUnit;
        ++i;
    }
    return written;
}

// Where the generator's origin goes so that the text sits in its rectangle as the anchor says; the rectangle's
// pivot is at the origin. Anchors above 8 behave as upper left horizontally and as 0 vertically.
Vector2f PlacementOffset(int anchor, const Vector2f& pivot, float width, float height, const Rectf& text)
{
    float column = 0.0f;
    float row = 0.0f;
    if (anchor >= 0 && anchor <= 8)
    {
        // Anchor 5 is column 5 % 3 = 2 and row 5 / 3 = 1: right, middle.
        const int columnIndex = anchor % 3;
        // The mesh generator has already aligned the lines around x 0, so only the position of
        // that axis in the rectangle is added.
        column = columnIndex == 1 ? width / 2.0f : (columnIndex == 2 ? width : 0.0f);
        const int rowIndex = anchor / 3;
        if (rowIndex == 0)
            row = -text.y;
        else if (rowIndex == 1)
            row = (height - text.height) / 2.0f - text.y;
        else
            row = height - (text.y + text.height);
    }
    // The pivot counts y upwards and the layout downwards, hence 1 - pivot.y. A 100 x 40 rectangle
    // with pivot (0.5, 0.5) moves by -50 and -20.
    const float ox = column - pivot.x * width;
    const float oy = row - (1.0f - pivot.y) * height;
    // A whole-pixel offset keeps glyphs that were snapped to pixels on them.
    return Vector2f(std::floor(ox + 0.5f), std::floor(oy + 0.5f));
}

// Gives 0 for left, 1 for centre and 2 for right. The columns must agree with PlacementOffset,
// which places the axis these lines are aligned to.
int HorizontalAlignment(int anchor)
{
    if (anchor == 1 || anchor == 4 || anchor == 7)
        return 1;
    if (anchor == 2 || anchor == 5 || anchor == 8)
        return 2;
    return 0;
}
} // namespace

TextGenerator::TextGenerator() : m_Vertices(kMemFont), m_Characters(kMemFont), m_Lines(kMemFont) {}

// Lays the text out at one size, or at several when best fit searches, then shifts and flips the
// last attempt into the result arrays. m_Populated goes false first, so after an early return the
// character and line counts read 0.
bool TextGenerator::Populate(const TextGenerationSettings& settings, uint32_t* error)
{
    uint32_t localError = 0;
    uint32_t& errorWord = error != nullptr ? *error : localError;
    errorWord = 0;
    m_Populated = false;
    if (settings.font == nullptr)
    {
        errorWord = kTextGenerationNoFont;
        return false;
    }
    Font& font = *settings.font;
    if (!std::isfinite(settings.scaleFactor))
    {
        // Every size and position would be infinite or NaN.
        KORVA_ERROR("Text generation needs a finite scale factor; %f was given, so no text was generated.",
                    static_cast<double>(settings.scaleFactor));
        return false;
    }

    const int alignment = HorizontalAlignment(settings.anchor);
    // The small surplus keeps text that fills the extents exactly from overflowing by rounding. It
    // also makes a zero width positive, and the generator wraps only at a positive width.
    const float ex = settings.extents.x * settings.scaleFactor + 0.0001f;
    const float ey = settings.extents.y * settings.scaleFactor + 0.0001f;
    const float maxHeight = settings.verticalOverflow == 1 ? FLT_MAX : ey;
    const float maxWidth = settings.horizontalOverflow == 1 ? FLT_MAX : ex;
    int fontSize = settings.fontSize;
    if (fontSize == 0 && font.IsDynamic())
        fontSize = font.GetFontSize();

    // With both directions free to overflow there is no limit to fit, so a search would have
    // nothing to test.
    const bool searching = settings.bestFit && !(settings.verticalOverflow == 1 && settings.horizontalOverflow == 1);
    int lo = PixelSize(settings.bestFitMinSize, settings.scaleFactor);
    // A maximum below the minimum counts as the minimum.
    int hi = PixelSize(std::max(settings.bestFitMinSize, settings.bestFitMaxSize), settings.scaleFactor);
    int size = PixelSize(fontSize, settings.scaleFactor);
    if (searching)
        size = size < lo ? lo : (size > hi ? hi : size);

    // UTF-8 to UTF-16: never more units than bytes.
    const int byteCount = static_cast<int>(settings.text.size());
    dynamic_array<uint16_t> text(kMemUTF16String);
    text.resize_uninitialized(static_cast<size_t>(byteCount) + 1);
    int unitCount = 0;
    if (!ConvertUTF8toUTF16(settings.text.c_str(), byteCount, text.data(), &unitCount))
    {
        KORVA_WARNING("The text to generate is not valid UTF-8; its illegal bytes are shown as U+FFFD.");
        unitCount = ConvertUTF8Leniently(settings.text.c_str(), byteCount, text.data());
    }

    TextMeshSettings meshSettings;
    meshSettings.color = ColorRGBA32(settings.color);
    meshSettings.size = size;
    meshSettings.extents = Vector2f(maxWidth, maxHeight);
    meshSettings.richText = settings.richText;
    meshSettings.fontStyle = settings.fontStyle;
    meshSettings.scaleFactor = settings.scaleFactor;
    meshSettings.lineSpacing = settings.lineSpacing;
    meshSettings.pixelsPerUnit = 1.0f;
    meshSettings.alignment = alignment;
    meshSettings.tabSize = 4;
    meshSettings.snapToPixels = true;
    meshSettings.keepOverflowingLines = settings.keepOverflowingLines;
    meshSettings.alignByGeometry = settings.alignByGeometry;

    int candidate = size;
    // Binary search for the largest size that fits. With lo 10, hi 20 and a start of 14: 14 fits,
    // 17 does not, 15 fits, 16 fits, and lo = hi = 16. Rounding the middle up is what makes
    // progress when two sizes are left. The loop then lays out once more at the final candidate
    // and keeps that result whether it fits or not.
    for (;;)
    {
        // Each attempt starts from blank vertices: one quad per byte, which covers every unit, and
        // one for the closing line break.
        m_Vertices.resize_initialized(4 * static_cast<size_t>(byteCount) + 4, UIVertex());
        // The ratio also shrinks sizes set by tags: with size 20 and candidate 15 it is 0.75, and
        // at scale factor 1 `<size=40>` becomes 30.
        meshSettings.sizeRatio = size != 0 ? static_cast<float>(candidate) / static_cast<float>(size) : 1.0f;
        TextMeshGenerator generator(text.data(), unitCount, font, meshSettings, m_Vertices);
        generator.Setup();
        const bool fits = generator.Layout(&errorWord);
        if (searching && lo < hi)
        {
            if (fits)
                lo = candidate;
            else
                hi = candidate - 1;
            candidate = (lo + hi + 1) / 2;
            continue;
        }

        m_FontSizeUsed = candidate;
        const Rectf rect = generator.GetTextRect();
        // The generator's own rectangle replaces the extents only in a direction that may
        // overflow, and only on request.
        m_RectExtentsWidth = settings.updateBounds && settings.horizontalOverflow == 1 ? rect.width : ex;
        m_RectExtentsHeight = settings.updateBounds && settings.verticalOverflow == 1 ? rect.height : ey;
        const Vector2f offset = PlacementOffset(settings.anchor, settings.pivot, m_RectExtentsWidth, m_RectExtentsHeight, rect);
        for (UIVertex& vertex : m_Vertices)
        {
            vertex.position.x += offset.x;
            // The layout's y points down and the UI's up. Cursors and line tops below take the
            // same shift and flip, so that all three agree.
            vertex.position.y = -(vertex.position.y + offset.y);
        }
        const dynamic_array<Vector2f>& cursors = generator.GetCursors();
        const dynamic_array<float>& widths = generator.GetCharWidths();
        m_Characters.resize_uninitialized(cursors.size());
        for (size_t i = 0; i < cursors.size(); ++i)
        {
            m_Characters[i].cursorPosition = Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y));
            m_Characters[i].charWidth = widths[i];
        }
        const dynamic_array<UILineInfo>& lines = generator.GetLines();
        m_Lines.resize_uninitialized(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
        {
            m_Lines[i] = lines[i];
            m_Lines[i].lineTop = -(lines[i].lineTop + offset.y);
        }
        m_VertexCount = generator.GetVertexCount();
        // The array was sized for the worst case; what lies beyond the generator's count is cut
        // off.
        m_Vertices.resize_uninitialized(static_cast<size_t>(m_VertexCount));
        m_Populated = true;
        return true;
    }
}
} // namespace TextRendering

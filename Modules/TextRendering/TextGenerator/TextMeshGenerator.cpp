// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/TextGenerator/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/DisallowedCallsScope.h"
#include "Runtime/Modules/TextRenderingInterface.h"

namespace TextRendering
{
namespace
{
// Lays UTF-16 text out as one quad per character, with y pointing down, in the vertex array the
// caller passes. Setup must run before Layout: it parses the tags, has the font cache its glyphs
// and sizes the per-character arrays. Layout then walks the text with a pen, and the tags push and
// pop the format it uses. A line is first placed at the pen height of the line before; when it
// ends, AlignLine shifts it sideways and FinishLine moves it down to its own baseline. GetTextRect
// and FillMesh read the outcome.
constexpr uint32_t kDisallowImmediateDestruction = 1;

// A font's metric scaled from its own size to `size` (capped), or unscaled when either is 0.
float MetricScale(int size, int fontSize)
{
    return size != 0 && fontSize != 0 ? static_cast<float>(std::min(size, kMaxFontSize)) / static_cast<float>(fontSize) : 1.0f;
}
} // namespace

TextMeshGenerator::TextMeshGenerator(const uint16_t* text, int length, Font& font, const TextMeshSettings& settings,
                                     dynamic_array<UIVertex>& output)
    : m_Text(kMemUTF16String), m_Font(font), m_Settings(settings), m_Output(output), m_Tags(kMemFont), m_FormatStack(kMemFont),
      m_Cursor(kMemFont), m_CharWidth(kMemFont), m_CharSize(kMemFont), m_Lines(kMemFont)
{
    // A negative length counts as an empty text.
    m_Text.assign(text, text + std::max(length, 0));
    for (dynamic_array<uint16_t>& list : m_IndexLists)
        list.set_memory_label(kMemFont);
    const int requested = settings.size != 0 ? settings.size : font.GetFontSize();
    // Rounding to nearest brings back the exact best-fit candidate although the ratio is a float:
    // 20 * 0.75 gives 15.
    m_BaseFontSize = static_cast<int>(std::floor(static_cast<float>(requested) * settings.sizeRatio + 0.5f));
    m_MaxWidth = settings.extents.x;
    m_MaxHeight = settings.extents.y;
    // The bottom entry is the format of untagged text. ApplyTags does not pop it, so there is a
    // top at all times.
    m_FormatStack.push_back(TextFormat{settings.fontStyle, settings.color, m_BaseFontSize, 0});
}

float TextMeshGenerator::Snap(float value) const
{
    if (!m_Settings.snapToPixels)
        return value;
    const float ppu = m_Settings.pixelsPerUnit;
    return std::floor(value * ppu + 0.5f) / ppu;
}

// Tag sizes and materials are put in their final form before the font is asked to cache, because
// CacheCharacters receives the tags too. The result is true in every case; overflow shows up in
// Layout.
bool TextMeshGenerator::Setup()
{
    const int length = static_cast<int>(m_Text.size());
    if (m_Settings.richText)
        ParseRichTextTags(m_Text.data(), length, m_Tags);

    m_MaterialCount = 1;
    for (RichTextTag& tag : m_Tags)
    {
        if ((tag.flags & kTagSize) != 0)
        {
            const float size = tag.size != 0 ? static_cast<float>(tag.size) * m_Settings.scaleFactor * m_Settings.sizeRatio
                                             : static_cast<float>(m_BaseFontSize) * m_Settings.scaleFactor;
            // 2147483520 is the largest float below 2^31. From there on, and at the low end, the
            // size is clamped because the cast would otherwise leave the range of int.
            tag.size = size >= 2147483520.0f ? INT32_MAX : (size <= -2147483648.0f ? INT32_MIN : static_cast<int>(size));
        }
        if ((tag.flags & (kTagMaterial | kTagQuad)) != 0)
        {
            if (tag.material >= kMaxTextMeshMaterials || tag.material < 0)
            {
                // A negative index is the same mistake as one above the limit: say so, then use material 0.
                KORVA_WARNING("Only %d materials are allowed per TextMesh.", kMaxTextMeshMaterials);
                tag.material = 0;
            }
            // The count is the highest index used plus one: material 3 alone gives 4 submeshes.
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }

    {
        // No script callback may destroy objects while the font works on its glyphs.
        DisallowedCallsScope scope(kDisallowImmediateDestruction);
        // The space is cached on its own because tab stops are measured with it even when the text
        // contains none.
        const uint16_t space = ' ';
        m_Font.CacheCharacters(&space, 1, m_BaseFontSize, m_Settings.fontStyle, nullptr, m_Settings.pixelsPerUnit);
        m_Font.CacheCharacters(m_Text.data(), length, m_BaseFontSize, m_Settings.fontStyle, &m_Tags, m_Settings.pixelsPerUnit);
    }

    float spaceAdvance = m_Font.GlyphAdvance(' ', m_BaseFontSize, m_Settings.fontStyle, nullptr, m_Settings.pixelsPerUnit);
    // A space without an advance counts as 4, so a tab size of 4 gives stops 16 apart.
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    // A tab width of 0 (tab size 0) would divide by zero when tabs are placed: at least one pixel.
    m_TabWidth = std::max(static_cast<int>(static_cast<float>(m_Settings.tabSize) * spaceAdvance), 1);

    m_PreviousDescent = 0.0f;
    // Starting at the far end lets the first finished line set the minimum.
    m_MinY = FLT_MAX;
    m_MaxY = 0.0f;
    m_Pen = Vector3f(0, 0, 0);
    // One quad is held back for the closing line break: 44 vertices leave room for (44 - 4) / 4 =
    // 10 characters.
    const int outputCapacity = std::max(static_cast<int>(m_Output.size()) - 4, 0) / 4;
    m_CharCount = std::min(length, outputCapacity);
    // Indices have 16 bits. 16382 characters and the closing quad need 65532 vertices and pass;
    // 16383 need 65536 and are cut. The 64-bit product cannot overflow.
    if (4 * static_cast<int64_t>(m_CharCount) + 4 > 65535)
    {
        KORVA_ERROR("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharCount = kMaxTextMeshCharacters;
    }
    // The extra entry belongs to the closing line break at m_CharCount.
    m_Cursor.resize_initialized(m_CharCount + 1, Vector2f(0, 0));
    m_CharWidth.resize_initialized(m_CharCount + 1, 0.0f);
    m_CharSize.resize_initialized(m_CharCount + 1, 0.0f);
    m_WrittenCharacters = 0;
    m_Fits = true;
    return true;
}

// Returns true only when everything fitted; false can also mean that the layout stopped at a line
// below the limit. The loop includes m_CharCount, where a line break is supplied, so the last line
// is finished like the others and an empty text still has one line.
bool TextMeshGenerator::Layout(uint32_t* errorBits)
{
    if (m_Output.size() < 4)
        return false;
    m_CharIndex = 0;
    while (m_CharIndex <= m_CharCount)
    {
        if (!ApplyTags(errorBits))
            return false;
        // Read after ApplyTags, which may have moved m_CharIndex past the characters of one or
        // more tags.
        const int i = m_CharIndex;
        const uint16_t character = i == m_CharCount ? uint16_t('\n') : m_Text[i];
        const float topSize = static_cast<float>(std::min(Top().size, kMaxFontSize));
        float ascent = m_Font.GetAscent();
        if (Top().size != 0 && m_Font.GetFontSize() != 0)
            ascent = ascent * topSize / static_cast<float>(m_Font.GetFontSize());
        // The cursor marks the top of the character: the baseline less the ascent at the current
        // size.
        m_Cursor[i] = Vector2f(Snap(m_Pen.x), Snap(m_Pen.y - ascent));
        m_WrittenCharacters = std::max(m_WrittenCharacters, i + 1);
        bool ok = true;
        switch (character)
        {
        case '\t':
            ok = LayoutTab(i);
            break;
        case ' ':
            LayoutSpace(i, errorBits);
            break;
        case '\n':
            ok = LayoutLineBreak(i);
            break;
        default:
            ok = LayoutGlyph(i, character, errorBits);
            break;
        }
        if (!ok)
            return false;
        m_CharIndex = i + 1;
    }
    return m_Fits;
}

// Takes in one call every tag that has been reached, so adjacent tags such as `<b><i>` are both in
// force before the next character. Returns false when an inline quad had to wrap and the new line
// did not fit.
bool TextMeshGenerator::ApplyTags(uint32_t* errorBits)
{
    (void)errorBits;
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= m_CharIndex)
    {
        const RichTextTag& tag = m_Tags[m_NextTag];
        if ((tag.flags & kTagClosing) != 0)
        {
            if (m_FormatStack.size() > 1)
                m_FormatStack.pop_back();
        }
        else
        {
            // Starting from a copy of the top lets nested tags add up, and one pop undoes all that
            // the tag changed.
            TextFormat format = Top();
            if ((tag.flags & kTagBold) != 0)
                format.style |= kFontStyleBold;
            if ((tag.flags & kTagItalic) != 0)
                format.style |= kFontStyleItalic;
            if ((tag.flags & kTagColor) != 0)
                format.color = tag.color;
            if ((tag.flags & kTagSize) != 0)
                format.size = tag.size;
            if ((tag.flags & kTagMaterial) != 0)
                format.material = tag.material;
            m_FormatStack.push_back(format);
        }

        if ((tag.flags & (kTagQuad | kTagClosing)) == kTagQuad && m_CharIndex < m_CharCount)
        {
            // An inline quad stands on the pen in place of its '<'.
            const int i = m_CharIndex;
            // The height is the current size and the width follows the ratio of the attributes:
            // size 20 with width=2 and height=1 gives 40 x 20. Size 0 falls back to the font's own
            // size, then to its ascent.
            float h = Snap(static_cast<float>(Top().size));
            if (h == 0.0f)
                h = m_Font.GetFontSize() != 0 ? static_cast<float>(m_Font.GetFontSize()) : Snap(m_Font.GetAscent());
            const float w = tag.quadHeight != 0.0f ? Snap(h * tag.quadWidth / tag.quadHeight) : 0.0f;
            const float x = m_Pen.x;
            const float y = m_Pen.y;
            UIVertex* v = &m_Output[4 * i];
            v[0].position = Vector3f(x, y - h, m_Pen.z);
            v[1].position = Vector3f(x + w, y - h, m_Pen.z);
            v[2].position = Vector3f(x + w, y, m_Pen.z);
            v[3].position = Vector3f(x, y, m_Pen.z);
            v[0].uv0 = Vector2f(tag.quadX, tag.quadY + tag.quadHeight);
            v[1].uv0 = Vector2f(tag.quadX + tag.quadWidth, tag.quadY + tag.quadHeight);
            v[2].uv0 = Vector2f(tag.quadX + tag.quadWidth, tag.quadY);
            v[3].uv0 = Vector2f(tag.quadX, tag.quadY);
            for (int k = 0; k < 4; ++k)
                v[k].color = Top().color;
            AppendIndices(i, Top().material);
            m_Cursor[i] = Vector2f(m_Pen.x, m_Pen.y);
            m_CharWidth[i] = w;
            m_CharSize[i] = h;
            m_WrittenCharacters = std::max(m_WrittenCharacters, i + 1);
            // The first quad or glyph after whitespace starts a new word, the unit that WrapLine
            // carries to the next line.
            if (m_WhitespaceRun > 0)
            {
                m_WhitespaceRun = 0;
                m_WordStart = i;
                m_WordStartX = m_Pen.x;
            }
            // The test comes after the quad is written and before the pen moves on, because
            // WrapLine shifts the quad and the pen together.
            if (m_MaxWidth > 0.0f && m_Pen.x + w > m_MaxWidth && !WrapLine(i))
                return false;
            m_WordWidth += w;
            m_Pen.x += w;
            m_LineWidth += w;
            m_PreviousChar = 0;
            // Steps past the '<', whose slot now holds the quad; the loop below would otherwise
            // collapse it.
            ++m_CharIndex;
        }
        // The tag's own characters collapse onto the pen.
        while (m_CharIndex < tag.start + tag.length && m_CharIndex < m_CharCount)
        {
            WriteCollapsedQuad(m_CharIndex);
            m_Cursor[m_CharIndex] = Vector2f(m_Pen.x, m_Pen.y);
            m_CharWidth[m_CharIndex] = 0.0f;
            m_CharSize[m_CharIndex] = 0.0f;
            m_WrittenCharacters = std::max(m_WrittenCharacters, m_CharIndex + 1);
            ++m_CharIndex;
        }
        ++m_NextTag;
    }
    // FinishLine takes the line height from the largest of these sizes. Collapsed tag characters
    // have 0 and do not count.
    m_CharSize[m_CharIndex] = static_cast<float>(Top().size);
    return true;
}

// Gives a character that draws nothing four vertices at the pen. Vertex 4 * i then belongs to
// character i throughout, which the index lists, Move and AlignLine rely on.
void TextMeshGenerator::WriteCollapsedQuad(int index)
{
    UIVertex* v = &m_Output[4 * index];
    for (int k = 0; k < 4; ++k)
    {
        v[k].position = m_Pen;
        v[k].color = Top().color;
        v[k].uv0 = Vector2f(0, 0);
    }
}

// Adds two triangles for one quad: character 3 has base 12 and gets 13, 14, 12 and 14, 15, 12.
// Spaces, tabs, line breaks and tag characters are not passed here, so their quads are in no index
// list. The limit in Setup keeps the values within 16 bits.
void TextMeshGenerator::AppendIndices(int index, int material)
{
    dynamic_array<uint16_t>& list = m_IndexLists[std::clamp(material, 0, kMaxTextMeshMaterials - 1)];
    const uint16_t base = static_cast<uint16_t>(4 * index);
    for (const uint16_t offset : {1, 2, 0, 2, 3, 0})
        list.push_back(static_cast<uint16_t>(base + offset));
}

// Writes the quad at the pen, tests for a wrap, and then advances. The quad has to exist before
// the test because WrapLine moves it along with its word.
bool TextMeshGenerator::LayoutGlyph(int i, uint16_t character, uint32_t* errorBits)
{
    const TextFormat& format = Top();
    const float ppu = m_Settings.pixelsPerUnit;
    const GlyphRects glyph = m_Font.FindGlyph(character, format.size, format.style, errorBits, ppu);
    const float advance = Snap(m_Font.GlyphAdvance(character, format.size, format.style, nullptr, ppu));
    m_CharWidth[i] = advance;
    Rectf vert = glyph.vert;
    // A glyph without a box gets a flat quad as wide as its advance, so it still has a left and a
    // right edge.
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    float left = vert.x;
    float right = vert.x + vert.width;
    // Font boxes count y upwards, the layout downwards: a box with y 7 and height -9 has its top
    // at -7 and its bottom at 2.
    float top = -vert.y;
    float bottom = -(vert.y + vert.height);
    if (m_Settings.snapToPixels)
    {
        left = Snap(left);
        right = Snap(right);
        top = Snap(top);
        bottom = std::floor(0.5f - (vert.y + vert.height) * ppu) / ppu;
    }

    const KerningMap& kerning = m_Font.GetKerningValues();
    if (!kerning.empty() && m_PreviousChar != -1)
    {
        const auto pair = kerning.find({static_cast<uint16_t>(m_PreviousChar), character});
        if (pair != kerning.end())
        {
            float k = pair->second;
            const int fontSize = m_Font.GetFontSize();
            // Kerning is given at the font's own size: -2 at 16 becomes -4 at 32.
            if (m_BaseFontSize != 0 && format.size != 0 && fontSize != 0)
                k = k * static_cast<float>(format.size) / static_cast<float>(fontSize);
            k = Snap(k);
            // All three move together. The pen places this glyph, and the word width becomes the
            // line width if the word wraps.
            m_Pen.x += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    Rectf uv = glyph.uv;
    if (m_Font.GetCharacterPadding() == 0)
    {
        if (const Texture* texture = m_Font.GetTexture())
        {
            // Without padding, half a pixel more on every side keeps filtered edges from being cut.
            const float half = 0.5f / ppu;
            left -= half;
            right += half;
            top -= half;
            bottom += half;
            const float texelX = texture->GetDataWidth() > 0 ? 1.0f / static_cast<float>(texture->GetDataWidth()) : 0.0f;
            const float texelY = texture->GetDataHeight() > 0 ? 1.0f / static_cast<float>(texture->GetDataHeight()) : 0.0f;
            // The texel takes the sign of the extent, so a mirrored rectangle grows outwards too:
            // x 0.5 and width -0.1 with a texel of 0.01 become 0.505 and -0.11.
            const float signedX = uv.width < 0.0f ? -texelX : texelX;
            const float signedY = uv.height < 0.0f ? -texelY : texelY;
            uv.x -= 0.5f * signedX;
            uv.width += signedX;
            uv.y -= 0.5f * signedY;
            uv.height += signedY;
        }
    }
    WriteQuad(i, m_Pen.x + left, m_Pen.y + top, m_Pen.x + right, m_Pen.y + bottom, uv, glyph.flipped);
    AppendIndices(i, format.material);

    // m_WordStartX remembers where the word began, so that a wrap can bring it back to x 0.
    if (m_WhitespaceRun > 0)
    {
        m_WhitespaceRun = 0;
        m_WordStart = i;
        m_WordStartX = m_Pen.x;
    }
    if (m_MaxWidth > 0.0f && m_Pen.x + advance > m_MaxWidth && !WrapLine(i))
        return false;
    m_WordWidth += advance;
    m_Pen.x += advance;
    m_LineWidth += advance;
    m_PreviousChar = character;
    return true;
}

// Corners run left top, right top, right bottom, left bottom, and the top edge takes the larger
// end of uv. For a flipped glyph corners 0 and 2 trade places, which exchanges the two texture
// axes.
void TextMeshGenerator::WriteQuad(int index, float left, float top, float right, float bottom, const Rectf& uv, bool flipped)
{
    UIVertex* v = &m_Output[4 * index];
    v[0].position = Vector3f(left, top, m_Pen.z);
    v[1].position = Vector3f(right, top, m_Pen.z);
    v[2].position = Vector3f(right, bottom, m_Pen.z);
    v[3].position = Vector3f(left, bottom, m_Pen.z);
    v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    v[3].uv0 = Vector2f(uv.x, uv.y);
    Vector2f corner0(uv.x, uv.y + uv.height);
    Vector2f corner2(uv.x + uv.width, uv.y);
    if (flipped)
        std::swap(corner0, corner2);
    v[0].uv0 = corner0;
    v[2].uv0 = corner2;
    for (int k = 0; k < 4; ++k)
        v[k].color = Top().color;
}

// A space is not tested against the width. It may run past the limit, and the next glyph or quad
// then wraps.
void TextMeshGenerator::LayoutSpace(int i, uint32_t* errorBits)
{
    const float advance = Snap(m_Font.GlyphAdvance(' ', Top().size, Top().style, errorBits, m_Settings.pixelsPerUnit));
    UIVertex* v = &m_Output[4 * i];
    v[0].position = v[3].position = m_Pen;
    v[1].position = v[2].position = Vector3f(m_Pen.x + advance, m_Pen.y, m_Pen.z);
    for (int k = 0; k < 4; ++k)
    {
        v[k].color = Top().color;
        v[k].uv0 = Vector2f(0, 0);
    }
    m_CharWidth[i] = advance;
    // Only the first blank of a run marks the end of the word before it. In "ab  cd" that stays 1,
    // so alignment ignores both blanks.
    if (m_WhitespaceRun++ == 0)
        m_LastWordEnd = i - 1;
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_Pen.x += advance;
}

bool TextMeshGenerator::LayoutTab(int i)
{
    if (m_WhitespaceRun++ == 0)
        m_LastWordEnd = i;
    const float tabWidth = static_cast<float>(m_TabWidth);
    // The next stop lies strictly to the right: with stops 16 apart, a pen at 20 goes to 32, and
    // so does a pen at exactly 16.
    const float n = std::floor(m_Pen.x / tabWidth) + 1.0f;
    const float stop = Snap(n * tabWidth);
    m_CharWidth[i] = stop - m_Pen.x;
    m_Pen.x = stop;
    m_LineWidth = stop;
    WriteCollapsedQuad(i);
    m_WordWidth = 0.0f;
    if (m_MaxWidth > 0.0f && m_MaxWidth < n * tabWidth)
        return WrapLine(i);
    return true;
}

// Ends a line at a '\n' or at the end of the text. The break belongs to the line it ends: it is
// moved with the line but not measured, and the next line starts at i + 1.
bool TextMeshGenerator::LayoutLineBreak(int i)
{
    WriteCollapsedQuad(i);
    m_CharWidth[i] = 0.0f;
    AlignLine(m_LineStart, i - 1, i);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    if (!FinishLine(m_LineStart, i + 1))
        return false;
    m_Pen.x = 0.0f;
    m_LineWidth = 0.0f;
    m_WhitespaceRun = 0;
    m_LineStart = m_WordStart = m_LastWordEnd = i + 1;
    return true;
}

// Shifts the characters from `first` to `last`, both included, quads and cursors alike so that a
// cursor stays with its glyph. An empty range changes nothing.
void TextMeshGenerator::Move(int first, int last, float dx, float dy)
{
    for (int i = first; i <= last; ++i)
    {
        for (int k = 0; k < 4; ++k)
        {
            m_Output[4 * i + k].position.x += dx;
            m_Output[4 * i + k].position.y += dy;
        }
        m_Cursor[i].x += dx;
        m_Cursor[i].y += dy;
    }
}

// Measures up to `measuredLast` but moves up to `movedLast`, so trailing blanks follow the line
// without influencing it. The line ends up around x 0: one from 0 to 50 is shifted by 0, -25 or
// -50 for left, centre and right. A line without measured characters is left alone.
void TextMeshGenerator::AlignLine(int first, int measuredLast, int movedLast)
{
    if (measuredLast < first)
        return;
    const bool geometry = m_Settings.alignByGeometry;
    const float left = geometry ? m_Output[4 * first].position.x : m_Cursor[first].x;
    const float right =
        geometry ? m_Output[4 * measuredLast + 1].position.x : m_Cursor[measuredLast].x + m_CharWidth[measuredLast];
    float shift = 0.0f;
    switch (m_Settings.alignment)
    {
    case 0:
        shift = Snap(-left);
        break;
    case 1:
        shift = Snap(-(left + right) / 2.0f);
        break;
    case 2:
        shift = Snap(-right);
        break;
    default:
        return;
    }
    Move(first, movedLast, shift, 0.0f);
}

// Ends the line before the current word and carries the word, up to and including character i, to
// the next one. With the word starting at x 60 and the pen at 95, the word moves to 0 and the pen
// to 35. The caller has not yet added the advance of i.
bool TextMeshGenerator::WrapLine(int i)
{
    if (m_WordStart == m_LineStart)
    {
        // One word fills the whole line: it breaks before the character that overflows.
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_WordStartX = m_Pen.x;
        m_LastWordEnd = i - 1;
        // Breaking inside a word counts as not fitting, so best fit goes on to a smaller size that
        // keeps words whole.
        m_Fits = false;
    }
    AlignLine(m_LineStart, m_LastWordEnd, m_WordStart - 1);
    // The pen position at the start of the word is the width of what stays behind, blanks
    // included.
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);
    const float penYBefore = m_Pen.y;
    if (!FinishLine(m_LineStart, m_WordStart))
        return false;
    // FinishLine moved only the characters before m_WordStart. The word goes down by the same step
    // the pen made.
    Move(m_WordStart, i, -m_WordStartX, m_Pen.y - penYBefore);
    m_Pen.x -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_LastWordEnd = m_WordStart;
    m_WordStartX = 0.0f;
    return true;
}

// Places the characters [first, end) on their baseline, widens the bounds and records the line.
// Returns false when the line passes the height limit and such lines are not kept; the cursor and
// size arrays then end before `first` and no line is added.
bool TextMeshGenerator::FinishLine(int first, int end)
{
    int s = 0;
    for (int i = first; i < end; ++i)
        s = std::max(s, static_cast<int>(m_CharSize[i]));
    const int fontSize = m_Font.GetFontSize();
    const float scale = MetricScale(s, fontSize);
    const float ascent = Snap(m_Font.GetAscent() * scale);
    const float descent = Snap(m_Font.GetDescent() * scale);
    const float height = Snap(m_Font.GetLineSpacing() * scale);
    // Descent is negative. A font of size 10 with ascent 8, descent -2 and spacing 12 gives 16, -4
    // and 24 at size 20, so the leading is 24 - 20 = 4.
    const float leading = height - (ascent - descent);
    // The first line drops by its ascent, which puts its top at 0. Later ones add leading, ascent
    // and the depth of the line above: 4 + 16 + 4 = 24, times the line spacing.
    const float advance = m_Lines.empty() ? ascent : Snap(m_Settings.lineSpacing * (leading + ascent - m_PreviousDescent));

    Move(first, end - 1, 0.0f, advance);
    m_Pen.y += advance;

    // The pen is on the baseline, so taking away the negative descent gives the bottom of the
    // line.
    if (m_MaxHeight < m_Pen.y - descent)
    {
        m_Fits = false;
        if (!m_Settings.keepOverflowingLines)
        {
            m_WrittenCharacters = first;
            m_Cursor.resize_initialized(first, Vector2f(0, 0));
            m_CharWidth.resize_initialized(first, 0.0f);
            m_CharSize.resize_initialized(first, 0.0f);
            return false;
        }
    }

    if (!m_Settings.alignByGeometry)
    {
        const float legacy = m_Font.GetUseLegacyBoundsCalculation() ? height : 0.0f;
        m_MinY = std::min(m_MinY, m_Pen.y - ascent - legacy);
        m_MaxY = std::max(m_MaxY, m_Pen.y - descent);
    }
    else
    {
        for (int i = first; i < end; ++i)
        {
            for (int k = 0; k < 4; ++k)
            {
                m_MinY = std::min(m_MinY, m_Output[4 * i + k].position.y);
                m_MaxY = std::max(m_MaxY, m_Output[4 * i + k].position.y);
            }
        }
    }
    // Stored after use, for the distance to the next line.
    m_PreviousDescent = descent;

    UILineInfo line;
    line.firstCharacter = m_LineStart;
    line.lineHeight = static_cast<int>(m_Font.GetLineSpacing() * scale);
    line.lineTop = m_Pen.y - ascent;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

// The x follows the alignment, as the lines lie around x 0: a widest line of 50 starts at 0, -25
// or -50. The y is the top edge, with y pointing down.
Rectf TextMeshGenerator::GetTextRect() const
{
    // No finished line (the first one was cut): an empty rectangle rather than one spanning the float range.
    const float minY = m_Lines.empty() ? 0.0f : Snap(m_MinY);
    const float maxY = m_Lines.empty() ? 0.0f : Snap(m_MaxY);
    const float widest = Snap(m_WidestLine);
    const float height = maxY - minY;
    switch (m_Settings.alignment)
    {
    case 0:
        return Rectf(0, minY, widest, height);
    case 1:
        return Rectf(Snap(-widest / 2.0f), minY, widest, height);
    case 2:
        return Rectf(-widest, minY, std::fabs(widest), height);
    default:
        return Rectf(0, minY, 0, height);
    }
}
namespace
{
// Shared by all generators. Without a write function FillMesh leaves the entry's mesh as it is.
TextMeshWriter s_TextMeshWriter;
} // namespace

void SetTextMeshWriter(const TextMeshWriter& writer)
{
    s_TextMeshWriter = writer;
}

const TextMeshWriter& GetTextMeshWriter()
{
    return s_TextMeshWriter;
}

// Hands vertices, indices and bounds to the registered writer. entry.textRect must be filled in
// beforehand, as the bounds are derived from it and not measured here.
void TextMeshGenerator::FillMesh(TextMeshCacheEntry& entry) const
{
    if (s_TextMeshWriter.write != nullptr)
    {
        TextMeshContent content;
        content.vertices = m_Output.data();
        // 65532 is the largest multiple of four that 16 bits hold, so the cap does not split a
        // quad.
        content.vertexCount = static_cast<uint32_t>(std::min<size_t>(m_Output.size(), 65532));
        content.indexLists = m_IndexLists;
        content.subMeshCount = static_cast<uint32_t>(std::clamp(m_MaterialCount, 1, kMaxTextMeshMaterials));
        const Rectf& r = entry.textRect;
        content.boundsCenter = Vector3f(r.x + r.width / 2.0f, r.y + r.height / 2.0f, 0.0f);
        content.boundsExtent = Vector3f(r.width / 2.0f, r.height / 2.0f, 0.0f);
        // The writer receives the entry's present mesh, and what it returns takes that place.
        entry.mesh = s_TextMeshWriter.write(entry.mesh, content);
    }
    // Cursors are stored even when no mesh is written.
    entry.cursors = m_Cursor;
}
} // namespace TextRendering

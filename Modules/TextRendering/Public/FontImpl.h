// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The data of a Font beyond the fields stored before it: glyph tables, kerning, dynamic-font file, names and
// fallbacks, metrics and the face cache. Owned by its Font, under the font's memory label. Main thread.
#pragma once

#include <map>
#include <set>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FreeTypeFaces.h"

// A free position of the glyph packer inside the current cell.
struct FontPackPoint
{
    int x = 0;
    int y = 0;
};

// Free positions are searched nearest the cell's corner first: by x + y, then by x.
struct FontPackPointLess
{
    bool operator()(const FontPackPoint& a, const FontPackPoint& b) const
    {
        const int64_t sumA = static_cast<int64_t>(a.x) + a.y;
        const int64_t sumB = static_cast<int64_t>(b.x) + b.y;
        return sumA != sumB ? sumA < sumB : a.x < b.x;
    }
};

// A rectangle the packer has handed out in the current cell.
struct FontPackRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

using FontPackPositions = std::set<FontPackPoint, FontPackPointLess>;

// The order of the glyph lookup: index, size, style (descending, unsigned), scale.
struct FontGlyphKeyOrder
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const;
};

struct FontImpl
{
    explicit FontImpl(MemLabelId label, TextRendering::Font* owner);
    /// Closes every face of the face cache.
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;
    /// Closes the font's own faces and empties the face cache (before new font data is read).
    void ReleaseFaces();

    KerningMap m_KerningValues;
    float m_Tracking = 1.0f;
    int m_CharacterSpacing = 0;
    int m_CharacterPadding = 1;
    int m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    bool m_ShouldRoundAdvanceValue = true;
    int m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<CharacterInfo> m_GlyphLookup; // sorted by the lookup key, no duplicate keys
    TextRendering::Font* m_Owner;
    dynamic_array<char> m_FontData; // the font file of a dynamic font
    dynamic_array<core::string> m_FontNames;
    dynamic_array<PPtr<TextRendering::Font>> m_FallbackFonts;
    unsigned m_TextureWidth = 256;
    unsigned m_TextureHeight = 256;
    unsigned m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int m_FontRenderingMode = 0;
    int m_RebuildNesting = 0;
    // Glyph texture packer (FontTexture.cpp): square cells of m_CellSize laid row by row over the texture.
    unsigned m_CellSize = 1;
    unsigned m_CellIndex = 0;
    dynamic_array<FontPackRect> m_UsedRects;
    FontPackPositions m_FreePositions{FontPackPoint{0, 0}};
    FontPackPositions::iterator m_SearchPosition = m_FreePositions.begin();
    // Set by a successful texture rebuild. Until then (a new font, or after a rebuild that failed for size and
    // left the size fields above the real texture) nothing is packed, so no glyph lands outside the texture.
    bool m_TextureReady = false;
    // (family, style) -> face; a null face remembers a failed open.
    std::map<FontFaceKey, FT_FaceRec_*> m_FaceCache;
};

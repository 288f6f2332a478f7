// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The data of a Font beyond the fields stored before it: glyph tables, kerning, dynamic-font file, names and
// fallbacks, metrics and the face cache. Owned by its Font, under the font's memory label. Main thread.
#pragma once

#include <map>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FreeTypeFaces.h"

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
    // (family, style) -> face; a null face remembers a failed open.
    std::map<FontFaceKey, FT_FaceRec_*> m_FaceCache;
};

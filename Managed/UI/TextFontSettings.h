// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `TextFontSettings`: the stored typographic settings of a text widget (font, size, style, best fit and its
// size range, anchor, geometry alignment, rich text, the two overflow modes, line spacing). Stored data is
// clamped after loading: size 0..300, best-fit minimum 0..size, best-fit maximum size..300.
// `FontTextureTracker`: per font, the live texts drawn with it; it listens to the engine's font-texture-rebuilt
// event exactly while it tracks a text, and tells that font's texts to regenerate when the font's glyph texture
// was rebuilt. A text's exception there is logged and the other texts still hear. Main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;
struct VelmirImage;

namespace KorvaEngine
{
struct Font;
}

namespace KorvaUI
{
struct Text;

// "Korva.UI.TextFontSettings" (serializable class).
struct TextFontSettings : VelmirObject
{
    // Declaration order is the stored order of the managed fields.
    KorvaEngine::Font* m_Font; // former key "font"
    int32_t m_FontSize;        // former key "fontSize"
    int32_t m_FontStyle;       // former key "fontStyle"
    bool m_BestFit;
    int32_t m_MinSize;
    int32_t m_MaxSize;
    int32_t m_Alignment; // former key "alignment"; 0..8, upper left to lower right
    bool m_AlignByGeometry;
    bool m_RichText; // former key "richText"
    int32_t m_HorizontalOverflow;
    int32_t m_VerticalOverflow;
    float m_LineSpacing;

    static constexpr int32_t kMaxFontSize = 300;

    /// A record with the defaults: size 14, style 0, best fit off between 10 and 40, upper left, rich text on,
    /// both overflows 0, line spacing 1, no font. The plain constructor leaves everything zero.
    static TextFontSettings* Default();

    KorvaEngine::Font* get_font() { return m_Font; }
    void set_font(KorvaEngine::Font* value) { m_Font = value; }
    int32_t get_fontSize() { return m_FontSize; }
    void set_fontSize(int32_t value) { m_FontSize = value; }
    int32_t get_fontStyle() { return m_FontStyle; }
    void set_fontStyle(int32_t value) { m_FontStyle = value; }
    bool get_bestFit() { return m_BestFit; }
    void set_bestFit(bool value) { m_BestFit = value; }
    int32_t get_minSize() { return m_MinSize; }
    void set_minSize(int32_t value) { m_MinSize = value; }
    int32_t get_maxSize() { return m_MaxSize; }
    void set_maxSize(int32_t value) { m_MaxSize = value; }
    int32_t get_alignment() { return m_Alignment; }
    void set_alignment(int32_t value) { m_Alignment = value; }
    bool get_alignByGeometry() { return m_AlignByGeometry; }
    void set_alignByGeometry(bool value) { m_AlignByGeometry = value; }
    bool get_richText() { return m_RichText; }
    void set_richText(bool value) { m_RichText = value; }
    int32_t get_horizontalOverflow() { return m_HorizontalOverflow; }
    void set_horizontalOverflow(int32_t value) { m_HorizontalOverflow = value; }
    int32_t get_verticalOverflow() { return m_VerticalOverflow; }
    void set_verticalOverflow(int32_t value) { m_VerticalOverflow = value; }
    float get_lineSpacing() { return m_LineSpacing; }
    void set_lineSpacing(float value) { m_LineSpacing = value; }

    void OnBeforeSerialize() {}
    /// Clamps the size to 0..300, then the best-fit minimum to 0..size and the maximum to size..300.
    void OnAfterDeserialize();
};

// "Korva.UI.FontTextureTracker" (static class).
struct FontTextureTracker
{
    /// Adds the text under its font (nothing for a null text or one without a font); the first tracked text
    /// subscribes to Font.textureRebuilt. Tracking a text twice keeps one entry.
    static void Track(Text* text);
    /// Removes the text from its font's set; the font's entry goes with its last text, and the subscription with
    /// the last entry.
    static void Untrack(Text* text);
    /// The engine's event: every text tracked under `font` regenerates; other fonts' rebuilds do nothing.
    static void OnFontTextureRebuilt(KorvaEngine::Font* font);
    /// Whether `text` is tracked under `font`; the number of fonts with tracked texts (tests and diagnostics).
    static bool IsTracked(KorvaEngine::Font* font, Text* text);
    static int32_t TrackedFontCount();
    /// Forgets the entries and the subscription of an earlier domain (the assembly's loader calls it).
    static void Reset();
};

/// Registers "Korva.UI.TextFontSettings"; then, once the text class exists, "Korva.UI.FontTextureTracker".
void RegisterUITextFontSettingsClasses(VelmirImage* image);
void RegisterUIFontTextureTrackerClasses(VelmirImage* image);
} // namespace KorvaUI

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `Text`: the graphic that draws a string with a font. Its settings live in one stored `TextFontSettings` record;
// the engine's text generator lays the glyphs out, and the text turns the generated vertices into quads of the
// vertex helper (the four closing vertices of a generation are never drawn, nor a trailing partial quad). On a
// pixel-perfect canvas every vertex moves by the offset that puts the first glyph on a pixel. A text registers with
// the font texture tracker while enabled, so a rebuilt glyph texture regenerates it. It reports the size its string
// needs as a layout size source. Two generators: one for the mesh, one for layout queries, so that measuring does
// not drop the mesh's cached result. A rect whose size is not finite draws nothing (logged once per text) instead
// of sending NaN vertices to the canvas. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/Masking.h"
#include "Managed/UI/TextFontSettings.h"

struct VelmirArray;
struct VelmirString;

namespace KorvaUI
{
inline constexpr char kTextMenuPath[] = "UI/Text";
inline constexpr int32_t kTextMenuOrder = 10;
// The message of a rect whose width or height is NaN or infinite.
inline constexpr char kTextNonFiniteRectMessage[] = "Text: the rect's size is not finite; nothing is drawn.";

// "Korva.UI.Text".
struct Text : MaskableUiGraphic
{
    // Declaration order is the stored order of the managed fields.
    TextFontSettings* m_FontSettings; // stored
    VelmirString* m_Content;          // stored
    KorvaEngine::TextGenerator* m_MeshTextGenerator;
    KorvaEngine::TextGenerator* m_LayoutTextGenerator;
    bool m_IgnoreFontTextureRebuild; // set while the text populates its own mesh
    VelmirArray* m_QuadScratch;      // UIVertex[4]: one glyph quad under construction
    bool m_NonFiniteRectLogged;

    /// The graphic's constructor, the default settings, an empty string, then the vertex-helper path.
    void Construct();

    /// Created on first use: the mesh generator with room for the current string (the default when empty), the
    /// layout generator with the default room.
    KorvaEngine::TextGenerator* get_MeshTextGenerator();
    KorvaEngine::TextGenerator* get_LayoutTextGenerator();

    KorvaEngine::Font* get_FontAsset() { return Settings()->m_Font; }
    /// A different font moves an enabled text's tracking to the new font and marks everything dirty.
    void set_FontAsset(KorvaEngine::Font* value);
    // Each setter does nothing for the stored value; otherwise it stores and marks geometry and layout dirty
    // (AlignToGeometry: geometry only). LineSpacing compares exactly.
    int32_t get_PointSize() { return Settings()->m_FontSize; }
    void set_PointSize(int32_t value);
    int32_t get_Style() { return Settings()->m_FontStyle; }
    void set_Style(int32_t value);
    bool get_BestFit() { return Settings()->m_BestFit; }
    void set_BestFit(bool value);
    int32_t get_BestFitMin() { return Settings()->m_MinSize; }
    void set_BestFitMin(int32_t value);
    int32_t get_BestFitMax() { return Settings()->m_MaxSize; }
    void set_BestFitMax(int32_t value);
    int32_t get_Anchor() { return Settings()->m_Alignment; }
    void set_Anchor(int32_t value);
    bool get_AlignToGeometry() { return Settings()->m_AlignByGeometry; }
    void set_AlignToGeometry(bool value);
    bool get_RichText() { return Settings()->m_RichText; }
    void set_RichText(bool value);
    int32_t get_HorizontalOverflow() { return Settings()->m_HorizontalOverflow; }
    void set_HorizontalOverflow(int32_t value);
    int32_t get_VerticalOverflow() { return Settings()->m_VerticalOverflow; }
    void set_VerticalOverflow(int32_t value);
    float get_LineSpacing() { return Settings()->m_LineSpacing; }
    void set_LineSpacing(float value);

    VelmirString* get_Content() { return m_Content; }
    /// Null or empty empties a non-empty string and marks geometry only; a different string (ordinal) is stored
    /// and marks geometry and layout.
    void set_Content(VelmirString* value);

    /// 1 without a live canvas; the canvas's scale for a missing or dynamic font; for a static font its own size
    /// over the point size (1 when either is below 1).
    float get_PixelsPerUnit();
    /// The font material's main texture, else the assigned material's, else the graphic's.
    KorvaEngine::Texture* get_PrimaryTexture();
    /// Nothing while the font is missing (the renderer keeps its mesh); else the graphic's rebuild.
    void RebuildGeometry();
    /// The tracker's call after the font's glyph texture was rebuilt: drops the cached mesh result and rebuilds
    /// now during a canvas rebuild, else marks everything dirty. Ignored while the text populates itself.
    void OnFontTextureRebuilt();
    /// The engine's built-in font resource ("Arial.ttf").
    void UseBuiltinFont();
    KorvaEngine::TextGenerationSettings BuildGenerationSettings(KorvaEngine::Vector2 extents);
    /// Anchors 0..8 to their pivot (upper left (0, 1) ... lower right (1, 0)); any other value (0, 0).
    static KorvaEngine::Vector2 AnchorPivot(int32_t anchor);

    void OnEnable();
    void OnDisable();
    void OnPopulateMesh(VertexHelper* helper);

    // Layout sizes, measured on the stored string.
    void ComputeWidthInputs() {}
    void ComputeHeightInputs() {}
    float get_minimumWidth() { return 0.0f; }
    float get_minimumHeight() { return 0.0f; }
    /// Measured with zero extents.
    float get_idealWidth();
    /// Measured with the snapped rect's width and zero height.
    float get_idealHeight();
    float get_stretchWidth() { return -1.0f; }
    float get_stretchHeight() { return -1.0f; }
    int32_t get_sourcePriority() { return 0; }

    /// The (overridable) string the mesh is made of.
    VelmirString* CallContent();

private:
    TextFontSettings* Settings();
    template <typename T> void ChangeSetting(T& field, T value, bool marksLayout);
};

/// Registers "Korva.UI.Text" (after the settings record, before the tracker).
void RegisterUITextClasses(VelmirImage* image);
} // namespace KorvaUI

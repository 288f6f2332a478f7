// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native record behind a script's text generator: turns a text and its settings into UI vertices (four per
// character), character and line records and the size of the text rectangle, placed by anchor and pivot and
// flipped to UI space (y up). Runs the text mesh generator, once per best-fit attempt. Main thread.
#pragma once

#include <cstdint>

#include "Modules/TextRendering/TextGenerator/UIStructs.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace TextRendering
{
class Font;

// Populate's error word.
enum TextGenerationError : uint32_t
{
    kTextGenerationNoError = 0,
    kTextGenerationSizeOnStaticFont = 1,
    kTextGenerationStyleOnStaticFont = 2,
    kTextGenerationNoFont = 4,
};

// TextAnchor: upper left, upper centre, upper right, middle ..., lower ... (0..8).
struct TextGenerationSettings
{
    core::string text;
    Font* font = nullptr;
    ColorRGBAf color{1, 1, 1, 1};
    int fontSize = 0; // points; 0 = the font's own size for dynamic fonts
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int bestFitMinSize = 0;
    int bestFitMaxSize = 0;
    int verticalOverflow = 0;   // 1: lines may run below the extents
    int horizontalOverflow = 0; // 1: no wrapping
    bool updateBounds = false;
    int anchor = 0;
    Vector2f extents{0, 0};
    Vector2f pivot{0, 0};
    bool keepOverflowingLines = false;
    bool alignByGeometry = false;
};

class TextGenerator
{
public:
    TextGenerator();

    /// Lays the text out; returns whether results were produced (false only without a font: error 4). The font's
    /// size and style refusals are ORed into `error`. Each call replaces all results.
    bool Populate(const TextGenerationSettings& settings, uint32_t* error);

    bool IsPopulated() const { return m_Populated; }
    /// Characters and lines of the last population; 0 when it failed.
    int GetCharacterCount() const { return m_Populated ? static_cast<int>(m_Characters.size()) : 0; }
    int GetLineCount() const { return m_Populated ? static_cast<int>(m_Lines.size()) : 0; }
    float GetRectExtentsWidth() const { return m_RectExtentsWidth; }
    float GetRectExtentsHeight() const { return m_RectExtentsHeight; }
    int GetVertexCount() const { return m_VertexCount; }
    int GetFontSizeUsed() const { return m_FontSizeUsed; }
    const dynamic_array<UIVertex>& GetVertices() const { return m_Vertices; }
    const dynamic_array<UICharInfo>& GetCharacters() const { return m_Characters; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }

private:
    dynamic_array<UIVertex> m_Vertices;
    dynamic_array<UICharInfo> m_Characters;
    dynamic_array<UILineInfo> m_Lines;
    bool m_Populated = false;
    float m_RectExtentsWidth = 0.0f;
    float m_RectExtentsHeight = 0.0f;
    int m_VertexCount = 0;
    int m_FontSizeUsed = 0;
};
} // namespace TextRendering

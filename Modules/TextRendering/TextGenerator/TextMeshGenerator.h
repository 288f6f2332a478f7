// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The one text layout engine: lays a UTF-16 string out into glyph quads, four vertices per input character in
// input order (tags, spaces and line breaks get quads of zero area), with rich-text tags, kerning, tabs, word
// wrap, alignment around x = 0 and lines stacked downwards (y grows down) until the height limit. A generator
// lives for one layout: construct, Setup, Layout, read the results. Main thread (it asks fonts for glyphs).
#pragma once

#include <cstdint>

#include "Modules/TextRendering/TextGenerator/RichTextTags.h"
#include "Modules/TextRendering/TextGenerator/UIStructs.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Mesh;

namespace TextRendering
{
class Font;
struct TextMeshCacheEntry;

inline constexpr int kMaxTextMeshCharacters = 16382; // 4 × 16382 + 4 vertices keep every index in 16 bits
inline constexpr int kMaxTextMeshMaterials = 8;

struct TextMeshSettings
{
    ColorRGBA32 color{255, 255, 255, 255};
    int size = 0;           // pixels; 0 = the font's size
    Vector2f extents{0, 0}; // x: wrapping width (0 or less: no wrapping); y: bottom limit of the lines
    bool richText = false;
    int fontStyle = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f; // multiplier
    float pixelsPerUnit = 1.0f;
    float sizeRatio = 1.0f; // best-fit size ÷ requested size
    int alignment = 0;      // 0 left, 1 centre, 2 right; others leave lines where they are
    int tabSize = 4;        // in spaces
    bool snapToPixels = true;
    bool keepOverflowingLines = false;
    bool alignByGeometry = false;
};

// What a text mesh is made of: positions, colours and uv0 of the vertices, one triangle list per material and
// the local bounds.
struct TextMeshContent
{
    const UIVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
    const dynamic_array<uint16_t>* indexLists = nullptr; // subMeshCount lists
    uint32_t subMeshCount = 0;
    Vector3f boundsCenter{0, 0, 0};
    Vector3f boundsExtent{0, 0, 0};
};

// The mesh library's side of text meshes: text layout does not link meshes, so the mesh library installs these.
struct TextMeshWriter
{
    /// Clears `mesh`, or creates one when null (hide flags 61), writes the content and returns the mesh.
    Mesh* (*write)(Mesh* mesh, const TextMeshContent& content) = nullptr;
    /// Destroys a mesh made by `write`.
    void (*destroy)(Mesh* mesh) = nullptr;
};
/// Installs the writer (the mesh library's class registration). Main thread.
void SetTextMeshWriter(const TextMeshWriter& writer);
const TextMeshWriter& GetTextMeshWriter();

class TextMeshGenerator
{
public:
    /// `text` is copied; `output` must already hold 4 vertices per character plus 4 and outlive the generator,
    /// which writes into it and never resizes it.
    TextMeshGenerator(const uint16_t* text, int length, Font& font, const TextMeshSettings& settings,
                      dynamic_array<UIVertex>& output);

    /// Parses the tags, resolves their sizes and materials, asks the font for the characters, sizes the
    /// per-character arrays. Logs "String too long for TextMeshGenerator. Cutting off characters." past the
    /// character limit. Returns true.
    bool Setup();
    /// Lays the text out; false when a line did not fit (the text may have been cut there) or a word had to be
    /// broken. The font ORs its error bits into `errorBits` (may be null).
    bool Layout(uint32_t* errorBits);
    /// The laid-out text's rectangle (y down), placed by the alignment.
    Rectf GetTextRect() const;
    /// Writes the layout into the entry's mesh (made through the installed writer; without one the entry keeps
    /// no mesh) with bounds from the entry's text rectangle, and copies the cursors into the entry.
    void FillMesh(TextMeshCacheEntry& entry) const;

    int GetVertexCount() const { return m_WrittenCharacters * 4; }
    const dynamic_array<Vector2f>& GetCursors() const { return m_Cursor; }
    const dynamic_array<float>& GetCharWidths() const { return m_CharWidth; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    int GetMaterialCount() const { return m_MaterialCount; }
    const dynamic_array<uint16_t>& GetIndexList(int material) const { return m_IndexLists[material]; }
    const dynamic_array<RichTextTag>& GetTags() const { return m_Tags; }

private:
    float Snap(float value) const;
    const TextFormat& Top() const { return m_FormatStack.back(); }
    bool ApplyTags(uint32_t* errorBits);
    void WriteCollapsedQuad(int index);
    void WriteQuad(int index, float left, float top, float right, float bottom, const Rectf& uv, bool flipped);
    void AppendIndices(int index, int material);
    bool LayoutGlyph(int index, uint16_t character, uint32_t* errorBits);
    void LayoutSpace(int index, uint32_t* errorBits);
    bool LayoutTab(int index);
    bool LayoutLineBreak(int index);
    void AlignLine(int first, int measuredLast, int movedLast);
    bool WrapLine(int index);
    bool FinishLine(int first, int end);
    void Move(int first, int last, float dx, float dy);

    dynamic_array<uint16_t> m_Text;
    Font& m_Font;
    TextMeshSettings m_Settings;
    int m_BaseFontSize;
    float m_MaxWidth;
    float m_MaxHeight;
    dynamic_array<UIVertex>& m_Output;

    dynamic_array<RichTextTag> m_Tags;
    dynamic_array<uint16_t> m_IndexLists[kMaxTextMeshMaterials];
    Vector3f m_Pen{0, 0, 0};
    size_t m_NextTag = 0;
    int m_CharIndex = 0;
    int m_PreviousChar = -1;
    int m_WordStart = 0;
    int m_LineStart = 0;
    int m_LastWordEnd = 0;
    int m_CharCount = 0;
    int m_MaterialCount = 1;
    int m_WrittenCharacters = 0;
    float m_MinY = 0.0f;
    float m_MaxY = 0.0f;
    float m_WidestLine = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    int m_WhitespaceRun = 0;
    float m_PreviousDescent = 0.0f;
    int m_TabWidth = 0;
    bool m_Fits = true;
    dynamic_array<TextFormat> m_FormatStack;
    dynamic_array<Vector2f> m_Cursor;
    dynamic_array<float> m_CharWidth;
    dynamic_array<float> m_CharSize;
    dynamic_array<UILineInfo> m_Lines;
};
} // namespace TextRendering

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script text generation API of "KorvaEngine.TextRenderingModule.dll": the records text layout hands out
// (UIVertex, UICharInfo, UILineInfo, byte for byte the engine's), the 96-byte TextGenerationSettings, Font (a
// process-wide texture-rebuilt event and a per-font callback the engine calls when a dynamic font's glyph
// texture is rebuilt) and TextGenerator, which keeps its last text and settings and skips the native work when
// asked again for the same text with equal settings. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

struct VelmirDelegate;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Vector4 tangent;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector2 uv2;
    Vector2 uv3;

    static constexpr Color32 s_DefaultColor{255, 255, 255, 255};
    static constexpr Vector4 s_DefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};
    /// Position 0, normal (0, 0, -1), the default tangent and colour, all uv sets 0.
    static UIVertex get_simpleVert();
};
static_assert(sizeof(UIVertex) == 76);

struct UICharInfo
{
    Vector2 cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12);

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(UILineInfo) == 16);

struct Font;

struct TextGenerationSettings
{
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    int32_t fontStyle;
    int32_t textAnchor;
    bool alignByGeometry;
    bool resizeTextForBestFit;
    int32_t resizeTextMinSize;
    int32_t resizeTextMaxSize;
    bool updateBounds;
    int32_t verticalOverflow;
    int32_t horizontalOverflow;
    Vector2 generationExtents;
    Vector2 pivot;
    bool generateOutOfBounds;

    /// Colours, scale, spacing, extents and pivot approximately; the rest exactly; fonts by the engine-object
    /// rule. generateOutOfBounds takes no part.
    bool Equals(const TextGenerationSettings& other) const;
};
static_assert(sizeof(TextGenerationSettings) == 96);

struct Font : Object
{
    VelmirDelegate* m_FontTextureRebuildCallback; // Action<Font>-shaped: earlier subscribers first

    /// Subscribers of every font's texture rebuild; replaced atomically by add and remove.
    static inline VelmirDelegate* textureRebuilt = nullptr;
    static void add_textureRebuilt(VelmirDelegate* value);
    static void remove_textureRebuilt(VelmirDelegate* value);
    /// Called by the engine after a dynamic font's texture was rebuilt: the static event first, then the font's
    /// own callback. A null font raises NullReferenceException after the static event.
    static void InvokeTextureRebuilt_Internal(Font* font);

    Object* get_material();
    bool get_dynamic();
    int32_t get_fontSize();
    bool HasCharacter(char16_t c);
};

// Error flags of a generation.
enum TextGenerationError : uint32_t
{
    kTextGenerationCustomSizeOnNonDynamicFont = 1,
    kTextGenerationCustomStyleOnNonDynamicFont = 2,
    kTextGenerationNoFont = 4,
};

struct TextGenerator : VelmirObject
{
    void* m_Ptr;
    VelmirString* m_LastString;
    TextGenerationSettings m_LastSettings;
    bool m_HasGenerated;
    uint32_t m_LastValid; // the error flags of the last generation
    VelmirList* m_Verts;
    VelmirList* m_Characters;
    VelmirList* m_Lines;
    bool m_CachedVerts;
    bool m_CachedCharacters;
    bool m_CachedLines;

    static constexpr int32_t kDefaultInitialCapacity = 50;

    /// Creates the native generator and the three lists.
    void _ctor(int32_t initialCapacity);
    void _ctor();
    /// Frees the native generator once (Dispose and the finaliser).
    void Dispose();

    bool Populate(VelmirString* text, TextGenerationSettings settings);
    bool PopulateWithErrors(VelmirString* text, TextGenerationSettings settings, Object* context);
    void Invalidate();
    float GetPreferredWidth(VelmirString* text, TextGenerationSettings settings);
    float GetPreferredHeight(VelmirString* text, TextGenerationSettings settings);

    Rect get_rectExtents();
    int32_t get_characterCount();
    int32_t get_characterCountVisible();
    int32_t get_lineCount();
    VelmirList* get_verts();
    VelmirList* get_characters();
    VelmirList* get_lines();
    void GetVertices(VelmirList* vertices);
    void GetCharacters(VelmirList* characters);
    void GetLines(VelmirList* lines);

private:
    /// The cached generation: the last error flags without native work when text and settings are unchanged.
    uint32_t PopulateWithError(VelmirString* text, const TextGenerationSettings& settings);
    /// The copy handed to the native generator: size, style and best fit dropped for a font that is not dynamic
    /// (with a warning for a live font, whose corrections are ORed into `corrections`).
    TextGenerationSettings ValidatedSettings(const TextGenerationSettings& settings, uint32_t* corrections) const;
    uint32_t PopulateInternal(VelmirString* text, const TextGenerationSettings& settings);
};
} // namespace KorvaEngine

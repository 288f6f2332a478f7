// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The interface through which the immediate-mode GUI reaches text layout without linking the text library
// (GetTextRenderingModule; null when the module is not part of the program). Its operations are in slot order.
// A text-mesh cache entry is one laid-out text with the settings it was made with. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/DynamicArray.h"

class Mesh;

namespace TextRendering
{
class Font;

struct TextMeshCacheEntry
{
    Mesh* mesh = nullptr;       // the drawn mesh; made when meshes are part of the build, else null
    int32_t fontID = 0;         // the font's instance ID (the built-in "Arial.ttf" font when none was given)
    Rectf textRect{0, 0, 0, 0}; // of the laid-out text, y down
    bool snapToPixels = false;
    float wrapWidth = 0.0f;
    int alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 0.0f;
    bool richText = false;
    int anchor = 0;
    int fontSize = 0;
    float pixelsPerUnit = 1.0f;
    int fontStyle = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    dynamic_array<uint16_t> text{MemLabelId(kMemUTF16String)}; // the cache key with the settings
    dynamic_array<Vector2f> cursors{kMemFont};                 // one per character plus one, y down
    int lastUsedFrame = 0;
    int keepFrames = 0; // frames the entry may go unused
};

// Font size (low 32 bits) and style (high 32 bits) travel in one word.
inline uint64_t PackFontSizeAndStyle(int size, int style)
{
    return static_cast<uint32_t>(size) | (static_cast<uint64_t>(static_cast<uint32_t>(style)) << 32);
}

class ITextRendering
{
public:
    /// The cached entry of this text and these settings, laid out on a miss; null without any font. `anchor` 9
    /// matches entries of any anchor and alignment; `alignment` 3 takes it from the anchor. The entry belongs to
    /// the cache and lives until it goes more than `keepFrames` frames unused, a scene is integrated or ClearCache.
    virtual TextMeshCacheEntry* GetTextMesh(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                            bool richText, bool snapToPixels, ColorRGBA32 color, uint64_t fontSizeAndStyle,
                                            float wrapWidth, float tabSize, float lineSpacing, float pixelsPerUnit,
                                            int keepFrames) = 0;
    /// The cursor before character `index` (clamped to the text) placed in the GUI rectangle.
    virtual Vector2f GetCursorPosition(const TextMeshCacheEntry& entry, const Rectf& rect, int index) = 0;
    /// The character index whose cursor is nearest `position` in the GUI rectangle.
    virtual int GetCursorIndex(const TextMeshCacheEntry& entry, const Rectf& rect, const Vector2f& position) = 0;
    /// Destroys every entry.
    virtual void ClearCache() = 0;
    /// How many of the characters fit in `width`; -1 when a character has no advance.
    virtual int GetCharacterCountInWidth(Font* font, const uint16_t* characters, int count, int size, int style, float width) = 0;

protected:
    ~ITextRendering() = default;
};
} // namespace TextRendering

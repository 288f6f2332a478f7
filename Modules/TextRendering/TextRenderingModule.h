// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The text rendering module: installs the process-wide ITextRendering behind which lies the text-mesh cache
// (one laid-out text per entry, reused while drawn again, dropped after a few unused frames), and ages the cache
// once per frame. Main thread; the cache array is created under a spin lock on first use.
#pragma once

#include <cstddef>

#include "Runtime/Modules/TextRenderingInterface.h"

namespace TextRendering
{
class TextRenderingModule final : public ITextRendering
{
public:
    TextMeshCacheEntry* GetTextMesh(const uint16_t* text, int length, Font* font, int anchor, int alignment, bool richText,
                                    bool snapToPixels, ColorRGBA32 color, uint64_t fontSizeAndStyle, float wrapWidth,
                                    float tabSize, float lineSpacing, float pixelsPerUnit, int keepFrames) override;
    Vector2f GetCursorPosition(const TextMeshCacheEntry& entry, const Rectf& rect, int index) override;
    int GetCursorIndex(const TextMeshCacheEntry& entry, const Rectf& rect, const Vector2f& position) override;
    void ClearCache() override;
    int GetCharacterCountInWidth(Font* font, const uint16_t* characters, int count, int size, int style, float width) override;
};

/// Fills the module's static record (initialise: StartTextRenderingModule, clean-up: CleanupTextRenderingModule).
/// Called by the Font class's registration. Main thread, before the modules are initialised.
void RegisterTextRenderingModule();
/// Creates the module object and makes it the global interface; installs the cache ageing as the loop's
/// cached-data clean-up hook; empties the cache after a loaded scene is integrated and when the graphics device
/// cleans up. A second call changes nothing.
void StartTextRenderingModule();
/// Undoes StartTextRenderingModule, destroys the cache entries and frees the cache array.
void CleanupTextRenderingModule();

/// Destroys the entries that went more than their keepFrames frames unused (once per frame).
void AgeTextMeshCache();
/// Destroys every entry (fonts call it when their glyphs move).
void ClearTextMeshCache();
/// Entries in the cache.
size_t GetTextMeshCacheSize();
/// Where an entry's origin goes in the GUI rectangle for its anchor (snapped when the entry snaps).
Vector2f GetTextOffset(const TextMeshCacheEntry& entry, const Rectf& rect);
} // namespace TextRendering

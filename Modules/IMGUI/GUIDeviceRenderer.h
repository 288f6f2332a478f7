// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GUI drawing on the graphics device: the clip texture, the two clip materials, textured quads with fixed
// borders, and the device side of style drawing (`GUIDeviceStyleRenderer`).
//
// The clip texture is a 16 x 16 single-channel texture named "KorvaGUIClip" whose texels are 255 except its
// one-texel border (0), point filtered and clamped, published as the global shader texture "_GUIClipTexture";
// the clip shaders multiply their alpha by it where the clip matrix maps a GUI position. The texture material uses
// "Hidden/Internal-GUITextureClip" (its "_ManualTex2SRGB" is 1 in linear colour space), the text material
// "Hidden/Internal-GUITextureClipText"; both are found by name in the script mapper. All three are made on first
// use and kept until released or forgotten. Main thread only; without a device nothing is drawn.
#pragma once

#include <cstdint>

#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Utilities/DynamicArray.h"

class Material;
namespace TextRendering
{
struct TextMeshCacheEntry;
}
class Texture;
class Texture2D;

inline constexpr char kGUIClipTextureName[] = "KorvaGUIClip";
inline constexpr int kGUIClipTextureSize = 16;

/// The clip texture, made (and published as "_GUIClipTexture") on first use; null when it cannot be made.
Texture2D* GetGUIClipTexture();
/// The clip materials; null (logged once per lookup) while their shader is missing.
Material* GetGUITextureClipMaterial();
Material* GetGUITextClipMaterial();
/// Destroys the clip texture and the two materials (tests, and before the object system goes).
void ReleaseGUIDeviceResources();
/// Forgets them without touching the objects: at module clean-up the object system frees what it holds.
void ForgetGUIDeviceResources();

/// Draws `texture` stretched over `rect` (GUI points, y down) with fixed borders (texels of the texture kept at
/// their size on each side) in `color`, through every pass of `material` (or only `pass` when it is 0 or more).
/// The device's projection must map GUI space (the GUI repaint sets it).
void DrawGUITexture(const Rectf& rect, Texture& texture, const RectOffset& border, const ColorRGBA32& color, Material& material,
                    int pass = -1);

/// The device side of style drawing: textures through the texture material, the clip matrix into the device's
/// built-in `korva_GUIClipTextureMatrix`, and text as the text-mesh cache's entry (through the text rendering
/// module; no text without it or without a font: the style's own, else the GUI's default) drawn with the text
/// material over the font's texture, its origin placed by the entry's anchor in the text rectangle. `DrawText`
/// draws the entry the last `LayoutText` made, once.
class GUIDeviceStyleRenderer final : public GUIStyleRenderer
{
public:
    bool TextureExists(InstanceID texture) override;
    Vector2f TextureSize(InstanceID texture) override;
    GUITextLayout LayoutText(const GUIStyle& style, const Rectf& rect, const char16_t* text, float wrapWidth,
                             const ColorRGBA32& color, float pixelsPerUnit) override;
    void DrawTexture(const Rectf& rect, InstanceID texture, const ColorRGBA32& color, const RectOffset& border) override;
    void DrawText(const GUIStyle& style, const Rectf& rect) override;
    void SetClipMatrix(const Matrix4x4f& matrix) override;

private:
    // Owned by the text-mesh cache; valid from LayoutText until the frame's cache ageing.
    TextRendering::TextMeshCacheEntry* m_Text = nullptr;
    InstanceID m_TextFont = kInstanceIDNone;
    dynamic_array<uint16_t> m_TextUnits{MemLabelId(kMemUTF16String)};
};

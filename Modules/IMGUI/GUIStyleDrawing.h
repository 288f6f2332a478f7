// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Drawing a control through a GUI style: the style picks one of its eight states by the control's on, hover,
// active and focus flags, draws that state's background stretched with fixed borders (grown by the overflow),
// then places the content (an image and a text) inside the padding and draws it. Everything is masked by the
// clip texture, whose matrix maps the current clip rectangle onto the texture's inner texels.
//
// While the clip rectangle has no area nothing is drawn: its matrix would need an infinite scale (and give NaN
// at x = 0), so clipping would be undefined.
//
// The device side (textures, text meshes, the two clip materials) is reached through a GUIStyleRenderer, which
// the repaint path supplies. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Utilities/InstanceID.h"

struct GUIState;

enum GUIStyleStateIndex : int
{
    kGUIStyleStateNormal = 0,
    kGUIStyleStateHover = 1,
    kGUIStyleStateActive = 2,
    kGUIStyleStateFocused = 3,
    kGUIStyleStateOnNormal = 4,
    kGUIStyleStateOnHover = 5,
    kGUIStyleStateOnActive = 6,
    kGUIStyleStateOnFocused = 7,
};

enum GUIImagePosition : int32_t
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3,
};

/// A text laid out for drawing: its size and where it sits in the rectangle it was laid out for.
struct GUITextLayout
{
    bool valid = false;
    Vector2f size{0.0f, 0.0f};
};

/// What the style asks of the device side.
class GUIStyleRenderer
{
public:
    /// Whether the texture exists, and its size in texels.
    virtual bool TextureExists(InstanceID texture) = 0;
    virtual Vector2f TextureSize(InstanceID texture) = 0;
    /// Lays the text out for the style (its font, alignment, wrap width, colour) at `pixelsPerUnit` device pixels
    /// per GUI point; invalid when there is no text system or font.
    virtual GUITextLayout LayoutText(const GUIStyle& style, const Rectf& rect, const char16_t* text, float wrapWidth,
                                     const ColorRGBA32& color, float pixelsPerUnit) = 0;
    /// Draws the texture through the clip material, stretched into `rect` with fixed `border`.
    virtual void DrawTexture(const Rectf& rect, InstanceID texture, const ColorRGBA32& color, const RectOffset& border) = 0;
    /// Draws the text last laid out into `rect`.
    virtual void DrawText(const GUIStyle& style, const Rectf& rect) = 0;
    /// The clip-texture matrix changed.
    virtual void SetClipMatrix(const Matrix4x4f& matrix) = 0;

protected:
    ~GUIStyleRenderer() = default;
};

/// What a control shows: a text (UTF-16, may be null or empty) and an image (0 for none).
struct GUIStyleContent
{
    const char16_t* text = nullptr;
    InstanceID image = kInstanceIDNone;
};

struct GUIStyleDrawFlags
{
    bool isHover = false;
    bool isActive = false;
    bool on = false;
    bool hasKeyboardFocus = false;
};

struct GUIContentRects
{
    Rectf image{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf text{0.0f, 0.0f, 0.0f, 0.0f};
    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
};

/// The state a control of these flags draws with (see the file comment).
int GetGUIStyleStateIndex(const GUIStyle& style, GUIStyleRenderer& renderer, bool on, bool isHover, bool isActive,
                          bool hasKeyboardFocus, bool enabled);
/// Places an image of `imageSize` and a text of `textSize` in `contentRect` by image position and alignment (text
/// anchor 0..8); an image is scaled down to fit, never up.
GUIContentRects CalcGUIContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, int32_t imagePosition,
                                    int32_t alignment, const Vector2f& contentOffset);
/// Aligns the rectangle to device pixels, remembers it as the current clip rectangle and gives its clip-texture
/// matrix to the renderer. False, with no matrix given, while the rectangle has no area.
bool SetGUIClipTextureMatrix(const Rectf& rect, GUIStyleRenderer& renderer);
/// The clip rectangle set last.
const Rectf& GetGUICurrentClipRect();
/// Draws a control: background, then content. Nothing is drawn while a clip rectangle has no area.
void DrawGUIStyle(const GUIStyle& style, const GUIState& state, const Rectf& position, const GUIStyleContent& content,
                  const GUIStyleDrawFlags& flags, GUIStyleRenderer& renderer);

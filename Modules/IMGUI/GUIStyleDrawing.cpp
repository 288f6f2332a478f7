// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/GUIStyleDrawing.h"

#include <algorithm>
#include <cmath>

#include "Modules/IMGUI/GUIClipStack.h"
#include "Modules/IMGUI/GUIDrawing.h"
#include "Modules/IMGUI/GUIManager.h"

namespace
{
// Draws one GUI style: its background first, then its text and image on top. DrawGUIStyle settles
// the rectangle and picks the style state, whose index then selects both the background texture
// and the text colour. The content step lays out the text, has CalcGUIContentRects place text and
// image, narrows the clip if needed and puts the visible clip back afterwards. The clip rectangle
// last set is shared by the whole file, so a clip must be set before anything is drawn under it.
Rectf s_GUIStyleClipRect(0.0f, 0.0f, 0.0f, 0.0f);

// Multiplies alpha as well, so tints add up in transparency: 0.5 times 0.5 gives 0.25. White
// changes nothing.
ColorRGBAf GUIStyleMultiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// An ID whose texture no longer exists counts as no background, so state selection falls back
// instead of choosing a state that cannot be drawn.
bool GUIStyleHasBackground(const GUIStyle& style, int index, GUIStyleRenderer& renderer)
{
    const InstanceID texture = style.states[index].background.instanceID;
    return texture != kInstanceIDNone && renderer.TextureExists(texture);
}

bool GUIStyleHasArea(const Rectf& rect)
{
    return rect.width > 0.0f && rect.height > 0.0f;
}

bool GUIStyleHasText(const GUIStyleContent& content)
{
    return content.text != nullptr && content.text[0] != u'\0';
}

// floor(v + 0.5): image sides and centred image positions snap to whole units.
float GUIStyleSnap(float value)
{
    // Halves go up for either sign: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(value + 0.5f);
}

Rectf GUIStyleIntersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet give a size of zero, never a negative one: spans 0 to 10 and 20
    // to 30 give x 20 and width 0.
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

void GUIStyleDrawBackground(const GUIStyle& style, const GUIState& state, const Rectf& rect, int stateIndex,
                            GUIStyleRenderer& renderer)
{
    if (!GUIStyleHasBackground(style, stateIndex, renderer))
        return;
    ColorRGBAf color = GUIStyleMultiply(state.color, state.backgroundColor);
    if (!state.enabled)
        color.a *= 0.5f;
    // Overflow enlarges only the background; the content keeps the original rectangle. With x 10,
    // width 100, left 2 and right 3, the texture is drawn at x 8 with width 105.
    const RectOffset& overflow = style.offsets[3];
    const Rectf grown(rect.x - static_cast<float>(overflow.left), rect.y - static_cast<float>(overflow.top),
                      rect.width + static_cast<float>(overflow.left + overflow.right),
                      rect.height + static_cast<float>(overflow.top + overflow.bottom));
    renderer.DrawTexture(grown, style.states[stateIndex].background.instanceID, ColorRGBA32(color), style.offsets[0]);
}

void GUIStyleDrawContent(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIStyleContent& content,
                         int stateIndex, GUIStyleRenderer& renderer)
{
    ColorRGBAf imageColor = GUIStyleMultiply(state.color, state.contentColor);
    // Built from the image tint before the disabled fade below. Computed after it, the text would
    // be faded twice, to a quarter of its alpha rather than half.
    ColorRGBAf textColor = GUIStyleMultiply(style.states[stateIndex].textColor, imageColor);
    if (!state.enabled)
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    const RectOffset& padding = style.offsets[2];
    // An image whose texture is gone is treated as absent: its size becomes zero and the text gets
    // the whole space.
    const bool hasImage =
        content.image != kInstanceIDNone && style.imagePosition != kGUITextOnly && renderer.TextureExists(content.image);
    const Vector2f imageSize = hasImage ? renderer.TextureSize(content.image) : Vector2f(0.0f, 0.0f);

    GUITextLayout text;
    if (style.imagePosition != kGUIImageOnly && GUIStyleHasText(content))
    {
        // The text's own rectangle: the padded rectangle snapped to whole units.
        const float tx = std::floor(rect.x + static_cast<float>(padding.left) + 0.5f);
        const float ty = std::floor(rect.y + static_cast<float>(padding.top) + 0.5f);
        // The size is the difference of two snapped edges, so both edges land on whole units. With
        // x 0.4, width 10.2 and no padding, the edges are 0 and 11 and the width is 11, whereas
        // snapping the width itself would give 10.
        const Rectf textRect(tx, ty, std::floor(rect.x + rect.width - static_cast<float>(padding.right) + 0.5f) - tx,
                             std::floor(rect.y + rect.height - static_cast<float>(padding.bottom) + 0.5f) - ty);
        float wrapWidth = 0.0f;
        if (style.wordWrap)
        {
            wrapWidth = textRect.width;
            // An image on the left takes part of the line, so the text must wrap in what remains.
            // The text size is not known yet, so the image is scaled to the rectangle alone: a 40
            // by 40 image in 100 by 20 scales by 0.5 and leaves 80 for wrapping.
            if (style.imagePosition == kGUIImageLeft && imageSize.x > 0.0f && imageSize.y > 0.0f)
            {
                const float scale = std::clamp(std::min(textRect.width / imageSize.x, textRect.height / imageSize.y), 0.0f, 1.0f);
                wrapWidth -= GUIStyleSnap(imageSize.x * scale);
            }
        }
        // Laid out at the device's resolution: the GUI's pixels per point times the GUI matrix's scale.
        text = renderer.LayoutText(style, textRect, content.text, wrapWidth, ColorRGBA32(textColor),
                                   state.pixelsPerPoint * state.clipState.GetMatrixScale());
    }
    // A failed or skipped layout counts as zero size, so placement reserves no room for text.
    const Vector2f textSize = text.valid ? text.size : Vector2f(0.0f, 0.0f);

    const Rectf contentRect =
        AlignGUIRectToDevice(Rectf(rect.x + static_cast<float>(padding.left), rect.y + static_cast<float>(padding.top),
                                   rect.width - static_cast<float>(padding.left + padding.right),
                                   rect.height - static_cast<float>(padding.top + padding.bottom)));
    GUIContentRects placed =
        CalcGUIContentRects(contentRect, imageSize, textSize, style.imagePosition, style.alignment, style.contentOffset);
    placed.text = AlignGUIRectToDevice(placed.text);

    const Rectf visible = state.clipState.GetVisibleRect();
    Rectf clip = visible;
    // Only the size of the content decides, not its position: content that fits is never cut to
    // the content rectangle, even when an offset moves it outside.
    if (style.textClipping == 1 && (placed.contentWidth > contentRect.width || placed.contentHeight > contentRect.height))
    {
        // The clip moves by the content offset too, because placement has already moved the text
        // and image by it.
        const Vector2f shift(style.contentOffset.x + style.unserialized[0], style.contentOffset.y + style.unserialized[1]);
        clip = GUIStyleIntersect(Rectf(contentRect.x + shift.x, contentRect.y + shift.y, contentRect.width, contentRect.height),
                                 visible);
    }
    // A clip without area draws neither text nor image.
    if (SetGUIClipTextureMatrix(clip, renderer))
    {
        if (text.valid && placed.text.width != 0.0f)
            renderer.DrawText(style, placed.text);
        if (placed.image.width != 0.0f)
            renderer.DrawTexture(placed.image, content.image, ColorRGBA32(imageColor), RectOffset{});
    }
    // Restores the display's visible area, so that whatever is drawn next is not cut by this
    // style's narrower clip.
    SetGUIClipTextureMatrix(visible, renderer);
}
} // namespace

// Later tests override earlier ones, so active beats focused and focused beats hover, but a state
// is chosen only if its background can be drawn.
int GetGUIStyleStateIndex(const GUIStyle& style, GUIStyleRenderer& renderer, bool on, bool isHover, bool isActive,
                          bool hasKeyboardFocus, bool enabled)
{
    // The same offsets are added to either base, so the on states must keep the order of the plain
    // ones.
    const int base = on ? kGUIStyleStateOnNormal : kGUIStyleStateNormal;
    const int hover = base + kGUIStyleStateHover;
    const int active = base + kGUIStyleStateActive;
    const int focused = base + kGUIStyleStateFocused;
    int result = -1;
    if (isHover && GUIStyleHasBackground(style, hover, renderer))
        result = hover;
    // Focus without a focused background borrows the hover one, even when the mouse is elsewhere.
    if (hasKeyboardFocus)
    {
        if (GUIStyleHasBackground(style, focused, renderer))
            result = focused;
        else if (GUIStyleHasBackground(style, hover, renderer))
            result = hover;
    }
    // Active also needs hover, so a pressed control loses this look once the pointer leaves it.
    if (isHover && isActive && GUIStyleHasBackground(style, active, renderer))
        result = active;
    // A disabled control ignores hover, focus and active. The state returned here may still have
    // no background; it then supplies only its text colour.
    if (!enabled || result < 0 || !GUIStyleHasBackground(style, result, renderer))
    {
        result = base;
        if (on && !GUIStyleHasBackground(style, kGUIStyleStateOnNormal, renderer))
            result = kGUIStyleStateNormal;
    }
    return result;
}

// Works in order: shrink the image, measure image and text together, align that block in the
// rectangle, then place each part inside it. It touches neither the renderer nor shared state.
GUIContentRects CalcGUIContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, int32_t imagePosition,
                                    int32_t alignment, const Vector2f& contentOffset)
{
    const float width = contentRect.width;
    const float height = contentRect.height;
    float iw = imageSize.x;
    float ih = imageSize.y;
    const float tw = textSize.x;
    const float th = textSize.y;
    GUIContentRects result;
    if (iw > 0.0f && ih > 0.0f && imagePosition != kGUITextOnly)
    {
        float scale = 1.0f;
        switch (imagePosition)
        {
        case kGUIImageLeft:
            // The text keeps its full width and the image shrinks into the rest. In 100 by 20 with
            // text 90 wide, a 40 by 40 image scales by the smaller of 0.5 and 0.25, giving 10 by
            // 10. Text wider than the rectangle makes the second ratio negative, and the clamp
            // turns that into no image.
            scale = std::clamp(std::min(height / ih, (width - tw) / iw), 0.0f, 1.0f);
            break;
        case kGUIImageAbove:
            scale = std::clamp(std::min(width / iw, (height - th) / ih), 0.0f, 1.0f);
            break;
        default:
            scale = std::min(std::min(height / ih, width / iw), 1.0f);
            break;
        }
        iw = GUIStyleSnap(iw * scale);
        ih = GUIStyleSnap(ih * scale);
    }
    switch (imagePosition)
    {
    case kGUIImageLeft:
        result.contentWidth = iw + tw;
        result.contentHeight = std::max(ih, th);
        break;
    case kGUIImageAbove:
        result.contentWidth = std::max(iw, tw);
        result.contentHeight = ih + th;
        break;
    case kGUIImageOnly:
        result.contentWidth = iw;
        result.contentHeight = ih;
        break;
    default:
        result.contentWidth = tw;
        result.contentHeight = th;
        break;
    }
    // Alignments run row by row, 0 to 2 top, 3 to 5 middle, 6 to 8 bottom, each from left to
    // right. An unknown value acts as top left.
    static constexpr float kVertical[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    static constexpr float kHorizontal[9] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
    const bool known = alignment >= 0 && alignment < 9;
    // The factor shares out the free space: centred content 40 wide in 100 starts 30 in. Content
    // 120 wide starts at -10 and sticks out equally on both sides.
    const float x0 = contentRect.x + (known ? kHorizontal[alignment] : 0.0f) * (width - result.contentWidth) + contentOffset.x;
    const float y0 = contentRect.y + (known ? kVertical[alignment] : 0.0f) * (height - result.contentHeight) + contentOffset.y;
    switch (imagePosition)
    {
    case kGUIImageLeft:
        result.image = Rectf(x0, y0 + (result.contentHeight - ih) / 2.0f, iw, ih);
        // One unit separates image and text: with x0 10 and an image 16 wide, the text starts at
        // 27. Without an image it starts at 10.
        result.text = Rectf(iw > 0.0f ? x0 + iw + 1.0f : x0, y0 + (result.contentHeight - th) / 2.0f, tw, th);
        break;
    case kGUIImageAbove:
        result.image = Rectf(GUIStyleSnap(x0 + (result.contentWidth - iw) / 2.0f), y0, iw, ih);
        result.text = Rectf(x0 + (result.contentWidth - tw) / 2.0f, y0 + ih, tw, th);
        break;
    case kGUIImageOnly:
        result.image = Rectf(GUIStyleSnap(x0 + (result.contentWidth - iw) / 2.0f), y0, iw, ih);
        break;
    default:
        result.text = Rectf(x0, y0, tw, th);
        break;
    }
    // A side of no length leaves its rectangle empty.
    for (Rectf* placed : {&result.image, &result.text})
        if (placed->width <= 0.0f || placed->height <= 0.0f)
            *placed = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return result;
}

bool SetGUIClipTextureMatrix(const Rectf& rect, GUIStyleRenderer& renderer)
{
    // Recorded before the area test, so after a false result GetGUICurrentClipRect reports the
    // empty rectangle while the renderer still has its previous matrix. Callers must not draw
    // then.
    s_GUIStyleClipRect = AlignGUIRectToDevice(rect);
    if (!GUIStyleHasArea(s_GUIStyleClipRect))
        return false;
    renderer.SetClipMatrix(ComputeGUIClipTextureMatrix(s_GUIStyleClipRect));
    return true;
}

// The reference follows every later clip change; copy the value to keep it.
const Rectf& GetGUICurrentClipRect()
{
    return s_GUIStyleClipRect;
}

void DrawGUIStyle(const GUIStyle& style, const GUIState& state, const Rectf& position, const GUIStyleContent& content,
                  const GUIStyleDrawFlags& flags, GUIStyleRenderer& renderer)
{
    Rectf rect = position;
    if (style.fixedWidth != 0.0f)
        rect.width = style.fixedWidth;
    if (style.fixedHeight != 0.0f)
        rect.height = style.fixedHeight;
    // Aligned after the fixed sizes are applied, so that the rectangle finally drawn is the
    // aligned one.
    rect = AlignGUIRectToDevice(rect);
    // Without shared state, or with the mouse unusable, hover is off, and with it the active look.
    const bool hover = flags.isHover && state.shared != nullptr && state.shared->mouseUsable != 0;
    const int stateIndex =
        GetGUIStyleStateIndex(style, renderer, flags.on, hover, flags.isActive, flags.hasKeyboardFocus, state.enabled);
    if (SetGUIClipTextureMatrix(state.clipState.GetVisibleRect(), renderer))
        GUIStyleDrawBackground(style, state, rect, stateIndex, renderer);
    // Runs even when the background was skipped, since it sets its own clip.
    GUIStyleDrawContent(style, state, rect, content, stateIndex, renderer);
}

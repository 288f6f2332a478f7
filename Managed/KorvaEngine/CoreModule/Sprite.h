// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Sprite, the script side of a sprite in its least form: the queries the widget image reads (rect,
// border, pixels per unit, packing, texture rect, outer and inner texture coordinates, padding, its texture and
// alpha texture), each a binding to the native sprite. A null or destroyed sprite raises NullReferenceException.
// Creation from code is not built. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;
struct Texture2D;

struct Sprite : Object
{
    /// The sprite's rect in its texture, pixels.
    Rect get_rect();
    /// (left, bottom, right, top), pixels.
    Vector4 get_border();
    float get_pixelsPerUnit();
    bool get_packed();
    /// 1 for a rectangle packing, 0 for a tight one.
    int32_t get_packingMode();
    /// Zero for a tightly packed sprite.
    Rect get_textureRect();
    /// (x0, y0, x1, y1) of the sprite's texture rect, and the same inset by the border.
    Vector4 GetOuterUVs();
    Vector4 GetInnerUVs();
    /// (left, bottom, right, top) between the texture rect and the sprite's rect, pixels.
    Vector4 GetPadding();
    /// The texture the sprite draws from, and the separate alpha texture of an alpha-split sprite (null when
    /// there is none or it is missing).
    Texture2D* get_texture();
    Texture2D* get_associatedAlphaSplitTexture();
};
static_assert(sizeof(Sprite) == sizeof(Object));

void RegisterCoreSpriteClasses(VelmirImage* image, CoreModuleClasses& classes);
/// The texture members, once the texture classes are registered.
void RegisterCoreSpriteTextureMembers(CoreModuleClasses& classes);
} // namespace KorvaEngine

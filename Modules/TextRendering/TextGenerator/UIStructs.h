// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records text layout shares with the UI: one vertex (76 bytes, split into streams by the canvas renderer),
// one character (12 bytes) and one line (16 bytes). Scripts copy them byte for byte, so the layouts are fixed.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct UIVertex
{
    Vector3f position{0, 0, 0};
    Vector3f normal{0, 0, -1};
    Vector4f tangent{1, 0, 0, -1};
    ColorRGBA32 color{255, 255, 255, 255};
    Vector2f uv0{0, 0};
    Vector2f uv1{0, 0};
    Vector2f uv2{0, 0};
    Vector2f uv3{0, 0};
};
static_assert(sizeof(UIVertex) == 76);

struct UICharInfo
{
    Vector2f cursorPosition{0, 0}; // UI space, y up
    float charWidth = 0.0f;        // the advance; 0 for characters of rich-text tags
};
static_assert(sizeof(UICharInfo) == 12);

struct UILineInfo
{
    int32_t firstCharacter = 0;
    int32_t lineHeight = 0; // the font's line height at the line's largest size
    float lineTop = 0.0f;
    float leading = 0.0f; // line height minus ascent plus descent, at that size
};
static_assert(sizeof(UILineInfo) == 16);

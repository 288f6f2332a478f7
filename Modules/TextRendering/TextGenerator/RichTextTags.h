// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rich-text markup in UI and GUI strings: <b>, <i>, <color=...>, <size=...>, <material=...> and the self-closing
// <quad ...>. Parsing yields one record per tag in string order; badly nested markup yields none, so the string
// is then laid out literally with its tags visible. Any thread (pure function).
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace TextRendering
{
enum RichTextTagFlags : int
{
    kTagBold = 0x1,
    kTagItalic = 0x2,
    kTagColor = 0x4,
    kTagSize = 0x8,
    kTagMaterial = 0x10,
    kTagQuad = 0x20,
    kTagClosing = 0x8000,
};

struct RichTextTag
{
    int start = 0;  // index of the '<'
    int length = 0; // characters covered, brackets included
    ColorRGBA32 color{255, 255, 255, 255};
    int size = 0;
    int material = 0;
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    int flags = 0;
};

// One entry of the format stack that tags push and pop.
struct TextFormat
{
    int style = 0; // 1 bold, 2 italic
    ColorRGBA32 color{255, 255, 255, 255};
    int size = 0; // pixels
    int material = 0;
};

/// Parses the tags of `text` (UTF-16 units, `length` of them) into `outTags` (emptied first). Leaves it empty
/// when the tags do not nest.
void ParseRichTextTags(const uint16_t* text, int length, dynamic_array<RichTextTag>& outTags);
} // namespace TextRendering

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Color32.h"

#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Runtime/Math/Color.h"

namespace KorvaEngine
{
// Converts between float colours and byte colours, with ToByte doing the narrowing for each
// channel. The assert holds the size and the offsets of r and a to those of ColorRGBA32.
static_assert(sizeof(Color32) == sizeof(ColorRGBA32) && offsetof(Color32, r) == offsetof(ColorRGBA32, r) &&
              offsetof(Color32, a) == offsetof(ColorRGBA32, a));

namespace
{
uint8_t ToByte(float component)
{
    // Clamp01 lets NaN through; NaN is not >= 0, so it becomes 0 here instead of an undefined conversion.
    const float clamped = Mathf::Clamp01(component);
    if (!(clamped >= 0.0f))
        return 0;
    // The cast truncates instead of rounding: 0.5 gives 127.5 and so 127, and 0.999 gives 254. A
    // component of 1 or more gives 255.
    return static_cast<uint8_t>(static_cast<int32_t>(clamped * 255.0f));
}
} // namespace

Color32 Color32::op_Implicit(Color color)
{
    return Color32(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
}

Color Color32::op_Implicit(Color32 color)
{
    // 0 maps to 0 and 255 to exactly 1; 128 gives about 0.502.
    return Color(static_cast<float>(color.r) / 255.0f, static_cast<float>(color.g) / 255.0f, static_cast<float>(color.b) / 255.0f,
                 static_cast<float>(color.a) / 255.0f);
}

VelmirString* Color32::ToString() const
{
    return StringFormatter::Format("RGBA({0}, {1}, {2}, {3})", {r, g, b, a});
}
} // namespace KorvaEngine

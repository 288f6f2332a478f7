// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Color.h"

#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Runtime/Math/Color.h"

namespace KorvaEngine
{
// Implements the script colour as plain arithmetic on four floats, with nothing here clamping the
// components themselves. Hashing and == go through the Vector4 conversion, while Equals compares
// component by component. The assert ties the size and the offsets of r and a to ColorRGBAf, so a
// layout change on either side stops the build.
static_assert(sizeof(Color) == sizeof(ColorRGBAf) && offsetof(Color, r) == offsetof(ColorRGBAf, r) &&
              offsetof(Color, a) == offsetof(ColorRGBAf, a));

Color Color::get_white()
{
    return Color(1.0f, 1.0f, 1.0f, 1.0f);
}

Color Color::get_black()
{
    return Color(0.0f, 0.0f, 0.0f, 1.0f);
}

Color Color::get_clear()
{
    return Color(0.0f, 0.0f, 0.0f, 0.0f);
}

Color Color::op_Multiply(Color color, float s)
{
    return Color(color.r * s, color.g * s, color.b * s, color.a * s);
}

Color Color::Lerp(Color a, Color b, float t)
{
    // Limits t to the range between the two colours: t = 1.5 acts as 1, and t = -2 acts as 0,
    // which gives a for finite components.
    t = Mathf::Clamp01(t);
    return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

Vector4 Color::op_Implicit(Color color)
{
    return Vector4(color.r, color.g, color.b, color.a);
}

Color Color::op_Implicit(Vector4 vector)
{
    return Color(vector.x, vector.y, vector.z, vector.w);
}

bool Color::op_Equality(Color lhs, Color rhs)
{
    return op_Implicit(lhs) == op_Implicit(rhs);
}

bool Color::op_Inequality(Color lhs, Color rhs)
{
    return !op_Equality(lhs, rhs);
}

bool Color::Equals(Color other) const
{
    return FloatEquals(r, other.r) && FloatEquals(g, other.g) && FloatEquals(b, other.b) && FloatEquals(a, other.a);
}

bool Color::Equals(VelmirObject* other) const
{
    // A null result means the object did not unbox as Color; the test comes before the
    // dereference.
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().color);
    return value != nullptr && Equals(*static_cast<const Color*>(value));
}

int32_t Color::GetHashCode() const
{
    // Hashes r, g, b, a as x, y, z, w, so the result is that of the converted Vector4.
    return op_Implicit(*this).GetHashCode();
}

VelmirString* Color::ToString() const
{
    return StringFormatter::Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", {r, g, b, a});
}
} // namespace KorvaEngine

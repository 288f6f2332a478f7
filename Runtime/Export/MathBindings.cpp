// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/MathBindings.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random/Rand.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Computes the matrix, vector, quaternion and random operations that scripts call natively.
// Operands are read through pointers and the result is written through the last one, while the
// random functions return theirs directly. Both interpolations limit their factor with the same
// clamp, and the conversions to Euler angles and from an axis substitute the identity for input
// too short to normalise.
float Clamp01(float t)
{
    // 1.5 gives 1 and -0.2 gives 0; a NaN fails both comparisons and comes out unchanged.
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

void MatrixTRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* result)
{
    result->SetTRS(*position, *rotation, *scale);
}

void MatrixInverse(const Matrix4x4f* matrix, Matrix4x4f* result)
{
    // Inverting into a local keeps the source intact until the outcome is known, so both pointers
    // may name the same matrix.
    Matrix4x4f inverse;
    if (Matrix4x4f::InvertFull(*matrix, inverse))
        *result = inverse;
    else
        std::memset(result->GetPtr(), 0, sizeof(float) * 16); // singular: the all-zero matrix
}

void Vector3Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* result)
{
    *result = Slerp(*a, *b, Clamp01(t));
}

// The conjugate, not normalised: for a non-unit quaternion this is not its true inverse.
void QuaternionInverse(const Quaternionf* q, Quaternionf* result)
{
    *result = Conjugate(*q);
}

void QuaternionLerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    const float clamped = Clamp01(t);
    // q and -q are the same rotation, so a negative dot product flips b to take the shorter way.
    // From (0,0,0,1) to (0,0,0,-1) the flip gives the start again; without it the halfway sum
    // would be zero, with no direction to normalise.
    const Quaternionf to = Dot(*a, *b) < 0.0f ? -*b : *b;
    *result = Normalize(*a + (to - *a) * clamped);
}

// Uses the same rotation order as QuaternionToEulerRad; the two must change together or angles no
// longer survive the round trip.
void QuaternionFromEulerRad(const Vector3f* euler, Quaternionf* result)
{
    *result = EulerToQuaternion(*euler, kOrderDefault);
}

void QuaternionToEulerRad(const Quaternionf* rotation, Vector3f* result)
{
    const float length = Magnitude(*rotation);
    // Scaled to unit length first, so (0,0,0,2) is read as (0,0,0,1); a length near zero must not
    // reach the division.
    const Quaternionf unit = length < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : *rotation * (1.0f / length);
    *result = QuaternionToEuler(unit, kOrderDefault);
}

// `angle` in degrees.
void QuaternionAngleAxis(float angle, const Vector3f* axis, Quaternionf* result)
{
    const float length = Magnitude(*axis);
    if (length > 1e-6f)
    {
        // Degrees to half the angle in radians: 90 is a quarter turn, 1.5708, and half of that is
        // 0.7854.
        const float half = angle / 360.0f * 2.0f * 3.1415927f * 0.5f;
        // Dividing by the length normalises the axis in the same step: for 90 degrees about
        // (0,2,0), s is 0.7071 / 2 and y ends as 0.7071.
        const float s = std::sin(half) / length;
        *result = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
    }
    else
    {
        *result = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

float RandomValue()
{
    return GetGlobalRand().GetFloat();
}

float RandomRange(float min, float max)
{
    const float t = GetGlobalRand().GetFloat();
    // The draw weights min, not max: for 2 to 10, a draw of 0.25 gives 0.5 + 7.5 = 8, and a draw
    // of 0 gives max.
    return t * min + (1.0f - t) * max;
}

int32_t RandomRangeIntBinding(int32_t min, int32_t max)
{
    return RandomRangeInt(GetGlobalRand(), min, max);
}

const ScriptingBinding kMathBindings[] = {
    {"KorvaEngine.Matrix4x4::TRS_Injected", reinterpret_cast<const void*>(&MatrixTRS)},
    {"KorvaEngine.Matrix4x4::Inverse_Injected", reinterpret_cast<const void*>(&MatrixInverse)},
    {"KorvaEngine.Vector3::Slerp_Injected", reinterpret_cast<const void*>(&Vector3Slerp)},
    {"KorvaEngine.Quaternion::Inverse_Injected", reinterpret_cast<const void*>(&QuaternionInverse)},
    {"KorvaEngine.Quaternion::Lerp_Injected", reinterpret_cast<const void*>(&QuaternionLerp)},
    {"KorvaEngine.Quaternion::Internal_FromEulerRad_Injected", reinterpret_cast<const void*>(&QuaternionFromEulerRad)},
    {"KorvaEngine.Quaternion::Internal_ToEulerRad_Injected", reinterpret_cast<const void*>(&QuaternionToEulerRad)},
    {"KorvaEngine.Quaternion::AngleAxis_Injected", reinterpret_cast<const void*>(&QuaternionAngleAxis)},
    {"KorvaEngine.Random::get_value", reinterpret_cast<const void*>(&RandomValue)},
    {"KorvaEngine.Random::Range", reinterpret_cast<const void*>(&RandomRange)},
    {"KorvaEngine.Random::RandomRangeInt", reinterpret_cast<const void*>(&RandomRangeIntBinding)},
};
} // namespace

void RegisterMathBindings()
{
    RegisterBindings(kMathBindings);
}

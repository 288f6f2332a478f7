// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Mathf: the script-facing single-precision math functions. Results must match bit for bit where
// the evaluation order is fixed (scripts compare them against thresholds; layout feeds them back every frame),
// so each function spells its order out and nothing here may be compiled with fast-math.
#pragma once

#include <cstdint>

namespace KorvaEngine
{
// KorvaEngine.MathfInternal: the float limits Mathf.Epsilon is chosen from.
struct MathfInternal
{
    static float FloatMinNormal;   // 2^-126
    static float FloatMinDenormal; // 2^-149
    static bool IsFlushToZeroEnabled;
};

// KorvaEngine.Mathf: a value type without instance fields (one byte in C++, size 1 as a managed struct).
struct Mathf
{
    // The smallest normal float on this target, where denormals flush to zero.
    static float Epsilon;

    static float Sin(float f);
    static float Cos(float f);
    static float Tan(float f);
    static float Acos(float f);
    static float Sqrt(float f);
    static float Abs(float f);
    static float Min(float a, float b);
    static float Max(float a, float b);
    static int32_t Min(int32_t a, int32_t b);
    static int32_t Max(int32_t a, int32_t b);
    static float Pow(float f, float p);
    /// Logarithm of f to base p; a zero quotient is +0.
    static float Log(float f, float p);
    static float Floor(float f);
    /// Round to nearest, ties to even, computed through double.
    static float Round(float f);
    /// Saturating conversions; NaN gives 0.
    static int32_t CeilToInt(float f);
    static int32_t FloorToInt(float f);
    static int32_t RoundToInt(float f);
    /// -1 for negative values and NaN, else 1 (also for -0).
    static float Sign(float f);
    static float Clamp(float value, float min, float max);
    static int32_t Clamp(int32_t value, int32_t min, int32_t max);
    static float Clamp01(float value);
    static float Lerp(float a, float b, float t);
    static float InverseLerp(float a, float b, float value);
    static float Repeat(float t, float length);
    static bool Approximately(float a, float b);
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);

    uint8_t m_Unused = 0;
};
static_assert(sizeof(Mathf) == 1);
} // namespace KorvaEngine

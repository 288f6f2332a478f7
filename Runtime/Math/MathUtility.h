// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scalar helpers shared by the math library: pi, degree conversion, approximate comparison.
#pragma once

#include <cmath>

// The float nearest to pi (3.1415927f); every degree conversion of the engine uses this value.
inline constexpr float kPI = 3.14159265358979323846f;

/// Degrees to radians as d / 360 * 2 * pi, evaluated in that order in single precision.
constexpr float Deg2Rad(float degrees)
{
    return degrees / 360.0f * 2.0f * kPI;
}

/// Radians to degrees as r / (2 * pi) * 360.
constexpr float Rad2Deg(float radians)
{
    return radians / (2.0f * kPI) * 360.0f;
}

/// True when |a - b| <= epsilon; a NaN difference gives false.
inline bool CompareApproximately(float a, float b, float epsilon)
{
    return std::fabs(a - b) <= epsilon;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioUtilities.h"

#include <algorithm>
#include <cmath>

namespace
{
// log2(x) for x > 0: the binary exponent plus a cubic in the mantissa fraction m in [0, 1).
float FastLog2(float x)
{
    int exponent = 0;
    const float mantissa = std::frexp(x, &exponent); // x = mantissa x 2^exponent, mantissa in [0.5, 1)
    const float m = mantissa * 2.0f - 1.0f;
    return static_cast<float>(exponent - 1) + m * 1.4379071f + m * m * (m * 0.19438113f - 0.6322882f);
}

// 2^y: the whole power exactly, the fraction by a quadratic.
float FastExp2(float y)
{
    const float whole = std::floor(y);
    const float f = y - whole;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, static_cast<int>(whole));
}
} // namespace

float SmoothingCoefficient(float fraction, float steps)
{
    if (steps <= 0.0f)
        return 1.0f;
    const float remaining = 1.0f - fraction;
    if (remaining <= 0.0f)
        return 1.0f; // the whole distance at once
    const float perStep = std::max(FastLog2(remaining) / steps, -127.0f);
    return 1.0f - FastExp2(perStep);
}

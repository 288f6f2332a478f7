// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Mathf.h"

#include <bit>
#include <cmath>
#include <limits>

namespace KorvaEngine
{
// Constant-initialised, so they hold their values before any script code runs (the managed class
// initialisers run in this order too: the limits first, then Epsilon from them).
namespace
{
// The three constants are constexpr, so the public statics below get their values at compile time
// and no start-up order between source files matters.
constexpr float kFloatMinNormal = std::numeric_limits<float>::min();
constexpr float kFloatMinDenormal = std::numeric_limits<float>::denorm_min();
constexpr bool kFlushToZero = true;
static_assert(kFloatMinNormal == 1.17549435e-38f);
} // namespace

float MathfInternal::FloatMinNormal = kFloatMinNormal;
float MathfInternal::FloatMinDenormal = kFloatMinDenormal;
bool MathfInternal::IsFlushToZeroEnabled = kFlushToZero;
// Epsilon is a copy chosen once: with the flag true it is 2^-126, about 1.18e-38. Writing to the
// MathfInternal fields later does not change it.
float Mathf::Epsilon = kFlushToZero ? kFloatMinNormal : kFloatMinDenormal;

namespace
{
int32_t SaturateToInt(double value)
{
    // NaN has to be caught first. It fails both range comparisons below and would reach the cast,
    // which is undefined for NaN.
    if (std::isnan(value))
        return 0;
    // Both limits are exact in double, whereas a float would round 2147483647 up to 2^31. 3e9 and
    // +infinity stop here and give 2147483647.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

double RoundTiesToEven(double x)
{
    double integral = 0.0;
    const double fraction = std::modf(x, &integral);
    if (x >= 0.0)
    {
        if (fraction == 0.5)
            return std::fmod(integral, 2.0) == 0.0 ? integral : integral + 1.0;
        // The sum needs double: the float just below 0.5 plus 0.5 would round to 1 in float
        // arithmetic and come out as 1 instead of 0.
        return std::floor(x + 0.5);
    }
    if (fraction == -0.5)
        return std::fmod(integral, 2.0) == 0.0 ? integral : integral - 1.0;
    return std::ceil(x - 0.5);
}
} // namespace

float Mathf::Sin(float f)
{
    // Evaluated in double and rounded once to float, as are Cos, Tan, Acos, Pow and Log. The float
    // overloads could differ in the last bit.
    return static_cast<float>(std::sin(static_cast<double>(f)));
}

float Mathf::Cos(float f)
{
    return static_cast<float>(std::cos(static_cast<double>(f)));
}

float Mathf::Tan(float f)
{
    return static_cast<float>(std::tan(static_cast<double>(f)));
}

float Mathf::Acos(float f)
{
    return static_cast<float>(std::acos(static_cast<double>(f)));
}

float Mathf::Sqrt(float f)
{
    return std::sqrt(f);
}

float Mathf::Abs(float f)
{
    // Clears only the sign bit, so -0 becomes +0 and no comparison or branch is involved.
    return std::bit_cast<float>(std::bit_cast<uint32_t>(f) & 0x7FFFFFFFu);
}

float Mathf::Min(float a, float b)
{
    // A comparison with NaN is false, so the second argument wins: Min(NaN, 1) is 1 but Min(1,
    // NaN) is NaN. Swapping the operands would change that.
    return a < b ? a : b;
}

float Mathf::Max(float a, float b)
{
    return a > b ? a : b;
}

int32_t Mathf::Min(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int32_t Mathf::Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

float Mathf::Pow(float f, float p)
{
    return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p)));
}

float Mathf::Log(float f, float p)
{
    const double quotient = std::log(static_cast<double>(f)) / std::log(static_cast<double>(p));
    // Log(1, 0.5) divides 0 by a negative number and yields -0, which this test turns into +0.
    return quotient == 0.0 ? 0.0f : static_cast<float>(quotient);
}

float Mathf::Floor(float f)
{
    return std::floor(f);
}

float Mathf::Round(float f)
{
    return static_cast<float>(RoundTiesToEven(static_cast<double>(f)));
}

int32_t Mathf::CeilToInt(float f)
{
    return SaturateToInt(std::ceil(static_cast<double>(f)));
}

int32_t Mathf::FloorToInt(float f)
{
    return SaturateToInt(std::floor(static_cast<double>(f)));
}

int32_t Mathf::RoundToInt(float f)
{
    // The rounded value is integral, so truncation is exact; out-of-range values saturate instead of
    // being undefined.
    return SaturateToInt(RoundTiesToEven(static_cast<double>(f)));
}

float Mathf::Sign(float f)
{
    return f >= 0.0f ? 1.0f : -1.0f;
}

float Mathf::Clamp(float value, float min, float max)
{
    // NaN fails both tests and is returned unchanged.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t Mathf::Clamp(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float Mathf::Clamp01(float value)
{
    if (value < 0.0f)
        return 0.0f;
    // Written so that NaN passes through.
    return value > 1.0f ? 1.0f : value;
}

float Mathf::Lerp(float a, float b, float t)
{
    // Clamping t rules out extrapolation: Lerp(2, 10, 0.25) is 8 * 0.25 + 2 = 4, and t = 3 acts
    // like t = 1.
    return (b - a) * Clamp01(t) + a;
}

float Mathf::InverseLerp(float a, float b, float value)
{
    // Equal ends would divide by zero below. Descending ranges work: InverseLerp(20, 10, 12.5) is
    // -7.5 / -10 = 0.75.
    if (a == b)
        return 0.0f;
    return Clamp01((value - a) / (b - a));
}

float Mathf::Repeat(float t, float length)
{
    // Floor, unlike truncation, wraps negative t upward: Repeat(-1, 3) is -1 + 3 = 2. The tests
    // that follow catch rounding that lands just outside 0..length.
    float r = t - Floor(t / length) * length;
    if (r > length)
        r = length;
    return r < 0.0f ? 0.0f : r;
}

bool Mathf::Approximately(float a, float b)
{
    const float absA = Abs(a);
    const float absB = Abs(b);
    const float largest = absA > absB ? absA : absB;
    const float relative = largest * 0.000001f;
    // The fixed floor serves values near zero. For two zeros the relative part is 0, and the
    // strict comparison at the end would fail without it. For 1000 and 1000.0005 the relative
    // part, 0.001, decides.
    const float floor = Epsilon * 8.0f;
    const float tolerance = relative > floor ? relative : floor;
    return Abs(b - a) < tolerance;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // The lower bound keeps omega finite, at most about 20000.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // A rational approximation of e^-x: for x = 1 it gives 1 / 2.715 = 0.3683, against 0.3679.
    const float decay = 1.0f / ((x + 1.0f) + x * (x * 0.48f) + x * (x * (x * 0.235f)));
    float change = current - target;
    const float savedTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    if (change < -maxChange)
        change = -maxChange;
    else if (change > maxChange)
        change = maxChange;
    // The working target is pulled to within maxChange of current, so the real one must already be
    // in savedTarget for the overshoot test.
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    float output = target + decay * (change + temp);
    float velocity = 0.0f;
    // Both sides agree when the step has reached or passed the real target from either direction;
    // the output then snaps to it.
    if ((savedTarget - current > 0.0f) == (output > savedTarget))
    {
        output = savedTarget;
        velocity = (output - savedTarget) / deltaTime;
    }
    else
        velocity = decay * (currentVelocity - omega * temp);
    // The velocity is state between steps: the caller must pass the same variable back on the next
    // call.
    currentVelocity = velocity;
    return output;
}
} // namespace KorvaEngine

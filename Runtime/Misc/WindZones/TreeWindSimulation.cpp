// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/WindZones/TreeWindSimulation.h"

#include <algorithm>
#include <cmath>

namespace
{
// The gust generator shared by every simulation (xorshift128).
struct TreeWindRandom
{
    // Xorshift never leaves an all-zero state, so at least one word must start non-zero. The state
    // is shared, so the numbers a simulation draws depend on the order in which all of them
    // advance.
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;

    // Scales the low 23 bits to a value from 0 up to, but not including, 1.
    float Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return static_cast<float>(w & 0x7FFFFFu) * 1.1920930e-7f;
    }
};
TreeWindRandom s_TreeWindRandom;

Vector3f TreeWindNormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0, 0, 0);
}

Vector3f TreeWindLerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// S-curve centred on 0.5 that does not quite reach its ends: about 0.0025 at g = 0 and 0.9975 at g
// = 1.
double TreeWindSigmoid(double g)
{
    return 1.0 / (1.0 + std::exp(-(12.0 * g - 6.0)));
}
} // namespace

// Restores the starting state, which makes the gusts of a run repeatable.
void ResetTreeWindRandom()
{
    s_TreeWindRandom = TreeWindRandom();
}

// Only notes where a change starts and when it ends; Advance does the easing. Setting the same
// target again leaves a running change alone instead of restarting it.
void TreeWindSimulation::SetWind(const Vector3f& direction, float strength)
{
    if (direction.x != m_TargetDirection.x || direction.y != m_TargetDirection.y || direction.z != m_TargetDirection.z)
    {
        m_TargetDirection = direction;
        m_DirectionChangeStart = m_LastTime;
        const float agreement = m_Direction.x * direction.x + m_Direction.y * direction.y + m_Direction.z * direction.z;
        // Maps the dot product of two unit vectors to 0 (same direction) up to 1 (opposite). With
        // a response time of 4 s, a quarter turn has change 0.5 and takes 4 x 0.75 = 3 s, a
        // reversal the full 4 s.
        const float change = 1.0f - (agreement + 1.0f) * 0.5f;
        m_DirectionChangeEnd = m_LastTime + m_Parameters[kDirectionResponse] * (0.5f + 0.5f * change);
        m_DirectionAtChangeStart = m_Direction;
        m_MiddleDirection = TreeWindNormalizedOrZero(TreeWindLerp(m_Direction, direction, 0.5f));
    }
    if (strength != m_TargetStrength)
    {
        m_StrengthChangeStart = m_LastTime;
        const float change = std::fabs(strength - m_Strength);
        // The larger the step, the longer it takes: with a response time of 2 s, going from 0 to 1
        // takes 2 s and from 0.5 to 1 takes 1.5 s.
        m_StrengthChangeEnd = m_LastTime + m_Parameters[kStrengthResponse] * (0.5f + 0.5f * change);
        m_StrengthAtChangeStart = m_Strength;
        m_TargetStrength = strength;
    }
}

float TreeWindSimulation::SampleCurve(int index) const
{
    // Blends two neighbouring samples of the ten-value curve that begins at index. The sample
    // position is set in Advance and shared by all curves, so it has to be current before any
    // call.
    return m_Parameters[index + m_SampleLow] * (1.0f - m_SampleFraction) + m_Parameters[index + m_SampleHigh] * m_SampleFraction;
}

void TreeWindSimulation::UpdateGust(double now, double dt)
{
    // A new gust may begin once the last one has died away or while it holds, but not during its
    // rise or fall.
    const bool mayStart = now > m_GustFallEnd || (now > m_GustRiseEnd && now < m_GustHoldEnd);
    if (mayStart)
    {
        const float r = s_TreeWindRandom.Next();
        // For a positive dt the factor cancels, so the frequency acts as a percentage per call: 25
        // starts a gust in about a quarter of the calls that reach this test. With dt = 0 both
        // sides are 0 and nothing starts.
        if ((1.0 - r) * dt < m_Parameters[kGustFrequency] * dt * 0.01)
        {
            m_GustStart = now;
            // A gust that starts during another's hold rises or sinks from the current value,
            // without a jump to 0.
            m_GustStartValue = m_Gust;
            float draw = s_TreeWindRandom.Next();
            // A gust never takes the effective strength past 1.
            const double target = std::min<double>(
                m_Parameters[kGustStrengthMin] * draw + m_Parameters[kGustStrengthMax] * (1.0f - draw), 1.0 - m_Strength);
            m_GustTarget = target;
            // Base duration for the gust. With a response time of 2 s, strength 0.75 and target
            // 0.25 it is 2 x (0.5 + 0.25) = 1.5 s; a rise factor of 0.1 then gives a rise of 0.15
            // to 0.3 s.
            const double t = m_Parameters[kStrengthResponse] * (0.5 + 0.5 * std::fabs(target - m_Strength));
            // A target below the current gust is approached at the fall rate even though this is
            // the rise phase.
            const double k = target > m_Gust ? m_Parameters[kGustRise] : m_Parameters[kGustFall];
            draw = s_TreeWindRandom.Next();
            m_GustRiseEnd = now + k * (t * draw + 2.0 * t * (1.0 - draw));
            draw = s_TreeWindRandom.Next();
            m_GustHoldEnd = m_GustRiseEnd + (m_Parameters[kGustHoldMin] * draw + m_Parameters[kGustHoldMax] * (1.0 - draw));
            draw = s_TreeWindRandom.Next();
            m_GustFallEnd = m_GustHoldEnd + m_Parameters[kGustFall] * (2.0 * t * draw + 3.0 * t * (1.0 - draw));
        }
    }
    // Between the rise end and the hold end neither branch runs, so m_Gust keeps its value.
    if (now < m_GustRiseEnd)
    {
        const double g = (now - m_GustStart) / (m_GustRiseEnd - m_GustStart);
        const double s = TreeWindSigmoid(g);
        m_Gust = static_cast<float>(m_GustTarget * s + m_GustStartValue * (1.0 - s));
    }
    else if (now > m_GustHoldEnd && m_GustFallEnd > 0.0 && m_GustFallEnd > m_GustHoldEnd)
    {
        const double g = (now - m_GustHoldEnd) / (m_GustFallEnd - m_GustHoldEnd);
        // At the fall end s is still slightly below 1; it passes 1 soon after, and the clamp below
        // then pins the gust at 0.
        const double s = 0.5 * g + 0.5 * TreeWindSigmoid(g);
        m_Gust = static_cast<float>(m_GustTarget * (1.0 - s));
    }
    m_Gust = std::clamp(m_Gust, 0.0f, 1.0f);
}

void TreeWindSimulation::Advance(double now, bool reset)
{
    if (reset)
    {
        // Afresh: the wind just set holds at once and no time has passed.
        m_LastTime = -1.0;
        // Zero spans make both eases trivial further down: the direction takes its target and the
        // strength its start value, so both must hold the new wind. Gust, phases and displacement
        // carry on through a reset.
        m_Direction = m_TargetDirection;
        m_DirectionAtChangeStart = m_TargetDirection;
        m_DirectionChangeStart = m_DirectionChangeEnd = 0.0;
        m_Strength = m_StrengthAtChangeStart = m_TargetStrength;
        m_StrengthChangeStart = m_StrengthChangeEnd = 0.0;
    }
    // -1 marks that there is no earlier time, so the first step and every reset have dt = 0.
    const double dt = m_LastTime == -1.0 ? 0.0 : now - m_LastTime;
    m_LastTime = now;
    // Runs before the strength is eased, so the gust's limit uses the strength of the previous
    // Advance.
    if (m_Gusting)
        UpdateGust(now, dt);

    // Direction: the mean of a linear and a smooth step, through the middle direction.
    const double directionSpan = m_DirectionChangeEnd - m_DirectionChangeStart;
    const float e =
        directionSpan == 0.0 ? 1.0f : static_cast<float>(std::clamp((now - m_DirectionChangeStart) / directionSpan, 0.0, 1.0));
    const float f = 0.5f * e + 0.5f * e * e * (3.0f - 2.0f * e);
    const Vector3f blended = f < 0.5f ? TreeWindLerp(m_DirectionAtChangeStart, m_MiddleDirection, 2.0f * f)
                                      : TreeWindLerp(m_MiddleDirection, m_TargetDirection, 2.0f * (f - 0.5f));
    // Blending two unit vectors shortens the result, so it is brought back to length 1. In a
    // reversal the middle is zero, and the direction therefore flips halfway instead of turning.
    m_Direction = TreeWindNormalizedOrZero(blended);

    // Strength: a smooth step; a change of no length keeps the start value.
    const double strengthSpan = m_StrengthChangeEnd - m_StrengthChangeStart;
    const float u =
        strengthSpan == 0.0 ? 0.0f : static_cast<float>(std::clamp((now - m_StrengthChangeStart) / strengthSpan, 0.0, 1.0));
    const float v = u * u * (3.0f - 2.0f * u);
    m_Strength = m_TargetStrength * v + m_StrengthAtChangeStart * (1.0f - v);

    // Clamped again because the strength can still grow after a gust has fixed its target.
    const float effective = std::clamp(m_Gust + m_Strength, 0.0f, 1.0f);
    m_Displacement[0] += static_cast<float>(dt) * m_Parameters[kDisplacementScale] * m_Direction.x * effective;
    m_Displacement[1] += static_cast<float>(dt) * m_Parameters[kDisplacementScale] * m_Direction.y * effective;

    // Ten samples cover strengths 0 to 1. At 0.5 the position is 4.5: samples 4 and 5 with
    // fraction 0.5.
    const float position = 9.0f * effective;
    const int low = static_cast<int>(position);
    if (low >= 9)
    {
        // At full strength low + 1 would be 10, already the next curve's first value, so both
        // indices stay on the last sample.
        m_SampleLow = m_SampleHigh = 9;
        m_SampleFraction = 0.0f;
    }
    else if (low < 0)
    {
        m_SampleLow = m_SampleHigh = 0;
        m_SampleFraction = 0.0f;
    }
    else
    {
        m_SampleLow = low;
        m_SampleHigh = low + 1;
        m_SampleFraction = position - static_cast<float>(low);
    }

    for (int k = 0; k < 10; ++k)
    {
        // The curve gives the oscillator's speed: 30 per second over 0.5 s moves the phase by 15.
        // Adding the step to the phase, instead of multiplying speed by total time, avoids jumps
        // when the strength changes.
        const double step = dt * static_cast<double>(SampleCurve(kOscillatorCurves + 10 * k));
        m_Steps[k] = static_cast<float>(step);
        m_Phases[k] = static_cast<float>(m_Phases[k] + step);
    }

    // The branch anchor: the wind direction with y raised by the offset, scaled out from the anchor base.
    const Vector3f lifted(m_Direction.x, m_Direction.y + m_Parameters[kAnchorHeightOffset], m_Direction.z);
    const float liftedLength = std::sqrt(lifted.x * lifted.x + lifted.y * lifted.y + lifted.z * lifted.z);
    Vector3f anchor(m_Parameters[kAnchorBase], m_Parameters[kAnchorBase + 1], m_Parameters[kAnchorBase + 2]);
    if (liftedLength > 0.0f)
    {
        // Dividing by the length makes the offset from the base depend only on the two scales.
        // With no length the anchor stays at its base.
        const float scale = m_Parameters[kGlobalScale] * m_Parameters[kAnchorDistanceScale] / liftedLength;
        // Components in the order (x, y + offset, z).
        anchor = Vector3f(anchor.x + lifted.x * scale, anchor.y + lifted.y * scale, anchor.z + lifted.z * scale);
    }
    const float anchorLength = std::sqrt(anchor.x * anchor.x + anchor.y * anchor.y + anchor.z * anchor.z);

    auto value = [&](int index) { return m_Parameters[index]; };
    auto curve = [&](int index) { return SampleCurve(index); };
    auto sharpness = [&](int oscillator, int numerator)
    {
        // The sample is the oscillator's current speed, and the result is ten times the parameter
        // divided by it: 4 at speed 20 gives 2. A standing oscillator gives 0 instead of a
        // division by zero.
        const float sample = curve(kOscillatorCurves + 10 * oscillator);
        return sample < 1.1920929e-7f ? 0.0f : 10.0f * value(numerator) / sample;
    };
    // A reference, so these writes go straight to m_Outputs. They need this step's direction,
    // phases and sample position, hence their place at the end. Slots not assigned below, such as
    // o[4][2], keep what they held.
    float(&o)[kOutputCount][4] = m_Outputs;
    o[0][0] = m_Direction.x;
    o[0][1] = m_Direction.y;
    o[0][2] = m_Direction.z;
    o[0][3] = effective;
    o[1][0] = m_Phases[0];
    o[1][1] = curve(106);
    // Stores the reciprocal; a parameter of 0 yields 1 in place of infinity.
    o[1][2] = value(104) == 0.0f ? 1.0f : 1.0f / value(104);
    o[1][3] = value(105);
    o[2][0] = m_Phases[1];
    o[2][1] = curve(126);
    o[2][2] = m_Phases[2];
    o[2][3] = curve(159);
    o[3][0] = value(157);
    o[3][1] = value(158);
    o[3][2] = value(190);
    o[3][3] = value(191);
    o[4][0] = curve(146);
    // curve(n) covers the ten parameters from n on, value(n) just one: this curve takes 179 to
    // 188, and value(189) below is the next entry.
    o[4][1] = curve(179);
    if (anchorLength > 0.0f)
    {
        o[5][0] = anchor.x / anchorLength;
        o[5][1] = anchor.y / anchorLength;
        o[5][2] = anchor.z / anchorLength;
        o[5][3] = anchorLength;
    }
    else
        o[5][0] = o[5][1] = o[5][2] = o[5][3] = 0.0f;
    o[6][0] = curve(116);
    // The global scale applies to this curve only when its option is set; otherwise the factor is
    // 1.
    o[6][1] = curve(136) * (m_Options[3] != 0 ? value(kGlobalScale) : 1.0f);
    o[6][2] = curve(169) * (m_Options[9] != 0 ? value(kGlobalScale) : 1.0f);
    o[7][0] = value(156);
    o[7][1] = value(189);
    o[8][0] = m_Phases[3];
    o[8][1] = curve(192);
    o[8][2] = value(247);
    o[9][0] = m_Phases[4];
    o[9][1] = curve(202);
    o[9][2] = curve(212);
    o[9][3] = curve(222);
    o[10][0] = curve(232);
    // Pairs with the phase of the same oscillator, 5, in the next slot; output 13 does the same
    // with oscillator 8.
    o[10][1] = sharpness(5, 242);
    o[10][2] = m_Phases[5];
    o[11][0] = m_Phases[6];
    o[11][1] = curve(248);
    o[11][2] = value(303);
    o[12][0] = m_Phases[7];
    o[12][1] = curve(258);
    o[12][2] = curve(268);
    o[12][3] = curve(278);
    o[13][0] = curve(288);
    o[13][1] = sharpness(8, 298);
    o[13][2] = m_Phases[8];
    o[14][0] = m_Phases[9];
    o[14][1] = curve(304);
    o[14][2] = value(314);
    o[14][3] = value(315);
}

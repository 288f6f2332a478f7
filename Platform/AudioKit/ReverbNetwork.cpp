// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/ReverbNetwork.h"

#include <algorithm>
#include <cmath>

namespace audiokit
{
namespace
{
// Loop lengths in samples at 48000 Hz (25 to 37 ms for the combs, 5 to 13 ms for the allpasses), chosen without
// common factors so that the echoes of the loops do not line up. The right side's loops are longer by
// kReverbRightSpread samples, which decorrelates the two sides.
constexpr unsigned kReverbCombLengths[] = {1201, 1303, 1399, 1481, 1559, 1637, 1709, 1787};
constexpr unsigned kReverbAllpassLengths[] = {607, 479, 373, 241};
constexpr unsigned kReverbRightSpread = 31;
constexpr double kReverbTuningRate = 48000.0;
constexpr float kReverbMaxReflectionsDelay = 0.3f;
constexpr float kReverbMaxReverbDelay = 0.1f;
constexpr float kReverbPi = 3.14159265358979f;
// Values below this (-500 dB) are stored as zero: a dying tail reaches exact silence instead of running on in
// denormal numbers, which are slow to compute with.
constexpr float kReverbFloor = 1e-25f;

float ReverbFlush(float value)
{
    return std::fabs(value) < kReverbFloor ? 0.0f : value;
}

size_t ReverbScaledLength(unsigned length, int rate)
{
    return std::max<size_t>(1, static_cast<size_t>(std::lround(length * (rate / kReverbTuningRate))));
}

// The coefficient a of the one-pole low-pass y = (1 - a) x + a y[-1] whose gain at `frequency` is `gain` (0 < gain
// <= 1; DC passes unchanged). From |H|^2 = (1 - a)^2 / (1 - 2a cos w + a^2) = gain^2, the root in [0, 1).
float ReverbLowPassCoefficient(float gain, float frequency, int rate)
{
    if (gain >= 1.0f)
        return 0.0f;
    const double g2 = std::max(static_cast<double>(gain), 1e-4) * std::max(static_cast<double>(gain), 1e-4);
    const double c = std::cos(2.0 * kReverbPi * std::clamp(static_cast<double>(frequency), 1.0, rate * 0.49) / rate);
    const double b = 1.0 - g2 * c;
    const double d = 1.0 - g2;
    const double a = (b - std::sqrt(std::max(b * b - d * d, 0.0))) / d;
    return static_cast<float>(std::clamp(a, 0.0, 0.999));
}
} // namespace

ReverbNetwork::ReverbNetwork(int rate) : m_Rate(rate)
{
    m_PreDelay.assign(static_cast<size_t>(std::ceil((kReverbMaxReflectionsDelay + kReverbMaxReverbDelay) * rate)) + 1, 0.0f);
    for (int s = 0; s < 2; ++s)
    {
        const unsigned spread = s == 0 ? 0 : kReverbRightSpread;
        for (unsigned length : kReverbCombLengths)
            m_Sides[s].combs.push_back(Comb{std::vector<float>(ReverbScaledLength(length + spread, rate), 0.0f)});
        for (unsigned length : kReverbAllpassLengths)
            m_Sides[s].allpasses.push_back(Allpass{std::vector<float>(ReverbScaledLength(length + spread, rate), 0.0f)});
    }
    SetSettings(m_Settings);
}

void ReverbNetwork::SetSettings(const ReverbSettings& settings)
{
    // Settings come from scene data: a value that is not a number takes its default, the rest are kept in range.
    const ReverbSettings defaults;
    const auto pick = [](float value, float fallback, float low, float high)
    { return std::isfinite(value) ? std::clamp(value, low, high) : fallback; };
    m_Settings.roomGain = pick(settings.roomGain, defaults.roomGain, 0.0f, 1.0f);
    m_Settings.roomHFGain = pick(settings.roomHFGain, defaults.roomHFGain, 0.0f, 1.0f);
    m_Settings.reflectionsGain = pick(settings.reflectionsGain, defaults.reflectionsGain, 0.0f, 1.0f);
    m_Settings.reverbGain = pick(settings.reverbGain, defaults.reverbGain, 0.0f, 1.0f);
    m_Settings.decayTime = pick(settings.decayTime, defaults.decayTime, 0.1f, 20.0f);
    m_Settings.decayHFRatio = pick(settings.decayHFRatio, defaults.decayHFRatio, 0.1f, 2.0f);
    m_Settings.reflectionsDelay = pick(settings.reflectionsDelay, defaults.reflectionsDelay, 0.0f, kReverbMaxReflectionsDelay);
    m_Settings.reverbDelay = pick(settings.reverbDelay, defaults.reverbDelay, 0.0f, kReverbMaxReverbDelay);
    m_Settings.hfReference = pick(settings.hfReference, defaults.hfReference, 20.0f, 20000.0f);
    m_Settings.diffusion = pick(settings.diffusion, defaults.diffusion, 0.0f, 100.0f);
    m_AllpassGain = 0.5f * m_Settings.diffusion / 100.0f;
    m_HFCoefficient = ReverbLowPassCoefficient(m_Settings.roomHFGain, m_Settings.hfReference, m_Rate);
    const double decaySamples = static_cast<double>(m_Settings.decayTime) * m_Rate;
    for (Side& side : m_Sides)
        for (Comb& comb : side.combs)
        {
            // A trip round a loop of L samples must lose L / (decay x rate) of 60 dB.
            const double trips = static_cast<double>(comb.line.size());
            const double feedback = std::pow(10.0, -3.0 * trips / decaySamples);
            const double feedbackHF = std::pow(10.0, -3.0 * trips / (decaySamples * m_Settings.decayHFRatio));
            comb.feedback = static_cast<float>(feedback);
            comb.damping = ReverbLowPassCoefficient(static_cast<float>(feedbackHF / feedback), m_Settings.hfReference, m_Rate);
            comb.inputScale = static_cast<float>(std::sqrt(1.0 - feedback * feedback));
        }
}

void ReverbNetwork::Clear()
{
    std::fill(m_PreDelay.begin(), m_PreDelay.end(), 0.0f);
    m_PreDelayIndex = 0;
    m_HFState = 0.0f;
    for (Side& side : m_Sides)
    {
        for (Comb& comb : side.combs)
        {
            std::fill(comb.line.begin(), comb.line.end(), 0.0f);
            comb.index = 0;
            comb.filtered = 0.0f;
        }
        for (Allpass& allpass : side.allpasses)
        {
            std::fill(allpass.line.begin(), allpass.line.end(), 0.0f);
            allpass.index = 0;
        }
    }
}

float ReverbNetwork::RenderSide(Side& side, float input)
{
    float sum = 0.0f;
    for (Comb& comb : side.combs)
    {
        const float delayed = comb.line[comb.index];
        comb.filtered = ReverbFlush(delayed * (1.0f - comb.damping) + comb.filtered * comb.damping);
        comb.line[comb.index] = ReverbFlush(input * comb.inputScale + comb.filtered * comb.feedback);
        comb.index = comb.index + 1 == comb.line.size() ? 0 : comb.index + 1;
        sum += delayed;
    }
    // Uncorrelated combs add their energies: dividing by the square root of their count keeps the tail's energy.
    float signal = sum / std::sqrt(static_cast<float>(side.combs.size()));
    for (Allpass& allpass : side.allpasses)
    {
        const float delayed = allpass.line[allpass.index];
        allpass.line[allpass.index] = ReverbFlush(signal + delayed * m_AllpassGain);
        allpass.index = allpass.index + 1 == allpass.line.size() ? 0 : allpass.index + 1;
        signal = delayed - signal * m_AllpassGain;
    }
    return signal;
}

void ReverbNetwork::Process(const float* in, float* out, unsigned frames, int channels)
{
    const size_t lineLength = m_PreDelay.size();
    const size_t reflectionsLag = static_cast<size_t>(std::lround(m_Settings.reflectionsDelay * m_Rate));
    const size_t tailLag = std::min(
        lineLength - 1, static_cast<size_t>(std::lround((m_Settings.reflectionsDelay + m_Settings.reverbDelay) * m_Rate)));
    const float early = m_Settings.roomGain * m_Settings.reflectionsGain;
    const float late = m_Settings.roomGain * m_Settings.reverbGain;
    for (unsigned f = 0; f < frames; ++f)
    {
        const float* frame = in + static_cast<size_t>(f) * channels;
        const float mono = channels == 1 ? frame[0] : 0.5f * (frame[0] + frame[1]);
        m_PreDelay[m_PreDelayIndex] = mono;
        const float reflection = m_PreDelay[(m_PreDelayIndex + lineLength - reflectionsLag) % lineLength];
        const float tailInput = m_PreDelay[(m_PreDelayIndex + lineLength - tailLag) % lineLength];
        m_PreDelayIndex = m_PreDelayIndex + 1 == lineLength ? 0 : m_PreDelayIndex + 1;
        m_HFState = ReverbFlush(tailInput * (1.0f - m_HFCoefficient) + m_HFState * m_HFCoefficient);
        float* target = out + static_cast<size_t>(f) * channels;
        const float left = RenderSide(m_Sides[0], m_HFState);
        const float right = RenderSide(m_Sides[1], m_HFState);
        if (channels == 1)
            target[0] += early * reflection + late * 0.5f * (left + right);
        else
        {
            target[0] += early * reflection + late * left;
            target[1] += early * reflection + late * right;
        }
    }
}
} // namespace audiokit

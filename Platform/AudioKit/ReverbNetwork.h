// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The kit's reverb algorithm: an early reflection and a late tail of parallel damped comb filters followed by
// series allpass filters, per output side (README, "Reverb"). Deterministic: the same input and settings give the
// same samples on every run. Owned by the system that mixes with it; main thread (the mixing thread).
#pragma once

#include <cstddef>
#include <vector>

namespace audiokit
{
/// What the network renders: levels as linear gains, times in seconds, the reference in Hz, diffusion in percent.
struct ReverbSettings
{
    float roomGain = 0.0f;          // overall level of everything the reverb adds
    float roomHFGain = 1.0f;        // level of the late tail at hfReference, relative to its low frequencies
    float reflectionsGain = 0.0f;   // early reflection, relative to roomGain
    float reverbGain = 0.0f;        // late tail, relative to roomGain
    float decayTime = 1.0f;         // the tail falls by 60 dB in this time (0.1 to 20 s)
    float decayHFRatio = 1.0f;      // decay time at hfReference over decayTime (0.1 to 2; above 1 no extra damping)
    float reflectionsDelay = 0.02f; // from the input to the early reflection (0 to 0.3 s)
    float reverbDelay = 0.04f;      // from the early reflection to the start of the tail (0 to 0.1 s)
    float hfReference = 5000.0f;
    float diffusion = 100.0f; // allpass strength: 100 % is a coefficient of 0.5
};

class ReverbNetwork
{
public:
    /// Sizes the delay lines for `rate` samples per second; starts silent.
    explicit ReverbNetwork(int rate);
    /// Takes effect from the next Process; the lines keep their contents, so a change does not click.
    void SetSettings(const ReverbSettings& settings);
    /// Adds the reverb of `in` to `out`, both `frames` frames of `channels` (1 or 2) interleaved samples. The input
    /// is heard mono (the mean of its sides); the two output sides have differently tuned tails.
    void Process(const float* in, float* out, unsigned frames, int channels);
    /// Forgets everything heard: the next Process starts from silence.
    void Clear();

private:
    struct Comb
    {
        std::vector<float> line;
        size_t index = 0;
        float feedback = 0.0f;   // gain per trip round the loop, from the decay time
        float damping = 0.0f;    // one-pole low-pass in the loop, from the high-frequency decay ratio
        float inputScale = 0.0f; // sqrt(1 - feedback^2): every comb carries the same energy whatever its decay
        float filtered = 0.0f;
    };
    struct Allpass
    {
        std::vector<float> line;
        size_t index = 0;
    };
    struct Side
    {
        std::vector<Comb> combs;
        std::vector<Allpass> allpasses;
    };

    float RenderSide(Side& side, float input);

    int m_Rate;
    ReverbSettings m_Settings;
    std::vector<float> m_PreDelay; // the mono input, for the reflection and the tail's start
    size_t m_PreDelayIndex = 0;
    float m_HFState = 0.0f; // the tail's input low-pass (roomHFGain)
    float m_HFCoefficient = 0.0f;
    float m_AllpassGain = 0.5f;
    Side m_Sides[2];
};
} // namespace audiokit

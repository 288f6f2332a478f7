// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The kit's reverb judged by its output: the impulse response of the network (decay time, levels, silence,
// repeatability) and, through the mixer, which 3D reverbs are heard at the listener and where the reverb unit's
// output joins the mix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/AudioKit/KitReverb.h"
#include "Platform/AudioKit/ReverbNetwork.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"

using namespace audiokit;

namespace
{
constexpr int kReverbTestRate = 48000;

ReverbSettings TailOnly(float decayTime)
{
    ReverbSettings settings;
    settings.roomGain = 1.0f;
    settings.reverbGain = 1.0f;
    settings.reflectionsGain = 0.0f;
    settings.decayTime = decayTime;
    settings.decayHFRatio = 1.0f;
    return settings;
}

// The stereo response of the network to a unit impulse on both sides.
std::vector<float> ImpulseResponse(const ReverbSettings& settings, unsigned frames)
{
    ReverbNetwork network(kReverbTestRate);
    network.SetSettings(settings);
    std::vector<float> in(static_cast<size_t>(frames) * 2, 0.0f);
    in[0] = in[1] = 1.0f;
    std::vector<float> out(in.size(), 0.0f);
    network.Process(in.data(), out.data(), frames, 2);
    return out;
}

// The decay time read from the left side's response: the energy still to come (integrated backwards) falls from
// -5 dB to -25 dB in a third of the time a fall of 60 dB takes.
double MeasuredDecayTime(const std::vector<float>& response)
{
    const size_t frames = response.size() / 2;
    std::vector<double> remaining(frames + 1, 0.0);
    for (size_t f = frames; f-- > 0;)
        remaining[f] = remaining[f + 1] + static_cast<double>(response[f * 2]) * response[f * 2];
    const auto firstBelow = [&](double decibels)
    {
        const double threshold = remaining[0] * std::pow(10.0, decibels / 10.0);
        size_t f = 0;
        while (f < frames && remaining[f] > threshold)
            ++f;
        return f;
    };
    return 3.0 * static_cast<double>(firstBelow(-25.0) - firstBelow(-5.0)) / kReverbTestRate;
}

double Energy(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return sum;
}
} // namespace

TEST(ReverbNetwork, TheTailFallsBySixtyDecibelsInTheDecayTime)
{
    for (float decayTime : {0.5f, 1.0f, 2.0f})
    {
        SCOPED_TRACE(testing::Message() << "decay " << decayTime);
        const std::vector<float> response =
            ImpulseResponse(TailOnly(decayTime), static_cast<unsigned>(1.2f * decayTime * kReverbTestRate));
        EXPECT_NEAR(MeasuredDecayTime(response), decayTime, 0.1 * decayTime);
    }
}

TEST(ReverbNetwork, TheTailCarriesTheSameEnergyWhateverItsLengthAndItsLevelsScaleItLinearly)
{
    const std::vector<float> shortTail = ImpulseResponse(TailOnly(0.5f), kReverbTestRate);
    const std::vector<float> longTail = ImpulseResponse(TailOnly(2.0f), 3 * kReverbTestRate);
    EXPECT_NEAR(Energy(longTail) / Energy(shortTail), 1.0, 0.25);

    // room -600 mB and reverb -1000 mB: every sample of the tail scaled by 10^(-0.3) x 10^(-0.5).
    ReverbSettings quieter = TailOnly(0.5f);
    quieter.roomGain = std::pow(10.0f, -0.3f);
    quieter.reverbGain = std::pow(10.0f, -0.5f);
    const std::vector<float> scaled = ImpulseResponse(quieter, kReverbTestRate);
    const float factor = quieter.roomGain * quieter.reverbGain;
    for (size_t i = 0; i < scaled.size(); i += 97)
        ASSERT_NEAR(scaled[i], shortTail[i] * factor, 1e-6f) << i;
}

TEST(ReverbNetwork, ADyingTailEndsInExactSilence)
{
    // A 0.1 s decay falls from about 0 dB to below -500 dB in less than a second after the tail starts; from there
    // every sample is exactly zero.
    const std::vector<float> response = ImpulseResponse(TailOnly(0.1f), kReverbTestRate * 2);
    const auto at = [&](double seconds) { return response.begin() + static_cast<ptrdiff_t>(seconds * kReverbTestRate) * 2; };
    EXPECT_GT(Energy(std::vector<float>(at(0.0), at(0.2))), 0.5);
    const auto lastSound = std::find_if(response.rbegin(), response.rend(), [](float s) { return s != 0.0f; });
    EXPECT_LT(response.rend() - lastSound, at(1.5) - response.begin()) << "the tail still sounds 1.5 s in";
}

TEST(ReverbNetwork, TheEarlyReflectionArrivesAfterItsDelayAndTheTailAfterBoth)
{
    ReverbSettings settings = TailOnly(1.0f);
    settings.roomGain = 0.5f;
    settings.reflectionsGain = 0.8f;
    settings.reflectionsDelay = 0.01f;
    settings.reverbDelay = 0.02f;
    const std::vector<float> response = ImpulseResponse(settings, kReverbTestRate / 10);
    const size_t reflection = 480; // 0.01 s
    size_t firstTail = 0;
    for (size_t f = 0; f < response.size() / 2; ++f)
    {
        if (f == reflection)
            continue;
        if (response[f * 2] != 0.0f)
        {
            firstTail = f;
            break;
        }
    }
    EXPECT_FLOAT_EQ(response[reflection * 2], 0.4f);
    EXPECT_FLOAT_EQ(response[reflection * 2 + 1], 0.4f);
    // The tail starts 0.03 s in and then needs one trip round the shortest comb (1201 samples).
    EXPECT_EQ(firstTail, 1440u + 1201u);
    // The two sides are tuned apart: their tails differ.
    size_t differing = 0;
    for (size_t f = 3000; f < response.size() / 2; ++f)
        differing += response[f * 2] != response[f * 2 + 1] ? 1 : 0;
    EXPECT_GT(differing, 500u);
}

TEST(ReverbNetwork, SilenceStaysSilentAndTheSameInputGivesTheSameSamples)
{
    ReverbSettings settings = TailOnly(1.5f);
    settings.reflectionsGain = 1.0f;
    settings.decayHFRatio = 0.4f;
    settings.roomHFGain = 0.3f;
    ReverbNetwork network(kReverbTestRate);
    network.SetSettings(settings);
    std::vector<float> silence(4096 * 2, 0.0f);
    std::vector<float> out(silence.size(), 0.0f);
    network.Process(silence.data(), out.data(), 4096, 2);
    EXPECT_EQ(Energy(out), 0.0);

    std::vector<float> noise(silence.size());
    uint32_t state = 12345;
    for (float& sample : noise)
    {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    std::vector<float> first(noise.size(), 0.0f);
    std::vector<float> second(noise.size(), 0.0f);
    ReverbNetwork other(kReverbTestRate);
    other.SetSettings(settings);
    network.Process(noise.data(), first.data(), 4096, 2);
    other.Process(noise.data(), second.data(), 4096, 2);
    EXPECT_GT(Energy(first), 0.0);
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);

    // Cleared, it forgets the noise: silence in, silence out.
    network.Clear();
    std::fill(out.begin(), out.end(), 0.0f);
    network.Process(silence.data(), out.data(), 4096, 2);
    EXPECT_EQ(Energy(out), 0.0);

    // Values that are not numbers (damaged scene data) take their defaults: the output stays finite.
    const float nan = std::nanf("");
    ReverbSettings damaged = settings;
    damaged.decayTime = nan;
    damaged.decayHFRatio = std::numeric_limits<float>::infinity();
    damaged.reflectionsDelay = nan;
    damaged.hfReference = nan;
    damaged.diffusion = nan;
    damaged.reverbGain = nan;
    network.SetSettings(damaged);
    std::fill(out.begin(), out.end(), 0.0f);
    network.Process(noise.data(), out.data(), 4096, 2);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
    EXPECT_GT(Energy(out), 0.0);
}

TEST(ReverbNetwork, HighFrequenciesDieFasterWhenTheirDecayRatioIsBelowOne)
{
    // A 6 kHz burst against a 200 Hz burst: with a ratio of 0.3 the high tone keeps far less of its energy late in
    // the tail than the low one; with a ratio of 1 both keep about the same.
    const auto lateShare = [](float frequency, float ratio)
    {
        ReverbSettings settings = TailOnly(1.0f);
        settings.decayHFRatio = ratio;
        settings.hfReference = 5000.0f;
        ReverbNetwork network(kReverbTestRate);
        network.SetSettings(settings);
        const unsigned frames = kReverbTestRate;
        std::vector<float> in(static_cast<size_t>(frames) * 2, 0.0f);
        for (unsigned f = 0; f < 480; ++f)
            in[f * 2] = in[f * 2 + 1] = std::sin(2.0f * 3.14159265f * frequency * f / kReverbTestRate);
        std::vector<float> out(in.size(), 0.0f);
        network.Process(in.data(), out.data(), frames, 2);
        const std::vector<float> early(out.begin(), out.begin() + out.size() / 4);
        const std::vector<float> late(out.begin() + out.size() / 4, out.end());
        return Energy(late) / Energy(early);
    };
    EXPECT_LT(lateShare(6000.0f, 0.3f), 0.3 * lateShare(200.0f, 0.3f));
    EXPECT_NEAR(lateShare(6000.0f, 1.0f) / lateShare(200.0f, 1.0f), 1.0, 0.3);
}

namespace
{
class ReverbMixTest : public KitTest
{
protected:
    // A mono impulse of 0.5 followed by silence, playing on a channel in the master group.
    Channel* PlayImpulse()
    {
        std::vector<int16_t> samples(9600, 0);
        samples[0] = 16384;
        Sound* sound = OpenMemory(MakeWav16(1, kRate, samples));
        Channel* channel = nullptr;
        EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
        return channel;
    }
    // A 3D reverb at the origin, heard fully within 1 unit and not beyond 3, whose only sound is an early
    // reflection 0.01 s (480 frames) after its input at the full level.
    Reverb* MakeReflectingReverb()
    {
        Reverb* reverb = nullptr;
        EXPECT_EQ(m_System->CreateReverb(&reverb), kOK);
        const Vector origin;
        EXPECT_EQ(reverb->Set3DAttributes(&origin, 1.0f, 3.0f), kOK);
        ReverbProperties properties;
        properties.room = 0;
        properties.reflections = 0;
        properties.reflectionsDelay = 0.01f;
        properties.reverb = -10000;
        EXPECT_EQ(reverb->SetProperties(&properties), kOK);
        EXPECT_EQ(reverb->SetActive(true), kOK);
        return reverb;
    }
    void PlaceListener(float x)
    {
        const Vector position{x, 0.0f, 0.0f};
        ASSERT_EQ(m_System->Set3DListenerAttributes(0, &position, nullptr, nullptr, nullptr), kOK);
    }
    static constexpr unsigned kReflectionFrame = 480;
};
} // namespace

TEST_F(ReverbMixTest, TheReverbsHeardAtTheListenerAddTheirReflectionWeightedByDistance)
{
    struct Case
    {
        float listenerX;
        bool active;
        int channelRoom;
        float reflection;
    };
    const Case cases[] = {
        {0.0f, true, 0, 0.5f},                  // within the minimum distance: full weight
        {2.0f, true, 0, 0.25f},                 // half-way to the maximum
        {3.0f, true, 0, 0.0f},                  // at the maximum: not heard
        {0.0f, false, 0, 0.0f},                 // an inactive reverb is not heard
        {0.0f, true, -10000, 0.0f},             // the channel sends nothing
        {0.0f, true, -600, 0.5f * 0.50118723f}, // -600 mB of send
        {std::nanf(""), true, 0, 0.0f},         // a listener at no number is in no zone
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "listener " << c.listenerX << " active " << c.active << " room " << c.channelRoom);
        Reverb* reverb = MakeReflectingReverb();
        ASSERT_EQ(reverb->SetActive(c.active), kOK);
        PlaceListener(c.listenerX);
        Channel* channel = PlayImpulse();
        ReverbChannelProperties send;
        send.room = c.channelRoom;
        ASSERT_EQ(channel->SetReverbProperties(&send), kOK);
        const std::vector<float> mix = Pull(1024);
        EXPECT_FLOAT_EQ(mix[0], 0.5f) << "the dry signal is untouched";
        EXPECT_FLOAT_EQ(mix[1], 0.5f);
        EXPECT_NEAR(mix[kReflectionFrame * 2], c.reflection, 1e-6f);
        EXPECT_NEAR(mix[kReflectionFrame * 2 + 1], c.reflection, 1e-6f);
        for (size_t i = 2; i < mix.size(); ++i)
            if (i / 2 != kReflectionFrame)
            {
                ASSERT_EQ(mix[i], 0.0f) << "frame " << i / 2;
            }
        ASSERT_EQ(channel->Stop(), kOK);
        ASSERT_EQ(reverb->Release(), kOK);
    }
}

TEST_F(ReverbMixTest, TheReverbUnitBypassesTheMasterGroupUntilItIsRoutedIntoIt)
{
    DSP* unit = nullptr;
    ASSERT_EQ(m_System->GetReverbUnit(&unit), kOK);
    ASSERT_NE(unit, nullptr);
    char name[32] = {};
    ASSERT_EQ(unit->GetInfo(name), kOK);
    EXPECT_STREQ(name, "SFX Reverb");
    EXPECT_EQ(unit->Release(), kErrInvalidParam) << "the system's own unit";

    ChannelGroup* master = nullptr;
    ASSERT_EQ(m_System->GetMasterChannelGroup(&master), kOK);
    ChannelGroup* child = nullptr;
    ASSERT_EQ(m_System->CreateChannelGroup("Child", &child), kOK);
    EXPECT_EQ(child->AddInput(unit), kErrInvalidParam);
    DSP* other = nullptr;
    ASSERT_EQ(m_System->CreateDSPByType(kDSPTypeMixer, &other), kOK);
    EXPECT_EQ(master->AddInput(other), kErrInvalidParam);
    EXPECT_EQ(master->AddDSP(unit, nullptr), kErrInvalidParam);

    MakeReflectingReverb();
    ASSERT_EQ(master->SetVolume(0.5f), kOK);
    PlayImpulse();
    std::vector<float> mix = Pull(1024);
    EXPECT_FLOAT_EQ(mix[0], 0.25f) << "the dry signal through the master's volume";
    EXPECT_FLOAT_EQ(mix[kReflectionFrame * 2], 0.5f) << "the reverb joins after the master group";

    ASSERT_EQ(master->AddInput(unit), kOK);
    PlayImpulse();
    mix = Pull(1024);
    EXPECT_FLOAT_EQ(mix[0], 0.25f);
    EXPECT_FLOAT_EQ(mix[kReflectionFrame * 2], 0.25f) << "routed into the master group, through its volume";

    ASSERT_EQ(unit->SetBypass(true), kOK);
    PlayImpulse();
    mix = Pull(1024);
    EXPECT_FLOAT_EQ(mix[kReflectionFrame * 2], 0.0f) << "a bypassed reverb unit is silent";
}

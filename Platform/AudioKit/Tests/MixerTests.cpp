// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mixer's output frames against values worked out by hand. The test sounds hold samples that are exact in
// both 16-bit and float (0.5 = 16384, 0.25 = 8192 ...), so most comparisons need no tolerance.
#include <cmath>

#include "Platform/AudioKit/Tests/KitTestSupport.h"

using namespace audiokit;

namespace
{
// Four mono frames: 0.5, -0.25, 0.25, 0.75 at the mixer's rate.
const std::vector<int16_t> kFourFrames = {16384, -8192, 8192, 24576};
// The same frames as floats, each sample divided by 32768: 24576 / 32768 = 0.75.
const float kFourValues[] = {0.5f, -0.25f, 0.25f, 0.75f};

struct Stereo
{
    float left;
    float right;
};

// The mix is interleaved, so frame 2 sits at indices 4 and 5. The frame must be below the count
// that was pulled.
Stereo FrameAt(const std::vector<float>& mix, unsigned frame)
{
    return {mix[frame * 2], mix[frame * 2 + 1]};
}

class MixerTest : public KitTest
{
protected:
    // Starts the sound unpaused. The manual output only moves on when a test pulls, so settings
    // made between Play and Pull already apply to the first frame heard.
    Channel* Play(Sound* sound)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
        return channel;
    }
    // Groups "Outer" > "Inner", with `channel` moved into the inner one.
    struct NestedGroups
    {
        ChannelGroup* outer = nullptr;
        ChannelGroup* inner = nullptr;
    };
    // Uses EXPECT because it returns a value, so a failure does not stop the caller. Callers
    // assert that inner is not null before they use the groups.
    NestedGroups Nest(Channel* channel)
    {
        NestedGroups groups;
        EXPECT_EQ(m_System->CreateChannelGroup("Outer", &groups.outer), kOK);
        EXPECT_EQ(m_System->CreateChannelGroup("Inner", &groups.inner), kOK);
        EXPECT_EQ(groups.outer->AddGroup(groups.inner), kOK);
        EXPECT_EQ(channel->SetChannelGroup(groups.inner), kOK);
        return groups;
    }
};
} // namespace

// Each case plays a fresh sound and pulls exactly its four frames, so nothing is left over to add
// into the next case. With volume 0.5 and pan -1, the first frame is 0.25 on the left and 0 on the
// right.
TEST_F(MixerTest, VolumeAndPanScaleEachSideOfAMonoChannel)
{
    struct Case
    {
        float volume;
        float pan;
        float leftGain;
        float rightGain;
    };
    // Balance law: the side the pan moves away from drops to (1 - |pan|), the other keeps full level.
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, 1.0f},
        {0.5f, 0.0f, 0.5f, 0.5f},
        {1.0f, 0.5f, 0.5f, 1.0f},
        {0.5f, -1.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
        Channel* channel = Play(sound);
        ASSERT_EQ(channel->SetVolume(c.volume), kOK);
        ASSERT_EQ(channel->SetPan(c.pan), kOK);
        const std::vector<float> mix = Pull(4);
        for (unsigned f = 0; f < 4; ++f)
        {
            EXPECT_FLOAT_EQ(FrameAt(mix, f).left, kFourValues[f] * c.leftGain);
            EXPECT_FLOAT_EQ(FrameAt(mix, f).right, kFourValues[f] * c.rightGain);
        }
        sound->Release();
    }
}

// Shows that volume and pan belong to one channel and do not leak into the other before the sum.
// Frame 0 on the right is 0.5 x 0.5 from the mono sound plus the untouched -0.5, which is -0.25.
// The stereo sound's left side is dropped, not folded into the right, which would have added
// another 0.25.
TEST_F(MixerTest, TwoChannelsAreSummedAndAStereoSoundKeepsItsSides)
{
    Sound* mono = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    // Stereo frames (L, R): (0.25, -0.5), (0.5, 0.25).
    Sound* stereo = OpenMemory(MakeWav16(2, kRate, {8192, -16384, 16384, 8192}));
    Channel* first = Play(mono);
    Channel* second = Play(stereo);
    ASSERT_EQ(first->SetVolume(0.5f), kOK);
    ASSERT_EQ(second->SetPan(1.0f), kOK); // left side drops to 0
    const std::vector<float> mix = Pull(2);
    EXPECT_FLOAT_EQ(FrameAt(mix, 0).left, 0.25f + 0.0f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 0).right, 0.25f - 0.5f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 1).left, -0.125f + 0.0f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 1).right, -0.125f + 0.25f);
}

// The read position moves half a frame for each mixed frame: 0, 0.5, 1, 1.5, 2, 2.5. Between two
// frames the value is their linear blend, so the second output is (0.5 - 0.25) / 2 = 0.125 and the
// last is (0.25 + 0.75) / 2 = 0.5.
TEST_F(MixerTest, HalfTheFrequencyReadsEachFrameTwiceWithInterpolationBetween)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Channel* channel = Play(sound);
    ASSERT_EQ(channel->SetFrequency(kRate / 2.0f), kOK);
    const std::vector<float> mix = Pull(6);
    const float expected[] = {0.5f, 0.125f, -0.25f, 0.0f, 0.25f, 0.5f};
    for (unsigned f = 0; f < 6; ++f)
        EXPECT_FLOAT_EQ(FrameAt(mix, f).left, expected[f]) << "frame " << f;
    unsigned position = 0;
    ASSERT_EQ(channel->GetPosition(&position, kTimeUnitPCM), kOK);
    // Six steps of half a frame leave the channel at frame 3, counted in frames of the sound and
    // not of the mix.
    EXPECT_EQ(position, 3u);
}

// Reads frames 0 and 2; the next position, 4, is past the end. The last two frames must be written
// as silence, since Pull fills its buffer with -99 beforehand.
TEST_F(MixerTest, DoubleTheFrequencySkipsEveryOtherFrameAndEndsEarly)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Channel* channel = Play(sound);
    ASSERT_EQ(channel->SetFrequency(kRate * 2.0f), kOK);
    const std::vector<float> mix = Pull(4);
    EXPECT_FLOAT_EQ(FrameAt(mix, 0).left, 0.5f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 1).left, 0.25f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 2).left, 0.0f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 3).left, 0.0f);
}

TEST_F(MixerTest, ALoopingChannelWrapsBetweenItsLoopPoints)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames), kModeLoopNormal);
    // Playback still starts at frame 0, ahead of the loop start. After that the loop is 2 - 1 + 1
    // = 2 frames long.
    ASSERT_EQ(sound->SetLoopPoints(1, kTimeUnitPCM, 2, kTimeUnitPCM), kOK);
    Play(sound);
    const std::vector<float> mix = Pull(7);
    // Frames 0, 1, 2, then 1, 2, 1, 2: the loop end is inclusive and frame 3 is never reached.
    const float expected[] = {0.5f, -0.25f, 0.25f, -0.25f, 0.25f, -0.25f, 0.25f};
    for (unsigned f = 0; f < 7; ++f)
        EXPECT_FLOAT_EQ(FrameAt(mix, f).left, expected[f]) << "frame " << f;
}

// No loop points are set, so the whole sound loops. The positions read are 3, 3.5 and 4, which
// wraps to 0, and the middle value is (0.75 + 0.5) / 2 = 0.625. Blending towards silence at the
// end would give 0.375 instead.
TEST_F(MixerTest, ALoopingChannelInterpolatesAcrossTheLoopSeam)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames), kModeLoopNormal);
    Channel* channel = Play(sound);
    ASSERT_EQ(channel->SetFrequency(kRate / 2.0f), kOK);
    // Starting on the last frame puts the seam in the second mixed frame.
    ASSERT_EQ(channel->SetPosition(3, kTimeUnitPCM), kOK);
    const std::vector<float> mix = Pull(3);
    EXPECT_FLOAT_EQ(FrameAt(mix, 0).left, 0.75f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 1).left, 0.625f); // halfway from frame 3 back to frame 0
    EXPECT_FLOAT_EQ(FrameAt(mix, 2).left, 0.5f);
}

TEST_F(MixerTest, SetModeSwitchesLoopingOffSoTheChannelEnds)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames), kModeLoopNormal);
    Channel* channel = Play(sound);
    // The sound itself was opened looping, so this shows that the channel's own mode decides. If
    // it still looped, frames 4 and 5 would be 0.5 and -0.25 again.
    ASSERT_EQ(channel->SetMode(kModeLoopOff), kOK);
    const std::vector<float> mix = Pull(6);
    EXPECT_FLOAT_EQ(FrameAt(mix, 3).left, 0.75f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 4).left, 0.0f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 5).left, 0.0f);
}

TEST_F(MixerTest, ADSPClockStartDelayKeepsTheChannelSilentUntilThatSample)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Channel* channel = Play(sound);
    // Nothing has been pulled from this new system yet, so clock value 2 means two silent frames.
    ASSERT_EQ(channel->SetDelay(kDelayDSPClockStart, 0, 2), kOK);
    const std::vector<float> mix = Pull(4);
    EXPECT_FLOAT_EQ(FrameAt(mix, 0).left, 0.0f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 1).left, 0.0f);
    // The sound starts from its own first frame once the delay is over; the frames spent waiting
    // are not skipped.
    EXPECT_FLOAT_EQ(FrameAt(mix, 2).left, 0.5f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 3).left, -0.25f);
}

// Each Pull(1) would move a running channel on by one frame. After two silent pulls the next value
// is still 0.5, the first frame, so neither kind of pause used up any of the sound.
TEST_F(MixerTest, PausedChannelsAndPausedGroupsHoldTheirPosition)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Channel* channel = Play(sound);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->CreateChannelGroup("Group", &group), kOK);
    ASSERT_EQ(channel->SetChannelGroup(group), kOK);
    ASSERT_EQ(channel->SetPaused(true), kOK);
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.0f);
    // The channel's own pause is lifted before the group is paused, so the next silence can only
    // come from the group.
    ASSERT_EQ(channel->SetPaused(false), kOK);
    ASSERT_EQ(group->SetPaused(true), kOK);
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.0f);
    ASSERT_EQ(group->SetPaused(false), kOK);
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.5f);
    // Releasing the group moves its channel to the parent; the released group cannot be chosen again.
    ASSERT_EQ(group->Release(), kOK);
    // The channel outlives its group and carries on at frame 1, with no gap or restart.
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, -0.25f);
    EXPECT_EQ(channel->SetChannelGroup(group), kErrInvalidHandle);
}

// One four-frame sound serves the whole test, and each Pull(1) uses up a frame. The four mix
// checks therefore start from 0.5, -0.25, 0.25 and 0.75 in turn, and adding or removing a pull
// shifts every later expectation.
TEST_F(MixerTest, GroupVolumesMultiplyDownTheTreeAndGroupUnitsProcessTheSubmix)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Channel* channel = Play(sound);
    const auto [outer, inner] = Nest(channel);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(outer->SetVolume(0.5f), kOK);
    ASSERT_EQ(inner->SetVolume(0.5f), kOK);
    // Both group volumes apply: 0.5 x 0.5 x 0.5 = 0.125.
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.5f * 0.25f);

    DSPDescription description;
    std::snprintf(description.name, sizeof(description.name), "Add one");
    // Adds a constant and not a gain, because a gain would give the same result before or after
    // the volumes and could not show the order.
    description.process = [](DSP*, const float* in, float* out, unsigned frames, int inChannels, int)
    {
        for (unsigned i = 0; i < frames * static_cast<unsigned>(inChannels); ++i)
            out[i] = in[i] + 1.0f;
        return kOK;
    };
    DSP* dsp = nullptr;
    ASSERT_EQ(m_System->CreateDSP(&description, &dsp), kOK);
    ASSERT_EQ(inner->AddDSP(dsp, nullptr), kOK);
    // (-0.25 + 1) through the inner volume, then the outer one.
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, (-0.25f + 1.0f) * 0.25f);
    // A bypassed unit hands its input on unchanged, so the added 1 disappears and only the volumes
    // remain: 0.0625.
    ASSERT_EQ(dsp->SetBypass(true), kOK);
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.25f * 0.25f);
    ASSERT_EQ(dsp->SetBypass(false), kOK);
    ASSERT_EQ(dsp->SetInputMix(0.5f), kOK);
    // The input connection's gain applies before the unit: (0.75 x 0.5 + 1) through both volumes.
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, (0.75f * 0.5f + 1.0f) * 0.25f);
    // Outer already holds inner, so adding it below inner would close a ring in the tree.
    ASSERT_EQ(inner->AddGroup(outer), kErrInvalidParam) << "a cycle is refused";
}

TEST_F(MixerTest, AUnitsCreateCallMayRefuseItAndItsReleaseCallRunsWhenItIsFreed)
{
    static int s_UnitLifeReleases = 0;
    // A static keeps its value when the test is repeated in one process, so it is cleared on each
    // run. It is static so that the lambda can count without a capture.
    s_UnitLifeReleases = 0;
    DSPDescription description;
    // Refuses a unit that has no user data. The later successful creations show that the
    // description's user data can already be read from the unit during this call.
    description.create = [](DSP* dsp)
    {
        void* userData = nullptr;
        dsp->GetUserData(&userData);
        return userData != nullptr ? kOK : kErrUnsupported;
    };
    description.release = [](DSP*)
    {
        ++s_UnitLifeReleases;
        return kOK;
    };
    DSP* dsp = nullptr;
    EXPECT_EQ(m_System->CreateDSP(&description, &dsp), kErrUnsupported);
    EXPECT_EQ(dsp, nullptr);
    EXPECT_EQ(s_UnitLifeReleases, 0) << "a refused unit is not released";
    // Only the address matters; it gives the create call a pointer that is not null.
    int mark = 0;
    description.userData = &mark;
    ASSERT_EQ(m_System->CreateDSP(&description, &dsp), kOK);
    DSP* other = nullptr;
    ASSERT_EQ(m_System->CreateDSP(&description, &other), kOK);
    ASSERT_EQ(dsp->Release(), kOK);
    EXPECT_EQ(s_UnitLifeReleases, 1);
    // One unit was released by hand and one is still alive. The count going from 1 to 2 shows that
    // closing frees the second and does not release the first again.
    ASSERT_EQ(m_System->Close(), kOK);
    EXPECT_EQ(s_UnitLifeReleases, 2) << "closing the system frees the other unit";
}

TEST_F(MixerTest, ThreeDChannelsAreAttenuatedAndPannedFromTheListener)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames), kModeLoopOff | kMode3D);
    Channel* channel = Play(sound);
    float panLevel = 0.0f;
    ASSERT_EQ(channel->Get3DPanLevel(&panLevel), kOK);
    EXPECT_FLOAT_EQ(panLevel, 1.0f) << "3D sounds start fully 3D";
    // Looking along +z with +y up puts +x on the listener's right, so the source at (2, 0, 0) is
    // fully to the right.
    const Vector listener{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    ASSERT_EQ(m_System->Set3DListenerAttributes(0, &listener, nullptr, &forward, &up), kOK);
    const Vector right{2, 0, 0};
    ASSERT_EQ(channel->Set3DAttributes(&right, nullptr), kOK);
    ASSERT_EQ(channel->Set3DMinMaxDistance(1.0f, 100.0f), kOK);
    // Distance 2 with minimum 1: attenuation 1 / 2; fully to the right: left side silent.
    Stereo frame = FrameAt(Pull(1), 0);
    EXPECT_FLOAT_EQ(frame.left, 0.0f);
    EXPECT_FLOAT_EQ(frame.right, 0.5f * 0.5f);
    // Half 3D: gain 0.5 + 0.5 x 0.5, pan 0.5 (left keeps half).
    ASSERT_EQ(channel->Set3DPanLevel(0.5f), kOK);
    frame = FrameAt(Pull(1), 0);
    // The attenuation of 0.5 is blended half and half with full level: 0.5 + 0.5 x 0.5 = 0.75. The
    // right side is -0.1875 and the left, at half of that, -0.09375.
    EXPECT_FLOAT_EQ(frame.right, -0.25f * 0.75f);
    EXPECT_FLOAT_EQ(frame.left, -0.25f * 0.75f * 0.5f);
    // An installed rolloff decides the attenuation alone.
    ASSERT_EQ(m_System->Set3DRolloffCallback([](Channel*, float) { return 1.0f; }), kOK);
    ASSERT_EQ(channel->Set3DPanLevel(1.0f), kOK);
    frame = FrameAt(Pull(1), 0);
    // The source is still at distance 2, where the built-in rolloff would give 0.125. The
    // callback's 1.0 replaces that factor, so the frame keeps its full 0.25.
    EXPECT_FLOAT_EQ(frame.right, 0.25f);
}

TEST_F(MixerTest, OnlyTheMostImportantChannelsMixWhenTooManyPlay)
{
    // The fixture's system has already been through Init, so a new one is set up with its own
    // limits. It goes into m_System because Play, Pull and TearDown all use that member.
    m_System->Release();
    ASSERT_EQ(CreateSystem(&m_System), kOK);
    ASSERT_EQ(m_System->SetOutput(kOutputManual), kOK);
    ASSERT_EQ(m_System->SetSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1), kOK);
    // Only one channel may be mixed, so playing two forces a choice between them.
    ASSERT_EQ(m_System->SetSoftwareChannels(1), kOK);
    ASSERT_EQ(m_System->Init(4, 0, nullptr), kOK);
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Channel* background = Play(sound);
    Channel* important = Play(sound);
    // A lower number is more important, so 10 wins over 200.
    ASSERT_EQ(background->SetPriority(200), kOK);
    ASSERT_EQ(important->SetPriority(10), kOK);
    // The different volume shows which channel is heard: 0.25 is the important one alone, 0.5
    // would be the background alone and 0.75 both.
    ASSERT_EQ(important->SetVolume(0.5f), kOK);
    const std::vector<float> mix = Pull(2);
    EXPECT_FLOAT_EQ(FrameAt(mix, 0).left, 0.25f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 1).left, -0.125f);
    bool isVirtual = false;
    ASSERT_EQ(background->IsVirtual(&isVirtual), kOK);
    EXPECT_TRUE(isVirtual);
    unsigned position = 0;
    ASSERT_EQ(background->GetPosition(&position, kTimeUnitPCM), kOK);
    EXPECT_EQ(position, 2u) << "a virtual channel keeps time";
}

TEST_F(MixerTest, AMonoOutputAveragesTheSidesOfAStereoSound)
{
    m_System->Release();
    ASSERT_EQ(CreateSystem(&m_System), kOK);
    ASSERT_EQ(m_System->SetOutput(kOutputManual), kOK);
    ASSERT_EQ(m_System->SetSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1), kOK);
    ASSERT_EQ(m_System->SetSpeakerMode(kSpeakerModeMono), kOK);
    ASSERT_EQ(m_System->Init(4, 0, nullptr), kOK);
    EXPECT_EQ(m_System->GetOutputChannelCount(), 1);
    Sound* sound = OpenMemory(MakeWav16(2, kRate, {8192, -16384}));
    Play(sound);
    // A mono frame is a single float, so the test calls Mix itself instead of Pull, which makes
    // room for two floats a frame.
    float frame = -1.0f;
    ASSERT_EQ(m_System->Mix(&frame, 1), kOK);
    EXPECT_FLOAT_EQ(frame, 0.5f * (0.25f - 0.5f));
}

TEST_F(MixerTest, APlayedUnitProducesTheChannelSignal)
{
    DSPDescription description;
    // Ignores its input, because here the unit is the source of the signal. The channel's volume
    // still applies afterwards: 0.5 x 0.5 = 0.25 on both sides.
    description.process = [](DSP*, const float*, float* out, unsigned frames, int, int outChannels)
    {
        for (unsigned i = 0; i < frames * static_cast<unsigned>(outChannels); ++i)
            out[i] = 0.5f;
        return kOK;
    };
    DSP* dsp = nullptr;
    ASSERT_EQ(m_System->CreateDSP(&description, &dsp), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlayDSP(kChannelFree, dsp, false, &channel), kOK);
    ASSERT_EQ(channel->SetVolume(0.5f), kOK);
    const Stereo frame = FrameAt(Pull(1), 0);
    EXPECT_FLOAT_EQ(frame.left, 0.25f);
    EXPECT_FLOAT_EQ(frame.right, 0.25f);
    ASSERT_EQ(dsp->Release(), kOK);
    // Starts as true so that the last check proves IsPlaying writes false even when it returns an
    // error.
    bool playing = true;
    EXPECT_EQ(channel->IsPlaying(&playing), kErrInvalidHandle) << "releasing the unit stopped its channel";
    EXPECT_FALSE(playing);
}

TEST_F(MixerTest, AChannelsUnitsRunOverItsSoundAtTheSoundsWidthBeforeItsGains)
{
    // Four channels a frame: 0.5, 0.25, -0.25, 0.125; the unit sums the first two into the left and the last two into
    // the right, as a decoder of four-channel sound would map it.
    Sound* sound = OpenMemory(MakeWav16(4, kRate, {16384, 8192, -8192, 4096}));
    Channel* channel = Play(sound);
    DSPDescription description;
    description.process = [](DSP*, const float* in, float* out, unsigned frames, int inChannels, int outChannels)
    {
        // The unit sees the sound's own four channels, not a version already mixed down to stereo,
        // and it writes the two channels of the output.
        EXPECT_EQ(inChannels, 4);
        EXPECT_EQ(outChannels, 2);
        // Input and output have different widths, so frame f starts at f x 4 in one and at f x 2
        // in the other.
        for (unsigned f = 0; f < frames; ++f)
        {
            out[f * 2] = in[f * 4] + in[f * 4 + 1];
            out[f * 2 + 1] = in[f * 4 + 2] + in[f * 4 + 3];
        }
        return kOK;
    };
    DSP* decoder = nullptr;
    ASSERT_EQ(m_System->CreateDSP(&description, &decoder), kOK);
    ASSERT_EQ(channel->AddDSP(decoder), kOK);
    ASSERT_EQ(channel->SetVolume(0.5f), kOK);
    const Stereo frame = FrameAt(Pull(1), 0);
    // The volume scales what the unit produced: (0.5 + 0.25) x 0.5 = 0.375 on the left and (-0.25
    // + 0.125) x 0.5 = -0.0625 on the right.
    EXPECT_FLOAT_EQ(frame.left, 0.75f * 0.5f);
    EXPECT_FLOAT_EQ(frame.right, -0.125f * 0.5f);
}

TEST_F(MixerTest, GroupPitchesMultiplyIntoThePlaybackRateOfTheirChannels)
{
    // Eight frames, because at a step of 3 the third read is frame 6, which a four-frame sound
    // would not have.
    Sound* sound = OpenMemory(MakeWav16(1, kRate, {16384, -8192, 8192, 24576, 16384, -8192, 8192, 24576}));
    Channel* channel = Play(sound);
    const auto [outer, inner] = Nest(channel);
    ASSERT_NE(inner, nullptr);
    // Pitches multiply down the tree, 2 x 1.5 = 3. Adding them would give 3.5 and read between
    // frames.
    ASSERT_EQ(outer->SetPitch(2.0f), kOK);
    ASSERT_EQ(inner->SetPitch(1.5f), kOK);
    // Three frames a mixed frame: 0, 3, 6.
    const std::vector<float> mix = Pull(3);
    EXPECT_FLOAT_EQ(FrameAt(mix, 0).left, 0.5f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 1).left, 0.75f);
    EXPECT_FLOAT_EQ(FrameAt(mix, 2).left, 0.25f);
    EXPECT_EQ(inner->SetPitch(-1.0f), kErrInvalidParam);
    float pitch = 0.0f;
    ASSERT_EQ(inner->GetPitch(&pitch), kOK);
    // The refused pitch leaves the earlier value in place.
    EXPECT_FLOAT_EQ(pitch, 1.5f);
}

TEST_F(MixerTest, AnInactiveGroupLeavesItsSubtreeOutOfTheMixAndHoldsItsChannels)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Channel* channel = Play(sound);
    const auto [outer, inner] = Nest(channel);
    ASSERT_NE(inner, nullptr);
    // The tree is walked through its groups and their channels.
    int count = 0;
    ChannelGroup* child = nullptr;
    Channel* found = nullptr;
    ASSERT_EQ(outer->GetNumGroups(&count), kOK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(outer->GetGroup(0, &child), kOK);
    EXPECT_EQ(child, inner);
    // There is one group, so index 1, equal to the count, is already out of range. The same holds
    // for the channel below.
    EXPECT_EQ(outer->GetGroup(1, &child), kErrInvalidParam);
    ASSERT_EQ(inner->GetChannel(0, &found), kOK);
    EXPECT_EQ(found, channel);
    EXPECT_EQ(inner->GetChannel(1, &found), kErrInvalidParam);

    // The channel sits in the inner group, so switching off the outer one shows that the whole
    // subtree drops out. Unlike a channel that is virtual for lack of mixing room, this one does
    // not keep time.
    ASSERT_EQ(outer->SetActive(false), kOK);
    bool active = true;
    ASSERT_EQ(outer->GetActive(&active), kOK);
    EXPECT_FALSE(active);
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.0f);
    ASSERT_EQ(outer->SetActive(true), kOK);
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.5f) << "the channel did not advance while its group was out of the mix";
}

TEST_F(MixerTest, TheKitsMixerUnitPassesItsInputOnAndOtherTypesAreRefused)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kFourFrames));
    Play(sound);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(m_System->GetMasterChannelGroup(&master), kOK);
    DSP* dsp = nullptr;
    ASSERT_EQ(m_System->CreateDSPByType(kDSPTypeMixer, &dsp), kOK);
    char name[32] = {};
    ASSERT_EQ(dsp->GetInfo(name), kOK);
    EXPECT_STREQ(name, "Mixer");
    // On the master group the unit sees the whole mix.
    ASSERT_EQ(master->AddDSP(dsp, nullptr), kOK);
    ASSERT_EQ(dsp->SetWetDryMix(0.25f, 0.5f), kOK);
    // Wet and dry are the same signal here, so their levels add up: 0.25 + 0.5 = 0.75, and the
    // frame becomes 0.375.
    EXPECT_FLOAT_EQ(FrameAt(Pull(1), 0).left, 0.5f * 0.75f) << "wet and dry of an unchanged signal";

    // A marker that is not null and is never dereferenced. It lets the first refusal show that the
    // call clears the pointer.
    DSP* other = reinterpret_cast<DSP*>(1);
    // The cast makes every element an int; a braced list that mixes an enum with ints has no
    // single type for the loop to deduce.
    for (int type : {static_cast<int>(kDSPTypeUnknown), 2, 999, -1})
    {
        EXPECT_EQ(m_System->CreateDSPByType(type, &other), kErrUnsupported) << type;
        EXPECT_EQ(other, nullptr);
    }
}

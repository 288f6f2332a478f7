// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mixer runtime on hand-built descriptions over the kit's manual output.
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <cmath>

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A master (volume parameter 0) with one child "Music" (volume parameter 1); two snapshots: 0 keeps both at 0 dB,
// 1 takes the master to -20 dB.
AudioMixerConstant MakeMixerConstant(int32_t transitionType = 0)
{
    AudioMixerConstant constant;
    AudioMixerConstant::Group master;
    master.name = "Master";
    master.identifier[0] = 1;
    master.volumeParameter = 0;
    AudioMixerConstant::Group music;
    music.parent = 0;
    music.name = "Music";
    music.identifier[0] = 2;
    music.volumeParameter = 1;
    constant.groups = {master, music};
    constant.initialValues = {0.0f, 0.0f};
    constant.snapshots = {{{0.0f, 0.0f}, transitionType, {}}, {{-20.0f, 0.0f}, transitionType, {}}};
    constant.exposedParameters = {1};
    return constant;
}

const uint32_t kMasterIdentifier[4] = {1, 0, 0, 0};
const uint32_t kMusicIdentifier[4] = {2, 0, 0, 0};

class AudioMixerRuntimeTest : public AudioWorld
{
protected:
    std::unique_ptr<AudioMixerRuntime> Make(const AudioMixerConstant& constant)
    {
        return AudioMixerRuntime::Create(constant, Kit(), 0);
    }
};
} // namespace

TEST(AudioMixerMath, DecibelsBecomeGainsAndTransitionsFollowTheirType)
{
    EXPECT_EQ(MixerDecibelsToGain(-80.0f), 0.0f);
    EXPECT_EQ(MixerDecibelsToGain(-120.0f), 0.0f);
    EXPECT_NEAR(MixerDecibelsToGain(-6.0f), 0.501f, 0.001f);
    EXPECT_FLOAT_EQ(MixerDecibelsToGain(0.0f), 1.0f);
    struct Case
    {
        int32_t type;
        float t;
        float weight;
    };
    const Case cases[] = {{0, 0.25f, 0.25f},   {1, 0.5f, 0.5f},  {1, 0.25f, 0.15625f}, {2, 0.5f, 0.25f},
                          {3, 0.25f, 0.5f},    {4, 0.0f, 0.0f},  {4, 0.001f, 1.0f},    {5, 0.999f, 0.0f},
                          {5, 1.0f, 1.0f},     {6, 1.0f, 0.0f},  {-1, 0.5f, 0.0f}};
    for (const Case& test : cases)
        EXPECT_FLOAT_EQ(MixerTransitionWeight(test.type, test.t), test.weight) << "type " << test.type << " at " << test.t;
}

TEST_F(AudioMixerRuntimeTest, SnapshotsBlendOverTheirDurationOrJumpWithoutOne)
{
    struct Case
    {
        int32_t type;
        float duration;
        float step;
        float expected; // the master's dB after one step
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f, -20.0f}, // no duration: the snapshot at once
        {0, 1.0f, 0.25f, -5.0f},
        {4, 1.0f, 0.01f, -20.0f}, // moves at the first t > 0
        {5, 1.0f, 0.99f, 0.0f},   // only at t = 1
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << test.type << " duration " << test.duration);
        std::unique_ptr<AudioMixerRuntime> mixer = Make(MakeMixerConstant(test.type));
        ASSERT_NE(mixer, nullptr);
        mixer->TransitionToSnapshot(1, test.duration);
        mixer->Evaluate(test.step);
        EXPECT_FLOAT_EQ(mixer->GetParameter(0), test.expected);
        float volume = 0.0f;
        EXPECT_EQ(mixer->GetChannelGroup(0)->GetVolume(&volume), audiokit::kOK);
        EXPECT_NEAR(volume, MixerDecibelsToGain(test.expected), 1e-6f);
    }
}

TEST_F(AudioMixerRuntimeTest, APinnedExposedParameterOverridesTheSnapshots)
{
    std::unique_ptr<AudioMixerRuntime> mixer = Make(MakeMixerConstant());
    ASSERT_TRUE(mixer->PinExposedParameter(0, -80.0f));
    EXPECT_FALSE(mixer->PinExposedParameter(1, 0.0f)) << "only one parameter is exposed";
    mixer->Evaluate(0.0f);
    float volume = 1.0f;
    mixer->GetChannelGroup(1)->GetVolume(&volume);
    EXPECT_EQ(volume, 0.0f) << "-80 dB is silence";
    ASSERT_TRUE(mixer->ClearExposedParameter(0));
    mixer->Evaluate(0.0f);
    mixer->GetChannelGroup(1)->GetVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 1.0f);
}

TEST_F(AudioMixerRuntimeTest, SoloOnAChildMutesTheMasterAndKeepsTheChildAudible)
{
    std::unique_ptr<AudioMixerRuntime> mixer = Make(MakeMixerConstant());
    mixer->ConnectOutput(nullptr, nullptr, "Mixer", Manager().GetChannelGroup_FX_UseVolume());
    EXPECT_EQ(mixer->GetGroupChannelGroup(kMasterIdentifier), mixer->GetChannelGroup(0));
    mixer->SetGroupSolo(1, true);
    mixer->ApplyMuteSolo();
    EXPECT_TRUE(mixer->IsGroupMuted(0));
    EXPECT_FALSE(mixer->IsGroupMuted(1));
    EXPECT_EQ(mixer->GetGroupChannelGroup(kMasterIdentifier), mixer->GetMuteGroup());
    EXPECT_EQ(mixer->GetGroupChannelGroup(kMusicIdentifier), mixer->GetChannelGroup(1));

    // A source routed to the master plays into "MuteGroup", one routed to the child stays audible.
    AudioClip* clip = MakeClip("mixer.wav", std::vector<int16_t>(4000, 16384));
    SoundChannel muted = clip->CreateChannel(false, 0);
    SoundChannel heard = clip->CreateChannel(false, 0);
    Sounds().Update();
    ASSERT_NE(muted->GetKitChannel(), nullptr);
    muted->setChannelGroup(mixer->GetGroupChannelGroup(kMasterIdentifier));
    heard->setChannelGroup(mixer->GetGroupChannelGroup(kMusicIdentifier));
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f) << "only the child's source";
    mixer.reset();
}

TEST_F(AudioMixerRuntimeTest, AnOutputGroupThatDoesNotResolveRoutesToTheDeviceOutput)
{
    std::unique_ptr<AudioMixerRuntime> mixer = Make(MakeMixerConstant());
    const uint32_t unknown[4] = {9, 9, 9, 9};
    LogCapture log;
    mixer->ConnectOutput(nullptr, unknown, "Effects", Manager().GetChannelGroup_FX_UseVolume());
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: Effects, routing directly to device output.")) << log.Text();
    audiokit::ChannelGroup* parent = nullptr;
    EXPECT_EQ(mixer->GetChannelGroup(0)->GetParentGroup(&parent), audiokit::kOK);
    EXPECT_EQ(parent, Manager().GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioMixerRuntimeTest, DescriptionsWithIndicesOutsideTheirArraysAreRefused)
{
    struct Case
    {
        const char* name;
        void (*damage)(AudioMixerConstant&);
        const char* message;
    };
    const Case cases[] = {
        {"no groups", [](AudioMixerConstant& c) { c.groups.clear(); }, "the mixer has no master group"},
        {"parent past the groups", [](AudioMixerConstant& c) { c.groups[1].parent = 5; }, "group 1 has the parent index 5"},
        {"master with a parent", [](AudioMixerConstant& c) { c.groups[0].parent = 1; }, "group 0 has the parent index 1"},
        {"volume parameter past the parameters", [](AudioMixerConstant& c) { c.groups[1].volumeParameter = 2; },
         "group 1 names a parameter outside the 2 parameters"},
        {"short snapshot", [](AudioMixerConstant& c) { c.snapshots[1].values.pop_back(); },
         "snapshot 1 has 1 values for 2 parameters"},
        {"override past the parameters", [](AudioMixerConstant& c) { c.snapshots[0].overrides = {{-3, 0}}; },
         "snapshot 0 overrides the parameter index -3"},
        {"exposed past the parameters", [](AudioMixerConstant& c) { c.exposedParameters = {7}; },
         "the exposed parameter index 7 is outside the parameters"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        AudioMixerConstant constant = MakeMixerConstant();
        test.damage(constant);
        LogCapture log;
        EXPECT_EQ(Make(constant), nullptr);
        EXPECT_TRUE(log.Contains((std::string("AudioMixer: the mixer description is refused: ") + test.message + ".").c_str()))
            << log.Text();
    }
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mixer runtime on hand-built descriptions over the kit's manual output.
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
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
    // Each snapshot holds one value per parameter, then its transition type and its overrides. The
    // number of values has to agree with initialValues, or the runtime refuses the description.
    constant.snapshots = {{{0.0f, 0.0f}, transitionType, {}}, {{-20.0f, 0.0f}, transitionType, {}}};
    // The entry is a parameter index: exposed parameter 0 is parameter 1, the music's volume.
    // Tests that pin exposed parameter 0 rest on this.
    constant.exposedParameters = {1};
    return constant;
}

// These repeat the identifiers written in MakeMixerConstant, which sets the first word of each;
// change both places together.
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
    // -80 dB is the floor and gives exactly 0, where the formula 10^(dB / 20) would still give
    // 0.0001. Above it the formula holds: -6 dB gives 0.501.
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
    // The weights at these points fit t for type 0, 3 t^2 - 2 t^3 for type 1 (0.1875 - 0.03125 =
    // 0.15625), the square for type 2 and the square root for type 3. Type 4 is 1 as soon as t
    // passes 0, type 5 stays 0 until t reaches 1, and the numbers 6 and -1 give 0.
    const Case cases[] = {{0, 0.25f, 0.25f}, {1, 0.5f, 0.5f}, {1, 0.25f, 0.15625f}, {2, 0.5f, 0.25f},
                          {3, 0.25f, 0.5f},  {4, 0.0f, 0.0f}, {4, 0.001f, 1.0f},    {5, 0.999f, 0.0f},
                          {5, 1.0f, 1.0f},   {6, 1.0f, 0.0f}, {-1, 0.5f, 0.0f}};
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
        // This sets the target; Evaluate then moves time on by its step. A quarter of a second
        // into a one-second linear transition from 0 to -20 dB, the master stands at -5 dB, a gain
        // of 0.562.
        mixer->TransitionToSnapshot(1, test.duration);
        mixer->Evaluate(test.step);
        EXPECT_FLOAT_EQ(mixer->GetParameter(0), test.expected);
        EXPECT_NEAR(mixer->GetGroupGain(0), MixerDecibelsToGain(test.expected), 1e-6f);
    }
}

TEST_F(AudioMixerRuntimeTest, APinnedExposedParameterOverridesTheSnapshots)
{
    std::unique_ptr<AudioMixerRuntime> mixer = Make(MakeMixerConstant());
    ASSERT_TRUE(mixer->PinExposedParameter(0, -80.0f));
    EXPECT_FALSE(mixer->PinExposedParameter(1, 0.0f)) << "only one parameter is exposed";
    mixer->Evaluate(0.0f);
    EXPECT_EQ(mixer->GetGroupGain(1), 0.0f) << "-80 dB is silence";
    ASSERT_TRUE(mixer->ClearExposedParameter(0));
    mixer->Evaluate(0.0f);
    EXPECT_FLOAT_EQ(mixer->GetGroupGain(1), 1.0f);
}

TEST_F(AudioMixerRuntimeTest, SoloOnAChildMutesTheMasterAndKeepsTheChildAudible)
{
    std::unique_ptr<AudioMixerRuntime> mixer = Make(MakeMixerConstant());
    mixer->ConnectOutput(nullptr, nullptr, "Mixer", Manager().GetChannelGroup_FX_UseVolume());
    EXPECT_EQ(mixer->GetGroupChannelGroup(kMasterIdentifier), mixer->GetChannelGroup(0));
    mixer->SetGroupSolo(1, true);
    // SetGroupSolo records the wish, and ApplyMuteSolo works out which groups are muted. From here
    // on the lookup by identifier answers with the mute group for a muted group.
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
    // Locals are destroyed in reverse order, so without this the mixer would outlive both
    // channels. Here it goes while they still sit in its groups.
    mixer.reset();
}

TEST_F(AudioMixerRuntimeTest, AnOutputGroupThatDoesNotResolveRoutesToTheDeviceOutput)
{
    std::unique_ptr<AudioMixerRuntime> mixer = Make(MakeMixerConstant());
    const uint32_t unknown[4] = {9, 9, 9, 9};
    LogCapture log;
    mixer->ConnectOutput(nullptr, unknown, "Effects", Manager().GetChannelGroup_FX_UseVolume());
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: Effects, routing directly to device output."))
        << log.Text();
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
    // Each row breaks one place in a description that is otherwise accepted, and the message must
    // name that place and, where there is one, the bad value. Indices below 0 are tried as well as
    // those past the end.
    const Case cases[] = {
        {"no groups", [](AudioMixerConstant& c) { c.groups.clear(); }, "the mixer has no master group"},
        {"parent past the groups", [](AudioMixerConstant& c) { c.groups[1].parent = 5; }, "group 1 has the parent index 5"},
        {"master with a parent", [](AudioMixerConstant& c) { c.groups[0].parent = 1; }, "group 0 has the parent index 1"},
        {"volume parameter past the parameters", [](AudioMixerConstant& c) { c.groups[1].volumeParameter = 2; },
         "group 1 names a parameter outside the 2 parameters"},
        {"short snapshot", [](AudioMixerConstant& c) { c.snapshots[1].values.pop_back(); },
         "snapshot 1 has 1 values for 2 parameters"},
        {"override past the parameters",
         [](AudioMixerConstant& c) {
             c.snapshots[0].overrides = {{-3, 0}};
         },
         "snapshot 0 overrides the parameter index -3"},
        {"exposed past the parameters", [](AudioMixerConstant& c) { c.exposedParameters = {7}; },
         "the exposed parameter index 7 is outside the parameters"},
        {"effect past the groups",
         [](AudioMixerConstant& c) {
             c.effects = {AudioMixerConstant::Effect{-4, 2}};
         },
         "effect 0 belongs to the group index 2"},
        {"send past the effects",
         [](AudioMixerConstant& c) {
             // The third field names another effect by its index. With one effect just 0 would be
             // in range, so 1 is refused.
             c.effects = {AudioMixerConstant::Effect{-3, 1, 1}};
         },
         "effect 0 names an effect outside the 1 effects"},
        {"level past the parameters",
         [](AudioMixerConstant& c) {
             c.effects = {AudioMixerConstant::Effect{-4, 1, -1, 9}};
         },
         "effect 0 has its level at the parameter index 9"},
        {"unit parameter past the parameters",
         [](AudioMixerConstant& c) {
             // The last field lists the parameters fed to the unit in order. 0 is in range and 4
             // is not: the check goes through the list, past a good first entry.
             c.effects = {AudioMixerConstant::Effect{-5, 1, -1, -1, -1, false, {0, 4}}};
         },
         "effect 0 names the parameter index 4"},
        {"plug-in without a name",
         [](AudioMixerConstant& c) {
             // Plug-in types count up from 1000, so 1001 asks for name 1, and effectNames is
             // empty.
             c.effects = {AudioMixerConstant::Effect{1001, 1}};
         },
         "effect 0 names the plug-in 1 of 0 effect names"},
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

namespace
{
// The mixer test's plug-in: "Gain" multiplies by 2 and records its parameter.
float s_MixerPluginParameter = 0.0f;
// Written in the process callback, so it shows the state at the last mixed block, not the present
// one. It is at file level because the callbacks are plain functions without access to the
// fixture.
uint32_t s_MixerPluginFlags = 0;

int32_t MixerPluginProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t channels, int32_t)
{
    s_MixerPluginFlags = state->flags;
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
        out[i] = 2.0f * in[i];
    return 0;
}

int32_t MixerPluginSetParameter(AudioEffectState*, int32_t, float value)
{
    s_MixerPluginParameter = value;
    return 0;
}

AudioEffectParameterDefinition s_MixerPluginParameterDefinition = {"Amount", "", "", 0.0f, 1.0f, 0.0f, {}};
AudioEffectDefinition s_MixerPluginDefinition;
// The host wants an array of pointers to definitions; this one pointer is an array of length 1.
// Static storage keeps it valid after MixerPluginLibrary has returned.
AudioEffectDefinition* s_MixerPluginPointer = &s_MixerPluginDefinition;

int32_t MixerPluginLibrary(AudioEffectDefinition*** outDefinitions)
{
    // Starts from an empty definition, since the library function can run once per test on the
    // same static object. Callbacks that are not set below stay unset.
    s_MixerPluginDefinition = AudioEffectDefinition{};
    std::strncpy(s_MixerPluginDefinition.name, "Gain", sizeof(s_MixerPluginDefinition.name));
    s_MixerPluginDefinition.process = &MixerPluginProcess;
    s_MixerPluginDefinition.parameterCount = 1;
    s_MixerPluginDefinition.parameters = &s_MixerPluginParameterDefinition;
    s_MixerPluginDefinition.setFloatParameter = &MixerPluginSetParameter;
    *outDefinitions = &s_MixerPluginPointer;
    return 1;
}

// The master, "Music" (a clip of 0.5 plays into it) and "Bus"; parameters 0 and 1 the two volumes, then one per
// effect setting the test adds.
class AudioMixerEffectsTest : public AudioMixerRuntimeTest
{
protected:
    void TearDown() override
    {
        // The mixer goes before its plug-in library, because its effects call the library's
        // functions, and both go before the world. Unregistering also runs after tests that did
        // not register the library.
        m_Mixer.reset();
        UnregisterAudioPluginLibrary(&MixerPluginLibrary);
        AudioMixerRuntimeTest::TearDown();
    }
    AudioMixerConstant Constant()
    {
        AudioMixerConstant constant = MakeMixerConstant();
        AudioMixerConstant::Group bus;
        bus.parent = 0;
        bus.name = "Bus";
        bus.identifier[0] = 3;
        constant.groups.push_back(bus);
        // The tests append parameters to initialValues. Snapshots of two values would then no
        // longer match the parameter count, and the description would be refused.
        constant.snapshots.clear();
        return constant;
    }
    // Builds the mixer, plays the clip into "Music" and mixes one block, so that ramps have reached their levels.
    void Start(const AudioMixerConstant& constant)
    {
        m_Mixer = Make(constant);
        // Fatal assertions in here leave Start, not the test that called it.
        ASSERT_NE(m_Mixer, nullptr);
        m_Mixer->ConnectOutput(nullptr, nullptr, "Mixer", Manager().GetChannelGroup_FX_UseVolume());
        AudioClip* clip = MakeClip("effects.wav", std::vector<int16_t>(48000, 16384));
        m_Channel = clip->CreateChannel(false, 0);
        Sounds().Update();
        ASSERT_NE(m_Channel->GetKitChannel(), nullptr);
        m_Channel->setChannelGroup(m_Mixer->GetChannelGroup(1));
        Pull(256);
    }
    std::unique_ptr<AudioMixerRuntime> m_Mixer;
    SoundChannel m_Channel;
};
} // namespace

TEST_F(AudioMixerEffectsTest, ASendAddsItsGroupIntoAReceiveAtItsLevelAndASilentSendIsBypassed)
{
    AudioMixerConstant constant = Constant();
    constant.initialValues.push_back(-6.0f); // parameter 2: the send's level
    AudioMixerConstant::Effect receive{AudioMixerConstant::kReceive, 2};
    // The send sits on the music, group 1, and aims at effect 0, the receive on the bus, group 2;
    // parameter 2 is its level. The order in the effects list matters, since the target is an
    // index into it.
    AudioMixerConstant::Effect send{AudioMixerConstant::kSend, 1, 0, 2};
    constant.effects = {receive, send};
    Start(constant);
    EXPECT_NEAR(Pull(1)[0], 0.5f + 0.5f * MixerDecibelsToGain(-6.0f), 1e-5f) << "the music, and the bus's received copy";
    bool bypassed = true;
    ASSERT_EQ(m_Mixer->GetEffectDSP(1)->GetBypass(&bypassed), audiokit::kOK);
    EXPECT_FALSE(bypassed);

    constant.initialValues[2] = -80.0f;
    // The first run's channel and mixer go before Start builds the second, so that the sum below
    // holds one clip: 0.5, with nothing from the bus.
    m_Channel->Stop();
    m_Mixer.reset();
    Start(constant);
    ASSERT_EQ(m_Mixer->GetEffectDSP(1)->GetBypass(&bypassed), audiokit::kOK);
    EXPECT_TRUE(bypassed) << "a send at -80 dB";
    EXPECT_NEAR(Pull(1)[0], 0.5f, 1e-5f);
}

TEST_F(AudioMixerEffectsTest, APluginEffectBlendsWetAndDryByItsLevelAndTakesItsParameters)
{
    RegisterAudioPluginLibrary(&MixerPluginLibrary);
    AudioMixerConstant constant = Constant();
    constant.initialValues.push_back(-6.0f); // parameter 2: the effect's level
    constant.initialValues.push_back(0.25f); // parameter 3: its "Amount"
    constant.effectNames = {"Gain", "Missing"};
    // The level is at parameter 2, and the unit's first parameter is fed from parameter 3. The
    // second effect asks for name 1, which no registered library provides.
    AudioMixerConstant::Effect gain{AudioMixerConstant::kFirstPlugin, 1, -1, 2, -1, false, {3}};
    AudioMixerConstant::Effect missing{AudioMixerConstant::kFirstPlugin + 1, 2};
    constant.effects = {gain, missing};
    LogCapture log;
    Start(constant);
    const float level = MixerDecibelsToGain(-6.0f);
    // The level is the wet share: 0.5 x (2 x 0.501 + 0.499) = 0.7506.
    EXPECT_NEAR(Pull(1)[0], 0.5f * (2.0f * level + (1.0f - level)), 1e-5f);
    EXPECT_FLOAT_EQ(s_MixerPluginParameter, 0.25f);
    EXPECT_TRUE(log.Contains("Audio effect Missing could not be found. Check that the project contains the correct native audio "
                             "plugin libraries and that the importer settings are set up correctly."))
        << log.Text();
    EXPECT_TRUE(log.Contains("AudioMixer: Instantiation of DSP effect of type 1001 failed."));
    // An effect that cannot be made leaves a null entry at its index; the mixer itself is still
    // created, so callers of GetEffectDSP have to expect null.
    EXPECT_EQ(m_Mixer->GetEffectDSP(1), nullptr);

    m_Mixer->SetGroupBypassEffects(1, true);
    m_Mixer->UpdateEffectBypass();
    EXPECT_NEAR(Pull(1)[0], 0.5f, 1e-5f) << "the group bypasses its effects";
}

TEST_F(AudioMixerEffectsTest, AGroupsPitchParameterReachesItsChannelGroup)
{
    AudioMixerConstant constant = Constant();
    // A pitch is a plain factor and reaches the channel group unconverted, unlike the volumes,
    // which are in decibels.
    constant.initialValues.push_back(1.5f); // parameter 2: the music's pitch
    constant.groups[1].pitchParameter = 2;
    Start(constant);
    float pitch = 0.0f;
    ASSERT_EQ(m_Mixer->GetChannelGroup(1)->GetPitch(&pitch), audiokit::kOK);
    EXPECT_FLOAT_EQ(pitch, 1.5f);
}

TEST_F(AudioMixerEffectsTest, ADuckLowersItsGroupWhileItsSideChainIsLoud)
{
    AudioMixerConstant constant = Constant();
    constant.initialValues.push_back(0.0f); // parameter 2: the send's level
    AudioMixerConstant::Effect duck{AudioMixerConstant::kDuckVolume, 2};
    // The send feeds the duck as its side chain: it steers the gain and is not added to the bus,
    // otherwise the sum below would be higher than 0.5 + 0.3774.
    AudioMixerConstant::Effect send{AudioMixerConstant::kSend, 1, 0, 2};
    constant.effects = {duck, send};
    Start(constant);
    // Route a second copy of the clip into the bus, which the duck lowers while the music (sent to it) plays.
    AudioClip* clip = MakeClip("ducked.wav", std::vector<int16_t>(48000, 16384));
    SoundChannel ducked = clip->CreateChannel(false, 0);
    Sounds().Update();
    ducked->setChannelGroup(m_Mixer->GetChannelGroup(2));
    Pull(9600); // 0.2 s: well past the 0.1 s attack
    // The detector hears the sent music (0.5, power 0.25): 10 x 0.25 over the -10 dB threshold lies inside the 10 dB
    // soft knee, so at ratio 2 the gain is 10^((10 log10(2.5) + 10)^2 x -0.25 x 0.025 / 10) = 0.7548.
    EXPECT_NEAR(Pull(1)[0], 0.5f + 0.5f * 0.7548f, 0.005f) << "the music and the ducked bus";
    float detector = 0.0f, gain = 0.0f;
    ASSERT_TRUE(m_Mixer->GetDuckLevels(0, &detector, &gain));
    // The detector level is a power, hence 10 log10: 0.25 is -6.02 dB. The gain is an amplitude
    // factor, hence 20 log10: 0.7548 is -2.44 dB.
    EXPECT_NEAR(detector, 10.0f * std::log10(0.25f), 0.05f);
    EXPECT_NEAR(gain, 20.0f * std::log10(0.7548f), 0.05f);
    EXPECT_FALSE(m_Mixer->GetDuckLevels(1, &detector, &gain)) << "the send is no duck";
    float threshold = 0.0f;
    // No parameter was given to the duck, so this reads the default threshold that the calculation
    // above rests on.
    ASSERT_EQ(m_Mixer->GetEffectDSP(0)->GetParameterFloat(0, &threshold, nullptr), audiokit::kOK);
    EXPECT_FLOAT_EQ(threshold, -10.0f);
}

TEST_F(AudioMixerEffectsTest, AGroupsVolumeRampsAcrossABlockBothWaysAndItsMeterFollowsTheOutput)
{
    AudioMixerConstant constant = Constant();
    Start(constant);
    const float half = MixerDecibelsToGain(-6.0f);
    ASSERT_TRUE(m_Mixer->PinExposedParameter(0, -6.0f)); // the music's volume
    m_Mixer->Evaluate(0.0f);
    std::vector<float> block = Pull(256);
    // The gain moves in 256 equal steps, and the first sample already has one of them: 0.5 x (1 -
    // 0.4988 / 256) = 0.49903.
    EXPECT_NEAR(block[0], 0.5f * (1.0f + (half - 1.0f) / 256.0f), 1e-6f) << "the ramp's first step";
    // Two interleaved channels, so frame 255 starts at index 510; the ramp arrives at its target
    // on the block's last frame.
    EXPECT_NEAR(block[255 * 2], 0.5f * half, 1e-6f);
    EXPECT_NEAR(Pull(1)[0], 0.5f * half, 1e-6f);
    ASSERT_TRUE(m_Mixer->PinExposedParameter(0, 0.0f));
    m_Mixer->Evaluate(0.0f);
    block = Pull(256);
    EXPECT_NEAR(block[0], 0.5f * (half + (1.0f - half) / 256.0f), 1e-6f) << "back to a gain of 1 ramps as well";
    EXPECT_NEAR(block[255 * 2], 0.5f, 1e-6f);

    // After a second of the constant 0.5 the master's meter holds its power and peak.
    Pull(48000 - 513 - 256);
    const AudioMixerFaderState& meter = m_Mixer->GetGroupMeter(0);
    EXPECT_NEAR(meter.blockPower, 0.25f, 0.0025f);
    EXPECT_FLOAT_EQ(meter.blockPeak, 0.5f);
    EXPECT_FLOAT_EQ(meter.blockHeldPeak, 0.5f);
}

TEST_F(AudioMixerEffectsTest, AnEmbeddedFaderCarriesItsGroupsVolumeAtItsPlaceInTheChain)
{
    RegisterAudioPluginLibrary(&MixerPluginLibrary);
    AudioMixerConstant constant = Constant();
    constant.initialValues[1] = -6.0f; // the music's volume
    constant.effectNames = {"Gain"};
    // The fader, then the doubling plug-in: the plug-in hears the faded music.
    constant.effects = {AudioMixerConstant::Effect{AudioMixerConstant::kEmbeddedFader, 1},
                        AudioMixerConstant::Effect{AudioMixerConstant::kFirstPlugin, 1}};
    Start(constant);
    const float half = MixerDecibelsToGain(-6.0f);
    // 0.5 faded to 0.2506 and doubled gives 0.5012. Doubling first would give the same output, so
    // the meter checks below are what shows the fader's place.
    EXPECT_NEAR(Pull(1)[0], 2.0f * 0.5f * half, 1e-6f);
    EXPECT_FLOAT_EQ(m_Mixer->GetGroupGain(1), half);
    Pull(48000);
    Pull(1); // the meter keeps the last block's maxima: a short block after the ramp's has left it
    // The fader meters its own output, before the plug-in doubles it.
    EXPECT_NEAR(m_Mixer->GetGroupMeter(1).blockPower, 0.25f * half * half, 0.0025f * half * half);
    EXPECT_NEAR(m_Mixer->GetGroupMeter(1).blockPeak, 0.5f * half, 1e-6f);
    ASSERT_TRUE(m_Mixer->PinExposedParameter(0, 0.0f));
    m_Mixer->Evaluate(0.0f);
    Pull(256);
    EXPECT_FLOAT_EQ(Pull(1)[0], 1.0f) << "0.5 through the fader at 0 dB, doubled";
}

TEST_F(AudioMixerEffectsTest, BuiltInKitEffectsAreMadeByTypeAndUnknownTypesAreLogged)
{
    AudioMixerConstant constant = Constant();
    constant.initialValues.push_back(-6.0f); // parameter 2: the built-in unit's level
    constant.effects = {AudioMixerConstant::Effect{1, 1, -1, 2}, AudioMixerConstant::Effect{7, 2}};
    LogCapture log;
    Start(constant);
    ASSERT_NE(m_Mixer->GetEffectDSP(0), nullptr);
    char name[32] = {};
    ASSERT_EQ(m_Mixer->GetEffectDSP(0)->GetInfo(name), audiokit::kOK);
    EXPECT_STREQ(name, "Mixer");
    // Read directly, because the mix cannot show it: for a unit that changes nothing, 0.501 of the
    // input wet plus 0.499 dry is the input again.
    EXPECT_NEAR(m_Mixer->GetEffectLevel(0), MixerDecibelsToGain(-6.0f), 1e-6f);
    EXPECT_NEAR(Pull(1)[0], 0.5f, 1e-5f) << "the pass-through unit's wet and dry parts add up to its input";
    // One failed effect leaves two messages, a general one and the mixer's own with the type
    // number. Its slot stays null while the rest of the mixer works.
    EXPECT_EQ(m_Mixer->GetEffectDSP(1), nullptr);
    EXPECT_TRUE(log.Contains("Could not initialise internal audio effect")) << log.Text();
    EXPECT_TRUE(log.Contains(
        "AudioMixer: Instantiation of DSP effect of type 7 failed. The target platform does not seem to support it."))
        << log.Text();
}

TEST_F(AudioMixerEffectsTest, MutingAGroupMarksTheStateOfItsPluginEffects)
{
    RegisterAudioPluginLibrary(&MixerPluginLibrary);
    AudioMixerConstant constant = Constant();
    constant.effectNames = {"Gain"};
    constant.effects = {AudioMixerConstant::Effect{AudioMixerConstant::kFirstPlugin, 1}};
    Start(constant);
    EXPECT_EQ(s_MixerPluginFlags & kAudioEffectStateIsMuted, 0u);
    // Soloing one child mutes its sibling without setting the sibling's own mute; taking the solo
    // away restores it.
    m_Mixer->SetGroupSolo(2, true); // the bus: the music is muted
    m_Mixer->ApplyMuteSolo();
    EXPECT_TRUE(m_Mixer->IsGroupMuted(1));
    m_Mixer->SetGroupSolo(2, false);
    m_Mixer->ApplyMuteSolo();
    EXPECT_FALSE(m_Mixer->IsGroupMuted(1));
    m_Mixer->SetGroupMute(1, true);
    m_Mixer->ApplyMuteSolo();
    // The recorded flags are refreshed by a process call, so a block has to be mixed before they
    // are read. A muted group's plug-in still gets that call.
    Pull(1);
    EXPECT_NE(s_MixerPluginFlags & kAudioEffectStateIsMuted, 0u);
    m_Mixer->SetGroupMute(1, false);
    m_Mixer->ApplyMuteSolo();
    Pull(1);
    EXPECT_EQ(s_MixerPluginFlags & kAudioEffectStateIsMuted, 0u);
}

TEST_F(AudioMixerRuntimeTest, AnIdleMixerSuspendsOnceItsCountdownRanOutAndResumesWhenAChannelPlays)
{
    // The threshold is a power, so -60 dB is 10^(-60 / 10) = 10^-6, not 10^(-60 / 20) = 10^-3.
    const float threshold = std::pow(10.0f, -60.0f / 10.0f);
    std::unique_ptr<AudioMixerRuntime> mixer = AudioMixerRuntime::Create(MakeMixerConstant(), Kit(), 0, true);
    ASSERT_NE(mixer, nullptr);
    mixer->ConnectOutput(nullptr, nullptr, "Mixer", Manager().GetChannelGroup_FX_UseVolume());
    EXPECT_TRUE(mixer->IsSuspended()) << "nothing plays at creation";
    std::unique_ptr<AudioMixerRuntime> held = AudioMixerRuntime::Create(MakeMixerConstant(), Kit(), 0, false);
    EXPECT_FALSE(held->IsSuspended()) << "suspension not allowed";
    held.reset();

    AudioClip* clip = MakeClip("idle.wav", std::vector<int16_t>(4800, 16384)); // 0.5
    // The second round starts from a suspended mixer, so it shows that resuming works and that the
    // countdown starts anew.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        SoundChannel channel = clip->CreateChannel(false, 0);
        Sounds().Update();
        ASSERT_NE(channel->GetKitChannel(), nullptr);
        channel->setChannelGroup(mixer->GetChannelGroup(1));
        // Evaluate is what wakes the mixer when it finds the channel, so it comes before the
        // mixing.
        mixer->Evaluate(0.0f, threshold);
        EXPECT_FALSE(mixer->IsSuspended());
        EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f);
        Pull(4800);
        channel->Stop();
        // 24000 frames are half a second at 48000 Hz; the two pulls together make up the countdown
        // of one second.
        Pull(24000);
        mixer->Evaluate(0.0f, threshold);
        EXPECT_FALSE(mixer->IsSuspended()) << "the second after the last playing frame has not run out";
        Pull(24000);
        mixer->Evaluate(0.0f, threshold);
        EXPECT_TRUE(mixer->IsSuspended()) << "a second without a channel, and the level fell below -60 dB";
    }
}

namespace
{
// The engine-side mixer over the test description, with the clip of 0.5 playing into "Music".
class AudioMixerObjectTest : public AudioMixerRuntimeTest
{
protected:
    void TearDown() override
    {
        m_Channel = SoundChannel();
        m_Mixers.clear();
        AudioMixerRuntimeTest::TearDown();
    }
    AudioMixer& MakeMixer(const char* name)
    {
        m_Mixers.push_back(std::make_unique<AudioMixer>(name, MakeMixerConstant()));
        // The vector holds pointers, so this reference stays valid when further mixers are added
        // or another one is erased.
        return *m_Mixers.back();
    }
    void PlayInto(AudioMixer& mixer, const uint32_t identifier[4])
    {
        AudioClip* clip = MakeClip("object.wav", std::vector<int16_t>(48000, 16384));
        m_Channel = clip->CreateChannel(false, 0);
        Sounds().Update();
        ASSERT_NE(m_Channel->GetKitChannel(), nullptr);
        // The group is looked up once, here, so the mixer needs its runtime beforehand; without
        // one the lookup gives null.
        m_Channel->setChannelGroup(mixer.GetGroupChannelGroup(identifier));
    }
    std::vector<std::unique_ptr<AudioMixer>> m_Mixers;
    SoundChannel m_Channel;
};
} // namespace

TEST_F(AudioMixerObjectTest, TheFrameUpdateEvaluatesEveryMixerWithARuntimeUntilTheAudioSystemStops)
{
    AudioMixer& mixer = MakeMixer("Music mixer");
    {
        LogCapture log;
        mixer.UpdateMixer(0.0f);
        EXPECT_EQ(mixer.GetGroupChannelGroup(kMusicIdentifier), nullptr);
        const std::string text = log.Text();
        const size_t first = text.find("Mixer is not initialized");
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.find("Mixer is not initialized", first + 1), std::string::npos) << "both calls log it";
    }
    ASSERT_TRUE(mixer.EnsureMixerRuntime());
    ASSERT_TRUE(mixer.EnsureMixerRuntime()) << "a second call keeps the runtime";
    // Membership in the manager's list is how the frame update reaches the mixer, so creating the
    // runtime also links it.
    EXPECT_TRUE(mixer.GetManagerNode().IsInList());
    ASSERT_TRUE(mixer.GetRuntime()->PinExposedParameter(0, -6.0f));
    Step();
    EXPECT_FLOAT_EQ(mixer.GetRuntime()->GetGroupGain(1), MixerDecibelsToGain(-6.0f)) << "the frame update evaluated it";

    Manager().RestartAudioSystem();
    // The runtime's groups belong to the stopped kit and go with it. The mixer object lives on
    // unlinked and is not given a new runtime by the restart.
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    EXPECT_FALSE(mixer.GetManagerNode().IsInList());
}

TEST_F(AudioMixerObjectTest, ASinkRecordsItsGroupUpToItsCapacityAndAMutedSinkSilencesIt)
{
    AudioMixer& mixer = MakeMixer("Recorder");
    ASSERT_TRUE(mixer.EnsureMixerRuntime());
    mixer.ConnectMixerOutput();
    // The capacity counts samples, not frames: 300 holds 150 stereo frames, so the first pull of
    // 100 frames fits and the second is cut after 50.
    AudioMixer::RecordingSink& sink = mixer.AddSink(kMusicIdentifier, 300, false);
    ASSERT_NE(sink.dsp, nullptr);
    PlayInto(mixer, kMusicIdentifier);
    EXPECT_FLOAT_EQ(Pull(100)[0], 0.5f);
    EXPECT_EQ(sink.writePosition, 200u) << "100 stereo frames";
    EXPECT_FLOAT_EQ(sink.buffer[199], 0.5f);
    Pull(100);
    EXPECT_EQ(sink.writePosition, 300u) << "full: the rest of the block is dropped";
    EXPECT_FLOAT_EQ(sink.buffer[299], 0.5f);

    sink.mute = true;
    EXPECT_EQ(Pull(1)[0], 0.0f);
    sink.dead = true;
    // CreateSinks also releases sinks marked dead. The sink reference ends with that, so nothing
    // below uses it.
    mixer.CreateSinks();
    EXPECT_EQ(mixer.GetSinkCount(), 0u);
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f) << "the released sink no longer silences the group";

    const uint32_t unknown[4] = {7, 7, 7, 7};
    LogCapture log;
    // An unknown group still gives back a sink; its null dsp is the sign of failure.
    EXPECT_EQ(mixer.AddSink(unknown, 10, false).dsp, nullptr);
    EXPECT_TRUE(log.Contains("AudioMixer: a recording sink names a group that mixer Recorder does not have.")) << log.Text();
}

TEST_F(AudioMixerObjectTest, AMixerPlaysIntoAnotherMixersGroupUntilThatMixerGoesAway)
{
    AudioMixer& bus = MakeMixer("Bus");
    AudioMixer& music = MakeMixer("Music");
    ASSERT_TRUE(bus.EnsureMixerRuntime());
    bus.ConnectMixerOutput();
    // Set before the runtime exists, and creating the runtime then connects it: no
    // ConnectMixerOutput call follows for this mixer.
    music.SetOutput(&bus, kMusicIdentifier);
    ASSERT_TRUE(music.EnsureMixerRuntime());
    audiokit::ChannelGroup* parent = nullptr;
    ASSERT_EQ(music.GetRuntime()->GetChannelGroup(0)->GetParentGroup(&parent), audiokit::kOK);
    EXPECT_EQ(parent, bus.GetRuntime()->GetChannelGroup(1));

    // Muting the bus's "Music" group: the mixer playing into it follows into "MuteGroup".
    bus.GetRuntime()->SetGroupMute(1, true);
    // This is the engine-side call and not the runtime's, since mixers that play into this one
    // have to be rerouted as well.
    bus.ApplyMuteSolo();
    ASSERT_EQ(music.GetRuntime()->GetChannelGroup(0)->GetParentGroup(&parent), audiokit::kOK);
    EXPECT_EQ(parent, bus.GetRuntime()->GetMuteGroup());

    // The bus was made first, so it is element 0. Its reference is dead after this line, while
    // music stays valid because erasing moves pointers, not mixers.
    m_Mixers.erase(m_Mixers.begin()); // the bus goes away
    ASSERT_EQ(music.GetRuntime()->GetChannelGroup(0)->GetParentGroup(&parent), audiokit::kOK);
    EXPECT_EQ(parent, Manager().GetChannelGroup_FX_UseVolume());
    EXPECT_EQ(music.GetOutputMixer(), nullptr);
}

TEST_F(AudioMixerEffectsTest, AKitFailureInsideTheRuntimeGoesToTheConsoleNotTheLog)
{
    RegisterAudioPluginLibrary(&MixerPluginLibrary);
    AudioMixerConstant constant = Constant();
    // This is parameter 2, and the effect below lists it twice: 0.25 goes to the plug-in's
    // parameter 0 and is then offered to a parameter 1.
    constant.initialValues.push_back(0.25f);
    constant.effectNames = {"Gain"};
    // "Gain" has one parameter; a second one is refused by the kit (37).
    constant.effects = {AudioMixerConstant::Effect{AudioMixerConstant::kFirstPlugin, 1, -1, -1, -1, false, {2, 2}}};
    LogCapture log;
    // Both captures have to be open before Start, since the failure happens while the mixer is
    // built; GetCapturedStdout closes the second.
    testing::internal::CaptureStdout();
    Start(constant);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("FMOD error in "), std::string::npos) << console;
    EXPECT_NE(console.find(std::string(" line ")), std::string::npos) << console;
    EXPECT_NE(console.find(std::string("code=") + audiokit::ErrorText(audiokit::kErrInvalidParam) + " (37)\n"), std::string::npos)
        << console;
    EXPECT_FALSE(log.Contains("FMOD error in")) << log.Text();
    EXPECT_FLOAT_EQ(s_MixerPluginParameter, 0.25f) << "the first parameter was set, processing went on";
}

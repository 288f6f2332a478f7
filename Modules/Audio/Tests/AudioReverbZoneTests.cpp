// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio manager's reverb zone hooks: the kit reverb a zone gets, kept in place by the frame update, released
// when the audio system stops and rebuilt when it restarts, and heard in the mix through the master group.
#include "Modules/Audio/Public/AudioReverbZone.h"

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitReverb.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace
{
using AudioReverbZoneTest = AudioWorld;

// Compares six fields, the integer levels exactly and the two floats within gtest's few-ULP
// tolerance. A match says nothing about other fields such as reflectionsDelay. EXPECT rather than
// ASSERT lets one run report each field that differs.
void ExpectSameReverb(const audiokit::ReverbProperties& actual, const audiokit::ReverbProperties& expected)
{
    EXPECT_EQ(actual.room, expected.room);
    EXPECT_EQ(actual.roomHF, expected.roomHF);
    EXPECT_FLOAT_EQ(actual.decayTime, expected.decayTime);
    EXPECT_EQ(actual.reflections, expected.reflections);
    EXPECT_EQ(actual.reverb, expected.reverb);
    EXPECT_FLOAT_EQ(actual.density, expected.density);
}
} // namespace

TEST(AudioReverbZonePresets, PresetsGrowFromASmallRoomToAVastHallAndOtherIndicesTakeTheZonesValues)
{
    AudioReverbZone zone;
    // Marker values that differ from what the presets below are expected to give, so a result
    // shows whether it came from the preset or from m_UserReverb.
    zone.m_UserReverb.room = -123;
    zone.m_UserReverb.decayTime = 3.5f;
    zone.m_Preset = 0;
    EXPECT_EQ(GetReverbZoneProperties(zone).room, -10000) << "preset 0 is no reverb";
    zone.m_Preset = 1;
    const audiokit::ReverbProperties small = GetReverbZoneProperties(zone);
    zone.m_Preset = 26;
    const audiokit::ReverbProperties vast = GetReverbZoneProperties(zone);
    EXPECT_FLOAT_EQ(small.decayTime, 0.25f);
    EXPECT_FLOAT_EQ(vast.decayTime, 8.0f);
    EXPECT_GT(small.reflections, vast.reflections);
    // 27 is one past preset 26, -1 lies below preset 0 and 1000 is far out, so both ends of the
    // range check are covered. Each must give back the -123 and 3.5 set above.
    for (int32_t preset : {27, -1, 1000})
    {
        zone.m_Preset = preset;
        EXPECT_EQ(GetReverbZoneProperties(zone).room, -123) << preset;
        EXPECT_FLOAT_EQ(GetReverbZoneProperties(zone).decayTime, 3.5f) << preset;
    }
}

TEST_F(AudioReverbZoneTest, AZonesReverbFollowsItEveryFrameAndIsRebuiltAfterARestart)
{
    AudioReverbZone zone;
    zone.m_Position = Vector3f(1.0f, 2.0f, 3.0f);
    zone.m_MinDistance = 2.0f;
    zone.m_MaxDistance = 8.0f;
    zone.m_Preset = 5;
    Manager().AddReverbZone(zone);
    ASSERT_NE(zone.m_Reverb, nullptr);
    bool active = false;
    ASSERT_EQ(zone.m_Reverb->GetActive(&active), audiokit::kOK);
    EXPECT_TRUE(active);
    audiokit::ReverbProperties properties;
    ASSERT_EQ(zone.m_Reverb->GetProperties(&properties), audiokit::kOK);
    ExpectSameReverb(properties, GetReverbZoneProperties(zone));

    // The fields are changed directly, with no call to the manager, so only the frame update in
    // Step can carry them to the kit's reverb. Preset 100 is out of range and therefore selects
    // m_UserReverb.
    zone.m_Position = Vector3f(-4.0f, 0.0f, 0.0f);
    zone.m_Preset = 100;
    zone.m_UserReverb.room = -321;
    Step();
    audiokit::Vector position;
    float minDistance = 0.0f, maxDistance = 0.0f;
    ASSERT_EQ(zone.m_Reverb->Get3DAttributes(&position, &minDistance, &maxDistance), audiokit::kOK);
    EXPECT_EQ(position.x, -4.0f);
    EXPECT_EQ(minDistance, 2.0f);
    EXPECT_EQ(maxDistance, 8.0f);
    ASSERT_EQ(zone.m_Reverb->GetProperties(&properties), audiokit::kOK);
    EXPECT_EQ(properties.room, -321) << "the zone's own values";

    Manager().StopAudioSystem();
    // The manager clears the pointer in the zone itself, so a copy of m_Reverb taken earlier must
    // not be used past a stop.
    EXPECT_EQ(zone.m_Reverb, nullptr);
    // AddReverbZone is not called again: the zone stays registered across the stop, and its own
    // fields supply the -321 expected below.
    Manager().RestartAudioSystem();
    ASSERT_NE(zone.m_Reverb, nullptr) << "rebuilt with the audio system";
    ASSERT_EQ(zone.m_Reverb->GetProperties(&properties), audiokit::kOK);
    EXPECT_EQ(properties.room, -321);
}

namespace
{
// A zone at the origin, heard fully within 2 units and not beyond 4, whose reverb is one reflection at the full
// level 0.01 s (480 frames) after its input.
void MakeReflectingZone(AudioReverbZone& zone)
{
    zone.m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    zone.m_MinDistance = 2.0f;
    zone.m_MaxDistance = 4.0f;
    // An out-of-range preset, without which the m_UserReverb values below would be ignored.
    zone.m_Preset = 100;
    zone.m_UserReverb.room = 0;
    zone.m_UserReverb.reflections = 0;
    zone.m_UserReverb.reflectionsDelay = 0.01f;
    // The same level that preset 0 uses for no reverb; it mutes the late tail, leaving the single
    // reflection to measure.
    zone.m_UserReverb.reverb = -10000;
}

// 0.01 s * 48000 frames per second = 480; change it together with reflectionsDelay. It counts
// frames, so in the interleaved stereo mix the reflection sits at samples 960 and 961.
constexpr unsigned kZoneReflectionFrame = 480;
} // namespace

TEST_F(AudioReverbZoneTest, AZoneAroundTheListenerAddsItsReverbThroughTheMasterGroup)
{
    GameObject* ear = MakeObject("Ear", Vector3f::zero);
    AddListener(*ear);
    std::vector<int16_t> impulse(4800, 0);
    // 16384 / 32768 = 0.5 of full scale, which the master volume of 0.5 set below brings to 0.25.
    impulse[0] = 16384;
    AudioSource* source = AddSource(*MakeObject("Source", Vector3f::zero), MakeClip("impulse.wav", impulse));
    AudioReverbZone zone;
    MakeReflectingZone(zone);
    Manager().AddReverbZone(zone);
    // The kit's reverb now runs through the master group: its volume halves the reflection as it halves the dry
    // sound.
    audiokit::ChannelGroup* master = nullptr;
    ASSERT_EQ(Kit().GetMasterChannelGroup(&master), audiokit::kOK);
    ASSERT_EQ(master->SetVolume(0.5f), audiokit::kOK);

    struct Case
    {
        const char* what;
        Vector3f listener;
        float reverbZoneMix;
        bool bypass;
        float reflection;
    };
    // At full strength the reflection equals the dry 0.25. At distance 3, midway between 2 and 4,
    // the zone counts half: 0.25 * 0.5 = 0.125. Distance 5 is past the outer limit and gives 0.
    const Case cases[] = {
        {"inside the zone", Vector3f::zero, 1.0f, false, 0.25f},
        {"half-way out", Vector3f(3.0f, 0.0f, 0.0f), 1.0f, false, 0.125f},
        {"outside the zone", Vector3f(5.0f, 0.0f, 0.0f), 1.0f, false, 0.0f},
        {"reverb zone mix 0", Vector3f::zero, 0.0f, false, 0.0f},
        {"bypassing reverb zones", Vector3f::zero, 1.0f, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MoveTo(*ear, c.listener);
        const Keyframe key(0.0f, c.reverbZoneMix);
        // The keys are passed as a begin and end pointer, here a range of one, so the curve has
        // the same value at any distance.
        source->m_ReverbZoneMixCustomCurve.SetKeys(&key, &key + 1);
        source->m_BypassReverbZones = c.bypass;
        source->Play(0.0);
        // Runs the frame update before any audio is pulled, so the mix reflects this case's
        // listener position and source settings.
        Step();
        const std::vector<float> mix = Pull(1024);
        // The same value is expected in all cases: moving the listener or changing the reverb
        // settings must leave the dry sound alone.
        EXPECT_FLOAT_EQ(mix[0], 0.25f) << "the dry impulse through the master's volume";
        // An absolute tolerance, because several cases expect exactly 0, where a relative
        // comparison would reject the slightest residue.
        EXPECT_NEAR(mix[kZoneReflectionFrame * 2], c.reflection, 1e-6f);
        EXPECT_NEAR(mix[kZoneReflectionFrame * 2 + 1], c.reflection, 1e-6f);
        // Lets the next case start the clip afresh with its impulse at frame 0. The reflection at
        // frame 480 already fell within the 1024 frames pulled, so it does not spill into the next
        // case.
        source->Stop(true);
    }
}

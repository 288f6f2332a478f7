// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio manager's reverb zone hooks: the kit reverb a zone gets, kept in place by the frame update, released
// when the audio system stops and rebuilt when it restarts.
#include "Modules/Audio/Public/AudioReverbZone.h"

#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitReverb.h"

namespace
{
using AudioReverbZoneTest = AudioWorld;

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
    EXPECT_EQ(zone.m_Reverb, nullptr);
    Manager().RestartAudioSystem();
    ASSERT_NE(zone.m_Reverb, nullptr) << "rebuilt with the audio system";
    ASSERT_EQ(zone.m_Reverb->GetProperties(&properties), audiokit::kOK);
    EXPECT_EQ(properties.room, -321);
}

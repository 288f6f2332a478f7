// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Six samples with distinct values, short enough that a test can run past the end with a few
// frames.
const std::vector<int16_t> kTone = {16384, -16384, 8192, -8192, 4096, -4096};
constexpr uint32_t kSoundChannelSampleMode =
    audiokit::kModeLoopOff | audiokit::kMode3D | audiokit::kModeSoftware | audiokit::kModeCreateSample;

// Fixture for tests that work on the channel wrapper directly, without an AudioSource in between.
class SoundChannelTest : public AudioWorld
{
protected:
    // Without extra modes the sound is open on return and a channel gets its kit channel at once.
    // With kModeNonBlocking it opens in the background, and the wrapper stays pending until the
    // updates have run.
    SoundHandle Open(const char* name, uint32_t extraMode = 0)
    {
        return Sounds().GetHandle(WriteResource(name, kTone), 0, kSoundChannelSampleMode | extraMode, 0, nullptr, false);
    }
};
} // namespace

TEST_F(SoundChannelTest, SettingsMadeWhilePendingReachTheKitChannelWhenItStarts)
{
    SoundHandle handle = Open("pending.wav", audiokit::kModeNonBlocking);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    SoundChannelInstance& wrapper = *channel.Get();
    // Both halves are non-zero, so a lost or swapped half would show.
    const uint64_t start = (uint64_t(5) << 32) + 16;
    wrapper.setDelay(audiokit::kDelayDSPClockStart, static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(start));
    uint32_t high = 0, low = 0;
    // While the channel is pending, this answer comes from the wrapper's own buffer.
    wrapper.getDelay(audiokit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(high, 5u);
    EXPECT_EQ(low, 16u);
    const audiokit::Vector position{1, 2, 3};
    wrapper.set3DAttributes(&position, nullptr);
    wrapper.set3DMinMaxDistance(2.0f, 20.0f);
    wrapper.set3DSpread(400.0f);
    wrapper.set3DPanLevel(0.25f);
    wrapper.SetPositionPCM(2);
    wrapper.SetLoop(true);
    EXPECT_FLOAT_EQ(wrapper.m_ParameterBuffer.spread, 400.0f) << "the buffer keeps the value as given";
    // Both start as the opposite of what is expected, so the checks fail if the calls leave them
    // untouched.
    bool playing = true, isVirtual = false;
    wrapper.isPlaying(&playing);
    wrapper.isVirtual(&isVirtual);
    EXPECT_FALSE(playing) << "no kit channel yet";
    EXPECT_TRUE(isVirtual);

    // The kit goes first so that the opened sound is ready when the sound manager's update starts
    // the channel and pushes the buffered settings to it.
    Kit().Update();
    Sounds().Update();
    audiokit::Channel* kit = wrapper.GetKitChannel();
    ASSERT_NE(kit, nullptr);
    unsigned kitHigh = 0, kitLow = 0;
    kit->GetDelay(audiokit::kDelayDSPClockStart, &kitHigh, &kitLow);
    EXPECT_EQ(kitHigh, 5u);
    EXPECT_EQ(kitLow, 16u);
    audiokit::Vector kitPosition;
    kit->Get3DAttributes(&kitPosition, nullptr);
    EXPECT_FLOAT_EQ(kitPosition.z, 3.0f);
    float minDistance = 0, maxDistance = 0, level = 0, spread = 0;
    kit->Get3DMinMaxDistance(&minDistance, &maxDistance);
    kit->Get3DPanLevel(&level);
    kit->Get3DSpread(&spread);
    EXPECT_FLOAT_EQ(minDistance, 2.0f);
    EXPECT_FLOAT_EQ(maxDistance, 20.0f);
    EXPECT_FLOAT_EQ(level, 0.25f);
    EXPECT_FLOAT_EQ(spread, 360.0f) << "the kit keeps spreads within a full circle";
    unsigned pcm = 0;
    kit->GetPosition(&pcm, audiokit::kTimeUnitPCM);
    // The position is still exactly 2 because the channel is paused and no frames have been
    // pulled.
    EXPECT_EQ(pcm, 2u);
    audiokit::Mode mode = 0;
    kit->GetMode(&mode);
    EXPECT_NE(mode & audiokit::kModeLoopNormal, 0u);
    bool paused = false;
    kit->GetPaused(&paused);
    EXPECT_TRUE(paused) << "created paused, and the pause state is pushed last";
}

TEST_F(SoundChannelTest, DirectSettersClampWhatTheyPushToAPlayingChannel)
{
    SoundHandle handle = Open("direct.wav");
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_NE(channel->GetKitChannel(), nullptr);
    audiokit::Channel* kit = channel->GetKitChannel();
    // Both distances are raised to 0, and the call still reports success: out-of-range values are
    // corrected, not refused.
    EXPECT_EQ(channel->set3DMinMaxDistance(-2.0f, -5.0f), 0);
    float minDistance = -1, maxDistance = -1;
    kit->Get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_FLOAT_EQ(minDistance, 0.0f);
    EXPECT_FLOAT_EQ(maxDistance, 0.0f);
    channel->set3DSpread(400.0f);
    float spread = 0;
    kit->Get3DSpread(&spread);
    EXPECT_FLOAT_EQ(spread, 360.0f);
    // Volume and pitch combine the owner's factors.
    channel->m_Volume = 0.5f;
    // Setting the fields does not reach the kit; the two update calls multiply and push them. The
    // volume is 0.5 * 0.5 = 0.25, and the frequency 48000 * 2 * 0.5 = 48000.
    channel->m_DistanceAttenuation = 0.5f;
    channel->UpdateVolume();
    channel->m_Pitch = 2.0f;
    channel->m_DopplerPitch = 0.5f;
    channel->UpdatePitch();
    float volume = 0, frequency = 0;
    kit->GetVolume(&volume);
    kit->GetFrequency(&frequency);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_FLOAT_EQ(frequency, static_cast<float>(kRate));
}

TEST_F(SoundChannelTest, StoppingAPendingChannelDestroysItAtOnce)
{
    SoundHandle handle = Open("stop-pending.wav", audiokit::kModeNonBlocking);
    SoundChannel channel = handle.CreateChannel(false);
    // Both handles refer to one wrapper, so destroying it must invalidate the copy too.
    SoundChannel copy = channel;
    ASSERT_TRUE(copy.IsValid());
    // A pending channel has no kit channel whose end callback could destroy the wrapper later, so
    // Stop() does it itself. After this the handles must not be dereferenced.
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(Sounds().m_AllChannels.IsEmpty());
}

TEST_F(SoundChannelTest, AChannelWhoseDataEndsIsDestroyedByTheKitUpdate)
{
    SoundHandle handle = Open("ends.wav");
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_NE(channel->GetKitChannel(), nullptr);
    // Eight frames for six samples, so the data has run out before the update.
    Pull(static_cast<unsigned>(kTone.size()) + 2);
    EXPECT_TRUE(channel.IsValid()) << "the end is reported by the update";
    Kit().Update();
    EXPECT_FALSE(channel.IsValid());
}

TEST_F(SoundChannelTest, TheEndCallbackIgnoresUserDataOfAnotherKind)
{
    SoundHandle handle = Open("foreign.wav");
    SoundChannel channel = handle.CreateChannel(true);
    audiokit::Channel* kit = channel->GetKitChannel();
    ASSERT_NE(kit, nullptr);
    // A record with the sound-instance tag, not the channel tag.
    kit->SetUserData(&handle.GetInstance()->m_UserData);
    // The callback looks at the tag of the record before treating it as a channel. Here it must
    // report success and leave the wrapper alone, though the event is an end.
    EXPECT_EQ(SoundChannelInstance::KitChannelCallback(kit, audiokit::kChannelCallbackEnd, nullptr, nullptr), audiokit::kOK);
    EXPECT_TRUE(channel.IsValid());
    // Puts the channel's own record back, so that the real end callback finds its wrapper again.
    kit->SetUserData(&channel->m_UserData);
}

TEST_F(SoundChannelTest, APositionTheKitRefusesIsLoggedAndNotRetried)
{
    SoundHandle handle = Open("position.wav");
    SoundChannel channel = handle.CreateChannel(true);
    LogCapture log;
    // Past the end: the kit refuses; the failure is logged, and nothing is left to retry.
    EXPECT_EQ(channel->SetPositionPCM(100), 0);
    EXPECT_TRUE(log.Contains("Error executing result"));
    // A flag left set would mark the position as still to be pushed, and a later update would try
    // the same refused value again.
    EXPECT_EQ(channel->m_ParameterBuffer.flags & SoundChannelInstance::ParameterBuffer::kPosition, 0u);
}

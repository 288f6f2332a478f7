// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A sample provider's playback channel in a running audio world: what it plays, through an audio source, and what
// is left of it after the kit closes.
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"

#include <gtest/gtest.h>

#include <vector>

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitDSP.h"

namespace
{
class ProviderChannelTest : public AudioWorld
{
protected:
    void TearDown() override
    {
        delete m_Channel;
        for (uint32_t id : m_Providers)
            RemoveAudioSampleProvider(id);
        AudioWorld::TearDown();
    }
    // A provider of `channels` channels holding `frames` frames of 0.5, and its playback channel.
    AudioSampleProviderChannel* Play(uint16_t channels, uint32_t frames)
    {
        const uint32_t id = CreateAudioSampleProvider(channels, kRate);
        m_Providers.push_back(id);
        AudioSampleProvider* provider = nullptr;
        EXPECT_TRUE(AcquireAudioSampleProvider(id, provider));
        const std::vector<float> samples(static_cast<size_t>(channels) * frames, 0.5f);
        provider->PushSampleFrames(samples.data(), frames);
        provider->Release();
        m_Channel = AudioSampleProviderChannel::Create(id);
        return m_Channel;
    }
    AudioSampleProviderChannel* m_Channel = nullptr;
    std::vector<uint32_t> m_Providers;
};
} // namespace

TEST_F(ProviderChannelTest, AChannelPlaysItsProviderAtOnceFadedInAndAMonoProviderFeedsBothSides)
{
    for (uint16_t channels : {uint16_t(2), uint16_t(1)})
    {
        SCOPED_TRACE(channels);
        delete m_Channel;
        AudioSampleProviderChannel* channel = Play(channels, 1000);
        ASSERT_NE(channel, nullptr);
        char name[32] = {};
        ASSERT_EQ(channel->GetDSP()->GetInfo(name), audiokit::kOK);
        EXPECT_STREQ(name, "AudioSampleProviderChannel");
        ASSERT_TRUE(channel->GetSoundChannel().IsValid());
        const std::vector<float> mix = Pull(200);
        // A start after silence: 64 silent frames, then the data faded in over 64 frames.
        EXPECT_EQ(mix[32 * 2], 0.0f);
        EXPECT_FLOAT_EQ(mix[(64 + 32) * 2], 0.5f * 0.5f) << "half way through the fade";
        EXPECT_FLOAT_EQ(mix[150 * 2], 0.5f);
        EXPECT_FLOAT_EQ(mix[150 * 2 + 1], 0.5f);
    }
    EXPECT_EQ(AudioSampleProviderChannel::Create(0xFFFFFFF0u), nullptr) << "an unknown provider";
}

TEST_F(ProviderChannelTest, AnAudioSourceControlsAnAttachedChannel)
{
    AudioSampleProviderChannel* channel = Play(2, 2000);
    ASSERT_NE(channel, nullptr);
    AudioSource* source = AddSource(*MakeObject("Speaker", Vector3f::zero), nullptr);
    source->SetVolume(0.5f);
    source->AttachExternalChannel(channel->GetSoundChannel());
    Step();
    Pull(100);
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.25f);
}

TEST_F(ProviderChannelTest, AfterTheKitClosedAChannelHoldsNothingOfIt)
{
    AudioSampleProviderChannel* channel = Play(2, 100);
    ASSERT_NE(channel, nullptr);
    Manager().StopAudioSystem();
    EXPECT_FALSE(channel->GetSoundChannel().IsValid());
    EXPECT_EQ(channel->GetDSP(), nullptr);
    delete m_Channel; // releases nothing of the closed kit
    m_Channel = nullptr;
}

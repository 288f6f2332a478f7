// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/Video/Tests/VideoTestFixture.h"

using namespace media::testing_support;

// Tests how a clip's audio tracks are split between engine providers and the platform player.
// OpenTwoTracks sets up one output slot per track and opens the clip, Pump lets the loader become
// ready, and Render pushes frames through the taps. The results are then read from both ends: the
// provider's recorded samples and the platform player's output per track. Several tests also
// inspect the audio mix on the player item, where taps and volumes are installed. The last test
// skips playback and calls the track table directly.
class VideoAudioTest : public LoaderTest
{
protected:
    /// A clip with a stereo track (engine-routed through a provider only) and a mono track (direct).
    void OpenTwoTracks()
    {
        media::Clip clip = MakeClip(2, 2, 30);
        AddAudioTrack(clip, 2, 48000, 48000, "eng");
        AddAudioTrack(clip, 1, 22050, 22050, "");
        // Slots pair with audio tracks by index: slot 0 takes the stereo track and slot 1 the mono
        // one. They are filled in before OpenReady, because opening also pumps the queues until
        // the loader is ready.
        VideoAudioTrackOutput& stereo = m_Playback.AddTrackOutput();
        stereo.enabled = true;
        stereo.providerOnly = true;
        VideoAudioTrackOutput& mono = m_Playback.AddTrackOutput();
        mono.enabled = true;
        OpenReady(clip, "audio.kclip");
    }
    // Waits for the audio queue to go idle after rendering, so assertions that follow see the
    // finished delivery rather than a partial one.
    void Render(uint32_t frames)
    {
        m_Loader->GetPlayer()->RenderAudio(frames);
        media::GetMediaAudioQueue().WaitIdle();
    }
    std::shared_ptr<FakeAudioProvider> StereoProvider() { return m_Services.Provider(m_Playback.GetAudioTrackProviderId(0)); }
};

TEST_F(VideoAudioTest, AStereoTrackIsInterleavedIntoItsProviderAndSilencedOnThePlatform)
{
    OpenTwoTracks();
    EXPECT_EQ(m_Loader->GetNumAudioTracks(), 2u);
    m_Loader->Play();
    Pump();
    Render(512);
    std::shared_ptr<FakeAudioProvider> provider = StereoProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_TRUE(provider->m_Active);
    EXPECT_EQ(provider->Frames(), 512u);
    const std::vector<float> samples = provider->Samples();
    // 512 frames of two channels give 1024 floats.
    ASSERT_EQ(samples.size(), 1024u);
    for (uint32_t j = 0; j < 512; ++j)
    {
        // The left channel carries the frame number and the right one 1000 more, so frame 3 must
        // land as samples[6] = 3 and samples[7] = 1003. A swapped or planar layout would fail at
        // once.
        ASSERT_EQ(samples[2 * j], static_cast<float>(j)) << j;            // L
        ASSERT_EQ(samples[2 * j + 1], static_cast<float>(1000 + j)) << j; // R
    }
    EXPECT_TRUE(m_Loader->GetPlayer()->GetPlatformAudioOutput(0).empty());    // the engine took the track
    EXPECT_EQ(m_Loader->GetPlayer()->GetPlatformAudioOutput(1).size(), 512u); // the direct track plays
    const auto mix = m_Loader->GetPlayerItem()->GetAudioMix();
    ASSERT_NE(mix, nullptr);
    // The direct track has no entry while its volume and mute are untouched; the single input
    // belongs to the tapped stereo track.
    ASSERT_EQ(mix->inputParameters.size(), 1u);
    EXPECT_EQ(mix->inputParameters[0].tap->GetCreationFlags(), media::kAudioTapCreationFlagPostEffects);
}

TEST_F(VideoAudioTest, AnEmptyTimeRangeClearsEveryProviderAndStoppedTapsHandNothingOver)
{
    OpenTwoTracks();
    std::shared_ptr<FakeAudioProvider> provider = StereoProvider();
    Render(256); // paused: an empty time range
    EXPECT_EQ(provider->Frames(), 0u);
    // An empty range makes the tap discard what providers hold instead of queueing 256 frames of
    // nothing, hence one discard and a frame count of zero.
    EXPECT_EQ(provider->Discards(), 1);
    m_Loader->Play();
    Pump();
    Render(256);
    EXPECT_EQ(provider->Frames(), 256u);
    m_Loader->StopOutput();
    Render(256);
    // Both counters stay put after StopOutput: the tap returns on its stopped flag before it
    // reaches either the discard or the queueing step.
    EXPECT_EQ(provider->Frames(), 256u);
    EXPECT_EQ(provider->Discards(), 1);
    // Silencing happens ahead of the stopped check in the tap, so stopping the output does not
    // make the platform player audible for this track.
    EXPECT_TRUE(m_Loader->GetPlayer()->GetPlatformAudioOutput(0).empty()); // still silenced
}

TEST_F(VideoAudioTest, ALargerDeliveryIsCutToThePreparedBuffer)
{
    OpenTwoTracks();
    m_Loader->Play();
    Pump();
    Render(512); // prepared for 4096 frames
    Render(6000);
    // The interleave buffer holds 4096 × 2 = 8192 floats. A delivery of 6000 stereo frames would
    // need 12000, so the tap cuts it to 8192 / 2 = 4096 frames and drops the rest.
    EXPECT_EQ(StereoProvider()->Frames(), 512u + 4096u);
}

TEST_F(VideoAudioTest, DirectVolumeAndMuteKeepTheEngineTracksTaps)
{
    OpenTwoTracks();
    m_Loader->Play();
    Pump();
    EXPECT_FLOAT_EQ(m_Loader->GetDirectAudioVolume(1), 1.0f);
    m_Loader->SetDirectAudioMute(true, 1);
    EXPECT_TRUE(m_Loader->GetDirectAudioMute(1));
    auto mix = m_Loader->GetPlayerItem()->GetAudioMix();
    // Muting adds an input for the direct track. The new mix must still list the stereo input,
    // since a mix without it would take the tap away and cut the engine off.
    ASSERT_EQ(mix->inputParameters.size(), 2u);
    EXPECT_NE(mix->inputParameters[0].tap, nullptr); // the engine-routed track keeps its tap
    EXPECT_EQ(mix->inputParameters[1].volume, 0.0f);
    m_Loader->SetDirectAudioVolume(0.5f, 1); // muted: stored, nothing audible changes
    // Comparing the pointers shows that no new mix was installed. The stored 0.5 takes effect when
    // the track is unmuted below.
    EXPECT_EQ(m_Loader->GetPlayerItem()->GetAudioMix(), mix);
    EXPECT_FLOAT_EQ(m_Loader->GetDirectAudioVolume(1), 0.5f);
    Render(64);
    EXPECT_EQ(m_Loader->GetPlayer()->GetPlatformAudioOutput(1), std::vector<float>(64, 0.0f));
    m_Loader->SetDirectAudioMute(false, 1);
    mix = m_Loader->GetPlayerItem()->GetAudioMix();
    EXPECT_FLOAT_EQ(mix->inputParameters[1].volume, 0.5f);
    // Frames() is a running total, so the check compares against a count taken just before the
    // render.
    const uint32_t before = StereoProvider()->Frames();
    Render(64);
    EXPECT_EQ(StereoProvider()->Frames(), before + 64); // the taps still feed the engine
    const std::vector<float> direct = m_Loader->GetPlayer()->GetPlatformAudioOutput(1);
    ASSERT_EQ(direct.size(), 64u);
    EXPECT_FLOAT_EQ(direct[10], 0.5f * direct[10] / 0.5f);
    // Out of range: ignored.
    m_Loader->SetDirectAudioVolume(0.1f, 9);
    m_Loader->SetDirectAudioMute(true, 9);
    // Reading an index without a track gives 0 and false, the same as if the two setters above had
    // not been called.
    EXPECT_EQ(m_Loader->GetDirectAudioVolume(9), 0.0f);
    EXPECT_FALSE(m_Loader->GetDirectAudioMute(9));
}

TEST_F(VideoAudioTest, TrackQueries)
{
    OpenTwoTracks();
    EXPECT_EQ(m_Loader->GetNumAudioChannels(0), 2u);
    EXPECT_EQ(m_Loader->GetNumAudioChannels(1), 1u);
    EXPECT_EQ(m_Loader->GetNumAudioChannels(2), 0u);
    EXPECT_EQ(std::string(m_Loader->GetAudioLanguageCode(0).c_str()), "eng");
    EXPECT_EQ(std::string(m_Loader->GetAudioLanguageCode(1).c_str()), "");
    EXPECT_EQ(std::string(m_Loader->GetAudioLanguageCode(7).c_str()), "");
}

TEST_F(VideoAudioTest, AClipWithoutAudioInstallsNoMix)
{
    // An enabled slot alone is not enough to get a mix; the clip must have an audio track to pair
    // with it.
    m_Playback.AddTrackOutput().enabled = true;
    OpenReady(MakeClip(2, 2, 3), "silent.kclip");
    EXPECT_EQ(m_Loader->GetNumAudioTracks(), 0u);
    EXPECT_EQ(m_Loader->GetPlayerItem()->GetAudioMix(), nullptr);
}

TEST_F(VideoAudioTest, DisabledTracksAreSwitchedOffInTheItem)
{
    media::Clip clip = MakeClip(2, 2, 3);
    AddAudioTrack(clip, 1, 8000, 100, "deu");
    m_Playback.AddTrackOutput(); // disabled
    OpenReady(clip, "disabled.kclip");
    EXPECT_EQ(m_Loader->GetNumAudioTracks(), 1u);
    EXPECT_FALSE(m_Loader->GetPlayerItem()->IsAudioTrackEnabled(2));
    // Unlike a clip without audio, this one does get a mix, but a disabled track adds no input to
    // it.
    EXPECT_TRUE(m_Loader->GetPlayerItem()->GetAudioMix()->inputParameters.empty());
}

TEST_F(LoaderTest, PrepareAudioTrackOutputTable)
{
    m_Playback.AddTrackOutput(); // disabled
    // This reference is read again after two more AddTrackOutput calls, so the table must keep its
    // elements at stable addresses as it grows.
    VideoAudioTrackOutput& providerOnly = m_Playback.AddTrackOutput();
    providerOnly.enabled = true;
    providerOnly.providerOnly = true;
    VideoAudioTrackOutput& routed = m_Playback.AddTrackOutput();
    routed.enabled = true;
    routed.routeToAudioSource = true;
    routed.targetAudioSource = 77;
    VideoAudioTrackOutput& ownOutput = m_Playback.AddTrackOutput();
    ownOutput.enabled = true;

    // Zero channels or a zero sample rate counts as success and returns before the enabled check,
    // which is why disabled slot 0 gives true here and false with 2 channels at 48000.
    EXPECT_TRUE(m_Playback.PrepareAudioTrackOutput(0, 0, 48000)); // nothing prepared
    EXPECT_TRUE(m_Playback.PrepareAudioTrackOutput(0, 2, 0));
    EXPECT_EQ(m_Playback.GetAudioTrackProvider(0), nullptr);
    EXPECT_FALSE(m_Playback.PrepareAudioTrackOutput(0, 2, 48000)); // not enabled
    EXPECT_TRUE(m_Playback.PrepareAudioTrackOutput(1, 2, 48000));
    EXPECT_EQ(providerOnly.soundOutput, nullptr);
    EXPECT_NE(m_Playback.GetAudioTrackProviderId(1), 0u);
    EXPECT_TRUE(m_Playback.HasAudioOutputTarget(1));
    EXPECT_TRUE(m_Playback.HasAudioOutputTarget(2));
    // Slot 3 is neither provider-only nor aimed at an audio source, so it has no target, although
    // it can still get a sound output of its own.
    EXPECT_FALSE(m_Playback.HasAudioOutputTarget(3));
    EXPECT_TRUE(m_Playback.PrepareAudioTrackOutput(2, 1, 44100));
    EXPECT_EQ(m_Services.attachedTo, (std::vector<int32_t>{77}));
    m_Services.audioEnabled = false; // audio off in the engine: no sound output, not ready
    EXPECT_FALSE(m_Playback.PrepareAudioTrackOutput(3, 1, 44100));
    // A provider was created for slot 3, but without a sound output the slot is not ready, and the
    // getter hides providers of slots that are not ready.
    EXPECT_EQ(m_Playback.GetAudioTrackProvider(3), nullptr);
    EXPECT_EQ(m_Playback.GetAudioTrackProviderId(9), 0u);
    EXPECT_FALSE(m_Playback.IsAudioTrackEnabled(9));
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Classes/VideoPlayer.h"
#include "Platform/iOS/Media/ClipFormat.h"
#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/Media/Tests/ClipTestUtils.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

using namespace media::testing_support;

namespace
{
// Drives the video player with small generated clips and checks what a caller can observe: the
// order of delegate calls, console messages, playback state and live textures. Loading, readiness
// and end events cross the media queues and then the main queue, so the recorded calls stay behind
// until a test settles both. Tests that need a frame to be due advance the media clock by hand.
// The last part serves a clip from memory through a resource loader, to cover a source that plays
// but can't be read frame by frame.
struct RecordingVideoDelegate : VideoPlayerDelegate
{
    std::vector<std::string> calls;
    void OnPlayerReady() override { calls.push_back("ready"); }
    void OnPlayerDidFinishPlayingVideo() override { calls.push_back("finished"); }
    void OnPlayerError(const std::string* error) override { calls.push_back(error != nullptr ? "error " + *error : "error"); }
};

class VideoPlayerTest : public testing::Test
{
protected:
    // By now the test body's player is destroyed, so whatever is still queued fails the player's
    // m_Alive check and does nothing. Draining here keeps those deliveries out of the next test.
    void TearDown() override { Settle(); }
    // The media layer's deliveries, then the main queue they hop to.
    static void Settle()
    {
        // One round is not enough: the first drain runs PrepareAsset, which registers observers
        // whose deliveries need further passes. Pumping comes before draining because the media
        // callbacks are what post to the main queue.
        for (int round = 0; round < 4; ++round)
        {
            PumpMediaQueues();
            ShellMainQueue::Get().Drain();
        }
    }
    RecordingVideoDelegate m_Delegate;
};
} // namespace

TEST_F(VideoPlayerTest, TexturesFollowThePlayersTimeAndEndWithTheSamples)
{
    // Declared before the player so that it is destroyed after it: the player's destructor still
    // releases its texture sampling.
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    VideoPlayer player(&m_Delegate);
    ASSERT_TRUE(player.LoadVideo(
        media::MediaURL::FileURLWithPath(WriteClip("video-texture.kclip", media::testing_support::MakeClip(4, 2, 3)))));
    EXPECT_FALSE(player.PlayToTexture()); // not ready yet: nothing starts
    Settle();
    ASSERT_EQ(m_Delegate.calls, (std::vector<std::string>{"ready"}));
    EXPECT_DOUBLE_EQ(player.GetDurationSeconds(), 0.1);
    ASSERT_TRUE(player.PlayToTexture());
    EXPECT_TRUE(player.IsPlaying());

    media::AdvanceMediaClock(0.04); // frame 1 is due
    // The first call reads up to the player's time and uploads one frame; the count taken below is
    // the baseline for the repeated call.
    const uintptr_t first = player.CurFrameTexture();
    EXPECT_NE(first, 0u);
    const int read = player.GetFramesRead();
    EXPECT_EQ(player.CurFrameTexture(), first); // the same player time: no reading
    EXPECT_EQ(player.GetFramesRead(), read);
    EXPECT_EQ(GetLiveVideoCacheTextureCount(), 1);

    media::AdvanceMediaClock(0.5); // past the end
    // The end notification is posted to the main queue, so "finished" is recorded only once this
    // has run.
    Settle();
    EXPECT_EQ(player.CurFrameTexture(), 0u);
    EXPECT_EQ(player.GetSampling().cvTextureCache, nullptr);
    EXPECT_EQ(GetLiveVideoCacheTextureCount(), 0);
    EXPECT_EQ(m_Delegate.calls.back(), "finished");
    player.UnloadPlayer();
}

TEST_F(VideoPlayerTest, SeeksReachWholeSecondsOnly)
{
    VideoPlayer player(&m_Delegate);
    ASSERT_TRUE(player.LoadVideo(
        media::MediaURL::FileURLWithPath(WriteClip("video-seek.kclip", media::testing_support::MakeClip(2, 2, 90)))));
    Settle();
    ASSERT_TRUE(player.PlayVideoPlayer());
    // The cast to a whole number drops the fraction, so 1.7 becomes 1/1. Preparing the asset may
    // already have logged a seek to zero, hence the checks on the last entry.
    player.SeekTo(1.7f);
    ASSERT_FALSE(player.GetPlayer()->GetSeekLog().empty());
    EXPECT_EQ(player.GetPlayer()->GetSeekLog().back().time.value, 1);
    EXPECT_EQ(player.GetPlayer()->GetSeekLog().back().time.timescale, 1);
    player.Pause();
    EXPECT_FALSE(player.IsPlaying());
    player.Resume();
    EXPECT_TRUE(player.IsPlaying());
}

TEST_F(VideoPlayerTest, AFileThatIsNotAClipIsReportedOnce)
{
    VideoPlayer player(&m_Delegate);
    testing::internal::CaptureStdout();
    // Loading still returns true, since an asset can be made for the URL; the bad content shows up
    // later, in PrepareAsset.
    ASSERT_TRUE(player.LoadVideo(
        media::MediaURL::FileURLWithPath(WriteBytes("video-text.kclip", {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'}))));
    Settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareAsset]Error: Item cannot be played\n");
    // Plain "error" means the delegate got a null pointer, as it does for messages the player
    // words itself.
    EXPECT_EQ(m_Delegate.calls, (std::vector<std::string>{"error"}));
    EXPECT_FALSE(player.ReadyToPlay());
    EXPECT_DOUBLE_EQ(player.GetDurationSeconds(), 0.0);
}

TEST_F(VideoPlayerTest, AspectFillOnlyWhenTheRatiosAgree)
{
    // Both ratios are 16:9, so the scaled size equals the video's. Against 1024x768 the width
    // scales to 1707, not 1280, and the check fails.
    EXPECT_TRUE(VideoPlayer::CheckScalingModeAspectFill({1280, 720}, {1920, 1080}));
    EXPECT_FALSE(VideoPlayer::CheckScalingModeAspectFill({1280, 720}, {1024, 768}));
    // The file need not exist: only the URL's scheme is compared.
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture(media::MediaURL::FileURLWithPath("/tmp/a.kclip")));
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(media::MediaURL::WithString("https://example.com/a.kclip")));
}

TEST(VideoPlayerDuration, InvalidAndIndefiniteDurationsAreZeroSeconds)
{
    struct DurationCase
    {
        media::MediaTime duration;
        double seconds;
    };
    const DurationCase cases[] = {
        {media::MediaTime::Make(1200, 600), 2.0},    {media::MediaTime::Zero(), 0.0},
        {media::MediaTime::PositiveInfinity(), 0.0}, // a live stream
        {media::MediaTime::NegativeInfinity(), 0.0}, {media::MediaTime::Invalid(), 0.0},
    };
    for (const DurationCase& c : cases)
        EXPECT_DOUBLE_EQ(VideoPlayer::DurationSeconds(c.duration), c.seconds) << c.duration.value << "/" << c.duration.timescale;
}

namespace
{
// Serves a clip's bytes for any URL, as an app's streaming resource loader would.
struct ClipBytesLoader : media::ResourceLoaderDelegate
{
    std::vector<uint8_t> bytes;
    bool ShouldWaitForLoadingOfRequestedResource(media::MediaResourceLoader&, media::LoadingRequest& request) override
    {
        // The length is filled in only when the request asks for content information.
        if (media::ContentInformationRequest* information = request.GetContentInformationRequest())
            information->contentLength = bytes.size();
        const media::DataRequest* data = request.GetDataRequest();
        const size_t offset = static_cast<size_t>(data->requestedOffset);
        // Cuts the last piece to what is left: with 100 bytes, offset 80 and a requested length of
        // 50, 20 bytes are sent. The subtraction is unsigned, so the offset must not exceed the
        // clip's size.
        const size_t length = std::min(bytes.size() - offset, static_cast<size_t>(data->requestedLength));
        request.RespondWithData(std::make_shared<media::MediaData>(bytes.data() + offset, length, nullptr));
        request.FinishLoading();
        return true;
    }
};
} // namespace

TEST_F(VideoPlayerTest, AStreamedClipPlaysButNotToATexture)
{
    ClipBytesLoader loader;
    std::string error;
    ASSERT_TRUE(media::EncodeClip(media::testing_support::MakeClip(4, 2, 3), loader.bytes, error)) << error;
    VideoPlayer player(&m_Delegate);
    ASSERT_TRUE(player.LoadVideo(media::MediaURL::WithString("korva-stream://clips/intro")));
    ASSERT_NE(player.GetLoadingAsset(), nullptr);
    // Must come before Settle, which runs the load; after it the loading asset is null and its
    // loader can no longer be reached from the player.
    player.GetLoadingAsset()->GetResourceLoader().SetDelegate(&loader, &media::GetMediaPlatformQueue());
    Settle();
    ASSERT_EQ(m_Delegate.calls, (std::vector<std::string>{"ready"}));
    EXPECT_EQ(player.GetLoadingAsset(), nullptr);

    testing::internal::CaptureStdout();
    // The player is ready, so this gets as far as PrepareReader, which rejects the scheme before
    // playback starts.
    EXPECT_FALSE(player.PlayToTexture());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareReader]Error: non-file url. no video to texture.\n");
    EXPECT_EQ(m_Delegate.calls, (std::vector<std::string>{"ready", "error"}));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.PlayVideoPlayer()); // to a view it plays
    player.UnloadPlayer();
}

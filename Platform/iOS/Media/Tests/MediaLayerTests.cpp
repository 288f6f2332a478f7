// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/iOS/Media/ClipFormat.h"
#include "Platform/iOS/Media/MediaAsset.h"
#include "Platform/iOS/Media/MediaPlayer.h"
#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/Media/Tests/ClipTestUtils.h"

using namespace media;
using namespace media::testing_support;

// Exercises the media layer from the clip format up to the player, with small clips written to the
// scratch folder. The plain tests cover encoding, times, URLs, timers and queues; those on the
// MediaLayerTest fixture load assets and drive items, players and video outputs. Nothing
// asynchronous arrives until the test pumps the manual queues, and playback moves only by
// AdvanceMediaClock, so the expected orders and times are exact. Pixel checks rely on frame i
// being filled with the byte i + 1.
TEST(ClipFormat, RoundTripKeepsFramesAudioAndFlags)
{
    Clip clip = MakeClip(4, 2, 3, kClipHasAlpha | kClipSplitAlpha);
    AddAudioTrack(clip, 2, 48000, 100, "eng");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeClip(clip, bytes, error)) << error;
    // Three frames of 4 × 2 × 4 = 32 bytes and 100 × 2 floats of 4 bytes make 896 bytes; the
    // format adds 56 for a clip with one track, 952 in all. A change of the layout shows here
    // first.
    EXPECT_EQ(bytes.size(), 40u + 16u + 3u * 32u + 200u * 4u);
    Clip back;
    ASSERT_TRUE(DecodeClip(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.width, 4u);
    EXPECT_EQ(back.flags, kClipHasAlpha | kClipSplitAlpha);
    EXPECT_EQ(back.frames, clip.frames);
    ASSERT_EQ(back.audioTracks.size(), 1u);
    EXPECT_EQ(back.audioTracks[0].language, "eng");
    EXPECT_EQ(back.audioTracks[0].samples, clip.audioTracks[0].samples);
    // The rate is derived from the stored timing: 600 units per second / 20 units per frame.
    EXPECT_DOUBLE_EQ(back.NominalFrameRate(), 30.0);
}

TEST(ClipFormat, AnAudioTrackWithoutSampleFramesReadsAsEmpty)
{
    // Found by fuzzing: the copy of an empty track's samples went to a null buffer.
    Clip clip = MakeClip(4, 2, 1, 0);
    AddAudioTrack(clip, 2, 48000, 0, "");
    // A track with samples follows the empty one, so the test also shows that reading goes on at
    // the right place after it.
    AddAudioTrack(clip, 1, 8000, 3, "eng");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeClip(clip, bytes, error)) << error;
    Clip back;
    ASSERT_TRUE(DecodeClip(bytes.data(), bytes.size(), back, error)) << error;
    ASSERT_EQ(back.audioTracks.size(), 2u);
    EXPECT_TRUE(back.audioTracks[0].samples.empty());
    EXPECT_EQ(back.audioTracks[1].samples, clip.audioTracks[1].samples);
}

TEST(ClipFormat, DamagedBytesAreRefusedWithAReason)
{
    Clip clip = MakeClip(4, 2, 3);
    AddAudioTrack(clip, 1, 8000, 10, "");
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeClip(clip, bytes, error));
    Clip out;
    // The cuts run from no input at all to a clip that lacks just its last byte; each has to be
    // refused with a reason.
    for (size_t cut : {size_t{0}, size_t{39}, size_t{50}, bytes.size() - 1})
    {
        // Names the cut in a failure message, which would otherwise not tell which pass of the
        // loop failed.
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeClip(bytes.data(), cut, out, error));
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> huge = bytes;
    const uint32_t manyFrames = 0xFFFFFFFFu;
    // The buffer keeps its size while the count in it becomes the largest 32-bit number, so the
    // decoder has to refuse a count that the bytes present cannot back.
    std::memcpy(huge.data() + 24, &manyFrames, 4);
    EXPECT_FALSE(DecodeClip(huge.data(), huge.size(), out, error));
    const char text[] = "not a clip at all, just some text that is long enough";
    EXPECT_FALSE(DecodeClip(reinterpret_cast<const uint8_t*>(text), sizeof(text), out, error));
    EXPECT_EQ(error, "The file is not a Korva clip.");
    Clip badFrame = MakeClip(4, 2, 1);
    // Leaves 31 bytes where 4 × 2 pixels need 32: the encoder refuses a frame that does not match
    // the clip's size.
    badFrame.frames[0].pop_back();
    EXPECT_FALSE(EncodeClip(badFrame, bytes, error));
}

TEST(MediaTime, SecondsInfinitiesAndRanges)
{
    EXPECT_DOUBLE_EQ(MediaTime::Make(300, 600).Seconds(), 0.5);
    EXPECT_FALSE(MediaTime::Make(1, 0).IsValid());
    EXPECT_TRUE(std::isinf(MediaTime::PositiveInfinity().Seconds()));
    EXPECT_TRUE(MultiplyTime(MediaTime::PositiveInfinity(), -1).IsNegativeInfinity());
    EXPECT_EQ(MultiplyTime(MediaTime::Make(5, 600), 4).value, 20);
    // Both are 0.5 s; times with different timescales compare by what they amount to, not by their
    // fields.
    EXPECT_EQ(CompareTime(MediaTime::Make(1, 2), MediaTime::Make(300, 600)), 0);
    EXPECT_TRUE((MediaTimeRange{MediaTime::Zero(), MediaTime::Make(0, 600)}).IsEmpty());
    MediaTimeRange negative{MediaTime::Zero(), MediaTime::Make(-1, 600)};
    EXPECT_FALSE(negative.IsValid());
}

TEST(MediaURL, SchemesPathsAndEscapes)
{
    const MediaURL file = MediaURL::FileURLWithPath("/tmp/a b.kclip");
    // Only the absolute string is percent-escaped; the path keeps its space, so it can be used to
    // open the file.
    EXPECT_EQ(file.absoluteString, "file:///tmp/a%20b.kclip");
    EXPECT_EQ(file.scheme, "file");
    EXPECT_EQ(file.path, "/tmp/a b.kclip");
    // The scheme keeps the case it was written in, so code that tests for one should compare with
    // EqualsIgnoringCase.
    EXPECT_EQ(MediaURL::WithString("HTTPS://host/x").scheme, "HTTPS");
    EXPECT_EQ(MediaURL::WithString("/plain/path").scheme, "");
    EXPECT_TRUE(EqualsIgnoringCase("Http", "hTTP"));
}

// Keeps process-wide state, namely the shared queues and the two test switches, from leaking
// between tests, and loads assets for them.
class MediaLayerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Leftover work runs before the switches are reset, so it still sees the settings of its
        // own test. The locals of the test body are gone by now: a test whose callbacks capture
        // them by reference has to pump before it returns.
        PumpMediaQueues();
        MediaAsset::ResetKeyLoadFailures();
        MediaPlayer::SetCurrentItemArrivesLate(false);
    }

    // Loads the three keys and returns the asset whether they loaded or failed; callers check the
    // status of each key themselves.
    std::shared_ptr<MediaAsset> LoadAsset(const std::string& path)
    {
        std::shared_ptr<MediaAsset> asset = MediaAsset::CreateWithURL(MediaURL::FileURLWithPath(path), true);
        bool done = false;
        asset->LoadValuesAsynchronously({"tracks", "playable", "duration"}, [&] { done = true; });
        // The completion must not run inside the call, even for a small local file; it waits on a
        // queue until the pump.
        EXPECT_FALSE(done);
        PumpMediaQueues();
        EXPECT_TRUE(done);
        return asset;
    }
};

TEST_F(MediaLayerTest, AssetLoadsTracksOfAClip)
{
    Clip clip = MakeClip(8, 4, 6, kClipHasAlpha);
    AddAudioTrack(clip, 2, 44100, 100, "fin");
    std::shared_ptr<MediaAsset> asset = LoadAsset(WriteClip("asset.kclip", clip));
    EXPECT_EQ(asset->StatusOfValueForKey("tracks", nullptr), kMediaKeyLoaded);
    EXPECT_TRUE(asset->IsPlayable());
    // Six frames of 20 units at 600 per second: 120 / 600 = 0.2 s.
    EXPECT_DOUBLE_EQ(asset->GetDuration().Seconds(), 0.2);
    const auto video = asset->TracksWithMediaType(kMediaTypeVideo);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]->formatDescriptions[0].mediaSubType, kPixelFormat32BGRA);
    EXPECT_EQ(video[0]->naturalTimeScale, 600);
    EXPECT_FLOAT_EQ(video[0]->nominalFrameRate, 30.0f);
    const auto audio = asset->TracksWithMediaType(kMediaTypeAudio);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]->languageCode, "fin");
    EXPECT_EQ(audio[0]->formatDescriptions[0].audio.channelsPerFrame, 2u);
}

TEST_F(MediaLayerTest, OtherFilesAreNotPlayableAndTheirItemFails)
{
    const std::string path = WriteBytes("text.kclip", std::vector<uint8_t>(100, 'x'));
    std::shared_ptr<MediaAsset> asset = LoadAsset(path);
    // The file can be opened, so the key loads and the track list is merely empty. The missing
    // file further down fails the key itself. Callers need to check both the status and the
    // tracks.
    EXPECT_EQ(asset->StatusOfValueForKey("tracks", nullptr), kMediaKeyLoaded);
    EXPECT_FALSE(asset->IsPlayable());
    EXPECT_TRUE(asset->GetTracks().empty());
    auto item = MediaPlayerItem::CreateWithAsset(asset);
    std::vector<int> seen;
    item->AddStatusObserver([&](int status) { seen.push_back(status); }, true);
    auto player = MediaPlayer::CreateWithPlayerItem(item);
    PumpMediaQueues();
    // Status 0 is the initial value the observer asked for with true; 2 is the failure, which
    // arrives with the pump.
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
    EXPECT_EQ(item->GetErrorDescription(), "The file is not a Korva clip.");

    std::shared_ptr<MediaAsset> missing = LoadAsset("/nonexistent/korva.kclip");
    std::string error;
    EXPECT_EQ(missing->StatusOfValueForKey("tracks", &error), kMediaKeyFailed);
    EXPECT_NE(error.find("couldn't be opened"), std::string::npos);
}

TEST_F(MediaLayerTest, KeyFailureSwitchCountsLoads)
{
    const std::string path = WriteClip("fail.kclip", MakeClip(2, 2, 2));
    // The count is used up by loads: the first one fails for this key alone, and the second finds
    // the switch spent.
    MediaAsset::SetKeyLoadFailures("tracks", 1);
    std::shared_ptr<MediaAsset> asset = LoadAsset(path);
    EXPECT_EQ(asset->StatusOfValueForKey("tracks", nullptr), kMediaKeyFailed);
    EXPECT_EQ(asset->StatusOfValueForKey("playable", nullptr), kMediaKeyLoaded);
    asset = LoadAsset(path);
    EXPECT_EQ(asset->StatusOfValueForKey("tracks", nullptr), kMediaKeyLoaded);
}

TEST_F(MediaLayerTest, PlayerRunsOnTheClockEndsAndSeeks)
{
    std::shared_ptr<MediaAsset> asset = LoadAsset(WriteClip("play.kclip", MakeClip(2, 2, 30))); // one second
    auto item = MediaPlayerItem::CreateWithAsset(asset);
    int ends = 0;
    item->AddEndObserver([&] { ++ends; });
    auto player = MediaPlayer::CreateWithPlayerItem(item);
    PumpMediaQueues();
    // The output is added only once the item has loaded, and before the clock moves.
    auto output = VideoOutput::Create({kPixelFormat32BGRA, true, true, true});
    item->AddOutput(output);
    player->Play();
    AdvanceMediaClock(0.5);
    EXPECT_DOUBLE_EQ(item->GetCurrentTime().Seconds(), 0.5);
    ASSERT_TRUE(output->HasNewPixelBufferForItemTime(item->GetCurrentTime()));
    PixelBufferRef frame = output->CopyPixelBufferForItemTime(item->GetCurrentTime(), nullptr);
    ASSERT_NE(frame, nullptr);
    // 0.5 s is 300 units, and 300 / 20 = frame 15, filled with the byte 16.
    EXPECT_EQ(frame->data[0], 16); // frame 15
    // Copying the frame used it up: the same time offers nothing new until playback reaches
    // another frame.
    EXPECT_FALSE(output->HasNewPixelBufferForItemTime(item->GetCurrentTime()));
    player->SetActionAtItemEnd(kPlayerActionAtItemEndPause);
    // Takes the clock to 1.25 s, past the end of the one-second clip. The item stops at exactly
    // 1.0 s with rate 0, and the end is reported once, when the queues are pumped.
    AdvanceMediaClock(0.75);
    PumpMediaQueues();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->GetRate(), 0.0f);
    EXPECT_DOUBLE_EQ(item->GetCurrentTime().Seconds(), 1.0);

    std::vector<int> results;
    player->Seek(MediaTime::Make(60, 600), MediaTime::Zero(), MediaTime::Zero(),
                 [&](bool finished) { results.push_back(finished ? 1 : 0); });
    // Issued before the first seek has completed, so it replaces that one. The first completion
    // still runs, with false, and the position ends at 120 / 600 = 0.2 s.
    player->Seek(MediaTime::Make(120, 600), MediaTime::Zero(), MediaTime::Zero(),
                 [&](bool finished) { results.push_back(finished ? 2 : 0); });
    PumpMediaQueues();
    EXPECT_EQ(results, (std::vector<int>{0, 2}));
    EXPECT_DOUBLE_EQ(item->GetCurrentTime().Seconds(), 0.2);
}

TEST_F(MediaLayerTest, ScaledCompositionMapsItemTimeToSourceTime)
{
    std::shared_ptr<MediaAsset> asset = LoadAsset(WriteClip("comp.kclip", MakeClip(2, 2, 30)));
    auto composition = std::make_shared<MediaComposition>();
    const MediaTimeRange whole{MediaTime::Zero(), asset->GetDuration()};
    ASSERT_TRUE(composition->InsertTimeRange(whole, asset, MediaTime::Zero(), nullptr));
    // One second of source is squeezed into 150 / 600 = 0.25 s, hence four source seconds per
    // composition second.
    composition->ScaleTimeRange(whole, MediaTime::Make(150, 600));
    EXPECT_DOUBLE_EQ(composition->GetSourcePerCompositionSecond(), 4.0);
    auto item = MediaPlayerItem::CreateWithComposition(composition);
    auto player = MediaPlayer::CreateWithPlayerItem(item);
    PumpMediaQueues();
    auto output = VideoOutput::Create({kPixelFormat32BGRA, false, false, false});
    item->AddOutput(output);
    PixelBufferRef frame = output->CopyPixelBufferForItemTime(MediaTime::Make(60, 600), nullptr); // source 0.4 s
    ASSERT_NE(frame, nullptr);
    // 0.1 s in the composition × 4 = 0.4 s of source, or 240 units; 240 / 20 = frame 12, filled
    // with 13.
    EXPECT_EQ(frame->data[0], 13);
    // Create gives null for a pixel format it does not take, so its result has to be checked.
    EXPECT_EQ(VideoOutput::Create({MakeFourCC("420v"), false, false, false}), nullptr);
}

TEST_F(MediaLayerTest, CurrentItemCanArriveAfterTheItemStatus)
{
    std::shared_ptr<MediaAsset> asset = LoadAsset(WriteClip("late.kclip", MakeClip(2, 2, 2)));
    auto item = MediaPlayerItem::CreateWithAsset(asset);
    // Both observers write to one list, which makes the order between them visible.
    std::vector<std::string> order;
    item->AddStatusObserver([&](int status) { order.push_back("status " + std::to_string(status)); }, false);
    MediaPlayer::SetCurrentItemArrivesLate(true);
    auto player = MediaPlayer::CreateWithPlayerItem(item);
    player->AddCurrentItemObserver(
        [&](const std::shared_ptr<MediaPlayerItem>& current) { order.push_back(current ? "item" : "none"); }, true);
    PumpMediaQueues();
    // The item's status can arrive while the player still has no current item, so code reacting to
    // the status must not count on one being set.
    EXPECT_EQ(order, (std::vector<std::string>{"none", "status 1", "item"}));
}

TEST(MediaTimer, ManualTicksFireAtOnceThenPerTickUntilCancelled)
{
    // Has to come before the timer is made; otherwise a thread would post ticks and the counts
    // would depend on real time.
    SetManualTimerTicks(true);
    MediaQueue queue;
    int fired = 0;
    {
        MediaTimer timer(queue, 1000000000ull, 1000000000ull, [&] { ++fired; });
        timer.Resume();
        // Resume only posts the first tick; the handler runs when the queue is pumped.
        queue.RunPending();
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(GetRunningTimerCount(), 1u);
        TickTimers();
        TickTimers();
        queue.RunPending();
        // One tick from Resume and one from each TickTimers call.
        EXPECT_EQ(fired, 3);
        timer.Cancel();
        EXPECT_EQ(TickTimers(), 0u);
        EXPECT_EQ(GetRunningTimerCount(), 0u);
    }
    SetManualTimerTicks(false);
}

TEST(MediaQueue, ThreadedQueueRunsInOrder)
{
    MediaQueue queue;
    queue.StartThread();
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i)
        queue.Post([&seen, i] { seen.push_back(i); });
    // The list has no lock, so the test reads it only after the worker has run everything and been
    // stopped.
    queue.WaitIdle();
    queue.StopThread();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(MediaQueue, PendingMediaWorkRunsUntilEveryManualQueueIsEmpty)
{
    // The queues are shared by the whole process; emptying them first keeps work from earlier
    // tests out of the count and order below.
    PumpMediaQueues();
    std::vector<std::string> seen;
    GetMediaPlatformQueue().Post(
        [&seen]
        {
            seen.push_back("platform");
            GetGlobalMediaQueue(kMediaQueueLow)
                .Post(
                    [&seen]
                    {
                        seen.push_back("low");
                        GetMediaPlatformQueue().Post([&seen] { seen.push_back("platform again"); });
                    });
        });
    GetGlobalMediaQueue(kMediaQueueHigh).Post([&seen] { seen.push_back("high"); });
    // Two items are posted here and two more by items as they run; all four count, because the
    // call goes on until no manual queue has work.
    EXPECT_EQ(RunPendingMediaWork(), 4u);
    // The high queue goes before the platform queue although its item was posted later.
    EXPECT_EQ(seen, (std::vector<std::string>{"high", "platform", "low", "platform again"}));
    EXPECT_EQ(RunPendingMediaWork(), 0u);
}

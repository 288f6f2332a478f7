// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/Video/Tests/VideoTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

using media::MediaTime;
using namespace media::testing_support;

namespace
{
// Frame n starts at n/30 s, which is tick 20n at the time scale of 600 that the loader reports.
// The pixel checks below show that the first byte of a frame is its index plus 1, so a test can
// tell from one byte which frame it got.
media::Clip OneSecondClip()
{
    return MakeClip(4, 2, 30); // 30 frames at 30 per second
}
} // namespace

// `Play` comes before the asset is prepared, so the loader must remember the request and start the
// player itself once ready. Both passes must give the same single "ready" event, whether the
// player's current item is observed early or late.
TEST_F(LoaderTest, ReadySequenceInBothObservationOrdersPlaysAnEarlyPlay)
{
    for (bool currentItemLate : {false, true})
    {
        SCOPED_TRACE(currentItemLate);
        m_Events.clear();
        // `Open` refuses while an asset is open, so the second pass has to close the first pass's
        // clip before it can load again.
        m_Loader->Close();
        SetCallbacks();
        media::MediaPlayer::SetCurrentItemArrivesLate(currentItemLate);
        const std::string path = WriteClip("ready.kclip", OneSecondClip());
        ASSERT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
        m_Loader->Play();
        // State 0 is a play request still waiting for the player. It turns into 1 when readiness
        // arrives, and `IsPlaying` counts both as playing, since only state 2 is excluded.
        EXPECT_EQ(m_Loader->GetPlayState(), 0);
        EXPECT_FALSE(m_Loader->IsReady());
        Pump();
        ASSERT_TRUE(m_Loader->IsReady());
        EXPECT_EQ(m_Events, (std::vector<std::string>{"ready"}));
        EXPECT_EQ(m_Loader->GetPlayState(), 1);
        EXPECT_EQ(m_Loader->GetPlayer()->GetRate(), 1.0f);
        EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), 1);
        EXPECT_EQ(m_Loader->GetWidth(), 4u);
        EXPECT_EQ(m_Loader->GetHeight(), 2u);
        EXPECT_DOUBLE_EQ(m_Loader->GetDuration(), 1.0);
        EXPECT_DOUBLE_EQ(m_Loader->GetFrameRate(), 30.0);
        EXPECT_EQ(m_Loader->GetTimeScale(), 600);
        const std::vector<std::string> pitch = m_Loader->GetPlayerItem()->GetAudioTimePitchAlgorithmHistory();
        // Stops the test here when the history is too short, because the next lines index it. The
        // order matters as well as the final value: the algorithm must switch to Varispeed and
        // back.
        ASSERT_GE(pitch.size(), 3u);
        EXPECT_EQ(pitch[0], "TimeDomain");
        EXPECT_EQ(pitch[1], "Varispeed");
        EXPECT_EQ(pitch[2], "TimeDomain");
    }
}

// Time 300/600 is 0.5 s, so at 30 frames per second the frame has index 15 and its first byte is
// 16.
TEST_F(LoaderTest, FramesComeAsBGRAPixelBuffersOncePerNewFrame)
{
    OpenReady(OneSecondClip());
    auto frame = m_Loader->CopyPixelBufferForItemTime(MediaTime::Make(300, 600));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixelFormat, media::kPixelFormat32BGRA);
    EXPECT_EQ(frame->data[0], 16);
    // The same time asked again gives null, which means "no new frame" and not a failure. A caller
    // has to keep showing the frame it already holds.
    EXPECT_EQ(m_Loader->CopyPixelBufferForItemTime(MediaTime::Make(300, 600)), nullptr);
    EXPECT_TRUE(m_Loader->CanStep());
}

// The first half plays to the end without looping and must stop; the second turns looping on and
// must report the end and keep playing.
TEST_F(LoaderTest, LoopingAndTheEndOfTheClip)
{
    m_Loader->SetLoop(true); // before ready: ignored
    OpenReady(OneSecondClip());
    EXPECT_FALSE(m_Loader->GetLoop());
    m_Loader->Play();
    // 1.5 s on the clock is past the end of a 1 s clip. The end is only queued as a delivery, so
    // the event appears after the pump.
    media::AdvanceMediaClock(1.5);
    Pump();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"ready", "end"}));
    EXPECT_FALSE(m_Loader->IsPlaying());
    EXPECT_EQ(m_Loader->GetPlayer()->GetRate(), 0.0f);

    m_Events.clear();
    m_Loader->SeekTo(MediaTime::Zero());
    m_Loader->SetLoop(true);
    // With the action "none" the player does not pause by itself at the end, which leaves it to
    // the loader to restart the clip.
    EXPECT_EQ(m_Loader->GetPlayer()->GetActionAtItemEnd(), media::kPlayerActionAtItemEndNone);
    m_Loader->Play();
    Pump();
    media::AdvanceMediaClock(1.25);
    Pump();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"end"}));
    EXPECT_TRUE(m_Loader->IsPlaying());
    // The clock moved 1.25 s over a 1 s clip, yet the time is 0 and not 0.25: looping seeks back
    // to the start when the end is handled and does not carry the overshoot over.
    EXPECT_DOUBLE_EQ(m_Loader->GetCurrentTime().Seconds(), 0.0);
}

// The stall report only queues work, so the log line and the seek exist after the pump. The clock
// is at 0.5 s at rate 1, which gives both the "0.50s" in the message and the seek target.
TEST_F(LoaderTest, AStallLogsAndSeeksToTheCurrentTime)
{
    OpenReady(OneSecondClip());
    m_Loader->Play();
    Pump();
    media::AdvanceMediaClock(0.5);
    LogCapture log;
    m_Loader->GetPlayerItem()->ReportPlaybackStalled();
    Pump();
    EXPECT_TRUE(
        log.Contains("Video playback stalled at 0.50s. Forcing resume.\n\nUnable to maintain real-time playback of clip."));
    const media::MediaSeekRecord& last = m_Loader->GetPlayer()->GetSeekLog().back();
    EXPECT_DOUBLE_EQ(last.time.Seconds(), 0.5);
    // No tolerance before the target, so the forced resume cannot land on a frame earlier than the
    // one already reached.
    EXPECT_EQ(last.toleranceBefore.value, 0);
}

// The player's rate is the requested rate divided by the multiplier: 3 with multiplier 4 runs the
// player at 0.75, while each composition second covers 4 source seconds.
TEST_F(LoaderTest, RateTableChoosesThePowerOfTwoMultiplier)
{
    struct RateCase
    {
        float rate;
        int32_t multiplier;
        float playerRate;
    };
    // The rows run in order on one loader, so each starts from the multiplier the previous one
    // left. The repeated 1.0 rows check the way back from 4 to 1. The sign stays on the player's
    // rate and the multiplier is positive; 1.5 keeps multiplier 1.
    const RateCase cases[] = {{4.0f, 4, 1.0f}, {1.0f, 1, 1.0f},    {3.0f, 4, 0.75f}, {1.0f, 1, 1.0f},
                              {1.5f, 1, 1.5f}, {-3.0f, 4, -0.75f}, {0.0f, 1, 0.0f}};
    OpenReady(OneSecondClip());
    m_Loader->Play();
    Pump();
    for (const RateCase& c : cases)
    {
        SCOPED_TRACE(c.rate);
        m_Loader->SetPlaybackRate(c.rate);
        EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), c.multiplier);
        EXPECT_FLOAT_EQ(m_Loader->GetPlayer()->GetRate(), c.playerRate);
        EXPECT_DOUBLE_EQ(m_Loader->GetComposition()->GetSourcePerCompositionSecond(), c.multiplier);
        const media::MediaSeekRecord& seek = m_Loader->GetPlayer()->GetSeekLog().back();
        // Half a second of playback at the requested rate, in composition time: 3 × 0.5 / 4 =
        // 0.375 s. It is allowed only in the direction of play, so -3 puts it before the target
        // and 0 allows none. The 1.5 row expects 0.75 where the row before left 0.5, so a rate
        // change must seek even when the multiplier stays.
        const double tolerance = std::fabs(c.rate) * 0.5 / c.multiplier;
        EXPECT_NEAR(seek.toleranceAfter.Seconds(), c.rate < 0 ? 0.0 : tolerance, 1e-3);
        EXPECT_NEAR(seek.toleranceBefore.Seconds(), c.rate > 0 ? 0.0 : tolerance, 1e-3);
        // Lets the seek finish. Its completion may apply the rate again, and the player must still
        // end at the same value.
        Pump();
        EXPECT_FLOAT_EQ(m_Loader->GetPlayer()->GetRate(), c.playerRate);
    }
}

// Changing the multiplier rescales the composition and seeks. Until that seek completes, a second
// rate change must not rescale again, and the reported time must stay at the seek's target.
TEST_F(LoaderTest, AChangeDuringAChangeKeepsTheMultiplierAndTheTimeHolds)
{
    OpenReady(OneSecondClip());
    m_Loader->Play();
    Pump();
    media::AdvanceMediaClock(0.5);
    m_Loader->SetPlaybackRate(4.0f);
    EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), 4);
    media::AdvanceMediaClock(0.05);
    // The player has run 0.05 s at multiplier 4, which would be 0.2 s of source. The result stays
    // 0.5 because the pending seek time is reported while the change is under way.
    EXPECT_DOUBLE_EQ(m_Loader->GetCurrentTime().Seconds(), 0.5);
    m_Loader->SetPlaybackRate(1.0f);
    EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), 4);
    // The multiplier is still 4, so source speed 1 needs a player rate of 1/4. Playback has the
    // right speed even before the multiplier can follow.
    EXPECT_FLOAT_EQ(m_Loader->GetPlayer()->GetRate(), 0.25f);
    EXPECT_DOUBLE_EQ(m_Loader->GetCurrentTime().Seconds(), 0.5);
    Pump(); // the seek completes: the stored rate is applied again and the multiplier returns to 1
    EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), 1);
    EXPECT_FLOAT_EQ(m_Loader->GetPlayer()->GetRate(), 1.0f);
    EXPECT_NEAR(m_Loader->GetCurrentTime().Seconds(), 0.5, 1e-9);
}

// 120/600 is 0.2 s. The events are cleared after opening, so that "ready" does not mix with the
// "seek" entries being counted.
TEST_F(LoaderTest, SeekCompletionCallbackAndInterruptedSeeks)
{
    OpenReady(OneSecondClip());
    m_Events.clear();
    m_Loader->SeekTo(MediaTime::Make(120, 600), true, &LoaderTest::OnSeek, this, MediaTime::Zero(), MediaTime::Zero());
    Pump();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"seek"}));
    EXPECT_DOUBLE_EQ(m_Loader->GetCurrentTime().Seconds(), 0.2);
    m_Events.clear();
    m_Loader->SeekTo(MediaTime::Make(60, 600), true, &LoaderTest::OnSeek, this, MediaTime::Zero(), MediaTime::Zero());
    // Issued before any pump, so it interrupts the seek to 60/600. Both carry the same callback,
    // and the single event shows that an interrupted seek does not call it.
    m_Loader->SeekTo(MediaTime::Make(90, 600), true, &LoaderTest::OnSeek, this, MediaTime::Zero(), MediaTime::Zero());
    Pump();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"seek"})); // the interrupted one did nothing
    m_Events.clear();
    // `Stop` also seeks, to zero, and that seek completes in the next pump. Without clearing the
    // callback, the old one would be called again for a seek its owner never asked for.
    m_Loader->Stop(); // clears the stored completion callback
    Pump();
    EXPECT_TRUE(m_Events.empty());
    EXPECT_DOUBLE_EQ(m_Loader->GetCurrentTime().Seconds(), 0.0);
}

// Raising the scale keeps the value exact: 600/600 divided by 4 is 600/2400, or 0.25 s. For
// 1000000000/1000000000 the new scale would be 4000000000, above the 32-bit limit of 2147483647,
// so the value is divided instead.
TEST(DivideTime, Table)
{
    struct DivideCase
    {
        MediaTime time;
        int32_t n;
        MediaTime expected;
    };
    const DivideCase cases[] = {
        {MediaTime::Make(600, 600), 4, MediaTime::Make(600, 2400)},
        {MediaTime::Make(600, 600), 1, MediaTime::Make(600, 600)},
        {MediaTime::Make(1000000000, 1000000000), 4, MediaTime::Make(250000000, 1000000000)}, // scale overflow: times 1/n
        {MediaTime::Make(5, 600), 0, MediaTime::PositiveInfinity()},
        {MediaTime::Make(-5, 600), 0, MediaTime::NegativeInfinity()},
        {MediaTime::Make(0, 600), 0, MediaTime::Invalid()},
        {MediaTime::Invalid(), 4, MediaTime::Invalid()},
        {MediaTime::PositiveInfinity(), 0, MediaTime::PositiveInfinity()},
    };
    for (const DivideCase& c : cases)
    {
        SCOPED_TRACE(c.time.value);
        const MediaTime got = DivideTime(c.time, c.n);
        EXPECT_EQ(got.IsValid(), c.expected.IsValid());
        // Infinite and invalid times are told apart by their flags alone, which is why value and
        // time scale are compared only for numeric results.
        EXPECT_EQ(got.flags, c.expected.flags);
        if (c.expected.IsNumeric())
        {
            EXPECT_EQ(got.value, c.expected.value);
            EXPECT_EQ(got.timescale, c.expected.timescale);
        }
    }
}

// One first load and four retries make 5 loads, and the failure is reported once at the end, not
// for each attempt.
TEST_F(LoaderTest, TracksFailingAreRetriedFourTimes)
{
    const std::string path = WriteClip("retry.kclip", OneSecondClip());
    media::MediaAsset::SetKeyLoadFailures("tracks", -1);
    // The count is static and carries over from earlier tests, so only the difference is
    // meaningful.
    const int loadsBefore = media::MediaAsset::GetLoadCount();
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
    Pump();
    EXPECT_EQ(media::MediaAsset::GetLoadCount() - loadsBefore, 5);
    const std::string url = media::MediaURL::FileURLWithPath(path).absoluteString;
    EXPECT_EQ(m_Events, (std::vector<std::string>{"error: Player failed to load \"" + url + "\""}));
    EXPECT_EQ(m_Loader->GetStatus(), 2);

    // Four failures and then a good load: ready.
    m_Loader->Close();
    SetCallbacks();
    m_Events.clear();
    // The fifth load is the last one allowed and succeeds. This also shows that the attempts used
    // up by the previous open do not count against this one.
    media::MediaAsset::SetKeyLoadFailures("tracks", 4);
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
    Pump();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"ready"}));
}

// The failure is set for one load only, so a retry would succeed. One load and an error show that
// retrying is limited to "tracks".
TEST_F(LoaderTest, OtherKeysFailAtOnce)
{
    const std::string path = WriteClip("duration.kclip", OneSecondClip());
    media::MediaAsset::SetKeyLoadFailures("duration", 1);
    const int loadsBefore = media::MediaAsset::GetLoadCount();
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
    Pump();
    EXPECT_EQ(media::MediaAsset::GetLoadCount() - loadsBefore, 1);
    ASSERT_EQ(m_Events.size(), 1u);
    // `rfind` with position 0 can match only at the start, which makes this a prefix test that
    // leaves the path open.
    EXPECT_EQ(m_Events[0].rfind("error: Player failed to load \"file://", 0), 0u);
}

// Being not playable is a warning, not an error: the clip still becomes ready. Without a
// composition there is nothing to rescale, so rate 4 goes to the player directly and the
// multiplier stays 1.
TEST_F(LoaderTest, NotPlayableClipWarnsAndPlaysWithoutComposition)
{
    LogCapture log;
    OpenReady(MakeClip(media::kClipMaxPlayableSide + 8, 1, 2), "wide.kclip");
    EXPECT_TRUE(log.Contains("Video unsupported by hardware: may not play smoothly or play at all."));
    EXPECT_EQ(m_Loader->GetComposition(), nullptr);
    EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), 1);
    m_Loader->Play();
    m_Loader->SetPlaybackRate(4.0f);
    EXPECT_EQ(m_Loader->GetPlayer()->GetRate(), 4.0f); // no composition: the player's rate itself
}

TEST_F(LoaderTest, FilesThatAreNotClipsAndClipsWithoutPicture)
{
    const std::string text = WriteBytes("text.kclip", std::vector<uint8_t>(64, 'k'));
    LogCapture log;
    // Opening succeeds even for a file that is no clip, because it only starts the loading. The
    // decoding error arrives through the callback after the pump.
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(text.c_str())));
    Pump();
    EXPECT_TRUE(log.Contains("Video unsupported by hardware"));
    const std::string url = media::MediaURL::FileURLWithPath(text).absoluteString;
    EXPECT_EQ(m_Events, (std::vector<std::string>{"error: Error decoding " + url + "\nThe file is not a Korva clip."}));
    EXPECT_FALSE(m_Loader->IsReady());

    m_Loader->Close();
    SetCallbacks();
    m_Events.clear();
    // A readable clip with sound but no picture is an error of its own, since the loader needs a
    // video track.
    media::Clip audioOnly = MakeClip(0, 0, 0);
    AddAudioTrack(audioOnly, 1, 8000, 100, "eng");
    const std::string path = WriteClip("audio-only.kclip", audioOnly);
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
    Pump();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"error: No video tracks found in " +
                                                  media::MediaURL::FileURLWithPath(path).absoluteString}));
}

TEST_F(LoaderTest, BackslashesWarnOnceAndBecomeSlashes)
{
    const std::string path = WriteClip("slashes.kclip", OneSecondClip());
    std::string withBackslashes = path;
    const size_t cut = withBackslashes.rfind('/');
    // Only the last separator is replaced. The file exists solely under the path with slashes, so
    // becoming ready proves that the corrected text is the one opened.
    withBackslashes[cut] = '\\';
    LogCapture log;
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(withBackslashes.c_str())));
    Pump();
    EXPECT_TRUE(m_Loader->IsReady());
    const std::string warning =
        "URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'.\n" +
        withBackslashes + "\n";
    const size_t first = log.Text().find(warning);
    ASSERT_NE(first, std::string::npos);
    // Searching on from just after the first match finds a second warning, if there is one.
    EXPECT_EQ(log.Text().find(warning, first + 1), std::string::npos);

    m_Loader->Close();
    SetCallbacks();
    m_Events.clear();
    ASSERT_TRUE(m_Loader->OpenWithURL("HTTP:\\\\example.invalid\\clip.kclip"));
    Pump();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"error: Player failed to load \"HTTP://example.invalid/clip.kclip\""}));
}

TEST_F(LoaderTest, URLFormsAndEmptyURLs)
{
    const std::string path = WriteClip("url.kclip", OneSecondClip());
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(("file://" + path).c_str())));
    Pump();
    EXPECT_TRUE(m_Loader->IsReady());
    EXPECT_FALSE(m_Loader->OpenWithURL(core::string(path.c_str()))); // an asset is open: refused, closed, status 2
    EXPECT_EQ(m_Loader->GetStatus(), 2);
    EXPECT_FALSE(m_Loader->IsReady());
    EXPECT_FALSE(m_Loader->OpenWithURL(""));
    EXPECT_EQ(m_Loader->GetStatus(), 2);

    EXPECT_EQ(std::string(MediaPathFromURLString("file:///a/b.kclip").c_str()), "/a/b.kclip");
    EXPECT_EQ(std::string(MediaPathFromURLString("ftp://host/b.kclip").c_str()), "ftp://host/b.kclip");
    // A fixed current directory gives the relative path something to be joined to. It is changed
    // back before the checks, as the setting outlives this test.
    FileSystem::SetCurrentDirectory("/korva-videos");
    const std::string relative = MediaPathFromURLString("clips/b.kclip").c_str();
    FileSystem::SetCurrentDirectory("");
    EXPECT_EQ(relative.front(), '/');
    // 13 is the length of "clips/b.kclip"; only the end is compared, so the directory in front is
    // left open.
    EXPECT_EQ(relative.substr(relative.size() - 13), "clips/b.kclip");
}

// With split alpha the reported width is half the picture's: 1920 gives 960. Pixel format 1 is
// returned for split alpha even before opening, and for a clip flagged as having alpha once it is
// loaded; otherwise it is 0.
TEST_F(LoaderTest, QueriesBeforeReady)
{
    AVFoundationMediaLoader split(&m_Priv, true);
    const std::string path = WriteClip("split.kclip", MakeClip(1920, 2, 1));
    EXPECT_EQ(split.GetPixelFormat(), 1);
    EXPECT_EQ(split.GetTimeScale(), 1000000000);
    EXPECT_EQ(split.GetWidth(), 0u);
    EXPECT_DOUBLE_EQ(split.GetDuration(), 0.0);
    ASSERT_TRUE(split.OpenWithURL(core::string(path.c_str())));
    EXPECT_EQ(split.GetPixelFormat(), 1);
    // This loader has its own update queue, so it is flushed by hand. Several rounds are needed
    // because flushed work can start platform work whose delivery is queued in turn.
    for (int round = 0; round < 10; ++round)
    {
        PumpMediaQueues();
        split.UpdateQueueFlush();
    }
    ASSERT_TRUE(split.IsReady());
    EXPECT_EQ(split.GetWidth(), 960u);
    EXPECT_TRUE(split.HasSplitAlpha());
    EXPECT_EQ(m_Loader->GetPixelFormat(), 0);

    OpenReady(MakeClip(2, 2, 1, media::kClipHasAlpha), "alpha.kclip");
    EXPECT_EQ(m_Loader->GetPixelFormat(), 1);
}

TEST(ReadChunkSize, NearestPowerOfTwoWithinLimits)
{
    struct ChunkCase
    {
        double dataRate;
        double frameRate;
        uint64_t expected;
    };
    // Each data rate is written as 30 times the bytes per frame, so the second factor is the size
    // being rounded. The tie is exact: 196608 is halfway between 131072 and 262144. A rate of 0
    // falls to the lower limit.
    const ChunkCase cases[] = {
        {30.0 * 200000, 30.0, 262144},   // 200000: between 131072 and 262144, nearer the upper
        {30.0 * 150000, 30.0, 131072},   // nearer the lower
        {30.0 * 196608, 30.0, 262144},   // a tie goes up
        {30.0 * 1000, 30.0, 131072},     // at least 128 KiB
        {30.0 * 1e9, 30.0, 16777216},    // at most 16 MiB
        {30.0 * 1048576, 30.0, 1048576}, // a power of two stays
        {0.0, 30.0, 131072},
    };
    for (const ChunkCase& c : cases)
    {
        SCOPED_TRACE(c.dataRate);
        EXPECT_EQ(ComputeReadChunkSize(c.dataRate, c.frameRate), c.expected);
    }
}

// 200000 is 62144 below 262144 and 68928 above 131072, so the upper power is chosen.
TEST_F(LoaderTest, ReadChunkFollowsTheClip)
{
    OpenReady(OneSecondClip()); // 200000 bytes per frame
    EXPECT_EQ(m_Loader->GetReadChunkSize(), 262144u);
}

TEST_F(LoaderTest, AfterStopOutputQueuedWorkIsSkippedAndNothingIsAccepted)
{
    const std::string path = WriteClip("stop.kclip", OneSecondClip());
    ASSERT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
    // Pumps the platform queues without flushing the loader, so that its preparation is still
    // waiting when the output stops.
    PumpMediaQueues(); // the preparation is queued
    int ran = 0;
    m_Loader->UpdateQueueAdd([&ran] { ++ran; });
    ASSERT_GT(m_Loader->GetUpdateQueueSize(), 0u);
    m_Loader->StopOutput();
    EXPECT_TRUE(m_Loader->IsTerminated());
    m_Loader->UpdateQueueAdd([&ran] { ++ran; });
    m_Loader->UpdateQueueFlush();
    // Zero covers both cases: the work queued before the stop was skipped, and the work added
    // after it was refused.
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(m_Loader->IsReady());
    EXPECT_TRUE(m_Events.empty());
}

// The clip sits between 1000 bytes in front and 500 behind. Reads must be shifted by the offset
// and end at the given size for the clip to decode as if it were a file of its own.
TEST_F(LoaderTest, OpenWithFilePlaysARangeThroughTheCustomScheme)
{
    std::vector<uint8_t> clipBytes;
    std::string error;
    ASSERT_TRUE(media::EncodeClip(OneSecondClip(), clipBytes, error));
    std::vector<uint8_t> container(1000, 0xEE);
    container.insert(container.end(), clipBytes.begin(), clipBytes.end());
    container.insert(container.end(), 500, 0xDD);
    const std::string path = WriteBytes("container.bin", container);
    ASSERT_TRUE(m_Loader->OpenWithFile(core::string(path.c_str()), 1000, clipBytes.size()));
    EXPECT_EQ(m_Loader->GetAsset()->GetURL().scheme, "korvavideo");
    Pump();
    ASSERT_TRUE(m_Loader->IsReady());
    EXPECT_DOUBLE_EQ(m_Loader->GetDuration(), 1.0);
    // 599/600 is the last tick before the end and lies in frame 29, whose first byte is 30. The
    // end of the range is therefore read correctly too.
    auto frame = m_Loader->CopyPixelBufferForItemTime(MediaTime::Make(599, 600));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->data[0], 30);

    m_Loader->Close();
    EXPECT_FALSE(m_Loader->OpenWithFile("/nonexistent/korva/container.bin", 0, 0));
    EXPECT_EQ(m_Loader->GetStatus(), 2);
    EXPECT_FALSE(m_Loader->OpenWithFile("", 0, 0));
}

// The high-priority queue runs on a real thread here, so the data provider is read away from the
// main thread while the loader prepares. Size 0 makes the range run from byte 333 to the end of
// the file.
TEST_F(LoaderTest, TheResourceLoaderServesFromItsWorkerThread)
{
    std::vector<uint8_t> clipBytes;
    std::string error;
    media::Clip clip = OneSecondClip();
    AddAudioTrack(clip, 2, 8000, 8000, "eng");
    ASSERT_TRUE(media::EncodeClip(clip, clipBytes, error));
    std::vector<uint8_t> container(333, 0);
    container.insert(container.end(), clipBytes.begin(), clipBytes.end());
    const std::string path = WriteBytes("threaded.bin", container);
    media::MediaQueue& high = media::GetGlobalMediaQueue(media::kMediaQueueHigh);
    high.StartThread();
    ASSERT_TRUE(m_Loader->OpenWithFile(core::string(path.c_str()), 333, 0));
    Pump();
    // The queue is global and shared with other tests, so its thread is stopped before the loader
    // is checked.
    high.StopThread();
    ASSERT_TRUE(m_Loader->IsReady());
    EXPECT_EQ(std::string(m_Loader->GetAudioLanguageCode(0).c_str()), "eng");
}

// The worker's error is reported first but arrives second: it waits in the queue until the flush,
// while the one from the main thread calls back at once. Joining the worker makes sure its error
// is queued before the list is checked.
TEST_F(LoaderTest, ErrorsFromOtherThreadsArriveThroughTheUpdateQueue)
{
    std::thread worker([this] { m_Loader->ReportError("from %s", "a worker"); });
    worker.join();
    EXPECT_TRUE(m_Events.empty());
    m_Loader->ReportError("on the %s thread", "main");
    EXPECT_EQ(m_Events, (std::vector<std::string>{"error: on the main thread"}));
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(m_Events, (std::vector<std::string>{"error: on the main thread", "error: from a worker"}));
}

// Opening still returns true, because these objects are made only after the asset is prepared.
// Each failure must give exactly one error and no "ready".
TEST_F(LoaderTest, PlatformObjectsThatCannotBeMadeReportErrors)
{
    struct CreationCase
    {
        void (*fail)(bool);
        const char* message; // after "error: "; %s is the URL
    };
    const CreationCase cases[] = {
        {&media::MediaPlayerItem::SetCreationFails, "Player failed to create playback item for [%s]"},
        {&media::MediaPlayer::SetCreationFails, "Player failed to initialize with [%s]"},
        {&media::VideoOutput::SetCreationFails, "Player failed to create video output."},
    };
    const std::string path = WriteClip("creation.kclip", OneSecondClip());
    const std::string url = media::MediaURL::FileURLWithPath(path).absoluteString;
    for (const CreationCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        m_Loader->Close();
        SetCallbacks();
        m_Events.clear();
        c.fail(true);
        ASSERT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
        Pump();
        // The switch is static, so it is turned off before the checks and cannot affect the next
        // row.
        c.fail(false);
        char expected[512];
        // The third message has no %s; `snprintf` ignores the extra argument, so one call serves
        // all rows.
        std::snprintf(expected, sizeof(expected), c.message, url.c_str());
        EXPECT_EQ(m_Events, (std::vector<std::string>{std::string("error: ") + expected}));
        EXPECT_FALSE(m_Loader->IsReady());
    }
}

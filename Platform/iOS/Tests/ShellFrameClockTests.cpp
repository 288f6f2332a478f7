// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The virtual frame clock: which frame times are accepted, the platform clock it installs (n x the frame time
// during frame n, whatever the machine does), the steps it hands on (video follows them), and its removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/iOS/Media/MediaAsset.h"
#include "Platform/iOS/Media/MediaPlayer.h"
#include "Platform/iOS/Media/Tests/ClipTestUtils.h"
#include "Platform/iOS/ShellFrameClock.h"
#include "Runtime/Math/Random/Rand.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Drives the process-wide frame clock both with a fixed frame time and on the platform clock.
// InstallFixedFrameTime comes first, then each BeginFrame moves on by one frame and returns the
// step since the one before. An installed frame time changes what GetPlatformTime and
// GetRealtimeSinceStartup return for the whole process, so the fixture resets the clock on both
// sides of a test. The parsing tests need no fixture, since ParseFixedFrameTime is static and
// stores its result through a pointer.
class ShellFrameClockTest : public testing::Test
{
protected:
    void SetUp() override { m_Clock.Reset(); }
    void TearDown() override { m_Clock.Reset(); }

    ShellFrameClock& m_Clock = ShellFrameClock::Get();
};
} // namespace

TEST(ShellFrameClockParse, AcceptsFiniteSecondsAboveZeroAndBelowOne)
{
    struct ParseCase
    {
        const char* text;
        double expected;
    };
    // The results are compared exactly, so a text must parse to the same double as the literal
    // beside it. Hexadecimal floats count as numbers: 0x1p-6 is 2 to the power of -6, which is
    // 1/64 or 0.015625.
    const ParseCase cases[] = {
        {"0.0166667", 0.0166667}, {"0.02", 0.02}, {"1e-3", 0.001}, {"0x1p-6", 1.0 / 64.0}, {"0.999999", 0.999999}};
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A value outside the accepted range, so a parse that stores nothing cannot pass by
        // chance.
        double seconds = -1.0;
        EXPECT_EQ(ShellFrameClock::ParseFixedFrameTime(c.text, &seconds), "");
        EXPECT_EQ(seconds, c.expected);
    }
}

TEST(ShellFrameClockParse, RefusesAnythingElseAndSaysWhy)
{
    struct RefusalCase
    {
        const char* text;
        const char* reason;
    };
    // The finite check goes before the range checks: "-inf" is below 0 and "inf" is above 1, yet
    // both are reported as not finite. Negative zero equals 0 and so gets the range message. The
    // whole text must be used up, which is why a trailing unit or space makes it no number.
    const RefusalCase cases[] = {
        {"0", "'0' is not above 0"},
        {"-0", "'-0' is not above 0"},
        {"-1", "'-1' is not above 0"},
        {"1", "'1' is not below 1"},
        {"1e9", "'1e9' is not below 1"},
        {"nan", "'nan' is not a finite number"},
        {"inf", "'inf' is not a finite number"},
        {"-inf", "'-inf' is not a finite number"},
        {"1e999", "'1e999' is not a finite number"}, // overflows to infinity
        {"abc", "'abc' is not a number"},
        {"", "'' is not a number"},
        {"0.02s", "'0.02s' is not a number"}, // a unit is not part of the number
        {"0.02 ", "'0.02 ' is not a number"},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        double seconds = 0.5;
        EXPECT_EQ(ShellFrameClock::ParseFixedFrameTime(c.text, &seconds), c.reason);
        EXPECT_EQ(seconds, 0.5) << "a refused value is not stored";
    }
}

TEST_F(ShellFrameClockTest, TheVirtualClockReadsTheFrameIndexTimesTheFrameTime)
{
    m_Clock.InstallFixedFrameTime(0.02);
    EXPECT_TRUE(m_Clock.IsFixed());
    EXPECT_EQ(m_Clock.GetFixedFrameTime(), 0.02);
    EXPECT_EQ(GetRealtimeSinceStartup(), 0.0) << "start-up runs at 0";
    EXPECT_EQ(GetPlatformTime(), 0.0);
    EXPECT_EQ(m_Clock.BeginFrame(), 0.0) << "the first frame has no step";
    EXPECT_EQ(GetRealtimeSinceStartup(), 0.0) << "frame 0 runs at 0";
    for (int frame = 1; frame <= 1000; ++frame)
    {
        const double step = m_Clock.BeginFrame();
        // Exact equality holds only if the time is the product of index and frame time. Adding
        // 0.02 a thousand times would gather rounding errors and drift away from frame * 0.02.
        ASSERT_EQ(GetPlatformTime(), frame * 0.02) << frame;
        ASSERT_EQ(GetRealtimeSinceStartup(), frame * 0.02) << frame;
        // The step gets a tolerance because the difference of two rounded products, such as 1.00
        // and 0.98 at frame 50, need not be exactly 0.02.
        ASSERT_NEAR(step, 0.02, 1e-12) << frame;
        // Nothing moves within a frame, however long it takes.
        ASSERT_EQ(GetRealtimeSinceStartup(), frame * 0.02) << frame;
    }
}

TEST_F(ShellFrameClockTest, TheVirtualClockSeedsTheSharedGeneratorAlikeInEveryRun)
{
    // The generator is shared by the process, so its state is copied here and put back at the end
    // for the tests that follow.
    const Rand saved = GetGlobalRand();
    // Two runs that started at different calendar times draw the same numbers on the virtual clock.
    auto drawsOfARunStartedAt = [this](uint32_t calendarSeconds)
    {
        // The order matters: Reset removes the fixed time of the previous run, SetSeed plays the
        // part of a seed taken from the calendar, and the install must then replace that seed.
        // Seeding after the install would make the draws differ.
        m_Clock.Reset();
        GetGlobalRand().SetSeed(calendarSeconds);
        m_Clock.InstallFixedFrameTime(0.0166667);
        std::vector<int32_t> draws;
        // Sixteen draws, because a single number from so narrow a range could agree by chance.
        for (int i = 0; i < 16; ++i)
            draws.push_back(RandomRangeInt(GetGlobalRand(), 150, 175));
        return draws;
    };
    const std::vector<int32_t> first = drawsOfARunStartedAt(1797500000u);
    // Starts one second later, and then 3600 seconds later, must not show in the draws.
    EXPECT_EQ(drawsOfARunStartedAt(1797500001u), first);
    EXPECT_EQ(drawsOfARunStartedAt(1797503600u), first);
    GetGlobalRand() = saved;
}

TEST_F(ShellFrameClockTest, ResetGivesThePlatformClockBack)
{
    m_Clock.InstallFixedFrameTime(0.5);
    // The first call begins frame 0 at time 0, the second begins frame 1 at 1 x 0.5 s, so two
    // calls give 0.5 and not 1.0.
    m_Clock.BeginFrame();
    m_Clock.BeginFrame();
    EXPECT_EQ(GetPlatformTime(), 0.5);
    m_Clock.Reset();
    EXPECT_FALSE(m_Clock.IsFixed());
    EXPECT_EQ(m_Clock.GetFixedFrameTime(), 0.0);
    // The two clocks are read one after the other, so they can differ slightly. The one-second
    // tolerance allows for a slow machine.
    EXPECT_NEAR(GetPlatformTime(), GetPlatformMonotonicTime(), 1.0) << "the machine's clock again";
}

TEST_F(ShellFrameClockTest, OnThePlatformClockFramesStepByTheMachinesTime)
{
    // The two readings enclose both BeginFrame calls, so the step between the calls cannot be
    // longer than the span between the readings. That bound holds at any machine speed, with no
    // sleep or assumed duration.
    const double before = GetPlatformTime();
    EXPECT_EQ(m_Clock.BeginFrame(), 0.0);
    const double step = m_Clock.BeginFrame();
    const double after = GetPlatformTime();
    EXPECT_FALSE(m_Clock.IsFixed());
    EXPECT_GE(step, 0.0);
    EXPECT_LE(step, after - before);
}

TEST_F(ShellFrameClockTest, VideoFollowsTheVirtualClock)
{
    using namespace media;
    // A two-second clip at 30 frames per second.
    const std::string path = testing_support::WriteClip("frame-clock.kclip", testing_support::MakeClip(2, 2, 60));
    std::shared_ptr<MediaAsset> asset = MediaAsset::CreateWithURL(MediaURL::FileURLWithPath(path), true);
    // Loading and player set-up finish through the media queues, so the queues are pumped after
    // each stage before the next one uses its result.
    asset->LoadValuesAsynchronously({"tracks", "playable", "duration"}, [] {});
    testing_support::PumpMediaQueues();
    std::shared_ptr<MediaPlayerItem> item = MediaPlayerItem::CreateWithAsset(asset);
    std::shared_ptr<MediaPlayer> player = MediaPlayer::CreateWithPlayerItem(item);
    testing_support::PumpMediaQueues();
    player->Play();

    // Installed after Play, so playback has to follow a change of clock. Frame 0 has no step, so
    // the first BeginFrame adds nothing and the 41 calls advance the video by 40 x 0.025 s = 1 s,
    // half of the clip's 60 frames.
    m_Clock.InstallFixedFrameTime(0.025);
    for (int frame = 0; frame <= 40; ++frame)
        m_Clock.BeginFrame();
    // Forty steps of 0.025 s since frame 0, however long the loop took.
    EXPECT_NEAR(item->GetCurrentTime().Seconds(), 1.0, 1e-6);
    testing_support::PumpMediaQueues();
}

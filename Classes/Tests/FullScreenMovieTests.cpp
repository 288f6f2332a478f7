// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/FullScreenMovie.h"
#include "Classes/KorvaAppController.h"
#include "Platform/iOS/Media/Tests/ClipTestUtils.h"
#include "Platform/iOS/ShellServices.h"

using namespace media::testing_support;

namespace
{
// Plays full-screen movies through two playback classes on a fake engine, and checks that a movie
// pauses the player and that its end, a tap, a close or an unplayable file lets the player go on.
// The fake engine keeps its pause state in file-level variables, which SetUp clears before it
// builds a controller. A test writes a clip, constructs a playback and calls Settle, so that
// queued media and main-queue work has run before the player is examined. No test advances the
// media clock for a 90-frame clip, so those movies end by a tap, a close or Finish.
int s_MoviePaused = 0;
// Keeps the raw arguments in order, so a repeated pause or unpause shows here although
// s_MoviePaused would look the same.
std::vector<int> s_MoviePauseCalls;

KorvaAppEngine MovieTestEngine()
{
    KorvaAppEngine engine;
    engine.isPaused = [] { return s_MoviePaused != 0; };
    engine.pause = [](int paused)
    {
        s_MoviePaused = paused;
        s_MoviePauseCalls.push_back(paused);
    };
    return engine;
}

class FullScreenMovieTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_MoviePaused = 0;
        s_MoviePauseCalls.clear();
        // Reset before the controller is made, so that whatever the new controller stores in the
        // flags is kept.
        GetShellLifecycleFlags() = ShellLifecycleFlags();
        m_Controller = std::make_unique<KorvaAppController>(MovieTestEngine(), [](const std::string&) {});
        PlayerViewControllerFramework::SetPresent(true);
    }
    void TearDown() override
    {
        // Queued blocks run while the controller still exists.
        Settle();
        m_Controller.reset();
        GetShellLifecycleFlags() = ShellLifecycleFlags();
        PlayerViewControllerFramework::SetPresent(true);
    }
    static void Settle()
    {
        // The queues are run in turn, so work that a main-queue block puts on the media queues is
        // reached in a later round; the fixed count rules out an endless loop.
        for (int round = 0; round < 4; ++round)
        {
            PumpMediaQueues();
            ShellMainQueue::Get().Drain();
        }
    }
    // The 16 by 9 picture gives the aspect that the scaling cases below compare with the screen's.
    static media::MediaURL Clip(const char* name, uint32_t frames)
    {
        return media::MediaURL::FileURLWithPath(WriteClip(name, media::testing_support::MakeClip(16, 9, frames)));
    }
    std::unique_ptr<KorvaAppController> m_Controller;
};
} // namespace

TEST_F(FullScreenMovieTest, TheMoviePausesThePlayerUntilItEnds)
{
    AVKitVideoPlayback movie(Clip("movie-end.kclip", 3), false, kLayerVideoGravityResizeAspect, false);
    EXPECT_TRUE(IsFullScreenMoviePlaying());
    // Checked before Settle: the constructor itself pauses the player, with no queue run.
    EXPECT_EQ(s_MoviePaused, 1);
    Settle();
    ASSERT_NE(movie.GetVideoPlayer(), nullptr);
    EXPECT_TRUE(movie.GetVideoPlayer()->IsPlaying());
    EXPECT_FALSE(movie.GetViewController()->allowsPictureInPicturePlayback);
    // Moves the clock far enough for the three-frame clip to end; the Settle that follows delivers
    // that end.
    media::AdvanceMediaClock(0.5);
    Settle();
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    // Exactly one pause and one unpause; a second unpause at the end would fail here.
    EXPECT_EQ(s_MoviePauseCalls, (std::vector<int>{1, 0}));
}

TEST_F(FullScreenMovieTest, ATapEndsAMovieWithCancelOnTouchAtOnce)
{
    AVKitVideoPlayback movie(Clip("movie-tap.kclip", 90), true, kLayerVideoGravityResizeAspect, true);
    Settle();
    ASSERT_TRUE(IsFullScreenMoviePlaying());
    // No Settle follows, so the tap has to end the movie within this call.
    movie.TouchesBegan();
    EXPECT_FALSE(IsFullScreenMoviePlaying());
    EXPECT_EQ(s_MoviePaused, 0);
    // A second finish removes nothing more but unpauses a paused player again.
    s_MoviePaused = 1;
    movie.Finish();
    EXPECT_EQ(s_MoviePaused, 0);
}

TEST_F(FullScreenMovieTest, WithoutCancelOnTouchATapChangesNothing)
{
    AVKitVideoPlayback movie(Clip("movie-notap.kclip", 90), true, kLayerVideoGravityResizeAspect, false);
    Settle();
    movie.TouchesBegan();
    EXPECT_TRUE(IsFullScreenMoviePlaying());
    // Pauses the movie's own player, not the engine, to give ResumeFullScreenMovie something to
    // restart.
    movie.GetVideoPlayer()->Pause();
    ResumeFullScreenMovie(); // the application became active again
    EXPECT_TRUE(movie.GetVideoPlayer()->IsPlaying());
    movie.Finish();
}

TEST_F(FullScreenMovieTest, ClosingTheControllerEndsTheMovie)
{
    AVKitVideoPlayback movie(Clip("movie-close.kclip", 90), true, kLayerVideoGravityResizeAspect, false);
    Settle();
    ASSERT_NE(movie.GetViewController(), nullptr);
    movie.GetViewController()->onDismissedByUser();
    EXPECT_FALSE(IsFullScreenMoviePlaying());
}

TEST_F(FullScreenMovieTest, WithoutTheFrameworkThereIsNoControllerAndThePlayerWaits)
{
    PlayerViewControllerFramework::SetPresent(false);
    EXPECT_FALSE(AVKitVideoPlayback::IsSupported());
    AVKitVideoPlayback movie(Clip("movie-none.kclip", 3), true, kLayerVideoGravityResizeAspect, false);
    Settle();
    EXPECT_EQ(movie.GetViewController(), nullptr);
    // The player was paused although no controller exists to show the movie, so it waits for the
    // explicit Finish below.
    EXPECT_EQ(s_MoviePaused, 1);
    movie.Finish();
    EXPECT_EQ(s_MoviePaused, 0);
}

#include "Classes/DisplayManager.h"

namespace
{
// A launched application on a main screen of `width` × `height` points, so that movies find a root view.
class MPMovieTest : public FullScreenMovieTest
{
protected:
    void Launch(double width, double height)
    {
        // DidFinishLaunching calls these two engine functions, which the plain movie engine leaves
        // unset.
        KorvaAppEngine engine = MovieTestEngine();
        engine.startupNoGraphics = [] {};
        engine.selectRenderingAPI = [] {};
        m_Controller = std::make_unique<KorvaAppController>(engine, [](const std::string&) {});
        m_Screen.id = 1;
        m_Screen.bounds = {width, height};
        m_Screen.isMain = true;
        m_Controller->SetMainScreen(&m_Screen);
        m_Controller->DidFinishLaunching(nullptr);
    }
    void TearDown() override
    {
        // The controller goes before the display manager, and both go while m_Screen, whose
        // address the controller was given, still exists.
        FullScreenMovieTest::TearDown();
        DisplayManager::Destroy();
    }
    ShellScreen m_Screen;
};
} // namespace

TEST_F(MPMovieTest, AMovieOfTheScreensAspectIsSwitchedToAspectFill)
{
    struct Case
    {
        double width;
        double height;
        int64_t scaling;
    };
    // 1920 / 1080 = 1.78 equals the clip's 16 / 9, so mode 2 is expected; 1024 / 768 = 1.33 does
    // not, so mode 1 is.
    const Case cases[] = {{1920.0, 1080.0, 2}, {1024.0, 768.0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        Launch(c.width, c.height);
        MPVideoPlayback movie(Clip("movie-mp.kclip", 90), 0, 1, false);
        Settle();
        ASSERT_NE(movie.GetMoviePlayer(), nullptr);
        EXPECT_EQ(movie.GetMoviePlayer()->scalingMode, c.scaling);
        EXPECT_EQ(movie.GetMoviePlayer()->GetView().GetBounds(), (ShellSize{c.width, c.height}));
        EXPECT_TRUE(movie.GetMoviePlayer()->IsPlaying());
        EXPECT_TRUE(IsFullScreenMoviePlaying());
        movie.Finish();
        EXPECT_FALSE(IsFullScreenMoviePlaying());
        Settle();
        // Launch runs again for the next case, so the controller and the display manager are taken
        // down here in TearDown's order.
        m_Controller.reset();
        DisplayManager::Destroy();
    }
}

TEST_F(MPMovieTest, EndTapAndUnplayableMoviesFinish)
{
    Launch(375.0, 667.0);
    {
        // The braces destroy each movie before the next one starts.
        MPVideoPlayback movie(Clip("movie-mp-end.kclip", 3), 0, 1, false);
        Settle();
        media::AdvanceMediaClock(0.5);
        Settle();
        EXPECT_FALSE(IsFullScreenMoviePlaying());
        EXPECT_EQ(s_MoviePaused, 0);
    }
    {
        MPVideoPlayback movie(Clip("movie-mp-tap.kclip", 90), 0, 1, true);
        Settle();
        movie.TouchesBegan();
        EXPECT_FALSE(IsFullScreenMoviePlaying());
    }
    {
        // Capture starts before the constructor, so a line printed there would be caught too.
        testing::internal::CaptureStdout();
        MPVideoPlayback movie(media::MediaURL::FileURLWithPath(WriteBytes("movie-mp-text.kclip", {'t', 'e', 'x', 't'})), 0, 1,
                              false);
        Settle();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[prepareAsset]Error: Item cannot be played\n");
        // Four bytes of text are no clip; the failed preparation must end the movie and unpause
        // the player, as a normal end does.
        EXPECT_FALSE(IsFullScreenMoviePlaying());
        EXPECT_EQ(s_MoviePaused, 0);
    }
}

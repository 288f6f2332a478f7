// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Full-screen movies over the game: AVKitVideoPlayback presents the platform's player view controller (looked up
// by name in its framework; absent: not supported) fed by the shell's VideoPlayer, with the player paused from
// the start until the movie ends, fails, is closed or (with cancel-on-touch) is tapped. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/VideoPlayer.h"
#include "Platform/iOS/ShellViews.h"

inline constexpr char kPlayerViewControllerFrameworkPath[] = "/System/Library/Frameworks/AVKit.framework";
inline constexpr char kLayerVideoGravityResizeAspect[] = "AVLayerVideoGravityResizeAspect";
inline constexpr char kLayerVideoGravityResizeAspectFill[] = "AVLayerVideoGravityResizeAspectFill";

/// The platform's player view controller: shows a player's frames with a video gravity.
class ShellPlayerViewController : public ShellViewController
{
public:
    bool showsPlaybackControls = true;
    std::string videoGravity = kLayerVideoGravityResizeAspect;
    bool allowsPictureInPicturePlayback = true;
    std::shared_ptr<media::MediaPlayer> player;
    /// Asked when the controller is dismissed by the user (its own done button).
    std::function<void()> onDismissedByUser;
    uint32_t SupportedInterfaceOrientations() const override;
    bool PrefersStatusBarHidden() const override;
};

/// The framework of the player view controller: present unless configured missing; the class by name.
struct PlayerViewControllerFramework
{
    static void SetPresent(bool present);
    /// Null when the framework or the class "AVPlayerViewController" is missing.
    static std::unique_ptr<ShellPlayerViewController> (*LoadClass(const char* bundlePath, const char* className))();
};

/// A tap recogniser that ends (state 3) at the first touch.
class ShellCancelGestureRecognizer
{
public:
    explicit ShellCancelGestureRecognizer(std::function<void(int state)> action) : m_Action(std::move(action)) {}
    void TouchesBegan()
    {
        m_State = 3;
        m_Action(m_State);
    }

private:
    std::function<void(int state)> m_Action;
    int m_State = 0;
};

class AVKitVideoPlayback : public VideoPlayerDelegate
{
public:
    /// Whether the player view controller class was found.
    static bool IsSupported();
    /// Pauses the player and starts the movie with the main queue's next turn; it becomes the current playback.
    AVKitVideoPlayback(const media::MediaURL& url, bool showControls, const std::string& videoGravity, bool cancelOnTouch);
    ~AVKitVideoPlayback() override;

    /// Ends playback once: dismisses the controller, unloads the player and resumes a paused player.
    void Finish();
    void OnPlayerReady() override;
    void OnPlayerDidFinishPlayingVideo() override { Finish(); }
    void OnPlayerError(const std::string*) override { Finish(); }
    void OnPlayerTryResume();
    /// A touch on the movie (the cancel recogniser, with cancel-on-touch).
    void TouchesBegan();
    /// What the controller shows on a screen of `width` × `height`: the frame due at the player's time scaled by
    /// the video gravity (aspect fit letterboxed on black, aspect fill cropped), as RGBA rows bottom first. False
    /// while the controller shows no frame.
    bool DrawScreen(uint8_t* pixels, int width, int height);

    ShellPlayerViewController* GetViewController() const { return m_ViewController.get(); }
    VideoPlayer* GetVideoPlayer() const { return m_VideoPlayer.get(); }

private:
    void ActuallyStartTheMovie(const media::MediaURL& url);

    std::recursive_mutex m_Lock;
    std::unique_ptr<ShellPlayerViewController> m_ViewController;
    std::unique_ptr<VideoPlayer> m_VideoPlayer;
    std::unique_ptr<ShellCancelGestureRecognizer> m_CancelRecognizer;
    // The controller's view of the player's frames, added to the item when the player is ready.
    std::shared_ptr<media::VideoOutput> m_ScreenOutput;
    std::string m_VideoGravity;
    bool m_ShowControls;
    bool m_CancelOnTouch;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

/// The platform's older movie player controller, over the shell's video player: a view of its own, control and
/// scaling modes, and the notifications its owner hears (finished, source type, media types, natural size).
class ShellMoviePlayerController : public VideoPlayerDelegate
{
public:
    enum SourceType : int
    {
        kSourceUnknown = 0,
        kSourceFile = 1,
    };
    enum MediaTypes : int
    {
        kMediaNone = 0,
        kMediaVideo = 1,
        kMediaAudio = 2,
    };
    /// Null for a URL no asset can be made of.
    static std::unique_ptr<ShellMoviePlayerController> Create(const media::MediaURL& url);

    VideoPlayerView& GetView() { return m_View; }
    int64_t controlStyle = 0;
    int64_t scalingMode = 1; // 1 aspect fit, 2 aspect fill
    std::function<void()> playbackDidFinish;
    std::function<void(int sourceType)> sourceTypeAvailable;
    std::function<void(int mediaTypes)> mediaTypesAvailable;
    std::function<void(const ShellSize& naturalSize)> naturalSizeAvailable;

    void PrepareToPlay();
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return m_Player.IsPlaying(); }
    void OnPlayerReady() override;
    void OnPlayerDidFinishPlayingVideo() override;
    void OnPlayerError(const std::string* error) override;

private:
    explicit ShellMoviePlayerController(const media::MediaURL& url) : m_URL(url), m_Player(this) {}
    media::MediaURL m_URL;
    VideoPlayerView m_View;
    VideoPlayer m_Player;
    bool m_Prepared = false;
};

/// A movie over the game through the older movie player controller; the player is paused until it ends, fails,
/// has no source or media, or (with cancel-on-touch) is tapped.
class MPVideoPlayback
{
public:
    MPVideoPlayback(const media::MediaURL& url, int64_t controlMode, int64_t scalingMode, bool cancelOnTouch);
    ~MPVideoPlayback();
    void Finish();
    void TouchesBegan();
    ShellMoviePlayerController* GetMoviePlayer() const { return m_MoviePlayer.get(); }

private:
    void ActuallyStartTheMovie(const media::MediaURL& url);
    void FitMovieView();

    std::recursive_mutex m_Lock;
    std::unique_ptr<ShellMoviePlayerController> m_MoviePlayer;
    std::unique_ptr<ShellCancelGestureRecognizer> m_CancelRecognizer;
    int64_t m_ControlMode;
    int64_t m_ScalingMode;
    bool m_CancelOnTouch;
    int m_LayoutObservation = 0;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

/// True while a full-screen movie plays.
bool IsFullScreenMoviePlaying();
/// The current movie resumes when its player stopped (the application became active again).
void ResumeFullScreenMovie();
/// The current movie of each kind; null while none plays.
AVKitVideoPlayback* GetCurrentMoviePlayback();
/// A touch on the screen while a movie plays reaches the movie's view, not the game.
void TouchFullScreenMovie();
/// The screen while a movie plays (see AVKitVideoPlayback::DrawScreen); false when no movie shows a frame.
bool DrawFullScreenMovie(uint8_t* pixels, int width, int height);
MPVideoPlayback* GetCurrentMPMoviePlayback();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/FullScreenMovie.h"

#include <algorithm>
#include <cstring>

#include "Classes/KorvaAppController.h"
#include "Classes/KorvaViewControllers.h"
#include "Platform/iOS/ShellNotificationCenter.h"
#include "Platform/iOS/ShellServices.h"

namespace
{
// Plays a movie while the engine is paused, in one of two ways: AVKitVideoPlayback presents a
// player view controller, MPVideoPlayback puts a movie view into the root view. Both pause the
// engine and make themselves current in the constructor, start the movie in a later main-queue
// task, and take everything down in Finish, which a cancelling touch and the destructor both
// reach. The current pointers do not own the playbacks; the free functions at the end route
// touches, resuming and drawing through them.
bool s_MovieFrameworkPresent = true;
AVKitVideoPlayback* s_CurrentMoviePlayback = nullptr;
MPVideoPlayback* s_CurrentMPMoviePlayback = nullptr;

std::unique_ptr<ShellPlayerViewController> MakeMoviePlayerViewController()
{
    return std::make_unique<ShellPlayerViewController>();
}

const KorvaAppEngine& MovieEngine()
{
    return GetShellEngine();
}

bool MoviePlayerPaused()
{
    return MovieEngine().isPaused != nullptr && MovieEngine().isPaused();
}

void MoviePausePlayer(int paused)
{
    if (MovieEngine().pause != nullptr)
        MovieEngine().pause(paused);
}

ShellViewController* MovieRootController()
{
    KorvaAppController* app = GetShellLifecycleFlags().appController;
    return app != nullptr ? app->GetRootController() : nullptr;
}

ShellViewController* MovieTopMostController()
{
    KorvaAppController* app = GetShellLifecycleFlags().appController;
    return app != nullptr ? app->TopMostController() : nullptr;
}

// The controller that presents `presented`, found from the window's root.
ShellViewController* MoviePresenterOf(ShellViewController* presented)
{
    KorvaAppController* app = GetShellLifecycleFlags().appController;
    ShellViewController* controller =
        app != nullptr && app->GetWindow() != nullptr ? app->GetWindow()->GetRootViewController() : nullptr;
    // Walks down the chain of presented controllers: if the root presents A and A presents the
    // movie, A is the answer. A null result means the movie is not on screen, and callers use it
    // as that test. The argument must not be null, since null would match the last controller of
    // the chain.
    while (controller != nullptr && controller->GetPresentedViewController() != presented)
        controller = controller->GetPresentedViewController();
    return controller;
}
} // namespace

uint32_t ShellPlayerViewController::SupportedInterfaceOrientations() const
{
    const ShellViewController* root = MovieRootController();
    return root != nullptr ? root->SupportedInterfaceOrientations() : ShellViewController::SupportedInterfaceOrientations();
}

bool ShellPlayerViewController::PrefersStatusBarHidden() const
{
    // While a movie controller exists the bar follows its controls: shown with them, hidden
    // without. Otherwise the root controller decides, and with no root the answer is false.
    if (s_CurrentMoviePlayback != nullptr && s_CurrentMoviePlayback->GetViewController() != nullptr)
        return !s_CurrentMoviePlayback->GetViewController()->showsPlaybackControls;
    const ShellViewController* root = MovieRootController();
    return root != nullptr && root->PrefersStatusBarHidden();
}

void PlayerViewControllerFramework::SetPresent(bool present)
{
    s_MovieFrameworkPresent = present;
}

// The answer is a pointer to a factory function, or null if SetPresent switched the framework off
// or either name differs. Callers must test it before calling through it.
std::unique_ptr<ShellPlayerViewController> (*PlayerViewControllerFramework::LoadClass(const char* bundlePath,
                                                                                      const char* className))()
{
    if (!s_MovieFrameworkPresent || std::strcmp(bundlePath, kPlayerViewControllerFrameworkPath) != 0 ||
        std::strcmp(className, "AVPlayerViewController") != 0)
        return nullptr;
    return &MakeMoviePlayerViewController;
}

bool AVKitVideoPlayback::IsSupported()
{
    return PlayerViewControllerFramework::LoadClass(kPlayerViewControllerFrameworkPath, "AVPlayerViewController") != nullptr;
}

AVKitVideoPlayback::AVKitVideoPlayback(const media::MediaURL& url, bool showControls, const std::string& videoGravity,
                                       bool cancelOnTouch)
    : m_VideoGravity(videoGravity), m_ShowControls(showControls), m_CancelOnTouch(cancelOnTouch)
{
    MoviePausePlayer(1);
    // Set before the movie starts, so IsFullScreenMoviePlaying is already true while the start
    // task waits in the queue.
    s_CurrentMoviePlayback = this;
    // The queued task may run after this object is gone. It holds a weak reference to the flag and
    // touches the object only if the flag still exists and is true.
    std::weak_ptr<bool> alive = m_Alive;
    ShellMainQueue::Get().Post(
        [this, alive, url]
        {
            if (std::shared_ptr<bool> live = alive.lock(); live != nullptr && *live)
                ActuallyStartTheMovie(url);
        });
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    Finish();
    *m_Alive = false;
}

void AVKitVideoPlayback::ActuallyStartTheMovie(const media::MediaURL& url)
{
    auto makeController = PlayerViewControllerFramework::LoadClass(kPlayerViewControllerFrameworkPath, "AVPlayerViewController");
    if (makeController == nullptr)
        return; // no controller: the player stays paused until Finish
    m_ViewController = makeController();
    m_ViewController->showsPlaybackControls = m_ShowControls;
    m_ViewController->videoGravity = m_VideoGravity;
    m_ViewController->allowsPictureInPicturePlayback = false;
    m_ViewController->onDismissedByUser = [this] { Finish(); };
    if (m_CancelOnTouch)
        m_CancelRecognizer = std::make_unique<ShellCancelGestureRecognizer>(
            [this](int state)
            {
                if (m_CancelOnTouch && state == 3)
                    Finish();
            });
    m_VideoPlayer = std::make_unique<VideoPlayer>(this);
    m_VideoPlayer->LoadVideo(url);
}

void AVKitVideoPlayback::OnPlayerReady()
{
    if (m_ViewController == nullptr || m_VideoPlayer == nullptr)
        return;
    m_ViewController->player = m_VideoPlayer->GetPlayer();
    if (const std::shared_ptr<media::MediaPlayerItem> item = m_VideoPlayer->GetPlayer()->GetCurrentItem())
    {
        // DrawScreen reads its frames from this output and relies on the 4-byte BGRA layout asked
        // for here.
        m_ScreenOutput = media::VideoOutput::Create({.pixelFormat = media::kPixelFormat32BGRA});
        if (m_ScreenOutput != nullptr)
            item->AddOutput(m_ScreenOutput);
    }
    const ShellViewController* root = MovieRootController();
    // Only the plain aspect gravity is changed to fill; any other gravity the caller chose is
    // kept.
    if (root != nullptr && root->GetView() != nullptr &&
        VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->GetVideoSize(), root->GetView()->GetBounds()) &&
        m_ViewController->videoGravity == kLayerVideoGravityResizeAspect)
        m_ViewController->videoGravity = kLayerVideoGravityResizeAspectFill;
    m_VideoPlayer->PlayVideoPlayer();
    ShellViewController* top = MovieTopMostController();
    // If a presenter is already found, or the movie controller is itself on top, nothing is done,
    // so a second ready report does not present it again.
    if (top != nullptr && top != m_ViewController.get() && MoviePresenterOf(m_ViewController.get()) == nullptr)
        top->SetPresentedViewController(m_ViewController.get());
}

void AVKitVideoPlayback::OnPlayerTryResume()
{
    if (m_VideoPlayer != nullptr && !m_VideoPlayer->IsPlaying())
        m_VideoPlayer->Resume();
}

void AVKitVideoPlayback::TouchesBegan()
{
    if (m_CancelRecognizer != nullptr)
        m_CancelRecognizer->TouchesBegan();
}

bool AVKitVideoPlayback::DrawScreen(uint8_t* pixels, int width, int height)
{
    // On false the pixels are untouched, so the caller can keep its own picture. The buffer must
    // hold width * height * 4 bytes.
    if (m_ScreenOutput == nullptr || m_ViewController == nullptr || m_ViewController->player == nullptr ||
        MoviePresenterOf(m_ViewController.get()) == nullptr || width <= 0 || height <= 0)
        return false;
    const std::shared_ptr<media::MediaPlayerItem> item = m_ViewController->player->GetCurrentItem();
    const media::PixelBufferRef frame =
        item != nullptr ? m_ScreenOutput->CopyPixelBufferForItemTime(item->GetCurrentTime(), nullptr) : nullptr;
    if (frame == nullptr || frame->width == 0 || frame->height == 0)
        return false;
    // The frame's rectangle on the screen, centred: the whole frame (fit) or the whole screen (fill).
    const double scaleX = static_cast<double>(width) / frame->width;
    // Both frame sizes are divisors here, which is why an empty frame has already been turned
    // away.
    const double scaleY = static_cast<double>(height) / frame->height;
    // For a 200 x 100 frame on a 100 x 100 screen scaleX is 0.5 and scaleY is 1. Fit takes 0.5, so
    // the picture is 100 x 50 with top at 25 and black rows above and below. Fill takes 1, so left
    // is -50 and 50 columns are cut off on each side. Any gravity other than aspect fill is drawn
    // as fit.
    const double scale = m_ViewController->videoGravity == kLayerVideoGravityResizeAspectFill ? std::max(scaleX, scaleY)
                                                                                              : std::min(scaleX, scaleY);
    const double left = (width - frame->width * scale) * 0.5;
    const double top = (height - frame->height * scale) * 0.5;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4; // bottom first
        // Adding 0.5 samples at the middle of the screen pixel; in the fit example y = 25 gives
        // (25.5 - 25) / 0.5 = 1, so frame row 1 is read.
        const double sourceY = (y + 0.5 - top) / scale;
        for (int x = 0; x < width; ++x)
        {
            const double sourceX = (x + 0.5 - left) / scale;
            uint8_t* out = row + static_cast<size_t>(x) * 4;
            // Tested before the casts below, because a negative value such as -1.0 has no defined
            // conversion to size_t and a position past the edge would read outside the frame.
            if (sourceX < 0.0 || sourceY < 0.0 || sourceX >= frame->width || sourceY >= frame->height)
            {
                out[0] = out[1] = out[2] = 0;
                out[3] = 255;
                continue;
            }
            // Rows are stepped by bytesPerRow, which can be larger than width * 4 when rows are
            // padded.
            const uint8_t* in =
                frame->data.data() + static_cast<size_t>(sourceY) * frame->bytesPerRow + static_cast<size_t>(sourceX) * 4;
            // The frame is BGRA and the output RGBA, so the first and third bytes change places.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
    return true;
}

void AVKitVideoPlayback::Finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_ScreenOutput.reset();
    if (m_ViewController != nullptr)
    {
        if (ShellViewController* presenter = MoviePresenterOf(m_ViewController.get()))
            presenter->SetPresentedViewController(nullptr);
    }
    if (m_VideoPlayer != nullptr)
        m_VideoPlayer->UnloadPlayer();
    // Player and controller go after this call returns: Finish may run inside one of their calls (a delivery of
    // the player, the controller's dismissal).
    if (m_VideoPlayer != nullptr || m_ViewController != nullptr)
    {
        std::shared_ptr<VideoPlayer> player(m_VideoPlayer.release());
        std::shared_ptr<ShellPlayerViewController> controller(m_ViewController.release());
        // The task body is empty on purpose: the captured references keep both objects alive until
        // the queue drops the task.
        ShellMainQueue::Get().Post([player, controller] {});
    }
    // A newer playback may have become current in the meantime, and its pointer must survive.
    if (s_CurrentMoviePlayback == this)
        s_CurrentMoviePlayback = nullptr;
    if (MoviePlayerPaused())
        MoviePausePlayer(0);
}

std::unique_ptr<ShellMoviePlayerController> ShellMoviePlayerController::Create(const media::MediaURL& url)
{
    if (url.IsEmpty())
        return nullptr;
    return std::unique_ptr<ShellMoviePlayerController>(new ShellMoviePlayerController(url));
}

void ShellMoviePlayerController::PrepareToPlay()
{
    // A load that worked is not repeated; a failed one is reported as kSourceUnknown, to which
    // MPVideoPlayback answers with Finish, and is tried again on the next call.
    if (!m_Prepared)
        m_Prepared = m_Player.LoadVideo(m_URL);
    if (!m_Prepared && sourceTypeAvailable)
        sourceTypeAvailable(kSourceUnknown);
}

void ShellMoviePlayerController::Play()
{
    PrepareToPlay();
    m_Player.Resume();
}

void ShellMoviePlayerController::Pause()
{
    m_Player.Pause();
}

void ShellMoviePlayerController::Stop()
{
    m_Player.UnloadPlayer();
    m_View.SetPlayer(nullptr);
}

void ShellMoviePlayerController::OnPlayerReady()
{
    // The callbacks run before PlayToView, so MPVideoPlayback can adjust scalingMode first. One of
    // them may lead to Finish, which clears them all; that is why each is tested right before its
    // use.
    if (sourceTypeAvailable)
        sourceTypeAvailable(kSourceFile);
    // A width of 0 is taken as no video, so a file with sound alone reports kMediaNone and
    // MPVideoPlayback ends.
    if (mediaTypesAvailable)
        mediaTypesAvailable(m_Player.GetVideoSize().width > 0.0 ? kMediaVideo : kMediaNone);
    if (naturalSizeAvailable && m_Player.GetVideoSize().width > 0.0)
        naturalSizeAvailable(m_Player.GetVideoSize());
    m_Player.PlayToView(m_View);
}

void ShellMoviePlayerController::OnPlayerDidFinishPlayingVideo()
{
    if (playbackDidFinish)
        playbackDidFinish();
}

void ShellMoviePlayerController::OnPlayerError(const std::string*)
{
    // The platform's controller ends playback when the movie cannot be played.
    if (playbackDidFinish)
        playbackDidFinish();
}

MPVideoPlayback::MPVideoPlayback(const media::MediaURL& url, int64_t controlMode, int64_t scalingMode, bool cancelOnTouch)
    : m_ControlMode(controlMode), m_ScalingMode(scalingMode), m_CancelOnTouch(cancelOnTouch)
{
    MoviePausePlayer(1);
    s_CurrentMPMoviePlayback = this;
    // The movie view follows the root view's layout.
    m_LayoutObservation = ShellNotificationCenter::Get().AddObserver(
        kKorvaViewDidLayoutSubviews, [this](const std::string&, const void*, const ShellUserInfo&) { FitMovieView(); });
    std::weak_ptr<bool> alive = m_Alive;
    ShellMainQueue::Get().Post(
        [this, alive, url]
        {
            if (std::shared_ptr<bool> live = alive.lock(); live != nullptr && *live)
                ActuallyStartTheMovie(url);
        });
}

MPVideoPlayback::~MPVideoPlayback()
{
    Finish();
    *m_Alive = false;
}

void MPVideoPlayback::FitMovieView()
{
    const ShellViewController* root = MovieRootController();
    // Layout can change before the start task has made the movie player, so a null player is
    // expected here.
    if (m_MoviePlayer != nullptr && root != nullptr && root->GetView() != nullptr)
        m_MoviePlayer->GetView().SetBounds(root->GetView()->GetBounds());
}

void MPVideoPlayback::ActuallyStartTheMovie(const media::MediaURL& url)
{
    m_MoviePlayer = ShellMoviePlayerController::Create(url);
    if (m_MoviePlayer == nullptr)
        return; // nothing on screen; the player stays paused until Finish
    ShellMoviePlayerController& movie = *m_MoviePlayer;
    movie.controlStyle = m_ControlMode;
    movie.scalingMode = m_ScalingMode;
    // The callbacks are set before PrepareToPlay at the end, which reports a failed load from
    // within the call; set any later, they would miss that report.
    movie.playbackDidFinish = [this] { Finish(); };
    movie.sourceTypeAvailable = [this](int sourceType)
    {
        if (sourceType == ShellMoviePlayerController::kSourceUnknown)
            Finish();
    };
    movie.mediaTypesAvailable = [this](int mediaTypes)
    {
        if (mediaTypes == ShellMoviePlayerController::kMediaNone)
            Finish();
    };
    movie.naturalSizeAvailable = [this](const ShellSize& naturalSize)
    {
        // Scaling mode 1 becomes 2 when CheckScalingModeAspectFill agrees for this movie and view;
        // other modes are kept.
        const ShellViewController* root = MovieRootController();
        if (m_MoviePlayer != nullptr && root != nullptr && root->GetView() != nullptr &&
            VideoPlayer::CheckScalingModeAspectFill(naturalSize, root->GetView()->GetBounds()) && m_MoviePlayer->scalingMode == 1)
            m_MoviePlayer->scalingMode = 2;
    };
    FitMovieView();
    if (m_CancelOnTouch)
        m_CancelRecognizer = std::make_unique<ShellCancelGestureRecognizer>(
            [this](int state)
            {
                if (state == 3)
                    Finish();
            });
    const ShellViewController* root = MovieRootController();
    if (root != nullptr && root->GetView() != nullptr)
        root->GetView()->AddSubview(&movie.GetView());
    movie.PrepareToPlay();
}

void MPVideoPlayback::TouchesBegan()
{
    if (m_CancelRecognizer != nullptr)
        m_CancelRecognizer->TouchesBegan();
}

void MPVideoPlayback::Finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_MoviePlayer != nullptr)
    {
        // Cleared first, so that pausing and stopping cannot call back into Finish through them.
        m_MoviePlayer->playbackDidFinish = nullptr;
        m_MoviePlayer->sourceTypeAvailable = nullptr;
        m_MoviePlayer->mediaTypesAvailable = nullptr;
        m_MoviePlayer->naturalSizeAvailable = nullptr;
        m_MoviePlayer->GetView().RemoveFromSuperview();
        m_MoviePlayer->Pause();
        m_MoviePlayer->Stop();
        // Released after this call returns: Finish may run inside one of the movie player's calls.
        std::shared_ptr<ShellMoviePlayerController> finished(m_MoviePlayer.release());
        ShellMainQueue::Get().Post([finished] {});
    }
    // The observer captured a plain pointer to this object, so it must be removed before the
    // object is destroyed.
    if (m_LayoutObservation != 0)
        ShellNotificationCenter::Get().RemoveObserver(m_LayoutObservation);
    // 0 means not observing, so a later Finish, such as the destructor's, does not remove the
    // observer twice.
    m_LayoutObservation = 0;
    if (s_CurrentMPMoviePlayback == this)
        s_CurrentMPMoviePlayback = nullptr;
    if (MoviePlayerPaused())
        MoviePausePlayer(0);
}

bool IsFullScreenMoviePlaying()
{
    return s_CurrentMoviePlayback != nullptr || s_CurrentMPMoviePlayback != nullptr;
}

MPVideoPlayback* GetCurrentMPMoviePlayback()
{
    return s_CurrentMPMoviePlayback;
}

void ResumeFullScreenMovie()
{
    // A movie shown through MPVideoPlayback is not resumed here.
    if (s_CurrentMoviePlayback != nullptr)
        s_CurrentMoviePlayback->OnPlayerTryResume();
}

AVKitVideoPlayback* GetCurrentMoviePlayback()
{
    return s_CurrentMoviePlayback;
}

void TouchFullScreenMovie()
{
    // Just one playback gets the touch, and AVKitVideoPlayback comes first if both are current.
    if (s_CurrentMoviePlayback != nullptr)
        s_CurrentMoviePlayback->TouchesBegan();
    else if (s_CurrentMPMoviePlayback != nullptr)
        s_CurrentMPMoviePlayback->TouchesBegan();
}

bool DrawFullScreenMovie(uint8_t* pixels, int width, int height)
{
    // An MPVideoPlayback movie is not drawn into pixels, so with that kind alone current the
    // answer is false.
    return s_CurrentMoviePlayback != nullptr && s_CurrentMoviePlayback->DrawScreen(pixels, width, height);
}

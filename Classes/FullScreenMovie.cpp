// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/FullScreenMovie.h"

#include <cstring>

#include "Classes/KorvaAppController.h"
#include "Platform/iOS/ShellServices.h"

namespace
{
bool s_MovieFrameworkPresent = true;
AVKitVideoPlayback* s_CurrentMoviePlayback = nullptr;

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
    if (s_CurrentMoviePlayback != nullptr && s_CurrentMoviePlayback->GetViewController() != nullptr)
        return !s_CurrentMoviePlayback->GetViewController()->showsPlaybackControls;
    const ShellViewController* root = MovieRootController();
    return root != nullptr && root->PrefersStatusBarHidden();
}

void PlayerViewControllerFramework::SetPresent(bool present)
{
    s_MovieFrameworkPresent = present;
}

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
    s_CurrentMoviePlayback = this;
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
    const ShellViewController* root = MovieRootController();
    if (root != nullptr && root->GetView() != nullptr &&
        VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->GetVideoSize(), root->GetView()->GetBounds()) &&
        m_ViewController->videoGravity == kLayerVideoGravityResizeAspect)
        m_ViewController->videoGravity = kLayerVideoGravityResizeAspectFill;
    m_VideoPlayer->PlayVideoPlayer();
    ShellViewController* top = MovieTopMostController();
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

void AVKitVideoPlayback::Finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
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
        ShellMainQueue::Get().Post([player, controller] {});
    }
    if (s_CurrentMoviePlayback == this)
        s_CurrentMoviePlayback = nullptr;
    if (MoviePlayerPaused())
        MoviePausePlayer(0);
}

bool IsFullScreenMoviePlaying()
{
    return s_CurrentMoviePlayback != nullptr;
}

void ResumeFullScreenMovie()
{
    if (s_CurrentMoviePlayback != nullptr)
        s_CurrentMoviePlayback->OnPlayerTryResume();
}

AVKitVideoPlayback* GetCurrentMoviePlayback()
{
    return s_CurrentMoviePlayback;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"

#include "Platform/iOS/ShellApplication.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
bool s_FirstSceneLoadingAsynchronously = false;
AsyncOperation* s_FirstSceneOperation = nullptr; // one reference, released when the load is done

const PlayerSplashScreen* s_SplashScreen = nullptr;

bool SplashScreenPassedFirstStage()
{
    return s_SplashScreen == nullptr || s_SplashScreen->hasPassedFirstStage();
}

bool SplashScreenFinished()
{
    return s_SplashScreen == nullptr || s_SplashScreen->isFinished();
}

void SetSplashTimerPaused(bool paused)
{
    if (s_SplashScreen != nullptr)
        s_SplashScreen->setTimerPaused(paused);
}

bool IsSplashScreenShown()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSplashScreen().GetShowSplashScreen();
}

// The first scene waits with activation forbidden until the splash screen has passed its first stage; then it
// may activate while the splash fades out, and the splash timer waits for the load to finish.
void UpdateFirstSceneBehindSplash()
{
    if (!IsSplashScreenShown() || s_FirstSceneOperation == nullptr || !SplashScreenPassedFirstStage())
        return;
    AsyncOperation* operation = s_FirstSceneOperation;
    if (operation->IsDone() || operation->GetAllowSceneActivation())
    {
        if (operation->IsDone())
        {
            s_FirstSceneOperation = nullptr;
            operation->Release();
            SetSplashTimerPaused(false);
        }
    }
    else
    {
        operation->SetAllowSceneActivation(true);
        if (s_SplashScreen != nullptr)
            s_SplashScreen->beginFadeOut();
        SetSplashTimerPaused(true);
    }
    // On a virtual frame clock each frame stands for a fixed time whatever the machine's speed, so a load still
    // running once activation is allowed completes within that frame: otherwise how long the splash waits for it,
    // in frames, would depend on the loading thread's speed, and two runs with the same input would differ.
    if (s_FirstSceneOperation != nullptr && HasPlatformTimeSource())
        GetPreloadManager().CompleteAllOperations();
    else
        GetPreloadManager().UpdatePreloading();
}

void UpdateResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
        screen->ApplyRequestedResolution();
}
} // namespace

void RunPlayerFrameWithRendering()
{
    RunPlayerFrame(false);
}

void RunPlayerFrame(bool batchMode)
{
    KORVA_ASSERT_MAIN_THREAD();
    SetIsBatchmode(batchMode);
    SetRenderingThisFrame(!batchMode);

    UpdateFirstSceneBehindSplash();

    if (!s_FirstSceneLoadingAsynchronously)
        PlayerLoop();
    else if (SplashScreenFinished())
    {
        s_FirstSceneLoadingAsynchronously = false;
        PlayerLoop();
    }
    else
        s_SplashScreen->renderFrame();
    // Finalizable garbage found by the collector is reclaimed here, on the main thread, between frames' scripts.
    RunScriptingFinalizers();

    // Quit requests raised during the frame take effect after it; the shutdown cannot be undone.
    const InputManager* input = GetInputManagerPtr();
    if (input != nullptr && input->GetExitAfterQuit())
    {
        PlayerShutdown();
        ShellApplication::Get().Quit();
    }
    else if (input != nullptr && input->GetStopAfterQuit())
    {
        PlayerShutdown();
        ShellApplication::Get().DestroyDisplayLink();
    }
}

void SetFirstSceneLoadingAsynchronously(AsyncOperation* operation)
{
    if (s_FirstSceneOperation != nullptr)
        s_FirstSceneOperation->Release();
    s_FirstSceneOperation = operation;
    s_FirstSceneLoadingAsynchronously = true;
}

bool IsFirstSceneLoadingAsynchronously()
{
    return s_FirstSceneLoadingAsynchronously;
}

AsyncOperation* GetFirstSceneOperation()
{
    return s_FirstSceneOperation;
}

void RenderPlayerSplashScreenOverlay()
{
    if (s_SplashScreen != nullptr && s_SplashScreen->renderOverlay != nullptr)
        s_SplashScreen->renderOverlay();
}

void SetPlayerSplashScreen(const PlayerSplashScreen* splashScreen)
{
    s_SplashScreen = splashScreen;
}

void RegisterPlayerFrameCallbacks()
{
    PlayerLoopStepFunction* slots = PlayerLoopCallbacks::Get().stepFunctions;
    slots[kEarlyUpdateDeliverIosPlatformEvents] = &DeliverIosPlatformEvents;
    slots[kPostLateUpdateUpdateResolution] = &UpdateResolution;
}

void ResetPlayerFrameState()
{
    s_FirstSceneLoadingAsynchronously = false;
    if (s_FirstSceneOperation != nullptr)
        s_FirstSceneOperation->Release();
    s_FirstSceneOperation = nullptr;
    s_SplashScreen = nullptr;
}

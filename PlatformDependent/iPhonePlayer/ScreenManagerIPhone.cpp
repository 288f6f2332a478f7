// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include "Platform/iOS/ShellApplication.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Seconds until the system dims the screen while its idle timer runs.
constexpr int kIdleTimerSleepTimeout = 15;
constexpr int32_t kShellRefreshRate = 60;
} // namespace

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    KORVA_ASSERT_MAIN_THREAD();
    ScreenManager::RequestResolution(width, height, fullScreenMode, refreshRate);
    RequestDisplaySize(width, height);
}

bool ScreenManagerIPhone::SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    KORVA_ASSERT_MAIN_THREAD();
    (void)width;
    (void)height;
    (void)fullScreenMode;
    (void)refreshRate;
    return true;
}

Resolution ScreenManagerIPhone::GetCurrentResolutionImpl() const
{
    const DisplayState& state = GetDisplayState();
    return Resolution{state.currentWidth, state.currentHeight, kShellRefreshRate};
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    return ShellApplication::Get().IsIdleTimerEnabled() ? kIdleTimerSleepTimeout : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int timeout)
{
    ShellApplication::Get().SetIdleTimerDisabled(timeout == -1);
}

int32_t ScreenManagerIPhone::GetWidth() const
{
    return GetDisplayState().currentWidth;
}

int32_t ScreenManagerIPhone::GetHeight() const
{
    return GetDisplayState().currentHeight;
}

Rectf ScreenManagerIPhone::GetSafeArea() const
{
    const DisplayState& state = GetDisplayState();
    return Rectf(state.safeAreaX, state.safeAreaY, state.safeAreaWidth, state.safeAreaHeight);
}

float ScreenManagerIPhone::GetDPI() const
{
    return ShellApplication::Get().GetScreenDPI();
}

void ScreenManagerIPhone::SetRequestedOrientation(int32_t orientation)
{
    KORVA_ASSERT_MAIN_THREAD();
    ScreenManager::SetRequestedOrientation(orientation);
    RequestDisplayOrientation(orientation);
}

int32_t ScreenManagerIPhone::GetScreenOrientation() const
{
    return GetDisplayState().currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t orientation)
{
    KORVA_ASSERT_MAIN_THREAD();
    (void)orientation;
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedOrientation(uint32_t orientationBit, bool allowed)
{
    ScreenManager::SetAllowedOrientation(orientationBit, allowed);
    ShellApplication::Get().RefreshEnabledOrientations(GetAllowedOrientations());
}

void CreateScreenManager()
{
    KORVA_ASSERT(GetScreenManagerPtr() == nullptr, "the screen manager is created twice");
    SetScreenManagerInstance(KORVA_NEW(ScreenManagerIPhone, kMemManager)());
}

void ReleaseScreenManager()
{
    ScreenManager* manager = GetScreenManagerPtr();
    SetScreenManagerInstance(nullptr);
    KORVA_DELETE(manager, kMemManager);
}

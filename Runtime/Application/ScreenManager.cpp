// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Application/ScreenManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Not owned: replacing or clearing it destroys nothing.
ScreenManager* s_ScreenManager = nullptr;
DisplaySizeQuery s_DisplaySizeQuery = nullptr;
} // namespace

void SetScreenDisplaySizeQuery(DisplaySizeQuery query)
{
    s_DisplaySizeQuery = query;
}

Rectf ScreenManager::GetDisplayRect(int display) const
{
    if (display == kMainDisplayIndex)
        return Rectf(0.0f, 0.0f, static_cast<float>(GetWidth()), static_cast<float>(GetHeight()));
    int32_t width = 0;
    int32_t height = 0;
    // Without an installed query, or when it does not know the display, the answer is an empty
    // rectangle.
    if (s_DisplaySizeQuery == nullptr || !s_DisplaySizeQuery(display, &width, &height))
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

ScreenManager::ScreenManager() = default;

ScreenManager::~ScreenManager() = default;

void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    KORVA_ASSERT_MAIN_THREAD();
    // All four values are overwritten, so a second request before the next apply replaces the
    // first one whole, including with its -1 values.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenMode = fullScreenMode;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::IsResolutionRequested() const
{
    return m_RequestedWidth != -1 || m_RequestedHeight != -1 || m_RequestedFullScreenMode != -1 || m_RequestedRefreshRate != -1;
}

Resolution ScreenManager::ResolveRequestedResolution(int32_t* outFullScreenMode) const
{
    // Each value falls back on its own: a request of 1280 by -1 on a 1920x1080 screen resolves to
    // 1280x1080.
    Resolution resolution;
    resolution.width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    resolution.height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    resolution.refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolutionImpl().refreshRate;
    *outFullScreenMode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullScreenMode();
    return resolution;
}

bool ScreenManager::ApplyRequestedResolution()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Runs on every call, even with nothing requested, and before the check, so a request made by
    // an override is applied in this same call.
    WillApplyResolution();
    if (!IsResolutionRequested())
        return false;
    int32_t fullScreenMode = -1;
    const Resolution resolution = ResolveRequestedResolution(&fullScreenMode);
    // A platform that cannot change the resolution still forgets the request: it would fail every frame.
    SetResolutionImmediate(resolution.width, resolution.height, fullScreenMode, resolution.refreshRate);
    // Cleared only after the platform call, so a request stored during that call is dropped as
    // well.
    m_RequestedWidth = -1;
    m_RequestedHeight = -1;
    m_RequestedFullScreenMode = -1;
    m_RequestedRefreshRate = -1;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    (void)width;
    (void)height;
    (void)fullScreenMode;
    (void)refreshRate;
    return false;
}

Resolution ScreenManager::GetCurrentResolutionImpl() const
{
    return Resolution{GetWidth(), GetHeight(), 0};
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Visibility follows the requested lock mode, not the applied one, so the cursor stays hidden
    // while a disabling reason suspends the lock.
    ApplyCursorVisible(GetCursorVisible() && m_RequestedCursorLockMode != kCursorLockLocked);
}

Rectf ScreenManager::GetSafeArea() const
{
    return Rectf(0.0f, 0.0f, static_cast<float>(GetWidth()), static_cast<float>(GetHeight()));
}

void ScreenManager::RequestCurrentResolution()
{
    // Fills the gaps of a pending request, or takes the current state when there is none, and
    // stores the result as a new request for the next ApplyRequestedResolution.
    int32_t fullScreenMode = -1;
    const Resolution resolution = ResolveRequestedResolution(&fullScreenMode);
    RequestResolution(resolution.width, resolution.height, fullScreenMode, resolution.refreshRate);
}

void ScreenManager::SetAllowedOrientation(uint32_t orientationBit, bool allowed)
{
    if (allowed)
        m_AllowedOrientations |= orientationBit;
    else
        m_AllowedOrientations &= ~orientationBit;
}

void ScreenManager::ProcessMouseInWindow(float mouseX, float mouseY)
{
    // The far edges are outside: at width 1920, x = 1919.5 is inside and x = 1920 is not.
    const bool inside =
        mouseX >= 0.0f && mouseY >= 0.0f && mouseX < static_cast<float>(GetWidth()) && mouseY < static_cast<float>(GetHeight());
    SetCursorInsideWindow(inside);
}

void ScreenManager::SetCursorLockMode(int32_t mode)
{
    m_RequestedCursorLockMode = mode;
    ApplyEffectiveCursorLock();
}

void ScreenManager::SetCursorLockEnabled(bool enable, uint32_t reasonBits)
{
    // Reasons add up. Paused (1) and unfocused (4) together give 5; clearing unfocused leaves 1,
    // and the lock stays off until that is cleared too.
    if (enable)
        m_CursorLockDisablingReasons &= ~reasonBits;
    else
        m_CursorLockDisablingReasons |= reasonBits;
    ApplyEffectiveCursorLock();
}

void ScreenManager::ApplyEffectiveCursorLock()
{
    // A platform that handles the lock itself gets no ApplyCursorLock call from here, and the
    // applied mode keeps its old value.
    if (HandlesCursorLock())
        return;
    const int32_t effective = m_CursorLockDisablingReasons != 0 ? 0 : m_RequestedCursorLockMode;
    // ApplyCursorLock is called only when the effective mode changes, so adding a second reason
    // while the lock is already off does nothing.
    if (effective == m_AppliedCursorLockMode)
        return;
    // Recorded before the call, so that an override which asks for the applied mode sees the new
    // one.
    m_AppliedCursorLockMode = effective;
    ApplyCursorLock(effective);
}

ScreenManager& GetScreenManager()
{
    // Use GetScreenManagerPtr where the manager may not exist; this one asserts and then
    // dereferences.
    KORVA_ASSERT(s_ScreenManager != nullptr, "the screen manager is asked for outside its lifetime");
    return *s_ScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

void SetScreenManagerInstance(ScreenManager* manager)
{
    s_ScreenManager = manager;
}

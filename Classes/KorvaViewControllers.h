// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The root view controllers of the game's view: one autorotating controller allowing the orientations the player
// settings enable, four fixed to one interface orientation each; the status-bar, home-indicator and system-gesture
// preferences they report and the view notifications they post. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/iOS/ShellViews.h"

extern const char kKorvaViewWillLayoutSubviews[];
extern const char kKorvaViewDidLayoutSubviews[];
extern const char kKorvaViewWillDisappear[];
extern const char kKorvaViewDidDisappear[];
extern const char kKorvaViewWillAppear[];
extern const char kKorvaViewDidAppear[];
extern const char kKorvaInterfaceWillChangeOrientation[];
extern const char kKorvaInterfaceDidChangeOrientation[];

class KorvaViewControllerBase : public ShellViewController
{
public:
    bool ShouldAutorotate() const override { return true; }
    /// From the bundle's "UIStatusBarHidden" (absent: hidden), read once.
    bool PrefersStatusBarHidden() const override;
    /// 1 when the bundle's "UIStatusBarStyle" is "UIStatusBarStyleLightContent", else 0; read once.
    int32_t PreferredStatusBarStyle() const override;
    uint32_t PreferredScreenEdgesDeferringSystemGestures() const override;
    bool PrefersHomeIndicatorAutoHidden() const override;
    void ViewWillTransitionToSize(const ShellSize& size, ShellTransitionCoordinator* coordinator) override;
    void ViewWillLayoutSubviews() override;
    void ViewDidLayoutSubviews() override;
    void ViewWillAppear() override;
    void ViewDidAppear() override;
    void ViewWillDisappear() override;
    void ViewDidDisappear() override;
};

class KorvaDefaultViewController : public KorvaViewControllerBase
{
public:
    uint32_t SupportedInterfaceOrientations() const override;
};

/// Fixed to one orientation (1 to 4): supports only it and, when appearing, makes it the application's.
class KorvaFixedOrientationViewController : public KorvaViewControllerBase
{
public:
    explicit KorvaFixedOrientationViewController(int32_t orientation) : m_Orientation(orientation) {}
    uint32_t SupportedInterfaceOrientations() const override { return 1u << m_Orientation; }
    void ViewWillAppear() override;
    int32_t GetOrientation() const { return m_Orientation; }

private:
    int32_t m_Orientation;
};

class KorvaPortraitOnlyViewController : public KorvaFixedOrientationViewController
{
public:
    KorvaPortraitOnlyViewController() : KorvaFixedOrientationViewController(1) {}
};
class KorvaPortraitUpsideDownOnlyViewController : public KorvaFixedOrientationViewController
{
public:
    KorvaPortraitUpsideDownOnlyViewController() : KorvaFixedOrientationViewController(2) {}
};
class KorvaLandscapeRightOnlyViewController : public KorvaFixedOrientationViewController
{
public:
    KorvaLandscapeRightOnlyViewController() : KorvaFixedOrientationViewController(3) {}
};
class KorvaLandscapeLeftOnlyViewController : public KorvaFixedOrientationViewController
{
public:
    KorvaLandscapeLeftOnlyViewController() : KorvaFixedOrientationViewController(4) {}
};

/// The orientation bits autorotation may turn to, from the engine's settings (2, 4, 8, 16).
uint32_t EnabledAutorotationMask();
/// Posts `name` with the root view controller as object.
void PostViewControllerNotification(const char* name);

/// A listener of the view notifications: each set function observes its notification.
struct KorvaViewControllerListener
{
    std::function<void()> viewWillLayoutSubviews;
    std::function<void()> viewDidLayoutSubviews;
    std::function<void()> viewWillDisappear;
    std::function<void()> viewDidDisappear;
    std::function<void()> viewWillAppear;
    std::function<void()> viewDidAppear;
    std::function<void()> interfaceWillChangeOrientation;
    std::function<void()> interfaceDidChangeOrientation;
    std::vector<int> observations; // filled by AddViewControllerListener
};
void AddViewControllerListener(KorvaViewControllerListener& listener);
void RemoveViewControllerListener(KorvaViewControllerListener& listener);

/// The interface orientation a controller is shown in (its window's); 1 without a window.
int32_t OrientationOfViewController(const ShellViewController& controller);
/// OrientationOfViewController clamped to 1 to 4.
int32_t InterfaceOrientationOf(const ShellViewController& controller);
/// Turns `view` so that it shows `orientation` on the controller's current interface orientation.
void RotateViewForOrientation(const ShellViewController& controller, ShellView& view, int32_t orientation);
/// Forgets the cached status-bar preferences; for tests.
void ResetStatusBarPreferences();

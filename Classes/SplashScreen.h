// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The cover over the window between the launch and the game's first frame: a copy of the launch screen (the
// launch image of the device chosen by name from "<bundle>/LaunchImages/", a launch nib, or a launch storyboard)
// with an optional activity indicator over it. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/KorvaViewControllers.h"

/// The orientations the bundle's "UISupportedInterfaceOrientations" list allows.
struct LaunchOrientationFlags
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
};

/// What the launch screen decided for the device.
struct LaunchScreenChoice
{
    LaunchOrientationFlags flags; // possibly cleared for a launch screen that does not turn
    bool autorotate = false;
    bool nibInUse = false;
    int32_t fixedOrientation = 1;
};

/// Autorotation, nib use, the fixed orientation and the flags left: `idiom` 0 phone, 1 tablet; `screenPoints` the
/// main screen's size; `storyboardName` the bundle's launch storyboard name (empty: none).
LaunchScreenChoice ChooseLaunchScreen(const LaunchOrientationFlags& flags, int32_t idiom, const ShellSize& screenPoints,
                                      bool systemAtLeast11, const std::string& storyboardName);
/// The orientation bits the launch controller reports for `flags` (2, 4, 8, 16).
uint32_t LaunchOrientationMask(const LaunchOrientationFlags& flags);
/// The launch image names to try, in order, for a screen of `screenPoints` at `scale` shown in `orientation`.
std::vector<std::string> LaunchImageCandidates(int32_t idiom, const ShellSize& screenPoints, float scale, int32_t orientation,
                                               const LaunchOrientationFlags& flags);

class SplashScreen : public ShellView
{
public:
    /// Reports the splash's size and `orientation` to the engine and picks the launch image for them.
    void UpdateOrientation(int32_t orientation);
    /// The image file shown, empty when none was found.
    const std::string& GetImagePath() const { return m_ImagePath; }
    void FreeSubviews() { m_ImagePath.clear(); }

private:
    std::string m_ImagePath;
};

class SplashScreenController : public KorvaViewControllerBase
{
public:
    void Create(ShellWindow& window);
    uint32_t SupportedInterfaceOrientations() const override;
    void ViewWillTransitionToSize(const ShellSize& size, ShellTransitionCoordinator* coordinator) override;
};

/// The indicator record: its style and the view it was shown in.
struct ActivityIndicator
{
    int32_t style = 0;
    ShellView* parent = nullptr;
    bool animating = false;
};

/// Covers the window with the launch screen and makes it key and visible.
void ShowLaunchScreen(ShellWindow& window);
/// Removes and releases the cover.
void HideLaunchScreen();
/// Null while no splash view covers the window.
SplashScreen* GetSplashScreen();
/// With frames saved into `folder`: the cover as the launch presented it, the launch image it shows copied to
/// `folder`/launch-screen.png. True when written or when no launch image covers the window; false, with the reason
/// logged, when the copy fails.
bool SaveLaunchScreenCover(const std::string& folder);
/// Shows the indicator over `parent` for a style of 0 or more, once.
void ShowActivityIndicator(ShellView* parent, int32_t style);
void HideActivityIndicator();
/// Null while none is shown.
const ActivityIndicator* GetActivityIndicator();
/// The launch screen state of this device (the device profile's idiom, the bundle's orientation list).
void SetLaunchScreenDevice(int32_t idiom);

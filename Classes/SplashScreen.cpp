// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/SplashScreen.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "Classes/DisplayManager.h"
#include "Classes/KorvaAppController.h"
#include "Classes/KorvaView.h"
#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/ShellPlatformVersion.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// State shared by the functions below. SetLaunchScreenDevice stores the idiom and has to run
// before ShowLaunchScreen, whose splash controller reads it to fill the choice and create the
// splash. HideLaunchScreen releases the controller and the splash but leaves the choice, the idiom
// and the indicator; the indicator has its own show and hide calls. Members are destroyed in
// reverse order, so the controller goes before the splash it uses as its view.
struct LaunchScreenState
{
    // Stays null when the bundle has a launch storyboard.
    std::unique_ptr<SplashScreen> splash;
    std::unique_ptr<ShellViewController> controller;
    LaunchScreenChoice choice;
    int32_t idiom = 0;
    std::unique_ptr<ActivityIndicator> indicator;
};
LaunchScreenState s_LaunchScreen;

// A name longer than 127 characters is cut, not written past the buffer. Arguments the format has
// no place for are ignored, so a format with one %s can leave out b and c.
std::string LaunchScreenFormat(const char* format, const char* a, const char* b = "", const char* c = "")
{
    char name[128];
    std::snprintf(name, sizeof(name), format, a, b, c);
    return name;
}

// The current orientation counts only if the bundle allows its family; otherwise the allowed
// family is used. Orientation 3 with only portrait allowed gives "-Portrait", and with no flag set
// even orientation 1 gives "-Landscape".
const char* LaunchOrientationSuffix(int32_t orientation, const LaunchOrientationFlags& flags)
{
    const bool portraitAllowed = flags.portrait || flags.portraitUpsideDown;
    const bool landscapeAllowed = flags.landscapeRight || flags.landscapeLeft;
    if ((orientation == 1 || orientation == 2) && portraitAllowed)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && landscapeAllowed)
        return "-Landscape";
    return portraitAllowed ? "-Portrait" : "-Landscape";
}

// The bundle's "UISupportedInterfaceOrientations", written as a comma-separated list.
LaunchOrientationFlags LaunchScreenBundleFlags()
{
    LaunchOrientationFlags flags;
    const std::map<std::string, std::string>& entries = GetMainBundleInfo().entries;
    auto list = entries.find("UISupportedInterfaceOrientations");
    if (list == entries.end())
        return flags;
    std::stringstream items(list->second);
    std::string item;
    while (std::getline(items, item, ','))
    {
        // Strips spaces around the item, since names are compared exactly. For an item of spaces
        // alone, this call empties it and the next one erases from position 0, which is valid on
        // an empty string.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        flags.portrait |= item == "UIInterfaceOrientationPortrait";
        flags.portraitUpsideDown |= item == "UIInterfaceOrientationPortraitUpsideDown";
        flags.landscapeRight |= item == "UIInterfaceOrientationLandscapeRight";
        flags.landscapeLeft |= item == "UIInterfaceOrientationLandscapeLeft";
    }
    return flags;
}

bool LaunchScreenHasStoryboard()
{
    // With an error code the check does not throw on a file system error; it then returns false,
    // as if there were no storyboard.
    std::error_code error;
    return std::filesystem::exists(GetMainBundleFolder() + "/LaunchScreen.storyboardc", error);
}

// Null when the manager, its main display or that display's screen is absent; callers then fall
// back to the bounds of their view or window.
ShellScreen* LaunchScreenMainScreen()
{
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* main = manager != nullptr ? manager->GetMainDisplay() : nullptr;
    return main != nullptr ? main->GetScreen() : nullptr;
}
} // namespace

LaunchScreenChoice ChooseLaunchScreen(const LaunchOrientationFlags& flags, int32_t idiom, const ShellSize& screenPoints,
                                      bool systemAtLeast11, const std::string& storyboardName)
{
    LaunchScreenChoice choice;
    choice.flags = flags;
    // The launch screen stays fixed only on a phone before system 11 whose screen has no side of
    // 736 points.
    choice.autorotate = screenPoints.width == 736.0 || screenPoints.height == 736.0 || idiom != 0 || systemAtLeast11;
    choice.nibInUse = storyboardName == (idiom != 0 ? "LaunchScreen-iPad" : "LaunchScreen-iPhone");
    // Orientation 3 is for a nib in a bundle without portrait; a launch image starts from 1
    // whatever the flags are.
    choice.fixedOrientation = choice.nibInUse && !flags.portrait && !flags.portraitUpsideDown ? 3 : 1;
    if (!choice.autorotate)
    {
        // A reference, so the edits below narrow the returned flags and leave the caller's
        // untouched.
        LaunchOrientationFlags& kept = choice.flags;
        // Portrait wins over landscape, so the next branch is reached only by bundles that allow
        // landscape alone.
        if (kept.portrait || kept.portraitUpsideDown)
            kept.landscapeRight = kept.landscapeLeft = false;
        // A fixed nib keeps one landscape side: with both allowed, right stays and the orientation
        // remains 3; with left alone it becomes 4.
        if (kept.landscapeLeft && choice.nibInUse)
        {
            if (kept.landscapeRight)
                kept.landscapeLeft = false;
            else
                choice.fixedOrientation = 4;
        }
    }
    return choice;
}

uint32_t LaunchOrientationMask(const LaunchOrientationFlags& flags)
{
    // Each bit is 1 shifted by the orientation's number, 1 to 4 in the order of the fields:
    // portrait with landscape right gives 2 + 8 = 10.
    return (flags.portrait ? 2u : 0u) | (flags.portraitUpsideDown ? 4u : 0u) | (flags.landscapeRight ? 8u : 0u) |
           (flags.landscapeLeft ? 16u : 0u);
}

// Names run from the most specific to the plain "LaunchImage", which is always last, so the list
// is never empty and the caller can take the first file that exists.
std::vector<std::string> LaunchImageCandidates(int32_t idiom, const ShellSize& screenPoints, float scale, int32_t orientation,
                                               const LaunchOrientationFlags& flags)
{
    std::vector<std::string> names;
    const char* suffix = LaunchOrientationSuffix(orientation, flags);
    if (idiom == 1)
        names.push_back(LaunchScreenFormat("LaunchImage%s%s%s~ipad", "-700", suffix, scale > 1.0f ? "@2x" : ""));
    else
    {
        const double w = screenPoints.width;
        const double h = screenPoints.height;
        // Either side may match, so a screen reported as 667 x 375 is treated like 375 x 667. A
        // size that matches none of the sides gets only the general names.
        auto matches = [w, h](double side) { return h == side || w == side; };
        if (matches(568))
        {
            names.push_back(LaunchScreenFormat("LaunchImage%s-568h@2x", "-700"));
            names.push_back("LaunchImage~568h");
        }
        else if (matches(667))
        {
            // A screen below the image's scale tries the smaller file first but still accepts the
            // @2x one. The 736 and 812 branches do the same with @3x.
            if (scale < 2.0f)
                names.push_back("LaunchImage-800-667h");
            names.push_back("LaunchImage-800-667h@2x");
            names.push_back("LaunchImage~667h");
        }
        else if (matches(736))
        {
            if (scale < 3.0f)
                names.push_back(LaunchScreenFormat("LaunchImage-800%s-736h", suffix));
            names.push_back(LaunchScreenFormat("LaunchImage-800%s-736h@3x", suffix));
            names.push_back("LaunchImage~736h");
        }
        else if (matches(812))
        {
            if (scale < 3.0f)
                names.push_back(LaunchScreenFormat("LaunchImage-1100%s-2436h", suffix));
            names.push_back(LaunchScreenFormat("LaunchImage-1100%s-2436h@3x", suffix));
        }
        if (scale > 1.0f)
            names.push_back("LaunchImage@2x");
    }
    names.push_back("LaunchImage");
    return names;
}

void SplashScreen::UpdateOrientation(int32_t orientation)
{
    ShellScreen* screen = LaunchScreenMainScreen();
    const float scale = screen != nullptr ? ScreenScaleFactor(*screen) : GetContentScaleFactor();
    const KorvaAppEngine& engine = GetShellEngine();
    // The engine takes pixels while the bounds are in points: 375 x 667 at scale 2 is reported as
    // 750 x 1334. The callback may be unset, and the image is still chosen then.
    if (engine.updateScreenSizeAndOrientation != nullptr)
        engine.updateScreenSizeAndOrientation(static_cast<uint32_t>(GetBounds().width * scale),
                                              static_cast<uint32_t>(GetBounds().height * scale), orientation);
    ReportSafeArea(*this);
    if (LaunchScreenHasStoryboard() || s_LaunchScreen.choice.nibInUse)
        return; // the platform shows those itself
    // The candidate names are tied to whole-screen sizes, so the screen's bounds are preferred to
    // the splash's own.
    const ShellSize points = screen != nullptr ? screen->bounds : GetBounds();
    for (const std::string& name :
         LaunchImageCandidates(s_LaunchScreen.idiom, points, scale, orientation, s_LaunchScreen.choice.flags))
    {
        const std::string path = GetMainBundleFolder() + "/LaunchImages/" + name + ".png";
        std::error_code error;
        if (std::filesystem::exists(path, error))
        {
            m_ImagePath = path;
            return;
        }
    }
}

void SplashScreenController::Create(ShellWindow& window)
{
    ShellScreen* screen = LaunchScreenMainScreen();
    const ShellSize points = screen != nullptr ? screen->bounds : window.GetBounds();
    // Decided before the splash is set up, because UpdateOrientation reads the nib flag and the
    // orientation flags from it, and SupportedInterfaceOrientations answers from it.
    s_LaunchScreen.choice =
        ChooseLaunchScreen(LaunchScreenBundleFlags(), s_LaunchScreen.idiom, points, IsSystemVersionAtLeast(kSystemVersion11_0),
                           GetMainBundleInfo().launchStoryboardName);
    s_LaunchScreen.splash = std::make_unique<SplashScreen>();
    SplashScreen& splash = *s_LaunchScreen.splash;
    // Scale and bounds have to be in place before UpdateOrientation, which reports the bounds to
    // the engine.
    splash.SetContentScaleFactor(screen != nullptr ? screen->nativeScale : 1.0f);
    splash.SetBounds(points);
    SetView(&splash);
    window.SetRootViewController(this);
    window.BringSubviewToFront(&splash);
    const int32_t orientation = InterfaceOrientationOf(*this);
    splash.UpdateOrientation(orientation);
    RotateViewForOrientation(*this, splash,
                             s_LaunchScreen.choice.autorotate ? orientation : s_LaunchScreen.choice.fixedOrientation);
}

uint32_t SplashScreenController::SupportedInterfaceOrientations() const
{
    return LaunchOrientationMask(s_LaunchScreen.choice.flags);
}

void SplashScreenController::ViewWillTransitionToSize(const ShellSize& size, ShellTransitionCoordinator* coordinator)
{
    // The orientation the turn will end in, worked out from the current one and the target
    // transform; without a coordinator a default transform is used.
    const int32_t turned = OrientationAfterTransform(
        InterfaceOrientationOf(*this), coordinator != nullptr ? coordinator->GetTargetTransform() : ShellAffineTransform());
    SplashScreen* splash = s_LaunchScreen.splash.get();
    if (s_LaunchScreen.choice.autorotate && splash != nullptr)
        splash->UpdateOrientation(turned);
    if (coordinator != nullptr)
        coordinator->AnimateAlongside(
            [this]
            {
                // A launch screen that does not autorotate is put back to its fixed orientation as
                // part of the turn's animation, while an autorotating one has already picked its
                // image above.
                if (!s_LaunchScreen.choice.autorotate && s_LaunchScreen.splash != nullptr)
                    RotateViewForOrientation(*this, *s_LaunchScreen.splash, s_LaunchScreen.choice.fixedOrientation);
            });
    ShellViewController::ViewWillTransitionToSize(size, coordinator);
}

void ShowLaunchScreen(ShellWindow& window)
{
    if (LaunchScreenHasStoryboard())
    {
        // With a storyboard a plain controller is enough: no splash is made and the choice is not
        // computed.
        s_LaunchScreen.controller = std::make_unique<KorvaViewControllerBase>();
        window.SetRootViewController(s_LaunchScreen.controller.get());
    }
    else
    {
        auto controller = std::make_unique<SplashScreenController>();
        // The shared state holds the base type, which is not what Create is called on here, so a
        // typed pointer is kept before ownership moves.
        SplashScreenController* created = controller.get();
        s_LaunchScreen.controller = std::move(controller);
        created->Create(window);
    }
    window.MakeKeyAndVisible();
}

void HideLaunchScreen()
{
    if (s_LaunchScreen.splash != nullptr)
    {
        s_LaunchScreen.splash->RemoveFromSuperview();
        s_LaunchScreen.splash->FreeSubviews();
    }
    // The window lets go of the controller before it is destroyed, and the controller is released
    // before the splash that is its view. With nothing shown, each step is skipped or has no
    // effect.
    if (s_LaunchScreen.controller != nullptr && s_LaunchScreen.controller->GetWindow() != nullptr)
        s_LaunchScreen.controller->GetWindow()->SetRootViewController(nullptr);
    s_LaunchScreen.controller.reset();
    s_LaunchScreen.splash.reset();
}

SplashScreen* GetSplashScreen()
{
    return s_LaunchScreen.splash.get();
}

bool SaveLaunchScreenCover(const std::string& folder)
{
    const SplashScreen* splash = s_LaunchScreen.splash.get();
    if (splash == nullptr || splash->GetImagePath().empty())
        return true;
    std::error_code error;
    // A folder that already exists is no error. If it cannot be created, the copy is skipped and
    // the same message reports the reason.
    std::filesystem::create_directories(folder, error);
    const std::string target = folder + "/launch-screen.png";
    if (!error)
        std::filesystem::copy_file(splash->GetImagePath(), target, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        KORVA_ERROR("Saving the launch screen to '%s' failed: %s", target.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

void ShowActivityIndicator(ShellView* parent, int32_t style)
{
    // A negative style means no indicator. While one is shown, further calls keep its first style
    // and parent.
    if (style < 0 || s_LaunchScreen.indicator != nullptr)
        return;
    s_LaunchScreen.indicator = std::make_unique<ActivityIndicator>();
    s_LaunchScreen.indicator->style = style;
    s_LaunchScreen.indicator->parent = parent;
    s_LaunchScreen.indicator->animating = true;
}

void HideActivityIndicator()
{
    s_LaunchScreen.indicator.reset();
}

const ActivityIndicator* GetActivityIndicator()
{
    return s_LaunchScreen.indicator.get();
}

// Only stores the value; a cover already shown keeps the choice made for the earlier idiom.
void SetLaunchScreenDevice(int32_t idiom)
{
    s_LaunchScreen.idiom = idiom;
}

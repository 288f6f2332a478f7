// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Screens, windows, views and view controllers of our iOS layer, in the least form the shell's own classes need:
// sizes in points with a scale, an affine transform per view, the root view controller of a window, the
// orientations a controller supports and the rotation the platform performs when the device turns. Nothing is
// drawn: the rendering surfaces are the shell's. Objects are owned by their creators; windows and controllers
// hold plain pointers that the owners keep alive. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/iOS/ShellOrientation.h"

/// A size in points (or pixels where a name says so).
struct ShellSize
{
    double width = 0.0;
    double height = 0.0;
    bool operator==(const ShellSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const ShellSize& other) const { return !(*this == other); }
};

/// Edge distances of a view's safe area, in points.
struct ShellEdgeInsets
{
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
};

/// The colour gamut a screen's trait collection reports: unspecified when the screen answers none.
enum ShellDisplayGamut : int32_t
{
    kShellDisplayGamutUnspecified = -1,
    kShellDisplayGamutSRGB = 0,
    kShellDisplayGamutP3 = 1,
};

/// A screen of the device: the built-in one or an external display. `id` is the handle the engine's display list
/// carries.
struct ShellScreen
{
    uintptr_t id = 0;
    ShellSize bounds;         // points
    float nativeScale = 1.0f; // pixels per point
    int32_t maximumFramesPerSecond = 60;
    bool isMain = false;
    int32_t displayGamut = kShellDisplayGamutUnspecified;
};

class ShellView
{
public:
    virtual ~ShellView();

    const ShellSize& GetBounds() const { return m_Bounds; }
    /// Changing the size lays the view out at once (the platform's next layout pass, run synchronously here).
    void SetBounds(const ShellSize& bounds);
    float GetContentScaleFactor() const { return m_ContentScaleFactor; }
    void SetContentScaleFactor(float scale) { m_ContentScaleFactor = scale; }
    const ShellAffineTransform& GetTransform() const { return m_Transform; }
    void SetTransform(const ShellAffineTransform& transform) { m_Transform = transform; }
    const ShellEdgeInsets& GetSafeAreaInsets() const { return m_SafeAreaInsets; }
    void SetSafeAreaInsets(const ShellEdgeInsets& insets) { m_SafeAreaInsets = insets; }

    /// Adds `view` as the frontmost subview (moving it from another parent); not owned.
    void AddSubview(ShellView* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(ShellView* view);
    ShellView* GetSuperview() const { return m_Superview; }
    const std::vector<ShellView*>& GetSubviews() const { return m_Subviews; }

    /// The layout pass; the base lays out nothing.
    virtual void LayoutSubviews() {}

private:
    ShellSize m_Bounds;
    float m_ContentScaleFactor = 1.0f;
    ShellAffineTransform m_Transform;
    ShellEdgeInsets m_SafeAreaInsets;
    ShellView* m_Superview = nullptr;
    std::vector<ShellView*> m_Subviews;
};

class ShellWindow;

/// What a rotation hands the root controller: the transform from the old to the new interface orientation and
/// the completions run once the platform turned the interface.
class ShellTransitionCoordinator
{
public:
    explicit ShellTransitionCoordinator(const ShellAffineTransform& targetTransform) : m_TargetTransform(targetTransform) {}
    const ShellAffineTransform& GetTargetTransform() const { return m_TargetTransform; }
    void AnimateAlongside(std::function<void()> completion) { m_Completions.push_back(std::move(completion)); }
    /// Runs the completions in the order they were added.
    void Complete();

private:
    ShellAffineTransform m_TargetTransform;
    std::vector<std::function<void()>> m_Completions;
};

class ShellViewController
{
public:
    virtual ~ShellViewController();

    ShellView* GetView() const { return m_View; }
    /// Not owned.
    void SetView(ShellView* view) { m_View = view; }
    ShellWindow* GetWindow() const { return m_Window; }
    ShellViewController* GetPresentedViewController() const { return m_Presented; }
    void SetPresentedViewController(ShellViewController* controller) { m_Presented = controller; }

    /// Interface orientation bits (1 << orientation); the platform default allows all but upside down on phones.
    virtual uint32_t SupportedInterfaceOrientations() const { return 26; }
    virtual bool ShouldAutorotate() const { return true; }
    virtual bool PrefersStatusBarHidden() const { return false; }
    virtual int32_t PreferredStatusBarStyle() const { return 0; }
    virtual uint32_t PreferredScreenEdgesDeferringSystemGestures() const { return 0; }
    virtual bool PrefersHomeIndicatorAutoHidden() const { return false; }
    /// How often the platform was told to read the two preferences above again.
    int GetHomeIndicatorUpdateCount() const { return m_HomeIndicatorUpdates; }
    int GetSystemGestureUpdateCount() const { return m_SystemGestureUpdates; }
    void SetNeedsUpdateOfHomeIndicatorAutoHidden() { ++m_HomeIndicatorUpdates; }
    void SetNeedsUpdateOfScreenEdgesDeferringSystemGestures() { ++m_SystemGestureUpdates; }

    /// Called by the platform before it turns the interface; `coordinator` is null for a size change alone.
    virtual void ViewWillTransitionToSize(const ShellSize& size, ShellTransitionCoordinator* coordinator);
    virtual void ViewWillLayoutSubviews() {}
    virtual void ViewDidLayoutSubviews() {}
    virtual void ViewWillAppear() {}
    virtual void ViewDidAppear() {}
    virtual void ViewWillDisappear() {}
    virtual void ViewDidDisappear() {}

private:
    friend class ShellWindow;
    ShellView* m_View = nullptr;
    ShellWindow* m_Window = nullptr;
    ShellViewController* m_Presented = nullptr;
    int m_HomeIndicatorUpdates = 0;
    int m_SystemGestureUpdates = 0;
};

class ShellWindow : public ShellView
{
public:
    explicit ShellWindow(ShellScreen* screen) : m_Screen(screen) {}
    ~ShellWindow() override;

    ShellScreen* GetScreen() const { return m_Screen; }
    /// Null: the window shows on no screen.
    void SetScreen(ShellScreen* screen) { m_Screen = screen; }
    ShellViewController* GetRootViewController() const { return m_Root; }
    /// Makes `controller` the root (disappear calls to the old one, appear calls to the new one); null removes it.
    void SetRootViewController(ShellViewController* controller);
    void MakeKeyAndVisible() { m_Visible = true; }
    bool IsVisible() const { return m_Visible; }
    void SetHidden(bool hidden) { m_Visible = !hidden; }

    /// The orientation the interface is shown in (1 to 4); 1 until the platform turns it.
    int32_t GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    void SetInterfaceOrientation(int32_t orientation) { m_InterfaceOrientation = orientation; }

    /// The platform's rotation when the device turns to `deviceOrientation` (1 to 4): the root controller hears of
    /// it with the transform between the two interface orientations; when it supports the new one, the interface
    /// turns (bounds swapped between portrait and landscape, the root view laid out) and the completions run.
    /// False when nothing turned.
    bool RotateToDeviceOrientation(int32_t deviceOrientation);

private:
    ShellScreen* m_Screen;
    ShellViewController* m_Root = nullptr;
    bool m_Visible = false;
    int32_t m_InterfaceOrientation = 1;
};

/// The transform of each interface orientation: identity for 1, a half turn for 2, a quarter turn for 3, a
/// quarter turn back for 4, identity for anything else.
ShellAffineTransform TransformForOrientation(int32_t orientation);
/// The inverse of `from`'s transform followed by `to`'s.
ShellAffineTransform TransformBetweenOrientations(int32_t from, int32_t to);
/// `first` followed by `second`.
ShellAffineTransform ConcatTransforms(const ShellAffineTransform& first, const ShellAffineTransform& second);
/// The inverse of a transform; the identity for a singular one.
ShellAffineTransform InvertTransform(const ShellAffineTransform& transform);
/// `orientation` when at most 4, else 1.
int32_t ClampOrientation(int32_t orientation);
/// Reports a broken contract as the platform's assertion handler does: "Assertion failed: TEXT" on standard error.
void ShellAssertionFailure(const std::string& text);

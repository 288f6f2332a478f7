// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/KorvaViewControllers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Classes/DisplayManager.h"
#include "Classes/KorvaAppController.h"
#include "Classes/KorvaView.h"
#include "Classes/SplashScreen.h"
#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellNotificationCenter.h"

// Supplies the preferences and notifications of the root view controllers, and the part of the
// application controller that builds those controllers and moves the single root view between
// them. Slot 0 of the controller array holds the autorotating controller and slots 1 to 4 the
// fixed ones. A rotation begun by the system arrives through ViewWillTransitionToSize, while one
// asked for by the engine is picked up in PrepareRepaint and goes through CheckOrientationRequest
// to OrientInterface or a change of controller. Both ViewWillTransitionToSize and OrientInterface
// enclose the change between InterfaceWillChangeOrientationTo and
// InterfaceDidChangeOrientationFrom, which keep the view and m_CurOrientation in step. CreateUI
// has to run before the transitions, with the view and window already made.
const char kKorvaViewWillLayoutSubviews[] = "kKorvaViewWillLayoutSubviews";
const char kKorvaViewDidLayoutSubviews[] = "kKorvaViewDidLayoutSubviews";
const char kKorvaViewWillDisappear[] = "kKorvaViewWillDisappear";
const char kKorvaViewDidDisappear[] = "kKorvaViewDidDisappear";
const char kKorvaViewWillAppear[] = "kKorvaViewWillAppear";
const char kKorvaViewDidAppear[] = "kKorvaViewDidAppear";
const char kKorvaInterfaceWillChangeOrientation[] = "kKorvaInterfaceWillChangeOrientation";
const char kKorvaInterfaceDidChangeOrientation[] = "kKorvaInterfaceDidChangeOrientation";

namespace
{
// The status-bar preferences of the bundle, read on first use.
struct ViewControllerStatusBar
{
    // While this is false the other two fields are only defaults; ResetStatusBarPreferences makes
    // it false again, so the next query reads the bundle anew.
    bool read = false;
    bool hidden = true;
    int32_t style = 0;
};
ViewControllerStatusBar s_ViewControllerStatusBar;

const ViewControllerStatusBar& ViewControllerStatusBarPreferences()
{
    ViewControllerStatusBar& bar = s_ViewControllerStatusBar;
    if (!bar.read)
    {
        const std::map<std::string, std::string>& entries = GetMainBundleInfo().entries;
        auto hidden = entries.find("UIStatusBarHidden");
        // The comparison is exact, so "YES" hides the bar, while "yes", "NO" or an empty value
        // shows it.
        bar.hidden = hidden == entries.end() || hidden->second == "true" || hidden->second == "YES" || hidden->second == "1";
        auto style = entries.find("UIStatusBarStyle");
        bar.style = style != entries.end() && style->second == "UIStatusBarStyleLightContent" ? 1 : 0;
        bar.read = true;
    }
    return bar;
}

// Null until an application controller is set in the lifecycle flags, so callers check the result
// before using it.
KorvaAppController* ViewControllerAppController()
{
    return GetShellLifecycleFlags().appController;
}

// An engine callback that is not set counts as "no", which lets callers ask without a null check
// of their own.
bool ViewControllerEngineFlag(bool (*query)())
{
    return query != nullptr && query();
}
} // namespace

void ResetStatusBarPreferences()
{
    s_ViewControllerStatusBar = ViewControllerStatusBar();
}

bool KorvaViewControllerBase::PrefersStatusBarHidden() const
{
    return ViewControllerStatusBarPreferences().hidden;
}

int32_t KorvaViewControllerBase::PreferredStatusBarStyle() const
{
    return ViewControllerStatusBarPreferences().style;
}

uint32_t KorvaViewControllerBase::PreferredScreenEdgesDeferringSystemGestures() const
{
    const KorvaAppEngine& engine = GetShellEngine();
    // Only the low four bits are kept, one for each screen edge; without the callback the result
    // is 0 and no edge defers the system's gestures.
    return engine.getDeferSystemGesturesMode != nullptr ? engine.getDeferSystemGesturesMode() & 15u : 0u;
}

bool KorvaViewControllerBase::PrefersHomeIndicatorAutoHidden() const
{
    return ViewControllerEngineFlag(GetShellEngine().getHideHomeButton);
}

void KorvaViewControllerBase::ViewWillTransitionToSize(const ShellSize& size, ShellTransitionCoordinator* coordinator)
{
    // The old orientation is read now, before the window turns, because the block below needs it
    // after the turn. The new one is the old one turned by the coordinator's target transform, or
    // by a default transform when there is no coordinator.
    const int32_t oldOrientation = InterfaceOrientationOf(*this);
    const int32_t newOrientation = OrientationAfterTransform(
        oldOrientation, coordinator != nullptr ? coordinator->GetTargetTransform() : ShellAffineTransform());
    KorvaAppController* app = ViewControllerAppController();
    // A turn to an orientation this controller does not support is not announced to the
    // application controller. For example, a controller fixed to 1 has mask 2, so a turn to 3
    // tests bit 8 and the block is skipped; the base class still gets its call below.
    if (app != nullptr && coordinator != nullptr &&
        (SupportedInterfaceOrientations() & (1u << ClampOrientation(newOrientation))) != 0)
    {
        // Animations run during the turn only if the engine wants the system's autorotation. The
        // block switches them on again whatever was chosen here.
        ShellApplication::Get().SetAnimationsEnabled(ViewControllerEngineFlag(GetShellEngine().getUseOSAutorotation));
        app->InterfaceWillChangeOrientationTo(ClampOrientation(newOrientation));
        // The block holds plain pointers to this controller and the application controller, so
        // both must live until the coordinator has run it. Layout comes first, so that the view
        // has been laid out for its new size when DidRotate is called.
        coordinator->AnimateAlongside(
            [this, app, oldOrientation]
            {
                if (GetView() != nullptr)
                    GetView()->LayoutSubviews();
                app->InterfaceDidChangeOrientationFrom(ClampOrientation(oldOrientation));
                ShellApplication::Get().SetAnimationsEnabled(true);
            });
    }
    ShellViewController::ViewWillTransitionToSize(size, coordinator);
}

// Each generated override calls the base class first and posts second, so observers run after the
// base class has done its part.
#define KORVA_VIEW_CONTROLLER_NOTIFY(METHOD, NAME)                                                                               \
    void KorvaViewControllerBase::METHOD()                                                                                       \
    {                                                                                                                            \
        ShellViewController::METHOD();                                                                                           \
        PostViewControllerNotification(NAME);                                                                                    \
    }
KORVA_VIEW_CONTROLLER_NOTIFY(ViewWillLayoutSubviews, kKorvaViewWillLayoutSubviews)
KORVA_VIEW_CONTROLLER_NOTIFY(ViewDidLayoutSubviews, kKorvaViewDidLayoutSubviews)
KORVA_VIEW_CONTROLLER_NOTIFY(ViewWillAppear, kKorvaViewWillAppear)
KORVA_VIEW_CONTROLLER_NOTIFY(ViewDidAppear, kKorvaViewDidAppear)
KORVA_VIEW_CONTROLLER_NOTIFY(ViewWillDisappear, kKorvaViewWillDisappear)
KORVA_VIEW_CONTROLLER_NOTIFY(ViewDidDisappear, kKorvaViewDidDisappear)
#undef KORVA_VIEW_CONTROLLER_NOTIFY

uint32_t KorvaDefaultViewController::SupportedInterfaceOrientations() const
{
    // Reaching this query with autorotation off means the wrong kind of root controller was
    // chosen; CreateRootViewController picks this kind only when the flag is on.
    if (!ViewControllerEngineFlag(GetShellEngine().isAutorotating))
        ShellAssertionFailure("KorvaDefaultViewController should be used only if korva is set to autorotate");
    return EnabledAutorotationMask();
}

void KorvaFixedOrientationViewController::ViewWillAppear()
{
    // The application's orientation is updated before the base class posts the will-appear
    // notification, so its observers already find the new orientation.
    if (KorvaAppController* app = ViewControllerAppController())
        app->UpdateAppOrientation(m_Orientation);
    KorvaViewControllerBase::ViewWillAppear();
}

uint32_t EnabledAutorotationMask()
{
    const KorvaAppEngine& engine = GetShellEngine();
    uint32_t mask = 0;
    // Orientation n is bit n, so bit 0 is never set. With all four enabled the mask is 2 + 4 + 8 +
    // 16 = 30, and with only 3 and 4 enabled it is 24. An engine without the callback allows all
    // four.
    for (int32_t orientation = 1; orientation <= 4; ++orientation)
        if (engine.isAutorotationEnabledFor == nullptr || engine.isAutorotationEnabledFor(orientation))
            mask |= 1u << orientation;
    return mask;
}

void PostViewControllerNotification(const char* name)
{
    KorvaAppController* app = ViewControllerAppController();
    // The notification is posted even without an application controller; its object is then null.
    ShellNotificationCenter::Get().Post(name, app != nullptr ? app->GetRootController() : nullptr, {});
}

void AddViewControllerListener(KorvaViewControllerListener& listener)
{
    const std::pair<std::function<void()>*, const char*> methods[] = {
        {&listener.viewWillLayoutSubviews, kKorvaViewWillLayoutSubviews},
        {&listener.viewDidLayoutSubviews, kKorvaViewDidLayoutSubviews},
        {&listener.viewWillDisappear, kKorvaViewWillDisappear},
        {&listener.viewDidDisappear, kKorvaViewDidDisappear},
        {&listener.viewWillAppear, kKorvaViewWillAppear},
        {&listener.viewDidAppear, kKorvaViewDidAppear},
        {&listener.interfaceWillChangeOrientation, kKorvaInterfaceWillChangeOrientation},
        {&listener.interfaceDidChangeOrientation, kKorvaInterfaceDidChangeOrientation},
    };
    for (const auto& [method, name] : methods)
    {
        // Functions left empty get no observer, so `observations` can hold fewer ids than the
        // table has rows. A function set after this call is not observed either.
        if (!*method)
            continue;
        // The observer keeps the address of the listener's field, not a copy of the function. The
        // listener must therefore stay at the same address, with the function set, until
        // RemoveViewControllerListener has run. Adding the same listener twice makes each function
        // run twice per notification.
        std::function<void()>* call = method;
        listener.observations.push_back(ShellNotificationCenter::Get().AddObserver(
            name, [call](const std::string&, const void*, const ShellUserInfo&) { (*call)(); }));
    }
}

void RemoveViewControllerListener(KorvaViewControllerListener& listener)
{
    for (int id : listener.observations)
        ShellNotificationCenter::Get().RemoveObserver(id);
    // Clearing the ids makes a second removal do nothing and lets the listener be added again.
    listener.observations.clear();
}

int32_t OrientationOfViewController(const ShellViewController& controller)
{
    return controller.GetWindow() != nullptr ? controller.GetWindow()->GetInterfaceOrientation() : 1;
}

int32_t InterfaceOrientationOf(const ShellViewController& controller)
{
    return ClampOrientation(OrientationOfViewController(controller));
}

void RotateViewForOrientation(const ShellViewController& controller, ShellView& view, int32_t orientation)
{
    // `target` is the whole turn the view should end with, and `relative` is what remains of it
    // after undoing the view's present transform. Bounds are changed by `relative` alone, so a
    // second call for the same orientation leaves them as they are.
    const ShellAffineTransform target = TransformBetweenOrientations(InterfaceOrientationOf(controller), orientation);
    const ShellAffineTransform relative = ConcatTransforms(InvertTransform(view.GetTransform()), target);
    const double width = view.GetBounds().width;
    const double height = view.GetBounds().height;
    view.SetTransform(target);
    // The absolute values drop the signs a rotation brings in. A quarter turn with a = 0, b = 1, c
    // = -1, d = 0 makes 100 by 200 into |200 * -1| = 200 by |100 * 1| = 100.
    view.SetBounds({std::fabs(width * relative.a + height * relative.c), std::fabs(width * relative.b + height * relative.d)});
}

// ---- The application controller's view handling ----

std::unique_ptr<KorvaView> KorvaAppController::CreateKorvaView()
{
    return std::make_unique<KorvaView>(m_MainScreen->bounds, ScreenScaleFactor(*m_MainScreen));
}

std::unique_ptr<ShellViewController> KorvaAppController::CreateKorvaViewControllerDefault()
{
    return std::make_unique<KorvaDefaultViewController>();
}

std::unique_ptr<ShellViewController> KorvaAppController::CreateKorvaViewControllerForOrientation(int32_t orientation)
{
    switch (orientation)
    {
    case 1:
        return std::make_unique<KorvaPortraitOnlyViewController>();
    case 2:
        return std::make_unique<KorvaPortraitUpsideDownOnlyViewController>();
    case 3:
        return std::make_unique<KorvaLandscapeRightOnlyViewController>();
    case 4:
        return std::make_unique<KorvaLandscapeLeftOnlyViewController>();
    default:
        ShellAssertionFailure("bad UIInterfaceOrientation provided");
        return nullptr;
    }
}

ShellViewController* KorvaAppController::CreateRootViewControllerForOrientation(int32_t orientation)
{
    // Index 0 belongs to the autorotating controller, so a fixed one must not be asked for with
    // it. Values outside 0 to 4 return null before the array is indexed.
    if (orientation == 0)
        ShellAssertionFailure("Bad UIInterfaceOrientation provided");
    if (orientation < 0 || orientation > 4)
        return nullptr;
    std::unique_ptr<ShellViewController>& slot = m_ViewControllerForOrientation[orientation];
    // A fixed controller is built on its first request and used again afterwards. The array owns
    // it; callers get a plain pointer.
    if (slot == nullptr)
        slot = CreateKorvaViewControllerForOrientation(orientation);
    return slot.get();
}

ShellViewController* KorvaAppController::CreateRootViewController()
{
    if (ViewControllerEngineFlag(m_Engine.isAutorotating))
    {
        if (m_ViewControllerForOrientation[0] == nullptr)
            m_ViewControllerForOrientation[0] = CreateKorvaViewControllerDefault();
        return m_ViewControllerForOrientation[0].get();
    }
    // Without the callback portrait (1) is used. Clamping keeps the index within the fixed slots,
    // away from slot 0.
    const int32_t requested = m_Engine.getRequestedOrientation != nullptr ? m_Engine.getRequestedOrientation() : 1;
    return CreateRootViewControllerForOrientation(ClampOrientation(requested));
}

ShellViewController* KorvaAppController::CreateSecondaryAutorotatingViewController()
{
    if (m_SecondaryAutorotatingViewController == nullptr)
        m_SecondaryAutorotatingViewController = CreateKorvaViewControllerDefault();
    // The spare becomes slot 0 and the former slot 0 becomes the spare. The former one stays
    // alive, which matters because it is still the window's root until TransitionToViewController
    // replaces it. The next call swaps the two back.
    std::swap(m_SecondaryAutorotatingViewController, m_ViewControllerForOrientation[0]);
    return m_ViewControllerForOrientation[0].get();
}

ShellViewController* KorvaAppController::TopMostController() const
{
    ShellViewController* top = m_Window != nullptr ? m_Window->GetRootViewController() : nullptr;
    // Follows the chain of presented controllers to its end; without a window or a root the result
    // is null.
    while (top != nullptr && top->GetPresentedViewController() != nullptr)
        top = top->GetPresentedViewController();
    return top;
}

void KorvaAppController::WillStartWithViewController(ShellViewController* controller)
{
    // Expects the view, the main screen and `controller` to exist. m_RootView is set here and is
    // what TransitionToViewController later hands from controller to controller.
    m_KorvaView->SetContentScaleFactor(ScreenScaleFactor(*m_MainScreen));
    m_RootView = m_KorvaView.get();
    controller->SetView(m_RootView);
}

void KorvaAppController::CreateUI()
{
    if (m_KorvaView == nullptr)
        ShellAssertionFailure("_korvaView should be inited at this point");
    if (m_Window == nullptr)
        ShellAssertionFailure("_window should be inited at this point");
    // The root controller must be chosen and given the view before the window is shown; the two
    // checks that follow catch a failure of either.
    m_RootController = CreateRootViewController();
    if (m_RootController != nullptr)
        WillStartWithViewController(m_RootController);
    if (m_RootView == nullptr)
        ShellAssertionFailure("_rootView  should be inited at this point");
    if (m_RootController == nullptr)
        ShellAssertionFailure("_rootController should be inited at this point");
    m_Window->MakeKeyAndVisible();
    ShellApplication::Get().SetAnimationsEnabled(false);
    ShowLaunchScreen(*m_Window);
    // The orientation is taken from the controller the window holds at this point, which is not
    // assumed to be m_RootController. With none, m_CurOrientation stays as it was.
    if (m_Window->GetRootViewController() != nullptr)
        UpdateAppOrientation(ClampOrientation(InterfaceOrientationOf(*m_Window->GetRootViewController())));
    const std::map<std::string, std::string>& entries = GetMainBundleInfo().entries;
    auto style = entries.find("Korva_LoadingActivityIndicatorStyle");
    // A missing key passes -1, while text that is not a number passes 0, because atoi reports no
    // error.
    ShowActivityIndicator(GetSplashScreen(), style != entries.end() ? std::atoi(style->second.c_str()) : -1);
    auto statusBar = entries.find("UIViewControllerBasedStatusBarAppearance");
    if (statusBar != entries.end() && (statusBar->second == "false" || statusBar->second == "NO" || statusBar->second == "0"))
        PrintLine("\nSetting UIViewControllerBasedStatusBarAppearance to NO is no longer supported.\nApple actively discourages "
                  "that, and all application-wide methods of changing status bar appearance are deprecated");
}

void KorvaAppController::TransitionToViewController(ShellViewController* controller)
{
    // `controller` must not be null. This hook runs while the old controller is still the root and
    // still has the view.
    WillTransitionToViewController(controller, m_RootController);
    // The window is 1 by 1 while the controllers change places, so code called during the swap
    // must not rely on its size.
    m_Window->SetBounds({1.0, 1.0});
    // The view is taken from the old controller before the new one gets it, so that two
    // controllers never hold it at once.
    if (m_RootController != nullptr)
        m_RootController->SetView(nullptr);
    m_Window->SetRootViewController(nullptr);
    controller->SetView(m_RootView);
    m_Window->SetRootViewController(controller);
    m_RootController = controller;
    // The screen's bounds are taken as portrait, and orientations 3 and 4 swap them: 390 by 844
    // becomes 844 by 390. The window's interface orientation must therefore be right before this
    // method is called.
    ShellSize bounds = m_MainScreen->bounds;
    if (m_Window->GetInterfaceOrientation() > 2)
        std::swap(bounds.width, bounds.height);
    m_Window->SetBounds(bounds);
    m_RootView->SetBounds(bounds);
    m_Window->MakeKeyAndVisible();
}

void KorvaAppController::UpdateAppOrientation(int32_t orientation)
{
    m_CurOrientation = orientation;
    if (m_KorvaView == nullptr)
        return;
    // Runs both halves of a rotation at once, with 0, which is no interface orientation, as the
    // one turned from. The orientation is stored above even when there is no view yet.
    m_KorvaView->WillRotateToOrientation(orientation, 0);
    m_KorvaView->DidRotate();
}

void KorvaAppController::InterfaceWillChangeOrientationTo(int32_t orientation)
{
    // The old value is saved before it is overwritten, since the view is told both. A call must be
    // followed by InterfaceDidChangeOrientationFrom, which ends the rotation with DidRotate.
    const int32_t old = m_CurOrientation;
    m_CurOrientation = orientation;
    if (m_KorvaView != nullptr)
        m_KorvaView->WillRotateToOrientation(orientation, old);
}

void KorvaAppController::InterfaceDidChangeOrientationFrom(int32_t orientation)
{
    (void)orientation;
    if (m_KorvaView != nullptr)
        m_KorvaView->DidRotate();
}

void KorvaAppController::ExecuteForEveryViewController(const std::function<void(ShellViewController&)>& block)
{
    for (const std::unique_ptr<ShellViewController>& controller : m_ViewControllerForOrientation)
        if (controller != nullptr)
            block(*controller);
    // The spare autorotating controller is outside the array but can become the root at the next
    // swap, so it has to hear of changes too.
    if (m_SecondaryAutorotatingViewController != nullptr)
        block(*m_SecondaryAutorotatingViewController);
}

void KorvaAppController::NotifyHideHomeButtonChange()
{
    ExecuteForEveryViewController([](ShellViewController& controller) { controller.SetNeedsUpdateOfHomeIndicatorAutoHidden(); });
}

void KorvaAppController::NotifyDeferSystemGesturesChange()
{
    ExecuteForEveryViewController([](ShellViewController& controller)
                                  { controller.SetNeedsUpdateOfScreenEdgesDeferringSystemGestures(); });
}

void KorvaAppController::ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded()
{
    if (!ViewControllerEngineFlag(m_Engine.isAutorotating) || m_RootController == nullptr || m_Window == nullptr)
        return;
    const int32_t current = OrientationOfViewController(*m_RootController);
    // If the orientation shown is still enabled, the window only follows the device. Otherwise the
    // root is exchanged for the spare autorotating controller. With 3 and 4 enabled (mask 24) and
    // 1 shown, 24 & 2 is 0, so the exchange takes place.
    if ((EnabledAutorotationMask() & (1u << current)) != 0)
        m_Window->RotateToDeviceOrientation(ShellApplication::Get().GetDeviceOrientation());
    else
        TransitionToViewController(CreateSecondaryAutorotatingViewController());
}

void KorvaAppController::CheckOrientationRequest()
{
    // Without a window the method returns before clearing the request, so it stays pending for a
    // later repaint.
    if (m_Window == nullptr || !ViewControllerEngineFlag(m_Engine.isOrientationRequestPending))
        return;
    if (ViewControllerEngineFlag(m_Engine.isAutorotating))
    {
        // If the autorotating controller is already the root, only its enabled orientations need
        // refreshing. Otherwise a fixed controller is being left, so the root is replaced first
        // and the window then turned to the device's orientation.
        if (m_RootController == m_ViewControllerForOrientation[0].get())
            ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
        else
        {
            TransitionToViewController(CreateRootViewController());
            m_Window->RotateToDeviceOrientation(ShellApplication::Get().GetDeviceOrientation());
        }
    }
    else
    {
        const int32_t requested = m_Engine.getRequestedOrientation != nullptr ? m_Engine.getRequestedOrientation() : 1;
        OrientInterface(ClampOrientation(requested));
    }
    // Cleared last and for both branches; a request left pending would be carried out again at the
    // next repaint.
    if (m_Engine.clearOrientationRequest != nullptr)
        m_Engine.clearOrientationRequest();
}

void KorvaAppController::OrientInterface(int32_t orientation)
{
    // An equal orientation is enough to stop only when the root is not the autorotating
    // controller. If that one is shown in 3 and 3 is requested, the work goes on, because a fixed
    // controller must take over to hold the orientation.
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get())
        return;
    // The engine finishes its rendering before the view changes orientation and controller; this
    // is left out until the application is ready.
    if (GetShellLifecycleFlags().appReady && m_Engine.finishGfxRendering != nullptr)
        m_Engine.finishGfxRendering();
    const int32_t old = m_CurOrientation;
    InterfaceWillChangeOrientationTo(orientation);
    // The interface is shown in the new orientation: the window turns with it.
    m_Window->SetInterfaceOrientation(orientation);
    // Comes after the window has its new orientation, because the transition reads it to decide
    // whether to swap width and height.
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
    ShellApplication::Get().SetStatusBarOrientation(orientation);
}

void KorvaAppController::PrepareRepaint()
{
    // The orientation request goes first, so that a surface change it causes can be handled by the
    // rebuild in the same repaint.
    CheckOrientationRequest();
    if (m_KorvaView != nullptr)
        m_KorvaView->RecreateRenderingSurfaceIfNeeded();
}

void KorvaAppController::DeviceOrientationChanged(int32_t orientation)
{
    // Stored even without a window, because CheckOrientationRequest and the refresh of enabled
    // orientations read it later.
    ShellApplication::Get().SetDeviceOrientation(orientation);
    if (m_Window != nullptr)
        m_Window->RotateToDeviceOrientation(orientation);
}

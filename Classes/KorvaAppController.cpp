// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/KorvaAppController.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "Classes/DisplayManager.h"
#include "Classes/KorvaView.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/SplashScreen.h"
#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/LocationService.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/TapScript.h"

// Runs the iOS application's life cycle: platform events enter through DeliverPlatformEvent, which
// passes them to the controller, the location service or the open keyboard. The controller turns
// them into calls on the KorvaAppEngine callbacks and posts notifications for other listeners.
// Launch has two stages: DidFinishLaunching builds the window and view, and the first activation
// queues StartKorva, which starts graphics, loads the first scene and shows the game. The stages,
// the pause logic and the snapshot all coordinate through one shared ShellLifecycleFlags object.
// Resigning and becoming active form a pair, because the first records what the second needs to
// decide whether to unpause.
const char kKorvaDidReceiveLocalNotification[] = "kKorvaDidReceiveLocalNotification";
const char kKorvaOnOpenURL[] = "kKorvaOnOpenURL";

namespace
{
// One set of flags for the whole process, not one per controller. It holds plain pointers to the
// current controller and main view, which the controller's destructor has to clear.
ShellLifecycleFlags s_AppControllerFlags;

// The orientation bits of all four interface orientations (1 << 1 … 1 << 4).
constexpr uint32_t kAppControllerAllOrientations = 30;
} // namespace

ShellLifecycleFlags& GetShellLifecycleFlags()
{
    return s_AppControllerFlags;
}

// Without a registered controller, callers get a default-constructed engine instead of a null
// reference. Callbacks in it may be unset, so code that can run that early or that late has to
// test them before calling.
const KorvaAppEngine& GetShellEngine()
{
    static const KorvaAppEngine s_AppControllerNoEngine;
    return s_AppControllerFlags.appController != nullptr ? s_AppControllerFlags.appController->GetEngine()
                                                         : s_AppControllerNoEngine;
}

// The newest controller becomes the registered one, replacing any earlier pointer. From here on
// GetShellEngine answers with this controller's engine.
KorvaAppController::KorvaAppController(const KorvaAppEngine& engine, LineWriter writer)
    : m_Engine(engine), m_Writer(std::move(writer))
{
    s_AppControllerFlags.appController = this;
}

// Takes down what the controller has put on screen, then withdraws the pointers that others reach
// through the flags.
KorvaAppController::~KorvaAppController()
{
    HideActivityIndicator();
    HideLaunchScreen();
    // Cleared only if it still points at this controller's view, so a view registered by another
    // controller stays in place. The controller pointer below is guarded the same way.
    if (s_AppControllerFlags.mainView == m_KorvaView.get())
        s_AppControllerFlags.mainView = nullptr;
    if (m_Window != nullptr)
        m_Window->SetRootViewController(nullptr);
    if (s_AppControllerFlags.appController == this)
        s_AppControllerFlags.appController = nullptr;
}

// Only reports the outdated overrides and never calls them. A subclass that still has one gets a
// line in the log, and the launch goes on.
void KorvaAppController::CheckDeprecatedOverrides() const
{
    static const struct
    {
        const char* selector;
        const char* message;
    } kDeprecatedOverrides[] = {
        {"createKorvaViewImpl", "createKorvaViewImpl is deprecated and will not be called. Override createKorvaView"},
        {"createViewHierarchyImpl",
         "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController"},
        {"createViewHierarchy", "createViewHierarchy is deprecated and will not be implemented. Use createUI"},
    };
    for (const auto& deprecated : kDeprecatedOverrides)
        if (RespondsToSelector(deprecated.selector))
            PrintLine(std::string("Assertion failed: ") + deprecated.message);
}

namespace
{
// The map is built on first use, so a class can be registered from a static initialiser in another
// source file without depending on initialisation order.
std::map<std::string, AppControllerFactory>& AppControllerClasses()
{
    static std::map<std::string, AppControllerFactory> s_Classes = {
        {kAppControllerClassName, [](const KorvaAppEngine& engine) { return std::make_unique<KorvaAppController>(engine); }}};
    return s_Classes;
}
} // namespace

// A null factory removes the name altogether, the built-in class included.
// MakeAppControllerOfClass then returns null for that name until a factory is registered again.
void RegisterAppControllerClass(const std::string& name, AppControllerFactory factory)
{
    if (factory == nullptr)
        AppControllerClasses().erase(name);
    else
        AppControllerClasses()[name] = factory;
}

// Returns null for an unknown name, and also when the factory itself returns null; only the first
// case is logged here.
std::unique_ptr<KorvaAppController> MakeAppControllerOfClass(const std::string& name, const KorvaAppEngine& engine)
{
    const auto found = AppControllerClasses().find(name);
    if (found == AppControllerClasses().end())
    {
        std::fprintf(stderr, "Unable to instantiate the application delegate of class %s\n", name.c_str());
        return nullptr;
    }
    std::unique_ptr<KorvaAppController> controller = found->second(engine);
    // Runs on the finished object, not in the base constructor, where the subclass part does not
    // exist yet and its overrides could not be reached.
    if (controller != nullptr)
        controller->CheckDeprecatedOverrides();
    return controller;
}

void KorvaAppController::PrintLine(const std::string& line) const
{
    if (m_Writer)
    {
        m_Writer(line);
        return;
    }
    std::printf("%s\n", line.c_str());
    // Redirected output is normally buffered in blocks; flushing makes each line appear at once
    // and keeps it if the process ends abruptly.
    std::fflush(stdout);
}

// The order matters: the rendering API is selected before the view class is initialised for it,
// and the window exists before the view and user interface are built. With no main screen that
// whole part is skipped, but the pre-start hook, the keyboard and the notification still follow.
bool KorvaAppController::DidFinishLaunching(const std::string* localNotification)
{
    PrintLine("-> applicationDidFinishLaunching()");
    if (localNotification != nullptr)
        m_Engine.receiveLocalNotification(*localNotification);
    m_Engine.startupNoGraphics();
    m_Engine.selectRenderingAPI();
    if (m_MainScreen != nullptr)
    {
        KorvaRenderingView::InitializeForAPI(s_AppControllerFlags.renderingAPI);
        // An existing display manager is kept, so displays set up before the launch are not
        // replaced.
        if (DisplayManager::Instance() == nullptr)
            DisplayManager::Initialize({m_MainScreen});
        m_Window = std::make_unique<ShellWindow>(m_MainScreen);
        m_Window->SetBounds(m_MainScreen->bounds);
        m_KorvaView = CreateKorvaView();
        // A borrowed pointer: m_KorvaView keeps ownership, and the destructor resets this one.
        s_AppControllerFlags.mainView = m_KorvaView.get();
        ShellApplication::Get().SetContentOrientation(m_KorvaView->GetContentOrientation());
        if (DisplayConnection* main = DisplayManager::Instance()->GetMainDisplay())
            main->CreateWithWindowAndView(m_Window.get(), m_KorvaView.get());
        CreateUI();
    }
    PreStartKorva();
    KeyboardDelegate::Initialize();
    // Posted last, so observers find the keyboard delegate ready and, when there is a screen, the
    // window and view too.
    PostNotification(kShellApplicationDidFinishLaunching, {});
    return true;
}

// Handles three situations. A running game is resumed, a game not yet started has its start queued
// once, and an activation between queueing and readiness only updates the flag and notifies.
void KorvaAppController::DidBecomeActive()
{
    PrintLine("-> applicationDidBecomeActive()");
    RemoveSnapshotView();
    ShellLifecycleFlags& flags = s_AppControllerFlags;
    if (flags.appReady)
    {
        // Unpaused only when the shell paused it: a pause the game asked for outlives the inactive time.
        if (m_Engine.isPaused() && !flags.wasPausedWhenResigned)
        {
            m_Engine.didBecomeActive();
            m_Engine.pause(0);
        }
        // Covers the case the branch above leaves alone: the game already counted as paused when
        // the app resigned, so it stays paused, but a full-screen movie still has to be resumed.
        if (flags.wasPausedWhenResigned && m_Engine.isFullScreenMoviePlaying != nullptr && m_Engine.isFullScreenMoviePlaying())
            m_Engine.resumeFullScreenMovie();
        m_Engine.focusChanged(true);
    }
    else if (!flags.startScheduled)
    {
        // After this event returns: the launch finishes its delegate work before graphics start.
        flags.startScheduled = true;
        // The flag set above stops a second activation from queueing another start. The closure
        // holds a plain this, so the controller must outlive the queued call.
        ShellMainQueue::Get().Post([this] { StartKorva(); });
    }
    // A snapshot closure still waiting in the queue reads this flag and then does nothing.
    flags.didResignActive = false;
    PostNotification(kShellApplicationDidBecomeActive, {});
}

void KorvaAppController::StartKorva()
{
    ShellLifecycleFlags& flags = s_AppControllerFlags;
    if (flags.appReady)
    {
        PrintLine("Assertion failed: [KorvaAppController startKorva:] called after Korva has been initialized");
        return;
    }
    ShouldAttachRenderDelegate();
    m_Engine.startupGraphics();
    m_Engine.updateDisplayList();
    // After a failure appReady stays false while startScheduled stays true, so a later activation
    // does not try the start again.
    if (!m_Engine.loadFirstScene())
        return; // the engine reported it and ended the application loop
    ShowGameUI();
    if (m_Engine.createDisplayLink != nullptr)
        m_Engine.createDisplayLink();
    m_Engine.focusChanged(true);
}

// Replaces the launch screen with the game's view and runs up to two frames: a warm-up without
// presenting, then a visible one. Without a window it only marks the app ready.
void KorvaAppController::ShowGameUI()
{
    ShellLifecycleFlags& flags = s_AppControllerFlags;
    if (m_Window == nullptr)
    {
        flags.appReady = true;
        return;
    }
    HideActivityIndicator();
    HideLaunchScreen();
    CheckOrientationRequest();
    m_KorvaView->RecreateRenderingSurface();
    m_Window->AddSubview(m_RootView);
    m_RootController->SetView(m_RootView);
    m_Window->SetRootViewController(m_RootController);
    m_Window->BringSubviewToFront(m_RootView);
    UpdateAppOrientation(ClampOrientation(InterfaceOrientationOf(*m_RootController)));
    // Set before the first frame, so code running inside that frame already sees a ready app.
    flags.appReady = true;
    // The warm-up frame lays the content out; it is not presented.
    flags.skipPresent = true;
    if (!m_Engine.isPaused() && m_Engine.runShellFrame != nullptr)
        m_Engine.runShellFrame();
    flags.skipPresent = false;
    if (m_Engine.runShellFrame != nullptr)
    {
        PrepareRepaint();
        // Asked again because the warm-up frame may have changed the pause state.
        if (!m_Engine.isPaused())
            m_Engine.runShellFrame();
    }
    ShellApplication::Get().SetAnimationsEnabled(true);
}

// Works without a display manager or main display: the render delegate is then told of a null
// surface, and the screenshot setting is skipped.
void KorvaAppController::CallbackGfxInited()
{
    ShellLifecycleFlags& flags = s_AppControllerFlags;
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* main = manager != nullptr ? manager->GetMainDisplay() : nullptr;
    if (main != nullptr)
        main->InitRendering();
    flags.gfxInited = true;
    if (flags.renderDelegate != nullptr)
        flags.renderDelegate->MainDisplayInited(main != nullptr ? main->GetSurface() : nullptr);
    if (m_KorvaView != nullptr)
        m_KorvaView->RecreateRenderingSurface();
    if (main != nullptr && main->GetSurface() != nullptr)
        main->GetSurface()->allowScreenshot = 1;
}

void KorvaAppController::WillResignActive()
{
    PrintLine("-> applicationWillResignActive()");
    ShellLifecycleFlags& flags = s_AppControllerFlags;
    if (flags.appReady)
    {
        m_Engine.focusChanged(false);
        // Must be read before the shell's own pause below. Read afterwards it would always be
        // true, and DidBecomeActive would take the shell's pause for the game's and never lift it.
        flags.wasPausedWhenResigned = m_Engine.isPaused();
        // Behaviours 0 and 1 pause; 2 and above, and negative values read as unsigned, keep running scripts.
        if (!flags.wasPausedWhenResigned && static_cast<uint32_t>(m_Engine.appInBackgroundBehavior()) < 2)
        {
            m_Engine.willResignActive();
            m_Engine.repaint(); // delivers the queued pause message
            m_Engine.pause(1);
            ShellMainQueue::Get().Post(
                [this]
                {
                    // Activation may have come first: then no snapshot covers the game.
                    if (s_AppControllerFlags.didResignActive)
                        m_HasSnapshotView = CreateSnapshotView();
                });
        }
    }
    // Set even before the game is ready. The closure queued above runs after this event, so it
    // sees true unless an activation came in between.
    flags.didResignActive = true;
    PostNotification(kShellApplicationWillResignActive, {});
}

// Queued instead of done at once, so that it takes its turn behind a snapshot request posted
// earlier.
void KorvaAppController::RemoveSnapshotView()
{
    ShellMainQueue::Get().Post([this] { m_HasSnapshotView = false; });
}

void KorvaAppController::DidEnterBackground()
{
    PrintLine("-> applicationDidEnterBackground()");
    PostNotification(kShellApplicationDidEnterBackground, {});
}

void KorvaAppController::WillEnterForeground()
{
    PrintLine("-> applicationWillEnterForeground()");
    PostNotification(kShellApplicationWillEnterForeground, {});
}

void KorvaAppController::DidReceiveMemoryWarning()
{
    PrintLine("WARNING -> applicationDidReceiveMemoryWarning()");
    m_Engine.lowMemory();
}

// Observers hear of the termination only after the engine has shut down, so they cannot count on a
// running engine.
void KorvaAppController::WillTerminate()
{
    PrintLine("-> applicationWillTerminate()");
    m_Engine.shutdown();
    if (m_Engine.stopMotionSensors != nullptr)
        m_Engine.stopMotionSensors();
    PostNotification(kShellApplicationWillTerminate, {});
}

// A null argument leaves its key out of the user info, so observers must test for each key. The
// result is true whatever the observers do.
bool KorvaAppController::OpenURL(const std::string* url, const std::string* sourceApplication, const std::string* annotation)
{
    ShellUserInfo userInfo;
    if (url != nullptr)
        userInfo["url"] = *url;
    if (sourceApplication != nullptr)
        userInfo["sourceApplication"] = *sourceApplication;
    if (annotation != nullptr)
        userInfo["annotation"] = *annotation;
    PostNotification(kKorvaOnOpenURL, userInfo);
    return true;
}

// Reaches both the observers and the engine. A notification passed in at launch goes to the engine
// alone, without this post.
void KorvaAppController::DidReceiveLocalNotification(const std::string& text)
{
    PostNotification(kKorvaDidReceiveLocalNotification, {{"alertBody", text}});
    m_Engine.receiveLocalNotification(text);
}

uint32_t KorvaAppController::SupportedInterfaceOrientationsForWindow(bool hasRootController,
                                                                     uint32_t rootControllerOrientations) const
{
    if (!hasRootController)
        return kAppControllerAllOrientations;
    // The status bar's orientation is always allowed as well: a root controller mask of 2 with a
    // status bar mask of 8 gives 10.
    return rootControllerOrientations | static_cast<uint32_t>(s_AppControllerFlags.statusBarOrientationMask);
}

void KorvaAppController::WillChangeStatusBarOrientation(int64_t orientation)
{
    // Orientation 3 gives 1 << 3 = 8. The unsigned remainder keeps the shift between 0 and 31 for
    // any input: 33 gives 2, and -1 gives bit 31, so the mask still fits the 32-bit cast made when
    // it is read.
    s_AppControllerFlags.statusBarOrientationMask = int64_t(1) << (static_cast<uint64_t>(orientation) % 32);
}

bool KorvaAppController::IsPaused() const
{
    return m_Engine.isPaused();
}

void KorvaAppController::SetPaused(bool paused)
{
    m_Engine.pause(paused ? 1 : 0);
}

void KorvaAppController::PostNotification(const std::string& name, const ShellUserInfo& userInfo)
{
    ShellNotificationCenter::Get().Post(name, this, userInfo);
}

void QuitApplication()
{
    ShellLifecycleFlags& flags = GetShellLifecycleFlags();
    flags.didResignActive = true;
    // A quit handler takes over completely; the display link is then left for it to deal with.
    if (flags.appController != nullptr && flags.appController->GetQuitHandler())
    {
        flags.appController->GetQuitHandler()();
        return;
    }
    StopDisplayLink();
}

void StopDisplayLink()
{
    ShellApplication::Get().DestroyDisplayLink();
}

// Returns true even when no keyboard is open: the event counts as handled and is only logged.
bool DeliverKeyboardEvent(const PlatformEvent& event)
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard == nullptr || !keyboard->IsActive())
    {
        std::fprintf(stderr, "korva-player: '%s' without an open keyboard is ignored\n", GetPlatformEventName(event.kind));
        return true;
    }
    const std::u16string text = KeyboardUtf16(event.text);
    switch (event.kind)
    {
    case kPlatformKeyboardType:
        // One character at a time, each through the keyboard's filter; a pair is one character.
        for (size_t i = 0; i < text.size();)
        {
            // A high surrogate takes the following unit with it. For the units 0061 D83D DE00 the
            // loop inserts one unit, then two; a high surrogate at the very end goes in alone.
            const size_t count = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
            keyboard->UserInsert(text.substr(i, count));
            i += count;
        }
        break;
    case kPlatformKeyboardPaste:
        keyboard->UserInsert(text);
        break;
    case kPlatformKeyboardReplace:
        keyboard->UserReplace(static_cast<size_t>(event.numbers[0]), static_cast<size_t>(event.numbers[1]), text);
        break;
    case kPlatformKeyboardSelect:
        keyboard->AssignSelection(static_cast<int32_t>(event.numbers[0]), static_cast<int32_t>(event.numbers[1]));
        break;
    case kPlatformKeyboardDone:
        keyboard->TextInputDone();
        break;
    // Cancel arrives here, being the one kind DeliverPlatformEvent forwards without a case above.
    // A new keyboard kind needs its own case, or it would close the input as cancelled.
    default:
        keyboard->TextInputCancel();
        break;
    }
    return true;
}

// The result tells whether the event was handled; unknown kinds give false.
bool DeliverPlatformEvent(KorvaAppController& controller, const PlatformEvent& event)
{
    switch (event.kind)
    {
    case kPlatformResignActive:
        controller.WillResignActive();
        return true;
    case kPlatformBecomeActive:
        controller.DidBecomeActive();
        return true;
    case kPlatformEnterBackground:
        controller.DidEnterBackground();
        return true;
    case kPlatformEnterForeground:
        controller.WillEnterForeground();
        return true;
    case kPlatformMemoryWarning:
        controller.DidReceiveMemoryWarning();
        return true;
    case kPlatformTerminate:
        controller.WillTerminate();
        // The platform ends the application loop after termination.
        StopDisplayLink();
        return true;
    case kPlatformOpenURL:
        // These events carry no annotation, so observers never see that key on this path. The
        // source is passed only when the event has one.
        controller.OpenURL(&event.text, event.hasSource ? &event.source : nullptr, nullptr);
        return true;
    case kPlatformLocalNotification:
        controller.DidReceiveLocalNotification(event.text);
        return true;
    case kPlatformStatusBarOrientation:
        controller.WillChangeStatusBarOrientation(event.numbers[0]);
        return true;
    case kPlatformDeviceOrientation:
        controller.DeviceOrientationChanged(static_cast<int32_t>(event.numbers[0]));
        // The orientation is forwarded in either case, but counts as handled only when there is a
        // window.
        return controller.GetWindow() != nullptr;
    case kPlatformLocation:
        LocationServiceDelegate::DidUpdateLocation(static_cast<double>(std::time(nullptr)), static_cast<float>(event.values[0]),
                                                   static_cast<float>(event.values[1]), static_cast<float>(event.values[2]),
                                                   static_cast<float>(event.values[3]), static_cast<float>(event.values[4]));
        return true;
    case kPlatformHeading:
    {
        // The event supplies no raw vector, so zeros are passed with the two heading values. The
        // time stamp is the moment of delivery, in whole seconds.
        const float raw[3] = {0.0f, 0.0f, 0.0f};
        const int32_t orientation = ShellApplication::Get().GetContentOrientation();
        LocationServiceDelegate::DidUpdateHeading(static_cast<double>(std::time(nullptr)), static_cast<float>(event.values[0]),
                                                  static_cast<float>(event.values[1]), raw, orientation);
        return true;
    }
    case kPlatformLocationFailed:
        LocationServiceDelegate::DidFail();
        return true;
    case kPlatformKeyboardType:
    case kPlatformKeyboardPaste:
    case kPlatformKeyboardReplace:
    case kPlatformKeyboardSelect:
    case kPlatformKeyboardDone:
    case kPlatformKeyboardCancel:
        return DeliverKeyboardEvent(event);
    default:
        return false;
    }
}

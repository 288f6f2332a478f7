// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The application delegate of the shell: turns every lifecycle event of the application loop into engine calls
// in a fixed order (engine start without graphics at launch, graphics start at the first activation, focus and
// pause on activation changes, low memory, shutdown at termination) and keeps the shell-wide lifecycle flags the
// frame driver, the views and the display surfaces consult.
//
// The engine is reached through KorvaAppEngine, a table of functions the player fills with the real entry points
// and tests with fakes. Everything here runs on the main thread; work "scheduled on the main queue" goes to
// ShellMainQueue and runs when the application loop drains it between ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/iOS/ShellNotificationCenter.h"

class KorvaAppController;
class KorvaView;
class RenderPluginDelegate;
struct ShellScreen;
class ShellView;
class ShellViewController;
class ShellWindow;

/// Process-wide flags of the lifecycle; all start false or zero.
struct ShellLifecycleFlags
{
    KorvaAppController* appController = nullptr; // set when the controller is made, never cleared while it lives
    bool gfxInited = false;                      // the graphics device exists; surface recreation does nothing before
    bool appReady = false;                       // the game UI is up and frames may run
    bool wasPausedWhenResigned = false;          // the player was already paused when the application resigned
    bool skipPresent = false;                    // frames rendered meanwhile are not presented
    bool didResignActive = false;                // inactive or quitting: the display link runs no frame
    bool startScheduled = false;                 // the graphics start was scheduled
    int64_t statusBarOrientationMask = 0;        // 1 shifted left by the announced status-bar orientation
    int32_t renderingAPI = 0;                    // 0 none, 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal; fixed at launch
    bool renderingAPISelected = false;
    KorvaView* mainView = nullptr;                  // the game's view, made at launch; not owned
    RenderPluginDelegate* renderDelegate = nullptr; // attached by ShouldAttachRenderDelegate; not owned
};

/// The flags; main thread.
ShellLifecycleFlags& GetShellLifecycleFlags();

struct KorvaAppEngine;
/// The engine table of the application controller; an empty table while there is none.
const KorvaAppEngine& GetShellEngine();

/// The engine entry points the controller calls. Every entry must be set before the controller runs an event
/// that calls it.
struct KorvaAppEngine
{
    void (*startupNoGraphics)() = nullptr;  // engine, scripting runtime and global managers
    void (*selectRenderingAPI)() = nullptr; // fixes the rendering API of every view made afterwards
    void (*startupGraphics)() = nullptr;    // graphics device and the main display's surfaces
    void (*updateDisplayList)() = nullptr;  // the engine receives the display list
    bool (*loadFirstScene)() = nullptr;     // false: the start stops, the application is not ready
    void (*createDisplayLink)() = nullptr;  // frames run at every display refresh from now on; null: nothing to do
    void (*repaint)() = nullptr;            // one player frame with rendering, now
    bool (*isPaused)() = nullptr;
    void (*pause)(int paused) = nullptr;
    void (*willResignActive)() = nullptr; // queues the scripts' pause message
    void (*didBecomeActive)() = nullptr;  // queues the scripts' resume message
    void (*focusChanged)(bool focused) = nullptr;
    void (*lowMemory)() = nullptr;
    void (*shutdown)() = nullptr;
    int32_t (*appInBackgroundBehavior)() = nullptr; // the player setting; 0 and 1 pause in the background
    void (*receiveLocalNotification)(const std::string& text) = nullptr;
    bool (*isFullScreenMoviePlaying)() = nullptr; // null: no movie player
    void (*resumeFullScreenMovie)() = nullptr;
    void (*stopMotionSensors)() = nullptr; // null: no sensors to stop

    // Views, displays and frames. Null entries answer as an engine with default settings would.
    /// Stores the surface size in pixels, turns `orientation` to agree with the aspect and returns it; null: kept.
    int32_t (*updateScreenSizeAndOrientation)(uint32_t width, uint32_t height, int32_t orientation) = nullptr;
    void (*setSafeAreaRect)(float x, float y, float width, float height) = nullptr;
    /// The rendering size scripts asked for when above 0, else the system size; null: -1 and -1 (system size).
    void (*getRequestedRenderingSize)(int32_t* width, int32_t* height) = nullptr;
    int32_t (*getQualityAntiAliasing)(int32_t defaultSamples) = nullptr; // null: the default
    bool (*isLinearColorSpace)() = nullptr;
    bool (*isWideColorGamutActive)() = nullptr;
    bool (*getMetalFramebufferOnly)() = nullptr;
    bool (*getDisableDepthAndStencilBuffers)() = nullptr;
    /// The content scale that renders a screen of `nativeScale` at the target pixel density; -1 or null: the native
    /// scale.
    float (*getTargetDPIScale)(float nativeScale) = nullptr;
    /// The main display's render surfaces became the engine's back buffer; `width` and `height` are their size.
    void (*setMainDisplayBackbuffer)(uint32_t width, uint32_t height) = nullptr;
    /// One player frame with rendering (no orientation, surface or shell-request steps).
    void (*runShellFrame)() = nullptr;
    bool (*isOrientationRequestPending)() = nullptr;
    int32_t (*getRequestedOrientation)() = nullptr; // null: 1
    void (*clearOrientationRequest)() = nullptr;
    bool (*isAutorotating)() = nullptr;
    bool (*isAutorotationEnabledFor)(int32_t orientation) = nullptr; // null: every orientation
    bool (*getUseOSAutorotation)() = nullptr;
    uint32_t (*getDeferSystemGesturesMode)() = nullptr; // edge bits: 1 top, 2 left, 4 bottom, 8 right
    bool (*getHideHomeButton)() = nullptr;
    void (*finishGfxRendering)() = nullptr;
    /// The display list, main screen first.
    void (*updateDisplayListCache)(const uintptr_t* handles, int count) = nullptr;
    void (*invalidateDisplaySize)(uintptr_t handle) = nullptr;
    /// A display that goes away: its colour and depth render surfaces are released from the cameras (GL work
    /// finished first) before its buffers are destroyed; null: nothing to release.
    void (*releaseDisplayFromCameras)(uintptr_t handle, void* colorSurface, void* depthSurface) = nullptr;
    int32_t (*getTargetFrameRate)() = nullptr; // null: 30
    int32_t (*getProcessorCount)() = nullptr;  // null: 1
};

/// Names of the notifications the controller posts.
extern const char kKorvaDidReceiveLocalNotification[];
extern const char kKorvaOnOpenURL[];

class KorvaAppController
{
public:
    /// Writes each printed line (without its newline); the default writes the line to standard output.
    using LineWriter = std::function<void(const std::string& line)>;

    /// Stores itself as the flags' controller.
    KorvaAppController(const KorvaAppEngine& engine, LineWriter writer = LineWriter());
    virtual ~KorvaAppController();
    KorvaAppController(const KorvaAppController&) = delete;
    KorvaAppController& operator=(const KorvaAppController&) = delete;

    // Application delegate events, delivered by the application loop between ticks.
    /// Launch: the engine without graphics, the rendering API, then PreStartKorva. `localNotification`: the
    /// text of a local notification the application was launched with, or null.
    bool DidFinishLaunching(const std::string* localNotification);
    void DidBecomeActive();
    void WillResignActive();
    void DidEnterBackground();
    void WillEnterForeground();
    void DidReceiveMemoryWarning();
    void WillTerminate();
    /// Posts kKorvaOnOpenURL with "url", "sourceApplication" and "annotation", each only when given.
    bool OpenURL(const std::string* url, const std::string* sourceApplication, const std::string* annotation);
    void DidReceiveLocalNotification(const std::string& text);
    /// The root controller's orientations with the status bar's, or 30 (all four) without a root controller.
    uint32_t SupportedInterfaceOrientationsForWindow(bool hasRootController, uint32_t rootControllerOrientations) const;
    void WillChangeStatusBarOrientation(int64_t orientation);

    /// The graphics start; runs once, from the main queue after the first activation.
    void StartKorva();
    /// The graphics device exists: the main display gets its surface and the render delegate hears of it.
    void CallbackGfxInited();
    bool IsPaused() const;
    void SetPaused(bool paused);
    /// Posts `name` on the default center with this controller as object.
    void PostNotification(const std::string& name, const ShellUserInfo& userInfo);
    const KorvaAppEngine& GetEngine() const { return m_Engine; }
    /// True while a snapshot view covers the game.
    bool HasSnapshotView() const { return m_HasSnapshotView; }

    // Views and orientation. They exist only for an application with a main screen (SetMainScreen before the
    // launch): the launch then makes the window, the game's view and the root controller.
    /// Not owned; outlives the controller.
    void SetMainScreen(ShellScreen* screen) { m_MainScreen = screen; }
    ShellWindow* GetWindow() const { return m_Window.get(); }
    KorvaView* GetKorvaView() const { return m_KorvaView.get(); }
    ShellViewController* GetRootController() const { return m_RootController; }
    int32_t GetCurOrientation() const { return m_CurOrientation; }
    /// The cached controller fixed to `orientation` (1 to 4), made on first use.
    ShellViewController* CreateRootViewControllerForOrientation(int32_t orientation);
    /// The autorotating controller when the engine autorotates, else the one of the requested orientation.
    ShellViewController* CreateRootViewController();
    /// Swaps the spare autorotating controller into slot 0 and returns it.
    ShellViewController* CreateSecondaryAutorotatingViewController();
    ShellViewController* TopMostController() const;
    void TransitionToViewController(ShellViewController* controller);
    void UpdateAppOrientation(int32_t orientation);
    void InterfaceWillChangeOrientationTo(int32_t orientation);
    void InterfaceDidChangeOrientationFrom(int32_t orientation);
    /// Slots 0 to 4, then the spare autorotating controller.
    void ExecuteForEveryViewController(const std::function<void(ShellViewController&)>& block);
    void NotifyHideHomeButtonChange();
    void NotifyDeferSystemGesturesChange();
    void ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    /// Applies a pending orientation request of the scripts; run at the start of every frame step.
    void CheckOrientationRequest();
    void OrientInterface(int32_t orientation);
    /// The frame step before the player frame: orientation requests, the main surface's rebuild when needed.
    void PrepareRepaint();
    /// The platform turned the device (1 to 4): the interface follows when the root controller allows it.
    void DeviceOrientationChanged(int32_t orientation);

    /// Reports, as assertion failures, each deprecated method a subclass still answers to (RespondsToSelector):
    /// they are never called. Run once the instance is made (MakeAppControllerOfClass).
    void CheckDeprecatedOverrides() const;

    /// Run instead of exiting when the engine quits; empty: leave the application loop.
    void SetQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    const std::function<void()>& GetQuitHandler() const { return m_QuitHandler; }

protected:
    /// Whether the class implements the method of that name; only the deprecated hooks
    /// ("createKorvaViewImpl", "createViewHierarchyImpl", "createViewHierarchy") are asked. None here.
    virtual bool RespondsToSelector(const std::string& selector) const
    {
        (void)selector;
        return false;
    }
    // Hooks for a subclass; empty here.
    /// A view shown over the game while inactive; false: none.
    virtual bool CreateSnapshotView() { return false; }
    /// Run when graphics start, where a subclass attaches its render delegate.
    virtual void ShouldAttachRenderDelegate() {}
    /// Run at the end of the launch sequence.
    virtual void PreStartKorva() {}
    /// Removes the game UI's cover and marks the application ready; the view controllers refine it.
    virtual void ShowGameUI();
    virtual std::unique_ptr<KorvaView> CreateKorvaView();
    virtual std::unique_ptr<ShellViewController> CreateKorvaViewControllerDefault();
    /// Null, with the misuse reported, outside 1 to 4.
    virtual std::unique_ptr<ShellViewController> CreateKorvaViewControllerForOrientation(int32_t orientation);
    virtual void WillStartWithViewController(ShellViewController* controller);
    virtual void WillTransitionToViewController(ShellViewController* to, ShellViewController* from)
    {
        (void)to;
        (void)from;
    }

private:
    void CreateUI();

    void PrintLine(const std::string& line) const;
    void RemoveSnapshotView();

    KorvaAppEngine m_Engine;
    LineWriter m_Writer;
    ShellScreen* m_MainScreen = nullptr;
    std::unique_ptr<ShellWindow> m_Window;
    std::unique_ptr<KorvaView> m_KorvaView;
    ShellView* m_RootView = nullptr;
    ShellViewController* m_RootController = nullptr;
    std::unique_ptr<ShellViewController> m_ViewControllerForOrientation[5];
    std::unique_ptr<ShellViewController> m_SecondaryAutorotatingViewController;
    int32_t m_CurOrientation = 1;
    std::function<void()> m_QuitHandler;
    bool m_HasSnapshotView = false;
};

/// The application delegate's class name the process entry starts the application loop with.
inline constexpr char kAppControllerClassName[] = "KorvaAppController";
/// Makes an application controller of one class over the engine table.
using AppControllerFactory = std::unique_ptr<KorvaAppController> (*)(const KorvaAppEngine& engine);
/// Makes the class known by `name` to MakeAppControllerOfClass (a later registration of the name replaces it; a
/// null factory forgets the name), as a subclass is known to the platform by its class name.
/// kAppControllerClassName is known from the start.
void RegisterAppControllerClass(const std::string& name, AppControllerFactory factory);
/// The application delegate of the class registered as `name`, checked for deprecated overrides; null, with
/// "Unable to instantiate the application delegate of class NAME" on standard error, for an unknown name.
std::unique_ptr<KorvaAppController> MakeAppControllerOfClass(const std::string& name, const KorvaAppEngine& engine);

/// Sets didResignActive, then runs the controller's quit handler; without one, stops the display link so that
/// the application loop ends (the process then leaves main with code 0 after the shutdown that already ran).
void QuitApplication();
/// Stops the display link: no further ticks run frames.
void StopDisplayLink();

struct PlatformEvent;
/// Hands one scripted platform event to the controller, as the application loop does between ticks; a
/// terminate also ends the display link. False for events this shell does not act on yet (device orientation,
/// screens), which the caller reports.
bool DeliverPlatformEvent(KorvaAppController& controller, const PlatformEvent& event);
/// A keyboard line of the event script: the user's typing, pasting, replacing, selecting, Done or Cancel on the open
/// keyboard; without one the line is reported and ignored.
bool DeliverKeyboardEvent(const PlatformEvent& event);

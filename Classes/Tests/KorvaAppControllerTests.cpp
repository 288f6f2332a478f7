// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Classes/KorvaAppController.h"
#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/LocationService.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/TapScript.h"

namespace
{
// The fake engine: every call is appended to one record, in order, beside the shell's printed lines.
struct AppControllerFakeEngine
{
    std::vector<std::string> calls;
    // Written by tests and by the fake `pause`, so a pause made while resigning is seen by the
    // controller's next isPaused query.
    bool paused = false;
    // Signed, so that a negative setting can be tried as well.
    int32_t backgroundBehavior = 0;
    bool moviePlaying = false;
    bool firstSceneFails = false;
};
// Set by SetUp and null outside a test; the engine functions reach their state through it and do
// not check it.
AppControllerFakeEngine* s_FakeEngine = nullptr;

void Record(const std::string& call)
{
    s_FakeEngine->calls.push_back(call);
}

// The functions capture nothing and go through s_FakeEngine, so copies of this engine write to the
// same record, and a field changed after the controller was built still takes effect.
KorvaAppEngine MakeFakeEngine()
{
    KorvaAppEngine engine;
    engine.startupNoGraphics = [] { Record("startupNoGraphics"); };
    engine.selectRenderingAPI = [] { Record("selectRenderingAPI"); };
    engine.startupGraphics = [] { Record("startupGraphics"); };
    engine.updateDisplayList = [] { Record("updateDisplayList"); };
    // Recorded before the answer is given, so a failing load still leaves its entry.
    engine.loadFirstScene = []
    {
        Record("loadFirstScene");
        return !s_FakeEngine->firstSceneFails;
    };
    engine.createDisplayLink = [] { Record("createDisplayLink"); };
    engine.repaint = [] { Record("repaint"); };
    // The queries leave no entry, so the expected lists do not depend on how often the controller
    // asks.
    engine.isPaused = [] { return s_FakeEngine->paused; };
    engine.pause = [](int paused)
    {
        s_FakeEngine->paused = paused != 0;
        Record(paused != 0 ? "pause(1)" : "pause(0)");
    };
    engine.willResignActive = [] { Record("willResignActive"); };
    engine.didBecomeActive = [] { Record("didBecomeActive"); };
    engine.focusChanged = [](bool focused) { Record(focused ? "focus(1)" : "focus(0)"); };
    engine.lowMemory = [] { Record("lowMemory"); };
    engine.shutdown = [] { Record("shutdown"); };
    engine.appInBackgroundBehavior = [] { return s_FakeEngine->backgroundBehavior; };
    engine.receiveLocalNotification = [](const std::string& text) { Record("localNotification " + text); };
    engine.isFullScreenMoviePlaying = [] { return s_FakeEngine->moviePlaying; };
    engine.resumeFullScreenMovie = [] { Record("resumeMovie"); };
    engine.stopMotionSensors = [] { Record("stopMotionSensors"); };
    return engine;
}

// Overrides two hooks with counters, so a test can tell how often the base class calls them
// without building real views.
class SnapshotCountingController : public KorvaAppController
{
public:
    using KorvaAppController::KorvaAppController;
    int snapshotsMade = 0;
    int preStartCalls = 0;

protected:
    bool CreateSnapshotView() override
    {
        ++snapshotsMade;
        // The answer true makes HasSnapshotView report a view although none is built.
        return true;
    }
    void PreStartKorva() override { ++preStartCalls; }
};

class KorvaAppControllerTest : public testing::Test
{
protected:
    // Also called by hand for each row of the resign table, so it has to restore the process-wide
    // state by itself. It leaves m_Engine alone: Start clears the record and the rows set the
    // other fields.
    void SetUp() override
    {
        GetShellLifecycleFlags() = ShellLifecycleFlags();
        ShellApplication::Get().Reset();
        ShellNotificationCenter::Get().Reset();
        ShellMainQueue::Get().Drain();
        KeyboardDelegate::Destroy();
        s_FakeEngine = &m_Engine;
    }
    void TearDown() override
    {
        // The queue is emptied while s_FakeEngine is still set, because a leftover block may call
        // the fake engine.
        ShellMainQueue::Get().Drain();
        GetShellLifecycleFlags() = ShellLifecycleFlags();
        ShellApplication::Get().Reset();
        ShellNotificationCenter::Get().Reset();
        KeyboardDelegate::Destroy();
        s_FakeEngine = nullptr;
    }

    // Launch and first activation, with the scheduled graphics start run; the record starts empty afterwards.
    void Start(KorvaAppController& controller)
    {
        controller.DidFinishLaunching(nullptr);
        controller.DidBecomeActive();
        // The activation only schedules the graphics start; without this the application would not
        // be ready.
        ShellMainQueue::Get().Drain();
        m_Engine.calls.clear();
    }

    // Belongs to the fixture, so it outlives the controllers that the test bodies hold as locals.
    AppControllerFakeEngine m_Engine;
    KorvaAppController::LineWriter Writer()
    {
        // The prefix tells printed lines from engine calls in the shared record, and lets one
        // comparison check the order of both.
        return [this](const std::string& line) { m_Engine.calls.push_back("print " + line); };
    }
};
} // namespace

TEST_F(KorvaAppControllerTest, LaunchAndFirstActivationStartTheEngineInOrder)
{
    SnapshotCountingController controller(MakeFakeEngine(), Writer());
    const std::string launchNotification = "wake up";
    // The launch notification is passed by pointer; the other tests pass null for a launch without
    // one.
    EXPECT_TRUE(controller.DidFinishLaunching(&launchNotification));
    EXPECT_EQ(controller.preStartCalls, 1);
    EXPECT_NE(KeyboardDelegate::Existing(), nullptr); // made at launch, before any text field asks for it
    controller.DidBecomeActive();
    EXPECT_TRUE(GetShellLifecycleFlags().startScheduled);
    EXPECT_FALSE(GetShellLifecycleFlags().appReady); // the graphics start waits for the main queue
    ShellMainQueue::Get().Drain();
    // The text of the launch notification reaches the engine even before startupNoGraphics. The
    // entries from startupGraphics on come from the drained start, and focus is given last, once
    // the scene has loaded and the display link exists.
    const std::vector<std::string> expected = {
        "print -> applicationDidFinishLaunching()",
        "localNotification wake up",
        "startupNoGraphics",
        "selectRenderingAPI",
        "print -> applicationDidBecomeActive()",
        "startupGraphics",
        "updateDisplayList",
        "loadFirstScene",
        "createDisplayLink",
        "focus(1)",
    };
    EXPECT_EQ(m_Engine.calls, expected);
    EXPECT_TRUE(GetShellLifecycleFlags().appReady);
    // Other code finds the running controller through this pointer.
    EXPECT_EQ(GetShellLifecycleFlags().appController, &controller);
}

TEST_F(KorvaAppControllerTest, TwoActivationsBeforeTheStartRunStartGraphicsOnce)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    controller.DidFinishLaunching(nullptr);
    controller.DidBecomeActive();
    // Nothing is drained between the two calls, so the second activation meets a start that is
    // scheduled but has not run.
    controller.DidBecomeActive();
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(std::count(m_Engine.calls.begin(), m_Engine.calls.end(), "startupGraphics"), 1);
}

TEST_F(KorvaAppControllerTest, AFailedFirstSceneLeavesTheApplicationNotReady)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    // Setting it now is early enough, since the flag is read when loadFirstScene runs inside the
    // drain.
    m_Engine.firstSceneFails = true;
    controller.DidFinishLaunching(nullptr);
    controller.DidBecomeActive();
    ShellMainQueue::Get().Drain();
    // Being the last entry also rules out createDisplayLink, which follows a scene that did load.
    EXPECT_EQ(m_Engine.calls.back(), "loadFirstScene"); // no focus for a game that did not start
    EXPECT_FALSE(GetShellLifecycleFlags().appReady);
}

TEST_F(KorvaAppControllerTest, ASecondGraphicsStartIsReportedAndSkipped)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    Start(controller);
    // Start emptied the record, so the exact comparison below shows that the repeated start prints
    // its message and calls no engine function.
    controller.StartKorva();
    const std::vector<std::string> expected = {
        "print Assertion failed: [KorvaAppController startKorva:] called after Korva has been initialized"};
    EXPECT_EQ(m_Engine.calls, expected);
}

TEST_F(KorvaAppControllerTest, ResignAndReturnTable)
{
    struct Case
    {
        const char* name;
        // Written straight into the fake engine, not through `pause`, so it adds no entry to the
        // record.
        bool pausedBefore;
        // 0 and 1 give the full pause and 2 only the loss of focus; -1 read as unsigned is
        // 4294967295, so it goes the way of 2.
        int32_t backgroundBehavior;
        bool moviePlaying;
        std::vector<std::string> resign;
        std::vector<std::string> activate;
    };
    // An activation undoes only what the resign did. In the first row the resign recorded
    // pause(1), so the return has pause(0); in the \"already paused\" rows neither appears, and a
    // player paused beforehand stays paused. The last two rows differ in moviePlaying alone, which
    // adds resumeMovie before the focus.
    const Case cases[] = {
        {"running, pauses in the background",
         false,
         0,
         false,
         {"print -> applicationWillResignActive()", "focus(0)", "willResignActive", "repaint", "pause(1)"},
         {"print -> applicationDidBecomeActive()", "didBecomeActive", "pause(0)", "focus(1)"}},
        {"behaviour 1 pauses as well",
         false,
         1,
         false,
         {"print -> applicationWillResignActive()", "focus(0)", "willResignActive", "repaint", "pause(1)"},
         {"print -> applicationDidBecomeActive()", "didBecomeActive", "pause(0)", "focus(1)"}},
        {"behaviour 2 only loses focus",
         false,
         2,
         false,
         {"print -> applicationWillResignActive()", "focus(0)"},
         {"print -> applicationDidBecomeActive()", "focus(1)"}},
        {"a negative behaviour reads as a large one",
         false,
         -1,
         false,
         {"print -> applicationWillResignActive()", "focus(0)"},
         {"print -> applicationDidBecomeActive()", "focus(1)"}},
        {"already paused: the activation does not unpause",
         true,
         0,
         false,
         {"print -> applicationWillResignActive()", "focus(0)"},
         {"print -> applicationDidBecomeActive()", "focus(1)"}},
        {"already paused with a movie: the movie resumes",
         true,
         0,
         true,
         {"print -> applicationWillResignActive()", "focus(0)"},
         {"print -> applicationDidBecomeActive()", "resumeMovie", "focus(1)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row needs fresh flags; otherwise appReady and the resign state of the row before
        // would reach the new controller.
        SetUp();
        KorvaAppController controller(MakeFakeEngine(), Writer());
        Start(controller);
        // Set after Start, so that the launch and the first activation do not run under the row's
        // conditions.
        m_Engine.paused = c.pausedBefore;
        m_Engine.backgroundBehavior = c.backgroundBehavior;
        m_Engine.moviePlaying = c.moviePlaying;
        controller.WillResignActive();
        EXPECT_EQ(m_Engine.calls, c.resign);
        EXPECT_TRUE(GetShellLifecycleFlags().didResignActive);
        // The flag holds the state from before the resign: in the first row the engine is paused
        // by now, yet the flag is false, and this is what lets the activation unpause.
        EXPECT_EQ(GetShellLifecycleFlags().wasPausedWhenResigned, c.pausedBefore);
        m_Engine.calls.clear();
        controller.DidBecomeActive();
        EXPECT_EQ(m_Engine.calls, c.activate);
        EXPECT_FALSE(GetShellLifecycleFlags().didResignActive);
        // Runs while this row's controller still exists, so a block queued by the resign does not
        // meet a destroyed one. The fixture's own TearDown later repeats the same resets.
        TearDown();
    }
}

TEST_F(KorvaAppControllerTest, ResignBeforeTheAppIsReadyOnlySetsTheFlag)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    controller.DidFinishLaunching(nullptr);
    // Drops the launch entries, so that the comparison covers the resign alone.
    m_Engine.calls.clear();
    controller.WillResignActive();
    const std::vector<std::string> expected = {"print -> applicationWillResignActive()"};
    EXPECT_EQ(m_Engine.calls, expected);
    EXPECT_TRUE(GetShellLifecycleFlags().didResignActive);
    // The graphics start has not run, so there is no running player to pause and the engine gets
    // no call at all.
    EXPECT_FALSE(m_Engine.paused);
}

TEST_F(KorvaAppControllerTest, SnapshotIsMadeOnlyWhenStillInactive)
{
    SnapshotCountingController controller(MakeFakeEngine(), Writer());
    Start(controller);
    controller.WillResignActive();
    // The resign only queues the snapshot; it is made here because didResignActive is still set
    // when the block runs.
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(controller.snapshotsMade, 1);
    EXPECT_TRUE(controller.HasSnapshotView());
    controller.DidBecomeActive();
    // Drained before the check, so the view has to stay away after the queued work as well.
    ShellMainQueue::Get().Drain();
    EXPECT_FALSE(controller.HasSnapshotView());

    // Active again before the queued snapshot block ran: the block finds the flag cleared.
    controller.WillResignActive();
    controller.DidBecomeActive();
    ShellMainQueue::Get().Drain();
    // Still the one from the first resign, which shows that the second block ran without making a
    // view.
    EXPECT_EQ(controller.snapshotsMade, 1);
    EXPECT_FALSE(controller.HasSnapshotView());
}

TEST_F(KorvaAppControllerTest, MemoryWarningTerminationAndBackgroundLines)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    Start(controller);
    controller.DidEnterBackground();
    controller.WillEnterForeground();
    controller.DidReceiveMemoryWarning();
    controller.WillTerminate();
    // Entering the background and returning only print; the engine is called for the memory
    // warning and the termination. At termination the engine shuts down before the motion sensors
    // stop.
    const std::vector<std::string> expected = {
        "print -> applicationDidEnterBackground()",
        "print -> applicationWillEnterForeground()",
        "print WARNING -> applicationDidReceiveMemoryWarning()",
        "lowMemory",
        "print -> applicationWillTerminate()",
        "shutdown",
        "stopMotionSensors",
    };
    EXPECT_EQ(m_Engine.calls, expected);
}

TEST_F(KorvaAppControllerTest, OpenURLPostsOnlyTheGivenKeys)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    std::vector<ShellUserInfo> posted;
    const void* poster = nullptr;
    // Keeps a copy of each posted dictionary, so both posts can be compared after the calls.
    ShellNotificationCenter::Get().AddObserver(kKorvaOnOpenURL,
                                               [&](const std::string&, const void* object, const ShellUserInfo& info)
                                               {
                                                   posted.push_back(info);
                                                   poster = object;
                                               });
    const std::string url = "korva://level/3";
    const std::string source = "com.example.mail";
    // A null source application leaves its key out of the dictionary instead of posting an empty
    // value.
    EXPECT_TRUE(controller.OpenURL(&url, nullptr, nullptr));
    EXPECT_TRUE(controller.OpenURL(&url, &source, nullptr));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (ShellUserInfo{{"url", url}}));
    EXPECT_EQ(posted[1], (ShellUserInfo{{"url", url}, {"sourceApplication", source}}));
    // The posting object is the controller itself, which an observer may use to filter.
    EXPECT_EQ(poster, &controller);
}

TEST_F(KorvaAppControllerTest, LocalNotificationIsPostedThenHandedToTheEngine)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    // The observer writes to the same record as the fake engine, which makes the order of post and
    // engine call visible. The lookup with `at` throws if the alertBody key is missing.
    ShellNotificationCenter::Get().AddObserver(kKorvaDidReceiveLocalNotification,
                                               [](const std::string& name, const void*, const ShellUserInfo& info)
                                               { Record("posted " + name + " " + info.at("alertBody")); });
    controller.DidReceiveLocalNotification("daily bonus");
    const std::vector<std::string> expected = {"posted kKorvaDidReceiveLocalNotification daily bonus",
                                               "localNotification daily bonus"};
    EXPECT_EQ(m_Engine.calls, expected);
}

TEST_F(KorvaAppControllerTest, ScriptedPositionsAndHeadingsReachTheStoreWhenDelivered)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    // The fixture does not reset the location state, so the test does it here and again at its
    // end.
    LocationServiceState::Get().Reset();
    LocationServiceStore store;
    // Converted to int so that the entry reads \"60 24\" without decimals; the other values are
    // not looked at.
    store.storeLocation = [](double, float latitude, float longitude, float, float, float)
    { Record("location " + std::to_string(static_cast<int>(latitude)) + " " + std::to_string(static_cast<int>(longitude))); };
    store.storeHeading = [](float magnetic, float trueHeading, float, float, float, double)
    { Record("heading " + std::to_string(static_cast<int>(magnetic)) + " " + std::to_string(static_cast<int>(trueHeading))); };
    SetLocationServiceStore(store);
    // Has to be set before the heading is delivered, because the heading is turned when it is
    // stored.
    ShellApplication::Get().SetContentOrientation(4);
    PlatformEvent location{};
    location.kind = kPlatformLocation;
    // Latitude and longitude come first; the record shows these two alone.
    const double position[5] = {60.0, 24.0, 10.0, 5.0, 3.0};
    std::copy(position, position + 5, location.values);
    PlatformEvent heading{};
    heading.kind = kPlatformHeading;
    heading.values[0] = 10.0; // magnetic
    heading.values[1] = 20.0; // true
    PlatformEvent failure{};
    failure.kind = kPlatformLocationFailed;
    EXPECT_TRUE(DeliverPlatformEvent(controller, location));
    EXPECT_TRUE(DeliverPlatformEvent(controller, heading));
    // One failure event marks both location and heading as failed, and stores no value, so the
    // record keeps its two entries.
    EXPECT_TRUE(DeliverPlatformEvent(controller, failure));
    // The store's functions write through s_FakeEngine, which TearDown sets to null, so they are
    // taken out before the test ends.
    SetLocationServiceStore(LocationServiceStore());
    // Stored at delivery, before the tick's frame; the heading turned to content orientation 4.
    const std::vector<std::string> expected = {"location 60 24", "heading 280 290"};
    EXPECT_EQ(m_Engine.calls, expected);
    EXPECT_EQ(LocationServiceState::Get().locationStatus, kLocationFailed);
    EXPECT_EQ(LocationServiceState::Get().headingStatus, kLocationFailed);
    LocationServiceState::Get().Reset();
    ShellApplication::Get().SetContentOrientation(1);
}

TEST_F(KorvaAppControllerTest, SupportedOrientationsOfTheWindow)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    // 30 = 2 + 4 + 8 + 16, one bit for each of the orientation codes 1 to 4.
    EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(false, 0), 30u); // no root controller: all four
    // With a root controller its own mask comes back; no status bar change has added a bit yet.
    EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(true, 2), 2u);
    controller.WillChangeStatusBarOrientation(4);
    // Code 4 becomes the bit 1 << 4 = 16, which the next call joins to the controller's mask: 2 |
    // 16 = 18.
    EXPECT_EQ(GetShellLifecycleFlags().statusBarOrientationMask, 16);
    EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(true, 2), 18u);
    controller.WillChangeStatusBarOrientation(35); // the shift count is taken modulo 32
    // 35 modulo 32 is 3, and 1 << 3 = 8. The new mask replaces the 16 instead of being added to
    // it.
    EXPECT_EQ(GetShellLifecycleFlags().statusBarOrientationMask, 8);
}

TEST_F(KorvaAppControllerTest, QuitRunsTheHandlerOrStopsTheDisplayLink)
{
    KorvaAppController controller(MakeFakeEngine(), Writer());
    int handlerCalls = 0;
    // Holds a reference to the local counter, so the handler must not be called after this test.
    controller.SetQuitHandler([&] { ++handlerCalls; });
    QuitApplication();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_TRUE(GetShellLifecycleFlags().didResignActive);
    // A handler takes the place of the default: quitting marks the application as resigned, but
    // the display link goes on.
    EXPECT_TRUE(ShellApplication::Get().IsDisplayLinkRunning());

    // Without a handler, quitting falls back to stopping the display link.
    controller.SetQuitHandler(nullptr);
    QuitApplication();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_FALSE(ShellApplication::Get().IsDisplayLinkRunning());
}

namespace
{
// A subclass that still carries two of the deprecated hooks.
class LegacyHooksController : public KorvaAppController
{
public:
    using KorvaAppController::KorvaAppController;

protected:
    // Answering yes to the names is enough to be reported; the hooks need no bodies. In C++ a
    // virtual call from the base constructor would not reach this override, so the question has to
    // be asked once the object is complete.
    bool RespondsToSelector(const std::string& selector) const override
    {
        return selector == "createKorvaViewImpl" || selector == "createViewHierarchy";
    }
};
} // namespace

TEST_F(KorvaAppControllerTest, DelegateClassesAreMadeByNameAndDeprecatedHooksAreReported)
{
    struct ClassCase
    {
        const char* name;
        bool made;
        const char* out;
        const char* err;
    };
    // The factory passes the engine alone and no line writer, so the reports go to the standard
    // streams that the loop captures.
    RegisterAppControllerClass("LegacyHooksController",
                               [](const KorvaAppEngine& engine) -> std::unique_ptr<KorvaAppController>
                               { return std::make_unique<LegacyHooksController>(engine); });
    const ClassCase cases[] = {
        {"KorvaAppController", true, "", ""},
        {"LegacyHooksController", true,
         "Assertion failed: createKorvaViewImpl is deprecated and will not be called. Override createKorvaView\n"
         "Assertion failed: createViewHierarchy is deprecated and will not be implemented. Use createUI\n",
         ""},
        {"MissingController", false, "", "Unable to instantiate the application delegate of class MissingController\n"},
    };
    for (const ClassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both streams are captured before the controller is made, so that the messages of its
        // creation are included; reading them ends the capture for the next row.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::unique_ptr<KorvaAppController> controller = MakeAppControllerOfClass(c.name, MakeFakeEngine());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(controller != nullptr, c.made);
        // In the MissingController row both sides are null, so the flags must not still point to
        // the controller destroyed at the end of the row before.
        EXPECT_EQ(GetShellLifecycleFlags().appController, controller.get());
    }
    // Registering a null factory takes the name out again. The registry outlives the test, so this
    // also keeps the class from later tests.
    RegisterAppControllerClass("LegacyHooksController", nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MakeAppControllerOfClass("LegacyHooksController", MakeFakeEngine()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

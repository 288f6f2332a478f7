// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/KorvaAppController.h"
#include "Classes/KorvaFrameDriver.h"
#include "Classes/KorvaView.h"
#include "Classes/KorvaViewControllers.h"
#include "Classes/RenderPluginDelegate.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellNotificationCenter.h"
#include "Platform/iOS/ShellPlatformVersion.h"
#include "Platform/iOS/ShellServices.h"

namespace
{
// What the fake buffer operations and the fake engine saw.
struct DisplaysRecord
{
    // Reading a name that was never counted inserts it with 0, so a test can compare with zero
    // directly.
    std::map<std::string, int> calls;
    // One entry for each update sent to the engine; back() is the list the engine holds now.
    std::vector<std::vector<uintptr_t>> displayLists;
    // -1 in both means that no rendering size is requested.
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
    bool disableDepth = false;
    int32_t antiAliasing = 0;
    float targetDPIScale = -1.0f; // the engine's answer: none
    bool paused = false;
    bool autorotating = false;
    // Applies to codes 3 and 4; the fake engine always allows the portrait codes 1 and 2.
    bool landscapeEnabled = true;
    bool orientationRequested = false;
    int32_t requestedOrientation = 1;
    int shellFrames = 0;
    // Counted in the fake `present`, so comparing it with shellFrames tells how many frames ran
    // without reaching the screen.
    int presentedFrames = 0;
    // The surfaces released from the cameras, each with the destroy count at the time.
    std::vector<std::pair<void*, void*>> releasedSurfaces;
    // Filled together with releasedSurfaces and destroysAtRelease: the same index in all three
    // belongs to one release.
    std::vector<uintptr_t> releasedHandles;
    std::vector<int> destroysAtRelease;
};
// Points to the running fixture's record; the fakes use it unchecked, so they must not be called
// once TearDown has cleared it.
DisplaysRecord* s_Displays = nullptr;

void Count(const char* name)
{
    ++s_Displays->calls[name];
}

// Buffer operations that allocate nothing on a graphics device and mostly just count, so tests can
// check which parts of a surface were rebuilt. The casts below rely on newSurface making the GLES
// kind.
DisplaySurfaceOperations FakeSurfaceOperations()
{
    DisplaySurfaceOperations operations;
    operations.newSurface = [] { return std::unique_ptr<KorvaDisplaySurfaceBase>(new KorvaDisplaySurfaceGLES()); };
    operations.msaaSupported = [] { return true; };
    // A nonzero systemFB tells that system buffers exist. createSystemBuffers sets it to 1, and
    // the fake destroySurface does not clear it.
    operations.hasSystemBuffers = [](const KorvaDisplaySurfaceBase& surface)
    { return static_cast<const KorvaDisplaySurfaceGLES&>(surface).systemFB != 0; };
    operations.createSystemBuffers = [](KorvaDisplaySurfaceBase& surface)
    {
        Count("system");
        static_cast<KorvaDisplaySurfaceGLES&>(surface).systemFB = 1;
    };
    operations.createTargetBuffers = [](KorvaDisplaySurfaceBase&) { Count("target"); };
    operations.createDepthBuffers = [](KorvaDisplaySurfaceBase&) { Count("depth"); };
    operations.createRenderSurfaces = [](KorvaDisplaySurfaceBase&) { Count("renderSurfaces"); };
    operations.destroySurface = [](KorvaDisplaySurfaceBase&) { Count("destroy"); };
    operations.destroyRenderSurfaces = [](KorvaDisplaySurfaceBase&) { Count("destroyRenderSurfaces"); };
    operations.preparePresent = [](KorvaDisplaySurfaceBase&) { Count("preparePresent"); };
    operations.present = [](KorvaDisplaySurfaceBase&)
    {
        // The display code calls `present` for unpresented frames too; the question is asked here,
        // so such a frame is run but not counted. The count goes by surface, so it equals the
        // number of frames only with a single display.
        if (ShouldPresentFrame())
            ++s_Displays->presentedFrames;
    };
    operations.startFrameRendering = [](KorvaDisplaySurfaceBase&) { Count("startFrame"); };
    operations.endFrameRendering = [](KorvaDisplaySurfaceBase&) { Count("endFrame"); };
    return operations;
}

// An engine that drives the real display code: its start, display list and frame functions call
// back into the controller and the display manager, and its answers come from the record, so a
// test changes them by setting a field.
KorvaAppEngine FakeDisplaysEngine()
{
    KorvaAppEngine engine;
    engine.startupNoGraphics = [] {};
    // Matches the GLES surfaces that the fake operations make.
    engine.selectRenderingAPI = [] { StoreSelectedRenderingAPI(kApiOpenGLES3); };
    // Goes through the flags because the engine is built before its controller exists;
    // appController must be set by the time graphics start.
    engine.startupGraphics = [] { GetShellLifecycleFlags().appController->CallbackGfxInited(); };
    engine.updateDisplayList = [] { DisplayManager::Instance()->UpdateDisplayListCacheInKorva(); };
    engine.loadFirstScene = [] { return true; };
    engine.repaint = [] {};
    engine.isPaused = [] { return s_Displays->paused; };
    // Does nothing, so `paused` changes only when a test sets it.
    engine.pause = [](int) {};
    engine.focusChanged = [](bool) {};
    engine.appInBackgroundBehavior = [] { return 0; };
    engine.willResignActive = [] {};
    engine.didBecomeActive = [] {};
    engine.isAutorotating = [] { return s_Displays->autorotating; };
    engine.isAutorotationEnabledFor = [](int32_t orientation) { return orientation <= 2 || s_Displays->landscapeEnabled; };
    engine.isOrientationRequestPending = [] { return s_Displays->orientationRequested; };
    engine.getRequestedOrientation = [] { return s_Displays->requestedOrientation; };
    // Lowering the flag shows a test that the controller has taken up the request.
    engine.clearOrientationRequest = [] { s_Displays->orientationRequested = false; };
    engine.getRequestedRenderingSize = [](int32_t* width, int32_t* height)
    {
        *width = s_Displays->requestedWidth;
        *height = s_Displays->requestedHeight;
    };
    engine.getQualityAntiAliasing = [](int32_t) { return s_Displays->antiAliasing; };
    engine.getDisableDepthAndStencilBuffers = [] { return s_Displays->disableDepth; };
    engine.getTargetDPIScale = [](float) { return s_Displays->targetDPIScale; };
    // Copies the handles, so the record does not depend on how long the caller's array lives.
    engine.updateDisplayListCache = [](const uintptr_t* handles, int count)
    { s_Displays->displayLists.emplace_back(handles, handles + count); };
    engine.releaseDisplayFromCameras = [](uintptr_t handle, void* color, void* depth)
    {
        s_Displays->releasedHandles.push_back(handle);
        s_Displays->releasedSurfaces.emplace_back(color, depth);
        // The count at this moment tells later whether the release came before or after the
        // destruction.
        s_Displays->destroysAtRelease.push_back(s_Displays->calls["destroy"]);
    };
    engine.runShellFrame = []
    {
        ++s_Displays->shellFrames;
        // A shell frame may run with no display manager, for instance after it was destroyed.
        if (DisplayManager::Instance() != nullptr)
            DisplayManager::Instance()->Present();
    };
    // The engine's rule: a portrait code on a wide surface turns landscape and the reverse.
    engine.updateScreenSizeAndOrientation = [](uint32_t width, uint32_t height, int32_t orientation)
    {
        // On a wide surface 1 becomes 3 and 2 becomes 4.
        if (width > height && (orientation == 1 || orientation == 2))
            return orientation == 1 ? 3 : 4;
        // On a tall surface 3 becomes 2 and 4 becomes 1. This does not undo the rule above: 1
        // turned wide is 3, and 3 turned tall is 2.
        if (height > width && (orientation == 3 || orientation == 4))
            return orientation == 3 ? 2 : 1;
        // A square surface, or a code that already fits, is left as it is.
        return orientation;
    };
    return engine;
}

class KorvaDisplaysTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set first, because the fake operations count through it as soon as a surface is touched.
        s_Displays = &m_Record;
        GetShellLifecycleFlags() = ShellLifecycleFlags();
        ShellApplication::Get().Reset();
        ShellNotificationCenter::Get().Reset();
        DisplayManager::Destroy();
        // Installed before any display exists, so that all surfaces of a test are made by the
        // fakes.
        SetDisplaySurfaceOperations(FakeSurfaceOperations());
        m_Main.id = 1;
        m_Main.bounds = {375.0, 667.0};
        // 375 × 667 points at scale 2 give the 750 × 1334 pixels that the tests expect.
        m_Main.nativeScale = 2.0f;
        m_Main.isMain = true;
        m_External.id = 2;
        m_External.bounds = {1280.0, 720.0};
        m_External.nativeScale = 1.0f;
    }
    void TearDown() override
    {
        // The controller goes first and the display manager next, while the fake operations and
        // s_Displays are still there for the surfaces destroyed on the way. Taking either away
        // earlier would leave those calls without their functions or their record.
        m_Controller.reset();
        DisplayManager::Destroy();
        SetDisplaySurfaceOperations(DisplaySurfaceOperations());
        GetShellLifecycleFlags() = ShellLifecycleFlags();
        ShellApplication::Get().Reset();
        ShellNotificationCenter::Get().Reset();
        ShellMainQueue::Get().Drain();
        s_Displays = nullptr;
    }

    // Launch, first activation and the graphics start on the fake engine; the counts start at zero afterwards.
    KorvaAppController& Start()
    {
        m_Controller = std::make_unique<KorvaAppController>(FakeDisplaysEngine(), [](const std::string&) {});
        m_Controller->SetMainScreen(&m_Main);
        m_Controller->DidFinishLaunching(nullptr);
        m_Controller->DidBecomeActive();
        ShellMainQueue::Get().Drain();
        // Only the counters are cleared; displayLists, shellFrames and presentedFrames keep what
        // the launch produced, so tests that count frames reset them.
        m_Record.calls.clear();
        return *m_Controller;
    }
    // Looked up anew at each call; it needs a started controller, since it dereferences the main
    // display and its surface unchecked.
    KorvaDisplaySurfaceBase& MainSurface() { return *DisplayManager::Instance()->GetMainDisplay()->GetSurface(); }

    DisplaysRecord m_Record;
    // The display code holds pointers to both screens, so they are members, which outlive the
    // display manager destroyed in TearDown.
    ShellScreen m_Main;
    ShellScreen m_External;
    std::unique_ptr<KorvaAppController> m_Controller;
};
} // namespace

TEST(KorvaFrameDriver, FrameRateFollowsTheTargetUpToTheScreen)
{
    struct Case
    {
        int32_t fps;
        int32_t screenMaximum;
        int32_t target;
        int32_t processors;
        int32_t preferred;
        bool pump;
    };
    // A script target above zero is limited by the screen, as min(120, 60) = 60; at 0 or -1 the
    // engine's target is used, as the last row's 45. Pumping needs both the screen's full rate and
    // more than one processor, so 45 on a 120 screen does not pump.
    const Case cases[] = {
        {-1, 60, 30, 4, 30, false}, // no script target: the engine's 30
        {60, 60, 30, 2, 60, true},  // the screen's full rate on a multi-core device pumps input after each frame
        {60, 60, 30, 1, 60, false}, // one processor: no pump
        {120, 60, 30, 4, 60, true}, // capped by the screen
        {0, 120, 45, 4, 45, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fps << " on " << c.screenMaximum);
        const FrameRateChoice choice = ChooseFrameRate(c.fps, c.screenMaximum, c.target, c.processors);
        EXPECT_EQ(choice.preferredFramesPerSecond, c.preferred);
        EXPECT_EQ(choice.processTouchEventsEachFrame, c.pump);
    }
}

TEST(KorvaFrameDriver, TheFirstWorkingCandidateIsTheRenderingAPI)
{
    // Static, so the lambda can use it without a capture.
    static std::vector<int32_t> s_Tried;
    s_Tried.clear();
    const auto noMetal = [](int32_t api)
    {
        s_Tried.push_back(api);
        return api != kApiMetal;
    };
    const int32_t metalThenES3[] = {4, 3};
    // Code 4 is refused by the callback, so the search goes on to 3 and stops there.
    EXPECT_EQ(ChooseRenderingAPI(metalThenES3, 2, noMetal), kApiOpenGLES3);
    EXPECT_EQ(s_Tried, (std::vector<int32_t>{4, 3}));
    const int32_t unknownThenES2[] = {7, 2};
    s_Tried.clear();
    EXPECT_EQ(ChooseRenderingAPI(unknownThenES2, 2, noMetal), kApiOpenGLES2);
    EXPECT_EQ(s_Tried, (std::vector<int32_t>{2})); // an unknown code is never tried
    // The count of 1 hides the second candidate; with Metal refused nothing is left to choose.
    EXPECT_EQ(ChooseRenderingAPI(metalThenES3, 1, noMetal), kApiNone);
}

TEST(KorvaFrameDriver, ReadingTheAPIBeforeTheChoiceAndChoosingTwiceAreReported)
{
    // A plain TEST has no fixture to reset the flags, so it does so itself, here for a state
    // without a chosen API and at the end for the tests that follow.
    GetShellLifecycleFlags() = ShellLifecycleFlags();
    testing::internal::CaptureStderr();
    EXPECT_EQ(KorvaSelectedRenderingAPI(), kApiNone);
    StoreSelectedRenderingAPI(kApiOpenGLES3);
    StoreSelectedRenderingAPI(kApiOpenGLES2);
    // The second choice replaces the first in spite of its report, and a read after a choice
    // prints nothing.
    EXPECT_EQ(KorvaSelectedRenderingAPI(), kApiOpenGLES2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Assertion failed: [KorvaAppController renderingAPI] called before [KorvaAppController selectRenderingApi]\n"
              "Assertion failed: [KorvaAppController selectRenderingApi] called twice\n");
    GetShellLifecycleFlags() = ShellLifecycleFlags();
}

TEST_F(KorvaDisplaysTest, OnlyTheMainScreenGivesAListOfOne)
{
    Start();
    // The launch sends the list once; Start does not clear displayLists.
    ASSERT_EQ(m_Record.displayLists.size(), 1u);
    // The handle in the list is the screen's id.
    EXPECT_EQ(m_Record.displayLists[0], (std::vector<uintptr_t>{1}));
    EXPECT_EQ(MainSurface().systemWidth, 750u);
    EXPECT_EQ(MainSurface().systemHeight, 1334u);
    EXPECT_EQ(MainSurface().allowScreenshot, 1);
    EXPECT_EQ(MainSurface().api, kApiOpenGLES3);
}

TEST_F(KorvaDisplaysTest, TheMainViewRendersAtTheEnginesTargetDPIScaleWhenItAnswersOne)
{
    // Set before Start, because the scale is asked for while the main view is being set up.
    m_Record.targetDPIScale = 1.25f;
    Start();
    EXPECT_EQ(GetShellLifecycleFlags().mainView->GetContentScaleFactor(), 1.25f);
    // 375 × 1.25 = 468.75, and the fraction is cut off, not rounded.
    EXPECT_EQ(MainSurface().systemWidth, 468u); // 375 points at 1.25 pixels each
}

TEST_F(KorvaDisplaysTest, AnExternalScreenGetsItsSurfaceWhenItsSizeIsAsked)
{
    Start();
    DisplayManager& manager = *DisplayManager::Instance();
    // Connecting adds the screen to the engine's list, but makes neither view nor surface yet.
    manager.ScreenDidConnect(&m_External);
    ASSERT_EQ(m_Record.displayLists.size(), 2u);
    EXPECT_EQ(m_Record.displayLists[1], (std::vector<uintptr_t>{1, 2}));
    DisplayConnection* external = manager.GetDisplay(&m_External);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->GetView(), nullptr);
    EXPECT_EQ(external->GetSurface(), nullptr);

    int32_t width = 0;
    int32_t height = 0;
    // The size query is what creates the window, view and surface, so it changes state as well as
    // reading it.
    ASSERT_TRUE(GetDisplayRenderingSize(2, &width, &height));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    ASSERT_NE(external->GetView(), nullptr);
    EXPECT_NE(dynamic_cast<KorvaRenderingView*>(external->GetView()), nullptr);
    EXPECT_EQ(external->GetView()->GetContentScaleFactor(), 1.0f);
    EXPECT_TRUE(external->GetWindow()->IsVisible());
    EXPECT_EQ(m_Record.calls["startFrame"], 1); // the frame goes on on the main display
    // No display has the handle 7, so the query fails instead of creating something.
    EXPECT_FALSE(GetDisplaySystemSize(7, &width, &height));

    // A requested resolution is applied at the next present.
    external->RequestRenderingResolution({1024.0, 576.0});
    // The request is only stored for now; the surface keeps its size until Present rebuilds it.
    EXPECT_EQ(external->GetSurface()->targetWidth, 1280u);
    external->Present();
    EXPECT_EQ(external->GetSurface()->targetWidth, 1024u);
    EXPECT_EQ(external->GetSurface()->targetHeight, 576u);
    EXPECT_EQ(external->GetRequestedRenderingSize(), (ShellSize{1024.0, 576.0}));
}

TEST_F(KorvaDisplaysTest, OtherDisplaysPresentAfterTheMainOneByTheirListIndex)
{
    Start();
    DisplayManager& manager = *DisplayManager::Instance();
    manager.ScreenDidConnect(&m_External);
    EXPECT_EQ(manager.GetDisplayListIndex(1), 0);
    EXPECT_EQ(manager.GetDisplayListIndex(2), 1);
    // -1 tells that no display in the list has this handle.
    EXPECT_EQ(manager.GetDisplayListIndex(9), -1);
    manager.PresentNonMainDisplays(); // no surface yet: nothing
    EXPECT_EQ(m_Record.calls["preparePresent"], 0);
    int32_t width = 0;
    int32_t height = 0;
    // Asked for its side effect: the external display now has a surface to present.
    ASSERT_TRUE(GetDisplayRenderingSize(2, &width, &height));
    manager.PresentNonMainDisplays();
    EXPECT_EQ(m_Record.calls["preparePresent"], 1); // the external display only
    manager.Present();
    // One from the call before plus one for each of the two displays: 1 + 2 = 3.
    EXPECT_EQ(m_Record.calls["preparePresent"], 3); // both
}

TEST_F(KorvaDisplaysTest, RecreationRebuildsOnlyWhatChanged)
{
    Start();
    DisplayConnection& main = *DisplayManager::Instance()->GetMainDisplay();
    // Shared by all steps and never reset, so each step is compared with the one before it, not
    // with the defaults.
    RenderingSurfaceParams params;
    struct Step
    {
        const char* what;
        void (*change)(RenderingSurfaceParams&);
        int system, target, depth, renderSurfaces;
    };
    // System buffers are kept throughout. A new sample count or size needs new target, depth and
    // render surfaces, while the texture cache leaves depth alone. The depth operation is called
    // in the later steps too, although depth stays disabled from the second step on.
    const Step steps[] = {
        {"unchanged", [](RenderingSurfaceParams&) {}, 0, 0, 0, 0},
        {"depth only", [](RenderingSurfaceParams& p) { p.disableDepthAndStencil = 1; }, 0, 0, 1, 0},
        {"samples", [](RenderingSurfaceParams& p) { p.msaaSampleCount = 4; }, 0, 1, 1, 1},
        {"rendering size",
         [](RenderingSurfaceParams& p)
         {
             p.renderW = 563;
             p.renderH = 1001;
         },
         0, 1, 1, 1},
        {"texture cache", [](RenderingSurfaceParams& p) { p.useCVTextureCache = 1; }, 0, 1, 0, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Cleared for each step, so the counts are those of a single recreation.
        m_Record.calls.clear();
        step.change(params);
        main.RecreateSurface(params);
        EXPECT_EQ(m_Record.calls["system"], step.system);
        EXPECT_EQ(m_Record.calls["target"], step.target);
        EXPECT_EQ(m_Record.calls["depth"], step.depth);
        EXPECT_EQ(m_Record.calls["renderSurfaces"], step.renderSurfaces);
    }
    // The size set in an earlier step is still there after the texture cache step, since the
    // parameters accumulate.
    EXPECT_EQ(MainSurface().targetWidth, 563u);
    EXPECT_EQ(MainSurface().msaaSamples, 4);
}

TEST_F(KorvaDisplaysTest, DisconnectingANeverCreatedDisplayRemovesItAndResendsTheList)
{
    Start();
    DisplayManager& manager = *DisplayManager::Instance();
    manager.ScreenDidConnect(&m_External);
    EXPECT_TRUE(manager.ScreenDidDisconnect(&m_External));
    EXPECT_EQ(manager.GetDisplayCount(), 1);
    EXPECT_EQ(m_Record.displayLists.back(), (std::vector<uintptr_t>{1}));
    // The display's size was never asked for, so it has no surface to destroy or to release from
    // the cameras.
    EXPECT_EQ(m_Record.calls["destroy"], 0);
    EXPECT_TRUE(m_Record.releasedSurfaces.empty());
    // The display is already gone, so a repeated disconnect reports false.
    EXPECT_FALSE(manager.ScreenDidDisconnect(&m_External));
}

TEST_F(KorvaDisplaysTest, DisconnectingADisplayReleasesItsSurfacesFromTheCamerasBeforeDestroyingThem)
{
    Start();
    DisplayManager& manager = *DisplayManager::Instance();
    manager.ScreenDidConnect(&m_External);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(GetDisplayRenderingSize(2, &width, &height)); // gives the display its surface
    KorvaDisplaySurfaceBase* surface = manager.GetDisplay(&m_External)->GetSurface();
    ASSERT_NE(surface, nullptr);
    // The addresses of these two locals serve as distinct buffer pointers; the test compares them
    // and nothing reads through them as buffers.
    int colour = 0;
    int depth = 0;
    surface->renderColorBuffer = &colour;
    surface->renderDepthBuffer = &depth;
    // Taken as the starting point, so the checks do not depend on destroy calls made before the
    // disconnect.
    const int destroysBefore = m_Record.calls["destroy"];
    EXPECT_TRUE(manager.ScreenDidDisconnect(&m_External));
    ASSERT_EQ(m_Record.releasedSurfaces.size(), 1u);
    EXPECT_EQ(m_Record.releasedSurfaces[0], (std::pair<void*, void*>{&colour, &depth}));
    EXPECT_EQ(m_Record.releasedHandles[0], m_External.id); // the display's handle in the engine's list
    // At the release the count had not moved yet, so the cameras let go of the buffers before they
    // were destroyed.
    EXPECT_EQ(m_Record.destroysAtRelease[0], destroysBefore);
    EXPECT_EQ(m_Record.calls["destroy"], destroysBefore + 1);
    EXPECT_EQ(m_Record.displayLists.back(), (std::vector<uintptr_t>{1}));
}

TEST_F(KorvaDisplaysTest, TheDisplayListKeepsTheMainScreenFirstAndStopsAtEight)
{
    // Sized up front, because the addresses of its elements are passed on and a growing vector
    // would move them.
    std::vector<ShellScreen> others(9);
    std::vector<ShellScreen*> screens;
    for (size_t i = 0; i < others.size(); ++i)
    {
        others[i].id = 10 + i;
        others[i].bounds = {100.0, 100.0};
        screens.push_back(&others[i]);
    }
    // The main screen comes last on purpose, so that its first place in the list cannot come from
    // the order given.
    screens.push_back(&m_Main);
    // Called before Start, which then works with this manager and its ten screens.
    DisplayManager::Initialize(screens);
    Start();
    ASSERT_FALSE(m_Record.displayLists.empty());
    const std::vector<uintptr_t>& list = m_Record.displayLists.back();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0], 1u);
    // After the main screen there is room for seven of the nine others, ids 10 to 16; 17 and 18
    // are left out.
    EXPECT_EQ(list[7], 16u);
}

TEST_F(KorvaDisplaysTest, UnchangedBoundsRebuildNothingAndAChangedSettingDoes)
{
    KorvaAppController& controller = Start();
    KorvaView& view = *controller.GetKorvaView();
    // Brings the view up to date with its bounds first, so that the recreation count taken below
    // starts from a settled view.
    view.LayoutSubviews();
    EXPECT_FALSE(view.ShouldRecreateView());
    const int before = view.GetRecreateCount();
    view.RecreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(view.GetRecreateCount(), before);
    // The bounds stay the same; the engine's changed answer alone has to cause the rebuild.
    m_Record.disableDepth = true;
    view.RecreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(view.GetRecreateCount(), before + 1);
    EXPECT_EQ(MainSurface().disableDepthAndStencil, 1);
}

TEST_F(KorvaDisplaysTest, WhilePausedARecreationRunsNoFrame)
{
    KorvaAppController& controller = Start();
    m_Record.paused = true;
    m_Record.shellFrames = 0;
    m_Record.requestedWidth = 600;
    m_Record.requestedHeight = 1000;
    // Picks up the newly requested size and rebuilds the surface at once, paused or not.
    controller.PrepareRepaint();
    EXPECT_EQ(MainSurface().targetWidth, 600u);
    // The surface was rebuilt without the frames that a rotation of a running player draws.
    EXPECT_EQ(m_Record.shellFrames, 0);
}

TEST_F(KorvaDisplaysTest, TheWarmUpFrameIsNotPresented)
{
    m_Controller = std::make_unique<KorvaAppController>(FakeDisplaysEngine(), [](const std::string&) {});
    m_Controller->SetMainScreen(&m_Main);
    m_Controller->DidFinishLaunching(nullptr);
    m_Controller->DidBecomeActive();
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(m_Record.shellFrames, 2);     // the warm-up frame and the first full frame step
    EXPECT_EQ(m_Record.presentedFrames, 1); // only the second reaches the screen
}

TEST_F(KorvaDisplaysTest, ARotationRecreatesAtDidRotateWithTwoFramesUnpresented)
{
    // Set before Start, so that the launch already sees an autorotating build.
    m_Record.autorotating = true;
    KorvaAppController& controller = Start();
    // Start leaves the frame counts of the launch in place, and this test counts its own.
    m_Record.shellFrames = 0;
    m_Record.presentedFrames = 0;
    controller.DeviceOrientationChanged(3);
    EXPECT_EQ(controller.GetKorvaView()->GetContentOrientation(), 3);
    EXPECT_EQ(ShellApplication::Get().GetContentOrientation(), 3); // what the sensors are turned to
    // No queue is drained, so the rotation begins and ends within the call above.
    EXPECT_FALSE(controller.GetKorvaView()->IsRotating());
    // The 750 × 1334 surface with its sides exchanged.
    EXPECT_EQ(MainSurface().systemWidth, 1334u);
    EXPECT_EQ(MainSurface().systemHeight, 750u);
    EXPECT_EQ(m_Record.shellFrames, 2);
    // Both frames redraw at the new size, but ShouldPresentFrame answered no each time.
    EXPECT_EQ(m_Record.presentedFrames, 0);
}

TEST_F(KorvaDisplaysTest, ARotationOnAFixedPortraitBuildChangesNothing)
{
    KorvaAppController& controller = Start();
    m_Record.shellFrames = 0;
    // The same device turn as in the test before, but `autorotating` is false here, so
    // orientation, surface and frame count stay.
    controller.DeviceOrientationChanged(3);
    EXPECT_EQ(controller.GetKorvaView()->GetContentOrientation(), 1);
    EXPECT_EQ(MainSurface().systemWidth, 750u);
    EXPECT_EQ(m_Record.shellFrames, 0);
}

TEST_F(KorvaDisplaysTest, ALandscapeLeftRequestOnAFixedPortraitBuildSwapsTheController)
{
    KorvaAppController& controller = Start();
    m_Record.orientationRequested = true;
    m_Record.requestedOrientation = 4;
    // The request waits in the engine until the next repaint is prepared.
    controller.PrepareRepaint();
    EXPECT_NE(dynamic_cast<KorvaLandscapeLeftOnlyViewController*>(controller.GetRootController()), nullptr);
    EXPECT_EQ(ShellApplication::Get().GetStatusBarOrientation(), 4);
    EXPECT_EQ(controller.GetKorvaView()->GetContentOrientation(), 4);
    EXPECT_EQ(MainSurface().systemWidth, 1334u);
    // The controller cleared the request, so the next repaint does not turn again.
    EXPECT_FALSE(m_Record.orientationRequested);
}

TEST_F(KorvaDisplaysTest, AnAutorotationRefreshWithTheOrientationNoLongerEnabledSwapsTheSpareController)
{
    m_Record.autorotating = true;
    KorvaAppController& controller = Start();
    ShellViewController* first = controller.GetRootController();
    ShellWindow& window = *controller.GetWindow();
    // The window has to be in an orientation that the next line disables; in portrait the current
    // orientation would still be allowed.
    window.SetInterfaceOrientation(3);
    m_Record.landscapeEnabled = false;
    controller.ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    ShellViewController* spare = controller.GetRootController();
    EXPECT_NE(spare, first);
    // Nothing has changed since the first call, so the condition still holds and the two
    // controllers change places again.
    controller.ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    EXPECT_EQ(controller.GetRootController(), first); // a second refresh swaps the first one back
}

TEST_F(KorvaDisplaysTest, ASafeAreaBeforeSystemElevenIsTheWholeView)
{
    // The version decides whether insets count: for 10.3 they are ignored, and the full 812 × 2 =
    // 1624 pixels are the height.
    InitPlatformVersionFlags("10.3");
    ShellView view;
    view.SetContentScaleFactor(2.0f);
    view.SetBounds({375.0, 812.0});
    // The 44 is the top inset and the 34 the bottom one, in points.
    view.SetSafeAreaInsets({44.0, 0.0, 34.0, 0.0});
    ShellSafeArea area = ComputeSafeAreaRect(view);
    EXPECT_EQ(area.y, 0.0f);
    EXPECT_EQ(area.height, 1624.0f);
    InitPlatformVersionFlags("11.0");
    area = ComputeSafeAreaRect(view);
    EXPECT_EQ(area.x, 0.0f);
    EXPECT_EQ(area.y, 68.0f); // the bottom inset: the origin is the bottom-left corner
    EXPECT_EQ(area.width, 750.0f);
    // (812 - 44 - 34) × 2 = 1468: both insets are taken off before scaling to pixels.
    EXPECT_EQ(area.height, 1468.0f);
}

TEST_F(KorvaDisplaysTest, AWideSurfaceReportedAsPortraitIsTurnedByTheEngine)
{
    KorvaAppController& controller = Start();
    KorvaView& view = *controller.GetKorvaView();
    view.WillRotateToOrientation(3, 0);
    view.OnUpdateSurfaceSize({562.5, 1218.0}); // 1125 × 2436 pixels at scale 2
    // The surface is taller than wide while the rotation asked for 3, so the fake engine's rule
    // answers 2, and the view takes the engine's answer over its own.
    EXPECT_EQ(view.GetContentOrientation(), 2);
}

namespace
{
// A plug-in that rewrites the rendering size and counts what it hears.
class SizeRewritingDelegate : public RenderPluginDelegate
{
public:
    // The mask names the hooks that this delegate has; a hook added below needs its bit here as
    // well.
    uint32_t Implements() const override
    {
        return kOnBeforeMainDisplaySurfaceRecreate | kOnAfterMainDisplaySurfaceRecreate | kDidBecomeActive;
    }
    // Writes into the caller's parameters before the surface is built from them, which is how a
    // plug-in imposes its size.
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        params->renderW = 320;
        params->renderH = 480;
    }
    void OnAfterMainDisplaySurfaceRecreate() override { ++afterRecreate; }
    void DidBecomeActive(const ShellUserInfo&) override { ++becameActive; }
    int afterRecreate = 0;
    int becameActive = 0;
};

class DelegateAttachingController : public KorvaAppController
{
public:
    using KorvaAppController::KorvaAppController;
    // A member of the controller and owner of its elements, while the flags hold just a plain
    // pointer to it.
    RenderPluginArrayDelegate array;
    SizeRewritingDelegate* element = nullptr;

protected:
    void ShouldAttachRenderDelegate() override
    {
        auto created = std::make_unique<SizeRewritingDelegate>();
        // Taken before the move below, after which `created` is empty; the array owns the object.
        element = created.get();
        array.GetDelegateArray().push_back(std::move(created));
        GetShellLifecycleFlags().renderDelegate = &array;
    }
};
} // namespace

TEST_F(KorvaDisplaysTest, ARenderDelegateSizesTheSurfaceAndHearsLifecycleTwiceThroughTheArray)
{
    DelegateAttachingController controller(FakeDisplaysEngine(), [](const std::string&) {});
    controller.SetMainScreen(&m_Main);
    controller.DidFinishLaunching(nullptr);
    controller.DidBecomeActive();
    ShellMainQueue::Get().Drain();
    // 320 × 480 comes from the delegate; without it the surface would be 750 × 1334.
    EXPECT_EQ(MainSurface().targetWidth, 320u);
    EXPECT_EQ(MainSurface().targetHeight, 480u);
    ASSERT_NE(controller.element, nullptr);
    EXPECT_EQ(controller.element->GetMainDisplaySurface(), &MainSurface());
    // At least one, because the test does not fix how many recreations the launch makes.
    EXPECT_GE(controller.element->afterRecreate, 1);
    // Drops what the first activation counted, so that the next check covers one activation.
    controller.element->becameActive = 0;
    controller.WillResignActive();
    controller.DidBecomeActive();
    EXPECT_EQ(controller.element->becameActive, 2); // its own subscription and the array's forwarding
    // Run while the local controller still exists, for blocks that the resign queued.
    ShellMainQueue::Get().Drain();
    // The array is destroyed with the controller at the end of this test, so the pointer to it
    // must leave the flags first.
    GetShellLifecycleFlags().renderDelegate = nullptr;
}

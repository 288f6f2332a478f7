// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object model's start-up for these tests is the global environment of PlayerLoopTests.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <thread>

#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/iOS/ShellApplication.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/SplashScreen.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
using Strings = std::vector<std::string>;

// What the frames did, in order.
Strings s_Heard;

// Sits in the slot of the loop's end-of-frame step, so one "frame" entry stands for one pass of
// the player loop. A frame that shows only the splash screen leaves no such entry.
void RecordFrame()
{
    s_Heard.push_back("frame");
}

// The player as it runs frames: the screen manager, a frame counter in the last loop
// step, and the frame state at launch.
class PlayerFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlayerFrameState();
        ShellApplication::Get().Reset();
        CreateScreenManager();
        m_Input = CreateManager<InputManager>(kManagerInput);
        PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateProfilerEndFrame] = &RecordFrame;
        s_Heard.clear();
    }
    void TearDown() override
    {
        // The callback table outlives the fixture, so the recorder has to be taken out by hand or
        // later tests in this process would go on calling it.
        PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateProfilerEndFrame] = nullptr;
        // The default loop is built again by the next test that needs it.
        FreePlayerLoops();
        ReleaseScreenManager();
        // The pointer is null in tests that never called ShowSplashScreen; RemoveManager then
        // returns without touching the manager table.
        RemoveManager(kManagerPlayerSettings, m_PlayerSettings);
        ResetPlayerFrameState();
        ShellApplication::Get().Reset();
        RemoveManager(kManagerInput, m_Input);
        s_Heard.clear();
    }

    // The manager is made without an instance ID and entered in the given table slot. The fixture
    // keeps the pointer and destroys the object in TearDown through RemoveManager.
    template <class T> static T* CreateManager(int slot)
    {
        T* manager = static_cast<T*>(
            Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(slot, manager);
        return manager;
    }
    static void RemoveManager(int slot, Object* manager)
    {
        if (manager == nullptr)
            return;
        // The slot is emptied before the object is deleted, so the manager table does not hold a
        // dangling pointer in between.
        SetManagerInTable(slot, nullptr);
        DeleteObjectInstance(manager);
    }

    // Only creates player settings that ask for a splash screen. What draws it is set separately
    // with SetPlayerSplashScreen, and the tests use both combinations.
    void ShowSplashScreen()
    {
        m_PlayerSettings = CreateManager<PlayerSettings>(kManagerPlayerSettings);
        m_PlayerSettings->GetSplashScreen().m_ShowKorvaSplashScreen = true;
    }

    PlayerSettings* m_PlayerSettings = nullptr;
    InputManager* m_Input = nullptr;
};
} // namespace

// The two entry points are run one after the other to show that each sets both flags afresh: batch
// mode true then false, rendering false then true. Both kinds of frame run the loop, hence two
// entries.
TEST_F(PlayerFrameTest, AFrameSetsBatchModeAndRenderingAndRunsTheLoop)
{
    RunPlayerFrame(true);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsRenderingThisFrame());
    RunPlayerFrameWithRendering();
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(IsRenderingThisFrame());
    EXPECT_EQ(s_Heard, (Strings{"frame", "frame"}));
}

TEST_F(PlayerFrameTest, ProcessEndsWithExitCodeZeroAfterAnExitRequest)
{
    // The shutdown in the frame takes the runtime down, so the whole quit runs in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the outcomes apart: 0 means the process ended inside the frame, 3 means
    // the frame returned to the test body.
    EXPECT_EXIT(
        {
            m_Input->SetExitAfterQuit(true);
            RunPlayerFrameWithRendering();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(PlayerFrameTest, AStopRequestShutsDownAndEndsTheDisplayLink)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Here the frame has to return. The child then reports the display link through its exit code,
    // 5 when it has stopped and 4 when it still runs, so an exit inside the frame with another
    // code fails as well.
    EXPECT_EXIT(
        {
            m_Input->SetStopAfterQuit(true);
            RunPlayerFrameWithRendering();
            std::exit(ShellApplication::Get().IsDisplayLinkRunning() ? 4 : 5);
        },
        testing::ExitedWithCode(5), "");
}

namespace
{
// A first-scene load whose progress the test decides.
class FirstSceneOperation : public AsyncOperation
{
public:
    // The counter belongs to the test and outlives the operation. Its increment in the destructor
    // lets the test see the deletion without reading the deleted object.
    explicit FirstSceneOperation(int* destroyed) : AsyncOperation(kMemDefault), m_Destroyed(destroyed) {}
    ~FirstSceneOperation() override { ++*m_Destroyed; }
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.5f; }
    bool GetAllowSceneActivation() const override { return m_AllowActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation = allow; }

    bool m_Done = false;
    bool m_AllowActivation = false;

private:
    int* m_Destroyed;
};

// Answers given by the recording splash hooks below. They are plain function pointers made from
// lambdas without captures, so their state has to live at file scope.
struct SplashProgress
{
    bool passedFirstStage = false;
    bool finished = false;
};
SplashProgress s_Splash;

// Each hook that acts writes to s_Heard, the same list the loop's frame counter uses, so the order
// of splash work and loop passes can be compared in one place. The last hook, the overlay, is left
// null.
const PlayerSplashScreen kRecordingSplash = {
    [] { return s_Splash.passedFirstStage; },  [] { return s_Splash.finished; },
    [] { s_Heard.push_back("fade out"); },     [](bool paused) { s_Heard.push_back(paused ? "timer paused" : "timer resumed"); },
    [] { s_Heard.push_back("splash frame"); }, nullptr,
};
} // namespace

// Five frames are run. The load is allowed to activate once the first splash stage has passed and
// is destroyed once it is done, but the two "frame" entries come only after the splash reports its
// end.
TEST_F(PlayerFrameTest, TheFirstSceneActivatesBehindTheSplashScreenAndTheLoopWaitsForItsEnd)
{
    ShowSplashScreen();
    s_Splash = SplashProgress();
    SetPlayerSplashScreen(&kRecordingSplash);
    int destroyed = 0;
    FirstSceneOperation* operation = KORVA_NEW(FirstSceneOperation, kMemDefault)(&destroyed);
    SetFirstSceneLoadingAsynchronously(operation);

    RunPlayerFrameWithRendering(); // first stage of the splash: activation stays forbidden
    EXPECT_FALSE(operation->m_AllowActivation);
    s_Splash.passedFirstStage = true;
    RunPlayerFrameWithRendering();
    EXPECT_TRUE(operation->m_AllowActivation);
    operation->m_Done = true;
    RunPlayerFrameWithRendering();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetFirstSceneOperation(), nullptr);
    // The operation is gone by now, yet the flag stays up because the splash has not finished. The
    // flag therefore cannot be used to tell whether an operation still exists.
    EXPECT_TRUE(IsFirstSceneLoadingAsynchronously());
    s_Splash.finished = true;
    RunPlayerFrameWithRendering();
    EXPECT_FALSE(IsFirstSceneLoadingAsynchronously());
    RunPlayerFrameWithRendering();

    EXPECT_EQ(s_Heard, (Strings{"splash frame", "fade out", "timer paused", "splash frame", "timer resumed", "splash frame",
                                "frame", "frame"}));
}

// The settings ask for a splash screen, but this test installs no splash hooks. The first frame
// already allows activation, lowers the loading flag and runs the loop; the operation itself lives
// until a later frame finds it done.
TEST_F(PlayerFrameTest, WithoutASplashScreenTheFirstSceneIsHandedOverAtOnce)
{
    ShowSplashScreen();
    int destroyed = 0;
    FirstSceneOperation* operation = KORVA_NEW(FirstSceneOperation, kMemDefault)(&destroyed);
    SetFirstSceneLoadingAsynchronously(operation);
    RunPlayerFrameWithRendering();
    EXPECT_TRUE(operation->m_AllowActivation);
    EXPECT_FALSE(IsFirstSceneLoadingAsynchronously());
    operation->m_Done = true;
    RunPlayerFrameWithRendering();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(s_Heard, (Strings{"frame", "frame"}));
}

// Calls the step through its slot instead of running a whole pass, so the request can only have
// been taken by that one function.
TEST_F(PlayerFrameTest, UpdateResolutionStepAppliesTheRequest)
{
    RegisterPlayerFrameCallbacks();
    GetScreenManager().RequestResolution(800, 600, -1, -1);
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateResolution]();
    EXPECT_FALSE(GetScreenManager().IsResolutionRequested());
    EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateDeliverIosPlatformEvents], &DeliverIosPlatformEvents);
    // TearDown empties only the end-of-frame slot. These two are cleared here so that the passes
    // of later tests do not run them.
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateResolution] = nullptr;
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateDeliverIosPlatformEvents] = nullptr;
}

namespace
{
int s_FinalizedCount = 0;

void CountFinalized(VelmirObject*)
{
    ++s_FinalizedCount;
}

// Gives the image one class with a counting finalizer. The namespace and class name must match the
// ones the test looks up, and the function is registered under the file name the test opens.
void LoadFinalizerTestAssembly(VelmirImage* image)
{
    VelmirClass* klass =
        VelmirImageAddClass(image, {.nameSpace = "FrameTests", .name = "Finalizable", .size = sizeof(VelmirObject)});
    VelmirClassBuilder(klass).Finalizer(&CountFinalized);
}
} // namespace

// Three unreachable objects are collected before the frame, and the frame alone has to run their
// finalizers. The count is read on return, so they must have finished within RunPlayerFrame.
TEST_F(PlayerFrameTest, EachFrameRunsTheFinalizersOfCollectedGarbage)
{
    VelmirRegisterAssembly("PlayerFrameFinalizerTests.dll", &LoadFinalizerTestAssembly);
    VelmirDomain* domain = VelmirInitializeRootDomain("PlayerFrameFinalizerTests");
    ASSERT_NE(domain, nullptr);
    VelmirAssembly* assembly = VelmirDomainAssemblyOpen(domain, "PlayerFrameFinalizerTests.dll");
    ASSERT_NE(assembly, nullptr);
    VelmirClass* klass = VelmirClassFromName(VelmirAssemblyGetImage(assembly), "FrameTests", "Finalizable");
    ASSERT_NE(klass, nullptr);
    // Made on a thread that ends: nothing on the main thread's stack keeps them.
    std::thread worker(
        [&]
        {
            VelmirThreadAttach(domain);
            for (int i = 0; i < 3; ++i)
                VelmirObjectNew(klass);
        });
    worker.join();
    VelmirGCCollect();
    // Zeroed after the collection, so finalizers that might have run during it are not counted and
    // the expected 3 comes from the frame.
    s_FinalizedCount = 0;
    RunPlayerFrame(true);
    EXPECT_EQ(s_FinalizedCount, 3);
    VelmirRuntimeShutdown();
}

namespace
{
double s_SplashFrameClock = 0.0;
// Stands in for the splash screen's clock, so the test moves time by assignment and the fade does
// not depend on how fast the frames run.
double SplashFrameClock()
{
    return s_SplashFrameClock;
}
const PlayerSplashScreen kEngineSplash = {&IsSplashScreenFadingOrDone, &IsSplashScreenFinished,  &BeginSplashScreenFade,
                                          &SetSplashScreenPaused,      &RenderSplashScreenFrame, &RenderSplashScreenOverlay};

// The fade starts at 10.0 and lasts 0.5 s, so it ends at 10.5. The frame at 10.4 still presents
// the splash, giving two presents, and the frame at 10.6 finds it over and runs the loop.
TEST_F(PlayerFrameTest, TheEngineSplashPresentsFramesUntilItsFadeEndsThenTheLoopRuns)
{
    ShowSplashScreen();
    auto* device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)();
    SetGfxDevice(device);
    s_SplashFrameClock = 10.0;
    SetSplashClock(&SplashFrameClock);
    ResetSplashScreen();
    BeginSplashScreen(); // no logos and no engine logo: the sequence ends at once and the fade takes 0.5 s
    SetPlayerSplashScreen(&kEngineSplash);
    int destroyed = 0;
    FirstSceneOperation* operation = KORVA_NEW(FirstSceneOperation, kMemDefault)(&destroyed);
    // Done before the first frame, so the load never holds up the sequence and only the fade
    // delays the loop.
    operation->m_Done = true;
    SetFirstSceneLoadingAsynchronously(operation);

    RunPlayerFrameWithRendering(); // the splash starts its fade; the finished load is handed over
    EXPECT_EQ(GetSplashScreenState(), kSplashFadingOut);
    s_SplashFrameClock = 10.4;
    RunPlayerFrameWithRendering();
    EXPECT_EQ(device->CountCalls("PresentFrame"), 2);
    EXPECT_EQ(device->CountCalls("Clear(7"), 2);
    // The finished splash hands the frame to the player loop, which runs without a device like the other tests.
    SetGfxDevice(nullptr);
    s_SplashFrameClock = 10.6;
    RunPlayerFrameWithRendering();
    EXPECT_EQ(GetSplashScreenState(), kSplashDone);
    EXPECT_EQ(s_Heard, (Strings{"frame"}));
    EXPECT_EQ(destroyed, 1);

    // Hooks, splash state and clock are global and TearDown does not name them, so the test puts
    // them back itself. The device can be deleted last because it stopped being the current one
    // before the third frame.
    SetPlayerSplashScreen(nullptr);
    ResetSplashScreen();
    SetSplashClock(nullptr);
    KORVA_DELETE(device, kMemGfxDevice);
}
} // namespace

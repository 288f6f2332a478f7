// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object model's start-up for these tests is the global environment of PlayerLoopTests.cpp.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace PlayerPauseTests
{
namespace
{
using Strings = std::vector<std::string>;

// What the scripts of the test world heard, and the engine events that fired, in order.
Strings s_Heard;

// Turns a message into text such as "OnApplicationPause true". Reading the payload as a bool
// relies on both messages being registered with the Bool type in RegisterLifecycleHandlersOnce.
void RecordLifecycleMessage(Component* receiver, int messageIndex, MessageData& data)
{
    (void)receiver;
    s_Heard.push_back(std::string(MessageDispatchTable::GetMessage(messageIndex).name) +
                      (data.GetData<bool>() ? " true" : " false"));
}

// Writes to the same list as the script messages, under a different name, so one comparison shows
// how engine events and messages interleave.
void RecordPauseChanged(bool paused)
{
    s_Heard.push_back(paused ? "pause-changed true" : "pause-changed false");
}

void RecordLowMemory()
{
    s_Heard.push_back("low-memory event");
}

// Uses a text unlike that of the engine event, so that a test can tell which of the two ran first.
void RecordLowMemoryScriptCall()
{
    s_Heard.push_back("CallLowMemory");
}

void RecordDisplayListScriptCall()
{
    s_Heard.push_back("display list");
}

// Transforms stand in for scripts: they receive the lifecycle messages.
void RegisterLifecycleHandlersOnce()
{
    // The dispatch table is shared by the whole process while SetUp runs for each test, so the
    // handlers are added only the first time.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<Transform>(), kOnApplicationPause, &RecordLifecycleMessage, TypeOf<NonObjectType::Bool>());
    table.RegisterCallback(TypeOf<Transform>(), kOnApplicationFocus, &RecordLifecycleMessage, TypeOf<NonObjectType::Bool>());
    // Comes after both registrations, so that the table is built with the two handlers in it.
    table.Initialize();
    s_Registered = true;
}

// The running player: build settings loaded, the screen manager, one listening game object, the pause state
// at launch.
class PlayerPauseTest : public testing::Test
{
protected:
    // The build settings have to be in place before a test pauses, because a pause without them is
    // ignored. The list is cleared last, which drops anything recorded while the world was being
    // set up.
    void SetUp() override
    {
        RegisterLifecycleHandlersOnce();
        ResetPlayerPauseState();
        m_BuildSettings = CreateManager<BuildSettings>(kManagerBuildSettings);
        CreateScreenManager();
        m_Listener = CreateGameObjectWithComponents(core::string("Listener"), "Transform", nullptr);
        EngineCallbacks::Get().playerPauseChanged.Register(&RecordPauseChanged);
        EngineCallbacks::Get().lowMemory.Register(&RecordLowMemory);
        s_Heard.clear();
    }
    void TearDown() override
    {
        // The callbacks go first, so that nothing done during the teardown is recorded.
        EngineCallbacks::Get().playerPauseChanged.Unregister(&RecordPauseChanged);
        EngineCallbacks::Get().lowMemory.Unregister(&RecordLowMemory);
        DestroyObjectWithRules(m_Listener, false);
        ReleaseScreenManager();
        RemoveManager(kManagerBuildSettings, m_BuildSettings);
        ResetPlayerPauseState();
        s_Heard.clear();
    }

    // Creates the object and enters it in the manager table. The fixture remains responsible for
    // it and gives it back through RemoveManager with the same slot.
    template <class T> static T* CreateManager(int slot)
    {
        T* manager = static_cast<T*>(
            Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(slot, manager);
        return manager;
    }
    static void RemoveManager(int slot, Object* manager)
    {
        // Lets TearDown run after a test that has already removed the manager and set its pointer
        // to null.
        if (manager == nullptr)
            return;
        // Emptied before the object is deleted, so the table does not point at a destroyed
        // manager.
        SetManagerInTable(slot, nullptr);
        DeleteObjectInstance(manager);
    }

    BuildSettings* m_BuildSettings = nullptr;
    GameObject* m_Listener = nullptr;
};
} // namespace

// Resigning only queues the pause message and the delivery sends it, so KorvaPause(1) adds just
// the engine event. On the way back the order turns round: KorvaPause(0) fires its event at once,
// while the queued resume message waits for the next delivery. That gives four entries, with no
// message sent twice.
TEST_F(PlayerPauseTest, PauseAndResumeFromTheShellReachScriptsOnceEachThroughTheQueue)
{
    // The shell's order: resign, one repaint, pause; later resume and the next frame.
    PlayerWillResignActive();
    EXPECT_TRUE(IsPausePending());
    DeliverIosPlatformEvents();
    KorvaPause(1);
    EXPECT_TRUE(KorvaIsPaused());
    PlayerDidBecomeActive();
    EXPECT_TRUE(IsResumePending());
    KorvaPause(0);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    DeliverIosPlatformEvents();
    EXPECT_EQ(s_Heard,
              (Strings{"OnApplicationPause true", "pause-changed true", "pause-changed false", "OnApplicationPause false"}));
}

// With no pause queued, KorvaPause(1) has to send the script message itself, and does so before
// the engine event. The resume message still waits for a delivery, so three entries are there
// before it and four after.
TEST_F(PlayerPauseTest, APauseWithoutResignIsSentDirectlyAndTheQueuedResumeFollows)
{
    KorvaPause(1);
    PlayerDidBecomeActive();
    KorvaPause(0);
    EXPECT_EQ(s_Heard, (Strings{"OnApplicationPause true", "pause-changed true", "pause-changed false"}));
    DeliverIosPlatformEvents();
    EXPECT_EQ(s_Heard.back(), "OnApplicationPause false");
    // The queue was emptied by the delivery before, so the count stays at 4.
    DeliverIosPlatformEvents();
    EXPECT_EQ(s_Heard.size(), 4u);
}

// The second call repeats the script message, but the state does not change and so no second
// engine event fires.
TEST_F(PlayerPauseTest, PausingTwiceSendsTheMessageAgainButKeepsTheState)
{
    KorvaPause(1);
    KorvaPause(1);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_EQ(s_Heard, (Strings{"OnApplicationPause true", "pause-changed true", "OnApplicationPause true"}));
}

// Covers two separate reasons. The first resign comes while the player is paused. At the second
// the player is running again, but the resume message has not been delivered, and the resign must
// not disturb it.
TEST_F(PlayerPauseTest, ResignIsIgnoredWhilePausedOrWhileAResumeIsQueued)
{
    KorvaPause(1);
    PlayerWillResignActive();
    EXPECT_FALSE(IsPausePending());
    PlayerDidBecomeActive();
    KorvaPause(0);
    PlayerWillResignActive();
    EXPECT_FALSE(IsPausePending());
    EXPECT_TRUE(IsResumePending());
}

// The first call finds a running player, which has nothing to resume. Later the player is paused,
// but the pause message is still queued because no delivery has run, and that alone holds the
// resume back.
TEST_F(PlayerPauseTest, BecomeActiveIsIgnoredUnlessPausedAndWhileAPauseIsQueued)
{
    PlayerDidBecomeActive();
    EXPECT_FALSE(IsResumePending());
    PlayerWillResignActive();
    KorvaPause(1);
    PlayerDidBecomeActive();
    EXPECT_FALSE(IsResumePending());
}

TEST_F(PlayerPauseTest, PauseStateTransitions)
{
    struct PauseCase
    {
        int from;
        int to;
        int expected;
        const char* event; // fired with notify, or null
    };
    // A request to pause leaves a full pause in force: from paused to pausing the state stays
    // paused. Entering the pausing state and staying paused fire no event even with notify set;
    // reaching paused or running from another state does.
    const PauseCase kCases[] = {
        {kPlayerRunning, kPlayerPaused, kPlayerPaused, "pause-changed true"},
        {kPlayerPaused, kPlayerRunning, kPlayerRunning, "pause-changed false"},
        {kPlayerRunning, kPlayerPausing, kPlayerPausing, nullptr},
        {kPlayerPausing, kPlayerPaused, kPlayerPaused, "pause-changed true"},
        {kPlayerPausing, kPlayerRunning, kPlayerRunning, "pause-changed false"},
        {kPlayerPaused, kPlayerPausing, kPlayerPaused, nullptr},
        {kPlayerPaused, kPlayerPaused, kPlayerPaused, nullptr},
    };
    for (const PauseCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        ResetPlayerPauseState();
        // Reaches the starting state without notifying, and the list is then cleared, so only the
        // second transition is compared.
        SetPlayerPause(c.from, false);
        s_Heard.clear();
        SetPlayerPause(c.to, true);
        EXPECT_EQ(GetPlayerPause(), c.expected);
        EXPECT_EQ(s_Heard, c.event != nullptr ? Strings{c.event} : Strings{});
    }
}

namespace
{
// Stands in for the audio module and records the pause states it is told.
class AudioPauseSpy : public IAudio
{
public:
    void SetRequestPause(bool) override {}
    void SetPlayerPaused(bool pause) override { pauses.push_back(pause); }
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetMixClock() override { return 0; }
    uint32_t GetOutputSampleRate() override { return 0; }
    uint32_t GetMixBufferLength() override { return 0; }
    void NotifyVideoPlayersOfQuit() override {}
    void UpdateVideoPlayers() override {}
    void NotifyVideoPlayersOfSceneChange() override {}
    void ApplyAudioSettings(int32_t) override {}
    int32_t GetDriverCount() override { return 0; }
    bool IsAudioDisabled() override { return true; }

    std::vector<bool> pauses;
};
} // namespace

// Pausing and paused both count as paused for audio, so the first two calls each report true
// although audio was already paused after the first. The repeated pause reports nothing and
// running reports false, which makes three entries from four calls.
TEST_F(PlayerPauseTest, TheAudioModuleIsPausedInEveryStateButRunning)
{
    IAudio* previous = GetAudioModule();
    AudioPauseSpy spy;
    SetAudioModule(&spy);
    SetPlayerPause(kPlayerPausing, false);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPaused, true); // no change: nothing is told
    SetPlayerPause(kPlayerRunning, true);
    // The spy lives on this test's stack, so the former module must be back before the function
    // returns.
    SetAudioModule(previous);
    EXPECT_EQ(spy.pauses, (std::vector<bool>{true, true, false}));
}

TEST_F(PlayerPauseTest, TheDirectorHearsEveryPauseChange)
{
    // Remembers whether a director was there beforehand, so that the test destroys only one it
    // brought into being itself.
    const bool hadDirector = GetDirectorManagerPtr() != nullptr;
    CreateDirectorManager();
    SetPlayerPause(kPlayerPausing, false);
    EXPECT_TRUE(GetDirectorManager().IsPaused()) << "pausing by request pauses the playables like audio";
    SetPlayerPause(kPlayerRunning, true);
    EXPECT_FALSE(GetDirectorManager().IsPaused());
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_TRUE(GetDirectorManager().IsPaused());
    // Leaves the director running again, which matters when it existed before and stays in use.
    SetPlayerPause(kPlayerRunning, true);
    if (!hadDirector)
        DestroyDirectorManager();
}

TEST_F(PlayerPauseTest, PauseIsIgnoredBeforeTheBuildSettingsAreLoaded)
{
    RemoveManager(kManagerBuildSettings, m_BuildSettings);
    // TearDown passes this pointer to RemoveManager, which would delete the object a second time
    // if it were not null.
    m_BuildSettings = nullptr;
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(s_Heard.empty());
}

// Pause and focus each withhold the lock on their own. Pausing drops the applied mode to 0;
// resuming without focus leaves it at 0; only when focus returns to a running player is the lock
// applied again. The requested mode is remembered throughout, as the test sets it just once.
TEST_F(PlayerPauseTest, PauseAndFocusTakeTheCursorLockAwayUntilBothAreBack)
{
    ScreenManager& screen = GetScreenManager();
    screen.SetCursorLockMode(kCursorLockLocked);
    screen.SetCursorInsideWindow(true);
    SetPlayerPause(kPlayerPaused, false);
    EXPECT_EQ(screen.GetAppliedCursorLockMode(), 0);
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    SetPlayerFocus(false);
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ(screen.GetAppliedCursorLockMode(), 0);
    SetPlayerFocus(true);
    EXPECT_EQ(screen.GetAppliedCursorLockMode(), kCursorLockLocked);
}

// Three calls give two messages. The first counts as a change because the reset state does not
// have focus, the second repeats it and is dropped, and the third reports the loss.
TEST_F(PlayerPauseTest, FocusIsSentOnlyWhenItChanges)
{
    SetPlayerFocus(true);
    SetPlayerFocus(true);
    PlayerFocusChanged(false);
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_EQ(s_Heard, (Strings{"OnApplicationFocus true", "OnApplicationFocus false"}));
}

TEST_F(PlayerPauseTest, LowMemoryRunsTheEngineEventThenTheScripts)
{
    PlayerLowMemory();
    // No script call has been set at this point, so the engine event stands alone.
    EXPECT_EQ(s_Heard, Strings{"low-memory event"});
    s_Heard.clear();
    SetLowMemoryScriptCall(&RecordLowMemoryScriptCall);
    NotifyLowMemory();
    EXPECT_EQ(s_Heard, (Strings{"low-memory event", "CallLowMemory"}));
}

TEST_F(PlayerPauseTest, PlatformEventsAreDeliveredInOrderOnce)
{
    SetDisplayListScriptCall(&RecordDisplayListScriptCall);
    // Raised in the reverse of the expected order, to show that delivery follows its own fixed
    // sequence: display list, pause, resume. The second delivery finds nothing left and adds no
    // entries.
    RaiseResumePending();
    RaisePausePending();
    RaiseDisplayListChanged();
    DeliverIosPlatformEvents();
    DeliverIosPlatformEvents();
    EXPECT_EQ(s_Heard, (Strings{"display list", "OnApplicationPause true", "OnApplicationPause false"}));
}

TEST_F(PlayerPauseTest, PauseCallsOffTheMainThreadWarnOnStandardOutputAndGoOn)
{
    testing::internal::CaptureStdout();
    std::thread shellThread([] { PlayerWillResignActive(); });
    // The thread has to finish before the captured output is read, or the warning might not be in
    // it yet.
    shellThread.join();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "Warning: Calling KorvaPause functions should be done on the main thread!\n");
    // The warning does not stop the call: the pause is queued just as it would be from the main
    // thread.
    EXPECT_TRUE(IsPausePending());
}
} // namespace PlayerPauseTests

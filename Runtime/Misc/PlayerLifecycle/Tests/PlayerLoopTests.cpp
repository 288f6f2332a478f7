// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace PlayerLoopTests
{
namespace
{
// The object model as the engine starts it: the behaviour managers and the manager table exist.
class PlayerLoopTestEnvironment : public testing::Environment
{
public:
    // The order matters: types are registered before the registry is initialized, the dispatch
    // table and manager types follow, and the class initializers run last, when all of that is in
    // place. TearDown undoes the two ends in reverse.
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses(); // the Game Center's player images are textures
        GetTypeRegistry().Initialize();
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        FillManagerTypes();
        GetTypeRegistry().CallInitializeClass();
    }
    void TearDown() override
    {
        GetTypeRegistry().CallCleanupClass();
        ExecuteCleanup();
    }
};
// The call runs while globals are being initialized, before the tests start. GoogleTest takes
// ownership of the environment and deletes it, so the pointer is kept only to give the call a
// place to happen.
const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PlayerLoopTestEnvironment);

// What ran, in order: step positions, and kConditionCall for each call of a test loop condition.
constexpr int kConditionCall = -1;
std::vector<int> s_Calls;

// A step function takes no arguments, so the position is built into the function as a template
// argument. Values beyond the real steps are allowed; the replacement tests use 1000 and 2000 as
// marks.
template <int Position> void RecordStep()
{
    s_Calls.push_back(Position);
}

// The fold expands to one assignment per index, so a sequence of kPlayerLoopStepCount fills each
// slot with a recorder of its own position.
template <size_t... Positions> void FillRecordingSlots(std::index_sequence<Positions...>)
{
    ((PlayerLoopCallbacks::Get().stepFunctions[Positions] = &RecordStep<static_cast<int>(Positions)>), ...);
}

// A fixed-step condition that owes s_OwedSteps steps.
int s_OwedSteps = 0;
// Records the call before answering, so the refusal that ends the phase is recorded as well. With
// 2 steps owed it answers true, true, false and leaves three marks.
bool OwedStepsCondition()
{
    s_Calls.push_back(kConditionCall);
    if (s_OwedSteps == 0)
        return false;
    --s_OwedSteps;
    return true;
}

// Distinct fake class handles, one per step name, from a lookup the scripting layer would install.
std::array<char, kPlayerLoopStepCount> s_FakeClasses;
// The address of a step's element in s_FakeClasses serves as its handle, which makes handles
// distinct and non-null; they are compared but never dereferenced here. An unknown name gives
// null.
ScriptingClassPtr FakeStepClass(const char* name)
{
    for (int i = 0; i < kPlayerLoopStepCount; ++i)
        if (std::string(GetDefaultPlayerLoopStepName(i)) == name)
            return reinterpret_cast<ScriptingClassPtr>(&s_FakeClasses[static_cast<size_t>(i)]);
    return nullptr;
}

// Where each phase entry lies in the default loop, with its step count.
struct PhaseLayout
{
    PlayerLoopPhase phase;
    // Index in the flat loop array, where the root is entry 0 and each phase is followed directly
    // by its steps.
    int entryIndex;
    uint64_t stepCount;
};
// Each index follows from the one before as index + step count + 1: Initialization at 1 with 5
// steps puts EarlyUpdate at 7, and 7 + 33 + 1 puts FixedUpdate at 41. A step added to a phase
// shifts all later rows.
constexpr PhaseLayout kPhaseLayout[] = {
    {kPlayerLoopInitialization, 1, 5},   {kPlayerLoopEarlyUpdate, 7, 33}, {kPlayerLoopFixedUpdate, 41, 12},
    {kPlayerLoopPreUpdate, 54, 9},       {kPlayerLoopUpdate, 64, 4},      {kPlayerLoopPreLateUpdate, 69, 10},
    {kPlayerLoopPostLateUpdate, 80, 39},
};
static_assert(std::size(kPhaseLayout) == kPlayerLoopPhaseCount);
// Has to stay equal to the FixedUpdate row above, since the copied loop gets its test condition at
// this index.
constexpr int kFixedUpdateEntry = 41;

class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCallbacks = PlayerLoopCallbacks::Get();
        // Starts from an empty table, so a pass runs only what the test itself installs. The saved
        // copy goes back in TearDown, which keeps other tests' slots intact.
        PlayerLoopCallbacks::Get() = PlayerLoopCallbacks{};
        s_Calls.clear();
        s_OwedSteps = 0;
    }
    void TearDown() override
    {
        FreePlayerLoops();
        SetPlayerLoopStepClassLookup(nullptr);
        SetPlayerLoopMethodInvoker(nullptr);
        SetWorldPlayingThisFrame(true);
        PlayerLoopCallbacks::Get() = m_SavedCallbacks;
    }

    /// A replacement that copies the default loop's shape and slots, with the FixedUpdate phase run by
    /// OwedStepsCondition; the default loop is built first by one pass.
    PlayerLoopEntry* CopyDefaultLoopWithOwedSteps()
    {
        // This pass also runs whatever the slots hold at the time, so callers that count calls
        // must clear s_Calls after making the copy.
        if (GetDefaultPlayerLoop() == nullptr)
            PlayerLoop();
        const PlayerLoopEntry* source = GetDefaultPlayerLoop();
        PlayerLoopEntry* copy = GetCustomPlayerLoopBuffer(kDefaultPlayerLoopEntryCount);
        for (int i = 0; i < kDefaultPlayerLoopEntryCount; ++i)
        {
            // Only the shape and the slot addresses are copied, not names, managed types or
            // conditions. That is why the FixedUpdate condition has to be set separately after the
            // loop.
            copy[i].m_DescendantCount = source[i].m_DescendantCount;
            copy[i].m_NativeFunctionSlot = source[i].m_NativeFunctionSlot;
        }
        copy[kFixedUpdateEntry].m_LoopCondition = &OwedStepsCondition;
        return copy;
    }

    /// The positions of every step outside FixedUpdate, in loop order.
    static std::vector<int> StepsOutsideFixedUpdate(int from, int to)
    {
        std::vector<int> steps;
        // The FixedUpdate steps form one unbroken run of positions and both ends are left out. The
        // upper bound of the range asked for is exclusive.
        for (int p = from; p < to; ++p)
            if (p < kFixedUpdateClearLines || p > kFixedUpdateScriptRunDelayedFixedFrameRate)
                steps.push_back(p);
        return steps;
    }

private:
    PlayerLoopCallbacks m_SavedCallbacks;
};
} // namespace

TEST_F(PlayerLoopTest, DefaultLoopHasTheRootSevenPhasesAndEveryStepSlotInLoopOrder)
{
    SetPlayerLoopStepClassLookup(&FakeStepClass);
    PlayerLoop();

    const PlayerLoopEntry* loop = GetDefaultPlayerLoop();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(GetCurrentPlayerLoop(), loop);
    // The root does not count itself: 7 phases plus 112 steps make 119 entries below it.
    EXPECT_EQ(loop[0].m_DescendantCount, 119u);
    EXPECT_EQ(loop[0].m_NativeFunctionSlot, nullptr);
    for (const PhaseLayout& layout : kPhaseLayout)
    {
        const PlayerLoopPhaseRange& range = GetDefaultPlayerLoopPhase(layout.phase);
        SCOPED_TRACE(range.name);
        const PlayerLoopEntry& phase = loop[layout.entryIndex];
        EXPECT_EQ(phase.m_DescendantCount, layout.stepCount);
        EXPECT_EQ(phase.m_NativeFunctionSlot, nullptr);
        EXPECT_EQ(phase.m_LoopCondition, layout.phase == kPlayerLoopFixedUpdate ? &FixedUpdateCondition : nullptr);
        for (int k = 0; k < range.stepCount; ++k)
        {
            const int position = range.firstIndex + k;
            // The extra 1 skips the phase's own entry: the Update phase lies at 64, so its first
            // step is entry 65.
            const PlayerLoopEntry& step = loop[layout.entryIndex + 1 + k];
            EXPECT_EQ(step.m_DescendantCount, 0u);
            // An entry holds the address of the slot, not the function in it. A function installed
            // or removed after the loop was built therefore takes effect without a rebuild.
            EXPECT_EQ(step.m_NativeFunctionSlot, &PlayerLoopCallbacks::Get().stepFunctions[position]);
            EXPECT_EQ(step.m_ManagedType, FakeStepClass(GetDefaultPlayerLoopStepName(position)));
            EXPECT_EQ(step.m_LoopCondition, nullptr);
            EXPECT_TRUE(step.m_Name.empty());
        }
    }
}

TEST_F(PlayerLoopTest, EveryFilledStepRunsOncePerPassInLoopOrder)
{
    FillRecordingSlots(std::make_index_sequence<kPlayerLoopStepCount>());

    // Without a loaded time manager no fixed step is owed: FixedUpdate runs zero times, the rest once.
    const std::vector<int> expected = StepsOutsideFixedUpdate(0, kPlayerLoopStepCount);
    PlayerLoop();
    EXPECT_EQ(s_Calls, expected);
    s_Calls.clear();
    // The first pass also had to build the loop; the second shows that the loop already built
    // gives the same order.
    PlayerLoop();
    EXPECT_EQ(s_Calls, expected);
}

// The condition is asked before each round and once more to end the phase. With 3 steps owed that
// makes four condition marks and three rounds of the 12 fixed steps, between the steps of the
// earlier and later phases.
TEST_F(PlayerLoopTest, FixedUpdateRepeatsOncePerOwedStepEachStartingWithTheCondition)
{
    FillRecordingSlots(std::make_index_sequence<kPlayerLoopStepCount>());
    for (int owed : {0, 1, 3})
    {
        SCOPED_TRACE(owed);
        // A new copy is set for each case, and the marks left by building it are cleared before
        // the measured pass.
        SetPendingPlayerLoop(CopyDefaultLoopWithOwedSteps());
        s_Calls.clear();
        s_OwedSteps = owed;
        PlayerLoop();

        std::vector<int> expected = StepsOutsideFixedUpdate(0, kFixedUpdateClearLines);
        for (int i = 0; i < owed; ++i)
        {
            expected.push_back(kConditionCall);
            for (int p = kFixedUpdateClearLines; p <= kFixedUpdateScriptRunDelayedFixedFrameRate; ++p)
                expected.push_back(p);
        }
        expected.push_back(kConditionCall);
        const std::vector<int> rest = StepsOutsideFixedUpdate(kPreUpdatePhysicsUpdate, kPlayerLoopStepCount);
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(s_Calls, expected);
    }
}

namespace
{
// The step of the one-step replacement loop points here instead of into the callback table, so a
// test can change what that loop runs without building it again.
PlayerLoopStepFunction s_ReplacementSlot = nullptr;

// Builds a root with a single step and sets it as pending. It has the signature of a step
// function, so it can run from inside a pass; kConditionCall serves here only as a mark that it
// ran.
void SetSingleStepReplacement()
{
    s_Calls.push_back(kConditionCall);
    PlayerLoopEntry* root = GetCustomPlayerLoopBuffer(2);
    root[0].m_DescendantCount = 1;
    root[1].m_NativeFunctionSlot = &s_ReplacementSlot;
    SetPendingPlayerLoop(root);
}
} // namespace

// The pass that sets the replacement still reaches its own last step, and the current loop stays
// the default one. Swapping at once would pull the entries from under the running pass.
TEST_F(PlayerLoopTest, ReplacementSetDuringAPassIsAdoptedAtTheStartOfTheNextPass)
{
    PlayerLoopCallbacks::Get().stepFunctions[kUpdateScriptRunBehaviourUpdate] = &SetSingleStepReplacement;
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateProfilerEndFrame] = &RecordStep<kPostLateUpdateProfilerEndFrame>;
    s_ReplacementSlot = &RecordStep<1000>;

    PlayerLoop();
    EXPECT_EQ(s_Calls, (std::vector<int>{kConditionCall, kPostLateUpdateProfilerEndFrame}));
    EXPECT_EQ(GetCurrentPlayerLoop(), GetDefaultPlayerLoop());

    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(s_Calls, (std::vector<int>{1000}));
    EXPECT_NE(GetCurrentPlayerLoop(), GetDefaultPlayerLoop());

    // A second replacement is built beside the running one and replaces it at the following pass.
    s_Calls.clear();
    s_ReplacementSlot = &SetSingleStepReplacement;
    PlayerLoop();
    // This loop has just set its own successor, so the new entries must not have been written over
    // it. The next pass has to show a different address and run the 2000 recorder.
    const PlayerLoopEntry* first = GetCurrentPlayerLoop();
    s_ReplacementSlot = &RecordStep<2000>;
    PlayerLoop();
    EXPECT_NE(GetCurrentPlayerLoop(), first);
    EXPECT_EQ(s_Calls, (std::vector<int>{kConditionCall, 2000}));
}

TEST_F(PlayerLoopTest, AfterTheScriptingDomainUnloadsTheNextPassRunsTheDefaultLoop)
{
    PlayerLoopCallbacks::Get().stepFunctions[kUpdateScriptRunBehaviourUpdate] = &RecordStep<kUpdateScriptRunBehaviourUpdate>;
    s_ReplacementSlot = &RecordStep<1000>;
    PlayerLoop();
    // Called outside a pass this time, so the very next pass adopts the replacement and the test
    // starts from a custom loop.
    SetSingleStepReplacement();
    PlayerLoop();
    ASSERT_NE(GetCurrentPlayerLoop(), GetDefaultPlayerLoop());

    // Raised by hand in place of a real unload. The pass after it must record only the default
    // loop's step, not 1000.
    EngineCallbacks::Get().beforeScriptingDomainUnload.Invoke();
    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(GetCurrentPlayerLoop(), GetDefaultPlayerLoop());
    EXPECT_EQ(s_Calls, (std::vector<int>{kUpdateScriptRunBehaviourUpdate}));
}

namespace
{
std::vector<ScriptingMethodPtr> s_InvokedMethods;
// Takes the place of the scripting layer's invoker and checks that the loop passes no target
// object along with the method.
void RecordInvokedMethod(ScriptingMethodPtr method, ScriptingObjectPtr target)
{
    EXPECT_EQ(target, nullptr);
    s_InvokedMethods.push_back(method);
}
} // namespace

// The first step has both a slot address and a method, and the slot holds no function; the second
// has only a method. Just the second method may be invoked, so it is the presence of the slot
// address that decides, not its content.
TEST_F(PlayerLoopTest, AStepWithANativeSlotNeverRunsItsManagedMethodEvenWhenTheSlotIsEmpty)
{
    // Two bytes supply two distinct addresses to use as method handles. The recording invoker only
    // stores them, so nothing reads through them.
    char methods[2];
    ScriptingMethodPtr shadowed = reinterpret_cast<ScriptingMethodPtr>(&methods[0]);
    ScriptingMethodPtr managed = reinterpret_cast<ScriptingMethodPtr>(&methods[1]);
    s_InvokedMethods.clear();
    SetPlayerLoopMethodInvoker(&RecordInvokedMethod);
    PlayerLoop();

    PlayerLoopEntry* root = GetCustomPlayerLoopBuffer(3);
    root[0].m_DescendantCount = 2;
    s_ReplacementSlot = nullptr;
    root[1].m_NativeFunctionSlot = &s_ReplacementSlot;
    root[1].m_UpdateMethod = shadowed;
    root[2].m_UpdateMethod = managed;
    SetPendingPlayerLoop(root);
    PlayerLoop();
    EXPECT_EQ(s_InvokedMethods, (std::vector<ScriptingMethodPtr>{managed}));
}

namespace
{
// Starts a pass from within a step. The inner pass must return without running steps, or it would
// reach this function again and recurse without end.
void RunNestedPass()
{
    s_Calls.push_back(kConditionCall);
    PlayerLoop();
}
} // namespace

TEST_F(PlayerLoopTest, ANestedPassLogsAnErrorAndTheOuterPassGoesOn)
{
    PlayerLoopCallbacks::Get().stepFunctions[kUpdateScriptRunBehaviourUpdate] = &RunNestedPass;
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateProfilerEndFrame] = &RecordStep<kPostLateUpdateProfilerEndFrame>;
    LogCapture log;
    PlayerLoop();
    EXPECT_TRUE(log.Contains("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                             "recursively. Please contact Customer Support with a sample project so that we can "
                             "reproduce the problem and troubleshoot it."));
    // A single mark shows that the inner pass ran no steps, and the end-of-frame position shows
    // that the outer pass carried on after the error.
    EXPECT_EQ(s_Calls, (std::vector<int>{kConditionCall, kPostLateUpdateProfilerEndFrame}));

    // The flag is down again after the pass: the next one runs normally.
    log.Clear();
    PlayerLoopCallbacks::Get().stepFunctions[kUpdateScriptRunBehaviourUpdate] = nullptr;
    PlayerLoop();
    EXPECT_FALSE(log.Contains("abnormal situation"));
}

namespace
{
std::vector<int32_t> s_DelayedRuns;
// The run mode travels as an integer inside the user data pointer, so the recorded list tells
// which kind of delayed call ran and in which order.
bool RecordDelayedCall(Object*, void* userData)
{
    s_DelayedRuns.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(userData)));
    return false;
}
} // namespace

// One call of each mode is queued per case. With the world stopped only the dynamic one runs; with
// it playing the fixed one runs first, since FixedUpdate comes before the later phases.
TEST_F(PlayerLoopTest, FixedScriptStepsRunOnlyWhileTheWorldPlaysAndTheFrameStepsAlways)
{
    TimeManagerTestWorld time; // delayed calls are timed by the time manager
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(Object::CreateByType(
        TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerDelayedCall, manager);
    RegisterPlayerLoopCallbacks();
    // Made before any call is queued, because making the copy runs a full pass of the default
    // loop, which could otherwise use up the calls.
    PlayerLoopEntry* loop = CopyDefaultLoopWithOwedSteps();

    struct Case
    {
        bool playing;
        std::vector<int32_t> runs;
    };
    const Case cases[] = {
        {false, {kRunDynamicFrameRate}},
        {true, {kRunFixedFrameRate, kRunDynamicFrameRate}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.playing);
        for (int32_t mode : {kRunFixedFrameRate, kRunDynamicFrameRate})
            manager->CallDelayed(&RecordDelayedCall, manager->GetInstanceID(), reinterpret_cast<void*>(intptr_t(mode)), nullptr,
                                 mode, 0.0f, 0.0f);
        s_DelayedRuns.clear();
        // One fixed step is owed in both cases, so a missing fixed call is due to the world not
        // playing and not to a phase that never ran.
        s_OwedSteps = 1;
        SetWorldPlayingThisFrame(c.playing);
        // Runs the copied entries directly, without making them the pending loop.
        RunPlayerLoopSystems(*loop);
        EXPECT_EQ(s_DelayedRuns, c.runs);
        // In the first case the fixed call is still waiting at this point. Left in place, it would
        // run in the second case and add an entry to the list.
        manager->ClearAll();
    }

    DeleteObjectInstance(manager);
}

// The rows share one pending present and must stay in this order. Row 1 uses it up, so row 2
// presents nothing; the last row shows that presenting after the draw does not bring it back, and
// mode 2 never presents here.
TEST(PlayerLoopPresentDecision, PresentsAfterDrawAlwaysBeforeTheNextUpdateOnlyAtTheFirstDecision)
{
    struct Case
    {
        int mode;
        bool presents;
    };
    // In decision order: the first decision of the process uses up the pending present. Other tests of this process
    // may have run the present step already.
    ResetPresentDecision();
    const Case cases[] = {
        {kFramePresentBeforeNextUpdate, true},
        {kFramePresentBeforeNextUpdate, false},
        {kFramePresentAfterDraw, true},
        {kFramePresentAfterDraw, true},
        {2, false},
        {kFramePresentBeforeNextUpdate, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecutePresentDecision(c.mode), c.presents) << "mode " << c.mode;
}

// The cleanup step collects the temporary render textures, then calls hook 13, where the modules age their caches.
int s_CacheAgings = 0;
// Drives the step through its slot, first without a hook, which must be harmless, then twice with
// one. The count of 2 shows that the hook is called once for each run of the step.
TEST(PlayerLoopCachedData, TheEarlyUpdateCleanupStepAgesTheModulesCaches)
{
    PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    PlayerLoopStepFunction* slots = callbacks.stepFunctions;
    const PlayerLoopStepFunction savedStep = slots[kEarlyUpdatePlayerCleanupCachedData];
    const PlayerLoopStepFunction savedHook = callbacks.cachedDataCleanup;
    RegisterPlayerLoopCallbacks();
    ASSERT_NE(slots[kEarlyUpdatePlayerCleanupCachedData], nullptr);

    callbacks.cachedDataCleanup = nullptr;
    slots[kEarlyUpdatePlayerCleanupCachedData](); // no module cache: only the render textures
    s_CacheAgings = 0;
    callbacks.cachedDataCleanup = [] { ++s_CacheAgings; };
    slots[kEarlyUpdatePlayerCleanupCachedData]();
    slots[kEarlyUpdatePlayerCleanupCachedData]();
    EXPECT_EQ(s_CacheAgings, 2);

    // This test does not use the fixture that saves the callback table, so it restores the hook
    // and the step slot it worked with itself.
    callbacks.cachedDataCleanup = savedHook;
    slots[kEarlyUpdatePlayerCleanupCachedData] = savedStep;
}
} // namespace PlayerLoopTests

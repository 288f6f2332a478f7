// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Input/TimeManager.h"

using Events = std::vector<std::string>;

namespace
{
// The user data of a test call: its name, what its callback answers, and an optional action.
struct Call
{
    // Serves both as the event text and as the key NameIs compares.
    const char* name;
    // Handed back by RecordCall: true asks the manager to release the user data after a call that
    // does not repeat.
    bool releaseAfterCall = true;
    // Runs inside the callback, that is, while the manager is in the middle of its pass.
    void (*action)(Call& self) = nullptr;
    // A count rather than a flag, so that a second release of the same user data shows up.
    int cleanups = 0;
};

// The name is recorded before the action runs, so events the action causes follow it in the list.
bool RecordCall(Object*, void* userData)
{
    Call& call = *static_cast<Call*>(userData);
    TestEvents().push_back(call.name);
    if (call.action != nullptr)
        call.action(call);
    return call.releaseAfterCall;
}

// A second callback address, so that tests can tell records apart by callback. It does not look at
// its user data.
bool OtherCallback(Object*, void*)
{
    TestEvents().push_back("other");
    return true;
}

// Only records the release and frees nothing, as the calls are locals of the tests.
void ReleaseCall(void* userData)
{
    Call& call = *static_cast<Call*>(userData);
    ++call.cleanups;
    TestEvents().push_back(std::string("release ") + call.name);
}

// The predicate interface passes a plain void pointer, hence the const_cast on the string literals
// at the callers; the text is only read here.
bool NameIs(void* userData, void* argument)
{
    return std::strcmp(static_cast<Call*>(userData)->name, static_cast<const char*>(argument)) == 0;
}

// Fixture that installs a delayed call manager in the manager table next to a game time the test
// controls. A test schedules Call records bound to the target, moves time with AdvanceTo and runs
// passes with Pass. RecordCall and ReleaseCall write what happened to the shared event list, in
// order. Scheduling and time alone run nothing; a call happens in a pass or when the manager is
// emptied.
class DelayedCallManagerTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        m_Manager = static_cast<DelayedCallManager*>(Object::CreateByType(
            TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerDelayedCall, m_Manager);
        m_Target = MakeGameObject("Target");
    }
    // The user data of the calls lives on each test's stack: a test that leaves records empties the manager
    // before it ends.
    void TearDown() override
    {
        // Takes the manager from the table and not from m_Manager: a test may have destroyed it
        // already, which empties the table entry but leaves m_Manager pointing at the old object.
        DeleteObjectInstance(GetManagerFromTable(kManagerDelayedCall));
        GameObjectTest::TearDown();
    }

    void Schedule(Call& call, int32_t mode, float delay, float repeatRate = 0.0f)
    {
        GetDelayedCallManager().CallDelayed(&RecordCall, m_Target->GetInstanceID(), &call, &ReleaseCall, mode, delay, repeatRate);
    }
    /// Runs frames of at most 0.25 s (fixed steps included) until game time reaches `seconds`.
    void AdvanceTo(double seconds)
    {
        // AdvanceTo(0.27) from 0 runs a frame of 0.25 s and one of 0.02 s. A time that is already
        // reached runs no frame.
        while (GetTimeManager().GetDynamicTime() < seconds)
            m_Time.RunFrame(std::min(0.25, seconds - GetTimeManager().GetDynamicTime()));
    }
    // Clears the events first, so releases recorded between passes do not appear in the result.
    Events Pass(int32_t modeMask)
    {
        TestEvents().clear();
        GetDelayedCallManager().Update(modeMask);
        return TestEvents();
    }

    // Game time starts at 0 and moves only when a test runs frames.
    TimeManagerTestWorld m_Time;
    DelayedCallManager* m_Manager = nullptr;
    GameObject* m_Target = nullptr;
};

// An action is a plain function pointer and its lambda cannot capture, so tests pass it their
// second call or the target's ID through these two variables.
Call* s_Victim = nullptr;
InstanceID s_TargetID = kInstanceIDNone;
} // namespace

TEST_F(DelayedCallManagerTest, DueCallsRunInTheirPassKindInTimeOrder)
{
    Call fixed{"fixed"}, dynamic{"dynamic"}, startup{"startup"}, later{"later"}, same{"same"};
    // Scheduled first but due last, so running in order of scheduling would show.
    Schedule(later, kRunDynamicFrameRate, 2.0f);
    Schedule(dynamic, kRunDynamicFrameRate, 0.5f);
    Schedule(fixed, kRunFixedFrameRate, 0.5f);
    Schedule(same, kRunDynamicFrameRate, 0.5f);
    // A negative delay is already due. The record matches all three pass kinds, yet the first
    // matching pass uses it up and the later ones do not run it again.
    Schedule(startup, kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame, -10.0f);

    AdvanceTo(1.0);
    EXPECT_EQ(Pass(kRunStartupFrame), (Events{"startup", "release startup"}));
    // Both are due at 0.5; equal times keep the order of scheduling.
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"dynamic", "release dynamic", "same", "release same"}));
    EXPECT_EQ(Pass(kRunFixedFrameRate), (Events{"fixed", "release fixed"}));
    EXPECT_EQ(Pass(kRunDynamicFrameRate), Events{});
    EXPECT_EQ(m_Manager->GetRecordCount(), 1u);
    // `later`, due at 2.0, is still recorded and points to a local of this test.
    m_Manager->ClearAll();
}

TEST_F(DelayedCallManagerTest, TheClockIsChosenByTheMode)
{
    // Inside the first fixed step of a frame the fixed line (active) trails the frame's time by 0.09 s.
    AdvanceTo(0.27);
    // Steps the clock by hand instead of using RunFrame, because the test has to stop between the
    // frame's fixed steps.
    m_Time.Clock().Advance(0.1);
    TimeManager& time = GetTimeManager();
    time.Update();
    ASSERT_TRUE(time.StepFixedTime());
    ASSERT_GT(time.GetDynamicTime() - time.GetFixedTime(), 0.08);
    Call fixed{"fixed"}, dynamic{"dynamic"}, both{"both"}, current{"current"}, currentAfter{"current after"};
    Schedule(fixed, kRunFixedFrameRate, 1.0f);
    Schedule(dynamic, kRunDynamicFrameRate, 1.0f);
    Schedule(both, kRunFixedFrameRate | kRunDynamicFrameRate, 1.0f);
    // Without a fixed or dynamic bit the clock active at the time of scheduling counts: the fixed
    // line here, the frame's own time for `currentAfter` below.
    Schedule(current, kRunStartupFrame, 1.0f);
    // After the frame's fixed steps the frame's own time is active.
    while (time.StepFixedTime())
    {
    }
    Schedule(currentAfter, kRunStartupFrame, 1.0f);

    const int32_t all = kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame;
    // The frame time is about 0.37 and the fixed line was about 0.28. Calls timed on the fixed
    // line are due at 1.28, the others at 1.37; this advances to 1.32, between the two, and the
    // next step to 1.42. `both` runs in the first group, so the fixed bit wins over the dynamic
    // one.
    AdvanceTo(time.GetDynamicTime() + 0.95);
    EXPECT_EQ(Pass(all), (Events{"fixed", "release fixed", "both", "release both", "current", "release current"}));
    AdvanceTo(time.GetDynamicTime() + 0.1);
    EXPECT_EQ(Pass(all), (Events{"dynamic", "release dynamic", "current after", "release current after"}));
}

TEST_F(DelayedCallManagerTest, WaitForNextFrameNeverRunsInTheFrameItWasScheduledIn)
{
    AdvanceTo(5.0);
    Call call{"next frame"};
    // With a delay of 0 the call is due at once; only the flag holds it back in this frame.
    Schedule(call, kRunDynamicFrameRate | kWaitForNextFrame, 0.0f);
    EXPECT_EQ(Pass(kRunDynamicFrameRate), Events{});
    m_Time.RunFrame(0.01);
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"next frame", "release next frame"}));
}

TEST_F(DelayedCallManagerTest, ACallScheduledDuringAPassRunsInTheNextPass)
{
    Call inner{"inner"};
    s_Victim = &inner;
    Call outer{"outer"};
    outer.action = [](Call&) {
        GetDelayedCallManager().CallDelayed(&RecordCall, kInstanceIDNone, s_Victim, &ReleaseCall, kRunDynamicFrameRate, 0.0f,
                                            0.0f);
    };
    // The inner call is due at the same time as the outer one, so it is not its time that keeps it
    // out of the running pass.
    Schedule(outer, kRunDynamicFrameRate, 0.0f);
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"outer", "release outer"}));
    // Bound to no object: dropped with its user data released, never called.
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"release inner"}));
}

TEST_F(DelayedCallManagerTest, NonFiniteTimesAreRefusedAndLaterCallsStillRun)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float delay;
        float repeatRate;
    };
    // NaN compares false with every number, so a record with such a time would have no place in an
    // order by due time. Either argument alone is enough for a refusal, whatever the other one is.
    const Case refused[] = {{nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {0.0f, nan}, {0.5f, inf}, {0.5f, -inf}};
    Call rejected{"rejected"};
    for (const Case& entry : refused)
    {
        SCOPED_TRACE(testing::Message() << entry.delay << " every " << entry.repeatRate);
        EXPECT_FALSE(GetDelayedCallManager().CallDelayed(&RecordCall, m_Target->GetInstanceID(), &rejected, &ReleaseCall,
                                                         kRunDynamicFrameRate, entry.delay, entry.repeatRate));
    }
    EXPECT_EQ(m_Manager->GetRecordCount(), 0u);
    EXPECT_EQ(rejected.cleanups, 0); // the caller keeps its user data

    Call once{"once"}, repeating{"repeat"};
    Schedule(once, kRunDynamicFrameRate, 0.5f);
    Schedule(repeating, kRunDynamicFrameRate, 0.25f, 0.5f);
    // The repeating call is due at 0.25 and then at 0.75, the single one at 0.5. At 0.3 only the
    // first of these is due; at 0.8 the other two are, in time order.
    AdvanceTo(0.3);
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"repeat"}));
    AdvanceTo(0.8);
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"once", "release once", "repeat"}));
    m_Manager->ClearAll();
}

TEST_F(DelayedCallManagerTest, ALateRepeatingCallCatchesUpOncePerPass)
{
    Call repeating{"repeat"};
    Schedule(repeating, kRunDynamicFrameRate, 0.0f, 0.1f);
    // Halfway between the due times 1.0 and 1.1, so rounding in the repeated addition of 0.1
    // cannot change the number of calls.
    AdvanceTo(1.05);
    // The only record has been passed when its copy for 0.1 is inserted, so the copy, though
    // overdue, is left for the next pass.
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"repeat"}));
    // The repetition goes on using the user data, so it is not released although the callback
    // returned true. ClearAll releases it once at the end.
    EXPECT_EQ(repeating.cleanups, 0);
    EXPECT_EQ(m_Manager->GetRecordCount(), 1u);

    // Each repetition is due one repeat rate after the previous due time, not after now: the calls due at
    // 0.1 .. 1.0 run one per pass, the one due at 1.1 waits.
    for (int i = 1; i <= 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"repeat"}));
    }
    EXPECT_EQ(Pass(kRunDynamicFrameRate), Events{});
    m_Manager->ClearAll();
    EXPECT_EQ(repeating.cleanups, 1);
}

TEST_F(DelayedCallManagerTest, ARepeatedCopySortingAfterThePassCursorRunsAgainInThePass)
{
    Call repeating{"repeat"}, between{"between"};
    Schedule(repeating, kRunDynamicFrameRate, 0.0f, 0.1f);
    Schedule(between, kRunDynamicFrameRate, 0.05f);
    AdvanceTo(1.0);
    // The call at 0.0 inserts its copy at 0.1, behind `between` at 0.05, where the pass has yet to
    // go, so the copy runs too. The next copy, for 0.2, comes when nothing is left to visit and
    // waits.
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"repeat", "between", "release between", "repeat"}));
    m_Manager->ClearAll();
}

TEST_F(DelayedCallManagerTest, CancellingTheRecordAtThePassCursorContinuesAfterIt)
{
    Call first{"first"}, second{"second"}, third{"third"};
    s_TargetID = m_Target->GetInstanceID();
    // While `first` runs, the record of `second` is the next to be visited, and the action removes
    // exactly that one.
    first.action = [](Call&)
    { GetDelayedCallManager().CancelCallDelayed(s_TargetID, &RecordCall, &NameIs, const_cast<char*>("second")); };
    Schedule(first, kRunDynamicFrameRate, 0.0f);
    Schedule(second, kRunDynamicFrameRate, 0.0f);
    Schedule(third, kRunDynamicFrameRate, 0.0f);
    // "release second" comes before "release first" because the cancellation happens inside the
    // callback of `first`, before the manager acts on its return value.
    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"first", "release second", "release first", "third", "release third"}));
}

TEST_F(DelayedCallManagerTest, UserDataIsReleasedOnlyWhenTheCallAsksOrCannotRun)
{
    Call keeps{"keeps"}, orphan{"orphan"};
    keeps.releaseAfterCall = false;
    Schedule(keeps, kRunDynamicFrameRate, 0.0f);
    GameObject* doomed = MakeGameObject("Doomed");
    GetDelayedCallManager().CallDelayed(&RecordCall, doomed->GetInstanceID(), &orphan, &ReleaseCall, kRunDynamicFrameRate, 0.0f,
                                        0.0f);
    // Destroying the object does not touch the record; the next pass finds the object gone, skips
    // the callback and releases the user data.
    DeleteObjectInstance(doomed);

    EXPECT_EQ(Pass(kRunDynamicFrameRate), (Events{"keeps", "release orphan"}));
    EXPECT_EQ(keeps.cleanups, 0);
    EXPECT_EQ(orphan.cleanups, 1);
    EXPECT_EQ(m_Manager->GetRecordCount(), 0u);
}

TEST_F(DelayedCallManagerTest, CancellationAndQueriesSelectByObjectCallbackAndPredicate)
{
    Call a{"a"}, b{"b"}, c{"c"};
    const InstanceID target = m_Target->GetInstanceID();
    DelayedCallManager& manager = GetDelayedCallManager();
    Schedule(a, kRunDynamicFrameRate, 1.0f);
    Schedule(b, kRunDynamicFrameRate, 1.0f);
    manager.CallDelayed(&OtherCallback, target, &c, &ReleaseCall, kRunDynamicFrameRate, 1.0f, 0.0f);

    EXPECT_TRUE(manager.HasDelayedCall(target, &RecordCall, nullptr, nullptr));
    EXPECT_TRUE(manager.HasDelayedCall(target, &RecordCall, &NameIs, const_cast<char*>("b")));
    // A record named "c" exists, but with the other callback: callback and predicate must both
    // match.
    EXPECT_FALSE(manager.HasDelayedCall(target, &RecordCall, &NameIs, const_cast<char*>("c")));
    EXPECT_FALSE(manager.HasDelayedCall(target + 2, &RecordCall, nullptr, nullptr));

    TestEvents().clear();
    manager.CancelCallDelayed(target, &RecordCall, &NameIs, const_cast<char*>("a"));
    EXPECT_EQ(TestEvents(), (Events{"release a"}));
    manager.CancelCallDelayed2(target, &OtherCallback, nullptr);
    EXPECT_EQ(TestEvents(), (Events{"release a", "release c"}));
    // Matches a record with either of the two callbacks. The one with OtherCallback is already
    // gone, so `b` is found through RecordCall.
    manager.CancelCallDelayed2(target, &OtherCallback, &RecordCall);
    EXPECT_EQ(TestEvents(), (Events{"release a", "release c", "release b"}));
    EXPECT_EQ(manager.GetRecordCount(), 0u);
}

TEST_F(DelayedCallManagerTest, ClearAllCallsRunOnClearAllRecordsOfLiveObjectsOnce)
{
    Call destroyLater{"destroy later"}, plain{"plain"}, orphan{"orphan"};
    // Not due for 5 s; the clear-all flag alone makes it run when the manager is emptied.
    Schedule(destroyLater, kRunFixedFrameRate | kRunDynamicFrameRate | kRunOnClearAll, 5.0f);
    Schedule(plain, kRunDynamicFrameRate, 1.0f);
    GameObject* doomed = MakeGameObject("Doomed");
    GetDelayedCallManager().CallDelayed(&RecordCall, doomed->GetInstanceID(), &orphan, &ReleaseCall, kRunOnClearAll, 2.0f, 0.0f);
    DeleteObjectInstance(doomed);

    TestEvents().clear();
    // Destroying the manager empties it the same way.
    DeleteObjectInstance(m_Manager);
    EXPECT_EQ(GetManagerFromTable(kManagerDelayedCall), nullptr);
    // The records go in order of due time, 1.0, 2.0 and 5.0. `plain` lacks the flag and `orphan`
    // has lost its object, so both are only released; the last one is called first and then
    // released.
    EXPECT_EQ(TestEvents(), (Events{"release plain", "release orphan", "destroy later", "release destroy later"}));
    EXPECT_EQ(destroyLater.cleanups, 1);
}

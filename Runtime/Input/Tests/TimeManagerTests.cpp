// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace TimeManagerTests
{
namespace
{
// Checks game time frame by frame against a clock that the test moves by hand. A frame moves the
// clock, updates the dynamic line, then runs fixed steps until none is owed; the general getters
// read the fixed line during a step and the dynamic line after the last one. The first two frames
// after a reset do not follow the clock, so tests that measure ordinary frames run those two
// first. Further tests pass the four settings through Transfer to check their order, their
// clamping and their binary form.
constexpr double kTolerance = 1e-6;
constexpr float kFixedStep = TimeManager::kDefaultFixedTimestep;

// GoogleTest builds a new fixture for each TEST_F, so every such test gets its own manager at
// frame 0 and a clock at 100.
class TimeManagerTest : public testing::Test
{
protected:
    TimeManager& Time() { return m_World.Time(); }
    int RunFrame(double realSeconds) { return m_World.RunFrame(realSeconds); }
    /// The two frames after a reset: one that holds game time, one that advances it by 0.02 x time scale.
    void RunStartFrames()
    {
        // After both frames game time and fixed time stand at 0.02, while realtime has moved by
        // 0.032; the expected step counts below start from there.
        RunFrame(0.016);
        RunFrame(0.016);
    }

    TimeManagerTestWorld m_World;
};

// Records the fields a Transfer function names, and with `values` set stores them in the fields in order.
struct FieldRecordingTransfer
{
    struct Field
    {
        std::string name;
        std::string typeName;
        float value;
    };

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        // A setting of another type stops the build here, since values can hold floats alone.
        static_assert(std::is_same_v<T, float>);
        EXPECT_EQ(metaFlags, kNoMetaFlags);
        // The field is recorded before it is overwritten, so fields keeps the object's earlier
        // value. The push also makes size() - 1 the index of this field: 0 for the first.
        fields.push_back({name, SerializeTraits<T>::GetTypeString(), data});
        if (values != nullptr)
            data = values[fields.size() - 1];
    }

    std::vector<Field> fields;
    // Not owned. When set, it must point to at least as many floats as the object transfers; when
    // null, the object is just read.
    const float* values = nullptr;
};

// Loads the four serialized settings the way a reader does: values, consistency check, awake.
void LoadSettings(TimeManager& time, float fixedTimestep, float maximumTimestep, float timeScale, float particleTimestep)
{
    // Values are matched by position and not by name, so this order must be the one in which
    // Transfer visits the fields.
    const float values[] = {fixedTimestep, maximumTimestep, timeScale, particleTimestep};
    FieldRecordingTransfer transfer;
    transfer.values = values;
    time.Transfer(transfer);
    time.CheckConsistency();
    time.AwakeAfterLoad(0);
}

// A static, since the callback takes no argument through which it could reach a fixture. It is not
// set back to 0, so a test compares it with an earlier reading.
int s_TimeResets = 0;
void CountTimeReset()
{
    ++s_TimeResets;
}
} // namespace

TEST(TimeManager, IsTheGlobalManagerOfSlotSeven)
{
    const Type* type = GetTypeRegistry().FindTypeByName("TimeManager");
    ASSERT_EQ(type, TypeOf<TimeManager>());
    EXPECT_EQ(type->persistentTypeID, 5);
    EXPECT_EQ(type->base, TypeOf<GlobalGameManager>());
    EXPECT_EQ(GetManagerTable().types[kManagerTime], type);

    // Must come before the world is built, because the world's constructor fills the slot.
    EXPECT_EQ(GetTimeManagerPtr(), nullptr);
    TimeManagerTestWorld world;
    EXPECT_EQ(&GetTimeManager(), &world.Time());
    EXPECT_STREQ(world.Time().GetName(), "TimeManager");
}

TEST_F(TimeManagerTest, AfterAResetFramesReadTheNominalDeltaAtFrameZero)
{
    EXPECT_EQ(Time().GetFrameCount(), 0);
    EXPECT_EQ(Time().GetRenderFrameCount(), 0);
    EXPECT_EQ(Time().GetCurTime(), 0.0);
    EXPECT_EQ(Time().GetDeltaTime(), 0.02f);
    EXPECT_EQ(Time().GetInvDeltaTime(), 50.0f);
    EXPECT_EQ(Time().GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(Time().GetFixedTimeHolder().m_InvDeltaTime, 1.0f / 0.02f);
    EXPECT_EQ(Time().GetRealtime(), 0.0);
    EXPECT_FALSE(Time().IsInFixedStep());

    // With false no nominal delta is put in: the delta is 0, and its inverse reads 0 instead of a
    // division by zero.
    Time().ResetTime(false);
    EXPECT_EQ(Time().GetDeltaTime(), 0.0f);
    EXPECT_EQ(Time().GetInvDeltaTime(), 0.0f);
}

TEST_F(TimeManagerTest, TheFirstFrameHoldsTimeAndTheSecondAdvancesByTheNominalDelta)
{
    // Frame 1: game time stays at 0; the one fixed step pending since the reset runs at fixed time 0.
    Time().SetTimeScale(2.0f);
    // The step is owed before any Update. Update and StepFixedTime are called by hand here, so
    // that the state between them can be checked.
    EXPECT_TRUE(Time().HasFixedStepDue());
    m_World.Clock().Advance(0.5);
    Time().Update();
    EXPECT_EQ(Time().GetFrameCount(), 1);
    EXPECT_EQ(Time().GetCurTime(), 0.0);
    // The held frame keeps the nominal 0.02 without applying the time scale of 2, while the
    // unscaled delta already follows the clock.
    EXPECT_EQ(Time().GetDeltaTime(), 0.02f);
    EXPECT_NEAR(Time().GetDynamicUnscaledDeltaTime(), 0.5, kTolerance);
    ASSERT_TRUE(Time().StepFixedTime());
    EXPECT_EQ(Time().GetCurTime(), 0.0);
    EXPECT_FALSE(Time().StepFixedTime());

    // Frame 2 ignores the 0.5 s the clock moved: 0.02 x time scale.
    EXPECT_EQ(RunFrame(0.5), 2);
    // The fixed line stood at 0, so 0.04 of game time lets the steps at 0.02 and 0.04 run. Exact
    // comparison works because the scaled delta is added to a game time of 0.
    EXPECT_EQ(Time().GetCurTime(), static_cast<double>(2.0f * 0.02f));
    EXPECT_NEAR(Time().GetDeltaTime(), 0.04f, kTolerance);

    // Later frames follow the clock, scaled.
    RunFrame(0.1);
    EXPECT_NEAR(Time().GetDeltaTime(), 0.2, kTolerance);
    EXPECT_NEAR(Time().GetInvDeltaTime(), 5.0, 1e-4);
    // 0.04 from the nominal frame plus 0.1 x 2.
    EXPECT_NEAR(Time().GetCurTime(), 0.24, kTolerance);
    EXPECT_EQ(Time().GetFrameCount(), 3);
}

TEST_F(TimeManagerTest, TimeFollowsTheClockScaledByTheTimeScale)
{
    struct ScaleCase
    {
        float scale;
        double realSeconds;
        double expectedDelta;
    };
    // Each expected delta is real time x scale, such as 0.01 x 3 = 0.03. All the real times stay
    // below the maximum timestep, so no row is capped.
    const ScaleCase kCases[] = {{1.0f, 0.05, 0.05}, {0.5f, 0.1, 0.05}, {3.0f, 0.01, 0.03}, {0.25f, 0.2, 0.05}};
    RunStartFrames();
    for (const ScaleCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "time scale " << c.scale);
        Time().SetTimeScale(c.scale);
        const double before = Time().GetCurTime();
        RunFrame(c.realSeconds);
        EXPECT_NEAR(Time().GetDeltaTime(), c.expectedDelta, kTolerance);
        EXPECT_NEAR(Time().GetCurTime() - before, c.expectedDelta, kTolerance);
        EXPECT_NEAR(Time().GetUnscaledDeltaTime(), c.realSeconds, kTolerance);
        // The frame starts exactly where the one before ended, so a new time scale does not
        // rescale time already passed.
        EXPECT_EQ(Time().GetDynamicTimeHolder().m_LastFrameTime, before);
    }
}

TEST_F(TimeManagerTest, AtTimeScaleOneGameTimeIsTheClockWithoutAccumulatedError)
{
    RunStartFrames();
    const double start = Time().GetCurTime();
    // 6000 frames of 1/60 s make 100 s. The start is read after the nominal frame, whose 0.02 is
    // not clock time.
    const double frame = 1.0 / 60.0;
    for (int i = 0; i < 6000; ++i)
        RunFrame(frame);
    // Summing 6000 single-precision deltas would be off by far more than this.
    EXPECT_NEAR(Time().GetCurTime() - start, 100.0, 1e-9);
    // Realtime also counts the two start frames, although their 0.016 s each never became game
    // time.
    EXPECT_NEAR(Time().GetRealtime(), 100.0 + 2 * 0.016, 1e-9);
}

TEST_F(TimeManagerTest, ASlowFrameAdvancesByTheMaximumTimestepAndTheNextIsMeasuredFromItsEnd)
{
    RunStartFrames();
    const double before = Time().GetCurTime();
    const int steps = RunFrame(2.0);
    EXPECT_NEAR(Time().GetDeltaTime(), TimeManager::kDefaultMaximumTimestep, kTolerance);
    EXPECT_NEAR(Time().GetCurTime() - before, 0.33333334, kTolerance);
    // The cap does not touch the unscaled delta, which reports the full 2 s.
    EXPECT_NEAR(Time().GetDynamicUnscaledDeltaTime(), 2.0, kTolerance);
    // 0.33333334 / 0.02 is about 16.7, so a capped frame can owe 17 steps at most. Here game time
    // reaches about 0.3533: step 16 lands on 0.34, and step 17 would land on 0.36.
    EXPECT_LE(steps, 17);
    EXPECT_EQ(steps, 16); // the fixed line started this frame at one step, 0.02, behind 0.02

    // The time cut off by the cap is dropped, not paid back over later frames, so this delta is
    // 0.05 again.
    RunFrame(0.05);
    EXPECT_NEAR(Time().GetDeltaTime(), 0.05, kTolerance);

    // Scaled: the cap is on real time, game time moves cap x scale.
    Time().SetTimeScale(2.0f);
    RunFrame(1.0);
    // 2 x 0.33333334 gives about 0.667 of game time from one second of real time.
    EXPECT_NEAR(Time().GetDeltaTime(), 2.0 * TimeManager::kDefaultMaximumTimestep, kTolerance);
}

TEST_F(TimeManagerTest, FramesCloserThanTheMinimumStillAdvance)
{
    RunStartFrames();
    Time().SetTimeScale(0.5f);
    const double before = Time().GetCurTime();
    // The clock stands still, so the frame counts as the minimum of 0.00001 s, and the scale of
    // 0.5 halves that.
    RunFrame(0.0);
    EXPECT_NEAR(Time().GetCurTime() - before, 0.5 * 0.00001, 1e-12);
}

TEST_F(TimeManagerTest, FixedStepsRunWhileOwedThenTheDynamicLineIsActiveAgain)
{
    RunStartFrames();
    // RunFrame would run all the steps before they could be looked at, so the frame is taken apart
    // here.
    m_World.Clock().Advance(0.1);
    Time().Update();
    // Read before the first step, because during a step GetCurTime and GetDeltaTime give the fixed
    // line's values.
    const double dynamicTime = Time().GetDynamicTime();
    const float dynamicDelta = Time().GetDeltaTime();

    int steps = 0;
    double previousFixed = Time().GetFixedTime();
    while (true)
    {
        const bool due = Time().HasFixedStepDue();
        EXPECT_EQ(Time().HasFixedStepDue(), due); // no side effect
        if (!Time().StepFixedTime())
        {
            EXPECT_FALSE(due);
            break;
        }
        EXPECT_TRUE(due);
        ++steps;
        SCOPED_TRACE(testing::Message() << "step " << steps);
        EXPECT_TRUE(Time().IsInFixedStep());
        EXPECT_EQ(Time().GetCurTime(), Time().GetFixedTime());
        // Each step adds the float step length widened to double, so the test repeats the same sum
        // and can compare exactly.
        EXPECT_EQ(Time().GetFixedTime(), previousFixed + static_cast<double>(kFixedStep));
        EXPECT_EQ(Time().GetDeltaTime(), kFixedStep);
        EXPECT_EQ(Time().GetInvDeltaTime(), 1.0f / kFixedStep);
        EXPECT_LE(Time().GetFixedTime(), dynamicTime);
        // The real time of the step: the frame's real time, less the game time still ahead, unscaled.
        const TimeManager::TimeHolder& dynamic = Time().GetDynamicTimeHolder();
        // At time scale one, the step at 0.04 in a frame that ends at 0.12 reads the frame's
        // unscaled time less 0.08.
        EXPECT_NEAR(Time().GetUnscaledTime(), dynamic.m_UnscaledTime + (Time().GetFixedTime() - dynamicTime), 1e-9);
        EXPECT_NEAR(Time().GetUnscaledDeltaTime(), kFixedStep, kTolerance);
        previousFixed = Time().GetFixedTime();
    }
    // The steps land on 0.04, 0.06, 0.08, 0.10 and 0.12.
    EXPECT_EQ(steps, 5);
    EXPECT_FALSE(Time().IsInFixedStep());
    EXPECT_EQ(Time().GetCurTime(), dynamicTime);
    EXPECT_EQ(Time().GetDeltaTime(), dynamicDelta);
    // The loop stops only when one more step, here to 0.14, would pass the dynamic time.
    EXPECT_GT(Time().GetFixedTime() + static_cast<double>(kFixedStep), dynamicTime);
}

TEST_F(TimeManagerTest, SmoothDeltaStartsAtTheDeltaAndSettlesOnSteadyFrames)
{
    RunStartFrames();
    RunFrame(0.1);
    // The weight restarts after the nominal frame: the first smoothed value is the delta itself.
    EXPECT_NEAR(Time().GetSmoothDeltaTime(), 0.1, kTolerance);
    RunFrame(0.05);
    // The weight stood at 0.2 after the first smoothed frame and is now 0.2 x 0.8 + 0.2 = 0.36.
    // The gain is 0.2 / 0.36, about 0.556, which puts the smoothed delta near 0.0722, between the
    // new 0.05 and the old 0.1.
    const double gain = 0.2 / (0.2 * 0.8 + 0.2);
    EXPECT_NEAR(Time().GetSmoothDeltaTime(), 0.05 * gain + 0.1 * (1.0 - gain), kTolerance);
    // As the weight nears 1 the gain nears 0.2, so each frame closes about a fifth of the gap; 100
    // frames bring it far below the tolerance.
    for (int i = 0; i < 100; ++i)
        RunFrame(0.05);
    EXPECT_NEAR(Time().GetSmoothDeltaTime(), 0.05, kTolerance);
    EXPECT_NEAR(Time().GetDeltaTime(), 0.05, kTolerance);
}

TEST_F(TimeManagerTest, ZeroTimeScaleStopsGameTimeAndFixedSteps)
{
    RunStartFrames();
    RunFrame(0.05);
    const double gameTime = Time().GetCurTime();
    const double fixedTime = Time().GetFixedTime();
    // No step runs at scale 0, so the fixed line's real time has to hold as well, although the
    // frames' real time goes on.
    const double fixedUnscaledTime = Time().GetFixedTimeHolder().m_UnscaledTime;

    Time().SetTimeScale(0.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(RunFrame(0.1), 0);
        EXPECT_EQ(Time().GetCurTime(), gameTime);
        EXPECT_EQ(Time().GetDeltaTime(), 0.0f);
        // With a delta of 0 from the time scale the inverse reads 1, unlike the 0 that follows
        // ResetTime(false).
        EXPECT_EQ(Time().GetInvDeltaTime(), 1.0f);
        EXPECT_NEAR(Time().GetUnscaledDeltaTime(), 0.1, kTolerance);
    }
    EXPECT_FALSE(Time().HasFixedStepDue());
    EXPECT_EQ(Time().GetFixedTime(), fixedTime);
    EXPECT_EQ(Time().GetFixedTimeHolder().m_UnscaledTime, fixedUnscaledTime);

    // Back at scale 1 the paused real time is not caught up: the next frame is one ordinary frame.
    Time().SetTimeScale(1.0f);
    RunFrame(0.05);
    EXPECT_NEAR(Time().GetDeltaTime(), 0.05, kTolerance);
}

TEST_F(TimeManagerTest, ANegativeOrNotANumberTimeScaleIsRefused)
{
    // Not a number would make every later game time not a number.
    for (const float refused : {-1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(refused);
        // 0.5 differs from the default of 1, so a refused call that fell back to the default would
        // show.
        Time().SetTimeScale(0.5f);
        // Created after the accepted call, so that the message can come only from the refused one.
        LogCapture log;
        // Not a number compares false with everything, so a plain less-than-zero check would let
        // it through.
        Time().SetTimeScale(refused);
        EXPECT_TRUE(log.Contains("Time.timeScale is out of range. The value cannot be less than 0.0"));
        EXPECT_EQ(Time().GetTimeScale(), 0.5f);
    }
}

TEST_F(TimeManagerTest, ThePausedTimeNeverReachesGameTime)
{
    RunStartFrames();
    RunFrame(0.05);
    Time().ResyncAfterPause();
    const double before = Time().GetCurTime();
    // An ordinary frame this long would advance by the maximum timestep, 0.33333334. After the
    // resync it takes the nominal 0.02, with no held frame before it as there is after a reset.
    RunFrame(30.0);
    EXPECT_NEAR(Time().GetCurTime() - before, 0.02, kTolerance);
    EXPECT_NEAR(Time().GetDynamicUnscaledDeltaTime(), 30.0, kTolerance);
    RunFrame(0.05);
    EXPECT_NEAR(Time().GetDeltaTime(), 0.05, kTolerance);
}

TEST_F(TimeManagerTest, ASceneLoadRestartsTimeSinceLevelLoadAndRepeatsTheStartFrames)
{
    RunStartFrames();
    RunFrame(0.2);
    // Game time is 0.22 here and goes on from there; a scene load sets only the time since level
    // load back to 0.
    const double loadedAt = Time().GetCurTime();
    Time().NotifySceneLoaded();
    EXPECT_EQ(Time().GetTimeSinceLevelLoad(), 0.0);

    // The held frame comes first, so the 0.5 s the clock moves during loading adds nothing.
    RunFrame(0.5);
    EXPECT_EQ(Time().GetCurTime(), loadedAt);
    RunFrame(0.5);
    EXPECT_NEAR(Time().GetCurTime() - loadedAt, 0.02, kTolerance);
    EXPECT_NEAR(Time().GetTimeSinceLevelLoad(), 0.02, kTolerance);
    RunFrame(0.1);
    // The nominal 0.02 plus one ordinary frame of 0.1.
    EXPECT_NEAR(Time().GetTimeSinceLevelLoad(), 0.12, kTolerance);
}

TEST_F(TimeManagerTest, FrameCountsCountUpdatesSinceTheLastReset)
{
    for (int i = 0; i < 5; ++i)
        RunFrame(0.01);
    // The two start frames count too, although the first does not move game time.
    EXPECT_EQ(Time().GetFrameCount(), 5);
    EXPECT_EQ(Time().GetRenderFrameCount(), 5);

    const int resetsBefore = s_TimeResets;
    // Registered just around one reset, so the counter must rise by exactly one and later resets
    // do not reach it.
    EngineCallbacks::Get().timeReset.Register(&CountTimeReset);
    Time().ResetTime(true);
    EngineCallbacks::Get().timeReset.Unregister(&CountTimeReset);
    EXPECT_EQ(s_TimeResets, resetsBefore + 1);
    EXPECT_EQ(Time().GetFrameCount(), 0);
    EXPECT_EQ(Time().GetRenderFrameCount(), 0);
    EXPECT_EQ(Time().GetCurTime(), 0.0);
    EXPECT_EQ(Time().GetFixedTime(), 0.0);
    EXPECT_EQ(Time().GetRealtime(), 0.0);
    RunFrame(0.01);
    EXPECT_EQ(Time().GetFrameCount(), 1);
}

TEST_F(TimeManagerTest, RealtimeCountsProcessTimeSinceTheReset)
{
    // No frame runs in this test: realtime reads the clock directly and does not wait for Update.
    m_World.Clock().Advance(1.5);
    EXPECT_DOUBLE_EQ(Time().GetRealtime(), 1.5);
    Time().ResetTime(true);
    EXPECT_EQ(Time().GetRealtime(), 0.0);
    double previous = 0.0;
    // The 0.0 entry covers a clock that stands still, which is why the check allows an equal
    // value. The sum is 3.25.
    for (double step : {0.25, 0.0, 3.0})
    {
        m_World.Clock().Advance(step);
        EXPECT_GE(Time().GetRealtime(), previous);
        previous = Time().GetRealtime();
    }
    EXPECT_DOUBLE_EQ(previous, 3.25);
}

TEST_F(TimeManagerTest, SettingsAreFourFloatsInTheirSerializedOrder)
{
    // No values are set, so the transfer only reads and the manager keeps its defaults.
    FieldRecordingTransfer transfer;
    Time().Transfer(transfer);
    ASSERT_EQ(transfer.fields.size(), 4u);
    const char* const kNames[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep"};
    const float kDefaults[] = {0.02f, 0.33333334f, 1.0f, 0.03f};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(kNames[i]);
        EXPECT_EQ(transfer.fields[i].name, kNames[i]);
        EXPECT_EQ(transfer.fields[i].typeName, "float");
        EXPECT_EQ(transfer.fields[i].value, kDefaults[i]);
    }
}

TEST_F(TimeManagerTest, SettingsRoundTripThroughTheBinaryForm)
{
    Time().SetTimeScale(0.5f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(Time(), kNoTransferFlags);
    EXPECT_EQ(bytes, ExpectedBytes().Floats({0.02f, 0.33333334f, 0.5f, 0.03f}).Get());

    // Moved away from 0.5 first, so that finding 0.5 after the read proves it came from the bytes.
    Time().SetTimeScale(1.0f);
    // The read must use up the whole form: four floats of 4 bytes each.
    EXPECT_EQ(ReadObjectBytes(Time(), bytes, kNoTransferFlags), 16u);
    EXPECT_EQ(Time().GetTimeScale(), 0.5f);

    const std::vector<std::string> tree = DescribeTypeTree(Time(), kNoTransferFlags);
    // One root row and one row for each of the four settings, so index 3 is the third setting.
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0], "0 Base TimeManager 16 0 v1");
    EXPECT_EQ(tree[3], "1 m_TimeScale float 4 0 v1");
}

TEST_F(TimeManagerTest, LoadedSettingsAreClampedAndTheFixedLineFollows)
{
    struct SettingsCase
    {
        float fixed, maximum, particle;
        float expectedFixed, expectedMaximum, expectedParticle;
    };
    // The fixed timestep is limited to 0.0001 through 10, and the other two are then raised to at
    // least that result. In the third row 25 becomes 10, which lifts both the maximum and the
    // particle timestep from 1 to 10; comparing them with the raw 25 would give another answer.
    const SettingsCase kCases[] = {
        {0.0f, 0.33333334f, 0.03f, 0.0001f, 0.33333334f, 0.03f},
        {0.02f, 0.01f, 0.03f, 0.02f, 0.02f, 0.03f},
        {25.0f, 1.0f, 1.0f, 10.0f, 10.0f, 10.0f},
        {0.05f, 0.2f, 0.01f, 0.05f, 0.2f, 0.05f},
    };
    for (const SettingsCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "fixed " << c.fixed << " maximum " << c.maximum);
        LoadSettings(Time(), c.fixed, c.maximum, 0.5f, c.particle);
        EXPECT_EQ(Time().GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_EQ(Time().GetMaximumTimestep(), c.expectedMaximum);
        EXPECT_EQ(Time().GetMaximumParticleTimestep(), c.expectedParticle);
        EXPECT_EQ(Time().GetTimeScale(), 0.5f);
        // The fixed line keeps its own copies of the step length and its inverse, which must
        // follow the clamped value and not the loaded one.
        EXPECT_EQ(Time().GetFixedTimeHolder().m_SmoothDeltaTime, c.expectedFixed);
        EXPECT_EQ(Time().GetFixedTimeHolder().m_InvDeltaTime, 1.0f / c.expectedFixed);
    }

    // Reset puts the settings back to their defaults, whereas ResetTime restarts the time lines.
    Time().Reset();
    EXPECT_EQ(Time().GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(Time().GetMaximumTimestep(), 0.33333334f);
    EXPECT_EQ(Time().GetTimeScale(), 1.0f);
    EXPECT_EQ(Time().GetMaximumParticleTimestep(), 0.03f);
}

TEST_F(TimeManagerTest, ALoadedFixedTimestepSetsTheStepLength)
{
    LoadSettings(Time(), 0.05f, 0.33333334f, 1.0f, 0.03f);
    // Starts both lines from 0 with the new step length, so that the steps can be counted from a
    // known point.
    Time().ResetTime(true);
    RunStartFrames();
    // The start frames leave game time at 0.02, short of the first step at 0.05. This frame brings
    // it to 0.22, so the steps at 0.05, 0.10, 0.15 and 0.20 run.
    EXPECT_EQ(RunFrame(0.2), 4);
    EXPECT_EQ(Time().GetFixedTime(), 4.0 * static_cast<double>(0.05f));
}
} // namespace TimeManagerTests

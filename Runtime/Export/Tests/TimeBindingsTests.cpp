// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/TimeBindings.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives a test world frame by frame and checks that the script Time getters return the native
// TimeManager's values, cast to float where the test casts them, and that the time scale setter
// writes through to it. SetUp creates the script domain before the bindings are registered, and
// TearDown shuts the runtime down. The tests then compare both sides after the same frames.
class TimeBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VelmirInitializeRootDomain("TimeBindingsTests"), nullptr);
        RegisterTimeBindings();
    }
    void TearDown() override { VelmirRuntimeShutdown(); }

    TimeManagerTestWorld m_World;
};

TEST_F(TimeBindingsTest, ScriptClocksAreTheTimeManagersNarrowedToFloat)
{
    m_World.RunFrame(0.25);
    m_World.RunFrame(1.0 / 3.0);
    TimeManager& time = m_World.Time();
    EXPECT_EQ(KorvaEngine::Time::get_time(), static_cast<float>(time.GetCurTime()));
    EXPECT_EQ(KorvaEngine::Time::get_deltaTime(), time.GetDeltaTime());
    EXPECT_EQ(KorvaEngine::Time::get_unscaledTime(), static_cast<float>(time.GetUnscaledTime()));
    EXPECT_EQ(KorvaEngine::Time::get_unscaledDeltaTime(), time.GetUnscaledDeltaTime());
    EXPECT_EQ(KorvaEngine::Time::get_frameCount(), time.GetFrameCount());
    EXPECT_EQ(KorvaEngine::Time::get_realtimeSinceStartup(), static_cast<float>(time.GetRealtime()));
    // The two frames add up to 0.25 + 0.333 = 0.583 s, so a clock that missed either of them stays
    // below 0.5.
    EXPECT_GT(KorvaEngine::Time::get_realtimeSinceStartup(), 0.5f);
}

TEST_F(TimeBindingsTest, TheFixedClockAndTheFixedStepAreTheTimeManagers)
{
    m_World.RunFrame(0.25);
    m_World.RunFrame(0.05);
    m_World.RunFrame(0.05); // fixed steps of 0.02 s: the fixed clock lags the frame's time
    TimeManager& time = m_World.Time();
    // If both clocks were equal here, the checks below could not tell which one a getter reads.
    ASSERT_NE(time.GetFixedTime(), time.GetDynamicTime());
    EXPECT_FALSE(KorvaEngine::Time::get_inFixedTimeStep());
    EXPECT_EQ(KorvaEngine::Time::get_fixedTime(), static_cast<float>(time.GetFixedTime()));
    EXPECT_EQ(KorvaEngine::Time::get_time(), static_cast<float>(time.GetDynamicTime()));

    // Inside a step both clocks read the step's time.
    m_World.Clock().Advance(0.05);
    time.Update();
    ASSERT_TRUE(time.StepFixedTime());
    EXPECT_TRUE(KorvaEngine::Time::get_inFixedTimeStep());
    EXPECT_EQ(KorvaEngine::Time::get_fixedTime(), KorvaEngine::Time::get_time());
    // Runs the pending steps out. The call that returns false also leaves the fixed step, so the
    // flag is clear afterwards.
    while (time.StepFixedTime())
    {
    }
    EXPECT_FALSE(KorvaEngine::Time::get_inFixedTimeStep());
}

TEST_F(TimeBindingsTest, NegativeTimeScaleIsRefusedAndLoggedZeroIsAccepted)
{
    KorvaEngine::Time::set_timeScale(2.0f);
    EXPECT_EQ(m_World.Time().GetTimeScale(), 2.0f);
    {
        LogCapture log;
        KorvaEngine::Time::set_timeScale(-1.0f); // raises nothing in the script
        EXPECT_TRUE(log.Contains("Time.timeScale is out of range. The value cannot be less than 0.0"));
    }
    // The refused -1 leaves the earlier 2.0 in place instead of clamping it to 0.
    EXPECT_EQ(m_World.Time().GetTimeScale(), 2.0f);
    KorvaEngine::Time::set_timeScale(0.0f);
    EXPECT_EQ(m_World.Time().GetTimeScale(), 0.0f);
}
} // namespace

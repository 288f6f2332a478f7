// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The tree wind simulation: the first Advance has no elapsed time, direction and strength ease in over their
// response times, oscillators advance by their strength-dependent speeds, curves are sampled at the effective
// strength, gusts never push it past 1.
#include "Runtime/Misc/WindZones/TreeWindSimulation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct TreeWindSimulationTest : testing::Test
{
    void SetUp() override
    {
        ResetTreeWindRandom();
        float* p = wind.GetParameters();
        p[TreeWindSimulation::kStrengthResponse] = 2.0f;
        p[TreeWindSimulation::kDirectionResponse] = 4.0f;
        p[TreeWindSimulation::kDisplacementScale] = 1.0f;
        // Oscillator k runs at (k + 1) x 10 x strength per second: its curve rises linearly from 0.
        for (int k = 0; k < 10; ++k)
            for (int i = 0; i < 10; ++i)
                p[TreeWindSimulation::kOscillatorCurves + 10 * k + i] = static_cast<float>(k + 1) * 10.0f * i / 9.0f;
        // Output 1.y's curve: 100 + the sample index.
        for (int i = 0; i < 10; ++i)
            p[106 + i] = 100.0f + static_cast<float>(i);
    }
    TreeWindSimulation wind;
};
} // namespace

TEST_F(TreeWindSimulationTest, TheFirstAdvanceHasNoElapsedTimeAndChangesNothing)
{
    wind.SetGustingEnabled(true);
    wind.GetParameters()[TreeWindSimulation::kGustFrequency] = 100.0f; // a gust wherever one may start
    wind.SetWind(Vector3f(1, 0, 0), 1.0f);
    wind.Advance(10.0, false);
    EXPECT_EQ(wind.GetLastTime(), 10.0);
    EXPECT_EQ(wind.GetDisplacementX(), 0.0f);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(wind.GetPhase(k), 0.0f) << k;
    EXPECT_EQ(wind.GetGust(), 0.0f) << "no gust without elapsed time";
    // The same time again: still nothing elapses.
    wind.Advance(10.0, false);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(wind.GetPhase(k), 0.0f) << k;
}

TEST_F(TreeWindSimulationTest, AReversalTakesTheFullResponseTimeAndAQuarterTurnThreeQuarters)
{
    // Direction response time 4 s. A quarter turn takes 3 s: still turning at 2.95 s, there at 3 s.
    wind.SetWind(Vector3f(1, 0, 0), 0.5f);
    wind.Advance(0.0, true);
    wind.SetWind(Vector3f(0, 0, 1), 0.5f);
    wind.Advance(2.95, false);
    EXPECT_GT(wind.GetDirection().x, 1e-3f);
    wind.Advance(3.0, false);
    EXPECT_NEAR(wind.GetDirection().x, 0.0f, 1e-6f);
    EXPECT_NEAR(wind.GetDirection().z, 1.0f, 1e-6f);

    // A reversal passes through no direction (the middle is zero): it flips halfway through its 4 s, at 2 s.
    TreeWindSimulation reversing;
    reversing.GetParameters()[TreeWindSimulation::kDirectionResponse] = 4.0f;
    reversing.SetWind(Vector3f(1, 0, 0), 0.5f);
    reversing.Advance(0.0, true);
    reversing.SetWind(Vector3f(-1, 0, 0), 0.5f);
    reversing.Advance(1.99, false);
    EXPECT_EQ(reversing.GetDirection().x, 1.0f);
    reversing.Advance(2.01, false);
    EXPECT_EQ(reversing.GetDirection().x, -1.0f);
}

TEST_F(TreeWindSimulationTest, StrengthEasesInAndDrivesOscillatorsAndCurves)
{
    wind.SetWind(Vector3f(1, 0, 0), 0.0f);
    wind.Advance(0.0, true);
    // From 0 to 1: f = 1, so the change takes 2 x (0.5 + 0.5) = 2 s, halfway at 1 s.
    wind.SetWind(Vector3f(1, 0, 0), 1.0f);
    wind.Advance(1.0, false);
    EXPECT_FLOAT_EQ(wind.GetStrength(), 0.5f);
    wind.Advance(2.0, false);
    EXPECT_FLOAT_EQ(wind.GetStrength(), 1.0f);
    // At strength exactly 1 the curves give their last value, and the oscillators their top speed.
    EXPECT_FLOAT_EQ(wind.GetOutputs()[1][1], 109.0f);
    EXPECT_FLOAT_EQ(wind.GetOutputs()[0][3], 1.0f);
    const float phase = wind.GetPhase(2);
    wind.Advance(2.5, false);
    EXPECT_FLOAT_EQ(wind.GetPhase(2) - phase, 0.5f * 30.0f);
    EXPECT_FLOAT_EQ(wind.GetOutputs()[2][2], wind.GetPhase(2)) << "phase 2 is output 2.z";
    EXPECT_GT(wind.GetDisplacementX(), 0.0f);
}

TEST_F(TreeWindSimulationTest, GustsNeverPushTheEffectiveStrengthPastOne)
{
    float* p = wind.GetParameters();
    p[TreeWindSimulation::kGustFrequency] = 100.0f;
    p[TreeWindSimulation::kGustStrengthMin] = 1.0f;
    p[TreeWindSimulation::kGustStrengthMax] = 1.0f;
    p[TreeWindSimulation::kGustRise] = 0.1f;
    p[TreeWindSimulation::kGustFall] = 0.1f;
    p[TreeWindSimulation::kGustHoldMax] = 1.0f;
    wind.SetGustingEnabled(true);
    wind.SetWind(Vector3f(1, 0, 0), 0.75f);
    wind.Advance(0.0, true);
    float highest = 0.0f;
    for (int frame = 1; frame <= 200; ++frame)
    {
        wind.Advance(frame * 0.02, false);
        highest = std::max(highest, wind.GetGust());
        EXPECT_LE(wind.GetOutputs()[0][3], 1.0f);
    }
    EXPECT_GT(highest, 0.2f) << "a gust happened";
    EXPECT_LE(highest, 0.25f + 1e-6f) << "at most 1 - strength";
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The display link's pacing on a scripted clock: frames one interval apart, late frames not made up for, the
// rate from the preferred frames per second, no wait when unpaced, and the machine's clock under a virtual one.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/iOS/ShellDisplayLink.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
double s_Now = 0.0;
std::vector<double> s_Sleeps;

double ScriptedClock()
{
    return s_Now;
}

void ScriptedSleep(double seconds)
{
    s_Sleeps.push_back(seconds);
    s_Now += seconds;
}

class ShellDisplayLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Now = 100.0;
        s_Sleeps.clear();
        m_Link.Reset();
        m_Link.SetClock(&ScriptedClock, &ScriptedSleep);
    }
    void TearDown() override { m_Link.Reset(); }

    ShellDisplayLink& m_Link = ShellDisplayLink::Get();
};
} // namespace

TEST_F(ShellDisplayLinkTest, FramesBeginOneIntervalApartAtThePreferredRate)
{
    struct RateCase
    {
        int32_t preferred;
        double interval;
    };
    const RateCase cases[] = {{30, 1.0 / 30.0}, {60, 1.0 / 60.0}, {0, 1.0}, {-1, 1.0}};
    for (const RateCase& c : cases)
    {
        SCOPED_TRACE(c.preferred);
        SetUp();
        m_Link.SetPreferredFramesPerSecond(c.preferred);
        EXPECT_EQ(m_Link.WaitForNextFrame(), 0.0) << "the first frame starts at once";
        s_Now += 0.25 * c.interval; // the frame's own work
        EXPECT_NEAR(m_Link.WaitForNextFrame(), 0.75 * c.interval, 1e-9);
        EXPECT_NEAR(s_Now, 100.0 + c.interval, 1e-9);
        EXPECT_NEAR(m_Link.WaitForNextFrame(), c.interval, 1e-9) << "a frame that took no time waits a whole interval";
        EXPECT_NEAR(s_Now, 100.0 + 2.0 * c.interval, 1e-9);
    }
}

TEST_F(ShellDisplayLinkTest, ALateFrameIsFollowedAtOnceAndThePaceStartsAgainFromIt)
{
    m_Link.SetPreferredFramesPerSecond(10);
    m_Link.WaitForNextFrame();
    s_Now += 0.35; // three and a half intervals
    EXPECT_EQ(m_Link.WaitForNextFrame(), 0.0);
    s_Now += 0.02;
    EXPECT_NEAR(m_Link.WaitForNextFrame(), 0.08, 1e-9) << "no frames are called back to back to catch up";
    EXPECT_NEAR(s_Now, 100.45, 1e-9);
}

TEST_F(ShellDisplayLinkTest, AnUnpacedLinkNeverWaits)
{
    m_Link.SetPreferredFramesPerSecond(30);
    m_Link.SetPaced(false);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(m_Link.WaitForNextFrame(), 0.0);
    EXPECT_TRUE(s_Sleeps.empty());
    EXPECT_EQ(s_Now, 100.0);
}

TEST_F(ShellDisplayLinkTest, ARateChangeTakesEffectAtTheNextFrame)
{
    m_Link.SetPreferredFramesPerSecond(30);
    m_Link.WaitForNextFrame();
    m_Link.WaitForNextFrame();
    m_Link.SetPreferredFramesPerSecond(60);
    EXPECT_NEAR(m_Link.WaitForNextFrame(), 1.0 / 30.0, 1e-9) << "the refresh already scheduled stays";
    EXPECT_NEAR(m_Link.WaitForNextFrame(), 1.0 / 60.0, 1e-9);
    EXPECT_EQ(m_Link.GetPreferredFramesPerSecond(), 60);
}

namespace
{
// A virtual platform clock that jumps 1000 s at every reading.
double s_RacingNow = 0.0;
double RacingClock()
{
    s_RacingNow += 1000.0;
    return s_RacingNow;
}
} // namespace

TEST_F(ShellDisplayLinkTest, PacingFollowsTheMachinesClockWhileAVirtualClockIsInstalled)
{
    const PlatformTimeSource previous = SetPlatformTimeSource(&RacingClock);
    m_Link.SetClock(nullptr, &ScriptedSleep);
    m_Link.SetPreferredFramesPerSecond(1);
    m_Link.WaitForNextFrame();
    const double slept = m_Link.WaitForNextFrame();
    SetPlatformTimeSource(previous);
    // On the virtual clock the second frame would be long overdue; on the machine's clock hardly any time passed.
    EXPECT_GT(slept, 0.5);
    EXPECT_LE(slept, 1.0);
}

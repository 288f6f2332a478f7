// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Modules/PerformanceReporting/Public/PerformanceReporting.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace PerformanceReportingTests
{
using namespace PerformanceReporting;

// Checks the statistics, the reporter and the manager by comparing the JSON of the events they
// produce. A fake frame source and clock read the globals below, and RecordEvent takes the place
// of the analytics sink and stores each event as text in s_Sent. The statistics tests use
// FrameTimeStats directly, while the fixture installs the fakes and settings before it creates a
// reporter. These globals are shared, so SetUp resets them for each fixture test.
int32_t s_TargetFrameRate = 60;
// Moves only when a test adds to it, which makes every frame time exact and repeatable.
double s_Now = 10.0;
std::vector<std::string> s_Sent;

int32_t TestTargetFrameRate()
{
    return s_TargetFrameRate;
}
uint32_t TestDrawCalls()
{
    return 10;
}
double TestClock()
{
    return s_Now;
}
// The batches function is left null on purpose of coverage: the reporter must then count 0 batches
// instead of calling it.
const PerformanceFrameSource kTestFrameSource = {&TestTargetFrameRate, &TestDrawCalls, nullptr};

bool RecordEvent(CloudWebService::CloudServiceEvent& event, uint32_t version)
{
    // A fixed time stamp, so that whole events can be compared as text.
    event.ts = 1;
    core::string text;
    CloudWebService::WriteEventEnvelope(event, text, version, "perf");
    s_Sent.push_back(text.c_str());
    return true;
}

// Renders the statistics without a reporter, using the same version 3 and "perf" prefix that
// SendReport leads to.
std::string Statistics(const FrameTimeStats& stats, int32_t target)
{
    RenderingInfoEvent2 event;
    stats.AppendTo(event.params, target);
    event.ts = 1;
    core::string text;
    CloudWebService::WriteEventEnvelope(event, text, 3, "perf");
    return text.c_str();
}

// Half-second frames are far over any usual limit, yet -1 switches the check off. The same frame
// at a target of 30 exceeds 1/30 s and counts. The text also shows that -1 is written as 0.
TEST(FrameTimeStatsTest, WithoutATargetNoFrameIsLong)
{
    FrameTimeStats stats;
    for (int i = 0; i < 3; ++i)
        stats.AddFrame(0.5f, -1, 0, 0);
    EXPECT_EQ(stats.GetTotalLongFrames(), 0u);
    EXPECT_NE(Statistics(stats, -1).find("\"target_frame_rate\":0,"), std::string::npos);
    stats.AddFrame(0.5f, 30, 0, 0);
    EXPECT_EQ(stats.GetTotalLongFrames(), 1u);
}

TEST(FrameTimeStatsTest, BucketsCountBySecondAndSortAsText)
{
    FrameTimeStats stats;
    // One second of 60 frames (the 60th completes it after 59 earlier), then one of 5 frames.
    for (int i = 0; i < 60; ++i)
        stats.AddFrame(1.0f / 60.0f + 1e-6f, 60, 0, 0);
    // The fifth frame completes the second with 4 earlier ones, so it counts under 5. The extra
    // 1e-6 per frame keeps float rounding from leaving the sum just short of a second.
    for (int i = 0; i < 5; ++i)
        stats.AddFrame(0.2f + 1e-6f, 60, 0, 0);
    // 200 frames in a second count under 2147483647; member names sort as text.
    const std::string text = Statistics(stats, 60);
    EXPECT_NE(text.find("\"frame_count_by_second\":{\"5\":1,\"60\":1}"), std::string::npos) << text;
    FrameTimeStats fast;
    // Rounding may close the second at frame 169 or 170. Either way 168 or 169 frames came before,
    // and the first bound above both is 170.
    for (int i = 0; i < 170; ++i)
        fast.AddFrame(1.0f / 169.0f, 60, 0, 0);
    EXPECT_NE(Statistics(fast, 60).find("\"frame_count_by_second\":{\"170\":1}"), std::string::npos) << Statistics(fast, 60);
}

TEST(FrameTimeStatsTest, AResetReportsZerosButKeepsTheTotals)
{
    FrameTimeStats stats;
    // 0.02 s is over the 1/60 s limit and 0.01 s is not, hence two total frames and one long frame
    // that outlive the reset.
    stats.AddFrame(0.02f, 60, 50, 0);
    stats.AddFrame(0.01f, 60, 50, 0);
    stats.Reset();
    // Compares the whole event, which also fixes the order of the members. With no frames since
    // the reset, the minimum and maximum must come out as 0 rather than as their starting values.
    EXPECT_EQ(Statistics(stats, 60),
              "{\"type\":\"perf.renderingInfo.v3\",\"msg\":{\"target_frame_rate\":60,\"total_frames\":2,\"total_long_frames\":1,"
              "\"frames_since_reset\":0,\"long_frames_since_reset\":0,\"time_since_reset_dtms\":0,\"mean_dtms\":0,\"min_dtms\":0,"
              "\"max_dtms\":0,\"variance_dtms\":0,\"draw_calls\":0,\"batches\":0,\"frame_count_by_second\":{},\"ts\":1}}");
}

// A reporter with connect settings that enable analytics, the test's frame source and clock.
class PerformanceReporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_TargetFrameRate = 60;
        s_Now = 10.0;
        s_Sent.clear();
        // Source, clock and settings come before the reporter, because its constructor already
        // reads the target frame rate and the settings.
        SetPerformanceFrameSource(&kTestFrameSource);
        SetPerformanceClock(&TestClock);
        m_Settings.m_Analytics.m_Enabled = true;
        // The table gets a pointer to the fixture's member, so TearDown must clear it before the
        // fixture is destroyed.
        SetManagerInTable(kManagerKorvaConnectSettings, &m_Settings);
        m_Reporter = new PerformanceReporter();
        m_Reporter->SetEventSink(&RecordEvent);
    }
    void TearDown() override
    {
        // Goes first: the destructor stops the reporter while the settings and fakes are still
        // installed.
        delete m_Reporter;
        SetManagerInTable(kManagerKorvaConnectSettings, nullptr);
        SetPerformanceFrameSource(nullptr);
        SetPerformanceClock(nullptr);
    }

    KorvaConnect::KorvaConnectSettings m_Settings{kMemCloudService};
    PerformanceReporter* m_Reporter = nullptr;
};

TEST_F(PerformanceReporterTest, ATargetChangeReportsBeforeTheNextFrame)
{
    m_Reporter->Start(nullptr);
    ASSERT_TRUE(m_Reporter->IsActive());
    s_Now += 0.016;
    m_Reporter->OnFrame();
    // The frame at 10.016 was counted under 60. The next OnFrame notices 30 and reports before
    // adding its own frame, which is why the event says one total frame and a previous rate of 60.
    s_TargetFrameRate = 30;
    s_Now += 0.016;
    m_Reporter->OnFrame();
    ASSERT_EQ(s_Sent.size(), 1u);
    // Searching backwards from position 0 finds a match only at the start, so this is a prefix
    // test; the measured values behind it are not compared.
    EXPECT_EQ(s_Sent[0].rfind("{\"type\":\"perf.renderingInfo.v3\",\"msg\":{\"ctx_name\":\"changed_target_frame_rate\","
                              "\"ctx_prev_frame_rate\":60,\"target_frame_rate\":30,\"total_frames\":1,",
                              0),
              0u)
        << s_Sent[0];
}

TEST_F(PerformanceReporterTest, NothingIsSentWhenSwitchedOffOrStopped)
{
    // The settings are read again at each Start, so the same reporter stays inactive here and
    // becomes active once performance reporting alone is enabled.
    m_Settings.m_Analytics.m_Enabled = false;
    m_Reporter->Start(nullptr);
    EXPECT_FALSE(m_Reporter->IsActive());
    m_Settings.m_PerformanceReporting.m_Enabled = true;
    m_Reporter->Start(nullptr);
    ASSERT_TRUE(m_Reporter->IsActive());
    // A build index of -1 must be ignored even while the reporter is active.
    SceneLoadTimings negative{-1, 1, 2, 3, 4};
    m_Reporter->OnSceneLoadTiming(negative, "Main");
    EXPECT_TRUE(s_Sent.empty());
    SceneLoadTimings timings{0, 1.5f, 2, 3, 6.5f};
    // Goes through the callback list rather than the method, which proves that Start registered
    // the listener. 1.5 ms arrives as 1500 and 6.5 ms as 6500.
    GetSceneLoadTimingCallbacks().Invoke(timings, "Main");
    ASSERT_EQ(s_Sent.size(), 1u);
    EXPECT_EQ(s_Sent[0], "{\"type\":\"perf.sceneLoadingTime.v1\",\"msg\":{\"ts\":1,\"scene_name\":\"Main\",\"scene_index\":0,"
                         "\"background_time\":1500,\"integrate_time\":2000,\"ts_integrate_time\":3000,\"total_time\":6500}}");
    m_Reporter->Stop();
    // The count stays at 1 because Stop took the listener off the list.
    GetSceneLoadTimingCallbacks().Invoke(timings, "Main");
    EXPECT_EQ(s_Sent.size(), 1u);
}

// The manager's scene notifications each send one report named after what happened, scenes by name or "null".
TEST_F(PerformanceReporterTest, SceneNotificationsSendTheirContext)
{
    ExecuteInitializations(); // the global scene manager that names the scenes
    RuntimeSceneManager& scenes = GetSceneManager();
    KorvaScene* first = scenes.CreateAndActivateEmptyScene();
    KorvaScene* second = scenes.CreateEmptyScene();
    // Has its own reporter; the fixture's is never started here and so adds nothing to s_Sent.
    PerformanceReportingManager manager(kMemCloudService);
    manager.GetReporter().SetEventSink(&RecordEvent);
    manager.GetReporter().Start(nullptr);
    ASSERT_TRUE(manager.GetReporter().IsActive());
    const std::string firstName = first->GetName().c_str();
    const std::string secondName = second->GetName().c_str();
    EngineCallbacks& callbacks = EngineCallbacks::Get();

    struct Case
    {
        std::function<void()> raise;
        std::string context;
    };
    // The handle -7 belongs to no scene and must appear as "null". The lambdas capture locals by
    // reference and run while those are alive.
    const Case cases[] = {
        {[&] { callbacks.sceneUnloaded.Invoke(second->GetHandle()); },
         "\"ctx_name\":\"unload_scene\",\"ctx_scene\":\"" + secondName + "\","},
        {[&] { callbacks.activeSceneChanged.Invoke(first->GetHandle(), -7); },
         "\"ctx_name\":\"change_active_scene\",\"ctx_prev_scene\":\"" + firstName + "\",\"ctx_new_scene\":\"null\","},
        {[&] { callbacks.scenesMerged.Invoke(second->GetHandle(), first->GetHandle()); },
         "\"ctx_name\":\"merge_scenes\",\"ctx_scene1\":\"" + secondName + "\",\"ctx_scene2\":\"" + firstName + "\","},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.context);
        s_Sent.clear();
        c.raise();
        // Exactly one event: the target frame rate stays at 60, so no rate-change report comes
        // before it.
        ASSERT_EQ(s_Sent.size(), 1u);
        EXPECT_EQ(s_Sent[0].rfind("{\"type\":\"perf.renderingInfo.v3\",\"msg\":{" + c.context + "\"target_frame_rate\":60,", 0),
                  0u)
            << s_Sent[0];
    }
    // The manager itself lives until the end of the scope, where its destructor removes the engine
    // callbacks.
    manager.GetReporter().Stop();
    ExecuteCleanup();
}

TEST(StartupTimeEventTest, OnlyTheTimesSeenAreWritten)
{
    StartupTimeEvent event;
    // Uses the manager's enumerators as indices, so the test also ties their order to the names
    // the event writes. The seven times left at 0 must not appear.
    event.times[PerformanceReportingManager::kGfxDone] = 5;
    event.times[PerformanceReportingManager::kSceneDone] = 9;
    event.ts = 1;
    core::string text;
    CloudWebService::WriteEventEnvelope(event, text, 1, "perf");
    EXPECT_STREQ(text.c_str(), "{\"type\":\"perf.startupTime.v1\",\"msg\":{\"ts\":1,\"gfx_done\":5,\"scene_done\":9}}");
    EXPECT_EQ(event.flags, 1);
}
} // namespace PerformanceReportingTests

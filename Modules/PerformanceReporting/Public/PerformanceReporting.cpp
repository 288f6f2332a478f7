// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/PerformanceReporting/Public/PerformanceReporting.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "Modules/KorvaConnect/Public/ConnectClient.h"
#include "Modules/KorvaConnect/Public/ConnectJson.h"
#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace PerformanceReporting
{
namespace
{
// Collects frame times into running statistics and sends them, along with scene-load and start-up
// timings, as events through a replaceable sink. OnFrame feeds each frame to FrameTimeStats; a
// report appends those numbers to its event and resets them, so it covers the time since the
// report before it. Every event has to pass CanReport, which joins the session state, the local
// settings and a flag set remotely. Nothing is counted or sent until Start has made the reporter
// active, and Stop undoes what Start registered. The frame source and the clock are globals shared
// by all reporters.
const PerformanceFrameSource* s_FrameSource = nullptr;
PerformanceClock s_PerformanceClock = nullptr;

double PerfNow()
{
    return s_PerformanceClock != nullptr ? s_PerformanceClock() : GetRealtimeSinceStartup();
}

// Gives -1 without a source and also for a source that leaves this function null; AddFrame then
// counts no frame as long.
int32_t PerfTargetFrameRate()
{
    return s_FrameSource != nullptr && s_FrameSource->targetFrameRate != nullptr ? s_FrameSource->targetFrameRate() : -1;
}

// Writes the non-zero buckets as members named by their bounds, in byte order of the names.
struct PerfFrameCountBody
{
    std::vector<std::pair<std::string, int32_t>> members;
    static const char* GetTypeString() { return "frame_count_by_second"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        for (std::pair<std::string, int32_t>& member : members)
            transfer.Transfer(member.second, member.first.c_str());
    }
};

// Takes the value by copy, so a temporary or a member read in a const method such as AppendTo
// reaches the writer as a plain local variable.
template <class T> void PerfWrite(JsonWriteTransfer& writer, const char* name, T value)
{
    writer.Transfer(value, name);
}

void PerfWriteString(JsonWriteTransfer& writer, const char* name, const char* value)
{
    core::string text(value != nullptr ? value : "null");
    writer.TransferString(text, name);
}

// Returns false when there is no analytics client; the reporter ignores the result, so the event
// is then dropped.
bool PerfQueueOnAnalytics(CloudWebService::CloudServiceEvent& event, uint32_t version)
{
    KorvaConnect::KorvaConnectClient* client = KorvaConnect::GetKorvaAnalyticsInstance();
    return client != nullptr && client->QueueEventWithType(event, "perf", version, false);
}

void PerfUpdateService(bool enabled)
{
    if (KorvaConnect::KorvaConnectClient* client = KorvaConnect::GetKorvaAnalyticsInstance())
        client->SetServiceEnabled("performance", enabled);
}
} // namespace

// Keeps the pointer and does not copy the struct, so the source must stay alive until another one
// or null is set.
void SetPerformanceFrameSource(const PerformanceFrameSource* source)
{
    s_FrameSource = source;
}

// Set the clock before Start: m_LastFrameTime holds a reading of the clock in use, and a switch
// while active would make the next frame time a difference between two clocks.
void SetPerformanceClock(PerformanceClock clock)
{
    s_PerformanceClock = clock;
}

bool PerformanceReportingEnabled()
{
    const KorvaConnect::KorvaConnectSettings* settings = KorvaConnect::GetKorvaConnectSettingsPtr();
    return settings != nullptr && (settings->m_Analytics.m_Enabled || settings->m_PerformanceReporting.m_Enabled);
}

// Statistics ----------------------------------------------------------------------------------------------------

FrameTimeStats::FrameTimeStats()
{
    // Fills 12 bounds from 0 to 55 in steps of 5, 12 from 60 to 170 in steps of 10 and one
    // catch-all, which is exactly kBucketCount. Changing a range means changing that constant too.
    int index = 0;
    for (int bound = 0; bound < 60; bound += 5)
        m_BucketBounds[index++] = bound;
    for (int bound = 60; bound <= 170; bound += 10)
        m_BucketBounds[index++] = bound;
    m_BucketBounds[index] = 2147483647;
    Reset();
}

void FrameTimeStats::Reset()
{
    m_DrawCallsAverage = 0;
    m_BatchesAverage = 0;
    m_FramesSinceReset = 0;
    m_LongFramesSinceReset = 0;
    m_TimeSinceReset = 0;
    m_Mean = 0;
    // Starting values that the first frame replaces; AppendTo must not convert them while no frame
    // has been counted.
    m_Min = FLT_MAX;
    m_Max = FLT_MIN;
    m_SquaredDeviationSum = 0;
    m_BucketTime = 0;
    m_FramesInBucket = 0;
    std::memset(m_BucketCounts, 0, sizeof(m_BucketCounts));
}

// The order matters: the frame counter goes up before the mean is divided by it, and the second is
// closed last, with this frame's time included.
void FrameTimeStats::AddFrame(float dt, int32_t targetFrameRate, uint32_t drawCalls, uint32_t batches)
{
    m_TimeSinceReset += dt;
    // A moving average that starts at 0 after each reset: with 10 draw calls per frame it reads 1
    // after the first frame and 1.9 after the second.
    m_DrawCallsAverage = 0.9f * m_DrawCallsAverage + 0.1f * static_cast<float>(drawCalls);
    m_BatchesAverage = 0.9f * m_BatchesAverage + 0.1f * static_cast<float>(batches);
    ++m_TotalFrames;
    ++m_FramesSinceReset;
    // A target below 1 means no limit and also keeps the division away from zero. At 60 the limit
    // is about 0.0167 s, so 0.02 s is long and 0.01 s is not.
    if (targetFrameRate >= 1 && 1.0f / static_cast<float>(targetFrameRate) < dt)
    {
        ++m_TotalLongFrames;
        ++m_LongFramesSinceReset;
    }
    m_Min = dt < m_Min ? dt : m_Min;
    m_Max = dt > m_Max ? dt : m_Max;
    const float previousMean = m_Mean;
    // Welford's running mean and squared deviations, which need no stored frames. For 0.02 then
    // 0.01 the mean becomes 0.015 and the sum (0.01 - 0.02) * (0.01 - 0.015) = 0.00005.
    m_Mean = previousMean + (dt - previousMean) / static_cast<float>(m_FramesSinceReset);
    m_SquaredDeviationSum += (dt - previousMean) * (dt - m_Mean);
    const uint32_t earlier = m_FramesInBucket;
    ++m_FramesInBucket;
    m_BucketTime += dt;
    if (m_BucketTime >= m_BucketLength)
    {
        for (int i = 0; i < kBucketCount; ++i)
        {
            // Takes the first bound above the number of frames before the closing one: 60 frames
            // give 59 earlier and land under 60, 5 frames give 4 and land under 5. The wide type
            // avoids a signed-unsigned comparison.
            if (static_cast<int64_t>(m_BucketBounds[i]) > static_cast<int64_t>(earlier))
            {
                ++m_BucketCounts[i];
                break;
            }
        }
        // Carries the rest into the next second. A single frame of 3.2 s adds one count, not
        // three, and leaves 0.2 s.
        m_BucketTime = std::fmod(m_BucketTime, m_BucketLength);
        m_FramesInBucket = 0;
    }
}

void FrameTimeStats::AppendTo(JsonWriteTransfer& params, int32_t targetFrameRate) const
{
    const float target = static_cast<float>(targetFrameRate);
    // Converting a negative float to an unsigned integer is undefined, so the -1 for an unknown
    // rate is written as 0.
    PerfWrite(params, "target_frame_rate", target < 0 ? uint64_t(0) : static_cast<uint64_t>(target));
    PerfWrite(params, "total_frames", m_TotalFrames);
    PerfWrite(params, "total_long_frames", m_TotalLongFrames);
    PerfWrite(params, "frames_since_reset", m_FramesSinceReset);
    PerfWrite(params, "long_frames_since_reset", m_LongFramesSinceReset);
    // Guards the minimum above all: without frames it is still FLT_MAX, and a thousand times that
    // does not fit the integer.
    const bool any = m_FramesSinceReset != 0;
    PerfWrite(params, "time_since_reset_dtms", static_cast<uint64_t>(m_TimeSinceReset * 1000.0f));
    PerfWrite(params, "mean_dtms", static_cast<uint64_t>(m_Mean * 1000.0f));
    PerfWrite(params, "min_dtms", any ? static_cast<uint64_t>(m_Min * 1000.0f) : uint64_t(0));
    PerfWrite(params, "max_dtms", any ? static_cast<uint64_t>(m_Max * 1000.0f) : uint64_t(0));
    float variance = m_SquaredDeviationSum * 1000.0f;
    // With two frames the divisor would be 1 and with fewer the sum is 0, so the division starts
    // at three.
    if (m_FramesSinceReset >= 3)
        variance /= static_cast<float>(m_FramesSinceReset - 1);
    PerfWrite(params, "variance_dtms", static_cast<uint64_t>(variance));
    PerfWrite(params, "draw_calls", static_cast<uint64_t>(m_DrawCallsAverage));
    PerfWrite(params, "batches", static_cast<uint64_t>(m_BatchesAverage));
    PerfFrameCountBody counts;
    for (int i = 0; i < kBucketCount; ++i)
    {
        if (m_BucketCounts[i] != 0)
        {
            // Room for the longest name, the ten digits of 2147483647, and its terminator.
            char name[16];
            std::snprintf(name, sizeof(name), "%d", m_BucketBounds[i]);
            counts.members.emplace_back(name, m_BucketCounts[i]);
        }
    }
    // Sorts by name as text, so "100" comes before "15".
    std::sort(counts.members.begin(), counts.members.end());
    params.Transfer(counts, "frame_count_by_second");
}

// Events --------------------------------------------------------------------------------------------------------

void SceneLoadTimeEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    writer.TransferString(sceneName, "scene_name");
    PerfWrite(writer, "scene_index", sceneIndex);
    PerfWrite(writer, "background_time", backgroundTime);
    PerfWrite(writer, "integrate_time", integrateTime);
    PerfWrite(writer, "ts_integrate_time", threadSafeIntegrateTime);
    PerfWrite(writer, "total_time", totalTime);
}

void StartupTimeEvent::TransferMembers(JsonWriteTransfer& writer)
{
    // Must keep the order of PerformanceReportingManager::StartupTime, whose values index the
    // times array.
    static const char* const kNames[kTimeCount] = {"gfx_done",     "assemblies_done",   "domain_done",
                                                   "first_scene",  "scene_init",        "scene_done",
                                                   "splash_begin", "splash_fading_out", "splash_done"};
    CloudServiceEvent::TransferMembers(writer);
    for (int i = 0; i < kTimeCount; ++i)
    {
        if (times[i] != 0)
            PerfWrite(writer, kNames[i], times[i]);
    }
}

// Reporter ------------------------------------------------------------------------------------------------------

PerformanceReporter::PerformanceReporter() : m_LastTargetFrameRate(PerfTargetFrameRate()), m_Sink(&PerfQueueOnAnalytics)
{
    // Tells the service its state already at construction; m_Active plays no part because no
    // session has started this reporter yet.
    PerfUpdateService(m_Allowed && PerformanceReportingEnabled() && m_ConfigEnabled.load());
}

PerformanceReporter::~PerformanceReporter()
{
    // Removes the callbacks that hold this pointer before the object goes away.
    Stop();
}

bool PerformanceReporter::CanReport() const
{
    return m_Active && m_Allowed && PerformanceReportingEnabled() && m_ConfigEnabled.load();
}

void PerformanceReporter::Start(KorvaConnect::ConfigRegistry* registry)
{
    if (m_Active)
        return;
    // Runs before the early return, so the service also learns that reporting is off.
    PerfUpdateService(m_Allowed && PerformanceReportingEnabled() && m_ConfigEnabled.load());
    if (!m_Allowed || !PerformanceReportingEnabled() || !m_ConfigEnabled.load())
        return;
    // Without this the first frame time would reach back to the clock's zero or to the previous
    // session.
    m_LastFrameTime = PerfNow();
    m_Active = true;
    GetSceneLoadTimingCallbacks().Register(nullptr, &PerformanceReporter::SceneLoadTimingCallback, this);
    // The reference taken here lasts until Stop releases it; m_Registry is non-null only while the
    // reporter is active.
    if (m_Registry == nullptr && registry != nullptr)
    {
        m_Registry = registry;
        m_Registry->AddRef();
        m_Registry->RegisterSection("performance", &PerformanceReporter::OnPerformanceSection, this);
    }
}

void PerformanceReporter::Stop()
{
    if (!m_Active)
        return;
    m_Active = false;
    GetSceneLoadTimingCallbacks().Unregister(&PerformanceReporter::SceneLoadTimingCallback, this);
    if (m_Registry != nullptr)
    {
        // The section handler goes first, while the reference still keeps the registry alive.
        m_Registry->UnregisterSection("performance", &PerformanceReporter::OnPerformanceSection, this);
        m_Registry->Release();
        m_Registry = nullptr;
    }
}

void PerformanceReporter::OnPerformanceSection(void* userData, const char* name, const KorvaConnect::ConfigDocument& document,
                                               bool)
{
    PerformanceReporter* reporter = static_cast<PerformanceReporter*>(userData);
    // Starts from the current value and stores only after a successful read, so a missing section
    // or member leaves the flag as it was.
    bool enabled = reporter->m_ConfigEnabled.load();
    if (const rapidjson::Value* section = document.FindSection(name);
        section != nullptr && KorvaConnect::ReadJsonMember(*section, "enabled", enabled))
        reporter->m_ConfigEnabled.store(enabled);
}

void PerformanceReporter::OnFrame()
{
    if (!CanReport())
        return;
    CheckTargetFrameRate();
    const double now = PerfNow();
    const uint32_t drawCalls = s_FrameSource != nullptr && s_FrameSource->drawCalls != nullptr ? s_FrameSource->drawCalls() : 0;
    const uint32_t batches = s_FrameSource != nullptr && s_FrameSource->batches != nullptr ? s_FrameSource->batches() : 0;
    // Subtracts in double and narrows only the difference, since a float loses small steps once
    // the clock has run for long.
    m_Stats.AddFrame(static_cast<float>(now - m_LastFrameTime), m_LastTargetFrameRate, drawCalls, batches);
    m_LastFrameTime = now;
}

void PerformanceReporter::CheckTargetFrameRate()
{
    const int32_t rate = PerfTargetFrameRate();
    if (rate == m_LastTargetFrameRate)
        return;
    const int32_t previous = m_LastTargetFrameRate;
    // Stored before SendReport, which calls this method again; the second pass then finds no
    // change and the recursion ends.
    m_LastTargetFrameRate = rate;
    RenderingInfoEvent2 event;
    PerfWriteString(event.params, "ctx_name", "changed_target_frame_rate");
    PerfWrite(event.params, "ctx_prev_frame_rate", previous);
    SendReport(event);
}

void PerformanceReporter::SendReport(RenderingInfoEvent2& event)
{
    if (!CanReport())
        return;
    // A pending rate change goes out first as its own event and takes the statistics with it; the
    // caller's event then carries freshly reset numbers.
    CheckTargetFrameRate();
    m_Stats.AppendTo(event.params, m_LastTargetFrameRate);
    m_Stats.Reset();
    m_Sink(event, 3);
}

void PerformanceReporter::Queue(CloudWebService::CloudServiceEvent& event, uint32_t version)
{
    if (CanReport())
        m_Sink(event, version);
}

void PerformanceReporter::SceneLoadTimingCallback(void* userData, const SceneLoadTimings& timings, const char* sceneName)
{
    static_cast<PerformanceReporter*>(userData)->OnSceneLoadTiming(timings, sceneName);
}

void PerformanceReporter::OnSceneLoadTiming(const SceneLoadTimings& timings, const char* sceneName)
{
    // Scenes with a negative build index are not reported.
    if (!CanReport() || timings.buildIndex < 0)
        return;
    SceneLoadTimeEvent event;
    event.sceneName = sceneName != nullptr ? sceneName : "null";
    event.sceneIndex = timings.buildIndex;
    // The timings arrive in milliseconds; the event carries microseconds.
    event.backgroundTime = static_cast<uint64_t>(timings.loadingThreadMs * 1000.0f);
    event.integrateTime = static_cast<uint64_t>(timings.finalIntegrationMs * 1000.0f);
    event.threadSafeIntegrateTime = static_cast<uint64_t>(timings.timeSlicedIntegrationMs * 1000.0f);
    event.totalTime = static_cast<uint64_t>(timings.totalMs * 1000.0f);
    m_Sink(event, 1);
}
} // namespace PerformanceReporting

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Performance reporting: frame-time statistics with a frames-per-second histogram, sent through the analytics
// connection as "perf" events when a scene is unloaded, loaded or changes, and when the target frame rate changes;
// one start-up timing event and one loading-time event per scene load. Active while an analytics session runs and
// the connect settings enable analytics or performance reporting, unless the remote "performance" section says no.
// Threads: main thread (the "performance" section is read on the handler's worker and only writes its flag).
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/CloudWebServices/Public/CloudServiceEvent.h"
#include "Runtime/BaseClasses/GameManager.h"

class AwakeAfterLoadQueue;
struct SceneLoadTimings;

namespace KorvaConnect
{
class ConfigRegistry;
struct ConfigDocument;
} // namespace KorvaConnect

namespace PerformanceReporting
{
// The engine's frame facts, installed by the player (tests install their own); without one the target frame rate
// is -1 and the device counts are 0.
struct PerformanceFrameSource
{
    int32_t (*targetFrameRate)();
    uint32_t (*drawCalls)();
    uint32_t (*batches)();
};
void SetPerformanceFrameSource(const PerformanceFrameSource* source);

/// Seconds since start-up as the reporter reads them; tests replace the clock (null restores the real one).
using PerformanceClock = double (*)();
void SetPerformanceClock(PerformanceClock clock);

class FrameTimeStats
{
public:
    static constexpr int kBucketCount = 25;

    FrameTimeStats();
    /// One frame of `dt` seconds at the target frame rate `targetFrameRate` with the device's counts.
    void AddFrame(float dt, int32_t targetFrameRate, uint32_t drawCalls, uint32_t batches);
    /// The statistics members after the event's parameters so far.
    void AppendTo(JsonWriteTransfer& params, int32_t targetFrameRate) const;
    /// Everything but the totals and the bucket length.
    void Reset();

    uint32_t GetTotalFrames() const { return m_TotalFrames; }
    uint32_t GetTotalLongFrames() const { return m_TotalLongFrames; }

private:
    float m_DrawCallsAverage = 0;
    float m_BatchesAverage = 0;
    uint32_t m_TotalFrames = 0;
    uint32_t m_FramesSinceReset = 0;
    uint32_t m_TotalLongFrames = 0;
    uint32_t m_LongFramesSinceReset = 0;
    float m_TimeSinceReset = 0;
    float m_Mean = 0;
    float m_Min = 0;
    float m_Max = 0;
    float m_SquaredDeviationSum = 0;
    float m_BucketTime = 0;
    float m_BucketLength = 1.0f;
    uint32_t m_FramesInBucket = 0;
    int32_t m_BucketBounds[kBucketCount];
    int32_t m_BucketCounts[kBucketCount];
};

class RenderingInfoEvent2 : public CloudWebService::CloudServiceEventWithParam
{
public:
    RenderingInfoEvent2() : CloudServiceEventWithParam("renderingInfo", 0) {}
};

class SceneLoadTimeEvent : public CloudWebService::CloudServiceEvent
{
public:
    SceneLoadTimeEvent() : CloudServiceEvent("sceneLoadingTime", 0) {}
    void TransferMembers(JsonWriteTransfer& writer) override;

    core::string sceneName;
    int32_t sceneIndex = 0;
    uint64_t backgroundTime = 0;
    uint64_t integrateTime = 0;
    uint64_t threadSafeIntegrateTime = 0;
    uint64_t totalTime = 0;
};

class StartupTimeEvent : public CloudWebService::CloudServiceEvent
{
public:
    static constexpr int kTimeCount = 9;
    StartupTimeEvent() : CloudServiceEvent("startupTime", 1) {}
    void TransferMembers(JsonWriteTransfer& writer) override;

    uint64_t times[kTimeCount] = {}; // microseconds; 0 = not seen (not written)
};

// Queues a perf event on the analytics connection; the reporter's only way out.
using PerformanceEventSink = bool (*)(CloudWebService::CloudServiceEvent& event, uint32_t version);

class PerformanceReporter
{
public:
    PerformanceReporter();
    ~PerformanceReporter();
    PerformanceReporter(const PerformanceReporter&) = delete;
    PerformanceReporter& operator=(const PerformanceReporter&) = delete;

    /// Becomes active (when allowed and enabled) and reads the "performance" section of `registry` (may be null).
    void Start(KorvaConnect::ConfigRegistry* registry);
    void Stop();
    /// Every frame: a target frame rate change reports first, then the frame counts.
    void OnFrame();
    /// Appends the statistics, resets them and queues the event (when the checks pass).
    void SendReport(RenderingInfoEvent2& event);
    void CheckTargetFrameRate();
    /// The scene-load timing listener.
    void OnSceneLoadTiming(const SceneLoadTimings& timings, const char* sceneName);
    bool CanReport() const;
    bool IsActive() const { return m_Active; }
    /// Queues an event (not through the statistics) when the checks pass.
    void Queue(CloudWebService::CloudServiceEvent& event, uint32_t version);

    void SetEventSink(PerformanceEventSink sink) { m_Sink = sink; }
    bool IsConfigEnabled() const { return m_ConfigEnabled.load(); }

private:
    static void OnPerformanceSection(void* userData, const char* name, const KorvaConnect::ConfigDocument& document,
                                     bool fromServer);
    static void SceneLoadTimingCallback(void* userData, const SceneLoadTimings& timings, const char* sceneName);

    bool m_Active = false;
    bool m_Allowed = true;
    KorvaConnect::ConfigRegistry* m_Registry = nullptr;
    std::atomic<bool> m_ConfigEnabled{true};
    FrameTimeStats m_Stats;
    int32_t m_LastTargetFrameRate;
    double m_LastFrameTime = 0;
    PerformanceEventSink m_Sink = nullptr;
};

/// Settings exist and enable analytics or performance reporting.
bool PerformanceReportingEnabled();

// The global manager of slot 21: start-up times and the reporter, driven by the engine's notifications.
class PerformanceReportingManager : public GlobalGameManager
{
public:
    enum StartupTime
    {
        kGfxDone,
        kAssembliesDone,
        kDomainDone,
        kFirstScene,
        kSceneInit,
        kSceneDone,
        kSplashBegin,
        kSplashFadingOut,
        kSplashDone,
    };

    explicit PerformanceReportingManager(MemLabelId label);
    ~PerformanceReportingManager() override;
    const Type* GetType() const override { return TypeOf<PerformanceReportingManager>(); }

    PerformanceReporter& GetReporter() { return m_Reporter; }
    /// The first scene after Awake: the start-up event, once.
    void OnSceneDone();
    void RecordStartupTime(int which);

private:
    void RegisterCallbacks();
    void UnregisterCallbacks();

    bool m_CallbacksRegistered = false;
    bool m_StartupEventSent = false;
    PerformanceReporter m_Reporter;
    uint64_t m_StartupTimes[StartupTimeEvent::kTimeCount] = {};
};

PerformanceReportingManager* GetPerformanceReportingManagerPtr();
/// The player-loop step "EarlyUpdate/PerformanceAnalyticsUpdate".
void PerformanceAnalyticsUpdate();
/// Registers the manager class ("PerformanceReportingManager") and the frame source. Start-up.
void RegisterPerformanceReportingClasses(const PerformanceFrameSource* source);
} // namespace PerformanceReporting

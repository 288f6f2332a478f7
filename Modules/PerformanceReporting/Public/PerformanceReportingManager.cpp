// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/PerformanceReporting/Public/PerformanceReporting.h"

#include "Modules/KorvaConnect/Public/ConnectClient.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace PerformanceReporting
{
namespace
{
// Turns engine notifications into performance events. The manager registers free functions with
// itself as user data; they record start-up times, or build a report with scene names and hand it
// to the manager's reporter. Analytics session changes start and stop that reporter, and a
// player-loop step feeds it each frame. The first loaded scene triggers the single start-up event,
// which carries the times recorded up to then. Construction registers the callbacks and
// destruction removes them before the reporter is destroyed.
constexpr PersistentTypeID kPerformanceManagerClassID = 305;

// Reads the platform clock directly, so SetPerformanceClock has no effect here. 1.5 s becomes
// 1500000.
uint64_t PerfManagerNowMicroseconds()
{
    return static_cast<uint64_t>(GetRealtimeSinceStartup() * 1000000.0);
}

// A handle that matches no scene gives the text "null", so a report can still be sent.
const char* PerfManagerSceneName(int handle)
{
    const KorvaScene* scene = GetSceneManager().GetSceneByHandle(handle);
    return scene != nullptr ? scene->GetName().c_str() : "null";
}

// The table is indexed by the mode passed to the sceneLoaded callback, so its order is fixed: 0 is
// "scene_load", 2 is "scene_load_first_scene", and 6 or -1 gives "null".
const char* PerfManagerLoadModeName(int mode)
{
    static const char* const kNames[] = {"scene_load",        "scene_load_additive",        "scene_load_first_scene",
                                         "scene_open_editor", "scene_open_editor_playmode", "scene_open_additive_editor"};
    return mode >= 0 && mode < 6 ? kNames[mode] : "null";
}

// Works because RegisterCallbacks passes this as a PerformanceReportingManager pointer;
// registering a base class pointer would make the cast wrong.
PerformanceReportingManager* PerfManager(void* userData)
{
    return static_cast<PerformanceReportingManager*>(userData);
}

// Writes ctx_name first, then the members in the order given; SendReport adds the statistics
// behind them and resets these. If the reporter may not report, the event is dropped and the
// statistics stay.
void PerfManagerSendSceneReport(PerformanceReportingManager* manager, const char* context,
                                std::initializer_list<std::pair<const char*, const char*>> members)
{
    RenderingInfoEvent2 event;
    core::string name(context);
    event.params.TransferString(name, "ctx_name");
    for (const auto& member : members)
    {
        core::string value(member.second);
        event.params.TransferString(value, member.first);
    }
    manager->GetReporter().SendReport(event);
}

// This and the next handlers only stamp a time, so they work before any analytics session has
// started.
void PerfOnGfxDone(void* m)
{
    PerfManager(m)->RecordStartupTime(PerformanceReportingManager::kGfxDone);
}
void PerfOnAssembliesDone(void* m)
{
    PerfManager(m)->RecordStartupTime(PerformanceReportingManager::kAssembliesDone);
}
void PerfOnDomainDone(void* m)
{
    PerfManager(m)->RecordStartupTime(PerformanceReportingManager::kDomainDone);
}
void PerfOnFirstScene(void* m)
{
    PerfManager(m)->RecordStartupTime(PerformanceReportingManager::kFirstScene);
}
void PerfOnSceneInit(void* m, int, AwakeAfterLoadQueue&, int)
{
    PerfManager(m)->RecordStartupTime(PerformanceReportingManager::kSceneInit);
}
void PerfOnSplash(void* m, int state)
{
    // States 1, 2 and 3 map to slots 6, 7 and 8. The check is needed: 0 would overwrite the
    // kSceneDone slot and 4 would write past the end of the array.
    if (state >= 1 && state <= 3)
        PerfManager(m)->RecordStartupTime(PerformanceReportingManager::kSplashBegin + state - 1);
}
void PerfOnSceneLoaded(void* m, int scene, AwakeAfterLoadQueue&, int mode)
{
    // Comes first so that the start-up event precedes the report of the first scene.
    PerfManager(m)->OnSceneDone();
    PerfManagerSendSceneReport(PerfManager(m), "scene_loaded_after_awake",
                               {{"ctx_scene", PerfManagerSceneName(scene)}, {"ctx_mode", PerfManagerLoadModeName(mode)}});
}
void PerfOnSceneUnloaded(void* m, int scene)
{
    PerfManagerSendSceneReport(PerfManager(m), "unload_scene", {{"ctx_scene", PerfManagerSceneName(scene)}});
}
// Either handle may match no scene, for example when there was no previous one; its name is then
// written as "null".
void PerfOnActiveSceneChanged(void* m, int previous, int next)
{
    PerfManagerSendSceneReport(
        PerfManager(m), "change_active_scene",
        {{"ctx_prev_scene", PerfManagerSceneName(previous)}, {"ctx_new_scene", PerfManagerSceneName(next)}});
}
void PerfOnScenesMerged(void* m, int first, int second)
{
    PerfManagerSendSceneReport(PerfManager(m), "merge_scenes",
                               {{"ctx_scene1", PerfManagerSceneName(first)}, {"ctx_scene2", PerfManagerSceneName(second)}});
}
void PerfOnSessionState(void* m, uint32_t state, uint64_t, uint64_t)
{
    PerformanceReporter& reporter = PerfManager(m)->GetReporter();
    // State 1 starts and state 0 stops; other values leave the reporter as it is. Start accepts a
    // null registry and then just has no remote section to listen to.
    if (state == 1)
    {
        KorvaConnect::KorvaConnectClient* client = KorvaConnect::GetKorvaAnalyticsInstance();
        reporter.Start(client != nullptr ? &client->GetConfigRegistry() : nullptr);
    }
    else if (state == 0)
    {
        reporter.Stop();
    }
}
} // namespace

PerformanceReportingManager::PerformanceReportingManager(MemLabelId label) : GlobalGameManager(label)
{
    RegisterCallbacks();
}

PerformanceReportingManager::~PerformanceReportingManager()
{
    // Runs before the member m_Reporter is destroyed, so no engine callback can reach a dead
    // reporter.
    UnregisterCallbacks();
}

// The index is not checked and must lie in 0 to 8. A repeated notification overwrites the earlier
// time, and writes after the start-up event are no longer read.
void PerformanceReportingManager::RecordStartupTime(int which)
{
    m_StartupTimes[which] = PerfManagerNowMicroseconds();
}

void PerformanceReportingManager::OnSceneDone()
{
    if (m_StartupEventSent)
        return;
    // Set before Queue, whose checks may drop the event; later scenes do not try again.
    m_StartupEventSent = true;
    m_StartupTimes[kSceneDone] = PerfManagerNowMicroseconds();
    StartupTimeEvent event;
    // Copies all slots; steps not seen yet are still 0 and are left out when the event is written.
    for (int i = 0; i < StartupTimeEvent::kTimeCount; ++i)
        event.times[i] = m_StartupTimes[i];
    m_Reporter.Queue(event, 1);
}

// Each registration needs its counterpart in UnregisterCallbacks with the same function and user
// data, or the engine would keep calling a destroyed manager.
void PerformanceReportingManager::RegisterCallbacks()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.engineGraphicsInitialized.Register(nullptr, &PerfOnGfxDone, this);
    callbacks.scriptAssembliesLoaded.Register(nullptr, &PerfOnAssembliesDone, this);
    callbacks.scriptingDomainReady.Register(nullptr, &PerfOnDomainDone, this);
    callbacks.beforeFirstSceneLoad.Register(nullptr, &PerfOnFirstScene, this);
    callbacks.sceneObjectsLoaded.Register(nullptr, &PerfOnSceneInit, this);
    callbacks.sceneLoaded.Register(nullptr, &PerfOnSceneLoaded, this);
    callbacks.splashScreenStateChanged.Register(nullptr, &PerfOnSplash, this);
    callbacks.sceneUnloaded.Register(nullptr, &PerfOnSceneUnloaded, this);
    callbacks.activeSceneChanged.Register(nullptr, &PerfOnActiveSceneChanged, this);
    callbacks.scenesMerged.Register(nullptr, &PerfOnScenesMerged, this);
    callbacks.analyticsSessionStateChanged.Register(nullptr, &PerfOnSessionState, this);
    // A single slot rather than a list: the function gets no user data and finds the manager
    // through the manager table.
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdatePerformanceAnalyticsUpdate] = &PerformanceAnalyticsUpdate;
    m_CallbacksRegistered = true;
}

void PerformanceReportingManager::UnregisterCallbacks()
{
    // Makes a second call harmless, which also keeps it from clearing a loop step it no longer
    // owns.
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.engineGraphicsInitialized.Unregister(&PerfOnGfxDone, this);
    callbacks.scriptAssembliesLoaded.Unregister(&PerfOnAssembliesDone, this);
    callbacks.scriptingDomainReady.Unregister(&PerfOnDomainDone, this);
    callbacks.beforeFirstSceneLoad.Unregister(&PerfOnFirstScene, this);
    callbacks.sceneObjectsLoaded.Unregister(&PerfOnSceneInit, this);
    callbacks.sceneLoaded.Unregister(&PerfOnSceneLoaded, this);
    callbacks.splashScreenStateChanged.Unregister(&PerfOnSplash, this);
    callbacks.sceneUnloaded.Unregister(&PerfOnSceneUnloaded, this);
    callbacks.activeSceneChanged.Unregister(&PerfOnActiveSceneChanged, this);
    callbacks.scenesMerged.Unregister(&PerfOnScenesMerged, this);
    callbacks.analyticsSessionStateChanged.Unregister(&PerfOnSessionState, this);
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdatePerformanceAnalyticsUpdate] = nullptr;
    // Also removes the reporter's own scene-load and config callbacks; its destructor then finds
    // nothing left to stop.
    m_Reporter.Stop();
}

PerformanceReportingManager* GetPerformanceReportingManagerPtr()
{
    return static_cast<PerformanceReportingManager*>(GetManagerFromTable(kManagerPerformanceReporting));
}

void PerformanceAnalyticsUpdate()
{
    // The loop step may run while the table holds no manager, so null is skipped.
    if (PerformanceReportingManager* manager = GetPerformanceReportingManagerPtr())
        manager->GetReporter().OnFrame();
}

void RegisterPerformanceReportingClasses(const PerformanceFrameSource* source)
{
    // Has to be in place before a manager is created: the reporter's constructor remembers the
    // target frame rate, and without a source it would remember -1 and report a change on the
    // first frame.
    SetPerformanceFrameSource(source);
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<PerformanceReportingManager, GlobalGameManager>(
        kPerformanceManagerClassID, "PerformanceReportingManager", "", "PerformanceReporting", kTypeConcrete));
}
} // namespace PerformanceReporting

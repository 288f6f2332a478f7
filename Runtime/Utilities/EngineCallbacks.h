// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One callback array per engine event, in one static record.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/CallbackArray.h"

class AwakeAfterLoadQueue;
class Camera;
class CullResults;
class GameObject;
class GenericSlowGarbageCollector;
class ScriptAssetCache;
struct LogMessageRecord;

inline constexpr int kRendererTypeCount = 13;

// The members keep their numbers (0..65, in declaration order); numbers without an event of this
// program (13, 20, 25, 29, 34, 37) keep their places. Each comment names who fires the event.
// Nearly every member is used on the main thread only; loadingStepFinished fires on the loading thread.
// The record is zero at program load and zeroed again at runtime clean-up.
struct EngineCallbacks
{
    CallbackArray<> sceneLoadOperationStarted;                           // 0: a scene-load operation
    CallbackArray<> timeReset;                                           // 1: the time manager's reset
    CallbackArray<> scriptingDomainReloaded;                             // 2: the scripting domain's classes were rebuilt
    CallbackArray<int> sceneUnloaded;                                    // 3: the scene manager (scene handle)
    CallbackArray<> sceneObjectsUnloaded;                                // 4: after the previous scenes' objects were unloaded
    CallbackArray<> loadingStepFinished;                                 // 5: the loading thread after each loading step
    CallbackArray<int, AwakeAfterLoadQueue&, int> sceneObjectsLoaded;    // 6: a finished load, before Awake (scene, queue, mode)
    CallbackArray<int, AwakeAfterLoadQueue&, int> sceneLoaded;           // 7: a finished load, after Awake (scene, queue, mode)
    CallbackArray<GameObject&> rootTransformAddedToScene;                // 8: the scene manager
    CallbackArray<int> splashScreenStateChanged;                         // 9: the splash screen (state)
    CallbackArray<GenericSlowGarbageCollector&> collectUnusedAssetRoots; // 10: the unused-asset collector, before its traversal
    CallbackArray<ScriptAssetCache&> scriptClassResolved;                // 11: the script registry, for every built script cache
    CallbackArray<> loadedSceneIntegrated;                               // 12: the resource manager's load step
    CallbackArray<> unused13;
    CallbackArray<int, int> scenesMerged;      // 14: the scene manager's merge (source scene, destination scene)
    CallbackArray<> globalManagersLoaded;      // 15: engine start-up without graphics, on success
    CallbackArray<> beforeGfxDeviceCreated;    // 16: graphics device creation
    CallbackArray<> engineGraphicsInitialized; // 17: engine graphics initialisation
    CallbackArray<> playerGraphicsInitialized; // 18: the end of the player's graphics start-up
    CallbackArray<> graphicsCapsInitialized;   // 19: graphics capability set-up
    CallbackArray<> unused20;
    CallbackArray<> objectLoadBegins;            // 21: the resource manager's object load phases
    CallbackArray<int> objectLoadProgress;       // 22: (object count)
    CallbackArray<> objectLoadEnds;              // 23
    CallbackArray<> beforeScriptingDomainUnload; // 24
    CallbackArray<> unused25;
    CallbackArray<> scriptAssembliesLoaded; // 26
    CallbackArray<> scriptingDomainReady;   // 27: the scripting manager at the end of its set-up
    CallbackArray<> animatorsNeedRebind;    // 28
    CallbackArray<> unused29;
    CallbackArray<> scriptingDomainLoaded;                                    // 30
    CallbackArray<> audioConfigurationChanged;                                // 31: the audio module
    CallbackArray<uint32_t, uint64_t, uint64_t> analyticsSessionStateChanged; // 32: analytics (state, session id, elapsed ms)
    CallbackArray<bool> playerPauseChanged;                                   // 33: SetPlayerPause (paused)
    CallbackArray<> unused34;
    CallbackArray<> lowMemory;  // 35: NotifyLowMemory
    CallbackArray<> playerQuit; // 36: PlayerCleanup
    CallbackArray<> unused37;
    CallbackArray<> objectCleanupBegins;                          // 38: the object clean-up at shutdown, first point
    CallbackArray<> nonManagerObjectsDeleted;                     // 39: the object clean-up at shutdown, second point
    CallbackArray<> objectCleanupEnds;                            // 40: the object clean-up at shutdown, last point
    CallbackArray<> exitPlayMode;                                 // 41: leaving play mode (scene teardown)
    CallbackArray<> beforeFirstSceneLoad;                         // 42: PlayerLoadFirstLevel
    CallbackArray<Camera&> beforeCameraRender;                    // 43: Camera::RenderImpl
    CallbackArray<Camera&> beforeStandaloneCameraRender;          // 44: camera rendering set-up
    CallbackArray<CullResults&> sceneCullingFinished;             // 45: CullScene
    CallbackArray<> rendererTypeEvent[kRendererTypeCount];        // 46..58: a renderer fires 46 + its renderer type
    CallbackArray<const LogMessageRecord&, int, bool> logMessage; // 59: the central log (record, log type, on main thread)
    CallbackArray<int, int> activeSceneChanged;                   // 60: the scene manager (old scene, new scene)
    CallbackArray<> sceneAddedOrRemoved;                          // 61: the scene manager
    CallbackArray<> lightsChanged;                                // 62: the light manager
    CallbackArray<> lightProbesChanged;                           // 63: light probes and light probe volumes
    CallbackArray<bool> loadingStateChanged;                      // 64: load operations and preloading (loading in progress)
    CallbackArray<int> gfxDeviceEvent;                            // 65: SendGfxDeviceEventToPlugins (device event)

    /// The static record; any thread may read it, registration follows each array's thread rule.
    static EngineCallbacks& Get();
};

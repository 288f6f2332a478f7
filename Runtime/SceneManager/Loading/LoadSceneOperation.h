// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Loads one scene: on the "KorvaPreload" thread the scene's preload assets (the PreloadData of its shared-assets
// file), the shared-assets file and the level file; on the main thread, within the frame budget, the loaded
// assets; then, once scripts allow activation, the final integration: a single load destroys the previous
// scenes' objects, the new objects are registered and awakened, the level managers installed, and the engine
// and the scripts are told that the scene was loaded.
#pragma once

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/SceneManager/Loading/LoadOperation.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CallbackArray.h"

class KorvaScene;
class MessageDescriptor;
struct LoadProgress;

// How a scene load treats the loaded scenes.
enum SceneLoadMode : int
{
    kSceneLoadSingle = 0,     // replaces the loaded scenes
    kSceneLoadAdditive = 1,   // adds to them
    kSceneLoadFirstScene = 2, // the player's first scene: a single load made at start-up
};

// What a completed scene load reports to the timing listeners, with the scene's name.
struct SceneLoadTimings
{
    int buildIndex;
    float loadingThreadMs;
    float finalIntegrationMs;
    float timeSlicedIntegrationMs;
    float totalMs;
};

/// The listeners of completed scene loads (the performance-reporting service registers here). Main thread.
CallbackArray<const SceneLoadTimings&, const char*>& GetSceneLoadTimingCallbacks();

// The player's scene housekeeping around a single load: taking the text focus from the on-screen keyboard (whose
// text field belongs to the scene being replaced), destroying the previous scenes' game objects (which also drops
// those scenes from the scene manager) and the clean-up after the load.
struct SceneLoadHousekeeping
{
    void (*takeKeyboardFocus)();
    void (*unloadSceneGameObjects)();
    void (*cleanupAfterSceneLoad)();
};
/// Installs the housekeeping (null removes it: single loads then neither destroy nor clean up). Main thread,
/// player start-up and shutdown.
void SetSceneLoadHousekeeping(const SceneLoadHousekeeping* housekeeping);

class LoadSceneOperation : public LoadOperation
{
public:
    /// Holds a reference on `scene` until destroyed.
    LoadSceneOperation(KorvaScene* scene, const core::string& levelPath, int loadMode, bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    bool AllowParallelExecution() override { return true; }
    const char* GetDebugName() const override { return "LoadScene"; }

    void ReportTimings(float loadingThreadMs, float finalIntegrationMs, float timeSlicedMs, float totalMs) override;
    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;

    KorvaScene* GetScene() const { return m_Scene; }
    int GetLoadMode() const { return m_LoadMode; }

private:
    static void OnObjectLoaded(Object* object, void* userData);
    void LoadPreloadAssets(LoadProgress& progress);
    void LoadLevelObjects(LoadProgress& progress);
    void HandOverLoadedObjects();
    void SingleLoad();
    void IntegrateScene();

    KorvaScene* m_Scene;
    core::string m_LevelPath;
    AwakeAfterLoadQueue m_AwakeQueue;
    int m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_ExtraFrame = false;
    bool m_MustCompleteNextFrame;
    float m_LoadProgress = 0.0f; // written by the loading thread's progress record
};

/// Sent to every active game object after a single load (not the first scene), with the scene's build index.
extern MessageDescriptor kOnLevelWasLoaded;

/// Creates the operation for the scene manager's loads; the caller queues it and owns the reference.
PreloadManagerOperation* CreateLoadSceneOperation(KorvaScene* scene, const core::string& levelPath, int loadMode,
                                                  bool mustCompleteNextFrame);

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scenes of the world: every scene known to the engine, the scenes still loading, the active scene and the
// "DontDestroyOnLoad" scene for objects that survive single loads. Tells the engine (EngineCallbacks) and the
// scripts when scenes are unloaded, merged or activated. Created by the runtime initialisation and reached through
// GetSceneManager. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class AsyncOperation;
class GenericSlowGarbageCollector;
class Object;
class PreloadManagerOperation;
struct GUID;

// The scripting layer's calls of the managed "SceneManager" class (namespace "KorvaEngine.SceneManagement").
struct SceneManagerScriptingCalls
{
    void (*sceneLoaded)(InstanceID sceneHandle, int loadMode);                   // "Internal_SceneLoaded"
    void (*sceneUnloaded)(InstanceID sceneHandle);                               // "Internal_SceneUnloaded"
    void (*activeSceneChanged)(InstanceID previousHandle, InstanceID newHandle); // "Internal_ActiveSceneChanged"
};

/// Creates the operation that loads `scene` from its level file with a load mode (0 single, 1 additive, 2 the
/// player's first scene); the caller owns the returned reference.
using LoadSceneOperationFactory = PreloadManagerOperation* (*)(KorvaScene* scene, const core::string& levelPath, int loadMode,
                                                               bool mustCompleteNextFrame);
/// Installed by the scene loading's start-up (RegisterSceneLoadClasses); without it no scene can be loaded.
void SetLoadSceneOperationFactory(LoadSceneOperationFactory factory);

/// Installs the scripting layer's calls (null removes them: scripts are then told nothing). Main thread,
/// scripting start-up and shutdown.
void SetSceneManagerScriptingCalls(const SceneManagerScriptingCalls* calls);

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    /// Unregisters its listeners and releases every scene (their roots are unlinked when the last reference goes).
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    /// The scene of the scenes array with that handle, else the "DontDestroyOnLoad" scene for its own handle,
    /// else null.
    virtual KorvaScene* GetSceneByHandle(InstanceID handle) const;
    /// Moves every root of `source` into `destination`, then unloads `source`.
    virtual void MergeScenes(KorvaScene* source, KorvaScene* destination);

    /// A loaded scene without content, with a new handle and default level managers, appended to the scenes; the
    /// manager holds its reference.
    KorvaScene* CreateEmptyScene();
    /// CreateEmptyScene, then SetActiveScene (the player without a first scene).
    KorvaScene* CreateAndActivateEmptyScene();
    /// Makes a loaded scene that is not yet active the active one, installs its level managers and raises the
    /// active-scene-changed list (previous handle, 0 when none; new handle). False, changing nothing, otherwise.
    bool SetActiveScene(KorvaScene* scene);
    /// The active scene, or null.
    KorvaScene* GetActiveScene() const { return m_ActiveScene; }
    /// Where new root objects go: the active scene, else the scene whose load is being integrated, else null.
    KorvaScene* GetSceneForNewRoots() const;
    /// Appends every scene whose state is not "not loaded".
    void CollectScenes(dynamic_array<KorvaScene*>& out) const;
    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    KorvaScene* GetSceneAt(int index) const { return m_Scenes[static_cast<size_t>(index)]; }
    /// The scene of the objects that survive single loads; it draws its handle on first use, so that creating the
    /// manager at runtime initialisation takes no instance ID.
    KorvaScene& GetDontDestroyOnLoadScene();

    /// False for unknown scenes and scenes loading or unloading; false with a warning for the last loaded scene.
    bool CanUnloadScene(KorvaScene* scene) const;
    /// Destroys the scene's root game objects and level managers, raises the scene-unloaded list and forgets the
    /// scene; another loaded scene becomes active when it was the active one. False when it cannot be unloaded.
    bool UnloadScene(KorvaScene* scene);
    /// For single loads, after the previous scenes' objects were destroyed: raises scene-unloaded for every
    /// loaded or unloading scene and forgets every scene that is not loading; no scene is active afterwards.
    void UnloadAllScenes();
    /// At application shutdown: forgets the scenes whose load never completed.
    void AbandonLoadingScenes();
    /// Moves the root game object of `object` (a game object or a component) to the "DontDestroyOnLoad" scene.
    /// False without a message for other objects, with a warning for objects that are not roots.
    bool DontDestroyOnLoad(Object* object);

    /// Resolves a build scene by name (build index -1; names or paths, letter case ignored) or by build index into
    /// its path, level file name and shared-assets file name ("sharedassets%d.assets"). False when none.
    bool FindBuildScene(const core::string& name, int buildIndex, core::string& outPath, core::string& outLevelPath,
                        core::string& outSharedAssets, int& outBuildIndex) const;
    /// Loads a build scene found by FindBuildScene (single, or additive); null (logged) when there is none.
    AsyncOperation* LoadSceneAsync(const core::string& name, int buildIndex, bool additive, bool mustCompleteNextFrame);
    /// Creates the scene (loading) and its load operation and queues it; a single load also queues an unused-asset
    /// unload. Returns the operation with one reference for the caller; null (logged) when loading is unavailable.
    AsyncOperation* LoadScene(const core::string& path, const core::string& levelPath, const core::string& sharedAssets,
                              const GUID& guid, int buildIndex, int loadMode, bool mustCompleteNextFrame);
    /// LoadScene that completes before it returns (every queued operation completes too); the loaded scene, or
    /// null when loading is unavailable.
    KorvaScene* LoadSceneSync(const core::string& path, const core::string& levelPath, const core::string& sharedAssets,
                              const GUID& guid, int buildIndex, int loadMode);

    /// A load starts: the scene is loading and kept in the loading scenes (with a reference) until SceneLoaded.
    void AddLoadingScene(KorvaScene* scene);
    /// The integration of the scene's load begins on the main thread.
    void BeginSceneIntegration(KorvaScene* scene);
    /// The integration of the top scene ends: it is loaded, becomes active when none is, and scripts are told.
    void SceneLoaded(KorvaScene* scene, int loadMode);

    /// Marks an object reachable in an unused-asset collection, as the collector's own reference walk marks it.
    /// The collector installs it when it is made (GenericSlowGarbageCollector.cpp), so that the scene managers mark
    /// their level managers without this library including the collector; none is installed before a collector.
    /// Main thread, where collections run.
    using UnusedAssetRootMarker = void (*)(GenericSlowGarbageCollector& collector, InstanceID id);
    static void SetUnusedAssetRootMarker(UnusedAssetRootMarker marker);

private:
    static void OnSceneUnloaded(InstanceID handle);
    static void OnActiveSceneChanged(InstanceID previous, InstanceID next);
    static void OnCollectUnusedAssetRoots(void* userData, GenericSlowGarbageCollector& collector);
    void RemoveScene(KorvaScene* scene);

    dynamic_array<KorvaScene*> m_Scenes;        // +1 ref each, in creation order
    dynamic_array<KorvaScene*> m_LoadingScenes; // +1 ref each
    KorvaScene* m_ActiveScene;                  // borrowed from m_Scenes
    dynamic_array<KorvaScene*> m_IntegrationStack;
    KorvaScene m_DontDestroyOnLoadScene;
};

/// The scene manager; exists between the runtime's initialisation and its clean-up.
RuntimeSceneManager& GetSceneManager();

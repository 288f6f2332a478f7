// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One scene of the world: its handle, where it comes from, its load state, its four level managers and the list
// of its root transforms. Reference-counted because load operations hold scenes too; main thread otherwise.
#pragma once

#include <cstdint>

#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/InstanceID.h"

class AwakeAfterLoadQueue;
class Object;

// Load states of a scene.
enum SceneLoadState : int32_t
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

class KorvaScene : public ThreadSharedObject<KorvaScene>
{
public:
    // The per-scene managers live in the manager table's slots 23 to 26.
    static constexpr int kFirstLevelManagerSlot = 23;
    static constexpr int kLevelManagerCount = 4;

    /// A scene with this handle; `path` empty for created scenes. Allocated under `label` (SceneManager).
    KorvaScene(InstanceID handle, SceneLoadState loadState, MemLabelId label = kMemSceneManager);
    /// Unlinks every root (DetachRoots).
    ~KorvaScene() override;

    /// Scripts identify the scene by it; drawn from the run-time instance-ID counter.
    InstanceID GetHandle() const { return m_Handle; }
    /// For a scene made before it needs a handle (the "DontDestroyOnLoad" scene); 0 until then.
    void SetHandle(InstanceID handle) { m_Handle = handle; }
    SceneLoadState GetLoadState() const { return m_LoadState; }
    void SetLoadState(SceneLoadState state) { m_LoadState = state; }
    /// The asset path from the build settings; sets the name to its last component without extension.
    void SetPath(const char* path);
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    void SetSharedAssetsFileName(const char* name) { m_SharedAssetsFileName = name; }
    const core::string& GetSharedAssetsFileName() const { return m_SharedAssetsFileName; }
    void SetGUID(const GUID& guid) { m_GUID = guid; }
    const GUID& GetGUID() const { return m_GUID; }
    void SetBuildIndex(int buildIndex) { m_BuildIndex = buildIndex; }
    /// -1 for scenes that are not build scenes.
    int GetBuildIndex() const { return m_BuildIndex; }

    /// Links the transform at the head of the root list and sets its scene, then tells the scene manager's
    /// root-added listeners about its game object; nothing when the transform is already in a root list.
    void AddRootTransform(Transform& transform);
    /// Unlinks the transform from its scene's root list when linked; always clears its scene.
    static void RemoveRootTransform(Transform& transform);
    /// Unlinks every root transform and clears its scene.
    void DetachRoots();
    /// Moves every root of `source` to the head of this scene's list, keeping their order.
    void TakeRootsOf(KorvaScene& source);
    /// The root transforms, most recently added first.
    const Transform::TransformList& GetRoots() const { return m_Roots; }

    /// The level manager of manager-table slot 23 to 26, or null (none, destroyed, or another slot).
    Object* GetLevelGameManager(int slot) const;
    InstanceID GetLevelGameManagerID(int slot) const;
    /// Takes the level managers out of a load's awake queue (the first of each class; a second one logs
    /// "Multiple managers are loaded of type: %s") and creates a default one for every registered class that is
    /// still missing. Main thread.
    void ExtractLevelGameManagers(const AwakeAfterLoadQueue* queue);
    /// Places every existing level manager into its slot of the manager table; missing ones leave their slot.
    void InstallLevelGameManagers() const;
    /// Destroys the level managers and clears their IDs. Main thread.
    void DestroyLevelGameManagers();

private:
    InstanceID m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsFileName;
    GUID m_GUID;
    int m_BuildIndex = -1;
    SceneLoadState m_LoadState;
    InstanceID m_LevelGameManagers[kLevelManagerCount] = {};
    Transform::TransformList m_Roots;
};

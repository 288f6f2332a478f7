// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One scene of the world: its handle and the list of its root transforms. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Transform/Transform.h"

// Load states of a scene.
enum SceneLoadState : int32_t
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

class KorvaScene
{
public:
    KorvaScene(InstanceID handle, SceneLoadState loadState);
    /// Unlinks every root (DetachRoots).
    ~KorvaScene();
    KorvaScene(const KorvaScene&) = delete;
    KorvaScene& operator=(const KorvaScene&) = delete;

    /// Scripts identify the scene by it; drawn from the run-time instance-ID counter.
    InstanceID GetHandle() const { return m_Handle; }
    SceneLoadState GetLoadState() const { return m_LoadState; }

    /// Links the transform at the head of the root list and sets its scene, then tells the scene manager's
    /// root-added listeners about its game object; nothing when the transform is already in a root list.
    void AddRootTransform(Transform& transform);
    /// Unlinks the transform from its scene's root list when linked; always clears its scene.
    static void RemoveRootTransform(Transform& transform);
    /// Unlinks every root transform and clears its scene.
    void DetachRoots();
    /// The root transforms, most recently added first.
    const Transform::TransformList& GetRoots() const { return m_Roots; }

private:
    InstanceID m_Handle;
    SceneLoadState m_LoadState;
    Transform::TransformList m_Roots;
};

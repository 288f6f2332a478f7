// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scenes of the world and the active one. Created by the runtime initialisation and reached through
// GetSceneManager. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Utilities/DynamicArray.h"

class KorvaScene;

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    /// Destroys every scene; their roots are unlinked first.
    ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    /// A loaded scene without content and with a new handle, appended to the scenes; the manager owns it.
    KorvaScene* CreateEmptyScene();
    /// Makes a loaded scene that is not yet active the active one and tells the active-scene listeners
    /// (previous handle, 0 when none; new handle). False, changing nothing, for another scene or state.
    bool SetActiveScene(KorvaScene* scene);
    /// The active scene, else the most recently added one, else null.
    KorvaScene* GetActiveScene() const;
    /// The scene with this handle, or null.
    KorvaScene* GetSceneByHandle(InstanceID handle) const;
    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    KorvaScene* GetSceneAt(int index) const { return m_Scenes[static_cast<size_t>(index)]; }

private:
    dynamic_array<KorvaScene*> m_Scenes; // in creation order
    KorvaScene* m_ActiveScene;
};

/// The scene manager; exists between the runtime's initialisation and its clean-up.
RuntimeSceneManager& GetSceneManager();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The registry of enabled lights: every Light enabled on an active game object is linked into its list, in the
// order the lights were enabled. The manager owns the lights' transform change system, refreshes moved lights
// once per frame before cameras cull, picks the scene's main directional light and tells listeners about
// additions, removals and changes. Created by the render settings' class start-up. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

class Light;

// The intrusive node by which the manager links a light; both pointers are null while the light is unlinked.
struct LightListNode
{
    LightListNode* prev = nullptr;
    LightListNode* next = nullptr;
    Light* light = nullptr; // the owner; null for the manager's sentinel

    bool IsLinked() const { return next != nullptr; }
};

class LightManagerListener
{
public:
    virtual ~LightManagerListener() = default;
    virtual void OnLightAdded(Light& light) = 0;
    virtual void OnLightRemoved(Light& light) = 0;
    virtual void OnLightChanged(Light& light) = 0;
};

class LightManager
{
public:
    /// Registers the lights' change system "LightManager::kSystemTRS" (position, rotation, scale).
    LightManager();
    /// Unregisters it; lights still linked are unlinked.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    /// Appends the light (unlinking it first if it is linked), marks its transform as interesting to the lights'
    /// change system and tells the listeners.
    void AddLight(Light& light);
    /// Unlinks the light, drops the interest in its transform and tells the listeners.
    void RemoveLight(Light& light);

    /// Iteration: from GetFirst() while the node is not GetEnd(), node = node->next; no adds or removes meanwhile.
    const LightListNode* GetFirst() const { return m_Head.next; }
    const LightListNode* GetEnd() const { return &m_Head; }
    /// The lights in list order (a copy for callers that change the list while walking).
    dynamic_array<Light*> GetLights() const;

    /// Copies the matrices of lights whose transforms changed since the last call into their records and
    /// recomputes their derived values.
    void UpdateChangedLightTransforms();
    /// The brightest directional light (intensity x luminance, x16 with shadows; render mode 2 never; the first
    /// of equals wins) or null. `onlyActive`: only lights that pass the per-camera light test with every layer.
    Light* FindMainLight(bool onlyActive);

    int32_t GetChangeSystem() const { return m_ChangeSystem; }

    void AddListener(LightManagerListener* listener);
    void RemoveListener(LightManagerListener* listener);
    void NotifyLightChanged(Light& light);

private:
    LightListNode m_Head; // sentinel: points at itself when the list is empty
    int32_t m_ChangeSystem = -1;
    dynamic_array<LightManagerListener*> m_Listeners;
};

/// The singleton; null before CreateLightManager and after DestroyLightManager.
LightManager* GetLightManager();
/// Creates the singleton; a second call does nothing.
void CreateLightManager();
/// Frees the singleton.
void DestroyLightManager();

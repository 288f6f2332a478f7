// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/LightManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Tracks the registered lights in a circular list threaded through a node held by each light, with
// the manager's own head node marking both ends. AddLight links a light and asks the transform
// dispatch to record changes of its transform; UpdateChangedLightTransforms later drains those
// changes and refreshes the lights concerned. Listeners hear of additions, removals and changes.
// One global instance serves it all, and GetLightManager returns null before CreateLightManager
// and after DestroyLightManager.
LightManager* s_LightManager = nullptr;

// Position, rotation and scale changes concern lights.
constexpr uint32_t kLightSystemKinds = kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale;

Transform* LightManagerTransformOf(Light& light)
{
    GameObject* object = light.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}
} // namespace

LightManager::LightManager() : m_Listeners(kMemDynamicArray)
{
    // An empty list is the head pointing at itself, so linking and unlinking need no null checks.
    m_Head.prev = &m_Head;
    m_Head.next = &m_Head;
    m_ChangeSystem = GetTransformChangeDispatch().RegisterSystem("LightManager::kSystemTRS", kLightSystemKinds);
}

LightManager::~LightManager()
{
    GetTransformChangeDispatch().UnregisterSystem(m_ChangeSystem);
    // Lights still linked keep no pointer into a freed manager.
    LightListNode* node = m_Head.next;
    while (node != &m_Head)
    {
        // The successor is read before the node's pointers are cleared, or the walk would lose its
        // way.
        LightListNode* next = node->next;
        node->prev = node->next = nullptr;
        node = next;
    }
}

void LightManager::AddLight(Light& light)
{
    KORVA_ASSERT_MAIN_THREAD();
    LightListNode& node = light.GetListNode();
    // A light that is already linked is taken out first, so adding it again moves it to the end
    // instead of corrupting the list.
    if (node.IsLinked())
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
    }
    // The new node goes between the last node and the head. With only A linked, adding B sets
    // B.prev to A, B.next to the head, A.next to B and the head's prev to B; that last write must
    // come after the old tail has been used.
    node.prev = m_Head.prev;
    node.next = &m_Head;
    m_Head.prev->next = &node;
    m_Head.prev = &node;
    if (Transform* transform = LightManagerTransformOf(light); transform != nullptr && m_ChangeSystem != -1)
    {
        const TransformAccess access = transform->GetTransformAccess();
        GetTransformChangeDispatch().SetSystemInterested(access.hierarchy, access.nodeIndex, m_ChangeSystem, true);
    }
    for (LightManagerListener* listener : m_Listeners)
        listener->OnLightAdded(light);
}

void LightManager::RemoveLight(Light& light)
{
    KORVA_ASSERT_MAIN_THREAD();
    LightListNode& node = light.GetListNode();
    // An unlinked light skips this step, but its transform interest is still cleared and the
    // listeners are still told.
    if (node.IsLinked())
    {
        node.prev->next = node.next;
        node.next->prev = node.prev;
        node.prev = node.next = nullptr;
    }
    if (Transform* transform = LightManagerTransformOf(light); transform != nullptr && m_ChangeSystem != -1)
    {
        const TransformAccess access = transform->GetTransformAccess();
        GetTransformChangeDispatch().SetSystemInterested(access.hierarchy, access.nodeIndex, m_ChangeSystem, false);
    }
    for (LightManagerListener* listener : m_Listeners)
        listener->OnLightRemoved(light);
}

dynamic_array<Light*> LightManager::GetLights() const
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    for (const LightListNode* node = GetFirst(); node != GetEnd(); node = node->next)
        lights.push_back(node->light);
    return lights;
}

void LightManager::UpdateChangedLightTransforms()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (m_ChangeSystem == -1)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Fetching also clears the recorded changes, so a second call with no movement in between
    // finds nothing to do.
    GetTransformChangeDispatch().GetAndClearChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->nodeTransform[access.nodeIndex];
        GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Light* light = object != nullptr ? static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>())) : nullptr;
        // A changed transform may have no game object or no light beside it, and is then skipped.
        if (light == nullptr)
            continue;
        light->CopyTransformMatrices();
        light->RefreshDerivedState();
    }
}

// Candidates keep list order, so of two equally bright lights the one added earlier wins.
Light* LightManager::FindMainLight(bool onlyActive)
{
    dynamic_array<Light*> candidates(kMemTempAlloc);
    candidates.reserve(8);
    for (const LightListNode* node = GetFirst(); node != GetEnd(); node = node->next)
    {
        Light* light = node->light;
        if (light->GetLightType() != kLightDirectional)
            continue;
        if (onlyActive)
        {
            light->EnsureTransformDataCurrent();
            // The full mask keeps the layer test from singling out any camera's layers; baked,
            // very dim or invalid lights still drop out.
            if (!IsLightActiveForCamera(light->GetSharedLightData(), 0xFFFFFFFFu))
                continue;
        }
        candidates.push_back(light);
    }
    return ChooseMainDirectionalLight(candidates.data(), candidates.size());
}

void LightManager::AddListener(LightManagerListener* listener)
{
    m_Listeners.push_back(listener);
}

// Removes the first match only, so a listener added twice stays registered once; an unknown one
// changes nothing.
void LightManager::RemoveListener(LightManagerListener* listener)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (m_Listeners[i] == listener)
        {
            m_Listeners.erase(m_Listeners.begin() + i);
            return;
        }
}

void LightManager::NotifyLightChanged(Light& light)
{
    for (LightManagerListener* listener : m_Listeners)
        listener->OnLightChanged(light);
}

LightManager* GetLightManager()
{
    return s_LightManager;
}

void CreateLightManager()
{
    if (s_LightManager != nullptr)
        return;
    s_LightManager = KORVA_NEW(LightManager, kMemRenderer)();
}

void DestroyLightManager()
{
    if (s_LightManager == nullptr)
        return;
    KORVA_DELETE(s_LightManager, kMemRenderer);
    // Without this reset, CreateLightManager would see a non-null pointer and never build a new
    // manager.
    s_LightManager = nullptr;
}

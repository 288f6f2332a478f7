// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ReflectionProbeAnchorManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Keeps world positions of anchor transforms in two tables: m_Anchors holds the user count and
// last known position for an instance ID, m_Parked the IDs whose transform still has to be looked
// up. AddAnchor and OnHierarchyChanged park IDs; UpdateAnchors unparks those that resolve, then
// copies the positions of watched transforms reported as moved. The getters return what the last
// update left, so UpdateAnchors has to run before them to give current positions. The single
// instance is reached through this pointer, which the static hierarchy callback also depends on.
ReflectionProbeAnchorManager* s_ReflectionProbeAnchorManager = nullptr;
constexpr uint32_t kAnchorChangeKinds = kTransformChangePosition;
// A transform that may have moved to another hierarchy (re-parented, its storage rebuilt) or is going away.
constexpr int32_t kAnchorHierarchyKinds = kHierarchyChangeStorage | kHierarchyChangeParent | kHierarchyChangeDestroyed;

// The type is checked before the cast because an instance ID can name an object of another class.
// Callers take null as "not available now" and park or skip the ID.
Transform* ReflectionProbeAnchorTransform(InstanceID id)
{
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}
} // namespace

ReflectionProbeAnchorManager::ReflectionProbeAnchorManager()
{
    m_ChangeSystem =
        GetTransformChangeDispatch().RegisterSystem("ReflectionProbeAnchorManager::kChangeSystem", kAnchorChangeKinds);
    m_HierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem(
        "ReflectionProbeAnchorManager::kHierarchyChangeSystem", kAnchorHierarchyKinds,
        &ReflectionProbeAnchorManager::OnHierarchyChanged);
}

ReflectionProbeAnchorManager::~ReflectionProbeAnchorManager()
{
    // Interest is withdrawn while both system indices are still registered, because Watch passes
    // them to the dispatches.
    for (auto& anchor : m_Anchors)
        if (Transform* transform = ReflectionProbeAnchorTransform(anchor.first))
            Watch(*transform, false);
    GetTransformChangeDispatch().UnregisterSystem(m_ChangeSystem);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(m_HierarchySystem);
}

void ReflectionProbeAnchorManager::Watch(Transform& transform, bool watched)
{
    // The hierarchy and node index are fetched on every call instead of being kept in Entry, since
    // re-parenting or rebuilt storage can change both. An index of -1 means there is no such
    // system, and that half is skipped.
    const TransformAccess access = transform.GetTransformAccess();
    if (m_ChangeSystem != -1)
        GetTransformChangeDispatch().SetSystemInterested(access.hierarchy, access.nodeIndex, m_ChangeSystem, watched);
    if (m_HierarchySystem != -1)
        access.hierarchy->SetHierarchySystemInterested(access.nodeIndex, m_HierarchySystem, watched);
}

void ReflectionProbeAnchorManager::AddAnchor(InstanceID anchor)
{
    if (anchor == kInstanceIDNone)
        return;
    Entry& entry = m_Anchors[anchor];
    // A count of 0 marks an entry that operator[] has just created, so watching or parking happens
    // once however many users follow. Two adds and one remove leave users at 1 and the transform
    // still watched.
    if (entry.users == 0)
    {
        if (Transform* transform = ReflectionProbeAnchorTransform(anchor))
        {
            Watch(*transform, true);
            entry.position = transform->GetPosition();
        }
        else
            m_Parked[anchor] = 1;
    }
    ++entry.users;
}

void ReflectionProbeAnchorManager::RemoveAnchor(InstanceID anchor)
{
    if (anchor == kInstanceIDNone)
        return;
    auto found = m_Anchors.find(anchor);
    if (found == m_Anchors.end())
        return;
    if (--found->second.users > 0)
        return;
    m_Anchors.erase(found);
    if (Transform* transform = ReflectionProbeAnchorTransform(anchor))
        Watch(*transform, false);
    m_Parked.erase(anchor);
}

int32_t ReflectionProbeAnchorManager::GetUserCount(InstanceID anchor) const
{
    auto found = m_Anchors.find(anchor);
    return found != m_Anchors.end() ? found->second.users : 0;
}

Vector3f ReflectionProbeAnchorManager::GetAnchorPosition(InstanceID anchor) const
{
    auto found = m_Anchors.find(anchor);
    return found != m_Anchors.end() ? found->second.position : Vector3f(0, 0, 0);
}

void ReflectionProbeAnchorManager::UpdateAnchors()
{
    // Resolved IDs are collected first and erased after the loop, because erasing from m_Parked
    // while iterating over it could invalidate the iteration. IDs that still do not resolve stay
    // parked and keep their last position.
    dynamic_array<InstanceID> resolved(kMemTempAlloc);
    for (auto& parked : m_Parked)
        if (Transform* transform = ReflectionProbeAnchorTransform(parked.first))
        {
            Watch(*transform, true);
            m_Anchors[parked.first].position = transform->GetPosition();
            resolved.push_back(parked.first);
        }
    for (InstanceID id : resolved)
        m_Parked.erase(id);

    // This test comes after the parked pass, so anchors still resolve and get a position without a
    // change system; later moves are then not picked up.
    if (m_ChangeSystem == -1)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->nodeTransform[access.nodeIndex];
        if (transform == nullptr)
            continue;
        // Uses find rather than operator[], so that a changed transform that is no longer an
        // anchor does not create an entry without users.
        auto found = m_Anchors.find(transform->GetInstanceID());
        if (found != m_Anchors.end())
            found->second.position = transform->GetPosition();
    }
}

void ReflectionProbeAnchorManager::GetProbeSampleBounds(const Transform* anchor, const AABB& rendererBounds, AABB& out,
                                                        int16_t& probeIndex, int16_t& probeImportance) const
{
    probeIndex = -1;
    probeImportance = -1;
    if (anchor == nullptr)
    {
        out = rendererBounds;
        return;
    }
    const GameObject* object = anchor->GetGameObjectPtr();
    const auto* probe =
        object != nullptr ? static_cast<const ReflectionProbe*>(object->FindComponentOfType(TypeOf<ReflectionProbe>())) : nullptr;
    // A table index of -1 means the probe is not in the manager's table, and a nonzero type is a
    // card; both fall through to the anchor position.
    if (probe != nullptr && probe->GetSettings().m_Type == 0 && probe->GetTableIndex() != -1)
    {
        out = rendererBounds;
        probeIndex = static_cast<int16_t>(probe->GetTableIndex());
        probeImportance = probe->GetSettings().m_Importance;
        return;
    }
    // Moves the renderer's box to the anchor and keeps its size: an anchor at (5, 0, 0) and
    // extents (1, 2, 1) give a box from (4, -2, -1) to (6, 2, 1).
    out = AABB(GetAnchorPosition(anchor->GetInstanceID()), rendererBounds.GetExtent());
}

void ReflectionProbeAnchorManager::OnHierarchyChanged(const TransformAccess* entries, uint32_t count)
{
    ReflectionProbeAnchorManager* manager = s_ReflectionProbeAnchorManager;
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = entries[i].hierarchy->nodeTransform[entries[i].nodeIndex];
        if (transform == nullptr)
            continue;
        // Interest is tied to a hierarchy and node index, which may not be the transform's place
        // after the change. It is dropped here, and UpdateAnchors watches the transform again at
        // its new place.
        manager->Watch(*transform, false);
        manager->m_Parked[transform->GetInstanceID()] = 1;
    }
}

ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager()
{
    return s_ReflectionProbeAnchorManager;
}

void CreateReflectionProbeAnchorManager()
{
    if (s_ReflectionProbeAnchorManager == nullptr)
        s_ReflectionProbeAnchorManager = new ReflectionProbeAnchorManager();
}

void DestroyReflectionProbeAnchorManager()
{
    delete s_ReflectionProbeAnchorManager;
    s_ReflectionProbeAnchorManager = nullptr;
}

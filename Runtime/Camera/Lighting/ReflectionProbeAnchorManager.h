// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world positions of the transforms renderers use as probe anchors, counted by their users and kept current
// through the transform change dispatch, so that render node preparation (which must not walk hierarchies) can
// sample light probes at the anchor and choose reflection probes around it. Anchors whose transform is not loaded
// yet, or whose hierarchy changed, are parked and resolved again at the next update.
//
// Adding, removing, updating and the hierarchy callback run on the main thread; the getters only read the table
// and may be called from node preparation after the frame's update.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/InstanceID.h"

class Transform;
struct TransformAccess;

class ReflectionProbeAnchorManager
{
public:
    ReflectionProbeAnchorManager();
    /// Unregisters both dispatch systems.
    ~ReflectionProbeAnchorManager();
    ReflectionProbeAnchorManager(const ReflectionProbeAnchorManager&) = delete;
    ReflectionProbeAnchorManager& operator=(const ReflectionProbeAnchorManager&) = delete;

    /// One more user of the transform `anchor` (0 does nothing). A new anchor that resolves to a live transform is
    /// watched and takes its world position; one that does not is parked.
    void AddAnchor(InstanceID anchor);
    /// One user less; the last user erases the entry and stops watching (or unparks) the transform.
    void RemoveAnchor(InstanceID anchor);
    /// Resolves parked anchors and takes the positions of the watched transforms that changed since the last call.
    /// Called at the start of each camera's culling.
    void UpdateAnchors();

    bool HasAnchor(InstanceID anchor) const { return m_Anchors.contains(anchor); }
    int32_t GetUserCount(InstanceID anchor) const;
    bool IsParked(InstanceID anchor) const { return m_Parked.contains(anchor); }
    /// The cached position; (0, 0, 0) for an anchor never added.
    Vector3f GetAnchorPosition(InstanceID anchor) const;
    /// A renderer's probe bounds and anchor probe: without anchor its bounds and -1, -1; with an anchor that
    /// carries an enabled cube reflection probe its bounds and that probe's table index and importance; with any
    /// other anchor its extents around the anchor position and -1, -1.
    void GetProbeSampleBounds(const Transform* anchor, const AABB& rendererBounds, AABB& out, int16_t& probeIndex,
                              int16_t& probeImportance) const;

    /// The hierarchy change callback: each changed node stops being watched and its transform is parked.
    static void OnHierarchyChanged(const TransformAccess* entries, uint32_t count);

private:
    struct Entry
    {
        int32_t users = 0;
        Vector3f position = Vector3f(0, 0, 0);
    };
    void Watch(Transform& transform, bool watched);

    core::hash_map<InstanceID, Entry> m_Anchors;
    core::hash_map<InstanceID, uint8_t> m_Parked; // a set: the value is unused
    int32_t m_ChangeSystem = -1;
    int32_t m_HierarchySystem = -1;
};

/// The manager; null before the reflection probes manager is created and after it is destroyed.
ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager();
void CreateReflectionProbeAnchorManager();
void DestroyReflectionProbeAnchorManager();

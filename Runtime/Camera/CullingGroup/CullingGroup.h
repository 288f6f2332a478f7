// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A culling group: made by script code, listed in the culling system's global list of groups while it is active,
// holding handles on its managed wrapper and target camera, its bounding spheres and distance bands and one state
// byte per sphere (bit 7 visible, bits 0..6 the distance band). Every camera's culling recomputes the states
// (UpdateCullingGroupsForCamera, CullingGroupCulling.h); the target camera's culling then reports the changed
// states, the spheres that became visible first, to the event sink. A group starts inactive; its destructor leaves
// the list (the last entry takes its place), releases both handles and frees the arrays; its own memory (label Culling) is freed
// by whoever destroys it (DisposeCullingGroup, Runtime/Export/NativeRelease). Main thread: the list has no lock; culling jobs
// write the states only between the culling's scheduling and its wait.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

inline constexpr uint8_t kCullingGroupVisible = 0x80;
inline constexpr uint8_t kCullingGroupBandMask = 0x7F;

// One changed sphere state, as the managed side reads it (8 bytes).
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};

class Transform;

class CullingGroup
{
public:
    /// Inactive: not in the culling system's list until SetActive(true).
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    ScriptingObjectHandle& GetManagedWrapperHandle() { return m_ManagedWrapper; }
    ScriptingObjectHandle& GetTargetCameraHandle() { return m_TargetCamera; }
    /// x, y, z, radius per sphere.
    dynamic_array<float>& GetBoundingSpheres() { return m_BoundingSpheres; }
    /// The band thresholds, ascending: compared with |centre - reference|^2 - radius^2.
    dynamic_array<float>& GetBoundingDistances() { return m_BoundingDistances; }
    /// Joins the culling system's list (at its end) or leaves it (the last entry takes the group's place); nothing
    /// when the group already is in the asked state. Main thread.
    void SetActive(bool active);
    bool IsActive() const { return m_ListIndex != kInactive; }
    /// The place in the culling system's list; kInactive while the group is not in it.
    size_t GetListIndex() const { return m_ListIndex; }
    static constexpr size_t kInactive = static_cast<size_t>(-1);

    int GetSphereCount() const { return static_cast<int>(m_BoundingSpheres.size() / 4); }
    /// The instance ID of the camera whose culling reports this group's changes (0: none).
    int32_t GetTargetCameraID() const { return m_TargetCameraID; }
    void SetTargetCameraID(int32_t cameraID) { m_TargetCameraID = cameraID; }
    /// Where the distance bands are measured from: the reference transform's world position while it exists, else
    /// the reference point. Main thread.
    Vector3f GetReferencePoint() const;
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(PPtr<Transform> transform) { m_ReferenceTransform = transform; }
    /// When false, spheres beyond the last band count as invisible.
    bool GetKeepVisibilityBeyondLastBand() const { return m_KeepVisibilityBeyondLastBand; }
    void SetKeepVisibilityBeyondLastBand(bool keep) { m_KeepVisibilityBeyondLastBand = keep; }
    /// The current states, one per sphere (grown with zeros, invisible in band 0, to the sphere count).
    uint8_t* PrepareStates();
    const dynamic_array<uint8_t>& GetStates() const { return m_States; }
    /// Reports the states that became visible and differ from the last report, then every other changed state, in
    /// two calls of the event sink (made also when nothing changed); the reported states become the last reported.
    void SendStateChanges();

private:
    void SendChanges(bool visibleOnly, dynamic_array<CullingGroupEvent>& events);

    ScriptingObjectHandle m_ManagedWrapper;
    ScriptingObjectHandle m_TargetCamera;
    dynamic_array<float> m_BoundingSpheres; // x, y, z, radius per sphere
    dynamic_array<float> m_BoundingDistances;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates; // as last reported
    Vector3f m_ReferencePoint = Vector3f(0, 0, 0);
    PPtr<Transform> m_ReferenceTransform;
    int32_t m_TargetCameraID = 0;
    bool m_KeepVisibilityBeyondLastBand = true;
    size_t m_ListIndex = kInactive;
};

/// Where a group's changed states go (the scripting layer hands them to the group's managed object); none: dropped.
using CullingGroupEventSink = void (*)(CullingGroup& group, const CullingGroupEvent* events, int count);
void SetCullingGroupEventSink(CullingGroupEventSink sink);

/// The culling system's list of live groups, in no particular order. Main thread.
const dynamic_array<CullingGroup*>& GetCullingGroups();

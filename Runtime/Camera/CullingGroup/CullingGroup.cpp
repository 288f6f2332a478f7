// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CullingGroup/CullingGroup.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

namespace
{
dynamic_array<CullingGroup*>& CullingGroupList()
{
    static dynamic_array<CullingGroup*> s_Groups(kMemCulling);
    return s_Groups;
}

// One sink serves all groups; setting another replaces it.
CullingGroupEventSink s_CullingGroupEventSink = nullptr;
} // namespace

void SetCullingGroupEventSink(CullingGroupEventSink sink)
{
    s_CullingGroupEventSink = sink;
}

CullingGroup::CullingGroup()
    : m_BoundingSpheres(kMemCulling), m_BoundingDistances(kMemCulling), m_States(kMemCulling), m_PreviousStates(kMemCulling)
{
}

CullingGroup::~CullingGroup()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Leaving the list first keeps it from holding a pointer to a destroyed group.
    SetActive(false);
    if (m_ManagedWrapper.HasHandle())
        ScriptingObjectHandle::Release(m_ManagedWrapper);
    if (m_TargetCamera.HasHandle())
        ScriptingObjectHandle::Release(m_TargetCamera);
}

void CullingGroup::SetActive(bool active)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Keeps a group from being listed twice, and the removal below from running with kInactive as
    // its index.
    if (active == IsActive())
        return;
    dynamic_array<CullingGroup*>& groups = CullingGroupList();
    if (active)
    {
        m_ListIndex = groups.size();
        groups.push_back(this);
        return;
    }
    CullingGroup* last = groups.back();
    groups[m_ListIndex] = last;
    last->m_ListIndex = m_ListIndex;
    groups.pop_back();
    // Must come last: when this group is the last entry, the lines above write its old index back.
    m_ListIndex = kInactive;
}

Vector3f CullingGroup::GetReferencePoint() const
{
    const Transform* transform = m_ReferenceTransform;
    return transform != nullptr ? transform->GetPosition() : m_ReferencePoint;
}

// Both arrays are resized together because SendChanges indexes them in step. The returned pointer
// holds only until the next resize.
uint8_t* CullingGroup::PrepareStates()
{
    const size_t count = static_cast<size_t>(GetSphereCount());
    if (m_States.size() != count)
    {
        m_States.resize_initialized(count, 0);
        m_PreviousStates.resize_initialized(count, 0);
    }
    return m_States.data();
}

// Storing the sent state makes the second pass skip what the first reported. A change from 0x01 to
// 0x82 goes out in the visible pass, as does a band change from 0x81 to 0x82; 0x82 to 0x01 waits
// for the second.
void CullingGroup::SendChanges(bool visibleOnly, dynamic_array<CullingGroupEvent>& events)
{
    events.clear();
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        const uint8_t state = m_States[i];
        if (state == m_PreviousStates[i] || (visibleOnly && (state & kCullingGroupVisible) == 0))
            continue;
        events.push_back(CullingGroupEvent{static_cast<int32_t>(i), m_PreviousStates[i], state, {0, 0}});
        m_PreviousStates[i] = state;
    }
    // The buffer is cleared for the next pass, so a sink must copy what it keeps.
    if (s_CullingGroupEventSink != nullptr)
        s_CullingGroupEventSink(*this, events.data(), static_cast<int>(events.size()));
}

void CullingGroup::SendStateChanges()
{
    KORVA_ASSERT_MAIN_THREAD();
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    // A pass adds at most one event per sphere, so this room is enough.
    events.reserve(m_States.size());
    SendChanges(true, events);
    SendChanges(false, events);
}

const dynamic_array<CullingGroup*>& GetCullingGroups()
{
    return CullingGroupList();
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CullingGroup.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The list is built on the first call, so it exists whenever a group is constructed.
dynamic_array<CullingGroup*>& CullingGroupList()
{
    static dynamic_array<CullingGroup*> s_Groups(kMemCulling);
    return s_Groups;
}
} // namespace

CullingGroup::CullingGroup() : m_BoundingSpheres(kMemCulling), m_BoundingDistances(kMemCulling)
{
    KORVA_ASSERT_MAIN_THREAD();
    dynamic_array<CullingGroup*>& groups = CullingGroupList();
    // Read before the push, so it equals the slot the group is about to take.
    m_ListIndex = groups.size();
    groups.push_back(this);
}

CullingGroup::~CullingGroup()
{
    KORVA_ASSERT_MAIN_THREAD();
    dynamic_array<CullingGroup*>& groups = CullingGroupList();
    // The last entry fills the gap and must learn its new index. Removing A from [A, B, C] gives
    // [C, B] with C at 0; if this group is last, it is simply popped.
    if (m_ListIndex < groups.size() && groups[m_ListIndex] == this)
    {
        CullingGroup* last = groups.back();
        groups[m_ListIndex] = last;
        last->m_ListIndex = m_ListIndex;
        groups.pop_back();
    }
    if (m_ManagedWrapper.HasHandle())
        ScriptingObjectHandle::Release(m_ManagedWrapper);
    if (m_TargetCamera.HasHandle())
        ScriptingObjectHandle::Release(m_TargetCamera);
}

const dynamic_array<CullingGroup*>& GetCullingGroups()
{
    return CullingGroupList();
}

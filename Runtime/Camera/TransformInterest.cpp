// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/TransformInterest.h"

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Clears one system's interest on the old transform's node before setting it on the new one, so
// that moving from a transform to itself still ends interested; a transform without a hierarchy is
// skipped.
void SetInterest(Transform& transform, int32_t system, bool interested)
{
    const TransformAccess access = transform.GetTransformAccessUnsynced();
    if (access.hierarchy != nullptr)
        access.hierarchy->SetHierarchySystemInterested(access.nodeIndex, system, interested);
}
} // namespace

void MoveTransformInterest(Transform* from, Transform* to, int32_t system)
{
    if (from != nullptr)
        SetInterest(*from, system, false);
    if (to != nullptr)
        SetInterest(*to, system, true);
}

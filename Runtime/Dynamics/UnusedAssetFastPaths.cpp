// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/UnusedAssetFastPaths.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"

// Marks what a box collider refers to straight from its fields; the collector calls it by
// registered type, so the object must be a BoxCollider, as the unchecked cast relies on it.
void ReportBoxColliderReferences(Object& object, bool persistent, GenericSlowGarbageCollector& collector)
{
    const BoxCollider& collider = static_cast<const BoxCollider&>(object);
    // A collider that is not persistent leaves its game object unmarked.
    if (persistent)
        if (const GameObject* gameObject = collider.GetGameObjectPtr())
            collector.MarkInstanceID(gameObject->GetInstanceID());
    collector.MarkInstanceID(collider.GetMaterialReference().GetInstanceID());
}

void InstallUnusedAssetFastPaths()
{
    GenericSlowGarbageCollector::SetFastPath(TypeOf<BoxCollider>(), &ReportBoxColliderReferences);
}

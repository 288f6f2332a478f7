// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Transform changes into the kit: the physics change systems of the transform dispatches, the per-game-object
// interest of bodies and colliders, PhysicsManager::SyncTransforms and the re-parenting callback of colliders.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
// -1 while no scene exists.
int32_t s_ColliderScaleSystem = -1;     // "gColliderChangeHandle_S"
// Position and rotation share one system because Collider::TransformChanged takes a single flag
// for both.
int32_t s_ColliderPoseSystem = -1;      // "gColliderChangeHandle_TR"
// Kept apart from rotation so that SyncTransforms can tell a pure move from a pure turn.
int32_t s_BodyPositionSystem = -1;      // "gBodyChangeHandleT"
int32_t s_BodyRotationSystem = -1;      // "gBodyChangeHandleR"
// Says how a transform was changed, not what changed: alone it moves no body, but SyncTransforms
// uses it to decide about teleporting.
int32_t s_BodyAnimationSystem = -1;     // "gBodyPhysicsAnimationHandle"
// Issued by the hierarchy change dispatch, not the transform change dispatch, so it must not be
// mixed into the masks built with Bit.
int32_t s_ColliderHierarchySystem = -1; // "gColliderHierarchyChangeHandle"

// Colliders registered per game object (instance ID; 0 for colliders without one): 12 bytes a bucket, where a
// node-based map took a heap block and a bucket pointer for every game object with a collider.
core::hash_map<InstanceID, int> s_CollidersPerGameObject(kMemPhysics);

// An unregistered system (-1) contributes no bit, so masks can be built at any time without
// shifting by a negative count. System 5 gives 32; valid indices end at 63.
uint64_t Bit(int32_t system)
{
    return system >= 0 ? uint64_t(1) << system : 0;
}

uint64_t BodySystems()
{
    return Bit(s_BodyPositionSystem) | Bit(s_BodyRotationSystem) | Bit(s_BodyAnimationSystem);
}

uint64_t ColliderSystems()
{
    return Bit(s_ColliderScaleSystem) | Bit(s_ColliderPoseSystem);
}

Transform* TransformOfGameObject(GameObject* gameObject)
{
    return gameObject ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// Visits derived collider types as well, in component order, and includes disabled ones, since no
// enabled state is tested.
template <class Function> void ForEachCollider(GameObject& gameObject, Function function)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component->GetType()->IsDerivedFrom(TypeOf<Collider>()))
            function(*static_cast<Collider*>(component));
    }
}

// A collider's parent changed: it may now belong to another body. A re-created shape already has the new pose,
// so the pending collider changes of that node are dropped.
void CollidersReparented(const TransformAccess* entries, uint32_t count)
{
    const uint64_t colliderBits = ColliderSystems();
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformHierarchy* hierarchy = entries[i].hierarchy;
        const uint32_t node = entries[i].nodeIndex;
        Transform* transform = hierarchy->nodeTransform[node];
        GameObject* gameObject = transform ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        bool recreated = false;
        // The |= evaluates the call for each collider; a short-circuiting || would stop
        // reattaching after the first one that was re-created.
        ForEachCollider(*gameObject, [&](Collider& collider) { recreated |= collider.ReattachIfRigidbodyChanged(); });
        // Bits of the body systems on the same node stay set, so a moved body is still picked up
        // by SyncTransforms.
        if (recreated)
            hierarchy->changedSystems[node] &= ~colliderBits;
    }
}

// Systems given as -1 are skipped, and the dispatch is called only where the stored interest
// differs from the wanted one. A transform without a hierarchy is left unchanged.
void SetInterest(Transform& transform, std::initializer_list<int32_t> systems, int32_t hierarchySystem, bool on)
{
    if (!transform.HasHierarchy())
        return;
    const TransformAccess access = transform.GetTransformAccess();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (int32_t system : systems)
        if (system >= 0 && access.hierarchy->IsSystemInterested(access.nodeIndex, system) != on)
            dispatch.SetSystemInterested(access.hierarchy, access.nodeIndex, system, on);
    if (hierarchySystem >= 0 && access.hierarchy->IsHierarchySystemInterested(access.nodeIndex, hierarchySystem) != on)
        access.hierarchy->SetHierarchySystemInterested(access.nodeIndex, hierarchySystem, on);
}
} // namespace

void RegisterPhysicsTransformSystems()
{
    // The scale handle stands for the whole group: the handles are registered together, so one
    // valid handle means a repeated call has nothing to do.
    if (s_ColliderScaleSystem >= 0)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    s_ColliderScaleSystem = dispatch.RegisterSystem("gColliderChangeHandle_S", kTransformChangeScale);
    s_ColliderPoseSystem =
        dispatch.RegisterSystem("gColliderChangeHandle_TR", kTransformChangePosition | kTransformChangeRotation);
    s_BodyPositionSystem = dispatch.RegisterSystem("gBodyChangeHandleT", kTransformChangePosition);
    s_BodyRotationSystem = dispatch.RegisterSystem("gBodyChangeHandleR", kTransformChangeRotation);
    s_BodyAnimationSystem = dispatch.RegisterSystem("gBodyPhysicsAnimationHandle", kTransformChangeAnimated);
    s_ColliderHierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem(
        "gColliderHierarchyChangeHandle", kHierarchyChangeParent, &CollidersReparented);
}

void UnregisterPhysicsTransformSystems()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dispatch.UnregisterSystem(s_ColliderScaleSystem);
    dispatch.UnregisterSystem(s_ColliderPoseSystem);
    dispatch.UnregisterSystem(s_BodyPositionSystem);
    dispatch.UnregisterSystem(s_BodyRotationSystem);
    dispatch.UnregisterSystem(s_BodyAnimationSystem);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(s_ColliderHierarchySystem);
    // Leftover counts would make the next first collider of a game object look like an additional
    // one, and its transform would never get the interest set.
    s_CollidersPerGameObject.clear();
}

// Discards pending pose and scale changes without applying them. The animation system is not in
// this mask, so its marks remain until SyncTransforms fetches them.
void ClearPhysicsTransformChanges()
{
    const uint64_t systems =
        Bit(s_ColliderScaleSystem) | Bit(s_ColliderPoseSystem) | Bit(s_BodyPositionSystem) | Bit(s_BodyRotationSystem);
    if (systems != 0)
        GetTransformChangeDispatch().ClearChangesAndReportAny(systems);
}

// Counts colliders per game object because they share one transform: interest goes on with the
// first and off with the last. For two colliders the count runs 1, 2, 1, 0, and only the first and
// last steps reach the transform. Each call with true needs one matching call with false.
void SetColliderTransformInterest(Collider& collider, bool on)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    // Colliders without a game object share one key; they are counted, but no transform is found
    // for them below.
    const InstanceID key = gameObject ? gameObject->GetInstanceID() : kInstanceIDNone;
    if (on)
    {
        // A new key starts at 0, and the test sees the count from before the increment, so 0 means
        // this is the first collider.
        if (s_CollidersPerGameObject[key]++ != 0)
            return;
    }
    else
    {
        auto found = s_CollidersPerGameObject.find(key);
        // Switching off a collider that was never counted changes nothing and cannot push a count
        // below zero.
        if (found == s_CollidersPerGameObject.end())
            return;
        if (--found->second > 0)
            return;
        s_CollidersPerGameObject.erase(found);
    }
    if (Transform* transform = TransformOfGameObject(gameObject))
        SetInterest(*transform, {s_ColliderScaleSystem, s_ColliderPoseSystem}, s_ColliderHierarchySystem, on);
}

// There is no count here, unlike for colliders: the last call decides. The -1 leaves the hierarchy
// interest alone, as that belongs to the colliders.
void SetRigidbodyTransformInterest(Rigidbody& body, bool on)
{
    if (Transform* transform = TransformOfGameObject(body.GetGameObjectPtr()))
        SetInterest(*transform, {s_BodyPositionSystem, s_BodyRotationSystem, s_BodyAnimationSystem}, -1, on);
}

// Pushes transform changes gathered since the last sync into bodies, then colliders. Fetching also
// clears the marks, so a change skipped in a loop is not offered again by the next sync.
void PhysicsManager::SyncTransforms()
{
    const uint64_t bodySystems = BodySystems();
    if (bodySystems == 0)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);

    // Bodies first: a collider's pose on a body is relative to the body's actor.
    dispatch.GetAndClearChangedTransformsWithMasks(bodySystems, changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        Transform* transform = changed[i].hierarchy->nodeTransform[changed[i].nodeIndex];
        GameObject* gameObject = transform ? transform->GetGameObjectPtr() : nullptr;
        Rigidbody* body = gameObject ? static_cast<Rigidbody*>(gameObject->FindComponentOfType(TypeOf<Rigidbody>())) : nullptr;
        // Without an actor there is nothing in the kit to move.
        if (body == nullptr || body->GetActor() == nullptr)
            continue;
        const bool moved = (masks[i] & Bit(s_BodyPositionSystem)) != 0;
        const bool turned = (masks[i] & Bit(s_BodyRotationSystem)) != 0;
        const bool animated = (masks[i] & Bit(s_BodyAnimationSystem)) != 0;
        // Teleport is off only for a kinematic body whose change was marked as animated. A
        // kinematic body set by hand, or an animated one that is not kinematic, teleports.
        const bool teleport = !animated || !body->GetIsKinematic();
        // When both parts changed they go through one call; a single change passes on just that
        // part. A mask holding only the animation bit matches no branch and leaves the body alone.
        if (moved && turned)
            body->TransformChanged(teleport);
        else if (moved)
            body->SetPosition(transform->GetPosition(), teleport, true);
        else if (turned)
            body->SetRotation(transform->GetRotation(), teleport, true);
    }

    // The arrays are reused for the second fetch; entry i of masks still belongs to entry i of
    // changed.
    dispatch.GetAndClearChangedTransformsWithMasks(ColliderSystems(), changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        Transform* transform = changed[i].hierarchy->nodeTransform[changed[i].nodeIndex];
        GameObject* gameObject = transform ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // True for a move, a turn or both, since one system covers them.
        const bool moved = (masks[i] & Bit(s_ColliderPoseSystem)) != 0;
        const bool scaled = (masks[i] & Bit(s_ColliderScaleSystem)) != 0;
        ForEachCollider(*gameObject, [&](Collider& collider) { collider.TransformChanged(moved, scaled, false); });
    }
}

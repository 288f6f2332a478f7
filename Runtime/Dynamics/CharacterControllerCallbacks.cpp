// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/CharacterControllerCallbacks.h"

#include "Platform/PhysicsKit/KitActor.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"

// Gathers the hits that kit character controllers report and decides which pairs of controllers
// may collide. Both kinds of hit go through Record, which drops those whose owner has no handler
// for the message. The two callback objects are statics shared by all controllers, so hits from
// different controllers land in one list and stay there until ClearHits is called.
MessageDescriptor kOnControllerColliderHit("OnControllerColliderHit", kMessageSendToScripts);

namespace
{
ControllerHitReport s_HitReport;
ControllerFilterCallback s_Filter;

// The user data is cast without a check, so a controller must carry a Component pointer or null
// there.
GameObject* OwnerObject(const physkit::Controller& controller)
{
    const Component* owner = static_cast<const Component*>(controller.getUserData());
    return owner ? owner->GetGameObjectPtr() : nullptr;
}

bool LayersIgnored(int a, int b)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetIgnoreLayerCollision(a, b);
}

// The collider's address travels in two 32-bit words, the upper half in word3 and the lower in
// word1: 0x7F and 0x10 give 0x7F00000010. The code that fills the filter data must write both.
const Collider* ControllerColliderOf(const physkit::FilterData& data)
{
    return reinterpret_cast<const Collider*>((uint64_t(data.word3) << 32) | data.word1);
}

// On false, out is left untouched and must not be read.
bool FirstShapeFilter(const physkit::Controller& controller, physkit::FilterData& out)
{
    physkit::RigidActor* actor = controller.getActor();
    physkit::Shape* shape = nullptr;
    if (actor == nullptr || actor->getShapes(&shape, 1) == 0 || shape == nullptr)
        return false;
    out = shape->getQueryFilterData();
    return true;
}
} // namespace

void ControllerHitReport::Record(const physkit::ControllerHit& hit, void* hitObject)
{
    if (hit.controller == nullptr)
        return;
    GameObject* gameObject = OwnerObject(*hit.controller);
    if (!GameObjectHandles(gameObject, kOnControllerColliderHit))
        return;
    ControllerHitRecord record;
    record.hitObject = hitObject;
    record.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
    record.normal = FromKit(hit.worldNormal);
    record.moveDirection = FromKit(hit.dir);
    record.moveLength = hit.length;
    m_Hits.push_back(record);
}

void ControllerHitReport::onShapeHit(const physkit::ControllerShapeHit& hit)
{
    Record(hit, hit.shape ? hit.shape->userData : nullptr);
}

void ControllerHitReport::onControllerHit(const physkit::ControllersHit& hit)
{
    Record(hit, hit.other ? hit.other->getUserData() : nullptr);
}

bool ControllerFilterCallback::filter(const physkit::Controller& a, const physkit::Controller& b)
{
    const GameObject* first = OwnerObject(a);
    const GameObject* second = OwnerObject(b);
    if (first != nullptr && second != nullptr && LayersIgnored(int(first->GetLayer()), int(second->GetLayer())))
        return false;
    physkit::FilterData dataA, dataB;
    // Without a shape on both sides there is nothing more to compare, and the pair collides.
    if (!FirstShapeFilter(a, dataA) || !FirstShapeFilter(b, dataB))
        return true;
    // The layer is taken from the low eight bits of word0.
    if (LayersIgnored(int(dataA.word0 & 0xFF), int(dataB.word0 & 0xFF)))
        return false;
    const Collider* colliderA = ControllerColliderOf(dataA);
    const Collider* colliderB = ControllerColliderOf(dataB);
    // Asked in both directions, because either collider may be the one that holds the ignore
    // entry.
    if (colliderA != nullptr && colliderB != nullptr && (colliderA->IsIgnoring(*colliderB) || colliderB->IsIgnoring(*colliderA)))
        return false;
    return true;
}

ControllerHitReport& GetControllerHitReport()
{
    return s_HitReport;
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    return s_Filter;
}

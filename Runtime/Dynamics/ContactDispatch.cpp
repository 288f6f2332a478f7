// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/ContactDispatch.h"

#include <map>
#include <utility>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"

// Gathers the physics kit's contact, trigger and joint-break events and turns them into script
// messages afterwards. The kit calls s_Receiver, which only appends to file-level lists and marks
// pairs; ProcessContactsAndTriggers later swaps the lists out and sends the messages. Touching
// trigger pairs live between calls in two maps, one walked for stay messages and one that just
// remembers the pair. Pairs that end are marked deleted and erased at the end of that function,
// which keeps the maps walkable while scripts run.
MessageDescriptor kOnTriggerEnter("OnTriggerEnter", kMessageSendToScripts, TypeOf<Collider>());
MessageDescriptor kOnTriggerExit("OnTriggerExit", kMessageSendToScripts, TypeOf<Collider>());
// The type given here has to match the MessageData built at the send: a Collider for trigger
// messages, a Collision for collision messages, a Float for joint breaks.
MessageDescriptor kOnTriggerStay("OnTriggerStay", kMessageSendToScripts | kMessageHasMaskBit, TypeOf<Collider>());
MessageDescriptor kOnCollisionEnter("OnCollisionEnter", kMessageSendToScripts | kMessageHasMaskBit,
                                    TypeOf<NonObjectType::Collision>());
MessageDescriptor kOnCollisionExit("OnCollisionExit", kMessageSendToScripts | kMessageHasMaskBit,
                                   TypeOf<NonObjectType::Collision>());
MessageDescriptor kOnCollisionStay("OnCollisionStay", kMessageSendToScripts | kMessageHasMaskBit,
                                   TypeOf<NonObjectType::Collision>());
MessageDescriptor kOnJointBreak("OnJointBreak", kMessageSendToScripts, TypeOf<NonObjectType::Float>());
MessageDescriptor kOnDidVelocityChange("OnDidVelocityChange", kMessageScriptsOnlyWhenEnabled | kMessageHasMaskBit,
                                       TypeOf<NonObjectType::Vector3f>());

namespace
{
// One queued trigger event. Both colliders set to null means the event was cancelled after it was
// queued, and the dispatch skips it.
struct TriggerRecord
{
    uint32_t status;
    Collider* trigger;
    Collider* other;
};

// The colliders are stored beside the shape key so that they can still be found once a shape is
// removed. While `deleted` is set, they may no longer be valid and must not be read.
struct TriggerPairState
{
    bool deleted = false;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

using TriggerKey = std::pair<const physkit::Shape*, const physkit::Shape*>;
using TriggerMap = std::map<TriggerKey, TriggerPairState>;

std::vector<CollisionRecord> s_Collisions;
std::vector<TriggerRecord> s_Triggers;
// Walked on each dispatch to send OnTriggerStay. The key is trigger shape first, other shape
// second, so swapping the two names a different pair.
TriggerMap s_TriggerStayPairs;
// Touching pairs for which no receiver handled OnTriggerStay on entry. They are kept to find the
// colliders of removed shapes and to be promoted later.
TriggerMap s_OtherTriggerPairs;
// IDs rather than pointers, since a joint can be gone by the time the messages are sent; each use
// looks the ID up again.
std::vector<InstanceID> s_BrokenJoints;

bool Handles(const GameObject* gameObject, const MessageDescriptor& message)
{
    return gameObject != nullptr && message.messageIndex >= 0 && gameObject->WillHandleMessage(message);
}

// A collider attached to a body reports through the body's object, even when the collider sits on
// another one.
GameObject* SideOf(Rigidbody* body, Collider* collider)
{
    if (body != nullptr)
        return body->GetGameObjectPtr();
    return collider ? collider->GetGameObjectPtr() : nullptr;
}

void Send(GameObject* gameObject, const MessageDescriptor& message, MessageData& data)
{
    if (gameObject != nullptr)
        gameObject->SendMessageToComponents(message, data);
}

// Up to four sends. With trigger T on an object below body A, and other collider O on an object
// below body B: T's object gets O, B's object gets T, O's own object gets T only if O is a trigger
// too, and A's object gets O. The inequality tests keep an object that holds both collider and
// body from being told twice about its side.
void SendTriggerMessage(Collider& trigger, Collider& other, const MessageDescriptor& message)
{
    MessageData otherData(TypeOf<Collider>(), static_cast<Object*>(&other));
    MessageData triggerData(TypeOf<Collider>(), static_cast<Object*>(&trigger));
    Send(trigger.GetGameObjectPtr(), message, otherData);
    Rigidbody* otherBody = other.GetAttachedRigidbody();
    GameObject* otherTarget = SideOf(otherBody, &other);
    Send(otherTarget, message, triggerData);
    if (otherTarget != other.GetGameObjectPtr() && other.GetIsTrigger())
        Send(other.GetGameObjectPtr(), message, triggerData);
    Rigidbody* triggerBody = trigger.GetAttachedRigidbody();
    if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr())
        Send(triggerBody->GetGameObjectPtr(), message, otherData);
}

// The out parameters are written only when a live entry is found. That lets onTrigger call this
// for both maps in turn with the same variables: a miss in one does not wipe what the other
// supplied.
void MarkDeleted(TriggerMap& map, const TriggerKey& key, Collider** trigger, Collider** other)
{
    auto it = map.find(key);
    if (it == map.end() || it->second.deleted)
        return;
    it->second.deleted = true;
    if (trigger)
        *trigger = it->second.trigger;
    if (other)
        *other = it->second.other;
}

void EraseDeleted(TriggerMap& map)
{
    for (auto it = map.begin(); it != map.end();)
        it = it->second.deleted ? map.erase(it) : std::next(it);
}

class SimulationCallbackReceiver : public physkit::SimulationEventCallback
{
public:
    void onConstraintBreak(physkit::ConstraintInfo* constraints, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const Joint* joint = static_cast<const Joint*>(constraints[i].userData);
            const InstanceID id = joint ? joint->GetInstanceID() : kInstanceIDNone;
            RecordBrokenJoint(id);
        }
    }
    void onWake(physkit::Actor**, uint32_t) override {}
    void onSleep(physkit::Actor**, uint32_t) override {}
    void onContact(const physkit::ContactPairHeader& header, const physkit::ContactPair* pairs, uint32_t count) override
    {
        if ((header.flags & (physkit::ContactPairHeaderFlag::kRemovedActor0 | physkit::ContactPairHeaderFlag::kRemovedActor1)) ||
            count == 0)
            return;
        for (uint32_t i = 0; i < count; ++i)
        {
            const physkit::ContactPair& pair = pairs[i];
            // Has to come before the shapes' userData is read below, since a removed shape may no
            // longer be accessed.
            if (pair.flags & (physkit::ContactPairFlag::kRemovedShape0 | physkit::ContactPairFlag::kRemovedShape1))
                continue;
            CollisionRecord record;
            record.events = pair.events;
            for (int side = 0; side < 2; ++side)
            {
                record.bodies[side] = header.actors[side] ? static_cast<Rigidbody*>(header.actors[side]->userData) : nullptr;
                record.colliders[side] = static_cast<Collider*>(pair.shapes[side]->userData);
            }
            // `contactCount` sizes the buffer, but only the first `extracted` entries are filled
            // and read.
            std::vector<physkit::ContactPairPoint> points(pair.contactCount);
            const uint32_t extracted = pair.extractContacts(points.data(), uint32_t(points.size()));
            for (uint32_t p = 0; p < extracted; ++p)
            {
                record.contacts.push_back(ContactPointRecord{record.colliders[0], record.colliders[1],
                                                             FromKit(points[p].position), FromKit(points[p].normal),
                                                             points[p].separation});
                if (pair.flags & physkit::ContactPairFlag::kHasImpulses)
                    record.totalImpulse = record.totalImpulse + FromKit(points[p].impulse);
            }
            // A missing or non-dynamic actor counts as standing still. Side 0 at (3, 0, 0) against
            // a static actor gives (3, 0, 0); against a body moving at (1, 0, 0) it gives (2, 0,
            // 0).
            Vector3f velocities[2] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
            for (int side = 0; side < 2; ++side)
                if (header.actors[side] && header.actors[side]->is(physkit::ActorType::kRigidDynamic))
                    velocities[side] = FromKit(static_cast<physkit::RigidDynamic*>(header.actors[side])->getLinearVelocity());
            record.relativeVelocity = velocities[0] - velocities[1];
            RecordCollision(std::move(record));
        }
    }
    void onTrigger(physkit::TriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const physkit::TriggerPair& pair = pairs[i];
            Collider* trigger = nullptr;
            Collider* other = nullptr;
            // A removed shape may not be read, so its address serves only as a map key and the
            // colliders come from the stored pair. Without a live entry in either map, for example
            // after RemoveTriggerPairsOfCollider marked it, the event is dropped.
            if (pair.flags & (physkit::TriggerPairFlag::kRemovedShapeTrigger | physkit::TriggerPairFlag::kRemovedShapeOther))
            {
                const TriggerKey key(pair.triggerShape, pair.otherShape);
                MarkDeleted(s_TriggerStayPairs, key, &trigger, &other);
                MarkDeleted(s_OtherTriggerPairs, key, &trigger, &other);
                if (trigger == nullptr || other == nullptr)
                    continue;
            }
            else
            {
                trigger = static_cast<Collider*>(pair.triggerShape->userData);
                other = static_cast<Collider*>(pair.otherShape->userData);
            }
            s_Triggers.push_back(TriggerRecord{pair.status, trigger, other});
        }
    }
};

SimulationCallbackReceiver s_Receiver;
} // namespace

// The cast is unchecked, so a nonzero ID must belong to a collider.
Collider* GetColliderByInstanceID(int32_t instanceID)
{
    return instanceID == kInstanceIDNone ? nullptr : static_cast<Collider*>(InstanceIDToObject(instanceID));
}

// Erases at once instead of marking, so it must not run while ProcessContactsAndTriggers walks the
// stay map.
void ClearTriggerPairs()
{
    s_TriggerStayPairs.clear();
    s_OtherTriggerPairs.clear();
}

void RecordCollision(CollisionRecord record)
{
    s_Collisions.push_back(std::move(record));
}

void RecordBrokenJoint(int32_t jointInstanceID)
{
    if (jointInstanceID != kInstanceIDNone && FindObjectInInstanceIDMap(jointInstanceID) != nullptr)
        s_BrokenJoints.push_back(jointInstanceID);
}

// One interested side is enough for the pair. Stay is tested first because its value contains
// every bit of the other plus 0x800, so an object handling both stay and enter gets the wider set.
uint32_t ContactReportBits(const GameObject* first, const GameObject* second)
{
    if (Handles(first, kOnCollisionStay) || Handles(second, kOnCollisionStay))
        return 0x21C00;
    if (Handles(first, kOnCollisionEnter) || Handles(second, kOnCollisionEnter) || Handles(first, kOnCollisionExit) ||
        Handles(second, kOnCollisionExit))
        return 0x21400;
    return 0;
}

void InstallSimulationCallbackReceiver()
{
    if (IsPhysicsKitLoaded() && GetPhysicsKit().scene)
        GetPhysicsKit().scene->setSimulationEventCallback(&s_Receiver);
}

void RemoveSimulationCallbackReceiver()
{
    // The callback is unset only if it is still this receiver, so one installed by other code
    // stays. The records are cleared even without a scene.
    if (IsPhysicsKitLoaded() && GetPhysicsKit().scene && GetPhysicsKit().scene->getSimulationEventCallback() == &s_Receiver)
        GetPhysicsKit().scene->setSimulationEventCallback(nullptr);
    ClearContactRecords();
}

void ClearContactRecords()
{
    s_Collisions.clear();
    s_Triggers.clear();
    s_TriggerStayPairs.clear();
    s_OtherTriggerPairs.clear();
    s_BrokenJoints.clear();
}

// Compares addresses without reading the colliders, and cancels queued events as well as stored
// pairs. Entries are marked, not erased, because a script may cause this call during the stay
// walk.
void RemoveTriggerPairsOfCollider(const Collider& collider)
{
    for (TriggerMap* map : {&s_TriggerStayPairs, &s_OtherTriggerPairs})
        for (auto& entry : *map)
            if (entry.second.trigger == &collider || entry.second.other == &collider)
                entry.second.deleted = true;
    for (TriggerRecord& record : s_Triggers)
        if (record.trigger == &collider || record.other == &collider)
            record.trigger = record.other = nullptr;
}

// Finds pairs through each collider's attached body, so it must run while the colliders still
// report this body.
void RemoveTriggerPairsOfRigidbody(const Rigidbody& body)
{
    auto ofBody = [&body](const Collider* collider) { return collider != nullptr && collider->GetAttachedRigidbody() == &body; };
    // A pair marked deleted may name a collider destroyed since (it stays until the next step erases it): its
    // colliders are not read.
    for (TriggerMap* map : {&s_TriggerStayPairs, &s_OtherTriggerPairs})
        for (auto& entry : *map)
            if (!entry.second.deleted && (ofBody(entry.second.trigger) || ofBody(entry.second.other)))
                entry.second.deleted = true;
    for (TriggerRecord& record : s_Triggers)
        if (ofBody(record.trigger) || ofBody(record.other))
            record.trigger = record.other = nullptr;
}

namespace
{
// Copies matching live pairs into the stay map, for objects that come to handle OnTriggerStay
// while already touching. The original entry remains, so a pair can be in both maps; this is why
// an exit marks both. Inserting into a std::map keeps iterators valid, so this may happen during
// the stay walk.
template <class Predicate> void PromoteTriggerPairs(Predicate names)
{
    for (const auto& entry : s_OtherTriggerPairs)
        if (!entry.second.deleted && (names(entry.second.trigger) || names(entry.second.other)))
            s_TriggerStayPairs[entry.first] = TriggerPairState{false, entry.second.trigger, entry.second.other};
}
} // namespace

void PromoteTriggerPairsOfCollider(const Collider& collider)
{
    PromoteTriggerPairs([&collider](const Collider* c) { return c == &collider; });
}

void PromoteTriggerPairsOfRigidbody(const Rigidbody& body)
{
    PromoteTriggerPairs([&body](const Collider* c) { return c != nullptr && c->GetAttachedRigidbody() == &body; });
}

bool GameObjectHandles(const GameObject* gameObject, const MessageDescriptor& message)
{
    return Handles(gameObject, message);
}

void ProcessContactsAndTriggers()
{
    // Added to the restrictions already set, so that script handlers cannot immediately destroy
    // objects whose raw pointers are still in use below.
    const uint32_t previous = SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictImmediateDestruction);

    std::vector<TriggerRecord> triggers;
    // Swapped out so that events recorded while scripts run collect in the emptied list for the
    // next call and cannot resize the vector being walked.
    triggers.swap(s_Triggers);
    for (const TriggerRecord& record : triggers)
    {
        if (record.trigger == nullptr || record.other == nullptr || !record.trigger->GetShape() || !record.other->GetShape())
            continue;
        const TriggerKey key(record.trigger->GetShape(), record.other->GetShape());
        if (record.status == physkit::PairFlag::kNotifyTouchLost)
        {
            MarkDeleted(s_TriggerStayPairs, key, nullptr, nullptr);
            MarkDeleted(s_OtherTriggerPairs, key, nullptr, nullptr);
            SendTriggerMessage(*record.trigger, *record.other, kOnTriggerExit);
        }
        else if (record.status == physkit::PairFlag::kNotifyTouchFound)
        {
            Rigidbody* otherBody = record.other->GetAttachedRigidbody();
            Rigidbody* triggerBody = record.trigger->GetAttachedRigidbody();
            // The bodies' objects are asked as well as the colliders' own, since
            // SendTriggerMessage can reach all of them.
            const bool stay = Handles(record.trigger->GetGameObjectPtr(), kOnTriggerStay) ||
                              Handles(record.other->GetGameObjectPtr(), kOnTriggerStay) ||
                              Handles(SideOf(otherBody, record.other), kOnTriggerStay) ||
                              Handles(SideOf(triggerBody, record.trigger), kOnTriggerStay);
            TriggerMap& map = stay ? s_TriggerStayPairs : s_OtherTriggerPairs;
            // Overwrites an entry marked deleted, so a pair that ends and touches again is live.
            // Stored before the stay walk below, a new stay pair gets its enter and its first stay
            // message in the same call.
            map[key] = TriggerPairState{false, record.trigger, record.other};
            SendTriggerMessage(*record.trigger, *record.other, kOnTriggerEnter);
        }
    }

    for (auto& entry : s_TriggerStayPairs)
    {
        TriggerPairState& state = entry.second;
        if (state.deleted)
            continue;
        // A collider whose shape was replaced no longer matches the key it was stored under. Such
        // a pair is retired without an exit message.
        if (state.trigger->GetShape() == entry.first.first && state.other->GetShape() == entry.first.second)
            SendTriggerMessage(*state.trigger, *state.other, kOnTriggerStay);
        else
            state.deleted = true;
    }

    std::vector<CollisionRecord> collisions;
    collisions.swap(s_Collisions);
    for (CollisionRecord& record : collisions)
    {
        // Sets the send order within a record as enter, exit, stay, whatever the bit values.
        // Events 0x14 hold 0x10 and 0x4, so both sides get OnCollisionEnter and then both get
        // OnCollisionExit.
        const struct
        {
            uint32_t bit;
            const MessageDescriptor* message;
        } kinds[] = {{0x4, &kOnCollisionEnter}, {0x10, &kOnCollisionExit}, {0x8, &kOnCollisionStay}};
        for (const auto& kind : kinds)
        {
            if ((record.events & kind.bit) == 0)
                continue;
            for (uint8_t side = 0; side < 2; ++side)
            {
                // Both sides receive the same record by pointer, so `flipped` must be set before
                // each send to tell which side is being addressed. The record lives only until
                // this function returns.
                record.flipped = side;
                MessageData data(TypeOf<NonObjectType::Collision>(), static_cast<void*>(&record));
                Send(SideOf(record.bodies[side], record.colliders[side]), *kind.message, data);
            }
        }
    }

    SetCallbackRestrictions(previous);

    // Broken joints: the force first for all of them, then the message (only on an active object) and the
    // destruction (also on an inactive one).
    std::vector<InstanceID> broken;
    broken.swap(s_BrokenJoints);
    std::vector<float> forces(broken.size(), 0.0f);
    for (size_t i = 0; i < broken.size(); ++i)
    {
        Joint* joint = static_cast<Joint*>(FindObjectInInstanceIDMap(broken[i]));
        // An inactive joint keeps the force 0 and gets no message, but is still destroyed below.
        // For an active one only the linear part counts: (3, 4, 0) is reported as 5.
        if (joint && joint->GetGameObjectPtr() && joint->GetGameObjectPtr()->IsActiveInHierarchy())
        {
            Vector3f linear, angular;
            joint->GetConstraintForce(linear, angular);
            forces[i] = Magnitude(linear);
        }
    }
    for (size_t i = 0; i < broken.size(); ++i)
    {
        // Looked up afresh because messages and destructions for earlier joints in this loop may
        // have removed or deactivated this one.
        Joint* joint = static_cast<Joint*>(FindObjectInInstanceIDMap(broken[i]));
        if (joint && joint->GetGameObjectPtr() && joint->GetGameObjectPtr()->IsActiveInHierarchy())
        {
            const uint32_t outer = SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictImmediateDestruction);
            MessageData data(TypeOf<NonObjectType::Float>(), forces[i]);
            joint->GetGameObjectPtr()->SendMessageToComponents(kOnJointBreak, data);
            SetCallbackRestrictions(outer);
        }
        // The handler has run since the last lookup, so the old pointer is not reused. Destruction
        // comes after the outer restrictions are restored.
        joint = static_cast<Joint*>(FindObjectInInstanceIDMap(broken[i]));
        if (joint && joint->GetGameObjectPtr())
            DestroyObjectWithRules(joint, false);
    }

    // Erasing waits until here, when no loop is walking the maps any more.
    EraseDeleted(s_TriggerStayPairs);
    EraseDeleted(s_OtherTriggerPairs);
}

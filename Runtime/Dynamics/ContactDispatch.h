// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Contact and trigger dispatch: the scene's event receiver records the touching pairs the kit reports during a
// step, and after the step's write-back the records become the collision and trigger messages of the game
// objects involved. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

class Collider;
class GameObject;
class MessageDescriptor;
class Rigidbody;

extern MessageDescriptor kOnTriggerEnter;
extern MessageDescriptor kOnTriggerExit;
extern MessageDescriptor kOnTriggerStay;
extern MessageDescriptor kOnCollisionEnter;
extern MessageDescriptor kOnCollisionExit;
extern MessageDescriptor kOnCollisionStay;
extern MessageDescriptor kOnJointBreak;
/// Sent after each step's write-back to the game object of a moving body whose components handle it; the
/// argument is a pointer to the body's linear velocity (Vector3f).
extern MessageDescriptor kOnDidVelocityChange;

struct ContactPointRecord
{
    Collider* thisCollider;
    Collider* otherCollider;
    Vector3f point;
    Vector3f normal;
    float separation;
};

/// The argument of the collision messages; `flipped` tells which side the current message is for.
struct CollisionRecord
{
    uint32_t events = 0; // 0x4 touch found, 0x8 touch persists, 0x10 touch lost
    uint8_t flipped = 0;
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f totalImpulse = Vector3f(0, 0, 0);
    float reserved[3] = {0, 0, 0};
    Vector3f relativeVelocity = Vector3f(0, 0, 0);
    std::vector<ContactPointRecord> contacts;
};

/// Filter word-0 report bits for a shape: 0x21C00 when one of the game objects handles "OnCollisionStay", else
/// 0x21400 when one handles "OnCollisionEnter" or "OnCollisionExit", else 0.
uint32_t ContactReportBits(const GameObject* first, const GameObject* second);

/// Installs the event receiver on the kit's scene (kit start-up) or removes it (null scene state).
void InstallSimulationCallbackReceiver();
void RemoveSimulationCallbackReceiver();
/// What the scene's event receiver records during a step: a touching pair, and a joint the kit broke (instance
/// ID of the Joint component). ProcessContactsAndTriggers sends and forgets them.
void RecordCollision(CollisionRecord record);
void RecordBrokenJoint(int32_t jointInstanceID);
/// Sends the recorded triggers and collisions of the last step, then forgets them.
void ProcessContactsAndTriggers();
/// Drops the recorded and live trigger pairs that involve the collider (disabled or deactivated colliders).
void RemoveTriggerPairsOfCollider(const Collider& collider);
/// The same for every pair in which either collider's attached body is `body` (the body is deactivated).
void RemoveTriggerPairsOfRigidbody(const Rigidbody& body);
/// A stay handler appeared: the collider's (or the body's colliders') live pairs without stay messages are
/// copied into the stay set, so OnTriggerStay reaches them from the next step.
void PromoteTriggerPairsOfCollider(const Collider& collider);
void PromoteTriggerPairsOfRigidbody(const Rigidbody& body);
/// True when the game object's components handle the message (its tracked mask bit).
bool GameObjectHandles(const GameObject* gameObject, const MessageDescriptor& message);
/// The object of an instance ID (loaded if needed; null for 0), for a contact point's collider lookup. No type
/// check is made.
Collider* GetColliderByInstanceID(int32_t instanceID);
/// Empties both trigger pair sets (the manager's reset).
void ClearTriggerPairs();
/// Forgets every record and pair (kit shutdown).
void ClearContactRecords();

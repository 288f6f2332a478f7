// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/StrippedModules.h"

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameCenter.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"

namespace
{
// Supplies the start-up data of modules whose code is not built in: message descriptors,
// required-component pairs and one module registration. The descriptors and the name pairs are
// constant tables handed out by pointer. The physics pairs are turned from names into types on
// request, so the type registry must be filled before that call. The Game Center module brings no
// classes and does its work in its start-up callback.
constexpr int32_t kCollisionMessageOptions = kMessageSendToScripts | kMessageHasMaskBit;

// The parameter classes are not in this program: only the collision class is named, for script delivery.
MessageDescriptor kOnCollisionEnter2D("OnCollisionEnter2D", kCollisionMessageOptions, nullptr, "Collision2D");
MessageDescriptor kOnCollisionExit2D("OnCollisionExit2D", kCollisionMessageOptions, nullptr, "Collision2D");
MessageDescriptor kOnCollisionStay2D("OnCollisionStay2D", kCollisionMessageOptions, nullptr, "Collision2D");
// Trigger and joint messages go to scripts but carry no mask bit and name no parameter class,
// unlike the collision messages above.
MessageDescriptor kOnTriggerEnter2D("OnTriggerEnter2D", kMessageSendToScripts);
MessageDescriptor kOnTriggerExit2D("OnTriggerExit2D", kMessageSendToScripts);
MessageDescriptor kOnTriggerStay2D("OnTriggerStay2D", kMessageSendToScripts);
MessageDescriptor kOnJointBreak2D("OnJointBreak2D", kMessageSendToScripts);
// From here on the messages have no options, so they are not marked for delivery to scripts.
MessageDescriptor kOnCompositeColliderAdded("OnCompositeColliderAdded", kMessageOptionNone);
MessageDescriptor kOnCompositeColliderRemoved("OnCompositeColliderRemoved", kMessageOptionNone);
MessageDescriptor kOnGridDimensionsChanged("OnGridDimensionsChanged", kMessageOptionNone);
MessageDescriptor kOnTilemapChanged("OnTilemapChanged", kMessageOptionNone);
MessageDescriptor kOnTilemapTilePreChange("kOnTilemapTilePreChange", kMessageOptionNone);
MessageDescriptor kOnTilemapTileChanged("kOnTilemapTileChanged", kMessageOptionNone);

// Holds the addresses of the descriptors above in their declaration order. A new descriptor has to
// be added here too, or callers of GetDroppedModuleMessages will not see it.
const MessageDescriptor* const kDroppedModuleMessages[] = {
    &kOnCollisionEnter2D,      &kOnCollisionExit2D,        &kOnCollisionStay2D,
    &kOnTriggerEnter2D,        &kOnTriggerExit2D,          &kOnTriggerStay2D,
    &kOnJointBreak2D,          &kOnCompositeColliderAdded, &kOnCompositeColliderRemoved,
    &kOnGridDimensionsChanged, &kOnTilemapChanged,         &kOnTilemapTilePreChange,
    &kOnTilemapTileChanged,
};

// The position of a pair matters, so entries with a null component must not be removed or closed
// up. The array size comes from the header's constant of 14.
const RequiredComponentNames kPhysicsRequiredComponents[kPhysicsRequiredComponentPairCount] = {
    {"Rigidbody", "Transform"},       {"Collider", "Transform"},    {nullptr, "Transform"},          {nullptr, "Transform"},
    {"CapsuleCollider", "Transform"}, {"BoxCollider", "Transform"}, {"SphereCollider", "Transform"}, {nullptr, "Rigidbody"},
    {"Joint", "Rigidbody"},           {nullptr, "Rigidbody"},       {nullptr, "Rigidbody"},          {nullptr, "Rigidbody"},
    {"CharacterJoint", "Rigidbody"},  {nullptr, "Rigidbody"},
};

// Fills the callback places in a module registration that have no work to do.
void DoNothing() {}

void StartGameCenterModule()
{
    InstallGameCenterCallbackStep();
}

// A null name gives a null type without asking the registry, so unnamed entries and unregistered
// classes look the same to the caller.
const Type* FindRegisteredType(const char* name)
{
    return name != nullptr ? GetTypeRegistry().FindTypeByName(name) : nullptr;
}
} // namespace

const MessageDescriptor* const* GetDroppedModuleMessages(size_t& outCount)
{
    // The count is taken from the array itself, so it stays right when entries are added.
    outCount = sizeof(kDroppedModuleMessages) / sizeof(kDroppedModuleMessages[0]);
    return kDroppedModuleMessages;
}

const RequiredComponentNames* GetPhysicsModuleRequiredComponentNames()
{
    return kPhysicsRequiredComponents;
}

const RuntimeModuleDescriptor& GetPhysicsModuleRequiredComponents()
{
    // Both objects are static because the returned descriptor points at the pair array. Every call
    // looks the names up again and rewrites the same array, so earlier callers see the new
    // contents too.
    static RuntimeModuleTypePair s_Pairs[kPhysicsRequiredComponentPairCount];
    static RuntimeModuleDescriptor s_Descriptor{s_Pairs, kPhysicsRequiredComponentPairCount};
    for (size_t i = 0; i < kPhysicsRequiredComponentPairCount; ++i)
    {
        const Type* component = FindRegisteredType(kPhysicsRequiredComponents[i].component);
        // Both halves must resolve. The eighth pair has no component name, so it becomes two nulls
        // even when "Rigidbody" is registered.
        const Type* required = FindRegisteredType(kPhysicsRequiredComponents[i].required);
        // A pair naming an absent class keeps its place with no classes, so the tables skip it.
        s_Pairs[i] = component != nullptr && required != nullptr ? RuntimeModuleTypePair{component, required}
                                                                 : RuntimeModuleTypePair{nullptr, nullptr};
    }
    return s_Descriptor;
}

void RegisterGameCenterModule(RuntimeModuleRegistry& registry)
{
    // The registry is given the address of this descriptor, so it is static and outlives the call.
    // It lists no types, and of the three callbacks only the middle one does anything.
    static const RuntimeModuleDescriptor s_Empty{nullptr, 0};
    registry.RegisterModule(&s_Empty, &DoNothing, &StartGameCenterModule, &DoNothing);
}

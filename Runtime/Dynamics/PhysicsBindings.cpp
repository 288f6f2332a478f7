// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsBindings.h"

#include <cstdint>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Raycast.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// The assembly in which RaycastAll looks up the element class of its result array.
constexpr char kPhysicsBindingsPhysicsModuleAssembly[] = "KorvaEngine.PhysicsModule.dll";

// Resolves the native body behind a script object. The getters use it directly and do not wait for
// pending jobs; the setters go through BodyForChange instead.
Rigidbody& Body(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Rigidbody>(self);
}

// Structures are returned through a pointer supplied by the caller, which must be valid; the same
// holds for the other getters with an out parameter.
void GetVelocity(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Body(self).GetVelocity();
}
void GetAngularVelocity(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Body(self).GetAngularVelocity();
}
void GetPosition(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Body(self).GetPosition();
}
void GetRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = Body(self).GetRotation();
}

// Setters first let pending transform pushes finish, so they cannot overwrite the value afterwards.
Rigidbody& BodyForChange(ScriptingObjectPtr self)
{
    // The body is resolved before the wait, and the wait ends before the caller touches the body.
    // A new setter for Rigidbody should use this helper too, or a pending push could still replace
    // its value.
    Rigidbody& body = Body(self);
    SyncPhysicsPendingJobs();
    return body;
}

void SetVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    // The value arrives by pointer and is read only after BodyForChange or before it, as the call
    // has no bearing on it; the pointer must stay valid for the whole call.
    BodyForChange(self).SetVelocity(*value);
}
void SetAngularVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    BodyForChange(self).SetAngularVelocity(*value);
}
void SetDrag(ScriptingObjectPtr self, float value)
{
    BodyForChange(self).SetDrag(value);
}
void SetAngularDrag(ScriptingObjectPtr self, float value)
{
    BodyForChange(self).SetAngularDrag(value);
}
void SetIsKinematic(ScriptingObjectPtr self, bool value)
{
    // Goes through the same wait as the value setters, so the switch is not made while transform
    // pushes are still pending.
    BodyForChange(self).SetIsKinematic(value);
}
void SetPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    BodyForChange(self).SetPosition(*value);
}
void SetRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    BodyForChange(self).SetRotation(*value);
}
void AddForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode)
{
    // The mode is handed on as a plain integer without a range check here; its meaning is left to
    // Rigidbody::AddForce. AddTorque does the same.
    BodyForChange(self).AddForce(*force, mode);
}
void AddTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode)
{
    BodyForChange(self).AddTorque(*torque, mode);
}

// Bound on Collider, so one entry serves the derived collider classes as well, MeshCollider among
// them.
void GetBounds(ScriptingObjectPtr self, AABB* out)
{
    *out = ScriptingGetSelf<Collider>(self).GetBounds();
}

// Used by getters and setters alike. No wait is needed at this level, because
// MeshCollider::SetSharedMesh and MeshCollider::SetConvex call SyncPhysicsPendingJobs themselves.
MeshCollider& MeshColliderSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<MeshCollider>(self);
}
ScriptingObjectPtr GetSharedMesh(ScriptingObjectPtr self)
{
    // The collider stores an instance ID and not a pointer, so the object is looked up on each
    // call and its script wrapper fetched or created.
    return GetOrCreateScriptingWrapper(InstanceIDToObject(MeshColliderSelf(self).GetSharedMesh().GetInstanceID()));
}
// A null or destroyed object clears the mesh; an object that is no mesh is kept and gives no shape.
void SetSharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshCollider& collider = MeshColliderSelf(self);
    const Object* object = ScriptingGetObjectArgument(mesh);
    // Only the instance ID is passed on. Whether it names a usable mesh is found out later, when
    // BuildGeometry resolves it.
    collider.SetSharedMesh(MeshReference(object != nullptr ? object->GetInstanceID() : kInstanceIDNone));
}
bool GetConvex(ScriptingObjectPtr self)
{
    return MeshColliderSelf(self).GetConvex();
}
void SetConvex(ScriptingObjectPtr self, bool value)
{
    // Setting the value it already has costs only the wait for pending jobs, as
    // MeshCollider::SetConvex then returns early.
    MeshColliderSelf(self).SetConvex(value);
}

ScriptingObjectPtr GetColliderByInstanceID(int32_t instanceID)
{
    // The result is wrapped as whatever object the ID names; it is not checked to be a collider,
    // so the ID should come from a contact point.
    return GetOrCreateScriptingWrapper(InstanceIDToObject(instanceID));
}

bool RaycastTest(const Ray* ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    // The PhysicsQuery qualifier is needed in these three bindings: each has the same name as the
    // query it calls, and the bare name would find the binding itself.
    return PhysicsQuery::RaycastTest(*ray, maxDistance, layerMask, triggerInteraction);
}

bool Raycast(const Ray* ray, float maxDistance, RaycastHit* outHit, int32_t layerMask, int32_t triggerInteraction)
{
    // The return value tells whether something was hit; the hit goes straight into the caller's
    // structure, which must have the layout of the native RaycastHit.
    return PhysicsQuery::Raycast(*ray, maxDistance, *outHit, layerMask, triggerInteraction);
}

ScriptingArrayPtr RaycastAll(const Ray* ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    // The engine array goes when the binding returns, also when the element class is missing and it raises.
    const dynamic_array<RaycastHit> hits = PhysicsQuery::RaycastAll(*ray, maxDistance, layerMask, triggerInteraction);
    // The elements are handed over as raw memory with their native size, so the script structure
    // must match RaycastHit field for field. A change to one side needs the same change on the
    // other.
    return ScriptingArrayFromValues(kPhysicsBindingsPhysicsModuleAssembly, "KorvaEngine", "RaycastHit", hits.data(),
                                    static_cast<uint32_t>(hits.size()), sizeof(RaycastHit));
}

// Adjacent string literals are joined, so "Rigidbody" and "set_drag" become
// "KorvaEngine.Rigidbody::set_drag"; both arguments must therefore be literals. The cast drops the
// function's signature, so the compiler cannot notice a mismatch with the script declaration.
#define KORVA_PHYSICS_BINDING(klass, name, function)                                                                             \
    {                                                                                                                            \
        "KorvaEngine." klass "::" name, reinterpret_cast<const void*>(&function)                                                 \
    }
// Each name must match its script declaration exactly. In this table the names ending in _Injected
// belong to functions that take or return structures by pointer; those with plain values or object
// references go without it.
const ScriptingBinding kPhysicsBindings[] = {
    KORVA_PHYSICS_BINDING("Rigidbody", "get_velocity_Injected", GetVelocity),
    KORVA_PHYSICS_BINDING("Rigidbody", "set_velocity_Injected", SetVelocity),
    KORVA_PHYSICS_BINDING("Rigidbody", "get_angularVelocity_Injected", GetAngularVelocity),
    KORVA_PHYSICS_BINDING("Rigidbody", "set_angularVelocity_Injected", SetAngularVelocity),
    KORVA_PHYSICS_BINDING("Rigidbody", "set_drag", SetDrag),
    KORVA_PHYSICS_BINDING("Rigidbody", "set_angularDrag", SetAngularDrag),
    KORVA_PHYSICS_BINDING("Rigidbody", "set_isKinematic", SetIsKinematic),
    KORVA_PHYSICS_BINDING("Rigidbody", "get_position_Injected", GetPosition),
    KORVA_PHYSICS_BINDING("Rigidbody", "set_position_Injected", SetPosition),
    KORVA_PHYSICS_BINDING("Rigidbody", "get_rotation_Injected", GetRotation),
    KORVA_PHYSICS_BINDING("Rigidbody", "set_rotation_Injected", SetRotation),
    KORVA_PHYSICS_BINDING("Rigidbody", "AddForce_Injected", AddForce),
    KORVA_PHYSICS_BINDING("Rigidbody", "AddTorque_Injected", AddTorque),
    KORVA_PHYSICS_BINDING("Collider", "get_bounds_Injected", GetBounds),
    KORVA_PHYSICS_BINDING("MeshCollider", "get_sharedMesh", GetSharedMesh),
    KORVA_PHYSICS_BINDING("MeshCollider", "set_sharedMesh", SetSharedMesh),
    KORVA_PHYSICS_BINDING("MeshCollider", "get_convex", GetConvex),
    KORVA_PHYSICS_BINDING("MeshCollider", "set_convex", SetConvex),
    KORVA_PHYSICS_BINDING("ContactPoint", "GetColliderByInstanceID", GetColliderByInstanceID),
    KORVA_PHYSICS_BINDING("Physics", "Query_RaycastTest_Injected", RaycastTest),
    KORVA_PHYSICS_BINDING("Physics", "Internal_Raycast_Injected", Raycast),
    KORVA_PHYSICS_BINDING("Physics", "Internal_RaycastAll_Injected", RaycastAll),
};
#undef KORVA_PHYSICS_BINDING
} // namespace

void RegisterPhysicsBindings()
{
    // The table has static storage duration, so its entries remain valid after this call returns.
    RegisterBindings(kPhysicsBindings);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rigidbody, Collider, MeshCollider, ContactPoint and Collision: binding wrappers and the object rules of collision
// records.
#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine
{
namespace
{
// Passes the address of a local to a binding that returns void and answers through a pointer. T is
// deduced from the binding's signature, so the getter's return type must match what its binding
// writes.
template <typename Self, typename T> T ReadInjected(Self* self, Binding<void(Self*, T*)>& binding)
{
    // Value-initialised, so a binding that writes nothing yields a zeroed result, not stack
    // garbage.
    T result{};
    binding(self, &result);
    return result;
}

// Counterpart of ReadInjected for setters. T is deduced from both the binding and the value, so a
// mismatch between them fails to compile.
template <typename Self, typename T> void WriteInjected(Self* self, Binding<void(Self*, T*)>& binding, T value)
{
    // The binding gets the address of this copy, which is gone once the call returns; the native
    // side must read it during the call.
    T local = value;
    binding(self, &local);
}
} // namespace

Vector3 Rigidbody::get_velocity()
{
    // Each wrapper holds its own function-local static binding, built on the first call and reused
    // afterwards. The trailing & in the signature string corresponds to the Vector3* in the
    // template argument, and the two must be changed together.
    static Binding<void(Rigidbody*, Vector3*)> s_Binding("KorvaEngine.Rigidbody::get_velocity_Injected(KorvaEngine.Vector3&)");
    return ReadInjected(this, s_Binding);
}

void Rigidbody::set_velocity(Vector3 value)
{
    static Binding<void(Rigidbody*, Vector3*)> s_Binding("KorvaEngine.Rigidbody::set_velocity_Injected(KorvaEngine.Vector3&)");
    WriteInjected(this, s_Binding, value);
}

Vector3 Rigidbody::get_angularVelocity()
{
    static Binding<void(Rigidbody*, Vector3*)> s_Binding(
        "KorvaEngine.Rigidbody::get_angularVelocity_Injected(KorvaEngine.Vector3&)");
    return ReadInjected(this, s_Binding);
}

void Rigidbody::set_angularVelocity(Vector3 value)
{
    static Binding<void(Rigidbody*, Vector3*)> s_Binding(
        "KorvaEngine.Rigidbody::set_angularVelocity_Injected(KorvaEngine.Vector3&)");
    WriteInjected(this, s_Binding, value);
}

void Rigidbody::set_drag(float value)
{
    // A float travels by value, so the signature has no & and the call needs neither injected
    // helper.
    static Binding<void(Rigidbody*, float)> s_Binding("KorvaEngine.Rigidbody::set_drag(System.Single)");
    s_Binding(this, value);
}

void Rigidbody::set_angularDrag(float value)
{
    static Binding<void(Rigidbody*, float)> s_Binding("KorvaEngine.Rigidbody::set_angularDrag(System.Single)");
    s_Binding(this, value);
}

void Rigidbody::set_isKinematic(bool value)
{
    static Binding<void(Rigidbody*, bool)> s_Binding("KorvaEngine.Rigidbody::set_isKinematic(System.Boolean)");
    s_Binding(this, value);
}

Vector3 Rigidbody::get_position()
{
    static Binding<void(Rigidbody*, Vector3*)> s_Binding("KorvaEngine.Rigidbody::get_position_Injected(KorvaEngine.Vector3&)");
    return ReadInjected(this, s_Binding);
}

void Rigidbody::set_position(Vector3 value)
{
    static Binding<void(Rigidbody*, Vector3*)> s_Binding("KorvaEngine.Rigidbody::set_position_Injected(KorvaEngine.Vector3&)");
    WriteInjected(this, s_Binding, value);
}

Quaternion Rigidbody::get_rotation()
{
    static Binding<void(Rigidbody*, Quaternion*)> s_Binding(
        "KorvaEngine.Rigidbody::get_rotation_Injected(KorvaEngine.Quaternion&)");
    return ReadInjected(this, s_Binding);
}

void Rigidbody::set_rotation(Quaternion value)
{
    static Binding<void(Rigidbody*, Quaternion*)> s_Binding(
        "KorvaEngine.Rigidbody::set_rotation_Injected(KorvaEngine.Quaternion&)");
    WriteInjected(this, s_Binding, value);
}

void Rigidbody::AddForce(Vector3 force, int32_t mode)
{
    // The mode is a plain int32_t here although the signature names an enum type; it is forwarded
    // unchecked.
    static Binding<void(Rigidbody*, Vector3*, int32_t)> s_Binding(
        "KorvaEngine.Rigidbody::AddForce_Injected(KorvaEngine.Vector3&,KorvaEngine.ForceMode)");
    // force is a by-value parameter, so its address points at this call's own copy and the
    // caller's vector cannot be altered.
    s_Binding(this, &force, mode);
}

void Rigidbody::AddTorque(Vector3 torque, int32_t mode)
{
    static Binding<void(Rigidbody*, Vector3*, int32_t)> s_Binding(
        "KorvaEngine.Rigidbody::AddTorque_Injected(KorvaEngine.Vector3&,KorvaEngine.ForceMode)");
    s_Binding(this, &torque, mode);
}

Bounds Collider::get_bounds()
{
    static Binding<void(Collider*, Bounds*)> s_Binding("KorvaEngine.Collider::get_bounds_Injected(KorvaEngine.Bounds&)");
    return ReadInjected(this, s_Binding);
}

Object* MeshCollider::get_sharedMesh()
{
    static Binding<Object*(MeshCollider*)> s_Binding("KorvaEngine.MeshCollider::get_sharedMesh()");
    return s_Binding(this);
}

void MeshCollider::set_sharedMesh(Object* value)
{
    static Binding<void(MeshCollider*, Object*)> s_Binding("KorvaEngine.MeshCollider::set_sharedMesh(KorvaEngine.Object)");
    s_Binding(this, value);
}

bool MeshCollider::get_convex()
{
    static Binding<bool(MeshCollider*)> s_Binding("KorvaEngine.MeshCollider::get_convex()");
    return s_Binding(this);
}

void MeshCollider::set_convex(bool value)
{
    static Binding<void(MeshCollider*, bool)> s_Binding("KorvaEngine.MeshCollider::set_convex(System.Boolean)");
    s_Binding(this, value);
}

// Turns the stored instance id into an object through a lookup on every call. The lookup is static
// on the script side, so its binding takes the id and no self pointer.
Collider* ContactPoint::get_thisCollider() const
{
    static Binding<Object*(int32_t)> s_Binding("KorvaEngine.ContactPoint::GetColliderByInstanceID(System.Int32)");
    // static_cast makes no runtime type check, so the id must be that of a collider.
    return static_cast<Collider*>(s_Binding(m_ThisColliderInstanceID));
}

// Picks the component to ask: the rigid body while it is alive, otherwise the collider. With a
// destroyed body and a collider present, the collider answers; with neither present, a null
// reference exception is raised.
VelmirObject* Collision::get_gameObject()
{
    static Binding<VelmirObject*(Component*)> s_GameObject("KorvaEngine.Component::get_gameObject()");
    // op_Implicit is false for a destroyed object as well as for null, which a plain pointer test
    // would miss. Both arms are cast to Component* to give the conditional one common type.
    Component* side =
        Object::op_Implicit(m_Rigidbody) ? static_cast<Component*>(m_Rigidbody) : static_cast<Component*>(m_Collider);
    // Reached with null only when the body is missing or destroyed and the collider pointer is
    // null too.
    if (side == nullptr)
        VelmirRaiseNullReferenceException();
    return s_GameObject(side);
}
} // namespace KorvaEngine

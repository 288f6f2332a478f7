// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script physics API of "KorvaEngine.PhysicsModule.dll": the ray queries of KorvaEngine.Physics with their
// defaults, the value types that carry results (RaycastHit, RaycastHit2D, ContactPoint), the Collision record
// handed to collision messages, and the thin accessors of Rigidbody and Collider. Everything that computes runs
// in the engine behind the bindings; this layer fills defaults, normalises directions, zeroes results and turns
// instance IDs into objects. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Bounds.h"
#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;

namespace KorvaEngine
{
// KorvaEngine.QueryTriggerInteraction values.
enum : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// KorvaEngine.ForceMode values (3 and 4 reach the engine as given and act as a force there).
enum : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5,
};

/// Every layer but layer 2 ("Ignore Raycast").
inline constexpr int32_t kDefaultRaycastLayers = -5;
/// A direction whose length is not above the smallest positive float sends no query.
inline constexpr float kSmallestPositiveFloat = 1.401298e-45f;

struct Collider;
struct Rigidbody;

/// The 44-byte hit record, byte for byte the engine's.
struct RaycastHit
{
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_FaceID; // -1 unless a mesh collider was hit
    float m_Distance;
    Vector2 m_UV;
    int32_t m_Collider; // instance ID, 0 when the shape has none

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    /// The object of m_Collider when it is a Collider, else null (also when it is destroyed).
    Collider* get_collider() const;
};
static_assert(sizeof(RaycastHit) == 44, "the engine copies hits byte for byte");
static_assert(offsetof(RaycastHit, m_FaceID) == 24 && offsetof(RaycastHit, m_Distance) == 28 &&
              offsetof(RaycastHit, m_UV) == 32 && offsetof(RaycastHit, m_Collider) == 40);

/// A 2D hit: the collider resolves only to a KorvaEngine.Collider2D (a class this build's scripts may define).
struct RaycastHit2D
{
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    float m_Fraction;
    int32_t m_Collider;

    Vector2 get_point() const { return m_Point; }
    Vector2 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    Object* get_collider() const;
};
static_assert(sizeof(RaycastHit2D) == 36);

/// One contact of a collision, seen from the receiving side.
struct ContactPoint
{
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;
    float m_Separation;

    /// The object with m_ThisColliderInstanceID as the engine resolves it (no type check).
    Collider* get_thisCollider() const;
};
static_assert(sizeof(ContactPoint) == 36, "the engine writes contact arrays with 36-byte elements");

/// The argument of OnCollisionEnter/Stay/Exit, filled by the engine (the field names are how it finds them).
struct Collision : VelmirObject
{
    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    Rigidbody* m_Rigidbody;
    Collider* m_Collider;
    VelmirArray* m_Contacts; // ContactPoint[]

    Collider* get_collider() { return m_Collider; }
    VelmirArray* get_contacts() { return m_Contacts; }
    /// The game object of the other side's rigid body, or of its collider when there is no live body; raises
    /// NullReferenceException when both are missing.
    VelmirObject* get_gameObject();
};

struct Collider : Component
{
    /// The collider's world bounds.
    Bounds get_bounds();
};
static_assert(sizeof(Collider) == sizeof(Object));

/// KorvaEngine.MeshCollider: the mesh (an engine object; null for none or a destroyed one) and the convex switch.
struct MeshCollider : Collider
{
    Object* get_sharedMesh();
    void set_sharedMesh(Object* value);
    bool get_convex();
    void set_convex(bool value);
};
static_assert(sizeof(MeshCollider) == sizeof(Object));

struct Rigidbody : Component
{
    Vector3 get_velocity();
    void set_velocity(Vector3 value);
    Vector3 get_angularVelocity();
    void set_angularVelocity(Vector3 value);
    void set_drag(float value);
    void set_angularDrag(float value);
    void set_isKinematic(bool value);
    Vector3 get_position();
    void set_position(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    void AddForce(Vector3 force, int32_t mode);
    void AddTorque(Vector3 torque, int32_t mode);
};
static_assert(sizeof(Rigidbody) == sizeof(Object));

/// KorvaEngine.Physics: the ray queries. Each overload family has the full form and three shorter ones that
/// fill trigger interaction 0, then layer mask -5, then distance +infinity.
struct Physics
{
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance);
    static bool Raycast(Vector3 origin, Vector3 direction);

    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                        int32_t queryTriggerInteraction);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo);

    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static bool Raycast(Ray ray, float maxDistance, int32_t layerMask);
    static bool Raycast(Ray ray, float maxDistance);
    static bool Raycast(Ray ray);

    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask);
    static bool Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance);
    static bool Raycast(Ray ray, RaycastHit& hitInfo);

    /// Never null: no hit (or a zero direction) gives an empty RaycastHit[].
    static VelmirArray* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                   int32_t queryTriggerInteraction);
    static VelmirArray* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static VelmirArray* RaycastAll(Vector3 origin, Vector3 direction, float maxDistance);
    static VelmirArray* RaycastAll(Vector3 origin, Vector3 direction);

    static VelmirArray* RaycastAll(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction);
    static VelmirArray* RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
    static VelmirArray* RaycastAll(Ray ray, float maxDistance);
    static VelmirArray* RaycastAll(Ray ray);

    /// The all-hits query into the caller's RaycastHit[]: at most the array's length of hits, from index 0; the
    /// number written. A null array raises ArgumentNullException.
    static int32_t RaycastNonAlloc(Ray ray, VelmirArray* results, float maxDistance, int32_t layerMask,
                                   int32_t queryTriggerInteraction);
    static int32_t RaycastNonAlloc(Ray ray, VelmirArray* results, float maxDistance, int32_t layerMask);
    static int32_t RaycastNonAlloc(Ray ray, VelmirArray* results, float maxDistance);
    static int32_t RaycastNonAlloc(Ray ray, VelmirArray* results);
};
} // namespace KorvaEngine

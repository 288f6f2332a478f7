// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// IPhysics: how other engine modules reach physics (reached through GetPhysicsModule, null while the physics
// module is not started). The audio layer reads body velocities, the mesh layer cooks and loads collision
// meshes, the scripting layer converts collision records for script messages, cameras sync transforms before
// their queries. Header only: callers include it without linking the physics library. Main thread, except the
// two cooking operations (see CookMesh).
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/ScriptingTypes.h" // ScriptingObjectPtr

class CapsuleCollider;
class Collider;
class CollisionMeshSource;
class GameObject;
class Matrix4x4f;
class Object;
class OverlapCollector;
class Rigidbody;
struct CollisionRecord;

namespace physkit
{
class ConvexMesh;
class HeightField;
class TriangleMesh;
struct HeightFieldDesc;
} // namespace physkit

/// A cooked kit mesh: one of the two is set (or neither after a failure).
struct PhysicsMesh
{
    physkit::TriangleMesh* triangleMesh = nullptr;
    physkit::ConvexMesh* convexMesh = nullptr;
    bool IsNull() const { return triangleMesh == nullptr && convexMesh == nullptr; }
};

/// What GetColliderShapeInfo reports of a collider.
struct ColliderShapeInfo
{
    enum Kind : int32_t
    {
        kMesh = 0,
        kBox = 1,
        kSphere = 2,
        kCapsule = 3,
    };
    Collider* collider = nullptr;
    int32_t kind = kBox;
    Vector3f center = Vector3f(0, 0, 0);            // world space
    Quaternionf rotation = Quaternionf(0, 0, 0, 1); // world space; a capsule's long axis is its local y
    Vector3f size = Vector3f(0, 0, 0);              // full sizes along the local axes
    const CollisionMeshSource* mesh = nullptr;      // mesh colliders only
};

/// A body's pose and velocities, as slots 3 and 4 move them.
struct RigidbodyState
{
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    Vector3f velocity = Vector3f(0, 0, 0);
    Vector3f angularVelocity = Vector3f(0, 0, 0);
};

/// Cooking flags of CookMesh and CookMeshData.
enum PhysicsCookingFlags : uint32_t
{
    kCookingInflateConvex = 1,   // convex hulls are pushed out by the skin width
    kCookingKeepDefaultHint = 2, // leaves the cooking hint alone (else it is set to 1 for the call)
    kCookingCleanMesh = 4,       // the kit removes degenerate triangles and unused vertices
    kCookingNoVertexWelding = 8, // triangle meshes keep their vertices as stored
};

/// The physics module's interface. The operations are in a fixed slot order (0 to 23); the object has no virtual
/// destructor: only the module creates and frees its implementation.
class IPhysics
{
public:
    IPhysics(const IPhysics&) = delete;
    IPhysics& operator=(const IPhysics&) = delete;

    /// 0: the collector sees every shape overlapping the oriented box (filtered as the scene queries filter).
    virtual void OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
                            int32_t triggerInteraction, OverlapCollector& collector) = 0;
    /// 1: false for null, for an object that is no collider, and for a mesh collider whose mesh is missing.
    virtual bool GetColliderShapeInfo(Object* collider, ColliderShapeInfo& outInfo) = 0;
    /// 2: the colliders of the game object and its children, depth first (inactive game objects only with
    /// `includeInactive`); unless bit 0 of `flags` is set, disabled colliders are then removed by moving the last
    /// entry into their place.
    virtual void GetColliders(GameObject& gameObject, bool includeInactive, uint32_t flags,
                              dynamic_array<Collider*>& outColliders) = 0;
    /// 3: position, rotation, velocity, angular velocity, in that order.
    virtual void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) = 0;
    /// 4
    virtual void GetRigidbodyState(Rigidbody& body, RigidbodyState& outState) = 0;
    /// 5
    virtual Vector3f GetRigidbodyVelocity(Rigidbody& body) = 0;
    /// 6: the manager's gravity; zero without a manager.
    virtual Vector3f GetGravity() = 0;
    /// 7
    virtual bool GetRigidbodyIsKinematic(Rigidbody& body) = 0;
    /// 8
    virtual void SetCapsuleColliderHeight(CapsuleCollider& capsule, float height) = 0;
    /// 9: the managed Collision for the receiving side of the record (its `flipped` byte); null when the script
    /// physics classes are not loaded. Main thread, runtime attached.
    virtual ScriptingObjectPtr ConvertCollisionToScripting(const CollisionRecord& record) = 0;
    /// 10: the instance ID of the collider's physic material reference (0 for none).
    virtual int32_t GetColliderMaterial(Collider& collider) = 0;
    /// 11: the instance ID of a mesh collider's mesh; 0 for other colliders.
    virtual int32_t GetMeshColliderSharedMesh(Collider& meshCollider) = 0;
    /// 12: cooks the mesh into a kit convex or triangle mesh with the given flags, vertex transform (used when
    /// `transformFlags` is not 0; bit 2 flips the triangles' normals) and skin width. Null on failure (logged).
    /// Any thread; calls are serialised because they share the kit's cooking object.
    virtual PhysicsMesh CookMesh(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, const Matrix4x4f& transform,
                                 uint32_t transformFlags, float skinWidth) = 0;
    /// 13: the cooked bytes replace `outBytes`; false (and `outBytes` emptied) on failure. As CookMesh.
    virtual bool CookMeshData(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags,
                              dynamic_array<uint8_t>& outBytes) = 0;
    /// 14: the module itself; does nothing else.
    virtual IPhysics* GetModule() = 0;
    /// 15: releases either kit mesh.
    virtual void ReleasePhysicsMesh(const PhysicsMesh& mesh) = 0;
    /// 16: null for an invalid descriptor or without a loaded kit.
    virtual physkit::HeightField* CreateHeightField(const physkit::HeightFieldDesc& desc) = 0;
    /// 17, 18: what a mesh's collision data hands back when it lets go of its cooked meshes.
    virtual void ReleaseTriangleMesh(physkit::TriangleMesh* mesh) = 0;
    virtual void ReleaseConvexMesh(physkit::ConvexMesh* mesh) = 0;
    /// 19: a kit mesh from cooked bytes (convex when `convex`); with null bytes a buffer of `count` bytes is made
    /// and freed by the stream. Null on bad bytes.
    virtual PhysicsMesh CreateMeshFromCookedData(bool convex, const void* bytes, uint32_t count) = 0;
    /// 20: frees a block the module allocated; null is ignored.
    virtual void Free(void* block) = 0;
    /// 21, 22, 23: the manager's automatic transform sync.
    virtual void AutoSyncTransforms() = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool value) = 0;

protected:
    IPhysics() = default;
    ~IPhysics() = default;
};

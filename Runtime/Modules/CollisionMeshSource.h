// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What cooking reads of a mesh (CollisionMeshSource, which the mesh class implements) and the per-mesh holder of
// cooked kit meshes (CollisionMeshData). What the mesh library calls of CollisionMeshData is inline here and reaches
// physics only through the IPhysics plug-in, so the mesh library neither includes nor links the physics library;
// CookForCollider, which only colliders call, is the physics library's (Runtime/Dynamics/CollisionMesh.cpp).
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PhysicsModuleInterface.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace physkit
{
class ConvexMesh;
class TriangleMesh;
} // namespace physkit

/// Collision-usage flags of a mesh: which cooked meshes it wants.
enum CollisionMeshUsage : uint32_t
{
    kCollisionMeshWantsConvex = 8,
    kCollisionMeshWantsTriangles = 16,
};

struct CollisionMeshData;

/// The cooking flags of a mesh's own cooked meshes: the kit's default hint, cleaned, no vertex welding.
inline constexpr uint32_t kCookMeshOptions = kCookingKeepDefaultHint | kCookingCleanMesh | kCookingNoVertexWelding; // 14

/// What cooking reads of a mesh.
class CollisionMeshSource
{
public:
    virtual ~CollisionMeshSource() = default;
    virtual int32_t GetInstanceID() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    /// True while the mesh keeps its vertex and index data on the CPU.
    virtual bool IsReadable() const = 0;
    /// GetVertexCount() positions.
    virtual void GetVertexPositions(Vector3f* outPositions) const = 0;
    /// Three indices per triangle, all submeshes.
    virtual void GetTriangles(dynamic_array<uint32_t>& outIndices) const = 0;
    /// CollisionMeshUsage bits.
    virtual uint32_t GetCollisionUsage() const = 0;
    /// The object the mesh names as its owner (0 for none), for messages.
    virtual int32_t GetOwnerInstanceID() const = 0;
    virtual core::string GetMeshName() const = 0;
    /// Empty in a player.
    virtual core::string GetAssetPath() const = 0;
    /// The cooked meshes the mesh keeps for all colliders that use it.
    virtual CollisionMeshData& GetCollisionMeshData() = 0;
};

/// The cooked kit meshes of one mesh.
struct CollisionMeshData
{
    physkit::ConvexMesh* m_ConvexMesh;
    physkit::TriangleMesh* m_TriangleMesh;
    bool m_Stale; // the mesh changed after something was cooked

    CollisionMeshData() { Init(); }
    ~CollisionMeshData() { Release(); }
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    void Init();
    /// Hands the triangle mesh, then the convex mesh, to the physics module's release operations.
    void Release();
    /// The mesh's geometry changed: stale when something is cooked.
    void MarkStale();
    /// Cooks what the mesh's usage flags want and is missing: the triangle mesh first, then the convex mesh
    /// (options 14, identity transform, skin width 0). A failed cook leaves the field null. Without a physics
    /// module nothing is cooked.
    void CookIfNeeded(const CollisionMeshSource& mesh);
    /// The cooked mesh of one form for a collider: cooked on first use (stale meshes are let go first) and kept
    /// here for every other collider of the mesh. Null (logged by the cooking) when the mesh cannot be cooked.
    /// Main thread.
    PhysicsMesh CookForCollider(const CollisionMeshSource& mesh, bool convex);
    void AwakeFromLoad() {}
};

inline void CollisionMeshData::Init()
{
    m_ConvexMesh = nullptr;
    m_TriangleMesh = nullptr;
    m_Stale = false;
}

inline void CollisionMeshData::Release()
{
    IPhysics* physics = GetPhysicsModule();
    if (m_TriangleMesh != nullptr)
    {
        if (physics != nullptr)
            physics->ReleaseTriangleMesh(m_TriangleMesh);
        m_TriangleMesh = nullptr;
    }
    if (m_ConvexMesh != nullptr)
    {
        if (physics != nullptr)
            physics->ReleaseConvexMesh(m_ConvexMesh);
        m_ConvexMesh = nullptr;
    }
}

inline void CollisionMeshData::MarkStale()
{
    if (m_ConvexMesh != nullptr || m_TriangleMesh != nullptr)
        m_Stale = true;
}

inline void CollisionMeshData::CookIfNeeded(const CollisionMeshSource& mesh)
{
    IPhysics* physics = GetPhysicsModule();
    if (physics == nullptr)
        return;
    const uint32_t usage = mesh.GetCollisionUsage();
    if ((usage & kCollisionMeshWantsTriangles) != 0 && m_TriangleMesh == nullptr)
        m_TriangleMesh = physics->CookMesh(mesh, false, kCookMeshOptions, Matrix4x4f::identity, 0, 0.0f).triangleMesh;
    if ((usage & kCollisionMeshWantsConvex) != 0 && m_ConvexMesh == nullptr)
        m_ConvexMesh = physics->CookMesh(mesh, true, kCookMeshOptions, Matrix4x4f::identity, 0, 0.0f).convexMesh;
}

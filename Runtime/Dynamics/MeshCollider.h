// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh collider: a collider whose geometry is the cooked form of a mesh, either its convex hull or its
// triangles (concave). The cooked kit meshes live in the mesh's own collision data, so every collider of one mesh
// shares them; the shape holds a reference of its own, so it outlives a mesh that lets go of them. Main thread.
#pragma once

#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/Dynamics/Collider.h"

namespace physkit
{
struct GeometryHolder;
}
class Mesh;
class CollisionMeshSource;

inline constexpr int kMeshColliderClassID = 64;

inline constexpr char kMeshReferenceTypeName[] = "PPtr<Mesh>";
/// The mesh class lives in a library above physics; the collider reaches it through CollisionMeshSource.
using MeshReference = DeclaredPPtr<Mesh, kMeshReferenceTypeName>;

/// The mesh the instance ID names as a collision source, or null (no object, or an object that is no mesh).
CollisionMeshSource* ResolveCollisionMeshSource(int32_t instanceID);

class MeshCollider : public Collider
{
public:
    explicit MeshCollider(MemLabelId label) : Collider(label) {}
    const Type* GetType() const override { return TypeOf<MeshCollider>(); }
    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// The mesh reference directly after the collider's fields, then the convex switch.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Convex: the mesh's hull, which may sit on a moving body. Concave: its triangles, simulated only on static
    /// and kinematic actors (on a moving body they answer queries only). Without a mesh, or when cooking fails
    /// (logged by the cooking), the collider has no shape.
    void CreateShape(const Rigidbody* ignored) override;
    /// The shape keeps the mesh's cooked geometry and takes the new world scale.
    void ScaleChanged() override;

    const MeshReference& GetSharedMesh() const { return m_Mesh; }
    /// Re-creates the shape from the new mesh.
    void SetSharedMesh(const MeshReference& mesh);
    bool GetConvex() const { return m_Convex; }
    /// Re-creates the shape in the other form.
    void SetConvex(bool convex);

private:
    /// The kit geometry of the mesh at the current world scale; false without a mesh or cooked data.
    bool BuildGeometry(physkit::GeometryHolder& outGeometry) const;

    MeshReference m_Mesh;
    bool m_Convex = false;
};

/// Registers MeshCollider. Before TypeRegistry::Initialize.
void RegisterMeshColliderClass();

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/MeshCollider.h"

#include <cmath>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/CollisionMesh.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// The kit refuses a zero scale component; a flattened mesh keeps the smallest size the other colliders allow.
float MeshColliderScaleComponent(float value)
{
    // Sizes at or beyond the minimum pass unchanged with their sign, so a mirrored axis such as -2
    // stays mirrored. The comparison is false for a value that is not a number, which therefore
    // takes the fallback below.
    if (std::fabs(value) >= kMinimumRoundSize)
        return value;
    // The sign bit is read instead of testing value < 0, so that -0.0 gives the negative minimum
    // and 0.0 the positive one.
    return std::signbit(value) ? -kMinimumRoundSize : kMinimumRoundSize;
}
} // namespace

CollisionMeshSource* ResolveCollisionMeshSource(int32_t instanceID)
{
    // The mesh class implements the source interface; physics knows only the interface, not the class.
    return dynamic_cast<CollisionMeshSource*>(InstanceIDToObject(instanceID));
}

void MeshCollider::Reset()
{
    // Only fields are set here; this override does not rebuild the shape itself.
    Collider::Reset();
    m_Mesh = MeshReference();
    m_Convex = false;
}

bool MeshCollider::BuildGeometry(physkit::GeometryHolder& outGeometry) const
{
    CollisionMeshSource* source = ResolveCollisionMeshSource(m_Mesh.GetInstanceID());
    if (source == nullptr)
        return false;
    // The flag chooses which form is cooked, and the tests below check it together with the
    // matching pointer. A hull that failed to cook therefore gives no geometry; it never falls
    // back to the triangles.
    const PhysicsMesh cooked = source->GetCollisionMeshData().CookForCollider(*source, m_Convex);
    const Vector3f scale = GetWorldScale();
    physkit::MeshScale meshScale;
    // Each axis is handled on its own: a world scale of (2, 0, -3) reaches the kit as (2,
    // kMinimumRoundSize, -3), provided 2 and 3 are not below that minimum.
    meshScale.scale = ToKit(
        Vector3f(MeshColliderScaleComponent(scale.x), MeshColliderScaleComponent(scale.y), MeshColliderScaleComponent(scale.z)));
    if (m_Convex && cooked.convexMesh != nullptr)
        return outGeometry.store(physkit::ConvexMeshGeometry(cooked.convexMesh, meshScale));
    if (!m_Convex && cooked.triangleMesh != nullptr)
        return outGeometry.store(physkit::TriangleMeshGeometry(cooked.triangleMesh, meshScale));
    return false;
}

void MeshCollider::CreateShape(const Rigidbody* ignored)
{
    // Pending jobs are waited for before the old shape goes. The release comes ahead of the build,
    // so when BuildGeometry fails the collider is left without a shape instead of keeping an
    // outdated one.
    SyncPhysicsPendingJobs();
    ReleaseShape();
    physkit::GeometryHolder geometry;
    if (BuildGeometry(geometry))
        CreateShapeAndActor(geometry.any(), ignored);
}

void MeshCollider::ScaleChanged()
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr)
        return;
    physkit::GeometryHolder geometry;
    // Unlike CreateShape, a failure here leaves the existing shape with its previous geometry.
    if (!BuildGeometry(geometry))
        return;
    // The geometry is swapped on the live shape, which avoids a release and re-creation. The mass
    // update follows because it has to see the new size.
    m_Shape->setGeometry(geometry.any());
    UpdateAttachedBodyMass();
}

void MeshCollider::SetSharedMesh(const MeshReference& mesh)
{
    SyncPhysicsPendingJobs();
    // The reference is stored before the rebuild, since BuildGeometry reads m_Mesh. There is no
    // test for an equal reference, so assigning the same mesh again also rebuilds the shape.
    m_Mesh = mesh;
    ReleaseShape();
    CreateShapeIfNeeded();
}

void MeshCollider::SetConvex(bool convex)
{
    SyncPhysicsPendingJobs();
    // An unchanged switch keeps the current shape and saves a rebuild.
    if (convex == m_Convex)
        return;
    m_Convex = convex;
    ReleaseShape();
    CreateShapeIfNeeded();
}

void MeshCollider::AwakeAfterLoad(int32_t awakeMode)
{
    // Loaded values may name another mesh or form: the shape is built anew.
    ReleaseShape();
    Collider::AwakeAfterLoad(awakeMode);
}

void MeshCollider::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}
void MeshCollider::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}
void MeshCollider::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // This pass is given references only, so m_Convex is left out and the mesh is the one field
    // this class adds.
    Collider::TransferVirtual(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
void MeshCollider::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void MeshCollider::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void RegisterMeshColliderClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<MeshCollider, Collider>(kMeshColliderClassID, "MeshCollider", "", "Physics", kTypeConcrete));
}

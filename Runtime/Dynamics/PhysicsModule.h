// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// PhysicsModule, the one implementation of IPhysics, and the physics module's registration: its static module
// record (start-up creates the module and registers it as the engine's IPhysics, clean-up frees it and clears
// the registration). Main thread (see IPhysics for the cooking calls).
#pragma once

#include "Runtime/Modules/PhysicsModuleInterface.h"

class PhysicsModule : public IPhysics
{
public:
    PhysicsModule() = default;
    ~PhysicsModule() = default;

    void OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
                    int32_t triggerInteraction, OverlapCollector& collector) override;
    bool GetColliderShapeInfo(Object* collider, ColliderShapeInfo& outInfo) override;
    void GetColliders(GameObject& gameObject, bool includeInactive, uint32_t flags,
                      dynamic_array<Collider*>& outColliders) override;
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override;
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& outState) override;
    Vector3f GetRigidbodyVelocity(Rigidbody& body) override;
    Vector3f GetGravity() override;
    bool GetRigidbodyIsKinematic(Rigidbody& body) override;
    void SetCapsuleColliderHeight(CapsuleCollider& capsule, float height) override;
    ScriptingObjectPtr ConvertCollisionToScripting(const CollisionRecord& record) override;
    int32_t GetColliderMaterial(Collider& collider) override;
    int32_t GetMeshColliderSharedMesh(Collider& meshCollider) override;
    PhysicsMesh CookMesh(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, const Matrix4x4f& transform,
                         uint32_t transformFlags, float skinWidth) override;
    bool CookMeshData(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags,
                      dynamic_array<uint8_t>& outBytes) override;
    IPhysics* GetModule() override { return this; }
    void ReleasePhysicsMesh(const PhysicsMesh& mesh) override;
    physkit::HeightField* CreateHeightField(const physkit::HeightFieldDesc& desc) override;
    void ReleaseTriangleMesh(physkit::TriangleMesh* mesh) override;
    void ReleaseConvexMesh(physkit::ConvexMesh* mesh) override;
    PhysicsMesh CreateMeshFromCookedData(bool convex, const void* bytes, uint32_t count) override;
    void Free(void* block) override;
    void AutoSyncTransforms() override;
    bool GetAutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool value) override;
};

/// Fills the physics entry of the static module list: an empty descriptor, the start-up callback (creates the
/// module under "Physics" and registers it), an empty callback, and the clean-up callback. Called by
/// RegisterPhysicsClasses, before the runtime modules start.
void RegisterPhysicsModule();
/// The module's start-up and clean-up (what the module record calls); start-up twice keeps the first module.
void StartPhysicsModule();
void CleanupPhysicsModule();

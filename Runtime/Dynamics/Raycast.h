// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scene queries over the kit's scene: the ray queries behind the script physics API, the box overlap behind
// IPhysics, and PhysXRaycast, the engine's IRaycast. Every query first syncs pending transform changes into the
// kit (when automatic syncing is on) and filters shapes alike: the layer mask, the trigger interaction, and no
// hits on bodies whose collision detection is off. Without a loaded kit every query finds nothing.
// Main thread (see IRaycast for queries from jobs).
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/RaycastInterface.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace physkit
{
struct OverlapHit;
}

/// Added to every half extent of the batched particle query boxes.
inline constexpr float kParticleQueryMargin = 0.00001f;
/// Part of a particle's radius given up by its swept sphere (and added to the sweep length).
inline constexpr float kParticleRadiusReduction = 0.151f;

/// Receives each shape an OverlapBox finds.
class OverlapCollector
{
public:
    virtual ~OverlapCollector() = default;
    /// `collider` is the shape's Collider (null when the shape has none).
    virtual void Collect(Collider* collider, const physkit::OverlapHit& hit) = 0;
};

namespace PhysicsQuery
{
/// Pushes pending transform changes into the kit when automatic transform syncing is on.
void SyncBeforeQuery();
/// True when anything passes the filter along the ray within maxDistance (+infinity = the largest finite float).
bool RaycastTest(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction);
/// The closest hit; `outHit` is written only when the result is true.
bool Raycast(const Ray& ray, float maxDistance, RaycastHit& outHit, int32_t layerMask, int32_t triggerInteraction);
/// Every hit, in the kit's order (no sorting); the array uses the temporary label.
dynamic_array<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction);
/// Appends every hit to `outHits`.
void RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction,
                dynamic_array<RaycastHit>& outHits);
/// Calls the collector once for every shape that overlaps the oriented box.
void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
                int32_t triggerInteraction, OverlapCollector& collector);
} // namespace PhysicsQuery

/// The engine's IRaycast over PhysicsQuery and the kit's sweeps.
class PhysXRaycast : public IRaycast
{
public:
    void BatchIntersectSegments(float step, const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t particleCount,
                                const ParticleQueryParameters& parameters, dynamic_array<ParticleCollision>& outCollisions,
                                dynamic_array<ParticleCollisionForce>& outForces) override;
    void ApplyCollisionForces(const ParticleCollisionForce* forces, uint32_t count) override;
    void BatchIntersectSpheres(ParticleQueryBlock* blocks, uint32_t blockCount, Collider* const* colliders,
                               uint32_t colliderCount) override;
    bool Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& outHit, float maxDistance) override;
    void RaycastAll(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& outHits,
                    float maxDistance) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) override;
};

/// Kit start-up: creates the query object (label "Physics") and registers it as the engine's IRaycast.
void CreateRaycastInterface();
/// Kit shutdown: unregisters and frees it (nothing when there is none).
void ReleaseRaycastInterface();

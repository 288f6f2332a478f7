// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's scene-query interface (`IRaycast`, reached through GetRaycastInterface) and the records it
// shares with the script physics API: the 44-byte hit record, and the particle blocks of the batched segment
// and sphere queries. Header only: other modules include it without linking the physics library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider;
class GameObject;
class Rigidbody;
struct Ray;

/// One ray hit. Written into caller memory and copied whole into managed arrays, so its layout is fixed:
///   0 point | 12 normal | 24 face index | 28 distance | 32 texture coordinate (u, v) | 40 collider instance ID
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID;  // the source mesh's triangle for a triangle mesh, else 0xFFFFFFFF
    float distance;   // from the ray origin
    Vector2f uv;      // barycentric coordinates of the hit
    int32_t collider; // instance ID of the hit Collider, 0 when the shape has none
};
static_assert(sizeof(RaycastHit) == 44, "RaycastHit is copied byte for byte into script arrays");
static_assert(offsetof(RaycastHit, faceID) == 24 && offsetof(RaycastHit, distance) == 28 && offsetof(RaycastHit, uv) == 32 &&
              offsetof(RaycastHit, collider) == 40);

/// Trigger interaction of a query: 0 the manager's m_QueriesHitTriggers decides, 1 triggers are ignored, 2 hit.
enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerInteractionUseGlobal = 0,
    kQueryTriggerInteractionIgnore = 1,
    kQueryTriggerInteractionCollide = 2,
};

/// Four particles as a structure of four-wide lanes. Segment blocks use the first eight vectors; sphere blocks
/// carry a ninth, the per-lane hit result (1 hit, 0 none).
struct ParticleQueryBlock
{
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
    float index[4]; // the particle's index in its system
    float hit[4];   // sphere blocks only
};

/// What a particle system asks of the segment query.
struct ParticleQueryParameters
{
    int32_t layerMask = -1;
    bool collideWithDynamic = false; // dynamic colliders too, else statics only
    float colliderForce = 0.0f;      // force on hit bodies along the particle's velocity; 0 or less: none
    bool multiplyByCollisionAngle = false;
    bool multiplyByParticleSpeed = false;
    bool multiplyByParticleSize = false;
};

/// One particle that hit a collider during a segment query.
struct ParticleCollision
{
    uint32_t particleIndex;
    Vector3f segmentStart;
    Vector3f segmentDirection; // end - start
    Vector3f normal;
    Vector3f position;
    int32_t colliderInstanceID;
    int32_t rigidbodyOrColliderInstanceID; // the collider's rigid body, else the collider again
};

/// A force a particle applies to a non-kinematic body, applied later by ApplyCollisionForces.
struct ParticleCollisionForce
{
    Vector3f force;
    Vector3f position;
    Rigidbody* body;
};

/// Scene queries for engine modules (camera mouse events, lens-flare occlusion, particle collision). Created at
/// kit start-up and registered as the engine's IRaycast; released at kit shutdown. Main thread, except that a
/// caller running queries from job threads switches automatic transform syncing off around them.
class IRaycast
{
public:
    virtual ~IRaycast() = default;
    /// Sweeps each particle of `blockCount` blocks along its segment against the scene (particles whose index
    /// is not below `particleCount` are skipped); appends collisions, and forces while the world plays.
    virtual void BatchIntersectSegments(float step, const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t particleCount,
                                        const ParticleQueryParameters& parameters,
                                        dynamic_array<ParticleCollision>& outCollisions,
                                        dynamic_array<ParticleCollisionForce>& outForces) = 0;
    /// Adds each recorded force at its position to its body (bodies out of the scene and zero forces skipped).
    virtual void ApplyCollisionForces(const ParticleCollisionForce* forces, uint32_t count) = 0;
    /// For each lane, whether its sphere swept along half its segment meets one of `colliders` (active, with a
    /// shape); written into the block's hit vector.
    virtual void BatchIntersectSpheres(ParticleQueryBlock* blocks, uint32_t blockCount, Collider* const* colliders,
                                       uint32_t colliderCount) = 0;
    /// The closest hit within maxDistance; `outHit` is written only when there is one.
    virtual bool Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& outHit,
                         float maxDistance) = 0;
    /// Appends every hit, in the order the kit reports them (unsorted).
    virtual void RaycastAll(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& outHits,
                            float maxDistance) = 0;
    /// The game object of the hit collider's attached body, else of the collider; null when the ID no longer
    /// resolves.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};

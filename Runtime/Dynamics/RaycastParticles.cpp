// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The batched particle queries of PhysXRaycast: segments swept as spheres against the scene's shapes near
// them, the forces such hits apply to bodies, and the sphere test against a given list of colliders.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Raycast.h"
#include "Runtime/Dynamics/Rigidbody.h"

namespace
{
// Lower limit for swept spheres, so that a particle with radius 0 still gives the kit a sphere
// with a positive radius.
constexpr float kMinimumParticleSweepRadius = 0.000001f;
// 4/3 times pi, the factor that turns a cubed radius into a sphere's volume.
constexpr float kFourThirdsPi = 4.18879032f;

// An axis-aligned box in world space. A box with minimum above maximum is empty, which is the
// state EmptyBox starts from.
struct Box
{
    Vector3f minimum, maximum;
    bool Meets(const Box& other) const
    {
        // Boxes meet when their ranges overlap on all three axes. The comparisons include
        // equality, so boxes that merely share a face count as meeting.
        return minimum.x <= other.maximum.x && other.minimum.x <= maximum.x && minimum.y <= other.maximum.y &&
               other.minimum.y <= maximum.y && minimum.z <= other.maximum.z && other.minimum.z <= maximum.z;
    }
    void Grow(float amount)
    {
        minimum = minimum - Vector3f(amount, amount, amount);
        maximum = maximum + Vector3f(amount, amount, amount);
    }
};

Box EmptyBox()
{
    // Inverted limits make the first Include set both corners: after including (1, 2, 3), minimum
    // and maximum are both (1, 2, 3).
    const float big = std::numeric_limits<float>::max();
    return {Vector3f(big, big, big), Vector3f(-big, -big, -big)};
}

void Include(Box& box, const Vector3f& p)
{
    box.minimum = Min(box.minimum, p);
    box.maximum = Max(box.maximum, p);
}

// A block stores its four segments by component, one array per axis, so a lane's point has to be
// gathered from three arrays. `lane` runs from 0 to 3.
Vector3f LaneStart(const ParticleQueryBlock& block, int lane)
{
    return Vector3f(block.startX[lane], block.startY[lane], block.startZ[lane]);
}

Vector3f LaneEnd(const ParticleQueryBlock& block, int lane)
{
    return Vector3f(block.endX[lane], block.endY[lane], block.endZ[lane]);
}

// The bounds of a block's four segments, grown by their largest radius.
Box BlockBounds(const ParticleQueryBlock& block)
{
    Box box = EmptyBox();
    float radius = 0.0f;
    for (int lane = 0; lane < 4; ++lane)
    {
        Include(box, LaneStart(block, lane));
        Include(box, LaneEnd(block, lane));
        // One radius serves all four lanes, so the box may be larger than needed but never too
        // small: radii 0.1 and 0.5 grow it by 0.5. Lanes without a valid particle index count here
        // too.
        radius = std::max(radius, block.radius[lane]);
    }
    box.Grow(radius);
    return box;
}

Box ShapeBounds(const physkit::Shape& shape, float margin)
{
    // The world pose is the actor's pose combined with the shape's local one, so the shape must be
    // attached to an actor when this is called.
    const physkit::GeometryHolder geometry = shape.getGeometry();
    const physkit::Bounds3 bounds =
        physkit::getWorldBounds(geometry.any(), shape.getActor()->getGlobalPose() * shape.getLocalPose(), 1.0f);
    Box box{FromKit(bounds.minimum), FromKit(bounds.maximum)};
    box.Grow(margin);
    return box;
}

// One candidate shape of a batch: {shape, actor, an index that stays -1}, with its world bounds.
struct CandidateEntry
{
    // Borrowed pointers, used only while the batch call that collected them is running.
    physkit::Shape* shape;
    physkit::RigidActor* actor;
    int32_t unused;
    // Computed once when the shape is collected, so the later test against each block is a plain
    // box comparison.
    Box bounds;
};

// Collects the shapes whose broad-phase bounds meet the query box, height fields apart from the rest; the kit is
// told to test none of them exactly.
class CollectBroadphaseTerrain : public physkit::QueryFilterCallback
{
public:
    // The filter keeps references to both lists; they have to outlive the overlap query that fills
    // them.
    CollectBroadphaseTerrain(int32_t layerMask, std::vector<CandidateEntry>& heightFields, std::vector<CandidateEntry>& others)
        : m_LayerMask(layerMask), m_HeightFields(heightFields), m_Others(others)
    {
    }
    physkit::HitType preFilter(const physkit::FilterData&, const physkit::Shape* shape, const physkit::RigidActor* actor,
                               uint32_t&) override
    {
        // Triggers are skipped whatever the project's setting for queries is, unlike in
        // CastFilter.
        if ((shape->getFlags() & physkit::ShapeFlag::kTriggerShape) != 0)
            return physkit::HitType::kNone;
        if (actor->is(physkit::ActorType::kRigidDynamic))
        {
            const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData);
            if (body != nullptr && !body->GetDetectCollisions())
                return physkit::HitType::kNone;
        }
        const uint32_t layer = shape->getQueryFilterData().word0 & 0xFFu;
        // The same layer rule as CastFilter::preFilter, with the layer in the low byte of word0; a
        // change to that layout has to be made in both places.
        if ((static_cast<uint32_t>(m_LayerMask) & (1u << (layer & 31u))) == 0)
            return physkit::HitType::kNone;
        physkit::Shape* mutableShape = const_cast<physkit::Shape*>(shape);
        // Recording the shape is a side effect of filtering. The kNone returned afterwards spares
        // the exact overlap test, so a candidate is merely near the batch box.
        CandidateEntry entry{mutableShape, const_cast<physkit::RigidActor*>(actor), -1,
                             ShapeBounds(*shape, kParticleQueryMargin)};
        (shape->getGeometryType() == physkit::GeometryType::kHeightField ? m_HeightFields : m_Others).push_back(entry);
        return physkit::HitType::kNone;
    }
    physkit::HitType postFilter(const physkit::FilterData&, const physkit::QueryHit&) override { return physkit::HitType::kNone; }

private:
    int32_t m_LayerMask;
    std::vector<CandidateEntry>& m_HeightFields;
    std::vector<CandidateEntry>& m_Others;
};

// Lets a sweep touch only the listed shapes.
class OnlyTheseShapes : public physkit::QueryFilterCallback
{
public:
    explicit OnlyTheseShapes(const std::vector<const physkit::Shape*>& shapes) : m_Shapes(shapes) {}
    physkit::HitType preFilter(const physkit::FilterData&, const physkit::Shape* shape, const physkit::RigidActor*,
                               uint32_t&) override
    {
        // A linear search, run for each shape the kit offers. It stays cheap because the segment
        // query passes only the shapes near one block.
        return std::find(m_Shapes.begin(), m_Shapes.end(), shape) != m_Shapes.end() ? physkit::HitType::kBlock
                                                                                    : physkit::HitType::kNone;
    }
    physkit::HitType postFilter(const physkit::FilterData&, const physkit::QueryHit&) override
    {
        return physkit::HitType::kBlock;
    }

private:
    const std::vector<const physkit::Shape*>& m_Shapes;
};

// Without kPostFilter the accepted shapes count as blocks directly, and
// OnlyTheseShapes::postFilter is not needed for the result.
constexpr uint32_t kSweepFlags = physkit::QueryFlag::kStatic | physkit::QueryFlag::kDynamic | physkit::QueryFlag::kPreFilter;

// The nearest hit of a sphere swept from `start` along `direction` (unit) over `length` against `shapes`; an
// overlap test when there is no length.
bool SweepSphere(const physkit::Scene& scene, const Vector3f& start, const Vector3f& direction, float length, float radius,
                 const std::vector<const physkit::Shape*>& shapes, physkit::SweepHit& outHit)
{
    // Nothing could pass the filter, so the query is saved. `outHit` is left untouched whenever
    // the result is false.
    if (shapes.empty())
        return false;
    OnlyTheseShapes filter(shapes);
    const physkit::SphereGeometry sphere(radius);
    const physkit::Transform pose(ToKit(start));
    // Written as a negation so that a NaN length also takes the overlap path instead of reaching
    // the sweep.
    if (!(length > 0.0f))
    {
        physkit::HitBuffer<physkit::OverlapHit, 0> buffer;
        scene.overlap(sphere, pose, buffer, physkit::QueryFilterData(kSweepFlags | physkit::QueryFlag::kAnyHit), &filter);
        if (!buffer.hasBlock)
            return false;
        outHit.shape = buffer.block.shape;
        outHit.actor = buffer.block.actor;
        outHit.distance = 0.0f;
        outHit.position = ToKit(start);
        // An overlap yields no surface normal or contact point, so the hit is placed at the
        // sphere's centre and faces back along the direction of travel.
        outHit.normal = ToKit(-direction);
        return true;
    }
    physkit::HitBuffer<physkit::SweepHit, 0> buffer;
    scene.sweep(sphere, pose, ToKit(direction), length, buffer, physkit::HitFlag::kDefault, physkit::QueryFilterData(kSweepFlags),
                &filter);
    if (!buffer.hasBlock)
        return false;
    outHit = buffer.block;
    return true;
}

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

void PhysXRaycast::BatchIntersectSegments(float step, const ParticleQueryBlock* blocks, uint32_t blockCount,
                                          uint32_t particleCount, const ParticleQueryParameters& parameters,
                                          dynamic_array<ParticleCollision>& outCollisions,
                                          dynamic_array<ParticleCollisionForce>& outForces)
{
    // An empty layer mask could match no shape, so the sync and the query are skipped.
    if (parameters.layerMask == 0 || blockCount == 0)
        return;
    PhysicsQuery::SyncBeforeQuery();
    const physkit::Scene* scene = GetPhysicsKit().scene;
    if (scene == nullptr)
        return;

    // Candidates near any of the segments.
    Box all = EmptyBox();
    float largestRadius = 0.0f;
    for (uint32_t b = 0; b < blockCount; ++b)
        for (int lane = 0; lane < 4; ++lane)
        {
            Include(all, LaneStart(blocks[b], lane));
            Include(all, LaneEnd(blocks[b], lane));
            largestRadius = std::max(largestRadius, blocks[b].radius[lane]);
        }
    // Grown by the largest radius, so that a shape touched only by the outside of a particle's
    // sphere is still found.
    all.Grow(largestRadius + kParticleQueryMargin);
    std::vector<CandidateEntry> heightFields, others;
    CollectBroadphaseTerrain collect(parameters.layerMask, heightFields, others);
    // With dynamic collision off, the kit does not offer dynamic actors at all, so they never
    // become candidates.
    const uint32_t queryFlags = physkit::QueryFlag::kStatic | physkit::QueryFlag::kPreFilter |
                                (parameters.collideWithDynamic ? physkit::QueryFlag::kDynamic : 0u);
    physkit::HitBuffer<physkit::OverlapHit, 0> ignored;
    const Vector3f centre = (all.minimum + all.maximum) * 0.5f;
    const Vector3f halfExtents = (all.maximum - all.minimum) * 0.5f;
    scene->overlap(physkit::BoxGeometry(ToKit(halfExtents)), physkit::Transform(ToKit(centre)), ignored,
                   physkit::QueryFilterData(queryFlags), &collect);
    // From here on height fields are treated like the other shapes; they merely come last in the
    // list.
    others.insert(others.end(), heightFields.begin(), heightFields.end());
    if (others.empty())
        return;

    const bool worldPlays = IsPhysicsWorldPlaying();
    std::vector<const physkit::Shape*> near;
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        const ParticleQueryBlock& block = blocks[b];
        // Second, tighter culling: the batch box may span the whole particle system, while a block
        // covers four segments and usually meets few candidates.
        const Box blockBounds = BlockBounds(block);
        near.clear();
        for (const CandidateEntry& candidate : others)
            if (candidate.bounds.Meets(blockBounds))
                near.push_back(candidate.shape);
        if (near.empty())
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float index = block.index[lane];
            // The index is stored as a float. Negative values, NaN and values from particleCount
            // upwards mark lanes to skip; the negated comparison is what catches NaN.
            if (!(index >= 0.0f) || index >= static_cast<float>(particleCount))
                continue;
            const Vector3f start = LaneStart(block, lane);
            const Vector3f segment = LaneEnd(block, lane) - start;
            const float length = Magnitude(segment);
            // A particle at rest has no direction, so straight down stands in for it and avoids
            // dividing by zero.
            const Vector3f direction = length > 0.0f ? segment / length : Vector3f(0.0f, -1.0f, 0.0f);
            const float radius = block.radius[lane];
            const float reduction = kParticleRadiusReduction * radius;
            // The sphere shrinks and the sweep grows by the same amount, so the front end reaches
            // as far as before. Radius 1 over length 2 sweeps radius 0.849 over 2.151, and both
            // ways the tip ends 3 from the start.
            const float sweepRadius = std::max(radius - reduction, kMinimumParticleSweepRadius);
            physkit::SweepHit hit;
            if (!SweepSphere(*scene, start, direction, length + reduction, sweepRadius, near, hit))
                continue;
            const Collider* collider = static_cast<const Collider*>(hit.shape->userData);
            Rigidbody* body = collider != nullptr ? collider->GetAttachedRigidbody() : nullptr;
            ParticleCollision collision;
            collision.particleIndex = static_cast<uint32_t>(index);
            collision.segmentStart = start;
            // Despite the name this is the full segment, not a unit vector: its magnitude is the
            // distance covered.
            collision.segmentDirection = segment;
            collision.normal = FromKit(hit.normal);
            collision.position = FromKit(hit.position);
            collision.colliderInstanceID = InstanceIDOf(collider);
            collision.rigidbodyOrColliderInstanceID = body != nullptr ? InstanceIDOf(body) : InstanceIDOf(collider);
            outCollisions.push_back(collision);

            // The collision is already recorded at this point; only the force is left out, for
            // colliders without a body, for kinematic bodies, and when the world is not playing or
            // the force is not positive.
            if (!worldPlays || body == nullptr || body->GetIsKinematic() || !(parameters.colliderForce > 0.0f))
                continue;
            float force = parameters.colliderForce;
            // A head-on hit gives factor 1, a direction 60 degrees off the inverted normal 0.5,
            // and a direction along the surface or away from it 0.
            if (parameters.multiplyByCollisionAngle)
                force *= std::max(0.0f, -Dot(direction, collision.normal));
            // Length over step is the particle's speed: 0.5 units in a step of 0.02 gives 25. The
            // check on step prevents a division by zero.
            if (parameters.multiplyByParticleSpeed && step > 0.0f)
                force *= length / step;
            // Scales by the volume of the unreduced sphere; radius 0.5 gives about 0.524.
            if (parameters.multiplyByParticleSize)
                force *= kFourThirdsPi * radius * radius * radius;
            // The record keeps a raw body pointer, so the forces should be applied while these
            // bodies still exist.
            outForces.push_back(ParticleCollisionForce{direction * force, collision.position, body});
        }
    }
}

void PhysXRaycast::ApplyCollisionForces(const ParticleCollisionForce* forces, uint32_t count)
{
    if (count == 0)
        return;
    // Pending physics jobs have to finish before bodies are written to.
    SyncPhysicsPendingJobs();
    PhysicsQuery::SyncBeforeQuery();
    for (uint32_t i = 0; i < count; ++i)
    {
        const ParticleCollisionForce& record = forces[i];
        // A body may have left the scene or lost its actor since the force was recorded, so both
        // are checked again here.
        if (record.body == nullptr || !record.body->IsInScene() || record.body->GetActor() == nullptr ||
            record.force == Vector3f(0.0f, 0.0f, 0.0f))
            continue;
        physkit::RigidBodyExt::addForceAtPos(*record.body->GetActor(), ToKit(record.force), ToKit(record.position));
    }
}

void PhysXRaycast::BatchIntersectSpheres(ParticleQueryBlock* blocks, uint32_t blockCount, Collider* const* colliders,
                                         uint32_t colliderCount)
{
    const physkit::Scene* scene = GetPhysicsKit().scene;
    if (scene == nullptr || blockCount == 0)
        return;
    Box all = EmptyBox();
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        const Box box = BlockBounds(blocks[b]);
        // Including both corners of the block's box, radius already added, makes `all` the union
        // of the block boxes.
        Include(all, box.minimum);
        Include(all, box.maximum);
        // Cleared before the early return for an empty collider list below, so results of an
        // earlier call do not survive as hits.
        for (int lane = 0; lane < 4; ++lane)
            blocks[b].hit[lane] = 0.0f;
    }
    std::vector<const physkit::Shape*> kept;
    for (uint32_t i = 0; i < colliderCount; ++i)
    {
        const Collider* collider = colliders[i];
        // Here the caller's list replaces the scene search, so there is no layer or trigger test;
        // entries that are null, inactive or without a shape are passed over.
        if (collider == nullptr || collider->GetGameObjectPtr() == nullptr ||
            !collider->GetGameObjectPtr()->IsActiveInHierarchy() || collider->GetShape() == nullptr)
            continue;
        if (ShapeBounds(*collider->GetShape(), kParticleQueryMargin).Meets(all))
            kept.push_back(collider->GetShape());
    }
    if (kept.empty())
        return;
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        ParticleQueryBlock& block = blocks[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f start = LaneStart(block, lane);
            const Vector3f half = (LaneEnd(block, lane) - start) * 0.5f;
            const float length = Magnitude(half);
            const Vector3f direction = length > 0.0f ? half / length : Vector3f(0.0f, -1.0f, 0.0f);
            const float radius = std::max(block.radius[lane], kMinimumParticleSweepRadius);
            physkit::SweepHit hit;
            // Only whether something was hit is kept, as 1 or 0; the details in `hit` are
            // discarded.
            block.hit[lane] = SweepSphere(*scene, start, direction, length, radius, kept, hit) ? 1.0f : 0.0f;
        }
    }
}

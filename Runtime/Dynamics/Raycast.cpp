// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/Raycast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Modules/ModuleInterfaces.h"

namespace
{
// Upper bound on the hits held between two calls of processTouches. The buffer is a member of
// RaycastCallback, so a larger value costs stack space in RaycastAll.
constexpr uint32_t kTouchBufferSize = 128;
constexpr float kLargestFiniteDistance = std::numeric_limits<float>::max();

// Replaces positive infinity only; finite distances, negative ones and NaN reach the kit as they
// came in.
float KitDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? kLargestFiniteDistance : maxDistance;
}

// The two explicit settings win over the project-wide one. Any other value falls through to the
// manager, and without a manager triggers are not hit.
bool HitTriggersFor(int32_t triggerInteraction)
{
    if (triggerInteraction == kQueryTriggerInteractionCollide)
        return true;
    if (triggerInteraction == kQueryTriggerInteractionIgnore)
        return false;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetQueriesHitTriggers();
}

bool HitBackfaces()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetQueriesHitBackfaces();
}

// The scene to query, after pending transform changes reached the kit; null without a loaded kit.
physkit::Scene* PrepareQueryScene()
{
    // The sync has to come before the cast, or the kit would test shapes at the poses they had
    // before the latest transform edits. It runs even when the scene turns out to be null.
    PhysicsQuery::SyncBeforeQuery();
    return GetPhysicsKit().scene;
}

// The shape filter every query applies. Fields in the order of the record: the hit type reported for accepted
// shapes, an actor never hit, the layer mask and whether trigger shapes count.
class CastFilter : public physkit::QueryFilterCallback
{
public:
    // The hit type decides what a query gathers: kBlock makes an accepted shape stop the ray, so
    // one nearest hit remains, while kTouch lets the ray pass through and collects the shape.
    CastFilter(physkit::HitType hitType, int32_t layerMask, bool hitTriggers)
        : m_HitType(hitType), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }

    // Runs before the exact geometry test, so a shape turned away here costs no intersection work.
    // The tests are independent of each other and the first that fails answers kNone.
    physkit::HitType preFilter(const physkit::FilterData& filterData, const physkit::Shape* shape,
                               const physkit::RigidActor* actor, uint32_t& hitFlags) override
    {
        (void)filterData;
        (void)hitFlags;
        if (actor == m_IgnoredActor)
            return physkit::HitType::kNone;
        if ((shape->getFlags() & physkit::ShapeFlag::kTriggerShape) != 0 && !m_HitTriggers)
            return physkit::HitType::kNone;
        // Only for dynamic actors is userData read as a Rigidbody, which Rigidbody::Create stores
        // there. The cast must stay behind this type check.
        if (actor->is(physkit::ActorType::kRigidDynamic))
        {
            const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData);
            if (body != nullptr && !body->GetDetectCollisions())
                return physkit::HitType::kNone;
        }
        // The ignore-pair test between the query's collider and the shape's needs filter data naming a collider;
        // the engine's queries carry none, so it never applies here.
        const uint32_t layer = shape->getQueryFilterData().word0 & 0xFFu;
        // The low byte of word0 is the layer, and its bit must be set in the mask. Layer 5 tests 1
        // << 5 = 32, so mask 0x20 accepts it and mask 0x1F does not. The & 31 keeps the shift
        // inside 32 bits.
        if ((static_cast<uint32_t>(m_LayerMask) & (1u << (layer & 31u))) == 0)
            return physkit::HitType::kNone;
        return m_HitType;
    }

    /// A ray that starts inside a shape hits it at distance 0: such hits are dropped.
    physkit::HitType postFilter(const physkit::FilterData& filterData, const physkit::QueryHit& hit) override
    {
        (void)filterData;
        // The downcast holds because this version serves raycasts only; the overlap query uses a
        // subclass that overrides it.
        if (static_cast<const physkit::RaycastHit&>(hit).distance <= 0.0f)
            return physkit::HitType::kNone;
        return m_HitType;
    }

protected:
    physkit::HitType m_HitType;
    // Null matches no actor, so the first test in preFilter has no effect unless a derived class
    // sets this.
    const physkit::RigidActor* m_IgnoredActor = nullptr;
    int32_t m_LayerMask;
    bool m_HitTriggers;
};

// Hands every overlapping shape to the caller's collector and keeps nothing in the kit's buffers.
class PostFilteredUserCollector : public CastFilter
{
public:
    // The hit type given to the base only has to differ from kNone, so that accepted shapes go on
    // to postFilter, where the collecting happens.
    PostFilteredUserCollector(int32_t layerMask, bool hitTriggers, OverlapCollector& collector)
        : CastFilter(physkit::HitType::kTouch, layerMask, hitTriggers), m_Collector(collector)
    {
    }
    physkit::HitType postFilter(const physkit::FilterData& filterData, const physkit::QueryHit& hit) override
    {
        (void)filterData;
        // The collector runs inside the kit's query, once the exact overlap is known. It gets null
        // for the collider when the shape carries no user data.
        m_Collector.Collect(hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr,
                            static_cast<const physkit::OverlapHit&>(hit));
        // Refusing the shape after it was collected leaves the query without a blocking hit, so it
        // carries on to the remaining shapes and needs no room for touches.
        return physkit::HitType::kNone;
    }

private:
    OverlapCollector& m_Collector;
};

RaycastHit ConvertHit(const physkit::RaycastHit& hit)
{
    RaycastHit out;
    out.point = FromKit(hit.position);
    out.normal = FromKit(hit.normal);
    out.distance = hit.distance;
    // All bits set means that the hit has no triangle number. It stays that way for shapes other
    // than triangle meshes.
    out.faceID = 0xFFFFFFFFu;
    physkit::TriangleMeshGeometry mesh;
    if (hit.shape != nullptr && hit.shape->getTriangleMeshGeometry(mesh) && mesh.triangleMesh != nullptr)
    {
        // The kit numbers triangles in its own order, and the remap table leads back to the mesh's
        // numbering: with faceIndex 2 and a table starting 4, 0, 1 the result is 1. Without a
        // table, or with an index past the triangle count, the kit's number is passed on
        // unchanged.
        const uint32_t* remap = mesh.triangleMesh->getTrianglesRemap();
        out.faceID =
            remap != nullptr && hit.faceIndex < mesh.triangleMesh->getNbTriangles() ? remap[hit.faceIndex] : hit.faceIndex;
    }
    out.uv = Vector2f(hit.u, hit.v);
    const Collider* collider = hit.shape != nullptr ? static_cast<const Collider*>(hit.shape->userData) : nullptr;
    // The result holds an instance ID instead of a pointer, with 0 for no collider.
    // GetHitGameObject looks the object up again later and can answer null if the lookup fails.
    out.collider = collider != nullptr ? collider->GetInstanceID() : 0;
    return out;
}

// Converts the kit's touches batch by batch into the growing result array.
class RaycastCallback : public physkit::HitCallback<physkit::RaycastHit>
{
public:
    explicit RaycastCallback(dynamic_array<RaycastHit>& results)
        : physkit::HitCallback<physkit::RaycastHit>(m_TouchBuffer, kTouchBufferSize), m_Results(results)
    {
        // Room for one full batch on top of what the caller's array already holds, since results
        // are appended and existing entries stay.
        m_Results.reserve(m_Results.size() + kTouchBufferSize);
    }
    bool processTouches(const physkit::RaycastHit* buffer, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Results.push_back(ConvertHit(buffer[i]));
        // True lets the query go on with the next batch; the same buffer is then filled again,
        // which is why the hits are converted and copied out here.
        return true;
    }
    void finalizeQuery() override {}

private:
    physkit::RaycastHit m_TouchBuffer[kTouchBufferSize];
    dynamic_array<RaycastHit>& m_Results;
};

// Requests the values that ConvertHit copies: position, normal, distance and the barycentric pair.
// Dropping one of these flags would leave the matching result field without a meaningful value.
uint32_t QueryHitFlags()
{
    uint32_t flags =
        physkit::HitFlag::kPosition | physkit::HitFlag::kNormal | physkit::HitFlag::kDistance | physkit::HitFlag::kUV;
    if (HitBackfaces())
        flags |= physkit::HitFlag::kMeshBothSides;
    return flags;
}

// Both filter stages must be on: preFilter does the layer, trigger and body tests, and postFilter
// drops hits at distance 0 or, for OverlapBox, feeds the collector.
constexpr uint32_t kRayQueryFlags =
    physkit::QueryFlag::kStatic | physkit::QueryFlag::kDynamic | physkit::QueryFlag::kPreFilter | physkit::QueryFlag::kPostFilter;

// Owns the registered query object; non-null exactly between CreateRaycastInterface and
// ReleaseRaycastInterface.
PhysXRaycast* s_RaycastInterface = nullptr;
} // namespace

namespace PhysicsQuery
{
void SyncBeforeQuery()
{
    AutoSyncPhysicsTransforms();
}

bool RaycastTest(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    const physkit::Scene* scene = PrepareQueryScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physkit::HitType::kBlock, layerMask, HitTriggersFor(triggerInteraction));
    physkit::HitBuffer<physkit::RaycastHit, 0> buffer;
    // kAnyHit lets the kit stop at the first accepted shape, which need not be the nearest. That
    // is enough for a yes or no and cheaper than Raycast.
    return scene->raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), buffer, 0,
                          physkit::QueryFilterData(kRayQueryFlags | physkit::QueryFlag::kAnyHit), &filter) &&
           buffer.hasBlock;
}

bool Raycast(const Ray& ray, float maxDistance, RaycastHit& outHit, int32_t layerMask, int32_t triggerInteraction)
{
    const physkit::Scene* scene = PrepareQueryScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physkit::HitType::kBlock, layerMask, HitTriggersFor(triggerInteraction));
    // No touch slots are needed: each accepted shape is a block, and the kit keeps the nearest one
    // in buffer.block.
    physkit::HitBuffer<physkit::RaycastHit, 0> buffer;
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), buffer, QueryHitFlags(),
                   physkit::QueryFilterData(kRayQueryFlags), &filter);
    if (!buffer.hasBlock)
        return false;
    outHit = ConvertHit(buffer.block);
    return true;
}

void RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction,
                dynamic_array<RaycastHit>& outHits)
{
    const physkit::Scene* scene = PrepareQueryScene();
    if (scene == nullptr)
        return;
    // With kTouch no shape stops the ray, so shapes behind the first one are reported as well.
    CastFilter filter(physkit::HitType::kTouch, layerMask, HitTriggersFor(triggerInteraction));
    RaycastCallback callback(outHits);
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance), callback, QueryHitFlags(),
                   physkit::QueryFilterData(kRayQueryFlags), &filter);
    // The last, partial batch stays in the touch buffer.
    callback.processTouches(callback.touches, callback.nbTouches);
}

dynamic_array<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerInteraction)
{
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    RaycastAll(ray, maxDistance, layerMask, triggerInteraction, hits);
    return hits;
}

void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
                int32_t triggerInteraction, OverlapCollector& collector)
{
    const physkit::Scene* scene = PrepareQueryScene();
    if (scene == nullptr)
        return;
    PostFilteredUserCollector filter(layerMask, HitTriggersFor(triggerInteraction), collector);
    // Stays empty by design, because the filter hands the shapes to the collector and then refuses
    // them. The query's return value therefore says nothing and is ignored.
    physkit::HitBuffer<physkit::OverlapHit, 0> buffer;
    scene->overlap(physkit::BoxGeometry(ToKit(halfExtents)), physkit::Transform(ToKit(centre), ToKit(rotation)), buffer,
                   physkit::QueryFilterData(kRayQueryFlags), &filter);
}
} // namespace PhysicsQuery

bool PhysXRaycast::Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& outHit, float maxDistance)
{
    // The interface and PhysicsQuery order their parameters differently. Layer mask and trigger
    // interaction are both int32_t, so swapping them would compile without a warning.
    return PhysicsQuery::Raycast(ray, maxDistance, outHit, layerMask, triggerInteraction);
}

void PhysXRaycast::RaycastAll(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, dynamic_array<RaycastHit>& outHits,
                              float maxDistance)
{
    PhysicsQuery::RaycastAll(ray, maxDistance, layerMask, triggerInteraction, outHits);
}

GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit)
{
    Object* object = InstanceIDToObject(hit.collider);
    // Covers an ID of 0, an object that no longer exists and an ID that belongs to something other
    // than a collider, before the downcast below.
    if (object == nullptr || !object->Is(TypeOf<Collider>()))
        return nullptr;
    Collider* collider = static_cast<Collider*>(object);
    // The body's game object takes precedence: a hit on a wheel collider below a car with a
    // Rigidbody answers the car, not the wheel.
    if (Rigidbody* body = collider->GetAttachedRigidbody())
        return body->GetGameObjectPtr();
    return collider->GetGameObjectPtr();
}

void CreateRaycastInterface()
{
    if (s_RaycastInterface != nullptr)
        return;
    s_RaycastInterface = KORVA_NEW(PhysXRaycast, kMemPhysics)();
    SetRaycastInterface(s_RaycastInterface);
}

void ReleaseRaycastInterface()
{
    if (s_RaycastInterface == nullptr)
        return;
    // Unregister before deleting, so that the engine does not hold a pointer to freed memory in
    // between.
    SetRaycastInterface(nullptr);
    KORVA_DELETE(s_RaycastInterface, kMemPhysics);
    s_RaycastInterface = nullptr;
}

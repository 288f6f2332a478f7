// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scene queries and exact world bounds. Candidates come from the broad phase; each candidate shape is then
// filtered and tested on its own, so every shape is hit or visited at most once per query. Rays against
// spheres, boxes and capsules are solved exactly; other shapes go through Bullet's single-object tests.
#include <limits>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
// Each query calls this before asking the broad phase, so moved objects are found at their present
// place. The flag makes repeated queries pay for the update just once.
void SceneData::refreshAabbs() const
{
    if (!aabbsStale)
        return;
    world->updateAabbs();
    aabbsStale = false;
}

// ---- World bounds --------------------------------------------------------------------------------------

namespace
{
// Scales each point, poses it and grows the box around it, so the result fits the points
// themselves and not a rotated box. The start is inside out, so the first point sets both corners;
// with no points it stays inside out.
Bounds3 boundsOfPoints(const Vec3* points, size_t count, const Vec3& scale, const Transform& pose)
{
    Bounds3 b;
    b.minimum = Vec3(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    b.maximum = -b.minimum;
    for (size_t i = 0; i < count; ++i)
    {
        const Vec3 p = pose.transform(Vec3(points[i].x * scale.x, points[i].y * scale.y, points[i].z * scale.z));
        b.minimum = Vec3(std::min(b.minimum.x, p.x), std::min(b.minimum.y, p.y), std::min(b.minimum.z, p.z));
        b.maximum = Vec3(std::max(b.maximum.x, p.x), std::max(b.maximum.y, p.y), std::max(b.maximum.z, p.z));
    }
    return b;
}

// Half extents of the axis-aligned box around a rotated box: each rotated axis adds its absolute
// share. A quarter turn about z takes (1, 2, 3) to (2, 1, 3).
Vec3 absRotate(const Quat& q, const Vec3& e)
{
    const Vec3 cx = q.rotate(Vec3(1, 0, 0)), cy = q.rotate(Vec3(0, 1, 0)), cz = q.rotate(Vec3(0, 0, 1));
    return Vec3(std::fabs(cx.x) * e.x + std::fabs(cy.x) * e.y + std::fabs(cz.x) * e.z,
                std::fabs(cx.y) * e.x + std::fabs(cy.y) * e.y + std::fabs(cz.y) * e.z,
                std::fabs(cx.z) * e.x + std::fabs(cy.z) * e.y + std::fabs(cz.z) * e.z);
}
} // namespace

// Each case finds a centre and half extents, which are then scaled about that centre. An inflation
// of 1 gives the plain bounds and 1.02 makes them two percent larger. A missing mesh or an
// unhandled type gives a single point at the pose.
Bounds3 getWorldBounds(const Geometry& geometry, const Transform& pose, float inflation)
{
    Vec3 centre = pose.p, extents;
    switch (geometry.getType())
    {
    case GeometryType::kBox:
        extents = absRotate(pose.q, static_cast<const BoxGeometry&>(geometry).halfExtents);
        break;
    case GeometryType::kSphere:
    {
        const float r = static_cast<const SphereGeometry&>(geometry).radius;
        extents = Vec3(r, r, r);
        break;
    }
    case GeometryType::kCapsule:
    {
        const CapsuleGeometry& c = static_cast<const CapsuleGeometry&>(geometry);
        // The capsule lies along its local x axis. Its bounds are those of the rotated middle
        // segment, widened by the radius on all sides: half height 2 and radius 0.5 give (2.5,
        // 0.5, 0.5) when unrotated.
        const Vec3 axis = absRotate(pose.q, Vec3(c.halfHeight, 0, 0));
        extents = axis + Vec3(c.radius, c.radius, c.radius);
        break;
    }
    case GeometryType::kConvexMesh:
    case GeometryType::kTriangleMesh:
    {
        const bool convex = geometry.getType() == GeometryType::kConvexMesh;
        const ConvexMeshGeometry* cg = convex ? &static_cast<const ConvexMeshGeometry&>(geometry) : nullptr;
        const TriangleMeshGeometry* tg = convex ? nullptr : &static_cast<const TriangleMeshGeometry&>(geometry);
        if ((convex && !cg->convexMesh) || (!convex && !tg->triangleMesh))
            return Bounds3{pose.p, pose.p};
        const std::vector<Vec3>& v =
            convex ? KitAccess::data(cg->convexMesh)->vertices : KitAccess::data(tg->triangleMesh)->vertices;
        const Bounds3 b = boundsOfPoints(v.data(), v.size(), convex ? cg->scale.scale : tg->scale.scale, pose);
        // The vertices need not be centred on the mesh origin, so the centre comes from the bounds
        // and not from pose.p.
        centre = b.getCenter();
        extents = b.getExtents();
        break;
    }
    case GeometryType::kHeightField:
    {
        const HeightFieldGeometry& h = static_cast<const HeightFieldGeometry&>(geometry);
        if (!h.heightField)
            return Bounds3{pose.p, pose.p};
        const HeightField::Data* d = KitAccess::data(h.heightField);
        // Samples sit on grid corners, so there is one gap fewer than rows: 5 rows at scale 2 span
        // 8. The field starts at its local origin and extends to one side, so its centre is not at
        // the pose.
        const float x = float(d->rows - 1) * h.rowScale, z = float(d->columns - 1) * h.columnScale;
        const float y0 = d->minHeight * h.heightScale, y1 = d->maxHeight * h.heightScale;
        const Vec3 corners[8] = {{0, y0, 0}, {x, y0, 0}, {0, y0, z}, {x, y0, z}, {0, y1, 0}, {x, y1, 0}, {0, y1, z}, {x, y1, z}};
        const Bounds3 b = boundsOfPoints(corners, 8, Vec3(1, 1, 1), pose);
        centre = b.getCenter();
        extents = b.getExtents();
        break;
    }
    default:
        return Bounds3{pose.p, pose.p};
    }
    const Vec3 e = extents * inflation;
    return Bounds3{centre - e, centre + e};
}

// ---- Queries -------------------------------------------------------------------------------------------

namespace
{
// Only gathers objects whose bounds are met and returns true to see them all. Filter callbacks and
// exact tests run afterwards, outside the broad phase's walk. The ray callback type also serves
// the box queries, as it derives from Bullet's box callback.
struct Candidates : btBroadphaseRayCallback
{
    std::vector<btCollisionObject*> objects;
    bool process(const btBroadphaseProxy* proxy) override
    {
        objects.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// Turns a broad phase object into kit shapes. A body's compound is split into its children, so
// each is filtered and tested alone; an own object stands for one shape whatever Bullet type it
// has.
template <class F> void forEachQueryShape(btCollisionObject* object, F&& visit)
{
    const btCollisionShape* shape = object->getCollisionShape();
    if (object->getUserIndex() == 0 && shape->isCompound())
    {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            if (ShapeData* s = static_cast<ShapeData*>(compound->getChildShape(i)->getUserPointer()))
                visit(s);
        return;
    }
    if (ShapeData* s = shapeOfBulletShape(object, shape))
        visit(s);
}

/// Pre-filter stage shared by all queries: kNone rejects the shape.
HitType preFilter(const ShapeData& s, const QueryFilterData& fd, QueryFilterCallback* cb, uint32_t& hitFlags)
{
    if (!s.isQuery())
        return HitType::kNone;
    const bool dynamic = s.actor->isDynamic();
    // The actor decides between the two flags, so kinematic actors count as dynamic here too.
    if (!(fd.flags & (dynamic ? QueryFlag::kDynamic : QueryFlag::kStatic)))
        return HitType::kNone;
    HitType type = HitType::kBlock;
    if ((fd.flags & QueryFlag::kPreFilter) && cb)
    {
        // The callback's answer replaces the word test below. It gets hitFlags by reference, so it
        // can change the flags for this one shape.
        type = cb->preFilter(fd.data, s.shape(), s.actor->rigid(), hitFlags);
    }
    else if (!fd.data.isZero())
    {
        const FilterData& q = s.queryFilter;
        // One common bit in any pair of matching words is enough: word0 values 5 and 4 share bit 4
        // and pass. Query data that is all zero skips this test and accepts every shape.
        if (((fd.data.word0 & q.word0) | (fd.data.word1 & q.word1) | (fd.data.word2 & q.word2) | (fd.data.word3 & q.word3)) == 0)
            return HitType::kNone;
    }
    if (type != HitType::kNone && (fd.flags & QueryFlag::kNoBlock))
        type = HitType::kTouch;
    return type;
}

HitType postFilter(HitType type, const QueryHit& hit, const QueryFilterData& fd, QueryFilterCallback* cb)
{
    if ((fd.flags & QueryFlag::kPostFilter) && cb)
    {
        type = cb->postFilter(fd.data, hit);
        // Applied again because the callback may have answered with a block, which kNoBlock rules
        // out.
        if (type != HitType::kNone && (fd.flags & QueryFlag::kNoBlock))
            type = HitType::kTouch;
    }
    return type;
}

// Hands the gathered hits to the caller in two passes, the blocking hit first, since the touches
// are cut off by its distance. Touches arrive in the order they were gathered and are not sorted.
template <class Hit> bool deliver(std::vector<std::pair<Hit, HitType>>& hits, HitCallback<Hit>& cb, bool ordered)
{
    cb.hasBlock = false;
    cb.nbTouches = 0;
    int blockIndex = -1;
    for (size_t i = 0; i < hits.size(); ++i)
    {
        if (hits[i].second != HitType::kBlock)
            continue;
        if (blockIndex < 0)
            blockIndex = int(i);
        else if constexpr (!std::is_same_v<Hit, OverlapHit>)
        {
            // The nearest block wins and a tie keeps the earlier one. Overlap hits have no
            // distance, so their first block is taken.
            if (hits[i].first.distance < hits[size_t(blockIndex)].first.distance)
                blockIndex = int(i);
        }
    }
    if (blockIndex >= 0)
    {
        cb.block = hits[size_t(blockIndex)].first;
        cb.hasBlock = true;
    }
    // Kept apart from nbTouches, which returns to zero after each full buffer and so can't tell
    // whether a touch was ever delivered.
    bool delivered = false;
    for (auto& [hit, type] : hits)
    {
        if (type != HitType::kTouch || cb.maxNbTouches == 0)
            continue;
        if constexpr (!std::is_same_v<Hit, OverlapHit>)
        {
            // With a block at 5, touches at 3 and 5 are delivered and one at 7 is dropped.
            if (ordered && cb.hasBlock && hit.distance > cb.block.distance)
                continue;
        }
        cb.touches[cb.nbTouches++] = hit;
        delivered = true;
        // A full buffer is passed on and reused. With room for 2 and 5 touches, processTouches
        // gets two pairs, and the fifth touch stays in the buffer with nbTouches at 1 for the
        // caller. A false answer ends the delivery.
        if (cb.nbTouches == cb.maxNbTouches)
        {
            const bool more = cb.processTouches(cb.touches, cb.nbTouches);
            cb.nbTouches = 0;
            if (!more)
                break;
        }
    }
    cb.finalizeQuery();
    return cb.hasBlock || delivered;
}

/// Exact ray against a sphere, box or capsule in its own frame; t < 0 means a miss, 0 a start inside.
float rayPrimitive(const GeometryHolder& g, const Vec3& o, const Vec3& d, float maxT, Vec3& normal)
{
    // Solves t² + 2bt + cc = 0, which holds only for a unit direction. From (-5, 0, 0) along x
    // towards a unit sphere at the origin, b = -5 and cc = 24, so disc = 1 and t = 4.
    auto sphereHit = [&](const Vec3& c, float r, float& t, Vec3& n)
    {
        const Vec3 m = o - c;
        const float b = m.dot(d), cc = m.dot(m) - r * r;
        if (cc <= 0.0f)
        {
            t = 0.0f;
            n = -d;
            return true;
        }
        const float disc = b * b - cc;
        // A positive b means the ray points away from the centre, and as the origin is outside, it
        // can't hit.
        if (b > 0.0f || disc < 0.0f)
            return false;
        t = -b - std::sqrt(disc);
        n = (o + d * t - c) * (1.0f / r);
        return true;
    };
    float t = -1.0f;
    switch (g.type)
    {
    case GeometryType::kSphere:
    {
        if (!sphereHit(Vec3(), g.sphere.radius, t, normal))
            return -1.0f;
        break;
    }
    case GeometryType::kBox:
    {
        const Vec3& h = g.box.halfExtents;
        const float oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z}, hh[3] = {h.x, h.y, h.z};
        // Slab method: the ray is inside the box between the latest entry and the earliest exit
        // over the three axes. Starting tmax at maxT makes a box beyond the reach a miss straight
        // away.
        float tmin = 0.0f, tmax = maxT;
        int axis = -1;
        float sign = 0.0f;
        bool inside = true;
        for (int i = 0; i < 3; ++i)
        {
            if (std::fabs(oo[i]) > hh[i])
                inside = false;
            // A ray parallel to this pair of faces misses if it starts outside them; otherwise
            // they set no limit. This also avoids a division by nearly zero.
            if (std::fabs(dd[i]) < 1e-12f)
            {
                if (std::fabs(oo[i]) > hh[i])
                    return -1.0f;
                continue;
            }
            float t1 = (-hh[i] - oo[i]) / dd[i], t2 = (hh[i] - oo[i]) / dd[i];
            float s = -1.0f;
            // The ray enters through the negative face unless it runs backwards along this axis.
            // Then the two distances come out swapped and the normal points the positive way.
            if (t1 > t2)
            {
                std::swap(t1, t2);
                s = 1.0f;
            }
            // For half extents of 1 and a ray from (-3, 0, 0) along x, t1 is 2 and t2 is 4, so
            // tmin is 2 with normal (-1, 0, 0).
            if (t1 > tmin)
            {
                tmin = t1;
                axis = i;
                sign = s;
            }
            tmax = std::min(tmax, t2);
            if (tmin > tmax)
                return -1.0f;
        }
        // Needs its own flag, because for a start inside tmin stays 0 and no entry axis is ever
        // chosen.
        if (inside)
        {
            normal = -d;
            return 0.0f;
        }
        // No face was entered ahead of the origin, so there is nothing to take a normal from.
        if (axis < 0)
            return -1.0f;
        normal = Vec3(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
        t = tmin;
        break;
    }
    case GeometryType::kCapsule:
    {
        const float r = g.capsule.radius, hh = g.capsule.halfHeight;
        // The point of the middle segment nearest to the origin. If it is within the radius, the
        // ray starts inside the capsule.
        const float clampedX = std::max(-hh, std::min(hh, o.x));
        const Vec3 nearest(clampedX, 0, 0);
        if ((o - nearest).dot(o - nearest) <= r * r)
        {
            normal = -d;
            return 0.0f;
        }
        float best = -1.0f;
        Vec3 bestNormal;
        // Cylinder part (infinite along x, clipped to the segment).
        const float a = d.y * d.y + d.z * d.z, b = o.y * d.y + o.z * d.z, c = o.y * o.y + o.z * o.z - r * r;
        // A ray almost parallel to the x axis has no usable cylinder equation and can only enter
        // through an end sphere.
        if (a > 1e-12f)
        {
            const float disc = b * b - a * c;
            if (disc >= 0.0f)
            {
                const float tc = (-b - std::sqrt(disc)) / a;
                const float x = o.x + d.x * tc;
                // A crossing beyond the segment is not on the capsule's side, so the end spheres
                // decide. With radius 0.5 and half height 1, a ray from (0, 3, 0) straight down
                // gives a = 1, b = -3, disc = 0.25 and a hit at 2.5.
                if (tc >= 0.0f && x >= -hh && x <= hh)
                {
                    best = tc;
                    bestNormal = Vec3(0, o.y + d.y * tc, o.z + d.z * tc) * (1.0f / r);
                }
            }
        }
        // Whole spheres are tested at both ends and the smallest distance wins. The half of a
        // sphere that lies inside the cylinder can't be reached before the capsule's real surface.
        for (float end : {-hh, hh})
        {
            float ts;
            Vec3 ns;
            if (sphereHit(Vec3(end, 0, 0), r, ts, ns) && (best < 0.0f || ts < best))
            {
                best = ts;
                bestNormal = ns;
            }
        }
        if (best < 0.0f)
            return -1.0f;
        t = best;
        normal = bestNormal;
        break;
    }
    default:
        return -1.0f;
    }
    // The sphere and capsule cases ignore the reach until here.
    return t <= maxT ? t : -1.0f;
}

// Keeps the nearest result of a ray against one object. Bullet may report several, for instance
// one per triangle, and the returned fraction shortens the rest of the ray.
struct SingleRay : btCollisionWorld::RayResultCallback
{
    btTransform shapeWorld;
    btVector3 normal;
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        if (r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        // hasHit() looks at this pointer, so leaving it unset would turn each hit into a miss.
        m_collisionObject = r.m_collisionObject;
        // Depending on the shape, Bullet gives the normal in world or in shape space; the local
        // one only needs the rotation.
        normal = normalInWorldSpace ? r.m_hitNormalLocal : shapeWorld.getBasis() * r.m_hitNormalLocal;
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

struct OverlapTest : btCollisionWorld::ContactResultCallback
{
    bool overlap = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                             int) override
    {
        // Bullet also reports points that are close but still apart, with a positive distance.
        // Only touching or penetrating points count as overlap.
        if (cp.getDistance() <= 0.0f)
            overlap = true;
        return 0;
    }
};

// The counterpart of SingleRay for a moving convex shape. hasHit() needs only the fraction here,
// so no object is stored. The point is kept unchanged and used as a world position by
// Scene::sweep.
struct SingleSweep : btCollisionWorld::ConvexResultCallback
{
    btTransform shapeWorld;
    btVector3 normal, point;
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
    {
        if (r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : shapeWorld.getBasis() * r.m_hitNormalLocal;
        point = r.m_hitPointLocal;
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

// Puts the one shape into a temporary object at its own world place. That way a compound's child
// is tested alone, and the body's other shapes can't cause a false answer. Neither object has to
// be in the world.
bool shapesOverlap(btCollisionWorld* world, btCollisionObject& query, const ShapeData& s)
{
    btCollisionObject target;
    target.setCollisionShape(s.btShape);
    target.setWorldTransform(s.actor->shapeWorld(s));
    OverlapTest test;
    world->contactPairTest(&query, &target, test);
    return test.overlap;
}

// Sweeps take only boxes, spheres and capsules, while overlaps take convex meshes as well. Both
// leave out triangle meshes and height fields, and Scene::sweep relies on this when it casts its
// shape to btConvexShape.
bool validQueryGeometry(const Geometry& g, bool sweep)
{
    const GeometryType t = g.getType();
    const bool allowed = t == GeometryType::kBox || t == GeometryType::kSphere || t == GeometryType::kCapsule ||
                         (!sweep && t == GeometryType::kConvexMesh);
    return allowed && isGeometryValid(g);
}

// Finds the weights u of the second and v of the third corner; the first has 1 - u - v. The
// corners are brought to world space first, since the point is given there.
void barycentric(const TriangleMesh::Data& mesh, const Vec3& scale, const btTransform& world, int triangle, const Vec3& point,
                 float& u, float& v)
{
    u = v = 0.0f;
    // Each triangle takes three indices, so triangle 2 needs entries 6 to 8. An index outside the
    // list leaves u and v at zero.
    if (triangle < 0 || size_t(triangle) * 3 + 2 >= mesh.triangles.size())
        return;
    btVector3 p[3];
    for (int i = 0; i < 3; ++i)
    {
        const Vec3& q = mesh.vertices[mesh.triangles[size_t(triangle) * 3 + size_t(i)]];
        p[i] = world * btVector3(q.x * scale.x, q.y * scale.y, q.z * scale.z);
    }
    const btVector3 e1 = p[1] - p[0], e2 = p[2] - p[0], w = toBt(point) - p[0];
    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), w1 = w.dot(e1), w2 = w.dot(e2);
    const float det = d11 * d22 - d12 * d12;
    // A triangle squashed to a line or a point has no unique weights, so both stay zero.
    if (std::fabs(det) < 1e-20f)
        return;
    // For corners (0, 0, 0), (2, 0, 0) and (0, 4, 0) and the point (1, 1, 0), det is 64, w1 is 2
    // and w2 is 4, which gives u = 0.5 and v = 0.25.
    u = (d22 * w1 - d12 * w2) / det;
    v = (d11 * w2 - d12 * w1) / det;
}
} // namespace

// Gathers objects along the ray, filters and tests their shapes one by one, and lets deliver
// choose the block and pass on the touches.
bool Scene::raycast(const Vec3& origin, const Vec3& unitDir, float distance, RaycastCallback& hitCall, uint32_t hitFlags,
                    const QueryFilterData& filterData, QueryFilterCallback* filterCall) const
{
    SceneData& d = *m_Data;
    // Cleared before the arguments are checked, so a refused call doesn't leave the previous
    // query's result in the callback.
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    // NaN needs its own test because it would pass the comparison with zero. An infinite distance
    // is accepted and cut to kQueryRayReach below.
    if (!origin.isFinite() || !unitDir.isFinite() || std::fabs(unitDir.magnitude() - 1.0f) > 1e-3f || std::isnan(distance) ||
        distance < 0.0f)
    {
        KIT_INVALID("Scene::raycast: the origin and direction must be finite, the direction unit length, the distance >= 0");
        return false;
    }
    d.refreshAabbs();
    const float reach = std::min(distance, kQueryRayReach);
    const btVector3 from = toBt(origin), to = toBt(origin + unitDir * reach);
    Candidates candidates;
    const btVector3 dir = toBt(unitDir);
    for (int i = 0; i < 3; ++i)
    {
        // Bullet's tree walk reads the inverse direction, the signs and the length from the
        // callback, so they must be filled in before rayTest. A zero component gets a very large
        // inverse in place of a division by zero.
        candidates.m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[i];
        candidates.m_signs[i] = candidates.m_rayDirectionInverse[i] < 0.0f;
    }
    candidates.m_lambda_max = reach;
    d.broadphase->rayTest(from, to, candidates);

    std::vector<std::pair<RaycastHit, HitType>> hits;
    bool stop = false;
    for (btCollisionObject* object : candidates.objects)
    {
        if (stop)
            break;
        forEachQueryShape(
            object,
            [&](ShapeData* s)
            {
                // Tested here as well as in the outer loop, because one object can bring several
                // shapes and the visit goes on through all of them.
                if (stop)
                    return;
                // A fresh copy for each shape, so what the pre-filter changes for one shape
                // doesn't carry over to the next.
                uint32_t flags = hitFlags;
                HitType type = preFilter(*s, filterData, filterCall, flags);
                if (type == HitType::kNone)
                    return;
                RaycastHit hit;
                hit.actor = s->actor->rigid();
                hit.shape = s->shape();
                hit.flags = flags & (HitFlag::kPosition | HitFlag::kNormal | HitFlag::kDistance | HitFlag::kUV);
                const btTransform world = s->actor->shapeWorld(*s);
                const GeometryType gt = s->geometry.type;
                if (gt == GeometryType::kSphere || gt == GeometryType::kBox || gt == GeometryType::kCapsule)
                {
                    const Transform pose = fromBt(world);
                    Vec3 normal;
                    const float t =
                        rayPrimitive(s->geometry, pose.transformInv(origin), pose.q.rotateInv(unitDir), reach, normal);
                    if (t < 0.0f)
                        return;
                    hit.distance = t;
                    hit.position = origin + unitDir * t;
                    // At distance zero there may be no surface to take a normal from, so the
                    // reversed ray direction is used.
                    hit.normal = t == 0.0f ? -unitDir : pose.q.rotate(normal);
                }
                else
                {
                    btCollisionObject temp;
                    temp.setCollisionShape(s->btShape);
                    temp.setWorldTransform(world);
                    SingleRay ray;
                    ray.shapeWorld = world;
                    // By default triangles are hit only from their front; kMeshBothSides leaves
                    // out this filter.
                    if (!(flags & HitFlag::kMeshBothSides))
                        ray.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
                    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                                    btTransform(btQuaternion::getIdentity(), to), &temp, s->btShape, world, ray);
                    if (!ray.hasHit())
                        return;
                    // Bullet reports a fraction of the tested length: 0.25 of a reach of 40 is a
                    // distance of 10.
                    hit.distance = ray.m_closestHitFraction * reach;
                    hit.position = origin + unitDir * hit.distance;
                    hit.normal = fromBt(ray.normal.length2() > 0.0f ? ray.normal.normalized() : -dir);
                    if (gt == GeometryType::kTriangleMesh && ray.triangle >= 0)
                    {
                        hit.faceIndex = static_cast<uint32_t>(ray.triangle);
                        barycentric(*KitAccess::data(s->geometry.triangleMesh.triangleMesh), s->geometry.triangleMesh.scale.scale,
                                    world, ray.triangle, hit.position, hit.u, hit.v);
                    }
                }
                type = postFilter(type, hit, filterData, filterCall);
                if (type == HitType::kNone)
                    return;
                // The first accepted hit ends the query and is reported as a block, whatever type
                // the filters gave it. It need not be the nearest one.
                if (filterData.flags & QueryFlag::kAnyHit)
                {
                    hits.clear();
                    hits.emplace_back(hit, HitType::kBlock);
                    stop = true;
                    return;
                }
                hits.emplace_back(hit, type);
            });
    }
    return deliver(hits, hitCall, true);
}

bool Scene::overlap(const Geometry& geometry, const Transform& pose, OverlapCallback& hitCall, const QueryFilterData& filterData,
                    QueryFilterCallback* filterCall) const
{
    SceneData& d = *m_Data;
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!validQueryGeometry(geometry, false) || !pose.isValid())
    {
        KIT_INVALID("Scene::overlap: needs a valid box, sphere, capsule or convex geometry and a valid pose");
        return false;
    }
    d.refreshAabbs();
    GeometryHolder holder(geometry);
    btCollisionShape* queryShape = createBulletShape(holder); // no height field: its frame is the shape's
    btCollisionObject query;
    query.setCollisionShape(queryShape);
    query.setWorldTransform(toBt(pose));
    // The bounds only have to find candidates; shapesOverlap makes the decision.
    const Bounds3 bounds = getWorldBounds(geometry, pose, 1.0f);
    Candidates candidates;
    d.broadphase->aabbTest(toBt(bounds.minimum), toBt(bounds.maximum), candidates);

    std::vector<std::pair<OverlapHit, HitType>> hits;
    bool stop = false;
    for (btCollisionObject* object : candidates.objects)
    {
        forEachQueryShape(object,
                          [&](ShapeData* s)
                          {
                              if (stop)
                                  return;
                              // The pre-filter needs a place to write hit flags, but overlaps have
                              // no use for them.
                              uint32_t flags = 0;
                              HitType type = preFilter(*s, filterData, filterCall, flags);
                              // The filter runs first, so the costlier contact test is spent only
                              // on shapes that can count.
                              if (type == HitType::kNone || !shapesOverlap(d.world, query, *s))
                                  return;
                              OverlapHit hit;
                              hit.actor = s->actor->rigid();
                              hit.shape = s->shape();
                              type = postFilter(type, hit, filterData, filterCall);
                              if (type == HitType::kNone)
                                  return;
                              if (filterData.flags & QueryFlag::kAnyHit)
                              {
                                  hits.clear();
                                  hits.emplace_back(hit, HitType::kBlock);
                                  stop = true;
                                  return;
                              }
                              hits.emplace_back(hit, type);
                          });
    }
    // The query object refers to this shape throughout the loop, so it is destroyed only
    // afterwards. Hits don't refer to it.
    destroyBulletShape(queryShape, holder.type);
    // Overlap hits have no distance, so no touch is dropped for lying behind the block.
    return deliver(hits, hitCall, false);
}

// Works like Scene::raycast, but with a shape moved along the direction. It first checks whether
// the shape already overlaps the target where it starts.
bool Scene::sweep(const Geometry& geometry, const Transform& pose, const Vec3& unitDir, float distance, SweepCallback& hitCall,
                  uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filterCall) const
{
    SceneData& d = *m_Data;
    hitCall.hasBlock = false;
    hitCall.nbTouches = 0;
    if (!validQueryGeometry(geometry, true) || !pose.isValid() || !unitDir.isFinite() ||
        std::fabs(unitDir.magnitude() - 1.0f) > 1e-3f || std::isnan(distance) || distance < 0.0f)
    {
        KIT_INVALID("Scene::sweep: needs a sphere, box or capsule, a valid pose, a unit direction and a distance >= 0");
        return false;
    }
    d.refreshAabbs();
    const float reach = std::min(distance, kQueryRayReach);
    GeometryHolder holder(geometry);
    btCollisionShape* castShape = createBulletShape(holder);
    btCollisionObject query;
    query.setCollisionShape(castShape);
    query.setWorldTransform(toBt(pose));
    const btTransform from = toBt(pose);
    // Start and end share one rotation, so the shape slides without turning.
    const btTransform to(from.getBasis(), from.getOrigin() + toBt(unitDir) * reach);
    const Bounds3 start = getWorldBounds(geometry, pose, 1.0f);
    const Vec3 travel = unitDir * reach;
    // The box spans the start and end bounds: from -1 to 1 with a travel of 10 along x it reaches
    // from -1 to 11. A slanted sweep also picks up objects off its path, which the exact cast then
    // rejects.
    const Vec3 mn(std::min(start.minimum.x, start.minimum.x + travel.x), std::min(start.minimum.y, start.minimum.y + travel.y),
                  std::min(start.minimum.z, start.minimum.z + travel.z));
    const Vec3 mx(std::max(start.maximum.x, start.maximum.x + travel.x), std::max(start.maximum.y, start.maximum.y + travel.y),
                  std::max(start.maximum.z, start.maximum.z + travel.z));
    Candidates candidates;
    d.broadphase->aabbTest(toBt(mn), toBt(mx), candidates);

    std::vector<std::pair<SweepHit, HitType>> hits;
    bool stop = false;
    for (btCollisionObject* object : candidates.objects)
    {
        forEachQueryShape(object,
                          [&](ShapeData* s)
                          {
                              if (stop)
                                  return;
                              uint32_t flags = hitFlags;
                              HitType type = preFilter(*s, filterData, filterCall, flags);
                              if (type == HitType::kNone)
                                  return;
                              SweepHit hit;
                              hit.actor = s->actor->rigid();
                              hit.shape = s->shape();
                              hit.flags = flags & (HitFlag::kPosition | HitFlag::kNormal | HitFlag::kDistance);
                              // A start overlap is settled here with distance 0, so the cast below
                              // only handles shapes that begin apart. There is no single contact
                              // point, so the start position and reversed direction are reported.
                              if (shapesOverlap(d.world, query, *s))
                              {
                                  hit.distance = 0.0f;
                                  hit.position = pose.p;
                                  hit.normal = -unitDir;
                              }
                              else
                              {
                                  const btTransform world = s->actor->shapeWorld(*s);
                                  btCollisionObject temp;
                                  temp.setCollisionShape(s->btShape);
                                  temp.setWorldTransform(world);
                                  SingleSweep sweep;
                                  sweep.shapeWorld = world;
                                  btCollisionWorld::objectQuerySingle(static_cast<btConvexShape*>(castShape), from, to, &temp,
                                                                      s->btShape, world, sweep, 0.0f);
                                  // For a convex cast, hasHit() means a fraction below 1, so a
                                  // shape first met exactly at the end of the path is no hit.
                                  if (!sweep.hasHit())
                                      return;
                                  hit.distance = sweep.m_closestHitFraction * reach;
                                  hit.position = fromBt(sweep.point);
                                  // A zero normal can't be normalised, so the reversed sweep
                                  // direction stands in.
                                  hit.normal = fromBt(sweep.normal.length2() > 0.0f ? sweep.normal.normalized() : -toBt(unitDir));
                                  // Only triangle meshes get a face index; other shapes keep the
                                  // hit's initial value.
                                  if (s->geometry.type == GeometryType::kTriangleMesh && sweep.triangle >= 0)
                                      hit.faceIndex = static_cast<uint32_t>(sweep.triangle);
                              }
                              type = postFilter(type, hit, filterData, filterCall);
                              if (type == HitType::kNone)
                                  return;
                              // Ends the sweep at the first accepted shape, so the distance is
                              // that shape's and not necessarily the shortest.
                              if (filterData.flags & QueryFlag::kAnyHit)
                              {
                                  hits.clear();
                                  hits.emplace_back(hit, HitType::kBlock);
                                  stop = true;
                                  return;
                              }
                              hits.emplace_back(hit, type);
                          });
    }
    // Both the overlap test and the cast use this shape, so it has to last until the final
    // candidate is done.
    destroyBulletShape(castShape, holder.type);
    return deliver(hits, hitCall, true);
}
} // namespace physkit

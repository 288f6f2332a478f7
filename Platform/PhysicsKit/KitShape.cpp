// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shapes: flags, filter data, offsets, local pose, geometry and materials.
#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
// Reads and changes a shape through its ShapeData, and carries each change on to the Bullet
// objects and the scene that depend on it. Setters that can refuse a value check it first and
// return through KIT_INVALID with the shape unchanged. Changes to pose, geometry or placement
// flags then go to the shape's collision object, if it has one, and to the owning actor's body or
// scene. Changes that can alter which pairs collide also raise filterGeneration and queue the
// actor for refiltering.
uint32_t Shape::getFlags() const
{
    return m_Data->flags;
}

// Replaces the whole flag word, so a caller changing one bit must pass the others back from
// getFlags().
void Shape::setFlags(uint32_t flags)
{
    ShapeData& s = *m_Data;
    ActorData& a = *s.actor;
    if ((flags & ShapeFlag::kSimulationShape) && (flags & ShapeFlag::kTriggerShape))
        return (void)KIT_INVALID("Shape::setFlags: a shape cannot be a simulation shape and a trigger");
    if ((flags & ShapeFlag::kSimulationShape) && a.isDynamic() && !a.isKinematic() && isMeshLike(s.geometry.type))
        return (void)KIT_INVALID(
            "Shape::setFlags: triangle meshes and height fields simulate only on static or kinematic actors");
    const uint32_t placementBits = ShapeFlag::kSimulationShape | ShapeFlag::kTriggerShape | ShapeFlag::kSceneQueryShape;
    // Only these three bits decide placement. Turning kSceneQueryShape off takes the branch below,
    // while a change to any other bit is just stored.
    const bool changed = (flags & placementBits) != (s.flags & placementBits);
    s.flags = flags;
    if (changed)
    {
        // Runs before refreshPlacement, while the shape's old placement still stands.
        if (a.scene)
            a.scene->reportRemoved(a, &s, false);
        refreshPlacement(a, s);
        ++s.filterGeneration;
        queueRefilter(a);
    }
}

// The value is not compared with the old one, so setting equal data again also queues a refilter.
void Shape::setSimulationFilterData(const FilterData& data)
{
    m_Data->simulationFilter = data;
    ++m_Data->filterGeneration;
    queueRefilter(*m_Data->actor);
}

FilterData Shape::getSimulationFilterData() const
{
    return m_Data->simulationFilter;
}
// Simulation pairs do not depend on this data, so nothing is refiltered.
void Shape::setQueryFilterData(const FilterData& data)
{
    m_Data->queryFilter = data;
}
FilterData Shape::getQueryFilterData() const
{
    return m_Data->queryFilter;
}

void Shape::setRestOffset(float offset)
{
    // NaN compares false with everything, so only the isfinite test stops it. To raise both
    // offsets, set the contact offset first: with contact 0.02, a rest offset of 0.03 is refused
    // until contact is, say, 0.05.
    if (!std::isfinite(offset) || offset >= m_Data->contactOffset)
        return (void)KIT_INVALID("Shape::setRestOffset: %g must be finite and below the contact offset %g", offset,
                                 m_Data->contactOffset);
    m_Data->restOffset = offset;
}

float Shape::getRestOffset() const
{
    return m_Data->restOffset;
}

void Shape::setContactOffset(float offset)
{
    // To lower both offsets, set the rest offset first: with rest 0.03, a contact offset of 0.02
    // is refused. Zero is accepted only while the rest offset is negative.
    if (!std::isfinite(offset) || offset < 0.0f || offset <= m_Data->restOffset)
        return (void)KIT_INVALID("Shape::setContactOffset: %g must be finite, >= 0 and above the rest offset %g", offset,
                                 m_Data->restOffset);
    m_Data->contactOffset = offset;
}

float Shape::getContactOffset() const
{
    return m_Data->contactOffset;
}

void Shape::setLocalPose(const Transform& pose)
{
    ShapeData& s = *m_Data;
    if (!pose.isValid())
        return (void)KIT_INVALID("Shape::setLocalPose: the pose is not finite or its rotation not unit length");
    s.localPose = pose;
    if (s.object)
    {
        s.object->setWorldTransform(s.actor->shapeWorld(s));
        // The broad phase works from stored bounds, so they are recomputed once the object has its
        // new transform.
        if (s.actor->scene)
            s.actor->scene->world->updateSingleAabb(s.object);
    }
    if (s.actor->isDynamic() && s.isSimulation())
        rebuildBodyShape(*s.actor);
}

Transform Shape::getLocalPose() const
{
    return m_Data->localPose;
}
GeometryType Shape::getGeometryType() const
{
    return m_Data->geometry.type;
}
GeometryHolder Shape::getGeometry() const
{
    return m_Data->geometry;
}

void Shape::setGeometry(const Geometry& geometry)
{
    ShapeData& s = *m_Data;
    // With the type fixed, a simulating box on a dynamic actor cannot become a mesh here and
    // bypass the check in setFlags.
    if (geometry.getType() != s.geometry.type)
        return (void)KIT_INVALID("Shape::setGeometry: the geometry type cannot change (%u to %u)",
                                 static_cast<uint32_t>(s.geometry.type), static_cast<uint32_t>(geometry.getType()));
    if (!isGeometryValid(geometry))
        return (void)KIT_INVALID("Shape::setGeometry: invalid geometry values");
    // The old geometry and Bullet shape are kept until the end, because the object and the body
    // may still use them until they are switched over.
    const GeometryHolder old = s.geometry;
    btCollisionShape* oldShape = s.btShape;
    s.geometry.store(geometry);
    // Taken before the old reference is dropped, so passing the same mesh again cannot release its
    // last reference in between.
    retainGeometry(s.geometry);
    s.btShape = acquireBulletShape(s);
    if (s.object)
    {
        s.object->setCollisionShape(s.btShape);
        s.object->setWorldTransform(s.actor->shapeWorld(s));
        if (s.actor->scene)
            cleanObjectPairs(*s.actor->scene, s.object);
    }
    if (s.actor->isDynamic() && s.isSimulation())
        rebuildBodyShape(*s.actor);
    releaseBulletShape(*s.actor->physics, oldShape, old);
    releaseGeometry(old);
}

// On a type mismatch this returns false and leaves out untouched, as do the getters below.
bool Shape::getBoxGeometry(BoxGeometry& out) const
{
    if (m_Data->geometry.type != GeometryType::kBox)
        return false;
    out = m_Data->geometry.box;
    return true;
}

bool Shape::getSphereGeometry(SphereGeometry& out) const
{
    if (m_Data->geometry.type != GeometryType::kSphere)
        return false;
    out = m_Data->geometry.sphere;
    return true;
}

bool Shape::getCapsuleGeometry(CapsuleGeometry& out) const
{
    if (m_Data->geometry.type != GeometryType::kCapsule)
        return false;
    out = m_Data->geometry.capsule;
    return true;
}

bool Shape::getConvexMeshGeometry(ConvexMeshGeometry& out) const
{
    if (m_Data->geometry.type != GeometryType::kConvexMesh)
        return false;
    out = m_Data->geometry.convexMesh;
    return true;
}

bool Shape::getTriangleMeshGeometry(TriangleMeshGeometry& out) const
{
    if (m_Data->geometry.type != GeometryType::kTriangleMesh)
        return false;
    out = m_Data->geometry.triangleMesh;
    return true;
}

bool Shape::getHeightFieldGeometry(HeightFieldGeometry& out) const
{
    if (m_Data->geometry.type != GeometryType::kHeightField)
        return false;
    out = m_Data->geometry.heightField;
    return true;
}

void Shape::setMaterials(Material* const* materials, uint16_t count)
{
    if (!materials || count == 0)
        return (void)KIT_INVALID("Shape::setMaterials: at least one material is needed");
    // All entries are checked before any reference is taken, so a refused call leaves the counts
    // as they were.
    for (uint16_t i = 0; i < count; ++i)
        if (!materials[i])
            return (void)KIT_INVALID("Shape::setMaterials: material %u is null", i);
    // Retaining comes first so that a material in both lists survives: going from {A, B} to {B,
    // C}, B gains a reference before losing one. Each entry holds its own reference, duplicates
    // included.
    for (uint16_t i = 0; i < count; ++i)
        retainMaterial(materials[i]);
    for (Material* m : m_Data->materials)
        releaseMaterialReference(m);
    m_Data->materials.assign(materials, materials + count);
    noteContactMaterialChange();
}

uint16_t Shape::getNbMaterials() const
{
    return static_cast<uint16_t>(m_Data->materials.size());
}

// Extra materials are dropped silently: with three materials and a bufferSize of 2, the first two
// are written and 2 is returned. Compare with getNbMaterials() to detect this.
uint32_t Shape::getMaterials(Material** buffer, uint32_t bufferSize) const
{
    uint32_t written = 0;
    for (Material* m : m_Data->materials)
        if (written < bufferSize)
            buffer[written++] = m;
    return written;
}

RigidActor* Shape::getActor() const
{
    return m_Data->actor->rigid();
}
} // namespace physkit

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Actors: creating rigid dynamics and statics, releasing them, and the shapes, pose and bounds of a rigid actor.
#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
// RigidDynamic and RigidBody add no data members, so both actor kinds have the layout of
// RigidActor. A member added to only one of them stops the build here.
static_assert(sizeof(RigidStatic) == sizeof(RigidDynamic) && alignof(RigidStatic) == alignof(RigidDynamic),
              "either actor kind lives in ActorData::handle");

// Builds the public actor object inside the handle storage of its pooled record, so a single
// deallocation in Actor::release returns both. The pose must already be validated. When the pool
// yields nothing it returns null before any counter changes and leaves outData as it was.
template <class T> T* newActor(PhysicsData& physics, ActorType type, const Transform& pose, ActorData*& outData)
{
    void* memory = physics.actorRecords.allocate();
    if (!memory)
        return nullptr;
    ActorData* data = new (memory) ActorData();
    T* actor = KitAccess::makeIn<T>(data->handle);
    data->type = type;
    data->physics = &physics;
    // createShape draws from the same counter, so the ids of one kind need not be consecutive.
    data->id = physics.nextId++;
    data->pose = pose;
    KitAccess::setData(actor, data);
    ++physics.actorCount;
    outData = data;
    return actor;
}
} // namespace

RigidDynamic* Physics::createRigidDynamic(const Transform& pose)
{
    if (!pose.isValid())
    {
        KIT_INVALID("Physics::createRigidDynamic: invalid pose");
        return nullptr;
    }
    ActorData* data = nullptr;
    RigidDynamic* actor = newActor<RigidDynamic>(*m_Data, ActorType::kRigidDynamic, pose, data);
    if (!actor)
        return nullptr;
    // A new actor has no shapes, so the body starts on the placeholder held by the physics data.
    // Actor::release deletes a body shape only when ownsBodyShape is set, which must not be the
    // case while this shared one is in use.
    data->bodyShape = &m_Data->emptyShape;
    // Bullet treats a body built with zero mass as static, hence the non-zero mass. With no motion
    // state, Bullet takes the starting pose from m_startWorldTransform.
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, data->bodyShape, btVector3(1, 1, 1));
    info.m_startWorldTransform = toBt(pose);
    info.m_friction = 0.5f;
    data->body = new btRigidBody(info);
    data->body->setUserPointer(data);
    data->body->setUserIndex(0);
    const float speed = m_Data->scale.speed;
    // The threshold is an energy per mass, which has the unit of speed squared: a speed scale of
    // 10 raises it 100 times.
    data->sleepThreshold = kDefaultSleepThresholdPerSpeed2 * speed * speed;
    applyBodyMass(*data);
    return actor;
}

// Only the record is made here: a static gets no btRigidBody, and its pose lives in
// ActorData::pose, which setGlobalPose later overwrites directly.
RigidStatic* Physics::createRigidStatic(const Transform& pose)
{
    if (!pose.isValid())
    {
        KIT_INVALID("Physics::createRigidStatic: invalid pose");
        return nullptr;
    }
    ActorData* data = nullptr;
    return newActor<RigidStatic>(*m_Data, ActorType::kRigidStatic, pose, data);
}

// ---- Actor -------------------------------------------------------------------------------------------

ActorType Actor::getType() const
{
    return m_Data->type;
}
Scene* Actor::getScene() const
{
    return m_Data->scene ? m_Data->scene->scene : nullptr;
}
uint32_t Actor::getActorFlags() const
{
    return m_Data->actorFlags;
}

// Every flag is stored, but only the gravity flag on a dynamic has an effect here.
void Actor::setActorFlag(uint32_t flag, bool value)
{
    ActorData& a = *m_Data;
    a.actorFlags = withFlag(a.actorFlags, flag, value);
    if (flag == ActorFlag::kDisableGravity && a.isDynamic())
    {
        // The flag stops the Bullet world from handing its gravity to the body, but the body keeps
        // its own gravity value, so that value has to be set as well.
        int flags = a.body->getFlags();
        a.body->setFlags(value ? (flags | BT_DISABLE_WORLD_GRAVITY) : (flags & ~BT_DISABLE_WORLD_GRAVITY));
        const btVector3 gravity = (!value && a.scene) ? a.scene->world->getGravity() : btVector3(0, 0, 0);
        a.body->setGravity(gravity);
        // A sleeping body would stay hanging where it is after gravity returns. Switching gravity
        // off wakes nothing.
        if (!value && a.scene && !a.isKinematic())
            a.body->activate(true);
    }
}

Bounds3 Actor::getWorldBounds(float inflation) const
{
    Bounds3 result;
    // The box starts inverted so that the first shape's bounds replace both corners. An actor
    // without shapes returns it in this state, with minimum above maximum.
    result.minimum = Vec3(3.4e38f, 3.4e38f, 3.4e38f);
    result.maximum = Vec3(-3.4e38f, -3.4e38f, -3.4e38f);
    const Transform pose = m_Data->getPose();
    for (ShapeData* s : m_Data->shapes)
    {
        const Bounds3 b = physkit::getWorldBounds(s->geometry.any(), pose * s->localPose, inflation);
        result.minimum = Vec3(std::min(result.minimum.x, b.minimum.x), std::min(result.minimum.y, b.minimum.y),
                              std::min(result.minimum.z, b.minimum.z));
        result.maximum = Vec3(std::max(result.maximum.x, b.maximum.x), std::max(result.maximum.y, b.maximum.y),
                              std::max(result.maximum.z, b.maximum.z));
    }
    return result;
}

namespace
{
// Undoes createShape for both detachShape and Actor::release. The shape's own collision object
// goes first, while the Bullet shape and geometry it was made from still exist.
void destroyShape(ShapeData* s)
{
    ActorData& actor = *s->actor;
    destroyOwnObject(*s);
    actor.shapes.erase(std::find(actor.shapes.begin(), actor.shapes.end(), s));
    // Runs after the erase so that the rebuild sees only the shapes that remain.
    if (actor.isDynamic() && s->isSimulation())
        rebuildBodyShape(actor);
    for (Scene* scene : actor.physics->scenes)
        KitAccess::data(scene)->forgetPairFilters(s->id, actor.physics->shapeCount);
    // The geometry is needed to release the Bullet shape, and a Bullet mesh shape points into the
    // mesh's data, so the geometry reference is dropped only afterwards.
    releaseBulletShape(*actor.physics, s->btShape, s->geometry);
    releaseGeometry(s->geometry);
    for (Material* m : s->materials)
        releaseMaterialReference(m);
    --actor.physics->shapeCount;
    // The public Shape lives inside the record, so it is ended before the record's destructor, and
    // the slot goes back to the pool last.
    KitAccess::end(s->shape());
    s->~ShapeData();
    actor.physics->shapeRecords.deallocate(s);
}
} // namespace

// Tears down from the outside in: scene, joints, shapes, body, then the record. During a step it
// reports an error and the actor stays alive. The actor object lies within the record, so no
// pointer to it may be used afterwards.
void Actor::release()
{
    ActorData* a = m_Data;
    if (a->scene && a->scene->simulating.load())
        return (void)KIT_BADOP("Actor::release: not while its scene steps");
    if (a->scene)
        a->scene->scene->removeActor(*this, true);
    // Joints outlive the actor. Each one is detached and its slot for this actor cleared, so that
    // it keeps no pointer to the freed record.
    for (JointData* j : a->joints)
    {
        j->detach();
        for (ActorData*& slot : j->actors)
            if (slot == a)
                slot = nullptr;
    }
    a->joints.clear();
    // destroyShape erases the entry itself, which ends the loop; taking the last one avoids
    // shifting the others.
    while (!a->shapes.empty())
        destroyShape(a->shapes.back());
    if (a->isDynamic())
    {
        // The body points at its shape, so it is deleted first.
        delete a->body;
        if (a->ownsBodyShape)
            delete a->bodyShape;
        KitAccess::end(static_cast<RigidDynamic*>(this));
    }
    else
    {
        KitAccess::end(static_cast<RigidStatic*>(this));
    }
    // Fetched before the destructor runs, because the pool is still needed once the record's
    // members are gone.
    PhysicsData& physics = *a->physics;
    --physics.actorCount;
    a->~ActorData();
    physics.actorRecords.deallocate(a);
}

// ---- Rigid actor -----------------------------------------------------------------------------------------

Transform RigidActor::getGlobalPose() const
{
    return m_Data->getPose();
}

void RigidActor::setGlobalPose(const Transform& pose, bool autowake)
{
    ActorData& a = *m_Data;
    if (!pose.isValid())
        return (void)KIT_INVALID("RigidActor::setGlobalPose: the pose is not finite or its rotation not unit length");
    if (a.isDynamic())
    {
        // Bullet places a body by its centre of mass, not by the actor frame. With an unrotated
        // actor at x = 10 and a mass centre at local x = 0.5, the body goes to x = 10.5.
        const btTransform com = toBt(pose * a.cmassLocal);
        a.body->setWorldTransform(com);
        // Without this Bullet would still interpolate from the place the body has left.
        a.body->setInterpolationWorldTransform(com);
        if (a.scene)
        {
            // Refreshes the broadphase box at once, so the body can be found at its new place
            // before the next step.
            a.scene->world->updateSingleAabb(a.body);
            if (autowake && !a.isKinematic())
                a.body->activate(true);
        }
    }
    else
    {
        a.pose = pose;
    }
    placeOwnObjects(a);
}

Shape* RigidActor::createShape(const Geometry& geometry, const Material& material, uint32_t flags)
{
    Material* list[1] = {const_cast<Material*>(&material)};
    return createShape(geometry, list, 1, flags);
}

// All argument checks come before the allocation, so a refused call changes nothing.
Shape* RigidActor::createShape(const Geometry& geometry, Material* const* materials, uint16_t count, uint32_t flags)
{
    ActorData& a = *m_Data;
    if (!isGeometryValid(geometry))
    {
        KIT_INVALID("RigidActor::createShape: invalid geometry (type %u)", static_cast<uint32_t>(geometry.getType()));
        return nullptr;
    }
    if (!materials || count == 0)
    {
        KIT_INVALID("RigidActor::createShape: a shape needs a material");
        return nullptr;
    }
    for (uint16_t i = 0; i < count; ++i)
        if (!materials[i])
        {
            KIT_INVALID("RigidActor::createShape: material %u is null", i);
            return nullptr;
        }
    if ((flags & ShapeFlag::kSimulationShape) && (flags & ShapeFlag::kTriggerShape))
    {
        KIT_INVALID("RigidActor::createShape: a shape cannot be a simulation shape and a trigger");
        return nullptr;
    }
    // The limit concerns simulation shapes only: the same mesh passes as a trigger or query shape
    // on a non-kinematic dynamic.
    if ((flags & ShapeFlag::kSimulationShape) && a.isDynamic() && !a.isKinematic() && isMeshLike(geometry.getType()))
    {
        KIT_INVALID("RigidActor::createShape: triangle meshes and height fields simulate only on static or kinematic actors");
        return nullptr;
    }
    void* memory = a.physics->shapeRecords.allocate();
    if (!memory)
        return nullptr;
    ShapeData* s = new (memory) ShapeData();
    Shape* shape = KitAccess::makeIn<Shape>(s->handle);
    s->actor = &a;
    s->id = a.physics->nextId++;
    s->flags = flags;
    s->geometry.store(geometry);
    retainGeometry(s->geometry);
    for (uint16_t i = 0; i < count; ++i)
    {
        // One reference is taken per entry, so a material listed twice is retained twice;
        // destroyShape releases it the same number of times.
        retainMaterial(materials[i]);
        s->materials.push_back(materials[i]);
    }
    // Reads the geometry from the record, so it must follow the store above.
    s->btShape = acquireBulletShape(*s);
    KitAccess::setData(shape, s);
    a.shapes.push_back(s);
    ++a.physics->shapeCount;
    if (needsOwnObject(a, *s))
        createOwnObject(a, *s);
    if (a.isDynamic() && s->isSimulation())
        rebuildBodyShape(a);
    return shape;
}

void RigidActor::detachShape(Shape& shape, bool wakeOnLostTouch)
{
    ActorData& a = *m_Data;
    ShapeData* s = KitAccess::data(&shape);
    if (s->actor != &a)
        return (void)KIT_INVALID("RigidActor::detachShape: the shape belongs to another actor");
    // Waking and reporting need the shape and its pairs intact, so both come before destroyShape.
    if (a.scene)
    {
        if (wakeOnLostTouch)
            a.scene->wakeTouching(a);
        a.scene->reportRemoved(a, s, false);
    }
    destroyShape(s);
}

uint32_t RigidActor::getNbShapes() const
{
    return static_cast<uint32_t>(m_Data->shapes.size());
}

// Copies one page of the list. With 5 shapes, a buffer of 2 and startIndex 4 it writes 1; a start
// past the end writes 0.
uint32_t RigidActor::getShapes(Shape** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t written = 0;
    for (uint32_t i = startIndex; i < m_Data->shapes.size() && written < bufferSize; ++i)
        buffer[written++] = m_Data->shapes[i]->shape();
    return written;
}

uint32_t RigidActor::getNbConstraints() const
{
    return static_cast<uint32_t>(m_Data->joints.size());
}
} // namespace physkit

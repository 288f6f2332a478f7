// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Where a shape's Bullet objects live: the own collision objects of static, trigger and query-only shapes, the
// body shape of a rigid dynamic, shared box shapes, and adding and removing an actor's objects in a scene.
#include <cstring>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
// The offset must be under about 1e-6 in length. The absolute value of w is used because q and -q
// describe the same rotation.
bool nearIdentity(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(q.w()) - 1.0f) < 1e-7f;
}
} // namespace

// Frees the collision algorithms cached for the object's pairs, which were built for its previous
// shape, then refits its bounds to the new one. An object outside a world has no broad phase
// handle and is left alone.
void cleanObjectPairs(SceneData& scene, btCollisionObject* object)
{
    if (object->getBroadphaseHandle())
    {
        scene.broadphase->getOverlappingPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), scene.dispatcher);
        scene.world->updateSingleAabb(object);
    }
}

// The world holds a plain pointer, so the object leaves it before being deleted. The pointer is
// then cleared, so a second call does nothing. The Bullet shape itself stays with the kit shape.
void destroyOwnObject(ShapeData& shape)
{
    if (!shape.object)
        return;
    if (shape.actor->scene)
        shape.actor->scene->world->removeCollisionObject(shape.object);
    delete shape.object;
    shape.object = nullptr;
}

// Overwrites shape.object, so an earlier object must already be gone, as refreshPlacement ensures.
void createOwnObject(ActorData& actor, ShapeData& shape)
{
    ownBulletShape(shape); // the object's shape leads back to its kit shape
    btCollisionObject* object = new btCollisionObject();
    object->setCollisionShape(shape.btShape);
    object->setUserPointer(&actor);
    // User index 1 marks an own object. Lookups treat index 0 as the actor's body, so the two can
    // share the same user pointer.
    object->setUserIndex(1);
    int flags = 0;
    if (actor.isDynamic())
    {
        // On a moving actor the object follows by hand through placeOwnObjects, so it is
        // kinematic. It must stay active because Bullet skips pairs in which both objects are
        // inactive.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        object->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        object->setActivationState(ISLAND_SLEEPING);
    }
    if (!shape.isSimulation())
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object->setCollisionFlags(flags);
    object->setWorldTransform(actor.shapeWorld(shape));
    shape.object = object;
    if (actor.scene)
        actor.scene->world->addCollisionObject(object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// The old object goes first, then a new one is made if still needed. The body is rebuilt last
// because creating the object can replace shape.btShape, which the rebuild reads.
void refreshPlacement(ActorData& actor, ShapeData& shape)
{
    destroyOwnObject(shape);
    if (needsOwnObject(actor, shape))
        createOwnObject(actor, shape);
    if (actor.isDynamic())
        rebuildBodyShape(actor);
}

// Needs an actor with a body. Without a scene the actor's own flag decides, and addActorObjects
// calls this again once the scene's flags are known.
void updateCcd(ActorData& actor)
{
    const bool sceneAllows = !actor.scene || (actor.scene->desc.flags & SceneFlag::kEnableCCD) != 0;
    if ((actor.bodyFlags & RigidBodyFlag::kEnableCCD) && sceneAllows && !actor.shapes.empty())
    {
        btVector3 mn, mx;
        actor.bodyShape->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 half = (mx - mn) * 0.5f;
        // Bounds with half extents 0.5, 1 and 2 give a smallest of 0.5, so both values below
        // become 0.25. The 1e-4 floor keeps a very flat shape from yielding zero, which Bullet
        // reads as continuous collision switched off.
        const float smallest = std::max(1e-4f, std::min(half.x(), std::min(half.y(), half.z())));
        actor.body->setCcdMotionThreshold(smallest * 0.5f);
        actor.body->setCcdSweptSphereRadius(smallest * 0.5f);
    }
    else
    {
        actor.body->setCcdMotionThreshold(0.0f);
        actor.body->setCcdSweptSphereRadius(0.0f);
    }
}

void bumpGenerations(ActorData& actor)
{
    for (ShapeData* s : actor.shapes)
        ++s->filterGeneration;
    queueRefilter(actor);
}

namespace
{
// The key is the raw bits of the half extents, so only bitwise equal sizes share a shape: 0.0 and
// -0.0 give different keys. Acquire and release must see the same geometry to reach the same
// entry.
std::array<uint32_t, 3> sharedBoxKey(const GeometryHolder& g)
{
    std::array<uint32_t, 3> key;
    std::memcpy(key.data(), &g.box.halfExtents.x, sizeof(uint32_t));
    std::memcpy(key.data() + 1, &g.box.halfExtents.y, sizeof(uint32_t));
    std::memcpy(key.data() + 2, &g.box.halfExtents.z, sizeof(uint32_t));
    return key;
}

// A null user pointer is the mark of a shared box, since own shapes get their ShapeData right
// after creation. Meant for a single shape, not for the compound of a body, which has no user
// pointer either.
bool isSharedBulletShape(const btCollisionShape* shape)
{
    return shape->getUserPointer() == nullptr;
}
} // namespace

btCollisionShape* acquireBulletShape(ShapeData& s)
{
    const ActorData& actor = *s.actor;
    // A shared shape can't name one owner, so only boxes that live directly on a body qualify.
    if (s.geometry.type != GeometryType::kBox || needsOwnObject(actor, s))
    {
        btCollisionShape* own = createBulletShape(s.geometry);
        own->setUserPointer(&s);
        return own;
    }
    // The lookup inserts an entry on first use, which the null test then fills. Two such boxes of
    // equal size end up with one Bullet shape and two references.
    PhysicsData::SharedBox& shared = actor.physics->sharedBoxes[sharedBoxKey(s.geometry)];
    if (shared.shape == nullptr)
        shared.shape = createBulletShape(s.geometry);
    ++shared.references;
    return shared.shape;
}

// Own shapes are destroyed at once, while a shared box goes with its last reference. The geometry
// must still hold the size the shape was acquired with, because the key is computed from it.
void releaseBulletShape(PhysicsData& physics, btCollisionShape* bulletShape, const GeometryHolder& geometry)
{
    if (!isSharedBulletShape(bulletShape))
        return destroyBulletShape(bulletShape, geometry.type);
    const auto found = physics.sharedBoxes.find(sharedBoxKey(geometry));
    if (found == physics.sharedBoxes.end() || found->second.shape != bulletShape)
        return (void)KIT_BADOP("a shared box shape was released that the physics does not hold");
    if (--found->second.references == 0)
    {
        destroyBulletShape(bulletShape, geometry.type);
        physics.sharedBoxes.erase(found);
    }
}

// Swaps a shared box for a private copy that leads back to this shape; an already private shape is
// left as it is.
void ownBulletShape(ShapeData& s)
{
    if (!isSharedBulletShape(s.btShape))
        return;
    btCollisionShape* shared = s.btShape;
    s.btShape = createBulletShape(s.geometry);
    s.btShape->setUserPointer(&s);
    ActorData& actor = *s.actor;
    // The body has to move to the copy before the release below, which may destroy the shared
    // shape if this was its last reference.
    if (actor.isDynamic() && actor.bodyShape == shared)
    {
        actor.bodyShape = s.btShape;
        actor.body->setCollisionShape(s.btShape);
        if (actor.scene)
            cleanObjectPairs(*actor.scene, actor.body);
    }
    releaseBulletShape(*actor.physics, shared, s.geometry);
}

ShapeData* shapeOfBulletShape(const btCollisionObject* object, const btCollisionShape* bulletShape)
{
    if (!isSharedBulletShape(bulletShape))
        return static_cast<ShapeData*>(bulletShape->getUserPointer());
    // Only a body's own shape is ever shared (own objects and compound children have their own).
    const ActorData* actor = static_cast<const ActorData*>(object->getUserPointer());
    // A shared shape can't say whose it is, so the owner is found through the actor, and only when
    // the object really is that actor's body.
    if (actor == nullptr || object->getUserIndex() != 0 || !actor->isDynamic() || actor->body != object)
        return nullptr;
    for (ShapeData* s : actor->shapes)
        if (s->btShape == bulletShape)
            return s;
    return nullptr;
}

// Bullet keeps the body at its centre of mass, so the actor's pose is found by undoing cmassLocal.
// With the centre at (0, 1, 0) and an unrotated body at (5, 3, 0), the actor is at (5, 2, 0).
Transform ActorData::getPose() const
{
    if (!isDynamic())
        return pose;
    const Transform com = fromBt(body->getWorldTransform());
    if (cmassLocal == Transform())
        return com;
    return com * cmassLocal.getInverse();
}

// Goes from the mass centre back to the actor, on to the shape's local pose, and last through
// offset(), which takes the kit frame to the frame of the Bullet shape.
btTransform ActorData::shapeWorld(const ShapeData& shape) const
{
    if (!isDynamic())
        return toBt(pose * shape.localPose) * shape.offset();
    return body->getWorldTransform() * toBt(cmassLocal.getInverse() * shape.localPose) * shape.offset();
}

ShapeData* shapeOfObject(const btCollisionObject* object, int childIndex)
{
    const btCollisionShape* shape = object->getCollisionShape();
    if (shape->isCompound())
    {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        const int count = compound->getNumChildShapes();
        if (count == 0)
            return nullptr;
        // An index outside the children, such as -1, falls back to the first child.
        if (childIndex < 0 || childIndex >= count)
            childIndex = 0;
        return static_cast<ShapeData*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    return shapeOfBulletShape(object, shape);
}

// Picks one of three body shapes: the physics' empty shape, the single simulated shape itself, or
// a compound. Only the compound is owned by the actor.
void rebuildBodyShape(ActorData& actor)
{
    noteContactMaterialChange(); // the contacts' child shapes may now stand for other shapes
    std::vector<ShapeData*> simulated;
    for (ShapeData* s : actor.shapes)
        if (s->isSimulation())
            simulated.push_back(s);
    const Transform toCom = actor.cmassLocal.getInverse();
    // A body's shape has no local transform of its own, so a lone shape can be used directly only
    // if it sits at the mass centre without rotation.
    const bool single = simulated.size() == 1 && nearIdentity(toBt(toCom * simulated[0]->localPose) * simulated[0]->offset());
    if (!simulated.empty() && !single)
        for (ShapeData* s : simulated)
            ownBulletShape(*s); // compound children lead back to their kit shapes
    // Read after the loop above, because ownBulletShape may itself have replaced actor.bodyShape.
    btCollisionShape* old = actor.bodyShape;
    const bool ownedOld = actor.ownsBodyShape;
    if (simulated.empty())
    {
        actor.bodyShape = &actor.physics->emptyShape;
        actor.ownsBodyShape = false;
    }
    else if (single)
    {
        actor.bodyShape = simulated[0]->btShape;
        actor.ownsBodyShape = false;
    }
    else
    {
        // Bullet's tree over the children is only switched on from five children up.
        btCompoundShape* compound = new btCompoundShape(simulated.size() > 4, static_cast<int>(simulated.size()));
        for (ShapeData* s : simulated)
            compound->addChildShape(toBt(toCom * s->localPose) * s->offset(), s->btShape);
        actor.bodyShape = compound;
        actor.ownsBodyShape = true;
    }
    actor.body->setCollisionShape(actor.bodyShape);
    if (actor.scene)
        cleanObjectPairs(*actor.scene, actor.body);
    // The old compound may go only now that the body and its cached pairs no longer use it.
    // Deleting it does not delete the children.
    if (ownedOld)
        delete old;
    updateCcd(actor);
}

// Must follow a change of the actor's pose, since own objects don't move with the body.
void placeOwnObjects(ActorData& actor)
{
    for (ShapeData* s : actor.shapes)
    {
        if (!s->object)
            continue;
        s->object->setWorldTransform(actor.shapeWorld(*s));
        if (actor.scene)
            actor.scene->world->updateSingleAabb(s->object);
    }
}

void applyBodyMass(ActorData& actor)
{
    btRigidBody* body = actor.body;
    // Read before setMassProps, which sets the static flag for a zero mass; writing the flags back
    // afterwards puts that right for kinematic bodies.
    int flags = body->getCollisionFlags();
    if (actor.isKinematic())
    {
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    else
    {
        body->setMassProps(actor.mass, toBt(actor.inertia));
        flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    body->setCollisionFlags(flags);
    body->updateInertiaTensor();
    applySleepThreshold(actor);
}

void applySleepThreshold(ActorData& actor)
{
    // The threshold is a kinetic energy per unit mass: E = v²/2 linearly, ω² I / (2 m) angularly.
    const float e = actor.sleepThreshold;
    const float linear = std::sqrt(2.0f * e);
    const float largest = std::max(actor.inertia.x, std::max(actor.inertia.y, actor.inertia.z));
    // The largest inertia gives the lowest, strictest speed. For e = 0.005, mass 2 and largest
    // inertia 0.5, linear is 0.1 and angular is 0.2. Without inertia the linear value stands in.
    const float angular = largest > 0.0f ? std::sqrt(2.0f * e * actor.mass / largest) : linear;
    actor.body->setSleepingThresholds(linear, angular);
}

// The flag keeps an actor from being queued twice, and the stored index lets removeActorObjects
// take it out without a search.
void queueRefilter(ActorData& actor)
{
    if (actor.scene && !actor.refilterQueued)
    {
        actor.refilterQueued = true;
        actor.refilterIndex = static_cast<uint32_t>(actor.scene->refilterQueue.size());
        actor.scene->refilterQueue.push_back(&actor);
    }
}

uint32_t filterAttributes(const ShapeData& shape)
{
    uint32_t a = shape.actor->isDynamic() ? FilterObjectAttribute::kRigidDynamic : FilterObjectAttribute::kRigidStatic;
    if (shape.actor->isKinematic())
        a |= FilterObjectAttribute::kKinematic;
    if (shape.isTrigger())
        a |= FilterObjectAttribute::kTrigger;
    return a;
}

void addActorObjects(SceneData& scene, ActorData& actor)
{
    // Set first, because updateCcd reads the scene's flags through it.
    actor.scene = &scene;
    if (actor.isDynamic())
    {
        scene.world->addRigidBody(actor.body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // Comes after addRigidBody, which gives a non-static body the world's gravity.
        if (actor.actorFlags & ActorFlag::kDisableGravity)
            actor.body->setGravity(btVector3(0, 0, 0));
        updateCcd(actor);
        actor.wasSleeping = actor.body->getActivationState() == ISLAND_SLEEPING;
        actor.dynamicIndex = static_cast<uint32_t>(scene.dynamics.size());
        scene.dynamics.push_back(&actor);
    }
    for (ShapeData* s : actor.shapes)
        if (s->object)
            scene.world->addCollisionObject(s->object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    actor.sceneIndex = static_cast<uint32_t>(scene.actors.size());
    scene.actors.push_back(&actor);
    for (JointData* j : actor.joints)
        j->attach();
}

namespace
{
// Removes list[index] by moving the last entry into its place; `slot` names the index member to keep current.
void swapRemoveActor(std::vector<ActorData*>& list, uint32_t index, uint32_t ActorData::*slot)
{
    ActorData* last = list.back();
    // Removing index 1 from A, B, C, D leaves A, D, C with D's index set to 1. For the last entry
    // this is a harmless write to itself, so order is not kept but no search is needed.
    list[index] = last;
    last->*slot = index;
    list.pop_back();
}
} // namespace

// Undoes addActorObjects, with joints detached while their body is still in the world. The objects
// are taken out but not deleted, so the actor can be added again.
void removeActorObjects(SceneData& scene, ActorData& actor)
{
    scene.forgetTouchPartners(actor);
    for (JointData* j : actor.joints)
        j->detach();
    for (ShapeData* s : actor.shapes)
        if (s->object)
            scene.world->removeCollisionObject(s->object);
    if (actor.isDynamic())
    {
        scene.world->removeRigidBody(actor.body);
        swapRemoveActor(scene.dynamics, actor.dynamicIndex, &ActorData::dynamicIndex);
    }
    swapRemoveActor(scene.actors, actor.sceneIndex, &ActorData::sceneIndex);
    if (actor.refilterQueued)
    {
        // Otherwise the queue would keep a pointer to an actor that is no longer in this scene.
        swapRemoveActor(scene.refilterQueue, actor.refilterIndex, &ActorData::refilterIndex);
        actor.refilterQueued = false;
    }
    if (!scene.refusedActors.empty())
        std::erase(scene.refusedActors, actor.actor());
    actor.hasTarget = false;
    actor.scene = nullptr;
}
} // namespace physkit

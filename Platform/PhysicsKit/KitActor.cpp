// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Actors, shapes and rigid bodies over Bullet: the body of a rigid dynamic, the own collision objects of
// static, trigger and query-only shapes, mass properties, forces and kinematic targets.
#include <cstring>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
// ---- Bullet shapes ---------------------------------------------------------------------------------

btCollisionShape* createBulletShape(const GeometryHolder& g)
{
    switch (g.type)
    {
    case GeometryType::kBox:
    {
        // Bullet keeps its margin inside the box: implicit dimensions + margin = the exact half extents.
        const Vec3& h = g.box.halfExtents;
        const float smallest = std::min(h.x, std::min(h.y, h.z));
        const float margin = std::min(kBoxMargin, 0.1f * smallest);
        btBoxShape* box = new btBoxShape(toBt(h));
        box->setMargin(margin);
        box->setImplicitShapeDimensions(toBt(h) - btVector3(margin, margin, margin));
        return box;
    }
    case GeometryType::kSphere:
        return new btSphereShape(g.sphere.radius);
    case GeometryType::kCapsule:
        return new btCapsuleShapeX(g.capsule.radius, 2.0f * g.capsule.halfHeight);
    case GeometryType::kConvexMesh:
    {
        const ConvexMesh::Data* mesh = KitAccess::data(g.convexMesh.convexMesh);
        btConvexHullShape* hull =
            new btConvexHullShape(&mesh->vertices[0].x, static_cast<int>(mesh->vertices.size()), sizeof(Vec3));
        hull->setMargin(0.0f); // exact hull: no rounding margin around it
        hull->setLocalScaling(toBt(g.convexMesh.scale.scale));
        return hull;
    }
    case GeometryType::kTriangleMesh:
        return new btScaledBvhTriangleMeshShape(KitAccess::data(g.triangleMesh.triangleMesh)->bvh,
                                                toBt(g.triangleMesh.scale.scale));
    case GeometryType::kHeightField:
    {
        const HeightField::Data* field = KitAccess::data(g.heightField.heightField);
        btHeightfieldTerrainShape* shape = new btHeightfieldTerrainShape(
            static_cast<int>(field->rows), static_cast<int>(field->columns), field->bulletOrder.data(), 1.0f,
            static_cast<float>(field->minHeight), static_cast<float>(field->maxHeight), 1, false);
        const HeightFieldGeometry& hf = g.heightField;
        shape->setLocalScaling(btVector3(hf.rowScale, hf.heightScale, hf.columnScale));
        return shape;
    }
    default:
        return nullptr;
    }
}

btTransform heightFieldOffset(const HeightFieldGeometry& hf)
{
    // Bullet centres the field on its bounds; our origin is sample (0, 0) at height 0.
    const HeightField::Data* field = KitAccess::data(hf.heightField);
    return btTransform(btMatrix3x3::getIdentity(), btVector3(0.5f * float(field->rows - 1) * hf.rowScale,
                                                             0.5f * float(field->minHeight + field->maxHeight) * hf.heightScale,
                                                             0.5f * float(field->columns - 1) * hf.columnScale));
}

void destroyBulletShape(btCollisionShape* shape, GeometryType)
{
    delete shape;
}

// ---- Mass properties -------------------------------------------------------------------------------

bool computeMassProperties(const GeometryHolder& g, float& outVolume, Vec3& outCentre, btMatrix3x3& outInertia)
{
    outCentre = Vec3();
    const float pi = 3.14159265358979f;
    switch (g.type)
    {
    case GeometryType::kBox:
    {
        const Vec3& h = g.box.halfExtents;
        const float v = 8.0f * h.x * h.y * h.z;
        outVolume = v;
        outInertia.setValue(v / 3.0f * (h.y * h.y + h.z * h.z), 0, 0, 0, v / 3.0f * (h.x * h.x + h.z * h.z), 0, 0, 0,
                            v / 3.0f * (h.x * h.x + h.y * h.y));
        return true;
    }
    case GeometryType::kSphere:
    {
        const float r = g.sphere.radius;
        const float v = 4.0f / 3.0f * pi * r * r * r;
        outVolume = v;
        const float i = 0.4f * v * r * r;
        outInertia.setValue(i, 0, 0, 0, i, 0, 0, 0, i);
        return true;
    }
    case GeometryType::kCapsule:
    {
        const float r = g.capsule.radius, l = 2.0f * g.capsule.halfHeight;
        const float vc = pi * r * r * l, vs = 4.0f / 3.0f * pi * r * r * r;
        outVolume = vc + vs;
        const float ix = vc * r * r * 0.5f + vs * 0.4f * r * r;
        const float iy = vc * (l * l / 12.0f + r * r * 0.25f) + vs * (0.4f * r * r + l * l * 0.25f + 0.375f * l * r);
        outInertia.setValue(ix, 0, 0, 0, iy, 0, 0, 0, iy);
        return true;
    }
    case GeometryType::kConvexMesh:
    {
        // Sum of signed tetrahedra from the origin: volume, first moment and second moment (covariance).
        const ConvexMesh::Data* mesh = KitAccess::data(g.convexMesh.convexMesh);
        const btVector3 s = toBt(g.convexMesh.scale.scale);
        double volume = 0.0, cx = 0.0, cy = 0.0, cz = 0.0;
        double cov[3][3] = {};
        for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3)
        {
            const btVector3 a = toBt(mesh->vertices[mesh->triangles[t]]) * s;
            const btVector3 b = toBt(mesh->vertices[mesh->triangles[t + 1]]) * s;
            const btVector3 c = toBt(mesh->vertices[mesh->triangles[t + 2]]) * s;
            const double det = a.dot(b.cross(c));
            volume += det / 6.0;
            const btVector3 sum = a + b + c;
            cx += det / 24.0 * sum.x();
            cy += det / 24.0 * sum.y();
            cz += det / 24.0 * sum.z();
            const btVector3* p[3] = {&a, &b, &c};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    double acc = 0.0;
                    for (int k = 0; k < 3; ++k)
                        for (int m = 0; m < 3; ++m)
                            acc += (k == m ? 2.0 : 1.0) * (*p[k])[i] * (*p[m])[j];
                    cov[i][j] += det / 120.0 * acc;
                }
        }
        if (!(volume > 1e-12))
            return false;
        const double centre[3] = {cx / volume, cy / volume, cz / volume};
        outVolume = static_cast<float>(volume);
        outCentre = Vec3(float(centre[0]), float(centre[1]), float(centre[2]));
        double c2[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c2[i][j] = cov[i][j] - volume * centre[i] * centre[j];
        const double trace = c2[0][0] + c2[1][1] + c2[2][2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                outInertia[i][j] = static_cast<float>((i == j ? trace : 0.0) - c2[i][j]);
        return true;
    }
    default:
        return false;
    }
}

// ---- Placement ---------------------------------------------------------------------------------------

namespace
{
bool needsOwnObject(const ActorData& actor, const ShapeData& shape)
{
    return !actor.isDynamic() || !shape.isSimulation();
}

bool isMeshLike(GeometryType type)
{
    return type == GeometryType::kTriangleMesh || type == GeometryType::kHeightField;
}

void cleanObjectPairs(SceneData& scene, btCollisionObject* object)
{
    if (object->getBroadphaseHandle())
    {
        scene.broadphase->getOverlappingPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), scene.dispatcher);
        scene.world->updateSingleAabb(object);
    }
}

void destroyOwnObject(ShapeData& shape)
{
    if (!shape.object)
        return;
    if (shape.actor->scene)
        shape.actor->scene->world->removeCollisionObject(shape.object);
    delete shape.object;
    shape.object = nullptr;
}

void createOwnObject(ActorData& actor, ShapeData& shape)
{
    ownBulletShape(shape); // the object's shape leads back to its kit shape
    btCollisionObject* object = new btCollisionObject();
    object->setCollisionShape(shape.btShape);
    object->setUserPointer(&actor);
    object->setUserIndex(1);
    int flags = 0;
    if (actor.isDynamic())
    {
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

void refreshPlacement(ActorData& actor, ShapeData& shape)
{
    destroyOwnObject(shape);
    if (needsOwnObject(actor, shape))
        createOwnObject(actor, shape);
    if (actor.isDynamic())
        rebuildBodyShape(actor);
}

bool nearIdentity(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(q.w()) - 1.0f) < 1e-7f;
}

void updateCcd(ActorData& actor)
{
    const bool sceneAllows = !actor.scene || (actor.scene->desc.flags & SceneFlag::kEnableCCD) != 0;
    if ((actor.bodyFlags & RigidBodyFlag::kEnableCCD) && sceneAllows && !actor.shapes.empty())
    {
        btVector3 mn, mx;
        actor.bodyShape->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 half = (mx - mn) * 0.5f;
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

ActorData* dynamicData(const RigidBody* body)
{
    return KitAccess::data(body);
}
} // namespace

namespace
{
std::array<uint32_t, 3> sharedBoxKey(const GeometryHolder& g)
{
    std::array<uint32_t, 3> key;
    std::memcpy(key.data(), &g.box.halfExtents.x, sizeof(uint32_t));
    std::memcpy(key.data() + 1, &g.box.halfExtents.y, sizeof(uint32_t));
    std::memcpy(key.data() + 2, &g.box.halfExtents.z, sizeof(uint32_t));
    return key;
}

bool isSharedBulletShape(const btCollisionShape* shape)
{
    return shape->getUserPointer() == nullptr;
}
} // namespace

btCollisionShape* acquireBulletShape(ShapeData& s)
{
    const ActorData& actor = *s.actor;
    if (s.geometry.type != GeometryType::kBox || needsOwnObject(actor, s))
    {
        btCollisionShape* own = createBulletShape(s.geometry);
        own->setUserPointer(&s);
        return own;
    }
    PhysicsData::SharedBox& shared = actor.physics->sharedBoxes[sharedBoxKey(s.geometry)];
    if (shared.shape == nullptr)
        shared.shape = createBulletShape(s.geometry);
    ++shared.references;
    return shared.shape;
}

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

void ownBulletShape(ShapeData& s)
{
    if (!isSharedBulletShape(s.btShape))
        return;
    btCollisionShape* shared = s.btShape;
    s.btShape = createBulletShape(s.geometry);
    s.btShape->setUserPointer(&s);
    ActorData& actor = *s.actor;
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
    if (actor == nullptr || object->getUserIndex() != 0 || !actor->isDynamic() || actor->body != object)
        return nullptr;
    for (ShapeData* s : actor->shapes)
        if (s->btShape == bulletShape)
            return s;
    return nullptr;
}

Transform ActorData::getPose() const
{
    if (!isDynamic())
        return pose;
    const Transform com = fromBt(body->getWorldTransform());
    if (cmassLocal == Transform())
        return com;
    return com * cmassLocal.getInverse();
}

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
        if (childIndex < 0 || childIndex >= count)
            childIndex = 0;
        return static_cast<ShapeData*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    return shapeOfBulletShape(object, shape);
}

void rebuildBodyShape(ActorData& actor)
{
    noteContactMaterialChange(); // the contacts' child shapes may now stand for other shapes
    std::vector<ShapeData*> simulated;
    for (ShapeData* s : actor.shapes)
        if (s->isSimulation())
            simulated.push_back(s);
    const Transform toCom = actor.cmassLocal.getInverse();
    const bool single = simulated.size() == 1 && nearIdentity(toBt(toCom * simulated[0]->localPose) * simulated[0]->offset());
    if (!simulated.empty() && !single)
        for (ShapeData* s : simulated)
            ownBulletShape(*s); // compound children lead back to their kit shapes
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
        btCompoundShape* compound = new btCompoundShape(simulated.size() > 4, static_cast<int>(simulated.size()));
        for (ShapeData* s : simulated)
            compound->addChildShape(toBt(toCom * s->localPose) * s->offset(), s->btShape);
        actor.bodyShape = compound;
        actor.ownsBodyShape = true;
    }
    actor.body->setCollisionShape(actor.bodyShape);
    if (actor.scene)
        cleanObjectPairs(*actor.scene, actor.body);
    if (ownedOld)
        delete old;
    updateCcd(actor);
}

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
    const float angular = largest > 0.0f ? std::sqrt(2.0f * e * actor.mass / largest) : linear;
    actor.body->setSleepingThresholds(linear, angular);
}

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
    actor.scene = &scene;
    if (actor.isDynamic())
    {
        scene.world->addRigidBody(actor.body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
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
    list[index] = last;
    last->*slot = index;
    list.pop_back();
}
} // namespace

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
        swapRemoveActor(scene.refilterQueue, actor.refilterIndex, &ActorData::refilterIndex);
        actor.refilterQueued = false;
    }
    if (!scene.refusedActors.empty())
        std::erase(scene.refusedActors, actor.actor());
    actor.hasTarget = false;
    actor.scene = nullptr;
}

// ---- Physics: actor creation -------------------------------------------------------------------------

namespace
{
static_assert(sizeof(RigidStatic) == sizeof(RigidDynamic) && alignof(RigidStatic) == alignof(RigidDynamic),
              "either actor kind lives in ActorData::handle");

template <class T> T* newActor(PhysicsData& physics, ActorType type, const Transform& pose, ActorData*& outData)
{
    void* memory = physics.actorRecords.allocate();
    if (!memory)
        return nullptr;
    ActorData* data = new (memory) ActorData();
    T* actor = KitAccess::makeIn<T>(data->handle);
    data->type = type;
    data->physics = &physics;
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
    data->bodyShape = &m_Data->emptyShape;
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, data->bodyShape, btVector3(1, 1, 1));
    info.m_startWorldTransform = toBt(pose);
    info.m_friction = 0.5f;
    data->body = new btRigidBody(info);
    data->body->setUserPointer(data);
    data->body->setUserIndex(0);
    const float speed = m_Data->scale.speed;
    data->sleepThreshold = kDefaultSleepThresholdPerSpeed2 * speed * speed;
    applyBodyMass(*data);
    return actor;
}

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

void Actor::setActorFlag(uint32_t flag, bool value)
{
    ActorData& a = *m_Data;
    a.actorFlags = withFlag(a.actorFlags, flag, value);
    if (flag == ActorFlag::kDisableGravity && a.isDynamic())
    {
        int flags = a.body->getFlags();
        a.body->setFlags(value ? (flags | BT_DISABLE_WORLD_GRAVITY) : (flags & ~BT_DISABLE_WORLD_GRAVITY));
        const btVector3 gravity = (!value && a.scene) ? a.scene->world->getGravity() : btVector3(0, 0, 0);
        a.body->setGravity(gravity);
        if (!value && a.scene && !a.isKinematic())
            a.body->activate(true);
    }
}

Bounds3 Actor::getWorldBounds(float inflation) const
{
    Bounds3 result;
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
void destroyShape(ShapeData* s)
{
    ActorData& actor = *s->actor;
    destroyOwnObject(*s);
    actor.shapes.erase(std::find(actor.shapes.begin(), actor.shapes.end(), s));
    if (actor.isDynamic() && s->isSimulation())
        rebuildBodyShape(actor);
    for (Scene* scene : actor.physics->scenes)
        KitAccess::data(scene)->forgetPairFilters(s->id, actor.physics->shapeCount);
    releaseBulletShape(*actor.physics, s->btShape, s->geometry);
    releaseGeometry(s->geometry);
    for (Material* m : s->materials)
        releaseMaterialReference(m);
    --actor.physics->shapeCount;
    KitAccess::end(s->shape());
    s->~ShapeData();
    actor.physics->shapeRecords.deallocate(s);
}
} // namespace

void Actor::release()
{
    ActorData* a = m_Data;
    if (a->scene && a->scene->simulating.load())
        return (void)KIT_BADOP("Actor::release: not while its scene steps");
    if (a->scene)
        a->scene->scene->removeActor(*this, true);
    for (JointData* j : a->joints)
    {
        j->detach();
        for (ActorData*& slot : j->actors)
            if (slot == a)
                slot = nullptr;
    }
    a->joints.clear();
    while (!a->shapes.empty())
        destroyShape(a->shapes.back());
    if (a->isDynamic())
    {
        delete a->body;
        if (a->ownsBodyShape)
            delete a->bodyShape;
        KitAccess::end(static_cast<RigidDynamic*>(this));
    }
    else
    {
        KitAccess::end(static_cast<RigidStatic*>(this));
    }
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
        const btTransform com = toBt(pose * a.cmassLocal);
        a.body->setWorldTransform(com);
        a.body->setInterpolationWorldTransform(com);
        if (a.scene)
        {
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
        retainMaterial(materials[i]);
        s->materials.push_back(materials[i]);
    }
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

// ---- Rigid body --------------------------------------------------------------------------------------------

void RigidBody::setMass(float mass)
{
    ActorData& a = *dynamicData(this);
    if (!std::isfinite(mass) || mass <= 0.0f)
        return (void)KIT_INVALID("RigidBody::setMass: %g is not a finite mass > 0", mass);
    a.mass = mass;
    applyBodyMass(a);
}

float RigidBody::getMass() const
{
    return dynamicData(this)->mass;
}
float RigidBody::getInvMass() const
{
    return 1.0f / dynamicData(this)->mass;
}

void RigidBody::setMassSpaceInertiaTensor(const Vec3& m)
{
    ActorData& a = *dynamicData(this);
    if (!m.isFinite() || m.x < 0.0f || m.y < 0.0f || m.z < 0.0f)
        return (void)KIT_INVALID("RigidBody::setMassSpaceInertiaTensor: (%g, %g, %g) must be finite and >= 0", m.x, m.y, m.z);
    a.inertia = m;
    applyBodyMass(a);
}

Vec3 RigidBody::getMassSpaceInertiaTensor() const
{
    return dynamicData(this)->inertia;
}

void RigidBody::setCMassLocalPose(const Transform& pose)
{
    ActorData& a = *dynamicData(this);
    if (!pose.isValid())
        return (void)KIT_INVALID("RigidBody::setCMassLocalPose: invalid pose");
    const Transform actorPose = a.getPose();
    a.cmassLocal = pose;
    const btTransform com = toBt(actorPose * pose);
    a.body->setWorldTransform(com);
    a.body->setInterpolationWorldTransform(com);
    rebuildBodyShape(a);
    for (JointData* j : a.joints)
        j->applyFrames();
}

Transform RigidBody::getCMassLocalPose() const
{
    return dynamicData(this)->cmassLocal;
}

void RigidBody::setLinearVelocity(const Vec3& v, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!v.isFinite())
        return (void)KIT_INVALID("RigidBody::setLinearVelocity: the velocity is not finite");
    if (a.isKinematic())
        return (void)KIT_BADOP("RigidBody::setLinearVelocity: not on a kinematic body");
    a.body->setLinearVelocity(toBt(v));
    if (autowake && a.scene)
        a.body->activate(true);
}

Vec3 RigidBody::getLinearVelocity() const
{
    return fromBt(dynamicData(this)->body->getLinearVelocity());
}

void RigidBody::setAngularVelocity(const Vec3& w, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!w.isFinite())
        return (void)KIT_INVALID("RigidBody::setAngularVelocity: the velocity is not finite");
    if (a.isKinematic())
        return (void)KIT_BADOP("RigidBody::setAngularVelocity: not on a kinematic body");
    a.body->setAngularVelocity(toBt(w));
    if (autowake && a.scene)
        a.body->activate(true);
}

Vec3 RigidBody::getAngularVelocity() const
{
    return fromBt(dynamicData(this)->body->getAngularVelocity());
}

namespace
{
bool forceAllowed(const ActorData& a, const Vec3& v, const char* what)
{
    if (!v.isFinite())
    {
        KIT_INVALID("RigidBody::%s: the vector is not finite", what);
        return false;
    }
    if (!a.scene)
    {
        KIT_BADOP("RigidBody::%s: the body is not in a scene", what);
        return false;
    }
    if (a.isKinematic())
    {
        KIT_BADOP("RigidBody::%s: not on a kinematic body", what);
        return false;
    }
    return true;
}

// A finite force can still be too large for the body: refused when the velocity it gives (at once, or per second
// of the step for forces) would not be finite, or its square would not be (Bullet squares speeds for sleeping,
// continuous detection and bounds), so the body never holds a velocity it cannot move with.
bool isFiniteSpeed(const btVector3& v)
{
    return std::isfinite(v.length2());
}

bool linearResultFinite(const ActorData& a, const Vec3& force, ForceMode mode)
{
    const btRigidBody& body = *a.body;
    const btVector3 f = toBt(force);
    switch (mode)
    {
    case ForceMode::kForce:
    {
        const btVector3 total = body.getTotalForce() + f;
        return isFiniteBt(total) && isFiniteSpeed(body.getLinearVelocity() + total * body.getInvMass());
    }
    case ForceMode::kAcceleration:
    {
        const btVector3 total = body.getTotalForce() + f * a.mass;
        return isFiniteBt(total) && isFiniteSpeed(body.getLinearVelocity() + total * body.getInvMass());
    }
    case ForceMode::kImpulse:
        return isFiniteSpeed(body.getLinearVelocity() + f * body.getLinearFactor() * body.getInvMass());
    case ForceMode::kVelocityChange:
        return isFiniteSpeed(body.getLinearVelocity() + f);
    }
    return true;
}

bool angularResultFinite(const ActorData& a, const Vec3& torque, ForceMode mode)
{
    const btRigidBody& body = *a.body;
    const btVector3 t = toBt(torque);
    const btMatrix3x3& inverseInertia = body.getInvInertiaTensorWorld();
    switch (mode)
    {
    case ForceMode::kForce:
    {
        const btVector3 total = body.getTotalTorque() + t;
        return isFiniteBt(total) && isFiniteSpeed(body.getAngularVelocity() + inverseInertia * total);
    }
    case ForceMode::kAcceleration:
        return isFiniteBt(toBt(a.pendingAngularAcceleration + torque)) && isFiniteSpeed(body.getAngularVelocity() + t);
    case ForceMode::kImpulse:
        return isFiniteSpeed(body.getAngularVelocity() + inverseInertia * t * body.getAngularFactor());
    case ForceMode::kVelocityChange:
        return isFiniteSpeed(body.getAngularVelocity() + t);
    }
    return true;
}
} // namespace

void RigidBody::addForce(const Vec3& force, ForceMode mode, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!forceAllowed(a, force, "addForce"))
        return;
    if (!linearResultFinite(a, force, mode))
        return (void)KIT_INVALID("RigidBody::addForce: the force would make the body's velocity non-finite");
    switch (mode)
    {
    case ForceMode::kForce:
        a.body->applyCentralForce(toBt(force));
        break;
    case ForceMode::kAcceleration:
        a.body->applyCentralForce(toBt(force * a.mass));
        break;
    case ForceMode::kImpulse:
        a.body->applyCentralImpulse(toBt(force));
        break;
    case ForceMode::kVelocityChange:
        a.body->setLinearVelocity(a.body->getLinearVelocity() + toBt(force));
        break;
    }
    if (autowake)
        a.body->activate(true);
}

void RigidBody::addTorque(const Vec3& torque, ForceMode mode, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!forceAllowed(a, torque, "addTorque"))
        return;
    if (!angularResultFinite(a, torque, mode))
        return (void)KIT_INVALID("RigidBody::addTorque: the torque would make the body's angular velocity non-finite");
    switch (mode)
    {
    case ForceMode::kForce:
        a.body->applyTorque(toBt(torque));
        break;
    case ForceMode::kAcceleration:
        a.pendingAngularAcceleration = a.pendingAngularAcceleration + torque;
        break;
    case ForceMode::kImpulse:
        a.body->applyTorqueImpulse(toBt(torque));
        break;
    case ForceMode::kVelocityChange:
        a.body->setAngularVelocity(a.body->getAngularVelocity() + toBt(torque));
        break;
    }
    if (autowake)
        a.body->activate(true);
}

void RigidBody::clearForce(ForceMode mode)
{
    ActorData& a = *dynamicData(this);
    if (mode == ForceMode::kForce || mode == ForceMode::kAcceleration)
        a.body->applyCentralForce(-a.body->getTotalForce());
}

void RigidBody::clearTorque(ForceMode mode)
{
    ActorData& a = *dynamicData(this);
    if (mode == ForceMode::kForce)
        a.body->applyTorque(-a.body->getTotalTorque());
    else if (mode == ForceMode::kAcceleration)
        a.pendingAngularAcceleration = Vec3();
}

void RigidBody::setRigidBodyFlag(uint32_t flag, bool value)
{
    ActorData& a = *dynamicData(this);
    if (flag == RigidBodyFlag::kKinematic)
    {
        if (a.isKinematic() == value)
            return;
        if (!value)
            for (ShapeData* s : a.shapes)
                if (s->isSimulation() && isMeshLike(s->geometry.type))
                    return (void)KIT_BADOP(
                        "RigidBody::setRigidBodyFlag: a body with simulated triangle meshes must stay kinematic");
        a.bodyFlags = withFlag(a.bodyFlags, flag, value);
        applyBodyMass(a);
        if (value)
        {
            a.body->setLinearVelocity(btVector3(0, 0, 0));
            a.body->setAngularVelocity(btVector3(0, 0, 0));
            a.body->forceActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            a.hasTarget = false;
            a.body->forceActivationState(ACTIVE_TAG);
            a.body->setDeactivationTime(0.0f);
            if (a.scene && !(a.actorFlags & ActorFlag::kDisableGravity))
                a.body->setGravity(a.scene->world->getGravity());
        }
        bumpGenerations(a);
        return;
    }
    a.bodyFlags = withFlag(a.bodyFlags, flag, value);
    if (flag == RigidBodyFlag::kEnableCCD)
        updateCcd(a);
}

uint32_t RigidBody::getRigidBodyFlags() const
{
    return dynamicData(this)->bodyFlags;
}

// ---- Rigid dynamic -----------------------------------------------------------------------------------------

void RigidDynamic::setKinematicTarget(const Transform& target)
{
    ActorData& a = *m_Data;
    if (!target.isValid())
        return (void)KIT_INVALID("RigidDynamic::setKinematicTarget: invalid pose");
    if (!a.isKinematic() || !a.scene)
        return (void)KIT_BADOP("RigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
    a.hasTarget = true;
    a.pose = target;
}

bool RigidDynamic::getKinematicTarget(Transform& target) const
{
    if (!m_Data->hasTarget)
        return false;
    target = m_Data->target();
    return true;
}

namespace
{
bool validNonNegative(float v)
{
    return std::isfinite(v) && v >= 0.0f;
}
} // namespace

void RigidDynamic::setLinearDamping(float damping)
{
    if (!validNonNegative(damping))
        return (void)KIT_INVALID("RigidDynamic::setLinearDamping: %g is not finite and >= 0", damping);
    m_Data->linearDamping = damping;
}

float RigidDynamic::getLinearDamping() const
{
    return m_Data->linearDamping;
}

void RigidDynamic::setAngularDamping(float damping)
{
    if (!validNonNegative(damping))
        return (void)KIT_INVALID("RigidDynamic::setAngularDamping: %g is not finite and >= 0", damping);
    m_Data->angularDamping = damping;
}

float RigidDynamic::getAngularDamping() const
{
    return m_Data->angularDamping;
}

void RigidDynamic::setMaxAngularVelocity(float maxAngularVelocity)
{
    if (!validNonNegative(maxAngularVelocity))
        return (void)KIT_INVALID("RigidDynamic::setMaxAngularVelocity: %g is not finite and >= 0", maxAngularVelocity);
    m_Data->maxAngularVelocity = maxAngularVelocity;
}

float RigidDynamic::getMaxAngularVelocity() const
{
    return m_Data->maxAngularVelocity;
}

void RigidDynamic::setMaxDepenetrationVelocity(float maxVelocity)
{
    if (!std::isfinite(maxVelocity) || maxVelocity <= 0.0f)
        return (void)KIT_INVALID("RigidDynamic::setMaxDepenetrationVelocity: %g is not finite and > 0", maxVelocity);
    m_Data->maxDepenetrationVelocity = maxVelocity;
}

float RigidDynamic::getMaxDepenetrationVelocity() const
{
    return m_Data->maxDepenetrationVelocity;
}

void RigidDynamic::setSleepThreshold(float threshold)
{
    if (!validNonNegative(threshold))
        return (void)KIT_INVALID("RigidDynamic::setSleepThreshold: %g is not finite and >= 0", threshold);
    m_Data->sleepThreshold = threshold;
    applySleepThreshold(*m_Data);
}

float RigidDynamic::getSleepThreshold() const
{
    return m_Data->sleepThreshold;
}
bool RigidDynamic::isSleeping() const
{
    return m_Data->body->getActivationState() == ISLAND_SLEEPING;
}

void RigidDynamic::wakeUp()
{
    ActorData& a = *m_Data;
    if (!a.scene || a.isKinematic())
        return;
    a.body->activate(true);
}

void RigidDynamic::putToSleep()
{
    ActorData& a = *m_Data;
    if (!a.scene || a.isKinematic())
        return;
    a.body->setLinearVelocity(btVector3(0, 0, 0));
    a.body->setAngularVelocity(btVector3(0, 0, 0));
    a.body->clearForces();
    a.body->setActivationState(ISLAND_SLEEPING);
}

void RigidDynamic::setSolverIterationCounts(uint32_t minPositionIters, uint32_t minVelocityIters)
{
    if (minPositionIters < 1 || minPositionIters > 255 || minVelocityIters < 1 || minVelocityIters > 255)
        return (void)KIT_INVALID("RigidDynamic::setSolverIterationCounts: (%u, %u) must both be in 1..255", minPositionIters,
                                 minVelocityIters);
    m_Data->positionIterations = minPositionIters;
    m_Data->velocityIterations = minVelocityIters;
}

void RigidDynamic::getSolverIterationCounts(uint32_t& minPositionIters, uint32_t& minVelocityIters) const
{
    minPositionIters = m_Data->positionIterations;
    minVelocityIters = m_Data->velocityIterations;
}

// ---- Rigid body helpers ------------------------------------------------------------------------------------

bool RigidBodyExt::setMassAndUpdateInertia(RigidBody& body, float mass, const Vec3* massLocalPose, bool includeNonSimShapes)
{
    ActorData& a = *dynamicData(&body);
    if (!std::isfinite(mass) || mass <= 0.0f)
    {
        KIT_INVALID("RigidBodyExt::setMassAndUpdateInertia: %g is not a finite mass > 0", mass);
        return false;
    }
    if (massLocalPose && !massLocalPose->isFinite())
    {
        KIT_INVALID("RigidBodyExt::setMassAndUpdateInertia: the centre of mass is not finite");
        return false;
    }
    struct Part
    {
        float volume;
        btVector3 centre;
        btMatrix3x3 inertia;
    };
    std::vector<Part> parts;
    float totalVolume = 0.0f;
    btVector3 moment(0, 0, 0);
    for (ShapeData* s : a.shapes)
    {
        if (s->isTrigger() || (!s->isSimulation() && !includeNonSimShapes))
            continue;
        Part part;
        Vec3 centre;
        if (!computeMassProperties(s->geometry, part.volume, centre, part.inertia))
            continue;
        const btMatrix3x3 r(toBt(s->localPose.q));
        part.inertia = r * part.inertia * r.transpose();
        part.centre = toBt(s->localPose.transform(centre));
        totalVolume += part.volume;
        moment += part.centre * part.volume;
        parts.push_back(part);
    }
    a.mass = mass;
    if (parts.empty() || !(totalVolume > 0.0f))
    {
        a.inertia = Vec3(1, 1, 1);
        body.setCMassLocalPose(Transform(Vec3(), a.cmassLocal.q));
        applyBodyMass(a);
        return false;
    }
    const btVector3 com = massLocalPose ? toBt(*massLocalPose) : moment / totalVolume;
    btMatrix3x3 total(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& p : parts)
    {
        const btVector3 d = p.centre - com;
        const btMatrix3x3 shift(d.dot(d) - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(),
                                d.dot(d) - d.y() * d.y(), -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(),
                                d.dot(d) - d.z() * d.z());
        total = total + p.inertia + shift.scaled(btVector3(p.volume, p.volume, p.volume));
    }
    const float density = mass / totalVolume;
    const float trace = total[0][0] + total[1][1] + total[2][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            total[i][j] *= density;
            if (i != j && std::fabs(total[i][j]) <= 1e-6f * trace * density)
                total[i][j] = 0.0f; // rounding of rotated shapes, not a real product of inertia
        }
    btMatrix3x3 rotation;
    total.diagonalize(rotation, 1e-6f, 32);
    a.inertia = Vec3(total[0][0], total[1][1], total[2][2]);
    btQuaternion q;
    rotation.getRotation(q);
    body.setCMassLocalPose(Transform(fromBt(com), fromBt(q.normalized())));
    applyBodyMass(a);
    return true;
}

void RigidBodyExt::addForceAtPos(RigidBody& body, const Vec3& force, const Vec3& pos, ForceMode mode, bool wakeup)
{
    ActorData& a = *dynamicData(&body);
    if (!pos.isFinite())
        return (void)KIT_INVALID("RigidBodyExt::addForceAtPos: the position is not finite");
    const Vec3 com = fromBt(a.body->getWorldTransform().getOrigin());
    body.addForce(force, mode, wakeup);
    body.addTorque((pos - com).cross(force), mode, wakeup);
}

// ---- Shape -------------------------------------------------------------------------------------------------

uint32_t Shape::getFlags() const
{
    return m_Data->flags;
}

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
    const bool changed = (flags & placementBits) != (s.flags & placementBits);
    s.flags = flags;
    if (changed)
    {
        if (a.scene)
            a.scene->reportRemoved(a, &s, false);
        refreshPlacement(a, s);
        ++s.filterGeneration;
        queueRefilter(a);
    }
}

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
    if (geometry.getType() != s.geometry.type)
        return (void)KIT_INVALID("Shape::setGeometry: the geometry type cannot change (%u to %u)",
                                 static_cast<uint32_t>(s.geometry.type), static_cast<uint32_t>(geometry.getType()));
    if (!isGeometryValid(geometry))
        return (void)KIT_INVALID("Shape::setGeometry: invalid geometry values");
    const GeometryHolder old = s.geometry;
    btCollisionShape* oldShape = s.btShape;
    s.geometry.store(geometry);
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
    for (uint16_t i = 0; i < count; ++i)
        if (!materials[i])
            return (void)KIT_INVALID("Shape::setMaterials: material %u is null", i);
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

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene: its Bullet world, the filter shader between broad phase and narrow phase, the step task, and
// the contact, trigger, break, wake and sleep reports handed out by fetchResults.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
/// The dynamics world with two hooks: friction and restitution of each new contact come from the kit
/// materials of the two shapes, combined as the materials ask, just before the solver runs; and a body leaves the
/// world's list of moving bodies in constant time (Bullet searches the list), the same way Bullet does: the last
/// body moves into its place, so the order, and with it the simulation, is Bullet's own.
class KitWorld : public btDiscreteDynamicsWorld
{
public:
    // The base class keeps these four Bullet objects by pointer and does not delete them, so they
    // must outlive the world; Scene::release deletes the world first for that reason.
    KitWorld(SceneData& scene, btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
             btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Scene(scene)
    {
    }

    // Bodies in m_nonStaticRigidBodies carry their index there in user index 3.
    void addRigidBody(btRigidBody* body, int group, int mask) override
    {
        // Only the base call decides whether the body joins the list, so the size before and after
        // tells. With 5 bodies listed, a moving body lands at index 5 and the size becomes 6; a
        // static one leaves the size at 5 and is marked -1.
        const int before = m_nonStaticRigidBodies.size();
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        body->setUserIndex3(m_nonStaticRigidBodies.size() > before ? before : -1);
    }
    void addRigidBody(btRigidBody* body) override
    {
        // Bullet's two overloads append to the list separately, so this one needs the same
        // bookkeeping; without it a body added this way would carry no usable index.
        const int before = m_nonStaticRigidBodies.size();
        btDiscreteDynamicsWorld::addRigidBody(body);
        body->setUserIndex3(m_nonStaticRigidBodies.size() > before ? before : -1);
    }

    void removeRigidBody(btRigidBody* body) override
    {
        const int index = body->getUserIndex3();
        // The stored index is trusted only when the list still holds this very body there. A
        // static body (-1) or an outdated index takes Bullet's own removal, which searches the
        // list.
        if (index < 0 || index >= m_nonStaticRigidBodies.size() || m_nonStaticRigidBodies[index] != body)
            return btDiscreteDynamicsWorld::removeRigidBody(body);
        btRigidBody* last = m_nonStaticRigidBodies[m_nonStaticRigidBodies.size() - 1];
        m_nonStaticRigidBodies[index] = last;
        // From [A, B, C, D], removing B moves D to index 1 and leaves [A, D, C]. When the body is
        // itself the last one, this writes its own old index, which is why the -1 below has to
        // come afterwards.
        last->setUserIndex3(index);
        m_nonStaticRigidBodies.pop_back();
        body->setUserIndex3(-1);
        // Calls the collision world directly, skipping the dynamics world's version, which would
        // search the list for a body that has already left it.
        btCollisionWorld::removeCollisionObject(body);
    }

protected:
    void solveConstraints(btContactSolverInfo& solverInfo) override
    {
        // By now the narrow phase has refreshed the contacts, and the solver has not yet read
        // them. Bullet copies friction and restitution from the contact points while setting up
        // its constraints, so combining any later would miss this step.
        m_Scene.combineMaterials();
        btDiscreteDynamicsWorld::solveConstraints(solverInfo);
    }

    // Bullet damps and predicts every moving body, sleeping ones too, which only turns a sleeping body's resting
    // transform into its interpolation transform again: nothing reads that before the body moves, and the step that
    // wakes it predicts it anew. So a step of mostly sleeping bodies no longer walks them here.
    void predictUnconstraintMotion(btScalar timeStep) override
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive())
                continue;
            // Damping changes the velocity that the prediction integrates, so it goes first. The
            // predicted pose goes into the interpolation transform; the world transform is
            // untouched here.
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
    }

private:
    SceneData& m_Scene;
};

// The smaller id goes into the upper 32 bits, so both orders give one key: (7, 3) and (3, 7) both
// become 0x0000000300000007. The ids are widened before the shift, since shifting a 32-bit value
// by 32 is undefined.
uint64_t pairKey(uint32_t a, uint32_t b)
{
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

// Keeps every pair and chooses only its report flags, by whether either side is a trigger; the
// filter data of the shapes plays no part.
FilterResult defaultFilterShader(uint32_t attributes0, const FilterData&, uint32_t attributes1, const FilterData&,
                                 uint32_t& pairFlags, void*)
{
    pairFlags = (filterObjectIsTrigger(attributes0) || filterObjectIsTrigger(attributes1)) ? PairFlag::kTriggerDefault
                                                                                           : PairFlag::kContactDefault;
    return FilterResult::kKeep;
}

bool SceneDesc::isValid() const
{
    // The isfinite test also turns away an infinite threshold, which the comparison with zero
    // would let through.
    return cpuDispatcher != nullptr && filterShader != nullptr && gravity.isFinite() && solverBatchSize >= 1 &&
           std::isfinite(bounceThresholdVelocity) && bounceThresholdVelocity >= 0.0f;
}

namespace
{
// Contacts and collision algorithms a scene holds in its pools; the heap serves any beyond them.
constexpr int kContactManifoldPoolSize = 256;
constexpr int kCollisionAlgorithmPoolSize = 512;

// Up to this many shapes of one collision object are looked at by the broad-phase filter at once.
template <class F> void forEachPairShape(const btCollisionObject* object, F&& visit)
{
    const btCollisionShape* shape = object->getCollisionShape();
    // User index 0 on a compound selects the walk over its children, each child carrying its kit
    // shape in its user pointer; children without one are skipped. Any other object counts as a
    // single shape, even if that shape is a compound.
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

// The two objects whose contacts the calling thread is finding in a step (kitNearCallback), so that the child-pair
// callback, which is given shapes only, can find the kit shape of a shared Bullet shape through its body.
thread_local const btCollisionObject* t_KitScenePairObjects[2] = {nullptr, nullptr};

void kitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    // Set before the default callback, because that call runs the collision algorithms which in
    // turn ask childPairCallback about child shapes. Being thread-local, the pair of one thread
    // cannot be mistaken for that of another.
    t_KitScenePairObjects[0] = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    t_KitScenePairObjects[1] = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    // Cleared so that a child-pair question asked outside this call cannot be answered from the
    // bodies of an old pair.
    t_KitScenePairObjects[0] = t_KitScenePairObjects[1] = nullptr;
}

const ShapeData* pairShapeOf(const btCollisionShape* shape)
{
    // A Bullet shape with its own user pointer names its kit shape directly. One without it is
    // looked up among the two current objects, and null comes back when neither uses it as its
    // whole shape.
    if (shape->getUserPointer() != nullptr)
        return static_cast<const ShapeData*>(shape->getUserPointer());
    for (const btCollisionObject* object : t_KitScenePairObjects)
        if (object != nullptr && object->getCollisionShape() == shape)
            return shapeOfBulletShape(object, shape);
    return nullptr;
}

bool childPairCallback(const btCollisionShape* a, const btCollisionShape* b)
{
    const ShapeData* s0 = pairShapeOf(a);
    const ShapeData* s1 = pairShapeOf(b);
    // The callback is global in Bullet, so it can be asked about shapes that have no kit shape or
    // whose actor is in no scene. Those pairs are let through; the rest get the cached verdict of
    // their scene's filter.
    if (!s0 || !s1 || !s0->actor->scene)
        return true;
    return s0->actor->scene->pairFilter(*s0, *s1).keep;
}

CombineMode strongest(CombineMode a, CombineMode b)
{
    // The mode with the higher enum value wins, so the order in which CombineMode is declared is
    // part of the behaviour.
    return static_cast<uint32_t>(a) > static_cast<uint32_t>(b) ? a : b;
}

float combine(float a, float b, CombineMode mode)
{
    // For 0.2 and 0.8 the results are 0.2 for kMin, 0.16 for kMultiply, 0.8 for kMax and 0.5, the
    // average, for any other mode.
    switch (mode)
    {
    case CombineMode::kMin:
        return std::min(a, b);
    case CombineMode::kMultiply:
        return a * b;
    case CombineMode::kMax:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}
} // namespace

bool KitPairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    // Asked when the bounds of two objects overlap, before a pair is stored. The tests run from
    // cheap to costly: actor kinds and scene flags first, then the filter shader through
    // pairFilter, so a rejected pair reaches neither the shader nor the narrow phase.
    const btCollisionObject* o0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const btCollisionObject* o1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    const ActorData* a0 = static_cast<const ActorData*>(o0->getUserPointer());
    const ActorData* a1 = static_cast<const ActorData*>(o1->getUserPointer());
    if (!a0 || !a1)
        return true;
    // Objects that belong to one actor do not collide with each other.
    if (a0 == a1)
        return false;
    const bool static0 = !a0->isDynamic(), static1 = !a1->isDynamic();
    const bool kinematic0 = a0->isKinematic(), kinematic1 = a1->isKinematic();
    if (static0 && static1)
        return false;
    const uint32_t flags = scene->desc.flags;
    if (kinematic0 && kinematic1 && !(flags & SceneFlag::kEnableKinematicPairs))
        return false;
    // Both orders are tested because Bullet may hand over the two proxies either way round.
    if (((kinematic0 && static1) || (static0 && kinematic1)) && !(flags & SceneFlag::kEnableKinematicStaticPairs))
        return false;
    // One kept pair of shapes is enough to keep the pair of objects. For compounds the unwanted
    // child pairs are then dropped one by one in childPairCallback, which reads the same cached
    // verdicts.
    bool keep = false;
    forEachPairShape(o0,
                     [&](ShapeData* s0)
                     {
                         // The visitor cannot end the walk, so once a pair is kept the remaining
                         // visits return at once. Shapes that neither simulate nor trigger are
                         // passed over.
                         if (keep || (!s0->isSimulation() && !s0->isTrigger()))
                             return;
                         forEachPairShape(o1,
                                          [&](ShapeData* s1)
                                          {
                                              // Two triggers do not make a pair here, so the
                                              // shader is not asked about them.
                                              if (keep || (!s1->isSimulation() && !s1->isTrigger()) ||
                                                  (s0->isTrigger() && s1->isTrigger()))
                                                  return;
                                              keep = scene->pairFilter(*s0, *s1).keep;
                                          });
                     });
    return keep;
}

const PairFilterEntry& SceneData::pairFilter(const ShapeData& a, const ShapeData& b) const
{
    // The shader sees the shape with the lower id first, whichever way the caller lists the two. A
    // shader that treats its arguments differently therefore still gives one answer per pair,
    // matching the order-free key.
    const ShapeData& first = a.id < b.id ? a : b;
    const ShapeData& second = a.id < b.id ? b : a;
    PairFilterEntry& entry = pairFilters[pairKey(first.id, second.id)];
    // A verdict holds as long as both shapes are at the filter generation it was computed for.
    // Raising a shape's filterGeneration outdates all its entries without having to find them;
    // each is recomputed when next asked for.
    if (entry.generation0 == first.filterGeneration && entry.generation1 == second.filterGeneration)
        return entry;
    // Starts at zero, so a shader that leaves the flags alone yields a pair that asks for no
    // reports.
    uint32_t pairFlags = 0;
    const FilterResult result = desc.filterShader(filterAttributes(first), first.simulationFilter, filterAttributes(second),
                                                  second.simulationFilter, pairFlags, desc.filterShaderData);
    entry.generation0 = first.filterGeneration;
    entry.generation1 = second.filterGeneration;
    // Any result other than kKeep drops the pair.
    entry.keep = result == FilterResult::kKeep;
    entry.pairFlags = pairFlags;
    return entry;
}

void SceneData::forgetPairFilters(uint32_t shapeId, uint32_t liveShapes)
{
    // A sweep walks every entry: it waits until the destroyed shapes are many, or many against the live ones,
    // so destroying every shape of a large scene costs a few walks.
    constexpr size_t kSweepBatch = 256;
    destroyedFilterShapes.insert(shapeId);
    // With 1000 live shapes the sweep starts at the 256th destroyed one; with 100 live shapes it
    // starts at the 50th, as 50 * 2 is no longer below 100. With no live shapes it runs at once.
    if (destroyedFilterShapes.size() < kSweepBatch && destroyedFilterShapes.size() * 2 < liveShapes)
        return;
    std::erase_if(pairFilters,
                  [&](const auto& entry)
                  {
                      // The two halves of the key are the two shape ids, so an entry goes if
                      // either of its shapes was destroyed.
                      return destroyedFilterShapes.count(static_cast<uint32_t>(entry.first >> 32)) != 0 ||
                             destroyedFilterShapes.count(static_cast<uint32_t>(entry.first)) != 0;
                  });
    destroyedFilterShapes.clear();
}

// ---- Creation and membership -------------------------------------------------------------------------

Scene* Physics::createScene(const SceneDesc& desc)
{
    if (!desc.isValid())
    {
        KIT_INVALID("Physics::createScene: invalid descriptor (a CPU dispatcher and a filter shader are required, gravity must "
                    "be finite)");
        return nullptr;
    }
    // These two hooks are global variables of Bullet, shared by all scenes. Setting them again for
    // each scene does no harm, because childPairCallback finds the right scene through the shapes.
    gCompoundChildShapePairCallback = childPairCallback;
    gCompoundCompoundChildShapePairCallback = childPairCallback;
    Scene* scene = KitAccess::make<Scene>();
    SceneData* d = kitNew<SceneData>();
    d->scene = scene;
    d->physics = m_Data;
    d->desc = desc;
    // Bullet builds its contact and collision-algorithm pools whole at creation (4,096 entries each by default,
    // 4.4 MiB written before the first step) and takes the heap for whatever outgrows them: pools for a scene's
    // usual contacts keep an empty or small scene from paying for the largest.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kContactManifoldPoolSize;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kCollisionAlgorithmPoolSize;
    d->configuration = new btDefaultCollisionConfiguration(pools);
    d->dispatcher = new btCollisionDispatcher(d->configuration);
    // Must be in place before the first step: without it pairShapeOf has no current objects and
    // cannot resolve a Bullet shape that lacks its own user pointer.
    d->dispatcher->setNearCallback(kitNearCallback);
    d->broadphase = new btDbvtBroadphase();
    d->solver = new btSequentialImpulseConstraintSolver();
    // The world only borrows the solver, broad phase, dispatcher and configuration; SceneData
    // keeps the pointers so that release() can delete them.
    d->world = new KitWorld(*d, d->dispatcher, d->broadphase, d->solver, d->configuration);
    d->world->setGravity(toBt(desc.gravity));
    // Bullet then recomputes bounds during a step just for active objects. An object moved while
    // asleep or static needs its bounds updated explicitly.
    d->world->setForceUpdateAllAabbs(false);
    // The filter reads the scene's flags and cached verdicts through this pointer, so it is set
    // before the world can call the filter.
    d->overlapFilter.scene = d;
    d->world->getPairCache()->setOverlapFilterCallback(&d->overlapFilter);
    btContactSolverInfo& info = d->world->getSolverInfo();
    info.m_minimumSolverBatchSize = static_cast<int>(desc.solverBatchSize);
    // Also kept in desc, which the getter reads; setBounceThresholdVelocity updates both places.
    info.m_restitutionVelocityThreshold = desc.bounceThresholdVelocity;
    d->taskManager.setCpuDispatcher(desc.cpuDispatcher);
    // Both run() and release() of the task go through this pointer.
    d->stepTask.scene = d;
    KitAccess::setData(scene, d);
    m_Data->scenes.push_back(scene);
    return scene;
}

void Scene::release()
{
    SceneData* d = m_Data;
    // A step in flight uses everything deleted below, so it is waited for and its reports are
    // delivered first.
    if (d->simulating.load())
        fetchResults(true);
    // The loop ends because removeActorObjects takes the actor out of d->actors. Taking them from
    // the back leaves the earlier ones in place.
    while (!d->actors.empty())
        removeActorObjects(*d, *d->actors.back());
    std::vector<Scene*>& scenes = d->physics->scenes;
    scenes.erase(std::find(scenes.begin(), scenes.end(), this));
    // The order follows who uses whom: the world uses the other four, and the dispatcher uses
    // pools owned by the configuration, so the configuration goes last.
    delete d->world;
    delete d->solver;
    delete d->broadphase;
    delete d->dispatcher;
    delete d->configuration;
    kitDelete(d);
    KitAccess::destroy(this);
}

void Scene::addActor(Actor& actor)
{
    ActorData* a = KitAccess::data(&actor);
    if (a->scene)
        return (void)KIT_BADOP("Scene::addActor: the actor is already in a scene");
    // The flag stays set from simulate() until fetchResults() collects the step, so a step that
    // has finished but was not fetched still blocks changes. The stepping thread walks the actor
    // lists without a lock, which this rule makes possible.
    if (m_Data->simulating.load())
        return (void)KIT_BADOP("Scene::addActor: not while a step runs");
    addActorObjects(*m_Data, *a);
}

void Scene::removeActor(Actor& actor, bool wakeOnLostTouch)
{
    ActorData* a = KitAccess::data(&actor);
    if (a->scene != m_Data)
        return (void)KIT_BADOP("Scene::removeActor: the actor is not in this scene");
    if (m_Data->simulating.load())
        return (void)KIT_BADOP("Scene::removeActor: not while a step runs");
    // Waking and reporting come before the removal, since both need what it takes away: the
    // contacts to find the neighbours, and the actor's place in the tracked pairs.
    if (wakeOnLostTouch)
        m_Data->wakeTouching(*a);
    // A null shape stands for all shapes of the actor, and true marks the actor itself as removed
    // in the reports.
    m_Data->reportRemoved(*a, nullptr, true);
    removeActorObjects(*m_Data, *a);
}

uint32_t Scene::getNbActors(uint32_t typeFlags) const
{
    // The dynamics are also listed on their own: counting takes no walk over the actors.
    const uint32_t dynamics = static_cast<uint32_t>(m_Data->dynamics.size());
    // Relies on each entry of dynamics also being in actors; otherwise the subtraction would be
    // wrong or wrap around. Kinematic actors count as dynamic.
    const uint32_t statics = static_cast<uint32_t>(m_Data->actors.size()) - dynamics;
    return ((typeFlags & ActorTypeFlag::kRigidDynamic) ? dynamics : 0u) +
           ((typeFlags & ActorTypeFlag::kRigidStatic) ? statics : 0u);
}

uint32_t Scene::getActors(uint32_t typeFlags, Actor** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t index = 0, written = 0;
    for (ActorData* a : m_Data->actors)
    {
        if (!(typeFlags & (a->isDynamic() ? ActorTypeFlag::kRigidDynamic : ActorTypeFlag::kRigidStatic)))
            continue;
        // The start index counts matching actors, not list positions. With 12 matches, a start of
        // 10 and room for 4, the last two are written and 2 is returned. A caller can page by
        // adding the returned count to the start.
        if (index++ >= startIndex && written < bufferSize)
            buffer[written++] = a->actor();
    }
    return written;
}

void Scene::setGravity(const Vec3& gravity)
{
    if (!gravity.isFinite())
        return (void)KIT_INVALID("Scene::setGravity: the gravity is not finite");
    m_Data->desc.gravity = gravity;
    // Bullet passes the new gravity on to its active bodies only, so the loop below also gives it
    // to the sleeping ones, without waking them. Otherwise a body asleep now would wake later with
    // the old gravity.
    m_Data->world->setGravity(toBt(gravity));
    for (ActorData* a : m_Data->dynamics)
        if (!a->isKinematic() && !(a->actorFlags & ActorFlag::kDisableGravity))
            a->body->setGravity(toBt(gravity));
}

Vec3 Scene::getGravity() const
{
    return m_Data->desc.gravity;
}

void Scene::setBounceThresholdVelocity(float velocity)
{
    // NaN and infinity are caught by isfinite, and the previous threshold stays in force when the
    // value is refused.
    if (!std::isfinite(velocity) || velocity < 0.0f)
        return (void)KIT_INVALID("Scene::setBounceThresholdVelocity: %g is not finite and >= 0", velocity);
    m_Data->desc.bounceThresholdVelocity = velocity;
    m_Data->world->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

float Scene::getBounceThresholdVelocity() const
{
    return m_Data->desc.bounceThresholdVelocity;
}
uint32_t Scene::getFlags() const
{
    return m_Data->desc.flags;
}
void Scene::setSimulationEventCallback(SimulationEventCallback* callback)
{
    m_Data->desc.simulationEventCallback = callback;
}
SimulationEventCallback* Scene::getSimulationEventCallback() const
{
    return m_Data->desc.simulationEventCallback;
}
TaskManager* Scene::getTaskManager() const
{
    return &m_Data->taskManager;
}
CpuDispatcher* Scene::getCpuDispatcher() const
{
    return m_Data->desc.cpuDispatcher;
}
uint32_t Scene::getSolverBatchSize() const
{
    return m_Data->desc.solverBatchSize;
}
BroadPhaseType Scene::getBroadPhaseType() const
{
    return m_Data->desc.broadPhaseType;
}

uint32_t Scene::addBroadPhaseRegion(const Bounds3& bounds, bool)
{
    if (!bounds.minimum.isFinite() || !bounds.maximum.isFinite())
    {
        KIT_INVALID("Scene::addBroadPhaseRegion: the bounds are not finite");
        // Stands for no region; a region that is accepted is identified by its position in the
        // list.
        return 0xFFFFFFFF;
    }
    m_Data->regions.push_back(bounds);
    return static_cast<uint32_t>(m_Data->regions.size() - 1);
}

uint32_t Scene::getNbBroadPhaseRegions() const
{
    return static_cast<uint32_t>(m_Data->regions.size());
}

void Scene::getSimulationStatistics(SimulationStatistics& stats) const
{
    stats = SimulationStatistics();
    for (const ActorData* a : m_Data->actors)
    {
        // Shapes are counted for static and dynamic actors alike, hence before the split.
        stats.nbShapes += static_cast<uint32_t>(a->shapes.size());
        if (!a->isDynamic())
        {
            ++stats.nbStaticBodies;
            continue;
        }
        ++stats.nbDynamicBodies;
        // A kinematic actor adds to both the dynamic and the kinematic count, but not to the
        // active one, whatever its activation state.
        if (a->isKinematic())
            ++stats.nbKinematicBodies;
        else if (a->body->isActive())
            ++stats.nbActiveDynamicBodies;
    }
}

// ---- Stepping --------------------------------------------------------------------------------------

void StepTask::run()
{
    scene->step(dt);
}

void StepTask::release()
{
    // The base release comes before stepDone is set, so a thread that sees the step as done can
    // reuse the task at once.
    LightCpuTask::release();
    std::lock_guard<std::mutex> lock(scene->stepMutex);
    scene->stepDone = true;
    // Notified while the lock is held: a waiter needs that lock to see stepDone, so it cannot
    // return and go on to delete the scene while the condition variable is still in use.
    scene->stepCondition.notify_all();
}

bool Scene::simulate(float dt, BaseTask* completionTask)
{
    SceneData& d = *m_Data;
    // The isfinite test matters for NaN, which would pass the second comparison and spread through
    // every body.
    if (!std::isfinite(dt) || dt <= 0.0f)
    {
        KIT_INVALID("Scene::simulate: the step %g must be finite and > 0", dt);
        return false;
    }
    if (d.simulating.load())
    {
        KIT_BADOP("Scene::simulate: the previous step has not been fetched");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(d.stepMutex);
        // Reset before the task can start; otherwise checkResults() could take the previous step's
        // flag for this one.
        d.stepDone = false;
    }
    // The list describes one step, so it is emptied here, while no step is running to append to
    // it.
    d.refusedActors.clear();
    d.simulating.store(true);
    d.stepTask.dt = dt;
    d.stepTask.setContinuation(d.taskManager, completionTask);
    // Giving up this reference lets the task run, perhaps at once on another thread. The flags, dt
    // and continuation must all be set by then.
    d.stepTask.removeReference();
    return true;
}

bool Scene::checkResults(bool block)
{
    SceneData& d = *m_Data;
    // With no step under way the answer is true, so a caller that never stepped does not block.
    if (!d.simulating.load())
        return true;
    std::unique_lock<std::mutex> lock(d.stepMutex);
    // The condition is tested under the lock and again on each wake-up, so neither a notification
    // sent before the wait nor a spurious wake-up gives a wrong result.
    if (!d.stepDone && block)
        d.stepCondition.wait(lock, [&] { return d.stepDone; });
    return d.stepDone;
}

bool Scene::fetchResults(bool block)
{
    SceneData& d = *m_Data;
    if (d.simulating.load())
    {
        if (!checkResults(block))
            return false;
        // Cleared before the delivery, so that callbacks may add or remove actors, which is
        // refused while the flag is set.
        d.simulating.store(false);
    }
    // Runs even when no step was pending, which hands out reports that removals have queued since
    // the last call.
    d.deliverReports();
    return true;
}

uint32_t Scene::getNbRefusedActors() const
{
    // The stepping thread may be appending to the list until the results are fetched, so the count
    // reads as zero until then.
    return m_Data->simulating.load() ? 0u : static_cast<uint32_t>(m_Data->refusedActors.size());
}

Actor* const* Scene::getRefusedActors() const
{
    // Points into the scene's own vector: the next simulate() empties it, so the pointer should be
    // read together with getNbRefusedActors and not kept.
    return m_Data->refusedActors.data();
}

void SceneData::step(float dt)
{
    beforeStep(dt);
    // Zero substeps puts Bullet in variable-step mode: it advances once by exactly dt, with no
    // leftover time and no interpolation. A dt of 1/30 is one step of 1/30, not two of 1/60.
    world->stepSimulation(dt, 0, dt);
    afterStep(dt);
    // The task is released by the dispatcher after run(); the step counts as done only then, so that the
    // next simulate() never touches the task while its release still runs.
}

namespace
{
static_assert(sizeof(btScalar) == sizeof(float), "saved body states keep Bullet's values exactly as floats");
// Nine basis floats take 36 bytes and three vectors another 36, which leaves 4 for the index and
// the activation state together.
static_assert(sizeof(SceneData::SavedBodyState) == 76, "a saved body state packs its place and activation in one word");

// Keeps three floats per vector; btVector3 has an unused fourth one and 16-byte alignment, which
// would enlarge every saved state.
void saveVector(float (&to)[3], const btVector3& from)
{
    to[0] = from.x();
    to[1] = from.y();
    to[2] = from.z();
}

btVector3 savedVector(const float (&from)[3])
{
    return btVector3(from[0], from[1], from[2]);
}

// Copies the pose of the centre of mass, both velocities and the activation state: what
// refuseNonFiniteStates needs to undo a step.
void saveBodyState(SceneData::SavedBodyState& saved, const ActorData& actor)
{
    const btRigidBody& body = *actor.body;
    saved.dynamicIndex = actor.dynamicIndex;
    const btMatrix3x3& basis = body.getWorldTransform().getBasis();
    for (int row = 0; row < 3; ++row)
        saveVector(saved.basis[row], basis[row]);
    saveVector(saved.origin, body.getWorldTransform().getOrigin());
    saveVector(saved.linearVelocity, body.getLinearVelocity());
    saveVector(saved.angularVelocity, body.getAngularVelocity());
    saved.activationState = body.getActivationState();
}
} // namespace

void SceneData::beforeStep(float dt)
{
    for (ActorData* a : refilterQueue)
    {
        // Cleared as the entry is handled, so that the actor can be queued again for a later step.
        a->refilterQueued = false;
        // Refreshing a proxy drops its stored pairs and finds them anew, which makes Bullet ask
        // needBroadphaseCollision again. Without it, pairs stored earlier would live on under the
        // old filter data.
        if (a->isDynamic())
            world->refreshBroadphaseProxy(a->body);
        for (ShapeData* s : a->shapes)
            if (s->object)
                world->refreshBroadphaseProxy(s->object);
    }
    refilterQueue.clear();
    uint32_t iterations = 1;
    savedStates.clear();
    // Sized once for every moving body: growing by doubling would keep up to twice the bodies' states, and the
    // smaller arrays it let go of would stay behind as holes in the heap.
    if (savedStates.capacity() < dynamics.size())
        savedStates.reserve(dynamics.size());
    for (ActorData* a : dynamics)
    {
        btRigidBody* body = a->body;
        if (a->isKinematic())
        {
            // Bullet places a body by its centre of mass, so the actor's target is carried over by
            // cmassLocal; an identity offset skips the multiplication. This has to precede the
            // step, so that Bullet sees the move as part of it.
            if (a->hasTarget)
                body->setWorldTransform(toBt(a->cmassLocal == Transform() ? a->target() : a->target() * a->cmassLocal));
            continue;
        }
        // Bullet has one iteration count for the whole world, so the most demanding actor sets it:
        // 4 + 1 on one and 8 + 2 on another give 10. Sleeping actors count too, since this comes
        // before the activity test.
        iterations = std::max(iterations, a->positionIterations + a->velocityIterations);
        if (!body->isActive())
            continue;
        // Taken before acceleration, damping and the speed limit touch the body, so a refused step
        // restores the velocities as they were before it.
        saveBodyState(savedStates.emplace_back(), *a);
        btVector3 w = body->getAngularVelocity();
        // The acceleration acts for one step and is then cleared. A sleeping body was skipped
        // above and keeps its own until a step finds it awake.
        if (!(a->pendingAngularAcceleration == Vec3()))
        {
            w += toBt(a->pendingAngularAcceleration) * dt;
            a->pendingAngularAcceleration = Vec3();
        }
        // A damping of 0.5 at dt 0.02 scales the velocity by 0.99. A damping of 100 would give 1 -
        // 2 = -1 and turn the body round, so the factor stops at zero.
        if (a->linearDamping > 0.0f)
            body->setLinearVelocity(body->getLinearVelocity() * std::max(0.0f, 1.0f - a->linearDamping * dt));
        if (a->angularDamping > 0.0f)
            w *= std::max(0.0f, 1.0f - a->angularDamping * dt);
        const float speed2 = w.length2();
        // Compares squares, so the root is taken only when the limit is exceeded, where the speed
        // cannot be zero. A spin of 200 under a limit of 100 is scaled by 0.5 and keeps its axis.
        // Coming last, the limit also covers the acceleration just added.
        if (speed2 > a->maxAngularVelocity * a->maxAngularVelocity)
            w *= a->maxAngularVelocity / std::sqrt(speed2);
        body->setAngularVelocity(w);
    }
    world->getSolverInfo().m_numIterations = static_cast<int>(iterations);
    for (JointData* j : joints)
    {
        // A joint the solver does not reach this step, for instance one between sleeping bodies,
        // then reads as carrying no load instead of repeating its last one.
        j->feedback.m_appliedForceBodyA.setZero();
        j->feedback.m_appliedTorqueBodyA.setZero();
        j->feedback.m_appliedForceBodyB.setZero();
        j->feedback.m_appliedTorqueBodyB.setZero();
    }
}

namespace
{
// Checks position, all three basis rows and both velocities, since an overflow can show in one of
// them before the others.
bool isFiniteBodyState(const btRigidBody& body)
{
    const btTransform& t = body.getWorldTransform();
    return isFiniteBt(t.getOrigin()) && isFiniteBt(t.getBasis()[0]) && isFiniteBt(t.getBasis()[1]) &&
           isFiniteBt(t.getBasis()[2]) && isFiniteBt(body.getLinearVelocity()) && isFiniteBt(body.getAngularVelocity());
}
} // namespace

void SceneData::refuseNonFiniteStates()
{
    // A step too long for the values it integrates (a huge dt, a huge velocity) overflows to infinity or NaN, or
    // sweeps bounds so large that Bullet takes the body out of the simulation for good. Such a body goes back to
    // its state before the step, in the simulation, with its bounds recomputed.
    for (const SavedBodyState& saved : savedStates)
    {
        // The saved index still fits because actors cannot join or leave between beforeStep and
        // this point.
        ActorData& actor = *dynamics[saved.dynamicIndex];
        btRigidBody* body = actor.body;
        // Bullet disables a body whose bounds have grown too large, and its values may still be
        // finite then, so the activation state is checked as well. A body that was disabled before
        // the step is not counted.
        const bool disabled = body->getActivationState() == DISABLE_SIMULATION && saved.activationState != DISABLE_SIMULATION;
        if (!disabled && isFiniteBodyState(*body))
            continue;
        const btTransform transform(btMatrix3x3(saved.basis[0][0], saved.basis[0][1], saved.basis[0][2], saved.basis[1][0],
                                                saved.basis[1][1], saved.basis[1][2], saved.basis[2][0], saved.basis[2][1],
                                                saved.basis[2][2]),
                                    savedVector(saved.origin));
        const btVector3 linearVelocity = savedVector(saved.linearVelocity);
        const btVector3 angularVelocity = savedVector(saved.angularVelocity);
        body->setCenterOfMassTransform(transform);
        body->setInterpolationWorldTransform(transform);
        body->setLinearVelocity(linearVelocity);
        body->setAngularVelocity(angularVelocity);
        // setCenterOfMassTransform copied the body's velocities of that moment, possibly not
        // finite, into the interpolation velocities, so these are written again from the saved
        // ones.
        body->setInterpolationLinearVelocity(linearVelocity);
        body->setInterpolationAngularVelocity(angularVelocity);
        body->clearForces();
        // Plain setActivationState does not lead out of DISABLE_SIMULATION; the forced version
        // does.
        body->forceActivationState(saved.activationState);
        body->setDeactivationTime(0.0f);
        // Comes after the pose and activation are restored: bounds computed from the failed pose
        // would make Bullet disable the body again.
        world->updateSingleAabb(body);
        refusedActors.push_back(actor.actor());
    }
}

void SceneData::afterStep(float dt)
{
    // Runs first, so that the speed limit, the joints and the reports below work on the restored
    // states.
    refuseNonFiniteStates();
    for (ActorData* a : dynamics)
    {
        // A kinematic target holds for one step; the next move needs a new one.
        if (a->isKinematic())
            a->hasTarget = false;
        else if (a->body->isActive())
        {
            // The limit set in beforeStep can be exceeded again by the impulses of contacts and
            // joints, so it is applied once more to the result.
            const btVector3 w = a->body->getAngularVelocity();
            const float speed2 = w.length2();
            if (speed2 > a->maxAngularVelocity * a->maxAngularVelocity)
                a->body->setAngularVelocity(w * (a->maxAngularVelocity / std::sqrt(speed2)));
        }
        placeOwnObjects(*a);
    }
    for (JointData* j : joints)
        j->readForce(dt);
    gatherReports();
    aabbsStale = true;
    touchPartnersBuilt = false; // the step changed the contacts
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<std::pair<ActorData*, ActorData*>>().swap(touchPartners);
}

void SceneData::combineMaterials()
{
    // After a change that may give a contact other values, every contact is combined once, sleeping ones too.
    const bool everyContact = combinedMaterialGeneration != getContactMaterialGeneration();
    combinedMaterialGeneration = getContactMaterialGeneration();
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        // A contact between two sleeping objects keeps what it was combined to while they were awake (no contact
        // points are added while both sleep), so resting piles cost nothing here.
        if (n == 0 || (!everyContact && m->getBody0()->getActivationState() == ISLAND_SLEEPING &&
                       m->getBody1()->getActivationState() == ISLAND_SLEEPING))
            continue;
        // A manifold belongs to one pair of shapes here, so the indices of its first point find
        // the shapes for all its points, which then share one friction and one restitution.
        const btManifoldPoint& first = m->getContactPoint(0);
        const ShapeData* s0 = shapeOfObject(m->getBody0(), first.m_index0);
        const ShapeData* s1 = shapeOfObject(m->getBody1(), first.m_index1);
        if (!s0 || !s1 || s0->materials.empty() || s1->materials.empty())
            continue;
        // The first material of each shape speaks for the whole shape.
        const Material* m0 = s0->materials[0];
        const Material* m1 = s1->materials[0];
        // Bullet has a single friction coefficient per contact, and the dynamic one is used for
        // it. The two materials may ask for different modes; strongest() settles which applies.
        const float friction = combine(m0->getDynamicFriction(), m1->getDynamicFriction(),
                                       strongest(m0->getFrictionCombineMode(), m1->getFrictionCombineMode()));
        const float restitution = combine(m0->getRestitution(), m1->getRestitution(),
                                          strongest(m0->getRestitutionCombineMode(), m1->getRestitutionCombineMode()));
        for (int p = 0; p < n; ++p)
        {
            btManifoldPoint& point = m->getContactPoint(p);
            point.m_combinedFriction = friction;
            point.m_combinedRestitution = restitution;
        }
    }
}

// ---- Reports ---------------------------------------------------------------------------------------

namespace
{
// For these two types the index in a contact point is passed on as a face; for other shapes it is
// no face and the reports carry 0xFFFFFFFF.
bool isMeshShape(const ShapeData& s)
{
    return s.geometry.type == GeometryType::kTriangleMesh || s.geometry.type == GeometryType::kHeightField;
}

// One report in the making: all manifolds of a shape pair add their points to it, in the shape
// order of the manifold met first.
struct PendingContact
{
    TrackedPair pair;
    uint32_t events = 0;
    std::vector<ContactPairPoint> points;
};
} // namespace

// Compares the pairs touching now with those of the previous step, kept in touching and
// triggering, to tell found, persisting and lost touches apart. It runs on the stepping thread and
// only queues; the callback is called later from deliverReports.
void SceneData::gatherReports()
{
    SimulationEventCallback* callback = desc.simulationEventCallback;
    if (!callback)
    {
        touching.clear();
        triggering.clear();
        // Sleep states are followed even without a callback, so one installed later does not hear
        // of old changes. The pair lists are emptied instead, so touches that exist at that time
        // are reported to it as found.
        for (ActorData* a : dynamics)
            a->wasSleeping = a->body->getActivationState() == ISLAND_SLEEPING;
        return;
    }
    for (ActorData* a : dynamics)
    {
        const bool sleeping = a->body->getActivationState() == ISLAND_SLEEPING;
        // Only a change since the last step is reported, not the state itself.
        if (sleeping != a->wasSleeping)
            (sleeping ? sleepReports : wakeReports).push_back(a->actor());
        a->wasSleeping = sleeping;
    }

    // Keyed by shape pair, so several manifolds of one pair count as one touch.
    std::map<uint64_t, TrackedPair> nowTouching, nowTriggering;
    std::vector<PendingContact> pending;
    std::unordered_map<uint64_t, size_t> pendingIndex;
    const int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0)
            continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        ShapeData* s0 = shapeOfObject(m->getBody0(), first.m_index0);
        ShapeData* s1 = shapeOfObject(m->getBody1(), first.m_index1);
        if (!s0 || !s1 || s0->actor == s1->actor)
            continue;
        const bool trigger = s0->isTrigger() || s1->isTrigger();
        const PairFilterEntry& filter = pairFilter(*s0, *s1);
        if (!filter.keep)
            continue;
        const uint64_t key = pairKey(s0->id, s1->id);
        if (trigger)
        {
            // A trigger fires on real overlap, so a point at distance 0 is not enough. One such
            // point settles it for the whole manifold.
            for (int p = 0; p < n; ++p)
                if (m->getContactPoint(p).getDistance() < 0.0f)
                {
                    nowTriggering.emplace(key, TrackedPair{s0, s1, filter.pairFlags, true});
                    break;
                }
            continue;
        }
        // A pair that asks for no touch report is not tracked at all, which saves its bookkeeping
        // in each step.
        if (!(filter.pairFlags & (PairFlag::kNotifyTouchFound | PairFlag::kNotifyTouchPersists | PairFlag::kNotifyTouchLost)))
            continue;
        // Shapes count as touching up to the sum of their contact offsets. With 0.02 on each side,
        // a point at 0.03 counts and one at 0.05 does not.
        const float threshold = s0->contactOffset + s1->contactOffset;
        bool touchingNow = false;
        for (int p = 0; p < n && !touchingNow; ++p)
            touchingNow = m->getContactPoint(p).getDistance() <= threshold;
        if (!touchingNow)
            continue;
        nowTouching.emplace(key, TrackedPair{s0, s1, filter.pairFlags, false});
        // touching still holds the previous step here; it is replaced only after the lost touches
        // have been found.
        const bool before = touching.count(key) != 0;
        const uint32_t events = filter.pairFlags & (before ? PairFlag::kNotifyTouchPersists : PairFlag::kNotifyTouchFound);
        // A pair that wants just the lost report ends here, already recorded in nowTouching, so
        // its end can be noticed later.
        if (!events)
            continue;
        auto found = pendingIndex.find(key);
        if (found == pendingIndex.end())
        {
            // An index is stored because pending may move its elements as it grows; the reference
            // taken below lasts only for this manifold.
            found = pendingIndex.emplace(key, pending.size()).first;
            pending.push_back(PendingContact{TrackedPair{s0, s1, filter.pairFlags, false}, events, {}});
        }
        PendingContact& contact = pending[found->second];
        if (!(filter.pairFlags & PairFlag::kNotifyContactPoints))
            continue;
        const bool swapped = contact.pair.shape0 != s0; // a second manifold of the pair, listed the other way
        for (int p = 0; p < n; ++p)
        {
            const btManifoldPoint& point = m->getContactPoint(p);
            if (point.getDistance() > threshold)
                continue;
            ContactPairPoint out;
            // Halfway between the two surface points, which coincide only when the shapes just
            // touch; a negative separation means they overlap.
            out.position = fromBt((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            out.separation = point.getDistance();
            // Bullet's normal points from its body 1 towards body 0. For a manifold listed the
            // other way it is negated, so all points of a report share one direction, and the
            // impulse and face indices follow the same order.
            out.normal = fromBt(swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
            out.impulse = out.normal * point.getAppliedImpulse();
            const uint32_t face0 = isMeshShape(*s0) ? static_cast<uint32_t>(point.m_index0) : 0xFFFFFFFF;
            const uint32_t face1 = isMeshShape(*s1) ? static_cast<uint32_t>(point.m_index1) : 0xFFFFFFFF;
            out.internalFaceIndex0 = swapped ? face1 : face0;
            out.internalFaceIndex1 = swapped ? face0 : face1;
            contact.points.push_back(out);
        }
    }
    for (PendingContact& c : pending)
    {
        ContactReport report;
        report.header.actors[0] = c.pair.shape0->actor->rigid();
        report.header.actors[1] = c.pair.shape1->actor->rigid();
        report.pair.shapes[0] = c.pair.shape0->shape();
        report.pair.shapes[1] = c.pair.shape1->shape();
        report.pair.events = c.events;
        report.pair.contactCount = static_cast<uint32_t>(c.points.size());
        report.pair.flags = c.points.empty() ? 0 : ContactPairFlag::kHasImpulses;
        // Stores an offset, since contactPoints may still move as it grows. With 5 points queued
        // already, a pair with 3 gets offset 5 and owns entries 5 to 7.
        report.firstPoint = static_cast<uint32_t>(contactPoints.size());
        contactPoints.insert(contactPoints.end(), c.points.begin(), c.points.end());
        contactReports.push_back(report);
    }
    for (const auto& [key, pair] : touching)
    {
        // Uses the flags stored when the pair last touched, so no new filter call is needed to
        // know whether the end of the touch is wanted.
        if (nowTouching.count(key) || !(pair.pairFlags & PairFlag::kNotifyTouchLost))
            continue;
        ContactReport report;
        report.header.actors[0] = pair.shape0->actor->rigid();
        report.header.actors[1] = pair.shape1->actor->rigid();
        report.pair.shapes[0] = pair.shape0->shape();
        report.pair.shapes[1] = pair.shape1->shape();
        report.pair.events = PairFlag::kNotifyTouchLost;
        report.firstPoint = static_cast<uint32_t>(contactPoints.size());
        contactReports.push_back(report);
    }
    // After this, touching holds the present step as the basis for the next comparison.
    touching.swap(nowTouching);

    auto triggerReport = [&](const TrackedPair& pair, uint32_t status)
    {
        // The shapes come in manifold order, so the trigger may be either one; the report puts it
        // in the trigger fields whichever it is.
        const bool firstIsTrigger = pair.shape0->isTrigger();
        const ShapeData* t = firstIsTrigger ? pair.shape0 : pair.shape1;
        const ShapeData* o = firstIsTrigger ? pair.shape1 : pair.shape0;
        TriggerPair report;
        report.triggerShape = t->shape();
        report.triggerActor = t->actor->rigid();
        report.otherShape = o->shape();
        report.otherActor = o->actor->rigid();
        report.status = status;
        triggerReports.push_back(report);
    };
    for (const auto& [key, pair] : nowTriggering)
        if (!triggering.count(key) && (pair.pairFlags & PairFlag::kNotifyTouchFound))
            triggerReport(pair, PairFlag::kNotifyTouchFound);
    for (const auto& [key, pair] : triggering)
        if (!nowTriggering.count(key) && (pair.pairFlags & PairFlag::kNotifyTouchLost))
            triggerReport(pair, PairFlag::kNotifyTouchLost);
    // Swapped after both comparisons, as each needs the old and the new list.
    triggering.swap(nowTriggering);
}

// Ends the tracked pairs of an actor or of one shape outside a step. Each entry is erased whether
// or not it is reported, so later steps neither follow pointers to a removed shape nor report the
// same loss twice. The reports wait for the next fetchResults.
void SceneData::reportRemoved(ActorData& actor, ShapeData* onlyShape, bool actorRemoved)
{
    auto involves = [&](const ShapeData* s) { return onlyShape ? s == onlyShape : s->actor == &actor; };
    const bool reporting = desc.simulationEventCallback != nullptr;
    for (auto it = touching.begin(); it != touching.end();)
    {
        const TrackedPair& pair = it->second;
        const bool r0 = involves(pair.shape0), r1 = involves(pair.shape1);
        if (!r0 && !r1)
        {
            ++it;
            continue;
        }
        if (reporting && (pair.pairFlags & PairFlag::kNotifyTouchLost))
        {
            ContactReport report;
            report.header.actors[0] = pair.shape0->actor->rigid();
            report.header.actors[1] = pair.shape1->actor->rigid();
            // Removing a single shape leaves the actor in the scene, so the header flags are set
            // only when the actor goes; the shape flags are set either way.
            if (actorRemoved)
                report.header.flags =
                    (r0 ? ContactPairHeaderFlag::kRemovedActor0 : 0) | (r1 ? ContactPairHeaderFlag::kRemovedActor1 : 0);
            report.pair.shapes[0] = pair.shape0->shape();
            report.pair.shapes[1] = pair.shape1->shape();
            report.pair.events = PairFlag::kNotifyTouchLost;
            report.pair.flags = (r0 ? ContactPairFlag::kRemovedShape0 : 0) | (r1 ? ContactPairFlag::kRemovedShape1 : 0);
            report.firstPoint = static_cast<uint32_t>(contactPoints.size());
            contactReports.push_back(report);
        }
        // erase() returns the next entry, which keeps the walk valid while the map shrinks. The
        // reference to the pair is dead from here on.
        it = touching.erase(it);
    }
    for (auto it = triggering.begin(); it != triggering.end();)
    {
        const TrackedPair& pair = it->second;
        const bool r0 = involves(pair.shape0), r1 = involves(pair.shape1);
        if (!r0 && !r1)
        {
            ++it;
            continue;
        }
        if (reporting && (pair.pairFlags & PairFlag::kNotifyTouchLost))
        {
            const bool firstIsTrigger = pair.shape0->isTrigger();
            TriggerPair report;
            report.triggerShape = (firstIsTrigger ? pair.shape0 : pair.shape1)->shape();
            report.triggerActor = (firstIsTrigger ? pair.shape0 : pair.shape1)->actor->rigid();
            report.otherShape = (firstIsTrigger ? pair.shape1 : pair.shape0)->shape();
            report.otherActor = (firstIsTrigger ? pair.shape1 : pair.shape0)->actor->rigid();
            report.status = PairFlag::kNotifyTouchLost;
            // Turns first and second into trigger and other, so the flags match the fields filled
            // above.
            const bool triggerRemoved = firstIsTrigger ? r0 : r1, otherRemoved = firstIsTrigger ? r1 : r0;
            report.flags = (triggerRemoved ? TriggerPairFlag::kRemovedShapeTrigger : 0) |
                           (otherRemoved ? TriggerPairFlag::kRemovedShapeOther : 0);
            triggerReports.push_back(report);
        }
        it = triggering.erase(it);
    }
}

namespace
{
using TouchPartner = std::pair<ActorData*, ActorData*>;

// Compares by the first actor alone, which lets a binary search find the start of an actor's run
// without knowing any partner.
bool touchPartnerBefore(const TouchPartner& entry, const ActorData* actor)
{
    return entry.first < actor;
}
} // namespace

// Each contact is entered in both directions and the list is sorted, so an actor's partners lie
// side by side. Contacts A-B and A-C give (A, B), (A, C), (B, A), (C, A) when the addresses rise
// in that order.
void SceneData::buildTouchPartners()
{
    touchPartners.clear();
    const int count = dispatcher->getNumManifolds();
    touchPartners.reserve(2 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0)
            continue;
        ActorData* a0 = static_cast<ActorData*>(m->getBody0()->getUserPointer());
        ActorData* a1 = static_cast<ActorData*>(m->getBody1()->getUserPointer());
        if (!a0 || !a1 || a0 == a1)
            continue;
        touchPartners.emplace_back(a0, a1);
        touchPartners.emplace_back(a1, a0);
    }
    // Several manifolds between two actors leave repeated entries, which cost only a second wake
    // call.
    std::sort(touchPartners.begin(), touchPartners.end());
    touchPartnersBuilt = true;
}

// Gives an empty span for an actor without contacts. The span points into touchPartners, so it
// lasts until the list is rebuilt or dropped after a step.
std::span<std::pair<ActorData*, ActorData*>> SceneData::touchPartnersOf(const ActorData& actor)
{
    const auto first = std::lower_bound(touchPartners.begin(), touchPartners.end(), &actor, touchPartnerBefore);
    auto last = first;
    while (last != touchPartners.end() && last->first == &actor)
        ++last;
    return {first, last};
}

void SceneData::forgetTouchPartners(const ActorData& actor)
{
    // With no list built there is nothing to forget; a later build starts from the contacts that
    // exist then.
    if (!touchPartnersBuilt)
        return;
    for (TouchPartner& own : touchPartnersOf(actor))
    {
        // Entries are blanked, not erased, in both directions. That keeps the first members in
        // order for the binary search and leaves no pointer to this actor as anyone's partner.
        if (own.second)
            for (TouchPartner& back : touchPartnersOf(*own.second))
                if (back.second == &actor)
                    back.second = nullptr;
        own.second = nullptr;
    }
}

void SceneData::wakeTouching(ActorData& actor)
{
    // The list is built on the first need after a step and reused, so removing many actors in a
    // row sorts the contacts once.
    if (!touchPartnersBuilt)
        buildTouchPartners();
    // Whether a partner moves is read now, as the removal happens: it may have turned kinematic since the step.
    for (const TouchPartner& entry : touchPartnersOf(actor))
        if (ActorData* o = entry.second; o && o->isDynamic() && !o->isKinematic())
            o->body->activate(true);
}

void SceneData::deliverReports()
{
    // Read once, so a callback that installs another one changes only the next delivery.
    SimulationEventCallback* callback = desc.simulationEventCallback;
    // Swapped out first: a callback may remove actors, which queues reports for the next delivery.
    std::vector<ConstraintInfo> breaks;
    std::vector<Actor*> wakes, sleeps;
    std::vector<ContactReport> contacts;
    std::vector<ContactPairPoint> points;
    std::vector<TriggerPair> triggers;
    breaks.swap(breakReports);
    wakes.swap(wakeReports);
    sleeps.swap(sleepReports);
    contacts.swap(contactReports);
    points.swap(contactPoints);
    triggers.swap(triggerReports);
    // With no callback the reports swapped out above are dropped, which keeps the queues from
    // growing.
    if (!callback)
        return;
    if (!breaks.empty())
        callback->onConstraintBreak(breaks.data(), static_cast<uint32_t>(breaks.size()));
    if (!wakes.empty())
        callback->onWake(wakes.data(), static_cast<uint32_t>(wakes.size()));
    if (!sleeps.empty())
        callback->onSleep(sleeps.data(), static_cast<uint32_t>(sleeps.size()));
    for (ContactReport& report : contacts)
    {
        // The offsets become pointers only now, when points can no longer move. The array is
        // local, so a callback must copy any points it wants to keep.
        report.pair.points = report.pair.contactCount ? points.data() + report.firstPoint : nullptr;
        callback->onContact(report.header, &report.pair, 1);
    }
    if (!triggers.empty())
        callback->onTrigger(triggers.data(), static_cast<uint32_t>(triggers.size()));
}
} // namespace physkit

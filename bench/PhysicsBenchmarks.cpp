// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Physics: one simulation step of the benchmark ragdoll through the engine (game objects with rigid bodies, box and
// capsule colliders and character joints, one PhysicsManager::Simulate), through the physics kit alone and through
// Bullet alone, all at the same solver iteration count; and destroying 1k, 10k and 100k rigid bodies, whose time per
// body stays flat when removal is linear. The ragdoll is dropped anew every kDropSteps steps (outside the timing), so
// every step sees the same mix of falling, contacts and joints and nothing falls asleep.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/Benchmarks/RagdollDescription.h"
#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitJoint.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "bench/BenchmarkCases.h"

namespace
{
using namespace ragdoll_bench;

constexpr float kPhysicsStep = 1.0f / 60.0f;
constexpr int kDropSteps = 120;
// The engine's default: 6 position and 1 velocity iteration, which the kit runs as 7 solver iterations.
constexpr int kPositionIterations = 6, kVelocityIterations = 1;
constexpr float kRadiansToDegrees = 57.29578f;

PhysicsManager* s_PhysicsManager = nullptr;

// The object model with the physics classes, as the engine starts it; the manager's class hook starts the kit.
PhysicsManager& PhysicsWorld()
{
    if (s_PhysicsManager != nullptr)
        return *s_PhysicsManager;
    ExecuteInitializations();
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    RegisterPhysicsClasses();
    GetTypeRegistry().Initialize();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    FillManagerTypes();
    GetTypeRegistry().CallInitializeClass();
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
    s_PhysicsManager = static_cast<PhysicsManager*>(Object::CreateByType(
        TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerPhysics, s_PhysicsManager);
    return *s_PhysicsManager;
}

Transform& TransformOf(GameObject& object)
{
    return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
}

template <class T> T& ComponentOf(GameObject& object)
{
    return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>()));
}

// ---- The engine ---------------------------------------------------------------------------------------------------

class EngineRagdoll
{
public:
    EngineRagdoll()
    {
        GameObject* platform = CreateGameObjectWithComponents(core::string("Platform"), "Transform", "BoxCollider", nullptr);
        ComponentOf<BoxCollider>(*platform).SetSize(Vector3f(10, 1, 10));
        m_Objects.push_back(platform);
        std::vector<Rigidbody*> bodies;
        for (const Part& part : kParts)
        {
            GameObject* object = CreateGameObjectWithComponents(core::string(part.name), "Transform", nullptr);
            TransformOf(*object).SetPosition(Vector3f(part.x, part.y, 0));
            AddComponentsByName(*object, "Rigidbody", part.box ? "BoxCollider" : "CapsuleCollider", nullptr);
            if (part.box)
                ComponentOf<BoxCollider>(*object).SetSize(Vector3f(2 * part.a, 2 * part.b, 2 * part.c));
            else
            {
                CapsuleCollider& capsule = ComponentOf<CapsuleCollider>(*object);
                capsule.SetRadius(part.a);
                capsule.SetHeight(part.b + 2 * part.a);
                capsule.SetDirection(part.alongX ? 0 : 1);
            }
            Rigidbody& body = ComponentOf<Rigidbody>(*object);
            body.SetSolverIterations(kPositionIterations);
            body.SetSolverVelocityIterations(kVelocityIterations);
            bodies.push_back(&body);
            m_Objects.push_back(object);
        }
        for (const Link& link : kLinks)
        {
            GameObject& child = *m_Objects[size_t(link.child) + 1];
            AddComponentsByName(child, "CharacterJoint", nullptr);
            CharacterJoint& joint = ComponentOf<CharacterJoint>(child);
            joint.SetConnectedBody(bodies[size_t(link.parent)]);
            const Part& part = kParts[link.child];
            joint.SetAnchor(Vector3f(link.x - part.x, link.y - part.y, 0));
            SoftJointLimit limit;
            limit.limit = -kTwistSpan * kRadiansToDegrees;
            joint.SetLowTwistLimit(limit);
            limit.limit = kTwistSpan * kRadiansToDegrees;
            joint.SetHighTwistLimit(limit);
            limit.limit = kSwingSpan * kRadiansToDegrees;
            joint.SetSwing1Limit(limit);
            joint.SetSwing2Limit(limit);
        }
        bodies[1]->AddTorque(Vector3f(0, 0, 3.0f), 1);
    }
    ~EngineRagdoll()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectWithRules(*it, true);
    }
    EngineRagdoll(const EngineRagdoll&) = delete;
    EngineRagdoll& operator=(const EngineRagdoll&) = delete;

private:
    std::vector<GameObject*> m_Objects;
};

// ---- Bullet alone -------------------------------------------------------------------------------------------------

class BulletRagdoll
{
public:
    BulletRagdoll() : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration)
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        m_World.getSolverInfo().m_numIterations = kPositionIterations + kVelocityIterations;
        AddBody(new btBoxShape(btVector3(5, 0.5f, 5)), btVector3(0, 0, 0), 0.0f);
        std::vector<btRigidBody*> parts;
        for (const Part& p : kParts)
        {
            btCollisionShape* shape =
                p.box ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(p.a, p.b, p.c)))
                      : (p.alongX ? static_cast<btCollisionShape*>(new btCapsuleShapeX(p.a, p.b)) : new btCapsuleShape(p.a, p.b));
            parts.push_back(AddBody(shape, btVector3(p.x, p.y, 0), 1.0f));
        }
        for (const Link& l : kLinks)
        {
            btRigidBody* a = parts[size_t(l.parent)];
            btRigidBody* b = parts[size_t(l.child)];
            const btVector3 anchor(l.x, l.y, 0);
            btTransform frameA, frameB;
            frameA.setIdentity();
            frameB.setIdentity();
            frameA.setOrigin(a->getCenterOfMassTransform().inverse() * anchor);
            frameB.setOrigin(b->getCenterOfMassTransform().inverse() * anchor);
            btConeTwistConstraint* joint = new btConeTwistConstraint(*a, *b, frameA, frameB);
            joint->setLimit(kSwingSpan, kSwingSpan, kTwistSpan);
            m_World.addConstraint(joint, true);
            m_Joints.push_back(joint);
        }
        parts[1]->applyTorqueImpulse(btVector3(0, 0, 3.0f));
    }
    ~BulletRagdoll()
    {
        for (btTypedConstraint* joint : m_Joints)
        {
            m_World.removeConstraint(joint);
            delete joint;
        }
        for (btRigidBody* body : m_Bodies)
        {
            m_World.removeRigidBody(body);
            delete body;
        }
        for (btCollisionShape* shape : m_Shapes)
            delete shape;
    }
    BulletRagdoll(const BulletRagdoll&) = delete;
    BulletRagdoll& operator=(const BulletRagdoll&) = delete;

    void Step() { m_World.stepSimulation(kPhysicsStep, 0, kPhysicsStep); }

private:
    btRigidBody* AddBody(btCollisionShape* shape, const btVector3& position, float mass)
    {
        m_Shapes.push_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(position);
        btRigidBody* body = new btRigidBody(info);
        m_World.addRigidBody(body);
        m_Bodies.push_back(body);
        return body;
    }

    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    std::vector<btCollisionShape*> m_Shapes;
    std::vector<btRigidBody*> m_Bodies;
    std::vector<btTypedConstraint*> m_Joints;
};

// ---- The kit alone, in a scene of its own stepped inline ----------------------------------------------------------

class InlineKitDispatcher : public physkit::CpuDispatcher
{
public:
    void submitTask(physkit::BaseTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

class KitRagdoll
{
public:
    KitRagdoll()
    {
        using namespace physkit;
        Physics& physics = *GetPhysicsKit().physics;
        m_Material = physics.createMaterial(0.6f, 0.6f, 0.0f);
        SceneDesc desc;
        desc.gravity = Vec3(0, -9.81f, 0);
        desc.cpuDispatcher = &m_Dispatcher;
        desc.solverBatchSize = 32;
        desc.flags = SceneFlag::kEnableCCD | SceneFlag::kEnablePCM;
        m_Scene = physics.createScene(desc);
        RigidStatic* platform = physics.createRigidStatic(physkit::Transform());
        platform->createShape(BoxGeometry(5, 0.5f, 5), *m_Material);
        m_Scene->addActor(*platform);
        m_Actors.push_back(platform);
        // A capsule standing along y is a kit capsule (along x) in an actor turned a quarter about z.
        const Quat upright(0, 0, 0.70710677f, 0.70710677f);
        std::vector<RigidDynamic*> parts;
        for (const Part& p : kParts)
        {
            const bool turned = !p.box && !p.alongX;
            RigidDynamic* body = physics.createRigidDynamic(physkit::Transform(Vec3(p.x, p.y, 0), turned ? upright : Quat()));
            if (p.box)
                body->createShape(BoxGeometry(p.a, p.b, p.c), *m_Material);
            else
                body->createShape(CapsuleGeometry(p.a, 0.5f * p.b), *m_Material);
            RigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
            body->setSolverIterationCounts(kPositionIterations, kVelocityIterations);
            m_Scene->addActor(*body);
            parts.push_back(body);
            m_Actors.push_back(body);
        }
        for (const Link& l : kLinks)
        {
            RigidDynamic* a = parts[size_t(l.parent)];
            RigidDynamic* b = parts[size_t(l.child)];
            const physkit::Transform anchor(Vec3(l.x, l.y, 0));
            D6Joint* joint =
                physics.createD6Joint(a, a->getGlobalPose().getInverse() * anchor, b, b->getGlobalPose().getInverse() * anchor);
            joint->setMotion(D6Axis::kTwist, D6Motion::kLimited);
            joint->setMotion(D6Axis::kSwing1, D6Motion::kLimited);
            joint->setMotion(D6Axis::kSwing2, D6Motion::kLimited);
            joint->setTwistLimit(JointAngularLimitPair(-kTwistSpan, kTwistSpan));
            joint->setSwingLimit(JointLimitCone(kSwingSpan, kSwingSpan));
            m_Joints.push_back(joint);
        }
        parts[1]->addTorque(Vec3(0, 0, 3.0f), ForceMode::kImpulse);
    }
    ~KitRagdoll()
    {
        for (physkit::D6Joint* joint : m_Joints)
            joint->release();
        for (physkit::Actor* actor : m_Actors)
            actor->release();
        m_Scene->release();
        m_Material->release();
    }
    KitRagdoll(const KitRagdoll&) = delete;
    KitRagdoll& operator=(const KitRagdoll&) = delete;

    void Step()
    {
        m_Scene->simulate(kPhysicsStep);
        m_Scene->fetchResults(true);
    }

private:
    InlineKitDispatcher m_Dispatcher;
    physkit::Material* m_Material = nullptr;
    physkit::Scene* m_Scene = nullptr;
    std::vector<physkit::Actor*> m_Actors;
    std::vector<physkit::D6Joint*> m_Joints;
};

// One step per iteration; a new drop every kDropSteps steps, built and torn down outside the timing.
template <class Ragdoll, class StepFunction> void RunRagdollSteps(benchmark::State& state, StepFunction step)
{
    Ragdoll* ragdoll = nullptr;
    int stepsInDrop = 0;
    for (auto _ : state)
    {
        if (ragdoll == nullptr || stepsInDrop == kDropSteps)
        {
            state.PauseTiming();
            delete ragdoll;
            ragdoll = new Ragdoll();
            stepsInDrop = 0;
            state.ResumeTiming();
        }
        step(*ragdoll);
        ++stepsInDrop;
    }
    delete ragdoll; // the timing stopped with the loop
}

void RagdollStepKorva(benchmark::State& state)
{
    PhysicsManager& manager = PhysicsWorld();
    RunRagdollSteps<EngineRagdoll>(state, [&](EngineRagdoll&) { manager.Simulate(kPhysicsStep); });
}

void RagdollStepKit(benchmark::State& state)
{
    PhysicsWorld();
    RunRagdollSteps<KitRagdoll>(state, [](KitRagdoll& ragdoll) { ragdoll.Step(); });
}

void RagdollStepBullet(benchmark::State& state)
{
    RunRagdollSteps<BulletRagdoll>(state, [](BulletRagdoll& ragdoll) { ragdoll.Step(); });
}

// ---- Removal ------------------------------------------------------------------------------------------------------

// Creates `count` bodies apart from each other (outside the timing), then destroys them all. The time per body is
// the "per_body" counter; with removal in constant time it does not grow with the count.
void DestroyRigidbodies(benchmark::State& state)
{
    PhysicsWorld();
    const int64_t count = state.range(0);
    std::vector<GameObject*> objects;
    objects.reserve(size_t(count));
    for (auto _ : state)
    {
        state.PauseTiming();
        const int columns = 1000;
        for (int64_t i = 0; i < count; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents(core::string("Body"), "Transform", nullptr);
            TransformOf(*object).SetPosition(Vector3f(float(i % columns) * 3.0f, 0, float(i / columns) * 3.0f));
            AddComponentsByName(*object, "Rigidbody", "SphereCollider", nullptr);
            objects.push_back(object);
        }
        state.ResumeTiming();
        for (GameObject* object : objects)
            DestroyObjectWithRules(object, true);
        objects.clear();
    }
    state.counters["per_body"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

void RegisterPhysicsBenchmarks()
{
    benchmark::RegisterBenchmark("ragdoll_step/korva", &RagdollStepKorva)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ragdoll_step/kit", &RagdollStepKit)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ragdoll_step/bullet", &RagdollStepBullet)->Unit(benchmark::kMicrosecond);
    for (const auto& [name, count] : {std::pair{"destroy_rigidbodies_1k/korva", 1000}, std::pair{"destroy_rigidbodies_10k/korva", 10000},
                                      std::pair{"destroy_rigidbodies_100k/korva", 100000}})
        benchmark::RegisterBenchmark(name, &DestroyRigidbodies)->Arg(count)->Unit(benchmark::kMillisecond)->Iterations(1);
}

void CleanupPhysicsBenchmarks()
{
    if (s_PhysicsManager == nullptr)
        return;
    SetManagerInTable(kManagerPhysics, nullptr);
    DeleteObjectInstance(s_PhysicsManager);
    s_PhysicsManager = nullptr;
    GetTypeRegistry().CallCleanupClass();
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Physics: one simulation step of the benchmark ragdoll through the engine (game objects with rigid bodies, box and
// capsule colliders and character joints, one PhysicsManager::Simulate), through the physics kit alone and through
// Bullet alone, all at the same solver iteration count; and destroying 1k, 10k and 100k rigid bodies, whose time per
// body stays flat when removal is linear. The ragdoll is dropped anew every kDropSteps steps (outside the timing), so
// every step sees the same mix of falling, contacts and joints and nothing falls asleep. And one step of 1k and 10k
// resting bodies kept awake: the cost per body per step, which says where the catch-up steps reach their maximum.
// And the player benchmark's box scene without the player: 5,000 unit boxes dropped in two layers onto a ground box
// and stepped 600 times at 0.02 s, through the engine and through Bullet alone with the settings the engine gives it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/PhysicsKit/Benchmarks/RagdollScenes.h"
#include "Platform/PhysicsKit/KitActor.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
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

constexpr int kDropSteps = 120;
// The engine's default: 6 position and 1 velocity iteration, which the kit runs as 7 solver iterations.
constexpr int kPositionIterations = 6, kVelocityIterations = 1;
constexpr float kRadiansToDegrees = 57.29578f;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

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
    InitializeRegisteredClasses();
    s_PhysicsManager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                         kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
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

// One step per iteration; a new drop every kDropSteps steps, built and torn down outside the timing.
template <class Ragdoll, class StepFunction, class MakeFunction>
void RunRagdollSteps(benchmark::State& state, StepFunction step, MakeFunction make)
{
    Ragdoll* ragdoll = nullptr;
    int stepsInDrop = 0;
    for (auto _ : state)
    {
        if (ragdoll == nullptr || stepsInDrop == kDropSteps)
        {
            state.PauseTiming();
            delete ragdoll;
            ragdoll = make();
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
    RunRagdollSteps<EngineRagdoll>(
        state, [&](EngineRagdoll&) { manager.Simulate(kStep); }, [] { return new EngineRagdoll(); });
}

void RagdollStepKit(benchmark::State& state)
{
    PhysicsWorld();
    RunRagdollSteps<KitRagdoll>(
        state, [](KitRagdoll& ragdoll) { ragdoll.Step(); },
        [] { return new KitRagdoll(*GetPhysicsKit().physics, kPositionIterations, kVelocityIterations); });
}

void RagdollStepBullet(benchmark::State& state)
{
    RunRagdollSteps<BulletRagdoll>(
        state, [](BulletRagdoll& ragdoll) { ragdoll.Step(); },
        [] { return new BulletRagdoll(kPositionIterations + kVelocityIterations); });
}

// ---- Step cost per body -------------------------------------------------------------------------------------------

// One step of `count` spheres resting on a ground box, apart from each other (one contact each), of which the first
// `awake` are kept awake (woken outside the timing before each step) and the others sleep. The "per_body" counter is
// the step's time per body; where one step takes longer than the fixed timestep, every frame runs the time manager's
// maximum of catch-up steps.
void StepRestingBodies(benchmark::State& state)
{
    PhysicsManager& manager = PhysicsWorld();
    const int64_t count = state.range(0);
    const size_t awake = size_t(state.range(1));
    const int columns = 100;
    const float spacing = 1.5f;
    const float side = float(columns) * spacing;
    const int64_t rows = (count + columns - 1) / columns;
    GameObject* ground = CreateGameObjectWithComponents(core::string("Ground"), "Transform", "BoxCollider", nullptr);
    ComponentOf<BoxCollider>(*ground).SetSize(Vector3f(side + 2, 1, float(rows) * spacing + 2));
    TransformOf(*ground).SetPosition(Vector3f(side / 2, -0.5f, float(rows) * spacing / 2));
    std::vector<GameObject*> objects;
    std::vector<Rigidbody*> bodies;
    for (int64_t i = 0; i < count; ++i)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Body"), "Transform", nullptr);
        TransformOf(*object).SetPosition(Vector3f(float(i % columns) * spacing, 0.5f, float(i / columns) * spacing));
        AddComponentsByName(*object, "Rigidbody", "SphereCollider", nullptr);
        objects.push_back(object);
        bodies.push_back(&ComponentOf<Rigidbody>(*object));
    }
    manager.Simulate(kStep); // contacts found once before the timing
    for (size_t i = awake; i < bodies.size(); ++i)
        bodies[i]->GetActor()->putToSleep();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < awake; ++i)
            bodies[i]->WakeUp();
        state.ResumeTiming();
        manager.Simulate(kStep);
    }
    for (GameObject* object : objects)
        DestroyObjectWithRules(object, true);
    DestroyObjectWithRules(ground, true);
    state.counters["per_body"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- The box scene -------------------------------------------------------------------------------------------------

constexpr float kBoxSceneStep = 0.02f;
constexpr int kBoxSceneSteps = 600;
constexpr float kBoxSpacing = 1.5f;

// Where box `index` of `count` starts: square layers, 1.5 units apart, the lower one resting 0.5 above the ground
// (as the player benchmark's "boxes-N" scene places them).
Vector3f BoxStart(int index, int count)
{
    const int perRow = std::max(1, int(std::lround(std::ceil(std::sqrt(double(count) / 2.0)))));
    const int perLayer = perRow * perRow;
    const float half = 0.5f * kBoxSpacing * float(perRow - 1);
    const int inLayer = index % perLayer;
    return Vector3f(float(inLayer % perRow) * kBoxSpacing - half, 1.0f + float(index / perLayer) * kBoxSpacing,
                    float(inLayer / perRow) * kBoxSpacing - half);
}

// The scene through the engine: game objects with a rigid body and a box collider on a ground box collider.
class EngineBoxScene
{
public:
    explicit EngineBoxScene(int count)
    {
        GameObject* ground = CreateGameObjectWithComponents(core::string("Ground"), "Transform", "BoxCollider", nullptr);
        ComponentOf<BoxCollider>(*ground).SetSize(Vector3f(200, 1, 200));
        TransformOf(*ground).SetPosition(Vector3f(0, -0.5f, 0));
        m_Objects.push_back(ground);
        for (int i = 0; i < count; ++i)
        {
            GameObject* box = CreateGameObjectWithComponents(core::string("Box"), "Transform", nullptr);
            TransformOf(*box).SetPosition(BoxStart(i, count));
            AddComponentsByName(*box, "Rigidbody", "BoxCollider", nullptr);
            m_Objects.push_back(box);
        }
    }
    ~EngineBoxScene()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectWithRules(*it, true);
    }
    EngineBoxScene(const EngineBoxScene&) = delete;
    EngineBoxScene& operator=(const EngineBoxScene&) = delete;

    void Step() { PhysicsWorld().Simulate(kBoxSceneStep); }

private:
    std::vector<GameObject*> m_Objects;
};

// The same scene in Bullet alone, set up as the engine sets up its Bullet world: the same broadphase and solver, 7
// solver iterations, batch size and bounce threshold; boxes with the engine's margin kept inside their extents, mass
// 1, the sleep velocities the engine derives from its default sleep energy (0.005 per unit mass), and a friction
// whose product is the engine's combined default friction of 0.6 with no bounce.
class BulletBoxScene
{
public:
    explicit BulletBoxScene(int count)
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration)
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        m_World.setForceUpdateAllAabbs(false);
        btContactSolverInfo& info = m_World.getSolverInfo();
        info.m_numIterations = kPositionIterations + kVelocityIterations;
        info.m_minimumSolverBatchSize = 128;
        info.m_restitutionVelocityThreshold = 2.0f;
        AddBody(MakeBox(btVector3(100, 0.5f, 100)), btVector3(0, -0.5f, 0), 0.0f);
        btCollisionShape* unitBox = MakeBox(btVector3(0.5f, 0.5f, 0.5f));
        for (int i = 0; i < count; ++i)
        {
            const Vector3f start = BoxStart(i, count);
            AddBody(unitBox, btVector3(start.x, start.y, start.z), 1.0f);
        }
    }
    ~BulletBoxScene()
    {
        for (const std::unique_ptr<btRigidBody>& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }
    BulletBoxScene(const BulletBoxScene&) = delete;
    BulletBoxScene& operator=(const BulletBoxScene&) = delete;

    void Step() { m_World.stepSimulation(kBoxSceneStep, 0, kBoxSceneStep); }

private:
    btCollisionShape* MakeBox(const btVector3& halfExtents)
    {
        const float margin = std::min(0.04f, 0.1f * halfExtents.minAxis());
        auto box = std::make_unique<btBoxShape>(halfExtents);
        box->setMargin(margin);
        box->setImplicitShapeDimensions(halfExtents - btVector3(margin, margin, margin));
        m_Shapes.push_back(std::move(box));
        return m_Shapes.back().get();
    }
    void AddBody(btCollisionShape* shape, const btVector3& position, float mass)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = std::sqrt(0.6f);
        info.m_restitution = 0.0f;
        auto body = std::make_unique<btRigidBody>(info);
        if (mass > 0.0f)
        {
            // Sleep energy e per unit mass: v = sqrt(2 e) linearly, w = sqrt(2 e m / I) for the largest inertia.
            const float energy = 0.005f;
            body->setSleepingThresholds(std::sqrt(2.0f * energy), std::sqrt(2.0f * energy * mass / inertia.maxAxis()));
        }
        m_World.addRigidBody(body.get());
        m_Bodies.push_back(std::move(body));
    }

    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    std::vector<std::unique_ptr<btCollisionShape>> m_Shapes;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
};

// One iteration: the scene built (outside the timing), stepped 600 times, torn down (outside the timing).
template <class Scene> void RunBoxScene(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(count);
        state.ResumeTiming();
        for (int step = 0; step < kBoxSceneSteps; ++step)
            scene->Step();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

void BoxSceneKorva(benchmark::State& state)
{
    PhysicsWorld();
    RunBoxScene<EngineBoxScene>(state);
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
    // The sanitizer build only smoke-runs the cases, so it keeps the smallest count of each: building 10k bodies
    // there takes seconds per case, 100k minutes.
    const auto smokeRunSkips = [](int count) { return kSanitizedBuild && count > 1000; };
    // All awake at 1k and 10k; 5k of which 4k sleep against the same 5k all awake (the all-awake row's "× median" is
    // the mostly sleeping step's share of the all-awake one).
    struct StepCase
    {
        const char* name;
        int count, awake;
    };
    for (const StepCase& c :
         {StepCase{"physics_step_1k/korva", 1000, 1000}, StepCase{"physics_step_10k/korva", 10000, 10000},
          StepCase{"physics_step_5k_4k_asleep/korva", 5000, 1000}, StepCase{"physics_step_5k_4k_asleep/all_awake", 5000, 5000}})
    {
        if (!smokeRunSkips(c.count))
            benchmark::RegisterBenchmark(c.name, &StepRestingBodies)->Args({c.count, c.awake})->Unit(benchmark::kMillisecond);
    }
    if (!smokeRunSkips(5000))
    {
        benchmark::RegisterBenchmark("box_scene_5k_600_steps/korva", &BoxSceneKorva)->Arg(5000)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("box_scene_5k_600_steps/bullet", &RunBoxScene<BulletBoxScene>)
            ->Arg(5000)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [name, count] :
         {std::pair{"destroy_rigidbodies_1k/korva", 1000}, std::pair{"destroy_rigidbodies_10k/korva", 10000},
          std::pair{"destroy_rigidbodies_100k/korva", 100000}})
    {
        if (!smokeRunSkips(count))
            benchmark::RegisterBenchmark(name, &DestroyRigidbodies)->Arg(count)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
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

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The ragdoll benchmark: an eleven-body ragdoll (boxes for pelvis and chest, capsules for head and limbs,
// ten cone-and-twist joints) dropped with a spin onto a static platform and stepped 600 times at 60 Hz,
// once through the kit layer (D6 joints limited like the cone-twist joints) and once with Bullet alone, in
// one process. Prints both times and the ratio kit / Bullet (the layer's target is at most 1.3).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsKit/Benchmarks/RagdollDescription.h"
#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitFoundation.h"
#include "Platform/PhysicsKit/KitJoint.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"

namespace
{
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;

using ragdoll_bench::kLinks;
using ragdoll_bench::kParts;
using ragdoll_bench::kSwingSpan;
using ragdoll_bench::kTwistSpan;
using ragdoll_bench::Link;
using ragdoll_bench::Part;

// ---- Bullet alone ---------------------------------------------------------------------------------

float runBullet()
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    std::vector<btCollisionShape*> shapes;
    std::vector<btRigidBody*> bodies;
    auto addBody = [&](btCollisionShape* shape, const btVector3& position, float mass)
    {
        shapes.push_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(position);
        btRigidBody* body = new btRigidBody(info);
        world.addRigidBody(body);
        bodies.push_back(body);
        return body;
    };
    addBody(new btBoxShape(btVector3(5, 0.5f, 5)), btVector3(0, 0, 0), 0.0f);
    std::vector<btRigidBody*> parts;
    for (const Part& p : kParts)
    {
        btCollisionShape* shape =
            p.box ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(p.a, p.b, p.c)))
                  : (p.alongX ? static_cast<btCollisionShape*>(new btCapsuleShapeX(p.a, p.b)) : new btCapsuleShape(p.a, p.b));
        parts.push_back(addBody(shape, btVector3(p.x, p.y, 0), 1.0f));
    }
    std::vector<btTypedConstraint*> joints;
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
        world.addConstraint(joint, true);
        joints.push_back(joint);
    }
    parts[1]->applyTorqueImpulse(btVector3(0, 0, 3.0f));
    for (int i = 0; i < kSteps; ++i)
        world.stepSimulation(kStep, 0, kStep);
    const float y = parts[0]->getCenterOfMassPosition().y();
    for (btTypedConstraint* j : joints)
    {
        world.removeConstraint(j);
        delete j;
    }
    for (btRigidBody* b : bodies)
    {
        world.removeRigidBody(b);
        delete b;
    }
    for (btCollisionShape* s : shapes)
        delete s;
    return y;
}

// ---- Through the kit layer ------------------------------------------------------------------------

class PlainAllocator : public physkit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size, std::align_val_t(16)); }
    void deallocate(void* ptr) override { ::operator delete(ptr, std::align_val_t(16)); }
};

class PrintErrors : public physkit::ErrorCallback
{
public:
    void reportError(uint32_t code, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "kit error %u: %s\n", code, message);
    }
};

class InlineDispatcher : public physkit::CpuDispatcher
{
public:
    void submitTask(physkit::BaseTask& task) override
    {
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

class QuietEvents : public physkit::SimulationEventCallback
{
public:
    void onConstraintBreak(physkit::ConstraintInfo*, uint32_t) override {}
    void onWake(physkit::Actor**, uint32_t) override {}
    void onSleep(physkit::Actor**, uint32_t) override {}
    void onContact(const physkit::ContactPairHeader&, const physkit::ContactPair*, uint32_t) override {}
    void onTrigger(physkit::TriggerPair*, uint32_t) override {}
};

struct KitSession
{
    KitSession()
    {
        foundation = physkit::createFoundation(physkit::kKitVersion, allocator, errors);
        physics = physkit::createPhysics(physkit::kKitVersion, *foundation, physkit::ToleranceScale());
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
    }
    ~KitSession()
    {
        physics->release();
        foundation->release();
    }
    PlainAllocator allocator;
    PrintErrors errors;
    InlineDispatcher dispatcher;
    QuietEvents events;
    physkit::Foundation* foundation = nullptr;
    physkit::Physics* physics = nullptr;
    physkit::Material* material = nullptr;
};

float runKit(KitSession& session)
{
    using namespace physkit;
    Physics& physics = *session.physics;
    SceneDesc desc;
    desc.gravity = Vec3(0, -9.81f, 0);
    desc.cpuDispatcher = &session.dispatcher;
    desc.simulationEventCallback = &session.events;
    desc.solverBatchSize = 32;
    desc.flags = SceneFlag::kEnableCCD | SceneFlag::kEnablePCM;
    Scene* scene = physics.createScene(desc);
    RigidStatic* platform = physics.createRigidStatic(Transform());
    platform->createShape(BoxGeometry(5, 0.5f, 5), *session.material);
    scene->addActor(*platform);
    // A capsule standing along y is a kit capsule (along x) in an actor turned a quarter about z.
    const Quat upright(0, 0, 0.70710677f, 0.70710677f);
    std::vector<RigidDynamic*> parts;
    for (const Part& p : kParts)
    {
        const bool turned = !p.box && !p.alongX;
        RigidDynamic* body = physics.createRigidDynamic(Transform(Vec3(p.x, p.y, 0), turned ? upright : Quat()));
        if (p.box)
            body->createShape(BoxGeometry(p.a, p.b, p.c), *session.material);
        else
            body->createShape(CapsuleGeometry(p.a, 0.5f * p.b), *session.material);
        RigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        body->setSolverIterationCounts(9, 1); // ten solver iterations, as Bullet's default
        scene->addActor(*body);
        parts.push_back(body);
    }
    std::vector<D6Joint*> joints;
    for (const Link& l : kLinks)
    {
        RigidDynamic* a = parts[size_t(l.parent)];
        RigidDynamic* b = parts[size_t(l.child)];
        const Transform anchor(Vec3(l.x, l.y, 0));
        D6Joint* joint =
            physics.createD6Joint(a, a->getGlobalPose().getInverse() * anchor, b, b->getGlobalPose().getInverse() * anchor);
        joint->setMotion(D6Axis::kTwist, D6Motion::kLimited);
        joint->setMotion(D6Axis::kSwing1, D6Motion::kLimited);
        joint->setMotion(D6Axis::kSwing2, D6Motion::kLimited);
        joint->setTwistLimit(JointAngularLimitPair(-kTwistSpan, kTwistSpan));
        joint->setSwingLimit(JointLimitCone(kSwingSpan, kSwingSpan));
        joints.push_back(joint);
    }
    parts[1]->addTorque(Vec3(0, 0, 3.0f), ForceMode::kImpulse);
    for (int i = 0; i < kSteps; ++i)
    {
        scene->simulate(kStep);
        scene->fetchResults(true);
    }
    const float y = parts[0]->getGlobalPose().p.y;
    for (D6Joint* j : joints)
        j->release();
    for (RigidDynamic* b : parts)
        b->release();
    platform->release();
    scene->release();
    return y;
}

float g_BulletPelvis = 0.0f, g_KitPelvis = 0.0f;

void RagdollBulletAlone(benchmark::State& state)
{
    for (auto _ : state)
        g_BulletPelvis = runBullet();
}

void RagdollThroughKit(benchmark::State& state)
{
    KitSession session;
    for (auto _ : state)
        g_KitPelvis = runKit(session);
}

BENCHMARK(RagdollBulletAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(RagdollThroughKit)->Unit(benchmark::kMillisecond);

/// Keeps each benchmark's mean real time per iteration, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto bullet = reporter.times.find("RagdollBulletAlone");
    const auto kit = reporter.times.find("RagdollThroughKit");
    if (bullet != reporter.times.end() && kit != reporter.times.end() && bullet->second > 0.0)
    {
        std::printf("600 ragdoll steps: Bullet alone %.3f ms, through the kit %.3f ms, ratio %.2f (target <= 1.30)\n",
                    bullet->second, kit->second, kit->second / bullet->second);
        std::printf("pelvis height after the run: Bullet alone %.3f, through the kit %.3f\n", g_BulletPelvis, g_KitPelvis);
    }
    benchmark::Shutdown();
    return 0;
}

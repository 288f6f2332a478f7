// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The benchmark ragdoll, one description for every path that builds it (Bullet alone, the kit, the engine): eleven
// bodies (boxes for pelvis and chest, capsules for head and limbs) and ten cone-limited joints, dropped with a spin
// from about 3 m onto a 10 × 1 × 10 platform whose top is at y = 0.5; and the ragdoll built with Bullet alone
// (cone-twist joints) and with the kit alone (limited D6 joints) in a world of its own. Benchmark code only.
#pragma once

#include <cstdint>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitJoint.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"

namespace ragdoll_bench
{
// Capsules stand along y unless alongX.
struct Part
{
    // Neither ragdoll class in this header reads the name.
    const char* name;
    bool box;
    // The cylinder height is the full height without the round caps: the upper leg, radius 0.07
    // and height 0.3, is 0.44 long in all. Bullet's capsules take this height as it is, while the
    // kit's take half of it.
    float a, b, c; // box half extents, or capsule radius and cylinder height (c unused)
    bool alongX;
    // World position of the centre at the start; z is 0 for every part.
    float x, y;
};

// The order is fixed by its users: kLinks refers to parts by index, and both classes read the
// pelvis as part 0 and push the chest as part 1.
inline constexpr Part kParts[] = {
    {"pelvis", true, 0.2f, 0.12f, 0.12f, false, 0.0f, 3.0f},     {"chest", true, 0.22f, 0.2f, 0.12f, false, 0.0f, 3.4f},
    {"head", false, 0.1f, 0.1f, 0, false, 0.0f, 3.8f},           {"upper arm L", false, 0.05f, 0.2f, 0, true, -0.35f, 3.5f},
    {"lower arm L", false, 0.05f, 0.2f, 0, true, -0.65f, 3.5f},  {"upper arm R", false, 0.05f, 0.2f, 0, true, 0.35f, 3.5f},
    {"lower arm R", false, 0.05f, 0.2f, 0, true, 0.65f, 3.5f},   {"upper leg L", false, 0.07f, 0.3f, 0, false, -0.12f, 2.6f},
    {"lower leg L", false, 0.06f, 0.3f, 0, false, -0.12f, 2.1f}, {"upper leg R", false, 0.07f, 0.3f, 0, false, 0.12f, 2.6f},
    {"lower leg R", false, 0.06f, 0.3f, 0, false, 0.12f, 2.1f},
};

struct Link
{
    // Indices into kParts.
    int parent, child;
    float x, y; // world anchor
};

// The links form a tree: every part except the pelvis is a child exactly once. Anchors lie between
// the two parts; the left hip at y = 2.85 is midway between the pelvis's underside at 2.88 and the
// top of the leg at 2.82.
inline constexpr Link kLinks[] = {{0, 1, 0.0f, 3.2f},   {1, 2, 0.0f, 3.65f},  {1, 3, -0.22f, 3.5f},  {3, 4, -0.5f, 3.5f},
                                  {1, 5, 0.22f, 3.5f},  {5, 6, 0.5f, 3.5f},   {0, 7, -0.12f, 2.85f}, {7, 8, -0.12f, 2.35f},
                                  {0, 9, 0.12f, 2.85f}, {9, 10, 0.12f, 2.35f}};

// Joint limits in radians: both swing half-angles and the twist half-range.
inline constexpr float kSwingSpan = 0.8f, kTwistSpan = 0.5f;
// One step at 60 Hz.
inline constexpr float kStep = 1.0f / 60.0f;

// ---- Bullet alone -------------------------------------------------------------------------------------------------

class BulletRagdoll
{
public:
    // Builds the whole scene, so that Step can be called at once.
    explicit BulletRagdoll(int solverIterations)
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration)
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
        m_World.getSolverInfo().m_numIterations = solverIterations;
        // Mass 0 makes the platform static. Its half height of 0.5 around y = 0 puts the top at
        // 0.5. It is not added to m_Parts, which keeps the indices of kParts.
        AddBody(new btBoxShape(btVector3(5, 0.5f, 5)), btVector3(0, 0, 0), 0.0f);
        for (const Part& p : kParts)
        {
            btCollisionShape* shape =
                p.box ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(p.a, p.b, p.c)))
                      : (p.alongX ? static_cast<btCollisionShape*>(new btCapsuleShapeX(p.a, p.b)) : new btCapsuleShape(p.a, p.b));
            m_Parts.push_back(AddBody(shape, btVector3(p.x, p.y, 0), 1.0f));
        }
        for (const Link& l : kLinks)
        {
            btRigidBody* a = m_Parts[size_t(l.parent)];
            btRigidBody* b = m_Parts[size_t(l.child)];
            const btVector3 anchor(l.x, l.y, 0);
            btTransform frameA, frameB;
            frameA.setIdentity();
            frameB.setIdentity();
            // The anchor in each body's own space. For pelvis and chest, anchor y = 3.2 becomes
            // +0.2 from the pelvis at 3.0 and -0.2 from the chest at 3.4. Both frames name the
            // same world point, so the joint starts without error.
            frameA.setOrigin(a->getCenterOfMassTransform().inverse() * anchor);
            frameB.setOrigin(b->getCenterOfMassTransform().inverse() * anchor);
            btConeTwistConstraint* joint = new btConeTwistConstraint(*a, *b, frameA, frameB);
            // The two swing spans come first, then the twist; each is a half-range to either side
            // of the starting pose.
            joint->setLimit(kSwingSpan, kSwingSpan, kTwistSpan);
            // The flag turns off collisions between the two linked bodies.
            m_World.addConstraint(joint, true);
            m_Joints.push_back(joint);
        }
        // An impulse about z on the chest starts the spin. The kit ragdoll gets the same one, so
        // the two runs remain comparable.
        m_Parts[1]->applyTorqueImpulse(btVector3(0, 0, 3.0f));
    }
    // Takes things down in order of dependence: joints refer to bodies and bodies to shapes. The
    // world is a member and so still exists while they are removed from it.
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

    // With zero substeps Bullet advances by exactly the given time in one step, with no
    // accumulator or interpolation, so one call is one solver step.
    void Step() { m_World.stepSimulation(kStep, 0, kStep); }
    float PelvisHeight() const { return m_Parts[0]->getCenterOfMassPosition().y(); }

private:
    // Takes ownership of the shape, which the destructor deletes once per call; each body
    // therefore needs a shape of its own.
    btRigidBody* AddBody(btCollisionShape* shape, const btVector3& position, float mass)
    {
        m_Shapes.push_back(shape);
        btVector3 inertia(0, 0, 0);
        // A static body keeps zero inertia.
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        // No motion state is used; the start pose is set in the construction info instead.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(position);
        btRigidBody* body = new btRigidBody(info);
        m_World.addRigidBody(body);
        m_Bodies.push_back(body);
        return body;
    }

    // The world keeps pointers to these four objects, so they are declared before it: they are
    // built first and destroyed after it.
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    std::vector<btCollisionShape*> m_Shapes;
    std::vector<btRigidBody*> m_Bodies;
    // The ragdoll's bodies in kParts order, without the platform. They are owned through m_Bodies,
    // where the platform comes first and shifts each index by one.
    std::vector<btRigidBody*> m_Parts;
    std::vector<btTypedConstraint*> m_Joints;
};

// ---- The kit alone, in a scene of its own stepped inline on the calling thread -------------------------------------

class InlineKitDispatcher : public physkit::CpuDispatcher
{
public:
    // Runs the task to its end on the submitting thread, then releases it; the task must not be
    // touched after that.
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
    // The iteration counts are applied to each body separately. The event callback may be left
    // null; otherwise the caller keeps it alive for as long as the scene.
    KitRagdoll(physkit::Physics& physics, uint32_t positionIterations, uint32_t velocityIterations,
               physkit::SimulationEventCallback* events = nullptr)
    {
        using namespace physkit;
        m_Material = physics.createMaterial(0.6f, 0.6f, 0.0f);
        SceneDesc desc;
        desc.gravity = Vec3(0, -9.81f, 0);
        // The scene is given the address of a member, so the dispatcher must outlive it. The
        // destructor releases the scene before members are destroyed.
        desc.cpuDispatcher = &m_Dispatcher;
        desc.simulationEventCallback = events;
        desc.solverBatchSize = 32;
        desc.flags = SceneFlag::kEnableCCD | SceneFlag::kEnablePCM;
        m_Scene = physics.createScene(desc);
        RigidStatic* platform = physics.createRigidStatic(physkit::Transform());
        platform->createShape(BoxGeometry(5, 0.5f, 5), *m_Material);
        m_Scene->addActor(*platform);
        m_Actors.push_back(platform);
        // A capsule standing along y is a kit capsule (along x) in an actor turned a quarter about z.
        const Quat upright(0, 0, 0.70710677f, 0.70710677f);
        for (const Part& p : kParts)
        {
            // Boxes and the arms along x already lie as the kit expects; only the head and legs
            // need the quarter turn, whose sine and cosine of 45 degrees are the 0.7071 above.
            const bool turned = !p.box && !p.alongX;
            RigidDynamic* body = physics.createRigidDynamic(physkit::Transform(Vec3(p.x, p.y, 0), turned ? upright : Quat()));
            if (p.box)
                body->createShape(BoxGeometry(p.a, p.b, p.c), *m_Material);
            else
                body->createShape(CapsuleGeometry(p.a, 0.5f * p.b), *m_Material);
            // Comes after createShape, because the inertia is worked out from the shapes the body
            // has by then.
            RigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
            body->setSolverIterationCounts(positionIterations, velocityIterations);
            m_Scene->addActor(*body);
            m_Parts.push_back(body);
            m_Actors.push_back(body);
        }
        for (const Link& l : kLinks)
        {
            RigidDynamic* a = m_Parts[size_t(l.parent)];
            RigidDynamic* b = m_Parts[size_t(l.child)];
            // The anchor has no rotation, so each local frame cancels its body's own turn and the
            // two frames coincide in the world at the start. For the turned upper leg at y = 2.6,
            // the hip 0.25 above its centre becomes (0.25, 0), along the capsule's own x.
            const physkit::Transform anchor(Vec3(l.x, l.y, 0));
            D6Joint* joint =
                physics.createD6Joint(a, a->getGlobalPose().getInverse() * anchor, b, b->getGlobalPose().getInverse() * anchor);
            // The three angular axes are switched to limited so that the limits below apply to
            // them; the linear axes are left as created.
            joint->setMotion(D6Axis::kTwist, D6Motion::kLimited);
            joint->setMotion(D6Axis::kSwing1, D6Motion::kLimited);
            joint->setMotion(D6Axis::kSwing2, D6Motion::kLimited);
            // The twist is given as a lower and an upper bound, the same range as the single
            // half-range in the Bullet version.
            joint->setTwistLimit(JointAngularLimitPair(-kTwistSpan, kTwistSpan));
            joint->setSwingLimit(JointLimitCone(kSwingSpan, kSwingSpan));
            m_Joints.push_back(joint);
        }
        m_Parts[1]->addTorque(Vec3(0, 0, 3.0f), ForceMode::kImpulse);
    }
    // Joints go before the actors they connect, and the scene and material after the actors that
    // use them. The physics object belongs to the caller and is not released here.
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
        m_Scene->simulate(kStep);
        // Waits for the step to finish, so poses are current when Step returns and the next
        // simulate can begin.
        m_Scene->fetchResults(true);
    }
    float PelvisHeight() const { return m_Parts[0]->getGlobalPose().p.y; }

private:
    InlineKitDispatcher m_Dispatcher;
    physkit::Material* m_Material = nullptr;
    physkit::Scene* m_Scene = nullptr;
    // Everything to release as an actor, the platform included; m_Parts holds the same bodies
    // without it, in kParts order.
    std::vector<physkit::Actor*> m_Actors;
    std::vector<physkit::RigidDynamic*> m_Parts;
    std::vector<physkit::D6Joint*> m_Joints;
};
} // namespace ragdoll_bench

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Stepping, determinism, bodies, forces, kinematic targets, bounds and the refusal of bad input.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/Tests/KitTestWorld.h"

namespace physkit_test
{
namespace
{
/// A deferred dispatcher: tasks wait until runAll, as on a worker pool.
class QueueDispatcher : public CpuDispatcher
{
public:
    // Only notes the task and returns, so the step has not run when simulate comes back. The queue
    // keeps plain pointers: a task must stay alive until runAll has taken it.
    void submitTask(BaseTask& task) override
    {
        names.emplace_back(task.getName());
        queue.push_back(&task);
    }
    uint32_t getWorkerCount() const override { return 1; }
    // Runs tasks on the calling thread until none is left, including those that are submitted
    // while it works, such as the completion task after the step.
    void runAll()
    {
        while (!queue.empty())
        {
            BaseTask* task = queue.front();
            // The task leaves the queue before it runs, because running or releasing it may submit
            // another one and so change the vector.
            queue.erase(queue.begin());
            task->run();
            // Release comes after run, so that whatever waits on this task can start only once its
            // work is done.
            task->release();
        }
    }
    std::vector<BaseTask*> queue;
    std::vector<std::string> names;
};

// Notes that it ran and where it came in the order. The tests keep it on the stack, so it has to
// outlive the step it is attached to.
class CompletionRecorder : public LightCpuTask
{
public:
    explicit CompletionRecorder(std::vector<std::string>& order) : m_Order(order) {}
    void run() override
    {
        done = true;
        m_Order.emplace_back("completion");
    }
    const char* getName() const override { return "completion"; }
    bool done = false;

private:
    // Refers to the test's own list, which must be declared before the recorder so that it lives
    // longer.
    std::vector<std::string>& m_Order;
};

// Builds a world of its own on each call and returns copies of the poses, since the bodies do not
// outlast the function. The scene mixes stacked boxes, spheres, a spinning body and a limited
// joint, so that a difference in any of these would show.
std::vector<Transform> runPileScene()
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, -0.5f, 0), Vec3(200, 0.5f, 200));
    std::vector<RigidDynamic*> bodies;
    for (int i = 0; i < 6; ++i)
    {
        // The boxes are 1 high and 1.1 apart with a small sideways shift, so they start 0.1 clear
        // of each other and then settle as a leaning stack. Masses run from 1 to 6 with the
        // heavier ones on top.
        bodies.push_back(w.addDynamicBox(Vec3(0.1f * float(i), 0.6f + 1.1f * float(i), 0.05f * float(i)), Vec3(0.5f, 0.5f, 0.5f),
                                         1.0f + float(i)));
        bodies.push_back(w.addDynamicSphere(Vec3(1.5f, 1.0f + 1.2f * float(i), -0.2f * float(i)), 0.4f));
    }
    // Boxes have the even indices and spheres the odd ones, so this spins the first sphere, and
    // the joint below ties the second and third boxes.
    bodies[1]->setAngularVelocity(Vec3(0, 5, 3));
    // The joint frames are at the top of the lower box and the bottom of the upper one, the two
    // faces that nearly meet: y 1.7 + 0.5 = 2.2 and 2.8 - 0.5 = 2.3.
    D6Joint* joint = w.physics->createD6Joint(bodies[2], Transform(Vec3(0, 0.5f, 0)), bodies[4], Transform(Vec3(0, -0.5f, 0)));
    joint->setMotion(D6Axis::kTwist, D6Motion::kLimited);
    joint->setTwistLimit(JointAngularLimitPair(-0.3f, 0.5f));
    w.joints.push_back(joint);
    w.step(600);
    std::vector<Transform> poses;
    for (RigidDynamic* b : bodies)
        poses.push_back(b->getGlobalPose());
    return poses;
}
} // namespace

TEST(KitSimulation, SphereDroppedOnStaticBoxRestsAtItsRadiusAboveTheTop)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 3, 0), 0.5f);
    ASSERT_TRUE(w.step(240));
    // The floor's top is at 0.5 and the radius is 0.5. The tight tolerance also rules out a gap or
    // a sinking of more than a millimetre.
    EXPECT_NEAR(ball->getGlobalPose().p.y, 1.0f, 0.001f);
    EXPECT_LT(ball->getLinearVelocity().magnitude(), 0.01f);
}

TEST(KitSimulation, TwoRunsOfTheSame600StepSceneGiveIdenticalPoses)
{
    const std::vector<Transform> first = runPileScene();
    const std::vector<Transform> second = runPileScene();
    ASSERT_EQ(first.size(), second.size());
    // The poses are compared byte by byte, so a difference in the last bit of a single float
    // fails. A tolerance would let small drifts pass.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Transform)), 0);
    for (const Transform& t : first)
        EXPECT_GT(t.p.y, 0.0f) << "nothing fell through the ground: " << t.p.x << " " << t.p.z;
}

// A scene keeps a few hundred contacts in pools and takes the heap for more: 300 spheres resting on the floor,
// each its own contact with it, all come to rest at their radius.
TEST(KitSimulation, MoreRestingContactsThanTheScenePoolsHoldAllHold)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, -0.5f, 0), Vec3(100, 0.5f, 100));
    std::vector<RigidDynamic*> balls;
    // A grid of 20 by 15, 1.5 apart, so balls of diameter 1 never touch each other and each has
    // the floor as its only contact. They start 0.1 above their resting height.
    for (int i = 0; i < 300; ++i)
        balls.push_back(w.addDynamicSphere(Vec3(1.5f * float(i % 20) - 15.0f, 0.6f, 1.5f * float(i / 20) - 11.0f), 0.5f));
    ASSERT_TRUE(w.step(30));
    for (RigidDynamic* ball : balls)
        ASSERT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.001f);
}

TEST(KitSimulation, SimulateRunsTheStepAsATaskThenTheCompletionTask)
{
    KitTestWorld w;
    w.addDynamicSphere(Vec3(0, 5, 0), 0.5f);
    std::vector<std::string> order;
    CompletionRecorder completion(order);
    // From here until removeReference the test holds the completion back, so it cannot run while
    // simulate is still setting up the step.
    completion.setContinuation(*w.scene->getTaskManager(), nullptr);
    ASSERT_TRUE(w.scene->simulate(1.0f / 60.0f, &completion));
    // Gives up the test's hold. The completion then waits for nothing but the step.
    completion.removeReference();
    // The world's dispatcher needs no separate call to run its tasks, so the completion is already
    // done here, before the results are fetched.
    EXPECT_TRUE(completion.done);
    EXPECT_TRUE(w.scene->fetchResults(true));
    // Exactly two tasks went through the dispatcher, the step first. The completion must not be
    // submitted ahead of the work it reports.
    ASSERT_EQ(w.dispatcher.ran.size(), 2u);
    EXPECT_EQ(w.dispatcher.ran[0], "physkit.step");
    EXPECT_EQ(w.dispatcher.ran[1], "completion");
}

TEST(KitSimulation, FetchResultsWaitsForTheDispatcherToRunTheStep)
{
    KitTestWorld w;
    QueueDispatcher queue;
    SceneDesc desc;
    desc.gravity = Vec3(0, -9.81f, 0);
    // A scene of its own with the queue as dispatcher, so the test decides when the step runs.
    desc.cpuDispatcher = &queue;
    Scene* scene = w.physics->createScene(desc);
    RigidDynamic* ball = w.physics->createRigidDynamic(Transform(Vec3(0, 5, 0)));
    ball->createShape(SphereGeometry(0.5f), *w.material);
    scene->addActor(*ball);
    std::vector<std::string> order;
    CompletionRecorder completion(order);
    completion.setContinuation(*scene->getTaskManager(), nullptr);
    ASSERT_TRUE(scene->simulate(0.1f, &completion));
    completion.removeReference();
    // Asked without blocking, as the step still lies in the queue and only runAll further down
    // will run it. The completion must be waiting too.
    EXPECT_FALSE(scene->fetchResults(false));
    EXPECT_FALSE(completion.done);
    EXPECT_FALSE(scene->simulate(0.1f)) << "a second step before the fetch is refused";
    queue.runAll();
    EXPECT_TRUE(completion.done);
    EXPECT_TRUE(scene->fetchResults(false));
    // The refused second simulate left no task behind, so the names are those of a single step.
    EXPECT_EQ(queue.names, (std::vector<std::string>{"physkit.step", "completion"}));
    // One step of 0.1 s under gravity gives -9.81 × 0.1 = -0.981. A second step taken by mistake
    // would double it.
    EXPECT_NEAR(ball->getLinearVelocity().y, -0.981f, 1e-4f);
    // The ball and then the scene go before the world ends, as both were made from the world's
    // physics object and neither is on its lists.
    ball->release();
    scene->release();
}

TEST(KitSimulation, KinematicBodyFollowsItsTargetAndPushesDynamics)
{
    KitTestWorld w;
    RigidDynamic* paddle = w.physics->createRigidDynamic(Transform(Vec3(0, 0, 0)));
    paddle->createShape(BoxGeometry(0.5f, 0.5f, 0.5f), *w.material);
    paddle->setRigidBodyFlag(RigidBodyFlag::kKinematic, true);
    w.scene->addActor(*paddle);
    w.actors.push_back(paddle);
    // The ball's near side is at x 0.7 and the paddle's face at 0.5, so the paddle moves freely
    // for 0.2 before it begins to push.
    RigidDynamic* ball = w.addDynamicSphere(Vec3(1.2f, 0, 0), 0.5f);
    ball->setActorFlag(ActorFlag::kDisableGravity, true);
    for (int i = 1; i <= 60; ++i)
    {
        const Transform target(Vec3(0.02f * float(i), 0, 0));
        // A target lasts for one step, so it is set anew each time, 0.02 further along x.
        paddle->setKinematicTarget(target);
        ASSERT_TRUE(w.step());
        EXPECT_NEAR(paddle->getGlobalPose().p.x, target.p.x, 1e-5f);
        Transform pending;
        EXPECT_FALSE(paddle->getKinematicTarget(pending)) << "the target is consumed by the step";
    }
    // The paddle ends at x 1.2 with its face at 1.7. The ball started at 1.2, so a centre beyond
    // 1.55 can only come from being pushed.
    EXPECT_GT(ball->getGlobalPose().p.x, 1.55f) << "the paddle pushed the ball ahead of it";
}

TEST(KitSimulation, ForceModesChangeVelocityAsDocumented)
{
    struct Case
    {
        ForceMode mode;
        float expected; // velocity change along x after one step of 0.1 s for a vector of 4 on mass 2
    };
    // The mass divides only the force and the impulse, and the step time multiplies only the force
    // and the acceleration. For 4 on 2 kg over 0.1 s that gives 0.2, 2, 4 and 0.4.
    const Case cases[] = {{ForceMode::kForce, 4.0f / 2.0f * 0.1f},
                          {ForceMode::kImpulse, 4.0f / 2.0f},
                          {ForceMode::kVelocityChange, 4.0f},
                          {ForceMode::kAcceleration, 4.0f * 0.1f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A new world for each mode, so no velocity carries over from the case before.
        KitTestWorld w;
        RigidDynamic* body = w.addDynamicBox(Vec3(0, 10, 0), Vec3(0.5f, 0.5f, 0.5f), 2.0f);
        body->setActorFlag(ActorFlag::kDisableGravity, true);
        body->addForce(Vec3(4, 0, 0), c.mode);
        ASSERT_TRUE(w.step(1, 0.1f));
        EXPECT_NEAR(body->getLinearVelocity().x, c.expected, 1e-5f);
    }
}

TEST(KitSimulation, AngularSpeedIsCappedAtTheDefaultMaximumOf7)
{
    KitTestWorld w;
    RigidDynamic* body = w.addDynamicBox(Vec3(0, 10, 0), Vec3(0.5f, 0.1f, 0.2f));
    body->setActorFlag(ActorFlag::kDisableGravity, true);
    EXPECT_FLOAT_EQ(body->getMaxAngularVelocity(), 7.0f);
    EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.05f);
    // The value is far above the limit, and what counts is the speed after stepping.
    body->setAngularVelocity(Vec3(0, 100, 0));
    ASSERT_TRUE(w.step(3));
    EXPECT_LE(body->getAngularVelocity().magnitude(), 7.0f + 1e-4f);
    // The lower limit shows that the speed is cut to the maximum and not reset to something small.
    // It leaves room for what the damping of 0.05 takes off in three steps.
    EXPECT_GT(body->getAngularVelocity().magnitude(), 6.9f);
}

// Each call is given one bad value, and the state checked at the end must be that from before the
// calls. The last steps show that nothing bad was stored out of sight.
TEST(KitSimulation, BadInputIsRefusedWithAnErrorAndTheOldValueStays)
{
    KitTestWorld w;
    RigidDynamic* body = w.addDynamicBox(Vec3(0, 10, 0), Vec3(0.5f, 0.5f, 0.5f), 3.0f);
    const float nan = std::nanf(""), inf = INFINITY;
    const Transform before = body->getGlobalPose();
    body->setGlobalPose(Transform(Vec3(nan, 0, 0)));
    // A quaternion of length 2 is finite but not a rotation, so checking for finite numbers alone
    // would let it through.
    body->setGlobalPose(Transform(Vec3(0, 0, 0), Quat(0, 0, 0, 2)));
    body->setMass(0.0f);
    body->setMass(nan);
    body->setLinearVelocity(Vec3(inf, 0, 0));
    body->setMassSpaceInertiaTensor(Vec3(-1, 1, 1));
    body->addForce(Vec3(nan, 0, 0));
    // The pose itself is fine. It is refused because the body is not kinematic.
    body->setKinematicTarget(Transform());
    body->setSleepThreshold(-1.0f);
    body->setSolverIterationCounts(0, 1);
    EXPECT_EQ(body->createShape(BoxGeometry(0, 1, 1), *w.material), nullptr);
    EXPECT_EQ(body->createShape(SphereGeometry(nan), *w.material), nullptr);
    // A shape either simulates or is a trigger, and asking for both gives no shape at all.
    EXPECT_EQ(body->createShape(BoxGeometry(1, 1, 1), *w.material, ShapeFlag::kSimulationShape | ShapeFlag::kTriggerShape),
              nullptr);
    EXPECT_EQ(w.physics->createRigidStatic(Transform(Vec3(0, inf, 0))), nullptr);
    EXPECT_EQ(w.physics->createMaterial(-1.0f, 0.5f, 0.0f), nullptr);
    EXPECT_FALSE(w.scene->simulate(0.0f));
    // Every comparison with NaN is false, so a check of the form dt <= 0 would not catch it. That
    // is why it is tried beside 0 and -1.
    EXPECT_FALSE(w.scene->simulate(nan));
    EXPECT_FALSE(w.scene->simulate(-1.0f));
    // Eighteen calls above have bad input, and nearly all of them are asked to leave a message of
    // their own.
    EXPECT_GE(w.errors.messages.size(), 16u);
    EXPECT_TRUE(w.errors.contains("setMass"));
    EXPECT_EQ(body->getGlobalPose(), before);
    EXPECT_FLOAT_EQ(body->getMass(), 3.0f);
    // The one shape is the box from addDynamicBox. None of the refused shapes was left attached.
    EXPECT_EQ(body->getNbShapes(), 1u);
    ASSERT_TRUE(w.step(10));
    const Transform after = body->getGlobalPose();
    EXPECT_TRUE(after.isValid());
    EXPECT_TRUE(body->getLinearVelocity().isFinite());
}

TEST(KitSimulation, ErrorLevelMaskDropsCodesOutsideIt)
{
    KitTestWorld w;
    // Clears one bit from the full mask, so errors of this code are dropped and the others would
    // still get through. The step itself is not affected by the mask.
    w.foundation->setErrorLevel(ErrorCode::kMaskAll & ~ErrorCode::kInvalidParameter);
    w.scene->simulate(-1.0f);
    EXPECT_TRUE(w.errors.messages.empty());
    w.foundation->setErrorLevel(ErrorCode::kMaskAll);
    w.scene->simulate(-1.0f);
    // A single code shows that the second call was recorded and that the first was dropped, not
    // held back until the mask was restored.
    ASSERT_EQ(w.errors.codes.size(), 1u);
    EXPECT_EQ(w.errors.codes[0], ErrorCode::kInvalidParameter);
}

// The physics object refuses to go while an actor made from it is alive. The test then releases
// that actor and gives the world a new scene to end with.
TEST(KitSimulation, PhysicsIsNotReleasedUnderLiveActors)
{
    KitTestWorld w;
    RigidStatic* loose = w.physics->createRigidStatic(Transform());
    // From here until the new scene is assigned, w.scene points at a released scene and must not
    // be used.
    w.scene->release(); // its actors leave it and stay alive
    w.physics->release();
    EXPECT_TRUE(w.errors.contains("actor(s)"));
    // Reading the type would be a use of freed memory if the refused release had taken the actor
    // along.
    EXPECT_EQ(loose->getType(), ActorType::kRigidStatic) << "the actor is still valid";
    loose->release();
    SceneDesc desc;
    desc.cpuDispatcher = &w.dispatcher;
    w.scene = w.physics->createScene(desc); // for the world's own clean-up
}

TEST(KitSimulation, ShapeCountIncludesEveryShapeInOrOutOfAScene)
{
    KitTestWorld w;
    EXPECT_EQ(w.physics->getNbShapes(), 0u);
    RigidStatic* loose = w.physics->createRigidStatic(Transform());
    loose->createShape(BoxGeometry(1, 1, 1), *w.material);
    Shape* second = loose->createShape(SphereGeometry(1), *w.material);
    w.addDynamicSphere(Vec3(0, 5, 0), 0.5f);
    // Two shapes on an actor that is in no scene, and one on the ball that is.
    EXPECT_EQ(w.physics->getNbShapes(), 3u);
    // The actor held the only reference, so detaching ends the shape's life and the count drops at
    // once. The pointer must not be used afterwards.
    loose->detachShape(*second);
    EXPECT_EQ(w.physics->getNbShapes(), 2u);
    // Releasing the actor takes its remaining box with it, which leaves the ball's shape.
    loose->release();
    EXPECT_EQ(w.physics->getNbShapes(), 1u);
}

// Bodies without simulation shapes share one empty Bullet shape: each falls through the floor, touching nothing, and
// a body given a shape again lands on it while the other keeps falling.
TEST(KitSimulation, BodiesWhoseShapesAreGoneFallThroughAndLandOnceGivenOneAgain)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, -0.5f, 0), Vec3(20, 0.5f, 20));
    RigidDynamic* first = w.addDynamicBox(Vec3(-3, 0.5f, 0), Vec3(0.5f, 0.5f, 0.5f));
    RigidDynamic* second = w.addDynamicBox(Vec3(3, 0.5f, 0), Vec3(0.5f, 0.5f, 0.5f));
    for (RigidDynamic* body : {first, second})
    {
        Shape* shape = nullptr;
        ASSERT_EQ(body->getShapes(&shape, 1), 1u);
        // The box was the body's only shape, so the body stays in the scene with nothing to
        // collide with.
        body->detachShape(*shape);
    }
    ASSERT_TRUE(w.step(30));
    // The boxes began at y 0.5, resting on the ground. A centre below -0.5 is possible only if
    // they pass through it.
    EXPECT_LT(first->getGlobalPose().p.y, -0.5f);
    EXPECT_LT(second->getGlobalPose().p.y, -0.5f);
    first->setGlobalPose(Transform(Vec3(-3, 0.5f, 0)));
    // The body has been falling for 30 steps. Without this reset it would meet the floor at that
    // speed instead of resting on it.
    first->setLinearVelocity(Vec3());
    first->createShape(BoxGeometry(0.5f, 0.5f, 0.5f), *w.material);
    const float secondBefore = second->getGlobalPose().p.y;
    ASSERT_TRUE(w.step(60));
    // At 0.5 the new box stands on the ground. The second body still has no shape, and giving one
    // to the first must not stop it.
    EXPECT_NEAR(first->getGlobalPose().p.y, 0.5f, 0.02f);
    EXPECT_LT(second->getGlobalPose().p.y, secondBefore);
}

TEST(KitSimulation, ShapesAndMaterialsKeepTheirOrderThroughDetachAndReplace)
{
    KitTestWorld w;
    Material* other = w.physics->createMaterial(0.1f, 0.2f, 0.3f);
    Material* third = w.physics->createMaterial(0.4f, 0.5f, 0.6f);
    RigidStatic* actor = w.physics->createRigidStatic(Transform());
    Shape* box = actor->createShape(BoxGeometry(1, 2, 3), *w.material);
    Shape* sphere = actor->createShape(SphereGeometry(0.5f), *other);
    Shape* capsule = actor->createShape(CapsuleGeometry(0.25f, 1.0f), *third);
    // The buffer holds more than the three shapes the actor ever has, so the list is complete, and
    // only the first count entries are used.
    const auto shapes = [&]
    {
        Shape* buffer[4] = {};
        const uint32_t count = actor->getShapes(buffer, 4);
        return std::vector<Shape*>(buffer, buffer + count);
    };
    // Also checks on each call that the number written agrees with getNbMaterials.
    const auto materials = [](const Shape& shape)
    {
        Material* buffer[4] = {};
        const uint32_t count = shape.getMaterials(buffer, 4);
        EXPECT_EQ(count, shape.getNbMaterials());
        return std::vector<Material*>(buffer, buffer + count);
    };
    EXPECT_EQ(shapes(), (std::vector<Shape*>{box, sphere, capsule}));
    actor->detachShape(*sphere);
    EXPECT_EQ(shapes(), (std::vector<Shape*>{box, capsule}));
    actor->detachShape(*box);
    EXPECT_EQ(shapes(), (std::vector<Shape*>{capsule}));
    Shape* again = actor->createShape(BoxGeometry(1, 1, 1), *w.material);
    // A new shape goes to the end and does not take the place of a detached one.
    EXPECT_EQ(shapes(), (std::vector<Shape*>{capsule, again}));

    EXPECT_EQ(materials(*capsule), (std::vector<Material*>{third}));
    Material* list[] = {other, w.material, third};
    // The list grows from one material to three and then shrinks back to one, so both directions
    // have to keep the order and leave no old entries behind.
    capsule->setMaterials(list, 3);
    EXPECT_EQ(materials(*capsule), (std::vector<Material*>{other, w.material, third}));
    capsule->setMaterials(list + 2, 1);
    EXPECT_EQ(materials(*capsule), (std::vector<Material*>{third}));

    // Each shape's geometry comes back whole, whatever kind the others hold.
    const GeometryHolder heldCapsule = capsule->getGeometry();
    ASSERT_EQ(heldCapsule.type, GeometryType::kCapsule);
    EXPECT_EQ(heldCapsule.capsule.radius, 0.25f);
    EXPECT_EQ(heldCapsule.capsule.halfHeight, 1.0f);
    GeometryHolder copy = again->getGeometry();
    ASSERT_EQ(copy.type, GeometryType::kBox);
    EXPECT_EQ(copy.box.halfExtents.y, 1.0f);
    // A negative radius is refused, and the box held before is not kept as a valid value: type
    // becomes kInvalid. any() still answers with a box then, so callers have to look at the result
    // of store or at type.
    EXPECT_FALSE(copy.store(SphereGeometry(-1.0f)));
    EXPECT_EQ(copy.type, GeometryType::kInvalid);
    EXPECT_EQ(copy.any().getType(), GeometryType::kBox);
    // The actor goes first and then the materials its shapes used. w.material belongs to the world
    // and is not released here.
    actor->release();
    other->release();
    third->release();
}

TEST(KitSimulation, WorldBoundsAreExactWithoutCollisionMargin)
{
    const Quat quarterY(0, 0.70710677f, 0, 0.70710677f);
    struct Case
    {
        const char* name;
        GeometryHolder geometry;
        Transform pose;
        Vec3 min, max;
    };
    // The quarter turn about y swaps the x and z extents. The box of half size (1, 2, 3) becomes
    // (3, 2, 1), and centred at y 1 it spans -1 to 3 in y. The capsule's axis turns from x to z,
    // where it reaches 1 + 0.25.
    const Case cases[] = {
        {"box", GeometryHolder(BoxGeometry(1, 2, 3)), Transform(Vec3(0, 1, 0), quarterY), Vec3(-3, -1, -1), Vec3(3, 3, 1)},
        {"sphere", GeometryHolder(SphereGeometry(0.5f)), Transform(Vec3(1, 2, 3)), Vec3(0.5f, 1.5f, 2.5f),
         Vec3(1.5f, 2.5f, 3.5f)},
        {"capsule", GeometryHolder(CapsuleGeometry(0.25f, 1.0f)), Transform(Vec3(), quarterY), Vec3(-0.25f, -0.25f, -1.25f),
         Vec3(0.25f, 0.25f, 1.25f)},
        {"thin box", GeometryHolder(BoxGeometry(1e-3f, 1, 1)), Transform(), Vec3(-1e-3f, -1, -1), Vec3(1e-3f, 1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bounds3 b = getWorldBounds(c.geometry.any(), c.pose);
        // The tolerance is a hundredth of the thin box's half thickness of 1e-3, so even a small
        // margin added around the shape would fail.
        EXPECT_NEAR(b.minimum.x, c.min.x, 1e-5f);
        EXPECT_NEAR(b.minimum.y, c.min.y, 1e-5f);
        EXPECT_NEAR(b.minimum.z, c.min.z, 1e-5f);
        EXPECT_NEAR(b.maximum.x, c.max.x, 1e-5f);
        EXPECT_NEAR(b.maximum.y, c.max.y, 1e-5f);
        EXPECT_NEAR(b.maximum.z, c.max.z, 1e-5f);
    }
    // The third argument multiplies the extents: radius 1 × 1.5 = 1.5.
    const Bounds3 inflated = getWorldBounds(SphereGeometry(1.0f), Transform(), 1.5f);
    EXPECT_FLOAT_EQ(inflated.maximum.x, 1.5f);
}

TEST(KitSimulation, ThinBoxStopsASphereAtItsExactTop)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.01f, 5));
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0, 1, 0), 0.25f);
    ASSERT_TRUE(w.step(180));
    // The box's top is at 0.01 and the radius is 0.25. The box is so thin that an extra margin
    // around it would lift the ball by a visible amount.
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.26f, 0.001f);
}

TEST(KitSimulation, SetMassAndUpdateInertiaUsesSimulationShapesOnly)
{
    KitTestWorld w;
    RigidDynamic* body = w.physics->createRigidDynamic(Transform());
    body->createShape(BoxGeometry(0.5f, 0.5f, 0.5f), *w.material);
    Shape* offsetBox = body->createShape(BoxGeometry(0.5f, 0.5f, 0.5f), *w.material);
    offsetBox->setLocalPose(Transform(Vec3(2, 0, 0)));
    // The trigger is much larger than the cubes and centred at x 0. If it counted, it would pull
    // the centre of mass towards 0 and raise the inertia.
    Shape* trigger = body->createShape(SphereGeometry(3.0f), *w.material, ShapeFlag::kTriggerShape);
    ASSERT_NE(trigger, nullptr);
    w.actors.push_back(body);
    EXPECT_TRUE(RigidBodyExt::setMassAndUpdateInertia(*body, 4.0f));
    EXPECT_FLOAT_EQ(body->getMass(), 4.0f);
    // Two equal cubes at x 0 and 2 share the 4 kg evenly, so the centre of mass is at (0 + 2) / 2
    // = 1.
    EXPECT_NEAR(body->getCMassLocalPose().p.x, 1.0f, 1e-5f);
    const Vec3 inertia = body->getMassSpaceInertiaTensor();
    // Two unit cubes of 2 kg at ±1 from the centre: 2 × (2/6 + 2 × 1²) about y and z, 2 × 2/6 about x.
    EXPECT_NEAR(inertia.x, 4.0f / 6.0f * 2.0f / 2.0f, 1e-4f);
    // Each cube gives its own 2/6 plus mass times squared distance, 2 × 1, so y and z come to
    // about 4.67. The offset is along x and adds nothing to the inertia about x.
    EXPECT_NEAR(inertia.y, 2.0f * (2.0f / 6.0f + 2.0f), 1e-4f);
    EXPECT_NEAR(inertia.z, 2.0f * (2.0f / 6.0f + 2.0f), 1e-4f);
    RigidDynamic* onlyTrigger = w.physics->createRigidDynamic(Transform());
    onlyTrigger->createShape(SphereGeometry(1.0f), *w.material, ShapeFlag::kTriggerShape);
    w.actors.push_back(onlyTrigger);
    // With no simulation shape there is no volume to work from. The call returns false and the
    // inertia stays at (1, 1, 1).
    EXPECT_FALSE(RigidBodyExt::setMassAndUpdateInertia(*onlyTrigger, 2.0f));
    EXPECT_EQ(onlyTrigger->getMassSpaceInertiaTensor(), Vec3(1, 1, 1));
}

TEST(KitSimulation, RemovingAnActorWakesTheSleepingBodiesOnIt)
{
    KitTestWorld w;
    RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(5, 0.5f, 5));
    // The box starts exactly at its resting height, 0.5 + 0.5, so it has nothing to fall and can
    // go to sleep.
    RigidDynamic* ball = w.addDynamicBox(Vec3(0, 1.0f, 0), Vec3(0.5f, 0.5f, 0.5f));
    ASSERT_TRUE(w.step(400));
    ASSERT_TRUE(ball->isSleeping());
    EXPECT_EQ(w.events.sleeps.size(), 1u);
    w.scene->removeActor(*floor);
    // The wake-up happens in removeActor itself, before a step runs. Asleep, the box would hang in
    // the air where the floor had been.
    EXPECT_FALSE(ball->isSleeping());
    ASSERT_TRUE(w.step(10));
    EXPECT_LT(ball->getGlobalPose().p.y, 0.95f);
    // The events are counted after the steps that follow the removal, and the waking is reported
    // once and not for each step.
    EXPECT_EQ(w.events.wakes.size(), 1u);
    w.scene->addActor(*floor);
}

// Removals between two steps share one record of who touched whom: a removed and released body leaves it, the
// neighbours of every later removal still wake, and a body that touched nothing wakes nobody.
TEST(KitSimulation, RemovalsBetweenStepsWakeEachRemovedActorsNeighbours)
{
    KitTestWorld w;
    RigidStatic* floor = w.addStaticBox(Vec3(0, 0, 0), Vec3(10, 0.5f, 10));
    RigidDynamic* left = w.addDynamicBox(Vec3(-3, 1.0f, 0), Vec3(0.5f, 0.5f, 0.5f));
    RigidDynamic* right = w.addDynamicBox(Vec3(3, 1.0f, 0), Vec3(0.5f, 0.5f, 0.5f));
    RigidDynamic* aloft = w.addDynamicBox(Vec3(0, 50.0f, 0), Vec3(0.5f, 0.5f, 0.5f));
    // Without gravity the body hangs at y 50 and can sleep there without touching anything.
    aloft->setActorFlag(ActorFlag::kDisableGravity, true);
    ASSERT_TRUE(w.step(400));
    ASSERT_TRUE(left->isSleeping());
    ASSERT_TRUE(right->isSleeping());
    ASSERT_TRUE(aloft->isSleeping());

    // The lone body touches nothing: its removal wakes neither box.
    w.scene->removeActor(*aloft);
    EXPECT_TRUE(left->isSleeping());
    EXPECT_TRUE(right->isSleeping());
    // The left box goes for good; the floor's removal must still find the right box, and not the freed left one.
    w.scene->removeActor(*left);
    // The body leaves the world's list before it is released, so that the world does not reach for
    // a freed actor at its end.
    std::erase(w.actors, left);
    left->release();
    EXPECT_TRUE(right->isSleeping());
    w.scene->removeActor(*floor);
    // No step has run since the first removal, so the floor still finds its neighbour in the
    // record from the last step, even though two other actors have left since then.
    EXPECT_FALSE(right->isSleeping());
    w.scene->addActor(*floor);
    w.scene->addActor(*aloft);
}

// A drop from height h with restitution e comes back to e² × h, so the height of the first bounce
// shows which restitution the pair of materials was given.
TEST(KitSimulation, RestitutionCombinesAsTheAverageUnlessAMaterialAsksOtherwise)
{
    auto bounceHeight = [](CombineMode mode)
    {
        KitTestWorld w;
        Material* bouncy = w.physics->createMaterial(0.5f, 0.5f, 1.0f);
        bouncy->setRestitutionCombineMode(mode);
        RigidStatic* floor = w.physics->createRigidStatic(Transform(Vec3(0, -0.5f, 0)));
        floor->createShape(BoxGeometry(5, 0.5f, 5), *w.material); // restitution 0
        w.scene->addActor(*floor);
        w.actors.push_back(floor);
        // The centre starts at y 2.5 and the ball touches at 0.5, which makes a drop of 2 m.
        RigidDynamic* ball = w.physics->createRigidDynamic(Transform(Vec3(0, 2.5f, 0)));
        ball->createShape(SphereGeometry(0.5f), *bouncy);
        RigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        ball->setAngularDamping(0.0f);
        w.scene->addActor(*ball);
        w.actors.push_back(ball);
        float peak = 0.0f;
        bool falling = true;
        for (int i = 0; i < 200; ++i)
        {
            w.step();
            const float vy = ball->getLinearVelocity().y;
            // The first upward velocity marks the bounce. Heights count only from then on, as
            // otherwise the starting height of 2 would always be the peak.
            if (falling && vy > 0.0f)
                falling = false;
            if (!falling)
                peak = std::max(peak, ball->getGlobalPose().p.y - 0.5f);
        }
        return peak;
    };
    const float average = bounceHeight(CombineMode::kAverage); // restitution 0.5: a quarter of the 2 m drop
    const float maximum = bounceHeight(CombineMode::kMax);     // restitution 1: nearly all of it
    // The expected value is 0.5² × 2 = 0.5. The wide tolerance allows for the step size, since
    // contact and peak seldom fall exactly on a step.
    EXPECT_NEAR(average, 0.5f, 0.15f);
    EXPECT_GT(maximum, 1.6f);
}

TEST(KitSimulation, AStepThatWouldLeaveBodiesNonFiniteKeepsTheirStateAndNamesThem)
{
    KitTestWorld w;
    w.addStaticBox(Vec3(0, -0.5f, 0), Vec3(20, 0.5f, 20));
    RigidDynamic* falling = w.addDynamicSphere(Vec3(0, 5, 0), 0.5f);
    RigidDynamic* drifting = w.addDynamicSphere(Vec3(3, 5, 0), 0.5f);
    drifting->setAngularVelocity(Vec3(0.5f, 1.0f, -2.0f)); // a turned pose, so that its rotation is checked too
    ASSERT_TRUE(w.step(3));
    // Saved after a few steps, so the bodies are moving and turned and the values to keep differ
    // from those they were created with.
    const Transform fallingPose = falling->getGlobalPose(), driftingPose = drifting->getGlobalPose();
    const Vec3 fallingVelocity = falling->getLinearVelocity(), driftingSpin = drifting->getAngularVelocity();
    // 1e30 s of gravity overflows every position and velocity to infinity.
    ASSERT_TRUE(w.scene->simulate(1e30f));
    // The step as a whole still counts as done, and the trouble is reported body by body through
    // the refused actors.
    ASSERT_TRUE(w.scene->fetchResults(true));
    ASSERT_EQ(w.scene->getNbRefusedActors(), 2u);
    // Copied at once, because the next step replaces the list. The order is left open, so the
    // check below accepts both.
    const Actor* refused[2] = {w.scene->getRefusedActors()[0], w.scene->getRefusedActors()[1]};
    EXPECT_TRUE((refused[0] == falling && refused[1] == drifting) || (refused[0] == drifting && refused[1] == falling));
    EXPECT_EQ(falling->getGlobalPose().p, fallingPose.p);
    EXPECT_EQ(drifting->getGlobalPose().p, driftingPose.p);
    EXPECT_EQ(drifting->getGlobalPose().q, driftingPose.q);
    EXPECT_EQ(falling->getLinearVelocity(), fallingVelocity);
    EXPECT_EQ(drifting->getAngularVelocity(), driftingSpin);
    // The bodies stay in the simulation: the next ordinary step moves them and refuses nothing.
    ASSERT_TRUE(w.step(1));
    EXPECT_EQ(w.scene->getNbRefusedActors(), 0u);
    EXPECT_LT(falling->getGlobalPose().p.y, fallingPose.p.y);
    ASSERT_TRUE(w.step(120));
    EXPECT_NEAR(falling->getGlobalPose().p.y, 0.5f, 0.02f) << "it lands on the ground as if the long step never ran";
}

TEST(KitSimulation, ForcesThatWouldMakeAVelocityNonFiniteAreRefused)
{
    struct Case
    {
        const char* name;
        bool torque;
        ForceMode mode;
        float value;
        // The mass decides whether a value is too large: an impulse of 1e38 on 0.01 kg would give
        // 1e40, beyond the largest float of about 3.4e38.
        float mass;
    };
    // Each gives a velocity, or its square, beyond the largest float.
    const Case cases[] = {
        {"impulse 1e38 on 1 kg (speed squared 1e76)", false, ForceMode::kImpulse, 1e38f, 1.0f},
        {"impulse 1e38 on 10 g", false, ForceMode::kImpulse, 1e38f, 0.01f},
        {"velocity change 3e38 on top of 1e38", false, ForceMode::kVelocityChange, 3e38f, 1.0f},
        {"force 1e38 on 10 g", false, ForceMode::kForce, 1e38f, 0.01f},
        {"torque impulse 1e38", true, ForceMode::kImpulse, 1e38f, 0.01f},
        {"angular acceleration 1e38", true, ForceMode::kAcceleration, 1e38f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitTestWorld w;
        RigidDynamic* body = w.addDynamicSphere(Vec3(0, 5, 0), 0.5f, c.mass);
        body->setLinearVelocity(Vec3(1, 0, 0));
        // The change is added to a speed that is already there: 1e38 + 3e38 = 4e38 is too large,
        // though each part alone fits in a float.
        if (c.mode == ForceMode::kVelocityChange)
            body->setLinearVelocity(Vec3(1e38f, 0, 0));
        // Both velocities are read back before the call, so the comparison is with what the body
        // really holds. A refused force must not alter either of them.
        const Vec3 velocity = body->getLinearVelocity(), angular = body->getAngularVelocity();
        if (c.torque)
            body->addTorque(Vec3(0, 0, c.value), c.mode);
        else
            body->addForce(Vec3(c.value, 0, 0), c.mode);
        // The error is there before any step, so the value is checked when it is given and not
        // when it would take effect.
        EXPECT_TRUE(w.errors.contains(c.torque ? "addTorque: the torque would make" : "addForce: the force would make"));
        EXPECT_EQ(body->getLinearVelocity(), velocity);
        EXPECT_EQ(body->getAngularVelocity(), angular);
        w.errors.messages.clear();
        if (c.mode == ForceMode::kVelocityChange)
            continue;
        // The body moves on normally.
        body->setLinearVelocity(Vec3(1, 0, 0));
        ASSERT_TRUE(w.step(1));
        // If part of a refused force had been kept for later, this step would go wrong and list
        // the body here.
        EXPECT_EQ(w.scene->getNbRefusedActors(), 0u);
        EXPECT_GT(body->getGlobalPose().p.x, 0.0f);
    }
    // An ordinary impulse still goes through.
    KitTestWorld w;
    RigidDynamic* body = w.addDynamicSphere(Vec3(0, 5, 0), 0.5f, 2.0f);
    body->addForce(Vec3(4, 0, 0), ForceMode::kImpulse);
    // An impulse shows in the velocity at once, without a step: 4 / 2 kg = 2.
    EXPECT_FLOAT_EQ(body->getLinearVelocity().x, 2.0f);
    EXPECT_TRUE(w.errors.messages.empty());
}

TEST(KitSimulation, RemovingActorsInAnyOrderKeepsTheOthersStepping)
{
    KitTestWorld w;
    std::vector<RigidDynamic*> bodies;
    // The spheres are 2 apart with a diameter of 1, so they fall side by side without touching and
    // stay at equal heights.
    for (int i = 0; i < 8; ++i)
        bodies.push_back(w.addDynamicSphere(Vec3(float(i) * 2.0f, 5, 0), 0.5f));
    ASSERT_TRUE(w.step(1));
    // Remove from the middle, the front and the back: each leaves by swapping the last actor into its place.
    for (int index : {3, 0, 7, 5})
    {
        // With that swapping, removing 3 and 0 from 0 to 7 leaves 6, 1, 2, 7, 4, 5, so 7 has
        // already moved when its turn comes, and 5 moves in the same way after it. An actor whose
        // stored place was not updated would take the wrong one out.
        w.scene->removeActor(*bodies[size_t(index)]);
        EXPECT_EQ(bodies[size_t(index)]->getScene(), nullptr);
    }
    EXPECT_EQ(w.scene->getNbActors(ActorTypeFlag::kRigidDynamic), 4u);
    Actor* listed[8] = {};
    ASSERT_EQ(w.scene->getActors(ActorTypeFlag::kRigidDynamic, listed, 8), 4u);
    // Looked up by pointer, as the swaps leave the remaining actors in another order than they
    // were added.
    for (int kept : {1, 2, 4, 6})
        EXPECT_NE(std::find(listed, listed + 4, bodies[size_t(kept)]), listed + 4) << kept;
    // All eight have fallen alike for one step, so the height of one body serves as the starting
    // height of each.
    const float before = bodies[1]->getGlobalPose().p.y;
    ASSERT_TRUE(w.step(10));
    for (int kept : {1, 2, 4, 6})
        EXPECT_LT(bodies[size_t(kept)]->getGlobalPose().p.y, before) << kept;
    // The removed bodies must still have exactly the height they left with, while ten more steps
    // moved the others down.
    for (int removed : {3, 0, 7, 5})
        EXPECT_FLOAT_EQ(bodies[size_t(removed)]->getGlobalPose().p.y, before) << "out of the scene, it stays";
    // Back in, it steps again.
    w.scene->addActor(*bodies[0]);
    ASSERT_TRUE(w.step(1));
    EXPECT_LT(bodies[0]->getGlobalPose().p.y, before);
}
} // namespace physkit_test

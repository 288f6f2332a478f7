// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The six-degree-of-freedom joint: locked axes, twist and swing limits, force read-back and breaking.
#include <cmath>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/Tests/KitTestWorld.h"

namespace physkit_test
{
namespace
{
// Multiplying by this turns degrees into radians, the unit the joint limits take.
constexpr float kDegrees = 3.14159265f / 180.0f;

/// Twist of frame 1 against frame 0 about frame 0's x axis (swing-twist decomposition).
float twistAngle(const Transform& frame0, const Transform& frame1)
{
    // Frame 1 as seen from frame 0. Doubling atan2 can give up to ±360 degrees, so the result is
    // wrapped to ±180. A quaternion and its negative mean the same rotation: for 10 degrees the
    // negated one gives 2 × -175 = -350, and adding 360 restores 10.
    const Quat relative = frame0.q.getConjugate() * frame1.q;
    const float angle = 2.0f * std::atan2(relative.x, relative.w);
    return angle > 3.14159265f ? angle - 6.2831853f : (angle < -3.14159265f ? angle + 6.2831853f : angle);
}
} // namespace

TEST(KitJoint, LockedLinearAxesAndATenDegreeTwistLimitHoldUnderLoad)
{
    KitTestWorld w;
    RigidDynamic* arm = w.addDynamicBox(Vec3(1, 5, 0), Vec3(1, 0.1f, 0.1f), 2.0f);
    const Transform worldFrame(Vec3(0, 5, 0));
    // The arm is 2 long and centred at x = 1, so this local point is its inner end and coincides
    // with the world frame at (0, 5, 0). A null actor stands for the world.
    const Transform armFrame(Vec3(-1, 0, 0));
    D6Joint* joint = w.physics->createD6Joint(nullptr, worldFrame, arm, armFrame);
    w.joints.push_back(joint);
    // Frees the twist alone; the other axes keep their locked default, so they must carry the
    // arm's weight.
    joint->setMotion(D6Axis::kTwist, D6Motion::kLimited);
    joint->setTwistLimit(JointAngularLimitPair(-10.0f * kDegrees, 10.0f * kDegrees));
    float worstTwist = 0.0f, worstDrift = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        arm->addTorque(Vec3(40, 0, 0)); // hard twist about the joint axis, against gravity's pull on the arm
        ASSERT_TRUE(w.step());
        const Transform pose = arm->getGlobalPose();
        // The worst value over the run is kept, not the last one, so an overshoot of a single step
        // is caught too. pose * armFrame is the joint frame on the arm in world space.
        worstTwist = std::max(worstTwist, std::fabs(twistAngle(worldFrame, pose * armFrame)));
        worstDrift = std::max(worstDrift, ((pose * armFrame).p - worldFrame.p).magnitude());
    }
    EXPECT_GT(worstTwist, 9.0f * kDegrees) << "the torque drove the arm to its limit";
    // Half a degree of give past the limit is accepted.
    EXPECT_LE(worstTwist, 10.5f * kDegrees);
    EXPECT_LT(worstDrift, 0.01f);
    Vec3 force, torque;
    joint->getForce(force, torque);
    EXPECT_GT(torque.magnitude(), 1.0f);
    EXPECT_FALSE(joint->getConstraintFlags() & ConstraintFlag::kBroken);
}

TEST(KitJoint, BreakForceFiveBreaksUnderLoadSetsTheFlagAndReportsOnce)
{
    KitTestWorld w;
    RigidDynamic* weight = w.addDynamicSphere(Vec3(0, 4, 0), 0.25f, 1.0f);
    // The local anchor 1 above the weight meets the world anchor at y = 5, so the joint starts
    // without error and the load is the weight alone.
    D6Joint* joint = w.physics->createD6Joint(nullptr, Transform(Vec3(0, 5, 0)), weight, Transform(Vec3(0, 1, 0)));
    w.joints.push_back(joint);
    joint->userData = &w;
    // The torque limit is the largest float, so breaking can come from the linear force alone.
    joint->setBreakForce(5.0f, 3.4028235e38f);
    float force, torque;
    joint->getBreakForce(force, torque);
    EXPECT_FLOAT_EQ(force, 5.0f);
    ASSERT_TRUE(w.step());
    EXPECT_TRUE(joint->getConstraintFlags() & ConstraintFlag::kBroken) << "holding 1 kg needs 9.81 N";
    ASSERT_EQ(w.events.breaks.size(), 1u);
    EXPECT_EQ(w.events.breaks[0].joint, joint);
    EXPECT_EQ(w.events.breaks[0].userData, &w);
    Vec3 linear, angular;
    // The force that broke the joint can still be read after the break.
    joint->getForce(linear, angular);
    EXPECT_GT(linear.magnitude(), 5.0f);
    joint->setConstraintFlag(ConstraintFlag::kBroken, false);
    EXPECT_TRUE(joint->getConstraintFlags() & ConstraintFlag::kBroken) << "only the kit sets or clears the broken flag";
    ASSERT_TRUE(w.step(30));
    // The list was not cleared, so a size of 1 after 30 more steps means that the break was not
    // reported again.
    EXPECT_EQ(w.events.breaks.size(), 1u);
    EXPECT_LT(weight->getGlobalPose().p.y, 3.0f) << "the weight falls once the joint broke";
}

TEST(KitJoint, HangingWeightReadsItsWeightAsConstraintForce)
{
    KitTestWorld w;
    RigidDynamic* weight = w.addDynamicSphere(Vec3(0, 4, 0), 0.25f, 3.0f);
    // Here the weight is actor 0 and the world is side 1, the reverse of the other joints. The
    // force read back is then the upward pull on the weight: 3 × 9.81 = 29.43.
    D6Joint* joint = w.physics->createD6Joint(weight, Transform(Vec3(0, 1, 0)), nullptr, Transform(Vec3(0, 5, 0)));
    w.joints.push_back(joint);
    ASSERT_TRUE(w.step(30));
    Vec3 linear, angular;
    joint->getForce(linear, angular);
    EXPECT_NEAR(linear.y, 3.0f * 9.81f, 0.05f);
    EXPECT_NEAR(weight->getGlobalPose().p.y, 4.0f, 0.005f);
}

TEST(KitJoint, SwingConeLimitsBothSwingAxes)
{
    KitTestWorld w;
    RigidDynamic* arm = w.addDynamicBox(Vec3(1, 5, 0), Vec3(1, 0.1f, 0.1f), 1.0f);
    D6Joint* joint = w.physics->createD6Joint(nullptr, Transform(Vec3(0, 5, 0)), arm, Transform(Vec3(-1, 0, 0)));
    w.joints.push_back(joint);
    joint->setMotion(D6Axis::kSwing1, D6Motion::kLimited);
    joint->setMotion(D6Axis::kSwing2, D6Motion::kLimited);
    // The first angle limits swing 1, the second swing 2. Different values make a mix-up of the
    // two visible in the final drop.
    joint->setSwingLimit(JointLimitCone(20.0f * kDegrees, 30.0f * kDegrees));
    EXPECT_EQ(joint->getMotion(D6Axis::kTwist), D6Motion::kLocked);
    ASSERT_TRUE(w.step(240)); // gravity swings the arm down about z (swing 2)
    const Vec3 tip = arm->getGlobalPose().transform(Vec3(1, 0, 0));
    // The hinge is at (0, 5), so this is the arm's angle below the horizontal. At the limit of 30
    // degrees the tip, 2 from the hinge, is at about (1.73, 4.0).
    const float drop = std::atan2(5.0f - tip.y, tip.x);
    EXPECT_NEAR(drop, 30.0f * kDegrees, 1.0f * kDegrees);
}

TEST(KitJoint, JointFollowsItsActorsIntoAndOutOfTheScene)
{
    KitTestWorld w;
    RigidDynamic* a = w.physics->createRigidDynamic(Transform(Vec3(0, 5, 0)));
    a->createShape(SphereGeometry(0.2f), *w.material);
    RigidBodyExt::setMassAndUpdateInertia(*a, 1.0f);
    w.actors.push_back(a);
    // Created while the body is outside the scene; the body already counts the constraint, though
    // it has nothing to hold until addActor.
    D6Joint* joint = w.physics->createD6Joint(nullptr, Transform(Vec3(0, 6, 0)), a, Transform(Vec3(0, 1, 0)));
    w.joints.push_back(joint);
    EXPECT_EQ(a->getNbConstraints(), 1u);
    w.scene->addActor(*a);
    ASSERT_TRUE(w.step(30));
    // Free fall over 30 steps would have taken it more than a metre down.
    EXPECT_NEAR(a->getGlobalPose().p.y, 5.0f, 0.01f) << "held by the joint once both sides are in the scene";
    RigidActor* actor0 = nullptr;
    RigidActor* actor1 = nullptr;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, nullptr);
    EXPECT_EQ(actor1, a);
    // With both sides null there is no body to constrain, so creation reports an error and returns
    // null.
    EXPECT_EQ(w.physics->createD6Joint(nullptr, Transform(), nullptr, Transform()), nullptr);
    EXPECT_TRUE(w.errors.contains("createD6Joint"));
}
} // namespace physkit_test

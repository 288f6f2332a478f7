// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Character joints: limit clamping, the kit joint's settings, automatic connected anchors, a jointed chain
// under a drop, and breaking.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Platform/PhysicsKit/KitJoint.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Builds a small physics world around each test: a job system, a physics manager registered in the
// manager table, and spheres that tests link with joints. MakeBody gives an object its pose,
// rigidbody and collider, and Join then puts a joint on it and names the body it hangs from. Tests
// that need motion step the manager themselves, so nothing moves until Simulate is called. The kit
// joint behind the component is read back to prove that a setting got past the component's own
// fields.
class CharacterJointTest : public testing::Test
{
protected:
    // The job system starts before the manager and TearDown ends it after the manager, so the
    // manager has it for its whole life.
    void SetUp() override
    {
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
        m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation. They are looked up by instance ID, so one that
        // is already gone yields null and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyObjectWithRules(object, true);
        // The table lets go of the manager before it is deleted, so no lookup can return a
        // dangling pointer.
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }
    // Returns an object that TearDown destroys through its recorded ID; tests must not destroy it
    // through a pointer kept past that.
    GameObject* MakeBody(const char* name, const Vector3f& position)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        // The position is set before the rigidbody is added, so the body comes into being at its
        // place instead of being moved there afterwards.
        TransformOf(*object).SetPosition(position);
        AddComponentsByName(*object, "Rigidbody", "SphereCollider", nullptr);
        // A radius of 0.25 makes spheres 0.5 wide, which keeps neighbours in the chain test, 0.6
        // apart, from touching.
        static_cast<SphereCollider*>(object->FindComponentOfType(TypeOf<SphereCollider>()))->SetRadius(0.25f);
        return object;
    }
    // Passing null for the connected object ties the joint to the world instead of to a second
    // body.
    CharacterJoint* Join(GameObject& object, GameObject* connected)
    {
        AddComponentsByName(object, "CharacterJoint", nullptr);
        CharacterJoint* joint = static_cast<CharacterJoint*>(object.FindComponentOfType(TypeOf<CharacterJoint>()));
        joint->SetConnectedBody(connected ? static_cast<Rigidbody*>(connected->FindComponentOfType(TypeOf<Rigidbody>()))
                                          : nullptr);
        return joint;
    }
    static Transform& TransformOf(GameObject& object)
    {
        return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    }

    PhysicsManager* m_Manager = nullptr;
    // IDs rather than pointers, because an object may disappear before TearDown reaches it.
    std::vector<InstanceID> m_Objects;
    // Optional, so that the scope can begin in SetUp and be ended at an exact point in TearDown,
    // once the manager is deleted.
    std::optional<TestJobSystemScope> m_JobSystem;
};

TEST_F(CharacterJointTest, LimitsAreClampedAndPushedToTheKitJoint)
{
    GameObject* object = MakeBody("Limb", Vector3f(0, 0, 0));
    CharacterJoint* joint = Join(*object, nullptr);
    ASSERT_TRUE(joint->IsJointValid());

    // A stored low twist of 30 above a high twist of 10: the low limit is fixed first, so both end at 10.
    joint->SetHighTwistLimit(SoftJointLimit{10, 0, 0});
    joint->SetLowTwistLimit(SoftJointLimit{30, 0, 0});
    joint->CheckConsistency();
    EXPECT_EQ(joint->GetLowTwistLimit().limit, 10.0f);
    EXPECT_EQ(joint->GetHighTwistLimit().limit, 10.0f);
    // Low and high both at 10 leave no range to twist through, so the axis counts as locked rather
    // than limited.
    EXPECT_EQ(joint->GetKitJoint()->getMotion(physkit::D6Axis::kTwist), physkit::D6Motion::kLocked);

    struct SwingCase
    {
        float in, stored;
    };
    // A swing limit is held between 3 and 177, with exactly 0 exempt: 2 and -5 both rise to 3, 200
    // drops to 177, 45 passes unchanged, and 0 stays 0 because it means a locked axis.
    for (const SwingCase& c : {SwingCase{2, 3}, SwingCase{-5, 3}, SwingCase{0, 0}, SwingCase{200, 177}, SwingCase{45, 45}})
    {
        // Bounciness 2 and contact distance -1 are out of range on purpose; they must come back as
        // 1 and 0 in every case, whatever the limit is.
        joint->SetSwing1Limit(SoftJointLimit{c.in, 2.0f, -1.0f});
        EXPECT_EQ(joint->GetSwing1Limit().limit, c.stored) << c.in;
        EXPECT_EQ(joint->GetSwing1Limit().bounciness, 1.0f);
        EXPECT_EQ(joint->GetSwing1Limit().contactDistance, 0.0f);
        // The motion follows the stored limit, not the one passed in: -5 is stored as 3 and so
        // gives a limited axis.
        EXPECT_EQ(joint->GetKitJoint()->getMotion(physkit::D6Axis::kSwing1),
                  c.stored == 0 ? physkit::D6Motion::kLocked : physkit::D6Motion::kLimited);
    }
    joint->SetSwing1Limit(SoftJointLimit{45, 0, 0});
    // The component keeps degrees while the kit takes radians: 45 / 360 * 2 * pi is about 0.7854.
    EXPECT_NEAR(joint->GetKitJoint()->getSwingLimit().yAngle, 45.0f / 360.0f * 2.0f * 3.14159265f, 1e-6f);

    // With a first argument of 0.5 the result is tiny although the second is 1. With a first
    // argument of 0 the second is returned but never below 0.2, so 0.1 becomes 0.2 and 0.5 stays.
    EXPECT_EQ(CharacterJoint::LimitContactDistance(0.5f, 1.0f), 1e-5f);
    EXPECT_EQ(CharacterJoint::LimitContactDistance(0.0f, 0.0f), 0.2f);
    EXPECT_EQ(CharacterJoint::LimitContactDistance(0.0f, 0.1f), 0.2f);
    EXPECT_EQ(CharacterJoint::LimitContactDistance(0.0f, 0.5f), 0.5f);

    float force = 0, torque = 0;
    // No break force was set in this test, so these are the joint's initial values. The exact
    // comparison would fail if infinity itself were handed over.
    joint->GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, 3.4028235e38f) << "infinity reaches the kit as the largest float";
    EXPECT_EQ(torque, 3.4028235e38f);
}

TEST_F(CharacterJointTest, TheConnectedAnchorFollowsTheAnchorInWorldSpace)
{
    GameObject* upper = MakeBody("Upper", Vector3f(0, 5, 0));
    GameObject* lower = MakeBody("Lower", Vector3f(0, 4, 0));
    CharacterJoint* joint = Join(*lower, upper);
    // The anchor changes after the bodies are joined and the connected anchor is not set by hand,
    // so it has to be worked out again from the new anchor.
    joint->SetAnchor(Vector3f(0, 0.5f, 0));
    // The anchor at (0, 4.5, 0) in the world is (0, -0.5, 0) below the upper body.
    EXPECT_NEAR(joint->GetConnectedAnchor().y, -0.5f, 1e-5f);
    EXPECT_NEAR(joint->GetConnectedAnchor().x, 0.0f, 1e-5f);
}

// The kit joint connects the two bodies' actors; a connected body whose game object is inactive leaves the joint
// fixed to the world.
TEST_F(CharacterJointTest, AConnectedBodyOnAnInactiveObjectLeavesTheJointOnTheWorld)
{
    GameObject* upper = MakeBody("Upper", Vector3f(0, 5, 0));
    GameObject* lower = MakeBody("Lower", Vector3f(0, 4, 0));
    CharacterJoint* joint = Join(*lower, upper);
    ASSERT_NE(joint->GetKitJoint(), nullptr);
    physkit::RigidActor* own = nullptr;
    physkit::RigidActor* connected = nullptr;
    joint->GetKitJoint()->getActors(own, connected);
    EXPECT_EQ(own, static_cast<Rigidbody*>(lower->FindComponentOfType(TypeOf<Rigidbody>()))->GetActor());
    EXPECT_EQ(connected, static_cast<Rigidbody*>(upper->FindComponentOfType(TypeOf<Rigidbody>()))->GetActor());

    GameObject* hidden = MakeBody("Hidden", Vector3f(0, 6, 0));
    // The object is deactivated before the joint is made, so the joint meets an inactive body from
    // the start.
    hidden->SetActive(false);
    GameObject* hanging = MakeBody("Hanging", Vector3f(0, 3, 0));
    CharacterJoint* worldJoint = Join(*hanging, hidden);
    ASSERT_NE(worldJoint->GetKitJoint(), nullptr);
    // The variable for the connected actor still holds the upper body's actor from the first call,
    // so a null afterwards shows that this call wrote it.
    worldJoint->GetKitJoint()->getActors(own, connected);
    EXPECT_EQ(own, static_cast<Rigidbody*>(hanging->FindComponentOfType(TypeOf<Rigidbody>()))->GetActor());
    EXPECT_EQ(connected, nullptr);
}

TEST_F(CharacterJointTest, AThreeBodyChainStaysConnectedUnderADrop)
{
    GameObject* top = MakeBody("Top", Vector3f(0, 10, 0));
    GameObject* middle = MakeBody("Middle", Vector3f(0, 9.4f, 0));
    GameObject* bottom = MakeBody("Bottom", Vector3f(0, 8.8f, 0));
    // Neighbours are 0.6 apart, so an anchor 0.3 above the lower body's centre lies halfway
    // between the two.
    Join(*middle, top)->SetAnchor(Vector3f(0, 0.3f, 0));
    Join(*bottom, middle)->SetAnchor(Vector3f(0, 0.3f, 0));
    // The sideways push makes the joints work. Without it the three bodies would fall alike and
    // keep their distances even if nothing connected them.
    static_cast<Rigidbody*>(top->FindComponentOfType(TypeOf<Rigidbody>()))->SetVelocity(Vector3f(2, 0, 0));
    // Fifty steps of 0.02 make one second. Free fall covers about 4.9 units in that time, taking
    // the top from 10 to roughly 5, well under the 8 checked below.
    for (int i = 0; i < 50; ++i)
        m_Manager->Simulate(0.02f);
    const Vector3f a = TransformOf(*top).GetPosition();
    const Vector3f b = TransformOf(*middle).GetPosition();
    const Vector3f c = TransformOf(*bottom).GetPosition();
    EXPECT_LT(a.y, 8.0f) << "the chain fell";
    EXPECT_NEAR(Magnitude(a - b), 0.6f, 0.05f);
    EXPECT_NEAR(Magnitude(b - c), 0.6f, 0.05f);
}

TEST_F(CharacterJointTest, AJointBrokenByItsLoadIsDestroyed)
{
    GameObject* anchor = MakeBody("Anchor", Vector3f(0, 5, 0));
    // A kinematic body is not moved by gravity or by the joint, so the weight has something fixed
    // to pull against.
    static_cast<Rigidbody*>(anchor->FindComponentOfType(TypeOf<Rigidbody>()))->SetIsKinematic(true);
    GameObject* weight = MakeBody("Weight", Vector3f(0, 4, 0));
    CharacterJoint* joint = Join(*weight, anchor);
    // The ID is taken while the joint exists; once it breaks, the pointer may no longer be used
    // and only a lookup can tell that it is gone.
    const InstanceID id = joint->GetInstanceID();
    joint->SetBreakForce(1.0f);
    // Holding 10 units of mass against gravity takes about 98 units of force, far above the break
    // force of 1.
    static_cast<Rigidbody*>(weight->FindComponentOfType(TypeOf<Rigidbody>()))->SetMass(10.0f);
    // The loop stops at the first step after which the ID no longer resolves, and gives up after
    // ten.
    for (int i = 0; i < 10 && FindObjectInInstanceIDMap(id) != nullptr; ++i)
        m_Manager->Simulate(0.02f);
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr) << "broken by the hanging weight and destroyed";
}

// A character joint as version 1 stored it: each limit carries its own spring and damper.
struct StoredCharacterJointVersion1
{
    // The values run limit, bounciness, spring, damper. In each pair the larger spring and the
    // larger damper belong to different limits, so copying both from one limit would be caught.
    SoftJointLimitVersion1 low{-30.0f, 0.5f, 5.0f, 1.0f};
    SoftJointLimitVersion1 high{60.0f, 0.0f, 8.0f, 0.5f};
    SoftJointLimitVersion1 swing1{20.0f, 0.0f, 2.0f, 3.0f};
    SoftJointLimitVersion1 swing2{30.0f, 0.25f, 1.0f, 4.0f};
    float breakForce = 250.0f;
    static const char* GetTypeString() { return "CharacterJoint"; }
    template <class T> void Transfer(T& transfer)
    {
        // The version number and the field names below are what mark this as the old layout, so
        // they must stay as they are even if the component changes.
        transfer.SetVersion(1);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        transfer.Transfer(breakForce, "m_BreakForce");
    }
};

TEST_F(CharacterJointTest, VersionOneLimitsSplitIntoLimitsAndTheLargerSprings)
{
    EXPECT_TRUE(TypeOf<CharacterJoint>()->IsDerivedFrom(TypeOf<Joint>()));
    // This joint is created without a game object and is not in the fixture's list, so the test
    // deletes it itself at the end.
    CharacterJoint* joint = static_cast<CharacterJoint*>(Object::CreateByType(
        TypeOf<CharacterJoint>(), TypeOf<CharacterJoint>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    StoredCharacterJointVersion1 stored;
    ReadFromStoredLayout(stored, *joint);
    // Spring and damper are chosen separately: twist takes spring 8 from the high limit and damper
    // 1 from the low one, swing takes spring 2 from swing1 and damper 4 from swing2.
    EXPECT_FLOAT_EQ(joint->GetTwistLimitSpring().spring, 8.0f);
    EXPECT_FLOAT_EQ(joint->GetTwistLimitSpring().damper, 1.0f);
    EXPECT_FLOAT_EQ(joint->GetSwingLimitSpring().spring, 2.0f);
    EXPECT_FLOAT_EQ(joint->GetSwingLimitSpring().damper, 4.0f);
    EXPECT_FLOAT_EQ(joint->GetLowTwistLimit().limit, -30.0f);
    EXPECT_FLOAT_EQ(joint->GetLowTwistLimit().bounciness, 0.5f);
    // The old layout has no contact distance, so the converted limit holds 0. The stored spring of
    // 5 must not slip into this field.
    EXPECT_FLOAT_EQ(joint->GetLowTwistLimit().contactDistance, 0.0f);
    EXPECT_FLOAT_EQ(joint->GetHighTwistLimit().limit, 60.0f);
    EXPECT_FLOAT_EQ(joint->GetSwing2Limit().limit, 30.0f);
    EXPECT_FLOAT_EQ(joint->GetSwing2Limit().bounciness, 0.25f);
    EXPECT_FLOAT_EQ(joint->GetBreakForce(), 250.0f);
    DeleteObjectInstance(joint);
}

TEST_F(CharacterJointTest, MassScalesAndPreprocessingReachTheKitJoint)
{
    GameObject* anchor = MakeBody("Anchor", Vector3f(0, 5, 0));
    GameObject* limb = MakeBody("Limb", Vector3f(0, 4, 0));
    CharacterJoint* joint = Join(*limb, anchor);
    ASSERT_TRUE(joint->IsJointValid());
    joint->SetMassScale(2.0f);
    // Switching preprocessing off shows in two places on the kit joint: its flag is raised and its
    // minimum response threshold becomes 1e-8.
    joint->SetEnablePreprocessing(false);
    EXPECT_FLOAT_EQ(joint->GetKitJoint()->getInvMassScale0(), 2.0f);
    EXPECT_FLOAT_EQ(joint->GetKitJoint()->getMinResponseThreshold(), 1e-8f);
    EXPECT_NE(joint->GetKitJoint()->getConstraintFlags() & physkit::ConstraintFlag::kDisablePreprocessing, 0u);
    // A re-created kit joint takes the stored values again.
    joint->Release();
    // Create builds a new kit joint, so one fetched before Release is stale; the checks ask for it
    // again each time.
    joint->Create();
    ASSERT_TRUE(joint->IsJointValid());
    EXPECT_FLOAT_EQ(joint->GetKitJoint()->getInvMassScale0(), 2.0f);
    EXPECT_FLOAT_EQ(joint->GetKitJoint()->getMinResponseThreshold(), 1e-8f);
}
} // namespace

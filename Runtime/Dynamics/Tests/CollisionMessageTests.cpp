// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Collision messages reaching managed scripts: OnCollisionEnter(Collision) gets the record converted for its
// own side.
#include <gtest/gtest.h>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingTestWorld.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace PhysicsScriptingTests
{
namespace
{
using CollisionMessageTest = PhysicsScriptingTest;

// Walks the log in arrival order, so a receiver with several entries yields its earliest one. The
// pointer leads into the recorded entries; the tests fetch it after their stepping loop, when no
// further message adds to them.
const RecordedCollision* FirstFor(const GameObject& receiver)
{
    for (const RecordedCollision& record : RecordedCollisions())
        if (record.receiver == receiver.GetInstanceID())
            return &record;
    return nullptr;
}

TEST_F(CollisionMessageTest, BothSidesOfALandingReceiveTheirOwnView)
{
    GameObject* ground = Make("Ground", Vector3f(0, -0.5f, 0), "BoxCollider");
    // Centred at y = -0.5 with height 1, the box has its top face at y = 0, below the ball's
    // start.
    Get<BoxCollider>(*ground).SetSize(Vector3f(10, 1, 10));
    GameObject* ball = Make("Ball", Vector3f(0, 0.8f, 0), "Rigidbody", "SphereCollider");
    ASSERT_NE(AddRecorder(*ground), nullptr);
    ASSERT_NE(AddRecorder(*ball), nullptr);
    Get<Rigidbody>(*ball).SetVelocity(Vector3f(0, -3, 0));
    // Ends as soon as two records exist; otherwise 30 steps of 0.02 give up after 0.6 simulated
    // seconds and the null checks below fail.
    for (int step = 0; step < 30 && RecordedCollisions().size() < 2; ++step)
        m_Physics->Simulate(0.02f);

    const RecordedCollision* atBall = FirstFor(*ball);
    const RecordedCollision* atGround = FirstFor(*ground);
    ASSERT_NE(atBall, nullptr);
    ASSERT_NE(atGround, nullptr);
    const InstanceID ballCollider = Get<SphereCollider>(*ball).GetInstanceID();
    const InstanceID groundCollider = Get<BoxCollider>(*ground).GetInstanceID();

    EXPECT_EQ(atBall->colliderID, groundCollider);
    // The ground has no Rigidbody, so the ball reads body id 0, while the ground's view further
    // down names the ball's real body.
    EXPECT_EQ(atBall->rigidbodyID, 0);
    EXPECT_EQ(atBall->gameObjectID, ground->GetInstanceID()) << "no body: the collider's game object";
    EXPECT_EQ(atGround->colliderID, ballCollider);
    EXPECT_EQ(atGround->rigidbodyID, Get<Rigidbody>(*ball).GetInstanceID());
    EXPECT_EQ(atGround->gameObjectID, ball->GetInstanceID());

    // Each side sees the other's velocity relative to its own.
    EXPECT_NE(atBall->relativeVelocity.y, 0.0f);
    // Exact float equality works here because a sign flip loses no bits. The non-zero check before
    // it keeps 0 == -0 from passing as a mirrored velocity.
    EXPECT_EQ(atBall->relativeVelocity.y, -atGround->relativeVelocity.y);

    ASSERT_FALSE(atBall->contacts.empty());
    // Asserted rather than expected, because the loop below indexes both arrays with the same i.
    ASSERT_EQ(atBall->contacts.size(), atGround->contacts.size());
    EXPECT_TRUE(atBall->contactArrayHas36ByteElements);
    for (size_t i = 0; i < atBall->contacts.size(); ++i)
    {
        EXPECT_EQ(atBall->contacts[i].m_Normal.y, -atGround->contacts[i].m_Normal.y);
        EXPECT_EQ(atBall->contacts[i].m_ThisColliderInstanceID, ballCollider);
        EXPECT_EQ(atBall->contacts[i].m_OtherColliderInstanceID, groundCollider);
        EXPECT_EQ(atGround->contacts[i].m_ThisColliderInstanceID, groundCollider);
        EXPECT_EQ(atGround->contacts[i].m_OtherColliderInstanceID, ballCollider);
    }
    EXPECT_EQ(atBall->firstThisColliderID, ballCollider);
    EXPECT_EQ(atGround->firstThisColliderID, groundCollider);
    // Unlike the velocity and the normals, the impulse keeps its sign on both sides.
    EXPECT_EQ(atBall->impulse.y, atGround->impulse.y) << "the impulse is the same for both";
}
TEST_F(CollisionMessageTest, ScriptHandlersAddedAfterTheCollidersOfABodyAndTheGroundGetTheLanding)
{
    // The body's collider sits on a child; the handlers come after every collider exists.
    GameObject* ground = Make("Ground", Vector3f(0, -0.5f, 0), "BoxCollider");
    Get<BoxCollider>(*ground).SetSize(Vector3f(10, 1, 10));
    GameObject* ball = Make("Ball", Vector3f(0, 1, 0), "Rigidbody");
    GameObject* limb = Make("Limb", Vector3f(0, 1, 0), "SphereCollider");
    Get<Transform>(*limb).SetParent(&Get<Transform>(*ball), true);
    // Guards the setup: the landing can only concern the ball's object if the limb's sphere
    // belongs to the ball's body.
    ASSERT_EQ(Get<SphereCollider>(*limb).GetAttachedRigidbody(), &Get<Rigidbody>(*ball));
    ASSERT_NE(AddRecorder(*ground), nullptr);
    ASSERT_NE(AddRecorder(*ball), nullptr);
    // No start velocity is given, so gravity alone brings the ball down; the limit is therefore 60
    // steps, or 1.2 simulated seconds.
    for (int step = 0; step < 60 && RecordedCollisions().size() < 2; ++step)
        m_Physics->Simulate(0.02f);
    const RecordedCollision* atBall = FirstFor(*ball);
    const RecordedCollision* atGround = FirstFor(*ground);
    ASSERT_NE(atBall, nullptr);
    ASSERT_NE(atGround, nullptr);
    EXPECT_EQ(atBall->colliderID, Get<BoxCollider>(*ground).GetInstanceID());
    // The handler sits on the ball, yet the ground is told of the collider that touched it, which
    // is the limb's.
    EXPECT_EQ(atGround->colliderID, Get<SphereCollider>(*limb).GetInstanceID());
}
} // namespace
} // namespace PhysicsScriptingTests

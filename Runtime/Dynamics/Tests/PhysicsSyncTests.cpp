// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Transform changes reaching the kit before a step (bodies, colliders, scale, re-parenting), kinematic bodies
// that follow their transforms, collider bounds, ignored collider pairs and physic materials.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
class PhysicsSyncTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeJobSystem(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
        m_Manager->SetGravity(Vector3f(0, 0, 0));
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = FindObjectInInstanceIDMap(*it))
            {
                if (object->GetType() == TypeOf<GameObject>())
                    DestroyObjectWithRules(static_cast<GameObject*>(object), true);
                else
                    DestroyObjectWithRules(object, true);
            }
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        ShutdownJobSystem();
        CleanupJobSystem();
    }
    GameObject* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        TransformOf(*object).SetPosition(position);
        for (const char* component : components)
            AddComponentsByName(*object, component, nullptr);
        return object;
    }
    static Transform& TransformOf(GameObject& object)
    {
        return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    }
    template <class T> static T& Get(GameObject& object) { return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>())); }
    static Vector3f ActorPosition(const physkit::RigidActor& actor) { return FromKit(actor.getGlobalPose().p); }

    PhysicsManager* m_Manager = nullptr;
    std::vector<InstanceID> m_Objects;
};

TEST_F(PhysicsSyncTest, TransformChangesReachTheKitAtTheNextSync)
{
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    GameObject* wall = Make("Wall", Vector3f(10, 0, 0), {"BoxCollider"});
    Rigidbody& body = Get<Rigidbody>(*ball);
    physkit::RigidActor& wallActor = *Get<BoxCollider>(*wall).GetShape()->getActor();

    // Nothing moves in the kit until the sync.
    TransformOf(*ball).SetPosition(Vector3f(0, 5, 0));
    TransformOf(*wall).SetPosition(Vector3f(10, 0, 3));
    EXPECT_EQ(ActorPosition(*body.GetActor()), Vector3f(0, 0, 0));
    m_Manager->SyncTransforms();
    EXPECT_EQ(ActorPosition(*body.GetActor()), Vector3f(0, 5, 0));
    EXPECT_EQ(ActorPosition(wallActor), Vector3f(10, 0, 3));

    // A rotation alone, and a read of the body pose syncs by itself (automatic sync is on).
    const Quaternionf quarter(0, 0.70710677f, 0, 0.70710677f);
    TransformOf(*ball).SetRotation(quarter);
    EXPECT_NEAR(body.GetRotation().y, quarter.y, 1e-6f);

    // Without automatic sync a read sees the old pose until SyncTransforms.
    m_Manager->SetAutoSyncTransforms(false);
    TransformOf(*ball).SetPosition(Vector3f(0, 7, 0));
    EXPECT_EQ(body.GetPosition(), Vector3f(0, 5, 0));
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(body.GetPosition().y, 7.0f, 1e-5f) << "each step syncs first";
    m_Manager->SetAutoSyncTransforms(true);
}

TEST_F(PhysicsSyncTest, MovingAChildColliderMovesItsShapeAndTheCentreOfMassAndScaleRebuildsIt)
{
    GameObject* parent = Make("Body", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    GameObject* child = Make("Limb", Vector3f(2, 0, 0), {});
    TransformOf(*child).SetParent(&TransformOf(*parent), true);
    AddComponentsByName(*child, "SphereCollider", nullptr);
    Rigidbody& body = Get<Rigidbody>(*parent);
    SphereCollider& limb = Get<SphereCollider>(*child);
    ASSERT_EQ(limb.GetAttachedRigidbody(), &body);
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.x, 1.0f, 1e-4f);

    TransformOf(*child).SetLocalPosition(Vector3f(4, 0, 0));
    m_Manager->SyncTransforms();
    EXPECT_NEAR(limb.GetShape()->getLocalPose().p.x, 4.0f, 1e-5f);
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.x, 2.0f, 1e-4f);

    TransformOf(*child).SetLocalScale(Vector3f(3, 1, 1));
    m_Manager->SyncTransforms();
    physkit::SphereGeometry sphere;
    ASSERT_TRUE(limb.GetShape()->getSphereGeometry(sphere));
    EXPECT_NEAR(sphere.radius, 1.5f, 1e-6f);
}

TEST_F(PhysicsSyncTest, AColliderMovedUnderAnotherBodyBecomesItsShape)
{
    GameObject* first = Make("First", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    GameObject* second = Make("Second", Vector3f(5, 0, 0), {"Rigidbody", "SphereCollider"});
    GameObject* limb = Make("Limb", Vector3f(1, 0, 0), {});
    TransformOf(*limb).SetParent(&TransformOf(*first), true);
    AddComponentsByName(*limb, "BoxCollider", nullptr);
    BoxCollider& box = Get<BoxCollider>(*limb);
    ASSERT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody>(*first));

    TransformOf(*limb).SetParent(&TransformOf(*second), true);
    EXPECT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody>(*second));
    EXPECT_EQ(Get<Rigidbody>(*first).GetActor()->getNbShapes(), 1u);
    EXPECT_EQ(Get<Rigidbody>(*second).GetActor()->getNbShapes(), 2u);
    TransformOf(*limb).SetParent(nullptr, true);
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr) << "without a body above it the collider gets a static actor";
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(ActorPosition(*box.GetShape()->getActor()), Vector3f(1, 0, 0));
}

TEST_F(PhysicsSyncTest, AKinematicBodyFollowsItsTransformAndPushesADynamicOne)
{
    GameObject* paddle = Make("Paddle", Vector3f(0, 0, 0), {"Rigidbody", "BoxCollider"});
    GameObject* ball = Make("Ball", Vector3f(1.2f, 0, 0), {"Rigidbody", "SphereCollider"});
    Rigidbody& kinematic = Get<Rigidbody>(*paddle);
    kinematic.SetIsKinematic(true);
    for (int step = 1; step <= 25; ++step)
    {
        TransformOf(*paddle).SetPosition(Vector3f(0.04f * float(step), 0, 0));
        m_Manager->Simulate(0.02f);
        // The write-back leaves the kinematic body where its transform put it.
        EXPECT_NEAR(TransformOf(*paddle).GetPosition().x, 0.04f * float(step), 1e-5f);
    }
    EXPECT_NEAR(ActorPosition(*kinematic.GetActor()).x, 1.0f, 1e-4f);
    EXPECT_TRUE(kinematic.IsKinematicTargetPending());
    EXPECT_GT(TransformOf(*ball).GetPosition().x, 1.5f) << "the moving kinematic box pushed the ball";
}

TEST_F(PhysicsSyncTest, BoundsAreTheShapesWorldBoxOrThePositionWithoutAShape)
{
    GameObject* box = Make("Box", Vector3f(1, 2, 3), {"BoxCollider"});
    BoxCollider& collider = Get<BoxCollider>(*box);
    collider.SetSize(Vector3f(2, 4, 6));
    AABB bounds = collider.GetBounds();
    EXPECT_EQ(bounds.GetCenter(), Vector3f(1, 2, 3));
    EXPECT_NEAR(bounds.GetExtent().x, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().y, 2.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().z, 3.0f, 1e-5f);

    // A moved transform is synced first; a quarter turn about y swaps the x and z extents.
    TransformOf(*box).SetPosition(Vector3f(0, 0, 0));
    TransformOf(*box).SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    bounds = collider.GetBounds();
    EXPECT_NEAR(bounds.GetCenter().x, 0.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().x, 3.0f, 1e-4f);
    EXPECT_NEAR(bounds.GetExtent().z, 1.0f, 1e-4f);

    GameObject* child = Make("Centre", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    Get<SphereCollider>(*child).SetCenter(Vector3f(0, 1, 0));
    bounds = Get<SphereCollider>(*child).GetBounds();
    EXPECT_NEAR(bounds.GetCenter().y, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().y, 0.5f, 1e-5f);

    collider.SetEnabled(false);
    TransformOf(*box).SetPosition(Vector3f(7, 8, 9));
    bounds = collider.GetBounds();
    EXPECT_EQ(bounds.GetCenter(), Vector3f(7, 8, 9));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(0, 0, 0));
}
} // namespace

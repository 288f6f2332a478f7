// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Transform changes reaching the kit before a step (bodies, colliders, scale, re-parenting), kinematic bodies
// that follow their transforms, collider bounds, ignored collider pairs and physic materials.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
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
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The fixture builds a physics world with zero gravity around one manager, and its tests check
// that scene objects and the kit's actors, shapes and materials stay in step. A test makes game
// objects with Make, changes them through their transforms or components, then lets the change
// reach the kit through SyncTransforms, Simulate or a getter that syncs by itself. Results are
// read from the kit actor when the test must see the kit's own state, and from the transform when
// it must see what a step wrote back. The manager is reached both through m_Manager and through
// the manager table, so a test that replaces it has to update both. Objects are remembered by
// instance ID, which lets a test destroy some of them itself before TearDown removes the rest.
class PhysicsSyncTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The job system scope comes before the manager and is reset after the manager is deleted,
        // so it exists for the manager's whole life.
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
        // With no gravity a body moves in a step because of a transform change, a velocity or a
        // contact, which lets most checks use exact positions. Tests about falling or bouncing set
        // their own gravity.
        m_Manager->SetGravity(Vector3f(0, 0, 0));
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation, while the manager still exists to be told about
        // bodies and colliders leaving. The lookup by ID skips objects that a test has destroyed
        // already, which a stored pointer could not reveal.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectWithRules(object, true);
        // The table entry is cleared before the delete so that a lookup during or after
        // destruction does not find the dying manager.
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }
    GameObject* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        // The transform is created and placed before the other components are added, so bodies and
        // colliders start out at the requested position. Components are added in list order, which
        // puts a Rigidbody in place before the collider that should attach to it.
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
    // The component must be present: the result of the search is dereferenced directly.
    template <class T> static T& Get(GameObject& object) { return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>())); }
    // The one friction value is used for both dynamic and static friction. AwakeAfterLoad runs
    // after the setters, as it would once loaded values are in place, and the ID in m_Objects
    // hands the material to TearDown for destruction.
    PhysicMaterial& MakeMaterial(float friction, float bounciness, int32_t bounceCombine)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::CreateByType(
            TypeOf<PhysicMaterial>(), TypeOf<PhysicMaterial>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(material->GetInstanceID());
        material->SetDynamicFriction(friction);
        material->SetStaticFriction(friction);
        material->SetBounciness(bounciness);
        material->SetBounceCombine(bounceCombine);
        material->AwakeAfterLoad(0);
        return *material;
    }
    static PhysicMaterialReference ReferenceTo(const PhysicMaterial& material)
    {
        return PhysicMaterialReference(material.GetInstanceID());
    }
    // The buffer holds one entry, so this returns the first material of the shape. The collider
    // must have a shape, which a disabled one does not.
    static physkit::Material* ShapeMaterial(const Collider& collider)
    {
        physkit::Material* material = nullptr;
        collider.GetShape()->getMaterials(&material, 1);
        return material;
    }
    static Vector3f ActorPosition(const physkit::RigidActor& actor) { return FromKit(actor.getGlobalPose().p); }

    PhysicsManager* m_Manager = nullptr;
    std::vector<InstanceID> m_Objects;
    std::optional<TestJobSystemScope> m_JobSystem;
};

TEST_F(PhysicsSyncTest, TransformChangesReachTheKitAtTheNextSync)
{
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    GameObject* wall = Make("Wall", Vector3f(10, 0, 0), {"BoxCollider"});
    Rigidbody& body = Get<Rigidbody>(*ball);
    // The wall has no Rigidbody, so its actor is reached through the collider's shape. Together
    // the two objects cover the sync of a body and of a collider without one.
    physkit::RigidActor& wallActor = *Get<BoxCollider>(*wall).GetShape()->getActor();

    // Nothing moves in the kit until the sync.
    TransformOf(*ball).SetPosition(Vector3f(0, 5, 0));
    TransformOf(*wall).SetPosition(Vector3f(10, 0, 3));
    // The pose is read from the actor here, because a read through the Rigidbody would trigger the
    // automatic sync and hide that the kit still has the old position.
    EXPECT_EQ(ActorPosition(*body.GetActor()), Vector3f(0, 0, 0));
    m_Manager->SyncTransforms();
    EXPECT_EQ(ActorPosition(*body.GetActor()), Vector3f(0, 5, 0));
    EXPECT_EQ(ActorPosition(wallActor), Vector3f(10, 0, 3));

    // A rotation alone, and a read of the body pose syncs by itself (automatic sync is on).
    const Quaternionf quarter(0, 0.70710677f, 0, 0.70710677f);
    // A turn by an angle a about y has y = sin(a/2) and w = cos(a/2), so 0.7071 in both is 90
    // degrees.
    TransformOf(*ball).SetRotation(quarter);
    EXPECT_NEAR(body.GetRotation().y, quarter.y, 1e-6f);

    // Without automatic sync a read sees the old pose until SyncTransforms.
    m_Manager->SetAutoSyncTransforms(false);
    TransformOf(*ball).SetPosition(Vector3f(0, 7, 0));
    EXPECT_EQ(body.GetPosition(), Vector3f(0, 5, 0));
    // Gravity is zero and the ball has no velocity, so the step itself adds no movement and the 7
    // can come only from the sync before it.
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(body.GetPosition().y, 7.0f, 1e-5f) << "each step syncs first";
    m_Manager->SetAutoSyncTransforms(true);
}

// Interest in a game object's transform is counted per collider: removing one of two colliders leaves the other
// following its transform, removing the last stops it.
TEST_F(PhysicsSyncTest, AGameObjectsTransformStaysWatchedWhileOneOfItsCollidersRemains)
{
    GameObject* wall = Make("Wall", Vector3f(0, 0, 0), {"BoxCollider", "SphereCollider"});
    physkit::RigidActor& actor = *Get<BoxCollider>(*wall).GetShape()->getActor();
    // The wall had two colliders interested in its transform. If removing the sphere dropped the
    // interest entirely instead of lowering the count by one, the box would stay at z = 0 below.
    DestroyObjectWithRules(&Get<SphereCollider>(*wall), true);
    TransformOf(*wall).SetPosition(Vector3f(0, 0, 4));
    m_Manager->SyncTransforms();
    EXPECT_EQ(ActorPosition(actor), Vector3f(0, 0, 4));

    BoxCollider& box = Get<BoxCollider>(*wall);
    // Disabling takes the collider's shape away and enabling makes one again, so the actor is
    // fetched anew afterwards instead of using the reference from above.
    box.SetEnabled(false);
    box.SetEnabled(true);
    physkit::RigidActor& recreated = *box.GetShape()->getActor();
    TransformOf(*wall).SetPosition(Vector3f(0, 0, 6));
    m_Manager->SyncTransforms();
    EXPECT_EQ(ActorPosition(recreated), Vector3f(0, 0, 6)) << "a collider enabled again is counted again";
}

TEST_F(PhysicsSyncTest, MovingAChildColliderMovesItsShapeAndTheCentreOfMassAndScaleRebuildsIt)
{
    GameObject* parent = Make("Body", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    GameObject* child = Make("Limb", Vector3f(2, 0, 0), {});
    // The world position is kept, so the limb's local x is 2. The collider is added after the
    // parenting and therefore attaches to the parent's body from the start.
    TransformOf(*child).SetParent(&TransformOf(*parent), true);
    AddComponentsByName(*child, "SphereCollider", nullptr);
    Rigidbody& body = Get<Rigidbody>(*parent);
    SphereCollider& limb = Get<SphereCollider>(*child);
    ASSERT_EQ(limb.GetAttachedRigidbody(), &body);
    // Two equal spheres at x = 0 and x = 2 balance at (0 + 2) / 2 = 1. After the limb moves to
    // local x = 4 the same sum gives 2, which shows that the mass properties are computed again
    // and not just the shape's pose.
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.x, 1.0f, 1e-4f);

    TransformOf(*child).SetLocalPosition(Vector3f(4, 0, 0));
    m_Manager->SyncTransforms();
    EXPECT_NEAR(limb.GetShape()->getLocalPose().p.x, 4.0f, 1e-5f);
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.x, 2.0f, 1e-4f);

    // A sphere cannot be stretched along one axis, so its radius takes the largest scale factor:
    // 0.5 * 3 = 1.5.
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

    // The body's shape counts are checked without an explicit sync after the re-parenting. The
    // first body is left with its own sphere, and the second has its sphere plus the limb's box.
    TransformOf(*limb).SetParent(&TransformOf(*second), true);
    EXPECT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody>(*second));
    EXPECT_EQ(Get<Rigidbody>(*first).GetActor()->getNbShapes(), 1u);
    EXPECT_EQ(Get<Rigidbody>(*second).GetActor()->getNbShapes(), 2u);
    // Each re-parenting keeps the world position, so the limb is still at x = 1 after passing
    // through the second body at x = 5.
    TransformOf(*limb).SetParent(nullptr, true);
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr) << "without a body above it the collider gets a static actor";
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(ActorPosition(*box.GetShape()->getActor()), Vector3f(1, 0, 0));
}

TEST_F(PhysicsSyncTest, AKinematicBodyFollowsItsTransformAndPushesADynamicOne)
{
    GameObject* paddle = Make("Paddle", Vector3f(0, 0, 0), {"Rigidbody", "BoxCollider"});
    // The paddle's face is at x = 0.5 and the ball's near side at 1.2 - 0.5 = 0.7, leaving a gap
    // of 0.2. At 0.04 per step the paddle closes it after about five steps, so contact happens
    // while the paddle is moving.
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
    // After 25 steps of 0.04 the paddle is at x = 1 with its face at 1.5. A ball of radius 0.5
    // that was pushed ahead must be near x = 2 or beyond, well clear of the 1.5 tested below.
    EXPECT_NEAR(ActorPosition(*kinematic.GetActor()).x, 1.0f, 1e-4f);
    EXPECT_TRUE(kinematic.IsKinematicTargetPending());
    EXPECT_GT(TransformOf(*ball).GetPosition().x, 1.5f) << "the moving kinematic box pushed the ball";
}

TEST_F(PhysicsSyncTest, BoundsAreTheShapesWorldBoxOrThePositionWithoutAShape)
{
    GameObject* box = Make("Box", Vector3f(1, 2, 3), {"BoxCollider"});
    BoxCollider& collider = Get<BoxCollider>(*box);
    // Extents are half sizes, so a size of (2, 4, 6) gives (1, 2, 3).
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
    // The collider's centre offset is part of the bounds: the object stays at y = 0 but the box is
    // centred at y = 1, with the sphere's radius as its extent.
    Get<SphereCollider>(*child).SetCenter(Vector3f(0, 1, 0));
    bounds = Get<SphereCollider>(*child).GetBounds();
    EXPECT_NEAR(bounds.GetCenter().y, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().y, 0.5f, 1e-5f);

    // A disabled collider has no shape to measure, so the bounds collapse to a point at the
    // transform's current position, including a move made while it was disabled.
    collider.SetEnabled(false);
    TransformOf(*box).SetPosition(Vector3f(7, 8, 9));
    bounds = collider.GetBounds();
    EXPECT_EQ(bounds.GetCenter(), Vector3f(7, 8, 9));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(0, 0, 0));
}

TEST_F(PhysicsSyncTest, IgnoredColliderPairsPassThroughEachOther)
{
    m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
    GameObject* ground = Make("Ground", Vector3f(0, 0, 0), {"BoxCollider"});
    Get<BoxCollider>(*ground).SetSize(Vector3f(20, 1, 20));
    GameObject* kept = Make("Kept", Vector3f(-3, 2, 0), {"Rigidbody", "SphereCollider"});
    GameObject* ghost = Make("Ghost", Vector3f(3, 2, 0), {"Rigidbody", "SphereCollider"});
    Collider& floor = Get<BoxCollider>(*ground);
    Collider& ghostCollider = Get<SphereCollider>(*ghost);
    ghostCollider.IgnoreCollision(floor, true);
    // Asking a collider to ignore itself has no effect, as the check below shows.
    ghostCollider.IgnoreCollision(ghostCollider, true);
    EXPECT_TRUE(ghostCollider.IsIgnoring(floor));
    EXPECT_TRUE(floor.IsIgnoring(ghostCollider)) << "both keep the pair";
    EXPECT_FALSE(ghostCollider.IsIgnoring(ghostCollider)) << "a collider never ignores itself";
    for (int step = 0; step < 50; ++step)
        m_Manager->Simulate(0.02f);
    // The ground's top is at y = 0.5 and the sphere's radius is 0.5, so the kept ball rests at 1.
    // The 50 steps last one second, in which the ghost falls freely by about 4.9 from y = 2 and
    // ends near -2.9.
    EXPECT_NEAR(TransformOf(*kept).GetPosition().y, 1.0f, 0.05f);
    EXPECT_LT(TransformOf(*ghost).GetPosition().y, -1.0f) << "fell through the ground it ignores";

    // Destroying the ground takes it out of the ghost's list: no list names a destroyed collider (the ghost's
    // own clean-up at the end would otherwise reach the freed ground).
    DestroyObjectWithRules(ground, true);
    EXPECT_FALSE(ghostCollider.IsIgnoring(floor));
    m_Manager->Simulate(0.02f);

    // Ignoring and then not ignoring restores the contact.
    GameObject* second = Make("Second", Vector3f(0, -30, 0), {"BoxCollider"});
    Get<BoxCollider>(*second).SetSize(Vector3f(20, 1, 20));
    // The pair is ignored from the ground's ghost side and then restored from the same side; the
    // check on the other collider shows that its list was cleared too.
    ghostCollider.IgnoreCollision(Get<BoxCollider>(*second), true);
    ghostCollider.IgnoreCollision(Get<BoxCollider>(*second), false);
    EXPECT_FALSE(Get<BoxCollider>(*second).IsIgnoring(ghostCollider));
    for (int step = 0; step < 150; ++step)
        m_Manager->Simulate(0.02f);
    // The second ground's top is at -29.5, so the ghost rests at -29. The fall of 31 units from
    // its start takes about 2.5 seconds, and the 201 steps so far last about 4, which leaves time
    // to settle.
    EXPECT_NEAR(TransformOf(*ghost).GetPosition().y, -29.0f, 0.1f);
}

TEST_F(PhysicsSyncTest, PhysicMaterialsCombineTheirBouncinessByTheStrongerMode)
{
    m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
    struct BounceCase
    {
        int32_t combine;
        float expectedRatio; // rebound speed / impact speed; the ground's material has bounciness 0
    };
    // The ball's bounciness is 1 and the ground's is 0: average gives (1 + 0) / 2 = 0.5, minimum
    // and multiply give 0, and maximum gives 1. The ground keeps the default material, so the mode
    // set on the ball decides the result.
    const BounceCase cases[] = {
        {kCombineAverage, 0.5f}, {kCombineMinimum, 0.0f}, {kCombineMultiply, 0.0f}, {kCombineMaximum, 1.0f}};
    for (const BounceCase& c : cases)
    {
        GameObject* ground = Make("Ground", Vector3f(0, 0, 0), {"BoxCollider"});
        Get<BoxCollider>(*ground).SetSize(Vector3f(20, 1, 20));
        GameObject* ball = Make("Ball", Vector3f(0, 3, 0), {"Rigidbody", "SphereCollider"});
        SphereCollider& sphere = Get<SphereCollider>(*ball);
        PhysicMaterial& material = MakeMaterial(0.6f, 1.0f, c.combine);
        sphere.SetMaterial(ReferenceTo(material));
        ASSERT_EQ(ShapeMaterial(sphere), material.GetKitMaterial());
        Rigidbody& body = Get<Rigidbody>(*ball);
        float impact = 0.0f, rebound = 0.0f;
        for (int step = 0; step < 100; ++step)
        {
            const float before = body.GetVelocity().y;
            m_Manager->Simulate(0.01f);
            const float after = body.GetVelocity().y;
            // A bounce shows as a fast fall followed by a jump of more than 1 in vertical velocity
            // within one step. Gravity changes it by only about 0.1 per step and downwards, so
            // free fall does not match. The test on impact keeps the first bounce and ignores
            // later, weaker ones.
            if (before < -1.0f && after > before + 1.0f && impact == 0.0f)
            {
                impact = -before;
                // A ball that stops or still sinks slightly counts as a rebound of 0, so the ratio
                // does not become negative.
                rebound = after > 0.0f ? after : 0.0f;
            }
        }
        // The ball drops 2 units, from y = 3 to contact at y = 1, and arrives at about sqrt(2 *
        // 9.81 * 2) = 6.3. A value below 5 would mean the bounce was missed, and the division
        // below needs a nonzero impact.
        ASSERT_GT(impact, 5.0f) << c.combine;
        EXPECT_NEAR(rebound / impact, c.expectedRatio, 0.15f) << "combine mode " << c.combine;
        // Both objects go before the next case, which places a new pair at the same positions.
        DestroyObjectWithRules(ball, true);
        DestroyObjectWithRules(ground, true);
    }
}

TEST_F(PhysicsSyncTest, CollidersUseTheirMaterialAndTheManagerCopiesItsDefaultMaterial)
{
    GameObject* box = Make("Box", Vector3f(0, 0, 0), {"BoxCollider"});
    BoxCollider& collider = Get<BoxCollider>(*box);
    physkit::Material* defaultKit = nullptr;
    // The default material is the first in the kit's list, so a buffer of one entry is enough to
    // fetch it.
    GetPhysicsKit().physics->getMaterials(&defaultKit, 1);
    EXPECT_EQ(ShapeMaterial(collider), defaultKit);

    PhysicMaterial& ice = MakeMaterial(0.05f, 0.2f, kCombineMaximum);
    ice.SetFrictionCombine(kCombineMinimum);
    collider.SetMaterial(ReferenceTo(ice));
    physkit::Material* kit = ShapeMaterial(collider);
    ASSERT_EQ(kit, ice.GetKitMaterial());
    EXPECT_FLOAT_EQ(kit->getDynamicFriction(), 0.05f);
    EXPECT_FLOAT_EQ(kit->getRestitution(), 0.2f);
    EXPECT_EQ(kit->getFrictionCombineMode(), physkit::CombineMode::kMin);
    EXPECT_EQ(kit->getRestitutionCombineMode(), physkit::CombineMode::kMax);
    // Out-of-range values are clamped; shapes see changes of their material at once.
    ice.SetBounciness(3.0f);
    ice.SetDynamicFriction(-1.0f);
    ice.SetBounceCombine(17);
    EXPECT_FLOAT_EQ(kit->getRestitution(), 1.0f);
    EXPECT_FLOAT_EQ(kit->getDynamicFriction(), 0.0f);
    EXPECT_EQ(kit->getRestitutionCombineMode(), physkit::CombineMode::kAverage);
    // A reference to something that is not a material falls back to the default material.
    collider.SetMaterial(PhysicMaterialReference(box->GetInstanceID()));
    EXPECT_EQ(ShapeMaterial(collider), defaultKit);

    // The values are copied into the existing default kit material, so defaultKit stays valid and
    // shapes already using it see the change. Static friction is still 0.05 because only the
    // dynamic value was changed above.
    m_Manager->SetDefaultMaterial(ReferenceTo(ice));
    EXPECT_FLOAT_EQ(defaultKit->getStaticFriction(), 0.05f);
    EXPECT_EQ(defaultKit->getFrictionCombineMode(), physkit::CombineMode::kMin);
    // An empty reference brings back the built-in values instead of keeping the last copied ones.
    m_Manager->SetDefaultMaterial(PhysicMaterialReference());
    EXPECT_FLOAT_EQ(defaultKit->getStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(defaultKit->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(defaultKit->getRestitution(), 0.0f);
}

TEST_F(PhysicsSyncTest, AnEmptySceneIsCreatedAnewAfterASceneLoad)
{
    PhysicMaterial& rubber = MakeMaterial(1.0f, 0.8f, kCombineAverage);
    physkit::Scene* before = GetPhysicsKit().scene;
    GameObject* wall = Make("Wall", Vector3f(0, 0, 0), {"BoxCollider"});
    m_Manager->RecreateSceneIfEmpty();
    EXPECT_EQ(GetPhysicsKit().scene, before) << "a scene with actors stays";

    DestroyObjectWithRules(wall, true);
    const uint32_t materials = GetPhysicsKit().physics->getNbMaterials();
    // Gravity is changed before the scene is made anew, so the check below fails if the new scene
    // starts with a default value instead of the manager's.
    m_Manager->SetGravity(Vector3f(0, -2, 0));
    // The engine event raised after a scene load unloaded the previous scene's objects.
    EngineCallbacks::Get().sceneObjectsUnloaded.Invoke();
    physkit::Scene* after = GetPhysicsKit().scene;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->getGravity().y, -2.0f) << "the manager's gravity applies to the new scene";
    EXPECT_EQ(GetPhysicsKit().physics->getNbMaterials(), materials) << "materials released and made again";
    // The kit material is asked for again through the PhysicMaterial, since the earlier kit object
    // was released with the old one; its restitution must come from the stored 0.8.
    ASSERT_NE(rubber.GetKitMaterial(), nullptr);
    EXPECT_FLOAT_EQ(rubber.GetKitMaterial()->getRestitution(), 0.8f);

    // The new scene simulates and syncs transforms like the first.
    GameObject* ball = Make("Ball", Vector3f(0, 5, 0), {"Rigidbody", "SphereCollider"});
    TransformOf(*ball).SetPosition(Vector3f(0, 6, 0));
    m_Manager->Simulate(0.02f);
    // Gravity of -2 over 0.02 seconds lowers the ball by less than 0.001. A result just under 6
    // therefore shows both that the step ran and that the move from 5 to 6 was synced first.
    EXPECT_LT(TransformOf(*ball).GetPosition().y, 6.0f);
    EXPECT_GT(TransformOf(*ball).GetPosition().y, 5.9f);
}

TEST_F(PhysicsSyncTest, DepthsFrom63OnShareTheLastListWithAnError)
{
    GameObject* object = Make("Body", Vector3f(0, 0, 0), {"Rigidbody"});
    Rigidbody& body = Get<Rigidbody>(*object);
    for (int depth : {62, 63, 70})
    {
        LogCapture log;
        // The body is already in a depth list, from its creation or from the previous round, and
        // must leave it before it is added at another depth. The log capture is new in each round,
        // so an earlier message cannot count for a later depth.
        m_Manager->RemoveFromDepthList(body);
        m_Manager->AddToDepthList(body, depth);
        const bool warned = log.Text().find("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look "
                                            "strange") != std::string::npos;
        EXPECT_EQ(warned, depth >= 63) << depth;
    }
}

// userData must point to an atomic int that outlives the job.
void SetFlagJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->store(1);
}

TEST_F(PhysicsSyncTest, KitChangesWaitForThePendingPhysicsJobsFirst)
{
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    std::atomic<int> done{0};
    JobFence fence;
    ScheduleJob(&fence, &SetFlagJob, &done, 0); // queued: it starts only when the jobs are kicked
    // The manager now knows of a job that has not run. SetMass has to complete the manager's
    // pending fences before it changes the actor, and that wait is what runs the job and sets the
    // flag.
    m_Manager->AddPendingJobFence(fence);
    Get<Rigidbody>(*ball).SetMass(3.0f);
    EXPECT_EQ(done.load(), 1) << "the body waited for the job before touching its actor";
    // The fence and the flag are locals, so the job must be finished before the test returns.
    SyncFence(fence);
}

TEST_F(PhysicsSyncTest, RootMotionMovesKinematicBodiesAndBlendsTheFallOfDynamicOnes)
{
    GameObject* puppet = Make("Puppet", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    Get<Rigidbody>(*puppet).SetIsKinematic(true);
    const Quaternionf quarter(0, 0.70710677f, 0, 0.70710677f);
    RootMotionRecord motion;
    motion.deltaPosition = Vector3f(1, 0, 0);
    motion.targetRotation = quarter;
    MessageData data(TypeOf<NonObjectType::RootMotionData>(), &motion);
    // The kinematic body moves by the delta, from x = 0 to 1, and takes the target rotation as it
    // is. Sending the same record again would reach x = 2 if the handled flag were not respected.
    puppet->SendMessageToComponents(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.handled);
    EXPECT_EQ(ActorPosition(*Get<Rigidbody>(*puppet).GetActor()), Vector3f(1, 0, 0));
    EXPECT_NEAR(Get<Rigidbody>(*puppet).GetActor()->getGlobalPose().q.y, quarter.y, 1e-6f);
    // A handled record is left alone by further receivers.
    puppet->SendMessageToComponents(kOnAnimatorMoveBuiltin, data);
    EXPECT_EQ(ActorPosition(*Get<Rigidbody>(*puppet).GetActor()), Vector3f(1, 0, 0));

    // Without a frame time the animated velocity is zero: the vertical velocity keeps the gravity weight's share.
    GameObject* faller = Make("Faller", Vector3f(5, 0, 0), {"Rigidbody", "SphereCollider"});
    Rigidbody& body = Get<Rigidbody>(*faller);
    body.SetVelocity(Vector3f(2, -4, 0));
    RootMotionRecord fall;
    fall.gravityWeight = 0.5f;
    MessageData fallData(TypeOf<NonObjectType::RootMotionData>(), &fall);
    faller->SendMessageToComponents(kOnAnimatorMoveBuiltin, fallData);
    EXPECT_TRUE(fall.handled);
    // The horizontal velocity is replaced by the animated one, here 0, and not scaled, which would
    // have left 1. The vertical part is 0.5 * -4 = -2.
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(body.GetVelocity().y, -2.0f, 1e-5f);
    {
        LogCapture log;
        RootMotionRecord bad;
        // This quaternion has length 2, so it is no valid rotation and must be reported in the
        // log.
        bad.targetRotation = Quaternionf(0, 0, 0, 2);
        MessageData badData(TypeOf<NonObjectType::RootMotionData>(), &bad);
        faller->SendMessageToComponents(kOnAnimatorMoveBuiltin, badData);
        EXPECT_NE(log.Text().find("Rotation quaternions must be unit length."), std::string::npos);
    }
}

TEST_F(PhysicsSyncTest, BodiesJoinTheListsOfANewManager)
{
    m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
    GameObject* ball = Make("Ball", Vector3f(0, 10, 0), {"Rigidbody", "SphereCollider"});
    Get<Rigidbody>(*ball).SetInterpolation(1);
    SetManagerInTable(kManagerPhysics, nullptr);
    // The ball outlives its manager here, so its body must not keep a record from the deleted
    // lists. m_Manager is then set to the replacement, which TearDown deletes.
    DeleteObjectInstance(m_Manager);
    EXPECT_EQ(Get<Rigidbody>(*ball).GetInterpolationRecord(), nullptr) << "the destroyed manager's lists are gone";
    m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                  kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerPhysics, m_Manager);
    // Deactivating and activating the object makes its body enter the new manager's lists, both
    // for interpolation and for the write-back after a step.
    ball->SetActive(false);
    ball->SetActive(true);
    EXPECT_NE(Get<Rigidbody>(*ball).GetInterpolationRecord(), nullptr);
    m_Manager->Simulate(0.02f);
    EXPECT_LT(TransformOf(*ball).GetPosition().y, 10.0f) << "written back from the new manager's depth list";
}

TEST_F(PhysicsSyncTest, ManyInterpolatingBodiesSaveTheirPosesInParallelJobs)
{
    // More than two jobs' worth of bodies (256 per job), and more than the stack scratch of the interpolation.
    constexpr int kBodies = 520;
    std::vector<GameObject*> bodies;
    for (int i = 0; i < kBodies; ++i)
    {
        // The grid has 26 columns and 20 rows with a spacing of 3, so spheres of radius 0.5 do not
        // touch and each body keeps its velocity.
        GameObject* object =
            Make("Body", Vector3f(float(i % 26) * 3.0f, float(i / 26) * 3.0f, 0), {"Rigidbody", "SphereCollider"});
        Get<Rigidbody>(*object).SetInterpolation(1);
        Get<Rigidbody>(*object).SetVelocity(Vector3f(0, 0, 4));
        bodies.push_back(object);
    }
    m_Manager->Simulate(0.02f);
    // In one step a body moves 4 * 0.02 = 0.08 along z. A time a quarter of a step past the last
    // simulation places it at 0.25 * 0.08 = 0.02 between the saved and the new pose.
    m_Manager->UpdateInterpolation(m_Manager->GetLastSimulationTime() + 0.25 * 0.02);
    int placed = 0;
    for (GameObject* object : bodies)
        placed += std::fabs(TransformOf(*object).GetPosition().z - 0.02f) < 1e-5f;
    EXPECT_EQ(placed, kBodies) << "every body a quarter of the way from its saved pose";
}
} // namespace

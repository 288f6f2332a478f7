// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rigid bodies and colliders in a real kit scene: attachment, sizes under scale, mass, forces, freeze flags,
// kinematic switching and the pose write-back of the simulation step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitTypes.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Fixture for the cases below. It registers a PhysicsManager of its own for the case, and game
// objects built with Make are noted by instance ID so that TearDown can destroy them while that
// manager still exists. Cases then drive the simulation by hand through m_Manager->Simulate.
class BodyAndColliderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The job system scope opens before the manager is created and closes after it is deleted,
        // so it spans the manager's whole life.
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // Components find the physics manager through this table, so the slot must be filled
        // before a case adds a body or collider.
        SetManagerInTable(kManagerPhysics, m_Manager);
        // The kit's scene outlives each case, and earlier cases change its gravity.
        m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
    }
    void TearDown() override
    {
        // Reverse creation order destroys children made after their parents first. Going through
        // the instance ID map instead of a stored pointer means that an object a case has already
        // destroyed is found as null and skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyObjectWithRules(object, true);
        // The slot is emptied before the manager is deleted, so the table does not keep a pointer
        // to freed memory. The objects had to go before this, since their components still belong
        // to the physics scene.
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }

    // Builds a game object with a Transform, places it, then adds the named components in argument
    // order. Null names are skipped, so passing nullptr as the first name gives a bare object that
    // a case can parent or scale before a collider is added. Name "Rigidbody" before a collider so
    // that the collider finds its body when it is added.
    GameObject* Make(const char* name, const Vector3f& position, const char* first, const char* second = nullptr,
                     const char* third = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        // Noted right after creation, so the object is cleaned up even if a later assertion ends
        // the case early.
        m_Objects.push_back(object->GetInstanceID());
        // The position is set before the components exist, so bodies and colliders are created at
        // their final place.
        TransformOf(*object).SetPosition(position);
        for (const char* name : {first, second, third})
            if (name != nullptr)
                AddComponentsByName(*object, name, nullptr);
        return object;
    }
    // Needs an object that has a Transform; the lookup result is dereferenced without a null test.
    // Objects from Make qualify, since Make creates them with one.
    static Transform& TransformOf(GameObject& object)
    {
        return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    }
    // Returns the component of type T by reference, again without a null test, so call it only for
    // a component that was added before.
    template <class T> static T& Get(GameObject& object) { return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>())); }

    PhysicsManager* m_Manager = nullptr;
    // Instance IDs in creation order; TearDown walks them backwards.
    std::vector<InstanceID> m_Objects;
    // Optional, so that the scope can start in SetUp and end at a chosen point of TearDown instead
    // of living as long as the fixture object.
    std::optional<TestJobSystemScope> m_JobSystem;
};

// Runs 300 steps of 0.02 s, which is 6 s. A free fall from 4 to 1 takes about 0.78 s (the root of
// 2 * 3 / 9.81), so the ball has ample time left to settle.
TEST_F(BodyAndColliderTest, ASphereFallsOntoABoxGroundAndRests)
{
    GameObject* ground = Make("Ground", Vector3f(0, 0, 0), "BoxCollider");
    Get<BoxCollider>(*ground).SetSize(Vector3f(20, 1, 20));
    GameObject* ball = Make("Ball", Vector3f(0, 4, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*ball);
    ASSERT_NE(body.GetActor(), nullptr);
    // The ball's collider belongs to the body beside it. The ground has no body, so its attached
    // body is null, yet it still gets a shape for the ball to land on.
    EXPECT_EQ(Get<SphereCollider>(*ball).GetAttachedRigidbody(), &body);
    EXPECT_EQ(Get<BoxCollider>(*ground).GetAttachedRigidbody(), nullptr);
    ASSERT_NE(Get<BoxCollider>(*ground).GetShape(), nullptr);

    // The lowest height is tracked over the whole run because the final pose alone would not show
    // a ball that sank deep into the ground and was pushed out again. The bound of 0.9 below
    // allows 0.1 of overlap on impact.
    float lowest = 4.0f;
    for (int step = 0; step < 300; ++step)
    {
        m_Manager->Simulate(0.02f);
        lowest = std::min(lowest, TransformOf(*ball).GetPosition().y);
    }
    // Ground top at 0.5, ball radius 0.5: the ball rests at 1.0 and never sinks through.
    EXPECT_NEAR(TransformOf(*ball).GetPosition().y, 1.0f, 0.05f);
    EXPECT_GT(lowest, 0.9f);
    EXPECT_NEAR(body.GetVelocity().y, 0.0f, 0.05f);
}

TEST_F(BodyAndColliderTest, AChildColliderBecomesAShapeOfTheParentsBodyAndMovesTheCentreOfMass)
{
    GameObject* parent = Make("Body", Vector3f(0, 10, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*parent);
    GameObject* child = Make("Limb", Vector3f(2, 10, 0), nullptr);
    // The child is parented before it gets its collider, so the search for a body finds the
    // parent's as soon as the collider is added.
    TransformOf(*child).SetParent(&TransformOf(*parent), true);
    AddComponentsByName(*child, "SphereCollider", nullptr);
    SphereCollider& limb = Get<SphereCollider>(*child);
    EXPECT_EQ(limb.GetAttachedRigidbody(), &body);
    EXPECT_EQ(body.GetActor()->getNbShapes(), 2u);
    // Two equal spheres at x = 0 and x = 2: the centre of mass lies between them.
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.x, 1.0f, 1e-4f);
    // A trigger does not count for mass.
    limb.SetIsTrigger(true);
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.x, 0.0f, 1e-4f);
}

// The nearest body on the way up carries the shape: the parent's, not the grandparent's; without any body the
// collider gets a static actor of its own. Switching a collider off and on builds a new shape.
TEST_F(BodyAndColliderTest, TheNearestBodyUpTheHierarchyCarriesTheShape)
{
    // The three objects share one position, so the hierarchy alone decides which body takes the
    // box.
    GameObject* grandparent = Make("Grandparent", Vector3f(0, 0, 0), "Rigidbody");
    GameObject* parent = Make("Parent", Vector3f(0, 0, 0), "Rigidbody");
    GameObject* child = Make("Child", Vector3f(0, 0, 0), nullptr);
    TransformOf(*parent).SetParent(&TransformOf(*grandparent), true);
    TransformOf(*child).SetParent(&TransformOf(*parent), true);
    AddComponentsByName(*child, "BoxCollider", nullptr);
    BoxCollider& box = Get<BoxCollider>(*child);
    EXPECT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody>(*parent));

    GameObject* alone = Make("Alone", Vector3f(0, 0, 0), "SphereCollider");
    const SphereCollider& sphere = Get<SphereCollider>(*alone);
    ASSERT_NE(sphere.GetShape(), nullptr);
    EXPECT_EQ(sphere.GetAttachedRigidbody(), nullptr);
    // A null userData on the actor tells a collider's own static actor from the actor of a
    // Rigidbody.
    EXPECT_EQ(sphere.GetShape()->getActor()->userData, nullptr) << "a static actor of its own";

    // Switching off releases the shape at once, without a step. The box was the parent's one
    // shape, so the actor's count drops to 0, while the body itself stays.
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    EXPECT_EQ(Get<Rigidbody>(*parent).GetActor()->getNbShapes(), 0u);
    box.SetEnabled(true);
    ASSERT_NE(box.GetShape(), nullptr);
    // The new shape has to go through the search for a body again and must end at the same parent.
    EXPECT_EQ(box.GetAttachedRigidbody(), &Get<Rigidbody>(*parent));
}

// Triggers do not count for mass: a body whose only collider is a trigger has unit inertia and its stored mass.
TEST_F(BodyAndColliderTest, ABodyOfTriggersOnlyHasUnitInertiaAndItsStoredMass)
{
    GameObject* object = Make("Sensor", Vector3f(0, 0, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    // The size makes a wrong result obvious: a solid box of side 4 and mass 3 has an inertia of 3
    // * (16 + 16) / 12 = 8 about each axis, so a result of 1 shows that the box was left out. Size
    // and mass are set while the box still counts, and the trigger flag comes last.
    Get<BoxCollider>(*object).SetSize(Vector3f(4, 4, 4));
    body.SetMass(3.0f);
    Get<BoxCollider>(*object).SetIsTrigger(true);
    const physkit::Vec3 inertia = body.GetActor()->getMassSpaceInertiaTensor();
    EXPECT_FLOAT_EQ(inertia.x, 1.0f);
    EXPECT_FLOAT_EQ(inertia.y, 1.0f);
    EXPECT_FLOAT_EQ(inertia.z, 1.0f);
    EXPECT_FLOAT_EQ(body.GetActor()->getMass(), 3.0f);
}

// Checks the geometry that reaches the kit, not the values stored in the colliders. The kit takes
// half sizes, so the expected numbers are half of size times scale.
TEST_F(BodyAndColliderTest, ColliderSizesFollowTheWorldScaleWithTheirMinima)
{
    // The expected vector holds half extents, while size is the full edge length.
    struct BoxCase
    {
        Vector3f size, scale, expected;
    };
    // Traced by axis: (1, 2, 3) * 2 / 2 gives (1, 2, 3) again; a scale of -1 counts by its
    // absolute value, so 1 * 1 / 2 = 0.5; and a size of 0 is raised to the minimum half extent, so
    // the kit does not get a flat box.
    const BoxCase boxes[] = {
        {Vector3f(1, 2, 3), Vector3f(2, 2, 2), Vector3f(1, 2, 3)},
        {Vector3f(1, 1, 1), Vector3f(-1, 1, 1), Vector3f(0.5f, 0.5f, 0.5f)},
        {Vector3f(0, 1, 1), Vector3f(1, 1, 1), Vector3f(kMinimumBoxHalfExtent, 0.5f, 0.5f)},
    };
    for (const BoxCase& c : boxes)
    {
        GameObject* object = Make("Box", Vector3f(0, 0, 0), nullptr);
        // Scaling first means that the shape is created under this scale; the later SetSize then
        // resizes an existing shape.
        TransformOf(*object).SetLocalScale(c.scale);
        AddComponentsByName(*object, "BoxCollider", nullptr);
        BoxCollider& box = Get<BoxCollider>(*object);
        box.SetSize(c.size);
        physkit::BoxGeometry geometry;
        // The getter reports false for a shape of another kind, so this also confirms that the
        // shape is a box before its numbers are read.
        ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.halfExtents.x, c.expected.x);
        EXPECT_FLOAT_EQ(geometry.halfExtents.y, c.expected.y);
        EXPECT_FLOAT_EQ(geometry.halfExtents.z, c.expected.z);
    }

    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), nullptr);
    TransformOf(*ball).SetLocalScale(Vector3f(1, 3, 2));
    AddComponentsByName(*ball, "SphereCollider", nullptr);
    // A sphere cannot follow an uneven scale, so the largest factor is used: 0.5 * 3 = 1.5 for a
    // scale of (1, 3, 2).
    EXPECT_FLOAT_EQ(Get<SphereCollider>(*ball).ComputeSphereRadius(), 1.5f);

    struct CapsuleCase
    {
        float height;
        float radius, halfHeight;
    };
    // A collider's height includes both round ends, while the kit's half height covers just the
    // cylinder: (3 - 2 * 0.5) / 2 = 1. With height 1 and radius 0.5 no cylinder is left, so a
    // minimum length of 1e-5 is used, halved for the kit.
    const CapsuleCase capsules[] = {{1.0f, 0.5f, 1e-5f / 2.0f}, {3.0f, 0.5f, 1.0f}};
    for (const CapsuleCase& c : capsules)
    {
        GameObject* object = Make("Capsule", Vector3f(0, 0, 0), "CapsuleCollider");
        CapsuleCollider& capsule = Get<CapsuleCollider>(*object);
        capsule.SetHeight(c.height);
        physkit::CapsuleGeometry geometry;
        ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.radius, c.radius);
        EXPECT_FLOAT_EQ(geometry.halfHeight, c.halfHeight);
    }
}

// Follows the warning through its two stages, queued when the extents are computed and printed in
// Simulate. The log is read between the stages, because text that appears too early would also be
// wrong.
TEST_F(BodyAndColliderTest, ANegativeScaleWarnsAtTheNextStepOnlyOnceTheShapeExists)
{
    const char* kWarning = "BoxColliders does not support negative scale";
    GameObject* object = Make("Box", Vector3f(0, 0, 0), "BoxCollider");
    BoxCollider& box = Get<BoxCollider>(*object);
    Make("Body", Vector3f(0, 5, 0), "Rigidbody", "SphereCollider");
    TransformOf(*object).SetLocalScale(Vector3f(-1, 1, 1));
    LogCapture log;
    // Building a new shape computes the extents before the shape exists: no warning.
    box.CreateShape(nullptr);
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.Text().find(kWarning), std::string::npos);
    // Recomputing with the shape queues it; it is printed at the next step, once per collider.
    box.ScaleChanged();
    box.SetSize(Vector3f(1, 1, 1));
    EXPECT_EQ(log.Text().find(kWarning), std::string::npos);
    m_Manager->Simulate(0.02f);
    // Queued again later, the same text for the same collider is not printed a second time.
    box.ScaleChanged();
    m_Manager->Simulate(0.02f);
    // The text covers everything since the capture began, so one find for the first hit and one
    // starting behind it prove that the warning was printed exactly once over the three steps.
    const std::string text = log.Text();
    const size_t first = text.find(kWarning);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(kWarning, first + 1), std::string::npos);
}

// A queued warning goes with the shape it describes: a box whose shape is released before the step prints nothing.
TEST_F(BodyAndColliderTest, AReleasedShapeTakesItsQueuedWarningAlong)
{
    GameObject* object = Make("Box", Vector3f(0, 0, 0), "BoxCollider");
    TransformOf(*object).SetLocalScale(Vector3f(-1, 1, 1));
    LogCapture log;
    // Resizing with a live shape is what queues the warning; the capture is already open at this
    // point.
    Get<BoxCollider>(*object).SetSize(Vector3f(2, 2, 2));
    // Deactivating the object releases the shape after the warning was queued and before the step
    // that would print it.
    object->SetActive(false);
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.Text().find("BoxColliders does not support negative scale"), std::string::npos);
}

// The renderer the test query reports for game objects named "Drawn": bounds centred at (1, 2, 3) with extents
// (0.5, 2, 1.5), statically combined while s_DrawsCombinedMesh is set.
bool s_DrawsCombinedMesh = false;
// Picks by game object name, so the name given to Make decides whether an object seems to have a
// renderer. On false the outputs are left untouched and the collider falls back to its defaults.
bool DrawnObjectBounds(const GameObject& gameObject, AABB& outLocalBounds, bool& outStaticallyCombined)
{
    if (gameObject.GetName() != core::string("Drawn"))
        return false;
    outLocalBounds = AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 2, 1.5f));
    outStaticallyCombined = s_DrawsCombinedMesh;
    return true;
}

// Colliders added from code take their sizes from the renderer's bounds when there is one, else the defaults.
TEST_F(BodyAndColliderTest, CollidersAddedFromCodeFitTheRendererBounds)
{
    // The query is shared state outside the fixture. It must be set before Make, since fitting
    // happens while the components are added, and is taken out at the end so that later cases get
    // default sizes.
    SetColliderRendererBoundsQuery(&DrawnObjectBounds);
    for (const char* name : {"Drawn", "Bare"})
    {
        SCOPED_TRACE(name);
        const bool drawn = std::string(name) == "Drawn";
        GameObject* object = Make(name, Vector3f(0, 0, 0), "BoxCollider", "SphereCollider", "CapsuleCollider");
        const BoxCollider& box = Get<BoxCollider>(*object);
        // Box size is twice the extents: 2 * (0.5, 2, 1.5) = (1, 4, 3).
        EXPECT_EQ(box.GetSize(), drawn ? Vector3f(1, 4, 3) : Vector3f(1, 1, 1));
        EXPECT_EQ(box.GetCenter(), drawn ? Vector3f(1, 2, 3) : Vector3f(0, 0, 0));
        const SphereCollider& sphere = Get<SphereCollider>(*object);
        // The sphere takes the largest extent, 2, so that it reaches the bounds along their
        // longest axis.
        EXPECT_EQ(sphere.GetRadius(), drawn ? 2.0f : 0.5f);
        EXPECT_EQ(sphere.GetCenter(), drawn ? Vector3f(1, 2, 3) : Vector3f(0, 0, 0));
        const CapsuleCollider& capsule = Get<CapsuleCollider>(*object);
        // The capsule stands along y: its height is 2 * 2 = 4, and its radius of 1.5 is the larger
        // of the extents across that axis, 0.5 and 1.5.
        EXPECT_EQ(capsule.GetRadius(), drawn ? 1.5f : 0.5f);
        EXPECT_EQ(capsule.GetHeight(), drawn ? 4.0f : 1.0f);
        EXPECT_EQ(capsule.GetCenter(), drawn ? Vector3f(1, 2, 3) : Vector3f(0, 0, 0));
        EXPECT_EQ(capsule.GetDirection(), 1);
        physkit::BoxGeometry geometry;
        // The fitted size must also have reached the kit shape, where a height of 4 shows as a
        // half extent of 2.
        ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.halfExtents.y, drawn ? 2.0f : 0.5f);
    }
    SetColliderRendererBoundsQuery(nullptr);
}

// A box added at run time to an object drawing a statically combined mesh (its shape exists by then) warns at the
// next step, once however often it is fitted again; a renderer drawing its own mesh, or a box without a shape (its
// game object inactive), gives no warning.
TEST_F(BodyAndColliderTest, FittingABoxToACombinedMeshWarnsAtTheNextStep)
{
    const char* kWarning = "BoxColliders created at Runtime does not work well with Statically Combined meshes.";
    SetColliderRendererBoundsQuery(&DrawnObjectBounds);
    LogCapture log;
    // Added while the flag is still false, so the renderer counts as drawing its own mesh and the
    // next step stays silent.
    GameObject* object = Make("Drawn", Vector3f(0, 0, 0), "BoxCollider");
    BoxCollider& box = Get<BoxCollider>(*object);
    ASSERT_NE(box.GetShape(), nullptr);
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.Text().find(kWarning), std::string::npos);

    s_DrawsCombinedMesh = true;
    // From here the mesh counts as combined, but the inactive object has no shape, so fitting the
    // box again through PostReset must queue nothing.
    object->SetActive(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    box.PostReset();
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.Text().find(kWarning), std::string::npos);

    object->SetActive(true);
    // With the shape back, two fits before one step queue the warning for the same collider twice;
    // one line is expected for it.
    box.PostReset();
    box.PostReset();
    EXPECT_EQ(log.Text().find(kWarning), std::string::npos);
    m_Manager->Simulate(0.02f);
    // A second such box is a collider of its own: its warning is printed too.
    Make("Drawn", Vector3f(0, 0, 0), "BoxCollider");
    m_Manager->Simulate(0.02f);
    const std::string text = log.Text();
    const size_t first = text.find(kWarning);
    // One hit for each of the two boxes and none after the second: duplicates are dropped per
    // collider, not per text.
    const size_t second = text.find(kWarning, first + 1);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_EQ(text.find(kWarning, second + 1), std::string::npos);
    // Flag and query outlive the case, so both are put back for the ones that follow.
    s_DrawsCombinedMesh = false;
    SetColliderRendererBoundsQuery(nullptr);
}

// The kit's capsule lies along x, so direction 0 needs no rotation. Direction 1 is a turn of -90
// degrees about z, which brings x onto the y axis, and direction 2 a turn of +90 degrees about y,
// which brings x onto the z axis; 0.70710677 is the sine and cosine of 45 degrees. The sign of the
// turn does not matter, as a capsule looks the same from both ends.
TEST_F(BodyAndColliderTest, CapsuleDirectionsRotateTheKitCapsule)
{
    const Quaternionf y = CapsuleCollider::GetDirectionRotation(1);
    const Quaternionf z = CapsuleCollider::GetDirectionRotation(2);
    EXPECT_EQ(y, Quaternionf(0.0f, 0.0f, -0.70710677f, 0.70710677f));
    EXPECT_EQ(z, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    EXPECT_EQ(CapsuleCollider::GetDirectionRotation(0), Quaternionf(0, 0, 0, 1));
    // A direction outside 0 to 2 falls back to the identity, like direction 0.
    EXPECT_EQ(CapsuleCollider::GetDirectionRotation(7), Quaternionf(0, 0, 0, 1));
    GameObject* object = Make("Capsule", Vector3f(0, 0, 0), "CapsuleCollider");
    Get<CapsuleCollider>(*object).SetDirection(2);
    // The collider has no body, so it sits on its own static actor, and the direction's rotation
    // shows in that actor's pose. The game object itself is not rotated, so nothing else adds to
    // it.
    const physkit::Quat pose = Get<CapsuleCollider>(*object).GetShape()->getActor()->getGlobalPose().q;
    EXPECT_NEAR(pose.y, 0.70710677f, 1e-6f);
    EXPECT_NEAR(pose.w, 0.70710677f, 1e-6f);
}

TEST_F(BodyAndColliderTest, ForceModesMassClampAndFreezeFlags)
{
    // Without gravity and angular drag, the velocities read below come from the applied forces
    // alone.
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* object = Make("Body", Vector3f(0, 0, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    body.SetAngularDrag(0.0f);

    // in is the mass handed to the setter, stored the mass expected afterwards, with a range from
    // 1e-7 to 1e9.
    struct MassCase
    {
        float in, stored;
    };
    // NaN is refused (logged): the mass set before it stays.
    LogCapture log;
    // The order matters: the NaN entry expects 1e9 because the entry before it was clamped to that
    // value.
    for (const MassCase& c : {MassCase{0.0f, 1e-7f}, MassCase{2e9f, 1e9f}, MassCase{NAN, 1e9f}, MassCase{3.0f, 3.0f}})
    {
        body.SetMass(c.in);
        EXPECT_FLOAT_EQ(body.GetMass(), c.stored);
    }

    // factor is what the input vector is multiplied by during the conversion.
    struct ModeCase
    {
        int mode;
        float mass;
        physkit::ForceMode kitMode;
        float factor;
    };
    // Modes 2 and 5 do not depend on mass, so the vector is multiplied by it and the kit's later
    // division cancels out: with mass 2, (1, 2, 3) becomes (2, 4, 6). Modes 0 and 1 pass unchanged
    // as force and impulse, and the unknown modes 3 and 9 are treated as a plain force.
    const ModeCase modes[] = {{0, 2, physkit::ForceMode::kForce, 1},   {1, 2, physkit::ForceMode::kImpulse, 1},
                              {2, 2, physkit::ForceMode::kImpulse, 2}, {3, 2, physkit::ForceMode::kForce, 1},
                              {5, 2, physkit::ForceMode::kForce, 2},   {9, 2, physkit::ForceMode::kForce, 1}};
    for (const ModeCase& c : modes)
    {
        Vector3f out;
        physkit::ForceMode kitMode;
        Rigidbody::ConvertForceMode(Vector3f(1, 2, 3), c.mode, c.mass, out, kitMode);
        EXPECT_EQ(kitMode, c.kitMode) << c.mode;
        EXPECT_EQ(out, Vector3f(1, 2, 3) * c.factor) << c.mode;
    }

    body.SetMass(2.0f);
    // Mode 2 sets a velocity change: 1 becomes an impulse of 1 * 2, which divided by mass 2 gives
    // a speed of 1.
    body.AddForce(Vector3f(1, 0, 0), 2);
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(body.GetVelocity().x, 1.0f, 1e-4f);
    // Cleared first, so that the next check does not include the speed of 1 from the previous
    // push.
    body.SetVelocity(Vector3f(0, 0, 0));
    // Mode 5 is an acceleration, which acts for the length of the step: 10 * 0.02 = 0.2, whatever
    // the mass.
    body.AddForce(Vector3f(10, 0, 0), 5);
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(body.GetVelocity().x, 10.0f * 0.02f, 1e-4f);
    body.AddForce(Vector3f(0, 0, 0), 1);
    EXPECT_NEAR(body.GetVelocity().x, 0.2f, 1e-4f);

    // The setter drops the frozen components at once, without waiting for a step. Freezing
    // positions leaves rotation free, so the angular velocity set below is kept.
    body.SetConstraints(kFreezePositionX | kFreezePositionZ);
    body.SetVelocity(Vector3f(1, 1, 1));
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 1, 0));
    body.SetAngularVelocity(Vector3f(1, 1, 1));
    EXPECT_NEAR(body.GetAngularVelocity().x, 1.0f, 1e-5f);
}

TEST_F(BodyAndColliderTest, KinematicBodiesIgnoreForcesAndSwitchingBackWakesThem)
{
    GameObject* object = Make("Body", Vector3f(0, 0, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetIsKinematic());
    // Mode 2 would otherwise give the body a speed of 5 along x.
    body.AddForce(Vector3f(5, 0, 0), 2);
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
    body.SetIsKinematic(false);
    EXPECT_FALSE(body.GetIsKinematic());
    // A body that stayed asleep after the switch would hang in place, as sleeping bodies are not
    // simulated.
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(BodyAndColliderTest, ReactivatedBodyKeepsItsVelocity)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* object = Make("Body", Vector3f(0, 0, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    body.SetVelocity(Vector3f(3, 0, 0));
    // Deactivating takes the body out of the scene but keeps the component, so the reference stays
    // valid and the velocity has to be carried over until the body returns.
    object->SetActive(false);
    EXPECT_FALSE(body.IsInScene());
    object->SetActive(true);
    EXPECT_TRUE(body.IsInScene());
    EXPECT_NEAR(body.GetVelocity().x, 3.0f, 1e-5f);
    // The collider gets a new shape on reactivation and must find the same body again.
    EXPECT_EQ(Get<SphereCollider>(*object).GetAttachedRigidbody(), &body);
}

TEST_F(BodyAndColliderTest, ReactivatedKinematicBodyIsHandedNoVelocity)
{
    GameObject* object = Make("Body", Vector3f(0, 0, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    body.SetIsKinematic(true);
    // Opened after the switch to kinematic, so the log holds just what leaving and entering the
    // scene prints.
    LogCapture log;
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_TRUE(body.IsInScene());
    EXPECT_TRUE(body.GetIsKinematic());
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
    // Reactivation normally hands back the saved velocity. For a kinematic body that step must be
    // left out, and a message about a kinematic body would show that it was not.
    EXPECT_FALSE(log.Contains("kinematic body")) << log.Text();
}

// The low eight bits of word 0 hold the layer; the bits above them belong to other settings and
// must survive a layer change.
TEST_F(BodyAndColliderTest, ALayerChangeTouchesOnlyTheLowEightFilterBits)
{
    GameObject* object = Make("Box", Vector3f(0, 0, 0), "BoxCollider");
    physkit::Shape* shape = Get<BoxCollider>(*object).GetShape();
    physkit::FilterData data = shape->getSimulationFilterData();
    // These bits lie above the low eight. They are set in the simulation data alone, yet are
    // expected in the query data too, so both sets end up with the same word.
    data.word0 |= 0x21C00;
    shape->setSimulationFilterData(data);
    object->SetLayer(9);
    EXPECT_EQ(shape->getSimulationFilterData().word0, 0x21C00u | 9u);
    EXPECT_EQ(shape->getQueryFilterData().word0, 0x21C00u | 9u);
    // Words 1 and 3 hold the collider's address, the low 32 bits in word 1 and the high 32 bits in
    // word 3, so a 64-bit pointer can be put together again from the filter data.
    const uint64_t self = reinterpret_cast<uint64_t>(&Get<BoxCollider>(*object));
    EXPECT_EQ(shape->getSimulationFilterData().word1, uint32_t(self));
    EXPECT_EQ(shape->getSimulationFilterData().word3, uint32_t(self >> 32));
    EXPECT_EQ(shape->getSimulationFilterData().word2, 1u);
}

// A body's detection settings reach every shape's filter word 2: continuous detection against statics sets 4, against
// everything 4 and 8; switching collision detection off sets 16. The other bits stay.
TEST_F(BodyAndColliderTest, DetectionSettingsRewriteTheShapesFilterBits)
{
    GameObject* object = Make("Body", Vector3f(0, 0, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    physkit::Shape* shape = Get<BoxCollider>(*object).GetShape();
    ASSERT_NE(shape, nullptr);
    // The bits outside 4, 8 and 16 are saved before the first change, so the loop can check that
    // they come through unchanged.
    const uint32_t others = shape->getSimulationFilterData().word2 & ~uint32_t(4 | 8 | 16);
    struct Case
    {
        int32_t mode;
        bool detect;
        // Entries run one after another on the same shape, so bits must be cleared as well as set:
        // the third leaves 4 + 8 + 16 = 28, the fourth must drop 4 and 8, and the last must drop
        // 16.
        uint32_t bits;
    } const cases[] = {{1, true, 4}, {2, true, 4 | 8}, {2, false, 4 | 8 | 16}, {0, false, 16}, {0, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        body.SetCollisionDetectionMode(c.mode);
        body.SetDetectCollisions(c.detect);
        EXPECT_EQ(shape->getSimulationFilterData().word2, others | c.bits);
    }
}
} // namespace

namespace
{
// Compares the three interpolation settings on bodies moving alike. They stand 5 apart along z so
// that their spheres do not touch and disturb the motion.
TEST_F(BodyAndColliderTest, InterpolationAndExtrapolationPlaceBodiesBetweenSteps)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* interpolated = Make("Interpolated", Vector3f(0, 0, 0), "Rigidbody", "SphereCollider");
    GameObject* extrapolated = Make("Extrapolated", Vector3f(0, 0, 5), "Rigidbody", "SphereCollider");
    GameObject* plain = Make("Plain", Vector3f(0, 0, 10), "Rigidbody", "SphereCollider");
    Get<Rigidbody>(*interpolated).SetInterpolation(1);
    Get<Rigidbody>(*extrapolated).SetInterpolation(2);
    for (GameObject* object : {interpolated, extrapolated, plain})
    {
        Get<Rigidbody>(*object).SetVelocity(Vector3f(4, 0, 0));
        Get<Rigidbody>(*object).SetAngularDrag(0.0f);
    }
    // A body has a record only while a mode is set; one without it is left alone by
    // UpdateInterpolation.
    EXPECT_NE(Get<Rigidbody>(*interpolated).GetInterpolationRecord(), nullptr);
    EXPECT_EQ(Get<Rigidbody>(*plain).GetInterpolationRecord(), nullptr);

    m_Manager->Simulate(0.02f); // from x = 0 to x = 0.08
    const double stepTime = m_Manager->GetLastSimulationTime();
    // 0.25 * 0.02 = 0.005 s after the step. Mode 1 blends between the poses before and after it, 0
    // + 0.25 * 0.08 = 0.02, and so trails the simulation; mode 2 goes on from the newest pose,
    // 0.08 + 4 * 0.005 = 0.1.
    m_Manager->UpdateInterpolation(stepTime + 0.25 * 0.02);
    EXPECT_NEAR(TransformOf(*interpolated).GetPosition().x, 0.02f, 1e-5f) << "a quarter of the way";
    EXPECT_NEAR(TransformOf(*extrapolated).GetPosition().x, 0.08f + 4.0f * 0.005f, 1e-5f) << "on by the velocity";
    EXPECT_NEAR(TransformOf(*plain).GetPosition().x, 0.08f, 1e-5f) << "not listed: the simulated pose";

    // Takes the transforms back from the displayed to the simulated poses, so that the displayed
    // ones do not pass for real movement.
    m_Manager->ResetInterpolatedTransformPosition();
    EXPECT_NEAR(TransformOf(*interpolated).GetPosition().x, 0.08f, 1e-5f);
    EXPECT_NEAR(TransformOf(*extrapolated).GetPosition().x, 0.08f, 1e-5f);

    // After a reset the last step is 0: no division by it, the bodies keep their simulated poses.
    m_Manager->Reset();
    ASSERT_EQ(m_Manager->GetLastSimulationStep(), 0.0f);
    m_Manager->UpdateInterpolation(0.005);
    const Vector3f position = TransformOf(*interpolated).GetPosition();
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
    EXPECT_NEAR(position.x, 0.08f, 1e-5f);

    // Outside the scene a body has no record; back in the scene it gets one again.
    interpolated->SetActive(false);
    EXPECT_EQ(Get<Rigidbody>(*interpolated).GetInterpolationRecord(), nullptr);
    interpolated->SetActive(true);
    EXPECT_NE(Get<Rigidbody>(*interpolated).GetInterpolationRecord(), nullptr);
}

TEST_F(BodyAndColliderTest, WriteBackMovesParentsBeforeChildren)
{
    m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
    GameObject* parent = Make("Parent", Vector3f(0, 10, 0), "Rigidbody", "SphereCollider");
    GameObject* child = Make("Child", Vector3f(3, 10, 0), nullptr);
    TransformOf(*child).SetParent(&TransformOf(*parent), true);
    // The body is named before the collider, so the sphere attaches to the child's own body and
    // not to the parent's.
    AddComponentsByName(*child, "Rigidbody", "SphereCollider", nullptr);
    ASSERT_EQ(Get<SphereCollider>(*child).GetAttachedRigidbody(), &Get<Rigidbody>(*child));
    for (int i = 0; i < 10; ++i)
        m_Manager->Simulate(0.02f);
    // Had the child been written first, moving the parent afterwards would have carried it along twice.
    Vector3f childPosition;
    Quaternionf childRotation;
    // Compares the transform with the pose in the kit. Ten steps fall by about 0.2, so a child
    // carried along twice would be off by far more than the tolerance of 1e-4.
    Get<Rigidbody>(*child).GetGlobalPose(childPosition, childRotation);
    EXPECT_NEAR(TransformOf(*child).GetPosition().y, childPosition.y, 1e-4f);
    EXPECT_NEAR(TransformOf(*parent).GetPosition().y, TransformOf(*child).GetPosition().y, 1e-4f);
}

// The case fills nothing in itself: the table must already hold the three functions through class
// registration. A missing entry would leave that part of the player loop without physics.
TEST_F(BodyAndColliderTest, TheClassHookFillsTheThreePhysicsLoopSteps)
{
    const PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    EXPECT_EQ(loop.stepFunctions[kFixedUpdatePhysicsFixedUpdate], &PhysicsFixedUpdateStep);
    EXPECT_EQ(loop.stepFunctions[kPreUpdatePhysicsUpdate], &PhysicsUpdateStep);
    EXPECT_EQ(loop.stepFunctions[kEarlyUpdatePhysicsResetInterpolatedTransformPosition],
              &PhysicsResetInterpolatedTransformPositionStep);
}
} // namespace

namespace
{
// A body as version 1 stored it: a freeze-rotation flag in the place of the constraints.
struct StoredRigidbodyVersion1
{
    float mass = 4.0f;
    bool freezeRotation = true;
    int32_t collisionDetection = 1;
    // Carries the real class name, so that the stored data passes for a Rigidbody.
    static const char* GetTypeString() { return "Rigidbody"; }
    template <class T> void Transfer(T& transfer)
    {
        // Marks the layout as version 1, which is what makes the current class convert the old
        // fields when it reads them.
        transfer.SetVersion(1);
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        // Pads after the one-byte flag, so that the integer behind it starts on a four-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};

// A box as version 1 stored it: half sizes.
struct StoredBoxVersion1
{
    Vector3f extents = Vector3f(1, 2, 3);
    static const char* GetTypeString() { return "BoxCollider"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(extents, "m_Extents");
    }
};

TEST_F(BodyAndColliderTest, OlderBodiesAndBoxesReadTheirReplacedFields)
{
    // Created without a game object and not listed in m_Objects, so the case has to delete it
    // itself.
    Rigidbody* body = static_cast<Rigidbody*>(
        Object::CreateByType(TypeOf<Rigidbody>(), TypeOf<Rigidbody>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    StoredRigidbodyVersion1 stored;
    ReadFromStoredLayout(stored, *body);
    // 112 = 16 + 32 + 64, the value of kFreezeRotation: the old flag turns into the freeze bits of
    // the three rotation axes.
    EXPECT_EQ(body->GetConstraints(), 112);
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    EXPECT_EQ(body->GetCollisionDetectionMode(), 1);
    // Reading into the same body again shows that a false flag also writes the constraints,
    // clearing the 112 from the first read.
    stored.freezeRotation = false;
    ReadFromStoredLayout(stored, *body);
    EXPECT_EQ(body->GetConstraints(), 0);
    DeleteObjectInstance(body);

    BoxCollider* box = static_cast<BoxCollider*>(Object::CreateByType(TypeOf<BoxCollider>(), TypeOf<BoxCollider>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    StoredBoxVersion1 oldBox;
    ReadFromStoredLayout(oldBox, *box);
    // Half sizes are doubled on reading: (1, 2, 3) becomes (2, 4, 6).
    EXPECT_EQ(box->GetSize(), Vector3f(2, 4, 6));
    DeleteObjectInstance(box);
}
} // namespace

namespace
{
TEST_F(BodyAndColliderTest, PoseSettersIterationsAndInertiaRefuseBadValues)
{
    GameObject* object = Make("Body", Vector3f(0, 0, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    body.SetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(body.GetPosition(), Vector3f(1, 2, 3));
    // A quarter turn about y; 0.70710677 is the sine and cosine of half the angle.
    const Quaternionf quarter(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    body.SetRotation(quarter);
    EXPECT_NEAR(body.GetRotation().y, quarter.y, 1e-6f);
    {
        LogCapture log;
        // A length of 1.02 lies outside the tolerance for unit quaternions. The NaN rotation after
        // it is refused as well, so the body keeps the quarter turn.
        body.SetRotation(Quaternionf(0, 0, 0, 1.02f));
        body.SetRotation(Quaternionf(NAN, 0, 0, 1));
        EXPECT_NE(log.Text().find("Rotation quaternions must be unit length."), std::string::npos);
        EXPECT_NEAR(body.GetRotation().y, quarter.y, 1e-6f) << "the pose stays";
    }

    struct IterationCase
    {
        int in;
        uint32_t stored;
    };
    // Counts are clamped to the range 1 to 255: 0 becomes 1, 300 becomes 255 and 12 passes
    // through. Both kinds are read back from the kit actor.
    for (const IterationCase& c : {IterationCase{0, 1}, IterationCase{300, 255}, IterationCase{12, 12}})
    {
        body.SetSolverIterations(c.in);
        body.SetSolverVelocityIterations(c.in);
        uint32_t position = 0, velocity = 0;
        body.GetActor()->getSolverIterationCounts(position, velocity);
        EXPECT_EQ(position, c.stored);
        EXPECT_EQ(velocity, c.stored);
    }

    body.SetInertiaTensor(Vector3f(2, 3, 4));
    LogCapture log;
    // One zero coordinate refuses the whole vector, so z is still 4 from the valid call and not 1.
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_NE(log.Text().find("Inertia tensor must be larger then zero in all coordinates."), std::string::npos);
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor().z, 4.0f);
    // An explicit tensor survives a mass change.
    body.SetMass(5.0f);
    // Without an explicit tensor a mass change would work out the inertia again from the shapes;
    // here the mass alone changes.
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor().y, 3.0f);
    EXPECT_FLOAT_EQ(body.GetActor()->getMass(), 5.0f);
}
} // namespace

namespace
{
// Compares the written bytes one by one, since stored files depend on the order and padding of the
// fields, and a plain write and read back would not notice two swapped fields.
TEST_F(BodyAndColliderTest, BodiesAndBoxesRoundTripThroughTheBinaryFormInTheirOrder)
{
    Rigidbody* body = static_cast<Rigidbody*>(
        Object::CreateByType(TypeOf<Rigidbody>(), TypeOf<Rigidbody>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    body->SetMass(3.0f);
    body->SetConstraints(kFreezePositionY | kFreezeRotation);
    body->SetCollisionDetectionMode(2);
    // Skipping the hierarchy links leaves out the reference to the game object, so the data begins
    // with the body's own mass.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*body, kTransferSkipHierarchyLinks);
    ExpectedBytes expected;
    // Three floats take 12 bytes, three one-byte flags plus one byte of padding 4, and two
    // integers 8, which makes 24 bytes. The constraints are 4 | 112 = 116.
    expected.Floats({3.0f, 0.0f, 0.05f}).UInt8(1).UInt8(0).UInt8(0).Align().Int(4 | 112).Int(2);
    EXPECT_EQ(bytes, expected.Get());
    // Changed to other values first, so that the checks after the read can succeed only if the
    // data was really taken over.
    body->SetMass(1.0f);
    body->SetConstraints(0);
    // The read must use up the full length; a smaller count would mean that reading and writing
    // disagree about the layout.
    EXPECT_EQ(ReadObjectBytes(*body, bytes, kTransferSkipHierarchyLinks), bytes.size());
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
    EXPECT_EQ(body->GetConstraints(), 4 | 112);
    DeleteObjectInstance(body);

    BoxCollider* box = static_cast<BoxCollider*>(Object::CreateByType(TypeOf<BoxCollider>(), TypeOf<BoxCollider>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    box->Reset();
    box->SetSize(Vector3f(1, 2, 3));
    box->SetCenter(Vector3f(0, 0.5f, 0));
    const std::vector<uint8_t> boxBytes = WriteObjectBytes(*box, kTransferSkipHierarchyLinks);
    ExpectedBytes expectedBox;
    // The reference is null as no material was set. The two flags are padded to four bytes, and
    // the size comes before the centre.
    expectedBox.Reference(kInstanceIDNone).UInt8(0).UInt8(1).Align().Floats({1, 2, 3, 0, 0.5f, 0});
    EXPECT_EQ(boxBytes, expectedBox.Get());
    DeleteObjectInstance(box);
}
} // namespace

namespace
{
// Sphere and capsule colliders written to a file with type trees, loaded back through the persistent manager,
// then destroyed and the file unloaded: nothing of the load stays behind.
TEST_F(BodyAndColliderTest, SphereAndCapsuleCollidersLoadFromAFileAndUnloadCleanly)
{
    // mkdtemp replaces the trailing X characters in place, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/korva-collider-file-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const core::string path = core::string(folder) + "/colliders";
    // These three services are set up for this case alone and taken down in reverse order at its
    // end.
    CreateFileSystem();
    CreateAsyncReadManager();
    PathNamePersistentManager* manager = CreatePersistentManager();
    {
        GameObject* object = Make("Ball", Vector3f(0, 0, 0), "SphereCollider", "CapsuleCollider");
        Get<SphereCollider>(*object).SetRadius(0.25f);
        Get<CapsuleCollider>(*object).SetHeight(3.0f);
        // Maps instance IDs to the numbers used inside the file, so that references among the four
        // objects are written as 1 to 4.
        LocalIDWriteStore store;
        const std::pair<int64_t, Object*> objects[] = {
            {1, object}, {2, &TransformOf(*object)}, {3, &Get<SphereCollider>(*object)}, {4, &Get<CapsuleCollider>(*object)}};
        for (const auto& [localID, stored] : objects)
            store.localIDs[stored->GetInstanceID()] = localID;
        SerializedAssetFileWriter writer(kMemTempAlloc);
        writer.SetHasTypeTrees(true);
        // References are resolved through this global store while objects are added, so the local
        // one takes the manager's place during writing.
        SetPersistentObjectStore(&store);
        bool added = true;
        for (const auto& [localID, stored] : objects)
            added = added && writer.AddObject(localID, *stored);
        // Put back before the assertions, because a failed one leaves the block and would
        // otherwise leave the global pointing at the destroyed local store.
        SetPersistentObjectStore(manager);
        ASSERT_TRUE(added);
        ASSERT_TRUE(writer.WriteToFile(path));
        // The source object is destroyed before loading, so what is found below can come only from
        // the file. Its ID is dropped from the list, as nothing is left for TearDown to do.
        DestroyObjectWithRules(object, true);
        m_Objects.clear();
    }

    // Local ID 1 is the game object. Loading it brings in its components as well, which the
    // lookups below rely on.
    GameObject* loaded = static_cast<GameObject*>(InstanceIDToObject(manager->PathAndLocalIDToInstanceID(path.c_str(), 1)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(Get<SphereCollider>(*loaded).GetRadius(), 0.25f);
    EXPECT_FLOAT_EQ(Get<CapsuleCollider>(*loaded).GetHeight(), 3.0f);
    // The loaded object did not come from Make, so it is destroyed here, before its file is
    // unloaded.
    DestroyObjectWithRules(loaded, true);
    manager->UnloadFile(path, true);

    DestroyPersistentManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    // The overload with an error code does not throw, so a failed cleanup of the folder does not
    // fail the case.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

TEST_F(BodyAndColliderTest, AStepThatWouldMakeBodiesNonFiniteKeepsThemAndNamesThemOnce)
{
    GameObject* left = Make("Left", Vector3f(-2, 5, 0), "Rigidbody", "SphereCollider");
    GameObject* right = Make("Right", Vector3f(2, 5, 0), "Rigidbody", "SphereCollider");
    // An ordinary step first gives both bodies a finite velocity and a pose to fall back to.
    m_Manager->Simulate(0.02f);
    const Vector3f leftBefore = TransformOf(*left).GetPosition(), rightBefore = TransformOf(*right).GetPosition();
    {
        LogCapture log;
        // In 1e30 s gravity would give a speed near 1e31 and a distance near 1e61, far above the
        // largest float of about 3.4e38.
        m_Manager->Simulate(1e30f);
        EXPECT_TRUE(log.Contains("The physics step of 1e+30 seconds would have made the position or velocity of 2 rigid bodies "
                                 "infinite or NaN; they keep their state from before the step"))
            << log.Text();
        EXPECT_TRUE(log.Contains("\"Left\"")) << log.Text();
        EXPECT_TRUE(log.Contains("\"Right\"")) << log.Text();
        // First and last occurrence at the same place means that there is exactly one.
        EXPECT_EQ(log.Text().find("would have made"), log.Text().rfind("would have made")) << "one message for both";
    }
    // Compared exactly: a refused step must leave the pose as it was, not merely close to it.
    EXPECT_EQ(TransformOf(*left).GetPosition(), leftBefore);
    EXPECT_EQ(TransformOf(*right).GetPosition(), rightBefore);
    // Both bodies stay in the simulation and fall on.
    LogCapture log;
    // An ordinary step afterwards proves that the bodies were not frozen or removed, and that no
    // non-finite value stayed behind in their state.
    m_Manager->Simulate(0.02f);
    EXPECT_FALSE(log.Contains("would have made")) << log.Text();
    EXPECT_LT(TransformOf(*left).GetPosition().y, leftBefore.y);
    EXPECT_LT(TransformOf(*right).GetPosition().y, rightBefore.y);
    EXPECT_TRUE(std::isfinite(Get<Rigidbody>(*right).GetVelocity().y));
}

TEST_F(BodyAndColliderTest, AnImpulseTooLargeForTheBodyIsRefusedAndTheBodyMovesOn)
{
    GameObject* ball = Make("Ball", Vector3f(0, 5, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*ball);
    LogCapture log;
    body.AddForce(Vector3f(0, 1e38f, 0), 1); // mode 1: impulse
    // The refusal is logged by the call itself, before a step runs, and the velocity is still
    // exactly zero.
    EXPECT_TRUE(log.Contains("the force would make the body's velocity non-finite")) << log.Text();
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
    // Gravity has to work on from the old state; a force that had been partly applied would send
    // the body upwards instead.
    for (int step = 0; step < 10; ++step)
        m_Manager->Simulate(0.02f);
    EXPECT_LT(TransformOf(*ball).GetPosition().y, 5.0f) << "gravity still moves it";
    EXPECT_LT(body.GetVelocity().y, 0.0f);
}

TEST_F(BodyAndColliderTest, ANaNMassIsRefusedAndTheOldMassStays)
{
    GameObject* object = Make("Crate", Vector3f(0, 5, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    body.SetMass(2.5f);
    LogCapture log;
    // NaN compares false with both limits, so clamping to the range cannot be relied on to catch
    // it and it needs a test of its own.
    body.SetMass(std::nanf(""));
    EXPECT_TRUE(log.Contains("Rigidbody mass must be a number; the body keeps its mass 2.5.")) << log.Text();
    EXPECT_FLOAT_EQ(body.GetMass(), 2.5f);
    // The component's value and the kit actor's mass are checked separately, as a refusal has to
    // leave both at 2.5.
    EXPECT_FLOAT_EQ(body.GetActor()->getMass(), 2.5f);
}
} // namespace

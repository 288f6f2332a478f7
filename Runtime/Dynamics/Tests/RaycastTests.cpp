// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scene queries in a real kit scene: the filter (layers, triggers, switched-off bodies, rays from inside),
// hit records, the engine's IRaycast, the box overlap and the batched particle queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitCooking.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Raycast.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The two query switches of the settings, as stored data.
struct StoredQuerySettings
{
    // Both initial values are overwritten by SetQuerySwitches before the struct is read into the
    // manager.
    bool queriesHitTriggers = true;
    bool queriesHitBackfaces = false;
    // Gives the manager's type name because what this struct writes is read back into a
    // PhysicsManager.
    static const char* GetTypeString() { return "PhysicsManager"; }
    // The order of these calls lays out the stored data, not the order in which the fields are
    // declared above: the backface switch comes first.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(7);
        transfer.Transfer(queriesHitBackfaces, "m_QueriesHitBackfaces");
        transfer.Transfer(queriesHitTriggers, "m_QueriesHitTriggers");
        // Two one-byte switches leave the data off its alignment boundary; the padding brings it
        // back.
        transfer.Align();
    }
};

// Passed as the distance where a test wants a ray without an end.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Starts at y 10 and points straight down, so a surface at height y is hit at distance 10 − y: a
// box top at 2 gives 8, one at −3 gives 13.
const Ray kDown(Vector3f(0, 10, 0), Vector3f(0, -1, 0));

// Gives each test its own physics manager and remembers what the test creates, so that a test
// which stops at a failed ASSERT is still cleaned up. Objects made through Make and actors made
// directly with the kit are kept in separate lists because they are destroyed in different ways.
class RaycastTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The job system is up before the manager is created and is taken down after it, so the
        // manager has it for its whole life.
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // Engine code finds the manager through this table, so it has to be entered before a test
        // adds a physics component or runs a query.
        SetManagerInTable(kManagerPhysics, m_Manager);
    }
    void TearDown() override
    {
        // Newest first, so a child made after its parent goes before it. The lookup by instance ID
        // skips an object that is already gone, where a stored pointer would dangle.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyObjectWithRules(object, true);
        // No component owns these actors, so they are released by hand, and while the manager
        // still exists.
        for (physkit::RigidStatic* actor : m_KitActors)
            actor->release();
        // The table entry is cleared before the manager is deleted, so that the table does not
        // point to a dead object.
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }

    // Sets both switches by writing a small stored block and reading it into the manager, the way
    // saved settings arrive. Both values are written on each call, so nothing carries over from
    // the call before.
    void SetQuerySwitches(bool hitTriggers, bool hitBackfaces)
    {
        StoredQuerySettings stored;
        stored.queriesHitTriggers = hitTriggers;
        stored.queriesHitBackfaces = hitBackfaces;
        ReadFromStoredLayout(stored, *m_Manager);
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on
        // with its next line.
        ASSERT_EQ(m_Manager->GetQueriesHitTriggers(), hitTriggers);
    }

    // Creates an object with a Transform and one or two further components, added in the order
    // given. Tests that need a body pass "Rigidbody" first, so it is there when the collider is
    // added.
    GameObject* Make(const char* name, const Vector3f& position, const char* first, const char* second = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        // Noted right after creation, so TearDown finds the object whatever happens later in the
        // test.
        m_Objects.push_back(object->GetInstanceID());
        // The position is set before the physics components are added, so they come to an object
        // that already stands in its place.
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        for (const char* component : {first, second})
            if (component != nullptr)
                AddComponentsByName(*object, component, nullptr);
        return object;
    }
    // A static unit box (size 1) whose top face is at y = top.
    GameObject* MakeBox(const char* name, float top) { return Make(name, Vector3f(0, top - 0.5f, 0), "BoxCollider"); }
    // The object must have the component: the result of the search is dereferenced without a
    // check.
    template <class T> static T& Get(GameObject& object) { return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>())); }

    PhysicsManager* m_Manager = nullptr;
    // IDs instead of pointers, because an object may be destroyed before TearDown reaches it.
    std::vector<InstanceID> m_Objects;
    std::vector<physkit::RigidStatic*> m_KitActors;
    // Optional so that SetUp and TearDown decide when the scope begins and ends; as a plain member
    // it would live from the fixture's construction to its destruction.
    std::optional<TestJobSystemScope> m_JobSystem;
};

// Both boxes lie on the ray, so a correct hit shows that the nearer one wins: Upper is met at
// distance 8, Lower would be met at 13.
TEST_F(RaycastTest, TheClosestHitCarriesPointNormalDistanceColliderAndNoFace)
{
    GameObject* upper = MakeBox("Upper", 2.0f);
    MakeBox("Lower", -3.0f);
    RaycastHit hit{};
    ASSERT_TRUE(PhysicsQuery::Raycast(kDown, kInfinity, hit, -1, 0));
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 8.0f, 1e-4f);
    // All bits set stands for "no face"; a box has no triangles to name.
    EXPECT_EQ(hit.faceID, 0xFFFFFFFFu);
    EXPECT_EQ(hit.collider, Get<BoxCollider>(*upper).GetInstanceID());
    EXPECT_TRUE(PhysicsQuery::RaycastTest(kDown, kInfinity, -1, 0));

    // Too short a ray: nothing, and the hit is left as it was.
    RaycastHit untouched{};
    // A negative distance cannot come from a hit, so finding it unchanged shows that a miss writes
    // nothing there.
    untouched.distance = -7.0f;
    // A length of 7.5 ends at y 2.5, half a unit above the upper box.
    EXPECT_FALSE(PhysicsQuery::Raycast(kDown, 7.5f, untouched, -1, 0));
    EXPECT_EQ(untouched.distance, -7.0f);
    EXPECT_FALSE(PhysicsQuery::RaycastTest(kDown, 7.5f, -1, 0));
}

// Around encloses the ray's origin and is passed over, so the closest hit is the box beneath it.
// The count of 1 from RaycastAll shows that the enclosing box is left out there as well, not
// merely ranked behind.
TEST_F(RaycastTest, ARayStartingInsideABoxDoesNotReportThatBox)
{
    MakeBox("Around", 10.5f); // spans y 9.5 .. 10.5, the ray starts at y 10
    GameObject* below = MakeBox("Below", 0.0f);
    RaycastHit hit{};
    ASSERT_TRUE(PhysicsQuery::Raycast(kDown, kInfinity, hit, -1, 0));
    EXPECT_EQ(hit.collider, Get<BoxCollider>(*below).GetInstanceID());
    EXPECT_EQ(PhysicsQuery::RaycastAll(kDown, kInfinity, -1, 0).size(), 1u);
}

// Runs each pairing of the manager's switch and the query's interaction value through the three
// forms of the ray query, which have to agree.
TEST_F(RaycastTest, TriggersAreHitByTheInteractionOrTheManagersSwitch)
{
    GameObject* trigger = MakeBox("Trigger", 0.0f);
    Get<BoxCollider>(*trigger).SetIsTrigger(true);
    struct Case
    {
        bool managerSwitch;
        int32_t interaction;
        bool hit;
    };
    // Interaction 0 follows the manager's switch, 1 leaves triggers out and 2 takes them in,
    // whatever the switch says. Only the first two rows, both with 0, give different results for
    // the two switch positions.
    const Case kCases[] = {{true, 0, true},   {false, 0, false}, {true, 1, false},
                           {false, 1, false}, {true, 2, true},   {false, 2, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "switch " << c.managerSwitch << " interaction " << c.interaction);
        SetQuerySwitches(c.managerSwitch, false);
        RaycastHit hit{};
        EXPECT_EQ(PhysicsQuery::Raycast(kDown, kInfinity, hit, -1, c.interaction), c.hit);
        EXPECT_EQ(PhysicsQuery::RaycastTest(kDown, kInfinity, -1, c.interaction), c.hit);
        EXPECT_EQ(PhysicsQuery::RaycastAll(kDown, kInfinity, -1, c.interaction).size(), c.hit ? 1u : 0u);
    }
}

// Bit n of the mask admits layer n. The box is on layer 2, so what counts is whether bit 2, value
// 4, is set.
TEST_F(RaycastTest, TheLayerMaskSelectsShapesByTheirObjectsLayer)
{
    GameObject* box = MakeBox("OnLayer2", 0.0f);
    box->SetLayer(2);
    struct Case
    {
        int32_t mask;
        bool hit;
    };
    // −5 has each bit set except bit 2 (it is ~4), so it admits every layer but the box's. −1 has
    // all bits set, 0 has none, and 1 << 3 names the neighbouring layer.
    const Case kCases[] = {{0, false}, {1 << 2, true}, {-5, false}, {-1, true}, {1 << 3, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.mask);
        RaycastHit hit{};
        EXPECT_EQ(PhysicsQuery::Raycast(kDown, kInfinity, hit, c.mask, 0), c.hit);
        EXPECT_EQ(PhysicsQuery::RaycastTest(kDown, kInfinity, c.mask, 0), c.hit);
    }
}

// The box is a million units down, so the hit shows that an infinite distance is not cut to some
// shorter range on the way to the kit.
TEST_F(RaycastTest, InfinityIsTheLargestFiniteDistance)
{
    GameObject* far = Make("Far", Vector3f(0, -1e6f, 0), "BoxCollider");
    RaycastHit atInfinity{}, atLargest{};
    ASSERT_TRUE(PhysicsQuery::Raycast(kDown, kInfinity, atInfinity, -1, 0));
    ASSERT_TRUE(PhysicsQuery::Raycast(kDown, std::numeric_limits<float>::max(), atLargest, -1, 0));
    EXPECT_EQ(atInfinity.collider, Get<BoxCollider>(*far).GetInstanceID());
    // Compared exactly, without a tolerance: both distances are expected to lead to the same query
    // and so to the same bits.
    EXPECT_EQ(atInfinity.distance, atLargest.distance);
    EXPECT_EQ(atInfinity.point, atLargest.point);
}

// Interaction 2 admits triggers too, so a miss here cannot be put down to the trigger filter.
// Switching detection on again and hitting the ball shows that the ray was aimed at it all along.
TEST_F(RaycastTest, ABodyWithCollisionDetectionOffIsNotHitByAnyQuery)
{
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), "Rigidbody", "SphereCollider");
    Get<Rigidbody>(*ball).SetDetectCollisions(false);
    RaycastHit hit{};
    EXPECT_FALSE(PhysicsQuery::Raycast(kDown, kInfinity, hit, -1, 2));
    EXPECT_FALSE(PhysicsQuery::RaycastTest(kDown, kInfinity, -1, 2));
    EXPECT_TRUE(PhysicsQuery::RaycastAll(kDown, kInfinity, -1, 2).empty());
    Get<Rigidbody>(*ball).SetDetectCollisions(true);
    EXPECT_TRUE(PhysicsQuery::RaycastTest(kDown, kInfinity, -1, 2));
}

// The box tops are at y 8, 6, 4, 2 and 0, with a gap of one unit between neighbours, so the ray
// enters five separate shapes and none of them contains its origin.
TEST_F(RaycastTest, RaycastAllReportsEveryShapeAndAppendsThroughTheInterface)
{
    std::vector<InstanceID> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back(Get<BoxCollider>(*MakeBox("Stack", 8.0f - 2.0f * i)).GetInstanceID());
    dynamic_array<RaycastHit> hits = PhysicsQuery::RaycastAll(kDown, kInfinity, -1, 0);
    std::vector<InstanceID> found;
    for (const RaycastHit& hit : hits)
        found.push_back(hit.collider);
    // The hits come in no promised order, so a copy is sorted for the comparison. The list as
    // found is kept for the check of the interface further down.
    std::vector<InstanceID> sortedFound = found;
    std::sort(sortedFound.begin(), sortedFound.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedFound, expected);

    IRaycast* raycast = GetRaycastInterface();
    ASSERT_NE(raycast, nullptr) << "the kit start-up registers the query object";
    dynamic_array<RaycastHit> appended(kMemTempAlloc);
    // The list starts with one element of its own; the interface must add behind it instead of
    // clearing the list.
    appended.push_back(RaycastHit{});
    // The interface takes the distance last, while PhysicsQuery takes it right after the ray.
    raycast->RaycastAll(kDown, -1, 0, appended, kInfinity);
    ASSERT_EQ(appended.size(), hits.size() + 1);
    // Index i + 1 steps over the element that was there before the call.
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(appended[i + 1].collider, found[i]) << "the kit's order, not re-sorted";
}

// The collider sits on the child and the body on the parent. The hit records the collider, and
// GetHitGameObject goes from there to the object of the attached body, or to the collider's own
// object if it has no body.
TEST_F(RaycastTest, TheHitGameObjectIsTheAttachedBodysObject)
{
    GameObject* body = Make("Body", Vector3f(0, 0, 0), "Rigidbody");
    GameObject* child = Make("Child", Vector3f(0, 0, 0), "SphereCollider");
    static_cast<Transform*>(child->FindComponentOfType(TypeOf<Transform>()))
        ->SetParent(static_cast<Transform*>(body->FindComponentOfType(TypeOf<Transform>())), true);
    // The collider was added while the child still stood alone, so its body is looked up again
    // once the parent is set. The assertion after it makes sure of the link before the queries
    // depend on it.
    ReattachCollidersBelow(*body);
    ASSERT_EQ(Get<SphereCollider>(*child).GetAttachedRigidbody(), &Get<Rigidbody>(*body));
    GameObject* plain = MakeBox("Plain", -5.0f);

    IRaycast& raycast = *GetRaycastInterface();
    RaycastHit hit{};
    ASSERT_TRUE(raycast.Raycast(kDown, -1, 0, hit, kInfinity));
    EXPECT_EQ(raycast.GetHitGameObject(hit), body);
    // From here on only the collider ID in the record changes. The point and distance still belong
    // to the first hit, which shows that the lookup goes by the ID alone.
    hit.collider = Get<BoxCollider>(*plain).GetInstanceID();
    EXPECT_EQ(raycast.GetHitGameObject(hit), plain);
    hit.collider = 0;
    EXPECT_EQ(raycast.GetHitGameObject(hit), nullptr);
    // A valid ID of the wrong kind: it names a game object, and the lookup must answer null
    // instead of treating it as a collider.
    hit.collider = body->GetInstanceID();
    EXPECT_EQ(raycast.GetHitGameObject(hit), nullptr) << "not a collider";
}

// Hits must carry the triangle numbers of the source mesh, not those of the cooked one, since
// cooking may drop triangles and shift the rest.
TEST_F(RaycastTest, ATriangleMeshHitNamesTheSourceTriangle)
{
    // Triangle 0 is degenerate and dropped by cooking, so the kit's triangle 0 is the source's triangle 1.
    const Vector3f points[] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
    // Three indices make a triangle. The first repeats corner 0 and has no area; the other two
    // split the square along the diagonal x = z.
    const uint32_t triangles[] = {0, 0, 1, 0, 2, 1, 0, 3, 2};
    physkit::TriangleMeshDesc desc;
    desc.points = {points, 4, sizeof(Vector3f)};
    // Three triangles, with a stride of three 32-bit indices, 12 bytes.
    desc.triangles = {triangles, 3, 3 * sizeof(uint32_t)};
    PhysicsKitObjects& kit = GetPhysicsKit();
    physkit::TriangleMesh* mesh = kit.cooking->createTriangleMesh(desc, *kit.physics);
    ASSERT_NE(mesh, nullptr);
    // Without the remap table there would be no way back from a cooked triangle to its source
    // number, and the expected faces below could not be met.
    ASSERT_NE(mesh->getTrianglesRemap(), nullptr);
    physkit::RigidStatic* actor = kit.physics->createRigidStatic(physkit::Transform(physkit::Vec3(0, 0, 0)));
    // Noted before the next assertion, so that TearDown releases the actor even if that assertion
    // ends the test.
    m_KitActors.push_back(actor);
    ASSERT_NE(actor->createShape(physkit::TriangleMeshGeometry(mesh), *kit.defaultMaterial), nullptr);
    kit.scene->addActor(*actor);
    // Gives up the test's own reference. The shape keeps the mesh in use for the raycasts that
    // follow.
    mesh->release();

    std::vector<uint32_t> faces;
    // One ray for each side of the diagonal: (0.5, −0.2) has x > z and meets source triangle 1,
    // (−0.5, 0.2) has x < z and meets source triangle 2.
    for (const Vector3f& origin : {Vector3f(0.5f, 5, -0.2f), Vector3f(-0.5f, 5, 0.2f)})
    {
        RaycastHit hit{};
        ASSERT_TRUE(PhysicsQuery::Raycast(Ray(origin, Vector3f(0, -1, 0)), kInfinity, hit, -1, 0));
        EXPECT_EQ(hit.collider, 0) << "no Collider owns this shape";
        EXPECT_GE(hit.uv.x, 0.0f);
        EXPECT_GE(hit.uv.y, 0.0f);
        faces.push_back(hit.faceID);
    }
    // Source numbers. The kit's own numbering, which starts at 0 after the drop, could not contain
    // a 2.
    EXPECT_EQ(faces, (std::vector<uint32_t>{1, 2}));
}

// The same upward-facing square is shot at from below twice, and only the backface switch differs
// between the two queries.
TEST_F(RaycastTest, BackfacesOfMeshesCountOnlyWithTheSwitch)
{
    const Vector3f points[] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
    const uint32_t triangles[] = {0, 2, 1, 0, 3, 2}; // facing up
    physkit::TriangleMeshDesc desc;
    desc.points = {points, 4, sizeof(Vector3f)};
    desc.triangles = {triangles, 2, 3 * sizeof(uint32_t)};
    PhysicsKitObjects& kit = GetPhysicsKit();
    physkit::TriangleMesh* mesh = kit.cooking->createTriangleMesh(desc, *kit.physics);
    ASSERT_NE(mesh, nullptr);
    physkit::RigidStatic* actor = kit.physics->createRigidStatic(physkit::Transform(physkit::Vec3(0, 0, 0)));
    m_KitActors.push_back(actor);
    actor->createShape(physkit::TriangleMeshGeometry(mesh), *kit.defaultMaterial);
    kit.scene->addActor(*actor);
    mesh->release();

    // Starts under the square and travels up, so it can meet only the side the triangles face away
    // from. The point (0.2, 0.3) lies off the shared diagonal, clear of the edge between the
    // triangles.
    const Ray up(Vector3f(0.2f, -5, 0.3f), Vector3f(0, 1, 0));
    RaycastHit hit{};
    SetQuerySwitches(true, false);
    EXPECT_FALSE(PhysicsQuery::Raycast(up, kInfinity, hit, -1, 0));
    SetQuerySwitches(true, true);
    EXPECT_TRUE(PhysicsQuery::Raycast(up, kInfinity, hit, -1, 0));
}

// Keeps the colliders in the order they are handed over and does not drop repeats, so a shape
// reported twice makes the list too long and fails the comparison.
class CollectColliders : public OverlapCollector
{
public:
    void Collect(Collider* collider, const physkit::OverlapHit&) override { collected.push_back(collider); }
    std::vector<Collider*> collected;
};

// Capsule and Trigger have their centres at x 1.2 and −1.2, outside the unturned box, so they are
// found by their volume and not by their position. Outside is too far away for either query.
TEST_F(RaycastTest, TheBoxOverlapHandsEachShapeToTheCollectorOnce)
{
    GameObject* inside = Make("Inside", Vector3f(0, 0, 0), "SphereCollider");
    GameObject* capsule = Make("Capsule", Vector3f(1.2f, 0, 0), "CapsuleCollider");
    GameObject* trigger = Make("Trigger", Vector3f(-1.2f, 0, 0), "BoxCollider");
    Get<BoxCollider>(*trigger).SetIsTrigger(true);
    Make("Outside", Vector3f(10, 0, 0), "SphereCollider");

    CollectColliders collector;
    // Interaction 1 leaves triggers out, so two of the four objects remain.
    PhysicsQuery::OverlapBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), -1, 1, collector);
    std::vector<Collider*> expected = {&Get<SphereCollider>(*inside), &Get<CapsuleCollider>(*capsule)};
    // Sorted by address, since the order in which overlaps arrive is not part of what is tested.
    std::sort(collector.collected.begin(), collector.collected.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collector.collected, expected);

    // Turned by 45 degrees about y the box reaches further along x: nothing new at 10, but the trigger with 2.
    CollectColliders withTriggers;
    // A quaternion holds the sine and cosine of half the angle: sin 22.5° ≈ 0.3827 in y and cos
    // 22.5° ≈ 0.9239 in w make a turn of 45 degrees.
    PhysicsQuery::OverlapBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Quaternionf(0, 0.38268343f, 0, 0.92387953f), -1, 2,
                             withTriggers);
    EXPECT_EQ(withTriggers.collected.size(), 3u);
}

// Fills one block with four particles that fall straight down side by side, 0.1 apart along x: for
// x = 0 they are at 0, 0.1, 0.2 and 0.3. The block starts zeroed, so its hit lanes read 0 until a
// query writes them.
ParticleQueryBlock FallingParticles(float x, float fromY, float toY, float radius)
{
    ParticleQueryBlock block{};
    for (int lane = 0; lane < 4; ++lane)
    {
        block.startX[lane] = block.endX[lane] = x + 0.1f * lane;
        block.startY[lane] = fromY;
        block.endY[lane] = toY;
        block.startZ[lane] = block.endZ[lane] = 0.0f;
        block.radius[lane] = radius;
        // The particle's number, stored as a float like the other lanes. Segment queries compare
        // it with the particle count to skip the unused lanes of a block.
        block.index[lane] = static_cast<float>(lane);
    }
    return block;
}

TEST_F(RaycastTest, ParticleSegmentsHitWithTheirReducedRadius)
{
    GameObject* ground = MakeBox("Ground", 0.0f);
    // The ground now reaches from −5 to 5 in x and its top stays at y 0. That puts the first lane
    // of the row at x 5.45 just 0.45 beside it, and the other lanes farther out.
    Get<BoxCollider>(*ground).SetSize(Vector3f(10, 1, 10));
    IRaycast& raycast = *GetRaycastInterface();
    ParticleQueryParameters parameters;
    dynamic_array<ParticleCollision> collisions(kMemTempAlloc);
    dynamic_array<ParticleCollisionForce> forces(kMemTempAlloc);

    // Radius 0.5 sweeps a sphere of 0.5 × (1 − 0.151) = 0.4245, its sweep lengthened by the 0.0755 given up: along
    // the segment it still reaches 0.5 past the end, beside it only 0.4245. Falling past the ground's side 0.45
    // away misses; ending 0.55 above the ground misses too.
    const ParticleQueryBlock beside = FallingParticles(5.45f, 2.0f, -0.5f, 0.5f);
    raycast.BatchIntersectSegments(0.02f, &beside, 1, 4, parameters, collisions, forces);
    const ParticleQueryBlock above = FallingParticles(0, 2.0f, 0.55f, 0.5f);
    raycast.BatchIntersectSegments(0.02f, &above, 1, 4, parameters, collisions, forces);
    EXPECT_TRUE(collisions.empty());

    // Ends 0.45 above the ground, within the reach of 0.5, where the segment ending at 0.55 fell
    // short. The two heights enclose the limit from both sides.
    const ParticleQueryBlock hits = FallingParticles(0, 2.0f, 0.45f, 0.5f);
    // A count of 3 for a block of four: lane 3 carries index 3 and drops out.
    raycast.BatchIntersectSegments(0.02f, &hits, 1, 3, parameters, collisions, forces);
    ASSERT_EQ(collisions.size(), 3u) << "the lane whose index is not below the count is skipped";
    for (const ParticleCollision& collision : collisions)
    {
        EXPECT_NEAR(collision.normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(collision.position.y, 0.0f, 2e-3f);
        EXPECT_EQ(collision.colliderInstanceID, Get<BoxCollider>(*ground).GetInstanceID());
        // With no body attached, both IDs name the collider; the next test has the case with a
        // body.
        EXPECT_EQ(collision.rigidbodyOrColliderInstanceID, collision.colliderInstanceID);
    }
    EXPECT_TRUE(forces.empty()) << "a static collider gets no force";

    parameters.layerMask = 0;
    // Emptied first, so that the check after the query speaks for this call alone.
    collisions.clear();
    raycast.BatchIntersectSegments(0.02f, &hits, 1, 4, parameters, collisions, forces);
    EXPECT_TRUE(collisions.empty()) << "a mask of 0 allows no shape";
}

// Follows a push from query to motion: the segment query reports the force, ApplyCollisionForces
// hands it to the body, and the next step turns it into velocity.
TEST_F(RaycastTest, ParticlesPushBodiesAlongTheirVelocity)
{
    GameObject* crate = Make("Crate", Vector3f(0, -0.5f, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = Get<Rigidbody>(*crate);
    // Without gravity the crate stays at rest unless pushed, so a downward velocity at the end can
    // come only from the particle.
    body.SetUseGravity(false);
    IRaycast& raycast = *GetRaycastInterface();
    ParticleQueryParameters parameters;
    parameters.collideWithDynamic = true;
    parameters.colliderForce = 2.0f;
    dynamic_array<ParticleCollision> collisions(kMemTempAlloc);
    dynamic_array<ParticleCollisionForce> forces(kMemTempAlloc);
    const ParticleQueryBlock block = FallingParticles(0, 2.0f, -0.2f, 0.1f);
    // A particle count of 1 uses lane 0 alone, which is why exactly one collision and one force
    // are expected.
    raycast.BatchIntersectSegments(0.02f, &block, 1, 1, parameters, collisions, forces);
    ASSERT_EQ(collisions.size(), 1u);
    EXPECT_EQ(collisions[0].rigidbodyOrColliderInstanceID, body.GetInstanceID());
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces[0].body, &body);
    // The force has the size of colliderForce, 2, and points along the particle's fall, hence −2
    // in y.
    EXPECT_NEAR(forces[0].force.y, -2.0f, 1e-4f);

    // Applied before the step, because the body's velocity changes when the scene is simulated.
    raycast.ApplyCollisionForces(forces.data(), static_cast<uint32_t>(forces.size()));
    m_Manager->Simulate(0.02f);
    EXPECT_LT(body.GetVelocity().y, 0.0f);
}

// Both blocks cross the top of a box in the same way, the first at y 0 and the second at y 5. They
// differ only in whether that box is in the list handed to the query.
TEST_F(RaycastTest, SphereBatchesTestOnlyTheGivenActiveColliders)
{
    GameObject* listed = MakeBox("Listed", 0.0f);
    MakeBox("NotListed", 5.0f);
    Collider* colliders[] = {&Get<BoxCollider>(*listed)};
    IRaycast& raycast = *GetRaycastInterface();
    ParticleQueryBlock blocks[2] = {FallingParticles(0, 1.0f, -1.0f, 0.1f), FallingParticles(0, 6.0f, 4.0f, 0.1f)};
    raycast.BatchIntersectSpheres(blocks, 2, colliders, 1);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(blocks[0].hit[lane], 1.0f) << "half the segment reaches y 0";
        EXPECT_EQ(blocks[1].hit[lane], 0.0f) << "only listed colliders count";
    }
    // The collider stays in the list and only its object is switched off, so the miss comes from
    // the query's own check. A fresh block is used because the earlier ones already hold results.
    listed->SetActive(false);
    ParticleQueryBlock again = FallingParticles(0, 1.0f, -1.0f, 0.1f);
    raycast.BatchIntersectSpheres(&again, 1, colliders, 1);
    EXPECT_EQ(again.hit[0], 0.0f) << "inactive game objects are left out";
}
} // namespace

namespace
{
// The box moves after it was created and no step runs in between, so the query itself has to bring
// the kit's pose up to date. Its centre at 4.5 puts the top at 5; an old pose would give 0.
TEST_F(RaycastTest, AQuerySeesTransformChangesMadeSinceTheLastStep)
{
    GameObject* box = MakeBox("Moved", 0.0f);
    static_cast<Transform*>(box->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(0, 4.5f, 0));
    RaycastHit hit{};
    ASSERT_TRUE(PhysicsQuery::Raycast(kDown, kInfinity, hit, -1, 0));
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-4f);
}
} // namespace

namespace
{
TEST_F(RaycastTest, WithAutomaticSyncOffAQueryLeavesPendingChangesAlone)
{
    // Queries from job threads run this way: the caller switches automatic syncing off around them.
    GameObject* box = MakeBox("Moved", 0.0f);
    // Switched off before the move, so the new position stays pending when the first query runs.
    m_Manager->SetAutoSyncTransforms(false);
    static_cast<Transform*>(box->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(0, 4.5f, 0));
    RaycastHit hit{};
    ASSERT_TRUE(PhysicsQuery::Raycast(kDown, kInfinity, hit, -1, 0));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f) << "the kit still has the old pose";
    // The pending move was kept, not lost: with the switch on again, the next query applies it and
    // finds the top at 5.
    m_Manager->SetAutoSyncTransforms(true);
    ASSERT_TRUE(PhysicsQuery::Raycast(kDown, kInfinity, hit, -1, 0));
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-4f);
}
} // namespace

namespace
{
// The vtable slot of a virtual member function (Itanium C++ ABI: the pointer holds 1 + the byte offset).
template <typename F> size_t SlotOf(F function)
{
    // A pointer to a member function is two words in this ABI: the function or vtable part, and an
    // adjustment to the object pointer, which is not needed here.
    struct Representation
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    // Stops the build where member pointers have another size, since the copy below would then
    // read the wrong bytes.
    static_assert(sizeof(F) == sizeof(Representation));
    Representation representation;
    // Copies the bytes, because a member function pointer cannot be cast to an integer.
    std::memcpy(&representation, &function, sizeof(representation));
    // Takes off the 1 that marks a virtual function and divides by the size of a slot. With 8-byte
    // pointers a stored 17 gives 16 / 8 = slot 2.
    return (representation.pointer - 1) / sizeof(void*);
}

// A virtual destructor takes slots 0 and 1, one entry that only destroys and one that also frees,
// so the first operation is at 2. Adding or moving a virtual function in IRaycast shifts the later
// slots and breaks code built against the old order. It needs no manager or scene and so does
// without the fixture.
TEST(RaycastInterface, TheOperationsFollowTheTwoDestructorSlots)
{
    EXPECT_EQ(SlotOf(&IRaycast::BatchIntersectSegments), 2u);
    EXPECT_EQ(SlotOf(&IRaycast::ApplyCollisionForces), 3u);
    EXPECT_EQ(SlotOf(&IRaycast::BatchIntersectSpheres), 4u);
    EXPECT_EQ(SlotOf(&IRaycast::Raycast), 5u);
    EXPECT_EQ(SlotOf(&IRaycast::RaycastAll), 6u);
    EXPECT_EQ(SlotOf(&IRaycast::GetHitGameObject), 7u);
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mesh colliders over the game's own "Capsule" and "Cube" meshes, read back from the data the builder writes: the
// concave capsule holding a ball in its hollow, the convex cube on a falling body (the capsule's hull has more
// vertices than a convex mesh may), one cooked mesh shared by every collider of a mesh, and the physics module's view
// of them. Runs in the player start-up environment of the data builder tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PhysicsModuleInterface.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"

namespace
{
namespace fs = std::filesystem;

// The capsule (radius 0.5, height 2) and cube (side 1) meshes of the built "sharedassets0.assets" and a physics
// manager to step.
class MeshColliderOnBuiltDataTest : public testing::Test
{
protected:
    // Each test works on its own fresh copy of the built data: the copy is made, both meshes are
    // loaded from it, and only then is a physics manager created and put in the manager table. A
    // failed ASSERT leaves this method early and skips the test body, but googletest still calls
    // TearDown, which therefore has to accept members that were never filled.
    void SetUp() override
    {
        m_Bundle = fs::path(TestRunFolder()) / "korva-data-builder-mesh-collider";
        // A run that was cut short may have left the folder behind; removing a folder that does
        // not exist is no error.
        fs::remove_all(m_Bundle);
        ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
        m_Assets = (m_Bundle / "Data" / "sharedassets0.assets").string();
        m_Capsule = LoadMesh(kSharedAssetsCapsuleLocalID, "Capsule");
        m_Cube = LoadMesh(kSharedAssetsCubeLocalID, "Cube");
        ASSERT_NE(m_Capsule, nullptr);
        ASSERT_NE(m_Cube, nullptr);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
    }
    // The order runs from users to what they use: game objects first, while the manager is still
    // in the table and the meshes still exist, then the manager, the meshes, the loaded file and
    // last the folder it was read from.
    void TearDown() override
    {
        // Objects are looked up by instance ID, not kept as pointers, so one that is already gone
        // is skipped. Reverse order destroys the newest first.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyObjectWithRules(object, true);
        // Null when SetUp stopped before creating it. The table entry is cleared before the
        // deletion so that the table does not point at a deleted manager.
        if (m_Manager != nullptr)
        {
            SetManagerInTable(kManagerPhysics, nullptr);
            DeleteObjectInstance(m_Manager);
        }
        // Null when loading failed, or when a test deleted the mesh itself and cleared the member.
        for (Mesh* mesh : {m_Capsule, m_Cube})
            if (mesh != nullptr)
                DeleteObjectInstance(mesh);
        GetPersistentManager()->UnloadFile(m_Assets.c_str(), true);
        fs::remove_all(m_Bundle);
    }

    // Returns null when the ID leads to nothing, to an object of another type or to a mesh of
    // another name. A changed local ID in the built file thus fails in SetUp instead of letting
    // the tests run on the wrong mesh.
    Mesh* LoadMesh(int64_t localID, const char* name)
    {
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(m_Assets.c_str(), localID));
        if (object == nullptr || !object->Is<Mesh>() || std::string(static_cast<Mesh*>(object)->GetName()) != name)
            return nullptr;
        return static_cast<Mesh*>(object);
    }
    // Creates an object with a Transform and records its ID at once for TearDown. The position is
    // set before the other components are added, so a body or collider is added to an object that
    // already stands in its place.
    GameObject* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        TransformOf(*object).SetPosition(position);
        for (const char* component : components)
            AddComponentsByName(*object, component, nullptr);
        return object;
    }
    // The convex flag is set before the mesh. The other way round, the collider would first take
    // the mesh under its initial setting and then change kind, and tests that read the log or
    // count cooked meshes would see that extra step too.
    MeshCollider& AddMeshCollider(GameObject& object, const Mesh& mesh, bool convex)
    {
        AddComponentsByName(object, "MeshCollider", nullptr);
        MeshCollider& collider = Get<MeshCollider>(object);
        collider.SetConvex(convex);
        collider.SetSharedMesh(MeshReference(mesh.GetInstanceID()));
        return collider;
    }
    static Transform& TransformOf(GameObject& object)
    {
        return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    }
    // Dereferences the result without a check, so the object must already have the component.
    template <class T> static T& Get(GameObject& object) { return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>())); }
    // A step is 0.02 seconds: 200 steps simulate 4 seconds, 150 steps 3 seconds.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }

    fs::path m_Bundle;
    std::string m_Assets;
    Mesh* m_Capsule = nullptr;
    Mesh* m_Cube = nullptr;
    PhysicsManager* m_Manager = nullptr;
    std::vector<InstanceID> m_Objects;
};

TEST_F(MeshColliderOnBuiltDataTest, ABallFallsIntoTheHollowOfAStaticConcaveCapsule)
{
    // There is no Rigidbody on this object, so the collider becomes a static shape, as the null
    // attached body below confirms.
    GameObject* shell = Make("Shell", Vector3f(0, 0, 0), {});
    MeshCollider& collider = AddMeshCollider(*shell, *m_Capsule, false);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), physkit::GeometryType::kTriangleMesh);
    EXPECT_EQ(collider.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word2, 32u | 1u) << "triangle geometry on a static actor";

    // Inside the capsule's surface, a ball of radius 0.2 drops onto the inside of the lower cap, whose lowest point
    // is at y = -1: it settles with its centre at -0.8. A convex shape would have pushed it out instead.
    GameObject* ball = Make("Ball", Vector3f(0.05f, 0.3f, 0), {"Rigidbody", "SphereCollider"});
    Get<SphereCollider>(*ball).SetRadius(0.2f);
    Steps(200);
    EXPECT_NEAR(TransformOf(*ball).GetPosition().y, -0.8f, 0.01f);
    // The ball starts 0.05 beside the axis. Ending near x = 0 shows that it rolled down the curved
    // cap to its lowest point, which a flat floor at the same height would not cause.
    EXPECT_NEAR(TransformOf(*ball).GetPosition().x, 0.0f, 0.02f);
}

TEST_F(MeshColliderOnBuiltDataTest, AConvexCubeOnABodyFallsOntoTheGroundAndRests)
{
    // A box of height 1 centred at y = -0.5 has its top at y = 0, so a cube of side 1 comes to
    // rest with its centre at 0.5.
    GameObject* ground = Make("Ground", Vector3f(0, -0.5f, 0), {"BoxCollider"});
    Get<BoxCollider>(*ground).SetSize(Vector3f(20, 1, 20));
    GameObject* body = Make("Crate", Vector3f(0, 3, 0), {"Rigidbody"});
    MeshCollider& collider = AddMeshCollider(*body, *m_Cube, true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), physkit::GeometryType::kConvexMesh);
    EXPECT_EQ(collider.GetAttachedRigidbody(), &Get<Rigidbody>(*body));
    Steps(150);
    EXPECT_NEAR(TransformOf(*body).GetPosition().y, 0.5f, 0.01f) << "half its side above the ground";
    // The height alone could also match a crate just passing 0.5, so the speed has to be near zero
    // as well.
    EXPECT_NEAR(Get<Rigidbody>(*body).GetVelocity().y, 0.0f, 0.05f);
}

TEST_F(MeshColliderOnBuiltDataTest, TheCapsulesHullHasMoreVerticesThanAConvexMeshMayAndIsRefusedByName)
{
    GameObject* body = Make("Capsule", Vector3f(0, 3, 0), {"Rigidbody"});
    // The capture starts before the collider is added, because the hull is refused and the message
    // logged while the mesh is being assigned.
    LogCapture log;
    MeshCollider& collider = AddMeshCollider(*body, *m_Capsule, true);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_TRUE(log.Contains("Failed to create Convex Mesh from source mesh \"Capsule\".")) << log.Text();
}

TEST_F(MeshColliderOnBuiltDataTest, CollidersOfOneMeshShareItsCookedMeshesAndTheShapesOutliveIt)
{
    physkit::Physics& kit = *GetPhysicsKit().physics;
    // The counts are compared as differences, since the kit may already hold meshes from
    // elsewhere.
    const uint32_t triangleMeshes = kit.getNbTriangleMeshes(), convexMeshes = kit.getNbConvexMeshes();
    MeshCollider& first = AddMeshCollider(*Make("First", Vector3f(-3, 0, 0), {}), *m_Capsule, false);
    MeshCollider& second = AddMeshCollider(*Make("Second", Vector3f(3, 0, 0), {}), *m_Capsule, false);
    MeshCollider& crateA = AddMeshCollider(*Make("Crate A", Vector3f(0, 0, 3), {"Rigidbody"}), *m_Cube, true);
    MeshCollider& crateB = AddMeshCollider(*Make("Crate B", Vector3f(0, 0, 6), {"Rigidbody"}), *m_Cube, true);
    EXPECT_EQ(kit.getNbTriangleMeshes(), triangleMeshes + 1) << "one cooked triangle mesh for two colliders";
    EXPECT_EQ(kit.getNbConvexMeshes(), convexMeshes + 1) << "one cooked hull for two colliders";
    physkit::TriangleMeshGeometry a, b;
    // Asserted because the pointer comparisons below mean something only if both calls filled
    // their geometry.
    ASSERT_TRUE(first.GetShape()->getTriangleMeshGeometry(a));
    ASSERT_TRUE(second.GetShape()->getTriangleMeshGeometry(b));
    EXPECT_EQ(a.triangleMesh, b.triangleMesh);
    // The cooked mesh belongs to the Mesh object, which is how colliders that know nothing of each
    // other come to share it.
    EXPECT_EQ(a.triangleMesh, m_Capsule->GetCollisionMeshData().m_TriangleMesh);
    physkit::ConvexMeshGeometry c, d;
    ASSERT_TRUE(crateA.GetShape()->getConvexMeshGeometry(c));
    ASSERT_TRUE(crateB.GetShape()->getConvexMeshGeometry(d));
    EXPECT_EQ(c.convexMesh, d.convexMesh);
    EXPECT_EQ(c.convexMesh, m_Cube->GetCollisionMeshData().m_ConvexMesh);

    // The physics module reports the collider's mesh and its kind.
    IPhysics& physics = *GetPhysicsModule();
    EXPECT_EQ(physics.GetMeshColliderSharedMesh(first), m_Capsule->GetInstanceID());
    ColliderShapeInfo info;
    ASSERT_TRUE(physics.GetColliderShapeInfo(&second, info));
    EXPECT_EQ(info.kind, ColliderShapeInfo::kMesh);
    // The centre is given in world space: the second object stands at x = 3.
    EXPECT_EQ(info.center, Vector3f(3, 0, 0));
    EXPECT_EQ(info.mesh, static_cast<const CollisionMeshSource*>(m_Capsule));

    // The mesh goes and releases its cooked meshes; the shapes hold their own references and still stand in the world.
    DeleteObjectInstance(m_Capsule);
    // Cleared so that TearDown does not delete the mesh a second time.
    m_Capsule = nullptr;
    // The count falls back although two shapes still refer to the cooked mesh, so it does not tell
    // whether the triangles are still usable. The ball dropped below shows that they are.
    EXPECT_EQ(kit.getNbTriangleMeshes(), triangleMeshes) << "released by its owner";
    EXPECT_FALSE(physics.GetColliderShapeInfo(&second, info)) << "a mesh collider without its mesh has no description";
    // The same drop as in the first test, moved by 3 into the second capsule: x = 3 + 0.05.
    GameObject* ball = Make("Ball", Vector3f(3.05f, 0.3f, 0), {"Rigidbody", "SphereCollider"});
    Get<SphereCollider>(*ball).SetRadius(0.2f);
    Steps(200);
    EXPECT_NEAR(TransformOf(*ball).GetPosition().y, -0.8f, 0.01f);
}

TEST_F(MeshColliderOnBuiltDataTest, AConcaveCapsuleOnAMovingBodyAnswersQueriesButDoesNotSimulate)
{
    GameObject* body = Make("Body", Vector3f(0, 5, 0), {"Rigidbody"});
    LogCapture log;
    MeshCollider& collider = AddMeshCollider(*body, *m_Capsule, false);
    ASSERT_NE(collider.GetShape(), nullptr);
    // On a body that is not kinematic the triangle mesh loses its simulation flag but keeps the
    // query flag, and this happens without a logged complaint.
    EXPECT_EQ(collider.GetShape()->getFlags() & physkit::ShapeFlag::kSimulationShape, 0u);
    EXPECT_NE(collider.GetShape()->getFlags() & physkit::ShapeFlag::kSceneQueryShape, 0u);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word2 & 32u, 32u);
    EXPECT_FALSE(log.Contains("triangle meshes")) << log.Text();
    // Switched to a convex mesh (the cube's hull), it becomes a simulated shape of the body.
    collider.SetSharedMesh(MeshReference(m_Cube->GetInstanceID()));
    collider.SetConvex(true);
    // The shape is fetched again after the change rather than kept from before, since the collider
    // may have replaced it.
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetShape()->getFlags() & physkit::ShapeFlag::kSimulationShape, 0u);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word2 & 32u, 0u);
}

TEST_F(MeshColliderOnBuiltDataTest, AConcaveCapsuleSimulatesOnlyWhileItsBodyIsKinematic)
{
    GameObject* body = Make("Body", Vector3f(0, 5, 0), {"Rigidbody"});
    Rigidbody& rigidbody = Get<Rigidbody>(*body);
    // Set before the collider is added, so the shape is simulated from the start.
    rigidbody.SetIsKinematic(true);
    MeshCollider& collider = AddMeshCollider(*body, *m_Capsule, false);
    ASSERT_NE(collider.GetShape(), nullptr);
    // Asks the collider for its shape on each call, so the answer stays right if a switch replaces
    // the shape.
    auto simulates = [&] { return (collider.GetShape()->getFlags() & physkit::ShapeFlag::kSimulationShape) != 0; };
    EXPECT_TRUE(simulates()) << "kinematic: the triangles push other bodies";
    // Opened after the setup, so the empty log expected at the end covers just the two switches.
    LogCapture log;
    rigidbody.SetIsKinematic(false);
    EXPECT_FALSE(rigidbody.GetIsKinematic());
    EXPECT_FALSE(simulates());
    rigidbody.SetIsKinematic(true);
    EXPECT_TRUE(rigidbody.GetIsKinematic());
    EXPECT_TRUE(simulates());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(MeshColliderOnBuiltDataTest, WithoutAMeshThereIsNoShape)
{
    GameObject* object = Make("Empty", Vector3f(0, 0, 0), {"MeshCollider"});
    MeshCollider& collider = Get<MeshCollider>(*object);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // The ID leads to a living object of the wrong type, a different case from the collider above
    // that has no mesh set.
    collider.SetSharedMesh(MeshReference(m_Manager->GetInstanceID())); // an object that is no mesh
    EXPECT_EQ(collider.GetShape(), nullptr);
    // The collider keeps the ID it was given even though it builds no shape from it.
    EXPECT_EQ(GetPhysicsModule()->GetMeshColliderSharedMesh(collider), m_Manager->GetInstanceID());
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mesh colliders over the game's own "Capsule" mesh, read back from the data the builder writes: the concave form as
// static ground, the convex form on a falling body, one cooked mesh shared by every collider of the mesh, and the
// physics module's view of them. Runs in the player start-up environment of the data builder tests.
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
#include "Runtime/Dynamics/PhysicsModuleInterface.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/MeshAssets.h"

namespace
{
namespace fs = std::filesystem;

// The capsule mesh of the built "sharedassets0.assets" (radius 0.5, height 2) and a physics manager to step.
class MeshColliderOnBuiltDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bundle = fs::path(TestRunFolder()) / "korva-data-builder-mesh-collider";
        fs::remove_all(m_Bundle);
        ASSERT_TRUE(BuildPlayerData(m_Bundle.c_str()));
        m_Assets = (m_Bundle / "Data" / "sharedassets0.assets").string();
        Object* capsule =
            InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(m_Assets.c_str(), kSharedAssetsCapsuleLocalID));
        ASSERT_NE(capsule, nullptr);
        ASSERT_TRUE(capsule->Is<Mesh>());
        m_Capsule = static_cast<Mesh*>(capsule);
        ASSERT_STREQ(m_Capsule->GetName(), "Capsule");
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
                DestroyObjectWithRules(object, true);
        if (m_Manager != nullptr)
        {
            SetManagerInTable(kManagerPhysics, nullptr);
            DeleteObjectInstance(m_Manager);
        }
        if (m_Capsule != nullptr)
            DeleteObjectInstance(m_Capsule);
        GetPersistentManager()->UnloadFile(m_Assets.c_str(), true);
        fs::remove_all(m_Bundle);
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
    MeshCollider& AddMeshCollider(GameObject& object, bool convex)
    {
        AddComponentsByName(object, "MeshCollider", nullptr);
        MeshCollider& collider = Get<MeshCollider>(object);
        collider.SetConvex(convex);
        collider.SetSharedMesh(MeshReference(m_Capsule->GetInstanceID()));
        return collider;
    }
    static Transform& TransformOf(GameObject& object)
    {
        return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    }
    template <class T> static T& Get(GameObject& object) { return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>())); }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }

    fs::path m_Bundle;
    std::string m_Assets;
    Mesh* m_Capsule = nullptr;
    PhysicsManager* m_Manager = nullptr;
    std::vector<InstanceID> m_Objects;
};

TEST_F(MeshColliderOnBuiltDataTest, ABallLandsOnTheTopOfAStaticConcaveCapsule)
{
    GameObject* post = Make("Post", Vector3f(0, 0, 0), {});
    MeshCollider& collider = AddMeshCollider(*post, false);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), physkit::GeometryType::kTriangleMesh);
    EXPECT_EQ(collider.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word2, 32u | 1u) << "triangle geometry on a static actor";

    GameObject* ball = Make("Ball", Vector3f(0, 3, 0), {"Rigidbody", "SphereCollider"});
    Get<SphereCollider>(*ball).SetRadius(0.25f);
    Steps(150);
    // The capsule's top is at y = 1 (half its height of 2): the ball of radius 0.25 rests on it at 1.25, in line.
    EXPECT_NEAR(TransformOf(*ball).GetPosition().y, 1.25f, 0.03f);
    EXPECT_NEAR(TransformOf(*ball).GetPosition().x, 0.0f, 0.05f);
}

TEST_F(MeshColliderOnBuiltDataTest, AConvexCapsuleOnABodyFallsOntoTheGroundAndRestsOnItsEnd)
{
    GameObject* ground = Make("Ground", Vector3f(0, -0.5f, 0), {"BoxCollider"});
    Get<BoxCollider>(*ground).SetSize(Vector3f(20, 1, 20));
    GameObject* body = Make("Capsule", Vector3f(0, 4, 0), {"Rigidbody"});
    MeshCollider& collider = AddMeshCollider(*body, true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometryType(), physkit::GeometryType::kConvexMesh);
    EXPECT_EQ(collider.GetAttachedRigidbody(), &Get<Rigidbody>(*body));
    Steps(150);
    // Standing on its rounded end, the capsule's centre is a half height (1) above the ground; the hull of the
    // mesh's vertices is a little inside the true capsule, so it may sit slightly lower.
    EXPECT_NEAR(TransformOf(*body).GetPosition().y, 1.0f, 0.03f);
    EXPECT_NEAR(Get<Rigidbody>(*body).GetVelocity().y, 0.0f, 0.05f);
}

TEST_F(MeshColliderOnBuiltDataTest, CollidersOfOneMeshShareItsCookedMeshesAndTheShapesOutliveIt)
{
    physkit::Physics& kit = *GetPhysicsKit().physics;
    const uint32_t triangleMeshes = kit.getNbTriangleMeshes(), convexMeshes = kit.getNbConvexMeshes();
    MeshCollider& first = AddMeshCollider(*Make("First", Vector3f(-3, 0, 0), {}), false);
    MeshCollider& second = AddMeshCollider(*Make("Second", Vector3f(3, 0, 0), {}), false);
    MeshCollider& hull = AddMeshCollider(*Make("Hull", Vector3f(0, 0, 3), {"Rigidbody"}), true);
    EXPECT_EQ(kit.getNbTriangleMeshes(), triangleMeshes + 1) << "one cooked triangle mesh for two colliders";
    EXPECT_EQ(kit.getNbConvexMeshes(), convexMeshes + 1);
    physkit::TriangleMeshGeometry a, b;
    ASSERT_TRUE(first.GetShape()->getTriangleMeshGeometry(a));
    ASSERT_TRUE(second.GetShape()->getTriangleMeshGeometry(b));
    EXPECT_EQ(a.triangleMesh, b.triangleMesh);
    EXPECT_EQ(a.triangleMesh, m_Capsule->GetCollisionMeshData().m_TriangleMesh);
    physkit::ConvexMeshGeometry c;
    ASSERT_TRUE(hull.GetShape()->getConvexMeshGeometry(c));
    EXPECT_EQ(c.convexMesh, m_Capsule->GetCollisionMeshData().m_ConvexMesh);

    // The physics module reports the collider's mesh and its kind.
    IPhysics& physics = *GetPhysicsModule();
    EXPECT_EQ(physics.GetMeshColliderSharedMesh(first), m_Capsule->GetInstanceID());
    ColliderShapeInfo info;
    ASSERT_TRUE(physics.GetColliderShapeInfo(&second, info));
    EXPECT_EQ(info.kind, ColliderShapeInfo::kMesh);
    EXPECT_EQ(info.center, Vector3f(3, 0, 0));
    EXPECT_EQ(info.mesh, static_cast<const CollisionMeshSource*>(m_Capsule));

    // The mesh goes: its cooked meshes are let go, but the shapes keep theirs alive and still stand in the world.
    DeleteObjectInstance(m_Capsule);
    m_Capsule = nullptr;
    EXPECT_EQ(kit.getNbTriangleMeshes(), triangleMeshes + 1);
    EXPECT_FALSE(physics.GetColliderShapeInfo(&second, info)) << "a mesh collider without its mesh has no description";
    GameObject* ball = Make("Ball", Vector3f(3, 3, 0), {"Rigidbody", "SphereCollider"});
    Get<SphereCollider>(*ball).SetRadius(0.25f);
    Steps(150);
    EXPECT_NEAR(TransformOf(*ball).GetPosition().y, 1.25f, 0.03f);
}

TEST_F(MeshColliderOnBuiltDataTest, AConcaveCapsuleOnAMovingBodyAnswersQueriesButDoesNotSimulate)
{
    GameObject* body = Make("Body", Vector3f(0, 5, 0), {"Rigidbody"});
    LogCapture log;
    MeshCollider& collider = AddMeshCollider(*body, false);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getFlags() & physkit::ShapeFlag::kSimulationShape, 0u);
    EXPECT_NE(collider.GetShape()->getFlags() & physkit::ShapeFlag::kSceneQueryShape, 0u);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word2 & 32u, 32u);
    EXPECT_FALSE(log.Contains("triangle meshes")) << log.Text();
    // Switching to the convex form makes it a simulated shape of the body.
    collider.SetConvex(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetShape()->getFlags() & physkit::ShapeFlag::kSimulationShape, 0u);
    EXPECT_EQ(collider.GetShape()->getSimulationFilterData().word2 & 32u, 0u);
}

TEST_F(MeshColliderOnBuiltDataTest, WithoutAMeshThereIsNoShape)
{
    GameObject* object = Make("Empty", Vector3f(0, 0, 0), {"MeshCollider"});
    MeshCollider& collider = Get<MeshCollider>(*object);
    EXPECT_EQ(collider.GetShape(), nullptr);
    collider.SetSharedMesh(MeshReference(m_Manager->GetInstanceID())); // an object that is no mesh
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(GetPhysicsModule()->GetMeshColliderSharedMesh(collider), m_Manager->GetInstanceID());
}
} // namespace

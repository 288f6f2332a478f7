// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/UnusedAssetFastPaths.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Checks what a box collider keeps alive when unused assets are collected, by running a real
// traversal with the collider as its one root. SetUp puts a physics manager in the manager table
// and installs the fast path; Reached then lists the tracked objects that the traversal marked.
// The fast path is registered in static state shared by the whole process, so TearDown has to
// remove it again. The same three objects are traversed twice, with only the collider's persistent
// flag changed, so a difference in the result comes from that flag.
class UnusedAssetFastPathsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
        InstallUnusedAssetFastPaths();
    }
    void TearDown() override
    {
        // Null takes the entry out, so tests that run later do not inherit the fast path.
        GenericSlowGarbageCollector::SetFastPath(TypeOf<BoxCollider>(), nullptr);
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }

    // Which of `tracked` a traversal from the collider (the one root) marks.
    static std::vector<bool> Reached(BoxCollider& collider, const std::vector<Object*>& tracked)
    {
        GenericSlowGarbageCollector collector(kMemTempAlloc);
        collector.AddObject(&collider, true);
        // Added as non-roots: they are marked only if something reached from the collider names
        // them.
        for (Object* object : tracked)
            collector.AddObject(object, false);
        // Marks are made by instance ID, so the mapping is built after the last object is added
        // and before the traversal starts.
        collector.CreateObjectMapping();
        collector.Traverse();
        std::vector<bool> marked;
        // Entry 0 is the collider itself, so the results start at 1 and line up with `tracked`:
        // entry i belongs to tracked[i − 1].
        for (size_t i = 1; i < collector.GetEntryCount(); ++i)
            marked.push_back(collector.IsMarked(i));
        return marked;
    }

    PhysicsManager* m_Manager = nullptr;
    std::optional<TestJobSystemScope> m_JobSystem;
};

TEST_F(UnusedAssetFastPathsTest, ABoxColliderKeepsItsMaterialAndWhenPersistentItsGameObject)
{
    // Makes sure the fast path is in place; otherwise the results below could come from the
    // general walk.
    EXPECT_EQ(GenericSlowGarbageCollector::GetFastPath(TypeOf<BoxCollider>()), &ReportBoxColliderReferences);

    GameObject* gameObject = CreateGameObjectWithComponents(core::string("Crate"), "Transform", "BoxCollider", nullptr);
    BoxCollider* collider = static_cast<BoxCollider*>(gameObject->FindComponentOfType(TypeOf<BoxCollider>()));
    ASSERT_NE(collider, nullptr);
    // Two materials: the collider's and one nothing names.
    Object* material = Object::CreateByType(TypeOf<PhysicMaterial>(), TypeOf<PhysicMaterial>(), kInstanceIDNone, kMemBaseObject,
                                            kCreateObjectDefault);
    Object* unrelated = Object::CreateByType(TypeOf<PhysicMaterial>(), TypeOf<PhysicMaterial>(), kInstanceIDNone, kMemBaseObject,
                                             kCreateObjectDefault);
    collider->SetMaterial(PhysicMaterialReference(material->GetInstanceID()));
    ASSERT_EQ(collider->GetMaterialReference().GetInstanceID(), material->GetInstanceID());

    // A scene collider: its material is reached, its game object is not reported by it.
    EXPECT_EQ(Reached(*collider, {gameObject, material, unrelated}), (std::vector<bool>{false, true, false}));

    // Loaded from a file: the game object too.
    collider->SetIsPersistent(true);
    EXPECT_EQ(Reached(*collider, {gameObject, material, unrelated}), (std::vector<bool>{true, true, false}));
    // Back to a plain scene object before it is destroyed.
    collider->SetIsPersistent(false);

    // The reference is cleared while the material still exists, so the collider does not name a
    // deleted object during its own destruction.
    collider->SetMaterial(PhysicMaterialReference());
    DestroyObjectWithRules(gameObject, true);
    DeleteObjectInstance(material);
    DeleteObjectInstance(unrelated);
}
} // namespace

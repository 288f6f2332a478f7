// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <functional>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

using Strings = std::vector<std::string>;

namespace
{
class GameObjectUtilityTest : public GameObjectRulesTest
{
protected:
    // Adds by name and returns the refusal text ("" on success).
    std::string TryAdd(GameObject* gameObject, const char* name)
    {
        core::string error;
        Component* added = AddComponentByName(*gameObject, name, &error);
        EXPECT_EQ(added == nullptr, !error.empty()) << name;
        return error.c_str();
    }
};

// The events of one component added to an active game object whose components were `before`.
Strings AddedEvents(const std::string& name, const Strings& before)
{
    Strings events = {name + ".Awake8", name + ".Reset", name + ".PostReset"};
    for (const std::string& receiver : before)
        events.push_back(receiver + ".OnDidAddComponent " + name);
    events.push_back(name + ".OnDidAddComponent " + name);
    events.push_back(name + ".Awake4");
    return events;
}
} // namespace

TEST_F(GameObjectUtilityTest, RequirementsAreAddedFirstInChainOrder)
{
    GameObject* gameObject = Make("Chain");
    Component* added = AddComponentByName(*gameObject, "TestChainA", nullptr);

    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetType(), TypeOf<TestChainA>());
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform", "TestChainC", "TestChainB", "TestChainA"}));
    Strings expected = AddedEvents("TestChainC", {});
    for (const std::string& event : AddedEvents("TestChainB", {"TestChainC"}))
        expected.push_back(event);
    for (const std::string& event : AddedEvents("TestChainA", {"TestChainC", "TestChainB"}))
        expected.push_back(event);
    EXPECT_EQ(RuleEvents(), expected);
}

TEST_F(GameObjectUtilityTest, ComponentOfAnInactiveGameObjectFirstAwakensWithMode0)
{
    GameObject* gameObject = Make("Sleeper");
    gameObject->SetActive(false);
    RuleEvents().clear();
    ASSERT_NE(AddComponentByName(*gameObject, "TestChainC", nullptr), nullptr);
    EXPECT_EQ(RuleEvents(), (Strings{"TestChainC.Awake0", "TestChainC.Reset", "TestChainC.PostReset",
                                     "TestChainC.OnDidAddComponent TestChainC", "TestChainC.Awake4"}));
}

TEST_F(GameObjectUtilityTest, BehaviourAddedToAnActiveGameObjectAwakensTwiceAndRegistersOnce)
{
    GameObject* gameObject = Make("Lamp");
    Component* light = AddComponentByName(*gameObject, "KorvaEngine.Light", nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetType(), TypeOf<TestLight>());
    EXPECT_EQ(RuleEvents(), (Strings{"Light.Awake8", "Light.Register", "Light.Reset", "Light.PostReset",
                                     "Light.OnDidAddComponent Light", "Light.Awake4"}));
}

TEST_F(GameObjectUtilityTest, RefusalsLeaveTheGameObjectUnchanged)
{
    GameObject* pot = Make("Pot", {"TestFire", "MeshFilter"});
    GameObject* lake = Make("Lake", {"TestDeepWater"});
    struct Case
    {
        GameObject* gameObject;
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {pot, "TestDeepWater", "Can't add component 'TestDeepWater' to Pot because it conflicts with the existing 'TestFire' derived component!"},
        {lake, "TestFire", "Can't add component 'TestFire' to Lake because it conflicts with the existing 'TestDeepWater' derived component!"},
        {pot, "MeshFilter", "Can't add component 'MeshFilter' to Pot because such a component is already added to the game object!"},
        {pot, "Transform", "Can't add component 'Transform' to Pot because such a component is already added to the game object!"},
        {pot, "TestShape",
         "Cannot add component of type 'TestShape' because it is abstract. Add component of type that is derived from 'TestShape' instead."},
        {pot, "TestNeedsShape",
         "Adding component failed. Add required component of type 'TestShapeBox' or 'TestShapeSphere' to the game object 'Pot' first."},
        {pot, "Nope", "Can't add component because class 'Nope' doesn't exist!"},
        {pot, "KorvaEngine.Nope", "Can't add component because class 'Nope' doesn't exist!"},
        {pot, "GameObject", "Can't add component because 'GameObject' is not derived from Component."},
        {pot, "TestThing", "Can't add component because 'TestThing' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Strings before = ComponentNames(c.gameObject);
        EXPECT_EQ(TryAdd(c.gameObject, c.name), c.error);
        EXPECT_EQ(ComponentNames(c.gameObject), before);
    }
}

TEST_F(GameObjectUtilityTest, PlannedRequirementsThatConflictAreRefusedBeforeAnythingIsAdded)
{
    GameObject* gameObject = Make("Kettle");
    // The requirements are checked in the order of their array, which is sorted by address.
    const bool fireFirst = std::less<const Type*>()(TypeOf<TestFire>(), TypeOf<TestWater>());
    const std::string expected = fireFirst
                                     ? "Can't add component 'TestWater' to Kettle because it conflicts with the 'TestFire' derived component!"
                                     : "Can't add component 'TestFire' to Kettle because it conflicts with the 'TestWater' derived component!";
    EXPECT_EQ(TryAdd(gameObject, "TestSteam"), expected);
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform"}));
}

TEST_F(GameObjectUtilityTest, MultipleInstanceClassesMayRepeatAndAbstractRequirementsAcceptAnyConcreteClass)
{
    GameObject* gameObject = Make("Crate", {"BoxCollider", "TestShapeSphere"});
    EXPECT_EQ(TryAdd(gameObject, "BoxCollider"), "");
    EXPECT_EQ(TryAdd(gameObject, "TestNeedsShape"), "");
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform", "BoxCollider", "TestShapeSphere", "BoxCollider", "TestNeedsShape"}));
}

TEST_F(GameObjectUtilityTest, SecondTransformIsRefusedByTheUncheckedAdd)
{
    GameObject* gameObject = Make("Single");
    core::string error;
    EXPECT_EQ(AddComponent(*gameObject, TypeOf<Transform>(), nullptr, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add a Transform component because one is already added.");
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform"}));
}

TEST_F(GameObjectUtilityTest, AnotherTransformClassTakesThePlaceOfTheTransform)
{
    GameObject* parent = Make("Parent");
    GameObject* node = Make("Node", {"Light"}, parent);
    GameObject* child = Make("Child", {}, node);
    const InstanceID oldID = TransformOf(node)->GetInstanceID();

    Component* added = AddComponentByName(*node, "TestTransformKind", nullptr);
    ASSERT_NE(added, nullptr);
    Transform* replacement = TransformOf(node);
    EXPECT_EQ(added, replacement);
    EXPECT_EQ(ComponentNames(node), (Strings{"TestTransformKind", "Light"}));
    EXPECT_EQ(FindObjectInInstanceIDMap(oldID), nullptr);
    EXPECT_EQ(replacement->GetParent(), TransformOf(parent));
    ASSERT_EQ(TransformOf(parent)->GetChildCount(), 1);
    EXPECT_EQ(TransformOf(parent)->GetChild(0), replacement);
    EXPECT_EQ(TransformOf(child)->GetParent(), replacement);
}

TEST_F(GameObjectUtilityTest, NothingIsAddedToAGameObjectBeingDestroyed)
{
    GameObject* gameObject = Make("Doomed");
    gameObject->WillDestroy();
    EXPECT_EQ(TryAdd(gameObject, "MeshFilter"), "Can't add component to object that is being destroyed.");
    DestroyGameObjectHierarchy(*gameObject);
}

TEST_F(GameObjectUtilityTest, GeneratedPrefabsCannotBeChanged)
{
    GameObject* gameObject = Make("Generated");
    gameObject->SetIsPersistent(true);
    gameObject->SetHideFlags(8);
    EXPECT_EQ(TryAdd(gameObject, "MeshFilter"), "Can't add component 'MeshFilter' to Generated because the game object is a generated "
                                                 "prefab and can only be modified through an AssetPostprocessor.");
    gameObject->SetIsPersistent(false);
}

TEST_F(GameObjectUtilityTest, CreatedGameObjectsGetTheirComponentsAndReportFailures)
{
    LogCapture log;
    GameObject* made = CreateGameObject(core::string("Hidden"), false, 2, "Transform", "Nope", "Light", nullptr);
    Own(made);
    EXPECT_STREQ(made->GetName(), "Hidden");
    EXPECT_EQ(made->GetHideFlags(), 2u);
    EXPECT_FALSE(made->IsSelfActive());
    EXPECT_EQ(ComponentNames(made), (Strings{"Transform", "Light"}));
    EXPECT_EQ(made->GetComponentAtIndex(1)->GetHideFlags(), 2u);
    EXPECT_TRUE(log.Contains("Can't add component because class 'Nope' doesn't exist!"));

    GameObject* scripted = CreateGameObjectFromScript(nullptr);
    Own(scripted);
    EXPECT_STREQ(scripted->GetName(), "New Game Object");
    EXPECT_TRUE(scripted->IsActiveInHierarchy());
    EXPECT_EQ(ComponentNames(scripted), (Strings{"Transform"}));
}

TEST_F(GameObjectUtilityTest, UncheckedAddSkipsRulesAndMessage)
{
    GameObject* gameObject = Make("Repair", {"MeshFilter"});
    Component* added = AddComponentUnchecked(*gameObject, TypeOf<TestMeshFilter>());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform", "MeshFilter", "MeshFilter"}));
    EXPECT_EQ(RuleEvents(), (Strings{"MeshFilter.Awake8", "MeshFilter.Reset", "MeshFilter.PostReset", "MeshFilter.Awake4"}));
}

TEST_F(GameObjectUtilityTest, ClassWithoutFactoryReportsTheFailure)
{
    core::string error;
    EXPECT_EQ(CreateComponentFromType(TypeOf<TestShape>(), &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Failure to create component of type 'TestShape' (0x00002461)");
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

using Strings = std::vector<std::string>;

namespace
{
// Tests the lookups over game objects: main camera and tags, broadcasts, components in children
// and parents, and the texts that describe an object. Hierarchies are built with Make and then
// queried, and Names turns a result into "object:class" strings so that content and order are
// compared together. The broadcast test attaches its own labelled components, whose ping handler
// destroys the other object of a pair found through shared instance IDs.
class GameObjectQueriesTest : public GameObjectRulesTest
{
protected:
    static Strings Names(const dynamic_array<Component*>& components)
    {
        Strings names;
        for (const Component* component : components)
            names.push_back(std::string(component->GetName()) + ":" + component->GetType()->className);
        return names;
    }
};

// The two game objects of the broadcast test: each one's handler destroys the other.
InstanceID s_Pair[2] = {};

// Either handler may run first, so the victim is chosen from the caller's own ID: called on
// s_Pair[0] it destroys s_Pair[1], and the other way round. A caller outside the pair would pick
// s_Pair[0].
void DestroyOther(TestComponent& self)
{
    const InstanceID own = self.GetGameObject().GetInstanceID();
    DestroyObjectWithRules(FindObjectInInstanceIDMap(own == s_Pair[0] ? s_Pair[1] : s_Pair[0]), false);
}
} // namespace

TEST_F(GameObjectQueriesTest, MainCameraIsTheFirstEnabledCameraTaggedMainCamera)
{
    GameObject* untagged = Make("Untagged", {"Camera"});
    GameObject* disabled = Make("Disabled", {"Camera"});
    GameObject* main = Make("Main", {"Camera"});
    (void)untagged;
    // Three enabled cameras exist at this point, but without the tag none of them counts.
    EXPECT_EQ(FindMainCamera(), nullptr);
    disabled->SetTag(5);
    main->SetTag(5);
    // This object is tagged first, so a lookup that stopped at the first tagged object without
    // checking its camera would give the wrong answer below.
    disabled->FindComponentOfType(TypeOf<TestCamera>())->SetEnabled(false);

    EXPECT_EQ(FindMainCamera(), main->FindComponentOfType(TypeOf<TestCamera>()));
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(5, tagged);
    // Disabling a camera does not take its game object out of the tag lookup, so both objects are
    // found.
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_EQ(tagged[0], disabled);
    EXPECT_EQ(tagged[1], main);

    // The camera component itself stays enabled; the inactive game object is enough to rule it
    // out.
    main->SetActive(false);
    EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(GameObjectQueriesTest, BroadcastSkipsGameObjectsDestroyedByAnEarlierHandler)
{
    GameObject* objects[3] = {Make("First"), Make("Second"), Make("Inactive")};
    const char* labels[3] = {"first", "second", "inactive"};
    for (int i = 0; i < 3; ++i)
    {
        TestComponent* component = static_cast<TestComponent*>(CreateComponentFromType(TypeOf<TestComponent>(), nullptr));
        component->m_Label = labels[i];
        component->m_OnPing = &DestroyOther;
        objects[i]->AddComponentInternal(component);
    }
    // Its component has the same handler, so a broadcast that reached it would record
    // "inactive.ping" and fail the comparison below.
    objects[2]->SetActive(false);
    s_Pair[0] = objects[0]->GetInstanceID();
    s_Pair[1] = objects[1]->GetInstanceID();
    // Drops what the setup recorded, such as the deactivation just above, so that only the
    // broadcast is compared.
    TestEvents().clear();

    MessageData data;
    SendMessageToAllActiveGameObjects(kTestPingMessage, data);

    // Whichever active game object heard the message first destroyed the other, which was then skipped.
    ASSERT_FALSE(TestEvents().empty());
    const bool firstHeard = TestEvents()[0] == "first.ping";
    const std::string other = firstHeard ? "second" : "first";
    // One ping followed by the end of the victim, and nothing else. If "first" hears the message,
    // the list is "first.ping", "second.deactivate 2", "second.destroying"; a second ping would
    // mean that a destroyed or inactive object was reached.
    EXPECT_EQ(TestEvents(), (Strings{TestEvents()[0], other + ".deactivate 2", other + ".destroying"}));
    // The comparison above takes its first entry from the list itself, so this check is what ties
    // that entry to one of the two active objects.
    EXPECT_TRUE(firstHeard || TestEvents()[0] == "second.ping") << TestEvents()[0];
    EXPECT_EQ(FindObjectInInstanceIDMap(firstHeard ? s_Pair[1] : s_Pair[0]), nullptr);
    TestEvents().clear();
}

TEST_F(GameObjectQueriesTest, ComponentsInChildrenFollowTheActiveRules)
{
    GameObject* root = Make("Root", {"MeshFilter"});
    GameObject* child = Make("Child", {"MeshFilter"}, root);
    Make("Grandchild", {"MeshFilter"}, child);
    Make("Second", {"MeshFilter"}, root);
    root->SetActive(false);

    dynamic_array<Component*> found(kMemTempAlloc);
    // The children were not deactivated themselves, but below an inactive root they count as
    // inactive too, so nothing is found.
    GetComponentsInChildren(*root, false, TypeOf<TestMeshFilter>(), found);
    EXPECT_TRUE(found.empty());
    GetComponentsInChildren(*root, true, TypeOf<TestMeshFilter>(), found);
    // Depth first, with a parent before its children: the grandchild comes before the root's
    // second child.
    EXPECT_EQ(Names(found), (Strings{"Root:MeshFilter", "Child:MeshFilter", "Grandchild:MeshFilter", "Second:MeshFilter"}));

    // An inactive child hides its subtree; the active root still counts.
    root->SetActive(true);
    child->SetActive(false);
    found.clear();
    // Asking for the base class matches every derived component, so the Transforms are listed as
    // well, in the order of each object's component list.
    GetComponentsInChildren(*root, false, TypeOf<Component>(), found);
    EXPECT_EQ(Names(found), (Strings{"Root:Transform", "Root:MeshFilter", "Second:Transform", "Second:MeshFilter"}));
}

TEST_F(GameObjectQueriesTest, ComponentLookupsByClassAndInParents)
{
    GameObject* root = Make("Root", {"Light"});
    GameObject* child = Make("Child", {"MeshFilter"}, root);
    Component* light = root->FindComponentOfType(TypeOf<TestLight>());

    EXPECT_EQ(child->FindComponentInParents(TypeOf<TestLight>()), light);
    // The search begins at the object itself, before any parent.
    EXPECT_EQ(child->FindComponentInParents(TypeOf<TestMeshFilter>()), child->FindComponentOfType(TypeOf<TestMeshFilter>()));
    // The search only goes upwards: the MeshFilter sits on the child and is not found from the
    // root.
    EXPECT_EQ(root->FindComponentInParents(TypeOf<TestMeshFilter>()), nullptr);

    EXPECT_EQ(GetComponentWithScriptClass(*root, TypeOf<TestLight>(), nullptr), light);
    EXPECT_EQ(GetComponentWithScriptClass(*root, GetScriptBehaviourType(), nullptr), nullptr);
}

TEST_F(GameObjectQueriesTest, DescriptionsAndHierarchyPaths)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B", {}, a);
    GameObject* c = Make("C", {"Light"}, b);
    // Renamed after it was placed in the hierarchy, so the paths below show that the current name
    // is used and not the one from creation.
    c->SetName("Lamp");
    Component* light = c->FindComponentOfType(TypeOf<TestLight>());
    Object* asset = Object::CreateByType(TypeOf<TestAsset>(), TypeOf<TestAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
    asset->SetName("Texture");

    EXPECT_STREQ(DescribeObject(light).c_str(), "Lamp (KorvaEngine.Light)");
    EXPECT_STREQ(DescribeObject(c).c_str(), "Lamp (KorvaEngine.GameObject)");
    EXPECT_STREQ(DescribeObject(nullptr).c_str(), "null");

    EXPECT_STREQ(GetHierarchyPath(c).c_str(), "A/B/Lamp");
    EXPECT_STREQ(GetHierarchyPath(light).c_str(), "A/B/Lamp");
    EXPECT_STREQ(GetHierarchyPath(a).c_str(), "A");
    EXPECT_STREQ(GetHierarchyPath(asset).c_str(), "");
    EXPECT_STREQ(GetSceneHierarchyPathMessage(light).c_str(), "Scene hierarchy path \"A/B/Lamp\"");
    // An asset has no place in a hierarchy. Its path is empty, and the whole message is then left
    // out instead of quoting an empty path.
    EXPECT_STREQ(GetSceneHierarchyPathMessage(asset).c_str(), "");
    // The asset did not come from Make, so TearDown would not remove it.
    DeleteObjectInstance(asset);
}

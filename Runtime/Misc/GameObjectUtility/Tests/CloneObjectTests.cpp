// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/CloneObject.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/Tests/LinkedObjectTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Checks CloneObject by building small live scenes, cloning an object from them, and comparing the
// copy with its source by name, hierarchy, values and references. Objects a test makes or receives
// must be registered for cleanup: game objects through Own or Keep, assets through MakeAsset or
// KeepAsset. TearDown then removes them even when an ASSERT has ended the test early. The tests
// share one static awake hook, which is why it is cleared between them.
class CloneObjectTest : public GameObjectRulesTest
{
protected:
    void TearDown() override
    {
        TestLinkComponent::s_OnAwake = nullptr;
        // Assets are held by instance ID and looked up again here, so one that was already
        // destroyed is skipped instead of being deleted twice through a stale pointer.
        for (InstanceID id : m_Assets)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DeleteObjectInstance(object);
        GameObjectRulesTest::TearDown();
    }

    // The static_cast is valid because T's own type is what CreateByType is asked for. The ID is
    // read back from the created object, since 0 is passed in.
    template <typename T> T* MakeAsset(const char* name)
    {
        T* asset = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(name);
        m_Assets.push_back(asset->GetInstanceID());
        return asset;
    }
    // Goes through the by-name entry point, so the component rules apply and a refusal puts its
    // reason into the failure message.
    TestLinkComponent* AddLink(GameObject* gameObject)
    {
        core::string error;
        Component* added = AddComponentByName(*gameObject, "TestLinkComponent", &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return static_cast<TestLinkComponent*>(added);
    }
    // Accepts a game object or a component, since CloneObject returns the same kind it was given,
    // and registers the owning game object in both cases. The clone must not be null, and an asset
    // must go to KeepAsset instead because the cast to Component would be wrong for it.
    GameObject* Keep(Object* clone)
    {
        GameObject* gameObject =
            clone->Is<GameObject>() ? static_cast<GameObject*>(clone) : static_cast<Component*>(clone)->GetGameObjectPtr();
        Own(gameObject);
        return gameObject;
    }
    void KeepAsset(Object* asset) { m_Assets.push_back(asset->GetInstanceID()); }

    std::vector<InstanceID> m_Assets;
};
} // namespace

TEST_F(CloneObjectTest, GameObjectCloneIsNamedWithCloneAndCopiesItsWholeSubtree)
{
    GameObject* enemy = Make("Enemy");
    GameObject* arm = Make("Arm", {}, enemy);
    Make("Hand", {}, arm);
    Make("Leg", {}, enemy);
    TransformOf(arm)->SetLocalPosition(Vector3f(1, 2, 3));
    TransformOf(enemy)->SetLocalScale(Vector3f(2, 2, 2));

    Object* clone = CloneObject(*enemy);
    ASSERT_NE(clone, nullptr);
    // Registered before the next ASSERT, because a failing ASSERT returns from the test and would
    // leave the copy behind.
    GameObject* copy = Keep(clone);
    ASSERT_TRUE(clone->Is<GameObject>());
    EXPECT_NE(copy, enemy);
    EXPECT_STREQ(copy->GetName(), "Enemy(Clone)");
    EXPECT_STREQ(enemy->GetName(), "Enemy");

    Transform* root = TransformOf(copy);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    const TransformAccess access = root->GetTransformAccess();
    // The copy's root must be node 0 of a separate hierarchy, not a node appended to the storage
    // its source uses.
    EXPECT_EQ(access.nodeIndex, 0u);
    EXPECT_NE(access.hierarchy, TransformOf(enemy)->GetTransformAccess().hierarchy);
    // Four nodes: Enemy, Arm, Hand and Leg.
    EXPECT_EQ(access.hierarchy->subtreeSize[0], 4u);
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "Arm");
    EXPECT_STREQ(root->GetChild(1)->GetName(), "Leg");
    ASSERT_EQ(root->GetChild(0)->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetChild(0)->GetName(), "Hand");
    EXPECT_EQ(root->GetChild(0)->GetChild(0)->GetParent(), root->GetChild(0));
    EXPECT_EQ(root->GetChild(0)->GetLocalPosition(), Vector3f(1, 2, 3));
    // World position shows that the root's scale was copied and is applied to the child: local (1,
    // 2, 3) times scale 2, with the root at the origin, gives (2, 4, 6).
    EXPECT_EQ(root->GetChild(0)->GetPosition(), Vector3f(2, 4, 6));
    EXPECT_TRUE(copy->IsActiveInHierarchy());
    EXPECT_TRUE(root->GetChild(0)->GetGameObject().IsActiveInHierarchy());
    // The source is untouched.
    EXPECT_EQ(TransformOf(enemy)->GetChildCount(), 2);
    EXPECT_EQ(TransformOf(arm)->GetParent(), TransformOf(enemy));

    // The copy is a tree of its own: moving it leaves the source where it was.
    root->SetPosition(Vector3f(10, 0, 0));
    EXPECT_EQ(TransformOf(enemy)->GetPosition(), Vector3f(0, 0, 0));
}

TEST_F(CloneObjectTest, ComponentOfAChildClonesThatChildsSubtreeAndReturnsTheComponentCopy)
{
    GameObject* body = Make("Body");
    GameObject* arm = Make("Arm", {}, body);
    Make("Hand", {}, arm);
    TestLinkComponent* link = AddLink(arm);
    link->m_Value = 7;

    Object* clone = CloneObject(*link);
    ASSERT_NE(clone, nullptr);
    GameObject* copy = Keep(clone);
    ASSERT_TRUE(clone->Is<TestLinkComponent>());
    EXPECT_NE(clone, link);
    EXPECT_EQ(static_cast<TestLinkComponent*>(clone)->m_Value, 7);
    // Only the root of the cloned subtree gets the suffix; its child below is still plain "Hand".
    EXPECT_STREQ(copy->GetName(), "Arm(Clone)");
    Transform* root = TransformOf(copy);
    EXPECT_EQ(root->GetParent(), nullptr);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "Hand");
    // Body still has one child, so the copy of Arm was not attached beside its source.
    EXPECT_EQ(TransformOf(body)->GetChildCount(), 1);
}

TEST_F(CloneObjectTest, ReferencesInsideTheCopiedSetPointAtCopiesAndOthersKeepTheirTargets)
{
    TestLinkAsset* material = MakeAsset<TestLinkAsset>("Material");
    GameObject* outside = Make("Outside");
    GameObject* enemy = Make("Enemy");
    GameObject* weapon = Make("Weapon", {}, enemy);
    TestLinkComponent* toChild = AddLink(enemy);
    // Four kinds of reference are covered: down to a child's transform, out to an asset, out to an
    // unrelated game object, and from a child up to the root. Only the first and last lie inside
    // the copied set and must be redirected.
    toChild->m_Target = TransformOf(weapon);
    toChild->m_Asset = material;
    TestLinkComponent* toOutside = AddLink(weapon);
    toOutside->m_Target = outside;
    toOutside->m_Asset = enemy;

    Object* clone = CloneObject(*enemy);
    ASSERT_NE(clone, nullptr);
    GameObject* copy = Keep(clone);
    GameObject* weaponCopy = &TransformOf(copy)->GetChild(0)->GetGameObject();
    TestLinkComponent* copiedToChild = static_cast<TestLinkComponent*>(copy->FindComponentOfType(TypeOf<TestLinkComponent>()));
    TestLinkComponent* copiedToOutside =
        static_cast<TestLinkComponent*>(weaponCopy->FindComponentOfType(TypeOf<TestLinkComponent>()));
    ASSERT_NE(copiedToChild, nullptr);
    ASSERT_NE(copiedToOutside, nullptr);
    EXPECT_EQ(copiedToChild->GetGameObjectPtr(), copy);
    EXPECT_EQ(copiedToChild->m_Target.GetInstanceID(), TransformOf(weaponCopy)->GetInstanceID());
    EXPECT_EQ(copiedToChild->m_Asset.GetInstanceID(), material->GetInstanceID());
    EXPECT_EQ(copiedToOutside->m_Target.GetInstanceID(), outside->GetInstanceID());
    // The upward reference named Enemy itself, so it must now name the copy's root game object.
    EXPECT_EQ(copiedToOutside->m_Asset.GetInstanceID(), copy->GetInstanceID());
    // The sources still name the originals.
    EXPECT_EQ(toChild->m_Target.GetInstanceID(), TransformOf(weapon)->GetInstanceID());
}

TEST_F(CloneObjectTest, AnAssetClonesAloneAndNoHideFlagCarriesOver)
{
    TestLinkAsset* texture = MakeAsset<TestLinkAsset>("Texture");
    TestLinkAsset* material = MakeAsset<TestLinkAsset>("Material");
    material->m_Link = texture;
    material->m_Value = 42;
    material->SetHideFlags(32 | 4);

    Object* clone = CloneObject(*material);
    ASSERT_NE(clone, nullptr);
    KeepAsset(clone);
    ASSERT_TRUE(clone->Is<TestLinkAsset>());
    TestLinkAsset* copy = static_cast<TestLinkAsset*>(clone);
    EXPECT_STREQ(copy->GetName(), "Material(Clone)");
    EXPECT_EQ(copy->m_Value, 42);
    // The linked texture is not part of the copied set, so both materials share it.
    EXPECT_EQ(copy->m_Link.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(copy->GetHideFlags(), 0u);
    // 32 | 4 is 36: clearing the flags on the copy must not clear them on the source.
    EXPECT_EQ(material->GetHideFlags(), 36u);

    GameObject* hidden = Make("Hidden", {"TestLinkComponent"});
    hidden->SetHideFlags(32);
    GameObject* hiddenCopy = Keep(CloneObject(*hidden));
    EXPECT_EQ(hiddenCopy->GetHideFlags(), 0u);
    for (int c = 0; c < hiddenCopy->GetComponentCount(); ++c)
        EXPECT_EQ(hiddenCopy->GetComponentAtIndex(c)->GetHideFlags(), 0u);
}

TEST_F(CloneObjectTest, RectTransformValuesArriveThroughTheStream)
{
    // The list of component names is variadic and has to end with nullptr.
    GameObject* panel = CreateGameObjectWithComponents(core::string("Panel"), "RectTransform", nullptr);
    Own(panel);
    auto* rect = static_cast<UI::RectTransform*>(TransformOf(panel));
    ASSERT_TRUE(rect->Is<UI::RectTransform>());
    // These fractions are exact in binary floating point, so the copied values can be compared
    // with plain equality.
    rect->SetAnchorMin(Vector2f(0.25f, 0.5f));
    rect->SetAnchorMax(Vector2f(0.75f, 1.0f));
    rect->SetSizeDelta(Vector2f(30, 40));
    rect->SetAnchoredPosition(Vector2f(5, 6));

    GameObject* copy = Keep(CloneObject(*panel));
    auto* copiedRect = static_cast<UI::RectTransform*>(TransformOf(copy));
    ASSERT_TRUE(copiedRect->Is<UI::RectTransform>());
    EXPECT_NE(copiedRect, rect);
    EXPECT_EQ(copiedRect->GetAnchorMin(), Vector2f(0.25f, 0.5f));
    EXPECT_EQ(copiedRect->GetAnchorMax(), Vector2f(0.75f, 1.0f));
    EXPECT_EQ(copiedRect->GetSizeDelta(), Vector2f(30, 40));
    EXPECT_EQ(copiedRect->GetAnchoredPosition(), Vector2f(5, 6));
    EXPECT_EQ(copiedRect->GetParent(), nullptr);
}

TEST_F(CloneObjectTest, EnabledBehaviourOfTheCopyJoinsItsUpdateListAtOnce)
{
    GameObject* enemy = Make("Enemy");
    TestBehaviour* behaviour = static_cast<TestBehaviour*>(
        Object::CreateByType(TypeOf<TestBehaviour>(), TypeOf<TestBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Attached directly instead of by name; the check below confirms the source is in its update
    // list before the copy is judged.
    enemy->AddComponentInternal(behaviour);
    ASSERT_TRUE(behaviour->m_UpdateNode.IsInList());

    GameObject* copy = Keep(CloneObject(*enemy));
    TestBehaviour* copied = static_cast<TestBehaviour*>(copy->FindComponentOfType(TypeOf<TestBehaviour>()));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, behaviour);
    EXPECT_TRUE(copied->GetEnabled());
    EXPECT_TRUE(copied->m_UpdateNode.IsInList());

    // An inactive source gives an inactive copy whose behaviour waits.
    enemy->SetActive(false);
    GameObject* inactiveCopy = Keep(CloneObject(*enemy));
    EXPECT_FALSE(inactiveCopy->IsActiveInHierarchy());
    EXPECT_FALSE(
        static_cast<TestBehaviour*>(inactiveCopy->FindComponentOfType(TypeOf<TestBehaviour>()))->m_UpdateNode.IsInList());
}

TEST_F(CloneObjectTest, CopyDestroyedWhileWakingUpGivesNull)
{
    GameObject* enemy = Make("Enemy", {"TestLinkComponent"});
    GameObject* child = Make("Child", {}, enemy);
    (void)child;
    // The hook is static and runs for any TestLinkComponent that awakes, so it is installed after
    // the source exists; set earlier, it would destroy Enemy during its own set-up. Child carries
    // no link component, so its copy can only go along with its parent's.
    TestLinkComponent::s_OnAwake = [](TestLinkComponent& self) { DestroyObjectWithRules(self.GetGameObjectPtr(), false); };
    // Counted after the source is built, so an equal count later means that neither the root copy
    // nor the child copy was left behind.
    const size_t gameObjectsBefore = []
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        FindAllObjectIDsOfType(TypeOf<GameObject>(), ids, false);
        return ids.size();
    }();
    EXPECT_EQ(CloneObject(*enemy), nullptr);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<GameObject>(), ids, false);
    EXPECT_EQ(ids.size(), gameObjectsBefore);
}

TEST_F(CloneObjectTest, AHierarchyWhoseChildListsDisagreeWithItsStorageIsNotCloned)
{
    // Damaged data: a child list holding a null entry, or a transform of another tree. Either would send the copy
    // through links that do not exist; Instantiate gives null with an error instead, and nothing is produced.
    for (int damage = 0; damage < 2; ++damage)
    {
        SCOPED_TRACE(damage);
        GameObject* prefab = Make("Prefab");
        Make("Part", {}, prefab);
        GameObject* stranger = Make("Stranger");
        // Editing the child list directly bypasses the hierarchy storage, which still knows only
        // Prefab and Part while the list now has two entries.
        dynamic_array<Transform*>& children = TransformOf(prefab)->GetChildrenInternal();
        children.push_back(damage == 0 ? nullptr : TransformOf(stranger));
        // Counts loaded objects of every type, so a stray component or transform would show up as
        // well as a game object.
        const size_t objectsBefore = GetLoadedObjectCount();

        LogCapture log;
        EXPECT_EQ(CloneObject(*prefab), nullptr);
        EXPECT_TRUE(log.Contains("Cannot clone 'Prefab': its transform hierarchy is damaged")) << log.Text();
        EXPECT_EQ(GetLoadedObjectCount(), objectsBefore);
        // The bad entry is taken out again so that cleanup walks a consistent hierarchy.
        children.pop_back();
    }
}

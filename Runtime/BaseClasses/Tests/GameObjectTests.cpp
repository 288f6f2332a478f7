// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

using Events = std::vector<std::string>;

// Tests how a game object keeps its component list, activation state, active lists, layer, tag and
// message mask in step. A typical test builds objects through the fixture, clears the event log,
// performs one operation and compares the whole log, so an extra or misplaced call fails as surely
// as a lacking one. Where a refusal or repair is expected, a LogCapture is opened just before the
// operation. The hierarchy fixture further down gives each game object a transform, for passes
// that run through a tree.
TEST_F(GameObjectTest, FindComponentOfTypeMatchesDerivedClassesAndExactTypeDoesNot)
{
    GameObject* go = MakeGameObject("Player");
    AddComponent<TestComponent>(go, "plain");
    ScriptBehaviour* script = AddComponent<ScriptBehaviour>(go, "script");

    EXPECT_EQ(go->FindComponentOfType(TypeOf<Behaviour>()), script);
    // The script behaviour derives from Behaviour but is not exactly one, so the exact search
    // passes over it.
    EXPECT_EQ(go->FindComponentOfExactType(TypeOf<Behaviour>()), nullptr);
    EXPECT_EQ(go->FindComponentOfExactType(TypeOf<ScriptBehaviour>()), script);
    // Both components match, and the one at the lowest index wins.
    EXPECT_EQ(go->FindComponentOfType(TypeOf<Component>()), go->GetComponentAtIndex(0));
    EXPECT_EQ(go->FindComponentOfType(TypeOf<TestComponentDerived>()), nullptr);
    EXPECT_EQ(go->GetComponentIndex(script), 1);
    EXPECT_EQ(go->GetComponentIndex(nullptr), -1);
}

TEST_F(GameObjectTest, AttachingAwakensWithMode8OnActiveAndMode0OnInactiveGameObjects)
{
    GameObject* active = MakeGameObject("Active");
    GameObject* inactive = MakeGameObject("Inactive", false);
    TestComponent* a = AddComponent<TestComponent>(active, "a");
    TestComponent* b = AddComponent<TestComponent>(inactive, "b");

    // The game object's state at the time of attaching picks the mode: 8 when it is active, 0 when
    // it is not.
    EXPECT_EQ(TestEvents(), (Events{"a.awake 8", "b.awake 0"}));
    EXPECT_EQ(&a->GetGameObject(), active);
    EXPECT_EQ(b->GetGameObjectPtr(), inactive);
    // An attached component has no name of its own and answers with that of its game object.
    EXPECT_STREQ(b->GetName(), "Inactive");
}

TEST_F(GameObjectTest, HideFlagsReachEveryComponent)
{
    GameObject* go = MakeGameObject("Hidden");
    TestComponent* early = AddComponent<TestComponent>(go, "early");
    go->SetHideFlags(5);
    // Attached after the flags were set, so it has to take them over on attaching, while "early"
    // gets them from SetHideFlags itself.
    TestComponent* late = AddComponent<TestComponent>(go, "late");
    EXPECT_EQ(go->GetHideFlags(), 5u);
    EXPECT_EQ(early->GetHideFlags(), 5u);
    EXPECT_EQ(late->GetHideFlags(), 5u);
}

TEST_F(GameObjectTest, RemovingAComponentDetachesItAndTellsTheOthers)
{
    GameObject* go = MakeGameObject("Holder");
    AddComponent<TestComponent>(go, "a");
    TestComponent* b = AddComponent<TestComponent>(go, "b");
    AddComponent<TestComponent>(go, "c");
    TestEvents().clear();

    go->RemoveComponentAtIndex(1);
    // Removal detaches without destroying: b can still be read here, and the fixture destroys it
    // later.
    EXPECT_EQ(b->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(go->GetComponentCount(), 2);
    // b logs nothing, neither the removal message nor a deactivate call.
    EXPECT_EQ(TestEvents(), (Events{"a.removed b", "c.removed b"}));
}

TEST_F(GameObjectTest, DeactivationDeactivatesComponentsInListOrderAndLeavesTheActiveList)
{
    GameObject* go = MakeGameObject("Switch");
    AddComponent<TestComponent>(go, "a");
    AddComponent<TestComponent>(go, "b");
    EXPECT_TRUE(go->IsActiveInHierarchy());
    // Activation appends to the list, so the game object activated last is found at its end.
    EXPECT_EQ(GameObject::GetActiveGameObjects(kActiveUntaggedList).GetLast()->GetOwner(), go);
    TestEvents().clear();

    go->SetActive(false);
    EXPECT_FALSE(go->IsActiveInHierarchy());
    EXPECT_FALSE(go->IsSelfActive());
    EXPECT_EQ(TestEvents(), (Events{"a.deactivate 0", "b.deactivate 0"}));
    // The state has to be back at 0 once the pass ends.
    EXPECT_EQ(go->GetActivationState(), 0u);

    TestEvents().clear();
    go->SetActive(true);
    EXPECT_EQ(TestEvents(), (Events{"a.awake 8", "b.awake 8"}));
    EXPECT_EQ(GameObject::GetActiveGameObjects(kActiveUntaggedList).GetLast()->GetOwner(), go);

    // Activating an active game object, or deactivating an inactive one, runs no pass.
    TestEvents().clear();
    // The object is active at this point, so of the three calls only the second changes anything.
    // That is why one pair of events is expected.
    go->SetActive(true);
    go->SetActive(false);
    go->SetActive(false);
    EXPECT_EQ(TestEvents(), (Events{"a.deactivate 0", "b.deactivate 0"}));
}

TEST_F(GameObjectTest, TaggedAndUntaggedActiveGameObjectsLiveInSeparateLists)
{
    GameObject* tagged = MakeGameObject("Tagged");
    // The object is already active and untagged, so setting the tag has to move it from one list
    // to the other.
    tagged->SetTag(7);
    GameObject* untagged = MakeGameObject("Untagged");
    EXPECT_EQ(GameObject::GetActiveGameObjects(kActiveTaggedList).GetLast()->GetOwner(), tagged);
    EXPECT_EQ(GameObject::GetActiveGameObjects(kActiveUntaggedList).GetLast()->GetOwner(), untagged);

    // The lists are shared by all game objects, so the test compares with an earlier count instead
    // of a fixed number.
    const int taggedBefore = GameObject::GetActiveGameObjects(kActiveTaggedList).Count();
    tagged->SetActive(false);
    EXPECT_EQ(GameObject::GetActiveGameObjects(kActiveTaggedList).Count(), taggedBefore - 1);
    // An inactive game object joins no list when its tag changes.
    tagged->SetTag(0);
    EXPECT_EQ(GameObject::GetActiveGameObjects(kActiveTaggedList).Count(), taggedBefore - 1);
}

TEST_F(GameObjectTest, SettingActiveFromADeactivateCallbackIsRefusedAsReentrant)
{
    GameObject* go = MakeGameObject("Reentrant");
    TestComponent* a = AddComponent<TestComponent>(go, "a");
    AddComponent<TestComponent>(go, "b");
    // Runs from a's Deactivate, before the pass has reached b. The hook is a plain function
    // pointer, so the lambda cannot capture and finds the game object through `self`.
    a->m_OnDeactivate = [](TestComponent& self) { self.GetGameObject().SetActive(true); };
    TestEvents().clear();

    LogCapture log;
    go->SetActive(false);
    EXPECT_TRUE(log.Contains("GameObject is already being activated or deactivated."));
    // No nested pass ran: nothing was awakened and the outer pass finished its list.
    EXPECT_EQ(TestEvents(), (Events{"a.deactivate 0", "b.deactivate 0"}));
    EXPECT_FALSE(go->IsActiveInHierarchy());
    // The refused call must not leave the object marked as busy, or later activations would be
    // refused too.
    EXPECT_EQ(go->GetActivationState(), 0u);
}

TEST_F(GameObjectTest, ComponentsAwakenedByAnActivationMayChangeActivationFreely)
{
    GameObject* go = MakeGameObject("Flicker", false);
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(go, "behaviour");
    TestComponent* a = AddComponent<TestComponent>(go, "a");
    a->m_OnPing = [](TestComponent& self) { self.GetGameObject().SetActive(false); };
    go->SetActive(true);
    EXPECT_TRUE(behaviour->IsRegistered());

    LogCapture log;
    MessageData none;
    // SetActive(true) has returned by now, so the SetActive(false) made by the ping handler is not
    // nested in a pass and has to be accepted.
    go->SendMessageToComponents(kTestPingMessage, none);
    EXPECT_FALSE(log.Contains("already being activated"));
    EXPECT_FALSE(go->IsActiveInHierarchy());
    // Deactivation also takes the behaviour out of its managers.
    EXPECT_FALSE(behaviour->IsRegistered());
}

TEST_F(GameObjectTest, AGameObjectBeingDestroyedCannotBeActivated)
{
    GameObject* go = MakeGameObject("Doomed", false);
    AddComponent<TestComponent>(go, "a");
    TestEvents().clear();
    go->WillDestroy();
    // The game object was never active, so its component hears of the destruction but gets no
    // deactivate call.
    EXPECT_EQ(TestEvents(), (Events{"a.destroying"}));
    EXPECT_TRUE(go->IsDestroying());

    LogCapture log;
    go->Activate();
    EXPECT_TRUE(log.Contains("GameObjects can not be made active when they are being destroyed."));
    // The refusal leaves the object's own flag unset as well, unlike the persistent case below,
    // where only the state in the hierarchy stays false.
    EXPECT_FALSE(go->IsSelfActive());
    EXPECT_FALSE(go->IsActiveInHierarchy());
}

TEST_F(GameObjectTest, DeactivatingAGameObjectBeingDestroyedKeepsItMarked)
{
    GameObject* go = MakeGameObject("Doomed");
    go->WillDestroy();
    go->Deactivate(kDeactivateWillDestroyGameObject);
    EXPECT_FALSE(go->IsActiveInHierarchy());
    // An ordinary deactivation resets the activation state to 0; here the destroying mark has to
    // outlive the pass.
    EXPECT_TRUE(go->IsDestroying());
}

TEST_F(GameObjectTest, APersistentGameObjectIsNeverActive)
{
    GameObject* go = MakeGameObject("Prefab", false);
    AddComponent<TestComponent>(go, "a");
    go->SetIsPersistent(true);
    TestEvents().clear();
    go->SetActive(true);
    // The request is remembered in the object's own flag, but persistence keeps it inactive in the
    // hierarchy, so no component awakens.
    EXPECT_TRUE(go->IsSelfActive());
    EXPECT_FALSE(go->IsActiveInHierarchy());
    EXPECT_TRUE(TestEvents().empty());
    // Undone so that TearDown does not meet a persistent game object.
    go->SetIsPersistent(false);
}

TEST_F(GameObjectTest, LayersOutsideTheRangeAreRefusedAndSendNothing)
{
    GameObject* go = MakeGameObject("Layered");
    AddComponent<TestComponent>(go, "a");
    TestEvents().clear();

    // 31 is the highest layer accepted, and the change is announced to the components.
    go->SetLayer(31);
    EXPECT_EQ(go->GetLayer(), 31u);
    EXPECT_EQ(TestEvents(), (Events{"a.layers"}));

    TestEvents().clear();
    LogCapture log;
    go->SetLayer(32);
    EXPECT_TRUE(log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    // 32 is the first value out of range; the earlier layer stays.
    EXPECT_EQ(go->GetLayer(), 31u);
    EXPECT_TRUE(TestEvents().empty());
}

TEST_F(GameObjectTest, SupportedMessagesAreTheUnionOfTheComponentsMasks)
{
    GameObject* go = MakeGameObject("Mask");
    TestComponent* a = CreateOwned<TestComponent>();
    // The mask is set before attaching because attaching reads it. The AddComponent helper would
    // attach the component while its mask is still 0.
    a->m_Supported = 0x1;
    go->AddComponentInternal(a);
    EXPECT_EQ(go->GetSupportedMessages(), 0x1u);
    EXPECT_EQ(a->m_LastMaskSeen, 0x1u);

    TestComponent* b = CreateOwned<TestComponent>();
    b->m_Supported = 0x4;
    go->AddComponentInternal(b);
    // 0x1 | 0x4 = 0x5. The union changed, so a is told again along with the newcomer b.
    EXPECT_EQ(go->GetSupportedMessages(), 0x5u);
    EXPECT_EQ(a->m_LastMaskSeen, 0x5u);
    EXPECT_EQ(b->m_LastMaskSeen, 0x5u);

    // An unchanged mask tells nobody.
    a->m_LastMaskSeen = 0;
    go->UpdateSupportedMessages();
    EXPECT_EQ(a->m_LastMaskSeen, 0u);

    go->WillDestroy();
    go->UpdateSupportedMessages();
    // The components still hold 0x1 and 0x4, but a game object being destroyed reports no
    // messages.
    EXPECT_EQ(go->GetSupportedMessages(), 0u);
}

TEST_F(GameObjectTest, CopyBasicPropertiesSharesTheNameAndRecomputesTheActiveState)
{
    GameObject* source = MakeGameObject("Original");
    source->SetLayer(4);
    source->SetTag(3);
    GameObject* copy = MakeGameObject("", false);
    copy->CopyBasicProperties(*source);
    EXPECT_STREQ(copy->GetName(), "Original");
    EXPECT_EQ(copy->GetLayer(), 4u);
    EXPECT_EQ(copy->GetTag(), 3u);
    // The copy was made inactive, so this shows that the source's own active flag came along and
    // that no stale cached state was kept.
    EXPECT_TRUE(copy->IsActiveInHierarchy());
}

TEST_F(GameObjectTest, CheckConsistencyRemovesDuplicatesAndComponentsOfOtherGameObjects)
{
    GameObject* go = MakeGameObject("Loaded");
    go->AddComponentAtFront(CreateOwned<Transform>()); // loaded game objects have their transform at entry 0
    GameObject* other = MakeGameObject("Other");
    TestComponent* twice = CreateOwned<TestComponent>();
    TestComponent* foreign = CreateOwned<TestComponent>();
    go->AddComponentNoAwake(twice);
    go->AddComponentNoAwake(foreign);
    go->AddComponentNoAwake(twice);
    // Points foreign's back reference at `other` while `go` still lists it. `go` now holds four
    // entries: transform, twice, foreign, twice.
    other->AddComponentNoAwake(foreign);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_TRUE(log.Contains(
        "Object GameObject (named 'Loaded') has multiple entries of the same TestComponent component. Removing it!"));
    EXPECT_TRUE(log.Contains("Failed to load component (TestComponent)! Removing it!"));
    // Four entries shrink to two: the second "twice" and the foreign component go, the transform
    // and the first "twice" stay.
    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(go->GetComponentAtIndex(1), twice);
    EXPECT_EQ(foreign->GetHideFlags(), 61u);
    // The dropped component is not destroyed; it still belongs to `other`.
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
}

TEST_F(GameObjectTest, CheckConsistencyRepairsABrokenBackReference)
{
    GameObject* go = MakeGameObject("Loaded");
    go->AddComponentAtFront(CreateOwned<Transform>());
    GameObject* other = MakeGameObject("Other");
    TestComponent* component = CreateOwned<TestComponent>();
    go->AddComponentNoAwake(component);
    other->AddComponentNoAwake(component);
    other->RemoveComponentAtIndex(0); // leaves the component without a game object, still listed by `go`
    ASSERT_EQ(component->GetGameObjectPtr(), nullptr);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_TRUE(log.Contains("Component (TestComponent) has a broken GameObject reference. Fixing!"));
    // With no game object of its own, the component is adopted by the one that lists it. In the
    // test above it belonged to another game object and was dropped instead.
    EXPECT_EQ(component->GetGameObjectPtr(), go);
    EXPECT_EQ(go->GetComponentCount(), 2);
}

TEST_F(GameObjectTest, UnavailableComponentsAreDroppedAndReattachThemselvesOnceLoaded)
{
    GameObject* go = MakeGameObject("Loaded");
    go->AddComponentAtFront(CreateOwned<Transform>());
    // The loading thread created this component but never registered it: it is not available.
    Object* created = Object::CreateByType(TypeOf<TestComponent>(), TypeOf<TestComponent>(), 4242, kMemBaseObject,
                                           kCreateObjectFromLoadingThread);
    TestComponent* late = static_cast<TestComponent*>(created);
    late->m_Label = "late";
    go->AddComponentNoAwake(late);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_TRUE(log.Contains("Component could not be loaded when loading game object. Cleaning up!"));
    // Only the transform is left.
    EXPECT_EQ(go->GetComponentCount(), 1);

    // Registering makes the component available. The repair now comes from its side: its own
    // CheckConsistency finds that `go` does not list it and adds it again.
    Object::RegisterInstanceLocked(late);
    log.Clear();
    late->CheckConsistency();
    EXPECT_TRUE(log.Contains("CheckConsistency: GameObject does not reference component TestComponent. Fixing."));
    // Appended behind the transform, which keeps entry 0.
    EXPECT_EQ(go->GetComponentIndex(late), 1);
    // Created without CreateOwned, so the fixture does not know it and the test has to destroy it.
    DeleteObjectInstance(late);
}

TEST_F(GameObjectTest, SetEnabledOnAComponentWithoutEnabledPropertyWarns)
{
    GameObject* go = MakeGameObject("Plain");
    TestComponent* component = AddComponent<TestComponent>(go, "a");
    LogCapture log;
    component->SetEnabled(false);
    EXPECT_TRUE(log.Contains(
        "Component of class 'TestComponent' does not support SetEnabled calls. Do not call SetEnabled on this class."));
    // The call only warns; the component still counts as enabled.
    EXPECT_TRUE(component->GetEnabled());
    EXPECT_FALSE(component->HasEnabledProperty());
}

TEST_F(GameObjectTest, DetachedComponentIsNamedAfterItsClass)
{
    TestComponent* component = CreateOwned<TestComponent>();
    EXPECT_STREQ(component->GetName(), "TestComponent");
    // Without a game object there is nowhere to store a name, so the call has no effect.
    component->SetName("ignored");
    EXPECT_STREQ(component->GetName(), "TestComponent");

    GameObject* go = MakeGameObject("Named");
    go->AddComponentInternal(component);
    component->SetName("Renamed");
    // Once attached, renaming the component renames its game object.
    EXPECT_STREQ(go->GetName(), "Renamed");
}

namespace
{
class GameObjectHierarchyTest : public GameObjectTest
{
protected:
    /// A game object with a transform and one test component labelled `name`, below `parent` when given.
    GameObject* MakeNode(const char* name, GameObject* parent, bool active = true)
    {
        GameObject* go = MakeGameObject(name, active);
        Transform* transform = CreateOwned<Transform>();
        transform->Reset();
        // The transform has to be entry 0, because the parent's transform is fetched from that
        // index below. A parent must therefore come from MakeNode too.
        go->AddComponentAtFront(transform);
        AddComponent<TestComponent>(go, name);
        // Attached to the parent last, when the node may already be active. Under an inactive
        // parent it then becomes inactive again, and tests clear the log to drop such events.
        if (parent != nullptr)
            transform->SetParent(static_cast<Transform*>(parent->GetComponentAtIndex(0)), false);
        return go;
    }
};
} // namespace

TEST_F(GameObjectHierarchyTest, AChildOfAnInactiveParentIsInactiveUntilTheParentActivates)
{
    GameObject* parent = MakeNode("parent", nullptr, false);
    GameObject* child = MakeNode("child", parent);
    GameObject* grandchild = MakeNode("grandchild", child);
    // The child's own flag stays true under an inactive parent; only the state in the hierarchy is
    // false.
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActiveInHierarchy());
    EXPECT_FALSE(grandchild->IsActiveInHierarchy());
    TestEvents().clear();

    parent->SetActive(true);
    EXPECT_TRUE(child->IsActiveInHierarchy());
    EXPECT_TRUE(grandchild->IsActiveInHierarchy());
    // One pass: the deepest components are queued first, and all awaken after the pass.
    EXPECT_EQ(TestEvents(), (Events{"grandchild.awake 8", "child.awake 8", "parent.awake 8"}));
}

TEST_F(GameObjectHierarchyTest, DeactivatingAParentDeactivatesChildrenFirst)
{
    GameObject* parent = MakeNode("parent", nullptr);
    GameObject* first = MakeNode("first", parent);
    MakeNode("second", parent);
    MakeNode("nested", first);
    TestEvents().clear();

    parent->SetActive(false);
    // Children go before their parent and siblings in the order they were added: "nested" before
    // "first", then "second", and "parent" last.
    EXPECT_EQ(TestEvents(), (Events{"nested.deactivate 0", "first.deactivate 0", "second.deactivate 0", "parent.deactivate 0"}));
    EXPECT_FALSE(first->IsActiveInHierarchy());
    EXPECT_TRUE(first->IsSelfActive());
}

TEST_F(GameObjectHierarchyTest, AnInactiveChildStaysOutOfItsParentsPasses)
{
    GameObject* parent = MakeNode("parent", nullptr);
    GameObject* child = MakeNode("child", parent);
    child->SetActive(false);
    TestEvents().clear();

    parent->SetActive(false);
    parent->SetActive(true);
    // The child's own flag is false, so neither pass enters it.
    EXPECT_EQ(TestEvents(), (Events{"parent.deactivate 0", "parent.awake 8"}));
    EXPECT_FALSE(child->IsActiveInHierarchy());
}

TEST_F(GameObjectHierarchyTest, TheSceneHandleIsTheTreesSceneElseTheActiveOne)
{
    KorvaScene* home = GetSceneManager().CreateEmptyScene();
    ASSERT_TRUE(GetSceneManager().SetActiveScene(home));
    GameObject* root = MakeNode("root", nullptr);
    GameObject* child = MakeNode("child", root);
    KorvaScene* elsewhere = GetSceneManager().CreateEmptyScene();
    ASSERT_TRUE(GetSceneManager().SetActiveScene(elsewhere));
    GameObject* loose = MakeGameObject("loose");

    // The tree stays in the scene that was active when its root was made, although another one is
    // active now; the child gives the same handle as its root.
    EXPECT_EQ(root->GetSceneHandle(), home->GetHandle());
    EXPECT_EQ(child->GetSceneHandle(), home->GetHandle());
    // This game object has no transform and so no tree, which leaves the active scene as the
    // answer.
    EXPECT_EQ(loose->GetSceneHandle(), elsewhere->GetHandle());
}

TEST_F(GameObjectTest, AParentLoopIsInactiveAndTheWalkEnds)
{
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    Transform* firstTransform = CreateOwned<Transform>();
    Transform* secondTransform = CreateOwned<Transform>();
    first->AddComponentAtFront(firstTransform);
    second->AddComponentAtFront(secondTransform);
    // Each transform becomes the other's parent, so the chain never reaches a null parent and a
    // walk without a loop check would not end.
    firstTransform->SetParentInternal(secondTransform);
    secondTransform->SetParentInternal(firstTransform);
    // Both were active before the loop was made. The cached answers have to go, or
    // IsActiveInHierarchy could return one without walking the chain.
    first->ResetActiveStateCache();
    second->ResetActiveStateCache();

    LogCapture log;
    EXPECT_FALSE(first->IsActiveInHierarchy());
    // The captured text is printed if the check fails.
    EXPECT_TRUE(log.Contains("GameObject 'First' is its own ancestor: its parent chain loops")) << log.Text();
    EXPECT_FALSE(second->IsActiveInHierarchy());

    // Breaks the loop before TearDown destroys the transforms.
    firstTransform->SetParentInternal(nullptr);
    secondTransform->SetParentInternal(nullptr);
}

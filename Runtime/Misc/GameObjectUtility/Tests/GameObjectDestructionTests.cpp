// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility/DisallowedCallsScope.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

using Strings = std::vector<std::string>;

namespace
{
// Checks the rules that decide whether an object may be destroyed and what follows when it is:
// required components, transforms, restricted callbacks, running activation passes, repeated and
// delayed destruction. Objects come from Make, which empties the event list, so the events a test
// reads come from its own actions. Hooks that destroy something find their victims through two
// instance IDs shared by the file, which a test sets before it triggers the hook. Refusals are
// read from the captured log, and survival is asked of the instance ID map.
class GameObjectDestructionTest : public GameObjectRulesTest
{
protected:
    // Objects are named by instance ID: a destroyed one's memory is gone.
    static bool Alive(InstanceID id) { return FindObjectInInstanceIDMap(id) != nullptr; }
};

// Targets of the hooks, which cannot capture.
InstanceID s_Target = 0;
// Zero means that there is no second target. The value outlives a test, so each test that installs
// DestroyTargets sets both IDs, even if it needs only one.
InstanceID s_SecondTarget = 0;

// Looks each target up when the hook runs, so a target that the first destruction took along is
// found as null, which DestroyObjectWithRules accepts. The recording component clears its hook
// before calling this, so destructions started here do not enter it again.
void DestroyTargets(Component&)
{
    DestroyObjectWithRules(FindObjectInInstanceIDMap(s_Target), false);
    if (s_SecondTarget != 0)
        DestroyObjectWithRules(FindObjectInInstanceIDMap(s_SecondTarget), false);
}
} // namespace

TEST_F(GameObjectDestructionTest, TwoLayersOnACameraAddItFirstAndAreBothNamedWhenItCannotGo)
{
    GameObject* gameObject = Make("Eye", {"FlareLayer", "GUILayer"});
    // Transform, Camera, FlareLayer and GUILayer make four. The camera was not asked for: the
    // first layer brings it in ahead of itself, and the second layer finds it already there and
    // adds no other.
    ASSERT_EQ(gameObject->GetComponentCount(), 4);
    EXPECT_EQ(gameObject->GetComponentAtIndex(1)->GetType(), TypeOf<TestCamera>());
    EXPECT_EQ(gameObject->GetComponentAtIndex(2)->GetType(), TypeOf<TestFlareLayer>());
    EXPECT_EQ(gameObject->GetComponentAtIndex(3)->GetType(), TypeOf<TestGUILayer>());
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(*gameObject->GetComponentAtIndex(1), &error));
    EXPECT_STREQ(error.c_str(), "Can't remove Camera because FlareLayer, GUILayer depends on it");
}

TEST_F(GameObjectDestructionTest, RequiredComponentCannotBeRemovedWhileItIsTheOnlyOneOfItsKind)
{
    GameObject* gameObject = Make("Eye", {"GUILayer"});
    Component* camera = gameObject->FindComponentOfType(TypeOf<TestCamera>());
    ASSERT_NE(camera, nullptr);
    const InstanceID cameraID = camera->GetInstanceID();

    core::string error;
    EXPECT_FALSE(CanRemoveComponent(*camera, &error));
    EXPECT_STREQ(error.c_str(), "Can't remove Camera because GUILayer depends on it");
    LogCapture log;
    DestroyObjectWithRules(camera, false);
    EXPECT_TRUE(log.Contains("Can't remove Camera because GUILayer depends on it"));
    EXPECT_TRUE(Alive(cameraID));

    // With a second camera (added past the rules), either may go.
    Component* second = CreateComponentFromType(TypeOf<TestCamera>(), nullptr);
    gameObject->AddComponentInternal(second);
    EXPECT_TRUE(CanRemoveComponent(*camera, &error));
    // The string still held the refusal from above, so finding it empty shows that a permitted
    // removal clears the text.
    EXPECT_TRUE(error.empty());
    DestroyObjectWithRules(camera, false);
    EXPECT_FALSE(Alive(cameraID));
    EXPECT_EQ(gameObject->FindComponentOfType(TypeOf<TestCamera>()), second);
}

TEST_F(GameObjectDestructionTest, DestroyingAComponentDeactivatesNotifiesAndRemovesIt)
{
    GameObject* gameObject = Make("Lamp", {"Light", "MeshFilter"});
    Component* light = gameObject->FindComponentOfType(TypeOf<TestLight>());
    const InstanceID id = light->GetInstanceID();
    DestroyObjectWithRules(light, false);

    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(ComponentNames(gameObject), (Strings{"Transform", "MeshFilter"}));
    // The light is deactivated and unregistered before it gets its destroying notice, and the
    // remaining component is told last. Light is registered for the removal message too, so its
    // absence from the list as a receiver shows that only components that stay behind hear of it.
    // Deactivation kind 1 marks the loss of a single component; destroying a whole game object
    // gives kind 2 in the hierarchy test.
    EXPECT_EQ(RuleEvents(),
              (Strings{"Light.Deactivate1", "Light.Unregister", "Light.Destroying", "MeshFilter.OnDidRemoveComponent Light"}));
}

TEST_F(GameObjectDestructionTest, TransformsAreNeverDestroyedDirectly)
{
    GameObject* gameObject = Make("Holder");
    GameObject* kind = Make("Kind");
    // The RectTransform takes the place of the Transform that Make created, so TransformOf(kind)
    // below returns the new component, as the third message confirms.
    ASSERT_NE(AddComponentByName(*kind, "RectTransform", nullptr), nullptr);
    struct Case
    {
        Component* component;
        bool skipDependencyCheck;
        const char* error;
    };
    // The messages differ in their last sentence. A plain Transform is called "transform" when the
    // dependency check runs and "Transform" when it is skipped, while a RectTransform is named by
    // its class even with the check. Skipping the check does not lift the ban.
    const Case cases[] = {
        {TransformOf(gameObject), false,
         "Can't destroy Transform component of 'Holder'. If you want to destroy the game object, please call 'Destroy' on the "
         "game "
         "object instead. Destroying the transform component is not allowed."},
        {TransformOf(gameObject), true,
         "Can't destroy Transform component of 'Holder'. If you want to destroy the game object, please call 'Destroy' on the "
         "game "
         "object instead. Destroying the Transform component is not allowed."},
        {TransformOf(kind), false,
         "Can't destroy RectTransform component of 'Kind'. If you want to destroy the game object, please call 'Destroy' on "
         "the "
         "game object instead. Destroying the RectTransform component is not allowed."},
    };
    for (const Case& c : cases)
    {
        const InstanceID id = c.component->GetInstanceID();
        LogCapture log;
        DestroyObjectWithRules(c.component, c.skipDependencyCheck);
        EXPECT_TRUE(log.Contains(c.error)) << log.Text();
        EXPECT_TRUE(Alive(id));
    }
}

TEST_F(GameObjectDestructionTest, ImmediateDestructionIsRefusedWhileTheCallsAreDisallowed)
{
    GameObject* gameObject = Make("Contact", {"MeshFilter"});
    Component* filter = gameObject->FindComponentOfType(TypeOf<TestMeshFilter>());
    const InstanceID filterID = filter->GetInstanceID();
    const InstanceID gameObjectID = gameObject->GetInstanceID();
    LogCapture log;
    {
        // The restriction lasts as long as this object, so both attempts have to stay inside the
        // block.
        DisallowedCallsScope scope(kCallbackRestrictImmediateDestruction);
        DestroyObjectWithRules(filter, false);
        DestroyObjectWithRules(gameObject, false);
    }
    // Leaving the block must restore the earlier state; a restriction left behind would refuse
    // later immediate destructions as well.
    EXPECT_EQ(GetCallbackRestrictions(), static_cast<uint32_t>(kCallbackRestrictNone));
    EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted during physics trigger/contact, animation event "
                             "callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_TRUE(
        log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
                     "callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_TRUE(Alive(filterID));
    EXPECT_TRUE(Alive(gameObjectID));
}

TEST_F(GameObjectDestructionTest, HierarchyIsDestroyedInOneBatchOnTheDeleteThread)
{
    GameObject* root = Make("Root", {"MeshFilter"});
    GameObject* first = Make("First", {"MeshFilter"}, root);
    GameObject* second = Make("Second", {"MeshFilter"}, root);
    const InstanceID ids[] = {root->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()};
    // The component IDs are collected beforehand because the components can't be asked once they
    // are destroyed. There are six: a Transform and a MeshFilter for each of the three game
    // objects.
    dynamic_array<InstanceID> componentIDs(kMemTempAlloc);
    for (GameObject* each : {root, first, second})
        for (int i = 0; i < each->GetComponentCount(); ++i)
            componentIDs.push_back(each->GetComponentAtIndex(i)->GetInstanceID());

    // The thread has to run before the destruction, so that the batch can be deleted there and not
    // on the main thread.
    StartBatchDeleteThread();
    DestroyObjectWithRules(root, false);
    for (InstanceID id : ids)
        EXPECT_FALSE(Alive(id));
    for (InstanceID id : componentIDs)
        EXPECT_FALSE(Alive(id));
    // Every component hears of the destruction, parents first; deactivation came before.
    const Strings& events = RuleEvents();
    // Guards the iterator arithmetic below: end() - 3 on a shorter list would be undefined
    // behaviour.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(Strings(events.end() - 3, events.end()),
              (Strings{"MeshFilter.Destroying", "MeshFilter.Destroying", "MeshFilter.Destroying"}));
    EXPECT_EQ(events.front(), "MeshFilter.Deactivate2");

    // The objects leave the ID map at once, but their destructors run later on the other thread.
    // Stopping the thread first makes the counters final before they are read. They reach 3, one
    // per MeshFilter, because the Transforms are not recording components.
    StopBatchDeleteThread();
    EXPECT_EQ(g_RecordingComponentsDestroyed, 3);
    EXPECT_EQ(g_RecordingComponentsDestroyedOffMainThread, 3);
}

TEST_F(GameObjectDestructionTest, DestroyedChildLeavesItsParent)
{
    GameObject* root = Make("Root");
    const InstanceID rootID = root->GetInstanceID();
    GameObject* child = Make("Child", {"MeshFilter"}, root);
    const InstanceID childID = child->GetInstanceID();
    const InstanceID grandchildID = Make("Grandchild", {}, child)->GetInstanceID();
    DestroyObjectWithRules(child, false);
    EXPECT_FALSE(Alive(childID));
    EXPECT_FALSE(Alive(grandchildID));
    // An assertion, since the next line dereferences the root.
    ASSERT_TRUE(Alive(rootID));
    EXPECT_EQ(TransformOf(root)->GetChildCount(), 0);
}

TEST_F(GameObjectDestructionTest, DestructionDuringAnActivationPassIsRefused)
{
    GameObject* root = Make("Root", {"MeshFilter"});
    GameObject* first = Make("First", {"Light"}, root);
    GameObject* second = Make("Second", {"MeshFilter"}, root);
    Component* filter = root->FindComponentOfType(TypeOf<TestMeshFilter>());
    const InstanceID filterID = filter->GetInstanceID();
    const InstanceID rootID = root->GetInstanceID();
    const InstanceID firstID = first->GetInstanceID();
    const InstanceID secondID = second->GetInstanceID();

    // The root's own deactivation: its component and the root itself are in the pass.
    s_Target = filterID;
    s_SecondTarget = rootID;
    GetRuleHooks().onDeactivate = &DestroyTargets;
    LogCapture log;
    root->SetActive(false);
    EXPECT_TRUE(log.Contains("Cannot destroy Component while GameObject is being activated or deactivated."));
    EXPECT_TRUE(log.Contains("Cannot destroy GameObject while it is being activated or deactivated."));
    ASSERT_TRUE(Alive(filterID));
    // The second half goes on using the root, so the test stops here if it is gone.
    ASSERT_TRUE(Alive(rootID));

    // While the root visits its children, the first child's callback destroys its sibling.
    root->SetActive(true);
    // Drops the messages of the first half, so that the check below can only be met by the refusal
    // it is about.
    log.Clear();
    s_Target = secondID;
    s_SecondTarget = 0;
    // The hook cleared itself when it ran in the first pass and has to be installed again.
    GetRuleHooks().onDeactivate = &DestroyTargets;
    root->SetActive(false);
    EXPECT_TRUE(log.Contains("Cannot destroy GameObject while it's parent is being activated or deactivated.")) << log.Text();
    EXPECT_TRUE(Alive(secondID));
    EXPECT_TRUE(Alive(firstID));
}

TEST_F(GameObjectDestructionTest, AncestorOfAGameObjectInAnActivationPassIsNotDestroyed)
{
    GameObject* root = Make("Root");
    GameObject* middle = Make("Middle", {}, root);
    GameObject* leaf = Make("Leaf", {"Light"}, middle);
    const InstanceID ids[] = {root->GetInstanceID(), middle->GetInstanceID(), leaf->GetInstanceID()};

    // The leaf deactivates itself; its callback destroys the root, which is in no pass of its own.
    s_Target = root->GetInstanceID();
    s_SecondTarget = 0;
    GetRuleHooks().onDeactivate = &DestroyTargets;
    LogCapture log;
    leaf->SetActive(false);
    EXPECT_TRUE(log.Contains("Cannot destroy GameObject while it is being activated or deactivated."));
    for (InstanceID id : ids)
        ASSERT_TRUE(Alive(id));
    // The refusal has to come before any work is done. A destruction that stopped half way would
    // leave an object marked as destroying, deactivated or cut off from its parent, which the
    // checks from here on would show.
    for (GameObject* each : {root, middle, leaf})
        EXPECT_FALSE(each->IsDestroying());
    EXPECT_TRUE(root->IsActiveInHierarchy());
    EXPECT_EQ(TransformOf(leaf)->GetParent(), TransformOf(middle));
    EXPECT_EQ(TransformOf(middle)->GetParent(), TransformOf(root));
}

TEST_F(GameObjectDestructionTest, DestroyingTwiceFromADestroyCallbackIsRefused)
{
    GameObject* gameObject = Make("Twice", {"MeshFilter"});
    s_Target = gameObject->GetInstanceID();
    s_SecondTarget = 0;
    // The MeshFilter's destroying notice runs the hook while the outer call is still busy with the
    // game object. The inner call is refused and the outer one still finishes, so the object is
    // gone at the end.
    GetRuleHooks().onDestroying = &DestroyTargets;
    LogCapture log;
    DestroyObjectWithRules(gameObject, false);
    EXPECT_TRUE(log.Contains(
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."));
    EXPECT_FALSE(Alive(s_Target));
}

TEST_F(GameObjectDestructionTest, DetachedComponentsAndOtherObjectsAreDeleted)
{
    Component* detached = CreateComponentFromType(TypeOf<TestMeshFilter>(), nullptr);
    const InstanceID detachedID = detached->GetInstanceID();
    DestroyObjectWithRules(detached, false);
    EXPECT_FALSE(Alive(detachedID));
    // A component without a game object has nothing to be deactivated with and no neighbours to
    // tell, so the destroying notice is the only event.
    EXPECT_EQ(RuleEvents(), (Strings{"MeshFilter.Destroying"}));

    Object* thing = Object::CreateByType(TypeOf<TestThing>(), TypeOf<TestThing>(), 0, kMemBaseObject, kCreateObjectDefault);
    const InstanceID thingID = thing->GetInstanceID();
    DestroyObjectWithRules(thing, false);
    EXPECT_FALSE(Alive(thingID));
    // Null is accepted and does nothing; the test would notice a problem here only by crashing.
    DestroyObjectWithRules(nullptr, false);
}

TEST_F(GameObjectDestructionTest, ObjectsWithHideFlag64MayNotBeDestroyed)
{
    GameObject* gameObject = Make("Keep");
    // The same object passes before the flag is set, so the refusal below is due to the flag
    // alone.
    EXPECT_TRUE(CheckDestroyAllowed(gameObject));
    gameObject->SetHideFlags(64);
    LogCapture log;
    EXPECT_FALSE(CheckDestroyAllowed(gameObject));
    EXPECT_TRUE(log.Contains("Destroying object \"Keep\" is not allowed at this time."));
    // Takes the flag off before TearDown, which destroys whatever Make has recorded.
    gameObject->SetHideFlags(0);
}

TEST_F(GameObjectDestructionTest, DelayedDestructionRunsWhenTheDelayedCallsAreCleared)
{
    TimeManagerTestWorld time; // delayed calls are timed by the time manager
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(Object::CreateByType(
        TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The manager has to be in the table before the first delayed destruction is requested, as
    // that is where the request is recorded.
    SetManagerInTable(kManagerDelayedCall, manager);
    GameObject* pending = Make("Pending");
    const InstanceID pendingID = pending->GetInstanceID();
    GameObject* gone = Make("Gone");
    // The test never advances the time itself, so the pending object goes because ClearAll carries
    // out the recorded calls and does not merely drop them.
    DestroyObjectDelayed(pending, 5.0f);
    DestroyObjectDelayed(gone, 5.0f);
    EXPECT_EQ(manager->GetRecordCount(), 2u);
    {
        // A delay that is not a finite number is refused: it would stall every later delayed call.
        LogCapture log;
        DestroyObjectDelayed(pending, std::nanf(""));
        EXPECT_EQ(log.Messages(), "Destroying \"Pending\" later is refused: the delay (nan) must be a finite number.\n");
        // Still two records: the refused request neither adds one nor disturbs the earlier request
        // for the same object.
        EXPECT_EQ(manager->GetRecordCount(), 2u);
    }
    // Destroys one object ahead of its delayed call, so that clearing has to cope with an object
    // that is already gone.
    DestroyObjectWithRules(gone, false);

    manager->ClearAll();
    EXPECT_FALSE(Alive(pendingID));
    // The fixture does not know the manager, so the test deletes it, while the time manager world
    // still exists.
    DeleteObjectInstance(manager);
}

TEST_F(GameObjectDestructionTest, ObjectsOfSerializedFilesLeaveTheirFilesBeforeDeletion)
{
    GameObject* root = Make("Root");
    GameObject* child = Make("Child", {"MeshFilter"}, root);
    Component* filter = child->FindComponentOfType(TypeOf<TestMeshFilter>());
    // Only this component is marked persistent. One recorded call is therefore expected, although
    // the destruction covers two game objects, both Transforms and the filter.
    filter->SetIsPersistent(true);
    // Built before the destruction, because the ID is read from the component itself.
    const std::string expected = "MakeObjectUnpersistent " + std::to_string(filter->GetInstanceID()) + " 1";

    FakePersistentObjectStore store;
    DestroyObjectWithRules(root, false);
    EXPECT_EQ(store.calls, (Strings{expected}));
}

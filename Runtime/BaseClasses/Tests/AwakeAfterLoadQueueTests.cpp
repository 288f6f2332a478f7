// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <map>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

using Events = std::vector<std::string>;

namespace
{
class AwakeAfterLoadQueueTest : public GameObjectTest
{
protected:
    void TearDown() override
    {
        SetScriptExecutionOrderFunction(nullptr);
        s_Orders.clear();
        GameObjectTest::TearDown();
    }

    template <typename T> T* Make(const char* label)
    {
        T* object = CreateOwned<T>();
        object->m_Label = label;
        return object;
    }

    static int OrderOf(InstanceID id, const Type*)
    {
        auto found = s_Orders.find(id);
        return found != s_Orders.end() ? found->second : 0;
    }

    static inline std::map<InstanceID, int> s_Orders;
};
} // namespace

TEST_F(AwakeAfterLoadQueueTest, ClassesAwakenInTheirBuckets)
{
    struct Case
    {
        const Type* type;
        int bucket;
    };
    const Case kCases[] = {
        {TypeOf<DelayedCallManager>(), 0}, {TypeOf<GameObject>(), 1},     {TypeOf<TestAsset>(), 7},
        {TypeOf<TestThing>(), 7},          {TypeOf<TestComponent>(), 14}, {TypeOf<TestBehaviour>(), 14},
        {TypeOf<ScriptBehaviour>(), 17},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.type->className);
        EXPECT_EQ(GetAwakeBucket(c.type), c.bucket);
    }
}

TEST_F(AwakeAfterLoadQueueTest, ScriptOrderPassRunsBucketsInOrderAndScriptsByExecutionOrder)
{
    TestComponent* component = Make<TestComponent>("component");
    ScriptBehaviour* first = Make<ScriptBehaviour>("first");
    ScriptBehaviour* early = Make<ScriptBehaviour>("early");
    ScriptBehaviour* last = Make<ScriptBehaviour>("last");
    TestComponent* other = Make<TestComponent>("other");
    s_Orders[early->GetInstanceID()] = -100;
    SetScriptExecutionOrderFunction(&OrderOf);

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::initializer_list<Object*>{last, component, first, other, early})
        queue.Add(object);
    TestEvents().clear();
    queue.AwakeInScriptOrder(kAwakeModeCreatedOrCloned);
    // Same order: the larger (earlier) instance ID first.
    EXPECT_EQ(TestEvents(), (Events{"component.awake 4", "other.awake 4", "early.awake 4", "first.awake 4", "last.awake 4"}));
}

TEST_F(AwakeAfterLoadQueueTest, BucketPassRunsByInstanceIDAndSkipsDestroyedObjects)
{
    TestComponent* older = Make<TestComponent>("older");
    TestComponent* doomed = Make<TestComponent>("doomed");
    TestComponent* newer = Make<TestComponent>("newer");
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(older);
    queue.Add(newer);
    queue.Add(doomed);
    DeleteObjectInstance(doomed);

    TestEvents().clear();
    queue.AwakeBucket(14, kAwakeModeFromFile);
    EXPECT_EQ(TestEvents(), (Events{"newer.awake 3", "older.awake 3"}));
    queue.Clear();
    EXPECT_EQ(queue.GetItemCount(14), 0u);
}

TEST_F(AwakeAfterLoadQueueTest, LoadedGameObjectsAwakenWithMessagesRefusedAndTheirActiveStateRecomputed)
{
    GameObject* go = MakeGameObject("Loaded");
    EXPECT_TRUE(go->IsActiveInHierarchy());
    go->SetIsPersistent(true); // now part of a file: never active, but the cached state still says active
    EXPECT_TRUE(go->IsActiveInHierarchy());

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(go);
    queue.AwakeLoadedObjects();
    EXPECT_FALSE(go->IsActiveInHierarchy());
    EXPECT_EQ(GetCallbackRestrictions(), 0u);
    go->SetIsPersistent(false);
}

TEST_F(AwakeAfterLoadQueueTest, TheRepairRunsBeforeAwakeningAndDamagedObjectsStayAsleep)
{
    // A loaded game object lists a component twice and holds a damaged one: the repair drops the duplicate, the
    // damage keeps the game object inactive and none of its components awakens. Its sound neighbour awakens.
    GameObject* hurtObject = MakeGameObject("Hurt");
    hurtObject->AddComponentAtFront(CreateOwned<Transform>());
    TestComponent* damaged = Make<TestComponent>("damaged");
    TestComponent* sibling = Make<TestComponent>("sibling");
    hurtObject->AddComponentNoAwake(damaged);
    hurtObject->AddComponentNoAwake(sibling);
    hurtObject->AddComponentNoAwake(sibling);
    damaged->SetDamaged(true);
    GameObject* soundObject = MakeGameObject("Sound");
    soundObject->AddComponentAtFront(CreateOwned<Transform>());
    TestComponent* healthy = Make<TestComponent>("healthy");
    soundObject->AddComponentNoAwake(healthy);

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* object : {static_cast<Object*>(hurtObject), static_cast<Object*>(damaged), static_cast<Object*>(sibling),
                           static_cast<Object*>(soundObject), static_cast<Object*>(healthy)})
        queue.Add(object);
    TestEvents().clear();
    LogCapture log;
    queue.CheckConsistency();
    queue.AwakeLoadedObjects();

    EXPECT_TRUE(log.Contains("Object GameObject (named 'Hurt') has multiple entries of the same TestComponent component. "
                             "Removing it!"))
        << log.Text();
    EXPECT_TRUE(log.Contains("The game object 'Hurt' or one of its components was damaged when loading; it stays inactive"));
    EXPECT_EQ(hurtObject->GetComponentCount(), 3);
    EXPECT_TRUE(hurtObject->IsDamaged());
    EXPECT_FALSE(hurtObject->IsSelfActive());
    EXPECT_FALSE(soundObject->IsDamaged());
    EXPECT_EQ(TestEvents(), (Events{"healthy.awake 3"}));
    // Activation later does not awaken them either.
    TestEvents().clear();
    hurtObject->SetActive(true);
    EXPECT_TRUE(TestEvents().empty());
}

TEST_F(AwakeAfterLoadQueueTest, AComponentTheRepairAttachesAgainAwakensOnceWithTheOthers)
{
    // A loaded component names its game object, which does not list it (its list was damaged). The repair lists it
    // again; awakening it there, before the transforms have their storage, crashed renderers. It awakens once, in
    // the queue's pass.
    GameObject* owner = MakeGameObject("Owner");
    owner->AddComponentAtFront(CreateOwned<Transform>());
    TestComponent* lost = Make<TestComponent>("lost");
    owner->AddComponentNoAwake(lost);
    owner->RemoveComponentAtIndex(1);
    owner->AttachComponent(lost); // names its game object again, which does not list it

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(owner);
    queue.Add(lost);
    TestEvents().clear();
    LogCapture log;
    queue.CheckConsistency();
    EXPECT_TRUE(TestEvents().empty());
    EXPECT_TRUE(log.Contains("CheckConsistency: GameObject does not reference component TestComponent. Fixing."));
    EXPECT_EQ(owner->GetComponentCount(), 2);
    queue.AwakeLoadedObjects();
    EXPECT_EQ(TestEvents(), (Events{"lost.awake 3"}));
}

TEST_F(AwakeAfterLoadQueueTest, ATransformNoGameObjectClaimsIsDroppedAndItsTreeStaysSound)
{
    // A loaded transform whose game object reference was damaged sits between a parent and a child. Kept, no
    // game object's destruction would take it along, and its father link outlived the parent it named.
    GameObject* parentObject = MakeGameObject("Parent");
    Transform* parent = CreateOwned<Transform>();
    parentObject->AddComponentAtFront(parent);
    Transform* orphan = CreateOwned<Transform>();
    orphan->SetParentInternal(parent);
    GameObject* childObject = MakeGameObject("Child");
    Transform* child = CreateOwned<Transform>();
    childObject->AddComponentAtFront(child);
    child->SetParentInternal(orphan);
    const InstanceID orphanID = orphan->GetInstanceID();

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::initializer_list<Object*>{parentObject, parent, orphan, childObject, child})
        queue.Add(object);
    LogCapture log;
    queue.CheckConsistency();

    EXPECT_TRUE(log.Contains("A Transform was loaded without a game object; it is dropped")) << log.Text();
    EXPECT_EQ(FindObjectInInstanceIDMap(orphanID), nullptr);
    EXPECT_TRUE(parent->GetChildrenInternal().empty());
    EXPECT_EQ(child->GetParent(), nullptr);
    queue.AwakeLoadedObjects();
    EXPECT_EQ(child->GetRoot(), child);
}

TEST_F(AwakeAfterLoadQueueTest, ADroppedTransformGivesUpTheStorageARepairAlreadyBuiltForItsTree)
{
    // The dropped transform is the root of a storage an earlier repair built; its child kept pointing into it.
    Transform* orphan = CreateOwned<Transform>();
    GameObject* childObject = MakeGameObject("Child");
    Transform* child = CreateOwned<Transform>();
    child->SetParentInternal(orphan);
    orphan->GetChildrenInternal().push_back(child);
    childObject->AddComponentAtFront(child); // awakens the child: the storage of the orphan's tree is built
    ASSERT_TRUE(orphan->HasHierarchy() && child->HasHierarchy());

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::initializer_list<Object*>{orphan, childObject, child})
        queue.Add(object);
    LogCapture log;
    queue.CheckConsistency();
    EXPECT_TRUE(log.Contains("A Transform was loaded without a game object; it is dropped")) << log.Text();
    queue.AwakeLoadedObjects();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetRoot(), child);
    EXPECT_EQ(child->CountTransforms(), 1u);
}

TEST_F(AwakeAfterLoadQueueTest, ATransformMergedAwayLivesUntilEveryRepairHasRun)
{
    // Damaged lists: a game object holds two transforms, and a second game object may list the one the first
    // merges away. Destroyed at the merge, the second game object's repair read it after it was freed; now it is
    // destroyed after the repairs unless the second game object claimed it.
    for (const bool listedTwice : {true, false})
    {
        SCOPED_TRACE(listedTwice ? "listed by a second game object" : "listed by its own game object only");
        GameObject* first = MakeGameObject("First");
        Transform* kept = CreateOwned<Transform>();
        first->AddComponentNoAwake(kept);
        Transform* merged = CreateOwned<Transform>();
        GameObject* second = listedTwice ? MakeGameObject("Second") : nullptr;
        if (listedTwice)
            second->AddComponentNoAwake(merged);
        first->AddComponentNoAwake(merged); // names the first game object
        const InstanceID mergedID = merged->GetInstanceID();

        AwakeAfterLoadQueue queue(kMemTempAlloc);
        for (Object* object : std::initializer_list<Object*>{first, kept, merged, second})
            if (object != nullptr)
                queue.Add(object);
        LogCapture log;
        queue.CheckConsistency();

        EXPECT_TRUE(log.Contains("GameObject has multiple Transform components! Merged into single one.")) << log.Text();
        EXPECT_FALSE(log.Contains("was loaded without a game object")) << log.Text();
        ASSERT_EQ(first->GetComponentCount(), 1);
        EXPECT_EQ(first->GetComponentAtIndex(0), kept);
        if (listedTwice)
        {
            EXPECT_TRUE(log.Contains("Component (Transform) has a broken GameObject reference. Fixing!")) << log.Text();
            ASSERT_EQ(FindObjectInInstanceIDMap(mergedID), merged);
            EXPECT_EQ(merged->GetGameObjectPtr(), second);
            ASSERT_EQ(second->GetComponentCount(), 1);
            EXPECT_EQ(second->GetComponentAtIndex(0), merged);
        }
        else
        {
            EXPECT_EQ(FindObjectInInstanceIDMap(mergedID), nullptr);
        }
        queue.AwakeLoadedObjects();
    }
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"

using Events = std::vector<std::string>;

namespace
{
// Fixture with one active game object that hosts the behaviours of a test. Adding an enabled
// behaviour registers it with the managers; a manager pass then appends "label.Update" style
// events to the shared event list, which the tests compare in order.
class BehaviourManagerTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        m_Host = MakeGameObject("Host");
    }

    // The fields are filled in before the component is added, because adding an enabled behaviour
    // to the active host registers it at once under its queue index. With `enabled` false nothing
    // is registered until a test enables it.
    TestBehaviour* Add(const char* label, int queueIndex = 0, bool enabled = true)
    {
        TestBehaviour* behaviour = CreateOwned<TestBehaviour>();
        behaviour->SetEnabled(enabled);
        behaviour->m_Label = label;
        behaviour->m_QueueIndex = queueIndex;
        behaviour->m_JoinsFixedUpdate = true;
        behaviour->m_JoinsLateUpdate = true;
        m_Host->AddComponentInternal(behaviour);
        return behaviour;
    }

    /// The events of one BehaviourManager pass.
    Events UpdatePass()
    {
        // Drops the register events left by Add, so the result holds what happened during this one
        // pass.
        TestEvents().clear();
        GetBehaviourManager().Update();
        return TestEvents();
    }

    GameObject* m_Host = nullptr;
};

// The update hooks capture nothing and reach the second behaviour through this pointer, so a test
// sets it before its first pass.
TestBehaviour* s_Other = nullptr;
} // namespace

TEST_F(BehaviourManagerTest, QueueIndicesRunInAscendingOrderAndRegistrationOrderWithin)
{
    // Added as 50, 0, -100, 0 and run as -100, 0, 0, 50; the two behaviours at 0 keep the order in
    // which they were added.
    Add("late", 50);
    Add("zero");
    Add("early", -100);
    Add("zero2");
    EXPECT_EQ(UpdatePass(), (Events{"early.Update", "zero.Update", "zero2.Update", "late.Update"}));

    TestEvents().clear();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(TestEvents(), (Events{"early.FixedUpdate", "zero.FixedUpdate", "zero2.FixedUpdate", "late.FixedUpdate",
                                    "early.LateUpdate", "zero.LateUpdate", "zero2.LateUpdate", "late.LateUpdate"}));
}

TEST_F(BehaviourManagerTest, ABehaviourEnabledDuringAPassWaitsForTheNextPass)
{
    TestBehaviour* first = Add("first");
    // Index 100 comes after the index 0 of `first`, so the pass has not reached this queue yet
    // when the hook enables the behaviour, and it still has to wait.
    TestBehaviour* waiting = Add("waiting", 100);
    waiting->SetEnabled(false);
    s_Other = waiting;
    first->m_OnUpdate = [](TestBehaviour&) { s_Other->SetEnabled(true); };

    // The hook runs before its behaviour records its own update, hence "waiting.register" precedes
    // "first.Update".
    EXPECT_EQ(UpdatePass(), (Events{"waiting.register", "first.Update"}));
    EXPECT_EQ(UpdatePass(), (Events{"first.Update", "waiting.Update"}));
}

TEST_F(BehaviourManagerTest, ABehaviourDisabledBeforeItsTurnIsSkipped)
{
    TestBehaviour* first = Add("first");
    TestBehaviour* second = Add("second");
    Add("third");
    s_Other = second;
    first->m_OnUpdate = [](TestBehaviour&) { s_Other->SetEnabled(false); };

    // `second` was in the list when the pass began, but leaving it before its turn is enough to be
    // passed over; `third` still runs.
    EXPECT_EQ(UpdatePass(), (Events{"second.unregister", "first.Update", "third.Update"}));
    EXPECT_EQ(UpdatePass(), (Events{"first.Update", "third.Update"}));
}

TEST_F(BehaviourManagerTest, ABehaviourReenabledBeforeItsTurnMovesToTheEndOfItsQueueNextPass)
{
    TestBehaviour* first = Add("first");
    TestBehaviour* second = Add("second");
    Add("third");
    s_Other = second;
    first->m_OnUpdate = [](TestBehaviour&)
    {
        s_Other->SetEnabled(false);
        s_Other->SetEnabled(true);
    };

    EXPECT_EQ(UpdatePass(), (Events{"second.unregister", "second.register", "first.Update", "third.Update"}));
    // Rejoining appends: first, second, third becomes first, third, second. The absence of
    // register events here shows that the hook did not act again in the second pass.
    EXPECT_EQ(UpdatePass(), (Events{"first.Update", "third.Update", "second.Update"}));
}

TEST_F(BehaviourManagerTest, ABehaviourDisablingItselfLeavesTheLists)
{
    TestBehaviour* self = Add("self");
    Add("other");
    self->m_OnUpdate = [](TestBehaviour& behaviour) { behaviour.SetEnabled(false); };

    // The behaviour leaves the list while it is the one being visited, and the pass must still
    // find its way to `other`.
    EXPECT_EQ(UpdatePass(), (Events{"self.unregister", "self.Update", "other.Update"}));
    EXPECT_EQ(UpdatePass(), (Events{"other.Update"}));
}

TEST_F(BehaviourManagerTest, AQueueIndexCreatedDuringAPassIsVisitedButEmpty)
{
    TestBehaviour* first = Add("first");
    // No behaviour ever used queue index 7 before this pass.
    TestBehaviour* newcomer = Add("newcomer", 7, false);
    // Added disabled, so queue 7 comes into being only when the hook enables the newcomer, while
    // the pass is still in queue 0.
    s_Other = newcomer;
    first->m_OnUpdate = [](TestBehaviour&) { s_Other->SetEnabled(true); };

    EXPECT_EQ(UpdatePass(), (Events{"newcomer.register", "first.Update"}));
    EXPECT_EQ(UpdatePass(), (Events{"first.Update", "newcomer.Update"}));
}

TEST_F(BehaviourManagerTest, ADestroyedBehaviourLeavesTheLists)
{
    TestBehaviour* doomed = Add("doomed");
    Add("other");
    // Destroyed while registered: a list that kept it would lead the next pass to a freed object.
    DeleteObjectInstance(doomed);
    EXPECT_EQ(UpdatePass(), (Events{"other.Update"}));
}

TEST_F(BehaviourManagerTest, UpdateManagerRunsUpdateOfTheBehavioursThatJoinIt)
{
    TestBehaviour* a = Add("a");
    TestBehaviour* b = Add("b");
    BehaviourListNode joinedA(a);
    BehaviourListNode joinedB(b);
    // b joins first but with index 1, so a with index 0 still runs before it.
    GetUpdateManager().AddBehaviour(joinedB, 1);
    GetUpdateManager().AddBehaviour(joinedA, 0);
    TestEvents().clear();
    GetUpdateManager().Update();
    EXPECT_EQ(TestEvents(), (Events{"a.Update", "b.Update"}));

    joinedA.RemoveFromList();
    TestEvents().clear();
    GetUpdateManager().Update();
    EXPECT_EQ(TestEvents(), (Events{"b.Update"}));
    // Both nodes live on this test's stack; taking b out as well leaves the update manager with
    // neither of them when the test ends.
    joinedB.RemoveFromList();
}

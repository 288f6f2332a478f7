// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"

using Events = std::vector<std::string>;

// Gives these tests their own suite name on top of the game object world. They watch the register
// and unregister events to see when a behaviour's enabled flag, its game object's active state and
// its awakening lead to a registration.
class BehaviourTest : public GameObjectTest
{
};

TEST_F(BehaviourTest, BehaviourIsRegisteredExactlyWhileEnabledOnAnActiveGameObject)
{
    GameObject* go = MakeGameObject("Host");
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(go, "b");
    EXPECT_TRUE(behaviour->IsRegistered());
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_TRUE(behaviour->HasEnabledProperty());

    behaviour->SetEnabled(false);
    EXPECT_FALSE(behaviour->IsRegistered());
    go->SetActive(false);
    // Enabled again, but the game object is inactive: both conditions must hold, so the
    // registration waits for SetActive(true).
    behaviour->SetEnabled(true);
    EXPECT_FALSE(behaviour->IsRegistered());
    go->SetActive(true);
    EXPECT_TRUE(behaviour->IsRegistered());
    go->SetActive(false);
    EXPECT_FALSE(behaviour->IsRegistered());
    // Adding registers, disabling unregisters, the next two changes record nothing, then
    // activating registers and deactivating unregisters.
    EXPECT_EQ(TestEvents(), (Events{"b.register", "b.unregister", "b.register", "b.unregister"}));
}

TEST_F(BehaviourTest, EnablingAnEnabledBehaviourOrDisablingADisabledOneDoesNothing)
{
    GameObject* go = MakeGameObject("Host");
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(go, "b");
    TestEvents().clear();
    behaviour->SetEnabled(true);
    EXPECT_TRUE(TestEvents().empty());
    behaviour->SetEnabled(false);
    // Drops the unregister event of the real change above, so that only the repeated disabling is
    // measured.
    TestEvents().clear();
    behaviour->SetEnabled(false);
    EXPECT_TRUE(TestEvents().empty());
    // A second awakening of a registered behaviour registers nothing again.
    behaviour->SetEnabled(true);
    behaviour->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    // The one event comes from SetEnabled(true); the awakening after it adds none.
    EXPECT_EQ(TestEvents(), (Events{"b.register"}));
}

TEST_F(BehaviourTest, DetachedBehaviourIsNotRegistered)
{
    TestBehaviour* behaviour = CreateOwned<TestBehaviour>();
    behaviour->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    // Switched off first so that the next call is a real change and not a repeated enabling, which
    // would do nothing anyway.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_FALSE(behaviour->IsRegistered());
    EXPECT_TRUE(TestEvents().empty());
}

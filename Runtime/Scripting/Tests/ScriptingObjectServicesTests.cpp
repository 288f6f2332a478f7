// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingObjectServices.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/Tests/ScriptingTestBehaviour.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Root -> Child -> Grandchild, each with a transform and an enabled behaviour; the delayed calls are timed by a
// time manager.
class ScriptingObjectServicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The manager must exist and be in the table before any test schedules a destruction,
        // because the delayed calls are recorded there.
        m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(
            TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerDelayedCall, m_Calls);
        m_Root = Make("Root", nullptr);
        m_Child = Make("Child", m_Root);
        m_Grandchild = Make("Grandchild", m_Child);
    }
    void TearDown() override
    {
        // A test may already have destroyed the root, which leaves m_Root dangling, so the ID is
        // looked up instead of the pointer being used. The manager is deleted only after the
        // hierarchy.
        if (InstanceIDToObject(m_RootID) != nullptr)
            DestroyObjectWithRules(m_Root, false);
        DeleteObjectInstance(m_Calls);
    }

    GameObject* Make(const char* name, GameObject* parent)
    {
        // The component names are a variable argument list that the null pointer ends.
        GameObject* gameObject =
            CreateGameObjectWithComponents(core::string(name), "Transform", "ScriptingTestBehaviour", nullptr);
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(&TransformOf(*parent), true);
        // Only the first object made, the root, sets the ID; later calls find it non-zero.
        if (m_RootID == 0)
            m_RootID = gameObject->GetInstanceID();
        return gameObject;
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
    }
    static bool BehaviourEnabled(GameObject* gameObject)
    {
        return static_cast<Behaviour*>(gameObject->FindComponentOfType(TypeOf<ScriptingTestBehaviour>()))->GetEnabled();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so time is available
    // whenever calls are scheduled.
    TimeManagerTestWorld m_Time;
    DelayedCallManager* m_Calls = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    GameObject* m_Grandchild = nullptr;
    InstanceID m_RootID = 0;
};
} // namespace

TEST_F(ScriptingObjectServicesTest, DestroyWithoutDelayDisablesTheBehavioursOfTheObjectAndItsDirectChildren)
{
    // Even a zero delay schedules the destruction instead of doing it at once: the behaviours go
    // off now, yet one record is pending. The grandchild shows that disabling stops one level
    // down.
    Scripting::DestroyObjectFromScripting(m_Root->GetInstanceID(), 0.0f);
    EXPECT_FALSE(BehaviourEnabled(m_Root));
    EXPECT_FALSE(BehaviourEnabled(m_Child));
    EXPECT_TRUE(BehaviourEnabled(m_Grandchild));
    EXPECT_EQ(m_Calls->GetRecordCount(), 1u);

    // The root is gone afterwards, so clearing has to carry out the pending destruction and not
    // just drop its record.
    m_Calls->ClearAll();
    EXPECT_EQ(InstanceIDToObject(m_RootID), nullptr);
}

TEST_F(ScriptingObjectServicesTest, DestroyWithADelayLeavesBehavioursEnabledUntilItRuns)
{
    // Nothing advances the time in this test, so the record stays pending and TearDown destroys
    // the root.
    Scripting::DestroyObjectFromScripting(m_Root->GetInstanceID(), 2.0f);
    EXPECT_TRUE(BehaviourEnabled(m_Root));
    EXPECT_TRUE(BehaviourEnabled(m_Child));
    EXPECT_EQ(m_Calls->GetRecordCount(), 1u);
    EXPECT_NE(InstanceIDToObject(m_RootID), nullptr);
}

TEST_F(ScriptingObjectServicesTest, DestroyingABehaviourDisablesOnlyThatBehaviour)
{
    // The ID passed on is the component's and not its game object's, so neither the parent nor the
    // child object may be affected.
    Component* behaviour = m_Child->FindComponentOfType(TypeOf<ScriptingTestBehaviour>());
    Scripting::DestroyObjectFromScripting(behaviour->GetInstanceID(), 0.0f);
    EXPECT_FALSE(BehaviourEnabled(m_Child));
    EXPECT_TRUE(BehaviourEnabled(m_Root));
    EXPECT_TRUE(BehaviourEnabled(m_Grandchild));
}

TEST_F(ScriptingObjectServicesTest, ProtectedObjectsAndUnknownIDsScheduleNothing)
{
    Scripting::DestroyObjectFromScripting(InstanceID(-999999), 0.0f);
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);

    // With this value set, both the delayed and the immediate route have to refuse the root, the
    // latter even when its second argument is true.
    m_Root->SetHideFlags(64);
    LogCapture log;
    Scripting::DestroyObjectFromScripting(m_Root->GetInstanceID(), 1.0f);
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);
    EXPECT_TRUE(log.Contains("Destroying object \"Root\" is not allowed at this time."));
    EXPECT_FALSE(Scripting::DestroyObjectFromScriptingImmediate(m_Root, true));
    EXPECT_NE(InstanceIDToObject(m_RootID), nullptr);
    // Cleared again before TearDown destroys the root.
    m_Root->SetHideFlags(0);
}

TEST_F(ScriptingObjectServicesTest, ImmediateDestructionDestroysNow)
{
    // m_Child is dangling after this call, so the result is checked from the root's side.
    EXPECT_TRUE(Scripting::DestroyObjectFromScriptingImmediate(m_Child, false));
    EXPECT_EQ(TransformOf(*m_Root).GetChildCount(), 0);
    EXPECT_FALSE(Scripting::DestroyObjectFromScriptingImmediate(nullptr, false));
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test components and behaviours, the messages they handle, and a fixture that builds game objects and tears
// them down again. Every call a test class receives is appended to one event log, so tests can assert order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"

// Messages of the tests: a plain one, one with an int, one scripts receive, one scripts never receive, and one
// with a float that no class handles.
extern MessageDescriptor kTestPingMessage;
extern MessageDescriptor kTestIntMessage;
extern MessageDescriptor kTestScriptMessage;
extern MessageDescriptor kTestNativeOnlyMessage;
extern MessageDescriptor kTestMismatchMessage;

/// The calls test classes received, in order ("<name>.<call>").
std::vector<std::string>& TestEvents();

// Handles kTestPingMessage ("ping"), kTestIntMessage ("int <value>"), "OnLayersChanged" ("layers") and
// "OnDidRemoveComponent" ("removed <label>").
class TestComponent : public Component
{
public:
    explicit TestComponent(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<TestComponent>(); }
    static void InitializeClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(DeactivateKind kind) override;
    void OnGameObjectDestroying() override;
    uint32_t GetSupportedMessages() const override { return m_Supported; }
    void OnSupportedMessagesChanged(uint32_t mask) override;

    void Log(const std::string& call) const;

    std::string m_Label = "component";
    uint32_t m_Supported = 0;
    uint32_t m_LastMaskSeen = 0;
    // Run from the next ping, then cleared.
    void (*m_OnPing)(TestComponent& self) = nullptr;
    void (*m_OnDeactivate)(TestComponent& self) = nullptr;
};

// Inherits the ping handler and overrides the int handler (logging "derived int <value>").
class TestComponentDerived : public TestComponent
{
public:
    explicit TestComponentDerived(MemLabelId label) : TestComponent(label) {}
    const Type* GetType() const override { return TypeOf<TestComponentDerived>(); }
    static void InitializeClass();
};

// A behaviour that can join the three behaviour managers and logs "<name>.Update" and so on.
class TestBehaviour : public Behaviour
{
public:
    explicit TestBehaviour(MemLabelId label);
    const Type* GetType() const override { return TypeOf<TestBehaviour>(); }

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void RegisterWithManagers() override;
    void UnregisterFromManagers() override;

    std::string m_Label = "behaviour";
    int m_QueueIndex = 0;
    bool m_JoinsUpdate = true;
    bool m_JoinsFixedUpdate = false;
    bool m_JoinsLateUpdate = false;
    // Run at the start of this behaviour's next Update, then cleared.
    void (*m_OnUpdate)(TestBehaviour& self) = nullptr;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
};

// Stands in for the scripting layer's script behaviour, which this test program does not link; it takes that
// class's name so that the object model treats it as the script behaviour (awake bucket, message forwarding).
// It receives script-visible messages through a default handler, whose can-handle check answers
// m_AcceptsMessages.
class ScriptBehaviour : public TestBehaviour
{
public:
    explicit ScriptBehaviour(MemLabelId label) : TestBehaviour(label) {}
    const Type* GetType() const override { return TypeOf<ScriptBehaviour>(); }
    static void InitializeClass();
    /// Logs "<label>.awake <mode>", then awakens as every behaviour does.
    void AwakeAfterLoad(int32_t awakeMode) override;

    bool m_AcceptsMessages = true;
};

/// Registers the test classes above; before the type registry's numbering.
void RegisterGameObjectTestClasses();

// Builds game objects with components and destroys everything it built when the test ends.
class GameObjectTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A registered, awakened game object, active when asked.
    GameObject* MakeGameObject(const char* name, bool active = true);
    /// Creates a T (registered) and attaches it to `gameObject` through AddComponentInternal.
    template <typename T> T* AddComponent(GameObject* gameObject, const char* label)
    {
        T* component = CreateOwned<T>();
        component->m_Label = label;
        gameObject->AddComponentInternal(component);
        return component;
    }
    template <typename T> T* CreateOwned()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Owned.push_back(object->GetInstanceID());
        return object;
    }

private:
    std::vector<InstanceID> m_Owned;
};

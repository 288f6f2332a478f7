// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

// Supplies the messages, component classes and fixture on which the game object tests run. Message
// handlers and overridden callbacks append "<label>.<call>" strings to one shared log, so a single
// list comparison checks the order of calls across objects. RegisterGameObjectTestClasses gives
// the type registry the classes, and those that handle messages bring an InitializeClass that
// fills the dispatch table. The fixture empties the log around each test and remembers created
// objects by instance ID, to destroy them afterwards.
MessageDescriptor kTestPingMessage("OnTestPing", kMessageOptionNone);
MessageDescriptor kTestIntMessage("OnTestInt", kMessageOptionNone, TypeOf<NonObjectType::Int>());
MessageDescriptor kTestScriptMessage("OnTestScript", kMessageSendToScripts);
MessageDescriptor kTestNativeOnlyMessage("OnTestNativeOnly", kMessageOptionNone);
MessageDescriptor kTestMismatchMessage("OnTestMismatch", kMessageOptionNone, TypeOf<NonObjectType::Float>());

std::vector<std::string>& TestEvents()
{
    // Built on the first call, so it does not depend on the order in which globals are
    // initialized. It lives until the program ends, which is why the fixture has to clear it.
    static std::vector<std::string> s_Events;
    return s_Events;
}

namespace
{
void HandlePing(Component* receiver, int, MessageData&)
{
    // The cast is unchecked. It holds because this handler is registered for TestComponent only,
    // and a class that inherits it derives from TestComponent.
    TestComponent& self = *static_cast<TestComponent*>(receiver);
    self.Log("ping");
    if (auto action = self.m_OnPing)
    {
        // Cleared before the call, so an action that causes another ping does not run itself
        // again, and one that installs a new action does not have it wiped afterwards.
        self.m_OnPing = nullptr;
        action(self);
    }
}

void HandleLayersChanged(Component* receiver, int, MessageData&)
{
    static_cast<TestComponent*>(receiver)->Log("layers");
}

void HandleRemoved(Component* receiver, int, MessageData& data)
{
    const Component* removed = data.GetData<Component*>();
    // Only test components have this label. Any other component is logged by its class name, so
    // removing a TestBehaviour gives "removed TestBehaviour" whatever its own label says.
    const std::string name = removed->Is<TestComponent>() ? static_cast<const TestComponent*>(removed)->m_Label
                                                          : std::string(removed->GetType()->className);
    static_cast<TestComponent*>(receiver)->Log("removed " + name);
}

void HandleInt(Component* receiver, int, MessageData& data)
{
    static_cast<TestComponent*>(receiver)->Log("int " + std::to_string(data.GetData<int>()));
}

void HandleIntDerived(Component* receiver, int, MessageData& data)
{
    // The prefix shows which registration the dispatch chose: a value of 5 logs "derived int 5"
    // here and "int 5" in HandleInt.
    static_cast<TestComponent*>(receiver)->Log("derived int " + std::to_string(data.GetData<int>()));
}

void ForwardToScript(Component* receiver, int messageIndex, MessageData&)
{
    // One handler serves many messages, so the index is turned back into a name: label "script"
    // and kTestScriptMessage give "script.script OnTestScript".
    TestEvents().push_back(static_cast<ScriptBehaviour*>(receiver)->m_Label + ".script " +
                           MessageDispatchTable::GetMessage(messageIndex).name);
}

bool ScriptAccepts(Component* receiver, int, MessageData&)
{
    // The flag belongs to the receiver, so two script behaviours of the same class can answer
    // differently.
    return static_cast<ScriptBehaviour*>(receiver)->m_AcceptsMessages;
}
} // namespace

void TestComponent::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    // The last argument is the type of the data the handler reads, null when it ignores the data.
    // For the int message it is the type its descriptor declares.
    table.RegisterCallback(TypeOf<TestComponent>(), kTestPingMessage, &HandlePing, nullptr);
    table.RegisterCallback(TypeOf<TestComponent>(), kTestIntMessage, &HandleInt, TypeOf<NonObjectType::Int>());
    table.RegisterCallback(TypeOf<TestComponent>(), kOnLayersChanged, &HandleLayersChanged, nullptr);
    table.RegisterCallback(TypeOf<TestComponent>(), kOnDidRemoveComponent, &HandleRemoved, TypeOf<Component>());
}

void TestComponent::AwakeAfterLoad(int32_t awakeMode)
{
    Log("awake " + std::to_string(awakeMode));
}

void TestComponent::Deactivate(DeactivateKind kind)
{
    // The kind is logged as a number, for example "deactivate 0".
    Log("deactivate " + std::to_string(kind));
    // Runs inside the game object's deactivation pass, after this component's own event is logged.
    // That lets a test call back into the game object midway.
    if (auto action = m_OnDeactivate)
    {
        m_OnDeactivate = nullptr;
        action(*this);
    }
}

void TestComponent::OnGameObjectDestroying()
{
    Log("destroying");
}

void TestComponent::OnSupportedMessagesChanged(uint32_t mask)
{
    // Kept in a field, not logged, so mask changes do not appear in the event lists that tests
    // compare.
    m_LastMaskSeen = mask;
}

void TestComponent::Log(const std::string& call) const
{
    TestEvents().push_back(m_Label + "." + call);
}

void TestComponentDerived::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    // Only the int message is registered again; ping, layer and removal messages still reach the
    // handlers of TestComponent.
    table.RegisterCallback(TypeOf<TestComponentDerived>(), kTestIntMessage, &HandleIntDerived, TypeOf<NonObjectType::Int>());
}

// One node per manager lets the behaviour be in all three lists at once.
TestBehaviour::TestBehaviour(MemLabelId label)
    : Behaviour(label), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
{
}

void TestBehaviour::Update()
{
    if (auto action = m_OnUpdate)
    {
        // Cleared before the call, as in HandlePing. Events the action causes come ahead of this
        // behaviour's ".Update" entry.
        m_OnUpdate = nullptr;
        action(*this);
    }
    TestEvents().push_back(m_Label + ".Update");
}

void TestBehaviour::FixedUpdate()
{
    TestEvents().push_back(m_Label + ".FixedUpdate");
}

void TestBehaviour::LateUpdate()
{
    TestEvents().push_back(m_Label + ".LateUpdate");
}

void TestBehaviour::RegisterWithManagers()
{
    TestEvents().push_back(m_Label + ".register");
    // The flags and the queue index are read only here, so a test must set them before the
    // behaviour registers.
    if (m_JoinsUpdate)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, m_QueueIndex);
    if (m_JoinsFixedUpdate)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, m_QueueIndex);
    if (m_JoinsLateUpdate)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, m_QueueIndex);
}

void TestBehaviour::UnregisterFromManagers()
{
    TestEvents().push_back(m_Label + ".unregister");
    // All three nodes are removed without a look at the flags, so a flag changed after
    // registration cannot leave a node behind.
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
}

void ScriptBehaviour::AwakeAfterLoad(int32_t awakeMode)
{
    // Logged before the base call, so whatever the base class triggers appears after the awake
    // entry.
    TestEvents().push_back(m_Label + ".awake " + std::to_string(awakeMode));
    TestBehaviour::AwakeAfterLoad(awakeMode);
}

void ScriptBehaviour::InitializeClass()
{
    GetMessageDispatchTable().RegisterDefaultHandler(TypeOf<ScriptBehaviour>(), &ForwardToScript, &ScriptAccepts);
}

void RegisterGameObjectTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord component =
        MakeTypeRegistrationRecord<TestComponent, Component>(9101, "TestComponent", "", "Test", kTypeConcrete);
    // Set before RegisterType, so the record already carries the function when it is handed over.
    component.initializeClass = &TestComponent::InitializeClass;
    registry.RegisterType(component);
    TypeRegistrationRecord derived =
        MakeTypeRegistrationRecord<TestComponentDerived, TestComponent>(9102, "TestComponentDerived", "", "Test", kTypeConcrete);
    derived.initializeClass = &TestComponentDerived::InitializeClass;
    registry.RegisterType(derived);
    // TestBehaviour registers no message handlers, so its record needs no initializeClass.
    registry.RegisterType(MakeTypeRegistrationRecord<TestBehaviour, Behaviour>(9103, "TestBehaviour", "", "Test", kTypeConcrete));
    TypeRegistrationRecord script =
        MakeTypeRegistrationRecord<ScriptBehaviour, TestBehaviour>(9104, "ScriptBehaviour", "", "Test", kTypeConcrete);
    script.initializeClass = &ScriptBehaviour::InitializeClass;
    registry.RegisterType(script);
}

void GameObjectTest::SetUp()
{
    TestEvents().clear();
}

// Each ID is looked up again because its object may be gone: a test can destroy objects itself,
// and the second loop meets the game objects that the first one destroyed.
void GameObjectTest::TearDown()
{
    // Game objects first: their deactivation no longer reaches components that are already gone.
    for (InstanceID id : m_Owned)
        if (Object* object = InstanceIDToObjectThreadSafe(id, true); object != nullptr && object->Is<GameObject>())
            DeleteObjectInstance(object);
    // Children were made after their parents: destroy backwards.
    for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
        DeleteObjectInstance(InstanceIDToObjectThreadSafe(*it, true));
    m_Owned.clear();
    // Destruction logs events too; they must not stay behind.
    TestEvents().clear();
}

GameObject* GameObjectTest::MakeGameObject(const char* name, bool active)
{
    GameObject* gameObject = CreateOwned<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    // Comes last, once the object is named and awakened. It has no components yet, so this logs no
    // component events; those added later are awakened as they are attached.
    if (active)
        gameObject->Activate();
    return gameObject;
}

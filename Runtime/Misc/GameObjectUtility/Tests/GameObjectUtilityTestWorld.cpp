// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"

#include <iterator>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/ComponentRequirement/ComponentRequirement.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/GameObjectUtility/Tests/LinkedObjectTestWorld.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

// Supplies the recording half of the test components, registers their classes and relations, and
// runs the life cycle of the rules fixture. Registration gives each recording class an initializer
// that connects it to the message table, so that component messages end up in the same event list
// as the life events. Events, hooks and counters are shared by the whole process, so the fixture
// resets them around each test. It remembers what it made by instance ID, which lets clean-up pass
// over objects a test has already destroyed.
std::atomic<int> TestDeletionProbe::s_Destroyed{0};
std::atomic<int> TestDeletionProbe::s_DestroyedOffMainThread{0};

TestDeletionProbe::~TestDeletionProbe()
{
    // The off-thread count goes up before the total, so a reader who sees the total rise finds the
    // other count up to date.
    if (!Thread::CurrentThreadIsMainThread())
        ++s_DestroyedOffMainThread;
    ++s_Destroyed;
}

std::atomic<int> g_RecordingComponentsDestroyed{0};
std::atomic<int> g_RecordingComponentsDestroyedOffMainThread{0};

// Runs from the destructor of each recording component, on whichever thread deletes it, and
// therefore touches only atomics. The event list is a plain vector without a lock and can't be
// used there.
void CountRecordingComponentDestruction()
{
    if (!Thread::CurrentThreadIsMainThread())
        ++g_RecordingComponentsDestroyedOffMainThread;
    ++g_RecordingComponentsDestroyed;
}

RuleHooks& GetRuleHooks()
{
    static RuleHooks s_Hooks;
    return s_Hooks;
}

std::vector<std::string>& RuleEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

// The Behaviour version is not called, so the component is not registered by it and only leaves an
// event.
void RecordingBehaviourBase::RegisterWithManagers()
{
    RuleEvents().push_back(std::string(GetType()->className) + ".Register");
}

void RecordingBehaviourBase::UnregisterFromManagers()
{
    RuleEvents().push_back(std::string(GetType()->className) + ".Unregister");
}

namespace
{
// Both messages registered with this callback carry the component that was added or removed. With
// a MeshFilter as receiver and a Light as subject, the entry reads
// "MeshFilter.OnDidRemoveComponent Light".
void RecordMessage(Component* receiver, int messageIndex, MessageData& data)
{
    const Component* subject = data.GetData<Component*>();
    RuleEvents().push_back(std::string(receiver->GetType()->className) + "." +
                           MessageDispatchTable::GetMessage(messageIndex).name + " " + subject->GetType()->className);
}

template <typename T> void RecordComponentMessages()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<T>(), kOnDidAddComponent, &RecordMessage, TypeOf<Component>());
    table.RegisterCallback(TypeOf<T>(), kOnDidRemoveComponent, &RecordMessage, TypeOf<Component>());
}

// The name passed here, not the C++ class name, appears in events and is matched by the relation
// lists: TestLight registered as "Light" records "Light.Deactivate1".
template <typename T, typename Base> void Register(PersistentTypeID id, const char* name, uint32_t flags = kTypeConcrete)
{
    TypeRegistrationRecord record = MakeTypeRegistrationRecord<T, Base>(id, name, "", "Test", flags);
    record.initializeClass = &RecordComponentMessages<T>;
    GetTypeRegistry().RegisterType(record);
}

// In each pair the first class requires the second. A class with two requirements takes two rows,
// as TestSteam does.
const RuntimeModuleTypePair kChainPairs[] = {
    {TypeOf<TestChainA>(), TypeOf<TestChainB>()},    {TypeOf<TestChainB>(), TypeOf<TestChainC>()},
    {TypeOf<TestNeedsShape>(), TypeOf<TestShape>()}, {TypeOf<TestSteam>(), TypeOf<TestFire>()},
    {TypeOf<TestSteam>(), TypeOf<TestWater>()},
};
const RuntimeModuleDescriptor kTestModule = {kChainPairs, std::size(kChainPairs)};

void DoNothing() {}

void OnHierarchyMessage(Component* receiver, int messageIndex, MessageData&)
{
    const std::string message = MessageDispatchTable::GetMessage(messageIndex).name;
    RuleEvents().push_back(std::string(receiver->GetName()) + "." + message);
    // The hook is cleared only after the action has returned true. An action that causes further
    // transform messages on hook components is therefore entered again from within, unlike the
    // deactivation and destroying hooks, which are cleared before their call.
    if (auto action = GetRuleHooks().onHierarchyMessage)
        if (action(*receiver, message))
            GetRuleHooks().onHierarchyMessage = nullptr;
}

// The built-in lists with the test conflict appended.
std::vector<ComponentClassNamePair> s_ConflictPairs;
// Must outlive the registration call, because SetComponentRelationLists is given its address, and
// its conflict pointer leads into the vector above.
ComponentRelationLists s_Lists;
} // namespace

void TestHierarchyHook::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    for (const MessageDescriptor* message :
         {&kOnBeforeTransformParentChanged, &kOnTransformParentChanged, &kOnTransformChildrenChanged})
        table.RegisterCallback(TypeOf<TestHierarchyHook>(), *message, &OnHierarchyMessage, nullptr);
}

void RegisterGameObjectUtilityTestClasses()
{
    // Registered apart from the others because it needs its own initializer, for the three
    // transform messages instead of the component ones.
    TypeRegistrationRecord hook =
        MakeTypeRegistrationRecord<TestHierarchyHook, Component>(9521, "TestHierarchyHook", "", "Test", kTypeConcrete);
    hook.initializeClass = &TestHierarchyHook::InitializeClass;
    GetTypeRegistry().RegisterType(hook);
    RegisterLinkedObjectTestClasses();

    // Base classes are registered before the classes derived from them: Renderer before
    // MeshRenderer, TestShape before its box and sphere, TestWater before TestDeepWater. The IDs
    // from 9501 to 9522 are all taken in this function.
    Register<TestCamera, Behaviour>(9501, "Camera");
    Register<TestLight, Behaviour>(9502, "Light");
    Register<TestGUILayer, Behaviour>(9503, "GUILayer");
    Register<TestFlareLayer, Behaviour>(9522, "FlareLayer");
    Register<TestRenderer, Component>(9504, "Renderer", kTypeAbstract);
    Register<TestMeshRenderer, TestRenderer>(9505, "MeshRenderer");
    Register<TestMeshFilter, Component>(9506, "MeshFilter");
    Register<TestBoxCollider, Component>(9507, "BoxCollider");
    Register<TestRigidbody, Component>(9508, "Rigidbody");
    Register<TestChainA, Component>(9509, "TestChainA");
    Register<TestChainB, Component>(9510, "TestChainB");
    Register<TestChainC, Component>(9511, "TestChainC");
    Register<TestNeedsShape, Component>(9512, "TestNeedsShape");
    Register<TestShape, Component>(9513, "TestShape", kTypeAbstract);
    Register<TestShapeBox, TestShape>(9514, "TestShapeBox");
    Register<TestShapeSphere, TestShape>(9515, "TestShapeSphere");
    Register<TestFire, Component>(9516, "TestFire");
    Register<TestWater, Component>(9517, "TestWater");
    Register<TestDeepWater, TestWater>(9518, "TestDeepWater");
    Register<TestSteam, Component>(9519, "TestSteam");
    // Derives directly from Object and receives no component messages, so it goes without the
    // initializer that Register adds.
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<TestDeletionProbe, Object>(9520, "TestDeletionProbe", "", "Test", kTypeConcrete));

    GetRuntimeModuleRegistry().RegisterModule(&kTestModule, DoNothing, DoNothing, DoNothing);

    const ComponentRelationLists& builtin = GetBuiltinComponentRelationLists();
    s_ConflictPairs.assign(builtin.conflictPairs, builtin.conflictPairs + builtin.conflictPairCount);
    s_ConflictPairs.push_back({"TestFire", "TestWater"});
    s_ConflictPairs.push_back({"TestWater", "TestFire"});
    s_Lists = builtin;
    // The pointer is taken after the last push_back, since a growing vector may move its elements
    // and leave an earlier pointer dangling.
    s_Lists.conflictPairs = s_ConflictPairs.data();
    s_Lists.conflictPairCount = s_ConflictPairs.size();
    SetComponentRelationLists(&s_Lists);
}

void GameObjectRulesTest::SetUp()
{
    RuleEvents().clear();
    GetRuleHooks() = RuleHooks();
    g_RecordingComponentsDestroyed = 0;
    g_RecordingComponentsDestroyedOffMainThread = 0;
}

void GameObjectRulesTest::TearDown()
{
    // Lifted first, because a restriction left by a test would refuse the destructions below.
    SetCallbackRestrictions(kCallbackRestrictNone);
    // An action that a test left unused would otherwise run during clean-up, when components
    // deactivate and are destroyed.
    GetRuleHooks() = RuleHooks();
    for (InstanceID id : m_Made)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, true);
    m_Made.clear();
    // Comes after the destructions, so that deletions handed to the thread are finished before the
    // next test resets the counters.
    StopBatchDeleteThread();
    // Comes last, because the clean-up itself records events.
    RuleEvents().clear();
}

GameObject* GameObjectRulesTest::Make(const char* name, std::initializer_list<const char*> components, GameObject* parent)
{
    GameObject* gameObject = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
    Own(gameObject);
    for (const char* component : components)
    {
        core::string error;
        // A failed add marks the test as failed but does not stop it, so the caller still gets an
        // object, without that component.
        EXPECT_NE(AddComponentByName(*gameObject, component, &error), nullptr) << error.c_str();
    }
    if (parent != nullptr)
        TransformOf(gameObject)->SetParent(TransformOf(parent), false);
    // Empties the whole list and not only the events of this object. A test that wants to compare
    // events has to make all its objects before the action it observes.
    RuleEvents().clear();
    return gameObject;
}

void GameObjectRulesTest::Own(GameObject* gameObject)
{
    m_Made.push_back(gameObject->GetInstanceID());
}

// Also finds a RectTransform, which the destruction tests rely on when they pass its result on as
// the component to destroy.
Transform* GameObjectRulesTest::TransformOf(const GameObject* gameObject)
{
    return static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
}

// The Transform is included and comes first for objects from Make, as in "Transform",
// "MeshFilter".
std::vector<std::string> GameObjectRulesTest::ComponentNames(const GameObject* gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        names.push_back(gameObject->GetComponentAtIndex(i)->GetType()->className);
    return names;
}

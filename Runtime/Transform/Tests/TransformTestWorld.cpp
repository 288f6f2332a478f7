// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/Tests/TransformTestWorld.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

namespace
{
// One callback serves the three messages: the index it receives is turned back into the message's
// name, which gives entries such as "B1.OnTransformParentChanged".
void Record(Component* receiver, int messageIndex, MessageData&)
{
    TransformMessages().push_back(std::string(receiver->GetName()) + "." + MessageDispatchTable::GetMessage(messageIndex).name);
}
} // namespace

// The function-local static is built on first use and shared by the whole test program, so the
// fixture clears it on both sides of a test. Callers get a reference and may clear it themselves.
std::vector<std::string>& TransformMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// Runs as the initializeClass hook that RegisterTransformTestClasses puts into the recorder's type
// record.
void TransformMessageRecorder::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    for (const MessageDescriptor* message :
         {&kOnBeforeTransformParentChanged, &kOnTransformParentChanged, &kOnTransformChildrenChanged})
        table.RegisterCallback(TypeOf<TransformMessageRecorder>(), *message, &Record, nullptr);
}

void RegisterTransformTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord recorder = MakeTypeRegistrationRecord<TransformMessageRecorder, Component>(
        9201, "TransformMessageRecorder", "", "Test", kTypeConcrete);
    recorder.initializeClass = &TransformMessageRecorder::InitializeClass;
    registry.RegisterType(recorder);
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestTransformKind, Transform>(9202, "TestTransformKind", "", "Test", kTypeConcrete));
}

// The fresh scene becomes the active one because new roots join the active scene; tests can then
// compare its whole root list.
void TransformTest::SetUp()
{
    m_Scene = GetSceneManager().CreateEmptyScene();
    GetSceneManager().SetActiveScene(m_Scene);
    TransformMessages().clear();
}

void TransformTest::TearDown()
{
    // Game objects first, then their components (children were created after their parents: destroy backwards).
    for (InstanceID id : m_Owned)
        if (Object* object = InstanceIDToObject(id); object != nullptr && object->Is<GameObject>())
            DeleteObjectInstance(object);
    // The fixture keeps instance IDs instead of pointers, so an object that a test has already
    // destroyed is looked up as null here and not reached through a dangling pointer.
    for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
        DeleteObjectInstance(InstanceIDToObject(*it));
    m_Owned.clear();
    TransformMessages().clear();
}

// The transform goes in at the front and the recorder after it, so they have the component indices
// 0 and 1. Tests that remove or read a component by index rely on this.
Transform* TransformTest::MakeTransform(const char* name, Transform* parent)
{
    GameObject* gameObject = CreateOwned<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    Transform* transform = CreateOwned<Transform>();
    transform->Reset();
    gameObject->AddComponentAtFront(transform);
    gameObject->AddComponentInternal(CreateOwned<TransformMessageRecorder>());
    gameObject->Activate();
    if (parent != nullptr)
        transform->SetParent(parent, false);
    // Drops the messages caused by building the object, so a test sees only those of its own
    // edits. A call in the middle of a test therefore also discards what was recorded before it.
    TransformMessages().clear();
    return transform;
}

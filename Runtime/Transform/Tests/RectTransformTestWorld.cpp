// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/Tests/RectTransformTestWorld.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
// Builds game objects with a rect transform and keeps a log of the rect messages they receive.
// Type registration carries InitializeClass, which ties two message indices to RecordRectMessage,
// and that callback appends to one process-wide list. SetUp, TearDown and MakeRect empty the list,
// so a test starts from silence after building its objects.
void RecordRectMessage(Component* receiver, int messageIndex, MessageData&)
{
    RectMessages().push_back(std::string(receiver->GetName()) + "." + MessageDispatchTable::GetMessage(messageIndex).name);
}
} // namespace

std::vector<std::string>& RectMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

void RectMessageRecorder::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<RectMessageRecorder>(), kOnRectTransformDimensionsChange, &RecordRectMessage, nullptr);
    table.RegisterCallback(TypeOf<RectMessageRecorder>(), kOnRectTransformRemoved, &RecordRectMessage, nullptr);
}

void RegisterRectTransformTestClasses()
{
    TypeRegistrationRecord recorder =
        MakeTypeRegistrationRecord<RectMessageRecorder, Component>(9301, "RectMessageRecorder", "", "Test", kTypeConcrete);
    recorder.initializeClass = &RectMessageRecorder::InitializeClass;
    GetTypeRegistry().RegisterType(recorder);
}

void RectTransformTest::SetUp()
{
    TransformTest::SetUp();
    RectMessages().clear();
}

void RectTransformTest::TearDown()
{
    TransformTest::TearDown();
    // Cleared after the base teardown, so messages recorded while it runs do not reach the next
    // test.
    RectMessages().clear();
}

UI::RectTransform* RectTransformTest::MakeRect(const char* name, Transform* parent)
{
    GameObject* gameObject = CreateOwned<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    UI::RectTransform* rect = CreateOwned<UI::RectTransform>();
    rect->Reset();
    // The rect transform goes in before activation and parenting, since SetParent below acts on
    // it.
    gameObject->AddComponentAtFront(rect);
    gameObject->AddComponentInternal(CreateOwned<RectMessageRecorder>());
    gameObject->Activate();
    if (parent != nullptr)
        rect->SetParent(parent, false);
    // This drops the whole log, not just this object's part: build the rects first, then trigger
    // what is to be checked.
    RectMessages().clear();
    return rect;
}

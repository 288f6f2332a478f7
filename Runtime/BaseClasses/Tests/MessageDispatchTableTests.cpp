// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

using Events = std::vector<std::string>;

namespace
{
class MessageDispatchTableTest : public GameObjectTest
{
};

RuntimeTypeIndex IndexOf(const Type* type)
{
    return type->runtimeTypeIndex;
}

void IgnoreMessage(Component*, int, MessageData&) {}
} // namespace

TEST_F(MessageDispatchTableTest, SubclassesInheritHandlersAndOverrideThem)
{
    const MessageDispatchTable& table = GetMessageDispatchTable();
    const int ping = kTestPingMessage.messageIndex;
    const int number = kTestIntMessage.messageIndex;
    EXPECT_TRUE(table.HasHandler(IndexOf(TypeOf<TestComponentDerived>()), ping));
    EXPECT_EQ(table.GetHandler(IndexOf(TypeOf<TestComponentDerived>()), ping),
              table.GetHandler(IndexOf(TypeOf<TestComponent>()), ping));
    EXPECT_NE(table.GetHandler(IndexOf(TypeOf<TestComponentDerived>()), number),
              table.GetHandler(IndexOf(TypeOf<TestComponent>()), number));
    EXPECT_FALSE(table.HasHandler(IndexOf(TypeOf<Component>()), ping));
    EXPECT_FALSE(table.HasHandler(IndexOf(TypeOf<TestComponent>()), kTestMismatchMessage.messageIndex));
    EXPECT_FALSE(table.HasHandler(ComponentPair::kNullTypeIndex, ping));

    GameObject* go = MakeGameObject("Receiver");
    AddComponent<TestComponent>(go, "base");
    AddComponent<TestComponentDerived>(go, "derived");
    AddComponent<TestBehaviour>(go, "deaf");
    TestEvents().clear();
    MessageData data(TypeOf<NonObjectType::Int>(), 5);
    go->SendMessageToComponents(kTestIntMessage, data);
    MessageData none;
    go->SendMessageToComponents(kTestPingMessage, none);
    EXPECT_EQ(TestEvents(), (Events{"base.int 5", "derived.derived int 5", "base.ping", "derived.ping"}));
}

TEST_F(MessageDispatchTableTest, AHandlerWithTheWrongParameterTypeIsDisabled)
{
    MessageDispatchTable table;
    table.SetBaseType(TypeOf<Object>());
    table.RegisterCallback(TypeOf<TestComponent>(), kTestPingMessage, &IgnoreMessage, nullptr);
    table.RegisterCallback(TypeOf<TestComponent>(), kTestMismatchMessage, &IgnoreMessage, TypeOf<NonObjectType::Int>());

    LogCapture log;
    table.Initialize();
    const std::string expected =
        "The message: OnTestMismatch in the class with type index: " + std::to_string(IndexOf(TypeOf<TestComponent>())) +
        " uses a parameter type that is different from the message's parameter type: int != float.";
    EXPECT_TRUE(log.Contains(expected.c_str()));
    EXPECT_FALSE(table.HasHandler(IndexOf(TypeOf<TestComponent>()), kTestMismatchMessage.messageIndex));
    EXPECT_FALSE(table.HasHandler(IndexOf(TypeOf<TestComponentDerived>()), kTestMismatchMessage.messageIndex));
    EXPECT_TRUE(table.HasHandler(IndexOf(TypeOf<TestComponent>()), kTestPingMessage.messageIndex));
    EXPECT_TRUE(table.HasHandler(IndexOf(TypeOf<TestComponentDerived>()), kTestPingMessage.messageIndex));
    EXPECT_EQ(table.GetTypeCount(), GetMessageDispatchTable().GetTypeCount());
    EXPECT_EQ(table.GetMessageCount(), GetMessageList().size());

    table.Clear();
    EXPECT_EQ(table.GetTypeCount(), 0u);
    EXPECT_FALSE(table.HasHandler(IndexOf(TypeOf<TestComponent>()), kTestPingMessage.messageIndex));
}

TEST_F(MessageDispatchTableTest, ScriptsReceiveOnlyMessagesMarkedForScripts)
{
    GameObject* go = MakeGameObject("Scripted");
    AddComponent<TestComponent>(go, "native");
    AddComponent<ScriptBehaviour>(go, "script");
    TestEvents().clear();

    MessageData none;
    go->SendMessageToComponents(kTestScriptMessage, none);
    go->SendMessageToComponents(kTestNativeOnlyMessage, none);
    go->SendMessageToComponents(kTestPingMessage, none);
    EXPECT_EQ(TestEvents(), (Events{"script.script OnTestScript", "native.ping"}));
}

TEST_F(MessageDispatchTableTest, WillHandleMessageAsksScriptsWhetherTheyAct)
{
    GameObject* native = MakeGameObject("Native");
    AddComponent<TestComponent>(native, "native");
    GameObject* scripted = MakeGameObject("Scripted");
    ScriptBehaviour* script = AddComponent<ScriptBehaviour>(scripted, "script");

    struct Case
    {
        const char* text;
        GameObject* gameObject;
        const MessageDescriptor* message;
        bool accepts;
        bool expected;
    };
    const Case kCases[] = {
        {"native handler", native, &kTestPingMessage, true, true},
        {"no handler", native, &kTestScriptMessage, true, false},
        {"script accepts", scripted, &kTestScriptMessage, true, true},
        {"script declines", scripted, &kTestScriptMessage, false, false},
        {"not for scripts", scripted, &kTestNativeOnlyMessage, true, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        script->m_AcceptsMessages = c.accepts;
        EXPECT_EQ(c.gameObject->WillHandleMessage(*c.message), c.expected);
    }
}

TEST_F(MessageDispatchTableTest, AHandlerThatDestroysItsGameObjectEndsTheDelivery)
{
    GameObject* go = MakeGameObject("Fragile");
    TestComponent* first = AddComponent<TestComponent>(go, "first");
    AddComponent<TestComponent>(go, "second");
    first->m_OnPing = [](TestComponent& self) { DeleteObjectInstance(self.GetGameObjectPtr()); };
    TestEvents().clear();

    MessageData none;
    go->SendMessageToComponents(kTestPingMessage, none);
    EXPECT_EQ(TestEvents(), (Events{"first.ping"}));
}

TEST_F(MessageDispatchTableTest, SendingDuringRestrictedCallbacksWarnsButDelivers)
{
    GameObject* go = MakeGameObject("Awakening");
    AddComponent<TestComponent>(go, "a");
    TestEvents().clear();

    const uint32_t previous = SetCallbackRestrictions(kCallbackRestrictSendMessage);
    LogCapture log;
    MessageData none;
    go->SendMessageToComponents(kTestPingMessage, none);
    SetCallbackRestrictions(previous);
    EXPECT_TRUE(log.Contains("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"));
    EXPECT_EQ(TestEvents(), (Events{"a.ping"}));
}

TEST_F(MessageDispatchTableTest, SingleComponentAndDetachedDelivery)
{
    GameObject* go = MakeGameObject("Pair");
    TestComponent* a = AddComponent<TestComponent>(go, "a");
    AddComponent<TestComponent>(go, "b");
    TestComponent* detached = CreateOwned<TestComponent>();
    detached->m_Label = "detached";
    TestEvents().clear();

    MessageData none;
    GameObject::SendMessageToComponent(*a, kTestPingMessage, none);
    a->SendMessageToGameObject(kTestPingMessage, none);
    detached->SendMessageToGameObject(kTestPingMessage, none);
    GameObject::SendMessageToComponent(*detached, kTestScriptMessage, none);
    EXPECT_EQ(TestEvents(), (Events{"a.ping", "a.ping", "b.ping"}));
}

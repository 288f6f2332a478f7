// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object model's start-up for these tests is the global environment of PlayerLoopTests.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/MessageQueue.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Queues messages for named game objects, delivers them, and checks who received what, in which
// order and with which managed argument. The fixture starts the managed runtime, installs
// RecordingSender in place of the scripting layer and creates two receivers. Each delivery the
// sender accepts is appended to s_Deliveries, and the tests read the arguments back through
// Argument. That list is shared by the tests, so TearDown frees its handles and empties it while
// the runtime is still up.
struct Delivery
{
    GameObject* target;
    std::string method;
    uint32_t argumentHandle; // keeps the converted argument alive for the test's checks
};
// Global because the sender is installed as a plain function and has no parameter through which a
// test could pass its own list.
std::vector<Delivery> s_Deliveries;
// Methods no script of the test world has.
const char kUnknownMethod[] = "NoSuchMethod";

bool RecordingSender(GameObject& target, const char* methodName, VelmirObject* argument)
{
    // Returning false tells the queue that the object has no such method. Nothing is recorded, so
    // refused messages don't show up in s_Deliveries.
    if (std::strcmp(methodName, kUnknownMethod) == 0)
        return false;
    s_Deliveries.push_back({&target, methodName, VelmirGCHandleNew(argument)});
    return true;
}

MessageValue IntValue(int32_t value)
{
    // The fields are positional: kind, integer, float, text length, text pointer, element count,
    // element pointer. A value fills just the fields its kind uses and leaves the others zero or
    // null.
    return MessageValue{kMessageValueInteger, value, 0.0f, 0, nullptr, 0, nullptr};
}

MessageValue TextValue(const char* text)
{
    // The length counts bytes, not characters: "h\xC3\xA9llo" shows five characters but has length
    // 6. The cast is there because the field is a non-const pointer.
    return MessageValue{kMessageValueText, 0, 0.0f, int64_t(std::strlen(text)), const_cast<char*>(text), 0, nullptr};
}

MessageValue ArrayValue(MessageValue* elements, int64_t count)
{
    // Only points at the caller's elements, which therefore have to stay alive until Enqueue has
    // returned.
    return MessageValue{kMessageValueArray, 0, 0.0f, 0, nullptr, count, elements};
}

VelmirObject* ElementAt(VelmirObject* array, uintptr_t index)
{
    VelmirObject* element;
    // Copies an object reference out of the array's storage. The stride is the size of a pointer,
    // so this fits arrays of references and not arrays of plain numbers, and the index is not
    // checked here.
    std::memcpy(&element, VelmirArrayAddressAt(static_cast<VelmirArray*>(array), sizeof(element), index), sizeof(element));
    return element;
}

class MessageQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // If this assertion fails, the test body is skipped but TearDown still runs, which is why
        // the two object pointers start as null.
        ASSERT_NE(VelmirInitializeRootDomain("MessageQueueTests"), nullptr);
        SetScriptMessageSender(&RecordingSender);
        // The names given here are the ones Enqueue addresses. The null closes the list of
        // component names.
        m_Receiver = CreateGameObjectWithComponents(core::string("Receiver"), "Transform", nullptr);
        m_Other = CreateGameObjectWithComponents(core::string("Other"), "Transform", nullptr);
    }
    void TearDown() override
    {
        // The handles belong to the running runtime, so they are freed before it shuts down.
        for (const Delivery& delivery : s_Deliveries)
            VelmirGCHandleFree(delivery.argumentHandle);
        s_Deliveries.clear();
        SetScriptMessageSender(nullptr);
        DestroyObjectWithRules(m_Receiver, false);
        DestroyObjectWithRules(m_Other, false);
        VelmirRuntimeShutdown();
    }

    // Gives null when the message was delivered with a null argument. The index is not checked, so
    // the tests assert the number of deliveries first.
    VelmirObject* Argument(size_t index) const { return VelmirGCHandleGetTarget(s_Deliveries[index].argumentHandle); }

    MessageQueue m_Queue;
    GameObject* m_Receiver = nullptr;
    GameObject* m_Other = nullptr;
};

TEST_F(MessageQueueTest, MessagesReachTheirNamedObjectsInQueueOrder)
{
    m_Queue.Enqueue("Receiver", "First", IntValue(1));
    m_Queue.Enqueue("Other", "Second", TextValue("two"));
    m_Queue.Enqueue("Receiver", "Third", IntValue(3));
    EXPECT_EQ(m_Queue.GetCount(), 3u);
    // Capturing starts before the delivery, so the empty text checked below means that three good
    // messages log nothing.
    LogCapture log;
    DeliverQueuedMessages(m_Queue);
    ASSERT_EQ(s_Deliveries.size(), 3u);
    EXPECT_EQ(s_Deliveries[0].target, m_Receiver);
    EXPECT_EQ(s_Deliveries[0].method, "First");
    EXPECT_EQ(s_Deliveries[1].target, m_Other);
    EXPECT_EQ(s_Deliveries[1].method, "Second");
    EXPECT_EQ(s_Deliveries[2].method, "Third");
    EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(Argument(2))), 3);
    EXPECT_EQ(m_Queue.GetCount(), 0u);
    EXPECT_EQ(log.Text(), "");

    // The first delivery emptied the queue, so a second one must not send anything again.
    DeliverQueuedMessages(m_Queue);
    EXPECT_EQ(s_Deliveries.size(), 3u);
}

TEST_F(MessageQueueTest, UnknownObjectsAndMissingReceiversAreReportedAndTheRestDelivered)
{
    // Both failing messages stand before the good one, so the third arrives only if delivery goes
    // on after each kind of failure. Its value 3 tells it apart from the refused 2.
    m_Queue.Enqueue("Nobody", "Hello", IntValue(1));
    m_Queue.Enqueue("Receiver", kUnknownMethod, IntValue(2));
    m_Queue.Enqueue("Receiver", "Hello", IntValue(3));
    LogCapture log;
    DeliverQueuedMessages(m_Queue);
    EXPECT_TRUE(log.Contains("SendMessage: object Nobody not found!\n")) << log.Text();
    EXPECT_TRUE(log.Contains("SendMessage: object Receiver does not have receiver for function NoSuchMethod!\n")) << log.Text();
    ASSERT_EQ(s_Deliveries.size(), 1u);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(Argument(0))), 3);
}

TEST_F(MessageQueueTest, WithoutTheScriptingLayerNoScriptReceives)
{
    // With no sender installed, the object is still found by name, and the outcome is logged as a
    // missing receiver, not as a missing object.
    SetScriptMessageSender(nullptr);
    m_Queue.Enqueue("Receiver", "Hello", IntValue(1));
    LogCapture log;
    DeliverQueuedMessages(m_Queue);
    EXPECT_TRUE(log.Contains("SendMessage: object Receiver does not have receiver for function Hello!\n")) << log.Text();
}

TEST_F(MessageQueueTest, ArgumentsArriveAsManagedValues)
{
    char producerText[] = "h\xC3\xA9llo";
    MessageValue elements[3] = {IntValue(-7), TextValue("x"), MessageValue{kMessageValueFloat, 0, 2.5f, 0, nullptr, 0, nullptr}};
    m_Queue.Enqueue("Receiver", "Text", TextValue(producerText));
    m_Queue.Enqueue("Receiver", "Array", ArrayValue(elements, 3));
    // Kind 9 is one the conversion does not know. The message is still delivered, with null as its
    // argument.
    m_Queue.Enqueue("Receiver", "Unknown", MessageValue{9, 0, 0.0f, 0, nullptr, 0, nullptr});
    // The queue holds copies: the producer's storage may change right after the call.
    producerText[0] = 'X';
    // The array was queued with -7 here, so reading 100 back would mean that the queue had kept
    // the producer's pointer.
    elements[0].intValue = 100;
    DeliverQueuedMessages(m_Queue);
    ASSERT_EQ(s_Deliveries.size(), 3u);

    EXPECT_EQ(VelmirObjectGetClass(Argument(0)), VelmirGetCorlibClass(kVelmirCorlibString));
    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(Argument(0))), "h\xC3\xA9llo");

    VelmirObject* array = Argument(1);
    // The managed array is a one-dimensional array of objects whatever it holds, so numbers sit in
    // it boxed and have to be unboxed below.
    EXPECT_EQ(VelmirObjectGetClass(array), VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1));
    ASSERT_EQ(VelmirArrayGetLength(static_cast<VelmirArray*>(array)), 3u);
    EXPECT_EQ(VelmirObjectGetClass(ElementAt(array, 0)), VelmirGetCorlibClass(kVelmirCorlibInt32));
    EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(ElementAt(array, 0))), -7);
    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(ElementAt(array, 1))), "x");
    EXPECT_EQ(VelmirObjectGetClass(ElementAt(array, 2)), VelmirGetCorlibClass(kVelmirCorlibSingle));
    EXPECT_EQ(*static_cast<float*>(VelmirObjectUnbox(ElementAt(array, 2))), 2.5f);

    EXPECT_EQ(Argument(2), nullptr);
}

TEST_F(MessageQueueTest, TextTakesItsLengthEmptyListsStayArraysAndUnknownKindsArriveAsNull)
{
    char letters[] = "abcdef";
    MessageValue mixed[2] = {IntValue(1), MessageValue{7, 0, 0.0f, 0, nullptr, 0, nullptr}};
    // Length 3 over "abcdef" must give "abc": the stated length decides, not the terminating zero.
    m_Queue.Enqueue("Receiver", "Short", MessageValue{kMessageValueText, 0, 0.0f, 3, letters, 0, nullptr});
    // A null pointer with a length of 4 must not be read. It arrives as an empty string rather
    // than as null.
    m_Queue.Enqueue("Receiver", "NoText", MessageValue{kMessageValueText, 0, 0.0f, 4, nullptr, 0, nullptr});
    m_Queue.Enqueue("Receiver", "Empty", ArrayValue(nullptr, 0));
    // An unknown kind inside a list becomes a null element, so the list keeps its length of 2 and
    // its other element.
    m_Queue.Enqueue("Receiver", "Mixed", ArrayValue(mixed, 2));
    // These three messages follow the four above, so they become deliveries 4 to 6 of seven.
    for (int32_t kind : {0, 1, 6})
        m_Queue.Enqueue("Receiver", "Kind", MessageValue{kind, 0, 0.0f, 0, nullptr, 0, nullptr});
    DeliverQueuedMessages(m_Queue);
    ASSERT_EQ(s_Deliveries.size(), 7u);

    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(Argument(0))), "abc");
    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(Argument(1))), "");
    VelmirObject* empty = Argument(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(empty), VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1));
    EXPECT_EQ(VelmirArrayGetLength(static_cast<VelmirArray*>(empty)), 0u);
    VelmirObject* array = Argument(3);
    ASSERT_EQ(VelmirArrayGetLength(static_cast<VelmirArray*>(array)), 2u);
    EXPECT_NE(ElementAt(array, 0), nullptr);
    EXPECT_EQ(ElementAt(array, 1), nullptr);
    for (size_t i = 4; i < 7; ++i)
        EXPECT_EQ(Argument(i), nullptr) << i;
}

TEST_F(MessageQueueTest, ValuesBelowTheTenthLevelArriveAsNull)
{
    // Eleven nested arrays, each holding the next; the innermost holds an integer.
    MessageValue levels[12];
    // levels[0] to levels[10] are the eleven arrays and levels[11] is the integer, so the integer
    // sits on level 12, below the limit.
    levels[11] = IntValue(5);
    for (int i = 10; i >= 0; --i)
        levels[i] = ArrayValue(&levels[i + 1], 1);
    m_Queue.Enqueue("Receiver", "Deep", levels[0]);
    DeliverQueuedMessages(m_Queue);
    ASSERT_EQ(s_Deliveries.size(), 1u);
    VelmirObject* level = Argument(0);
    // The argument itself is level 1. With a limit of 10 the loop steps down nine times and ends
    // on level 10.
    for (int depth = 1; depth < kMaxMessageValueDepth; ++depth)
    {
        ASSERT_NE(level, nullptr) << depth;
        level = ElementAt(level, 0);
    }
    // Level 10 is still an array; its element, the eleventh level, is null.
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(static_cast<VelmirArray*>(level)), 1u);
    EXPECT_EQ(ElementAt(level, 0), nullptr);
}

TEST_F(MessageQueueTest, TheLoopStepDeliversTheGlobalQueue)
{
    RegisterMessageQueueCallbacks();
    PlayerLoopStepFunction step = PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateProcessWebSendMessages];
    ASSERT_NE(step, nullptr);
    // This is the queue the loop step drains, not the fixture's m_Queue.
    GetMessageQueue().Enqueue("Receiver", "FromLoop", IntValue(1));
    step();
    // The callback table outlives this test, so the slot is emptied to keep the step out of later
    // ones.
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateProcessWebSendMessages] = nullptr;
    ASSERT_EQ(s_Deliveries.size(), 1u);
    EXPECT_EQ(s_Deliveries[0].method, "FromLoop");
    EXPECT_EQ(GetMessageQueue().GetCount(), 0u);
}

// Runs without the fixture, so queueing does not depend on a runtime it started. The queue goes
// out of scope with both messages still inside, which is when the copied array and its text have
// to be released.
TEST(MessageQueue, UndeliveredMessagesAreFreedWithTheQueue)
{
    MessageValue elements[2] = {TextValue("a"), IntValue(1)};
    MessageQueue queue;
    queue.Enqueue("Somebody", "Later", ArrayValue(elements, 2));
    // A null object name and a null method name are accepted and counted like others.
    queue.Enqueue(nullptr, nullptr, TextValue(""));
    EXPECT_EQ(queue.GetCount(), 2u);
}
} // namespace

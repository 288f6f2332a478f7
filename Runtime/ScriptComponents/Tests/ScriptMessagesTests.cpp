// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptMessages.h"

#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/DisallowedCallsScope.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace ScriptBehaviourTests
{
namespace
{
// Exercises message delivery to script behaviours by two routes: engine messages, where a
// descriptor travels with typed MessageData, and SendScriptingMessage, which takes a method name
// and at most one managed value. The fixture puts one Receiver script on the object A; tests that
// need a second receiver add it themselves. Both send helpers clear the shared event list, send,
// and return what the scripts recorded, so an expected list covers exactly one send.
MessageDescriptor s_OnTestNudge("OnTestNudge", kMessageSendToScripts | kMessageHasMaskBit, TypeOf<NonObjectType::Float>());
MessageDescriptor s_OnTestEnabledOnly("OnTestEnabledOnly", kMessageSendToScripts | kMessageScriptsOnlyWhenEnabled);
MessageDescriptor s_OnTestCount("OnTestCount", kMessageSendToScripts, TypeOf<NonObjectType::Int>());
MessageDescriptor s_OnTestFlag("OnTestFlag", kMessageSendToScripts, TypeOf<NonObjectType::Bool>());
MessageDescriptor s_OnTestObject("OnTestObject", kMessageSendToScripts, TypeOf<Transform>());
MessageDescriptor s_OnTestManaged("OnTestManaged", kMessageSendToScripts, TypeOf<NonObjectType::ManagedObject>());

ScriptingObjectPtr BoxFloat(float value)
{
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &value);
}

ScriptingObjectPtr NewPayload(const char* className)
{
    // The class is looked up by name in the Tests namespace, so a test can choose between Payload,
    // which the receiver's method takes, and OtherPayload, which doesn't fit it.
    VelmirImage* image =
        ScriptingAssemblyGetImage(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), "BehaviourScripts.dll"));
    return ScriptingInstantiateObject(VelmirClassFromName(image, "Tests", className));
}

class ScriptMessagesTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        m_Object = MakeGameObject("A");
        m_Receiver = AddScript(*m_Object, "Receiver");
        // Anything recorded while the script was added is dropped, so a test starts from an empty
        // list.
        ScriptEvents().clear();
    }

    // The result is returned by value, so the next send, which clears the shared list, leaves it
    // alone.
    Events Send(const MessageDescriptor& message, MessageData data)
    {
        ScriptEvents().clear();
        m_Object->SendMessageToComponents(message, data);
        return ScriptEvents();
    }

    // `expected` is the result SendScriptingMessage should give. True means that a receiver was
    // found, not that its method ran: TakeInt sent without a value records nothing and still gives
    // true.
    Events SendByName(const char* name, ScriptingObjectPtr value, bool expected = true)
    {
        ScriptEvents().clear();
        EXPECT_EQ(SendScriptingMessage(*m_Object, name, value), expected) << name;
        return ScriptEvents();
    }

    GameObject* m_Object = nullptr;
    ScriptBehaviour* m_Receiver = nullptr;
};
} // namespace

TEST_F(ScriptMessagesTest, EngineMessagesPassEachDataKindAsItsArgument)
{
    EXPECT_EQ(Send(s_OnTestNudge, MessageData(TypeOf<NonObjectType::Float>(), 2.5f)), (Events{"A.OnTestNudge 2.5"}));
    EXPECT_EQ(Send(s_OnTestCount, MessageData(TypeOf<NonObjectType::Int>(), int32_t{-7})), (Events{"A.OnTestCount -7"}));
    // A Bool message carries its value as an int32, and any non-zero value has to arrive as true;
    // 7 checks that the script doesn't get the raw number.
    EXPECT_EQ(Send(s_OnTestFlag, MessageData(TypeOf<NonObjectType::Bool>(), int32_t{7})), (Events{"A.OnTestFlag true"}));
    EXPECT_EQ(Send(s_OnTestFlag, MessageData(TypeOf<NonObjectType::Bool>(), int32_t{0})), (Events{"A.OnTestFlag false"}));
    Object* transform = m_Object->FindComponentOfType(TypeOf<Transform>());
    EXPECT_EQ(Send(s_OnTestObject, MessageData(TypeOf<Transform>(), transform)), (Events{"A.OnTestObject own transform"}));

    // A managed object is passed by filling the fields by hand: the type tag, and the object
    // pointer stored as a 64-bit integer.
    MessageData managed;
    managed.type = TypeOf<NonObjectType::ManagedObject>();
    managed.scriptingObject = reinterpret_cast<uint64_t>(NewPayload("Payload"));
    EXPECT_EQ(Send(s_OnTestManaged, managed), (Events{"A.OnTestManaged payload"}));
}

TEST_F(ScriptMessagesTest, AManagedObjectOfTheWrongClassIsReportedAndNotDelivered)
{
    // The type tag is the one the descriptor expects, so only the object's own class, compared
    // with the method's parameter, can reveal the mismatch.
    MessageData managed;
    managed.type = TypeOf<NonObjectType::ManagedObject>();
    managed.scriptingObject = reinterpret_cast<uint64_t>(NewPayload("OtherPayload"));
    LogCapture log;
    EXPECT_EQ(Send(s_OnTestManaged, managed), Events{});
    EXPECT_TRUE(
        log.Contains("OnTestManaged couldn't be called because the expected parameter Payload doesn't match OtherPayload."))
        << log.Text();
}

TEST_F(ScriptMessagesTest, ADisabledBehaviourGetsOnlyMessagesWithoutTheEnabledOnlyOption)
{
    EXPECT_EQ(Send(s_OnTestEnabledOnly, MessageData()), (Events{"A.OnTestEnabledOnly"}));
    m_Receiver->SetEnabled(false);
    EXPECT_EQ(Send(s_OnTestEnabledOnly, MessageData()), Events{});
    // OnTestNudge lacks the enabled-only flag, so the same disabled behaviour still receives it.
    EXPECT_EQ(Send(s_OnTestNudge, MessageData(TypeOf<NonObjectType::Float>(), 1.0f)), (Events{"A.OnTestNudge 1"}));
}

TEST_F(ScriptMessagesTest, SupportedMessagesNameTheMaskMessagesTheScriptAnswers)
{
    // The index is used as a shift count below, and shifting by a negative count is undefined, so
    // the test stops here if no index was given.
    ASSERT_GE(s_OnTestNudge.messageIndex, 0);
    EXPECT_EQ(m_Receiver->GetSupportedMessages(), 1u << s_OnTestNudge.messageIndex);
    // The object's mask may hold bits from its other components, so only this one bit is tested,
    // while the script's own mask has to match exactly.
    EXPECT_NE(m_Object->GetSupportedMessages() & (1u << s_OnTestNudge.messageIndex), 0u);
}

TEST_F(ScriptMessagesTest, SendMessageConvertsBetweenTheNumericKinds)
{
    EXPECT_EQ(SendByName("TakeFloat", BoxInt(3)), (Events{"A.TakeFloat 3"}));
    EXPECT_EQ(SendByName("TakeDouble", BoxInt(3)), (Events{"A.TakeDouble 3"}));
    EXPECT_EQ(SendByName("TakeDouble", BoxFloat(0.5f)), (Events{"A.TakeDouble 0.5"}));
    // Float to int drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2, where rounding
    // down would give -3.
    EXPECT_EQ(SendByName("TakeInt", BoxFloat(2.7f)), (Events{"A.TakeInt 2"}));
    EXPECT_EQ(SendByName("TakeInt", BoxFloat(-2.7f)), (Events{"A.TakeInt -2"}));
    EXPECT_EQ(SendByName("TakeInt", BoxInt(9)), (Events{"A.TakeInt 9"}));
    EXPECT_EQ(SendByName("TakeString", reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("text"))),
              (Events{"A.TakeString text"}));
    // TakeObject records its call under the OnTestManaged text, hence the different name in the
    // expected event.
    EXPECT_EQ(SendByName("TakeObject", NewPayload("Payload")), (Events{"A.OnTestManaged payload"}));
}

TEST_F(ScriptMessagesTest, AValueThatFitsNoDirectConversionGoesThroughInvokeMember)
{
    LogCapture log;
    const Events events = SendByName("TakeString", BoxInt(4));
    ASSERT_FALSE(events.empty());
    // Only the first event is pinned: the fallback must be entered with the method's name. What it
    // records or logs afterwards is left open.
    EXPECT_EQ(events.front(), "A.InvokeMember TakeString");
}

TEST_F(ScriptMessagesTest, ParameterCountMismatchesAreReportedAndAValueForNoParameterIsDropped)
{
    LogCapture log;
    // A null value means a call without arguments, so a method with one parameter is refused and
    // the reason is logged.
    EXPECT_EQ(SendByName("TakeInt", nullptr), Events{});
    EXPECT_TRUE(log.Contains("Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no parameters but "
                             "the function requires 1."))
        << log.Text();
    // Cleared so that the next check can't be satisfied by text from the TakeInt failure.
    log.Clear();
    EXPECT_EQ(SendByName("TakeTwo", BoxInt(1)), Events{});
    EXPECT_TRUE(log.Contains("Failed to call function TakeTwo of class Receiver\nCalling function TakeTwo with 1 parameter but "
                             "the function requires 2."))
        << log.Text();
    // The opposite mismatch is no error: Plain takes nothing, so the value is dropped and the
    // method still runs.
    EXPECT_EQ(SendByName("Plain", BoxInt(1)), (Events{"A.Plain"}));
}

TEST_F(ScriptMessagesTest, InactiveObjectsAndMissingReceiversGiveFalse)
{
    EXPECT_EQ(SendByName("Nowhere", nullptr, false), Events{});
    // Plain exists on the receiver, so false can come only from the object being inactive.
    m_Object->SetActive(false);
    EXPECT_EQ(SendByName("Plain", nullptr, false), Events{});
}

TEST_F(ScriptMessagesTest, AReceiverDestroyingItsObjectEndsTheDelivery)
{
    // With two receivers on the object, a delivery that carried on after the destruction would
    // record A.Plain twice.
    AddScript(*m_Object, "Receiver");
    SetScriptHook("A.Plain", [](ScriptBehaviour& self) { DestroyObjectWithRules(&self.GetGameObject(), false); });
    const Events events = SendByName("Plain", nullptr);
    EXPECT_EQ(Only(events, {"A.Plain"}), (Events{"A.Plain"}));
}

TEST_F(ScriptMessagesTest, EveryScriptOfTheObjectReceivesAndRestrictedSendingWarnsButGoesOn)
{
    AddScript(*m_Object, "Receiver");
    LogCapture log;
    // The restriction holds until the end of the test. It produces the warning but doesn't stop
    // the send, so both receivers still record the call.
    DisallowedCallsScope refuse(kCallbackRestrictSendMessage);
    EXPECT_EQ(SendByName("Plain", nullptr), (Events{"A.Plain", "A.Plain"}));
    EXPECT_TRUE(log.Contains("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."));
}

TEST_F(ScriptMessagesTest, AReceiverThatThrowsIsLoggedAndTheNextStillReceives)
{
    ScriptBehaviour* second = AddScript(*m_Object, "Receiver");
    // The hook is keyed by object and method name, so it runs for both receivers; comparing with
    // m_Receiver makes only the first one throw. Its event is still expected, since the call is
    // recorded before the hook raises.
    SetScriptHook("A.Plain",
                  [this](ScriptBehaviour& self)
                  {
                      if (&self == m_Receiver)
                          RaiseScriptException();
                  });
    LogCapture log;
    EXPECT_EQ(SendByName("Plain", nullptr), (Events{"A.Plain", "A.Plain"}));
    // This world has no managed exception texts: the logged exception shows as its entry without a source line.
    EXPECT_TRUE(log.Contains("(Filename: currently not available on velmir Line: -1)")) << log.Text();
    EXPECT_TRUE(second->GetEnabled());
}

TEST_F(ScriptMessagesTest, NamesWithTheSameHashFindTheirOwnMethods)
{
    // The two names share a hash, so a cache that compared hashes alone would return the first
    // method for both. Asking for the first name again after the second shows that neither entry
    // replaced the other, and the two sends check the same through delivery.
    ScriptingClassPtr receiver = Script("Receiver");
    ScriptingMethodPtr first = FindScriptMethodCached(receiver, "M80580");
    ScriptingMethodPtr second = FindScriptMethodCached(receiver, "M278083");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(ScriptingMethodGetName(first), "M80580");
    EXPECT_STREQ(ScriptingMethodGetName(second), "M278083");
    EXPECT_EQ(FindScriptMethodCached(receiver, "M80580"), first);
    EXPECT_EQ(SendByName("M278083", nullptr), (Events{"A.M278083"}));
    EXPECT_EQ(SendByName("M80580", nullptr), (Events{"A.M80580"}));
    EXPECT_EQ(FindScriptMethodCached(receiver, "Missing"), nullptr);
    // A null class is a valid question here and gives null, just as an unknown name does.
    EXPECT_EQ(FindScriptMethodCached(nullptr, "Plain"), nullptr);
}
} // namespace ScriptBehaviourTests

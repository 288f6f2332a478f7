// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/PlayerConnection.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace PlayerConnectionTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::MessageEventArgs;
using KorvaEngine::MessageTypeId;
using KorvaEngine::PlayerConnection;

std::vector<std::string> s_PlayerConnectionCalls;
VelmirClass* s_Callbacks = nullptr;
VelmirClass* s_FakeNative = nullptr;
VelmirClass* s_LogHandler = nullptr;
// Its address serves as the native object of the singleton; the value is not read.
int s_NativeStandIn = 0;

// Neither identifier is zero in both halves, which is the form that Register and Send refuse.
constexpr MessageTypeId kIdA{0x1111, 0x2222};
constexpr MessageTypeId kIdB{0x3333, 0x4444};

// Turns an identifier into a short log name; one that was damaged on the way shows up as a
// question mark in the failed comparison.
std::string IdName(MessageTypeId id)
{
    return id == kIdA ? "A" : id == kIdB ? "B" : "?";
}

// The native connection of the tests: records every call.
struct FakeNativeConnection : VelmirObject
{
    void Initialize() { s_PlayerConnectionCalls.push_back("initialize"); }
    void DisconnectAll() { s_PlayerConnectionCalls.push_back("disconnect all"); }
    // A null array and an empty one are both logged as 0 bytes. Four bytes for identifier B to
    // player 0 give "send B 4 to 0".
    void SendMessage(MessageTypeId id, VelmirArray* data, int32_t playerId)
    {
        s_PlayerConnectionCalls.push_back("send " + IdName(id) + " " +
                                          std::to_string(data != nullptr ? VelmirArrayGetLength(data) : 0) + " to " +
                                          std::to_string(playerId));
    }
    // Leaves a trace so that the blocking test can show that no poll took place.
    void Poll() { s_PlayerConnectionCalls.push_back("poll"); }
    void RegisterInternal(MessageTypeId id) { s_PlayerConnectionCalls.push_back("register " + IdName(id)); }
    void UnregisterInternal(MessageTypeId id) { s_PlayerConnectionCalls.push_back("unregister " + IdName(id)); }
    // A fixed answer that is not logged, so reading get_isConnected does not disturb the expected
    // lists.
    bool IsConnected() { return true; }
};

// Writes null data differently from an empty array, which would read " 0 bytes"; the test of empty
// messages depends on the distinction.
void OnMessageFirst(MessageEventArgs* arguments)
{
    s_PlayerConnectionCalls.push_back(
        "first from " + std::to_string(arguments->playerId) +
        (arguments->data == nullptr ? " no data" : " " + std::to_string(VelmirArrayGetLength(arguments->data)) + " bytes"));
}
// Leaves the arguments out of its entry; it is there to show that a second subscriber ran, and in
// which position.
void OnMessageSecond(MessageEventArgs*)
{
    s_PlayerConnectionCalls.push_back("second");
}
void OnConnected(int32_t playerId)
{
    s_PlayerConnectionCalls.push_back("connected " + std::to_string(playerId));
}
void OnDisconnected(int32_t playerId)
{
    s_PlayerConnectionCalls.push_back("disconnected " + std::to_string(playerId));
}

struct ConnectionTestLogHandler : VelmirObject
{
    void LogFormat(int32_t type, KorvaEngine::Object*, VelmirString*, VelmirArray* arguments)
    {
        // The array holds references, so the element's address points at a slot that has to be
        // read once more to reach the object. The first argument is taken to be a string.
        VelmirObject* text = *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0));
        s_PlayerConnectionCalls.push_back("log " + std::to_string(type) + ": " +
                                          VelmirStringToUTF8(static_cast<VelmirString*>(text)));
    }
    // Present because the class is declared to implement the engine's log handler interface; it
    // leaves no entry in the log.
    void LogException(VelmirException*, KorvaEngine::Object*) {}
};

// Starts at -1 and is reset to it in SetUp, so a test can tell whether the flags were set for its
// own singleton.
int32_t s_HideFlags = -1;
void SetHideFlags(KorvaEngine::Object*, int32_t flags)
{
    s_HideFlags = flags;
}
// Gives the wrapper a native pointer; without it the new singleton would compare equal to null.
void CreateScriptableObject(KorvaEngine::Object* self)
{
    self->m_CachedPtr = &s_NativeStandIn;
}

// Registers the fake connection, the callbacks and the log handler as managed classes. The engine
// reaches the fake connection and the log handler through their interfaces, so method names and
// signatures here must match those the interfaces declare.
void LoadConnectionTestTypes(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    // Message identifiers are declared to the runtime as its Guid type, while the C++ methods take
    // them as MessageTypeId.
    const VelmirType* guidType = VelmirClassGetType(VelmirGetBaseClasses().guid);
    const VelmirType* byteArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibByte), 1));
    constexpr uint32_t kVirtual = kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    s_FakeNative =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "FakeNativeConnection", .size = sizeof(FakeNativeConnection)});
    // All seven methods are virtual and are added before Implements, which ties them to the native
    // connection interface.
    VelmirClassBuilder(s_FakeNative)
        .Method<&FakeNativeConnection::Initialize>("Initialize", voidType, {}, kVirtual)
        .Method<&FakeNativeConnection::DisconnectAll>("DisconnectAll", voidType, {}, kVirtual)
        .Method<&FakeNativeConnection::SendMessage>("SendMessage", voidType,
                                                    {{guidType, "id"}, {byteArray, "data"}, {int32Type, "p"}}, kVirtual)
        .Method<&FakeNativeConnection::Poll>("Poll", voidType, {}, kVirtual)
        .Method<&FakeNativeConnection::RegisterInternal>("RegisterInternal", voidType, {{guidType, "id"}}, kVirtual)
        .Method<&FakeNativeConnection::UnregisterInternal>("UnregisterInternal", voidType, {{guidType, "id"}}, kVirtual)
        .Method<&FakeNativeConnection::IsConnected>("IsConnected", boolType, {}, kVirtual)
        .Implements(c.playerEditorConnectionNative);
    const VelmirType* argumentsType = VelmirClassGetType(c.messageEventArgs);
    // Given no size, as the class has static methods only and the tests make no object of it.
    s_Callbacks = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "ConnectionCallbacks"});
    VelmirClassBuilder(s_Callbacks)
        .Method<&OnMessageFirst>("OnMessageFirst", voidType, {{argumentsType, "a"}}, kStatic)
        .Method<&OnMessageSecond>("OnMessageSecond", voidType, {{argumentsType, "a"}}, kStatic)
        .Method<&OnConnected>("OnConnected", voidType, {{int32Type, "p"}}, kStatic)
        .Method<&OnDisconnected>("OnDisconnected", voidType, {{int32Type, "p"}}, kStatic);
    const VelmirType* engineObject = VelmirClassGetType(c.object);
    const VelmirType* objectArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1));
    s_LogHandler = VelmirImageAddClass(
        image, {.nameSpace = "Tests", .name = "ConnectionLogHandler", .size = sizeof(ConnectionTestLogHandler)});
    // The log type is declared as the engine's enum, while the C++ method receives it as an
    // int32_t.
    VelmirClassBuilder(s_LogHandler)
        .Method<&ConnectionTestLogHandler::LogFormat>(
            "LogFormat", voidType,
            {{VelmirClassGetType(c.logType), "t"}, {engineObject, "c"}, {stringType, "f"}, {objectArray, "a"}}, kVirtual)
        .Method<&ConnectionTestLogHandler::LogException>(
            "LogException", voidType, {{VelmirCorlibType(kVelmirCorlibException), "e"}, {engineObject, "c"}}, kVirtual)
        .Implements(c.iLogHandler);
}

// Builds a new delegate on each call, without a target because the callbacks are static. A test
// that unregisters with MessageHandler therefore passes a different object from the one it
// registered, and it matches because it refers to the same method.
VelmirDelegate* MessageHandler(const char* name)
{
    return VelmirDelegateCreate(GetCoreModuleClasses().playerConnectionMessageCallback, nullptr, FindMethod(s_Callbacks, name));
}

// Same construction for callbacks that take a player number, with the delegate type used for
// connecting and disconnecting.
VelmirDelegate* ConnectionHandler(const char* name)
{
    return VelmirDelegateCreate(GetCoreModuleClasses().playerConnectionConnectionCallback, nullptr,
                                FindMethod(s_Callbacks, name));
}

class PlayerConnectionTest : public CoreModuleTest
{
protected:
    // Builds the world in order: base set-up, test classes, bindings, the fake native connection
    // and the log handler, and the singleton last, because creating it already calls the engine
    // bindings.
    void SetUp() override
    {
        // Static, so the assembly is registered once although SetUp runs before every test.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("PlayerConnectionTests.dll", &LoadConnectionTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "PlayerConnectionTests.dll"), nullptr);
        // Cleared before the singleton is made, so anything logged while making it would still
        // appear in the test's list.
        s_PlayerConnectionCalls.clear();
        s_HideFlags = -1;
        VelmirAddInternalCall("KorvaEngine.ScriptableObject::CreateScriptableObject",
                              reinterpret_cast<const void*>(&CreateScriptableObject));
        VelmirAddInternalCall("KorvaEngine.Object::set_hideFlags", reinterpret_cast<const void*>(&SetHideFlags));
        // Put in place before any test can send, register or poll, so those calls end in the log.
        PlayerConnection::s_ConnectionNative = VelmirObjectNew(s_FakeNative);
        // Routes the engine's log messages into the same list, which is how the unknown-message
        // test sees its error.
        KorvaEngine::DebugLog::get_logger()->set_logHandler(VelmirObjectNew(s_LogHandler));
        m_Connection = PlayerConnection::get_instance();
    }

    PlayerConnection* m_Connection = nullptr;
};

// Asks for the instance again and enables it twice: the same object comes back, and the native
// connection is initialised once.
TEST_F(PlayerConnectionTest, TheSingletonIsMadeOnceAsAHiddenScriptableObject)
{
    ASSERT_NE(m_Connection, nullptr);
    EXPECT_EQ(PlayerConnection::get_instance(), m_Connection);
    EXPECT_TRUE(KorvaEngine::Object::op_Implicit(m_Connection));
    // The flags were -1 before get_instance, so this value was passed while the singleton was
    // being created.
    EXPECT_EQ(s_HideFlags, 61);
    EXPECT_TRUE(m_Connection->get_isConnected());
    m_Connection->OnEnable();
    m_Connection->OnEnable();
    // The list holds one entry for two OnEnable calls. It also shows that get_instance did not
    // initialise the connection by itself.
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"initialize"}));
}

// The native side is told about an identifier, not about each callback: it hears of the first
// subscription and of the removal of the last one, while the managed list keeps track of those in
// between.
TEST_F(PlayerConnectionTest, TwoCallbacksOnOneIdentifierRegisterOnceAndUnregisterAfterTheSecond)
{
    m_Connection->Register(kIdA, MessageHandler("OnMessageFirst"));
    m_Connection->Register(kIdA, MessageHandler("OnMessageSecond"));
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"register A"}));
    // One subscriber is left after this, so the log must not change.
    m_Connection->Unregister(kIdA, MessageHandler("OnMessageFirst"));
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"register A"}));
    m_Connection->Unregister(kIdA, MessageHandler("OnMessageSecond"));
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"register A", "unregister A"}));
    // The entry for the identifier is removed as well, not kept with an empty subscriber list.
    EXPECT_EQ(m_Connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers->_size, 0);
}

// Unregister reaches the native connection even when the identifier has no managed entry, and it
// leaves other identifiers alone.
TEST_F(PlayerConnectionTest, UnregisteringAnUnknownIdentifierStillCallsTheNativeUnregister)
{
    m_Connection->Register(kIdA, MessageHandler("OnMessageFirst"));
    s_PlayerConnectionCalls.clear();
    m_Connection->Unregister(kIdB, MessageHandler("OnMessageFirst"));
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"unregister B"}));
    // The subscription to A is still there, although the callback passed for B was the same one.
    EXPECT_EQ(m_Connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers->_size, 1);
}

// Follows a received message from the native callback to the subscribers, which run in the order
// they were registered.
TEST_F(PlayerConnectionTest, MessagesReachTheirSubscribersInOrderAndEmptyOnesCarryNoData)
{
    m_Connection->Register(kIdA, MessageHandler("OnMessageFirst"));
    m_Connection->Register(kIdA, MessageHandler("OnMessageSecond"));
    s_PlayerConnectionCalls.clear();
    // The native side names a message by the text form of its identifier, so the callback has to
    // parse it back before it can find the subscribers.
    VelmirString* idText = KorvaEngine::MessageTypeIdToText(kIdA);
    const uint8_t bytes[3] = {1, 2, 3};
    // Three bytes from player 7: the first subscriber logs "first from 7 3 bytes".
    PlayerConnection::MessageCallbackInternal(const_cast<uint8_t*>(bytes), 3, 7, idText);
    // A size of 0 must reach the subscribers as a null array, logged as "no data", and not as an
    // array of length 0.
    PlayerConnection::MessageCallbackInternal(nullptr, 0, 8, idText);
    EXPECT_EQ(s_PlayerConnectionCalls,
              (std::vector<std::string>{"first from 7 3 bytes", "second", "first from 8 no data", "second"}));

    // A message nobody subscribed to is a logged error.
    s_PlayerConnectionCalls.clear();
    PlayerConnection::MessageCallbackInternal(nullptr, 0, 1, KorvaEngine::MessageTypeIdToText(kIdB));
    ASSERT_EQ(s_PlayerConnectionCalls.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(s_PlayerConnectionCalls[0].rfind("log 0: No actions found for messageId: ", 0), 0u);
    EXPECT_NE(s_PlayerConnectionCalls[0].find(VelmirStringToUTF8(KorvaEngine::MessageTypeIdToText(kIdB))), std::string::npos);
}

// A size no managed byte array can hold is refused before anything is copied or dispatched.
TEST_F(PlayerConnectionTest, AMessageTooLargeForAByteArrayRaisesTheOverflowError)
{
    m_Connection->Register(kIdA, MessageHandler("OnMessageFirst"));
    s_PlayerConnectionCalls.clear();
    // The buffer is a single byte although the call claims far more, so the size has to be refused
    // before any byte is copied.
    const uint8_t byte = 0;
    const std::optional<Raised> raised = CatchManaged(
        [&]
        {
            // 1 shifted left by 31 is 2147483648, one more than the largest int32_t, 2147483647.
            PlayerConnection::MessageCallbackInternal(const_cast<uint8_t*>(&byte), 1ULL << 31, 7,
                                                      KorvaEngine::MessageTypeIdToText(kIdA));
        });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.OverflowException");
    // The subscriber registered for A did not run.
    EXPECT_TRUE(s_PlayerConnectionCalls.empty());
}

TEST_F(PlayerConnectionTest, IdentifiersSurviveTheirTextForm)
{
    // Each half uses all sixteen hexadecimal digits, in opposite orders, so a dropped digit or a
    // mix-up of the halves would change the result.
    MessageTypeId id{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    EXPECT_TRUE(KorvaEngine::MessageTypeIdFromText(KorvaEngine::MessageTypeIdToText(id)) == id);
    // Zeros are written out in full, which fixes the text at its 8-4-4-4-12 digit layout.
    EXPECT_EQ(VelmirStringToUTF8(KorvaEngine::MessageTypeIdToText(MessageTypeId{0, 0})), "00000000-0000-0000-0000-000000000000");
}

// With no time to wait, the call returns false without polling. It still registers its own
// callback for the identifier and removes it again, so nothing stays subscribed.
TEST_F(PlayerConnectionTest, BlockingWithTimeoutZeroPollsNothing)
{
    EXPECT_FALSE(m_Connection->BlockUntilRecvMsg(kIdA, 0));
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"register A", "unregister A"}));
}

// Both calls must refuse the zero identifier with the same exception and message, before the
// native connection hears of it.
TEST_F(PlayerConnectionTest, TheEmptyIdentifierIsRefusedForRegisterAndSend)
{
    // The plus signs turn the captureless lambdas into plain function pointers, giving the list
    // one element type to loop over.
    for (auto call : {+[](PlayerConnection* c) {
                          c->Register(MessageTypeId{0, 0}, MessageHandler("OnMessageFirst"));
                      },
                      +[](PlayerConnection* c) {
                          c->Send(MessageTypeId{0, 0}, nullptr);
                      }})
    {
        std::optional<Raised> raised = CatchManaged([&] { call(m_Connection); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.ArgumentException");
        EXPECT_EQ(raised->message, KorvaEngine::kPlayerConnectionEmptyIdMessage);
    }
    // Checked after both refusals, so neither a registration nor a send got through.
    EXPECT_TRUE(s_PlayerConnectionCalls.empty());
    // The same Send with a real identifier does go out, which shows that the refusal concerns the
    // identifier alone.
    m_Connection->Send(kIdB, VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), 4));
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"send B 4 to 0"}));
}

// Covers the list of connected players and the callbacks that report changes to it, including a
// callback that is registered late.
TEST_F(PlayerConnectionTest, ConnectionsAreListedAndAnnounced)
{
    m_Connection->RegisterDisconnection(ConnectionHandler("OnDisconnected"));
    // Player 5 joins while no connection callback is registered, so this call by itself logs
    // nothing.
    PlayerConnection::ConnectedCallbackInternal(5);
    // A later connection callback hears about the peers connected already.
    m_Connection->RegisterConnection(ConnectionHandler("OnConnected"));
    // Player 6 arrives after the registration and is announced directly.
    PlayerConnection::ConnectedCallbackInternal(6);
    PlayerConnection::DisconnectedCallback(5);
    // The first entry was logged by RegisterConnection for player 5, the second when player 6
    // joined, and the third by the disconnection callback.
    EXPECT_EQ(s_PlayerConnectionCalls, (std::vector<std::string>{"connected 5", "connected 6", "disconnected 5"}));
    ASSERT_EQ(m_Connection->m_connectedPlayers->_size, 1);
    // List elements are stored by value, so the element's address is read as an int32_t: player 6
    // is left after 5 was removed.
    EXPECT_EQ(*static_cast<const int32_t*>(VelmirListAddressAt(m_Connection->m_connectedPlayers, 0)), 6);
    m_Connection->DisconnectAll();
    // Compares just the last entry, as the log still holds the three from above.
    EXPECT_EQ(s_PlayerConnectionCalls.back(), "disconnect all");
}
} // namespace
} // namespace PlayerConnectionTests
} // namespace CoreModuleTests

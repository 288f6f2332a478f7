// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/PlayerConnection.h"

#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Carries messages between scripts and the native player connection, keyed by message id. Outgoing
// requests pass from PlayerConnection through CallNative to the object in s_ConnectionNative or a
// default PlayerConnectionInternal, whose methods call the engine bindings. Incoming messages and
// connection changes enter at the static callbacks, which fetch the singleton and run the
// delegates held by its PlayerEditorConnectionEvents. The native side is told of an id when it
// gains its first subscriber and again when none is left, so each Register needs a matching
// Unregister.
VelmirObject* PlayerConnection::s_ConnectionNative = nullptr;
PlayerConnection* PlayerConnection::s_Instance = nullptr;

namespace
{
// Overloads are told apart by parameter count alone; parameter types are not compared, the first
// match wins, and null means no match.
const VelmirMethod* FindConnectionMethod(const VelmirClass* klass, const char* name, int parameterCount)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 && VelmirMethodGetParamCount(method) == parameterCount)
            return method;
    return nullptr;
}

// Calls a method (virtually when it has a receiver); its managed exception propagates.
VelmirObject* Call(const VelmirMethod* method, void* self, std::initializer_list<void*> arguments, bool isValueSelf = false)
{
    // An interface or base method is swapped for the receiver's own implementation. A value-type
    // receiver is a bare pointer to the value with no object header, so its class must not be read
    // from it; static methods keep the method as found.
    if (self != nullptr && !isValueSelf && VelmirMethodIsInstance(method))
        method = VelmirObjectGetVirtualMethod(static_cast<VelmirObject*>(self), method);
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, self, const_cast<void**>(arguments.begin()), &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

// Calls the native-connection interface's operation on the connection object.
VelmirObject* CallNative(const char* name, std::initializer_list<void*> arguments)
{
    // The number of arguments doubles as the parameter count of the lookup, so callers must pass
    // exactly as many as the interface method declares.
    const VelmirMethod* declared =
        FindConnectionMethod(GetCoreModuleClasses().playerEditorConnectionNative, name, static_cast<int>(arguments.size()));
    return Call(declared, PlayerConnection::GetConnectionNativeApi(), arguments);
}

void InvokeDelegate(VelmirDelegate* handler, std::initializer_list<void*> arguments)
{
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(handler, const_cast<void**>(arguments.begin()), &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

void RaiseEmptyId()
{
    VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), kPlayerConnectionEmptyIdMessage);
}

MessageTypeSubscribers* SubscriberAt(VelmirList* list, int32_t index)
{
    // The list stores references, so the element's address points to a pointer, which is read once
    // to reach the subscriber.
    return *static_cast<MessageTypeSubscribers**>(VelmirListAddressAt(list, index));
}

void RemoveListAt(VelmirList* list, int32_t index)
{
    Call(FindConnectionMethod(VelmirObjectGetClass(list), "RemoveAt", 1), list, {&index});
}

} // namespace

VelmirString* MessageTypeIdToText(MessageTypeId id)
{
    return static_cast<VelmirString*>(Call(FindConnectionMethod(VelmirGetBaseClasses().guid, "ToString", 0), &id, {}, true));
}

MessageTypeId MessageTypeIdFromText(VelmirString* text)
{
    // Parse is static, hence the null receiver. Malformed text surfaces as the managed exception
    // that Parse raises, passed on by Call.
    VelmirObject* boxed = Call(FindConnectionMethod(VelmirGetBaseClasses().guid, "Parse", 1), nullptr, {text});
    MessageTypeId id{};
    std::memcpy(&id, VelmirObjectUnbox(boxed), sizeof(id));
    return id;
}

void PlayerConnectionInternal::Initialize()
{
    static Binding<void()> s_Binding("KorvaEngine.PlayerConnectionInternal::Initialize()");
    s_Binding();
}

void PlayerConnectionInternal::DisconnectAll()
{
    static Binding<void()> s_Binding("KorvaEngine.PlayerConnectionInternal::DisconnectAll()");
    s_Binding();
}

void PlayerConnectionInternal::SendMessage(MessageTypeId messageId, VelmirArray* data, int32_t playerId)
{
    static Binding<void(VelmirString*, VelmirArray*, int32_t)> s_Binding(
        "KorvaEngine.PlayerConnectionInternal::SendMessage(System.String,System.Byte[],System.Int32)");
    // The check stands here as well as in PlayerConnection::Send because this method can also be
    // reached directly, and it runs before the id is turned into text.
    if (messageId.IsEmpty())
        RaiseEmptyId();
    s_Binding(MessageTypeIdToText(messageId), data, playerId);
}

void PlayerConnectionInternal::Poll()
{
    static Binding<void()> s_Binding("KorvaEngine.PlayerConnectionInternal::PollInternal()");
    s_Binding();
}

void PlayerConnectionInternal::RegisterInternal(MessageTypeId messageId)
{
    static Binding<void(VelmirString*)> s_Binding("KorvaEngine.PlayerConnectionInternal::RegisterInternal(System.String)");
    s_Binding(MessageTypeIdToText(messageId));
}

void PlayerConnectionInternal::UnregisterInternal(MessageTypeId messageId)
{
    static Binding<void(VelmirString*)> s_Binding("KorvaEngine.PlayerConnectionInternal::UnregisterInternal(System.String)");
    s_Binding(MessageTypeIdToText(messageId));
}

bool PlayerConnectionInternal::IsConnected()
{
    static Binding<bool()> s_Binding("KorvaEngine.PlayerConnectionInternal::IsConnected()");
    return s_Binding();
}

MessageTypeId MessageTypeSubscribers::get_MessageTypeId()
{
    // The id is kept as text and parsed on each read, so the searches over the subscriber list
    // parse once for every entry they visit.
    return MessageTypeIdFromText(m_messageTypeId);
}

void MessageTypeSubscribers::set_MessageTypeId(MessageTypeId value)
{
    m_messageTypeId = MessageTypeIdToText(value);
}

void PlayerEditorConnectionEvents::Construct()
{
    const VelmirType* subscriberType = VelmirClassGetType(GetCoreModuleClasses().messageTypeSubscribers);
    messageTypeSubscribers = VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {subscriberType}));
}

bool PlayerEditorConnectionEvents::HasSubscriber(MessageTypeId messageId)
{
    for (int32_t i = 0; i < messageTypeSubscribers->_size; ++i)
        if (SubscriberAt(messageTypeSubscribers, i)->get_MessageTypeId() == messageId)
            return true;
    return false;
}

void PlayerEditorConnectionEvents::InvokeMessageIdSubscribers(MessageTypeId messageId, VelmirArray* data, int32_t playerId)
{
    // The selection is made before any event runs: a handler that changes the list does not change this dispatch.
    VelmirList* list = messageTypeSubscribers;
    // Taking the class from the source list gives the selection the same element type without
    // building the generic instance again.
    VelmirList* selected = VelmirListNew(VelmirObjectGetClass(list));
    for (int32_t i = 0; i < list->_size; ++i)
    {
        MessageTypeSubscribers* subscriber = SubscriberAt(list, i);
        if (subscriber->get_MessageTypeId() == messageId)
            VelmirListAdd(selected, &subscriber);
    }
    // An entry whose callback is null still counts as a match here, so it logs nothing and is
    // passed over in the loop below.
    if (selected->_size == 0)
    {
        const std::string idText = VelmirStringToUTF8(MessageTypeIdToText(messageId));
        DebugLog::LogError(StringFormatter::Format(kPlayerConnectionNoSubscriberFormat, {idText}));
        return;
    }
    // One argument object serves all the selected callbacks, so a field changed by one handler is
    // seen by the next.
    auto* arguments = static_cast<MessageEventArgs*>(VelmirObjectNew(GetCoreModuleClasses().messageEventArgs));
    arguments->playerId = playerId;
    arguments->data = data;
    // A handler's exception leaves this loop through InvokeDelegate, and callbacks after it do not
    // get the message.
    for (int32_t i = 0; i < selected->_size; ++i)
        if (VelmirDelegate* callback = SubscriberAt(selected, i)->messageCallback)
            InvokeDelegate(callback, {arguments});
}

void PlayerEditorConnectionEvents::AddAndCreate(MessageTypeId messageId, VelmirDelegate* callback)
{
    MessageTypeSubscribers* found = nullptr;
    for (int32_t i = 0; i < messageTypeSubscribers->_size && found == nullptr; ++i)
        if (SubscriberAt(messageTypeSubscribers, i)->get_MessageTypeId() == messageId)
            found = SubscriberAt(messageTypeSubscribers, i);
    if (found == nullptr)
    {
        found = static_cast<MessageTypeSubscribers*>(VelmirObjectNew(GetCoreModuleClasses().messageTypeSubscribers));
        found->set_MessageTypeId(messageId);
        found->subscriberCount = 0;
        VelmirListAdd(messageTypeSubscribers, &found);
    }
    // The count follows registrations, not distinct delegates: adding the same callback twice
    // gives 2.
    ++found->subscriberCount;
    found->messageCallback = VelmirDelegateCombine(found->messageCallback, callback);
}

void PlayerEditorConnectionEvents::UnregisterManagedCallback(MessageTypeId messageId, VelmirDelegate* callback)
{
    for (int32_t i = 0; i < messageTypeSubscribers->_size; ++i)
    {
        MessageTypeSubscribers* subscriber = SubscriberAt(messageTypeSubscribers, i);
        if (!(subscriber->get_MessageTypeId() == messageId))
            continue;
        // The count drops by one per call without checking that callback was part of the combined
        // delegate, so callers must pass one they registered. After two registrations, the first
        // call leaves the entry with count 1 and the second removes it.
        --subscriber->subscriberCount;
        subscriber->messageCallback = VelmirDelegateRemove(subscriber->messageCallback, callback);
        if (subscriber->subscriberCount <= 0)
            RemoveListAt(messageTypeSubscribers, i);
        // Leaving at once is sound because AddAndCreate keeps a single entry per id, and after a
        // removal index i names a different element.
        return;
    }
}

PlayerConnection* PlayerConnection::get_instance()
{
    // The engine-null test also replaces a singleton whose native object was destroyed. The static
    // is assigned last, so an exception during construction does not leave a half-built instance
    // in it.
    if (Object::op_Equality(s_Instance, nullptr))
    {
        auto* connection = static_cast<PlayerConnection*>(VelmirObjectNew(GetCoreModuleClasses().playerConnection));
        connection->Construct();
        connection->set_hideFlags(HideFlags::HideAndDontSave);
        s_Instance = connection;
    }
    return s_Instance;
}

VelmirObject* PlayerConnection::GetConnectionNativeApi()
{
    // A preset object wins. Otherwise each call makes a fresh default object that is not stored,
    // so nothing kept in its fields would survive to the next call.
    if (s_ConnectionNative != nullptr)
        return s_ConnectionNative;
    return VelmirObjectNew(GetCoreModuleClasses().playerConnectionInternal);
}

bool PlayerConnection::get_isConnected()
{
    VelmirObject* answer = CallNative("IsConnected", {});
    return answer != nullptr && *static_cast<const bool*>(VelmirObjectUnbox(answer));
}

void PlayerConnection::Construct()
{
    auto* events =
        static_cast<PlayerEditorConnectionEvents*>(VelmirObjectNew(GetCoreModuleClasses().playerEditorConnectionEvents));
    events->Construct();
    m_PlayerEditorConnectionEvents = events;
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    m_connectedPlayers = VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {intType}));
    m_IsInitilized = false;
    // The base constructor runs last, as it does after C# field initialisers, so code it triggers
    // already finds the events object and the player list.
    ScriptableObject::Construct();
}

void PlayerConnection::OnEnable()
{
    if (m_IsInitilized)
        return;
    // The flag is set before the native call, so a nested OnEnable during Initialize returns at
    // once.
    m_IsInitilized = true;
    CallNative("Initialize", {});
}

void PlayerConnection::Register(MessageTypeId messageId, VelmirDelegate* callback)
{
    if (messageId.IsEmpty())
        RaiseEmptyId();
    // This must be asked before AddAndCreate adds the entry; afterwards the answer would be true
    // and the native side would not hear of the id. If the native call raises, no managed entry is
    // left behind.
    if (!m_PlayerEditorConnectionEvents->HasSubscriber(messageId))
        CallNative("RegisterInternal", {&messageId});
    m_PlayerEditorConnectionEvents->AddAndCreate(messageId, callback);
}

void PlayerConnection::Unregister(MessageTypeId messageId, VelmirDelegate* callback)
{
    m_PlayerEditorConnectionEvents->UnregisterManagedCallback(messageId, callback);
    // Asked after the removal: with two callbacks on one id, the first Unregister leaves the
    // native registration in place and the second ends it.
    if (!m_PlayerEditorConnectionEvents->HasSubscriber(messageId))
        CallNative("UnregisterInternal", {&messageId});
}

void PlayerConnection::RegisterConnection(VelmirDelegate* callback)
{
    // A late subscriber is first told of each player already connected and only then joins the
    // event, so it does not depend on having registered before they arrived.
    for (int32_t i = 0; i < m_connectedPlayers->_size; ++i)
    {
        int32_t playerId = *static_cast<const int32_t*>(VelmirListAddressAt(m_connectedPlayers, i));
        InvokeDelegate(callback, {&playerId});
    }
    m_PlayerEditorConnectionEvents->connectionEvent =
        VelmirDelegateCombine(m_PlayerEditorConnectionEvents->connectionEvent, callback);
}

void PlayerConnection::RegisterDisconnection(VelmirDelegate* callback)
{
    m_PlayerEditorConnectionEvents->disconnectionEvent =
        VelmirDelegateCombine(m_PlayerEditorConnectionEvents->disconnectionEvent, callback);
}

void PlayerConnection::Send(MessageTypeId messageId, VelmirArray* data)
{
    if (messageId.IsEmpty())
        RaiseEmptyId();
    // Send has no recipient parameter; 0 is passed as the player id for every message.
    int32_t playerId = 0;
    CallNative("SendMessage", {&messageId, data, &playerId});
}

namespace
{
bool s_BlockReceived = false;
} // namespace

void PlayerConnection::OnBlockingMessage(MessageEventArgs*)
{
    s_BlockReceived = true;
}

bool PlayerConnection::BlockUntilRecvMsg(MessageTypeId messageId, int32_t timeout)
{
    // The received flag is set by the registered callback, a static method of the class.
    s_BlockReceived = false;
    // The target is null because OnBlockingMessage is static; the result travels through
    // s_BlockReceived instead of an object.
    VelmirDelegate* callback =
        VelmirDelegateCreate(GetCoreModuleClasses().playerConnectionMessageCallback, nullptr,
                             FindConnectionMethod(GetCoreModuleClasses().playerConnection, "OnBlockingMessage", 1));
    // Registration comes before the first Poll, since a message whose id has no subscriber is only
    // logged.
    Register(messageId, callback);
    const VelmirMethod* timestamp = FindConnectionMethod(VelmirGetBaseClasses().stopwatch, "GetTimestamp", 0);
    auto now = [&] { return *static_cast<const int64_t*>(VelmirObjectUnbox(Call(timestamp, nullptr, {}))); };
    const int64_t start = now();
    for (;;)
    {
        // The division rounds down: from 5000000 to 12900000 ticks counts as 7 ms. The test
        // precedes Poll, so a timeout of 0 ends the loop without polling, and there is no sleep
        // between polls.
        const int64_t elapsedMilliseconds = (now() - start) / 1000000; // Stopwatch ticks are nanoseconds
        if (elapsedMilliseconds >= timeout || s_BlockReceived)
            break;
        CallNative("Poll", {});
    }
    Unregister(messageId, callback);
    // The flag is read here rather than inferred from how the loop ended, so a message that
    // arrived just as time ran out still counts. It must be copied before the reset below.
    const bool received = s_BlockReceived;
    s_BlockReceived = false;
    return received;
}

void PlayerConnection::DisconnectAll()
{
    CallNative("DisconnectAll", {});
}

void PlayerConnection::MessageCallbackInternal(void* data, uint64_t size, uint64_t guid, VelmirString* messageId)
{
    VelmirArray* bytes = nullptr;
    // The limit is 2147483647, the largest int32 length; one byte more raises before anything is
    // allocated or copied.
    if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        VelmirBaseRaise(VelmirGetBaseClasses().overflowException, "Arithmetic operation resulted in an overflow.");
    // For an empty message the handlers get null data, not an empty array, and the native pointer
    // is not read.
    if (size > 0)
    {
        bytes = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), static_cast<uintptr_t>(size));
        std::memcpy(VelmirArrayAddressAt(bytes, 1, 0), data, static_cast<size_t>(size));
    }
    // The cast keeps the low 32 bits of guid as the player id: 0x100000007 arrives as 7.
    get_instance()->m_PlayerEditorConnectionEvents->InvokeMessageIdSubscribers(MessageTypeIdFromText(messageId), bytes,
                                                                               static_cast<int32_t>(guid));
}

void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    // The player is listed before the event runs, so a handler that calls RegisterConnection has
    // its new callback told of this player too.
    VelmirListAdd(connection->m_connectedPlayers, &playerId);
    if (VelmirDelegate* handler = connection->m_PlayerEditorConnectionEvents->connectionEvent)
        InvokeDelegate(handler, {&playerId});
}

void PlayerConnection::DisconnectedCallback(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    VelmirList* players = connection->m_connectedPlayers;
    // Only the first matching entry goes, and the loop stops there because removal shifts the
    // later ones. The disconnection event runs even when the id was not listed.
    for (int32_t i = 0; i < players->_size; ++i)
        if (*static_cast<const int32_t*>(VelmirListAddressAt(players, i)) == playerId)
        {
            RemoveListAt(players, i);
            break;
        }
    if (VelmirDelegate* handler = connection->m_PlayerEditorConnectionEvents->disconnectionEvent)
        InvokeDelegate(handler, {&playerId});
}

void PlayerConnection::Reset()
{
    // Only the references are dropped. The next get_instance builds a connection with no
    // subscribers and no listed players, and native calls fall back to the default object.
    s_ConnectionNative = nullptr;
    s_Instance = nullptr;
}
} // namespace KorvaEngine

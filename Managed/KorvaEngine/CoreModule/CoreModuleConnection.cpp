// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the development connection: IPlayerEditorConnectionNative, PlayerConnectionInternal and the
// KorvaEngine.Networking.PlayerConnection classes (PlayerConnection, its events record, the message-type
// subscribers, the message arguments and the two callback types).
#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/PlayerConnection.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Describes a message connection to the runtime: an interface for the native side, its
// implementation, and the managed classes that pass incoming messages on to subscribers. Types are
// added in the order they depend on each other, from message arguments to callback, subscriber
// entry, list of entries, events record and finally PlayerConnection, which holds the events
// record. PlayerConnection refers to the native side through a static field typed as the
// interface. The constants here supply the shared namespace and the method flag sets. The class
// record must already hold scriptableObject, which becomes PlayerConnection's parent.
constexpr char kConnectionNamespace[] = "KorvaEngine.Networking.PlayerConnection";
// Used with SpecialName added for get_instance, the static getter behind the instance property.
constexpr uint32_t kCoreModuleConnectionStatic = kCoreMethod | kVelmirMethodAttributeStatic;
// Starts from Private instead of kCoreMethod. Access in .NET method attributes is one small number
// and not a set of independent bits, so adding Private to flags that already hold another access
// level would not make a method private.
constexpr uint32_t kPrivateStatic =
    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
// Virtual lets a method fill an interface slot, and Final stops a derived class from overriding
// it. This is the usual .NET pairing for a method that implements an interface without being open
// to overriding.
constexpr uint32_t kInterfaceImplementation = kCoreMethod | kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;
} // namespace

// Works in one pass from top to bottom, writing class handles to the record before a later
// signature asks for their types. Moving a block above one it draws on would make it read a handle
// that this pass has not set yet.
void RegisterCoreConnectionClasses(VelmirImage* image, CoreModuleClasses& c)
{
    // Called ahead of the registrations, so Reset cannot depend on the class handles that this
    // function is about to set. SendMouseEvents::Reset in the camera registration is placed the
    // other way round, after its classes.
    PlayerConnection::Reset();
    // Guid and the generic List are taken from this base library record, while the primitive types
    // come from corlib by constant.
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* uint64Type = VelmirCorlibType(kVelmirCorlibUInt64);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* guidType = VelmirClassGetType(base.guid);
    // Payloads are declared as byte arrays in SendMessage, Send, InvokeMessageIdSubscribers and
    // the data field of MessageEventArgs. MessageCallbackInternal differs: it receives a raw
    // pointer and a size.
    const VelmirType* byteArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibByte), 1));

    // An interface is also marked abstract, as .NET metadata requires. NotPublic limits it to its
    // own assembly, and no size is given because an interface has no instances of its own.
    c.playerEditorConnectionNative = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "IPlayerEditorConnectionNative",
                .kind = kVelmirClassKindInterface,
                .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeInterface | kVelmirTypeAttributeAbstract});
    // Only names and signatures are given, as there is no body to bind. PlayerConnectionInternal
    // registers a method of the same name, return type and parameters for each of these seven, so
    // a member added here needs its partner there. SendMessage, for example, has the list Guid,
    // byte array, int on both sides.
    VelmirClassBuilder(c.playerEditorConnectionNative)
        .AbstractMethod("Initialize", voidType, {})
        .AbstractMethod("DisconnectAll", voidType, {})
        .AbstractMethod("SendMessage", voidType, {{guidType, "messageId"}, {byteArray, "data"}, {int32Type, "playerId"}})
        .AbstractMethod("Poll", voidType, {})
        .AbstractMethod("RegisterInternal", voidType, {{guidType, "messageId"}})
        .AbstractMethod("UnregisterInternal", voidType, {{guidType, "messageId"}})
        .AbstractMethod("IsConnected", boolType, {});

    // Not public and sealed. PlayerConnection's connectionNative field is typed as the interface,
    // so that field does not name this class.
    c.playerConnectionInternal =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                    .name = "PlayerConnectionInternal",
                                    .size = sizeof(PlayerConnectionInternal),
                                    .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    // Implements closes the chain after the seven methods, so by then each interface member has a
    // partner by name and signature. The flags matter as well: in .NET, a method that is not
    // virtual cannot fill an interface slot.
    VelmirClassBuilder(c.playerConnectionInternal)
        .Method<&PlayerConnectionInternal::Initialize>("Initialize", voidType, {}, kInterfaceImplementation)
        .Method<&PlayerConnectionInternal::DisconnectAll>("DisconnectAll", voidType, {}, kInterfaceImplementation)
        .Method<&PlayerConnectionInternal::SendMessage>("SendMessage", voidType,
                                                        {{guidType, "messageId"}, {byteArray, "data"}, {int32Type, "playerId"}},
                                                        kInterfaceImplementation)
        .Method<&PlayerConnectionInternal::Poll>("Poll", voidType, {}, kInterfaceImplementation)
        .Method<&PlayerConnectionInternal::RegisterInternal>("RegisterInternal", voidType, {{guidType, "messageId"}},
                                                             kInterfaceImplementation)
        .Method<&PlayerConnectionInternal::UnregisterInternal>("UnregisterInternal", voidType, {{guidType, "messageId"}},
                                                               kInterfaceImplementation)
        .Method<&PlayerConnectionInternal::IsConnected>("IsConnected", boolType, {}, kInterfaceImplementation)
        .Implements(c.playerEditorConnectionNative);

    // Must exist before the MessageCallback delegate, whose single parameter is of this type.
    c.messageEventArgs = VelmirImageAddClass(
        image, {.nameSpace = kConnectionNamespace, .name = "MessageEventArgs", .size = sizeof(MessageEventArgs)});
    // The player id and the payload sit in one record because MessageCallback takes a single
    // argument.
    VelmirClassBuilder(c.messageEventArgs)
        .Field("playerId", int32Type, &MessageEventArgs::playerId)
        .Field("data", byteArray, &MessageEventArgs::data);
    const VelmirType* argumentsType = VelmirClassGetType(c.messageEventArgs);
    // OnBlockingMessage on PlayerConnection is registered with this same shape, void with one
    // MessageEventArgs, so it fits as a target for this delegate.
    c.playerConnectionMessageCallback = VelmirDelegateTypeRegister(
        image, {.nameSpace = kConnectionNamespace, .name = "MessageCallback"}, voidType, {{argumentsType, "args"}});
    // Carries the bare player id, with no argument record. connectionEvent and disconnectionEvent
    // are both declared with this delegate type, so the two are told apart by field and not by
    // type.
    c.playerConnectionConnectionCallback = VelmirDelegateTypeRegister(
        image, {.nameSpace = kConnectionNamespace, .name = "ConnectionCallback"}, voidType, {{int32Type, "playerId"}});
    const VelmirType* messageCallback = VelmirClassGetType(c.playerConnectionMessageCallback);
    const VelmirType* connectionCallback = VelmirClassGetType(c.playerConnectionConnectionCallback);

    // Follows the MessageCallback delegate because one of its fields is of that type.
    c.messageTypeSubscribers = VelmirImageAddClass(
        image, {.nameSpace = kConnectionNamespace, .name = "MessageTypeSubscribers", .size = sizeof(MessageTypeSubscribers)});
    // The id is stored as a string but offered as a Guid: the private field has stringType, while
    // the MessageTypeId accessors take and return guidType. Code that reads the field directly
    // therefore sees text. The property finds its accessors through the names registered just
    // before it.
    VelmirClassBuilder(c.messageTypeSubscribers)
        .Field("m_messageTypeId", stringType, &MessageTypeSubscribers::m_messageTypeId, kVelmirFieldAttributePrivate)
        .Field("subscriberCount", int32Type, &MessageTypeSubscribers::subscriberCount)
        .Field("messageCallback", messageCallback, &MessageTypeSubscribers::messageCallback)
        .Method<&MessageTypeSubscribers::get_MessageTypeId>("get_MessageTypeId", guidType, {}, kCoreSpecialMethod)
        .Method<&MessageTypeSubscribers::set_MessageTypeId>("set_MessageTypeId", voidType, {{guidType, "value"}},
                                                            kCoreSpecialMethod)
        .Property("MessageTypeId", "get_MessageTypeId", "set_MessageTypeId");

    // A closed List type needs its element class first. This element is a class and goes through
    // Get, while int below and the WorkRequest struct in the coroutine registration, both value
    // types, go through Register.
    VelmirClass* subscriberList = VelmirGenericInstanceGet(base.list, {VelmirClassGetType(c.messageTypeSubscribers)});
    c.playerEditorConnectionEvents = VelmirImageAddClass(image, {.nameSpace = kConnectionNamespace,
                                                                 .name = "PlayerEditorConnectionEvents",
                                                                 .size = sizeof(PlayerEditorConnectionEvents)});
    // InvokeMessageIdSubscribers takes id, payload and player id separately, whereas a
    // MessageCallback takes one MessageEventArgs, so the last two have to be packed before a
    // subscriber is called. AddAndCreate and UnregisterManagedCallback take the same pair of id
    // and callback as Register and Unregister on PlayerConnection.
    VelmirClassBuilder(c.playerEditorConnectionEvents)
        .Field("messageTypeSubscribers", VelmirClassGetType(subscriberList),
               &PlayerEditorConnectionEvents::messageTypeSubscribers)
        .Field("connectionEvent", connectionCallback, &PlayerEditorConnectionEvents::connectionEvent)
        .Field("disconnectionEvent", connectionCallback, &PlayerEditorConnectionEvents::disconnectionEvent)
        .Method<&PlayerEditorConnectionEvents::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&PlayerEditorConnectionEvents::InvokeMessageIdSubscribers>(
            "InvokeMessageIdSubscribers", voidType, {{guidType, "messageId"}, {byteArray, "data"}, {int32Type, "playerId"}})
        .Method<&PlayerEditorConnectionEvents::AddAndCreate>("AddAndCreate", voidType,
                                                             {{guidType, "messageId"}, {messageCallback, "callback"}})
        .Method<&PlayerEditorConnectionEvents::UnregisterManagedCallback>(
            "UnregisterManagedCallback", voidType, {{guidType, "messageId"}, {messageCallback, "callback"}});

    // Instance of List for int, the type of the m_connectedPlayers field; player ids are ints in
    // the other signatures too.
    VelmirClass* intList = VelmirGenericInstanceRegister(base.list, {int32Type});
    c.playerConnection = VelmirImageAddClass(image, {.nameSpace = kConnectionNamespace,
                                                     .name = "PlayerConnection",
                                                     .parent = c.scriptableObject,
                                                     .size = sizeof(PlayerConnection)});
    // Taken before the builder starts because the class refers to itself: s_Instance and
    // get_instance both have PlayerConnection as their type.
    const VelmirType* connectionType = VelmirClassGetType(c.playerConnection);
    // The private static methods receive events in a rawer form than the rest.
    // MessageCallbackInternal gets the payload as a pointer with a 64-bit size and the message id
    // as a string, whereas Register, Unregister and Send identify a message by Guid. A managed
    // name need not equal the C++ member name: connectionNative is bound to s_ConnectionNative,
    // and the string is what managed code sees. The two Property entries refer back to getters by
    // name, so they have to use the exact strings given earlier in the chain.
    VelmirClassBuilder(c.playerConnection)
        .Field("m_PlayerEditorConnectionEvents", VelmirClassGetType(c.playerEditorConnectionEvents),
               &PlayerConnection::m_PlayerEditorConnectionEvents, kVelmirFieldAttributePrivate)
        .Field("m_connectedPlayers", VelmirClassGetType(intList), &PlayerConnection::m_connectedPlayers,
               kVelmirFieldAttributePrivate)
        .Field("m_IsInitilized", boolType, &PlayerConnection::m_IsInitilized, kVelmirFieldAttributePrivate)
        .StaticField("connectionNative", VelmirClassGetType(c.playerEditorConnectionNative),
                     &PlayerConnection::s_ConnectionNative, kVelmirFieldAttributePrivate)
        .StaticField("s_Instance", connectionType, &PlayerConnection::s_Instance, kVelmirFieldAttributePrivate)
        .Method<&PlayerConnection::get_instance>("get_instance", connectionType, {},
                                                 kCoreModuleConnectionStatic | kVelmirMethodAttributeSpecialName)
        .Method<&PlayerConnection::get_isConnected>("get_isConnected", boolType, {}, kCoreSpecialMethod)
        .Method<&PlayerConnection::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&PlayerConnection::OnEnable>("OnEnable", voidType, {},
                                             kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&PlayerConnection::Register>("Register", voidType, {{guidType, "messageId"}, {messageCallback, "callback"}})
        .Method<&PlayerConnection::Unregister>("Unregister", voidType, {{guidType, "messageId"}, {messageCallback, "callback"}})
        .Method<&PlayerConnection::RegisterConnection>("RegisterConnection", voidType, {{connectionCallback, "callback"}})
        .Method<&PlayerConnection::RegisterDisconnection>("RegisterDisconnection", voidType, {{connectionCallback, "callback"}})
        .Method<&PlayerConnection::Send>("Send", voidType, {{guidType, "messageId"}, {byteArray, "data"}})
        .Method<&PlayerConnection::BlockUntilRecvMsg>("BlockUntilRecvMsg", boolType,
                                                      {{guidType, "messageId"}, {int32Type, "timeout"}})
        .Method<&PlayerConnection::DisconnectAll>("DisconnectAll", voidType, {})
        .Method<&PlayerConnection::MessageCallbackInternal>(
            "MessageCallbackInternal", voidType,
            {{intPtrType, "data"}, {uint64Type, "size"}, {uint64Type, "guid"}, {stringType, "messageId"}}, kPrivateStatic)
        .Method<&PlayerConnection::ConnectedCallbackInternal>("ConnectedCallbackInternal", voidType, {{int32Type, "playerId"}},
                                                              kPrivateStatic)
        .Method<&PlayerConnection::DisconnectedCallback>("DisconnectedCallback", voidType, {{int32Type, "playerId"}},
                                                         kPrivateStatic)
        .Method<&PlayerConnection::OnBlockingMessage>("OnBlockingMessage", voidType, {{argumentsType, "args"}}, kPrivateStatic)
        .Property("instance", "get_instance", nullptr)
        .Property("isConnected", "get_isConnected", nullptr);
}
} // namespace KorvaEngine

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed side of the player's development connection (namespace KorvaEngine.Networking.PlayerConnection):
// scripts subscribe to message types (128-bit identifiers), send byte messages and hear about connected and
// disconnected peers. The transport sits behind the native-connection interface, which
// KorvaEngine.PlayerConnectionInternal implements over bindings that, in the player, accept every call and
// never connect; the bookkeeping below still runs so scripts can register and unregister without error.
// Events are delegates (combined on add, removed on remove). Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
// System.Guid as its two 64-bit halves; all zero is the empty identifier.
struct MessageTypeId
{
    uint64_t low;
    uint64_t high;

    bool IsEmpty() const { return low == 0 && high == 0; }
    bool operator==(const MessageTypeId& other) const { return low == other.low && high == other.high; }
};
static_assert(sizeof(MessageTypeId) == 16);

/// The identifier's text as the base library writes it ("D": 8-4-4-4-12 hexadecimal digits).
VelmirString* MessageTypeIdToText(MessageTypeId id);
/// The identifier of such a text (FormatException for a malformed one).
MessageTypeId MessageTypeIdFromText(VelmirString* text);

/// The message of the exception an empty identifier raises.
inline constexpr char kPlayerConnectionEmptyIdMessage[] = "Cant be Guid.Empty";
/// The error logged for a message nobody subscribed to; "{0}" is the identifier.
inline constexpr char kPlayerConnectionNoSubscriberFormat[] = "No actions found for messageId: {0}";

// KorvaEngine.PlayerConnectionInternal: the native connection over the PlayerConnectionInternal bindings.
struct PlayerConnectionInternal : VelmirObject
{
    void Initialize();
    void DisconnectAll();
    /// ArgumentException for the empty identifier; else the identifier's text, the data and the player id.
    void SendMessage(MessageTypeId messageId, VelmirArray* data, int32_t playerId);
    void Poll();
    void RegisterInternal(MessageTypeId messageId);
    void UnregisterInternal(MessageTypeId messageId);
    bool IsConnected();
};

// Arguments of a message: the sender and the bytes (null for an empty message).
struct MessageEventArgs : VelmirObject
{
    int32_t playerId;
    VelmirArray* data;
};

// The subscribers of one message type.
struct MessageTypeSubscribers : VelmirObject
{
    VelmirString* m_messageTypeId; // the identifier's text
    int32_t subscriberCount;
    VelmirDelegate* messageCallback; // MessageCallback (MessageEventArgs)

    MessageTypeId get_MessageTypeId();
    void set_MessageTypeId(MessageTypeId value);
};

struct PlayerEditorConnectionEvents : VelmirObject
{
    VelmirList* messageTypeSubscribers; // List<MessageTypeSubscribers>
    VelmirDelegate* connectionEvent;    // ConnectionCallback (int)
    VelmirDelegate* disconnectionEvent; // ConnectionCallback (int)

    void Construct();
    /// Raises the message event of every subscriber of the identifier, in list order; none: a logged error.
    void InvokeMessageIdSubscribers(MessageTypeId messageId, VelmirArray* data, int32_t playerId);
    /// The subscriber of the identifier (made and appended when missing) gains one count and the callback.
    void AddAndCreate(MessageTypeId messageId, VelmirDelegate* callback);
    /// The subscriber loses one count and the callback; at 0 or below it leaves the list.
    void UnregisterManagedCallback(MessageTypeId messageId, VelmirDelegate* callback);
    /// True when a subscriber of the identifier is listed.
    bool HasSubscriber(MessageTypeId messageId);
};

struct PlayerConnection : ScriptableObject
{
    PlayerEditorConnectionEvents* m_PlayerEditorConnectionEvents;
    VelmirList* m_connectedPlayers; // List<int>
    bool m_IsInitilized;

    /// The singleton: made through the scriptable-object creation with hide flags 61 when the stored one is
    /// null by the engine-null rule.
    static PlayerConnection* get_instance();
    bool get_isConnected();
    /// The field initialisers and the base constructor.
    void Construct();
    /// Once: the native connection's initialise.
    void OnEnable();

    void Register(MessageTypeId messageId, VelmirDelegate* callback);
    void Unregister(MessageTypeId messageId, VelmirDelegate* callback);
    void RegisterConnection(VelmirDelegate* callback);
    void RegisterDisconnection(VelmirDelegate* callback);
    void Send(MessageTypeId messageId, VelmirArray* data);
    /// Polls until a message of the type arrives or `timeout` milliseconds passed; a timeout of 0 polls nothing.
    bool BlockUntilRecvMsg(MessageTypeId messageId, int32_t timeout);
    void DisconnectAll();

    static void MessageCallbackInternal(void* data, uint64_t size, uint64_t guid, VelmirString* messageId);
    static void ConnectedCallbackInternal(int32_t playerId);
    static void DisconnectedCallback(int32_t playerId);
    /// The callback BlockUntilRecvMsg registers: marks the message as received.
    static void OnBlockingMessage(MessageEventArgs* arguments);

    /// The native connection (an IPlayerEditorConnectionNative): the static one, else a new
    /// PlayerConnectionInternal (not stored).
    static VelmirObject* GetConnectionNativeApi();

    static VelmirObject* s_ConnectionNative; // set by tests and hosts; null in the player
    static PlayerConnection* s_Instance;
    static void Reset();
};
} // namespace KorvaEngine

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Requests from outside the scripting world to call a named method on the scripts of a named game object.
// Producers append on any thread; the player loop's "PostLateUpdate/ProcessWebSendMessages" step delivers the
// frame's requests on the main thread, after the renderers are updated and before the frame is rendered.
#pragma once

#include <cstdint>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
struct VelmirObject;

// The kind of a message argument; the numbers are part of the record layout.
enum MessageValueType : int32_t
{
    kMessageValueInteger = 2, // a boxed System.Int32
    kMessageValueFloat = 3,   // a boxed System.Single
    kMessageValueText = 4,    // a System.String
    kMessageValueArray = 5,   // a System.Object[] of the converted elements
};

// A message argument. Inside the queue every text and element array is owned by the record; a producer's value
// handed to Enqueue may point anywhere, it is copied.
struct MessageValue
{
    int32_t type;
    int32_t intValue;
    float floatValue;
    int64_t textLength;     // bytes of UTF-8 in `text`
    char* text;             // kMessageValueText: the bytes (need not end with 0 in a producer's value)
    int64_t elementCount;   // kMessageValueArray: number of elements
    MessageValue* elements; // kMessageValueArray: the elements
};
static_assert(sizeof(MessageValue) == 48);

struct QueuedMessage
{
    char* objectName; // owned, 0-terminated
    char* methodName; // owned, 0-terminated
    MessageValue argument;
};

// Values nested deeper than this many levels (the argument itself is level 1) arrive as null.
inline constexpr int kMaxMessageValueDepth = 10;

class MessageQueue
{
public:
    MessageQueue();
    /// Frees the records that were never delivered.
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    /// Appends a deep copy of the request under the lock; null names count as empty. Blocks while a delivery
    /// runs. Any thread, but not from inside a delivery (the lock is not recursive).
    void Enqueue(const char* objectName, const char* methodName, const MessageValue& argument);
    /// Requests waiting for delivery; any thread.
    size_t GetCount() const;

private:
    friend void DeliverQueuedMessages(MessageQueue& queue);

    mutable Mutex m_Lock;
    dynamic_array<QueuedMessage> m_Messages;
};

/// The process-wide queue, created on first use; any thread.
MessageQueue& GetMessageQueue();

/// Delivers every queued request in order, holding the queue's lock throughout, then frees them all. A request
/// to a game object that is not found prints "SendMessage: object %s not found!"; one that no script receives
/// prints "SendMessage: object %s does not have receiver for function %s!"; the others are delivered still.
/// Main thread.
void DeliverQueuedMessages(MessageQueue& queue);

/// Sends `methodName` with `argument` (null allowed) to the scripts of `target`; true when some script has the
/// method. Installed by the scripting layer.
using ScriptMessageSender = bool (*)(GameObject& target, const char* methodName, VelmirObject* argument);
/// Installs the scripting layer's sender (null removes it). Without one no script receives anything. Main thread.
void SetScriptMessageSender(ScriptMessageSender sender);

/// The managed value of a message argument: boxed integer or float, string, or object array; null for an
/// unknown type, for values deeper than kMaxMessageValueDepth and while the scripting runtime is not running.
/// Main thread, attached to the scripting runtime.
VelmirObject* ConvertMessageValue(const MessageValue& value);

/// Stores the delivery step in its player-loop slot. Engine start-up; main thread.
void RegisterMessageQueueCallbacks();

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Named engine messages between components. Each message is one static descriptor defined beside the code
// that sends it; at start-up all descriptors are collected, checked for conflicting definitions, sorted and
// numbered, so that a message is an index into the dispatch table's (class x message) bit matrix.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

struct Type;
class Component;

enum MessageOptions : int32_t
{
    kMessageOptionNone = 0,
    kMessageSendToScripts = 1 << 0,          // also delivered to script behaviours
    kMessageScriptsOnlyWhenEnabled = 1 << 2, // script behaviours receive it only while enabled
    kMessageHasMaskBit = 1 << 3,             // has a bit in the per-game-object supported-messages mask
};

// At most this many messages carry a mask bit: the supported-messages mask is 32 bits wide.
inline constexpr int kMaxMaskMessageCount = 32;

class MessageDescriptor
{
public:
    /// A static descriptor; it enters itself in the message list when the runtime initialises.
    MessageDescriptor(const char* name, int32_t options, const Type* parameterType = nullptr,
                      const char* parameterTypeName = nullptr);
    MessageDescriptor(const MessageDescriptor&) = delete;
    MessageDescriptor& operator=(const MessageDescriptor&) = delete;

    const char* name;              // also the script method name
    const char* parameterTypeName; // an extra type name for script delivery, or null
    const Type* parameterType;     // type of the message data, or null when the message carries none
    int32_t options;               // MessageOptions bits
    int32_t messageIndex;          // -1 until numbered

private:
    RuntimeInitCleanupRegistration m_Registration;
};

// Later parts of the engine name the descriptor a message identifier.
using MessageIdentifier = MessageDescriptor;

// What a handler receives. `data` holds an int, float or bool in its low bytes, or an object pointer.
struct MessageData
{
    const Type* type = nullptr;
    uint64_t data = 0;
    uint64_t scriptingObject = 0;

    MessageData() = default;
    template <typename T> MessageData(const Type* valueType, T value) : type(valueType) { SetData(value); }

    template <typename T> void SetData(T value)
    {
        static_assert(sizeof(T) <= sizeof(data) && std::is_trivially_copyable_v<T>);
        data = 0;
        std::memcpy(&data, &value, sizeof(T));
    }
    template <typename T> T GetData() const
    {
        static_assert(sizeof(T) <= sizeof(data) && std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(&value, &data, sizeof(T));
        return value;
    }
};

/// A message handler: (receiving component, message index, data).
using MessageHandler = void (*)(Component* receiver, int messageIndex, MessageData& data);
/// The script side's check whether a component will act on a message.
using CanHandleMessageCheck = bool (*)(Component* receiver, int messageIndex, MessageData& data);

using MessageList = dynamic_array<MessageDescriptor*>;

/// Every descriptor appended by the runtime initialisation, in numbering order once finalized; exists between
/// the runtime's initialisation and its clean-up. Main thread.
MessageList& GetMessageList();
/// Number of messages with a mask bit (they hold indices 0 .. count - 1).
int GetMaskMessageCount();

/// Reports conflicting definitions (both descriptors stay), sorts `list` (mask messages first, then by name)
/// and numbers it by position. Returns the number of mask messages. Main thread, start-up.
int FinalizeMessageList(MessageList& list);
/// FinalizeMessageList over the global list; the mask count is kept for GetMaskMessageCount.
void FinalizeMessageList();

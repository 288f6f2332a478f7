// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Which class handles which message, and how. Classes register native handlers per (class, message) from their
// class initialisation; the script behaviour registers one default handler that forwards script-visible
// messages. Initialize then lets every class inherit its bases' handlers and builds a (message x class) bit
// matrix, so that sending a message tests one bit per component before calling anything.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Utilities/DynamicArray.h"

class MessageDispatchTable
{
public:
    MessageDispatchTable();
    ~MessageDispatchTable();
    MessageDispatchTable(const MessageDispatchTable&) = delete;
    MessageDispatchTable& operator=(const MessageDispatchTable&) = delete;

    /// Stores `Object`'s type and numbers the global message list. Start-up, right after the type registry's
    /// numbering and before any handler registration; main thread.
    void SetBaseType(const Type* baseType);
    /// Stores `handler` with its declared parameter type for (type, message). Class initialisation; main thread.
    void RegisterCallback(const Type* type, const MessageDescriptor& message, MessageHandler handler, const Type* parameterType);
    /// Stores the default handler and its can-handle check for `type`. Class initialisation; main thread.
    void RegisterDefaultHandler(const Type* type, MessageHandler handler, CanHandleMessageCheck canHandle);
    /// Inheritance, then the bit matrix. A native handler declared with another parameter type than its
    /// message's is reported and its bit left clear. Start-up, after every registration; main thread.
    void Initialize();
    /// Frees the matrix and every entry; counts become 0. Shutdown; main thread.
    void Clear();

    /// The matrix bit: the class of `typeIndex` will act on the message. False for indices outside the table.
    bool HasHandler(RuntimeTypeIndex typeIndex, int messageIndex) const
    {
        if (typeIndex >= m_TypeCount || static_cast<uint32_t>(messageIndex) >= m_MessageCount)
            return false;
        const uint32_t bit = typeIndex + static_cast<uint32_t>(messageIndex) * m_TypeCount;
        return (m_Bits[bit / 32] >> (bit % 32) & 1u) != 0;
    }
    /// The native handler of (type, message), else the type's default handler, else null.
    MessageHandler GetHandler(RuntimeTypeIndex typeIndex, int messageIndex) const;
    /// True when the class has a native handler for the message (its own or inherited).
    bool HasNativeHandler(RuntimeTypeIndex typeIndex, int messageIndex) const;
    /// The class's default handler and check, null when none.
    MessageHandler GetDefaultHandler(RuntimeTypeIndex typeIndex) const;
    CanHandleMessageCheck GetCanHandleCheck(RuntimeTypeIndex typeIndex) const;

    uint32_t GetTypeCount() const { return m_TypeCount; }
    uint32_t GetMessageCount() const { return m_MessageCount; }
    /// The descriptor numbered `index` in the global list.
    static const MessageDescriptor& GetMessage(int index);

private:
    struct TypeEntry
    {
        TypeEntry();
        dynamic_array<MessageHandler> handlers;    // by message index, null where none
        dynamic_array<const Type*> parameterTypes; // parallel to handlers
        MessageHandler defaultHandler;
        CanHandleMessageCheck canHandle;
    };

    void GrowEntriesFor(const Type* type);
    static void GrowHandlers(TypeEntry& entry, size_t count);

    const Type* m_BaseType;
    dynamic_array<uint32_t> m_Bits; // bit (m, t) = t + m * typeCount: one message's classes are contiguous
    uint32_t m_BitCount;
    uint32_t m_WordCount;
    dynamic_array<TypeEntry> m_Entries; // by runtime type index
    uint32_t m_TypeCount;
    uint32_t m_MessageCount;
};

/// The engine's table, created by the runtime initialisation (label Permanent); main thread.
MessageDispatchTable& GetMessageDispatchTable();

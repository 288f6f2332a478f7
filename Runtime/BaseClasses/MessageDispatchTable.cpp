// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/MessageDispatchTable.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
RuntimeStatic<MessageDispatchTable> s_MessageDispatchTable(kMemPermanent, "BaseClasses", "MessageDispatchTable");

const char* ClassNameOrNull(const Type* type)
{
    return type != nullptr ? type->className : "null";
}
} // namespace

MessageDispatchTable::TypeEntry::TypeEntry()
    : handlers(kMemPermanent), parameterTypes(kMemPermanent), defaultHandler(nullptr), canHandle(nullptr)
{
}

MessageDispatchTable::MessageDispatchTable()
    : m_BaseType(nullptr), m_Bits(kMemPermanent), m_BitCount(0), m_WordCount(0), m_Entries(kMemPermanent), m_TypeCount(0),
      m_MessageCount(0)
{
}

MessageDispatchTable::~MessageDispatchTable()
{
    Clear();
}

void MessageDispatchTable::SetBaseType(const Type* baseType)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_BaseType = baseType;
    FinalizeMessageList();
}

void MessageDispatchTable::GrowEntriesFor(const Type* type)
{
    size_t needed = static_cast<size_t>(type->runtimeTypeIndex) + 1;
    if (m_BaseType != nullptr && m_BaseType->descendantCount > 0)
        needed = std::max<size_t>(needed, static_cast<size_t>(m_BaseType->runtimeTypeIndex) + m_BaseType->descendantCount);
    while (m_Entries.size() < needed)
        m_Entries.emplace_back();
}

void MessageDispatchTable::GrowHandlers(TypeEntry& entry, size_t count)
{
    if (entry.handlers.size() < count)
    {
        entry.handlers.resize_initialized(count, nullptr);
        entry.parameterTypes.resize_initialized(count, nullptr);
    }
}

void MessageDispatchTable::RegisterCallback(const Type* type, const MessageDescriptor& message, MessageHandler handler,
                                            const Type* parameterType)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND(type->runtimeTypeIndex >= kMaxRuntimeTypeCount, "Message handler of the unregistered class %s",
                    type->className);
    KORVA_FAIL_COND(message.messageIndex < 0, "Message handler for %s registered before the messages were numbered",
                    message.name);
    GrowEntriesFor(type);
    TypeEntry& entry = m_Entries[type->runtimeTypeIndex];
    GrowHandlers(entry, static_cast<size_t>(message.messageIndex) + 1);
    entry.handlers[message.messageIndex] = handler;
    entry.parameterTypes[message.messageIndex] = parameterType;
}

void MessageDispatchTable::RegisterDefaultHandler(const Type* type, MessageHandler handler, CanHandleMessageCheck canHandle)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND(type->runtimeTypeIndex >= kMaxRuntimeTypeCount, "Default message handler of the unregistered class %s",
                    type->className);
    GrowEntriesFor(type);
    TypeEntry& entry = m_Entries[type->runtimeTypeIndex];
    entry.defaultHandler = handler;
    entry.canHandle = canHandle;
}

void MessageDispatchTable::Initialize()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Inheritance: nearer bases are visited first, so they win over farther ones.
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    for (size_t t = 0; t < m_Entries.size(); ++t)
    {
        const Type* type = t < types.count ? types.types[t] : nullptr;
        if (type == nullptr)
            continue;
        TypeEntry& entry = m_Entries[t];
        for (const Type* base = type->base; base != nullptr; base = base->base)
        {
            if (base->runtimeTypeIndex >= m_Entries.size())
                continue;
            const TypeEntry& baseEntry = m_Entries[base->runtimeTypeIndex];
            GrowHandlers(entry, baseEntry.handlers.size());
            for (size_t m = 0; m < baseEntry.handlers.size(); ++m)
            {
                if (entry.handlers[m] == nullptr && baseEntry.handlers[m] != nullptr)
                {
                    entry.handlers[m] = baseEntry.handlers[m];
                    entry.parameterTypes[m] = baseEntry.parameterTypes[m];
                }
            }
            if (entry.defaultHandler == nullptr && baseEntry.defaultHandler != nullptr)
            {
                entry.defaultHandler = baseEntry.defaultHandler;
                entry.canHandle = baseEntry.canHandle;
            }
        }
    }

    const MessageList& messages = GetMessageList();
    m_TypeCount = static_cast<uint32_t>(m_Entries.size());
    m_MessageCount = static_cast<uint32_t>(messages.size());
    m_BitCount = m_TypeCount * m_MessageCount;
    m_WordCount = (m_BitCount + 31) / 32;
    m_Bits.clear();
    m_Bits.resize_initialized(m_WordCount, 0u);

    for (uint32_t t = 0; t < m_TypeCount; ++t)
    {
        const TypeEntry& entry = m_Entries[t];
        for (uint32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageDescriptor& message = *messages[m];
            const bool native = m < entry.handlers.size() && entry.handlers[m] != nullptr;
            bool set = native || (entry.defaultHandler != nullptr && (message.options & kMessageSendToScripts) != 0);
            if (native && entry.parameterTypes[m] != message.parameterType)
            {
                KORVA_ERROR("The message: %s in the class with type index: %d uses a parameter type that is different from "
                            "the message's parameter type: %s != %s.",
                            message.name, static_cast<int>(t), ClassNameOrNull(entry.parameterTypes[m]),
                            ClassNameOrNull(message.parameterType));
                set = false;
            }
            if (set)
            {
                const uint32_t bit = t + m * m_TypeCount;
                m_Bits[bit / 32] |= 1u << (bit % 32);
            }
        }
    }
}

void MessageDispatchTable::Clear()
{
    KORVA_ASSERT_MAIN_THREAD();
    m_Bits.clear_dealloc();
    m_Entries.clear_dealloc();
    m_BitCount = 0;
    m_WordCount = 0;
    m_TypeCount = 0;
    m_MessageCount = 0;
}

MessageHandler MessageDispatchTable::GetHandler(RuntimeTypeIndex typeIndex, int messageIndex) const
{
    if (typeIndex >= m_Entries.size())
        return nullptr;
    const TypeEntry& entry = m_Entries[typeIndex];
    if (messageIndex >= 0 && static_cast<size_t>(messageIndex) < entry.handlers.size() && entry.handlers[messageIndex] != nullptr)
        return entry.handlers[messageIndex];
    return entry.defaultHandler;
}

bool MessageDispatchTable::HasNativeHandler(RuntimeTypeIndex typeIndex, int messageIndex) const
{
    if (typeIndex >= m_Entries.size() || messageIndex < 0)
        return false;
    const TypeEntry& entry = m_Entries[typeIndex];
    return static_cast<size_t>(messageIndex) < entry.handlers.size() && entry.handlers[messageIndex] != nullptr;
}

MessageHandler MessageDispatchTable::GetDefaultHandler(RuntimeTypeIndex typeIndex) const
{
    return typeIndex < m_Entries.size() ? m_Entries[typeIndex].defaultHandler : nullptr;
}

CanHandleMessageCheck MessageDispatchTable::GetCanHandleCheck(RuntimeTypeIndex typeIndex) const
{
    return typeIndex < m_Entries.size() ? m_Entries[typeIndex].canHandle : nullptr;
}

const MessageDescriptor& MessageDispatchTable::GetMessage(int index)
{
    return *GetMessageList()[index];
}

MessageDispatchTable& GetMessageDispatchTable()
{
    return *s_MessageDispatchTable.EnsureCreated();
}

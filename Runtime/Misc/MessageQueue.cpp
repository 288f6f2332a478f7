// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/MessageQueue.h"

#include <cstring>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
ScriptMessageSender s_ScriptMessageSender = nullptr;

RuntimeStatic<MessageQueue> s_MessageQueue(kMemDefault, "Player", "MessageQueue");

char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(KORVA_MALLOC(kMemDefault, length + 1));
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Copies `source` into `destination`, taking ownership of fresh copies of its texts and elements. Only the
// fields of the value's type are copied; the rest is zero.
void CopyValue(const MessageValue& source, MessageValue& destination)
{
    destination = MessageValue{source.type, source.intValue, source.floatValue, 0, nullptr, 0, nullptr};
    if (source.type == kMessageValueText)
    {
        const size_t length = source.text != nullptr && source.textLength > 0 ? size_t(source.textLength) : 0;
        destination.textLength = int64_t(length);
        destination.text = CopyText(source.text, length);
    }
    else if (source.type == kMessageValueArray && source.elements != nullptr && source.elementCount > 0)
    {
        const size_t count = size_t(source.elementCount);
        destination.elementCount = source.elementCount;
        destination.elements = static_cast<MessageValue*>(KORVA_MALLOC(kMemDefault, sizeof(MessageValue) * count));
        for (size_t i = 0; i < count; ++i)
            CopyValue(source.elements[i], destination.elements[i]);
    }
}

void FreeValue(MessageValue& value)
{
    for (int64_t i = 0; i < value.elementCount; ++i)
        FreeValue(value.elements[i]);
    if (value.elements != nullptr)
        KORVA_FREE(kMemDefault, value.elements);
    if (value.text != nullptr)
        KORVA_FREE(kMemDefault, value.text);
    value = MessageValue{};
}

VelmirObject* ConvertValue(const MessageValue& value, int depth)
{
    if (depth > kMaxMessageValueDepth)
        return nullptr;
    switch (value.type)
    {
    case kMessageValueInteger:
        return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &value.intValue);
    case kMessageValueFloat:
        return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &value.floatValue);
    case kMessageValueText:
        return VelmirStringNewLength(value.text != nullptr ? value.text : "",
                                     value.text != nullptr && value.textLength > 0 ? size_t(value.textLength) : 0);
    case kMessageValueArray:
    {
        const int64_t count = value.elements != nullptr && value.elementCount > 0 ? value.elementCount : 0;
        VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), uintptr_t(count));
        if (array == nullptr)
            return nullptr;
        for (int64_t i = 0; i < count; ++i)
        {
            VelmirObject* element = ConvertValue(value.elements[i], depth + 1);
            std::memcpy(VelmirArrayAddressAt(array, sizeof(VelmirObject*), uintptr_t(i)), &element, sizeof(element));
        }
        return array;
    }
    default:
        return nullptr;
    }
}

void ProcessWebSendMessages()
{
    DeliverQueuedMessages(GetMessageQueue());
}
} // namespace

MessageQueue::MessageQueue() : m_Messages(kMemDefault) {}

MessageQueue::~MessageQueue()
{
    for (QueuedMessage& message : m_Messages)
    {
        FreeValue(message.argument);
        KORVA_FREE(kMemDefault, message.methodName);
        KORVA_FREE(kMemDefault, message.objectName);
    }
}

void MessageQueue::Enqueue(const char* objectName, const char* methodName, const MessageValue& argument)
{
    QueuedMessage message;
    message.objectName = CopyText(objectName, objectName != nullptr ? std::strlen(objectName) : 0);
    message.methodName = CopyText(methodName, methodName != nullptr ? std::strlen(methodName) : 0);
    CopyValue(argument, message.argument);
    Mutex::ScopedLock lock(m_Lock);
    m_Messages.push_back(message);
}

size_t MessageQueue::GetCount() const
{
    Mutex::ScopedLock lock(m_Lock);
    return m_Messages.size();
}

MessageQueue& GetMessageQueue()
{
    return *s_MessageQueue.EnsureCreated();
}

void SetScriptMessageSender(ScriptMessageSender sender)
{
    s_ScriptMessageSender = sender;
}

VelmirObject* ConvertMessageValue(const MessageValue& value)
{
    if (!VelmirRuntimeIsInitialized())
        return nullptr;
    return ConvertValue(value, 1);
}

void DeliverQueuedMessages(MessageQueue& queue)
{
    Mutex::ScopedLock lock(queue.m_Lock);
    for (QueuedMessage& message : queue.m_Messages)
    {
        Transform* transform = FindGameObjectByPath(message.objectName);
        GameObject* target = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (target == nullptr)
        {
            PrintConsole("SendMessage: object %s not found!\n", message.objectName);
            continue;
        }
        VelmirObject* argument = ConvertMessageValue(message.argument);
        const bool received = s_ScriptMessageSender != nullptr && s_ScriptMessageSender(*target, message.methodName, argument);
        if (!received)
            PrintConsole("SendMessage: object %s does not have receiver for function %s!\n", message.objectName,
                         message.methodName);
    }
    for (size_t i = queue.m_Messages.size(); i-- > 0;)
    {
        QueuedMessage& message = queue.m_Messages[i];
        FreeValue(message.argument);
        KORVA_FREE(kMemDefault, message.methodName);
        KORVA_FREE(kMemDefault, message.objectName);
    }
    queue.m_Messages.clear();
}

void RegisterMessageQueueCallbacks()
{
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateProcessWebSendMessages] = &ProcessWebSendMessages;
}

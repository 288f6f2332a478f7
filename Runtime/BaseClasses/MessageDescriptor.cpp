// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/MessageDescriptor.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
MessageList* s_MessageList = nullptr;
int s_MaskMessageCount = 0;

// The list exists before any descriptor appends itself: its record runs at order -1, theirs at order 0.
RuntimeInitCleanupRegistration s_MessageListRegistration(
    [](void*)
    {
        if (s_MessageList == nullptr)
            s_MessageList = KORVA_NEW(MessageList, kMemPermanent)(kMemDynamicArray);
    },
    [](void*)
    {
        KORVA_DELETE(s_MessageList, kMemPermanent);
        s_MessageList = nullptr;
        s_MaskMessageCount = 0;
    },
    -1);

void AppendToMessageList(void* userData)
{
    MessageDescriptor* descriptor = static_cast<MessageDescriptor*>(userData);
    descriptor->messageIndex = -1;
    s_MessageList->push_back(descriptor);
}

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// FNV-1a over the name, for the map of first definitions.
struct MessageNameHash
{
    uint32_t operator()(const char* name) const
    {
        uint32_t hash = 2166136261u;
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
            hash = (hash ^ *c) * 16777619u;
        return hash;
    }
};
struct MessageNameEqual
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};
} // namespace

MessageDescriptor::MessageDescriptor(const char* name_, int32_t options_, const Type* parameterType_,
                                     const char* parameterTypeName_)
    : name(name_), parameterTypeName(parameterTypeName_), parameterType(parameterType_), options(options_), messageIndex(-1),
      m_Registration(&AppendToMessageList, nullptr, 0, this)
{
}

MessageList& GetMessageList()
{
    KORVA_ASSERT(s_MessageList != nullptr, "The message list is used before the runtime initialised");
    return *s_MessageList;
}

int GetMaskMessageCount()
{
    return s_MaskMessageCount;
}

int FinalizeMessageList(MessageList& list)
{
    KORVA_ASSERT_MAIN_THREAD();
    core::hash_map<const char*, const MessageDescriptor*, MessageNameHash, MessageNameEqual> firstByName;
    for (const MessageDescriptor* descriptor : list)
    {
        auto found = firstByName.find(descriptor->name);
        if (found == firstByName.end())
        {
            firstByName.insert(descriptor->name, descriptor);
            continue;
        }
        const MessageDescriptor* first = found->second;
        const char* const kConflict = "There are conflicting definitions of the message: %s. The parameter of one message has to "
                                      "be the same across all definitions of that message.";
        if (descriptor->parameterType != first->parameterType)
            KORVA_ERROR(kConflict, descriptor->name);
        if (!SameText(descriptor->parameterTypeName, first->parameterTypeName))
            KORVA_ERROR(kConflict, descriptor->name);
        if (descriptor->options != first->options)
            KORVA_ERROR("There are conflicting options of the message: %s", descriptor->name);
    }

    // Stable, so that two definitions of one name keep their list order.
    std::stable_sort(list.begin(), list.end(),
                     [](const MessageDescriptor* a, const MessageDescriptor* b)
                     {
                         const bool aMask = (a->options & kMessageHasMaskBit) != 0;
                         const bool bMask = (b->options & kMessageHasMaskBit) != 0;
                         if (aMask != bMask)
                             return aMask;
                         return std::strcmp(a->name, b->name) < 0;
                     });

    int maskCount = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->messageIndex = static_cast<int32_t>(i);
        if ((list[i]->options & kMessageHasMaskBit) != 0)
            ++maskCount;
    }
    KORVA_ASSERT(maskCount <= kMaxMaskMessageCount, "%d messages ask for a mask bit; the mask has 32", maskCount);
    return maskCount;
}

void FinalizeMessageList()
{
    s_MaskMessageCount = FinalizeMessageList(GetMessageList());
}

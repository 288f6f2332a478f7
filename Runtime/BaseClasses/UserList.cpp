// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/UserList.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"

void UserList::AddUser(UserList& other)
{
    KORVA_FAIL_COND(&other == this, "A user list cannot use itself");
    const int32_t ownPosition = static_cast<int32_t>(m_Links.size());
    const int32_t otherPosition = static_cast<int32_t>(other.m_Links.size());
    m_Links.push_back({&other, otherPosition});
    other.m_Links.push_back({this, ownPosition});
}

void UserList::RemoveLink(size_t index)
{
    const size_t last = m_Links.size() - 1;
    if (index != last)
    {
        m_Links[index] = m_Links[last];
        const Link& moved = m_Links[index];
        if (moved.index == -1)
            static_cast<UserListNode*>(moved.peer)->m_Index = static_cast<int32_t>(index);
        else
            static_cast<UserList*>(moved.peer)->m_Links[moved.index].index = static_cast<int32_t>(index);
    }
    m_Links.pop_back();
}

void UserList::Clear()
{
    // A peer's removal may move one of its links and rewrite the index field of the matching link here, so
    // each link is read fresh. Peers never change the size of this array.
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        const Link link = m_Links[i];
        if (link.index == -1)
        {
            UserListNode* node = static_cast<UserListNode*>(link.peer);
            node->m_Target = nullptr;
            node->m_Index = -1;
        }
        else
        {
            static_cast<UserList*>(link.peer)->RemoveLink(static_cast<size_t>(link.index));
        }
    }
    m_Links.clear_dealloc();
}

Object* UserList::GetPeerOwner(const Link& link)
{
    if (link.index == -1)
        return static_cast<UserListNode*>(link.peer)->m_Owner;
    return static_cast<UserList*>(link.peer)->m_Owner;
}

void UserList::SendMessage(const MessageDescriptor& message, MessageData& data)
{
    // Owners may be any object class (an animation clip's users include controller assets), so the owner's
    // handler is looked up by its class in the dispatch table rather than through a component.
    const MessageDispatchTable& table = GetMessageDispatchTable();
    size_t position = m_Links.size();
    while (position > 0)
    {
        --position;
        Object* owner = GetPeerOwner(m_Links[position]);
        if (owner != nullptr)
        {
            const RuntimeTypeIndex typeIndex = owner->GetType()->runtimeTypeIndex;
            if (table.HasHandler(typeIndex, message.messageIndex))
                table.GetHandler(typeIndex, message.messageIndex)(reinterpret_cast<Component*>(owner), message.messageIndex,
                                                                  data);
        }
        position = std::min(m_Links.size(), position);
    }
}

void UserListNode::SetTarget(UserList& list)
{
    Clear();
    m_Target = &list;
    m_Index = static_cast<int32_t>(list.m_Links.size());
    list.m_Links.push_back({this, -1});
}

void UserListNode::Clear()
{
    if (m_Target == nullptr)
        return;
    m_Target->RemoveLink(static_cast<size_t>(m_Index));
    m_Target = nullptr;
    m_Index = -1;
}

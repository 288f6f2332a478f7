// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Two-way "uses" links between objects (an animator and the clips and controllers it drives), so that either
// side can be torn down without leaving a dangling link and a message can reach every user.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

class Object;
class UserListNode;
class MessageDescriptor;
struct MessageData;

// A link names its counterpart and where the counterpart's matching link sits:
//   index >= 0: peer is a UserList; peer->m_Links[index] points back at this list and this position
//   index == -1: peer is a UserListNode whose m_Index is this position
// Removing link i moves the last link into i and tells its counterpart the new position, so both halves of
// every list-to-list link always point at each other. Main thread only.
class UserList
{
public:
    struct Link
    {
        void* peer;    // UserList* or, with index -1, UserListNode*
        int32_t index; // position of the matching link in the peer list, or -1 for a node
    };

    /// `owner` receives the messages sent by the lists and nodes linked here; it may be null.
    explicit UserList(Object* owner, MemLabelId label = kMemDynamicArray) : m_Owner(owner), m_Links(label) {}
    /// Unlinks every counterpart.
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    /// Links this list and `other` both ways.
    void AddUser(UserList& other);
    /// Unlinks every counterpart (nodes read as unlinked, lists lose their matching link) and frees the links.
    void Clear();
    void Reserve(size_t count) { m_Links.reserve(count); }
    /// Delivers `message` to the owner of every counterpart, last link first. A receiver may remove links (of
    /// this list too): the walk never reads past the current end and takes at most as many steps as there
    /// were links at its start.
    void SendMessage(const MessageDescriptor& message, MessageData& data);

    Object* GetOwner() const { return m_Owner; }
    size_t GetSize() const { return m_Links.size(); }
    const Link& GetLink(size_t index) const { return m_Links[index]; }

private:
    friend class UserListNode;

    void RemoveLink(size_t index);
    static Object* GetPeerOwner(const Link& link);

    Object* m_Owner;
    dynamic_array<Link> m_Links;
};

// The single-link side: an object that uses one list.
class UserListNode
{
public:
    explicit UserListNode(Object* owner) : m_Owner(owner) {}
    /// Leaves its list.
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    /// Leaves the current list, then links into `list`.
    void SetTarget(UserList& list);
    /// Leaves the current list; nothing when unlinked.
    void Clear();

    Object* GetOwner() const { return m_Owner; }
    bool IsLinked() const { return m_Target != nullptr; }
    UserList* GetTarget() const { return m_Target; }
    /// Position of this node's link in its list, or -1.
    int32_t GetIndex() const { return m_Index; }

private:
    friend class UserList;

    Object* m_Owner;
    UserList* m_Target = nullptr;
    int32_t m_Index = -1;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Intrusive, circular, doubly linked lists with a sentinel header. The nodes live inside their owners (game
// objects, behaviours), so linking and unlinking never allocate; a node can be unlinked without knowing which
// list holds it.
#pragma once

template <typename T> class ListNode
{
public:
    explicit ListNode(T* owner = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Owner(owner) {}
    // A node that dies while linked leaves its list intact.
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    /// Unlinks the node from whatever list holds it; an unlinked node is left as it is.
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }
    /// Forgets the links without touching the neighbours; for a list that is being torn down as a whole.
    void ForgetLinks()
    {
        m_Prev = nullptr;
        m_Next = nullptr;
    }

    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }
    ListNode* GetPrev() const { return m_Prev; }
    ListNode* GetNext() const { return m_Next; }

private:
    template <typename U> friend class List;

    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Owner;
};

// The sentinel header: its previous link is the last node, its next link the first; an empty list points at
// itself on both sides.
template <typename T> class List
{
public:
    using Node = ListNode<T>;

    List() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    // Nodes still linked are left unlinked, so their owners never point into a freed header.
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool IsEmpty() const { return m_Root.m_Next == &m_Root; }
    Node* GetFirst() const { return IsEmpty() ? nullptr : m_Root.m_Next; }
    Node* GetLast() const { return IsEmpty() ? nullptr : m_Root.m_Prev; }
    /// The node after `node`, or null at the end.
    Node* GetNext(const Node* node) const { return node->m_Next != &m_Root ? node->m_Next : nullptr; }

    /// Unlinks `node` from its current list, if any, and appends it.
    void PushBack(Node& node)
    {
        node.RemoveFromList();
        node.m_Prev = m_Root.m_Prev;
        node.m_Next = &m_Root;
        m_Root.m_Prev->m_Next = &node;
        m_Root.m_Prev = &node;
    }

    /// Unlinks `node` from its current list, if any, and inserts it first.
    void PushFront(Node& node)
    {
        node.RemoveFromList();
        node.m_Prev = &m_Root;
        node.m_Next = m_Root.m_Next;
        m_Root.m_Next->m_Prev = &node;
        m_Root.m_Next = &node;
    }

    /// Moves every node of `other`, in order, to the end of this list; `other` is left empty.
    void SpliceBack(List& other)
    {
        if (other.IsEmpty() || &other == this)
            return;
        Node* first = other.m_Root.m_Next;
        Node* last = other.m_Root.m_Prev;
        first->m_Prev = m_Root.m_Prev;
        m_Root.m_Prev->m_Next = first;
        last->m_Next = &m_Root;
        m_Root.m_Prev = last;
        other.m_Root.m_Prev = other.m_Root.m_Next = &other.m_Root;
    }

    /// Unlinks every node.
    void Clear()
    {
        Node* node = m_Root.m_Next;
        while (node != &m_Root)
        {
            Node* next = node->m_Next;
            node->ForgetLinks();
            node = next;
        }
        m_Root.m_Prev = m_Root.m_Next = &m_Root;
    }

    /// Number of linked nodes; walks the list.
    int Count() const
    {
        int count = 0;
        for (const Node* node = m_Root.m_Next; node != &m_Root; node = node->m_Next)
            ++count;
        return count;
    }

private:
    Node m_Root;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

// Finds relatives in a flat list where a node's descendants follow it directly, by comparing
// depths alone. With depths 0, 1, 2, 2, 1, the node at position 1 has its first child at 2 and its
// next sibling at 4, whose parent search runs back to 0. Iterators hold a tree pointer and a
// position, so the tree must outlive them, and the null iterator ends a walk.
TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const size_t child = m_Position + 1;
    if (child < nodes.size() && nodes[child].m_Depth == nodes[m_Position].m_Depth + 1)
        return TypeTreeIterator(m_Tree, child);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const int depth = nodes[m_Position].m_Depth;
    for (size_t j = m_Position + 1; j < nodes.size(); ++j)
    {
        if (nodes[j].m_Depth == depth)
            return TypeTreeIterator(m_Tree, j);
        if (nodes[j].m_Depth < depth)
            return TypeTreeIterator();
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const int parentDepth = nodes[m_Position].m_Depth - 1;
    // Siblings and their descendants are at least as deep as this node, so the nearest earlier
    // node exactly one level up is the parent.
    for (size_t j = m_Position; j-- > 0;)
    {
        if (nodes[j].m_Depth == parentDepth)
            return TypeTreeIterator(m_Tree, j);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = Next(); !next.IsNull(); next = next.Next())
        last = next;
    return last;
}

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    KORVA_ASSERT(m_Tree != nullptr, "GetNode on a null type-tree iterator");
    return m_Tree->GetNodes()[m_Position];
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetText(GetNode().m_Name);
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetText(GetNode().m_Type);
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    if (m_Tree == nullptr)
        return -1;
    const dynamic_array<int32_t>& offsets = m_Tree->GetByteOffsets();
    // The offset list may be shorter than the node list; nodes beyond its end count as having no
    // offset.
    return m_Position < offsets.size() ? offsets[m_Position] : -1;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A position in a TypeTree. Navigation works on the depth bytes of the flat node list alone, so it also
// walks trees read from files whose depth sequence was never checked.
#pragma once

#include <cstddef>
#include <cstdint>

class TypeTree;
struct TypeTreeNode;

class TypeTreeIterator
{
public:
    /// The null iterator: no tree, position 0.
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t position) : m_Tree(tree), m_Position(position) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetPosition() const { return m_Position; }
    bool operator==(const TypeTreeIterator& other) const = default;

    // Navigation; each returns the null iterator when there is no such node (or this one is null).
    TypeTreeIterator FirstChild() const;
    /// The next sibling: descendants of this node are passed over; a shallower node or the end ends the list.
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    /// The last sibling reached by Next, this node itself when it has no next sibling.
    TypeTreeIterator Last() const;

    /// The node; the iterator must not be null.
    const TypeTreeNode& GetNode() const;
    /// Resolved field name and type name; never null for a non-null iterator.
    const char* Name() const;
    const char* Type() const;
    /// The field's byte offset inside the object the tree was built from; -1 when none was recorded.
    int32_t GetByteOffset() const;

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Position = 0;
};

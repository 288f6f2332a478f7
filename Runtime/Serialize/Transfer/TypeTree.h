// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The serialized layout of one class: a flat list of field nodes in depth-first pre-order, with the
// names kept as string offsets into the tree's own buffer or the process-wide common-strings block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Utilities/DynamicArray.h"

// The same 24 bytes in memory and in the compact stored form (in the file's byte order there):
//
//   0       2      3         4        8        12           16        20           24
//   +-------+------+---------+--------+--------+------------+---------+------------+
//   |version|depth |is array | type   | name   | byte size  | index   | meta flags |
//   | u16   | u8   | u8      | i32    | i32    | i32        | i32     | i32        |
//   +-------+------+---------+--------+--------+------------+---------+------------+
struct TypeTreeNode
{
    uint16_t m_Version = 1; // layout version set by the class's Transfer function
    uint8_t m_Depth = 0;    // the root is 0, a child one more than its parent
    uint8_t m_IsArray = 0;  // the node of an array; its children are "size" and "data"
    int32_t m_Type = 0;     // string offset of the type name
    int32_t m_Name = 0;     // string offset of the field name
    int32_t m_ByteSize = -1;
    int32_t m_Index = -1;
    int32_t m_MetaFlag = 0;
};
static_assert(sizeof(TypeTreeNode) == 24);
static_assert(offsetof(TypeTreeNode, m_Type) == 4 && offsetof(TypeTreeNode, m_ByteSize) == 12);
static_assert(offsetof(TypeTreeNode, m_MetaFlag) == 20);

// Bit 31 of a string offset: the low 31 bits are a byte offset into the common-strings block.
inline constexpr uint32_t kCommonStringOffsetBit = 0x80000000u;
// Bit 31 of a byte offset: the field lies in the second memory range of the build (a managed instance).
inline constexpr uint32_t kSecondRangeByteOffsetBit = 0x80000000u;

// No lock: a tree is filled by one thread (a build or a read) and shared read-only afterwards.
class TypeTree
{
public:
    /// A tree with its root node only; all three arrays live under `label` (kMemTypeTree in serialization).
    explicit TypeTree(MemLabelId label);
    TypeTree(const TypeTree&) = delete;
    TypeTree& operator=(const TypeTree&) = delete;

    /// Replaces this tree's nodes, strings and byte offsets by copies of `other`'s; a no-op on itself.
    void CopyFrom(const TypeTree& other);

    TypeTreeIterator Root() const { return m_Nodes.empty() ? TypeTreeIterator() : TypeTreeIterator(this, 0); }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    /// Appends a node with default fields one level below `parent`; callers add nodes in depth-first order.
    TypeTreeIterator AddChildNode(TypeTreeIterator parent);
    /// The node behind an iterator of this tree, for the builders that fill it in.
    TypeTreeNode& EditNode(TypeTreeIterator node);
    /// Store the string offset of `text` (a common string, an equal text already in the buffer, or an
    /// appended copy) as the node's type or name. `text` may point anywhere, this tree's buffer included.
    void SetType(TypeTreeIterator node, const char* text);
    void SetName(TypeTreeIterator node, const char* text);
    /// Grows the byte-offset array to cover the node (new slots -1) and stores `offset`.
    void SetByteOffset(TypeTreeIterator node, int32_t offset);

    /// The text a string offset names. An offset outside both buffers names the empty text, so trees read
    /// from damaged files resolve without reading out of bounds. Never null.
    const char* GetText(int32_t stringOffset) const;

    /// Reads a stored tree into this one, which is reset to a fresh root first: the compact form for file
    /// versions 10 and 12 on, the old recursive form otherwise. `swap` is set for big-endian files. Moves
    /// `cursor` past what it read. Returns false on data that does not fit the metadata or breaks the
    /// old form's limits (logged); the tree's content is then unspecified.
    bool Read(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap);
    /// The compact form: node count, buffer size, the nodes as stored, the buffer. False without a message
    /// when it is longer than [cursor, end).
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap);
    /// The old recursive form of `fileVersion`, the first stored node landing in the root.
    bool ReadRecursive(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap);
    /// Appends the compact form to `out`, byte-swapped when `swap` is set.
    void WriteBlob(dynamic_array<uint8_t>& out, bool swap) const;

private:
    int32_t GetStringOffset(const char* text);
    void Reset();
    bool ReadRecursiveNode(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap, TypeTreeIterator node,
                           int depth);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;   // NUL-terminated texts back to back, each at most once
    dynamic_array<int32_t> m_ByteOffsets; // per node position; may be shorter than m_Nodes; -1 = none
};

/// Layout equality of two subtrees: byte size, version, name, type and meta flag 0x4000 of every node, and
/// the same number of children compared pairwise. Depth, array mark, index and other flags are ignored.
/// Two null iterators are equal.
bool TypeTreeEqual(TypeTreeIterator lhs, TypeTreeIterator rhs);

/// Equality of two resolved texts: pointer equality when both lie in the common-strings block, else
/// C-string equality. A null pointer equals only a null pointer.
bool TypeTreeTextEqual(const char* lhs, const char* rhs);

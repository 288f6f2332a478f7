// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/TypeTree.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/CommonStrings.h"

namespace
{
// Offsets of the common texts the old recursive form rewrites: "SInt32" becomes "int" and "UInt32"
// becomes "unsigned int", so that old files compare equal with trees built today.
constexpr int32_t kCommonSInt32 = static_cast<int32_t>(813u | kCommonStringOffsetBit);
constexpr int32_t kCommonInt = static_cast<int32_t>(222u | kCommonStringOffsetBit);
constexpr int32_t kCommonUInt32 = static_cast<int32_t>(920u | kCommonStringOffsetBit);
constexpr int32_t kCommonUnsignedInt = static_cast<int32_t>(940u | kCommonStringOffsetBit);

// Limits of the old recursive form, checked for every node before its children.
constexpr uint32_t kMaxStoredChildCount = 5000;
// The check is depth >= 50 with the root at 0, so depths 0 to 49 pass and a node at depth 50 fails
// even without children. This bounds the recursion and keeps depths well inside the node's depth
// byte.
constexpr int kMaxStoredDepth = 50;

constexpr size_t kBlobHeaderSize = 8; // node count and string buffer size, uint32 each

// Copies the four bytes because a stored value may start at any address. The caller must already
// have checked that four bytes are there.
uint32_t ReadU32(const uint8_t* bytes, bool swap)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return swap ? __builtin_bswap32(value) : value;
}

// Swapping twice restores the node, so reading and writing share this. Depth and array mark are
// single bytes and stay as they are.
void SwapNodeByteOrder(TypeTreeNode& node)
{
    node.m_Version = __builtin_bswap16(node.m_Version);
    node.m_Type = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Type)));
    node.m_Name = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Name)));
    node.m_ByteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_ByteSize)));
    node.m_Index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Index)));
    node.m_MetaFlag = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_MetaFlag)));
}

// Reads of the old recursive form. Each fails, without moving the cursor, when the value does not fit
// before the end of the metadata.
bool ReadStoredInt(const uint8_t*& cursor, const uint8_t* end, bool swap, int32_t* outValue)
{
    // Comparing the remaining distance avoids forming a pointer past the end.
    if (end - cursor < 4)
        return false;
    *outValue = static_cast<int32_t>(ReadU32(cursor, swap));
    cursor += 4;
    return true;
}

bool ReadStoredText(const uint8_t*& cursor, const uint8_t* end, const char** outText)
{
    // With no bytes left the search length is zero and the read fails. On success the text still
    // points into the metadata; SetType and SetName store it in the tree.
    const void* terminator = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
    if (terminator == nullptr)
        return false;
    *outText = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(terminator) + 1;
    return true;
}
} // namespace

// The root exists from the start, so AddChildNode has a parent to begin from.
TypeTree::TypeTree(MemLabelId label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    m_Nodes.emplace_back();
}

void TypeTree::CopyFrom(const TypeTree& other)
{
    if (&other == this)
        return;
    m_Nodes = other.m_Nodes;
    m_StringBuffer = other.m_StringBuffer;
    m_ByteOffsets = other.m_ByteOffsets;
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Nodes.emplace_back();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
}

// No link to the parent is stored; position and depth alone express it. With the root, A and B
// added in that order, a child then added to A would land after B and read as B's child.
TypeTreeIterator TypeTree::AddChildNode(TypeTreeIterator parent)
{
    KORVA_ASSERT(parent.GetTree() == this, "AddChildNode with an iterator of another tree");
    // Read before the append, which may move the node array.
    const uint8_t parentDepth = m_Nodes[parent.GetPosition()].m_Depth;
    KORVA_ASSERT(parentDepth < UINT8_MAX, "type tree nested deeper than a node's depth byte can hold");
    TypeTreeNode& node = m_Nodes.emplace_back();
    node.m_Depth = static_cast<uint8_t>(parentDepth + 1);
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

// The reference holds only until the next node is added, since the array may move; an iterator's
// position stays usable.
TypeTreeNode& TypeTree::EditNode(TypeTreeIterator node)
{
    KORVA_ASSERT(node.GetTree() == this && node.GetPosition() < m_Nodes.size(), "EditNode with an iterator of another tree");
    return m_Nodes[node.GetPosition()];
}

void TypeTree::SetType(TypeTreeIterator node, const char* text)
{
    const int32_t offset = GetStringOffset(text);
    EditNode(node).m_Type = offset;
}

void TypeTree::SetName(TypeTreeIterator node, const char* text)
{
    const int32_t offset = GetStringOffset(text);
    EditNode(node).m_Name = offset;
}

void TypeTree::SetByteOffset(TypeTreeIterator node, int32_t offset)
{
    const size_t position = node.GetPosition();
    // With two slots present, setting position 5 grows the array to six: slots 2 to 4 hold -1 and
    // slot 5 takes the offset.
    if (m_ByteOffsets.size() <= position)
        m_ByteOffsets.resize_initialized(position + 1, -1);
    m_ByteOffsets[position] = offset;
}

// Tries the common block first, then the tree's own buffer, and appends only when both miss. The
// own-buffer search is linear, so its cost grows with the number of distinct texts.
int32_t TypeTree::GetStringOffset(const char* text)
{
    KORVA_ASSERT(text != nullptr, "type tree text is null");
    if (text == nullptr)
        text = "";

    // Common texts: transfer code passes pointers into the block, which need no search.
    const char* common = FindCommonString(text);
    // A text at byte 222 of the common block gives 0x800000DE; bit 31 tells GetText which buffer
    // to use.
    if (common != nullptr)
        return static_cast<int32_t>(static_cast<uint32_t>(common - TypeTreeCommonStrings) | kCommonStringOffsetBit);

    const size_t length = std::strlen(text);
    const size_t size = m_StringBuffer.size();
    const char* buffer = m_StringBuffer.data();
    // Visits entry starts only: in "ab\0cd\0" it tests offsets 0 and 3 and stops at 6. A mere
    // suffix such as "b" does not match and gets its own entry.
    for (size_t at = 0; at < size;)
    {
        const size_t entryLength = strnlen(buffer + at, size - at);
        if (entryLength == length && std::memcmp(buffer + at, text, length) == 0)
            return static_cast<int32_t>(at);
        at += entryLength + 1;
    }

    // Own offsets must keep bit 31 clear, or GetText would look them up in the common block.
    KORVA_ASSERT(size + length < static_cast<size_t>(INT32_MAX), "type tree string buffer outgrows its offsets");
    // The text may be a suffix of a text in this very buffer: find it again after the buffer has grown.
    const bool inOwnBuffer = size != 0 && text >= buffer && text < buffer + size;
    const size_t ownOffset = inOwnBuffer ? static_cast<size_t>(text - buffer) : 0;
    // Growth happens here, before the source is located again, so the resize below already has its
    // room and the copy reads from valid memory.
    m_StringBuffer.reserve(size + length + 1);
    if (inOwnBuffer)
        text = m_StringBuffer.data() + ownOffset;
    m_StringBuffer.resize_uninitialized(size + length + 1);
    // The extra byte copies the NUL. Appending "ef" to a 6-byte buffer makes it 9 bytes long and
    // returns offset 6.
    std::memcpy(m_StringBuffer.data() + size, text, length + 1);
    return static_cast<int32_t>(size);
}

// An offset into the middle of a text is accepted and names its tail. A pointer into the own
// buffer holds only until that buffer changes.
const char* TypeTree::GetText(int32_t stringOffset) const
{
    const uint32_t offset = static_cast<uint32_t>(stringOffset);
    if ((offset & kCommonStringOffsetBit) != 0)
    {
        const uint32_t commonOffset = offset & ~kCommonStringOffsetBit;
        return commonOffset < kCommonStringsSize ? TypeTreeCommonStrings + commonOffset : "";
    }
    // The own buffer always ends with a NUL (ReadBlob restores a missing one), so every text ends in it.
    return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : "";
}

bool TypeTree::Read(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap)
{
    // Version 11 falls between the two conditions and takes the recursive form.
    if (fileVersion == 10 || fileVersion >= 12)
        return ReadBlob(cursor, end, swap);
    return ReadRecursive(cursor, end, fileVersion, swap);
}

bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    Reset();
    // The order test comes first because a negative distance cast to size_t would look like a huge
    // one.
    if (cursor > end || static_cast<size_t>(end - cursor) < kBlobHeaderSize)
        return false;
    const uint32_t nodeCount = ReadU32(cursor, swap);
    const uint32_t stringSize = ReadU32(cursor + 4, swap);
    // Computed in 64 bits so that large counts cannot wrap. Three nodes and 20 string bytes need 8
    // + 72 + 20 = 100 bytes. Checking this before any resize keeps a damaged count from causing a
    // huge allocation.
    const uint64_t total = kBlobHeaderSize + uint64_t(nodeCount) * sizeof(TypeTreeNode) + stringSize;
    if (total > static_cast<uint64_t>(end - cursor))
        return false;

    const uint8_t* nodes = cursor + kBlobHeaderSize;
    // A count of zero is accepted and drops the root made by Reset, so Root() then returns a null
    // iterator.
    m_Nodes.resize_uninitialized(nodeCount, true);
    if (nodeCount != 0)
        std::memcpy(static_cast<void*>(m_Nodes.data()), nodes, size_t(nodeCount) * sizeof(TypeTreeNode));
    m_StringBuffer.resize_uninitialized(stringSize, true);
    if (stringSize != 0)
        std::memcpy(m_StringBuffer.data(), nodes + size_t(nodeCount) * sizeof(TypeTreeNode), stringSize);
    // Must precede the checks below, which read the byte size in native order. The string buffer
    // is plain bytes and needs no swap.
    if (swap)
    {
        for (TypeTreeNode& node : m_Nodes)
            SwapNodeByteOrder(node);
    }
    // The nodes must form one tree in depth-first order (the root at depth 0, each later node at most one
    // level below the one before it) and every byte size be -1 (variable) or a real size: anything else would
    // let the guided read move backwards or address data outside the object.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& node = m_Nodes[i];
        // Depths 0, 1, 2, 1 pass; 0, 2 fails for skipping a level, and 0, 1, 0 fails for a second
        // root.
        const bool shaped = i == 0 ? node.m_Depth == 0 : node.m_Depth >= 1 && node.m_Depth <= m_Nodes[i - 1].m_Depth + 1;
        if (!shaped || node.m_ByteSize < -1)
        {
            KORVA_ERROR("Type tree node %zu is damaged (depth %d, byte size %d)", i, static_cast<int>(node.m_Depth),
                        node.m_ByteSize);
            // Comes after the message because `node` refers into the array that this clears. The
            // cursor has not moved on this path.
            Reset();
            return false;
        }
    }
    // A buffer whose last text lacks its NUL would let name lookups run past it.
    if (stringSize != 0 && m_StringBuffer.back() != '\0')
        m_StringBuffer.push_back('\0');
    // Advances by the stored size, which does not include a NUL added above.
    cursor += total;
    return true;
}

bool TypeTree::ReadRecursive(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap)
{
    Reset();
    if (cursor > end)
        return false;
    return ReadRecursiveNode(cursor, end, fileVersion, swap, Root(), 0);
}

// Fills `node` from its stored record, then appends and fills each child with its whole subtree
// before the next one. That keeps the flat list in depth-first order.
bool TypeTree::ReadRecursiveNode(const uint8_t*& cursor, const uint8_t* end, int fileVersion, bool swap, TypeTreeIterator node,
                                 int depth)
{
    const char* type = nullptr;
    const char* name = nullptr;
    int32_t byteSize = 0;
    int32_t skipped = 0;
    int32_t index = -1;
    int32_t isArray = 0;
    int32_t version = 0;
    int32_t metaFlag = 0;
    int32_t childCount = 0;
    // The chain reads strictly left to right and stops at the first failure, so its order is the
    // stored order. After the two texts, version 2 has seven integers, one of them dropped;
    // version 3 has four, leaving index at -1 and meta flags at 0; other versions have six.
    const bool complete =
        ReadStoredText(cursor, end, &type) && ReadStoredText(cursor, end, &name) && ReadStoredInt(cursor, end, swap, &byteSize) &&
        (fileVersion != 2 || ReadStoredInt(cursor, end, swap, &skipped)) &&
        (fileVersion == 3 || ReadStoredInt(cursor, end, swap, &index)) && ReadStoredInt(cursor, end, swap, &isArray) &&
        ReadStoredInt(cursor, end, swap, &version) && (fileVersion == 3 || ReadStoredInt(cursor, end, swap, &metaFlag)) &&
        ReadStoredInt(cursor, end, swap, &childCount);
    KORVA_FAIL_COND_V(!complete, false, "Type tree node cut off by the end of the file's metadata");

    SetType(node, type);
    SetName(node, name);
    // Valid only until the loop below, where AddChildNode may move the nodes.
    TypeTreeNode& stored = EditNode(node);
    // Comparing offsets is enough, because GetStringOffset gives a common text its offset in the
    // common block. Only types are rewritten, not names.
    if (stored.m_Type == kCommonSInt32)
        stored.m_Type = kCommonInt;
    else if (stored.m_Type == kCommonUInt32)
        stored.m_Type = kCommonUnsignedInt;
    stored.m_ByteSize = byteSize;
    stored.m_Index = index;
    stored.m_IsArray = static_cast<uint8_t>(isArray & 0xFF);
    // Only the low 16 bits survive: a stored 65537 becomes version 1.
    stored.m_Version = static_cast<uint16_t>(version & 0xFFFF);
    stored.m_MetaFlag = metaFlag;

    // The unsigned cast also rejects negative counts: -1 becomes 4294967295, far above 5000.
    KORVA_FAIL_COND_V(static_cast<uint32_t>(childCount) > kMaxStoredChildCount || depth >= kMaxStoredDepth || byteSize < -1,
                      false, "Fatal error while reading file. Header is invalid!");
    for (int32_t i = 0; i < childCount; ++i)
    {
        if (!ReadRecursiveNode(cursor, end, fileVersion, swap, AddChildNode(node), depth + 1))
            return false;
    }
    return true;
}

// Produces the layout ReadBlob expects, after whatever `out` already holds. A lone root with an
// empty string buffer takes 8 + 24 = 32 bytes. Byte offsets are not written.
void TypeTree::WriteBlob(dynamic_array<uint8_t>& out, bool swap) const
{
    const uint32_t counts[2] = {
        swap ? __builtin_bswap32(static_cast<uint32_t>(m_Nodes.size())) : static_cast<uint32_t>(m_Nodes.size()),
        swap ? __builtin_bswap32(static_cast<uint32_t>(m_StringBuffer.size())) : static_cast<uint32_t>(m_StringBuffer.size())};
    const size_t start = out.size();
    const size_t nodeBytes = m_Nodes.size() * sizeof(TypeTreeNode);
    out.resize_uninitialized(start + sizeof(counts) + nodeBytes + m_StringBuffer.size());
    uint8_t* at = out.data() + start;
    std::memcpy(at, counts, sizeof(counts));
    at += sizeof(counts);
    for (const TypeTreeNode& node : m_Nodes)
    {
        // Swaps a copy, so the tree itself stays in native order.
        TypeTreeNode stored = node;
        if (swap)
            SwapNodeByteOrder(stored);
        std::memcpy(at, &stored, sizeof(stored));
        at += sizeof(stored);
    }
    if (!m_StringBuffer.empty())
        std::memcpy(at, m_StringBuffer.data(), m_StringBuffer.size());
}

bool TypeTreeTextEqual(const char* lhs, const char* rhs)
{
    if (lhs == nullptr || rhs == nullptr)
        return lhs == rhs;
    // The common texts are distinct, so two of them are equal exactly when they are the same text.
    if (IsCommonString(lhs) && IsCommonString(rhs))
        return lhs == rhs;
    return std::strcmp(lhs, rhs) == 0;
}

bool TypeTreeEqual(TypeTreeIterator lhs, TypeTreeIterator rhs)
{
    if (lhs.IsNull() || rhs.IsNull())
        return lhs.IsNull() && rhs.IsNull();
    const TypeTreeNode& a = lhs.GetNode();
    const TypeTreeNode& b = rhs.GetNode();
    // The XOR keeps the differing bits and the mask looks at 0x4000 alone: 0x4001 against 0x4000
    // passes, 0x4000 against 0x8000 does not.
    if (a.m_ByteSize != b.m_ByteSize || a.m_Version != b.m_Version ||
        ((a.m_MetaFlag ^ b.m_MetaFlag) & static_cast<int32_t>(kAlignBytesMetaFlag)) != 0)
        return false;
    // Compares resolved texts, since the same text can have different offsets in two trees.
    if (!TypeTreeTextEqual(lhs.Name(), rhs.Name()) || !TypeTreeTextEqual(lhs.Type(), rhs.Type()))
        return false;

    TypeTreeIterator left = lhs.FirstChild();
    TypeTreeIterator right = rhs.FirstChild();
    while (!left.IsNull() && !right.IsNull())
    {
        if (!TypeTreeEqual(left, right))
            return false;
        left = left.Next();
        right = right.Next();
    }
    // The loop stops when either side runs out, so two children against three end here as unequal.
    return left.IsNull() && right.IsNull();
}

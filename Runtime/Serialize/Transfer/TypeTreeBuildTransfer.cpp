// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

namespace
{
// The names the build adds itself, as pointers into the common-strings block, so that storing them needs
// no search. "offset" and "path" are not common texts and land in the tree's own buffer.
struct BuildNames
{
    const char* array = CommonTypeName("Array");
    const char* data = CommonTypeName("data");
    const char* size = CommonTypeName("size");
    const char* intType = CommonTypeName("int");
    const char* unsignedIntType = CommonTypeName("unsigned int");
    const char* uint8Type = CommonTypeName("UInt8");
    const char* charType = CommonTypeName("char");
    const char* stringType = CommonTypeName("string");
    const char* typelessData = CommonTypeName("TypelessData");
    const char* streamingInfo = "StreamingInfo";
    const char* offset = "offset";
    const char* path = "path";
};

// The table is built on the first call, not during static initialization, and every later call
// returns the same one.
const BuildNames& GetBuildNames()
{
    static const BuildNames names;
    return names;
}

// Signed distance of `address` from `base`, computed on integers: the two need not lie in one object.
int64_t AddressDistance(const void* address, const char* base)
{
    // The subtraction wraps in unsigned arithmetic and the cast turns an address below `base` into
    // a negative number: base 0x1000 and address 0x0FF8 give -8. Callers must therefore test for
    // >= 0 as well as for the upper bound.
    return static_cast<int64_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(base));
}
} // namespace

TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& tree, TransferFlags flags, const void* objectBase, int32_t objectSize)
    : TransferBase(flags), m_Tree(tree), m_ObjectBase(static_cast<const char*>(objectBase)), m_ObjectSize(objectSize)
{
}

// Applies only to fields opened after the call, since offsets are worked out in BeginTransfer. A
// null base switches the second range off.
void TypeTreeBuildTransfer::SetSecondRange(const void* base, int32_t size)
{
    m_SecondBase = static_cast<const char*>(base);
    m_SecondSize = size;
}

const char* TypeTreeBuildTransfer::ArrayName()
{
    return GetBuildNames().array;
}

const char* TypeTreeBuildTransfer::DataName()
{
    return GetBuildNames().data;
}

void TypeTreeBuildTransfer::BeginTransfer(const char* name, const char* typeName, const void* dataAddress,
                                          TransferMetaFlags metaFlags)
{
    TypeTreeIterator node;
    TransferMetaFlags nodeMetaFlags = metaFlags;
    // No open node means either that nothing was opened yet or that the root was closed again.
    // m_NextIndex tells the two apart, as it is 0 only before the first field.
    if (m_Current.IsNull())
    {
        KORVA_ASSERT(m_NextIndex == 0, "type-tree build: field '%s' after the root field was closed", name);
        node = m_Tree.Root();
        KORVA_ASSERT(!node.IsNull(), "type-tree build: the tree has no root node for field '%s'", name);
        if (node.IsNull())
            return;
    }
    else
    {
        const TransferMetaFlags inherited = static_cast<TransferMetaFlags>(m_Current.GetNode().m_MetaFlag);
        // 0x8000 speaks of a node's own children, so it is masked out here; a child that inherited
        // it would pass for one with padding inside, and EndTransfer would spread that upwards.
        nodeMetaFlags = (metaFlags | inherited) & ~kAnyChildAlignsMetaFlag;
        node = m_Tree.AddChildNode(m_Current);
    }

    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);
    TypeTreeNode& stored = m_Tree.EditNode(node);
    stored.m_MetaFlag = static_cast<int32_t>(nodeMetaFlags);
    // Starts at zero because EndTransfer adds each closed child to it; leaves and arrays overwrite
    // it through SetCurrentByteSize.
    stored.m_ByteSize = 0;
    stored.m_Index = m_NextIndex++;

    // Array nodes and elements described without an address skip this step and get no offset. The
    // same happens to the local count and element variables of the container templates, whose
    // addresses lie outside both ranges.
    if (dataAddress != nullptr && m_ObjectBase != nullptr)
    {
        const int64_t offset = AddressDistance(dataAddress, m_ObjectBase);
        const int64_t secondOffset = m_SecondBase != nullptr ? AddressDistance(dataAddress, m_SecondBase) : -1;
        // The object range is tried first. An address 16 bytes into it records 16, and one 16
        // bytes into the second range records 0x80000010. Because offsets stay below an int32
        // size, the tagged value can't become 0xFFFFFFFF, which would read as -1, "no offset".
        if (offset >= 0 && offset < m_ObjectSize)
            m_Tree.SetByteOffset(node, static_cast<int32_t>(offset));
        else if (secondOffset >= 0 && secondOffset < m_SecondSize)
            m_Tree.SetByteOffset(node, static_cast<int32_t>(static_cast<uint32_t>(secondOffset) | kSecondRangeByteOffsetBit));
    }
    m_Current = node;
}

void TypeTreeBuildTransfer::EndTransfer()
{
    KORVA_ASSERT(!m_Current.IsNull(), "type-tree build: EndTransfer without an open field");
    if (m_Current.IsNull())
        return;
    const TypeTreeNode closed = m_Current.GetNode();
    m_Current = m_Current.Parent();
    // The root has no parent to add to. m_Current stays null from here on, so another
    // BeginTransfer trips its assertion.
    if (m_Current.IsNull())
        return;
    TypeTreeNode& parent = m_Tree.EditNode(m_Current);
    // Variable size is sticky and has to be tested: plain addition would turn -1 and a 4-byte
    // sibling into 3, which looks like a fixed size.
    if (closed.m_ByteSize == -1 || parent.m_ByteSize == -1)
        parent.m_ByteSize = -1;
    else
        parent.m_ByteSize += closed.m_ByteSize;
    if ((closed.m_MetaFlag & static_cast<int32_t>(kAnyChildAlignsMetaFlag)) != 0)
        parent.m_MetaFlag |= static_cast<int32_t>(kAnyChildAlignsMetaFlag);
}

void TypeTreeBuildTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count,
                                               TransferMetaFlags metaFlags)
{
    BeginArrayNode(name, typeName, &count, metaFlags);
}

// The array node itself carries no address; only its "size" child gets the count's. "size" must be
// the first child and the element the second, because TypeTreeReadTransfer finds them by that
// order. The node is left open for the element.
void TypeTreeBuildTransfer::BeginArrayNode(const char* name, const char* typeName, const void* countAddress,
                                           TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.EditNode(m_Current).m_IsArray = 1;
    const BuildNames& names = GetBuildNames();
    DescribeLeaf(names.size, names.intType, countAddress, 4, kNoMetaFlags);
}

void TypeTreeBuildTransfer::EndArrayTransfer()
{
    // Replaces the sum gathered from the children, such as 4 + 4 for an array of ints, and must
    // precede EndTransfer, which hands the size to the parent.
    SetCurrentByteSize(-1);
    EndTransfer();
}

void TypeTreeBuildTransfer::SetVersion(int version)
{
    KORVA_ASSERT(!m_Current.IsNull(), "type-tree build: SetVersion without an open field");
    if (!m_Current.IsNull())
        m_Tree.EditNode(m_Current).m_Version = static_cast<uint16_t>(version);
}

// Works on the field closed last, so it is called after that field and while its parent is open.
// Padding is never added to m_ByteSize: a one-byte field, Align and a 4-byte field sum to 5, and
// the 0x8000 flag is what tells a reader not to step over the parent by that number.
void TypeTreeBuildTransfer::Align()
{
    const TypeTreeIterator firstChild = m_Current.FirstChild();
    if (firstChild.IsNull())
        return;
    m_Tree.EditNode(firstChild.Last()).m_MetaFlag |= static_cast<int32_t>(kAlignBytesMetaFlag);
    m_Tree.EditNode(m_Current).m_MetaFlag |= static_cast<int32_t>(kAnyChildAlignsMetaFlag);
}

void TypeTreeBuildTransfer::AddMetaFlag(TransferMetaFlags metaFlag)
{
    KORVA_ASSERT(!m_Current.IsNull(), "type-tree build: AddMetaFlag without an open field");
    if (!m_Current.IsNull())
        m_Tree.EditNode(m_Current).m_MetaFlag |= static_cast<int32_t>(metaFlag);
}

void TypeTreeBuildTransfer::SetCurrentByteSize(int32_t byteSize)
{
    KORVA_ASSERT(!m_Current.IsNull(), "type-tree build: a value outside any field");
    if (!m_Current.IsNull())
        m_Tree.EditNode(m_Current).m_ByteSize = byteSize;
}

void TypeTreeBuildTransfer::DescribeLeaf(const char* name, const char* typeName, const void* dataAddress, int32_t byteSize,
                                         TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, dataAddress, metaFlags);
    SetCurrentByteSize(byteSize);
    EndTransfer();
}

void TypeTreeBuildTransfer::DescribeTypelessData(const void* countAddress, const char* name, TransferMetaFlags metaFlags)
{
    const BuildNames& names = GetBuildNames();
    BeginArrayNode(name, names.typelessData, countAddress, metaFlags);
    DescribeLeaf(names.data, names.uint8Type, nullptr, 1, kNoMetaFlags);
    EndArrayTransfer();
    // Called after the array is closed, so that the whole block is marked as the aligned child of
    // the enclosing field; one step earlier it would mark the "data" element.
    Align();
}

void TypeTreeBuildTransfer::DescribeStreamingInfo(const char* name, const void* address)
{
    const BuildNames& names = GetBuildNames();
    const char* base = static_cast<const char*>(address);
    BeginTransfer(name, names.streamingInfo, address, kNoMetaFlags);
    // The offsets 0, 4 and 8 are fixed here and not taken from the struct, so its member layout
    // and these lines have to change together.
    DescribeLeaf(names.offset, names.unsignedIntType, base, 4, kNoMetaFlags);
    DescribeLeaf(names.size, names.unsignedIntType, base + 4, 4, kNoMetaFlags);
    BeginTransfer(names.path, names.stringType, base + 8, kNoMetaFlags);
    BeginArrayNode(names.array, names.array, nullptr, kHiddenMetaFlag);
    DescribeLeaf(names.data, names.charType, nullptr, 1, kNoMetaFlags);
    EndArrayTransfer();
    // "path" is still open, so its "Array" gets the alignment mark, and the two EndTransfer calls
    // carry 0x8000 and the size -1 up to the info node and its parent.
    Align();
    EndTransfer();
    EndTransfer();
}

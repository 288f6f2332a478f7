// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Checks how a TypeTree is built, walked, compared and read back from its two serialized forms.
// The trees are made in memory, mostly by one shared sample builder, then turned into bytes by the
// tree's own WriteBlob for the compact form or by a local writer for the recursive form. ReadTree
// feeds those bytes to TypeTree::Read and reports how far the cursor moved, and the result is
// compared field by field or with TypeTreeEqual. Several tests name nodes by list index and common
// texts by fixed offset, so changing the sample or the common-string block means changing the
// expected numbers too.
constexpr int32_t kCommon = static_cast<int32_t>(kCommonStringOffsetBit);

// Writes the old recursive form, so the reader can be fed trees of any shape and file version.
class OldFormWriter
{
public:
    // The file version decides which fields NodeHeader writes, and bigEndian the byte order of the
    // integers. Both are fixed for the writer's life, so a test needs a new writer for each
    // variant.
    OldFormWriter(int fileVersion, bool bigEndian) : m_FileVersion(fileVersion), m_BigEndian(bigEndian) {}

    // The terminating NUL is written too, since it is the only thing that marks where a text ends
    // in this form.
    void Text(const char* text) { m_Bytes.insert(m_Bytes.end(), text, text + std::strlen(text) + 1); }
    void Int(int32_t value)
    {
        uint32_t bits = static_cast<uint32_t>(value);
        // Swapping only for big-endian output presumes a little-endian host. The value 1 is then
        // written as 00 00 00 01 instead of 01 00 00 00.
        if (m_BigEndian)
            bits = __builtin_bswap32(bits);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&bits);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + 4);
    }
    // One node's own fields, up to and including its child count.
    void NodeHeader(const char* type, const char* name, int32_t byteSize, int32_t index, int32_t isArray, int32_t version,
                    int32_t metaFlag, int32_t childCount)
    {
        Text(type);
        Text(name);
        Int(byteSize);
        // Version 2 has one more word between the byte size and the index. The filler is not zero,
        // so a reader that failed to skip it would show 0x7777 as the index instead of passing by
        // chance.
        if (m_FileVersion == 2)
            Int(0x7777); // the skipped word
        if (m_FileVersion != 3)
            Int(index);
        Int(isArray);
        Int(version);
        if (m_FileVersion != 3)
            Int(metaFlag);
        Int(childCount);
    }
    // Writes the node and then its children, depth first. The children are counted in a pass of
    // their own because the count stands in the header, ahead of the first child's bytes.
    void Subtree(TypeTreeIterator node)
    {
        int32_t childCount = 0;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            ++childCount;
        const TypeTreeNode& n = node.GetNode();
        NodeHeader(node.Type(), node.Name(), n.m_ByteSize, n.m_Index, n.m_IsArray, n.m_Version, n.m_MetaFlag, childCount);
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            Subtree(child);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    int m_FileVersion;
    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

class TypeTreeTest : public testing::Test
{
protected:
    // The common-string lookup is built by the runtime initialisation list, as at engine start.
    void SetUp() override { ExecuteInitializations(); }

    // Base (MyClass) { m_Value int 4, m_Items vector { Array (array) { size int, data SInt32 } }, m_Label MyLabel }
    static void FillSample(TypeTree& tree)
    {
        const TypeTreeIterator root = tree.Root();
        tree.SetName(root, "Base");
        tree.SetType(root, "MyClass");
        tree.EditNode(root).m_Index = 0;
        AddLeaf(tree, root, "m_Value", "int", 4, 1, 0);
        const TypeTreeIterator items = tree.AddChildNode(root);
        tree.SetName(items, "m_Items");
        tree.SetType(items, "vector");
        tree.EditNode(items).m_MetaFlag = static_cast<int32_t>(kAnyChildAlignsMetaFlag);
        tree.EditNode(items).m_Version = 3;
        const TypeTreeIterator array = tree.AddChildNode(items);
        tree.SetName(array, "Array");
        tree.SetType(array, "Array");
        TypeTreeNode& arrayNode = tree.EditNode(array);
        arrayNode.m_IsArray = 1;
        // The align flag sits on this node alone, which gives the layout comparison a flag that
        // matters. The version 3 round trip depends on it being lost.
        arrayNode.m_MetaFlag = static_cast<int32_t>(kAlignBytesMetaFlag | kHiddenMetaFlag);
        AddLeaf(tree, array, "size", "int", 4, 4, 0);
        AddLeaf(tree, array, "data", "SInt32", 4, 5, 0);
        AddLeaf(tree, root, "m_Label", "MyLabel", 8, 6, 0x800001);
    }

    // Sets the name before the type. That order decides where texts that are not common ones land
    // in the tree's own string buffer.
    static TypeTreeIterator AddLeaf(TypeTree& tree, TypeTreeIterator parent, const char* name, const char* type, int32_t byteSize,
                                    int32_t index, int32_t metaFlag)
    {
        const TypeTreeIterator node = tree.AddChildNode(parent);
        tree.SetName(node, name);
        tree.SetType(node, type);
        TypeTreeNode& n = tree.EditNode(node);
        n.m_ByteSize = byteSize;
        n.m_Index = index;
        n.m_MetaFlag = metaFlag;
        return node;
    }

    // Stricter than TypeTreeEqual: it also compares the index, the array mark and all the meta
    // flag bits. Texts are compared by content and not by stored offset, because two equal trees
    // may have filled their string buffers in a different order.
    static void ExpectSameNodes(const TypeTree& expected, const TypeTree& actual)
    {
        // Stops the helper before the loop could index past the shorter tree. A failed ASSERT
        // returns from this helper only, so the calling test carries on.
        ASSERT_EQ(expected.GetNodeCount(), actual.GetNodeCount());
        for (size_t i = 0; i < expected.GetNodeCount(); ++i)
        {
            SCOPED_TRACE(i);
            const TypeTreeIterator a(&expected, i);
            const TypeTreeIterator b(&actual, i);
            const TypeTreeNode& x = a.GetNode();
            const TypeTreeNode& y = b.GetNode();
            EXPECT_STREQ(a.Name(), b.Name());
            EXPECT_STREQ(a.Type(), b.Type());
            EXPECT_EQ(x.m_Depth, y.m_Depth);
            EXPECT_EQ(x.m_IsArray, y.m_IsArray);
            EXPECT_EQ(x.m_Version, y.m_Version);
            EXPECT_EQ(x.m_ByteSize, y.m_ByteSize);
            EXPECT_EQ(x.m_Index, y.m_Index);
            EXPECT_EQ(x.m_MetaFlag, y.m_MetaFlag);
        }
    }
};

// Read moves the cursor it is given, and the distance from the start is the number of bytes used.
// outConsumed is filled in on failure too, which lets a test check that a refused read left the
// cursor where it was.
bool ReadTree(TypeTree& tree, const std::vector<uint8_t>& bytes, int fileVersion, bool swap, size_t* outConsumed = nullptr)
{
    const uint8_t* cursor = bytes.data();
    const bool ok = tree.Read(cursor, bytes.data() + bytes.size(), fileVersion, swap);
    if (outConsumed != nullptr)
        *outConsumed = static_cast<size_t>(cursor - bytes.data());
    return ok;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

// These defaults matter beyond this test, because nodes that are only partly filled in elsewhere
// keep them. Offset 0 into an empty own buffer has to read as an empty text.
TEST_F(TypeTreeTest, FreshTreeHoldsOneDefaultRoot)
{
    TypeTree tree(kMemTypeTree);
    ASSERT_EQ(tree.GetNodeCount(), 1u);
    const TypeTreeNode& root = tree.Root().GetNode();
    EXPECT_EQ(root.m_Depth, 0);
    EXPECT_EQ(root.m_Type, 0);
    EXPECT_EQ(root.m_Name, 0);
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, -1);
    EXPECT_EQ(root.m_Version, 1);
    EXPECT_EQ(root.m_IsArray, 0);
    EXPECT_EQ(root.m_MetaFlag, 0);
    EXPECT_TRUE(tree.GetStringBuffer().empty());
    EXPECT_STREQ(tree.Root().Name(), "");
    EXPECT_EQ(tree.Root().GetByteOffset(), -1);
}

TEST_F(TypeTreeTest, CommonTextsStoreBlockOffsetsAndLeaveTheOwnBufferEmpty)
{
    TypeTree tree(kMemTypeTree);
    const TypeTreeIterator root = tree.Root();
    tree.SetType(root, "int");
    tree.SetName(root, "m_Script");
    // The top bit marks an offset into the common block, and the rest is the position: 0x800000DE
    // is the bit plus 0xDE, which is 222. Without the bit, the offset counts from the start of the
    // tree's own buffer.
    EXPECT_EQ(static_cast<uint32_t>(root.GetNode().m_Type), 0x800000DEu);
    EXPECT_EQ(static_cast<uint32_t>(root.GetNode().m_Name), 493u | kCommonStringOffsetBit);
    EXPECT_TRUE(tree.GetStringBuffer().empty());
    EXPECT_EQ(root.Type(), TypeTreeCommonStrings + 222);

    // A pointer already inside the block is taken as it is.
    tree.SetType(root, TypeTreeCommonStrings + 846);
    EXPECT_EQ(static_cast<uint32_t>(root.GetNode().m_Type), 846u | kCommonStringOffsetBit);
}

TEST_F(TypeTreeTest, EqualOwnTextsShareOneOffset)
{
    TypeTree tree(kMemTypeTree);
    const TypeTreeIterator first = tree.AddChildNode(tree.Root());
    const TypeTreeIterator second = tree.AddChildNode(tree.Root());
    char copy[] = "m_Speed";
    tree.SetName(first, "m_Speed");
    tree.SetName(second, copy);
    tree.SetType(first, "MyType");
    EXPECT_EQ(first.GetNode().m_Name, 0);
    EXPECT_EQ(second.GetNode().m_Name, 0);
    // "m_Speed" takes 8 bytes with its NUL, so the next new text starts at offset 8. The second
    // SetName passes a different pointer with the same content and must add nothing, which leaves
    // 8 + 7 = 15 bytes in the buffer.
    EXPECT_EQ(first.GetNode().m_Type, 8);
    EXPECT_EQ(tree.GetStringBuffer().size(), 8u + 7u);
    EXPECT_STREQ(second.Name(), "m_Speed");
    EXPECT_STREQ(first.Type(), "MyType");
}

TEST_F(TypeTreeTest, SuffixOfAnOwnTextIsCopiedSafelyWhileTheBufferGrows)
{
    TypeTree tree(kMemTypeTree);
    const TypeTreeIterator root = tree.Root();
    tree.SetName(root, "m_LongFieldName");
    // The argument points into the buffer that SetType is about to extend. If growing moves the
    // buffer, this pointer goes stale, so the text has to be copied in a way that survives the
    // move.
    const char* suffix = root.Name() + 6; // "FieldName", inside the own buffer
    tree.SetType(root, suffix);
    // "m_LongFieldName" fills bytes 0 to 15 with its NUL, so the new text starts at 16. The suffix
    // gets a copy of its own and does not reuse offset 6 inside the longer text.
    EXPECT_EQ(root.GetNode().m_Type, 16);
    EXPECT_STREQ(root.Type(), "FieldName");
    EXPECT_STREQ(root.Name(), "m_LongFieldName");
}

// The list order here is root, a, a1, a2, b, b1, c, and the links are worked out from order and
// depth. Next must step over a deeper subtree, as from a to b, and must stop when the level drops,
// as after a2. Last gives the final sibling on the same level, not the final node of the tree.
TEST_F(TypeTreeTest, NavigationFollowsDepthFirstOrder)
{
    // root { a { a1, a2 }, b { b1 }, c }
    TypeTree tree(kMemTypeTree);
    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator a = AddLeaf(tree, root, "a", "int", 4, -1, 0);
    const TypeTreeIterator a1 = AddLeaf(tree, a, "a1", "int", 4, -1, 0);
    const TypeTreeIterator a2 = AddLeaf(tree, a, "a2", "int", 4, -1, 0);
    const TypeTreeIterator b = AddLeaf(tree, root, "b", "int", 4, -1, 0);
    const TypeTreeIterator b1 = AddLeaf(tree, b, "b1", "int", 4, -1, 0);
    const TypeTreeIterator c = AddLeaf(tree, root, "c", "int", 4, -1, 0);

    EXPECT_EQ(root.FirstChild(), a);
    EXPECT_EQ(a.Next(), b);
    EXPECT_EQ(b.Next(), c);
    EXPECT_TRUE(c.Next().IsNull());
    EXPECT_EQ(a1.Next(), a2);
    EXPECT_TRUE(a2.Next().IsNull()); // b follows in the list, but one level up
    EXPECT_EQ(b1.Parent(), b);
    EXPECT_EQ(a2.Parent(), a);
    EXPECT_EQ(c.Parent(), root);
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_TRUE(c.FirstChild().IsNull());
    EXPECT_EQ(a.Last(), c);
    EXPECT_EQ(c.Last(), c);
    EXPECT_EQ(a1.Last(), a2);
    EXPECT_TRUE(root.Next().IsNull());
    // A default iterator belongs to no tree, and navigating from it gives another null iterator.
    EXPECT_TRUE(TypeTreeIterator().FirstChild().IsNull());
    EXPECT_STREQ(b1.Name(), "b1");
}

TEST_F(TypeTreeTest, ByteOffsetsGrowWithMinusOneAndEndEarly)
{
    TypeTree tree(kMemTypeTree);
    const TypeTreeIterator a = tree.AddChildNode(tree.Root());
    const TypeTreeIterator b = tree.AddChildNode(tree.Root());
    const TypeTreeIterator c = tree.AddChildNode(tree.Root());
    // Node b has index 2, so the array grows to 3 entries and the gaps before it are filled with
    // -1. Node c has index 3 and no entry, and reads as -1 all the same.
    tree.SetByteOffset(b, 12);
    EXPECT_EQ(tree.GetByteOffsets().size(), 3u);
    EXPECT_EQ(tree.Root().GetByteOffset(), -1);
    EXPECT_EQ(a.GetByteOffset(), -1);
    EXPECT_EQ(b.GetByteOffset(), 12);
    EXPECT_EQ(c.GetByteOffset(), -1); // beyond the byte-offset array
}

TEST_F(TypeTreeTest, CopyFromDuplicatesAndIgnoresItself)
{
    TypeTree source(kMemTypeTree);
    FillSample(source);
    source.SetByteOffset(TypeTreeIterator(&source, 2), 8);
    TypeTree copy(kMemTypeTree);
    copy.CopyFrom(source);
    ExpectSameNodes(source, copy);
    EXPECT_EQ(TypeTreeIterator(&copy, 2).GetByteOffset(), 8);
    EXPECT_TRUE(TypeTreeEqual(source.Root(), copy.Root()));

    // Copying a tree onto itself must leave it whole. An implementation that emptied the target
    // first would lose the nodes it was about to copy.
    copy.CopyFrom(copy);
    ExpectSameNodes(source, copy);
}

// When both pointers lie inside the common block, equal text means equal position, so two
// different positions differ even if both read as "". When one pointer lies outside, the
// characters are compared, and so the block's "int" equals a local "int". Null equals only null,
// not an empty text.
TEST_F(TypeTreeTest, TextEqualityUsesPointersOnlyInsideTheCommonBlock)
{
    const char* commonInt = TypeTreeCommonStrings + 222;
    const char ownInt[] = "int";
    struct TextCase
    {
        const char* lhs;
        const char* rhs;
        bool equal;
    };
    const TextCase cases[] = {
        {commonInt, commonInt, true},
        {commonInt, ownInt, true},
        {commonInt, TypeTreeCommonStrings + 1077, false},                 // "int3_storage" + 1: "nt3_storage"
        {TypeTreeCommonStrings + 4, TypeTreeCommonStrings + 1127, false}, // two empty texts, different positions
        {"abc", "abc", true},
        {"abc", "abd", false},
        {nullptr, nullptr, true},
        {nullptr, "", false},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.lhs ? c.lhs : "(null)") << " / " << (c.rhs ? c.rhs : "(null)"));
        EXPECT_EQ(TypeTreeTextEqual(c.lhs, c.rhs), c.equal);
    }
}

// Two trees count as equal when data laid out by one can be read by the other, so descriptive
// fields may differ. Of the meta flag bits tried, 0x4000 alone affects the result, while 0x1 and
// 0x8000 do not.
TEST_F(TypeTreeTest, LayoutEqualityComparesOnlyLayoutFields)
{
    struct EqualityCase
    {
        const char* what;
        void (*change)(TypeTree& tree);
        bool equal;
    };
    const EqualityCase cases[] = {
        {"unchanged", [](TypeTree&) {}, true},
        {"array mark", [](TypeTree& t) { t.EditNode(TypeTreeIterator(&t, 1)).m_IsArray = 1; }, true},
        {"index", [](TypeTree& t) { t.EditNode(TypeTreeIterator(&t, 4)).m_Index = 99; }, true},
        {"meta flag 0x1", [](TypeTree& t) { t.EditNode(TypeTreeIterator(&t, 6)).m_MetaFlag ^= 0x1; }, true},
        {"meta flag 0x8000", [](TypeTree& t) { t.EditNode(TypeTreeIterator(&t, 2)).m_MetaFlag ^= 0x8000; }, true},
        {"meta flag 0x4000", [](TypeTree& t) { t.EditNode(TypeTreeIterator(&t, 3)).m_MetaFlag ^= 0x4000; }, false},
        {"byte size", [](TypeTree& t) { t.EditNode(TypeTreeIterator(&t, 1)).m_ByteSize = 8; }, false},
        {"version", [](TypeTree& t) { t.EditNode(TypeTreeIterator(&t, 2)).m_Version = 2; }, false},
        {"name", [](TypeTree& t) { t.SetName(TypeTreeIterator(&t, 1), "m_Other"); }, false},
        {"type", [](TypeTree& t) { t.SetType(TypeTreeIterator(&t, 6), "MyLabel2"); }, false},
        {"extra child", [](TypeTree& t) { AddLeaf(t, t.Root(), "m_Extra", "int", 4, 7, 0); }, false},
    };
    for (const EqualityCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree reference(kMemTypeTree);
        FillSample(reference);
        TypeTree changed(kMemTypeTree);
        FillSample(changed);
        c.change(changed);
        EXPECT_EQ(TypeTreeEqual(reference.Root(), changed.Root()), c.equal);
        // The comparison is repeated with the sides exchanged. For the extra child this makes both
        // the shorter and the longer tree take the first place.
        EXPECT_EQ(TypeTreeEqual(changed.Root(), reference.Root()), c.equal);
    }
    TypeTree tree(kMemTypeTree);
    EXPECT_TRUE(TypeTreeEqual(TypeTreeIterator(), TypeTreeIterator()));
    EXPECT_FALSE(TypeTreeEqual(tree.Root(), TypeTreeIterator()));
}

TEST_F(TypeTreeTest, CompactFormRoundTripsInBothByteOrders)
{
    TypeTree source(kMemTypeTree);
    FillSample(source);
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        dynamic_array<uint8_t> blob(kMemTest);
        source.WriteBlob(blob, bigEndian);
        const size_t nodeCount = source.GetNodeCount();
        // The blob is an 8-byte header, 24 bytes per node and then the own texts. With the
        // sample's 7 nodes the texts start at 8 + 168 = 176. Common texts add no bytes, because
        // only their offsets are stored.
        ASSERT_EQ(blob.size(), 8 + 24 * nodeCount + source.GetStringBuffer().size());

        // Node 1 ("m_Value") stores "int" as the common offset 0x800000DE, in the file's byte order.
        const uint8_t* typeBytes = blob.data() + 8 + 24 * 1 + 4;
        const uint8_t expectedLittle[4] = {0xDE, 0x00, 0x00, 0x80};
        const uint8_t expectedBig[4] = {0x80, 0x00, 0x00, 0xDE};
        EXPECT_EQ(std::memcmp(typeBytes, bigEndian ? expectedBig : expectedLittle, 4), 0);

        // The version numbers do not split the two forms at one point: 10 is read as compact,
        // while 11 is read as the recursive form in the tests further down.
        for (const int fileVersion : {10, 12, 17})
        {
            SCOPED_TRACE(fileVersion);
            std::vector<uint8_t> bytes = ToVector(blob);
            // The extra byte proves that reading stops at the end of the tree. Whatever comes next
            // in a file is parsed from this cursor, so consuming one byte too many would shift all
            // of it.
            bytes.push_back(0xAB); // whatever follows the tree in the metadata
            TypeTree read(kMemTypeTree);
            size_t consumed = 0;
            ASSERT_TRUE(ReadTree(read, bytes, fileVersion, bigEndian, &consumed));
            EXPECT_EQ(consumed, blob.size());
            ExpectSameNodes(source, read);
            EXPECT_EQ(read.GetStringBuffer().size(), source.GetStringBuffer().size());
            EXPECT_TRUE(TypeTreeEqual(source.Root(), read.Root()));
            // The blob carries no byte offsets, so a tree that was read has none until they are
            // set.
            EXPECT_TRUE(read.GetByteOffsets().empty());
        }
    }
}

TEST_F(TypeTreeTest, CompactFormWithDamagedNodesIsRefused)
{
    TypeTree source(kMemTypeTree);
    FillSample(source);
    dynamic_array<uint8_t> blob(kMemTest);
    source.WriteBlob(blob, false);
    struct Damage
    {
        const char* what;
        size_t offset; // within the blob
        std::vector<uint8_t> bytes;
    };
    // Node 1's fields: depth at +2, byte size at +12 (the nodes start after the 8-byte header).
    const Damage damages[] = {
        {"byte size below -1", 8 + 24 + 12, {0x9C, 0xFF, 0xFF, 0xFF}},
        {"most negative byte size", 8 + 24 + 12, {0x00, 0x00, 0x00, 0x80}},
        {"depth jumping two levels", 8 + 24 + 2, {2}},
        {"second root", 8 + 24 + 2, {0}},
        {"root below depth 0", 8 + 2, {1}},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        std::vector<uint8_t> bytes = ToVector(blob);
        std::copy(damage.bytes.begin(), damage.bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(damage.offset));
        TypeTree read(kMemTypeTree);
        LogCapture log;
        EXPECT_FALSE(ReadTree(read, bytes, 17, false));
        EXPECT_TRUE(log.Contains("is damaged"));
    }
}

// The compact form stores types as offsets and keeps them unchanged. The recursive form replaces
// this same type name with "int" while reading.
TEST_F(TypeTreeTest, CompactFormKeepsSInt32)
{
    TypeTree source(kMemTypeTree);
    FillSample(source);
    dynamic_array<uint8_t> blob(kMemTest);
    source.WriteBlob(blob, false);
    TypeTree read(kMemTypeTree);
    ASSERT_TRUE(ReadTree(read, ToVector(blob), 17, false));
    EXPECT_EQ(read.GetNodes()[5].m_Type, static_cast<int32_t>(813u | kCommonStringOffsetBit));
    EXPECT_STREQ(TypeTreeIterator(&read, 5).Type(), "SInt32");
}

TEST_F(TypeTreeTest, CompactFormWithoutNodesLeavesAnEmptyTree)
{
    // Eight zero bytes are a complete header: no nodes and no string bytes. Reading succeeds and
    // also removes the default root the constructor made, so Root() can be null after a successful
    // read.
    const std::vector<uint8_t> bytes(8, 0);
    TypeTree tree(kMemTypeTree);
    size_t consumed = 0;
    ASSERT_TRUE(ReadTree(tree, bytes, 17, false, &consumed));
    EXPECT_EQ(consumed, 8u);
    EXPECT_EQ(tree.GetNodeCount(), 0u);
    EXPECT_TRUE(tree.Root().IsNull());
}

TEST_F(TypeTreeTest, CompactFormLongerThanTheMetadataFailsSilently)
{
    TypeTree source(kMemTypeTree);
    FillSample(source);
    dynamic_array<uint8_t> blob(kMemTest);
    source.WriteBlob(blob, false);
    const std::vector<uint8_t> full = ToVector(blob);
    const std::vector<std::vector<uint8_t>> shortened = {
        std::vector<uint8_t>(full.begin(), full.end() - 1),
        std::vector<uint8_t>(full.begin(), full.begin() + 7),
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // counts whose sum overflows 32 bits
    };
    for (const std::vector<uint8_t>& bytes : shortened)
    {
        SCOPED_TRACE(bytes.size());
        LogCapture log;
        TypeTree tree(kMemTypeTree);
        size_t consumed = 0;
        EXPECT_FALSE(ReadTree(tree, bytes, 17, false, &consumed));
        // The size is checked before anything is consumed. A failed read leaves the cursor at the
        // start and logs nothing, unlike damaged nodes, which are logged.
        EXPECT_EQ(consumed, 0u);
        EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(TypeTreeTest, DamagedStringOffsetsResolveInsideTheBuffers)
{
    // One node whose type points past the common block and whose name points past the own buffer,
    // and an own buffer whose last text lacks its NUL.
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 3, 0, 0, 0};
    TypeTreeNode node;
    node.m_Type = static_cast<int32_t>(0x7FFFFFF0u | kCommonStringOffsetBit);
    node.m_Name = 1000;
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&node);
    bytes.insert(bytes.end(), raw, raw + sizeof(node));
    bytes.insert(bytes.end(), {'a', 'b', 'c'});
    TypeTree tree(kMemTypeTree);
    // Bad text offsets do not make the read fail, as a bad depth or byte size does. They resolve
    // to an empty text when looked up, and the last own text still ends after "abc" although its
    // NUL is absent from the input.
    ASSERT_TRUE(ReadTree(tree, bytes, 17, false));
    EXPECT_STREQ(tree.Root().Type(), "");
    EXPECT_STREQ(tree.Root().Name(), "");
    EXPECT_STREQ(tree.GetText(0), "abc");
}

TEST_F(TypeTreeTest, OldFormRoundTripsForEveryLayoutVariant)
{
    TypeTree source(kMemTypeTree);
    FillSample(source);
    // The sample stores "SInt32", which the old form reads as "int": compare against that.
    TypeTree expected(kMemTypeTree);
    expected.CopyFrom(source);
    expected.SetType(TypeTreeIterator(&expected, 5), "int");

    // Version 2 has the extra word, version 3 leaves out the index and the meta flags, and 9 and
    // 11 use the plain layout.
    for (const int fileVersion : {2, 3, 9, 11})
    {
        for (const bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << fileVersion << (bigEndian ? " big-endian" : ""));
            OldFormWriter writer(fileVersion, bigEndian);
            writer.Subtree(source.Root());
            std::vector<uint8_t> bytes = writer.Bytes();
            bytes.push_back(0xAB);
            TypeTree read(kMemTypeTree);
            size_t consumed = 0;
            ASSERT_TRUE(ReadTree(read, bytes, fileVersion, bigEndian, &consumed));
            EXPECT_EQ(consumed, writer.Bytes().size());
            if (fileVersion == 3)
            {
                // Version 3 stores no index and no meta flags.
                for (size_t i = 0; i < read.GetNodeCount(); ++i)
                {
                    EXPECT_EQ(read.GetNodes()[i].m_Index, -1);
                    EXPECT_EQ(read.GetNodes()[i].m_MetaFlag, 0);
                }
                EXPECT_FALSE(TypeTreeEqual(expected.Root(), read.Root())); // the 0x4000 on "Array" is gone
            }
            else
            {
                ExpectSameNodes(expected, read);
                EXPECT_TRUE(TypeTreeEqual(expected.Root(), read.Root()));
            }
        }
    }
}

TEST_F(TypeTreeTest, OldFormRenamesSInt32AndUInt32)
{
    OldFormWriter writer(9, false);
    writer.NodeHeader("Base", "Base", 8, 0, 0, 1, 0, 2);
    writer.NodeHeader("SInt32", "m_A", 4, 1, 0, 1, 0, 0);
    writer.NodeHeader("UInt32", "m_B", 4, 2, 0, 1, 0, 0);
    TypeTree tree(kMemTypeTree);
    ASSERT_TRUE(ReadTree(tree, writer.Bytes(), 9, false));
    ASSERT_EQ(tree.GetNodeCount(), 3u);
    // Comparing pointers and not characters shows that the replaced name is stored as a
    // common-block offset and takes no room in the tree's own buffer.
    EXPECT_EQ(TypeTreeIterator(&tree, 1).Type(), TypeTreeCommonStrings + 222);
    EXPECT_EQ(TypeTreeIterator(&tree, 2).Type(), TypeTreeCommonStrings + 940);
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "Base");
}

TEST_F(TypeTreeTest, OldFormKeepsTheLowBitsOfArrayMarkAndVersion)
{
    OldFormWriter writer(9, true);
    // Both fields take 32 bits in the file but are narrower in the node: 0x1201 comes back as 1
    // and 0x30002 as 2. Big-endian input shows that the low bits are taken after the swap, since
    // the first byte in the file is 0 for both.
    writer.NodeHeader("Base", "Base", -1, 0, 0x1201, 0x30002, 0x4000, 0);
    TypeTree tree(kMemTypeTree);
    ASSERT_TRUE(ReadTree(tree, writer.Bytes(), 9, true));
    EXPECT_EQ(tree.Root().GetNode().m_IsArray, 1);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(tree.Root().GetNode().m_MetaFlag, 0x4000);
}

TEST_F(TypeTreeTest, OldFormChildCountLimit)
{
    struct CountCase
    {
        int32_t childCount;
        bool ok;
    };
    const CountCase cases[] = {{5000, true}, {5001, false}, {-1, false}};
    for (const CountCase& c : cases)
    {
        SCOPED_TRACE(c.childCount);
        OldFormWriter writer(9, false);
        writer.NodeHeader("Base", "Base", -1, 0, 0, 1, 0, c.childCount);
        // All cases get 5001 leaves, so a count of 5001 is refused because of the limit and not
        // for lack of data. With a count of 5000 the last leaf stays unread, and the root plus
        // 5000 children gives 5001 nodes.
        for (int32_t i = 0; i < 5001; ++i)
            writer.NodeHeader("int", "m_X", 4, i + 1, 0, 1, 0, 0);
        LogCapture log;
        TypeTree tree(kMemTypeTree);
        EXPECT_EQ(ReadTree(tree, writer.Bytes(), 9, false), c.ok);
        EXPECT_EQ(log.Contains("Fatal error while reading file. Header is invalid!"), !c.ok);
        if (c.ok)
        {
            EXPECT_EQ(tree.GetNodeCount(), 5001u);
        }
    }
}

TEST_F(TypeTreeTest, OldFormNestingLimit)
{
    struct DepthCase
    {
        int levelsBelowRoot;
        bool ok;
    };
    const DepthCase cases[] = {{49, true}, {50, false}};
    for (const DepthCase& c : cases)
    {
        SCOPED_TRACE(c.levelsBelowRoot);
        OldFormWriter writer(11, false);
        // Builds a single chain in which each node but the last announces one child. With 49
        // levels below the root there are 50 nodes, the deepest at depth 49, and one more level is
        // refused.
        for (int level = 0; level <= c.levelsBelowRoot; ++level)
            writer.NodeHeader("Node", "m_Child", -1, level, 0, 1, 0, level < c.levelsBelowRoot ? 1 : 0);
        LogCapture log;
        TypeTree tree(kMemTypeTree);
        EXPECT_EQ(ReadTree(tree, writer.Bytes(), 11, false), c.ok);
        EXPECT_EQ(log.Contains("Fatal error while reading file. Header is invalid!"), !c.ok);
        if (c.ok)
        {
            ASSERT_EQ(tree.GetNodeCount(), 50u);
            EXPECT_EQ(tree.GetNodes()[49].m_Depth, 49);
        }
    }
}

TEST_F(TypeTreeTest, OldFormCutOffByTheMetadataEndFails)
{
    TypeTree source(kMemTypeTree);
    FillSample(source);
    OldFormWriter writer(9, false);
    writer.Subtree(source.Root());
    const std::vector<uint8_t>& full = writer.Bytes();
    // Cut inside an integer, after both texts, after the type text, and inside a text (no NUL before the end).
    for (const size_t cut : {full.size() - 1, size_t(13), size_t(8), size_t(2)})
    {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        LogCapture log;
        TypeTree tree(kMemTypeTree);
        EXPECT_FALSE(ReadTree(tree, bytes, 9, false));
        // This form finds out that it is too short only while parsing, and it logs the failure,
        // whereas a compact blob that is too short fails without a message.
        EXPECT_TRUE(log.Contains("cut off by the end of the file's metadata"));
    }
}

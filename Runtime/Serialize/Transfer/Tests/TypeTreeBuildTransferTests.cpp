// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Runs small Transfer functions through TypeTreeBuildTransfer and checks the tree that comes out:
// names, types, depths, byte sizes, meta flags, versions and byte offsets. The structs are the
// inputs, each shaped to bring out certain rules. The fixture's Build hands an object and its
// address range to the transfer; a test then either compares the whole node list with ExpectNodes
// or walks to single nodes with Child. The expected trees follow from the Transfer functions and
// the field types, not from the values the objects hold.
struct TwoIntsAndString
{
    int32_t m_First = 0;
    int32_t m_Second = 0;
    core::string m_Text;

    static const char* GetTypeString() { return "TwoIntsAndString"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
        transfer.Transfer(m_Text, "m_Text");
    }
};

// Stands in for an object reference: the instance ID is stored as "m_FileID", "m_PathID" has no member.
struct FakeReference
{
    int32_t m_InstanceID = 0;

    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // A local, so its address lies outside the object: the node gets byte offset -1, yet its 8
        // bytes still count towards the size of the reference, 4 + 8 = 12.
        int64_t pathID = 0;
        transfer.Transfer(m_InstanceID, "m_FileID", kReferenceFieldMetaFlags);
        transfer.Transfer(pathID, "m_PathID", kReferenceFieldMetaFlags);
    }
};

struct FlowVector
{
    float x = 0, y = 0, z = 0;

    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Has to come before the fields, because a child takes over the flags its parent holds
        // when the child is added.
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// The only type here with its own version and with an Align after a field, which the tests use to
// follow the align flags upward through the parents.
struct SmallFields
{
    int16_t m_Small = 0;
    uint8_t m_Flag = 0;

    static const char* GetTypeString() { return "SmallFields"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Applies to the node of this struct, not to its fields; the other structs here set no
        // version and get 1.
        transfer.SetVersion(3);
        transfer.Transfer(m_Small, "m_Small");
        transfer.Transfer(m_Flag, "m_Flag", kBoolByteMetaFlag);
        // Marks the field transferred last, m_Flag, with the align flag. It adds no bytes to the
        // size, which stays 2 + 1 = 3.
        transfer.Align();
    }
};

// Holds no string or array at any level, so each node has a known size and the root can be checked
// as a sum. The nested types cover a reference, a flagged vector and an aligned group.
struct FixedSize
{
    int32_t m_Count = 0;
    FakeReference m_Target;
    FlowVector m_Position;
    SmallFields m_Small;

    static const char* GetTypeString() { return "FixedSize"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Small, "m_Small");
    }
};

// The string stands between the two integers on purpose: it changes the flags of the Inner node
// after m_Value and before m_After are added, so the two show what a later child does and does not
// inherit.
struct Inner
{
    int32_t m_Value = 0;
    core::string m_Text;
    int32_t m_After = 0;

    static const char* GetTypeString() { return "Inner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value", kHiddenMetaFlag);
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_After, "m_After");
    }
};

struct Outer
{
    Inner m_Inner;

    static const char* GetTypeString() { return "Outer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The flag is given to the struct field as a whole; Inner knows nothing of it, so finding
        // it on Inner's fields proves that it was inherited.
        transfer.Transfer(m_Inner, "m_Inner", kNotEditableMetaFlag);
    }
};

// Calls Align before there is a field to mark, the edge case in which the node has no child yet.
struct AlignFirst
{
    int32_t m_Value = 0;

    static const char* GetTypeString() { return "AlignFirst"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Align();
        transfer.Transfer(m_Value, "m_Value");
    }
};

// One field for each container form: a vector of plain values, a map whose elements are pairs, and
// a dynamic_array of structs.
struct Containers
{
    std::vector<int32_t> m_Values;
    std::map<int32_t, core::string> m_Names;
    dynamic_array<FakeReference> m_Targets;

    static const char* GetTypeString() { return "Containers"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Targets, "m_Targets");
    }
};

// Laid out as the streaming record the engine keeps: offset, size, path.
struct FakeStreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};

struct RawAndStreamed
{
    uint32_t m_ByteCount = 0;
    FakeStreamingInfo m_Stream;

    static const char* GetTypeString() { return "RawAndStreamed"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The header is given the count by reference, so the "size" node below m_Data carries the
        // byte offset of m_ByteCount, while m_Data itself has no member of its own.
        transfer.TransferTypelessDataHeader(m_ByteCount, "m_Data");
        transfer.TransferTypelessData(m_ByteCount, nullptr);
        transfer.TransferStreamingInfo("m_StreamData", m_Stream);
    }
};

// The engine's own value types, as objects transfer them.
struct EngineValues
{
    Vector3f m_Position{0, 0, 0};
    Quaternionf m_Rotation{0, 0, 0, 1};
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Hash128 m_Hash;

    static const char* GetTypeString() { return "EngineValues"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Hash, "m_Hash");
    }
};

class TypeTreeBuildTransferTest : public testing::Test
{
protected:
    // Field names resolve to the common-strings block once the runtime initialisation has run.
    void SetUp() override { ExecuteInitializations(); }

    // The address and size of the object form the range against which field addresses are turned
    // into byte offsets. The object must therefore be the complete T itself, and the tree a fresh
    // one, as the tests expect "Base" at index 0.
    template <class T> static void Build(T& object, TypeTree& tree)
    {
        TypeTreeBuildTransfer transfer(tree, kTransferTypeComparison, &object, static_cast<int32_t>(sizeof(T)));
        transfer.Transfer(object, "Base");
    }

    // The child of `node` with this name, or null.
    static TypeTreeIterator Child(TypeTreeIterator node, const char* name)
    {
        // Looks at direct children only and returns the first match. Going deeper takes one call
        // per level, such as Child(Child(inner, "m_Text"), "Array").
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        {
            if (std::strcmp(child.Name(), name) == 0)
                return child;
        }
        return TypeTreeIterator();
    }
};

// One row per node, in the order in which the transfer adds them: a parent, then its children with
// everything below them, then its next sibling. A byteSize of -1 stands for a size that varies
// with the data.
struct NodeExpectation
{
    const char* name;
    const char* type;
    int depth;
    int32_t byteSize;
    int32_t metaFlag;
    bool isArray;
};

void ExpectNodes(const TypeTree& tree, const std::vector<NodeExpectation>& expected)
{
    // A fatal check, since the loop would otherwise read past the shorter of the two lists. It
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(tree.GetNodeCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const NodeExpectation& e = expected[i];
        SCOPED_TRACE(testing::Message() << i << " " << e.name);
        const TypeTreeIterator node(&tree, i);
        EXPECT_STREQ(node.Name(), e.name);
        EXPECT_STREQ(node.Type(), e.type);
        EXPECT_EQ(node.GetNode().m_Depth, e.depth);
        EXPECT_EQ(node.GetNode().m_ByteSize, e.byteSize);
        EXPECT_EQ(node.GetNode().m_MetaFlag, e.metaFlag);
        EXPECT_EQ(node.GetNode().m_IsArray != 0, e.isArray);
        EXPECT_EQ(node.GetNode().m_Index, static_cast<int32_t>(i)); // running index in transfer order
        // Fixed at 1 for each node, so the helper does not suit a tree that contains a type
        // calling SetVersion, such as SmallFields.
        EXPECT_EQ(node.GetNode().m_Version, 1);
    }
}
} // namespace

TEST_F(TypeTreeBuildTransferTest, TwoIntsAndAStringGiveFixedSizesAndAVariableRoot)
{
    TwoIntsAndString object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    // One variable field is enough to make the parents variable: the characters give "Array" the
    // size -1, which passes to m_Text and on to Base. The 0x8000 climbs the same way, while "size"
    // and "data" share the 0x1 of their array but not its 0x4000.
    ExpectNodes(tree, {
                          {"Base", "TwoIntsAndString", 0, -1, 0x8000, false},
                          {"m_First", "int", 1, 4, 0, false},
                          {"m_Second", "int", 1, 4, 0, false},
                          {"m_Text", "string", 1, -1, 0x8000, false},
                          {"Array", "Array", 2, -1, 0x4001, true},
                          {"size", "int", 3, 4, 0x1, false},
                          {"data", "char", 3, 1, 0x1, false},
                      });
}

TEST_F(TypeTreeBuildTransferTest, FixedSizeFieldsSumUpInTheirParents)
{
    FixedSize object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    const TypeTreeIterator root = tree.Root();
    // The sum counts transferred bytes, 31 in all, not memory: m_Target adds 12 although the
    // struct holds only a 4-byte ID, and the padding after m_Flag is left out.
    EXPECT_EQ(root.GetNode().m_ByteSize, 4 + 12 + 12 + 3);

    const TypeTreeIterator target = Child(root, "m_Target");
    EXPECT_STREQ(target.Type(), "PPtr<Object>");
    EXPECT_EQ(target.GetNode().m_ByteSize, 12);
    EXPECT_EQ(Child(target, "m_FileID").GetNode().m_MetaFlag, 0x800001);
    EXPECT_EQ(Child(target, "m_PathID").GetNode().m_MetaFlag, 0x800001);
    EXPECT_STREQ(Child(target, "m_PathID").Type(), "SInt64");
    EXPECT_EQ(Child(target, "m_PathID").GetNode().m_ByteSize, 8);

    const TypeTreeIterator small = Child(root, "m_Small");
    EXPECT_EQ(small.GetNode().m_Version, 3);
    EXPECT_EQ(small.GetNode().m_ByteSize, 3);
    // The align flag joins the flag passed with the field instead of replacing it. Parents get a
    // different flag, which only says that something below them aligns.
    EXPECT_EQ(Child(small, "m_Flag").GetNode().m_MetaFlag, static_cast<int32_t>(kBoolByteMetaFlag | kAlignBytesMetaFlag));
    EXPECT_EQ(small.GetNode().m_MetaFlag, static_cast<int32_t>(kAnyChildAlignsMetaFlag));
    EXPECT_EQ(root.GetNode().m_MetaFlag, static_cast<int32_t>(kAnyChildAlignsMetaFlag)); // propagated upward
}

TEST_F(TypeTreeBuildTransferTest, AddedMetaFlagIsInheritedByLaterChildren)
{
    FixedSize object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    const TypeTreeIterator position = Child(tree.Root(), "m_Position");
    EXPECT_EQ(position.GetNode().m_ByteSize, 12);
    // AddMetaFlag acts on the node being transferred, so the vector itself carries the flag as
    // well as its three axes.
    EXPECT_EQ(position.GetNode().m_MetaFlag, static_cast<int32_t>(kFlowStyleMetaFlag));
    for (const char* axis : {"x", "y", "z"})
    {
        SCOPED_TRACE(axis);
        const TypeTreeIterator child = Child(position, axis);
        EXPECT_STREQ(child.Type(), "float");
        EXPECT_EQ(child.GetNode().m_MetaFlag, static_cast<int32_t>(kFlowStyleMetaFlag));
    }
    EXPECT_EQ(Child(tree.Root(), "m_Count").GetNode().m_MetaFlag, 0); // an earlier sibling is untouched
}

TEST_F(TypeTreeBuildTransferTest, MetaFlagsInheritExceptTheAnyChildAlignsFlag)
{
    Outer object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    const TypeTreeIterator inner = Child(tree.Root(), "m_Inner");
    // The 0x10 was passed in by Outer, and the 0x8000 came up from the array inside m_Text.
    EXPECT_EQ(inner.GetNode().m_MetaFlag, 0x10 | 0x8000);
    // The inherited 0x10 together with the hidden flag that the field was given itself, 0x1.
    EXPECT_EQ(Child(inner, "m_Value").GetNode().m_MetaFlag, 0x11);
    // m_After is added after m_Text gave m_Inner its 0x8000; it inherits only the 0x10.
    EXPECT_EQ(Child(inner, "m_After").GetNode().m_MetaFlag, 0x10);
    EXPECT_EQ(Child(inner, "m_Text").GetNode().m_MetaFlag, 0x10 | 0x8000);
    // The 0x10 has travelled from m_Inner through m_Text down to the array, which adds its own 0x1
    // and 0x4000.
    EXPECT_EQ(Child(Child(inner, "m_Text"), "Array").GetNode().m_MetaFlag, 0x10 | 0x1 | 0x4000);
}

TEST_F(TypeTreeBuildTransferTest, AlignOnAFieldWithoutChildrenChangesNothing)
{
    AlignFirst object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    // With no earlier child to mark, Align leaves both nodes at flag 0: it is not kept for
    // m_Value, which comes next, and not applied to Base.
    ExpectNodes(tree, {
                          {"Base", "AlignFirst", 0, 4, 0, false},
                          {"m_Value", "int", 1, 4, 0, false},
                      });
}

TEST_F(TypeTreeBuildTransferTest, ArraysHaveASizeNodeAndOneElement)
{
    Containers object;
    // Three values are filled in so that the single "data" node found below shows that the tree
    // describes the element type and not each element.
    object.m_Values = {1, 2, 3};
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    EXPECT_EQ(tree.Root().GetNode().m_ByteSize, -1);

    const TypeTreeIterator values = Child(tree.Root(), "m_Values");
    EXPECT_STREQ(values.Type(), "vector");
    EXPECT_EQ(values.GetNode().m_MetaFlag, 0x8000);
    const TypeTreeIterator array = values.FirstChild();
    EXPECT_STREQ(array.Name(), "Array");
    EXPECT_EQ(array.GetNode().m_IsArray, 1);
    EXPECT_EQ(array.GetNode().m_ByteSize, -1);
    // The array of a vector has only 0x4000, whereas the array inside a string also carries 0x1.
    EXPECT_EQ(array.GetNode().m_MetaFlag, 0x4000);
    const TypeTreeIterator size = array.FirstChild();
    EXPECT_STREQ(size.Name(), "size");
    EXPECT_STREQ(size.Type(), "int");
    EXPECT_EQ(size.GetNode().m_ByteSize, 4);
    // Indices run in transfer order, so the first child directly follows its parent.
    EXPECT_EQ(size.GetNode().m_Index, array.GetNode().m_Index + 1);
    const TypeTreeIterator data = size.Next();
    EXPECT_STREQ(data.Name(), "data");
    EXPECT_STREQ(data.Type(), "int");
    EXPECT_TRUE(data.Next().IsNull()); // three elements, one description

    // A map is described like a vector whose element is a pair: m_Names, then its array, then
    // "data" with the children "first" and "second".
    const TypeTreeIterator pair = Child(Child(tree.Root(), "m_Names").FirstChild(), "data");
    EXPECT_STREQ(Child(tree.Root(), "m_Names").Type(), "map");
    EXPECT_STREQ(pair.Type(), "pair");
    EXPECT_STREQ(Child(pair, "first").Type(), "int");
    EXPECT_STREQ(Child(pair, "second").Type(), "string");
    // The key is a fixed 4 bytes, but the string in "second" makes the whole pair variable.
    EXPECT_EQ(pair.GetNode().m_ByteSize, -1);

    const TypeTreeIterator target = Child(Child(Child(tree.Root(), "m_Targets"), "Array"), "data");
    EXPECT_STREQ(target.Type(), "PPtr<Object>");
    // The element keeps its fixed size even though the array around it is variable; variable size
    // passes to parents, not to children.
    EXPECT_EQ(target.GetNode().m_ByteSize, 12);

    // Names the build adds itself are common offsets, not copies in the own buffer.
    EXPECT_NE(static_cast<uint32_t>(array.GetNode().m_Name) & kCommonStringOffsetBit, 0u);
    EXPECT_NE(static_cast<uint32_t>(size.GetNode().m_Name) & kCommonStringOffsetBit, 0u);
    EXPECT_NE(static_cast<uint32_t>(data.GetNode().m_Name) & kCommonStringOffsetBit, 0u);
}

TEST_F(TypeTreeBuildTransferTest, ByteOffsetsOfFieldsInsideTheObject)
{
    FixedSize object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator target = Child(root, "m_Target");
    const TypeTreeIterator position = Child(root, "m_Position");
    struct OffsetCase
    {
        TypeTreeIterator node;
        int32_t offset;
    };
    // Offsets are positions in memory, not in the stored data. With the usual layout m_Target is
    // at 4 and m_Position at 8, so "y" is at 8 + 4 = 12, although the fields before m_Position
    // take 4 + 12 = 16 transferred bytes. A first member, such as m_FileID, has the same offset as
    // the struct around it.
    const OffsetCase cases[] = {
        {root, 0},
        {Child(root, "m_Count"), static_cast<int32_t>(offsetof(FixedSize, m_Count))},
        {target, static_cast<int32_t>(offsetof(FixedSize, m_Target))},
        {Child(target, "m_FileID"), static_cast<int32_t>(offsetof(FixedSize, m_Target))},
        {Child(target, "m_PathID"), -1}, // a local of the Transfer function
        {Child(position, "y"), static_cast<int32_t>(offsetof(FixedSize, m_Position) + offsetof(FlowVector, y))},
        {Child(Child(root, "m_Small"), "m_Flag"),
         static_cast<int32_t>(offsetof(FixedSize, m_Small) + offsetof(SmallFields, m_Flag))},
    };
    for (const OffsetCase& c : cases)
    {
        SCOPED_TRACE(c.node.Name());
        EXPECT_EQ(c.node.GetByteOffset(), c.offset);
    }
}

TEST_F(TypeTreeBuildTransferTest, ByteOffsetsOutsideTheObjectAndInTheSecondRange)
{
    alignas(8) char memory[64] = {};
    alignas(8) char managed[16] = {};
    TypeTree tree(kMemTypeTree);
    // The object range is 32 bytes in the middle of the buffer, from 16 up to but not including
    // 48. The addresses tried just before and just behind it thus still belong to the same array.
    TypeTreeBuildTransfer transfer(tree, kNoTransferFlags, memory + 16, 32);
    transfer.SetSecondRange(managed, 16);
    struct AddressCase
    {
        const char* name;
        const void* address;
        int32_t offset;
    };
    // Both ranges are half-open: offset 4 is inside, the address one past the last byte gives -1.
    // A hit in the second range keeps its distance from that range's start, with an extra bit to
    // tell it from a hit in the first.
    const AddressCase cases[] = {
        {"inside", memory + 16 + 4, 4},
        {"before", memory + 8, -1},
        {"at the end", memory + 16 + 32, -1},
        {"second range", managed + 4, static_cast<int32_t>(4u | kSecondRangeByteOffsetBit)},
        {"second range end", managed + 16, -1},
        {"no address", nullptr, -1},
    };
    // Drives the transfer by hand instead of through a Transfer function, so that arbitrary
    // addresses can be passed. Each BeginTransfer needs its EndTransfer; because every case is
    // closed before the next opens, they all become direct children of Base.
    transfer.BeginTransfer("Base", "Holder", memory + 16, kNoMetaFlags);
    for (const AddressCase& c : cases)
    {
        transfer.BeginTransfer(c.name, "int", c.address, kNoMetaFlags);
        transfer.EndTransfer();
    }
    transfer.EndTransfer();
    EXPECT_EQ(tree.Root().GetByteOffset(), 0);
    for (const AddressCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypeTreeIterator node = Child(tree.Root(), c.name);
        // A null node has nothing to read an offset from, so the test stops here if a case is not
        // found.
        ASSERT_FALSE(node.IsNull());
        EXPECT_EQ(node.GetByteOffset(), c.offset);
    }
}

TEST_F(TypeTreeBuildTransferTest, RawDataAndStreamingInfoDescriptions)
{
    RawAndStreamed object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    // Raw data has no separate "Array" level: m_Data is the array node itself, with "size" and
    // "data" right below it. The path in the streaming record is an ordinary string with its full
    // set of nodes.
    ExpectNodes(tree, {
                          {"Base", "RawAndStreamed", 0, -1, 0x8000, false},
                          {"m_Data", "TypelessData", 1, -1, 0x4000, true},
                          {"size", "int", 2, 4, 0, false},
                          {"data", "UInt8", 2, 1, 0, false},
                          {"m_StreamData", "StreamingInfo", 1, -1, 0x8000, false},
                          {"offset", "unsigned int", 2, 4, 0, false},
                          {"size", "unsigned int", 2, 4, 0, false},
                          {"path", "string", 2, -1, 0x8000, false},
                          {"Array", "Array", 3, -1, 0x4001, true},
                          {"size", "int", 4, 4, 0x1, false},
                          {"data", "char", 4, 1, 0x1, false},
                      });
    const int32_t stream = static_cast<int32_t>(offsetof(RawAndStreamed, m_Stream));
    // The numbers are rows of the list above: 2 is the "size" of m_Data, 4 is m_StreamData, and 5
    // to 7 are its offset, size and path. Rows 4 and 5 agree because offset is the first member of
    // the record.
    EXPECT_EQ(TypeTreeIterator(&tree, 2).GetByteOffset(), static_cast<int32_t>(offsetof(RawAndStreamed, m_ByteCount)));
    EXPECT_EQ(TypeTreeIterator(&tree, 4).GetByteOffset(), stream);
    EXPECT_EQ(TypeTreeIterator(&tree, 5).GetByteOffset(), stream);
    EXPECT_EQ(TypeTreeIterator(&tree, 6).GetByteOffset(), stream + 4);
    EXPECT_EQ(TypeTreeIterator(&tree, 7).GetByteOffset(), stream + 8);
}

TEST_F(TypeTreeBuildTransferTest, BuiltTreesCompareEqualAndSurviveTheCompactForm)
{
    Containers first;
    Containers second;
    // Differs from the first object in contents only, so equal trees show that values and element
    // counts leave no trace in the description.
    second.m_Values = {4, 5};
    TypeTree a(kMemTypeTree);
    TypeTree b(kMemTypeTree);
    Build(first, a);
    Build(second, b);
    EXPECT_TRUE(TypeTreeEqual(a.Root(), b.Root()));

    dynamic_array<uint8_t> blob(kMemTest);
    a.WriteBlob(blob, false);
    TypeTree read(kMemTypeTree);
    const uint8_t* cursor = blob.data();
    // Must succeed before the comparison, which would otherwise look at a tree that was not
    // filled.
    ASSERT_TRUE(read.Read(cursor, blob.data() + blob.size(), 17, false));
    EXPECT_TRUE(TypeTreeEqual(a.Root(), read.Root()));

    // The counterpart: a type with other fields has to compare unequal, or the equality checks
    // above would prove nothing.
    FixedSize other;
    TypeTree c(kMemTypeTree);
    Build(other, c);
    EXPECT_FALSE(TypeTreeEqual(a.Root(), c.Root()));
}

TEST_F(TypeTreeBuildTransferTest, EngineValueTypesHaveFixedSizesAndTheirVectorsTheFlowFlag)
{
    EngineValues object;
    TypeTree tree(kMemTypeTree);
    Build(object, tree);
    const TypeTreeIterator root = tree.Root();
    // Three floats, four floats, two vectors of three floats and sixteen hash bytes: 68 bytes in
    // all.
    EXPECT_EQ(root.GetNode().m_ByteSize, 12 + 16 + 24 + 16);
    struct Case
    {
        const char* name;
        const char* type;
        int32_t byteSize;
        int32_t metaFlag;
        int32_t childMetaFlag; // of each direct child
        size_t childCount;
    };
    const int32_t flow = static_cast<int32_t>(kFlowStyleMetaFlag);
    // In m_Bounds the flow flag sits on the two vectors but not on the box itself, since a flag
    // added to a child does not climb to its parent. The hash is sixteen separate one-byte fields,
    // not an array with a "size" node.
    const Case cases[] = {
        {"m_Position", "Vector3f", 12, flow, flow, 3},
        {"m_Rotation", "Quaternionf", 16, flow, flow, 4},
        {"m_Bounds", "AABB", 24, 0, flow, 2}, // its two vectors
        {"m_Hash", "Hash128", 16, 0, 0, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TypeTreeIterator field = Child(root, c.name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Type(), c.type);
        EXPECT_EQ(field.GetNode().m_ByteSize, c.byteSize);
        EXPECT_EQ(field.GetNode().m_MetaFlag, c.metaFlag);
        size_t children = 0;
        for (TypeTreeIterator child = field.FirstChild(); !child.IsNull(); child = child.Next(), ++children)
            EXPECT_EQ(child.GetNode().m_MetaFlag, c.childMetaFlag) << child.Name();
        // Also guards the loop above, which would pass without checking a single flag if the field
        // had no children.
        EXPECT_EQ(children, c.childCount);
    }
    // Each hash byte sits at its own address.
    const TypeTreeIterator hash = Child(root, "m_Hash");
    // The first byte, one in between and the last; an index is part of the field's name, as in
    // "bytes[7]".
    for (int i : {0, 7, 15})
    {
        const TypeTreeIterator byte = Child(hash, ("bytes[" + std::to_string(i) + "]").c_str());
        ASSERT_FALSE(byte.IsNull()) << i;
        EXPECT_STREQ(byte.Type(), "UInt8");
        EXPECT_EQ(byte.GetNode().m_ByteSize, 1);
        EXPECT_EQ(byte.GetByteOffset(), static_cast<int32_t>(offsetof(EngineValues, m_Hash)) + i);
    }
}

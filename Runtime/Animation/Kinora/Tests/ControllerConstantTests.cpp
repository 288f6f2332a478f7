// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ControllerConstant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;
using kinora::memory::ChainedAllocator;

// Walks the allocator's linked list from its first block. An allocator whose first block is null
// counts as 0. The tests use the result to tell a constant that fits its reserve from one that
// spilled over.
size_t ControllerBlockCount(const ChainedAllocator& allocator)
{
    size_t count = 0;
    for (const ChainedAllocator::Block* block = allocator.GetFirstBlock(); block != nullptr; block = block->next)
        ++count;
    return count;
}

// Round trip: the rich controller is written, read into a second allocator with the computed size
// as its reserve, and written again. Equal bytes mean that no stored field was lost or changed by
// the read.
TEST(ControllerConstant, ARichConstantRewritesByteIdenticalAndItsComputedSizeReadsIntoOneBlock)
{
    ChainedAllocator source(kMemAnimation);
    ControllerConstant* original = MakeRichController(source);
    const std::vector<uint8_t> bytes = WriteController(*original, source);
    // Taken after the write, because writing links default records into null slots. The size then
    // describes the constant in the state whose bytes are read back below.
    const uint32_t size = ComputeControllerConstantSize(*original, source);
    ASSERT_GT(size, 48u);

    ChainedAllocator target(kMemAnimation, 64); // small default blocks: anything past the reserve shows
    ControllerConstant* copy = ReadController(bytes, target, size);
    // A computed size that is too small would force a second block here, since later blocks
    // default to 64 bytes. Both allocator checks come before the rewrite, which is handed the same
    // allocator and may take memory from it.
    EXPECT_EQ(ControllerBlockCount(target), 1u);
    // The block count alone would also accept a size that is too large. Comparing the cursor with
    // the start of the data plus the size catches an overestimate of even one byte.
    EXPECT_EQ(target.GetCursor(), target.GetFirstBlock()->dataStart + size); // the block is used exactly
    EXPECT_EQ(WriteController(*copy, target), bytes);

    // The fields survive the trip.
    ASSERT_EQ(copy->m_LayerCount, 2u);
    EXPECT_EQ(copy->m_LayerArray[1]->m_LayerBlendingMode, 1);
    EXPECT_FALSE(copy->m_LayerArray[1]->m_IKPass);
    EXPECT_EQ(copy->m_LayerArray[1]->m_SkeletonMask->m_Data[1].m_PathHash, 456u);
    const StateMachineConstant& base = *copy->m_StateMachineArray[0];
    // Mode 4 differs from the default of 1 that a new condition carries, so a read that skipped
    // this field would show here.
    EXPECT_EQ(base.m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_ConditionConstantArray[0]->m_ConditionMode,
              4u);
    // Exact comparison is right for this float: the stream carries its bits unchanged, with no
    // arithmetic in between.
    EXPECT_EQ(
        base.m_StateConstantArray[2]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend2dData->m_ChildPairVectorArray[1].x,
        -1.5707964f);
    EXPECT_TRUE(
        base.m_StateConstantArray[3]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_BlendDirectData->m_NormalizedBlendValues);
    EXPECT_EQ(copy->m_DefaultValues->m_IntValues[0], 7);
    EXPECT_EQ(copy->m_DefaultValues->m_BoolValues[1], 1);
    // The 4 is the number of clips the controller may play, so clip IDs 0 to 3 are in range. The
    // reason is printed only when the check fails.
    const char* reason = nullptr;
    EXPECT_TRUE(IsControllerConstantConsistent(*copy, 4, &reason)) << reason;
}

// The same bytes are read without a size, so the records come from 256-byte default blocks. The
// identical rewrite shows that the links between records also hold when the two ends lie in
// different blocks.
TEST(ControllerConstant, WithoutAReserveTheConstantSpreadsOverDefaultBlocksAndStillReads)
{
    ChainedAllocator source(kMemAnimation);
    const std::vector<uint8_t> bytes = WriteController(*MakeRichController(source), source);
    ChainedAllocator target(kMemAnimation, 256);
    ControllerConstant* copy = ReadController(bytes, target);
    EXPECT_GT(ControllerBlockCount(target), 1u);
    EXPECT_EQ(WriteController(*copy, target), bytes);
}

TEST(ControllerConstant, EmptyArraysAreNullAndWriteTheirCountOnly)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerConstant* empty = AllocControllerConstant(allocator);
    const std::vector<uint8_t> bytes = WriteController(*empty, allocator);
    // layers 0, state machines 0, values 0, six empty default arrays (the bool array aligned: nothing to pad).
    EXPECT_EQ(bytes, std::vector<uint8_t>(36, 0));
    // The writer linked default records for the two null slots.
    ASSERT_FALSE(empty->m_Values.IsNull());
    ASSERT_FALSE(empty->m_DefaultValues.IsNull());
    ControllerConstant* copy = ReadController(bytes, allocator);
    // An empty array is read back as a null pointer, not as a pointer to zero elements, so code
    // that walks these arrays has to go by the count.
    EXPECT_TRUE(copy->m_LayerArray.IsNull());
    EXPECT_TRUE(copy->m_Values->m_ValueArray.IsNull());
    EXPECT_TRUE(copy->m_DefaultValues->m_BoolValues.IsNull());
    EXPECT_TRUE(copy->m_DefaultValues->m_PositionValues.IsNull());
}

// A position is three floats in the stream but a 16-byte float4 in memory. Three of them therefore
// take 3 * 12 = 36 bytes stored and 3 * 16 = 48 bytes loaded, and the reader has to fill the lane
// that the stream does not hold.
TEST(ControllerConstant, ThreeFloat3ValuesTake36StreamBytesAnd48MemoryBytesWithAZeroFourthLane)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerConstant* constant = AllocControllerConstant(allocator);
    ControllerMaker make(allocator);
    make.SetParameters(*constant, {{1, kKindPosition, 0}, {2, kKindPosition, 0}, {3, kKindPosition, 0}});
    // The 9 in the fourth lane is a marker: if the writer stored that lane, the byte count below
    // would grow, and if the reader copied it, the expected 0 would not appear.
    for (uint32_t i = 0; i < 3; ++i)
        constant->m_DefaultValues->m_PositionValues[i] = float4(1.0f, 2.0f, 3.0f, 9.0f); // the fourth lane is not stored
    const std::vector<uint8_t> bytes = WriteController(*constant, allocator);
    // 36 bytes of an empty constant, three value entries of 12 bytes, three positions of 12 bytes.
    EXPECT_EQ(bytes.size(), 36u + 36u + 36u);

    ControllerMaker sized(allocator);
    ChainedAllocator target(kMemAnimation);
    ControllerConstant* copy = ReadController(bytes, target);
    const ValueArray& values = *copy->m_DefaultValues;
    ASSERT_EQ(values.m_PositionCount, 3u);
    // The stream gives no such alignment, so the reader must ask for it when it allocates the
    // array.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.m_PositionValues.Get()) % 16, 0u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(values.m_PositionValues[i], float4(1.0f, 2.0f, 3.0f, 0.0f));
    // Elements 0 and 2 are two strides apart, so 32 bytes confirm a stride of 16. Tightly packed
    // 12-byte positions would give 24.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&values.m_PositionValues[2]) -
                  reinterpret_cast<const uint8_t*>(&values.m_PositionValues[0]),
              32);
}

// These defaults matter beyond construction: a field that is absent from the stored layout keeps
// the value set here, so changing one changes how such data loads.
TEST(ControllerConstant, NewRecordsCarryTheirDefaults)
{
    const TransitionConstant transition;
    // Compares the bits of 0.9f, so even the neighbouring float would fail.
    EXPECT_EQ(std::bit_cast<uint32_t>(transition.m_ExitTime), 0x3F666666u);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_EQ(ConditionConstant().m_ConditionMode, 1u);
    const BlendTreeNodeConstant node;
    EXPECT_EQ(node.m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_BlendEventYID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_ClipID, 0xFFFFFFFFu);
    EXPECT_EQ(StateConstant().m_Speed, 1.0f);
    EXPECT_EQ(ValueConstant().m_Type, 10u);
}

TEST(ControllerConstant, ANullSkeletonMaskIsWrittenEmptyAndLeftLinked)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerMaker make(allocator);
    ControllerConstant* constant = make.Controller({make.StateMachine({make.ClipState(1, 0)})});
    ASSERT_TRUE(constant->m_LayerArray[0]->m_SkeletonMask.IsNull());
    // Called for its side effect alone; the returned bytes are not needed. Writing replaces the
    // null mask with an empty record taken from the allocator, so the pointer is fetched again
    // afterwards.
    WriteController(*constant, allocator);
    const SkeletonMask* mask = constant->m_LayerArray[0]->m_SkeletonMask.Get();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->m_Count, 0u);
}

// The reader measures a count against the bytes that remain before it allocates. A count that
// cannot fit is logged and the array is left empty, while the caller still gets a constant to look
// at.
TEST(ControllerConstant, ADamagedCountIsRefusedByTheBytesLeft)
{
    ChainedAllocator allocator(kMemAnimation);
    std::vector<uint8_t> bytes = WriteController(*MakeRichController(allocator), allocator);
    const int32_t huge = 0x10000000; // the layer count: far more layers than bytes
    std::memcpy(bytes.data(), &huge, 4);
    // Has to exist before the read, so that the message logged during it is captured.
    LogCapture log;
    ChainedAllocator target(kMemAnimation);
    ControllerConstant* copy = ReadController(bytes, target);
    EXPECT_EQ(copy->m_LayerCount, 0u);
    EXPECT_TRUE(log.Contains("exceeds the")) << log.Text();
}

// Each table maps a clip ID to its position in the table plus the table's offset. Clip 20 is at
// position 1 of the first table and at position 0 of the second, whose offset is 5, so the later
// match gives 0 + 5 = 5. Clip 10 is found only at position 0 of the first table and becomes 0.
// Clip 30 is in neither table and stays 30.
TEST(ControllerConstant, LeafTablesOfOldStatesRemapClipsAndTheLastMatchDecides)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerMaker make(allocator);
    StateConstant* state = make.ClipState(1, 20);
    BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[0];
    // Gives the tree three nodes in place of what the clip state set up, updating the count and
    // the array together.
    OffsetPtr<BlendTreeNodeConstant>* nodes = make.Records(3, tree.m_NodeCount, tree.m_NodeArray);
    nodes[0]->m_ClipID = 20;
    nodes[1]->m_ClipID = 10;
    nodes[2]->m_ClipID = 30;
    LeafInfoConstant infos[2];
    uint32_t* first = make.Array(2, infos[0].m_IDCount, infos[0].m_IDArray);
    first[0] = 10;
    first[1] = 20;
    make.Array(1, infos[1].m_IDCount, infos[1].m_IDArray)[0] = 20;
    infos[1].m_IndexOffset = 5;
    RemapStoredLeafClips(*state, infos, 2);
    EXPECT_EQ(nodes[0]->m_ClipID, 5u);
    EXPECT_EQ(nodes[1]->m_ClipID, 0u);
    EXPECT_EQ(nodes[2]->m_ClipID, 30u);
}

// Adds nothing to its base, but gives these tests a suite name of their own. GoogleTest does not
// allow TEST and TEST_F in one suite, and the plain tests above already use the other name.
class ControllerConstantTypeTree : public TypeTreeReadTest
{
};

/// The stored layout of one record and its bytes, and a read of them through that layout.
template <class Record> struct StoredRecord
{
    // Tests edit this tree after construction, renaming nodes or changing a version, while the
    // bytes stay as written. That is how they imitate data stored under another layout.
    TypeTree tree{kMemTypeTree};
    std::vector<uint8_t> bytes;

    // Runs the record through two transfers: one builds the layout, the other writes the bytes.
    // Both use the record's own Transfer code, so the layout matches the bytes. The record is not
    // const because writing can link default records into its null slots, taken from the given
    // allocator.
    StoredRecord(Record& record, RuntimeBaseAllocator& allocator)
    {
        TypeTreeBuildTransfer build(tree, kNoTransferFlags, &record, static_cast<int32_t>(sizeof(record)));
        build.Transfer(record, "Base");
        BlockMemoryCacheWriter memory(kMemSerialization);
        BinaryWriteTransfer writer;
        writer.SetUserAllocator(&allocator);
        writer.GetStream().Init(memory);
        writer.Transfer(record, "Base");
        // The stream must be finished before its bytes are copied out of the memory cache.
        writer.GetStream().Finish();
        bytes = WrittenBytes(memory);
    }
    TypeTreeIterator Child(const char* name) const { return Find(tree.Root(), name); }
    // Looks at direct children only and returns the first with the given name. Deeper fields need
    // one call per level.
    static TypeTreeIterator Find(TypeTreeIterator parent, const char* name)
    {
        for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.Next())
            if (std::strcmp(child.Name(), name) == 0)
                return child;
        // A name that is not found gives a null iterator, which callers can test with IsNull.
        return TypeTreeIterator();
    }
    // Reads through the tree as it stands now, so edits made since construction take effect. The
    // allocator has to be set before the transfer, because the arrays and records behind the
    // target's pointers are allocated from it.
    void Read(Record& target, RuntimeBaseAllocator& allocator) const
    {
        StoredReader reader(tree.Root(), bytes);
        reader->SetUserAllocator(&allocator);
        reader->Transfer(target, "Base");
    }
};

TEST_F(ControllerConstantTypeTree, DescribesVersionsFlagsAlignmentAndTheBlendingModeName)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerConstant* constant = MakeRichController(allocator);
    StoredRecord<ControllerConstant> stored(*constant, allocator);
    const TypeTreeIterator layers = stored.Child("m_LayerArray");
    EXPECT_STREQ(layers.Type(), "vector");
    EXPECT_EQ(layers.GetNode().m_MetaFlag & kAlignBytesMetaFlag, 0);
    const TypeTreeIterator slot = layers.FirstChild().FirstChild().Next(); // Array > size, data
    EXPECT_STREQ(slot.Type(), "OffsetPtr");
    const TypeTreeIterator layer = slot.FirstChild();
    EXPECT_STREQ(layer.Type(), "LayerConstant");
    // The cast is part of the stored field name. Fields are matched by name, so dropping it would
    // make existing data lose its blending mode.
    EXPECT_FALSE(StoredRecord<ControllerConstant>::Find(layer, "(int&)m_LayerBlendingMode").IsNull());
    EXPECT_NE(StoredRecord<ControllerConstant>::Find(layer, "m_SyncedLayerAffectsTiming").GetNode().m_MetaFlag &
                  kAlignBytesMetaFlag,
              0);
    // Same descent as for the layers: the vector's Array, past its size to the data slot, then
    // through the slot to the record.
    const TypeTreeIterator state = stored.Child("m_StateMachineArray").FirstChild().FirstChild().Next().FirstChild();
    EXPECT_STREQ(state.Type(), "StateMachineConstant");
    const TypeTreeIterator defaults = stored.Child("m_DefaultValues").FirstChild();
    const TypeTreeIterator position =
        StoredRecord<ControllerConstant>::Find(defaults, "m_PositionValues").FirstChild().FirstChild().Next();
    EXPECT_STREQ(position.Type(), "float3");
    // Equality, not a bit test: the element carries the flow style flag and no other, so no
    // alignment flag either.
    EXPECT_EQ(position.GetNode().m_MetaFlag, kFlowStyleMetaFlag);
    // Bools take one byte each, so the array can end off a 4-byte boundary and needs padding
    // before whatever follows.
    EXPECT_NE(StoredRecord<ControllerConstant>::Find(defaults, "m_BoolValues").GetNode().m_MetaFlag & kAlignBytesMetaFlag, 0);

    // Read back through the stored layout: the same constant.
    ControllerConstant* copy = AllocControllerConstant(allocator);
    stored.Read(*copy, allocator);
    // The expected bytes came from the transfer inside StoredRecord and the actual ones from
    // WriteController, so this also shows that both ways of writing agree.
    EXPECT_EQ(WriteController(*copy, allocator), stored.bytes);
}

// Each 4-byte lane has to be swapped on its own. Swapping a whole vector as one unit would also
// reverse the order of its lanes, which the distinct values below would reveal. A bool is a single
// byte and has no order to swap.
TEST_F(ControllerConstantTypeTree, BigEndianDefaultValuesAreSwappedLaneByLaneButBoolsAreNot)
{
    // A constant of no layers and no parameters but one default value of each kind.
    ValueArrayWorld world({kKindPosition, kKindRotation, kKindScale, kKindFloat, kKindInt, kKindBool});
    ChainedAllocator allocator(kMemAnimation);
    ControllerConstant* constant = AllocControllerConstant(allocator);
    constant->m_DefaultValues.Set(world.Values());
    // Supplies the layout and the expected size; the bytes that are read are the big-endian ones
    // built by hand below.
    StoredRecord<ControllerConstant> stored(*constant, allocator);
    BigEndianBytes bytes;
    bytes.Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0); // layers, state machines, parameters
    bytes.Put<int32_t>(1).Put(1.0f).Put(2.0f).Put(3.0f);
    bytes.Put<int32_t>(1).Put(0.1f).Put(0.2f).Put(0.3f).Put(0.4f);
    bytes.Put<int32_t>(1).Put(4.0f).Put(5.0f).Put(6.0f);
    bytes.Put<int32_t>(1).Put(7.5f);
    bytes.Put<int32_t>(1).Put<int32_t>(-9);
    bytes.Put<int32_t>(1).Put<uint8_t>(1).Align();
    // Both come to 88 bytes: 12 for the three empty counts, 16 for the position, 20 for the
    // rotation, 16 for the scale, and 8 each for the float, the int and the bool with its 3 bytes
    // of padding.
    ASSERT_EQ(bytes.Bytes().size(), stored.bytes.size()) << "the same layout";

    ControllerConstant* copy = AllocControllerConstant(allocator);
    {
        StoredReader reader(stored.tree.Root(), bytes.Bytes(), kTransferSwapByteOrder);
        reader->SetUserAllocator(&allocator);
        reader->Transfer(*copy, "Base");
    }
    ASSERT_FALSE(copy->m_DefaultValues.IsNull());
    const ValueArray& values = *copy->m_DefaultValues;
    ASSERT_EQ(values.m_PositionCount, 1u);
    EXPECT_EQ(values.m_PositionValues[0], float4(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(values.m_QuaternionValues[0], float4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(values.m_ScaleValues[0], float4(4.0f, 5.0f, 6.0f, 0.0f));
    EXPECT_EQ(values.m_FloatValues[0], 7.5f);
    EXPECT_EQ(values.m_IntValues[0], -9);
    ASSERT_EQ(values.m_BoolCount, 1u);
    EXPECT_EQ(values.m_BoolValues[0], 1);
}

// Renaming a node makes its field absent for the reader while its bytes stay in the stream. The
// record is first given values that differ from the defaults, so a stored value that still got
// through would be noticed.
TEST_F(ControllerConstantTypeTree, AbsentFieldsKeepTheirDefaults)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerMaker make(allocator);
    TransitionConstant* transition = make.Transition(0, {{6, 1, 2.0f}});
    transition->m_ExitTime = 0.25f;
    transition->m_OrderedInterruption = false;
    StoredRecord<TransitionConstant> stored(*transition, allocator);
    stored.tree.SetName(stored.Child("m_ExitTime"), "m_Absent");
    stored.tree.SetName(stored.Child("m_OrderedInterruption"), "m_Absent2");
    // Descends through Array, size and data slot to the first condition, to cover a record nested
    // in an array as well as the root.
    const TypeTreeIterator condition = stored.Child("m_ConditionConstantArray").FirstChild().FirstChild().Next().FirstChild();
    stored.tree.SetName(StoredRecord<TransitionConstant>::Find(condition, "m_ConditionMode"), "m_Absent3");
    TransitionConstant* copy = make.New<TransitionConstant>();
    stored.Read(*copy, allocator);
    EXPECT_FLOAT_EQ(copy->m_ExitTime, 0.9f);
    EXPECT_TRUE(copy->m_OrderedInterruption);
    ASSERT_EQ(copy->m_ConditionConstantCount, 1u);
    EXPECT_EQ(copy->m_ConditionConstantArray[0]->m_ConditionMode, 1u);
    // Only the renamed field falls back to its default. Its neighbour in the same record still
    // reads the stored value.
    EXPECT_FLOAT_EQ(copy->m_ConditionConstantArray[0]->m_EventThreshold, 2.0f);
}

// The stored offset is 0.75 in both rounds and only the root's version differs. Version 1 discards
// the stored value, while version 3 keeps it.
TEST_F(ControllerConstantTypeTree, AVersion1StateReadsACycleOffsetOfZero)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerMaker make(allocator);
    StateConstant* state = make.ClipState(1, 0);
    state->m_CycleOffset = 0.75f;
    for (const uint16_t version : {uint16_t(1), uint16_t(3)})
    {
        // Built anew in each round, so the version edit below starts from an unedited tree.
        StoredRecord<StateConstant> stored(*state, allocator);
        stored.tree.EditNode(stored.tree.Root()).m_Version = version;
        StateConstant* copy = make.New<StateConstant>();
        stored.Read(*copy, allocator);
        EXPECT_FLOAT_EQ(copy->m_CycleOffset, version == 1 ? 0.0f : 0.75f);
    }
}

// A blend tree node as version 1 stored it: the thresholds in the node itself.
struct StoredVersion1Node
{
    uint32_t blendType = 0;
    uint32_t eventID = 5;
    dynamic_array<float> thresholds = dynamic_array<float>(kMemTempAlloc);
    uint32_t clipID = 0xFFFFFFFF;
    float duration = 1.0f;
    // The old struct goes by the current record's type name, so its data is read as an older
    // version of that record and not as a foreign type.
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored layout, where the reader finds it and chooses the
        // conversion.
        transfer.SetVersion(1);
        transfer.Transfer(blendType, "m_BlendType");
        transfer.Transfer(eventID, "m_BlendEventID");
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
        transfer.Transfer(clipID, "m_ClipID");
        transfer.Transfer(duration, "m_Duration");
    }
};

// The old node has no separate 1D data, so the reader must allocate that record and move the
// stored thresholds into it, with a child count equal to their number, here 2.
TEST_F(ControllerConstantTypeTree, AVersion1NodeMovesItsThresholdsIntoNew1dData)
{
    StoredVersion1Node old;
    old.thresholds.push_back(-1.0f);
    old.thresholds.push_back(2.0f);
    StoredObject stored(old);
    ChainedAllocator allocator(kMemAnimation);
    BlendTreeNodeConstant node;
    StoredReader reader(stored.Tree().Root(), stored.Bytes());
    // Needed before the transfer, as the conversion allocates the 1D data from it.
    reader->SetUserAllocator(&allocator);
    reader->Transfer(node, "Base");
    EXPECT_EQ(node.m_BlendEventID, 5u);
    ASSERT_FALSE(node.m_Blend1dData.IsNull());
    ASSERT_EQ(node.m_Blend1dData->m_ChildCount, 2u);
    EXPECT_FLOAT_EQ(node.m_Blend1dData->m_ChildThresholdArray[1], 2.0f);
}

// A state as version 2 stored it: blend tree leaves naming clips through the state's leaf tables.
struct StoredVersion2Node
{
    uint32_t clipID = 0;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(clipID, "m_ClipID");
    }
};
template <class Target> struct StoredVersion2Slot
{
    Target target;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(target, "data"); }
};
struct StoredVersion2Tree
{
    dynamic_array<StoredVersion2Slot<StoredVersion2Node>> nodes =
        dynamic_array<StoredVersion2Slot<StoredVersion2Node>>(kMemTempAlloc);
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(nodes, "m_NodeArray"); }
};
struct StoredLeafInfo
{
    dynamic_array<uint32_t> ids = dynamic_array<uint32_t>(kMemTempAlloc);
    uint32_t offset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ids, "m_IDArray");
        transfer.Transfer(offset, "m_IndexOffset");
    }
};
struct StoredVersion2State
{
    dynamic_array<int32_t> treeIndices = dynamic_array<int32_t>(kMemTempAlloc);
    dynamic_array<StoredVersion2Slot<StoredVersion2Tree>> trees =
        dynamic_array<StoredVersion2Slot<StoredVersion2Tree>>(kMemTempAlloc);
    float cycleOffset = 0.5f;
    dynamic_array<StoredLeafInfo> leafInfos = dynamic_array<StoredLeafInfo>(kMemTempAlloc);
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(treeIndices, "m_BlendTreeConstantIndexArray");
        transfer.Transfer(trees, "m_BlendTreeConstantArray");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        transfer.Transfer(leafInfos, "m_LeafInfoArray");
    }
};

// The same tables and clips as in the direct remapping test, but here the remapping has to happen
// as part of reading a version 2 state. Clips 20, 10 and 30 become 5, 0 and 30.
TEST_F(ControllerConstantTypeTree, AVersion2StateMapsItsLeafClipsThroughItsLeafTables)
{
    StoredVersion2State old;
    old.treeIndices.push_back(0);
    old.trees.emplace_back();
    for (const uint32_t clip : {20u, 10u, 30u})
        old.trees[0].target.nodes.emplace_back().target.clipID = clip;
    old.leafInfos.emplace_back();
    old.leafInfos[0].ids.push_back(10);
    old.leafInfos[0].ids.push_back(20);
    old.leafInfos.emplace_back();
    old.leafInfos[1].ids.push_back(20);
    old.leafInfos[1].offset = 5;
    StoredObject stored(old);
    ChainedAllocator allocator(kMemAnimation);
    StateConstant* state = NewControllerRecord<StateConstant>(allocator);
    StoredReader reader(stored.Tree().Root(), stored.Bytes());
    reader->SetUserAllocator(&allocator);
    reader->Transfer(*state, "Base");
    ASSERT_EQ(state->m_BlendTreeConstantCount, 1u);
    const BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[0];
    ASSERT_EQ(tree.m_NodeCount, 3u);
    EXPECT_EQ(tree.m_NodeArray[0]->m_ClipID, 5u); // the later table's match decides
    EXPECT_EQ(tree.m_NodeArray[1]->m_ClipID, 0u);
    EXPECT_EQ(tree.m_NodeArray[2]->m_ClipID, 30u);
    EXPECT_FLOAT_EQ(state->m_CycleOffset, 0.5f); // version 2 keeps the stored cycle offset
}

// For each record the test renames a current field to its old name in the stored layout, then
// reads it and expects the value under the current name.
TEST_F(ControllerConstantTypeTree, OldFieldNamesAreReadOnlyWhenTheCurrentOnesAreAbsent)
{
    // The old names must be registered before the first read, since the reader can only match a
    // renamed field through these conversions.
    RegisterControllerConstantOldNames();
    RegisterStateConstantOldNames();
    RegisterStateMachineConstantOldNames();
    ChainedAllocator allocator(kMemAnimation);
    ControllerMaker make(allocator);

    StateConstant* state = make.ClipState(1, 0);
    state->m_PathID = 4242;
    StoredRecord<StateConstant> storedState(*state, allocator);
    storedState.tree.SetName(storedState.Child("m_PathID"), "m_ID");
    StateConstant* stateCopy = make.New<StateConstant>();
    storedState.Read(*stateCopy, allocator);
    EXPECT_EQ(stateCopy->m_PathID, 4242u);

    StateMachineConstant* machine = make.StateMachine({make.ClipState(1, 0)}, 3);
    StoredRecord<StateMachineConstant> storedMachine(*machine, allocator);
    storedMachine.tree.SetName(storedMachine.Child("m_SynchronizedLayerCount"), "m_MotionSetCount");
    StateMachineConstant* machineCopy = make.New<StateMachineConstant>();
    storedMachine.Read(*machineCopy, allocator);
    EXPECT_EQ(machineCopy->m_SynchronizedLayerCount, 3u);

    LayerConstant* layer = make.New<LayerConstant>();
    layer->m_StateMachineSynchronizedLayerIndex = 2;
    StoredRecord<LayerConstant> storedLayer(*layer, allocator);
    storedLayer.tree.SetName(storedLayer.Child("m_StateMachineSynchronizedLayerIndex"), "m_StateMachineMotionSetIndex");
    LayerConstant* layerCopy = make.New<LayerConstant>();
    storedLayer.Read(*layerCopy, allocator);
    EXPECT_EQ(layerCopy->m_StateMachineSynchronizedLayerIndex, 2u);

    // Both names stored: the current one is read.
    ControllerConstant* constant = MakeRichController(allocator);
    StoredRecord<ControllerConstant> storedController(*constant, allocator);
    ControllerConstant* renamed = AllocControllerConstant(allocator);
    storedController.tree.SetName(storedController.Child("m_LayerArray"), "m_HumanLayerArray");
    storedController.Read(*renamed, allocator);
    EXPECT_EQ(renamed->m_LayerCount, 2u);
    EXPECT_EQ(FindFieldNameConversions("ControllerConstant", "m_LayerCount").size(), 1u);
}

struct ConsistencyCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Each one
    // works only on the constant it is passed.
    void (*damage)(ControllerConstant& constant);
    // Compared as text with the checker's message, so rewording a message there means changing it
    // here too.
    const char* reason;
};

TEST(ControllerConstant, StoredIndicesAreCheckedOnce)
{
    // Every case breaks one value of a controller that is otherwise consistent, so the reported
    // reason must come from that change. Many use the first value out of range: with two state
    // machines index 2 is refused, with two layers a count of 3 is too many, and with one selector
    // the encoding base plus 1 names a selector that does not exist.
    const ConsistencyCase cases[] = {
        {"layer state machine", [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 2; },
         "a layer names a state machine that does not exist"},
        {"synchronized layer", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineSynchronizedLayerIndex = 1; },
         "a layer names a synchronized layer its state machine does not have"},
        {"synchronized layer count", [](ControllerConstant& c) { c.m_StateMachineArray[1]->m_SynchronizedLayerCount = 3; },
         "a state machine has more synchronized layers than the controller has layers"},
        {"default state", [](ControllerConstant& c) { c.m_StateMachineArray[1]->m_DefaultState = 1; },
         "a state machine's default state does not exist"},
        {"transition destination",
         [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_TransitionConstantArray[1]->m_DestinationState = 4; },
         "a transition leads to a state or selector that does not exist"},
        {"selector destination",
         [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_AnyStateTransitionConstantArray[0]->m_DestinationState = kSelectorStateEncoding + 1; },
         "a transition leads to a state or selector that does not exist"},
        {"selector transition",
         [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_SelectorStateConstantArray[0]->m_TransitionConstantArray[1]->m_Destination = 9; },
         "a selector transition leads to a state or selector that does not exist"},
        {"blend tree index",
         [](ControllerConstant& c) { c.m_StateMachineArray[1]->m_StateConstantArray[0]->m_BlendTreeConstantIndexArray[0] = 1; },
         "a state's blend tree index is outside its blend trees"},
        {"child index",
         [](ControllerConstant& c) {
             c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[1] =
                 3;
         },
         "a blend tree child index is outside the tree"},
        {"1D data size",
         [](ControllerConstant& c)
         {
             // Changes only the count, not the array behind it: the checker compares the data's
             // own count with the node's children.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[1]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_Blend1dData->m_ChildCount = 1;
         },
         "a 1D blend node's thresholds do not match its children"},
        {"2D neighbour",
         [](ControllerConstant& c)
         {
             // Neighbours are child indices, so with two children only 0 and 1 are valid.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[2]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_Blend2dData->m_ChildNeighborListArray[0]
                 .m_NeighborArray[0] = 2;
         },
         "a 2D blend node's data does not match its children"},
        {"direct data size",
         [](ControllerConstant& c)
         {
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[3]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_BlendDirectData->m_ChildCount = 1;
         },
         "a direct blend node's parameters do not match its children"},
        {"clip",
         [](ControllerConstant& c)
         { c.m_StateMachineArray[1]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID = 4; },
         "a blend tree leaf plays a clip outside the clip list"},
        {"value index", [](ControllerConstant& c) { c.m_Values->m_ValueArray[3].m_Index = 1; },
         "a parameter's value index is outside the values of its kind"},
    };
    for (const ConsistencyCase& c : cases)
    {
        // All cases share the same two expectations, so without the trace a failure would not tell
        // which case it belongs to.
        SCOPED_TRACE(c.name);
        ChainedAllocator allocator(kMemAnimation);
        // Built fresh for each case, so one case's damage cannot reach the next.
        ControllerConstant* constant = MakeRichController(allocator);
        c.damage(*constant);
        // Starts as null, so a checker that sets no reason makes the text comparison fail without
        // crashing: EXPECT_STREQ accepts null pointers.
        const char* reason = nullptr;
        EXPECT_FALSE(IsControllerConstantConsistent(*constant, 4, &reason));
        EXPECT_STREQ(reason, c.reason);
    }
}
} // namespace
} // namespace KinoraTests

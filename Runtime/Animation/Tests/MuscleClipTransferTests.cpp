// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/LogCapture.h"

using namespace kinora;
using kinora::memory::ChainedAllocator;

namespace
{
// Stream offsets of the constant: the delta pose is 1088 bytes, its goal array count at 68; the index array's
// count follows the pose, four xforms, the average speed, the clip (9 stream words, 2 samples, 3 bound values)
// and six floats.
constexpr size_t kGoalCountOffset = 68;
// This offset holds only for the clip built by MakeConstant, because the clip's arrays come
// earlier in the stream. The 200 entries start at 1404 and end at 2204, where the count of the
// value deltas is.
constexpr size_t kIndexArrayCountOffset = 1400;

// The constant is not const because writing may change it: missing records are created from the
// allocator so that they can be written as empty ones. Finish comes before the bytes are
// collected.
std::vector<uint8_t> WriteConstant(ClipMuscleConstant& constant, RuntimeBaseAllocator& allocator)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer;
    transfer.SetUserAllocator(&allocator);
    transfer.GetStream().Init(memory);
    transfer.Transfer(constant, "Base");
    transfer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Reads a constant; `wholeStream` expects the read to end at the last byte.
ClipMuscleConstant* ReadConstant(const std::vector<uint8_t>& bytes, RuntimeBaseAllocator& allocator, bool wholeStream = true)
{
    ClipMuscleConstant* constant = AllocClipMuscleConstant(allocator);
    // Blocks of 256 bytes split the stream, over 2200 bytes long, so that reads have to cross
    // block borders.
    BlockedBytes blocks(bytes, 256);
    BinaryReadTransfer transfer;
    // The arrays of the constant come from this allocator, so the returned pointer is valid as
    // long as the allocator lives, not just as long as the local blocks.
    transfer.SetUserAllocator(&allocator);
    transfer.GetStream().Init(blocks.Provider(), 0, bytes.size());
    transfer.Transfer(*constant, "Base");
    const uint64_t end = transfer.GetStream().End();
    if (wholeStream)
        EXPECT_EQ(end, bytes.size());
    return constant;
}

int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    // The copy avoids reading an int through a pointer to bytes. The caller must pass an offset
    // with four bytes after it.
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    // Overwrites in place without changing the length, so a test that changes a count also has to
    // insert or erase the elements, unless the mismatch is what it is about.
    std::memcpy(bytes.data() + offset, &value, 4);
}

// A constant whose clip has 2 streamed, 1 dense (2 frames) and 0 constant curves bound to 3 float values.
ClipMuscleConstant* MakeConstant(RuntimeBaseAllocator& allocator)
{
    ClipMuscleConstant* constant = AllocClipMuscleConstant(allocator);
    Clip* clip = AllocClip(allocator);
    constant->m_Clip.Set(clip);
    // One frame at 0 with a key of curve 1, then the end frame.
    static uint32_t stream[] = {0, 1, 1, 0, 0, 0, 0, 0x7F800000u, 0};
    // The words are copied into the allocator because tests damage them; writing to the static
    // array would carry over into later constants.
    clip->m_StreamedClip.data.Set(static_cast<uint32_t*>(allocator.Allocate(sizeof(stream), 4)));
    std::memcpy(clip->m_StreamedClip.data.Get(), stream, sizeof(stream));
    // The nine words are a frame time, a key count of 1, five words for the key starting with its
    // curve index 1, then an end frame with infinite time and no keys.
    clip->m_StreamedClip.dataCount = 9;
    clip->m_StreamedClip.curveCount = 2;
    clip->m_DenseClip.m_FrameCount = 2;
    clip->m_DenseClip.m_CurveCount = 1;
    clip->m_DenseClip.m_SampleRate = 30.0f;
    // The sample count has to equal frames times curves: 2 * 1 = 2.
    clip->m_DenseClip.m_SampleArrayCount = 2;
    float* samples = static_cast<float*>(allocator.Allocate(8, 4));
    samples[0] = 0.25f;
    samples[1] = 0.5f;
    clip->m_DenseClip.m_SampleArray.Set(samples);
    auto* binding = static_cast<ValueArrayConstant*>(allocator.Allocate(sizeof(ValueArrayConstant), 8));
    // Allocate returns raw memory, so the record is constructed in place before its fields are
    // set.
    new (binding) ValueArrayConstant();
    auto* values = static_cast<ValueConstant*>(allocator.Allocate(3 * sizeof(ValueConstant), 4));
    for (uint32_t i = 0; i < 3; ++i)
        values[i] = ValueConstant{100 + i, kKindFloat, i};
    binding->m_ValueArray.Set(values);
    // The bound values have to cover all curves: 2 streamed + 1 dense + 0 constant = 3. The value
    // deltas below need the same count.
    binding->m_Count = 3;
    clip->m_Binding.Set(binding);
    auto* deltas = static_cast<ValueDelta*>(allocator.Allocate(3 * sizeof(ValueDelta), 4));
    for (int i = 0; i < 3; ++i)
        deltas[i] = ValueDelta{static_cast<float>(i), static_cast<float>(i) + 0.5f};
    constant->m_ValueArrayDelta.Set(deltas);
    constant->m_ValueArrayCount = 3;
    // 2 is the highest index the three values allow; entries that are not set stay at -1, which
    // means no curve.
    constant->m_IndexArray[20] = 2;
    // The last goal and the last translation offset get values of their own, so a fixed array cut
    // short or shifted in the stream shows up in the checks.
    constant->m_DeltaPose.m_GoalArray[3].m_WeightT = 0.75f;
    constant->m_DeltaPose.m_DoFArray[54] = 0.125f;
    constant->m_DeltaPose.m_TDoFArray[20] = float3(1, 2, 3, 0);
    constant->m_StopTime = 2.0f;
    constant->m_LoopTime = true;
    constant->m_HeightFromFeet = true;
    return constant;
}
} // namespace

TEST(MuscleClipTransfer, BinaryRoundTripIsByteIdentical)
{
    ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = MakeConstant(allocator);
    const std::vector<uint8_t> bytes = WriteConstant(*constant, allocator);
    // Confirms the offsets that other tests use to patch the stream: 4 goals and 200 index
    // entries.
    EXPECT_EQ(Int32At(bytes, kGoalCountOffset), 4);
    EXPECT_EQ(Int32At(bytes, kIndexArrayCountOffset), 200);

    ClipMuscleConstant* read = ReadConstant(bytes, allocator);
    // Equal bytes after a second write show that no stored field was lost. The checks on single
    // fields below also catch a value that lands in the wrong member but is written back from
    // there.
    EXPECT_EQ(WriteConstant(*read, allocator), bytes);
    EXPECT_EQ(read->m_IndexArray[20], 2);
    EXPECT_EQ(read->m_DeltaPose.m_TDoFArray[20].z, 3.0f);
    EXPECT_EQ(read->m_ValueArrayDelta[2].m_Stop, 2.5f);
    ASSERT_NE(read->m_Clip.Get(), nullptr);
    EXPECT_EQ(read->m_Clip->m_Binding->m_ValueArray[1].m_ID, 101u);
    EXPECT_TRUE(read->m_HeightFromFeet);
    const char* reason = nullptr;
    EXPECT_TRUE(IsMuscleClipConsistent(*read, &reason));
}

TEST(MuscleClipTransfer, NullRecordsAreWrittenAsEmptyRecords)
{
    ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = AllocClipMuscleConstant(allocator);
    const std::vector<uint8_t> bytes = WriteConstant(*constant, allocator);
    // The write itself filled in the missing clip and binding, so the source constant has them
    // afterwards as well.
    ASSERT_NE(constant->m_Clip.Get(), nullptr);
    ASSERT_NE(constant->m_Clip->m_Binding.Get(), nullptr);
    ClipMuscleConstant* read = ReadConstant(bytes, allocator);
    ASSERT_NE(read->m_Clip.Get(), nullptr);
    EXPECT_EQ(read->m_Clip->m_Binding->m_Count, 0u);
    // An empty array reads back as a null pointer with a count of 0.
    EXPECT_TRUE(read->m_Clip->m_Binding->m_ValueArray.IsNull());
    EXPECT_TRUE(read->m_ValueArrayDelta.IsNull());
}

TEST(MuscleClipTransfer, FixedArraysKeepTheirCapacityAndSkipSurplus)
{
    ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = MakeConstant(allocator);
    std::vector<uint8_t> bytes = WriteConstant(*constant, allocator);
    const std::vector<uint8_t> original = bytes;

    // Six stored goals: the first four are kept and the stream continues after the sixth.
    const size_t goalsEnd = kGoalCountOffset + 4 + 4 * 64;
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(goalsEnd), 2 * 64, uint8_t{0x3F});
    PutInt32(bytes, kGoalCountOffset, 6);
    ClipMuscleConstant* read = ReadConstant(bytes, allocator);
    EXPECT_EQ(read->m_DeltaPose.m_GoalArray[3].m_WeightT, 0.75f);
    // ReadConstant has already checked that the read ended at the last byte. Writing gives the
    // original bytes, since just the four kept goals are stored again.
    EXPECT_EQ(WriteConstant(*read, allocator), original);

    // Three stored index entries fill entries 0..2; the rest keep their values.
    std::vector<uint8_t> few = original;
    // Removes entries 3 to 199, which are bytes 1416 to 2204, so that the data matches the count
    // of 3 set next.
    few.erase(few.begin() + static_cast<ptrdiff_t>(kIndexArrayCountOffset + 4 + 3 * 4),
              few.begin() + static_cast<ptrdiff_t>(kIndexArrayCountOffset + 4 + 200 * 4));
    PutInt32(few, kIndexArrayCountOffset, 3);
    PutInt32(few, kIndexArrayCountOffset + 4, 1);
    ClipMuscleConstant* partial = ReadConstant(few, allocator);
    EXPECT_EQ(partial->m_IndexArray[0], 1);
    EXPECT_EQ(partial->m_IndexArray[3], -1);
    // The source constant had 2 here, but that entry is no longer in the stream, so the default of
    // the new constant remains.
    EXPECT_EQ(partial->m_IndexArray[20], -1);
}

TEST(MuscleClipTransfer, ADamagedCountReadsAnEmptyArray)
{
    ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = MakeConstant(allocator);
    std::vector<uint8_t> bytes = WriteConstant(*constant, allocator);
    // The value-delta count follows the index array.
    PutInt32(bytes, kIndexArrayCountOffset + 4 + 200 * 4, 0x7FFFFFFF);
    LogCapture log;
    // The read stops at the damaged count and never reaches the last byte, so the end check is
    // turned off.
    ClipMuscleConstant* read = ReadConstant(bytes, allocator, false);
    EXPECT_EQ(read->m_ValueArrayCount, 0u);
    EXPECT_TRUE(read->m_ValueArrayDelta.IsNull());
    // Position 2204 is 1400 + 4 + 200 * 4. Of the 40 bytes after the count, 24 are the three
    // deltas of two floats; checking the count against the bytes left prevents a huge allocation.
    EXPECT_EQ(log.Messages(), "Element count 2147483647 at position 2204 of 'none' exceeds the 40 bytes left (field "
                              "'m_ValueArrayDelta'); the rest of the object is not read\n");
}

TEST(MuscleClipTransfer, InconsistentConstantsAreNamed)
{
    struct Case
    {
        const char* reason;
        void (*damage)(ClipMuscleConstant&);
    };
    // Each row breaks one rule by a small step: indices 0 to 2 are valid, so 3 is outside; 3
    // frames of 1 curve need 3 samples, not 2. The streamed rows use a curve index equal to the
    // curve count, a key count that runs past the nine words, and an end frame that is no longer
    // at infinity.
    const Case cases[] = {
        {"a human curve index is outside the value array", [](ClipMuscleConstant& c) { c.m_IndexArray[30] = 3; }},
        {"the value deltas do not match the curve count", [](ClipMuscleConstant& c) { c.m_ValueArrayCount = 2; }},
        {"a binding index is outside its kind", [](ClipMuscleConstant& c) { c.m_Clip->m_Binding->m_ValueArray[0].m_Index = 3; }},
        {"the dense samples do not match frames times curves",
         [](ClipMuscleConstant& c) { c.m_Clip->m_DenseClip.m_FrameCount = 3; }},
        {"the streamed keys do not end inside their data", [](ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.data[2] = 2; }},
        {"the streamed keys do not end inside their data", [](ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.data[1] = 9; }},
        {"the streamed keys do not end inside their data", [](ClipMuscleConstant& c) { c.m_Clip->m_StreamedClip.data[7] = 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // A fresh constant per row keeps the damage of one row out of the next.
        ChainedAllocator allocator(kMemAnimation);
        ClipMuscleConstant* constant = MakeConstant(allocator);
        c.damage(*constant);
        const char* reason = nullptr;
        // The constant is consistent before the damage, as the round trip test shows, so the
        // reason must come from the changed field.
        EXPECT_FALSE(IsMuscleClipConsistent(*constant, &reason));
        EXPECT_STREQ(reason, c.reason);
    }
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class MuscleClipTypeTree : public TypeTreeReadTest
{
};

TEST_F(MuscleClipTypeTree, OlderVersionsAreConverted)
{
    ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = MakeConstant(allocator);
    // The entries and flags are chosen so that a conversion is visible. For versions 1 and 2, 0
    // turns up at 51 and 1 at 199, three places above the entries 48 and 196 set to those values.
    // The two loop flags differ, so version 1, which ends with m_LoopTime false, can be told from
    // the stored true.
    for (int i = 0; i < 200; ++i)
        constant->m_IndexArray[i] = i < 3 ? i : -1;
    constant->m_IndexArray[48] = 0;
    constant->m_IndexArray[196] = 1;
    constant->m_LoopTime = true;
    constant->m_LoopBlend = false;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, constant, static_cast<int32_t>(sizeof(*constant)));
    build.Transfer(*constant, "Base");
    EXPECT_EQ(tree.Root().GetNode().m_Version, kClipMuscleConstantVersion);
    const std::vector<uint8_t> bytes = WriteConstant(*constant, allocator);

    struct Case
    {
        int version;
        bool loopTime;
        int32_t entry48, entry51, entry199;
    };
    for (const Case c : {Case{3, true, 0, -1, -1}, Case{2, true, 0, 0, 1}, Case{1, false, 0, 0, 1}})
    {
        SCOPED_TRACE(c.version);
        // Just the version number in the tree changes; the layout and the bytes stay the same, so
        // any difference between the rows comes from the conversion.
        tree.EditNode(tree.Root()).m_Version = static_cast<uint16_t>(c.version);
        ClipMuscleConstant* read = AllocClipMuscleConstant(allocator);
        StoredReader reader(tree.Root(), bytes);
        reader->SetUserAllocator(&allocator);
        reader->Transfer(*read, "Base");
        EXPECT_EQ(read->m_LoopTime, c.loopTime);
        EXPECT_EQ(read->m_IndexArray[48], c.entry48);
        EXPECT_EQ(read->m_IndexArray[51], c.entry51);
        EXPECT_EQ(read->m_IndexArray[199], c.entry199);
    }
}

TEST_F(MuscleClipTypeTree, Version1PosesMoveTheirTranslationOffsetsToTheirNewSlots)
{
    ChainedAllocator allocator(kMemAnimation);
    ClipMuscleConstant* constant = MakeConstant(allocator);
    // Slot i holds i + 1, so a value tells which slot it came from.
    for (int i = 0; i < 21; ++i)
        constant->m_DeltaPose.m_TDoFArray[i] = float3(static_cast<float>(i + 1), 0, 0, 0);
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, constant, static_cast<int32_t>(sizeof(*constant)));
    build.Transfer(*constant, "Base");
    std::vector<uint8_t> bytes = WriteConstant(*constant, allocator);

    // The delta pose leads the stream; a version 1 pose stored 13 translation offsets of 12 bytes.
    constexpr size_t kTDoFCountOffset = 832;
    // Stops the test before it edits the wrong bytes if the layout of the pose has changed.
    ASSERT_EQ(Int32At(bytes, kTDoFCountOffset), 21);
    // Cuts the last 8 offsets, bytes 992 to 1088, which is exactly the end of the pose.
    bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(kTDoFCountOffset + 4 + 13 * 12),
                bytes.begin() + static_cast<ptrdiff_t>(kTDoFCountOffset + 4 + 21 * 12));
    PutInt32(bytes, kTDoFCountOffset, 13);
    TypeTreeIterator pose = tree.Root().FirstChild();
    while (!pose.IsNull() && std::strcmp(pose.Name(), "m_DeltaPose") != 0)
        pose = pose.Next();
    ASSERT_FALSE(pose.IsNull());
    // Only the pose is marked as old; the constant around it keeps its current version, so the
    // index array is not converted here.
    tree.EditNode(pose).m_Version = 1;

    ClipMuscleConstant* read = AllocClipMuscleConstant(allocator);
    StoredReader reader(tree.Root(), bytes);
    reader->SetUserAllocator(&allocator);
    reader->Transfer(*read, "Base");
    // Entries past the stored 13 are zero, then 17, 13, 9 and 5 take the values of 7, 6, 5 and 4.
    const float expected[21] = {1, 2, 3, 4, 5, 5, 7, 8, 9, 6, 11, 12, 13, 7, 0, 0, 0, 8, 0, 0, 0};
    // The moves have to run from the highest slot down: slot 9 takes the 6 from slot 5 before slot
    // 5 is overwritten with the 5 from slot 4. In the other order slot 9 would get 5.
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(read->m_DeltaPose.m_TDoFArray[i].x, expected[i]) << "entry " << i;
    // The stop time lies after the pose in the stream, so its value shows that the shorter pose
    // left the read at the right position.
    EXPECT_EQ(read->m_StopTime, 2.0f);
}

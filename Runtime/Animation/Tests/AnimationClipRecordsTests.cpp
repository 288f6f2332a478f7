// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"

namespace
{
// Writes clip records with the binary transfer, checks their size and layout byte by byte, and
// reads them back. WriteRecord finishes the stream before it collects the bytes, and ReadRecord
// takes such bytes as input. Some tests write the record they have read once more and compare the
// bytes, which also covers fields they do not check by name. The last test builds a type tree for
// an older layout and feeds it bytes put together by hand.
template <class T> std::vector<uint8_t> WriteRecord(T& value)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer;
    transfer.GetStream().Init(memory);
    transfer.Transfer(value, "value");
    transfer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Reads into the value as it stands, without clearing it first, so a test can pass a filled record
// and see whether old content survives.
template <class T> void ReadRecord(T& value, const std::vector<uint8_t>& bytes)
{
    BlockedBytes blocks(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.GetStream().Init(blocks.Provider(), 0, bytes.size());
    transfer.Transfer(value, "value");
    // The reader has to stop exactly at the end. A field read too wide, too narrow or not at all
    // shows here even when the values look right.
    EXPECT_EQ(transfer.GetStream().End(), bytes.size());
}
} // namespace

// The three key sizes fit 8 bytes plus five times the size of the value: 8 + 5 * 4 = 28 for a
// float, 8 + 5 * 12 = 68 for a vector and 8 + 5 * 16 = 88 for a quaternion.
TEST(AnimationClipRecords, KeysTake28And68And88Bytes)
{
    FloatCurve floats;
    floats.curve.AddKey(Keyframe(1.0f, 2.0f));
    QuaternionCurve rotations;
    rotations.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
    Vector3Curve positions;
    positions.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 2, 3)));
    // Each: key count, the key, three wrap settings, then the path (and for floats the attribute, class and script).
    EXPECT_EQ(WriteRecord(rotations).size(), 4u + 88 + 12 + 4);
    EXPECT_EQ(WriteRecord(positions).size(), 4u + 68 + 12 + 4);
    // The path and the attribute are empty and take just their 4-byte lengths, which makes 68
    // bytes in all.
    EXPECT_EQ(WriteRecord(floats).size(), 4u + 28 + 12 + 4 + 4 + 4 + 12);
}

TEST(AnimationClipRecords, CurvesRoundTripWithTheirClassAndWrapModes)
{
    FloatCurve written;
    written.curve.AddKey(Keyframe(0.5f, 2.0f));
    written.curve.m_PostInfinity = kRepeat;
    written.path = core::string("Body/Head");
    written.attribute = core::string("m_LocalScale.x");
    written.type = GetTypeRegistry().GetOrCreateUnregisteredType(114);
    const std::vector<uint8_t> bytes = WriteRecord(written);

    FloatCurve read;
    ReadRecord(read, bytes);
    EXPECT_EQ(read.path, written.path);
    EXPECT_EQ(read.attribute, written.attribute);
    // The class is stored as a number and looked up again on reading. The test stops here on null
    // because the next line follows the pointer.
    ASSERT_NE(read.type, nullptr);
    EXPECT_EQ(read.type->persistentTypeID, 114);
    ASSERT_EQ(read.curve.GetKeyCount(), 1);
    EXPECT_EQ(read.curve.m_Curve[0].value, 2.0f);
    EXPECT_EQ(read.curve.m_PostInfinity, kRepeat);
    EXPECT_EQ(WriteRecord(read), bytes);

    PPtrCurve none;
    none.curve.push_back(PPtrKeyframe{0.25f, {}});
    const std::vector<uint8_t> pptrBytes = WriteRecord(none);
    // One key of 4 + 12 bytes; "classID" -1 for no class.
    EXPECT_EQ(pptrBytes.size(), 4u + 16 + 4 + 4 + 4 + 12);
    // The class starts at byte 28, after the key count (4), the key (16) and the lengths of two
    // empty strings (4 + 4). Four bytes of 0xFF are -1, which reads back as a null type.
    EXPECT_EQ(std::vector<uint8_t>(pptrBytes.begin() + 28, pptrBytes.begin() + 32),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    PPtrCurve readNone;
    ReadRecord(readNone, pptrBytes);
    EXPECT_EQ(readNone.type, nullptr);
    ASSERT_EQ(readNone.curve.size(), 1u);
    EXPECT_EQ(readNone.curve[0].time, 0.25f);
}

TEST(AnimationClipRecords, EventNamesArePaddedToFourBytes)
{
    AnimationEvent event;
    event.time = 1.5f;
    event.functionName = core::string("Land!");
    event.intParameter = 7;
    const std::vector<uint8_t> bytes = WriteRecord(event);
    // time, the name as 4 + 5 + 3, empty data, the object reference 4 + 8, float, int, options.
    ASSERT_EQ(bytes.size(), 4u + 12 + 4 + 12 + 12);
    // The time fills bytes 0 to 3 and the name's length bytes 4 to 7. The five letters follow in
    // bytes 8 to 12, and byte 13 is the first of three padding bytes, so the next field starts at
    // 16.
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes[8], 'L');
    EXPECT_EQ(bytes[13], 0);

    AnimationEvent read;
    ReadRecord(read, bytes);
    EXPECT_EQ(read.time, 1.5f);
    EXPECT_EQ(read.functionName, core::string("Land!"));
    // This field lies behind the padded name, so it comes back right only if reading skips the
    // padding too.
    EXPECT_EQ(read.intParameter, 7);
}

namespace
{
// The path and the attribute differ by one, so a read that swapped them would give the wrong path.
GenericBinding MakeBinding(uint32_t path, int32_t typeID)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = path + 1;
    binding.typeID = typeID;
    binding.customType = 8;
    binding.isPPtrCurve = 1;
    return binding;
}

template <class T> void PutLittleEndian(std::vector<uint8_t>& bytes, T value)
{
    // The value is widened to 64 bits before the shift, which keeps shifts of up to 56 defined and
    // gives a negative number its two's complement bytes: -1 as int32_t becomes four times 0xFF.
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}
} // namespace

TEST(AnimationClipRecords, BindingTableReadsExactlyTheStoredBindings)
{
    AnimationClipBindingConstant three;
    for (uint32_t i = 0; i < 3; ++i)
        three.genericBindings.push_back(MakeBinding(10 + i, 4));
    const std::vector<uint8_t> bytes = WriteRecord(three);
    // A binding takes 28 bytes: path, attribute and type 4 each, script 12, two single-byte fields
    // and 2 bytes of padding. With two counts of 4 the table has 92.
    EXPECT_EQ(bytes.size(), 4u + 3 * 28 + 4);

    AnimationClipBindingConstant five;
    for (uint32_t i = 0; i < 5; ++i)
        five.genericBindings.push_back(MakeBinding(90 + i, 7));
    five.pptrCurveMapping.push_back(PPtr<Object>(InstanceID(5)));
    // The target holds five bindings and a mapping entry, more than was stored. Reading has to
    // shrink the first list to three and empty the second, not just overwrite the front.
    ReadRecord(five, bytes);
    ASSERT_EQ(five.genericBindings.size(), 3u);
    EXPECT_EQ(five.genericBindings[2].path, 12u);
    EXPECT_EQ(five.genericBindings[2].typeID, 4);
    EXPECT_EQ(five.genericBindings[2].customType, 8);
    EXPECT_TRUE(five.pptrCurveMapping.empty());
    EXPECT_EQ(WriteRecord(five), bytes);
}

// Adds nothing to its base; it gives the type tree test a suite name of its own.
class AnimationBindingTypeTree : public TypeTreeReadTest
{
};

TEST_F(AnimationBindingTypeTree, Version1ClassIDsBecomeTypeIDs)
{
    // A version-1 binding: "classID" where "typeID" is now.
    TreeMaker maker("GenericBinding");
    const TypeTreeIterator root = maker.Root();
    maker.Add(root, "path", "unsigned int", 4);
    maker.Add(root, "attribute", "unsigned int", 4);
    const TypeTreeIterator script = maker.Add(root, "script", "PPtr<Object>", 12);
    maker.Add(script, "m_FileID", "int", 4, 0x800001);
    maker.Add(script, "m_PathID", "SInt64", 8, 0x800001);
    maker.Add(root, "classID", "int", 4);
    maker.Add(root, "customType", "UInt8", 1);
    // The align flag makes the reader go on to the next 4-byte boundary after the two single-byte
    // fields.
    maker.Add(root, "isPPtrCurve", "UInt8", 1, kAlignBytesMetaFlag);
    maker.Tree().EditNode(root).m_Version = 1;

    struct Case
    {
        int32_t storedClassID;
        int32_t typeID;
    };
    for (const Case c : {Case{114, 114}, Case{-1, -1}, Case{4242, 4242}})
    {
        SCOPED_TRACE(c.storedClassID);
        std::vector<uint8_t> bytes;
        // The values must follow the order of the tree above: path, attribute, the two script
        // parts, then the class.
        PutLittleEndian<uint32_t>(bytes, 7);
        PutLittleEndian<uint32_t>(bytes, 8);
        PutLittleEndian<int32_t>(bytes, 0);
        PutLittleEndian<int64_t>(bytes, 0);
        PutLittleEndian<int32_t>(bytes, c.storedClassID);
        // This is customType 3, isPPtrCurve 0 and two bytes of padding, which completes the 28
        // bytes.
        bytes.insert(bytes.end(), {3, 0, 0, 0});
        GenericBinding read;
        // None of the cases stores 55, so a typeID that reading leaves untouched fails in each of
        // them, including the one that expects -1.
        read.typeID = 55;
        ReadStored(maker.Root(), bytes, read);
        EXPECT_EQ(read.path, 7u);
        EXPECT_EQ(read.typeID, c.typeID);
        EXPECT_EQ(read.customType, 3);
    }
    EXPECT_NE(GetTypeRegistry().GetOrCreateUnregisteredType(4242), nullptr);
}

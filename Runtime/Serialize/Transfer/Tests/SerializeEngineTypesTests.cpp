// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"

#include <gtest/gtest.h>

#include <bit>

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/RecordingTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/StoredFieldsReadTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"

namespace
{
// Records the form of a value under the name "value" at depth 0. The value itself is therefore
// fields[0], its members are at depth 1, and the lookups in the tests count depths from there.
template <class T> RecordingTransfer Describe(T& value)
{
    RecordingTransfer transfer;
    transfer.Transfer(value, "value");
    return transfer;
}

// Turns literals into strings so that a list compares by text with the result of ChildNames.
std::vector<std::string> Names(const std::vector<const char*>& names)
{
    return std::vector<std::string>(names.begin(), names.end());
}
} // namespace

// Flow style is a flag on the vector as a whole, not on its floats. Rectf shows that four floats
// do not imply it: it carries no flag, but has version 2.
TEST(SerializeEngineTypes, SmallVectorTypesAreFlowStyleFloats)
{
    Vector4f vector(1, 2, 3, 4);
    RecordingTransfer transfer = Describe(vector);
    EXPECT_EQ(transfer.fields[0].type, "Vector4f");
    EXPECT_EQ(transfer.fields[0].metaFlags, kFlowStyleMetaFlag);
    EXPECT_EQ(transfer.ChildNames("value", 0), Names({"x", "y", "z", "w"}));
    EXPECT_EQ(transfer.Find("w", 1)->type, "float");

    Rectf rect(0, 0, 1, 1);
    RecordingTransfer rectTransfer = Describe(rect);
    EXPECT_EQ(rectTransfer.fields[0].type, "Rectf");
    EXPECT_EQ(rectTransfer.fields[0].version, 2);
    EXPECT_EQ(rectTransfer.fields[0].metaFlags, kNoMetaFlags);
    EXPECT_EQ(rectTransfer.ChildNames("value", 0), Names({"x", "y", "width", "height"}));
}

TEST(SerializeEngineTypes, MatrixFieldsRunRowByRowOverColumnMajorMemory)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    RecordingTransfer transfer = Describe(matrix);
    EXPECT_EQ(transfer.fields[0].type, "Matrix4x4f");
    const std::vector<std::string> expected = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // Must hold before the loop below, which dereferences the result of Find, and Find gives null
    // for a name that was not recorded.
    ASSERT_EQ(transfer.ChildNames("value", 0), expected);
    // Field i names row i / 4, column i % 4, which lives at float index column * 4 + row.
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(expected[i]);
        const RecordingTransfer::Field* field = transfer.Find(expected[i].c_str(), 1);
        // For i = 1 the name is e01, row 0 and column 1, at float 4; for i = 4 it is e10 at float
        // 1. Comparing addresses shows which element a name is bound to, which equal values could
        // not.
        EXPECT_EQ(field->address, &matrix.m_Data[(i % 4) * 4 + i / 4]);
    }
}

TEST(SerializeEngineTypes, ColoursAndGradientKeepTheirStoredLayout)
{
    ColorRGBAf colour(1, 0, 0, 1);
    RecordingTransfer colourTransfer = Describe(colour);
    EXPECT_EQ(colourTransfer.fields[0].type, "ColorRGBA");
    EXPECT_EQ(colourTransfer.fields[0].metaFlags, kFlowStyleMetaFlag);
    // The channel carries the hidden flag, while flow style stays on the colour that encloses it.
    EXPECT_EQ(colourTransfer.Find("g", 1)->metaFlags, kHiddenMetaFlag);

    ColorRGBA32 colour32(1, 2, 3, 4);
    RecordingTransfer colour32Transfer = Describe(colour32);
    EXPECT_EQ(colour32Transfer.fields[0].type, "ColorRGBA");
    EXPECT_EQ(colour32Transfer.fields[0].version, 2);
    // Both colour types call themselves ColorRGBA. Version and fields tell them apart: this one is
    // a single packed integer in version 2, the other four floats.
    EXPECT_EQ(colour32Transfer.ChildNames("value", 0), Names({"rgba"}));
    EXPECT_EQ(colour32Transfer.Find("rgba", 1)->type, "unsigned int");

    Gradient gradient;
    RecordingTransfer transfer = Describe(gradient);
    EXPECT_EQ(transfer.fields[0].type, "Gradient");
    EXPECT_EQ(transfer.fields[0].version, 2);
    std::vector<std::string> expected;
    // The fields run in groups, key0 to key7, then ctime0 to ctime7, then atime0 to atime7, and
    // not key by key. With the three fields added below that makes 27 names.
    for (const char* prefix : {"key", "ctime", "atime"})
        for (int i = 0; i < 8; ++i)
            expected.push_back(prefix + std::to_string(i));
    for (const char* name : {"m_Mode", "m_NumColorKeys", "m_NumAlphaKeys"})
        expected.push_back(name);
    EXPECT_EQ(transfer.ChildNames("value", 0), expected);
    EXPECT_EQ(transfer.Find("key7", 1)->type, "ColorRGBA");
    // The gradient passes the hidden flag with the field, and the colour adds flow style to it
    // while it is being transferred.
    EXPECT_EQ(transfer.Find("key7", 1)->metaFlags, kHiddenMetaFlag | kFlowStyleMetaFlag);
    EXPECT_EQ(transfer.Find("ctime3", 1)->type, "UInt16");
    EXPECT_EQ(transfer.Find("m_Mode", 1)->type, "int");
    EXPECT_EQ(transfer.Find("m_NumAlphaKeys", 1)->type, "UInt8");
    // An Align call marks the field closed just before it. The last count carries the flag, so the
    // padding comes after both counts and not between them.
    EXPECT_EQ(transfer.Find("m_NumAlphaKeys", 1)->metaFlags, kHiddenMetaFlag | kAlignBytesMetaFlag);
    EXPECT_EQ(transfer.Find("m_NumColorKeys", 1)->metaFlags, kHiddenMetaFlag);
}

TEST(SerializeEngineTypes, AnimationCurveNamesItsKeysAndWrapModes)
{
    AnimationCurve curve(kMemDefault);
    RecordingTransfer transfer = Describe(curve);
    EXPECT_EQ(transfer.fields[0].type, "AnimationCurve");
    EXPECT_EQ(transfer.fields[0].version, 2);
    EXPECT_EQ(transfer.ChildNames("value", 0), Names({"m_Curve", "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"}));
    const RecordingTransfer::Field* keys = transfer.Find("m_Curve", 1);
    EXPECT_EQ(keys->type, "vector");
    // The align flag itself falls on the array inside the vector; the enclosing field gets only
    // the note that something within it aligns.
    EXPECT_EQ(keys->metaFlags, kHiddenMetaFlag | kAnyChildAlignsMetaFlag);
    EXPECT_EQ(transfer.Find("m_RotationOrder", 1)->metaFlags, kHiddenMetaFlag);
    // The key is at depth 3, below value, m_Curve and Array, so its own members are found at depth
    // 4.
    const RecordingTransfer::Field* key = transfer.Find("data", 3);
    EXPECT_EQ(key->type, "Keyframe");
    EXPECT_EQ(key->version, 3);
    EXPECT_EQ(transfer.ChildNames("data", 3),
              Names({"time", "value", "inSlope", "outSlope", "weightedMode", "inWeight", "outWeight"}));
    EXPECT_EQ(transfer.Find("weightedMode", 4)->type, "int");
}

TEST(SerializeEngineTypes, IdentifierMaskAndStreamedResourceForms)
{
    GUID guid;
    RecordingTransfer guidTransfer = Describe(guid);
    EXPECT_EQ(guidTransfer.fields[0].type, "GUID");
    EXPECT_EQ(guidTransfer.fields[0].version, 1);
    // The brackets are part of the field names: these are four separate integers, not an array
    // with a size in front.
    EXPECT_EQ(guidTransfer.ChildNames("value", 0), Names({"data[0]", "data[1]", "data[2]", "data[3]"}));
    EXPECT_EQ(guidTransfer.Find("data[3]", 1)->type, "unsigned int");

    BitField mask;
    RecordingTransfer maskTransfer = Describe(mask);
    EXPECT_EQ(maskTransfer.fields[0].type, "BitField");
    EXPECT_EQ(maskTransfer.fields[0].version, 2);
    EXPECT_EQ(maskTransfer.ChildNames("value", 0), Names({"m_Bits"}));
    EXPECT_EQ(maskTransfer.Find("m_Bits", 1)->type, "unsigned int");

    StreamedResource resource;
    RecordingTransfer resourceTransfer = Describe(resource);
    EXPECT_EQ(resourceTransfer.ChildNames("value", 0), Names({"m_Source", "m_Offset", "m_Size"}));
    EXPECT_EQ(resourceTransfer.Find("m_Source", 1)->type, "string");
    EXPECT_EQ(resourceTransfer.Find("m_Source", 1)->metaFlags, kHiddenMetaFlag | kAnyChildAlignsMetaFlag);
    // The path's hidden flag is passed on to its array, and the alignment after the characters is
    // recorded there too. Padding thus follows the text, before m_Offset.
    EXPECT_EQ(resourceTransfer.Find("Array", 2)->metaFlags, kHiddenMetaFlag | kAlignBytesMetaFlag);
    EXPECT_EQ(resourceTransfer.Find("data", 3)->type, "char");
    EXPECT_EQ(resourceTransfer.Find("m_Size", 1)->type, "UInt64");
    EXPECT_EQ(resourceTransfer.Find("m_Size", 1)->metaFlags, kHiddenMetaFlag);
}

// The name has the same nesting as a plain string, an Array with size and data, so stored data
// does not show which of the two types wrote it.
TEST(SerializeEngineTypes, InternedNameTakesTheStringForm)
{
    InternedString name("Cube", kMemString);
    RecordingTransfer transfer = Describe(name);
    EXPECT_EQ(transfer.fields[0].type, "string");
    EXPECT_EQ(transfer.ChildNames("value", 0), Names({"Array"}));
    EXPECT_EQ(transfer.ChildNames("Array", 1), Names({"size", "data"}));
}

TEST(SerializeEngineTypes, BitFieldOfVersionOneWidensBitFiveIntoTheUpperHalf)
{
    struct Case
    {
        int storedVersion;
        bool stored;
        uint32_t value; // stored, or held before the read when not stored
        uint32_t expected;
    };
    // In version 1 a set bit 5 also sets the upper 16 bits: 0x20 becomes 0xFFFF0020, while 0x1F
    // has bits 0 to 4 only and stays. Version 2 data is taken as it is. The last two rows show
    // that the upgrade depends on the version and works on the value in the object, even when the
    // data held no bits to read.
    const Case cases[] = {
        {1, true, 0x20, 0xFFFF0020},  {1, true, 0x1F, 0x1F},  {2, true, 0x20, 0x20},
        {1, false, 0x21, 0xFFFF0021}, {2, false, 0x21, 0x21},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.storedVersion << " value " << c.value);
        StoredFieldsReadTransfer transfer;
        transfer.versions["mask"] = c.storedVersion;
        BitField mask;
        if (c.stored)
            transfer.values["mask.m_Bits"] = c.value;
        else
        {
            // Gives the mask a stored entry under another name, so that m_Bits alone is absent and
            // the value set in the object beforehand remains.
            transfer.values["mask.other"] = 0;
            mask.m_Bits = c.value;
        }
        transfer.Transfer(mask, "mask");
        EXPECT_EQ(mask.m_Bits, c.expected);
    }
}

TEST(SerializeEngineTypes, GradientOfVersionOneWidensEightBitKeysAndRepairsCounts)
{
    StoredFieldsReadTransfer transfer;
    transfer.versions["g"] = 1;
    transfer.values["g.key0.rgba"] = 0xFF0000FFu; // r 255, g 0, b 0, a 255
    transfer.values["g.key2.rgba"] = 0x00FF3300u; // r 0, g 51, b 255, a 0
    // A count of 1 is below the two keys that a gradient needs, which sets off the repair checked
    // further down.
    transfer.values["g.m_NumColorKeys"] = 1;
    transfer.values["g.m_Mode"] = 1;
    Gradient gradient;
    // The grey differs from key 0 and from the defaults, so the later check can tell that the
    // repair really overwrote key 1.
    gradient.m_Keys[1] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    transfer.Transfer(gradient, "g");
    EXPECT_EQ(gradient.m_Keys[0], ColorRGBAf(1, 0, 0, 1));
    // Each 8-bit channel is divided by 255, with red in the lowest byte: 0x00FF3300 gives 0, 0.2,
    // 1 and 0.
    EXPECT_EQ(gradient.m_Keys[2], ColorRGBAf(0, 51 / 255.0f, 1, 0));
    EXPECT_EQ(gradient.m_Mode, 1);
    // One colour key is repaired into two: key 1 copies key 0 and the times span the gradient.
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_Keys[1], ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(gradient.m_ColorTimes[1], Gradient::kEndTime);
    // Fields absent from the data keep their values.
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.m_AlphaTimes[1], Gradient::kEndTime);
}

TEST(SerializeEngineTypes, GradientOfVersionTwoReadsFloatKeys)
{
    StoredFieldsReadTransfer transfer;
    transfer.versions["g"] = 2;
    // In version 2 a key has four float channels instead of one packed value. Only the green one
    // is stored, so the others keep what the new gradient holds: zeros in key 3 and opaque white
    // in key 0.
    transfer.values["g.key3.g"] = 0.25;
    Gradient gradient;
    transfer.Transfer(gradient, "g");
    EXPECT_EQ(gradient.m_Keys[3], ColorRGBAf(0, 0.25f, 0, 0));
    EXPECT_EQ(gradient.m_Keys[0], ColorRGBAf(1, 1, 1, 1));
}

TEST(SerializeEngineTypes, ReadingACurveResetsItsCaches)
{
    AnimationCurve curve(kMemDefault);
    const Keyframe keys[] = {Keyframe(0, 0), Keyframe(1, 2)};
    curve.SetKeys(keys, keys + 2);
    // Both keys have slope 0, so the curve is symmetric between them and passes halfway between 0
    // and 2 at the middle.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(curve.cache.time, 0.0f); // the evaluation filled the cache

    StoredFieldsReadTransfer transfer;
    // The two new keys lie at the same times as the old ones but both have the value 4, so a
    // result taken from the old segment would differ.
    transfer.values["c.m_Curve.Array.data[0].time"] = 0;
    transfer.values["c.m_Curve.Array.data[0].value"] = 4;
    transfer.values["c.m_Curve.Array.data[1].time"] = 1;
    transfer.values["c.m_Curve.Array.data[1].value"] = 4;
    transfer.values["c.m_PostInfinity"] = kRepeat;
    transfer.Transfer(curve, "c");
    // Infinity marks the cache as holding no segment. If it still held the one that starts at 0,
    // the evaluation at 0.5 could answer with the old 1 instead of 4.
    EXPECT_EQ(curve.cache.time, __builtin_inff());
    EXPECT_EQ(curve.m_PostInfinity, kRepeat);
    // Only m_PostInfinity was stored, so the other wrap mode keeps its value.
    EXPECT_EQ(curve.m_PreInfinity, kClamp);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 4.0f);
    // Fields the stored keys lack keep the default key's values.
    EXPECT_EQ(curve.m_Curve[1].weightedMode, 0);
    EXPECT_EQ(curve.m_Curve[1].inWeight, 1.0f / 3.0f);
    EXPECT_EQ(curve.m_Curve[1].outWeight, 1.0f / 3.0f);
}

namespace
{
// Returns the bytes a value takes in binary form. The padding puts zero bytes in front, which
// moves the value to a chosen place within the 256-byte blocks, and is cut off again before
// returning. Finish has to run before the bytes are collected. The value is taken by non-const
// reference because the same Transfer function serves reading and writing.
template <class T> std::vector<uint8_t> WriteValue(T& value, uint64_t startPadding = 0)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer;
    transfer.GetStream().Init(memory);
    for (uint64_t i = 0; i < startPadding; ++i)
    {
        uint8_t zero = 0;
        transfer.TransferBasicData(zero);
    }
    transfer.Transfer(value, "value");
    transfer.GetStream().Finish();
    std::vector<uint8_t> bytes = WrittenBytes(memory);
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(startPadding), bytes.end());
}

// Reads a value from bytes laid out in 256-byte blocks. The check on End makes it fail when the
// value consumes fewer or more bytes than given, so a reader that disagrees with the writer on
// size is caught even if the fields look right.
template <class T> void ReadValue(T& value, const std::vector<uint8_t>& bytes)
{
    BlockedBytes blocks(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.GetStream().Init(blocks.Provider(), 0, bytes.size());
    transfer.Transfer(value, "value");
    EXPECT_EQ(transfer.GetStream().End(), bytes.size());
}

// Builds expected data with the low byte of each float first, whatever the byte order of the
// machine: 1.0f is 0x3F800000 and gives 00 00 80 3F.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float value : values)
    {
        const uint32_t word = std::bit_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    return bytes;
}
} // namespace

TEST(SerializeEngineTypes, MatrixBinaryDataRunsRowByRow)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    // Each element holds its own memory index, so the output shows the order of access: the first
    // row takes floats 0, 4, 8 and 12, one from each column.
    EXPECT_EQ(WriteValue(matrix), FloatBytes({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
    // Starts from another matrix, so elements the read failed to set would show.
    Matrix4x4f copy = Matrix4x4f::identity;
    ReadValue(copy, WriteValue(matrix));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(copy[i], matrix[i]);
}

TEST(SerializeEngineTypes, GradientBinaryFormIs168BytesWithModeBeforeTheCounts)
{
    Gradient gradient;
    gradient.m_Mode = 1;
    gradient.m_NumColorKeys = 3;
    gradient.m_ColorTimes[2] = 0x1234;
    gradient.m_Keys[2] = ColorRGBAf(0.25f, 0.5f, 0.75f, 1);
    const std::vector<uint8_t> bytes = WriteValue(gradient);
    // Eight keys of 16 bytes make 128, two sets of eight 2-byte times make 32, the mode takes 4,
    // the counts 2, and 2 bytes of padding complete 168.
    ASSERT_EQ(bytes.size(), 168u);
    // Key 2 starts at 2 * 16 = 32.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 48), FloatBytes({0.25f, 0.5f, 0.75f, 1}));
    // The colour times start at 128, so time 2 is at 132, stored with its low byte first.
    EXPECT_EQ(bytes[128 + 4], 0x34);
    EXPECT_EQ(bytes[128 + 5], 0x12);
    EXPECT_EQ(bytes[160], 1); // m_Mode
    EXPECT_EQ(bytes[164], 3); // m_NumColorKeys
    EXPECT_EQ(bytes[165], 2); // m_NumAlphaKeys
    // The last two bytes are the padding that brings 166 up to a multiple of four.
    EXPECT_EQ(bytes[166], 0);
    EXPECT_EQ(bytes[167], 0);

    Gradient copy;
    ReadValue(copy, bytes);
    EXPECT_EQ(copy.m_Keys[2], gradient.m_Keys[2]);
    EXPECT_EQ(copy.m_ColorTimes[2], 0x1234);
    EXPECT_EQ(copy.m_NumColorKeys, 3);
    EXPECT_EQ(copy.m_Mode, 1);
}

TEST(SerializeEngineTypes, CurveBinaryFormIsCountKeysAndThreeInts)
{
    AnimationCurve curve(kMemDefault);
    const Keyframe keys[] = {Keyframe(0, 1), Keyframe(2, 3)};
    curve.SetKeys(keys, keys + 2);
    curve.m_PreInfinity = kPingPong;
    const std::vector<uint8_t> bytes = WriteValue(curve);
    // A 4-byte count, two keys of seven 4-byte fields, and then the two wrap modes and the
    // rotation order.
    ASSERT_EQ(bytes.size(), 4u + 2 * 28u + 12u);
    EXPECT_EQ(bytes[0], 2);
    const float third = 1.0f / 3.0f;
    // The fifth value is weightedMode, an integer; its 0 has the same bytes as 0.0f, so the float
    // helper can express it.
    const std::vector<uint8_t> secondKey = FloatBytes({2, 3, 0, 0, 0, third, third});
    // The second key starts after the count and one key, at 4 + 28 = 32, and ends at 60.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 60), secondKey);

    AnimationCurve copy(kMemDefault);
    ReadValue(copy, bytes);
    ASSERT_EQ(copy.GetKeyCount(), 2);
    EXPECT_EQ(copy.m_Curve[1].value, 3.0f);
    EXPECT_EQ(copy.m_Curve[1].outWeight, third);
    EXPECT_EQ(copy.m_PreInfinity, kPingPong);
    EXPECT_EQ(copy.m_PostInfinity, kClamp);
    EXPECT_EQ(copy.m_RotationOrder, 4);
    EXPECT_FLOAT_EQ(copy.Evaluate(2.0f), 3.0f);
}

// The words are chosen so that their bytes, low byte first, count from 0 to 15, and a swapped word
// or byte shows at once. With 250 bytes in front, 6 bytes of the GUID land in the first block and
// 10 in the second, which splits the second word in the middle.
TEST(SerializeEngineTypes, GuidIsSixteenBytesEvenAcrossABlockEnd)
{
    GUID guid;
    guid.data[0] = 0x03020100;
    guid.data[1] = 0x07060504;
    guid.data[2] = 0x0B0A0908;
    guid.data[3] = 0x0F0E0D0C;
    std::vector<uint8_t> expected;
    for (uint8_t i = 0; i < 16; ++i)
        expected.push_back(i);
    // 250 bytes first: the GUID crosses from the first 256-byte block into the second.
    EXPECT_EQ(WriteValue(guid, 250), expected);
    EXPECT_EQ(WriteValue(guid), expected);
    GUID copy;
    ReadValue(copy, expected);
    EXPECT_EQ(copy, guid);
}

TEST(SerializeEngineTypes, StreamedResourceIsThePaddedPathThenOffsetAndSize)
{
    StreamedResource resource;
    resource.m_Source = "a.res";
    resource.m_Offset = 0x1122334455667788ull;
    resource.m_Size = 9;
    const std::vector<uint8_t> bytes = WriteValue(resource);
    // The length 5 and the five characters take 9 bytes, and three zeros pad them to 12. The
    // offset and the size follow as 8 bytes each, low byte first, for 28 in total.
    const std::vector<uint8_t> expected = {5,    0,    0,    0,    'a',  '.',  'r', 'e', 's', 0, 0, 0, 0x88, 0x77,
                                           0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 9,   0,   0,   0, 0, 0, 0,    0};
    EXPECT_EQ(bytes, expected);
    StreamedResource copy;
    ReadValue(copy, bytes);
    EXPECT_EQ(copy, resource);
}

TEST(SerializeEngineTypes, SmallValueTypesRoundTrip)
{
    Vector4f vector(1, 2, 3, 4);
    EXPECT_EQ(WriteValue(vector), FloatBytes({1, 2, 3, 4}));
    Rectf rect(5, 6, 7, 8);
    EXPECT_EQ(WriteValue(rect), FloatBytes({5, 6, 7, 8}));
    ColorRGBA32 colour(1, 2, 3, 4);
    // The packed colour is written as red, green, blue, alpha, one byte each, and not as four
    // floats.
    EXPECT_EQ(WriteValue(colour), (std::vector<uint8_t>{1, 2, 3, 4}));
    ColorRGBA32 colourCopy(0, 0, 0, 0);
    ReadValue(colourCopy, WriteValue(colour));
    EXPECT_EQ(colourCopy, colour);
    BitField mask;
    // This is the bit that sets off the version 1 upgrade, so an upgrade applied by mistake would
    // change the result to 0xFFFF0020.
    mask.m_Bits = 0x20;
    BitField maskCopy;
    ReadValue(maskCopy, WriteValue(mask));
    // Binary data is always of the current version: no upgrade.
    EXPECT_EQ(maskCopy.m_Bits, 0x20u);
}

TEST(SerializeEngineTypes, ReadingAnEmptyInternedNameSharesTheEmptyText)
{
    InternedString empty;
    InternedString name("Cube", kMemString);
    // The name held "Cube" before, so the read has to replace an existing text with the shared
    // empty one.
    ReadValue(name, WriteValue(empty));
    // Compares pointers, not characters: two empty names are expected to point at the very same
    // text.
    EXPECT_EQ(name.c_str(), empty.c_str()) << "no heap text for an empty name";
    InternedString longName("A name longer than any common one", kMemString);
    ReadValue(name, WriteValue(longName));
    EXPECT_STREQ(name.c_str(), longName.c_str());
    // The texts are equal by the check above, but their addresses must differ, so the name that
    // was read does not depend on the one that was written.
    EXPECT_NE(name.c_str(), longName.c_str()) << "a read text is a heap text of its own";
}

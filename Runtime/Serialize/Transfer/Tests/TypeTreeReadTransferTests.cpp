// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One field of every standard form, several longer than a block of the reader.
struct EveryReadForm
{
    int8_t m_Byte = 0;
    core::string m_Name;
    bool m_Enabled = false;
    uint16_t m_Short = 0;
    float m_Float = 0;
    double m_Double = 0;
    uint64_t m_Wide = 0;
    dynamic_array<float> m_Floats = dynamic_array<float>(kMemDynamicArray);
    dynamic_array<uint8_t> m_Bytes = dynamic_array<uint8_t>(kMemDynamicArray);
    std::vector<Vector3f> m_Points;
    std::vector<core::string> m_Names;
    std::map<core::string, int32_t> m_Table;
    Quaternionf m_Rotation{0, 0, 0, 0};
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Hash128 m_Hash;
    StreamingInfo m_StreamData;
    dynamic_array<uint8_t> m_Blob = dynamic_array<uint8_t>(kMemDynamicArray);
    int32_t m_Last = 0;

    static const char* GetTypeString() { return "EveryReadForm"; }
    // Tree builder, binary writer and reader run this same function, so the order of these calls
    // is the stored layout. Moving a line changes the layout for the three of them together.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Enabled, "m_Enabled", kBoolByteMetaFlag);
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Wide, "m_Wide");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
        // When writing, size carries the blob's length out; when reading, the header call replaces
        // it with the stored length. The resize has to sit between header and data, because it
        // provides the memory the data call fills and may move the buffer that data() points to.
        int32_t size = static_cast<int32_t>(m_Blob.size());
        transfer.TransferTypelessDataHeader(size, "m_Blob");
        if constexpr (TransferFunction::IsReading())
            m_Blob.resize_initialized(static_cast<size_t>(size));
        transfer.TransferTypelessData(size, m_Blob.data());
        // Follows the variable-length blob, so a blob read with the wrong length would show up as
        // a wrong value here.
        transfer.Transfer(m_Last, "m_Last");
    }
};

// Stored as twelve bytes with a at 0, b at 4 and c at 8. The tests on field order, root names and
// shortened data rely on these offsets.
struct ThreeInts
{
    int32_t a = 0, b = 0, c = 0;
    static const char* GetTypeString() { return "ThreeInts"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

// Asks for "c" before "a", and for "d", which no layout stores; records what DidReadLastField said.
struct ReorderedInts
{
    // The start values differ from the stored ones, and each flag starts as the opposite of the
    // expected answer, so a read that does nothing fails the test. d is expected to stay at 77.
    int32_t a = -1, c = -1, d = 77;
    bool readC = false, readA = false, readD = true;
    static const char* GetTypeString() { return "ReorderedInts"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c, "c");
        // Asked straight after its own field, because the answer is about the latest Transfer and
        // the next one replaces it.
        readC = transfer.DidReadLastField();
        transfer.Transfer(a, "a");
        readA = transfer.DidReadLastField();
        transfer.Transfer(d, "d");
        readD = transfer.DidReadLastField();
    }
};

// The stored side of the nested test. It shares the type string "Inner" with NewInner, so the
// struct itself matches and the difference lies in its members. The string between x and y has no
// fixed length, so y can't be found from a constant offset.
struct OldInner
{
    int32_t x = 0;
    core::string s;
    int32_t y = 0;
    static const char* GetTypeString() { return "Inner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(s, "s");
        transfer.Transfer(y, "y");
    }
};

// Puts the inner struct and a second string before b, so a reader that asks for b first has to
// skip content of varying length at two levels.
struct OldOuter
{
    int32_t a = 0;
    OldInner inner;
    core::string tail;
    int32_t b = 0;
    static const char* GetTypeString() { return "Outer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(tail, "tail");
        transfer.Transfer(b, "b");
    }
};

// The reading side of OldInner: y and x are asked for in reverse order, s is not asked for, and z
// has no stored counterpart and must keep its 5.
struct NewInner
{
    int32_t y = 0;
    float z = 5;
    int32_t x = 0;
    static const char* GetTypeString() { return "Inner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(x, "x");
    }
};

// Asks for the last stored field first and then goes back for inner and a, so lookups have to work
// in both directions. c is not stored and must keep its 7.
struct NewOuter
{
    int32_t b = 0;
    NewInner inner;
    int32_t a = 0;
    int32_t c = 7;
    static const char* GetTypeString() { return "Outer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(b, "b");
        transfer.Transfer(inner, "inner");
        transfer.Transfer(a, "a");
        transfer.Transfer(c, "c");
    }
};

// The string makes stored elements differ in length. With "one" an element takes 4 + 4 + 3 + 1
// padding = 12 bytes, with "two, longer" 20, and with an empty name 8.
struct OldElement
{
    int32_t id = 0;
    core::string name;
    static const char* GetTypeString() { return "Element"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(name, "name");
    }
};

// Shares the type string "Element" with OldElement but swaps the fields and adds weight, so a
// stored array can't be copied as a block and each element needs its own field lookups.
struct NewElement
{
    core::string name;
    float weight = 9;
    int32_t id = 0;
    static const char* GetTypeString() { return "Element"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(id, "id");
    }
};

// The stored side of the array test: structs whose layout changes, ints that are read as floats,
// and strings that are read one at a time.
struct OldArrays
{
    std::vector<OldElement> elements;
    dynamic_array<int32_t> numbers = dynamic_array<int32_t>(kMemDynamicArray);
    std::vector<core::string> names;
    static const char* GetTypeString() { return "Arrays"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(elements, "elements");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(names, "names");
    }
};

// Reads the string elements one "data" lookup at a time, each located by skipping from the one before.
struct NewArrays
{
    std::vector<NewElement> elements;
    dynamic_array<float> numbers = dynamic_array<float>(kMemDynamicArray);
    core::string names[3];
    static const char* GetTypeString() { return "Arrays"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(elements, "elements");
        transfer.Transfer(numbers, "numbers");
        ReadNames(transfer);
    }
    // Takes the concrete reader because it drives the array calls by hand. Transfer calls it
    // without a reading check, so this struct can be read but not built or written.
    void ReadNames(TypeTreeReadTransfer& transfer)
    {
        ASSERT_EQ(transfer.BeginTransfer("names", "vector", nullptr, kReadOptionNone), kStoredFieldMatches);
        int32_t count = 0;
        ASSERT_EQ(transfer.BeginArrayTransfer("Array", "Array", count), 1);
        // names has exactly three slots and the loop runs over the slots, not over count, so the
        // two must agree before the loop starts.
        ASSERT_EQ(count, 3);
        for (core::string& name : names)
            transfer.Transfer(name, "data");
        // Closes in reverse order of opening: the array first, then the field that holds it.
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
};

// The version is a plain member so that a test can choose what gets stored. It is not transferred
// as a field; it reaches the layout through SetVersion.
struct Versioned
{
    int32_t value = 0;
    int version = 1;
    static const char* GetTypeString() { return "Versioned"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(value, "value");
    }
};

// Filled by position from a braced list, so the order of these members must match the order of the
// queries in VersionProbe and of the expected values in the test.
struct VersionAnswers
{
    bool current, isTwo, isThree, atMostTwo, atMostOne;
};

struct VersionProbe
{
    int declared = 3;
    VersionAnswers answers{};
    static const char* GetTypeString() { return "Versioned"; }
    void Transfer(TypeTreeReadTransfer& transfer)
    {
        // Has to come before the queries, because IsCurrentVersion compares the stored version
        // with the one declared here. The other answers depend on the stored version alone.
        transfer.SetVersion(declared);
        answers = {transfer.IsCurrentVersion(), transfer.IsVersion(2), transfer.IsVersion(3), transfer.IsVersionAtMost(2),
                   transfer.IsVersionAtMost(1)};
    }
};

// Fixes the layout that the hand-made bytes in the big-endian test must follow exactly. Values are
// packed without gaps except where Align is called: m_Unsigned, for example, starts at byte 2,
// right after the two bytes of m_Short.
struct BigEndianForm
{
    int16_t m_Short = 0;
    uint32_t m_Unsigned = 0;
    int64_t m_Long = 0;
    uint64_t m_Wide = 0;
    float m_Float = 0;
    double m_Double = 0;
    bool m_Flag = false;
    core::string m_Name;
    dynamic_array<uint16_t> m_Shorts = dynamic_array<uint16_t>(kMemDynamicArray);
    std::vector<Vector3f> m_Points;
    std::map<int32_t, core::string> m_Table;
    dynamic_array<uint8_t> m_Blob = dynamic_array<uint8_t>(kMemDynamicArray);

    static const char* GetTypeString() { return "BigEndianForm"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Unsigned, "m_Unsigned");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_Wide, "m_Wide");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Flag, "m_Flag");
        // The fields up to the flag take 2 + 4 + 8 + 8 + 4 + 8 + 1 = 35 bytes, so one byte of
        // padding puts the name's length at 36.
        transfer.Align();
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Shorts, "m_Shorts");
        // Three shorts after a 4-byte count end two bytes short of a multiple of 4; an even number
        // of them would need no padding.
        transfer.Align();
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Table, "m_Table");
        int32_t size = static_cast<int32_t>(m_Blob.size());
        transfer.TransferTypelessDataHeader(size, "m_Blob");
        if constexpr (TransferFunction::IsReading())
            m_Blob.resize_initialized(static_cast<size_t>(size));
        transfer.TransferTypelessData(size, m_Blob.data());
    }
};

struct LocalFileReferenceFields
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

// Reads a reference's two sub-fields as the reference type does under transfer flag 0x1.
struct ReferenceHolder
{
    // Starts at -5, which no test stores, so a result of 0 shows that the read assigned it. If an
    // assertion in Transfer fails, the function returns early and the -5 stays.
    LocalFileReferenceFields target{-5, -5};
    static const char* GetTypeString() { return "ReferenceHolder"; }
    void Transfer(TypeTreeReadTransfer& transfer)
    {
        ASSERT_TRUE(transfer.UsesFileReferences());
        // Accepts any answer but absent, since the two stored layouts give this field different
        // sizes, 4 and 0 bytes.
        ASSERT_NE(transfer.BeginTransfer("m_Target", "PPtr<Object>", nullptr, kReadOptionNone), kStoredFieldAbsent);
        // Starts with zeros, so a sub-field the layout lacks comes out as 0 even if Transfer
        // leaves it untouched, and the copy below then replaces the -5 in target.
        LocalFileReferenceFields reference;
        transfer.Transfer(reference.fileID, "m_FileID", kReferenceFieldMetaFlags);
        transfer.Transfer(reference.pathID, "m_PathID", kReferenceFieldMetaFlags);
        transfer.EndTransfer();
        target = reference;
    }
};

// Its type string matches OldNamedFields, and it is also the key under which the test registers
// the rename of m_OldName. The rename of m_Color is registered under another type and must not
// apply here.
struct RenamedFields
{
    int32_t m_NewName = 0;
    int32_t m_ColorFilter = 0;
    static const char* GetTypeString() { return "ReadTestRenamed"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NewName, "m_NewName");
        transfer.Transfer(m_ColorFilter, "m_ColorFilter");
    }
};

struct OldNamedFields
{
    int32_t m_OldName = 0;
    int32_t m_Color = 0;
    static const char* GetTypeString() { return "ReadTestRenamed"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OldName, "m_OldName");
        transfer.Transfer(m_Color, "m_Color");
    }
};

// Reads its fields as members of another type, so that type's renames apply.
struct RetypedHolder
{
    int32_t m_ColorFilter = 0;
    static const char* GetTypeString() { return "ReadTestRetyped"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Must precede the field, because renames are looked up under the type name in force when
        // the field is asked for.
        transfer.SetCurrentTypeName("ReadTestLight");
        transfer.Transfer(m_ColorFilter, "m_ColorFilter");
    }
};

// Describes three floats under the type name "Vector3", which is not the name Vector3f is read
// under. The difference is thus in the name and not in the data.
struct OldVector
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Vector3"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// Keeps the type string "AABB" so that reading into an AABB matches at the root and the mismatch
// appears at the two members.
struct OldBounds
{
    OldVector m_Center, m_Extent;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};

// The flag lies at 0, its padding at 1 to 3 and m_After at 4. Align ties the padding to m_Flag,
// which is what makes that field answer differently from a plain fixed-size one.
struct AlignedByte
{
    uint8_t m_Flag = 0;
    int32_t m_After = 0;
    static const char* GetTypeString() { return "AlignedByte"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_After, "m_After");
    }
};
} // namespace

TEST_F(TypeTreeReadTest, UnchangedLayoutReadsEveryStandardFormFromAnOffsetBase)
{
    EveryReadForm source;
    source.m_Byte = -5;
    // Seventy characters can't fit in two 32-byte blocks, so this string spans at least three
    // wherever it starts.
    source.m_Name = core::string(std::string(70, 'n').c_str());
    source.m_Enabled = true;
    source.m_Short = 0xBEEF;
    source.m_Float = 1.5f;
    source.m_Double = -2.25;
    source.m_Wide = 0x0123456789ABCDEFull;
    // Multiples of one half are exact in a float, so the last value can be compared with 9.5
    // without a tolerance.
    for (int i = 0; i < 20; ++i)
        source.m_Floats.push_back(static_cast<float>(i) * 0.5f);
    for (int i = 0; i < 7; ++i)
        source.m_Bytes.push_back(static_cast<uint8_t>(200 + i));
    source.m_Points = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    source.m_Names = {core::string("first"), core::string(""), core::string("third name")};
    source.m_Table = {{core::string("b"), 2}, {core::string("a"), 1}};
    source.m_Rotation = Quaternionf(0, 0, 0.6f, 0.8f);
    source.m_Bounds = AABB(Vector3f(-1, 0, 1), Vector3f(2, 3, 4));
    source.m_Hash = ComputeHash128("korva", 5);
    source.m_StreamData.offset = 4096;
    source.m_StreamData.size = 77;
    source.m_StreamData.path = "archive:/level0.resS";
    for (int i = 0; i < 37; ++i)
        source.m_Blob.push_back(static_cast<uint8_t>(i * 3));
    source.m_Last = 123456;
    StoredObject stored(source);

    // The object's data starts 12 bytes into the stream.
    std::vector<uint8_t> bytes(12, 0xEE);
    // The filler would be noticed if the base position were ignored: 0xEE read as the first signed
    // byte gives -18, not -5.
    bytes.insert(bytes.end(), stored.Bytes().begin(), stored.Bytes().end());
    EveryReadForm copy;
    // This entry is not in the source, so the comparison of the two tables holds only if the read
    // drops what the map held before.
    copy.m_Table[core::string("stale")] = 9;
    {
        StoredReader reader(stored.Tree().Root(), bytes, kNoTransferFlags, 12);
        reader->Transfer(copy, "Base");
        // The end position counts from the start of the stream, filler included. Equality with the
        // full size shows that the read used the data to its last byte.
        EXPECT_EQ(reader.End(), bytes.size());
    }

    EXPECT_EQ(copy.m_Byte, -5);
    EXPECT_EQ(copy.m_Name, source.m_Name);
    EXPECT_TRUE(copy.m_Enabled);
    EXPECT_EQ(copy.m_Short, 0xBEEF);
    EXPECT_EQ(copy.m_Float, 1.5f);
    EXPECT_EQ(copy.m_Double, -2.25);
    EXPECT_EQ(copy.m_Wide, source.m_Wide);
    // Sizes are asserted rather than expected, because the next line indexes into the array and
    // would run out of bounds on a short one.
    ASSERT_EQ(copy.m_Floats.size(), 20u);
    EXPECT_EQ(copy.m_Floats[19], 9.5f);
    ASSERT_EQ(copy.m_Bytes.size(), 7u);
    EXPECT_EQ(copy.m_Bytes[6], 206);
    ASSERT_EQ(copy.m_Points.size(), 2u);
    EXPECT_EQ(copy.m_Points[1].x, 4);
    EXPECT_EQ(copy.m_Points[1].z, 6);
    EXPECT_EQ(copy.m_Names, source.m_Names);
    EXPECT_EQ(copy.m_Table, source.m_Table);
    EXPECT_EQ(copy.m_Rotation.w, 0.8f);
    EXPECT_EQ(copy.m_Bounds.m_Center.x, -1);
    EXPECT_EQ(copy.m_Bounds.m_Extent.z, 4);
    EXPECT_EQ(copy.m_Hash, source.m_Hash);
    EXPECT_EQ(copy.m_StreamData.offset, 4096u);
    EXPECT_EQ(copy.m_StreamData.size, 77u);
    EXPECT_EQ(copy.m_StreamData.path, source.m_StreamData.path);
    ASSERT_EQ(copy.m_Blob.size(), 37u);
    EXPECT_EQ(copy.m_Blob[36], 108);
    EXPECT_EQ(copy.m_Last, 123456);
}

TEST_F(TypeTreeReadTest, FieldsAskedOutOfOrderAreFoundAndAbsentFieldsKeepTheirValue)
{
    ThreeInts source{10, 20, 30};
    StoredObject stored(source);
    ReorderedInts target;
    // c is found at offset 8 by passing over a and b, then a is found by going back to offset 0.
    // The search for d fails and must not disturb the values already read.
    ReadStored(stored.Tree().Root(), stored.Bytes(), target);
    EXPECT_EQ(target.c, 30);
    EXPECT_EQ(target.a, 10);
    EXPECT_EQ(target.d, 77);
    EXPECT_TRUE(target.readC);
    EXPECT_TRUE(target.readA);
    EXPECT_FALSE(target.readD);
}

TEST_F(TypeTreeReadTest, NestedStructsSkipRemovedFieldsAndKeepAddedOnes)
{
    OldOuter source;
    source.a = 1;
    source.inner.x = 2;
    source.inner.s = "skipped string";
    source.inner.y = 3;
    source.tail = "tail!";
    source.b = 4;
    StoredObject stored(source);

    NewOuter target;
    // Asking for b first means passing both strings. s has 14 characters, ends at 26 and pads to
    // 28; y follows; tail ends at 41 and pads to 44, where b lies. The later fields are then found
    // by going back.
    ReadStored(stored.Tree().Root(), stored.Bytes(), target);
    EXPECT_EQ(target.b, 4);
    EXPECT_EQ(target.inner.y, 3);
    EXPECT_EQ(target.inner.z, 5);
    EXPECT_EQ(target.inner.x, 2);
    EXPECT_EQ(target.a, 1);
    EXPECT_EQ(target.c, 7);
}

TEST_F(TypeTreeReadTest, ArraysWithChangedElementLayoutsReadElementByElement)
{
    OldArrays source;
    source.elements = {{11, core::string("one")}, {22, core::string("two, longer")}, {33, core::string("")}};
    source.numbers.push_back(-3);
    // This is 2^24 + 1, the first positive integer a float can't hold. It rounds to 16777216, so
    // the expected value shows a numeric conversion and not a copy of the bits.
    source.numbers.push_back(16777217);
    source.names = {core::string("a"), core::string("bbbbb"), core::string("last name")};
    StoredObject stored(source);

    NewArrays target;
    // One element exists before the read, with a weight unlike the default 9, so it can be told
    // apart from the two that the read adds.
    target.elements.resize(1);
    target.elements[0].weight = 1;
    ReadStored(stored.Tree().Root(), stored.Bytes(), target);
    ASSERT_EQ(target.elements.size(), 3u);
    EXPECT_EQ(target.elements[0].id, 11);
    EXPECT_EQ(target.elements[0].name, "one");
    EXPECT_EQ(target.elements[1].id, 22);
    EXPECT_EQ(target.elements[1].name, "two, longer");
    EXPECT_EQ(target.elements[2].id, 33);
    EXPECT_EQ(target.elements[2].name, "");
    // Elements are read in place: the first keeps what it held, the new ones their constructed value.
    EXPECT_EQ(target.elements[0].weight, 1);
    EXPECT_EQ(target.elements[2].weight, 9);
    // Stored "int" elements read as "float" through the conversion, one by one.
    ASSERT_EQ(target.numbers.size(), 2u);
    EXPECT_EQ(target.numbers[0], -3.0f);
    EXPECT_EQ(target.numbers[1], 16777216.0f);
    EXPECT_EQ(target.names[0], "a");
    EXPECT_EQ(target.names[1], "bbbbb");
    EXPECT_EQ(target.names[2], "last name");
}

TEST_F(TypeTreeReadTest, FixedSizeFieldsAnswerTwoUnlessTheyCarryPadding)
{
    AlignedByte source;
    source.m_Flag = 9;
    source.m_After = 1234;
    StoredObject stored(source);
    StoredReader reader(stored.Tree().Root(), stored.Bytes());
    ASSERT_EQ(reader->BeginTransfer("Base", "AlignedByte", nullptr, kReadOptionNone), kStoredFieldMatches);
    // m_After is found by skipping m_Flag and its padding.
    ASSERT_EQ(reader->BeginTransfer("m_After", "int", nullptr, kReadOptionNone), kStoredFieldFixedSize);
    int32_t after = 0;
    reader->TransferBasicData(after);
    reader->EndTransfer();
    EXPECT_EQ(after, 1234);
    // Goes back from m_After to the earlier field. One byte has a fixed size too, but the padding
    // that follows it makes the answer a plain match.
    EXPECT_EQ(reader->BeginTransfer("m_Flag", "UInt8", nullptr, kReadOptionNone), kStoredFieldMatches);
    reader->EndTransfer();
    reader->EndTransfer();
}

TEST_F(TypeTreeReadTest, RenamedFieldsAreFoundUnderTheirRegisteredOldNameOnlyInTheirType)
{
    // The arguments are type, old name and new name. Both old names occur in the stored data, but
    // just the first is registered under the type RenamedFields reads as.
    RegisterFieldNameConversion("ReadTestRenamed", "m_OldName", "m_NewName");
    RegisterFieldNameConversion("ReadTestLight", "m_Color", "m_ColorFilter");
    OldNamedFields source{41, 42};
    StoredObject stored(source);

    // The -1 must survive: m_ColorFilter is not in the layout, and its rename belongs to
    // ReadTestLight.
    RenamedFields target{0, -1};
    ReadStored(stored.Tree().Root(), stored.Bytes(), target);
    EXPECT_EQ(target.m_NewName, 41);
    EXPECT_EQ(target.m_ColorFilter, -1);

    RetypedHolder retyped;
    // The same stored data now yields 42, since RetypedHolder switches to ReadTestLight before it
    // asks. The stored root type differs from this struct's own type string, and its members are
    // read all the same.
    ReadStored(stored.Tree().Root(), stored.Bytes(), retyped);
    EXPECT_EQ(retyped.m_ColorFilter, 42);
}

TEST_F(TypeTreeReadTest, BoundsMembersAreReadWhateverTypeNameTheyWereStoredUnder)
{
    OldBounds source;
    source.m_Center = {1, 2, 3};
    source.m_Extent = {4, 5, 6};
    StoredObject stored(source);
    AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ReadStored(stored.Tree().Root(), stored.Bytes(), bounds);
    EXPECT_EQ(bounds.m_Center.y, 2);
    EXPECT_EQ(bounds.m_Extent.z, 6);

    // Without that allowance the same layout is a type change with no conversion.
    Vector3f vector(0, 0, 0);
    StoredReader reader(stored.Tree().Root(), stored.Bytes());
    // Opening the root as "Holder" succeeds although it is stored as "AABB", and it takes the
    // members out of the AABB context that accepted them above.
    ASSERT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);
    reader->Transfer(vector, "m_Center");
    reader->EndTransfer();
    // The stored x is 1, so a 0 shows that the mismatched field was left alone.
    EXPECT_EQ(vector.x, 0);
}

TEST_F(TypeTreeReadTest, VersionQueriesCompareTheStoredVersion)
{
    Versioned source;
    source.version = 2;
    StoredObject stored(source);
    struct Case
    {
        int declared;
        VersionAnswers expected;
    };
    // The stored version is 2 in both rows, so the last four answers are equal. Only the first
    // follows the declared version: 2 is not current against 3, but is against 2.
    const Case cases[] = {{3, {false, true, false, true, false}}, {2, {true, true, false, true, false}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.declared);
        VersionProbe probe;
        probe.declared = c.declared;
        // Each case gets a new reader, so the version declared in one can't carry over into the
        // next.
        StoredReader reader(stored.Tree().Root(), stored.Bytes());
        ASSERT_EQ(reader->BeginTransfer("Base", "Versioned", nullptr, kReadOptionNone), kStoredFieldMatches);
        // Called directly inside the opened root, because the queries are about the version of the
        // field that is open.
        probe.Transfer(*reader);
        reader->EndTransfer();
        EXPECT_EQ(probe.answers.current, c.expected.current);
        EXPECT_EQ(probe.answers.isTwo, c.expected.isTwo);
        EXPECT_EQ(probe.answers.isThree, c.expected.isThree);
        EXPECT_EQ(probe.answers.atMostTwo, c.expected.atMostTwo);
        EXPECT_EQ(probe.answers.atMostOne, c.expected.atMostOne);
    }
}

TEST_F(TypeTreeReadTest, BigEndianDataIsSwappedValueByValueButRawBytesAreNot)
{
    BigEndianForm layout;
    // The object serves just to build the tree; its written bytes go unused. Its containers hold
    // one element each while the data below holds two or three, so the counts must come from the
    // data.
    layout.m_Points.resize(1);
    layout.m_Table[0] = core::string();
    layout.m_Shorts.push_back(0);
    StoredObject stored(layout);

    BigEndianBytes bytes;
    // Each Put must match the type and order in BigEndianForm, as nothing in the bytes tells where
    // a field starts. On a little-endian machine an unswapped read of the second value would give
    // 0x04030201.
    bytes.Put<int16_t>(-2).Put<uint32_t>(0x01020304u).Put<int64_t>(-3).Put<uint64_t>(0x0102030405060708ull);
    bytes.Put<float>(2.5f).Put<double>(-0.125).Put<uint8_t>(1).Align();
    bytes.PutString("big");
    bytes.Put<int32_t>(3).Put<uint16_t>(0x1234).Put<uint16_t>(0xABCD).Put<uint16_t>(7).Align();
    bytes.Put<int32_t>(2).Put(1.0f).Put(2.0f).Put(3.0f).Put(4.0f).Put(5.0f).Put(6.0f);
    bytes.Put<int32_t>(2).Put<int32_t>(5).PutString("five").Put<int32_t>(-6).PutString("minus six");
    // The count ends at 124 and the raw bytes at 129, which Align fills up to 132. The count is
    // swapped like other ints, while the five bytes keep their order.
    bytes.Put<int32_t>(5).PutRaw({1, 2, 3, 4, 5}).Align();

    BigEndianForm target;
    {
        StoredReader reader(stored.Tree().Root(), bytes.Bytes(), kTransferSwapByteOrder);
        reader->Transfer(target, "Base");
        // The read ends after the last raw byte; the padding after it is never read.
        EXPECT_EQ(reader.End(), bytes.Bytes().size() - 3);
    }
    EXPECT_EQ(target.m_Short, -2);
    EXPECT_EQ(target.m_Unsigned, 0x01020304u);
    EXPECT_EQ(target.m_Long, -3);
    EXPECT_EQ(target.m_Wide, 0x0102030405060708ull);
    EXPECT_EQ(target.m_Float, 2.5f);
    EXPECT_EQ(target.m_Double, -0.125);
    EXPECT_TRUE(target.m_Flag);
    EXPECT_EQ(target.m_Name, "big");
    ASSERT_EQ(target.m_Shorts.size(), 3u);
    EXPECT_EQ(target.m_Shorts[0], 0x1234);
    EXPECT_EQ(target.m_Shorts[1], 0xABCD);
    EXPECT_EQ(target.m_Shorts[2], 7);
    ASSERT_EQ(target.m_Points.size(), 2u);
    EXPECT_EQ(target.m_Points[0].z, 3.0f);
    EXPECT_EQ(target.m_Points[1].x, 4.0f);
    // Checked before the lookups below, because operator[] on a map adds an entry for a key it
    // doesn't find.
    ASSERT_EQ(target.m_Table.size(), 2u);
    EXPECT_EQ(target.m_Table[5], "five");
    EXPECT_EQ(target.m_Table[-6], "minus six");
    ASSERT_EQ(target.m_Blob.size(), 5u);
    EXPECT_EQ(target.m_Blob[0], 1);
    EXPECT_EQ(target.m_Blob[4], 5);
}

TEST_F(TypeTreeReadTest, MissingArraySizeLeavesTheCallersCount)
{
    TreeMaker maker("Holder");
    // The list and its array get a byte size of -1 because their length depends on the data. The
    // array has no "size" child, so the stored data can't say how many elements follow.
    const TypeTreeIterator list = maker.Add(maker.Root(), "m_List", "vector", -1);
    const TypeTreeIterator array = maker.Add(list, "Array", "Array", -1, kNoMetaFlags, true);
    maker.Add(array, "data", "int", 4);
    const std::vector<uint8_t> bytes = {7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0};

    StoredReader reader(maker.Root(), bytes);
    ASSERT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);
    dynamic_array<int32_t> values(kMemDynamicArray);
    // The size set here serves as the count: the first two ints are read and the 9 stays unread.
    // The zeros are replaced, which shows that the elements did come from the data.
    values.resize_initialized(2, 0);
    reader->Transfer(values, "m_List");
    reader->EndTransfer();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[1], 8);
}

TEST_F(TypeTreeReadTest, MissingReferenceSubFieldsReadAsZeroUnderFileReferences)
{
    TreeMaker maker("ReferenceHolder");
    // This target stores the file ID alone and so takes 4 bytes. The second tree gives the field 0
    // bytes and no children, so the field is present but both parts of the reference are missing.
    const TypeTreeIterator onlyFileID = maker.Add(maker.Root(), "m_Target", "PPtr<Object>", 4);
    maker.Add(onlyFileID, "m_FileID", "int", 4, kReferenceFieldMetaFlags);
    TreeMaker empty("ReferenceHolder");
    empty.Add(empty.Root(), "m_Target", "PPtr<Object>", 0);

    ReferenceHolder withFileID;
    ReadStored(maker.Root(), {3, 0, 0, 0}, withFileID, kTransferFileReferences);
    EXPECT_EQ(withFileID.target.fileID, 3);
    EXPECT_EQ(withFileID.target.pathID, 0);

    ReferenceHolder withNothing;
    ReadStored(empty.Root(), {0, 0, 0, 0}, withNothing, kTransferFileReferences);
    EXPECT_EQ(withNothing.target.fileID, 0);
    EXPECT_EQ(withNothing.target.pathID, 0);
}

TEST_F(TypeTreeReadTest, RootNameMismatchIsLoggedAndTheStoredRootIsRead)
{
    ThreeInts source{1, 2, 3};
    StoredObject stored(source);
    ThreeInts target;
    LogCapture log;
    ReadStored(stored.Tree().Root(), stored.Bytes(), target);
    // Checked before the second read, since the same capture covers both and the message is
    // expected from then on.
    EXPECT_FALSE(log.Contains("name != m_OldBaseType.Name()"));
    {
        StoredReader reader(stored.Tree().Root(), stored.Bytes());
        reader->Transfer(target, "Renamed");
    }
    EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name()"));
    EXPECT_EQ(target.c, 3);
}

TEST_F(TypeTreeReadTest, ReadingPastTheDataYieldsZerosAndTheCorruptionMessage)
{
    ThreeInts source{1, 2, 3};
    StoredObject stored(source);
    // Cuts the twelve bytes to eight, which leaves a and b whole and puts c entirely past the end.
    std::vector<uint8_t> shortened(stored.Bytes().begin(), stored.Bytes().begin() + 8);
    // The -1 separates two outcomes: a field the layout lacks would keep it, while a field whose
    // bytes are missing is overwritten with 0.
    ThreeInts target{-1, -1, -1};
    LogCapture log;
    ReadStored(stored.Tree().Root(), shortened, target);
    EXPECT_EQ(target.a, 1);
    EXPECT_EQ(target.b, 2);
    EXPECT_EQ(target.c, 0);
    EXPECT_TRUE(log.Contains("is corrupted!"));
}

TEST_F(TypeTreeReadTest, ArrayCountsLargerThanTheObjectReadAsEmpty)
{
    TreeMaker maker("Holder");
    const TypeTreeIterator list = maker.Add(maker.Root(), "m_List", "vector", -1);
    const TypeTreeIterator array = maker.Add(list, "Array", "Array", -1, kNoMetaFlags, true);
    maker.Add(array, "size", "int", 4);
    maker.Add(array, "data", "int", 4);
    // 0x7FFFFFFF ints announced in an 8-byte object.
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0};

    LogCapture log;
    StoredReader reader(maker.Root(), bytes);
    ASSERT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);
    // Starts with two elements, so an empty result shows that a refused count clears the array and
    // doesn't leave the old content. After the 4-byte count 4 bytes remain, room for a single int,
    // which is the figure the message reports.
    dynamic_array<int32_t> values{5, 6};
    reader->Transfer(values, "m_List");
    reader->EndTransfer();
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(log.Contains("Element count 2147483647 at position 0 of 'none' exceeds the 4 bytes left (field 'm_List'); "
                             "the rest of the object is not read"))
        << log.Text();
}

TEST_F(TypeTreeReadTest, SkippingADamagedArrayOfEmptyElementsEndsAtOnce)
{
    // The field before m_After holds elements that take no bytes; a damaged count of a million must not be
    // walked element by element. Nothing after a refused count lies where the layout says: the read stops and
    // m_After keeps its value.
    TreeMaker maker("Holder");
    const TypeTreeIterator list = maker.Add(maker.Root(), "m_Empties", "vector", -1);
    const TypeTreeIterator array = maker.Add(list, "Array", "Array", -1, kNoMetaFlags, true);
    maker.Add(array, "size", "int", 4);
    // A node without children and without a fixed size adds no bytes, so element size alone can't
    // show that the count is too large.
    maker.Add(array, "data", "Empty", -1);
    maker.Add(maker.Root(), "m_After", "int", 4);
    // Read as a little-endian int, the first four bytes are 0x000F4240, which is 1000000. The 42
    // after them is what m_After would wrongly receive if the read went on past the refused count.
    const std::vector<uint8_t> bytes = {0x40, 0x42, 0x0F, 0x00, 42, 0, 0, 0};

    LogCapture log;
    StoredReader reader(maker.Root(), bytes);
    ASSERT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);
    int32_t after = 7;
    // m_After comes second in the layout, so asking for it makes the reader pass over m_Empties,
    // and that is where the count is checked.
    reader->Transfer(after, "m_After");
    reader->EndTransfer();
    EXPECT_EQ(after, 7);
    EXPECT_TRUE(log.Contains("Element count 1000000 at position 0 of 'none' exceeds the 4 bytes left (field 'm_Empties')"))
        << log.Text();
}

TEST_F(TypeTreeReadTest, ByteSizesBelowMinusOneNeverMoveTheReadBackwards)
{
    // A damaged byte size of -100 on a field without children: the next field is still read where it lies,
    // not 100 bytes before the object.
    TreeMaker maker("Holder");
    maker.Add(maker.Root(), "m_Damaged", "Odd", -100);
    maker.Add(maker.Root(), "m_Value", "int", 4);
    LogCapture log;
    // The object starts at 4, after four bytes of filler. With the damaged field counted as taking
    // no bytes, m_Value lies at 4 and reads 42; counting it as one int would give the 7 at
    // position 8.
    StoredReader reader(maker.Root(), {0, 0, 0, 0, 42, 0, 0, 0, 7, 0, 0, 0}, kNoTransferFlags, 4);
    ASSERT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);
    int32_t value = 0;
    reader->Transfer(value, "m_Value");
    reader->EndTransfer();
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(log.Contains("is corrupted"));
}

TEST_F(TypeTreeReadTest, StringsWhoseCharactersAreNotStoredReadAsZeros)
{
    TreeMaker maker("Holder");
    const TypeTreeIterator name = maker.Add(maker.Root(), "m_Name", "string", -1);
    const TypeTreeIterator array = maker.Add(name, "Array", "Array", -1, kNoMetaFlags, true);
    maker.Add(array, "size", "int", 4);
    // The element node is named "chars" where the other hand-made arrays use "data", so the
    // characters are not found although a, b and c are in the bytes.
    maker.Add(array, "chars", "char", 1);
    StoredReader reader(maker.Root(), {3, 0, 0, 0, 'a', 'b', 'c', 0});
    ASSERT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);
    // Four characters beforehand, so the result shows both effects: the length becomes the stored
    // 3, and the old characters don't survive.
    core::string text("xyzw");
    reader->Transfer(text, "m_Name");
    reader->EndTransfer();
    // Compares with an explicit length, because a comparison of C strings would stop at the first
    // zero and also accept an empty text.
    EXPECT_EQ(std::string(text.c_str(), text.size()), std::string(3, '\0'));
}

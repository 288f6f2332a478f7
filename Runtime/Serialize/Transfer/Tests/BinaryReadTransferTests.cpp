// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One field of every standard form, several of them unaligned or longer than a 256-byte block.
struct EveryForm
{
    int8_t m_Byte = 0;
    core::string m_Name;
    bool m_Enabled = false;
    uint16_t m_Short = 0;
    float m_Float = 0;
    double m_Double = 0;
    uint64_t m_Wide = 0;
    dynamic_array<float> m_Floats = dynamic_array<float>(kMemDynamicArray);
    std::vector<core::string> m_Names;
    std::map<core::string, int32_t> m_Table;
    Vector2f m_Offset{0, 0};
    Vector3f m_Position{0, 0, 0};
    Quaternionf m_Rotation{0, 0, 0, 0};
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Hash128 m_Hash;
    StreamingInfo m_StreamData;
    dynamic_array<uint8_t> m_Blob = dynamic_array<uint8_t>(kMemDynamicArray);
    int32_t m_Last = 0;

    static const char* GetTypeString() { return "EveryForm"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // No Align follows this byte, so the fields after it do not start on a 4-byte boundary of
        // the stream.
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Enabled, "m_Enabled", kBoolByteMetaFlag);
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Wide, "m_Wide");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_Table, "m_Table");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
        // When writing, this is the length to store; when reading, the header call replaces it
        // with the stored length.
        int32_t size = static_cast<int32_t>(m_Blob.size());
        transfer.TransferTypelessDataHeader(size, "m_Blob");
        // The resize has to stand between the header and the data: only then is the length known,
        // and the data call needs a buffer of that size. The pointer is taken after it because
        // resizing may move the buffer.
        if constexpr (TransferFunction::IsReading())
            m_Blob.resize_initialized(static_cast<size_t>(size));
        transfer.TransferTypelessData(size, m_Blob.data());
        // Comes after the blob so that padding miscounted behind the blob's bytes shows up as a
        // wrong value here.
        transfer.Transfer(m_Last, "m_Last");
    }
};

// A byte field left unaligned, then an empty raw data block.
struct OddThenEmpty
{
    uint8_t m_Flag = 0;
    int32_t m_After = 0;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        int32_t size = 0;
        transfer.TransferTypelessDataHeader(size, "m_Data");
        // The null pointer serves both directions: with a size of zero there is nothing to write
        // from or read into.
        transfer.TransferTypelessData(size, nullptr);
        transfer.Transfer(m_After, "m_After");
    }
};

/// Writes `source` into memory blocks and reads it into `copy` through them, as object duplication does;
/// returns the written length and the position the reader ended at.
template <class T> std::pair<uint64_t, uint64_t> Duplicate(T& source, T& copy)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer(kDuplicateWriteFlags);
    writer.GetStream().Init(memory);
    source.Transfer(writer);
    // The stream is finished before the blocks and their length are taken from `memory` below, so
    // that the reader sees the complete output.
    writer.GetStream().Finish();

    // Declared after `memory` and before the reader, so it is destroyed after the reader that uses
    // it and before the blocks it was built on.
    MemoryCacherReadBlocks blocks(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    BinaryReadTransfer reader(kDuplicateReadFlags);
    reader.GetStream().Init(blocks, 0, memory.GetLength());
    copy.Transfer(reader);
    // End returns the reader's final position. Equal numbers mean that the reader consumed exactly
    // what the writer produced, padding included.
    return {memory.GetLength(), reader.GetStream().End()};
}

/// A reading transfer over `bytes`, cut into 256-byte blocks.
class ByteReader
{
public:
    // Opens the stream over the whole vector from position 0, so positions and "bytes left" in the
    // expected messages can be counted directly from the bytes a test lists.
    explicit ByteReader(std::vector<uint8_t> bytes) : m_Source(std::move(bytes), 256)
    {
        m_Transfer.GetStream().Init(m_Source.Provider(), 0, m_Source.Provider().GetLength());
    }
    // Ends the stream while the source it reads from still exists.
    ~ByteReader() { m_Transfer.GetStream().End(); }
    BinaryReadTransfer& operator*() { return m_Transfer; }
    BinaryReadTransfer* operator->() { return &m_Transfer; }

private:
    // Must stay declared before m_Transfer: members are built in this order and destroyed in
    // reverse, so the bytes outlive the transfer reading them.
    BlockedBytes m_Source;
    BinaryReadTransfer m_Transfer;
};
} // namespace

TEST(BinaryReadTransfer, EveryStandardFormRoundTripsThroughMemoryBlocks)
{
    EveryForm source;
    // Every field of the source gets a value other than EveryForm's default, so that a field the
    // reader skips shows up in the comparisons below.
    source.m_Byte = -5;
    // 300 characters are more than one 256-byte block, so this string has to be written and read
    // across a border, as do the 400 bytes of floats below.
    source.m_Name = core::string(std::string(300, 'n').c_str());
    source.m_Enabled = true;
    source.m_Short = 0xBEEF;
    source.m_Float = 1.5f;
    source.m_Double = -2.25;
    source.m_Wide = 0x0123456789ABCDEFull;
    for (int i = 0; i < 100; ++i)
        source.m_Floats.push_back(static_cast<float>(i) * 0.5f);
    // The empty string sits between two others, so a wrong length or padding for it would damage
    // the third.
    source.m_Names = {core::string("first"), core::string(""), core::string("third name")};
    source.m_Table = {{core::string("b"), 2}, {core::string("a"), 1}};
    source.m_Offset = Vector2f(1, 2);
    source.m_Position = Vector3f(3, 4, 5);
    source.m_Rotation = Quaternionf(0, 0, 0.6f, 0.8f);
    source.m_Bounds = AABB(Vector3f(-1, 0, 1), Vector3f(2, 3, 4));
    source.m_Hash = ComputeHash128("korva", 5);
    source.m_StreamData.offset = 4096;
    source.m_StreamData.size = 77;
    source.m_StreamData.path = "archive:/level0.resS";
    // 37 is not a multiple of four, so padding has to be written after the blob and skipped again
    // before m_Last.
    for (int i = 0; i < 37; ++i)
        source.m_Blob.push_back(static_cast<uint8_t>(i * 3));
    source.m_Last = 123456;

    EveryForm copy;
    // Reading has to clear the map before inserting: if this entry survived, the comparison with
    // the source's table would fail.
    copy.m_Table[core::string("stale")] = 9;
    const auto [written, read] = Duplicate(source, copy);
    // Makes sure that the object really spans more than three blocks; with less data the block
    // borders would not be exercised.
    EXPECT_GT(written, 3 * 256u);
    EXPECT_EQ(read, written);

    EXPECT_EQ(copy.m_Byte, source.m_Byte);
    EXPECT_EQ(copy.m_Name, source.m_Name);
    EXPECT_EQ(copy.m_Enabled, true);
    EXPECT_EQ(copy.m_Short, source.m_Short);
    EXPECT_EQ(copy.m_Float, source.m_Float);
    EXPECT_EQ(copy.m_Double, source.m_Double);
    EXPECT_EQ(copy.m_Wide, source.m_Wide);
    ASSERT_EQ(copy.m_Floats.size(), source.m_Floats.size());
    for (size_t i = 0; i < copy.m_Floats.size(); ++i)
        EXPECT_EQ(copy.m_Floats[i], source.m_Floats[i]);
    EXPECT_EQ(copy.m_Names, source.m_Names);
    EXPECT_EQ(copy.m_Table, source.m_Table);
    EXPECT_EQ(copy.m_Offset.x, 1);
    EXPECT_EQ(copy.m_Offset.y, 2);
    EXPECT_EQ(copy.m_Position.x, 3);
    EXPECT_EQ(copy.m_Position.z, 5);
    EXPECT_EQ(copy.m_Rotation.z, 0.6f);
    EXPECT_EQ(copy.m_Rotation.w, 0.8f);
    EXPECT_EQ(copy.m_Bounds.m_Center.x, -1);
    EXPECT_EQ(copy.m_Bounds.m_Extent.z, 4);
    EXPECT_EQ(copy.m_Hash, source.m_Hash);
    EXPECT_EQ(copy.m_StreamData.offset, 4096u);
    EXPECT_EQ(copy.m_StreamData.size, 77u);
    EXPECT_EQ(copy.m_StreamData.path, source.m_StreamData.path);
    ASSERT_EQ(copy.m_Blob.size(), source.m_Blob.size());
    for (size_t i = 0; i < copy.m_Blob.size(); ++i)
        EXPECT_EQ(copy.m_Blob[i], source.m_Blob[i]);
    EXPECT_EQ(copy.m_Last, 123456);
}

TEST(BinaryReadTransfer, TypelessDataWithoutDestinationSkipsSizeAndPadding)
{
    // A length of 6, six data bytes, two bytes of padding and then the next field, 42.
    ByteReader reader({6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 42, 0, 0, 0});
    int32_t size = 0;
    reader->TransferTypelessDataHeader(size, "m_Data");
    EXPECT_EQ(size, 6);
    // With no destination the reader still has to move over the data: 4 + 6 = 10, rounded up to
    // 12.
    reader->TransferTypelessData(size, nullptr);
    EXPECT_EQ(reader->GetStream().GetPosition(), 12u);
    int32_t after = 0;
    reader->Transfer(after, "m_After");
    EXPECT_EQ(after, 42);
}

TEST(BinaryReadTransfer, EmptyStringReadsAsEmptyFromFourBytes)
{
    ByteReader reader({0, 0, 0, 0, 9, 0, 0, 0});
    core::string name("previous");
    reader->Transfer(name, "m_Name");
    EXPECT_TRUE(name.empty());
    // Only the four-byte count is consumed: an empty string has neither a terminator nor padding
    // in the stream.
    EXPECT_EQ(reader->GetStream().GetPosition(), 4u);
    int32_t after = 0;
    reader->Transfer(after, "m_After");
    EXPECT_EQ(after, 9);
}

TEST(BinaryReadTransfer, EmptyTypelessDataAfterAnOddFieldStaysInStepWithTheWriter)
{
    // The four bytes of m_After all differ, so a reader that is out of step by even one byte gets
    // another number.
    OddThenEmpty source{7, 0x11223344};
    OddThenEmpty copy;
    const auto [written, read] = Duplicate(source, copy);
    // One byte for the flag, four for the length and four for m_After make 9; the other three are
    // padding. Writer and reader must both count it although the data block is empty.
    EXPECT_EQ(written, 12u);
    EXPECT_EQ(read, 12u);
    EXPECT_EQ(copy.m_Flag, 7);
    EXPECT_EQ(copy.m_After, 0x11223344);
}

TEST(BinaryReadTransfer, ReadingPastTheDataYieldsZerosAndReportsTheFile)
{
    LogCapture log;
    ByteReader reader({1, 0, 0, 0, 2, 0, 0, 0});
    // Eight bytes hold two of the three values. Starting from -1 shows that the third is actively
    // set to zero and not just left alone.
    int32_t values[3] = {-1, -1, -1};
    for (int32_t& value : values)
        reader->Transfer(value, "m_Value");
    core::string name("kept?");
    reader->Transfer(name, "m_Name");
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 0);
    EXPECT_TRUE(name.empty());
    // The bytes come from memory and not from a file, so the message gives 'none' as the file
    // name.
    EXPECT_TRUE(log.Contains("The file 'none' is corrupted! Remove it and launch korva again!\n[Position out of bounds!]"));
}

TEST(BinaryReadTransfer, NegativeElementCountReadsAsEmpty)
{
    LogCapture log;
    ByteReader reader({0xFF, 0xFF, 0xFF, 0xFF});
    // Starts with elements, so an empty result proves that the refused count cleared the array.
    dynamic_array<int32_t> values{1, 2, 3};
    reader->Transfer(values, "m_Values");
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(log.Contains("Negative element count -1 at position 0 of 'none'"));
}

TEST(BinaryReadTransfer, CountsLargerThanTheBytesLeftReadAsEmpty)
{
    // One damaged count must not make the reader allocate for elements the object cannot hold.
    const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0};
    // The position is that of the count itself, while the bytes left are those after it: 12 - 4 =
    // 8. The same text is expected for every kind of container below.
    const char* message = "Element count 2147483647 at position 0 of 'none' exceeds the 8 bytes left";
    {
        LogCapture log;
        ByteReader reader(huge);
        dynamic_array<int32_t> values{1, 2, 3};
        reader->Transfer(values, "m_Values");
        EXPECT_TRUE(values.empty());
        EXPECT_TRUE(log.Contains(message));
    }
    {
        LogCapture log;
        ByteReader reader(huge);
        core::string name("kept?");
        reader->Transfer(name, "m_Name");
        EXPECT_TRUE(name.empty());
        EXPECT_TRUE(log.Contains(message));
    }
    {
        LogCapture log;
        ByteReader reader(huge);
        std::vector<core::string> names(2);
        reader->Transfer(names, "m_Names");
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(log.Contains(message));
    }
    {
        LogCapture log;
        ByteReader reader(huge);
        std::map<int32_t, int32_t> table{{1, 1}};
        reader->Transfer(table, "m_Table");
        EXPECT_TRUE(table.empty());
        EXPECT_TRUE(log.Contains(message));
    }
    {
        LogCapture log;
        ByteReader reader(huge);
        // Starts at -1 so that the expected zero can only come from the header call. A caller that
        // sizes its buffer from this then allocates nothing.
        int32_t size = -1;
        reader->TransferTypelessDataHeader(size, "m_Blob");
        EXPECT_EQ(size, 0);
        EXPECT_TRUE(log.Contains(message));
    }
}

TEST(BinaryReadTransfer, CountsAreMeasuredInTheElementsBytes)
{
    // Two ints fit in the eight bytes after the count; three do not, although three bytes would.
    const std::vector<uint8_t> two = {2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
    const std::vector<uint8_t> three = {3, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
    {
        ByteReader reader(two);
        dynamic_array<int32_t> values(kMemDynamicArray);
        reader->Transfer(values, "m_Values");
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[1], 6);
    }
    LogCapture log;
    ByteReader reader(three);
    dynamic_array<int32_t> values(kMemDynamicArray);
    reader->Transfer(values, "m_Values");
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(log.Contains("Element count 3 at position 0 of 'none' exceeds the 8 bytes left"));
}

TEST(BinaryReadTransfer, ResizingForAReadLeavesZerosNeverEarlierContents)
{
    // Whatever the read after the resize fails to fill must be zero, not what the container held before.
    struct StringCase
    {
        const char* before;
        size_t count;
    };
    // Covers shrinking (24 characters to 5), growing (3 to 40), starting from empty and resizing
    // to zero.
    const StringCase strings[] = {{"stale text that was here", 5}, {"abc", 40}, {"", 8}, {"gone", 0}};
    for (const StringCase& c : strings)
    {
        SCOPED_TRACE(c.before);
        core::string text(c.before);
        ASSERT_TRUE(ResizeForBinaryRead(text, c.count));
        // The whole string has to be zero, also when it shrinks; otherwise the first case would
        // still begin with "stale".
        EXPECT_EQ(std::string(text.c_str(), text.size()), std::string(c.count, '\0'));
    }
    dynamic_array<int32_t> grown(kMemDynamicArray);
    grown.push_back(7);
    ASSERT_TRUE(ResizeForBinaryRead(grown, 4));
    // An array differs from a string here: it keeps the elements it had, the 7, and zeroes only
    // the added ones.
    EXPECT_EQ(std::vector<int32_t>(grown.begin(), grown.end()), (std::vector<int32_t>{7, 0, 0, 0}));

    // A count whose memory cannot be had: reported by the memory manager, and nothing may be read into the
    // container: the string is left empty (none of its old text), the array as it was.
    LogCapture log;
    core::string text("stale text longer than the inline buffer of a string");
    // A length this close to SIZE_MAX cannot be allocated. For the int32_t array below, even the
    // size in bytes, four times the count, overflows size_t.
    EXPECT_FALSE(ResizeForBinaryRead(text, SIZE_MAX - 8));
    EXPECT_TRUE(text.empty());
    dynamic_array<int32_t> values(kMemDynamicArray);
    values.push_back(1);
    values.push_back(2);
    EXPECT_FALSE(ResizeForBinaryRead(values, SIZE_MAX - 8));
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.end()), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(log.Contains("Overflow in memory allocator."));

    // Through the reader: three strings stored, the data ends after the first; the elements it could not read
    // come back empty, not as the strings the array held before.
    log.Clear();
    ByteReader reader({3, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'});
    std::vector<core::string> names = {core::string("old0"), core::string("old1"), core::string("old2")};
    reader->Transfer(names, "m_Names");
    // The count of three is accepted although the six bytes after it cannot hold three strings
    // with a four-byte length each. The shortage is noticed only while the elements are read.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "ab");
    EXPECT_TRUE(names[1].empty());
    EXPECT_TRUE(names[2].empty());
    EXPECT_TRUE(log.Contains("is corrupted"));
}

TEST(BinaryReadTransfer, AnyNonZeroByteReadsAsTrue)
{
    ByteReader reader({0, 1, 2, 0xFF});
    // Each flag starts as the opposite of what its byte should give, so a flag that is not written
    // fails.
    bool flags[4] = {true, false, false, false};
    for (bool& flag : flags)
        reader->Transfer(flag, "m_Flag", kBoolByteMetaFlag);
    EXPECT_FALSE(flags[0]);
    EXPECT_TRUE(flags[1]);
    EXPECT_TRUE(flags[2]);
    EXPECT_TRUE(flags[3]);
}

TEST(BinaryReadTransfer, ARefusedCountStopsTheObjectAndLaterFieldsKeepTheirValues)
{
    // Counts of -2147483648, -1 and one past the bytes left, each followed by fields that would read as garbage
    // if the read went on: the error names the field, and nothing after it changes.
    const std::vector<std::vector<uint8_t>> counts = {{0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x40, 0, 0, 0}};
    for (const std::vector<uint8_t>& count : counts)
    {
        SCOPED_TRACE(count[3]);
        std::vector<uint8_t> bytes = count;
        // If the read went on after the refused count, these bytes would decode without complaint:
        // m_After would become 5 and m_Values one element, 0x41. The unchanged values below
        // therefore prove that it stopped.
        for (uint8_t b : {5, 0, 0, 0, 1, 0, 0, 0, 0x41, 0, 0, 0})
            bytes.push_back(b);
        LogCapture log;
        ByteReader reader(bytes);
        core::string name("kept?");
        int32_t after = 7;
        dynamic_array<int32_t> values{1, 2};
        std::map<int32_t, int32_t> table{{1, 2}};
        reader->Transfer(name, "m_Name");
        reader->Transfer(after, "m_After");
        reader->Transfer(values, "m_Values");
        reader->Transfer(table, "m_Table");
        // The refused field itself is emptied; only the fields after it keep what they had.
        EXPECT_TRUE(name.empty());
        EXPECT_EQ(after, 7);
        EXPECT_EQ(values.size(), 2u);
        EXPECT_EQ(table.size(), 1u);
        // A refused count stops the stream, whereas running past the end of the data goes on and
        // fills later values with zeros. Callers can tell the two apart by what happens to the
        // following fields.
        EXPECT_TRUE(reader->GetStream().IsStopped());
        EXPECT_TRUE(log.Contains("(field 'm_Name'); the rest of the object is not read")) << log.Text();
        // The skipped fields must not log errors of their own, so the log names just the field
        // that caused the stop.
        EXPECT_EQ(log.Text().find("m_Values"), std::string::npos);
    }
}

namespace
{
// Copies the object's raw memory, which would include padding bytes. Comparing the result is
// meaningful only for types without padding, such as those tested here.
template <class T> std::vector<uint8_t> MemoryBytesOf(const T& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

// Distinct float bit patterns for the value's fields, none of them zero.
template <class T> T NumberedValue()
{
    T value{};
    // Treats the value as a plain run of floats, so T may hold nothing else. Vector3f has 12 / 4 =
    // 3 of them and becomes 1.5, 2.5, 3.5.
    float* fields = reinterpret_cast<float*>(&value);
    for (size_t i = 0; i < sizeof(T) / sizeof(float); ++i)
        fields[i] = 1.5f + static_cast<float>(i);
    return value;
}

// The typed test below runs once for each type in the list. A type that opts in to
// kStoredAsInMemory gets this check only when it is added there.
template <class T> class StoredAsInMemoryValue : public testing::Test
{
};
using StoredAsInMemoryTypes = testing::Types<Vector2f, Vector3f, Quaternionf, AABB, Vector4f, ColorRGBAf>;
TYPED_TEST_SUITE(StoredAsInMemoryValue, StoredAsInMemoryTypes);
} // namespace

TYPED_TEST(StoredAsInMemoryValue, IsStoredExactlyAsItsMemoryAndReadsBackInOnePiece)
{
    static_assert(kIsStoredAsInMemory<TypeParam>);
    TypeParam value = NumberedValue<TypeParam>();
    const std::vector<uint8_t> stored = BinaryWrittenBytes(value);
    // A type whose Transfer reordered, skipped or aligned a field would fail here. The check is an
    // ASSERT because the reads below make no sense without it.
    ASSERT_EQ(stored, MemoryBytesOf(value)); // what lets the reader copy it whole

    ByteReader reader(stored);
    TypeParam copy{};
    reader->Transfer(copy, "m_Value");
    EXPECT_EQ(MemoryBytesOf(copy), stored);
    // A single value takes exactly its size in memory, with no count before it and no padding
    // after it.
    EXPECT_EQ(reader->GetStream().GetPosition(), sizeof(TypeParam));

    // An array of them: the count, then all elements in one copy.
    dynamic_array<TypeParam> values(kMemDynamicArray);
    values.push_back(value);
    values.push_back(NumberedValue<TypeParam>());
    const std::vector<uint8_t> storedArray = BinaryWrittenBytes(values);
    ByteReader arrayReader(storedArray);
    dynamic_array<TypeParam> readValues(kMemDynamicArray);
    arrayReader->Transfer(readValues, "m_Values");
    ASSERT_EQ(readValues.size(), 2u);
    // Checking the second element also confirms the distance between elements; the first alone
    // would be right even with a wrong stride.
    EXPECT_EQ(MemoryBytesOf(readValues[1]), MemoryBytesOf(value));
    EXPECT_EQ(arrayReader->GetStream().GetPosition(), storedArray.size());
}

TEST(BinaryReadTransfer, AValueStoredAsInMemoryPastTheDataReadsAsZeros)
{
    // Eight of a vector's twelve bytes: the whole vector reads as zeros after the file's error.
    LogCapture log;
    // The bytes are 1.0f and 2.0f in little-endian order. Read field by field they would give (1,
    // 2, 0); copied whole, the vector does not fit and none of it is taken.
    ByteReader reader({0, 0, 0x80, 0x3F, 0, 0, 0, 0x40});
    Vector3f value(7, 8, 9);
    reader->Transfer(value, "m_Value");
    EXPECT_EQ(MemoryBytesOf(value), std::vector<uint8_t>(12, 0));
    EXPECT_TRUE(log.Contains("The file 'none' is corrupted! Remove it and launch korva again!\n[Position out of bounds!]"));
}

TEST(BinaryReadTransfer, ArraysOfValuesStoredAsInMemoryCountTheirWholeSize)
{
    // Two vectors (24 bytes) after the count fit; a count of three is refused before anything is read.
    std::vector<uint8_t> bytes = {3, 0, 0, 0};
    // Three elements would need 3 * 12 = 36 bytes and only 24 follow the count. Compared as a
    // number of bytes or floats, a count of 3 would pass.
    bytes.resize(4 + 24, 0);
    LogCapture log;
    ByteReader reader(bytes);
    dynamic_array<Vector3f> values(kMemDynamicArray);
    values.push_back(Vector3f(1, 2, 3));
    reader->Transfer(values, "m_Vertices");
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(log.Contains("Element count 3 at position 0 of 'none' exceeds the 24 bytes left")) << log.Text();
    // The refusal comes from the count alone. An out-of-bounds message would mean that the reader
    // had started on the elements.
    EXPECT_FALSE(log.Contains("corrupted"));
}

// A file's reader keeps one stream and reopens it on each object: a transfer made on the open stream, or before the
// stream is opened, reads the object's own bytes, and the stream moved through GetStream() between two fields is
// read from where it stands. The objects cross the 256-byte block borders.
TEST(BinaryReadTransfer, EachObjectOfABorrowedStreamIsReadWhereTheStreamStands)
{
    BlockedBytes source(PatternBytes(1024), 256);
    // One stream serves all objects and both passes, so each object starts from the state the
    // previous one left behind.
    CacheStreamReader stream;
    struct Object
    {
        uint64_t first;
        uint64_t size;
    };
    // Three objects cross a border: 40 to 280 and 244 to 268 cross 256, and 500 to 564 crosses
    // 512. The third starts before the second ends, so the stream also has to go backwards, and
    // the last ends with the data. Sizes must be multiples of 8 of at least 16 for the loop below
    // to end exactly at the object's end.
    const Object objects[] = {{0, 40}, {40, 240}, {244, 24}, {500, 64}, {1000, 24}};
    for (const bool openFirst : {true, false})
    {
        for (const Object& object : objects)
        {
            SCOPED_TRACE(testing::Message() << "object at " << object.first << (openFirst ? ", opened first" : ""));
            auto open = [&]
            {
                // Init runs only the first time, when the stream does not have this provider yet.
                // Reopen takes just the range and relies on the provider set by Init.
                if (stream.GetProvider() == &source.Provider())
                    stream.Reopen(object.first, object.size);
                else
                    stream.Init(source.Provider(), object.first, object.size);
            };
            if (openFirst)
                open();
            // In the second pass the stream still stands on the previous object, or on nothing, at
            // this point. The transfer must therefore not hold on to a position taken at
            // construction.
            BinaryReadTransfer transfer(stream, kNoTransferFlags, kMemDefault);
            if (!openFirst)
                open();
            // Two fields, a value read and a move through the stream, then fields to the object's end.
            uint32_t values[2] = {};
            for (uint32_t& value : values)
                transfer.Transfer(value, "m_Value");
            EXPECT_EQ(values[0], PatternValue(object.first, 4));
            EXPECT_EQ(values[1], PatternValue(object.first + 4, 4));
            uint32_t direct = 0;
            // Reads past the transfer, straight from the stream. It must continue after the two
            // fields, at offset 8, and the transfer must notice the move afterwards.
            transfer.GetStream().Read(direct);
            EXPECT_EQ(direct, PatternValue(object.first + 8, 4));
            // Skips the four bytes at offset 12. If the transfer kept a position of its own, the
            // first wide value would come from there and not from offset 16.
            transfer.GetStream().SetPosition(object.first + 16);
            for (uint64_t position = object.first + 16; position < object.first + object.size; position += 8)
            {
                uint64_t value = 0;
                transfer.Transfer(value, "m_Wide");
                ASSERT_EQ(value, PatternValue(position, 8)) << "position " << position;
            }
            EXPECT_FALSE(transfer.GetStream().IsDamaged());
            // The final position has to be the object's own end, although the source continues
            // after all but the last object.
            EXPECT_EQ(transfer.GetStream().End(), object.first + object.size);
        }
    }
}

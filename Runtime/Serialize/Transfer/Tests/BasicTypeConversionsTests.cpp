// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <type_traits>
#include <vector>

#include "Runtime/Serialize/Transfer/ConversionRegistry.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"

namespace
{
// The fixture adds no state or setup of its own to TypeTreeReadTest. Each test builds a small type
// tree and its stored bytes, looks a conversion up by the pair of type names, runs it on an open
// field and compares the result bit for bit.
class BasicTypeConversions : public TypeTreeReadTest
{
};

// One stored field: the type name and width go into the type tree, the bits into the data. The
// width must be the named type's and at most 8, since StoredBytes shifts a 64-bit value by 8 * i
// and pads to eight bytes.
struct StoredValue
{
    const char* type;
    int width;
    uint64_t bits; // the value's bytes, least significant first
};

// Gives eight bytes with the value at the front. For {"UInt16", 2, 0x8001} that is 01 80, or 80 01
// when big-endian, then six zeros.
std::vector<uint8_t> StoredBytes(const StoredValue& stored, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < stored.width; ++i)
        bytes.push_back(static_cast<uint8_t>(stored.bits >> (8 * i)));
    // The reversal has to precede the padding: done afterwards, it would move the value to the end
    // of the buffer and the field at offset 0 would read zeros.
    if (bigEndian)
        std::reverse(bytes.begin(), bytes.end());
    bytes.resize(8, 0);
    return bytes;
}

/// Runs the registered conversion from the stored value's type to `expectedType` over the stored field "v"
/// and returns what it stored in `value`.
template <class T>
T ConvertStored(const StoredValue& stored, const char* expectedType, T value, TransferFlags flags = kNoTransferFlags)
{
    TreeMaker maker("Holder");
    maker.Add(maker.Root(), "v", stored.type, stored.width);
    StoredReader reader(maker.Root(), StoredBytes(stored, (flags & kTransferSwapByteOrder) != 0), flags);
    // EXPECT is used throughout because ASSERT needs a function returning void. The root has to be
    // entered before its field can be found.
    EXPECT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);
    // The field is requested under its own stored type, only to stand on it; the conversion under
    // test is looked up by name below.
    EXPECT_NE(reader->BeginTransfer("v", stored.type, nullptr, kReadOptionNone), kStoredFieldAbsent);
    const ConversionFunction conversion = FindConversionFunction(stored.type, expectedType);
    EXPECT_NE(conversion, nullptr) << stored.type << " to " << expectedType;
    // EXPECT_NE records a failure and carries on, so this test keeps a missing conversion from
    // being called through a null pointer.
    if (conversion != nullptr)
    {
        // The call does not carry the destination's type, so T must be the C++ type that
        // `expectedType` names, or the conversion writes the wrong width.
        EXPECT_TRUE(conversion(&value, *reader));
    }
    reader->EndTransfer();
    reader->EndTransfer();
    return value;
}

/// The converted value's bits, zero-extended from its own width.
template <class T> uint64_t ConvertToBits(const StoredValue& stored, TransferFlags flags)
{
    const T value = ConvertStored<T>(stored, SerializeTraits<T>::GetTypeString(), T(), flags);
    // std::make_unsigned does not accept bool, hence the separate branch. For the others the cast
    // to the same-width unsigned type stops sign extension: an int8_t of -127 gives 0x81, not
    // 0xFFFFFFFFFFFFFF81.
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else
        return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
}

using ColumnReader = uint64_t (*)(const StoredValue&, TransferFlags);
// Expected types, in the column order of the conversion table.
constexpr ColumnReader kColumns[] = {&ConvertToBits<uint64_t>, &ConvertToBits<int64_t>,  &ConvertToBits<int32_t>,
                                     &ConvertToBits<uint32_t>, &ConvertToBits<uint16_t>, &ConvertToBits<int16_t>,
                                     &ConvertToBits<uint8_t>,  &ConvertToBits<int8_t>,   &ConvertToBits<bool>};
constexpr int kColumnCount = 9;
static_assert(std::size(kColumns) == kColumnCount);

// expected[i] belongs to kColumns[i] by position alone, so a new column has to go into both at the
// same index.
struct IntegerRow
{
    StoredValue stored;
    uint64_t expected[kColumnCount]; // UInt64, SInt64, int, unsigned int, UInt16, SInt16, UInt8, SInt8, bool
};

// Values with the top bit of their width set, so sign- and zero-extension show.
const IntegerRow kIntegerRows[] = {
    {{"UInt64", 8, 0x8000000000000102ull},
     {0x8000000000000102ull, 0x8000000000000102ull, 0x102, 0x102, 0x102, 0x102, 0x02, 0x02, 1}},
    {{"int", 4, 0xFFFFFFFFull},
     {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 1}},
    {{"unsigned int", 4, 0x80000001ull}, {0x80000001, 0x80000001, 0x80000001, 0x80000001, 0x0001, 0x0001, 0x01, 0x01, 1}},
    {{"UInt16", 2, 0x8001}, {0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x8001, 0x01, 0x01, 1}},
    {{"SInt16", 2, 0x8001},
     {0xFFFFFFFFFFFF8001ull, 0xFFFFFFFFFFFF8001ull, 0xFFFF8001, 0xFFFF8001, 0x8001, 0x8001, 0x01, 0x01, 1}},
    {{"UInt8", 1, 0x81}, {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 1}},
    {{"SInt8", 1, 0x81}, {0xFFFFFFFFFFFFFF81ull, 0xFFFFFFFFFFFFFF81ull, 0xFFFFFF81, 0xFFFFFF81, 0xFF81, 0xFF81, 0x81, 0x81, 1}},
    {{"bool", 1, 0x01}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
};
} // namespace

TEST_F(BasicTypeConversions, RegistersSeventyNineConversionsOnce)
{
    // The count has to be 79 after this call whether or not the conversions were registered before
    // it.
    RegisterBasicTypeConversions(&TestTypeForClassID);
    EXPECT_EQ(GetConversionFunctionCount(), 79u);
    EXPECT_EQ(FindConversionFunction("SInt64", "int"), nullptr);
    EXPECT_EQ(FindConversionFunction("float", "int"), nullptr);
    EXPECT_EQ(FindConversionFunction("UInt64", "Type*"), nullptr);
}

// The stored type's sign decides the widening, not the expected type's: SInt16 0x8001 becomes
// 0xFFFFFFFFFFFF8001 even as UInt64, while UInt16 0x8001 stays 0x8001. Narrowing cuts:
// 0x8000000000000102 as UInt8 is 0x02.
TEST_F(BasicTypeConversions, IntegersWidenBySignednessAndKeepTheLowBits)
{
    for (const IntegerRow& row : kIntegerRows)
    {
        for (int column = 0; column < kColumnCount; ++column)
        {
            SCOPED_TRACE(testing::Message() << row.stored.type << ", column " << column);
            EXPECT_EQ(kColumns[column](row.stored, kNoTransferFlags), row.expected[column]);
            const StoredValue zero{row.stored.type, row.stored.width, 0};
            EXPECT_EQ(kColumns[column](zero, kNoTransferFlags), 0u);
        }
    }
}

TEST_F(BasicTypeConversions, BigEndianStoredValuesAreSwappedBeforeConverting)
{
    // Stored bytes 00 00 00 00 00 00 01 02.
    EXPECT_EQ(ConvertStored<int32_t>({"UInt64", 8, 0x0102}, "int", 0, kTransferSwapByteOrder), 258);
    // Swapped and read as unsigned, the value stays positive; widened as a signed int it would
    // come out as -2147483648.
    EXPECT_EQ(ConvertStored<int64_t>({"unsigned int", 4, 0x80000000ull}, "SInt64", 0, kTransferSwapByteOrder), 2147483648ll);
    EXPECT_EQ(ConvertStored<float>({"int", 4, 0xFFFFFFF9ull}, "float", 0, kTransferSwapByteOrder), -7.0f);
}

TEST_F(BasicTypeConversions, FloatingConversionsWidenExactlyAndRoundToNearest)
{
    EXPECT_EQ(ConvertStored<double>({"float", 4, std::bit_cast<uint32_t>(0.1f)}, "double", 0), static_cast<double>(0.1f));
    EXPECT_EQ(ConvertStored<float>({"double", 8, std::bit_cast<uint64_t>(0.1)}, "float", 0), 0.1f);
    // 16777217 is 2^24 + 1, the first integer a float cannot hold. It lies halfway between
    // 16777216 and 16777218, and the tie goes to the even significand.
    EXPECT_EQ(ConvertStored<float>({"int", 4, 16777217}, "float", 0), 16777216.0f);
    EXPECT_EQ(ConvertStored<float>({"int", 4, 0xFFFFFFF9ull}, "float", 0), -7.0f);
}

TEST_F(BasicTypeConversions, ClassIDsBecomeClassReferencesAndAllOnesBecomesNull)
{
    struct Case
    {
        StoredValue stored;
        int32_t classID; // -1: null expected
    };
    // All ones is judged in the stored width. UInt16 0x8000 guards the other side: it must stay
    // 32768 and not turn negative and null.
    const Case cases[] = {
        {{"SInt16", 2, 0xFFFF}, -1},
        {{"SInt16", 2, 114}, 114},
        {{"UInt16", 2, 0xFFFF}, -1},
        {{"UInt16", 2, 0x8000}, 0x8000},
        {{"int", 4, 0xFFFFFFFFull}, -1},
        {{"int", 4, 114}, 114},
        {{"unsigned int", 4, 0xFFFFFFFFull}, -1},
        {{"unsigned int", 4, 5}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored.type << " " << c.stored.bits);
        // The starting value is a class that no case expects, so a conversion that writes nothing
        // fails the null cases as well.
        const Type* initial = TestTypeForClassID(999);
        const Type* type = ConvertStored<const Type*>(c.stored, "Type*", initial);
        EXPECT_EQ(type, c.classID < 0 ? nullptr : TestTypeForClassID(c.classID));
    }
}

TEST_F(BasicTypeConversions, MismatchedFieldUsesTheConversionAndUnconvertibleFieldKeepsItsValue)
{
    TreeMaker maker("Holder");
    maker.Add(maker.Root(), "x", "int", 4);
    maker.Add(maker.Root(), "big", "SInt64", 8);
    const std::vector<uint8_t> bytes = {0xFD, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    StoredReader reader(maker.Root(), bytes);
    ASSERT_EQ(reader->BeginTransfer("Base", "Holder", nullptr, kReadOptionNone), kStoredFieldMatches);

    ConversionFunction conversion = nullptr;
    ASSERT_EQ(reader->BeginTransfer("x", "float", &conversion, kReadOptionNone), kStoredFieldConvert);
    EXPECT_EQ(conversion, FindConversionFunction("int", "float"));
    // The query is closed before the same field is transferred by name below, which finds and runs
    // the conversion itself.
    reader->EndTransfer();

    float x = 0;
    reader->Transfer(x, "x");
    EXPECT_EQ(x, -3.0f);
    int32_t big = 41;
    reader->Transfer(big, "big");
    // SInt64 to int has no registered conversion, so the transfer leaves the destination's 41
    // alone.
    EXPECT_EQ(big, 41);
    reader->EndTransfer();
}

// Clearing is final: a later registration adds nothing. The child reports through its exit code, 0
// when the count stayed at zero.
TEST_F(BasicTypeConversions, ClearingEmptiesTheRegistryForTheRestOfTheProcess)
{
    // In a child process: the conversions stay registered for the other tests.
    EXPECT_EXIT(
        {
            ClearBasicTypeConversions();
            RegisterBasicTypeConversions(&TestTypeForClassID);
            std::exit(GetConversionFunctionCount() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

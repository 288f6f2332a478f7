// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A record whose fields are whatever the test writes: lets one test build any nesting by hand.
struct Record
{
    // Runs each time the record is transferred. The lambdas stored here mostly capture test locals
    // by reference, so those locals must outlive the writing, and a record without a callback
    // would throw when transferred.
    std::function<void(JsonWriteTransfer&)> write;

    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { write(transfer); }
};

// The default values appear literally in the expected texts of two tests, so changing a default, a
// name or the order of the Transfer calls means changing both. Several sit at the limit of their
// type to show that no digit or sign is lost.
struct EveryBasicType
{
    int8_t m_SInt8 = -8;
    uint8_t m_UInt8 = 200;
    int16_t m_SInt16 = -16000;
    uint16_t m_UInt16 = 65535;
    int32_t m_SInt32 = -5;
    uint32_t m_UInt32 = 4294967295u;
    // The smallest int64_t has no positive counterpart, so it shows that the sign is handled
    // without negating the value in its own type.
    int64_t m_SInt64 = std::numeric_limits<int64_t>::min();
    uint64_t m_UInt64 = std::numeric_limits<uint64_t>::max();
    float m_Float = 1.0f;
    double m_Double = 0.5;
    bool m_Bool = true;
    core::string m_String = "text";

    static const char* GetTypeString() { return "EveryBasicType"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_SInt8, "m_SInt8");
        transfer.Transfer(m_UInt8, "m_UInt8");
        transfer.Transfer(m_SInt16, "m_SInt16");
        transfer.Transfer(m_UInt16, "m_UInt16");
        transfer.Transfer(m_SInt32, "m_SInt32");
        transfer.Transfer(m_UInt32, "m_UInt32");
        transfer.Transfer(m_SInt64, "m_SInt64");
        transfer.Transfer(m_UInt64, "m_UInt64");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Bool, "m_Bool");
        transfer.Transfer(m_String, "m_String");
    }
};

// A versioned type holding a nested record, an empty record and an empty array.
struct JsonWriteTransferVersioned
{
    int32_t m_Count = 7;
    Record m_Empty{[](JsonWriteTransfer&) {}};
    std::vector<int32_t> m_None;

    static const char* GetTypeString() { return "Versioned"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is set ahead of the fields, and the expected text has it as the first
        // member, written as the string "3" and not as a number.
        transfer.SetVersion(3);
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Empty, "m_Empty");
        transfer.Transfer(m_None, "m_None");
    }
};

// Takes the writer as const, so a test can render one document several times with different
// options and compare the results.
std::string Render(const JsonWriteTransfer& transfer, uint32_t options)
{
    core::string output;
    transfer.OutputToString(output, options);
    return std::string(output.c_str(), output.size());
}

// Writes the fields with the given transfer flags and renders compact.
std::string Written(TransferFlags flags, const std::function<void(JsonWriteTransfer&)>& write)
{
    // Each call has a writer of its own, so no member carries over from one case to the next. The
    // callback writes straight into the root object, and its fields become top-level members.
    JsonWriteTransfer transfer(flags);
    write(transfer);
    return Render(transfer, 0);
}

std::string WrittenDouble(double value)
{
    return Written(kNoTransferFlags, [&](JsonWriteTransfer& transfer) { transfer.Transfer(value, "v"); });
}
} // namespace

// An empty root stays "{}" even with indentation: no line break is put between the braces.
TEST(JsonWriteTransfer, WriterWithoutFieldsRendersEmptyObjectInBothForms)
{
    JsonWriteTransfer transfer(kNoTransferFlags);
    EXPECT_EQ(Render(transfer, 0), "{}");
    EXPECT_EQ(Render(transfer, kJsonOutputIndented), "{}");
}

TEST(JsonWriteTransfer, EveryBasicTypeBecomesItsScalar)
{
    EveryBasicType basics;
    // Calling the type's own Transfer, instead of passing it to the writer under a name, puts its
    // fields directly in the root with no enclosing member.
    const std::string json = Written(kNoTransferFlags, [&](JsonWriteTransfer& transfer) { basics.Transfer(transfer); });
    // The 64-bit limits must come out digit for digit. 18446744073709551615 is beyond what a
    // double holds exactly, so a detour through floating point would change it.
    EXPECT_EQ(json, "{\"m_SInt8\":-8,\"m_UInt8\":200,\"m_SInt16\":-16000,\"m_UInt16\":65535,\"m_SInt32\":-5,"
                    "\"m_UInt32\":4294967295,\"m_SInt64\":-9223372036854775808,\"m_UInt64\":18446744073709551615,"
                    "\"m_Float\":1.0,\"m_Double\":0.5,\"m_Bool\":true,\"m_String\":\"text\"}");
}

TEST(JsonWriteTransfer, CompactAndIndentedRenderingOfMembersAndArray)
{
    JsonWriteTransfer transfer(kNoTransferFlags);
    int32_t a = 1;
    std::vector<int32_t> b{1, 2};
    transfer.Transfer(a, "a");
    // TransferArray is called directly here, while other tests hand containers to Transfer; both
    // give a JSON array.
    transfer.TransferArray(b, "b");
    EXPECT_EQ(Render(transfer, 0), "{\"a\":1,\"b\":[1,2]}");
    EXPECT_EQ(Render(transfer, kJsonOutputIndented), "{\n"
                                                     "    \"a\": 1,\n"
                                                     "    \"b\": [\n"
                                                     "        1,\n"
                                                     "        2\n"
                                                     "    ]\n"
                                                     "}");
    // Rendering leaves the document alone, and replaces what the output string held.
    core::string output("stale");
    transfer.OutputToString(output, 0);
    EXPECT_STREQ(output.c_str(), "{\"a\":1,\"b\":[1,2]}");
}

TEST(JsonWriteTransfer, AnotherWritersRootIsMovedInAsAMemberOrCopiedInAsMembers)
{
    JsonWriteTransfer source(kNoTransferFlags);
    EXPECT_FALSE(source.RootHasMembers());
    int32_t a = 1;
    // The quote in the text shows that moving or copying a root does not escape a string twice: it
    // is rendered as x\"y in both results.
    core::string text("x\"y");
    source.Transfer(a, "a");
    source.TransferString(text, "t");
    ASSERT_TRUE(source.RootHasMembers());

    JsonWriteTransfer merged(kNoTransferFlags);
    int32_t first = 0;
    merged.Transfer(first, "first");
    // The copying call has to come before AppendRootOf, which empties the source. In the other
    // order there would be no members left to copy.
    merged.AppendRootMembersOf(source);
    EXPECT_EQ(Render(merged, 0), "{\"first\":0,\"a\":1,\"t\":\"x\\\"y\"}");
    EXPECT_TRUE(source.RootHasMembers()); // copied: the source keeps its members

    JsonWriteTransfer nested(kNoTransferFlags);
    // The source's whole root becomes one member named "p", whereas AppendRootMembersOf above
    // placed the members beside "first" with no object around them.
    nested.AppendRootOf(source, "p");
    EXPECT_EQ(Render(nested, 0), "{\"p\":{\"a\":1,\"t\":\"x\\\"y\"}}");
    EXPECT_FALSE(source.RootHasMembers()); // moved: the source is left empty
    EXPECT_EQ(Render(source, 0), "{}");
}

TEST(JsonWriteTransfer, NestedTypesBecomeObjectsWithVersionFirstAndEmptyContainersStayOnOneLine)
{
    JsonWriteTransfer transfer(kNoTransferFlags);
    JsonWriteTransferVersioned versioned;
    // Passing the object under a name opens a nested node. SetVersion then applies to that node,
    // so serializedVersion appears inside m_Versioned and not in the root.
    transfer.Transfer(versioned, "m_Versioned");
    EXPECT_EQ(Render(transfer, 0), "{\"m_Versioned\":{\"serializedVersion\":\"3\",\"m_Count\":7,\"m_Empty\":{},\"m_None\":[]}}");
    EXPECT_EQ(Render(transfer, kJsonOutputIndented), "{\n"
                                                     "    \"m_Versioned\": {\n"
                                                     "        \"serializedVersion\": \"3\",\n"
                                                     "        \"m_Count\": 7,\n"
                                                     "        \"m_Empty\": {},\n"
                                                     "        \"m_None\": []\n"
                                                     "    }\n"
                                                     "}");
}

TEST(JsonWriteTransfer, ArraysOfRecordsMapsAndValueTypes)
{
    std::vector<EveryBasicType> records(1);
    records[0].m_String = "r";
    dynamic_array<float> floats(kMemTempAlloc);
    floats.push_back(0.5f);
    floats.push_back(-2.0f);
    // The entries are listed out of order on purpose to show the result follows the map: std::map
    // sorts by key, so 1 comes before 2. Each entry becomes an object with first and second, and
    // the integer key stays a number.
    std::map<int32_t, core::string> names{{2, "two"}, {1, "one"}};
    Vector3f position(1.0f, 2.5f, -3.0f);
    const std::string json = Written(kNoTransferFlags,
                                     [&](JsonWriteTransfer& transfer)
                                     {
                                         transfer.Transfer(floats, "m_Floats");
                                         transfer.Transfer(names, "m_Names");
                                         transfer.Transfer(position, "m_Position");
                                         transfer.Transfer(records, "m_Records");
                                     });
    EXPECT_EQ(json, "{\"m_Floats\":[0.5,-2.0],"
                    "\"m_Names\":[{\"first\":1,\"second\":\"one\"},{\"first\":2,\"second\":\"two\"}],"
                    "\"m_Position\":{\"x\":1.0,\"y\":2.5,\"z\":-3.0},"
                    "\"m_Records\":[{\"m_SInt8\":-8,\"m_UInt8\":200,\"m_SInt16\":-16000,\"m_UInt16\":65535,"
                    "\"m_SInt32\":-5,\"m_UInt32\":4294967295,\"m_SInt64\":-9223372036854775808,"
                    "\"m_UInt64\":18446744073709551615,\"m_Float\":1.0,\"m_Double\":0.5,\"m_Bool\":true,"
                    "\"m_String\":\"r\"}]}");
}

TEST(JsonWriteTransfer, BoolByteFlagWritesBytesAsBooleansInsideTheFlaggedField)
{
    // The value is 3 and not 1, so the test can tell a conversion from a plain copy: flagged it
    // becomes true, unflagged it stays 3.
    uint8_t on = 3;
    uint8_t off = 0;
    // The inner field passes no flag itself. It is written as true under "flagged" and as 3 under
    // "plain", so the flag comes from the enclosing field and ends with it.
    Record inner{[&](JsonWriteTransfer& transfer) { transfer.Transfer(on, "inherited"); }};
    const std::string json = Written(kNoTransferFlags,
                                     [&](JsonWriteTransfer& transfer)
                                     {
                                         transfer.Transfer(on, "own", kBoolByteMetaFlag);
                                         transfer.Transfer(off, "ownOff", kBoolByteMetaFlag);
                                         transfer.Transfer(inner, "flagged", kBoolByteMetaFlag);
                                         transfer.Transfer(inner, "plain");
                                         transfer.Transfer(on, "number");
                                     });
    EXPECT_EQ(json, "{\"own\":true,\"ownOff\":false,\"flagged\":{\"inherited\":true},"
                    "\"plain\":{\"inherited\":3},\"number\":3}");
}

TEST(JsonWriteTransfer, Hex64FlagWritesSixteenHexDigitsInMemoryOrder)
{
    struct HexCase
    {
        int64_t value;
        const char* expected;
    };
    // The lowest byte comes first, two lowercase digits per byte: 1 gives 01 and then seven 00
    // bytes, and 0x0123456789ABCDEF starts with ef and ends with 01. Zero still fills all sixteen
    // digits.
    const HexCase kCases[] = {
        {1, "{\"v\":\"0100000000000000\"}"},
        {-1, "{\"v\":\"ffffffffffffffff\"}"},
        {0x0123456789ABCDEF, "{\"v\":\"efcdab8967452301\"}"},
        {0, "{\"v\":\"0000000000000000\"}"},
    };
    for (const HexCase& hexCase : kCases)
    {
        // Adds the row's expected text to a failure message, since the rows share one assertion.
        SCOPED_TRACE(hexCase.expected);
        int64_t value = hexCase.value;
        EXPECT_EQ(Written(kNoTransferFlags, [&](JsonWriteTransfer& transfer) { transfer.Transfer(value, "v", kHex64MetaFlag); }),
                  hexCase.expected);
    }

    // Inherited from an enclosing field, and for both 64-bit types; 32-bit fields stay numbers.
    uint64_t unsignedValue = 0xFF;
    int64_t signedValue = 2;
    int32_t small = 2;
    // Written twice below, with and without the flag on the outer field. 0xFF becomes ff followed
    // by fourteen zeros in the first case and 255 in the second, while m_FileID is 2 in both.
    Record reference{[&](JsonWriteTransfer& transfer)
                     {
                         transfer.Transfer(small, "m_FileID");
                         transfer.Transfer(signedValue, "m_PathID");
                         transfer.Transfer(unsignedValue, "m_Unsigned");
                     }};
    EXPECT_EQ(Written(kNoTransferFlags, [&](JsonWriteTransfer& transfer) { transfer.Transfer(reference, "r", kHex64MetaFlag); }),
              "{\"r\":{\"m_FileID\":2,\"m_PathID\":\"0200000000000000\",\"m_Unsigned\":\"ff00000000000000\"}}");
    EXPECT_EQ(Written(kNoTransferFlags, [&](JsonWriteTransfer& transfer) { transfer.Transfer(reference, "r"); }),
              "{\"r\":{\"m_FileID\":2,\"m_PathID\":2,\"m_Unsigned\":255}}");
}

TEST(JsonWriteTransfer, ExcludedFieldsAreLeftOutOnlyWithTheOmitFlag)
{
    int32_t value = 4;
    Record inner{[&](JsonWriteTransfer& transfer) { transfer.Transfer(value, "member"); }};
    // The same callback serves both runs, so the transfer flags given to the writer are the only
    // difference between them.
    const auto write = [&](JsonWriteTransfer& transfer)
    {
        transfer.Transfer(value, "kept");
        transfer.Transfer(value, "excluded", kJsonExcludedMetaFlag);
        transfer.Transfer(inner, "excludedRecord", kJsonExcludedMetaFlag);
        transfer.Transfer(value, "last");
    };
    // The excluded record disappears with its name and contents, leaving no empty object behind,
    // and "last" shows that the fields after it are still written.
    EXPECT_EQ(Written(kTransferJsonOmitExcluded, write), "{\"kept\":4,\"last\":4}");
    // Without the omit flag the excluded field is written whole: its members inherit the flag but are not
    // left out for it.
    EXPECT_EQ(Written(kNoTransferFlags, write), "{\"kept\":4,\"excluded\":4,\"excludedRecord\":{\"member\":4},\"last\":4}");
}

TEST(JsonWriteTransfer, DoublesUseTheShortestRoundTripFormAndNonFiniteTokens)
{
    struct DoubleCase
    {
        double value;
        const char* expected;
    };
    // The rows mark where the notation changes: 1e20 is written out in full but 1e21 has an
    // exponent, and 0.000001 stays plain while 1.5e-7 does not. Whole numbers in plain form get
    // ".0", negative zero loses its sign, and the non-finite values are bare words without quotes,
    // which standard JSON does not have.
    const DoubleCase kCases[] = {
        {static_cast<double>(1.0f), "{\"v\":1.0}"},
        {static_cast<double>(0.1f), "{\"v\":0.10000000149011612}"},
        {0.1, "{\"v\":0.1}"},
        {-0.0, "{\"v\":0.0}"},
        {1e20, "{\"v\":100000000000000000000.0}"},
        {1e21, "{\"v\":1e21}"},
        {0.000001, "{\"v\":0.000001}"},
        {1.5e-7, "{\"v\":1.5e-7}"},
        {-2.25, "{\"v\":-2.25}"},
        {std::numeric_limits<double>::quiet_NaN(), "{\"v\":NaN}"},
        {std::numeric_limits<double>::infinity(), "{\"v\":Infinity}"},
        {-std::numeric_limits<double>::infinity(), "{\"v\":-Infinity}"},
    };
    for (const DoubleCase& doubleCase : kCases)
    {
        SCOPED_TRACE(doubleCase.expected);
        EXPECT_EQ(WrittenDouble(doubleCase.value), doubleCase.expected);
    }

    // Float fields show their widened double.
    float tenth = 0.1f;
    float negativeZero = -0.0f;
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Written(kNoTransferFlags,
                      [&](JsonWriteTransfer& transfer)
                      {
                          transfer.Transfer(tenth, "a");
                          transfer.Transfer(negativeZero, "b");
                          transfer.Transfer(nan, "c");
                      }),
              "{\"a\":0.10000000149011612,\"b\":0.0,\"c\":NaN}");
}

TEST(JsonWriteTransfer, StringsStopAtNulAndEscapeOnlyQuotesBackslashesAndControlBytes)
{
    // The explicit length keeps the NUL and the b inside the string. Built from the literal alone,
    // it would end at the NUL already, and the test would not show that the writer stops there.
    core::string withNul("a\0b", 3);
    // The space after \x7f is needed: a hex escape in C++ takes as many hex digits as follow, and
    // the letters c, a and f would be read as part of it. The expected text has the same space.
    core::string special("\"\\/\b\t\n\f\r\x01\x1f\x7f caf\xc3\xa9");
    const std::string json = Written(kNoTransferFlags,
                                     [&](JsonWriteTransfer& transfer)
                                     {
                                         transfer.TransferString(withNul, "nul");
                                         transfer.TransferString(special, "special");
                                     });
    EXPECT_EQ(json, "{\"nul\":\"a\",\"special\":\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001F\x7f caf\xc3\xa9\"}");
}

TEST(JsonWriteTransfer, FieldsWithTheSameNameAreAllKeptInOrder)
{
    int32_t first = 1;
    int32_t second = 2;
    // The second "x" neither replaces the first nor is refused: the writer appends it as another
    // member, so keeping names unique is left to the code that calls it.
    const std::string json = Written(kNoTransferFlags,
                                     [&](JsonWriteTransfer& transfer)
                                     {
                                         transfer.Transfer(first, "x");
                                         transfer.Transfer(second, "x");
                                     });
    EXPECT_EQ(json, "{\"x\":1,\"x\":2}");
}

TEST(JsonWriteTransfer, AssignStringReplacesTheCurrentNode)
{
    // The string is assigned from inside the record's own callback, when the current node is the
    // one opened for "name". The member therefore ends up holding a string and not an object.
    Record named{[](JsonWriteTransfer& transfer) { transfer.AssignString("instead"); }};
    const std::string json = Written(kNoTransferFlags, [&](JsonWriteTransfer& transfer) { transfer.Transfer(named, "name"); });
    EXPECT_EQ(json, "{\"name\":\"instead\"}");
}

TEST(JsonWriteTransfer, AppendingToAScalarNodeLogsAndDropsTheValueThenWritingGoesOn)
{
    int32_t value = 5;
    // The first call turns the record's node into a string, which cannot hold members, so the
    // Transfer after it has nowhere to put its value.
    Record broken{[&](JsonWriteTransfer& transfer)
                  {
                      transfer.AssignString("scalar");
                      transfer.Transfer(value, "lost");
                  }};
    // Created before the writing starts, so that the message logged on the way is caught.
    LogCapture log;
    const std::string json = Written(kNoTransferFlags,
                                     [&](JsonWriteTransfer& transfer)
                                     {
                                         transfer.Transfer(broken, "broken");
                                         // Written once the record has returned. It lands in the
                                         // root, which shows that the failed append inside
                                         // "broken" did not upset the writer's place in the
                                         // document.
                                         transfer.Transfer(value, "after");
                                     });
    EXPECT_TRUE(log.Contains("Unexpected node type.")) << log.Text();
    // The string assigned first survives the failed append, and "lost" leaves no trace, neither as
    // a name nor as a value.
    EXPECT_EQ(json, "{\"broken\":\"scalar\",\"after\":5}");
}

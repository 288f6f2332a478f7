// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Json/JsonReadTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One field for each basic kind the transfers handle, plus a string. Everything starts at zero,
// false or empty, so a field that reading misses stays recognisable next to the values from
// NonDefaultBasics.
struct Basics
{
    int8_t m_SInt8 = 0;
    uint8_t m_UInt8 = 0;
    int16_t m_SInt16 = 0;
    uint16_t m_UInt16 = 0;
    int32_t m_SInt32 = 0;
    uint32_t m_UInt32 = 0;
    int64_t m_SInt64 = 0;
    uint64_t m_UInt64 = 0;
    float m_Float = 0.0f;
    double m_Double = 0.0;
    bool m_Bool = false;
    core::string m_String;

    static const char* GetTypeString() { return "Basics"; }
    // A template, so that the same field list drives the writer and the reader. Members are
    // matched by these exact names, and several tests below spell them out in hand-written JSON,
    // so renaming one here means changing those texts too.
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

// Each value differs from its default in Basics, so a field that is not read back shows. The
// integers sit at the end of their range, 0.1f has no exact binary form and therefore tests the
// float to double to text path, and -1.0e300 would not fit in a float.
Basics NonDefaultBasics()
{
    Basics basics;
    basics.m_SInt8 = -128;
    basics.m_UInt8 = 255;
    basics.m_SInt16 = -32768;
    basics.m_UInt16 = 65535;
    basics.m_SInt32 = std::numeric_limits<int32_t>::min();
    basics.m_UInt32 = 4294967295u;
    basics.m_SInt64 = std::numeric_limits<int64_t>::min();
    basics.m_UInt64 = std::numeric_limits<uint64_t>::max();
    basics.m_Float = 0.1f;
    basics.m_Double = -1.0e300;
    basics.m_Bool = true;
    basics.m_String = "text";
    return basics;
}

// Nesting, containers and inherited meta flags in one type.
struct Composite
{
    Basics m_Basics;
    std::vector<int32_t> m_Numbers;
    dynamic_array<Basics> m_Records;
    std::vector<std::vector<core::string>> m_Nested;
    std::map<core::string, int32_t> m_Map;
    std::pair<int32_t, core::string> m_Pair;
    // A byte that appears in the JSON as true or false only because Transfer passes
    // kBoolByteMetaFlag for it; without the flag it would be a number.
    uint8_t m_Flag = 0;
    int64_t m_Hex = 0;

    static const char* GetTypeString() { return "Composite"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Comes before the first field so that "serializedVersion": "2" is the first member of the
        // written object.
        transfer.SetVersion(2);
        transfer.Transfer(m_Basics, "m_Basics");
        transfer.TransferArray(m_Numbers, "m_Numbers");
        transfer.TransferArray(m_Records, "m_Records");
        transfer.Transfer(m_Nested, "m_Nested");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Pair, "m_Pair");
        transfer.Transfer(m_Flag, "m_Flag", kBoolByteMetaFlag);
        transfer.Transfer(m_Hex, "m_Hex", kHex64MetaFlag);
    }
};

// Wraps the value as the only member of the root object, so an int32_t 7 gives {"v":7}. Options 0
// selects the compact form, which keeps the texts free of layout. The result is copied into a
// std::string because the writer and its output end with this call.
template <class T> std::string WriteField(T& value)
{
    JsonWriteTransfer writer(kNoTransferFlags);
    writer.Transfer(value, "v");
    core::string output;
    writer.OutputToString(output, 0);
    return std::string(output.c_str(), output.size());
}

// Reads the member "v", the name WriteField writes. A text without that member leaves `value` as
// the caller set it, which the callers use to tell a kept value from a converted one.
template <class T> void ReadField(const std::string& json, T& value, TransferMetaFlags metaFlags = kNoMetaFlags)
{
    JsonReadTransfer reader(json.c_str(), kNoTransferFlags, kMemDefault);
    reader.Transfer(value, "v", metaFlags);
}

// Writes `original`, reads the text into `fresh`, writes that again: both texts.
template <class T> std::pair<std::string, std::string> RoundTrip(T original, T fresh)
{
    const std::string first = WriteField(original);
    ReadField(first, fresh);
    // Comparing texts spares T an equality operator. A value lost in reading shows only if the
    // original differs from `fresh`, and a field the writer left out would be absent from both
    // texts, so the exact values are checked separately in RoundTripKeepsExactValues.
    return {first, WriteField(fresh)};
}

// The std::function hides the type under test, so cases of unrelated types fit in one table.
// Nothing is written or read until `run` is called in the loop.
struct RoundTripCase
{
    const char* name;
    std::function<std::pair<std::string, std::string>()> run;
};
} // namespace

TEST(JsonReadTransfer, WrittenValuesOfEveryKindReadBackToTheSameText)
{
    const RoundTripCase cases[] = {
        {"basics", [] { return RoundTrip(NonDefaultBasics(), Basics{}); }},
        {"composite",
         []
         {
             Composite composite;
             composite.m_Basics = NonDefaultBasics();
             composite.m_Numbers = {1, -2, 3};
             composite.m_Records.push_back(NonDefaultBasics());
             // A record of defaults after one of extremes: if state leaked from one element to the
             // next, the second record would carry values of the first.
             composite.m_Records.push_back(Basics{});
             // The empty list in the middle has to be written as [] and not skipped, or {"c"}
             // would move from index 2 to index 1.
             composite.m_Nested = {{"a", "b"}, {}, {"c"}};
             composite.m_Map = {{"one", 1}, {"two", 2}};
             composite.m_Pair = {7, "seven"};
             // Written as true and read as 1. Any other non-zero byte would also be written as
             // true, so only 0 and 1 keep their value under this flag.
             composite.m_Flag = 1;
             // Under kHex64MetaFlag the bytes are written in memory order: on a little-endian
             // machine -2 becomes "feffffffffffffff", not "fffffffffffffffe".
             composite.m_Hex = -2;
             return RoundTrip(composite, Composite{});
         }},
        {"Vector2f", [] { return RoundTrip(Vector2f(1.5f, -2.0f), Vector2f{}); }},
        {"Vector3f", [] { return RoundTrip(Vector3f(1.0f, 2.0f, 3.25f), Vector3f{}); }},
        {"Vector4f", [] { return RoundTrip(Vector4f(1.0f, 2.0f, 3.0f, 4.0f), Vector4f{}); }},
        {"Quaternionf", [] { return RoundTrip(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf{}); }},
        {"AABB", [] { return RoundTrip(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), AABB{}); }},
        {"Rectf", [] { return RoundTrip(Rectf(1, 2, 30, 40), Rectf{}); }},
        {"ColorRGBAf", [] { return RoundTrip(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), ColorRGBAf{}); }},
        {"ColorRGBA32", [] { return RoundTrip(ColorRGBA32(1, 2, 3, 250), ColorRGBA32{}); }},
        {"Hash128",
         []
         {
             Hash128 hash;
             // The two halves hold sixteen different bytes between them, so a byte or half that
             // comes back in the wrong place changes the second text.
             hash.u64[0] = 0x0123456789abcdefull;
             hash.u64[1] = 0xfedcba9876543210ull;
             return RoundTrip(hash, Hash128{});
         }},
        {"GUID",
         []
         {
             GUID guid;
             guid.data[0] = 1;
             guid.data[3] = 0xffffffffu;
             return RoundTrip(guid, GUID{});
         }},
        {"Matrix4x4f",
         []
         {
             Matrix4x4f matrix{};
             // Gives sixteen distinct values from -7.5 to 7.5, none of them zero and all exact in
             // a float. An element that is skipped or lands in another slot therefore changes the
             // second text.
             for (int i = 0; i < 16; ++i)
                 matrix[i] = static_cast<float>(i) - 7.5f;
             return RoundTrip(matrix, Matrix4x4f{});
         }},
        {"Gradient",
         []
         {
             Gradient gradient;
             gradient.m_Keys[0] = ColorRGBAf(1, 0, 0, 0.5f);
             gradient.m_ColorTimes[1] = 30000;
             gradient.m_Mode = 1;
             return RoundTrip(gradient, Gradient{});
         }},
        {"AnimationCurve",
         []
         {
             const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(2.0f, -1.0f)};
             return RoundTrip(AnimationCurve(keys, keys + 2, kMemDefault), AnimationCurve(kMemDefault));
         }},
        {"InternedString", [] { return RoundTrip(InternedString("Player/Spine \xc3\xa9", kMemString), InternedString()); }},
        {"StreamedResource",
         []
         {
             StreamedResource resource;
             resource.m_Source = "archive:/Audio/clip.resource";
             // Bit 40 lies above the low 32 bits, so an offset cut to 32 bits anywhere on the way
             // would come back as 0.
             resource.m_Offset = 1ull << 40;
             resource.m_Size = 4096;
             return RoundTrip(resource, StreamedResource{});
         }},
        {"BitField",
         []
         {
             BitField bits;
             // Sets the highest and the lowest bit. The value is above the int32_t maximum, so
             // going through a signed 32-bit number would not preserve it.
             bits.m_Bits = 0x80000001u;
             return RoundTrip(bits, BitField{});
         }},
    };
    for (const RoundTripCase& testCase : cases)
    {
        const auto [first, second] = testCase.run();
        // The case name goes into the message because all the types share this one assertion.
        EXPECT_EQ(first, second) << testCase.name;
    }
}

TEST(JsonReadTransfer, RoundTripKeepsExactValues)
{
    Composite original;
    original.m_Basics = NonDefaultBasics();
    original.m_Map = {{"k", 5}};
    // The lowest value plus one has different bytes at its two ends: 01 first and 80 last in
    // little-endian memory. Reading the hexadecimal digits in the opposite byte order would give
    // another number.
    original.m_Hex = std::numeric_limits<int64_t>::min() + 1;
    Composite read;
    ReadField(WriteField(original), read);
    EXPECT_EQ(read.m_Basics.m_SInt64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(read.m_Basics.m_UInt64, std::numeric_limits<uint64_t>::max());
    // An exact comparison is right here: every float is exactly representable as a double, so
    // widening on write and narrowing on read must return the same bits as long as the text keeps
    // the double.
    EXPECT_EQ(read.m_Basics.m_Float, 0.1f);
    EXPECT_EQ(read.m_Basics.m_Double, -1.0e300);
    EXPECT_EQ(read.m_Basics.m_SInt8, -128);
    EXPECT_EQ(read.m_Hex, std::numeric_limits<int64_t>::min() + 1);
    // Checked before the lookup below, since operator[] on a std::map inserts a missing key and
    // would change the size.
    EXPECT_EQ(read.m_Map.size(), 1u);
    EXPECT_EQ(read.m_Map["k"], 5);
}

TEST(JsonReadTransfer, MissingMembersKeepValuesAndExtraMembersAreIgnored)
{
    Basics basics = NonDefaultBasics();
    JsonReadTransfer reader("{\"m_SInt32\": 9, \"extra\": [1, {\"x\": 2}], \"m_string\": \"wrong case\"}", kNoTransferFlags,
                            kMemDefault);
    // Called on the object itself and not through reader.Transfer, so the fields are looked up
    // directly in the root object with no enclosing member.
    basics.Transfer(reader);
    EXPECT_EQ(basics.m_SInt32, 9);
    EXPECT_EQ(basics.m_SInt8, -128);
    EXPECT_EQ(basics.m_UInt64, std::numeric_limits<uint64_t>::max());
    // The text holds "m_string", which does not match "m_String": names are compared with their
    // case.
    EXPECT_STREQ(basics.m_String.c_str(), "text");
    // Tells about the latest field step only. That was m_String, the last field of Basics, which
    // the text lacks, although m_SInt32 was read earlier in the same pass.
    EXPECT_FALSE(reader.DidReadLastField());
    int32_t value = 0;
    // Asks for a member that was already read, after later lookups failed: a member is not used up
    // by reading it, and fields need not be requested in text order.
    reader.Transfer(value, "m_SInt32");
    EXPECT_TRUE(reader.DidReadLastField());
}

// `json` is the bare value, which ExpectConversions wraps in an object. `read` returns text, so
// results of every type can be compared with the one `expected` column.
struct ConversionCase
{
    const char* json;
    std::function<std::string(const std::string&)> read;
    const char* expected;
};

// Builds the reading step for one target type. The flags are captured by value because the
// returned function runs long after this call has ended.
template <class T> std::function<std::string(const std::string&)> ReadAs(TransferMetaFlags metaFlags = kNoMetaFlags)
{
    return [metaFlags](const std::string& json)
    {
        T value{};
        if constexpr (std::is_same_v<T, core::string>)
        {
            // A marker that is neither empty nor a possible result of the rows, so an expected ""
            // proves that null or {} emptied the string and did not leave it alone.
            value = "unchanged";
            ReadField(json, value, metaFlags);
            return std::string(value.c_str());
        }
        else
        {
            // Only the 64-bit types start from 77. Narrower types start from 0, so a row expecting
            // "0" for them cannot tell a value that was kept from one that was set to zero.
            if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>)
                value = 77; // the 64-bit rows keep the value for kinds they cannot use
            ReadField(json, value, metaFlags);
            // std::to_string promotes bool and the 8-bit types to int, so they print as numbers
            // and not as characters. Floating-point values get six decimals, which is why the rows
            // expect "1.500000" for 1.5.
            return std::to_string(value);
        }
    };
}

// Each case's value read as the member "v" of an object.
template <size_t N> void ExpectConversions(const ConversionCase (&cases)[N])
{
    for (const ConversionCase& testCase : cases)
    {
        const std::string json = std::string("{\"v\": ") + testCase.json + "}";
        // `expected` is a C string, but the other side is a std::string, so the contents are
        // compared and not the pointers.
        EXPECT_EQ(testCase.read(json), testCase.expected) << json;
    }
}

// Integer fields take the leading number of a string, so " -4x" gives -4. JSON true gives 0 in a
// number field unless kBoolByteMetaFlag is set, as "true" does for a uint32_t that has the flag.
// For null, arrays and other unusable kinds the fields up to 32 bits end at 0, while the 64-bit
// ones keep their 77.
TEST(JsonReadTransfer, ValuesOfOtherJsonKindsConvertByFixedRules)
{
    // The hexadecimal rows need a string of exactly 16 digits in either case: "0100000000000000"
    // is 1 because the first pair is the lowest byte, while "01", a trailing g or a plain number
    // leaves 77. A float read from a string stops before the exponent, so "1.5e3" in quotes gives
    // 1.5 but the bare number gives 1500.
    const ConversionCase cases[] = {
        {"7", ReadAs<int32_t>(), "7"},
        {"-7", ReadAs<int32_t>(), "-7"},
        {"2.9", ReadAs<int32_t>(), "2"},
        {"-2.9", ReadAs<int32_t>(), "-2"},
        {"NaN", ReadAs<int32_t>(), "0"},
        {"\"12\"", ReadAs<int32_t>(), "12"},
        {"\" -4x\"", ReadAs<int32_t>(), "-4"},
        {"true", ReadAs<int32_t>(), "0"},
        {"null", ReadAs<int32_t>(), "0"},
        {"{\"a\": 1}", ReadAs<int32_t>(), "0"},
        {"-1", ReadAs<uint32_t>(), "0"},
        {"\"true\"", ReadAs<uint32_t>(kBoolByteMetaFlag), "1"},
        {"\"TRUE\"", ReadAs<uint32_t>(), "0"},
        {"true", ReadAs<uint8_t>(kBoolByteMetaFlag), "1"},
        {"true", ReadAs<uint8_t>(), "0"},
        {"\"True\"", ReadAs<bool>(), "1"},
        {"\"yes\"", ReadAs<bool>(), "0"},
        {"0.5", ReadAs<bool>(), "1"},
        {"null", ReadAs<bool>(), "0"},
        {"9007199254740993", ReadAs<int64_t>(), "9007199254740993"},
        {"1.5e10", ReadAs<int64_t>(), "15000000000"},
        {"null", ReadAs<int64_t>(), "77"},
        {"[1]", ReadAs<uint64_t>(), "77"},
        {"\"-12\"", ReadAs<int64_t>(), "-12"},
        {"-1", ReadAs<uint64_t>(), "0"},
        {"\"0100000000000000\"", ReadAs<int64_t>(kHex64MetaFlag), "1"},
        {"\"FFFFFFFFFFFFFFFF\"", ReadAs<uint64_t>(kHex64MetaFlag), "18446744073709551615"},
        {"\"01\"", ReadAs<int64_t>(kHex64MetaFlag), "77"},
        {"\"010000000000000g\"", ReadAs<int64_t>(kHex64MetaFlag), "77"},
        {"1", ReadAs<int64_t>(kHex64MetaFlag), "77"},
        {"\"1.5e3\"", ReadAs<float>(), "1.500000"},
        {"1.5e3", ReadAs<float>(), "1500.000000"},
        {"false", ReadAs<float>(), "0.000000"},
        {"\"-2.25\"", ReadAs<double>(), "-2.250000"},
        {"2.5", ReadAs<core::string>(), "2.500000"},
        {"3000000000", ReadAs<core::string>(), "3000000000"},
        {"-5000000000", ReadAs<core::string>(), "-5000000000"},
        {"true", ReadAs<core::string>(), "true"},
        {"{}", ReadAs<core::string>(), ""},
        {"null", ReadAs<core::string>(), ""},
        {"\"a\\u0000b\"", ReadAs<core::string>(), "a"},
    };
    ExpectConversions(cases);
}

// Numbers out of an integer field's range read as the nearest value the field holds; fractions are truncated
// toward zero.
TEST(JsonReadTransfer, NumbersIntoIntegerFieldsAreTruncatedTowardZeroAndClamped)
{
    // Converting an out-of-range double to an integer is undefined in C++, so the limits have to
    // be applied before the cast. Truncation matters at the edges too: 127.9 into an int8_t is 127
    // and -129.9 ends at -128. NaN has no nearest value and becomes 0.
    const ConversionCase cases[] = {
        {"-5.5", ReadAs<int32_t>(), "-5"},
        {"5.5", ReadAs<int32_t>(), "5"},
        {"-0.5", ReadAs<int32_t>(), "0"},
        {"1e99", ReadAs<int32_t>(), "2147483647"},
        {"-1e99", ReadAs<int32_t>(), "-2147483648"},
        {"3000000000", ReadAs<int32_t>(), "2147483647"},
        {"-3000000000", ReadAs<int32_t>(), "-2147483648"},
        {"2147483647.9", ReadAs<int32_t>(), "2147483647"},
        {"Infinity", ReadAs<int32_t>(), "2147483647"},
        {"-Infinity", ReadAs<int32_t>(), "-2147483648"},
        {"70000", ReadAs<int16_t>(), "32767"},
        {"-70000", ReadAs<int16_t>(), "-32768"},
        {"-129.9", ReadAs<int8_t>(), "-128"},
        {"127.9", ReadAs<int8_t>(), "127"},
        {"256", ReadAs<uint8_t>(), "255"},
        {"-5.5", ReadAs<uint8_t>(), "0"},
        {"65535.5", ReadAs<uint16_t>(), "65535"},
        {"1e99", ReadAs<uint32_t>(), "4294967295"},
        {"-1e99", ReadAs<uint32_t>(), "0"},
        {"4294967295", ReadAs<uint32_t>(), "4294967295"},
        {"1e99", ReadAs<int64_t>(), "9223372036854775807"},
        {"-1e99", ReadAs<int64_t>(), "-9223372036854775808"},
        {"-5.5", ReadAs<int64_t>(), "-5"},
        {"18446744073709551615", ReadAs<int64_t>(), "9223372036854775807"},
        {"1e99", ReadAs<uint64_t>(), "18446744073709551615"},
        {"18446744073709551615", ReadAs<uint64_t>(), "18446744073709551615"},
        {"-5.5", ReadAs<uint64_t>(), "0"},
        {"NaN", ReadAs<int64_t>(), "0"},
    };
    ExpectConversions(cases);
}

TEST(JsonReadTransfer, WrongKindsForCompoundFieldsKeepValuesButCountAsRead)
{
    LogCapture log;
    Vector3f vector(1, 2, 3);
    std::vector<int32_t> numbers{4, 5};
    JsonReadTransfer reader("{\"vector\": 5, \"numbers\": 5, \"empty\": null}", kNoTransferFlags, kMemDefault);
    reader.Transfer(vector, "vector");
    // True means that the member was found, not that its value was usable: the number 5 cannot
    // fill a vector, yet the field counts as read.
    EXPECT_TRUE(reader.DidReadLastField());
    EXPECT_EQ(vector.x, 1.0f);
    EXPECT_EQ(vector.z, 3.0f);
    // Has to be checked before the next read. The same capture goes on to collect the message that
    // the array logs, whereas a compound field of the wrong kind stays silent.
    EXPECT_TRUE(log.Text().empty());

    reader.TransferArray(numbers, "numbers");
    EXPECT_TRUE(reader.DidReadLastField());
    EXPECT_EQ(numbers, (std::vector<int32_t>{4, 5}));
    EXPECT_TRUE(log.Contains("Unexpected node type."));

    // `numbers` still holds {4, 5} at this point, so its being empty afterwards shows that null
    // clears an array, unlike the number 5 above, which left it alone.
    reader.TransferArray(numbers, "empty");
    EXPECT_TRUE(numbers.empty());
}

TEST(JsonReadTransfer, MalformedTextsLeaveEveryFieldUnchangedWithoutMessage)
{
    // Opens 100000 arrays and closes none, so the text is both very deep and incomplete.
    std::string deep(100000, '[');
    const std::string texts[] = {
        "",
        "{",
        "{\"m_SInt32\": 1,}",
        "{\"m_SInt32\": 1} trailing",
        "{\"m_SInt32\": tru}",
        "{\"m_String\": \"unterminated}",
        "{\"m_String\": \"bad escape \\q\"}",
        "{'m_SInt32': 1}",
        "\xff\xfe",
        deep,
    };
    for (const std::string& text : texts)
    {
        // A new capture for every text, set up before the reader exists, so that a message from
        // construction or from any field step would be caught and blamed on the right text.
        LogCapture log;
        Basics basics = NonDefaultBasics();
        JsonReadTransfer reader(text.c_str(), kNoTransferFlags, kMemDefault);
        basics.Transfer(reader);
        // Only the first 40 characters are put in the message, because the deep text is 100000
        // characters long.
        EXPECT_EQ(basics.m_SInt32, std::numeric_limits<int32_t>::min()) << text.substr(0, 40);
        EXPECT_STREQ(basics.m_String.c_str(), "text") << text.substr(0, 40);
        // Holds even for the texts where a complete "m_SInt32": 1 comes before the error: members
        // parsed ahead of the fault are not exposed.
        EXPECT_FALSE(reader.HasChild("m_SInt32"));
        EXPECT_EQ(log.Text(), "") << text.substr(0, 40);
    }
}

TEST(JsonReadTransfer, NestingFarDeeperThanTheStackAllowsIsReadOrRefusedAsAWhole)
{
    // 200000 levels of arrays and of objects beside ordinary fields: a parser that recursed per level would
    // overflow the thread's stack long before the end. The parse keeps its nesting on the heap, and the document
    // is released in one piece.
    constexpr size_t kDepth = 200000;
    std::string objects;
    // Each level adds five characters in front, {"a":, and one closing brace behind, and the
    // innermost value 1 takes the last character. With two levels the text would be {"a":{"a":1}}.
    objects.reserve(kDepth * 6 + 1);
    for (size_t level = 0; level < kDepth; ++level)
        objects += "{\"a\":";
    objects += "1" + std::string(kDepth, '}');
    // The ordinary fields stand on both sides of the deep parts, so reading "after" proves that
    // the parser got through all the arrays and objects and went on normally.
    const std::string text = "{\"m_SInt32\": 7, \"arrays\": " + std::string(kDepth, '[') + std::string(kDepth, ']') +
                             ", \"objects\": " + objects + ", \"m_String\": \"after\"}";
    {
        LogCapture log;
        Basics basics = NonDefaultBasics();
        JsonReadTransfer reader(text.c_str(), kNoTransferFlags, kMemDefault);
        basics.Transfer(reader);
        EXPECT_EQ(basics.m_SInt32, 7);
        EXPECT_STREQ(basics.m_String.c_str(), "after");
        EXPECT_TRUE(reader.HasChild("objects"));
        EXPECT_EQ(log.Text(), "");
    }

    // Cut off inside the arrays, inside the objects and before the last brace: the text is refused whole, so no
    // field of it is read, and nothing overflows on the way to finding that out.
    const size_t cuts[] = {text.find("[[") + kDepth, text.find("{\"a\":") + kDepth * 3, text.size() - 1};
    // The first cut falls after all 200000 opening brackets and before any closing one. The second
    // keeps 600000 characters of the objects, five per level, so 120000 of them are open. The
    // third drops only the brace that closes the root.
    for (const size_t cut : cuts)
    {
        SCOPED_TRACE(cut);
        LogCapture log;
        Basics basics = NonDefaultBasics();
        JsonReadTransfer reader(text.substr(0, cut).c_str(), kNoTransferFlags, kMemDefault);
        basics.Transfer(reader);
        EXPECT_EQ(basics.m_SInt32, std::numeric_limits<int32_t>::min());
        EXPECT_STREQ(basics.m_String.c_str(), "text");
        EXPECT_FALSE(reader.HasChild("arrays"));
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(JsonReadTransfer, WhitespaceAroundTheRootAndNonFiniteLiteralsAreAccepted)
{
    double values[3] = {};
    JsonReadTransfer reader(" \n\t{\"a\": NaN, \"b\": Infinity, \"c\": -Infinity}\r\n ", kNoTransferFlags, kMemDefault);
    reader.Transfer(values[0], "a");
    reader.Transfer(values[1], "b");
    reader.Transfer(values[2], "c");
    // NaN compares unequal to everything, itself included, so it needs std::isnan where the
    // infinities can use EXPECT_EQ.
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(values[1], std::numeric_limits<double>::infinity());
    EXPECT_EQ(values[2], -std::numeric_limits<double>::infinity());
}

TEST(JsonReadTransfer, LargeArraysReadBackInOrder)
{
    std::vector<int32_t> numbers(200000);
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<int32_t>(i * 7) - 1000;
    dynamic_array<Vector3f> vectors(kMemDefault);
    for (int i = 0; i < 20000; ++i)
        vectors.push_back(Vector3f(static_cast<float>(i), 0.5f, -static_cast<float>(i)));

    JsonWriteTransfer writer(kNoTransferFlags);
    writer.TransferArray(numbers, "numbers");
    writer.TransferArray(vectors, "vectors");
    core::string text;
    writer.OutputToString(text, 0);

    // Starts with one element that is not in the written data. If reading appended to the array
    // and did not replace it, the comparison below would fail.
    std::vector<int32_t> readNumbers{1};
    dynamic_array<Vector3f> readVectors(kMemDefault);
    JsonReadTransfer reader(text.c_str(), kNoTransferFlags, kMemDefault);
    reader.TransferArray(readNumbers, "numbers");
    reader.TransferArray(readVectors, "vectors");
    EXPECT_EQ(readNumbers, numbers);
    // An ASSERT, because the loop below indexes readVectors with the other array's size and would
    // run past the end of a shorter one.
    ASSERT_EQ(readVectors.size(), vectors.size());
    for (size_t i = 0; i < vectors.size(); ++i)
    {
        EXPECT_EQ(readVectors[i].x, vectors[i].x);
        EXPECT_EQ(readVectors[i].z, vectors[i].z);
    }
}

TEST(JsonReadTransfer, ArrayElementsMissingMembersAreZeroAndElementsOfWrongKindReadAsZero)
{
    dynamic_array<Vector3f> vectors(kMemDefault);
    std::vector<int32_t> numbers;
    JsonReadTransfer reader("{\"v\": [{\"x\": 1}, 7, {\"y\": 2, \"z\": 3}], \"n\": [1, \"2\", null, [4]]}", kNoTransferFlags,
                            kMemDefault);
    reader.TransferArray(vectors, "v");
    reader.TransferArray(numbers, "n");
    ASSERT_EQ(vectors.size(), 3u);
    EXPECT_EQ(vectors[0].x, 1.0f);
    EXPECT_EQ(vectors[0].y, 0.0f);
    // The element 7 is no object, so this vector keeps the zeros a new element starts with; it
    // must not inherit x = 1 from the element before it.
    EXPECT_EQ(vectors[1].x, 0.0f);
    EXPECT_EQ(vectors[2].z, 3.0f);
    // Elements convert by the same rules as fields: "2" becomes 2, while null and [4] become 0.
    // Each still takes its place, so the positions match the JSON array.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 0, 0}));
}

TEST(JsonReadTransfer, Utf8StringsAndEscapesReadExactly)
{
    // Covers characters that JSON requires to be escaped and UTF-8 sequences of two, three and
    // four bytes. None of the texts holds a NUL, since the writer stores a string only up to its
    // first one.
    const char* const texts[] = {
        "plain",
        "quote \" backslash \\ slash /",
        "controls \b\t\n\f\r\x01\x1f",
        "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
    };
    for (const char* text : texts)
    {
        core::string original(text);
        core::string read;
        ReadField(WriteField(original), read);
        EXPECT_STREQ(read.c_str(), text);
    }
    // Escapes the writer never emits: \u sequences, surrogate pairs and an escaped solidus.
    core::string read;
    // The pair d83d, de00 combines to 0x10000 + (0x3d << 10) + 0x200 = 0x1F600, which is the four
    // bytes f0 9f 98 80. Converting each half on its own would give two invalid three-byte
    // sequences.
    ReadField("{\"v\": \"\\u00e9\\u65e5\\ud83d\\ude00\\/\"}", read);
    EXPECT_STREQ(read.c_str(), "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80/");
}

namespace
{
// Asks for the version twice in one Transfer, so that a lookup that used up the member or fell
// back to the default the second time would show in `second`.
struct JsonReadTransferVersionProbe
{
    int first = 0;
    int second = 0;
    static const char* GetTypeString() { return "VersionProbe"; }
    void Transfer(JsonReadTransfer& transfer)
    {
        // Declares the version the type is at now. It does not replace the stored one: for {}
        // GetVersion still gives 1, while GetDeclaredVersion gives 2.
        transfer.SetVersion(2);
        first = transfer.GetVersion();
        second = transfer.GetVersion();
    }
};
} // namespace

TEST(JsonReadTransfer, VersionIsReadFromNumberOrStringAndDefaultsToOne)
{
    // The string form is what the writer's SetVersion produces; the number form is accepted as
    // well. A negative version counts as missing and gives 1.
    const std::pair<const char*, int> cases[] = {
        {"{}", 1}, {"{\"serializedVersion\": \"2\"}", 2}, {"{\"serializedVersion\": 2}", 2}, {"{\"serializedVersion\": -1}", 1}};
    for (const auto& [member, expected] : cases)
    {
        JsonReadTransferVersionProbe probe;
        const std::string json = std::string("{\"v\": ") + member + "}";
        JsonReadTransfer reader(json.c_str(), kNoTransferFlags, kMemDefault);
        reader.Transfer(probe, "v");
        EXPECT_EQ(probe.first, expected) << member;
        EXPECT_EQ(probe.second, expected) << member;
        EXPECT_EQ(reader.GetDeclaredVersion(), 2);
    }
}

TEST(JsonReadTransfer, RenamedFieldsAreFoundUnderTheirRegisteredOldNames)
{
    // The conversion is found through the type name, so the first argument must equal what
    // Renamed::GetTypeString returns.
    RegisterFieldNameConversion("JsonReadRenamed", "m_Old", "m_New");
    // C++ does not allow member templates in a local class, so Transfer takes the reader type
    // directly.
    struct Renamed
    {
        int32_t m_New = 0;
        static const char* GetTypeString() { return "JsonReadRenamed"; }
        void Transfer(JsonReadTransfer& transfer) { transfer.Transfer(m_New, "m_New"); }
    };
    Renamed onlyOld;
    Renamed both;
    JsonReadTransfer reader("{\"a\": {\"m_Old\": 3}, \"b\": {\"m_Old\": 3, \"m_New\": 4}}", kNoTransferFlags, kMemDefault);
    reader.Transfer(onlyOld, "a");
    reader.Transfer(both, "b");
    EXPECT_EQ(onlyOld.m_New, 3);
    // The current name wins although "m_Old" comes first in the object: the old name is a fallback
    // for when "m_New" is absent.
    EXPECT_EQ(both.m_New, 4);

    // The reader's own registry is consulted first; root fields have no enclosing type and no conversions.
    FieldNameConversionRegistry own;
    own.Register("JsonReadRenamed", "m_Older", "m_New");
    Renamed viaOwn;
    int32_t root = 0;
    JsonReadTransfer ownReader("{\"a\": {\"m_Older\": 5}, \"m_Old\": 6}", kNoTransferFlags, kMemDefault);
    // The reader is given the address of `own`, which is declared before the reader and so is
    // destroyed after it.
    ownReader.SetConversionRegistry(&own);
    ownReader.Transfer(viaOwn, "a");
    ownReader.Transfer(root, "m_New");
    EXPECT_EQ(viaOwn.m_New, 5);
    // The root does hold "m_Old", and the conversion to "m_New" is registered, but only for fields
    // inside a JsonReadRenamed. The lookup at the root therefore finds nothing and the 0 stays.
    EXPECT_EQ(root, 0);
}

TEST(JsonReadTransfer, ExcludedFieldsAreSkippedOnlyWhenAsked)
{
    for (const TransferFlags flags : {kNoTransferFlags, kTransferJsonOmitExcluded})
    {
        int32_t value = 1;
        JsonReadTransfer reader("{\"v\": 2}", flags, kMemDefault);
        reader.Transfer(value, "v", kJsonExcludedMetaFlag);
        // The meta flag alone excludes nothing; it takes the transfer flag as well, the same pair
        // of conditions the writer checks in BeginField. A skipped field keeps its 1 and does not
        // count as read.
        EXPECT_EQ(value, flags == kNoTransferFlags ? 2 : 1);
        EXPECT_EQ(reader.DidReadLastField(), flags == kNoTransferFlags);
    }
}

TEST(JsonReadTransfer, ArrayRootHandsOutElementsPositionally)
{
    int32_t value = 9;
    JsonReadTransfer reader("[1, 2]", kNoTransferFlags, kMemDefault);
    reader.Transfer(value, "a");
    EXPECT_EQ(value, 9);
    // Under an array HasChild moves on by one element per call and ignores the name. Two elements
    // give true twice and then false, which also shows that the named Transfer above used up none
    // of them.
    EXPECT_TRUE(reader.HasChild(nullptr));
    EXPECT_TRUE(reader.HasChild("ignored"));
    EXPECT_FALSE(reader.HasChild(nullptr));

    // A validly nested text far deeper than any type is parsed and released without deep recursion.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    JsonReadTransfer deepReader(deep.c_str(), kNoTransferFlags, kMemDefault);
    // However deep the text is, the root array has a single element, so the second call already
    // finds none.
    EXPECT_TRUE(deepReader.HasChild(nullptr));
    EXPECT_FALSE(deepReader.HasChild(nullptr));
}

TEST(JsonReadTransfer, InPlaceParsingReadsFromTheCallersBuffer)
{
    // A writable array and not a string literal, because parsing in place may store the decoded
    // text over the source: the backslash and n become one newline byte. It has to outlive the
    // reader.
    char text[] = "{\"s\": \"a\\nb\", \"n\": 4}";
    core::string read;
    int32_t number = 0;
    JsonReadTransfer reader(text, kNoTransferFlags, kMemDefault, true);
    reader.Transfer(read, "s");
    reader.Transfer(number, "n");
    EXPECT_STREQ(read.c_str(), "a\nb");
    EXPECT_EQ(number, 4);
}

TEST(JsonReadTransfer, MapsAreReplacedByTheJsonPairsAndKeepTheirEntriesOnAWrongKind)
{
    LogCapture log;
    std::map<core::string, int32_t> map{{"old", 1}};
    JsonReadTransfer reader("{\"m\": [{\"first\": \"a\", \"second\": 2}, {\"first\": \"a\", \"second\": 3}, {\"second\": 4}],"
                            " \"bad\": \"text\"}",
                            kNoTransferFlags, kMemDefault);
    reader.Transfer(map, "m");
    // The keys are "a" and "", so a size of 2 also proves that "old" was removed; merging into the
    // existing entries would give 3.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map["a"], 2); // the first of two equal keys stays
    EXPECT_EQ(map[""], 4);  // a pair without "first" keeps its default key
    // Repeated keys and pairs with a missing half are accepted silently; only the wrong kind below
    // logs.
    EXPECT_TRUE(log.Text().empty());

    reader.Transfer(map, "bad");
    // The wrong kind is noticed before the map is cleared, so both entries from the previous read
    // survive.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(log.Contains("Unexpected node type."));
}

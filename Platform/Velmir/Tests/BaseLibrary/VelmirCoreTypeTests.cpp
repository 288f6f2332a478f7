// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/Tests/BaseLibrary/VelmirBaseTestSupport.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace VelmirTests
{
namespace
{
// Checks text formatting and parsing, boxing, enums, strings, StringBuilder and exceptions by
// calling the managed methods and turning what comes back into native values. The helpers of the
// fixture make the boxes, strings and char arrays that go into the slots, and copy returned text
// into std::string for comparison. Static methods are called with a null receiver; methods of a
// primitive run either on the address of a raw value or on a box. Where several overloads share a
// name and parameter count, CallOverload picks one by its parameter types.
class VelmirCoreTypes : public VelmirRuntimeTest
{
protected:
    static VelmirClass* Corlib(VelmirCorlibClass id) { return VelmirGetCorlibClass(id); }
    // T must have the width of the class named by id, since boxing gets nothing but an address.
    // That is why an Int64 argument is written as int64_t(9) and not as 9.
    template <typename T> static VelmirObject* Box(VelmirCorlibClass id, T value) { return VelmirValueBox(Corlib(id), &value); }
    static std::string Text(VelmirObject* string) { return VelmirStringToUTF8(static_cast<VelmirString*>(string)); }
    static VelmirString* S(const char* text) { return VelmirStringNew(text); }

    // String.Format through the managed method with up to three arguments.
    static CallResult Format(const char* format, std::vector<VelmirObject*> arguments)
    {
        std::vector<void*> slots = {S(format)};
        for (VelmirObject* argument : arguments)
            slots.push_back(argument);
        return Call(nullptr, Corlib(kVelmirCorlibString), "Format", slots);
    }
    // Widens each byte to one UTF-16 unit, so the separators passed in must be ASCII. The 2 is the
    // size of a Char.
    static VelmirArray* Chars(const char* chars)
    {
        VelmirArray* array = VelmirArrayNew(Corlib(kVelmirCorlibChar), std::strlen(chars));
        for (size_t i = 0; chars[i] != 0; ++i)
            static_cast<char16_t*>(VelmirArrayAddressAt(array, 2, 0))[i] = static_cast<char16_t>(chars[i]);
        return array;
    }
    static std::vector<std::string> Strings(VelmirObject* array)
    {
        std::vector<std::string> out;
        auto* a = static_cast<VelmirArray*>(array);
        // The elements are references, so the address of an element points to a string pointer and
        // has to be read once more to reach the string.
        for (uintptr_t i = 0; i < VelmirArrayGetLength(a); ++i)
            out.push_back(VelmirStringToUTF8(*static_cast<VelmirString**>(VelmirArrayAddressAt(a, 8, i))));
        return out;
    }
};

// An item is first formatted and then padded to its width: in "a{0,3:D2}b" the value 9 becomes
// "09" and then " 09". A negative width pads on the right. Doubled braces stand for literal ones,
// so "{{{0}}}" with 5 gives "{5}".
TEST_F(VelmirCoreTypes, CompositeFormattingTable)
{
    struct Case
    {
        const char* format;
        VelmirObject* argument;
        const char* expected;
    };
    // Several rows pin down rounding that carries into a new digit: 999.9996 with F3 becomes
    // 1000.000, and 9.96 with E1 becomes 1.0E+001 with the exponent raised. E writes at least
    // three exponent digits and G at least two. X shows a negative Int32 as its 32-bit pattern, so
    // -1 gives FFFFFFFF. A null argument adds no text.
    const Case cases[] = {
        {"{0}", Box(kVelmirCorlibInt32, 42), "42"},
        {"{0,6}", Box(kVelmirCorlibInt32, 42), "    42"},
        {"{0,-6}|", Box(kVelmirCorlibInt32, 42), "42    |"},
        {"{0:F2}", Box(kVelmirCorlibDouble, 3.14159), "3.14"},
        {"{0:D4}", Box(kVelmirCorlibInt32, 7), "0007"},
        {"{0:X}", Box(kVelmirCorlibInt32, 255), "FF"},
        {"{0:x4}", Box(kVelmirCorlibInt32, 255), "00ff"},
        {"{0:X}", Box(kVelmirCorlibInt32, -1), "FFFFFFFF"},
        {"{{{0}}}", Box(kVelmirCorlibInt32, 5), "{5}"},
        {"{0:N2}", Box(kVelmirCorlibDouble, 1234567.891), "1,234,567.89"},
        {"{0:N0}", Box(kVelmirCorlibInt32, -1234567), "-1,234,567"},
        {"{0:E2}", Box(kVelmirCorlibDouble, 12345.0), "1.23E+004"},
        {"{0:G3}", Box(kVelmirCorlibDouble, 12345.0), "1.23E+04"},
        {"{0:G}", Box(kVelmirCorlibSingle, 0.5f), "0.5"},
        {"{0:F1}", Box(kVelmirCorlibSingle, 2.25f), "2.3"}, // ties round away from zero
        {"{0:F2}", Box(kVelmirCorlibDouble, 0.125), "0.13"},
        {"{0:F2}", Box(kVelmirCorlibDouble, 1.005), "1.00"}, // 1.005 is a little less in binary
        {"{0:F0}", Box(kVelmirCorlibDouble, 0.5), "1"},
        {"{0:F1}", Box(kVelmirCorlibDouble, 0.04), "0.0"},
        {"{0:F3}", Box(kVelmirCorlibDouble, 999.9996), "1000.000"},
        {"{0:E1}", Box(kVelmirCorlibDouble, 9.96), "1.0E+001"},
        {"{0}", Box(kVelmirCorlibBoolean, true), "True"},
        {"{0}", S("text"), "text"},
        {"{0}|", nullptr, "|"},
        {"a{0,3:D2}b", Box(kVelmirCorlibInt64, int64_t(9)), "a 09b"},
    };
    for (const Case& c : cases)
    {
        CallResult result = Format(c.format, {c.argument});
        EXPECT_EQ(result.exception, nullptr) << c.format;
        EXPECT_EQ(Text(result.value), c.expected) << c.format;
    }
}

TEST_F(VelmirCoreTypes, MalformedFormatsRaiseFormatException)
{
    VelmirObject* one = Box(kVelmirCorlibInt32, 1);
    // With one argument given, "{1}" points past the end. The others have an unclosed or stray
    // brace, a width without digits, an index that is no number, an unknown specifier, or extra
    // text after the precision.
    const char* formats[] = {"{1}", "{0", "{0,}", "x}y", "{a}", "{0:Q}", "{0:D2x}", "{0,-}"};
    for (const char* format : formats)
        EXPECT_EQ(Format(format, {one}).ExceptionClass(), "FormatException") << format;
    // D is a valid specifier, but for integers alone, so the same exception comes from the type of
    // the argument.
    EXPECT_EQ(Format("{0:D}", {Box(kVelmirCorlibDouble, 1.5)}).ExceptionClass(), "FormatException");
    EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibString), "Format", {nullptr, one}).ExceptionClass(), "ArgumentNullException");
}

TEST_F(VelmirCoreTypes, FloatAndDoubleTextReadsBackToTheSameValue)
{
    struct SingleCase
    {
        float value;
        const char* text;
    };
    // The text is the shortest that reads back to the same float, so 0.1f gives "0.1". The last
    // rows mark where the exponent form starts: 1234567 and 0.0001 stay plain, 1E+07 and 1E-05 do
    // not.
    const SingleCase singles[] = {{0.1f, "0.1"},
                                  {1e-45f, "1E-45"},
                                  {3.4028235e38f, "3.4028235E+38"},
                                  {std::numeric_limits<float>::quiet_NaN(), "NaN"},
                                  {std::numeric_limits<float>::infinity(), "Infinity"},
                                  {-std::numeric_limits<float>::infinity(), "-Infinity"},
                                  {-0.0f, "-0"},
                                  {1234567.0f, "1234567"},
                                  {1e7f, "1E+07"},
                                  {0.0001f, "0.0001"},
                                  {0.00001f, "1E-05"}};
    for (const SingleCase& c : singles)
    {
        // The receiver is the address of the raw float and not a box, and the slot type takes no
        // const pointer, hence the cast.
        VelmirObject* text = Call(&const_cast<float&>(c.value), Corlib(kVelmirCorlibSingle), "ToString").value;
        EXPECT_EQ(Text(text), c.text);
        CallResult parsed = Call(nullptr, Corlib(kVelmirCorlibSingle), "Parse", {text});
        ASSERT_EQ(parsed.exception, nullptr) << c.text;
        float back = parsed.As<float>();
        // NaN is unequal to itself, so it cannot go through the comparison below.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(back));
        else
        {
            EXPECT_EQ(back, c.value) << c.text;
            // -0.0 compares equal to 0.0, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << c.text;
        }
    }
    // Includes subnormal values, the largest finite double, and 0.30000000000000004, which needs
    // 17 digits to be told apart from 0.3.
    const double doubles[] = {0.1, 1e-320, 1.7976931348623157e308, 0.30000000000000004, -0.0, 123456789012345.0, 1e15, 5e-324};
    for (double value : doubles)
    {
        VelmirObject* text = Call(&value, Corlib(kVelmirCorlibDouble), "ToString").value;
        // A failed parse would read as 0.0 here. That differs from the listed values, and for -0.0
        // the sign check catches it.
        double back = Call(nullptr, Corlib(kVelmirCorlibDouble), "Parse", {text}).As<double>();
        EXPECT_EQ(back, value) << Text(text);
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << Text(text);
    }
    // Fifteen digits before the point are still written out, and 1e15, with sixteen, switches to
    // the exponent form.
    EXPECT_EQ(VelmirFormatDouble(1e15), "1E+15");
    EXPECT_EQ(VelmirFormatDouble(123456789012345.0), "123456789012345");
}

TEST_F(VelmirCoreTypes, DoubleParseTable)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // Outer white space, a sign, group separators and an exponent may be combined: " -1,234.5e2 "
    // is -1234.5 times 100, or -123450.
    const Case good[] = {{" -1,234.5e2 ", -123450.0}, {"+3", 3.0}, {".5", 0.5}, {"1e-2", 0.01}, {"\t42\n", 42.0},
                         {"1,000,000", 1e6}};
    for (const Case& c : good)
    {
        CallResult result = Call(nullptr, Corlib(kVelmirCorlibDouble), "Parse", {S(c.text)});
        EXPECT_EQ(result.exception, nullptr) << c.text;
        EXPECT_EQ(result.As<double>(), c.value) << c.text;
    }
    // White space inside the number, a separator before the first digit, a hexadecimal prefix and
    // an exponent without digits are among the texts that must be refused.
    const char* bad[] = {"", " ", "abc", "1.2.3", "1e", "--1", "1 2", ",5", "0x10", "1e+"};
    for (const char* text : bad)
        EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibDouble), "Parse", {S(text)}).ExceptionClass(), "FormatException") << text;
    EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibDouble), "Parse", {nullptr}).ExceptionClass(), "ArgumentNullException");

    double out = 1;
    // out starts at 1, so the 0.0 afterwards proves that a failed TryParse writes the default
    // value.
    EXPECT_FALSE(Call(nullptr, Corlib(kVelmirCorlibDouble), "TryParse", {S("x"), &out}).As<bool>());
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibInt32), "Parse", {S("-2147483648")}).As<int32_t>(), INT32_MIN);
    // One above the largest Int32. A well-formed number outside the range is an overflow and not a
    // format error, and the same holds for -1 as a Byte.
    EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibInt32), "Parse", {S("2147483648")}).ExceptionClass(), "OverflowException");
    EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibByte), "Parse", {S("-1")}).ExceptionClass(), "OverflowException");
    EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibUInt64), "Parse", {S("18446744073709551615")}).As<uint64_t>(), UINT64_MAX);
    struct BoolCase
    {
        const char* text;
        bool value;
    };
    // Letter case and outer white space are ignored, but no word other than true or false is
    // accepted.
    for (BoolCase c : {BoolCase{"True", true}, BoolCase{" false ", false}, BoolCase{"TRUE", true}})
        EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibBoolean), "Parse", {S(c.text)}).As<bool>(), c.value) << c.text;
    EXPECT_EQ(Call(nullptr, Corlib(kVelmirCorlibBoolean), "Parse", {S("yes")}).ExceptionClass(), "FormatException");
}

TEST_F(VelmirCoreTypes, FloatEqualityAndHashTreatNaNAndNegativeZeroAlike)
{
    // Both methods are looked up on Object, so the invoke has to reach the override of the boxed
    // value's own class.
    const VelmirMethod* equals = FindMethod(Corlib(kVelmirCorlibObject), "Equals", 1);
    const VelmirMethod* hash = FindMethod(Corlib(kVelmirCorlibObject), "GetHashCode", 0);
    // Equal values must also have equal hash codes, or a hashed collection could miss a key that
    // Equals would accept.
    auto check = [&](VelmirObject* a, VelmirObject* b)
    {
        void* arguments[] = {b};
        EXPECT_TRUE(*static_cast<bool*>(VelmirObjectUnbox(VelmirRuntimeInvoke(equals, a, arguments, nullptr))));
        EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(VelmirRuntimeInvoke(hash, a, nullptr, nullptr))),
                  *static_cast<int32_t*>(VelmirObjectUnbox(VelmirRuntimeInvoke(hash, b, nullptr, nullptr))));
    };
    float nan1 = std::numeric_limits<float>::quiet_NaN();
    uint32_t otherNaNBits = 0x7FC00123u;
    float nan2;
    // Copying the bits gives a NaN with another payload than the one above, so comparing raw bits
    // would call the two different.
    std::memcpy(&nan2, &otherNaNBits, sizeof(nan2));
    check(Box(kVelmirCorlibSingle, nan1), Box(kVelmirCorlibSingle, nan2));
    check(Box(kVelmirCorlibSingle, 0.0f), Box(kVelmirCorlibSingle, -0.0f));
    check(Box(kVelmirCorlibDouble, std::nan("1")), Box(kVelmirCorlibDouble, std::nan("2")));
    check(Box(kVelmirCorlibDouble, 0.0), Box(kVelmirCorlibDouble, -0.0));
    // Equal numbers in boxes of different classes are not equal: a Single 1 does not match a
    // Double 1.
    void* arguments[] = {Box(kVelmirCorlibDouble, 1.0)};
    EXPECT_FALSE(
        *static_cast<bool*>(VelmirObjectUnbox(VelmirRuntimeInvoke(equals, Box(kVelmirCorlibSingle, 1.0f), arguments, nullptr))));
}

TEST_F(VelmirCoreTypes, EveryPrimitiveBoxesWithTheValueSizeTheBackendReads)
{
    struct Case
    {
        VelmirCorlibClass id;
        VelmirTypeCode code;
        uint32_t size;
    };
    const Case cases[] = {{kVelmirCorlibBoolean, kVelmirTypeBoolean, 1}, {kVelmirCorlibChar, kVelmirTypeChar, 2},
                          {kVelmirCorlibSByte, kVelmirTypeSByte, 1},     {kVelmirCorlibByte, kVelmirTypeByte, 1},
                          {kVelmirCorlibInt16, kVelmirTypeInt16, 2},     {kVelmirCorlibUInt16, kVelmirTypeUInt16, 2},
                          {kVelmirCorlibInt32, kVelmirTypeInt32, 4},     {kVelmirCorlibUInt32, kVelmirTypeUInt32, 4},
                          {kVelmirCorlibInt64, kVelmirTypeInt64, 8},     {kVelmirCorlibUInt64, kVelmirTypeUInt64, 8},
                          {kVelmirCorlibSingle, kVelmirTypeSingle, 4},   {kVelmirCorlibDouble, kVelmirTypeDouble, 8},
                          {kVelmirCorlibIntPtr, kVelmirTypeIntPtr, 8}};
    for (const Case& c : cases)
    {
        VelmirClass* klass = Corlib(c.id);
        EXPECT_EQ(VelmirTypeGetTypeCode(VelmirClassGetType(klass)), c.code);
        EXPECT_EQ(VelmirClassValueSize(klass), c.size);
        // A box is the 16-byte object header plus the value, so a Boolean takes 17 bytes and a
        // Double 24.
        EXPECT_EQ(VelmirClassInstanceSize(klass), 16 + c.size);
        unsigned char value[8];
        for (uint32_t i = 0; i < 8; ++i)
            value[i] = static_cast<unsigned char>(i == 0 ? 1 : 0xA0 + i); // 1 first: a valid Boolean
        VelmirObject* box = VelmirValueBox(klass, value);
        // The bytes of the pattern differ from one another, so a value that is shifted or cut
        // short in the box shows up.
        EXPECT_EQ(std::memcmp(VelmirObjectUnbox(box), value, c.size), 0) << VelmirClassGetName(klass);
        // A boxed primitive answers ToString through the virtual call.
        EXPECT_NE(Call(box, Corlib(kVelmirCorlibObject), "ToString").value, nullptr);
    }
    EXPECT_EQ(VelmirClassValueSize(VelmirGetBaseClasses().decimal), 16u);
    struct Money
    {
        // The second byte from the top holds the number of decimal places. With 2 there, the
        // integer 12345 in lo reads as 12345 / 100. The fields add up to the 16 bytes checked
        // above.
        int32_t flags;
        uint32_t hi;
        uint64_t lo;
    } money{2 << 16, 0, 12345}; // 123.45
    EXPECT_EQ(Call(nullptr, VelmirGetBaseClasses().decimal, "op_Explicit", {&money}).As<double>(), 123.45);
}

TEST_F(VelmirCoreTypes, EnumTextAndIsDefined)
{
    VelmirClass* color = C().color;
    // The members are added here, and the value 1 is left without a name. A value with no member,
    // such as 7, prints as its number.
    VelmirEnumAddMember(color, "Red", 0);
    VelmirEnumAddMember(color, "Blue", 2);
    int32_t blue = 2;
    int32_t other = 7;
    EXPECT_EQ(Text(Call(VelmirValueBox(color, &blue), Corlib(kVelmirCorlibObject), "ToString").value), "Blue");
    EXPECT_EQ(Text(Call(VelmirValueBox(color, &other), Corlib(kVelmirCorlibObject), "ToString").value), "7");
    // IsDefined takes the managed Type object as its first argument, not the native class pointer.
    VelmirObject* type = VelmirTypeGetObject(VelmirClassGetType(color));
    VelmirClass* enumClass = Corlib(kVelmirCorlibEnum);
    EXPECT_TRUE(Call(nullptr, enumClass, "IsDefined", {type, VelmirValueBox(color, &blue)}).As<bool>());
    // Besides a box of the enum itself, a box of the Int32 underneath and a member's name are
    // accepted.
    EXPECT_TRUE(Call(nullptr, enumClass, "IsDefined", {type, Box(kVelmirCorlibInt32, 0)}).As<bool>());
    EXPECT_FALSE(Call(nullptr, enumClass, "IsDefined", {type, Box(kVelmirCorlibInt32, 7)}).As<bool>());
    EXPECT_TRUE(Call(nullptr, enumClass, "IsDefined", {type, S("Red")}).As<bool>());
    EXPECT_FALSE(Call(nullptr, enumClass, "IsDefined", {type, S("Green")}).As<bool>());
    // The number 2 is defined, but an Int64 box is not the enum's underlying type, so this raises
    // instead of answering true or false.
    EXPECT_EQ(Call(nullptr, enumClass, "IsDefined", {type, Box(kVelmirCorlibInt64, int64_t(2))}).ExceptionClass(),
              "ArgumentException");
}

TEST_F(VelmirCoreTypes, StringOperations)
{
    VelmirString* text = S(",a,,b,");
    // Five commas-separated places come out, because a separator at the start, at the end or next
    // to another one produces an empty part.
    EXPECT_EQ(Strings(Call(text, "Split", {Chars(",")}).value), (std::vector<std::string>{"", "a", "", "b", ""}));
    int32_t removeEmpty = 1;
    // The second slot selects the overload with options, and the value 1 drops the empty parts.
    EXPECT_EQ(Strings(Call(text, "Split", {Chars(","), &removeEmpty}).value), (std::vector<std::string>{"a", "b"}));
    // One slot holding null means that no separators are given, and the text is then split at
    // white space.
    EXPECT_EQ(Strings(Call(S("a b\tc"), "Split", {nullptr}).value), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Text(Call(S("abcab"), "Replace", {S("ab"), S("xyz1")}).value), "xyz1cxyz1");
    // The inserted text is not searched again, so three letters become six and the replacement
    // comes to an end.
    EXPECT_EQ(Text(Call(S("aaa"), "Replace", {S("a"), S("aa")}).value), "aaaaaa");
    EXPECT_EQ(Call(S("abcab"), "Replace", {S(""), S("x")}).ExceptionClass(), "ArgumentException");
    VelmirClass* string = Corlib(kVelmirCorlibString);
    const VelmirType* stringType = CorlibType(kVelmirCorlibString);
    // LastIndexOf and IndexOf take either a string or a Char as their one parameter. Name and
    // count cannot tell these apart, so the parameter type is given.
    EXPECT_EQ(CallOverload(S("abcabc"), string, "LastIndexOf", {stringType}, {S("bc")}).As<int32_t>(), 4);
    char16_t c = u'a';
    EXPECT_EQ(Call(S("abcabc"), "LastIndexOf", {&c}).As<int32_t>(), 3);
    EXPECT_EQ(CallOverload(S("abcabc"), string, "IndexOf", {stringType}, {S("ca")}).As<int32_t>(), 2);
    EXPECT_EQ(CallOverload(S("abc"), string, "IndexOf", {stringType}, {S("x")}).As<int32_t>(), -1);
    // Case is mapped one unit at a time: İ becomes a single i here, and ß stays ß in ToUpper below
    // because its upper-case form would need two letters.
    EXPECT_EQ(Text(Call(S("ÄÖÜ ÉÈ ΣΑΒ ДЖЯ Ÿ İ"), "ToLower").value), "äöü éè σαβ джя ÿ i");
    EXPECT_EQ(Text(Call(S("äöü ß ωψ джя ÿ"), "ToUpper").value), "ÄÖÜ ß ΩΨ ДЖЯ Ÿ");
    EXPECT_EQ(Text(Call(S("  pad \t"), "Trim").value), "pad");
    EXPECT_EQ(Text(Call(S("xxhixx"), "Trim", {Chars("x")}).value), "hi");
    EXPECT_TRUE(Call(S("engine"), "StartsWith", {S("eng")}).As<bool>());
    EXPECT_TRUE(Call(S("engine"), "EndsWith", {S("ine")}).As<bool>());
    // An ending longer than the text itself has to give false.
    EXPECT_FALSE(Call(S("engine"), "EndsWith", {S("longer engine")}).As<bool>());
    EXPECT_TRUE(Call(S("engine"), "Contains", {S("gin")}).As<bool>());
    EXPECT_EQ(Call(S("engine"), "Contains", {nullptr}).ExceptionClass(), "ArgumentNullException");
    EXPECT_TRUE(Call(nullptr, Corlib(kVelmirCorlibString), "IsNullOrEmpty", {nullptr}).As<bool>());
    EXPECT_TRUE(Call(nullptr, Corlib(kVelmirCorlibString), "IsNullOrEmpty", {S("")}).As<bool>());
    EXPECT_FALSE(Call(nullptr, Corlib(kVelmirCorlibString), "IsNullOrEmpty", {S(" ")}).As<bool>());
    // Length counts UTF-16 units. The é takes two bytes in UTF-8 but one unit, so the result is 5
    // and index 1 is the whole letter.
    EXPECT_EQ(Call(S("héllo"), "get_Length").As<int32_t>(), 5);
    int32_t one = 1;
    EXPECT_EQ(Call(S("héllo"), "get_Chars", {&one}).As<char16_t>(), u'é');
    int32_t nine = 9;
    EXPECT_EQ(Call(S("abc"), "get_Chars", {&nine}).ExceptionClass(), "IndexOutOfRangeException");
    // Null counts as empty text in Concat and raises nothing.
    EXPECT_EQ(Text(Call(nullptr, Corlib(kVelmirCorlibString), "Concat", {S("a"), nullptr, S("c")}).value), "ac");
    // Ordinal equality: same units, different objects.
    EXPECT_TRUE(Call(nullptr, Corlib(kVelmirCorlibString), "op_Equality", {S("same"), S("same")}).As<bool>());
    EXPECT_FALSE(Call(nullptr, Corlib(kVelmirCorlibString), "op_Equality", {S("same"), S("Same")}).As<bool>());
}

TEST_F(VelmirCoreTypes, StringBuilderBuildsText)
{
    VelmirClass* klass = VelmirGetBaseClasses().stringBuilder;
    VelmirObject* builder = New(klass);
    const VelmirType* stringType = CorlibType(kVelmirCorlibString);
    // Append has several overloads with one parameter, so the type must be named. The slot is the
    // object for a string and the address for an Int32 or a Char.
    auto append = [&](const VelmirType* type, void* slot) { return CallOverload(builder, klass, "Append", {type}, {slot}); };
    append(stringType, S("x="));
    int32_t value = 42;
    append(CorlibType(kVelmirCorlibInt32), &value);
    char16_t comma = u',';
    append(CorlibType(kVelmirCorlibChar), &comma);
    // 2.25 with one decimal rounds away from zero to 2.3, so the text is now "x=42,2.3", eight
    // characters long.
    Call(builder, "AppendFormat", {S("{0:F1}"), Box(kVelmirCorlibDouble, 2.25)});
    int32_t zero = 0;
    Call(builder, "Insert", {&zero, S(">")});
    // With ">" in front the text has 9 characters, and the loop adds 40 more. Removing 40 from
    // place 9 brings back exactly the earlier text.
    for (int i = 0; i < 20; ++i)
        append(stringType, S("ab"));
    int32_t start = 9;
    int32_t count = 40;
    Call(builder, "Remove", {&start, &count});
    EXPECT_EQ(Text(Call(builder, "ToString").value), ">x=42,2.3");
    EXPECT_EQ(Call(builder, "get_Length").As<int32_t>(), 9);
    // The same range now starts at the end of the 9 characters and reaches past it, so it is
    // refused.
    EXPECT_EQ(Call(builder, "Remove", {&start, &count}).ExceptionClass(), "ArgumentOutOfRangeException");
}

// A registered method that raises: the exception reaches the invoke slot with its details.
struct Thrower : VelmirObject
{
    // The parameter is there for the stack text, which lists parameter types and names.
    static void Check(VelmirString* name)
    {
        VelmirBaseRaise(VelmirGetBaseClasses().argumentOutOfRangeException, "too far", "distance");
        (void)name;
    }
    // Without a message, get_Message falls back to a default text that contains the class name.
    static void NotYet() { VelmirBaseRaise(VelmirGetBaseClasses().notImplementedException, nullptr); }
};

TEST_F(VelmirCoreTypes, ExceptionsArriveWithClassMessageParamNameHResultAndStackText)
{
    VelmirClass* thrower = VelmirImageAddClass(C().image, {.nameSpace = kNamespace, .name = "Thrower", .size = sizeof(Thrower)});
    // The types and names given here describe the C++ functions to the runtime and have to agree
    // with their signatures. The name "name" appears again in the expected stack text.
    VelmirClassBuilder(thrower)
        .Method<&Thrower::Check>("Check", CorlibType(kVelmirCorlibVoid), {{CorlibType(kVelmirCorlibString), "name"}})
        .Method<&Thrower::NotYet>("NotYet", CorlibType(kVelmirCorlibVoid), {});
    CallResult result = Call(nullptr, thrower, "Check", {S("x")});
    ASSERT_NE(result.exception, nullptr);
    EXPECT_EQ(result.ExceptionClass(), "ArgumentOutOfRangeException");
    EXPECT_EQ(Text(Call(result.exception, "get_Message").value), "too far");
    EXPECT_EQ(Text(Call(result.exception, "get_ParamName").value), "distance");
    // The code does not fit a positive Int32, so the literal is cast to the signed type that the
    // getter returns.
    EXPECT_EQ(Call(result.exception, "get_HResult").As<int32_t>(), static_cast<int32_t>(0x80131502));
    std::string trace = Text(Call(result.exception, "get_StackTrace").value);
    // Searches for the frame instead of comparing the whole text, as other content of the trace is
    // not fixed by this test.
    EXPECT_NE(trace.find("Velmir.Tests.Thrower.Check (System.String name)"), std::string::npos) << trace;

    CallResult notYet = Call(nullptr, thrower, "NotYet");
    EXPECT_EQ(Call(notYet.exception, "get_HResult").As<int32_t>(), static_cast<int32_t>(0x80004001));
    EXPECT_EQ(Text(Call(notYet.exception, "get_Message").value),
              "Exception of type 'System.NotImplementedException' was thrown.");
    // Exceptions the runtime itself raises carry their class's code too.
    CallResult nullReceiver = Call(nullptr, VelmirGetBaseClasses().stringBuilder, "ToString");
    // ToString was invoked on a null receiver, and the resulting exception must arrive in the slot
    // like one raised by a method body.
    EXPECT_EQ(Call(nullReceiver.exception, "get_HResult").As<int32_t>(), static_cast<int32_t>(0x80004003));

    // Managed construction with an inner exception.
    VelmirObject* outer = New(VelmirGetBaseClasses().invalidOperationException, {S("outer"), result.exception});
    // The inner exception must be the same object that was passed to the two-parameter
    // constructor, not a copy.
    EXPECT_EQ(Call(outer, "get_InnerException").value, result.exception);
    std::string text = Text(Call(outer, "ToString").value);
    // rfind with position 0 matches at the start alone, so this tests a prefix and leaves whatever
    // follows the inner message open.
    EXPECT_EQ(text.rfind("System.InvalidOperationException: outer ---> System.ArgumentOutOfRangeException: too far", 0), 0u)
        << text;
}
TEST_F(VelmirCoreTypes, PartsMadeOneByOneSurviveCollectionsBeforeTheyLandInTheArray)
{
    // Thousands of parts: collections run while Split is still making them.
    std::string text;
    constexpr int kParts = 200000;
    // The comma goes in front of all parts but the first, so the split yields exactly kParts parts
    // with no empty one at either end.
    for (int i = 0; i < kParts; ++i)
        text += (i == 0 ? "" : ",") + std::string("part") + std::to_string(i);
    // Strings copies the text out of the managed array at once, so the comparisons below work on
    // native strings.
    std::vector<std::string> parts = Strings(Call(S(text.c_str()), "Split", {Chars(",")}).value);
    ASSERT_EQ(parts.size(), static_cast<size_t>(kParts));
    // A part whose memory was reclaimed and reused would show up as wrong text. ASSERT ends the
    // test at the first such part instead of reporting up to 200000 of them.
    for (int i = 0; i < kParts; ++i)
        ASSERT_EQ(parts[static_cast<size_t>(i)], "part" + std::to_string(i));
}
} // namespace
} // namespace VelmirTests

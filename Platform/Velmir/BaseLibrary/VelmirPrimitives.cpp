// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Members of the primitive types, System.Enum, System.Decimal, System.Math and System.GC.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Supplies the managed members of the primitive types, Enum, Decimal, Math and GC as native
// functions, and binds them to names and signatures at registration. Numeric primitives share one
// template, which leaves text, equality and hashing to common helpers and adds ordering and range
// checks itself. Boolean and Char have their own small functions, while Enum works on the boxed
// object and searches the fields that VelmirEnumAddMember creates. Text leaves through NewString
// in most cases. VelmirBaseRegisterPrimitives ties everything together and creates the classes for
// Decimal, Math and GC.
std::string Ascii(const VelmirString* string)
{
    std::string text;
    for (char16_t c : VelmirStringView(string))
        text += static_cast<char>(c < 0x80 ? c : '?');
    return text;
}

VelmirString* NewString(const std::string& text)
{
    return VelmirStringNew(text.c_str());
}

template <VelmirCorlibClass Id> VelmirClass* ClassOf()
{
    return VelmirGetCorlibClass(Id);
}

// One primitive T with corlib class Id.
template <typename T, VelmirCorlibClass Id> struct Primitive
{
    // `self` points to the bare value, not to a box. That is why these functions are static with
    // an explicit first parameter and are registered through VelmirSelfMethod.
    static VelmirString* ToString(const T* self) { return NewString(VelmirFormatValue(ClassOf<Id>(), self, "")); }
    // The format passes through Ascii, so a character of 0x80 or above reaches the formatter as
    // '?'.
    static VelmirString* ToStringFormat(const T* self, VelmirString* format)
    {
        return NewString(VelmirFormatValue(ClassOf<Id>(), self, Ascii(format)));
    }
    // Needs the exact same class: a boxed Int64 5 does not equal an Int32 5. The tests run in this
    // order because the class can be read only from a non-null object, and the data only once its
    // class is known.
    static bool Equals(const T* self, VelmirObject* other)
    {
        return other != nullptr && other->m_Class == ClassOf<Id>() &&
               BaseValueEquals(ClassOf<Id>(), self, VelmirObjectUnbox(other));
    }
    static bool EqualsTyped(const T* self, T other) { return BaseValueEquals(ClassOf<Id>(), self, &other); }
    static int32_t GetHashCode(const T* self) { return BaseValueHash(ClassOf<Id>(), self); }
    // Gives floating-point values a total order in which NaN equals itself and comes before every
    // number: NaN to 1 gives -1, 1 to NaN gives 1. Without these branches both comparisons below
    // would be false and NaN would seem equal to everything, which breaks sorting.
    static int32_t CompareTo(const T* self, T other)
    {
        if constexpr (std::is_floating_point_v<T>)
        {
            if (std::isnan(*self))
                return std::isnan(other) ? 0 : -1;
            if (std::isnan(other))
                return 1;
        }
        // Compares instead of subtracting, because a difference can overflow: for Int32,
        // -2147483648 minus 1 does not fit.
        return *self < other ? -1 : (*self > other ? 1 : 0);
    }

    // Has three outcomes: true with `value` set, false with `overflow` set for a number outside
    // T's range, and false alone for text that is no number. `value` is left alone on failure. The
    // floating-point branch parses as double, then converts to T, and never reports overflow.
    static bool TryRead(VelmirString* text, T& value, bool& overflow)
    {
        overflow = false;
        if constexpr (std::is_floating_point_v<T>)
        {
            std::optional<double> parsed = VelmirParseDouble(VelmirStringView(text));
            if (!parsed)
                return false;
            value = static_cast<T>(*parsed);
            return true;
        }
        else
        {
            VelmirParsedInteger parsed = VelmirParseInteger(VelmirStringView(text));
            if (!parsed.valid)
                return false;
            using Limits = std::numeric_limits<T>;
            // Here the text was a number too large even for the parser, so the magnitude must not
            // be used. This is tested after `valid`, which keeps it apart from malformed text.
            if (parsed.overflow)
            {
                overflow = true;
                return false;
            }
            if (parsed.negative)
            {
                // A signed type reaches one further below zero than above: for SByte the limit is
                // 127 + 1 = 128, so "-128" passes and "-129" overflows. For unsigned types the
                // limit is 0, so a minus sign is accepted only before zero.
                uint64_t limit = std::is_signed_v<T> ? static_cast<uint64_t>(Limits::max()) + 1 : 0;
                if (parsed.magnitude > limit)
                {
                    overflow = true;
                    return false;
                }
                // Negates in unsigned arithmetic, where wrapping is defined. For Int64's minimum
                // the magnitude is 2^63, which has no positive signed form to negate.
                value = static_cast<T>(0 - parsed.magnitude);
            }
            else
            {
                // The same text can pass for one type and fail for another: 200 fits Byte, whose
                // maximum is 255, but overflows SByte, whose maximum is 127.
                if (parsed.magnitude > static_cast<uint64_t>(Limits::max()))
                {
                    overflow = true;
                    return false;
                }
                value = static_cast<T>(parsed.magnitude);
            }
            return true;
        }
    }
    // Turns the outcomes of TryRead into exceptions. Null is refused first, as TryRead would look
    // into the string. The final return is reached only on success, since the raise helpers do not
    // come back.
    static T Parse(VelmirString* text)
    {
        if (text == nullptr)
            BaseRaiseArgumentNull("s");
        T value{};
        bool overflow = false;
        if (!TryRead(text, value, overflow))
        {
            // Overflow has to be asked first, since TryRead returns false for both causes: "300"
            // for Byte is an overflow, "abc" is a format error.
            if (overflow)
                BaseRaiseOverflow(
                    ("Value was either too large or too small for " + VelmirClassFullName(ClassOf<Id>()) + ".").c_str());
            BaseRaiseFormat("Input string was not in a correct format.");
        }
        return value;
    }
    // Never raises for bad text: null, malformed and out-of-range input all give false. `result`
    // is written in every case, with zero on failure, so the caller's variable never keeps an old
    // value.
    static bool TryParse(VelmirString* text, T& result)
    {
        bool overflow = false;
        T value{};
        bool ok = text != nullptr && TryRead(text, value, overflow);
        result = ok ? value : T{};
        return ok;
    }

    // Adds the members to a corlib class that already exists. ToString and Equals each appear
    // twice under one name, and the signature tells them apart; the object-based forms are the
    // virtual ones.
    static void Register()
    {
        VelmirClass* klass = ClassOf<Id>();
        const VelmirType* self = BaseType(klass);
        const VelmirType* stringType = BaseType(kVelmirCorlibString);
        const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
        const VelmirType* intType = BaseType(kVelmirCorlibInt32);
        VelmirClassBuilder builder(klass);
        VelmirSelfMethod<&ToString>(builder, "ToString", stringType, {}, kBaseVirtual);
        VelmirSelfMethod<&ToStringFormat>(builder, "ToString", stringType, {{stringType, "format"}});
        VelmirSelfMethod<&Equals>(builder, "Equals", boolType, {{BaseType(kVelmirCorlibObject), "obj"}}, kBaseVirtual);
        VelmirSelfMethod<&EqualsTyped>(builder, "Equals", boolType, {{self, "obj"}});
        VelmirSelfMethod<&GetHashCode>(builder, "GetHashCode", intType, {}, kBaseVirtual);
        VelmirSelfMethod<&CompareTo>(builder, "CompareTo", intType, {{self, "value"}});
        builder.Method<&Parse>("Parse", self, {{stringType, "s"}}, kBaseStatic);
        builder.Method<&TryParse>("TryParse", boolType, {{stringType, "s"}, {VelmirClassGetByRefType(klass), "result"}},
                                  kBaseStatic);
        // Members of a class template are compiled only when used, so naming these four inside the
        // constant condition also keeps std::isnan and std::isinf from being instantiated for
        // integer types.
        if constexpr (std::is_floating_point_v<T>)
        {
            builder.Method<&IsNaN>("IsNaN", boolType, {{self, "f"}}, kBaseStatic);
            builder.Method<&IsInfinity>("IsInfinity", boolType, {{self, "f"}}, kBaseStatic);
            builder.Method<&IsPositiveInfinity>("IsPositiveInfinity", boolType, {{self, "f"}}, kBaseStatic);
            builder.Method<&IsNegativeInfinity>("IsNegativeInfinity", boolType, {{self, "f"}}, kBaseStatic);
        }
    }
    static bool IsNaN(T value) { return std::isnan(value); }
    static bool IsInfinity(T value) { return std::isinf(value); }
    static bool IsPositiveInfinity(T value) { return std::isinf(value) && value > 0; }
    static bool IsNegativeInfinity(T value) { return std::isinf(value) && value < 0; }
};

// Boolean and Char: text, equality and the few statics the engine uses.
bool IsAsciiSpace(char16_t c)
{
    // Covers space, tab through carriage return (9 to 13) and, despite the name, the no-break
    // space U+00A0.
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0;
}

// Accepts "true" and "false" in any mix of ASCII case with spaces around them, so " TRUE " reads
// as true. Empty or blank text matches neither word. `value` is written only on a match.
bool ReadBoolean(VelmirString* text, bool& value)
{
    std::u16string_view view = VelmirStringView(text);
    while (!view.empty() && IsAsciiSpace(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && IsAsciiSpace(view.back()))
        view.remove_suffix(1);
    auto same = [view](std::u16string_view word)
    {
        if (view.size() != word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
        {
            // Folds just A to Z by adding 32, turning 'T' (84) into 't' (116). The view is folded
            // but the word is not, so the words passed in must be lower case.
            char16_t c = view[i] >= u'A' && view[i] <= u'Z' ? static_cast<char16_t>(view[i] + 32) : view[i];
            if (c != word[i])
                return false;
        }
        return true;
    };
    if (same(u"true"))
        value = true;
    else if (same(u"false"))
        value = false;
    else
        return false;
    return true;
}

bool BooleanParse(VelmirString* text)
{
    if (text == nullptr)
        BaseRaiseArgumentNull("value");
    bool value = false;
    if (!ReadBoolean(text, value))
        BaseRaiseFormat("String was not recognized as a valid Boolean.");
    return value;
}

// `result` is false whenever parsing fails, so it cannot be told from a parsed "false" without the
// return value.
bool BooleanTryParse(VelmirString* text, bool& result)
{
    bool value = false;
    bool ok = text != nullptr && ReadBoolean(text, value);
    result = ok && value;
    return ok;
}

VelmirString* BooleanToString(const bool* self)
{
    // Written with a capital, which ReadBoolean accepts again because it ignores case.
    return VelmirStringNew(*self ? "True" : "False");
}

// The exact class check guards the cast: only a boxed Boolean may be read as bool.
bool BooleanEquals(const bool* self, VelmirObject* other)
{
    return other != nullptr && other->m_Class == VelmirGetCorlibClass(kVelmirCorlibBoolean) &&
           *static_cast<bool*>(VelmirObjectUnbox(other)) == *self;
}

int32_t BooleanHash(const bool* self)
{
    return *self ? 1 : 0;
}

VelmirString* CharToString(const char16_t* self)
{
    return VelmirStringNewUTF16(self, 1);
}

bool CharEquals(const char16_t* self, VelmirObject* other)
{
    return other != nullptr && other->m_Class == VelmirGetCorlibClass(kVelmirCorlibChar) &&
           *static_cast<char16_t*>(VelmirObjectUnbox(other)) == *self;
}

int32_t CharHash(const char16_t* self)
{
    // Repeats the 16-bit code in both halves of the hash: 'A' (0x41) gives 0x00410041. Equal
    // characters give equal hashes, as CharEquals requires.
    return static_cast<int32_t>(*self) | (static_cast<int32_t>(*self) << 16);
}

// Wider than the set trimmed by ReadBoolean: the ideographic space U+3000, for one, counts here
// but is not stripped from Boolean text.
bool CharIsWhiteSpace(char16_t c)
{
    return IsAsciiSpace(c) || c == 0x0085 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Only the ten ASCII digits count; digits of other scripts, such as U+0660, give false.
bool CharIsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool CharIsLetter(char16_t c)
{
    return VelmirCharToLower(c) != c || VelmirCharToUpper(c) != c ||
           (c >= 0xAA && c != 0xD7 && c != 0xF7 && c < 0x2000 && c >= 0xC0);
}

char16_t CharToUpper(char16_t c)
{
    return VelmirCharToUpper(c);
}

char16_t CharToLower(char16_t c)
{
    return VelmirCharToLower(c);
}

// System.Enum: member names come from the enum's static literal fields.
const VelmirClass* EnumClassOf(const VelmirObject* box)
{
    return box->m_Class;
}

// Widens an enum value of any underlying width to int64_t, so that values can be compared in one
// type. Signed types keep their sign (SByte 0xFF gives -1) while unsigned ones do not (Byte 0xFF
// gives 255). `data` must hold at least as many bytes as the underlying type.
int64_t EnumValueAt(const VelmirClass* enumClass, const void* data)
{
    const VelmirClass* underlying = enumClass->elementClass;
    switch (underlying->byvalType.code)
    {
    case kVelmirTypeSByte:
        return *static_cast<const int8_t*>(data);
    case kVelmirTypeByte:
        return *static_cast<const uint8_t*>(data);
    case kVelmirTypeInt16:
        return *static_cast<const int16_t*>(data);
    case kVelmirTypeUInt16:
        return *static_cast<const uint16_t*>(data);
    case kVelmirTypeInt32:
        return *static_cast<const int32_t*>(data);
    case kVelmirTypeUInt32:
        return *static_cast<const uint32_t*>(data);
    default:
    {
        // Reached by the 8-byte types, so eight bytes are read. A UInt64 above Int64's maximum
        // comes out negative, which does no harm to equality because both sides are read the same
        // way.
        int64_t value;
        std::memcpy(&value, data, sizeof(value));
        return value;
    }
    }
}

// Returns the first field with this value, so when two names share one value the name earlier in
// `fields` wins. The static test skips instance fields, whose bytes belong to an object, and the
// address test skips members without storage. Returns null if no member has the value.
const VelmirField* EnumMemberOf(const VelmirClass* enumClass, int64_t value)
{
    for (const VelmirField* field : enumClass->fields)
    {
        if ((field->flags & kVelmirFieldAttributeStatic) != 0 && field->staticAddress != nullptr &&
            EnumValueAt(enumClass, field->staticAddress) == value)
            return field;
    }
    return nullptr;
}

// Adds no fields: it is a view of the boxed enum, so `this` is the box itself and its m_Class
// tells which enum it is. The primitives above get a pointer to the bare value instead.
struct EnumBox : VelmirObject
{
    VelmirString* ToString()
    {
        const VelmirClass* klass = EnumClassOf(this);
        int64_t value = EnumValueAt(klass, VelmirObjectUnbox(this));
        // Looks for one member equal to the whole value. With members 1 and 2, the combined value
        // 3 matches neither and is passed on to VelmirFormatValue.
        if (const VelmirField* member = EnumMemberOf(klass, value))
            return VelmirStringNew(member->name.c_str());
        return NewString(VelmirFormatValue(klass, VelmirObjectUnbox(this), ""));
    }
    VelmirString* ToStringFormat(VelmirString* format)
    {
        // "G", "g" and an empty format mean the member name; other formats go to VelmirFormatValue
        // without a name lookup here.
        std::string text = Ascii(format);
        if (text.empty() || text == "G" || text == "g")
            return ToString();
        return NewString(VelmirFormatValue(EnumClassOf(this), VelmirObjectUnbox(this), text));
    }
    // Values of two different enums are never equal, even with the same number. The class test
    // also ensures that both boxes are read at the same width.
    bool Equals(VelmirObject* other)
    {
        return other != nullptr && other->m_Class == m_Class &&
               EnumValueAt(m_Class, VelmirObjectUnbox(this)) == EnumValueAt(m_Class, VelmirObjectUnbox(other));
    }
    // Hashes as the underlying type does, so an Int32-based enum with value 5 has the same hash as
    // the Int32 5.
    int32_t GetHashCode() { return BaseValueHash(m_Class->elementClass, VelmirObjectUnbox(this)); }

    // Enum.IsDefined(type, value): a member name (string), or a value of the enum or its underlying type.
    static bool IsDefined(VelmirObject* type, VelmirObject* value)
    {
        if (type == nullptr)
            BaseRaiseArgumentNull("enumType");
        if (value == nullptr)
            BaseRaiseArgumentNull("value");
        // The argument is a Type object and has to be resolved to its class before its shape can
        // be tested; a type without a class is refused like any non-enum.
        const VelmirClass* enumClass = VelmirClassFromType(VelmirTypeFromObject(type));
        if (enumClass == nullptr || enumClass->shape != VelmirClassShape::Enum)
            BaseRaiseArgument("Type provided must be an Enum.", "enumType");
        // A name must match exactly, including case. Unlike the lookup by value, this search does
        // not need the field to have storage.
        if (value->m_Class->shape == VelmirClassShape::String)
        {
            std::string name = VelmirStringToUTF8(static_cast<VelmirString*>(value));
            for (const VelmirField* field : enumClass->fields)
            {
                if ((field->flags & kVelmirFieldAttributeStatic) != 0 && field->name == name)
                    return true;
            }
            return false;
        }
        // No numeric conversion takes place: a boxed Int64 is refused for an Int32-based enum,
        // whatever its value. This is also what allows EnumValueAt to read the box at the enum's
        // width.
        if (value->m_Class != enumClass && value->m_Class != enumClass->elementClass)
            BaseRaiseArgument(("Object must be the same type as the enum. The type passed in was '" +
                               VelmirClassFullName(value->m_Class) + "'; the enum type was '" + VelmirClassFullName(enumClass) +
                               "'.")
                                  .c_str());
        return EnumMemberOf(enumClass, EnumValueAt(enumClass, VelmirObjectUnbox(value))) != nullptr;
    }
};

// System.Decimal: 96-bit magnitude, sign and scale; only its conversion to double is used.
struct DecimalValue
{
    // The number is (hi * 2^64 + lo) / 10^scale. For example, 12.5 is held as lo = 125, hi = 0 and
    // scale 1, so flags is 0x00010000.
    int32_t flags; // bit 31 sign, bits 16..23 scale
    uint32_t hi;
    uint64_t lo;
};

// Joins the two magnitude parts, where 18446744073709551616 is 2^64, then divides by the power of
// ten. With lo = 1234, scale 2 and the sign bit set the result is -12.34. Large magnitudes are
// rounded to what a double can hold.
double DecimalToDouble(DecimalValue value)
{
    double magnitude = static_cast<double>(value.hi) * 18446744073709551616.0 + static_cast<double>(value.lo);
    // The mask removes the sign bit and its copies, which the right shift of a negative number
    // brings down.
    int scale = (value.flags >> 16) & 0xFF;
    double result = magnitude / std::pow(10.0, scale);
    return value.flags < 0 ? -result : result;
}

void DecimalFromInt(DecimalValue* self, int32_t value)
{
    self->flags = value < 0 ? static_cast<int32_t>(0x80000000u) : 0;
    self->hi = 0;
    // Widens to 64 bits before negating, because the minimum has no positive int32_t: -2147483648
    // becomes the magnitude 2147483648.
    self->lo = value < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
}

void DecimalFromDouble(DecimalValue* self, double value)
{
    // The bound is 2^96, the first value that 96 bits cannot hold. Infinity and NaN are refused as
    // well. Later scaling cannot cross the bound, because it stops once the magnitude reaches
    // 1e14.
    if (!std::isfinite(value) || std::fabs(value) >= 7.9228162514264338e28)
        BaseRaiseOverflow("Value was either too large or too small for a Decimal.");
    // 15 significant digits, as the managed conversion keeps.
    int scale = 0;
    double magnitude = std::fabs(value);
    // Shifts decimal places into the integer part until none remain. 12.5 stops at 125 with scale
    // 1; one third goes on to 333333333333333 with scale 15. A tiny value such as 1e-30 stops at
    // scale 28 with about 0.01 left, which then rounds to zero.
    while (scale < 28 && magnitude != std::floor(magnitude) && magnitude < 1e14)
    {
        magnitude *= 10;
        ++scale;
    }
    magnitude = std::round(magnitude);
    // Splits the whole number at 2^64: the quotient goes to hi, the remainder to lo. The range
    // check above keeps the quotient within 32 bits.
    self->hi = static_cast<uint32_t>(magnitude / 18446744073709551616.0);
    self->lo = static_cast<uint64_t>(std::fmod(magnitude, 18446744073709551616.0));
    self->flags = (scale << 16) | (value < 0 ? static_cast<int32_t>(0x80000000u) : 0);
}

VelmirString* DecimalToString(const DecimalValue* self)
{
    // Prints by way of double, so trailing zeros held in the scale are lost: 150 with scale 2 and
    // 15 with scale 1 give the same text.
    return NewString(VelmirFormatDouble(DecimalToDouble(*self)));
}

// System.Math.
double s_PI = 3.14159265358979323846;
// Registration hands out the addresses of these two variables as the storage of Math.PI and
// Math.E, so they need static lifetime.
double s_E = 2.7182818284590452354;

struct MathFunctions
{
    static double Sqrt(double x) { return std::sqrt(x); }
    static double Pow(double x, double y) { return std::pow(x, y); }
    static double Floor(double x) { return std::floor(x); }
    static double Ceiling(double x) { return std::ceil(x); }
    // Rounds half to even, the managed default.
    static double Round(double x) { return std::nearbyint(x); }
    static double Sin(double x) { return std::sin(x); }
    static double Cos(double x) { return std::cos(x); }
    static double Tan(double x) { return std::tan(x); }
    static double Asin(double x) { return std::asin(x); }
    static double Acos(double x) { return std::acos(x); }
    static double Atan(double x) { return std::atan(x); }
    static double Atan2(double y, double x) { return std::atan2(y, x); }
    static double Exp(double x) { return std::exp(x); }
    static double Log(double x) { return std::log(x); }
    static double Log10(double x) { return std::log10(x); }
    static double AbsDouble(double x) { return std::fabs(x); }
    static float AbsSingle(float x) { return std::fabs(x); }
    static int32_t AbsInt(int32_t x)
    {
        // The minimum has no positive counterpart in 32 bits, and negating it would overflow, so
        // it is refused before the negation.
        if (x == std::numeric_limits<int32_t>::min())
            BaseRaiseOverflow("Negating the minimum value of a twos complement number is invalid.");
        return x < 0 ? -x : x;
    }
    static int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
    // NaN wins from either side, here and in the three functions below. If `a` is NaN it is
    // returned at once; if `b` is NaN the comparison is false, and `b` is what that branch
    // returns.
    static float MinSingle(float a, float b) { return std::isnan(a) ? a : (a < b ? a : b); }
    static float MaxSingle(float a, float b) { return std::isnan(a) ? a : (a > b ? a : b); }
    static double MinDouble(double a, double b) { return std::isnan(a) ? a : (a < b ? a : b); }
    static double MaxDouble(double a, double b) { return std::isnan(a) ? a : (a > b ? a : b); }
    static int32_t Sign(double x)
    {
        // Both comparisons below are false for NaN, so without this test it would be reported as
        // 0, like a true zero.
        if (std::isnan(x))
            BaseRaiseArithmetic("Function does not accept floating point Not-a-Number values.");
        return x > 0 ? 1 : (x < 0 ? -1 : 0);
    }
    static void BaseRaiseArithmetic(const char* message) { VelmirBaseRaise(VelmirBase().classes.arithmeticException, message); }
};

struct GCFunctions
{
    static void Collect() { VelmirGCCollect(); }
    static void SuppressFinalize(VelmirObject* object)
    {
        if (object == nullptr)
            BaseRaiseArgumentNull("obj");
        VelmirGCSuppressFinalize(object);
    }
    // Does no work: passing the object is itself a use of the reference, so the caller still holds
    // it up to this point.
    static void KeepAlive(VelmirObject*) {}
};
} // namespace

// Creates the fields that Enum's ToString and IsDefined search. The order of calls matters when
// values repeat, as EnumMemberOf takes the first match in the field list. With bad arguments it
// logs and adds nothing.
void VelmirEnumAddMember(VelmirClass* enumClass, const char* name, int64_t value)
{
    KORVA_FAIL_COND(enumClass == nullptr || name == nullptr || enumClass->shape != VelmirClassShape::Enum,
                    "Cannot add an enum member: missing name or not an enum");
    // The values live as long as the metadata: one slot each, in storage that never moves.
    int64_t& storage = VelmirBase().enumValues.emplace_front(value);
    // The slot is 8 bytes wide whatever the enum's underlying type, while EnumValueAt reads just
    // that type's width. On a little-endian machine those are the low bytes, so 3 in a Byte enum
    // is stored as 03 00 00 and so on, and is read back as 3.
    VelmirClassBuilder(enumClass).StaticField(name, VelmirClassGetType(enumClass), &storage,
                                              kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic |
                                                  kVelmirFieldAttributeLiteral);
}

// Extends corlib classes that must already exist, and creates Decimal, Math and GC, storing them
// in state.classes for later use.
void VelmirBaseRegisterPrimitives(VelmirImage* image, VelmirBaseState& state)
{
    // The C++ type and the class id in each line must agree: T sets the width at which the value
    // is read, while the id selects the class used for formatting, hashing and equality.
    Primitive<int8_t, kVelmirCorlibSByte>::Register();
    Primitive<uint8_t, kVelmirCorlibByte>::Register();
    Primitive<int16_t, kVelmirCorlibInt16>::Register();
    Primitive<uint16_t, kVelmirCorlibUInt16>::Register();
    Primitive<int32_t, kVelmirCorlibInt32>::Register();
    Primitive<uint32_t, kVelmirCorlibUInt32>::Register();
    Primitive<int64_t, kVelmirCorlibInt64>::Register();
    Primitive<uint64_t, kVelmirCorlibUInt64>::Register();
    Primitive<float, kVelmirCorlibSingle>::Register();
    Primitive<double, kVelmirCorlibDouble>::Register();

    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* charType = BaseType(kVelmirCorlibChar);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    const VelmirType* doubleType = BaseType(kVelmirCorlibDouble);
    const VelmirType* singleType = BaseType(kVelmirCorlibSingle);
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);

    // Boolean does not use the numeric template, whose parsing and range checks work on numbers.
    // It gets no CompareTo and no ToString with a format.
    VelmirClassBuilder boolean(VelmirGetCorlibClass(kVelmirCorlibBoolean));
    VelmirSelfMethod<&BooleanToString>(boolean, "ToString", stringType, {}, kBaseVirtual);
    VelmirSelfMethod<&BooleanEquals>(boolean, "Equals", boolType, {{objectType, "obj"}}, kBaseVirtual);
    VelmirSelfMethod<&BooleanHash>(boolean, "GetHashCode", intType, {}, kBaseVirtual);
    boolean.Method<&BooleanParse>("Parse", boolType, {{stringType, "value"}}, kBaseStatic)
        .Method<&BooleanTryParse>(
            "TryParse", boolType,
            {{stringType, "value"}, {VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibBoolean)), "result"}},
            kBaseStatic);

    VelmirClassBuilder character(VelmirGetCorlibClass(kVelmirCorlibChar));
    VelmirSelfMethod<&CharToString>(character, "ToString", stringType, {}, kBaseVirtual);
    VelmirSelfMethod<&CharEquals>(character, "Equals", boolType, {{objectType, "obj"}}, kBaseVirtual);
    VelmirSelfMethod<&CharHash>(character, "GetHashCode", intType, {}, kBaseVirtual);
    character.Method<&CharIsWhiteSpace>("IsWhiteSpace", boolType, {{charType, "c"}}, kBaseStatic)
        .Method<&CharIsDigit>("IsDigit", boolType, {{charType, "c"}}, kBaseStatic)
        .Method<&CharIsLetter>("IsLetter", boolType, {{charType, "c"}}, kBaseStatic)
        .Method<&CharToUpper>("ToUpper", charType, {{charType, "c"}}, kBaseStatic)
        .Method<&CharToLower>("ToLower", charType, {{charType, "c"}}, kBaseStatic);

    const VelmirType* typeType = BaseType(kVelmirCorlibType);
    // Registered once, on System.Enum itself. The functions find the actual enum from the box's
    // m_Class, so nothing has to be added for a particular enum.
    VelmirClassBuilder(VelmirGetCorlibClass(kVelmirCorlibEnum))
        .Method<&EnumBox::ToString>("ToString", stringType, {}, kBaseVirtual)
        .Method<&EnumBox::ToStringFormat>("ToString", stringType, {{stringType, "format"}})
        .Method<&EnumBox::Equals>("Equals", boolType, {{objectType, "obj"}}, kBaseVirtual)
        .Method<&EnumBox::GetHashCode>("GetHashCode", intType, {}, kBaseVirtual)
        .Method<&EnumBox::IsDefined>("IsDefined", boolType, {{typeType, "enumType"}, {objectType, "value"}}, kBaseStatic);

    VelmirBaseClasses& c = state.classes;
    c.decimal = VelmirImageAddClass(image, {.nameSpace = "System",
                                            .name = "Decimal",
                                            .kind = kVelmirClassKindValueType,
                                            .size = sizeof(DecimalValue),
                                            .flags = kBaseClassFlags});
    // Needs the class created just above, because Decimal's own methods take it as a parameter
    // type.
    const VelmirType* decimalType = BaseType(c.decimal);
    VelmirClassBuilder decimal(c.decimal);
    decimal.Field("flags", intType, offsetof(DecimalValue, flags), kVelmirFieldAttributePrivate)
        .Field("hi", BaseType(kVelmirCorlibUInt32), offsetof(DecimalValue, hi), kVelmirFieldAttributePrivate)
        .Field("lo", BaseType(kVelmirCorlibUInt64), offsetof(DecimalValue, lo), kVelmirFieldAttributePrivate)
        .Method<&DecimalToDouble>("ToDouble", doubleType, {{decimalType, "d"}}, kBaseStatic)
        .Method<&DecimalToDouble>("op_Explicit", doubleType, {{decimalType, "value"}},
                                  kBaseStatic | kVelmirMethodAttributeSpecialName);
    // The constructors fill the value in place through `self`, and each writes all three fields,
    // so nothing depends on what the memory held before. The argument type selects between them.
    VelmirSelfMethod<&DecimalFromInt>(decimal, ".ctor", voidType, {{intType, "value"}}, kBaseConstructor);
    VelmirSelfMethod<&DecimalFromDouble>(decimal, ".ctor", voidType, {{doubleType, "value"}}, kBaseConstructor);
    VelmirSelfMethod<&DecimalToString>(decimal, "ToString", stringType, {}, kBaseVirtual);

    // Abstract and sealed together are how metadata expresses a static class: it can be neither
    // instantiated nor derived from. Its size is the bare object header, as it has no instance
    // fields.
    c.math = BaseAddClass(image, "System", "Math", kVelmirObjectHeaderSize, nullptr,
                          kBaseClassFlags | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed);
    using M = MathFunctions;
    // Abs, Min and Max are registered once per argument type under the same name, and the
    // signature selects the native function. Sign exists for double alone. Atan2 takes y before x,
    // matching std::atan2.
    VelmirClassBuilder(c.math)
        .StaticField("PI", doubleType, &s_PI, kVelmirFieldAttributePublic | kVelmirFieldAttributeLiteral)
        .StaticField("E", doubleType, &s_E, kVelmirFieldAttributePublic | kVelmirFieldAttributeLiteral)
        .Method<&M::Sqrt>("Sqrt", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Pow>("Pow", doubleType, {{doubleType, "x"}, {doubleType, "y"}}, kBaseStatic)
        .Method<&M::Floor>("Floor", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Ceiling>("Ceiling", doubleType, {{doubleType, "a"}}, kBaseStatic)
        .Method<&M::Round>("Round", doubleType, {{doubleType, "a"}}, kBaseStatic)
        .Method<&M::Sin>("Sin", doubleType, {{doubleType, "a"}}, kBaseStatic)
        .Method<&M::Cos>("Cos", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Tan>("Tan", doubleType, {{doubleType, "a"}}, kBaseStatic)
        .Method<&M::Asin>("Asin", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Acos>("Acos", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Atan>("Atan", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Atan2>("Atan2", doubleType, {{doubleType, "y"}, {doubleType, "x"}}, kBaseStatic)
        .Method<&M::Exp>("Exp", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Log>("Log", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::Log10>("Log10", doubleType, {{doubleType, "d"}}, kBaseStatic)
        .Method<&M::AbsDouble>("Abs", doubleType, {{doubleType, "value"}}, kBaseStatic)
        .Method<&M::AbsSingle>("Abs", singleType, {{singleType, "value"}}, kBaseStatic)
        .Method<&M::AbsInt>("Abs", intType, {{intType, "value"}}, kBaseStatic)
        .Method<&M::MinInt>("Min", intType, {{intType, "val1"}, {intType, "val2"}}, kBaseStatic)
        .Method<&M::MaxInt>("Max", intType, {{intType, "val1"}, {intType, "val2"}}, kBaseStatic)
        .Method<&M::MinSingle>("Min", singleType, {{singleType, "val1"}, {singleType, "val2"}}, kBaseStatic)
        .Method<&M::MaxSingle>("Max", singleType, {{singleType, "val1"}, {singleType, "val2"}}, kBaseStatic)
        .Method<&M::MinDouble>("Min", doubleType, {{doubleType, "val1"}, {doubleType, "val2"}}, kBaseStatic)
        .Method<&M::MaxDouble>("Max", doubleType, {{doubleType, "val1"}, {doubleType, "val2"}}, kBaseStatic)
        .Method<&M::Sign>("Sign", intType, {{doubleType, "value"}}, kBaseStatic);

    c.gc = BaseAddClass(image, "System", "GC", kVelmirObjectHeaderSize, nullptr,
                        kBaseClassFlags | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed);
    VelmirClassBuilder(c.gc)
        .Method<&GCFunctions::Collect>("Collect", voidType, {}, kBaseStatic)
        .Method<&GCFunctions::SuppressFinalize>("SuppressFinalize", voidType, {{objectType, "obj"}}, kBaseStatic)
        .Method<&GCFunctions::KeepAlive>("KeepAlive", voidType, {{objectType, "obj"}}, kBaseStatic);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Number text and composite formatting in the invariant culture.
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// A finite value in decimal: digits d1 d2 ... with the value d1.d2... x 10^exponent.
struct Decimal
{
    bool negative = false;
    // Most significant digit first and without the point. For a nonzero value the first digit is
    // never '0', which the rounding and placing code below relies on.
    std::string digits;
    // Power of ten of the first digit: 250 is digits "25" with exponent 2, and 0.004 is digits "4"
    // with exponent -3.
    int exponent = 0;
};

// Shortest digits (precision < 0) or `precision` + 1 significant digits, rounded.
template <typename T> Decimal ToDecimal(T value, int precision)
{
    char buffer[1024]; // room for every digit of a double
    std::to_chars_result result =
        precision < 0 ? std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific)
                      : std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, precision);
    std::string text(buffer, result.ptr);
    Decimal decimal;
    // The text looks like "-2.5e+01" for -25. The sign goes to `negative`, the characters up to
    // the 'e' lose their point and become "25", and atoi reads the signed exponent, here 1.
    size_t position = 0;
    if (text[position] == '-')
    {
        decimal.negative = true;
        ++position;
    }
    size_t e = text.find('e');
    for (size_t i = position; i < e; ++i)
    {
        if (text[i] != '.')
            decimal.digits += text[i];
    }
    decimal.exponent = std::atoi(text.c_str() + e + 1);
    return decimal;
}

// Keeps at least one digit, so "000" becomes "0" and never an empty string; callers take the first
// digit without checking. The exponent stays right because it belongs to the first digit, not the
// last.
void StripTrailingZeros(std::string& digits)
{
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

// Every digit of a finite nonzero double (at most 767 significant digits), trailing zeros dropped.
Decimal ExactDecimal(double value)
{
    // Precision 780 asks for 781 significant digits, more than a double can have, so nothing is
    // rounded at this step. The one rounding is left to RoundDigits; rounding twice could turn a
    // value just below a half into a half and push it up.
    Decimal decimal = ToDecimal(value, 780);
    StripTrailingZeros(decimal.digits);
    return decimal;
}

// Keeps `count` significant digits, rounding half away from zero on the exact digits as the managed
// formatting does (2.25 with one decimal is 2.3). A count of 0 or less keeps one digit at the rounding place.
Decimal RoundDigits(Decimal decimal, int count)
{
    // The place to round to lies more than one position above the first digit, so the value is
    // below a tenth of that place and cannot carry. 0.004 with one decimal gives count -1 and ends
    // as "0".
    if (count < 0)
    {
        decimal.digits = "0";
        return decimal;
    }
    if (count == 0)
    {
        // Only the rounding digit is left: it carries into the next place up or vanishes.
        bool carry = !decimal.digits.empty() && decimal.digits[0] >= '5';
        // 0.6 with no decimals has exponent -1 and count 0: the 6 carries, giving "1" with
        // exponent 0, which is 1. 0.4 vanishes to "0", the text FixedText looks for to detect a
        // zero result.
        decimal.digits = carry ? "1" : "0";
        if (carry)
            ++decimal.exponent;
        return decimal;
    }
    // Too few digits means the value is already exact at this precision. Zeros fill it up so that
    // callers can count on exactly `count` digits.
    if (static_cast<int>(decimal.digits.size()) <= count)
    {
        decimal.digits.append(static_cast<size_t>(count) - decimal.digits.size(), '0');
        return decimal;
    }
    // Looking at the first dropped digit is enough for half away from zero, since any digits after
    // it only make the dropped part larger. The sign plays no part because the digits hold the
    // magnitude.
    bool up = decimal.digits[static_cast<size_t>(count)] >= '5';
    decimal.digits.resize(static_cast<size_t>(count));
    if (up)
    {
        // The carry runs left over nines, turning each into a zero, until a digit can take the
        // one.
        int i = count - 1;
        while (i >= 0 && decimal.digits[static_cast<size_t>(i)] == '9')
            decimal.digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0)
            ++decimal.digits[static_cast<size_t>(i)];
        else
        {
            // All kept digits were nines: 9.99 to two digits goes "99" to "00" to "100". Dropping
            // the last zero restores the length to two, and the higher exponent makes "10" mean
            // 10.
            decimal.digits.insert(decimal.digits.begin(), '1');
            decimal.digits.pop_back();
            ++decimal.exponent;
        }
    }
    return decimal;
}

// Always writes a sign, and pads with zeros without ever cutting: with two digits at least, 5
// gives "E+05" and -123 gives "E-123".
std::string ExponentText(int exponent, int minimumDigits, char letter)
{
    std::string text(1, letter);
    text += exponent < 0 ? '-' : '+';
    std::string number = std::to_string(exponent < 0 ? -exponent : exponent);
    while (static_cast<int>(number.size()) < minimumDigits)
        number.insert(number.begin(), '0');
    return text + number;
}

// General form: fixed when -5 < exponent < `limit`, else scientific with a two-digit exponent at least.
std::string GeneralText(const Decimal& decimal, int limit, char letter)
{
    std::string text = decimal.negative ? "-" : "";
    const std::string& digits = decimal.digits;
    int exponent = decimal.exponent;
    if (exponent > -5 && exponent < limit)
    {
        if (exponent >= 0)
        {
            // The whole part needs exponent + 1 digits. With digits "12" and exponent 3 there are
            // too few, so zeros are added to give "1200"; with exponent 0 the whole part is "1"
            // and the rest follows the point as "1.2".
            std::string whole = digits.substr(0, std::min<size_t>(digits.size(), static_cast<size_t>(exponent) + 1));
            while (static_cast<int>(whole.size()) < exponent + 1)
                whole += '0';
            text += whole;
            if (digits.size() > static_cast<size_t>(exponent) + 1)
                text += "." + digits.substr(static_cast<size_t>(exponent) + 1);
        }
        else
            text += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        return text;
    }
    // One digit stands before the point, and the point is left out when it is the only one:
    // "1E+20" but "1.5E+20".
    text += digits.substr(0, 1);
    if (digits.size() > 1)
        text += "." + digits.substr(1);
    return text + ExponentText(exponent, 2, letter);
}

// Expects NaN or an infinity; a finite value would come out as an infinity too, so callers test
// std::isfinite first. NaN is written without a sign.
template <typename T> std::string SpecialText(T value)
{
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

// Zero is answered before the digits are made, and std::signbit is needed there because -0.0 == 0.
// T stays float for single values so that std::to_chars seeks the shortest digits that identify a
// float, not a double.
template <typename T> std::string ShortestText(T value, int limit)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    return GeneralText(ToDecimal(value, -1), limit, 'E');
}

// Takes plain number text with an optional '-' and an optional fraction, and leaves both
// untouched. A comma follows a digit when the number of whole digits still to come is a nonzero
// multiple of three: "-1234567.89" becomes "-1,234,567.89".
std::string GroupThousands(const std::string& number)
{
    size_t start = number[0] == '-' ? 1 : 0;
    size_t end = number.find('.');
    if (end == std::string::npos)
        end = number.size();
    std::string out = number.substr(0, start);
    for (size_t i = start; i < end; ++i)
    {
        out += number[i];
        size_t remaining = end - i - 1;
        if (remaining > 0 && remaining % 3 == 0)
            out += ',';
    }
    return out + number.substr(end);
}

// Expects `precision` to be zero or more, since it sizes the fraction; callers replace a missing
// precision with their default first. The sign comes from the value before rounding and stays when
// the digits round to zero: -0.04 with one decimal is "-0.0".
std::string FixedText(double value, int precision)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    std::string text = std::signbit(value) ? "-" : "";
    std::string whole = "0";
    std::string fraction(static_cast<size_t>(precision), '0');
    if (value != 0)
    {
        Decimal exact = ExactDecimal(value);
        // The significant digits to keep are those before the point, exponent + 1, plus the
        // decimals. For 2.25 with one decimal that is 2, so "225" rounds to "23" and is placed as
        // "2.3". Below 1 the count shrinks and may be zero or negative, which RoundDigits handles.
        Decimal rounded = RoundDigits(exact, exact.exponent + 1 + precision);
        if (rounded.digits != "0" && !rounded.digits.empty())
        {
            // Place the digits: `exponent + 1` of them before the point.
            int point = rounded.exponent + 1;
            std::string digits = rounded.digits;
            if (point <= 0)
            {
                // Zeros between the point and the first digit become real digits, so that the
                // fraction can be cut from the front: 0.0123 to three decimals has digits "12" and
                // point -1, giving "012".
                digits.insert(0, static_cast<size_t>(-point), '0');
                point = 0;
            }
            // A carry into a new place moves the point right without adding a digit. 9.99 with one
            // decimal yields "10" and point 2, so a zero is needed before the fraction can be cut:
            // "10.0".
            while (static_cast<int>(digits.size()) < point + precision)
                digits += '0';
            whole = point > 0 ? digits.substr(0, static_cast<size_t>(point)) : "0";
            fraction = digits.substr(static_cast<size_t>(point), static_cast<size_t>(precision));
        }
    }
    text += whole;
    if (precision > 0)
        text += "." + fraction;
    return text;
}

std::string ScientificText(double value, int precision, char letter)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    Decimal decimal;
    if (value == 0)
    {
        // Zero has no first nonzero digit to scale by, so its digits are written directly:
        // precision + 1 zeros with exponent 0, as in "0.00E+000" for precision 2.
        decimal.negative = std::signbit(value);
        decimal.digits = std::string(static_cast<size_t>(precision) + 1, '0');
    }
    else
        decimal = RoundDigits(ExactDecimal(value), precision + 1);
    std::string text = decimal.negative ? "-" : "";
    text += decimal.digits.substr(0, 1);
    if (precision > 0)
        text += "." + decimal.digits.substr(1);
    // The E format pads its exponent to three digits, where the general form pads to two: 1500
    // with precision 1 is "1.5E+003".
    return text + ExponentText(decimal.exponent, 3, letter);
}

struct StandardFormat
{
    // Keeps the case as given, because it selects the case of hexadecimal digits and of the
    // exponent letter.
    char letter = 'G';
    int precision = -1; // none given
};

// Accepts one known letter and an optional decimal precision from 0 to 99; an empty format means G
// without precision. "F" leaves precision at -1 so that each format can apply its own default,
// while "F0" really asks for no decimals.
StandardFormat ParseFormat(std::string_view format)
{
    StandardFormat result;
    if (format.empty())
        return result;
    char letter = format[0];
    bool known = std::strchr("GgFfNnEeDdXxRr", letter) != nullptr;
    int precision = -1;
    if (format.size() > 1)
    {
        precision = 0;
        for (char c : format.substr(1))
        {
            // The test on the precision so far stops a long run of digits before the
            // multiplication can overflow. "F100" passes the loop with 100 and is refused by the
            // check after it.
            if (c < '0' || c > '9' || precision > 99)
            {
                known = false;
                break;
            }
            precision = precision * 10 + (c - '0');
        }
    }
    if (!known || precision > 99)
        BaseRaiseFormat(("Format specifier '" + std::string(format) + "' was not recognized.").c_str());
    result.letter = letter;
    result.precision = precision;
    return result;
}

bool IsIntegerCode(VelmirTypeCode code)
{
    // Relies on the integer type codes lying next to each other in the enumeration, from the
    // signed byte to the unsigned 64-bit one.
    return code >= kVelmirTypeSByte && code <= kVelmirTypeUInt64;
}

// `magnitude` is the absolute value for the decimal formats, while `bits` is the raw storage for
// X. Keeping the sign apart lets the whole signed and unsigned 64-bit ranges share one path.
std::string IntegerText(bool negative, uint64_t magnitude, uint64_t bits, uint32_t size, StandardFormat format)
{
    // Clearing bit 0x20 turns an ASCII lower-case letter into upper case, so each case label
    // covers both forms.
    char letter = static_cast<char>(format.letter & ~0x20);
    switch (letter)
    {
    case 'X':
    {
        // Negative numbers show their two's complement at their own width: a signed byte of -1 is
        // "FF". Eight-byte values skip the mask because shifting a 64-bit one by 64 is undefined.
        uint64_t value = size >= 8 ? bits : bits & ((uint64_t(1) << (size * 8)) - 1);
        const char* hex = format.letter == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string text;
        // The body runs at least once, so that zero still gives "0".
        do
        {
            text.insert(text.begin(), hex[value & 15]);
            value >>= 4;
        } while (value != 0);
        while (static_cast<int>(text.size()) < format.precision)
            text.insert(text.begin(), '0');
        return text;
    }
    case 'D':
    case 'G':
    case 'R':
    {
        std::string text = std::to_string(magnitude);
        if (letter == 'D')
        {
            // The precision counts digits without the sign, which is added afterwards: -5 with D3
            // is "-005".
            while (static_cast<int>(text.size()) < format.precision)
                text.insert(text.begin(), '0');
        }
        else if (letter == 'G' && format.precision > 0 && static_cast<int>(text.size()) > format.precision)
        {
            // More digits than the precision allows, so the number is rounded and turns
            // scientific: 12345 with G2 has exponent 4, keeps "12" and reads "1.2E+04". Trailing
            // zeros go afterwards, so 99999 with G2 is "1E+05".
            Decimal decimal;
            decimal.negative = negative;
            decimal.digits = text;
            decimal.exponent = static_cast<int>(text.size()) - 1;
            decimal = RoundDigits(decimal, format.precision);
            StripTrailingZeros(decimal.digits);
            return GeneralText(decimal, format.precision, format.letter == 'g' ? 'e' : 'E');
        }
        return (negative ? "-" : "") + text;
    }
    case 'F':
    case 'N':
    {
        int precision = format.precision < 0 ? 2 : format.precision;
        std::string text = (negative ? "-" : "") + std::to_string(magnitude);
        // An integer has no fraction, so the decimals are plain zeros and no rounding is needed.
        if (precision > 0)
            text += "." + std::string(static_cast<size_t>(precision), '0');
        return letter == 'N' ? GroupThousands(text) : text;
    }
    default: // 'E'
    {
        double value = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
        return ScientificText(value, format.precision < 0 ? 6 : format.precision, format.letter == 'e' ? 'e' : 'E');
    }
    }
}

// Single values arrive widened to double, with `single` telling them apart. This matters only for
// the shortest form; the other formats round the exact digits, which widening does not change.
std::string FloatText(double value, bool single, StandardFormat format)
{
    char letter = static_cast<char>(format.letter & ~0x20);
    switch (letter)
    {
    case 'G':
    case 'R':
        if (format.precision <= 0 || letter == 'R')
            return single ? VelmirFormatSingle(static_cast<float>(value)) : VelmirFormatDouble(value);
        if (!std::isfinite(value))
            return SpecialText(value);
        if (value == 0)
            return std::signbit(value) ? "-0" : "0";
        {
            // Zero and the non-finite values are gone by now, as ExactDecimal requires. The
            // precision is both the digit count and the limit for the fixed form, so 1234 with G2
            // becomes "1.2E+03".
            Decimal decimal = RoundDigits(ExactDecimal(value), format.precision);
            StripTrailingZeros(decimal.digits);
            return GeneralText(decimal, format.precision, format.letter == 'g' ? 'e' : 'E');
        }
    case 'F':
        return FixedText(value, format.precision < 0 ? 2 : format.precision);
    case 'N':
    {
        std::string text = FixedText(value, format.precision < 0 ? 2 : format.precision);
        // Grouping counts characters, not digits, and would turn "Infinity" into "In,fin,ity".
        return std::isfinite(value) ? GroupThousands(text) : text;
    }
    case 'E':
        return ScientificText(value, format.precision < 0 ? 6 : format.precision, format.letter == 'e' ? 'e' : 'E');
    default:
        BaseRaiseFormat("Format specifier was invalid: D and X apply to integers only.");
    }
}

// Copies each byte into one UTF-16 unit, which is right for ASCII only. Number text meets that;
// char values, which may need several UTF-8 bytes, take another way in VelmirFormatObject.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x2028 || c == 0x2029 || c == 0x3000 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x0085 || c == 0x1680 || c == 0x202F || c == 0x205F;
}

// Moves only the ends of the view and copies nothing, so the result lives as long as the caller's
// text. Text of nothing but spaces comes back empty.
std::u16string_view TrimSpaces(std::u16string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

std::string VelmirFormatSingle(float value)
{
    // 7 is the exponent at which scientific form begins, not a digit count: 1234567 stays as it
    // is, while 16777216 keeps all its digits as "1.6777216E+07".
    return ShortestText(value, 7);
}

std::string VelmirFormatDouble(double value)
{
    // Fixed form ends at exponent 15: 1e14 is "100000000000000" and 1e15 is "1E+15". Up to 17
    // significant digits may still appear.
    return ShortestText(value, 15);
}

std::string VelmirFormatValue(const VelmirClass* klass, const void* data, std::string_view format)
{
    // Parsed before the type is looked at, so a malformed format raises even for Boolean and Char
    // values, which otherwise ignore it.
    StandardFormat parsed = ParseFormat(format);
    // An enum is written as its underlying integer, so type code and size come from its element
    // class.
    const VelmirClass* valueClass = klass->shape == VelmirClassShape::Enum ? klass->elementClass : klass;
    VelmirTypeCode code = valueClass->byvalType.code;
    if (IsIntegerCode(code) || code == kVelmirTypeIntPtr || code == kVelmirTypeUIntPtr || code == kVelmirTypeChar ||
        code == kVelmirTypeBoolean)
    {
        uint32_t size = valueClass->valueSize;
        // Must start at zero: memcpy fills only `size` bytes, and the rest has to read as zero.
        // The size may be 8 at most.
        uint64_t bits = 0;
        std::memcpy(&bits, data, size);
        bool isSigned = code == kVelmirTypeSByte || code == kVelmirTypeInt16 || code == kVelmirTypeInt32 ||
                        code == kVelmirTypeInt64 || code == kVelmirTypeIntPtr;
        if (code == kVelmirTypeBoolean)
            return bits != 0 ? "True" : "False";
        if (code == kVelmirTypeChar)
        {
            std::u16string unit(1, static_cast<char16_t>(bits));
            return VelmirStringToUTF8(VelmirStringNewUTF16(unit.data(), 1));
        }
        int64_t signedValue = 0;
        if (isSigned && size < 8)
        {
            // Sign extension without branches: for a signed byte 0xFE the sign bit is 0x80, and
            // (0xFE ^ 0x80) - 0x80 = 0x7E - 0x80 = -2. A positive value has the bit set and then
            // subtracted again, so it is unchanged.
            uint64_t signBit = uint64_t(1) << (size * 8 - 1);
            signedValue = static_cast<int64_t>((bits ^ signBit) - signBit);
        }
        else
            signedValue = static_cast<int64_t>(bits);
        bool negative = isSigned && signedValue < 0;
        // Negating as unsigned keeps the lowest 64-bit value defined: its magnitude
        // 9223372036854775808 does not fit int64_t but does fit uint64_t.
        uint64_t magnitude =
            negative ? 0 - static_cast<uint64_t>(signedValue) : (isSigned ? static_cast<uint64_t>(signedValue) : bits);
        return IntegerText(negative, magnitude, bits, size, parsed);
    }
    if (code == kVelmirTypeSingle)
    {
        float value;
        std::memcpy(&value, data, sizeof(value));
        return FloatText(value, true, parsed);
    }
    if (code == kVelmirTypeDouble)
    {
        double value;
        std::memcpy(&value, data, sizeof(value));
        return FloatText(value, false, parsed);
    }
    BaseRaiseFormat(("Cannot format a value of " + VelmirClassFullName(klass) + ".").c_str());
}

std::u16string VelmirFormatObject(VelmirObject* object, std::string_view format)
{
    if (object == nullptr)
        return u"";
    const VelmirClass* klass = object->m_Class;
    // Strings return their characters as they are; the format is ignored and not even checked.
    if (klass->shape == VelmirClassShape::String)
        return std::u16string(VelmirStringView(static_cast<VelmirString*>(object)));
    bool valueShape = klass->shape == VelmirClassShape::ValueType || klass->shape == VelmirClassShape::Enum;
    VelmirTypeCode code = klass->byvalType.code;
    bool numeric =
        (code >= kVelmirTypeBoolean && code <= kVelmirTypeDouble) || code == kVelmirTypeIntPtr || code == kVelmirTypeUIntPtr;
    if (valueShape && numeric)
    {
        // Char and Boolean go through their ToString, so their format is not parsed and Widen
        // never meets UTF-8 text.
        if (code == kVelmirTypeChar || code == kVelmirTypeBoolean)
            return std::u16string(VelmirStringView(BaseObjectToString(object)));
        return Widen(VelmirFormatValue(klass, VelmirObjectUnbox(object), format));
    }
    // An enum whose own type code is outside the numeric range is written as a number for D and X
    // only. With other formats it falls through to its ToString.
    if (klass->shape == VelmirClassShape::Enum && !format.empty() &&
        (format[0] == 'D' || format[0] == 'd' || format[0] == 'X' || format[0] == 'x'))
        return Widen(VelmirFormatValue(klass, VelmirObjectUnbox(object), format));
    return std::u16string(VelmirStringView(BaseObjectToString(object)));
}

VelmirString* VelmirStringFormat(VelmirString* format, VelmirObject* const* arguments, int argumentCount)
{
    if (format == nullptr)
        BaseRaiseArgumentNull("format");
    const char kMalformed[] = "Input string was not in a correct format.";
    // A view of the format string's characters, not a copy, so that string must stay alive until
    // the loop ends.
    std::u16string_view text = VelmirStringView(format);
    std::u16string out;
    size_t i = 0;
    while (i < text.size())
    {
        char16_t c = text[i];
        // Outside an item a closing brace is legal only when doubled. In "{{{0}}}" the first pair
        // gives "{", the item ends at the first closing brace, and the last pair gives "}", so 5
        // is written as "{5}".
        if (c == u'}')
        {
            if (i + 1 < text.size() && text[i + 1] == u'}')
            {
                out += u'}';
                i += 2;
                continue;
            }
            BaseRaiseFormat(kMalformed);
        }
        if (c != u'{')
        {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'{')
        {
            out += u'{';
            i += 2;
            continue;
        }
        ++i;
        // Index.
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
            BaseRaiseFormat(kMalformed);
        int64_t index = 0;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        {
            index = index * 10 + (text[i] - u'0');
            // The cap keeps the running number far from overflow however many digits follow. The
            // same cap holds for the alignment below.
            if (index > 1000000)
                BaseRaiseFormat(kMalformed);
            ++i;
        }
        while (i < text.size() && text[i] == u' ')
            ++i;
        // Alignment.
        int64_t alignment = 0;
        bool left = false;
        if (i < text.size() && text[i] == u',')
        {
            // Spaces may stand before the sign and after the digits, but not between the two. A
            // minus asks for text on the left with padding after it.
            ++i;
            while (i < text.size() && text[i] == u' ')
                ++i;
            if (i < text.size() && text[i] == u'-')
            {
                left = true;
                ++i;
            }
            if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
                BaseRaiseFormat(kMalformed);
            while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            {
                alignment = alignment * 10 + (text[i] - u'0');
                if (alignment > 1000000)
                    BaseRaiseFormat(kMalformed);
                ++i;
            }
            while (i < text.size() && text[i] == u' ')
                ++i;
        }
        // Format text up to the closing brace.
        std::string itemFormat;
        if (i < text.size() && text[i] == u':')
        {
            ++i;
            while (i < text.size() && text[i] != u'}')
            {
                if (text[i] == u'{')
                    BaseRaiseFormat(kMalformed);
                // The format is kept as narrow text. A character outside ASCII becomes '?', which
                // ParseFormat refuses as a letter and as a digit of the precision.
                itemFormat += static_cast<char>(text[i] < 0x80 ? text[i] : u'?');
                ++i;
            }
        }
        if (i >= text.size() || text[i] != u'}')
            BaseRaiseFormat(kMalformed);
        ++i;
        // Checked only after the whole item has been read, so a syntax error in it is reported
        // first. The index has no sign and cannot be negative, so the upper bound is enough.
        if (index >= argumentCount)
            BaseRaiseFormat(
                "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        std::u16string item = VelmirFormatObject(arguments[index], itemFormat);
        // The alignment is a minimum width in UTF-16 units and never cuts: 42 with width 5 gets
        // three spaces, while a longer text gets none. The comparison comes first because the
        // unsigned subtraction would wrap. A null argument gives empty text and is still padded.
        size_t padding = static_cast<size_t>(alignment) > item.size() ? static_cast<size_t>(alignment) - item.size() : 0;
        if (!left)
            out.append(padding, u' ');
        out += item;
        if (left)
            out.append(padding, u' ');
    }
    return VelmirStringNewUTF16(out.data(), static_cast<int32_t>(out.size()));
}

std::optional<double> VelmirParseDouble(std::u16string_view text)
{
    text = TrimSpaces(text);
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    std::u16string_view body = text;
    // The sign is taken off here because std::from_chars refuses a leading '+'; only a minus is
    // put back into `number`.
    if (body.front() == u'-' || body.front() == u'+')
    {
        negative = body.front() == u'-';
        body.remove_prefix(1);
    }
    // Equal sizes mean that no sign was removed, so "NaN" is accepted but "-NaN" and "+NaN" are
    // not.
    if (body == u"NaN" && text.size() == body.size())
        return std::numeric_limits<double>::quiet_NaN();
    if (body == u"Infinity" || body == u"\u221E")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Rebuild an ASCII number for from_chars: digits, separators dropped, one point, an exponent.
    std::string number = negative ? "-" : "";
    size_t i = 0;
    bool digits = false;
    // A comma counts only after a digit and is dropped wherever it stands: "1,234" and "12,34"
    // both read as 1234, while ",5" is malformed. None are taken after the point or in the
    // exponent.
    while (i < body.size() && ((body[i] >= u'0' && body[i] <= u'9') || (body[i] == u',' && digits)))
    {
        if (body[i] != u',')
        {
            number += static_cast<char>(body[i]);
            digits = true;
        }
        ++i;
    }
    if (i < body.size() && body[i] == u'.')
    {
        number += '.';
        ++i;
        while (i < body.size() && body[i] >= u'0' && body[i] <= u'9')
        {
            number += static_cast<char>(body[i]);
            digits = true;
            ++i;
        }
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass while "." and "e5"
    // fail.
    if (!digits)
        return std::nullopt;
    if (i < body.size() && (body[i] == u'e' || body[i] == u'E'))
    {
        number += 'e';
        ++i;
        if (i < body.size() && (body[i] == u'+' || body[i] == u'-'))
            number += static_cast<char>(body[i++]);
        bool exponentDigits = false;
        while (i < body.size() && body[i] >= u'0' && body[i] <= u'9')
        {
            number += static_cast<char>(body[i++]);
            exponentDigits = true;
        }
        // An exponent letter needs at least one digit after it: "1e" and "1e+" are malformed, not
        // 1.
        if (!exponentDigits)
            return std::nullopt;
    }
    // Leftover characters make the whole text malformed, as in "12x" or "1 2".
    if (i != body.size())
        return std::nullopt;
    double value = 0;
    std::from_chars_result result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ptr != number.data() + number.size())
        return std::nullopt;
    // Out of range reads as infinity (or 0 for underflow) like the managed parse; from_chars leaves `value` alone.
    if (result.ec == std::errc::result_out_of_range)
    {
        bool tiny = number.find("e-") != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative)
            value = -value;
    }
    return value;
}

// Sign and magnitude stay apart so that one parser serves each integer width; the caller applies
// the range of its own type. `valid` is set only at the end, so the other fields mean nothing
// while it is false.
VelmirParsedInteger VelmirParseInteger(std::u16string_view text)
{
    VelmirParsedInteger parsed;
    text = TrimSpaces(text);
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+'))
    {
        parsed.negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return parsed;
    for (char16_t c : text)
    {
        if (c < u'0' || c > u'9')
            return parsed;
        uint64_t digit = static_cast<uint64_t>(c - u'0');
        // Tests whether magnitude * 10 + digit would pass the 64-bit maximum without computing it:
        // 1844674407370955161 can take a further 5 but not a 6. The loop goes on after an overflow
        // so that a later bad character still makes the text invalid. The flag is never cleared,
        // and the magnitude is then not the number's value.
        if (parsed.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            parsed.overflow = true;
        else
            parsed.magnitude = parsed.magnitude * 10 + digit;
    }
    parsed.valid = true;
    return parsed;
}

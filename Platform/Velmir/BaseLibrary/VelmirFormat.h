// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Number text and composite formatting of the base library. One invariant culture serves everywhere: "." as
// decimal point, "," between thousands, "-" as sign; the process locale never takes part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VelmirClass;
struct VelmirObject;
struct VelmirString;

/// Shortest text that reads back to the same float ("0.1", "1E-45", "3.4028235E+38", "NaN", "-Infinity", "-0").
std::string VelmirFormatSingle(float value);
/// Shortest text that reads back to the same double.
std::string VelmirFormatDouble(double value);
/// The value of the class at `data` formatted with a standard format ("", G, F, N, E, D, X with an optional
/// precision; lower case for hexadecimal digits in lower case). Raises FormatException for a format the value's
/// class does not take; attached threads.
std::string VelmirFormatValue(const VelmirClass* klass, const void* data, std::string_view format);
/// Text of an object for formatting: strings themselves, primitives and enums with the format, other objects
/// through their ToString; "" for null.
std::u16string VelmirFormatObject(VelmirObject* object, std::string_view format);
/// Composite formatting: "{index[,alignment][:format]}" with "{{" and "}}" for braces. Raises FormatException
/// for malformed text or an index without argument, ArgumentNullException for a null format.
VelmirString* VelmirStringFormat(VelmirString* format, VelmirObject* const* arguments, int argumentCount);

/// Double.Parse: white space around, sign, digits with "," between thousands, "." and an exponent; "NaN",
/// "Infinity" and "-Infinity". Empty when the text is malformed.
std::optional<double> VelmirParseDouble(std::u16string_view text);
// An integer read from text: its sign and magnitude (as the digits gave them), or the failure.
struct VelmirParsedInteger
{
    bool valid = false;    // white space around, a sign, then at least one decimal digit and nothing else
    bool overflow = false; // valid digits whose magnitude does not fit 64 bits
    bool negative = false;
    uint64_t magnitude = 0;
};
VelmirParsedInteger VelmirParseInteger(std::u16string_view text);

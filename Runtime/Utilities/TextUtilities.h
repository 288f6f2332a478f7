// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's small text toolkit: locale-free number parsing, number printing, printf-style and "{0}"
// formatting into engine strings, byte sizes and hexadecimal text, trimming and splitting.
// Everything works on bytes; only the number printers (the C library's printf family) and
// IsUrlWithScheme (isalpha) consult the C library's conventions. All functions are re-entrant.
// Returned strings take the String memory label unless stated otherwise.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Utilities/BasicString.h"

template <typename T, size_t Align> class dynamic_array;

// Number parsing: leading whitespace is skipped, then an optional sign and decimal digits up to the
// first other character. Overflow wraps; malformed or empty text gives the value read so far, or 0.
int StringToInt(std::string_view text);
int64_t StringToInt64(std::string_view text);
/// A leading '-' gives 0.
uint64_t StringToUInt64(std::string_view text);

/// Sign, digits and an optional '.' with fraction digits (no exponent). `consumed`, when not null,
/// receives the number of characters used.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);

core::string IntToString(int value);
core::string UnsignedIntToString(unsigned int value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
/// "%f" through the C library.
core::string DoubleToString(double value);

/// printf-style formatting through a 10240-byte stack buffer; longer results are cut to 10239 characters.
core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// vsnprintf into `buffer`, then always a NUL at buffer[size - 1]. Returns the smaller of `size` and the
/// length vsnprintf reported (negative on an encoding error).
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args);

/// Replaces "{d}" (d a digit 0..9; only the first digit counts) with the d-th of the C-string arguments,
/// which end with a null pointer (at most ten are used). "{{" and "}}" write one brace; a placeholder
/// without its argument stays as written; "{" followed by a non-digit removes everything up to the next
/// "}". With no arguments the format is returned unchanged.
core::string FormatPlaceholders(const char* format, ...) __attribute__((sentinel));

/// "Unknown" below 0, "511 B", "0.5 KB" from 512 bytes, "0.5 MB" from 524288, "0.50 GB" from 536870912.
core::string FormatBytes(int64_t count);

/// Writes 2 x count lowercase hexadecimal characters, high nibble first; no NUL.
void BytesToHexString(const void* data, size_t count, char* out);
/// Reads 2 x count hexadecimal characters (either case) into count bytes, high nibble first. The input is
/// not validated: other characters give meaningless nibbles.
void HexStringToBytes(const char* text, size_t count, void* out);

/// `text` without the leading and trailing characters found in `set`.
core::string Trim(const core::string& text, const char* set);

/// Appends the non-empty parts of `text` between `separator` characters to `out`. When `maxParts` is
/// above 0, the last part holds the unsplit rest of the text; 1 gives the whole text.
void Split(const core::string& text, char separator, dynamic_array<core::string, 0>& out, int maxParts = 0);

/// `text` starts with one or more letters followed by "://".
bool IsUrlWithScheme(const char* text);

/// Copies min(length, capacity - 1) bytes and a NUL; nothing when capacity is 0.
void CopyStringTruncated(char* destination, const char* source, size_t capacity, size_t length);

/// a, the separator when both a and b are non-empty, then b; the result takes a's label.
core::string AppendWithSeparator(const core::string& a, const char* separator, const core::string& b);

core::string ConcatCStrings(const char* a, const char* b);
/// The result takes a's label; its exact length is reserved first.
core::string ConcatCStrings(const core::string& a, const char* b);

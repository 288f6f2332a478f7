// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed strings: UTF-16 text with its length, made from UTF-8 or UTF-16 and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Velmir/VelmirObject.h"

// A managed string: the length in UTF-16 units, the units, then one 0 unit that is not counted.
struct VelmirString : VelmirObject
{
    int32_t m_Length;
    char16_t m_Chars[1]; // m_Length units follow from here
};
VELMIR_ASSERT_OFFSET(VelmirString, m_Length, kVelmirStringLengthOffset)
VELMIR_ASSERT_OFFSET(VelmirString, m_Chars, kVelmirStringCharsOffset)

/// The units of `string` (empty for null), valid while the string lives.
inline std::u16string_view VelmirStringView(const VelmirString* string)
{
    return string != nullptr ? std::u16string_view(string->m_Chars, static_cast<size_t>(string->m_Length))
                             : std::u16string_view();
}

/// New string of the NUL-terminated UTF-8 text (invalid bytes become U+FFFD). Null for null text, on a thread
/// not attached to the runtime or when memory runs out (the last two logged); the collector owns it.
VelmirString* VelmirStringNew(const char* text);
/// New string of exactly `byteCount` bytes of UTF-8 (which may hold 0 bytes); as VelmirStringNew otherwise.
VelmirString* VelmirStringNewLength(const char* text, size_t byteCount);
/// New string of `length` UTF-16 units; null for a negative length or null units with a positive length.
VelmirString* VelmirStringNewUTF16(const char16_t* units, int32_t length);
/// Length in UTF-16 units; 0 for null; any thread.
int32_t VelmirStringGetLength(const VelmirString* string);
/// The units, followed by a 0 unit; null for null. Valid while the string is reachable; any thread.
const char16_t* VelmirStringGetChars(const VelmirString* string);
/// UTF-8 copy of the string (unpaired surrogates become U+FFFD); empty for null; any thread.
std::string VelmirStringToUTF8(const VelmirString* string);

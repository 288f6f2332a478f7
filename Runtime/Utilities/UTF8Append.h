// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Appends one code point to a UTF-8 string: header-only, so that code compiled apart from the core library (the
// fuzz harnesses' standalone sources) can use it too.
#pragma once

#include <cstdint>
#include <string>

/// Appends `codePoint` as one to four UTF-8 bytes. The caller passes a code point below U+110000; surrogate code
/// points are encoded as they are. Any thread.
inline void AppendUTF8CodePoint(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80)
        out += static_cast<char>(codePoint);
    else if (codePoint < 0x800)
    {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

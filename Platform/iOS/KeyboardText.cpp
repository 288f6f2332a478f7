// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The keyboard's text conversions between the engine's UTF-8 and the controls' UTF-16, apart from the keyboard
// itself so that the tap script reader (whose quoted texts are UTF-16 units) can use them without the shell.
#include <cstdint>
#include <string>

#include "Platform/iOS/KeyboardDelegate.h"
#include "Runtime/Utilities/UTF8Append.h"

namespace
{
// Converts text between UTF-8 and UTF-16 one code point at a time. Neither direction can fail:
// input that does not decode turns into a replacement character and the scan goes on behind it.
// The two range tests let the UTF-16 reader tell a complete surrogate pair from a lone half. No
// state is kept between calls.
bool IsHighSurrogateUnit(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogateUnit(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::u16string KeyboardUtf16(const std::string& utf8)
{
    std::u16string out;
    size_t i = 0;
    while (i < utf8.size())
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's top bits give the sequence length, 0xE2 for example 3; a stray
        // continuation byte or 0xF8 and above gives 0.
        size_t count = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        uint32_t codePoint = count == 1 ? lead : count == 2 ? (lead & 0x1Fu) : count == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
        bool valid = count != 0 && i + count <= utf8.size();
        for (size_t k = 1; valid && k < count; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Indexed by sequence length: a smaller code point is an overlong form and is refused, as
        // C0 80, which decodes to 0, below 0x80.
        static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && codePoint >= kSmallest[count] && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        if (!valid)
        {
            // Skipping one byte only lets a good character right after a broken lead survive; a
            // cut-off E2 82 gives two replacements.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (codePoint >= 0x10000)
        {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(codePoint);
        i += count;
    }
    return out;
}

std::string KeyboardUtf8(const std::u16string& utf16)
{
    std::string out;
    for (size_t i = 0; i < utf16.size(); ++i)
    {
        const char16_t unit = utf16[i];
        if (IsHighSurrogateUnit(unit) && i + 1 < utf16.size() && IsLowSurrogateUnit(utf16[i + 1]))
        {
            AppendUTF8CodePoint(out, 0x10000u + ((static_cast<uint32_t>(unit) - 0xD800u) << 10) + (utf16[i + 1] - 0xDC00u));
            ++i;
        }
        else if (IsHighSurrogateUnit(unit) || IsLowSurrogateUnit(unit))
            AppendUTF8CodePoint(out, 0xFFFD);
        else
            AppendUTF8CodePoint(out, unit);
    }
    return out;
}

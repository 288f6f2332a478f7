// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/UTF16String.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint32_t kMaxBMP = 0xFFFF;
constexpr uint32_t kSurrogateHighStart = 0xD800;
constexpr uint32_t kSurrogateHighEnd = 0xDBFF;
constexpr uint32_t kSurrogateLowStart = 0xDC00;
constexpr uint32_t kSurrogateLowEnd = 0xDFFF;

// Number of continuation bytes announced by a lead byte (0xF8.. announce 4 and 5: never legal).
constexpr int TrailingBytes(uint8_t lead)
{
    return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}

// What the lead and continuation bytes add beyond the code point's bits, per sequence length - 1.
constexpr uint32_t kUTF8Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// Bytes that can never start a sequence: continuation bytes, the overlong leads 0xC0 and 0xC1, and
// everything beyond U+10FFFF.
inline bool IsIllegalLead(uint8_t lead)
{
    return (lead >= 0x80 && lead < 0xC2) || lead > 0xF4;
}

// The standard well-formedness test of one complete sequence of `length` bytes (1..4).
bool IsLegalUTF8(const uint8_t* sequence, int length)
{
    if (length < 1 || length > 4)
        return false;
    for (int i = length - 1; i >= 2; --i)
    {
        if (sequence[i] < 0x80 || sequence[i] > 0xBF)
            return false;
    }
    if (length >= 2)
    {
        // Every second byte is a continuation byte; the leads below narrow its range further.
        uint8_t second = sequence[1];
        if (second < 0x80 || second > 0xBF)
            return false;
        switch (sequence[0])
        {
        case 0xE0:
            if (second < 0xA0)
                return false;
            break; // overlong three-byte form
        case 0xED:
            if (second > 0x9F)
                return false;
            break; // encoded surrogates
        case 0xF0:
            if (second < 0x90)
                return false;
            break; // overlong four-byte form
        case 0xF4:
            if (second > 0x8F)
                return false;
            break; // beyond U+10FFFF
        default:
            break;
        }
    }
    return !IsIllegalLead(sequence[0]);
}

constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
} // namespace

UTF16String::UTF16String(const char* utf8, size_t length, MemLabelId label) : m_Label(label)
{
    // The conversion works with int lengths.
    length &= 0x7FFFFFFFu;
    if (utf8 == nullptr || length == 0)
        return;
    m_Data = static_cast<uint16_t*>(KORVA_MALLOC_ALIGNED(label, length * 2, 16));
    m_OwnsData = true;
    ConvertUTF8toUTF16(utf8, static_cast<int>(length), m_Data, &m_Length);
}

UTF16String::UTF16String(const char* utf8, MemLabelId label) : UTF16String(utf8, utf8 != nullptr ? std::strlen(utf8) : 0, label)
{
}

UTF16String::UTF16String(const UTF16String& other) : m_Length(other.m_Length), m_Label(other.m_Label)
{
    if (other.m_Length == 0)
    {
        m_Length = 0;
        return;
    }
    size_t bytes = static_cast<size_t>(other.m_Length) * sizeof(uint16_t);
    m_Data = static_cast<uint16_t*>(KORVA_MALLOC_ALIGNED(m_Label, bytes, 16));
    m_OwnsData = true;
    std::memcpy(m_Data, other.m_Data, bytes);
}

UTF16String::~UTF16String()
{
    if (m_OwnsData)
        KORVA_FREE(m_Label, m_Data);
}

bool ConvertUTF8toUTF16(const char* source, int length, uint16_t* target, int* targetLength)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(source);
    const uint8_t* end = p + (length > 0 ? length : 0);
    int written = 0;
    while (p < end)
    {
        // The end of the source is tested before legality (an illegal lead included): a sequence cut by the
        // end stops the conversion with what was converted so far.
        int trailing = TrailingBytes(*p);
        if (trailing >= end - p)
            break;
        if (!IsLegalUTF8(p, trailing + 1))
        {
            *targetLength = 0;
            return false;
        }

        uint32_t codePoint = 0;
        for (int i = 0; i <= trailing; ++i)
            codePoint = (codePoint << 6) + *p++;
        codePoint -= kUTF8Offsets[trailing];

        // No surrogate pairs are produced: only the BMP is representable here.
        bool representable = codePoint <= kMaxBMP && !(codePoint >= kSurrogateHighStart && codePoint <= kSurrogateLowEnd);
        target[written++] = static_cast<uint16_t>(representable ? codePoint : kReplacementCharacter);
    }
    *targetLength = written;
    return true;
}

bool ConvertUTF16toUTF8(const uint16_t* source, int count, char* target, int* targetLength)
{
    const uint16_t* p = source;
    const uint16_t* end = source + (count > 0 ? count : 0);
    uint8_t* out = reinterpret_cast<uint8_t*>(target);
    const uint8_t* outEnd = out + static_cast<size_t>(count > 0 ? count : 0) * 4;
    while (p < end)
    {
        uint32_t codePoint = *p++;
        if (codePoint >= kSurrogateHighStart && codePoint <= kSurrogateHighEnd && p < end && *p >= kSurrogateLowStart &&
            *p <= kSurrogateLowEnd)
        {
            codePoint = ((codePoint - kSurrogateHighStart) << 10) + (*p++ - kSurrogateLowStart) + 0x10000u;
        }

        int bytes = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
        if (outEnd - out < bytes)
            break; // target exhausted
        // Continuation bytes carry six bits each, written from the last byte backwards.
        for (int i = bytes - 1; i > 0; --i)
        {
            out[i] = static_cast<uint8_t>((codePoint & 0x3F) | 0x80);
            codePoint >>= 6;
        }
        out[0] = static_cast<uint8_t>(codePoint | kFirstByteMark[bytes]);
        out += bytes;
    }
    *targetLength = static_cast<int>(out - reinterpret_cast<uint8_t*>(target));
    return true;
}

bool IsASCII(const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

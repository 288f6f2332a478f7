// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/StringComparison.h"

#include <cstring>

namespace
{
// Only 'A'..'Z' fold, so the result never depends on the C locale.
inline int FoldedByte(char c)
{
    // Folding gives 'G' (71) as 71 - 65 + 97 = 103, which is 'g'. The unsigned cast keeps high
    // bytes positive, so 0xE9 compares as 233 and sorts after the ASCII letters even where char is
    // signed.
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

inline int PlainByte(char c)
{
    return static_cast<unsigned char>(c);
}
} // namespace

int StrCmp(const char* a, const char* b)
{
    // Only `a` needs the NUL test: if `b` ends first, its NUL differs from the byte in `a` and the
    // loop stops there. "ab" against "abc" stops at NUL and 'c' and gives 0 - 99 = -99.
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    return PlainByte(*a) - PlainByte(*b);
}

int StrICmp(const char* a, const char* b)
{
    while (*a != '\0' && FoldedByte(*a) == FoldedByte(*b))
    {
        ++a;
        ++b;
    }
    return FoldedByte(*a) - FoldedByte(*b);
}

int StrNICmp(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        int difference = FoldedByte(a[i]) - FoldedByte(b[i]);
        if (difference != 0)
            return difference;
        // Equal bytes that are NUL mean both strings ended together; going on would read past
        // their terminators.
        if (a[i] == '\0')
            return 0;
    }
    return 0;
}

bool StrBeginsWith(const char* text, const char* prefix)
{
    // A text shorter than the prefix fails at its own NUL, so nothing behind it is read. An empty
    // prefix matches any text.
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        if (*text != *prefix)
            return false;
    }
    return true;
}

bool StrBeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        if (FoldedByte(*text) != FoldedByte(*prefix))
            return false;
    }
    return true;
}

bool StrEndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // The length test must come first, since the tail pointer would otherwise lie before `text`.
    return textLength >= suffixLength && std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool StrEndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
    {
        if (FoldedByte(tail[i]) != FoldedByte(suffix[i]))
            return false;
    }
    return true;
}

const char* StrNStr(const char* text, const char* pattern, size_t textLength)
{
    size_t patternLength = std::strlen(pattern);
    if (patternLength == 0)
        return text;
    if (patternLength > textLength)
        return nullptr;
    // Five bytes of text and a pattern of three give the starts 0, 1 and 2.
    for (size_t start = 0; start + patternLength <= textLength; ++start)
    {
        // The pattern holds no NUL, so a NUL of the text always ends the attempt.
        size_t i = 0;
        while (i < patternLength && text[start + i] == pattern[i])
            ++i;
        if (i == patternLength)
            return text + start;
    }
    return nullptr;
}

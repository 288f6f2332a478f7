// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirString.h"

#include <cstring>

#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF8Append.h"

namespace
{
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at `index` and advances past it. A byte that does not start a complete, shortest,
// non-surrogate sequence decodes to U+FFFD and is skipped alone.
uint32_t DecodeUTF8(const unsigned char* text, size_t size, size_t& index)
{
    unsigned char lead = text[index];
    if (lead < 0x80)
    {
        ++index;
        return lead;
    }
    size_t extra;
    uint32_t codePoint;
    uint32_t smallest;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        codePoint = lead & 0x1F;
        smallest = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        codePoint = lead & 0x0F;
        smallest = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        codePoint = lead & 0x07;
        smallest = 0x10000;
    }
    else
    {
        ++index;
        return kReplacementCharacter;
    }
    if (size - index - 1 < extra)
    {
        ++index;
        return kReplacementCharacter;
    }
    for (size_t i = 1; i <= extra; ++i)
    {
        unsigned char next = text[index + i];
        if ((next & 0xC0) != 0x80)
        {
            ++index;
            return kReplacementCharacter;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    {
        ++index;
        return kReplacementCharacter;
    }
    index += extra + 1;
    return codePoint;
}

VelmirString* AllocateString(int32_t length)
{
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    KORVA_FAIL_COND_V(state == nullptr, nullptr, "Cannot create a string: the scripting runtime is not initialised");
    KORVA_FAIL_COND_V(length < 0 || length > kVelmirMaxStringLength, nullptr, "Cannot create a string of %d characters", length);
    size_t size = kVelmirStringCharsOffset + (static_cast<size_t>(length) + 1) * sizeof(char16_t);
    // Strings hold no references: the collector need not scan them.
    VelmirObject* object = VelmirAllocateObject(state->corlibClasses[kVelmirCorlibString], size, false);
    if (object == nullptr)
        return nullptr;
    VelmirString* string = static_cast<VelmirString*>(object);
    string->m_Length = length;
    return string;
}
} // namespace

VelmirString* VelmirStringNew(const char* text)
{
    if (text == nullptr)
        return nullptr;
    return VelmirStringNewLength(text, std::strlen(text));
}

VelmirString* VelmirStringNewLength(const char* text, size_t byteCount)
{
    if (text == nullptr)
        return nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t units = 0;
    for (size_t index = 0; index < byteCount;)
        units += DecodeUTF8(bytes, byteCount, index) >= 0x10000 ? 2 : 1;
    KORVA_FAIL_COND_V(units > static_cast<size_t>(kVelmirMaxStringLength), nullptr, "Cannot create a string of %zu characters",
                      units);
    VelmirString* string = AllocateString(static_cast<int32_t>(units));
    if (string == nullptr)
        return nullptr;
    char16_t* out = string->m_Chars;
    for (size_t index = 0; index < byteCount;)
    {
        uint32_t codePoint = DecodeUTF8(bytes, byteCount, index);
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        }
        else
            *out++ = static_cast<char16_t>(codePoint);
    }
    return string;
}

VelmirString* VelmirStringNewUTF16(const char16_t* units, int32_t length)
{
    KORVA_FAIL_COND_V(length > 0 && units == nullptr, nullptr, "Cannot create a string of %d characters from null text", length);
    VelmirString* string = AllocateString(length);
    if (string != nullptr && length > 0)
        std::memcpy(string->m_Chars, units, static_cast<size_t>(length) * sizeof(char16_t));
    return string;
}

int32_t VelmirStringGetLength(const VelmirString* string)
{
    return string != nullptr ? string->m_Length : 0;
}

const char16_t* VelmirStringGetChars(const VelmirString* string)
{
    return string != nullptr ? string->m_Chars : nullptr;
}

std::string VelmirStringToUTF8(const VelmirString* string)
{
    std::string out;
    if (string == nullptr)
        return out;
    const char16_t* units = string->m_Chars;
    int32_t length = string->m_Length;
    out.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            AppendUTF8CodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            AppendUTF8CodePoint(out, kReplacementCharacter);
        else
            AppendUTF8CodePoint(out, unit);
    }
    return out;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/TextUtilities.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Converts between text and numbers, formats messages, and cuts or joins strings. The integer
// parsers share one digit loop and differ in how they treat the sign and narrow the result.
// Formatting goes through stack buffers, so lengths are clamped before an engine string is built
// from them. Placeholder formatting instead scans the format twice, first to measure and then to
// write. No state is kept between calls.
constexpr size_t kFormatBufferSize = 10240;
constexpr size_t kPlaceholderStackSize = 1999; // larger FormatPlaceholders results use TempAlloc
constexpr int kMaxPlaceholderArguments = 10;

// A fixed set instead of isspace, so the C locale cannot change what the parsers skip.
inline bool IsNumberWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips whitespace and returns the position of the first other character.
size_t SkipNumberWhitespace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsNumberWhitespace(text[i]))
        ++i;
    return i;
}

// Digits from `i` on, accumulated in unsigned arithmetic so that overflow wraps instead of being undefined.
uint64_t AccumulateDigits(std::string_view text, size_t i)
{
    uint64_t value = 0;
    for (; i < text.size() && IsDecimalDigit(text[i]); ++i)
        value = value * 10u + static_cast<uint64_t>(text[i] - '0');
    return value;
}

// Signed parse shared by StringToInt and StringToInt64: returns the magnitude already negated (mod 2^64).
uint64_t ParseSigned(std::string_view text)
{
    size_t i = SkipNumberWhitespace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t magnitude = AccumulateDigits(text, i);
    // Negating in unsigned arithmetic keeps the lowest int64_t value defined: "-5" becomes 2^64 -
    // 5, which the callers' casts turn back into -5.
    return negative ? 0u - magnitude : magnitude;
}

template <typename... TArgs> core::string PrintNumber(const char* format, TArgs... value)
{
    char buffer[64];
    int length = std::snprintf(buffer, sizeof(buffer), format, value...);
    if (length < 0)
        return core::string(kMemString);
    // snprintf reports the length it wanted, not what it stored, so the count is clamped to the
    // characters really in the buffer.
    return core::string(buffer, static_cast<size_t>(length) < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer) - 1,
                        kMemString);
}

// One pass of the placeholder scan. With a null `out` it only counts; returns the output length.
size_t ScanPlaceholders(const char* format, const char* const* arguments, const size_t* lengths, int argumentCount, char* out)
{
    size_t written = 0;
    // Advances the count even when nothing is written, so the measuring and the writing pass agree
    // on the length.
    auto emit = [&](const char* text, size_t length)
    {
        if (out != nullptr)
            std::memcpy(out + written, text, length);
        written += length;
    };

    const char* p = format;
    while (*p != '\0')
    {
        // Doubled braces are tested before placeholders; otherwise "{{0}}" would be taken as a
        // placeholder instead of giving "{0}".
        if (p[0] == '{' && p[1] == '{')
        {
            emit("{", 1);
            p += 2;
            continue;
        }
        if (p[0] == '}' && p[1] == '}')
        {
            emit("}", 1);
            p += 2;
            continue;
        }
        // A single "}" also lands here and is copied as ordinary text.
        if (p[0] != '{')
        {
            emit(p, 1);
            ++p;
            continue;
        }

        // A placeholder: "{", then anything up to the next "}" (or the end of the format).
        const char* close = std::strchr(p + 1, '}');
        // Without a closing brace the placeholder swallows the rest of the format, and the loop
        // ends at the terminator.
        const char* next = close != nullptr ? close + 1 : p + std::strlen(p);
        // Just the first digit is read, so "{12}" selects argument 1. With a non-digit nothing is
        // emitted: "a{x}b" gives "ab".
        if (IsDecimalDigit(p[1]))
        {
            int index = p[1] - '0';
            if (index < argumentCount)
                emit(arguments[index], lengths[index]);
            else
                emit(p, static_cast<size_t>(next - p)); // no such argument: keep the text as written
        }
        p = next;
    }
    return written;
}
} // namespace

int StringToInt(std::string_view text)
{
    // Keeps the low 32 bits, so "4294967297" (2^32 + 1) gives 1.
    return static_cast<int>(static_cast<uint32_t>(ParseSigned(text)));
}

int64_t StringToInt64(std::string_view text)
{
    return static_cast<int64_t>(ParseSigned(text));
}

uint64_t StringToUInt64(std::string_view text)
{
    size_t i = SkipNumberWhitespace(text);
    // Handled here rather than through ParseSigned, which would wrap "-5" to a huge value.
    if (i < text.size() && text[i] == '-')
        return 0;
    if (i < text.size() && text[i] == '+')
        ++i;
    return AccumulateDigits(text, i);
}

// Unlike the integer parsers this skips no leading whitespace: " 1" gives 0 with nothing consumed.
// "-2.5x" gives -2.5 with 4 consumed, and "1e5" stops at the "e" with 1.
float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Accumulated in double and narrowed once at the end, so float rounding does not build up
    // digit by digit.
    double value = 0.0;
    for (; IsDecimalDigit(*p); ++p)
        value = value * 10.0 + (*p - '0');
    if (*p == '.')
    {
        ++p;
        double factor = 0.1;
        for (; IsDecimalDigit(*p); ++p)
        {
            value += (*p - '0') * factor;
            factor *= 0.1;
        }
    }
    // A sign counts as consumed even when no digit follows it.
    if (consumed != nullptr)
        *consumed = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}

core::string IntToString(int value)
{
    return PrintNumber("%i", value);
}

core::string UnsignedIntToString(unsigned int value)
{
    return PrintNumber("%u", value);
}

core::string Int64ToString(int64_t value)
{
    return PrintNumber("%lli", static_cast<long long>(value));
}

core::string UInt64ToString(uint64_t value)
{
    return PrintNumber("%llu", static_cast<unsigned long long>(value));
}

core::string DoubleToString(double value)
{
    // "%f" of the largest doubles needs over 300 digits.
    char buffer[512];
    // The longest finite result is 317 characters: a sign, 309 digits, the point and six decimals.
    int length = std::snprintf(buffer, sizeof(buffer), "%f", value);
    if (length < 0)
        return core::string(kMemString);
    return core::string(buffer, static_cast<size_t>(length) < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer) - 1,
                        kMemString);
}

core::string Format(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        return core::string(kMemString);
    // vsnprintf returns the full length even when it cut the text; using that unclamped would read
    // past the buffer.
    size_t kept = static_cast<size_t>(length) < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer) - 1;
    return core::string(buffer, kept, kMemString);
}

int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    // With no room there is no last byte to terminate, and size - 1 below would wrap.
    if (size == 0)
        return 0;
    int length = std::vsnprintf(buffer, size, format, args);
    buffer[size - 1] = '\0';
    // A result equal to `size` marks truncation: 10 characters into 8 bytes store 7 and return 8,
    // while text that fits returns less than `size`.
    if (length < 0 || static_cast<size_t>(length) < size)
        return length;
    return static_cast<int>(size);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = VFormatToBuffer(buffer, size, format, args);
    va_end(args);
    return length;
}

core::string FormatPlaceholders(const char* format, ...)
{
    const char* arguments[kMaxPlaceholderArguments];
    size_t lengths[kMaxPlaceholderArguments];
    int argumentCount = 0;
    va_list args;
    va_start(args, format);
    // The limit is tested before va_arg, so with ten arguments the list is not read any further.
    while (argumentCount < kMaxPlaceholderArguments)
    {
        const char* argument = va_arg(args, const char*);
        if (argument == nullptr)
            break;
        arguments[argumentCount] = argument;
        lengths[argumentCount] = std::strlen(argument);
        ++argumentCount;
    }
    va_end(args);

    // This path skips the scan, so "{{" stays doubled here, although it becomes one brace once
    // there is an argument.
    if (argumentCount == 0)
        return core::string(format, kMemString);

    // Both passes must see the same format and arguments, because this length is the only bound on
    // what the second one writes.
    size_t length = ScanPlaceholders(format, arguments, lengths, argumentCount, nullptr);
    char stackBuffer[kPlaceholderStackSize];
    char* buffer = length <= sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(KORVA_MALLOC(kMemTempAlloc, length));
    ScanPlaceholders(format, arguments, lengths, argumentCount, buffer);
    // The buffer has no terminator, so the length is passed; the string must be built before the
    // buffer is freed.
    core::string result(buffer, length, kMemString);
    if (buffer != stackBuffer)
        KORVA_FREE(kMemTempAlloc, buffer);
    return result;
}

core::string FormatBytes(int64_t count)
{
    if (count < 0)
        return core::string("Unknown", kMemString);
    if (count <= 511)
        return Format("%lld B", static_cast<long long>(count));
    // Each unit takes over at half its size: 524287 prints "512.0 KB" and 524288 prints "0.5 MB".
    if (count < 524288)
        return Format("%01.1f KB", count / 1024.0);
    // Megabytes and gigabytes drop the remainder of the smaller unit before the last division.
    if (count <= 536870911)
        return Format("%01.1f MB", static_cast<double>(count / 1024) / 1024.0);
    return Format("%01.2f GB", static_cast<double>(count / 1048576) / 1024.0);
}

void BytesToHexString(const void* data, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
    {
        // The high nibble goes first: 0x3F becomes "3f".
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
}

void HexStringToBytes(const char* text, size_t count, void* out)
{
    // Digits, then capitals, then everything else as small letters: no validation.
    auto nibble = [](char c) -> uint8_t
    {
        // The tests rely on ASCII order, digits before capitals before small letters: "F" is 70 -
        // 55 = 15 and "f" is 102 - 87 = 15.
        if (c < ':')
            return static_cast<uint8_t>(c - 48);
        if (c <= 'Z')
            return static_cast<uint8_t>(c - 55);
        return static_cast<uint8_t>(c - 87);
    };
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((nibble(text[2 * i]) << 4) | nibble(text[2 * i + 1]));
}

core::string Trim(const core::string& text, const char* set)
{
    size_t first = text.find_first_not_of(set, 0);
    // Nothing survives trimming. Past this check a kept character exists, so `last` is at least
    // `first` and the length below cannot underflow.
    if (first == core::string::npos)
        return core::string(kMemString);
    size_t last = text.find_last_not_of(set, core::string::npos);
    return core::string(text.data() + first, last - first + 1, kMemString);
}

void Split(const core::string& text, char separator, dynamic_array<core::string, 0>& out, int maxParts)
{
    // Adds the text even when it is empty, whereas the loop below adds nothing for empty text.
    if (maxParts == 1)
    {
        out.push_back(text);
        return;
    }

    const char* data = text.data();
    size_t size = text.size();
    size_t start = 0;
    int parts = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] != separator)
            continue;
        // Empty parts are neither stored nor counted towards `maxParts`.
        if (i > start)
        {
            out.push_back(core::string(data + start, i - start, kMemString));
            ++parts;
            // The rest keeps its separators: "a,,b,c" split at "," with `maxParts` 2 gives "a" and
            // ",b,c".
            if (maxParts > 1 && parts == maxParts - 1)
            {
                // One part to go: everything after this separator, unsplit.
                start = i + 1;
                break;
            }
        }
        start = i + 1;
    }
    // Text ending in a separator leaves no remainder, so no empty last part appears.
    if (start < size)
        out.push_back(core::string(data + start, size - start, kMemString));
}

bool IsUrlWithScheme(const char* text)
{
    const char* p = text;
    // The cast matters because isalpha is undefined for negative char values, which bytes above
    // 127 can be.
    while (std::isalpha(static_cast<unsigned char>(*p)))
        ++p;
    return p != text && std::strncmp(p, "://", 3) == 0;
}

void CopyStringTruncated(char* destination, const char* source, size_t capacity, size_t length)
{
    // Must come first, since capacity - 1 would wrap to a huge count at 0.
    if (capacity == 0)
        return;
    // With capacity 4 and length 6, three bytes and the NUL are written. `source` is not searched
    // for a terminator, so `length` bytes must be readable unless the capacity cuts them.
    size_t count = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(destination, source, count);
    destination[count] = '\0';
}

core::string AppendWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    core::string result(a);
    // An empty side drops the separator, so joining "x" and "" gives "x".
    if (!a.empty() && !b.empty())
        result.append(separator);
    result.append(b);
    return result;
}

core::string ConcatCStrings(const char* a, const char* b)
{
    core::string result(kMemString);
    size_t lengthA = std::strlen(a);
    size_t lengthB = std::strlen(b);
    // Reserving the total first spares the two appends from growing the string.
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

core::string ConcatCStrings(const core::string& a, const char* b)
{
    core::string result(a.get_memory_label());
    size_t lengthB = std::strlen(b);
    result.reserve(a.size() + lengthB);
    result.append(a);
    result.append(b, lengthB);
    return result;
}

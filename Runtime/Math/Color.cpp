// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/StringComparison.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
uint8_t FloatToByte(float v)
{
    // Written so that NaN fails the first test and becomes 0.
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // Adding 0.5 before the truncating cast rounds to the nearest byte: 0.5 becomes 128.0 and
    // gives 128, while 1.0 becomes 255.5 and still gives 255, so the clamped input cannot leave
    // the byte range.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};

// Tried in this order; alpha is always 255.
const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},           {"cyan", 0, 255, 255},    {"blue", 0, 0, 255},       {"darkblue", 0, 0, 160},
    {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},  {"yellow", 255, 255, 0},   {"lime", 0, 255, 0},
    {"fuchsia", 255, 0, 255},     {"white", 255, 255, 255}, {"silver", 192, 192, 192}, {"grey", 128, 128, 128},
    {"black", 0, 0, 0},           {"orange", 255, 165, 0},  {"brown", 165, 42, 42},    {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},         {"olive", 128, 128, 0},   {"navy", 0, 0, 128},       {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},        {"magenta", 255, 0, 255},
};
// The header promises 22 names, so a change to the table has to be matched there.
static_assert(std::size(kNamedColors) == 22);

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : std::min(x, 1.0f);
}
} // namespace

ColorRGBAf::ColorRGBAf(const ColorRGBA32& c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

// Rounding to nearest makes this the inverse of the widening constructor: a byte divided by 255
// and converted back gives the same byte.
ColorRGBA32::ColorRGBA32(const ColorRGBAf& c) : r(FloatToByte(c.r)), g(FloatToByte(c.g)), b(FloatToByte(c.b)), a(FloatToByte(c.a))
{
}

bool ParseHtmlColorString(const core::string& text, ColorRGBA32* out)
{
    *out = ColorRGBA32(255, 255, 255, 255);
    const char* s = text.c_str();
    const size_t length = text.size();
    // Text without a leading '#' can only be a colour name, so bare hex digits such as "FF8800"
    // end in false.
    if (length == 0 || s[0] != '#')
    {
        for (const NamedColor& named : kNamedColors)
        {
            if (StrICmp(s, named.name) == 0)
            {
                *out = ColorRGBA32(named.r, named.g, named.b, 255);
                return true;
            }
        }
        return false;
    }
    // Nine characters, '#' plus eight digits, is the longest accepted form; overlong text is
    // turned away before its digits are scanned.
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
    {
        if (!IsHexDigit(s[i]))
            return false;
    }

    // The short forms double every digit into the long ones.
    char digits[8];
    size_t digitCount;
    // "#F80" has length 4 and expands to the six digits "FF8800"; length 5 expands to eight, which
    // exactly fills the buffer.
    if (length == 4 || length == 5)
    {
        digitCount = (length - 1) * 2;
        for (size_t i = 1; i < length; ++i)
        {
            digits[(i - 1) * 2] = s[i];
            digits[(i - 1) * 2 + 1] = s[i];
        }
    }
    else if (length == 7 || length == 9)
    {
        digitCount = length - 1;
        std::memcpy(digits, s + 1, digitCount);
    }
    else
    {
        // Lengths 1, 2, 3, 6 and 8 end here, including a lone '#', which passes the digit loop
        // because there is nothing to scan.
        return false;
    }
    // Six digits supply only three bytes, so the alpha entry keeps its preset 255.
    uint8_t bytes[4] = {255, 255, 255, 255};
    HexStringToBytes(digits, digitCount / 2, bytes);
    *out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

ColorRGBAf ColorFromTemperature(float kelvin)
{
    // The fits below work in thousands of kelvin, so k runs from 1 to 40.
    const float k = kelvin < 1000.0f ? 1.0f : std::min(kelvin, 40000.0f) / 1000.0f;
    const float k2 = k * k;
    float r, g, b;
    // Each side of 6.57 has its own rational fit. The upper red denominator crosses zero near k =
    // 3.53, so that formula must not be used for low temperatures.
    if (k < 6.57f)
    {
        r = 1.0f;
        g = Clamp01((414.271f * k - 399.809f + 111.543f * k2) / (164.143f * k + 2779.24f + 84.7356f * k2));
    }
    else
    {
        r = Clamp01((0.216422f * k + 1.35651f + 0.000633715f * k2) / (0.918711f * k - 3.24223f));
        g = Clamp01((734.616f * k + 1370.38f + 0.689955f * k2) / (1699.87f * k - 4625.69f));
    }
    if (k > 6.57f)
        b = 1.0f;
    else
        b = Clamp01((348.963f - 523.53f * k + 183.62f * k2) / (2848.82f - 214.52f * k + 78.8614f * k2));
    return ColorRGBAf(r, g, b, 1.0f);
}

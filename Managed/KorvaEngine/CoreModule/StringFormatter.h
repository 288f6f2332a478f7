// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.StringFormatter: composite formatting for the text forms of the value types. A format text holds
// literal text and items "{index}" or "{index:Fn}" (fixed point with n decimals); "{{" and "}}" are literal
// braces. Numbers are written with "." as decimal separator whatever the locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct VelmirString;

namespace KorvaEngine
{
struct FormatArgument
{
    enum Kind : uint8_t
    {
        kFloat,
        kInteger,
        kText,
    };

    FormatArgument(float value) : kind(kFloat), number(value) {}
    FormatArgument(int32_t value) : kind(kInteger), integer(value) {}
    FormatArgument(uint8_t value) : kind(kInteger), integer(value) {}
    FormatArgument(const std::string& value) : kind(kText), text(&value) {}

    Kind kind;
    double number = 0.0;
    int64_t integer = 0;
    const std::string* text = nullptr;
};

class StringFormatter
{
public:
    /// The formatted text. An item that names a missing argument or is not closed is copied as it stands
    /// (format texts are the engine's own, so that only shows a mistake in them); any thread.
    static std::string FormatText(const char* format, std::initializer_list<FormatArgument> arguments);
    /// The same as a new managed string; null on a thread not attached to the runtime (logged).
    static VelmirString* Format(const char* format, std::initializer_list<FormatArgument> arguments);
};
} // namespace KorvaEngine

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
void AppendArgument(std::string& out, const FormatArgument& argument, int decimals)
{
    char buffer[64];
    switch (argument.kind)
    {
    case FormatArgument::kFloat:
        if (decimals >= 0)
            std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, argument.number);
        else
            std::snprintf(buffer, sizeof(buffer), "%.9g", argument.number);
        out += buffer;
        break;
    case FormatArgument::kInteger:
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(argument.integer));
        out += buffer;
        break;
    case FormatArgument::kText:
        out += *argument.text;
        break;
    }
}
} // namespace

std::string StringFormatter::FormatText(const char* format, std::initializer_list<FormatArgument> arguments)
{
    std::string out;
    const char* p = format;
    while (*p != '\0')
    {
        if ((p[0] == '{' && p[1] == '{') || (p[0] == '}' && p[1] == '}'))
        {
            out += *p;
            p += 2;
            continue;
        }
        if (*p != '{')
        {
            out += *p++;
            continue;
        }
        // "{index}" or "{index:Fn}"
        const char* close = std::strchr(p, '}');
        char* end = nullptr;
        const long index = std::strtol(p + 1, &end, 10);
        int decimals = -1;
        if (end != nullptr && (*end == ':') && (end[1] == 'F' || end[1] == 'f'))
            decimals = static_cast<int>(std::strtol(end + 2, &end, 10));
        if (close == nullptr || end != close || end == p + 1 || index < 0 || static_cast<size_t>(index) >= arguments.size() ||
            decimals > 20)
        {
            out += *p++;
            continue;
        }
        AppendArgument(out, arguments.begin()[index], decimals);
        p = close + 1;
    }
    return out;
}

VelmirString* StringFormatter::Format(const char* format, std::initializer_list<FormatArgument> arguments)
{
    const std::string text = FormatText(format, arguments);
    return VelmirStringNewLength(text.data(), text.size());
}
} // namespace KorvaEngine

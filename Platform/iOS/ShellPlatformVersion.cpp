// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellPlatformVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
// Answers version questions by comparing dotted strings component by component, and reads a
// process status file for a tracer. InitPlatformVersionFlags runs the comparison once per literal
// and stores the results, so later enum queries are array lookups. Queries by major and minor
// number compare against the stored string instead. The literals must stay in the order of the
// ShellSystemVersion enum, whose values index them.
constexpr const char* kShellSystemVersionLiterals[] = {"8.1",  "8.2",  "8.3",  "9.0",  "9.1",  "10.0",
                                                       "10.1", "10.2", "10.3", "11.0", "11.1", "11.2"};
// Catches a version added to only one of the two lists; it checks the count, not the order.
static_assert(std::size(kShellSystemVersionLiterals) == kSystemVersionCount);

PlatformVersionFlags s_ShellPlatformVersionFlags;
std::string s_ShellSystemVersion; // empty before InitPlatformVersionFlags

// The next dotted component of `*text` as a number (0 when it is none), moving past it and its dot.
unsigned long ShellVersionNextComponent(const char** text)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(*text, &end, 10);
    const bool isNumber = end != *text;
    // Text between the digits and the dot is skipped, so "3b.1" yields 3 and then 1. At the end of
    // the string the pointer stays put and further calls give 0.
    const char* next = std::strchr(end, '.');
    if (next == nullptr)
        next = end + std::strlen(end);
    *text = *next == '.' ? next + 1 : next;
    return isNumber ? value : 0;
}
} // namespace

const char* GetSystemVersionLiteral(ShellSystemVersion version)
{
    if (version < 0 || version >= kSystemVersionCount)
        return nullptr;
    return kShellSystemVersionLiterals[version];
}

int CompareVersionNumbers(const char* left, const char* right)
{
    // Runs until both strings are used up, the shorter one supplying zeros: "11" against "11.0"
    // compares 11 with 11, then 0 with 0, and is equal.
    while (*left != '\0' || *right != '\0')
    {
        const unsigned long a = ShellVersionNextComponent(&left);
        const unsigned long b = ShellVersionNextComponent(&right);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

void InitPlatformVersionFlags(const char* systemVersion)
{
    PlatformVersionFlags flags;
    for (bool& early : flags.earlyVersions)
        early = true;
    for (int i = 0; i < kSystemVersionCount; ++i)
        flags.atLeast[i] = CompareVersionNumbers(systemVersion, kShellSystemVersionLiterals[i]) >= 0;
    s_ShellPlatformVersionFlags = flags;
    s_ShellSystemVersion = systemVersion;
}

const PlatformVersionFlags& GetPlatformVersionFlags()
{
    return s_ShellPlatformVersionFlags;
}

bool IsSystemVersionAtLeast(ShellSystemVersion version)
{
    // The range check comes first because the value indexes the array; kSystemVersionCount itself
    // gives false.
    return version >= 0 && version < kSystemVersionCount && s_ShellPlatformVersionFlags.atLeast[version];
}

bool IsSystemVersionNumberAtLeast(int major, int minor)
{
    // Without this, an unset version would read as zeros and pass a query for 0.0.
    if (s_ShellSystemVersion.empty())
        return false;
    char version[32];
    std::snprintf(version, sizeof(version), "%d.%d", major, minor);
    // A patch level counts in favour: "10.3.1" against "10.3" compares 1 with 0 at the third
    // component.
    return CompareVersionNumbers(s_ShellSystemVersion.c_str(), version) >= 0;
}

bool QueryProcessTraced(const char* statusPath, bool* outTraced)
{
    std::FILE* file = std::fopen(statusPath, "r");
    if (file == nullptr)
        return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        constexpr char kTracerKey[] = "TracerPid:";
        if (std::strncmp(line, kTracerKey, sizeof(kTracerKey) - 1) != 0)
            continue;
        char* end = nullptr;
        const long tracer = std::strtol(line + sizeof(kTracerKey) - 1, &end, 10);
        // Digits must follow the key, otherwise the query fails and outTraced keeps its value. A
        // tracer id of 0 is a successful read meaning not traced.
        found = end != line + sizeof(kTracerKey) - 1;
        if (found)
            *outTraced = tracer != 0;
        break;
    }
    std::fclose(file);
    return found;
}

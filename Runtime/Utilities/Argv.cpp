// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/Argv.h"

#include <cstring>
#include <iterator>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StringComparison.h"

namespace
{
// Keeps the process command line and answers questions about its options and their values.
// SetupArgv must run first; until then each lookup finds nothing. It stores the caller's pointer
// without copying, so the array must stay alive, and it caches three mode flags that later queries
// read without searching again.
int s_Argc = 0;
const char* const* s_Argv = nullptr;
bool s_IsBatchmode = false;
bool s_IsTestRun = false;
bool s_IsAutomated = false;

// "-" + name, compared without regard to ASCII letter case.
bool IsOption(const char* argument, const char* name)
{
    // "-BatchMode" matches "batchmode", but "--batchmode" does not, since only one dash is
    // skipped.
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

// "stackTraceLogType" sets the stack-trace mode of every log type that is not forced.
void ApplyStackTraceLogType()
{
    int index = FindCommandLineArgument("stackTraceLogType");
    const char* value = index >= 0 ? IsArgumentValue(index + 1) : nullptr;
    if (value == nullptr)
        return;
    // The position in this list is cast to StackTraceLogType, so the order must follow that enum.
    // Values are case-sensitive, and an unknown one changes nothing.
    const char* const kModes[] = {"None", "ScriptOnly", "Full"};
    for (int mode = 0; mode < static_cast<int>(std::size(kModes)); ++mode)
    {
        if (std::strcmp(value, kModes[mode]) == 0)
            SetStackTraceLogType(static_cast<StackTraceLogType>(mode));
    }
}

// "forceFullStacktrace" forces full stack traces for each log type named after it.
void ApplyForcedFullStackTraces()
{
    int index = FindCommandLineArgument("forceFullStacktrace");
    if (index < 0)
        return;
    // The first increment steps past the option itself; the loop ends at the next option, an empty
    // argument or the end.
    for (const char* value = IsArgumentValue(++index); value != nullptr; value = IsArgumentValue(++index))
    {
        for (int type = 0; type < kLogTypeCount; ++type)
        {
            if (std::strcmp(value, GetLogTypeName(type)) == 0)
                ForceStackTraceLogType(static_cast<LogType>(type), kStackTraceLogFull);
        }
    }
}
} // namespace

void SetupArgv(int argc, const char* const* argv)
{
    // Must precede the lookups below, which read these two variables. A null array counts as no
    // arguments.
    s_Argc = argv != nullptr && argc > 0 ? argc : 0;
    s_Argv = argv;
    s_IsBatchmode = HasCommandLineArgument("batchmode");
    s_IsTestRun = HasCommandLineArgument("runTests") || HasCommandLineArgument("runEditorTests");
    s_IsAutomated = HasCommandLineArgument("automated");
    ApplyStackTraceLogType();
    ApplyForcedFullStackTraces();
}

// The first match wins, and the search includes index 0.
int FindCommandLineArgument(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (IsOption(s_Argv[i], name))
            return i;
    }
    return -1;
}

bool HasCommandLineArgument(const char* name)
{
    return FindCommandLineArgument(name) >= 0;
}

// For "-x a b -y c", asking for "x" gives a and b.
dynamic_array<core::string> GetValuesForArgument(const char* name)
{
    dynamic_array<core::string> values(kMemDynamicArray);
    int index = FindCommandLineArgument(name);
    if (index < 0)
        return values;
    for (const char* value = IsArgumentValue(++index); value != nullptr; value = IsArgumentValue(++index))
        values.emplace_back(value, kMemString);
    return values;
}

// An absent option and one without a value both give an empty string.
core::string GetFirstValueForArgument(const char* name)
{
    int index = FindCommandLineArgument(name);
    const char* value = index >= 0 ? IsArgumentValue(index + 1) : nullptr;
    return core::string(value != nullptr ? value : "", kMemString);
}

const char* IsArgumentValue(int index)
{
    if (index < 0 || index >= s_Argc)
        return nullptr;
    const char* argument = s_Argv[index];
    if (argument == nullptr || argument[0] == '\0')
        return nullptr;
    if (argument[0] != '-')
        return argument;
    unsigned char second = static_cast<unsigned char>(argument[1]);
    // A lone "-" and text such as "-5" count as values; "-batchmode" and "-.5" do not.
    if (second == '\0' || (second >= '0' && second <= '9'))
        return argument;
    return nullptr;
}

bool IsBatchmode()
{
    return s_IsBatchmode;
}

// Replaces the cached flag only; calling SetupArgv again overwrites it.
void SetIsBatchmode(bool batchmode)
{
    s_IsBatchmode = batchmode;
}

bool IsInteractiveSession()
{
    return !(s_IsBatchmode || s_IsTestRun || s_IsAutomated);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/Argv.h"

namespace
{
int s_Argc = 0;
const char* const* s_Argv = nullptr;
bool s_IsBatchmode = false;
bool s_IsTestRun = false;
bool s_IsAutomated = false;

char ToLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "-" + name, compared without regard to ASCII letter case.
bool IsOption(const char* argument, const char* name)
{
    if (argument == nullptr || argument[0] != '-')
        return false;
    const char* text = argument + 1;
    for (; *text != '\0' && *name != '\0'; ++text, ++name)
    {
        if (ToLowerAscii(*text) != ToLowerAscii(*name))
            return false;
    }
    return *text == '\0' && *name == '\0';
}
}

void SetupArgv(int argc, const char* const* argv)
{
    s_Argc = argv != nullptr && argc > 0 ? argc : 0;
    s_Argv = argv;
    s_IsBatchmode = HasCommandLineArgument("batchmode");
    s_IsTestRun = HasCommandLineArgument("runTests") || HasCommandLineArgument("runEditorTests");
    s_IsAutomated = HasCommandLineArgument("automated");
}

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
    if (second == '\0' || (second >= '0' && second <= '9'))
        return argument;
    return nullptr;
}

bool IsBatchmode()
{
    return s_IsBatchmode;
}

void SetIsBatchmode(bool batchmode)
{
    s_IsBatchmode = batchmode;
}

bool IsInteractiveSession()
{
    return !(s_IsBatchmode || s_IsTestRun || s_IsAutomated);
}

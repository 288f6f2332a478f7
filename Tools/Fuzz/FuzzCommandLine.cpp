// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the command-line store and the boot configuration's command-line options, on an argument list
// made of the input's NUL-separated texts, with look-ups of every argument as an option name.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr size_t kMaxArguments = 64;

// The store keeps the vector it is given: it lives here until the next input replaces it.
std::vector<std::string> s_Arguments;
std::vector<const char*> s_Pointers;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput input(data, size);
    s_Arguments.assign(1, "korva-player");
    while (!input.Empty() && s_Arguments.size() < kMaxArguments)
        s_Arguments.push_back(input.TakeUntil('\0'));
    s_Pointers.clear();
    for (const std::string& argument : s_Arguments)
        s_Pointers.push_back(argument.c_str());
    const int argc = static_cast<int>(s_Pointers.size());
    SetupArgv(argc, s_Pointers.data());

    for (int i = -1; i <= argc; ++i)
        IsArgumentValue(i);
    for (const std::string& argument : s_Arguments)
    {
        const char* name = argument.c_str() + (argument.empty() || argument[0] != '-' ? 0 : 1);
        HasCommandLineArgument(name);
        FindCommandLineArgument(name);
        GetValuesForArgument(name);
        GetFirstValueForArgument(name);
    }
    BootConfigData::InitFromCommandLine(s_Pointers.data(), argc);
    return 0;
}

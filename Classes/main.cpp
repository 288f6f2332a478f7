// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Process entry of korva-player.
#include <cstdio>
#include <cstring>

#include "Runtime/Utilities/Version.h"

namespace
{
const char kUsage[] = "Usage: korva-player [options]\n"
                      "\n"
                      "Runs the Korva player headless.\n"
                      "\n"
                      "Options:\n"
                      "  --help       print this text and exit\n"
                      "  --version    print the engine's branch, version, build type and scripting backend and exit\n";
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf(kBuildBannerFormat, GetBuildBranch(), GetEngineVersionString(), kBuildType, kScriptingBackend);
            std::fputc('\n', stdout);
            return 0;
        }
    }
    std::fputs(kUsage, stdout);
    return 0;
}

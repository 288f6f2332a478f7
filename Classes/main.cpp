// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Process entry of korva-player: runtime start-up, the engine without graphics, then an orderly shutdown.
#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/PlayerRuntime.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Utilities/Version.h"

namespace
{
const char kUsage[] = "Usage: korva-player [options]\n"
                      "\n"
                      "Runs the Korva player headless.\n"
                      "\n"
                      "Options:\n"
                      "  --help           print this text and exit\n"
                      "  --version        print the engine's branch, version, build type and scripting backend and exit\n"
                      "  --bundle PATH    the application folder that holds \"Data\" (default: the executable's folder)\n"
                      "  --output PATH    where documents, caches and other player output go (default: ./PlayerOutput)\n"
                      "Other arguments are engine options (\"-name value\"), merged over Data/boot.config.\n";

// Returns false when the arguments ask the process to stop at once; `outExitCode` then holds its code.
bool ReadShellOptions(int argc, char** argv, int* outExitCode)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0)
        {
            std::fputs(kUsage, stdout);
            *outExitCode = 0;
            return false;
        }
        if (std::strcmp(argument, "--version") == 0)
        {
            std::printf(kBuildBannerFormat, GetBuildBranch(), GetEngineVersionString(), kBuildType, kScriptingBackend);
            std::fputc('\n', stdout);
            *outExitCode = 0;
            return false;
        }
        bool isBundle = std::strcmp(argument, "--bundle") == 0;
        bool isOutput = std::strcmp(argument, "--output") == 0;
        if (isBundle || isOutput)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "korva-player: %s needs a path\n%s", argument, kUsage);
                *outExitCode = 2;
                return false;
            }
            if (isBundle)
                SetAppBundlePath(argv[++i]);
            else
                SetPlayerOutputFolder(argv[++i]);
        }
    }
    return true;
}

// The engine without graphics, as far as its subsystems exist: jobs, batched deletion, the class registry,
// asynchronous reads, the message table and the runtime modules, then the classes' start-up hooks.
void InitializeEngineNoGraphics()
{
    InitializeJobSystem();
    StartBatchDeleteThread();
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    GetTypeRegistry().Initialize();
    CreateAsyncReadManager();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    FillManagerTypes();
    InitializeRuntimeModules(GetRuntimeModuleRegistry());
    GetTypeRegistry().CallInitializeClass();
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
}

// The reverse of InitializeEngineNoGraphics; the runtime clean-up follows.
void CleanupEngine()
{
    GetMessageDispatchTable().Clear();
    GetTypeRegistry().CallCleanupClass();
    StopBatchDeleteThread();
    ShutdownJobSystem();
    DestroyAsyncReadManager();
    CleanupJobSystem();
}
}

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (!ReadShellOptions(argc, argv, &exitCode))
        return exitCode;

    PlayerRuntimeInit(argc, argv);
    InitializeEngineNoGraphics();

    CleanupEngine();
    RuntimeCleanup();
    return 0;
}

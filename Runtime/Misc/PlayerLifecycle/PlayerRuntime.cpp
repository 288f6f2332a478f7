// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Version.h"

namespace
{
// True between RuntimeInitialize and RuntimeCleanup. Each tests it first, so a repeated call of
// either does nothing, and initialising is possible again after a clean-up.
bool s_RuntimeInitialized = false;
}

void RecordPlayerStartTime()
{
    // The clock's first reading becomes its base.
    GetRealtimeSinceStartup();
}

void PlayerRuntimeInit(int argc, char** argv)
{
    KORVA_LOG(kBuildBannerFormat, GetBuildBranch(), GetEngineVersionString(), kBuildType, kScriptingBackend);

    // The boot configuration lives in malloc memory: the memory manager is not set up yet.
    const char* const* arguments = argc > 0 ? argv + 1 : argv;
    // Skips the program name: with argc 3 the boot configuration gets argv + 1 and a count of 2;
    // with argc 0 it gets a count of 0.
    int argumentCount = argc > 0 ? argc - 1 : 0;
    core::string bundle = GetAppBundlePath();
    if (!BootConfigData::InitFromFileFormatted(arguments, argumentCount, "%s/%s/%s", bundle.c_str(), "Data", "boot.config"))
    {
        BootConfigData::InitFromCommandLine(arguments, argumentCount);
        KORVA_WARNING("no boot config - using default values");
    }

    // Unlike the boot configuration, this takes the whole command line, and it does so before the
    // registered initialisers run.
    SetupArgv(argc, argv);
    RuntimeInitialize();
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    SetMainThreadID();
    s_RuntimeInitialized = true;
    InitializeMemory();
    CreateFileSystem();
    // Last, so that the initialisers find the memory manager and the file system ready.
    ExecuteInitializations();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    // Runs while the file system still exists, the reverse of the start-up order.
    ExecuteCleanup();
    DestroyFileSystem();
    FileSystem::SetCurrentDirectory("");
    // Has to precede the memory manager's teardown below, since destroying the loop entries
    // releases their names and target handles.
    FreePlayerLoops();
    GetMemoryManager().FrameMaintenance(true);
    GetMemoryManager().ThreadCleanup();
}

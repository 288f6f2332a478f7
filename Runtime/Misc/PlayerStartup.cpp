// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerStartup.h"

#include <cstdlib>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility/DebuggerPrompt.h"
#include "Runtime/Misc/MessageQueue.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/PlayerRuntime.h"
#include "Runtime/Misc/ScreenOrientationSetup.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Version.h"

namespace
{
// Set by InitializeEngineGraphics and cleared by CleanupEngineGraphics, so the graphics part can
// be started again after a clean-up.
bool s_EngineGraphicsInitialized = false;

[[noreturn]] void ExitWithStartupFailure(const char* what)
{
    PrintConsole("   %s\n", what);
    std::exit(1);
}
} // namespace

// The orientation comes last because it needs the screen manager, which InitializeEngineNoGraphics
// creates.
void PlayerStartupNoGraphics(const char* bundlePath)
{
    const core::string dataFolder = JoinPath(bundlePath, "Data");
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), bundlePath))
        ExitWithStartupFailure("engine intialization failed");
    ApplyScreenOrientationFromPlayerSettings();
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    WaitForNativeDebuggerIfRequested();
    // Set before the engine starts, so relative paths used from here on resolve against the data
    // folder.
    FileSystem::SetCurrentDirectory(dataFolder);
    if (!InitializeEngineNoGraphics())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    RegisterBuiltinPathRemaps(applicationFolder);
    // A missing archive is no error: the content is then read from the data folder itself.
    GetFileSystem()->InstallPlayerDataArchive(dataFolder, JoinPath(dataFolder, "data.korva3d").c_str());
    return true;
}

// The order matters. The main thread is recorded and the jobs started first; types and classes are
// registered before the type registry is initialized, and the steps that work with types follow.
// PlayerCleanup and CleanupEngine take these parts down again.
bool InitializeEngineNoGraphics()
{
    SetMainThreadID();
    InitializeJobSystem();
    StartBatchDeleteThread();
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    GetTypeRegistry().Initialize();
    CreateAsyncReadManager();
    BuildClassIDRedirects();
    CreatePersistentManager();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    FillManagerTypes();
    RuntimeModuleRegistry& modules = GetRuntimeModuleRegistry();
    // The modules enter the registry first, since the next line invokes the initialize callbacks
    // gathered there.
    InitializeRuntimeModules(modules);
    modules.GetInitializeCallbacks().Invoke();
    CreateScreenManager();
    GetTypeRegistry().CallInitializeClass();
    RegisterPlayerLoopCallbacks();
    RegisterMessageQueueCallbacks();
    return true;
}

void PlayerStartupGraphics()
{
    if (!PlayerInitEngineGraphics())
        ExitWithStartupFailure("gfx intialization failed");
}

// Only the engine part is guarded against a second call; the debugger prompt and the player event
// run each time this is called.
bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    WaitForManagedDebuggerIfRequested();
    EngineCallbacks::Get().playerGraphicsInitialized.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", GetEngineVersionString());
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
    // Set before the event fires, so a listener that calls back into this function returns at once
    // instead of starting the graphics part twice.
    s_EngineGraphicsInitialized = true;
    EngineCallbacks::Get().engineGraphicsInitialized.Invoke();
    return true;
}

// The runtime goes last because the player's clean-up still runs on top of it.
void PlayerShutdown()
{
    PlayerCleanup();
    RuntimeCleanup();
}

// The quit event fires while the engine is still whole, and the preferences are synced after it,
// so values that quit listeners change are included. CleanupEngine stops the threads and the
// preload manager before the managers below are destroyed.
void PlayerCleanup()
{
    EngineCallbacks::Get().playerQuit.Invoke();
    PlayerPrefsSync();
    CleanupEngine();
    DestroyPreloadManager();
    DestroyPersistentManager();
    ClearBasicTypeConversions();
    ClearClassIDRedirects();
    DestroyAsyncReadManager();
    CleanupJobSystem();
}

// Class and module clean-up run while the job system is still up; it is shut down last here, and
// PlayerCleanup releases it with CleanupJobSystem at its very end.
void CleanupEngine()
{
    GetMessageDispatchTable().Clear();
    GetTypeRegistry().CallCleanupClass();
    GetRuntimeModuleRegistry().GetCleanupCallbacks().Invoke();
    CleanupEngineGraphics();
    StopPreloadManager();
    StopBatchDeleteThread();
    ReleaseScreenManager();
    ShutdownJobSystem();
}

void CleanupEngineGraphics()
{
    s_EngineGraphicsInitialized = false;
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/Tests/PlayerStartupEnvironment.h"

#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Tests/CheckScenes/CheckScenes.h"

namespace
{
namespace fs = std::filesystem;

void CountGlobalManagersLoaded()
{
    ++PlayerStartupEnvironment::s_GlobalManagersLoadedCount;
}

testing::Environment* const s_PlayerStartupEnvironment = testing::AddGlobalTestEnvironment(new PlayerStartupEnvironment);
} // namespace

void PlayerStartupEnvironment::SetUp()
{
    // The tests build the check scenes too, as korva-build-data does.
    InstallCheckScenes();
    RuntimeInitialize();
    s_EmptyBundle = fs::path(TestRunFolder()) / "korva-data-builder-empty-bundle";
    fs::remove_all(s_EmptyBundle);
    fs::create_directories(s_EmptyBundle / "Data");
    EngineCallbacks::Get().globalManagersLoaded.Register(&CountGlobalManagersLoaded);
    LogCapture log;
    s_StartupResult = PlayerInitEngineNoGraphics((s_EmptyBundle / "Data").c_str(), s_EmptyBundle.c_str());
    s_StartupLog = log.Text();
}

void PlayerStartupEnvironment::TearDown()
{
    // What this environment allocated goes before the shutdown tears the memory manager down: frees after it are
    // dropped.
    fs::remove_all(s_EmptyBundle);
    s_EmptyBundle = fs::path();
    std::string().swap(s_StartupLog);
    PlayerCleanup(true);
    RuntimeCleanup();
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's start-up as the data builder's tests see it: the start-up on a bundle without global managers and the
// modules it starts, a second runtime initialisation, and the first scene's files refused by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Modules/TLS/TlsInterface.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/Tests/PlayerStartupEnvironment.h"

namespace
{
namespace fs = std::filesystem;

// Checks what a refused start-up leaves behind, and how the first scene's files are refused after
// it. The early tests read results that the global test environment recorded before any test ran,
// so they start nothing themselves. The fixture then supplies what the empty bundle lacks, a build
// settings manager with one scene, and each of its tests writes files into the shared "Data"
// folder, calls LoadFirstBuildScene and reads the captured log. Its TearDown takes the manager and
// the files away again, because the engine and the folder live on for the tests that follow.
TEST(PlayerStartup, RefusesADataFolderWithoutGlobalGameManagers)
{
    EXPECT_FALSE(PlayerStartupEnvironment::s_StartupResult);
    const std::string expected = "No GlobalGameManagers file was found at " +
                                 (PlayerStartupEnvironment::s_EmptyBundle / "Data").string() + ", quitting player!\n";
    EXPECT_NE(PlayerStartupEnvironment::s_StartupLog.find(expected), std::string::npos) << PlayerStartupEnvironment::s_StartupLog;
    EXPECT_FALSE(IsManagerInTable(kManagerPlayerSettings));
    EXPECT_EQ(PlayerStartupEnvironment::s_GlobalManagersLoadedCount, 0);
}

TEST(PlayerStartup, HandsTheTlsTableToTheScriptingRuntime)
{
    // The engine's module start-up runs before the data folder is refused.
    EXPECT_EQ(VelmirRuntimeGetTlsProvider(), &GetTlsInterface());
}

TEST(PlayerRuntime, SecondRuntimeInitializeChangesNothing)
{
    // The pointer is kept and compared by identity: a second initialisation that built a new file
    // system would show as another address. The null check keeps two null pointers from passing as
    // equal.
    const FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    RuntimeInitialize();
    EXPECT_EQ(GetFileSystem(), fileSystem);
}
// The first scene's files, looked up in the start-up's data folder (the engine's current directory).
class FirstSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = PlayerStartupEnvironment::s_EmptyBundle / "Data";
        // No global managers file was loaded, so the build settings have to be made by hand and
        // put into the manager table before LoadFirstBuildScene runs.
        BuildSettings* build = static_cast<BuildSettings*>(Object::CreateByType(
            TypeOf<BuildSettings>(), TypeOf<BuildSettings>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> scenes(kMemTempAlloc);
        scenes.push_back(core::string("Assets/Scenes/Main.korvascene"));
        build->SetScenes(scenes);
        SetManagerInTable(kManagerBuildSettings, build);
    }
    void TearDown() override
    {
        DeleteObjectInstance(GetManagerFromTable(kManagerBuildSettings));
        // Both names are handled whichever of them a test wrote; fs::remove just returns false for
        // a file that does not exist. Each file is unloaded before it is removed.
        for (const char* file : {"level0", "sharedassets0.assets"})
        {
            GetPersistentManager()->UnloadFile(file, true);
            fs::remove(m_Data / file);
        }
    }
    // The stream is a temporary, so it is closed at the end of the statement and the bytes are in
    // the file when Write returns.
    void Write(const char* file, const std::string& bytes) { std::ofstream(m_Data / file, std::ios::binary) << bytes; }
    void WritePreloadFile(const char* file)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        // A failed ASSERT leaves only this helper, not the calling test, which is marked as failed
        // but runs on without the file.
        ASSERT_TRUE(SerializePreloadDataFile(bytes));
        Write(file, std::string(bytes.begin(), bytes.end()));
    }

    fs::path m_Data;
};

TEST_F(FirstSceneTest, MissingSharedAssetsAreRefusedByName)
{
    WritePreloadFile("level0");
    LogCapture log;
    EXPECT_FALSE(LoadFirstBuildScene(false, nullptr));
    EXPECT_TRUE(log.Contains("The file 'sharedassets0.assets' of the first scene is missing.")) << log.Text();
}

TEST_F(FirstSceneTest, DamagedLevelIsRefusedByName)
{
    WritePreloadFile("sharedassets0.assets");
    // The shared assets are well formed here, so the refusal can only be about level0.
    Write("level0", "not a serialized file at all");
    LogCapture log;
    EXPECT_FALSE(LoadFirstBuildScene(false, nullptr));
    EXPECT_TRUE(log.Contains("The file 'level0' of the first scene cannot be read")) << log.Text();
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The binary form of build settings with the given scenes, version and class hashes and every other field as a
// fresh build has it.
using ClassHashBytes = std::vector<std::pair<int32_t, Hash128>>;

std::vector<uint8_t> BuildSettingsBytes(const std::vector<const char*>& scenes, const char* version = "7.2.11f1",
                                        const ClassHashBytes& classHashes = {})
{
    ExpectedBytes bytes;
    bytes.Int(static_cast<int32_t>(scenes.size()));
    for (const char* scene : scenes)
        bytes.String(scene);
    bytes.Int(0).Int(0).Int(0);        // plugins, VR devices, tags
    bytes.Int(0).Int(0).Int(0).Int(0); // GUID
    bytes.UInt8(0).UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(0);
    bytes.String(version);
    bytes.Int(static_cast<int32_t>(classHashes.size()));
    for (const auto& [id, hash] : classHashes)
        bytes.Int(id).Int64(static_cast<int64_t>(hash.u64[0])).Int64(static_cast<int64_t>(hash.u64[1]));
    bytes.Int(0).Int(0); // script hashes, graphics APIs
    return bytes.Get();
}

Hash128 MakeHash(uint64_t first, uint64_t second)
{
    Hash128 hash;
    hash.u64[0] = first;
    hash.u64[1] = second;
    return hash;
}

class BuildSettingsTest : public testing::Test
{
protected:
    /// Reads `bytes` into the settings and runs the after-load step, as loading does.
    void Load(const std::vector<uint8_t>& bytes)
    {
        EXPECT_EQ(ReadObjectBytes(*m_Settings, bytes, kNoTransferFlags), bytes.size());
        m_Settings->AwakeAfterLoad(0);
    }

    SettingsTestObject<BuildSettings> m_Settings;
};
} // namespace

TEST_F(BuildSettingsTest, NewObjectHasNoScenesAndTheBuildFlagsOfAFreshBuild)
{
    const BuildSettings& settings = *m_Settings;
    EXPECT_EQ(settings.GetSceneCount(), 0);
    EXPECT_TRUE(settings.GetEnabledVRDevices().empty());
    EXPECT_TRUE(settings.GetGraphicsAPIs().empty());
    EXPECT_FALSE(settings.GetBuildGUID().IsValid());
    EXPECT_FALSE(settings.IsEmbedded());
    EXPECT_TRUE(settings.HasShadows());
    EXPECT_TRUE(settings.HasSoftShadows());
    EXPECT_TRUE(settings.HasLocalLightShadows());
    EXPECT_TRUE(settings.IsDynamicBatchingEnabled());
    EXPECT_TRUE(settings.IsDebugBuild());
    EXPECT_TRUE(settings.UsesOnMouseEvents());
    EXPECT_FALSE(settings.HasClusterRendering());
    EXPECT_STREQ(settings.GetVersion().c_str(), "1.6.0");
}

TEST_F(BuildSettingsTest, WithoutScenesNoNameOrIndexResolves)
{
    Load(BuildSettingsBytes({}));
    EXPECT_TRUE(m_Settings->GetLevelNames().empty());
    EXPECT_EQ(m_Settings->GetBuildIndexForScene("Main"), -1);
    EXPECT_EQ(m_Settings->GetBuildIndexForScene("Assets/Main.korvascene"), -1);
    EXPECT_STREQ(m_Settings->GetScenePathByBuildIndex(0).c_str(), "");
}

TEST_F(BuildSettingsTest, LevelNamesFollowTheBuildIndex)
{
    Load(BuildSettingsBytes({"Assets/a.korvascene", "Assets/b.korvascene", "Assets/c.korvascene"}));
    ASSERT_EQ(m_Settings->GetLevelNames().size(), 3u);
    EXPECT_STREQ(m_Settings->GetLevelNames()[0].c_str(), "level0");
    EXPECT_STREQ(m_Settings->GetLevelNames()[2].c_str(), "level2");

    // A second load with fewer scenes shrinks the list.
    Load(BuildSettingsBytes({"Assets/x.korvascene"}));
    ASSERT_EQ(m_Settings->GetLevelNames().size(), 1u);
    EXPECT_STREQ(m_Settings->GetLevelNames()[0].c_str(), "level0");
}

TEST_F(BuildSettingsTest, ScenePathByBuildIndexIsEmptyOutsideTheList)
{
    Load(BuildSettingsBytes({"Assets/a.korvascene", "Assets/b.korvascene"}));
    EXPECT_STREQ(m_Settings->GetScenePathByBuildIndex(0).c_str(), "Assets/a.korvascene");
    EXPECT_STREQ(m_Settings->GetScenePathByBuildIndex(1).c_str(), "Assets/b.korvascene");
    EXPECT_STREQ(m_Settings->GetScenePathByBuildIndex(2).c_str(), "");
    EXPECT_STREQ(m_Settings->GetScenePathByBuildIndex(-1).c_str(), "");
}

TEST_F(BuildSettingsTest, SceneNamesResolveByLastComponentPathOrPathBelowAssets)
{
    Load(BuildSettingsBytes({"Assets/Scenes/main.korvascene", "Assets/Other/Main.korvascene", "Levels/intro.korvascene",
                             "Assets/Scenes/menu.korvascene"}));
    struct Case
    {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"Main", 0},                          // last component without extension, case-insensitive, lowest index
        {"MENU", 3},                          //
        {"main.korvascene", -1},              // a bare name is compared without the extension
        {"Scenes/Main", 0},                   // second pass: path below "Assets/" without extension
        {"ASSETS/SCENES/MAIN.KORVASCENE", 0}, // first pass: the full path
        {"Scenes/Main.korvascene", -1},       // the second pass compares against the path without extension
        {"Other/main", 1},                    //
        {"Levels/intro", 2},                  // not below "Assets/": the path without extension
        {"Levels/intro.korvascene", 2},       //
        {"intro/Levels", -1},                 //
        {"Assets/Scenes/main", -1},           // the second pass drops "Assets/"
        {"", -1},                             //
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_Settings->GetBuildIndexForScene(c.name), c.expected);
    }
}

TEST(BuildSettingsPaths, PathStartsWithFolderComparesWholeComponents)
{
    struct Case
    {
        const char* path;
        const char* prefix;
        bool expected;
    };
    const Case cases[] = {
        {"Assets/a.korvascene", "Assets/", true},
        {"assets/a.korvascene", "Assets", true},
        {"Assets", "Assets/", true},
        {"Assets/", "Assets", true},
        {"AssetsX/a.korvascene", "Assets", false},
        {"Asset", "Assets", false},
        {"Other/a.korvascene", "Assets", false},
        {"anything", "", true},
        {"", "", true},
        {"a/b/c", "a/b", true},
        {"a/bc", "a/b", false},
        {"a/b", "a-b", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " in " + c.prefix);
        EXPECT_EQ(PathStartsWithFolder(c.path, c.prefix), c.expected);
    }
    EXPECT_STREQ(SceneNameFromPath("Assets/Scenes/main.korvascene").c_str(), "Scenes/main");
    EXPECT_STREQ(SceneNameFromPath("Levels/intro.korvascene").c_str(), "Levels/intro");
    EXPECT_STREQ(SceneNameFromPath("Assets/v1.2/main").c_str(), "v1.2/main");
}

TEST_F(BuildSettingsTest, BinaryFormIsByteExactAndReadsBack)
{
    const std::vector<uint8_t> bytes = BuildSettingsBytes({"Assets/ab.korvascene"});
    Load(bytes);
    EXPECT_EQ(WriteObjectBytes(*m_Settings, kNoTransferFlags), bytes);

    // Every field kind, written and read back by a second object.
    ExpectedBytes full;
    full.Int(1).String("Assets/ab.korvascene");
    full.Int(1).String("plugin");
    full.Int(2).String("cardboard").String("daydream");
    full.Int(1).String("tag");
    full.Int(1).Int(2).Int(3).Int(4);
    full.UInt8(1).UInt8(0).UInt8(1).UInt8(0).UInt8(1).UInt8(0).UInt8(1).UInt8(1);
    full.String("7.2.11f1");
    full.Int(1).Int(TypeOf<BuildSettings>()->persistentTypeID).Int64(5).Int64(6);
    full.Int(1).Int64(1).Int64(2).Int64(3).Int64(4);
    full.Int(2).Int(16).Int(11);
    Load(full.Get());
    EXPECT_STREQ(m_Settings->GetEnabledVRDevices()[1].c_str(), "daydream");
    EXPECT_EQ(m_Settings->GetBuildGUID().data[3], 4u);
    EXPECT_TRUE(m_Settings->IsEmbedded());
    EXPECT_FALSE(m_Settings->HasShadows());
    EXPECT_TRUE(m_Settings->HasClusterRendering());
    ASSERT_EQ(m_Settings->GetRuntimeClassHashes().size(), 1u);
    EXPECT_EQ(m_Settings->GetRuntimeClassHashes()[0].first, TypeOf<BuildSettings>());
    EXPECT_EQ(m_Settings->GetRuntimeClassHashes()[0].second, MakeHash(5, 6));
    ASSERT_EQ(m_Settings->GetScriptHashes().size(), 1u);
    EXPECT_EQ(m_Settings->GetScriptHashes()[0].second, MakeHash(3, 4));
    ASSERT_EQ(m_Settings->GetGraphicsAPIs().size(), 2u);
    EXPECT_EQ(m_Settings->GetGraphicsAPIs()[0], 16);

    SettingsTestObject<BuildSettings> copy;
    const std::vector<uint8_t> written = WriteObjectBytes(*m_Settings, kNoTransferFlags);
    EXPECT_EQ(written, full.Get());
    ReadObjectBytes(*copy, written, kNoTransferFlags);
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), written);
}

TEST_F(BuildSettingsTest, UnknownClassIDsKeepTheirEntryAndTheHashesAreSorted)
{
    const PersistentTypeID unknownID = 987654;
    const PersistentTypeID knownID = TypeOf<BuildSettings>()->persistentTypeID;
    Load(BuildSettingsBytes(
        {}, "7.2.11f1",
        {{unknownID, MakeHash(9, 0)}, {knownID, MakeHash(2, 0)}, {knownID, MakeHash(1, 7)}, {-1, MakeHash(4, 0)}}));

    const auto& hashes = m_Settings->GetRuntimeClassHashes();
    ASSERT_EQ(hashes.size(), 4u);
    const Type* placeholder = GetTypeRegistry().GetOrCreateUnregisteredType(unknownID);
    EXPECT_STREQ(placeholder->className, "[UNREGISTERED]");
    bool sawPlaceholder = false;
    bool sawNone = false;
    for (size_t i = 0; i < hashes.size(); ++i)
    {
        sawPlaceholder = sawPlaceholder || hashes[i].first == placeholder;
        sawNone = sawNone || hashes[i].first == nullptr;
        if (i > 0)
        {
            EXPECT_TRUE(std::less_equal<const Type*>()(hashes[i - 1].first, hashes[i].first));
            if (hashes[i - 1].first == hashes[i].first)
            {
                EXPECT_LT(hashes[i - 1].second.u64[0], hashes[i].second.u64[0]);
            }
        }
    }
    EXPECT_TRUE(sawPlaceholder);
    EXPECT_TRUE(sawNone);
    // A class without a registered record is written back as its ID, no class as -1.
    const std::vector<uint8_t> written = WriteObjectBytes(*m_Settings, kNoTransferFlags);
    SettingsTestObject<BuildSettings> copy;
    ReadObjectBytes(*copy, written, kNoTransferFlags);
    EXPECT_EQ(std::vector<BuildSettings::ClassHash>(copy->GetRuntimeClassHashes().begin(), copy->GetRuntimeClassHashes().end()),
              std::vector<BuildSettings::ClassHash>(hashes.begin(), hashes.end()));
}

TEST_F(BuildSettingsTest, DataOfSupportedEngineVersionsLoads)
{
    for (const char* version : {"5.0.0a1", "7.2.11f1", "5.0.0b1"})
    {
        SCOPED_TRACE(version);
        Load(BuildSettingsBytes({}, version));
        EXPECT_STREQ(m_Settings->GetVersion().c_str(), version);
    }
}

TEST(BuildSettings, DataOfAnOlderEngineIsReportedAndReadNoFurther)
{
    // The read itself never ends the process (it may run on a loading thread): it reports and stops.
    EXPECT_FALSE(BuildSettings::TakeIncompatibleDataReport());
    LogCapture log;
    SettingsTestObject<BuildSettings> settings;
    ReadObjectBytes(*settings, BuildSettingsBytes({}, "4.7.2f1"), kNoTransferFlags);
    EXPECT_TRUE(log.Contains("Incompatible build settings."));
    EXPECT_STREQ(settings->GetVersion().c_str(), "4.7.2f1");
    EXPECT_TRUE(BuildSettings::TakeIncompatibleDataReport());
    EXPECT_FALSE(BuildSettings::TakeIncompatibleDataReport());
}

TEST(BuildSettingsDeathTest, DataOfAnOlderEngineStopsThePlayerOnTheMainThread)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            // The log writes to standard output; the death test matches standard error.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            SettingsTestObject<BuildSettings> settings;
            ReadObjectBytes(*settings, BuildSettingsBytes({}, "4.7.2f1"), kNoTransferFlags);
            std::fputs("read returned\n", stderr);
            BuildSettings::ExitIfIncompatibleDataWasRead();
            std::exit(3);
        },
        testing::ExitedWithCode(1), "read returned");
}

TEST_F(BuildSettingsTest, TypeTreeListsTheFieldsInOrderWithTheirTypes)
{
    const std::vector<std::string> lines = DescribeTypeTree(*m_Settings, kNoTransferFlags);
    std::vector<std::string> topLevel;
    for (const std::string& line : lines)
    {
        if (line.rfind("1 ", 0) == 0)
            topLevel.push_back(line.substr(0, line.find(' ', line.find(' ', 2) + 1)));
    }
    const std::vector<std::string> expected = {
        "1 scenes vector",
        "1 preloadedPlugins vector",
        "1 enabledVRDevices vector",
        "1 buildTags vector",
        "1 buildGUID GUID",
        "1 isEmbedded bool",
        "1 hasShadows bool",
        "1 hasSoftShadows bool",
        "1 hasLocalLightShadows bool",
        "1 enableDynamicBatching bool",
        "1 isDebugBuild bool",
        "1 usesOnMouseEvents bool",
        "1 hasClusterRendering bool",
        "1 m_Version string",
        "1 runtimeClassHashes map",
        "1 scriptHashes map",
        "1 m_GraphicsAPIs vector",
    };
    EXPECT_EQ(topLevel, expected);
    EXPECT_EQ(lines[0], "0 Base BuildSettings -1 8000 v2");

    // Nested shapes: a string vector, the class key, and the alignment of the last flag.
    auto contains = [&lines](const char* text)
    {
        for (const std::string& line : lines)
        {
            if (line.rfind(text, 0) == 0)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(contains("3 data string -1"));
    EXPECT_TRUE(contains("5 data char 1"));
    EXPECT_TRUE(contains("4 first Type* 4"));
    EXPECT_TRUE(contains("5 bytes[15] UInt8 1"));
    EXPECT_TRUE(contains("2 data[3] unsigned int 4"));
    EXPECT_TRUE(contains("1 hasClusterRendering bool 1 4000"));
    EXPECT_TRUE(contains("3 data int 4"));
}

TEST_F(BuildSettingsTest, TypeTreeReadOfCurrentDataEqualsTheBinaryRead)
{
    const PersistentTypeID knownID = TypeOf<BuildSettings>()->persistentTypeID;
    Load(BuildSettingsBytes({"Assets/a.korvascene", "Assets/b.korvascene"}, "7.2.11f1",
                            {{knownID, MakeHash(2, 0)}, {123456, MakeHash(1, 0)}, {-1, MakeHash(3, 0)}}));
    SettingsTestObject<BuildSettings> copy;
    ReadFromStoredLayout(*m_Settings, *copy);
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), WriteObjectBytes(*m_Settings, kNoTransferFlags));
    ASSERT_EQ(copy->GetLevelNames().size(), 2u);
    EXPECT_STREQ(copy->GetLevelNames()[1].c_str(), "level1");
}

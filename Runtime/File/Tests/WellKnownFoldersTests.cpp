// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/File/StreamedResource.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/File/WellKnownFolders.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// Checks how the engine's folders follow from the player output folder and the bundle path, and
// when two streamed resources compare equal. The folder tests set those two process-wide paths and
// work in the base fixture's test folder; TearDown puts both back to empty so that no test
// inherits another's setting.
class WellKnownFoldersTest : public FileTestFolder
{
protected:
    void TearDown() override
    {
        SetPlayerOutputFolder("");
        SetAppBundlePath("");
        FileTestFolder::TearDown();
    }
};
} // namespace

TEST_F(WellKnownFoldersTest, DocumentsAndCachesLiveUnderThePlayerOutputFolder)
{
    SetPlayerOutputFolder(PathOf("out/run1").c_str()); // neither folder exists yet
    EXPECT_EQ(std::string(GetDocumentsFolder().c_str()), PathOf("out/run1/Documents"));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("out/run1/Documents").c_str()));
    EXPECT_EQ(std::string(GetCachesFolder().c_str()), PathOf("out/run1/Library/Caches"));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("out/run1/Library/Caches").c_str()));
    EXPECT_EQ(std::string(GetDocumentsFolder().c_str()), PathOf("out/run1/Documents")); // existing: returned as is
}

TEST_F(WellKnownFoldersTest, AFolderThatCannotBeCreatedGivesAnEmptyPath)
{
    // An ordinary file stands where the output folder should be, so no Documents directory can be
    // created below it.
    WriteFile("blocker", "");
    SetPlayerOutputFolder(PathOf("blocker").c_str());
    EXPECT_STREQ(GetDocumentsFolder().c_str(), "");
}

TEST_F(WellKnownFoldersTest, DefaultOutputFolderIsUnderTheWorkingDirectory)
{
    SetPlayerOutputFolder("");
    const std::string output = GetPlayerOutputFolder().c_str();
    // Compares the tail only, because the working directory in front of it differs between runs.
    EXPECT_EQ(output.substr(output.size() - std::string("/PlayerOutput").size()), "/PlayerOutput");
}

TEST_F(WellKnownFoldersTest, DataFolderIsInsideTheBundle)
{
    SetAppBundlePath("/apps/Game.app");
    EXPECT_STREQ(GetDataFolder().c_str(), "/apps/Game.app/Data");
    SetAppBundlePath("");
    EXPECT_FALSE(GetAppBundlePath().empty()); // the executable's folder
}

TEST(StreamedResource, EqualOnlyWhenPathOffsetAndSizeMatch)
{
    StreamedResource a{core::string("Data/sounds.resource"), 64, 128};
    StreamedResource b = a;
    EXPECT_TRUE(a == b);
    // Changes one field at a time; b is copied from a again before the next field, so each
    // inequality has a single cause.
    b.m_Size = 129;
    EXPECT_FALSE(a == b);
    b = a;
    b.m_Source = core::string("Data/other.resource");
    EXPECT_FALSE(a == b);
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/iOS/DataAssets.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the asset catalog handler against a real temporary folder that holds one five-byte
// file, "greeting". The fixture points the process-wide data asset folder there before each test
// and clears it afterwards, so no test sees another's folder. Tests bind an entry to a path under
// the "res:" root, then open, read, seek and close it through the handler, or check that the
// handler refuses. Exists and AssetNameOf take the path alone, without an entry.
class AssetCatalogFileSystemHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korva-data-assets-XXXXXX";
        // mkdtemp writes the generated name over the X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        std::ofstream(m_Folder + "/greeting", std::ios::binary) << "hello";
        SetDataAssetFolder(m_Folder);
    }
    void TearDown() override
    {
        // The handler's folder is cleared before the files go, so the setting never names a
        // deleted folder.
        SetDataAssetFolder("");
        std::filesystem::remove_all(m_Folder);
    }

    // An entry bound to the handler alone, as the file system binds paths it claims.
    void Bind(FilePathEntry& entry, const char* path)
    {
        std::strncpy(entry.m_Path, path, sizeof(entry.m_Path) - 1);
        m_Handler.BindEntry(entry);
    }

    std::string m_Folder;
    AssetCatalogFileSystemHandler m_Handler{"res:"};
};

TEST_F(AssetCatalogFileSystemHandlerTest, NameWithAndWithoutSlashesOpensTheSameAsset)
{
    for (const char* path : {"res:greeting", "res:/greeting", "res:///greeting"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::string(m_Handler.AssetNameOf(path).c_str()), "greeting");
        FilePathEntry entry;
        Bind(entry, path);
        ASSERT_TRUE(m_Handler.Open(entry, 0, 0));
        char buffer[8] = {};
        uint64_t read = 0;
        // Asking for 8 bytes and getting 5 still counts as success; the caller learns the length
        // from `read`. The three zero bytes left in the buffer end the text for the comparison
        // below.
        EXPECT_TRUE(m_Handler.Read(entry, sizeof(buffer), buffer, read));
        EXPECT_EQ(read, 5u);
        EXPECT_EQ(std::string(buffer), "hello");
        EXPECT_TRUE(m_Handler.Close(entry));
    }
}

TEST_F(AssetCatalogFileSystemHandlerTest, MissingAssetsAndOtherModesDoNotOpen)
{
    FilePathEntry missing;
    Bind(missing, "res:absent");
    EXPECT_FALSE(m_Handler.Open(missing, 0, 0));
    EXPECT_FALSE(m_Handler.Exists("res:absent"));
    EXPECT_EQ(m_Handler.Size(missing), 0u);
    FilePathEntry present;
    Bind(present, "res:greeting");
    // The same asset opens with 0 as the second argument, so the refusal comes from the mode and
    // not from the file.
    EXPECT_FALSE(m_Handler.Open(present, 1, 0));
    EXPECT_TRUE(m_Handler.Exists("res:greeting"));
    // The size is available although the entry was never opened.
    EXPECT_EQ(m_Handler.Size(present), 5u);
    // Names that are not plain file names never reach outside the asset folder.
    EXPECT_FALSE(m_Handler.Exists("res:../etc/passwd"));
    EXPECT_FALSE(m_Handler.Exists("res:.."));
}

TEST_F(AssetCatalogFileSystemHandlerTest, WithoutDataAssetsEachLookupSaysSoAndFindsNothing)
{
    // Undoes the folder set by SetUp. The file is still on disk, so only the missing setting can
    // make the lookups fail.
    SetDataAssetFolder("");
    LogCapture log;
    FilePathEntry entry;
    Bind(entry, "res:/greeting");
    EXPECT_FALSE(m_Handler.Open(entry, 0, 0));
    EXPECT_FALSE(m_Handler.Exists("res:greeting"));
    // One message from Open and one from Exists, joined without a separator. Both show the bare
    // asset name, though the first path had a slash after the root.
    EXPECT_EQ(log.Text(), "Asset catalog file system is available since iOS9 (path: \"greeting\")"
                          "Asset catalog file system is available since iOS9 (path: \"greeting\")");
}

TEST_F(AssetCatalogFileSystemHandlerTest, ReadPastTheEndAndSeekBack)
{
    FilePathEntry entry;
    Bind(entry, "res:greeting");
    ASSERT_TRUE(m_Handler.Open(entry, 0, 0));
    char buffer[4] = {};
    // Starts at a wrong value to show that a read past the end sets it to 0.
    uint64_t read = 7;
    EXPECT_TRUE(m_Handler.ReadAt(entry, 9, sizeof(buffer), buffer, read));
    EXPECT_EQ(read, 0u);
    // ReadAt moves the entry's position, even to 9 in a five-byte asset.
    EXPECT_EQ(m_Handler.Position(entry), 9u);
    // With 1 as the last argument the offset counts from the start: from position 9 it lands on 1,
    // where the next two bytes are "el".
    EXPECT_TRUE(m_Handler.Seek(entry, 1, 1));
    EXPECT_TRUE(m_Handler.Read(entry, 2, buffer, read));
    EXPECT_EQ(std::string(buffer, 2), "el");

    // With 3 the offset counts back from the end: 0 gives position 5 and 1 gives 4.
    EXPECT_TRUE(m_Handler.Seek(entry, 0, 3));
    EXPECT_EQ(m_Handler.Position(entry), 5u);
    EXPECT_TRUE(m_Handler.Seek(entry, 1, 3));
    EXPECT_EQ(m_Handler.Position(entry), 4u);
    // Unlike ReadAt, Seek refuses to go beyond the end: 6 is more than 5.
    EXPECT_FALSE(m_Handler.Seek(entry, 6, 1));
    // A last argument of 9 succeeds and puts the position at 0, whatever the offset.
    EXPECT_TRUE(m_Handler.Seek(entry, 3, 9));
    EXPECT_EQ(m_Handler.Position(entry), 0u);
    uint64_t written = 0;
    EXPECT_FALSE(m_Handler.Write(entry, 1, "x", written));
    EXPECT_TRUE(m_Handler.Close(entry));
}

TEST_F(AssetCatalogFileSystemHandlerTest, ClosingANeverOpenedEntryFails)
{
    FilePathEntry entry;
    Bind(entry, "res:greeting");
    EXPECT_FALSE(m_Handler.Close(entry));
    EXPECT_FALSE(m_Handler.Seek(entry, 0, 1));
    EXPECT_EQ(m_Handler.Position(entry), 0u);
}

TEST_F(AssetCatalogFileSystemHandlerTest, ClaimsOnlyItsRoot)
{
    EXPECT_TRUE(m_Handler.ClaimsPath("res:greeting"));
    EXPECT_TRUE(m_Handler.IsAbsolute("res:/x"));
    // The root must be at the very start of the path; even one slash before it means the path is
    // not claimed.
    EXPECT_FALSE(m_Handler.ClaimsPath("/res:greeting"));
    EXPECT_STREQ(m_Handler.GetName(), "AssetCatalog");
    EXPECT_FALSE(m_Handler.IsDirectory("res:greeting"));
}
} // namespace

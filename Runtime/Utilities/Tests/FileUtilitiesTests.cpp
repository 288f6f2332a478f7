// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// The local handler, recording every folder it is asked to create.
class RecordingHandler : public LocalFileSystemPosix
{
public:
    bool CreateDirectory(FilePathEntry& entry) override
    {
        created.push_back(entry.GetPath());
        return LocalFileSystemPosix::CreateDirectory(entry);
    }
    std::vector<std::string> created;
};

std::vector<std::string> ToVector(const dynamic_array<core::string>& set)
{
    std::vector<std::string> result;
    for (const core::string& item : set)
        result.push_back(item.c_str());
    return result;
}
}  // namespace

using FileUtilitiesTest = FileTestFolder;

TEST_F(FileUtilitiesTest, RecursiveCreationMakesParentsOutermostFirst)
{
    RecordingHandler handler;
    GetFileSystem()->Mount(&handler);
    EXPECT_TRUE(CreateDirectoryRecursive("a/b/c"));
    EXPECT_EQ(handler.created, (std::vector<std::string>{PathOf("a"), PathOf("a/b"), PathOf("a/b/c")}));
    EXPECT_TRUE(IsDirectoryCreated("a/b/c"));

    handler.created.clear();
    EXPECT_TRUE(CreateDirectoryRecursive("a/b/c"));  // already there
    EXPECT_TRUE(handler.created.empty());
    EXPECT_TRUE(CreateDirectory("a/b/d", false));
    EXPECT_TRUE(CreateDirectory("x/y", true));
    GetFileSystem()->Unmount(&handler);
}

TEST_F(FileUtilitiesTest, FailedCreationAnswersFalseAndPrintsOnlyForRealErrors)
{
    WriteFile("file", "x");
    LogCapture log;
    EXPECT_FALSE(CreateDirectoryRecursive("file/sub"));
    EXPECT_FALSE(CreateDirectory("file", false));
    EXPECT_FALSE(CreateDirectory("missing/child", false));
    EXPECT_FALSE(log.Contains("CreateDirectory"));  // an existing file answers without a message

    // A link to nothing looks absent but cannot be made a folder.
    ASSERT_EQ(symlink(PathOf("nowhere").c_str(), PathOf("dangling").c_str()), 0);
    EXPECT_FALSE(CreateDirectoryRecursive("dangling/sub"));
    EXPECT_TRUE(log.Contains(("CreateDirectory '" + PathOf("dangling") + "' failed:  (current dir: " + m_Root + ")\n").c_str()));
}

TEST_F(FileUtilitiesTest, FileQueriesReadsAndWrites)
{
    EXPECT_TRUE(WriteBytesToFile("hello world", 11, "greeting"));
    EXPECT_TRUE(IsFileCreated("greeting"));
    EXPECT_FALSE(IsDirectoryCreated("greeting"));
    EXPECT_EQ(GetFileLength("greeting"), 11u);
    char buffer[6] = {};
    EXPECT_TRUE(ReadFromFile("greeting", buffer, 6, 5));
    EXPECT_STREQ(buffer, "world");
    EXPECT_FALSE(ReadFromFile("greeting", buffer, 8, 5));  // runs past the end
    EXPECT_TRUE(ReadFromFile("greeting", buffer, 3, 0));
    EXPECT_FALSE(ReadFromFile("absent", buffer, 0, 1));

    EXPECT_TRUE(CreateEmptyFile("empty"));
    EXPECT_TRUE(CreateEmptyFile("empty"));
    EXPECT_EQ(GetFileLength("empty"), 0u);
    CreateDirectory("folder", false);
    EXPECT_FALSE(CreateEmptyFile("folder"));

    EXPECT_FALSE(DeleteFileOrDirectory("absent", false));
    EXPECT_TRUE(DeleteFileOrDirectory("empty", false));
    EXPECT_FALSE(IsFileCreated("empty"));
    WriteFile("folder/inner", "1");
    EXPECT_TRUE(DeleteFileOrDirectory("folder", true));
    EXPECT_FALSE(IsDirectoryCreated("folder"));

    EXPECT_TRUE(SetFileFlags("greeting", 1, 0));
    EXPECT_FALSE(IsFileLocked("greeting"));
    EXPECT_TRUE(IsAbsoluteFilePath("/a"));
    EXPECT_FALSE(IsAbsoluteFilePath("a"));
    EXPECT_EQ(std::string(MakeAbsolutePath("a").c_str()), PathOf("a"));
}

TEST_F(FileUtilitiesTest, FolderContentsInThreeForms)
{
    CreateDirectory("list", false);
    WriteFile("list/b", "");
    WriteFile("list/a", "");
    dynamic_array<core::string> contents;
    EXPECT_TRUE(GetFolderContentsAtPath("list", 0, contents, kFolderContentsRelativeToCurrentDirectory, ""));
    EXPECT_EQ(ToVector(contents), (std::vector<std::string>{"list/a", "list/b"}));
    EXPECT_TRUE(GetFolderContentsAtPath("list", 0, contents, kFolderContentsRelativeToCurrentDirectory, ""));
    EXPECT_EQ(contents.size(), 2u);  // a set: nothing twice

    dynamic_array<core::string> relative;
    EXPECT_TRUE(GetFolderContentsAtPath("list", 0, relative, kFolderContentsRelativeToBase, PathOf("list").c_str()));
    EXPECT_EQ(ToVector(relative), (std::vector<std::string>{"a", "b"}));
    dynamic_array<core::string> full;
    EXPECT_TRUE(GetFolderContentsAtPath("list", 0, full, kFolderContentsFullPath, ""));
    EXPECT_EQ(ToVector(full), (std::vector<std::string>{PathOf("list/a"), PathOf("list/b")}));

    // A folder that cannot be listed answers false and adds nothing.
    dynamic_array<core::string> none;
    EXPECT_FALSE(GetFolderContentsAtPath("absent", 0, none, kFolderContentsFullPath, ""));
    EXPECT_TRUE(none.empty());
}

TEST_F(FileUtilitiesTest, CurrentDirectoryAndFileTimes)
{
    EXPECT_EQ(std::string(SetCurrentDirectory("/elsewhere").c_str()), m_Root);
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "/elsewhere");
    EXPECT_EQ(SecondsToFileTimeTicks(0), 621355968000000000);
    EXPECT_EQ(SecondsToFileTimeTicks(1), 621355968010000000);
    EXPECT_EQ(SecondsToFileTimeTicks(-62135596800), 0);  // 0001-01-01
}

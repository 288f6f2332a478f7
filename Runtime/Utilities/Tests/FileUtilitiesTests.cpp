// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// An absolute path of exactly `length` characters below `root`, made of folder names of at most 200 characters.
std::string PathOfLength(const std::string& root, size_t length)
{
    std::string path = root;
    while (path.size() < length)
    {
        size_t left = length - path.size() - 1; // after the separator
        size_t name = left > 200 ? (left - 200 < 2 ? 198 : 200) : left;
        path += "/" + std::string(name, 'd');
    }
    return path;
}

std::vector<std::string> ToVector(const dynamic_array<core::string>& set)
{
    std::vector<std::string> result;
    for (const core::string& item : set)
        result.push_back(item.c_str());
    return result;
}
} // namespace

using FileUtilitiesTest = FileTestFolder;

TEST_F(FileUtilitiesTest, RecursiveCreationMakesParentsOutermostFirst)
{
    RecordingHandler handler;
    GetFileSystem()->Mount(&handler);
    EXPECT_TRUE(CreateDirectoryRecursive("a/b/c"));
    EXPECT_EQ(handler.created, (std::vector<std::string>{PathOf("a"), PathOf("a/b"), PathOf("a/b/c")}));
    EXPECT_TRUE(IsDirectoryCreated("a/b/c"));

    handler.created.clear();
    EXPECT_TRUE(CreateDirectoryRecursive("a/b/c")); // already there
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
    EXPECT_FALSE(log.Contains("CreateDirectory")); // an existing file answers without a message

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
    EXPECT_FALSE(ReadFromFile("greeting", buffer, 8, 5)); // runs past the end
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
    EXPECT_EQ(contents.size(), 2u); // a set: nothing twice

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
    EXPECT_EQ(SecondsToFileTimeTicks(-62135596800), 0); // 0001-01-01
}

// Paths longer than an entry holds are refused, never cut: a cut path names an existing parent or a sibling.
TEST_F(FileUtilitiesTest, PathsLongerThanAnEntryAreRefusedNeverCut)
{
    namespace fs = std::filesystem;
    for (size_t length : {size_t(1038), size_t(1039), size_t(1040), size_t(4000)})
    {
        SCOPED_TRACE(length);
        const bool fits = length <= 1039;
        const std::string path = PathOfLength(m_Root + "/" + std::to_string(length), length);
        ASSERT_EQ(path.size(), length);
        LogCapture log;

        // Recursive delete of a folder holding a file (the file's own path is longer than the folder's).
        fs::create_directories(path);
        std::ofstream(path + "/file") << "x";
        EXPECT_EQ(DeleteFileOrDirectory(path.c_str(), true), fits);
        EXPECT_EQ(fs::exists(path), !fits);
        fs::remove_all(m_Root + "/" + std::to_string(length));

        // Deleting a missing path leaves the folder named by its first characters alone.
        const std::string existing = path.substr(0, std::min<size_t>(length - 1, 1039));
        fs::create_directories(existing);
        EXPECT_FALSE(DeleteFileOrDirectory(path.c_str(), true));
        EXPECT_TRUE(fs::is_directory(existing));
        fs::remove_all(m_Root + "/" + std::to_string(length));

        // Writing a file writes that file or nothing.
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_EQ(WriteBytesToFile("abc", 3, path.c_str()), fits);
        EXPECT_EQ(fs::is_regular_file(path), fits);
        EXPECT_FALSE(fs::exists(path.substr(0, 1039)) && !fs::is_directory(path.substr(0, 1039)) && !fits);
        fs::remove_all(m_Root + "/" + std::to_string(length));

        // Creating a folder creates that folder or nothing, and the query agrees with the disk.
        EXPECT_EQ(CreateDirectoryRecursive(path.c_str()), fits);
        EXPECT_EQ(IsDirectoryCreated(path.c_str()), fits);
        EXPECT_EQ(fs::is_directory(path), fits);
        EXPECT_FALSE(!fits && fs::exists(m_Root + "/" + std::to_string(length)));
        fs::remove_all(m_Root + "/" + std::to_string(length));

        EXPECT_EQ(log.Contains("Path is too long"), !fits);
    }
}

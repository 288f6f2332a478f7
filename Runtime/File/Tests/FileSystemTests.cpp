// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Claims paths beginning with "res:" and serves one file of fixed bytes there.
class PrefixHandler : public FileSystemHandler
{
public:
    // Declines every path but one, even paths it claims such as "res:/x". The open modes are
    // ignored.
    bool Open(FilePathEntry& entry, int, int) override
    {
        if (std::strcmp(entry.m_Path, "res:/shared") != 0)
            return false;
        // Serves only as the mark of an open entry: Read tests it for null and Close clears it.
        entry.m_OpenState = this;
        // Points the entry at this handler, so later reads come here directly and no longer
        // through a chain the entry was bound to before.
        BindEntry(entry);
        return true;
    }
    bool Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead) override
    {
        // All or nothing: with room for fewer than 3 bytes nothing is copied and the read fails.
        // No position is kept, so each read delivers the same three bytes.
        outRead = entry.m_OpenState != nullptr && size >= 3 ? 3 : 0;
        std::memcpy(buffer, "res", outRead);
        return outRead > 0;
    }
    bool Close(FilePathEntry& entry) override
    {
        entry.m_OpenState = nullptr;
        return true;
    }
    bool ClaimsPath(const char* path) override { return std::strncmp(path, "res:", 4) == 0; }
    // A claimed path counts as absolute, which is why ToAbsolute hands "res:/a" back unchanged.
    bool IsAbsolute(const char* path) override { return ClaimsPath(path); }
    bool Exists(const char* path) override { return std::strcmp(path, "res:/shared") == 0; }
    const char* GetName() override { return "Prefix"; }
};
} // namespace

using FileSystemTest = FileTestFolder;

TEST_F(FileSystemTest, PathsLongerThan1039CharactersAreRefusedAndSlashesGoForward)
{
    // The longest path an entry accepts; one character more is refused.
    std::string exact(1039, 'a');
    EXPECT_EQ(std::strlen(FilePathEntry(exact.c_str()).GetPath()), 1039u);
    // A longer path is never cut (the cut path would name another file): the entry stays empty and unbound.
    std::string longer(1200, 'b');
    LogCapture log;
    FilePathEntry refused(longer.c_str());
    EXPECT_STREQ(refused.GetPath(), "");
    EXPECT_EQ(refused.m_Handler, nullptr);
    EXPECT_EQ(refused.m_ErrorCode, kFileErrorPathTooLong);
    // An entry without a handler must still answer, with false.
    EXPECT_FALSE(refused.Exists());
    EXPECT_TRUE(log.Contains("Path is too long (1200 characters, at most 1039)"));

    FilePathEntry entry("dir\\sub\\file");
    EXPECT_STREQ(entry.GetPath(), "dir/sub/file");
    EXPECT_STREQ(entry.m_Handler->GetName(), "Local");
}

TEST_F(FileSystemTest, LaterMountsWinAndUnmountRestoresTheDefault)
{
    FileSystem& fileSystem = *GetFileSystem();
    PrefixHandler handler;
    EXPECT_FALSE(fileSystem.Mount(nullptr));
    EXPECT_TRUE(fileSystem.Mount(&handler));
    // A handler is mounted at most once, so the single Unmount below takes it out completely and a
    // second one reports false.
    EXPECT_FALSE(fileSystem.Mount(&handler));
    // An entry picks its handler when it is constructed, so each check builds a new one.
    EXPECT_EQ(FilePathEntry("res:/x").m_Handler, &handler);
    EXPECT_STREQ(FilePathEntry("/x").m_Handler->GetName(), "Local");
    EXPECT_TRUE(fileSystem.Unmount(&handler));
    EXPECT_FALSE(fileSystem.Unmount(&handler));
    EXPECT_STREQ(FilePathEntry("res:/x").m_Handler->GetName(), "Local");
}

TEST_F(FileSystemTest, ToAbsoluteAsksMountedHandlersThenJoinsTheCurrentDirectory)
{
    FileSystem& fileSystem = *GetFileSystem();
    PrefixHandler handler;
    fileSystem.Mount(&handler);
    EXPECT_STREQ(fileSystem.ToAbsolute("res:/a").c_str(), "res:/a");
    EXPECT_STREQ(fileSystem.ToAbsolute("/abs/file").c_str(), "/abs/file");
    // Neither the mounted handler nor the local one takes "file" as absolute, so it is joined to
    // the current directory, which the fixture set to the temporary folder.
    EXPECT_EQ(std::string(fileSystem.ToAbsolute("file").c_str()), m_Root + "/file");
    EXPECT_TRUE(fileSystem.IsAbsolute("res:/a"));
    EXPECT_FALSE(fileSystem.IsAbsolute("file"));
    // The handler lives on this test's stack, while the file system lasts until TearDown and must
    // not keep a pointer to it.
    fileSystem.Unmount(&handler);

    // A current directory too long to hold is refused, not cut: the previous one stays.
    LogCapture log;
    EXPECT_EQ(std::string(FileSystem::SetCurrentDirectory(std::string(1100, 'c').c_str()).c_str()), m_Root);
    EXPECT_EQ(std::string(FileSystem::GetCurrentDirectory().c_str()), m_Root);
    EXPECT_TRUE(log.Contains("Path is too long (1100 characters"));
}

TEST_F(FileSystemTest, ChainAsksTheLastAddedMemberFirst)
{
    PrefixHandler handler;
    HandlerChain chain(kMemFile);
    // Added first and therefore asked last: the prefix handler sees a path before the disk does.
    chain.Add(GetFileSystem()->GetLocalFileSystem());
    chain.Add(&handler);
    WriteFile("disk", "disk bytes");
    // Fills the path in by hand, because constructing an entry from a path would bind it through
    // the global file system and not to this chain.
    auto bindToChain = [&](const char* path)
    {
        FilePathEntry entry;
        std::strcpy(entry.m_Path, path);
        chain.BindEntry(entry);
        return entry;
    };

    FilePathEntry shared = bindToChain("res:/shared");
    EXPECT_STREQ(shared.m_Handler->GetName(), "Chain");
    EXPECT_TRUE(shared.Exists());
    FileAccessor fromChain;
    ASSERT_TRUE(fromChain.Open(shared, kFileModeRead, 0));
    EXPECT_EQ(fromChain.GetEntry().m_Handler, &handler); // bound to the member that opened it
    char bytes[16] = {};
    uint64_t read = 0;
    // Asks for 16 bytes and succeeds with 3; the zeroed rest of the buffer ends the text.
    EXPECT_TRUE(fromChain.Read(sizeof(bytes), bytes, read));
    EXPECT_STREQ(bytes, "res");

    FileAccessor fromDisk;
    // The prefix handler does not serve this path, so the open falls through to the local member.
    ASSERT_TRUE(fromDisk.Open(bindToChain(PathOf("disk").c_str()), kFileModeRead, 0));
    EXPECT_STREQ(fromDisk.GetEntry().m_Handler->GetName(), "Local");
    // The entry is not open: the chain finds the size by path, 10 for "disk bytes".
    EXPECT_EQ(bindToChain(PathOf("disk").c_str()).Size(), 10u);
    fromChain.Close();
    fromDisk.Close();
}

namespace
{
// Counts calls of the factory below, which tells "factory not called" apart from "factory returned
// nothing".
int gArchivesMade = 0;

// Stands in for the archive handler: a memory handler whose root is the data folder, so that it
// claims the data folder's paths as the archive does.
FileSystemHandler* MakeMemoryArchive(MemLabelId label, const char* dataFolder)
{
    ++gArchivesMade;
    return KORVA_NEW(MemoryFileSystem, label)(dataFolder);
}

// A factory that fails, for the case where the archive file exists but no handler comes of it.
FileSystemHandler* MakeNothing(MemLabelId, const char*)
{
    return nullptr;
}

// Opens through the normal lookup and reports the member that served the file, not the chain,
// because a successful open rebinds the entry. `outServedBy` stays unchanged when the open fails,
// and at most 64 bytes are returned.
std::string ReadAll(const std::string& path, std::string* outServedBy)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileModeRead, 0))
        return "<cannot open>";
    *outServedBy = file.GetEntry().m_Handler->GetName();
    char bytes[64] = {};
    uint64_t read = 0;
    file.Read(sizeof(bytes), bytes, read);
    return std::string(bytes, read);
}
} // namespace

TEST_F(FileSystemTest, PlayerDataArchiveIsAskedBeforeTheDisk)
{
    FileSystem& fileSystem = *GetFileSystem();
    const std::string archivePath = PathOf("data.korva3d");
    gArchivesMade = 0;
    {
        LogCapture log;
        // The archive file is looked for before the factory is called, so the count below is still
        // 0.
        EXPECT_EQ(fileSystem.InstallPlayerDataArchiveHandler(m_Root.c_str(), archivePath.c_str(), MakeMemoryArchive), nullptr);
        EXPECT_EQ(log.Text(), ""); // no archive file: silently nothing
    }
    EXPECT_EQ(gArchivesMade, 0);
    EXPECT_EQ(fileSystem.GetPlayerDataArchiveHandler(), nullptr);

    WriteFile("data.korva3d", "archive");
    // "both" gets a disk copy here and an archive copy further down, which shows the order of the
    // members; "disk-only" shows the fallback to the disk.
    WriteFile("both", "disk copy");
    WriteFile("disk-only", "disk only");
    {
        LogCapture log;
        // A factory without a result is logged and leaves nothing installed, so the next
        // installation can still succeed.
        EXPECT_EQ(fileSystem.InstallPlayerDataArchiveHandler(m_Root.c_str(), archivePath.c_str(), MakeNothing), nullptr);
        EXPECT_TRUE(log.Contains("No player data archive handler for"));
    }
    LogCapture log;
    FileSystemHandler* archive =
        fileSystem.InstallPlayerDataArchiveHandler(m_Root.c_str(), archivePath.c_str(), MakeMemoryArchive);
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(log.Contains(("Loading player data from " + archivePath + "\n").c_str()));
    EXPECT_EQ(fileSystem.GetPlayerDataArchiveHandler(), archive);
    // A second installation keeps the handler and the chain.
    EXPECT_EQ(fileSystem.InstallPlayerDataArchiveHandler(m_Root.c_str(), archivePath.c_str(), MakeMemoryArchive), archive);
    EXPECT_EQ(gArchivesMade, 1);

    FilePathEntry inArchive;
    std::strcpy(inArchive.m_Path, PathOf("both").c_str());
    // Bound straight to the archive handler, so the write below lands in memory and leaves the
    // disk copy alone.
    archive->BindEntry(inArchive);
    FileAccessor writer;
    uint64_t written = 0;
    ASSERT_TRUE(writer.Open(inArchive, kFileModeWrite, 0));
    ASSERT_TRUE(writer.Write(12, "archive copy", written));
    writer.Close();

    EXPECT_STREQ(FilePathEntry(PathOf("both").c_str()).m_Handler->GetName(), "Chain");
    std::string servedBy;
    EXPECT_EQ(ReadAll(PathOf("both"), &servedBy), "archive copy");
    EXPECT_EQ(servedBy, "Memory");
    EXPECT_EQ(ReadAll(PathOf("disk-only"), &servedBy), "disk only");
    EXPECT_EQ(servedBy, "Local");
    EXPECT_TRUE(FilePathEntry(PathOf("both").c_str()).Exists());
    EXPECT_TRUE(FilePathEntry(PathOf("disk-only").c_str()).Exists());
    // 12 is the length of "archive copy"; the disk copy would give 9.
    EXPECT_EQ(FilePathEntry(PathOf("both").c_str()).Size(), 12u); // the first member that has it

    FileEntryInfoArray list;
    EXPECT_TRUE(fileSystem.Enumerate(m_Root.c_str(), list, false, 0));
    std::vector<std::string> paths;
    for (size_t i = 0; i < list.size(); ++i)
        paths.push_back(list[i].path);
    // The order across members and within a folder is not fixed, so the paths are sorted before
    // the comparison.
    std::sort(paths.begin(), paths.end());
    // The chain joins its members' listings without dropping duplicates: "both" appears once from
    // memory and once from the disk.
    EXPECT_EQ(paths, (std::vector<std::string>{PathOf("both"), PathOf("both"), PathOf("data.korva3d"), PathOf("disk-only")}));
}

TEST_F(FileSystemTest, AccessorWithoutASuccessfulOpenClosesCleanly)
{
    FileAccessor never;
    EXPECT_TRUE(never.Close());
    FileAccessor failed;
    EXPECT_FALSE(failed.OpenPath(PathOf("missing").c_str(), kFileModeRead, 0));
    EXPECT_EQ(failed.GetEntry().m_ErrorCode, kFileErrorNotFound);
    // A failed open leaves nothing that Close could fail on.
    EXPECT_TRUE(failed.Close());
    FileAccessor empty;
    EXPECT_FALSE(empty.Open(FilePathEntry(), kFileModeRead, 0));
    // The exception among the three: after an open of an entry without a path, Close reports
    // false.
    EXPECT_FALSE(empty.Close());
}

TEST_F(FileSystemTest, EnumerateAppendsWithoutClearing)
{
    WriteFile("one", "1");
    FileEntryInfoArray list;
    EXPECT_TRUE(GetFileSystem()->Enumerate(m_Root.c_str(), list, false, 0));
    // The same folder again: its one file is added a second time, so the list grows from 1 to 2.
    EXPECT_TRUE(GetFileSystem()->Enumerate(m_Root.c_str(), list, false, 0));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::string(list[1].path), PathOf("one"));
    // The path names a file, not a folder: the call fails and the list stays as it was.
    EXPECT_FALSE(GetFileSystem()->Enumerate(PathOf("one").c_str(), list, false, 0));
    EXPECT_EQ(list.size(), 2u);
}

TEST(FileEntryInfoArray, RecordsNeverMoveWhenBlocksAreAdded)
{
    FileEntryInfoArray list;
    // Kept across 99 further additions. In a plain growing array this pointer would dangle after
    // the first reallocation.
    FileEntryInfo* first = &list.push_back();
    std::strcpy(first->path, "first");
    for (int i = 1; i < 100; ++i)
        list.push_back().lastModified = uint64_t(i);
    EXPECT_EQ(&list[0], first);
    EXPECT_STREQ(list[0].path, "first");
    // The loop stores i in record i, so index 99 holds 99.
    EXPECT_EQ(list[99].lastModified, 99u);
    EXPECT_EQ(list.size(), 100u);
}

TEST(FileSystem, MemoryOnlyFormServesEveryPathFromMemory)
{
    FileSystem fileSystem(kMemFile, FileSystem::MemoryOnly{});
    EXPECT_EQ(fileSystem.GetLocalFileSystem(), nullptr);
    MemoryFileSystem* memory = fileSystem.GetMemoryFileSystem();
    // Absolute, relative, home and empty paths alike go to memory; nothing reaches a disk handler,
    // as there is none.
    for (const char* path : {"/etc/passwd", "relative/file", "../up", "~/home", "mem:/inside", ""})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(fileSystem.FindHandler(path), memory);
    }
    // A leading slash does not make a path absolute here; the absolute form begins with "mem:".
    EXPECT_FALSE(fileSystem.IsAbsolute("/etc/passwd"));
    // With a start of 0, rfind can match only at the very beginning, so this tests the prefix.
    EXPECT_EQ(std::string(fileSystem.ToAbsolute("relative").c_str()).rfind("mem:", 0), 0u);
    EXPECT_TRUE(fileSystem.GetApplicationContentsPath().empty());
}

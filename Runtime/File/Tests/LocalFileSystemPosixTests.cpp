// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Checks the POSIX file handler against real files, links, pipes, locks and attributes in the
// temporary folder, partly through FilePathEntry and FileAccessor and partly by calling the
// handler directly. System calls such as stat, fcntl and getxattr serve as an independent witness
// of what the handler did. Some tests change state that belongs to the whole process, namely HOME,
// a signal action and the file-size limit, which is why they save the old value and set it again.
class LocalFileSystemPosixTest : public FileTestFolder
{
protected:
    LocalFileSystemPosix& Local() { return *GetFileSystem()->GetLocalFileSystem(); }

    // Lists one level and cuts the folder and its slash off each path: for folder "/t", "/t/a"
    // becomes "a" by substr(3). The names are sorted because a directory returns its entries in no
    // fixed order.
    std::vector<std::string> ListNames(const std::string& folder, int flags)
    {
        FileEntryInfoArray list;
        // A null counter: no sizes are summed.
        uint64_t* counter = nullptr;
        EXPECT_TRUE(Local().Enumerate(folder.c_str(), list, false, counter, flags));
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); ++i)
            names.push_back(std::string(list[i].path).substr(folder.size() + 1));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Raised in a signal handler on one thread and polled by another, so a plain int would not do.
std::atomic<int> gInterruptions{0};
void CountInterruption(int)
{
    gInterruptions.fetch_add(1);
}
} // namespace

TEST_F(LocalFileSystemPosixTest, ErrnoMapsToFileErrorCodes)
{
    // Pairs of errno and expected code. EPERM and EACCES share 9, and the last two errors share
    // 14. The codes are plain numbers, so a change of a code's value fails here too.
    const int kCases[][2] = {{0, 0}, {EPERM, 9}, {EACCES, 9}, {ENOENT, 1}, {EEXIST, 7}, {EXDEV, 10}, {EISDIR, 14}, {ENOSPC, 14}};
    for (const auto& c : kCases)
        EXPECT_EQ(MapErrnoToFileError(c[0]), c[1]) << c[0];

    FilePathEntry nested(PathOf("missing/child").c_str());
    // Parents are not created along the way: the missing one makes the call fail.
    EXPECT_FALSE(nested.CreateDirectory());
    EXPECT_EQ(nested.m_ErrorCode, kFileErrorNotFound);
    FilePathEntry folder(PathOf("folder").c_str());
    EXPECT_TRUE(folder.CreateDirectory());
    EXPECT_EQ(folder.m_ErrorCode, kFileErrorNone);
    EXPECT_FALSE(folder.CreateDirectory());
    EXPECT_EQ(folder.m_ErrorCode, kFileErrorAlreadyExists);
}

TEST_F(LocalFileSystemPosixTest, ReadAndWriteEdgeCounts)
{
    WriteFile("data", "abc");
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(PathOf("data").c_str(), kFileModeReadWrite, 0));
    char buffer[8] = {};
    // Starts at a value that no call here produces, so the 0 below proves that a failed read sets
    // the count as well.
    uint64_t count = 99;
    EXPECT_FALSE(file.Read(0, buffer, count)); // a read of nothing reports failure
    EXPECT_EQ(count, 0u);
    // Asks for 8 bytes from offset 1 of "abc" and gets 2. A short read is a success; only one that
    // delivers nothing fails.
    EXPECT_TRUE(file.ReadAt(1, 8, buffer, count));
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(buffer, "bc");
    // ReadAt moves the position: 1 + 2 = 3.
    EXPECT_EQ(file.Position(), 3u);
    EXPECT_FALSE(file.Read(8, buffer, count)); // at the end of the file
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(file.Write(0, "x", count));
    EXPECT_EQ(count, 0u);
    // Writes right at the old end, so the size becomes 3 + 2 = 5.
    EXPECT_TRUE(file.WriteAt(3, 2, "de", count));
    EXPECT_EQ(file.Size(), 5u);
    // The unsigned offset wraps around like a negative one: 5 - 1 = 4.
    EXPECT_TRUE(file.Seek(uint64_t(-1), kFileSeekEnd)); // end + (-1)
    EXPECT_EQ(file.Position(), 4u);
    EXPECT_TRUE(file.Seek(1, 7)); // an unknown origin counts from the start
    EXPECT_EQ(file.Position(), 1u);
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close()); // a second close is tolerated
}

TEST_F(LocalFileSystemPosixTest, OpenModes)
{
    FileAccessor reader;
    EXPECT_FALSE(reader.OpenPath(PathOf("absent").c_str(), kFileModeRead, 0));
    EXPECT_EQ(reader.GetEntry().m_ErrorCode, kFileErrorNotFound);
    EXPECT_TRUE(reader.Close());

    FileAccessor readWrite;
    EXPECT_TRUE(readWrite.OpenPath(PathOf("created").c_str(), kFileModeReadWrite, 0)); // missing: created empty
    EXPECT_EQ(readWrite.Size(), 0u);
    readWrite.Close();

    // Read-write falls back to create-and-truncate only for a missing file, never for one it may not open.
    WriteFile("folder-file", "keep");
    mkdir(PathOf("dir").c_str(), 0755);
    FileAccessor onFolder;
    // Opening a folder for writing fails with EISDIR and not ENOENT, so the fallback that creates
    // the file is not taken.
    EXPECT_FALSE(onFolder.OpenPath(PathOf("dir").c_str(), kFileModeReadWrite, 0));
    EXPECT_EQ(onFolder.GetEntry().m_ErrorCode, kFileErrorOther);

    WriteFile("log", "12");
    FileAccessor append;
    ASSERT_TRUE(append.OpenPath(PathOf("log").c_str(), kFileModeAppend, 0));
    uint64_t written = 0;
    // Lands behind the existing "12", which gives the 3 bytes checked below.
    EXPECT_TRUE(append.Write(1, "3", written));
    append.Close();
    FileAccessor truncate;
    // Write mode empties the file at the open itself; nothing needs to be written for "keep" to be
    // gone.
    ASSERT_TRUE(truncate.OpenPath(PathOf("folder-file").c_str(), kFileModeWrite, 0));
    truncate.Close();
    EXPECT_EQ(FilePathEntry(PathOf("log").c_str()).Size(), 3u);
    EXPECT_EQ(FilePathEntry(PathOf("folder-file").c_str()).Size(), 0u);
}

TEST_F(LocalFileSystemPosixTest, PositionAnswersAllBitsWhenTheDescriptorCannotSeek)
{
    ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
    FileAccessor pipe;
    ASSERT_TRUE(pipe.OpenPath(PathOf("pipe").c_str(), kFileModeReadWrite, 0)); // read-write does not block
    // lseek fails on a pipe and returns -1, which is all bits set in an unsigned 64-bit value.
    EXPECT_EQ(pipe.Position(), UINT64_MAX);
    pipe.Close();
    FileAccessor closed;
    // An accessor that was never opened answers 0, not the error value.
    EXPECT_EQ(closed.Position(), 0u);
}

TEST_F(LocalFileSystemPosixTest, InterruptedReadIsRetried)
{
    ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
    FileAccessor pipe;
    // Read-write also keeps a writing end open. Without one, the read below would see end of file
    // instead of blocking until the thread writes.
    ASSERT_TRUE(pipe.OpenPath(PathOf("pipe").c_str(), kFileModeReadWrite, 0));

    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = CountInterruption; // no SA_RESTART: a blocked read returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    gInterruptions = 0;
    const pthread_t reader = pthread_self();
    const std::string path = PathOf("pipe");
    std::thread writer(
        [&]
        {
            // Signals until the handler has run three times and only then writes the bytes, so a
            // read that gave up on EINTR would return without them. The pause lets the reader
            // block again.
            while (gInterruptions.load() < 3)
            {
                // Aimed at the reading thread; a signal sent to the process could be delivered to
                // this thread and interrupt nothing.
                pthread_kill(reader, SIGUSR1);
                usleep(2000);
            }
            int fd = open(path.c_str(), O_WRONLY);
            EXPECT_EQ(write(fd, "ok", 2), 2);
            close(fd);
        });
    char buffer[4] = {};
    uint64_t read = 0;
    EXPECT_TRUE(pipe.Read(2, buffer, read));
    // Joined before the old action returns: a SIGUSR1 that arrived under the default action would
    // end the process.
    writer.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(read, 2u);
    EXPECT_STREQ(buffer, "ok");
    pipe.Close();
}

TEST_F(LocalFileSystemPosixTest, AbsolutePathsAndHomeExpansion)
{
    LocalFileSystemPosix local; // a fresh handler: the home folder is looked up on first use
    const char* oldHome = getenv("HOME");
    std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", "/home/tester", 1);
    EXPECT_STREQ(local.ToAbsolute("~").c_str(), "/home/tester");
    EXPECT_STREQ(local.ToAbsolute("~/x").c_str(), "/home/tester/x");
    EXPECT_STREQ(local.ToAbsolute("/abs").c_str(), "/abs");
    // A relative path is joined to the current directory, not to the home folder.
    EXPECT_EQ(std::string(local.ToAbsolute("rel").c_str()), m_Root + "/rel");
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_TRUE(local.IsAbsolute("/a"));
    EXPECT_FALSE(local.IsAbsolute("a"));
    EXPECT_FALSE(local.IsAbsolute(nullptr));
}

TEST_F(LocalFileSystemPosixTest, ParentAndLastComponent)
{
    struct Case
    {
        const char* path;
        bool found;
        const char* parent;
    };
    // A trailing slash is ignored, so "/a/b/" gives "/a". The parent of "/a" is found but empty,
    // whereas the root and a bare name have none. A backslash separates like a slash.
    const Case kCases[] = {
        {"/", false, ""},      {"name", false, ""}, {"a\\b", true, "a"},
        {"/a/b/", true, "/a"}, {"/a", true, ""},    {"a/b/c", true, "a/b"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.path);
        // A marker text shows that the output is left untouched when there is no parent.
        core::string parent("unchanged");
        EXPECT_EQ(Local().GetParent(c.path, parent), c.found);
        EXPECT_STREQ(parent.c_str(), c.found ? c.parent : "unchanged");
    }
    // Without a separator the whole text is the last component.
    EXPECT_STREQ(Local().GetLastComponent("name"), "name");
    EXPECT_STREQ(Local().GetLastComponent("a/b"), "b");
    EXPECT_STREQ(Local().GetLastComponent("a\\b"), "b");
}

TEST_F(LocalFileSystemPosixTest, RecursiveDeleteRemovesALinkNotItsTarget)
{
    mkdir(PathOf("target").c_str(), 0755);
    WriteFile("target/kept", "1");
    mkdir(PathOf("doomed").c_str(), 0755);
    mkdir(PathOf("doomed/sub").c_str(), 0755);
    WriteFile("doomed/sub/file", "2");
    // The link leads out of the doomed tree; a delete that followed it would take target/kept
    // along.
    ASSERT_EQ(symlink(PathOf("target").c_str(), PathOf("doomed/link").c_str()), 0);

    // Without the recursive flag a filled folder is refused and stays whole for the next call.
    EXPECT_FALSE(Local().Delete(PathOf("doomed").c_str(), false)); // not empty
    EXPECT_TRUE(Local().Delete(PathOf("doomed").c_str(), true));
    EXPECT_FALSE(Local().Exists(PathOf("doomed").c_str()));
    EXPECT_TRUE(Local().Exists(PathOf("target/kept").c_str()));
}

TEST_F(LocalFileSystemPosixTest, EnumerateFilters)
{
    WriteFile(".hidden", "");
    WriteFile("CVS", "");
    WriteFile("backup~", "");
    WriteFile("notes.TMP", "");
    WriteFile("plain", "");
    mkdir(PathOf("cache.tmp").c_str(), 0755);
    mkdir(PathOf(".git").c_str(), 0755);

    using Names = std::vector<std::string>;
    // The baseline: without flags all seven names are listed.
    EXPECT_EQ(ListNames(m_Root, 0), (Names{".git", ".hidden", "CVS", "backup~", "cache.tmp", "notes.TMP", "plain"}));
    // Drops .git, .hidden, CVS and backup~, files and folders alike.
    EXPECT_EQ(ListNames(m_Root, kEnumerateSkipSystemNames), (Names{"cache.tmp", "notes.TMP", "plain"}));
    // The extension is matched without regard to case, so notes.TMP goes, and only for files, so
    // the folder cache.tmp stays.
    EXPECT_EQ(ListNames(m_Root, kEnumerateSkipTmpFiles), (Names{".git", ".hidden", "CVS", "backup~", "cache.tmp", "plain"}));
    // These two flags go by the leading dot, one for files and one for folders; together they drop
    // .hidden and .git.
    EXPECT_EQ(ListNames(m_Root, kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenFolders),
              (Names{"CVS", "backup~", "cache.tmp", "notes.TMP", "plain"}));
    // .hidden stays although it is a file, just as .git stays in the next check although it is a
    // folder: dot names answer to the hidden flags, not to these two.
    EXPECT_EQ(ListNames(m_Root, kEnumerateSkipFiles), (Names{".git", ".hidden", "cache.tmp"}));
    EXPECT_EQ(ListNames(m_Root, kEnumerateSkipFolders), (Names{".git", ".hidden", "CVS", "backup~", "notes.TMP", "plain"}));
}

TEST_F(LocalFileSystemPosixTest, EnumerateRecursesAndCountsSizes)
{
    mkdir(PathOf("a").c_str(), 0755);
    WriteFile("a/one", "123");
    WriteFile("two", "45");
    FileEntryInfoArray list;
    uint64_t total = 0;
    uint64_t* counter = &total;
    EXPECT_TRUE(Local().Enumerate(m_Root.c_str(), list, true, counter, 0));
    // The folder "a", the file inside it and "two".
    EXPECT_EQ(list.size(), 3u);
    // With the size-only flag no records are added; the file sizes go into the counter instead, 3
    // + 2 = 5.
    EXPECT_TRUE(Local().Enumerate(m_Root.c_str(), list, true, counter, kEnumerateSizeOnly));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(total, 5u);
}

TEST_F(LocalFileSystemPosixTest, CopyKeepsBytesAndPermissionBits)
{
    WriteFile("empty", "");
    // chmod sets the bits exactly, while the mode given at creation is cut by the umask. An empty
    // file is also the edge case of a copy with no bytes to move.
    chmod(PathOf("empty").c_str(), 0640);
    EXPECT_TRUE(Local().Copy(PathOf("empty").c_str(), PathOf("empty-copy").c_str()));
    struct stat status;
    ASSERT_EQ(stat(PathOf("empty-copy").c_str(), &status), 0);
    // st_mode holds the file type too; the mask leaves the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_size, 0);

    std::string big(200000, 'q');
    // One odd byte deep inside the file shows that the content arrives at the right offset, which
    // the size alone would not.
    big[123456] = 'z';
    WriteFile("big", big);
    EXPECT_TRUE(Local().Copy(PathOf("big").c_str(), PathOf("big-copy").c_str()));
    char byte = 0;
    FileAccessor copy;
    ASSERT_TRUE(copy.OpenPath(PathOf("big-copy").c_str(), kFileModeRead, 0));
    uint64_t read = 0;
    EXPECT_TRUE(copy.ReadAt(123456, 1, &byte, read));
    EXPECT_EQ(byte, 'z');
    EXPECT_EQ(copy.Size(), 200000u);
    EXPECT_FALSE(Local().Copy(PathOf("absent").c_str(), PathOf("x").c_str()));
}

TEST_F(LocalFileSystemPosixTest, CopyFailsWhenTheTargetTakesOnlyPartOfTheBytes)
{
    WriteFile("big", std::string(100000, 'q'));
    // The file-size limit makes the write stop short at 70000 bytes.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error the copy can see.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered; it can be raised again up to the hard limit without
    // privileges.
    limited.rlim_cur = 70000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool copied = Local().Copy(PathOf("big").c_str(), PathOf("copy").c_str());
    // Put back before the checks, as the limit holds for every file the process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(copied);
    // The failed copy leaves its partial target in place: the 70000 bytes that fitted.
    EXPECT_EQ(FilePathEntry(PathOf("copy").c_str()).Size(), 70000u);
}

TEST_F(LocalFileSystemPosixTest, ALockTakenWithoutAnAccessorEndsWithItsEntry)
{
    WriteFile("locked", "x");
    {
        FilePathEntry entry(PathOf("locked").c_str());
        // No accessor takes the lock over, so the entry keeps the open, locked file and its
        // destructor at the end of this block has to let go of both.
        ASSERT_TRUE(entry.Lock(kFileLockExclusive, nullptr));
        EXPECT_TRUE(FilePathEntry(PathOf("locked").c_str()).IsLocked());
    }
    EXPECT_FALSE(FilePathEntry(PathOf("locked").c_str()).IsLocked());
    FilePathEntry again(PathOf("locked").c_str());
    // Taking the lock anew shows that it is really free, beyond what IsLocked reports.
    EXPECT_TRUE(again.Lock(kFileLockExclusive, nullptr));
}

TEST_F(LocalFileSystemPosixTest, LocksAreExclusiveBetweenOpens)
{
    WriteFile("locked", "x");
    FilePathEntry entry(PathOf("locked").c_str());
    EXPECT_FALSE(entry.IsLocked());
    FileAccessor holder;
    ASSERT_TRUE(entry.Lock(kFileLockExclusive, &holder));
    EXPECT_EQ(entry.m_OpenState, nullptr); // the accessor took the open, locked file
    FilePathEntry other(PathOf("locked").c_str());
    EXPECT_TRUE(other.IsLocked());
    // Even a shared lock is refused while another open holds the exclusive one, although both
    // belong to the same process.
    EXPECT_FALSE(other.Lock(kFileLockShared, nullptr));
    FilePathEntry folder(m_Root.c_str());
    EXPECT_TRUE(folder.IsLocked()); // a folder holding a locked file
    // Released through the accessor's entry, since the open file moved there; `entry` has no open
    // state left.
    EXPECT_TRUE(Local().Lock(holder.GetEntry(), kFileLockRelease));
    EXPECT_FALSE(FilePathEntry(PathOf("locked").c_str()).IsLocked());
    // A missing file counts as not locked.
    EXPECT_FALSE(FilePathEntry(PathOf("absent").c_str()).IsLocked());
}

TEST_F(LocalFileSystemPosixTest, MetadataOperations)
{
    WriteFile("file", "abc");
    FilePathEntry entry(PathOf("file").c_str());
    EXPECT_FALSE(Local().IsReadOnly(entry));
    EXPECT_TRUE(Local().SetReadOnly(entry, true));
    EXPECT_TRUE(Local().IsReadOnly(entry));
    EXPECT_TRUE(Local().SetReadOnly(entry, false));
    EXPECT_FALSE(Local().IsReadOnly(entry));

    struct stat status;
    ASSERT_EQ(stat(PathOf("file").c_str(), &status), 0);
    // Works in whole seconds: an st_mtime of 1 gives 621355968010000000. The check has to come
    // before Touch, which changes the time.
    EXPECT_EQ(Local().GetLastModified(entry), uint64_t(status.st_mtime) * 10000000ull + 621355968000000000ull);
    EXPECT_TRUE(Local().Touch(PathOf("file").c_str()));

    core::string real;
    // Both outputs start at values other than the expected ones, so the checks prove that they
    // were written.
    uint64_t offset = 1;
    uint64_t size = 0;
    // A plain file lies in itself: it starts at offset 0 and spans its full 3 bytes.
    EXPECT_TRUE(Local().GetUnderlyingFile(PathOf("file").c_str(), real, offset, size));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 3u);
    EXPECT_TRUE(Local().Truncate(entry, 1)); // by path: the entry is not open
    EXPECT_EQ(Local().Size(entry), 1u);
    // With the flag set the answer is false even though the file exists; with 0 it is an ordinary
    // existence test.
    EXPECT_FALSE(Local().ExistsIfFlagClear(PathOf("file").c_str(), 1));
    EXPECT_TRUE(Local().ExistsIfFlagClear(PathOf("file").c_str(), 0));
    // An existing file is refused, not emptied or reused.
    EXPECT_FALSE(Local().CreateFile(PathOf("file").c_str()));
    EXPECT_TRUE(Local().CreateFile(PathOf("new").c_str()));

    EXPECT_TRUE(Local().Move(entry, PathOf("moved").c_str()));
    EXPECT_TRUE(Local().Exists(PathOf("moved").c_str()));
    // The entry still names the old path after the move, so a second move finds nothing there.
    EXPECT_FALSE(Local().Move(entry, PathOf("again").c_str()));
    EXPECT_EQ(entry.m_ErrorCode, kFileErrorNotFound);

    ASSERT_EQ(symlink(PathOf("moved").c_str(), PathOf("link").c_str()), 0);
    EXPECT_TRUE(Local().IsSymLink(PathOf("link").c_str()));
    FilePathEntry resolved;
    EXPECT_TRUE(Local().ResolveSymLinks(PathOf("link").c_str(), resolved));
    // realpath also resolves links in the temporary folder's own path, for instance where /tmp is
    // one, so PathOf would not do as the expected text. It allocates the result, hence the free.
    char* expected = realpath(PathOf("moved").c_str(), nullptr);
    EXPECT_STREQ(resolved.GetPath(), expected);
    free(expected);

    uint64_t freeBytes = 0;
    EXPECT_TRUE(Local().GetFreeSpace(m_Root.c_str(), freeBytes));
    EXPECT_GT(freeBytes, 0u);
    LogCapture log;
    EXPECT_FALSE(Local().GetFreeSpace(PathOf("absent").c_str(), freeBytes));
    // 2 is ENOENT, from the missing path.
    EXPECT_TRUE(log.Contains("statvfs failed with errno=2; path was "));
}

TEST_F(LocalFileSystemPosixTest, UserConfigFolderIsCreatedUnderHome)
{
    const char* oldHome = getenv("HOME");
    std::string savedHome = oldHome != nullptr ? oldHome : "";
    setenv("HOME", m_Root.c_str(), 1);
    // Only .config is made here; the handler itself has to add korva3d and then Caches below it.
    mkdir(PathOf(".config").c_str(), 0755);
    LogCapture log;
    // A new handler, made after HOME was changed, because the fixture's one may have looked up its
    // home folder already.
    LocalFileSystemPosix posix;
    EXPECT_EQ(std::string(posix.GetUserConfigPath().c_str()), m_Root + "/.config/korva3d");
    EXPECT_TRUE(log.Contains("Creating user config folder: "));
    EXPECT_EQ(std::string(posix.GetCachesPath().c_str()), m_Root + "/.config/korva3d/Caches");
    EXPECT_TRUE(posix.IsDirectory(PathOf(".config/korva3d/Caches").c_str()));
    // The plain POSIX handler knows no application path, and its data path is a relative one.
    EXPECT_STREQ(posix.GetApplicationPath().c_str(), "");
    EXPECT_STREQ(posix.GetDataPath().c_str(), "Data");
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(LocalFileSystemPosixTest, BackupFlagsSetAndRemoveTheAttribute)
{
    WriteFile("save", "1");
    const std::string path = PathOf("save");
    LocalFileSystemiPhone& local = *GetFileSystem()->GetLocalFileSystem();
    char value = 0;
    EXPECT_TRUE(local.SetFileFlags(path.c_str(), 1, 0)); // nothing to do
    // Not every file system stores user attributes, so a refusal skips the rest of the test
    // instead of failing it.
    if (!local.SetFileFlags(path.c_str(), 10, 10))
        GTEST_SKIP() << "the temporary folder does not keep user attributes";
    EXPECT_EQ(getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1), 1);
    EXPECT_EQ(value, 1);
    // Clears bit 8 alone (10 is 8 + 2), which is enough to remove the attribute.
    EXPECT_TRUE(local.SetFileFlags(path.c_str(), 8, 0));
    // -1 means that the attribute is gone, not merely set to 0.
    EXPECT_EQ(getxattr(path.c_str(), "user.com.apple.MobileBackup", &value, 1), -1);
    LocalFileSystemPosix posix;
    EXPECT_TRUE(posix.SetFileFlags(path.c_str(), 10, 10)); // the plain POSIX handler does nothing
}

// Opening an accessor again releases what the earlier open holds: the descriptor of a successful open, and the
// descriptor box a failed open leaves.
TEST_F(LocalFileSystemPosixTest, ReopeningAnAccessorReleasesTheEarlierOpen)
{
    WriteFile("file", "data");
    // Probes the numbers 0 to 1023: F_GETFD fails on a number that is not open, so the sum is the
    // count of open descriptors.
    auto countDescriptors = []
    {
        int count = 0;
        for (int fd = 0; fd < 1024; ++fd)
            count += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
        return count;
    };
    // The test process already has descriptors open, so only differences from this count mean
    // anything.
    const int before = countDescriptors();
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenPath(PathOf("file").c_str(), kFileModeRead, 0));
        ASSERT_TRUE(accessor.OpenPath(PathOf("file").c_str(), kFileModeRead, 0));
        // Two successful opens, yet one descriptor more: the second open closed the first.
        EXPECT_EQ(countDescriptors(), before + 1);
        EXPECT_FALSE(accessor.OpenPath(PathOf("missing").c_str(), kFileModeRead, 0));
        // Repeated so that the second failure starts from what the first one left in the accessor.
        EXPECT_FALSE(accessor.OpenPath(PathOf("missing").c_str(), kFileModeRead, 0));
        // The failed open had already closed the earlier file, so the count is back at the start
        // before Close is called.
        EXPECT_EQ(countDescriptors(), before);
        EXPECT_TRUE(accessor.Close());
    }
    EXPECT_EQ(countDescriptors(), before);
}

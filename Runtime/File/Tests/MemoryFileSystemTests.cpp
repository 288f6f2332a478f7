// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// The file system's own memory handler, mounted for the test.
class MemoryFileSystemTest : public FileTestFolder
{
protected:
    // The base class prepares the folder and file system first, then the handler is mounted so
    // that "mem:" paths reach it. Tests that list the whole root expect it to hold nothing but
    // their own items.
    void SetUp() override
    {
        FileTestFolder::SetUp();
        m_Memory = GetFileSystem()->GetMemoryFileSystem();
        ASSERT_TRUE(GetFileSystem()->Mount(m_Memory));
    }
    // Undoes SetUp in reverse order. A test that unmounts the handler mounts it again before it
    // ends, so this call finds it in place.
    void TearDown() override
    {
        GetFileSystem()->Unmount(m_Memory);
        FileTestFolder::TearDown();
    }

    // True only if opening, writing every byte and closing all succeed. The default mode replaces
    // the contents; with kFileModeReadWrite the bytes go over the start and the rest stays.
    static bool Put(const char* path, const std::string& bytes, int mode = kFileModeWrite)
    {
        FileAccessor file;
        uint64_t written = 0;
        return file.OpenPath(path, mode, 0) && file.Write(bytes.size(), bytes.data(), written) && written == bytes.size() &&
               file.Close();
    }
    // Failures come back as marker text, so a comparison in a test prints what went wrong instead
    // of an empty string.
    static std::string Get(const char* path)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFileModeRead, 0))
            return "<cannot open>";
        std::string bytes(size_t(file.Size()), '\0');
        uint64_t read = 0;
        // An empty file skips the read and gives an empty string.
        if (!bytes.empty() && !file.Read(bytes.size(), bytes.data(), read))
            return "<cannot read>";
        return bytes.substr(0, size_t(read));
    }
    // Folders get a trailing "/" so that one list of strings tells them from files.
    std::vector<std::string> List(const char* path, bool recursive, int flags = 0)
    {
        FileEntryInfoArray list;
        EXPECT_TRUE(GetFileSystem()->Enumerate(path, list, recursive, flags));
        std::vector<std::string> paths;
        for (size_t i = 0; i < list.size(); ++i)
            paths.push_back(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
        // Sorting makes the result independent of the order of enumeration. It goes by byte value:
        // '.' comes before '/', so "mem:/d.other" precedes "mem:/d/", and upper case precedes
        // lower case.
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    static bool MakeFolder(const char* path)
    {
        FilePathEntry entry(path);
        return entry.CreateDirectory();
    }

    // Borrowed from the file system, not owned. Tests call it directly where they want the
    // handler's own answer without the lookup by path.
    MemoryFileSystem* m_Memory = nullptr;
};

// Claims every path that contains its root, like the memory handler, to test mount order.
class RootHandler : public FileSystemHandler
{
public:
    explicit RootHandler(const char* root) : m_Root(root) {}
    // Opening is refused because the tests only look at which handler a path is bound to.
    bool Open(FilePathEntry&, int, int) override { return false; }
    bool Close(FilePathEntry&) override { return true; }
    // Matches the root at any position, not just at the start.
    bool ClaimsPath(const char* path) override { return std::string(path).find(m_Root) != std::string::npos; }
    const char* GetName() override { return m_Root.c_str(); }

private:
    std::string m_Root;
};
} // namespace

TEST_F(MemoryFileSystemTest, OnlyAMountedMemoryHandlerServesItsPaths)
{
    EXPECT_STREQ(m_Memory->GetRoot().c_str(), "mem:");
    EXPECT_STREQ(FilePathEntry("mem:/a").m_Handler->GetName(), "Memory");
    EXPECT_STREQ(FilePathEntry("x/mem:/a").m_Handler->GetName(), "Memory"); // the root anywhere
    EXPECT_STREQ(FilePathEntry("/tmp/a").m_Handler->GetName(), "Local");
    // An entry picks its handler when it is built, so new entries are needed to see the effect of
    // unmounting.
    GetFileSystem()->Unmount(m_Memory);
    EXPECT_STREQ(FilePathEntry("mem:/a").m_Handler->GetName(), "Local");
    // Restores the state that TearDown expects.
    GetFileSystem()->Mount(m_Memory);
}

TEST_F(MemoryFileSystemTest, HandlersAreAskedFromTheLastMounted)
{
    // Its root contains "mem:" too, so both handlers claim paths below it and only the mount order
    // decides.
    RootHandler later("mem:/late");
    ASSERT_TRUE(GetFileSystem()->Mount(&later));
    EXPECT_EQ(FilePathEntry("mem:/late/file").m_Handler, &later); // both claim it: the later wins
    EXPECT_EQ(FilePathEntry("mem:/early").m_Handler, m_Memory);
    GetFileSystem()->Unmount(m_Memory);
    GetFileSystem()->Mount(m_Memory); // now mounted after `later`
    EXPECT_EQ(FilePathEntry("mem:/late/file").m_Handler, m_Memory);
    // The handler lives on the stack, so it has to be unmounted before the test returns.
    GetFileSystem()->Unmount(&later);
}

TEST_F(MemoryFileSystemTest, ToAbsoluteKeepsItsPathsAndJoinsOthersToTheRoot)
{
    EXPECT_STREQ(GetFileSystem()->ToAbsolute("mem:/a/b").c_str(), "mem:/a/b");
    EXPECT_TRUE(GetFileSystem()->IsAbsolute("mem:/a"));
    EXPECT_STREQ(m_Memory->ToAbsolute("a/b").c_str(), "mem:/a/b");
    // Claiming a path accepts the root anywhere, but a path is absolute only when it begins with
    // the root.
    EXPECT_FALSE(m_Memory->IsAbsolute("a/mem:/b"));
    EXPECT_STREQ(m_Memory->GetLastComponent("mem:/a/b"), "b");
    EXPECT_STREQ(m_Memory->GetLastComponent("name"), "name");
}

TEST_F(MemoryFileSystemTest, WriteReadSizeAndDelete)
{
    ASSERT_TRUE(Put("mem:/notes.txt", "hello"));
    FilePathEntry entry("mem:/notes.txt");
    EXPECT_TRUE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.Size(), 5u);
    EXPECT_EQ(Get("mem:/notes.txt"), "hello");
    EXPECT_TRUE(entry.Delete(false));
    EXPECT_FALSE(entry.Exists());
    // A missing file reports size 0, the same as an empty one; only Exists tells them apart.
    EXPECT_EQ(entry.Size(), 0u);
}

// 20000 bytes fill more than two blocks, so both the whole-file read and the small accesses below
// have to join pieces.
TEST_F(MemoryFileSystemTest, FilesSpanningBlocksReadBackAcrossBoundaries)
{
    std::string bytes(20000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    ASSERT_TRUE(Put("mem:/big", bytes));
    EXPECT_EQ(FilePathEntry("mem:/big").Size(), 20000u);

    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("mem:/big", kFileModeReadWrite, 0));
    char out[10];
    uint64_t count = 0;
    ASSERT_TRUE(file.ReadAt(8190, 10, out, count));
    EXPECT_EQ(std::string(out, count), bytes.substr(8190, 10));
    // Covers bytes 16380 to 16387, inside the file, so the size stays 20000 and only these eight
    // bytes change.
    ASSERT_TRUE(file.WriteAt(16380, 8, "BOUNDARY", count)); // blocks 1 and 2
    // Get could not open the file while this writer holds it.
    file.Close();
    bytes.replace(16380, 8, "BOUNDARY");
    EXPECT_EQ(Get("mem:/big"), bytes);
}

TEST_F(MemoryFileSystemTest, PathsAreCaseInsensitiveAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(Put("mem:/Folder/ReadMe.TXT", "x"));
    EXPECT_EQ(Get("mem:/folder/readme.txt"), "x");
    // Doubled and trailing slashes are ignored in the lookup, as is case.
    EXPECT_TRUE(FilePathEntry("mem://FOLDER/readme.txt/").Exists());
    // "mem:/Folder" is not listed: writing a file below a folder does not create an entry for that
    // folder.
    EXPECT_EQ(List("mem:", true), std::vector<std::string>{"mem:/Folder/ReadMe.TXT"});
    FileEntryInfoArray relative;
    uint64_t* noCounter = nullptr;
    // Listed paths begin with the path that was asked for, so the empty path gives names relative
    // to the root.
    ASSERT_TRUE(m_Memory->Enumerate("", relative, true, noCounter, 0));
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_STREQ(relative[0].path, "Folder/ReadMe.TXT");
}

TEST_F(MemoryFileSystemTest, OpenModes)
{
    ASSERT_TRUE(Put("mem:/f", "old contents"));
    // Shorter than the old contents, so any leftover tail would show in the next read.
    ASSERT_TRUE(Put("mem:/f", "new")); // mode 1 truncates
    EXPECT_EQ(Get("mem:/f"), "new");
    ASSERT_TRUE(Put("mem:/f", "+tail", kFileModeAppend));
    EXPECT_EQ(Get("mem:/f"), "new+tail");
    // Writing starts at offset 0, so one byte turns "new+tail" into "New+tail".
    ASSERT_TRUE(Put("mem:/f", "N", kFileModeReadWrite)); // keeps the rest
    EXPECT_EQ(Get("mem:/f"), "New+tail");
    ASSERT_TRUE(Put("mem:/created-by-append", "a", kFileModeAppend));

    FileAccessor file;
    EXPECT_FALSE(file.OpenPath("mem:/missing", kFileModeRead, 0));
    EXPECT_EQ(file.GetEntry().m_ErrorCode, kFileErrorOther);
    // Closing after a failed open still succeeds.
    EXPECT_TRUE(file.Close());
    FileAccessor odd;
    // An unknown mode is refused even though the file exists.
    EXPECT_FALSE(odd.OpenPath("mem:/f", 7, 0));
    EXPECT_EQ(odd.GetEntry().m_ErrorCode, kFileErrorOther);
}

// An open writer shuts out further writers and readers, while readers can share the file. Closing
// has to lift the restriction, which the last open of each half checks.
TEST_F(MemoryFileSystemTest, OneWriterOrManyReaders)
{
    ASSERT_TRUE(Put("mem:/f", "abc"));
    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath("mem:/f", kFileModeReadWrite, 0));
    FilePathEntry entry("mem:/f");
    // Asked through a separate entry, so the lock belongs to the stored file and not to the
    // accessor that opened it.
    EXPECT_TRUE(entry.IsLocked());
    FileAccessor second;
    EXPECT_FALSE(second.OpenPath("mem:/f", kFileModeWrite, 0));
    FileAccessor reader;
    EXPECT_FALSE(reader.OpenPath("mem:/f", kFileModeRead, 0));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(entry.IsLocked());

    FileAccessor readers[2];
    ASSERT_TRUE(readers[0].OpenPath("mem:/f", kFileModeRead, 0));
    ASSERT_TRUE(readers[1].OpenPath("mem:/f", kFileModeRead, 0));
    readers[0].Close();
    readers[1].Close();
    FileAccessor again;
    EXPECT_TRUE(again.OpenPath("mem:/f", kFileModeWrite, 0));
}

// A reader that is already open does not stop a writer. The writer's lock must end with the
// writer's own close, not wait for the last open file.
TEST_F(MemoryFileSystemTest, AWriterClosedWhileAReaderStaysOpenReleasesTheFile)
{
    ASSERT_TRUE(Put("mem:/f", "old"));
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/f", kFileModeRead, 0));
    // The new text is as long as the old, as this mode does not truncate.
    ASSERT_TRUE(Put("mem:/f", "new", kFileModeReadWrite));
    FilePathEntry entry("mem:/f");
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_EQ(Get("mem:/f"), "new");
    EXPECT_TRUE(Put("mem:/f", "newer", kFileModeReadWrite));
    EXPECT_EQ(Get("mem:/f"), "newer");
    EXPECT_TRUE(reader.Close());
    // The late close of the reader must not disturb the lock state left by the writers.
    EXPECT_FALSE(entry.IsLocked());
}

TEST_F(MemoryFileSystemTest, OpenFilesKeepTheirBytesAfterTheEntryGoes)
{
    ASSERT_TRUE(Put("mem:/f", "still here"));
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/f", kFileModeRead, 0));
    // Deleting succeeds while the file is open. The name goes at once, but the open file keeps the
    // bytes alive.
    EXPECT_TRUE(FilePathEntry("mem:/f").Delete(false));
    char out[16];
    uint64_t count = 0;
    // The read asks for 16 bytes and gets the 10 that exist, so the string is built from count.
    ASSERT_TRUE(reader.Read(sizeof(out), out, count));
    EXPECT_EQ(std::string(out, count), "still here");
}

TEST_F(MemoryFileSystemTest, FoldersAndTheirErrors)
{
    FilePathEntry folder("mem:/dir");
    EXPECT_TRUE(folder.CreateDirectory());
    EXPECT_EQ(folder.m_ErrorCode, kFileErrorNone);
    // The same entry is used again to show that each call sets its error code anew.
    EXPECT_FALSE(folder.CreateDirectory());
    EXPECT_EQ(folder.m_ErrorCode, kFileErrorAlreadyExists);
    EXPECT_TRUE(folder.DirectoryExists());
    EXPECT_EQ(folder.Size(), 0u);
    FileAccessor onFolder;
    EXPECT_FALSE(onFolder.OpenPath("mem:/dir", kFileModeWrite, 0));
    EXPECT_EQ(onFolder.GetEntry().m_ErrorCode, kFileErrorOther);

    EXPECT_TRUE(FilePathEntry("mem:/file").CreateFile());
    // Names differing only in case are the same item, so this creation fails.
    EXPECT_FALSE(FilePathEntry("mem:/FILE").CreateFile());
    // Files and folders share one set of names.
    EXPECT_FALSE(FilePathEntry("mem:/dir").CreateFile());

    core::string parent;
    // Only the parent has to exist; "child" was never created.
    EXPECT_TRUE(m_Memory->GetParent("mem:/dir/child", parent));
    EXPECT_STREQ(parent.c_str(), "mem:/dir");
    EXPECT_FALSE(m_Memory->GetParent("mem:/nowhere/child", parent));
    EXPECT_TRUE(m_Memory->GetParent("mem:/dir", parent)); // the root
}

// The sibling names share a prefix with the folders, so a plain prefix test would delete or count
// too much. '-' and '.' also sort before '/', which places such names between a folder and its
// contents.
TEST_F(MemoryFileSystemTest, DeleteOfAFolder)
{
    ASSERT_TRUE(MakeFolder("mem:/a"));
    ASSERT_TRUE(Put("mem:/a/child", "1"));
    // "mem:/a/sub" has no entry of its own, yet the file below it must go with "mem:/a".
    ASSERT_TRUE(Put("mem:/a/sub/deep", "2"));
    ASSERT_TRUE(Put("mem:/a.txt", "sibling"));
    ASSERT_TRUE(Put("mem:/ab", "sibling"));
    ASSERT_TRUE(MakeFolder("mem:/empty"));
    ASSERT_TRUE(Put("mem:/empty-not", "sibling"));

    // A folder with contents is refused without the recursive flag, and nothing is removed.
    EXPECT_FALSE(FilePathEntry("mem:/a").Delete(false));
    EXPECT_TRUE(FilePathEntry("mem:/a").Exists());
    // An empty folder goes even when a sibling's name begins with the folder's name.
    EXPECT_TRUE(FilePathEntry("mem:/empty").Delete(false));
    EXPECT_TRUE(FilePathEntry("mem:/a").Delete(true));
    EXPECT_EQ(List("mem:", true), (std::vector<std::string>{"mem:/a.txt", "mem:/ab", "mem:/empty-not"}));
    EXPECT_FALSE(FilePathEntry("mem:/").Delete(true)); // the root stays
    // The folder is already gone, and deleting a missing item reports failure.
    EXPECT_FALSE(FilePathEntry("mem:/a").Delete(true));
    FilePathEntry ab("mem:/ab");
    EXPECT_FALSE(m_Memory->DeleteRecursive(ab)); // not offered by memory files
    EXPECT_TRUE(ab.Exists());
}

TEST_F(MemoryFileSystemTest, EnumerateListsChildrenOrEverythingBelow)
{
    ASSERT_TRUE(MakeFolder("mem:/d"));
    ASSERT_TRUE(MakeFolder("mem:/d/Sub"));
    ASSERT_TRUE(Put("mem:/d/Sub/inner", "i"));
    ASSERT_TRUE(Put("mem:/d/file", "f"));
    ASSERT_TRUE(Put("mem:/d.other", "o"));

    // Without recursion "Sub" is listed but its "inner" is not. "mem:/d.other" begins with the
    // same text but is no child of "mem:/d".
    EXPECT_EQ(List("mem:/d", false), (std::vector<std::string>{"mem:/d/Sub/", "mem:/d/file"}));
    EXPECT_EQ(List("mem:/d", true), (std::vector<std::string>{"mem:/d/Sub/", "mem:/d/Sub/inner", "mem:/d/file"}));
    EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{"mem:/d.other", "mem:/d/"}));

    FileEntryInfoArray none;
    // Listing a missing folder fails, unlike an empty result, and leaves the list empty.
    EXPECT_FALSE(GetFileSystem()->Enumerate("mem:/absent", none, true, 0));
    EXPECT_TRUE(none.empty());
}

TEST_F(MemoryFileSystemTest, EnumerateFilters)
{
    ASSERT_TRUE(MakeFolder("mem:/f"));
    const char* kFiles[] = {"mem:/f/plain", "mem:/f/.hidden", "mem:/f/CVS", "mem:/f/backup~", "mem:/f/x.TMP"};
    for (const char* path : kFiles)
        ASSERT_TRUE(Put(path, "-"));
    // A folder with a temporary-looking name, to show that the filter for temporary files leaves
    // folders alone.
    ASSERT_TRUE(MakeFolder("mem:/f/dir.tmp"));

    struct Case
    {
        int flags;
        std::vector<std::string> expected;
    };
    // The filters differ in what they catch: "backup~" falls under system names but not temporary
    // files, while "x.TMP" is the reverse and matches in upper case.
    const Case kCases[] = {
        {kEnumerateSkipFiles, {"mem:/f/dir.tmp/"}}, // hidden or not
        {kEnumerateSkipFolders, {"mem:/f/.hidden", "mem:/f/CVS", "mem:/f/backup~", "mem:/f/plain", "mem:/f/x.TMP"}},
        {kEnumerateSkipSystemNames, {"mem:/f/dir.tmp/", "mem:/f/plain", "mem:/f/x.TMP"}},
        {kEnumerateSkipTmpFiles, {"mem:/f/.hidden", "mem:/f/CVS", "mem:/f/backup~", "mem:/f/dir.tmp/", "mem:/f/plain"}},
        {kEnumerateSkipHiddenFiles,
         {"mem:/f/.hidden", "mem:/f/CVS", "mem:/f/backup~", "mem:/f/dir.tmp/", "mem:/f/plain",
          "mem:/f/x.TMP"}}, // nothing is hidden here
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(List("mem:/f", false, c.flags), c.expected);
    }
}

// A copy can share its source's bytes, so the first write to either side must give the writer
// bytes of its own. Both directions are tried, as each side could leak its change into the other.
TEST_F(MemoryFileSystemTest, CopiesShareBytesUntilEitherIsWritten)
{
    ASSERT_TRUE(Put("mem:/src", "original"));
    EXPECT_TRUE(m_Memory->Copy("mem:/src", "mem:/dst"));
    EXPECT_EQ(Get("mem:/dst"), "original");
    ASSERT_TRUE(Put("mem:/dst", "changed copy"));
    EXPECT_EQ(Get("mem:/src"), "original");

    EXPECT_TRUE(m_Memory->Copy("mem:/src", "mem:/second"));
    ASSERT_TRUE(Put("mem:/src", "changed source"));
    EXPECT_EQ(Get("mem:/second"), "original");

    EXPECT_TRUE(m_Memory->Copy("mem:/src", "mem:/SRC")); // onto itself: nothing changes
    EXPECT_EQ(Get("mem:/src"), "changed source");

    ASSERT_TRUE(MakeFolder("mem:/folder"));
    // Only files can be copied; a folder is refused like a missing source.
    EXPECT_FALSE(m_Memory->Copy("mem:/folder", "mem:/x"));
    EXPECT_FALSE(m_Memory->Copy("mem:/absent", "mem:/x"));
    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath("mem:/second", kFileModeReadWrite, 0));
    EXPECT_FALSE(m_Memory->Copy("mem:/second", "mem:/x"));   // source open for writing
    EXPECT_FALSE(m_Memory->Copy("mem:/src", "mem:/second")); // target open for writing
    writer.Close();
    // Neither refused copy, nor opening in read-write mode without writing, has changed the
    // contents.
    EXPECT_EQ(Get("mem:/second"), "original");
}

TEST_F(MemoryFileSystemTest, MoveRenamesFilesAndFolders)
{
    ASSERT_TRUE(Put("mem:/old", "bytes"));
    FilePathEntry old("mem:/old");
    EXPECT_TRUE(old.m_Handler->Move(old, "mem:/new"));
    // The entry still carries the old path, so it now names nothing.
    EXPECT_FALSE(old.Exists());
    EXPECT_EQ(Get("mem:/new"), "bytes");

    ASSERT_TRUE(MakeFolder("mem:/Tree"));
    ASSERT_TRUE(Put("mem:/Tree/Leaf", "leaf"));
    ASSERT_TRUE(Put("mem:/Tree/branch/twig", "twig"));
    ASSERT_TRUE(Put("mem:/tree.txt", "sibling"));
    // Set before the move to show that flags travel with the item.
    ASSERT_TRUE(m_Memory->SetFileFlags("mem:/tree/leaf", kFileFlag4, kFileFlag4));
    // The source is found in any case. The listing below takes "Moved" from the target and keeps
    // the spelling of "Leaf" and "branch/twig".
    FilePathEntry tree("mem:/tree");
    EXPECT_TRUE(m_Memory->Move(tree, "mem:/Moved"));
    // "mem:/tree.txt" stays where it was, since only the folder and the paths below it are
    // renamed.
    EXPECT_EQ(List("mem:", true), (std::vector<std::string>{"mem:/Moved/", "mem:/Moved/Leaf", "mem:/Moved/branch/twig",
                                                            "mem:/new", "mem:/tree.txt"}));
    EXPECT_EQ(Get("mem:/moved/branch/twig"), "twig");
    FilePathEntry leaf("mem:/moved/leaf");
    EXPECT_TRUE(leaf.m_Handler->HasFlag4(leaf));
}

// Refused moves must leave everything in place, which the listing after them verifies before one
// allowed move is made.
TEST_F(MemoryFileSystemTest, MoveRefusals)
{
    ASSERT_TRUE(MakeFolder("mem:/a"));
    ASSERT_TRUE(Put("mem:/a/x", "x"));
    ASSERT_TRUE(MakeFolder("mem:/folder"));
    ASSERT_TRUE(Put("mem:/file", "f"));
    // An item can be stored below a file, which sets up the case of moving it onto its own parent.
    ASSERT_TRUE(Put("mem:/file/under", "u"));
    FilePathEntry a("mem:/a");
    FilePathEntry fileUnder("mem:/file/under");
    FilePathEntry absent("mem:/absent");
    FilePathEntry root("mem:/");

    EXPECT_FALSE(m_Memory->Move(a, "mem:/folder"));       // an existing folder
    EXPECT_FALSE(m_Memory->Move(a, "mem:/A"));            // itself
    EXPECT_FALSE(m_Memory->Move(a, "mem:/a/inside"));     // into itself
    EXPECT_FALSE(m_Memory->Move(fileUnder, "mem:/file")); // onto what holds it
    EXPECT_FALSE(m_Memory->Move(absent, "mem:/b"));
    EXPECT_FALSE(m_Memory->Move(root, "mem:/b"));
    {
        // The scope closes the writer through its destructor; the last move needs "mem:/a/x" free
        // again.
        FileAccessor writer;
        ASSERT_TRUE(writer.OpenPath("mem:/a/x", kFileModeReadWrite, 0));
        // The folder itself is not open, but one open item below it is enough to refuse the whole
        // move.
        EXPECT_FALSE(m_Memory->Move(a, "mem:/b"));           // an item is open for writing
        EXPECT_FALSE(m_Memory->Move(fileUnder, "mem:/a/x")); // the target is open for writing
    }
    EXPECT_EQ(List("mem:", true),
              (std::vector<std::string>{"mem:/a/", "mem:/a/x", "mem:/file", "mem:/file/under", "mem:/folder/"}));
    EXPECT_TRUE(m_Memory->Move(fileUnder, "mem:/a/x")); // replaces a file
    EXPECT_EQ(Get("mem:/a/x"), "u");
}

TEST_F(MemoryFileSystemTest, FlagsAndUnsupportedQueries)
{
    ASSERT_TRUE(Put("mem:/f", "1"));
    FilePathEntry entry("mem:/f");
    EXPECT_FALSE(m_Memory->HasFlag4(entry));
    // The first argument selects the bits to change and the second gives their values. Here all
    // bits are selected and only kFileFlag4 ends up set.
    EXPECT_TRUE(entry.SetFileFlags(0xFFFFFFFFu, kFileFlag4));
    EXPECT_TRUE(m_Memory->HasFlag4(entry));
    // Selecting the flag with value 0 clears it.
    EXPECT_TRUE(entry.SetFileFlags(kFileFlag4, 0));
    EXPECT_FALSE(m_Memory->HasFlag4(entry));
    EXPECT_FALSE(FilePathEntry("mem:/absent").SetFileFlags(1, 1));

    core::string real;
    uint64_t offset = 0, size = 0;
    EXPECT_FALSE(entry.GetUnderlyingFile(real, offset, size));
    // Memory files report 0 as their modification time.
    EXPECT_EQ(m_Memory->GetLastModified(entry), 0u);
    EXPECT_FALSE(m_Memory->IsSymLink("mem:/f"));
    EXPECT_FALSE(m_Memory->ExistsIfFlagClear("mem:/f", 0));
    EXPECT_FALSE(m_Memory->Touch("mem:/f"));
    EXPECT_FALSE(m_Memory->Lock(entry, kFileLockExclusive));
    EXPECT_FALSE(m_Memory->CanMakeAbsolute("f"));
    EXPECT_FALSE(m_Memory->IsReadOnly(entry));
    // Besides returning false, the unsupported query leaves its reason in the entry.
    EXPECT_EQ(entry.m_ErrorCode, kFileErrorNotSupported);
}

// Uses a file system of its own, so that its destruction can be observed. The allocation count of
// the kMemFile label before and after shows whether every entry, block and open file was given
// back.
TEST(MemoryFileSystem, DestructionReleasesEveryEntryButOpenFilesKeepTheirBytes)
{
    BaseAllocator& allocator = *GetMemoryManager().GetAllocator(kMemFile);
    const int allocationsBefore = allocator.GetNumberOfAllocations();
    MemoryFile* survivor = nullptr;
    {
        MemoryFileSystem memory("mem:/");
        // Building an entry from a path would look for a mounted handler. This one is not mounted,
        // so the path is filled in and the entry bound by hand.
        auto bound = [&](const char* path)
        {
            FilePathEntry entry;
            std::strcpy(entry.m_Path, path);
            memory.BindEntry(entry);
            return entry;
        };
        FileAccessor writer;
        uint64_t written = 0;
        ASSERT_TRUE(writer.Open(bound("mem:/a/b"), kFileModeWrite, 0));
        ASSERT_TRUE(writer.Write(20000, std::string(20000, 'x').c_str(), written));
        // Must come before the copy, which refuses a source open for writing.
        writer.Close();
        FilePathEntry folder = bound("mem:/a");
        // The folder entry is created after a file already exists below it, which is allowed.
        ASSERT_TRUE(memory.CreateDirectory(folder));
        ASSERT_TRUE(memory.Copy("mem:/a/b", "mem:/c"));

        FilePathEntry reading = bound("mem:/c");
        ASSERT_TRUE(memory.Open(reading, kFileModeRead, 0));
        // The open state of a memory entry is its MemoryFile. Clearing the pointer on the entry
        // leaves the test as the one that must delete it.
        survivor = static_cast<MemoryFile*>(reading.m_OpenState); // taken over by the test
        reading.m_OpenState = nullptr;
    }
    // The file system is gone by now, so the bytes live only through the surviving open file.
    EXPECT_EQ(survivor->Size(), 20000u);
    // Must precede the final count, as it drops the last hold on the shared bytes.
    KORVA_DELETE(survivor, kMemFile);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), allocationsBefore);
}

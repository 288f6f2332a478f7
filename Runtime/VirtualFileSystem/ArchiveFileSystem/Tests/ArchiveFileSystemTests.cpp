// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

using ArchiveTest::Block;
using ArchiveTest::Node;

namespace
{
// One block of every compression code, the streamed LZMA block spanning several 64 KiB windows.
std::vector<Block> EveryCodeBlocks()
{
    // The decoded blocks start at 0, 3000, 8000, 12000, 18000 and 168000; the node offsets and
    // read ranges in the tests are counted against these. The low six bits of the flags pick the
    // compression code, so 0x41 is code 1 again, with 0x40 added for the streamed form. Changing
    // one size moves every later block, and the size constant, nodes and ranges have to move with
    // it.
    return {{ArchiveTest::MakePayload(3000, 11), 0x00},   {ArchiveTest::MakePayload(5000, 12), 0x01},
            {ArchiveTest::MakePayload(4000, 13), 0x02},   {ArchiveTest::MakePayload(6000, 14), 0x03},
            {ArchiveTest::MakePayload(150000, 15), 0x41}, {ArchiveTest::MakePayload(2000, 16), 0x00}};
}

std::string Concatenated(const std::vector<Block>& blocks)
{
    std::string all;
    for (const Block& block : blocks)
        all += block.data;
    return all;
}

// Adds up to 170000 and is kept in step by hand with the payload sizes above. The "all" and "tail"
// nodes are derived from it, so a value too large would make them point past the last block.
constexpr uint64_t kEveryCodeDataSize = 3000 + 5000 + 4000 + 6000 + 150000 + 2000;

std::vector<Node> EveryCodeNodes()
{
    // A node is offset, size, flags and path, with the offset counted in the decoded data, not in
    // the file. Nodes may overlap: level0 covers 2500 to 11500, big.resource 11000 to 111000, and
    // "all" covers everything. Flag 1 marks a directory.
    return {{0, 2500, 4, "globalgamemanagers"},
            {2500, 9000, 4, "level0"},               // stored, LZMA, LZ4
            {11000, 100000, 0, "data/big.resource"}, // LZ4, LZ4 HC, streamed LZMA
            {0, 0, 1, "data"},
            {0, 0, 1, "data/CVS"},
            {0, 10, 0, "data/CVS/entries"},
            {100, 10, 0, "data/notes.TMP"},
            {200, 10, 0, "data-x"}, // sorts between "data" and "data/..."
            {0, kEveryCodeDataSize, 0, "all"},
            {kEveryCodeDataSize - 500, 500, 0, "tail"}}; // ends where the data ends
}

// The open descriptors of this process that refer to `path`.
int CountOpenDescriptors(const std::string& path)
{
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    // The tests expect a count of 0 or 1, so -1 makes them fail where the folder cannot be listed,
    // instead of passing for want of a match.
    if (folder == nullptr)
        return -1;
    while (dirent* entry = readdir(folder))
    {
        char target[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink writes no terminating NUL, so the target is built from the returned length. The
        // entries "." and ".." are not links and give -1, which the length check skips. The
        // descriptor opendir holds is listed too, but its link names the folder and so does not
        // match.
        ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        if (length > 0 && path == std::string(target, static_cast<size_t>(length)))
            ++count;
    }
    closedir(folder);
    return count;
}

// Directories get a trailing slash so that one string carries both the path and its kind. The
// result is sorted, which makes the comparison independent of the order Enumerate used; expected
// lists must therefore be in byte order, where "data-x" comes before "data/" because '-' is 0x2D
// and '/' is 0x2F.
std::vector<std::string> Paths(const FileEntryInfoArray& list)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < list.size(); ++i)
        paths.push_back(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Owns at most one handler for each test, reached through m_Handler. Tests that build a local
// ArchiveFileSystem, or let the file system install one, leave m_Handler null and TearDown then
// skips it.
class ArchiveFileSystemTest : public FileTestFolder
{
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        // The expected bytes come from a second call of EveryCodeBlocks, separate from the one
        // that fills the archive, so the comparisons rely on MakePayload giving the same bytes for
        // the same arguments.
        m_Data = Concatenated(EveryCodeBlocks());
    }

    void TearDown() override
    {
        // The handler leaves the file system before it is deleted, or the file system would keep a
        // pointer to freed memory. Accessors are locals of the test body and are gone by now.
        // Unmount is also called for a handler the test has already unmounted.
        if (m_Handler != nullptr)
        {
            GetFileSystem()->Unmount(m_Handler);
            KORVA_DELETE(m_Handler, kMemFile);
        }
        FileTestFolder::TearDown();
    }

    // A handler mounted at the temporary folder and placed in the file system, with `bytes` mounted.
    ArchiveFileSystem& MountArchive(const std::string& bytes, const std::string& name = "data.korva3d")
    {
        // The order matters: the file is written, then mounted in the handler, and only then does
        // the handler join the file system, because from that point it claims the folder the
        // archive lies in. Call this once per test at most, since a second call would overwrite
        // m_Handler and lose the first handler.
        WriteFile(name, bytes);
        // The mount point is given with a trailing slash here and without one in other tests;
        // GetMountPoint is expected to return it without the slash in either case this fixture
        // checks.
        m_Handler = KORVA_NEW(ArchiveFileSystem, kMemFile)(kMemFile, (m_Root + "/").c_str());
        EXPECT_TRUE(m_Handler->Mount(PathOf(name).c_str(), nullptr));
        EXPECT_TRUE(GetFileSystem()->Mount(m_Handler));
        return *m_Handler;
    }

    ArchiveFileSystem& MountEveryCode() { return MountArchive(ArchiveTest::FSArchive(EveryCodeBlocks(), EveryCodeNodes())); }

    std::string ReadRange(FileAccessor& file, uint64_t position, uint64_t size)
    {
        std::string bytes(size, '\0');
        uint64_t read = 0;
        EXPECT_TRUE(file.ReadAt(position, size, bytes.data(), read));
        // Cutting the string to the count read turns a short read into a length mismatch in the
        // caller's comparison. Reads that are expected to fail call ReadAt directly, because this
        // helper reports a failed read as a test failure.
        bytes.resize(read);
        return bytes;
    }

    // The decoded bytes of all blocks in order, so a node's bytes are m_Data.substr(offset, size).
    std::string m_Data;
    // Null until a test creates a handler; allocated with kMemFile and freed with the same label
    // in TearDown.
    ArchiveFileSystem* m_Handler = nullptr;
};
} // namespace

TEST_F(ArchiveFileSystemTest, EntriesReadThroughTheFileSystemAcrossBlocksOfEveryCode)
{
    MountEveryCode();
    LogCapture log;
    for (const Node& node : EveryCodeNodes())
    {
        // Directory nodes hold no data to open and read.
        if ((node.flags & 1) != 0)
            continue;
        SCOPED_TRACE(node.path);
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(PathOf(node.path).c_str(), kFileModeRead, 0));
        // The handler's name proves that the archive answered, not the local disk.
        EXPECT_STREQ(file.GetEntry().m_Handler->GetName(), "Archive");
        EXPECT_EQ(file.Size(), node.size);
        std::string bytes(node.size, '\0');
        uint64_t read = 0;
        EXPECT_TRUE(file.Read(node.size, bytes.data(), read));
        EXPECT_EQ(read, node.size);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 170000 bytes of each
        // string, as EXPECT_EQ would.
        EXPECT_TRUE(bytes == m_Data.substr(node.offset, node.size));
        EXPECT_EQ(file.Position(), node.size);
    }

    // Pieces of every kind: inside one block, across block ends, whole blocks, through the streamed
    // block's windows, forwards and backwards.
    struct Range
    {
        uint64_t position;
        uint64_t size;
    };
    // Some ranges traced: 2990+20 crosses the end of the first block at 3000. 7999+4002 takes the
    // last byte of the LZMA block, the whole LZ4 block and the first byte of the LZ4 HC block.
    // 90000+70000 runs from 72000 to 142000 inside the streamed block, so it starts in the second
    // 64 KiB window and ends in the third; 20000+10 then goes back to the first. 167999+2001 takes
    // the streamed block's last byte and the whole stored block after it.
    const Range kRanges[] = {{0, 3000},       {2990, 20},   {3000, 5000},    {7000, 2000},   {7999, 4002},
                             {12000, 6000},   {17990, 100}, {18000, 150000}, {90000, 70000}, {20000, 10},
                             {150000, 20000}, {83000, 1},   {167999, 2001},  {169990, 10},   {0, 170000}};
    // One accessor serves all ranges, so whatever position or decoded window a read leaves behind
    // is the starting state of the next one.
    FileAccessor all;
    ASSERT_TRUE(all.OpenPath(PathOf("all").c_str(), kFileModeRead, 0));
    for (const Range& range : kRanges)
    {
        SCOPED_TRACE(testing::Message() << range.position << "+" << range.size);
        EXPECT_TRUE(ReadRange(all, range.position, range.size) == m_Data.substr(range.position, range.size));
        EXPECT_EQ(all.Position(), range.position + range.size);
    }
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ArchiveFileSystemTest, SeeksAndReadsAtTheEndOfAnEntry)
{
    MountEveryCode();
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
    EXPECT_TRUE(file.Seek(100, kFileSeekBegin));
    EXPECT_TRUE(file.Seek(50, kFileSeekCurrent));
    EXPECT_EQ(file.Position(), 150u);
    // A seek target has to lie below the size. Offsets from the end count backwards, so 0 gives
    // 9000 and is refused, while 1 gives 8999, the last byte. A refused seek leaves the position
    // where it was.
    EXPECT_FALSE(file.Seek(0, kFileSeekEnd)); // the target equals the size
    EXPECT_EQ(file.Position(), 150u);
    EXPECT_TRUE(file.Seek(1, kFileSeekEnd));
    EXPECT_EQ(file.Position(), 8999u);
    EXPECT_FALSE(file.Seek(9000, kFileSeekBegin));
    // 4 is not accepted as an origin, and the offset of 0 cannot be the cause of the refusal,
    // since position 0 is valid.
    EXPECT_FALSE(file.Seek(0, 4));
    EXPECT_EQ(file.Position(), 8999u);

    char byte = 0;
    uint64_t read = 0;
    // Ten bytes are asked for with a one-byte buffer. That works because the read is limited to
    // the one byte left in the entry, at 8999 of 9000; without the limit it would write past
    // `byte`.
    EXPECT_TRUE(file.Read(10, &byte, read));
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(byte, m_Data[2500 + 8999]);
    EXPECT_TRUE(file.Read(10, &byte, read)); // at the size: nothing to read
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file.ReadAt(9001, 1, &byte, read)); // beyond the size
    EXPECT_EQ(read, 0u);
    // Reading may leave the position at 9000, the size, although Seek refuses that target. The
    // failed ReadAt at 9001 has not moved it.
    EXPECT_EQ(file.Position(), 9000u);

    // An entry that ends where the archive's data ends behaves like every other one: reading at its size
    // succeeds with nothing read, reading up to its end succeeds, reading beyond it fails.
    FileAccessor tail;
    ASSERT_TRUE(tail.OpenPath(PathOf("tail").c_str(), kFileModeRead, 0));
    EXPECT_TRUE(tail.ReadAt(500, 1, &byte, read));
    EXPECT_EQ(read, 0u);
    std::string last(500, '\0');
    // Again the request is larger than the buffer: of 600 bytes only the 500 of the entry may be
    // written into `last`. The data ends at the same place, 170000, so there is no following block
    // that could supply more.
    EXPECT_TRUE(tail.ReadAt(0, 600, last.data(), read));
    EXPECT_EQ(read, 500u);
    EXPECT_TRUE(last == m_Data.substr(m_Data.size() - 500));
    EXPECT_TRUE(tail.Read(10, &byte, read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(tail.ReadAt(501, 1, &byte, read));
}

TEST_F(ArchiveFileSystemTest, PathOperationsAnswerFromTheDirectory)
{
    ArchiveFileSystem& archive = MountEveryCode();
    EXPECT_STREQ(archive.GetName(), "Archive");
    EXPECT_EQ(archive.GetMountPoint(), core::string(m_Root.c_str()));

    EXPECT_TRUE(archive.Exists(PathOf("level0").c_str()));
    // A path without the mount point, with or without a leading slash, is looked up from the root
    // of the archive.
    EXPECT_TRUE(archive.Exists("level0")); // relative to the mount point
    EXPECT_TRUE(archive.Exists("/data/big.resource"));
    EXPECT_FALSE(archive.Exists(PathOf("level1").c_str()));
    EXPECT_TRUE(archive.IsDirectory(PathOf("data").c_str()));
    EXPECT_FALSE(archive.IsDirectory(PathOf("level0").c_str()));

    FilePathEntry level0(PathOf("level0").c_str());
    EXPECT_EQ(level0.Size(), 9000u);
    FilePathEntry missing(PathOf("level1").c_str());
    EXPECT_EQ(missing.Size(), 0u);
    FileAccessor file;
    EXPECT_FALSE(file.OpenPath(PathOf("level1").c_str(), kFileModeRead, 0));
    FileAccessor writer;
    EXPECT_FALSE(writer.OpenPath(PathOf("level0").c_str(), kFileModeWrite, 0));

    core::string parent;
    EXPECT_TRUE(archive.GetParent(PathOf("data/big.resource").c_str(), parent));
    EXPECT_EQ(parent, core::string(PathOf("data").c_str()));
    // Neither "nothing" nor "nothing/x" is in the archive, so the parent is not simply cut from
    // the text of the path.
    EXPECT_FALSE(archive.GetParent(PathOf("nothing/x").c_str(), parent));
    // The path comes back whole: this handler does not split it at the slash.
    EXPECT_STREQ(archive.GetLastComponent("data/big.resource"), "data/big.resource");
    EXPECT_EQ(archive.ToAbsolute("level0"), core::string(PathOf("level0").c_str()));
    // The claim depends on the mount point alone. "anything" is no entry of the archive, yet its
    // path is claimed.
    EXPECT_TRUE(archive.ClaimsPath(PathOf("anything").c_str()));
    EXPECT_FALSE(archive.ClaimsPath("/elsewhere/level0"));

    // Read-only: nothing can be written, created, deleted or moved.
    EXPECT_FALSE(archive.CreateFile(PathOf("new").c_str()));
    EXPECT_FALSE(archive.Delete(PathOf("level0").c_str(), false));
    EXPECT_FALSE(archive.Copy(PathOf("level0").c_str(), PathOf("copy").c_str()));
    // The archive gives entries no lock and no time stamp, so these answers are false and 0 even
    // for an existing entry.
    EXPECT_FALSE(archive.IsLocked(level0));
    EXPECT_EQ(archive.GetLastModified(level0), 0u);
}

TEST_F(ArchiveFileSystemTest, EnumerationListsChildrenInKeyOrderWithFilters)
{
    ArchiveFileSystem& archive = MountEveryCode();
    struct Case
    {
        std::string path;
        bool recursive;
        int flags;
        std::vector<std::string> expected;
    };
    const std::string root = m_Root + "/";
    // Results follow the form of the query: absolute for a path under the mount point, relative
    // for a relative one. In key order "data-x" stands between "data" and "data/CVS", so a walk
    // that starts at "data" must step over it without listing it or stopping there. With 0x10 the
    // directory data/CVS is left out, but the recursion still enters it and lists
    // data/CVS/entries; with 0x08 only the directory remains.
    const std::vector<Case> kCases = {
        {m_Root,
         false,
         0,
         {root + "all", root + "data-x", root + "data/", root + "globalgamemanagers", root + "level0", root + "tail"}},
        {"", false, 0, {"all", "data-x", "data/", "globalgamemanagers", "level0", "tail"}},
        {PathOf("data"), false, 0, {root + "data/CVS/", root + "data/big.resource", root + "data/notes.TMP"}},
        {"data/", true, 0, {"data/CVS/", "data/CVS/entries", "data/big.resource", "data/notes.TMP"}},
        {"data", false, 0x20 | 0x40, {"data/big.resource"}},
        {"data", true, 0x10, {"data/CVS/entries", "data/big.resource", "data/notes.TMP"}},
        {"data", true, 0x08, {"data/CVS/"}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.path + (c.recursive ? " recursive " : " ") + std::to_string(c.flags));
        FileEntryInfoArray list;
        uint64_t* counter = nullptr;
        EXPECT_TRUE(archive.Enumerate(c.path.c_str(), list, c.recursive, counter, c.flags));
        EXPECT_EQ(Paths(list), c.expected);
    }
    FileEntryInfoArray list;
    uint64_t* counter = nullptr;
    // The same list is used again below, where exactly the ten nodes are counted, so nothing from
    // this failed call may remain in it.
    EXPECT_FALSE(archive.Enumerate("nothing", list, true, counter, 0));
    EXPECT_TRUE(archive.Enumerate(m_Root.c_str(), list, true, counter, 0));
    EXPECT_EQ(list.size(), EveryCodeNodes().size());
}

TEST_F(ArchiveFileSystemTest, MountingTheSamePathTwiceKeepsTheFirst)
{
    // All archives are mounted before the handler joins the file system: from then on it claims the
    // folder they lie in.
    WriteFile("data.korva3d", ArchiveTest::FSArchive(EveryCodeBlocks(), EveryCodeNodes()));
    // A single stored block of eight bytes: level0 is all of "replaced", and "extra" is its first
    // four bytes.
    WriteFile("other.korva3d", ArchiveTest::FSArchive({{"replaced", 0}}, {{0, 8, 0, "level0"}, {0, 4, 0, "extra"}}));
    m_Handler = KORVA_NEW(ArchiveFileSystem, kMemFile)(kMemFile, m_Root.c_str());
    ArchiveFileSystem& archive = *m_Handler;
    ASSERT_TRUE(archive.Mount(PathOf("data.korva3d").c_str(), nullptr));
    // The archive path alone decides that this is a repeat. The different prefix does not make it
    // a new mount, and no entries appear under "again/".
    EXPECT_FALSE(archive.Mount(PathOf("data.korva3d").c_str(), "again/"));
    EXPECT_FALSE(archive.Exists(PathOf("again/level0").c_str()));
    FilePathEntry level0(PathOf("level0").c_str());
    // The handler is asked directly because it has not joined the file system yet, so
    // FilePathEntry::Size could not reach it.
    EXPECT_EQ(archive.Size(level0), 9000u);

    // A later archive replaces entries with the same key; a prefix places entries beneath it.
    EXPECT_TRUE(archive.Mount(PathOf("other.korva3d").c_str(), nullptr));
    WriteFile("mods.korva3d", ArchiveTest::FSArchive({{"modded", 0}}, {{0, 6, 0, "level0"}}));
    EXPECT_TRUE(archive.Mount(PathOf("mods.korva3d").c_str(), "mods/"));
    ASSERT_TRUE(GetFileSystem()->Mount(m_Handler));
    // 9000 has become 8, the size in the later archive. The third archive also holds a level0, but
    // its key is "mods/level0", so it does not replace this one.
    EXPECT_EQ(FilePathEntry(PathOf("level0").c_str()).Size(), 8u);
    EXPECT_EQ(FilePathEntry(PathOf("mods/level0").c_str()).Size(), 6u);
    EXPECT_TRUE(archive.Exists(PathOf("extra").c_str()));
    EXPECT_TRUE(archive.Exists(PathOf("all").c_str()));
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
    EXPECT_EQ(ReadRange(file, 0, 8), "replaced");
    FileAccessor modded;
    ASSERT_TRUE(modded.OpenPath(PathOf("mods/level0").c_str(), kFileModeRead, 0));
    EXPECT_EQ(ReadRange(modded, 0, 6), "modded");
}

TEST_F(ArchiveFileSystemTest, ArchiveFileIsOpenOnlyWhileEntriesAre)
{
    MountEveryCode();
    const std::string archivePath = PathOf("data.korva3d");
    // Mounting reads the tables and then gives the file up again, so a mounted archive holds no
    // descriptor by itself.
    EXPECT_EQ(CountOpenDescriptors(archivePath), 0);
    {
        FileAccessor first;
        FileAccessor second;
        ASSERT_TRUE(first.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
        ASSERT_TRUE(second.OpenPath(PathOf("all").c_str(), kFileModeRead, 0));
        // Both entries read through one shared descriptor. Closing `first` leaves it open for
        // `second`, whose destructor at the end of the scope gives up the last use.
        EXPECT_EQ(CountOpenDescriptors(archivePath), 1);
        EXPECT_TRUE(first.Close());
        EXPECT_EQ(CountOpenDescriptors(archivePath), 1);
    }
    EXPECT_EQ(CountOpenDescriptors(archivePath), 0);
}

TEST_F(ArchiveFileSystemTest, OpenEntriesShareTheBlockCache)
{
    MountEveryCode();
    FileAccessor first;
    FileAccessor second;
    ASSERT_TRUE(first.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
    ASSERT_TRUE(second.OpenPath(PathOf("data/big.resource").c_str(), kFileModeRead, 0));
    // level0 ends inside the LZ4 block (11000 of 12000); big.resource starts there.
    EXPECT_TRUE(ReadRange(first, 8000, 1000) == m_Data.substr(10500, 1000));

    // Spoil the LZ4 block's stored bytes on disk: a read the cache serves still sees the decoded block.
    const std::vector<Block> blocks = EveryCodeBlocks();
    // Where block 2 starts in the file: the header, the blocks info, the stored 3000 bytes, then
    // the compressed LZMA block. The sum holds because the default archive keeps its blocks info
    // uncompressed and in front of the data.
    const size_t lz4Start = ArchiveTest::FSHeaderSize({}) + ArchiveTest::BlocksInfo(blocks, EveryCodeNodes(), true).size() +
                            blocks[0].data.size() + ArchiveTest::Compress(1, blocks[1].data).size();
    const size_t lz4Size = ArchiveTest::Compress(2, blocks[2].data).size();
    {
        // Opening for both input and output changes the bytes in place without truncating the
        // file. The inner scope closes the stream, so the bytes are written out before the next
        // read.
        std::fstream file(PathOf("data.korva3d"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(lz4Start));
        file << std::string(lz4Size, '\xFF');
    }
    // This is another accessor than the one that filled the cache, so the decoded block is shared
    // between entries.
    EXPECT_TRUE(ReadRange(second, 0, 500) == m_Data.substr(11000, 500));

    // A piece of the LZMA block reuses the free record; the LZ4 block must then be decoded again.
    EXPECT_TRUE(ReadRange(first, 1000, 100) == m_Data.substr(3500, 100));
    std::string bytes(500, '\0');
    uint64_t read = 0;
    // The failure confirms the step before the eviction: the file really was spoilt, and the
    // earlier read of the same 500 bytes could only succeed from the cache.
    EXPECT_FALSE(second.ReadAt(0, 500, bytes.data(), read));
}

TEST_F(ArchiveFileSystemTest, UnmountedHandlerStillServesItsOpenEntries)
{
    ArchiveFileSystem& archive = MountEveryCode();
    // A file on disk under the same path as an archive entry. While the handler is in the file
    // system, the archive wins.
    WriteFile("level0", "on disk");
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
    // Unmounting takes the handler out of the lookups but does not destroy it; `file` still needs
    // it, and TearDown deletes it after the test body.
    EXPECT_TRUE(GetFileSystem()->Unmount(&archive));

    // New lookups reach the disk; the open entry goes on reading the archive.
    FileAccessor disk;
    ASSERT_TRUE(disk.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
    EXPECT_STREQ(disk.GetEntry().m_Handler->GetName(), "Local");
    // 4000 to 7000 of level0 is 6500 to 9500 of the data, so this read has to decode both the LZMA
    // block and the LZ4 block after the unmount.
    EXPECT_TRUE(ReadRange(file, 4000, 3000) == m_Data.substr(6500, 3000));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(CountOpenDescriptors(PathOf("data.korva3d")), 0);
}

TEST_F(ArchiveFileSystemTest, DamagedArchivesFailCleanly)
{
    const std::string good = ArchiveTest::FSArchive(EveryCodeBlocks(), EveryCodeNodes());
    const size_t headerSize = ArchiveTest::FSHeaderSize({});
    // A local handler that does not join the file system. It is declared before the entries and
    // accessors that use it and so outlives them.
    ArchiveFileSystem archive(kMemFile, m_Root.c_str());
    {
        // Cut inside the header or the blocks info: the mount fails.
        WriteFile("cut.korva3d", good.substr(0, headerSize + 20));
        EXPECT_FALSE(archive.Mount(PathOf("cut.korva3d").c_str(), nullptr));
        WriteFile("empty.korva3d", "");
        LogCapture log;
        EXPECT_FALSE(archive.Mount(PathOf("empty.korva3d").c_str(), nullptr));
        EXPECT_TRUE(log.Contains(("Unable to read header from archive file: " + PathOf("empty.korva3d")).c_str()));
        EXPECT_FALSE(archive.Mount(PathOf("missing.korva3d").c_str(), nullptr));
        EXPECT_TRUE(log.Contains(("Unable to open archive file: " + PathOf("missing.korva3d")).c_str()));
        EXPECT_FALSE(archive.Exists(PathOf("level0").c_str()));
    }

    // The data region cut after the stored first block: what is there reads, the rest cannot.
    const std::string info = ArchiveTest::BlocksInfo(EveryCodeBlocks(), EveryCodeNodes(), true);
    const size_t dataStart = headerSize + info.size();
    // The file keeps the 3000 bytes of the first block and 100 bytes of the second. Mounting still
    // succeeds because it reads only the header and blocks info, which are whole.
    WriteFile("short.korva3d", good.substr(0, dataStart + 3100));
    ASSERT_TRUE(archive.Mount(PathOf("short.korva3d").c_str(), nullptr));
    FilePathEntry all(PathOf("all").c_str());
    // The file system does not know this handler, so the entry is tied to it by hand before it is
    // opened.
    archive.BindEntry(all);
    FileAccessor file;
    ASSERT_TRUE(file.Open(all, kFileModeRead, 0));
    std::string bytes(10000, '\0');
    uint64_t read = 0;
    EXPECT_TRUE(file.ReadAt(0, 2000, bytes.data(), read));
    EXPECT_EQ(read, 2000u);
    // The request covers 1000 to 11000. The stored block supplies 1000 to 3000, the next block
    // cannot be decoded, and the read reports success with the 2000 bytes it has.
    EXPECT_TRUE(file.ReadAt(1000, 10000, bytes.data(), read)); // ends early, with what arrived
    EXPECT_EQ(read, 2000u);
    EXPECT_TRUE(bytes.substr(0, 2000) == m_Data.substr(1000, 2000));
    // Either outcome is accepted, a failed call or a success with nothing read. ReadAt stands on
    // the left of &&, so `read` is updated before it is compared.
    EXPECT_FALSE(file.ReadAt(3500, 100, bytes.data(), read) && read > 0); // the LZMA block is incomplete
    EXPECT_TRUE(file.Close());
}

TEST_F(ArchiveFileSystemTest, CorruptBlocksFailTheRead)
{
    // Stored bytes of each compressed block replaced by bytes no decoder accepts.
    for (uint16_t flags : {uint16_t(0x01), uint16_t(0x02), uint16_t(0x03), uint16_t(0x41)})
    {
        SCOPED_TRACE(flags);
        const std::string payload = ArchiveTest::MakePayload(20000, 7);
        std::string bytes = ArchiveTest::FSArchive({{payload, flags}}, {{0, 20000, 0, "entry"}});
        const size_t stored = ArchiveTest::Compress(flags & 0x3F, payload).size();
        // The block's bytes are the last `stored` bytes of the file. The first five are kept and
        // the rest become 0xFF, with the length unchanged so that the tables still match.
        bytes.replace(bytes.size() - stored + 5, stored - 5, std::string(stored - 5, '\xFF'));
        WriteFile("bad.korva3d", bytes);
        // A new handler for every round, because one handler refuses to mount the same path twice
        // and the file name is reused.
        ArchiveFileSystem archive(kMemFile, m_Root.c_str());
        ASSERT_TRUE(archive.Mount(PathOf("bad.korva3d").c_str(), nullptr));
        FilePathEntry entry(PathOf("entry").c_str());
        archive.BindEntry(entry);
        FileAccessor file;
        ASSERT_TRUE(file.Open(entry, kFileModeRead, 0));
        std::string out(20000, '\0');
        uint64_t read = 0;
        EXPECT_FALSE(file.ReadAt(0, 20000, out.data(), read));  // whole block, into the caller's buffer
        EXPECT_FALSE(file.ReadAt(100, 1000, out.data(), read)); // through the cache
        EXPECT_EQ(read, 0u);
        EXPECT_TRUE(file.Close());
    }
}

TEST_F(ArchiveFileSystemTest, UnderlyingFileOnlyForEntriesInStoredBlocks)
{
    // "stored" covers 200 to 1700 and stays within the two uncompressed blocks, which lie side by
    // side in the file, so one offset and size describe it. "mixed" covers 1500 to 2500 and enters
    // the LZ4 block at 2000, so no plain range of the file holds its bytes.
    const std::vector<Block> blocks = {{ArchiveTest::MakePayload(1000, 1), 0x00},
                                       {ArchiveTest::MakePayload(1000, 2), 0x00},
                                       {ArchiveTest::MakePayload(1000, 3), 0x02}};
    const std::string bytes = ArchiveTest::FSArchive(blocks, {{200, 1500, 0, "stored"}, {1500, 1000, 0, "mixed"}});
    ArchiveFileSystem& archive = MountArchive(bytes);
    core::string realPath;
    uint64_t offset = 0;
    uint64_t size = 0;
    ASSERT_TRUE(archive.GetUnderlyingFile(PathOf("stored").c_str(), realPath, offset, size));
    EXPECT_EQ(realPath, core::string(PathOf("data.korva3d").c_str()));
    EXPECT_EQ(size, 1500u);
    // The offset counts from the start of the archive file, header included, so the range can be
    // cut straight from the file's bytes.
    EXPECT_TRUE(bytes.substr(offset, size) == (blocks[0].data + blocks[1].data).substr(200, 1500));
    EXPECT_FALSE(archive.GetUnderlyingFile(PathOf("mixed").c_str(), realPath, offset, size));
    EXPECT_FALSE(archive.GetUnderlyingFile(PathOf("missing").c_str(), realPath, offset, size));
}

TEST_F(ArchiveFileSystemTest, PlayerDataArchiveInstallsBeforeTheDisk)
{
    FileSystem& fileSystem = *GetFileSystem();
    const std::string archivePath = PathOf("data.korva3d");
    {
        LogCapture log;
        // Unlike a direct Mount of a missing file, which logs that it cannot open the archive,
        // this returns false quietly.
        EXPECT_FALSE(fileSystem.InstallPlayerDataArchive(m_Root.c_str(), archivePath.c_str()));
        EXPECT_EQ(log.Text(), ""); // no archive: silently nothing
    }
    EXPECT_EQ(fileSystem.GetPlayerDataArchiveHandler(), nullptr);

    WriteFile("data.korva3d", ArchiveTest::FSArchive(EveryCodeBlocks(), EveryCodeNodes()));
    // level0 exists in both places and shows which one is asked first; disk-only exists only on
    // disk and shows that paths the archive lacks still reach it.
    WriteFile("level0", "disk copy");
    WriteFile("disk-only", "disk only");
    {
        LogCapture log;
        EXPECT_TRUE(fileSystem.InstallPlayerDataArchive(m_Root.c_str(), archivePath.c_str()));
        EXPECT_TRUE(log.Contains(("Loading player data from " + archivePath + "\n").c_str()));
        EXPECT_FALSE(log.Contains("Failed"));
    }
    ASSERT_NE(fileSystem.GetPlayerDataArchiveHandler(), nullptr);
    EXPECT_STREQ(fileSystem.GetPlayerDataArchiveHandler()->GetName(), "Archive");

    FileAccessor level0;
    ASSERT_TRUE(level0.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
    EXPECT_STREQ(level0.GetEntry().m_Handler->GetName(), "Archive");
    EXPECT_TRUE(ReadRange(level0, 0, 9000) == m_Data.substr(2500, 9000));
    FileAccessor disk;
    ASSERT_TRUE(disk.OpenPath(PathOf("disk-only").c_str(), kFileModeRead, 0));
    EXPECT_EQ(ReadRange(disk, 0, 9), "disk only");
    EXPECT_TRUE(FilePathEntry(PathOf("data/big.resource").c_str()).Exists());

    // Installing again mounts the path again, which the archive handler refuses.
    LogCapture log;
    EXPECT_FALSE(fileSystem.InstallPlayerDataArchive(m_Root.c_str(), archivePath.c_str()));
    EXPECT_TRUE(log.Contains(("Failed to install Player data archive: " + archivePath + "!\n").c_str()));
}

TEST_F(ArchiveFileSystemTest, PlayerDataArchiveThatCannotBeReadIsReported)
{
    const std::string archivePath = PathOf("data.korva3d");
    WriteFile("data.korva3d", "not an archive");
    LogCapture log;
    // Here the file exists, so the failure is not silent as it is for a missing archive: the
    // reader reports the header and the installation reports the archive.
    EXPECT_FALSE(GetFileSystem()->InstallPlayerDataArchive(m_Root.c_str(), archivePath.c_str()));
    EXPECT_TRUE(log.Contains(("Unable to read header from archive file: " + archivePath).c_str()));
    EXPECT_TRUE(log.Contains(("Failed to install Player data archive: " + archivePath + "!\n").c_str()));
}

// An archive that lists an entry under its own file name: reopening the archive file, which goes through the
// default handler chain and so asks the archive first, reads the file on disk, never that entry.
TEST_F(ArchiveFileSystemTest, APlayerDataArchiveHoldingAnEntryUnderItsOwnNameStillReadsItsFileFromDisk)
{
    std::vector<Node> nodes = EveryCodeNodes();
    nodes.push_back({0, 100, 0, "data.korva3d"});
    WriteFile("data.korva3d", ArchiveTest::FSArchive(EveryCodeBlocks(), nodes));
    const std::string archivePath = PathOf("data.korva3d");
    ASSERT_TRUE(GetFileSystem()->InstallPlayerDataArchive(m_Root.c_str(), archivePath.c_str()));

    FileAccessor level0;
    // Opening an entry makes the reader open the archive file again by its path. If that path led
    // to the entry of the same name, the archive would have to be open already in order to open
    // it.
    ASSERT_TRUE(level0.OpenPath(PathOf("level0").c_str(), kFileModeRead, 0));
    EXPECT_TRUE(ReadRange(level0, 0, 9000) == m_Data.substr(2500, 9000));
    // The archive file is a file on disk: that is what its path opens and measures.
    FileAccessor archive;
    ASSERT_TRUE(archive.OpenPath(archivePath.c_str(), kFileModeRead, 0));
    EXPECT_STREQ(archive.GetEntry().m_Handler->GetName(), "Local");
    // The stream is opened at its end, so tellg gives the size on disk. The entry of the same name
    // has only 100 bytes, so a lookup that reached it would show here.
    EXPECT_EQ(archive.Size(), uint64_t(std::ifstream(archivePath, std::ios::binary | std::ios::ate).tellg()));
}

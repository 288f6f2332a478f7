// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MultiBlocksMemoryFileData.h"

namespace
{
// A file over new storage holding `contents`, opened in `mode`.
class StoredFile
{
public:
    // m_Data is declared before m_File, so the storage already exists when the initializer list
    // hands it to the file. The bytes are written after the file is opened; the file still sees
    // them because both use the same storage object.
    StoredFile(const std::string& contents, int mode)
        : m_Data(KORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize)),
          m_File(kMemFile, m_Data, mode)
    {
        // Goes to the storage and not through m_File, so that a file opened only for reading can
        // hold contents too.
        m_Data->Write(0, contents.size(), contents.data());
    }
    // Gives up the reference this class got by creating the storage. m_File is destroyed after
    // this body and, until it is closed, counts as a second holder.
    ~StoredFile() { m_Data->Release(); }

    MemoryFile& operator*() { return m_File; }
    MemoryFile* operator->() { return &m_File; }
    MemoryFileData& Data() { return *m_Data; }

private:
    MemoryFileData* m_Data;
    MemoryFile m_File;
};
} // namespace

TEST(MemoryFile, ModesDecideWhatMayBeReadAndWritten)
{
    struct Case
    {
        int mode;
        bool canRead, canWrite;
    };
    const Case kCases[] = {
        {kFileModeRead, true, false},
        {kFileModeWrite, false, true},
        {kFileModeReadWrite, true, true},
        {kFileModeAppend, false, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.mode);
        StoredFile file("abc", c.mode);
        char out[4] = {};
        // Both offset calls below use offset 0, so the append case checks the right to write and
        // not where the bytes land.
        uint64_t count = 0;
        EXPECT_EQ(file->ReadAt(0, 3, out, count), c.canRead);
        EXPECT_EQ(file->WriteAt(0, 1, "x", count), c.canWrite);
        // Changing the length needs the same right as writing, so it fails in the read-only case.
        EXPECT_EQ(file->SetLength(1), c.canWrite);
    }
}

TEST(MemoryFile, ReadsStopAtTheEnd)
{
    StoredFile file("abcdef", kFileModeRead);
    char out[8] = {};
    // Starts at a wrong value, so a Read that leaves count untouched is noticed.
    uint64_t count = 99;
    EXPECT_TRUE(file->Read(4, out, count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(file->Position(), 4u);
    // Asks for 8 bytes at position 4 of 6. A short read still succeeds and reports the 2 bytes it
    // found.
    EXPECT_TRUE(file->Read(8, out, count));
    EXPECT_EQ(std::string(out, count), "ef");
    EXPECT_TRUE(file->ReadAt(6, 0, out, count)); // nothing, at exactly the end
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(file->ReadAt(7, 0, out, count)); // one byte past the end
    // ReadAt works at its own offset, so the position is still where the second Read left it.
    EXPECT_EQ(file->Position(), 6u);
}

TEST(MemoryFile, SeekOriginsAndLimits)
{
    StoredFile file("0123456789", kFileModeRead);
    struct Case
    {
        uint64_t start, offset;
        int origin;
        bool ok;
        uint64_t position;
    };
    // Position 10, just past the last byte, is allowed and 11 is not. A failed seek keeps the old
    // position: from 4, a step of 7 would reach 11, so the position stays 4. The last case uses an
    // origin that is none of the three constants.
    const Case kCases[] = {
        {0, 4, kFileSeekBegin, true, 4},
        {0, 10, kFileSeekBegin, true, 10},
        {0, 11, kFileSeekBegin, false, 0},
        {4, 3, kFileSeekCurrent, true, 7},
        {4, uint64_t(-2), kFileSeekCurrent, true, 2}, // a negative offset
        {4, 7, kFileSeekCurrent, false, 4},
        {0, 3, kFileSeekEnd, true, 7}, // counts back from the end
        {0, 11, kFileSeekEnd, false, 0},
        {0, 1, 0, false, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " " << c.origin);
        // Sets the starting position afresh, so no case depends on the one before it.
        ASSERT_TRUE(file->Seek(c.start, kFileSeekBegin));
        EXPECT_EQ(file->Seek(c.offset, c.origin), c.ok);
        EXPECT_EQ(file->Position(), c.position);
    }
}

TEST(MemoryFile, WritesExtendTheSharedStorage)
{
    StoredFile file("ab", kFileModeReadWrite);
    uint64_t count = 0;
    ASSERT_TRUE(file->Seek(0, kFileSeekEnd));
    EXPECT_TRUE(file->Write(3, "cde", count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(file->Position(), 5u);
    // Asks the storage itself, which shows that the three bytes written at position 2 reached the
    // shared data.
    EXPECT_EQ(file.Data().Size(), 5u);
    EXPECT_TRUE(file->SetLength(1));
    EXPECT_EQ(file->Size(), 1u);
}

TEST(MemoryFile, CloseDropsTheStorage)
{
    StoredFile file("abc", kFileModeReadWrite);
    // One reference belongs to StoredFile and one to the open file.
    EXPECT_EQ(file.Data().GetRefCount(), 2);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_TRUE(file->Reserved12());
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(file.Data().GetRefCount(), 1);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Size(), 0u);
    char out[4];
    uint64_t count = 0;
    EXPECT_FALSE(file->Read(1, out, count));
    EXPECT_FALSE(file->Write(1, "x", count));
    EXPECT_FALSE(file->Seek(0, kFileSeekBegin));
    // A second Close also succeeds, although the storage has already been dropped.
    EXPECT_TRUE(file->Close());
}

TEST(MemoryFile, WithoutStorageStartsEmptyOfItsOwn)
{
    MemoryFile file(kMemFile, nullptr, kFileModeReadWrite);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0u);
    uint64_t count = 0;
    // The temporary string lives until the end of the full expression, so its pointer stays valid
    // throughout the Write.
    EXPECT_TRUE(file.Write(9000, std::string(9000, 'z').c_str(), count));
    EXPECT_EQ(file.Size(), 9000u);
}

TEST(MemoryFile, EntryServesACallerBufferInItsOwnMode)
{
    char buffer[] = {'b', 'y', 't', 'e', 's'};
    // The last argument leaves ownership with the caller, as it must for an array on the stack.
    FilePathEntry entry = MakeMemoryFileEntry(kMemFile, kFileModeRead, buffer, sizeof(buffer), false);
    EXPECT_EQ(entry.m_Handler, nullptr);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileModeWrite, 0)); // the accessor's mode is not used
    EXPECT_EQ(file.Size(), 5u);
    char out[8] = {};
    uint64_t count = 0;
    // Offset 1 of 5 leaves 4 bytes, so a request for 8 gives "ytes".
    EXPECT_TRUE(file.ReadAt(1, 8, out, count));
    EXPECT_EQ(std::string(out, count), "ytes");
    EXPECT_FALSE(file.WriteAt(0, 1, "B", count)); // opened for reading
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetEntry().m_ServingHandler, nullptr);
}

TEST(MemoryFile, EntryWritesStopAtTheEndOfAForeignBuffer)
{
    char buffer[4] = {'.', '.', '.', '.'};
    FileAccessor file;
    ASSERT_TRUE(file.Open(MakeMemoryFileEntry(kMemFile, kFileModeReadWrite, buffer, 4, false), kFileModeRead, 0));
    uint64_t count = 0;
    // Only 2 bytes remain after offset 2 of 4. The write takes "ab", reports 2 and still counts as
    // a success.
    EXPECT_TRUE(file.WriteAt(2, 4, "abcd", count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(buffer, 4), "..ab");
}

TEST(MemoryFile, EntryFreesAnOwnedBufferAtClose)
{
    // Taken before the buffer is allocated, so the final comparison covers the buffer as well.
    const int allocationsBefore = GetMemoryManager().GetAllocator(kMemFile)->GetNumberOfAllocations();
    char* buffer = static_cast<char*>(KORVA_MALLOC(kMemFile, 3));
    std::memcpy(buffer, "own", 3);
    FileAccessor file;
    ASSERT_TRUE(file.Open(MakeMemoryFileEntry(kMemFile, kFileModeReadWrite, buffer, 3, true), kFileModeRead, 0));
    uint64_t count = 0;
    EXPECT_TRUE(file.WriteAt(3, 4, "ed!!", count)); // an owned buffer grows
    EXPECT_EQ(file.Size(), 7u);
    EXPECT_TRUE(file.Close());
    // The buffer, its storage, the file and the adapter are all gone.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemFile)->GetNumberOfAllocations(), allocationsBefore);
}

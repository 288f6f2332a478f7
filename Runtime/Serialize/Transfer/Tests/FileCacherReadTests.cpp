// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/FileCacherRead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/Transfer/CacheStreamReader.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Reads real files through FileCacherRead. The files hold a pattern in which a byte depends on its
// position alone, so an expected range can be computed from its offset, and a block taken from the
// wrong place shows up as a mismatch.
class FileCacherReadTest : public TransferFileTest
{
protected:
    core::string Path(const char* name) const { return core::string(PathOf(name).c_str()); }

    /// The bytes of block `index` as the provider hands them out.
    static std::vector<uint8_t> LockedBytes(FileCacherRead& file, int32_t index)
    {
        // The bytes are copied while the block is locked; after UnlockBlock the slot may be filled
        // with another block and the pointers must not be used.
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        file.LockBlock(index, &begin, &end);
        std::vector<uint8_t> bytes(begin, end);
        file.UnlockBlock(index);
        return bytes;
    }
    static std::vector<uint8_t> PatternRange(uint64_t position, size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = PatternByte(position + i);
        return bytes;
    }
};
} // namespace

TEST_F(FileCacherReadTest, StreamReadsTheWholeFileWithAndWithoutReadAhead)
{
    WriteFile("data", PatternBytes(1000));
    for (bool readAhead : {false, true})
    {
        SCOPED_TRACE(readAhead);
        FileCacherRead file(kMemSerialization, Path("data"), 256, readAhead);
        EXPECT_EQ(file.GetLength(), 1000u);
        CacheStreamReader stream;
        stream.Init(file, 0, 1000);
        // One skipped byte puts the 4-byte values at odd positions, so the one at 253 straddles
        // the border at 256.
        stream.Skip(1);
        for (uint64_t position = 1; position + 4 <= 601; position += 4)
        {
            uint32_t value = 0;
            stream.Read(value);
            ASSERT_EQ(value, PatternValue(position, 4)) << "position " << position;
        }
        // The loop ended at 601 after 150 values, which leaves 399 of the 1000 bytes for one raw
        // read over the later borders.
        std::vector<uint8_t> rest(399);
        stream.ReadRaw(rest.data(), rest.size());
        EXPECT_EQ(rest, PatternRange(601, 399));
        EXPECT_FALSE(stream.IsOutOfRange());
        EXPECT_EQ(stream.End(), 1000u);
    }
}

TEST_F(FileCacherReadTest, ReadAheadServesBlocksInAnyOrder)
{
    // Nine whole blocks and 17 bytes more: indices 0 to 9 are valid, and block 9 is the short one.
    WriteFile("data", PatternBytes(256 * 9 + 17));
    FileCacherRead file(kMemSerialization, Path("data"), 256, true);
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> pick(0, 9);
    for (int i = 0; i < 60; ++i)
    {
        // Runs of consecutive blocks meet the read-ahead; jumps meet a slot still being filled.
        const int32_t index = i % 3 == 0 ? pick(rng) : (i % 3 == 1 ? 3 : 4);
        SCOPED_TRACE(index);
        const uint64_t start = static_cast<uint64_t>(index) * 256;
        // For block 9 the start is 2304 and 17 bytes remain; the other blocks give 256.
        const size_t size = static_cast<size_t>(std::min<uint64_t>(256, 256 * 9 + 17 - start));
        ASSERT_EQ(LockedBytes(file, index), PatternRange(start, size));
    }
}

TEST_F(FileCacherReadTest, WithoutReadAheadOnlyTheLastBlockStaysCached)
{
    WriteFile("data", PatternBytes(1024));
    FileCacherRead file(kMemSerialization, Path("data"), 256, false);
    const std::vector<uint8_t> changed(256, 0x5A);

    // Block 2, then 3, then 2 again: both land in the same slot, so block 2 is read from the file twice.
    EXPECT_EQ(LockedBytes(file, 2), PatternRange(512, 256));
    // Block 2 has been copied out already, so the patched bytes can appear later only if the block
    // is read from the file again.
    PatchFile("data", 512, changed);
    EXPECT_EQ(LockedBytes(file, 3), PatternRange(768, 256));
    EXPECT_EQ(LockedBytes(file, 2), changed);

    // Block 3 twice in a row: the second lock is served from the slot.
    EXPECT_EQ(LockedBytes(file, 3), PatternRange(768, 256));
    // Here the patch must stay invisible: block 3 is still in the slot, and the next lock returns
    // the old pattern although the file has changed.
    PatchFile("data", 768, changed);
    EXPECT_EQ(LockedBytes(file, 3), PatternRange(768, 256));
}

TEST_F(FileCacherReadTest, BlockAtTheEndOfTheFileIsEmptyNotTheBlockBefore)
{
    WriteFile("data", PatternBytes(512));
    FileCacherRead file(kMemSerialization, Path("data"), 256, false);
    EXPECT_EQ(LockedBytes(file, 1).size(), 256u);
    // Block 2 would start at byte 512, which is the file's end, so begin equals end. Handing out
    // the slot's earlier content would give 256 stale bytes.
    EXPECT_TRUE(LockedBytes(file, 2).empty());

    // Position 512 is valid to stand on; a value there is past the file.
    CacheStreamReader stream;
    stream.Init(file, 0, 512);
    LogCapture log;
    stream.SetPosition(512);
    // A nonzero start value shows that the failed read stores 0 instead of leaving the variable
    // alone.
    uint32_t value = 0xFFFFFFFF;
    stream.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(log.Contains("is corrupted! Remove it and launch korva again!\n[Position out of bounds!]"));
    EXPECT_TRUE(log.Contains(PathOf("data").c_str()));
    stream.End();
}

TEST_F(FileCacherReadTest, BlockThatCannotBeReadComesBackAsZeros)
{
    WriteFile("data", PatternBytes(600));
    FileCacherRead file(kMemSerialization, Path("data"), 256, false);
    // The file shrinks after the provider has taken its length of 600. Block 1 is therefore still
    // requested as 256 whole bytes, as the message shows, and the failed read yields a full block
    // of zeros.
    std::filesystem::resize_file(PathOf("data"), 100);
    LogCapture log;
    EXPECT_EQ(LockedBytes(file, 1), std::vector<uint8_t>(256, 0));
    EXPECT_TRUE(log.Contains("Could not read 256 bytes at offset 256 of"));
}

TEST_F(FileCacherReadTest, DirectReadPastTheEndIsReported)
{
    WriteFile("data", PatternBytes(600));
    FileCacherRead file(kMemSerialization, Path("data"), 256, false);
    std::vector<uint8_t> bytes(100);
    file.ReadDirect(bytes.data(), 300, bytes.size());
    EXPECT_EQ(bytes, PatternRange(300, 100));

    LogCapture log;
    std::vector<uint8_t> tooMany(200, 0xAA);
    // From 500 only 100 of the 200 requested bytes exist. The call delivers no partial data: the
    // whole buffer, filled with 0xAA before, comes back as zeros.
    file.ReadDirect(tooMany.data(), 500, tooMany.size());
    EXPECT_TRUE(log.Contains("m_FileSize - position < size"));
    EXPECT_EQ(tooMany, std::vector<uint8_t>(200, 0));
}

TEST_F(FileCacherReadTest, DestructionClosesTheCachedFileHandle)
{
    WriteFile("data", PatternBytes(300));
    // Declared outside the inner scope because the path is queried again after the provider is
    // gone.
    const core::string path = Path("data");
    {
        FileCacherRead file(kMemSerialization, path, 256, true);
        LockedBytes(file, 0);
        EXPECT_TRUE(GetAsyncReadManager()->IsFileCached(path));
        LogCapture log;
        // A file read in blocks has no single address for its content, so the answer is null along
        // with a logged message.
        EXPECT_EQ(file.GetAddressOfMemory(), nullptr);
        EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
    }
    // The handle must leave the read manager's cache with the provider, or the file would stay
    // open after its last reader.
    EXPECT_FALSE(GetAsyncReadManager()->IsFileCached(path));
}

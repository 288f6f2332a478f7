// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFieldReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

namespace ArchiveStorageReaderTests
{
using ArchiveTest::Block;
using ArchiveTest::ByteWriter;
using ArchiveTest::FSOptions;
using ArchiveTest::Node;

namespace
{
// Lets unique_ptr give a reader up through Release(). The default deleter would use plain delete
// on an object made with KORVA_NEW.
struct ReleaseReader
{
    void operator()(ArchiveStorageReader* reader) const { reader->Release(); }
};
using ReaderPtr = std::unique_ptr<ArchiveStorageReader, ReleaseReader>;

// Header offsets of an FS archive with the default signature and version texts.
constexpr size_t kTotalSizeOffset = 27;
// The offsets follow from the fields in front: "KorvaFS" with its NUL takes 8 bytes, the version
// 4, "5.x.x" 6 and "7.2.11f1" 9, which gives 27 for the total size. That field has 8 bytes, so
// this one is at 35, and the next two follow 4 bytes apart. Another signature or version text
// shifts them all.
constexpr size_t kCompressedSizeOffset = 35;
constexpr size_t kUncompressedSizeOffset = 39;
constexpr size_t kFlagsOffset = 43;
constexpr size_t kDefaultHeaderSize = 47;

// Writes through ByteWriter so that the patched field has the byte order of the archive writer.
// The offset must leave four bytes in the string, or the replacement would lengthen it and move
// what follows.
void PatchU32(std::string& bytes, size_t offset, uint32_t value)
{
    ByteWriter writer;
    writer.U32(value);
    bytes.replace(offset, 4, writer.m_Bytes);
}

void PatchU64(std::string& bytes, size_t offset, uint64_t value)
{
    ByteWriter writer;
    writer.U64(value);
    bytes.replace(offset, 8, writer.m_Bytes);
}

// Three blocks (stored, LZ4, streamed LZMA) and three entries, one of them spanning two blocks.
std::vector<Block> SampleBlocks()
{
    // In the decoded data the blocks start at 0, 3000 and 8000 and end at 15000.
    return {{ArchiveTest::MakePayload(3000, 1), 0x00},
            {ArchiveTest::MakePayload(5000, 2), 0x02},
            {ArchiveTest::MakePayload(7000, 3), 0x41}};
}

std::vector<Node> SampleNodes()
{
    // level0 runs from 2500 to 6500 and crosses the block boundary at 3000; a.resource runs from
    // 6500 to 15000 and crosses the one at 8000. Together the entries cover the data without gaps.
    return {{0, 2500, 4, "globalgamemanagers"}, {2500, 4000, 4, "level0"}, {6500, 8500, 0, "resources/a.resource"}};
}

// The open descriptors of this process that refer to `path`.
int CountOpenDescriptors(const std::string& path)
{
    // Targets are compared as text, so `path` has to be the absolute name the kernel reports. A
    // file opened twice counts twice, which is how the tests tell a shared descriptor from a
    // second one.
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    while (dirent* entry = readdir(folder))
    {
        char target[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        if (length > 0 && path == std::string(target, static_cast<size_t>(length)))
            ++count;
    }
    closedir(folder);
    return count;
}

class ArchiveStorageReaderTest : public FileTestFolder
{
protected:
    // The reader is returned even when Initialize fails, with the result in outResult, so a test
    // can check what a failed reader still holds, such as an open file. Each call overwrites the
    // same file.
    ReaderPtr Open(const std::string& bytes, int* outResult, uint64_t startOffset = 0, bool closeWhenUnused = true)
    {
        WriteFile("test.korva", bytes);
        ReaderPtr reader(KORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile));
        *outResult = reader->Initialize(FilePathEntry(ArchivePath().c_str()), startOffset, closeWhenUnused);
        return reader;
    }

    std::string ArchivePath() const { return PathOf("test.korva"); }

    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and
    // the calling test goes on.
    void ExpectSampleTables(const ArchiveStorageReader& reader)
    {
        const std::vector<Block> blocks = SampleBlocks();
        const std::vector<Node> nodes = SampleNodes();
        ASSERT_EQ(reader.GetBlocks().size(), blocks.size());
        uint64_t uncompressed = 0;
        uint64_t compressed = 0;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            SCOPED_TRACE(i);
            const ArchiveBlock& block = reader.GetBlocks()[i];
            // The expected stored size comes from compressing the payload again, which relies on
            // the compressor giving the same result each time. The mask leaves the compression
            // code, so 0x41 compresses with code 1.
            uint32_t storedSize = static_cast<uint32_t>(ArchiveTest::Compress(blocks[i].flags & 0x3F, blocks[i].data).size());
            EXPECT_EQ(block.m_UncompressedSize, blocks[i].data.size());
            EXPECT_EQ(block.m_CompressedSize, storedSize);
            EXPECT_EQ(block.m_Flags, blocks[i].flags);
            // Both offset tables are running sums. For the uncompressed sizes 3000, 5000 and 7000
            // the table is 0, 3000, 8000, 15000.
            EXPECT_EQ(reader.GetUncompressedOffsets()[i], uncompressed);
            EXPECT_EQ(reader.GetCompressedOffsets()[i], compressed);
            uncompressed += block.m_UncompressedSize;
            compressed += storedSize;
        }
        // One element more than there are blocks: the last one is the end of the data, so block i
        // always spans element i to i + 1.
        EXPECT_EQ(reader.GetUncompressedOffsets().size(), blocks.size() + 1);
        EXPECT_EQ(reader.GetUncompressedOffsets().back(), uncompressed);
        EXPECT_EQ(reader.GetCompressedOffsets().back(), compressed);
        ASSERT_EQ(reader.GetNodes().size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            SCOPED_TRACE(nodes[i].path);
            const ArchiveNode& node = reader.GetNodes()[i];
            EXPECT_EQ(node.m_Offset, nodes[i].offset);
            EXPECT_EQ(node.m_Size, nodes[i].size);
            EXPECT_EQ(node.m_Flags, nodes[i].flags);
            EXPECT_EQ(std::string(node.m_Path.c_str()), nodes[i].path);
        }
        EXPECT_TRUE(reader.IsDirectoryComplete());
    }
};
} // namespace

TEST_F(ArchiveStorageReaderTest, NewReaderHoldsTheDefaultHeader)
{
    // No Initialize here: these are the values the constructor sets before any file is read.
    ReaderPtr reader(KORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile));
    const ArchiveHeader& header = reader->GetHeader();
    EXPECT_EQ(std::string(header.m_Signature.c_str()), "KorvaFS");
    EXPECT_EQ(header.m_FormatVersion, 6u);
    EXPECT_EQ(std::string(header.m_PlayerVersion.c_str()), "5.x.x");
    EXPECT_EQ(std::string(header.m_EngineVersion.c_str()), "7.2.11f1");
    EXPECT_EQ(header.m_TotalSize, 0u);
    EXPECT_EQ(header.m_Flags, 0u);
    EXPECT_TRUE(reader->GetBlocks().empty());
    EXPECT_TRUE(reader->GetNodes().empty());
}

TEST_F(ArchiveStorageReaderTest, FSArchiveReadsWithEveryBlocksInfoCompressionAndPlacement)
{
    for (uint32_t code : {0u, 1u, 2u, 3u})
    {
        for (uint32_t atEnd : {0u, 0x80u})
        {
            SCOPED_TRACE(testing::Message() << "code " << code << " flags " << atEnd);
            FSOptions options;
            // The low bits are the compression code of the blocks info, 0x40 says that a directory
            // is included, and 0x80 puts the blocks info behind the data. Four codes and two
            // places make eight archives.
            options.flags = 0x40 | atEnd | code;
            const std::string bytes = ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), options);
            int result = 0;
            LogCapture log;
            ReaderPtr reader = Open(bytes, &result);
            ASSERT_EQ(result, kArchiveReadSuccess) << log.Text();
            // A successful read logs nothing.
            EXPECT_EQ(log.Text(), "");

            const ArchiveHeader& header = reader->GetHeader();
            EXPECT_EQ(std::string(header.m_Signature.c_str()), "KorvaFS");
            EXPECT_EQ(header.m_FormatVersion, 6u);
            EXPECT_EQ(header.m_TotalSize, bytes.size());
            EXPECT_EQ(header.m_Flags, options.flags);
            // The archive writer fills the hash with the bytes 0 to 15, so a reader that was off
            // by one byte would show it at the first index.
            for (uint8_t i = 0; i < 16; ++i)
                EXPECT_EQ(reader->GetDataHash()[i], i);
            ExpectSampleTables(*reader);

            // The data start points at block 0's stored bytes.
            uint64_t expectedStart = kDefaultHeaderSize + (atEnd != 0 ? 0 : header.m_BlocksInfoCompressedSize);
            // With the info in front, the data starts at 47 plus its compressed size; with the
            // info at the end, it follows the header directly at 47.
            EXPECT_EQ(reader->GetDataStart(), expectedStart);
            // Block 0 is stored, so its payload appears in the file unchanged and can confirm the
            // start without decoding.
            EXPECT_EQ(bytes.substr(expectedStart, 3000), SampleBlocks()[0].data);
        }
    }
}

TEST_F(ArchiveStorageReaderTest, FSArchiveWithoutDirectoryFlagHasNoEntries)
{
    FSOptions options;
    // Code 2 alone, without 0x40. The block list is still read, and a missing directory counts as
    // complete, not as one still to be read.
    options.flags = 2;
    int result = 0;
    ReaderPtr reader = Open(ArchiveTest::FSArchive(SampleBlocks(), {}, options), &result);
    ASSERT_EQ(result, kArchiveReadSuccess);
    EXPECT_EQ(reader->GetBlocks().size(), 3u);
    EXPECT_TRUE(reader->GetNodes().empty());
    EXPECT_TRUE(reader->IsDirectoryComplete());
}

TEST_F(ArchiveStorageReaderTest, FSArchiveIsReadAtAStartOffset)
{
    const std::string archive = ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x42});
    // The 100 bytes in front belong to no archive. GetDataStart counts from the beginning of the
    // file, not of the archive, so it includes them.
    const std::string bytes = std::string(100, 'x') + archive;
    int result = 0;
    ReaderPtr reader = Open(bytes, &result, 100);
    ASSERT_EQ(result, kArchiveReadSuccess);
    ExpectSampleTables(*reader);
    EXPECT_EQ(reader->GetDataStart(), 100 + kDefaultHeaderSize + reader->GetHeader().m_BlocksInfoCompressedSize);
}

TEST_F(ArchiveStorageReaderTest, StringCutOffByTheEndOfTheDataIsAccepted)
{
    // The last entry's path ends the readable data without its NUL, in the file and in decoded bytes.
    std::string info = ArchiveTest::BlocksInfo({}, {{0, 0, 4, "level0"}}, true);
    // Drops the NUL of the last path. With code 0 the string then runs to the end of the file,
    // with code 2 to the end of the decoded buffer, and each end has to close the string.
    info.pop_back();
    for (uint32_t code : {0u, 2u})
    {
        SCOPED_TRACE(code);
        FSOptions options;
        options.flags = 0x40 | code;
        int result = 0;
        ReaderPtr reader = Open(ArchiveTest::FSArchiveWithInfo(info, "", options), &result);
        ASSERT_EQ(result, kArchiveReadSuccess);
        ASSERT_EQ(reader->GetNodes().size(), 1u);
        EXPECT_EQ(std::string(reader->GetNodes()[0].m_Path.c_str()), "level0");
    }
}

TEST_F(ArchiveStorageReaderTest, UnsupportedArchivesAreRefusedWithTheHeaderMessage)
{
    // The cases below are patched from this valid archive, so each differs from it in one field
    // and the refusal can be put down to that field.
    const std::string good = ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x42});
    std::string version7 = good;
    // The format version lies at 8, right after the signature and its NUL.
    PatchU32(version7, 8, 7);
    std::string compressedAboveUncompressed = good;
    // A decoded size of 10 is below the compressed size in the field before it, which the header
    // check refuses.
    PatchU32(compressedAboveUncompressed, kUncompressedSizeOffset, 10);
    std::string code4 = good;
    // Keeps 0x40 and replaces code 2 by 4, the first one after the four codes in use.
    PatchU32(code4, kFlagsOffset, 0x44);
    std::string wrongSignature = good;
    // Index 5 is the 'F' of "KorvaFS", so the signature becomes "KorvaXS".
    wrongSignature[5] = 'X';
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* extraMessage;
    };
    const Case kCases[] = {
        {"format version 7", version7, nullptr},
        {"compressed blocks info above uncompressed", compressedAboveUncompressed, nullptr},
        {"blocks info code 4", code4, "Decompressing this format (4) is not supported on this platform."},
        {"unknown signature", wrongSignature, nullptr},
        {"empty file", "", nullptr},
        {"archive layout version 4", ArchiveTest::LayoutArchive(SampleBlocks(), SampleNodes(), 4), nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        int result = 0;
        ReaderPtr reader = Open(c.bytes, &result);
        EXPECT_EQ(result, kArchiveReadUnsupported);
        EXPECT_TRUE(log.Contains(("Unable to read header from archive file: " + ArchivePath()).c_str())) << log.Text();
        if (c.extraMessage != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.extraMessage)) << log.Text();
        }
        // The reader is still alive here, so the file was closed by the failed Initialize and not
        // by the reader's end.
        EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 0);
    }
}

TEST_F(ArchiveStorageReaderTest, MissingFileCannotBeOpened)
{
    LogCapture log;
    ReaderPtr reader(KORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile));
    std::string path = PathOf("missing.korva");
    // Open is not used because it would create the file. The result is the same as for an
    // unsupported header, and only the message tells the two apart.
    EXPECT_EQ(reader->Initialize(FilePathEntry(path.c_str()), 0, true), kArchiveReadUnsupported);
    EXPECT_TRUE(log.Contains(("Unable to open archive file: " + path).c_str())) << log.Text();
}

TEST_F(ArchiveStorageReaderTest, UnreadableOrUndecodableFieldsFailWithoutMessage)
{
    // These archives pass the header check and fail later, while the blocks info is located,
    // decoded or parsed. That gives kArchiveReadFailed and an empty log, unlike the unsupported
    // ones.
    const std::string good = ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x42});
    // Every LZ4 token then announces literals beyond the end of the input.
    std::string corruptInfo = good;
    uint32_t storedInfoSize =
        static_cast<uint32_t>(ArchiveTest::CompressLz4(ArchiveTest::BlocksInfo(SampleBlocks(), SampleNodes(), true)).size());
    // A token of 0xFF announces 15 literals, and each 0xFF after it adds 255 more, so the length
    // soon exceeds the input. The replacement has the same length, so the rest of the archive
    // stays in place.
    corruptInfo.replace(kDefaultHeaderSize, storedInfoSize, std::string(storedInfoSize, '\xFF'));
    std::string wrongDecodedLength = good;
    PatchU32(wrongDecodedLength, kUncompressedSizeOffset, 5000);
    std::string infoLargerThanItsBytesAllow = good;
    // Almost 4 GiB from a few hundred bytes at most. One LZ4 byte adds no more than 255 bytes of
    // output, so the size can be refused before a buffer of that size is allocated.
    PatchU32(infoLargerThanItsBytesAllow, kUncompressedSizeOffset, 0xF0000000u);
    std::string infoBeyondFile = good;
    // Both sizes are raised together. Raising only the compressed one would make it larger than
    // the uncompressed one, and the header would be refused as unsupported before the file's end
    // played a part.
    PatchU32(infoBeyondFile, kCompressedSizeOffset, 0xFFFFFFF0u);
    PatchU32(infoBeyondFile, kUncompressedSizeOffset, 0xFFFFFFF0u);
    // 0xC0 is a directory (0x40) with the blocks info at the end (0x80), stored uncompressed. A
    // total size of 0 or 3 leaves no room for the info in front of the archive's end.
    std::string atEndWithoutTotal = ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0xC0});
    PatchU64(atEndWithoutTotal, kTotalSizeOffset, 0);
    std::string atEndTotalTooSmall = atEndWithoutTotal;
    PatchU64(atEndTotalTooSmall, kTotalSizeOffset, 3);

    // Counts from the file far beyond the data: refused when the records run out, nothing reserved for them.
    ByteWriter hugeBlockCount;
    // After the 16 hash bytes comes a count of 0xFFFFFFFF, then a single block record of two sizes
    // and flags, ten bytes in all. The second record already runs out of data.
    hugeBlockCount.Bytes(std::string(16, '\0')).U32(0xFFFFFFFFu).U32(1).U32(1).U16(0);
    ByteWriter hugeNodeCount;
    // No blocks, then a count of 0xFFFFFFFF followed by one complete node, so the failure comes at
    // the second node.
    hugeNodeCount.Bytes(std::string(16, '\0')).U32(0).U32(0xFFFFFFFFu).U64(0).U64(1).U32(0).String("a");

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case kCases[] = {
        {"corrupt LZ4 blocks info", corruptInfo},
        {"decoded length differs", wrongDecodedLength},
        {"decoded length beyond what LZ4 can make of the bytes", infoLargerThanItsBytesAllow},
        {"blocks info beyond the file", infoBeyondFile},
        {"blocks info at end, total size 0", atEndWithoutTotal},
        {"blocks info at end, total size below its size", atEndTotalTooSmall},
        {"huge block count, stored", ArchiveTest::FSArchiveWithInfo(hugeBlockCount.m_Bytes, "", FSOptions{.flags = 0x40})},
        {"huge node count, LZ4", ArchiveTest::FSArchiveWithInfo(hugeNodeCount.m_Bytes, "", FSOptions{.flags = 0x42})},
        {"archive layout cut in its block table", ArchiveTest::LayoutArchive(SampleBlocks(), SampleNodes()).substr(0, 300)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        int result = 0;
        ReaderPtr reader = Open(c.bytes, &result);
        EXPECT_EQ(result, kArchiveReadFailed);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 0);
    }
}

TEST_F(ArchiveStorageReaderTest, EveryTruncationOfAnArchiveFails)
{
    const std::string archives[] = {
        ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x40}),
        ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x42}),
        ArchiveTest::LayoutArchive(SampleBlocks(), SampleNodes()),
    };
    for (const std::string& archive : archives)
    {
        // Only the header, block list and directory are read: cut inside them, short of the last path
        // (a path cut off by the end of the data is still a path).
        size_t end = archive.size() - ArchiveTest::BlockData(SampleBlocks()).size() - SampleNodes().back().path.size() - 1;
        // Every length up to the first character of the last path is tried. At seven bytes
        // "KorvaFS" is whole even without its NUL, since a string may end with the data; below
        // that no signature can be recognised and the result is known exactly. From seven on, the
        // result depends on the archive and on the place of the cut, so only success is ruled out.
        for (size_t length = 0; length < end; ++length)
        {
            SCOPED_TRACE(length);
            LogCapture log;
            int result = 0;
            ReaderPtr reader = Open(archive.substr(0, length), &result);
            if (length < 7)
            {
                EXPECT_EQ(result, kArchiveReadUnsupported);
            }
            else
            {
                EXPECT_NE(result, kArchiveReadSuccess);
            }
        }
    }
}

TEST_F(ArchiveStorageReaderTest, CorruptedBytesNeverReadOutOfBounds)
{
    const std::string archives[] = {
        ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x40}),
        ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x41}),
        ArchiveTest::LayoutArchive(SampleBlocks(), SampleNodes()),
        ArchiveTest::LegacyArchive("KorvaRaw", 4, 200, 200, ArchiveTest::LegacyDirectory(SampleNodes()) + std::string(100, 'd')),
    };
    // A fixed seed makes the same changes in every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (const std::string& archive : archives)
    {
        for (int round = 0; round < 60; ++round)
        {
            std::string bytes = archive;
            // Limits the changes to the first 300 bytes, where the header and tables are, instead
            // of spending them on block data that Initialize does not decode.
            size_t headerArea = std::min<size_t>(bytes.size(), 300);
            for (int flip = 0; flip < 3; ++flip)
                bytes[rng() % headerArea] = static_cast<char>(rng());
            LogCapture log;
            int result = 0;
            ReaderPtr reader = Open(bytes, &result);
            // Three changed bytes may hit unimportant fields or even keep their value, so any of
            // the three results is right. What counts is that the reader returns one of them.
            ASSERT_TRUE(result == kArchiveReadSuccess || result == kArchiveReadFailed || result == kArchiveReadUnsupported);
            if (result == kArchiveReadSuccess)
            {
                // Whatever sizes the changed tables contain, a success still has to keep the
                // offset tables one element longer than the block list, because lookups use the
                // element after a block as its end.
                EXPECT_EQ(reader->GetUncompressedOffsets().size(), reader->GetBlocks().size() + 1);
                EXPECT_EQ(reader->GetCompressedOffsets().size(), reader->GetBlocks().size() + 1);
            }
        }
    }
}

TEST_F(ArchiveStorageReaderTest, WebSignatureWithVersion6IsReadAsFS)
{
    // A version 6 archive signed "KorvaWeb" has the FS layout. The reader changes the signature to
    // "KorvaFS" and sets bit 0x100: 0x42 becomes 0x142, and 0x142 stays as it is.
    for (uint32_t storedFlags : {0x42u, 0x142u})
    {
        SCOPED_TRACE(storedFlags);
        FSOptions options;
        options.signature = "KorvaWeb";
        options.flags = storedFlags;
        int result = 0;
        ReaderPtr reader = Open(ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), options), &result);
        ASSERT_EQ(result, kArchiveReadSuccess);
        EXPECT_EQ(std::string(reader->GetHeader().m_Signature.c_str()), "KorvaFS");
        EXPECT_EQ(reader->GetHeader().m_Flags, 0x142u);
        ExpectSampleTables(*reader);
        // The header of the 9-byte signature field is 35 + p + e bytes (8 + p + e + 27), one more than with
        // "KorvaFS" (34 + p + e): the rule, not the 36 the format notes once state.
        EXPECT_EQ(reader->GetDataStart(), kDefaultHeaderSize + 1 + reader->GetHeader().m_BlocksInfoCompressedSize);
        EXPECT_EQ(kDefaultHeaderSize, 34u + 5u + 8u);
        EXPECT_FALSE(reader->HasLegacyShift());
    }
}

TEST_F(ArchiveStorageReaderTest, ArchiveLayoutReadsItsDirectoryAndCumulativeTables)
{
    const std::string bytes = ArchiveTest::LayoutArchive(SampleBlocks(), SampleNodes());
    int result = 0;
    ReaderPtr reader = Open(bytes, &result);
    ASSERT_EQ(result, kArchiveReadSuccess);
    const ArchiveHeader& header = reader->GetHeader();
    EXPECT_EQ(std::string(header.m_Signature.c_str()), "KorvaArchive");
    EXPECT_EQ(header.m_FormatVersion, 5u);
    EXPECT_EQ(header.m_Flags, 0x40u);
    EXPECT_EQ(header.m_TotalSize, 0u);
    // This layout has no separate blocks info, so both sizes report the whole area in front of the
    // data, and the total size stays 0.
    EXPECT_EQ(header.m_BlocksInfoCompressedSize, reader->GetDataStart());
    EXPECT_EQ(header.m_BlocksInfoUncompressedSize, reader->GetDataStart());
    EXPECT_EQ(reader->GetDataHash()[0], 0xA0);
    ExpectSampleTables(*reader);
    EXPECT_EQ(bytes.substr(reader->GetDataStart(), 3000), SampleBlocks()[0].data);
}

TEST_F(ArchiveStorageReaderTest, ArchiveLayoutWithoutBlocksTakesItsDataOffsetFromTheTable)
{
    const std::string bytes = ArchiveTest::LayoutArchive({}, {{0, 0, 1, "folder"}});
    int result = 0;
    ReaderPtr reader = Open(bytes, &result);
    ASSERT_EQ(result, kArchiveReadSuccess);
    EXPECT_TRUE(reader->GetBlocks().empty());
    ASSERT_EQ(reader->GetNodes().size(), 1u);
    EXPECT_EQ(reader->GetNodes()[0].m_Flags, 1u);
    // With no blocks there is no data, so the start given by the table is the end of the file.
    EXPECT_EQ(reader->GetDataStart(), bytes.size());
    // Only the leading element, with no block to add to it: the rule of one more than the blocks
    // holds for none as well.
    EXPECT_EQ(reader->GetUncompressedOffsets().size(), 1u);
}

TEST_F(ArchiveStorageReaderTest, RawLegacyArchiveReadsItsHeaderAndDirectory)
{
    const std::vector<Node> nodes = {{0, 10, 0, "mainData"}, {10, 20, 0, "sharedassets0.assets"}, {30, 5, 0, "a.resS"}};
    const std::string directory = ArchiveTest::LegacyDirectory(nodes);
    // 35 bytes of content follow the directory, the sum of the three sizes 10, 20 and 5.
    const std::string data = directory + std::string(35, 'd');
    for (uint32_t version : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE(version);
        const std::string bytes = ArchiveTest::LegacyArchive("KorvaRaw", version, static_cast<uint32_t>(data.size()),
                                                             static_cast<uint32_t>(data.size()), data);
        int result = 0;
        ReaderPtr reader = Open(bytes, &result);
        ASSERT_EQ(result, kArchiveReadSuccess);
        const ArchiveHeader& header = reader->GetHeader();
        EXPECT_EQ(std::string(header.m_Signature.c_str()), "KorvaRaw");
        EXPECT_EQ(header.m_FormatVersion, version);
        EXPECT_EQ(header.m_Flags, 0u);
        // The header grows with the version: the total size is there from version 2 and the hash
        // from version 4. In older ones the fields keep 0.
        EXPECT_EQ(header.m_TotalSize, version >= 2 ? bytes.size() : 0u);
        EXPECT_EQ(reader->GetDataHash()[0], version >= 4 ? 0x30 : 0);
        ASSERT_EQ(reader->GetBlocks().size(), 1u);
        // The whole archive is one block without compression, so the reader can take the directory
        // straight from the start of the data.
        EXPECT_EQ(reader->GetBlocks()[0].m_Flags, 0x40);
        EXPECT_EQ(reader->GetBlocks()[0].m_CompressedSize, data.size());
        EXPECT_EQ(reader->GetDataStart(), bytes.size() - data.size());
        EXPECT_TRUE(reader->IsDirectoryComplete());
        ASSERT_EQ(reader->GetNodes().size(), 3u);
        EXPECT_EQ(reader->GetNodes()[1].m_Offset, 10u);
        EXPECT_EQ(reader->GetNodes()[1].m_Size, 20u);
        EXPECT_EQ(std::string(reader->GetNodes()[2].m_Path.c_str()), "a.resS");
        EXPECT_FALSE(reader->HasLegacyShift());
    }
}

TEST_F(ArchiveStorageReaderTest, LegacyLevelTableMustHoldTheCountedLevels)
{
    const std::string data = ArchiveTest::LegacyDirectory({});
    // Two levels with a table of one entry cannot be satisfied, and without any level there is no
    // last entry to take the block's sizes from. The third call below has three entries for two
    // levels, which is enough.
    for (auto [levelCount, tableSize] : {std::pair<uint32_t, uint32_t>{2, 1}, {0, 0}})
    {
        SCOPED_TRACE(levelCount);
        int result = 0;
        ReaderPtr reader = Open(ArchiveTest::LegacyArchive("KorvaRaw", 3, 4, 4, data, levelCount, tableSize), &result);
        EXPECT_EQ(result, kArchiveReadFailed);
    }
    int result = 0;
    ReaderPtr reader = Open(ArchiveTest::LegacyArchive("KorvaRaw", 3, 4, 4, data, 2, 3), &result);
    EXPECT_EQ(result, kArchiveReadSuccess);
    EXPECT_EQ(reader->GetBlocks()[0].m_CompressedSize, 4u); // from the last level entry
}

TEST_F(ArchiveStorageReaderTest, WebLegacyArchiveDropsTheLzmaSizeFieldOfItsBlock)
{
    struct Case
    {
        uint32_t compressedSize;
        uint32_t expectedSize;
        bool shift;
    };
    // Eight bytes are dropped only if something is left after them: 500 becomes 492 and 9 becomes
    // 1, while 8 and 3 stay whole and no shift is recorded.
    const Case kCases[] = {{500, 492, true}, {9, 1, true}, {8, 8, false}, {3, 3, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.compressedSize);
        // The block is filled with 'z' and Initialize still succeeds, so it does not decode the
        // block. That is why the directory, which lies inside it, is reported as incomplete and
        // there are no nodes yet.
        const std::string bytes =
            ArchiveTest::LegacyArchive("KorvaWeb", 3, c.compressedSize, 1000, std::string(c.compressedSize, 'z'));
        int result = 0;
        ReaderPtr reader = Open(bytes, &result);
        ASSERT_EQ(result, kArchiveReadSuccess);
        EXPECT_EQ(std::string(reader->GetHeader().m_Signature.c_str()), "KorvaWeb");
        ASSERT_EQ(reader->GetBlocks().size(), 1u);
        EXPECT_EQ(reader->GetBlocks()[0].m_Flags, 0x41);
        EXPECT_EQ(reader->GetBlocks()[0].m_CompressedSize, c.expectedSize);
        EXPECT_EQ(reader->GetBlocks()[0].m_UncompressedSize, 1000u);
        EXPECT_EQ(reader->HasLegacyShift(), c.shift);
        EXPECT_FALSE(reader->IsDirectoryComplete());
        EXPECT_TRUE(reader->GetNodes().empty());
        // The data start still points at the dropped field. The eight bytes are taken off the
        // block's size and remembered by HasLegacyShift, but the start is not moved.
        EXPECT_EQ(reader->GetDataStart(), bytes.size() - c.compressedSize);
    }
}

TEST_F(ArchiveStorageReaderTest, LegacyDirectoryFlagsSerializedFilesByExtension)
{
    struct Case
    {
        const char* path;
        uint32_t flags;
    };
    // Flag 4 goes to names without an extension, with an empty one ("name."), or with exactly
    // "assets" or "sharedAssets"; the case of the letters counts. Only the last component is
    // looked at, so the dot in "folder.d/level1" starts no extension.
    const Case kCases[] = {
        {"level0", 4},   {"sharedassets0.assets", 4}, {"x.sharedAssets", 4}, {"name.", 4}, {"folder.d/level1", 4},
        {"x.Assets", 0}, {"x.sharedassets", 0},       {"x.resource", 0},
    };
    std::vector<Node> nodes;
    for (const Case& c : kCases)
        nodes.push_back({1, 2, 0, c.path});
    const std::string directory = ArchiveTest::LegacyDirectory(nodes);

    ReaderPtr reader(KORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile));
    ArchiveFieldReader fields(directory.data(), directory.size());
    // The directory is read on its own from memory, without Initialize, as is possible once a
    // compressed block has been decoded.
    ASSERT_TRUE(reader->ReadLegacyDirectory(fields));
    EXPECT_TRUE(reader->IsDirectoryComplete());
    ASSERT_EQ(reader->GetNodes().size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        SCOPED_TRACE(kCases[i].path);
        EXPECT_EQ(reader->GetNodes()[i].m_Flags, kCases[i].flags);
    }

    // A cut directory changes nothing.
    ReaderPtr other(KORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile));
    // Only the last entry is damaged by losing three bytes. The seven entries before it are whole,
    // yet none is kept: the nodes are taken over together or not at all.
    ArchiveFieldReader cut(directory.data(), directory.size() - 3);
    EXPECT_FALSE(other->ReadLegacyDirectory(cut));
    EXPECT_FALSE(other->IsDirectoryComplete());
    EXPECT_TRUE(other->GetNodes().empty());
}

TEST_F(ArchiveStorageReaderTest, FileStaysOpenOnlyWhileItHasUsers)
{
    const std::string bytes = ArchiveTest::FSArchive(SampleBlocks(), SampleNodes(), FSOptions{.flags = 0x42});
    int result = 0;
    ReaderPtr reader = Open(bytes, &result);
    ASSERT_EQ(result, kArchiveReadSuccess);
    EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 1); // the mount's own use
    // Gives up the use that Initialize took, and as the last one it closes the file.
    reader->CloseFileIfUnused();
    EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 0);
    EXPECT_TRUE(reader->OpenFile());
    // Uses are counted: the second call adds a use but no second descriptor, so two calls of
    // CloseFileIfUnused are needed before the file closes.
    EXPECT_TRUE(reader->OpenFile());
    EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 1);
    reader->CloseFileIfUnused();
    EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 1);
    reader->CloseFileIfUnused();
    EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 0);

    // Without close-when-unused the file stays open until the reader goes away.
    ReaderPtr keeper = Open(bytes, &result, 0, false);
    ASSERT_EQ(result, kArchiveReadSuccess);
    // No use is left after this, but the reader was opened with closeWhenUnused set to false and
    // keeps the file. Releasing the reader below is what closes it. The first reader is still
    // alive but holds no descriptor, so the counts belong to `keeper` alone.
    keeper->CloseFileIfUnused();
    EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 1);
    keeper.reset();
    EXPECT_EQ(CountOpenDescriptors(ArchivePath()), 0);
}
} // namespace ArchiveStorageReaderTests

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

using ArchiveTest::Block;
using ArchiveTest::Node;

namespace
{
struct ReleaseCacheReader
{
    void operator()(ArchiveStorageReader* reader) const { reader->Release(); }
};
using CacheReaderPtr = std::unique_ptr<ArchiveStorageReader, ReleaseCacheReader>;

class ArchiveBlockCacheTest : public FileTestFolder
{
protected:
    // A reader over `bytes` with its file open for reading.
    CacheReaderPtr OpenReader(const std::string& bytes)
    {
        WriteFile("cache.korva", bytes);
        CacheReaderPtr reader(KORVA_NEW(ArchiveStorageReader, kMemFile)(kMemFile));
        EXPECT_EQ(reader->Initialize(FilePathEntry(PathOf("cache.korva").c_str()), 0, true), kArchiveReadSuccess);
        return reader;
    }

    static std::string Read(ArchiveStorageReader& reader, uint64_t offset, uint64_t size, bool* outOk = nullptr)
    {
        std::string bytes(size, '\0');
        uint64_t count = 0;
        bool ok = reader.Read(offset, size, bytes.data(), &count);
        if (outOk != nullptr)
            *outOk = ok;
        bytes.resize(ok ? count : 0);
        return bytes;
    }

    // Overwrites `size` bytes at `position` of the archive file, which the reader keeps open.
    void Spoil(size_t position, size_t size)
    {
        std::fstream file(PathOf("cache.korva"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(position));
        file << std::string(size, '\xFF');
    }
};

std::vector<Block> CacheBlocks()
{
    return {{ArchiveTest::MakePayload(40000, 21), 0x02},
            {ArchiveTest::MakePayload(30000, 22), 0x01},
            {ArchiveTest::MakePayload(200000, 23), 0x41}};
}

std::string CacheData()
{
    std::string all;
    for (const Block& block : CacheBlocks())
        all += block.data;
    return all;
}

// Position in the archive file of block `index`'s stored bytes.
size_t StoredStart(size_t index)
{
    const std::vector<Block> blocks = CacheBlocks();
    size_t position = ArchiveTest::FSHeaderSize({}) + ArchiveTest::BlocksInfo(blocks, {}, true).size();
    for (size_t i = 0; i < index; ++i)
        position += ArchiveTest::Compress(blocks[i].flags & 0x3F, blocks[i].data).size();
    return position;
}
} // namespace

TEST_F(ArchiveBlockCacheTest, DecodedBlockIsReusedUntilItsRecordIsTakenForAnother)
{
    CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchive(CacheBlocks(), {}));
    const std::string data = CacheData();
    // A whole block goes straight into the caller's buffer, without a record.
    EXPECT_TRUE(Read(*reader, 0, 40000) == data.substr(0, 40000));
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    EXPECT_TRUE(Read(*reader, 100, 1000) == data.substr(100, 1000));
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);

    // With the stored bytes spoilt, a hit still reads the decoded block.
    Spoil(StoredStart(0), 100);
    EXPECT_TRUE(Read(*reader, 30000, 5000) == data.substr(30000, 5000));
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);

    // A read of the LZMA block takes the free record (least recently used) instead of adding one.
    EXPECT_TRUE(Read(*reader, 40000 + 10, 20) == data.substr(40010, 20));
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    bool ok = true;
    Read(*reader, 100, 1000, &ok);
    EXPECT_FALSE(ok); // decoded again, from the spoilt bytes
}

TEST_F(ArchiveBlockCacheTest, StreamedBlockDecodesForwardInWindowsAndRestartsBackwards)
{
    CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchive(CacheBlocks(), {}));
    const std::string data = CacheData();
    const uint64_t start = 70000; // the streamed block's first byte
    struct Piece
    {
        uint64_t position;
        uint64_t size;
    };
    // Forward within and across windows of 65536 bytes, then back before the window, then the last byte.
    const Piece kPieces[] = {{start + 10, 100},    {start + 65530, 20}, {start + 65600, 100}, {start + 150000, 70},
                             {start + 131072, 10}, {start + 5, 10},     {start + 199999, 1},  {start + 65536, 65536}};
    for (const Piece& piece : kPieces)
    {
        SCOPED_TRACE(piece.position - start);
        EXPECT_TRUE(Read(*reader, piece.position, piece.size) == data.substr(piece.position, piece.size));
        EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    }
}

TEST_F(ArchiveBlockCacheTest, RecordsAreFreedWhenTheLastUserClosesTheFile)
{
    CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchive(CacheBlocks(), {}));
    const std::string data = CacheData();
    ASSERT_TRUE(reader->OpenFile());
    ASSERT_TRUE(reader->OpenFile());
    EXPECT_TRUE(Read(*reader, 50, 50) == data.substr(50, 50));
    EXPECT_TRUE(Read(*reader, 80000, 50) == data.substr(80000, 50));
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    reader->CloseFileIfUnused();
    reader->CloseFileIfUnused();
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u); // the user Initialize left is still there
    reader->CloseFileIfUnused();
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);

    // Reopened, the blocks decode again.
    ASSERT_TRUE(reader->OpenFile());
    EXPECT_TRUE(Read(*reader, 80000, 50) == data.substr(80000, 50));
    reader->CloseFileIfUnused();
}

TEST_F(ArchiveBlockCacheTest, ConcurrentReadersShareBlocksAndReadTheRightBytes)
{
    CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchive(CacheBlocks(), {}));
    const std::string data = CacheData();
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                std::mt19937 rng(1234 + t);
                for (int i = 0; i < 40; ++i)
                {
                    uint64_t position = rng() % data.size();
                    uint64_t size = 1 + rng() % 3000;
                    std::string bytes(size, '\0');
                    uint64_t count = 0;
                    if (!reader->Read(position, size, bytes.data(), &count) ||
                        bytes.substr(0, count) != data.substr(position, count) ||
                        count != std::min<uint64_t>(size, data.size() - position))
                        ++mismatches[t];
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
    EXPECT_LE(reader->GetCachedBlockCount(), static_cast<size_t>(2 * kThreads));
}

TEST_F(ArchiveBlockCacheTest, BlocksWithoutAUsableDecoderFailTheRead)
{
    struct Case
    {
        uint16_t flags;
        const char* message; // null: nothing logged
    };
    const Case kCases[] = {
        {0x42, nullptr}, // LZ4 cannot stream
        {0x04, "Decompressing this format (4) is not supported on this platform."},
        {0x05, nullptr}, // no slot in the decoder table
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.flags);
        const std::string payload = ArchiveTest::MakePayload(1000, 5);
        // Stored bytes of another length than the decoded ones, so that a decoder is needed.
        std::string info = ArchiveTest::BlocksInfo({{payload, 0}}, {}, true);
        ArchiveTest::ByteWriter record;
        record.U32(1000).U32(600).U16(c.flags);
        info.replace(20, 10, record.m_Bytes);
        CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchiveWithInfo(info, payload.substr(0, 600)));
        LogCapture log;
        bool ok = true;
        Read(*reader, 10, 10, &ok);
        EXPECT_FALSE(ok);
        Read(*reader, 0, 1000, &ok);
        EXPECT_FALSE(ok);
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        else
            EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(ArchiveBlockCacheTest, BlocksStatingMoreThanTheirBytesCanDecodeToAreRefusedBeforeAllocating)
{
    // 600 compressed bytes: LZ4 cannot make more than 255 bytes of each, LZMA not more than a few thousand;
    // also not a streamed LZMA block, whose decoder would otherwise set up a dictionary of the stated size.
    const std::string payload = ArchiveTest::MakePayload(1000, 5);
    for (const uint16_t code : {uint16_t(0x02), uint16_t(0x01), uint16_t(0x41)})
    {
        SCOPED_TRACE(code);
        std::string info = ArchiveTest::BlocksInfo({{payload, 0}}, {}, true);
        ArchiveTest::ByteWriter record;
        record.U32(0xF0000000u).U32(600).U16(code);
        info.replace(20, 10, record.m_Bytes);
        CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchiveWithInfo(info, payload.substr(0, 600)));
        LogCapture log;
        bool ok = true;
        Read(*reader, 10, 10, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.Contains("Archive block 0 states 4026531840 bytes from 600 compressed ones")) << log.Text();
    }
    // A streamed block whose compressed size also runs far past the file: only the bytes the file holds count.
    std::string info = ArchiveTest::BlocksInfo({{payload, 0}}, {}, true);
    ArchiveTest::ByteWriter record;
    record.U32(0xF0000000u).U32(0x7FFFFFF0u).U16(0x41);
    info.replace(20, 10, record.m_Bytes);
    CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchiveWithInfo(info, payload.substr(0, 600)));
    LogCapture log;
    bool ok = true;
    Read(*reader, 10, 10, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.Contains("Archive block 0 states 4026531840 bytes from 2147483632 compressed ones")) << log.Text();
}

TEST_F(ArchiveBlockCacheTest, ReadsOfAnEmptyArchiveOrBeyondItsDataFail)
{
    CacheReaderPtr empty = OpenReader(ArchiveTest::FSArchive({}, {}));
    bool ok = true;
    Read(*empty, 0, 1, &ok);
    EXPECT_FALSE(ok);
    CacheReaderPtr reader = OpenReader(ArchiveTest::FSArchive(CacheBlocks(), {}));
    Read(*reader, 270000, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(*reader, 269999, 10, &ok), CacheData().substr(269999));
    EXPECT_TRUE(ok);
}

TEST_F(ArchiveBlockCacheTest, WebLegacyDirectoryIsGatheredFromTheDecodedData)
{
    const std::vector<Node> nodes = {{0, 0, 0, "level0"}, {0, 0, 0, "sharedassets0.assets"}, {0, 0, 0, "data.resource"}};
    std::string directory = ArchiveTest::LegacyDirectory(nodes);
    const std::string data = directory + ArchiveTest::MakePayload(100000, 31);
    // One LZMA stream in the 13-byte-header form: properties, an 8-byte size, the raw stream.
    const std::string lzma = ArchiveTest::CompressLzma(data);
    ArchiveTest::ByteWriter size;
    size.U64(data.size());
    const std::string stored = lzma.substr(0, 5) + size.m_Bytes + lzma.substr(5);
    const std::string bytes = ArchiveTest::LegacyArchive("KorvaWeb", 3, static_cast<uint32_t>(stored.size()),
                                                         static_cast<uint32_t>(data.size()), stored);

    struct Case
    {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> reads; // position, size
        bool complete;
    };
    const Case kCases[] = {
        {"at once", {{0, 200}}, true},
        {"in pieces", {{0, 10}, {10, 20}, {30, 5000}}, true},
        {"gap first", {{5000, 100}}, false}, // zeros in a gap must not pass for an empty directory
        {"gap then start", {{5000, 100}, {0, 10}, {10, 200}}, true},
        {"whole block", {{0, data.size()}}, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CacheReaderPtr reader = OpenReader(bytes);
        ASSERT_TRUE(reader->HasLegacyShift());
        EXPECT_FALSE(reader->IsDirectoryComplete());
        for (const auto& read : c.reads)
            EXPECT_TRUE(Read(*reader, read.first, read.second) == data.substr(read.first, read.second));
        EXPECT_EQ(reader->IsDirectoryComplete(), c.complete);
        if (!c.complete)
            continue;
        ASSERT_EQ(reader->GetNodes().size(), nodes.size());
        EXPECT_EQ(std::string(reader->GetNodes()[1].m_Path.c_str()), "sharedassets0.assets");
        EXPECT_EQ(reader->GetNodes()[1].m_Flags, 4u);
    }
}

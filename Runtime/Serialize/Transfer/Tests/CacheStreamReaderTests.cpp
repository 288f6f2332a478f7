// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/CacheStreamReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
constexpr const char* kCorruptedNone =
    "The file 'none' is corrupted! Remove it and launch korva again!\n[Position out of bounds!]";

int CountOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(CacheStreamReader, ValuesCrossingBlockBordersReadForwardAndBackward)
{
    BlockedBytes source(PatternBytes(1024), 256);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 0, 1024);

    // Forward from an odd start: every fourth read straddles a border at 256, 512 or 768.
    stream.Skip(1);
    for (uint64_t position = 1; position + 4 <= 1024; position += 4)
    {
        uint32_t value = 0;
        stream.Read(value);
        ASSERT_EQ(value, PatternValue(position, 4)) << "position " << position;
    }
    // Backward by absolute position, 8-byte values over every border.
    for (uint64_t position = 1014; position >= 6; position -= 6)
    {
        uint64_t value = 0;
        stream.Read(value, position);
        ASSERT_EQ(value, PatternValue(position, 8)) << "position " << position;
        ASSERT_EQ(stream.GetPosition(), position + 8);
    }
    EXPECT_FALSE(stream.IsOutOfRange());
    EXPECT_EQ(stream.End(), 14u);
}

TEST(CacheStreamReader, ValueSplitOverTwoSmallBlocks)
{
    BlockedBytes source(PatternBytes(200), 64);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 0, 200);
    uint32_t value = 0;
    stream.Read(value, 62);
    EXPECT_EQ(value, PatternValue(62, 4));
    EXPECT_EQ(stream.End(), 66u);
}

TEST(CacheStreamReader, LeavingTheRangeLogsOnceThenYieldsZeros)
{
    BlockedBytes source(PatternBytes(200), 64);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 100, 10);
    LogCapture log;

    uint32_t value = 0xFFFFFFFF;
    stream.Read(value, 108);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(log.Contains(kCorruptedNone));
    EXPECT_EQ(CountOf(log.Text(), "is corrupted"), 1);

    value = 0xFFFFFFFF;
    stream.Read(value, 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(CountOf(log.Text(), "is corrupted"), 1);
    EXPECT_TRUE(stream.IsOutOfRange());

    // Bytes of the block in hand are still served.
    uint8_t inside = 0;
    stream.Read(inside, 104);
    EXPECT_EQ(inside, PatternByte(104));
}

TEST(CacheStreamReader, PositionedReadsOutsideTheRangeAreRefused)
{
    // Positions a damaged file can produce: before the object inside the locked block, past every block, and
    // values that would wrap the cursor's address.
    const uint64_t positions[] = {70, 99, 110, 1ull << 40, (1ull << 63) + 5, ~0ull - 1};
    BlockedBytes source(PatternBytes(200), 64);
    for (uint64_t position : positions)
    {
        SCOPED_TRACE(position);
        CacheStreamReader stream;
        stream.Init(source.Provider(), 100, 10);
        LogCapture log;
        uint32_t value = 0xFFFFFFFF;
        stream.Read(value, position);
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(stream.IsOutOfRange());
        EXPECT_TRUE(log.Contains(kCorruptedNone));
        EXPECT_EQ(stream.GetBytesLeft(), 0u);
        stream.End();
    }
}

TEST(CacheStreamReader, OneRequestFailingTwoTestsLogsTwoLines)
{
    BlockedBytes source(PatternBytes(200), 64);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 100, 10);
    EXPECT_EQ(stream.GetBytesLeft(), 10u);

    LogCapture log;
    std::vector<uint8_t> bytes(200, 0xAA);
    stream.ReadRaw(bytes.data(), bytes.size());
    EXPECT_EQ(CountOf(log.Text(), kCorruptedNone), 2);
    EXPECT_EQ(bytes, std::vector<uint8_t>(200, 0));
}

TEST(CacheStreamReader, FastReadsStopAtTheRangeEndInEveryBlock)
{
    // The range ends inside the third block; reads reach it through the slow path, then the fast one.
    BlockedBytes source(PatternBytes(256), 64);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 60, 80);
    uint32_t value = 0;
    stream.Read(value, 128);
    EXPECT_EQ(value, PatternValue(128, 4));
    stream.Read(value);
    EXPECT_EQ(value, PatternValue(132, 4));
    stream.Read(value);
    EXPECT_EQ(value, PatternValue(136, 4));
    EXPECT_EQ(stream.GetBytesLeft(), 0u);
    LogCapture log;
    stream.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(log.Contains(kCorruptedNone));
}

TEST(CacheStreamReader, BulkReadOverManyBlocksMatchesTheSource)
{
    BlockedBytes source(PatternBytes(1200), 256);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 0, 1200);
    stream.Skip(10);
    std::vector<uint8_t> bytes(1000);
    stream.ReadRaw(bytes.data(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], PatternByte(10 + i)) << "byte " << i;
    EXPECT_EQ(stream.GetPosition(), 1010u);

    // The cursor stands past the locked block after the direct read; the next read finds its block.
    uint32_t value = 0;
    stream.Read(value);
    EXPECT_EQ(value, PatternValue(1010, 4));
    EXPECT_FALSE(stream.IsOutOfRange());
    EXPECT_EQ(stream.End(), 1014u);
}

TEST(CacheStreamReader, AlignMovesToTheNextMultipleOfFour)
{
    struct AlignCase
    {
        uint64_t position;
        uint64_t aligned;
    };
    const AlignCase cases[] = {{0, 0}, {1, 4}, {4, 4}, {7, 8}, {255, 256}};
    BlockedBytes source(PatternBytes(512), 256);
    for (const AlignCase& c : cases)
    {
        SCOPED_TRACE(c.position);
        CacheStreamReader stream;
        stream.Init(source.Provider(), 0, 512);
        stream.Skip(c.position);
        stream.Align();
        EXPECT_EQ(stream.GetPosition(), c.aligned);
        stream.End();
    }
}

TEST(CacheStreamReader, EndChecksThePositionReached)
{
    BlockedBytes source(PatternBytes(64), 64);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 8, 8);
    uint64_t value = 0;
    stream.Read(value);
    EXPECT_EQ(value, PatternValue(8, 8));
    LogCapture log;
    EXPECT_EQ(stream.End(), 16u);
    EXPECT_EQ(log.Text(), "");
}

// Align has no bounds test, so a cursor can stand past the range at End: that alone logs the corrupted-file error
// (a line for each end it passes: the range's, and the provider's where that comes first), and not for a stopped
// object, which has reported its own.
TEST(CacheStreamReader, EndPastTheRangeLogsTheCorruptedFileError)
{
    struct EndCase
    {
        uint64_t first;
        uint64_t size;
        bool stop;
        int lines;
    };
    // Six bytes read (4 and 2), then aligned: in a 64-byte block, and in the short block at the provider's end.
    const EndCase cases[] = {{8, 6, false, 1}, {8, 8, false, 0}, {8, 6, true, 0}, {64, 6, false, 2}, {64, 6, true, 0}};
    BlockedBytes source(PatternBytes(70), 64);
    for (const EndCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.size << (c.stop ? ", stopped" : ""));
        CacheStreamReader stream;
        stream.Init(source.Provider(), c.first, c.size);
        uint32_t wide = 0;
        uint16_t narrow = 0;
        stream.Read(wide);
        stream.Read(narrow);
        EXPECT_EQ(narrow, PatternValue(c.first + 4, 2));
        LogCapture log;
        if (c.stop)
            stream.StopObject("Refused", "m_Field");
        stream.Align();
        EXPECT_EQ(stream.End(), c.first + 8);
        EXPECT_EQ(CountOf(log.Text(), kCorruptedNone), c.lines) << log.Text();
    }
}

namespace
{
// The blocks of a BlockedBytes handed out through LockBlock, as a file's provider does: counts the locks each
// block holds, so a test sees every lock given back.
class LockingBytes : public CacheReaderBase
{
public:
    explicit LockingBytes(MemoryCacherReadBlocks& blocks) : m_Blocks(blocks) {}
    void ReadDirect(void* destination, uint64_t position, uint64_t size) override
    {
        m_Blocks.ReadDirect(destination, position, size);
    }
    void LockBlock(int32_t index, const uint8_t** outBegin, const uint8_t** outEnd) override
    {
        ++m_Locks[index];
        ++m_LockCalls;
        m_Blocks.LockBlock(index, outBegin, outEnd);
    }
    void UnlockBlock(int32_t index) override { --m_Locks[index]; }
    uint64_t GetBlockSize() const override { return m_Blocks.GetBlockSize(); }
    core::string GetSourceName() const override { return m_Blocks.GetSourceName(); }
    uint64_t GetLength() const override { return m_Blocks.GetLength(); }

    bool AllUnlocked() const
    {
        for (const auto& [index, count] : m_Locks)
        {
            if (count != 0)
                return false;
        }
        return true;
    }
    int LockCalls() const { return m_LockCalls; }

private:
    MemoryCacherReadBlocks& m_Blocks;
    std::map<int32_t, int> m_Locks;
    int m_LockCalls = 0;
};

struct ReopenCase
{
    uint64_t position;
    uint64_t size;
    bool outOfRange = false; // the range passes the provider's end: it reads as zeros
};
// 300 bytes in blocks of 64: ranges inside the block the previous one ended in, in another block, across blocks,
// ending exactly at a block's end, empty, past the provider's end, and fine again after that.
const ReopenCase kReopenCases[] = {{0, 8},   {8, 16},        {24, 40}, {64, 8},  {60, 12},       {120, 8},
                                   {296, 4}, {296, 8, true}, {128, 0}, {132, 4}, {400, 4, true}, {4, 4}};
} // namespace

TEST(CacheStreamReader, ReopenReadsEveryRangeAsAFreshInitWould)
{
    BlockedBytes source(PatternBytes(300), 64);
    LockingBytes locking(source.Provider());
    CacheReaderBase* providers[] = {&source.Provider(), &locking};
    for (CacheReaderBase* provider : providers)
    {
        SCOPED_TRACE(provider == &locking ? "locking provider" : "resident blocks");
        CacheStreamReader stream;
        bool opened = false;
        for (const ReopenCase& c : kReopenCases)
        {
            SCOPED_TRACE(testing::Message() << c.position << "+" << c.size);
            LogCapture log;
            if (opened)
                stream.Reopen(c.position, c.size);
            else
                stream.Init(*provider, c.position, c.size);
            opened = true;
            EXPECT_TRUE(stream.IsOpen());
            const uint64_t left = c.position > 300 ? 0 : std::min<uint64_t>(c.position + c.size, 300) - c.position;
            EXPECT_EQ(stream.GetBytesLeft(), left);
            std::vector<uint8_t> bytes(c.size, 0xEE);
            stream.ReadRaw(bytes.data(), bytes.size());
            // A read past the range end goes no further: one more byte is refused.
            uint8_t extra = 0xEE;
            if (!c.outOfRange)
            {
                stream.Read(extra);
                EXPECT_EQ(extra, 0);
            }
            for (size_t i = 0; i < bytes.size(); ++i)
                ASSERT_EQ(bytes[i], c.outOfRange ? 0 : PatternByte(c.position + i)) << "byte " << i;
            EXPECT_TRUE(stream.IsOutOfRange());
            EXPECT_TRUE(log.Contains(kCorruptedNone));
            stream.End();
            EXPECT_FALSE(stream.IsOpen());
        }
        // The last range again, read exactly: no error, the stream ends where the range does.
        LogCapture log;
        stream.Reopen(4, 4);
        uint32_t value = 0;
        stream.Read(value);
        EXPECT_EQ(value, PatternValue(4, 4));
        EXPECT_FALSE(stream.IsOutOfRange());
        EXPECT_EQ(stream.End(), 8u);
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_TRUE(locking.AllUnlocked());
    EXPECT_GT(locking.LockCalls(), 0);
}

TEST(CacheStreamReader, ReopenStartsAfreshAfterAStoppedObject)
{
    BlockedBytes source(PatternBytes(128), 64);
    CacheStreamReader stream;
    stream.Init(source.Provider(), 0, 16);
    {
        LogCapture log;
        stream.StopObject("Refused", "m_Field");
        EXPECT_TRUE(log.Contains("Refused (field 'm_Field'); the rest of the object is not read"));
    }
    stream.End();
    stream.Reopen(16, 8);
    EXPECT_FALSE(stream.IsStopped());
    uint64_t value = 0;
    stream.Read(value);
    EXPECT_EQ(value, PatternValue(16, 8));
    EXPECT_EQ(stream.End(), 24u);
}

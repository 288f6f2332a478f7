// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

namespace
{
// This is 8 MiB, or 8388608 bytes. Half of it, 4194304 bytes, is the largest block the half-ring
// test expects to find copied into the ring.
constexpr uint32_t kStreamTestRing = 8u << 20;

// A ring written and read on the test thread: positions are easy to check against the raw buffer.
struct CommandStreamRing
{
    explicit CommandStreamRing(uint32_t size) : queue(ThreadedStreamBuffer::kModeThreaded, size, kMemTest) {}
    // Gives the distance in bytes from the start of the read buffer, so a pointer the reader
    // returns can be compared with a position worked out by hand.
    uint32_t Offset(const void* pointer) const
    {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(pointer) - queue.GetReadBuffer());
    }
    // Copies the word out with memcpy, so the offset needs no alignment. Neither the reader nor
    // the writer moves, so a field can be checked before or after it is read.
    uint32_t WordAt(uint32_t offset) const
    {
        uint32_t word;
        std::memcpy(&word, queue.GetReadBuffer() + offset, 4);
        return word;
    }
    // Declared first because members are built in declaration order and the writer and reader
    // below take this queue's address. They are also destroyed before it.
    ThreadedStreamBuffer queue;
    GfxCommandWriter writer{&queue};
    GfxCommandReader reader{&queue};
};

// The sequence of mt19937 is fixed by the C++ standard, so one seed gives the same bytes on every
// run. The low eight bits of each draw are kept.
std::vector<uint8_t> StreamTestBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}
} // namespace

TEST(GfxCommands, TheTableCoversEveryIdAndMarksTheGaps)
{
    // Ids run from 10001 to 10208, gaps included: 10208 - 10001 + 1 = 208.
    static_assert(kGfxCommandCount == 208);
    // The first seven ids lie inside the range but are unassigned. 10000 and 10209 are the
    // neighbours just outside its two ends.
    for (uint32_t id : {10049u, 10125u, 10133u, 10140u, 10146u, 10155u, 10186u, 10000u, 10209u})
        EXPECT_FALSE(IsKnownGfxCommand(id)) << id;
    for (uint32_t id : {10001u, 10044u, 10096u, 10195u, 10197u, 10208u})
        EXPECT_TRUE(IsKnownGfxCommand(id)) << id;
    // A synchronous command is also published.
    EXPECT_EQ(GetGfxCommandFlags(kGfxCmd_FinishRendering) & kGfxCmdSync, kGfxCmdSync);
    EXPECT_EQ(GetGfxCommandFlags(kGfxCmd_Quit) & kGfxCmdSync, kGfxCmdSync);
    EXPECT_EQ(GetGfxCommandFlags(kGfxCmd_SetWorldMatrix), 0);
    EXPECT_EQ(GetGfxCommandFlags(kGfxCmd_UploadTexture2D), kGfxCmdP | kGfxCmdNR);
}

TEST(GfxCommandStream, SixtyFourBitFieldsAreAlignedToEightPackedPairsAreNot)
{
    CommandStreamRing ring(64 * 1024);
    ring.writer.WriteCommand(kGfxCmd_SetDeviceSetting); // offset 0
    ring.writer.WriteU64(0x1122334455667788ull);        // odd word count: 4 bytes of padding, offset 8
    ring.writer.WriteCommand(kGfxCmd_SetDeviceSetting); // offset 16
    ring.writer.WritePacked64(0xAAAAAAAABBBBBBBBull);   // offsets 20 and 24, no padding
    ring.writer.WriteU32(7);                            // offset 28
    ring.writer.WritePointer(&ring);                    // even word count: offset 32
    ring.writer.Publish();

    EXPECT_EQ(ring.reader.ReadCommand(), kGfxCmd_SetDeviceSetting);
    EXPECT_EQ(ring.reader.ReadU64(), 0x1122334455667788ull);
    // Reading does not erase the ring, so the raw words can still be checked. The low half of the
    // value comes first.
    EXPECT_EQ(ring.WordAt(8), 0x55667788u); // after 4 bytes of padding
    EXPECT_EQ(ring.WordAt(12), 0x11223344u);
    EXPECT_EQ(ring.reader.ReadCommand(), kGfxCmd_SetDeviceSetting);
    EXPECT_EQ(ring.WordAt(20), 0xBBBBBBBBu);
    EXPECT_EQ(ring.WordAt(24), 0xAAAAAAAAu);
    EXPECT_EQ(ring.reader.ReadPacked64(), 0xAAAAAAAABBBBBBBBull);
    EXPECT_EQ(ring.reader.ReadU32(), 7u);
    // A record of zero bytes takes nothing from the stream: it shows where the pointer lies, and
    // ReadPointer below still finds the field there.
    const void* pointerField = ring.reader.ReadRecord(0, true);
    EXPECT_EQ(ring.Offset(pointerField), 32u);
    EXPECT_EQ(ring.reader.ReadPointer<CommandStreamRing>(), &ring);
}

TEST(GfxCommandStream, StringsCarryTheirTerminatorAndArePaddedToFourBytes)
{
    struct StringCase
    {
        const char* text;
        // Counts the terminator but not the padding: "name" gives 4 + 1 = 5, while its text takes
        // 8 bytes.
        uint32_t lengthWord;
        uint32_t bytes; // after the length word
    };
    const StringCase cases[] = {
        {"", 1, 4},      // the empty string still carries its terminator
        {nullptr, 1, 4}, // null writes the empty string
        {"abc", 4, 4},   // exactly one slot
        {"name", 5, 8},  // terminator spills into a second slot
    };
    for (const StringCase& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        CommandStreamRing ring(64 * 1024);
        ring.writer.WriteString(c.text);
        // A marker right behind the padded text. For "name" it lands at 4 + 8 = 12, so a wrong
        // amount of padding on either side shows up here.
        ring.writer.WriteU32(0xFEEDu);
        ring.writer.Publish();
        EXPECT_EQ(ring.WordAt(0), c.lengthWord);
        EXPECT_EQ(ring.WordAt(4 + c.bytes), 0xFEEDu);
        EXPECT_STREQ(ring.reader.ReadString(), c.text != nullptr ? c.text : "");
        EXPECT_EQ(ring.reader.ReadU32(), 0xFEEDu);
    }
}

TEST(GfxCommandStream, AFieldThatDoesNotFitBeforeTheEndIsReadAtTheStart)
{
    CommandStreamRing ring(64 * 1024);
    const std::vector<uint8_t> first = StreamTestBytes(60 * 1024, 1);
    ring.writer.WriteCommand(kGfxCmd_UploadTexture2D);
    ring.writer.WriteData(first.data(), first.size(), false);
    // No Publish has been called yet. The 60 KiB block is above half of this ring, so WriteData
    // streams it and the reader can take it at once.
    ring.reader.ReadCommand();
    EXPECT_EQ(std::memcmp(ring.reader.ReadData(first.size(), false), first.data(), first.size()), 0);
    // Gives the block's space back to the writer. The next record needs the start of the ring, and
    // on a single thread nobody could release it later.
    ring.reader.ReleaseData();

    // 8 KiB more does not fit before the ring's end (60 KiB + 4 used): both sides continue at the start.
    const std::vector<uint8_t> second = StreamTestBytes(8 * 1024, 2);
    ring.writer.WriteRecord(second.data(), static_cast<uint32_t>(second.size()), false);
    ring.writer.Publish();
    const void* read = ring.reader.ReadRecord(static_cast<uint32_t>(second.size()), false);
    EXPECT_EQ(ring.Offset(read), 0u);
    EXPECT_EQ(std::memcmp(read, second.data(), second.size()), 0);
}

TEST(GfxCommandStream, HalfTheRingIsCopiedInlineOneByteMoreIsStreamed)
{
    struct BlockCase
    {
        uint32_t size;
        bool inlineCopy;
    };
    // The sizes are 4194304 and 4194305 bytes, the two sides of the limit.
    for (const BlockCase c : {BlockCase{kStreamTestRing / 2, true}, BlockCase{kStreamTestRing / 2 + 1, false}})
    {
        SCOPED_TRACE(c.size);
        CommandStreamRing ring(kStreamTestRing);
        const std::vector<uint8_t> block = StreamTestBytes(c.size, c.size);
        ring.writer.WriteCommand(kGfxCmd_UploadTexture2D);
        ring.writer.WriteData(block.data(), block.size(), false);
        ring.writer.WriteCommand(kGfxCmd_DeleteTexture);
        ring.writer.Publish();

        ring.reader.ReadCommand();
        const void* data = ring.reader.ReadData(c.size, false);
        EXPECT_EQ(std::memcmp(data, block.data(), block.size()), 0);
        // Finding the next id intact shows that the reader took exactly the block and its padding.
        // The size of 4194305 is not a multiple of four.
        EXPECT_EQ(ring.reader.ReadCommand(), kGfxCmd_DeleteTexture);
        if (c.inlineCopy)
        {
            EXPECT_EQ(ring.Offset(data), 4u); // in the ring, right after the id
        }
        else
        {
            EXPECT_EQ(ring.WordAt(4), c.size); // the streamed block's size word
            EXPECT_NE(ring.Offset(data), 8u);  // read into the reader's scratch copy
        }
    }
}

TEST(GfxCommandStream, ByReferenceBlocksCarryTheCallersAddress)
{
    CommandStreamRing ring(64 * 1024);
    const std::vector<uint8_t> block = StreamTestBytes(100, 3);
    ring.writer.WriteCommand(kGfxCmd_UploadTexture2D);
    // Only the address goes into the stream, so the block must stay alive and unmoved until it has
    // been read.
    ring.writer.WriteData(block.data(), block.size(), true); // published at once
    ring.reader.ReadCommand();
    EXPECT_EQ(ring.reader.ReadData(block.size(), true), block.data());
    // The address sits 8-aligned, after 4 bytes of padding.
    EXPECT_EQ(ring.WordAt(8), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.data())));
}

// The writer on this thread, the reader on another, a 64 KiB ring that wraps many times and blocks both inline
// and streamed (the in-place limit is 32 KiB).
TEST(GfxCommandStream, ConcurrentReaderReadsTenThousandMixedCommandsInOrder)
{
    constexpr int kCommands = 10000;
    ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeThreaded, 64 * 1024, kMemTest);
    const std::vector<uint8_t> pattern = StreamTestBytes(40 * 1024, 4);
    // Spreads the sizes over 0 to 40959 bytes. Command 3 gets 23757 bytes, which stays inline, and
    // command 15 gets 118785 - 81920 = 36865, which is above 32 KiB and is streamed.
    auto blockSize = [](int i) { return static_cast<uint32_t>((i * 7919) % (40 * 1024)); };

    // Plain integers are enough: the reader thread alone changes them, and the test looks at them
    // after join().
    int mismatches = 0;
    int read = 0;
    std::thread reader(
        [&]
        {
            GfxCommandReader in(&queue);
            for (int i = 0; i < kCommands; ++i)
            {
                const uint32_t id = in.ReadCommand();
                switch (i % 4)
                {
                case 0:
                    // A wrong id skips the payload read, so the commands after it are read out of
                    // step and are counted as mismatches too.
                    mismatches += id != kGfxCmd_SetViewport || in.ReadU32() != static_cast<uint32_t>(i);
                    break;
                case 1:
                    // The shift by 33 puts the number into the upper word and leaves the lower one
                    // zero, so swapped or lost halves are noticed.
                    mismatches += id != kGfxCmd_SetProjectionMatrix || in.ReadU64() != static_cast<uint64_t>(i) << 33;
                    break;
                case 2:
                    mismatches += id != kGfxCmd_SetTextureName || std::strcmp(in.ReadString(), "texture") != 0;
                    break;
                default:
                {
                    const uint32_t size = in.ReadU32();
                    const void* data = in.ReadData(size, false);
                    mismatches += id != kGfxCmd_UploadTexture2D || size != blockSize(i) ||
                                  (size != 0 && std::memcmp(data, pattern.data(), size) != 0);
                    break;
                }
                }
                // Returns the command's space to the writer, which would otherwise run out of ring
                // and wait forever.
                in.ReleaseData();
                ++read;
            }
        });

    GfxCommandWriter out(&queue);
    for (int i = 0; i < kCommands; ++i)
    {
        switch (i % 4)
        {
        case 0:
            out.WriteCommand(kGfxCmd_SetViewport);
            out.WriteU32(static_cast<uint32_t>(i));
            break;
        case 1:
            out.WriteCommand(kGfxCmd_SetProjectionMatrix);
            out.WriteU64(static_cast<uint64_t>(i) << 33);
            break;
        case 2:
            out.WriteCommand(kGfxCmd_SetTextureName);
            out.WriteString("texture");
            break;
        default:
            out.WriteCommand(kGfxCmd_UploadTexture2D);
            out.WriteU32(blockSize(i));
            out.WriteData(pattern.data(), blockSize(i), false);
            break;
        }
        // Makes the command visible to the reader, which can then work alongside the writer and
        // free space in the ring.
        out.Publish();
    }
    reader.join();
    EXPECT_EQ(read, kCommands);
    EXPECT_EQ(mismatches, 0);
}

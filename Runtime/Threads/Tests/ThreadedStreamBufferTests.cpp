// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Threads/ThreadedStreamBuffer.h"

TEST(ThreadedStreamBuffer, GrowableModeStartsAt4096BytesThenDoubles)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemTest);
    EXPECT_EQ(stream.GetInPlaceLimit(), 2147483647u);
    EXPECT_EQ(stream.GetCurrentSize(), 0u);

    std::vector<uint8_t> block(100, 7);
    stream.WriteStreamingData(block.data(), 100, 4, 4096); // 4-byte size word + 100 bytes
    EXPECT_EQ(stream.GetBufferSize(), 4096u);
    EXPECT_EQ(stream.GetCurrentSize(), 104u);
    stream.GetWriteDataPointer(3992, 4); // exactly fills 4096
    EXPECT_EQ(stream.GetBufferSize(), 4096u);
    stream.WriteValueType<uint32_t>(1);
    EXPECT_EQ(stream.GetBufferSize(), 8192u);
    EXPECT_EQ(stream.GetCurrentSize(), 4100u);

    // The contents survive each growth: read them back through a view of what was written.
    stream.WriteSubmitData();
    ThreadedStreamBuffer view(stream.GetReadBuffer(), stream.GetCurrentSize());
    std::vector<uint8_t> copy(100);
    view.ReadStreamingData(copy.data(), 100, 4, 4096);
    EXPECT_EQ(copy, block);

    stream.GetWriteDataPointer(4096, 4); // 8196 > 8192
    EXPECT_EQ(stream.GetBufferSize(), 16384u);
    EXPECT_EQ(stream.GetCurrentSize(), 8196u);
    stream.ResetGrowable();
    EXPECT_EQ(stream.GetCurrentSize(), 0u);
}

TEST(ThreadedStreamBuffer, ReadOnlyViewReadsValuesInPlaceWithTheirAlignment)
{
    alignas(8) uint8_t bytes[24] = {};
    uint32_t a = 0x11223344;
    uint64_t b = 0x0102030405060708ull;
    std::memcpy(bytes, &a, 4);
    std::memcpy(bytes + 8, &b, 8); // aligned to 8 after the 4-byte value
    uint16_t c = 0xBEEF;
    std::memcpy(bytes + 16, &c, 2);

    ThreadedStreamBuffer view(bytes, sizeof(bytes));
    EXPECT_EQ(view.GetMode(), ThreadedStreamBuffer::kModeReadOnly);
    EXPECT_EQ(view.ReadValueType<uint32_t>(), a);
    EXPECT_EQ(view.ReadValueType<uint64_t>(), b);
    EXPECT_EQ(view.ReadValueType<uint16_t>(), c); // occupies 4 bytes
    EXPECT_EQ(view.GetReadDataPointer(4, 4), bytes + 20);
}

TEST(ThreadedStreamBuffer, AValueThatDoesNotFitAtTheEndGoesToTheStartOnBothSides)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
    EXPECT_EQ(stream.GetInPlaceLimit(), 32u);
    const uint8_t* buffer = stream.GetReadBuffer();
    for (uint32_t i = 0; i < 5; ++i)
    {
        uint8_t* slot = static_cast<uint8_t*>(stream.GetWriteDataPointer(12, 4));
        EXPECT_EQ(slot, buffer + 12 * i);
        std::memset(slot, static_cast<int>(i), 12);
    }
    stream.WriteSubmitData();
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(*static_cast<const uint8_t*>(stream.GetReadDataPointer(12, 4)), i);
    stream.ReadReleaseData();

    // 60 + 8 passes the end: the writer skips the 4-byte tail and the reader skips it too.
    uint8_t* wrapped = static_cast<uint8_t*>(stream.GetWriteDataPointer(8, 4));
    EXPECT_EQ(wrapped, buffer);
    std::memcpy(wrapped, "wrapped", 8);
    stream.WriteSubmitData();
    const void* read = stream.GetReadDataPointer(8, 4);
    EXPECT_EQ(read, buffer);
    EXPECT_STREQ(static_cast<const char*>(read), "wrapped");
}

namespace
{
std::atomic<int> s_WriterWaits{0};
std::atomic<int> s_ReaderWaits{0};

void CountWriterWait(bool waiting)
{
    if (waiting)
        s_WriterWaits.fetch_add(1);
}

void CountReaderWait(bool waiting)
{
    if (waiting)
        s_ReaderWaits.fetch_add(1);
}

uint8_t PatternByte(uint32_t item, uint32_t index)
{
    return static_cast<uint8_t>(item * 31 + index);
}
} // namespace

// One writer and one reader through a small ring: values of varying sizes and alignments, and blocks larger than
// the in-place limit streamed in chunks. Both sides keep overtaking each other, wrapping and sleeping.
TEST(ThreadedStreamBuffer, WriterAndReaderThreadsExchangeEveryByteThroughASmallRing)
{
    constexpr uint32_t kItems = 6000;
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 256, kMemTest);
    stream.SetWriterWaitNotification(&CountWriterWait);
    stream.SetReaderWaitNotification(&CountReaderWait);
    s_WriterWaits = 0;
    s_ReaderWaits = 0;

    std::thread writer(
        [&]
        {
            std::vector<uint8_t> block(600);
            for (uint32_t item = 0; item < kItems; ++item)
            {
                stream.WriteValueType<uint32_t>(item);
                if (item % 50 == 0)
                {
                    for (uint32_t i = 0; i < block.size(); ++i)
                        block[i] = PatternByte(item, i);
                    stream.WriteStreamingData(block.data(), static_cast<uint32_t>(block.size()), 4, 64);
                }
                else
                {
                    uint32_t size = 1 + item % 40;
                    uint8_t* bytes = static_cast<uint8_t*>(stream.GetWriteDataPointer(size, item % 3 == 0 ? 8 : 4));
                    for (uint32_t i = 0; i < size; ++i)
                        bytes[i] = PatternByte(item, i);
                }
                stream.WriteSubmitData();
            }
        });

    uint32_t mismatches = 0;
    std::vector<uint8_t> block(600);
    for (uint32_t item = 0; item < kItems; ++item)
    {
        if (stream.ReadValueType<uint32_t>() != item)
        {
            ++mismatches;
            break;
        }
        if (item % 50 == 0)
        {
            stream.ReadStreamingData(block.data(), static_cast<uint32_t>(block.size()), 4, 64);
            for (uint32_t i = 0; i < block.size(); ++i)
                mismatches += block[i] != PatternByte(item, i) ? 1 : 0;
        }
        else
        {
            uint32_t size = 1 + item % 40;
            const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetReadDataPointer(size, item % 3 == 0 ? 8 : 4));
            for (uint32_t i = 0; i < size; ++i)
                mismatches += bytes[i] != PatternByte(item, i) ? 1 : 0;
        }
        stream.ReadReleaseData();
    }
    writer.join();
    EXPECT_EQ(mismatches, 0u);
}

TEST(ThreadedStreamBuffer, StreamingDataSkippedByTheReaderKeepsBothSidesInStep)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 128, kMemTest);
    std::vector<uint8_t> block(1000, 9);
    std::thread writer(
        [&]
        {
            stream.WriteStreamingData(block.data(), 1000, 16, 48);
            stream.WriteValueType<uint32_t>(0xC0FFEE);
            stream.WriteSubmitData();
        });
    stream.ReadStreamingData(nullptr, 1000, 16, 48);
    stream.ReadReleaseData();
    EXPECT_EQ(stream.ReadValueType<uint32_t>(), 0xC0FFEEu);
    writer.join();
}

TEST(ThreadedStreamBufferDeathTest, ReadingPastTheEndOfAStreamWithoutAWriterThreadIsFatal)
{
    // Nothing more can arrive: waiting would hang on a semaphore such a stream does not have.
    uint8_t bytes[8] = {};
    ThreadedStreamBuffer view(bytes, sizeof(bytes));
    view.ReadValueType<uint64_t>();
    EXPECT_DEATH(view.ReadValueType<uint32_t>(), "past the end of a stream");
}

// A value larger than the whole buffer can never be written or arrive: fatal on both sides of a threaded stream,
// instead of a wait that never ends.
TEST(ThreadedStreamBufferDeathTest, AValueLargerThanAThreadedStreamIsFatal)
{
    struct Large
    {
        uint8_t bytes[96];
    };
    EXPECT_DEATH(
        {
            ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
            stream.ReadValueType<Large>();
        },
        "Read of 96 bytes past the end of a stream holding 64");
    EXPECT_DEATH(
        {
            ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64, kMemTest);
            stream.WriteValueType(Large{});
        },
        "Write of 96 bytes past the end of a stream holding 64");
}

namespace
{
std::atomic<uint32_t> s_SpinChecks{0};
std::atomic<uint32_t> s_SpinChecksAtSleep{0};

bool CountSpinCheck()
{
    s_SpinChecks.fetch_add(1);
    return false; // no reason to keep spinning
}

void RecordSpinChecksAtSleep(bool waiting)
{
    if (waiting && s_SpinChecksAtSleep.load() == 0)
        s_SpinChecksAtSleep.store(s_SpinChecks.load());
}
} // namespace

// A reader that finds no data spins the stream's spin count of pauses (one spin check each, plus the one that
// decides to sleep) before it sleeps; a count of 0 sends it to sleep at the first check.
TEST(ThreadedStreamBuffer, ReaderSleepsAfterItsSpinCount)
{
    for (const uint32_t spinCount : {0u, 50u, ThreadedStreamBuffer::kSpinCount})
    {
        SCOPED_TRACE(spinCount);
        ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 256, kMemTest);
        if (spinCount != ThreadedStreamBuffer::kSpinCount)
            stream.SetReaderSpinCount(spinCount);
        stream.SetReaderSpinHook(&CountSpinCheck);
        stream.SetReaderWaitNotification(&RecordSpinChecksAtSleep);
        s_SpinChecks = 0;
        s_SpinChecksAtSleep = 0;
        uint32_t value = 0;
        std::thread reader([&] { value = stream.ReadValueType<uint32_t>(); });
        while (s_SpinChecksAtSleep.load() == 0)
            std::this_thread::yield();
        stream.WriteValueType<uint32_t>(42);
        stream.WriteSubmitData();
        reader.join();
        EXPECT_EQ(value, 42u);
        EXPECT_EQ(s_SpinChecksAtSleep.load(), spinCount + 1);
    }
}

namespace
{
std::atomic<uint32_t> s_Ticks{0};
std::atomic<uint32_t> s_TicksAtSleep{0};

void CountTick(ThreadedStreamBuffer*)
{
    s_Ticks.fetch_add(1);
}

void RecordTicksAtSleep(bool waiting)
{
    if (waiting && s_TicksAtSleep.load() == 0)
        s_TicksAtSleep.store(s_Ticks.load() + 1); // + 1: the tick that follows the notification, before the sleep
}
} // namespace

// A reader that finds no data gives its consumed space back once when it starts waiting and once before it sleeps,
// not on every pause of its spin: that store on every pause kept the device thread busy pulling the writer's cache
// line.
TEST(ThreadedStreamBuffer, AWaitingReaderTicksOnceBeforeItsSpinAndOnceBeforeItSleeps)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 256, kMemTest);
    stream.SetReaderTickHook(&CountTick);
    stream.SetReaderWaitNotification(&RecordTicksAtSleep);
    s_Ticks = 0;
    s_TicksAtSleep = 0;
    uint32_t value = 0;
    std::thread reader([&] { value = stream.ReadValueType<uint32_t>(); });
    while (s_TicksAtSleep.load() == 0)
        std::this_thread::yield();
    stream.WriteValueType<uint32_t>(7);
    stream.WriteSubmitData();
    reader.join();
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(s_TicksAtSleep.load(), 2u);
    EXPECT_EQ(s_Ticks.load(), 2u);
}

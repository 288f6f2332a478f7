// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/Video/VideoReadBufferPool.h"

// Tests the pool that keeps released read buffers for reuse and frees them by age. The pool and
// its trim timer are global, so each test starts and ends with an empty pool. Timer ticks are
// manual: Tick fires the timers and then runs the low-priority queue, where the trimming takes
// place, so ages move in exact steps.
class VideoReadBufferPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        media::SetManualTimerTicks(true);
        ClearReadBufferPool();
    }
    void TearDown() override
    {
        ClearReadBufferPool();
        // Runs trim work that is still queued while ticks are manual, so it does not carry over
        // into the next test.
        media::GetGlobalMediaQueue(media::kMediaQueueLow).RunPending();
        media::SetManualTimerTicks(false);
    }
    /// One timer tick, run on the low-priority queue.
    static void Tick()
    {
        media::TickTimers();
        media::GetGlobalMediaQueue(media::kMediaQueueLow).RunPending();
    }
};

TEST_F(VideoReadBufferPoolTest, SizeClasses)
{
    // Class n holds buffers of 131072 × 2^n bytes, and a size goes to the smallest class that
    // fits. 131072 is still class 0, one byte more is class 1, and 16777216 = 131072 × 128 is
    // class 7.
    const std::pair<uint64_t, int> cases[] = {{1, 0},      {131072, 0},  {131073, 1},  {200000, 1},
                                              {262144, 1}, {1048576, 3}, {16777216, 7}};
    for (const auto& [size, sizeClass] : cases)
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(GetReadBufferSizeClass(size), sizeClass);
    }
    void* buffer = AcquireReadBuffer(200000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    // Writing the last byte of the class size checks that 200000 was rounded up to 262144.
    static_cast<uint8_t*>(buffer)[262143] = 1; // a whole 256 KiB buffer
    ReleaseReadBuffer(buffer, 200000);
    EXPECT_EQ(GetPooledReadBufferCount(1), 1u);
    void* small = AcquireReadBuffer(131072);
    static_cast<uint8_t*>(small)[131071] = 1;
    // A larger pooled buffer is not used for a smaller class, even when that class is empty.
    EXPECT_NE(small, buffer);
    ReleaseReadBuffer(small, 131072);
    EXPECT_EQ(GetPooledReadBufferCount(0), 1u);
}

TEST_F(VideoReadBufferPoolTest, TheMostRecentlyReturnedBufferIsReusedFirst)
{
    void* a = AcquireReadBuffer(1000);
    void* b = AcquireReadBuffer(1000);
    ReleaseReadBuffer(a, 1000);
    ReleaseReadBuffer(b, 1000);
    EXPECT_EQ(GetPooledReadBufferCount(), 2u);
    // 5000 and 1000 fall in the same class, so the sizes passed to acquire and release may differ
    // as long as their class agrees.
    EXPECT_EQ(AcquireReadBuffer(5000), b);
    EXPECT_EQ(AcquireReadBuffer(5000), a);
    EXPECT_EQ(GetPooledReadBufferCount(), 0u);
    ReleaseReadBuffer(a, 1000);
    ReleaseReadBuffer(b, 1000);
}

TEST_F(VideoReadBufferPoolTest, ALoneBufferIsFreedOnceItsAgeExceedsNine)
{
    ReleaseReadBuffer(AcquireReadBuffer(1000), 1000);
    EXPECT_TRUE(IsReadBufferTrimTimerRunning());
    media::GetGlobalMediaQueue(media::kMediaQueueLow).RunPending(); // the tick at start: age 0 → 1
    EXPECT_EQ(GetPooledReadBufferAge(0, 0), 1u);
    // The age is compared before it grows. On tick 10 the buffer has age 9, which does not exceed
    // the threshold 10 − 1 = 9, so it survives and turns 10.
    for (int tick = 2; tick <= 10; ++tick)
    {
        Tick();
        EXPECT_EQ(GetPooledReadBufferCount(), 1u) << tick;
    }
    EXPECT_EQ(GetPooledReadBufferAge(0, 0), 10u);
    Tick(); // age 10 > 9: freed, and the timer stops
    EXPECT_EQ(GetPooledReadBufferCount(), 0u);
    EXPECT_FALSE(IsReadBufferTrimTimerRunning());
    EXPECT_EQ(media::GetRunningTimerCount(), 0u);
}

TEST_F(VideoReadBufferPoolTest, ManyBuffersAreTrimmedOneThresholdStepPerBufferFreed)
{
    std::vector<void*> buffers;
    // All twelve are acquired before the first release; otherwise the same buffer would be handed
    // out again and the pool would hold one entry.
    for (int i = 0; i < 12; ++i)
        buffers.push_back(AcquireReadBuffer(1000));
    for (void* buffer : buffers)
        ReleaseReadBuffer(buffer, 1000);
    media::GetGlobalMediaQueue(media::kMediaQueueLow).RunPending(); // ages 1
    Tick();                                                         // ages 2
    // Twelve entries of age 2: threshold max(10 − 12, 1) = 1 → free one (threshold −1 → compared as 1), again, …
    // until the threshold reaches 2: −2, −1, 0, 1 free four, then 2 stops.
    Tick();
    EXPECT_EQ(GetPooledReadBufferCount(), 8u);
    // Eight entries of age 3: threshold 2, then 3: one freed.
    Tick();
    EXPECT_EQ(GetPooledReadBufferCount(), 7u);
    // The timer keeps running while buffers remain in the pool.
    EXPECT_TRUE(IsReadBufferTrimTimerRunning());
}

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsKitGlue.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Counts how often the dispatcher runs and releases the task. The counters are atomic because a
// worker may change them while the test's thread reads them, and release also calls the base class
// so the kit's own handling still takes place.
class CountingTask : public physkit::LightCpuTask
{
public:
    void run() override { runs.fetch_add(1); }
    const char* getName() const override { return "counting"; }
    void release() override
    {
        releases.fetch_add(1);
        LightCpuTask::release();
    }
    std::atomic<int> runs{0}, releases{0};
};
} // namespace

TEST(ErrorStream, PrefixesKitMessagesAndDropsWarningsOfTheKit)
{
    // Debug information is a plain log line; the other printed codes are errors that name the kit's source line.
    struct Case
    {
        uint32_t code;
        // Whether the message reaches the log at all, and below it whether the file and line are
        // added.
        bool printed;
        bool located;
    };
    const Case cases[] = {
        {physkit::ErrorCode::kDebugInfo, true, false},       {physkit::ErrorCode::kDebugWarning, false, false},
        {physkit::ErrorCode::kInvalidParameter, true, true}, {physkit::ErrorCode::kInvalidOperation, true, true},
        {physkit::ErrorCode::kInternalError, true, true},    {physkit::ErrorCode::kPerfWarning, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // A capture for each case, so text logged for an earlier code cannot satisfy or spoil the
        // checks of this one.
        LogCapture log;
        GetPhysicsErrorStream().reportError(c.code, "kit says hello", "KitFile.cpp", 42);
        EXPECT_EQ(log.Contains("[Physics.PhysX] kit says hello"), c.printed);
        EXPECT_EQ(log.Contains("Filename: KitFile.cpp Line: 42"), c.located) << log.Text();
        if (!c.printed)
        {
            // A dropped warning leaves nothing behind, not even a lone file line.
            EXPECT_TRUE(log.Text().empty());
        }
    }
}

TEST(ErrorStream, CutsTheTextAt10239Characters)
{
    const std::string longMessage(20000, 'x');
    LogCapture log;
    GetPhysicsErrorStream().reportError(physkit::ErrorCode::kInvalidParameter, longMessage.c_str(), "KitFile.cpp", 1);
    // The limit covers the prefix too. "[Physics.PhysX] " is 16 characters long, which leaves
    // 10223 of the 20000 x's.
    const std::string expected = std::string("[Physics.PhysX] ") + std::string(10239 - 16, 'x');
    EXPECT_TRUE(log.Contains(expected.c_str()));
    // One x more would make 10240 characters and must not be found, so the two checks together pin
    // the exact length.
    EXPECT_FALSE(log.Contains((expected + "x").c_str()));
}

TEST(MemoryStream, GrowsBy4096OrTwiceTheCountAndReadsBackWhatWasWritten)
{
    MemoryStream stream(kMemTempAlloc);
    EXPECT_EQ(stream.GetBufferLength(), 0u);
    // 5000 is more than 4096, so the first write shows the doubling, while the single byte written
    // to the small stream shows the minimum.
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    EXPECT_EQ(stream.write(bytes.data(), 5000), 5000u);
    // Twice the 5000 bytes needed is more than 4096, so the buffer becomes 10000 long. For one
    // byte, twice the count is 2 and 4096 wins.
    EXPECT_EQ(stream.GetBufferLength(), 10000u);
    EXPECT_EQ(stream.write(bytes.data(), 10), 10u);
    EXPECT_EQ(stream.GetBufferLength(), 10000u) << "10 more bytes fit without growing";
    EXPECT_EQ(stream.GetWrittenSize(), 5010u);
    MemoryStream small(kMemTempAlloc);
    small.write(bytes.data(), 1);
    EXPECT_EQ(small.GetBufferLength(), 4096u);
    // 6000 lies between the 5010 bytes written and the 10000 allocated, so the count returned
    // tells which of the two limits a read.
    std::vector<uint8_t> back(6000);
    EXPECT_EQ(stream.read(back.data(), 6000), 5010u) << "reads stop at the written size, not the buffer length";
    EXPECT_EQ(std::memcmp(back.data(), bytes.data(), 5000), 0);
    // The read position is now at the end, so a further read gives 0 bytes and no error.
    EXPECT_EQ(stream.read(back.data(), 1), 0u);
}

TEST(MemoryStream, InputStreamReadsAtMostItsLength)
{
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i)
        bytes[i] = uint8_t(i);
    MemoryStream input(bytes, 64);
    // Larger than the input, so a read that trusted the requested count would run past the 64
    // bytes.
    uint8_t out[100] = {};
    EXPECT_EQ(input.read(out, 100), 64u);
    EXPECT_EQ(out[63], 63);
    EXPECT_EQ(input.read(out, 100), 0u);
    MemoryStream owned(nullptr, 128); // allocates and frees its own block
    EXPECT_NE(owned.GetData(), nullptr);
    // A stream made with a length can be read up to that length without a write before it: 100 of
    // its 128 bytes are delivered.
    EXPECT_EQ(owned.read(out, 100), 100u);
}

TEST(PhysicsKitAllocator, HandsOutAlignedPhysicsMemory)
{
    void* block = GetPhysicsKitAllocator().allocate(100, "Type", "File.cpp", 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    GetPhysicsKitAllocator().deallocate(block);
}

TEST(PhysxJobDispatcher, ReportsWorkersPlusOneRunsMainThreadTasksAtOnceAndOthersAsJobs)
{
    InitializeJobSystem(4);
    // The count is the 4 workers plus one for the main thread, which runs tasks too.
    EXPECT_EQ(GetPhysxJobDispatcher().getWorkerCount(), 5u);
    physkit::TaskManager manager(&GetPhysxJobDispatcher());
    // The main thread would only wait for the job: it runs the task itself.
    CountingTask task;
    task.setContinuation(manager, nullptr);
    task.removeReference(); // drops to zero: submitted
    // There is no wait before this check: the task has run and been released by the time
    // removeReference returns.
    EXPECT_EQ(task.runs.load(), 1);
    EXPECT_EQ(task.releases.load(), 1);
    // From a worker it is a job of its own.
    CountingTask fromWorker;
    fromWorker.setContinuation(manager, nullptr);
    JobFence fence;
    // The last reference is dropped inside a job, so the submission to the dispatcher comes from
    // there and not from the test's own code.
    ScheduleJob(
        &fence, [](void* userData) { static_cast<CountingTask*>(userData)->removeReference(); }, &fromWorker);
    SyncFence(fence);
    // The fence covers the job that submits the task, not the task. The test therefore runs queued
    // jobs itself until the release is counted.
    while (fromWorker.releases.load() == 0)
        ExecuteOneQueuedJob();
    EXPECT_EQ(fromWorker.runs.load(), 1);
    ShutdownJobSystem();
    CleanupJobSystem();
}

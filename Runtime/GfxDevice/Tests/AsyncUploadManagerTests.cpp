// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Tests the upload ring on its own, then the path from queued request through file read to device
// upload, using real files in a temporary folder. Requests report to a log or a texture record
// owned by the test, reached through raw pointers that have to outlive the request.
// AsyncResourceUpload runs one step within a budget, while SyncAsyncResourceUpload steps until the
// given handle is finished. Reads run on the reader's thread, so a test either steps until the
// read is reported or syncs on its handle before checking results.
struct ClientLog
{
    std::vector<int> reads;                // success flag of each onRead
    std::vector<std::string> uploadedData; // first bytes of each upload
};

// Failed reads are recorded as well, as 0. The empty fence means there is no processing job to
// wait for before the upload.
JobFence RecordRead(bool success, const AsyncUploadArgs& args)
{
    static_cast<ClientLog*>(args.userData)->reads.push_back(success ? 1 : 0);
    return {};
}

// Copies at most eight bytes into a string during the call, so the log never points into upload
// memory. A 4-byte upload is kept whole, a 5 megabyte one only as its first eight bytes.
void RecordUpload(GfxDevice&, const AsyncUploadArgs& args)
{
    static_cast<ClientLog*>(args.userData)
        ->uploadedData.emplace_back(reinterpret_cast<const char*>(args.data), std::min<uint32_t>(args.size, 8));
}

// Describes eight bytes at offset 2, of which four are main data and four are extra. The file
// "..PIXELS.." is ten bytes long, so this range ends exactly at its end.
class FakeTextureRecord : public AsyncTextureUpload
{
public:
    const char* GetTextureName() const override { return "Crate"; }
    const char* GetResourcePath() const override { return m_Path.c_str(); }
    uint32_t GetResourceOffset() const override { return 2; }
    uint32_t GetMainSize() const override { return 4; }
    uint32_t GetTotalSize() const override { return 8; }
    void SetData(const AsyncUploadArgs& args) override { m_ExtraSize = args.extraSize; }
    JobFence StartProcessing() override { return {}; }
    bool Upload(GfxDevice&) override { return m_UploadResult; }
    TextureID GetTextureID() const override { return TextureID{33}; }
    const char* GetDebugName() const override { return nullptr; }
    // Only counts, because the tests keep their records on the stack and check that each is
    // recycled exactly once.
    void Recycle() override { ++m_Recycled; }

    std::string m_Path;
    bool m_UploadResult = true;
    uint32_t m_ExtraSize = 0;
    int m_Recycled = 0;
};

class AsyncUploadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // rather than a pointer to a literal.
        char pattern[] = "/tmp/korva-upload-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        CreateFileSystem();
        CreateAsyncReadManager();
        CreateAsyncUploadManager();
    }
    void TearDown() override
    {
        // Tears down in the reverse of the creation order, so the upload manager goes before the
        // reader and the reader before the file system.
        DestroyAsyncUploadManager();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        // rmdir removes only an empty folder, so the files written by the test have to go first.
        for (const std::string& file : m_Files)
            std::remove(file.c_str());
        rmdir(m_Folder.c_str());
    }

    std::string WriteFile(const std::string& name, const std::string& contents)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
        m_Files.push_back(path);
        return path;
    }

    AsyncUploadManager& Manager() { return *GetAsyncUploadManager(); }

    // Steps with a zero budget until the client heard of its read (the read itself runs on the reader's thread).
    void StepUntilRead(const ClientLog& log, size_t reads)
    {
        // The bound turns a read that never arrives into a failed assertion instead of an endless
        // loop, and sched_yield gives the reader's thread a chance to run between steps.
        for (int i = 0; i < 100000 && log.reads.size() < reads; ++i)
        {
            Manager().AsyncResourceUpload(*m_Device, 0, 4);
            sched_yield();
        }
        // A failing ASSERT returns only from this helper; the calling test carries on.
        ASSERT_EQ(log.reads.size(), reads);
    }

    ScopedTestGfxDevice m_Device;
    std::string m_Folder;
    std::vector<std::string> m_Files;
};
} // namespace

TEST(AsyncUploadRingBuffer, AllocationsNeverSplitAcrossTheEnd)
{
    AsyncUploadRingBuffer ring(16);
    uint8_t* base = ring.Allocate(10);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(ring.Allocate(8), nullptr); // 6 bytes left at the end, nothing free at the start
    // Read catches up with write at 10, so nothing is in use, yet the tail is still only 6 bytes.
    ring.Release(10);
    uint8_t* wrapped = ring.Allocate(8); // does not fit in the 6-byte tail: starts again at 0
    EXPECT_EQ(wrapped, base);
    EXPECT_EQ(ring.GetWritePosition(), 8u);
    // Read is 10 and write is 8, which leaves 10 - 8 - 1 = 1 byte. The spare byte keeps write from
    // reaching read, which would make a full ring look empty.
    EXPECT_EQ(ring.Allocate(2), nullptr); // wrapped: only read - write - 1 bytes, and read is at the end mark
    // Read stands at the mark where the data before the wrap ended, so the release starts again at
    // 0 and moves on to 8.
    ring.Release(8);
    EXPECT_EQ(ring.GetReadPosition(), 8u);
    // Read and write are both 8 and the ring is no longer wrapped, so the tail can be used up to
    // the last byte without a spare one.
    uint8_t* tail = ring.Allocate(8);
    EXPECT_EQ(tail, base + 8);
    ring.Release(8);
    EXPECT_EQ(ring.GetReadPosition(), 16u);
}

TEST_F(AsyncUploadTest, ZeroBudgetStepProcessesReadsButUploadsNothing)
{
    const std::string path = WriteFile("blob", "0123456789");
    ClientLog log;
    // Offset 2 and size 4 select "2345" from the ten digits.
    const AsyncUploadHandle handle = Manager().QueueAsyncUpload(path.c_str(), 2, 4, 0, {RecordRead, RecordUpload, &log});
    StepUntilRead(log, 1);
    EXPECT_EQ(log.reads, std::vector<int>{1});
    Manager().AsyncResourceUpload(*m_Device, 0, 4);
    EXPECT_TRUE(log.uploadedData.empty());
    // A finished read does not end the request; the handle turns stale only after the upload.
    EXPECT_FALSE(handle.IsStale());

    Manager().AsyncResourceUpload(*m_Device, 1000, 4);
    ASSERT_EQ(log.uploadedData.size(), 1u);
    EXPECT_EQ(log.uploadedData[0], "2345");
    EXPECT_TRUE(handle.IsStale());

    // All work done: the ring update that follows the uploads frees the ring and zeroes the counters.
    EXPECT_EQ(Manager().GetRing(), nullptr);
    EXPECT_EQ(Manager().GetRingSize(), 0u);
    EXPECT_EQ(Manager().GetReadsIssued(), 0u);
    EXPECT_EQ(Manager().GetUploadsCompleted(), 0u);
    EXPECT_EQ(Manager().GetQueuedCount(), 0u);
}

TEST_F(AsyncUploadTest, LargeRequestStallsThenRunsOnARebuiltRing)
{
    const std::string path = WriteFile("big", std::string(5 * AsyncUploadManager::kMegabyte, 'k'));
    ClientLog log;
    const AsyncUploadHandle handle =
        Manager().QueueAsyncUpload(path.c_str(), 0, 5 * AsyncUploadManager::kMegabyte, 0, {RecordRead, RecordUpload, &log});
    // The first step creates the default ring of 4 megabytes, finds that the request cannot fit
    // and only notes the size it needs. The read has to wait for the next step.
    Manager().AsyncResourceUpload(*m_Device, 2, 4);
    EXPECT_EQ(Manager().GetRingSize(), 4 * AsyncUploadManager::kMegabyte);
    EXPECT_EQ(Manager().GetRing()->GetCapacity(), 4 * AsyncUploadManager::kMegabyte);
    EXPECT_EQ(Manager().GetReadsIssued(), 0u); // stalled
    EXPECT_EQ(Manager().GetRequestedRingSize(), 5 * AsyncUploadManager::kMegabyte);

    Manager().AsyncResourceUpload(*m_Device, 2, 4);
    EXPECT_EQ(Manager().GetRingSize(), 5 * AsyncUploadManager::kMegabyte);
    // The ring's own capacity is larger than the size the manager reports: 8 megabytes for the 5
    // asked for.
    EXPECT_EQ(Manager().GetRing()->GetCapacity(), 8 * AsyncUploadManager::kMegabyte);
    EXPECT_EQ(Manager().GetPeakRingSize(), 5 * AsyncUploadManager::kMegabyte);
    EXPECT_EQ(Manager().GetReadsIssued(), 1u);

    // Goes through the device with the bare request and version, and ends up finishing the same
    // request as a call on the manager would.
    m_Device->SyncAsyncResourceUpload(4, handle.request, handle.version);
    EXPECT_TRUE(handle.IsStale());
    ASSERT_EQ(log.uploadedData.size(), 1u);
    EXPECT_EQ(log.uploadedData[0], "kkkkkkkk");

    // Syncing a finished request runs no step.
    const int steps = Manager().GetStepCount();
    Manager().SyncAsyncResourceUpload(*m_Device, 4, handle);
    EXPECT_EQ(Manager().GetStepCount(), steps);
}

TEST_F(AsyncUploadTest, QueuedPathIsCopied)
{
    const std::string path = WriteFile("copied", "abcdefgh");
    ClientLog log;
    std::string callerPath = path; // the caller's string goes away before the read starts
    const AsyncUploadHandle handle = Manager().QueueAsyncUpload(callerPath.c_str(), 4, 4, 0, {RecordRead, RecordUpload, &log});
    // shrink_to_fit need not free anything, so the characters are overwritten first. No step has
    // run yet, so a kept pointer could no longer lead to the file.
    callerPath.assign(callerPath.size(), 'x');
    callerPath.clear();
    callerPath.shrink_to_fit();
    Manager().SyncAsyncResourceUpload(*m_Device, 4, handle);
    EXPECT_EQ(log.reads, std::vector<int>{1});
    ASSERT_EQ(log.uploadedData.size(), 1u);
    EXPECT_EQ(log.uploadedData[0], "efgh");
}

TEST_F(AsyncUploadTest, TextureUploadsReportFailedReadsAndUploads)
{
    FakeTextureRecord missing;
    // This file is never created, so the read itself fails.
    missing.m_Path = m_Folder + "/missing.res";
    const AsyncUploadHandle failed = QueueTextureUpload(&missing);
    {
        LogCapture log;
        Manager().SyncAsyncResourceUpload(*m_Device, 4, failed);
        EXPECT_TRUE(log.Contains(("async texture load: failed to load Crate from " + missing.m_Path + "\n").c_str()))
            << log.Text();
    }
    EXPECT_TRUE(failed.IsStale());
    // A failed read still finishes the request and gives the record back, once.
    EXPECT_EQ(missing.m_Recycled, 1);

    FakeTextureRecord refused;
    refused.m_Path = WriteFile("texture.res", "..PIXELS..");
    refused.m_UploadResult = false;
    const AsyncUploadHandle handle = QueueTextureUpload(&refused);
    LogCapture log;
    Manager().SyncAsyncResourceUpload(*m_Device, 4, handle);
    EXPECT_TRUE(log.Contains("AsyncResourceUpload failed."));
    // The extra size is total minus main, 8 - 4.
    EXPECT_EQ(refused.m_ExtraSize, 4u);
    EXPECT_EQ(refused.m_Recycled, 1);
}

namespace
{
// Register is given a plain function without user data, so the count has to live outside the test.
// It is reset at the start of the test that uses it.
int s_WaitRounds = 0;
void CountWaitRound()
{
    ++s_WaitRounds;
}
} // namespace

TEST_F(AsyncUploadTest, WaitCallbacksRunOnlyWhileTheDeviceThreadWaits)
{
    const std::string path = WriteFile("waited", "abcdefgh");
    ClientLog log;
    s_WaitRounds = 0;
    Manager().GetWaitCallbacks().Register(CountWaitRound);

    // Another thread's wait serves nothing on the device's behalf.
    const AsyncUploadHandle other = Manager().QueueAsyncUpload(path.c_str(), 0, 4, 0, {RecordRead, RecordUpload, &log});
    std::thread waiter([&] { Manager().SyncAsyncResourceUpload(*m_Device, 4, other); });
    // Joining first means the log and the counter are read only after the other thread is done
    // with them.
    waiter.join();
    EXPECT_TRUE(other.IsStale());
    EXPECT_EQ(s_WaitRounds, 0);

    // Makes the test's own thread the device thread, so the same kind of wait now runs the
    // callbacks.
    SetRealGfxDeviceThread();
    const AsyncUploadHandle own = Manager().QueueAsyncUpload(path.c_str(), 4, 4, 0, {RecordRead, RecordUpload, &log});
    Manager().SyncAsyncResourceUpload(*m_Device, 4, own);
    EXPECT_TRUE(own.IsStale());
    // The number of rounds depends on how long the read takes, so only a lower bound can be
    // checked.
    EXPECT_GE(s_WaitRounds, 1);
    ASSERT_EQ(log.uploadedData.size(), 2u);
    EXPECT_EQ(log.uploadedData[1], "efgh");
    Manager().GetWaitCallbacks().Unregister(CountWaitRound);
}

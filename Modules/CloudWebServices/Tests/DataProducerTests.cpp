// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudJobScheduler.h"
#include "Modules/CloudWebServices/Public/DataProducer.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"

namespace DataProducerTests
{
using CloudWebService::DataProducer;
using CloudWebService::EventRecord;
using CloudWebService::SessionContainer;

// Runs jobs only when the test says so, one at a time, in order.
class ManualScheduler : public CloudWebService::ICloudJobScheduler
{
public:
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool ScheduleJob(JobFunc* function, void* userData) override
    {
        m_Jobs.push_back({function, userData});
        return true;
    }
    bool RunOne()
    {
        if (m_Jobs.empty())
            return false;
        const JobDescription job = m_Jobs.front();
        m_Jobs.pop_front();
        job.m_Function(job.m_UserData);
        return true;
    }
    void RunAll()
    {
        while (RunOne())
        {
        }
    }
    size_t Pending() const { return m_Jobs.size(); }

private:
    std::deque<JobDescription> m_Jobs;
};

// Records what it hears as "archived:<n>" / "closed:<n>:<group key>"; keeps containers when asked to.
class RecordingListener : public CloudWebService::IDataProducerListener
{
public:
    void OnContainerArchived(SessionContainer& container) override
    {
        calls.push_back("archived:" + std::to_string(container.events.size()));
    }
    void OnContainerClosed(SessionContainer& container) override
    {
        calls.push_back("closed:" + std::to_string(container.events.size()) + ":" + container.groupKey.c_str());
        if (hold)
            container.heldByDispatcher = true;
    }
    std::vector<std::string> calls;
    bool hold = false;
};

class DataProducerTest : public CloudTestSupport::CloudFolderFixture
{
protected:
    void SetUp() override
    {
        CloudFolderFixture::SetUp();
        ASSERT_TRUE(m_Producer.Initialize(m_Folder.c_str(), &m_Scheduler));
        m_Producer.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        m_Scheduler.RunAll();
        m_Producer.Shutdown();
        for (int i = 0; i < DataProducer::kContainerCount; ++i)
            m_Producer.GetContainer(i).Reset();
        CloudFolderFixture::TearDown();
    }

    void Queue(const std::string& text, uint32_t flags = 0, int32_t dispatchType = 0, const char* url = "")
    {
        EventRecord* record = EventRecord::Create(text.c_str(), text.size(), flags, dispatchType, url);
        EXPECT_TRUE(m_Producer.QueueEvent(record));
        record->Release();
    }
    // Every event line of every archive folder.
    size_t CountArchivedLines()
    {
        size_t lines = 0;
        for (const auto& folder : std::filesystem::directory_iterator(m_Folder))
        {
            const std::string events = ReadText(folder.path().string() + "/e");
            if (events != "<missing>")
                lines += std::count(events.begin(), events.end(), '\n');
        }
        return lines;
    }
    size_t CountFolders() { return std::distance(std::filesystem::directory_iterator(m_Folder), {}); }

    ManualScheduler m_Scheduler;
    RecordingListener m_Listener;
    DataProducer m_Producer;
};

TEST_F(DataProducerTest, StatesGateTheOperations)
{
    EXPECT_FALSE(m_Producer.Initialize(m_Folder.c_str(), &m_Scheduler));
    EXPECT_FALSE(m_Producer.Pause(false));
    EXPECT_FALSE(m_Producer.Stop());
    EventRecord* record = EventRecord::Create("{}", 2, 0, 0, nullptr);
    EXPECT_FALSE(m_Producer.QueueEvent(record));
    EXPECT_EQ(record->refCount.load(), 1);
    record->Release();
    EXPECT_TRUE(m_Producer.Start("{\"h\":1}", 300, 300));
    EXPECT_TRUE(m_Producer.Start("{\"h\":2}", 1, 1)); // running: no change
    EXPECT_TRUE(m_Producer.Pause(false));
    EXPECT_EQ(m_Producer.GetState(), DataProducer::kStatePaused);
    EXPECT_TRUE(m_Producer.Stop());
    EXPECT_EQ(m_Producer.GetState(), DataProducer::kStateStopped);
    EXPECT_TRUE(m_Producer.Shutdown());
    EXPECT_FALSE(m_Producer.Shutdown());
    EXPECT_FALSE(m_Producer.Start("{}", 1, 1));
}

TEST_F(DataProducerTest, TheMaxQueueEventClosesItsContainerInTheSameJob)
{
    ASSERT_TRUE(m_Producer.Start("{\"h\":1}", 300, 300));
    for (int i = 0; i < 300; ++i)
        Queue("{\"i\":" + std::to_string(i) + "}");
    for (int i = 0; i < 299; ++i)
        ASSERT_TRUE(m_Scheduler.RunOne());
    EXPECT_TRUE(m_Listener.calls.empty());
    EXPECT_EQ(m_Producer.GetCurrentIndex(), 0);
    ASSERT_TRUE(m_Scheduler.RunOne());
    EXPECT_EQ(m_Listener.calls, std::vector<std::string>{"closed:300:"});
    EXPECT_EQ(m_Producer.GetCurrentIndex(), DataProducer::kNoContainer);
    EXPECT_EQ(CountArchivedLines(), 300u);
}

TEST_F(DataProducerTest, EventFlagsCloseOrArchiveTheContainer)
{
    ASSERT_TRUE(m_Producer.Start("{\"h\":1}", 300, 300));
    Queue("{\"deviceInfo\":1}", 2); // first event, archive: heard
    Queue("{\"deviceInfo\":2}", 2); // not first: archived, not heard
    m_Scheduler.RunAll();
    EXPECT_EQ(m_Listener.calls, std::vector<std::string>{"archived:1"});
    EXPECT_EQ(m_Producer.GetCurrentIndex(), 0);
    const std::string folder = m_Folder + "/" + m_Producer.GetContainer(0).folderName.c_str();
    EXPECT_EQ(ReadText(folder + "/e"), "(2){\"deviceInfo\":1}\n(2){\"deviceInfo\":2}\n");
    EXPECT_EQ(ReadText(folder + "/s"), "{\"h\":1}");

    Queue("{\"appStart\":1}", 1);
    m_Scheduler.RunAll();
    EXPECT_EQ(m_Listener.calls, (std::vector<std::string>{"archived:1", "closed:3:"}));
    EXPECT_EQ(m_Producer.GetCurrentIndex(), DataProducer::kNoContainer);
    EXPECT_EQ(ReadText(folder + "/e"), "(2){\"deviceInfo\":1}\n(2){\"deviceInfo\":2}\n(1){\"appStart\":1}\n");
}

TEST_F(DataProducerTest, DispatchGroupsGetContainersOfTheirOwn)
{
    ASSERT_TRUE(m_Producer.Start("{}", 300, 300));
    Queue("{\"a\":0}", 0, 0);
    Queue("{\"a\":2}", 0, 2);
    m_Scheduler.RunAll();
    EXPECT_TRUE(m_Producer.Flush());
    m_Scheduler.RunAll();
    EXPECT_EQ(m_Listener.calls, (std::vector<std::string>{"closed:1:", "closed:1:2"}));

    m_Listener.calls.clear();
    Queue("{\"u\":1}", 0, 3, "http://127.0.0.1/one");
    Queue("{\"u\":2}", 0, 3, "http://127.0.0.1/one");
    m_Scheduler.RunAll();
    m_Producer.Flush();
    m_Scheduler.RunAll();
    EXPECT_EQ(m_Listener.calls, (std::vector<std::string>{"closed:1:3|http://127.0.0.1/one", "closed:1:3|http://127.0.0.1/one"}));
}

TEST_F(DataProducerTest, TimeoutClosesAtTheFirstFrameAtOrAfterItsEndAndPauseStopsIt)
{
    ASSERT_TRUE(m_Producer.Start("{}", 300, 300));
    Queue("{\"a\":1}");
    m_Scheduler.RunAll();
    m_Producer.UpdateAt(10); // the first frame that sees the container starts its clock
    m_Producer.UpdateAt(309);
    EXPECT_EQ(m_Scheduler.Pending(), 0u);
    m_Producer.UpdateAt(310);
    EXPECT_EQ(m_Scheduler.Pending(), 1u);
    m_Scheduler.RunAll();
    EXPECT_EQ(m_Listener.calls, std::vector<std::string>{"closed:1:"});

    // The same slot taken again within the same second is a new container: its clock starts at the next frame.
    // Paused: the clock does not run.
    m_Listener.calls.clear();
    Queue("{\"a\":2}");
    m_Scheduler.RunAll();
    m_Producer.UpdateAt(400);
    ASSERT_TRUE(m_Producer.Pause(false));
    m_Producer.UpdateAt(800);
    EXPECT_EQ(m_Scheduler.Pending(), 0u);
    EXPECT_TRUE(m_Listener.calls.empty());
}

TEST_F(DataProducerTest, TimeoutForAContainerClosedMeanwhileDoesNothing)
{
    ASSERT_TRUE(m_Producer.Start("{}", 300, 300));
    Queue("{\"a\":1}");
    m_Scheduler.RunAll();
    m_Producer.UpdateAt(0);
    m_Producer.UpdateAt(300); // queues the timeout close
    m_Producer.Flush();       // ... behind which the container is closed and a new one taken
    Queue("{\"a\":2}");
    SessionContainer::SetNextIdCounter(0);
    CloudTestSupport::SetFakeTimeMilliseconds(1700000100000ull);
    m_Scheduler.RunOne(); // the timeout close: still the same container, closed
    m_Scheduler.RunAll(); // the flush finds nothing; the new event opens slot 0 again
    EXPECT_EQ(m_Listener.calls, std::vector<std::string>{"closed:1:"});
    EXPECT_EQ(m_Producer.GetCurrentIndex(), 0);
}

TEST_F(DataProducerTest, StopLetsTheLastPendingAdditionCloseTheContainer)
{
    ASSERT_TRUE(m_Producer.Start("{}", 300, 300));
    Queue("{\"a\":1}");
    Queue("{\"a\":2}");
    Queue("{\"a\":3}");
    ASSERT_TRUE(m_Producer.Stop());
    m_Scheduler.RunOne();
    m_Scheduler.RunOne();
    EXPECT_EQ(m_Producer.GetCurrentIndex(), 0);
    m_Scheduler.RunOne();
    EXPECT_EQ(m_Producer.GetCurrentIndex(), DataProducer::kNoContainer);
    EXPECT_TRUE(m_Listener.calls.empty()); // stopped: written, not offered
    EXPECT_EQ(CountArchivedLines(), 3u);
}

// Every slot held by a dispatcher that cannot send: events go into overflow folders, none is lost.
TEST_F(DataProducerTest, EventsAreStoredWhenEveryContainerIsHeld)
{
    m_Listener.hold = true;
    ASSERT_TRUE(m_Producer.Start("{}", 300, 300));
    for (int i = 0; i < 2000; ++i)
        Queue("{\"i\":" + std::to_string(i) + "}", i % 250 == 249 ? 1 : 0);
    m_Scheduler.RunAll();
    EXPECT_EQ(CountArchivedLines(), 2000u);
    EXPECT_EQ(m_Listener.calls.size(), 4u);
    // 4 held containers of 250 events, then 1 000 events in overflow folders of at most 300.
    EXPECT_EQ(CountFolders(), 8u);
}
// The thread suite: the main thread queues, pauses and drives the clock while the scheduler's worker fills and
// closes containers; every event reaches disk.
class DataProducerThreads : public CloudTestSupport::CloudFolderFixture
{
protected:
    void SetUp() override
    {
        CloudFolderFixture::SetUp();
        JobQueue::CreateJobPools();
        ASSERT_TRUE(m_Scheduler.Start());
    }
    void TearDown() override
    {
        m_Scheduler.Stop();
        JobQueue::DestroyJobPools();
        CloudFolderFixture::TearDown();
    }

    CloudWebService::CloudJobScheduler m_Scheduler;
};

TEST_F(DataProducerThreads, EventsQueuedWhileTheWorkerFillsAllReachDisk)
{
    DataProducer producer;
    ASSERT_TRUE(producer.Initialize(m_Folder.c_str(), &m_Scheduler));
    ASSERT_TRUE(producer.Start("{}", 50, 1));
    for (uint32_t i = 0; i < 1000; ++i)
    {
        const std::string text = "{\"i\":" + std::to_string(i) + "}";
        EventRecord* record = EventRecord::Create(text.c_str(), text.size(), i % 97 == 0 ? 1 : 0, i % 300 == 0 ? 2 : 0, nullptr);
        ASSERT_TRUE(producer.QueueEvent(record));
        record->Release();
        producer.UpdateAt(i / 100);
        if (i % 250 == 0)
            producer.Flush();
    }
    ASSERT_TRUE(producer.Stop());
    ASSERT_TRUE(m_Scheduler.Stop());
    size_t lines = 0;
    for (const auto& folder : std::filesystem::directory_iterator(m_Folder))
    {
        const std::string events = ReadText(folder.path().string() + "/e");
        lines += std::count(events.begin(), events.end(), '\n');
    }
    EXPECT_EQ(lines, 1000u);
    producer.Shutdown();
}
} // namespace DataProducerTests

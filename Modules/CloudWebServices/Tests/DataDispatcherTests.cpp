// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dispatcher against the local HTTP server on 127.0.0.1, over archive folders in a scratch folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudClock.h"
#include "Modules/CloudWebServices/Public/CloudJobScheduler.h"
#include "Modules/CloudWebServices/Public/DataDispatcher.h"
#include "Modules/CloudWebServices/Tests/CloudServerFixture.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace DataDispatcherTests
{
using CloudWebService::DataDispatcher;
using CloudWebService::DispatcherConfig;
using CloudWebService::EventRecord;
using CloudWebService::SessionContainer;

constexpr uint32_t kNow = 1700000000;
std::atomic<uint32_t> s_Uptime{0};
std::atomic<int> s_FolderCounter{0};

uint32_t ReadFakeUptime()
{
    return s_Uptime.load();
}

class DataDispatcherTest : public CloudTestSupport::CloudServerFixture
{
protected:
    void SetUp() override
    {
        CloudServerFixture::SetUp();
        CloudTestSupport::SetFakeTimeMilliseconds(uint64_t(kNow) * 1000);
        CloudTestSupport::UseFakeClock();
        s_Uptime = 100;
        CloudWebService::SetCloudUptimeClock(&ReadFakeUptime);
        m_Folder = std::string(TestRunFolder()) + "/dispatch" + std::to_string(s_FolderCounter.fetch_add(1));
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        m_Config.formatOneUrl = ("http://127.0.0.1:" + std::to_string(m_Server.Port()) + "/v1/events").c_str();
        m_Config.maxPerRequest = 30;
        for (int32_t delay : {1, 2, 30, 60, 120, 300})
            m_Config.retryDelays.push_back(delay);
        ASSERT_TRUE(m_Scheduler.Start());
        ASSERT_TRUE(m_Dispatcher.Initialize(m_Folder.c_str(), m_Buffer, sizeof(m_Buffer), &m_Scheduler, &m_Client));
    }
    void TearDown() override
    {
        m_Dispatcher.Stop();
        m_Dispatcher.Shutdown();
        m_Scheduler.Stop();
        m_Client.ReleaseRequest();
        CloudWebService::SetCloudUptimeClock(nullptr);
        CloudWebService::SetCloudClock(nullptr);
        CloudServerFixture::TearDown();
    }

    // An archive folder written the way the producer writes it; returns its name.
    std::string Archive(uint32_t creationTime, int events, const char* header)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < events; ++i)
            texts.push_back("{\"i\":" + std::to_string(i) + "}");
        return Archive(creationTime, texts, header);
    }
    std::string Archive(uint32_t creationTime, const std::vector<std::string>& texts, const char* header)
    {
        CloudTestSupport::SetFakeTimeMilliseconds(uint64_t(creationTime) * 1000);
        SessionContainer container;
        container.archiveRoot = m_Folder.c_str();
        container.header = header;
        container.headerDirty = true;
        for (const std::string& text : texts)
        {
            EventRecord* record = EventRecord::Create(text.c_str(), text.size(), 0, 0, nullptr);
            container.AddEvent(record);
            record->Release();
        }
        EXPECT_TRUE(container.Archive());
        CloudTestSupport::SetFakeTimeMilliseconds(uint64_t(kNow) * 1000);
        return container.folderName.c_str();
    }
    static std::string Body(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }
    static std::string Header(const std::string& request, const std::string& name)
    {
        const size_t start = request.find("\r\n" + name + ": ");
        if (start == std::string::npos)
            return "<none>";
        const size_t value = start + name.size() + 4;
        return request.substr(value, request.find("\r\n", value) - value);
    }
    static std::string Events(int first, int last)
    {
        std::string text;
        for (int i = first; i < last; ++i)
            text += (i == first ? "" : ",") + std::string("{\"i\":") + std::to_string(i) + "}";
        return text;
    }

    std::string m_Folder;
    DispatcherConfig m_Config;
    CloudWebService::CloudJobScheduler m_Scheduler;
    CloudWebService::WebRequestRestClient m_Client;
    DataDispatcher m_Dispatcher;
    char m_Buffer[2048];
};

TEST_F(DataDispatcherTest, ContainerIsSentInBatchesAndItsFolderDeleted)
{
    m_Server.SetRoute("/v1/events", {200, {}, "", false});
    const std::string folder = Archive(kNow - 10, 45, "{\"h\":1}");
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(WaitFor([&] { return m_Server.Requests().size() == 2 && !std::filesystem::exists(m_Folder + "/" + folder); }));
    ASSERT_TRUE(WaitFor([&] { return m_Dispatcher.IsIdle(); }));
    const std::vector<std::string> requests = m_Server.Requests();
    EXPECT_EQ(Body(requests[0]), "{\"header\":{\"h\":1},\"events\":[" + Events(0, 30) + "]}");
    EXPECT_EQ(Header(requests[0], "event_count"), "30");
    EXPECT_EQ(Header(requests[0], "data_retry_count"), "1");
    EXPECT_EQ(Header(requests[0], "continuous_request"), "1");
    EXPECT_EQ(Header(requests[0], "expired_session_dropped"), "0");
    EXPECT_EQ(Header(requests[0], "data_block_id").size(), 32u);
    EXPECT_EQ(Body(requests[1]), "{\"header\":{\"h\":1},\"events\":[" + Events(30, 45) + "]}");
    EXPECT_EQ(Header(requests[1], "event_count"), "15");
    EXPECT_EQ(Header(requests[1], "continuous_request"), "2");
}

TEST_F(DataDispatcherTest, InvalidTextsAreLeftOutAndRemovedWithTheirBatch)
{
    // The first batch of three holds no valid event: it is removed unsent and the next one is built at once; of
    // that one the text that is not JSON is left out of the body but removed with the accepted batch.
    m_Server.SetRoute("/v1/events", {200, {}, "", false});
    m_Config.maxPerRequest = 3;
    const std::string folder = Archive(kNow - 10, {"x", "(1)", "y", "{\"a\":1}", "not json", "{\"c\":3}"}, "{\"h\":1}");
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(m_Folder + "/" + folder); }));
    ASSERT_TRUE(WaitFor([&] { return m_Dispatcher.IsIdle(); }));
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Body(requests[0]), "{\"header\":{\"h\":1},\"events\":[{\"a\":1},{\"c\":3}]}");
    EXPECT_EQ(Header(requests[0], "event_count"), "2");
}

TEST_F(DataDispatcherTest, RetriedStatusesAreSentAgainAfterTheBackoff)
{
    for (int code : {500, 408, 429})
    {
        SCOPED_TRACE(code);
        m_Server.SetRoute("/v1/events", {code, {}, "", false});
        const std::string folder = Archive(kNow - 10, 2, "");
        const size_t before = m_Server.Requests().size();
        if (m_Dispatcher.GetState() != DataDispatcher::kStateStarted)
            ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
        else
            m_Dispatcher.Kick();
        ASSERT_TRUE(WaitFor([&] { return m_Dispatcher.GetRetryDelay() == 2; }));
        EXPECT_EQ(m_Server.Requests().size(), before + 1);
        m_Server.SetRoute("/v1/events", {200, {}, "", false});
        m_Dispatcher.UpdateAt(s_Uptime + 1);
        EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 2u); // not yet
        s_Uptime += 2;
        m_Dispatcher.UpdateAt(s_Uptime);
        ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(m_Folder + "/" + folder) && m_Dispatcher.IsIdle(); }));
        const std::vector<std::string> requests = m_Server.Requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(Body(requests[before + 1]), Body(requests[before]));
        EXPECT_EQ(Header(requests[before + 1], "data_retry_count"), "2");
    }
}

TEST_F(DataDispatcherTest, ExpiredFolderIsDroppedUnsentAndCounted)
{
    m_Server.SetRoute("/v1/events", {200, {}, "", false});
    const std::string expired = Archive(kNow - 31 * 86400, 3, "");
    const std::string fresh = Archive(kNow - 10, 1, "");
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(m_Folder + "/" + fresh) && m_Dispatcher.IsIdle(); }));
    EXPECT_FALSE(std::filesystem::exists(m_Folder + "/" + expired));
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Body(requests[0]), "{\"events\":[{\"i\":0}]}");
    EXPECT_EQ(Header(requests[0], "expired_session_dropped"), "1");
}
TEST_F(DataDispatcherTest, TheRequestAfterMaxContinuousWaitsThePause)
{
    m_Server.SetRoute("/v1/events", {200, {}, "", false});
    m_Config.maxPerRequest = 1;
    m_Config.maxContinuous = 20;
    m_Config.continuousPause = 60;
    const std::string folder = Archive(kNow - 10, 22, "");
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(WaitFor([&] { return m_Server.Requests().size() == 20 && m_Dispatcher.GetRetryDelay() == 60; }));
    s_Uptime += 59;
    m_Dispatcher.UpdateAt(s_Uptime);
    // Still waiting: a due wait would have been cleared by this update, with the post queued.
    EXPECT_EQ(m_Dispatcher.GetRetryDelay(), 60u);
    EXPECT_EQ(m_Server.Requests().size(), 20u);
    s_Uptime += 1;
    m_Dispatcher.UpdateAt(s_Uptime);
    ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(m_Folder + "/" + folder) && m_Dispatcher.IsIdle(); }));
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 22u);
    EXPECT_EQ(Header(requests[19], "continuous_request"), "20");
    EXPECT_EQ(Body(requests[20]), "{\"events\":[{\"i\":20}]}");
    EXPECT_EQ(Header(requests[20], "continuous_request"), "1");
    EXPECT_EQ(Header(requests[21], "continuous_request"), "2");
}

TEST_F(DataDispatcherTest, TheProducersOpenFolderIsNeverLoaded)
{
    m_Server.SetRoute("/v1/events", {200, {}, "", false});
    const std::string older = Archive(kNow - 20, 1, "");
    const std::string open = Archive(kNow - 10, 1, "");
    const std::string newer = Archive(kNow - 5, 1, "");
    SessionContainer producerContainer;
    producerContainer.folderName = open.c_str();
    m_Dispatcher.OnContainerArchived(producerContainer);
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(m_Folder + "/" + older) && m_Dispatcher.IsIdle(); }));
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/" + open));
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/" + newer)); // behind the open folder: not visited
}
} // namespace DataDispatcherTests

namespace DataDispatcherTests
{
// A stop while a batch is on its way takes effect at its response: the container goes back to disk with what is
// left, and a later start sends the rest. The server serves one connection at a time, in the order they were
// made (the listener's queue), so a silent connection made first holds the batch's answer back until the
// dispatcher was stopped.
TEST_F(DataDispatcherTest, AStopDuringABatchKeepsTheRestForTheNextStart)
{
    m_Server.SetRoute("/v1/events", {200, {}, "", false});
    const std::string folder = Archive(kNow - 10, 45, "{\"h\":1}");
    const int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_Server.Port());
    ASSERT_EQ(connect(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(WaitFor([&] { return !m_Dispatcher.IsIdle(); }));
    ASSERT_TRUE(m_Dispatcher.Stop());
    close(blocker); // now the batch is answered, after the stop
    ASSERT_TRUE(WaitFor([&] { return m_Dispatcher.IsIdle(); })) << "the response released the container";
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
    ASSERT_TRUE(WaitFor([&] { return m_Server.Requests().size() == 2 && !std::filesystem::exists(m_Folder + "/" + folder); }));
    EXPECT_EQ(Body(m_Server.Requests()[1]), "{\"header\":{\"h\":1},\"events\":[" + Events(30, 45) + "]}");
}
} // namespace DataDispatcherTests

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudServiceHandler.h"
#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/CloudWebServices/Tests/CloudServerFixture.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace CloudWebServicesManagerTests
{
using CloudWebService::CloudServiceHandler;
using CloudWebService::CloudWebServicesManager;

// Records what the handler reports, from whichever thread reports it.
class RecordingHandlerListener : public CloudWebService::ICloudServiceHandlerListener
{
public:
    // Turns a report into one line of text, so that a test can compare a whole sequence of
    // reports, their order included, with a list of strings.
    void OnFileDownloaded(const core::string& name, const core::string& entityTag, bool modified, uint32_t responseCode) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("downloaded " + std::string(name.c_str()) + " tag=" + entityTag.c_str() +
                         " modified=" + (modified ? "1" : "0") + " code=" + std::to_string(responseCode));
    }
    void OnFileRead(const core::string& name, const core::string& content, bool succeeded) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("read " + std::string(name.c_str()) + " " + (succeeded ? "ok" : "failed") + " " + content.c_str());
    }
    // Returns a copy made under the lock, so a test can look through it while another thread adds
    // reports.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    // Guards events; while reports can still come in, read them through Events() and not directly.
    std::mutex mutex;
    std::vector<std::string> events;
};

// A manager in slot 17 over a scratch output folder and the local server.
class CloudWebServicesManagerTest : public CloudTestSupport::CloudServerFixture
{
protected:
    void SetUp() override
    {
        CloudServerFixture::SetUp();
        m_Output = std::string(TestRunFolder()) + "/manager-output";
        // Each test uses this same path, so files of the previous one, such as a cached config,
        // would otherwise be found again.
        std::filesystem::remove_all(m_Output);
        SetPlayerOutputFolder(m_Output.c_str());
        m_Service = m_Output + "/Library/Korva/abc/Analytics";
        m_Manager = KORVA_NEW(CloudWebServicesManager, kMemCloudService)(kMemCloudService);
        // The update step, CloudWebServicesUpdate, is called without a manager, so the tests need
        // theirs registered here before they run frames.
        SetManagerInTable(kManagerCloudWebServices, m_Manager);
    }
    void TearDown() override
    {
        // The manager goes first, while the output folder and the network are still in place.
        // Clearing the slot next keeps the table from holding a pointer to the deleted manager.
        KORVA_DELETE(m_Manager, kMemCloudService);
        SetManagerInTable(kManagerCloudWebServices, nullptr);
        SetPlayerOutputFolder("");
        CloudServerFixture::TearDown();
    }

    std::string Address(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Server.Port()) + path; }

    // The pointer is borrowed from the manager; a test that keeps it past ReleaseAllHandlers has
    // to call AddRef.
    CloudServiceHandler* MakeAnalyticsHandler()
    {
        CloudServiceHandler* handler = m_Manager->GetOrCreateHandler(CloudWebService::kCloudServiceAnalytics);
        // EXPECT and not ASSERT, because the ASSERT macros of gtest return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(handler->Initialize("abc", 0));
        handler->SetListener(&m_Listener);
        return handler;
    }

    /// Runs frames of the update step until the listener heard `count` reports.
    bool RunUntilReports(size_t count)
    {
        // The count is the total since the test began, so a second download waits for 2, not for 1
        // more. One update step runs per check, and WaitFor runs the main thread's jobs between
        // checks; more than one report may arrive in a pass, hence the >= below.
        return WaitFor(
            [&]
            {
                CloudWebService::CloudWebServicesUpdate();
                return m_Listener.Events().size() >= count;
            });
    }

    std::string m_Output;
    std::string m_Service;
    CloudWebServicesManager* m_Manager = nullptr;
    // As a member of the fixture it lives until after TearDown, so handlers deleted with the
    // manager never outlive their listener.
    RecordingHandlerListener m_Listener;
};

TEST_F(CloudWebServicesManagerTest, HandlersExistOnlyForTheServiceTypesAndAreMadeOnce)
{
    // Neither the unknown type nor the type count stands for a service, so both give null instead
    // of a handler.
    EXPECT_EQ(m_Manager->GetOrCreateHandler(CloudWebService::kCloudServiceUnknown), nullptr);
    EXPECT_EQ(m_Manager->GetOrCreateHandler(CloudWebService::kCloudServiceTypeCount), nullptr);
    CloudServiceHandler* analytics = m_Manager->GetOrCreateHandler(CloudWebService::kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(m_Manager->GetOrCreateHandler(CloudWebService::kCloudServiceAnalytics), analytics);
    EXPECT_EQ(analytics->GetType(), CloudWebService::kCloudServiceAnalytics);
}

TEST_F(CloudWebServicesManagerTest, InitialisedHandlersAreUpdatedUntilTheyAskToLeave)
{
    CloudServiceHandler* analytics = MakeAnalyticsHandler();
    CloudServiceHandler* editor = m_Manager->GetOrCreateHandler(CloudWebService::kCloudServiceEditor);
    ASSERT_TRUE(editor->Initialize("abc", 0));
    // Initialize put both handlers on the list; nothing else in the test registers them.
    EXPECT_EQ(m_Manager->GetUpdateListSize(), 2u);
    CloudWebService::CloudWebServicesUpdate(); // the Editor handler leaves at its first update
    EXPECT_EQ(m_Manager->GetUpdateListSize(), 1u);
    // Shutdown takes the handler off the list at once, without waiting for another update.
    analytics->Shutdown();
    EXPECT_EQ(m_Manager->GetUpdateListSize(), 0u);

    // A reference taken by a client keeps the handler alive past the manager's release.
    CloudServiceHandler* held = MakeAnalyticsHandler();
    held->AddRef();
    m_Manager->ReleaseAllHandlers();
    // Still initialised: the manager's release drops its reference but does not shut down a
    // handler that someone else holds.
    EXPECT_TRUE(held->IsInitialized());
    // This is the last reference. The list must be empty afterwards, or the next update would
    // reach a deleted handler.
    held->Release();
    EXPECT_EQ(m_Manager->GetUpdateListSize(), 0u);
    // Releasing all handlers does not close the manager; it makes a new one on request.
    EXPECT_NE(m_Manager->GetOrCreateHandler(CloudWebService::kCloudServiceAnalytics), nullptr);
}

TEST_F(CloudWebServicesManagerTest, DownloadsRunOneAfterTheOtherAndReplaceTheFile)
{
    m_Server.SetRoute("/first", {200, {{"ETag", "\"one\""}}, "first body", false});
    m_Server.SetRoute("/second", {200, {}, "second body", false});
    CloudServiceHandler* handler = MakeAnalyticsHandler();
    CloudWebService::WebRequestRestHeaderMap headers;
    // Differs on purpose from the "one" that the server answers with, so the download counts as
    // modified.
    headers.SetHeader("If-None-Match", "\"other\"", true);
    // A body makes this request a POST; the next download passes an empty one and goes out as a
    // GET.
    ASSERT_TRUE(handler->DownloadFile("config", Address("/first").c_str(), headers, core::string("{\"common\":1}\n")));
    // Accepted while the first download is still unfinished: it waits its turn instead of being
    // refused.
    ASSERT_TRUE(
        handler->DownloadFile("extra", Address("/second").c_str(), CloudWebService::WebRequestRestHeaderMap(), core::string()));
    ASSERT_TRUE(RunUntilReports(1));
    // The second request starts in the frame in which the first is reported.
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_GE(requests.size(), 1u);
    // With position 0, rfind can match only at the start of the text, which makes this a prefix
    // test.
    EXPECT_EQ(requests[0].rfind("POST /first ", 0), 0u) << requests[0];
    EXPECT_EQ(requests[0].substr(requests[0].find("\r\n\r\n") + 4), "{\"common\":1}\n");
    ASSERT_TRUE(RunUntilReports(2));
    // Reports come in the order of the calls. The second route sends no ETag, so its tag is empty,
    // and it counts as modified.
    EXPECT_EQ(m_Listener.Events(), (std::vector<std::string>{"downloaded config tag=\"one\" modified=1 code=200",
                                                             "downloaded extra tag= modified=1 code=200"}));
    EXPECT_EQ(m_Server.Requests()[1].rfind("GET /second ", 0), 0u);
    EXPECT_EQ(CloudTestSupport::ReadFileText(m_Service + "/config"), "first body");
    EXPECT_EQ(CloudTestSupport::ReadFileText(m_Service + "/extra"), "second body");
}

TEST_F(CloudWebServicesManagerTest, AnEntityTagEqualToTheOneSentIsNotModified)
{
    m_Server.SetRoute("/config", {200, {{"ETag", "\"v7\""}}, "{}", false});
    CloudServiceHandler* handler = MakeAnalyticsHandler();
    CloudWebService::WebRequestRestHeaderMap headers;
    // The server answers 200 with a body, not 304, so modified=0 can only come from comparing the
    // ETag of the answer with the tag sent here.
    headers.SetHeader("If-None-Match", "\"v7\"", true);
    ASSERT_TRUE(handler->DownloadFile("config", Address("/config").c_str(), headers, core::string()));
    ASSERT_TRUE(RunUntilReports(1));
    EXPECT_EQ(m_Listener.Events()[0], "downloaded config tag=\"v7\" modified=0 code=200");
}

// A failed answer, or no answer at all, keeps the file cached by an earlier download.
TEST_F(CloudWebServicesManagerTest, AFailedDownloadKeepsTheCachedFile)
{
    m_Server.SetRoute("/config", {500, {}, "server error page", false});
    CloudServiceHandler* handler = MakeAnalyticsHandler();
    // Stands for the file of an earlier download; neither the error page nor the failed connection
    // below may replace it.
    ASSERT_TRUE(handler->WriteFile("config", core::string("{\"cached\":true}")));
    ASSERT_TRUE(
        handler->DownloadFile("config", Address("/config").c_str(), CloudWebService::WebRequestRestHeaderMap(), core::string()));
    ASSERT_TRUE(RunUntilReports(1));
    // Nothing is expected to listen on port 1, so the connection fails and no HTTP status arrives;
    // the report then carries code 0.
    ASSERT_TRUE(handler->DownloadFile("config", "http://127.0.0.1:1/refused", CloudWebService::WebRequestRestHeaderMap(),
                                      core::string()));
    ASSERT_TRUE(RunUntilReports(2));
    // Both failures still say modified=1, so that value alone does not mean a new file was stored;
    // a listener has to look at the code too.
    EXPECT_EQ(m_Listener.Events(), (std::vector<std::string>{"downloaded config tag= modified=1 code=500",
                                                             "downloaded config tag= modified=1 code=0"}));
    EXPECT_EQ(CloudTestSupport::ReadFileText(m_Service + "/config"), "{\"cached\":true}");
    // A name that leads out of the service folder is refused by the call itself, before anything
    // is requested.
    EXPECT_FALSE(handler->DownloadFile("../escape", Address("/config").c_str(), CloudWebService::WebRequestRestHeaderMap(),
                                       core::string()));
}

TEST_F(CloudWebServicesManagerTest, AsynchronousReadsReportOnTheWorker)
{
    CloudServiceHandler* handler = MakeAnalyticsHandler();
    ASSERT_TRUE(handler->WriteFile("values", core::string("{\"a\":1}")));
    ASSERT_TRUE(handler->ReadFileAsync("values"));
    ASSERT_TRUE(handler->ReadFileAsync("missing"));
    // No update step runs here, unlike in RunUntilReports: reads report without it.
    ASSERT_TRUE(WaitFor([&] { return m_Listener.Events().size() == 2; }));
    // The reports keep the order of the calls. A missing file is reported as failed with empty
    // content, which leaves the space at the end of the line.
    EXPECT_EQ(m_Listener.Events(), (std::vector<std::string>{"read values ok {\"a\":1}", "read missing failed "}));
    handler->Shutdown();
    // The file is still on disk; the read is refused because the handler is shut down.
    EXPECT_FALSE(handler->ReadFileAsync("values"));
}
} // namespace CloudWebServicesManagerTests

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Modules/CloudWebServices/Public/CloudServiceHandler.h"
#include "Modules/CloudWebServices/Tests/CloudServerFixture.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace CloudServiceHandlerTests
{
using CloudWebService::CloudServiceHandler;
using CloudWebService::EventRecord;

// Runs one Analytics handler against a real folder tree and the local HTTP server. A test
// initialises the handler with a project id, which decides the folder it works in, then checks
// return values, files on disk or the request that reached the server. Writing and reading files
// need a successful Initialize first. Teardown shuts the handler down whatever state the test left
// it in.
class CloudServiceHandlerTest : public CloudTestSupport::CloudServerFixture
{
protected:
    void SetUp() override
    {
        CloudServerFixture::SetUp();
        m_Output = std::string(TestRunFolder()) + "/handler-output";
        // The path is the same for every test here and teardown leaves the files, so an earlier
        // test's output has to go first.
        std::filesystem::remove_all(m_Output);
        SetPlayerOutputFolder(m_Output.c_str());
        m_Service = m_Output + "/Library/Korva/abc/Analytics";
    }
    void TearDown() override
    {
        // Comes before the output folder is reset and the network goes. The result is ignored: it
        // is false when the test has already shut the handler down.
        m_Handler.Shutdown();
        SetPlayerOutputFolder("");
        CloudServerFixture::TearDown();
    }

    std::string m_Output;
    std::string m_Service;
    CloudServiceHandler m_Handler{CloudWebService::kCloudServiceAnalytics};
};

TEST_F(CloudServiceHandlerTest, InitializeMakesTheFoldersAndEmptiesThemOnRequest)
{
    ASSERT_TRUE(m_Handler.Initialize("abc", 0));
    EXPECT_TRUE(std::filesystem::is_directory(m_Service + "/ArchivedEvents"));
    EXPECT_STREQ(m_Handler.GetArchiveRoot().c_str(), (m_Service + "/ArchivedEvents").c_str());
    EXPECT_FALSE(m_Handler.Initialize("abc", 0));
    // One file in the service folder and one folder in the archive show which part each clearing
    // flag removes.
    ASSERT_TRUE(m_Handler.WriteFile("config", core::string("{\"a\":1}")));
    std::filesystem::create_directory(m_Service + "/ArchivedEvents/1.00000000");
    ASSERT_TRUE(m_Handler.Shutdown());
    EXPECT_FALSE(m_Handler.Shutdown());

    ASSERT_TRUE(m_Handler.Initialize("abc", CloudWebService::kCloudInitializeClearArchive));
    EXPECT_FALSE(std::filesystem::exists(m_Service + "/ArchivedEvents/1.00000000"));
    EXPECT_TRUE(std::filesystem::exists(m_Service + "/config"));
    m_Handler.Shutdown();

    // This flag removes the config file that clearing the archive had kept, yet the archive folder
    // must exist again when Initialize returns.
    ASSERT_TRUE(m_Handler.Initialize("abc", CloudWebService::kCloudInitializeClearService));
    EXPECT_FALSE(std::filesystem::exists(m_Service + "/config"));
    EXPECT_TRUE(std::filesystem::is_directory(m_Service + "/ArchivedEvents"));
}

TEST_F(CloudServiceHandlerTest, ProjectIdsThatLeaveTheirFolderAreRefused)
{
    // An empty id or "." would mean the parent folder itself, ".." and "../x" lead out of it, and
    // a slash makes a nested path. The backslash is refused as well, although POSIX allows it in
    // file names.
    for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b"})
    {
        SCOPED_TRACE(id);
        LogCapture log;
        EXPECT_FALSE(m_Handler.Initialize(id, CloudWebService::kCloudInitializeClearService));
        EXPECT_TRUE(log.Contains((std::string("Cloud services: the project id \"") + id + "\" is not a folder name.").c_str()))
            << log.Text();
        EXPECT_FALSE(m_Handler.IsInitialized());
    }
    // SetUp removed the output folder, so its absence shows that the id is checked before any
    // folder is made.
    EXPECT_FALSE(std::filesystem::exists(m_Output));
}

TEST_F(CloudServiceHandlerTest, FilesAreWrittenWholeAndReadBack)
{
    core::string text;
    EXPECT_FALSE(m_Handler.WriteFile("values", core::string("x")));
    EXPECT_FALSE(m_Handler.ReadFile("values", text));
    ASSERT_TRUE(m_Handler.Initialize("abc", 0));
    EXPECT_FALSE(m_Handler.ReadFile("values", text));
    // The longer text comes first so that a write without truncation would show: it would leave
    // "shorth longer first text".
    ASSERT_TRUE(m_Handler.WriteFile("values", core::string("a much longer first text")));
    ASSERT_TRUE(m_Handler.WriteFile("values", core::string("short")));
    EXPECT_EQ(CloudTestSupport::ReadFileText(m_Service + "/values"), "short");
    ASSERT_TRUE(m_Handler.ReadFile("values", text));
    EXPECT_STREQ(text.c_str(), "short");
    // From the Analytics folder this name would land one level up, in the project folder.
    EXPECT_FALSE(m_Handler.WriteFile("../escape", core::string("x")));
    EXPECT_FALSE(std::filesystem::exists(m_Output + "/Library/Korva/abc/escape"));
}

TEST_F(CloudServiceHandlerTest, AQueuedEventReachesTheServer)
{
    m_Server.SetRoute("/v1/events", {200, {}, "", false});
    ASSERT_TRUE(m_Handler.Initialize("abc", 0));
    CloudWebService::DispatcherConfig config;
    config.formatOneUrl = ("http://127.0.0.1:" + std::to_string(m_Server.Port()) + "/v1/events").c_str();
    CloudWebService::WebRequestRestHeaderMap extra;
    extra.SetHeader("debug_device", "1", true);
    ASSERT_TRUE(m_Handler.StartDataDispatcher(config, extra));
    ASSERT_TRUE(m_Handler.StartDataProducer("{\"s\":1}", 300, 300));
    const std::string text = "{\"type\":\"appStart\",\"ts\":1}";
    EventRecord* record = EventRecord::Create(text.c_str(), text.size(), 1, 0, nullptr);
    ASSERT_TRUE(m_Handler.QueueEvent(record));
    // The test gives up its reference right after queueing; the event must still arrive, so its
    // delivery cannot depend on this reference.
    record->Release();
    // The request at the server is only half of the exchange; the dispatcher still has to take in
    // the answer before it is idle.
    ASSERT_TRUE(WaitFor([&] { return m_Server.Requests().size() == 1 && m_Handler.GetDispatcher().IsIdle(); }));
    const std::string request = m_Server.Requests()[0];
    // The body starts 4 characters after the start of the blank line's "\r\n\r\n". The producer's
    // text becomes "header", and the event text appears unchanged in "events".
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "{\"header\":{\"s\":1},\"events\":[" + text + "]}");
    EXPECT_NE(request.find("\r\ndebug_device: 1\r\n"), std::string::npos) << request;
    // True asks to leave the manager's update list: Analytics stays, while Editor asks to leave
    // even without being initialised.
    EXPECT_FALSE(m_Handler.Update());
    CloudServiceHandler editor(CloudWebService::kCloudServiceEditor);
    EXPECT_TRUE(editor.Update());
}
} // namespace CloudServiceHandlerTests

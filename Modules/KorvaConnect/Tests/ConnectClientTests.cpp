// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Modules/KorvaConnect/Public/ConnectClient.h"
#include "Modules/KorvaConnect/Public/ConnectService.h"
#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Modules/KorvaConnect/Tests/ConnectServerFixture.h"
#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/AdsIdHandler.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace ConnectClientTests
{
using KorvaConnect::KorvaConnectClient;

using ConnectTestSupport::EventTypes;
using ConnectTestSupport::g_TestAppVersion;
using ConnectTestSupport::g_TestOsVersion;
using ConnectTestSupport::g_TestVRDevices;

// Runs a KorvaConnectClient against the fixture's test server and checks its states, the events
// that arrive and what it logs. A typical test sets the configuration or settings first, makes the
// client, reads the settings, reports a session start, pumps with one of the RunUntil helpers and
// then inspects the requests the server received. Fetching and sending finish only while pumping,
// whereas many state changes can be checked straight after the call. The g_Test variables stand
// for the system the client reports on, so a test changes them before the session start or resume
// that should notice the change.
class ConnectClientTest : public ConnectTestSupport::ConnectServerFixture
{
};

TEST_F(ConnectClientTest, TheStateWalksThroughTheFetchToTheRun)
{
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientStarted);
    // From the started state, a repeated start and a pause are both refused; the request to run is
    // accepted.
    EXPECT_FALSE(client.RequestState(KorvaConnect::kClientStarted));
    EXPECT_FALSE(client.RequestState(KorvaConnect::kClientPaused));
    ASSERT_TRUE(client.RequestState(KorvaConnect::kClientRunning));
    // The request to run leads first to the fetch; the running state is reached only once the
    // fetch has ended, which takes pumping.
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientFetchingConfig);
    ASSERT_TRUE(RunUntilRunning());
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_FALSE(requests.empty());
    // rfind with position 0 matches only at the very start, so this is a prefix test.
    EXPECT_EQ(requests[0].rfind("POST /config ", 0), 0u) << requests[0];
    // The body begins 4 characters after the start of the blank line's "\r\n\r\n".
    const std::string body = requests[0].substr(requests[0].find("\r\n\r\n") + 4);
    // The application id is the bare prefix "local." because this test sets no project ids.
    EXPECT_EQ(body.rfind("{\"common\":{\"appid\":\"local.\",\"userid\":\"", 0), 0u) << body;
    EXPECT_EQ(body.back(), '\n');
    ASSERT_TRUE(client.RequestState(KorvaConnect::kClientPaused));
    // A resume without a new session and with the configuration applied runs at once.
    ASSERT_TRUE(client.RequestState(KorvaConnect::kClientRunning));
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientRunning);
    EXPECT_STREQ(client.GetApplicationId().c_str(), "local.");
}

// The service's requests follow a redirect only to an address the configuration itself could name (in test mode a
// loopback http address): a server cannot send the configuration request or the events on to another host.
TEST_F(ConnectClientTest, RedirectsToAnotherHostAreNotFollowed)
{
    // A 307 keeps the method and the body, so following it would post the whole request again to
    // the other host.
    m_Server.SetRoute("/config", {307, {{"Location", "http://192.0.2.1:9/config"}}, "", false});
    m_Server.SetRoute("/events", {307, {{"Location", "http://127.0.0.1:1@192.0.2.1:9/events"}}, "", false});
    LogCapture log;
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.RequestState(KorvaConnect::kClientRunning);
    // Events are posted even though the configuration request was refused its redirect: a failed
    // fetch does not keep the client from running.
    ASSERT_TRUE(RunUntilEvents(1));
    const std::string refusal = "Web request redirect to an address the request may not reach refused";
    auto refusals = [&]
    {
        const std::string text = log.Text();
        size_t count = 0;
        // Stepping on by one from each hit finds the next occurrence, so the lambda returns how
        // often the message was logged.
        for (size_t at = text.find(refusal); at != std::string::npos; at = text.find(refusal, at + 1))
            ++count;
        return count;
    };
    // The server records a request before the client has handled the answer, so the second refusal
    // may still be on its way and has to be pumped for.
    ASSERT_TRUE(RunUntil([&] { return refusals() >= 2; })) << log.Text(); // the configuration and the first batch
    EXPECT_FALSE(log.Contains("only loopback addresses are allowed")) << log.Text();
}

TEST_F(ConnectClientTest, AConfigurationThatDisablesTheServiceTurnsTheRunIntoAPause)
{
    SetConfig("{\"connect\":{\"enabled\":false}}");
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    CloudWebService::CloudServiceEvent early("early", 0);
    // Before a configuration arrives the client accepts events and holds them, which gives the
    // drop below something to remove.
    ASSERT_TRUE(client.QueueEvent(early, false));
    EXPECT_EQ(client.GetPendingCount(), 1u);
    client.RequestState(KorvaConnect::kClientRunning);
    // The run was requested, but the fetched configuration has the service disabled, so the client
    // ends in the paused state instead.
    ASSERT_TRUE(RunUntil([&] { return client.GetState() == KorvaConnect::kClientPaused; }));
    EXPECT_EQ(client.GetPendingCount(), 0u); // dropped with the configuration's switch
    CloudWebService::CloudServiceEvent later("later", 0);
    // Once disabled, the client refuses new events instead of holding them for a later run.
    EXPECT_FALSE(client.QueueEvent(later, false));
}

TEST_F(ConnectClientTest, TheFirstRunSendsTheLifecycleEventsBeforeWhatWasQueued)
{
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    CloudWebService::CloudServiceEvent early("early", 1);
    // Queued before the session starts, yet expected last: the lifecycle events go ahead of
    // whatever was waiting.
    ASSERT_TRUE(client.QueueEvent(early, false));
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 77, 0);
    ASSERT_TRUE(RunUntilEvents(4));
    // The event queued as "early" with 1 arrives as "analytics.early.v1", so the prefix and the
    // suffix are added on the way out.
    EXPECT_EQ(EventTypes(m_Server.Requests()), (std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1",
                                                                         "analytics.deviceInfo.v1", "analytics.early.v1"}));
    EXPECT_TRUE(client.GetPersistentValues().app_installed);
    // The dot at the end of "local." belongs to the application id, which serves as the folder
    // name.
    const std::string values = CloudTestSupport::ReadFileText(m_Output + "/Library/Korva/local./Analytics/values");
    EXPECT_NE(values.find("\"app_installed\":true"), std::string::npos) << values;

    // A resume into a new session on a changed system: appStart and a device report, no install or update.
    client.OnSessionStateChanged(KorvaConnect::kSessionPaused, 77, 0);
    // Changed between the pause and the resume, so the new session finds a system that differs
    // from the one last reported.
    g_TestOsVersion = "TestOS 2";
    client.OnSessionStateChanged(KorvaConnect::kSessionResumed, 78, 0);
    // The count is a total over the whole test: 4 events from the first run and 3 from the pause
    // and the resume.
    ASSERT_TRUE(RunUntilEvents(7));
    const std::vector<std::string> types = EventTypes(m_Server.Requests());
    // Skips the 4 events already checked above.
    EXPECT_EQ(std::vector<std::string>(types.begin() + 4, types.end()),
              (std::vector<std::string>{"analytics.appRunning.v1", "analytics.appStart.v1", "analytics.deviceInfo.v1"}))
        << "the pause's appRunning, then the new session";
}

TEST_F(ConnectClientTest, AChangedApplicationVersionSendsAnUpdateBeforeTheDeviceReport)
{
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 1, 0);
    // appStart, appInstall and deviceInfo, the three events of a first run.
    ASSERT_TRUE(RunUntilEvents(3));
    client.Release();
    // The released client must not be reached through the fixture again, so its pointer is cleared
    // before another one is made.
    m_Client = nullptr;

    // The next run of the player, with a new application version: the values file remembers the install.
    KorvaConnectClient& second = MakeClient();
    ASSERT_TRUE(second.ReadConnectSettings());
    // Set after the settings were read but before the session starts, which is still early enough
    // for the client to notice it.
    g_TestAppVersion = "1.1";
    second.OnSessionStateChanged(KorvaConnect::kSessionStarted, 2, 0);
    // 3 events of the first run, its closing appRunning and appStop, and 3 of the second run make
    // 8.
    ASSERT_TRUE(RunUntilEvents(8));
    const std::vector<std::string> types = EventTypes(m_Server.Requests());
    EXPECT_EQ(std::vector<std::string>(types.begin() + 3, types.end()),
              (std::vector<std::string>{"analytics.appRunning.v1", "analytics.appStop.v1", "analytics.appStart.v1",
                                        "analytics.appUpdate.v1", "analytics.deviceInfo.v1"}))
        << testing::PrintToString(types);
    std::string last;
    // The requests are joined because the test does not depend on how the events are spread over
    // batches.
    for (const std::string& request : m_Server.Requests())
        last += request;
    EXPECT_NE(last.find("\"type\":\"analytics.appUpdate.v1\",\"msg\":{\"ts\":"), std::string::npos);
    EXPECT_NE(last.find(",\"app_ver\":\"1.1\"}}"), std::string::npos) << last;
}

TEST_F(ConnectClientTest, ADeviceReportNamingVRDevicesIsFollowedByTheXRDeviceReport)
{
    // Set before the session starts, since the device report names these devices; a non-empty list
    // is what brings the fourth event.
    g_TestVRDevices = {"cardboard"};
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 5, 0);
    ASSERT_TRUE(RunUntilEvents(4));
    EXPECT_EQ(EventTypes(m_Server.Requests()),
              (std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1",
                                        "analytics.xrDeviceInfo.v1"}));
    std::string all;
    for (const std::string& request : m_Server.Requests())
        all += request;
    EXPECT_NE(all.find("\"vr_devices\":[\"cardboard\"]"), std::string::npos) << all;
}

TEST_F(ConnectClientTest, ProtocolVersionZeroWritesBareTypes)
{
    SetConfig("{\"connect\":{\"protocol_version\":0}}");
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 5, 0);
    ASSERT_TRUE(RunUntilEvents(3));
    EXPECT_EQ(client.GetProtocolVersion(), 0u);
    // With version 0 the type has neither the "analytics." prefix nor the ".v1" suffix.
    EXPECT_EQ(EventTypes(m_Server.Requests())[0], "appStart");
}

TEST_F(ConnectClientTest, WithoutAnyAddressTheClientStaysStoppedAndSaysSoOnce)
{
    // Both addresses are emptied, so the client has none to fall back on.
    m_Settings->m_TestConfigUrl = "";
    m_Settings->m_TestEventUrl = "";
    KorvaConnectClient& client = MakeClient();
    LogCapture log;
    EXPECT_FALSE(client.ReadConnectSettings());
    // The second call fails like the first but must not repeat the message.
    EXPECT_FALSE(client.ReadConnectSettings());
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientNotStarted);
    EXPECT_TRUE(m_Server.Requests().empty());
    const size_t first = log.Text().find("analytics: no service address configured");
    ASSERT_NE(first, std::string::npos) << log.Text();
    // Searching from one past the first hit finds any second copy of the message.
    EXPECT_EQ(log.Text().find("analytics: no service address configured", first + 1), std::string::npos) << "logged once";
}

// ReadConnectSettings is not called here: with the callbacks registered, the reported session
// start makes the client read its settings and run by itself.
TEST_F(ConnectClientTest, TheSessionStartsTheClientFromTheEngineReport)
{
    KorvaConnectClient& client = MakeClient();
    // Registered before the service reports anything, or the client would miss the start.
    client.RegisterCallbacks();
    KorvaConnect::KorvaConnectService service;
    service.SetSessionState(KorvaConnect::kSessionStarted);
    ASSERT_TRUE(RunUntilRunning());
    EXPECT_EQ(client.GetSessionHeader().sessionid, service.GetSessionId());
    service.SetSessionState(KorvaConnect::kSessionPaused);
    // No pumping is needed from here on: pause, resume and stop each take effect within the
    // report, and the resume runs at once without another fetch.
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientPaused);
    service.SetSessionState(KorvaConnect::kSessionResumed);
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientRunning);
    service.SetSessionState(KorvaConnect::kSessionStopped);
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientStopped);
    client.UnregisterCallbacks();
}

TEST_F(ConnectClientTest, AppRunningFollowsTheConfiguredIntervals)
{
    // The list gives the first interval and then the second; the last entry goes on repeating.
    SetConfig("{\"connect\":{\"app_running_timeout_in_sec\":[10,20]}}");
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 9, 0);
    ASSERT_TRUE(RunUntilRunning());
    EXPECT_EQ(client.GetAppRunningInterval(), 10u);
    // The first tick only starts the count. 109 is 9 s later and sends nothing, 110 completes the
    // 10 s, 129 is 19 s after that and 130 completes the 20 s: two events in all.
    client.AppRunningTick(100);
    client.AppRunningTick(109);
    client.AppRunningTick(110); // sends, next interval 20
    client.AppRunningTick(129);
    client.AppRunningTick(130); // sends, the last entry repeats
    EXPECT_EQ(client.GetAppRunningInterval(), 20u);
    // Pushes the two events out now instead of leaving them to wait for a batch.
    client.GetHandler()->Flush();
    ASSERT_TRUE(RunUntil(
        [&]
        {
            const std::vector<std::string> types = EventTypes(m_Server.Requests());
            return std::count(types.begin(), types.end(), "analytics.appRunning.v1") == 2;
        }));
}

// Identifiers and event bodies never reach the log, through a whole session: start, run, pause, resume, stop.
TEST_F(ConnectClientTest, TheLogNamesNoIdentifiers)
{
    // Captures before the client exists, so messages from its creation are covered too.
    LogCapture log;
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 3, 0);
    client.OnAdsIdReceived(core::string("ADS-ID-1234"), true, core::string());
    // The three events of a first run and the one that the advertising answer causes.
    ASSERT_TRUE(RunUntilEvents(4));
    // Copied while the session is running, so that the comparison after the stop does not depend
    // on the client's header.
    const std::string userId = client.GetSessionHeader().userid.c_str();
    const std::string deviceId = client.GetSessionHeader().deviceid.c_str();
    client.OnSessionStateChanged(KorvaConnect::kSessionPaused, 3, 0);
    client.OnSessionStateChanged(KorvaConnect::kSessionResumed, 3, 0);
    client.OnSessionStateChanged(KorvaConnect::kSessionStopped, 3, 0);
    ASSERT_EQ(client.GetState(), KorvaConnect::kClientStopped);
    // An empty text is found at position 0 of any log, so the identifiers must be real for the
    // searches below to mean something.
    ASSERT_EQ(userId.size(), 32u);
    ASSERT_FALSE(deviceId.empty());
    EXPECT_EQ(log.Text().find(userId), std::string::npos);
    EXPECT_EQ(log.Text().find("ADS-ID-1234"), std::string::npos);
    EXPECT_EQ(log.Text().find(deviceId), std::string::npos);
    EXPECT_EQ(log.Text().find("{\"type\":"), std::string::npos) << "an event body reached the log";
    EXPECT_EQ(log.Text().find("\"common\":"), std::string::npos) << "a session header reached the log";
}
} // namespace ConnectClientTests

namespace ConnectClientTests
{
TEST_F(ConnectClientTest, AnEmptyCloudProjectIdGivesALocalApplicationId)
{
    KorvaConnectClient& client = MakeClient();
    // With the first id empty, the application id becomes "local." followed by the second one.
    client.SetProjectIds(core::string(), core::string("0123456789abcdef0123456789abcdef"), 0);
    EXPECT_STREQ(client.GetApplicationId().c_str(), "local.0123456789abcdef0123456789abcdef");
    // Setting the project ids was enough to start the client; this test never reads the settings
    // itself.
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientStarted);
}

TEST_F(ConnectClientTest, TheServiceSetCountsEachNameOnce)
{
    KorvaConnectClient& client = MakeClient();
    // Other services may already be enabled, so the test compares with this count and not with
    // fixed numbers.
    const uint32_t before = client.GetEnabledServiceCount();
    client.SetServiceEnabled("extra", true);
    client.SetServiceEnabled("extra", true);
    EXPECT_EQ(client.GetEnabledServiceCount(), before + 1);
    // Disabling a name that was never enabled changes nothing, so the count cannot drop below what
    // is really there.
    client.SetServiceEnabled("absent", false);
    EXPECT_EQ(client.GetEnabledServiceCount(), before + 1);
    client.SetServiceEnabled("extra", false);
    EXPECT_EQ(client.GetEnabledServiceCount(), before);
}

// The interval is an hour until a configuration was applied; the default list then starts at 60 s.
TEST_F(ConnectClientTest, TheIntervalIsAnHourUntilTheConfigurationIsApplied)
{
    // The connect section is present but names no intervals, so applying it leaves the default
    // list in force.
    SetConfig("{\"connect\":{}}");
    KorvaConnectClient& client = MakeClient();
    EXPECT_EQ(client.GetAppRunningInterval(), 3600u);
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 4, 0);
    ASSERT_TRUE(RunUntilRunning());
    EXPECT_EQ(client.GetAppRunningInterval(), 60u);
}

// A client whose appRunning list can be emptied (the configuration's merge rule never leaves it empty).
class IntervalTestClient : public KorvaConnectClient
{
public:
    // The list belongs to the base class, and deriving from the client gives the test access to
    // it.
    void ClearAppRunningIntervals() { m_ConnectConfig.app_running_timeout_in_sec.clear(); }
};

// With an empty appRunning list the interval is a fixed hour: each tick an hour after the last sends, and the
// next interval is an hour again.
TEST_F(ConnectClientTest, AnEmptyAppRunningListGivesAFixedHour)
{
    auto* client = KORVA_NEW(IntervalTestClient, kMemCloudService)();
    // The client is made by hand because MakeClient would not give this type; storing it in the
    // fixture lets the helpers work on it.
    m_Client = client;
    client->UpdateDeviceStatsService();
    ASSERT_TRUE(client->ReadConnectSettings());
    client->OnSessionStateChanged(KorvaConnect::kSessionStarted, 10, 0);
    ASSERT_TRUE(RunUntilRunning());
    // Only after the client is running, since applying the configuration fills the list. The 60 s
    // interval was already taken from it, so the first wait below still has that length.
    client->ClearAppRunningIntervals();
    client->AppRunningTick(100);
    client->AppRunningTick(160); // the applied first interval, 60 s: sends, and the next one is an hour
    EXPECT_EQ(client->GetAppRunningInterval(), 3600u);
    // 3599 s after the last event, one second short, so nothing is sent.
    client->AppRunningTick(160 + 3599);
    client->AppRunningTick(160 + 3600); // sends; an hour again
    EXPECT_EQ(client->GetAppRunningInterval(), 3600u);
    client->GetHandler()->Flush();
    ASSERT_TRUE(RunUntil(
        [&]
        {
            const std::vector<std::string> types = EventTypes(m_Server.Requests());
            return std::count(types.begin(), types.end(), "analytics.appRunning.v1") == 2;
        }));
}

// Only a resume into a new session asks for the advertising identifier; an empty or failed answer sends nothing.
TEST_F(ConnectClientTest, AdvertisingAnswersWithoutAnIdentifierSendNothing)
{
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 6, 0);
    ASSERT_TRUE(RunUntilEvents(3));
    // Three answers in turn: no identifier, an identifier with an error, and an identifier whose
    // tracking is not allowed. Only the third produces an event, one without the identifier.
    client.OnAdsIdReceived(core::string(), true, core::string());
    client.OnAdsIdReceived(core::string("ID-X"), true, core::string("failed"));
    client.OnAdsIdReceived(core::string("ID-LIMITED"), false, core::string());
    client.GetHandler()->Flush();
    // 3 events of the first run plus the single advertising event.
    ASSERT_TRUE(RunUntilEvents(4));
    std::string sent;
    for (const std::string& request : m_Server.Requests())
        sent += request;
    EXPECT_EQ(sent.find("ID-X"), std::string::npos);
    EXPECT_EQ(sent.find("ID-LIMITED"), std::string::npos) << "tracking not allowed: the identifier stays home";
    EXPECT_NE(sent.find("\"adsid\":\"00000000-0000-0000-0000-000000000000\",\"ads_tracking\":false"), std::string::npos);
    const std::vector<std::string> types = EventTypes(m_Server.Requests());
    // The advertising answer travels as a deviceInfo event, which is why that type is counted
    // twice.
    EXPECT_EQ(std::count(types.begin(), types.end(), "analytics.deviceInfo.v1"), 2) << "the report and one advertising form";
}

TEST_F(ConnectClientTest, AStartAfterAStopReadsTheSettingsAgainAndRuns)
{
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 7, 0);
    ASSERT_TRUE(RunUntilRunning());
    client.OnSessionStateChanged(KorvaConnect::kSessionStopped, 7, 0);
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientStopped);
    // A stop gives up the handler, so code that flushes through it must not do so after a stop.
    EXPECT_EQ(client.GetHandler(), nullptr);
    const size_t configRequests = 1;
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 8, 0);
    // The first 5 can be complete before the second appStart arrives, hence the further wait below
    // for that event.
    ASSERT_TRUE(RunUntilEvents(5)) << testing::PrintToString(EventTypes(m_Server.Requests())); // appStart, appInstall,
    // deviceInfo; appRunning and appStop; then the new appStart
    ASSERT_TRUE(RunUntil(
        [&]
        {
            const std::vector<std::string> types = EventTypes(m_Server.Requests());
            return std::count(types.begin(), types.end(), "analytics.appStart.v1") == 2;
        }));
    size_t configs = 0;
    // Adds 1 for each request that starts with the configuration post; 1 from the first start and
    // 1 from the second make 2.
    for (const std::string& request : m_Server.Requests())
        configs += request.rfind("POST /config ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(configs, configRequests + 1) << "a second fetch";
}

// Counts the platform's advertising-identifier queries.
int s_AdsQueries = 0;
const char* CountingAdsIdentifier()
{
    ++s_AdsQueries;
    return "ADS-1";
}
// Allows tracking, so that a missing query cannot be put down to the user's choice.
bool AdsTrackingAllowed()
{
    return true;
}
// Lives as long as the program, so the pointer that is installed stays valid for as long as
// anything holds it.
const AdvertisingIdentifierSource kCountingAdsSource = {&CountingAdsIdentifier, &AdsTrackingAllowed};
// Installs the counting source for one scope and starts from zero; the destructor takes it out
// again even when an ASSERT leaves the test early, so later tests do not query it.
struct CountingAdsSourceScope
{
    CountingAdsSourceScope()
    {
        s_AdsQueries = 0;
        SetAdvertisingIdentifierSource(&kCountingAdsSource);
    }
    ~CountingAdsSourceScope() { SetAdvertisingIdentifierSource(nullptr); }
};

// A resume into the same session runs at once, without a fetch and without asking for the advertising identifier;
// a resume into a new session fetches and asks.
TEST_F(ConnectClientTest, OnlyANewSessionAsksForTheAdvertisingIdentifier)
{
    // In place before the session starts, because the start itself already asks once.
    CountingAdsSourceScope source;
    m_Settings->m_Ads.m_Enabled = true;
    KorvaConnectClient& client = MakeClient();
    ASSERT_TRUE(client.ReadConnectSettings());
    client.OnSessionStateChanged(KorvaConnect::kSessionStarted, 21, 0);
    EXPECT_EQ(s_AdsQueries, 1);
    ASSERT_TRUE(RunUntilRunning());
    client.OnSessionStateChanged(KorvaConnect::kSessionPaused, 21, 0);
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientPaused);
    client.OnSessionStateChanged(KorvaConnect::kSessionResumed, 21, 0);
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientRunning);
    // Still 1: the pause and the resume with the same session id 21 caused no query.
    EXPECT_EQ(s_AdsQueries, 1);
    client.OnSessionStateChanged(KorvaConnect::kSessionPaused, 21, 0);
    // Id 22 differs from 21, which makes this a new session: the client goes back to fetching and
    // asks a second time.
    client.OnSessionStateChanged(KorvaConnect::kSessionResumed, 22, 0);
    EXPECT_EQ(client.GetState(), KorvaConnect::kClientFetchingConfig);
    EXPECT_EQ(s_AdsQueries, 2);
    ASSERT_TRUE(RunUntilRunning());
}
} // namespace ConnectClientTests

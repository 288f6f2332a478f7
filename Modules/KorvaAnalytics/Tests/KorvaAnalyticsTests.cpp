// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/KorvaAnalytics/Public/KorvaAnalytics.h"
#include "Modules/KorvaConnect/Public/ConnectService.h"
#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Modules/KorvaConnect/Tests/ConnectServerFixture.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace KorvaAnalyticsTests
{
using KorvaAnalyticsService::KorvaAnalytics;
using KorvaAnalyticsService::UserCustomEvent;

// The real analytics client against the local server.
class KorvaAnalyticsTest : public ConnectTestSupport::ConnectServerFixture
{
protected:
    // Gives the fixture a registered KorvaAnalytics, which is what makes the casts in TearDown and
    // Start valid. Any other type returned here would break both.
    KorvaConnect::KorvaConnectClient* NewClient() override
    {
        KorvaAnalytics* analytics = KORVA_NEW(KorvaAnalytics, kMemCloudService)();
        analytics->RegisterCallbacks();
        return analytics;
    }
    void TearDown() override
    {
        // The client is null when a test never made one. Unregistering has to come before the base
        // class's TearDown, while m_Client can still be used.
        if (m_Client != nullptr)
            static_cast<KorvaAnalytics*>(m_Client)->UnregisterCallbacks();
        ConnectServerFixture::TearDown();
    }
    // Brings a client to the running state: settings first, then session 11, then waiting until it
    // runs. The checks are EXPECT because the ASSERT macros need a function that returns void.
    KorvaAnalytics& Start()
    {
        KorvaAnalytics& analytics = static_cast<KorvaAnalytics&>(MakeClient());
        EXPECT_TRUE(analytics.ReadConnectSettings());
        analytics.OnSessionStateChanged(KorvaConnect::kSessionStarted, 11, 0);
        EXPECT_TRUE(RunUntilRunning());
        return analytics;
    }
    // Counts over the requests received so far, so a test has to wait for its events before
    // calling this.
    int Count(const std::string& type)
    {
        const std::vector<std::string> types = ConnectTestSupport::EventTypes(m_Server.Requests());
        return static_cast<int>(std::count(types.begin(), types.end(), type));
    }
};

TEST_F(KorvaAnalyticsTest, TheServersLimitsApplyToCustomEvents)
{
    SetConfig("{\"connect\":{},\"analytics\":{\"events\":{\"custom_limits\":{\"jump\":{\"max_event_per_hour\":3}}}}}");
    KorvaAnalytics& analytics = Start();
    std::vector<int32_t> results;
    for (int i = 0; i < 5; ++i)
    {
        UserCustomEvent jump("jump");
        results.push_back(analytics.SendCustomEvent(&jump));
    }
    // Three events are accepted and two refused, matching the limit of 3 in the document.
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0, 5, 5}));
    ASSERT_TRUE(RunUntilEvents(3 + 3 + 1)); // appStart, appInstall, deviceInfo, 3 jumps, the limit report
    EXPECT_EQ(Count("analytics.custom.v1"), 3);
    EXPECT_EQ(Count("analytics.customLimitReached.v1"), 1);
}

TEST_F(KorvaAnalyticsTest, ANewDocumentIsAppliedAtTheNextFetchAndTheSameTextIsNotReadAgain)
{
    SetConfig("{\"analytics\":{\"events\":{\"custom_limits\":{\"jump\":{\"max_event_per_hour\":3}}}}}");
    KorvaAnalytics& analytics = Start();
    EXPECT_EQ(analytics.GetAnalyticsConfig().custom_limits.at(core::string("jump")).max_event_per_hour, 3u);
    std::vector<bool> changes;
    // Registered after Start, so the first session's fetch is not in the list. The lambda captures
    // nothing and reaches the vector through the user data pointer.
    analytics.GetConfigRegistry().RegisterUpdated([](void* changed, bool, bool isChanged, int32_t)
                                                  { static_cast<std::vector<bool>*>(changed)->push_back(isChanged); },
                                                  &changes);
    SetConfig("{\"analytics\":{\"events\":{\"custom_limits\":{\"jump\":{\"max_event_per_hour\":10}}}}}");
    // A resume into a new session fetches again.
    analytics.OnSessionStateChanged(KorvaConnect::kSessionPaused, 11, 0);
    analytics.OnSessionStateChanged(KorvaConnect::kSessionResumed, 12, 0);
    ASSERT_TRUE(RunUntilRunning());
    EXPECT_EQ(analytics.GetAnalyticsConfig().custom_limits.at(core::string("jump")).max_event_per_hour, 10u);
    // Each fetch applies the cached file after the hash reset; a download of the same text is not parsed again.
    analytics.OnSessionStateChanged(KorvaConnect::kSessionPaused, 12, 0);
    analytics.OnSessionStateChanged(KorvaConnect::kSessionResumed, 13, 0);
    ASSERT_TRUE(RunUntilRunning());
    // Two calls for each of the two fetches. Session 12 applies the cached file with limit 3
    // (true), then the new text with 10 (true). Session 13 applies the cached file again (true),
    // then downloads the same text (false).
    EXPECT_EQ(changes, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(analytics.GetAnalyticsConfig().custom_limits.at(core::string("jump")).max_event_per_hour, 10u);
}

TEST_F(KorvaAnalyticsTest, ADocumentThatDisablesAnalyticsStopsTheEvents)
{
    KorvaAnalytics& analytics = Start();
    ASSERT_TRUE(RunUntilEvents(3));
    // Marks where the start-up requests end, so that sentSince can look only at what came later.
    const size_t before = m_Server.Requests().size();
    SetConfig("{\"connect\":{\"enabled\":false},\"analytics\":{\"enabled\":false}}");
    analytics.OnSessionStateChanged(KorvaConnect::kSessionPaused, 11, 0);
    analytics.OnSessionStateChanged(KorvaConnect::kSessionResumed, 12, 0);
    UserCustomEvent queued("queued");
    EXPECT_EQ(analytics.SendCustomEvent(&queued), 0); // held while the configuration is fetched
    ASSERT_TRUE(RunUntil([&] { return analytics.GetState() == KorvaConnect::kClientPaused; }));
    // The event accepted during the fetch is dropped once the document turns analytics off; it
    // must not stay queued.
    EXPECT_EQ(analytics.GetPendingCount(), 0u);
    UserCustomEvent late("late");
    // The same call gave 0 during the fetch; now that the document is applied, the event is
    // refused.
    EXPECT_EQ(analytics.SendCustomEvent(&late), 2);
    analytics.GetHandler()->Flush();
    // Reads the server again at each call. The requests are kept in one local vector so that begin
    // and end belong to the same container.
    const auto sentSince = [&]
    {
        const std::vector<std::string> requests = m_Server.Requests();
        return ConnectTestSupport::EventTypes(std::vector<std::string>(requests.begin() + before, requests.end()));
    };
    // The first pause's appRunning was queued before the document came; it is the last event the server gets
    // (the pause the document causes sends none: the service is off by then).
    ASSERT_TRUE(RunUntil([&] { return !sentSince().empty(); }));
    // One event having arrived does not show that it was the last, so the loop goes on for a while
    // before the exact comparison.
    for (int frame = 0; frame < 20; ++frame)
        RunUntil([] { return true; });
    EXPECT_EQ(sentSince(), std::vector<std::string>{"analytics.appRunning.v1"});
    // Searches the raw text of every request, so the two names would be found whatever event type
    // carried them.
    for (const std::string& request : m_Server.Requests())
    {
        EXPECT_EQ(request.find("queued"), std::string::npos);
        EXPECT_EQ(request.find("late"), std::string::npos);
    }
}

TEST_F(KorvaAnalyticsTest, TheServiceStatusFollowsTheSettings)
{
    KorvaAnalytics& analytics = static_cast<KorvaAnalytics&>(MakeClient());
    // No session was started: the answers here depend only on the argument and the settings.
    EXPECT_EQ(analytics.SendCustomEvent(nullptr), 6);
    m_Settings->m_Analytics.m_Enabled = false;
    EXPECT_EQ(analytics.GetServiceStatus(), 1);
    EXPECT_EQ(analytics.SendCustomEventName("x"), 1);
    // A null event gives 6 even while the service is off, where a name gives 1, so the argument is
    // checked before the status.
    EXPECT_EQ(analytics.SendCustomEvent(nullptr), 6);
    // The status follows the settings object directly; the client does not have to read its
    // settings again.
    m_Settings->m_Analytics.m_Enabled = true;
    EXPECT_EQ(analytics.GetServiceStatus(), 0);
}

// A client that reports its destruction.
class AnalyticsManagerTestClient : public KorvaConnect::KorvaConnectClient
{
public:
    // Keeps a reference, so the caller's flag has to outlive the client.
    explicit AnalyticsManagerTestClient(bool& destroyed) : m_Destroyed(destroyed) {}
    ~AnalyticsManagerTestClient() override { m_Destroyed = true; }

private:
    bool& m_Destroyed;
};

TEST(KorvaAnalyticsManagerTest, TheHeldClientLivesUntilTheManagerGoes)
{
    bool destroyed = false;
    auto* client = KORVA_NEW(AnalyticsManagerTestClient, kMemCloudService)(destroyed);
    auto* manager = KORVA_NEW(KorvaAnalyticsService::KorvaAnalyticsManager, kMemCloudService)(kMemCloudService);
    // The manager takes a reference of its own. That is why the client survives the creator's
    // Release and goes only with the manager.
    manager->HoldClient(client);
    client->Release(); // the creator's reference
    EXPECT_FALSE(destroyed);
    KORVA_DELETE(manager, kMemCloudService);
    EXPECT_TRUE(destroyed);
}

TEST(KorvaAnalyticsManagerTest, AManagerWithoutAClientReleasesNothing)
{
    bool destroyed = false;
    auto* client = KORVA_NEW(AnalyticsManagerTestClient, kMemCloudService)(destroyed);
    auto* manager = KORVA_NEW(KorvaAnalyticsService::KorvaAnalyticsManager, kMemCloudService)(kMemCloudService);
    manager->HoldClient(client);
    // Replacing the client with null gives back the manager's reference. The creator's is then the
    // only one left, so deleting the manager changes nothing and the single Release below destroys
    // the client.
    manager->HoldClient(nullptr);
    EXPECT_EQ(manager->GetClient(), nullptr);
    KORVA_DELETE(manager, kMemCloudService);
    EXPECT_FALSE(destroyed);
    client->Release();
    EXPECT_TRUE(destroyed);
}
} // namespace KorvaAnalyticsTests

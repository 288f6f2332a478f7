// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Modules/KorvaConnect/Public/ConfigRecords.h"
#include "Modules/KorvaConnect/Public/ConfigRegistry.h"
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Testing/LogCapture.h"

namespace ConfigRecordsTests
{
using KorvaConnect::ConnectConfigValue;
using KorvaConnect::NamedLimitEventConfig;

rapidjson::Document Parse(const char* text)
{
    rapidjson::Document document;
    document.Parse(text);
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

TEST(ConfigRecordsTest, IntegerListsFollowTheMergeRule)
{
    struct Case
    {
        const char* json;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"{\"l\":[0,0]}", {60, 120, 120, 300, 600, 900}},
        {"{\"l\":[]}", {60, 120, 120, 300, 600, 900}},
        {"{\"l\":[30,0,45]}", {30, 45}},
        {"{\"l\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]}",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"{\"l\":\"30\"}", {60, 120, 120, 300, 600, 900}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        std::vector<int32_t> list{60, 120, 120, 300, 600, 900};
        const rapidjson::Document document = Parse(c.json);
        KorvaConnect::ReadConfigIntList(&document, "l", list);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(ConfigRecordsTest, TheConnectSectionKeepsDefaultsItDoesNotReplace)
{
    ConnectConfigValue connect;
    const rapidjson::Document document = Parse(
        "{\"enabled\":false,\"protocol_version\":0,\"app_running_timeout_in_sec\":[0,0],\"session\":{\"resume_timeout_in_sec\":0,"
        "\"dispatch_retry_in_sec\":[1,5],\"grouping\":{\"max_num_in_group\":45,\"max_timeout_in_sec\":\"9\"}}}");
    connect.Read(&document);
    EXPECT_FALSE(connect.enabled);
    EXPECT_EQ(connect.protocol_version, 0);
    EXPECT_EQ(connect.app_running_timeout_in_sec, (std::vector<int32_t>{60, 120, 120, 300, 600, 900}));
    EXPECT_EQ(connect.session.resume_timeout_in_sec, 1800);
    EXPECT_EQ(connect.session.dispatch_retry_in_sec, (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(connect.session.grouping.max_num_in_group, 45u);
    EXPECT_EQ(connect.session.grouping.max_timeout_in_sec, 300u);
    EXPECT_EQ(connect.session.grouping.archived_session_expiry_time_in_sec, 2592000u);
}

// The configuration may move the service only to https (or, in test mode, to a loopback http address).
TEST(ConfigRecordsTest, ServiceAddressesOutsideHttpsAreRefusedAndTheOldOneKept)
{
    struct Case
    {
        const char* address;
        bool testMode;
        bool accepted;
    };
    const Case cases[] = {
        {"https://events.example.org/v1/events", false, true},
        {"file:///etc/passwd", true, false},
        {"http://example.invalid/v1/events", true, false},
        {"ftp://127.0.0.1/x", true, false},
        {"http://127.0.0.1:8080/events", false, false},
        {"http://127.0.0.1:8080/events", true, true},
        {"http://127.0.0.1.example.org/events", true, false},
        {"http://localhost/events", true, true},
        {"http://[::1]:8080/events", true, true},
        {"https://", false, false},
        // The host is the name after any user information, however much the text before it looks like loopback.
        {"http://127.0.0.1:1@evil.example/c", true, false},
        {"http://localhost@evil.example/c", true, false},
        {"https://user@events.example.org/v1/events", false, true},
        {"http://127.0.0.1:8080\\\\@evil.example/c", true, false},
        // Nothing of an address may leave the request line, over https or not.
        {"https://events.example.org/v1/events\\r\\nX-Injected: 1", false, false},
        {"https://events.example.org/v1/ev ents", false, false},
        {"http://127.0.0.1:8080/c\\r\\nX-Injected: 1", true, false},
        {"https://events.example.org:99999/v1/events", false, false},
    };
    const std::pair<const char*, core::string ConnectConfigValue::*> members[] = {
        {"config_end_point", &ConnectConfigValue::config_end_point},
        {"events_end_point", &ConnectConfigValue::events_end_point},
        {"events_new_end_point", &ConnectConfigValue::events_new_end_point},
    };
    for (const auto& [name, member] : members)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << name << " " << c.address);
            ConnectConfigValue connect;
            connect.allowLoopbackHttp = c.testMode;
            connect.*member = "https://old.example.org/v1/events";
            const std::string json = std::string("{\"") + name + "\":\"" + c.address + "\"}";
            const rapidjson::Document document = Parse(json.c_str());
            LogCapture log;
            connect.Read(&document);
            EXPECT_STREQ((connect.*member).c_str(), c.accepted ? c.address : "https://old.example.org/v1/events");
            const std::string refusal = std::string("analytics: the configuration's \"") + name +
                                        "\" is not an allowed service address; the previous one is kept.";
            EXPECT_EQ(log.Contains(refusal.c_str()), !c.accepted) << log.Text();
            EXPECT_EQ(log.Text().find(c.address), std::string::npos) << "the refused address reached the log";
        }
    }
}

TEST(ConfigRecordsTest, NamedLimitMapsFollowTheMapRule)
{
    NamedLimitEventConfig map;
    map[core::string("old")] = KorvaConnect::LimitEventConfig();
    {
        const rapidjson::Document document = Parse("{\"m\":\"text\"}");
        LogCapture log;
        KorvaConnect::ReadNamedLimitMap(&document, "m", map);
        EXPECT_TRUE(log.Contains("Unexpected node type.")) << log.Text();
        EXPECT_EQ(map.size(), 1u);
    }
    {
        const rapidjson::Document document =
            Parse("{\"m\":{\"jump\":{},\"run\":{\"limits\":5},\"run\":{\"max_event_per_hour\":3}}}");
        KorvaConnect::ReadNamedLimitMap(&document, "m", map);
        ASSERT_EQ(map.size(), 2u);
        const KorvaConnect::LimitEventConfig& jump = map[core::string("jump")];
        EXPECT_TRUE(jump.enabled);
        EXPECT_EQ(jump.limits, 100u);
        EXPECT_EQ(jump.max_event_per_hour, 100u);
        EXPECT_EQ(jump.max_num_of_items, 10u);
        EXPECT_EQ(jump.max_total_items_size, 500u);
        EXPECT_EQ(map[core::string("run")].max_event_per_hour, 3u); // the last of equal names
        EXPECT_EQ(map[core::string("run")].limits, 100u);
    }
    {
        const rapidjson::Document document = Parse("{\"m\":[{\"first\":\"a\",\"second\":{\"limits\":1}},7,{\"first\":\"a\","
                                                   "\"second\":{\"limits\":2}},{\"second\":{}}]}");
        KorvaConnect::ReadNamedLimitMap(&document, "m", map);
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map[core::string("a")].limits, 1u); // the first of equal names
        EXPECT_EQ(map.count(core::string("")), 1u);
    }
    {
        const rapidjson::Document document = Parse("{\"m\":null}");
        KorvaConnect::ReadNamedLimitMap(&document, "m", map);
        EXPECT_TRUE(map.empty());
    }
}

int s_PrefsUpdatedCalls = 0;
void CountPrefsUpdated(KorvaConnect::RemoteSettingsStore&)
{
    ++s_PrefsUpdatedCalls;
}

// The main thread's job queue, where the store posts its updated callback.
class RemoteSettingsStoreTest : public WebRequestFixture
{
};

TEST_F(RemoteSettingsStoreTest, PrefsStoreTypedValuesAndSkipOtherKinds)
{
    s_PrefsUpdatedCalls = 0;
    KorvaConnect::ConfigRegistry* registry = KorvaConnect::CreateConfigRegistry();
    {
        KorvaConnect::RemoteSettingsStore store("prefs", &CountPrefsUpdated, false);
        store.Attach(registry);
        registry->Apply(core::string("{\"prefs\":[1,2]}"), true, true, 200);
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        EXPECT_EQ(s_PrefsUpdatedCalls, 0);
        EXPECT_EQ(store.GetLastResultCode(), 200);
        registry->Apply(core::string("{\"prefs\":{\"i\":5,\"l\":3000000000,\"d\":1.5,\"b\":true,\"s\":\"t\",\"o\":{},\"u\":"
                                     "18446744073709551615}}"),
                        true, true, 200);
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        EXPECT_EQ(s_PrefsUpdatedCalls, 1);
        const auto entries = store.GetEntries();
        ASSERT_EQ(entries.size(), 6u);
        EXPECT_EQ(entries.at(core::string("i")).type, 0);
        EXPECT_EQ(entries.at(core::string("i")).intValue, 5);
        EXPECT_EQ(entries.at(core::string("l")).type, 1);
        EXPECT_EQ(entries.at(core::string("l")).longValue, 3000000000);
        EXPECT_EQ(entries.at(core::string("u")).type, 2);
        EXPECT_EQ(entries.at(core::string("d")).type, 3);
        EXPECT_EQ(entries.at(core::string("b")).type, 4);
        EXPECT_EQ(entries.at(core::string("s")).type, 5);
        EXPECT_STREQ(entries.at(core::string("s")).stringValue.c_str(), "t");
        EXPECT_TRUE(store.IsFromServer());
    }
    registry->Release(); // the detached store gave its reference back
}

TEST(ConfigRecordsTest, AnalyticsSectionReadsItsLimits)
{
    KorvaConnect::AnalyticsConfigValue analytics;
    const rapidjson::Document document = Parse("{\"enabled\":false,\"events\":{\"custom_event\":{\"max_event_per_hour\":7},"
                                               "\"custom_limits\":{\"jump\":{\"max_event_per_hour\":3}}}}");
    analytics.Read(&document);
    EXPECT_FALSE(analytics.enabled);
    EXPECT_EQ(analytics.custom_event.max_event_per_hour, 7u);
    EXPECT_EQ(analytics.custom_limits[core::string("jump")].max_event_per_hour, 3u);
    analytics.Reset();
    EXPECT_TRUE(analytics.enabled);
    EXPECT_TRUE(analytics.custom_limits.empty());
}
} // namespace ConfigRecordsTests

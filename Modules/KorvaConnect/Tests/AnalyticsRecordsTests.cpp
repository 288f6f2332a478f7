// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Modules/KorvaConnect/Public/AnalyticsRecords.h"
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace AnalyticsRecordsTests
{
using KorvaConnect::AnalyticsSessionHeader;
using KorvaConnect::PersistentValues;

TEST(PersistentValuesTest, AFreshRecordSavesEveryMember)
{
    PersistentValues values;
    EXPECT_STREQ(values.SaveToText().c_str(),
                 "{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,\"engine_ver\":\"\",\"app_ver\":\"\","
                 "\"custom_event_time\":0,\"custom_event_count\":0}");
}

TEST(PersistentValuesTest, LoadingKeepsAbsentMembersAndRejectsOnlyTheEmptyText)
{
    PersistentValues values;
    values.app_ver = "1.0";
    values.custom_event_count = 4;
    EXPECT_FALSE(values.LoadFromText(core::string("")));
    EXPECT_TRUE(values.LoadFromText(core::string("[]")));
    EXPECT_TRUE(values.LoadFromText(core::string("not json")));
    // A damaged file nested 200,000 levels deep: parsed without recursion, read as no object.
    EXPECT_TRUE(values.LoadFromText(core::string((std::string(200000, '[') + std::string(200000, ']')).c_str())));
    EXPECT_STREQ(values.app_ver.c_str(), "1.0");
    ASSERT_TRUE(values.LoadFromText(core::string("{\"config_etag\":\"\\\"e1\\\"\",\"app_info_hash\":4294967295,\"app_installed\":"
                                                 "true,\"custom_event_time\":18446744073709551615}")));
    EXPECT_STREQ(values.config_etag.c_str(), "\"e1\"");
    EXPECT_EQ(values.app_info_hash, 4294967295u);
    EXPECT_TRUE(values.app_installed);
    EXPECT_EQ(values.custom_event_time, 18446744073709551615ull);
    EXPECT_EQ(values.custom_event_count, 4u);
    EXPECT_STREQ(values.app_ver.c_str(), "1.0");

    PersistentValues reloaded;
    ASSERT_TRUE(reloaded.LoadFromText(values.SaveToText()));
    EXPECT_STREQ(reloaded.SaveToText().c_str(), values.SaveToText().c_str());

    values.engine_ver = "7.2.11f1";
    values.Reset();
    EXPECT_STREQ(values.SaveToText().c_str(),
                 "{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,\"engine_ver\":\"7.2.11f1\","
                 "\"app_ver\":\"1.0\",\"custom_event_time\":0,\"custom_event_count\":0}");
}

TEST(SessionHeaderTest, MembersFollowTheWireOrderAndOptionalOnesAreOmitted)
{
    AnalyticsSessionHeader header;
    header.appid = "app";
    header.userid = "user";
    header.sessionid = 9223372036854775809ull; // above 2^63: an unsigned number
    header.sdk_ver = "k7.2.11f1";
    header.platform = "iPhonePlayer";
    header.platformid = 8;
    EXPECT_STREQ(KorvaConnect::SessionHeaderToText(header).c_str(),
                 "{\"appid\":\"app\",\"userid\":\"user\",\"sessionid\":9223372036854775809,\"platform\":\"iPhonePlayer\","
                 "\"platformid\":8,\"sdk_ver\":\"k7.2.11f1\"}");
    header.debug_device = true;
    header.service_disabled = true;
    header.localprojectid = "local";
    header.deviceid = "unknown";
    EXPECT_STREQ(KorvaConnect::SessionHeaderToText(header).c_str(),
                 "{\"appid\":\"app\",\"userid\":\"user\",\"sessionid\":9223372036854775809,\"platform\":\"iPhonePlayer\","
                 "\"platformid\":8,\"sdk_ver\":\"k7.2.11f1\",\"debug_device\":true,\"localprojectid\":\"local\","
                 "\"deviceid\":\"unknown\",\"service_disabled\":true}");
    header = AnalyticsSessionHeader();
    EXPECT_STREQ(
        KorvaConnect::SessionHeaderToNamedText(header, "common").c_str(),
        "{\"common\":{\"appid\":\"\",\"userid\":\"\",\"sessionid\":0,\"platform\":\"\",\"platformid\":0,\"sdk_ver\":\"\"}}");
}

// The process file system the reader goes through.
class LegacyUserIdTest : public WebRequestFixture
{
};

TEST_F(LegacyUserIdTest, TheOlderLayoutIsReadOnlyInsideTheDataFolder)
{
    const std::string base = std::string(TestRunFolder()) + "/legacy-userid";
    std::filesystem::remove_all(base);
    const auto write = [](const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    EXPECT_STREQ(KorvaConnect::ReadLegacyAnalyticsUserId(base.c_str(), "p").c_str(), "");
    write(base + "/Korva/p/Cloud/Analytics/values", "{\"userid\":\"second\"}");
    EXPECT_STREQ(KorvaConnect::ReadLegacyAnalyticsUserId(base.c_str(), "p").c_str(), "second");
    write(base + "/Korva/p/Analytics/values", "x\"userid\":\"abc\"y");
    EXPECT_STREQ(KorvaConnect::ReadLegacyAnalyticsUserId(base.c_str(), "p").c_str(), "abc");
    write(base + "/Korva/p/Analytics/values", "\"userid\":\"abc");
    EXPECT_STREQ(KorvaConnect::ReadLegacyAnalyticsUserId(base.c_str(), "p").c_str(), "");
    write(base + "/Korva/p/Analytics/values", "");
    EXPECT_STREQ(KorvaConnect::ReadLegacyAnalyticsUserId(base.c_str(), "p").c_str(), "");
    // A project id that would leave the folder reads nothing.
    write(base + "/Korva/values", "\"userid\":\"outside\"");
    EXPECT_STREQ(KorvaConnect::ReadLegacyAnalyticsUserId((base + "/Korva/x").c_str(), "..").c_str(), "");
}
} // namespace AnalyticsRecordsTests

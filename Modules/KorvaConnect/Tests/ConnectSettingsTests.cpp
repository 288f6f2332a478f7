// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"

namespace ConnectSettingsTests
{
using KorvaConnect::KorvaConnectSettings;

// Checks the connect settings object: its defaults, what Reset clears, how purchasing depends on
// analytics, and how the fields are stored. The tests build their own objects and share no state.
// Storage is tested from several sides: a round trip through the stored layout, the names and
// order in the type tree, the exact bytes written, and a layout that lacks one field. A field that
// is added, moved or renamed therefore has to be changed in the expected list and in the expected
// bytes together.
TEST(ConnectSettingsTest, AFreshObjectHasEveryServiceOff)
{
    KorvaConnectSettings settings(kMemCloudService);
    for (const KorvaConnect::BaseConnectSettings* service : settings.m_Services)
        EXPECT_FALSE(service->m_Enabled);
    EXPECT_FALSE(settings.m_Enabled);
    // Starting up with the player is on by default although the service itself is off, so both
    // flags have to be looked at.
    EXPECT_TRUE(settings.m_Analytics.m_InitializeOnStartup);
    EXPECT_TRUE(settings.m_Ads.m_InitializeOnStartup);
    EXPECT_TRUE(settings.m_Analytics.m_TestEventUrl.empty());
    EXPECT_TRUE(settings.m_Ads.m_GameId.empty());
}

TEST(ConnectSettingsTest, ResetKeepsTheAddressesButNotTheGameId)
{
    KorvaConnectSettings settings(kMemCloudService);
    settings.m_Enabled = settings.m_TestMode = true;
    settings.m_TestInitMode = 2;
    settings.m_TestEventUrl = "http://127.0.0.1/events";
    settings.m_TestConfigUrl = "http://127.0.0.1/config";
    settings.m_CrashReporting.m_EventUrl = "crash";
    settings.m_Analytics.m_TestEventUrl = "analytics";
    // Set against its default, so that the check after Reset shows the flag going back to true,
    // while the m_Enabled flags go back to false.
    settings.m_Analytics.m_InitializeOnStartup = false;
    settings.m_Ads.m_GameId = "game";
    settings.m_Analytics.m_Enabled = true;
    settings.Reset();
    EXPECT_FALSE(settings.m_Enabled);
    EXPECT_FALSE(settings.m_TestMode);
    EXPECT_EQ(settings.m_TestInitMode, 0);
    EXPECT_STREQ(settings.m_TestEventUrl.c_str(), "http://127.0.0.1/events");
    EXPECT_STREQ(settings.m_TestConfigUrl.c_str(), "http://127.0.0.1/config");
    EXPECT_STREQ(settings.m_CrashReporting.m_EventUrl.c_str(), "crash");
    EXPECT_STREQ(settings.m_Analytics.m_TestEventUrl.c_str(), "analytics");
    EXPECT_TRUE(settings.m_Analytics.m_InitializeOnStartup);
    EXPECT_FALSE(settings.m_Analytics.m_Enabled);
    EXPECT_TRUE(settings.m_Ads.m_GameId.empty());
}

TEST(ConnectSettingsTest, PurchasingNeverStaysOnWithoutAnalytics)
{
    KorvaConnectSettings settings(kMemCloudService);
    // The link between the two services is in SetEnabled, so the test goes through it and does not
    // write m_Enabled directly.
    settings.m_Purchasing.SetEnabled(true);
    EXPECT_TRUE(settings.m_Analytics.m_Enabled);
    settings.m_Analytics.SetEnabled(false);
    EXPECT_FALSE(settings.m_Purchasing.m_Enabled);
    // The link works one way: purchasing switches analytics on, but analytics coming back does not
    // bring purchasing back.
    settings.m_Analytics.SetEnabled(true);
    EXPECT_FALSE(settings.m_Purchasing.m_Enabled);
}

TEST(ConnectSettingsTest, StoredDataReadsBackEqual)
{
    // The switches are set to true and the texts are filled, so a field lost on the way would
    // differ from what is expected below.
    KorvaConnectSettings stored(kMemCloudService);
    stored.m_Enabled = true;
    stored.m_TestMode = true;
    stored.m_TestEventUrl = "http://127.0.0.1:9/events";
    stored.m_TestConfigUrl = "http://127.0.0.1:9/config";
    stored.m_TestInitMode = 2;
    stored.m_CrashReporting.m_NativeEventUrl = "native";
    stored.m_Purchasing.m_TestMode = true;
    stored.m_Analytics.m_Enabled = true;
    stored.m_Analytics.m_TestMode = true;
    stored.m_Analytics.m_TestConfigUrl = "c";
    stored.m_Ads.m_GameId = "g";
    stored.m_PerformanceReporting.m_Enabled = true;
    KorvaConnectSettings read(kMemCloudService);
    ReadFromStoredLayout(stored, read);
    EXPECT_TRUE(read.m_Enabled);
    EXPECT_TRUE(read.m_TestMode);
    EXPECT_STREQ(read.m_TestEventUrl.c_str(), "http://127.0.0.1:9/events");
    EXPECT_STREQ(read.m_TestConfigUrl.c_str(), "http://127.0.0.1:9/config");
    EXPECT_EQ(read.m_TestInitMode, 2);
    EXPECT_STREQ(read.m_CrashReporting.m_NativeEventUrl.c_str(), "native");
    EXPECT_TRUE(read.m_Purchasing.m_TestMode);
    EXPECT_TRUE(read.m_Analytics.m_Enabled);
    EXPECT_TRUE(read.m_Analytics.m_TestMode);
    EXPECT_STREQ(read.m_Analytics.m_TestConfigUrl.c_str(), "c");
    EXPECT_STREQ(read.m_Ads.m_GameId.c_str(), "g");
    EXPECT_TRUE(read.m_PerformanceReporting.m_Enabled);
}

// The stored order: the manager's own fields, then each service under its stored name, the crash reporting
// addresses before its switch, every bool run padded to 4 bytes.
TEST(ConnectSettingsTest, TheStoredLayoutFollowsTheTransferOrder)
{
    KorvaConnectSettings settings(kMemCloudService);
    std::vector<std::string> fields;
    for (const std::string& line : DescribeTypeTree(settings, kNoTransferFlags))
    {
        // Keeps depth, name and type and cuts off the rest. In "1 m_Enabled bool ..." the search
        // from index 2 finds the space after the name at 11 and the next one at 16, which leaves
        // "1 m_Enabled bool". It relies on a depth of one digit.
        const std::string field = line.substr(0, line.find(' ', line.find(' ', 2) + 1));
        // The manager's fields and the services' (not the characters of the strings).
        if ((field.rfind("1 ", 0) == 0 || field.rfind("2 ", 0) == 0) && field != "2 Array Array")
            fields.push_back(field);
    }
    const std::vector<std::string> expected = {
        "1 m_Enabled bool",
        "1 m_TestMode bool",
        "1 m_TestEventUrl string",
        "1 m_TestConfigUrl string",
        "1 m_TestInitMode int",
        "1 CrashReportingSettings CrashReportingSettings",
        "2 m_EventUrl string",
        "2 m_NativeEventUrl string",
        "2 m_Enabled bool",
        "1 StoreServiceSettings StoreServiceSettings",
        "2 m_Enabled bool",
        "2 m_TestMode bool",
        "1 KorvaAnalyticsSettings KorvaAnalyticsSettings",
        "2 m_Enabled bool",
        "2 m_InitializeOnStartup bool",
        "2 m_TestMode bool",
        "2 m_TestEventUrl string",
        "2 m_TestConfigUrl string",
        "1 PromotionServiceSettings PromotionServiceSettings",
        "2 m_Enabled bool",
        "2 m_InitializeOnStartup bool",
        "2 m_TestMode bool",
        "2 m_GameId string",
        "1 PerformanceReportingSettings PerformanceReportingSettings",
        "2 m_Enabled bool",
    };
    EXPECT_EQ(fields, expected);

    settings.m_Enabled = true;
    settings.m_TestEventUrl = "ev";
    settings.m_TestInitMode = 3;
    settings.m_CrashReporting.m_NativeEventUrl = "n";
    settings.m_Purchasing.m_TestMode = true;
    settings.m_Analytics.m_Enabled = true;
    settings.m_Analytics.m_TestConfigUrl = "cfg";
    settings.m_Ads.m_GameId = "12345";
    settings.m_PerformanceReporting.m_Enabled = true;
    ExpectedBytes bytes;
    // The manager's own fields: enabled 1 and test mode 0 take two bytes and are padded to four,
    // then come the event address, the empty config address and the init mode.
    bytes.UInt8(1).UInt8(0).Align().String("ev").String("").Int(3);
    // Crash reporting: both addresses come first, then the switch with its padding.
    bytes.String("").String("n").UInt8(0).Align();
    // Purchasing: the service is off and its test mode on, as set above.
    bytes.UInt8(0).UInt8(1).Align();
    // Analytics: enabled, then m_InitializeOnStartup, which is 1 because the test left the
    // default, then test mode 0 and the two addresses.
    bytes.UInt8(1).UInt8(1).UInt8(0).Align().String("").String("cfg");
    // Ads have the same three flags, here 0, 1 and 0, followed by the game id.
    bytes.UInt8(0).UInt8(1).UInt8(0).Align().String("12345");
    bytes.UInt8(1).Align();
    EXPECT_EQ(WriteObjectBytes(settings, kNoTransferFlags), bytes.Get());

    KorvaConnectSettings read(kMemCloudService);
    // The count read must equal the whole size, which shows that reading ends exactly where
    // writing did.
    EXPECT_EQ(ReadObjectBytes(read, bytes.Get(), kNoTransferFlags), bytes.Get().size());
    EXPECT_TRUE(read.m_Enabled);
    EXPECT_STREQ(read.m_TestEventUrl.c_str(), "ev");
    EXPECT_EQ(read.m_TestInitMode, 3);
    EXPECT_STREQ(read.m_CrashReporting.m_NativeEventUrl.c_str(), "n");
    EXPECT_TRUE(read.m_Purchasing.m_TestMode);
    EXPECT_STREQ(read.m_Analytics.m_TestConfigUrl.c_str(), "cfg");
    EXPECT_STREQ(read.m_Ads.m_GameId.c_str(), "12345");
    EXPECT_TRUE(read.m_PerformanceReporting.m_Enabled);
}

// An older layout without the init mode.
struct SettingsWithoutInitMode
{
    bool m_Enabled = true;
    bool m_TestMode = true;
    core::string m_TestEventUrl{"e"};
    core::string m_TestConfigUrl{"c"};
    // Carries the type name of the real settings, so that the stored tree passes for one of
    // theirs.
    static const char* GetTypeString() { return "KorvaConnectSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        // Pads the two bools to four bytes, as the real settings do before their first string.
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    }
};

TEST(ConnectSettingsTest, ATypeTreeWithoutTheInitModeReadsZero)
{
    SettingsWithoutInitMode stored;
    KorvaConnectSettings read(kMemCloudService);
    ReadFromStoredLayout(stored, read);
    EXPECT_TRUE(read.m_TestMode);
    EXPECT_STREQ(read.m_TestConfigUrl.c_str(), "c");
    // The stored tree has no such field, so the new object's 0 stays, while the fields that are
    // there are still read.
    EXPECT_EQ(read.m_TestInitMode, 0);
}
} // namespace ConnectSettingsTests

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"

namespace ConnectSettingsTests
{
using KorvaConnect::KorvaConnectSettings;

TEST(ConnectSettingsTest, AFreshObjectHasEveryServiceOff)
{
    KorvaConnectSettings settings(kMemCloudService);
    for (const KorvaConnect::BaseConnectSettings* service : settings.m_Services)
        EXPECT_FALSE(service->m_Enabled);
    EXPECT_FALSE(settings.m_Enabled);
    EXPECT_TRUE(settings.m_Analytics.m_InitializeOnStartup);
    EXPECT_TRUE(settings.m_Promotion.m_InitializeOnStartup);
    EXPECT_TRUE(settings.m_Analytics.m_TestEventUrl.empty());
    EXPECT_TRUE(settings.m_Promotion.m_GameId.empty());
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
    settings.m_Analytics.m_InitializeOnStartup = false;
    settings.m_Promotion.m_GameId = "game";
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
    EXPECT_TRUE(settings.m_Promotion.m_GameId.empty());
}

TEST(ConnectSettingsTest, PurchasingNeverStaysOnWithoutAnalytics)
{
    KorvaConnectSettings settings(kMemCloudService);
    settings.m_Store.SetEnabled(true);
    EXPECT_TRUE(settings.m_Analytics.m_Enabled);
    settings.m_Analytics.SetEnabled(false);
    EXPECT_FALSE(settings.m_Store.m_Enabled);
    settings.m_Analytics.SetEnabled(true);
    EXPECT_FALSE(settings.m_Store.m_Enabled);
}

TEST(ConnectSettingsTest, StoredDataReadsBackEqual)
{
    KorvaConnectSettings stored(kMemCloudService);
    stored.m_Enabled = true;
    stored.m_TestMode = true;
    stored.m_TestEventUrl = "http://127.0.0.1:9/events";
    stored.m_TestConfigUrl = "http://127.0.0.1:9/config";
    stored.m_TestInitMode = 2;
    stored.m_CrashReporting.m_NativeEventUrl = "native";
    stored.m_Store.m_TestMode = true;
    stored.m_Analytics.m_Enabled = true;
    stored.m_Analytics.m_TestMode = true;
    stored.m_Analytics.m_TestConfigUrl = "c";
    stored.m_Promotion.m_GameId = "g";
    stored.m_PerformanceReporting.m_Enabled = true;
    KorvaConnectSettings read(kMemCloudService);
    ReadFromStoredLayout(stored, read);
    EXPECT_TRUE(read.m_Enabled);
    EXPECT_TRUE(read.m_TestMode);
    EXPECT_STREQ(read.m_TestEventUrl.c_str(), "http://127.0.0.1:9/events");
    EXPECT_STREQ(read.m_TestConfigUrl.c_str(), "http://127.0.0.1:9/config");
    EXPECT_EQ(read.m_TestInitMode, 2);
    EXPECT_STREQ(read.m_CrashReporting.m_NativeEventUrl.c_str(), "native");
    EXPECT_TRUE(read.m_Store.m_TestMode);
    EXPECT_TRUE(read.m_Analytics.m_Enabled);
    EXPECT_TRUE(read.m_Analytics.m_TestMode);
    EXPECT_STREQ(read.m_Analytics.m_TestConfigUrl.c_str(), "c");
    EXPECT_STREQ(read.m_Promotion.m_GameId.c_str(), "g");
    EXPECT_TRUE(read.m_PerformanceReporting.m_Enabled);
}

// An older layout without the init mode.
struct SettingsWithoutInitMode
{
    bool m_Enabled = true;
    bool m_TestMode = true;
    core::string m_TestEventUrl{"e"};
    core::string m_TestConfigUrl{"c"};
    static const char* GetTypeString() { return "KorvaConnectSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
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
    EXPECT_EQ(read.m_TestInitMode, 0);
}
} // namespace ConnectSettingsTests

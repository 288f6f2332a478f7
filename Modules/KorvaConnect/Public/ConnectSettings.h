// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The settings of the online services, a global manager (slot 19) stored in the game's settings data: the connect
// switch, its test overrides (test mode, test event and configuration addresses, handler start flags) and one
// settings object per service (crash reporting, purchasing, analytics, ads, performance reporting). Purchasing
// never stays on while analytics is off. Only loading, Reset and SetEnabled change it.
// Threads: main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/BasicString.h"

namespace KorvaConnect
{
class KorvaConnectSettings;

class BaseConnectSettings
{
public:
    virtual ~BaseConnectSettings() = default;
    void SetOwner(KorvaConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() { m_Enabled = false; }
    /// Stores the flag under the service's rules.
    virtual void SetEnabled(bool enabled) { StoreEnabled(enabled); }
    void StoreEnabled(bool enabled) { m_Enabled = enabled; }

    bool m_Enabled = false;

protected:
    KorvaConnectSettings* m_Owner = nullptr;
};

class CrashReportingSettings : public BaseConnectSettings
{
public:
    core::string m_EventUrl;       // kept by Reset
    core::string m_NativeEventUrl; // kept by Reset

    static const char* GetTypeString() { return "CrashReportingSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_NativeEventUrl, "m_NativeEventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

class PurchasingServiceSettings : public BaseConnectSettings
{
public:
    void Reset() override;
    /// On while analytics is off switches analytics on.
    void SetEnabled(bool enabled) override;

    bool m_TestMode = false;

    // The stored type and field name of the purchasing settings; stored data already carries it.
    static const char* GetTypeString() { return "StoreServiceSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }
};

class KorvaAnalyticsSettings : public BaseConnectSettings
{
public:
    void Reset() override;
    /// Off while purchasing is on switches purchasing off.
    void SetEnabled(bool enabled) override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;  // kept by Reset
    core::string m_TestConfigUrl; // kept by Reset

    static const char* GetTypeString() { return "KorvaAnalyticsSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    }
};

class AdsServiceSettings : public BaseConnectSettings
{
public:
    void Reset() override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId;

    // The stored type and field name of the ads settings; stored data already carries it.
    static const char* GetTypeString() { return "PromotionServiceSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_GameId, "m_GameId");
    }
};

class PerformanceReportingSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "PerformanceReportingSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

class KorvaConnectSettings : public GlobalGameManager
{
public:
    static constexpr int kServiceCount = 5;

    explicit KorvaConnectSettings(MemLabelId label);
    ~KorvaConnectSettings() override = default;

    const Type* GetType() const override { return TypeOf<KorvaConnectSettings>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Switches and test mode off, init mode 0 (test addresses kept), then every service's Reset.
    void Reset() override;
    bool IsConnectEnabled() const { return m_Enabled; }

    CrashReportingSettings m_CrashReporting;
    PurchasingServiceSettings m_Purchasing;
    KorvaAnalyticsSettings m_Analytics;
    AdsServiceSettings m_Ads;
    PerformanceReportingSettings m_PerformanceReporting;
    BaseConnectSettings* m_Services[kServiceCount];

    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
    int32_t m_TestInitMode = 0;
};

template <class TransferFunction> void KorvaConnectSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    transfer.Transfer(m_CrashReporting, "CrashReportingSettings");
    transfer.Transfer(m_Purchasing, "StoreServiceSettings");
    transfer.Transfer(m_Analytics, "KorvaAnalyticsSettings");
    transfer.Transfer(m_Ads, "PromotionServiceSettings");
    transfer.Transfer(m_PerformanceReporting, "PerformanceReportingSettings");
}

/// The settings in slot 19, or null.
KorvaConnectSettings* GetKorvaConnectSettingsPtr();
/// Registers the class (ID 310, "KorvaConnectSettings", module "KorvaConnect"). Start-up.
void RegisterKorvaConnectSettingsType();
} // namespace KorvaConnect

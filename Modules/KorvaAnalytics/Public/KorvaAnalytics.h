// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The analytics service: the one connect client of the player. Adds the "analytics" configuration section, the
// custom events scripts send (with their limits) and the service state, and the module that makes the client and
// the connect service at engine start-up and removes them at clean-up.
// Threads: main thread (the configuration section is read on the handler's worker).
#pragma once

#include <cstdint>

#include "Modules/KorvaAnalytics/Public/CustomEvents.h"
#include "Modules/KorvaConnect/Public/ConnectClient.h"
#include "Runtime/BaseClasses/GameManager.h"

namespace KorvaAnalyticsService
{
class KorvaAnalytics : public KorvaConnect::KorvaConnectClient
{
public:
    KorvaAnalytics();
    ~KorvaAnalytics() override;

    void RegisterCallbacks() override;
    void UnregisterCallbacks() override;

    /// 1 without connect settings or with analytics off there, 2 when the service or the configuration disables
    /// analytics, else 0.
    int32_t GetServiceStatus() const;
    /// Adds or removes "analytics" in the set of services using the connection.
    void UpdateServiceState();
    /// 6 without an event; else the status, then the limits; 0 when queued.
    int32_t SendCustomEvent(UserCustomEvent* event);
    int32_t SendCustomEventName(const char* name);

    const KorvaConnect::AnalyticsConfigValue& GetAnalyticsConfig() const { return m_AnalyticsConfig; }

protected:
    void OnStart() override;

private:
    static void OnAnalyticsSection(void* userData, const char* name, const KorvaConnect::ConfigDocument& document,
                                   bool fromServer);
    static void QueueLimitEvent(void* userData, CloudWebService::CloudServiceEvent& event);
    int32_t Send(UserCustomEvent& event);

    bool m_ListenerRegistered = false;
    bool m_ServiceFlag = true;
    KorvaConnect::ConfigRegistry* m_ListenerRegistry = nullptr;
    KorvaConnect::AnalyticsConfigValue m_AnalyticsConfig;
    CustomEventLimiter m_Limiter;
};

/// Makes the analytics client (once) and registers its callbacks.
void CreateKorvaAnalytics();
void DestroyKorvaAnalytics();
/// The client, or null.
KorvaAnalytics* GetKorvaAnalytics();

// The global manager of slot 18. It stores nothing of its own; it may hold one counted reference to an analytics
// client, released when the manager is destroyed. The player's client is made by the module start-up instead, so
// nothing in the player hands it one. Main thread.
class KorvaAnalyticsManager : public GlobalGameManager
{
public:
    explicit KorvaAnalyticsManager(MemLabelId label);
    ~KorvaAnalyticsManager() override;
    const Type* GetType() const override { return TypeOf<KorvaAnalyticsManager>(); }

    /// Takes one reference of `client` (may be null) and releases the one held before.
    void HoldClient(KorvaConnect::BaseKorvaConnectClient* client);
    KorvaConnect::BaseKorvaConnectClient* GetClient() const { return m_Client; }

private:
    KorvaConnect::BaseKorvaConnectClient* m_Client = nullptr;
};

/// The manager of slot 18, or null.
KorvaAnalyticsManager* GetKorvaAnalyticsManagerPtr();

/// Registers the cloud web services manager, connect settings and analytics manager classes and the analytics module's start-up
/// and clean-up (connect service, then the client). Start-up, before the type registry is numbered.
void RegisterKorvaAnalyticsClasses();
} // namespace KorvaAnalyticsService

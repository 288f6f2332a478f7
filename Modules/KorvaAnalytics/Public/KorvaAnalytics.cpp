// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaAnalytics/Public/KorvaAnalytics.h"

#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/KorvaConnect/Public/ConnectJson.h"
#include "Modules/KorvaConnect/Public/ConnectService.h"
#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"

namespace KorvaAnalyticsService
{
namespace
{
constexpr PersistentTypeID kKorvaAnalyticsManagerClassID = 303;
KorvaAnalytics* s_KorvaAnalytics = nullptr;

const KorvaConnect::KorvaAnalyticsSettings* AnalyticsServiceSettings()
{
    const KorvaConnect::KorvaConnectSettings* settings = KorvaConnect::GetKorvaConnectSettingsPtr();
    return settings != nullptr ? &settings->m_Analytics : nullptr;
}

void AnalyticsModuleReserved() {}

void AnalyticsModuleInitialize()
{
    // The connect service is made before the client and, at clean-up, removed after it, so it is
    // there for the client's whole life between these two calls.
    KorvaConnect::CreateKorvaConnectService();
    CreateKorvaAnalytics();
}

void AnalyticsModuleCleanup()
{
    DestroyKorvaAnalytics();
    KorvaConnect::DestroyKorvaConnectService();
}
} // namespace

// The limiter keeps a reference to m_AnalyticsConfig, not a copy, so values read later from the
// configuration apply to the next event. The member must stay declared before m_Limiter and live
// as long.
KorvaAnalytics::KorvaAnalytics() : m_Limiter(m_AnalyticsConfig, &KorvaAnalytics::QueueLimitEvent, this)
{
    UpdateServiceState();
}

KorvaAnalytics::~KorvaAnalytics()
{
    // After DestroyKorvaAnalytics the listener flag is already false, so only the base class part
    // runs again here.
    UnregisterCallbacks();
}

void KorvaAnalytics::RegisterCallbacks()
{
    KorvaConnectClient::RegisterCallbacks();
    if (m_ListenerRegistered)
        return;
    m_ListenerRegistered = true;
    // A counted pointer of its own lets UnregisterCallbacks reach the very registry the section
    // was registered with, whatever m_Registry holds by then.
    m_ListenerRegistry = m_Registry;
    m_ListenerRegistry->AddRef();
    SetAppRunningEnabled(true);
    m_ListenerRegistry->RegisterSection("analytics", &KorvaAnalytics::OnAnalyticsSection, this);
}

void KorvaAnalytics::UnregisterCallbacks()
{
    KorvaConnectClient::UnregisterCallbacks();
    if (!m_ListenerRegistered)
        return;
    m_ListenerRegistered = false;
    // The name, function and user data repeat those given to RegisterSection. Release comes after,
    // because the reference keeps the registry alive for this call.
    m_ListenerRegistry->UnregisterSection("analytics", &KorvaAnalytics::OnAnalyticsSection, this);
    m_ListenerRegistry->Release();
    m_ListenerRegistry = nullptr;
}

void KorvaAnalytics::OnAnalyticsSection(void* userData, const char* name, const KorvaConnect::ConfigDocument& document, bool)
{
    // A document without the section leaves the earlier values in place. Only the values are
    // stored here; the set of services changes when UpdateServiceState next runs.
    if (const rapidjson::Value* section = document.FindSection(name))
        static_cast<KorvaAnalytics*>(userData)->m_AnalyticsConfig.Read(section);
}

void KorvaAnalytics::OnStart()
{
    // Brings the service set up to date with the current settings and configuration before the
    // base class starts.
    UpdateServiceState();
    KorvaConnectClient::OnStart();
}

int32_t KorvaAnalytics::GetServiceStatus() const
{
    const KorvaConnect::KorvaAnalyticsSettings* settings = AnalyticsServiceSettings();
    if (settings == nullptr || !settings->m_Enabled)
        return kCustomEventServiceOff;
    if (!m_ServiceFlag || !m_AnalyticsConfig.enabled)
        return kCustomEventDisabled;
    return kCustomEventOk;
}

void KorvaAnalytics::UpdateServiceState()
{
    const KorvaConnect::KorvaAnalyticsSettings* settings = AnalyticsServiceSettings();
    SetServiceEnabled("analytics", m_ServiceFlag && m_AnalyticsConfig.enabled && settings != nullptr && settings->m_Enabled);
}

int32_t KorvaAnalytics::SendCustomEvent(UserCustomEvent* event)
{
    if (event == nullptr)
        return kCustomEventNoData;
    return Send(*event);
}

int32_t KorvaAnalytics::SendCustomEventName(const char* name)
{
    // Checked before the event is built, so nothing is constructed while analytics is off.
    if (const int32_t status = GetServiceStatus(); status != kCustomEventOk)
        return status;
    UserCustomEvent event(name != nullptr ? name : "");
    return Send(event);
}

int32_t KorvaAnalytics::Send(UserCustomEvent& event)
{
    if (const int32_t status = GetServiceStatus(); status != kCustomEventOk)
        return status;
    // The limits come after the status, so events sent while analytics is off do not count towards
    // the hour. A limit report is queued during this check and so goes ahead of the event itself.
    if (const int32_t limited = m_Limiter.CheckCustomEventLimits(event); limited != kCustomEventOk)
        return limited;
    QueueEventWithType(event, "analytics", m_ProtocolVersion, false);
    return kCustomEventOk;
}

void KorvaAnalytics::QueueLimitEvent(void* userData, CloudWebService::CloudServiceEvent& event)
{
    KorvaAnalytics* analytics = static_cast<KorvaAnalytics*>(userData);
    // Queued directly rather than through Send, so a report is not itself limited or counted.
    analytics->QueueEventWithType(event, "analytics", analytics->m_ProtocolVersion, false);
}

void CreateKorvaAnalytics()
{
    if (s_KorvaAnalytics != nullptr)
        return;
    s_KorvaAnalytics = KORVA_NEW(KorvaAnalytics, kMemCloudService)();
    // The client is published before its callbacks are registered; DestroyKorvaAnalytics withdraws
    // it before they are removed, so GetKorvaAnalytics returns null throughout the teardown.
    KorvaConnect::SetKorvaAnalyticsInstance(s_KorvaAnalytics);
    s_KorvaAnalytics->RegisterCallbacks();
}

void DestroyKorvaAnalytics()
{
    if (s_KorvaAnalytics == nullptr)
        return;
    KorvaAnalytics* analytics = s_KorvaAnalytics;
    s_KorvaAnalytics = nullptr;
    KorvaConnect::SetKorvaAnalyticsInstance(nullptr);
    analytics->UnregisterCallbacks();
    // Released rather than deleted, since another holder, such as KorvaAnalyticsManager, may still
    // have a counted reference.
    analytics->Release();
}

KorvaAnalytics* GetKorvaAnalytics()
{
    return s_KorvaAnalytics;
}

KorvaAnalyticsManager::KorvaAnalyticsManager(MemLabelId label) : GlobalGameManager(label) {}

KorvaAnalyticsManager::~KorvaAnalyticsManager()
{
    HoldClient(nullptr);
}

// The new reference is taken before the old one is dropped. If the same client is passed again
// with a count of 1, it goes to 2 and back to 1; the other order would reach 0 and destroy it.
void KorvaAnalyticsManager::HoldClient(KorvaConnect::BaseKorvaConnectClient* client)
{
    if (client != nullptr)
        client->AddRef();
    KorvaConnect::BaseKorvaConnectClient* previous = m_Client;
    m_Client = client;
    if (previous != nullptr)
        previous->Release();
}

KorvaAnalyticsManager* GetKorvaAnalyticsManagerPtr()
{
    // The cast is unchecked: it relies on this slot holding a KorvaAnalyticsManager or null.
    return static_cast<KorvaAnalyticsManager*>(GetManagerFromTable(kManagerKorvaAnalytics));
}

void RegisterKorvaAnalyticsClasses()
{
    CloudWebService::RegisterCloudWebServicesManagerType();
    KorvaConnect::RegisterKorvaConnectSettingsType();
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<KorvaAnalyticsManager, GlobalGameManager>(
        kKorvaAnalyticsManagerClassID, "KorvaAnalyticsManager", "", "KorvaAnalytics", kTypeConcrete));
    // Only function pointers are stored here; the client and the connect service are made later,
    // when the module's initialize is called.
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleKorvaAnalytics);
    module.reserved = &AnalyticsModuleReserved;
    module.initialize = &AnalyticsModuleInitialize;
    module.cleanup = &AnalyticsModuleCleanup;
}
} // namespace KorvaAnalyticsService

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/ConnectClient.h"

#include "Modules/CloudWebServices/Public/CloudClock.h"
#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/KorvaConnect/Public/ConnectScriptEvents.h"
#include "Modules/KorvaConnect/Public/ConnectService.h"
#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Modules/KorvaConnect/Public/DeviceReportDetails.h"
#include "Platform/iOS/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/InstallInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/TouchInputPlatform.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace KorvaConnect
{
namespace
{
const char kAnalyticsValuesKey[] = "korva.analytics_values";
const char kPlatformName[] = "iPhonePlayer";
constexpr uint32_t kPlatformNumber = 8;
constexpr uint32_t kDefaultAppRunningInterval = 3600;
// The report's edition text: the player is built in one edition.
const char kConnectEditionName[] = "standard";

KorvaConnectClient* s_AnalyticsInstance = nullptr;
const ConnectDeviceSource* s_DeviceSource = nullptr;

core::string ConnectApplicationVersion()
{
    return GetApplicationVersion().c_str();
}

bool ConnectIsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->IsDebugBuild();
}

void ConnectFillSystemIdentity(DeviceIdentity& identity)
{
    identity.os_ver = Format("%s %s", GetOperatingSystemName().c_str(), GetOperatingSystemVersion().c_str());
    identity.app_ver = ConnectApplicationVersion();
    identity.debug_build = ConnectIsDebugBuild();
    identity.ar_plugin_loaded = IsARKitLoaded();
    if (const BuildSettings* settings = GetBuildSettingsPtr())
    {
        for (const core::string& tag : settings->GetBuildTags())
            identity.build_tags.push_back(tag);
        for (const core::string& device : settings->GetEnabledVRDevices())
            identity.vr_devices.push_back(device);
    }
    if (const IVRDevice* device = GetVRDevice(); device != nullptr && device->IsActive())
    {
        VRDeviceDescription description;
        device->Describe(description);
        identity.vr_device_name = description.name;
        identity.vr_device_model = description.model;
    }
}

void ConnectFillSystemDetails(DeviceDetails& details)
{
    details.model = GetDeviceModel();
    details.device_name = GetDeviceName();
    details.cpu = GetProcessorArchitectureName();
    details.cpu_count = static_cast<uint32_t>(GetProcessorCount());
    details.ram = static_cast<uint32_t>(GetPhysicalMemoryMB());
    FillScreenDetails(GetScreenManagerPtr(), details);
    // The two-letter language code: the Chinese scripts' codes ("zh-hans") keep their language's two letters.
    details.lang = core::string(SystemLanguageToISOCode(GetSystemLanguage())).substr(0, 2);
    SensorAvailability sensors;
    sensors.gyroscope = IsGyroscopePresent();
    sensors.multipleTouch = GetTouchInputPlatform().IsMultipleTouchEnabled();
    sensors.touchSupported = true; // every device of this platform has a touch screen
    details.sensors = SensorBits(sensors, details.model);
    const BuildSettings* settings = GetBuildSettingsPtr();
    details.flags = DeviceFlagBits(settings != nullptr, GetGraphicsCaps());
    details.app_name = GetBundleIdentifier().c_str();
    details.app_install_mode = InstallModeText(GetInstallMode());
    details.app_install_store = GetInstallerName().c_str();
    if (settings != nullptr)
    {
        details.app_build_ver = settings->GetVersion();
        details.license_type = kConnectEditionName;
    }
    FillGraphicsDetails(GetGraphicsCaps(), IsGfxDevice() ? static_cast<uint32_t>(GetGfxDevice().GetRenderer()) : 0u, details);
}

const ConnectDeviceSource kSystemDeviceSource = {&ConnectFillSystemIdentity, &ConnectFillSystemDetails};

const ConnectDeviceSource& ConnectDevice()
{
    return s_DeviceSource != nullptr ? *s_DeviceSource : kSystemDeviceSource;
}

// Where the service's requests may be redirected: only to addresses the configuration itself could name, so that
// a server cannot send identifiers and events on to another host in plain text.
WebRedirectRule ConnectAddressRule(bool allowLoopbackHttp)
{
    return [allowLoopbackHttp](const core::string& url) { return IsAcceptableServiceAddress(url, allowLoopbackHttp); };
}
} // namespace

void SetConnectDeviceSource(const ConnectDeviceSource* source)
{
    s_DeviceSource = source;
}

// Base client ------------------------------------------------------------------------------------------------

BaseKorvaConnectClient::BaseKorvaConnectClient(BasePersistentValues* values)
    : m_Registry(CreateConfigRegistry()), m_PersistentValues(values)
{
}

BaseKorvaConnectClient::~BaseKorvaConnectClient()
{
    Mutex::ScopedLock lock(m_PendingLock);
    for (CloudWebService::EventRecord* record : m_Pending)
        record->Release();
    m_Pending.clear();
    m_Registry->Release();
}

void BaseKorvaConnectClient::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    Shutdown();
    KORVA_DELETE(this, kMemCloudService);
}

bool BaseKorvaConnectClient::SetProjectIds(const core::string& cloudProjectId, const core::string& localProjectId,
                                           uint32_t initFlags)
{
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_ApplicationId = !cloudProjectId.empty() ? cloudProjectId : core::string("local.") + localProjectId;
    m_HandlerInitFlags = initFlags;
    RequestState(kClientStarted);
    return true;
}

void BaseKorvaConnectClient::SetAddressOverrides(const core::string& configAddress, const core::string& eventsAddress)
{
    if (!configAddress.empty())
        m_ConfigAddressOverride = configAddress;
    if (!eventsAddress.empty())
    {
        m_EventsAddressOverride = eventsAddress;
        m_SecondEventsAddressOverride = eventsAddress;
    }
}

bool BaseKorvaConnectClient::RequestState(uint32_t requested)
{
    if (m_InTransition)
        return false;
    m_InTransition = true;
    const uint32_t current = m_State.load();
    uint32_t effective = requested;
    bool refused = requested == current;
    if (!refused)
    {
        switch (current)
        {
        case kClientNotStarted:
        case kClientStopped:
            refused = requested != kClientStarted;
            break;
        case kClientStarted:
            if (requested == kClientPaused)
                refused = true;
            else if (requested == kClientRunning)
                effective = kClientFetchingConfig;
            break;
        case kClientFetchingConfig:
            if (requested == kClientRunning && !m_ServiceEnabled.load())
                effective = kClientPaused;
            break;
        case kClientPaused:
            if (requested == kClientRunning && (!m_Applied.load() || m_SessionChanged))
                effective = kClientFetchingConfig;
            break;
        default:
            break;
        }
    }
    if (!refused && effective == current)
        refused = true;
    if (!refused)
    {
        switch (effective)
        {
        case kClientStarted:
            OnStart();
            break;
        case kClientFetchingConfig:
            OnFetchConfig();
            break;
        case kClientRunning:
            OnRun();
            break;
        case kClientPaused:
            OnPause();
            break;
        case kClientStopped:
            OnStop();
            break;
        default:
            refused = true;
            break;
        }
    }
    m_InTransition = false;
    return !refused;
}

void BaseKorvaConnectClient::OnStart()
{
    m_State.store(kClientStarted);
    m_Applied.store(false);
    m_SessionHeader.appid = m_ApplicationId;
    m_SessionHeader.sdk_ver = Format("k%s", kKorvaEngineVersion);
    m_SessionHeader.platform = kPlatformName;
    m_SessionHeader.platformid = kPlatformNumber;
    m_SessionHeader.localprojectid = m_LocalProjectId;
    m_SessionHeader.debug_device = ConnectIsDebugBuild();
    m_SessionHeader.userid = GetCloudUserId(
        []
        {
            const PlayerSettings* settings = GetPlayerSettingsPtr();
            return ReadLegacyAnalyticsUserId(GetAppLibraryPath().c_str(),
                                             settings != nullptr ? settings->cloudProjectId.c_str() : "");
        });
    m_SessionHeader.service_disabled = !IsAnyServiceEnabled();
    m_StoreInFiles = !GetAppLibraryPath().empty();
    if (m_Handler == nullptr)
    {
        m_Handler = CreateHandler();
        if (m_Handler != nullptr)
            m_Handler->AddRef();
    }
    m_ConnectConfig.Attach(*m_Registry);
    if (m_Handler != nullptr)
    {
        m_Handler->Initialize(m_ApplicationId.c_str(), m_HandlerInitFlags);
        m_Handler->SetListener(this);
    }
}

void BaseKorvaConnectClient::OnFetchConfig()
{
    const uint32_t previous = m_State.exchange(kClientFetchingConfig);
    // A fetch begun before the pause is still under way: its ApplyConfig finds state 2.
    if (previous == kClientPaused && !m_Applied.load())
        return;
    m_Applied.store(false);
    m_RequestSent.store(false);
    m_FetchedFromServer.store(false);
    m_Downloaded.store(false);
    m_ConfigResponseCode.store(-1);
    m_Registry->ResetHash();
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync("config");
}

void BaseKorvaConnectClient::OnFileRead(const core::string& name, const core::string& content, bool succeeded)
{
    if (m_State.load() == kClientStopped || name != "config")
        return;
    m_Registry->Apply(content, m_FetchedFromServer.load(), succeeded, m_ConfigResponseCode.load());
    if (!m_ValuesRestored)
    {
        m_ValuesRestored = true;
        LoadPersistentValues();
    }
    if (!m_RequestSent.load())
    {
        m_RequestSent.store(true);
        ScheduleOnMainThread(&BaseKorvaConnectClient::BuildConfigRequestJob);
    }
    else
    {
        m_Downloaded.store(true);
        if (m_State.load() == kClientFetchingConfig)
            ScheduleOnMainThread(&BaseKorvaConnectClient::ApplyConfigJob);
    }
}

// The job holds a reference, so the client outlives it.
void BaseKorvaConnectClient::ScheduleOnMainThread(void (*job)(void*))
{
    AddRef();
    GetBackgroundJobQueue()->ScheduleMainThreadJob(job, this);
}

void BaseKorvaConnectClient::BuildConfigRequestJob(void* userData)
{
    BaseKorvaConnectClient* client = static_cast<BaseKorvaConnectClient*>(userData);
    if (client->m_State.load() != kClientStopped)
        client->BuildConfigRequest();
    client->Release();
}

void BaseKorvaConnectClient::ApplyConfigJob(void* userData)
{
    BaseKorvaConnectClient* client = static_cast<BaseKorvaConnectClient*>(userData);
    if (client->m_State.load() != kClientStopped)
        client->ApplyConfig();
    client->Release();
}

// Builds the request body and posts it at once (the download queue belongs to the main thread).
void BaseKorvaConnectClient::BuildConfigRequest()
{
    m_Registry->GetRequestCallbacks().Invoke();
    m_ConfigRequestBody = SessionHeaderToNamedText(m_SessionHeader, m_DispatcherSettings.commonName.c_str());
    if (!m_ConfigRequestBody.empty())
        m_ConfigRequestBody += "\n";
    const core::string& address = !m_ConfigAddressOverride.empty() ? m_ConfigAddressOverride : m_ConnectConfig.config_end_point;
    CloudWebService::WebRequestRestHeaderMap headers;
    headers.SetHeader("Accept", "*/*", true);
    headers.SetHeader("Content-Type", "application/json", true);
    if (!m_PersistentValues->config_etag.empty())
        headers.SetHeader("If-None-Match", m_PersistentValues->config_etag.c_str(), true);
    m_FetchedFromServer.store(false);
    m_ConfigResponseCode.store(-1);
    if (m_Handler == nullptr || address.empty() ||
        !m_Handler->DownloadFile("config", address.c_str(), headers, m_ConfigRequestBody,
                                 ConnectAddressRule(m_ConnectConfig.allowLoopbackHttp)))
    {
        // Nothing to ask: go on with the cached configuration.
        OnFileDownloaded(core::string("config"), core::string(), true, 0);
    }
}

void BaseKorvaConnectClient::OnFileDownloaded(const core::string& name, const core::string& entityTag, bool,
                                              uint32_t responseCode)
{
    if (m_State.load() == kClientStopped || name != "config")
        return;
    if (!entityTag.empty())
        m_PersistentValues->config_etag = entityTag;
    m_FetchedFromServer.store(responseCode != 0);
    m_ConfigResponseCode.store(static_cast<int32_t>(responseCode));
    if (m_Handler != nullptr)
        m_Handler->ReadFileAsync("config");
}

void BaseKorvaConnectClient::ApplyConfig()
{
    m_ServiceEnabled.store(m_ConnectConfig.enabled);
    if (!m_ConnectConfig.enabled)
    {
        Mutex::ScopedLock lock(m_PendingLock);
        for (CloudWebService::EventRecord* record : m_Pending)
            record->Release();
        m_Pending.clear();
    }
    if (m_ConnectConfig.protocol_version >= 0)
        m_ProtocolVersion = static_cast<uint32_t>(m_ConnectConfig.protocol_version);
    m_AppRunningIndex = 0;
    m_AppRunningInterval = m_ConnectConfig.app_running_timeout_in_sec.empty()
                               ? kDefaultAppRunningInterval
                               : static_cast<uint32_t>(m_ConnectConfig.app_running_timeout_in_sec[0]);
    m_Applied.store(true);
    if (m_State.load() == kClientFetchingConfig)
        RequestState(kClientRunning);
}

void BaseKorvaConnectClient::OnRun()
{
    m_State.store(kClientRunning);
    const bool sessionChanged = m_SessionChanged;
    if (m_Handler == nullptr)
        return;
    if (sessionChanged)
        m_Handler->ResetDispatchBackoff();
    const GroupingConfig& grouping = m_ConnectConfig.session.grouping;
    m_Handler->StartDataProducer(SessionHeaderToText(m_SessionHeader).c_str(), grouping.max_num_in_queue,
                                 grouping.max_timeout_in_sec);
    CloudWebService::DispatcherConfig& settings = m_DispatcherSettings;
    settings.format = m_BaseProtocolVersion != 0 ? 2 : 1;
    settings.maxPerRequest = grouping.max_num_in_group;
    settings.retryDelays.clear();
    for (int32_t delay : m_ConnectConfig.session.dispatch_retry_in_sec)
        settings.retryDelays.push_back(delay);
    settings.expiry = grouping.archived_session_expiry_time_in_sec;
    settings.maxContinuous = grouping.max_continuous_request;
    settings.continuousPause = grouping.max_continuous_request_timeout_in_sec;
    settings.formatOneUrl = !m_EventsAddressOverride.empty() ? m_EventsAddressOverride : m_ConnectConfig.events_end_point;
    settings.formatTwoUrl =
        !m_SecondEventsAddressOverride.empty() ? m_SecondEventsAddressOverride : m_ConnectConfig.events_new_end_point;
    settings.addressRule = ConnectAddressRule(m_ConnectConfig.allowLoopbackHttp);
    CloudWebService::WebRequestRestHeaderMap headers;
    if (ConnectIsDebugBuild())
        headers.SetHeader("debug_device", "true", true);
    m_Handler->StartDataDispatcher(settings, headers);

    const bool wasInstalled = m_PersistentValues->app_installed;
    if (sessionChanged)
    {
        AppStartEvent start;
        QueueEventImmediate(start);
        if (!m_PersistentValues->app_installed)
        {
            AppInstallEvent install;
            install.korva_ver = kKorvaEngineVersion;
            install.app_ver = ConnectApplicationVersion();
            QueueEventImmediate(install);
            m_PersistentValues->app_installed = true;
        }
    }
    CheckDevice(wasInstalled);
    SavePersistentValues();
    std::vector<CloudWebService::EventRecord*> pending;
    {
        Mutex::ScopedLock lock(m_PendingLock);
        pending.swap(m_Pending);
    }
    for (CloudWebService::EventRecord* record : pending)
    {
        m_Handler->QueueEvent(record);
        record->Release();
    }
    m_SessionChanged = false;
}

void BaseKorvaConnectClient::CheckDevice(bool wasInstalled)
{
    DeviceIdentity identity;
    ConnectDevice().fillIdentity(identity);
    DeviceInfoEvent info(identity);
    const bool sameAsSnapshot = identity.os_ver == m_DeviceSnapshot.os_ver && identity.app_ver == m_DeviceSnapshot.app_ver &&
                                identity.engine_ver == m_DeviceSnapshot.engine_ver &&
                                identity.rooted_jailbroken == m_DeviceSnapshot.rooted_jailbroken &&
                                identity.debug_build == m_DeviceSnapshot.debug_build;
    m_DeviceSnapshot = identity;
    if (sameAsSnapshot || info.GetHash() == m_PersistentValues->app_info_hash)
        return;
    DeviceDetails details;
    ConnectDevice().fillDetails(details);
    info.FillDeviceDetails(details);
    m_PersistentValues->app_info_hash = info.GetHash();
    bool updateSent = false;
    if (wasInstalled)
    {
        AppUpdateEvent update;
        if (m_PersistentValues->engine_ver != identity.engine_ver)
            update.korva_ver = identity.engine_ver;
        if (m_PersistentValues->app_ver != identity.app_ver)
            update.app_ver = identity.app_ver;
        if (!update.korva_ver.empty() || !update.app_ver.empty())
        {
            QueueEventImmediate(update);
            updateSent = true;
        }
    }
    QueueEventImmediate(info);
    if (updateSent || !wasInstalled)
    {
        m_PersistentValues->engine_ver = identity.engine_ver;
        m_PersistentValues->app_ver = identity.app_ver;
    }
    if (!identity.vr_devices.empty())
    {
        XRDeviceInfoEvent xr(ReadXRDeviceReport());
        QueueEventImmediate(xr);
    }
}

void BaseKorvaConnectClient::LoadPersistentValues()
{
    core::string text;
    if (m_StoreInFiles)
    {
        if (m_Handler != nullptr && m_Handler->ReadFile("values", text))
            m_PersistentValues->LoadFromText(text);
        return;
    }
    text = PlayerPrefsGetString(core::string(kAnalyticsValuesKey), core::string());
    if (!text.empty())
        m_PersistentValues->LoadFromText(text);
}

void BaseKorvaConnectClient::SavePersistentValues()
{
    const core::string text = m_PersistentValues->SaveToText();
    if (m_StoreInFiles)
    {
        if (m_Handler != nullptr)
            m_Handler->WriteFile("values", text);
        return;
    }
    PlayerPrefsSetString(core::string(kAnalyticsValuesKey), text);
}

void BaseKorvaConnectClient::OnBeforePause()
{
    SendAppRunning();
    SavePersistentValues();
}

void BaseKorvaConnectClient::OnPause()
{
    OnBeforePause();
    m_State.store(kClientPaused);
    if (m_Handler != nullptr)
    {
        m_Handler->Flush();
        m_Handler->PauseDataProducer(true);
    }
}

void BaseKorvaConnectClient::OnStop()
{
    if (m_State.load() == kClientRunning)
        OnBeforePause();
    AppStopEvent stop;
    QueueEventImmediate(stop);
    if (m_Handler != nullptr)
        m_Handler->Flush();
    m_State.store(kClientStopped);
    if (m_Handler != nullptr)
    {
        m_Handler->StopDataProducer();
        m_Handler->StopDataDispatcher();
    }
}

bool BaseKorvaConnectClient::Shutdown()
{
    if (m_State.load() == kClientNotStarted || m_Handler == nullptr || m_InTransition)
        return false;
    RequestState(kClientStopped);
    m_ConnectConfig.Detach(*m_Registry);
    m_Handler->SetListener(nullptr);
    m_Handler->Release();
    m_Handler = nullptr;
    return true;
}

bool BaseKorvaConnectClient::QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate)
{
    return QueueEventWithType(event, m_TypePrefix, m_ProtocolVersion, immediate);
}

bool BaseKorvaConnectClient::QueueEventWithType(CloudWebService::CloudServiceEvent& event, const char* typePrefix,
                                                uint32_t version, bool immediate)
{
    event.ts = CloudWebService::GetCloudTimeMilliseconds();
    core::string text;
    CloudWebService::WriteEventEnvelope(event, text, version, typePrefix);
    const int32_t dispatchType = version == m_BaseProtocolVersion ? 0 : (version != 0 ? 2 : 1);
    CloudWebService::EventRecord* record = CloudWebService::EventRecord::Create(
        text.c_str(), text.size(), static_cast<uint32_t>(event.flags), dispatchType, nullptr);
    return HandOverRecord(record, immediate);
}

bool BaseKorvaConnectClient::HandOverRecord(CloudWebService::EventRecord* record, bool immediate)
{
    if (m_Handler != nullptr && (immediate || m_State.load() == kClientRunning))
    {
        const bool queued = m_Handler->QueueEvent(record);
        record->Release();
        return queued;
    }
    Mutex::ScopedLock lock(m_PendingLock);
    m_Pending.push_back(record);
    return true;
}

size_t BaseKorvaConnectClient::GetPendingCount()
{
    Mutex::ScopedLock lock(m_PendingLock);
    return m_Pending.size();
}

void BaseKorvaConnectClient::AppRunningTick(uint32_t now)
{
    if (m_LastAppRunningTime == 0)
    {
        m_LastAppRunningTime = now;
        return;
    }
    if (static_cast<int32_t>(now - m_LastAppRunningTime) < static_cast<int32_t>(m_AppRunningInterval))
        return;
    const std::vector<int32_t>& intervals = m_ConnectConfig.app_running_timeout_in_sec;
    if (m_AppRunningIndex + 1 < intervals.size())
        ++m_AppRunningIndex;
    m_AppRunningInterval = intervals.empty() ? kDefaultAppRunningInterval : static_cast<uint32_t>(intervals[m_AppRunningIndex]);
    m_LastAppRunningTime = now;
    SendAppRunning();
}

// Analytics client -------------------------------------------------------------------------------------------

namespace
{
void ConnectRemoteSettingsUpdated(RemoteSettingsStore& store)
{
    if (GetConnectScriptEvents().remoteSettingsUpdated != nullptr)
        GetConnectScriptEvents().remoteSettingsUpdated(store.IsFromServer());
}
} // namespace

KorvaConnectClient::KorvaConnectClient()
    : BaseKorvaConnectClient(&m_Values), m_RemoteSettings("prefs", &ConnectRemoteSettingsUpdated, false)
{
    m_TypePrefix = "analytics";
    m_BaseProtocolVersion = 0;
    m_ProtocolVersion = 1;
    UpdateDeviceStatsService();
}

KorvaConnectClient::~KorvaConnectClient()
{
    UnregisterCallbacks();
    Shutdown();
}

CloudWebService::CloudServiceHandler* KorvaConnectClient::CreateHandler()
{
    CloudWebService::CloudWebServicesManager* manager = CloudWebService::GetCloudWebServicesManagerPtr();
    return manager != nullptr ? manager->GetOrCreateHandler(CloudWebService::kCloudServiceAnalytics) : nullptr;
}

void KorvaConnectClient::SetServiceEnabled(const char* name, bool enabled)
{
    const core::string key(name);
    if (enabled)
        m_EnabledServices.insert(key);
    else
        m_EnabledServices.erase(key);
}

void KorvaConnectClient::UpdateDeviceStatsService()
{
    const KorvaConnectSettings* settings = GetKorvaConnectSettingsPtr();
    SetServiceEnabled("deviceStats",
                      m_DeviceStatsAllowed && m_ServiceEnabled.load() && settings != nullptr && settings->m_Enabled);
}

bool KorvaConnectClient::QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate)
{
    if (!IsAnyServiceEnabled() || !m_ServiceEnabled.load())
        return false; // by design: nothing is collected while no service uses the connection
    return QueueEventWithType(event, "analytics", m_ProtocolVersion, immediate);
}

void KorvaConnectClient::OnStart()
{
    UpdateDeviceStatsService();
    if (m_ConnectConfig.limit_user_tracking)
    {
        m_SessionHeader.deviceid = "unknown";
    }
    else
    {
        m_SessionHeader.deviceid = GetVendorIdentifier().c_str();
    }
    const BuildSettings* build = GetBuildSettingsPtr();
    m_SessionHeader.build_guid = build != nullptr ? GUIDToString(build->GetBuildGUID()) : core::string();
    BaseKorvaConnectClient::OnStart();
}

void KorvaConnectClient::RegisterCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    EngineCallbacks::Get().analyticsSessionStateChanged.Register(nullptr, &KorvaConnectClient::SessionStateChangedCallback, this);
    m_RemoteSettings.Attach(m_Registry);
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateKorvaConnectClientUpdate] = &KorvaConnectClientUpdate;
}

void KorvaConnectClient::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateKorvaConnectClientUpdate] = nullptr;
    EngineCallbacks::Get().analyticsSessionStateChanged.Unregister(&KorvaConnectClient::SessionStateChangedCallback, this);
    m_RemoteSettings.Detach();
}

void KorvaConnectClient::SessionStateChangedCallback(void* userData, uint32_t state, uint64_t sessionId, uint64_t elapsed)
{
    static_cast<KorvaConnectClient*>(userData)->OnSessionStateChanged(state, sessionId, elapsed);
}

void KorvaConnectClient::OnSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t)
{
    m_SessionChanged = sessionId != m_SessionHeader.sessionid;
    m_SessionHeader.sessionid = sessionId;
    if (state == kSessionPaused)
    {
        RequestState(kClientPaused);
        return;
    }
    if (state == kSessionStopped)
    {
        Shutdown();
        return;
    }
    const uint32_t current = m_State.load();
    if ((current == kClientNotStarted || current == kClientStopped) && !ReadConnectSettings())
        return;
    if (state == kSessionStarted || m_SessionChanged)
    {
        if (RequestState(kClientRunning))
            RequestAdsId();
    }
    else
    {
        RequestState(kClientRunning);
    }
}

bool KorvaConnectClient::ReadConnectSettings()
{
    const KorvaConnectSettings* settings = GetKorvaConnectSettingsPtr();
    if (settings == nullptr)
        return false;
    core::string configAddress;
    core::string eventsAddress;
    int32_t initMode = -1;
    if (settings->m_TestMode)
    {
        configAddress = settings->m_TestConfigUrl;
        eventsAddress = settings->m_TestEventUrl;
        initMode = settings->m_TestInitMode;
    }
    else if (!IsInteractiveSession())
    {
        return false;
    }
    if (const char* boot = GetBootConfigData().GetValue("analytics-config-url"); boot != nullptr && configAddress.empty())
        configAddress = boot;
    if (const char* boot = GetBootConfigData().GetValue("analytics-events-url"); boot != nullptr && eventsAddress.empty())
        eventsAddress = boot;
    if (configAddress.empty() && eventsAddress.empty() && m_ConfigAddressOverride.empty() && m_EventsAddressOverride.empty())
    {
        if (!m_NoAddressLogged)
        {
            m_NoAddressLogged = true;
            KORVA_LOG("analytics: no service address configured");
        }
        return false;
    }
    // Plain http is accepted from the configuration only for loopback addresses while testing.
    m_ConnectConfig.allowLoopbackHttp = settings->m_TestMode;
    SetAddressOverrides(configAddress, eventsAddress);
    const uint32_t initFlags = initMode >= 0 && initMode <= 2 ? static_cast<uint32_t>(initMode) : 0;
    const PlayerSettings* player = GetPlayerSettingsPtr();
    SetProjectIds(player != nullptr ? player->cloudProjectId : core::string(),
                  player != nullptr ? GUIDToString(player->productGUID) : core::string(), initFlags);
    return true;
}

void KorvaConnectClient::RequestAdsId()
{
    const KorvaConnectSettings* settings = GetKorvaConnectSettingsPtr();
    const bool adsWanted = settings != nullptr && settings->m_Ads.m_Enabled;
    if (adsWanted && IsInteractiveSession() && !m_ConnectConfig.limit_user_tracking)
        GetAdsIdHandler().RequestAdsId(this);
}

void KorvaConnectClient::OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled, const core::string& errorText)
{
    if (!errorText.empty() || advertisingId.empty())
        return;
    DeviceInfoEvent event(advertisingId, trackingEnabled);
    QueueEvent(event, false);
}

void KorvaConnectClient::SendAppRunning()
{
    const KorvaConnectService* service = GetKorvaConnectService();
    const uint64_t elapsed = service != nullptr ? service->GetSessionElapsedMs() : 0;
    AppRunningEvent event(static_cast<uint32_t>(elapsed / 1000), static_cast<uint32_t>(m_FocusDuration / 1000),
                          static_cast<uint32_t>(m_PlayDuration / 1000), static_cast<uint32_t>(m_UserDuration / 1000));
    event.local_time_offset = ComputeLocalTimeOffsetMilliseconds();
    QueueEvent(event, false);
}

void KorvaConnectClientUpdate()
{
    KorvaConnectClient* client = s_AnalyticsInstance;
    if (client != nullptr && client->IsAppRunningEnabled() && client->GetState() == kClientRunning)
        client->AppRunningTick(static_cast<uint32_t>(GetConnectRealtimeMilliseconds() / 1000));
}

void SetKorvaAnalyticsInstance(KorvaConnectClient* client)
{
    s_AnalyticsInstance = client;
}

KorvaConnectClient* GetKorvaAnalyticsInstance()
{
    return s_AnalyticsInstance;
}
} // namespace KorvaConnect

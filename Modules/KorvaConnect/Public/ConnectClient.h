// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine side of the connected analytics service. BaseKorvaConnectClient owns one cloud service handler and
// drives it through a fixed life: start (fill the session header, create and initialise the handler), fetch and
// apply the remote configuration (cached file "config", then a request to the configuration address), run (start
// producer and dispatcher, send the lifecycle events, hand over what was queued meanwhile), pause and stop. It
// keeps the persistent values in the handler's file "values" (or the player preferences without a data folder).
// KorvaConnectClient adds the set of services using the connection, follows the analytics session of the connect
// service, reads the connect settings before it starts and sends "appRunning" from the player-loop step
// "EarlyUpdate/KorvaConnectClientUpdate".
// No address is built in: the configuration and event addresses come from the connect settings' test addresses
// (test mode) or the boot options "analytics-config-url" and "analytics-events-url"; without any the client stays
// stopped and logs "analytics: no service address configured" once. The log names event types and counts only,
// never identifiers or event bodies.
// Ownership: counted references (1 at creation). Threads: the main thread, except OnFileRead (handler's worker);
// QueueEvent may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudServiceHandler.h"
#include "Modules/CloudWebServices/Public/DispatchBody.h"
#include "Modules/KorvaConnect/Public/AnalyticsEvents.h"
#include "Modules/KorvaConnect/Public/AnalyticsRecords.h"
#include "Modules/KorvaConnect/Public/ConfigRecords.h"
#include "Modules/KorvaConnect/Public/ConfigRegistry.h"
#include "Runtime/Application/AdsIdHandler.h"
#include "Runtime/Threads/Mutex.h"

namespace KorvaConnect
{
enum ConnectClientState : uint32_t
{
    kClientNotStarted = 0,
    kClientStarted = 1,
    kClientFetchingConfig = 2,
    kClientRunning = 3,
    kClientPaused = 4,
    kClientStopped = 5,
};

// What the device report says about this device; the player installs its platform's answers (tests their own).
struct ConnectDeviceSource
{
    void (*fillIdentity)(DeviceIdentity& identity);
    void (*fillDetails)(DeviceDetails& details);
};
/// Installs the device source (null restores the built-in one, which reads the system, the screen and the
/// graphics capabilities). Main thread.
void SetConnectDeviceSource(const ConnectDeviceSource* source);

class BaseKorvaConnectClient : public CloudWebService::ICloudServiceHandlerListener
{
public:
    explicit BaseKorvaConnectClient(BasePersistentValues* values);
    ~BaseKorvaConnectClient() override;
    BaseKorvaConnectClient(const BaseKorvaConnectClient&) = delete;
    BaseKorvaConnectClient& operator=(const BaseKorvaConnectClient&) = delete;

    void OnFileDownloaded(const core::string& name, const core::string& entityTag, bool modified, uint32_t responseCode) override;
    void OnFileRead(const core::string& name, const core::string& content, bool succeeded) override;

    /// Stops and gives the handler up; false when not started, without a handler or during a transition.
    virtual bool Shutdown();
    /// Queues the record on the handler when `immediate` or running, else keeps it until the run; the caller's
    /// reference passes on.
    virtual bool HandOverRecord(CloudWebService::EventRecord* record, bool immediate);
    virtual bool QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate);
    bool QueueEventImmediate(CloudWebService::CloudServiceEvent& event) { return QueueEvent(event, true); }
    /// Stamps, serialises and hands over the event (the event stays the caller's).
    bool QueueEventWithType(CloudWebService::CloudServiceEvent& event, const char* typePrefix, uint32_t version, bool immediate);

    /// Sets the application id (the cloud project id, else "local." + the local id) and the handler start flags,
    /// then requests the start.
    bool SetProjectIds(const core::string& cloudProjectId, const core::string& localProjectId, uint32_t initFlags);
    /// One transition (see the state table of the file comment); false when refused.
    bool RequestState(uint32_t requested);

    void AddRef() { m_RefCount.fetch_add(1); }
    /// At zero: Shutdown and deletion.
    void Release();

    uint32_t GetState() const { return m_State.load(); }
    uint32_t GetProtocolVersion() const { return m_ProtocolVersion; }
    const core::string& GetApplicationId() const { return m_ApplicationId; }
    ConfigRegistry& GetConfigRegistry() { return *m_Registry; }
    const ConnectConfigValue& GetConnectConfig() const { return m_ConnectConfig; }
    AnalyticsSessionHeader& GetSessionHeader() { return m_SessionHeader; }
    CloudWebService::CloudServiceHandler* GetHandler() { return m_Handler; }
    bool IsServiceEnabled() const { return m_ServiceEnabled.load(); }
    size_t GetPendingCount();
    uint32_t GetAppRunningInterval() const { return m_AppRunningInterval; }
    void SetAppRunningEnabled(bool enabled) { m_AppRunningEnabled = enabled; }
    bool IsAppRunningEnabled() const { return m_AppRunningEnabled; }
    /// The appRunning clock at `nowSeconds` since start-up: sends when the interval ran out.
    void AppRunningTick(uint32_t nowSeconds);

    /// The addresses (test or boot options) the client uses instead of the configuration's.
    void SetAddressOverrides(const core::string& configAddress, const core::string& eventsAddress);

protected:
    virtual CloudWebService::CloudServiceHandler* CreateHandler() = 0;
    virtual bool IsAnyServiceEnabled() const = 0;
    virtual void OnStart();
    virtual void OnFetchConfig();
    virtual void OnRun();
    virtual void OnBeforePause();
    virtual void OnPause();
    virtual void OnStop();
    virtual void SendAppRunning() = 0;

    void LoadPersistentValues();
    void SavePersistentValues();
    void CheckDevice(bool wasInstalled);

    std::atomic<uint32_t> m_State{kClientNotStarted};
    uint32_t m_BaseProtocolVersion = 0;
    uint32_t m_ProtocolVersion = 0;
    const char* m_TypePrefix = "";
    core::string m_ApplicationId;
    core::string m_CloudProjectId;
    core::string m_LocalProjectId;
    std::atomic<int32_t> m_ConfigResponseCode{-1};
    std::atomic<bool> m_FetchedFromServer{false};
    bool m_ValuesRestored = false;
    uint64_t m_FocusDuration = 0;
    uint64_t m_PlayDuration = 0;
    uint64_t m_UserDuration = 0;
    uint32_t m_LastAppRunningTime = 0;
    uint32_t m_AppRunningIndex = 0;
    uint32_t m_AppRunningInterval = 3600;
    bool m_AppRunningEnabled = false;
    bool m_SessionChanged = false;
    std::atomic<bool> m_Downloaded{false};
    bool m_StoreInFiles = false;
    std::atomic<bool> m_Applied{false};
    std::atomic<bool> m_RequestSent{false};
    std::atomic<bool> m_ServiceEnabled{true};
    bool m_InTransition = false;
    core::string m_ConfigAddressOverride;
    core::string m_EventsAddressOverride;
    core::string m_SecondEventsAddressOverride;
    core::string m_ConfigRequestBody;
    CloudWebService::DispatcherConfig m_DispatcherSettings;
    CloudWebService::CloudServiceHandler* m_Handler = nullptr;
    std::atomic<int32_t> m_RefCount{1};
    Mutex m_PendingLock;
    uint32_t m_HandlerInitFlags = 0;
    DeviceIdentity m_DeviceSnapshot;
    AnalyticsSessionHeader m_SessionHeader;
    ConfigRegistry* m_Registry;
    ConnectConfigValue m_ConnectConfig;
    BasePersistentValues* m_PersistentValues;
    std::vector<CloudWebService::EventRecord*> m_Pending;

private:
    static void BuildConfigRequestJob(void* userData);
    static void ApplyConfigJob(void* userData);
    void BuildConfigRequest();
    void ApplyConfig();
    void ScheduleOnMainThread(void (*job)(void*));
};

class KorvaConnectClient : public BaseKorvaConnectClient, public IAdsIdListener
{
public:
    KorvaConnectClient();
    ~KorvaConnectClient() override;

    /// Only while a service is enabled and the configuration allows it; otherwise the event is dropped.
    bool QueueEvent(CloudWebService::CloudServiceEvent& event, bool immediate) override;
    void SetServiceEnabled(const char* name, bool enabled);
    uint32_t GetEnabledServiceCount() const { return static_cast<uint32_t>(m_EnabledServices.size()); }
    void UpdateDeviceStatsService();
    /// Follows a session report of the connect service.
    void OnSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t sessionElapsedMs);
    /// The addresses and start flags from the connect settings (or boot options); false when the client may not
    /// start (no settings, not interactive outside test mode, or no address at all).
    bool ReadConnectSettings();
    void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled, const core::string& errorText) override;

    virtual void RegisterCallbacks();
    virtual void UnregisterCallbacks();
    RemoteSettingsStore& GetRemoteSettings() { return m_RemoteSettings; }
    const PersistentValues& GetPersistentValues() const { return m_Values; }

protected:
    CloudWebService::CloudServiceHandler* CreateHandler() override;
    bool IsAnyServiceEnabled() const override { return !m_EnabledServices.empty(); }
    void OnStart() override;
    void SendAppRunning() override;
    void RequestAdsId();

    PersistentValues m_Values;
    RemoteSettingsStore m_RemoteSettings;
    bool m_CallbacksRegistered = false;
    bool m_DeviceStatsAllowed = true;
    bool m_NoAddressLogged = false;
    std::set<core::string> m_EnabledServices;

private:
    static void SessionStateChangedCallback(void* userData, uint32_t state, uint64_t sessionId, uint64_t elapsed);
};

/// The player-loop step "EarlyUpdate/KorvaConnectClientUpdate": the appRunning clock of the analytics client.
void KorvaConnectClientUpdate();

// The one analytics client (made by the analytics module).
using ConnectClientFactory = KorvaConnectClient* (*)();
void SetKorvaAnalyticsInstance(KorvaConnectClient* client);
KorvaConnectClient* GetKorvaAnalyticsInstance();
} // namespace KorvaConnect

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records the remote configuration fills: the "connect" section (service switch, addresses, protocol version,
// appRunning intervals, session grouping and retry delays), the "analytics" section (custom event limits) and the
// "prefs" section (typed key/value entries of the remote settings store). Every record starts with complete
// defaults; an absent member leaves its field unchanged and a member of the wrong kind is ignored.
// Addresses from the document are accepted only as https URLs (plain http only for a loopback host while the
// client runs in test mode); any other value is logged and the previous address kept.
// Threads: read on the thread that delivers the configuration (the handler's worker); the owner reads the
// fields on the main thread after the configuration was applied.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"

namespace KorvaConnect
{
class ConfigRegistry;
struct ConfigDocument;

/// True for an address the configuration may name: "https://host..." or, with `allowLoopbackHttp`,
/// "http://127.0.0.1", "http://localhost" or "http://[::1]" (with an optional port and path).
bool IsAcceptableServiceAddress(const core::string& address, bool allowLoopbackHttp);

struct GroupingConfig
{
    uint32_t max_num_in_queue = 300;
    uint32_t max_num_in_group = 30;
    uint32_t min_wait_num_in_group = 1;
    uint32_t max_timeout_in_sec = 300;
    uint32_t archived_session_expiry_time_in_sec = 2592000;
    uint32_t max_continuous_request = 20;
    uint32_t max_continuous_request_timeout_in_sec = 60;
};

struct SessionConfig
{
    int32_t resume_timeout_in_sec = 1800;
    std::vector<int32_t> dispatch_retry_in_sec{1, 2, 30, 60, 120, 300};
    GroupingConfig grouping;
};

struct LimitEventConfig
{
    bool enabled = true;
    uint32_t limits = 100; // longest event name, bytes
    uint32_t max_event_per_hour = 100;
    uint32_t max_num_of_items = 10;
    uint32_t max_total_items_size = 500;
};

using NamedLimitEventConfig = std::map<core::string, LimitEventConfig>;

// The "connect" section.
struct ConnectConfigValue
{
    bool enabled = true;
    // The service's addresses: none built in; the client takes its own from the connect settings or boot options.
    core::string events_end_point;
    core::string events_new_end_point;
    core::string config_end_point;
    bool limit_user_tracking = false;
    int32_t protocol_version = -1;
    std::vector<int32_t> app_running_timeout_in_sec{60, 120, 120, 300, 600, 900};
    SessionConfig session;
    NamedLimitEventConfig events_limits;

    /// Set by the owner: accept plain http addresses of loopback hosts.
    bool allowLoopbackHttp = false;

    /// Reads the members of the section object (nothing when it is no object).
    void Read(const void* jsonSection);
    /// Registers the reader of "connect" on the registry; a second attach does nothing.
    void Attach(ConfigRegistry& registry);
    void Detach(ConfigRegistry& registry);
    bool IsAttached() const { return m_Attached; }

private:
    static void OnSection(void* userData, const char* name, const ConfigDocument& document, bool fromServer);
    bool m_Attached = false;
};

// The "analytics" section.
struct AnalyticsConfigValue
{
    bool enabled = true;
    LimitEventConfig custom_event;
    NamedLimitEventConfig custom_limits;
    NamedLimitEventConfig limits;

    void Reset() { *this = AnalyticsConfigValue(); }
    void Read(const void* jsonSection);
};

/// Reads the list merge rule of an integer list member (at most 20 entries, zeros skipped, unchanged when none).
void ReadConfigIntList(const void* jsonObject, const char* name, std::vector<int32_t>& list);
/// Reads a named limit map member (absent: unchanged; null: emptied; object or array of {"first","second"}; any
/// other kind logs "Unexpected node type.").
void ReadNamedLimitMap(const void* jsonObject, const char* name, NamedLimitEventConfig& map);

struct RemoteSettingsValue
{
    enum Type : int32_t
    {
        kInt = 0,
        kLong = 1,
        kULong = 2,
        kDouble = 3,
        kBool = 4,
        kString = 5,
    };
    int32_t type = kInt;
    union
    {
        int32_t intValue;
        int64_t longValue;
        uint64_t ulongValue;
        double doubleValue;
        bool boolValue;
    };
    core::string stringValue;
    RemoteSettingsValue() : ulongValue(0) {}
};

// The remote settings of one section: the typed values of the last applied section object. Unless it only listens,
// it also tells the script class RemoteSettings before each fetch (at once) and after each update (on the main
// thread). The store must outlive the main-thread jobs it queues (the connect client keeps it for its life).
class RemoteSettingsStore
{
public:
    using UpdatedCallback = void (*)(RemoteSettingsStore& store);

    RemoteSettingsStore(const char* sectionName, UpdatedCallback updated, bool listenOnly);
    ~RemoteSettingsStore();
    RemoteSettingsStore(const RemoteSettingsStore&) = delete;
    RemoteSettingsStore& operator=(const RemoteSettingsStore&) = delete;

    /// Takes a reference to the registry and registers the section reader (and, unless listen only, the
    /// update-completed hook). Null or a second attach is ignored.
    void Attach(ConfigRegistry* registry);
    void Detach();

    /// Replaces the entries from a section object; false (nothing changed, nothing queued) when it is no object.
    /// Queues the updated callback to the main thread.
    bool ApplySection(const void* jsonSection, bool fromServer);

    /// A copy of the entries under the lock.
    std::map<core::string, RemoteSettingsValue> GetEntries();
    bool IsFromServer() const { return m_FromServer; }
    int32_t GetLastResultCode() const { return m_LastResultCode; }
    bool GetLastChanged() const { return m_LastChanged; }

private:
    static void OnSection(void* userData, const char* name, const ConfigDocument& document, bool fromServer);
    static void OnBeforeFetch();
    static void OnUpdateCompleted(void* userData, bool fromServer, bool changed, int32_t resultCode);
    static void RunUpdatedCallback(void* userData);
    static void RunUpdateCompleted(void* userData);

    std::map<core::string, RemoteSettingsValue> m_Entries;
    Mutex m_Lock;
    core::string m_SectionName;
    UpdatedCallback m_Updated;
    bool m_ListenOnly;
    ConfigRegistry* m_Source = nullptr;
    bool m_FromServer = false;
    int32_t m_LastResultCode = 0;
    bool m_LastFromServer = false;
    bool m_LastChanged = false;
};
} // namespace KorvaConnect

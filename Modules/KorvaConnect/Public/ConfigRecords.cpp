// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/ConfigRecords.h"

#include <string_view>

#include "Modules/KorvaConnect/Public/ConfigRegistry.h"
#include "Modules/KorvaConnect/Public/ConnectJson.h"
#include "Modules/KorvaConnect/Public/ConnectScriptEvents.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/HttpUrl.h"

namespace KorvaConnect
{
namespace
{
// Fills the configuration records from parsed JSON sections and keeps the typed entries of the
// remote settings store. A record attaches by giving the registry a static function and its own
// pointer; when a configuration arrives, that function finds the section and hands it to Read or
// ApplySection. Scalar members are merged over the current values, while limit maps and store
// entries are replaced as a whole. The store swaps its entries under a lock and then queues its
// callbacks to the main thread. The registry holds raw pointers, so a record has to be detached
// before it is destroyed.
const rapidjson::Value& ConfigRecordsObject(const void* json)
{
    return *static_cast<const rapidjson::Value*>(json);
}

// Reads an address member under the address rule: a refused value is logged (without the value: it may come from
// anyone) and the field kept.
void ConfigRecordsReadAddress(const rapidjson::Value& object, const char* name, core::string& field, bool allowLoopbackHttp)
{
    // Read into a local, so the field changes only after the value has passed the check. An empty
    // string is refused too, which means the document cannot clear an address.
    core::string value;
    if (!ReadJsonMember(object, name, value))
        return;
    if (!IsAcceptableServiceAddress(value, allowLoopbackHttp))
    {
        KORVA_ERROR("analytics: the configuration's \"%s\" is not an allowed service address; the previous one is kept.", name);
        return;
    }
    field = value;
}

// Members that are absent keep what the caller passed in. The map readers pass a fresh limit, so
// {"limits":50} there gives enabled, 50, 100, 10 and 500; for custom_event the current values stay
// instead.
void ConfigRecordsReadLimit(const rapidjson::Value& object, LimitEventConfig& limit)
{
    ReadJsonMember(object, "enabled", limit.enabled);
    ReadJsonMember(object, "limits", limit.limits);
    ReadJsonMember(object, "max_event_per_hour", limit.max_event_per_hour);
    ReadJsonMember(object, "max_num_of_items", limit.max_num_of_items);
    ReadJsonMember(object, "max_total_items_size", limit.max_total_items_size);
}
} // namespace

bool IsAcceptableServiceAddress(const core::string& address, bool allowLoopbackHttp)
{
    // The scheme is compared exactly, as before; the authority is parsed, so that what decides is the host the
    // request reaches (the name after any user information) and nothing of the URL can leave the request line.
    const std::string_view text(address.c_str(), address.size());
    HttpUrlParts parts;
    // Parsing comes before the scheme test, so a malformed URL is refused even when it starts with
    // https.
    if (!ParseHttpUrl(text, parts))
        return false;
    if (text.starts_with("https://"))
        return true;
    if (!allowLoopbackHttp || !text.starts_with("http://"))
        return false;
    // The whole host name must match, so "localhost2" is refused. The port and path play no part
    // in the decision.
    return parts.host == "127.0.0.1" || parts.host == "localhost" || parts.host == "::1";
}

void ReadConfigIntList(const void* json, const char* name, std::vector<int32_t>& list)
{
    const rapidjson::Value* member = FindJsonMember(ConfigRecordsObject(json), name);
    if (member == nullptr || !member->IsArray())
        return;
    bool replaced = false;
    // The limit counts entries looked at, not entries kept: a usable number in position 21 is
    // ignored even when zeros came before it.
    const rapidjson::SizeType count = member->Size() < 20 ? member->Size() : 20;
    for (rapidjson::SizeType i = 0; i < count; ++i)
    {
        const rapidjson::Value& entry = (*member)[i];
        // Anything that is not a 32-bit integer, such as 1.5 or "5", becomes 0 here and is then
        // skipped like a real zero.
        const int32_t value = entry.IsInt() ? entry.GetInt() : 0;
        if (value == 0)
            continue;
        // Clearing waits for the first usable entry, so [] or [0,"x"] leaves the old list in
        // place, while [0,5,7] replaces it with 5 and 7.
        if (!replaced)
        {
            list.clear();
            replaced = true;
        }
        list.push_back(value);
    }
}

void ReadNamedLimitMap(const void* json, const char* name, NamedLimitEventConfig& map)
{
    const rapidjson::Value* member = FindJsonMember(ConfigRecordsObject(json), name);
    if (member == nullptr)
        return;
    if (member->IsNull())
    {
        map.clear();
        return;
    }
    if (member->IsObject())
    {
        // Cleared before reading, so names from an earlier configuration do not linger. An empty
        // object therefore empties the map just as null does.
        map.clear();
        for (auto entry = member->MemberBegin(); entry != member->MemberEnd(); ++entry)
        {
            LimitEventConfig limit;
            ConfigRecordsReadLimit(entry->value, limit);
            // Assignment lets the last of equal names win, unlike the array form below:
            // {"a":{"limits":5},"a":{"limits":7}} ends with 7, the same pairs as an array with 5.
            map[core::string(entry->name.GetString(), entry->name.GetStringLength())] = limit;
        }
        return;
    }
    if (member->IsArray())
    {
        map.clear();
        for (const rapidjson::Value& element : member->GetArray())
        {
            if (!element.IsObject()) // not a pair: skipped unread
                continue;
            // Both halves of the pair are optional: without "first" the limit goes under the empty
            // name, and without "second" it has the default values.
            core::string key;
            ReadJsonMember(element, "first", key);
            LimitEventConfig limit;
            if (const rapidjson::Value* second = FindJsonMember(element, "second"))
                ConfigRecordsReadLimit(*second, limit);
            map.emplace(key, limit); // the first of equal names stays
        }
        return;
    }
    // Reached for numbers, strings and booleans; the map keeps its contents.
    KORVA_ERROR("Unexpected node type.");
}

void ConnectConfigValue::Read(const void* json)
{
    const rapidjson::Value& object = ConfigRecordsObject(json);
    if (!object.IsObject())
        return;
    ReadJsonMember(object, "enabled", enabled);
    ReadJsonMember(object, "limit_user_tracking", limit_user_tracking);
    // The loopback flag belongs to the owner and is not read from the document, so it must be set
    // before the section arrives. Each address is judged separately, and one refusal does not stop
    // the others.
    ConfigRecordsReadAddress(object, "config_end_point", config_end_point, allowLoopbackHttp);
    ConfigRecordsReadAddress(object, "events_end_point", events_end_point, allowLoopbackHttp);
    ConfigRecordsReadAddress(object, "events_new_end_point", events_new_end_point, allowLoopbackHttp);
    ReadJsonMember(object, "protocol_version", protocol_version);
    ReadConfigIntList(&object, "app_running_timeout_in_sec", app_running_timeout_in_sec);
    if (const rapidjson::Value* sessionObject = FindJsonMember(object, "session");
        sessionObject != nullptr && sessionObject->IsObject())
    {
        // Goes through a local because 0 means keep the current value: from the defaults, a 0
        // leaves 1800 seconds and a 600 replaces it.
        int32_t resume = 0;
        if (ReadJsonMember(*sessionObject, "resume_timeout_in_sec", resume) && resume != 0)
            session.resume_timeout_in_sec = resume;
        ReadConfigIntList(sessionObject, "dispatch_retry_in_sec", session.dispatch_retry_in_sec);
        if (const rapidjson::Value* grouping = FindJsonMember(*sessionObject, "grouping");
            grouping != nullptr && grouping->IsObject())
        {
            GroupingConfig& g = session.grouping;
            ReadJsonMember(*grouping, "max_num_in_queue", g.max_num_in_queue);
            ReadJsonMember(*grouping, "max_num_in_group", g.max_num_in_group);
            ReadJsonMember(*grouping, "min_wait_num_in_group", g.min_wait_num_in_group);
            ReadJsonMember(*grouping, "max_timeout_in_sec", g.max_timeout_in_sec);
            ReadJsonMember(*grouping, "archived_session_expiry_time_in_sec", g.archived_session_expiry_time_in_sec);
            ReadJsonMember(*grouping, "max_continuous_request", g.max_continuous_request);
            ReadJsonMember(*grouping, "max_continuous_request_timeout_in_sec", g.max_continuous_request_timeout_in_sec);
        }
    }
    if (const rapidjson::Value* events = FindJsonMember(object, "events"); events != nullptr && events->IsObject())
        ReadNamedLimitMap(events, "limits", events_limits);
}

// A document without the section leaves the record as it is. The unnamed last parameter is
// ignored: the values apply whether or not they came from the server.
void ConnectConfigValue::OnSection(void* userData, const char* name, const ConfigDocument& document, bool)
{
    if (const rapidjson::Value* section = document.FindSection(name))
        static_cast<ConnectConfigValue*>(userData)->Read(section);
}

// The registry receives this object's address, so the record must stay where it is until Detach is
// called with the same registry.
void ConnectConfigValue::Attach(ConfigRegistry& registry)
{
    if (m_Attached)
        return;
    m_Attached = true;
    registry.RegisterSection("connect", &ConnectConfigValue::OnSection, this);
}

void ConnectConfigValue::Detach(ConfigRegistry& registry)
{
    if (!m_Attached)
        return;
    m_Attached = false;
    registry.UnregisterSection("connect", &ConnectConfigValue::OnSection, this);
}

// The enabled switch is applied even when "events" is missing; in that case the limits all stay as
// they were.
void AnalyticsConfigValue::Read(const void* json)
{
    const rapidjson::Value& object = ConfigRecordsObject(json);
    if (!object.IsObject())
        return;
    ReadJsonMember(object, "enabled", enabled);
    const rapidjson::Value* events = FindJsonMember(object, "events");
    if (events == nullptr || !events->IsObject())
        return;
    // This limit is merged member by member, whereas the two maps after it are replaced whole when
    // present.
    if (const rapidjson::Value* custom = FindJsonMember(*events, "custom_event"); custom != nullptr && custom->IsObject())
        ConfigRecordsReadLimit(*custom, custom_event);
    ReadNamedLimitMap(events, "custom_limits", custom_limits);
    ReadNamedLimitMap(events, "limits", limits);
}

// Only stores the arguments; nothing is registered until Attach. The callback may be null, in
// which case ApplySection queues nothing.
RemoteSettingsStore::RemoteSettingsStore(const char* sectionName, UpdatedCallback updated, bool listenOnly)
    : m_SectionName(sectionName), m_Updated(updated), m_ListenOnly(listenOnly)
{
}

RemoteSettingsStore::~RemoteSettingsStore()
{
    Detach();
}

void RemoteSettingsStore::Attach(ConfigRegistry* registry)
{
    if (registry == nullptr || m_Source != nullptr)
        return;
    // The reference keeps the registry alive until Detach, which still needs it to unregister.
    registry->AddRef();
    m_Source = registry;
    registry->RegisterSection(m_SectionName.c_str(), &RemoteSettingsStore::OnSection, this);
    if (!m_ListenOnly)
    {
        // Registered without a user pointer, so OnBeforeFetch cannot reach a store and only
        // forwards to the script hook.
        registry->GetRequestCallbacks().Register(&RemoteSettingsStore::OnBeforeFetch);
        registry->RegisterUpdated(&RemoteSettingsStore::OnUpdateCompleted, this);
    }
}

// Undoes Attach with the same names, functions and pointers. Jobs already queued to the main
// thread are not withdrawn.
void RemoteSettingsStore::Detach()
{
    if (m_Source == nullptr)
        return;
    m_Source->UnregisterSection(m_SectionName.c_str(), &RemoteSettingsStore::OnSection, this);
    if (!m_ListenOnly)
    {
        m_Source->GetRequestCallbacks().Unregister(&RemoteSettingsStore::OnBeforeFetch);
        m_Source->UnregisterUpdated(&RemoteSettingsStore::OnUpdateCompleted, this);
    }
    // Released last, because this may be the final reference and the calls above still use the
    // registry. Clearing the pointer makes a second Detach harmless and allows a new Attach.
    m_Source->Release();
    m_Source = nullptr;
}

bool RemoteSettingsStore::ApplySection(const void* json, bool fromServer)
{
    const rapidjson::Value& object = ConfigRecordsObject(json);
    if (!object.IsObject())
        return false;
    {
        // The lock covers only the replacement of the entries and is released before the job is
        // queued, so readers see either the old set or the new one.
        Mutex::ScopedLock lock(m_Lock);
        m_Entries.clear();
        m_FromServer = fromServer;
        for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
        {
            const rapidjson::Value& value = member->value;
            RemoteSettingsValue entry;
            // The order matters, because a small integer passes several of these tests and the
            // narrowest type has to win. 5 becomes kInt, 3000000000 becomes kLong,
            // 9223372036854775808 becomes kULong and 1.5 becomes kDouble.
            if (value.IsInt())
            {
                entry.type = RemoteSettingsValue::kInt;
                entry.intValue = value.GetInt();
            }
            else if (value.IsInt64() || value.IsUint())
            {
                entry.type = RemoteSettingsValue::kLong;
                entry.longValue = value.IsInt64() ? value.GetInt64() : static_cast<int64_t>(value.GetUint());
            }
            else if (value.IsUint64())
            {
                entry.type = RemoteSettingsValue::kULong;
                entry.ulongValue = value.GetUint64();
            }
            else if (value.IsDouble())
            {
                entry.type = RemoteSettingsValue::kDouble;
                entry.doubleValue = value.GetDouble();
            }
            else if (value.IsBool())
            {
                entry.type = RemoteSettingsValue::kBool;
                entry.boolValue = value.GetBool();
            }
            else if (value.IsString())
            {
                entry.type = RemoteSettingsValue::kString;
                entry.stringValue.assign(value.GetString(), value.GetStringLength());
            }
            else
            {
                continue; // null, objects and arrays are not stored
            }
            // With a repeated name the first storable value stays. Names are taken by length, not
            // up to a terminator.
            m_Entries.emplace(core::string(member->name.GetString(), member->name.GetStringLength()), entry);
        }
    }
    // The job carries the store, not a snapshot, so the callback sees the entries as they are when
    // it runs. Without a callback or a job queue the entries are still replaced and the result is
    // still true.
    if (m_Updated != nullptr && GetBackgroundJobQueue() != nullptr)
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&RemoteSettingsStore::RunUpdatedCallback, this);
    return true;
}

// Returning a copy lets the caller walk the entries without holding the lock while another section
// is applied.
std::map<core::string, RemoteSettingsValue> RemoteSettingsStore::GetEntries()
{
    Mutex::ScopedLock lock(m_Lock);
    return m_Entries;
}

// A missing section keeps the previous entries and queues no callback.
void RemoteSettingsStore::OnSection(void* userData, const char* name, const ConfigDocument& document, bool fromServer)
{
    if (const rapidjson::Value* section = document.FindSection(name))
        static_cast<RemoteSettingsStore*>(userData)->ApplySection(section, fromServer);
}

// Runs on the calling thread, before the configuration request is built (the main thread).
void RemoteSettingsStore::OnBeforeFetch()
{
    if (GetConnectScriptEvents().remoteSettingsBeforeFetch != nullptr)
        GetConnectScriptEvents().remoteSettingsBeforeFetch();
}

void RemoteSettingsStore::OnUpdateCompleted(void* userData, bool fromServer, bool changed, int32_t resultCode)
{
    RemoteSettingsStore* store = static_cast<RemoteSettingsStore*>(userData);
    // The results are kept in the store because the job takes a single pointer; RunUpdateCompleted
    // reports what the store holds when it runs.
    store->m_LastFromServer = fromServer;
    store->m_LastChanged = changed;
    store->m_LastResultCode = resultCode;
    if (GetBackgroundJobQueue() != nullptr)
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&RemoteSettingsStore::RunUpdateCompleted, store);
}

void RemoteSettingsStore::RunUpdateCompleted(void* userData)
{
    const RemoteSettingsStore* store = static_cast<RemoteSettingsStore*>(userData);
    // The hook is looked up when the job runs, so one that was set or removed after queuing is
    // respected.
    if (GetConnectScriptEvents().remoteSettingsUpdateCompleted != nullptr)
        GetConnectScriptEvents().remoteSettingsUpdateCompleted(store->m_LastFromServer, store->m_LastChanged,
                                                               store->m_LastResultCode);
}

void RemoteSettingsStore::RunUpdatedCallback(void* userData)
{
    RemoteSettingsStore* store = static_cast<RemoteSettingsStore*>(userData);
    // No null test is needed: ApplySection queues this job only when the callback is set, and the
    // callback does not change after construction.
    store->m_Updated(*store);
}
} // namespace KorvaConnect

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The two records the connect client keeps for the whole run, as compact JSON text:
// - PersistentValues: what the analytics service remembers between runs (entity tag of the last configuration,
//   whether the install event went out, the hash and versions of the last device report). All members are always
//   written.
// - AnalyticsSessionHeader: the identity block sent with every batch and the configuration request. Optional
//   strings are omitted when empty and the two flags only written when set; the session id is an unsigned number.
// ReadLegacyAnalyticsUserId reads a user id kept by an older layout, only inside the persistent data folder.
// Threads: the owner's (the main thread).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

namespace KorvaConnect
{
class BasePersistentValues
{
public:
    virtual ~BasePersistentValues() = default;
    /// Clears the etag, the hash and the installed flag; the versions stay.
    virtual void Reset();

    /// Replaces the fields found in the JSON object `text`; "" → false and nothing changes; a text whose root
    /// is no object (or that does not parse) changes nothing and returns true.
    bool LoadFromText(const core::string& text);
    /// The compact JSON text of every member.
    core::string SaveToText() const;

    core::string config_etag;
    core::string engine_ver;
    core::string app_ver;
    uint32_t app_info_hash = 0;
    bool app_installed = false;

protected:
    struct JsonObjectWriter;
    virtual void ReadMembers(const void* jsonObject);
    virtual void WriteMembers(JsonObjectWriter& writer) const;
};

class PersistentValues : public BasePersistentValues
{
public:
    void Reset() override;

    uint64_t custom_event_time = 0;  // carried through load and save
    uint32_t custom_event_count = 0; // carried through load and save

protected:
    void ReadMembers(const void* jsonObject) override;
    void WriteMembers(JsonObjectWriter& writer) const override;
};

struct AnalyticsSessionHeader
{
    core::string appid;
    core::string userid;
    uint64_t sessionid = 0;
    core::string sdk_ver;
    bool debug_device = false;
    core::string platform;
    uint32_t platformid = 0;
    core::string clouduserid;
    core::string cloudprojectid;
    core::string organizationid;
    core::string localprojectid;
    core::string build_guid;
    core::string machineid;
    core::string deviceid;
    core::string license_hash;
    core::string hub_session_guid;
    bool service_disabled = false;
};

/// The header object as compact JSON text.
core::string SessionHeaderToText(const AnalyticsSessionHeader& header);
/// {"<name>":<header object>} as compact JSON text.
core::string SessionHeaderToNamedText(const AnalyticsSessionHeader& header, const char* name);

/// The user id of the older layout's "values" file in "<persistent data>/Korva/<cloud project id>/Analytics" (then
/// ".../Cloud/Analytics"): the text between "\"userid\":\"" and the next quote; empty when there is none. A
/// project id that is not one folder name reads nothing.
core::string ReadLegacyAnalyticsUserId(const char* persistentDataPath, const char* cloudProjectId);
} // namespace KorvaConnect

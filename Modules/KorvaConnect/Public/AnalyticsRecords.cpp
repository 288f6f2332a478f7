// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/AnalyticsRecords.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Modules/KorvaConnect/Public/ConnectJson.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace KorvaConnect
{
// Turns the persistent analytics values and the session header into JSON text, reads the
// persistent values back, and pulls a user id out of files left by an older layout. LoadFromText
// and SaveToText are the shared entry points in the base class; they handle parsing and the outer
// braces, then call the virtual ReadMembers and WriteMembers, where a derived record runs the base
// version first and adds its own members. This wrapper around the rapidjson writer lets the header
// declare WriteMembers without including rapidjson. The session header is only written, never
// parsed.
struct BasePersistentValues::JsonObjectWriter
{
    rapidjson::Writer<rapidjson::StringBuffer>& writer;
};

void BasePersistentValues::Reset()
{
    app_info_hash = 0;
    app_installed = false;
    config_etag.clear();
}

void PersistentValues::Reset()
{
    BasePersistentValues::Reset();
    custom_event_time = 0;
    custom_event_count = 0;
}

bool BasePersistentValues::LoadFromText(const core::string& text)
{
    if (text.empty())
        return false;
    rapidjson::Document document;
    ParseConnectJson(document, text);
    // The virtual call lets a PersistentValues load its own members too. The root goes through a
    // void pointer that the readers cast back unchecked, so it must point to a rapidjson value
    // that is an object.
    if (!document.HasParseError() && document.IsObject())
        ReadMembers(&document);
    return true;
}

void BasePersistentValues::ReadMembers(const void* jsonObject)
{
    const rapidjson::Value& object = *static_cast<const rapidjson::Value*>(jsonObject);
    ReadJsonMember(object, "config_etag", config_etag);
    ReadJsonMember(object, "app_info_hash", app_info_hash);
    ReadJsonMember(object, "app_installed", app_installed);
    ReadJsonMember(object, "engine_ver", engine_ver);
    ReadJsonMember(object, "app_ver", app_ver);
}

void PersistentValues::ReadMembers(const void* jsonObject)
{
    BasePersistentValues::ReadMembers(jsonObject);
    const rapidjson::Value& object = *static_cast<const rapidjson::Value*>(jsonObject);
    ReadJsonMember(object, "custom_event_time", custom_event_time);
    ReadJsonMember(object, "custom_event_count", custom_event_count);
}

// Adds the braces around whatever the virtual WriteMembers emits, so an override writes only key
// and value pairs. After a Reset the text contains "app_info_hash":0,"app_installed":false.
core::string BasePersistentValues::SaveToText() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    JsonObjectWriter object{writer};
    writer.StartObject();
    WriteMembers(object);
    writer.EndObject();
    // The text is copied out by length here, because the buffer ends with this function.
    return core::string(buffer.GetString(), buffer.GetSize());
}

// The names must match those in ReadMembers; a key changed on one side only would lose its value
// at the next load.
void BasePersistentValues::WriteMembers(JsonObjectWriter& object) const
{
    rapidjson::Writer<rapidjson::StringBuffer>& writer = object.writer;
    WriteJsonString(writer, "config_etag", config_etag);
    writer.Key("app_info_hash");
    writer.Uint(app_info_hash);
    writer.Key("app_installed");
    writer.Bool(app_installed);
    WriteJsonString(writer, "engine_ver", engine_ver);
    WriteJsonString(writer, "app_ver", app_ver);
}

void PersistentValues::WriteMembers(JsonObjectWriter& object) const
{
    BasePersistentValues::WriteMembers(object);
    object.writer.Key("custom_event_time");
    object.writer.Uint64(custom_event_time);
    object.writer.Key("custom_event_count");
    object.writer.Uint(custom_event_count);
}

// Writes one complete object at the writer's current position, so it can serve as the root or as
// the value after a key.
static void SessionHeaderWriteObject(rapidjson::Writer<rapidjson::StringBuffer>& writer, const AnalyticsSessionHeader& header)
{
    writer.StartObject();
    WriteJsonString(writer, "appid", header.appid);
    WriteJsonString(writer, "userid", header.userid);
    writer.Key("sessionid");
    writer.Uint64(header.sessionid);
    WriteJsonString(writer, "platform", header.platform);
    writer.Key("platformid");
    writer.Uint(header.platformid);
    WriteJsonString(writer, "sdk_ver", header.sdk_ver);
    if (header.debug_device)
    {
        writer.Key("debug_device");
        writer.Bool(true);
    }
    // The table order is the order in the text. With only deviceid set to "d1", this block adds
    // "deviceid":"d1" and no other key.
    const std::pair<const char*, const core::string*> optional[] = {{"clouduserid", &header.clouduserid},
                                                                    {"cloudprojectid", &header.cloudprojectid},
                                                                    {"organizationid", &header.organizationid},
                                                                    {"localprojectid", &header.localprojectid},
                                                                    {"build_guid", &header.build_guid},
                                                                    {"machineid", &header.machineid},
                                                                    {"deviceid", &header.deviceid},
                                                                    {"license_hash", &header.license_hash},
                                                                    {"hub_session_guid", &header.hub_session_guid}};
    for (const auto& member : optional)
    {
        if (!member.second->empty())
            WriteJsonString(writer, member.first, *member.second);
    }
    if (header.service_disabled)
    {
        writer.Key("service_disabled");
        writer.Bool(true);
    }
    writer.EndObject();
}

core::string SessionHeaderToText(const AnalyticsSessionHeader& header)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    SessionHeaderWriteObject(writer, header);
    return core::string(buffer.GetString(), buffer.GetSize());
}

// The name must be a non-null, terminated string. With the name "common" the text begins
// {"common":{"appid":
core::string SessionHeaderToNamedText(const AnalyticsSessionHeader& header, const char* name)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(name);
    SessionHeaderWriteObject(writer, header);
    writer.EndObject();
    return core::string(buffer.GetString(), buffer.GetSize());
}

// Plain text search, not a JSON parse: the marker must appear without spaces around the colon, the
// first match wins, and escapes in the id are not decoded.
static core::string LegacyUserIdFromText(const core::string& text)
{
    static const char kMarker[] = "\"userid\":\"";
    const char* start = std::strstr(text.c_str(), kMarker);
    if (start == nullptr)
        return core::string();
    // The size of the marker counts its terminator, hence the minus one: 11 - 1 = 10 characters
    // skipped. In {"userid":"ab12"} the match is at 1, the id starts at 11 and the closing quote
    // is at 15, giving the four characters ab12.
    start += sizeof(kMarker) - 1;
    const char* end = std::strchr(start, '"');
    return end != nullptr ? core::string(start, static_cast<size_t>(end - start)) : core::string();
}

core::string ReadLegacyAnalyticsUserId(const char* persistentDataPath, const char* cloudProjectId)
{
    // The project id becomes part of a path below, so it is checked before any path is built.
    if (persistentDataPath == nullptr || persistentDataPath[0] == '\0' || !IsSingleFolderName(cloudProjectId))
        return core::string();
    // Both layouts take the same two arguments in the same order. The second is tried only when
    // the first file could not be read and does not exist.
    for (const char* layout : {"%s/Korva/%s/Analytics/values", "%s/Korva/%s/Cloud/Analytics/values"})
    {
        core::string text;
        // A file that was read settles the result, even when no user id is found in it.
        if (CloudWebService::ReadArchiveFile(Format(layout, persistentDataPath, cloudProjectId), text))
            return LegacyUserIdFromText(text);
        if (FilePathEntry(Format(layout, persistentDataPath, cloudProjectId).c_str()).Exists())
            return core::string(); // there, but empty
    }
    return core::string();
}
} // namespace KorvaConnect

namespace KorvaConnect
{
// The null test has to come first, since the string functions after it need a valid pointer. Both
// slash kinds are refused on every platform: "abc" and "..a" pass, while "..", "a/b" and "a\b" do
// not.
bool IsSingleFolderName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strpbrk(name, "/\\") == nullptr;
}
} // namespace KorvaConnect

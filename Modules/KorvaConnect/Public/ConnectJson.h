// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Reading and writing helpers of the connect records over RapidJSON. A member is read only when it is present and
// of a kind the field can hold (numbers that fit, true/false, strings); anything else leaves the field unchanged.
// Internal to korva_connect.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

namespace KorvaConnect
{
inline const rapidjson::Value* FindJsonMember(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() ? &member->value : nullptr;
}

inline bool ReadJsonMember(const rapidjson::Value& object, const char* name, core::string& field)
{
    const rapidjson::Value* value = FindJsonMember(object, name);
    if (value == nullptr || !value->IsString())
        return false;
    field.assign(value->GetString(), value->GetStringLength());
    return true;
}

inline bool ReadJsonMember(const rapidjson::Value& object, const char* name, bool& field)
{
    const rapidjson::Value* value = FindJsonMember(object, name);
    if (value == nullptr || !value->IsBool())
        return false;
    field = value->GetBool();
    return true;
}

inline bool ReadJsonMember(const rapidjson::Value& object, const char* name, uint32_t& field)
{
    const rapidjson::Value* value = FindJsonMember(object, name);
    if (value == nullptr || !value->IsUint())
        return false;
    field = value->GetUint();
    return true;
}

inline bool ReadJsonMember(const rapidjson::Value& object, const char* name, int32_t& field)
{
    const rapidjson::Value* value = FindJsonMember(object, name);
    if (value == nullptr || !value->IsInt())
        return false;
    field = value->GetInt();
    return true;
}

inline bool ReadJsonMember(const rapidjson::Value& object, const char* name, uint64_t& field)
{
    const rapidjson::Value* value = FindJsonMember(object, name);
    if (value == nullptr || !value->IsUint64())
        return false;
    field = value->GetUint64();
    return true;
}

inline void WriteJsonString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name, const core::string& value)
{
    writer.Key(name);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

/// One folder name: not empty, ".", "..", and no separator.
bool IsSingleFolderName(const char* name);
} // namespace KorvaConnect

namespace KorvaConnect
{
/// Parses `text` into `document` without recursion, so that a document nested however deeply (from a server or a
/// damaged file) cannot exhaust the thread's stack; a text that does not parse leaves a parse error.
inline void ParseConnectJson(rapidjson::Document& document, const core::string& text)
{
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
}

struct ConfigDocument
{
    rapidjson::Document document;
    /// The section `name` of the root object, or null.
    const rapidjson::Value* FindSection(const char* name) const { return FindJsonMember(document, name); }
};
} // namespace KorvaConnect

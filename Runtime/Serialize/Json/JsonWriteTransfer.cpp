// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"

// The writers accept NaN, Infinity and -Infinity. Set as the default flags rather than as a template argument:
// the indenting writer derives from the compact writer with the default flags.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

// RapidJSON's allocator concept over the engine's TempAlloc memory. Every block is really freed (kNeedFree), so
// values release what they own when they are destroyed.
class JsonWriteAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        if (size == 0)
            return nullptr;
        return KORVA_MALLOC_ALIGNED(kMemTempAlloc, size, kAlignment);
    }

    void* Realloc(void* original, size_t originalSize, size_t newSize)
    {
        (void)originalSize;
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        return KORVA_REALLOC_ALIGNED(kMemTempAlloc, original, newSize, kAlignment);
    }

    static void Free(void* pointer)
    {
        if (pointer != nullptr)
            KORVA_FREE(kMemTempAlloc, pointer);
    }

private:
    static constexpr size_t kAlignment = 16;
};

namespace
{
constexpr size_t kJsonWriteTransferReservedNestingLevels = 64;
// The document's parse stack: a writer never parses, so it is never allocated.
constexpr size_t kJsonWriteTransferParseStackCapacity = 1024;
constexpr unsigned kJsonIndentSpaces = 4;

using JsonOutputBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JsonWriteAllocator>;
using JsonCompactWriter = rapidjson::Writer<JsonOutputBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonWriteAllocator>;
using JsonIndentingWriter =
    rapidjson::PrettyWriter<JsonOutputBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonWriteAllocator>;
static_assert((rapidjson::kWriteDefaultFlags & rapidjson::kWriteNanAndInfFlag) != 0);

// 16 lower-case hexadecimal digits, two per byte, the bytes in memory order, high nibble first.
template <class Integer> void SetHex64(JsonWriteValue& value, Integer data, JsonWriteAllocator& allocator)
{
    static_assert(sizeof(Integer) == 8);
    static constexpr char kDigits[] = "0123456789abcdef";
    uint8_t bytes[sizeof(Integer)];
    std::memcpy(bytes, &data, sizeof(bytes));
    char text[sizeof(bytes) * 2];
    for (size_t index = 0; index < sizeof(bytes); ++index)
    {
        text[index * 2] = kDigits[bytes[index] >> 4];
        text[index * 2 + 1] = kDigits[bytes[index] & 0xF];
    }
    value.SetString(text, static_cast<rapidjson::SizeType>(sizeof(text)), allocator);
}
} // namespace

JsonWriteTransfer::JsonWriteTransfer(TransferFlags flags)
    // The base's memory label is the one readers grow objects under; a writer reads nothing, so it is 0.
    : TransferBase(flags, kMemTempLabels), m_MetaFlagStack(kMemTempAlloc), m_FieldValues(kMemTempAlloc)
{
    m_MetaFlagStack.reserve(kJsonWriteTransferReservedNestingLevels);
    m_MetaFlagStack.push_back(kNoMetaFlags);
    m_FieldValues.reserve(kJsonWriteTransferReservedNestingLevels);
    m_Allocator = KORVA_NEW(JsonWriteAllocator, kMemTempAlloc)();
    m_Document = KORVA_NEW(JsonWriteDocument, kMemTempAlloc)(rapidjson::kObjectType, m_Allocator,
                                                             kJsonWriteTransferParseStackCapacity, m_Allocator);
    m_CurrentNode = m_Document;
}

JsonWriteTransfer::~JsonWriteTransfer()
{
    for (JsonWriteValue* value : m_FieldValues)
        KORVA_DELETE(value, kMemTempAlloc);
    KORVA_DELETE(m_Document, kMemTempAlloc);
    KORVA_DELETE(m_Allocator, kMemTempAlloc);
}

JsonWriteValue* JsonWriteTransfer::BeginField(TransferMetaFlags metaFlags)
{
    if ((metaFlags & kJsonExcludedMetaFlag) != 0 && HasFlag(kTransferJsonOmitExcluded))
        return nullptr;
    m_MetaFlagStack.push_back(metaFlags | GetEffectiveMetaFlags());
    // Depth 1 is a field of the root; its value is the first of the reused field values.
    const size_t depth = m_MetaFlagStack.size() - 1;
    if (m_FieldValues.size() < depth)
        m_FieldValues.push_back(KORVA_NEW(JsonWriteValue, kMemTempAlloc)());
    JsonWriteValue* parent = m_CurrentNode;
    m_CurrentNode = m_FieldValues[depth - 1];
    m_CurrentNode->SetObject();
    return parent;
}

void JsonWriteTransfer::EndField(JsonWriteValue& parent, const char* name)
{
    AppendToNode(parent, name, *m_CurrentNode);
    // A dropped value (parent neither object nor array) must not linger into the next step at this depth.
    m_CurrentNode->SetNull();
    m_MetaFlagStack.pop_back();
    m_CurrentNode = &parent;
}

void JsonWriteTransfer::AppendToNode(JsonWriteValue& parent, const char* name, JsonWriteValue& value)
{
    if (parent.IsArray())
    {
        parent.PushBack(value, *m_Allocator);
    }
    else if (parent.IsObject())
    {
        JsonWriteValue memberName(name, *m_Allocator);
        parent.AddMember(memberName, value, *m_Allocator);
    }
    else
    {
        KORVA_ERROR("Unexpected node type.");
    }
}

void JsonWriteTransfer::AssignEmptyArray()
{
    m_CurrentNode->SetArray();
}

void JsonWriteTransfer::AssignString(const char* text)
{
    m_CurrentNode->SetString(text, static_cast<rapidjson::SizeType>(std::strlen(text)), *m_Allocator);
}

void JsonWriteTransfer::SetVersion(int version)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", version);
    JsonWriteValue value(text, *m_Allocator);
    AppendToNode(*m_CurrentNode, "serializedVersion", value);
}

void JsonWriteTransfer::TransferBasicData(int8_t& data)
{
    m_CurrentNode->SetInt(data);
}

void JsonWriteTransfer::TransferBasicData(uint8_t& data)
{
    if ((GetEffectiveMetaFlags() & kBoolByteMetaFlag) != 0)
        m_CurrentNode->SetBool(data != 0);
    else
        m_CurrentNode->SetUint(data);
}

void JsonWriteTransfer::TransferBasicData(int16_t& data)
{
    m_CurrentNode->SetInt(data);
}

void JsonWriteTransfer::TransferBasicData(uint16_t& data)
{
    m_CurrentNode->SetUint(data);
}

void JsonWriteTransfer::TransferBasicData(int32_t& data)
{
    m_CurrentNode->SetInt(data);
}

void JsonWriteTransfer::TransferBasicData(uint32_t& data)
{
    m_CurrentNode->SetUint(data);
}

void JsonWriteTransfer::TransferBasicData(int64_t& data)
{
    if ((GetEffectiveMetaFlags() & kHex64MetaFlag) != 0)
        SetHex64(*m_CurrentNode, data, *m_Allocator);
    else
        m_CurrentNode->SetInt64(data);
}

void JsonWriteTransfer::TransferBasicData(uint64_t& data)
{
    if ((GetEffectiveMetaFlags() & kHex64MetaFlag) != 0)
        SetHex64(*m_CurrentNode, data, *m_Allocator);
    else
        m_CurrentNode->SetUint64(data);
}

void JsonWriteTransfer::TransferBasicData(float& data)
{
    double widened = data;
    TransferBasicData(widened);
}

void JsonWriteTransfer::TransferBasicData(double& data)
{
    // Zero of either sign is written 0.0; RapidJSON would keep the sign of negative zero.
    m_CurrentNode->SetDouble(data == 0.0 ? 0.0 : data);
}

void JsonWriteTransfer::TransferBasicData(bool& data)
{
    m_CurrentNode->SetBool(data);
}

bool JsonWriteTransfer::RootHasMembers() const
{
    return m_Document->IsObject() && m_Document->MemberCount() != 0;
}

void JsonWriteTransfer::AppendRootOf(JsonWriteTransfer& source, const char* name)
{
    // The writers have allocators of their own, so the value is copied, not moved between documents.
    JsonWriteValue copy(*source.m_Document, *m_Allocator);
    AppendToNode(*m_CurrentNode, name, copy);
    source.m_Document->SetObject();
}

void JsonWriteTransfer::AppendRootMembersOf(const JsonWriteTransfer& source)
{
    // By index: the member iterators' comparison operators are ambiguous under C++20's reversed candidates.
    const auto members = source.m_Document->MemberBegin();
    for (rapidjson::SizeType i = 0; i < source.m_Document->MemberCount(); ++i)
    {
        JsonWriteValue copy(members[i].value, *m_Allocator);
        AppendToNode(*m_CurrentNode, members[i].name.GetString(), copy);
    }
}

void JsonWriteTransfer::OutputToString(core::string& output, uint32_t options) const
{
    JsonOutputBuffer buffer(m_Allocator);
    if ((options & kJsonOutputIndented) != 0)
    {
        JsonIndentingWriter writer(buffer, m_Allocator);
        writer.SetIndent(' ', kJsonIndentSpaces);
        m_Document->Accept(writer);
    }
    else
    {
        JsonCompactWriter writer(buffer, m_Allocator);
        m_Document->Accept(writer);
    }
    output.assign(buffer.GetString(), buffer.GetSize());
}

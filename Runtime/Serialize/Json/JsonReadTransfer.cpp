// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Json/JsonReadTransfer.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Utilities/StringComparison.h"
#include "Runtime/Utilities/TextUtilities.h"

// RapidJSON's base allocator concept over the engine's Serialization memory. The document's values come from a
// memory pool over it, which frees everything at once when the document goes: destroying a deeply nested
// document therefore never recurses.
class JsonReadBaseAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        if (size == 0)
            return nullptr;
        return KORVA_MALLOC(kMemSerialization, size);
    }

    void* Realloc(void* original, size_t originalSize, size_t newSize)
    {
        (void)originalSize;
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        return KORVA_REALLOC(kMemSerialization, original, newSize);
    }

    static void Free(void* pointer)
    {
        if (pointer != nullptr)
            KORVA_FREE(kMemSerialization, pointer);
    }
};

// The parse stacks over that allocator (the document's value stack and its reader's state and string stack).
// RapidJSON 1.1.0's own stack tests its room as `top + bytes > end`, which offsets a null pointer on the first push
// of an empty stack (undefined behaviour the sanitizer reports on every parse); this one reserves its capacity
// when it is made and compares the bytes left instead, so the parse runs under every check. Same interface and
// growth as the library's.
template <> class rapidjson::internal::Stack<JsonReadBaseAllocator>
{
public:
    Stack(JsonReadBaseAllocator* allocator, size_t stackCapacity) : m_Allocator(allocator), m_InitialCapacity(stackCapacity)
    {
        if (m_Allocator == nullptr)
            m_Allocator = m_OwnAllocator = KORVA_NEW(JsonReadBaseAllocator, kMemSerialization)();
        Resize(m_InitialCapacity);
    }
    Stack(Stack&& other) noexcept { Swap(other); }
    ~Stack() { Destroy(); }
    Stack& operator=(Stack&& other) noexcept
    {
        if (&other != this)
        {
            Destroy();
            m_Allocator = m_OwnAllocator = nullptr;
            m_Bottom = m_Top = m_End = nullptr;
            Swap(other);
        }
        return *this;
    }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    void Swap(Stack& other) noexcept
    {
        std::swap(m_Allocator, other.m_Allocator);
        std::swap(m_OwnAllocator, other.m_OwnAllocator);
        std::swap(m_Bottom, other.m_Bottom);
        std::swap(m_Top, other.m_Top);
        std::swap(m_End, other.m_End);
        std::swap(m_InitialCapacity, other.m_InitialCapacity);
    }
    void Clear() { m_Top = m_Bottom; }
    void ShrinkToFit()
    {
        if (Empty())
        {
            JsonReadBaseAllocator::Free(m_Bottom);
            m_Bottom = m_Top = m_End = nullptr;
        }
        else
        {
            Resize(GetSize());
        }
    }
    template <typename T> void Reserve(size_t count = 1)
    {
        if (sizeof(T) * count > static_cast<size_t>(m_End - m_Top))
            Expand(sizeof(T) * count);
    }
    template <typename T> T* Push(size_t count = 1)
    {
        Reserve<T>(count);
        return PushUnsafe<T>(count);
    }
    template <typename T> T* PushUnsafe(size_t count = 1)
    {
        T* pushed = reinterpret_cast<T*>(m_Top);
        m_Top += sizeof(T) * count;
        return pushed;
    }
    template <typename T> T* Pop(size_t count)
    {
        m_Top -= count * sizeof(T);
        return reinterpret_cast<T*>(m_Top);
    }
    template <typename T> T* Top() { return reinterpret_cast<T*>(m_Top - sizeof(T)); }
    template <typename T> const T* Top() const { return reinterpret_cast<const T*>(m_Top - sizeof(T)); }
    template <typename T> T* End() { return reinterpret_cast<T*>(m_Top); }
    template <typename T> const T* End() const { return reinterpret_cast<const T*>(m_Top); }
    template <typename T> T* Bottom() { return reinterpret_cast<T*>(m_Bottom); }
    template <typename T> const T* Bottom() const { return reinterpret_cast<const T*>(m_Bottom); }
    bool HasAllocator() const { return m_Allocator != nullptr; }
    JsonReadBaseAllocator& GetAllocator() { return *m_Allocator; }
    bool Empty() const { return m_Top == m_Bottom; }
    size_t GetSize() const { return static_cast<size_t>(m_Top - m_Bottom); }
    size_t GetCapacity() const { return static_cast<size_t>(m_End - m_Bottom); }

private:
    // Grows by half (to the initial capacity when emptied), at least to what the push needs.
    void Expand(size_t bytes)
    {
        size_t capacity = m_Bottom == nullptr ? m_InitialCapacity : GetCapacity() + (GetCapacity() + 1) / 2;
        if (capacity < GetSize() + bytes)
            capacity = GetSize() + bytes;
        Resize(capacity);
    }
    void Resize(size_t capacity)
    {
        const size_t size = GetSize();
        m_Bottom = static_cast<char*>(m_Allocator->Realloc(m_Bottom, GetCapacity(), capacity));
        m_Top = m_Bottom + size;
        m_End = m_Bottom + capacity;
    }
    void Destroy()
    {
        JsonReadBaseAllocator::Free(m_Bottom);
        if (m_OwnAllocator != nullptr)
            KORVA_DELETE(m_OwnAllocator, kMemSerialization);
    }

    JsonReadBaseAllocator* m_Allocator = nullptr;
    JsonReadBaseAllocator* m_OwnAllocator = nullptr;
    char* m_Bottom = nullptr;
    char* m_Top = nullptr;
    char* m_End = nullptr;
    size_t m_InitialCapacity = 0;
};

namespace
{
constexpr size_t kReservedNestingLevels = 64;
constexpr size_t kParseStackCapacity = 1024;
// Chunks of the value pool; small settings texts fit in one.
constexpr size_t kPoolChunkSize = 16 * 1024;
// Iterative parsing keeps the C++ stack flat however deeply the text nests.
constexpr unsigned kParseFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag;
constexpr int32_t kVersionNotLookedUp = -1;

// A number into an integer field: its value truncated toward zero and clamped to the field's range (NaN gives
// 0), so that a value out of range reads as the nearest one the field holds instead of wrapping around.
template <class Integer> Integer NumberToInteger(const JsonReadValue& node)
{
    using Limits = std::numeric_limits<Integer>;
    if (node.IsInt64() || node.IsUint64())
    {
        if (node.IsInt64())
        {
            const int64_t value = node.GetInt64();
            if (std::cmp_less(value, Limits::min()))
                return Limits::min();
            return std::cmp_greater(value, Limits::max()) ? Limits::max() : static_cast<Integer>(value);
        }
        const uint64_t value = node.GetUint64();
        return std::cmp_greater(value, Limits::max()) ? Limits::max() : static_cast<Integer>(value);
    }
    const double value = std::trunc(node.GetDouble());
    if (std::isnan(value))
        return 0;
    // The bounds as doubles are exact for the minimum and round up for the 64-bit maximum, so every value
    // strictly between them converts without overflow.
    if (value <= static_cast<double>(Limits::min()))
        return Limits::min();
    if (value >= static_cast<double>(Limits::max()))
        return Limits::max();
    return static_cast<Integer>(value);
}

std::string_view StringOf(const JsonReadValue& node)
{
    return std::string_view(node.GetString(), node.GetStringLength());
}

// The 32-bit and narrower integer rows: numbers by NumberToInteger, texts by StringToInt cut to the field's width
// (`boolStrings` also reads "true" and "false", any case, as 1 and 0), anything else 0.
template <class Integer> Integer ReadInteger(const JsonReadValue& node, bool boolStrings = false)
{
    if (node.IsNumber())
        return NumberToInteger<Integer>(node);
    if (!node.IsString())
        return 0;
    if (boolStrings)
    {
        if (StrICmp(node.GetString(), "true") == 0)
            return 1;
        if (StrICmp(node.GetString(), "false") == 0)
            return 0;
    }
    return static_cast<Integer>(StringToInt(StringOf(node)));
}

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// 16 hexadecimal digits, two per byte, the bytes in memory order, high nibble first. Anything that does not
// start with 16 hexadecimal digits leaves the field as it is.
template <class Integer> void ReadHex64(const JsonReadValue& node, Integer& data)
{
    static_assert(sizeof(Integer) == 8);
    if (!node.IsString() || node.GetStringLength() < sizeof(Integer) * 2)
        return;
    const char* text = node.GetString();
    uint8_t bytes[sizeof(Integer)];
    for (size_t index = 0; index < sizeof(bytes); ++index)
    {
        const int high = HexDigitValue(text[index * 2]);
        const int low = HexDigitValue(text[index * 2 + 1]);
        if (high < 0 || low < 0)
            return;
        bytes[index] = static_cast<uint8_t>((high << 4) | low);
    }
    std::memcpy(&data, bytes, sizeof(bytes));
}

// The 64-bit rows without the hexadecimal form; null, booleans, objects and arrays leave the field as it is.
template <class Integer> void ReadInteger64(const JsonReadValue& node, Integer& data)
{
    if (node.IsNumber())
        data = NumberToInteger<Integer>(node);
    else if (node.IsString())
        data = static_cast<Integer>(StringToInt64(StringOf(node)));
}

double ReadDouble(const JsonReadValue& node)
{
    if (node.IsNumber())
        return node.GetDouble();
    if (node.IsString())
        return SimpleStringToFloat(node.GetString());
    return 0.0;
}
} // namespace

JsonReadTransfer::JsonReadTransfer(const char* text, TransferFlags flags, MemLabelId memoryLabel)
    : TransferBase(flags, memoryLabel), m_Levels(kMemSerialization)
{
    Parse(text, nullptr);
}

JsonReadTransfer::JsonReadTransfer(char* text, TransferFlags flags, MemLabelId memoryLabel, bool inPlace)
    : TransferBase(flags, memoryLabel), m_Levels(kMemSerialization)
{
    Parse(inPlace ? nullptr : text, inPlace ? text : nullptr);
}

void JsonReadTransfer::Parse(const char* text, char* inPlaceText)
{
    m_Levels.reserve(kReservedNestingLevels);
    m_Levels.push_back(JsonReadLevel{kVersionNotLookedUp, kNoMetaFlags});
    m_BaseAllocator = KORVA_NEW(JsonReadBaseAllocator, kMemSerialization)();
    m_Allocator = KORVA_NEW(JsonReadAllocator, kMemSerialization)(kPoolChunkSize, m_BaseAllocator);
    m_Document = KORVA_NEW(JsonReadDocument, kMemSerialization)(m_Allocator, kParseStackCapacity, m_BaseAllocator);
    if (inPlaceText != nullptr)
        m_Document->ParseInsitu<kParseFlags>(inPlaceText);
    else if (text != nullptr)
        m_Document->Parse<kParseFlags>(text);
    // A failed parse leaves the document null, so every field step finds nothing.
    if (m_Document->HasParseError())
        m_Document->SetNull();
    m_CurrentNode = m_Document;
}

JsonReadTransfer::~JsonReadTransfer()
{
    KORVA_DELETE(m_Document, kMemSerialization);
    KORVA_DELETE(m_Allocator, kMemSerialization);
    KORVA_DELETE(m_BaseAllocator, kMemSerialization);
}

const JsonReadValue* JsonReadTransfer::GetChildNode(const JsonReadValue* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    if (node->IsObject())
    {
        if (name == nullptr)
            return nullptr;
        const size_t length = std::strlen(name);
        for (auto member = node->MemberBegin(); member != node->MemberEnd(); ++member)
        {
            if (member->name.GetStringLength() == length && std::memcmp(member->name.GetString(), name, length) == 0)
                return &member->value;
        }
        return nullptr;
    }
    if (node->IsArray())
    {
        if (m_Cursor >= node->Size())
            return nullptr;
        return &(*node)[m_Cursor++];
    }
    return nullptr;
}

const JsonReadValue* JsonReadTransfer::FindFieldNode(const char* typeName, const JsonReadValue* node, const char* name)
{
    if (const JsonReadValue* found = GetChildNode(node, name))
        return found;
    if (typeName == nullptr)
        return nullptr;
    std::span<const FieldNameConversion> rows[2];
    if (m_OwnConversions != nullptr)
        rows[0] = m_OwnConversions->FindOldNames(typeName, name);
    rows[1] = FindFieldNameConversions(typeName, name);
    // The reader's own registry first, then the global one; each registry's old names in their order.
    for (const std::span<const FieldNameConversion>& entry : rows)
    {
        for (const FieldNameConversion& row : entry)
        {
            if (const JsonReadValue* found = GetChildNode(node, row.oldName))
                return found;
        }
    }
    return nullptr;
}

bool JsonReadTransfer::HasChild(const char* name)
{
    return GetChildNode(m_CurrentNode, name) != nullptr;
}

bool JsonReadTransfer::BeginField(const char* name, TransferMetaFlags metaFlags, const char* typeName, FieldScope& scope)
{
    m_DidReadLastField = false;
    if ((metaFlags & kJsonExcludedMetaFlag) != 0 && HasFlag(kTransferJsonOmitExcluded))
        return false;
    const JsonReadValue* parent = m_CurrentNode;
    if (name != nullptr && (parent == nullptr || !parent->IsObject()))
        return false;
    const JsonReadValue* node = FindFieldNode(m_TypeName, parent, name);
    if (node == nullptr)
        return false;
    scope.parent = parent;
    scope.typeName = m_TypeName;
    m_CurrentNode = node;
    m_TypeName = typeName;
    m_Levels.push_back(JsonReadLevel{kVersionNotLookedUp, metaFlags | GetEffectiveMetaFlags()});
    return true;
}

void JsonReadTransfer::EndField(const FieldScope& scope)
{
    m_Levels.pop_back();
    m_DidReadLastField = true;
    m_CurrentNode = scope.parent;
    m_TypeName = scope.typeName;
}

int JsonReadTransfer::BeginElements()
{
    if (m_CurrentNode->IsNull())
        return 0;
    if (m_CurrentNode->IsArray())
        return static_cast<int>(m_CurrentNode->Size());
    KORVA_ERROR("Unexpected node type.");
    return -1;
}

JsonReadTransfer::ElementScope JsonReadTransfer::EnterElements(const char* elementTypeName)
{
    ElementScope scope{m_CurrentNode, m_TypeName};
    m_TypeName = elementTypeName;
    return scope;
}

void JsonReadTransfer::SelectElement(const ElementScope& scope, int index)
{
    m_CurrentNode = &(*scope.arrayNode)[static_cast<rapidjson::SizeType>(index)];
}

void JsonReadTransfer::LeaveElements(const ElementScope& scope)
{
    m_CurrentNode = scope.arrayNode;
    m_TypeName = scope.typeName;
}

int JsonReadTransfer::GetVersion()
{
    JsonReadLevel& level = m_Levels.back();
    if (level.version != kVersionNotLookedUp)
        return level.version;
    int32_t version = 1;
    if (const JsonReadValue* node = GetChildNode(m_CurrentNode, "serializedVersion"))
    {
        version = ReadInteger<int32_t>(*node);
        if (version == kVersionNotLookedUp)
            version = 1;
    }
    level.version = version;
    return version;
}

void JsonReadTransfer::TransferBasicData(int8_t& data)
{
    data = ReadInteger<int8_t>(*m_CurrentNode);
}

void JsonReadTransfer::TransferBasicData(uint8_t& data)
{
    const bool boolBytes = (GetEffectiveMetaFlags() & kBoolByteMetaFlag) != 0;
    if (boolBytes && m_CurrentNode->IsBool())
        data = m_CurrentNode->GetBool() ? 1 : 0;
    else
        data = ReadInteger<uint8_t>(*m_CurrentNode, boolBytes);
}

void JsonReadTransfer::TransferBasicData(int16_t& data)
{
    data = ReadInteger<int16_t>(*m_CurrentNode);
}

void JsonReadTransfer::TransferBasicData(uint16_t& data)
{
    data = ReadInteger<uint16_t>(*m_CurrentNode, (GetEffectiveMetaFlags() & kBoolByteMetaFlag) != 0);
}

void JsonReadTransfer::TransferBasicData(int32_t& data)
{
    data = ReadInteger<int32_t>(*m_CurrentNode);
}

void JsonReadTransfer::TransferBasicData(uint32_t& data)
{
    data = ReadInteger<uint32_t>(*m_CurrentNode, (GetEffectiveMetaFlags() & kBoolByteMetaFlag) != 0);
}

void JsonReadTransfer::TransferBasicData(int64_t& data)
{
    const JsonReadValue& node = *m_CurrentNode;
    if ((GetEffectiveMetaFlags() & kHex64MetaFlag) != 0)
        ReadHex64(node, data);
    else
        ReadInteger64(node, data);
}

void JsonReadTransfer::TransferBasicData(uint64_t& data)
{
    const JsonReadValue& node = *m_CurrentNode;
    if ((GetEffectiveMetaFlags() & kHex64MetaFlag) != 0)
        ReadHex64(node, data);
    else
        ReadInteger64(node, data);
}

void JsonReadTransfer::TransferBasicData(float& data)
{
    data = static_cast<float>(ReadDouble(*m_CurrentNode));
}

void JsonReadTransfer::TransferBasicData(double& data)
{
    data = ReadDouble(*m_CurrentNode);
}

void JsonReadTransfer::TransferBasicData(bool& data)
{
    const JsonReadValue& node = *m_CurrentNode;
    if (node.IsBool())
        data = node.GetBool();
    else if (node.IsString())
        data = StrICmp(node.GetString(), "true") == 0;
    else if (node.IsNumber())
        data = node.GetDouble() != 0.0;
    else
        data = false;
}

void JsonReadTransfer::ReadString(core::string& data)
{
    const JsonReadValue& node = *m_CurrentNode;
    // "%f" of the largest doubles takes 316 characters.
    char number[400];
    if (node.IsString())
        data.assign(node.GetString());
    else if (node.IsTrue())
        data.assign("true");
    else if (node.IsFalse())
        data.assign("false");
    else if (node.IsNumber())
    {
        if (node.IsInt())
            std::snprintf(number, sizeof(number), "%i", node.GetInt());
        else if (node.IsUint())
            std::snprintf(number, sizeof(number), "%u", node.GetUint());
        else if (node.IsInt64())
            std::snprintf(number, sizeof(number), "%lli", static_cast<long long>(node.GetInt64()));
        else if (node.IsUint64())
            std::snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(node.GetUint64()));
        else
            std::snprintf(number, sizeof(number), "%f", node.GetDouble());
        data.assign(number);
    }
    else
        data.clear();
}

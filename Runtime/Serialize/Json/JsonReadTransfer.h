// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The JSON reading kind: parses a text once into a document in memory, then runs an object's Transfer function
// over it, filling each field from the member of the current JSON object that has the field's name. It reads
// the form JsonWriteTransfer writes: types with their own Transfer function are objects, arrays are arrays
// (null reads as empty), maps are arrays of {"first", "second"} objects, basic values and strings are scalars.
//
// Reading is forgiving by design: a missing member keeps the field's value; a member of the wrong JSON kind
// converts by fixed rules (to 0, false, the empty string, or the field keeps its value); an unparsable text
// leaves every field as it was. The one reported mismatch is an array field whose member is neither an array
// nor null: "Unexpected node type." is logged and the array is kept. DidReadLastField tells whether the last
// field step found its member.
//
// Meta flags are inherited like in the writer: kBoolByteMetaFlag on a field reads true / false into bytes
// inside it, kHex64MetaFlag reads 64-bit integers from 16 hexadecimal digits. With kTransferJsonOmitExcluded,
// a field whose own meta flags hold kJsonExcludedMetaFlag is not read. Renamed fields are found under their old
// names through the field-name conversions registered for the enclosing type.
//
// One reader serves one text; one thread at a time, the one that created it.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

// The document types are RapidJSON's; only the .cpp sees their definitions.
namespace rapidjson
{
template <typename CharType> struct UTF8;
template <typename BaseAllocator> class MemoryPoolAllocator;
template <typename Encoding, typename Allocator> class GenericValue;
template <typename Encoding, typename Allocator, typename StackAllocator> class GenericDocument;
} // namespace rapidjson

class JsonReadBaseAllocator;
class FieldNameConversionRegistry;
using JsonReadAllocator = rapidjson::MemoryPoolAllocator<JsonReadBaseAllocator>;
using JsonReadValue = rapidjson::GenericValue<rapidjson::UTF8<char>, JsonReadAllocator>;
using JsonReadDocument = rapidjson::GenericDocument<rapidjson::UTF8<char>, JsonReadAllocator, JsonReadBaseAllocator>;

/// One nesting level of a read: the "serializedVersion" found there (-1 until GetVersion looked it up) and the
/// field's own meta flags ORed with those of the enclosing level.
struct JsonReadLevel
{
    int32_t version;
    TransferMetaFlags metaFlags;
};

class JsonReadTransfer : public TransferBase
{
public:
    /// Parses a copy of `text` (NUL-terminated UTF-8). Standard JSON plus the literals NaN, Infinity and
    /// -Infinity; only whitespace may follow the root value. An unparsable text gives an empty (null) document.
    JsonReadTransfer(const char* text, TransferFlags flags, MemLabelId memoryLabel);
    /// As above; with `inPlace` the parse writes into `text`, which must then outlive the reader.
    JsonReadTransfer(char* text, TransferFlags flags, MemLabelId memoryLabel, bool inPlace);
    ~JsonReadTransfer();
    JsonReadTransfer(const JsonReadTransfer&) = delete;
    JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return false; }
    static constexpr bool IsJson() { return true; }

    /// One named field: fills `data` from the member `name` of the current node. A missing member (or a current
    /// node that is no object) keeps the value. Not read when `metaFlags` holds kJsonExcludedMetaFlag and the
    /// transfer flags hold kTransferJsonOmitExcluded.
    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        FieldScope scope;
        if (!BeginField(name, metaFlags, SerializeTraits<T>::GetTypeString(), scope))
            return;
        SerializeTraits<T>::Transfer(data, *this);
        EndField(scope);
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }

    void TransferString(core::string& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    /// An array field: resized to the JSON array's length and read element by element; null empties it; any
    /// other kind logs "Unexpected node type." and keeps the contents.
    template <class Container> void TransferArray(Container& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    // Basic values are converted from the current node (reached from the traits only).
    void TransferBasicData(int8_t& data);
    /// A number, or true / false when the effective meta flags hold kBoolByteMetaFlag.
    void TransferBasicData(uint8_t& data);
    void TransferBasicData(int16_t& data);
    void TransferBasicData(uint16_t& data);
    void TransferBasicData(int32_t& data);
    void TransferBasicData(uint32_t& data);
    /// A number, or 16 hexadecimal digits (bytes in memory order) under kHex64MetaFlag.
    void TransferBasicData(int64_t& data);
    void TransferBasicData(uint64_t& data);
    void TransferBasicData(float& data);
    void TransferBasicData(double& data);
    void TransferBasicData(bool& data);

    /// Strings read one JSON scalar; other containers a JSON array, element i from JSON element i. New elements
    /// are value-initialised, so parts an element does not supply are zero or default.
    template <class Container> void TransferSTLStyleArray(Container& container, TransferMetaFlags metaFlags)
    {
        (void)metaFlags;
        if constexpr (std::is_same_v<Container, core::string>)
        {
            ReadString(container);
        }
        else
        {
            const int count = BeginElements();
            if (count < 0)
                return;
            if constexpr (requires { container.resize_initialized(0); })
                container.resize_initialized(static_cast<size_t>(count));
            else
                container.resize(static_cast<size_t>(count));
            using Element = typename Container::value_type;
            // A resize without memory (reported by the memory manager) leaves fewer elements: read only those.
            const int filled = container.size() < static_cast<size_t>(count) ? static_cast<int>(container.size()) : count;
            ElementScope scope = EnterElements(SerializeTraits<Element>::GetTypeString());
            for (int index = 0; index < filled; ++index)
            {
                SelectElement(scope, index);
                SerializeTraits<Element>::Transfer(container[static_cast<size_t>(index)], *this);
            }
            LeaveElements(scope);
        }
    }

    /// An array of {"first", "second"} objects: the map is cleared and each pair inserted in order (the first
    /// of two equal keys stays). Null empties the map; any other kind logs "Unexpected node type.".
    template <class Map> void TransferSTLStyleMap(Map& map, TransferMetaFlags metaFlags)
    {
        (void)metaFlags;
        const int count = BeginElements();
        if (count < 0)
            return;
        map.clear();
        using Pair = std::pair<typename Map::key_type, typename Map::mapped_type>;
        ElementScope scope = EnterElements(SerializeTraits<Pair>::GetTypeString());
        for (int index = 0; index < count; ++index)
        {
            SelectElement(scope, index);
            Pair entry{};
            SerializeTraits<Pair>::Transfer(entry, *this);
            map.insert(std::move(entry));
        }
        LeaveElements(scope);
    }

    /// Records the version the type being read declares; reading makes no other use of it.
    void SetVersion(int version) { m_DeclaredVersion = version; }
    int GetDeclaredVersion() const { return m_DeclaredVersion; }
    /// The "serializedVersion" of the level being read (a number or a decimal string); 1 when absent or -1.
    /// Looked up once per level.
    int GetVersion();
    /// JSON has no alignment.
    void Align() {}
    /// Whether the last field step found its member (also when its value could not be used).
    bool DidReadLastField() const { return m_DidReadLastField; }

    /// Whether GetChildNode finds a value for `name` in the current node (in an array: the next element).
    bool HasChild(const char* name);
    /// The member `name` of an object node; in an array node, the element at the positional cursor, which then
    /// advances (the name is unused); otherwise none.
    const JsonReadValue* GetChildNode(const JsonReadValue* node, const char* name);
    /// GetChildNode, then the old names that the reader's own and then the global field-name conversions give
    /// for (`typeName`, `name`), in order. A null `typeName` looks up no conversions.
    const JsonReadValue* FindFieldNode(const char* typeName, const JsonReadValue* node, const char* name);

    /// Field-name conversions consulted before the global ones; null for none. The registry must outlive the
    /// reader.
    void SetConversionRegistry(const FieldNameConversionRegistry* registry) { m_OwnConversions = registry; }

private:
    struct FieldScope
    {
        const JsonReadValue* parent;
        const char* typeName;
    };
    struct ElementScope
    {
        const JsonReadValue* arrayNode;
        const char* typeName;
    };

    /// Starts a field step: false when the field is skipped or its member is not found; else makes the member the
    /// current node under `typeName`, pushes a level and fills `scope` for EndField.
    bool BeginField(const char* name, TransferMetaFlags metaFlags, const char* typeName, FieldScope& scope);
    void EndField(const FieldScope& scope);
    /// The element count of the current node when it is an array, 0 when null; otherwise logs
    /// "Unexpected node type." and returns -1.
    int BeginElements();
    ElementScope EnterElements(const char* elementTypeName);
    void SelectElement(const ElementScope& scope, int index);
    void LeaveElements(const ElementScope& scope);
    void ReadString(core::string& data);
    TransferMetaFlags GetEffectiveMetaFlags() const { return m_Levels.back().metaFlags; }
    /// Parses `inPlaceText` in place when given, else a copy of `text`; a null text parses nothing.
    void Parse(const char* text, char* inPlaceText);

    int32_t m_DeclaredVersion = 0;
    const char* m_TypeName = nullptr;
    bool m_DidReadLastField = false;
    const JsonReadValue* m_CurrentNode = nullptr;
    dynamic_array<JsonReadLevel> m_Levels;
    const FieldNameConversionRegistry* m_OwnConversions = nullptr;
    JsonReadBaseAllocator* m_BaseAllocator = nullptr;
    JsonReadAllocator* m_Allocator = nullptr;
    JsonReadDocument* m_Document = nullptr;
    uint32_t m_Cursor = 0;
};

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The JSON writing kind: runs an object's Transfer function and builds a JSON document in memory, one value per
// field: a member named after the field inside an object, the next element inside an array. Types with their own
// Transfer function become objects, arrays and maps become arrays (maps as {"first", "second"} objects), basic
// values and strings become scalars. OutputToString renders the document compact or indented by 4 spaces.
//
// Meta flags are inherited: every field step pushes its own flags ORed with the enclosing field's, so
// kBoolByteMetaFlag (bytes as true / false) and kHex64MetaFlag (64-bit integers as 16 hexadecimal digits) on a
// field reach everything inside it. With kTransferJsonOmitExcluded, a field whose own meta flags hold
// kJsonExcludedMetaFlag is left out.
//
// The document and everything in it live in TempAlloc memory and belong to the writer; one thread at a time,
// the one that created it. A writer builds one document: there is no reset.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

// The document types are RapidJSON's; only the .cpp sees their definitions.
namespace rapidjson
{
template <typename CharType> struct UTF8;
template <typename Encoding, typename Allocator> class GenericValue;
template <typename Encoding, typename Allocator, typename StackAllocator> class GenericDocument;
} // namespace rapidjson

class JsonWriteAllocator;
using JsonWriteValue = rapidjson::GenericValue<rapidjson::UTF8<char>, JsonWriteAllocator>;
using JsonWriteDocument = rapidjson::GenericDocument<rapidjson::UTF8<char>, JsonWriteAllocator, JsonWriteAllocator>;

/// OutputToString option bit: one member or element per line, 4 spaces per level; else compact.
inline constexpr uint32_t kJsonOutputIndented = 0x1;

class JsonWriteTransfer : public TransferBase
{
public:
    /// An empty root object; reads flags 0x1 (references as file references) and 0x2 (omit excluded fields).
    explicit JsonWriteTransfer(TransferFlags flags);
    ~JsonWriteTransfer();
    JsonWriteTransfer(const JsonWriteTransfer&) = delete;
    JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return false; }
    static constexpr bool IsJson() { return true; }

    /// One named field: adds its value to the current node. Left out when `metaFlags` holds
    /// kJsonExcludedMetaFlag and the transfer flags hold kTransferJsonOmitExcluded.
    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        JsonWriteValue* parent = BeginField(metaFlags);
        if (parent == nullptr)
            return;
        SerializeTraits<T>::Transfer(data, *this);
        EndField(*parent, name);
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }

    /// A string field: the characters up to the first NUL.
    void TransferString(core::string& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    /// An array field: a JSON array of the elements in order.
    template <class Container> void TransferArray(Container& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    // Basic values replace the current field's value with a scalar (reached from the traits only).
    void TransferBasicData(int8_t& data);
    /// A number, or true / false when the effective meta flags hold kBoolByteMetaFlag.
    void TransferBasicData(uint8_t& data);
    void TransferBasicData(int16_t& data);
    void TransferBasicData(uint16_t& data);
    void TransferBasicData(int32_t& data);
    void TransferBasicData(uint32_t& data);
    /// A number, or 16 lower-case hexadecimal digits (bytes in memory order) under kHex64MetaFlag.
    void TransferBasicData(int64_t& data);
    void TransferBasicData(uint64_t& data);
    /// Widened to double.
    void TransferBasicData(float& data);
    void TransferBasicData(double& data);
    void TransferBasicData(bool& data);

    /// Strings become one JSON string; other containers a JSON array of their elements, each a field step
    /// named "data". The container's own meta flags describe type trees only.
    template <class Container> void TransferSTLStyleArray(Container& container, TransferMetaFlags metaFlags)
    {
        (void)metaFlags;
        if constexpr (std::is_same_v<Container, core::string>)
        {
            AssignString(container.c_str());
        }
        else
        {
            AssignEmptyArray();
            for (auto& element : container)
                Transfer(element, "data");
        }
    }

    /// A JSON array with one {"first", "second"} object per entry, in map order.
    template <class Map> void TransferSTLStyleMap(Map& map, TransferMetaFlags metaFlags)
    {
        (void)metaFlags;
        AssignEmptyArray();
        for (auto& entry : map)
        {
            JsonWriteValue* parent = BeginField(kNoMetaFlags);
            typename Map::key_type key = entry.first;
            Transfer(key, "first");
            Transfer(entry.second, "second");
            EndField(*parent, "data");
        }
    }

    /// Adds the member "serializedVersion" with the version as a decimal string to the current node. Types
    /// call it before their first field, so it comes first.
    void SetVersion(int version);
    /// JSON has no alignment.
    void Align() {}

    /// Replaces the current node with a copy of `text` (up to its first NUL).
    void AssignString(const char* text);
    /// Moves `value` to the end of `parent`: as an element of an array (the name is unused) or as a member of an
    /// object under a copy of `name` (an existing member of that name stays). Any other parent logs
    /// "Unexpected node type." and drops the value.
    void AppendToNode(JsonWriteValue& parent, const char* name, JsonWriteValue& value);

    /// True when the root object holds at least one member.
    bool RootHasMembers() const;
    /// Moves the root object of another writer into the current node as the member `name`: copied into this
    /// writer's memory, and `source`'s root is left an empty object.
    void AppendRootOf(JsonWriteTransfer& source, const char* name);
    /// Appends a copy of each member of another writer's root object to the current node, in order (`source`
    /// unchanged).
    void AppendRootMembersOf(const JsonWriteTransfer& source);

    /// Renders the document into `output`, replacing its contents; `options` bit 0 (kJsonOutputIndented)
    /// indents. The document is unchanged and may be rendered again.
    void OutputToString(core::string& output, uint32_t options) const;

private:
    /// Starts a field step: null when the field is left out; else pushes the effective meta flags, makes a fresh
    /// empty object the current node and returns the node it replaced (the parent).
    JsonWriteValue* BeginField(TransferMetaFlags metaFlags);
    /// Ends a field step: appends the current node to `parent` under `name`, pops the meta flags and makes the
    /// parent current again.
    void EndField(JsonWriteValue& parent, const char* name);
    void AssignEmptyArray();
    TransferMetaFlags GetEffectiveMetaFlags() const { return m_MetaFlagStack.back(); }

    // Effective meta flags of the field being written; the bottom entry 0 stands for the root.
    dynamic_array<TransferMetaFlags> m_MetaFlagStack;
    // One value per nesting depth, reused by every field step at that depth; each is moved into its parent when
    // its step ends, so between steps they are all empty.
    dynamic_array<JsonWriteValue*> m_FieldValues;
    JsonWriteValue* m_CurrentNode = nullptr;
    JsonWriteAllocator* m_Allocator = nullptr;
    JsonWriteDocument* m_Document = nullptr;
};

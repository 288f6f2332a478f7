// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The reading kind for data written under another layout than the running code's: older versions of a
// class (fields added, removed, reordered, renamed or retyped) and big-endian data. The stored TypeTree
// says where every stored field lies; each field the running Transfer function asks for is looked up by
// name among the stored children of the open field, read directly when its type matches, handed to a
// registered ConversionFunction when it does not, and left untouched when it is absent.
//
// Use: InitRead, open the returned stream on the object's byte range, run the object's transfer with the
// root field "Base", close the stream. One object per transfer; one thread at a time. Reads past the
// object's range yield zeros after the stream's corrupted-file message. A refused count stops the object
// (CacheStreamReader::StopObject): the fields after it keep their values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "Runtime/Serialize/Transfer/BinaryTransferCommon.h"
#include "Runtime/Serialize/Transfer/CacheStreamReader.h"
#include "Runtime/Serialize/Transfer/ConversionRegistry.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Utilities/DynamicArray.h"

struct StreamingInfo;

// Results of TypeTreeReadTransfer::BeginTransfer.
inline constexpr int kStoredFieldAbsent = 0;    // nothing pushed; the value keeps its contents
inline constexpr int kStoredFieldMatches = 1;   // read the value (or its fields) at the stored position
inline constexpr int kStoredFieldFixedSize = 2; // as 1; the field has a fixed size and no padding inside
inline constexpr int kStoredFieldConvert = -1;  // type differs: use the conversion function, if any

// Options of TypeTreeReadTransfer::BeginTransfer.
inline constexpr int kReadOptionNone = 0;
inline constexpr int kReadOptionAnyStoredType = 1; // the stored type name is not compared

/// The value with its bytes in the other order; 64-bit values are swapped whole.
template <class T> T SwapByteOrder(T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) == 2)
        return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
    else if constexpr (sizeof(T) == 4)
        return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
    else if constexpr (sizeof(T) == 8)
        return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
    else
    {
        static_assert(sizeof(T) == 1);
        return value;
    }
}

class TypeTreeReadTransfer : public TransferBase
{
public:
    TypeTreeReadTransfer();

    /// Prepares the read of one object whose stored layout starts at `root` (the tree must outlive the read)
    /// and whose data is [basePosition, basePosition + size). Returns the stream, which the caller opens with
    /// Init(provider, basePosition, size) and closes with End after the transfer.
    CacheStreamReader& InitRead(TypeTreeIterator root, uint64_t basePosition, uint64_t size, TransferFlags flags,
                                MemLabelId memoryLabel);
    CacheStreamReader& GetStream() { return m_Stream; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return true; }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags = kNoMetaFlags)
    {
        TransferField(data, name, SerializeTraits<T>::GetTypeString(), kReadOptionNone);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags = kNoMetaFlags)
    {
        TransferField(data, name, typeName, kReadOptionNone);
    }
    /// A field read whatever type name it was stored under (the members of AABB).
    template <class T> void TransferAnyStoredType(T& data, const char* name)
    {
        TransferField(data, name, SerializeTraits<T>::GetTypeString(), kReadOptionAnyStoredType);
    }

    /// A basic value at the open field's position, byte-swapped under kTransferSwapByteOrder.
    template <class T> void TransferBasicData(T& data) { ReadCurrentFieldValue(data); }
    /// Any non-zero stored byte reads as true.
    void TransferBasicData(bool& data);

    /// "Array" with "size" and "data": the container is resized to the stored count, then each element is
    /// read in place; elements of a fixed stored size are addressed without a search. Left as it is once the
    /// object's read has stopped.
    template <class C> void TransferSTLStyleArray(C& container, TransferMetaFlags);
    /// An array of "pair" (any stored type name accepted); the map is cleared and each pair inserted.
    template <class M> void TransferSTLStyleMap(M& map, TransferMetaFlags);

    /// Finds the stored field `name` among the children of the open field (the root when none is open) and
    /// makes it the open field. Returns kStoredFieldAbsent (nothing opened), kStoredFieldMatches,
    /// kStoredFieldFixedSize or kStoredFieldConvert; `conversion`, when given, receives the registered
    /// conversion from the stored to `typeName` on kStoredFieldConvert and null otherwise. Every non-zero
    /// result is closed with EndTransfer.
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, int options);
    void EndTransfer();
    /// Opens an array field and reads its "size" into `count` (left as given when "size" is not stored).
    /// Returns 0 when the array is not stored, else 1; close a 1 with EndArrayTransfer.
    int BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();

    /// The layout version the running code declares for the open field (default 1).
    void SetVersion(int version);
    /// The stored version of the open field equals the declared one / equals `version` / is at most `version`.
    bool IsCurrentVersion() const;
    bool IsVersion(int version) const;
    bool IsVersionAtMost(int version) const;
    /// Replaces the open field's expected type name, under which renamed children are looked up.
    void SetCurrentTypeName(const char* typeName);
    /// Renamed children of the open field are also looked up under these type names: the types its expected
    /// type derives from, which declare the inherited fields. The names must stay valid while the field is open.
    void SetCurrentBaseTypeNames(std::span<const char* const> baseTypeNames);
    /// True when the last BeginTransfer found its field (set again by every EndTransfer).
    bool DidReadLastField() const { return m_DidReadLastField; }

    /// Positions come from the stored tree; nothing to do.
    void Align() {}
    /// Copies bytes at the stream cursor, unswapped; nothing for size 0 or a null destination.
    void ReadRaw(void* destination, size_t size);
    /// The stored byte count of a raw data block (0 when absent); the cursor is left on the first byte.
    void TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags);
    /// Reads `size` bytes at the cursor into `data`; nothing when `data` is null.
    void TransferTypelessData(int32_t size, void* data);
    /// "offset", "size" and "path", each read like a basic field; any stored type name accepted.
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

    // For conversion functions: the open field's stored node and data position, and its stored value read
    // with the width of T, byte-swapped under kTransferSwapByteOrder.
    TypeTreeIterator GetCurrentStoredNode() const;
    uint64_t GetCurrentFieldPosition() const;
    template <class T> void ReadCurrentFieldValue(T& value)
    {
        static_assert(!std::is_same_v<T, bool>, "read a stored bool as a byte");
        m_Stream.Read(value, GetCurrentFieldPosition());
        if (m_SwapByteOrder)
            value = SwapByteOrder(value);
    }

    // For element-wise readers of arrays (script object arrays): after the first "data" lookup of an open array,
    // restart the element count; elements of a fixed stored size (lookup result 2) are then addressed by position.
    /// The stored byte size of the open field.
    int32_t GetCurrentStoredByteSize() const;
    /// Moves the open "data" field to the element at `position` and counts the element.
    void MoveToNextFixedSizeElement(uint64_t position);
    void ResetArrayElementIndex();

private:
    struct FieldReadState
    {
        TypeTreeIterator node;    // the stored field
        const char* expectedType; // the type name the running code asked for
        uint64_t position;        // where the stored field's data starts
        int32_t expectedVersion;
        TypeTreeIterator hint; // where the next child lookup starts, and that child's position
        uint64_t hintPosition;
        std::span<const char* const> baseTypes = {}; // further type names for renamed children
    };
    struct ArrayReadState
    {
        int32_t elementIndex;    // the element the next "data" lookup addresses
        uint64_t cachedPosition; // position of element cachedIndex, for elements of variable size
        int32_t cachedIndex;
    };

    /// `storedName` is an old name registered for the child `name` under the parent's expected or base types.
    static bool IsOldNameOf(const FieldReadState& parent, const char* name, const char* storedName);

    template <class T> void TransferField(T& data, const char* name, const char* typeName, int options)
    {
        ConversionFunction conversion = nullptr;
        const int result = BeginTransfer(name, typeName, &conversion, options);
        if (result == kStoredFieldAbsent)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (conversion != nullptr)
            conversion(&data, *this);
        EndTransfer();
    }

    template <class C> void ReadFixedSizeElements(C& container, int32_t count);
    /// The top of the field stack; null (asserted) when no field is open.
    const FieldReadState* OpenField() const;

    static const char* ArrayName();
    static const char* DataName();
    static const char* PairName();

    /// The position just past the stored field `node` whose data starts at `position`.
    /// `owner`: the field a refused count is named by (the array's holder); the node's own name when null.
    uint64_t SkipFieldData(TypeTreeIterator node, uint64_t position, const char* owner = nullptr);
    /// The stored element count at `position`, or 0 when it is negative or its elements, at least `elementBytes`
    /// each, cannot fit in the bytes of the object after the count: the object's read then stops there, naming
    /// `field`. 0 on a stopped stream.
    int32_t CheckedCount(int32_t count, uint64_t position, uint64_t elementBytes, const char* field);
    /// Bytes of the object (and of the provider) from `position` to the end; 0 outside.
    uint64_t BytesLeftAt(uint64_t position) const;

    CacheStreamReader m_Stream;
    uint64_t m_BasePosition = 0;
    uint64_t m_Size = 0;
    TypeTreeIterator m_Root;
    dynamic_array<FieldReadState> m_FieldStack;
    dynamic_array<ArrayReadState> m_ArrayStack;
    bool m_SwapByteOrder = false;
    bool m_DidReadLastField = false;
};

template <class C> void TypeTreeReadTransfer::TransferSTLStyleArray(C& container, TransferMetaFlags)
{
    using Element = typename C::value_type;
    if (m_Stream.IsStopped())
        return;
    int32_t count = static_cast<int32_t>(container.size());
    if (BeginArrayTransfer(ArrayName(), ArrayName(), count) == kStoredFieldAbsent)
        return;
    if (!ResizeForBinaryRead(container, static_cast<size_t>(count)))
        count = 0;
    if (count != 0)
    {
        const char* elementType = SerializeTraits<Element>::GetTypeString();
        const int result = BeginTransfer(DataName(), elementType, nullptr, kReadOptionNone);
        ResetArrayElementIndex();
        if (result == kStoredFieldFixedSize)
        {
            ReadFixedSizeElements(container, count);
            EndTransfer();
        }
        else
        {
            if (result != kStoredFieldAbsent)
                EndTransfer();
            for (Element& element : container)
                TransferField(element, DataName(), elementType, kReadOptionNone);
        }
    }
    EndArrayTransfer();
}

template <class C> void TypeTreeReadTransfer::ReadFixedSizeElements(C& container, int32_t count)
{
    using Element = typename C::value_type;
    const uint64_t first = GetCurrentFieldPosition();
    const int32_t stride = GetCurrentStoredByteSize();
    if constexpr (kIsBulkBinaryElement<Element>)
    {
        // Elements stored exactly as they lie in memory move in one copy; swapped afterwards when needed.
        if (stride == static_cast<int32_t>(sizeof(Element)))
        {
            m_Stream.SetPosition(first);
            m_Stream.ReadRaw(WritableElements(container), static_cast<uint64_t>(count) * sizeof(Element));
            if constexpr (sizeof(Element) > 1)
            {
                if (m_SwapByteOrder)
                {
                    for (Element& element : container)
                        element = SwapByteOrder(element);
                }
            }
            m_ArrayStack.back().elementIndex = count;
            return;
        }
    }
    uint64_t position = first;
    for (Element& element : container)
    {
        MoveToNextFixedSizeElement(position);
        SerializeTraits<Element>::Transfer(element, *this);
        position += static_cast<uint64_t>(static_cast<int64_t>(stride));
    }
}

template <class M> void TypeTreeReadTransfer::TransferSTLStyleMap(M& map, TransferMetaFlags)
{
    using Key = typename M::key_type;
    using Value = typename M::mapped_type;
    if (m_Stream.IsStopped())
        return;
    int32_t count = static_cast<int32_t>(map.size());
    if (BeginArrayTransfer(ArrayName(), ArrayName(), count) == kStoredFieldAbsent)
        return;
    map.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        if (BeginTransfer(DataName(), PairName(), nullptr, kReadOptionAnyStoredType) == kStoredFieldAbsent)
            break;
        Key key{};
        Value value{};
        Transfer(key, "first");
        Transfer(value, "second");
        EndTransfer();
        map.emplace(std::move(key), std::move(value));
    }
    EndArrayTransfer();
}

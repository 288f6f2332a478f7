// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The transfer kind that describes a layout instead of moving data: it runs a Transfer function without
// touching any field and records one TypeTree node per field, in transfer order, with the field's byte
// offset inside the object where the field's address lies in it.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"

class TypeTree;

class TypeTreeBuildTransfer : public TransferBase
{
public:
    /// Fills `tree`, which should hold a fresh root: the first field becomes the root. Field addresses in
    /// [objectBase, objectBase + objectSize) are recorded as byte offsets. Single thread; the tree must
    /// outlive the transfer.
    TypeTreeBuildTransfer(TypeTree& tree, TransferFlags flags, const void* objectBase, int32_t objectSize);

    /// A second memory range (a script object's managed instance): offsets into it get bit 31 set.
    void SetSecondRange(const void* base, int32_t size);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return true; }
    static constexpr bool IsReadingTypeTree() { return false; }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), metaFlags);
    }

    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    /// A basic value: its node gets the type's stored width.
    template <class T> void TransferBasicData(T&) { SetCurrentByteSize(BasicTypeByteSize<T>()); }

    /// "Array" with "size" and one "data" element, described once whatever the element count.
    template <class Container> void TransferSTLStyleArray(Container& container, TransferMetaFlags metaFlags)
    {
        int32_t count = static_cast<int32_t>(container.size());
        BeginArrayTransfer(ArrayName(), ArrayName(), count, metaFlags);
        typename Container::value_type element{};
        Transfer(element, DataName());
        EndArrayTransfer();
    }

    /// An array whose "data" element is a "pair" of "first" and "second".
    template <class Map> void TransferSTLStyleMap(Map& map, TransferMetaFlags metaFlags)
    {
        int32_t count = static_cast<int32_t>(map.size());
        BeginArrayTransfer(ArrayName(), ArrayName(), count, metaFlags);
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        Transfer(element, DataName());
        EndArrayTransfer();
    }

    /// Opens a field node: the tree's root when no node is open, else a new last child of the open node
    /// that inherits its meta flags except 0x8000. The node gets the next running index.
    void BeginTransfer(const char* name, const char* typeName, const void* dataAddress, TransferMetaFlags metaFlags);
    /// Closes the open node and adds its byte size (-1 when variable) and its 0x8000 flag to the parent.
    void EndTransfer();
    /// Opens an array node with its "size" child ("int", 4 bytes, at `count`'s address).
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& count, TransferMetaFlags metaFlags);
    /// Closes the array node, whose byte size is always -1.
    void EndArrayTransfer();

    void SetVersion(int version);
    /// Marks the last child of the open node with 0x4000 and the open node with 0x8000; nothing when the
    /// open node has no children.
    void Align();
    /// ORs `metaFlag` into the open node; children added afterwards inherit it.
    void AddMetaFlag(TransferMetaFlags metaFlag);

    /// A raw byte block: "TypelessData" array with "size" and "data" ("UInt8", 1 byte), aligned after.
    template <class SizeType>
    void TransferTypelessDataHeader(SizeType& byteCount, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        static_assert(std::is_integral_v<SizeType>);
        DescribeTypelessData(&byteCount, name, metaFlags);
    }
    /// The bytes of the block are not described further.
    template <class SizeType> void TransferTypelessData(SizeType, void*) {}

    /// A "StreamingInfo": "offset" and "size" ("unsigned int") at the info's address and 4 bytes after it,
    /// then "path" ("string") 8 bytes after it.
    template <class StreamingInfoType> void TransferStreamingInfo(const char* name, StreamingInfoType& info)
    {
        DescribeStreamingInfo(name, &info);
    }

private:
    static const char* ArrayName();
    static const char* DataName();
    void SetCurrentByteSize(int32_t byteSize);
    void BeginArrayNode(const char* name, const char* typeName, const void* countAddress, TransferMetaFlags metaFlags);
    void DescribeTypelessData(const void* countAddress, const char* name, TransferMetaFlags metaFlags);
    void DescribeStreamingInfo(const char* name, const void* address);
    void DescribeLeaf(const char* name, const char* typeName, const void* dataAddress, int32_t byteSize,
                      TransferMetaFlags metaFlags);

    TypeTree& m_Tree;
    TypeTreeIterator m_Current; // the open node; null before the first BeginTransfer and after the root closes
    const char* m_ObjectBase;
    int32_t m_ObjectSize;
    const char* m_SecondBase = nullptr;
    int32_t m_SecondSize = 0;
    int32_t m_NextIndex = 0;
};

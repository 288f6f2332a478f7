// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The size pass of the blob writer: walks a structure's Transfer function with the blob layout rules and
// answers how many bytes the structure takes in a blob. The pointees of its OffsetPtr fields are not
// counted: they get blocks of their own.
//
// Layout rules, shared with BlobWriteTransfer:
//   basic value of width w (1, 2, 4, 8)   aligned to w, w bytes
//   OffsetPtr field                       aligned to 8, 8 bytes
//   structure                             start and end raised to its blob alignment (8, or more when the
//                                         type asks for more)
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Transfer/OffsetPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

/// The alignment of a T in a blob: its width for basic values, at least 8 for structures.
template <class T> constexpr size_t BlobAlignment()
{
    if constexpr (SerializeTraits<T>::kIsBasicType)
        return sizeof(T);
    else
        return alignof(T) > 8 ? alignof(T) : 8;
}

class BlobSizeTransfer : public TransferBase
{
public:
    BlobSizeTransfer() : TransferBase(kNoTransferFlags, MemLabelId(0)) {}

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return false; }

    /// The bytes `data` takes in a blob. Any thread.
    template <class T> static size_t GetSize(T& data)
    {
        BlobSizeTransfer transfer;
        transfer.Transfer(data, "Base");
        return transfer.m_Size;
    }

    template <class T> void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)name;
        (void)metaFlags;
        if constexpr (SerializeTraits<T>::kIsBasicType)
            TransferBasicData(data);
        else
        {
            AlignTo(BlobAlignment<T>());
            SerializeTraits<T>::Transfer(data, *this);
            AlignTo(BlobAlignment<T>());
        }
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)typeName;
        Transfer(data, name, metaFlags);
    }
    template <class T> void Transfer(OffsetPtr<T>& data, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags)
    {
        (void)data;
        (void)name;
        (void)metaFlags;
        AddSlot(8);
    }
    /// An OffsetPtr to `count` elements back to back; counts the slot only.
    template <class T> void TransferOffsetPtrArray(OffsetPtr<T>& data, uint32_t count, const char* name)
    {
        (void)data;
        (void)count;
        (void)name;
        AddSlot(8);
    }
    template <class T> void TransferBasicData(T& data)
    {
        (void)data;
        AddSlot(sizeof(T));
    }
    /// Stream alignment has no meaning in memory.
    void Align() {}

private:
    void AlignTo(size_t alignment) { m_Size = (m_Size + alignment - 1) & ~(alignment - 1); }
    void AddSlot(size_t width)
    {
        AlignTo(width);
        m_Size += width;
    }

    size_t m_Size = 0;
};

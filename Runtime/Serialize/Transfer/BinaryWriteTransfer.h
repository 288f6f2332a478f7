// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fast writing kind: writes an object's fields in declaration order in the binary forms of the transfer
// protocol. The caller opens GetStream() on a writer provider, runs the object's transfer and finishes the
// stream. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Transfer/BinaryTransferCommon.h"
#include "Runtime/Serialize/Transfer/CacheStreamWriter.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

struct StreamingInfo;

class BinaryWriteTransfer : public TransferBase
{
public:
    explicit BinaryWriteTransfer(TransferFlags flags = kNoTransferFlags, MemLabelId memoryLabel = kMemDefault)
        : TransferBase(flags, memoryLabel)
    {
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingTypeTree() { return false; }

    CacheStreamWriter& GetStream() { return m_Stream; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags = kNoMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags = kNoMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T> void TransferBasicData(T& data) { m_Stream.Write(data); }
    void TransferBasicData(bool& data) { m_Stream.Write(static_cast<uint8_t>(data ? 1 : 0)); }

    /// int32 count, then the elements; bulk elements in one copy.
    template <class C> void TransferSTLStyleArray(C& container, TransferMetaFlags)
    {
        using Element = typename C::value_type;
        m_Stream.Write(static_cast<int32_t>(container.size()));
        if constexpr (kIsBulkBinaryElement<Element>)
        {
            // Read-only access: writing never copies an external string. An empty container may have no storage
            // at all, and the copy must not be handed a null source.
            const C& elements = container;
            if (!elements.empty())
                m_Stream.Write(elements.data(), static_cast<uint64_t>(elements.size()) * sizeof(Element));
        }
        else
        {
            for (Element& element : container)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }

    /// int32 count, then each pair: "first", then "second".
    template <class M> void TransferSTLStyleMap(M& map, TransferMetaFlags)
    {
        using Key = typename M::key_type;
        using Value = typename M::mapped_type;
        m_Stream.Write(static_cast<int32_t>(map.size()));
        for (auto& entry : map)
        {
            // The key is only read here; the stored map keys are never modified.
            SerializeTraits<Key>::Transfer(const_cast<Key&>(entry.first), *this);
            SerializeTraits<Value>::Transfer(entry.second, *this);
        }
    }

    /// Writes zero bytes up to the next multiple of 4.
    void Align() { m_Stream.Align(); }

    /// Writes the int32 byte count of a raw data block.
    void TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags metaFlags = kNoMetaFlags);
    /// Writes `size` bytes of `data`, then aligns.
    void TransferTypelessData(int32_t size, void* data);
    /// offset, size, the path's length and characters, aligned.
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

private:
    CacheStreamWriter m_Stream;
};

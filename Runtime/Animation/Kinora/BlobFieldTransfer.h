// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Field transfers shared by the runtime's blob records (the avatar constant, the muscle clip): counted arrays over
// an OffsetPtr allocated from the transfer's user allocator (a RuntimeBaseAllocator), fixed-capacity arrays that
// keep at most their capacity and skip stored surplus, float3/float4/xform nodes, and OffsetPtr targets stored
// inline. Stored counts are bounded by the reader (a damaged count takes the corrupted-file path). One thread per
// record during a transfer.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
template <class T> void BlobDefaultFill(T* elements, size_t count)
{
    if constexpr (std::is_same_v<T, Node>)
        std::memset(elements, 0xFF, sizeof(Node) * count);
    else
        for (size_t i = 0; i < count; ++i)
            new (&elements[i]) T();
}

/// The owner of a blob record (an avatar, a clip) sets its runtime allocator as the user allocator of every reading or writing
/// transfer of the record (the type-tree build allocates nothing).
inline RuntimeBaseAllocator* BlobAllocator(TransferBase& transfer)
{
    return static_cast<RuntimeBaseAllocator*>(transfer.GetUserAllocator());
}

/// A count and an OffsetPtr presented as a container to the transfers' array code; resizing allocates a new
/// default-filled array from the record's allocator (the old one stays with the allocator's blocks).
template <class T> class BlobVector
{
public:
    using value_type = T;

    BlobVector(uint32_t& count, OffsetPtr<T>& data, RuntimeBaseAllocator* allocator)
        : m_Count(count), m_Data(data), m_Allocator(allocator)
    {
    }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    const T* data() const { return m_Data.Get(); }
    T* begin() { return m_Data.Get(); }
    T* end() { return m_Data.Get() + m_Count; }

    bool Resize(size_t count)
    {
        T* elements = nullptr;
        if (count != 0)
        {
            if (m_Allocator == nullptr)
                return false;
            elements = static_cast<T*>(m_Allocator->Allocate(sizeof(T) * count, alignof(T)));
            if (elements == nullptr)
                return false;
            BlobDefaultFill(elements, count);
        }
        m_Data.Set(elements);
        m_Count = static_cast<uint32_t>(count);
        return true;
    }

private:
    uint32_t& m_Count;
    OffsetPtr<T>& m_Data;
    RuntimeBaseAllocator* m_Allocator;
};

/// A fixed-capacity array stored inline ("staticvector"): written as its capacity and every element; read
/// through a temporary of the stored count (bounded by the reader like any array), of which at most the
/// capacity is kept, so stored surplus is skipped and the stream stays in step.
template <class T, size_t Capacity> class BlobStaticVector
{
public:
    using value_type = T;

    explicit BlobStaticVector(T (&elements)[Capacity]) : m_Elements(elements) {}
    size_t size() const { return m_Stored != nullptr ? m_Stored->size() : Capacity; }
    bool empty() const { return size() == 0; }
    const T* data() const { return m_Stored != nullptr ? m_Stored->data() : m_Elements; }
    T* begin() { return m_Stored != nullptr ? m_Stored->data() : m_Elements; }
    T* end() { return begin() + size(); }

    bool Resize(size_t count)
    {
        m_Read.resize_initialized(count, T(), true);
        m_Stored = &m_Read;
        return m_Read.size() == count;
    }
    /// After a read: keeps the first elements up to the capacity; answers the stored count (-1 when none was read).
    int32_t Keep()
    {
        if (m_Stored == nullptr)
            return -1;
        const size_t kept = std::min(m_Read.size(), Capacity);
        std::copy_n(m_Read.data(), kept, m_Elements);
        return static_cast<int32_t>(m_Read.size());
    }

private:
    T (&m_Elements)[Capacity];
    dynamic_array<T> m_Read{MemLabelId(kMemTempAlloc)};
    dynamic_array<T>* m_Stored = nullptr;
};

template <class T, size_t Capacity> bool ResizeForBinaryRead(BlobStaticVector<T, Capacity>& container, size_t count)
{
    return container.Resize(count);
}
template <class T, size_t Capacity> T* WritableElements(BlobStaticVector<T, Capacity>& container)
{
    return container.begin();
}

template <class T> bool ResizeForBinaryRead(BlobVector<T>& container, size_t count)
{
    return container.Resize(count);
}
template <class T> T* WritableElements(BlobVector<T>& container)
{
    return container.begin();
}
} // namespace kinora

template <class T> struct SerializeTraits<kinora::BlobVector<T>> : SequenceSerializeTraits<kinora::BlobVector<T>, kNoMetaFlags>
{
    static const char* GetTypeString() { return "vector"; }
};

/// The value description entry shared by the muscle clip and the controller constant.
template <> struct SerializeTraits<kinora::ValueConstant>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction> static void Transfer(kinora::ValueConstant& value, TransferFunction& transfer)
    {
        transfer.Transfer(value.m_ID, "m_ID");
        transfer.Transfer(value.m_Type, "m_Type");
        transfer.Transfer(value.m_Index, "m_Index");
    }
};

template <class T, size_t Capacity>
struct SerializeTraits<kinora::BlobStaticVector<T, Capacity>>
    : SequenceSerializeTraits<kinora::BlobStaticVector<T, Capacity>, kNoMetaFlags>
{
    static const char* GetTypeString() { return "staticvector"; }
};

namespace kinora
{
/// A "float3" (x, y, z) or "float4" (x, y, z, w) node over a four-lane value, flagged 0x200000.
template <int Lanes> struct BlobLanes
{
    float4& value;
    static const char* GetTypeString() { return Lanes == 3 ? "float3" : "float4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        if constexpr (Lanes == 4)
            transfer.Transfer(value.w, "w");
    }
};

template <class TransferFunction> void BlobTransferFloat3(TransferFunction& transfer, float4& value, const char* name)
{
    BlobLanes<3> field{value};
    transfer.Transfer(field, name, kFlowStyleMetaFlag);
}

template <class TransferFunction> void BlobTransferFloat4(TransferFunction& transfer, float4& value, const char* name)
{
    BlobLanes<4> field{value};
    transfer.Transfer(field, name, kFlowStyleMetaFlag);
}

/// The stored form of an xform: t three floats, q four, s three.
struct BlobXform
{
    xform& x;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferFloat3(transfer, x.t, "t");
        BlobTransferFloat4(transfer, x.q, "q");
        BlobTransferFloat3(transfer, x.s, "s");
    }
};

template <class TransferFunction> void BlobTransferXform(TransferFunction& transfer, xform& x, const char* name)
{
    BlobXform field{x};
    transfer.Transfer(field, name);
}

template <class TransferFunction, class T>
void BlobTransferVector(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    BlobVector<T> vector(count, data, BlobAllocator(transfer));
    transfer.Transfer(vector, name);
}

/// Answers the stored element count of a read (-1 when the field was not read).
template <class TransferFunction, class T, size_t Capacity>
int32_t BlobTransferStaticVector(TransferFunction& transfer, T (&elements)[Capacity], const char* name)
{
    BlobStaticVector<T, Capacity> vector(elements);
    transfer.Transfer(vector, name);
    return vector.Keep();
}

/// The stored version of the open record, for the fix-ups of older data (1, 2, or 3 for anything newer).
template <class TransferFunction> int BlobStoredVersion(TransferFunction& transfer)
{
    return transfer.IsVersionAtMost(1) ? 1 : transfer.IsVersionAtMost(2) ? 2 : 3;
}

template <class Record> Record* BlobNewRecord(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Record), alignof(Record) < 8 ? 8 : alignof(Record));
    return memory == nullptr ? nullptr : new (memory) Record();
}

/// An "OffsetPtr" node whose "data" child is the target: stored inline with no null marker. The target is
/// allocated with its defaults when null, on write and on read (on a type-tree read only when the field is stored).
template <class Field, class Record> struct BlobOffsetPtr
{
    OffsetPtr<Record>& pointer;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if (pointer.IsNull())
        {
            if constexpr (TransferFunction::IsBuildingTypeTree())
            {
                // The description is the same for a null pointer: describe a default target.
                Record target;
                Field field{target};
                transfer.Transfer(field, "data");
                return;
            }
            RuntimeBaseAllocator* allocator = BlobAllocator(transfer);
            Record* target = allocator != nullptr ? BlobNewRecord<Record>(*allocator) : nullptr;
            if (target == nullptr)
            {
                KORVA_ERROR("No memory for a '%s' record", Field::GetTypeString());
                return;
            }
            pointer.Set(target);
        }
        Field field{*pointer.Get()};
        transfer.Transfer(field, "data");
    }
};

template <class Field, class TransferFunction, class Record>
void BlobTransferTarget(TransferFunction& transfer, OffsetPtr<Record>& pointer, const char* name)
{
    BlobOffsetPtr<Field, Record> field{pointer};
    transfer.Transfer(field, name);
}

} // namespace kinora

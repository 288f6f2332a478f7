// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ControllerConstant.h"

#include <concepts>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Kinora/BlobFieldTransfer.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
namespace
{
// The stored lanes of a float3 or float4 array element; memory keeps four lanes either way.
template <int Lanes> struct ControllerLanes
{
    float lane[Lanes] = {};
};

/// A counted array presented to the transfers; unlike BlobVector it adds no alignment after itself (the
/// constant aligns only where its layout says so).
template <class T> class ControllerVector : public BlobVector<T>
{
public:
    using BlobVector<T>::BlobVector;
};

// Gives a binary read the means to size this container. A false result means the storage for the
// count could not be had.
template <class T> bool ResizeForBinaryRead(ControllerVector<T>& container, size_t count)
{
    return container.Resize(count);
}
template <class T> T* WritableElements(ControllerVector<T>& container)
{
    return container.begin();
}

/// A plain array in a temporary container (elements stored in another form than memory keeps them).
template <class T> struct ControllerStoredArray
{
    // Refers to an array owned by the caller, so the wrapper must not outlive it.
    dynamic_array<T>& elements;
};

/// The records of the constant: its own records carry their transfer; the value description and the default
/// values are shared records, transferred here.
template <class Record>
concept ControllerRecord = requires
{
    Record::kMinStoredBytes;
}
|| std::same_as<Record, ValueArray> || std::same_as<Record, ValueArrayConstant> || std::same_as<Record, SkeletonMask>;

// Gives a slot one way to reach any record. This general form forwards to the record's own
// members; the shared records, which have none, get specializations further down.
template <class Record> struct ControllerField
{
    Record& r;
    static constexpr size_t kMinStoredBytes = Record::kMinStoredBytes;
    static const char* GetTypeString() { return Record::GetTypeString(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { r.Transfer(transfer); }
};
} // namespace
} // namespace kinora

template <class T> struct SerializeTraits<kinora::ControllerVector<T>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(kinora::ControllerVector<T>& data, TransferFunction& transfer)
    {
        // No flags are passed, so the array asks for no alignment after its elements.
        transfer.TransferSTLStyleArray(data, kNoMetaFlags);
    }
};

template <class T> struct SerializeTraits<kinora::ControllerStoredArray<T>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(kinora::ControllerStoredArray<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.elements, kNoMetaFlags);
    }
};

// The type name follows the number of stored lanes, so positions appear as float3 although memory
// keeps them as float4.
template <int Lanes> struct SerializeTraits<kinora::ControllerLanes<Lanes>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return Lanes == 3 ? "float3" : "float4"; }
    template <class TransferFunction> static void Transfer(kinora::ControllerLanes<Lanes>& value, TransferFunction& transfer)
    {
        static const char* const kNames[] = {"x", "y", "z", "w"};
        transfer.AddMetaFlag(kFlowStyleMetaFlag);
        // Three lanes stop before the name "w", so no fourth field is stored.
        for (int i = 0; i < Lanes; ++i)
            transfer.Transfer(value.lane[i], kNames[i]);
    }
};

template <> struct SerializeTraits<kinora::SkeletonMaskElement>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template <class TransferFunction> static void Transfer(kinora::SkeletonMaskElement& element, TransferFunction& transfer)
    {
        transfer.Transfer(element.m_PathHash, "m_PathHash");
        transfer.Transfer(element.m_Weight, "m_Weight");
    }
};

template <> struct SerializeTraits<kinora::MotionNeighborList>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template <class TransferFunction> static void Transfer(kinora::MotionNeighborList& list, TransferFunction& transfer)
    {
        // The temporary vector works on the list's own count and pointer, so a read through it
        // fills the list, with memory from the transfer's allocator.
        kinora::ControllerVector<uint32_t> neighbors(list.m_Count, list.m_NeighborArray, kinora::BlobAllocator(transfer));
        transfer.Transfer(neighbors, "m_NeighborArray");
    }
};

template <> struct SerializeTraits<kinora::LeafInfoConstant>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    // Used for the leaf tables of older states; the offset is the clip index of the first ID, as
    // RemapStoredLeafClips applies it.
    template <class TransferFunction> static void Transfer(kinora::LeafInfoConstant& info, TransferFunction& transfer)
    {
        kinora::ControllerVector<uint32_t> ids(info.m_IDCount, info.m_IDArray, kinora::BlobAllocator(transfer));
        transfer.Transfer(ids, "m_IDArray");
        transfer.Transfer(info.m_IndexOffset, "m_IndexOffset");
    }
};

/// A slot of a record: an "OffsetPtr" node whose "data" child is the record, stored inline without a presence
/// marker. A null slot gets a default record before it is read or written; the type-tree build describes a
/// default record.
template <class Record>
requires kinora::ControllerRecord<Record>
struct SerializeTraits<OffsetPtr<Record>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> static void Transfer(OffsetPtr<Record>& slot, TransferFunction& transfer)
    {
        // Describing the layout needs no lasting record: a null slot is described by a local
        // default and stays null, so nothing is allocated.
        if constexpr (TransferFunction::IsBuildingTypeTree())
        {
            Record described;
            kinora::ControllerField<Record> field{slot.IsNull() ? described : *slot.Get()};
            transfer.Transfer(field, "data");
        }
        else
        {
            // This applies to writes as well, so writing a constant can add records to it, and the
            // writer needs an allocator if a slot may be null.
            if (slot.IsNull())
            {
                RuntimeBaseAllocator* allocator = kinora::BlobAllocator(transfer);
                Record* record = allocator != nullptr ? kinora::NewControllerRecord<Record>(*allocator) : nullptr;
                if (record == nullptr)
                {
                    KORVA_ERROR("No memory for a '%s' record of a controller constant",
                                kinora::ControllerField<Record>::GetTypeString());
                    // The slot stays null and its record is not transferred.
                    return;
                }
                // Linked before the transfer, so the record belongs to the constant from here on
                // and the field below can refer to it.
                slot.Set(record);
            }
            kinora::ControllerField<Record> field{*slot.Get()};
            transfer.Transfer(field, "data");
        }
    }
};

// Readers refuse a stored count whose elements cannot fit in the bytes left: the fewest stored bytes of each
// record and element kind of the constant.
template <class Record>
requires kinora::ControllerRecord<Record>
inline constexpr size_t kMinStoredElementBytes<OffsetPtr<Record>> = kinora::ControllerField<Record>::kMinStoredBytes;
// A hash and a weight of four bytes each. With 100 bytes left, 12 elements take 96 and pass, while
// a stored count of 13 would need 104 and is refused.
template <> inline constexpr size_t kMinStoredElementBytes<kinora::SkeletonMaskElement> = 8;
// An empty list still stores its four-byte count.
template <> inline constexpr size_t kMinStoredElementBytes<kinora::MotionNeighborList> = 4;
// The count of an empty ID array plus the index offset.
template <> inline constexpr size_t kMinStoredElementBytes<kinora::LeafInfoConstant> = 8;
// Three floats of four bytes; the fourth lane is not stored.
template <> inline constexpr size_t kMinStoredElementBytes<kinora::ControllerLanes<3>> = 12;
template <> inline constexpr size_t kMinStoredElementBytes<kinora::ControllerLanes<4>> = 16;

namespace kinora
{
namespace
{
// The vector works on the record's own count and pointer, so a write sees the present elements and
// a read replaces both. New elements come from the transfer's allocator.
template <class TransferFunction, class T>
void ControllerTransferArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    ControllerVector<T> vector(count, data, BlobAllocator(transfer));
    transfer.Transfer(vector, name);
}

// Naming the record type in the signature restricts this to slots, whose transfer creates missing
// records.
template <class Record, class TransferFunction>
void ControllerTransferSlot(TransferFunction& transfer, OffsetPtr<Record>& slot, const char* name)
{
    transfer.Transfer(slot, name);
}

/// An array whose stored element differs from the memory element (float3 and float4 lanes, bools): moved
/// through a temporary array. A read requests fresh storage of the count it ends with (an absent type-tree
/// field or a stopped read keeps the elements, in fresh storage).
template <class Stored, class Memory, class TransferFunction, class ToStored, class FromStored>
void ControllerTransferStoredArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<Memory>& data, const char* name,
                                   ToStored toStored, FromStored fromStored)
{
    dynamic_array<Stored> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::IsBuildingTypeTree())
    {
        // Filled for reads as well as writes: if the field is absent from the stored data, these
        // are the values that remain.
        stored.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
            stored[i] = toStored(data[i]);
    }
    ControllerStoredArray<Stored> field{stored};
    transfer.Transfer(field, name);
    if constexpr (TransferFunction::IsReading())
    {
        // Starting from an empty count and pointer makes Resize request new storage, so the old
        // elements are not written over.
        uint32_t newCount = 0;
        OffsetPtr<Memory> fresh;
        BlobVector<Memory> vector(newCount, fresh, BlobAllocator(transfer));
        if (!vector.Resize(stored.size()))
        {
            KORVA_ERROR("No memory for the '%s' array of a controller constant", name);
            // With the count at 0 the copy loop below does nothing, and the record ends up with an
            // empty array.
            newCount = 0;
        }
        // The pointer and the count are replaced together, before the loop writes through the new
        // pointer.
        data.Set(fresh.Get());
        count = newCount;
        for (uint32_t i = 0; i < count; ++i)
            fromStored(stored[i], data[i]);
    }
}

// Memory keeps four lanes per element in both cases; the template argument says how many of them
// are stored.
template <int Lanes, class TransferFunction>
void ControllerTransferLanes(TransferFunction& transfer, uint32_t& count, OffsetPtr<float4>& data, const char* name)
{
    ControllerTransferStoredArray<ControllerLanes<Lanes>>(
        transfer, count, data, name,
        [](const float4& value)
        {
            ControllerLanes<Lanes> lanes;
            for (int i = 0; i < Lanes; ++i)
                lanes.lane[i] = value[i];
            return lanes;
        },
        [](const ControllerLanes<Lanes>& lanes, float4& value)
        {
            // Reset first, because with three lanes the loop below leaves the fourth one unwritten
            // and the storage is fresh.
            value = float4();
            for (int i = 0; i < Lanes; ++i)
                value[i] = lanes.lane[i];
        });
}

template <class TransferFunction>
void ControllerTransferBools(TransferFunction& transfer, uint32_t& count, OffsetPtr<uint8_t>& data, const char* name)
{
    // Any nonzero byte is stored as true and read back as 1, so a 7 in memory becomes 1 after a
    // round trip.
    ControllerTransferStoredArray<bool>(
        transfer, count, data, name, [](uint8_t value) { return value != 0; },
        [](bool value, uint8_t& slot) { slot = value ? 1 : 0; });
}

/// A node "HumanPoseMask" of three words.
struct ControllerBodyMask
{
    HumanPoseMask& mask;
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mask.m_Words[0], "word0");
        transfer.Transfer(mask.m_Words[1], "word1");
        transfer.Transfer(mask.m_Words[2], "word2");
    }
};

} // namespace

// Turns the stored clip IDs of older states into indices of the clip list. If a table with offset
// 3 lists the IDs 50 and 60, a leaf with ID 60 is at position 1 and gets 3 + 1 = 4. An ID found in
// no table stays as it is, and with a repeated ID the last match wins. A null table pointer is
// fine when the count is 0.
void RemapStoredLeafClips(StateConstant& state, const LeafInfoConstant* infos, uint32_t infoCount)
{
    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
    {
        // Runs in the middle of a read, before the consistency check, so null trees and nodes are
        // stepped over here.
        BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr)
            continue;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            // The ID is kept aside, so an index just assigned is not taken for an ID and matched
            // again.
            const uint32_t clip = node->m_ClipID;
            for (uint32_t k = 0; k < infoCount; ++k)
                for (uint32_t b = 0; b < infos[k].m_IDCount; ++b)
                    if (infos[k].m_IDArray[b] == clip)
                        node->m_ClipID = infos[k].m_IndexOffset + b;
        }
    }
}

template <class TransferFunction> void LayerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineSynchronizedLayerIndex, "m_StateMachineSynchronizedLayerIndex");
    ControllerBodyMask mask{m_BodyMask};
    transfer.Transfer(mask, "m_BodyMask");
    ControllerTransferSlot(transfer, m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The odd name is the stored field name and has to match to the character.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    // Pads after the two flags; layers are stored one after the other, so the next one starts
    // aligned.
    transfer.Align();
}

template <class TransferFunction> void ConditionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}

// The flags sit in two groups, each followed by an alignment. The first one keeps the interruption
// source, which lies between them, on an aligned position.
template <class TransferFunction> void TransitionConstant::Transfer(TransferFunction& transfer)
{
    ControllerTransferArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
    transfer.Align();
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    transfer.Align();
}

template <class TransferFunction> void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    ControllerTransferArray(transfer, m_ChildCount, m_ChildThresholdArray, "m_ChildThresholdArray");
}

template <class TransferFunction> void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    // The arrays carry separate counts that have to agree with the number of children;
    // ControllerBlendNodeValid compares them for the blend types that use them.
    ControllerTransferArray(transfer, m_ChildCount, m_ChildPositionArray, "m_ChildPositionArray");
    ControllerTransferArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
    ControllerTransferArray(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
    ControllerTransferArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
    ControllerTransferArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray");
}

template <class TransferFunction> void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    ControllerTransferArray(transfer, m_ChildCount, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

template <class TransferFunction> void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kBlendTreeNodeConstantVersion);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    ControllerTransferArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
    // All three slots are transferred whatever the blend type, and null ones receive default
    // records. Having a data record therefore says nothing about the type of a node; code has to
    // look at m_BlendType.
    ControllerTransferSlot(transfer, m_Blend1dData, "m_Blend1dData");
    ControllerTransferSlot(transfer, m_Blend2dData, "m_Blend2dData");
    ControllerTransferSlot(transfer, m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    // Comes before the version 1 fallback, so the padding follows the flag in each version.
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Version 1 kept the thresholds in the node itself.
        if (transfer.IsVersion(1))
        {
            RuntimeBaseAllocator* allocator = BlobAllocator(transfer);
            // The slot can still be null if its record could not be created. The threshold array
            // needs a record to be read into.
            if (m_Blend1dData.IsNull() && allocator != nullptr)
                m_Blend1dData.Set(NewControllerRecord<Blend1dDataConstant>(*allocator));
            // Tested again because the allocation above can fail; in that case the old thresholds
            // are not read.
            if (Blend1dDataConstant* data = m_Blend1dData.Get())
                ControllerTransferArray(transfer, data->m_ChildCount, data->m_ChildThresholdArray, "m_ChildThresholdArray");
        }
    }
}

template <class TransferFunction> void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    ControllerTransferArray(transfer, m_NodeCount, m_NodeArray, "m_NodeArray");
}

template <class TransferFunction> void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStateConstantVersion);
    // Trees are read early in the state, which the leaf remapping at the end depends on.
    ControllerTransferArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
    // One entry per synchronized layer, giving the position of its tree in the array that follows,
    // or -1 for none; StateLayerBlendTree does the lookup.
    ControllerTransferArray(transfer, m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray,
                            "m_BlendTreeConstantIndexArray");
    ControllerTransferArray(transfer, m_BlendTreeConstantCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_TimeParamID, "m_TimeParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    // The old value is read first and then discarded, so the fields after it are not affected.
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Version 1 stored a cycle offset that meant something else.
        if (transfer.IsVersionAtMost(1))
            m_CycleOffset = 0.0f;
    }
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Has to come last: the remapping rewrites the clip IDs inside trees that were read
        // further up.
        if (transfer.IsVersionAtMost(2))
        {
            // The leaf tables are read into the allocator but never linked into the constant.
            uint32_t infoCount = 0;
            OffsetPtr<LeafInfoConstant> infos;
            ControllerTransferArray(transfer, infoCount, infos, "m_LeafInfoArray");
            RemapStoredLeafClips(*this, infos.Get(), infoCount);
        }
    }
}

template <class TransferFunction> void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Destination, "m_Destination");
    ControllerTransferArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
}

template <class TransferFunction> void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    ControllerTransferArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    transfer.Align();
}

template <class TransferFunction> void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    // States, any-state transitions and selectors share one set of destination numbers, which
    // ControllerDestinationValid tells apart.
    ControllerTransferArray(transfer, m_StateConstantCount, m_StateConstantArray, "m_StateConstantArray");
    ControllerTransferArray(transfer, m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray,
                            "m_AnyStateTransitionConstantArray");
    ControllerTransferArray(transfer, m_SelectorStateConstantCount, m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_SynchronizedLayerCount, "m_SynchronizedLayerCount");
}

namespace
{
// Specializations for the shared records have to stand before the instantiations near the end of
// the transfers, since those are the first to use them for these types.
template <> struct ControllerField<SkeletonMask>
{
    SkeletonMask& r;
    // An empty mask still stores its four-byte element count.
    static constexpr size_t kMinStoredBytes = 4;
    static const char* GetTypeString() { return "SkeletonMask"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ControllerTransferArray(transfer, r.m_Count, r.m_Data, "m_Data");
    }
};

template <> struct ControllerField<ValueArrayConstant>
{
    ValueArrayConstant& r;
    static constexpr size_t kMinStoredBytes = 4;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ControllerTransferArray(transfer, r.m_Count, r.m_ValueArray, "m_ValueArray");
    }
};

template <> struct ControllerField<ValueArray>
{
    ValueArray& r;
    // Six arrays, each with a four-byte count, make 6 * 4 = 24 bytes when all are empty.
    static constexpr size_t kMinStoredBytes = 24;
    static const char* GetTypeString() { return "ValueArray"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Positions and scales drop the fourth lane in storage; rotations need all four.
        ControllerTransferLanes<3>(transfer, r.m_PositionCount, r.m_PositionValues, "m_PositionValues");
        ControllerTransferLanes<4>(transfer, r.m_QuaternionCount, r.m_QuaternionValues, "m_QuaternionValues");
        ControllerTransferLanes<3>(transfer, r.m_ScaleCount, r.m_ScaleValues, "m_ScaleValues");
        ControllerTransferArray(transfer, r.m_FloatCount, r.m_FloatValues, "m_FloatValues");
        ControllerTransferArray(transfer, r.m_IntCount, r.m_IntValues, "m_IntValues");
        ControllerTransferBools(transfer, r.m_BoolCount, r.m_BoolValues, "m_BoolValues");
        // The bools are stored last and can end at an odd position, and the arrays themselves add
        // no padding.
        transfer.Align();
    }
};
} // namespace

// Everything in the controller hangs from these four fields. Reading fills the tree from the top
// down but does not check references between its parts; IsControllerConstantConsistent does that
// afterwards.
template <class TransferFunction> void ControllerConstant::Transfer(TransferFunction& transfer)
{
    ControllerTransferArray(transfer, m_LayerCount, m_LayerArray, "m_LayerArray");
    ControllerTransferArray(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
    ControllerTransferSlot(transfer, m_Values, "m_Values");
    ControllerTransferSlot(transfer, m_DefaultValues, "m_DefaultValues");
}

// Every record can be transferred on its own (tests and tools read single records).
#define KORVA_CONTROLLER_RECORD_TRANSFERS(Record)                                                                                \
    template void Record::Transfer(BinaryReadTransfer&);                                                                         \
    template void Record::Transfer(BinaryWriteTransfer&);                                                                        \
    template void Record::Transfer(TypeTreeBuildTransfer&);                                                                      \
    template void Record::Transfer(TypeTreeReadTransfer&);
// Instantiated after all record transfers and specializations are defined, because each of these
// pulls in the ones it contains.
KORVA_CONTROLLER_RECORD_TRANSFERS(ControllerConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(LayerConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(StateMachineConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(StateConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(TransitionConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(ConditionConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(SelectorStateConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(SelectorTransitionConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(BlendTreeConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(BlendTreeNodeConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(Blend1dDataConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(Blend2dDataConstant)
KORVA_CONTROLLER_RECORD_TRANSFERS(BlendDirectDataConstant)
#undef KORVA_CONTROLLER_RECORD_TRANSFERS

ControllerConstant* AllocControllerConstant(RuntimeBaseAllocator& allocator)
{
    return NewControllerRecord<ControllerConstant>(allocator);
}

namespace
{
/// Hands out scratch memory and measures where each request would land in one block starting 16-byte aligned.
class ControllerLayoutMeasure final : public RuntimeBaseAllocator
{
public:
    // Only the running end imitates a single block; the memory handed out comes from the scratch
    // allocator. With the end at 20, a request of 24 bytes aligned to 16 starts at 32 and moves
    // the end to 56.
    void* Allocate(size_t size, size_t alignment) override
    {
        m_End = ((m_End + alignment - 1) & ~static_cast<uint64_t>(alignment - 1)) + size;
        return m_Scratch.Allocate(size, alignment);
    }
    // Released memory is not taken off the end, so a request counts even if it is given back.
    void Deallocate(void*) override {}
    uint64_t GetEnd() const { return m_End; }

private:
    memory::ChainedAllocator m_Scratch{kMemTempAlloc};
    uint64_t m_End = 0;
};
} // namespace

// Writes the constant to memory and reads it back through a measuring allocator, so the size
// follows the very requests a read makes. The argument is not const because writing fills null
// slots with default records from the given allocator. Returns 0 on failure; a real result cannot
// be 0, since the constant itself is counted.
uint32_t ComputeControllerConstantSize(ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    BlockMemoryCacheWriter memory(kMemTempAlloc);
    BinaryWriteTransfer writer;
    // Needed although this is a write: null slots get their default records from here.
    writer.SetUserAllocator(&allocator);
    writer.GetStream().Init(memory);
    constant.Transfer(writer);
    // Without a completely written stream there is nothing to measure.
    if (!writer.GetStream().Finish())
        return 0;

    ControllerLayoutMeasure measure;
    // Allocated through the measure too, so the top record is the first block counted. The copy
    // lives in its scratch memory and must not be used after it.
    ControllerConstant* copy = AllocControllerConstant(measure);
    if (copy == nullptr)
        return 0;
    MemoryCacherReadBlocks source(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    BinaryReadTransfer reader;
    // From here the reader's requests for arrays and records all move the measured end.
    reader.SetUserAllocator(&measure);
    reader.GetStream().Init(source, 0, memory.GetLength());
    copy->Transfer(reader);
    reader.GetStream().End();
    return static_cast<uint32_t>(measure.GetEnd());
}

// Each entry gives the type, the old field name and the present one, so that data stored under the
// old name still finds its field. Needed before such data is read.
void RegisterControllerConstantOldNames()
{
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldNameConversion("LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex");
}

void RegisterStateConstantOldNames()
{
    // Older states stored the path ID under a shorter name.
    RegisterFieldNameConversion("StateConstant", "m_ID", "m_PathID");
    RegisterFieldNameConversion("StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
}

void RegisterStateMachineConstantOldNames()
{
    RegisterFieldNameConversion("StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount");
}

// An index past the end gives null, as does an empty slot, so callers need only one test.
const StateConstant* GetStateConstant(const StateMachineConstant& stateMachine, uint32_t index)
{
    return index < stateMachine.m_StateConstantCount ? stateMachine.m_StateConstantArray[index].Get() : nullptr;
}

// Goes through the index array first, which lets several layers share a tree. With indices 0, -1,
// 1, layer 2 gets tree 1, while layer 1 has none and layer 3 is out of range; both give null.
const BlendTreeConstant* StateLayerBlendTree(const StateConstant& state, uint32_t synchronizedLayer)
{
    if (synchronizedLayer >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[synchronizedLayer];
    // The sign is tested before the cast, as -1 would otherwise become a large unsigned number.
    if (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}

namespace
{
bool ControllerDestinationValid(uint32_t destination, const StateMachineConstant& stateMachine)
{
    // Tested ahead of the ranges, so that the marker for no destination is not taken for a state
    // or selector number.
    if (destination == kNoStateIndex)
        return true;
    // Selectors are numbered from kSelectorStateEncoding upward: that value plus 2 names selector
    // 2 and needs at least three selectors. The comparison also keeps the subtraction from
    // wrapping.
    if (destination >= kSelectorStateEncoding)
        return destination - kSelectorStateEncoding < stateMachine.m_SelectorStateConstantCount;
    return destination < stateMachine.m_StateConstantCount;
}

// An empty list is valid, and its pointer is then not read.
bool ControllerConditionsValid(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (conditions[i].IsNull())
            return false;
    return true;
}

// Shared by the states' own transitions and the any-state ones. Destinations are judged against
// the machine given, since a transition leads to a place in its own state machine.
bool ControllerTransitionsValid(const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t count,
                                const StateMachineConstant& stateMachine, const char** outReason)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = transitions[i].Get();
        // The null test comes first in the condition, so the condition list is read from an
        // existing transition only.
        if (transition == nullptr ||
            !ControllerConditionsValid(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount))
        {
            *outReason = "a transition or condition is missing";
            return false;
        }
        if (!ControllerDestinationValid(transition->m_DestinationState, stateMachine))
        {
            *outReason = "a transition leads to a state or selector that does not exist";
            return false;
        }
    }
    return true;
}

// Checks one node against the size of its tree and of the clip list. Data records are compared
// only for the blend type that uses them, since a transferred node carries records of the other
// types too.
bool ControllerBlendNodeValid(const BlendTreeNodeConstant& node, uint32_t nodeCount, uint32_t clipCount, const char** outReason)
{
    // Nodes without a clip hold kNoClip and are let through. With a clip count of 0, any other ID
    // is refused.
    if (node.m_ClipID != kNoClip && node.m_ClipID >= clipCount)
    {
        *outReason = "a blend tree leaf plays a clip outside the clip list";
        return false;
    }
    const uint32_t children = node.m_ChildCount;
    // Children are other nodes of the tree: the scratch buffers are sized by the node count.
    if (children >= nodeCount && children != 0)
    {
        *outReason = "a blend node has more children than its tree has other nodes";
        return false;
    }
    // An index equal to the node count is already outside: in a tree of 5 nodes the last valid
    // child is 4.
    for (uint32_t c = 0; c < children; ++c)
        if (node.m_ChildIndices[c] >= nodeCount)
        {
            *outReason = "a blend tree child index is outside the tree";
            return false;
        }
    // Type 0 uses one threshold per child. A node without children is not compared.
    if (const Blend1dDataConstant* data = node.m_Blend1dData.Get(); data != nullptr && node.m_BlendType == 0 && children != 0)
        if (data->m_ChildCount != children)
        {
            *outReason = "a 1D blend node's thresholds do not match its children";
            return false;
        }
    if (const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        data != nullptr && node.m_BlendType >= 1 && node.m_BlendType <= 3 && children != 0)
    {
        // Pair data is a full square, so 3 children need 9 entries. The product is taken in 64
        // bits, as 70000 children would give 4900000000, more than 32 bits hold.
        const uint64_t pairs = static_cast<uint64_t>(children) * children;
        bool sized = data->m_ChildCount == children;
        // Type 1 needs only a position per child; types 2 and 3 also use the magnitudes, the pair
        // data and the neighbor lists.
        if (node.m_BlendType >= 2)
            sized = sized && data->m_ChildMagnitudeCount == children && data->m_ChildPairVectorCount == pairs &&
                    data->m_ChildPairAvgMagInvCount == pairs && data->m_ChildNeighborListCount == children;
        // The loop is entered only while the sizes agree, which guarantees a neighbor list for
        // each child before it is indexed.
        for (uint32_t c = 0; sized && node.m_BlendType >= 2 && c < children; ++c)
        {
            const MotionNeighborList& list = data->m_ChildNeighborListArray[c];
            // A neighbor is a position among this node's children and not a node index of the
            // tree.
            for (uint32_t k = 0; k < list.m_Count; ++k)
                sized = sized && list.m_NeighborArray[k] < children;
        }
        if (!sized)
        {
            *outReason = "a 2D blend node's data does not match its children";
            return false;
        }
    }
    // Type 4 takes one blend parameter per child, so the two counts have to match.
    if (const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
        data != nullptr && node.m_BlendType == 4 && children != 0)
        if (data->m_ChildCount != children)
        {
            *outReason = "a direct blend node's parameters do not match its children";
            return false;
        }
    return true;
}

// Covers all that a state owns: transitions, the tree index of each layer, then the trees with
// their nodes. Helpers set the reason themselves, so their failures are passed on as they are.
bool ControllerStateValid(const StateConstant& state, const StateMachineConstant& stateMachine, uint32_t clipCount,
                          const char** outReason)
{
    if (!ControllerTransitionsValid(state.m_TransitionConstantArray, state.m_TransitionConstantCount, stateMachine, outReason))
        return false;
    for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
    {
        const int32_t index = state.m_BlendTreeConstantIndexArray[i];
        // An entry of -1 is a layer without a tree. Anything lower is refused, and so is an index
        // equal to the tree count.
        if (index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= state.m_BlendTreeConstantCount))
        {
            *outReason = "a state's blend tree index is outside its blend trees";
            return false;
        }
    }
    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
    {
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr)
        {
            *outReason = "a blend tree is missing";
            return false;
        }
        // Nodes are checked for null before their contents, and each is judged by the node count
        // of its own tree.
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
            {
                *outReason = "a blend tree node is missing";
                return false;
            }
            if (!ControllerBlendNodeValid(*node, tree->m_NodeCount, clipCount, outReason))
                return false;
        }
    }
    return true;
}

bool ControllerStateMachineValid(const StateMachineConstant& stateMachine, uint32_t clipCount, const char** outReason)
{
    // A machine without states is allowed, and its default state is then not looked at.
    if (stateMachine.m_StateConstantCount != 0 && stateMachine.m_DefaultState >= stateMachine.m_StateConstantCount)
    {
        *outReason = "a state machine's default state does not exist";
        return false;
    }
    for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
        if (state == nullptr)
        {
            *outReason = "a state is missing";
            return false;
        }
        // The machine is passed along because the destinations of a state's transitions are
        // numbers within it.
        if (!ControllerStateValid(*state, stateMachine, clipCount, outReason))
            return false;
    }
    if (!ControllerTransitionsValid(stateMachine.m_AnyStateTransitionConstantArray,
                                    stateMachine.m_AnyStateTransitionConstantCount, stateMachine, outReason))
        return false;
    for (uint32_t s = 0; s < stateMachine.m_SelectorStateConstantCount; ++s)
    {
        const SelectorStateConstant* selector = stateMachine.m_SelectorStateConstantArray[s].Get();
        if (selector == nullptr)
        {
            *outReason = "a selector state is missing";
            return false;
        }
        // Selector transitions are another record type with a destination and conditions only, so
        // they are checked here and not by ControllerTransitionsValid.
        for (uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
        {
            const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
            if (transition == nullptr ||
                !ControllerConditionsValid(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount))
            {
                *outReason = "a selector transition or condition is missing";
                return false;
            }
            if (!ControllerDestinationValid(transition->m_Destination, stateMachine))
            {
                *outReason = "a selector transition leads to a state or selector that does not exist";
                return false;
            }
        }
    }
    return true;
}

// Maps a parameter's kind to the number of default values stored for it, which is the limit its
// index must stay below.
uint32_t ControllerKindCount(const ValueArray& values, uint32_t kind)
{
    switch (kind)
    {
    case kKindFloat:
        return values.m_FloatCount;
    case kKindInt:
        return values.m_IntCount;
    // Triggers have no array of their own and share the bools, so both kinds are limited by the
    // same count.
    case kKindBool:
    case kKindTrigger:
        return values.m_BoolCount;
    case kKindPosition:
        return values.m_PositionCount;
    case kKindRotation:
        return values.m_QuaternionCount;
    case kKindScale:
        return values.m_ScaleCount;
    default:
        return UINT32_MAX; // kinds without storage are never read
    }
}
} // namespace

// Meant to run on a constant after it is read and before its indices are followed. It goes from
// the machines to the layers and then to the parameters, stops at the first failure and leaves the
// reason unset on success.
bool IsControllerConstantConsistent(const ControllerConstant& constant, uint32_t clipCount, const char** outReason)
{
    // Gives the helpers a place to write when the caller wants no reason, as they store through
    // the pointer without testing it.
    const char* ignored = nullptr;
    if (outReason == nullptr)
        outReason = &ignored;
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        const StateMachineConstant* stateMachine = constant.m_StateMachineArray[i].Get();
        if (stateMachine == nullptr)
        {
            *outReason = "a state machine is missing";
            return false;
        }
        // Each synchronized layer is a layer of the controller; workspaces are sized by this count.
        if (stateMachine->m_SynchronizedLayerCount > constant.m_LayerCount)
        {
            *outReason = "a state machine has more synchronized layers than the controller has layers";
            return false;
        }
        if (!ControllerStateMachineValid(*stateMachine, clipCount, outReason))
            return false;
    }
    // Layers come after the machines because this loop dereferences a machine without testing it;
    // the first loop has already refused null ones.
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = constant.m_LayerArray[i].Get();
        if (layer == nullptr)
        {
            *outReason = "a layer is missing";
            return false;
        }
        // This has to pass before the machine is looked up by that index on the way to the next
        // check.
        if (layer->m_StateMachineIndex >= constant.m_StateMachineCount)
        {
            *outReason = "a layer names a state machine that does not exist";
            return false;
        }
        const StateMachineConstant& stateMachine = *constant.m_StateMachineArray[layer->m_StateMachineIndex];
        // A machine with 2 synchronized layers accepts 0 and 1. With a count of 0, no layer can
        // use the machine.
        if (layer->m_StateMachineSynchronizedLayerIndex >= stateMachine.m_SynchronizedLayerCount)
        {
            *outReason = "a layer names a synchronized layer its state machine does not have";
            return false;
        }
    }
    // A controller without parameters needs no default values.
    if (const ValueArrayConstant* values = constant.m_Values.Get(); values != nullptr && values->m_Count != 0)
    {
        const ValueArray* defaults = constant.m_DefaultValues.Get();
        if (defaults == nullptr)
        {
            *outReason = "the parameters have no default values";
            return false;
        }
        for (uint32_t i = 0; i < values->m_Count; ++i)
        {
            const ValueConstant& value = values->m_ValueArray[i];
            // With three stored floats, a float parameter may have index 0, 1 or 2, and 3 is
            // refused. The index counts within its kind, so a float and an int may both have index
            // 0.
            if (value.m_Index >= ControllerKindCount(*defaults, value.m_Type))
            {
                *outReason = "a parameter's value index is outside the values of its kind";
                return false;
            }
        }
    }
    return true;
}
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The controller constant: the compiled, read-only description of an animator controller (layers, state
// machines, states, transitions and conditions, blend trees, the parameters' value layout and defaults), one
// relocatable region linked by OffsetPtr. Every record is requested from the transfer's user allocator (the
// controller asset's ChainedAllocator) in the order the reader visits it, with the sizes and alignments fixed by
// the records below, so a constant read after reserving its `m_ControllerSize` bytes lies in one block. Stored
// counts are bounded by the bytes left in the object; a damaged count takes the corrupted-file path. One thread
// per constant during a transfer; read-only afterwards, from any thread.
//
// Memory layout of an array field: u32 count, 4 bytes padding, OffsetPtr to the first element (except
// SelectorTransitionConstant's conditions and BlendTreeNodeConstant's children, which follow their count
// directly). Arrays of records hold one OffsetPtr per element.
#pragma once

#include <cstddef>
#include <cstdint>

#include <new>

#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

namespace kinora
{
inline constexpr int kStateConstantVersion = 3;
inline constexpr int kBlendTreeNodeConstantVersion = 2;
/// Destinations from this value on name a selector state (value minus this).
inline constexpr uint32_t kSelectorStateEncoding = 30000;
inline constexpr uint32_t kNoStateIndex = 0xFFFFFFFF;
inline constexpr uint32_t kNoBlendEvent = 0xFFFFFFFF;
inline constexpr uint32_t kNoClip = 0xFFFFFFFF;

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineSynchronizedLayerIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0; // 1 additive
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    static constexpr size_t kMinStoredBytes = 40; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static const char* GetTypeString() { return "ConditionConstant"; }
    static constexpr size_t kMinStoredBytes = 16; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    static constexpr size_t kMinStoredBytes = 44; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Blend1dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    static constexpr size_t kMinStoredBytes = 4; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MotionNeighborList
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_NeighborArray;
};

struct Blend2dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    static constexpr size_t kMinStoredBytes = 20; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendDirectDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    static constexpr size_t kMinStoredBytes = 8; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = kNoBlendEvent;
    uint32_t m_BlendEventYID = kNoBlendEvent;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static constexpr size_t kMinStoredBytes = 64; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    static constexpr size_t kMinStoredBytes = 4; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    static constexpr size_t kMinStoredBytes = 56; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    static constexpr size_t kMinStoredBytes = 8; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    static constexpr size_t kMinStoredBytes = 12; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_SynchronizedLayerCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    static constexpr size_t kMinStoredBytes = 20; // the fewest bytes a stored record takes
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// A leaf table of a state stored before version 3 (read into the allocator, never linked into the constant).
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    /// Binary read and write, type-tree build and read. Reading and writing need the transfer's user allocator
    /// (a RuntimeBaseAllocator): readers request every record from it, and the writer fills a null OffsetPtr
    /// with a default record from it so that the written stream is complete.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The request sizes of the blob layout.
static_assert(sizeof(ControllerConstant) == 48 && sizeof(LayerConstant) == 48);
static_assert(sizeof(StateMachineConstant) == 56 && sizeof(TransitionConstant) == 56);
static_assert(sizeof(StateConstant) == 96 && sizeof(ValueArray) == 96);
static_assert(sizeof(BlendTreeNodeConstant) == 64 && sizeof(Blend2dDataConstant) == 80);
static_assert(sizeof(SelectorStateConstant) == 24 && sizeof(BlendDirectDataConstant) == 24);
static_assert(sizeof(SkeletonMask) == 16 && sizeof(SelectorTransitionConstant) == 16 && sizeof(BlendTreeConstant) == 16);
static_assert(sizeof(Blend1dDataConstant) == 16 && sizeof(ValueArrayConstant) == 16);
static_assert(sizeof(ConditionConstant) == 16 && alignof(ConditionConstant) == 4);
static_assert(sizeof(LeafInfoConstant) == 24);
static_assert(sizeof(MotionNeighborList) == 16 && sizeof(ValueConstant) == 12 && sizeof(SkeletonMaskElement) == 8);

/// A record of the constant with its defaults, requested with its own size and alignment (the reader's request
/// table); null when the allocator fails. For tools and tests that assemble a constant.
template <class Record> Record* NewControllerRecord(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Record), alignof(Record));
    return memory == nullptr ? nullptr : new (memory) Record();
}
/// `count` default elements linked to `outArray` with `outCount` set; null (and count 0) for 0 or when the
/// allocator fails.
template <class T>
T* NewControllerArray(RuntimeBaseAllocator& allocator, uint32_t count, uint32_t& outCount, OffsetPtr<T>& outArray)
{
    T* elements = count == 0 ? nullptr : static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    if (elements != nullptr)
        for (uint32_t i = 0; i < count; ++i)
            new (&elements[i]) T();
    outArray.Set(elements);
    outCount = elements != nullptr ? count : 0;
    return elements;
}

/// A 48-byte constant with zeroed fields (no layers, no state machines, no values); null when the allocator fails.
ControllerConstant* AllocControllerConstant(RuntimeBaseAllocator& allocator);

/// The byte size of `constant` laid out by the reader's request sequence in one block whose start is 16-byte
/// aligned (the asset's stored `m_ControllerSize`): the constant is written to memory (a null slot first gets a
/// default record from `allocator`) and read back into scratch memory that measures every request. 0 when the
/// memory cannot be had. Any thread that owns the constant.
uint32_t ComputeControllerConstantSize(ControllerConstant& constant, RuntimeBaseAllocator& allocator);

/// After a type-tree read of a state stored before version 3: every blend tree node's clip ID that equals entry
/// b of leaf table k becomes that table's offset plus b; all pairs are tested in order, the last match decides.
void RemapStoredLeafClips(StateConstant& state, const LeafInfoConstant* infos, uint32_t infoCount);

/// Registers the old field names of the controller and layer constants ("m_HumanLayerCount",
/// "m_HumanLayerArray", "m_StateMachineMotionSetIndex"). Main thread, start-up.
void RegisterControllerConstantOldNames();
/// Registers "m_ID" as the old name of the state constant's "m_PathID" and "m_MotionSetCount" as the old name of
/// "m_SynchronizedLayerCount". Main thread, start-up.
void RegisterStateConstantOldNames();
/// Registers "m_MotionSetCount" as the old name of the state machine constant's "m_SynchronizedLayerCount".
void RegisterStateMachineConstantOldNames();

/// Checks every stored index that evaluation follows without a bound: layer to state machine and synchronized
/// layer, default state, transition and selector destinations, blend tree indices and child indices, blend data
/// sizes against the child counts, leaf clips against `clipCount`, value indices against their kind's default
/// count. False with a static description of the first fault in `*outReason`. Any thread.
bool IsControllerConstantConsistent(const ControllerConstant& constant, uint32_t clipCount, const char** outReason);

/// The state of a state machine, or null when the index is outside its states.
const StateConstant* GetStateConstant(const StateMachineConstant& stateMachine, uint32_t index);
/// The blend tree `state` plays on `synchronizedLayer`, or null (index -1, or no index for that layer).
const BlendTreeConstant* StateLayerBlendTree(const StateConstant& state, uint32_t synchronizedLayer);
} // namespace kinora

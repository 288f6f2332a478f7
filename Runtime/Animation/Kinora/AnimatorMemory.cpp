// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/AnimatorMemory.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Serialize/Transfer/BlobSizeTransfer.h"
#include "Runtime/Serialize/Transfer/BlobWriteTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
namespace
{
/// An xform as three four-lane values, the form of the blob records.
struct alignas(16) MemoryXform
{
    xform& x;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x.t, "t");
        transfer.Transfer(x.q, "q");
        transfer.Transfer(x.s, "s");
    }
};

template <class TransferFunction> void MemoryTransferXform(TransferFunction& transfer, xform& x, const char* name)
{
    MemoryXform field{x};
    transfer.Transfer(field, name);
}

// Copies a record and everything it points to into one block. The record is first written as a
// blob into a temporary array, whose size is then known, and those bytes are copied into memory
// from the allocator. No pointers are adjusted afterwards, so arrays must be reached through
// OffsetPtr members that the Transfer methods handle.
template <class Record> Record* MemoryClone(Record& record, RuntimeBaseAllocator& allocator, size_t* outSize)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer(bytes, kNoTransferFlags, kBlobTargetRunningPlatform);
    writer.Transfer(record, "Base");
    void* block = allocator.Allocate(bytes.size(), 16);
    // On failure the result is null and outSize is left as it was.
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    if (outSize != nullptr)
        *outSize = bytes.size();
    // The blob is used as a Record directly. This holds only while each Transfer method lists the
    // members in the order and with the types that the struct has in memory.
    return static_cast<Record*>(block);
}
} // namespace

// Each count is transferred just before its array, since the array's transfer needs the number of
// elements. A new kind of value needs both lines here, or a clone would be laid out differently
// from the struct.
template <class TransferFunction> void ValueArray::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PositionCount, "m_PositionCount");
    transfer.TransferOffsetPtrArray(m_PositionValues, m_PositionCount, "m_PositionValues");
    transfer.Transfer(m_QuaternionCount, "m_QuaternionCount");
    transfer.TransferOffsetPtrArray(m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues");
    transfer.Transfer(m_ScaleCount, "m_ScaleCount");
    transfer.TransferOffsetPtrArray(m_ScaleValues, m_ScaleCount, "m_ScaleValues");
    transfer.Transfer(m_FloatCount, "m_FloatCount");
    transfer.TransferOffsetPtrArray(m_FloatValues, m_FloatCount, "m_FloatValues");
    transfer.Transfer(m_IntCount, "m_IntCount");
    transfer.TransferOffsetPtrArray(m_IntValues, m_IntCount, "m_IntValues");
    transfer.Transfer(m_BoolCount, "m_BoolCount");
    transfer.TransferOffsetPtrArray(m_BoolValues, m_BoolCount, "m_BoolValues");
}

// The weights are the one array here; the rest are plain values stored in place. A member added to
// the struct must be added at the same position here, or the members after it would be read from
// the wrong bytes in a clone.
template <class TransferFunction> void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SynchronizedLayerCount, "m_SynchronizedLayerCount");
    transfer.TransferOffsetPtrArray(m_SynchronizedLayerAutoWeightArray, m_SynchronizedLayerCount,
                                    "m_SynchronizedLayerAutoWeightArray");
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_InterruptedStateIndex, "m_InterruptedStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_InterruptedStatePreviousTime, "m_InterruptedStatePreviousTime");
    transfer.Transfer(m_ExitStatePreviousTime, "m_ExitStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_NextStateBaseDuration, "m_NextStateBaseDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_InterruptedStateDuration, "m_InterruptedStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_InterruptedStateSpeedModifier, "m_InterruptedStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
    transfer.Transfer(m_EndMatchTarget, "m_EndMatchTarget");
    transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
}

// The state machines are an array of pointers to records, so this reaches
// StateMachineMemory::Transfer for each of them and ValueArray::Transfer for the values. That is
// how one call on the controller covers the whole tree.
template <class TransferFunction> void ControllerMemory::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineCount, "m_StateMachineCount");
    transfer.TransferOffsetPtrArray(m_StateMachineMemory, m_StateMachineCount, "m_StateMachineMemory");
    transfer.Transfer(m_LayerCount, "m_LayerCount");
    transfer.TransferOffsetPtrArray(m_LayerWeights, m_LayerCount, "m_LayerWeights");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_InPlayback, "m_InPlayback");
}

// Holds no arrays, so its blob is a single flat record. The three xforms go through MemoryXform to
// be written as t, q and s.
template <class TransferFunction> void AvatarMemory::Transfer(TransferFunction& transfer)
{
    MemoryTransferXform(transfer, m_AvatarX, "m_AvatarX");
    MemoryTransferXform(transfer, m_LeftFootX, "m_LeftFootX");
    MemoryTransferXform(transfer, m_RightFootX, "m_RightFootX");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_PivotWeight, "m_PivotWeight");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
}

// The template bodies are in this source file, so the versions other files link against have to be
// instantiated here. StateMachineMemory needs no line of its own: ControllerMemory's Transfer
// instantiates it.
template void ValueArray::Transfer(BlobWriteTransfer&);
template void ValueArray::Transfer(BlobSizeTransfer&);
template void ControllerMemory::Transfer(BlobWriteTransfer&);
template void ControllerMemory::Transfer(BlobSizeTransfer&);
template void AvatarMemory::Transfer(BlobWriteTransfer&);
template void AvatarMemory::Transfer(BlobSizeTransfer&);

// Allocates the record and, if there are synchronized layers, a separate block for their weights.
// The result is null if either allocation fails.
StateMachineMemory* AllocStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(StateMachineMemory), alignof(StateMachineMemory));
    if (block == nullptr)
        return nullptr;
    StateMachineMemory* memory = new (block) StateMachineMemory();
    // Playback starts in the constant's default state; the other members keep what the constructor
    // gives them.
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    // Without synchronized layers the weight pointer and count stay as constructed, and no empty
    // block is requested.
    if (constant.m_SynchronizedLayerCount == 0)
        return memory;
    auto* weights = static_cast<float*>(allocator.Allocate(sizeof(float) * constant.m_SynchronizedLayerCount, 4));
    if (weights == nullptr)
    {
        // The weights have not been attached yet, so this releases only the record itself.
        FreeStateMachineMemory(memory, allocator);
        return nullptr;
    }
    std::memset(weights, 0, sizeof(float) * constant.m_SynchronizedLayerCount);
    // The pointer and count are set together once the block exists and is zeroed, so the count
    // does not promise weights that are missing.
    memory->m_SynchronizedLayerAutoWeightArray.Set(weights);
    memory->m_SynchronizedLayerCount = constant.m_SynchronizedLayerCount;
    return memory;
}

// Builds the controller's state in steps: state machines, layer weights, values. Each step runs
// only if those before it succeeded, and complete carries the result to one cleanup at the end, so
// the caller gets either a whole controller or null.
ControllerMemory* AllocControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ControllerMemory), alignof(ControllerMemory));
    if (block == nullptr)
        return nullptr;
    ControllerMemory* memory = new (block) ControllerMemory();
    bool complete = true;
    if (constant.m_StateMachineCount > 0)
    {
        auto* slots = static_cast<OffsetPtr<StateMachineMemory>*>(allocator.Allocate(
            sizeof(OffsetPtr<StateMachineMemory>) * constant.m_StateMachineCount, alignof(OffsetPtr<StateMachineMemory>)));
        complete = slots != nullptr;
        if (slots != nullptr)
        {
            // All slots are constructed as empty before any is filled. If the second of three
            // machines fails, slot 0 has a record and slots 1 and 2 are null, and
            // FreeControllerMemory can walk all three.
            for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
                new (&slots[i]) OffsetPtr<StateMachineMemory>();
            memory->m_StateMachineMemory.Set(slots);
            // Set before the machines are allocated, so that cleanup after a failure partway
            // reaches those already made.
            memory->m_StateMachineCount = constant.m_StateMachineCount;
        }
        // Stops at the first failed allocation, because complete is part of the loop condition.
        for (uint32_t i = 0; complete && i < constant.m_StateMachineCount; ++i)
        {
            StateMachineMemory* state = AllocStateMachineMemory(*constant.m_StateMachineArray[i], allocator);
            complete = state != nullptr;
            if (state != nullptr)
                slots[i].Set(state);
        }
    }
    if (complete && constant.m_LayerCount > 0)
    {
        auto* weights = static_cast<float*>(allocator.Allocate(sizeof(float) * constant.m_LayerCount, 4));
        complete = weights != nullptr;
        if (weights != nullptr)
        {
            // Each layer starts at the default weight from its constant.
            for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
                weights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
            memory->m_LayerWeights.Set(weights);
            memory->m_LayerCount = constant.m_LayerCount;
        }
    }
    if (complete)
    {
        // Runs even for a controller without layers or state machines, so a finished controller
        // has a value array.
        ValueArray* values = AllocValueArray(constant.m_Values.Get(), allocator);
        complete = values != nullptr;
        if (values != nullptr)
        {
            // Default values are optional. If there are none, the array stays as AllocValueArray
            // returned it.
            if (!constant.m_DefaultValues.IsNull())
                CopyAllValues(*constant.m_DefaultValues, *values);
            memory->m_Values.Set(values);
        }
    }
    if (!complete)
    {
        // The parts were attached to the record as they were made, so the ordinary free function
        // also handles a half-built one.
        FreeControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Accepts null, which FreeControllerMemory relies on for slots that were not filled. The weights
// go first, because their address is read from the record.
void FreeStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (memory == nullptr)
        return;
    allocator.Deallocate(memory->m_SynchronizedLayerAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

// Releases each part as a block of its own, so it fits memory from AllocControllerMemory. A result
// of CloneControllerMemory is a single block whose arrays lie inside it and must not be passed
// here. No destructors run, so members that need one must not be added to these records.
void FreeControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The machines are released before the slot array, since their addresses are read from it.
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        FreeStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    FreeValueArray(memory->m_Values.Get(), allocator);
    allocator.Deallocate(memory->m_LayerWeights.Get());
    allocator.Deallocate(memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

// One block is enough, as the record has no arrays. It is aligned to 16 bytes, as clones are.
AvatarMemory* AllocAvatarMemory(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AvatarMemory), 16);
    return memory == nullptr ? nullptr : new (memory) AvatarMemory();
}

// A single deallocation fits both an allocated avatar memory and a clone of one.
void FreeAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator)
{
    allocator.Deallocate(memory);
}

// The copy, with its state machines, weights and values, is one block, to be released with one
// Deallocate on the same allocator. outSize, if given, receives the size of that whole block. The
// source is taken as non-const because Transfer methods are not const.
ControllerMemory* CloneControllerMemory(ControllerMemory& memory, RuntimeBaseAllocator& allocator, size_t* outSize)
{
    return MemoryClone(memory, allocator, outSize);
}

// The copy has the same shape as memory from AllocAvatarMemory, so FreeAvatarMemory with the same
// allocator can release it.
AvatarMemory* CloneAvatarMemory(AvatarMemory& memory, RuntimeBaseAllocator& allocator, size_t* outSize)
{
    return MemoryClone(memory, allocator, outSize);
}
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mutable runtime records of an animator next to its read-only constants: one StateMachineMemory per state
// machine inside a ControllerMemory, and the AvatarMemory. Each record writes itself through the blob writer,
// and the clones are single relocatable blocks (move them with memcpy). Records carry no locks; each is touched
// only by the evaluation of its own animator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class RuntimeBaseAllocator;

namespace kinora
{
struct ControllerConstant;
struct StateMachineConstant;
struct ValueArray;

struct StateMachineMemory
{
    uint32_t m_SynchronizedLayerCount = 0;
    OffsetPtr<float> m_SynchronizedLayerAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_EndMatchTarget = false; // the last update left the current state: a pending match target ends
    bool m_ResetPlayableGraph = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = 0; // 1 during the first evaluation
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct alignas(16) AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// The runtime memory of one state machine: at its default state, with a zeroed auto weight per synchronized layer
/// (no array without one). Null when an allocation fails (nothing is kept).
StateMachineMemory* AllocStateMachineMemory(const StateMachineConstant& constant, RuntimeBaseAllocator& allocator);
/// The runtime memory of a controller: per state machine a memory at its default state with one auto weight (0)
/// per synchronized layer, the layer weights from the layers' default weights and the parameters at their
/// defaults. Piece by piece from `allocator` (free with FreeControllerMemory); null when it fails.
ControllerMemory* AllocControllerMemory(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
/// Frees the auto-weight array, then the record; null is ignored.
void FreeStateMachineMemory(StateMachineMemory* memory, RuntimeBaseAllocator& allocator);
/// Frees each state-machine memory, the value array, the layer weights, the pointer array and the record.
void FreeControllerMemory(ControllerMemory* memory, RuntimeBaseAllocator& allocator);
/// A record with the creation values (identity transforms, pivot weight 0.5, first evaluation); null on failure.
AvatarMemory* AllocAvatarMemory(RuntimeBaseAllocator& allocator);
void FreeAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator);

/// One block (alignment 16) holding the record and everything it points to; *outSize receives its size.
/// Null when the allocator fails. Release with allocator.Deallocate.
ControllerMemory* CloneControllerMemory(ControllerMemory& memory, RuntimeBaseAllocator& allocator, size_t* outSize);
AvatarMemory* CloneAvatarMemory(AvatarMemory& memory, RuntimeBaseAllocator& allocator, size_t* outSize);
} // namespace kinora

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The controller playable's runtime records beside its controller memory: the frame parameters (playback
// speed, one state request per layer) and the scratch record (one state-machine scratch and result per state
// machine, the trigger-consumed flags, the timing weights), sized from the controller constant; the free of a
// constant assembled at run time; the start-up registration of the old field names of the controller's
// records. Records are made and freed on the thread that owns the playable and used by one update at a time.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/StateMachine.h"

class RuntimeBaseAllocator;

namespace kinora
{
struct ControllerConstant;
struct ValueArray;

struct ControllerFrameParams
{
    float m_PlaybackSpeed = 1.0f;
    uint64_t m_Reserved0 = 0;
    uint64_t m_Reserved1 = 0;
    LayerStateRequest* m_LayerRequests = nullptr; // one per layer
};

struct ControllerScratch
{
    StateMachineScratch** m_StateMachineScratch = nullptr;
    StateMachineResult** m_StateMachineResults = nullptr;
    uint8_t* m_TriggerFlags = nullptr; // one per bool or trigger parameter; null without any
    uint32_t m_StateMachineCount = 0;
    float* m_TimingWeights = nullptr; // one per synchronized layer of the state machine that has the most; null for none
    uint32_t m_TriggerFlagCount = 0;
};

/// Null when the allocator fails; the free functions ignore null.
ControllerFrameParams* AllocControllerFrameParams(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
void FreeControllerFrameParams(ControllerFrameParams* params, RuntimeBaseAllocator& allocator);
ControllerScratch* AllocControllerScratch(const ControllerConstant& constant, RuntimeBaseAllocator& allocator);
void FreeControllerScratch(ControllerScratch* scratch, RuntimeBaseAllocator& allocator);

/// Before the state machines of an update: every trigger flag cleared.
void ClearTriggerFlags(ControllerScratch& scratch);
/// After them: every bool value whose trigger flag is set is cleared (a trigger a fired transition used).
void ResetConsumedTriggers(const ControllerScratch& scratch, ValueArray& values);

/// Frees a constant assembled at run time (one layer, one state machine whose first state has one blend
/// tree; every piece allocated on its own from `allocator`). Null pointers are skipped.
void FreeRuntimeControllerConstant(ControllerConstant* constant, RuntimeBaseAllocator& allocator);

/// The old field names of the controller's records, registered once when the animation module starts, in
/// this order: controller and layer constants, the avatar constant, the state and state machine constants.
void RegisterAnimationFieldNameConversions();
} // namespace kinora

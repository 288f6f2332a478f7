// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ControllerWorkspace.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace kinora
{
namespace
{
// Builds and tears down the working memory an animator controller needs while it updates, sized
// from the counts in its compiled constant. A failed allocation rolls back through the matching
// free path, so a caller gets either a complete record or null. Trigger flags tie one update
// together: they are cleared first, set while the state machines run, then used to switch off the
// matching bool values. Records must go back to the allocator they came from, because no record
// remembers it. A separate routine dismantles a constant whose pieces were allocated one by one.
template <class T> T* WorkspaceAllocZeroed(RuntimeBaseAllocator& allocator, uint32_t count)
{
    // Null means "nothing needed" here as well as "allocation failed" below, so callers must look
    // at the count before treating null as an error.
    if (count == 0)
        return nullptr;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T)));
    if (elements != nullptr)
        std::memset(static_cast<void*>(elements), 0, sizeof(T) * count);
    return elements;
}

// Bool and trigger parameters are counted together because both live in the bool value array, and
// flag i has to line up with bool value i. Parameters of kinds float, bool, trigger, trigger give
// 3.
uint32_t WorkspaceTriggerCount(const ControllerConstant& constant)
{
    const ValueArrayConstant* values = constant.m_Values.Get();
    uint32_t count = 0;
    for (uint32_t i = 0; values != nullptr && i < values->m_Count; ++i)
        if (values->m_ValueArray[i].m_Type == kKindBool || values->m_ValueArray[i].m_Type == kKindTrigger)
            ++count;
    return count;
}

// Nested arrays go before the record that points to them, since their addresses can only be read
// while that record is still alive.
void WorkspaceFreeBlendNode(BlendTreeNodeConstant* node, RuntimeBaseAllocator& allocator)
{
    if (node == nullptr)
        return;
    allocator.Deallocate(node->m_ChildIndices.Get());
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
        allocator.Deallocate(data->m_ChildThresholdArray.Get());
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        allocator.Deallocate(data->m_ChildPositionArray.Get());
        allocator.Deallocate(data->m_ChildMagnitudeArray.Get());
        allocator.Deallocate(data->m_ChildPairVectorArray.Get());
        allocator.Deallocate(data->m_ChildPairAvgMagInvArray.Get());
        // The neighbor arrays hang off the list elements, so they are released before the element
        // array itself.
        for (uint32_t i = 0; i < data->m_ChildNeighborListCount; ++i)
            allocator.Deallocate(data->m_ChildNeighborListArray[i].m_NeighborArray.Get());
        allocator.Deallocate(data->m_ChildNeighborListArray.Get());
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
        allocator.Deallocate(data->m_ChildBlendEventIDArray.Get());
    allocator.Deallocate(node->m_Blend1dData.Get());
    allocator.Deallocate(node->m_Blend2dData.Get());
    allocator.Deallocate(node->m_BlendDirectData.Get());
    allocator.Deallocate(node);
}
} // namespace

ControllerFrameParams* AllocControllerFrameParams(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ControllerFrameParams), 8);
    if (memory == nullptr)
        return nullptr;
    // Placement construction supplies the defaults, such as playback speed 1, which zeroed memory
    // would not give.
    ControllerFrameParams* params = new (memory) ControllerFrameParams();
    if (constant.m_LayerCount != 0)
    {
        params->m_LayerRequests = WorkspaceAllocZeroed<LayerStateRequest>(allocator, constant.m_LayerCount);
        if (params->m_LayerRequests == nullptr)
        {
            allocator.Deallocate(params);
            return nullptr;
        }
    }
    return params;
}

void FreeControllerFrameParams(ControllerFrameParams* params, RuntimeBaseAllocator& allocator)
{
    if (params == nullptr)
        return;
    allocator.Deallocate(params->m_LayerRequests);
    allocator.Deallocate(params);
}

// Every piece is requested separately. Failures are gathered in `complete`, and a single exit at
// the end undoes whatever was obtained.
ControllerScratch* AllocControllerScratch(const ControllerConstant& constant, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ControllerScratch), 8);
    if (memory == nullptr)
        return nullptr;
    ControllerScratch* scratch = new (memory) ControllerScratch();
    const uint32_t count = constant.m_StateMachineCount;
    scratch->m_StateMachineCount = count;
    // The pointer tables start zeroed so that entries not reached after a failure are null rather
    // than garbage when the scratch is freed.
    scratch->m_StateMachineScratch = WorkspaceAllocZeroed<StateMachineScratch*>(allocator, count);
    scratch->m_StateMachineResults = WorkspaceAllocZeroed<StateMachineResult*>(allocator, count);
    // With no state machines both tables are null by design, which is why a zero count counts as
    // complete.
    bool complete = count == 0 || (scratch->m_StateMachineScratch != nullptr && scratch->m_StateMachineResults != nullptr);
    // FreeControllerScratch indexes both tables up to this count, so it must drop to 0 when either
    // table is absent.
    if (!complete)
        scratch->m_StateMachineCount = 0;

    // One weight buffer serves whichever state machine is running, so it takes the largest layer
    // count: machines with 1, 3 and 2 synchronized layers give 3 floats.
    uint32_t largestLayers = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const StateMachineConstant* stateMachine = constant.m_StateMachineArray[i].Get())
            largestLayers = std::max(largestLayers, stateMachine->m_SynchronizedLayerCount);
    scratch->m_TimingWeights = WorkspaceAllocZeroed<float>(allocator, largestLayers);
    complete = complete && (largestLayers == 0 || scratch->m_TimingWeights != nullptr);

    for (uint32_t i = 0; complete && i < count; ++i)
    {
        const StateMachineConstant* stateMachine = constant.m_StateMachineArray[i].Get();
        if (stateMachine == nullptr)
            continue;
        // The result and the scratch of a machine are sized with the same capacity, so a change to
        // one request has to be made to the other.
        const uint32_t capacity = LargestStateMachineNodeCount(*stateMachine);
        scratch->m_StateMachineResults[i] = AllocStateMachineResult(*stateMachine, capacity, allocator);
        scratch->m_StateMachineScratch[i] = AllocStateMachineScratch(*stateMachine, capacity, allocator);
        complete = scratch->m_StateMachineResults[i] != nullptr && scratch->m_StateMachineScratch[i] != nullptr;
    }

    scratch->m_TriggerFlagCount = WorkspaceTriggerCount(constant);
    scratch->m_TriggerFlags = WorkspaceAllocZeroed<uint8_t>(allocator, scratch->m_TriggerFlagCount);
    if (!complete || (scratch->m_TriggerFlagCount != 0 && scratch->m_TriggerFlags == nullptr))
    {
        FreeControllerScratch(scratch, allocator);
        return nullptr;
    }
    return scratch;
}

// Also the cleanup path for a half-built scratch, so it relies on the count and the null entries
// left by AllocControllerScratch. Per-machine records go before the tables that list them.
void FreeControllerScratch(ControllerScratch* scratch, RuntimeBaseAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    for (uint32_t i = 0; i < scratch->m_StateMachineCount; ++i)
    {
        FreeStateMachineResult(scratch->m_StateMachineResults[i], allocator);
        FreeStateMachineScratch(scratch->m_StateMachineScratch[i], allocator);
    }
    allocator.Deallocate(scratch->m_TimingWeights);
    allocator.Deallocate(scratch->m_TriggerFlags);
    allocator.Deallocate(scratch->m_StateMachineScratch);
    allocator.Deallocate(scratch->m_StateMachineResults);
    allocator.Deallocate(scratch);
}

void ClearTriggerFlags(ControllerScratch& scratch)
{
    if (scratch.m_TriggerFlags != nullptr)
        std::memset(scratch.m_TriggerFlags, 0, scratch.m_TriggerFlagCount);
}

// Clears values only and leaves the flags set, so ClearTriggerFlags has to run before the next
// update; otherwise an old flag would wipe a trigger raised since. Flags 0, 1, 0 over values 1, 1,
// 1 leave 1, 0, 1.
void ResetConsumedTriggers(const ControllerScratch& scratch, ValueArray& values)
{
    // The smaller count bounds the loop, because the flags were sized from the constant while the
    // values arrive separately.
    const uint32_t count = std::min(scratch.m_TriggerFlagCount, values.m_BoolCount);
    for (uint32_t i = 0; i < count; ++i)
        if (scratch.m_TriggerFlags[i] != 0)
            values.m_BoolValues[i] = 0;
}

// Not for a constant read into one block: each piece here is returned to the allocator
// individually. Only element 0 of the layer, state machine, state and blend tree arrays is
// followed, though every node of that tree is visited.
void FreeRuntimeControllerConstant(ControllerConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The counts are tested before element 0 is read, so a partly assembled constant with empty
    // arrays can be passed in.
    StateMachineConstant* stateMachine = constant->m_StateMachineCount != 0 ? constant->m_StateMachineArray[0].Get() : nullptr;
    StateConstant* state = stateMachine != nullptr && stateMachine->m_StateConstantCount != 0
                               ? stateMachine->m_StateConstantArray[0].Get()
                               : nullptr;
    if (state != nullptr)
    {
        if (BlendTreeConstant* tree = state->m_BlendTreeConstantCount != 0 ? state->m_BlendTreeConstantArray[0].Get() : nullptr)
        {
            for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
                WorkspaceFreeBlendNode(tree->m_NodeArray[i].Get(), allocator);
            allocator.Deallocate(tree->m_NodeArray.Get());
            allocator.Deallocate(tree);
        }
        allocator.Deallocate(state->m_BlendTreeConstantArray.Get());
        allocator.Deallocate(state->m_BlendTreeConstantIndexArray.Get());
        allocator.Deallocate(state->m_TransitionConstantArray.Get());
        allocator.Deallocate(state);
    }
    if (stateMachine != nullptr)
    {
        allocator.Deallocate(stateMachine->m_SelectorStateConstantArray.Get());
        allocator.Deallocate(stateMachine->m_AnyStateTransitionConstantArray.Get());
        allocator.Deallocate(stateMachine->m_StateConstantArray.Get());
        allocator.Deallocate(stateMachine);
    }
    if (constant->m_LayerCount != 0)
        allocator.Deallocate(constant->m_LayerArray[0].Get());
    FreeValueArray(constant->m_DefaultValues.Get(), allocator);
    FreeValueConstantArray(constant->m_Values.Get(), allocator);
    // The pointer arrays go after the records reached through them, and the constant goes last
    // because it holds the links to both.
    allocator.Deallocate(constant->m_LayerArray.Get());
    allocator.Deallocate(constant->m_StateMachineArray.Get());
    allocator.Deallocate(constant);
}

void RegisterAnimationFieldNameConversions()
{
    RegisterControllerConstantOldNames();
    RegisterAvatarConstantFieldNames();
    RegisterStateConstantOldNames();
    RegisterStateMachineConstantOldNames();
}
} // namespace kinora

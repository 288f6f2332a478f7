// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/AnimatorMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

/// The clone moved to a fresh 16-aligned address; the caller frees it with std::free.
template <class Record> Record* MovedClone(Record* clone, size_t size, RuntimeBaseAllocator& allocator)
{
    // aligned_alloc is given a size that is a multiple of the alignment, so the size is rounded
    // up: 40 bytes become 48.
    void* moved = std::aligned_alloc(16, (size + 15) / 16 * 16);
    // A plain byte copy is the whole move, so links inside the clone must hold at the new address.
    // The copy has to precede the fill, after which anything still reading the old block would
    // meet 0xCD bytes instead of the expected values.
    std::memcpy(moved, clone, size);
    std::memset(static_cast<void*>(clone), 0xCD, size); // the original block is gone
    allocator.Deallocate(clone);
    return static_cast<Record*>(moved);
}

// Builds a controller memory by hand with nested arrays at several depths, clones it, moves the
// clone, and reads every level back through the moved block.
TEST(AnimatorMemory, AControllerMemoryClonesIntoOneRelocatableBlock)
{
    ValueArrayWorld world({kKindPosition, kKindRotation, kKindFloat, kKindInt, kKindBool});
    RuntimeBaseAllocator& allocator = world.allocator;
    ControllerMemory* memory = new (allocator.Allocate(sizeof(ControllerMemory), 8)) ControllerMemory();
    memory->m_StateMachineCount = 2;
    auto* machines =
        static_cast<OffsetPtr<StateMachineMemory>*>(allocator.Allocate(sizeof(OffsetPtr<StateMachineMemory>) * 2, 8));
    // The two machines differ on purpose: states 3 and 4, times 0.25 and 0.5, and only the second
    // is in transition and owns a weight array. That covers both a null and a filled nested
    // pointer, and shows up swapped entries.
    for (int i = 0; i < 2; ++i)
    {
        // The array is raw memory, so each pointer is constructed before Set is called on it.
        new (&machines[i]) OffsetPtr<StateMachineMemory>();
        StateMachineMemory* machine = new (allocator.Allocate(sizeof(StateMachineMemory), 8)) StateMachineMemory();
        machine->m_CurrentStateIndex = 3u + static_cast<uint32_t>(i);
        machine->m_TransitionTime = 0.25f * static_cast<float>(i + 1);
        machine->m_InTransition = i == 1;
        if (i == 1)
        {
            machine->m_SynchronizedLayerCount = 2;
            float* weights = static_cast<float*>(allocator.Allocate(sizeof(float) * 2, 4));
            weights[0] = 1.0f;
            weights[1] = 0.5f;
            machine->m_SynchronizedLayerAutoWeightArray.Set(weights);
        }
        machines[i].Set(machine);
    }
    memory->m_StateMachineMemory.Set(machines);
    memory->m_LayerCount = 3;
    float* layerWeights = static_cast<float*>(allocator.Allocate(sizeof(float) * 3, 4));
    layerWeights[0] = 1.0f;
    layerWeights[1] = 0.0f;
    layerWeights[2] = 0.75f;
    memory->m_LayerWeights.Set(layerWeights);
    // The world was created with one value of each of five kinds, so index 0 is the only valid one
    // in each array filled below.
    ValueArray* values = AllocValueArray(world.constant, allocator);
    values->m_PositionValues[0] = float4(1, 2, 3, 4);
    values->m_QuaternionValues[0] = float4(0, 0.6f, 0, 0.8f);
    values->m_FloatValues[0] = 5.5f;
    values->m_IntValues[0] = -7;
    values->m_BoolValues[0] = 1;
    memory->m_Values.Set(values);
    memory->m_FirstEval = 1;
    memory->m_InPlayback = true;

    // The clone reports its byte size here; MovedClone needs it to copy the entire block, nested
    // arrays included.
    size_t size = 0;
    ControllerMemory* clone = CloneControllerMemory(*memory, allocator, &size);
    ASSERT_NE(clone, nullptr);
    ControllerMemory* moved = MovedClone(clone, size, allocator);
    ASSERT_EQ(moved->m_StateMachineCount, 2u);
    EXPECT_EQ(moved->m_StateMachineMemory[0]->m_CurrentStateIndex, 3u);
    // The test never assigns this field, so -1 is the value it got at construction, carried over
    // by the clone.
    EXPECT_EQ(moved->m_StateMachineMemory[0]->m_TransitionIndex, -1);
    EXPECT_TRUE(moved->m_StateMachineMemory[0]->m_SynchronizedLayerAutoWeightArray.IsNull());
    const StateMachineMemory& second = *moved->m_StateMachineMemory[1];
    EXPECT_EQ(second.m_CurrentStateIndex, 4u);
    EXPECT_EQ(second.m_TransitionTime, 0.5f);
    EXPECT_TRUE(second.m_InTransition);
    ASSERT_EQ(second.m_SynchronizedLayerCount, 2u);
    EXPECT_EQ(second.m_SynchronizedLayerAutoWeightArray[1], 0.5f);
    ASSERT_EQ(moved->m_LayerCount, 3u);
    EXPECT_EQ(moved->m_LayerWeights[2], 0.75f);
    const ValueArray& movedValues = *moved->m_Values;
    EXPECT_EQ(movedValues.m_PositionValues[0], float4(1, 2, 3, 4));
    // The moved block starts on a 16-byte boundary, so this holds only if the position values sit
    // at a multiple of 16 within the block.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(movedValues.m_PositionValues.Get()) % 16, 0u);
    EXPECT_EQ(movedValues.m_QuaternionValues[0], float4(0, 0.6f, 0, 0.8f));
    EXPECT_EQ(movedValues.m_FloatValues[0], 5.5f);
    EXPECT_EQ(movedValues.m_IntValues[0], -7);
    EXPECT_EQ(movedValues.m_BoolValues[0], 1);
    EXPECT_EQ(moved->m_FirstEval, 1);
    EXPECT_TRUE(moved->m_InPlayback);
    // The moved copy came from aligned_alloc and goes back through std::free, while the hand-built
    // original belongs to the world's allocator.
    std::free(moved);
    FreeControllerMemory(memory, allocator);
}

// Sets defaults in the constant that differ from zero, so that a memory which was merely cleared
// would fail the checks.
TEST(AnimatorMemory, AControllersMemoryStartsAtTheDefaults)
{
    memory::ChainedAllocator constants(kMemAnimation);
    ControllerMaker make(constants);
    // The second argument is the synchronized layer count, which the new memory is expected to
    // repeat as 2.
    StateMachineConstant* first = make.StateMachine({make.ClipState(1, 0), make.ClipState(2, 1)}, 2);
    first->m_DefaultState = 1;
    ControllerConstant* constant = make.Controller({first, make.StateMachine({make.ClipState(3, 0)})});
    make.SetParameters(*constant, {{7, kKindFloat, 0}, {8, kKindBool, 0}});
    constant->m_DefaultValues->m_FloatValues[0] = 0.5f;
    // Only the second layer is changed, so the check at index 1 also shows that weights are taken
    // per layer.
    constant->m_LayerArray[1]->m_DefaultWeight = 0.25f;

    memory::HeapAllocator heap(kMemAnimation);
    ControllerMemory* memory = AllocControllerMemory(*constant, heap);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(memory->m_StateMachineCount, 2u);
    EXPECT_EQ(memory->m_StateMachineMemory[0]->m_CurrentStateIndex, 1u);
    ASSERT_EQ(memory->m_StateMachineMemory[0]->m_SynchronizedLayerCount, 2u);
    // Auto weights start at 0, unlike the layer weights, which come from the constant.
    EXPECT_EQ(memory->m_StateMachineMemory[0]->m_SynchronizedLayerAutoWeightArray[1], 0.0f);
    ASSERT_EQ(memory->m_LayerCount, 2u);
    EXPECT_EQ(memory->m_LayerWeights[1], 0.25f);
    EXPECT_EQ(memory->m_Values->m_FloatValues[0], 0.5f);
    EXPECT_EQ(memory->m_Values->m_BoolCount, 1u);
    FreeControllerMemory(memory, heap);
}

// Uses the allocation count to show that a machine without synchronized layers gets no weight
// array at all, not just an empty one.
TEST(AnimatorMemory, AStateMachinesMemoryHasAutoWeightsOnlyForSynchronizedLayers)
{
    memory::ChainedAllocator constants(kMemAnimation);
    ControllerMaker make(constants);
    StateMachineConstant* plain = make.StateMachine({make.ClipState(1, 0), make.ClipState(2, 1)}, 0);
    plain->m_DefaultState = 1;
    StateMachineConstant* synchronized = make.StateMachine({make.ClipState(3, 0)}, 3);

    CountingAllocator allocator;
    StateMachineMemory* first = AllocStateMachineMemory(*plain, allocator);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_CurrentStateIndex, 1u);
    EXPECT_EQ(first->m_SynchronizedLayerCount, 0u);
    EXPECT_TRUE(first->m_SynchronizedLayerAutoWeightArray.IsNull());
    StateMachineMemory* second = AllocStateMachineMemory(*synchronized, allocator);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->m_SynchronizedLayerCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(second->m_SynchronizedLayerAutoWeightArray[i], 0.0f);
    // One block for the plain machine plus two for the synchronized one, its record and its three
    // weights.
    EXPECT_EQ(allocator.m_Allocations, 3);
    FreeStateMachineMemory(first, allocator);
    FreeStateMachineMemory(second, allocator);
    EXPECT_EQ(allocator.m_Frees, 3);
    // An allocator that refuses requests must lead to a null result.
    RefusingAllocator refusing;
    EXPECT_EQ(AllocStateMachineMemory(*synchronized, refusing), nullptr);
}

// Changes a few fields after creation and leaves others alone, so the clone has to carry both the
// edits and the creation values.
TEST(AnimatorMemory, AnAvatarMemoryClonesWithItsCreationValues)
{
    CountingAllocator allocator;
    AvatarMemory* memory = AllocAvatarMemory(allocator);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    memory->m_LeftFootX.t = float4(1, 2, 3, 0);
    memory->m_Pivot = float4(0, 1, 0, 0);
    size_t size = 0;
    AvatarMemory* clone = CloneAvatarMemory(*memory, allocator, &size);
    ASSERT_NE(clone, nullptr);
    // The clone is exactly one record, with no arrays appended behind it.
    EXPECT_EQ(size, sizeof(AvatarMemory));
    AvatarMemory* moved = MovedClone(clone, size, allocator);
    EXPECT_EQ(moved->m_LeftFootX.t, float4(1, 2, 3, 0));
    // Never assigned here, so it must still equal a default-constructed xform.
    EXPECT_EQ(moved->m_RightFootX, xform());
    EXPECT_EQ(moved->m_Pivot, float4(0, 1, 0, 0));
    EXPECT_EQ(moved->m_PivotWeight, 0.5f);
    EXPECT_TRUE(moved->m_FirstEval);
    std::free(moved);
    FreeAvatarMemory(memory, allocator);
    // Balanced because MovedClone returned the clone to this allocator and FreeAvatarMemory the
    // original; the moved copy never came from it.
    EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);
}
} // namespace
} // namespace KinoraTests

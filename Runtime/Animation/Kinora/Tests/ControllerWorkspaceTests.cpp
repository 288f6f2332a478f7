// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ControllerWorkspace.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;
using kinora::memory::ChainedAllocator;

// Checks that a controller's working memory is sized by its constant and that what is allocated is
// also freed. Scratch and frame parameters are allocated from a finished constant, so each test
// sets up machines, layers and parameters first. The tests look at the sizes for a rich constant,
// at null arrays for counts of zero, and at equal numbers of allocations and frees. The last test
// is separate and looks up the registered field name conversions.
TEST(ControllerWorkspace, ScratchIsSizedByTheConstant)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerConstant* rich = MakeRichController(allocator);
    // The count has to change before the scratch is allocated, because the scratch takes its sizes
    // from the constant at that moment.
    rich->m_StateMachineArray[1]->m_SynchronizedLayerCount = 2;
    ControllerScratch* scratch = AllocControllerScratch(*rich, allocator);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->m_StateMachineCount, 2u);
    EXPECT_EQ(scratch->m_TriggerFlagCount, 2u); // one trigger, one bool
    ASSERT_NE(scratch->m_TriggerFlags, nullptr);
    ASSERT_NE(scratch->m_TimingWeights, nullptr);
    EXPECT_EQ(scratch->m_StateMachineScratch[0]->m_LeafCapacity, 3u); // the largest tree has three nodes
    EXPECT_EQ(scratch->m_StateMachineScratch[1]->m_BlendTreeSet.m_LayerCount, 2u);
    FreeControllerScratch(scratch, allocator);

    ControllerFrameParams* params = AllocControllerFrameParams(*rich, allocator);
    ASSERT_NE(params, nullptr);
    EXPECT_FLOAT_EQ(params->m_PlaybackSpeed, 1.0f);
    ASSERT_NE(params->m_LayerRequests, nullptr);
    // Entry 1 is the last layer's request, so this shows both that the array reaches that layer
    // and that requests start with state ID 0.
    EXPECT_EQ(params->m_LayerRequests[1].m_StateID, 0u);
    FreeControllerFrameParams(params, allocator);
}

// A count of zero must give a null pointer and not an empty array. The float and int parameters
// must not count as flags, and the second argument of StateMachine sets the synchronized layers to
// 0.
TEST(ControllerWorkspace, NoBoolsGiveNoTriggerFlagsAndNoSynchronizedLayersNoTimingWeights)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerMaker make(allocator);
    ControllerConstant* constant = make.Controller({make.StateMachine({make.ClipState(1, 0)}, 0)});
    make.SetParameters(*constant, {{1, kKindFloat, 0}, {2, kKindInt, 0}});
    ControllerScratch* scratch = AllocControllerScratch(*constant, allocator);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->m_TriggerFlags, nullptr);
    EXPECT_EQ(scratch->m_TimingWeights, nullptr);
    FreeControllerScratch(scratch, allocator);
}

// The counting allocator tallies both directions, so one block missed by the free functions shows
// up as a difference at the end.
TEST(ControllerWorkspace, ScratchAndARuntimeConstantAreFreedCompletely)
{
    CountingAllocator counting;
    {
        ControllerMaker make(counting);
        // One layer, one state machine whose first state has one blend tree with 1D, 2D and direct nodes.
        ControllerConstant* constant = make.Controller({make.StateMachine({make.ClipState(1, 0)})});
        // This is the one-leaf tree made by ClipState, which gives way to a tree of three nodes.
        BlendTreeConstant& tree = *constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0];
        // Records overwrites the array pointer and count, after which nothing would lead to the
        // old blocks. They are given back here, the node first, because its address is read from
        // the slot array.
        counting.Deallocate(tree.m_NodeArray[0].Get());
        counting.Deallocate(tree.m_NodeArray.Get());
        OffsetPtr<BlendTreeNodeConstant>* nodes = make.Records(3, tree.m_NodeCount, tree.m_NodeArray);
        // The three nodes carry different data but keep the same default blend type. The free
        // function therefore has to go by the data pointers; going by the type would miss some.
        nodes[0]->m_Blend1dData.Set(make.New<Blend1dDataConstant>());
        make.Array(2, nodes[0]->m_Blend1dData->m_ChildCount, nodes[0]->m_Blend1dData->m_ChildThresholdArray);
        make.Array(2, nodes[0]->m_ChildCount, nodes[0]->m_ChildIndices);
        Blend2dDataConstant* data2 = make.New<Blend2dDataConstant>();
        make.Array(2, data2->m_ChildCount, data2->m_ChildPositionArray);
        make.Array(2, data2->m_ChildMagnitudeCount, data2->m_ChildMagnitudeArray);
        make.Array(4, data2->m_ChildPairVectorCount, data2->m_ChildPairVectorArray);
        make.Array(4, data2->m_ChildPairAvgMagInvCount, data2->m_ChildPairAvgMagInvArray);
        // Neighbour lists are the deepest nesting: each element of this array owns an array of its
        // own, which has to be freed before the lists.
        MotionNeighborList* lists = make.Array(2, data2->m_ChildNeighborListCount, data2->m_ChildNeighborListArray);
        make.Array(1, lists[0].m_Count, lists[0].m_NeighborArray);
        make.Array(1, lists[1].m_Count, lists[1].m_NeighborArray);
        nodes[1]->m_Blend2dData.Set(data2);
        nodes[2]->m_BlendDirectData.Set(make.New<BlendDirectDataConstant>());
        make.Array(2, nodes[2]->m_BlendDirectData->m_ChildCount, nodes[2]->m_BlendDirectData->m_ChildBlendEventIDArray);
        // The default values take their sizes from the value constant, so that one must be made
        // first.
        ValueArrayConstant* values = AllocValueConstantOfType(kKindFloat, 2, counting);
        constant->m_Values.Set(values);
        constant->m_DefaultValues.Set(AllocValueArray(values, counting));

        ControllerScratch* scratch = AllocControllerScratch(*constant, counting);
        ControllerFrameParams* params = AllocControllerFrameParams(*constant, counting);
        // Neither of these two frees is given the constant, so they have to work from what the
        // blocks themselves record.
        FreeControllerFrameParams(params, counting);
        FreeControllerScratch(scratch, counting);
        FreeRuntimeControllerConstant(constant, counting);
    }
    // The lower bound keeps the equality below from passing on a nearly empty constant.
    EXPECT_GT(counting.m_Allocations, 30);
    EXPECT_EQ(counting.m_Frees, counting.m_Allocations);
}

// Each lookup must find exactly one conversion. A missing registration gives 0 and one that is
// stored twice gives 2, and both fail.
TEST(ControllerWorkspace, FieldNameConversionsAreRegisteredAtStartUp)
{
    RegisterAnimationFieldNameConversions();
    EXPECT_EQ(FindFieldNameConversions("ControllerConstant", "m_LayerArray").size(), 1u);
    EXPECT_EQ(FindFieldNameConversions("LayerConstant", "m_StateMachineSynchronizedLayerIndex").size(), 1u);
    EXPECT_EQ(FindFieldNameConversions("AvatarConstant", "m_AvatarSkeleton").size(), 1u);
    EXPECT_EQ(FindFieldNameConversions("StateConstant", "m_PathID").size(), 1u);
    EXPECT_EQ(FindFieldNameConversions("StateMachineConstant", "m_SynchronizedLayerCount").size(), 1u);
}
} // namespace
} // namespace KinoraTests

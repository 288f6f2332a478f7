// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/BlendTree.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;
using kinora::memory::ChainedAllocator;

/// Float parameters 1 and 2, a tree being built, and its evaluation records.
class BlendTreeTest : public testing::Test
{
protected:
    // The parameter IDs 1 and 2 declared here read float slots 0 and 1, which is why the roots
    // below use those IDs and SetParameters writes those slots.
    void SetUp() override
    {
        m_Constant = AllocControllerConstant(m_Allocator);
        m_Make.SetParameters(*m_Constant, {{1, kKindFloat, 0}, {2, kKindFloat, 0}});
        m_Params.m_ValuesConstant = m_Constant->m_Values.Get();
        // The evaluation reads the constant's default values directly, so a value written there by
        // SetParameters counts in the next Evaluate without binding anything again.
        m_Params.m_Values = m_Constant->m_DefaultValues.Get();
    }
    // Changes inputs only; m_Result keeps the old weights until Evaluate runs again.
    void SetParameters(float x, float y)
    {
        m_Constant->m_DefaultValues->m_FloatValues[0] = x;
        m_Constant->m_DefaultValues->m_FloatValues[1] = y;
    }
    /// A root blend node of `type` over leaves playing clips 0..n-1, each with duration 1.
    BlendTreeNodeConstant& MakeTree(uint32_t type, uint32_t leaves)
    {
        // One record more than the leaves: node 0 is the root and nodes 1..n are the leaves. With
        // 3 leaves the root's children are nodes 1, 2 and 3, playing clips 0, 1 and 2.
        OffsetPtr<BlendTreeNodeConstant>* nodes = m_Make.Records(leaves + 1, m_Tree.m_NodeCount, m_Tree.m_NodeArray);
        BlendTreeNodeConstant& root = *nodes[0];
        root.m_BlendType = type;
        root.m_BlendEventID = 1;
        root.m_BlendEventYID = 2;
        uint32_t* children = m_Make.Array(leaves, root.m_ChildCount, root.m_ChildIndices);
        for (uint32_t i = 0; i < leaves; ++i)
        {
            children[i] = i + 1;
            nodes[i + 1]->m_ClipID = i;
            // The duration is a factor on the clip's length, so 1 makes the lengths in m_Lengths
            // show up unchanged in the result.
            nodes[i + 1]->m_Duration = 1.0f;
        }
        // The blend data for `type` is still unset here. Each caller attaches it through the
        // returned reference before calling Evaluate.
        return root;
    }
    // Allocates a new result and scratch on each call, sized by the tree's node count, so the tree
    // must be complete first. Tests that evaluate in a loop therefore read only the weights of
    // their own pass.
    void Evaluate()
    {
        m_Result = AllocBlendTreeResult(m_Tree.m_NodeCount, m_Allocator);
        m_Scratch = AllocBlendTreeScratch(m_Tree.m_NodeCount, m_Allocator);
        ComputeBlendTreeWeights(m_Tree, m_Params, *m_Result, *m_Scratch,
                                {m_Lengths.data(), static_cast<uint32_t>(m_Lengths.size())});
    }
    /// The weight the result gives clip `clip` (0 when not written).
    float ClipWeight(int32_t clip) const
    {
        // The written leaves are packed at the front and end at the first clip index -1. A full
        // list has no such end mark, so the capacity is tested before the entry is read.
        for (uint32_t i = 0; i < m_Result->m_Capacity && m_Result->m_Leaves[i].m_ClipIndex != -1; ++i)
            if (m_Result->m_Leaves[i].m_ClipIndex == clip)
                return m_Result->m_Leaves[i].m_Weight;
        return 0.0f;
    }

    // Must stay declared before m_Make, which is constructed with a reference to it; members are
    // initialised in declaration order.
    ChainedAllocator m_Allocator{kMemAnimation};
    ControllerMaker m_Make{m_Allocator};
    ControllerConstant* m_Constant = nullptr;
    BlendTreeParams m_Params;
    BlendTreeConstant m_Tree;
    // Indexed by clip ID: clip 1 is 4 long and clip 2 is 8. The lengths all differ, so a duration
    // shows which clips went into it.
    std::vector<float> m_Lengths = {2.0f, 4.0f, 8.0f, 16.0f};
    // Null until Evaluate, or a test itself, allocates it; ClipWeight dereferences it and can only
    // be called after that.
    BlendTreeResult* m_Result = nullptr;
    BlendTreeScratch* m_Scratch = nullptr;
};

TEST_F(BlendTreeTest, ASingleLeafGivesItsClipLengthTimesItsDuration)
{
    // A lone node without children is root and leaf at once, so it needs no blend data and gets
    // the full weight.
    OffsetPtr<BlendTreeNodeConstant>* nodes = m_Make.Records(1, m_Tree.m_NodeCount, m_Tree.m_NodeArray);
    nodes[0]->m_ClipID = 1;
    // A negative duration keeps its sign in the reciprocal, 1 / -0.5 = -2, but counts with its
    // absolute value in the tree's duration.
    nodes[0]->m_Duration = -0.5f;
    Evaluate();
    EXPECT_EQ(m_Result->m_Leaves[0].m_ClipIndex, 1);
    EXPECT_FLOAT_EQ(m_Result->m_Leaves[0].m_Weight, 1.0f);
    EXPECT_FLOAT_EQ(m_Result->m_Leaves[0].m_ReciprocalDuration, -2.0f);
    EXPECT_FLOAT_EQ(m_Result->m_Duration, 2.0f); // 4 x |-0.5|
}

TEST_F(BlendTreeTest, ZeroWeightLeavesLeaveGapsInTheLeafIndices)
{
    // Type 0 takes its weights from m_Blend1dData and the one parameter named by m_BlendEventID.
    BlendTreeNodeConstant& root = MakeTree(0, 3);
    Blend1dDataConstant* data = m_Make.New<Blend1dDataConstant>();
    float* thresholds = m_Make.Array(3, data->m_ChildCount, data->m_ChildThresholdArray);
    thresholds[0] = 0.0f;
    thresholds[1] = 1.0f;
    thresholds[2] = 2.0f;
    root.m_Blend1dData.Set(data);
    // 1.5 is halfway from threshold 1 to threshold 2, giving the weights 0, 0.5 and 0.5.
    SetParameters(1.5f, 0.0f); // between the second and third child
    Evaluate();
    // Entry 0 holds clip 1 because the weightless leaf is not written at all. Only m_LeafIndex
    // still tells a leaf's place among all leaves, so it must not be taken for the entry's
    // position in the list.
    ASSERT_EQ(m_Result->m_Leaves[0].m_ClipIndex, 1);
    EXPECT_EQ(m_Result->m_Leaves[0].m_LeafIndex, 1); // leaf 0 had weight 0
    EXPECT_FLOAT_EQ(m_Result->m_Leaves[0].m_Weight, 0.5f);
    EXPECT_EQ(m_Result->m_Leaves[1].m_LeafIndex, 2);
    // Two of three leaves were written, so the end mark follows in entry 2.
    EXPECT_EQ(m_Result->m_Leaves[2].m_ClipIndex, -1);
    // The weighted mean of the lengths of clips 1 and 2: 2 + 4 = 6.
    EXPECT_FLOAT_EQ(m_Result->m_Duration, 0.5f * 4.0f + 0.5f * 8.0f);
}

TEST_F(BlendTreeTest, TotalWeightZeroGivesDurationOne)
{
    // Type 4 gives each child a parameter of its own as its weight. SetParameters is not called,
    // so both weights come from the untouched default values.
    BlendTreeNodeConstant& root = MakeTree(4, 2);
    BlendDirectDataConstant* data = m_Make.New<BlendDirectDataConstant>();
    uint32_t* ids = m_Make.Array(2, data->m_ChildCount, data->m_ChildBlendEventIDArray);
    ids[0] = 1;
    ids[1] = 2;
    root.m_BlendDirectData.Set(data);
    Evaluate();
    // With no weight to hand out the list is empty, its end mark already in entry 0, and the
    // duration becomes 1 instead of the weighted sum, which would be 0.
    EXPECT_EQ(m_Result->m_Leaves[0].m_ClipIndex, -1);
    EXPECT_FLOAT_EQ(m_Result->m_Duration, 1.0f);
}

TEST_F(BlendTreeTest, MissingParametersAndUnknownTypesGiveTheChildrenZero)
{
    // 5 stands for a type the evaluation does not know. 0 is a known type, so in that pass the
    // missing parameter alone must bring the weights to zero.
    for (const uint32_t type : {5u, 0u})
    {
        SCOPED_TRACE(type);
        // The fixture lives through both passes, so the nodes of the pass before are detached to
        // let MakeTree start from an empty tree.
        m_Tree.m_NodeArray.Set(nullptr); // a new tree
        m_Tree.m_NodeCount = 0;
        BlendTreeNodeConstant& root = MakeTree(type, 2);
        root.m_BlendEventID = 99; // no such parameter
        Blend1dDataConstant* data = m_Make.New<Blend1dDataConstant>();
        m_Make.Array(2, data->m_ChildCount, data->m_ChildThresholdArray)[1] = 1.0f;
        // Attached for both types, so an empty result cannot be put down to missing blend data.
        root.m_Blend1dData.Set(data);
        Evaluate();
        EXPECT_EQ(m_Result->m_Leaves[0].m_ClipIndex, -1);
    }
}

struct Weights1dCase
{
    const char* name;
    std::vector<float> thresholds;
    float x;
    // One weight per threshold. Its size also sets the size of the output buffer, so the two lists
    // must have the same length.
    std::vector<float> weights;
};

TEST(BlendTreeWeights, OneDimensional)
{
    // Outside the thresholds the nearest end child takes everything. At 0.25 between 0 and 1 the
    // split is 1 - 0.25 = 0.75 and 0.25. For equal thresholds the weights add up to 2, so a sum of
    // 1 is not guaranteed.
    const Weights1dCase cases[] = {
        {"below the first threshold", {0.0f, 1.0f, 2.0f}, -5.0f, {1.0f, 0.0f, 0.0f}},
        {"above the last threshold", {0.0f, 1.0f, 2.0f}, 7.0f, {0.0f, 0.0f, 1.0f}},
        {"a quarter of the way", {0.0f, 1.0f, 2.0f}, 0.25f, {0.75f, 0.25f, 0.0f}},
        {"equal neighbouring thresholds both get 1", {0.0f, 1.0f, 1.0f}, 1.0f, {0.0f, 1.0f, 1.0f}},
    };
    for (const Weights1dCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainedAllocator allocator(kMemAnimation);
        Blend1dDataConstant data;
        // Allocates the elements, stores count and pointer in `data`, and returns the elements for
        // filling.
        float* thresholds = NewControllerArray(allocator, static_cast<uint32_t>(c.thresholds.size()), data.m_ChildCount,
                                               data.m_ChildThresholdArray);
        std::copy(c.thresholds.begin(), c.thresholds.end(), thresholds);
        // -1 is no expected weight, so a child that the function fails to write shows up as a
        // mismatch.
        std::vector<float> weights(c.weights.size(), -1.0f);
        Blend1dWeights(data, weights.data(), c.x);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_FLOAT_EQ(weights[i], c.weights[i]) << "child " << i;
    }
}

struct Weights2dCase
{
    const char* name;
    std::vector<Vector2f> positions;
    float x, y;
    // One weight per position, in the same order; its size sets the size of the output buffer.
    std::vector<float> weights;
};

TEST(BlendTreeWeights, SimpleDirectional)
{
    // In the "between" case (0.5, 0.5) is half of (1, 0) plus half of (0, 1), which leaves nothing
    // for the centre. The last case has its centre at index 1, so the centre must be found by its
    // position and not by its index. Two centres give all zeros even though the third child lies
    // exactly on the point.
    const Weights2dCase cases[] = {
        // Both children lie to the same side of the direction (1, 0).
        {"no child on one side: the centre takes all", {{0, 0}, {1, 1}, {0, 1}}, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
        {"no child on one side and no centre: 1/n each", {{1, 1}, {0, 1}}, 1.0f, 0.0f, {0.5f, 0.5f}},
        {"two children at zero: all 0", {{0, 0}, {0, 0}, {1, 0}}, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"between two children", {{0, 0}, {1, 0}, {0, 1}}, 0.5f, 0.5f, {0.0f, 0.5f, 0.5f}},
        {"the zero point picks the centre", {{1, 0}, {0, 0}}, 0.0f, 0.0f, {0.0f, 1.0f}},
    };
    for (const Weights2dCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainedAllocator allocator(kMemAnimation);
        Blend2dDataConstant data;
        Vector2f* positions = NewControllerArray(allocator, static_cast<uint32_t>(c.positions.size()), data.m_ChildCount,
                                                 data.m_ChildPositionArray);
        std::copy(c.positions.begin(), c.positions.end(), positions);
        std::vector<float> weights(c.weights.size(), -1.0f);
        Blend2dSimpleDirectionalWeights(data, weights.data(), c.x, c.y);
        // An absolute tolerance, because many expected weights are 0, where a comparison relative
        // to the value would allow almost no rounding.
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 1e-6f) << "child " << i;
    }
}

TEST(BlendTreeWeights, FreeformCartesianBandsBetweenNeighbours)
{
    // Children at (0, 0) and (1, 0), each the other's neighbour; pair entry j * 2 + i holds p_j - p_i with the
    // inverse of its squared length.
    ChainedAllocator allocator(kMemAnimation);
    Blend2dDataConstant data;
    Vector2f* positions = NewControllerArray(allocator, 2, data.m_ChildCount, data.m_ChildPositionArray);
    positions[0] = Vector2f(0.0f, 0.0f);
    positions[1] = Vector2f(1.0f, 0.0f);
    Vector2f* pairs = NewControllerArray(allocator, 4, data.m_ChildPairVectorCount, data.m_ChildPairVectorArray);
    // Entry 1 * 2 + 0 = 2 is the step from child 0 to child 1, and entry 0 * 2 + 1 = 1 is the way
    // back. Entries 0 and 3 would pair a child with itself, which the neighbour lists below never
    // ask for.
    pairs[2] = Vector2f(1.0f, 0.0f);
    pairs[1] = Vector2f(-1.0f, 0.0f);
    float* inverses = NewControllerArray(allocator, 4, data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray);
    // Both steps have length 1, so the inverse of the squared length is 1 as well.
    inverses[1] = inverses[2] = 1.0f;
    MotionNeighborList* lists = NewControllerArray(allocator, 2, data.m_ChildNeighborListCount, data.m_ChildNeighborListArray);
    NewControllerArray(allocator, 1, lists[0].m_Count, lists[0].m_NeighborArray)[0] = 1;
    NewControllerArray(allocator, 1, lists[1].m_Count, lists[1].m_NeighborArray)[0] = 0;
    // Along the line between the children the weight moves over linearly: x = 0.75 leaves 1 - 0.75
    // = 0.25 for the first child. At x = 2, past the second child, the weights stay at 0 and 1.
    const struct
    {
        float x;
        float first, second;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.25f, 0.75f}, {2.0f, 0.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        float weights[2] = {-1.0f, -1.0f};
        // Working space of four floats for two children, cleared again for each case.
        float scratch[4] = {};
        Blend2dFreeformCartesianWeights(data, weights, scratch, c.x, 0.0f);
        EXPECT_NEAR(weights[0], c.first, 1e-6f);
        EXPECT_NEAR(weights[1], c.second, 1e-6f);
    }
}

TEST_F(BlendTreeTest, DirectWeightsAreNormalisedOnlyWhenAskedAndNegativesLowerTheTotal)
{
    struct Case
    {
        const char* name;
        float a, b;
        bool normalised;
        float weightA, weightB;
    };
    // Normalising divides by the total: 0.5 / 2 = 0.25 and 1.5 / 2 = 0.75. Without it the values
    // pass through and add up to 2.
    const Case cases[] = {
        {"normalised", 0.5f, 1.5f, true, 0.25f, 0.75f},
        {"not normalised", 0.5f, 1.5f, false, 0.5f, 1.5f},
        // total 3 - 1 = 2 > 1: the positive one is divided by 2, the negative one counts 0.
        {"a negative value", -1.0f, 3.0f, true, 0.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Tree.m_NodeArray.Set(nullptr); // a new tree
        m_Tree.m_NodeCount = 0;
        BlendTreeNodeConstant& root = MakeTree(4, 2);
        BlendDirectDataConstant* data = m_Make.New<BlendDirectDataConstant>();
        uint32_t* ids = m_Make.Array(2, data->m_ChildCount, data->m_ChildBlendEventIDArray);
        ids[0] = 1;
        ids[1] = 2;
        data->m_NormalizedBlendValues = c.normalised;
        root.m_BlendDirectData.Set(data);
        // Has to come before Evaluate, which reads the parameters at that moment.
        SetParameters(c.a, c.b);
        Evaluate();
        // Looked up by clip rather than by entry, since a leaf of weight 0 may be absent from the
        // list and then move clip 1 to the front.
        EXPECT_FLOAT_EQ(ClipWeight(0), c.weightA);
        EXPECT_FLOAT_EQ(ClipWeight(1), c.weightB);
    }
}

TEST_F(BlendTreeTest, FreeformTreesGiveNormalisedWeights)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerConstant* rich = MakeRichController(allocator);
    const BlendTreeConstant& tree = *rich->m_StateMachineArray[0]->m_StateConstantArray[2]->m_BlendTreeConstantArray[0];
    // Evaluate works on m_Tree only, so this test allocates for three nodes itself. It stores into
    // m_Result because ClipWeight reads from there.
    m_Result = AllocBlendTreeResult(3, m_Allocator);
    m_Scratch = AllocBlendTreeScratch(3, m_Allocator);
    // Bound to this controller's own values; the fixture's SetParameters would have no effect on
    // this tree.
    BlendTreeParams params{rich->m_Values.Get(), rich->m_DefaultValues.Get()};
    rich->m_DefaultValues->m_FloatValues[0] = 1.0f; // on the first child
    rich->m_DefaultValues->m_FloatValues[1] = 0.0f;
    ComputeBlendTreeWeights(tree, params, *m_Result, *m_Scratch, {m_Lengths.data(), 4});
    EXPECT_FLOAT_EQ(ClipWeight(2), 1.0f);
    EXPECT_FLOAT_EQ(ClipWeight(3), 0.0f);
    // Clip 2 alone has weight, so the duration is its length, m_Lengths[2] = 8.
    EXPECT_FLOAT_EQ(m_Result->m_Duration, 8.0f);
}
} // namespace
} // namespace KinoraTests

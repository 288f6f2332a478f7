// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Tests/TransformTestUtilities.h"

namespace TransformHierarchyTests
{
namespace
{
// Used for rotations and short computations; results that pass through several matrix products are
// compared with 1e-4f instead.
constexpr float kTolerance = 1e-5f;
const Quaternionf kIdentity(0, 0, 0, 1);

// Builds (axis * sin(angle/2), cos(angle/2)) with the angle in radians. The axis is normalised
// first, so callers may pass one like (1, 1, 0). An angle of 0.4 about y gives roughly (0, 0.199,
// 0, 0.980).
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const Vector3f unit = Normalize(axis);
    const float s = std::sin(0.5f * angle);
    return Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(0.5f * angle));
}

// Gives the expected matrix of one node, built by the matrix class and not by the hierarchy code
// under test.
Matrix4x4f TRS(const TransformTRS& trs)
{
    Matrix4x4f m;
    m.SetTRS(trs.localPosition, trs.localRotation, trs.localScale);
    return m;
}

// A storage destroyed with the test.
class TransformHierarchyTests : public testing::Test
{
protected:
    // Storages are released here and not in the tests, so an ASSERT that leaves a test early does
    // not leak them.
    void TearDown() override
    {
        for (TransformHierarchy* hierarchy : m_Hierarchies)
            DestroyTransformHierarchy(hierarchy);
    }
    // The fixture owns the result, so a test must not destroy it. With the default capacity of 0
    // the storage has exactly as many nodes as there are parents and no free ones.
    TransformHierarchy* Make(std::initializer_list<int32_t> parents, uint32_t capacity = 0)
    {
        m_Hierarchies.push_back(MakeTestHierarchy(parents, capacity));
        return m_Hierarchies.back();
    }
    // Root 0 with children 1 and 3; 2 is the child of 1: rotated, translated and scaled at every level.
    TransformHierarchy* MakePosedTree()
    {
        TransformHierarchy* h = Make({-1, 0, 1, 0});
        h->SetLocalTRS(0, Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 1, 0), 0.7f), Vector3f(2, 2, 2));
        // This non-uniform scale between two rotated nodes gives node 2 a skewed world matrix. The
        // scales in this tree are all positive, so world rotations are plain products of the local
        // ones.
        h->SetLocalTRS(1, Vector3f(-1, 0.5f, 4), AxisAngle(Vector3f(1, 1, 0), -1.1f), Vector3f(1, 3, 0.5f));
        h->SetLocalTRS(2, Vector3f(0.25f, -2, 1), AxisAngle(Vector3f(0, 0, 1), 2.0f), Vector3f(0.5f, 0.5f, 0.5f));
        // No rotation and unit scale here, so the world position of node 3 is simply the root's
        // matrix applied to (5, 0, 0).
        h->SetLocalTRS(3, Vector3f(5, 0, 0), kIdentity, Vector3f::one);
        return h;
    }

    std::vector<TransformHierarchy*> m_Hierarchies;
};

TEST_F(TransformHierarchyTests, CreatedStorageHasOneAlignedBlockWithTheArraysInOrderAndAFullFreeList)
{
    TransformHierarchy* h = CreateTransformHierarchy(5, kMemTransform);
    // Handed to the fixture at once, so TearDown destroys it whatever happens below.
    m_Hierarchies.push_back(h);

    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u);
    EXPECT_FALSE(h->fence.HasGroup());
    EXPECT_EQ(h->capacity, 5u);
    EXPECT_EQ(h->freeListHead, 0);
    EXPECT_EQ(h->dispatchQueueSlot, -1);
    EXPECT_EQ(h->changedSystemsUnion, 0u);
    EXPECT_EQ(h->interestedSystemsUnion, 0u);
    EXPECT_EQ(h->memoryLabel, static_cast<uint32_t>(kMemTransform));
    // A new storage holds no nodes in use: all five indices are on the free list, in ascending
    // order.
    EXPECT_EQ(GetFreeList(*h), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // Free nodes are linked both ways through the same arrays as used ones. The head has no
    // predecessor, and node 3 points back to 2.
    EXPECT_EQ(h->prevNode[0], -1);
    EXPECT_EQ(h->prevNode[3], 2);

    // The arrays follow the header inside the block in their fixed order.
    const uintptr_t arrays[] = {
        reinterpret_cast<uintptr_t>(h->nodeTRS),           reinterpret_cast<uintptr_t>(h->parentIndex),
        reinterpret_cast<uintptr_t>(h->subtreeSize),       reinterpret_cast<uintptr_t>(h->nodeTransform),
        reinterpret_cast<uintptr_t>(h->scaleClass),        reinterpret_cast<uintptr_t>(h->changedSystems),
        reinterpret_cast<uintptr_t>(h->interestedSystems), reinterpret_cast<uintptr_t>(h->hierarchySystems),
        reinterpret_cast<uintptr_t>(h->nextNode),          reinterpret_cast<uintptr_t>(h->prevNode),
    };
    // The expression h + 1 is the first address after the header, so the first array must not
    // overlap it.
    EXPECT_GE(arrays[0], reinterpret_cast<uintptr_t>(h + 1));
    EXPECT_EQ(arrays[0] % 16, 0u);
    for (size_t i = 1; i < std::size(arrays); ++i)
        EXPECT_LT(arrays[i - 1], arrays[i]) << "array " << i;
    // Entries 5 and 6 are changedSystems and interestedSystems, whose 64-bit masks need 8-byte
    // alignment even after arrays of smaller elements.
    EXPECT_EQ(arrays[5] % 8, 0u);
    EXPECT_EQ(arrays[6] % 8, 0u);
}

TEST_F(TransformHierarchyTests, ReserveRunUsesTheFirstNodesAndStartsTheFreeListAfterThem)
{
    TransformHierarchy* h = Make({-1, 0, 1}, 6);
    EXPECT_EQ(GetChainOrder(*h), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(GetFreeList(*h), (std::vector<int32_t>{3, 4, 5}));
    // The link between node 2 and node 3 is cut on both sides, so the chain of used nodes and the
    // free list share no link.
    EXPECT_EQ(h->prevNode[3], -1);
    EXPECT_EQ(h->subtreeSize[0], 3u);

    TransformHierarchy* full = Make({-1, 0});
    // Two parents without spare capacity use up the storage, and an empty free list has -1 as its
    // head.
    EXPECT_EQ(full->freeListHead, -1);
}

TEST_F(TransformHierarchyTests, RunsAreUnlinkedRelinkedAndFreedLastInFirstOut)
{
    // 0 -> {1 -> {2}, 3 -> {4}}, two spare nodes.
    TransformHierarchy* h = Make({-1, 0, 1, 0, 3}, 7);

    // Move the run 1..2 behind 4 (as a sibling move would).
    h->UnlinkRun(1, 2);
    // Unlinking cuts the outer ends of the run and joins its neighbours, here 0 to 3. The link
    // from 1 to 2 inside the run survives, which is why the run can be put back as one piece.
    EXPECT_EQ(h->prevNode[1], -1);
    EXPECT_EQ(h->nextNode[2], -1);
    EXPECT_EQ(GetChainOrder(*h), (std::vector<int32_t>{0, 3, 4}));
    // The arguments are the node to insert behind, then the first and last node of the run. Node 4
    // ends the subtree of 3, so inserting there keeps each subtree contiguous in the chain.
    h->LinkRunAfter(4, 1, 2);
    EXPECT_EQ(GetChainOrder(*h), (std::vector<int32_t>{0, 3, 4, 1, 2}));
    EXPECT_EQ(h->prevNode[1], 4);

    // The run has to leave the chain before it is freed, because both lists use the same link
    // arrays.
    h->UnlinkRun(3, 4);
    h->FreeRun(3, 4);
    // Unlinking and freeing leave subtree sizes alone, so the caller corrects them, starting at
    // the parent of the removed node: 5 - 2 = 3 for the root.
    h->AddToSubtreeSizes(0, -2);
    EXPECT_EQ(GetChainOrder(*h), (std::vector<int32_t>{0, 1, 2}));
    // The freed run goes in front of the spare nodes 5 and 6 and keeps its own inner order.
    EXPECT_EQ(GetFreeList(*h), (std::vector<int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(h->subtreeSize[0], 3u);

    // The most recently freed nodes are the first taken.
    h->UnlinkRun(2, 2);
    h->FreeRun(2, 2);
    EXPECT_EQ(GetFreeList(*h), (std::vector<int32_t>{2, 3, 4, 5, 6}));
}

TEST_F(TransformHierarchyTests, AddToSubtreeSizesWalksToTheRootAndIgnoresNoNode)
{
    TransformHierarchy* h = Make({-1, 0, 1, 2});
    // The sizes start as 4, 3, 2 and 1. Adding 3 from node 2 upwards gives 7, 6 and 5, while node
    // 3 below the start keeps its 1.
    h->AddToSubtreeSizes(2, 3);
    EXPECT_EQ(h->subtreeSize[0], 7u);
    EXPECT_EQ(h->subtreeSize[1], 6u);
    EXPECT_EQ(h->subtreeSize[2], 5u);
    EXPECT_EQ(h->subtreeSize[3], 1u);
    // With -1 the walk ends before it begins, so the parent of a root can be passed directly.
    h->AddToSubtreeSizes(-1, 3);
    EXPECT_EQ(h->subtreeSize[0], 7u);
}

TEST_F(TransformHierarchyTests, CopySubtreeIntoTakesFreeNodesInOrderAndFiltersMasks)
{
    TransformHierarchy* source = Make({-1, 0, 1, 1, 0});
    // Each mask gets bits that a filter can remove. For node 1 the values are interest 0xF1,
    // changed 0x31 and hierarchy systems 0x7.
    for (uint32_t node = 0; node < 5; ++node)
    {
        source->interestedSystems[node] = 0xF0 | node;
        source->changedSystems[node] = 0x30 | (node & 1);
        source->hierarchySystems[node] = 0x7;
    }
    // The mirrored scale gives node 2 scale class 6, which lets the copy be checked for more than
    // default values.
    source->SetLocalTRS(2, Vector3f(1, 2, 3), AxisAngle(Vector3f(1, 0, 0), 0.5f), Vector3f(-1, 1, 1));

    // The target's free list is 4, 2, 3, 5 after a few frees (taken in that order).
    TransformHierarchy* target = Make({-1, 0}, 6);
    target->UnlinkRun(1, 1);
    target->FreeRun(1, 1);
    // Freeing node 1 puts it back in front of 2, so nodes 1 to 5 are free and only the root is in
    // use.
    ASSERT_EQ(GetFreeList(*target), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // One set of filter arguments with the masks expected on the copy of source node 1.
    struct Case
    {
        bool filter;
        uint64_t keepSystems;
        uint64_t addChanged;
        uint32_t keepHierarchySystems;
        uint64_t expectedInterest; // for source node 1
        uint64_t expectedChanged;
        uint32_t expectedHierarchy;
    };
    // Without the filter the keep masks are ignored and node 1 keeps 0xF1, 0x31 and 0x7. In the
    // second case interest is 0xF1 & 0x1F = 0x11, and the added bit 0x40 is lost because the copy
    // has no interest in it. In the third, interest stays 0xF1, so 0x31 with 0xC0 added gives
    // 0xF1. Hierarchy systems are simply masked: 0x7 & 0x2 = 0x2.
    const Case cases[] = {
        {false, 0x10, 0x0, 0x1, 0xF1, 0x31, 0x7},
        {true, 0x1F, 0x40, 0x2, 0x11, 0x11, 0x2},
        {true, 0xFF, 0xC0, 0x0, 0xF1, 0xF1, 0x0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << " keep " << c.keepSystems);
        // Node 0 is taken and nodes 1 to 4 are free, so the three copied nodes land on 1, 2 and 3,
        // the same indices as in the source.
        TransformHierarchy* copy = Make({-1}, 5);
        int32_t first = -1;
        int32_t last = -1;
        copy->CopySubtreeInto(*source, 1, &first, &last, c.keepSystems, c.addChanged, c.keepHierarchySystems, c.filter);
        // The two out parameters are the ends of the copied run, in the form that LinkRunAfter
        // takes.
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 3);
        EXPECT_EQ(copy->nextNode[1], 2);
        // The run comes back with an open end and is not part of the target's chain yet; linking
        // it is left to the caller.
        EXPECT_EQ(copy->nextNode[3], -1);
        EXPECT_EQ(GetFreeList(*copy), (std::vector<int32_t>{4}));
        // The new head of the free list must not keep its link back to node 3, which is now in
        // use.
        EXPECT_EQ(copy->prevNode[4], -1);
        EXPECT_EQ(copy->interestedSystems[1], c.expectedInterest);
        EXPECT_EQ(copy->changedSystems[1], c.expectedChanged);
        EXPECT_EQ(copy->hierarchySystems[1], c.expectedHierarchy);
        EXPECT_EQ(copy->subtreeSize[1], 3u);
        EXPECT_EQ(copy->nodeTRS[2].localPosition, Vector3f(1, 2, 3));
        EXPECT_EQ(copy->scaleClass[2], 6u);
        // Only the copied bits are required here, because a union covers the whole storage and may
        // hold further bits.
        EXPECT_EQ(copy->interestedSystemsUnion & c.expectedInterest, c.expectedInterest);
        EXPECT_EQ(copy->changedSystemsUnion & c.expectedChanged, c.expectedChanged);
    }

    // Into the storage with a shuffled free list: nodes are taken in free-list order.
    int32_t first = -1;
    int32_t last = -1;
    // The whole source has five nodes and the target has exactly five free ones, so this copy also
    // covers the free list running empty.
    target->CopySubtreeInto(*source, 0, &first, &last, 0, 0, 0, false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(target->freeListHead, -1);
    EXPECT_EQ(target->subtreeSize[1], 5u);
}

TEST_F(TransformHierarchyTests, CopyTreeIntoPlacesTheKthNodeOfTheSubtreeAtIndexK)
{
    TransformHierarchy* source = Make({-1, 0, 1, 2, 0});
    // Reorder the chain so that depth-first order differs from index order: 0, 4, 1, 2, 3.
    source->UnlinkRun(4, 4);
    // Node 4 has no children, so it can go directly behind the root; the chain stays depth-first
    // while indices and order no longer match.
    source->LinkRunAfter(0, 4, 4);
    source->nodeTRS[1].localPosition = Vector3f(1, 0, 0);
    source->nodeTRS[2].localPosition = Vector3f(2, 0, 0);

    // The target has capacity but no nodes in use, so the copy can start at index 0.
    TransformHierarchy* copy = Make({}, 4);
    // The subtree of node 1 is 1, 2, 3 in chain order and becomes 0, 1, 2 in the copy. No ends are
    // returned, unlike with CopySubtreeInto, since the run starts at 0 and its length is the
    // subtree size.
    copy->CopyTreeInto(*source, 1, 0, 0, 0, false);
    EXPECT_EQ(copy->nodeTRS[0].localPosition, Vector3f(1, 0, 0));
    EXPECT_EQ(copy->nodeTRS[1].localPosition, Vector3f(2, 0, 0));
    EXPECT_EQ(copy->subtreeSize[0], 3u);
    EXPECT_EQ(GetChainOrder(*copy), (std::vector<int32_t>{0, 1, 2}));
    // Nodes beyond the copied ones stay free, so the list now starts at the subtree size, 3.
    EXPECT_EQ(GetFreeList(*copy), (std::vector<int32_t>{3}));
}

TEST_F(TransformHierarchyTests, ScaleClassFollowsTheLocalScale)
{
    struct Case
    {
        Vector3f scale;
        uint32_t expected;
    };
    // The class is made of bits: 1 for uniform, 2 for non-uniform, 4 for mirrored, and 0 for a
    // scale within a small tolerance of one. An odd number of negative signs mirrors, so (-1, -1,
    // 1) is only 2. A mirrored scale also counts as non-uniform, so (-2, -2, -2) is 6. The sign
    // bit itself is read, which makes -0.0f a mirror while 0 is not.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0},   {Vector3f(1.00005f, 1.00005f, 1.00005f), 0},
        {Vector3f(2, 2, 2), 1},   {Vector3f(1, 2, 1), 2},
        {Vector3f(-1, 1, 1), 6},  {Vector3f(-2, -2, -2), 6},
        {Vector3f(-1, -1, 1), 2}, {Vector3f(0, 0, 0), 1},
        {Vector3f(0, 1, 1), 2},   {Vector3f(-0.0f, 1, 1), 6},
    };
    TransformHierarchy* h = Make({-1});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale.x << ", " << c.scale.y << ", " << c.scale.z);
        h->SetLocalTRS(0, Vector3f::zero, kIdentity, c.scale);
        EXPECT_EQ(h->scaleClass[0], c.expected);
        // The setter has to store the same class that the free function computes, as readers of
        // scaleClass do not look at the scale again.
        EXPECT_EQ(CalculateScaleClass(c.scale), c.expected);
    }
}

TEST_F(TransformHierarchyTests, WorldScaleClassCombinesTheAncestors)
{
    TransformHierarchy* h = Make({-1, 0, 1, 2});
    h->SetLocalTRS(1, Vector3f::zero, kIdentity, Vector3f(-1, 1, 1));
    EXPECT_EQ(h->GetWorldScaleClass(0), 0u);
    // Node 2 itself has unit scale; the 6 comes entirely from node 1.
    EXPECT_EQ(h->GetWorldScaleClass(2), 6u); // below one mirroring parent
    h->SetLocalTRS(2, Vector3f::zero, kIdentity, Vector3f(1, 1, -1));
    // Both nodes have class 6 here. The mirror bit follows parity and drops out, the non-uniform
    // bit is kept if one level has it, so 6 and 6 give 2.
    EXPECT_EQ(h->GetWorldScaleClass(3), 2u); // two mirrors cancel; non-uniform stays
    h->SetLocalTRS(1, Vector3f::zero, kIdentity, Vector3f(3, 3, 3));
    h->SetLocalTRS(2, Vector3f::zero, kIdentity, Vector3f::one);
    EXPECT_EQ(h->GetWorldScaleClass(3), 1u); // uniform only
    h->SetLocalTRS(3, Vector3f::zero, kIdentity, Vector3f(1, 2, 1));
    EXPECT_EQ(h->GetWorldScaleClass(3), 2u); // non-uniform clears the uniform bit
}

TEST_F(TransformHierarchyTests, WorldPoseMatricesAndConversionsAgreeWithTheMatrixProduct)
{
    TransformHierarchy* h = MakePosedTree();
    // The expected matrices are multiplied from the root down, parent on the left, as an
    // independent reference for what the hierarchy computes by walking the parents.
    const Matrix4x4f root = TRS(h->nodeTRS[0]);
    Matrix4x4f middle;
    MultiplyMatrices3x4(root, TRS(h->nodeTRS[1]), middle);
    Matrix4x4f leaf;
    MultiplyMatrices3x4(middle, TRS(h->nodeTRS[2]), leaf);

    Matrix4x4f localToWorld;
    h->CalculateLocalToWorldMatrix(2, &localToWorld);
    EXPECT_TRUE(MatricesNear(leaf, localToWorld, 1e-4f));
    EXPECT_TRUE(VectorsNear(leaf.GetPosition(), h->GetWorldPosition(2), 1e-4f));

    Matrix4x4f expectedInverse;
    // Comparing against a full inverse is possible because no scale in this tree is zero.
    ASSERT_TRUE(Matrix4x4f::InvertFull(leaf, expectedInverse));
    Matrix4x4f worldToLocal;
    h->CalculateWorldToLocalMatrix(2, &worldToLocal);
    EXPECT_TRUE(MatricesNear(expectedInverse, worldToLocal, 1e-4f));

    const Vector3f point(0.3f, -4, 2.5f);
    EXPECT_TRUE(VectorsNear(leaf.MultiplyPoint3(point), h->TransformPoint(2, point), 1e-4f));
    // A vector takes rotation and scale but no translation, which is the difference from the point
    // case above.
    EXPECT_TRUE(VectorsNear(leaf.MultiplyVector3(point), h->TransformVector(2, point), 1e-4f));
    EXPECT_TRUE(VectorsNear(expectedInverse.MultiplyPoint3(point), h->InverseTransformPoint(2, point), 1e-4f));
    EXPECT_TRUE(VectorsNear(point, h->InverseTransformPoint(2, h->TransformPoint(2, point)), 1e-4f));

    // Positive scales: the world rotation is the product of the local ones, and directions ignore scale.
    const Quaternionf rotation = h->nodeTRS[0].localRotation * h->nodeTRS[1].localRotation * h->nodeTRS[2].localRotation;
    EXPECT_TRUE(RotationsNear(rotation, h->GetWorldRotation(2), kTolerance));
    Vector3f position;
    Quaternionf both;
    h->GetWorldPositionAndRotation(2, &position, &both);
    // Compared with plain equality and no tolerance, so the combined getter must deliver the same
    // values as the two separate ones.
    EXPECT_EQ(position, h->GetWorldPosition(2));
    EXPECT_EQ(both, h->GetWorldRotation(2));
    Matrix3x3f rotationMatrix;
    QuaternionToMatrix(rotation, rotationMatrix);
    EXPECT_TRUE(VectorsNear(rotationMatrix.MultiplyVector3(point), h->TransformDirection(2, point), 1e-4f));
    EXPECT_TRUE(VectorsNear(point, h->InverseTransformDirection(2, h->TransformDirection(2, point)), 1e-4f));

    Matrix4x4f noScale;
    h->CalculateLocalToWorldMatrixNoScale(2, &noScale);
    Matrix4x4f expectedNoScale;
    // Leaving out scale concerns only the axes of this node's matrix. The position is still the
    // true world position, which the scales of the ancestors have influenced.
    expectedNoScale.SetTR(leaf.GetPosition(), h->GetWorldRotation(2));
    EXPECT_TRUE(MatricesNear(expectedNoScale, noScale, 1e-4f));
    Matrix4x4f inverseNoScale;
    h->CalculateWorldToLocalMatrixNoScale(2, &inverseNoScale);
    Matrix4x4f expectedInverseNoScale;
    expectedInverseNoScale.SetTRInverse(leaf.GetPosition(), h->GetWorldRotation(2));
    EXPECT_TRUE(MatricesNear(expectedInverseNoScale, inverseNoScale, 1e-4f));

    // The sibling 3 sees only the root.
    EXPECT_TRUE(VectorsNear(root.MultiplyPoint3(Vector3f(5, 0, 0)), h->GetWorldPosition(3), 1e-4f));
}

TEST_F(TransformHierarchyTests, WorldScaleIsExpressedInTheWorldRotationFrame)
{
    TransformHierarchy* h = Make({-1, 0});
    h->SetLocalTRS(0, Vector3f::zero, AxisAngle(Vector3f(0, 0, 1), 0.9f), Vector3f(2, 3, 4));
    h->SetLocalTRS(1, Vector3f::zero, kIdentity, Vector3f(0.5f, 1, 1));
    // The child is not rotated against its parent, so the scales multiply per axis: 2 * 0.5 = 1,
    // then 3 and 4. The parent's own rotation does not appear in the result.
    EXPECT_TRUE(VectorsNear(Vector3f(1, 3, 4), h->GetWorldScaleLossy(1), kTolerance));

    // A child rotated under a non-uniform parent gets skew: off-diagonal terms, diagonal kept.
    h->SetLocalTRS(1, Vector3f::zero, AxisAngle(Vector3f(0, 0, 1), 0.5f), Vector3f::one);
    const Matrix3x3f scale = h->GetWorldScale(1);
    EXPECT_GT(std::fabs(scale.Get(0, 1)), 1e-3f);
    Matrix4x4f world;
    h->CalculateLocalToWorldMatrix(1, &world);
    Matrix3x3f rotation;
    QuaternionToMatrix(h->GetWorldRotation(1), rotation);
    // World rotation times world scale must rebuild the upper 3x3 part of the world matrix. This
    // defines the scale matrix, skew included, and holds even where the three lossy values are not
    // enough.
    const Matrix3x3f recomposed = rotation * scale;
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(VectorsNear(Vector3f(world.Get(0, column), world.Get(1, column), world.Get(2, column)),
                                recomposed.GetColumn(column), 1e-4f));
}

TEST_F(TransformHierarchyTests, NegativeParentScaleMirrorsDirectionsRotationsAndLossyScale)
{
    TransformHierarchy* h = Make({-1, 0});
    h->SetLocalTRS(0, Vector3f::zero, kIdentity, Vector3f(-1, 1, 1));
    // The mirror flips the x direction but does not change its length.
    EXPECT_TRUE(VectorsNear(Vector3f(-1, 0, 0), h->TransformDirection(1, Vector3f(1, 0, 0)), kTolerance));
    EXPECT_TRUE(VectorsNear(Vector3f(-1, 1, 1), h->GetWorldScaleLossy(1), kTolerance));
    EXPECT_TRUE(VectorsNear(Vector3f(-1, 0, 0), h->InverseTransformDirection(1, Vector3f(1, 0, 0)), kTolerance));

    // A rotation about y below an x mirror turns the other way.
    h->SetLocalTRS(1, Vector3f::zero, AxisAngle(Vector3f(0, 1, 0), 0.4f), Vector3f::one);
    // Mirroring x on both sides of a rotation about y negates its angle, so 0.4 becomes -0.4.
    EXPECT_TRUE(RotationsNear(AxisAngle(Vector3f(0, 1, 0), -0.4f), h->GetWorldRotation(1), kTolerance));

    // A negative zero mirrors rotations but leaves directions alone.
    h->SetLocalTRS(0, Vector3f::zero, kIdentity, Vector3f(-0.0f, 1, 1));
    EXPECT_TRUE(RotationsNear(AxisAngle(Vector3f(0, 1, 0), -0.4f), h->GetWorldRotation(1), kTolerance));
    Matrix3x3f childRotation;
    QuaternionToMatrix(h->nodeTRS[1].localRotation, childRotation);
    // The child turns z to about (0.389, 0, 0.921). A mirrored result would have -0.389 in x.
    EXPECT_TRUE(
        VectorsNear(childRotation.MultiplyVector3(Vector3f(0, 0, 1)), h->TransformDirection(1, Vector3f(0, 0, 1)), kTolerance));
}

TEST_F(TransformHierarchyTests, ZeroScaleInvertsToZeroNeverToInfinity)
{
    TransformHierarchy* h = Make({-1, 0});
    h->SetLocalTRS(0, Vector3f(1, 1, 1), kIdentity, Vector3f(0, 1, 1));
    h->SetLocalTRS(1, Vector3f(2, 0, 0), kIdentity, Vector3f::one);

    const Vector3f onRoot = h->InverseTransformPoint(0, Vector3f(5, 3, 2));
    // Subtracting the position gives (4, 2, 1). The x scale is zero and its inverse is taken as 0,
    // so x becomes 0 and not infinity.
    EXPECT_EQ(onRoot, Vector3f(0, 2, 1));
    const Vector3f onChild = h->InverseTransformPoint(1, Vector3f(5, 3, 2));
    // The child continues from the root's result, so an infinity or NaN made one level up would
    // show here as well.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(onChild[i]));

    Matrix4x4f worldToLocal;
    h->CalculateWorldToLocalMatrix(0, &worldToLocal);
    // The whole x row is zero, translation included, which agrees with the x of 0 that
    // InverseTransformPoint returned above.
    EXPECT_EQ(worldToLocal.Get(0, 0), 0.0f);
    EXPECT_EQ(worldToLocal.Get(0, 1), 0.0f);
    EXPECT_EQ(worldToLocal.Get(0, 2), 0.0f);
    EXPECT_EQ(worldToLocal.Get(0, 3), 0.0f);
    h->CalculateWorldToLocalMatrix(1, &worldToLocal);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(worldToLocal[i]));
}

TEST_F(TransformHierarchyTests, RotationsAreNormalisedBeforeTheyAreStored)
{
    TransformHierarchy* h = Make({-1});
    h->interestedSystems[0] = ~uint64_t(0);
    // Two different bits, so a rotation write that marks both kinds shows up as 1 | 2 = 3.
    h->localSelfSystems = 1;
    h->rotationSystems = 2;

    // A zero quaternion has no direction to normalise and is taken as the identity. That is what
    // the node already holds, so nothing is written or marked.
    EXPECT_FALSE(h->SetLocalRotation(0, Quaternionf(0, 0, 0, 0), 0)); // already the identity
    EXPECT_EQ(h->changedSystems[0], 0u);
    // The comparison with the stored value comes after normalising: (0, 0, 0, 2) becomes the
    // identity and counts as no change.
    EXPECT_FALSE(h->SetLocalRotation(0, Quaternionf(0, 0, 0, 2), 0));
    EXPECT_EQ(h->changedSystems[0], 0u);

    // The length is 5, so the stored rotation is (0, 3/5, 0, 4/5).
    EXPECT_TRUE(h->SetLocalRotation(0, Quaternionf(0, 3, 0, 4), 0));
    EXPECT_EQ(h->nodeTRS[0].localRotation, Quaternionf(0, 0.6f, 0, 0.8f));
    EXPECT_EQ(h->changedSystems[0], 3u);
    // Cleared so that the marks checked next can only come from the following write.
    h->changedSystems[0] = 0;
    EXPECT_TRUE(h->SetLocalRotation(0, Quaternionf(0, 0, 0, 0), 0));
    EXPECT_EQ(h->nodeTRS[0].localRotation, kIdentity);
    EXPECT_EQ(h->changedSystems[0], 3u);
}

// Each setter marks the written node and its descendants with its own combination of the cached kind masks.
TEST_F(TransformHierarchyTests, EachSetterMarksItsOwnKindsOnTheNodeAndItsDescendants)
{
    // One bit per kind makes each expected mask readable as a sum of kinds. E belongs to no kind
    // and stands for systems that a caller passes in explicitly.
    constexpr uint64_t LS = 1 << 0;
    constexpr uint64_t P = 1 << 1;
    constexpr uint64_t R = 1 << 2;
    constexpr uint64_t S = 1 << 3;
    constexpr uint64_t E = 1 << 4;
    using Setter = bool (*)(TransformHierarchy&, uint32_t);
    // One setter call on node 1, with the marks expected on that node and on its descendants.
    struct Case
    {
        const char* name;
        Setter setter;
        uint64_t self;
        uint64_t descendants;
        bool repeatable = true; // writing again stores the same value
    };
    // The written node gets LS and the kind it changed. Descendants never get LS, but they do get
    // the side effects: a parent's rotation also moves them, hence P | R, and its scale may affect
    // all three. The last argument of SetLocalPosition removes systems, the one before adds them.
    // The combined setter marks only the parts that really changed. RotateAround is relative, so
    // repeating it turns the node further.
    const Case cases[] = {
        {"local position", [](TransformHierarchy& h, uint32_t n) { return h.SetLocalPosition(n, Vector3f(1, 0, 0), 0, 0); },
         LS | P, P},
        {"world position", [](TransformHierarchy& h, uint32_t n) { return h.SetWorldPosition(n, Vector3f(1, 0, 0)); }, LS | P, P},
        {"local position except",
         [](TransformHierarchy& h, uint32_t n) { return h.SetLocalPosition(n, Vector3f(1, 0, 0), 0, P); }, LS, 0},
        {"local position with systems",
         [](TransformHierarchy& h, uint32_t n) { return h.SetLocalPosition(n, Vector3f(1, 0, 0), E, 0); }, LS | P | E, P | E},
        {"local rotation",
         [](TransformHierarchy& h, uint32_t n) { return h.SetLocalRotation(n, AxisAngle(Vector3f(1, 0, 0), 1), 0); }, LS | R,
         P | R},
        {"world rotation",
         [](TransformHierarchy& h, uint32_t n) { return h.SetWorldRotation(n, AxisAngle(Vector3f(1, 0, 0), 1)); }, LS | R, P | R},
        {"rotate around", [](TransformHierarchy& h, uint32_t n) { return h.RotateAround(n, Vector3f(0, 3, 0), 0.5f); }, LS | R,
         P | R, false},
        {"local rotation with systems",
         [](TransformHierarchy& h, uint32_t n) { return h.SetLocalRotation(n, AxisAngle(Vector3f(1, 0, 0), 1), E); }, LS | R | E,
         P | R | E},
        {"local scale", [](TransformHierarchy& h, uint32_t n) { return h.SetLocalScale(n, Vector3f(2, 2, 2), 0); }, LS | S,
         P | R | S},
        {"local scale with systems", [](TransformHierarchy& h, uint32_t n) { return h.SetLocalScale(n, Vector3f(2, 2, 2), E); },
         LS | S | E, P | R | S | E},
        {"position and rotation: position only",
         [](TransformHierarchy& h, uint32_t n) { return h.SetWorldPositionAndRotation(n, Vector3f(1, 0, 0), kIdentity); }, LS | P,
         P},
        {"position and rotation: rotation only",
         [](TransformHierarchy& h, uint32_t n)
         { return h.SetWorldPositionAndRotation(n, Vector3f::zero, AxisAngle(Vector3f(0, 1, 0), 1)); },
         LS | R, P | R},
        {"position and rotation: both",
         [](TransformHierarchy& h, uint32_t n)
         { return h.SetWorldPositionAndRotation(n, Vector3f(1, 0, 0), AxisAngle(Vector3f(0, 1, 0), 1)); },
         LS | P | R, P | R},
        {"world pose keeping scale",
         [](TransformHierarchy& h, uint32_t n)
         { return h.SetWorldPoseKeepScale(n, Vector3f::zero, kIdentity, Matrix3x3f(2, 0, 0, 0, 2, 0, 0, 0, 2)); },
         LS | S, P | R | S},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 0 -> 1 -> {2, 3}; node 3 has no interest at all; 4 is a sibling of 1.
        TransformHierarchy* h = Make({-1, 0, 1, 1, 0});
        // The kind masks are set by hand on the storage, so the test needs no registered systems.
        h->localSelfSystems = LS;
        h->positionSystems = P;
        h->rotationSystems = R;
        h->scaleSystems = S;
        // Node 3 is left out on purpose: it is a descendant of the written node and must still
        // stay unmarked.
        for (uint32_t node : {0u, 1u, 2u, 4u})
            h->interestedSystems[node] = ~uint64_t(0);

        EXPECT_TRUE(c.setter(*h, 1));
        // Marks go downwards only, so neither the parent nor the sibling 4 may be touched.
        EXPECT_EQ(h->changedSystems[0], 0u);
        EXPECT_EQ(h->changedSystems[1], c.self);
        EXPECT_EQ(h->changedSystems[2], c.descendants);
        EXPECT_EQ(h->changedSystems[3], 0u);
        EXPECT_EQ(h->changedSystems[4], 0u);
        // The union covers the marks on all nodes, so it has to include the bits that only
        // descendants received.
        EXPECT_EQ(h->changedSystemsUnion, c.self | c.descendants);

        // Writing the same value again changes and marks nothing.
        if (!c.repeatable)
            continue;
        // Both the node masks and the union are reset, otherwise marks from the first write would
        // hide whether the second one adds any.
        h->changedSystems[1] = h->changedSystems[2] = 0;
        h->changedSystemsUnion = 0;
        EXPECT_FALSE(c.setter(*h, 1));
        EXPECT_EQ(h->changedSystems[1] | h->changedSystems[2] | h->changedSystemsUnion, 0u);
    }
}

TEST_F(TransformHierarchyTests, InterestLimitsTheMarks)
{
    TransformHierarchy* h = Make({-1, 0});
    h->localSelfSystems = 0x1;
    h->positionSystems = 0x6;
    h->interestedSystems[0] = 0x2;
    h->interestedSystems[1] = 0x4;
    // The root may get 0x1 | 0x6 = 0x7, of which its interest 0x2 leaves 0x2. The child may get
    // only the position bits 0x6, of which 0x4 is left. The union is 0x2 | 0x4 = 0x6.
    EXPECT_TRUE(h->SetLocalPosition(0, Vector3f(0, 1, 0), 0, 0));
    EXPECT_EQ(h->changedSystems[0], 0x2u);
    EXPECT_EQ(h->changedSystems[1], 0x4u);
    EXPECT_EQ(h->changedSystemsUnion, 0x6u);
}

TEST_F(TransformHierarchyTests, WorldSettersStoreRootValuesUnchangedAndConvertChildValuesThroughTheParents)
{
    TransformHierarchy* h = MakePosedTree();
    const Vector3f target(3, -1, 7);
    EXPECT_TRUE(h->SetWorldPosition(0, target));
    // A root has no parent to convert through, so the value must arrive without rounding.
    EXPECT_EQ(h->nodeTRS[0].localPosition, target);

    EXPECT_TRUE(h->SetWorldPosition(2, target));
    EXPECT_TRUE(VectorsNear(target, h->GetWorldPosition(2), 1e-4f));

    const Quaternionf rotation = AxisAngle(Vector3f(1, 2, 3), 0.8f);
    EXPECT_TRUE(h->SetWorldRotation(0, rotation));
    // Even for a root the rotation is normalised before it is stored, so the comparison uses the
    // normalised value and not the input.
    EXPECT_EQ(h->nodeTRS[0].localRotation, NormalizeRotationForStorage(rotation));
    EXPECT_TRUE(h->SetWorldRotation(2, rotation));
    EXPECT_TRUE(RotationsNear(rotation, h->GetWorldRotation(2), 1e-5f));

    // Below a mirroring parent the stored value is converted back through the mirror.
    h->SetLocalTRS(1, Vector3f(1, 0, 0), AxisAngle(Vector3f(0, 1, 0), 0.3f), Vector3f(1, -2, 1));
    const Vector3f position(-2, 4, 1);
    const Quaternionf rotation2 = AxisAngle(Vector3f(0, 1, 1), -1.3f);
    // Node 1 has one negative scale axis, so the local rotation has to be found with the mirror
    // taken into account; without that the world rotation read back would turn the wrong way.
    EXPECT_TRUE(h->SetWorldPositionAndRotation(2, position, rotation2));
    EXPECT_TRUE(VectorsNear(position, h->GetWorldPosition(2), 1e-4f));
    EXPECT_TRUE(RotationsNear(rotation2, h->GetWorldRotation(2), 1e-5f));
}

TEST_F(TransformHierarchyTests, RotateAroundTurnsTheWorldRotationAboutAWorldAxisAndKeepsThePosition)
{
    TransformHierarchy* h = MakePosedTree();
    const Vector3f position = h->GetWorldPosition(2);
    const Quaternionf before = h->GetWorldRotation(2);
    // The axis has length 5, yet the expected rotation uses the unit axis, so the length must not
    // influence the angle.
    EXPECT_TRUE(h->RotateAround(2, Vector3f(0, 0, 5), 0.6f));
    // The new rotation is multiplied from the left, which makes the axis a world axis; on the
    // right it would be an axis of the node itself.
    EXPECT_TRUE(RotationsNear(AxisAngle(Vector3f(0, 0, 1), 0.6f) * before, h->GetWorldRotation(2), 1e-5f));
    EXPECT_TRUE(VectorsNear(position, h->GetWorldPosition(2), 1e-4f));

    // A zero axis or angle is no rotation.
    EXPECT_FALSE(h->RotateAround(0, Vector3f::zero, 1.0f));
    EXPECT_FALSE(h->RotateAround(0, Vector3f(1, 0, 0), 0.0f));
}

TEST_F(TransformHierarchyTests, WorldPoseKeepScaleKeepsPoseAndDropsSkew)
{
    // The pose of node 2 below 1, then 2 is moved below 3 (rotated and non-uniformly scaled).
    TransformHierarchy* h = MakePosedTree();
    // Rotation together with non-uniform scale makes the former world scale skewed when seen from
    // node 3, so there is something to drop.
    h->SetLocalTRS(3, Vector3f(5, 0, 0), AxisAngle(Vector3f(0, 0, 1), 0.5f), Vector3f(1, 4, 1));
    Vector3f position;
    Quaternionf rotation;
    // Pose and scale have to be read before the parent changes, since these getters compute them
    // from the current ancestors.
    h->GetWorldPositionAndRotation(2, &position, &rotation);
    const Matrix3x3f worldScale = h->GetWorldScale(2);

    // Only the parent index is changed. That is enough here, because the world values checked
    // below are computed by climbing through the parents.
    h->parentIndex[2] = 3;
    EXPECT_TRUE(h->SetWorldPoseKeepScale(2, position, rotation, worldScale));
    EXPECT_TRUE(VectorsNear(position, h->GetWorldPosition(2), 1e-4f));
    EXPECT_TRUE(RotationsNear(rotation, h->GetWorldRotation(2), 1e-5f));

    // The new local scale is the diagonal of the re-expressed former world rotation-and-scale.
    Matrix3x3f worldRotation;
    QuaternionToMatrix(rotation, worldRotation);
    Matrix4x4f parentWorldToLocal;
    h->CalculateWorldToLocalMatrix(3, &parentWorldToLocal);
    // The 3x3 matrix takes only rotation and scale from the inverse; translation plays no part in
    // finding the scale.
    const Matrix3x3f parentInverse(parentWorldToLocal);
    Matrix3x3f localRotation;
    QuaternionToMatrix(h->nodeTRS[2].localRotation, localRotation);
    // The transpose of a rotation matrix is its inverse, so this removes the new local rotation
    // from the product below.
    localRotation.Transpose();
    const Matrix3x3f expected = localRotation * (parentInverse * (worldRotation * worldScale));
    // A local scale has room for three values only, so the off-diagonal terms, the skew, are lost.
    EXPECT_TRUE(
        VectorsNear(Vector3f(expected.Get(0, 0), expected.Get(1, 1), expected.Get(2, 2)), h->nodeTRS[2].localScale, 1e-4f));
    // The scale changes without SetLocalTRS here, so this setter has to refresh the stored class
    // as well.
    EXPECT_EQ(h->scaleClass[2], CalculateScaleClass(h->nodeTRS[2].localScale));
}

TEST_F(TransformHierarchyTests, WorldPoseKeepScaleOnAnUnchangedRootChangesNothing)
{
    TransformHierarchy* h = Make({-1});
    h->SetLocalTRS(0, Vector3f(1, 2, 3), kIdentity, Vector3f(2, 3, 4));
    h->interestedSystems[0] = ~uint64_t(0);
    h->localSelfSystems = 1;
    // The matrix diagonal (2, 3, 4) equals the stored scale and the pose is the same, so the call
    // returns false and marks nothing.
    EXPECT_FALSE(h->SetWorldPoseKeepScale(0, Vector3f(1, 2, 3), kIdentity, Matrix3x3f(2, 0, 0, 0, 3, 0, 0, 0, 4)));
    EXPECT_EQ(h->changedSystems[0], 0u);
    // A single changed diagonal value, 4 to 5, is enough to count as a change. Only the local-self
    // mask has been given a bit, so the mark is 1.
    EXPECT_TRUE(h->SetWorldPoseKeepScale(0, Vector3f(1, 2, 3), kIdentity, Matrix3x3f(2, 0, 0, 0, 3, 0, 0, 0, 5)));
    EXPECT_EQ(h->nodeTRS[0].localScale, Vector3f(2, 3, 5));
    EXPECT_EQ(h->changedSystems[0], 1u);
}

TEST_F(TransformHierarchyTests, LastDescendantIsTheEndOfTheSubtreeRun)
{
    TransformHierarchy* h = Make({-1, 0, 1, 1, 0, 4});
    // Chain order is 0 to 5 here, so a subtree ends at its start plus size minus one: 1 + 3 - 1 =
    // 3 for node 1. A leaf is its own last descendant.
    EXPECT_EQ(h->GetLastDescendant(0), 5u);
    EXPECT_EQ(h->GetLastDescendant(1), 3u);
    EXPECT_EQ(h->GetLastDescendant(2), 2u);
}

TEST_F(TransformHierarchyTests, HierarchySystemBitsAreSetAndClearedPerNode)
{
    TransformHierarchy* h = Make({-1, 0});
    h->SetHierarchySystemInterested(1, 30, true);
    h->SetHierarchySystemInterested(1, 2, true);
    EXPECT_TRUE(h->IsHierarchySystemInterested(1, 30));
    // The bit was set on node 1 only; the parent must not pick it up.
    EXPECT_FALSE(h->IsHierarchySystemInterested(0, 30));
    h->SetHierarchySystemInterested(1, 30, false);
    // Clearing bit 30 leaves bit 2 in place, and 1 << 2 is 4.
    EXPECT_EQ(h->hierarchySystems[1], 4u);
    // Bit 63 is the highest one in the mask, so the test fails if the lookup shifts a 32-bit
    // value.
    h->interestedSystems[0] = uint64_t(1) << 63;
    EXPECT_TRUE(h->IsSystemInterested(0, 63));
    EXPECT_FALSE(h->IsSystemInterested(0, 0));
}
} // namespace
} // namespace TransformHierarchyTests

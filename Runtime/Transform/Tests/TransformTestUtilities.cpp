// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/Tests/TransformTestUtilities.h"

#include <cmath>
#include <vector>

#include "Runtime/Jobs/JobSystem.h"

namespace
{
// Starts the job queue for the test run only when none exists yet, and stops it only if this
// object started it. When a queue was already there, m_Started stays false and TearDown leaves it
// to whoever created it.
class TransformJobEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (IsJobQueueCreated())
            return;
        InitializeJobSystem(3);
        m_Started = true;
    }
    void TearDown() override
    {
        if (!m_Started)
            return;
        ShutdownJobSystem();
        CleanupJobSystem();
    }

private:
    bool m_Started = false;
};

// The initializer runs during static initialization, before RUN_ALL_TESTS, which is when
// googletest expects environments to be added. googletest owns the object afterwards, so nothing
// here deletes it.
testing::Environment* const s_TransformJobEnvironment = testing::AddGlobalTestEnvironment(new TransformJobEnvironment);
} // namespace

// Nodes take the indices 0 to count - 1 in list order, so a parent must be listed before its
// children. The list {-1, 0, 1, 0} starts with sizes of 1 and ends with the subtree sizes 4, 2, 1,
// 1.
TransformHierarchy* MakeTestHierarchy(std::initializer_list<int32_t> parents, uint32_t capacity)
{
    const uint32_t count = static_cast<uint32_t>(parents.size());
    TransformHierarchy* hierarchy = CreateTransformHierarchy(capacity == 0 ? count : capacity, kMemTransform);
    hierarchy->ReserveRun(count);
    uint32_t node = 0;
    for (int32_t parent : parents)
    {
        hierarchy->parentIndex[node] = parent;
        hierarchy->subtreeSize[node] = 1;
        hierarchy->SetLocalTRS(node, Vector3f::zero, Quaternionf(0, 0, 0, 1), Vector3f::one);
        ++node;
    }
    // Children follow their parents in depth-first order, so adding from the back accumulates whole subtrees.
    for (uint32_t k = count; k-- > 1;)
        hierarchy->subtreeSize[hierarchy->parentIndex[k]] += hierarchy->subtreeSize[k];
    return hierarchy;
}

std::vector<int32_t> GetChainOrder(const TransformHierarchy& hierarchy)
{
    std::vector<int32_t> nodes;
    // The size test bounds the walk: a chain that loops ends after capacity + 1 entries instead of
    // running forever, so a result longer than the capacity shows a broken chain.
    for (int32_t node = 0; node != -1 && nodes.size() <= hierarchy.capacity; node = hierarchy.nextNode[node])
        nodes.push_back(node);
    return nodes;
}

std::vector<int32_t> GetFreeList(const TransformHierarchy& hierarchy)
{
    std::vector<int32_t> nodes;
    // An empty free list has the head -1 and gives an empty vector. The walk has the same bound as
    // the one in GetChainOrder.
    for (int32_t node = hierarchy.freeListHead; node != -1 && nodes.size() <= hierarchy.capacity; node = hierarchy.nextNode[node])
        nodes.push_back(node);
    return nodes;
}

::testing::AssertionResult VectorsNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    // The condition is written as a negated "<=" because comparisons with NaN are false: a NaN
    // component then fails the check, where a plain ">" would let it pass. A difference equal to
    // the tolerance still passes.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(expected[i] - actual[i]) <= tolerance))
            return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                                 << "), got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RotationsNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance)
{
    // q and -q are the same rotation.
    const float sign = Dot(expected, actual) < 0.0f ? -1.0f : 1.0f;
    // For expected (0, 0, 0, 1) and actual (0, 0, 0, -1) the dot product is -1, so sign flips
    // actual and the two match. The failure text prints actual unflipped.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(expected[i] - sign * actual[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << "), got ("
                   << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatricesNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    // The index runs over the matrix's flat element order, and the first element out of tolerance
    // ends the comparison.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(expected[i] - actual[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": expected " << expected[i] << ", got " << actual[i];
    return ::testing::AssertionSuccess();
}

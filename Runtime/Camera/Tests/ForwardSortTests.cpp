// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobFence.h"

namespace
{
// Entries whose every compared value takes a few settings, ties and signed values included, mixed by a fixed
// generator so that each step of the opaque order decides some pairs.
class ForwardOpaqueSortTest : public testing::Test
{
protected:
    // The vector is filled before its data pointer goes into the context and must not grow
    // afterwards, because the context holds the raw pointer. Object n, node n and pass entry n
    // belong together, so an entry's objectIndex also finds its node.
    void SetUp() override
    {
        constexpr uint32_t kCount = 600;
        uint32_t state = 12345;
        const auto pick = [&state](uint32_t choices)
        {
            // Unsigned arithmetic wraps, which the generator relies on. The result comes from the
            // upper 16 bits because the low bits of such a generator repeat quickly: the lowest
            // one merely alternates.
            state = state * 1664525u + 1013904223u;
            return (state >> 16) % choices;
        };
        m_Nodes.assign(kCount, RenderNode{});
        m_Context = KORVA_NEW(RenderLoopContext, kMemTempJobAlloc)(nullptr);
        m_Context->visibleNodes = m_Nodes.data();
        m_Context->visibleNodeCount = static_cast<int>(kCount);
        m_Loop = new ForwardShaderRenderLoop(*m_Context);
        for (uint32_t n = 0; n < kCount; ++n)
        {
            RenderNode& node = m_Nodes[n];
            node.renderData = RendererRenderData{};
            node.renderData.subMeshCount = static_cast<uint16_t>(pick(3) == 0 ? 1 : 0);
            node.renderData.firstSubMesh = static_cast<uint16_t>(pick(2) * 2);
            node.renderData.lightmapIndex = static_cast<uint16_t>(pick(2) == 0 ? 0xFFFF : 1);
            node.meshReference = pick(2) == 0 ? -3 : 7;
            // The cast to int comes before the subtraction, so a pick of 0 gives -1 instead of
            // wrapping around; the priorities are -1, 0 and 1.
            node.sortPriority = static_cast<int16_t>(static_cast<int>(pick(3)) - 1);
            RenderObjectData object{};
            object.nodeIndex = n;
            object.sortingKey = pick(2);
            object.queueIndex = static_cast<int16_t>(pick(3) == 0 ? -1 : 5);
            // The two keys differ only in the top bit. Compared as signed numbers, 0x80000001
            // would be negative and go before 1, so a signed comparison would show up as a wrong
            // order.
            object.materialSortKey = pick(2) == 0 ? 1u : 0x80000001u;
            // The second pick is drawn only when the first is not 0, giving 0, 5 and 0xFFFFFFFF
            // about a third of the objects each.
            object.instancingKey = pick(3) == 0 ? 0u : (pick(2) == 0 ? 5u : 0xFFFFFFFFu);
            const float distances[] = {-300.0f, -150.0f, -149.5f, -2.0f, 0.0f, 40.0f};
            object.sortDistance = distances[pick(6)];
            m_Loop->objects.push_back(object);
            const uint32_t flags = pick(2) | (pick(2) == 0 ? kForwardPassFirst : 0u);
            m_Loop->passes.push_back(ForwardPassEntry{nullptr, n, flags});
        }
    }
    // The loop was built on the context, so it is deleted before the context is released.
    void TearDown() override
    {
        delete m_Loop;
        m_Context->Release();
    }

    // Sorting the pairs makes the result independent of the order in passes, so two calls compare
    // equal exactly when the same entries are present the same number of times.
    std::vector<std::pair<uint32_t, uint32_t>> SortedEntries() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (const ForwardPassEntry& entry : m_Loop->passes)
            entries.emplace_back(entry.objectIndex, entry.flags);
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    std::vector<RenderNode> m_Nodes;
    RenderLoopContext* m_Context = nullptr;
    ForwardShaderRenderLoop* m_Loop = nullptr;
};

TEST_F(ForwardOpaqueSortTest, TheSortJobPutsTheEntriesInTheOpaqueOrder)
{
    for (const bool byDistance : {true, false})
    {
        const std::vector<std::pair<uint32_t, uint32_t>> before = SortedEntries();
        ScheduleForwardSort(*m_Loop, true, byDistance);
        // The job reorders passes, so nothing may read them until the fence is synced.
        SyncFence(m_Loop->sortFence);
        const ForwardShaderRenderLoop& loop = *m_Loop;
        EXPECT_TRUE(std::is_sorted(loop.passes.begin(), loop.passes.end(),
                                   [&](const ForwardPassEntry& a, const ForwardPassEntry& b)
                                   { return ForwardOpaqueLess(loop, a, b, byDistance); }))
            << "by distance: " << byDistance;
        // The order check alone would also accept a list with lost or doubled entries; comparing
        // with the snapshot taken before the sort rules that out.
        EXPECT_EQ(SortedEntries(), before) << "every entry kept once";
        // The next pass starts from another order.
        std::reverse(m_Loop->passes.begin(), m_Loop->passes.end());
    }
}
} // namespace

namespace
{
// Two objects on two nodes, alike but for what a row changes: the row names the rule that must put a first.
class ForwardOrderTest : public testing::Test
{
protected:
    struct Pair
    {
        // Both sides start from equal values, so whatever a row's setup changes is what decides.
        RenderObjectData a{}, b{};
        RenderNode nodeA{}, nodeB{};
        uint32_t flagsA = kForwardPassFirst, flagsB = kForwardPassFirst;
    };
    using Setup = void (*)(Pair&);
    struct Row
    {
        const char* rule;
        // A plain function pointer is enough because the rows' lambdas capture nothing.
        Setup setup;
    };
    // Whether `less` puts a before b and not b before a.
    template <class Less> void ExpectFirst(const Row& row, Less less)
    {
        SCOPED_TRACE(row.rule);
        Pair pair{};
        // These defaults are set before the row's setup runs, so a row can override them, as the
        // same-node row does by pointing b at node 0.
        pair.a.nodeIndex = 0;
        pair.b.nodeIndex = 1;
        pair.a.sortDistance = pair.b.sortDistance = -10.0f;
        pair.nodeA.renderData = RendererRenderData{};
        pair.nodeB.renderData = RendererRenderData{};
        row.setup(pair);
        // The nodes are copied here, so setup has to be finished by now; later changes to the pair
        // would not reach the loop.
        std::vector<RenderNode> nodes = {pair.nodeA, pair.nodeB};
        RenderLoopContext* context = KORVA_NEW(RenderLoopContext, kMemTempJobAlloc)(nullptr);
        context->visibleNodes = nodes.data();
        context->visibleNodeCount = 2;
        auto* loop = new ForwardShaderRenderLoop(*context);
        loop->objects.push_back(pair.a);
        loop->objects.push_back(pair.b);
        const ForwardPassEntry a{nullptr, 0, pair.flagsA}, b{nullptr, 1, pair.flagsB};
        EXPECT_TRUE(less(*loop, a, b));
        // Checking both directions demands a strict order: a tie fails the first check, and a
        // comparison that answers true both ways fails this one. Neither check ends the function,
        // so the cleanup below still runs.
        EXPECT_FALSE(less(*loop, b, a));
        delete loop;
        context->Release();
    }
};

TEST_F(ForwardOrderTest, TransparentObjectsGoFarFirstThenByGroupAndPriority)
{
    // The setup often gives a a handicap. In the queue row a is nearer, -1 against -10, which
    // would put it last under farther-first, so the queue must be compared before the distance. In
    // the unsigned row, -1 reads as 65535 in 16 bits and therefore goes after 2.
    const Row rows[] = {
        {"lower sorting key", [](Pair& p) { p.b.sortingKey = 1; }},
        {"lower queue before a nearer object", [](Pair& p) { p.b.queueIndex = 1, p.a.sortDistance = -1.0f; }},
        {"farther first", [](Pair& p) { p.a.sortDistance = -300.0f; }},
        {"lower group word at equal distance", [](Pair& p) { p.a.sortingGroupData = 5u << 12, p.b.sortingGroupData = 6u << 12; }},
        {"lower node priority without groups",
         [](Pair& p) { p.a.sortingGroupData = p.b.sortingGroupData = 0xFFFFF000u, p.nodeB.sortPriority = 1; }},
        {"priorities compare unsigned", [](Pair& p) { p.nodeA.sortPriority = 2, p.nodeB.sortPriority = -1; }},
        {"same node: lower material slot",
         [](Pair& p) { p.b.nodeIndex = 0, p.b.materialSortKey = 1u << 20, p.b.materialIndex = 1 << 1; }},
        {"first pass of its object first", [](Pair& p) { p.flagsB = 0; }},
    };
    for (const Row& row : rows)
        ExpectFirst(row, [](const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
                    { return ForwardTransparentLess(loop, a, b); });
}

TEST_F(ForwardOrderTest, OpaqueObjectsGoByStateThenNearFirst)
{
    // Distances -1 and -300 are settled early by the distance byte, while -9.5 and -10 share a
    // byte and count only after the state. Node priority runs opposite to the transparent order: 3
    // goes before 0. The last row changes nothing, leaving object index 0 against 1 to decide.
    const Row rows[] = {
        {"lower sorting key", [](Pair& p) { p.b.sortingKey = 1; }},
        {"lower queue", [](Pair& p) { p.b.queueIndex = 1; }},
        {"first pass first", [](Pair& p) { p.flagsB = 0; }},
        {"distance byte: nearer before farther", [](Pair& p) { p.a.sortDistance = -1.0f, p.b.sortDistance = -300.0f; }},
        {"static batches first", [](Pair& p) { p.nodeA.renderData.subMeshCount = 1; }},
        {"lower lightmap word", [](Pair& p) { p.nodeA.renderData.lightmapIndex = 0; }},
        {"lower material key", [](Pair& p) { p.b.materialSortKey = 1u << 20; }},
        {"lower pass index", [](Pair& p) { p.flagsB = kForwardPassFirst | 1u; }},
        {"higher instancing key", [](Pair& p) { p.a.instancingKey = 7; }},
        {"nearer within a distance byte", [](Pair& p) { p.a.sortDistance = -9.5f; }},
        {"higher node priority", [](Pair& p) { p.nodeA.sortPriority = 3; }},
        {"lower object index", [](Pair&) {}},
    };
    // The rows run with the distance flag set; the setting without it is covered by the sort job
    // test above.
    for (const Row& row : rows)
        ExpectFirst(row, [](const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
                    { return ForwardOpaqueLess(loop, a, b, true); });
}
} // namespace

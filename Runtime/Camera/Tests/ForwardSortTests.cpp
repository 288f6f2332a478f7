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
    void SetUp() override
    {
        constexpr uint32_t kCount = 600;
        uint32_t state = 12345;
        const auto pick = [&state](uint32_t choices)
        {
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
            node.sortPriority = static_cast<int16_t>(static_cast<int>(pick(3)) - 1);
            RenderObjectData object{};
            object.nodeIndex = n;
            object.sortingKey = pick(2);
            object.queueIndex = static_cast<int16_t>(pick(3) == 0 ? -1 : 5);
            object.materialSortKey = pick(2) == 0 ? 1u : 0x80000001u;
            object.instancingKey = pick(3) == 0 ? 0u : (pick(2) == 0 ? 5u : 0xFFFFFFFFu);
            const float distances[] = {-300.0f, -150.0f, -149.5f, -2.0f, 0.0f, 40.0f};
            object.sortDistance = distances[pick(6)];
            m_Loop->objects.push_back(object);
            const uint32_t flags = pick(2) | (pick(2) == 0 ? kForwardPassFirst : 0u);
            m_Loop->passes.push_back(ForwardPassEntry{nullptr, n, flags});
        }
    }
    void TearDown() override
    {
        delete m_Loop;
        m_Context->Release();
    }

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
        SyncFence(m_Loop->sortFence);
        const ForwardShaderRenderLoop& loop = *m_Loop;
        EXPECT_TRUE(std::is_sorted(loop.passes.begin(), loop.passes.end(),
                                   [&](const ForwardPassEntry& a, const ForwardPassEntry& b)
                                   { return ForwardOpaqueLess(loop, a, b, byDistance); }))
            << "by distance: " << byDistance;
        EXPECT_EQ(SortedEntries(), before) << "every entry kept once";
        // The next pass starts from another order.
        std::reverse(m_Loop->passes.begin(), m_Loop->passes.end());
    }
}
} // namespace

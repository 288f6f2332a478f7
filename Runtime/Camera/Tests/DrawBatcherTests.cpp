// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render loops' draw batcher on a recording device: which draws share a submission through the nodes' batch
// callback and which go alone through their draw callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/BatchingTestShader.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

namespace
{
// What the fake mesh nodes were asked to draw, in order: "A1" is node 1 drawn alone by callback set A,
// "A[0 1]" nodes 0 and 1 handed to set A's batch callback.
std::vector<std::string> s_Draws;
// Stride RecordBatch steps by in an instanced batch: 1 while the draw items stand next to each
// other, 10 in the probe tests, where nine vectors follow each draw item. A test that raises it
// must do so before the flush, because the callbacks read it while the batch is issued.
int s_ItemsPerInstance = 1;

void RecordAlone(char set, int nodeIndex)
{
    s_Draws.push_back(std::string(1, set) + std::to_string(nodeIndex));
}
// An instanced batch ("A*[0 1]") lists only its draw items, not the per-instance vectors after each.
std::vector<DrawBatchItem> s_LastBatchItems;
// A plain batch of items 0, 1, 2 becomes "A[0 1 2]". An instanced one of 20 items with a stride of
// 10 visits items 0 and 10 and becomes "A*[0 1]"; a stride of 1 there would read vector data as
// node indices.
void RecordBatch(char set, const RenderNodeBatch& batch)
{
    std::string entry = std::string(1, set) + (batch.instancingLayout != nullptr ? "*[" : "[");
    const int stride = batch.instancingLayout != nullptr ? s_ItemsPerInstance : 1;
    for (int i = 0; i < batch.count; i += stride)
        entry += (i != 0 ? " " : "") + std::to_string(batch.items[i].nodeIndex);
    s_Draws.push_back(entry + "]");
    // Copied with the per-instance vectors included, so a test can look at them after the flush.
    // Each batch replaces the copy of the one before.
    s_LastBatchItems.assign(batch.items, batch.items + batch.count);
}
// Sets A and B differ only in the letter they record. They have to be separate functions because
// the nodes are told apart by the callback pointers they carry.
void DrawAloneA(const RenderNode*, int nodeIndex, uint32_t, int)
{
    RecordAlone('A', nodeIndex);
}
void DrawAloneB(const RenderNode*, int nodeIndex, uint32_t, int)
{
    RecordAlone('B', nodeIndex);
}
void DrawMotionVectors(const RenderNode*, int nodeIndex, uint32_t, int)
{
    RecordAlone('M', nodeIndex);
}
void DrawBatchA(const RenderNode*, const RenderNodeBatch& batch, uint32_t)
{
    RecordBatch('A', batch);
}
void DrawBatchB(const RenderNode*, const RenderNodeBatch& batch, uint32_t)
{
    RecordBatch('B', batch);
}

// Holds what a batcher works on: the device, the keyword context, one material and the nodes. A
// batcher is given m_Nodes.data(), so the nodes must be made before it and the vector must not be
// resized while it is in use.
class DrawBatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The record is a global shared by all tests of the process, so entries of an earlier test
        // would otherwise show up in this one's comparison.
        s_Draws.clear();
        s_ItemsPerInstance = 1;
        // A device with instancing and fixed-size instancing buffers.
        Instancing::ComputeCaps(true, 65536, 8);
    }
    void TearDown() override
    {
        // Runs after the test body, when its local batchers are gone, and before the fixture's
        // members are destroyed, so m_Device still exists while the shaders go.
        for (Shader* shader : m_Shaders)
            DestroyTestObject(shader);
        // The instancing caps are global too; leaving them on would change what tests outside this
        // fixture see.
        Instancing::ComputeCaps(false, 0, 0);
    }

    // `count` fake mesh nodes that may be batched, drawn by callback set A.
    void MakeNodes(int count)
    {
        // Replaces every node, not just the missing ones. Tests that loop over cases rely on this
        // to lose the flags, fades and groups the previous case set.
        m_Nodes.assign(static_cast<size_t>(count), RenderNode{});
        for (RenderNode& node : m_Nodes)
        {
            node.worldMatrix = Matrix4x4f::identity;
            node.renderData = RendererRenderData{};
            node.renderCallback = &DrawAloneA;
            node.batchCallback = &DrawBatchA;
            // The default is a node that dynamic batching may merge but that does not ask for
            // instancing.
            node.instancingFlags = kRenderNodeDynamicBatchCandidate;
        }
    }
    // Both callbacks change together, so a node of set B is recorded as B whether it is merged or
    // drawn alone.
    void UseSetB(int nodeIndex)
    {
        m_Nodes[nodeIndex].renderCallback = &DrawAloneB;
        m_Nodes[nodeIndex].batchCallback = &DrawBatchB;
    }
    // Applies pass 0 (drawing) or 1 (grab, cannot draw) of a new test shader.
    int ApplyPass(DrawBatcher& batcher, bool drawingPass, uint32_t channelMask, const char* disableBatching = nullptr)
    {
        // Every call makes a shader of its own, so applying twice is a real change of pass even
        // with equal arguments.
        Shader* shader = CreateBatchingTestShader(channelMask, disableBatching);
        m_Shaders.push_back(shader);
        m_Material.m_Shader = shader;
        m_Material.m_Owner = 3;
        // The result is handed through from ApplyShaderPass: the tests expect 1 for the drawing
        // pass and -1 for the one that cannot draw.
        const int passIndex = drawingPass ? 0 : 1;
        Glimstack::Pass& pass = *shader->GetGlimstackShader()->GetActiveSubShader().GetPass(passIndex);
        return batcher.ApplyShaderPass(m_Context, m_Material, shader, pass, passIndex, false);
    }
    // Applies the drawing pass of a new shader with an instancing variant, for nodes with `nodeFlags`.
    int ApplyInstancedPass(DrawBatcher& batcher, const InstancedVectors& vectors, uint32_t nodeFlags,
                           const char* disableBatching = nullptr, int32_t instances = 100)
    {
        // `instances` ends up as the layout's m_MaxInstances, which is why a test that leaves it
        // out sees 100 there. The channel mask is the one the merging cases of ApplyPass use.
        Shader* shader = CreateBatchingTestShader(1, disableBatching, &vectors, instances);
        m_Shaders.push_back(shader);
        m_Material.m_Shader = shader;
        m_Material.m_Owner = 3;
        Glimstack::Pass& pass = *shader->GetGlimstackShader()->GetActiveSubShader().GetPass(0);
        // The node flags go in with the pass, because the choice of the instancing variant is made
        // when the pass is applied, before any draw is added.
        return batcher.ApplyShaderPass(m_Context, m_Material, shader, pass, 0, false, nodeFlags);
    }
    // Nodes that ask for instancing, with a material that allows it.
    void MakeInstancingNodes(int count)
    {
        MakeNodes(count);
        for (RenderNode& node : m_Nodes)
            node.instancingFlags = kRenderNodeDynamicBatchCandidate | kRenderNodeInstancing;
        // The flag is added to the shared material and stays for the rest of the test; a test that
        // wants a plain pass afterwards has to clear it.
        m_Material.m_Flags |= kMaterialInstancingEnabled;
    }
    // Adds the nodes in index order and flushes, so s_Draws is complete on return and its order
    // shows where runs were cut.
    void AddAll(DrawBatcher& batcher)
    {
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            batcher.AddDraw(static_cast<uint32_t>(i), 0);
        batcher.Flush();
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    ScopedShaderTestDevice m_Device;
    ShaderGlobalContext m_Context;
    // One object for all passes of a test: each apply points it at the new shader, while its flags
    // carry over.
    SharedMaterialData m_Material;
    std::vector<Shader*> m_Shaders;
    std::vector<RenderNode> m_Nodes;
};

TEST_F(DrawBatcherTest, ConsecutiveBatchableDrawsShareOneSubmissionUntilFlushed)
{
    MakeNodes(3);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, false);
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    for (uint32_t i = 0; i < 3; ++i)
        batcher.AddDraw(i, 0);
    EXPECT_TRUE(s_Draws.empty()) << "draws are held back until the flush";
    EXPECT_EQ(batcher.GetPendingDrawCount(), 3);
    batcher.Flush();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A[0 1 2]"}));
    EXPECT_FALSE(batcher.HasPendingDraws());
    // The first flush must have emptied the list; if it kept the draws, this one would record the
    // same batch again.
    batcher.Flush(); // nothing pending: nothing drawn
    EXPECT_EQ(s_Draws.size(), 1u);
}

TEST_F(DrawBatcherTest, ALongRunReachesTheBatchCallbackInBoundedPieces)
{
    // Three draws more than one piece may hold, so the run has to be cut exactly once and the rest
    // is easy to spell out.
    const int count = static_cast<int>(DrawBatcher::kMaxPendingDraws) + 3;
    MakeNodes(count);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, false);
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    AddAll(batcher);
    ASSERT_EQ(s_Draws.size(), 2u);
    // rfind with position 0 can match only at the start, which makes it a prefix test. The message
    // is cut to 40 characters because the entry lists over a thousand indices.
    EXPECT_EQ(s_Draws[0].rfind("A[0 1 2 ", 0), 0u) << s_Draws[0].substr(0, 40);
    // Indices are separated by single spaces, so a full piece of 1024 draws has 1023 of them.
    EXPECT_EQ(std::count(s_Draws[0].begin(), s_Draws[0].end(), ' '), static_cast<long>(DrawBatcher::kMaxPendingDraws) - 1);
    // The remainder goes on at 1024, so no draw is lost or repeated at the cut.
    EXPECT_EQ(s_Draws[1], "A[1024 1025 1026]");
}

TEST_F(DrawBatcherTest, BatchingDecisions)
{
    // One row of the table: how the pass is applied, what is changed on four otherwise equal
    // nodes, and the record that must result.
    struct BatchCase
    {
        const char* name;
        bool motionVectorMode;
        uint32_t channelMask;
        const char* disableBatching;
        // A plain function pointer, so the lambdas in the table must not capture; null leaves the
        // nodes as MakeNodes made them.
        void (*setUp)(std::vector<RenderNode>& nodes);
        std::vector<std::string> expected;
    };
    // A cut can leave a run of a single draw, and that goes through the draw callback. With node 2
    // fading, nodes 0 and 1 merge, node 2 stands alone, and node 3 has nobody left to merge with:
    // "A[0 1]", "A2", "A3". In the same way node 0 is drawn alone when node 1 is no candidate.
    const BatchCase cases[] = {
        {"motion vectors never merge", true, 1, nullptr, nullptr, {"A0", "A1", "A2", "A3"}},
        {"a pass that reads no positions", false, 2, nullptr, nullptr, {"A0", "A1", "A2", "A3"}},
        {"DisableBatching true", false, 1, "True", nullptr, {"A0", "A1", "A2", "A3"}},
        {"DisableBatching while LOD fading, none fading", false, 1, "LODFading", nullptr, {"A[0 1 2 3]"}},
        {"DisableBatching while LOD fading, one fading",
         false,
         1,
         "LODFading",
         [](std::vector<RenderNode>& nodes) { nodes[2].lodFade = 0.5f; },
         {"A[0 1]", "A2", "A3"}},
        {"LOD fading without the tag still merges",
         false,
         1,
         nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[2].lodFade = 0.5f; },
         {"A[0 1 2 3]"}},
        {"a node that is no batching candidate",
         false,
         1,
         nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[1].instancingFlags = 0; },
         {"A0", "A1", "A[2 3]"}},
        {"another batch group",
         false,
         1,
         nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[2].batchGroup = nodes[3].batchGroup = 7; },
         {"A[0 1]", "A[2 3]"}},
        {"a node without a batch callback",
         false,
         1,
         nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[3].batchCallback = nullptr; },
         {"A[0 1 2]", "A3"}},
    };
    for (const BatchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Draws.clear();
        // Fresh nodes come first, then the case's change to them, then the batcher that reads
        // them.
        MakeNodes(4);
        if (c.setUp != nullptr)
            c.setUp(m_Nodes);
        DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, c.motionVectorMode);
        // The cases differ in the kind of pass they apply, so this asks only that it did not fail.
        ASSERT_NE(ApplyPass(batcher, true, c.channelMask, c.disableBatching), -1);
        AddAll(batcher);
        EXPECT_EQ(s_Draws, c.expected);
    }
}

TEST_F(DrawBatcherTest, NodesWithDifferentDrawCallbacksNeverShareABatch)
{
    // Node 4 uses set A again but must not join nodes 0 and 1: merging it backwards would draw it
    // before the set B nodes that were added earlier.
    MakeNodes(5);
    UseSetB(2);
    UseSetB(3);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, false);
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    AddAll(batcher);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A[0 1]", "B[2 3]", "A4"}));
}

TEST_F(DrawBatcherTest, MotionVectorModeUsesTheMotionVectorCallbackOfNodesWithLastFramePositions)
{
    MakeNodes(2);
    // Node 0 keeps its ordinary draw callback and is recorded as A0 even in motion vector mode.
    // Node 1 has both the callback and the renderer flag, and is recorded as M1.
    m_Nodes[1].motionVectorCallback = &DrawMotionVectors;
    m_Nodes[1].renderData.rendererFlags = kRendererFlagKeepsLastFramePositions;
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, true);
    ASSERT_NE(ApplyPass(batcher, true, 1), -1);
    AddAll(batcher);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A0", "M1"}));
}

TEST_F(DrawBatcherTest, ApplyingAnotherPassIssuesTheDrawsOfThePreviousOne)
{
    MakeNodes(4);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, false);
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    batcher.AddDraw(0, 0);
    batcher.AddDraw(1, 0);
    // The held-back draws belong to the pass that was current when they were added, so they must
    // be issued before the new one takes over. The record is checked before anything is added to
    // the second pass.
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A[0 1]"}));
    batcher.AddDraw(2, 0);
    batcher.AddDraw(3, 0);
    batcher.Flush();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A[0 1]", "A[2 3]"}));
}

TEST_F(DrawBatcherTest, AFailedPassDropsItsDrawsAndItsPerDrawPropertiesUntilAnotherPassIsApplied)
{
    MakeNodes(2);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, false);
    // Pass 1 of the test shader cannot draw. The batcher stays usable after the -1 and has to
    // swallow what is added until a pass succeeds.
    EXPECT_EQ(ApplyPass(batcher, false, 1), -1);
    const float value[4] = {1, 2, 3, 4};
    // Set for a draw that will never be issued. If the sheet kept the value, it would leak into
    // the first draw of the next pass that works.
    batcher.GetDrawProperties().SetVector(InternPropertyName("_PerDraw"), value);
    AddAll(batcher);
    EXPECT_TRUE(s_Draws.empty());
    EXPECT_EQ(batcher.GetDrawProperties().GetPropertyCount(), 0);
    EXPECT_FALSE(batcher.GetDrawProperties().HasPendingProperties());
    // The same batcher recovers with the next good pass, and the two draws dropped before do not
    // come back in its batch.
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    AddAll(batcher);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A[0 1]"}));
}

TEST_F(DrawBatcherTest, AnInstancedPassHandsItsDrawsToTheBatchCallbackWithItsLayout)
{
    MakeInstancingNodes(4);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, true, false);
    // The first node's flags stand for all four, since MakeInstancingNodes gives every node the
    // same ones.
    ASSERT_EQ(ApplyInstancedPass(batcher, {"_Color"}, m_Nodes[0].instancingFlags), 1);
    // Applying the pass turns on the instancing keyword in the shared context, before any draw has
    // been added.
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kShaderKeywordInstancingOn));
    ASSERT_TRUE(batcher.IsInstancing());
    EXPECT_EQ(batcher.GetInstancingLayout().m_MaxInstances, 100u);
    AddAll(batcher);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A*[0 1 2 3]"}));
}

TEST_F(DrawBatcherTest, AnInstancedRunIsCutOnlyWhereTheLayoutIsFull)
{
    // Each instance takes its draw item and the seven probe vectors and two lightmap vectors after it, so a run
    // cut at the plain bound of held-back items would make instanced draws of 102 instead of the layout's 1024.
    const InstancedVectors probes = {"korva_SHArArray", "korva_SHAgArray", "korva_SHAbArray", "korva_SHBrArray",
                                     "korva_SHBgArray", "korva_SHBbArray", "korva_SHCArray",  "korva_LightmapSTArray"};
    // The seven probe arrays take one vector each and the lightmap array takes two, so an instance
    // fills ten items with its draw item. At 1024 instances that makes 10240 items in one batch.
    s_ItemsPerInstance = 1 + 7 + 2;
    struct RunCase
    {
        int instances;
        std::vector<int> draws;
    };
    // Below the layout's limit, exactly at it and one above. The single draw left over at 1025 is
    // still issued as an instanced batch of one, not through the draw callback.
    for (const RunCase& c : {RunCase{100, {100}}, RunCase{1024, {1024}}, RunCase{1025, {1024, 1}}})
    {
        SCOPED_TRACE(c.instances);
        s_Draws.clear();
        MakeInstancingNodes(c.instances);
        DrawBatcher batcher(*m_Device, m_Nodes.data(), true, true, false);
        // The layout is made for 1024 instances instead of the default 100, which would cut the
        // longer runs much earlier.
        ASSERT_EQ(ApplyInstancedPass(batcher, probes, m_Nodes[0].instancingFlags, nullptr, 1024), 1);
        ASSERT_EQ(batcher.GetInstancingLayout().m_MaxInstances, 1024u);
        AddAll(batcher);
        std::vector<int> draws;
        for (const std::string& draw : s_Draws)
        {
            ASSERT_EQ(draw.rfind("A*[", 0), 0u) << draw.substr(0, 20);
            // One space fewer than there are instances, so 1024 instances show 1023 spaces.
            draws.push_back(static_cast<int>(std::count(draw.begin(), draw.end(), ' ')) + 1);
        }
        EXPECT_EQ(draws, c.draws);
    }
}

TEST_F(DrawBatcherTest, WhatKeepsAPassFromBeingInstanced)
{
    // Each case takes away one of the four conditions for instancing and leaves the other three in
    // place, so a failure points at the condition that was not checked.
    struct InstancingCase
    {
        const char* name;
        bool allowInstancing;
        bool deviceInstancing;
        bool materialAllows;
        uint32_t nodeFlags;
    };
    const InstancingCase cases[] = {
        {"the loop does not allow it", false, true, true, kRenderNodeDynamicBatchCandidate | kRenderNodeInstancing},
        {"the device has no instancing", true, false, true, kRenderNodeDynamicBatchCandidate | kRenderNodeInstancing},
        {"the material does not enable it", true, true, false, kRenderNodeDynamicBatchCandidate | kRenderNodeInstancing},
        {"the node does not ask for it", true, true, true, kRenderNodeDynamicBatchCandidate},
    };
    for (const InstancingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Draws.clear();
        MakeNodes(3);
        for (RenderNode& node : m_Nodes)
            node.instancingFlags = c.nodeFlags;
        // Assigned rather than added, because the material outlives the loop turn and a flag from
        // one case would otherwise reach the next.
        m_Material.m_Flags = c.materialAllows ? kMaterialInstancingEnabled : 0;
        // Replaces the caps SetUp chose. It has to happen before the pass is applied, since that
        // is where instancing is decided.
        Instancing::ComputeCaps(c.deviceInstancing, 65536, 8);
        DrawBatcher batcher(*m_Device, m_Nodes.data(), true, c.allowInstancing, false);
        // Losing instancing is no failure: the pass still applies, without the keyword, and the
        // three candidates merge through dynamic batching.
        ASSERT_EQ(ApplyInstancedPass(batcher, {"_Color"}, c.nodeFlags), 1);
        EXPECT_FALSE(m_Context.keywords.IsEnabled(kShaderKeywordInstancingOn));
        EXPECT_FALSE(batcher.IsInstancing());
        AddAll(batcher);
        EXPECT_EQ(s_Draws, (std::vector<std::string>{"A[0 1 2]"}));
    }
}

TEST_F(DrawBatcherTest, InstancedDrawsMergeWhereDynamicBatchingWouldDrawThemAlone)
{
    MakeInstancingNodes(3);
    for (RenderNode& node : m_Nodes)
        node.instancingFlags = kRenderNodeInstancing; // no dynamic batching candidates
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, true, false);
    // Two things here would each stop dynamic batching: the nodes are no candidates and the shader
    // sets DisableBatching to "True". Neither may hold back an instanced batch.
    ASSERT_EQ(ApplyInstancedPass(batcher, {"_Color"}, kRenderNodeInstancing, "True"), 1);
    AddAll(batcher);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A*[0 1 2]"}));
}

TEST_F(DrawBatcherTest, EachInstancedDrawCarriesTheBuiltInValuesItsLayoutHoldsPerInstance)
{
    MakeInstancingNodes(2);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, true, false);
    const InstancedVectors probes = {"korva_SHArArray", "korva_SHAgArray", "korva_SHAbArray", "korva_SHBrArray",
                                     "korva_SHBgArray", "korva_SHBbArray", "korva_SHCArray",  "korva_LightmapSTArray"};
    ASSERT_EQ(ApplyInstancedPass(batcher, probes, m_Nodes[0].instancingFlags), 1);
    ASSERT_TRUE(batcher.IsInstancing());
    s_ItemsPerInstance = 1 + 7 + 2; // the draw, seven probe vectors, two lightmap vectors
    // Probes without probe occlusion: the batch callback is told.
    EXPECT_NE(batcher.GetInstancingFlags() & kBatcherProbesWithoutOcclusion, 0);
    // The slots are looked up by the plain names, while the layout was built from the names ending
    // in Array.
    int shAr = -1, lightmapST = -1;
    ASSERT_TRUE(FindBuiltinVector("korva_SHAr", &shAr) && FindBuiltinVector("korva_LightmapST", &lightmapST));
    for (uint32_t i = 0; i < 2; ++i)
    {
        // The state trackers write each node's values to the device before its draw is added.
        float* values = m_Device->GetBuiltinParamValues().vectors[shAr];
        // Both draws write to the same device slots. The batcher must therefore take the values
        // when a draw is added; reading them at the flush would give both instances node 1's
        // values.
        values[0] = 1.0f + static_cast<float>(i);
        m_Device->GetBuiltinParamValues().vectors[lightmapST][2] = static_cast<float>(i);
        batcher.AddDraw(i, 0);
    }
    batcher.Flush();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A*[0 1]"}));
    // Two instances of ten items each: the draw item, seven probe vectors and two lightmap
    // vectors.
    ASSERT_EQ(s_LastBatchItems.size(), 20u);
    for (size_t i = 0; i < 2; ++i)
    {
        // Instance 0 starts at item 0 and instance 1 at item 10. Within an instance item 0 is the
        // draw, items 1 to 7 are the probe vectors, and the lightmap vectors begin at item 8.
        const DrawBatchItem* instance = &s_LastBatchItems[i * 10];
        float sh[4], lightmap[4];
        // The vectors lie in slots typed as draw items, so their bytes are copied out instead of
        // being read through a float pointer.
        std::memcpy(sh, &instance[1], sizeof(sh));
        std::memcpy(lightmap, &instance[8], sizeof(lightmap));
        EXPECT_EQ(sh[0], 1.0f + static_cast<float>(i));
        EXPECT_EQ(lightmap[2], static_cast<float>(i));
    }
}

// The forward loop applies a node's pass before its built-in values are written: the first draw of an instanced
// pass that follows a plain one takes its LOD fade per instance, not as a per-draw value of the whole batch.
TEST_F(DrawBatcherTest, TheForwardLoopWritesANodesBuiltInsForThePassItAppliedForIt)
{
    MakeInstancingNodes(2);
    // Node 0 does not ask for instancing and node 1 does, so the loop has to change from a plain
    // pass to an instanced one between them.
    m_Nodes[0].instancingFlags = kRenderNodeDynamicBatchCandidate;
    m_Nodes[1].lodFade = 0.5f;
    Shader* plain = CreateBatchingTestShader(1, nullptr);
    const InstancedVectors lodFade = {"korva_LODFadeArray"};
    Shader* instanced = CreateBatchingTestShader(1, nullptr, &lodFade);
    // Handing the shaders to the fixture here lets TearDown destroy them along with any others.
    m_Shaders = {plain, instanced};
    SharedMaterialData plainMaterial;
    plainMaterial.m_Shader = plain;
    plainMaterial.m_Owner = 3;
    m_Material.m_Shader = instanced;
    m_Material.m_Owner = 3;
    // The nodes keep pointers into this array, so it has to stay in scope until the loop has run.
    RenderNodeMaterial materials[2] = {{&plainMaterial, -1}, {&m_Material, -1}};
    for (int n = 0; n < 2; ++n)
    {
        m_Nodes[n].materials = &materials[n];
        m_Nodes[n].materialCount = 1;
    }

    // Allocated with KORVA_NEW and given up through Release below, not with a delete. It refers to
    // the fixture's nodes by pointer and must not outlive them.
    RenderLoopContext* context = KORVA_NEW(RenderLoopContext, kMemTempJobAlloc)(nullptr);
    context->visibleNodes = m_Nodes.data();
    context->visibleNodeCount = 2;
    ForwardShaderRenderLoop loop(*context);
    loop.renderFlags = kForwardInstancingAllowed;
    Shader* shaders[2] = {plain, instanced};
    for (uint32_t n = 0; n < 2; ++n)
    {
        // Object n, node n and shader n belong together, and the pass entry pushed below carries
        // the same n.
        RenderObjectData object{};
        object.shader = shaders[n];
        object.nodeIndex = n;
        loop.objects.push_back(object);
        Glimstack::Pass* pass = shaders[n]->GetGlimstackShader()->GetActiveSubShader().GetPass(0);
        loop.passes.push_back(ForwardPassEntry{pass, n, kForwardPassFirst});
    }
    // Drops the calls made while setting up, so the count below covers the loop alone.
    m_Device->ClearLog();
    ExecuteForwardJobs(loop, true, m_Context);
    context->Release();

    // The instanced pass holds a single draw and still goes to the batch callback, unlike a plain
    // run of one.
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A0", "A*[1]"}));
    EXPECT_EQ(m_Device->CountCalls("ApplyShaderProperties"), 0) << "no per-draw built-in values reach the instanced batch";
    int slot = -1;
    ASSERT_TRUE(FindBuiltinVector("korva_LODFade", &slot));
    const float* fade = m_Device->GetBuiltinParamValues().vectors[slot];
    EXPECT_EQ(std::vector<float>(fade, fade + 4), (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
}

TEST_F(DrawBatcherTest, CustomPropertiesBreakAnInstancedBatchOnlyWhenTheLayoutCannotTakeThem)
{
    MakeInstancingNodes(3);
    ShaderPropertySheet red(kMemTempAlloc), green(kMemTempAlloc), textured(kMemTempAlloc);
    const float redValue[4] = {1, 0, 0, 1}, greenValue[4] = {0, 1, 0, 1};
    red.SetVector(InternPropertyName("_Color"), redValue);
    green.SetVector(InternPropertyName("_Color"), greenValue);
    textured.SetVector(InternPropertyName("_Color"), greenValue);
    // The same colour as `green` plus a texture, so the texture is the only thing that can make a
    // difference between those two sheets.
    textured.SetTextureWithID(InternPropertyName("_MainTex"), 5, 2);
    const auto useSheet = [](RenderNode& node, ShaderPropertySheet& sheet, uint32_t hash)
    {
        node.customProperties = &sheet;
        // The hash sits above the lowest bit, which stays 0. The three hashes differ, so no two
        // nodes look as if they shared a sheet.
        node.customPropertiesWord = hash << 1;
    };
    useSheet(m_Nodes[0], red, 1);
    useSheet(m_Nodes[1], green, 2);
    useSheet(m_Nodes[2], textured, 3);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, true, false);
    ASSERT_EQ(ApplyInstancedPass(batcher, {"_Color"}, m_Nodes[0].instancingFlags), 1);
    // The question is asked against the draws already held back, so one has to be added first.
    batcher.AddDraw(0, 0);
    EXPECT_FALSE(batcher.CustomPropertiesBreakBatch(m_Nodes[1], 0)) << "another colour is written per instance";
    batcher.AddDraw(1, 0);
    EXPECT_TRUE(batcher.CustomPropertiesBreakBatch(m_Nodes[2], 0)) << "a texture cannot be written per instance";

    // Without instancing any other sheet breaks the batch.
    m_Material.m_Flags = 0;
    // A second batcher on the same nodes: with the material's flag cleared, its pass is applied
    // without instancing, and the colour that was fine above now breaks the batch.
    DrawBatcher plain(*m_Device, m_Nodes.data(), true, true, false);
    ASSERT_EQ(ApplyInstancedPass(plain, {"_Color"}, m_Nodes[0].instancingFlags), 1);
    plain.AddDraw(0, 0);
    EXPECT_TRUE(plain.CustomPropertiesBreakBatch(m_Nodes[1], 0));
}

TEST_F(DrawBatcherTest, StencilReferencesOnlyMatterToTheStencilComparison)
{
    DrawStateKey a;
    DrawStateKey b = a;
    // The key without stencil ignores this field, so draws that differ only here may share state
    // wherever the stencil value is not used.
    b.stencilRef = 3;
    EXPECT_FALSE(StateKeyDiffers(a, b));
    EXPECT_TRUE(StateKeyDiffersWithStencil(a, b));
    // Going back to an equal key before each change keeps every check about one field.
    b = a;
    b.lightmapIndices = 0x00010002;
    EXPECT_TRUE(StateKeyDiffers(a, b));
    EXPECT_TRUE(StateKeyDiffersWithStencil(a, b));
    b = a;
    // Any address that differs from a's shader will do; it is there to be compared, not to be used
    // as a shader.
    b.shader = reinterpret_cast<const Shader*>(&a); // the shader alone is not part of the comparison
    EXPECT_FALSE(StateKeyDiffersWithStencil(a, b));
}
} // namespace

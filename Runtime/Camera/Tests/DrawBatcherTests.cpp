// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render loops' draw batcher on a recording device: which draws share a submission through the nodes' batch
// callback and which go alone through their draw callback.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyNames.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

namespace
{
// What the fake mesh nodes were asked to draw, in order: "A1" is node 1 drawn alone by callback set A,
// "A[0 1]" nodes 0 and 1 handed to set A's batch callback.
std::vector<std::string> s_Draws;

void RecordAlone(char set, int nodeIndex)
{
    s_Draws.push_back(std::string(1, set) + std::to_string(nodeIndex));
}
void RecordBatch(char set, const RenderNodeBatch& batch)
{
    std::string entry = std::string(1, set) + "[";
    for (int i = 0; i < batch.count; ++i)
        entry += (i != 0 ? " " : "") + std::to_string(batch.items[i].nodeIndex);
    s_Draws.push_back(entry + "]");
}
void DrawAloneA(const RenderNode*, int nodeIndex, uint32_t, int) { RecordAlone('A', nodeIndex); }
void DrawAloneB(const RenderNode*, int nodeIndex, uint32_t, int) { RecordAlone('B', nodeIndex); }
void DrawMotionVectors(const RenderNode*, int nodeIndex, uint32_t, int) { RecordAlone('M', nodeIndex); }
void DrawBatchA(const RenderNode*, const RenderNodeBatch& batch, uint32_t) { RecordBatch('A', batch); }
void DrawBatchB(const RenderNode*, const RenderNodeBatch& batch, uint32_t) { RecordBatch('B', batch); }

// A built shader whose first pass has a vertex program reading `channelMask`; its second pass is a grab pass,
// which applies no programs (no draw may follow it). `disableBatching` is the subshader's tag value or null.
Shader* CreateBatchingTestShader(uint32_t channelMask, const char* disableBatching)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "BATCHED";
    {
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        for (int stage : {1, 2})
        {
            SerializedSubProgram variant;
            variant.m_GpuProgramType = kTestProgramType;
            const char code[] = "ok";
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + 2);
            variant.m_Channels.m_SourceMap = channelMask;
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    subShader.m_Passes.push_back(grab);
    if (disableBatching != nullptr)
        subShader.m_Tags.tags[ShaderTagID::Init("DisableBatching")] = ShaderTagID::Init(disableBatching);
    SerializedShader parsed;
    parsed.m_Name = "Test/Batching";
    parsed.m_SubShaders.push_back(subShader);
    Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    Object::AllocateAndRegisterInstanceID(shader);
    *shader->GetParsedForm() = parsed;
    shader->m_ShaderIsBaked = false;
    shader->AwakeAfterLoadThreaded();
    shader->PostLoad();
    return shader;
}

class DrawBatcherTest : public testing::Test
{
protected:
    void SetUp() override { s_Draws.clear(); }
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroyTestObject(shader);
    }

    // `count` fake mesh nodes that may be batched, drawn by callback set A.
    void MakeNodes(int count)
    {
        m_Nodes.assign(static_cast<size_t>(count), RenderNode{});
        for (RenderNode& node : m_Nodes)
        {
            node.worldMatrix = Matrix4x4f::identity;
            node.renderData = RendererRenderData{};
            node.renderCallback = &DrawAloneA;
            node.batchCallback = &DrawBatchA;
            node.instancingFlags = kRenderNodeDynamicBatchCandidate;
        }
    }
    void UseSetB(int nodeIndex)
    {
        m_Nodes[nodeIndex].renderCallback = &DrawAloneB;
        m_Nodes[nodeIndex].batchCallback = &DrawBatchB;
    }
    // Applies pass 0 (drawing) or 1 (grab, cannot draw) of a new test shader.
    int ApplyPass(DrawBatcher& batcher, bool drawingPass, uint32_t channelMask, const char* disableBatching = nullptr)
    {
        Shader* shader = CreateBatchingTestShader(channelMask, disableBatching);
        m_Shaders.push_back(shader);
        m_Material.m_Shader = shader;
        m_Material.m_Owner = 3;
        const int passIndex = drawingPass ? 0 : 1;
        Glimstack::Pass& pass = *shader->GetGlimstackShader()->GetActiveSubShader().GetPass(passIndex);
        return batcher.ApplyShaderPass(m_Context, m_Material, shader, pass, passIndex, false);
    }
    void AddAll(DrawBatcher& batcher)
    {
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            batcher.AddDraw(static_cast<uint32_t>(i), 0);
        batcher.Flush();
    }

    ScopedShaderTestDevice m_Device;
    ShaderGlobalContext m_Context;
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
    batcher.Flush(); // nothing pending: nothing drawn
    EXPECT_EQ(s_Draws.size(), 1u);
}

TEST_F(DrawBatcherTest, ALongRunReachesTheBatchCallbackInBoundedPieces)
{
    const int count = static_cast<int>(DrawBatcher::kMaxPendingDraws) + 3;
    MakeNodes(count);
    DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, false);
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    AddAll(batcher);
    ASSERT_EQ(s_Draws.size(), 2u);
    EXPECT_EQ(s_Draws[0].rfind("A[0 1 2 ", 0), 0u) << s_Draws[0].substr(0, 40);
    EXPECT_EQ(std::count(s_Draws[0].begin(), s_Draws[0].end(), ' '), static_cast<long>(DrawBatcher::kMaxPendingDraws) - 1);
    EXPECT_EQ(s_Draws[1], "A[1024 1025 1026]");
}

TEST_F(DrawBatcherTest, BatchingDecisions)
{
    struct BatchCase
    {
        const char* name;
        bool motionVectorMode;
        uint32_t channelMask;
        const char* disableBatching;
        void (*setUp)(std::vector<RenderNode>& nodes);
        std::vector<std::string> expected;
    };
    const BatchCase cases[] = {
        {"motion vectors never merge", true, 1, nullptr, nullptr, {"A0", "A1", "A2", "A3"}},
        {"a pass that reads no positions", false, 2, nullptr, nullptr, {"A0", "A1", "A2", "A3"}},
        {"DisableBatching true", false, 1, "True", nullptr, {"A0", "A1", "A2", "A3"}},
        {"DisableBatching while LOD fading, none fading", false, 1, "LODFading", nullptr, {"A[0 1 2 3]"}},
        {"DisableBatching while LOD fading, one fading", false, 1, "LODFading",
         [](std::vector<RenderNode>& nodes) { nodes[2].lodFade = 0.5f; }, {"A[0 1]", "A2", "A3"}},
        {"LOD fading without the tag still merges", false, 1, nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[2].lodFade = 0.5f; }, {"A[0 1 2 3]"}},
        {"a node that is no batching candidate", false, 1, nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[1].instancingFlags = 0; }, {"A0", "A1", "A[2 3]"}},
        {"another batch group", false, 1, nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[2].batchGroup = nodes[3].batchGroup = 7; }, {"A[0 1]", "A[2 3]"}},
        {"a node without a batch callback", false, 1, nullptr,
         [](std::vector<RenderNode>& nodes) { nodes[3].batchCallback = nullptr; }, {"A[0 1 2]", "A3"}},
    };
    for (const BatchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Draws.clear();
        MakeNodes(4);
        if (c.setUp != nullptr)
            c.setUp(m_Nodes);
        DrawBatcher batcher(*m_Device, m_Nodes.data(), true, false, c.motionVectorMode);
        ASSERT_NE(ApplyPass(batcher, true, c.channelMask, c.disableBatching), -1);
        AddAll(batcher);
        EXPECT_EQ(s_Draws, c.expected);
    }
}

TEST_F(DrawBatcherTest, NodesWithDifferentDrawCallbacksNeverShareABatch)
{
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
    EXPECT_EQ(ApplyPass(batcher, false, 1), -1);
    const float value[4] = {1, 2, 3, 4};
    batcher.GetDrawProperties().SetVector(InternPropertyName("_PerDraw"), value);
    AddAll(batcher);
    EXPECT_TRUE(s_Draws.empty());
    EXPECT_EQ(batcher.GetDrawProperties().GetPropertyCount(), 0);
    EXPECT_FALSE(batcher.GetDrawProperties().HasPendingProperties());
    ASSERT_EQ(ApplyPass(batcher, true, 1), 1);
    AddAll(batcher);
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"A[0 1]"}));
}

TEST_F(DrawBatcherTest, StencilReferencesOnlyMatterToTheStencilComparison)
{
    DrawStateKey a;
    DrawStateKey b = a;
    b.stencilRef = 3;
    EXPECT_FALSE(StateKeyDiffers(a, b));
    EXPECT_TRUE(StateKeyDiffersWithStencil(a, b));
    b = a;
    b.lightmapIndices = 0x00010002;
    EXPECT_TRUE(StateKeyDiffers(a, b));
    EXPECT_TRUE(StateKeyDiffersWithStencil(a, b));
    b = a;
    b.shader = reinterpret_cast<const Shader*>(&a); // the shader alone is not part of the comparison
    EXPECT_FALSE(StateKeyDiffersWithStencil(a, b));
}
} // namespace

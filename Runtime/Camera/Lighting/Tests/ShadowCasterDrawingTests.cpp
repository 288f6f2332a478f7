// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render jobs that draw a light's shadow casters into one pass of its map: how casters are gathered, keyed,
// split over jobs, sorted and drawn, on a recording device with hand-made caster nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/ShadowCasterDrawing.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

namespace
{
// What the caster nodes were asked to draw, in order: "node:normal-bias z:forced cull mode".
std::vector<std::string> s_CasterDraws;
int s_CasterBiasSlot = -1;

void RecordCasterDraw(const RenderNode*, int nodeIndex, uint32_t, int)
{
    const float z = GetGfxDevice().GetBuiltinParamValues().vectors[s_CasterBiasSlot][2];
    s_CasterDraws.push_back(std::to_string(nodeIndex) + ":" + std::to_string(static_cast<int>(z)));
}

class ShadowCasterDrawingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_CasterDraws.clear();
        s_CasterBiasSlot = BuiltinVectorSlot("korva_LightShadowBias");
        m_Shader = CreateTestShaderWithCaster("Test/CasterDrawing", true);
        m_Plain = CreateTestShaderWithCaster("Test/CasterDrawingPlain", false);
        m_Material.m_Shader = m_Shader;
        m_Material.m_Owner = 5;
        m_OtherMaterial.m_Shader = m_Shader;
        m_OtherMaterial.m_Owner = 6;
        m_PlainMaterial.m_Shader = m_Plain;
        m_PlainMaterial.m_Owner = 7;
        // Normal bias 8 as the pass would have set it.
        SetBuiltinVector(*m_Device, s_CasterBiasSlot, -1.0f, 1.0f, 8.0f, 0.0f);
    }
    void TearDown() override
    {
        DestroyTestObject(m_Shader);
        DestroyTestObject(m_Plain);
    }
    // A unit caster at `x` (along the camera's view, +Z ahead), drawn by its own draw callback alone.
    void AddNode(float x, float z, SharedMaterialData* material, uint32_t rendererType = kRendererMesh, int castMode = 1)
    {
        RenderNode node{};
        node.worldMatrix = Matrix4x4f::identity;
        node.worldMatrix.SetTranslate(Vector3f(x, 0, z));
        node.worldBounds = AABB(Vector3f(x, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        node.renderData = RendererRenderData{};
        node.renderData.rendererFlags = rendererType | (static_cast<uint32_t>(castMode) << kRendererFlagCastShadowsShift);
        node.renderCallback = &RecordCasterDraw;
        m_Slots.push_back(RenderNodeMaterial{material, -1});
        node.materialCount = 1;
        m_Nodes.push_back(node);
    }
    // Points each node at its material slot (the slot vector is complete by now).
    ShadowCasterDrawSet MakeSet()
    {
        for (size_t n = 0; n < m_Nodes.size(); ++n)
            m_Nodes[n].materials = &m_Slots[n];
        ShadowCasterDrawSet set(m_Nodes.data(), static_cast<int>(m_Nodes.size()));
        GatherShadowCasterRanges(set);
        return set;
    }

    ScopedShaderTestDevice m_Device;
    ShaderGlobalContext m_Context;
    Shader* m_Shader = nullptr;
    Shader* m_Plain = nullptr;
    SharedMaterialData m_Material;
    SharedMaterialData m_OtherMaterial;
    SharedMaterialData m_PlainMaterial;
    std::vector<RenderNode> m_Nodes;
    std::vector<RenderNodeMaterial> m_Slots;
};

TEST(ShadowCasterDrawing, KeyChangesBreakTheBatchByTheirMostSignificantField)
{
    const uint64_t base = (uint64_t{5} << kShadowCasterKeyMaterialShift) | 0x1234;
    struct Case
    {
        const char* name;
        uint64_t key;
        int reason;
    };
    const Case cases[] = {
        {"only the depth differs", base ^ 0xFF, kShadowCasterBatchJoins},
        {"the sorting word differs", base ^ (uint64_t{3} << 24), kShadowCasterBatchJoins},
        {"only the winding", base ^ (uint64_t{1} << kShadowCasterKeyWindingBit), kShadowCasterBatchBreakWinding},
        {"the material", base ^ (uint64_t{1} << 50), kShadowCasterBatchBreakMaterial},
        {"material and winding", base ^ (uint64_t{1} << 50) ^ (uint64_t{1} << 39), kShadowCasterBatchBreakMaterial},
        {"two-sided", base ^ (uint64_t{1} << kShadowCasterKeyTwoSidedBit), kShadowCasterBatchBreakTwoSided},
        {"two-sided and material", base ^ (uint64_t{1} << 63) ^ (uint64_t{1} << 41), kShadowCasterBatchBreakTwoSided},
        {"bit 62 alone", base ^ (uint64_t{1} << 62), kShadowCasterBatchBreakState},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadowCasterKeyBreak(base, c.key), c.reason) << c.name;
}

TEST(ShadowCasterDrawing, RangesAreSplitOverAtMostOneJobPer128)
{
    struct Case
    {
        int ranges;
        int renderJobs;
        int jobs;
    };
    const Case cases[] = {{0, 4, 0}, {1, 4, 1}, {128, 4, 1}, {129, 4, 2}, {1000, 4, 4}, {1000, 1, 1}, {5, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ShadowCasterJobsPerPass(c.ranges, c.renderJobs), c.jobs) << c.ranges << " ranges, " << c.renderJobs << " jobs";
    // 10 ranges over 3 jobs: 3, 3 and the last one 4.
    EXPECT_EQ(ShadowCasterJobFirstRange(10, 3, 0), 0);
    EXPECT_EQ(ShadowCasterJobFirstRange(10, 3, 1), 3);
    EXPECT_EQ(ShadowCasterJobFirstRange(10, 3, 2), 6);
    EXPECT_EQ(ShadowCasterJobFirstRange(10, 3, 3), 10);
}

TEST_F(ShadowCasterDrawingTest, TheKeyHoldsDepthSubmeshSortingWordWindingMaterialAndTwoSidedness)
{
    AddNode(0, 5, &m_Material);
    MakeSet();
    RenderNode& node = m_Nodes[0];
    const ShadowCasterEntry caster{3, 0, m_Shader, &m_Material};
    // A clip matrix that maps world z to clip z / w = z / 10.
    Matrix4x4f clip = Matrix4x4f::identity;
    clip.Get(2, 2) = 0.1f;
    const uint64_t plain = MakeShadowCasterSortKey(node, node.worldBounds, caster, clip);
    EXPECT_EQ(plain & 0xFFFF, static_cast<uint64_t>(0.5f * 16383.0f)) << "the box centre's depth";
    EXPECT_EQ((plain >> 16) & 0xFF, 3u) << "the caster's submesh";
    EXPECT_EQ((plain >> 24) & 0x7FFF, 0x8000u & 0x7FFF) << "the default sorting word";
    EXPECT_EQ((plain >> kShadowCasterKeyMaterialShift) & 0x3FFFFF, 5u);
    EXPECT_EQ(plain >> kShadowCasterKeyWindingBit & 1u, 0u);
    EXPECT_EQ(plain >> kShadowCasterKeyTwoSidedBit, 0u);

    node.transformType = 4;
    node.renderData.rendererFlags = kRendererMesh | (2u << kRendererFlagCastShadowsShift);
    node.renderData.subMeshCount = 2;
    node.renderData.firstSubMesh = 9;
    const uint64_t batched = MakeShadowCasterSortKey(node, node.worldBounds, caster, clip);
    EXPECT_EQ(batched & 0xFFFFFF, 9u) << "a static batch sorts by its first submesh, without depth";
    EXPECT_EQ(batched >> kShadowCasterKeyWindingBit & 1u, 1u);
    EXPECT_EQ(batched >> kShadowCasterKeyTwoSidedBit, 1u);
}

TEST_F(ShadowCasterDrawingTest, GatheringKeepsCasterPassesAndDrawableTransformsOnly)
{
    AddNode(0, 5, &m_Material);
    AddNode(1, 5, &m_PlainMaterial); // no shadow-caster pass
    AddNode(2, 5, &m_Material);
    AddNode(3, 5, nullptr); // empty slot
    const ShadowCasterDrawSet set = MakeSet();
    m_Nodes[2].worldMatrix.Get(1, 1) = 0.0f; // flattened after gathering: not re-gathered here
    ASSERT_EQ(set.ranges.size(), 2u);
    EXPECT_EQ(set.ranges[0].nodeIndex, 0);
    EXPECT_EQ(set.ranges[1].nodeIndex, 2);
    EXPECT_EQ(set.ranges[1].cascadeMask, 1u);
    EXPECT_EQ(set.ranges[1].endCaster - set.ranges[1].firstCaster, 1u);

    ShadowCasterDrawSet again(m_Nodes.data(), static_cast<int>(m_Nodes.size()));
    GatherShadowCasterRanges(again);
    ASSERT_EQ(again.ranges.size(), 1u) << "a caster scaled to nothing is left out";
    EXPECT_EQ(again.ranges[0].nodeIndex, 0);
}

// Casters draw sorted: one-sided before two-sided (culling forced off for them, restored after), by material, and
// by depth within a material. Strips (renderer types 5 to 8) take no normal bias; the bias comes back for the next
// mesh and, with the device's matrices, as it was after the pass.
TEST_F(ShadowCasterDrawingTest, CastersDrawInKeyOrderWithTheirBiasAndCullState)
{
    AddNode(0, 9, &m_Material, kRendererMesh, 2); // two-sided
    AddNode(1, 8, &m_OtherMaterial);
    AddNode(2, 7, &m_Material);
    AddNode(3, 2, &m_Material, kRendererTrail);
    AddNode(4, 3, &m_Material, kRendererLine);
    AddNode(5, 4, &m_Material, kRendererSkinnedMesh);
    ShadowCasterDrawSet set = MakeSet();
    set.cameraWorldToClip.Get(2, 2) = 0.1f; // depth z / 10
    const Matrix4x4f view = Matrix4x4f::identity;
    m_Device->SetViewMatrix(view);
    m_Device->ClearLog();
    EXPECT_EQ(ExecuteShadowCasterJobs(*m_Device, set, 0, 0, m_Context), 1);
    const std::vector<std::string> expected = {"3:0", "4:0", "5:8", "2:8", "1:8", "0:8"};
    EXPECT_EQ(s_CasterDraws, expected);
    const std::vector<std::string>& log = m_Device->GetLog();
    int forcedOff = -1, restored = -1;
    for (int i = 0; i < static_cast<int>(log.size()); ++i)
    {
        if (log[static_cast<size_t>(i)] == "SetForceCullMode(0)")
            forcedOff = i;
        if (log[static_cast<size_t>(i)] == "SetForceCullMode(-1)")
            restored = i;
    }
    EXPECT_GE(forcedOff, 0) << "culling off for the two-sided caster";
    EXPECT_GT(restored, forcedOff);
    EXPECT_FLOAT_EQ(m_Device->GetBuiltinParamValues().vectors[s_CasterBiasSlot][2], 8.0f);
    float bias = -1.0f, slope = -1.0f;
    m_Device->GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 0.0f);
    EXPECT_EQ(slope, 0.0f);
}

// A directional pass draws the ranges whose cascade mask holds its bit; a point light's face the ranges inside its
// four side planes.
TEST_F(ShadowCasterDrawingTest, PassesDrawOnlyTheirCascadesAndFacesCasters)
{
    AddNode(0, 5, &m_Material);
    AddNode(0, -5, &m_Material);
    ShadowCasterDrawSet set = MakeSet();
    set.ranges[0].cascadeMask = 1;
    set.ranges[1].cascadeMask = 2 | 4;
    const struct
    {
        uint32_t bit;
        std::vector<std::string> drawn;
    } cascades[] = {{1, {"0:8"}}, {2, {"1:8"}}, {4, {"1:8"}}, {8, {}}};
    for (const auto& c : cascades)
    {
        s_CasterDraws.clear();
        ExecuteShadowCasterJobs(*m_Device, set, 0, c.bit, m_Context);
        EXPECT_EQ(s_CasterDraws, c.drawn) << "cascade bit " << c.bit;
    }

    // A light at the origin: the +Z face (4) sees node 0, the -Z face (5) node 1, the +X face (0) neither.
    const PointShadowFaces faces = SetupPointShadowFaces(Vector3f(0, 0, 0), 10.0f, 0.1f);
    set.pointFaces = true;
    for (int face = 0; face < kShadowCubeFaceCount; ++face)
        set.faceWorldToClip[face] = Matrix4x4f(faces.projection).MultiplyBy(faces.view[face]);
    const struct
    {
        int face;
        std::vector<std::string> drawn;
    } faceCases[] = {{0, {}}, {4, {"0:8"}}, {5, {"1:8"}}};
    for (const auto& c : faceCases)
    {
        s_CasterDraws.clear();
        ExecuteShadowCasterJobs(*m_Device, set, c.face, 0, m_Context);
        EXPECT_EQ(s_CasterDraws, c.drawn) << "face " << c.face;
    }
}

TEST_F(ShadowCasterDrawingTest, NoRangesRunNoJob)
{
    AddNode(0, 5, &m_PlainMaterial);
    const ShadowCasterDrawSet set = MakeSet();
    EXPECT_TRUE(set.ranges.empty());
    EXPECT_EQ(ExecuteShadowCasterJobs(*m_Device, set, 0, 0, m_Context), 0);
    EXPECT_TRUE(s_CasterDraws.empty());
}
} // namespace

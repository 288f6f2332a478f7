// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// LOD groups in culling: a camera's pass shows the renderers of the LOD its group selects, with the quality level's
// LOD bias and maximum level, and the render nodes carry the cross-fade share of each renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Graphics/LOD/LODManager.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/ManualPlatformClock.h"

namespace
{
struct LODCullingNode
{
    int32_t instanceID;
    float lodFade;
};

// The camera at the origin looks along +Z with a 60-degree lens. One LOD group of world size 1 with LOD heights
// 0.5 and 0.1 (thresholds 2 and 10) and one renderer per LOD, both at the group's reference point.
class LODCullingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh manager: no group records or camera data of other tests.
        DestroyLODManager();
        CreateLODManager();
        m_Camera = CreateTestCameraObject("LOD camera");
        m_Objects.push_back(m_Camera->GetGameObjectPtr());
        m_Group = GetLODManagerPtr()->AddGroup();
        m_Fine = MakeRenderer("LOD 0", 0x1);
        m_Coarse = MakeRenderer("LOD 1", 0x2);
        GetRenderManager().SetCameraRenderFunction(&Record, this);
    }
    void TearDown() override
    {
        GetRenderManager().SetCameraRenderFunction(&RenderCameraFromPass, nullptr); // what the camera class installs
        SetManagerInTable(kManagerQualitySettings, nullptr);
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        GetRendererScene().NotifyBecameInvisible();
        GetRendererScene().NotifyBecameInvisible();
        DestroyLODManager();
        CreateLODManager();
    }
    RenderTestRenderer* MakeRenderer(const char* name, uint8_t lodMask)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(renderer->GetGameObjectPtr());
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)));
        renderer->SetLODGroupMembership(m_Group, lodMask);
        return renderer;
    }
    // Both renderers and the group's reference point `distance` ahead of the camera.
    void PlaceGroup(float distance, float lod0FadeWidth = 0.0f)
    {
        for (RenderTestRenderer* renderer : {m_Fine, m_Coarse})
            static_cast<Transform*>(renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()))
                ->SetPosition(Vector3f(0, 0, distance));
        LODGroupDescription description;
        description.fadeMode = lod0FadeWidth > 0.0f ? kLODFadeModeCrossFade : kLODFadeModeNone;
        description.lodCount = 2;
        description.levels[0] = {0.5f, lod0FadeWidth, 1};
        description.levels[1] = {0.1f, 0.0f, 1};
        GetLODManagerPtr()->UpdateGroup(m_Group, description, Vector3f(0, 0, distance), 1.0f);
    }
    // One on-screen pass; the camera's LOD state is evaluated again only after a millisecond of real time.
    std::vector<LODCullingNode> RenderFrame()
    {
        m_Clock.Advance(0.1);
        m_Nodes.clear();
        GetRenderManager().RenderCameras(0);
        return m_Nodes;
    }
    static void Record(Camera&, CullResults& results, void* userData)
    {
        auto* test = static_cast<LODCullingTest*>(userData);
        RenderNodeQueue queue(kMemRenderer);
        PrepareSceneRenderNodes(queue, results.GetVisibleParts());
        for (int i = 0; i < queue.GetNodeCount(); ++i)
            test->m_Nodes.push_back({queue.GetNode(i).instanceID, queue.GetNode(i).lodFade});
    }
    std::vector<int32_t> Shown(const std::vector<LODCullingNode>& nodes) const
    {
        std::vector<int32_t> ids;
        for (const LODCullingNode& node : nodes)
            ids.push_back(node.instanceID);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<int32_t> Ids(std::initializer_list<RenderTestRenderer*> renderers) const
    {
        std::vector<int32_t> ids;
        for (RenderTestRenderer* renderer : renderers)
            ids.push_back(renderer->GetInstanceID());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    ManualPlatformClock m_Clock{10.0};
    Camera* m_Camera = nullptr;
    uint32_t m_Group = 0;
    RenderTestRenderer* m_Fine = nullptr;
    RenderTestRenderer* m_Coarse = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<LODCullingNode> m_Nodes;
};

TEST_F(LODCullingTest, TheSceneNodesCarryTheGroupAndMaskAndLeavingTheGroupClearsThem)
{
    const RendererSceneNode& node = GetRendererScene().GetNode(m_Coarse->GetSceneHandle());
    EXPECT_EQ(node.flags & kSceneNodeLODGroupIndexMask, m_Group);
    EXPECT_EQ(node.lodMask, 0x2);
    EXPECT_EQ(node.lodManagerIndex, 0);
    m_Coarse->SetLODGroupMembership(0, 0x2);
    EXPECT_EQ(node.flags & kSceneNodeLODGroupIndexMask, 0u);
    EXPECT_EQ(node.lodMask, 0);
}

TEST_F(LODCullingTest, TheDistanceSelectsWhichRendererAFrameShows)
{
    struct Case
    {
        float distance;
        std::vector<RenderTestRenderer*> shown;
    };
    const Case cases[] = {
        {1.0f, {m_Fine}},   // v = 1.1547: LOD 0
        {5.0f, {m_Coarse}}, // v = 5.77: LOD 1
        {10.0f, {}},        // v = 11.5: beyond the cull distance
    };
    for (const Case& c : cases)
    {
        PlaceGroup(c.distance);
        std::vector<int32_t> expected;
        for (RenderTestRenderer* renderer : c.shown)
            expected.push_back(renderer->GetInstanceID());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Shown(RenderFrame()), expected) << "distance " << c.distance;
    }
    // A renderer outside every group is not touched by the selection.
    m_Fine->SetLODGroupMembership(0, 0);
    EXPECT_EQ(Shown(RenderFrame()), Ids({m_Fine}));
}

TEST_F(LODCullingTest, TheQualityLevelsBiasAndMaximumLevelApply)
{
    SettingsTestObject<QualitySettings> quality;
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(3));
    levels[0].lodBias = 2.0f;
    levels[0].maximumLODLevel = 0;
    quality->SetLevels(levels, 0);
    SetManagerInTable(kManagerQualitySettings, &*quality);

    // Bias 2 halves the value: at distance 10 LOD 1 shows instead of nothing.
    PlaceGroup(10.0f);
    EXPECT_EQ(Shown(RenderFrame()), Ids({m_Coarse}));
    EXPECT_FLOAT_EQ(GetLODManagerPtr()->GetLODBias(), 2.0f);

    // Maximum level 1 never shows LOD 0, even right in front of the camera.
    levels[0].maximumLODLevel = 1;
    quality->SetLevels(levels, 0);
    PlaceGroup(1.0f);
    EXPECT_EQ(Shown(RenderFrame()), Ids({m_Coarse}));

    // The lowest level the shipped content keeps raises a lower maximum level.
    levels[0].maximumLODLevel = 0;
    quality->SetLevels(levels, 0);
    quality->SetStrippedMaximumLODLevel(1);
    EXPECT_EQ(Shown(RenderFrame()), Ids({m_Coarse}));
    quality->SetStrippedMaximumLODLevel(0);
    EXPECT_EQ(Shown(RenderFrame()), Ids({m_Fine}));
}

TEST_F(LODCullingTest, InsideAFadeBandBothLODsShowWithComplementaryFades)
{
    // LOD 0's transition width 0.5 gives a band of 2 - 1 / 0.75 = 0.6667 below threshold 2; at distance 1.3
    // (v = 1.5011) the group fades 0.7483 of the way.
    PlaceGroup(1.3f, 0.5f);
    const std::vector<LODCullingNode> nodes = RenderFrame();
    ASSERT_EQ(nodes.size(), 2u);
    for (const LODCullingNode& node : nodes)
    {
        const float expected = node.instanceID == m_Fine->GetInstanceID() ? 0.7483f : 1.0f - 0.7483f;
        EXPECT_NEAR(node.lodFade, expected, 1e-3f) << "renderer " << node.instanceID;
    }
}

TEST_F(LODCullingTest, ADestroyedCameraDropsItsLODData)
{
    PlaceGroup(1.0f);
    RenderFrame();
    EXPECT_EQ(GetLODManagerPtr()->GetCameraDataCount(), 1);
    DestroyTestGameObject(m_Camera->GetGameObjectPtr());
    m_Objects.erase(m_Objects.begin());
    EXPECT_EQ(GetLODManagerPtr()->GetCameraDataCount(), 0);
}
} // namespace

// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A camera's culling finds the shadow casters of its shadow-casting lights: renderers set to cast shadows that can
// throw a shadow into the view, whether the camera sees them or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
class ShadowCasterCullingJobsTest : public LightTestFixture
{
protected:
    void SetUp() override
    {
        m_Camera = CreateTestCameraObject("camera"); // at the origin, looking along +Z
        m_Objects.push_back(m_Camera->GetGameObjectPtr());
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        levels.push_back(MakeDefaultQualitySetting(0));
        levels[0].shadows = 1;
        levels[0].shadowDistance = 50.0f;
        m_Quality->SetLevels(levels, 0);
        SetManagerInTable(kManagerQualitySettings, &*m_Quality);
    }
    void TearDown() override
    {
        SetManagerInTable(kManagerQualitySettings, nullptr);
        LightTestFixture::TearDown();
        GetRendererScene().NotifyBecameInvisible();
        GetRendererScene().NotifyBecameInvisible();
    }
    RenderTestRenderer* MakeRenderer(const char* name, const Vector3f& position, int castShadows)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(renderer->GetGameObjectPtr());
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        renderer->SetCastShadows(castShadows);
        static_cast<Transform*>(renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        return renderer;
    }
    static std::vector<BaseRenderer*> Renderers(const CullResults& results, const CullingVisibleList* lists)
    {
        std::vector<BaseRenderer*> out;
        for (int part = 0; part < kCullingScenePartCount; ++part)
            for (int i = 0; i < lists[part].count; ++i)
                out.push_back(results.parameters.renderers[part].nodes[lists[part].indices[i]].renderer);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<BaseRenderer*> Sorted(std::vector<BaseRenderer*> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    Camera* m_Camera = nullptr;
    SettingsTestObject<QualitySettings> m_Quality;
};

TEST_F(ShadowCasterCullingJobsTest, ADirectionalLightsCastersAreTheRenderersThatCanShadowTheView)
{
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    sun->SetShadowType(kShadowsHard);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "unshadowed");
    RenderTestRenderer* inView = MakeRenderer("in view", Vector3f(0, 0, 10), 1);
    RenderTestRenderer* above = MakeRenderer("above the view", Vector3f(0, 30, 10), 1);
    RenderTestRenderer* shadowsOnly = MakeRenderer("shadows only", Vector3f(2, 0, 10), 3);
    MakeRenderer("beside the view", Vector3f(100, 0, 10), 1);
    MakeRenderer("below the view", Vector3f(0, -30, 10), 1);
    RenderTestRenderer* noShadows = MakeRenderer("casts no shadows", Vector3f(0, 0, 12), 0);

    CullResults results;
    m_Camera->Cull(results);
    results.SyncJobs();
    const ShadowCasterCullingResults* shadows = results.FindShadowCasters();
    ASSERT_NE(shadows, nullptr);
    ASSERT_EQ(shadows->lights.size(), 1u) << "only the light with shadows";
    const LightShadowCasters& casters = shadows->lights[0];
    const ActiveLight& record = results.activeLights.lights[static_cast<size_t>(casters.activeLightIndex)];
    EXPECT_EQ(record.lightData, &sun->GetSharedLightData());
    EXPECT_EQ(record.shadowIndex, 0);
    EXPECT_EQ(shadows->context.shadowDistance, 50.0f);

    EXPECT_EQ(Renderers(results, casters.casters), Sorted({inView, above, shadowsOnly}));
    EXPECT_EQ(Renderers(results, results.visible), Sorted({inView, noShadows})) << "the camera never sees shadows-only";
}

TEST_F(ShadowCasterCullingJobsTest, NoCasterCullingWithoutShadowsInTheQualityLevelOrBeyondTheShadowDistance)
{
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    sun->SetShadowType(kShadowsHard);
    Light* lamp = MakeLight(kLightPoint, Vector3f(0, 0, 80), Vector3f(0, 0, 1), "lamp beyond the shadow distance");
    lamp->SetShadowType(kShadowsHard);
    lamp->SetRange(5.0f);
    MakeRenderer("in view", Vector3f(0, 0, 10), 1);
    {
        CullResults results;
        m_Camera->Cull(results);
        results.SyncJobs();
        ASSERT_NE(results.FindShadowCasters(), nullptr);
        ASSERT_EQ(results.FindShadowCasters()->lights.size(), 1u) << "the point light lies beyond the shadow distance";
        EXPECT_EQ(results.activeLights.lights[1].shadowIndex, -1);
    }
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(0));
    levels[0].shadows = 0;
    m_Quality->SetLevels(levels, 0);
    CullResults results;
    m_Camera->Cull(results);
    ASSERT_NE(results.FindShadowCasters(), nullptr);
    EXPECT_TRUE(results.FindShadowCasters()->lights.empty());
    EXPECT_EQ(results.activeLights.lights[0].shadowIndex, -1);
}
} // namespace

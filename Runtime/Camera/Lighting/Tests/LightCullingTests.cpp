// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A camera at the origin looking along +Z: 90° field of view, near 0.3, far 100.
class LightCullingTest : public LightTestFixture
{
protected:
    void SetUp() override
    {
        Matrix4x4f projection;
        projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
        Matrix4x4f view = Matrix4x4f::identity;
        view.m_Data[10] = -1.0f; // camera space looks down -Z
        m_WorldToClip = projection;
        m_WorldToClip.MultiplyBy(view);
        ExtractProjectionPlanes(m_WorldToClip, m_Planes);
        m_Parameters.planes = m_Planes;
        m_Parameters.planeCount = 6;
        m_Parameters.worldToClip = m_WorldToClip;
        m_Parameters.eyePlane = Plane(Vector3f(0, 0, 1), 0.0f);
        m_Parameters.nearDistance = 0.3f;
        m_Parameters.farDistance = 100.0f;
    }

    Matrix4x4f m_WorldToClip;
    Plane m_Planes[6];
    LightCullingParameters m_Parameters;
};
} // namespace

TEST_F(LightCullingTest, PointLightsOutsideAPlaneFadeOverOneRadiusThenAreCulled)
{
    // The left plane of a 90° frustum is x = -z; the light sits at depth 20, to the left of it.
    struct Case
    {
        float radiiOutside;
        int visible;
        int fading;
        float fade;
    };
    const Case cases[] = {{0.5f, 1, 0, 1.0f}, {1.5f, 0, 1, 0.5f}, {2.0f, 0, 0, 0.0f}, {2.5f, 0, 0, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radiiOutside);
        const float range = 2.0f;
        const float outside = c.radiiOutside * range;
        // Distance to the plane x + z = 0 (normal (1, 0, 1) / sqrt 2) of the point (-20 - d sqrt 2, 0, 20) is -d.
        Light* light = MakeLight(kLightPoint, Vector3f(-20.0f - outside * std::sqrt(2.0f), 0, 20.0f));
        light->SetRange(range);
        ActiveLights lights;
        CullLights(m_Parameters, lights);
        EXPECT_EQ(lights.visiblePointCount, c.visible);
        EXPECT_EQ(lights.fadingPointCount, c.fading);
        if (c.fading == 1)
        {
            ASSERT_EQ(lights.lights.size(), 1u);
            EXPECT_NEAR(lights.lights[0].fade, c.fade, 1e-4f);
            EXPECT_EQ(lights.lights[0].isFading, 1);
            EXPECT_EQ(lights.lights[0].screenRects[0], Rectf(0, 0, 0, 0));
        }
        TearDown();
    }
}

// More local lights than one culling job takes run in several jobs: the records keep the lights' order, visible ones
// (every third light, with a screen rectangle) first, then the fading ones with their fades; culled ones are gone.
TEST_F(LightCullingTest, ManyLocalLightsAreCulledInJobsAndKeepTheirOrder)
{
    constexpr int kLightCount = 40; // three ranges of at most 16
    std::vector<const SharedLightData*> visible, fading;
    for (int i = 0; i < kLightCount; ++i)
    {
        const float range = 1.0f + 0.01f * static_cast<float>(i);
        const float outside = (i % 3 == 0 ? 0.0f : i % 3 == 1 ? 1.5f : 3.0f) * range;
        Light* light = MakeLight(kLightPoint, Vector3f(-20.0f - outside * std::sqrt(2.0f), 0, 20.0f));
        light->SetRange(range);
        if (i % 3 == 0)
            visible.push_back(&light->GetSharedLightData());
        else if (i % 3 == 1)
            fading.push_back(&light->GetSharedLightData());
    }
    ActiveLights lights;
    CullLights(m_Parameters, lights);
    ASSERT_EQ(lights.visiblePointCount, static_cast<int>(visible.size()));
    ASSERT_EQ(lights.fadingPointCount, static_cast<int>(fading.size()));
    ASSERT_EQ(lights.lights.size(), visible.size() + fading.size());
    for (size_t i = 0; i < visible.size(); ++i)
    {
        EXPECT_EQ(lights.lights[i].lightData, visible[i]) << i;
        EXPECT_GT(lights.lights[i].screenRects[0].width, 0.0f) << i;
    }
    for (size_t i = 0; i < fading.size(); ++i)
    {
        const ActiveLight& record = lights.lights[visible.size() + i];
        EXPECT_EQ(record.lightData, fading[i]) << i;
        EXPECT_NEAR(record.fade, 0.5f, 1e-3f) << i;
    }
}

TEST_F(LightCullingTest, SpotLightIsTestedWithTheSphereAroundItsCone)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 20), Vector3f(0, 0, 1));
    spot->SetRange(10.0f);
    spot->SetSpotAngle(60.0f);
    ActiveLights lights;
    CullLights(m_Parameters, lights);
    ASSERT_EQ(lights.visibleSpotCount, 1);
    EXPECT_NEAR(lights.lights[0].sphereRadius, 11.547f, 1e-3f); // 10 / cos 30°
    EXPECT_EQ(lights.lights[0].lightType, kLightSpot);
}

TEST_F(LightCullingTest, VisibleLightWithoutAScreenRectangleFadesWithOne)
{
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    light->SetRange(1.0f);
    // The planes accept the light; the eye's matrix looks the other way, so nothing of it is on screen.
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    m_Parameters.worldToClip = projection; // camera space -Z is world -Z here: the light is behind
    ActiveLights lights;
    CullLights(m_Parameters, lights);
    EXPECT_EQ(lights.visiblePointCount, 0);
    ASSERT_EQ(lights.fadingPointCount, 1);
    EXPECT_EQ(lights.lights[0].fade, 1.0f);
    EXPECT_EQ(lights.lights[0].screenRects[0], Rectf(0, 0, 0, 0));
}

TEST_F(LightCullingTest, LightWhoseVolumeEnclosesTheWholeViewCoversTheScreen)
{
    // No face of the light's cube or cone reaches into the view, yet the light lights all of it: it is visible with
    // the full screen as its rectangle, never fading.
    struct Case
    {
        int32_t type;
        Vector3f position;
        float range;
        float spotAngle;
    };
    const Case cases[] = {{kLightPoint, Vector3f(0, 0, 10), 500.0f, 30.0f}, {kLightSpot, Vector3f(0, 0, -1), 500.0f, 170.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Light* light = MakeLight(c.type, c.position);
        light->SetRange(c.range);
        light->SetSpotAngle(c.spotAngle);
        light->EnsureTransformDataCurrent();
        Rectf rect;
        ASSERT_TRUE(ComputeLightScreenRect(light->GetSharedLightData(), m_WorldToClip, &rect));
        EXPECT_EQ(rect, Rectf(0, 0, 1, 1));
        ActiveLights lights;
        CullLights(m_Parameters, lights);
        EXPECT_EQ(c.type == kLightPoint ? lights.visiblePointCount : lights.visibleSpotCount, 1);
        EXPECT_EQ(lights.fadingPointCount + lights.fadingSpotCount, 0);
        ASSERT_EQ(lights.lights.size(), 1u);
        EXPECT_EQ(lights.lights[0].screenRects[0], Rectf(0, 0, 1, 1));
        lights.Clear();
        DestroyTestGameObject(m_Objects.back());
        m_Objects.pop_back();
    }
    // A light behind the camera, out of view, still has no rectangle.
    Light* behind = MakeLight(kLightPoint, Vector3f(0, 0, -20));
    behind->SetRange(1.0f);
    Rectf rect;
    EXPECT_FALSE(ComputeLightScreenRect(behind->GetSharedLightData(), m_WorldToClip, &rect));
}

TEST_F(LightCullingTest, RecordsComeDirectionalMainFirstThenSpotsPointsAndFading)
{
    Light* dimSun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), "dim");
    Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 20), Vector3f(0, 0, 1), "point");
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 20), Vector3f(0, 0, 1), "spot");
    Light* brightSun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), "bright");
    brightSun->SetIntensity(2.0f);
    Light* baked = MakeLight(kLightPoint, Vector3f(0, 0, 20), Vector3f(0, 0, 1), "baked");
    LightBakingOutput output;
    output.isBaked = true;
    output.lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
    baked->SetBakingOutput(output);
    MakeLight(kLightPoint, Vector3f(0, 0, 20), Vector3f(0, 0, 1), "faint")->SetIntensity(0.0005f);
    Light* area = MakeLight(kLightPoint, Vector3f(0, 0, 20), Vector3f(0, 0, 1), "area");
    area->SetLightType(kLightArea);
    area->SetIntensity(2.0f); // area lights are baked: never culled for a camera, never an error

    ActiveLights lights;
    CullLights(m_Parameters, lights);
    ASSERT_EQ(lights.lights.size(), 4u);
    EXPECT_EQ(lights.hasMainLight, 1);
    EXPECT_EQ(lights.directionalCount, 2);
    EXPECT_EQ(lights.lights[0].lightData, &brightSun->GetSharedLightData());
    EXPECT_EQ(lights.lights[1].lightData, &dimSun->GetSharedLightData());
    EXPECT_EQ(lights.lights[2].lightData, &spot->GetSharedLightData());
    EXPECT_EQ(lights.lights[3].lightData, &point->GetSharedLightData());
    EXPECT_EQ(lights.lights[0].boundsExtents.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(lights.lights[0].screenRects[0], Rectf(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(lights.lights[0].brightness, 2.0f);
    EXPECT_GT(lights.lights[3].screenRects[0].width, 0.0f);
    // The records hold their own references until they are released.
    EXPECT_EQ(point->GetSharedLightData().GetRefCount(), 2);
    lights.Clear();
    EXPECT_EQ(point->GetSharedLightData().GetRefCount(), 1);
}

TEST_F(LightCullingTest, ScreenRectangleOfAPointLightInTheMiddleOfTheView)
{
    SharedLightData data(kMemRenderer);
    data.settings.m_Type = kLightPoint;
    data.settings.m_Range = 1.0f;
    Matrix4x4f at = Matrix4x4f::identity;
    at.SetTranslate(Vector3f(0, 0, 20));
    data.SetMatrices(at, at);
    Rectf rect;
    ASSERT_TRUE(ComputeLightScreenRect(data, m_WorldToClip, &rect));
    // The cube's nearest face is at depth 19: x / z = ±1 / 19 in normalized device units.
    EXPECT_NEAR(rect.x, 0.5f - 0.5f / 19.0f, 1e-4f);
    EXPECT_NEAR(rect.width, 1.0f / 19.0f, 1e-4f);
    EXPECT_NEAR(rect.y, 0.5f - 0.5f / 19.0f, 1e-4f);
}

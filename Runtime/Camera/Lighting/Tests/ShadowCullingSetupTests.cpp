// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"

namespace
{
using ShadowCullingSetupTest = CameraTestFixture;

// Fit mode 1 bounds the shadow range by a sphere instead of a plane. Its centre moves forward by f
// times the distance and its radius shrinks by the same amount, so its farthest point along the
// view stays at the shadow distance. Here f is about 0.267, which gives a centre at z = 24, a
// radius of 66 and a far point at 90.
TEST_F(ShadowCullingSetupTest, StableFitPushesTheRangeSphereAlongTheView)
{
    Camera* camera = Make();
    camera->SetFieldOfView(60.0f);
    camera->SetNear(0.5f);
    camera->SetFar(200.0f);
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    ShadowCullingContext context;
    SetupShadowCullingContext(record, 1, 90.0f, context);

    // f = 0.4 x (1 - 60 / 180); the camera at the origin looks along world +z.
    const float f = 0.4f * (1.0f - 60.0f / 180.0f);
    EXPECT_TRUE(context.rangeSphereEnabled);
    EXPECT_NEAR(context.rangeSphereCenter.x, 0.0f, 1e-4f);
    EXPECT_NEAR(context.rangeSphereCenter.y, 0.0f, 1e-4f);
    EXPECT_NEAR(context.rangeSphereCenter.z, f * 90.0f, 1e-3f);
    EXPECT_NEAR(context.rangeSphereRadius, (1.0f - f) * 90.0f, 1e-3f);
    // The square is about 4356, so the tolerance is wider than for the radius itself.
    EXPECT_NEAR(context.rangeSphereRadiusSquared, context.rangeSphereRadius * context.rangeSphereRadius, 1e-1f);
    EXPECT_FLOAT_EQ(context.shadowDistanceRatio, 90.0f / 200.0f);
    // The second plane group comes first; the shadow range plane ends the list.
    for (int i = 0; i < 12; ++i)
        if (i != 5)
            EXPECT_EQ(context.cullingPlanes[i].distance, record.shadowCullingPlanes[(i + 6) % 12].distance) << i;
    // Entry 5 is the exception to the rotation: it is taken from the camera's own planes and not
    // from shadow plane 11. Entry 11 comes from shadow plane 5, which is the range plane at the
    // end of the list.
    EXPECT_FLOAT_EQ(context.cullingPlanes[5].distance, record.base.cullingPlanes[5].distance);

    // With the sphere on, fading is measured against the sphere's radius of 66, not the distance
    // of 90, and w = 1 marks the sphere case.
    const ShadowFadeCenterAndType fade = GetShadowFadeCenterAndType(context);
    EXPECT_EQ(fade.fadeRadius, context.rangeSphereRadius);
    EXPECT_EQ(fade.center.w, 1.0f);
}

TEST_F(ShadowCullingSetupTest, CloseFitUsesTheRangePlaneAndABrokenDistanceShadowsNothing)
{
    Camera* camera = Make();
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    ShadowCullingContext context;
    // Fit mode 0 leaves the sphere off. The squared radius then becomes so large that comparing a
    // squared distance with it excludes nothing of ordinary scene size, and fading uses the full
    // shadow distance with w = 0.
    SetupShadowCullingContext(record, 0, 40.0f, context);
    EXPECT_FALSE(context.rangeSphereEnabled);
    EXPECT_EQ(context.rangeSphereRadiusSquared, 1e30f);
    const ShadowFadeCenterAndType fade = GetShadowFadeCenterAndType(context);
    EXPECT_EQ(fade.fadeRadius, 40.0f);
    EXPECT_EQ(fade.center.w, 0.0f);

    // The context is reused on purpose: the values of the previous setup must be replaced. A NaN
    // distance becomes 0, as NaN would otherwise spread into the radius and make every comparison
    // with it false.
    SetupShadowCullingContext(record, 1, std::numeric_limits<float>::quiet_NaN(), context);
    EXPECT_EQ(context.shadowDistance, 0.0f);
    EXPECT_EQ(context.rangeSphereRadius, 0.0f);
}

TEST_F(ShadowCullingSetupTest, ADirectionalLightFromAboveKeepsCastersThatCanShadeTheView)
{
    Camera* camera = Make();
    camera->SetFar(100.0f);
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    ShadowCullingContext context;
    SetupShadowCullingContext(record, 0, 50.0f, context);
    Matrix4x4f clipToWorld;
    // The light's culling setup takes the inverse of the same matrix the camera's culling uses, so
    // a matrix without an inverse ends the test here.
    ASSERT_TRUE(Matrix4x4f::InvertFull(record.base.cullingMatrix, clipToWorld));

    // The light points straight down: its z axis is world -y.
    SharedLightData& light = *KORVA_NEW(SharedLightData, kMemTempAlloc)(kMemTempAlloc);
    light.settings.m_Type = kLightDirectional;
    light.localToWorld = Matrix4x4f::identity;
    // Each line fills one column: local y becomes world +z and local z becomes world -y. Together
    // with the unchanged x axis this stays a proper rotation.
    light.localToWorld.Get(1, 1) = 0.0f, light.localToWorld.Get(2, 1) = 1.0f;
    light.localToWorld.Get(1, 2) = -1.0f, light.localToWorld.Get(2, 2) = 0.0f;
    SceneCullingParameters lightParameters;
    SetupLightShadowCullingParameters(record.base, clipToWorld, context, light, lightParameters);
    EXPECT_GT(lightParameters.cullingPlaneCount, 1);

    RenderTestRenderer* renderer = CreateTestRendererObject("caster");
    m_Objects.push_back(renderer->GetGameObjectPtr());
    RendererSceneNode node;
    node.renderer = renderer;
    node.SetCastShadows(1);
    RendererSceneNode silent = node;
    silent.SetCastShadows(0);
    const RendererSceneNode nodes[4] = {node, node, node, silent};
    const Vector3f e(0.5f, 0.5f, 0.5f);
    // Above the view (shades it); far below the view; behind the camera; above the view but casting nothing.
    const AABB bounds[4] = {AABB(Vector3f(0, 20, 10), e), AABB(Vector3f(0, -50, 10), e), AABB(Vector3f(0, 0, -30), e),
                            AABB(Vector3f(0, 20, 10), e)};
    int32_t storage[4];
    // The list starts empty with room for four, since this function appends the casters it accepts
    // instead of thinning out a full list.
    CullingVisibleList output{storage, 0, 4};
    CullShadowCasterRange(output, lightParameters, context, light, false, nodes, bounds, 0, 4);
    // Only the first box can throw a shadow into the view. Light falling straight down carries the
    // shadow of the low box away from the view and that of the rear box down behind the camera.
    // The count is asserted first because storage is uninitialised beyond it.
    ASSERT_EQ(output.count, 1);
    EXPECT_EQ(storage[0], 0);
    // Gives back the reference the test has held since creating the light data.
    light.Release();
}

TEST(ShadowFadeParams, FadeOverTheLastFifthOfTheDistance)
{
    // x is one minus the strength of 0.75, and y is 100 / 50. The two conditions below fix z at
    // 0.1 and w at -4, so the fade at distance d is 0.1 * d - 4.
    const Vector4f fade = CalculateShadowFadeParams(100.0f, 0.75f, 50.0f, 50.0f);
    EXPECT_FLOAT_EQ(fade.x, 0.25f);
    EXPECT_FLOAT_EQ(fade.y, 2.0f);
    // Starts at 40 and is complete at 50: z * 40 + w = 0, z * 50 + w = 1.
    EXPECT_NEAR(fade.z * 40.0f + fade.w, 0.0f, 1e-5f);
    EXPECT_NEAR(fade.z * 50.0f + fade.w, 1.0f, 1e-5f);

    // A zero distance must not put NaN into the fade. With z = 0 and w = 1 the result is 1 at any
    // distance, so shadows are fully faded everywhere, while y is expected to be infinite.
    const Vector4f none = CalculateShadowFadeParams(100.0f, 1.0f, 50.0f, 0.0f);
    EXPECT_TRUE(std::isinf(none.y));
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 1.0f);
}

TEST(ShadowKeywords, OneKindOfShadowPerLightWithSoftAndSplitSpheresWhereTheyApply)
{
    // Keywords 5 depth, 6 screen, 7 cube, 8 soft, 9 split spheres, 10 single cascade.
    struct Case
    {
        const char* name;
        int lightType;
        int shadowType;
        bool splitSpheres;
        bool screenSpace;
        bool softAllowed;
        // Listed in ascending order, because the enabled keywords are collected that way and
        // compared as a whole.
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"spot, hard", kLightSpot, kShadowsHard, false, false, true, {5}},
        {"point takes the cube", kLightPoint, kShadowsHard, true, false, true, {7}},
        {"directional screen-space with split spheres", kLightDirectional, kShadowsHard, true, true, false, {6, 9}},
        {"soft where allowed", kLightDirectional, kShadowsSoft, false, false, true, {5, 8}},
        {"soft not allowed", kLightDirectional, kShadowsSoft, false, false, false, {5}},
        {"split spheres only for directional lights", kLightSpot, kShadowsSoft, true, false, true, {5, 8}},
        {"split spheres only with shadows on", kLightDirectional, kShadowsNone, true, false, true, {5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShaderKeywordSet keywords;
        // Starting with the whole group on shows that setting the keywords also switches off those
        // that do not apply. Starting from an empty set would hide a keyword left on.
        for (int index = 5; index <= 10; ++index)
            keywords.Enable(index); // whatever an earlier light left
        keywords.Enable(4);
        SetShadowKeywords(keywords, c.lightType, c.shadowType, c.splitSpheres, c.screenSpace, c.softAllowed);
        std::vector<int> enabled;
        // Stops at 9 because keyword 10 follows another rule: setting leaves it alone, while
        // clearing turns it off with the rest.
        for (int index = 5; index <= 9; ++index)
            if (keywords.IsEnabled(index))
                enabled.push_back(index);
        EXPECT_EQ(enabled, c.expected);
        EXPECT_TRUE(keywords.IsEnabled(10)) << "the single-cascade keyword belongs to the cascade constants";
        ClearShadowKeywords(keywords);
        for (int index = 5; index <= 10; ++index)
            EXPECT_FALSE(keywords.IsEnabled(index)) << index;
        EXPECT_TRUE(keywords.IsEnabled(4)) << "other keywords stay";
    }
}
} // namespace

namespace
{
using CascadeCasterPlanesTest = CameraTestFixture;

// A sun straight down over a camera looking along +z: two cascades split at 10 of a 40 shadow distance. Without the
// sphere test every caster starts in both cascades; each cascade's planes (the frustum slice extruded upwards) then
// keep only the casters over its slice.
TEST_F(CascadeCasterPlanesTest, EachCascadeKeepsOnlyTheCastersOverItsSlice)
{
    Camera* camera = Make();
    camera->SetFieldOfView(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    ShadowCullingContext context;
    // The shadow distance of 40 lies well inside the camera's far plane of 100, so the box at z =
    // 60 is in the camera's depth range but beyond the shadows.
    SetupShadowCullingContext(record, 0, 40.0f, context);
    Matrix4x4f clipToWorld;
    ASSERT_TRUE(Matrix4x4f::InvertFull(record.base.cullingMatrix, clipToWorld));
    Matrix4x4f lightToWorld;
    // The arguments are the position and then the x, y and z axes. The z axis is the light's
    // direction, here straight down.
    lightToWorld.SetPositionAndOrthoNormalBasis(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));

    DirectionalShadowCascades cascades;
    cascades.cascadeCount = 2;
    cascades.cascades[0].valid = true;
    // The first slice starts at the camera's near plane, and the second starts exactly where the
    // first ends, so no depth between them is left without a cascade.
    cascades.cascades[0].splitNear = 0.3f;
    cascades.cascades[0].splitFar = 10.0f;
    cascades.cascades[1].valid = true;
    cascades.cascades[1].splitNear = 10.0f;
    cascades.cascades[1].splitFar = 40.0f;
    const struct
    {
        Vector3f center;
        // Bit n stands for cascade n. The box at z = 10 spans 9.5 to 10.5 and so reaches into both
        // slices, which gives 1 | 2 = 3.
        uint32_t mask;
    } cases[] = {
        {{0, -1, 5}, 1u},  // over the first slice only
        {{0, -1, 20}, 2u}, // over the second slice only
        {{0, 3, 10}, 3u},  // straddles the split
        {{0, -1, 60}, 2u}, // beyond the shadow distance: the last cascade has no far plane
    };
    std::vector<AABB> boxes;
    for (const auto& c : cases)
        boxes.emplace_back(c.center, Vector3f(0.5f, 0.5f, 0.5f));
    std::vector<uint32_t> masks(boxes.size(), 0u);
    // Writes one mask per box through masks.data(), so the vector must already have as many
    // entries as there are boxes.
    ComputeCasterCascadeMasks(cascades, lightToWorld, context, clipToWorld, false, boxes.data(), static_cast<int>(boxes.size()),
                              masks.data());
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(masks[i], cases[i].mask) << i;
}
} // namespace

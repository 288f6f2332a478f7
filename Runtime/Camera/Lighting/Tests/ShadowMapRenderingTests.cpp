// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The cascade set-up of directional shadow maps: where the world lands in the map, texel snapping, tiles and
// cascades that cover nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Lighting/ShadowCasterCulling.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// The built-in indices of "SHADOWS_SPLIT_SPHERES" and "SHADOWS_SINGLE_CASCADE".
constexpr int kSplitSpheresKeyword = 9;
constexpr int kSingleCascadeKeyword = 10;

// A camera at the origin looking along +Z (fov 60, near 0.3, far 100), the light shining straight down.

DirectionalShadowInput ShadowRenderingInput(int cascades, float shadowDistance, bool reversedDepth = false)
{
    DirectionalShadowInput input;
    input.lightToWorld.SetPositionAndOrthoNormalBasis(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1),
                                                      Vector3f(0, -1, 0));
    input.cameraProjection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // Camera-to-world of a camera looking along +Z: its view space looks down -z.
    input.cameraToWorld = Matrix4x4f::identity;
    input.cameraToWorld.Get(2, 2) = -1.0f;
    input.cameraToWorld.Get(0, 0) = -1.0f;
    input.cameraNear = 0.3f;
    input.cameraFar = 100.0f;
    input.shadowDistance = shadowDistance;
    input.fieldOfView = 60.0f;
    input.reversedDepth = reversedDepth;
    ShadowCascadeSplitInput splits;
    splits.qualityCascades = cascades;
    splits.shadowDistance = shadowDistance;
    input.splits = CalculateShadowCascadeSplits(splits);
    input.layout = CalculateShadowMapLayout(1, input.splits.cascadeCount, 1024);
    return input;
}

Vector4f ShadowCoordinate(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f out;
    for (int r = 0; r < 4; ++r)
        (&out.x)[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
    return out;
}

TEST(ShadowMapRendering, OneCascadeMapsTheShadowedGroundIntoTheMapWithDepthGrowingAlongTheLight)
{
    DirectionalShadowCascades out;
    SetupDirectionalShadowCascades(ShadowRenderingInput(1, 20.0f), out);
    ASSERT_EQ(out.cascadeCount, 1);
    const ShadowCascadeInfo& cascade = out.cascades[0];
    ASSERT_TRUE(cascade.valid);
    EXPECT_GT(cascade.sphereRadius, 0.0f);
    EXPECT_NEAR(out.splitSpheres[0].w, cascade.sphereRadius * cascade.sphereRadius, 1e-3f);
    // A point on the ground ahead of the camera and one above it on the light's ray.
    const Vector4f ground = ShadowCoordinate(out.worldToShadow[0], Vector3f(0, 0, 8));
    const Vector4f above = ShadowCoordinate(out.worldToShadow[0], Vector3f(0, 2, 8));
    for (const Vector4f& p : {ground, above})
    {
        EXPECT_NEAR(p.w, 1.0f, 1e-6f);
        EXPECT_GT(p.x, 0.0f);
        EXPECT_LT(p.x, 1.0f);
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, 1.0f);
        EXPECT_GT(p.z, 0.0f);
        EXPECT_LT(p.z, 1.0f);
    }
    EXPECT_NEAR(ground.x, above.x, 1e-5f) << "one light ray, one texel";
    EXPECT_NEAR(ground.y, above.y, 1e-5f);
    EXPECT_GT(ground.z, above.z) << "the ground lies farther from the light";
    // The light camera sits on whole texels of its plane.
    const float snappedX = std::fmod(cascade.lightView.GetPosition().x, cascade.texelSizeX);
    EXPECT_NEAR(std::min(std::fabs(snappedX), cascade.texelSizeX - std::fabs(snappedX)), 0.0f, 1e-3f);
}

TEST(ShadowMapRendering, TwoCascadesTakeTheLeftAndRightHalfOfTheMap)
{
    DirectionalShadowInput input = ShadowRenderingInput(2, 40.0f);
    input.splits.cascadeCount = 2;
    input.splits.fractions[1] = 0.25f;
    input.splits.fractions[2] = 1.0f;
    input.layout = CalculateShadowMapLayout(1, 2, 2048);
    DirectionalShadowCascades out;
    SetupDirectionalShadowCascades(input, out);
    ASSERT_TRUE(out.cascades[0].valid && out.cascades[1].valid);
    EXPECT_LT(out.cascades[0].sphereRadius, out.cascades[1].sphereRadius);
    for (int c = 0; c < 2; ++c)
    {
        const Vector4f p = ShadowCoordinate(out.worldToShadow[c], out.cascades[c].sphereCenter);
        EXPECT_NEAR(p.x, 0.25f + 0.5f * static_cast<float>(c), 1e-2f) << "cascade " << c;
        EXPECT_NEAR(p.y, 0.5f, 1e-2f) << "cascade " << c;
    }
    EXPECT_EQ(out.splitSpheres[2].w, -INFINITY);
}

TEST(ShadowMapRendering, ACascadeThatCoversNoDistanceKeepsTheFarPlaneMatrix)
{
    for (bool reversed : {false, true})
    {
        DirectionalShadowCascades out;
        SetupDirectionalShadowCascades(ShadowRenderingInput(1, 0.0f, reversed), out);
        EXPECT_FALSE(out.cascades[0].valid);
        EXPECT_EQ(out.worldToShadow[0].m_Data[14], reversed ? 1.0f : 0.0f);
        EXPECT_EQ(out.worldToShadow[0].m_Data[0], 0.0f);
        EXPECT_FLOAT_EQ(out.splitSpheres[0].w, 1e18f);
    }
}
// The shaders' cascade values: two fitted cascades give their matrices, spheres and view-depth ranges; the unused
// third and fourth hold a sphere nothing lies in (squared radius -1, not -infinity), the far-plane matrix and
// ranges no depth reaches. Two cascades turn "SHADOWS_SINGLE_CASCADE" off.
TEST(ShadowMapRendering, CascadeParametersWriteMatricesSpheresAndSplitsOfEachCascade)
{
    ScopedTestGfxDevice device;
    DirectionalShadowCascades out;
    SetupDirectionalShadowCascades(ShadowRenderingInput(2, 40.0f), out);
    ASSERT_EQ(out.cascadeCount, 2);
    ASSERT_TRUE(out.cascades[0].valid && out.cascades[1].valid);
    ShaderKeywordSet keywords;
    keywords.Enable(kSingleCascadeKeyword);
    SetCascadeShadowParameters(*device, out, keywords);
    EXPECT_FALSE(keywords.IsEnabled(kSingleCascadeKeyword));
    const BuiltinShaderParamValues& values = (*device).GetBuiltinParamValues();
    auto vector = [&](const char* name)
    { return std::vector<float>(values.vectors[BuiltinVectorSlot(name)], values.vectors[BuiltinVectorSlot(name)] + 4); };
    const char* matrices[4] = {"korva_WorldToShadow0", "korva_WorldToShadow1", "korva_WorldToShadow2", "korva_WorldToShadow3"};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(values.matrices[BuiltinMatrixSlotIndex(matrices[c])].m_Data[i], out.worldToShadow[c].m_Data[i]) << c;
    const std::vector<float> sphere1 = vector("korva_ShadowSplitSpheres1");
    EXPECT_EQ(sphere1[0], out.splitSpheres[1].x);
    EXPECT_EQ(sphere1[3], out.splitSpheres[1].w);
    EXPECT_EQ(vector("korva_ShadowSplitSqRadii"),
              (std::vector<float>{out.splitSpheres[0].w, out.splitSpheres[1].w, -1.0f, -1.0f}));
    EXPECT_EQ(vector("korva_ShadowSplitSpheres3")[3], -1.0f);
    const float none = std::numeric_limits<float>::max();
    EXPECT_EQ(vector("_LightSplitsNear"), (std::vector<float>{out.cascades[0].splitNear, out.cascades[1].splitNear, none, none}));
    EXPECT_EQ(vector("_LightSplitsFar"), (std::vector<float>{out.cascades[0].splitFar, out.cascades[1].splitFar, none, none}));
    EXPECT_LT(out.cascades[0].splitFar, out.cascades[1].splitFar);
    // The texel scales: 1 for cascade 0, the ratio of cascade 1's texel size to cascade 0's for cascade 1; a far-plane
    // matrix has no texels, its scale is merely finite.
    const std::vector<float> scales = vector("korva_ShadowCascadeScales");
    EXPECT_EQ(scales[0], 1.0f);
    const float ratio = out.cascades[1].texelSizeX / out.cascades[0].texelSizeX;
    EXPECT_GT(ratio, 1.5f);
    EXPECT_NEAR(scales[1], ratio, ratio * 1e-4f);
    EXPECT_TRUE(std::isfinite(scales[2]) && std::isfinite(scales[3]));
}
// A map of one cascade (or a spot light's single view, written as cascade 0) turns "SHADOWS_SINGLE_CASCADE" on and
// leaves the other keywords as they were.
TEST(ShadowMapRendering, OneCascadeTurnsTheSingleCascadeKeywordOn)
{
    ScopedTestGfxDevice device;
    for (int cascades : {1, 0})
    {
        DirectionalShadowCascades out;
        ResetShadowCascades(false, cascades, out);
        ShaderKeywordSet keywords;
        keywords.Enable(kSplitSpheresKeyword);
        SetCascadeShadowParameters(*device, out, keywords);
        EXPECT_TRUE(keywords.IsEnabled(kSingleCascadeKeyword)) << cascades;
        EXPECT_EQ(keywords.Count(), 2) << cascades;
    }
}

// A point light's cube-map values: position and 1 / range; the faces' far plane 1 % beyond the range, their near
// plane the light's shadow near plane but at most 0.1 unless that plane is further.
TEST(ShadowMapRendering, PointShadowParametersPutTheFarPlaneOnePercentBeyondTheRange)
{
    ScopedTestGfxDevice device;
    SharedLightData light(kMemRenderer);
    light.settings.m_Type = kLightPoint;
    light.settings.m_Range = 10.0f;
    light.settings.m_Shadows.m_Bias = 0.05f;
    Matrix4x4f localToWorld;
    localToWorld.SetTranslate(Vector3f(1, 5, 1));
    light.SetMatrices(localToWorld, Matrix4x4f::identity);
    const BuiltinShaderParamValues& values = (*device).GetBuiltinParamValues();
    auto vector = [&](const char* name)
    { return std::vector<float>(values.vectors[BuiltinVectorSlot(name)], values.vectors[BuiltinVectorSlot(name)] + 4); };
    struct Case
    {
        float shadowNearPlane;
        float faceNear;
    };
    for (const Case& c : {Case{0.05f, 0.1f}, Case{0.2f, 0.2f}})
    {
        SCOPED_TRACE(c.shadowNearPlane);
        light.settings.m_Shadows.m_NearPlane = c.shadowNearPlane;
        SetPointShadowParameters(*device, light);
        EXPECT_EQ(vector("_LightPositionRange"), (std::vector<float>{1.0f, 5.0f, 1.0f, 0.1f}));
        const float f = 10.1f, n = c.faceNear;
        const std::vector<float> projection = vector("_LightProjectionParams");
        EXPECT_FLOAT_EQ(projection[0], f / (n - f));
        EXPECT_FLOAT_EQ(projection[1], f * n / (n - f));
        EXPECT_FLOAT_EQ(projection[2], 0.05f);
        EXPECT_FLOAT_EQ(projection[3], 0.97f);
    }
}
// Close fit: the cascade's box bounds the slice of the frustum along the light's axes, tighter than the stable fit's
// sphere; every corner of the slice lands inside the map; no split sphere (squared radius 1e18).
TEST(ShadowMapRendering, CloseFitBoundsTheFrustumSliceTighterThanTheStableSphere)
{
    DirectionalShadowInput input = ShadowRenderingInput(1, 20.0f);
    DirectionalShadowCascades stable;
    SetupDirectionalShadowCascades(input, stable);
    input.stableFit = false;
    DirectionalShadowCascades close;
    SetupDirectionalShadowCascades(input, close);
    ASSERT_TRUE(close.cascades[0].valid);
    EXPECT_LT(close.cascades[0].texelSizeX, stable.cascades[0].texelSizeX);
    EXPECT_FLOAT_EQ(close.splitSpheres[0].w, 1e18f);
    EXPECT_NEAR(close.cascades[0].splitFar, 20.0f, 1e-3f);
    // The slice's far corners: 20 units ahead, the half-widths tan 30° x 20 on both axes. Snapping the light camera
    // to whole texels moves the box by less than a texel (the map is 1024 texels wide).
    const float half = std::tan(3.14159265f / 6.0f) * 20.0f;
    const float texel = 1.0f / 1024.0f;
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
        {
            const Vector4f p = ShadowCoordinate(close.worldToShadow[0], Vector3f(sx * half * 0.999f, sy * half * 0.999f, 20.0f));
            EXPECT_GE(p.x, -texel);
            EXPECT_LE(p.x, 1.0f + texel);
            EXPECT_GE(p.y, -texel);
            EXPECT_LE(p.y, 1.0f + texel);
            EXPECT_GE(p.z, 0.0f);
            EXPECT_LE(p.z, 1.0f);
        }
}
// Which cascades a caster is drawn into (the light shines straight down, the cascades' spheres lie ahead of the
// camera): the cascade holding it, one whose sphere its shadow falls into from above, none for a box beside every
// sphere or below one (its shadow falls away from it). Without the sphere test every valid cascade takes every caster.
TEST(ShadowMapRendering, CasterCascadeMasksFollowTheCascadeSpheresAlongTheLight)
{
    DirectionalShadowInput input = ShadowRenderingInput(2, 40.0f);
    DirectionalShadowCascades out;
    SetupDirectionalShadowCascades(input, out);
    ASSERT_TRUE(out.cascades[0].valid && out.cascades[1].valid);
    const Vector3f near = out.cascades[0].sphereCenter;
    const Vector3f far = out.cascades[1].sphereCenter;
    ASSERT_GT(far.z - near.z, out.cascades[0].sphereRadius) << "the second sphere's centre lies outside the first";
    const float far1 = out.cascades[1].sphereRadius;
    const Vector3f small(0.1f, 0.1f, 0.1f);
    struct Case
    {
        Vector3f center;
        uint32_t mask;
    };
    const Case cases[] = {
        {near, 1u},                              // held by cascade 0 with its shadow: no further test
        {far, 2u},                               // beyond cascade 0's sphere
        {far + Vector3f(0, far1 * 3.0f, 0), 2u}, // high above cascade 1: its shadow falls into it
        {far - Vector3f(0, far1 * 3.0f, 0), 0u}, // below cascade 1: its shadow falls away
        {far + Vector3f(far1 * 3.0f, 0, 0), 0u}, // beside both spheres
    };
    std::vector<AABB> boxes;
    for (const Case& c : cases)
        boxes.emplace_back(c.center, small);
    const ShadowCullingContext context; // no frustum planes: no shadow reaches beyond its caster
    std::vector<uint32_t> masks(boxes.size(), 1u);
    ComputeCasterCascadeMasks(out, input.lightToWorld, context, Matrix4x4f::identity, true, boxes.data(),
                              static_cast<int>(boxes.size()), masks.data());
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(masks[i], cases[i].mask) << i;
    ComputeCasterCascadeMasks(out, input.lightToWorld, context, Matrix4x4f::identity, false, boxes.data(),
                              static_cast<int>(boxes.size()), masks.data());
    EXPECT_EQ(masks, std::vector<uint32_t>(boxes.size(), 3u));

    DirectionalShadowCascades one;
    SetupDirectionalShadowCascades(ShadowRenderingInput(1, 20.0f), one);
    std::vector<uint32_t> untouched(boxes.size(), 7u);
    ComputeCasterCascadeMasks(one, input.lightToWorld, context, Matrix4x4f::identity, false, boxes.data(),
                              static_cast<int>(boxes.size()), untouched.data());
    EXPECT_EQ(untouched, std::vector<uint32_t>(boxes.size(), 7u));
}

// A shadow's reach runs to the frustum plane the light leaves through, lengthened by the caster's radius over the
// tangent of the light's angle with that plane: straight down onto the floor plane 5 below, then at 45 degrees.
TEST(ShadowMapRendering, CasterReachEndsWhereTheLightLeavesTheFrustum)
{
    ShadowCullingContext context;
    context.cullingPlanes[4].normal = Vector3f(0, 1, 0);
    context.cullingPlanes[4].distance = 0.0f;
    const Vector3f center(0, 5, 0);
    EXPECT_NEAR(CalculateShadowCasterReach(context, center, 0.0f, Vector3f(0, -1, 0)), 5.0f, 1e-3f);
    const Vector3f slanted = Normalize(Vector3f(0, -1, 1));
    EXPECT_NEAR(CalculateShadowCasterReach(context, center, 1.0f, slanted), 5.0f * std::sqrt(2.0f) + 1.0f, 1e-2f);
    EXPECT_EQ(CalculateShadowCasterReach(context, center, 1.0f, Vector3f(0, 1, 0)), 0.0f) << "leaves through no plane";
}
} // namespace

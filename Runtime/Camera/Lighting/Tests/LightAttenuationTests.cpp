// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using LightAttenuationTest = LightTestFixture;
} // namespace

TEST(LightAttenuation, NormalizedCurveFallsAndFadesToZeroAtTheRange)
{
    struct Case
    {
        float x;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f},        {0.5f, 0.0740741f}, // 1 / 13.5
        {0.64f, 0.0588235f},                     // just below the fade start: 1 / 17
        {0.82f, 0.0232558f},                     // 1 / 21.5 x half way through the fade
        {1.0f, 0.0f},        {1.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(LightAttenuateNormalized(c.x), c.expected, 1e-6f);
    }
}

TEST(LightAttenuation, FalloffTableHoldsTheCurveAtTheKitsSampleDistances)
{
    const float expected[kLightFalloffTableSize] = {0.0f,       0.0f,       0.0793201f, 0.122807f,  0.1691843f, 0.21875f,
                                                    0.2718447f, 0.328859f,  0.3902439f, 0.4565217f, 0.5283019f, 0.6062992f,
                                                    0.691358f,  0.7844828f, 0.8868778f, 1.0f};
    SharedLightData::KorvaInputLightFalloffTable table(kMemGI);
    for (int i = 0; i < kLightFalloffTableSize; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(table.GetTable()[i], expected[i], 1e-6f);
    }
}

TEST(LightAttenuation, SquaredFourLaneVariantHasNoFade)
{
    const float distances[4] = {0.0f, 1.0f, 4.0f, 100.0f};
    const float ranges[4] = {1.0f, 1.0f, 4.0f, 1.0f};
    float out[4];
    LightAttenuateSquared4(distances, ranges, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f / 26.0f);
    EXPECT_FLOAT_EQ(out[2], 1.0f / 26.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f / 2501.0f);
}

TEST(LightAttenuation, AreaRangeIsZeroWhereTheRootIsUndefined)
{
    EXPECT_FLOAT_EQ(ComputeAreaLightRange(1.0f, Vector2f(2.0f, 1.0f)), std::sqrt(199.0f));
    EXPECT_EQ(ComputeAreaLightRange(0.001f, Vector2f(2.0f, 1.0f)), 0.0f);
}

TEST_F(LightAttenuationTest, GeometryValidityFollowsRangeAndAngle)
{
    struct Case
    {
        int32_t type;
        float range;
        float spotAngle;
        bool valid;
    };
    const Case cases[] = {
        {kLightPoint, 0.0f, 30.0f, false},   {kLightPoint, 1e-6f, 30.0f, true}, {kLightSpot, 0.0005f, 30.0f, false},
        {kLightSpot, 10.0f, 0.0005f, false}, {kLightSpot, 10.0f, 30.0f, true},  {kLightDirectional, 0.0f, 30.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.range << " " << c.spotAngle);
        SharedLightData data(kMemRenderer);
        data.settings.m_Type = c.type;
        data.settings.m_Range = c.range;
        data.settings.m_SpotAngle = c.spotAngle; // set directly: the light's check would clamp the angle
        EXPECT_EQ(IsLightGeometryValid(data), c.valid);
    }
}

TEST_F(LightAttenuationTest, BakeCategoriesSeparateRealtimeMixedAndBaked)
{
    SharedLightData data(kMemRenderer);
    EXPECT_EQ(GetLightBakeCategory(data), 0);
    data.settings.m_BakingOutput.isBaked = true;
    data.settings.m_BakingOutput.lightmapBakeMode = {kLightBakeMixed, 1};
    EXPECT_EQ(GetLightBakeCategory(data), 1);
    data.settings.m_BakingOutput.lightmapBakeMode = {kLightBakeMixed, 2};
    EXPECT_EQ(GetLightBakeCategory(data), 0);
    data.settings.m_BakingOutput.lightmapBakeMode = {kLightBakeBaked, 2};
    EXPECT_EQ(GetLightBakeCategory(data), 2);
    data.settings.m_BakingOutput.isBaked = false; // a light not baked reports realtime
    EXPECT_EQ(GetLightBakeCategory(data), 0);
    data.settings.m_Type = kLightArea;
    EXPECT_EQ(GetLightBakeCategory(data), 2);
}

TEST_F(LightAttenuationTest, WorldToLightMatrixOfEachType)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    spot->SetSpotAngle(90.0f);
    spot->SetRange(2.0f);
    Matrix4x4f matrix = Matrix4x4f::identity;
    ASSERT_TRUE(CalculateWorldToLightMatrix(spot->GetSharedLightData(), &matrix));
    // Row 3 column 2 of the projection is 2 tan 45° = 2, times the 1/range scale in z.
    const Vector3f p(0.0f, 0.0f, 2.0f);
    const float w = matrix.Get(3, 0) * p.x + matrix.Get(3, 1) * p.y + matrix.Get(3, 2) * p.z + matrix.Get(3, 3);
    EXPECT_NEAR(w, 2.0f, 1e-5f);
    EXPECT_NEAR(matrix.Get(3, 2), 1.0f, 1e-5f);

    Light* point = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    point->SetRange(4.0f);
    ASSERT_TRUE(CalculateWorldToLightMatrix(point->GetSharedLightData(), &matrix));
    EXPECT_NEAR(matrix.MultiplyPoint3(Vector3f(5, 2, 3)).x, 1.0f, 1e-5f);

    Light* directional = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0));
    Matrix4x4f untouched = Matrix4x4f::identity;
    untouched.m_Data[5] = 7.0f;
    EXPECT_FALSE(CalculateWorldToLightMatrix(directional->GetSharedLightData(), &untouched));
    EXPECT_EQ(untouched.m_Data[5], 7.0f);
}

TEST_F(LightAttenuationTest, VertexLightRecordOfEachType)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 2, 3), Vector3f(1, 0, 0));
    spot->SetRange(5.0f);
    const VertexLightRecord& s = spot->GetSharedLightData().vertexLight;
    EXPECT_EQ(s.position, Vector4f(1, 2, 3, 1));
    EXPECT_NEAR(s.spotDirection.x, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(s.quadraticAttenuation, 1.0f); // 25 / 5²
    EXPECT_EQ(s.spotAngle, 30.0f);
    EXPECT_EQ(s.type, kLightSpot);

    Light* directional = MakeLight(kLightDirectional, Vector3f(1, 2, 3), Vector3f(0, -1, 0));
    const VertexLightRecord& d = directional->GetSharedLightData().vertexLight;
    EXPECT_NEAR(d.position.y, -1.0f, 1e-5f);
    EXPECT_EQ(d.position.w, 0.0f);
    EXPECT_EQ(d.quadraticAttenuation, 0.0f);
    EXPECT_EQ(d.spotAngle, -1.0f);
    // The colour space is undetermined in the tests: the linear final colour is kept.
    EXPECT_EQ(d.color, Vector4f(1, 1, 1, 1));
}

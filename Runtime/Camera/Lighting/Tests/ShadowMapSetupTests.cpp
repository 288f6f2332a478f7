// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Camera/Lighting/ShadowMapSetup.h"

namespace
{
// Checks the arithmetic behind a shadow map: its size, cascade distances and tiles, depth
// conventions, bounds, and the spot and point light matrices. Tests pass literal inputs and
// compare the results with figures worked out by hand, so no graphics device is set up. NaN,
// negative and oversized inputs are mixed in, since the functions must bring them into range. The
// spot and point tests judge a matrix by where known points land after ShadowSetupProject has
// divided by w.
constexpr float kShadowSetupNaN = std::numeric_limits<float>::quiet_NaN();
// The second number caps directional and spot maps, the third the faces of a point light's cube
// map.
const ShadowMapSizeLimits kShadowSetupPlentyOfMemory{1024.0f, 8192, 4096};
const ShadowMapSizeLimits kShadowSetupLittleMemory{256.0f, 8192, 4096};
const ShadowMapSizeLimits kShadowSetupSmallDevice{1024.0f, 2048, 512};

TEST(ShadowMapSetup, MapSizesFollowResolutionExtentAndLimits)
{
    struct Case
    {
        const char* name;
        ShadowMapSizeLimits limits;
        int lightType;
        float extent;
        // Steps of halving: the spot map of 1024 becomes 128 at 3. A shift of 99 gives 128 too, so
        // it stops at 3.
        int shift;
        int custom;
        int expected;
    };
    // Viewport 1280 x 720 throughout.
    const Case cases[] = {
        {"directional custom 3000 rounds up to 4096", kShadowSetupPlentyOfMemory, 1, 0, 0, 3000, 4096},
        {"directional custom capped by the device", kShadowSetupSmallDevice, 1, 0, 0, 3000, 2048},
        {"directional from the viewport: 1280 x 3.8 -> 8192, limit 4096", kShadowSetupPlentyOfMemory, 1, 0, 0, 0, 4096},
        {"directional with little memory", kShadowSetupLittleMemory, 1, 0, 0, 0, 2048},
        {"directional lower resolution limit 2048", kShadowSetupPlentyOfMemory, 1, 0, 1, 0, 2048},
        {"directional never below 32", kShadowSetupPlentyOfMemory, 1, 0, 3, 1, 32},
        {"spot from its extent: 2 x 0.3 x 1280 = 768 -> 1024", kShadowSetupPlentyOfMemory, 0, 0.3f, 0, 0, 1024},
        {"spot shifted by 3", kShadowSetupPlentyOfMemory, 0, 0.3f, 3, 0, 128},
        {"spot never below 16", kShadowSetupPlentyOfMemory, 0, 0.001f, 3, 0, 16},
        {"spot with a NaN extent asks for the minimum", kShadowSetupPlentyOfMemory, 0, kShadowSetupNaN, 0, 0, 16},
        {"point from its extent: 0.5 x 1280 = 640 -> 1024", kShadowSetupPlentyOfMemory, 2, 0.5f, 0, 0, 1024},
        {"point capped by the cube maximum", kShadowSetupSmallDevice, 2, 0, 0, 100000, 512},
        {"negative custom resolution uses the extent", kShadowSetupPlentyOfMemory, 2, 0.01f, 0, -5, 16},
        {"out-of-range shift is clamped", kShadowSetupPlentyOfMemory, 0, 0.3f, 99, 0, 128},
        {"area lights get 128", kShadowSetupPlentyOfMemory, 3, 1.0f, 0, 0, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseShadowMapSize(c.limits, 1280.0f, 720.0f, c.lightType, c.extent, c.extent, c.shift, c.custom), c.expected);
    }
    // NaN fails every ordered comparison and can slip through a plain clamp. The directional floor
    // of 32 has to come out, not the 16 of the spot rows.
    EXPECT_EQ(ChooseShadowMapSize(kShadowSetupPlentyOfMemory, kShadowSetupNaN, kShadowSetupNaN, 1, 0, 0, 0, 0), 32)
        << "a broken viewport asks for the minimum";
}

TEST(ShadowMapSetup, NoSizeExceedsTheDeviceMaximum)
{
    const ShadowMapSizeLimits tiny{4096.0f, 1024, 256};
    for (int type = 0; type <= 2; ++type)
        for (int custom : {-1, 0, 1, 3000, 1 << 30})
            for (float extent : {0.0f, 0.5f, 100.0f, std::numeric_limits<float>::infinity(), kShadowSetupNaN})
            {
                // 1 << 30 is the largest power of two an int holds, so rounding a request up must
                // not overflow before the cap applies.
                const int size = ChooseShadowMapSize(tiny, 4000.0f, 4000.0f, type, extent, extent, 0, custom);
                EXPECT_LE(size, type == 2 ? 256 : 1024) << type << " " << custom << " " << extent;
            }
}

TEST(ShadowMapSetup, FourCascadeSplitsOverTheShadowRange)
{
    ShadowCascadeSplitInput input;
    input.qualityCascades = 4;
    input.cascade4Split = Vector3f(0.067f, 0.2f, 0.467f);
    input.shadowStart = 0.3f;
    input.shadowDistance = 150.0f;
    // The fractions divide the range from shadowStart, not from zero: 0.3 + 0.067 x (150 - 0.3) =
    // 10.3299. Four cascades have five borders, the first being the start and the last the shadow
    // distance.
    const ShadowCascadeSplits splits = CalculateShadowCascadeSplits(input);
    ASSERT_EQ(splits.cascadeCount, 4);
    const float expected[5] = {0.3f, 10.3299f, 30.24f, 70.2099f, 150.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(splits.distances[i], expected[i], 1e-3f) << i;
}

TEST(ShadowMapSetup, OneCascadePadsTheSplitsByOnePercent)
{
    ShadowCascadeSplitInput input;
    input.qualityCascades = 4;
    input.orthographic = true; // an orthographic camera never cascades
    input.shadowStart = 1.0f;
    input.shadowDistance = 50.0f;
    const ShadowCascadeSplits splits = CalculateShadowCascadeSplits(input);
    EXPECT_EQ(splits.cascadeCount, 1);
    EXPECT_FLOAT_EQ(splits.distances[1], 50.0f);
    // Entries past the only cascade each lie 1 % beyond the one before: 50, 50.5, 51.005,
    // 51.51505.
    EXPECT_FLOAT_EQ(splits.distances[2], 50.5f);
    EXPECT_FLOAT_EQ(splits.distances[3], 50.5f * 1.01f);
    EXPECT_FLOAT_EQ(splits.distances[4], 50.5f * 1.01f * 1.01f);
    // Cleared so that the light type alone can hold the count at one; the quality setting still
    // asks for four.
    input.orthographic = false;
    input.lightType = 2;
    EXPECT_EQ(CalculateShadowCascadeSplits(input).cascadeCount, 1) << "only directional lights cascade";
}

TEST(ShadowMapSetup, BrokenSplitsAndDistancesAreBroughtIntoRange)
{
    ShadowCascadeSplitInput input;
    input.qualityCascades = 4;
    input.cascade4Split = Vector3f(0.5f, -3.0f, kShadowSetupNaN); // unordered, negative, NaN
    input.shadowStart = 0.0f;
    input.shadowDistance = 100.0f;
    ShadowCascadeSplits splits = CalculateShadowCascadeSplits(input);
    // A fraction may not fall below the one before it: -3 is raised to 0.5, and NaN takes its
    // predecessor's 0.5 too. The second and third cascades then have no length, which the check
    // below accepts.
    EXPECT_FLOAT_EQ(splits.fractions[1], 0.5f);
    EXPECT_FLOAT_EQ(splits.fractions[2], 0.5f);
    EXPECT_FLOAT_EQ(splits.fractions[3], 0.5f);
    for (int i = 1; i <= 4; ++i)
        EXPECT_GE(splits.distances[i], splits.distances[i - 1]) << i;

    input.qualityCascades = 2;
    // Cut to 1, so the first cascade already ends at the full shadow distance.
    input.cascade2Split = 7.0f;
    splits = CalculateShadowCascadeSplits(input);
    EXPECT_FLOAT_EQ(splits.distances[1], 100.0f);

    input.qualityCascades = 99;
    input.shadowDistance = kShadowSetupNaN;
    splits = CalculateShadowCascadeSplits(input);
    EXPECT_EQ(splits.cascadeCount, 4);
    // NaN equals nothing, itself included, so one left in the distances would fail here. A NaN
    // shadow distance counts as 0.
    for (float distance : splits.distances)
        EXPECT_EQ(distance, 0.0f);
}

TEST(ShadowMapSetup, CascadeTilesLayOutTwoByOneAndTwoByTwo)
{
    struct Case
    {
        int lightType, cascades, size;
        ShadowMapLayout expected;
    };
    // Two cascades halve the map's height so that their tiles stay square: 2048 / 2 columns =
    // 1024, the height of the map. Four fill the whole square with tiles of half its side.
    const Case cases[] = {
        {1, 1, 2048, {2048, 2048, 1, 1, 2048, 2048}}, {1, 2, 2048, {2048, 1024, 2, 1, 1024, 1024}},
        {1, 4, 4096, {4096, 4096, 2, 2, 2048, 2048}}, {0, 1, 512, {512, 512, 1, 1, 512, 512}},
        {2, 2, 256, {256, 256, 1, 1, 256, 256}}, // point lights keep square faces
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lightType << " " << c.cascades);
        const ShadowMapLayout layout = CalculateShadowMapLayout(c.lightType, c.cascades, c.size);
        EXPECT_EQ(layout.width, c.expected.width);
        EXPECT_EQ(layout.height, c.expected.height);
        EXPECT_EQ(layout.columns, c.expected.columns);
        EXPECT_EQ(layout.rows, c.expected.rows);
        EXPECT_EQ(layout.tileWidth, c.expected.tileWidth);
        EXPECT_EQ(layout.tileHeight, c.expected.tileHeight);
    }
}

TEST(ShadowMapSetup, FarPlaneMatrixAndDepthFlip)
{
    const Matrix4x4f reversed = MakeFarPlaneShadowMatrix(true);
    // Matrices are stored by columns, so entry 14 is the z translation. It alone decides where
    // points land, whatever their position.
    EXPECT_EQ(reversed.m_Data[14], 1.0f);
    EXPECT_EQ(reversed.m_Data[15], 1.0f);
    EXPECT_EQ(reversed.MultiplyPoint3(Vector3f(5, -7, 9)), Vector3f(0, 0, 1)) << "every point on the far plane";
    EXPECT_EQ(MakeFarPlaneShadowMatrix(false).MultiplyPoint3(Vector3f(5, -7, 9)), Vector3f(0, 0, 0));

    Matrix4x4f source;
    for (int i = 0; i < 16; ++i)
        source.m_Data[i] = static_cast<float>(i + 1);
    Matrix4x4f flipped;
    CopyMatrixFlipDepth(true, source, flipped);
    // i % 4 == 2 picks the z row of each column, entries 2, 6, 10 and 14; x, y and w must stay as
    // they were.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(flipped.m_Data[i], (i % 4 == 2) ? -source.m_Data[i] : source.m_Data[i]) << i;
    // Entry 14 still holds -15 from the flip above, so reading 15 proves that the plain copy
    // overwrites the target.
    CopyMatrixFlipDepth(false, source, flipped);
    EXPECT_EQ(flipped.m_Data[14], 15.0f);
}

TEST(ShadowMapSetup, BoundsGrowByBoxes)
{
    const float inf = std::numeric_limits<float>::infinity();
    // An inside-out box that the first real box replaces whole. Starting from zeros would pull the
    // origin into the result.
    float bounds[6] = {inf, inf, inf, -inf, -inf, -inf};
    const float boxes[12] = {0, 1, 2, 3, 4, 5, -1, 2, 0, 1, 9, 3};
    ExpandBoundsByBoxes(boxes, 2, bounds);
    const float expected[6] = {-1, 1, 0, 3, 9, 5};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bounds[i], expected[i]) << i;
    ExpandBoundsByBoxes(boxes, 2, nullptr); // nothing to grow
}

// A point through a projective matrix, divided by w.
Vector3f ShadowSetupProject(const Matrix4x4f& m, const Vector3f& p)
{
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
    // In a perspective matrix w changes with the distance from the light, so positions in the map
    // exist only after this division. Pass no point whose w is 0.
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

void ExpectShadowSetupNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(ShadowMapSetup, SpotMapCoversTheConeFromNearToRange)
{
    // A spot light at (0, 5, 0) shining down -y: its local z is world -y, local x world x, local y world z.
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    // The world axes become rows, so each local coordinate is a dot product with its axis: world
    // (0, -1, 0) has local z = 1.
    worldToLocal.SetBasisTransposed(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    Matrix4x4f toLight;
    toLight.SetTranslate(Vector3f(0, -5, 0));
    // Multiplied on the right, so points move before they turn: (0, -5, 0) becomes (0, -10, 0),
    // then local z = 10, exactly the range.
    worldToLocal.MultiplyBy(toLight);
    const float cotan = 1.0f; // a 90 degree cone
    const SpotShadowMatrices spot = SetupSpotShadowMatrices(worldToLocal, cotan, 10.0f, 0.05f, false);
    EXPECT_FLOAT_EQ(spot.projection.m_Data[0], 1.0f);
    // Near plane max(0.05, min(0.1, 0.1)) = 0.1: the axis point there is at depth 0, the one at the range at 1.
    ExpectShadowSetupNear(ShadowSetupProject(spot.worldToShadow, Vector3f(0, 4.9f, 0)), Vector3f(0.5f, 0.5f, 0.0f));
    ExpectShadowSetupNear(ShadowSetupProject(spot.worldToShadow, Vector3f(0, -5, 0)), Vector3f(0.5f, 0.5f, 1.0f));
    // The cone's edge at 4 below the light: 4 along x is the map's right edge, 4 along z its top edge.
    EXPECT_NEAR(ShadowSetupProject(spot.worldToShadow, Vector3f(4, 1, 0)).x, 1.0f, 1e-5f);
    // World (0, 1, 4) is local (0, 4, 4), and y / z = 1 is the edge.
    EXPECT_NEAR(ShadowSetupProject(spot.worldToShadow, Vector3f(0, 1, 4)).y, 1.0f, 1e-5f);

    // Reversed depth: the range lands at 0, the near plane at 1; a near plane set on the light wins.
    const SpotShadowMatrices reversed = SetupSpotShadowMatrices(worldToLocal, cotan, 10.0f, 0.5f, true);
    EXPECT_NEAR(ShadowSetupProject(reversed.worldToShadow, Vector3f(0, -5, 0)).z, 0.0f, 1e-5f);
    EXPECT_NEAR(ShadowSetupProject(reversed.worldToShadow, Vector3f(0, 4.5f, 0)).z, 1.0f, 1e-5f);
}

TEST(ShadowMapSetup, PointFacesLookAlongTheCubeAxes)
{
    const Vector3f light(1, 2, 3);
    const PointShadowFaces faces = SetupPointShadowFaces(light, 20.0f, 0.05f);
    // Faces are found by index, so their order matters: +x, -x, +y, -y, +z, -z.
    const Vector3f axes[kShadowCubeFaceCount] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    for (int face = 0; face < kShadowCubeFaceCount; ++face)
    {
        SCOPED_TRACE(face);
        EXPECT_EQ(faces.direction[face], axes[face]);
        Matrix4x4f viewProjection = faces.projection;
        viewProjection.MultiplyBy(faces.view[face]);
        // The point straight ahead lands in the face's centre; the far plane lies 1 % beyond the range.
        const Vector3f ahead = ShadowSetupProject(viewProjection, light + axes[face] * 20.2f);
        // Depth runs from -1 to 1 here, unlike the 0 to 1 of the spot light's worldToShadow.
        ExpectShadowSetupNear(ahead, Vector3f(0, 0, 1));
        // Near plane max(0.05, min(0.1, 0.2)) = 0.1.
        EXPECT_NEAR(ShadowSetupProject(viewProjection, light + axes[face] * 0.1f).z, -1.0f, 1e-4f);
    }
    // A 90 degree face: 45 degrees off the axis is the face's edge.
    Matrix4x4f viewProjection = faces.projection;
    viewProjection.MultiplyBy(faces.view[4]);
    // Face 4 looks along +z, where x / z = 5 / 5 = 1. Only the size is tested, as the sign depends
    // on how the face is turned.
    EXPECT_NEAR(std::fabs(ShadowSetupProject(viewProjection, light + Vector3f(5, 0, 5)).x), 1.0f, 1e-5f);
}
} // namespace

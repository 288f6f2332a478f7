// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Managed/ImageEffects/EffectGeometry.h"

namespace
{
using namespace KorvaEngine::ImageEffects;

TEST(EffectGeometry, A130By100GridSplitsIntoTwoQuadMeshes)
{
    EXPECT_EQ(GridMeshCount(GridCellShape::kQuad, 130, 100), 2);
    EXPECT_EQ(GridMeshCellCount(GridCellShape::kQuad, 13000, 0), 10833);
    EXPECT_EQ(GridMeshCellCount(GridCellShape::kQuad, 13000, 1), 2167);
    EXPECT_EQ(GridMeshCount(GridCellShape::kTriangle, 130, 100), 1);
    EXPECT_EQ(GridMeshCount(GridCellShape::kQuad, 0, 64), 0);
}

TEST(EffectGeometry, SecondQuadMeshStartsAtCell10833)
{
    const GridMeshData data = BuildGridMeshData(GridCellShape::kQuad, 2167, 10833, 130, 100);
    ASSERT_EQ(data.positions.size(), 2167u * 4u);
    ASSERT_EQ(data.indices.size(), 2167u * 6u);
    // Cell 10833 is x = 43, y = 83.
    for (int vertex = 0; vertex < 4; ++vertex)
    {
        EXPECT_FLOAT_EQ(data.positions[vertex].x, 2.0f * 43.0f / 130.0f - 1.0f);
        EXPECT_FLOAT_EQ(data.positions[vertex].y, 2.0f * 83.0f / 100.0f - 1.0f);
        EXPECT_FLOAT_EQ(data.positions[vertex].z, 1.0f);
        EXPECT_FLOAT_EQ(data.cells[vertex].x, 43.0f / 130.0f);
        EXPECT_FLOAT_EQ(data.cells[vertex].y, 83.0f / 100.0f);
    }
    EXPECT_EQ(data.corners[1].x, 1.0f);
    EXPECT_EQ(data.corners[2].y, 1.0f);
    EXPECT_EQ(data.corners[3].x, 1.0f);
    EXPECT_EQ(data.corners[3].y, 1.0f);
    // Cell 1 of the mesh: vertex base 4.
    const std::vector<int32_t> second(data.indices.begin() + 6, data.indices.begin() + 12);
    EXPECT_EQ(second, (std::vector<int32_t>{4, 5, 6, 5, 6, 7}));
}

TEST(EffectGeometry, FullMeshesStayUnder65536Vertices)
{
    const GridMeshData quads = BuildGridMeshData(GridCellShape::kQuad, kQuadCellsPerMesh, 0, 130, 100);
    const GridMeshData triangles = BuildGridMeshData(GridCellShape::kTriangle, kTriangleCellsPerMesh, 0, 200, 200);
    EXPECT_EQ(quads.positions.size(), 43332u);
    EXPECT_EQ(quads.indices.size() / 3, 21666u);
    EXPECT_EQ(triangles.positions.size(), 64998u);
    EXPECT_EQ(triangles.indices.size() / 3, 21666u);
    EXPECT_EQ(triangles.indices.back(), 64997);
}

TEST(EffectGeometry, CameraAlignedPlaneFillsTheView)
{
    const PlaneExtents plane = CameraAlignedPlaneExtents(60.0f, 1.5f, 10.0f);
    EXPECT_NEAR(plane.left, -8.660f, 1e-3f);
    EXPECT_NEAR(plane.right, 8.660f, 1e-3f);
    EXPECT_NEAR(plane.bottom, -5.7735f, 1e-3f);
    EXPECT_NEAR(plane.top, 5.7735f, 1e-3f);
    EXPECT_FLOAT_EQ(plane.z, -10.0f);
}

TEST(EffectGeometry, BorderFrameIsOneTexelWide)
{
    const std::vector<ScreenRect> rects = BorderFrameRects(256, 128);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_FLOAT_EQ(rects[0].x1 - rects[0].x0, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(rects[1].x0, 1.0f - 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(rects[1].y1 - rects[1].y0, 1.0f);
    EXPECT_FLOAT_EQ(rects[2].y1 - rects[2].y0, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(rects[3].y0, 1.0f - 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(rects[3].x1 - rects[3].x0, 1.0f);
}

TEST(EffectGeometry, RotationDistortionMirrorsOnlyUpsideDownSources)
{
    struct Case
    {
        float texelHeight;
        float expectedAngle;
        float expectedCentreY;
    };
    for (const Case& c : {Case{-1.0f / 1024.0f, -50.0f, 0.7f}, Case{1.0f / 1024.0f, 50.0f, 0.3f}})
    {
        SCOPED_TRACE(c.texelHeight);
        const RotationDistortionValues values = ResolveRotationDistortion(c.texelHeight, 50.0f, 0.3f);
        EXPECT_FLOAT_EQ(values.angleDegrees, c.expectedAngle);
        EXPECT_FLOAT_EQ(values.centreY, c.expectedCentreY);
        EXPECT_NEAR(values.angleRadians, c.expectedAngle > 0 ? 0.8727f : -0.8727f, 1e-4f);
    }
    EXPECT_FLOAT_EQ(ResolveRotationDistortion(1.0f, 360.0f, 0.5f).angleRadians, 6.2831855f);
}
} // namespace

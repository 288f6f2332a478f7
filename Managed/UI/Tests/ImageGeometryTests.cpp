// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The image's geometry builders: partial fills and sweeps, repeated tiles with their reduction, nine-slices.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/UI/ImageGeometry.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/VertexHelper.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using KorvaEngine::Rect;
using KorvaEngine::UIVertex;
using KorvaUI::ImageGeometry;
using KorvaUI::ImageGeometryInput;

// Builds one mesh per table row and compares it with the expected counts, chosen vertices and log
// text. A row states only how its input differs from the base input, which builder runs and what
// should come out. The test makes the base input, lets the row change it, runs the builder into a
// fresh helper and then reads the helper back. The log is captured around the build alone, so a
// row that expects no message also fails on an unexpected one.
enum class GeometryBuild
{
    NineSlice,
    Repeated,
    Partial,
};

// One expected vertex: its index, position and uv0.
struct GeometryVertex
{
    // Quads are four vertices each, so index / 4 is the quad and index % 4 its corner: 0 bottom
    // left, 1 top left, 2 top right, 3 bottom right. Index 34 is the top right corner of quad 8.
    int32_t index;
    float x, y, u, v;
};

struct GeometryCase
{
    const char* name;
    GeometryBuild build;
    std::function<void(ImageGeometryInput&)> setUp;
    // The index count is derived from this, so it has to be a multiple of four.
    int32_t vertexCount;
    // Only the vertices that tell a result apart need listing; the rest are covered by the count
    // alone.
    std::vector<GeometryVertex> vertices;
    const char* logged; // the error expected in the log, or null for none
};

// A 100 x 100 sprite over its whole texture on a 100 x 100 rect at one pixel per unit.
ImageGeometryInput GeometryBaseInput()
{
    // Fields not assigned here keep the struct's own defaults. The wholly filled Sweep90 row
    // relies on that: it sets a shape but no fraction.
    ImageGeometryInput in;
    in.hasSprite = true;
    in.outerUv = {0.0f, 0.0f, 1.0f, 1.0f};
    in.innerUv = {0.0f, 0.0f, 1.0f, 1.0f};
    in.spriteSize = {100.0f, 100.0f};
    in.snappedRect = Rect(0.0f, 0.0f, 100.0f, 100.0f);
    in.ownRect = in.snappedRect;
    in.pivot = {0.5f, 0.5f};
    return in;
}

// At one pixel per unit the grid is width / tile by height / tile. A tile of 10 on 95 x 10 gives
// 9.5 columns and one row: nine whole quads and one cut at u 0.5, so 10 quads and 40 vertices.
void GeometryTiles(ImageGeometryInput& in, float tile, float width, float height)
{
    in.spriteSize = {tile, tile};
    in.snappedRect = Rect(0.0f, 0.0f, width, height);
    // The own rect is a copy, not a view: left alone it would keep the base's 100 x 100 while the
    // snapped rect changed.
    in.ownRect = in.snappedRect;
}

// The reduction rows count against a limit of 125 x 130 x 4 = 65000 vertices. 200 x 200 tiles
// would need 160000 and come down to 127 x 127 x 4 = 64516. The last quad still ends at the rect's
// far corner with uv 1, so fewer, larger tiles cover the whole rect.
const GeometryCase kGeometryCases[] = {
    {"FillBelowOneThousandthDrawsNothing",
     GeometryBuild::Partial,
     [](ImageGeometryInput& in)
     {
         in.fillShape = KorvaUI::kFillAlongX;
         in.fillFraction = 0.0005f;
     },
     0,
     {},
     nullptr},
    {"AlongXFromTheRightKeepsTheRightQuarter",
     GeometryBuild::Partial,
     [](ImageGeometryInput& in)
     {
         in.fillShape = KorvaUI::kFillAlongX;
         in.fillStart = 1;
         // A quarter of 100 kept at the right runs from x 75 to 100, and u is cut in step from
         // 0.75 to 1.
         in.fillFraction = 0.25f;
     },
     4,
     {{0, 75.0f, 0.0f, 0.75f, 0.0f}, {2, 100.0f, 100.0f, 1.0f, 1.0f}},
     nullptr},
    {"Sweep360AQuarterClockwiseDrawsTheBottomLeftQuadrantWhole",
     GeometryBuild::Partial,
     [](ImageGeometryInput& in)
     {
         in.fillShape = KorvaUI::kFillSweep360;
         // A quarter of the full turn is exactly one quadrant, so it comes out as an uncut 50 x 50
         // quad and the other three add no vertices.
         in.fillFraction = 0.25f;
     },
     4,
     {{0, 0.0f, 0.0f, 0.0f, 0.0f}, {1, 0.0f, 50.0f, 0.0f, 0.5f}, {2, 50.0f, 50.0f, 0.5f, 0.5f}, {3, 50.0f, 0.0f, 0.5f, 0.0f}},
     nullptr},
    {"Sweep90WhollyFilledIsNotCut",
     GeometryBuild::Partial,
     [](ImageGeometryInput& in) { in.fillShape = KorvaUI::kFillSweep90; },
     4,
     {{1, 0.0f, 100.0f, 0.0f, 1.0f}, {2, 100.0f, 100.0f, 1.0f, 1.0f}, {3, 100.0f, 0.0f, 1.0f, 0.0f}},
     nullptr},
    {"Sweep90AQuarterClockwiseCutsAWedgeFromTheLeftEdge",
     GeometryBuild::Partial,
     [](ImageGeometryInput& in)
     {
         in.fillShape = KorvaUI::kFillSweep90;
         // A quarter of 90 degrees is 22.5. The wedge is a triangle, so corners 2 and 3 fall on
         // the same point to keep the four-vertex quad.
         in.fillFraction = 0.25f;
     },
     // tan(22.5 degrees) of the top edge.
     4,
     {{1, 0.0f, 100.0f, 0.0f, 1.0f}, {2, 41.4214f, 100.0f, 0.414214f, 1.0f}, {3, 41.4214f, 100.0f, 0.414214f, 1.0f}},
     nullptr},
    {"TilesOfTenOverNinetyFiveCutTheLastColumnAtHalfATile",
     GeometryBuild::Repeated,
     [](ImageGeometryInput& in) { GeometryTiles(in, 10.0f, 95.0f, 10.0f); },
     40,
     {{32, 80.0f, 0.0f, 0.0f, 0.0f},
      {34, 90.0f, 10.0f, 1.0f, 1.0f},
      {36, 90.0f, 0.0f, 0.0f, 0.0f},
      {38, 95.0f, 10.0f, 0.5f, 1.0f}},
     nullptr},
    {"AWrappingTextureTilesThroughOneQuad",
     GeometryBuild::Repeated,
     [](ImageGeometryInput& in)
     {
         GeometryTiles(in, 10.0f, 95.0f, 10.0f);
         // One quad can carry the tiling because the uv may run past 1: 95 / 10 gives u 9.5.
         in.textureRepeats = true;
     },
     4,
     {{2, 95.0f, 10.0f, 9.5f, 1.0f}},
     nullptr},
    {"TwoHundredSquaredTilesAreReducedTo127Squared",
     GeometryBuild::Repeated,
     [](ImageGeometryInput& in) { GeometryTiles(in, 1.0f, 200.0f, 200.0f); },
     127 * 127 * 4,
     {{127 * 127 * 4 - 2, 200.0f, 200.0f, 1.0f, 1.0f}},
     "Too many tiles on the repeated image"},
    // 125 x 130 tiles are exactly the vertex limit, which the mesh refuses: the grid is reduced below it.
    {"AGridOfExactlyTheVertexLimitIsReducedBelowIt",
     GeometryBuild::Repeated,
     [](ImageGeometryInput& in) { GeometryTiles(in, 1.0f, 125.0f, 130.0f); },
     129 * 124 * 4,
     {{129 * 124 * 4 - 2, 125.0f, 130.0f, 1.0f, 1.0f}},
     "Too many tiles on the repeated image"},
    {"ARectNarrowerThanBothBordersSqueezesThemToMeet",
     GeometryBuild::NineSlice,
     [](ImageGeometryInput& in)
     {
         in.hasSliceBorder = true;
         // The side borders need 60 units of a 40 unit rect, so each is scaled by 40 / 60 to 20
         // and they meet at x 20. The uv cuts stay at 0.3 and 0.7. Quads of zero width or height
         // are still emitted, which keeps the count at nine quads.
         in.border = {30.0f, 0.0f, 30.0f, 0.0f};
         in.innerUv = {0.3f, 0.0f, 0.7f, 1.0f};
         in.snappedRect = Rect(0.0f, 0.0f, 40.0f, 100.0f);
         in.ownRect = in.snappedRect;
     },
     // The middle column (vertices 12 to 23) has zero width.
     36,
     {{4, 0.0f, 0.0f, 0.0f, 0.0f},
      {6, 20.0f, 100.0f, 0.3f, 1.0f},
      {16, 20.0f, 0.0f, 0.3f, 0.0f},
      {18, 20.0f, 100.0f, 0.7f, 1.0f},
      {34, 40.0f, 100.0f, 1.0f, 1.0f}},
     nullptr},
};

class ImageGeometryTest : public UITest, public testing::WithParamInterface<GeometryCase>
{
};

TEST_P(ImageGeometryTest, BuildsTheExpectedQuads)
{
    const GeometryCase& row = GetParam();
    ImageGeometryInput in = GeometryBaseInput();
    row.setUp(in);
    KorvaUI::VertexHelper* helper = KorvaUI::VertexHelper::New();
    // Starts after the input is ready, so the text compared below holds only what was logged from
    // the build on.
    LogCapture log;
    switch (row.build)
    {
    case GeometryBuild::NineSlice:
        ImageGeometry::BuildNineSliceMesh(in, helper);
        break;
    case GeometryBuild::Repeated:
        ImageGeometry::BuildRepeatedMesh(in, helper);
        break;
    case GeometryBuild::Partial:
        ImageGeometry::BuildPartialMesh(in, helper, false);
        break;
    }
    EXPECT_EQ(helper->VertexCount(), row.vertexCount);
    // Each quad is two triangles, six indices over four vertices; an empty mesh gives zero for
    // both.
    EXPECT_EQ(helper->IndexCount(), row.vertexCount / 4 * 6);
    for (const GeometryVertex& expected : row.vertices)
    {
        UIVertex vertex{};
        helper->ReadVertex(vertex, expected.index);
        EXPECT_NEAR(vertex.position.x, expected.x, 1e-3f) << "vertex " << expected.index;
        EXPECT_NEAR(vertex.position.y, expected.y, 1e-3f) << "vertex " << expected.index;
        EXPECT_NEAR(vertex.uv0.x, expected.u, 1e-4f) << "vertex " << expected.index;
        EXPECT_NEAR(vertex.uv0.y, expected.v, 1e-4f) << "vertex " << expected.index;
    }
    if (row.logged != nullptr)
        EXPECT_TRUE(log.Contains(row.logged)) << log.Text();
    else
        EXPECT_EQ(log.Text(), "");
    // The checks above are EXPECTs, which carry on after a failure, so the helper goes back to its
    // pools even when a row fails.
    helper->ReleaseToPools();
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImageGeometryTest, testing::ValuesIn(kGeometryCases),
                         [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });
} // namespace
} // namespace UITests

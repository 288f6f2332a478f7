// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Modules/IMGUI/GUIDrawing.h"

namespace
{
// Checks how GUI points and rectangles snap to device pixels. Snapping depends on the shared
// target size and matrix pair, which the tests set through UsePixelProjection, so both are reset
// around each test.
class GUIDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        SetGUIPixelTargetSize(Vector2f(0.0f, 0.0f));
        SetGUIDrawingMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
    }

    // GUI pixels (y down) onto clip space of an 800 x 600 target.
    static void UsePixelProjection()
    {
        Matrix4x4f projection, inverse;
        // Passing 600 as the bottom and 0 as the top flips y, so GUI (0, 0) becomes the top-left
        // corner.
        projection.SetOrtho(0.0f, 800.0f, 600.0f, 0.0f, -1.0f, 100.0f);
        // ASSERT returns from this helper alone, and it needs a void function to do so.
        ASSERT_TRUE(Matrix4x4f::InvertFull(projection, inverse));
        SetGUIDrawingMatrices(projection, inverse);
        SetGUIPixelTargetSize(Vector2f(800.0f, 600.0f));
    }
};
} // namespace

TEST_F(GUIDrawingTest, AlignmentIsOffWhileTheTargetSizeIsZero)
{
    const Vector2f p = AlignGUIPointToDevice(Vector2f(10.3f, 20.7f));
    // Exact equality is meant here: the point comes back untouched, without a round trip through
    // the matrices.
    EXPECT_EQ(p.x, 10.3f);
    EXPECT_EQ(p.y, 20.7f);
}

TEST_F(GUIDrawingTest, PointsSnapToPixelsWithTheSmallBias)
{
    UsePixelProjection();
    struct Case
    {
        Vector2f in, out;
    };
    // floor(v + 0.48): 10.51 stays 10 in x; y counts from the bottom (600 − 20.7 = 579.3 → 579 → 21).
    const Case cases[] = {{Vector2f(10.3f, 20.7f), Vector2f(10.0f, 21.0f)},
                          {Vector2f(10.51f, 5.0f), Vector2f(10.0f, 5.0f)},
                          {Vector2f(10.53f, 5.0f), Vector2f(11.0f, 5.0f)},
                          {Vector2f(10.5f, 5.0f), Vector2f(10.0f, 5.0f)}};
    for (const Case& c : cases)
    {
        const Vector2f p = AlignGUIPointToDevice(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-3f) << c.in.x;
        EXPECT_NEAR(p.y, c.out.y, 1e-3f) << c.in.y;
    }
    const Rectf r = AlignGUIRectToDevice(Rectf(10.3f, 5.0f, 20.0f, 10.0f));
    // The edges 10.3 and 30.3 snap to 10 and 30, so the width stays 20.
    EXPECT_NEAR(r.x, 10.0f, 1e-3f);
    EXPECT_NEAR(r.width, 20.0f, 1e-3f);
}

TEST(GUIDrawingTransform, PerspectiveDivideGuardsZeroW)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(3, 3) = 0.0f;
    // For this matrix w is 0 at every point. The result is the origin instead of infinities or
    // NaN.
    const Vector2f p = TransformGUIPoint(m, Vector2f(3.0f, 4.0f));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}
